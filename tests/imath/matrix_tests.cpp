/*
 * Checks the matrix and surface-fit routines on small problems whose answers can be worked by
 * hand, one group of behaviour per TEST. Matrices are flat row-major float arrays described by
 * byte strides, and the strided calls take the width before the height. Several refusal checks
 * fill the output with a marker value first and test it afterwards, to show that a failed call
 * left it alone. The polynomial fits run in two stages: a prepare call fills At, lu and perm, held
 * in a Fit, and the channel call then reads them to turn input grids into output grids.
 */
#include "imath/ka_ulo_matrix.h"
#include "imath/ka_ulo_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Strides are given in bytes, so a row of three floats has a row stride of 3 * F = 12 and a column
// stride of F = 4. Passing plain element counts would make neighbouring elements overlap.
constexpr int32_t F = sizeof(float);
}

TEST(MatrixMultiply, ProductsAndSizeChecks)
{
    const float a[6] = {1, 2, 3, 4, 5, 6};
    const float b[6] = {7, 8, 9, 10, 11, 12};
    float c[4] = {-1, -1, -1, -1};
    // Here a is 3 wide and 2 high and b is 2 wide and 3 high, so c is 2 x 2. Its first entry is
    // 1*7 + 2*9 + 3*11 = 58.
    EXPECT_EQ(ka_err_none, ka_ulo_matrix_multiply(a, 3 * F, F, 3, 2, b, 2 * F, F, 2, 3, c, 2 * F, F));
    const float expected[4] = {58, 64, 139, 154};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(expected[i], c[i]);

    float untouched[4] = {-1, -1, -1, -1};
    // A width of 3 in a against a height of 2 in b is an error, while a height of 0 is an empty
    // product that succeeds. Neither call may write, so the one check of untouched afterwards
    // covers both.
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix_multiply(a, 3 * F, F, 3, 2, b, 2 * F, F, 2, 2, untouched, 2 * F, F));
    EXPECT_EQ(ka_err_none, ka_ulo_matrix_multiply(a, 3 * F, F, 3, 0, b, 2 * F, F, 2, 3, untouched, 2 * F, F));
    EXPECT_EQ(-1.0f, untouched[0]);

    // x read with a stride of two floats.
    const float x[6] = {1, 99, 1, 99, 1, 99};
    // The first row gives 1 + 2 + 3 = 6. If the stride of x were ignored, the sum would pick up a
    // 99 and become 1 + 198 + 3 = 202.
    float y[2];
    EXPECT_EQ(ka_err_none, ka_ulo_matrix_multiply_strided(a, 3 * F, F, 3, 2, x, 2 * F, 3, y, F));
    EXPECT_FLOAT_EQ(6, y[0]);
    EXPECT_FLOAT_EQ(15, y[1]);
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix_multiply_strided(a, 3 * F, F, 3, 2, x, 2 * F, 2, y, F));
}

TEST(MatrixMultiply, InteriorOfAGrid)
{
    float a[16], ones[16];
    for (int i = 0; i < 16; ++i)
    {
        a[i] = static_cast<float>(i);
        ones[i] = 1.0f;
    }
    float y = 0;
    // The matrix is one row of 16 entries, read as a 4 x 4 grid laid out row by row. Margins of 1
    // leave grid cells 5, 6, 9 and 10, and since a[i] is i the sum is 30.
    EXPECT_EQ(ka_err_none, ka_ulo_matrix_vector_interior(a, 16 * F, F, 16, 1, ones, F, 16, &y, F, 4, 4, 1, 1));
    EXPECT_FLOAT_EQ(5 + 6 + 9 + 10, y);
    float c = 0;
    EXPECT_EQ(ka_err_none,
              ka_ulo_matrix_multiply_interior(a, 16 * F, F, 16, 1, ones, F, F, 1, 16, &c, F, F, 4, 4, 1, 1));
    EXPECT_FLOAT_EQ(30, c);
    // Margins of 2 on both sides use up the whole width of 4. y still holds 30 from the first
    // call, so reading 0 shows that an empty interior stores a zero sum and does not skip the
    // write.
    EXPECT_EQ(ka_err_none, ka_ulo_matrix_vector_interior(a, 16 * F, F, 16, 1, ones, F, 16, &y, F, 4, 4, 2, 2));
    EXPECT_FLOAT_EQ(0, y); // empty interior
    // A grid larger than the inner size would index past the matrices.
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix_vector_interior(a, 16 * F, F, 16, 1, ones, F, 16, &y, F, 5, 4, 1, 1));
}

TEST(MatrixCopy, TransposeAndGram)
{
    const float src[6] = {1, 2, 3, 4, 5, 6};
    float dst[6] = {};
    // The strides are plain byte counts here: source rows are 3 floats (12 bytes) apart and
    // destination rows 2 floats (8 bytes) apart. The size passed is that of the source, 3 wide and
    // 2 high.
    EXPECT_EQ(ka_err_none, ka_ulo_matrix_copy_strided(src, 12, 4, 3, 2, dst, 8, 4));
    const float transposed[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(transposed[i], dst[i]);

    const float a[6] = {1, 2, 3, 4, 5, 6}; // 3 x 2
    float g[4];
    // The result is the 2 x 2 product of the transpose of a with a, so each entry is a dot product
    // of two columns: 1*1 + 3*3 + 5*5 = 35 and 1*2 + 3*4 + 5*6 = 44. Symmetry makes entries 1 and
    // 2 equal.
    ka_ulo_matrix_gram(g, a, 3, 2);
    EXPECT_FLOAT_EQ(35, g[0]);
    EXPECT_FLOAT_EQ(44, g[1]);
    EXPECT_FLOAT_EQ(44, g[2]);
    EXPECT_FLOAT_EQ(56, g[3]);
}

TEST(LuSolve, KnownSystems)
{
    // Each case satisfies a * x = b exactly, for example 4*1 + 3*2 = 10 and 6*1 + 3*2 = 12. A new
    // case needs matrices that factorise without exchanging rows.
    struct Case
    {
        int32_t n;
        std::vector<float> a, b, x;
    };
    const Case cases[] = {
        {2, {4, 3, 6, 3}, {10, 12}, {1, 2}},
        {3, {2, 1, 1, 4, -6, 0, -2, 7, 2}, {5, -2, 9}, {1, 1, 2}},
        {1, {4}, {2}, {0.5f}},
    };
    for (const Case &c : cases)
    {
        std::vector<float> lu(c.n * c.n), x(c.n);
        // The filler 99 is no valid row index for these sizes, so the loop below proves that the
        // permutation was written. It comes back as the identity because rows are not reordered.
        std::vector<uint32_t> perm(c.n, 99);
        ASSERT_EQ(ka_err_none, ka_ulo_lu_decompose(c.a.data(), c.n * F, F, perm.data(), lu.data(), c.n * F, F, c.n));
        for (int32_t i = 0; i < c.n; ++i)
            EXPECT_EQ(static_cast<uint32_t>(i), perm[i]);
        ASSERT_EQ(ka_err_none, ka_ulo_lu_solve(lu.data(), c.n * F, F, perm.data(), c.b.data(), F, x.data(), F, c.n));
        for (int32_t i = 0; i < c.n; ++i)
            EXPECT_NEAR(c.x[i], x[i], 1e-5f);
    }
    // The factors of the first system: L21 = 1.5 below U.
    const float a[4] = {4, 3, 6, 3};
    // Both factors share one array, with the unit diagonal of L left out. L21 is 6 / 4 = 1.5 and
    // the last pivot is 3 - 1.5*3 = -1.5. The null permutation is accepted.
    float lu[4];
    ASSERT_EQ(ka_err_none, ka_ulo_lu_decompose(a, 2 * F, F, nullptr, lu, 2 * F, F, 2));
    EXPECT_FLOAT_EQ(4, lu[0]);
    EXPECT_FLOAT_EQ(3, lu[1]);
    EXPECT_FLOAT_EQ(1.5f, lu[2]);
    EXPECT_FLOAT_EQ(-1.5f, lu[3]);
}

TEST(LuSolve, SingularMatricesAreReported)
{
    // The second matrix has an inverse, but its first pivot is 0 and no row exchange takes place,
    // so it is refused like the singular ones. The NaN in the fourth reaches the last pivot.
    const std::vector<float> singular[] = {
        {1, 2, 2, 4},
        {0, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, NAN, 0, 1},
    };
    for (const auto &a : singular)
    {
        const int32_t n = a.size() == 9 ? 3 : 2;
        std::vector<float> lu(a.size(), 7.0f);
        EXPECT_EQ(ka_err_argument, ka_ulo_lu_decompose(a.data(), n * F, F, nullptr, lu.data(), n * F, F, n));
        // The marker 7 must survive, so a failed factorisation does not leave a partial first row
        // behind.
        EXPECT_EQ(7.0f, lu[0]);
    }
    float lu[1];
    EXPECT_EQ(ka_err_argument, ka_ulo_lu_decompose(lu, F, F, nullptr, lu, F, F, 0));

    // Read as packed factors, this has a last pivot of 0, which back substitution would have to
    // divide by. The solver must notice before it stores anything in x.
    const float zero_diag[4] = {1, 2, 0.5f, 0};
    const float b[2] = {1, 1};
    float x[2] = {7, 7};
    EXPECT_EQ(ka_err_argument, ka_ulo_lu_solve(zero_diag, 2 * F, F, nullptr, b, F, x, F, 2));
    EXPECT_EQ(7.0f, x[0]);
}

TEST(MatrixInverse, GeneralInverse)
{
    const float a[4] = {4, 7, 2, 6};
    // The caller supplies the working space, n * n floats, the same size as the result.
    float scratch[4], out[4];
    ASSERT_EQ(ka_err_none, ka_ulo_matrix_inverse(a, 2 * F, F, scratch, out, 2 * F, F, 2));
    const float expected[4] = {0.6f, -0.7f, -0.2f, 0.4f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], out[i], 1e-5f);

    // The determinant is 1*(0 - 24) - 2*(0 - 20) + 3*(0 - 5) = 1, so the inverse consists of whole
    // numbers. Its entries are larger than in the 2 x 2 case, hence the wider tolerance.
    const float b[9] = {1, 2, 3, 0, 1, 4, 5, 6, 0};
    float s9[9], o9[9];
    ASSERT_EQ(ka_err_none, ka_ulo_matrix_inverse(b, 3 * F, F, s9, o9, 3 * F, F, 3));
    const float inv[9] = {-24, 18, 5, 20, -15, -4, -5, 4, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(inv[i], o9[i], 1e-3f);

    // The determinant is close to -1, so this matrix is far from singular. It is refused because
    // its first pivot, 0.00005, lies below the limit of 0.0001.
    const float small_pivot[4] = {0.00005f, 1, 1, 1};
    const float singular[4] = {1, 2, 2, 4};
    float big[121] = {}, big_scratch[121];
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix_inverse(small_pivot, 2 * F, F, scratch, out, 2 * F, F, 2));
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix_inverse(singular, 2 * F, F, scratch, out, 2 * F, F, 2));
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix_inverse(big, 11 * F, F, big_scratch, big, 11 * F, F, 11));
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix_inverse(a, 2 * F, F, scratch, out, 2 * F, F, 0));
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix_inverse(a, 2 * F, F, nullptr, out, 2 * F, F, 2));
}

TEST(MatrixInverse, Symmetric3x3AndIdentities)
{
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float out[9];
    ASSERT_EQ(ka_err_none, ka_ulo_matrix3_sym_inverse(out, id));
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(id[i], out[i]);

    // The determinant is 2*(2*2 - 1*1) - 1*(1*2 - 1*0) = 4, and the first entry of the inverse is
    // the cofactor 3 divided by 4, or 0.75.
    const float m[9] = {2, 1, 0, 1, 2, 1, 0, 1, 2};
    EXPECT_FLOAT_EQ(4.0f, ka_ulo_matrix3_sym_det(m));
    ASSERT_EQ(ka_err_none, ka_ulo_matrix3_sym_inverse(out, m));
    const float inv[9] = {0.75f, -0.5f, 0.25f, -0.5f, 1.0f, -0.5f, 0.25f, -0.5f, 0.75f};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(inv[i], out[i]);

    // The determinant equals the first diagonal entry, 1e-8, which is under the limit of about
    // 1.19e-7. The output must then keep its old contents.
    const float tiny[9] = {1e-8f, 0, 0, 0, 1, 0, 0, 0, 1};
    float untouched[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix3_sym_inverse(untouched, tiny));
    EXPECT_EQ(5.0f, untouched[0]);
    EXPECT_EQ(ka_err_argument, ka_ulo_matrix3_sym_inverse(untouched, nullptr));

    // Two matrices lie back to back, nine floats each, so the second starts at mats[9].
    float mats[18];
    ka_ulo_matrix3_set_identity(mats, 2);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(id[i], mats[k * 9 + i]);
}

namespace
{

struct Fit
{
    // Members are initialised in declaration order, and the sizes of A and At are computed from
    // points. Keep points declared ahead of the vectors, or they would be sized from an
    // indeterminate value.
    int32_t w, h, points;
    std::vector<float> A, At, lu;
    std::vector<uint32_t> perm;
    Fit(int32_t width, int32_t height)
        : w(width), h(height), points(width * height), A(points * 15), At(points * 15), lu(225), perm(15)
    {
    }
};

// The highest term, x*x*y*y, has total degree 4, so a surface with the 15 monomials up to that
// degree can represent the function exactly. Poly(1, 1) is 2.2915.
float Poly(float x, float y)
{
    return 2.0f + 0.1f * x + 0.2f * y + 0.01f * x * y - 0.02f * y * y + 0.001f * x * x * x + 0.0005f * x * x * y * y;
}

} // namespace

TEST(SurfaceFit, ReproducesAPolynomialAtTheGridPoints)
{
    Fit f(8, 6);
    ASSERT_EQ(ka_err_none, ka_ulo_poly4_fit_prepare(f.A.data(), f.At.data(), f.lu.data(), f.perm.data(), 8, 6, 15));
    std::vector<std::vector<float>> in(4, std::vector<float>(48)), out(4, std::vector<float>(48));
    // Coordinates start at 1 while storage starts at 0, so (8, 6) lands at index 47. Channel k is
    // scaled by k + 1, which makes swapped channels visible and is why the tolerance below grows
    // with k.
    for (int k = 0; k < 4; ++k)
        for (int y = 1; y <= 6; ++y)
            for (int x = 1; x <= 8; ++x)
                in[k][(y - 1) * 8 + x - 1] = Poly(static_cast<float>(x), static_cast<float>(y)) * (k + 1);
    const float *ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float *outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    ASSERT_EQ(ka_err_none,
              ka_ulo_poly4_fit_channels(f.At.data(), f.lu.data(), f.perm.data(), ins, outs, 8, 6, 8, 6, 15, 0, 0, 0));
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 48; ++i)
            EXPECT_NEAR(in[k][i], out[k][i], 0.02f * (k + 1)) << k << " " << i;

    // An output width of 1 writes nothing and still succeeds.
    std::vector<float> sentinel(48, -7.0f);
    // The four outputs share one buffer, so a write to its first element by any channel would
    // show.
    float *thin[4] = {sentinel.data(), sentinel.data(), sentinel.data(), sentinel.data()};
    EXPECT_EQ(ka_err_none,
              ka_ulo_poly4_fit_channels(f.At.data(), f.lu.data(), f.perm.data(), ins, thin, 8, 6, 1, 6, 15, 0, 0, 0));
    EXPECT_EQ(-7.0f, sentinel[0]);

    // A missing fourth channel stops after three.
    std::fill(out[2].begin(), out[2].end(), 0.0f);
    // Channel 2 was cleared first, so the value from the earlier successful call cannot satisfy
    // the last check. The call reports an error, yet the channels before the null one are already
    // written.
    const float *three[4] = {in[0].data(), in[1].data(), in[2].data(), nullptr};
    EXPECT_EQ(ka_err_data,
              ka_ulo_poly4_fit_channels(f.At.data(), f.lu.data(), f.perm.data(), three, outs, 8, 6, 8, 6, 15, 0, 0, 0));
    EXPECT_NEAR(in[2][0], out[2][0], 0.1f);
}

TEST(SurfaceFit, RefusesBadSizesAndSingularNormals)
{
    Fit f(6, 6);
    // The two refusals differ: a null buffer gives ka_err_data, a coefficient count other than 15
    // gives ka_err_argument.
    EXPECT_EQ(ka_err_data, ka_ulo_poly4_fit_prepare(nullptr, f.At.data(), f.lu.data(), f.perm.data(), 6, 6, 15));
    EXPECT_EQ(ka_err_argument, ka_ulo_poly4_fit_prepare(f.A.data(), f.At.data(), f.lu.data(), f.perm.data(), 6, 6, 14));
    // Four interior points cannot determine 15 coefficients: the factorisation meets a zero pivot.
    const ka_err status =
        ka_ulo_poly4_fit_prepare_interior(f.A.data(), f.At.data(), f.lu.data(), f.perm.data(), 6, 6, 15, 2, 2);
    // Margins of 2 on a 6 x 6 grid leave 2 * 2 = 4 points.
    EXPECT_EQ(ka_err_data, status);
    // Two points: the normal matrix has rank 2.
    Fit g(2, 1);
    EXPECT_EQ(ka_err_data, ka_ulo_poly4_fit_prepare(g.A.data(), g.At.data(), g.lu.data(), g.perm.data(), 2, 1, 15));
}

TEST(SurfaceFit, InteriorFitUsesOnlyInteriorPoints)
{
    // With margins of 2 the interior is 8 x 6 = 48 points, comfortably more than the 15
    // coefficients need.
    Fit f(12, 10);
    ASSERT_EQ(ka_err_none,
              ka_ulo_poly4_fit_prepare_interior(f.A.data(), f.At.data(), f.lu.data(), f.perm.data(), 12, 10, 15, 2, 2));
    std::vector<float> in(120), out(120);
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 12; ++x)
        {
            // The interior is x 3 to 10 and y 3 to 8. The border value of 1000 is far off the
            // plane, so a single border point leaking into the fit would spoil the result.
            const bool border = x <= 2 || x > 10 || y <= 2 || y > 8;
            in[(y - 1) * 12 + x - 1] = border ? 1000.0f : 3.0f + 0.5f * x;
        }
    const float *ins[4] = {in.data(), in.data(), in.data(), in.data()};
    float *outs[4] = {out.data(), out.data(), out.data(), out.data()};
    ASSERT_EQ(ka_err_none, ka_ulo_poly4_fit_channels(f.At.data(), f.lu.data(), f.perm.data(), ins, outs, 12, 10, 12, 10,
                                                     15, 2, 2, 1));
    // Index 4 * 12 + 4 is the point x = 5, y = 5, where the plane has the value 5.5.
    EXPECT_NEAR(3.0f + 0.5f * 5, out[4 * 12 + 4], 0.05f);
}

TEST(SurfaceFit, QuadraticSurface)
{
    std::vector<uint16_t> xs, ys;
    std::vector<float> zs;
    for (uint16_t y = 0; y < 4; ++y)
        for (uint16_t x = 0; x < 4; ++x)
        {
            xs.push_back(x);
            ys.push_back(y);
            zs.push_back(1.0f * x * x + 2.0f * y * y + 3.0f * x * y + 4.0f * x + 5.0f * y + 6.0f);
        }
    const int32_t n = static_cast<int32_t>(xs.size());
    // The two work arrays need six floats per point, and out holds the 3 x 3 grid requested below.
    std::vector<float> A(n * 6), At(n * 6), out(9);
    float c[6];
    ASSERT_EQ(ka_err_none, ka_ulo_quadratic_surface_fit(xs.data(), ys.data(), zs.data(), n, 3, 3, out.data(), c, 0.0f,
                                                        A.data(), At.data()));
    const float expected[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], c[i], 2e-3f) << i;
    // Grid coordinates start at 0 here: 1*4 + 2*1 + 3*2 + 4*2 + 5*1 + 6 = 31.
    EXPECT_NEAR(31.0f, out[1 * 3 + 2], 0.02f); // (x 2, y 1)

    // Points on one line leave the unregularised system singular.
    std::vector<uint16_t> line = {0, 1, 2, 3, 4, 5, 6};
    // With x equal to y, the columns for x*x, y*y and x*y coincide, as do those for x and y,
    // leaving rank 3 of 6. Seven points are used so that their number is not what causes the
    // failure.
    std::vector<float> lz(7, 1.0f), la(42), lat(42);
    EXPECT_EQ(ka_err_not_found, ka_ulo_quadratic_surface_fit(line.data(), line.data(), lz.data(), 7, 0, 0, nullptr, c,
                                                             0.0f, la.data(), lat.data()));
}

// The limits of the inverses: sizes 1 and 10 are inverted; a first pivot of 0.0001 is taken and one just below it
// refused; the symmetric 3 x 3 inverse takes a determinant of 1.1920929e-7 and refuses one just below it.
TEST(MatrixInverse, LimitsOnTheLimitAndOnePast)
{
    for (int32_t n : {1, 10})
    {
        SCOPED_TRACE(n);
        // The widening to size_t comes before the multiplication, so the product is formed in that
        // type.
        std::vector<float> m(static_cast<size_t>(n) * n, 0.0f), s(m.size()), out(m.size());
        for (int32_t i = 0; i < n; ++i)
            m[static_cast<size_t>(i) * n + i] = 2.0f;
        ASSERT_EQ(ka_err_none, ka_ulo_matrix_inverse(m.data(), n * F, F, s.data(), out.data(), n * F, F, n));
        EXPECT_FLOAT_EQ(0.5f, out[static_cast<size_t>(n) * n - 1]);
    }
    const struct
    {
        float pivot;
        ka_err expected;
    } pivots[] = {{0.0001f, ka_err_none}, {std::nextafter(0.0001f, 0.0f), ka_err_argument}};
    for (const auto &c : pivots)
    {
        SCOPED_TRACE(c.pivot);
        // The determinant is the pivot minus 1, about -1 in both cases, so the size of the pivot
        // alone decides the outcome.
        const float a[4] = {c.pivot, 1, 1, 1};
        float scratch[4], out[4];
        EXPECT_EQ(c.expected, ka_ulo_matrix_inverse(a, 2 * F, F, scratch, out, 2 * F, F, 2));
    }
    const struct
    {
        float det;
        ka_err expected;
    } dets[] = {{1.1920929e-7f, ka_err_none}, {std::nextafter(1.1920929e-7f, 0.0f), ka_err_argument}};
    for (const auto &c : dets)
    {
        SCOPED_TRACE(c.det);
        // With ones on the rest of the diagonal the determinant is exactly c.det, with no rounding
        // to blur the limit.
        const float m[9] = {c.det, 0, 0, 0, 1, 0, 0, 0, 1};
        float out[9];
        EXPECT_EQ(c.expected, ka_ulo_matrix3_sym_inverse(out, m));
    }
}

// An interior product over a 4 x 4 grid with margins 1 sums over grid indices 5, 6, 9 and 10 only; a grid larger
// than the inner size is refused.
TEST(MatrixMultiply, InteriorIndicesOfAFourByFourGrid)
{
    std::vector<float> a(16), x(16, 1.0f);
    // Powers of two make the sum name the cells that went into it: 32 + 64 + 512 + 1024 = 1632.
    // These sums are exact in a float, which allows EXPECT_EQ.
    for (int i = 0; i < 16; ++i)
        a[i] = static_cast<float>(1 << i);
    float y = 0;
    ASSERT_EQ(ka_err_none,
              ka_ulo_matrix_vector_interior(a.data(), 16 * F, F, 16, 1, x.data(), F, 16, &y, F, 4, 4, 1, 1));
    EXPECT_EQ(static_cast<float>((1 << 5) + (1 << 6) + (1 << 9) + (1 << 10)), y);
    // Here the height is too large, 4 * 5 = 20 cells against 16 entries.
    EXPECT_EQ(ka_err_argument,
              ka_ulo_matrix_vector_interior(a.data(), 16 * F, F, 16, 1, x.data(), F, 16, &y, F, 4, 5, 1, 1));
}

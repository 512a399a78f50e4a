/*
 * Dense float matrix routines: products, strided copies, a Gram matrix, LU factorization with
 * solve and inverse, and closed forms for 3x3. Most work through small views that address elements
 * by byte strides, so one loop serves row-major, column-major and embedded data. The inverse
 * chains the others: it factors into the output, inverts both triangles and multiplies them in
 * place. Failures come back as ka_err codes, and singular or non-finite results are refused as bad
 * arguments.
 */
#include "imath/ka_ulo_matrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Strides are in bytes, so a packed row-major matrix of n columns has rs = 4 * n and cs = 4.
// Copying through memcpy avoids any alignment demand on base, and the 64-bit indices keep the
// offset from overflowing int32_t.
struct View
{
    const void *base;
    int32_t rs;
    int32_t cs;
    float At(int64_t i, int64_t j) const
    {
        float v;
        std::memcpy(&v, static_cast<const char *>(base) + i * rs + j * cs, sizeof v);
        return v;
    }
};

struct MutView
{
    void *base;
    int32_t rs;
    int32_t cs;
    float At(int64_t i, int64_t j) const
    {
        float v;
        std::memcpy(&v, static_cast<const char *>(base) + i * rs + j * cs, sizeof v);
        return v;
    }
    void Set(int64_t i, int64_t j, float v) const
    {
        std::memcpy(static_cast<char *>(base) + i * rs + j * cs, &v, sizeof v);
    }
};

struct FreeDeleter
{
    void operator()(void *p) const
    {
        std::free(p);
    }
};
using FloatBuffer = std::unique_ptr<float[], FreeDeleter>;

FloatBuffer AllocFloats(size_t n)
{
    // calloc checks the size product for overflow and zeroes the memory; callers test the result
    // for null.
    return FloatBuffer(static_cast<float *>(std::calloc(n, sizeof(float))));
}

// Grid index of interior point t, or -1 for an empty interior.
struct Interior
{
    int32_t points = 0;
    int32_t w = 1;
    int32_t cols = 0;
    int32_t offset = 0;
    int64_t Index(int32_t t) const
    {
        // Maps a running number to a cell of the grid flattened row by row. A 4x5 grid with
        // margins of 1 has w = 3 and offset = 6, so t = 4 gives 1 * 5 + 1 + 6 = 12, which is row
        // 2, column 2.
        return static_cast<int64_t>(t / w) * cols + t % w + offset;
    }
};

bool MakeInterior(int32_t rows, int32_t cols, int32_t mr, int32_t mc, int32_t k, Interior &out)
{
    if (rows < 0 || cols < 0 || mr < 0 || mc < 0)
        return false;
    // The grid may not have more cells than the shared dimension k, otherwise an index could run
    // past the operands.
    if (static_cast<int64_t>(rows) * cols > k)
        return false;
    const int32_t h = rows - 2 * mr;
    const int32_t w = cols - 2 * mc;
    out.cols = cols;
    // Margins that use up the grid are no error: points stays 0, and the products then write
    // zeros.
    if (h <= 0 || w <= 0)
        return true;
    out.points = h * w;
    out.w = w;
    out.offset = mr * cols + mc;
    return true;
}

} // namespace

ka_err ka_ulo_matrix_multiply(const float *a, int32_t a_row_stride, int32_t a_col_stride, int32_t a_k, int32_t m,
                              const float *b, int32_t b_row_stride, int32_t b_col_stride, int32_t n, int32_t b_k,
                              float *c, int32_t c_row_stride, int32_t c_col_stride)
{
    if (a_k != b_k)
        return ka_err_argument;
    const View A{a, a_row_stride, a_col_stride};
    const View B{b, b_row_stride, b_col_stride};
    const MutView C{c, c_row_stride, c_col_stride};
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            // Each element is stored as soon as its sum is done. An output that overlaps an
            // operand therefore works only if later sums no longer need the overwritten values,
            // which ka_ulo_matrix_inverse arranges.
            float sum = 0.0f;
            for (int32_t k = 0; k < a_k; ++k)
                sum += A.At(i, k) * B.At(k, j);
            C.Set(i, j, sum);
        }
    return ka_err_none;
}

ka_err ka_ulo_matrix_multiply_strided(const float *a, int32_t a_row_stride, int32_t a_col_stride, int32_t a_k,
                                      int32_t m, const float *x, int32_t x_stride, int32_t x_len, float *y,
                                      int32_t y_stride)
{
    if (a_k != x_len)
        return ka_err_argument;
    const View A{a, a_row_stride, a_col_stride};
    // A vector is a view with one column, so its column stride is never used and can be 0.
    const View X{x, x_stride, 0};
    const MutView Y{y, y_stride, 0};
    for (int32_t i = 0; i < m; ++i)
    {
        float sum = 0.0f;
        for (int32_t k = 0; k < a_k; ++k)
            sum += A.At(i, k) * X.At(k, 0);
        Y.Set(i, 0, sum);
    }
    return ka_err_none;
}

ka_err ka_ulo_matrix_multiply_interior(const float *a, int32_t a_row_stride, int32_t a_col_stride, int32_t a_k,
                                       int32_t m, const float *b, int32_t b_row_stride, int32_t b_col_stride, int32_t n,
                                       int32_t b_k, float *c, int32_t c_row_stride, int32_t c_col_stride,
                                       int32_t grid_rows, int32_t grid_cols, int32_t margin_rows, int32_t margin_cols)
{
    Interior in;
    if (a_k != b_k || !MakeInterior(grid_rows, grid_cols, margin_rows, margin_cols, a_k, in))
        return ka_err_argument;
    const View A{a, a_row_stride, a_col_stride};
    const View B{b, b_row_stride, b_col_stride};
    const MutView C{c, c_row_stride, c_col_stride};
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            float sum = 0.0f;
            for (int32_t t = 0; t < in.points; ++t)
            {
                // The same grid index picks the column of A and the row of B, so the border cells
                // drop out of the sum without the operands being repacked.
                const int64_t g = in.Index(t);
                sum += A.At(i, g) * B.At(g, j);
            }
            C.Set(i, j, sum);
        }
    return ka_err_none;
}

ka_err ka_ulo_matrix_vector_interior(const float *a, int32_t a_row_stride, int32_t a_col_stride, int32_t a_k, int32_t m,
                                     const float *x, int32_t x_stride, int32_t x_len, float *y, int32_t y_stride,
                                     int32_t grid_rows, int32_t grid_cols, int32_t margin_rows, int32_t margin_cols)
{
    Interior in;
    if (a_k != x_len || !MakeInterior(grid_rows, grid_cols, margin_rows, margin_cols, a_k, in))
        return ka_err_argument;
    const View A{a, a_row_stride, a_col_stride};
    const View X{x, x_stride, 0};
    const MutView Y{y, y_stride, 0};
    for (int32_t i = 0; i < m; ++i)
    {
        float sum = 0.0f;
        for (int32_t t = 0; t < in.points; ++t)
        {
            const int64_t g = in.Index(t);
            sum += A.At(i, g) * X.At(g, 0);
        }
        Y.Set(i, 0, sum);
    }
    return ka_err_none;
}

ka_err ka_ulo_matrix_copy_strided(const void *src, int32_t src_row_stride, int32_t src_col_stride, int32_t cols,
                                  int32_t rows, void *dst, int32_t dst_col_stride, int32_t dst_row_stride)
{
    // Moves raw 32-bit elements without interpreting them. The destination's column stride comes
    // before its row stride in the parameter list, the reverse of the source's order.
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
            std::memcpy(static_cast<char *>(dst) + static_cast<int64_t>(i) * dst_row_stride +
                            static_cast<int64_t>(j) * dst_col_stride,
                        static_cast<const char *>(src) + static_cast<int64_t>(i) * src_row_stride +
                            static_cast<int64_t>(j) * src_col_stride,
                        sizeof(uint32_t));
    return ka_err_none;
}

void ka_ulo_matrix_gram(float *out, const float *a, int32_t m, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        // The product of the transposed a with a is symmetric, so entries left of the diagonal are
        // copied from rows already finished: row 2, column 0 comes from row 0, column 2.
        for (int32_t j = 0; j < i; ++j)
            out[i * n + j] = out[j * n + i];
        for (int32_t j = i; j < n; ++j)
        {
            float sum = 0.0f;
            for (int32_t k = 0; k < m; ++k)
                sum += a[k * n + i] * a[k * n + j];
            out[i * n + j] = sum;
        }
    }
}

ka_err ka_ulo_lu_decompose(const float *in, int32_t in_row_stride, int32_t in_col_stride, uint32_t *permutation,
                           float *out, int32_t out_row_stride, int32_t out_col_stride, int32_t n)
{
    if (n < 1)
        return ka_err_argument;
    const size_t nn = static_cast<size_t>(n);
    // Working on a copy lets out be the same matrix as in, and leaves out untouched when the
    // factorization is refused.
    FloatBuffer w = AllocFloats(nn * nn);
    if (!w)
        return ka_err_nomemory;
    const View In{in, in_row_stride, in_col_stride};
    for (size_t i = 0; i < nn; ++i)
        for (size_t j = 0; j < nn; ++j)
            w[i * nn + j] = In.At(static_cast<int64_t>(i), static_cast<int64_t>(j));
    // Without pivoting a zero pivot would spread infinities and NaN through every later factor: refuse it.
    for (size_t k = 0; k < nn; ++k)
    {
        const float pivot = w[k * nn + k];
        if (pivot == 0.0f || !std::isfinite(pivot))
            return ka_err_argument;
        for (size_t i = k + 1; i < nn; ++i)
        {
            // The multiplier is stored in the place it clears, so L, with its unit diagonal
            // implied, and U share one matrix. {4, 2; 2, 3} gives l = 0.5 and becomes {4, 2; 0.5,
            // 2}.
            const float l = w[i * nn + k] / pivot;
            w[i * nn + k] = l;
            for (size_t j = k + 1; j < nn; ++j)
                w[i * nn + j] -= l * w[k * nn + j];
        }
    }
    // The pivot test looks at the diagonal alone; this catches other entries that overflowed.
    for (size_t i = 0; i < nn * nn; ++i)
        if (!std::isfinite(w[i]))
            return ka_err_argument;
    const MutView Out{out, out_row_stride, out_col_stride};
    for (size_t i = 0; i < nn; ++i)
    {
        for (size_t j = 0; j < nn; ++j)
            Out.Set(static_cast<int64_t>(i), static_cast<int64_t>(j), w[i * nn + j]);
        // Rows are not exchanged, so the permutation is the identity. ka_ulo_lu_solve ignores its
        // permutation argument accordingly.
        if (permutation != nullptr)
            permutation[i] = static_cast<uint32_t>(i);
    }
    return ka_err_none;
}

ka_err ka_ulo_lu_solve(const float *lu, int32_t lu_row_stride, int32_t lu_col_stride, const uint32_t *, const float *b,
                       int32_t b_stride, float *x, int32_t x_stride, int32_t n)
{
    if (n < 1)
        return ka_err_argument;
    FloatBuffer y = AllocFloats(static_cast<size_t>(n));
    if (!y)
        return ka_err_nomemory;
    const View LU{lu, lu_row_stride, lu_col_stride};
    const View B{b, b_stride, 0};
    // Forward substitution with L, whose diagonal is 1 and so needs no division. For {4, 2; 0.5,
    // 2} and b = {8, 8}, y becomes {8, 4}.
    for (int32_t i = 0; i < n; ++i)
    {
        float s = B.At(i, 0);
        for (int32_t j = 0; j < i; ++j)
            s -= LU.At(i, j) * y[j];
        y[i] = s;
    }
    // Back substitution with U in the same buffer, last row first, since row i needs the solved
    // values behind it. The example continues with 4 / 2 = 2 and (8 - 2 * 2) / 4 = 1.
    for (int32_t i = n - 1; i >= 0; --i)
    {
        float s = y[i];
        for (int32_t j = i + 1; j < n; ++j)
            s -= LU.At(i, j) * y[j];
        const float d = LU.At(i, i);
        if (d == 0.0f)
            return ka_err_argument;
        y[i] = s / d;
        if (!std::isfinite(y[i]))
            return ka_err_argument;
    }
    // x is written once the whole solution is known, so it may share storage with b and stays
    // unchanged on an error.
    const MutView X{x, x_stride, 0};
    for (int32_t i = 0; i < n; ++i)
        X.Set(i, 0, y[i]);
    return ka_err_none;
}

ka_err ka_ulo_matrix_inverse(const float *in, int32_t in_row_stride, int32_t in_col_stride, float *scratch, float *out,
                             int32_t out_row_stride, int32_t out_col_stride, int32_t n)
{
    // The limit of 10 is the size of the local permutation array; scratch must hold n * n floats.
    if (n < 1 || n > 10 || scratch == nullptr)
        return ka_err_argument;
    uint32_t permutation[10];
    const ka_err status =
        ka_ulo_lu_decompose(in, in_row_stride, in_col_stride, permutation, out, out_row_stride, out_col_stride, n);
    if (status != ka_err_none)
        return status;
    const MutView O{out, out_row_stride, out_col_stride};
    float *s = scratch;
    std::memset(s, 0, sizeof(float) * n * n);
    for (int32_t i = 0; i < n; ++i)
        s[i * n + i] = 1.0f;
    // Builds the inverse of L in scratch from the top down, each row using the finished rows above
    // it. Row i of L is needed for row i alone, so it is cleared from out afterwards, leaving a
    // clean upper triangle for the product.
    for (int32_t i = 1; i < n; ++i)
    {
        for (int32_t j = 0; j < i; ++j)
        {
            float sum = 0.0f;
            for (int32_t k = j; k < i; ++k)
                sum += O.At(i, k) * s[k * n + j];
            s[i * n + j] = -sum;
        }
        for (int32_t j = 0; j < i; ++j)
            O.Set(i, j, 0.0f);
    }
    // The last row of U holds just its diagonal entry, and the factorization has already refused a
    // zero there.
    O.Set(n - 1, n - 1, 1.0f / O.At(n - 1, n - 1));
    for (int32_t i = n - 2; i >= 0; --i)
    {
        const float uii = O.At(i, i);
        if (std::fabs(uii) < 0.0001f)
            return ka_err_argument;
        // Inverts U in place. The rows below are already inverted, and going from the last column
        // to the left keeps the entries of row i that later sums read. The diagonal is replaced
        // last.
        for (int32_t j = n - 1; j > i; --j)
        {
            float sum = 0.0f;
            for (int32_t k = j; k > i; --k)
                sum += O.At(i, k) * O.At(k, j);
            O.Set(i, j, -sum / uii);
        }
        O.Set(i, i, 1.0f / uii);
    }
    // out is both left operand and result. This works because column j of the lower triangular s
    // is zero above row j, so entries of out already overwritten in that row are multiplied by
    // zero.
    const ka_err product = ka_ulo_matrix_multiply(out, out_row_stride, out_col_stride, n, n, s, n * 4, 4, n, n, out,
                                                  out_row_stride, out_col_stride);
    if (product != ka_err_none)
        return product;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            if (!std::isfinite(O.At(i, j)))
                return ka_err_argument;
    return ka_err_none;
}

// Reads the diagonal and the upper triangle only; the entries below the diagonal are taken to
// mirror them.
float ka_ulo_matrix3_sym_det(const float m[9])
{
    return (((2.0f * m[1] * m[2] * m[5] + m[0] * m[4] * m[8]) - m[2] * m[2] * m[4]) - m[1] * m[1] * m[8]) -
           m[5] * m[5] * m[0];
}

ka_err ka_ulo_matrix3_sym_inverse(float out[9], const float m[9])
{
    if (m == nullptr || out == nullptr)
        return ka_err_argument;
    const float d = ka_ulo_matrix3_sym_det(m);
    // Written as a negated comparison so that a NaN determinant is refused too.
    if (!(std::fabs(d) >= 1.1920929e-7f))
        return ka_err_argument;
    // Cofactors divided by the determinant: diag(2, 4, 5) has d = 40 and out[0] = 20 / 40 = 0.5.
    // Entries from both triangles are read, so m must really be symmetric, and out must not be m
    // because m[0] is read again after out[0] is written.
    out[0] = (m[8] * m[4] - m[5] * m[7]) / d;
    out[1] = out[3] = (m[7] * m[2] - m[8] * m[1]) / d;
    out[2] = out[6] = (m[5] * m[1] - m[2] * m[4]) / d;
    out[4] = (m[8] * m[0] - m[6] * m[2]) / d;
    out[5] = out[7] = (m[3] * m[2] - m[5] * m[0]) / d;
    out[8] = (m[0] * m[4] - m[3] * m[1]) / d;
    return ka_err_none;
}

void ka_ulo_matrix3_set_identity(float *matrices, uint32_t count)
{
    if (matrices == nullptr)
        return;
    // The matrices lie back to back, nine floats each; the indices 0, 4 and 8 are the diagonal.
    for (uint32_t k = 0; k < count; ++k)
        for (int i = 0; i < 9; ++i)
            matrices[k * 9 + i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

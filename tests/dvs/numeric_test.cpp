#include "dvs_fixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float kHalf = 0.70710678f;

TEST(DvsQuaternion, NinetyDegreeRotationsMultiplyAndBecomeMatrices)
{
    const float qx[4] = {kHalf, 0, 0, kHalf}; // 90 degrees about x
    const float qz[4] = {0, 0, kHalf, kHalf}; // 90 degrees about z
    float r[9];
    dvs_quat_to_matrix(r, qz);
    const float rz[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(r[i], rz[i], 1e-6f) << i;
    float q[4];
    dvs_quat_multiply(q, qz, qz); // 180 degrees about z
    EXPECT_NEAR(q[2], 1.0f, 1e-6f);
    EXPECT_NEAR(q[3], 0.0f, 1e-6f);
    dvs_quat_multiply(q, qx, qz);
    EXPECT_NEAR(q[0], 0.5f, 1e-6f);
    EXPECT_NEAR(q[1], -0.5f, 1e-6f);
    EXPECT_NEAR(q[2], 0.5f, 1e-6f);
    EXPECT_NEAR(q[3], 0.5f, 1e-6f);
    float c[4];
    dvs_quat_conjugate(c, qx);
    EXPECT_FLOAT_EQ(c[0], -kHalf);
    EXPECT_FLOAT_EQ(c[3], kHalf);
    const float v[3] = {0, static_cast<float>(M_PI) / 2, 0};
    dvs_rotvec_to_quat(q, v);
    EXPECT_NEAR(q[1], kHalf, 1e-6f);
    EXPECT_NEAR(q[3], kHalf, 1e-6f);
    dvs_rotvec_to_quat(q, nullptr);
    EXPECT_EQ(q[3], 1.0f);
}

TEST(DvsQuaternion, SoftLimitKeepsSmallRotationsAndBoundsLargeOnes)
{
    // 90 degrees about z, limited to 10 degrees with exponent 4: close to the limit.
    float q[4] = {0, 0, kHalf, kHalf};
    dvs_quat_soft_limit(q, 10.0f, 4);
    const float angle = 2 * std::atan2(q[2], q[3]) * 180.0f / static_cast<float>(M_PI);
    EXPECT_GT(angle, 9.9f);
    EXPECT_LE(angle, 10.0f);
    // Exponent 255 rounds to 256 = 0 mod 256: the t / (|t/L| + 1) form, 90 / (9 + 1) = 9 degrees.
    float p[4] = {0, 0, kHalf, kHalf};
    dvs_quat_soft_limit(p, 10.0f, 255);
    EXPECT_NEAR(2 * std::atan2(p[2], p[3]) * 180.0f / static_cast<float>(M_PI), 9.0f, 1e-3f);
    // A limit of 0 gives the identity rotation; a tiny rotation passes almost unchanged.
    float z[4] = {0, 0, kHalf, kHalf};
    dvs_quat_soft_limit(z, 0.0f, 4);
    EXPECT_NEAR(z[2], 0.0f, 1e-7f);
    EXPECT_NEAR(z[3], 1.0f, 1e-7f);
    const float s = std::sin(0.1f * static_cast<float>(M_PI) / 360.0f);
    float small[4] = {s, 0, 0, std::sqrt(1 - s * s)};
    dvs_quat_soft_limit(small, 10.0f, 4);
    EXPECT_NEAR(small[0], s, 1e-7f);
}

TEST(DvsScalar, SoftLimitCases)
{
    struct Case
    {
        float x, limit;
        uint8_t p;
        float expected;
    } cases[] = {
        {5.0f, 0.0f, 4, 0.0f}, // |L| < eps
        {3.0f, 1e-8f, 3, 0.0f},
        {2.0f, 2.0f, 3, 2.0f / std::pow(2.0f, 0.25f)}, // p 3 -> n 4
        {2.0f, 2.0f, 4, 2.0f / std::pow(2.0f, 0.25f)},
        {4.0f, 2.0f, 255, 4.0f / 3.0f}, // n 0: x / (|x/L| + 1)
        {-4.0f, 2.0f, 255, -4.0f / 3.0f},
        {1.0f, 2.0f, 1, 1.0f / std::sqrt(1.25f)}, // n 2
    };
    for (const Case &c : cases)
        EXPECT_NEAR(dvs_soft_limit(c.x, c.limit, c.p), c.expected, 1e-5f) << c.x << " " << c.limit << " " << +c.p;
    EXPECT_EQ(dvs_sign_dead_zone(0.5f, 1.0f), 0);
    EXPECT_EQ(dvs_sign_dead_zone(1.5f, 1.0f), 1);
    EXPECT_EQ(dvs_sign_dead_zone(-1.5f, 1.0f), -1);
    const int32_t flat[4] = {5, 5, 5, 5}, peak[4] = {20, 0, 0, 0}, one[1] = {7};
    EXPECT_FLOAT_EQ(dvs_histogram_nonuniformity(flat, 20, 4), 0.0f);
    EXPECT_FLOAT_EQ(dvs_histogram_nonuniformity(peak, 20, 4), 1.0f);
    EXPECT_FLOAT_EQ(dvs_histogram_nonuniformity(one, 7, 1), 0.0f);
}

TEST(DvsMatrix, SymmetricInverseAndHomography)
{
    const float s[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
    float inv[9], product[9];
    ASSERT_EQ(dvs_sym3_inverse(inv, s), ka_err_none);
    dvs_mat3_multiply(product, s, inv);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-5f);
    const float singular[9] = {1, 2, 3, 2, 4, 6, 3, 6, 9};
    EXPECT_EQ(dvs_sym3_inverse(inv, singular), ka_err_argument);

    const float h[9] = {2, 0, 1, 0, 2, -1, 0, 0, 1};
    dvs_point p{1, 1};
    EXPECT_TRUE(dvs_homography_map_point(&p, h));
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    const float flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    dvs_point q{5, 6};
    EXPECT_FALSE(dvs_homography_map_point(&q, flat));
    EXPECT_EQ(q.x, 5.0f);
    EXPECT_EQ(q.y, 6.0f);
    EXPECT_EQ(dvs_mat_identity(nullptr, 3), ka_err_argument);
    float id[4];
    EXPECT_EQ(dvs_mat_identity(id, 0), ka_err_argument);
}

TEST(DvsLeastSquares, OverdeterminedSystemFitsWithSmallResidual)
{
    // y = 2 + 3 x sampled without noise at six points: the solution is exact.
    constexpr uint32_t m = 6, n = 2;
    float a[m * n], b[m], q[m * m], c[m], x[n];
    for (uint32_t i = 0; i < m; ++i)
    {
        a[i * n] = 1.0f;
        a[i * n + 1] = static_cast<float>(i);
        b[i] = 2.0f + 3.0f * static_cast<float>(i);
    }
    float original[m * n];
    memcpy(original, a, sizeof(a));
    ASSERT_EQ(dvs_least_squares_solve(a, m, n, b, q, c, x), ka_err_none);
    EXPECT_NEAR(x[0], 2.0f, 1e-4f);
    EXPECT_NEAR(x[1], 3.0f, 1e-4f);
    float residual = 0;
    for (uint32_t i = 0; i < m; ++i)
    {
        const float r = original[i * n] * x[0] + original[i * n + 1] * x[1] - b[i];
        residual += r * r;
    }
    EXPECT_LT(std::sqrt(residual), 1e-5f);
    // The work matrix ends as Qᵀ: it takes the original A to R, and c is Qᵀ·b.
    for (uint32_t i = 0; i < m; ++i)
    {
        float qb = 0;
        for (uint32_t k = 0; k < m; ++k)
            qb += q[i * m + k] * b[k];
        EXPECT_NEAR(c[i], qb, 1e-4f) << i;
        for (uint32_t j = 0; j < n; ++j)
        {
            float qa = 0;
            for (uint32_t k = 0; k < m; ++k)
                qa += q[i * m + k] * original[k * n + j];
            EXPECT_NEAR(qa, i < n && j >= i ? a[i * n + j] : 0.0f, 1e-4f) << i << "," << j;
        }
    }
}

TEST(DvsLeastSquares, ZeroColumnIsRankDeficientWithItsEntryZero)
{
    constexpr uint32_t m = 4, n = 3;
    float a[m * n] = {1, 0, 2, 1, 0, 1, 1, 0, 0, 1, 0, 3};
    float b[m] = {3, 2, 1, 4};
    float q[m * m], c[m], x[n];
    float r[m * n];
    memcpy(r, a, sizeof(a));
    float qq[m * m];
    EXPECT_EQ(dvs_qr_decompose(r, qq, m, n), ka_err_corrupted);
    // Q stays orthogonal.
    for (uint32_t i = 0; i < m; ++i)
        for (uint32_t j = 0; j < m; ++j)
        {
            float dot = 0;
            for (uint32_t k = 0; k < m; ++k)
                dot += qq[k * m + i] * qq[k * m + j];
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-5f);
        }
    EXPECT_EQ(dvs_least_squares_solve(a, m, n, b, q, c, x), ka_err_corrupted);
    EXPECT_EQ(x[1], 0.0f);
    EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[2]));
}

// The solve by its plain steps: Q the identity, each Givens turn on rows p and i of A and on columns p and i of Q
// (a zero pivot takes the next row below it), Q transposed, c = Qᵀ·b one row sum at a time, back substitution.
ka_err PlainLeastSquares(std::vector<float> &a, uint32_t m, uint32_t n, const std::vector<float> &b,
                         std::vector<float> &q, std::vector<float> &c, std::vector<float> &x)
{
    ka_err result = ka_err_none;
    dvs_mat_identity(q.data(), m);
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = m - 1; i > j; --i)
        {
            const float aij = a[i * n + j];
            uint32_t p = j;
            float r = std::sqrt(a[j * n + j] * a[j * n + j] + aij * aij);
            for (uint32_t cand = j + 1; !(r >= dvs_eps) && cand < i; ++cand)
            {
                p = cand;
                r = std::sqrt(a[cand * n + j] * a[cand * n + j] + aij * aij);
            }
            if (!(r >= dvs_eps))
            {
                result = ka_err_corrupted;
                continue;
            }
            const float cs = a[p * n + j] / r, sn = aij / r;
            dvs_givens_rotate_rows(a.data(), n, p, i, cs, sn);
            dvs_givens_rotate_columns(q.data(), m, m, p, i, cs, sn);
        }
    dvs_mat_transpose_square_in_place(q.data(), m);
    dvs_mat_vec_multiply(c.data(), q.data(), b.data(), m, m);
    for (uint32_t i = n; i-- > 0;)
    {
        const float rii = a[i * n + i];
        if (!(std::fabs(rii) >= dvs_eps))
        {
            x[i] = 0.0f;
            result = ka_err_corrupted;
            continue;
        }
        float known = 0.0f;
        for (uint32_t k = i + 1; k < n; ++k)
            known += a[i * n + k] * x[k];
        x[i] = (c[i] - known) / rii;
    }
    return result;
}

// The solver's results to the bit against the plain steps: the stabilisation fit's shape (718 x 5, full blocks of
// columns and a short last one), a small system, one with a zero column and a pivot search, and one with more
// turns than the solver keeps at a time.
TEST(DvsLeastSquares, SameBitsAsThePlainSteps)
{
    struct Case
    {
        const char *name;
        uint32_t m, n;
        bool zero_column;
    } cases[] = {{"stabilisation fit", 718, 5, false},
                 {"small", 9, 3, false},
                 {"zero column", 70, 4, true},
                 {"more turns than kept", 1100, 5, false}};
    for (const Case &t : cases)
    {
        std::vector<float> a(t.m * t.n), b(t.m);
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<float>((seed >> 8) & 0xFFFF) / 65536.0f - 0.5f;
        };
        for (float &v : a)
            v = next();
        for (float &v : b)
            v = next();
        if (t.zero_column)
            for (uint32_t i = 0; i < t.m; ++i)
                a[i * t.n + 1] = 0.0f;
        // Leading zeros in the first column make the first turns search for a pivot.
        a[0] = a[t.n] = 0.0f;
        std::vector<float> a_plain = a, q_plain(t.m * t.m), c_plain(t.m), x_plain(t.n);
        std::vector<float> q(t.m * t.m, 7.0f), c(t.m, 7.0f), x(t.n, 7.0f);
        const ka_err plain = PlainLeastSquares(a_plain, t.m, t.n, b, q_plain, c_plain, x_plain);
        EXPECT_EQ(dvs_least_squares_solve(a.data(), t.m, t.n, b.data(), q.data(), c.data(), x.data()), plain) << t.name;
        EXPECT_EQ(plain, t.zero_column ? ka_err_corrupted : ka_err_none) << t.name;
        EXPECT_EQ(memcmp(x.data(), x_plain.data(), x.size() * sizeof(float)), 0) << t.name;
        EXPECT_EQ(memcmp(c.data(), c_plain.data(), c.size() * sizeof(float)), 0) << t.name;
        EXPECT_EQ(memcmp(q.data(), q_plain.data(), q.size() * sizeof(float)), 0) << t.name; // the work ends as Qᵀ
        EXPECT_EQ(memcmp(a.data(), a_plain.data(), a.size() * sizeof(float)), 0) << t.name;
    }
}

TEST(DvsFilter, ButterworthCoefficientsByHand)
{
    // fc 1.5 Hz at 30 fps: k = 2 tan(pi / 20).
    const double k = 2 * std::tan(M_PI * 1.5 / 30);
    const double d = k * k + 2.828427 * k + 4;
    dvs_biquad bq;
    ASSERT_EQ(dvs_butterworth_design(1.5f, 30.0f, &bq), ka_err_none);
    EXPECT_NEAR(bq.b0, k * k / d, 1e-6);
    EXPECT_NEAR(bq.b1, 2 * k * k / d, 1e-6);
    EXPECT_NEAR(bq.b2, k * k / d, 1e-6);
    EXPECT_NEAR(bq.a1, (2 * k * k - 8) / d, 1e-6);
    EXPECT_NEAR(bq.a2, (k * k - 2.828427 * k + 4) / d, 1e-6);
    // Unity gain at DC.
    EXPECT_NEAR((bq.b0 + bq.b1 + bq.b2) / (1 + bq.a1 + bq.a2), 1.0, 1e-5);
    EXPECT_EQ(dvs_butterworth_design(1.5f, 0.0f, &bq), ka_err_argument);
}
} // namespace

namespace
{
TEST(DvsSynthetic, OneDegreeSineAboutTheVerticalAxis)
{
    dvs_test::State s = dvs_test::NewState();
    s->frame_rate = 30;
    s->focal_length = 2.0f;
    float h[9];
    s->frame_count = 1; // sin(0): no motion
    dvs_synthetic_rotation_homography(s.get(), h);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(h[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-6f);
    s->frame_count = 9; // n = 8 of 30 frames: close to the peak
    dvs_synthetic_rotation_homography(s.get(), h);
    const float degrees = std::sin(2 * static_cast<float>(M_PI) * 8 / 30);
    const float a = degrees * static_cast<float>(M_PI) / 180;
    // K R K^-1 with f = 2: the x-z coupling is scaled by f and 1/f.
    EXPECT_NEAR(h[0], std::cos(a), 1e-6f);
    EXPECT_NEAR(h[2], 2 * std::sin(a), 1e-6f);
    EXPECT_NEAR(h[6], -std::sin(a) / 2, 1e-6f);
}
} // namespace

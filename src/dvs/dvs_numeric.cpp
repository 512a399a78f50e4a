#include "dvs/dvs_numeric.h"

#include "imath/ka_ulo_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void dvs_quat_conjugate(float out[4], const float q[4])
{
    out[0] = -q[0];
    out[1] = -q[1];
    out[2] = -q[2];
    out[3] = q[3];
}

void dvs_quat_multiply(float out[4], const float a[4], const float b[4])
{
    out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    out[1] = a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2];
    out[2] = a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0];
    out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}

void dvs_quat_to_matrix(float r[9], const float q[4])
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    r[0] = 1 - 2 * y * y - 2 * z * z;
    r[1] = 2 * x * y - 2 * w * z;
    r[2] = 2 * x * z + 2 * w * y;
    r[3] = 2 * x * y + 2 * w * z;
    r[4] = 1 - 2 * x * x - 2 * z * z;
    r[5] = 2 * y * z - 2 * w * x;
    r[6] = 2 * x * z - 2 * w * y;
    r[7] = 2 * y * z + 2 * w * x;
    r[8] = 1 - 2 * x * x - 2 * y * y;
}

void dvs_rotvec_to_quat(float q[4], const float *v)
{
    const float a = v != nullptr ? std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) : 0.0f;
    if (!(a > dvs_eps))
    {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    const float sine = std::sin(a / 2);
    q[0] = v[0] * sine / a;
    q[1] = v[1] * sine / a;
    q[2] = v[2] * sine / a;
    q[3] = std::cos(a / 2);
}

namespace
{
// t / (b^n + 1)^(1/n) with n the exponent rounded up to even (mod 256); n = 0 is the form t / (|b| + 1).
float LimitedValue(float t, float b, uint8_t exponent)
{
    const uint32_t n = (static_cast<uint32_t>(exponent) + (exponent & 1u)) % 256u;
    if (n == 0)
        return t / (std::fabs(b) + 1.0f);
    return t / std::pow(std::pow(b, static_cast<float>(n)) + 1.0f, 1.0f / static_cast<float>(n));
}
} // namespace

void dvs_quat_soft_limit(float *q, float limit_degrees, uint8_t exponent)
{
    if (q == nullptr)
        return;
    const float r = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    if (!(r > dvs_eps))
    {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    const float t = 2.0f * std::atan(r / q[3]);
    const float lr = limit_degrees * static_cast<float>(M_PI) / 180.0f;
    const float limited = std::fabs(lr) < dvs_eps ? 0.0f : LimitedValue(t, t / lr, exponent);
    const float sine = std::sin(limited / 2);
    q[0] = q[0] * sine / r;
    q[1] = q[1] * sine / r;
    q[2] = q[2] * sine / r;
    q[3] = std::cos(limited / 2);
}

void dvs_mat3_multiply(float out[9], const float a[9], const float b[9])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
}

void dvs_mat3_multiply_f64(double out[9], const double a[9], const double b[9])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
}

void dvs_mat3_scale_rows(float m[9], const float s[3])
{
    for (int i = 0; i < 9; ++i)
        m[i] *= s[i / 3];
}

ka_err dvs_mat3_scale_columns(float m[9], const float s[3])
{
    for (int i = 0; i < 9; ++i)
        m[i] *= s[i % 3];
    return ka_err_none;
}

void dvs_mat3_focal_conjugate(float m[9], float f)
{
    const float k[3] = {f, f, 1.0f};
    const float k_inv[3] = {f != 0.0f ? 1.0f / f : 0.0f, f != 0.0f ? 1.0f / f : 0.0f, 1.0f};
    dvs_mat3_scale_rows(m, k);
    dvs_mat3_scale_columns(m, k_inv);
}

ka_err dvs_sym3_inverse(float out[9], const float s[9])
{
    return ka_ulo_matrix3_sym_inverse(out, s);
}

ka_err dvs_mat_identity(float *m, uint32_t n)
{
    if (m == nullptr || n == 0)
        return ka_err_argument;
    memset(m, 0, static_cast<size_t>(n) * n * sizeof(float));
    for (uint64_t i = 0; i < n; ++i)
        m[i * n + i] = 1.0f;
    return ka_err_none;
}

void dvs_mat_transpose(float *out, const float *in, uint32_t rows, uint32_t cols)
{
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < cols; ++c)
            out[c * rows + r] = in[r * cols + c];
}

void dvs_mat_transpose_square_in_place(float *m, uint32_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        for (uint64_t j = i + 1; j < n; ++j)
        {
            const float t = m[i * n + j];
            m[i * n + j] = m[j * n + i];
            m[j * n + i] = t;
        }
}

void dvs_mat_gram(float *out, const float *a, uint32_t m, uint32_t n)
{
    ka_ulo_matrix_gram(out, a, static_cast<int32_t>(m), static_cast<int32_t>(n));
}

void dvs_mat_vec_multiply(float *out, const float *m, const float *v, uint32_t rows, uint32_t cols)
{
    for (uint64_t i = 0; i < rows; ++i)
    {
        float sum = 0.0f;
        for (uint64_t k = 0; k < cols; ++k)
            sum += m[i * cols + k] * v[k];
        out[i] = sum;
    }
}

float dvs_vec_norm(const float *v, uint32_t n)
{
    if (v == nullptr)
        return 0.0f;
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += v[i] * v[i];
    return std::sqrt(sum);
}

void dvs_givens_rotate_rows(float *a, uint32_t ncols, uint32_t i, uint32_t k, float c, float s)
{
    float *ri = a + static_cast<uint64_t>(i) * ncols;
    float *rk = a + static_cast<uint64_t>(k) * ncols;
    for (uint32_t j = 0; j < ncols; ++j)
    {
        const float vi = ri[j], vk = rk[j];
        ri[j] = c * vi + s * vk;
        rk[j] = c * vk - s * vi;
    }
}

void dvs_givens_rotate_columns(float *a, uint32_t nrows, uint32_t row_length, uint32_t i, uint32_t k, float c, float s)
{
    for (uint64_t r = 0; r < nrows; ++r)
    {
        float *row = a + r * row_length;
        const float vi = row[i], vk = row[k];
        row[i] = c * vi + s * vk;
        row[k] = c * vk - s * vi;
    }
}

namespace
{
float Length(float a, float b)
{
    return std::sqrt(a * a + b * b);
}

// Givens QR of A (m x n) in place. Each rotation is handed to rotate(p, i, c, s) as it is applied to rows p and i
// of A, so that the caller can apply it to whatever else the factorisation carries.
template <class Rotate> ka_err GivensQr(float *a, uint32_t m, uint32_t n, Rotate &&rotate)
{
    ka_err result = ka_err_none;
    for (uint32_t j = 0; j < n && j < m; ++j)
        for (uint32_t i = m - 1; i > j; --i)
        {
            const float aij = a[static_cast<uint64_t>(i) * n + j];
            uint32_t p = j;
            float r = Length(a[static_cast<uint64_t>(j) * n + j], aij);
            // A zero pivot takes the next row below it that can rotate row i away.
            for (uint32_t cand = j + 1; !(r >= dvs_eps) && cand < i; ++cand)
            {
                p = cand;
                r = Length(a[static_cast<uint64_t>(cand) * n + j], aij);
            }
            if (!(r >= dvs_eps))
            {
                result = ka_err_corrupted;
                continue;
            }
            const float c = a[static_cast<uint64_t>(p) * n + j] / r, s = aij / r;
            dvs_givens_rotate_rows(a, n, p, i, c, s);
            rotate(p, i, c, s);
        }
    return result;
}
} // namespace

ka_err dvs_qr_decompose(float *a, float *q, uint32_t m, uint32_t n)
{
    if (a == nullptr || q == nullptr || m == 0)
        return ka_err_argument;
    dvs_mat_identity(q, m);
    // Columns p and i of Q turn as rows p and i of its transpose, which lie together in memory; the transpose
    // is turned back once at the end. The values are those of turning the columns.
    ka_err result =
        GivensQr(a, m, n, [&](uint32_t p, uint32_t i, float c, float s) { dvs_givens_rotate_rows(q, m, p, i, c, s); });
    dvs_mat_transpose_square_in_place(q, m);
    return result;
}

namespace
{
// The turns of a factorisation, in the order they were applied to A; Qᵀ takes them after A is done (A's turns do
// not depend on Q). Up to this many are kept on the stack: the stabilisation fit makes 5 x 717 of them.
struct Turn
{
    uint32_t p, i;
    float c, s;
};
constexpr uint32_t kKeptTurns = 4096;
// Columns of Qᵀ turned together: the block of all m rows stays in the second-level cache while every turn passes
// over it, instead of each of the n sweeps over the whole matrix going out to memory and back.
constexpr uint32_t kBlockColumns = 64;

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__)) && !defined(ORVEX_NO_CLONES)
#define DVS_NUMERIC_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define DVS_NUMERIC_WIDE
#endif

typedef float dvs_v8f __attribute__((vector_size(32)));

// Columns [k0, k1) of Qᵀ (m x m): the identity, every turn in order (rows p and i as dvs_givens_rotate_rows turns
// them, element by element the same products and sums, none fused), then c[r] += Qᵀ[r][k]·b[k] for k ascending,
// the order of one sum over the whole row.
DVS_NUMERIC_WIDE void TurnBlock(float *q, uint32_t m, const Turn *turns, uint32_t count, uint32_t k0, uint32_t k1,
                                const float *b, float *c)
{
    const uint32_t width = k1 - k0;
    for (uint64_t r = 0; r < m; ++r)
    {
        float *row = q + r * m + k0;
        memset(row, 0, width * sizeof(float));
        if (r >= k0 && r < k1)
            row[r - k0] = 1.0f;
    }
    if (width == kBlockColumns)
    {
        // A run of turns on the same row p (a column's sweep) keeps that row's slice in registers.
        constexpr uint32_t kVectors = kBlockColumns / 8;
        for (uint32_t t = 0; t < count;)
        {
            const uint32_t p = turns[t].p;
            float *rp = q + static_cast<uint64_t>(p) * m + k0;
            dvs_v8f vp[kVectors];
            for (uint32_t l = 0; l < kVectors; ++l)
                memcpy(&vp[l], rp + 8 * l, sizeof(vp[l]));
            for (; t < count && turns[t].p == p; ++t)
            {
                const float c_ = turns[t].c, s_ = turns[t].s;
                float *ri = q + static_cast<uint64_t>(turns[t].i) * m + k0;
                for (uint32_t l = 0; l < kVectors; ++l)
                {
                    dvs_v8f vi;
                    memcpy(&vi, ri + 8 * l, sizeof(vi));
                    const dvs_v8f np = c_ * vp[l] + s_ * vi, ni = c_ * vi - s_ * vp[l];
                    vp[l] = np;
                    memcpy(ri + 8 * l, &ni, sizeof(ni));
                }
            }
            for (uint32_t l = 0; l < kVectors; ++l)
                memcpy(rp + 8 * l, &vp[l], sizeof(vp[l]));
        }
    }
    else
    {
        const uint32_t wide = width / 8 * 8;
        for (uint32_t t = 0; t < count; ++t)
        {
            const float c_ = turns[t].c, s_ = turns[t].s;
            float *__restrict rp = q + static_cast<uint64_t>(turns[t].p) * m + k0;
            float *__restrict ri = q + static_cast<uint64_t>(turns[t].i) * m + k0;
            uint32_t k = 0;
            for (; k < wide; k += 8)
            {
                dvs_v8f vp, vi;
                memcpy(&vp, rp + k, sizeof(vp));
                memcpy(&vi, ri + k, sizeof(vi));
                const dvs_v8f np = c_ * vp + s_ * vi, ni = c_ * vi - s_ * vp;
                memcpy(rp + k, &np, sizeof(np));
                memcpy(ri + k, &ni, sizeof(ni));
            }
            for (; k < width; ++k)
            {
                const float vp = rp[k], vi = ri[k];
                rp[k] = c_ * vp + s_ * vi;
                ri[k] = c_ * vi - s_ * vp;
            }
        }
    }
    // Four rows at a time, each its own sum, so that the sums do not wait on one another.
    uint32_t r = 0;
    for (; r + 4 <= m; r += 4)
    {
        const float *q0 = q + static_cast<uint64_t>(r) * m + k0, *q1 = q0 + m, *q2 = q1 + m, *q3 = q2 + m;
        const float *bk = b + k0;
        float a0 = c[r], a1 = c[r + 1], a2 = c[r + 2], a3 = c[r + 3];
        for (uint32_t k = 0; k < width; ++k)
        {
            a0 += q0[k] * bk[k];
            a1 += q1[k] * bk[k];
            a2 += q2[k] * bk[k];
            a3 += q3[k] * bk[k];
        }
        c[r] = a0;
        c[r + 1] = a1;
        c[r + 2] = a2;
        c[r + 3] = a3;
    }
    for (; r < m; ++r)
    {
        float acc = c[r];
        for (uint32_t k = 0; k < width; ++k)
            acc += q[static_cast<uint64_t>(r) * m + k0 + k] * b[k0 + k];
        c[r] = acc;
    }
}
} // namespace

ka_err dvs_least_squares_solve(float *a, uint32_t m, uint32_t n, const float *b, float *q, float *c, float *x)
{
    if (a == nullptr || b == nullptr || q == nullptr || c == nullptr || x == nullptr || n == 0 || n > m)
        return ka_err_argument;
    // The QR of A with Q, Q transposed and c = Qᵀ·b: Qᵀ is built directly (the turns of Q's columns are those of
    // Qᵀ's rows), so the work matrix ends as Qᵀ without being transposed twice.
    uint64_t most = 0; // one turn at most per element below the diagonal
    for (uint32_t j = 0; j < n && j < m; ++j)
        most += m - 1 - j;
    ka_err result;
    if (most <= kKeptTurns)
    {
        Turn turns[kKeptTurns];
        uint32_t count = 0;
        result = GivensQr(a, m, n, [&](uint32_t p, uint32_t i, float cos, float sin) {
            turns[count++] = {p, i, cos, sin};
        });
        memset(c, 0, static_cast<size_t>(m) * sizeof(float));
        for (uint32_t k0 = 0; k0 < m; k0 += kBlockColumns)
            TurnBlock(q, m, turns, count, k0, std::min(m, k0 + kBlockColumns), b, c);
    }
    else
    {
        dvs_mat_identity(q, m);
        result = GivensQr(a, m, n, [&](uint32_t p, uint32_t i, float cos, float sin) {
            dvs_givens_rotate_rows(q, m, p, i, cos, sin);
        });
        dvs_mat_vec_multiply(c, q, b, m, m);
    }
    for (uint32_t i = n; i-- > 0;)
    {
        const float rii = a[static_cast<uint64_t>(i) * n + i];
        if (!(std::fabs(rii) >= dvs_eps))
        {
            x[i] = 0.0f;
            result = ka_err_corrupted;
            continue;
        }
        float known = 0.0f;
        for (uint32_t k = i + 1; k < n; ++k)
            known += a[static_cast<uint64_t>(i) * n + k] * x[k];
        x[i] = (c[i] - known) / rii;
    }
    return result;
}

int32_t dvs_sign_dead_zone(float x, float t)
{
    if (std::fabs(x) <= t)
        return 0;
    return x > t ? 1 : -1;
}

float dvs_soft_limit(float x, float limit, uint8_t exponent)
{
    if (!(std::fabs(limit) >= dvs_eps))
        return 0.0f;
    return LimitedValue(x, x / limit, exponent);
}

float dvs_histogram_nonuniformity(const int32_t *counts, int32_t total, uint32_t k)
{
    if (counts == nullptr || k == 0)
        return 0.0f;
    const float mean = static_cast<float>(total) / static_cast<float>(k);
    const float d = 2.0f * mean * static_cast<float>(k - 1);
    float sum = 0.0f;
    for (uint32_t i = 0; i < k; ++i)
        sum += std::fabs(static_cast<float>(counts[i]) - mean);
    return d != 0.0f ? sum / d : sum;
}

ka_err dvs_butterworth_design(float cutoff_hz, float rate_hz, dvs_biquad *out)
{
    if (out == nullptr || !(rate_hz > 0.0f))
        return ka_err_argument;
    const float k = 2.0f * std::tan(static_cast<float>(M_PI) * cutoff_hz / rate_hz);
    const float d = k * k + 2.828427f * k + 4.0f;
    out->b0 = out->b2 = k * k / d;
    out->b1 = 2.0f * out->b0;
    out->a1 = (2.0f * k * k - 8.0f) / d;
    out->a2 = (k * k - 2.828427f * k + 4.0f) / d;
    return ka_err_none;
}

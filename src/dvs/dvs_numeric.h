// Quaternion, matrix, least-squares and scalar routines of the stabilisation library, over caller-owned arrays.
// Quaternions are (x, y, z, w) with w last; 3x3 matrices are nine values in row order.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

constexpr float dvs_eps = 1.1920929e-7f;

struct dvs_point
{
    float x;
    float y;
};

void dvs_quat_conjugate(float out[4], const float q[4]);
void dvs_quat_multiply(float out[4], const float a[4], const float b[4]);
void dvs_quat_to_matrix(float r[9], const float q[4]);
void dvs_rotvec_to_quat(float q[4], const float *v);
void dvs_quat_soft_limit(float *q, float limit_degrees, uint8_t exponent);

void dvs_mat3_multiply(float out[9], const float a[9], const float b[9]);
void dvs_mat3_multiply_f64(double out[9], const double a[9], const double b[9]);
void dvs_mat3_scale_rows(float m[9], const float s[3]);
ka_err dvs_mat3_scale_columns(float m[9], const float s[3]);
// 32 when |det| < eps.
ka_err dvs_sym3_inverse(float out[9], const float s[9]);
// false (point unchanged) when the divisor is near zero. Inline: the rotation search maps every feature for
// every sample it draws.
inline bool dvs_homography_map_point(dvs_point *point, const float h[9])
{
    const float d = h[6] * point->x + h[7] * point->y + h[8];
    if (!(d >= dvs_eps || d <= -dvs_eps))
        return false;
    const float x = (h[0] * point->x + h[1] * point->y + h[2]) / d;
    point->y = (h[3] * point->x + h[4] * point->y + h[5]) / d;
    point->x = x;
    return true;
}
ka_err dvs_mat_identity(float *m, uint32_t n);
void dvs_mat_transpose(float *out, const float *in, uint32_t rows, uint32_t cols);
void dvs_mat_transpose_square_in_place(float *m, uint32_t n);
void dvs_mat_gram(float *out, const float *a, uint32_t m, uint32_t n);
void dvs_mat_vec_multiply(float *out, const float *m, const float *v, uint32_t rows, uint32_t cols);
float dvs_vec_norm(const float *v, uint32_t n);
void dvs_givens_rotate_rows(float *a, uint32_t ncols, uint32_t i, uint32_t k, float c, float s);
void dvs_givens_rotate_columns(float *a, uint32_t nrows, uint32_t row_length, uint32_t i, uint32_t k, float c, float s);
// A (m x n) becomes R, Q (m x m) the accumulated rotations; 8 when a column has no usable pivot.
ka_err dvs_qr_decompose(float *a, float *q, uint32_t m, uint32_t n);
// x (n) minimising |A x - b|; A is overwritten, q (m x m) and c (m) are work arrays. x is always filled; 8 on rank
// deficiency (the entries without a pivot are 0).
ka_err dvs_least_squares_solve(float *a, uint32_t m, uint32_t n, const float *b, float *q, float *c, float *x);

// M = diag(f, f, 1) * M * diag(1/f, 1/f, 1): a rotation in normalised coordinates seen through focal length f.
void dvs_mat3_focal_conjugate(float m[9], float f);

int32_t dvs_sign_dead_zone(float x, float t);
float dvs_soft_limit(float x, float limit, uint8_t exponent);
float dvs_histogram_nonuniformity(const int32_t *counts, int32_t total, uint32_t k);

// Second-order Butterworth low-pass by the bilinear transform with prewarping.
struct dvs_biquad
{
    float b0, b1, b2, a1, a2;
};
// 32 for a zero or negative sampling rate.
ka_err dvs_butterworth_design(float cutoff_hz, float rate_hz, dvs_biquad *out);

// Small numeric routines of the imaging math: order statistics, error measures, 3x3 and 2x2 matrix helpers,
// piecewise-linear lookup, gain normalisation, colour temperature and colour conversion.
#pragma once

#include "cipr/ka_err.h"
#include "imath/ka_ulo_geometry.h"

#include <cstdint>

struct ka_ulo_pwl_info
{
    uint32_t index_lo;
    uint32_t index_hi;
    float weight_lo;
    float weight_hi;
};

// Value of rank k (from 0) of src[start .. start + len - 1], selected by exchanges in scratch (same range).
// A range with len < 1 or k outside [0, len) selects nothing and returns 0.
int32_t ka_ulo_select_kth_int(const int32_t *src, int32_t *scratch, int32_t start, int32_t len, int32_t k);
float ka_ulo_select_kth_float(const float *src, float *scratch, uint32_t start, uint32_t len, uint32_t k);
int32_t ka_ulo_select_kth_copy(const int32_t *src, int32_t *scratch, uint32_t start, uint32_t len, uint32_t k);

float ka_ulo_quickselect(float *values, float *values_copy, uint32_t *payload, uint32_t *payload_copy, uint32_t lo,
                         uint32_t count, uint32_t k, uint32_t tolerance, uint32_t *payload_out);
uint32_t ka_ulo_partition(float *values, uint32_t lo, uint32_t hi);
uint32_t ka_ulo_partition_with_payload(float *values, uint32_t *payload, uint32_t lo, uint32_t hi);
void ka_ulo_swap_float(float *a, float *b);

double ka_ulo_mse_u16(const uint16_t *a, const uint16_t *b, uint32_t n, int16_t shift_a, int16_t shift_b);
float ka_ulo_psnr_u16(const uint16_t *a, const uint16_t *b, uint32_t n, uint16_t shift_a, int16_t shift_b,
                      uint16_t peak);
float ka_ulo_hist_abs_diff(const int32_t *a, uint32_t total_a, const int32_t *b, uint32_t total_b, uint32_t n);
float ka_ulo_hist_sq_diff(const uint32_t *a, uint32_t total_a, const uint32_t *b, uint32_t total_b, uint32_t n);

// Inverse of a row-major 3x3 matrix; the determinant's magnitude is kept at least 1e-6 so a singular matrix
// yields a large but finite inverse. Elements that would still be infinite saturate at the float range and a
// NaN element becomes 0.
void ka_ulo_matrix3_inverse(const float m[9], float out[9]);

void ka_ulo_covariance_update(const ka_ulo_point *points, const float mean[2], int32_t from, int32_t to, int32_t n,
                              float cov[4]);
void ka_ulo_eigenvalues_2x2(const float m[4], float out[2]);
void ka_ulo_eigenvectors_2x2(const float m[4], const float eigenvalues[2], float out[4]);

int32_t ka_ulo_pwl_interpolate(const int32_t *x_table, const int32_t *y_table, int32_t n, int32_t x,
                               ka_ulo_pwl_info *info);
void ka_ulo_normalize_points(uint16_t *values, uint32_t n, uint32_t num, uint32_t den);
ka_err ka_ulo_gains_normalize(float a, float b, float *m, float *gain_a, float *gain_b, float *m_again);

// Correlated colour temperature in kelvin from CIE 1931 xy; both results lie in [0, 100000].
int64_t ka_ulo_cct_from_xy_robertson(float x, float y);
int64_t ka_ulo_cct_from_xy_mccamy(float x, float y);

void ka_ulo_rgb_to_hsv(const float rgb[3], float hsv[3]);

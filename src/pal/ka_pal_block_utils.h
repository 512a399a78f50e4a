// Utilities the kernels share, without state. Colour matrices are 3x3, row-major; per-channel values of a Bayer
// quad come in the order Gr, R, B, Gb.
#pragma once

#include <cstdint>

namespace ka_pal_block_utils
{

// Media-format codes naming the colour space of a stream or of a set of tuning matrices; any other code is
// treated as BT.709.
enum : uint32_t
{
    media_format_bt601 = 32,
    media_format_bt709 = 48,
    media_format_bt2020 = 64,
    media_format_bt2020_alt = 80,
    media_format_bt2100_ictcp = 84,
    media_format_p3 = 128,
    media_format_adobe_rgb = 144,
    media_format_custom = 240,
};

// Converts every matrix in place from the source colour space to the target one; nothing for count < 1.
void convert_matrices_gamut(float (*matrices)[9], int32_t count, uint32_t target_code, int32_t source_code);
// Each of the count matrices becomes the identity; nothing for count < 1.
void set_matrices_identity(float (*matrices)[9], int32_t count);

// out = a x b in the precision of each variant's name.
void matrix3_multiply_f32(const float a[9], const float b[9], float out[9]);
void matrix3_int_times_float(const int32_t a[9], const float b[9], float out[9]);
void matrix3_multiply_f64(const double a[9], const double b[9], double out[9]);
void matrix3_multiply_f64_f32(const double a[9], const float b[9], float out[9]);
void matrix3_multiply_f32_f64(const float a[9], const double b[9], float out[9]);
void matrix3_multiply_f32_to_f64(const float a[9], const float b[9], double out[9]);

// 0 with the inverse, or 8 with the determinant message and inv untouched for a (near-)singular matrix.
int32_t inverse3x3(const double in[9], double inv[9]);

// Per-channel noise carried through a colour matrix: squared matrix x diag(R, G, B noise) x inverse matrix.
void transform_noise_by_matrix(const float noise[4], const float matrix[9], float result[9]);

// Linear RGB-to-YUV coefficients (luma row, then U, then V) for the linear_rgb2luma mode (0 ... 2) and its Q15
// luma weights.
void calc_linear_rgb2yuv_coefs(uint32_t mode, const int32_t luma_coefs[3], const float wb_gains[4], const float ccm[9],
                               float coefs[9]);
// Mode 0's weight transform on its own: the weight row times the matrix.
void luma_weights_through_ccm(const int32_t weights[3], const float ccm[9], float out[3]);

// White-balance gains as the unsigned 4.12 record block, and the block's default channel configuration.
void wb_gains_to_fixed(const float gains[4], uint32_t block[8]);
void wb_default_config(uint32_t config[16]);

// Splits total by the weights, rounding each part; the first largest part takes the remainder so the parts add
// up to total exactly.
void distribute_total_by_weights(const float *weights, int32_t count, uint32_t total, int32_t *parts);

uint32_t blend_fixed(uint32_t a, uint32_t b, uint32_t weight, int32_t shift, uint8_t from_a);
int32_t round_shift_right(int32_t value, int32_t shift);
// 0.0 for a null table.
float table4x4_get(const float table[16], uint32_t row, uint32_t column);

} // namespace ka_pal_block_utils

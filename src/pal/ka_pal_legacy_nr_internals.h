// Parameter conversions of the legacy Bayer non-local-means kernel and the noise model of the XNR4 kernels.
//
// The firmware's multiplier-free filters take each multiplier as two or three signed powers of two; the tables
// of such sums are made once from their rule (exponents 0 ... 10 for two terms, 0 ... 14 for three) and scanned
// from 1.0 down to 0.0.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_resolution_info;
struct ka_pal_vyr_bnlm_input;
struct ka_pal_shading_poly_xnr4_input;
struct ka_pal_vyr_xnr4_m_input;
struct ka_pal_luma_coefs_input;
struct ka_pal_wb_gains_input;

inline constexpr int32_t ka_pal_vyr_bnlm_block_words = 42;

// value = 2^-a + 2^-b (sign 0) or 2^-a - 2^-b (sign 1).
struct ka_pal_shift_add_2term
{
    double value;
    uint32_t a;
    uint32_t b;
    uint32_t sign;
};

// value = 2^-a, plus or minus 2^-b (sign_b 1: minus), plus or minus 2^-c.
struct ka_pal_shift_add_3term
{
    double value;
    uint32_t a;
    uint32_t b;
    uint32_t c;
    uint32_t sign_b;
    uint32_t sign_c;
};

// The tables in descending order of value, 93 and 1,197 entries.
const ka_pal_shift_add_2term *ka_pal_shift_add_2term_table(int32_t *count);
const ka_pal_shift_add_3term *ka_pal_shift_add_3term_table(int32_t *count);

void ka_pal_vyr_bnlm_convert_params(const ka_pal_vyr_bnlm_input &input, float block[42]);
// The blend powers moved by strength / 128 and held in 0 ... 1.
void ka_pal_vyr_bnlm_apply_strength(int8_t strength, float block[42]);
void ka_pal_vyr_bnlm_build_weight_curve(uint32_t index[1024], double value[1024], const double parameters[2]);
void ka_pal_vyr_bnlm_interp_5(int32_t a[10], int32_t b[10], const int32_t x[4], const int32_t y[4]);
// Each wanted value as its nearest table entry (a tie takes the smaller value); counts below 1 become 1.
void ka_pal_vyr_bnlm_quantise_2term(uint32_t counts_out[10], uint32_t a[10], uint32_t b[10], uint32_t sign[10],
                                    double value[10], const uint32_t counts_in[10], const double wanted[10]);
void ka_pal_vyr_bnlm_quantise_3term(uint32_t counts_out[12], uint32_t a[12], uint32_t b[12], uint32_t c[12],
                                    uint32_t sign_b[12], uint32_t sign_c[12], double value[12],
                                    const uint32_t counts_in[12], const double wanted[12]);

// Payload words of the XNR4 noise model (word k at byte 4k).
enum : uint32_t
{
    ka_pal_xnr4_word_radius_squared = 0,
    ka_pal_xnr4_word_luma_kernel = 1,
    ka_pal_xnr4_word_chroma_kernel = 50,
    ka_pal_xnr4_word_coefficients = 100,
    ka_pal_xnr4_word_poly_at_max = 120,
    ka_pal_xnr4_word_noise_max = 121,
    ka_pal_xnr4_word_noise_weights = 122,
    ka_pal_xnr4_word_chroma_compensation = 131,
    ka_pal_xnr4_word_luma_compensation = 132,
    ka_pal_xnr4_word_radial_table = 133,
    ka_pal_xnr4_words = 261,
};

// The same words as a record: what the XNR4 kernels keep of the shared computation for one call.
struct ka_pal_xnr4_common
{
    float r2; // squared largest radius; 1.0 without radial data
    uint32_t gauss_mf_y[49];
    uint32_t gauss_mf_c[49];
    uint32_t reserved_99;
    double poly_norm[5];
    uint32_t reserved_110[10];
    float poly_at_max;
    float noise_max;
    int32_t noise_matrix[9];
    float rad_comp_chroma;
    float rad_comp_luma;
    uint32_t rad_gain_lut[128];
};
static_assert(offsetof(ka_pal_xnr4_common, gauss_mf_y) == 4 * ka_pal_xnr4_word_luma_kernel);
static_assert(offsetof(ka_pal_xnr4_common, gauss_mf_c) == 4 * ka_pal_xnr4_word_chroma_kernel);
static_assert(offsetof(ka_pal_xnr4_common, poly_norm) == 4 * ka_pal_xnr4_word_coefficients);
static_assert(offsetof(ka_pal_xnr4_common, poly_at_max) == 4 * ka_pal_xnr4_word_poly_at_max);
static_assert(offsetof(ka_pal_xnr4_common, noise_max) == 4 * ka_pal_xnr4_word_noise_max);
static_assert(offsetof(ka_pal_xnr4_common, noise_matrix) == 4 * ka_pal_xnr4_word_noise_weights);
static_assert(offsetof(ka_pal_xnr4_common, rad_comp_chroma) == 4 * ka_pal_xnr4_word_chroma_compensation);
static_assert(offsetof(ka_pal_xnr4_common, rad_comp_luma) == 4 * ka_pal_xnr4_word_luma_compensation);
static_assert(offsetof(ka_pal_xnr4_common, rad_gain_lut) == 4 * ka_pal_xnr4_word_radial_table);
static_assert(offsetof(ka_pal_xnr4_common, rad_gain_lut) + sizeof(uint32_t[128]) == 4 * ka_pal_xnr4_words);

// The noise-propagation matrix of the frame's luma mode, white-balance gains and colour matrix: each noise
// carried through the RGB-to-YUV matrix and back; returns its largest entry.
float ka_pal_yuv_noise_matrix(const ka_pal_luma_coefs_input &luma, const ka_pal_wb_gains_input &wb_gains,
                              const float ccm[9], float noise[9]);

// A 7 x 7 Gaussian of sigma / 1024 in 128ths into 49 payload words from first_word; the centre takes up what
// rounding lost, as far as its 7 bits allow.
void ka_pal_xnr4_spatial_kernel(int32_t sigma, void *payload, uint32_t first_word);

// Spatial kernels, radial model and colour noise weights into the payload region. A radial model without a
// usable history or shading analysis is logged and stops after the spatial kernels; a model whose polynomial
// is 0 at the largest radius keeps zero coefficients and table. Without WB gains, luma coefficients or a colour
// matrix the colour noise words keep what they held.
void ka_pal_compute_vyr_xnr4(bool radial, const ka_isp_vyr_resolution_info *history,
                             const ka_pal_shading_poly_xnr4_input *shading, const ka_pal_vyr_xnr4_m_input &xnr4,
                             const ka_pal_luma_coefs_input *luma, const ka_pal_wb_gains_input *wb_gains,
                             const float *ccm, void *payload);

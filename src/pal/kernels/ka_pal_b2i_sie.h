// The record of the image-enhancement stage, shared by the twin kernels b2i_sie_1_0 and b2i_sie_1_1: sharpening
// and chroma noise reduction, RGB-to-YUV conversion with its chroma filter, colour correction, and the gamma and
// tone-map tables.
#pragma once

#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_run_kernels;

inline constexpr int ka_pal_b2i_sie_gamma_entries = 385;
inline constexpr int ka_pal_b2i_sie_tone_map_entries = 513;
inline constexpr int ka_pal_b2i_sie_curve_samples = 2048;

// Six knots on the 15-bit input scale, the slope of each segment between them and the value at the first five.
struct b2i_sie_curve
{
    uint32_t x[6];
    int32_t slope[5];
    uint32_t y[5];
};

struct ka_pal_b2i_sie_params
{
    uint32_t csc_enable;
    uint32_t usm_enable;
    uint32_t gamma_lut_enable;
    uint32_t gamma_tm_enable;
    uint32_t ccm_enable;
    uint32_t cnr_enable;
    int32_t csc_coeffs[9];
    uint32_t csc_coeff_shift;
    int32_t csc_offsets[3];
    int32_t chroma_filter_taps[8];
    uint32_t chroma_filter_shift;
    uint32_t usm_gain[2];
    uint32_t gamma_seg_start[5];
    uint32_t gamma_seg_index[5];
    uint32_t gamma_seg_step_log2[5];
    uint32_t gamma_lut[ka_pal_b2i_sie_gamma_entries];
    uint32_t tone_map_shift;
    int32_t ccm_coeffs[9];
    uint32_t ccm_shift;
    uint32_t tone_map_start;
    uint32_t tone_map_index;
    uint32_t tone_map_step_log2;
    uint32_t tone_map_lut[ka_pal_b2i_sie_tone_map_entries];
    b2i_sie_curve osc_curve_0;
    b2i_sie_curve osc_curve_1;
    b2i_sie_curve usm_fixed_curve;
    uint32_t usm_curve_bits;
    uint32_t undershoot_level;
    uint32_t undershoot_limit;
    uint32_t overshoot_level;
    uint32_t overshoot_limit;
    int32_t usm_taps[6];
    b2i_sie_curve usm_threshold_curve;
    b2i_sie_curve cnr_local_curve;
    b2i_sie_curve cnr_global_curve;
    uint32_t cnr_iir_power;
    uint32_t cnr_fir_taps[3];
};
static_assert(sizeof(ka_pal_b2i_sie_params) == 4272);
static_assert(offsetof(ka_pal_b2i_sie_params, usm_gain) == 112);
static_assert(offsetof(ka_pal_b2i_sie_params, gamma_lut) == 180);
static_assert(offsetof(ka_pal_b2i_sie_params, tone_map_shift) == 1720);
static_assert(offsetof(ka_pal_b2i_sie_params, tone_map_lut) == 1776);
static_assert(offsetof(ka_pal_b2i_sie_params, osc_curve_0) == 3828);
static_assert(offsetof(ka_pal_b2i_sie_params, usm_curve_bits) == 4020);
static_assert(offsetof(ka_pal_b2i_sie_params, usm_taps) == 4040);
static_assert(offsetof(ka_pal_b2i_sie_params, cnr_local_curve) == 4128);
static_assert(offsetof(ka_pal_b2i_sie_params, cnr_fir_taps) == 4260);

// The bytes a disabled run rewrites: the enables, the CSC set and the chroma filter.
inline constexpr size_t ka_pal_b2i_sie_disabled_bytes = offsetof(ka_pal_b2i_sie_params, usm_gain);

// The one point where the twins differ in the colour stage and in the overshoot limits.
enum class ka_pal_b2i_sie_variant
{
    v1_0,
    v1_1
};

struct ka_pal_b2i_sie_inputs
{
    const ka_pal_b2i_sie_input *sie;
    const ka_pal_gamma_tone_map_input *gamma_tone_map;
    const ka_pal_ccm_gains_input *ccm_gains;
    const ka_pal_color_effect_input *color_effect;
    const ka_pal_sharpening_setting_input *sharpening_setting; // optional
    const ka_pal_wb_gains_input *wb_gains;
    const ka_pal_luma_coefs_input *luma_coefs;
    const ka_pal_sharpening_input *sharpening;
    const ka_pal_dol_input *dol;                   // optional
    const ka_pal_media_format_input *media_format; // optional: no CSC stage without it
    const ka_pal_vyr_csc_input *vyr_csc;           // the custom matrix of media-format code 240
    const ka_pal_sharpening_osc_input *osc;        // b2i_sie_1_1 only, optional
};

// The default record of both twins, written whole when an input is missing or before an enabled computation.
extern const ka_pal_b2i_sie_params ka_pal_b2i_sie_default_record;
void ka_pal_b2i_sie_set_default_record(ka_pal_b2i_sie_params *p);
// The twins' two steps on the payload (null: -1, its message already logged). The first writes the default
// record when a required input is missing or the run kernel is enabled; the second computes an enabled run on
// top of it, or rewrites only the first ka_pal_b2i_sie_disabled_bytes for a disabled one.
int32_t ka_pal_b2i_sie_stream_constant(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_b2i_sie_inputs &in,
                                       ka_pal_b2i_sie_params *p);
int32_t ka_pal_b2i_sie_parameters(ka_pal_b2i_sie_variant variant, const ka_isp_vyr_run_kernels *run_kernel,
                                  const ka_pal_b2i_sie_inputs &in, ka_pal_b2i_sie_params *p);

// m[i] = q14[i] >> (14 - bits), within +-(2^bits - 1).
void ka_pal_csc_matrix_from_q14(const int32_t q14[9], int32_t m[9], uint32_t bits);
// The RGB-to-YUV matrix of a media-format colour code (BT.601, its luma-only 224, BT.709, BT.2020 and the all-zero
// ICtCp codes) with bits fraction bits; false, m untouched, for any other code.
bool ka_pal_csc_standard_matrix(uint32_t code, int32_t m[9], uint32_t bits);
// The picture controls (not for the custom matrix, code 240) and then the colour effect folded into the set.
void ka_pal_csc_apply_user_effects(const ka_pal_block_utils::ka_pal_csc_config &set, uint32_t code,
                                   const ka_pal_color_effect_input &fx);
void ka_pal_b2i_sie_rgb2yuv_from_luma_coefs(ka_pal_b2i_sie_variant variant, const ka_pal_luma_coefs_input &luma,
                                            int32_t m[9]);
void ka_pal_b2i_sie_cnr_coring_curve(uint32_t threshold, uint32_t x[6], int32_t slope[5], uint32_t y[5]);
// The built-in transfer curves, 2048 samples each: sRGB, BT.709 and linear.
const float *ka_pal_b2i_sie_srgb_curve();
const float *ka_pal_b2i_sie_bt709_curve();
const float *ka_pal_b2i_sie_linear_curve();

// The records of the TNR7 program group (IMS, BC, blend, spatial, CME, RME, MC) and of the scalers in front of
// the temporal noise reduction. All words are int32 in the hardware's order.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_pal_tnr_scale_1_0_params
{
    int32_t enable;
    int32_t input_width;
    int32_t input_height;
    int32_t bit_reduce_bypass;
    int32_t bit_reduce_shift;
    // Six x words bound five intervals, matching the five y and five slope words that follow.
    int32_t cu_bit_reduce_x[6];
    int32_t cu_bit_reduce_y[5];
    int32_t cu_bit_reduce_slope[5];
    int32_t reserved;
};
static_assert(sizeof(ka_pal_tnr_scale_1_0_params) == 88);
static_assert(offsetof(ka_pal_tnr_scale_1_0_params, cu_bit_reduce_x) == 20);
static_assert(offsetof(ka_pal_tnr_scale_1_0_params, cu_bit_reduce_y) == 44);
static_assert(offsetof(ka_pal_tnr_scale_1_0_params, cu_bit_reduce_slope) == 64);

// Words 0-115, shared by both IMS versions.
struct ka_pal_tnr7_ims_common
{
    int32_t enable;
    int32_t update_limit;
    int32_t update_coeff;
    int32_t do_update;
    // Seven tables of 16 words follow the four control words, 116 words in total. The first three
    // return as a second set with the suffix _b, but outofbounds has no second copy, so the two
    // sets are not equal halves of the block.
    int32_t d_ml[16];
    int32_t d_slopes[16];
    int32_t d_top[16];
    int32_t outofbounds[16];
    int32_t d_ml_b[16];
    int32_t d_slopes_b[16];
    int32_t d_top_b[16];
};
// Both version records embed this block first and continue at byte 464, so a size change here
// would move every version-specific word.
static_assert(sizeof(ka_pal_tnr7_ims_common) == 464);
static_assert(offsetof(ka_pal_tnr7_ims_common, outofbounds) == 208);
static_assert(offsetof(ka_pal_tnr7_ims_common, d_ml_b) == 272);

struct ka_pal_tnr7_ims_1_0_params
{
    ka_pal_tnr7_ims_common common;
    // The last word the two versions have in common: the next one, at byte 468, is mbd_enable here
    // and radial_start in version 1_1. Code handling both must know the version before reading
    // further.
    int32_t gpu_mode;
    int32_t mbd_enable;
    int32_t mbd_sensitivity;
    int32_t mbd_gradient_threshold;
    int32_t mbd_global_mag;
    int32_t mbd_stationary_mag_offset;
    int32_t mbd_stationary_mag_slope;
    int32_t mbd_gradient_percentile;
    int32_t mbd_gradient_thr_user;
    int32_t mbd_gradient_thr_update;
    int32_t mbd_threshold_slope;
    int32_t mbd_mag_alpha_limit;
    int32_t mbd_mag_alpha_power;
    int32_t mbd_safe_pixel_thr;
};
static_assert(sizeof(ka_pal_tnr7_ims_1_0_params) == 520);
static_assert(offsetof(ka_pal_tnr7_ims_1_0_params, gpu_mode) == 464);
static_assert(offsetof(ka_pal_tnr7_ims_1_0_params, mbd_safe_pixel_thr) == 516);

struct ka_pal_tnr7_ims_1_1_params
{
    ka_pal_tnr7_ims_common common;
    int32_t gpu_mode;
    int32_t radial_start;
    int32_t radial_coeff;
    // The vertical centre comes first, the reverse of the TNR5.3 record, where x precedes y. Both
    // are plain int32, so the compiler cannot catch a swap.
    int32_t frame_center_y;
    int32_t frame_center_x;
    int32_t r_coeff;
};
static_assert(sizeof(ka_pal_tnr7_ims_1_1_params) == 488);
static_assert(offsetof(ka_pal_tnr7_ims_1_1_params, gpu_mode) == 464);
static_assert(offsetof(ka_pal_tnr7_ims_1_1_params, r_coeff) == 484);

// Both BC versions; version 1_0 never writes the last word.
struct ka_pal_tnr7_bc_params
{
    int32_t enable;
    int32_t is_first_frame;
    int32_t do_update;
    int32_t coeffs[3];
    int32_t coeffs_b[3];
    int32_t gpu_mode;
    int32_t tune_sensitivity;
    int32_t global_protection;
    // Three values with two slopes, one slope for each interval between neighbouring values.
    int32_t global_protection_sensitivity_lut_values[3];
    int32_t global_protection_sensitivity_lut_slopes[2];
    // The reserved words carry their word index: byte 68 is word 17. Removing them would shift the
    // last word away from byte 76.
    int32_t reserved17;
    int32_t reserved18;
    int32_t global_protection_inv_num_pixels;
};
static_assert(sizeof(ka_pal_tnr7_bc_params) == 80);
static_assert(offsetof(ka_pal_tnr7_bc_params, gpu_mode) == 36);
static_assert(offsetof(ka_pal_tnr7_bc_params, global_protection_sensitivity_lut_slopes) == 60);
static_assert(offsetof(ka_pal_tnr7_bc_params, global_protection_inv_num_pixels) == 76);
using ka_pal_tnr7_bc_1_0_params = ka_pal_tnr7_bc_params;
using ka_pal_tnr7_bc_1_1_params = ka_pal_tnr7_bc_params;

struct ka_pal_tnr7_blend_1_0_params
{
    int32_t enable;
    int32_t enable_main_output;
    int32_t enable_vision_output;
    int32_t single_output_mode;
    int32_t spatial_weight_coeff;
    int32_t max_recursive_similarity;
    int32_t spatial_alpha;
    // The main output's pair of 32-entry tables. The vision output has its own pair and its own
    // similarity limit, placed after the output curve rather than beside these.
    int32_t w_out_prev_LUT[32];
    int32_t w_out_spl_LUT[32];
    int32_t output_cu_x[6];
    int32_t output_cu_a[5];
    int32_t output_cu_b[5];
    int32_t max_recursive_similarity_vsn;
    int32_t w_vsn_out_prev_LUT[32];
    int32_t w_vsn_out_spl_LUT[32];
};
static_assert(sizeof(ka_pal_tnr7_blend_1_0_params) == 608);
static_assert(offsetof(ka_pal_tnr7_blend_1_0_params, w_out_prev_LUT) == 28);
static_assert(offsetof(ka_pal_tnr7_blend_1_0_params, output_cu_x) == 284);
static_assert(offsetof(ka_pal_tnr7_blend_1_0_params, max_recursive_similarity_vsn) == 348);
static_assert(offsetof(ka_pal_tnr7_blend_1_0_params, w_vsn_out_spl_LUT) == 480);

// The program-group layer's override of the two output flags.
struct ka_pal_system_api_tnr7_blend_1_0_t
{
    // The flags are single bytes here but 32-bit words in the blend record, so they have to be
    // widened one by one; copying the two-byte struct over the record would merge both into its
    // first flag word.
    uint8_t enable_main_output;
    uint8_t enable_vision_output;
};
static_assert(sizeof(ka_pal_system_api_tnr7_blend_1_0_t) == 2);

struct ka_pal_tnr7_spatial_1_0_params
{
    int32_t enable;
    // ka_pal_tnr7_noise_model_coeff supplies the coefficient for this block from a noise-model
    // radius.
    int32_t noise_model_coeff;
    int32_t iir_luma_power;
    int32_t iir_chroma_power;
    int32_t luma_strength;
    int32_t chroma_strength;
    int32_t fixed_lut_values[16];
    int32_t fixed_lut_points[16];
    int32_t fixed_lut_first_point;
    int32_t fixed_lut_last_point;
    // Four thresholds go with three gains, so the two arrays must not be walked with one shared
    // bound.
    int32_t fixed_thresholds[4];
    int32_t fixed_gains[3];
    int32_t fixed_clip;
};
static_assert(sizeof(ka_pal_tnr7_spatial_1_0_params) == 192);
static_assert(offsetof(ka_pal_tnr7_spatial_1_0_params, fixed_lut_points) == 88);
static_assert(offsetof(ka_pal_tnr7_spatial_1_0_params, fixed_clip) == 188);

struct ka_pal_tnr7_cme_1_0_params
{
    int32_t words[28]; // enable, image_width, image_height, then the search and noise-model controls
};
static_assert(sizeof(ka_pal_tnr7_cme_1_0_params) == 112);

// Heights precede widths and y precedes x throughout. The size words put rme4 before rme16, while
// the paired controls from the iteration counts on put rme16 first, so assign by name rather than
// by an assumed pattern.
struct ka_pal_tnr7_rme_1_0_params
{
    int32_t rme4_height;
    int32_t rme4_width;
    int32_t frame_height;
    int32_t frame_width;
    int32_t rme16_height;
    int32_t rme16_width;
    int32_t rme_mv16y_max;
    int32_t rme_mv16x_max;
    int32_t rme16_band_height;
    int32_t rme16_n_iterations;
    int32_t rme4_n_iterations;
    int32_t rme16_data_weight;
    int32_t rme4_data_weight;
    // The mantissa and exponent of one level are not adjacent: rme16 uses words 13 and 15, rme4
    // words 14 and 16. A ka_pal_tnr7_step_code therefore cannot be copied in as a block.
    int32_t rme16_step_mantissa;
    int32_t rme4_step_mantissa;
    int32_t rme16_step_exponent;
    int32_t rme4_step_exponent;
    int32_t rme16_median_enable;
    int32_t rme4_median_enable;
    int32_t resize_enable;
    int32_t downscale;
    int32_t reserved21;
    int32_t reserved22;
    int32_t reserved23;
};
static_assert(sizeof(ka_pal_tnr7_rme_1_0_params) == 96);

// Six words, with height before width in both size pairs, as in the RME record.
struct ka_pal_tnr7_mc_1_0_params
{
    int32_t passthrough;
    int32_t first_height;
    int32_t first_width;
    int32_t second_height;
    int32_t second_width;
    int32_t reserved;
};
static_assert(sizeof(ka_pal_tnr7_mc_1_0_params) == 24);

// The step code of a motion step: mantissa in 1..15 and exponent in 0..15.
struct ka_pal_tnr7_step_code
{
    // Starts at 1 while the exponent may be 0; either value fits in four bits.
    int32_t mantissa;
    int32_t exponent;
};
ka_pal_tnr7_step_code ka_pal_tnr7_step_code_of(int32_t step);

// The spatial block's coefficient of a noise-model radius (0..511).
int32_t ka_pal_tnr7_noise_model_coeff(int32_t radius);

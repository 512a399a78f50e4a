// The two-exposure DOL merge kernels dol_lite_1_0 and dol_lite_1_1: their records and the routines both
// generations share (argument status, colour order, gains and offsets to one 15-bit scale, merge weights).
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"

#include <cstdint>

struct ka_cmc_color_filter_record;
struct direct_cmc_parsed_sensor_decompand;

struct ka_pal_dol_lite_1_0_params
{
    int32_t log_downscale_ratio;
    int32_t gain[4][4];
    int32_t offset[4][4];
    int32_t deghost_bias;
    int32_t deghost_coeff;
    int32_t update_limit;
    int32_t update_limit_norm;
    int32_t lut_value[32];
    int32_t lut_enable[32];
    int32_t cfg_a, cfg_b, cfg_c, cfg_d, cfg_e;
    int32_t long_saturation_transition;
    int32_t long_saturation_tracking;
    int32_t etr_enable;
    int32_t long_gain_frame[4];
    int32_t long_gain_stream[4];
    int32_t pedestal;
    int32_t bit_depth;
    int32_t bayer_order;
    int32_t cfg_matrix[9];
    int32_t cfg_l;
    int32_t cfg_f, cfg_g;
    int32_t long_offset[4];
    int32_t shdr_ldr_mode;
    int32_t weight_long;
    int32_t weight_short;
    int32_t short_denoise_strength;
    int32_t use_shrt_smth_for_dist;
    int32_t enable;
};
static_assert(sizeof(ka_pal_dol_lite_1_0_params) == 568);

struct ka_pal_dol_lite_1_1_params
{
    int32_t gain[2][4];
    int32_t offset[2][4];
    int32_t deghost_bias;
    int32_t deghost_coeff;
    int32_t weight_long;
    int32_t update_limit;
    int32_t update_limit_norm;
    int32_t lut_value[32];
    int32_t lut_enable[32];
    int32_t cfg_a, cfg_h, cfg_i, cfg_j;
    int32_t knee_low;
    int32_t knee_high;
    int32_t knee_slope;
    int32_t long_saturation_transition;
    int32_t long_saturation_tracking;
    int32_t etr_estim_enable;
    int32_t long_gain[4];
    int32_t long_gain_2[4];
    int32_t pedestal;
    int32_t bit_depth;
    int32_t cfg_f, cfg_g;
    int32_t long_offset[4];
    int32_t short_denoise_strength;
    int32_t short_denoise_sensitivity;
    int32_t cfg_k;
    int32_t norm_gain[4];
    int32_t norm_offset[4];
    int32_t norm_gain_2[4];
    int32_t norm_offset_2[4];
    int32_t max_value;
    int32_t enable;
};
static_assert(sizeof(ka_pal_dol_lite_1_1_params) == 528);

enum class ka_pal_dol_lite_version
{
    v1_0,
    v1_1,
};

// The arguments every step of both kernels receives.
struct ka_pal_dol_lite_args
{
    ka_pal_dol_lite_version version;
    const ka_isp_vyr_run_kernels *run_kernel;
    const void *tuning;
    const ka_cmc_color_filter_record *color_filter;
    const ka_pal_black_level_table_input *black_level;
    const ka_pal_exposure_input *exposure;
    const ka_pal_wb_gains_input *wb;
    const direct_cmc_parsed_sensor_decompand *decompand;
};

inline ka_pal_dol_lite_args ka_pal_dol_lite_args_of(ka_pal_dol_lite_version version,
                                                    const ka_isp_vyr_run_kernels *run_kernel, const void *tuning,
                                                    const void *color_filter,
                                                    const ka_pal_black_level_table_input *black_level,
                                                    const ka_pal_exposure_input *exposure,
                                                    const ka_pal_wb_gains_input *wb, const void *decompand)
{
    return {version,     run_kernel, tuning, static_cast<const ka_cmc_color_filter_record *>(color_filter),
            black_level, exposure,   wb,     static_cast<const direct_cmc_parsed_sensor_decompand *>(decompand)};
}

// 0 to go on; 1 for a missing argument, 2 for other than two exposures or a disabled decompanding record (both
// logged where the record says so). The caller has checked the payload.
int32_t ka_pal_dol_lite_status(const ka_pal_dol_lite_args &a);

// The words a bypassed or failed kernel leaves: the downscale ratio (1_0), the bit depth and cfg_l (1_0) at 10.
void ka_pal_dol_lite_bypass(ka_pal_dol_lite_version version, void *payload);

// A disabled kernel is computed as an enabled one but ends each step with the bypass words.
void ka_pal_dol_lite_keep_bypass(const ka_pal_dol_lite_args &a, void *payload);

// Per channel of the colour order: the long-exposure gain and offset, the short-exposure ones and the ratio.
struct ka_pal_dol_lite_gains
{
    int32_t long_gain[4];
    int32_t long_offset[4];
    int32_t short_gain[4];
    int32_t short_offset[4];
    float ratio;
    uint32_t short_index; // the exposure taken as the short one
    float norm_gain;      // 1_1: 32767 / (4095 - D)
    float black[4];
};

// The colour order's channel black levels and white-balance ratios; false for an order outside 0..3 after
// logging it (1_1 then goes on with zeros, as the record expects).
bool ka_pal_dol_lite_channels(const ka_pal_dol_lite_args &a, float black[4], float ratio[4]);

// False when a divisor is zero or not finite (green gain, exposure product, black level at the sensor maximum).
bool ka_pal_dol_lite_gains_of(const ka_pal_dol_lite_args &a, const float black[4], const float ratio[4],
                              ka_pal_dol_lite_gains *out);

// rnd(x) as the record stores it; infinities and NaN go to the integer ends.
int32_t ka_pal_dol_lite_round(float x);

// The records of the spatially varying exposure merge: sve_1_1's record is sve_1_0's words and 64 bytes more,
// which neither kernel writes.
#pragma once

#include "pal/ka_pal_registry.h"

#include <cstddef>
#include <cstdint>

struct ka_pal_sve_1_0_params
{
    int32_t enable;
    int32_t position_code_bit[16];
    int32_t non_reference_code_mask;
    int32_t max_saturation_val;
    int32_t exposure_gain[16];
    int32_t max_input_val;
    int32_t noise_model_a[16];
    int32_t noise_model_b[16];
    int32_t noise_model_c[16];
    int32_t noise_model_abs_a[16];
    int32_t exposure_shift[16];
    int32_t position_code[16];
    int32_t neighbour_taps[16][4];
    int32_t interp_max_weight_th;
    int32_t interp_config;
    int32_t same_colour_taps[16][9];
    int32_t short_blur_sow_th;
    int32_t short_blur_power;
    int32_t reference_green_taps[16][9];
    int32_t other_green_taps[16][9];
    int32_t motion_short_g_th;
    int32_t motion_detector_gain;
    int32_t motion_detector_power;
    int32_t signal_detector_power;
    int32_t signal_detector_gain;
    int32_t horizontal_enable;
    int32_t vertical_enable;
    int32_t max_snr_x[4];
    int32_t max_snr_y[3];
    int32_t max_snr_slope[3];
    int32_t fixed_curve_x[8];
    int32_t fixed_curve_y[7];
    int32_t fixed_curve_slope[7];
    int32_t max_snr_enable;
    int32_t max_snr_quantization_th;
    int32_t radial_en;
    int32_t radial_center_x;
    int32_t radial_center_y;
    int32_t radial_shift;
    int32_t radial_profile[4][64];
    uint8_t not_written[4];
};
static_assert(offsetof(ka_pal_sve_1_0_params, neighbour_taps) == 528);
static_assert(offsetof(ka_pal_sve_1_0_params, short_blur_sow_th) == 1368);
static_assert(offsetof(ka_pal_sve_1_0_params, motion_short_g_th) == 2528);
static_assert(offsetof(ka_pal_sve_1_0_params, max_snr_enable) == 2684);
static_assert(offsetof(ka_pal_sve_1_0_params, radial_profile) == 2708);
static_assert(sizeof(ka_pal_sve_1_0_params) == ka_pal_payload_size_of("sve_1_0"));

struct ka_pal_sve_1_1_params
{
    ka_pal_sve_1_0_params sve_1_0;
    uint8_t reserved_3736[64];
};
static_assert(sizeof(ka_pal_sve_1_1_params) == ka_pal_payload_size_of("sve_1_1"));

// The record of the image upscaler: ratio, sizes and crops, and two 128-phase Q10 interpolation tables.
#pragma once

#include <cstdint>

inline constexpr int ka_pal_upscaler_1_0_phases = 129; // 128 phases and a closing word

struct ka_pal_upscaler_1_0_params
{
    int32_t config_valid;
    int32_t scale_factor;
    int32_t output_height;
    int32_t output_width;
    int32_t phase_lut_1[ka_pal_upscaler_1_0_phases];
    int32_t phase_lut_2[ka_pal_upscaler_1_0_phases];
    int32_t input_width;
    int32_t input_height;
    int32_t crop_left;
    int32_t crop_top;
    int32_t cropped_width;
    int32_t cropped_height;
    int32_t src_height;
    int32_t src_width;
};
static_assert(sizeof(ka_pal_upscaler_1_0_params) == 1080);

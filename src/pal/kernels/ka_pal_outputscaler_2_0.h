// The record of the output path's down-scaler: one Q16 scale, the luma and chroma start phases and two 129-entry
// filter tables.
#pragma once

#include <cstdint>

inline constexpr int ka_pal_outputscaler_2_0_taps = 129;

struct ka_pal_outputscaler_2_0_params
{
    uint32_t enable;
    uint32_t scale_factor;
    uint32_t luma_phase_h;
    uint32_t luma_phase_v;
    int32_t chroma_phase_h;
    int32_t chroma_phase_v;
    uint32_t output_height;
    uint32_t output_width;
    int32_t filter_coeffs[ka_pal_outputscaler_2_0_taps];
    int32_t filter_coeffs_half[ka_pal_outputscaler_2_0_taps];
};
static_assert(sizeof(ka_pal_outputscaler_2_0_params) == 1064);

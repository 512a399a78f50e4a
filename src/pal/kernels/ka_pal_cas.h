// What the full and the light adaptive sharpening kernels share: the signal and texture metric words, the noise
// model, and the frame-size terms (calibration gain, area thresholds, frame radius and radial thresholds).
#pragma once

#include "pal/ka_pal_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The five metric words: signal low threshold and slope, the fixed 6, texture low threshold and slope.
template <typename Tuning> void ka_pal_cas_metric_words(const Tuning &t, int32_t words[5])
{
    words[0] = std::clamp(t.signal_metric_low_th, 0, 255);
    words[1] = std::clamp(t.signal_metric_slope, 0, 511);
    words[2] = 6;
    words[3] = std::clamp(t.texture_low_th, 0, 63);
    words[4] = std::clamp(t.texture_slope, 0, 255);
}

template <typename Tuning> void ka_pal_cas_noise_model(const Tuning &t, int32_t words[16])
{
    std::copy(t.noise_model, t.noise_model + 16, words);
}

// The frame-size terms. A frame of zero area has no finite quotient: the terms take the ends of their ranges.
struct ka_pal_cas_frame
{
    int32_t half_width = 0;
    int32_t half_height = 0;
    int32_t frame_radius = 0;
    int32_t calibration_gain = 0;
    int32_t area_low = 0;
    int32_t area_slope = 0;
    int32_t radius_log2 = 0;
};

inline ka_pal_cas_frame ka_pal_cas_frame_terms(int32_t width, int32_t height, int32_t self_calibration)
{
    ka_pal_cas_frame f;
    const int32_t hw = width / 2, hh = height / 2;
    f.half_width = std::clamp(hw, 0, 4095);
    f.half_height = std::clamp(hh, 0, 4095);
    const int64_t squares = int64_t{hh} * hh + int64_t{hw} * hw;
    f.frame_radius = ka_pal_trunc_to<int32_t>(std::sqrt(static_cast<float>(squares)), 0, INT32_MAX);
    const auto area = static_cast<float>(int64_t{height} * width);
    f.calibration_gain = ka_pal_clamp_to_field<int32_t>(
        std::floor(128.0f / (area * 0.0004f) * 128.0f) * static_cast<float>(self_calibration), 0, 32767);
    const float lo = std::floor(area * 0.005f);
    const float hi = std::floor(area * 0.02f);
    f.area_low = ka_pal_clamp_to_field<int32_t>(lo, 0, 262143);
    f.area_slope = ka_pal_clamp_to_field<int32_t>(
        std::floor(255.0f / (std::trunc(std::min(hi, 2147483520.0f)) - std::trunc(std::min(lo, 2147483520.0f))) *
                   2048.0f),
        0, 2047);
    f.radius_log2 = ka_pal_clamp_to_field<int32_t>(
        std::ceil(std::log(static_cast<float>(f.frame_radius) * 0.0625f) / std::log(2.0f)), 0, 9);
    return f;
}

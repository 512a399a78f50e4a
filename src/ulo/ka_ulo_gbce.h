// The tone-curve result of global brightness and contrast enhancement, as the ISP update reads it. Owned by the
// GBCE state that produced it; valid until that state's next run, tuning change or release.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_ulo_gbce_output
{
    float *gamma_lut_0; // one tone-curve table per colour channel; null without a curve
    float *gamma_lut_1;
    float *gamma_lut_2;
    uint32_t gamma_lut_size;
    float *tone_map_lut;        // gain per input level, 1.0 unchanged; null without a tone map
    uint32_t tone_map_lut_size; // 2048, or 0 without a tone map
    float base_gamma;           // exponent the gamma kernels start from, 0 to 2
    uint32_t reserved_a[2];
    // Two values of the curve's shape that an ISP update compares with the previous one to decide whether the
    // curve moved.
    float shape_low;
    float shape_high;
    uint32_t reserved_b[12];
};
static_assert(sizeof(ka_ulo_gbce_output) == 112);
static_assert(offsetof(ka_ulo_gbce_output, gamma_lut_size) == 24);
static_assert(offsetof(ka_ulo_gbce_output, tone_map_lut) == 32);
static_assert(offsetof(ka_ulo_gbce_output, tone_map_lut_size) == 40);
static_assert(offsetof(ka_ulo_gbce_output, base_gamma) == 44);
static_assert(offsetof(ka_ulo_gbce_output, shape_low) == 56);
static_assert(offsetof(ka_ulo_gbce_output, shape_high) == 60);

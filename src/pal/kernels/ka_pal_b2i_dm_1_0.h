// The record of the demosaic block: its enable, the bypasses of the local-median and CAS stages, three threshold
// ramps as Q10 slopes and the sharpening power.
#pragma once

#include <cstddef>
#include <cstdint>

// A ramp from start_level over [lower, upper] by slope (Q10 per level).
struct ka_pal_b2i_dm_1_0_ramp
{
    uint32_t lower;
    uint32_t upper;
    int32_t slope;
    uint32_t start_level;
};

struct ka_pal_b2i_dm_1_0_params
{
    uint32_t enable;
    uint32_t local_median_bypass;
    uint32_t cas_bypass;
    ka_pal_b2i_dm_1_0_ramp ramps[3]; // green interpolation (rising), CAS and local median (falling)
    uint32_t cas_low_level;
    uint32_t sharp_power;
    uint32_t reserved;
};
static_assert(sizeof(ka_pal_b2i_dm_1_0_params) == 72);
static_assert(offsetof(ka_pal_b2i_dm_1_0_params, ramps) == 12);
static_assert(offsetof(ka_pal_b2i_dm_1_0_params, cas_low_level) == 60);
static_assert(offsetof(ka_pal_b2i_dm_1_0_params, sharp_power) == 64);

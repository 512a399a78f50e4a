// The record of the local-tone-mapping block's conversion tables and the characterisation's de-gamma object.
#pragma once

#include <cstddef>
#include <cstdint>

// Table capacities, not the counts in use: a resampled custom curve fills 1345 of the 1537 entries
// and a resampled tone map 1419 of the 2049. The rest is padding.
inline constexpr uint32_t ka_pal_ltm_oetf_entries = 1537;
inline constexpr uint32_t ka_pal_ltm_tone_entries = 2049;
inline constexpr uint32_t ka_pal_ltm_tone_points = 1419;

// The member order is part of the record and differs between the groups: the steps come before the
// index starts for oetf, but after the index starts and the count for tone. The assertions below
// pin the offsets.
struct ka_pal_ltm_de_gamma_1_0_params
{
    uint32_t enable;
    uint32_t cmc_curve_valid;
    uint32_t tone_lut_enable;
    uint32_t enable_ltm_de;
    uint32_t oetf_lut_enable;
    uint32_t oetf_x_start[8];
    uint32_t oetf_step_log2[8];
    uint32_t oetf_index_start[8];
    uint32_t oetf_count;
    uint32_t oetf_table[ka_pal_ltm_oetf_entries];
    uint32_t tone_x_start[7];
    uint32_t tone_index_start[7];
    uint32_t tone_count;
    uint32_t tone_step_log2[7];
    uint32_t tone_table[ka_pal_ltm_tone_entries];
    uint32_t tone_reserved;
    uint32_t degamma_x[13];
    uint32_t degamma_base[12];
    uint32_t degamma_slope[12];
    uint32_t degamma_param;
    uint32_t degamma_param_set;
};
static_assert(offsetof(ka_pal_ltm_de_gamma_1_0_params, oetf_table) == 120);
static_assert(offsetof(ka_pal_ltm_de_gamma_1_0_params, tone_x_start) == 6268);
static_assert(offsetof(ka_pal_ltm_de_gamma_1_0_params, tone_table) == 6356);
static_assert(offsetof(ka_pal_ltm_de_gamma_1_0_params, degamma_x) == 14556);
static_assert(sizeof(ka_pal_ltm_de_gamma_1_0_params) == 14712);

// The characterisation's de-gamma curve: twelve segments when valid.
struct ka_pal_ltm_degamma_object
{
    // The offsets asserted below rely on 8-byte pointers and natural alignment, with padding after
    // valid and count. For a count of 12, knots must hold 13 values and starts and slopes 12 each.
    uint8_t header[8];
    uint8_t valid;
    uint32_t param;
    uint8_t count;
    const uint16_t *knots;
    const uint32_t *starts;
    const uint32_t *slopes;
};
static_assert(offsetof(ka_pal_ltm_degamma_object, param) == 12);
static_assert(offsetof(ka_pal_ltm_degamma_object, count) == 16);
static_assert(offsetof(ka_pal_ltm_degamma_object, knots) == 24);
static_assert(offsetof(ka_pal_ltm_degamma_object, slopes) == 40);

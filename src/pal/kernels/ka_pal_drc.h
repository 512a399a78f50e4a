// The DRC data record the ISP-control layer hands to both dynamic-range kernels, and the two kernels' payloads.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixes the byte layout of the DRC data and of the two kernel payloads filled from it. The record
// keeps its grids and tone curve in 16 bits and its defog curve in 32, while both payloads use
// 32-bit words throughout, so the narrow values are widened element by element. The cell count
// sizes the grids on both sides, and the static asserts pin the resulting offsets: changing it, or
// a member ahead of an asserted one, stops the build.
inline constexpr uint32_t ka_drc_grid_cells = 133584;

struct ka_drc_tone_curve
{
    uint16_t mode;
    uint16_t offsets[32];
    int16_t slopes[32];
    uint16_t knots[32];
    uint16_t knot_max;
    uint16_t exponent;
    uint16_t resolution;
    uint16_t shift;
};
static_assert(sizeof(ka_drc_tone_curve) == 202);

struct ka_drc_defog_block
{
    uint32_t offsets[64];
    uint32_t slopes[64];
    uint32_t knots[64];
    uint32_t knot_max;
    uint32_t exponent;
    uint32_t resolution;
    uint32_t unused_a[2];
    uint32_t ltm_disable;
    uint32_t ltm_weight;
    uint32_t unused_b;
    uint32_t ltm_strength; // thousandths, read by the legacy denoise kernel
};
static_assert(sizeof(ka_drc_defog_block) == 804);

// The 202-byte tone curve ends at byte 534538, and the 4-byte alignment of the defog block adds
// two bytes of padding, which is why defog starts at 534540.
struct ka_drc_data_record
{
    uint16_t grid_a[ka_drc_grid_cells];
    uint16_t grid_b[ka_drc_grid_cells];
    ka_drc_tone_curve tone;
    ka_drc_defog_block defog;
};
static_assert(offsetof(ka_drc_data_record, grid_b) == 267168);
static_assert(offsetof(ka_drc_data_record, tone) == 534336);
static_assert(offsetof(ka_drc_data_record, defog) == 534540);

struct ka_pal_drc_1_params
{
    uint32_t bypass;
    uint32_t weight_size;
    // Four 16 by 16 tables, each indexed row * 16 + column, with 32767 as the largest weight.
    uint32_t blus_weight[4][256];
    uint32_t blus_sim_min;
    uint32_t lce_bypass;
    int32_t lce_sigma_slope;
    int32_t lce_sigma_inv;
    uint32_t lce_const;
    uint32_t lce_power;
    uint32_t lce_deadzone;
    uint32_t lce_clip;
    uint32_t grid_a[ka_drc_grid_cells];
    uint32_t grid_b[ka_drc_grid_cells];
    int32_t grid_width;
    int32_t grid_height;
    uint32_t gtm_mode;
    int32_t gtm_slope[32];
    uint32_t gtm_offset[32];
    uint32_t gtm_x[32];
    uint32_t gtm_x_max;
    uint32_t gtm_exponent;
    uint32_t gtm_resolution;
    uint32_t gtm_shift;
    uint32_t unused;
};
static_assert(offsetof(ka_pal_drc_1_params, grid_a) == 4136);
static_assert(offsetof(ka_pal_drc_1_params, grid_width) == 1072808);
static_assert(offsetof(ka_pal_drc_1_params, gtm_x_max) == 1073204);
static_assert(sizeof(ka_pal_drc_1_params) == 1073224);

struct ka_pal_drc_2_params
{
    uint32_t bypass;
    uint32_t gtm_resolution;
    // Signed, as the record's int16 slopes are; the defog slopes below are unsigned in both the
    // record and the payload.
    int32_t gtm_slope[32];
    uint32_t gtm_offset[32];
    uint32_t gtm_x[32];
    uint32_t gtm_x_max;
    uint32_t gtm_exponent;
    uint32_t gce_defog_resolution;
    uint32_t gce_defog_slope[64];
    uint32_t gce_defog_offset[64];
    uint32_t gce_defog_x[64];
    uint32_t gce_defog_x_max;
    uint32_t gce_defog_exponent;
    uint32_t reserved[2];
    uint32_t sharp_amount_l;
    int32_t sharp_max_l;
    uint32_t sharp_thr_l;
    uint32_t sharp_amount_s;
    int32_t sharp_max_s;
    uint32_t sharp_thr_s;
    uint32_t ltm_enable;
    uint32_t ltm_weight;
    uint32_t unused;
};
static_assert(offsetof(ka_pal_drc_2_params, gce_defog_slope) == 404);
static_assert(offsetof(ka_pal_drc_2_params, sharp_amount_l) == 1188);
static_assert(sizeof(ka_pal_drc_2_params) == 1224);

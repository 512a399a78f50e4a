// The AWB statistics record and the set-up routines behind it: the grid over the frame, the colour identifiers
// aligned to the crop and the per-channel normalisation shifts.
#pragma once

#include "pal/ka_pal_registry.h"

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_isp_vyr_resolution_info;
struct ka_cmc_color_filter_record;

struct ka_pal_awbstatistics_2_0_params
{
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t block_width;  // log2
    uint32_t block_height; // log2
    uint32_t grid_height_per_slice;
    uint32_t enable; // 1 after a successful set-up
    uint32_t always_one;
    uint32_t x_start;
    uint32_t y_start;
    uint32_t x_end;
    uint32_t y_end;
    uint32_t sensor_mode;
    uint32_t color_ids[16]; // channel 0 .. 7 of each pixel of the 4x4 cell, aligned to the crop
    uint32_t channel_thresholds[8];
    uint32_t channel_shifts[8];
    uint32_t global_shift;
    uint32_t awb_pattern_flag;
};
static_assert(sizeof(ka_pal_awbstatistics_2_0_params) == 184);
static_assert(offsetof(ka_pal_awbstatistics_2_0_params, sensor_mode) == 44);
static_assert(offsetof(ka_pal_awbstatistics_2_0_params, color_ids) == 48);
static_assert(offsetof(ka_pal_awbstatistics_2_0_params, channel_thresholds) == 112);
static_assert(offsetof(ka_pal_awbstatistics_2_0_params, channel_shifts) == 144);
static_assert(offsetof(ka_pal_awbstatistics_2_0_params, global_shift) == 176);

namespace pal
{

struct awb_statistics_config
{
    uint32_t max_grid_width;
    uint32_t max_grid_height;
    uint32_t max_channel_shift;
    uint32_t min_channel_shift;
    uint32_t shift_term_a; // added
    uint32_t shift_term_b; // subtracted
    uint32_t shift_term_c; // subtracted
    uint32_t channel_threshold;
    uint8_t shift_reduction;
    uint32_t max_log2_block_width;
    uint32_t max_log2_block_height;
    uint8_t rows_per_slice;
    uint8_t global_shift_cap;
    uint8_t align_log2_across;
    uint8_t align_log2_down;
    uint8_t centre;
};

// The kernel's configuration for the caller's grid-size limits (null for none).
awb_statistics_config awb_statistics_default_config(const int32_t *max_grid_width, const int32_t *max_grid_height);

int32_t awb_statistics_calc_grid_parameters(const ka_isp_vyr_run_kernels *run_kernel,
                                            const awb_statistics_config *config, const ka_cmc_color_filter_record *cfa,
                                            uint32_t *rows_per_slice, uint32_t *grid_width, uint32_t *grid_height,
                                            ka_pal_awbstatistics_2_0_params *params);
// Grid, colour identifiers aligned to the crop offsets (x, y) and channel shifts; 0 or -1.
int32_t ka_pal_common_awbstatistic(const ka_isp_vyr_run_kernels *run_kernel, const awb_statistics_config *config,
                                   const ka_cmc_color_filter_record *cfa, const uint32_t crop[2],
                                   uint32_t *rows_per_slice, uint32_t *grid_width, uint32_t *grid_height,
                                   ka_pal_awbstatistics_2_0_params *params);
// 0, or 8 when a channel occurs a number of times that is not a power of two (or an identifier is not 0 .. 7).
int32_t awb_statistics_calc_channel_shifts(const awb_statistics_config *config,
                                           ka_pal_awbstatistics_2_0_params *params);

// The kernel's own copy of the colour-filter description with its colour order reset, the crop offsets (x, y,
// then two zero words; a reset that drops the crop phase clears them) and the pattern flag of the copy. Null
// without a description.
const ka_cmc_color_filter_record *awb_statistics_prepare_cfa(const ka_isp_vyr_resolution_info &history,
                                                             const ka_cmc_color_filter_record *cfa,
                                                             ka_cmc_color_filter_record *copy, uint32_t crop[4],
                                                             uint32_t *pattern_flag);

} // namespace pal

// The RGBS grid record: the AWB statistics record with the grid's width factor where the AWB record keeps its
// rows per slice, and the colour pattern's class after it.
struct ka_pal_rgbs_grid_1_0_params
{
    ka_pal_awbstatistics_2_0_params grid; // grid_height_per_slice is grid_width_factor, enable grid_config_valid
    uint32_t pattern_class;
    uint32_t reserved;
};
static_assert(sizeof(ka_pal_rgbs_grid_1_0_params) == 192);
static_assert(offsetof(ka_pal_rgbs_grid_1_0_params, pattern_class) == 184);

// rgbs_statistics_1_0's fixed set-up: the grid record's fields, its reserved word and two more.
struct ka_pal_rgbs_statistics_1_0_params
{
    ka_pal_rgbs_grid_1_0_params grid;
    uint32_t reserved_192;
    uint32_t reserved_196;
};
static_assert(sizeof(ka_pal_rgbs_statistics_1_0_params) == ka_pal_payload_size_of("rgbs_statistics_1_0"));

struct ka_pal_system_api_rgbs_grid_1_0_t
{
    uint8_t width_factor_enable;
};
static_assert(sizeof(ka_pal_system_api_rgbs_grid_1_0_t) == 1);

// The AE statistics record of aestatistics_2_0 and aestatistics_2_1: the grid's size, block size and place in
// the frame, one weight per cell spread over eight tables, the sensor mode and the channel map and values.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_pal_aestatistics_2_params
{
    uint32_t weights[8][96]; // cell i is element i / 8 of table i mod 8
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t block_width;  // log2 of the cell width
    uint32_t block_height; // log2 of the cell height
    uint32_t enable;
    uint32_t enable_copy;
    uint32_t x_start;
    uint32_t y_start;
    uint32_t x_end;
    uint32_t y_end;
    uint32_t sensor_mode;
    uint32_t channel_map[16];
    uint32_t channel_values[8];
    uint32_t unused;
};
static_assert(sizeof(ka_pal_aestatistics_2_params) == 3216);
static_assert(offsetof(ka_pal_aestatistics_2_params, grid_width) == 3072);
static_assert(offsetof(ka_pal_aestatistics_2_params, enable) == 3088);
static_assert(offsetof(ka_pal_aestatistics_2_params, x_start) == 3096);
static_assert(offsetof(ka_pal_aestatistics_2_params, y_start) == 3100);
static_assert(offsetof(ka_pal_aestatistics_2_params, x_end) == 3104);
static_assert(offsetof(ka_pal_aestatistics_2_params, sensor_mode) == 3112);
static_assert(offsetof(ka_pal_aestatistics_2_params, channel_map) == 3116);
static_assert(offsetof(ka_pal_aestatistics_2_params, channel_values) == 3180);

extern const ka_pal_aestatistics_2_params ka_pal_aestatistics_2_1_default_record;
extern const ka_pal_aestatistics_2_params ka_pal_aestatistics_2_1_disabled_record;

struct ka_isp_vyr_run_kernels;
struct ka_cmc_color_filter_record;

// The grid set-up both kernels share, into the record; false (logged by the placement) when the grid does not
// fit. Placement goes to the four values given, which the caller copies.
struct ka_pal_ae_grid
{
    uint32_t sensor_mode;
    uint8_t quad_a, quad_b, width_halved;
    int32_t input_frame_width;
    uint32_t x_start, x_end, y_start, y_end;
};
bool ka_pal_ae_statistics_2_grid(const ka_isp_vyr_run_kernels *run_kernel, const ka_cmc_color_filter_record *cfa,
                                 ka_pal_aestatistics_2_params *params, ka_pal_ae_grid *grid);
// The channel map and values of a set-up grid.
void ka_pal_ae_statistics_2_channels(const ka_cmc_color_filter_record *cfa, const ka_pal_ae_grid &grid,
                                     ka_pal_aestatistics_2_params *params);

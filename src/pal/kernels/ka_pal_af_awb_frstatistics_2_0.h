// The filter-response statistics record: grid, placement, the seven response filters and the unit's fixed
// configuration words.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_pal_af_awb_fr_filter
{
    uint32_t coefficients[6];
    uint32_t threshold;
};

struct ka_pal_af_awb_frstatistics_2_0_params
{
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t block_width;  // log2
    uint32_t block_height; // log2
    uint32_t grid_height_per_slice;
    uint32_t enable;
    uint32_t enable_copy;
    uint32_t x_start;
    uint32_t y_start;
    uint32_t x_end;
    uint32_t y_end;
    uint32_t shifts[7];
    uint32_t values_8[4][4];
    uint32_t defaults[4];
    uint32_t fives_a[4];
    uint32_t fives_b[4];
    uint32_t color_masks[3];
    ka_pal_af_awb_fr_filter filters[7];
    uint32_t normalisation[7];
    uint32_t sensor_mode;
    uint32_t frame_width_class;
    uint32_t y_blending[4];
    uint32_t unused;
};
static_assert(sizeof(ka_pal_af_awb_frstatistics_2_0_params) == 448);
static_assert(offsetof(ka_pal_af_awb_frstatistics_2_0_params, shifts) == 44);
static_assert(offsetof(ka_pal_af_awb_frstatistics_2_0_params, values_8) == 72);
static_assert(offsetof(ka_pal_af_awb_frstatistics_2_0_params, defaults) == 136);
static_assert(offsetof(ka_pal_af_awb_frstatistics_2_0_params, color_masks) == 184);
static_assert(offsetof(ka_pal_af_awb_frstatistics_2_0_params, filters) == 196);
static_assert(offsetof(ka_pal_af_awb_frstatistics_2_0_params, normalisation) == 392);
static_assert(offsetof(ka_pal_af_awb_frstatistics_2_0_params, sensor_mode) == 420);
static_assert(offsetof(ka_pal_af_awb_frstatistics_2_0_params, y_blending) == 428);

// The fixed words from offset 72 to 419 (the 8s, the defaults, the masks, the filters and their normalisation);
// everything else of the image is 0.
extern const ka_pal_af_awb_frstatistics_2_0_params ka_pal_af_awb_frstatistics_2_0_fixed;

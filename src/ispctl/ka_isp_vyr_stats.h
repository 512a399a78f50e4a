// The grids the statistics decoders produce for the 3A library and the stabilisation, and the statistics work
// area of an ISP-control context that holds one of each, sized for the context's grid and exposure count.
#pragma once

#include <cstdint>

// One cell of an RGBS grid: first green, red, blue and second green means, then the saturation (0 to 255).
struct ka_isp_vyr_rgbs_cell
{
    uint8_t gr;
    uint8_t r;
    uint8_t b;
    uint8_t gb;
    uint8_t saturation;
};
static_assert(sizeof(ka_isp_vyr_rgbs_cell) == 5);

struct ka_isp_vyr_rgbs_grid
{
    ka_isp_vyr_rgbs_cell *cells;
    uint16_t width;
    uint16_t height;
    uint8_t layout_flag;
    uint8_t companded;
};

struct ka_isp_vyr_af_grid
{
    uint16_t width;
    uint16_t height;
    uint16_t reserved[2];
    uint32_t *filter_1;
    uint32_t *filter_2;
};

struct ka_isp_vyr_histogram_set
{
    uint32_t bin_count;
    uint32_t *bins_0;
    uint32_t *bins_1;
    uint32_t *bins_2;
    uint32_t *bins_sum;
    uint32_t *bins_sum_copy;
    uint32_t *bins_3;
    uint32_t total_0;
    uint32_t total_1;
    uint32_t total_2;
    uint32_t total_sum;
    uint32_t total_sum_copy;
    uint32_t total_3;
};

struct ka_isp_vyr_motion_vector
{
    float first_x;
    float first_y;
    float second_x;
    float second_y;
    float weight;
};

struct ka_isp_vyr_motion_vectors
{
    uint32_t count;
    ka_isp_vyr_motion_vector *entries;
};

// Cells of five floats, used only by the high-dynamic-range merge.
struct ka_isp_vyr_hdr_grid
{
    float *cells;
    uint32_t width;
    uint32_t height;
};

struct ka_isp_vyr_ir_grid
{
    uint16_t *cells;
    uint16_t width;
    uint16_t height;
    float ir_ratio;
    float saturation_gain;
};

struct ka_isp_vyr_pdaf_grid
{
    uint32_t reserved;
    uint32_t *roi; // {x, y, width, height} in 1/8192 of the frame
    int32_t *shift;
    uint8_t *confidence;
    uint16_t width;
    uint16_t height;
};

inline constexpr uint32_t ka_isp_vyr_pdaf_profile_room = 12;
inline constexpr uint32_t ka_isp_vyr_motion_vector_room = 359;
inline constexpr uint32_t ka_isp_vyr_histogram_bins = 256;

struct ka_isp_vyr_pdaf_state
{
    uint32_t *left_profile;
    uint32_t *right_profile;
    uint32_t max_left;
    uint32_t max_right;
    int32_t search_start;
    int32_t search_end;
    uint32_t *gain_table; // room for the grid's cells
    uint16_t gain_width;
    uint16_t gain_height;
    float ratio;
    uint32_t cost_norm;
    uint16_t bit_depth;
    ka_isp_vyr_pdaf_grid grid;
    uint32_t fitted_minimum;
    // The grid the arrays were sized for.
    uint32_t room_width;
    uint32_t room_height;
};

struct ka_isp_vyr_stats_state
{
    // What the arrays were sized for.
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t exposure_count;
    ka_isp_vyr_rgbs_grid *rgbs_grids;         // exposure_count descriptors, each with room for the grid
    ka_isp_vyr_af_grid af_grid;               // two planes with room for the grid
    ka_isp_vyr_histogram_set *histogram_sets; // exposure_count sets of six 256-bin tables
    ka_isp_vyr_motion_vectors motion_vectors; // room for 359 entries
    ka_isp_vyr_hdr_grid hdr_grid;             // room for the grid
    ka_isp_vyr_ir_grid ir_grid;               // room for the grid
    ka_isp_vyr_pdaf_state *pdaf_state;        // a separate allocation, null for an empty grid
    uint8_t colour_counts[8];                 // positions of the 4 x 4 colour pattern per colour index
    uint8_t *mask;                            // one byte per grid cell
    uint32_t mask_width;
    uint32_t mask_height;
};

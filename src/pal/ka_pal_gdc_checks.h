// What the GDC hardware can process of one output block: the performance-point record and the checks every luma
// tetragon passes before it is written. The block keeps only a window of input lines and columns (the window of
// interest) in local memory; how far a tetragon may be skewed or stretched depends on the filter and the mode.
#pragma once

#include <cstdint>

// A tetragon of the mesh: corners top left, top right, bottom left, bottom right in 1/256 pixel, and its origin
// (min(x0, x2), min(y0, y1)).
struct gdc_tetragon
{
    int32_t x0, y0, x1, y1, x2, y2, x3, y3;
    int32_t origin_x, origin_y;
};

struct gdc_block_config
{
    uint32_t support;           // extra input pixels the interpolation needs
    uint32_t vertical_overhead; // lines the window needs beyond the tetragon's own
    uint32_t displacement_limit;
    uint32_t woi_mode; // 0: fixed window table; else variable window
    uint32_t block_width;
    uint32_t block_height;
    uint32_t block_width_power;
    uint32_t block_height_power;
    uint32_t tetragons_across;
    uint32_t tetragon_rows;
    uint32_t check_mode; // 1, 2 or 3; anything else checks no displacement
    uint32_t column_step;
    uint32_t row_step;
    uint32_t image_width;
    uint32_t image_height;
};
static_assert(sizeof(gdc_block_config) == 60);

void gdc_set_block_config(gdc_block_config *config, int32_t filter_size, uint32_t luma_width_power,
                          uint32_t luma_height_power, uint32_t tetragons_across, uint32_t tetragon_rows,
                          int32_t interpolation_type, uint32_t woi_mode, uint32_t check_mode, uint32_t width,
                          uint32_t height);

// Input lines the fixed window holds for an input column of up to 64 k pixels; 9999 when it does not fit.
uint32_t gdc_woi_lines(uint32_t k);

// One row of luma tetragons (points count + 1 corners on the upper point row T and the lower one B, integer 1/256
// pixel after clamping) against the displacement limit: 0, or -1 with the message.
int32_t gdc_check_row_displacement(const int32_t *x_top, const int32_t *y_top, const int32_t *x_bottom,
                                   const int32_t *y_bottom, uint32_t tetragons, const gdc_block_config &config);

// 0 when the tetragon fits the window, 1 (with the message) when not; a tetragon that needs a few lines too many
// is shrunk vertically by up to three pixels at top and bottom, and stays shrunk when it then fits.
int32_t gdc_check_rel_tetragon_coords(gdc_tetragon *tetragon, const gdc_block_config &config);
// True when the tetragon needs more input lines than the window's lines; oy is the origin's whole-pixel row.
bool gdc_woi_lines_exceeded(const gdc_tetragon &tetragon, const gdc_block_config &config, uint32_t lines, int32_t oy);

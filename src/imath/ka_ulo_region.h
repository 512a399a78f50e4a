// Region operations on small 8-bit planes and float RGB grids: rectangle fills, structuring-element window tests
// and scanline flood fills that label a connected region around a seed.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_ulo_plane_u8
{
    uint8_t *data;
    uint16_t width; // also the row stride in bytes
    uint16_t height;
};

// Covers x0 <= x < x1 and y0 <= y < y1; every routine clips it to its plane.
struct ka_ulo_rect
{
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

struct ka_ulo_fill_seed
{
    uint16_t x;
    uint16_t y;
};

struct ka_ulo_region_stats
{
    float mean_value;
    uint32_t count;
    uint16_t mean_x;
    uint16_t mean_y;
};

// rect null: the whole plane.
void ka_ulo_fill_rect_u8(ka_ulo_plane_u8 *p, const ka_ulo_rect *r, uint8_t value);

// mask: size x size bytes, non-zero cells mark the structuring element centred on (cx, cy). The window is
// clipped to the rectangle, itself clipped to the width x height plane of values.
bool ka_ulo_window_in_range(const uint8_t *values, uint16_t width, uint16_t height, const ka_ulo_rect *r,
                            const uint8_t *mask, uint16_t size, uint16_t cx, uint16_t cy, uint8_t lo, uint8_t hi);
// True when the whole window lies in the rectangle, a marked pixel is at or below lo and none is above hi.
bool ka_ulo_window_has_dark(const uint8_t *values, uint16_t width, uint16_t height, const ka_ulo_rect *r,
                            const uint8_t *mask, uint16_t size, uint16_t cx, uint16_t cy, uint8_t lo, uint8_t hi);

// The fills use stack (stack_capacity seeds) as their pending-seed stack. They return 0; 32 for a null stack,
// plane or mask; 4 when the stack was full, in which case the region is labelled only in part.
// Labels the 4-connected region of pixels whose tested value (labels plane when test_labels, else values) lies
// in [lo, hi]. A pixel can be queued and counted more than once.
ka_err ka_ulo_flood_fill_u8(ka_ulo_fill_seed *stack, uint32_t stack_capacity, const uint8_t *values,
                            ka_ulo_plane_u8 *labels, int32_t test_labels, uint16_t sx, uint16_t sy, uint8_t lo,
                            uint8_t hi, uint8_t label, const ka_ulo_rect *r, ka_ulo_region_stats *stats);
// Grows a region of window centres accepted by ka_ulo_window_in_range and paints the unlabelled pixels of their
// windows; visited has the layout of the label plane.
ka_err ka_ulo_brush_fill_u8(ka_ulo_fill_seed *stack, uint32_t stack_capacity, uint8_t *visited, const uint8_t *values,
                            ka_ulo_plane_u8 *labels, uint16_t sx, uint16_t sy, uint8_t lo, uint8_t hi, uint8_t label,
                            const uint8_t *mask, uint16_t size, const ka_ulo_rect *r, ka_ulo_region_stats *stats);
// rgb: three floats per pixel, laid out like the label plane.
ka_err ka_ulo_flood_fill_rgb(ka_ulo_fill_seed *stack, uint32_t stack_capacity, const float *rgb,
                             ka_ulo_plane_u8 *labels, uint16_t sx, uint16_t sy, const float lo[3], const float hi[3],
                             uint8_t label, const ka_ulo_rect *r);

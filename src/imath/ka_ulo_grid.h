// Resampling of row-major grids: fixed-point and float bilinear resizes, bicubic (Catmull-Rom) upsampling with a
// linearly extrapolated border, area and block downscaling, nearest-neighbour resizes.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

struct ka_ulo_grid_roi
{
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
};

// Bilinear resizes; every size at least 2. The strided members write output k at out[k * stride].
ka_err ka_ulo_resize_grid_u8(const uint8_t *in, int32_t width, int32_t height, uint8_t *out, int32_t out_width,
                             int32_t out_height);
ka_err ka_ulo_resize_grid_u8_strided(const uint8_t *in, int32_t width, int32_t height, uint8_t *out, int32_t out_width,
                                     int32_t out_height, int32_t stride);
ka_err ka_ulo_resize_grid_u16_plain(const uint16_t *in, int32_t width, int32_t height, uint16_t *out, int32_t out_width,
                                    int32_t out_height);
ka_err ka_ulo_resize_grid_u16(const uint16_t *in, int32_t width, int32_t height, uint16_t *out, int32_t out_width,
                              int32_t out_height, int32_t stride);
// crop: left, top, right, bottom margins of the input.
ka_err ka_ulo_resize_grid_crop_u16(const uint16_t *in, int32_t width, int32_t height, const uint32_t crop[4],
                                   uint16_t *out, int32_t out_width, int32_t out_height);
ka_err ka_ulo_resize_grid_q12(const int32_t *in, int32_t width, int32_t height, int32_t *out, int32_t out_width,
                              int32_t out_height);
// Exact for values below 256.
ka_err ka_ulo_resize_grid_u32_q12(const uint32_t *in, int32_t width, int32_t height, uint32_t *out, int32_t out_width,
                                  int32_t out_height);
ka_err ka_ulo_resize_grid_float(const float *in, int32_t width, int32_t height, float *out, int32_t out_width,
                                int32_t out_height);

// Catmull-Rom value of a row-major 4 x 4 patch at (fy, fx), times 1024, truncated toward zero.
int32_t ka_ulo_bicubic_interpolate(const float patch[16], float fy, float fx);
// Q10 results stored as u16, clamped to 0 .. 65535.
ka_err ka_ulo_upsample_bicubic_float(const float *grid, int32_t height, int32_t width, uint16_t *out,
                                     int32_t out_height, int32_t out_width);
ka_err ka_ulo_upsample_bicubic_u16(const uint16_t *grid, int32_t height, int32_t width, int32_t shift, uint16_t *out,
                                   int32_t out_height, int32_t out_width);
// count grids to f32 grids of out_width x out_height, clamped to -255 .. 65535; sizes may only grow.
ka_err ka_ulo_upsample_grids_u16(const uint16_t *const *inputs, float *const *outputs, int32_t width, int32_t height,
                                 int32_t out_width, int32_t out_height, uint32_t count);
ka_err ka_ulo_upsample_grids_u8(const uint8_t *const *inputs, float *const *outputs, int32_t width, int32_t height,
                                int32_t out_width, int32_t out_height, uint32_t count);
// extended: (width + 3) x (height + 3) floats; input (x, y) goes to (x + 1, y + 1). Both sizes at least 2.
void ka_ulo_grid_extend_float(const float *grid, float *extended, int32_t width, int32_t height);
void ka_ulo_grid_extend_u16(const uint16_t *grid, float *extended, int32_t width, int32_t height, int32_t shift);
void ka_ulo_grid_extend_u8(const uint8_t *grid, float *extended, int32_t width, int32_t height);

// Area averaging into Q10 (float input) or 2^out_shift (u16 input scaled by 2^-in_shift), clamped to u16.
ka_err ka_ulo_downscale_area_float(const float *const *inputs, uint16_t *const *outputs, int32_t width, int32_t height,
                                   int32_t out_width, int32_t out_height, uint32_t count, const ka_ulo_grid_roi *roi);
ka_err ka_ulo_downscale_area_u16(const uint16_t *const *inputs, uint16_t *const *outputs, int32_t width, int32_t height,
                                 int32_t in_shift, int32_t out_width, int32_t out_height, int32_t out_shift,
                                 uint32_t count, const ka_ulo_grid_roi *roi);
// mode 1: each block's maximum (from 0); other modes: the block's last element.
ka_err ka_ulo_resample_grid_u32(const int32_t *grid, uint32_t *out, int32_t width, int32_t height, int32_t out_width,
                                int32_t out_height, int32_t mode);
ka_err ka_ulo_resize_nearest_u32(const uint32_t *grid, int32_t width, int32_t height, uint32_t *out, int32_t out_width,
                                 int32_t out_height);
ka_err ka_ulo_resize_nearest_multichannel(const uint32_t *grid, uint32_t width, uint32_t height, uint32_t channels,
                                          uint32_t *out, uint32_t out_width, uint32_t out_height);
ka_err ka_ulo_resize_nearest_u16(const uint16_t *grid, uint16_t *out, int32_t width, int32_t height, int32_t out_width,
                                 int32_t out_height);

// The block-matching motion estimation record pme_1_0 and its block-height table builder.
#pragma once

#include <cstdint>

inline constexpr uint32_t ka_pal_pme_1_0_blocks = 2176;

struct ka_pal_pme_1_0_params
{
    int32_t bypass;
    int32_t image_height;
    int32_t image_width;
    int32_t search_range_y;
    int32_t search_range_x;
    int32_t dest_block_size_max_y[4];
    int32_t dest_block_size_max_x;
    int32_t iy_dest_image_min;
    int32_t ix_dest_image_min;
    int32_t homography_linear[4];      // h00, h01, h10, h11 in Q20
    int32_t homography_perspective[2]; // h20, h21 in units of 1 / 2147483647
    int32_t homography_translation[3]; // h02, h12, h22 in Q16
    int32_t homography_confidence;
    int32_t no_motion_confidence;
    int32_t block_height_class[ka_pal_pme_1_0_blocks];
    int32_t half_resolution;
};
static_assert(sizeof(ka_pal_pme_1_0_params) == 8800);

// Gives every 128 x 32 block one of the four sorted block heights, from the forward homography h (row-major,
// scaled to plain numbers) and the record's size, search range, heights and half_resolution; sorts the heights
// in place. The table is left as it was when the homography asks for no larger blocks, and left at class 0 when
// the homography cannot be inverted or the search window is not above the smallest height.
void ka_pal_pme_1_0_block_heights(const double h[9], ka_pal_pme_1_0_params *p);

// The records of the two small colour-rotation kernels: vcr_3_1's Q11 matrix with offsets, vcr3's enable word.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_pal_vcr_3_1_params
{
    int32_t enable;
    int32_t offsets[3];
    int32_t matrix[9]; // row by row, Q11 (2048 = 1.0)
    int32_t reserved;
};
static_assert(sizeof(ka_pal_vcr_3_1_params) == 56);
static_assert(offsetof(ka_pal_vcr_3_1_params, matrix) == 16);

struct ka_pal_vcr3_params
{
    int32_t enable;
    int32_t reserved;
};
static_assert(sizeof(ka_pal_vcr3_params) == 8);

struct ka_pal_sharpening_1_0_params
{
    uint32_t sharpening_control;
    uint32_t reserved;
};
static_assert(sizeof(ka_pal_sharpening_1_0_params) == 8);

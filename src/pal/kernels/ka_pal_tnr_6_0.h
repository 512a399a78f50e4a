// The record of the TNR6 temporal noise reduction: spatial kernels, blending curves, the sharpening section,
// output size and bit-depth codes.
#pragma once

#include <cstddef>
#include <cstdint>

// A three-knot blending curve as the block reads it: two knots, two slopes in 1/64, the value at 0 and at x1.
struct ka_pal_tnr6_curve
{
    int32_t x0;
    int32_t x1;
    int32_t slope0;
    int32_t slope1;
    int32_t offset;
    int32_t y1;
};

// A five-segment table over 0..4095: knots, slopes in 1/1024 per input unit, the value at each segment start.
struct ka_pal_tnr6_table
{
    int32_t x[6];
    int32_t slope[5];
    int32_t y[5];
};
static_assert(sizeof(ka_pal_tnr6_table) == 16 * 4);

struct ka_pal_tnr_6_0_params
{
    int32_t bypass;
    int32_t bit_depth_code;
    int32_t spatial_luma_kernel[25];
    int32_t spatial_chroma_kernel[9];
    int32_t spatial_luma_denoise_control;
    int32_t spatial_chroma_denoise_luma_control;
    int32_t spatial_chroma_denoise_chroma_control;
    int32_t blending_inlier_th_motion;
    int32_t blending_inlier_th_static;
    int32_t blending_inlier_gain;
    ka_pal_tnr6_curve motion;
    ka_pal_tnr6_curve static_curve;
    ka_pal_tnr6_curve winp;
    int32_t sharpening_rec_sim_damp;
    int32_t sharpening_fixed_a;
    int32_t sharpening_fixed_b;
    int32_t sharpening_undershoot_limit;
    int32_t sharpening_fixed_c;
    int32_t sharpening_overshoot_limit;
    int32_t sharpening_amount_a;
    int32_t sharpening_amount_b;
    ka_pal_tnr6_table edge_lut;
    ka_pal_tnr6_table edge_lut_b;
    ka_pal_tnr6_table fixed_lut;
    ka_pal_tnr6_table threshold_lut;
    int32_t sharpening_kernel[6];
    int32_t output_width;
    int32_t output_height;
    int32_t reserved[2];
    int32_t output_width_b;
    int32_t output_height_b;
    int32_t input_bpp_code;
    int32_t output_bpp_code;
};
static_assert(sizeof(ka_pal_tnr_6_0_params) == 584);
static_assert(offsetof(ka_pal_tnr_6_0_params, spatial_chroma_kernel) == 108);
static_assert(offsetof(ka_pal_tnr_6_0_params, spatial_luma_denoise_control) == 144);
static_assert(offsetof(ka_pal_tnr_6_0_params, motion) == 168);
static_assert(offsetof(ka_pal_tnr_6_0_params, static_curve) == 192);
static_assert(offsetof(ka_pal_tnr_6_0_params, winp) == 216);
static_assert(offsetof(ka_pal_tnr_6_0_params, sharpening_rec_sim_damp) == 240);
static_assert(offsetof(ka_pal_tnr_6_0_params, sharpening_amount_a) == 264);
static_assert(offsetof(ka_pal_tnr_6_0_params, edge_lut) == 272);
static_assert(offsetof(ka_pal_tnr_6_0_params, fixed_lut) == 400);
static_assert(offsetof(ka_pal_tnr_6_0_params, threshold_lut) == 464);
static_assert(offsetof(ka_pal_tnr_6_0_params, sharpening_kernel) == 528);
static_assert(offsetof(ka_pal_tnr_6_0_params, output_width) == 552);
static_assert(offsetof(ka_pal_tnr_6_0_params, output_width_b) == 568);
static_assert(offsetof(ka_pal_tnr_6_0_params, output_bpp_code) == 580);

// The sharpening tables from a tuning value: the rising threshold table and the falling edge table.
ka_pal_tnr6_table ka_pal_tnr6_threshold_table(int32_t threshold);
ka_pal_tnr6_table ka_pal_tnr6_edge_table(int32_t sensitivity);

// Payload layouts of kernels that write their records word by word: each field where the record's readers find
// it, and each layout's size checked against the registry's record size of every kernel that writes it.
#pragma once

#include "pal/ka_pal_registry.h"

#include <cstddef>
#include <cstdint>

// Image of the payload that follows the 24-byte record header. Its members are 4-byte words, or
// arrays of words or bytes that end on a word boundary, so the compiler puts no padding between
// them and declaration order alone fixes the offsets. The size is 36 + 16384 * 4 + 4 = 65576
// bytes, a multiple of 8 like all the layouts in this header.
struct ka_pal_plexa_params
{
    uint32_t exposure_time_us;
    int32_t total_gain;
    // The gains run gr, r, b, gb here, while ka_pal_ldr_wb_1_params runs r, gr, gb, b, so copy
    // them by name and not as a block.
    uint32_t wb_gain_gr;
    uint32_t wb_gain_r;
    uint32_t wb_gain_b;
    uint32_t wb_gain_gb;
    uint32_t lsc_grid_width;
    uint32_t lsc_grid_height;
    uint32_t lsc_channel_count;
    // The table takes its full 16384 words whatever the grid fields before it hold, which keeps
    // the record size constant.
    uint32_t lsc_tables[16384];
    // Spelled out because a struct of 4-byte words gets no tail padding to 8 from the compiler:
    // the fields end at 65572, and without these bytes the size check would fail. The reserved
    // tails of the other layouts do the same job.
    uint8_t reserved_65572[4];
};
// These checks tie a field name to its byte offset at compile time, so inserting, dropping or
// swapping fields stops the build instead of letting readers pick up the wrong word.
static_assert(offsetof(ka_pal_plexa_params, total_gain) == 4);
static_assert(offsetof(ka_pal_plexa_params, wb_gain_gr) == 8);
static_assert(offsetof(ka_pal_plexa_params, wb_gain_r) == 12);
static_assert(offsetof(ka_pal_plexa_params, wb_gain_b) == 16);
static_assert(offsetof(ka_pal_plexa_params, wb_gain_gb) == 20);
static_assert(offsetof(ka_pal_plexa_params, lsc_grid_width) == 24);
static_assert(offsetof(ka_pal_plexa_params, lsc_grid_height) == 28);
static_assert(offsetof(ka_pal_plexa_params, lsc_channel_count) == 32);
static_assert(offsetof(ka_pal_plexa_params, lsc_tables) == 36);
// Compares with the registry's size for the named kernel, so a layout that grows or shrinks needs
// the matching registry change. Equal size says nothing about field order, which is what the
// offset checks add.
static_assert(sizeof(ka_pal_plexa_params) == ka_pal_payload_size_of("plexa"));

// 70 words, 280 bytes: 8 gains, 12 matrix words, 32 statistics words, eight single words and a
// last block of ten. It needs no reserved tail, as 280 is already a multiple of 8.
struct ka_pal_vyr_3a_ccm_params
{
    uint32_t wb_gain[8];
    // Signed, unlike the gains before it, so negative coefficients keep their value. It has twelve
    // words against nine in ka_pal_vyr_ccm_params, so the two matrices cannot be copied into each
    // other whole.
    int32_t ccm[12];
    uint32_t stats_config[32];
    uint32_t stats_enable;
    uint32_t kernel_enable;
    uint32_t cfg_a;
    uint32_t cfg_b;
    uint32_t cfg_c;
    uint32_t cfg_d;
    uint32_t cfg_e;
    uint32_t cfg_f;
    uint32_t cfg_g[10];
};
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, ccm) == 32);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, stats_config) == 80);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, stats_enable) == 208);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, kernel_enable) == 212);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, cfg_a) == 216);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, cfg_b) == 220);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, cfg_c) == 224);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, cfg_d) == 228);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, cfg_e) == 232);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, cfg_f) == 236);
static_assert(offsetof(ka_pal_vyr_3a_ccm_params, cfg_g) == 240);
static_assert(sizeof(ka_pal_vyr_3a_ccm_params) == ka_pal_payload_size_of("vyr_3a_ccm"));

// Four words make 16 bytes, so the record with its header takes 40.
struct ka_pal_vyr_applycorrection_params
{
    uint32_t global_enable;
    uint32_t disparity_enable;
    uint32_t dpc_enable;
    uint32_t correction_mode;
};
static_assert(offsetof(ka_pal_vyr_applycorrection_params, disparity_enable) == 4);
static_assert(offsetof(ka_pal_vyr_applycorrection_params, dpc_enable) == 8);
static_assert(offsetof(ka_pal_vyr_applycorrection_params, correction_mode) == 12);
static_assert(sizeof(ka_pal_vyr_applycorrection_params) == ka_pal_payload_size_of("vyr_applycorrection"));

// Twelve single words fill bytes 0 to 47, then arrays of 16, 8 and 8 words start at 48, 112 and
// 144. output_shift at 176 ends at 180, and the tail brings the payload to 184 bytes.
struct ka_pal_vyr_awbstatistics_params
{
    uint32_t rgbs_grid_w;
    uint32_t rgbs_grid_h;
    uint32_t block_width_log2;
    uint32_t block_height_log2;
    uint32_t grid_height_per_slice;
    uint32_t awb_enable;
    uint32_t aux_enable;
    uint32_t x_start;
    uint32_t y_start;
    uint32_t x_end;
    uint32_t y_end;
    uint32_t sensor_mode;
    uint32_t color_ids[16];
    uint32_t rgbs_threshold[8];
    uint32_t channel_shift[8];
    uint32_t output_shift;
    uint8_t reserved_180[4];
};
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, rgbs_grid_h) == 4);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, block_width_log2) == 8);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, block_height_log2) == 12);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, grid_height_per_slice) == 16);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, awb_enable) == 20);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, aux_enable) == 24);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, x_start) == 28);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, y_start) == 32);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, x_end) == 36);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, y_end) == 40);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, sensor_mode) == 44);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, color_ids) == 48);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, rgbs_threshold) == 112);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, channel_shift) == 144);
static_assert(offsetof(ka_pal_vyr_awbstatistics_params, output_shift) == 176);
static_assert(sizeof(ka_pal_vyr_awbstatistics_params) == ka_pal_payload_size_of("vyr_awbstatistics"));

// One type serves three kernels, each with its own size check below, so a change made for one of
// them must hold for all three. The size is 3 * 4 + 16 * 4 + 4 = 80 bytes.
struct ka_pal_vyr_blc_params
{
    uint32_t pattern_mode;
    // Two words, which is why black_level starts at byte 12 and not at 8.
    uint32_t bypass[2];
    uint32_t black_level[16];
    uint8_t reserved_76[4];
};
static_assert(offsetof(ka_pal_vyr_blc_params, bypass) == 4);
static_assert(offsetof(ka_pal_vyr_blc_params, black_level) == 12);
static_assert(sizeof(ka_pal_vyr_blc_params) == ka_pal_payload_size_of("vyr_blc"));
static_assert(sizeof(ka_pal_vyr_blc_params) == ka_pal_payload_size_of("vyr_blc_b"));
static_assert(sizeof(ka_pal_vyr_blc_params) == ka_pal_payload_size_of("vyr_blc_c"));

// The coefficients start at word 4: bypass takes bytes 0 to 3 and the reserved words take 4 to 15.
// Nine coefficients then end at 52, and the tail rounds the payload up to 56 bytes.
struct ka_pal_vyr_ccm_params
{
    uint32_t bypass;
    uint32_t reserved_4[3];
    int32_t yuv2rgb[9];
    uint8_t reserved_52[4];
};
static_assert(offsetof(ka_pal_vyr_ccm_params, yuv2rgb) == 16);
static_assert(sizeof(ka_pal_vyr_ccm_params) == ka_pal_payload_size_of("vyr_ccm"));

// Shared by the stills and video crop kernels. ka_pal_pxl_crop_params is also 24 bytes long, but
// its first word is enable where this one has bypass, and a size check cannot tell the two apart;
// choose the type by kernel.
struct ka_pal_vyr_crop_params
{
    uint32_t bypass;
    uint32_t crop_left;
    uint32_t crop_top;
    uint32_t crop_right;
    uint32_t crop_bottom;
    uint8_t reserved_20[4];
};
static_assert(offsetof(ka_pal_vyr_crop_params, crop_left) == 4);
static_assert(offsetof(ka_pal_vyr_crop_params, crop_top) == 8);
static_assert(offsetof(ka_pal_vyr_crop_params, crop_right) == 12);
static_assert(offsetof(ka_pal_vyr_crop_params, crop_bottom) == 16);
static_assert(sizeof(ka_pal_vyr_crop_params) == ka_pal_payload_size_of("vyr_cropstills"));
static_assert(sizeof(ka_pal_vyr_crop_params) == ka_pal_payload_size_of("vyr_cropvideo"));

// Three piecewise curves stored back to back, each as knots, then values, then slopes. A curve
// with n knots has n - 1 segments and so n - 1 values and slopes: 4 + 3 + 3 words for the first
// two curves and 8 + 7 + 7 for the third. With the mode word ahead of them they start at bytes 4,
// 44 and 84.
struct ka_pal_vyr_disparity_params
{
    uint32_t mode;
    uint32_t contrast_knots[4];
    uint32_t contrast_values[3];
    // Slopes are signed while knots and values are not, so a falling segment can be stored.
    int32_t contrast_slopes[3];
    uint32_t detail_knots[4];
    uint32_t detail_values[3];
    int32_t detail_slopes[3];
    uint32_t noise_knots[8];
    uint32_t noise_values[7];
    int32_t noise_slopes[7];
    // The 22 words equal 8 + 7 + 7, the room that the three noise arrays before it take from byte
    // 84 to byte 171.
    uint32_t noise_fit_copy[22];
    uint32_t detail_pres;
    uint32_t noise_shift;
    // Word 67, at byte 67 * 4 = 268; it brings the payload to 272 bytes.
    uint32_t reserved_268;
};
static_assert(offsetof(ka_pal_vyr_disparity_params, contrast_knots) == 4);
static_assert(offsetof(ka_pal_vyr_disparity_params, contrast_values) == 20);
static_assert(offsetof(ka_pal_vyr_disparity_params, contrast_slopes) == 32);
static_assert(offsetof(ka_pal_vyr_disparity_params, detail_knots) == 44);
static_assert(offsetof(ka_pal_vyr_disparity_params, detail_values) == 60);
static_assert(offsetof(ka_pal_vyr_disparity_params, detail_slopes) == 72);
static_assert(offsetof(ka_pal_vyr_disparity_params, noise_knots) == 84);
static_assert(offsetof(ka_pal_vyr_disparity_params, noise_values) == 116);
static_assert(offsetof(ka_pal_vyr_disparity_params, noise_slopes) == 144);
static_assert(offsetof(ka_pal_vyr_disparity_params, noise_fit_copy) == 172);
static_assert(offsetof(ka_pal_vyr_disparity_params, detail_pres) == 260);
static_assert(offsetof(ka_pal_vyr_disparity_params, noise_shift) == 264);
static_assert(sizeof(ka_pal_vyr_disparity_params) == ka_pal_payload_size_of("vyr_disparity"));

// The numbers in the constants' names count words from the start of the payload: const_65541 comes
// after 3 leading words and 65538 grid words, so it lies at byte 65541 * 4 = 262164. Resizing grid
// would move the last three constants and break the size check of all three kernels.
struct ka_pal_vyr_gridbaseob_params
{
    uint32_t const_0;
    uint32_t const_1;
    uint32_t const_2;
    uint32_t grid[65538];
    uint32_t const_65541;
    uint32_t const_65542;
    uint32_t const_65543;
};
static_assert(offsetof(ka_pal_vyr_gridbaseob_params, const_1) == 4);
static_assert(offsetof(ka_pal_vyr_gridbaseob_params, const_2) == 8);
static_assert(offsetof(ka_pal_vyr_gridbaseob_params, grid) == 12);
static_assert(offsetof(ka_pal_vyr_gridbaseob_params, const_65541) == 262164);
static_assert(offsetof(ka_pal_vyr_gridbaseob_params, const_65542) == 262168);
static_assert(offsetof(ka_pal_vyr_gridbaseob_params, const_65543) == 262172);
static_assert(sizeof(ka_pal_vyr_gridbaseob_params) == ka_pal_payload_size_of("vyr_gridbaseob"));
static_assert(sizeof(ka_pal_vyr_gridbaseob_params) == ka_pal_payload_size_of("vyr_gridbaseob_b"));
static_assert(sizeof(ka_pal_vyr_gridbaseob_params) == ka_pal_payload_size_of("vyr_gridbaseob_c"));

// Ten words, 40 bytes, shared by three kernels whose registry sizes must therefore stay equal.
struct ka_pal_vyr_ofa_params
{
    uint32_t format_flag;
    uint32_t pack_mode;
    uint32_t plane_enable_0;
    uint32_t plane_enable_1;
    // This word sits between the second and third plane enables, so those are not contiguous
    // (bytes 8, 12 and 20), whereas the three plane parameters are (24, 28 and 32). Do not index
    // the enables as an array.
    uint32_t reduced_range;
    uint32_t plane_enable_2;
    uint32_t plane_param_0;
    uint32_t plane_param_1;
    uint32_t plane_param_2;
    uint32_t reserved_9;
};
static_assert(offsetof(ka_pal_vyr_ofa_params, pack_mode) == 4);
static_assert(offsetof(ka_pal_vyr_ofa_params, plane_enable_0) == 8);
static_assert(offsetof(ka_pal_vyr_ofa_params, plane_enable_1) == 12);
static_assert(offsetof(ka_pal_vyr_ofa_params, reduced_range) == 16);
static_assert(offsetof(ka_pal_vyr_ofa_params, plane_enable_2) == 20);
static_assert(offsetof(ka_pal_vyr_ofa_params, plane_param_0) == 24);
static_assert(offsetof(ka_pal_vyr_ofa_params, plane_param_1) == 28);
static_assert(offsetof(ka_pal_vyr_ofa_params, plane_param_2) == 32);
static_assert(sizeof(ka_pal_vyr_ofa_params) == ka_pal_payload_size_of("vyr_ofa_dp"));
static_assert(sizeof(ka_pal_vyr_ofa_params) == ka_pal_payload_size_of("vyr_ofa_mp"));
static_assert(sizeof(ka_pal_vyr_ofa_params) == ka_pal_payload_size_of("vyr_ofa_ppp"));

// Twenty words, 80 bytes. Constants and reserved words carry their word index in the name, so
// const_9 is at byte 36 and const_19 at byte 76.
struct ka_pal_vyr_pafstatistics_params
{
    uint32_t enable;
    uint32_t image_width;
    uint32_t image_height;
    uint32_t skip_horizontal_start;
    uint32_t skip_vertical_start;
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t const_7;
    // The reserved words inside this layout have no offset checks of their own; const_9 at 36 and
    // min_shift at 44 hold them in place. Dropping either one would move the fields behind it.
    uint32_t reserved_8;
    uint32_t const_9;
    uint32_t reserved_10;
    // The one signed word of this layout, so a range of shifts can start below zero.
    int32_t min_shift;
    uint32_t shift_steps;
    uint32_t shift_step_size;
    uint32_t const_14;
    uint32_t split_across_multiple_lines;
    uint32_t pixels_per_line;
    uint32_t input_mode;
    uint32_t input_bpp;
    uint32_t const_19;
};
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, image_width) == 4);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, image_height) == 8);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, skip_horizontal_start) == 12);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, skip_vertical_start) == 16);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, grid_width) == 20);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, grid_height) == 24);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, const_7) == 28);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, const_9) == 36);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, min_shift) == 44);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, shift_steps) == 48);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, shift_step_size) == 52);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, const_14) == 56);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, split_across_multiple_lines) == 60);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, pixels_per_line) == 64);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, input_mode) == 68);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, input_bpp) == 72);
static_assert(offsetof(ka_pal_vyr_pafstatistics_params, const_19) == 76);
static_assert(sizeof(ka_pal_vyr_pafstatistics_params) == ka_pal_payload_size_of("vyr_pafstatistics"));

// Twenty words, 80 bytes: two single words, three rows of four, three offsets, two alpha words and
// a reserved word 19.
struct ka_pal_vyr_vcsc_params
{
    uint32_t const_0;
    uint32_t coef_shift;
    // The rows follow each other 16 bytes apart, at 8, 24 and 40. They are unsigned, so a negative
    // coefficient assigned here is kept modulo 2^32: -1 becomes 4294967295. The matrix of
    // ka_pal_sie_vcsc1_1_params is signed instead.
    uint32_t row_y[4];
    uint32_t row_u[4];
    uint32_t row_v[4];
    uint32_t offsets[3];
    uint32_t alpha_a;
    uint32_t alpha_b;
    uint32_t reserved_19;
};
static_assert(offsetof(ka_pal_vyr_vcsc_params, coef_shift) == 4);
static_assert(offsetof(ka_pal_vyr_vcsc_params, row_y) == 8);
static_assert(offsetof(ka_pal_vyr_vcsc_params, row_u) == 24);
static_assert(offsetof(ka_pal_vyr_vcsc_params, row_v) == 40);
static_assert(offsetof(ka_pal_vyr_vcsc_params, offsets) == 56);
static_assert(offsetof(ka_pal_vyr_vcsc_params, alpha_a) == 68);
static_assert(offsetof(ka_pal_vyr_vcsc_params, alpha_b) == 72);
static_assert(sizeof(ka_pal_vyr_vcsc_params) == ka_pal_payload_size_of("vyr_vcsc"));
static_assert(sizeof(ka_pal_vyr_vcsc_params) == ka_pal_payload_size_of("vyr_vcsc_stills"));
static_assert(sizeof(ka_pal_vyr_vcsc_params) == ka_pal_payload_size_of("vyr_vcsc_video"));

// 1 + 8 + 1 + 16 words give 104 bytes for both kernels that use this layout. const_9 is word 9,
// between the gains, which end at byte 36, and the configuration block, which starts at 40.
struct ka_pal_vyr_wb_params
{
    uint32_t bypass;
    uint32_t gains[8];
    uint32_t const_9;
    uint32_t wb_config[16];
};
static_assert(offsetof(ka_pal_vyr_wb_params, gains) == 4);
static_assert(offsetof(ka_pal_vyr_wb_params, const_9) == 36);
static_assert(offsetof(ka_pal_vyr_wb_params, wb_config) == 40);
static_assert(sizeof(ka_pal_vyr_wb_params) == ka_pal_payload_size_of("vyr_wb"));
static_assert(sizeof(ka_pal_vyr_wb_params) == ka_pal_payload_size_of("vyr_wb_stills"));

// Six words fill 24 bytes without a tail: the four gains first, then gain_shift at 16 and
// clip_level at 20.
struct ka_pal_ldr_wb_1_params
{
    uint32_t wb_gain_r;
    uint32_t wb_gain_gr;
    uint32_t wb_gain_gb;
    uint32_t wb_gain_b;
    uint32_t gain_shift;
    uint32_t clip_level;
};
static_assert(offsetof(ka_pal_ldr_wb_1_params, wb_gain_gr) == 4);
static_assert(offsetof(ka_pal_ldr_wb_1_params, wb_gain_gb) == 8);
static_assert(offsetof(ka_pal_ldr_wb_1_params, wb_gain_b) == 12);
static_assert(offsetof(ka_pal_ldr_wb_1_params, gain_shift) == 16);
static_assert(offsetof(ka_pal_ldr_wb_1_params, clip_level) == 20);
static_assert(sizeof(ka_pal_ldr_wb_1_params) == ka_pal_payload_size_of("ldr_wb_1"));

// Ten words, 40 bytes. ka_pal_vyr_ofa_params has the same size but other fields from word 1 on, so
// a size check would accept either type for the other's kernels.
struct ka_pal_ofa_1_params
{
    uint32_t format_flag;
    uint32_t output_format;
    uint32_t flag_a;
    uint32_t flag_b;
    uint32_t range_flag;
    uint32_t chroma_filter[4];
    uint32_t enable;
};
static_assert(offsetof(ka_pal_ofa_1_params, output_format) == 4);
static_assert(offsetof(ka_pal_ofa_1_params, flag_a) == 8);
static_assert(offsetof(ka_pal_ofa_1_params, flag_b) == 12);
static_assert(offsetof(ka_pal_ofa_1_params, range_flag) == 16);
static_assert(offsetof(ka_pal_ofa_1_params, chroma_filter) == 20);
static_assert(offsetof(ka_pal_ofa_1_params, enable) == 36);
static_assert(sizeof(ka_pal_ofa_1_params) == ka_pal_payload_size_of("ofa_1_dp"));
static_assert(sizeof(ka_pal_ofa_1_params) == ka_pal_payload_size_of("ofa_1_mp"));
static_assert(sizeof(ka_pal_ofa_1_params) == ka_pal_payload_size_of("ofa_1_ppp"));

// The fields of ka_pal_ofa_1_params with bit_depth put in at byte 4, so output_format to enable
// each lie 4 bytes later than there: chroma_filter at 24 instead of 20, enable at 40 instead of
// 36. Five more words after enable bring the payload from 44 to 64 bytes.
struct ka_pal_ofa_2_params
{
    uint32_t format_flag;
    uint32_t bit_depth;
    uint32_t output_format;
    uint32_t flag_a;
    uint32_t flag_b;
    uint32_t range_flag;
    uint32_t chroma_filter[4];
    uint32_t enable;
    uint32_t crop_left;
    uint32_t crop_top;
    // Height comes before width here, the reverse of the width and height pairs in the other
    // layouts, so assign the two by name.
    uint32_t aligned_height;
    uint32_t aligned_width;
    uint32_t reserved_60;
};
static_assert(offsetof(ka_pal_ofa_2_params, bit_depth) == 4);
static_assert(offsetof(ka_pal_ofa_2_params, output_format) == 8);
static_assert(offsetof(ka_pal_ofa_2_params, flag_a) == 12);
static_assert(offsetof(ka_pal_ofa_2_params, flag_b) == 16);
static_assert(offsetof(ka_pal_ofa_2_params, range_flag) == 20);
static_assert(offsetof(ka_pal_ofa_2_params, chroma_filter) == 24);
static_assert(offsetof(ka_pal_ofa_2_params, enable) == 40);
static_assert(offsetof(ka_pal_ofa_2_params, crop_left) == 44);
static_assert(offsetof(ka_pal_ofa_2_params, crop_top) == 48);
static_assert(offsetof(ka_pal_ofa_2_params, aligned_height) == 52);
static_assert(offsetof(ka_pal_ofa_2_params, aligned_width) == 56);
static_assert(sizeof(ka_pal_ofa_2_params) == ka_pal_payload_size_of("ofa_2_dp"));
static_assert(sizeof(ka_pal_ofa_2_params) == ka_pal_payload_size_of("ofa_2_mp"));
static_assert(sizeof(ka_pal_ofa_2_params) == ka_pal_payload_size_of("ofa_2_ppp"));

// The settings take 19 words up to byte 75, lut_entries lies at 76 and the table runs from 80 to
// 591. The table has its full 128 words whatever lut_entries holds, so the payload stays at 592
// bytes.
struct ka_pal_pixcomp_1_0_params
{
    uint32_t settings[19];
    uint32_t lut_entries;
    uint32_t compression_lut[128];
};
static_assert(offsetof(ka_pal_pixcomp_1_0_params, lut_entries) == 76);
static_assert(offsetof(ka_pal_pixcomp_1_0_params, compression_lut) == 80);
static_assert(sizeof(ka_pal_pixcomp_1_0_params) == ka_pal_payload_size_of("pixcomp_1_0"));

// Six words, 24 bytes, for three kernels. ka_pal_vyr_pixelformatter_params places its fields
// differently, with cropped_width at 20 there and at 16 here, so the two types cannot stand in for
// each other.
struct ka_pal_pixelformatter_params
{
    uint32_t bypass;
    // Signed, unlike the five other words. In a comparison with one of them it is converted to
    // unsigned, where -1 would count as 4294967295.
    int32_t crop_left_parity;
    uint32_t crop_left_even;
    uint32_t crop_top;
    uint32_t cropped_width;
    uint32_t cropped_height;
};
static_assert(offsetof(ka_pal_pixelformatter_params, crop_left_parity) == 4);
static_assert(offsetof(ka_pal_pixelformatter_params, crop_left_even) == 8);
static_assert(offsetof(ka_pal_pixelformatter_params, crop_top) == 12);
static_assert(offsetof(ka_pal_pixelformatter_params, cropped_width) == 16);
static_assert(offsetof(ka_pal_pixelformatter_params, cropped_height) == 20);
static_assert(sizeof(ka_pal_pixelformatter_params) == ka_pal_payload_size_of("pixelformatter"));
static_assert(sizeof(ka_pal_pixelformatter_params) == ka_pal_payload_size_of("pixelformatter_b"));
static_assert(sizeof(ka_pal_pixelformatter_params) == ka_pal_payload_size_of("pixelformatter_c"));

// One layout for eight kernels, each with its own size check below. Making it larger for one of
// them stops the build until the registry sizes of the other seven follow.
struct ka_pal_pxl_crop_params
{
    uint32_t enable;
    uint32_t crop_left;
    uint32_t crop_top;
    uint32_t crop_right_end;
    uint32_t crop_bottom_end;
    uint8_t reserved_20[4];
};
static_assert(offsetof(ka_pal_pxl_crop_params, crop_left) == 4);
static_assert(offsetof(ka_pal_pxl_crop_params, crop_top) == 8);
static_assert(offsetof(ka_pal_pxl_crop_params, crop_right_end) == 12);
static_assert(offsetof(ka_pal_pxl_crop_params, crop_bottom_end) == 16);
static_assert(sizeof(ka_pal_pxl_crop_params) == ka_pal_payload_size_of("pxl_crop_bayer_a"));
static_assert(sizeof(ka_pal_pxl_crop_params) == ka_pal_payload_size_of("pxl_crop_psa"));
static_assert(sizeof(ka_pal_pxl_crop_params) == ka_pal_payload_size_of("pxl_crop_sis_a"));
static_assert(sizeof(ka_pal_pxl_crop_params) == ka_pal_payload_size_of("pxl_crop_sis_b"));
static_assert(sizeof(ka_pal_pxl_crop_params) == ka_pal_payload_size_of("pxl_crop_yuv_a"));
static_assert(sizeof(ka_pal_pxl_crop_params) == ka_pal_payload_size_of("pxl_crop_yuv_b"));
static_assert(sizeof(ka_pal_pxl_crop_params) == ka_pal_payload_size_of("pxl_crop_yuv_c"));
static_assert(sizeof(ka_pal_pxl_crop_params) == ka_pal_payload_size_of("pix_crop_ir_md"));

// Two words already make 8 bytes, so there is no reserved word; the record with its header takes
// 32.
struct ka_pal_sis_1_params
{
    uint32_t enable;
    uint32_t scale_exponent;
};
static_assert(offsetof(ka_pal_sis_1_params, scale_exponent) == 4);
static_assert(sizeof(ka_pal_sis_1_params) == ka_pal_payload_size_of("sis_1"));

// The same two words as ka_pal_sis_1_params, yet a distinct type checked against its own two
// kernels, so either layout can change without touching the other.
struct ka_pal_sis_1_0_params
{
    uint32_t enable;
    uint32_t scale_exponent;
};
static_assert(offsetof(ka_pal_sis_1_0_params, scale_exponent) == 4);
static_assert(sizeof(ka_pal_sis_1_0_params) == ka_pal_payload_size_of("sis_1_0_a"));
static_assert(sizeof(ka_pal_sis_1_0_params) == ka_pal_payload_size_of("sis_1_0_b"));

// Word 0 is bypass here but enable in the two sis types above, although all three payloads are 8
// bytes. Code that fills them alike has to mind which of the two it is writing.
struct ka_pal_stream2mmio_params
{
    uint32_t bypass;
    uint32_t crop_top;
};
static_assert(offsetof(ka_pal_stream2mmio_params, crop_top) == 4);
static_assert(sizeof(ka_pal_stream2mmio_params) == ka_pal_payload_size_of("stream2mmio"));
static_assert(sizeof(ka_pal_stream2mmio_params) == ka_pal_payload_size_of("stream2mmio_b"));
static_assert(sizeof(ka_pal_stream2mmio_params) == ka_pal_payload_size_of("stream2mmio_c"));

// One used word and one reserved word that brings the payload to 8 bytes.
struct ka_pal_vyr_convert16sto8u_params
{
    uint32_t mode; // always 0
    uint32_t reserved_4;
};
static_assert(sizeof(ka_pal_vyr_convert16sto8u_params) == ka_pal_payload_size_of("vyr_convert16sto8u"));

// Eight words, 32 bytes. The single offset check, padval at 28, fixes how many words come before
// it; their order rests on this declaration, so keep it as it stands.
struct ka_pal_vyr_pixelformatter_params
{
    uint32_t bypass;
    uint32_t crop_left_odd;
    uint32_t crop_top_odd;
    // The crop words are grouped by odd and even and not by side: left and top odd at 4 and 8,
    // then left and top even at 12 and 16.
    uint32_t crop_left_even;
    uint32_t crop_top_even;
    uint32_t cropped_width;
    uint32_t cropped_height;
    uint32_t padval;
};
static_assert(offsetof(ka_pal_vyr_pixelformatter_params, padval) == 28);
static_assert(sizeof(ka_pal_vyr_pixelformatter_params) == ka_pal_payload_size_of("vyr_pixelformatter"));

// Seven used words and a reserved one, 32 bytes. ka_pal_pixprecadapter_params and
// ka_pal_spa_sis_a_params have the same shape, but each of the three is checked against its own
// kernel and can change size alone.
struct ka_pal_vyr_pixprecadapter_params
{
    uint32_t in_precision;
    uint32_t out_precision;
    uint32_t out_precision_2;
    uint32_t flag_3;
    uint32_t flag_4;
    uint32_t flag_5;
    uint32_t flag_6;
    uint32_t reserved_28;
};
static_assert(offsetof(ka_pal_vyr_pixprecadapter_params, flag_6) == 24);
static_assert(sizeof(ka_pal_vyr_pixprecadapter_params) == ka_pal_payload_size_of("vyr_pixprecadapter"));

// Ten words, 40 bytes. The two offsets enclose the two levels, at bytes 24, 28, 32 and 36, so
// offset_a and offset_b are not neighbours.
struct ka_pal_vyr_vcr2_params
{
    uint32_t vcr2_flag;
    // These fill words 1 to 5, so the 256 is fixed[2] at byte 12.
    uint32_t fixed[5]; // 1, 0, 256, 0, 0
    uint32_t offset_a;
    uint32_t level_a;
    uint32_t level_b;
    uint32_t offset_b;
};
static_assert(offsetof(ka_pal_vyr_vcr2_params, offset_a) == 24);
static_assert(offsetof(ka_pal_vyr_vcr2_params, offset_b) == 36);
static_assert(sizeof(ka_pal_vyr_vcr2_params) == ka_pal_payload_size_of("vyr_vcr2"));

// Two 32-bit words instead of one 64-bit field keep the struct's alignment at 4 bytes, like that
// of the other layouts, while the size is still 8.
struct ka_pal_call_info_params
{
    uint32_t timestamp[2];
};
static_assert(sizeof(ka_pal_call_info_params) == ka_pal_payload_size_of("call_info"));

// Value n lies at byte 4 * n, so adapter_value_6 is at 24 and the reserved word at 28 completes
// the 32 bytes.
struct ka_pal_pixprecadapter_params
{
    uint32_t adapter_value_0;
    uint32_t adapter_value_1;
    uint32_t adapter_value_2;
    uint32_t adapter_value_3;
    uint32_t adapter_value_4;
    uint32_t adapter_value_5;
    uint32_t adapter_value_6;
    uint32_t reserved_28;
};
static_assert(offsetof(ka_pal_pixprecadapter_params, adapter_value_6) == 24);
static_assert(sizeof(ka_pal_pixprecadapter_params) == ka_pal_payload_size_of("pixprecadapter_post_sis"));

// The used word takes 4 bytes and the reserved one doubles that, to match a payload size of 8.
struct ka_pal_packer_isa_params
{
    uint32_t packing_format;
    uint32_t reserved_4;
};
static_assert(sizeof(ka_pal_packer_isa_params) == ka_pal_payload_size_of("packer_isa_bayer_a"));

// Three signed words stand between the unsigned enable and is_bayer. The used fields end at byte
// 20, and the reserved word makes 24.
struct ka_pal_padder_params
{
    uint32_t enable;
    int32_t pad_left;
    int32_t pad_right;
    int32_t width_pairs;
    uint32_t is_bayer;
    uint32_t reserved_20;
};
static_assert(offsetof(ka_pal_padder_params, pad_left) == 4);
static_assert(offsetof(ka_pal_padder_params, pad_right) == 8);
static_assert(offsetof(ka_pal_padder_params, width_pairs) == 12);
static_assert(offsetof(ka_pal_padder_params, is_bayer) == 16);
static_assert(sizeof(ka_pal_padder_params) == ka_pal_payload_size_of("padder_bayer_a"));

// Four words make 16 bytes, already a multiple of 8, so no reserved word follows.
struct ka_pal_ldr_blc_1_params
{
    uint32_t ldr_black_level[4];
};
static_assert(sizeof(ka_pal_ldr_blc_1_params) == ka_pal_payload_size_of("ldr_blc_1"));

// Value n is word n; the check on spa_value_6 at byte 24 shows that none of the six words before
// it was added or lost.
struct ka_pal_spa_sis_a_params
{
    uint32_t spa_value_0;
    uint32_t spa_value_1;
    uint32_t spa_value_2;
    uint32_t spa_value_3;
    uint32_t spa_value_4;
    uint32_t spa_value_5;
    uint32_t spa_value_6;
    uint32_t reserved_28;
};
static_assert(offsetof(ka_pal_spa_sis_a_params, spa_value_6) == 24);
static_assert(sizeof(ka_pal_spa_sis_a_params) == ka_pal_payload_size_of("spa_sis_a"));

// Both words are signed, so a negative amount stays negative and does not turn into a huge
// positive one. The size check fixes the two words; that top comes before bottom is set by this
// declaration alone.
struct ka_pal_vertical_padding_1_0_params
{
    int32_t padding_top;
    int32_t padding_bottom;
};
static_assert(sizeof(ka_pal_vertical_padding_1_0_params) == ka_pal_payload_size_of("vertical_padding_1_0"));

// Encode and decode share this layout, so a change has to suit both kernels. Two words, a table of
// 30, the trailer and a reserved word make 34 words, 136 bytes.
struct ka_pal_vyr_dpcm_params
{
    uint32_t dpcm_header;
    uint32_t bypass;
    // Stored row by row: dpcm_table[r][c] lies at byte 8 + 4 * (6 * r + c). So [1][0] is at 32 and
    // the last entry, [4][5], at 124, right before dpcm_trailer at 128.
    int32_t dpcm_table[5][6];
    uint32_t dpcm_trailer;
    uint32_t reserved_132;
};
static_assert(offsetof(ka_pal_vyr_dpcm_params, bypass) == 4);
static_assert(offsetof(ka_pal_vyr_dpcm_params, dpcm_table) == 8);
static_assert(offsetof(ka_pal_vyr_dpcm_params, dpcm_trailer) == 128);
static_assert(sizeof(ka_pal_vyr_dpcm_params) == ka_pal_payload_size_of("vyr_dpcm_encode"));
static_assert(sizeof(ka_pal_vyr_dpcm_params) == ka_pal_payload_size_of("vyr_dpcm_decode"));

// 24 signed words, 96 bytes: the enable, the matrix with its shift, three offsets, two filter rows
// with their own shift and a reserved word.
struct ka_pal_sie_vcsc1_1_params
{
    int32_t enable;
    // Row r, column c is matrix[3 * r + c], so row 1, column 2 is matrix[5] at byte 24. With a
    // matrix_shift of 8, a coefficient of 1.5 is stored as 384 and -0.5 as -128.
    int32_t matrix[9]; // 3 x 3, row-major, in units of 2^-matrix_shift
    int32_t matrix_shift;
    int32_t offsets[3];
    int32_t chroma_filter_row0[4];
    int32_t chroma_filter_row1[4];
    // A separate word from matrix_shift at byte 40, so the filter rows and the matrix need not
    // have the same scale.
    int32_t chroma_filter_shift;
    int32_t reserved_92;
};
static_assert(offsetof(ka_pal_sie_vcsc1_1_params, matrix) == 4);
static_assert(offsetof(ka_pal_sie_vcsc1_1_params, matrix_shift) == 40);
static_assert(offsetof(ka_pal_sie_vcsc1_1_params, offsets) == 44);
static_assert(offsetof(ka_pal_sie_vcsc1_1_params, chroma_filter_row0) == 56);
static_assert(offsetof(ka_pal_sie_vcsc1_1_params, chroma_filter_row1) == 72);
static_assert(offsetof(ka_pal_sie_vcsc1_1_params, chroma_filter_shift) == 88);
static_assert(sizeof(ka_pal_sie_vcsc1_1_params) == ka_pal_payload_size_of("sie_vcsc1_1"));

// Six leading words, 16 gain grids, four single words and two piecewise curves. The grids end at
// 24 + 16 * 4096 * 4 = 262168, where grid_width starts. Up to byte 262180 the fields are the same
// as in ka_pal_lsc_1_2_params; from there on the two layouts part.
struct ka_pal_lsc_1_1_params
{
    uint32_t table_mode;
    uint32_t block_width_log2;
    uint32_t block_height_log2;
    uint32_t grid_param_a;
    uint32_t grid_param_b;
    uint32_t grid_param_c;
    // A grid takes 16384 bytes whatever grid_width and grid_height hold. Grid 6 belongs to
    // position (2, 1) and starts at byte 24 + 6 * 16384 = 98328.
    uint32_t gain_tables[16][4096]; // grid k for position (k mod 4, k div 4) of the 4 x 4 pattern
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t lsc_bypass;
    uint32_t bypass_compression;
    // Eight knots bound seven segments, each with a y word and a slope: 22 words, 88 bytes. The
    // decompression curve has the same shape and starts 88 bytes later, at 262272.
    uint32_t compression_knot_x[8];
    uint32_t compression_knot_y[7];
    // Unsigned, whereas the slopes of ka_pal_vyr_disparity_params are signed, so code for one kind
    // of curve does not fit the other as it is.
    uint32_t compression_slope[7];
    uint32_t decompression_knot_x[8];
    uint32_t decompression_knot_y[7];
    uint32_t decompression_slope[7];
};
static_assert(offsetof(ka_pal_lsc_1_1_params, block_width_log2) == 4);
static_assert(offsetof(ka_pal_lsc_1_1_params, block_height_log2) == 8);
static_assert(offsetof(ka_pal_lsc_1_1_params, grid_param_a) == 12);
static_assert(offsetof(ka_pal_lsc_1_1_params, grid_param_b) == 16);
static_assert(offsetof(ka_pal_lsc_1_1_params, grid_param_c) == 20);
static_assert(offsetof(ka_pal_lsc_1_1_params, gain_tables) == 24);
static_assert(offsetof(ka_pal_lsc_1_1_params, grid_width) == 262168);
static_assert(offsetof(ka_pal_lsc_1_1_params, grid_height) == 262172);
static_assert(offsetof(ka_pal_lsc_1_1_params, lsc_bypass) == 262176);
static_assert(offsetof(ka_pal_lsc_1_1_params, bypass_compression) == 262180);
static_assert(offsetof(ka_pal_lsc_1_1_params, compression_knot_x) == 262184);
static_assert(offsetof(ka_pal_lsc_1_1_params, compression_knot_y) == 262216);
static_assert(offsetof(ka_pal_lsc_1_1_params, compression_slope) == 262244);
static_assert(offsetof(ka_pal_lsc_1_1_params, decompression_knot_x) == 262272);
static_assert(offsetof(ka_pal_lsc_1_1_params, decompression_knot_y) == 262304);
static_assert(offsetof(ka_pal_lsc_1_1_params, decompression_slope) == 262332);
// The registry's record_size counts the header, so the header size is added to the struct before
// comparing: 262360 + 24 = 262384 bytes.
static_assert(sizeof(ka_pal_lsc_1_1_params) + ka_pal_record_header_size ==
              ka_pal_kernel_rows[ka_pal_kernel_of("lsc_1_1")].record_size);

// Like ka_pal_lsc_1_1_params up to lsc_bypass, but with longer curves and two words behind them.
// The payload is 262488 bytes, 128 more than there, so a record of one kind cannot be read with
// the other type beyond byte 262180.
struct ka_pal_lsc_1_2_params
{
    uint32_t table_mode;
    uint32_t block_width_log2;
    uint32_t block_height_log2;
    uint32_t grid_param_a;
    uint32_t grid_param_b;
    uint32_t grid_param_c;
    uint32_t gain_tables[16][4096]; // grid k for position (k mod 4, k div 4) of the 4 x 4 pattern
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t lsc_bypass;
    // Byte 262180 holds bypass_compression in ka_pal_lsc_1_1_params; do not assume that a value
    // from one layout means the same in the other.
    uint32_t pwl_enable;
    // Thirteen knots bound twelve segments, each with a base and a slope: 37 words, 148 bytes. The
    // decompression curve therefore starts at 262184 + 148 = 262332 and ends at 262480, where
    // pwl_param stands.
    uint32_t compression_knot_x[13];
    uint32_t compression_base[12];
    uint32_t compression_slope[12];
    uint32_t decompression_knot_x[13];
    uint32_t decompression_base[12];
    uint32_t decompression_slope[12];
    uint32_t pwl_param;
    uint32_t pwl_param_set;
};
static_assert(offsetof(ka_pal_lsc_1_2_params, block_width_log2) == 4);
static_assert(offsetof(ka_pal_lsc_1_2_params, block_height_log2) == 8);
static_assert(offsetof(ka_pal_lsc_1_2_params, grid_param_a) == 12);
static_assert(offsetof(ka_pal_lsc_1_2_params, grid_param_b) == 16);
static_assert(offsetof(ka_pal_lsc_1_2_params, grid_param_c) == 20);
static_assert(offsetof(ka_pal_lsc_1_2_params, gain_tables) == 24);
static_assert(offsetof(ka_pal_lsc_1_2_params, grid_width) == 262168);
static_assert(offsetof(ka_pal_lsc_1_2_params, grid_height) == 262172);
static_assert(offsetof(ka_pal_lsc_1_2_params, lsc_bypass) == 262176);
static_assert(offsetof(ka_pal_lsc_1_2_params, pwl_enable) == 262180);
static_assert(offsetof(ka_pal_lsc_1_2_params, compression_knot_x) == 262184);
static_assert(offsetof(ka_pal_lsc_1_2_params, compression_base) == 262236);
static_assert(offsetof(ka_pal_lsc_1_2_params, compression_slope) == 262284);
static_assert(offsetof(ka_pal_lsc_1_2_params, decompression_knot_x) == 262332);
static_assert(offsetof(ka_pal_lsc_1_2_params, decompression_base) == 262384);
static_assert(offsetof(ka_pal_lsc_1_2_params, decompression_slope) == 262432);
static_assert(offsetof(ka_pal_lsc_1_2_params, pwl_param) == 262480);
static_assert(offsetof(ka_pal_lsc_1_2_params, pwl_param_set) == 262484);
// 262488 bytes of payload and the 24-byte header make 262512.
static_assert(sizeof(ka_pal_lsc_1_2_params) + ka_pal_record_header_size ==
              ka_pal_kernel_rows[ka_pal_kernel_of("lsc_1_2")].record_size);

// The tables and the grid size lie where the two lsc types above have them, at bytes 24, 262168
// and 262172, but no curves follow: bypass and a reserved word end the payload at 262184. The
// numbers in the constants' names are byte offsets here, so const_12 is word 3.
struct ka_pal_vyr_lsc_params
{
    uint32_t enable;
    uint32_t log2_block_w;
    uint32_t log2_block_h;
    uint32_t const_12;
    uint32_t const_16;
    uint32_t const_20;
    // The row stride stays 64 however wide the grid is, so row 2, column 3 is index 2 * 64 + 3 =
    // 131 and never 2 * grid_w + 3. In slot 1 that cell lies at byte 24 + 16384 + 524 = 16932.
    uint32_t tables[16][64 * 64]; // slot s: 64 x 64 cells, row stride 64
    uint32_t grid_w;
    uint32_t grid_h;
    uint32_t bypass;
    uint32_t reserved_262180;
};
static_assert(offsetof(ka_pal_vyr_lsc_params, log2_block_w) == 4);
static_assert(offsetof(ka_pal_vyr_lsc_params, log2_block_h) == 8);
static_assert(offsetof(ka_pal_vyr_lsc_params, const_20) == 20);
static_assert(offsetof(ka_pal_vyr_lsc_params, tables) == 24);
static_assert(offsetof(ka_pal_vyr_lsc_params, grid_w) == 262168);
static_assert(offsetof(ka_pal_vyr_lsc_params, grid_h) == 262172);
static_assert(offsetof(ka_pal_vyr_lsc_params, bypass) == 262176);
static_assert(sizeof(ka_pal_vyr_lsc_params) == ka_pal_payload_size_of("vyr_lsc"));

// A defect-pixel curve as the record stores it: slopes, then knots, then values.
template <uint32_t Knots> struct ka_pal_dpc_curve_words
{
    // Slopes come first here, while ka_pal_vyr_disparity_params starts with knots, so a curve
    // cannot be copied between the two as a block. Knots must be at least 2, because Knots - 1
    // sizes two arrays. With 8 knots the struct is 7 + 8 + 7 = 22 words, 88 bytes.
    int32_t slopes[Knots - 1];
    uint32_t knots[Knots];
    uint32_t values[Knots - 1];
};

// Fixed blocks and gains fill the first 256 bytes, then come six 88-byte curves with a ten-word
// block among them, the two pattern lists, the mode, zero and position tables, and single words at
// the end. Numbers in field names are byte offsets, so zero_9208 starts at 9208. The whole payload
// is 11576 bytes.
struct ka_pal_vyr_dpc_params
{
    uint32_t fixed_blocks[4][8];
    uint32_t gains[32];
    ka_pal_dpc_curve_words<8> cold_detail_preservation;
    ka_pal_dpc_curve_words<8> cold_correction;
    // These ten words part the cold curves from the hot ones: the cold pair ends at 344 + 88 =
    // 432, and the hot pair starts at 432 + 40 = 472. An array of six curves would not match the
    // layout.
    uint32_t fix_curve_block[10];
    ka_pal_dpc_curve_words<8> hot_detail_preservation;
    ka_pal_dpc_curve_words<8> hot_correction;
    // The two fixed curves follow the hot pair without a gap, at 648 and 736, and end at 824,
    // where pattern_list_a starts.
    ka_pal_dpc_curve_words<8> fixed_curve_a;
    ka_pal_dpc_curve_words<8> fixed_curve_b;
    uint32_t pattern_list_a[1024];
    uint32_t pattern_list_b[1024];
    // Three rows of 16 words: row r starts at byte 9016 + 64 * r, so row 2 is at 9144 and the
    // block ends at 9208.
    uint32_t pattern_modes[3][16];
    // 144 words, 576 bytes, reach up to 9784, where positions starts.
    uint32_t zero_9208[144];
    uint32_t positions[384];
    uint32_t fixed_11320[48];
    // The three words after this one lie at 11516, 11520 and 11524. They have no offset checks,
    // but legacy_flags at 11512 and pattern_entries at 11528 leave room for exactly those three.
    uint32_t legacy_flags;
    uint32_t word_11516;
    uint32_t word_11520;
    uint32_t word_11524;
    // One count serves both lists, and each list has room for 1024 words.
    uint32_t pattern_entries; // used entries of the two pattern lists
    uint32_t output_width;
    uint32_t output_height;
    uint32_t zero_11540[8];
    // The words end at 11540 + 8 * 4 = 11572; these bytes round the payload up to 11576.
    uint8_t padding[4];
};
static_assert(offsetof(ka_pal_vyr_dpc_params, gains) == 128);
static_assert(offsetof(ka_pal_vyr_dpc_params, cold_detail_preservation) == 256);
static_assert(offsetof(ka_pal_vyr_dpc_params, cold_correction) == 344);
static_assert(offsetof(ka_pal_vyr_dpc_params, fix_curve_block) == 432);
static_assert(offsetof(ka_pal_vyr_dpc_params, hot_detail_preservation) == 472);
static_assert(offsetof(ka_pal_vyr_dpc_params, hot_correction) == 560);
static_assert(offsetof(ka_pal_vyr_dpc_params, fixed_curve_a) == 648);
static_assert(offsetof(ka_pal_vyr_dpc_params, fixed_curve_b) == 736);
static_assert(offsetof(ka_pal_vyr_dpc_params, pattern_list_a) == 824);
static_assert(offsetof(ka_pal_vyr_dpc_params, pattern_list_b) == 4920);
static_assert(offsetof(ka_pal_vyr_dpc_params, pattern_modes) == 9016);
static_assert(offsetof(ka_pal_vyr_dpc_params, zero_9208) == 9208);
static_assert(offsetof(ka_pal_vyr_dpc_params, positions) == 9784);
static_assert(offsetof(ka_pal_vyr_dpc_params, fixed_11320) == 11320);
static_assert(offsetof(ka_pal_vyr_dpc_params, legacy_flags) == 11512);
static_assert(offsetof(ka_pal_vyr_dpc_params, pattern_entries) == 11528);
static_assert(offsetof(ka_pal_vyr_dpc_params, output_width) == 11532);
static_assert(offsetof(ka_pal_vyr_dpc_params, output_height) == 11536);
static_assert(offsetof(ka_pal_vyr_dpc_params, zero_11540) == 11540);
static_assert(sizeof(ka_pal_vyr_dpc_params) == ka_pal_payload_size_of("vyr_dpc"));

// One fixed configuration for a 1280 x 720 set-up: a 92-word header and six tables, all zero.
struct ka_pal_sdp_scp_params
{
    uint32_t header[92];
    // The number in a table's name is its length in words, so the name has to change along with
    // the array size and the offset checks below.
    uint32_t table_256[256];
    uint32_t table_106[106];
    uint32_t table_512[512];
    uint32_t table_128[128];
    uint32_t table_4096[4096];
    uint32_t table_16384[16384];
};
// The offsets are written as a word index times 4. Each index is the one before plus the length of
// the table between them: 92 + 256 = 348, then 454, 966, 1094 and 5190.
static_assert(offsetof(ka_pal_sdp_scp_params, table_256) == 92 * 4);
static_assert(offsetof(ka_pal_sdp_scp_params, table_106) == 348 * 4);
static_assert(offsetof(ka_pal_sdp_scp_params, table_512) == 454 * 4);
static_assert(offsetof(ka_pal_sdp_scp_params, table_128) == 966 * 4);
static_assert(offsetof(ka_pal_sdp_scp_params, table_4096) == 1094 * 4);
static_assert(offsetof(ka_pal_sdp_scp_params, table_16384) == 5190 * 4);
// 5190 + 16384 = 21574 words, which is 86296 bytes.
static_assert(sizeof(ka_pal_sdp_scp_params) == ka_pal_payload_size_of("sdp_scp"));

// Parameter records as the payload encoders read them: the names the encoders give the records the parameter layer
// writes (several kernels' records share one layout), and the layouts of the records the kernels fill word by word.
// Each size is checked against the registry's record size of every kernel that writes the record.
#pragma once

#include "pal/ka_pal_record_layouts.h"
#include "pal/ka_pal_registry.h"

#include <cstddef>
#include <cstdint>

// The output formatters' records under the formatter kernel's own name.
using ka_pal_ofa_1_dp_params = ka_pal_ofa_1_params;
using ka_pal_ofa_1_mp_params = ka_pal_ofa_1_params;
using ka_pal_ofa_1_ppp_params = ka_pal_ofa_1_params;
using ka_pal_ofa_2_dp_params = ka_pal_ofa_2_params;
using ka_pal_ofa_2_mp_params = ka_pal_ofa_2_params;
using ka_pal_ofa_2_ppp_params = ka_pal_ofa_2_params;
using ka_pal_padder_bayer_a_params = ka_pal_padder_params;
// The pixel crop payload every crop kernel writes.
using ka_pal_crop_params = ka_pal_pxl_crop_params;

// The input crop of the input-system line: what is cut on the left and top, and what is kept.
struct ka_pal_vyr_isl_inputcrop_params
{
    uint32_t crop_left;
    uint32_t crop_top;
    uint32_t kept_width;
    uint32_t kept_height;
};
static_assert(offsetof(ka_pal_vyr_isl_inputcrop_params, crop_top) == 4);
static_assert(offsetof(ka_pal_vyr_isl_inputcrop_params, kept_width) == 8);
static_assert(offsetof(ka_pal_vyr_isl_inputcrop_params, kept_height) == 12);
static_assert(sizeof(ka_pal_vyr_isl_inputcrop_params) == ka_pal_payload_size_of("vyr_isl_inputcrop"));

struct ka_pal_dma_cropper_params
{
    uint32_t not_computed; // 0 when the parameter layer computed a crop
    uint32_t crop_left;
    uint32_t crop_top;
    uint32_t width;
    uint32_t height;
    uint8_t reserved_20[12];
};
static_assert(offsetof(ka_pal_dma_cropper_params, crop_left) == 4);
static_assert(offsetof(ka_pal_dma_cropper_params, crop_top) == 8);
static_assert(offsetof(ka_pal_dma_cropper_params, width) == 12);
static_assert(offsetof(ka_pal_dma_cropper_params, height) == 16);
static_assert(sizeof(ka_pal_dma_cropper_params) == ka_pal_payload_size_of("dma_cropper_dp"));
static_assert(sizeof(ka_pal_dma_cropper_params) == ka_pal_payload_size_of("dma_cropper_mp"));
static_assert(sizeof(ka_pal_dma_cropper_params) == ka_pal_payload_size_of("dma_cropper_ppp"));

// The output scalers' records: the formatter encoders read the bypass word only.
struct ka_pal_sc_outputscaler_dp_params
{
    uint32_t bypass; // 0: the scaler is active
    uint32_t copied[4];
    uint32_t words[221];
};
static_assert(offsetof(ka_pal_sc_outputscaler_dp_params, copied) == 4);
static_assert(sizeof(ka_pal_sc_outputscaler_dp_params) == ka_pal_payload_size_of("sc_outputscaler_dp"));
using ka_pal_sc_outputscaler_ppp_params = ka_pal_sc_outputscaler_dp_params;
static_assert(sizeof(ka_pal_sc_outputscaler_ppp_params) == ka_pal_payload_size_of("sc_outputscaler_ppp"));

struct ka_pal_espa_1_0_params
{
    uint32_t switches_a[6];    // one bit each
    uint32_t three_bit[6];     // words 6-8: the bit-depth shift
    uint32_t switches_b[12];   // one bit each
    int32_t signed_values[18]; // 4096 in word 26; (0, 2^depth - 1) in 30/31, 32/33, 34/35
};
static_assert(offsetof(ka_pal_espa_1_0_params, three_bit) == 24);
static_assert(offsetof(ka_pal_espa_1_0_params, switches_b) == 48);
static_assert(offsetof(ka_pal_espa_1_0_params, signed_values) == 96);
static_assert(sizeof(ka_pal_espa_1_0_params) == ka_pal_payload_size_of("espa_1_0"));

struct ka_pal_wb_sis_params
{
    uint32_t bypass;      // the kernel is enabled when 0
    uint32_t wb_gains[8]; // unsigned 4.12, 4096 = 1.0
    uint32_t two_bit;
    uint32_t three_bit[16];
};
static_assert(offsetof(ka_pal_wb_sis_params, wb_gains) == 4);
static_assert(offsetof(ka_pal_wb_sis_params, two_bit) == 36);
static_assert(offsetof(ka_pal_wb_sis_params, three_bit) == 40);
static_assert(sizeof(ka_pal_wb_sis_params) == ka_pal_payload_size_of("wb_sis"));

struct ka_pal_glim_1_0_params
{
    uint32_t glim_enable;
    uint32_t glu_base_level[8];
    uint32_t glu_step[8];
    uint32_t glu_start_bin[8];
    uint32_t glu_gen_lut_size;
    uint32_t glu_gen_lut[385];
    uint32_t gain_prec;
};
static_assert(offsetof(ka_pal_glim_1_0_params, glu_base_level) == 4);
static_assert(offsetof(ka_pal_glim_1_0_params, glu_step) == 36);
static_assert(offsetof(ka_pal_glim_1_0_params, glu_start_bin) == 68);
static_assert(offsetof(ka_pal_glim_1_0_params, glu_gen_lut_size) == 100);
static_assert(offsetof(ka_pal_glim_1_0_params, glu_gen_lut) == 104);
static_assert(offsetof(ka_pal_glim_1_0_params, gain_prec) == 1644);
static_assert(sizeof(ka_pal_glim_1_0_params) == ka_pal_payload_size_of("glim_1_0"));

// The GLIM layout with a 3 x 3 matrix after the enable word and one trailing word.
struct ka_pal_gltm_1_0_params
{
    uint32_t gltm_enable;
    int32_t matrix[9]; // kept in the low 16 bits
    uint32_t glu_base_level[8];
    uint32_t glu_step[8];
    uint32_t glu_start_bin[8];
    uint32_t glu_gen_lut_size;
    uint32_t glu_gen_lut[385];
    uint32_t gain_prec;
    uint32_t reserved_1684;
};
static_assert(offsetof(ka_pal_gltm_1_0_params, matrix) == 4);
static_assert(offsetof(ka_pal_gltm_1_0_params, glu_base_level) == 40);
static_assert(offsetof(ka_pal_gltm_1_0_params, glu_gen_lut_size) == 136);
static_assert(offsetof(ka_pal_gltm_1_0_params, glu_gen_lut) == 140);
static_assert(offsetof(ka_pal_gltm_1_0_params, gain_prec) == 1680);
static_assert(sizeof(ka_pal_gltm_1_0_params) == ka_pal_payload_size_of("gltm_1_0"));

struct ka_pal_gdc4_2_config_group
{
    uint32_t input_bpp;
    uint32_t interpolation_type;
    uint32_t filter_size;
    uint32_t lut_partition_select;
    uint32_t output_bpp;
    uint32_t one_bit;   // written as 1
    uint32_t three_bit; // written as 3
};
// One grid cell: the four corners of its source tetragon as (column, row) in 1/256 pixel.
struct ka_pal_gdc4_2_coordinate_cell
{
    uint32_t corners[8];
};
struct ka_pal_gdc4_2_params
{
    ka_pal_gdc4_2_config_group config[3];
    uint32_t lut_partition_count;
    int32_t coefficients[1536];
    uint32_t grid_columns;
    uint32_t grid_rows;
    uint32_t second_grid_columns;
    uint32_t second_grid_rows;
    uint32_t cell_width_log2;
    uint32_t cell_height_log2;
    uint32_t block_width_log2;
    uint32_t block_height_log2;
    ka_pal_gdc4_2_coordinate_cell coordinates[10584];
    ka_pal_gdc4_2_coordinate_cell second_coordinates[10584];
};
static_assert(offsetof(ka_pal_gdc4_2_params, lut_partition_count) == 21 * 4);
static_assert(offsetof(ka_pal_gdc4_2_params, coefficients) == 22 * 4);
static_assert(offsetof(ka_pal_gdc4_2_params, grid_columns) == 1558 * 4);
static_assert(offsetof(ka_pal_gdc4_2_params, cell_width_log2) == 1562 * 4);
static_assert(offsetof(ka_pal_gdc4_2_params, coordinates) == 1566 * 4);
static_assert(offsetof(ka_pal_gdc4_2_params, second_coordinates) == 86238 * 4);
static_assert(sizeof(ka_pal_gdc4_2_params) == ka_pal_payload_size_of("gdc4_2"));

// Words 0-301 of both defect-pixel records: the four lookup tables, the gain tables and the seven curves.
struct ka_pal_dpc_tables_and_curves
{
    uint32_t lut_a[32];
    uint32_t lut_b[32];
    uint32_t lut_c[32];
    uint32_t lut_d[32];
    uint32_t gain_tables[32];
    ka_pal_dpc_curve_words<8> cold_median;     // P-160
    ka_pal_dpc_curve_words<8> cold_neighbours; // P-182
    ka_pal_dpc_curve_words<4> softness;        // P-204
    ka_pal_dpc_curve_words<8> hot_median;      // P-214
    ka_pal_dpc_curve_words<8> hot_neighbours;  // P-236
    ka_pal_dpc_curve_words<8> curve_258;
    ka_pal_dpc_curve_words<8> curve_280;
};

struct ka_pal_dpc_1_1_params
{
    ka_pal_dpc_tables_and_curves head;
    uint32_t tables[2][1024];
    uint32_t pattern_mode_a[16];
    uint32_t pattern_mode_b[16];
    uint32_t pattern_mode_c[16];
    uint32_t pattern_mode_d[16];
    uint32_t position_list_a[64];
    uint32_t position_list_b[64];
    uint32_t position_list_c[384];
    uint32_t position_list_d[48];
    uint32_t control_value;
    uint32_t extended_sections;
    uint32_t flag_2976;
    uint32_t flag_2977;
    uint32_t value_2978;
    uint32_t frame_width;
    uint32_t frame_height;
    uint32_t one_bit_flags[32];
    uint32_t pext[40];
    uint32_t reserved_3053;
};
static_assert(offsetof(ka_pal_dpc_1_1_params, head.gain_tables) == 128 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, head.cold_median) == 160 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, head.cold_neighbours) == 182 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, head.softness) == 204 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, head.hot_median) == 214 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, head.hot_neighbours) == 236 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, head.curve_258) == 258 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, head.curve_280) == 280 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, tables) == 302 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, pattern_mode_a) == 2350 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, position_list_a) == 2414 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, position_list_c) == 2542 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, position_list_d) == 2926 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, control_value) == 2974 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, frame_width) == 2979 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, one_bit_flags) == 2981 * 4);
static_assert(offsetof(ka_pal_dpc_1_1_params, pext) == 3013 * 4);
static_assert(sizeof(ka_pal_dpc_1_1_params) == ka_pal_payload_size_of("dpc_1_1"));

// DPC 1.3: the DPC 1.1 words 0-301 and 2974-2977 in the same places; the encoders read nothing else.
struct ka_pal_dpc_1_3_params
{
    ka_pal_dpc_tables_and_curves head;
    uint32_t words_302[2672];
    uint32_t control_value;
    uint32_t extended_sections;
    uint32_t flag_2976;
    uint32_t flag_2977;
    uint32_t words_2978[134];
};
static_assert(offsetof(ka_pal_dpc_1_3_params, head.curve_280) == offsetof(ka_pal_dpc_1_1_params, head.curve_280));
static_assert(offsetof(ka_pal_dpc_1_3_params, control_value) == offsetof(ka_pal_dpc_1_1_params, control_value));
static_assert(offsetof(ka_pal_dpc_1_3_params, flag_2977) == offsetof(ka_pal_dpc_1_1_params, flag_2977));
static_assert(sizeof(ka_pal_dpc_1_3_params) == ka_pal_payload_size_of("dpc_1_3"));

struct ka_pal_vyr_inputscalerv2_coefficient_table
{
    uint32_t five_bit[96];
    uint32_t three_bit[96];
};
struct ka_pal_vyr_inputscalerv2_params
{
    uint32_t bypass; // enabled when 0
    uint32_t bypass_b;
    uint32_t bypass_c; // non-zero: the width is not scaled
    uint32_t vertical_numerator;
    uint32_t horizontal_numerator;
    uint32_t vertical_denominator;
    uint32_t horizontal_denominator;
    uint32_t eight_bit[2];
    uint32_t two_bit_9;
    uint32_t three_bit[16];
    uint32_t input_width;
    uint32_t flag_27;
    uint32_t output_height;
    uint32_t output_width;
    uint32_t four_bit_30;
    uint32_t two_bit_31;
    uint32_t flag_32;
    uint32_t word_33;
    uint32_t sixteen_bit[16];
    uint32_t four_bit_a[16];
    uint32_t four_bit_b[16];
    uint32_t one_bit[16];
    uint32_t eight_bit_set[16];
    int32_t signed_ten_bit[6];
    uint32_t four_bit_120;
    uint32_t sixteen_bit_set[12];
    uint32_t twelve_bit_a[11];
    uint32_t twelve_bit_b[11];
    ka_pal_vyr_inputscalerv2_coefficient_table coefficients[3];
    uint32_t two_bit[16];
    uint32_t reserved_747[5];
};
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, horizontal_numerator) == 4 * 4);
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, horizontal_denominator) == 6 * 4);
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, input_width) == 26 * 4);
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, output_width) == 29 * 4);
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, sixteen_bit) == 34 * 4);
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, one_bit) == 82 * 4);
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, signed_ten_bit) == 114 * 4);
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, sixteen_bit_set) == 121 * 4);
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, coefficients) == 155 * 4);
static_assert(offsetof(ka_pal_vyr_inputscalerv2_params, two_bit) == 731 * 4);
static_assert(sizeof(ka_pal_vyr_inputscalerv2_params) == ka_pal_payload_size_of("vyr_inputscalerv2"));

struct ka_pal_gammatm_v3_params
{
    uint32_t enable;
    uint32_t one_bit_1;
    uint32_t two_bit_2;
    uint32_t two_bit_3;
    uint32_t two_bit_4;
    uint32_t one_bit_5;
    uint32_t gamma_base_level[8];
    uint32_t gamma_step[8];
    uint32_t gamma_start_bin[8];
    uint32_t gamma_curve_size;
    uint32_t gamma_curve[1537];
    uint32_t tm_enable;
    uint32_t tm_base_level[3];
    uint32_t tm_step[3];
    uint32_t tm_start_bin[3];
    uint32_t tm_curve_size;
    uint32_t tm_curve[2049];
    uint32_t four_bit;
    uint32_t reserved_14516;
};
static_assert(offsetof(ka_pal_gammatm_v3_params, gamma_base_level) == 24);
static_assert(offsetof(ka_pal_gammatm_v3_params, gamma_curve_size) == 120);
static_assert(offsetof(ka_pal_gammatm_v3_params, gamma_curve) == 124);
static_assert(offsetof(ka_pal_gammatm_v3_params, tm_enable) == 6272);
static_assert(offsetof(ka_pal_gammatm_v3_params, tm_curve_size) == 6312);
static_assert(offsetof(ka_pal_gammatm_v3_params, tm_curve) == 6316);
static_assert(offsetof(ka_pal_gammatm_v3_params, four_bit) == 14512);
static_assert(sizeof(ka_pal_gammatm_v3_params) == ka_pal_payload_size_of("gammatm_v3"));

// Both versions: every field the 1.0 encoders read lies where the 1.1 record has it.
struct ka_pal_b2i_sie_1_1_params
{
    uint32_t csc_enable;
    uint32_t usm_enable_a;
    uint32_t gtm_enable_a;
    uint32_t gtm_enable_b;
    uint32_t ccm_enable;
    uint32_t usm_enable_b;
    int32_t csc_matrix[9];
    uint32_t csc_value;
    int32_t csc_offsets[3];
    int32_t csc_second[8];
    uint32_t csc_second_value;
    uint32_t usm_values[2];
    uint32_t gtm_values_a[5];
    uint32_t gtm_values_b[5];
    uint32_t gtm_values_c[5];
    uint32_t gtm_table_a[385];
    uint32_t gtm_table_b_head;
    int32_t ccm_coefficients[9];
    uint32_t ccm_value;
    uint32_t gtm_value_a;
    uint32_t gtm_value_b;
    uint32_t gtm_value_c;
    uint32_t gtm_table_b[513];
    uint32_t usm_area[111];
};
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, csc_matrix) == 24);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, csc_value) == 60);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, csc_offsets) == 64);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, csc_second) == 76);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, csc_second_value) == 108);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, usm_values) == 112);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, gtm_values_a) == 120);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, gtm_table_a) == 180);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, gtm_table_b_head) == 1720);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, ccm_coefficients) == 1724);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, ccm_value) == 1760);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, gtm_value_a) == 1764);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, gtm_table_b) == 1776);
static_assert(offsetof(ka_pal_b2i_sie_1_1_params, usm_area) == 3828);
static_assert(sizeof(ka_pal_b2i_sie_1_1_params) == ka_pal_payload_size_of("b2i_sie_1_1"));
using ka_pal_b2i_sie_1_0_params = ka_pal_b2i_sie_1_1_params;
static_assert(sizeof(ka_pal_b2i_sie_1_0_params) == ka_pal_payload_size_of("b2i_sie_1_0"));

struct ka_pal_ccm_3a_2_0_params
{
    uint32_t values[8];       // 11 bits
    int32_t coefficients[16]; // 10 bits, signed
    uint32_t sensor_mode;     // 1: a 2 x 2 colour-filter pattern, 2: 4 x 4
    uint32_t colour_ids[16];  // the 4 x 4 pattern in row order, 3 bits each
    uint32_t reserved_164;
};
static_assert(offsetof(ka_pal_ccm_3a_2_0_params, coefficients) == 32);
static_assert(offsetof(ka_pal_ccm_3a_2_0_params, sensor_mode) == 96);
static_assert(offsetof(ka_pal_ccm_3a_2_0_params, colour_ids) == 100);
static_assert(sizeof(ka_pal_ccm_3a_2_0_params) == ka_pal_payload_size_of("ccm_3a_2_0"));

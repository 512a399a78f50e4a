// The RGB-IR kernels rgb_ir_2_0, rgb_ir_2_1 and rgb_ir_2_1_bbb: the record layout the three share (the bbb
// generation with 3x3 instead of 5x5 tap tables), the configuration of each pattern class and the per-channel
// IR-model lookup.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"

#include <cstddef>
#include <cstdint>

struct ka_cmc_color_filter_record;

namespace ka_pal_rgb_ir
{

struct ir_curve
{
    int32_t x[12];
    int32_t a[11];
    int32_t b[11];
};

// The leading fields of every RGB-IR record; Taps is the size of one cell's tap table (25 or 9).
template <size_t Taps> struct common_params
{
    uint32_t bypass;
    int32_t input_cfa[16];
    int32_t output_cfa[4];
    int32_t input_height;
    int32_t input_width;
    int32_t output_height;
    int32_t output_width;
    int32_t subsampled_height;
    int32_t subsampled_width;
    int32_t ir_mode;
    int32_t ir_layout;
    int32_t interp_taps[16][Taps];
    int32_t interp_shift[16];
    int32_t aux_records_a[2][4][16];
    int32_t flags_a[2];
    int32_t crop_top;
    int32_t crop_left;
    int32_t log2_ratio_vertical;
    int32_t log2_ratio_horizontal;
    int32_t flag_b;
    int32_t ir_sigma[3];
    int32_t ir_offset[3];
    int32_t ir_height[3];
    int32_t ir_width[3];
    int32_t ir_max[3];
    ir_curve curve[3];
    int32_t aux_records_b[16][12];
    int32_t norm_recip_height;
    int32_t norm_recip_width;
    uint32_t ir_sigma_recip[3];
};
using params_5x5 = common_params<25>;
using params_3x3 = common_params<9>;
static_assert(offsetof(params_5x5, interp_shift) == 1716);
static_assert(offsetof(params_5x5, crop_top) == 2300);
static_assert(offsetof(params_5x5, curve) == 2380);
static_assert(offsetof(params_5x5, aux_records_b) == 2788);
static_assert(sizeof(params_5x5) == 3576);
static_assert(offsetof(params_3x3, interp_shift) == 692);
static_assert(offsetof(params_3x3, ir_sigma) == 1296);
static_assert(sizeof(params_3x3) == 2552);

enum class pattern_class : uint8_t
{
    bayer,
    rgb_ir_2x2,
    rgb_ir_4x4,
};

// The class of a colour-order code; a generation without a 2x2 configuration takes those codes as Bayer.
pattern_class class_of(const ka_cmc_color_filter_record *color_filter, bool has_2x2);

// Sizes, crop origin, decimation exponents and reciprocals of one resolution record.
template <size_t Taps> void write_geometry(const ka_isp_vyr_resolution_info &res, common_params<Taps> *p);

// Input colour pattern, output pattern, subsampled size, IR mode and layout and the auxiliary records of a class.
template <size_t Taps> void write_configuration(pattern_class cls, common_params<Taps> *p);

// The 5x5 tap tables and shifts of a class.
void write_taps_5x5(pattern_class cls, params_5x5 *p);
// The 3x3 tap tables and shifts of a class.
void write_taps_3x3(pattern_class cls, params_3x3 *p);

// The default IR curve into all three channels.
template <size_t Taps> void write_default_curves(common_params<Taps> *p);

// How a generation takes the IR model of a grid index.
struct model_rules
{
    bool clamp;           // limit sigma, offset, height, width and maximum to their hardware ranges
    bool base_curve_rows; // IRmodelBase selects one of the tabulated curves
};

// The IR-model arrays of a tuning input (both generations' inputs have this layout).
struct model_input
{
    const int32_t *sigma;
    const int32_t *offset;
    const int32_t *height;
    const int32_t *width;
    const int32_t *max;
    const int32_t *base;
    const int32_t *grid_indices;
};
template <typename Input> model_input model_of(const Input &input)
{
    return {input.IRmodelSigma, input.IRmodelOffset, input.IRmodelHeight,     input.IRmodelWidth,
            input.IRmodelMax,   input.IRmodelBase,   input.IRmodelGridIndices};
}

// For each colour channel the IR model of the first cell of that channel that names a grid index, then the
// reciprocals of sigma for all three channels. Channels without such a cell keep their words; a grid index
// outside 0..15 names no cell.
template <size_t Taps>
void write_ir_model(const model_input &input, const ka_cmc_color_filter_record *color_filter, bool has_2x2,
                    model_rules rules, common_params<Taps> *p);

// The computation of the 2.1 generation over its record (params_5x5 for rgb_ir_2_1, params_3x3 for the bbb
// version): the default record first, then everything the frame and the tuning give.
template <typename Params>
int32_t compute_2_1(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_rgb_ir_2_1_input *input, void *color_filter,
                    void *output);

// log2 of the smallest power of two not below n (0 for n at most 1).
int32_t ceil_log2(int32_t n);
// The normalised reciprocal of a size: the next power of two x 32768 / size, limited to 1..65536.
int32_t norm_recip(int32_t size);

} // namespace ka_pal_rgb_ir

// rgb_ir_2_0 writes the 5x5 layout alone.
using ka_pal_rgb_ir_2_0_params = ka_pal_rgb_ir::params_5x5;

// The block the later generations add after their tap layout, written by their default records alone; the two
// differ only in the count of ext_params.
template <size_t ParamWords> struct ka_pal_rgb_ir_ext_block
{
    int32_t ext_reserved[18];
    int32_t ext_sign_table[16][16];
    int32_t ext_params[ParamWords];
    int32_t recip_table[5];
    int32_t grid_shift;
    int32_t grid_width;
    int32_t grid_height;
    int32_t ir_grids[3][10][17];
};
using ka_pal_rgb_ir_ext_params = ka_pal_rgb_ir_ext_block<2>;
static_assert(offsetof(ka_pal_rgb_ir_ext_params, ext_sign_table) == 72);
static_assert(offsetof(ka_pal_rgb_ir_ext_params, recip_table) == 1104);
static_assert(offsetof(ka_pal_rgb_ir_ext_params, ir_grids) == 1136);
static_assert(offsetof(ka_pal_rgb_ir_ext_block<10>, recip_table) == 1136);
static_assert(offsetof(ka_pal_rgb_ir_ext_block<10>, ir_grids) == 1168);

struct ka_pal_rgb_ir_2_1_params
{
    ka_pal_rgb_ir::params_5x5 taps;
    ka_pal_rgb_ir_ext_params ext;
};
static_assert(offsetof(ka_pal_rgb_ir_2_1_params, ext) == 3576);
static_assert(sizeof(ka_pal_rgb_ir_2_1_params) == ka_pal_payload_size_of("rgb_ir_2_1"));

struct ka_pal_rgb_ir_2_1_bbb_params
{
    ka_pal_rgb_ir::params_3x3 taps;
    ka_pal_rgb_ir_ext_block<10> ext;
};
static_assert(offsetof(ka_pal_rgb_ir_2_1_bbb_params, ext) == 2552);
static_assert(sizeof(ka_pal_rgb_ir_2_1_bbb_params) == ka_pal_payload_size_of("rgb_ir_2_1_bbb"));

// The 193 input structures ka_pal_<k>_input, their field descriptions and their default writers.
#pragma once

#include "pal/ka_pal_input_fields.h"
#include "pal/ka_pal_registry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

struct ka_pal_context;

template <typename T, size_t N> using ka_pal_field_t = std::conditional_t<N == 1, T, T[N]>;

// A structure whose fields no kernel reads yet: its bytes only.
template <uint32_t Id> struct ka_pal_input_layout
{
    alignas(4) uint8_t bytes[ka_pal_input_rows[ka_pal_input_slot(Id)].structure_size];
};

#define KA_PAL_FIELD_MEMBER(type, name, count, lo, hi, def) ka_pal_field_t<type, count> name;
#define KA_PAL_FIELD_LAYOUT(id)                                                                                        \
    template <> struct ka_pal_input_layout<id>                                                                         \
    {                                                                                                                  \
        KA_PAL_FIELDS_##id(KA_PAL_FIELD_MEMBER)                                                                        \
    };
KA_PAL_DESCRIBED_INPUTS(KA_PAL_FIELD_LAYOUT)
#undef KA_PAL_FIELD_LAYOUT
#undef KA_PAL_FIELD_MEMBER

#define KA_PAL_INPUT_STRUCT(slot, id, name, required, size)                                                            \
    struct ka_pal_##name##_input : ka_pal_input_layout<id>                                                             \
    {                                                                                                                  \
    };                                                                                                                 \
    static_assert(sizeof(ka_pal_##name##_input) == size, "ka_pal_" #name "_input has its structure size");             \
    static_assert(std::is_standard_layout_v<ka_pal_##name##_input>);
KA_PAL_INPUT_TABLE(KA_PAL_INPUT_STRUCT)
#undef KA_PAL_INPUT_STRUCT

// Other names under which kernels and their callers know some of these structures (the HDR merge, SVE and noise
// model tuning, for one, are a single structure).
using ka_pal_awb_gains_input = ka_pal_wb_gains_ccm_input;
using ka_pal_awb_grid_size_input = ka_pal_awb_grid_input;
using ka_pal_b2i_bnr_1_0_input = ka_pal_b2i_bnr_input;
using ka_pal_b2i_dm_1_0_input = ka_pal_b2i_dm_input;
using ka_pal_b2i_sie_1_1_input = ka_pal_sharpening_osc_input;
using ka_pal_b2i_sie_usm_input = ka_pal_sharpening_input;
using ka_pal_bnlm_3_2_input = ka_pal_bnlm_plc_input;
using ka_pal_bnlm_3_input = ka_pal_bnlm_input;
using ka_pal_bpp_input = ka_pal_gdc_bpp_input;
using ka_pal_cas_1_0_input = ka_pal_cas_input;
using ka_pal_cas_lite_1_0_input = ka_pal_cas_lite_input;
using ka_pal_compand_1_0_input = ka_pal_compand_input;
using ka_pal_decompand_1_0_input = ka_pal_decompand_input;
using ka_pal_dehaze_1_0_input = ka_pal_dehaze_input;
using ka_pal_digital_gain_input = ka_pal_gain_input;
using ka_pal_disparity_input = ka_pal_vyr_disparity_input;
using ka_pal_dol_1_0_input = ka_pal_dol_input;
using ka_pal_dvs_statistics_input = ka_pal_dvsstatistics_input;
using ka_pal_enable_flag_input = ka_pal_gdc_enable_input;
using ka_pal_execution_interval_input = ka_pal_execution_input;
using ka_pal_gammastar_1_input = ka_pal_gammastar_input;
using ka_pal_gdc5_block_input = ka_pal_gdc5_mode_input;
using ka_pal_gdc5_input = ka_pal_gdc5_filter_input;
using ka_pal_gdc_lut_b_input = ka_pal_gdc_lut_4k_input;
using ka_pal_hdr_exposure_input = ka_pal_black_level_2_input;
using ka_pal_hdr_merge_input = ka_pal_sve_input;
using ka_pal_homography_input = ka_pal_pme_1_0_input;
using ka_pal_ir_model_input = ka_pal_rgb_ir_2_0_input;
using ka_pal_linearization_lut_b_input = ka_pal_linearization_luts_2_input;
using ka_pal_linearization_lut_c_input = ka_pal_linearization_luts_3_input;
using ka_pal_linearization_lut_input = ka_pal_linearization_luts_1_input;
using ka_pal_lsc_table_input = ka_pal_shading_table_input;
using ka_pal_motion_estimation_input = ka_pal_mrc_1_0_input;
using ka_pal_noise_model_input = ka_pal_sve_input;
using ka_pal_noise_reduction_level_input = ka_pal_nr_setting_input;
using ka_pal_radial_center_input = ka_pal_vcr_radial_input;
using ka_pal_rgb2yuv_b_input = ka_pal_rgb2yuv_coef_input;
using ka_pal_rgb2yuv_input = ka_pal_vyr_csc_input;
using ka_pal_rgb_ir_input = ka_pal_rgb_ir_2_0_input;
using ka_pal_sc_iefd_v2_usm_input = ka_pal_sc_iefd_v2_tool_input;
using ka_pal_shading_gray_input = ka_pal_shading_poly_bnlm_input;
using ka_pal_shading_vcud_input = ka_pal_shading_poly_vcud_input;
using ka_pal_shading_xnr_input = ka_pal_shading_poly_xnr4_input;
using ka_pal_sharpening_level_input = ka_pal_sharpening_setting_input;
using ka_pal_sve_1_0_input = ka_pal_sve_input;
using ka_pal_tnr5_3_frame_input = ka_pal_tnr5_3_framecounter_input;
using ka_pal_tnr6_osc_limits_input = ka_pal_tnr_6_0_osc_input;
using ka_pal_tnr6_scd_input = ka_pal_tnr_6_0_scd_input;
using ka_pal_vyr_blc_input = ka_pal_vyr_blc_correction_input;
using ka_pal_vyr_blc_version_input = ka_pal_zeb_version_input;
using ka_pal_xnr_5_1_bands_input = ka_pal_xnr_5_1_band_input;
using ka_pal_xnr_5_1_passthrough_input = ka_pal_xnr_5_1_band_input;
using ka_pal_xnr_5_2_bands_input = ka_pal_xnr_5_2_band_input;

enum ka_pal_field_type : uint8_t
{
    ka_pal_field_int32,
    ka_pal_field_uint32,
    ka_pal_field_float,
};

// One described field: where it lies, its element type and count and the range of every element.
struct ka_pal_field_info
{
    const char *name;
    ka_pal_field_type type;
    uint32_t count;
    uint32_t offset;
    double lo;
    double hi;
};

// The described fields of an input id in layout order; null (and 0) for a structure kept as a byte block.
const ka_pal_field_info *ka_pal_get_input_fields(uint32_t id, uint32_t *count);

// The layout letter of an input id whose field list other structures share, else 0.
char ka_pal_get_input_layout(uint32_t id);
// Distinct field lists over the catalogue: a shared list counts once.
uint32_t ka_pal_get_layout_count();

// Default forms of the field rows.
struct ka_pal_default_all
{
    double value;
};
struct ka_pal_default_values
{
    std::initializer_list<double> values;
};
struct ka_pal_default_ramp
{
    double first;
    double step;
};
// Pieces of straight lines: each quadruple (first, last, from, to) writes elements first..last on the line from
// `from` to `to` (integer fields rounded half away from zero); elements no piece names are 0.
struct ka_pal_default_lines
{
    std::initializer_list<double> quads;
};
// Element 0 is cap, element i is round(scale / sqrt(i)), at most cap.
struct ka_pal_default_inv_sqrt
{
    double scale;
    double cap;
};
// Element i is round(base * 2^(i / period)).
struct ka_pal_default_exp2
{
    double base;
    double period;
};
#define KA_PAL_ALL(v)                                                                                                  \
    ka_pal_default_all                                                                                                 \
    {                                                                                                                  \
        static_cast<double>(v)                                                                                         \
    }
#define KA_PAL_VALUES(...)                                                                                             \
    ka_pal_default_values                                                                                              \
    {                                                                                                                  \
        {                                                                                                              \
            __VA_ARGS__                                                                                                \
        }                                                                                                              \
    }
#define KA_PAL_RAMP(first, step)                                                                                       \
    ka_pal_default_ramp                                                                                                \
    {                                                                                                                  \
        static_cast<double>(first), static_cast<double>(step)                                                          \
    }

#define KA_PAL_LINES(...)                                                                                              \
    ka_pal_default_lines                                                                                               \
    {                                                                                                                  \
        {                                                                                                              \
            __VA_ARGS__                                                                                                \
        }                                                                                                              \
    }
#define KA_PAL_INV_SQRT(scale, cap)                                                                                    \
    ka_pal_default_inv_sqrt                                                                                            \
    {                                                                                                                  \
        static_cast<double>(scale), static_cast<double>(cap)                                                           \
    }
#define KA_PAL_EXP2(base, period)                                                                                      \
    ka_pal_default_exp2                                                                                                \
    {                                                                                                                  \
        static_cast<double>(base), static_cast<double>(period)                                                         \
    }

// Writes the defaults of every input id's structure; a byte block becomes zero.
#define KA_PAL_DEFAULT_SETTER(slot, id, name, required, size)                                                          \
    void ka_pal_set_input_defaults_##name(ka_pal_##name##_input *input);
KA_PAL_INPUT_TABLE(KA_PAL_DEFAULT_SETTER)
#undef KA_PAL_DEFAULT_SETTER

// The defaults of all 193 structures embedded in the context; nothing else of the context is touched.
void ka_pal_set_all_input_defaults(ka_pal_context *context);
// The defaults of one id's structure at the pointer; nothing is written for an id outside the catalogue.
void ka_pal_set_input_defaults(uint32_t id, void *input);
// Structure size of an input id, 0 outside the catalogue.
uint32_t ka_pal_get_input_size(uint32_t id);

// The input a kernel was handed, or, where it has none, local holding the structure's defaults.
template <typename Input> const Input *ka_pal_input_or_defaults(const Input *input, Input &local, void (*set)(Input *))
{
    if (input != nullptr)
    {
        return input;
    }
    set(&local);
    return &local;
}

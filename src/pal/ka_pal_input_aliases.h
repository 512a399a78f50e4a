// The ISP input structures under the names the defaults tables give them (the parameter layer's kernels know 47 of
// the 193 by shorter names, the names the structures are declared under): each row writes out the other structure
// name, its validator and its defaults writer, which forward to the declared ones.
#pragma once

#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_validators.h"

// The structure under its other name (the 17 not listed here had one already).
#define KA_PAL_INPUT_TYPE_ALIAS(declared, structure) using structure = ka_pal_##declared##_input;
// The validator and the defaults writer under the structure's other name.
#define KA_PAL_INPUT_FUNCTION_ALIAS(declared, validator, setter)                                                       \
    inline bool validator(ka_pal_##declared##_input *input)                                                            \
    {                                                                                                                  \
        return ka_pal_validate_input_##declared(input);                                                                \
    }                                                                                                                  \
    inline void setter(ka_pal_##declared##_input *input)                                                               \
    {                                                                                                                  \
        ka_pal_set_input_defaults_##declared(input);                                                                   \
    }

// Each row turns into one using-declaration, so the first gives ka_pal_acm_1_1_lut_input as
// another name for ka_pal_acm_lut_input. Both names mean the same type: pointers pass between them
// without a cast, but overloading or specialising on both would define the same thing twice. The
// macro supplies the semicolon, so the rows carry none. The function rows further down build on
// the declared names alone and do not need a type row. There, ka_pal_validate_input_acm_1_1_lut(p)
// returns what ka_pal_validate_input_acm_lut(p) returns. Those functions are inline, so several
// source files can include this header without duplicate definitions at link time.
KA_PAL_INPUT_TYPE_ALIAS(acm_lut, ka_pal_acm_1_1_lut_input)                      // input id 45599
KA_PAL_INPUT_TYPE_ALIAS(acm, ka_pal_acm_1_1_input)                              // input id 51448
KA_PAL_INPUT_TYPE_ALIAS(af_y_blending, ka_pal_af_awb_frstatistics_2_0_input)    // input id 20593
KA_PAL_INPUT_TYPE_ALIAS(awb_grid, ka_pal_awbstatistics_2_0_input)               // input id 19676
KA_PAL_INPUT_TYPE_ALIAS(b2i_sie, ka_pal_b2i_sie_1_0_input)                      // input id 22902
KA_PAL_INPUT_TYPE_ALIAS(bnlm, ka_pal_bnlm_3_0_input)                            // input id 28866
KA_PAL_INPUT_TYPE_ALIAS(bnlm_plc, ka_pal_bnlm_3_2_plc_input)                    // input id 65190
KA_PAL_INPUT_TYPE_ALIAS(dvsstatistics, ka_pal_vyr_dvsstatistics_input)          // input id 31623
KA_PAL_INPUT_TYPE_ALIAS(gdc_bpp, ka_pal_gdc4_2_bpp_input)                       // input id 7627
KA_PAL_INPUT_TYPE_ALIAS(gdc_block, ka_pal_gdc4_2_block_input)                   // input id 25255
KA_PAL_INPUT_TYPE_ALIAS(gdc_lut_4k, ka_pal_gdc_lut_1024_input)                  // input id 6292
KA_PAL_INPUT_TYPE_ALIAS(execution, ka_pal_call_interval_input)                  // input id 7495
KA_PAL_INPUT_TYPE_ALIAS(gdc_view, ka_pal_gdc5_view_fixed_input)                 // input id 63024
KA_PAL_INPUT_TYPE_ALIAS(black_level_table, ka_pal_black_level_4x4_input)        // input id 45196
KA_PAL_INPUT_TYPE_ALIAS(lca_grid, ka_pal_lca_grid_shift_input)                  // input id 31143
KA_PAL_INPUT_TYPE_ALIAS(linearization_luts_1, ka_pal_linearization_lut_a_input) // input id 25951
KA_PAL_INPUT_TYPE_ALIAS(shading_poly_bnlm, ka_pal_lsc_bnlm_input)               // input id 8767
KA_PAL_INPUT_TYPE_ALIAS(shading_poly_vcud, ka_pal_lsc_vcud_input)               // input id 33093
KA_PAL_INPUT_TYPE_ALIAS(shading_poly_xnr4, ka_pal_lsc_xnr4_input)               // input id 4787
KA_PAL_INPUT_TYPE_ALIAS(nr_setting, ka_pal_nr_level_input)                      // input id 33507
KA_PAL_INPUT_TYPE_ALIAS(sharpening_setting, ka_pal_sharpness_level_input)       // input id 35527
KA_PAL_INPUT_TYPE_ALIAS(mrc_scd, ka_pal_mrc_1_0_scd_input)                      // input id 14564
KA_PAL_INPUT_TYPE_ALIAS(black_level_2, ka_pal_hdr_black_level_input)            // input id 43060
KA_PAL_INPUT_TYPE_ALIAS(sharpening, ka_pal_sharpening_unsharp_input)            // input id 27151
KA_PAL_INPUT_TYPE_ALIAS(sharpening_osc, ka_pal_sharpening_osc_limit_input)      // input id 59701
KA_PAL_INPUT_TYPE_ALIAS(wb_gains_ccm, ka_pal_color_gains_input)                 // input id 34710
KA_PAL_INPUT_TYPE_ALIAS(xnr_5_1, ka_pal_xnr_5_1_tuning_input)                   // input id 34685
KA_PAL_INPUT_TYPE_ALIAS(xnr_5_1_band, ka_pal_xnr_5_1_config_input)              // input id 4122
KA_PAL_INPUT_TYPE_ALIAS(xnr_5_2, ka_pal_xnr_5_2_tuning_input)                   // input id 49371
KA_PAL_INPUT_TYPE_ALIAS(xnr_5_2_band, ka_pal_xnr_5_2_config_input)              // input id 12685

KA_PAL_INPUT_FUNCTION_ALIAS(acm_lut, ka_pal_validate_input_acm_1_1_lut, ka_pal_set_input_defaults_acm_1_1_lut)
KA_PAL_INPUT_FUNCTION_ALIAS(acm, ka_pal_validate_input_acm_1_1, ka_pal_set_input_defaults_acm_1_1)
KA_PAL_INPUT_FUNCTION_ALIAS(af_y_blending, ka_pal_validate_input_af_awb_frstatistics_2_0,
                            ka_pal_set_input_defaults_af_awb_frstatistics_2_0)
KA_PAL_INPUT_FUNCTION_ALIAS(awb_grid, ka_pal_validate_input_awbstatistics_2_0,
                            ka_pal_set_input_defaults_awbstatistics_2_0)
KA_PAL_INPUT_FUNCTION_ALIAS(b2i_bnr, ka_pal_validate_input_b2i_bnr_1_0, ka_pal_set_input_defaults_b2i_bnr_1_0)
KA_PAL_INPUT_FUNCTION_ALIAS(b2i_dm, ka_pal_validate_input_b2i_dm_1_0, ka_pal_set_input_defaults_b2i_dm_1_0)
KA_PAL_INPUT_FUNCTION_ALIAS(b2i_sie, ka_pal_validate_input_b2i_sie_1_0, ka_pal_set_input_defaults_b2i_sie_1_0)
KA_PAL_INPUT_FUNCTION_ALIAS(bnlm, ka_pal_validate_input_bnlm_3_0, ka_pal_set_input_defaults_bnlm_3_0)
KA_PAL_INPUT_FUNCTION_ALIAS(bnlm_plc, ka_pal_validate_input_bnlm_3_2_plc, ka_pal_set_input_defaults_bnlm_3_2_plc)
KA_PAL_INPUT_FUNCTION_ALIAS(dvsstatistics, ka_pal_validate_input_vyr_dvsstatistics,
                            ka_pal_set_input_defaults_vyr_dvsstatistics)
KA_PAL_INPUT_FUNCTION_ALIAS(gdc_bpp, ka_pal_validate_input_gdc4_2_bpp, ka_pal_set_input_defaults_gdc4_2_bpp)
KA_PAL_INPUT_FUNCTION_ALIAS(gdc_block, ka_pal_validate_input_gdc4_2_block, ka_pal_set_input_defaults_gdc4_2_block)
KA_PAL_INPUT_FUNCTION_ALIAS(gdc_lut_4k, ka_pal_validate_input_gdc_lut_1024, ka_pal_set_input_defaults_gdc_lut_1024)
KA_PAL_INPUT_FUNCTION_ALIAS(execution, ka_pal_validate_input_call_interval, ka_pal_set_input_defaults_call_interval)
KA_PAL_INPUT_FUNCTION_ALIAS(cas, ka_pal_validate_input_cas_1_0, ka_pal_set_input_defaults_cas_1_0)
KA_PAL_INPUT_FUNCTION_ALIAS(cas_lite, ka_pal_validate_input_cas_lite_1_0, ka_pal_set_input_defaults_cas_lite_1_0)
KA_PAL_INPUT_FUNCTION_ALIAS(compand, ka_pal_validate_input_compand_1_0, ka_pal_set_input_defaults_compand_1_0)
KA_PAL_INPUT_FUNCTION_ALIAS(decompand, ka_pal_validate_input_decompand_1_0, ka_pal_set_input_defaults_decompand_1_0)
KA_PAL_INPUT_FUNCTION_ALIAS(dehaze, ka_pal_validate_input_dehaze_1_0, ka_pal_set_input_defaults_dehaze_1_0)
KA_PAL_INPUT_FUNCTION_ALIAS(dol, ka_pal_validate_input_dol_1_0, ka_pal_set_input_defaults_dol_1_0)
KA_PAL_INPUT_FUNCTION_ALIAS(vyr_blc_correction, ka_pal_validate_input_vyr_blc, ka_pal_set_input_defaults_vyr_blc)
KA_PAL_INPUT_FUNCTION_ALIAS(gammastar, ka_pal_validate_input_gammastar_1, ka_pal_set_input_defaults_gammastar_1)
KA_PAL_INPUT_FUNCTION_ALIAS(gdc5_mode, ka_pal_validate_input_gdc5_block, ka_pal_set_input_defaults_gdc5_block)
KA_PAL_INPUT_FUNCTION_ALIAS(gdc5_filter, ka_pal_validate_input_gdc5, ka_pal_set_input_defaults_gdc5)
KA_PAL_INPUT_FUNCTION_ALIAS(gdc_view, ka_pal_validate_input_gdc5_view_fixed, ka_pal_set_input_defaults_gdc5_view_fixed)
KA_PAL_INPUT_FUNCTION_ALIAS(black_level_table, ka_pal_validate_input_black_level_4x4,
                            ka_pal_set_input_defaults_black_level_4x4)
KA_PAL_INPUT_FUNCTION_ALIAS(lca_grid, ka_pal_validate_input_lca_grid_shift, ka_pal_set_input_defaults_lca_grid_shift)
KA_PAL_INPUT_FUNCTION_ALIAS(linearization_luts_3, ka_pal_validate_input_linearization_lut_c,
                            ka_pal_set_input_defaults_linearization_lut_c)
KA_PAL_INPUT_FUNCTION_ALIAS(linearization_luts_1, ka_pal_validate_input_linearization_lut_a,
                            ka_pal_set_input_defaults_linearization_lut_a)
KA_PAL_INPUT_FUNCTION_ALIAS(linearization_luts_2, ka_pal_validate_input_linearization_lut_b,
                            ka_pal_set_input_defaults_linearization_lut_b)
KA_PAL_INPUT_FUNCTION_ALIAS(shading_poly_bnlm, ka_pal_validate_input_lsc_bnlm, ka_pal_set_input_defaults_lsc_bnlm)
KA_PAL_INPUT_FUNCTION_ALIAS(shading_poly_vcud, ka_pal_validate_input_lsc_vcud, ka_pal_set_input_defaults_lsc_vcud)
KA_PAL_INPUT_FUNCTION_ALIAS(shading_poly_xnr4, ka_pal_validate_input_lsc_xnr4, ka_pal_set_input_defaults_lsc_xnr4)
KA_PAL_INPUT_FUNCTION_ALIAS(gain, ka_pal_validate_input_digital_gain, ka_pal_set_input_defaults_digital_gain)
KA_PAL_INPUT_FUNCTION_ALIAS(nr_setting, ka_pal_validate_input_nr_level, ka_pal_set_input_defaults_nr_level)
KA_PAL_INPUT_FUNCTION_ALIAS(sharpening_setting, ka_pal_validate_input_sharpness_level,
                            ka_pal_set_input_defaults_sharpness_level)
KA_PAL_INPUT_FUNCTION_ALIAS(mrc_scd, ka_pal_validate_input_mrc_1_0_scd, ka_pal_set_input_defaults_mrc_1_0_scd)
KA_PAL_INPUT_FUNCTION_ALIAS(black_level_2, ka_pal_validate_input_hdr_black_level,
                            ka_pal_set_input_defaults_hdr_black_level)
KA_PAL_INPUT_FUNCTION_ALIAS(sharpening, ka_pal_validate_input_sharpening_unsharp,
                            ka_pal_set_input_defaults_sharpening_unsharp)
KA_PAL_INPUT_FUNCTION_ALIAS(sharpening_osc, ka_pal_validate_input_sharpening_osc_limit,
                            ka_pal_set_input_defaults_sharpening_osc_limit)
KA_PAL_INPUT_FUNCTION_ALIAS(vcr_radial, ka_pal_validate_input_radial_center, ka_pal_set_input_defaults_radial_center)
KA_PAL_INPUT_FUNCTION_ALIAS(rgb2yuv_coef, ka_pal_validate_input_rgb2yuv, ka_pal_set_input_defaults_rgb2yuv)
KA_PAL_INPUT_FUNCTION_ALIAS(wb_gains_ccm, ka_pal_validate_input_color_gains, ka_pal_set_input_defaults_color_gains)
KA_PAL_INPUT_FUNCTION_ALIAS(xnr_5_1, ka_pal_validate_input_xnr_5_1_tuning, ka_pal_set_input_defaults_xnr_5_1_tuning)
KA_PAL_INPUT_FUNCTION_ALIAS(xnr_5_1_band, ka_pal_validate_input_xnr_5_1_config,
                            ka_pal_set_input_defaults_xnr_5_1_config)
KA_PAL_INPUT_FUNCTION_ALIAS(xnr_5_2, ka_pal_validate_input_xnr_5_2_tuning, ka_pal_set_input_defaults_xnr_5_2_tuning)
KA_PAL_INPUT_FUNCTION_ALIAS(xnr_5_2_band, ka_pal_validate_input_xnr_5_2_config,
                            ka_pal_set_input_defaults_xnr_5_2_config)

#undef KA_PAL_INPUT_TYPE_ALIAS
#undef KA_PAL_INPUT_FUNCTION_ALIAS

// The layout the four output scalers' inputs share (dp, dp 1.1, ppp and ppp 1.1 have one field list).
using ka_pal_sc_outputscaler_input = ka_pal_input_layout<14759>;
// The alias above names the layout of input id 14759, whose list has three one-element int32_t
// fields. The check stops the build if the scaler structure named here ever grows or shrinks apart
// from that layout, for example when a field is added to one of them alone. It compares sizes
// only. That names, order and ranges agree too comes from the field lists, where ids 21930, 30056
// and 38421 forward to the list of 14759. A scaler that needs a field of its own can no longer be
// handled through this alias.
static_assert(sizeof(ka_pal_sc_outputscaler_input) == sizeof(ka_pal_sc_outputscaler_ppp_1_1_input));

// The by-id selector under the name the kernel-table builder's callers give it.
inline void ka_pal_set_input_defaults_by_id(uint32_t id, void *input)
{
    // The id alone tells the selector which structure the untyped pointer leads to, so the
    // compiler cannot catch a mismatch. The caller must pass storage that belongs to that id and
    // is large enough for it. The sizes lie far apart: id 20593 has a single int32_t, while id
    // 12936 has four tables of 16384 floats and three int32_t, which is 262156 bytes of fields.
    // Writing the second set of defaults into storage meant for the first would run far past its
    // end. Nothing is returned, so a caller learns nothing here about whether the id was known.
    ka_pal_set_input_defaults(id, input);
}

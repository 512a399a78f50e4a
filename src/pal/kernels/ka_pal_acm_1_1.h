// The record of the hue-sector colour correction block: one 3x3 matrix per hue sector (or a single matrix), two
// 9x9 chroma and luma adaptation tables and the sensor's compand and decompand curves.
#pragma once

#include "pal/ka_pal_class_kernel.h"

#include <cstddef>
#include <cstdint>

// The sensor's compand and decompand curves as the record carries them; the 13th x knot has no y or slope.
struct ka_pal_acm_1_1_curves
{
    // Start of each segment on the linear side, plus the end of the last one; the default curve
    // ends at 16777215, the 24-bit maximum.
    uint32_t compand_x[13];
    // Output value at the start of each segment.
    uint32_t compand_y[12];
    // In the default curve 16384 stands for a slope of 1. Its second segment rises 2303 over 8192
    // inputs, and 2303 / 8192 * 16384 = 4606.
    uint32_t compand_slope[12];
    // Knots on the companded side; in the default curves these are the compand y values closed by
    // 32767.
    uint32_t decompand_x[13];
    uint32_t decompand_y[12];
    // In the default curve 64 stands for a slope of 1: the second segment rises 8192 over 2303,
    // which gives 227 after truncation.
    uint32_t decompand_slope[12];
};

// A record of 552 32-bit words with its layout pinned by the assertions below. The stream constant
// fills the reserved and fixed words, the curves and the offset; the per-frame step fills the
// rest.
struct ka_pal_acm_1_1_params
{
    uint32_t bypass;
    uint32_t enable_chroma_adaptation_lut;
    uint32_t enable_luma_adaptation_lut;
    uint32_t reserved_0[3];
    uint32_t number_of_sectors; // 1 (single matrix) or 24
    // The caller's grid points shifted right by three, at most 4095.
    uint32_t lut_chroma_axis_grid[9];
    // One per gap between grid points: 2^20 divided by the unshifted width, limited to
    // -8192..8191.
    int32_t lut_chroma_axis_slopes[8];
    uint32_t lut_luma_axis_grid[9];
    int32_t lut_luma_axis_slopes[8];
    // Row by row, nine per sector: element e of sector s is entry 9 * s + e. With a single matrix
    // only the first nine are used and the rest are zero.
    int32_t ccm_matrices[216];
    uint32_t hue_of_sectors[24]; // 12288 = 360 degrees
    // One index per boundary and a 25th for the hues beyond the last; all zero with a single
    // matrix.
    uint32_t sector_map[25];
    uint32_t reserved_1[3];
    uint32_t fixed_words[3];
    // A 9x9 table with entries from 0 to 511; zeroed with a single matrix.
    uint32_t chroma_adaptation_lut[81];
    // Signed, from -4096 to 4095; zeroed with a single matrix.
    int32_t luma_adaptation_lut[81];
    uint32_t ccm_scale_select; // 0: matrices scaled by 2048, 1: by 1024
    uint32_t companding_enable;
    ka_pal_acm_1_1_curves curves;
    int32_t curve_offset;
    // 1 only for usable curves with an offset above zero.
    uint32_t curve_offset_enable;
};
// A field that is added, resized or moved breaks one of these checks at compile time instead of
// silently shifting the words after it.
static_assert(sizeof(ka_pal_acm_1_1_params) == 2208 && sizeof(ka_pal_acm_1_1_params) / 4 == 552);
static_assert(offsetof(ka_pal_acm_1_1_params, bypass) == 0);
static_assert(offsetof(ka_pal_acm_1_1_params, enable_chroma_adaptation_lut) == 4);
static_assert(offsetof(ka_pal_acm_1_1_params, enable_luma_adaptation_lut) == 8);
static_assert(offsetof(ka_pal_acm_1_1_params, reserved_0) == 12);
static_assert(offsetof(ka_pal_acm_1_1_params, number_of_sectors) == 24);
static_assert(offsetof(ka_pal_acm_1_1_params, lut_chroma_axis_grid) == 28);
static_assert(offsetof(ka_pal_acm_1_1_params, lut_chroma_axis_slopes) == 64);
static_assert(offsetof(ka_pal_acm_1_1_params, lut_luma_axis_grid) == 96);
static_assert(offsetof(ka_pal_acm_1_1_params, lut_luma_axis_slopes) == 132);
static_assert(offsetof(ka_pal_acm_1_1_params, ccm_matrices) == 164);
static_assert(offsetof(ka_pal_acm_1_1_params, hue_of_sectors) == 1028);
static_assert(offsetof(ka_pal_acm_1_1_params, sector_map) == 1124);
static_assert(offsetof(ka_pal_acm_1_1_params, reserved_1) == 1224);
static_assert(offsetof(ka_pal_acm_1_1_params, fixed_words) == 1236);
static_assert(offsetof(ka_pal_acm_1_1_params, chroma_adaptation_lut) == 1248);
static_assert(offsetof(ka_pal_acm_1_1_params, luma_adaptation_lut) == 1572);
static_assert(offsetof(ka_pal_acm_1_1_params, ccm_scale_select) == 1896);
static_assert(offsetof(ka_pal_acm_1_1_params, companding_enable) == 1900);
static_assert(offsetof(ka_pal_acm_1_1_params, curves) + offsetof(ka_pal_acm_1_1_curves, compand_x) == 1904);
static_assert(offsetof(ka_pal_acm_1_1_params, curves) + offsetof(ka_pal_acm_1_1_curves, compand_y) == 1956);
static_assert(offsetof(ka_pal_acm_1_1_params, curves) + offsetof(ka_pal_acm_1_1_curves, compand_slope) == 2004);
static_assert(offsetof(ka_pal_acm_1_1_params, curves) + offsetof(ka_pal_acm_1_1_curves, decompand_x) == 2052);
static_assert(offsetof(ka_pal_acm_1_1_params, curves) + offsetof(ka_pal_acm_1_1_curves, decompand_y) == 2104);
static_assert(offsetof(ka_pal_acm_1_1_params, curves) + offsetof(ka_pal_acm_1_1_curves, decompand_slope) == 2152);
static_assert(offsetof(ka_pal_acm_1_1_params, curve_offset) == 2200);
static_assert(offsetof(ka_pal_acm_1_1_params, curve_offset_enable) == 2204);

// The curves written when the sensor's are not usable.
extern const ka_pal_acm_1_1_curves ka_pal_acm_1_1_default_curves;

namespace pal
{

class ka_pal_acm_1_1_output : public PalOutput<ka_pal_acm_1_1_params>
{
};

// Declares no data members of its own, so each step works from its arguments and the output record
// alone.
class PalKernel_acm_1_1 : public PalClassKernel<PalKernel_acm_1_1, ka_pal_acm_1_1_output, ka_pal_kernel_of("acm_1_1")>
{
  public:
    int32_t ka_pac_compute_acm_1_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                   const ka_pal_acm_input *acm, const ka_pal_ccm_gains_input *gains,
                                                   const ka_pal_acm_lut_input *lut,
                                                   const ka_pal_media_format_input *media_format, void *compand,
                                                   void *decompand, PalOutputObject *output);
    // Takes the same parameters as the stream constant, which lets both sit in one table; the two
    // curve pointers are not read.
    int32_t ka_pac_compute_acm_1_1_per_frame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_acm_input *acm,
                                             const ka_pal_ccm_gains_input *gains, const ka_pal_acm_lut_input *lut,
                                             const ka_pal_media_format_input *media_format, void *compand,
                                             void *decompand, PalOutputObject *output);

    // Pairs each step with its change test. The per-frame step uses alwaysChanged, as no earlier
    // inputs are kept here to compare with.
    static std::array<PacEntry, 2> pacs()
    {
        return std::array<PacEntry, 2>{{
            {&PalKernel_acm_1_1::ka_pac_compute_acm_1_1_stream_constant, nullptr},
            {&PalKernel_acm_1_1::ka_pac_compute_acm_1_1_per_frame, &PalKernel_acm_1_1::alwaysChanged},
        }};
    }
};

} // namespace pal

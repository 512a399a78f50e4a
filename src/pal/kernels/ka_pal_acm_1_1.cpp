// The acm_1_1 kernel: the stream constant carries the sensor's companding curves, the per-frame step the sector
// matrices (or the single colour correction matrix), the hue layout and the adaptation tables.
#include "pal/kernels/ka_pal_acm_1_1.h"

#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Fills the colour correction record in two steps that write separate fields, apart from bypass.
// The stream constant writes the companding curves, offset and constant words; the per-frame step
// writes the matrices, hue layout, adaptation tables and bypass. Both start in checked_payload,
// which may settle the result before any computing. The per-frame step converts copies of the
// sector matrices and the single matrix to the frame's colour space, then takes the single-matrix
// route if all 24 sector matrices are identity and the sector route otherwise. Coefficients on
// either route pass through quantise and then clamp_coefficient. The table below is copied whole
// when the sensor's curves are not usable.
const ka_pal_acm_1_1_curves ka_pal_acm_1_1_default_curves = {
    {0, 8192, 16384, 32768, 65536, 131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608, 16777215},
    {0, 8192, 10495, 12798, 15100, 17400, 19696, 21984, 24256, 26496, 28672, 30720},
    {16384, 4606, 2303, 1151, 575, 287, 143, 71, 35, 17, 8, 4},
    {0, 8192, 10495, 12798, 15100, 17400, 19696, 21984, 24256, 26496, 28672, 30720, 32767},
    {0, 8192, 16384, 32768, 65536, 131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608},
    {64, 227, 455, 911, 1823, 3653, 7332, 14768, 29959, 61680, 131072, 262144},
};

namespace pal
{
namespace
{

using Kernel = PalKernel_acm_1_1;
// Fixes the array sizes used below: 24 matrices of 9 coefficients are the 216 entries of
// ccm_matrices.
constexpr int32_t kSectors = 24;
// The range of a signed 14-bit field, used for matrix coefficients and for axis slopes.
constexpr int32_t kCoefficientLow = -8192, kCoefficientHigh = 8191;

// The checks both steps start with: the payload to compute into, or null once the result is settled in *status
// (-1 without an output; 0 with bypass written for a missing descriptor, a disabled kernel or a missing input).
ka_pal_acm_1_1_params *checked_payload(const ka_isp_vyr_run_kernels *run_kernel, bool inputs_present,
                                       PalOutputObject *output, int32_t *status)
{
    ka_pal_acm_1_1_params *params = Kernel::payloadOf(output);
    if (params == nullptr)
    {
        *status = -1;
        return nullptr;
    }
    *status = 0;
    if (run_kernel == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: acm_1_1: mandatory parameters missing. run_kernels uses defaults");
    }
    // The null test comes first because enable is read through the same pointer.
    if (run_kernel == nullptr || run_kernel->enable == 0 || !inputs_present)
    {
        // Only bypass is written on this path; the other fields of the record keep what they held.
        params->bypass = 1;
        return nullptr;
    }
    return params;
}

// The source is untyped, so the compiler cannot check Element: it has to match the stored width of
// the array, or the wrong bytes are read.
template <typename Element> void widen(const void *from, uint32_t *to, size_t count)
{
    const Element *elements = static_cast<const Element *>(from);
    std::transform(elements, elements + count, to, [](Element e) { return static_cast<uint32_t>(e); });
}

// Both curve objects come from one companding record; only a complete twelve-segment pair is taken, and only
// the knots the record has room for are read.
bool curves_usable(const ka_cmc_compand_curve *compand, const ka_cmc_compand_curve *decompand)
{
    const auto usable = [](const ka_cmc_compand_curve *c) {
        return c != nullptr && c->enabled == 1 && c->segment_count == 12 && c->x != nullptr && c->y != nullptr &&
               c->slope != nullptr;
    };
    // The offset is compared last because both pointers are known to be non-null only after the
    // two usable() tests. The record has one curve_offset for the pair, so curves with different
    // offsets are refused.
    return usable(compand) && usable(decompand) && compand->curve_offset == decompand->curve_offset;
}

// Quantisation of a set of coefficients: the scale follows the largest finite magnitude (a NaN or an infinity
// does not choose it); each coefficient is rounded half away from zero at that scale, non-finite ones going to
// the field's bounds.
struct quantised
{
    // Steps per 1.0: 2048 or 1024.
    int32_t scale;
    // The record's code for that scale: 0 for 2048, 1 for 1024.
    uint32_t scale_select;
};
quantised quantise(const float *coefficients, size_t count, int32_t *out)
{
    // Stays 0 if no coefficient is finite, which then picks the finer scale of 2048.
    float largest = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        if (std::isfinite(coefficients[i]))
        {
            largest = std::max(largest, std::fabs(coefficients[i]));
        }
    }
    // At 2048 the 14-bit field reaches just under 4.0: 3.5 becomes 7168 and fits, while 4.0 would
    // become 8192, one above the limit. At 1024 the same 4.0 is 4096, and the range grows to just
    // under 8.0.
    const quantised q = largest < 4.0f ? quantised{2048, 0} : quantised{1024, 1};
    for (size_t i = 0; i < count; ++i)
    {
        // The bounds here are those of int32_t, not of the field, so the result can still be too
        // large for the record; callers finish with clamp_coefficient.
        out[i] = ka_pal_round_to<int32_t>(coefficients[i] * static_cast<float>(q.scale), INT32_MIN, INT32_MAX);
    }
    return q;
}

// Kept apart from quantise so that write_single_matrix can correct its row sums on the unclamped
// values first.
int32_t clamp_coefficient(int32_t v)
{
    return std::clamp(v, kCoefficientLow, kCoefficientHigh);
}

// Tests all 24 matrices whatever sector count the caller gave, and decides between the two routes
// of the per-frame step.
bool all_identity(const float (*matrices)[9])
{
    // About 0.0000019, far below one quantisation step of 1/2048, so a matrix that passes would
    // also quantise to identity.
    constexpr float tolerance = 0x1p-19f;
    for (int32_t s = 0; s < kSectors; ++s)
    {
        for (int32_t e = 0; e < 9; ++e)
        {
            // Elements 0, 4 and 8 are the diagonal of a 3x3 matrix stored row by row.
            const float identity = (e % 4 == 0) ? 1.0f : 0.0f;
            // Written as a negated "less than" so that a NaN, for which every comparison is false,
            // counts as not identity.
            if (!(std::fabs(matrices[s][e] - identity) < tolerance))
            {
                return false;
            }
        }
    }
    return true;
}

// Grid points in the record's 12-bit range and the inverse widths of the eight segments between them.
void write_axis(const int32_t grid[9], uint32_t out_grid[9], int32_t out_slopes[8])
{
    for (int k = 0; k < 9; ++k)
    {
        // Drops three bits, so 32767 becomes 4095. A negative point turns into a huge unsigned
        // value and ends at 4095 too.
        out_grid[k] = std::min(static_cast<uint32_t>(grid[k]) >> 3, 4095u);
    }
    for (int k = 0; k < 8; ++k)
    {
        // The width comes from the unshifted points, so the slopes keep the three bits that the
        // stored grid loses.
        const float d = static_cast<float>(grid[k + 1] - grid[k]);
        // Two equal neighbouring points would divide by zero below; such a segment gets the lowest
        // slope value instead.
        if (d == 0.0f)
        {
            out_slopes[k] = kCoefficientLow;
            continue;
        }
        // This is 2^20 / d: a width of 4096 gives 256. Widths from 1 to 128 reach 8192 or more and
        // saturate at 8191.
        const float s = (1024.0f / d) * 1024.0f;
        // The last segment is truncated while the first seven are rounded: a width of 3000 gives
        // 349.5, stored as 350 in segments 0 to 6 but as 349 in segment 7.
        out_slopes[k] = k < 7 ? ka_pal_round_to<int32_t>(s, kCoefficientLow, kCoefficientHigh)
                              : ka_pal_trunc_to<int32_t>(s, kCoefficientLow, kCoefficientHigh);
    }
}

// Hue in degrees as a boundary on the 12288-step circle; a NaN gives 0, an infinity the circle's end.
int32_t hue_boundary(float degrees)
{
    // The factor is 12288 / 360, so 90 degrees becomes 3072. Negative hues end at 0 and hues above
    // 360 at 12288.
    return ka_pal_round_to<int32_t>(degrees * 34.133335f, 0, 12288);
}

// The boundary halfway between a hue and the end of the circle: 345 degrees is 11776, and (11776 +
// 12288) / 2 gives 12032, or 352.5 degrees.
int32_t hue_midpoint(float degrees)
{
    const int32_t q = hue_boundary(degrees);
    return q >= 12288 ? 12288 : std::min((std::max(q, 0) + 12288) / 2, 12288);
}

// Lays out 24 boundaries and a 25-entry map of input sector indices, the last entry covering the
// wrap past the final boundary. The matrices stay in input order, so any shift of the hues has to
// be mirrored in the map. The tests for 360 and 0 are exact, and 360 in the last place wins if
// both hold.
void write_hue_layout(const float hues[24], uint32_t out[24], uint32_t map[25])
{
    if (hues[23] == 360.0f)
    {
        for (int i = 0; i < 23; ++i)
        {
            out[i] = static_cast<uint32_t>(hue_boundary(hues[i]));
        }
        // The last hue sits on the circle's end, so a midpoint replaces it. With hues 15, 30 to
        // 360, out ends in 11776, 12032 and the map in 23, 23.
        out[23] = static_cast<uint32_t>(hue_midpoint(hues[22]));
        for (uint32_t i = 0; i < 24; ++i)
        {
            map[i] = i;
        }
        map[24] = 23;
    }
    else if (hues[0] == 0.0f)
    {
        // A first hue of 0 is left out and the others move down one place. With hues 0, 15 to 345,
        // out starts at 512 and ends in 11776, 12032, while the map runs 1 to 23 and then 0, 0.
        for (int i = 0; i < 23; ++i)
        {
            out[i] = static_cast<uint32_t>(hue_boundary(hues[i + 1]));
        }
        out[23] = static_cast<uint32_t>(hue_midpoint(hues[23]));
        for (uint32_t i = 0; i < 23; ++i)
        {
            map[i] = i + 1;
        }
        map[23] = map[24] = 0;
    }
    else
    {
        for (int i = 0; i < 24; ++i)
        {
            out[i] = static_cast<uint32_t>(hue_boundary(hues[i]));
        }
        for (uint32_t i = 0; i < 24; ++i)
        {
            map[i] = i;
        }
        // Past the last hue the circle wraps round to the first sector.
        map[24] = 0;
    }
}

void write_single_matrix(const float gains[9], ka_pal_acm_1_1_params *params)
{
    // Everything that belongs to the sector route is cleared, so that no values from an earlier
    // frame remain in the record.
    params->enable_chroma_adaptation_lut = params->enable_luma_adaptation_lut = 0;
    std::fill(std::begin(params->chroma_adaptation_lut), std::end(params->chroma_adaptation_lut), 0u);
    std::fill(std::begin(params->luma_adaptation_lut), std::end(params->luma_adaptation_lut), 0);
    std::fill(std::begin(params->lut_chroma_axis_grid), std::end(params->lut_chroma_axis_grid), 0u);
    std::fill(std::begin(params->lut_luma_axis_grid), std::end(params->lut_luma_axis_grid), 0u);
    std::fill(std::begin(params->lut_chroma_axis_slopes), std::end(params->lut_chroma_axis_slopes), 0);
    std::fill(std::begin(params->lut_luma_axis_slopes), std::end(params->lut_luma_axis_slopes), 0);
    params->number_of_sectors = 1;
    int32_t q[9];
    const quantised scale = quantise(gains, 9, q);
    params->ccm_scale_select = scale.scale_select;
    // Each row sums to unity gain; rounding may leave it one step off, which the middle coefficient takes.
    for (int r = 0; r < 3; ++r)
    {
        // Summed in 64 bits because quantise can return the int32_t limits, and three of those
        // would overflow. Example: three gains of 1/3 each round to 683 and sum to 2049, so the
        // middle one drops to 682 and the row is 2048 again.
        const int64_t sum = int64_t{q[3 * r]} + q[3 * r + 1] + q[3 * r + 2];
        if (sum < scale.scale)
        {
            // Stops at the limit because adding one to INT32_MAX is undefined behaviour.
            q[3 * r + 1] = q[3 * r + 1] == INT32_MAX ? INT32_MAX : q[3 * r + 1] + 1;
        }
        else if (sum > scale.scale)
        {
            q[3 * r + 1] = q[3 * r + 1] == INT32_MIN ? INT32_MIN : q[3 * r + 1] - 1;
        }
    }
    std::fill(std::begin(params->ccm_matrices), std::end(params->ccm_matrices), 0);
    // Only the first nine entries are used; the line above has zeroed the other 207.
    std::transform(q, q + 9, params->ccm_matrices, clamp_coefficient);
    std::fill(std::begin(params->hue_of_sectors), std::end(params->hue_of_sectors), 0u);
    std::fill(std::begin(params->sector_map), std::end(params->sector_map), 0u);
}

void write_sectors(const ka_pal_acm_input &acm, int32_t sectors, const ka_pal_acm_lut_input &lut,
                   ka_pal_acm_1_1_params *params)
{
    params->enable_chroma_adaptation_lut = static_cast<uint32_t>(lut.enable_chroma_adaptation_lut);
    params->enable_luma_adaptation_lut = static_cast<uint32_t>(lut.enable_luma_adaptation_lut);
    for (int i = 0; i < 81; ++i)
    {
        // Chroma entries are unsigned 9-bit values, luma entries signed 13-bit ones.
        params->chroma_adaptation_lut[i] = static_cast<uint32_t>(std::clamp(lut.chroma_adaptation_lut[i], 0, 511));
        params->luma_adaptation_lut[i] = std::clamp(lut.luma_adaptation_lut[i], -4096, 4095);
    }
    write_axis(lut.lut_chroma_axis_grid, params->lut_chroma_axis_grid, params->lut_chroma_axis_slopes);
    write_axis(lut.lut_luma_axis_grid, params->lut_luma_axis_grid, params->lut_luma_axis_slopes);
    params->number_of_sectors = kSectors;
    // The tables and axes above are kept with any sector count; the matrices, hues and map are
    // written only for exactly 24.
    if (sectors != kSectors)
    {
        ka_log_write(0, "REZIR: ERROR: ACM number of sectors must be 24! Taking default configuration values!");
        params->ccm_scale_select = 0;
        std::fill(std::begin(params->ccm_matrices), std::end(params->ccm_matrices), 0);
        std::fill(std::begin(params->hue_of_sectors), std::end(params->hue_of_sectors), 0u);
        std::fill(std::begin(params->sector_map), std::end(params->sector_map), 0u);
        return;
    }
    int32_t q[216];
    // One scale serves all 216 coefficients, so a single 4.5 in one sector moves every matrix to
    // 1024.
    params->ccm_scale_select = quantise(&acm.ccm_matrices[0], 216, q).scale_select;
    std::transform(q, q + 216, params->ccm_matrices, clamp_coefficient);
    write_hue_layout(acm.hue_of_sectors, params->hue_of_sectors, params->sector_map);
}

} // namespace

// Needs all four frame inputs to be present although it reads none of their values; the record
// depends only on the two curves.
int32_t PalKernel_acm_1_1::ka_pac_compute_acm_1_1_stream_constant(
    const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_acm_input *acm, const ka_pal_ccm_gains_input *gains,
    const ka_pal_acm_lut_input *lut, const ka_pal_media_format_input *media_format, void *compand, void *decompand,
    PalOutputObject *output)
{
    int32_t status = 0;
    ka_pal_acm_1_1_params *params = checked_payload(
        run_kernel, acm != nullptr && gains != nullptr && lut != nullptr && media_format != nullptr, output, &status);
    if (params == nullptr)
    {
        return status;
    }
    std::fill(std::begin(params->reserved_0), std::end(params->reserved_0), 0u);
    std::fill(std::begin(params->reserved_1), std::end(params->reserved_1), 0u);
    std::fill(std::begin(params->fixed_words), std::end(params->fixed_words), 85u);

    const auto *c = static_cast<const ka_cmc_compand_curve *>(compand);
    const auto *d = static_cast<const ka_cmc_compand_curve *>(decompand);
    if (curves_usable(c, d))
    {
        params->companding_enable = 1;
        // The element widths mirror each other: the linear side, compand x and decompand y, is 32
        // bits wide and the companded side 16. Thirteen x knots go with twelve y values and
        // slopes.
        widen<uint32_t>(c->x, params->curves.compand_x, 13);
        widen<uint16_t>(c->y, params->curves.compand_y, 12);
        widen<uint16_t>(c->slope, params->curves.compand_slope, 12);
        widen<uint16_t>(d->x, params->curves.decompand_x, 13);
        widen<uint32_t>(d->y, params->curves.decompand_y, 12);
        widen<uint32_t>(d->slope, params->curves.decompand_slope, 12);
        params->curve_offset = c->curve_offset;
        // A negative offset is stored but does not set the flag.
        params->curve_offset_enable = c->curve_offset > 0 ? 1 : 0;
    }
    else
    {
        params->companding_enable = 0;
        // The curves are filled in even with companding off, so the record never carries leftover
        // knots.
        params->curves = ka_pal_acm_1_1_default_curves;
        params->curve_offset = 0;
        params->curve_offset_enable = 0;
    }
    return 0;
}

int32_t PalKernel_acm_1_1::ka_pac_compute_acm_1_1_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                                            const ka_pal_acm_input *acm,
                                                            const ka_pal_ccm_gains_input *gains,
                                                            const ka_pal_acm_lut_input *lut,
                                                            const ka_pal_media_format_input *media_format, void *,
                                                            void *, PalOutputObject *output)
{
    int32_t status = 0;
    ka_pal_acm_1_1_params *params = checked_payload(
        run_kernel, acm != nullptr && gains != nullptr && lut != nullptr && media_format != nullptr, output, &status);
    if (params == nullptr)
    {
        return status;
    }
    // Copies, because the conversions below work in place and the inputs are const.
    ka_pal_acm_input sectors = *acm;
    ka_pal_ccm_gains_input single = *gains;
    // Keeps the conversion inside the array: 0 becomes 1 and 30 becomes 24. The sector route sees
    // this clamped count, not the caller's.
    const int32_t n = std::clamp(sectors.number_of_sectors, 1, kSectors);
    auto *matrices = reinterpret_cast<float(*)[9]>(sectors.ccm_matrices);
    if (sectors.bypass == 0)
    {
        ka_pal_block_utils::convert_matrices_gamut(matrices, n, media_format->colorspace,
                                                   sectors.ccm_matrices_media_format);
    }
    else
    {
        // Sets all 24 rather than n, so that all_identity holds and a bypassed block takes the
        // single-matrix route.
        ka_pal_block_utils::set_matrices_identity(matrices, kSectors);
    }
    auto *gain_matrix = reinterpret_cast<float(*)[9]>(single.ccm_gains);
    ka_pal_block_utils::convert_matrices_gamut(gain_matrix, 1, media_format->colorspace, single.ccm_gains_media_format);
    params->bypass = static_cast<uint32_t>(sectors.bypass);
    // Tested after the conversion, so the converted matrices decide. The gains reach the record
    // only on the single-matrix route.
    if (all_identity(matrices))
    {
        write_single_matrix(single.ccm_gains, params);
    }
    else
    {
        write_sectors(sectors, n, *lut, params);
    }
    return 0;
}

} // namespace pal

KA_PAL_CLASS_KERNEL(acm_1_1, pal::PalKernel_acm_1_1, pal::ka_pal_acm_1_1_output)

// The vyr_acm kernel: one colour matrix per hue sector round the hue circle, with the chroma and luma adaptation
// tables; when every sector matrix is the identity the record carries the single global colour matrix instead.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{

// Builds the hue-sector colour record from copies of the tuning whose matrices are first converted
// to the target colour space. The 24 sector matrices are then tested against the identity: if all
// match, the global matrix goes into sector 0 with default axes and flat tables; otherwise sector
// matrices, hues and the tuned tables are written. A sector count below 24 then gives identity
// matrices in the default layout. matrix_q10 has to tell the scale of the stored matrices, 0 for
// Q11 and 1 for Q10. Hues count 12288 to the circle, 512 to 15 degrees.
constexpr int32_t kSectors = 24;
constexpr int32_t kHueFull = 12288; // 360 degrees

// The asserts below pin the layout, so a field can be added or resized only along with them.
// sector_index has one entry more than there are sectors, to close the circle.
struct ka_pal_vyr_acm_params
{
    uint32_t bypass;
    uint32_t enable_chroma_lut;
    uint32_t enable_luma_lut;
    uint32_t kernel_metadata;
    uint32_t reserved[2];
    uint32_t sector_count;
    uint32_t chroma_axis_grid[9];
    int32_t chroma_axis_slope[8];
    uint32_t luma_axis_grid[9];
    int32_t luma_axis_slope[8];
    int32_t sector_matrices[kSectors * 9];
    uint32_t sector_hue[kSectors];
    uint32_t sector_index[kSectors + 1];
    uint32_t aux_offsets[3];
    uint32_t aux_weights[3];
    uint32_t chroma_lut[81];
    int32_t luma_lut[81];
    uint32_t matrix_q10;
};
static_assert(offsetof(ka_pal_vyr_acm_params, sector_matrices) == 164);
static_assert(offsetof(ka_pal_vyr_acm_params, sector_index) == 1124);
static_assert(offsetof(ka_pal_vyr_acm_params, chroma_lut) == 1248);
static_assert(offsetof(ka_pal_vyr_acm_params, matrix_q10) == 1896);

// The matrices' scale: Q10 once a coefficient reaches 4.0, else Q11.
int32_t matrix_scale(const float *values, int32_t count, uint32_t *q10)
{
    // 2048 times 4.0 is 8192, one past the 8191 limit of a stored coefficient, hence the switch to
    // Q10. One scale covers all the values passed, so matrices sharing a record must be passed
    // together.
    float largest = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        largest = std::max(largest, std::fabs(values[i]));
    }
    *q10 = largest >= 4.0f ? 1 : 0;
    return *q10 != 0 ? 1024 : 2048;
}

// Evenly spaced axes, flat adaptation tables and sectors every 15 degrees from 15, the last ending the circle.
void write_default_layout(ka_pal_vyr_acm_params *p)
{
    for (int32_t i = 0; i < 9; ++i)
    {
        // Gives 0, 511, 1023 and so on to 4095, the last 12-bit value.
        p->chroma_axis_grid[i] = p->luma_axis_grid[i] = static_cast<uint32_t>(std::max(512 * i - 1, 0));
    }
    // 256 is the slope write_axis gives an interval of 4096: 1048576 / 4096.
    std::fill(std::begin(p->chroma_axis_slope), std::end(p->chroma_axis_slope), 256);
    std::fill(std::begin(p->luma_axis_slope), std::end(p->luma_axis_slope), 256);
    for (int32_t k = 0; k < kSectors - 1; ++k)
    {
        p->sector_hue[k] = static_cast<uint32_t>(512 * (k + 1));
        p->sector_index[k] = static_cast<uint32_t>(k + 1);
    }
    // Halfway between the previous hue, 11776, and 12288, as write_sector_hues places it.
    p->sector_hue[kSectors - 1] = 12032;
    p->sector_index[kSectors - 1] = p->sector_index[kSectors] = 0;
}

// The global matrix in sector 0, each row corrected by one step toward a unit sum.
void write_global_matrix(const float ccm[9], ka_pal_vyr_acm_params *p)
{
    const int32_t scale = matrix_scale(ccm, 9, &p->matrix_q10);
    int32_t q[9];
    for (int32_t i = 0; i < 9; ++i)
    {
        // The wide bounds keep the sum of three coefficients inside 32 bits; the 8191 limit is
        // applied after the row correction.
        q[i] = ka_pal_round_to<int32_t>(ccm[i] * static_cast<float>(scale), -(1 << 28), 1 << 28);
    }
    for (int32_t row = 0; row < 3; ++row)
    {
        const int32_t sum = q[3 * row] + q[3 * row + 1] + q[3 * row + 2];
        if (sum != scale)
        {
            // Three coefficients of 1/3 round to 683 each in Q11 and sum to 2049, so the middle
            // one drops to 682. A larger miss still moves by one.
            q[3 * row + 1] += sum < scale ? 1 : -1;
        }
    }
    for (int32_t i = 0; i < 9; ++i)
    {
        p->sector_matrices[i] = std::clamp(q[i], -8192, 8191);
    }
}

int32_t hue_position(float degrees)
{
    // The factor is 12288 / 360, so 90 degrees gives 3072; angles outside 0 to 360 are held at the
    // ends.
    return ka_pal_round_to<int32_t>(static_cast<double>(degrees * 34.133335f), 0, kHueFull);
}

void write_sector_hues(const float hue[kSectors], ka_pal_vyr_acm_params *p)
{
    // The compare is exact, so a last hue of 359.99 does not close the circle. When the list has
    // both 0 first and 360 last, 360 wins.
    const bool closes = hue[kSectors - 1] == 360.0f;
    const bool opens = hue[0] == 0.0f && !closes;
    if (closes || opens)
    {
        // The last sector ends halfway between the one before it and the full circle.
        const int32_t from = opens ? 1 : 0;
        // With 0 first, that hue is skipped and entry k takes hue and matrix k + 1; with 360 last,
        // the loop stops before it. Either way 23 hues are stored and the last slot is computed.
        for (int32_t k = 0; k < kSectors - 1; ++k)
        {
            p->sector_hue[k] = static_cast<uint32_t>(hue_position(hue[k + from]));
            p->sector_index[k] = static_cast<uint32_t>(k + from);
        }
        p->sector_hue[kSectors - 1] = (p->sector_hue[kSectors - 2] + kHueFull) >> 1;
        // The last two entries name the matrix of the dropped hue: 23 for 360 degrees, 0 for 0
        // degrees.
        p->sector_index[kSectors - 1] = closes ? kSectors - 1 : 0;
        p->sector_index[kSectors] = closes ? kSectors - 1 : 0;
        return;
    }
    for (int32_t k = 0; k < kSectors; ++k)
    {
        p->sector_hue[k] = static_cast<uint32_t>(hue_position(hue[k]));
        p->sector_index[k] = static_cast<uint32_t>(k);
    }
    p->sector_index[kSectors] = 0;
}

// Grid points in 12 bits and each interval's reciprocal width (Q20 over the 15-bit grid); the last slope is
// truncated. An interval of width 0 has no reciprocal and takes the lowest slope.
void write_axis(const int32_t grid[9], uint32_t points[9], int32_t slopes[8])
{
    for (int32_t i = 0; i < 9; ++i)
    {
        points[i] = static_cast<uint32_t>(std::clamp(grid[i] >> 3, 0, 4095));
    }
    for (int32_t i = 0; i < 8; ++i)
    {
        // Subtracting in 64 bits keeps grid values of opposite extremes from overflowing.
        const int64_t d = int64_t{grid[i + 1]} - grid[i];
        if (d == 0)
        {
            slopes[i] = -8192;
            continue;
        }
        // This is 2^20 / d: a width of 4096 gives 256, while widths of 1 to 128 reach the 8191
        // limit. A width of 3000 gives 349.53, stored as 350, or as 349 in the last interval.
        const double x = static_cast<double>(1024.0f / static_cast<float>(d) * 1024.0f);
        slopes[i] = i < 7 ? ka_pal_round_to<int32_t>(x, -8192, 8191) : ka_pal_trunc_to<int32_t>(x, -8192, 8191);
    }
}

void write_tables(const ka_pal_acm_lut_input &luts, ka_pal_vyr_acm_params *p)
{
    p->enable_chroma_lut = static_cast<uint32_t>(luts.enable_chroma_adaptation_lut);
    for (int32_t i = 0; i < 81; ++i)
    {
        p->chroma_lut[i] = static_cast<uint32_t>(std::clamp(luts.chroma_adaptation_lut[i], 0, 511));
        p->luma_lut[i] = std::clamp(luts.luma_adaptation_lut[i], -4096, 4095);
    }
    write_axis(luts.lut_chroma_axis_grid, p->chroma_axis_grid, p->chroma_axis_slope);
    p->enable_luma_lut = static_cast<uint32_t>(luts.enable_luma_adaptation_lut);
    write_axis(luts.lut_luma_axis_grid, p->luma_axis_grid, p->luma_axis_slope);
}

} // namespace

int32_t ka_pal_compute_vyr_acm(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_acm_input *acm_in,
                               const ka_pal_ccm_gains_input *ccm_in, const ka_pal_acm_lut_input *lut_in,
                               const ka_pal_media_format_input *media_in, void *output)
{
    auto *p = static_cast<ka_pal_vyr_acm_params *>(output);
    if (p == nullptr)
    {
        return -1;
    }
    ka_pal_acm_input acm_local;
    ka_pal_ccm_gains_input ccm_local;
    ka_pal_acm_lut_input lut_local;
    ka_pal_media_format_input media_local;
    // The conversions work on copies: the inputs are shared by every kernel of the run.
    ka_pal_acm_input acm = *ka_pal_input_or_defaults(acm_in, acm_local, ka_pal_set_input_defaults_acm);
    ka_pal_ccm_gains_input ccm = *ka_pal_input_or_defaults(ccm_in, ccm_local, ka_pal_set_input_defaults_ccm_gains);
    const ka_pal_acm_lut_input &luts = *ka_pal_input_or_defaults(lut_in, lut_local, ka_pal_set_input_defaults_acm_lut);
    const uint32_t target =
        ka_pal_input_or_defaults(media_in, media_local, ka_pal_set_input_defaults_media_format)->colorspace;

    // The clamp keeps the conversion inside the 24 matrices; a count of 30 becomes 24 and is
    // treated as complete.
    const int32_t sectors = std::clamp(acm.number_of_sectors, 1, kSectors);
    auto *matrices = reinterpret_cast<float(*)[9]>(acm.ccm_matrices);
    if (acm.bypass == 0)
    {
        ka_pal_block_utils::convert_matrices_gamut(matrices, sectors, target, acm.ccm_matrices_media_format);
    }
    else
    {
        // All 24 are set, whatever the sector count, because the identity test below covers them
        // all.
        ka_pal_block_utils::set_matrices_identity(matrices, kSectors);
    }
    ka_pal_block_utils::convert_matrices_gamut(reinterpret_cast<float(*)[9]>(ccm.ccm_gains), 1, target,
                                               ccm.ccm_gains_media_format);
    bool identity = true;
    for (int32_t i = 0; i < kSectors * 9 && identity; ++i)
    {
        // Indices 0, 4 and 8 of each nine are the diagonal. The tolerance, 2^-19, leaves room for
        // small float errors.
        const float unit = i % 9 % 4 == 0 ? 1.0f : 0.0f;
        identity = std::fabs(acm.ccm_matrices[i] - unit) < 1.9073486e-6f;
    }

    p->bypass = run_kernel != nullptr && run_kernel->enable == 0 ? 1u : static_cast<uint32_t>(acm.bypass);
    p->kernel_metadata = run_kernel != nullptr ? static_cast<uint32_t>(run_kernel->metadata[0]) : 0;
    p->reserved[0] = p->reserved[1] = 0;
    std::fill(std::begin(p->aux_offsets), std::end(p->aux_offsets), 0u);
    std::fill(std::begin(p->aux_weights), std::end(p->aux_weights), 85u);

    if (identity)
    {
        write_global_matrix(ccm.ccm_gains, p);
        p->sector_count = 1;
        p->enable_chroma_lut = p->enable_luma_lut = 0;
        write_default_layout(p);
        std::fill(std::begin(p->chroma_lut), std::end(p->chroma_lut), 128u);
        std::fill(std::begin(p->luma_lut), std::end(p->luma_lut), 0);
        return 0;
    }
    p->sector_count = kSectors;
    if (sectors == kSectors)
    {
        const int32_t scale = matrix_scale(acm.ccm_matrices, kSectors * 9, &p->matrix_q10);
        for (int32_t i = 0; i < kSectors * 9; ++i)
        {
            p->sector_matrices[i] = ka_pal_round_to<int32_t>(
                static_cast<double>(acm.ccm_matrices[i] * static_cast<float>(scale)), -8192, 8191);
        }
        write_sector_hues(acm.hue_of_sectors, p);
    }
    else
    {
        ka_log_write(0, "REZIR: ERROR: ACM number of sectors must be 24! Taking default configuration values!");
        for (int32_t i = 0; i < kSectors * 9; ++i)
        {
            p->sector_matrices[i] = i % 9 % 4 == 0 ? 2048 : 0;
        }
        write_default_layout(p);
        // Matches the 2048 written as 1.0 above, as matrix_scale is not called on this path.
        p->matrix_q10 = 0;
    }
    // Must follow write_default_layout, whose axis grids and slopes it replaces with the tuning's.
    write_tables(luts, p);
    return 0;
}

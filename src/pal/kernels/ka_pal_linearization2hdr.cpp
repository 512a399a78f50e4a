// linearization2hdr: the piecewise-linear expansion of the companded HDR signal over seven segments and 128
// knots, per channel black level subtracted, red and blue gains applied and the result normalised.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{

// Fills a 4360-byte parameter record with a piecewise-linear curve per colour channel that expands
// companded codes to linear values. Two constant knot sets, for 20-bit and 16-bit full scale, are
// built once at static initialisation and only read afterwards. A call picks one set by the
// control's type, derives one common scale from the black levels, and passes the 128 values and
// slopes of each channel through one limiter. The segment tables come from the same set as the
// levels, so knot positions and knot values match.
struct ka_pal_linearization2hdr_params
{
    uint32_t hdr_lin_bypass;
    int32_t knot_value[4][128]; // Gr, R, B, Gb
    uint32_t segment_x_start[16];
    uint32_t segment_index_start[16];
    uint32_t segment_step_log2[16];
    int32_t knot_slope[4][128];
    uint32_t segment_param[16];
    uint32_t reserved;
};
static_assert(sizeof(ka_pal_linearization2hdr_params) == 4360);

struct knot_set
{
    // A segment starts at code x_start with knot index_start, and its knots lie 2^step_log2 codes
    // apart. In the 20-bit set segment 0 holds 18 knots 64 codes apart, so segment 1 starts at 18
    // * 64 = 1152 with knot 18. Changing one of the three arrays means changing the others, and
    // level and slope with them.
    uint32_t x_start[7];
    uint32_t index_start[7];
    uint32_t step_log2[7];
    std::array<int32_t, 128> level;
    // Rise per input code in sixteenths: a level step of 64 over 64 codes is stored as 16, a step
    // of 101 over 64 codes as 25.
    std::array<int32_t, 128> slope;
};

constexpr std::array<int32_t, 128> levels_20 = {
    0,      64,     128,    192,    256,    320,    384,    448,    512,    613,    714,    815,    917,
    1018,   1213,   1415,   1616,   1818,   2020,   2032,   2045,   2067,   2092,   2117,   2143,   2168,
    2193,   2395,   2596,   2798,   3000,   3201,   3403,   3604,   3806,   4008,   4033,   4058,   4083,
    4121,   4171,   4222,   4272,   4322,   4724,   5126,   5528,   5930,   6332,   6735,   7137,   7539,
    7941,   8041,   8142,   8293,   8494,   9301,   10108,  10914,  11721,  12527,  13334,  14141,  14947,
    15754,  16737,  18350,  19963,  21576,  23190,  24803,  26416,  28029,  29642,  31256,  32969,  36186,
    39402,  42619,  45835,  49051,  52268,  55484,  58701,  61917,  65134,  71182,  77635,  84088,  90541,
    96993,  103446, 109899, 116352, 122804, 129257, 140319, 153185, 166051, 178917, 191783, 204649, 217515,
    230381, 243247, 256113, 275856, 301667, 327478, 353289, 379101, 404912, 430723, 456534, 482345, 508156,
    543238, 593772, 644306, 694840, 745373, 795907, 846441, 896975, 947508, 998042, 1046997};

// The 20-bit slopes as (value, count) runs.
constexpr int32_t slope_runs_20[][2] = {{16, 8},   {25, 5},    {49, 1},    {50, 6},     {88, 1},   {101, 17},
                                        {151, 1},  {201, 15},  {302, 1},   {403, 10},   {492, 1},  {807, 9},
                                        {857, 1},  {1608, 10}, {3024, 1},  {3226, 9},   {5531, 1}, {6433, 9},
                                        {9872, 1}, {12906, 9}, {17541, 1}, {25267, 10}, {16, 1}};

// A straight run of the 16-bit set: from index `from`, `base` + `step` (i - from) for levels and `slope` for slopes.
struct run16
{
    int32_t from;
    int32_t base;
    int32_t step;
};
constexpr run16 level_runs_16[] = {{0, 0, 32}, {16, 512, 64}, {40, 2048, 256}, {64, 8192, 512}, {112, 32768, 2048}};
// The counts must add up to 128, since make_16 writes them one after another without a bounds
// check: 8 + 8 + 24 + 24 + 48 + 16.
constexpr int32_t slope_runs_16[][2] = {{16, 8}, {32, 8}, {64, 24}, {128, 24}, {256, 48}, {512, 16}};

knot_set make_20()
{
    knot_set s{
        {0, 1152, 1184, 1472, 1504, 1792, 1824}, {0, 18, 26, 35, 43, 52, 56}, {6, 2, 5, 2, 5, 3, 5}, levels_20, {}};
    size_t i = 0;
    for (const auto &run : slope_runs_20)
    {
        for (int32_t n = 0; n < run[1]; ++n)
        {
            s.slope[i++] = run[0];
        }
    }
    return s;
}

knot_set make_16()
{
    knot_set s{{0, 256, 384, 768, 1536, 2304, 3072}, {0, 8, 16, 40, 64, 88, 112}, {5, 4, 4, 5, 5, 5, 6}, {}, {}};
    for (int32_t i = 0; i < 128; ++i)
    {
        const run16 *r = &level_runs_16[0];
        // The runs are sorted by `from`, so the last one starting at or before i wins. Knot 70
        // takes {64, 8192, 512} and gets 8192 + 512 * 6 = 11264.
        for (const run16 &candidate : level_runs_16)
        {
            if (i >= candidate.from)
            {
                r = &candidate;
            }
        }
        s.level[i] = r->base + r->step * (i - r->from);
    }
    size_t i = 0;
    for (const auto &run : slope_runs_16)
    {
        for (int32_t n = 0; n < run[1]; ++n)
        {
            s.slope[i++] = run[0];
        }
    }
    return s;
}

const knot_set set_20 = make_20();
const knot_set set_16 = make_16();

// Rounds, then caps at `high`, then applies the floor of -2^30; the floor comes last, so it wins
// over a lower cap.
int32_t limited(float v, float high)
{
    constexpr float low = -1073741824.0f;
    const float r = std::min(ka_pal_round(v), high);
    return ka_pal_trunc_to<int32_t>(std::max(r, low), INT32_MIN, INT32_MAX);
}

} // namespace

int32_t ka_pal_compute_linearization2hdr(const ka_isp_vyr_run_kernels *run_kernel, void *color_filter,
                                         const ka_pal_black_level_input *black_level,
                                         const ka_pal_black_level_2_input *hdr_black_level,
                                         const ka_pal_wb_gains_input *wb, const ka_pal_exposure_input *exposure,
                                         const ka_pal_linearization2hdr_input *control, void *output)
{
    if (run_kernel == nullptr || color_filter == nullptr || black_level == nullptr || hdr_black_level == nullptr ||
        wb == nullptr || exposure == nullptr || control == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: LINEARIZATION 2 HDR: ERROR: Necessary input not provided!");
        return 32;
    }
    auto *p = static_cast<ka_pal_linearization2hdr_params *>(output);
    if (run_kernel->enable == 0 || control->bypass != 0)
    {
        // The defaults go in first, because the bypass word set next must survive them.
        ka_pal_set_output_defaults_linearization2hdr(output);
        p->hdr_lin_bypass = 1;
        return 0;
    }
    const ka_pal_black_level_input &bl = *black_level;
    // Black levels of Gr, R, B, Gb by colour order; an order outside 1..3 takes order 0.
    float black[4] = {bl.cc1, bl.cc2, bl.cc3, bl.cc4};
    // Every case reads the entry at position c XOR color_order: with order 2, R (c = 1) takes
    // position 3, which is cc4.
    switch (static_cast<const ka_cmc_color_filter_record *>(color_filter)->color_order)
    {
    case 1:
        black[0] = bl.cc2, black[1] = bl.cc1, black[2] = bl.cc4, black[3] = bl.cc3;
        break;
    case 2:
        black[0] = bl.cc3, black[1] = bl.cc4, black[2] = bl.cc1, black[3] = bl.cc2;
        break;
    case 3:
        black[0] = bl.cc4, black[1] = bl.cc3, black[2] = bl.cc2, black[3] = bl.cc1;
        break;
    default:
        break;
    }
    const bool wide = control->pwl_type == 0;
    const knot_set &set = wide ? set_20 : set_16;
    const float top = wide ? 1048576.0f : 65536.0f;
    // Full scale of the result is 2^15 for type 2 and 2^30 otherwise. Type 2 also halves the black
    // levels, which has to happen before the minimum and the scale are taken from them.
    const float numerator = control->pwl_type == 2 ? 32768.0f : 1073741824.0f;
    // Lowers only the ceilings h1 and h2, not the scale. A ratio of 8 gives 0.5 and ratios from 16
    // up give 1; type 0 ignores the exposure.
    const float q = wide ? 1.0f : std::clamp(exposure->exposure_ratios[0] / 16.0f, 0.0f, 1.0f);
    if (control->pwl_type == 2)
    {
        for (float &b : black)
        {
            b *= 0.5f;
        }
    }
    // The lowest black level sets the span for all channels, so they share one scale. With black
    // levels of 0 and type 0, s = 2^30 / 2^20 = 1024 and knot 1, at level 64, becomes 65536.
    const float m = std::min({black[0], black[1], black[2], black[3]});
    const float s = numerator / (top - m);
    const float gains[4] = {1.0f, wb->r, wb->b, 1.0f};
    // The ceiling is the last knot at unity gain and lowest black level, so a red or blue gain
    // above 1 flattens the top of its curve here. Type 1 with no black level and a ratio of 8
    // gives 63488 * 16384 * 0.5 = 520093696.
    const float h1 = std::min((static_cast<float>(set.level[127]) - m) * s * q, 1073741824.0f);
    const float h2 = std::min(static_cast<float>(set.slope[127]) * s * q, 1073741824.0f);
    for (uint32_t i = 0; i < 128; ++i)
    {
        const float k = static_cast<float>(set.level[i]);
        for (uint32_t c = 0; c < 4; ++c)
        {
            // A knot below the channel's black level comes out negative and is kept, as the
            // limiter's floor is far below zero.
            const float v = c == 0 || c == 3 ? (k - black[c]) * s : (k - black[c]) * gains[c] * s;
            p->knot_value[c][i] = limited(v, h1);
        }
        const float slope = static_cast<float>(set.slope[i]);
        // Black levels drop out of the slopes because an offset does not change a difference; only
        // gain and scale apply.
        p->knot_slope[0][i] = limited(slope * s, h2);
        p->knot_slope[1][i] = limited(slope * wb->r * s, h2);
        p->knot_slope[2][i] = limited(slope * wb->b * s, h2);
        p->knot_slope[3][i] = p->knot_slope[0][i];
    }
    for (uint32_t j = 0; j < 16; ++j)
    {
        // Only seven of the 16 entries are in use. The rest start at 32767, beyond the last real
        // segment start of either set.
        p->segment_x_start[j] = j < 7 ? set.x_start[j] : 32767;
        p->segment_index_start[j] = j < 7 ? set.index_start[j] : 0;
        p->segment_step_log2[j] = j < 7 ? set.step_log2[j] : 0;
        p->segment_param[j] = j < 7 ? 4 : 0;
    }
    return 0;
}

// The input scaler's computation and the vyr_inputscaler / vyr_inputscalerv2 entries around it.
#include "pal/kernels/ka_pal_vyr_inputscaler.h"

#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Shared by the log messages of both entries, so a message does not tell which of them was
// running.
constexpr const char *kName = "ka_pal_compute_inputscaler";
constexpr uint32_t kUnit = 4096; // gain 1.0
constexpr double kTolerance = 1e-8;

// One supported output-to-input scale. The index into kRatios also selects the coefficient row, so
// inserting or reordering entries shifts the rows used by copy_row.
struct ratio
{
    float threshold;
    uint32_t num, den;
};
// The ratios the block supports, ascending; each threshold is its ratio in single precision.
constexpr ratio kRatios[33] = {
    {1.0f / 4, 1, 4},   {4.0f / 15, 4, 15}, {3.0f / 11, 3, 11}, {2.0f / 7, 2, 7},   {3.0f / 10, 3, 10},
    {4.0f / 13, 4, 13}, {1.0f / 3, 1, 3},   {5.0f / 14, 5, 14}, {4.0f / 11, 4, 11}, {3.0f / 8, 3, 8},
    {5.0f / 13, 5, 13}, {2.0f / 5, 2, 5},   {5.0f / 12, 5, 12}, {3.0f / 7, 3, 7},   {4.0f / 9, 4, 9},
    {5.0f / 11, 5, 11}, {6.0f / 13, 6, 13}, {7.0f / 15, 7, 15}, {1.0f / 2, 1, 2},   {7.0f / 13, 7, 13},
    {6.0f / 11, 6, 11}, {5.0f / 9, 5, 9},   {4.0f / 7, 4, 7},   {7.0f / 12, 7, 12}, {3.0f / 5, 3, 5},
    {5.0f / 8, 5, 8},   {7.0f / 11, 7, 11}, {2.0f / 3, 2, 3},   {7.0f / 10, 7, 10}, {5.0f / 7, 5, 7},
    {3.0f / 4, 3, 4},   {7.0f / 9, 7, 9},   {4.0f / 5, 4, 5},
};

struct averaging
{
    uint32_t preshift, mult, shift; // mult / 2^(shift + preshift) is about 1 / M^2
};
// Indexed by the ratio's denominator, which runs from 2 to 15 in kRatios, so the first two entries
// stay empty. For 13 the value is 3 / 2^(5+4) = 0.00586 against 1/169 = 0.00592.
constexpr averaging kAveraging[16] = {
    {},        {},         {0, 1, 2},  {0, 57, 9}, {0, 1, 4},  {1, 41, 9}, {2, 57, 9}, {2, 21, 8},
    {2, 1, 4}, {3, 51, 9}, {3, 41, 9}, {3, 17, 8}, {4, 57, 9}, {4, 3, 5},  {4, 21, 8}, {4, 9, 7},
};

constexpr uint32_t kColourMap[16] = {1, 0, 1, 0, 2, 1, 2, 1, 1, 0, 1, 0, 2, 1, 2, 1};
constexpr uint32_t kColourMap2[16] = {0, 1, 0, 1, 2, 0, 2, 0, 0, 1, 0, 1, 2, 0, 2, 0};
constexpr int32_t kCurveX[12] = {0, 3635, 7582, 11876, 16559, 21680, 27296, 33471, 40283, 47823, 56198, 65535};
constexpr int32_t kCurveP[11] = {1023, 969, 917, 866, 817, 769, 722, 677, 633, 591, 551};
constexpr int32_t kCurveN[11] = {-970, -870, -777, -692, -614, -543, -479, -420, -367, -319, -276};
constexpr int32_t kPattern1[24] = {0, 1, 6, 7, 12, 13, 7, 1, 6, 8, 13, 0, 6, 7, 12, 13, 6, 7, 6, 7, 8, 12, 13, 14};
constexpr int32_t kPattern2[24] = {3, 4, 5, 9, 10, 11, 4, 5, 10, 11, 1, 1, 10, 4, 9, 11, 16, 10, 4, 10, 16, 5, 11, 17};

bool near(float a, float b)
{
    // Single-precision values from 0.25 up are at least about 1.5e-8 apart, so within this
    // tolerance near amounts to equality there.
    return std::fabs(static_cast<double>(a - b)) < kTolerance;
}

// Lays the same 24 words end to end four times, filling all 96 output words.
void four_copies(const int32_t group[24], int32_t out[96])
{
    for (int c = 0; c < 4; ++c)
    {
        std::copy(group, group + 24, out + 24 * c);
    }
}

// Loads one coefficient set into the record. The row is not checked here, so callers keep it
// within the tables. It overwrites filter_coef, so any gain folded into the taps has to come
// afterwards.
void copy_row(int32_t row, ka_pal_vyr_inputscaler_params *p)
{
    std::copy_n(ka_pal_inputscaler_table_a[row], 16, p->table_a);
    std::copy_n(ka_pal_inputscaler_table_b[row], 16, p->table_b);
    std::copy_n(ka_pal_inputscaler_table_c[row], 16, p->table_c);
    std::copy_n(ka_pal_inputscaler_table_d[row], 16, p->table_d);
    std::copy_n(ka_pal_inputscaler_table_e[row], 16, p->table_e);
    std::copy_n(ka_pal_inputscaler_filter[row], 6, p->filter_coef);
    four_copies(ka_pal_inputscaler_group_f[row], p->pattern_f);
    four_copies(ka_pal_inputscaler_group_g[row], p->pattern_g);
}

// Resets the tables, taps and filter shift on each call. fold_green_gain scales the taps and
// lowers the shift in place, so without this reset a reused record would accumulate gains.
void write_defaults(ka_pal_vyr_inputscaler_params *p)
{
    p->const_36 = 1;
    std::copy(std::begin(kColourMap), std::end(kColourMap), p->colour_map);
    p->const_108 = p->const_124 = p->const_128 = 1;
    copy_row(0, p);
    p->filter_shift = 9;
    std::copy(std::begin(kCurveX), std::end(kCurveX), p->curve_x);
    std::copy(std::begin(kCurveP), std::end(kCurveP), p->curve_p);
    std::copy(std::begin(kCurveN), std::end(kCurveN), p->curve_n);
    four_copies(kPattern1, p->pattern_1);
    std::fill(std::begin(p->zero_block), std::end(p->zero_block), 0);
    four_copies(kPattern2, p->pattern_2);
    std::copy(std::begin(kColourMap2), std::end(kColourMap2), p->colour_map_2);
}

// A gain below 1.0 (or no number at all) is not supported and stands at 1.0.
uint32_t fixed_gain(float gain, const char *channel)
{
    // The negated test sends NaN here as well.
    if (!(gain >= 1.0f))
    {
        ka_log_write(0,
                     "REZIR: ERROR: %s: Invalid configuraion: %s WB gain smaller than 1 is not supported. Gain was "
                     "set to 1 (4096).",
                     kName, channel);
        return kUnit;
    }
    // The fraction is truncated: a gain of 1.5 gives 6144. Gains of 16 and more exceed 65535 and
    // are cut back later by compute_with_limits.
    return ka_pal_trunc_to<uint32_t>(gain * static_cast<float>(kUnit), 0u, 0xFFFFFFFFu);
}

void set_ratio(ka_pal_vyr_inputscaler_params *p, uint32_t num, uint32_t den)
{
    p->ratio_num[0] = p->ratio_num[1] = num;
    p->ratio_den[0] = p->ratio_den[1] = den;
}

// Block bypass stays 0; the frame passes because the demosaic and scaler stages are both bypassed.
// Gains already converted are replaced by 1.0, and the ratio and sizes are fixed values that do
// not follow the run kernel's resolution.
void write_bypass(ka_pal_vyr_inputscaler_params *p)
{
    p->block_bypass = 0;
    p->demosaic_bypass = p->scaler_bypass = 1;
    p->norm_preshift = 4;
    p->wb_gain_r = p->wb_gain_g = p->wb_gain_b = kUnit;
    set_ratio(p, 6, 13);
    p->norm_mult = p->norm_shift = 6;
    p->input_width = 4208;
    p->output_height = 1080;
    p->output_width = 1920;
}

uint32_t multiple_of_4(int32_t value, const char *what)
{
    // An uneven size is reported but still used, rounded down: 1922 becomes 1920. Callers pass
    // positive sizes, so the result does not wrap.
    if (value % 4 != 0)
    {
        ka_log_write(0, "REZIR: ERROR: %s: Invalid (not multiple of %d) output %s: %d", kName, 4, what, value);
    }
    return static_cast<uint32_t>(value - value % 4);
}

// The ratio index for the scale factor: -1 for unity, else the exact ratio or the next larger one.
int32_t ratio_index(float s, ka_pal_vyr_inputscaler_params *p)
{
    // Unity has no entry in kRatios, so it bypasses the scaler, and -1 tells the caller to use
    // fixed ratio words.
    if (near(s, 1.0f))
    {
        p->scaler_bypass = 1;
        return -1;
    }
    // The bound lies just above 0.8 in single precision, so an exact 4/5 passes. Larger factors,
    // upscaling included, are logged and bypass the scaler, with index 0 keeping the table lookups
    // valid.
    if (static_cast<double>(s) > 0.800000021920929)
    {
        ka_log_write(0, "REZIR: ERROR: %s: Invalid scale factor: %f", kName, static_cast<double>(s));
        p->scaler_bypass = 1;
        return 0;
    }
    // A factor at or below 1/4 matches no interval in the loop and keeps index 0, the smallest
    // ratio.
    int32_t k = 0;
    for (int32_t i = 0; i < 32; ++i)
    {
        if (kRatios[i].threshold < s && s <= kRatios[i + 1].threshold)
        {
            if (near(s, kRatios[i + 1].threshold))
            {
                k = i + 1;
            }
            else if (near(s, kRatios[i].threshold))
            {
                k = i;
            }
            else
            {
                ka_log_write(0,
                             "REZIR: ERROR: %s: Output and input resolutions define an invalid scale factor: %f. "
                             "Scale + crop was done to achieve expected output resolution.",
                             kName, static_cast<double>(s));
                // Taking the larger neighbour makes the scaled picture cover the output, and the
                // excess is cropped. 1920 / 4208 = 0.4563 lies between 5/11 and 6/13, so index 16
                // is used, giving 1942 pixels for the 1920 wanted.
                k = i + 1;
            }
            break;
        }
    }
    return near(s, 0.8f) ? 32 : k;
}

// The average green gain scales the filter; the taps are halved until they fit 10 bits (the shift follows),
// then both tap groups are brought back to the gain's sum.
void fold_green_gain(const ka_pal_wb_gains_input &gains, ka_pal_vyr_inputscaler_params *p)
{
    // With both greens at 1.0 the taps stay exactly as the table gave them.
    if (std::fabs(static_cast<double>(gains.gb - 1.0f)) <= kTolerance &&
        std::fabs(static_cast<double>(gains.gr - 1.0f)) <= kTolerance)
    {
        return;
    }
    if (std::fabs(static_cast<double>(gains.gb - gains.gr)) > kTolerance)
    {
        ka_log_write(0,
                     "REZIR: ERROR: %s: Invalid configuraion: WB gains are different for Gr and Gb. G gain set to "
                     "their average.",
                     kName);
    }
    const float g = (gains.gr + gains.gb) * 0.5f;
    // An average below 1.0, or NaN, leaves taps and shift unscaled, which equals a gain of 1.0.
    if (!(g >= 1.0f))
    {
        ka_log_write(0,
                     "REZIR: ERROR: %s: Invalid configuraion: G WB gain smaller than 1 is not supported. G WB gain was "
                     "set to 1 (4096).",
                     kName);
        return;
    }
    int32_t *c = p->filter_coef;
    float scaled[6];
    // m tracks the largest positive scaled tap; negative taps do not influence the shift and are
    // limited to -511 when they are written back.
    int64_t m = -511;
    for (int i = 0; i < 6; ++i)
    {
        scaled[i] = static_cast<float>(c[i]) * g;
        m = ka_pal_trunc_to<int64_t>(std::max(scaled[i], static_cast<float>(m)), INT64_MIN / 2, INT64_MAX / 2);
    }
    int32_t n = 0;
    // Halves with rounding up and counts the steps. A largest tap of 800 becomes 400 after one
    // step, so n = 1 and filter_shift drops from 9 to 8.
    while (m > 511)
    {
        m = (m + 1) / 2;
        ++n;
    }
    const float scale = std::ldexp(1.0f, n), half = scale * 0.5f;
    for (int i = 0; i < 6; ++i)
    {
        // Adding half with the tap's own sign before truncation rounds to nearest, symmetrically
        // around zero.
        const float v = scaled[i] >= 0.0f ? (scaled[i] + half) / scale : (scaled[i] - half) / scale;
        c[i] = ka_pal_trunc_to<int32_t>(v, -511, 511);
    }
    p->filter_shift -= n;
    const auto clamp_tap = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -511, 511)); };
    // The sum a tap group should reach is the gain times 2^filter_shift. A gain of 2 with a shift
    // of 8 gives 512.
    const int64_t target =
        ka_pal_round_to<int64_t>(std::ldexp(static_cast<double>(g), p->filter_shift), INT64_MIN / 2, INT64_MAX / 2);
    const int64_t odd = 4 * (int64_t{c[1]} + 2 * int64_t{c[3]});
    // c[1] has weight 4 in its group, so one step moves the sum by 4. Smaller differences than 3
    // are left, since a step would not bring the sum closer. With a target of 768 and a sum of
    // 764, one step closes the gap.
    if (std::llabs(target - odd) >= 3)
    {
        c[1] = clamp_tap(int64_t{c[1]} + (target > odd ? 1 : -1));
    }
    // The second group is matched to the first group's sum as it now stands, not to the target, so
    // this must follow the c[1] correction. c[0] has weight 1 and can absorb any remainder.
    const int64_t d = 4 * (int64_t{c[1]} + 2 * int64_t{c[3]}) - (c[0] + 4 * (int64_t{c[2]} + c[4] + c[5]));
    if (std::llabs(d) < 4)
    {
        c[0] = clamp_tap(c[0] + d);
    }
    else if (d > 0)
    {
        // One step of c[2] supplies 4 and c[0] the rest: d = 6 gives c[2] + 1 and c[0] + 2. The
        // branch below mirrors this for a negative d.
        c[2] = clamp_tap(int64_t{c[2]} + 1);
        c[0] = clamp_tap(c[0] + d - 4);
    }
    else
    {
        c[2] = clamp_tap(int64_t{c[2]} - 1);
        c[0] = clamp_tap(c[0] + d + 4);
    }
}

// Holds the bounds in which the two entries differ; the bounds they share are written out in
// compute_with_limits.
struct limits
{
    uint32_t num_max, den_min, output_height_min, output_width_min, output_width_max;
};
constexpr limits kInputScaler{7, 2, 16, 16, 5120};
constexpr limits kInputScalerV2{15, 1, 0, 0, 8191};

template <typename T> void limit(T &field, int64_t low, int64_t high)
{
    // Comparing as int64_t lets signed and unsigned fields share one routine without wrapping.
    field = static_cast<T>(std::clamp<int64_t>(static_cast<int64_t>(field), low, high));
}

int32_t compute_with_limits(const limits &l, const ka_isp_vyr_run_kernels *run_kernel,
                            const ka_pal_vyr_inputscaler_input *config, const ka_pal_wb_gains_input *gains,
                            ka_pal_vyr_inputscaler_params *p)
{
    // The limits come after the computation and cover the bypass record too. A null record returns
    // the computation's -1 before any field is touched.
    const int32_t result = ka_pal_compute_inputscaler(run_kernel, config, gains, p);
    if (p == nullptr)
    {
        return result;
    }
    limit(p->block_bypass, 0, 1);
    limit(p->demosaic_bypass, 0, 1);
    limit(p->scaler_bypass, 0, 1);
    limit(p->wb_gain_r, 0, 65535);
    limit(p->wb_gain_g, 0, 65535);
    limit(p->wb_gain_b, 0, 65535);
    for (int i = 0; i < 2; ++i)
    {
        limit(p->ratio_num[i], 1, l.num_max);
        limit(p->ratio_den[i], l.den_min, 15);
    }
    limit(p->norm_mult, 0, 63);
    limit(p->norm_shift, 1, 12);
    limit(p->norm_preshift, 0, 8);
    limit(p->input_width, 16, 6400);
    limit(p->output_height, l.output_height_min, 8191);
    limit(p->output_width, l.output_width_min, l.output_width_max);
    return result;
}

} // namespace

int32_t ka_pal_compute_inputscaler(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_inputscaler_input *config,
                                   const ka_pal_wb_gains_input *gains, ka_pal_vyr_inputscaler_params *p)
{
    if (p == nullptr)
    {
        return -1;
    }
    ka_pal_vyr_inputscaler_input config_local;
    // A missing config is replaced by defaults held in config_local, so the pointer is valid from
    // here on and must not outlive this call.
    config = ka_pal_input_or_defaults(config, config_local, ka_pal_set_input_defaults_vyr_inputscaler);
    write_defaults(p);
    p->wb_gain_r = gains != nullptr ? fixed_gain(gains->r, "R") : kUnit;
    p->wb_gain_b = gains != nullptr ? fixed_gain(gains->b, "B") : kUnit;
    // The green word stays at 1.0 because the green gain is folded into the filter taps at the
    // end; setting it here as well would apply the gain twice.
    p->wb_gain_g = kUnit;
    p->const_132 = 2;

    const ka_isp_vyr_resolution_info *r = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
    // The output size excludes the right and bottom crop. Left and top crops are not subtracted,
    // only reported further down.
    const int32_t out_w = r != nullptr ? r->output_width - r->output_crop.right : 0;
    const int32_t out_h = r != nullptr ? r->output_height - r->output_crop.bottom : 0;
    // Without both sizes on each side there is no scale factor to take: the block passes the frame through.
    if (config->block_bypass != 0 || r == nullptr || run_kernel->enable != 1 || r->input_width <= 0 ||
        r->input_height <= 0 || out_w <= 0 || out_h <= 0)
    {
        write_bypass(p);
        return 0;
    }
    p->block_bypass = 0;
    p->demosaic_bypass = config->demo_bypass == 1 ? 1 : 0;
    // Has to precede ratio_index, which may raise the flag but does not clear it.
    p->scaler_bypass = config->scaler_bypass == 1 ? 1 : 0;
    p->input_width = static_cast<uint32_t>(r->input_width);
    const ka_isp_vyr_crop &in_crop = r->input_crop;
    if (in_crop.left != 0 || in_crop.top != 0 || in_crop.right != 0 || in_crop.bottom != 0 || r->output_crop.top != 0 ||
        r->output_crop.left != 0)
    {
        ka_log_write(0, "REZIR: ERROR: %s: no input crop should be done. No output top or left crop is possible",
                     kName);
    }
    if (r->input_width % 2 != 0)
    {
        ka_log_write(0, "REZIR: ERROR: %s: Invalid (not multiple of %d) input width: %d", kName, 2, r->input_width);
    }
    // The larger of the two factors makes the picture cover both directions. From 4208x3120 to
    // 1920x1080 they are 0.456 and 0.346; at 6/13 the height becomes 1440, of which 1080 are
    // needed.
    const float s = std::max(static_cast<float>(out_w) / static_cast<float>(r->input_width),
                             static_cast<float>(out_h) / static_cast<float>(r->input_height));
    p->output_width = multiple_of_4(out_w, "width");
    p->output_height = multiple_of_4(out_h, "height");

    const int32_t k = ratio_index(s, p);
    if (k < 0)
    {
        // With the scaler bypassed these words are fixed; they equal the 6/13 ratio and its
        // averaging entry.
        set_ratio(p, 6, 13);
        p->norm_mult = 3;
        p->norm_shift = 5;
        p->norm_preshift = 4;
    }
    else
    {
        const ratio &q = kRatios[k];
        set_ratio(p, q.num, q.den);
        p->norm_preshift = kAveraging[q.den].preshift;
        p->norm_mult = kAveraging[q.den].mult;
        p->norm_shift = kAveraging[q.den].shift;
    }
    // k is -1 ... 32, so a mode's rows are 1 ... 34 and 35 ... 68.
    const int32_t row = config->resolution_aliasing == 1 ? k + 2 : config->resolution_aliasing == 2 ? k + 36 : 0;
    // Index 16 gives row 18 in mode 1 and row 52 in mode 2, while other modes use row 0. The clamp
    // keeps the lookup inside the tables.
    copy_row(std::clamp(row, 0, ka_pal_inputscaler_rows - 1), p);
    if (gains != nullptr)
    {
        // Comes last because it edits the taps copy_row has just loaded.
        fold_green_gain(*gains, p);
    }
    return 0;
}

int32_t ka_pal_compute_vyr_inputscaler(const ka_isp_vyr_run_kernels *run_kernel,
                                       const ka_pal_vyr_inputscaler_input *config, const ka_pal_wb_gains_input *gains,
                                       void *output)
{
    return compute_with_limits(kInputScaler, run_kernel, config, gains,
                               static_cast<ka_pal_vyr_inputscaler_params *>(output));
}

int32_t ka_pal_compute_vyr_inputscalerv2(const ka_isp_vyr_run_kernels *run_kernel,
                                         const ka_pal_vyr_inputscaler_input *config, const ka_pal_wb_gains_input *gains,
                                         void *output)
{
    if (output != nullptr)
    {
        // The version word lies directly behind the common record, so this entry needs an output 4
        // bytes larger than the other one. It is written before the computation and is therefore
        // present in the bypass case too.
        const uint32_t version = 1;
        std::memcpy(static_cast<uint8_t *>(output) + sizeof(ka_pal_vyr_inputscaler_params), &version, 4);
    }
    return compute_with_limits(kInputScalerV2, run_kernel, config, gains,
                               static_cast<ka_pal_vyr_inputscaler_params *>(output));
}

// Where a frame's brightness stands and where it should go: the target analysis on the luminance histogram of
// the frame's RGBS grid, the new total exposure from the ratio of target to current, and the five-slot arrays
// the maker note carries.
#include "ulo/ae/ka_ulo_ae_state.h"

#include "imath/ka_ulo_history.h"
#include "ulo/ae/ka_ulo_ae_backlight.h"

#include <algorithm>
#include <cmath>

namespace
{
// Both the bins and the pixel total of the luminance histogram are read at this index, so shares
// taken from them add up to one.
constexpr uint32_t kLumaArray = 5;

struct DebugRecord
{
    // An id of 0 marks a slot array that has no record; the writer skips it.
    uint32_t id;
    // Decides whether the writer hands over the floats as they are or converts them to integers
    // first.
    uint32_t format;
};

// Record id and format of each five-slot array, in the order of ka_ulo_ae_debug_array.
constexpr DebugRecord kDebugRecords[ka_ulo_ae_dbg_count] = {
    {62, ka_mkn_format_u32},  {63, ka_mkn_format_u32},  {145, ka_mkn_format_u32},
    {64, ka_mkn_format_f32},  {65, ka_mkn_format_f32},  {140, ka_mkn_format_f32},
    {155, ka_mkn_format_f32}, {66, ka_mkn_format_f32},  {67, ka_mkn_format_f32},
    {68, ka_mkn_format_f32},  {69, ka_mkn_format_i32},  {70, ka_mkn_format_i32},
    {142, ka_mkn_format_i32}, {154, ka_mkn_format_i32}, {72, ka_mkn_format_i32},
    {187, ka_mkn_format_i32}, {73, ka_mkn_format_f32},  {74, ka_mkn_format_u32},
    {75, ka_mkn_format_u32},  {139, ka_mkn_format_u32}, {76, ka_mkn_format_u32},
    {188, ka_mkn_format_u32}, {208, ka_mkn_format_f32}, {209, ka_mkn_format_f32},
    {214, ka_mkn_format_i32}, {215, ka_mkn_format_i32}, {0, 0},
};
constexpr uint32_t kSlotRecord = 78;

// 32768 stands for 1.0, so 16384 gives 0.5.
float Q15(uint32_t v)
{
    return static_cast<float>(v) / 32768.0f;
}

float Q16(uint32_t v)
{
    return static_cast<float>(v) / 65536.0f;
}

// The brightness factor of a scene brightness: fl up to L1, 1.0 from L2 to H1, fh from H2 on, linear between.
float BrightnessFactor(const ka_ulo_ae_tuned &t, float s)
{
    // The fraction is dropped before any comparison, so 99.9 is handled as 99.
    s = std::trunc(s);
    // Equal dark points are allowed: the interpolation tests its right end first, so at the shared
    // point the factor is 1.0 and below it the dark factor.
    if (s <= t.dark_points[1])
        return ka_ulo_ae_lerp_clamped(s, t.dark_points[0], t.dark_factor, t.dark_points[1], 1.0f);
    if (s <= t.bright_points[0])
        return 1.0f;
    return ka_ulo_ae_lerp_clamped(s, t.bright_points[0], 1.0f, t.bright_points[1], t.bright_factor);
}
} // namespace

// Turns the fixed-point tuning fields into the floats the analysis works with and puts the point
// pairs in ascending order. Without tuning every value is zero.
ka_ulo_ae_tuned ka_ulo_ae_tuned_values(const ka_ulo_ae_tuning *tuning)
{
    ka_ulo_ae_tuned t{};
    if (tuning == nullptr)
        return t;
    const ka_ulo_ae_params &p = tuning->ae_params;
    // Calculated in double because the product can exceed 32 bits; it is rounded to nearest and
    // then saturated. For limits of 10000, 65536 and 131072 it is 10000 * 1.0 * 2.0 = 20000.
    const double total = static_cast<double>(p.limits[0]) * Q16(p.limits[1]) * Q16(p.limits[2]) + 0.5;
    t.default_total = total < 4294967295.0 ? static_cast<uint32_t>(total) : UINT32_MAX;
    t.percentile_key = Q16(p.limits[3]);
    t.highlight_fraction = Q16(p.limits[4]);
    t.count_factor = Q16(p.limits[5]);
    t.mean_target = Q15(p.v104[0]);
    t.upper_mean_target = Q15(p.v104[1]);
    t.median_target = Q15(p.v104[2]);
    t.target_ceiling = Q15(p.targets[2]);
    t.dark_points[0] = p.v113[0];
    // The second dark point is raised to the first if it lies below it, whereas the bright pair is
    // swapped into order.
    t.dark_points[1] = std::max<float>(p.v113[0], p.v113[1]);
    t.bright_points[0] = std::min(p.v110[0], p.v110[1]);
    t.bright_points[1] = std::max(p.v110[0], p.v110[1]);
    t.dark_factor = t.bright_factor = Q15(p.params_a[3]);
    // The median step fades in over the same scene brightness range as the dark factor.
    t.median_points[0] = t.dark_points[0];
    t.median_points[1] = t.dark_points[1];
    t.backlight_floor = Q15(p.v105);
    t.ev_bias = static_cast<float>(p.ev_bias) / 65536.0f;
    t.tolerance = p.convergence_tolerance / 1000.0f;
    t.converged_tolerance = p.converged_tolerances[0] / 1000.0f;
    t.region_tolerance = p.converged_tolerances[1] / 1000.0f;
    t.convergence_time = p.convergence_time / 256.0f;
    t.region_hold_time_us = p.region_hold_time;
    t.capture_run_limit = p.still_counter_max;
    t.flash_lit_run_limit = p.param_b;
    t.default_total_range[0] = std::min(p.v112[0], p.v112[1]);
    t.default_total_range[1] = std::max(p.v112[0], p.v112[1]);
    return t;
}

float ka_ulo_ae_spot_size(const ka_ulo_ae_tuning *tuning)
{
    return tuning != nullptr ? Q15(tuning->ae_params.v115[0]) : 0.0f;
}

// Without tuning the band is the full range from 0 to 1.
std::pair<float, float> ka_ulo_ae_window_targets(const ka_ulo_ae_tuning *tuning)
{
    if (tuning == nullptr)
        return {0.0f, 1.0f};
    return {Q15(tuning->ae_params.v108[0]), Q15(tuning->ae_params.v108[1])};
}

// The right end is tested first. When x1 is not above x0, one of the two tests must hit, so the
// division is never reached with a zero width.
float ka_ulo_ae_lerp_clamped(float x, float x0, float y0, float x1, float y1)
{
    if (x >= x1)
        return y1;
    if (x <= x0)
        return y0;
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// Predicts the frame's mean, as a fraction of the top bin, after a gain, counting pixels that clip
// as 1.0. With a mean of 0.4, a gain of 2 and a tenth of the pixels in the top bin, f and s are
// both 0.1 and the result is (0.4 - 0.1) * 2 + 0.1 = 0.7, not 0.8.
float ka_ulo_ae_predict_mean(const uint32_t *counts, uint32_t total, uint32_t bins, float mean, float gain)
{
    // A gain of 1.0 or less clips nothing, so plain scaling is exact; it is also the fallback
    // without a usable histogram.
    if (gain <= 1.0f || counts == nullptr || total == 0 || bins < 2)
        return mean * gain;
    const uint32_t b = std::min(bins, ka_ulo_hist_max_bins) - 1;
    // The first bin that reaches white under the gain: with 256 bins and a gain of 2, ceil(127.5)
    // = 128.
    const uint32_t k0 = std::min<uint32_t>(b, static_cast<uint32_t>(std::ceil(b / gain)));
    double f = 0.0, s = 0.0;
    for (uint32_t k = k0; k <= b; ++k)
    {
        const double share = static_cast<double>(counts[k]) / total;
        f += share;
        s += static_cast<double>(k) / b * share;
    }
    return static_cast<float>((mean - s) * gain + f);
}

// Scales the exposure total e by target over current, damping large steps up in dark frames. Call
// it after the target analysis of the same run, whose bounds and debug slot it relies on.
uint32_t ka_ulo_ae_new_total(ka_ulo_ae_state *s, const ka_ulo_ae_target &t, uint32_t e)
{
    // A black frame asks for the largest step up.
    const float r = t.current > 0.0f ? t.target / t.current : (t.target > 0.0f ? 1e6f : 1.0f);
    const float c = std::min(r, 7.0f);
    float ratio = r;
    // Between the bounds the ratio slides from the one capped at 7 to the full one. With low 0.03,
    // high 0.13, current 0.08 and r = 10 it is halfway, 8.5. At or below low, a ratio of 7 or more
    // is replaced by a line from 12 at black to 7 at low, so the two parts meet there.
    if (t.current > t.low)
    {
        if (t.current < t.high && t.high > t.low)
            ratio = ((t.high - t.current) * c + (t.current - t.low) * r) / (t.high - t.low);
    }
    else if (r >= 7.0f)
        ratio = t.low > 0.0f ? 12.0f - 5.0f * t.current / t.low : 7.0f;
    // The total stays between 1 and the 32-bit maximum, so a later run never has to start from
    // zero.
    const double v = std::trunc(static_cast<double>(e) * ratio);
    const uint32_t total = v >= 1.0 ? (v < 4294967295.0 ? static_cast<uint32_t>(v) : UINT32_MAX) : 1;
    // The analysis has already advanced the slot, so adding 4 modulo 5 steps back to the one it
    // filled: 0 becomes 4.
    if (s != nullptr)
        s->debug[ka_ulo_ae_dbg_new_total][(s->debug_slot + 4) % 5] = static_cast<float>(total);
    return total;
}

// Works out the target mean in steps, each refining t, and keeps state in s for later runs. All
// brightness levels are fractions of the top bin. Without usable statistics it returns all ones,
// which gives a ratio of 1 and leaves the total as it was.
ka_ulo_ae_target ka_ulo_ae_target_analysis(ka_ulo_statistics *stats, const ka_ulo_ae_sensor_descriptor *sensors,
                                           uint32_t num_sensors, ka_ulo_ae_state *s, uint32_t priority_mode,
                                           const uint32_t *coordinate, const int32_t *window, uint8_t smoothing,
                                           uint8_t window_changed, float ev_shift, uint32_t num_exposures)
{
    ka_ulo_ae_target out{1.0f, 1.0f, 1.0f, 1.0f};
    if (stats == nullptr || s == nullptr || s->tuning == nullptr)
        return out;
    ka_ulo_stats_grid_conversion *grid = ka_ulo_stats_get_rgbs_grid(stats, 0);
    if (grid == nullptr || grid->plain == nullptr || grid->plain->num_bins < 2)
        return out;
    const ka_ulo_histogram *hist = grid->plain;
    const uint32_t *counts = hist->arrays[kLumaArray];
    const uint32_t total = hist->totals[kLumaArray];
    if (counts == nullptr || total == 0)
        return out;
    const uint32_t slot = s->debug_slot % 5;
    auto dbg = [&](ka_ulo_ae_debug_array a, float v) { s->debug[a][slot] = v; };
    // The index of the top bin, 255 for 256 bins; it converts between bins and fractions.
    const float B = static_cast<float>(std::min(hist->num_bins, ka_ulo_hist_max_bins) - 1);
    const float mean = grid->luma_mean;
    // At least one bin, because later steps divide by current.
    const float current = std::max(1.0f, mean) / B;
    const float sb = ka_ulo_stats_get_scene_brightness(stats);
    const uint32_t e = ka_ulo_stats_get_exposure_product(stats, 0);
    const auto p = [&](float key) {
        return static_cast<float>(ka_ulo_stats_lookup_int(stats, 0, key, grid->luma_percentiles));
    };
    // 2: the frame.
    dbg(ka_ulo_ae_dbg_mean, std::max(1.0f, std::trunc(mean + 0.5f)));
    dbg(ka_ulo_ae_dbg_brightness, std::trunc(sb));
    dbg(ka_ulo_ae_dbg_product, static_cast<float>(e));
    // 3: tuned values, or the flash targets for flash-lit frames.
    const ka_ulo_ae_tuned tv = ka_ulo_ae_tuned_values(s->tuning);
    float h = tv.highlight_fraction, mt = tv.mean_target, mu = tv.upper_mean_target;
    float md = tv.median_target;
    const float tmax = tv.target_ceiling;
    // Taken before the flash branch, so the count limit follows the tuned highlight fraction even
    // on flash-lit frames.
    const float hc = tv.count_factor * h * B;
    const uint32_t flash = stats->flashes != nullptr && stats->num_flashes > 0 ? stats->flashes[0].status : 0;
    // Only the mean, the upper mean and the highlight fraction are replaced; the median target
    // stays the tuned one.
    if (flash == 2 || flash == 3)
    {
        mt = s->flash_target[0];
        mu = s->flash_target[1];
        h = s->flash_highlight_fraction;
    }
    // 4, 5: dark reference and brightness factor.
    const float d = p(0.1f) / B;
    const float fb = BrightnessFactor(tv, sb);
    // 6, 7: priority.
    dbg(ka_ulo_ae_dbg_tuned_mean, mt);
    dbg(ka_ulo_ae_dbg_tuned_upper, mu);
    if (priority_mode == 1)
        mt *= 0.25f, md *= 0.25f;
    else if (priority_mode == 2)
        mt *= 1.3f, md *= 1.3f;
    // 7: with two-exposure statistics under mains flicker a short long exposure aims lower.
    const uint32_t flicker_mode = s->results != nullptr ? s->results->flicker_mode : 0;
    const bool mains = flicker_mode == ka_ulo_ae_flicker_50hz || flicker_mode == ka_ulo_ae_flicker_60hz;
    // A non-zero selector means that input 1 holds the long exposure.
    const float long_product =
        static_cast<float>(ka_ulo_stats_get_exposure_product(stats, stats->long_exposure_selector != 0 ? 1 : 0));
    // Up to a product of 10000 the target is 0.25, from there it runs linearly to mt at 30000.
    // With mt = 0.45 and a product of 20000 it is 0.25 + 0.5 * 0.2 = 0.35.
    if (s->two_exposure_stats && mains && long_product <= 30000.0f)
        mt = long_product < 10000.0f ? 0.25f : 0.25f + (long_product - 10000.0f) / 20000.0f * (mt - 0.25f);
    dbg(ka_ulo_ae_dbg_limited_mean, mt * B);
    // 8, 9: highlight levels and the clamped mean target.
    const float hl1 = ka_ulo_ae_histogram_limit(stats, hist, hc, 0, tv.percentile_key, grid->sum_percentiles) / B;
    const float hl2 = ka_ulo_ae_histogram_limit(stats, hist, hc, 0, tv.percentile_key, grid->luma_percentiles) / B;
    // Keeping mtp at 254/255 or less leaves room for an upper bound above it, so the later
    // limiting of t always has a valid range.
    const float mtp = std::clamp(mt, 4.0f / 255.0f, 254.0f / 255.0f);
    const float upper = std::min(1.0f, std::max(mtp + 1.0f / 255.0f, mu));
    dbg(ka_ulo_ae_dbg_highlight, std::trunc(B * h));
    dbg(ka_ulo_ae_dbg_highlight_1, std::trunc(B * hl1));
    dbg(ka_ulo_ae_dbg_highlight_2, std::trunc(B * hl2));
    dbg(ka_ulo_ae_dbg_mean_target, mtp * B);
    dbg(ka_ulo_ae_dbg_upper_target, upper * B);
    dbg(ka_ulo_ae_dbg_median_target, md * B);
    dbg(ka_ulo_ae_dbg_ceiling, tmax * B);
    // 10, 11: exposure ratio, bounds, dark ratio and the highlight-limited target.
    const uint32_t state_code = sensors != nullptr && num_sensors > 0 ? sensors[0].frame_state : 0;
    // A factor below 1.0 makes highlights that are too bright come down faster after a scene
    // change. With h = 0.8 and hl2 = 1.0 it is 0.8, so the highlight target becomes 0.64 of the
    // current mean instead of 0.8.
    float r = 1.0f;
    if ((s->fast_convergence || stats->scene_change) && state_code == 0 && hl2 > h)
        r = h / std::max(hl2, 0.0001f);
    const float hl = std::max(std::max(hl1, hl2), 1.0f / B);
    // These bounds separate dark, middle and bright frames here and in the ratio calculation. For
    // mtp = 0.5 and 256 bins they are about 0.077 and 0.327; high always stays above low, which
    // keeps the interpolations defined.
    out.low = std::max(2.0f / 255.0f, mtp * 0.15f + 0.5f / B);
    out.high = std::max(out.low + 1.0f / 255.0f, mtp * 0.65f + 0.5f / B);
    out.current = current;
    // The mean at which the dark reference would reach 0.1: with current 0.4 and d = 0.05 it is
    // 0.8.
    const float dr = current * 0.1f / std::max(d, 1.0f / B);
    // The mean at which the highlights would land on h: with current 0.5, hl = 1.0, h = 0.9 and r
    // = 1 it is 0.45.
    const float ht = std::max(1.0f / 255.0f, current * h * r / hl);
    // 12: mean target by position.
    float t;
    if (current <= out.low)
        t = mtp;
    else if (current >= out.high)
        t = ht;
    else
        t = ((current - out.low) * ht + (out.high - current) * mtp) / (out.high - out.low) + 0.5f / B;
    dbg(ka_ulo_ae_dbg_position_target, std::trunc(t * B));
    // The highlight target can move t only upwards from mtp here, and no further than upper.
    t = std::min(std::max(t, mtp), upper);
    // Kept as the reference that the median step blends from and the soft ceiling starts at.
    const float tc = t;
    dbg(ka_ulo_ae_dbg_clamped_target, std::trunc(tc * B));
    // 13: median target.
    dbg(ka_ulo_ae_dbg_median_lerp, std::trunc(tc * B));
    dbg(ka_ulo_ae_dbg_median_ceiling, std::trunc(tc * B));
    if (num_exposures == 1 && s->bracketing_counter <= 0)
    {
        const float m50 = std::max(1.0f, p(0.5f)) / B;
        dbg(ka_ulo_ae_dbg_median, std::trunc(m50 * B));
        // The left side is the mean that would put the median on md if nothing clipped. With md =
        // 0.3, current 0.2 and a median of 0.1 it is 0.6; the step is taken only when that asks
        // for more than tc.
        if (md * current / m50 > tc)
        {
            const float g = std::clamp(ka_ulo_ae_predict_mean(counts, total, hist->num_bins, current, md / m50),
                                       1.0f / 255.0f, 1.0f);
            // The lift is faded twice: by the frame's mean from low to high, then by scene
            // brightness between the median points. At or below the first median point nothing of
            // it remains.
            const float t1 = ka_ulo_ae_lerp_clamped(current, out.low, tc, out.high, std::max(tc, g));
            const float t2 = ka_ulo_ae_lerp_clamped(sb, tv.median_points[0], tc, tv.median_points[1], t1);
            t = std::min(t2, tmax);
            dbg(ka_ulo_ae_dbg_median_lerp, std::trunc(t2 * B));
            dbg(ka_ulo_ae_dbg_median_ceiling, std::trunc(t * B));
        }
    }
    // 14: a dark subject before a bright background lifts the target by the analysis's confidence.
    if ((s->feature_flags & 2) != 0 && tv.backlight_floor > 0.0f && ev_shift == 0.0f)
    {
        ka_ulo_ae_backlight_result bl{};
        ka_ulo_ae_backlight_analysis(s, stats, stats->orientation, &bl);
        // Without a history the weight of this frame is used directly.
        float wf = bl.weight;
        if (s->frame_histories[1] != nullptr)
        {
            // The push comes before the read, so that this frame's weight is offered to the
            // history before wf is taken from it.
            ka_ulo_history_push_windowed_float(s->frame_histories[1], &bl.weight, stats->frame_timestamp, 1000000, 4);
            ka_ulo_history_get_float(s->frame_histories[1], &wf);
        }
        if (wf > 0.0f && bl.level > 0.0f)
        {
            const float rl = bl.level / B;
            // The level the subject would have at target t. Raised to the floor and mixed in by
            // wf, it is then divided by rl to give a gain. With t and current 0.4, rl = 0.1, a
            // floor of 0.2 and wf = 0.5, the mixed level is 0.15 and the gain 1.5.
            const float a = std::max(t / current * rl, 1.0f / 255.0f);
            const float a2 = std::max(a, tv.backlight_floor);
            t = std::min(
                1.0f, ka_ulo_ae_predict_mean(counts, total, hist->num_bins, current, (a2 * wf + (1.0f - wf) * a) / rl));
        }
    }
    // 15: dark lift.
    dbg(ka_ulo_ae_dbg_backlight, std::trunc(t * B));
    // Both branches mix t with dr and keep the result only if it does not raise t. With fb = 1, dr
    // = 0.3, ht = 0.5, current 0.2 and t = 0.5, q is 0.3 and t becomes 0.2 / 0.3 * 0.2 + 0.3,
    // about 0.43.
    const float q = std::min(dr, ht) * fb;
    if (q > current)
    {
        const float t2 = current / q * (t - dr) + dr;
        if (t2 <= t)
            t = t2;
    }
    else if (current > ht * fb)
    {
        // The divisor 1 - ht * fb must stay positive; otherwise the blend ends at dr straight
        // away.
        const float t3 =
            current >= 1.0f || ht * fb >= 1.0f ? dr : t + (current - ht * fb) / (1.0f - ht * fb) * (dr - t);
        if (t3 <= t)
            t = t3;
    }
    // 16: soft ceiling.
    if (t > tc && tc > current)
        t = (t - tc) * (t - tc) / (t - current) + tc;
    dbg(ka_ulo_ae_dbg_soft_ceiling, std::trunc(t * B));
    // 17: with two-exposure statistics the long exposure must not fall short of one mains period unless the
    // frame can afford the darker target.
    if (s->two_exposure_stats && mains)
    {
        // The long product the present target would lead to: a product of 10000 with t at half of
        // current needs 5000.
        const float need = long_product * t / std::max(current, 0.0001f);
        // Lamps pulse at twice the mains frequency, hence 10000 or 8333 microseconds.
        const float period = flicker_mode == ka_ulo_ae_flicker_50hz ? 10000.0f : 8333.0f;
        if (need < period)
        {
            const float ratio = need / period;
            // The lowest bin counted as bright. The loop stops before the top bin, whose share is
            // weighed separately as fl.
            const uint32_t k = std::min(static_cast<uint32_t>(B * ratio), static_cast<uint32_t>(B) - 1);
            double upper = 0.0;
            for (uint32_t b = k; b < static_cast<uint32_t>(B); ++b)
                upper += counts[b];
            const float f = static_cast<float>(upper / total);
            // The weight w later divides the target, so a weight near 1 leaves it almost as it is.
            // It starts at ratio and rises to 0.95 as the bright share f goes from 0.05 to 0.15;
            // with a ratio of 0.5 and f = 0.1 it is 0.725.
            float w = ratio;
            if (f >= 0.15f)
                w = 0.95f;
            else if (f > 0.05f)
                w += (f - 0.05f) / 0.1f * (0.95f - w);
            const float mf = mean / B;
            const float fl = static_cast<float>(counts[static_cast<uint32_t>(B)]) / total;
            // The mean without the top bin's part: from 0.25 to 0.35 it carries w on to 1.0.
            if (mf - fl >= 0.35f)
                w = 1.0f;
            else if (mf - fl > 0.25f)
                w += (mf - fl - 0.25f) / 0.1f * (1.0f - w);
            const float floor = std::max(1.0f, mean) / B;
            // The target does not go below the frame's own mean here. With 15 percent or more in
            // the top bin it is not raised any further; otherwise division by w lifts it, for
            // example from 0.2 to 0.4 at w = 0.5.
            if (fl >= 0.15f)
                t = std::max(floor, t);
            else
            {
                if (fl > 0.05f)
                    w += (fl - 0.05f) / 0.1f * (1.0f - w);
                t = std::max(floor, t) / std::max(w, 0.0001f);
            }
        }
    }
    // 18: the regions of interest steer the target into their band.
    const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(stats, 0);
    const bool flash_targets = flash == 2 || flash == 3;
    // Ends a region hold completely: the event time, the tolerance and the mark in the statistics
    // have to be reset together.
    const auto release_hold = [&] {
        s->run.region_event_time = 0;
        s->convergence_tolerance[0] = tv.tolerance;
        stats->region_hold = 0;
    };
    if ((s->feature_flags & 4) != 0 && flash_targets && s->flash_region_switch == 0)
        release_hold();
    else if ((s->feature_flags & 4) != 0)
    {
        ka_ulo_ae_region_band band = ka_ulo_ae_region_band_tuned(s->tuning);
        if (s->two_exposure_stats)
        {
            // Scales the band from 0.5 at a brightness of 200 down to 0.125 at 1000, so 600 gives
            // 0.3125. This comes before the gamma step, which works on the scaled band.
            const float f = ka_ulo_ae_lerp_clamped(sb, 200.0f, 0.5f, 1000.0f, 0.125f);
            band.b1 *= f;
            band.b2 *= f;
        }
        ka_ulo_ae_region_band_gamma(&band, stats);
        if (!s->two_exposure_stats || stats->long_exposure_selector == 1)
            t = ka_ulo_ae_region_target(s, stats, smoothing, t, current, counts, total, hist->num_bins, regions, band,
                                        B, 0, 0, state_code != 0 ? 1 : 0);
    }
    // 19: regions.
    const uint32_t region_count = regions != nullptr ? regions->count : 0;
    dbg(ka_ulo_ae_dbg_regions, static_cast<float>(region_count));
    // Cleared after the region step and set again only when a window or spot has metered.
    s->region_target = 0;
    // 20: a window or a spot around a coordinate meters the exposure on its own cells.
    ka_coord_rect rect{};
    bool metered = false;
    const ka_ulo_rgbs_grid *g0 = stats->inputs[0].rgbs_grid;
    // A valid window takes precedence over a coordinate; an empty or inverted one falls through to
    // it.
    if (window != nullptr && window[0] < window[2] && window[1] < window[3])
    {
        rect = {window[0], window[1], window[2], window[3]};
        metered = true;
    }
    else if (coordinate != nullptr && coordinate[0] <= 8192 && coordinate[1] <= 8192 && g0 != nullptr &&
             g0->width != 0 && g0->height != 0)
    {
        // Makes the spot square in grid cells although both axes run to 8192. For a 64 by 48 grid
        // and a spot size of 0.1, half is 409.6, dx 409 and dy 546.
        const float m = std::max(g0->width, g0->height);
        const float half = ka_ulo_ae_spot_size(s->tuning) * 8192.0f * 0.5f;
        const int32_t dx = static_cast<int32_t>(m / g0->width * half);
        const int32_t dy = static_cast<int32_t>(m / g0->height * half);
        const int32_t x = static_cast<int32_t>(coordinate[0]), y = static_cast<int32_t>(coordinate[1]);
        rect = {x - dx, y - dy, x + dx, y + dy};
        metered = true;
    }
    // 67108864 is 8192 squared, so areas below one percent are not metered. An unset rectangle has
    // area 0.
    const double area = static_cast<double>(rect.right - rect.left) * (rect.bottom - rect.top);
    ka_ulo_stats_window_region *metering =
        metered && area / 67108864.0 >= 0.01 ? ka_ulo_stats_get_window_region(stats, &rect) : nullptr;
    if (metering != nullptr)
    {
        // A small region is metered by its mean: the gain that would bring it to t is turned into
        // a frame mean. A region at 0.2 with t = 0.4 asks for a gain of 2.
        const float rm = metering->mean_6;
        if (metering->size < 100000 && rm > 0.0f)
        {
            t = std::clamp(ka_ulo_ae_predict_mean(counts, total, hist->num_bins, current, t / (rm / B)), 1.0f / 255.0f,
                           1.0f);
            t = std::clamp(t, s->target_clamp[0], std::max(s->target_clamp[0], s->target_clamp[1]));
        }
        else if (metering->size >= 100000)
        {
            const float lo = ka_ulo_ae_window_targets(s->tuning).first, hi = ka_ulo_ae_window_targets(s->tuning).second;
            const float q5 = std::max(
                ka_ulo_ae_histogram_limit(stats, &metering->histogram, hc, 2, 0.05f, metering->percentiles_6) / B,
                0.0001f);
            const float q95 = std::max(
                ka_ulo_ae_histogram_limit(stats, &metering->histogram, hc, 2, 0.95f, metering->percentiles_6) / B,
                0.0001f);
            // tD is the frame mean that brings the region's dark level up to lo, tB the one that
            // puts its bright level on hi.
            const float tD = std::clamp(ka_ulo_ae_predict_mean(counts, total, hist->num_bins, current, lo / q5),
                                        1.0f / 255.0f, 1.0f);
            const float tB = std::clamp(hi * current / q95, 1.0f / 255.0f, 1.0f);
            // Where both levels would land at target t. If only the dark one leaves the band, t
            // becomes the smaller of tD and tB; if only the bright one does, the larger. If both
            // or neither do, t stays.
            const float dark = q5 * t / current, bright = q95 * t / current;
            if (lo > dark && hi > bright)
                t = std::min(tD, tB);
            else if (bright > hi && dark > lo)
                t = std::max(tB, tD);
        }
        s->window_debug[slot] = static_cast<uint32_t>(std::max(0.0f, t * B));
        if (s->maker_note != nullptr)
            ka_mkn_add_record(s->maker_note, ka_mkn_format_i32, ka_ulo_ae_window_record, s->window_debug, 5, nullptr);
        s->region_target = 1;
        release_hold();
    }
    // 21: brightness factor.
    t *= fb;
    dbg(ka_ulo_ae_dbg_brightness_factor, std::trunc(t * B));
    // 22: EV shift, from the target kept where the shift started. While the exposure settles on a scene (before its
    // first convergence, or while the scene's brightness is away from the one it last converged at) the target is
    // kept afresh on every run: a target kept from a frame of a scene not settled on, or of another scene, would make
    // the exposure a scene settles at depend on where the run started. The scene's brightness, not the frame's mean,
    // tells a new scene: the shift itself moves the mean out of its band.
    const float k = std::exp2(tv.ev_bias) * std::exp2(ev_shift);
    const bool settling =
        s->convergence_reference < 0.0f || ka_ulo_stats_brightness_changed(stats, 0, s->convergence_reference, 3.0f, 0);
    if (ev_shift != 0.0f)
    {
        // A negative kept target means that none has been kept yet.
        if (s->kept_target < 0.0f || window_changed || settling)
            s->kept_target = t;
    }
    else
        s->kept_target = t;
    // The shift is applied to the unshifted kept target on each run, so it does not build up: a
    // kept 0.3 with a shift of +1 and no bias gives 0.6 every time.
    float target = std::min(1.0f, std::max(2.0f / 255.0f, k * s->kept_target));
    dbg(ka_ulo_ae_dbg_ev_shift, std::trunc(target * B));
    if (ev_shift != 0.0f && s->kept_target > 0.0001f)
        release_hold();
    // 23: frame state code.
    if ((s->feature_flags & 4) != 0 && region_count == 0 && target > ht)
    {
        if (state_code == 1 || state_code == 4)
            target = ka_ulo_ae_lerp_clamped(sb, s->state_code_range[0], ht, s->state_code_range[1], target);
        else if (state_code == 2)
            target = ht;
    }
    // 24: the result.
    out.target = target;
    dbg(ka_ulo_ae_dbg_final, target);
    s->run.last_target = target;
    // Written before the slot advances, so that the slot record names the entry just filled.
    ka_ulo_ae_write_debug_records(s->maker_note, s);
    s->debug_slot = (slot + 1) % 5;
    return out;
}

void ka_ulo_ae_write_debug_records(ka_mkn *mkn, const ka_ulo_ae_state *s)
{
    if (mkn == nullptr || s == nullptr)
        return;
    for (uint32_t a = 0; a < ka_ulo_ae_dbg_count; ++a)
    {
        const DebugRecord &r = kDebugRecords[a];
        if (r.id == 0)
            continue;
        if (r.format == ka_mkn_format_f32)
        {
            ka_mkn_add_record(mkn, r.format, r.id, s->debug[a], 5, nullptr);
            continue;
        }
        int32_t v[5];
        // 2147483520 is the largest float below 2^31. A limit of 2147483647 would round up to 2^31
        // and overflow the cast.
        for (int i = 0; i < 5; ++i)
            v[i] = static_cast<int32_t>(std::clamp(s->debug[a][i], -2147483648.0f, 2147483520.0f));
        ka_mkn_add_record(mkn, r.format, r.id, v, 5, nullptr);
    }
    const uint32_t slot = s->debug_slot;
    ka_mkn_add_record(mkn, ka_mkn_format_i32, kSlotRecord, &slot, 1, nullptr);
}

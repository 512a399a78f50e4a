// Several exposures of one frame are aimed at different ends of the scene: the first (short) exposure keeps its
// highlights below the short target, the last (long) one lifts its shadows to the long target, and the ones
// between are spaced geometrically. A ratio correction is shared between the two ends by how much of each
// histogram sits in its end bins, smoothed over time.
#include "imath/ka_ulo_history.h"
#include "ulo/ae/ka_ulo_ae_multi.h"

#include <algorithm>
#include <cmath>

namespace
{
// Counts and their total are read at this same index of arrays and totals, so a share computed
// from them stays consistent.
constexpr uint32_t kLumaArray = 5;
// Stride of the working array: the total of exposure j sits at working[j * kPlan].
constexpr uint32_t kPlan = ka_ulo_ae_plan_entries;
constexpr float kFloor = 2.0f / 255.0f;

// Saturating conversion, since casting an out-of-range double to an integer is undefined. NaN and
// negative values fail the first test and give 0; 5e9 gives 4294967295.
uint32_t ToU32(double v)
{
    if (!(v > 0.0))
        return 0;
    return v < 4294967295.0 ? static_cast<uint32_t>(v) : UINT32_MAX;
}

// The highest usable bin index, for example 255 for 256 bins. Dividing a bin position by it gives
// a level between 0 and 1. ka_ulo_ae_multi_target rejects fewer than two bins before calling, so
// the divisor is not zero there.
float Rows(const ka_ulo_stats_grid_conversion *g)
{
    return static_cast<float>(std::min(g->plain->num_bins, ka_ulo_hist_max_bins) - 1);
}

// The stored target before the EV step: refreshed unless an EV shift holds it.
float EvStep(float bias, float ev_shift, uint8_t window_changed, float target, float *stored)
{
    // While a shift is active the stored target is held, so the scene adapting to the shifted
    // exposure cannot cancel the shift. A negative stored value means nothing is held yet. The
    // bias goes into the return value and not into the store, so it does not compound from frame
    // to frame.
    const bool shifted = std::fabs(ev_shift) > 0.0001f;
    if (!(shifted && *stored >= 0.0f && !window_changed))
        *stored = target;
    return *stored * bias;
}

// The mean saturated count of the grid's cells as a fraction of 255.
float MeanSaturation(const ka_ulo_rgbs_grid *g)
{
    if (g == nullptr || g->cells == nullptr || g->width == 0 || g->height == 0)
        return 0.0f;
    // Each cell is five values wide and the fifth is summed, hence 5 * i + 4. If that value is 255
    // in every cell the result is 1.
    const uint32_t n = static_cast<uint32_t>(g->width) * g->height;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += g->cells[5 * static_cast<size_t>(i) + 4];
    return static_cast<float>(static_cast<double>(sum) / (static_cast<double>(n) * 255.0));
}

// The tuned bias is in 1/65536 stops and the shift in whole stops. A tuned value of 65536 with a
// shift of 1 gives 2 * 2 = 4.
float EvBias(const ka_ulo_ae_state *s, float ev_shift)
{
    return std::exp2(s->tuning->ae_params.ev_bias / 65536.0f) * std::exp2(ev_shift);
}
} // namespace

void ka_ulo_ae_ev_target(float ev_bias, float ev_shift, uint8_t window_changed, float *target, float *stored)
{
    if (target == nullptr || stored == nullptr)
        return;
    const float bias = std::exp2(ev_bias) * std::exp2(ev_shift);
    *target = std::clamp(EvStep(bias, ev_shift, window_changed, *target, stored), kFloor, 1.0f);
}

// Brings the ratio B / A back to the limit it crosses and splits the correction by weight: 0 keeps
// A and moves B, 1 keeps B and moves A. With A 1000, B 16000, highest 8 and weight 0.5, the excess
// is 2, m is 1.414, and the totals become 1414 and 11312. A limit of 0 or less is ignored.
void ka_ulo_ae_ratio_blend(float lowest, float highest, float weight, uint32_t *total_a, ka_ulo_ae_target *target_a,
                           const ka_ulo_ae_exposure_set *set_a, uint32_t *total_b, ka_ulo_ae_target *target_b,
                           const ka_ulo_ae_exposure_set *set_b)
{
    // A zero total has no ratio and would be divided by below, so both sides stay as they are.
    if (total_a == nullptr || total_b == nullptr || *total_a == 0 || *total_b == 0)
        return;
    const double A = *total_a, B = *total_b, r = B / A;
    double L = 0.0;
    if (highest > 0.0f && r > highest)
        L = highest;
    else if (lowest > 0.0f && r < lowest)
        L = lowest;
    // L stays 0 while the ratio lies within its limits, and then totals and targets are left
    // untouched.
    if (L <= 0.0)
        return;
    double m = std::pow(r / L, static_cast<double>(weight));
    if (set_a != nullptr && set_b != nullptr)
    {
        // The least and greatest totals a set can deliver are its factor times its exposure time,
        // truncated like the totals they are compared with.
        const auto low = [](const ka_ulo_ae_exposure_set *s) {
            return std::trunc(static_cast<double>(ka_ulo_ae_set_min_factor(s)) * s->min_time_us);
        };
        const auto high = [](const ka_ulo_ae_exposure_set *s) {
            return std::trunc(static_cast<double>(ka_ulo_ae_set_max_factor(s)) * s->max_time_us);
        };
        // Both sides' limits expressed as limits on m. The new B is A * m * L, so its bound
        // divided by A * L equals bound / B * r / L.
        const double lo_m = std::max(low(set_a) / A, low(set_b) / B * r / L);
        // Raising the upper bound to at least lo_m keeps std::clamp defined when the two sets have
        // no common range; the lower limits then win.
        const double hi_m = std::max(lo_m, std::min(high(set_a) / A, high(set_b) / B * r / L));
        m = std::clamp(m, lo_m, hi_m);
    }
    *total_a = ToU32(std::trunc(A * m));
    *total_b = ToU32(std::trunc(*total_a * L));
    if (target_a != nullptr)
        target_a->target = static_cast<float>(target_a->target * m);
    // B changes by m / (r / L), so its target must change by the same factor to keep describing
    // the new total. In the example above that is 1.414 / 2 = 0.707.
    if (target_b != nullptr)
        target_b->target = static_cast<float>(target_b->target * m / (r / L));
}

// Fills the totals between the two ends, which the caller must already have written to working,
// along with their converged flags. With 1000 and 16000 at the ends of three exposures, q is 4 and
// the middle one gets 4000.
void ka_ulo_ae_middle_totals(ka_ulo_ae_state *s, uint32_t n, uint32_t *working, ka_ulo_ae_exposure_result *ex)
{
    if (s == nullptr || working == nullptr || ex == nullptr || n <= 2 || n > ka_ulo_ae_max_exposures)
        return;
    const double t0 = working[0], tl = working[(n - 1) * kPlan];
    const double q = t0 > 0.0 ? std::pow(tl / t0, 1.0 / (n - 1)) : 1.0;
    const uint8_t converged = ex[0].converged && ex[n - 1].converged ? 1 : 0;
    // Ascending order matters, because each total is built from the one just stored before it. The
    // last exposure is left as the caller set it.
    for (uint32_t j = 1; j + 1 < n; ++j)
    {
        working[j * kPlan] = ToU32(std::trunc(working[(j - 1) * kPlan] * q));
        s->last_totals[j] = working[j * kPlan];
        ex[j].converged = converged;
    }
}

// Measures one exposure's present level and picks the level it should have. The highlight side
// uses high percentiles and the short target, the other side low percentiles and the long target.
// Regions and then the EV step are applied afterwards. Unusable input returns the neutral result
// set up in the first line.
ka_ulo_ae_target ka_ulo_ae_multi_target(ka_ulo_ae_state *s, ka_ulo_statistics *stats,
                                        ka_ulo_stats_grid_conversion *grid, uint32_t e, uint8_t highlight,
                                        uint8_t window_changed, float ev_shift)
{
    ka_ulo_ae_target out{1.0f / 255.0f, 1.0f / 255.0f, 1.0f, 1.0f};
    if (s == nullptr || s->tuning == nullptr || stats == nullptr || grid == nullptr || grid->plain == nullptr ||
        grid->plain->num_bins < 2 || e >= ka_ulo_ae_max_exposures)
        return out;
    const float rows = Rows(grid);
    const ka_ulo_ae_program_ratios pr = ka_ulo_ae_program_ratios_of(s->tuning);
    const auto p = [&](float key, const float *table) { return ka_ulo_stats_lookup_float(stats, 0, key, table); };
    float target = 0.0f;
    // The geometric mean of four low percentiles (an empty percentile counts as half a bin).
    const auto shadows = [&] {
        // Averaging logarithms gives the geometric mean: percentiles at bins 1, 2, 4 and 8 of 255
        // give 2.83 / 255, about 0.011. The floor of half a bin also keeps log10 away from zero.
        double sum = 0.0;
        for (float key : {0.01f, 0.02f, 0.05f, 0.1f})
            sum += std::log10(std::max(0.5f, p(key, grid->luma_percentiles)) / rows);
        return static_cast<float>(std::pow(10.0, sum / 4.0));
    };
    const uint32_t c = std::min<uint32_t>(stats->num_inputs, ka_ulo_ae_max_exposures);
    float *A = s->multi_targets;
    if (!highlight)
    {
        out.current = shadows();
        target = pr.long_target;
    }
    else
    {
        // Slots of multi_targets from c upwards hold measured levels, not targets. This one keeps
        // the short frame's shadow level, which ka_ulo_ae_multi_exposure_analysis reads to decide
        // whether the long side can follow the short one.
        if (stats->two_exposure && c >= 1)
            A[c] = shadows();
        const float scale = s->tuning->ae_params.limits[1] / 65536.0f;
        const float v = scale * pr.short_target * rows;
        const auto limit = [&](float key, const float *table) {
            return ka_ulo_ae_histogram_limit(stats, grid->plain, v, 0, key, table) / rows;
        };
        const float p999 = limit(0.999f, grid->sum_percentiles), p95 = limit(0.95f, grid->sum_percentiles);
        const float q999 = limit(0.999f, grid->luma_percentiles), q95 = limit(0.95f, grid->luma_percentiles);
        // Both weights run from 0 to 1, and the frame mean counts twice as much as the brightness
        // value. A mean of 0.15 and a brightness of 600 give 0.5 each, so a is 0.5. Darker scenes
        // raise a towards the 95 % point, brighter ones lower it towards the 99.9 % point.
        const float ws = ka_ulo_ae_lerp_clamped(ka_ulo_stats_get_brightness_aux(stats), 200.0f, 0.0f, 1000.0f, 1.0f);
        const float wm = ka_ulo_ae_lerp_clamped(grid->luma_mean / rows, 0.0f, 0.0f, 0.3f, 1.0f);
        float a = 1.0f - (2.0f * wm + ws) / 3.0f;
        // Under mains flicker short exposures lean on the 95 % point and a lower target.
        const uint32_t flicker = s->results != nullptr ? s->results->flicker_mode : 0;
        const bool mains = flicker == ka_ulo_ae_flicker_50hz || flicker == ka_ulo_ae_flicker_60hz;
        const uint32_t input = s->long_exposure_selector == 1 && stats->num_inputs > 1 ? 1 : e;
        const float T = static_cast<float>(ka_ulo_stats_get_exposure_product(stats, input));
        float tscale = 1.0f;
        if (s->two_exposure_stats && mains && T < 30000.0f)
        {
            // The correction fades out between products of 10000 and 30000, so nothing jumps at
            // either end. At 20000, u is 0.5: an a of 0.5 becomes 0.75 and the target is scaled by
            // 0.95. At 10000 or below a is 1 and the scale is 0.9.
            const float u = T <= 10000.0f ? 0.0f : (T - 10000.0f) / 20000.0f;
            a = 1.0f + (a - 1.0f) * u;
            tscale = 0.9f + 0.1f * u;
        }
        // The brighter of the two histograms decides, so a highlight that shows in just one of
        // them still holds the exposure down.
        out.current = std::max((1.0f - a) * p999 + a * p95, (1.0f - a) * q999 + a * q95);
        target = pr.short_target * tscale;
        if (s->two_exposure_stats)
        {
            // 3: an exposure shorter than one flicker period gives way where the highlights allow it.
            const float f = out.current > 0.0f ? T * target / out.current : 0.0f;
            // g is the fraction of a flicker period that the planned product f reaches. A value of
            // 1 means nothing has to give way; f of 5000 at 50 Hz gives 0.5.
            float g = 1.0f;
            if (flicker == ka_ulo_ae_flicker_50hz && f < 10000.0f)
                g = f / 10000.0f;
            else if (flicker == ka_ulo_ae_flicker_60hz && f < 8333.0f)
                g = f / 8333.0f;
            const uint32_t *counts = grid->plain->arrays[kLumaArray];
            const uint32_t total = grid->plain->totals[kLumaArray];
            if (g < 1.0f && counts != nullptr && total > 0)
            {
                const uint32_t bins = std::min(grid->plain->num_bins, ka_ulo_hist_max_bins);
                // Bounded at both ends so that the sum below starts inside the histogram, even
                // when g is 0.
                const uint32_t from = std::min<uint32_t>(static_cast<uint32_t>(rows * std::max(g, 0.0f)), bins - 1);
                uint64_t above = 0;
                for (uint32_t k = from; k < bins; ++k)
                    above += counts[k];
                const float share = static_cast<float>(above) / total;
                // Dividing the target by w lengthens the exposure, and w equal to g would reach
                // the full period. With g 0.5 and a share of 0.1, w is 0.725, so f rises from 5000
                // to about 6900. The larger the bright share, the closer w comes to 1 and the
                // smaller the lift.
                float w = ka_ulo_ae_lerp_clamped(share, 0.05f, g, 0.15f, 0.95f);
                const float top = static_cast<float>(counts[bins - 1]) / total;
                const float d = grid->luma_mean / rows - top;
                // This step and the next move w further towards 1, cancelling the lift when the
                // mean is far above the top bin's share or when the top bin alone already holds 15
                // % of the counts.
                w += (1.0f - w) * ka_ulo_ae_lerp_clamped(d, 0.25f, 0.0f, 0.35f, 1.0f);
                w += (1.0f - w) * ka_ulo_ae_lerp_clamped(top, 0.05f, 0.0f, 0.15f, 1.0f);
                if (w > 0.0f)
                    target /= w;
            }
            if (c >= 1)
            {
                // Kept for the comparison in ka_ulo_ae_multi_exposure_analysis. Where c - 1 equals
                // e, the assignment of A[e] below overwrites the second value.
                A[c + 1] = out.current;
                A[c - 1] = pr.short_target;
            }
        }
    }
    // Stored before regions and the EV step act, so later comparisons see the plain target and can
    // tell how far those steps moved the result.
    A[e] = target;
    // 4: regions of interest in this exposure steer its target into their band.
    const uint32_t input = e < stats->num_inputs ? e : 0;
    const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(stats, input);
    const uint32_t *counts = grid->plain->arrays[kLumaArray];
    // Regions steer the target with the selector at 0 and feature bit 4 set. The last two
    // arguments turn confidence weighting off and, through a state code of 0, leave the smoothing
    // of the region target on.
    if ((s->feature_flags & 4) != 0 && s->long_exposure_selector == 0 && regions != nullptr && regions->count > 0 &&
        counts != nullptr)
        target = ka_ulo_ae_region_target(s, stats, s->convergence_time_q8 != 0 ? 1 : 0, target, out.current, counts,
                                         grid->plain->totals[kLumaArray], grid->plain->num_bins, regions,
                                         ka_ulo_ae_region_band_tuned(s->tuning), rows, e, 0, 0);
    // Keeps the measured level above zero for the code that divides by it, such as the pair
    // analysis.
    out.current = std::max(out.current, 1e-6f);
    const float bias = EvBias(s, ev_shift);
    float &stored = s->multi_stored_target[e];
    // The highlight side has a floor but no upper clamp, whereas the other side is held within
    // kFloor and 1. Both keep their held value per exposure, so an EV shift on one does not
    // disturb another.
    if (highlight)
        out.target = std::max(kFloor, EvStep(bias, ev_shift, window_changed, target, &stored));
    else
        ka_ulo_ae_ev_target(s->tuning->ae_params.ev_bias / 65536.0f, ev_shift, window_changed, &(out.target = target),
                            &stored);
    // The slot advances after the region code has run, so the region values and the position
    // target of exposure 0 land in the same slot of the five-entry ring.
    if (e == 0)
    {
        s->debug[ka_ulo_ae_dbg_position_target][s->debug_slot % 5] = std::trunc(rows * out.target);
        s->debug_slot = (s->debug_slot + 1) % 5;
    }
    return out;
}

void ka_ulo_ae_multi_exposure_target(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint32_t e, uint8_t highlight,
                                     uint8_t window_changed, float ev_shift, const ka_ulo_ae_exposure_set *set,
                                     uint32_t *total, ka_ulo_ae_target *target, float *edge)
{
    if (s == nullptr || stats == nullptr || total == nullptr || target == nullptr || edge == nullptr)
        return;
    // Level and exposure product must come from the same input, as the new total is derived from
    // both. An exposure without its own grid is therefore measured entirely on input 0.
    uint32_t input = e < stats->num_inputs && ka_ulo_stats_get_rgbs_grid(stats, e) != nullptr ? e : 0;
    ka_ulo_stats_grid_conversion *grid = ka_ulo_stats_get_rgbs_grid(stats, input);
    *target = ka_ulo_ae_multi_target(s, stats, grid, e, highlight, window_changed, ev_shift);
    *total = ka_ulo_ae_new_total(s, *target, ka_ulo_stats_get_exposure_product(stats, input));
    *edge = 0.0f;
    if (grid != nullptr && grid->plain != nullptr && grid->plain->arrays[kLumaArray] != nullptr &&
        grid->plain->totals[kLumaArray] > 0)
    {
        const uint32_t *c = grid->plain->arrays[kLumaArray];
        const uint32_t bins = std::min(grid->plain->num_bins, ka_ulo_hist_max_bins);
        // The share of counts in the two outermost bins at the side this exposure protects, for
        // example 300 of 10000 gives 0.03. It later weighs how the ratio correction is shared.
        const uint32_t ends = highlight ? c[bins - 1] + c[bins - 2] : c[0] + c[1];
        *edge = static_cast<float>(ends) / grid->plain->totals[kLumaArray];
    }
    if (set != nullptr && !s->two_exposure_stats && *total > 0)
    {
        const uint32_t lo = ToU32(std::trunc(static_cast<double>(ka_ulo_ae_set_min_factor(set)) * set->min_time_us));
        const uint32_t hi = ToU32(std::trunc(static_cast<double>(ka_ulo_ae_set_max_factor(set)) * set->max_time_us));
        // When the set limits the total, the target is scaled by the same factor so the two still
        // agree: a total of 40000 cut to 30000 turns a target of 0.2 into 0.15.
        const uint32_t clamped = std::clamp(*total, lo, std::max(lo, hi));
        if (clamped != *total)
        {
            target->target = static_cast<float>(target->target * (static_cast<double>(clamped) / *total));
            *total = clamped;
        }
    }
}

void ka_ulo_ae_multi_exposure_analysis(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint32_t n,
                                       const ka_ulo_ae_exposure_set *sets, ka_ulo_ae_results *res, uint32_t *working,
                                       const uint32_t *steps, uint8_t window_changed, float ev_shift,
                                       ka_ulo_ae_target *first, ka_ulo_ae_target *last)
{
    if (s == nullptr || stats == nullptr || sets == nullptr || res == nullptr || working == nullptr ||
        steps == nullptr || n < 2 || n > ka_ulo_ae_max_exposures)
        return;
    const uint32_t z = n - 1;
    const uint8_t selector = s->long_exposure_selector;
    // 1, 2: the short side, then the long side (exposure 0 carries the long total with the selector set).
    uint32_t t0 = 0, tl = 0;
    ka_ulo_ae_target r0{}, rl{};
    float h = 0.0f, b = 0.0f;
    // The short side must be measured first, because it fills the multi_targets slots compared
    // below, and a long pass would overwrite its own slot.
    ka_ulo_ae_multi_exposure_target(s, stats, 0, 1, window_changed, ev_shift, &sets[0], &t0, &r0, &h);
    const float *A = s->multi_targets;
    const uint32_t c = std::min<uint32_t>(stats->num_inputs, ka_ulo_ae_max_exposures);
    const bool mark = stats->two_exposure != 0;
    if (mark && c >= 1 && A[0] > A[c + 1] && A[c] > A[c - 1] && selector == 0)
    {
        // The short exposure already shows its shadows: the long side follows it.
        rl = r0;
        tl = t0;
    }
    else
    {
        const uint32_t long_index = selector == 1 ? 0 : z;
        ka_ulo_ae_multi_exposure_target(s, stats, long_index, 0, window_changed, ev_shift, &sets[long_index], &tl, &rl,
                                        &b);
    }
    // The short total must not exceed the long one. With the two-exposure mark the long side is
    // raised to meet it, otherwise the short side is lowered.
    if (t0 > tl)
    {
        if (mark)
        {
            // The long target is rewritten to match its new total. With products 1000 and 4000, q
            // is 4; if the short side needs a gain of 2, its total is 2000, and the long side
            // needs 2 / 4 = 0.5, which also gives 2000.
            const double i0 = ka_ulo_stats_get_exposure_product(stats, 0);
            const double il = ka_ulo_stats_get_exposure_product(stats, z < stats->num_inputs ? z : 0);
            const double q = i0 > 0.0 ? il / i0 : 1.0;
            tl = t0;
            if (r0.current > 0.0f && q > 0.0)
                rl.target = static_cast<float>(rl.current * r0.target / (r0.current * q));
        }
        else
        {
            if (tl > 0)
                r0.target = static_cast<float>(r0.target * (static_cast<double>(tl) / t0));
            t0 = tl;
        }
    }

    // 3: how much of the ratio correction the short exposure takes.
    float lo = 0.0f, hi = 0.0f;
    ka_ulo_ae_pair_limits(s->tuning, s->exposure_ratios, false, &lo, &hi);
    // The floor and the offset keep the shadow weight at 0.2 or more, so x is defined even with
    // empty end bins. With b 0 and h 0.2, x is 0.5. More clipped highlights lower x, and the short
    // exposure then moves less.
    const float bb = std::max(b, 0.1f) + 0.1f;
    float x = bb + h > 0.0f ? bb / (bb + h) : 0.5f;
    if (mark && selector == 0)
    {
        // With two exposures the long side's share grows with the short one's saturation.
        float y = b + MeanSaturation(stats->inputs[0].rgbs_grid);
        // A short target pulled below its plain value also shifts weight. With b 0.1 and a mean
        // saturation of 0.15, x is 0.4; a plain target 1.5 times the final one adds 0.25 to y and
        // x drops to 0.2.
        if (A[0] > r0.target && r0.target > 0.0f)
            y += A[0] / (2.0f * r0.target) - 0.5f;
        x = y > 0.0f ? b / y : 0.5f;
        // A colour gain above 1 on the frame lifts the long side's share and caps its total.
        const float F = s->aux_factor_smoothed;
        if (F > 1.0f)
        {
            // k fades the cap in between gains of 1 and 1.5. With F 1.25, an input product of 8000
            // and a long total of 20000, the cap is 10000, k is 0.5 and the total becomes 15000.
            const float k = F < 1.5f ? 2.0f * (F - 1.0f) : 1.0f;
            x = std::min(x + k, 1.0f);
            const double i1 = ka_ulo_stats_get_exposure_product(stats, 1);
            tl = ToU32(std::trunc(std::min<double>(tl, i1 * F) * k + (1.0 - k) * tl));
        }
    }
    else if (mark && selector == 1)
        x = 1.0f;
    // 4: smoothed over twice the convergence time.
    if (s->aux_histories[0] != nullptr)
    {
        // The history takes integers, so totals are limited to INT32_MAX before the cast and x is
        // stored in steps of 1/4095. Smoothing comes before the ratio correction, so the limits
        // are applied to the smoothed totals.
        const int32_t v[4] = {static_cast<int32_t>(std::min<uint32_t>(t0, INT32_MAX)),
                              static_cast<int32_t>(std::min<uint32_t>(tl, INT32_MAX)),
                              static_cast<int32_t>(std::lround(4095.0f * x)), 0};
        // The convergence time is in 1/256 seconds and the window in microseconds: 128 is half a
        // second and gives a window of 1000000.
        const uint32_t window = ToU32(s->convergence_time_q8 / 256.0 * 2000000.0);
        ka_ulo_history_push_decaying_int(s->aux_histories[0], v, stats->frame_timestamp, window, 8);
        int32_t mean[4] = {};
        ka_ulo_history_get_int(s->aux_histories[0], mean);
        if (mean[0] > 0 && mean[1] > 0)
        {
            t0 = static_cast<uint32_t>(mean[0]);
            tl = static_cast<uint32_t>(mean[1]);
            x = std::clamp(mean[2] / 4095.0f, 0.0f, 1.0f);
        }
    }
    // 5: the ratio correction.
    if (selector == 0)
        ka_ulo_ae_ratio_blend(lo, hi, x, &t0, &r0, &sets[0], &tl, &rl, &sets[z]);
    // 6: convergence of both ends (with two-exposure statistics they converge together later).
    if (s->two_exposure_stats)
    {
        // On this path the function hands over the two ends and stops. Distances, converged flags,
        // last totals and the exposures between are not updated here.
        working[0] = t0;
        working[z * kPlan] = tl;
        if (first != nullptr)
            *first = r0;
        if (last != nullptr)
            *last = rl;
        return;
    }
    const ka_ulo_ae_distance d0 = ka_ulo_ae_exposure_converge(s, stats, t0, r0, 0, steps[0]);
    const ka_ulo_ae_distance dl = ka_ulo_ae_exposure_converge(s, stats, tl, rl, z, steps[z]);
    // Both ends must have converged, except that a non-zero selector leaves the short end out and
    // the long end alone decides.
    const uint8_t converged = d0.converged || selector ? dl.converged : 0;
    if (!s->two_exposure_stats)
    {
        // An end that has converged without being forced keeps the product of the current frame,
        // so small changes in the computed total do not move the exposure.
        if (d0.converged && !d0.forced && ka_ulo_stats_get_exposure_product(stats, 0) > 0)
            t0 = ka_ulo_stats_get_exposure_product(stats, 0);
        const uint32_t input = z < stats->num_inputs ? z : 0;
        if (dl.converged && !dl.forced && ka_ulo_stats_get_exposure_product(stats, input) > 0)
            tl = ka_ulo_stats_get_exposure_product(stats, input);
    }
    res->exposures[0].distance_from_convergence = d0.distance;
    res->exposures[z].distance_from_convergence = dl.distance;
    res->exposures[0].converged = res->exposures[z].converged = converged;
    s->distance_prev[0] = d0.distance;
    s->distance_prev[z] = dl.distance;
    // The ends are written to working, and the converged flags to the results, before the step
    // below, which reads both to fill the exposures between.
    s->last_totals[0] = working[0] = t0;
    s->last_totals[z] = working[z * kPlan] = tl;
    s->exposure_product_last[0] = ka_ulo_stats_get_exposure_product(stats, 0);
    s->exposure_product_last[z] = ka_ulo_stats_get_exposure_product(stats, z < stats->num_inputs ? z : 0);
    // 7: the exposures between, each within the neighbouring limits of its predecessor.
    if (n > 2)
    {
        ka_ulo_ae_middle_totals(s, n, working, res->exposures);
        ka_ulo_ae_pair_limits(s->tuning, s->exposure_ratios, true, &lo, &hi);
        for (uint32_t j = 1; j + 1 < n; ++j)
        {
            // Weight 0 makes m equal to 1, so the predecessor stays as it is and just exposure j
            // moves. After a total of 1000, one of 6000 with a highest ratio of 4 becomes 4000,
            // and the next pair is checked against that.
            ka_ulo_ae_ratio_blend(lo, hi, 0.0f, &working[(j - 1) * kPlan], nullptr, nullptr, &working[j * kPlan],
                                  nullptr, nullptr);
            s->last_totals[j] = working[j * kPlan];
            res->exposures[j].distance_from_convergence = 0.0f;
        }
    }
    if (first != nullptr)
        *first = r0;
    if (last != nullptr)
        *last = rl;
}

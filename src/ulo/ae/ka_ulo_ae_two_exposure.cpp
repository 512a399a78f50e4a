// The two-exposure mode: a long and a short exposure share one frame time and its time knees. Without their own
// statistics the short one follows the long one within the ratio limits; with them a selector names the
// exposure that carries the long total, and it swaps, under hysteresis, only after an equalisation has brought
// both totals close together.
#include "ulo/ae/ka_ulo_ae_multi.h"

#include <algorithm>
#include <cmath>

namespace
{
// The working array holds one row of this length per exposure, so entry j of exposure i is at i *
// kPlan + j.
constexpr uint32_t kPlan = ka_ulo_ae_plan_entries;
constexpr int64_t kSwapInterval = 1000000;

// The negated comparison also turns NaN into 0.
uint32_t ToU32(double v)
{
    if (!(v > 0.0))
        return 0;
    return v < 4294967295.0 ? static_cast<uint32_t>(v) : UINT32_MAX;
}

bool AntiFlicker(uint32_t mode)
{
    return mode == ka_ulo_ae_flicker_50hz || mode == ka_ulo_ae_flicker_60hz;
}

// Splits the knee-1 sum of both sets by the ratio f and keeps set 0 within half of its shortest frame.
void ShareKnees(ka_ulo_ae_exposure_set *s0, ka_ulo_ae_exposure_set *s1, double f)
{
    // Summed in 64 bits so that two large knees cannot wrap. f is the second share over the first:
    // a sum of 30000 with f = 0.5 gives 20000 and 10000.
    const uint64_t sum = static_cast<uint64_t>(s0->time_knee_1_us) + s1->time_knee_1_us;
    const uint32_t first = static_cast<uint32_t>(std::min<double>(std::trunc(sum / (f + 1.0)), UINT32_MAX));
    s0->time_knee_1_us = first;
    s1->time_knee_1_us = static_cast<uint32_t>(std::min<uint64_t>(sum - std::min<uint64_t>(first, sum), UINT32_MAX));
    const uint32_t half = s0->min_frame_time_us / 2;
    s0->max_time_us = std::min(s0->max_time_us, half);
    s0->time_knee_2_us = std::min(s0->time_knee_2_us, half);
}

// Finds the exposure time a set would choose for a total. The parameters are scratch: only the
// time is used and the gains are dropped.
uint32_t Split(const ka_ulo_ae_exposure_set *set, uint32_t total)
{
    ka_ulo_ae_exposure_params p{};
    p.num_stages = 2;
    p.stages[0].gain = p.stages[1].gain = 1.0f;
    ka_ulo_ae_split_total(set, total, &p);
    return p.exposure_time;
}
} // namespace

// Balances plan entry j of both exposures by changing the working totals and the sets in place.
// The result flags tell the caller whether the sets need another split or an equalisation was
// made. Without the inputs it needs, it changes nothing.
ka_ulo_ae_balance ka_ulo_ae_two_exposure_balance(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint32_t j,
                                                 uint32_t *working, ka_ulo_ae_results *res, uint32_t flicker)
{
    ka_ulo_ae_balance out{0, 0};
    if (s == nullptr || working == nullptr || res == nullptr || j >= kPlan || s->exposure_ratios == nullptr)
        return out;
    ka_ulo_ae_exposure_set &s0 = s->exposure_sets[0], &s1 = s->exposure_sets[1];
    uint32_t &w0 = working[j], &w1 = working[kPlan + j];
    const float lowest = s->exposure_ratios->first_last[0], highest = s->exposure_ratios->first_last[1];
    if (!s->two_exposure_stats)
    {
        if (Split(&s0, w0) > s0.time_knee_2_us)
        {
            // The long exposure needs more than its knee: both take half of the frame each.
            w1 = w0;
            s1.min_frame_time_us = s0.max_frame_time_us;
            const uint32_t h = s0.max_frame_time_us / 2;
            s0.max_time_us = std::min(s0.max_time_us, h);
            s1.max_time_us = s0.max_time_us;
            s1.time_knee_1_us = s0.time_knee_1_us;
            s0.time_knee_2_us = s1.time_knee_2_us = std::min(s0.time_knee_2_us, h);
            out.resplit = 1;
            return out;
        }
        double f = 1.0;
        // If either total is zero, the ratio stays at 1.0 and the second total becomes equal to
        // the first.
        if (w1 != 0 && w0 != 0)
        {
            double fmax = 1.0;
            // For the first ten such runs the second total may not exceed the first; only then do
            // the scene's limits apply.
            if (s->ratio_runs < 10)
                ++s->ratio_runs;
            else
            {
                // The program's first/last limits by scene level; a side without a limit takes the module's.
                const ka_ulo_ae_program_ratios pr = ka_ulo_ae_program_ratios_of(s->tuning);
                const float lo = pr.first_last[0] > 0.0f ? pr.first_last[0] : lowest;
                const float hi = pr.first_last[1] > 0.0f ? pr.first_last[1] : highest;
                const float level = stats != nullptr ? ka_ulo_stats_get_brightness_aux(stats) : 0.0f;
                // The upper limit moves from lo at level 500 to hi at 1500: with 0.25 and 0.75, a
                // level of 1000 gives 0.5.
                fmax = ka_ulo_ae_lerp_clamped(level, 500.0f, lo, 1500.0f, hi);
                if (highest > 0.0f)
                    fmax = std::min(fmax, static_cast<double>(highest));
            }
            // The lower limit is applied first, so fmax wins if the two conflict.
            f = std::min(std::max(static_cast<double>(w1) / w0, static_cast<double>(lowest)), fmax);
        }
        w1 = ToU32(std::trunc(w0 * f));
        ShareKnees(&s0, &s1, f);
        return out;
    }
    // With the statistics of both exposures.
    const int64_t now = stats != nullptr ? static_cast<int64_t>(stats->frame_timestamp) : 0;
    if (stats != nullptr && !s->swap_time_set)
    {
        // Backdated by half the swap interval, so the first swap has to wait only the other half.
        s->last_swap_time = now - 500000;
        s->swap_time_set = 1;
    }
    uint32_t c = 0;
    uint32_t asked = s->long_exposure_selector;
    if (!s->selector_swapped)
    {
        // 2: the kept long total and the total compared with the knee.
        if (s->long_total == 0)
            s->long_total = w0;
        // A tenth of the knee on either side gives the hysteresis. With a knee of 10000, exposure
        // 1 stays long until c is down to 9000, and exposure 0 until c exceeds 11000.
        const uint32_t d = s0.time_knee_2_us / 10;
        uint32_t limit = 0;
        if (s->long_exposure_selector == 1)
        {
            limit = s0.time_knee_2_us > d ? s0.time_knee_2_us - d : 0;
            // The kept total follows w0 down only below the limit and without anti-flicker;
            // otherwise c stays at the larger of the two.
            if (!AntiFlicker(flicker) && w0 < s->long_total && w0 < limit)
                s->long_total = w0;
            c = std::max(s->long_total, w0);
        }
        else
        {
            limit = s0.time_knee_2_us + d;
            c = std::min(s->long_total, w0);
            if (s->long_total < w0 && w0 > 0)
            {
                // w1 is scaled by the same factor that cuts w0, so it has to be calculated before
                // w0 is overwritten. With a kept total of 8000, 10000 and 5000 become 8000 and
                // 4000.
                w1 = ToU32(std::trunc(static_cast<double>(s->long_total) * w1 / w0));
                w0 = s->long_total;
            }
        }
        // 3: the selector asked for; a swap waits for the close mark and a second since the last one.
        asked = AntiFlicker(flicker) || c > limit ? 1 : 0;
        // The close mark comes from an earlier equalisation. It is cleared after this test, so
        // that each new attempt needs a fresh one.
        if (asked != s->long_exposure_selector && stats != nullptr && now > s->last_swap_time + kSwapInterval &&
            s->close_mark)
        {
            s->selector_swapped = 1;
            s->pending_selector = static_cast<uint8_t>(asked);
            s->last_swap_time = now;
        }
        s->close_mark = 0;
    }
    if (s->selector_swapped || asked != s->long_exposure_selector)
    {
        // 4: equalisation.
        if (!s->selector_swapped)
            w0 = c;
        // Equal totals and equal knee shares let the roles change without a jump in brightness.
        w1 = w0;
        ShareKnees(&s0, &s1, 1.0);
        // Compares the totals held in the results, not the ones just set. With t0 = 10000, a t1 of
        // 10150 sets the mark and 10200 does not.
        const uint32_t t0 = res->exposures[0].exposure[j].total_target_exposure;
        const uint32_t t1 = res->exposures[1].exposure[j].total_target_exposure;
        if (t0 > 0 && static_cast<double>(t1) / t0 < 1.02)
            s->close_mark = 1;
        out.swapped = 1;
    }
    else if (s->long_exposure_selector == 0)
    {
        // 5: exposure 0 long.
        double f = 1.0;
        if (w0 != 0 && w1 != 0)
        {
            const double sum = static_cast<double>(s0.time_knee_1_us) + s1.time_knee_1_us;
            // The second total is also capped at the sum of both knees. The upper limit is applied
            // last and wins over the lowest ratio.
            f = std::min(std::max(static_cast<double>(w1) / w0, static_cast<double>(lowest)),
                         std::min(sum / w0, static_cast<double>(highest)));
        }
        w1 = ToU32(std::trunc(w0 * f));
        ShareKnees(&s0, &s1, f);
    }
    else
    {
        // 5: exposure 1 long: it takes the kept long total, exposure 0 the rest of the frame.
        const uint32_t m = s0.min_time_us;
        const uint32_t frame = s0.min_frame_time_us > m ? s0.min_frame_time_us - m : 0;
        const uint32_t longest = s0.max_frame_time_us > m ? s0.max_frame_time_us - m : 0;
        for (ka_ulo_ae_exposure_set *set : {&s0, &s1})
        {
            set->time_knee_1_us = set->time_knee_2_us = frame;
            set->max_time_us = longest;
        }
        w1 = s->long_total;
        // Must run while set 0 still has the wide limits from the loop; they are narrowed to t0
        // right after.
        const uint32_t t1 = Split(&s0, s->long_total);
        uint32_t t0 = m;
        // A long time that does not fit the shortest frame lets set 1 go to the longest frame and
        // leaves exposure 0 with m. Up to 1.3 times half the frame, exposure 0 gets the rest: with
        // a frame of 33000 and t1 = 20000 that is 13000. Beyond that it also gets m.
        if (t1 > (s1.min_frame_time_us > m ? s1.min_frame_time_us - m : 0))
            s1.min_frame_time_us = s1.max_frame_time_us;
        else if (s0.min_frame_time_us / 2 > 0 && static_cast<double>(t1) / (s0.min_frame_time_us / 2) <= 1.3)
            t0 = s0.min_frame_time_us > t1 ? s0.min_frame_time_us - t1 : m;
        s0.time_knee_1_us = s0.time_knee_2_us = s0.max_time_us = t0;
        const uint32_t target1 = res->exposures[1].exposure[j].total_target_exposure;
        // Sharing the total in proportion to time gives both exposures the same gain: a target of
        // 40000 with times of 13000 and 20000 makes w0 26000.
        if (t1 > 0)
            w0 = ToU32(std::trunc(static_cast<double>(target1) * t0 / t1));
        out.resplit = 1;
    }
    // 6: the swap itself.
    if (s->selector_swapped)
    {
        s->long_exposure_selector = s->pending_selector;
        // The plan histories and kept region values belong to the old roles; the negative values
        // keep them from carrying over.
        ka_ulo_ae_plan_histories_reset(s);
        for (uint32_t i = 0; i < 2; ++i)
            s->region_kept_target[i] = s->last_hist_mean[i] = -1.0f;
    }
    return out;
}

// Runs convergence for the first plan entry of each exposure and gives both the same converged
// flag, so that neither settles alone.
void ka_ulo_ae_two_exposure_converge(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint32_t *working,
                                     const uint32_t *steps, ka_ulo_ae_results *res)
{
    if (s == nullptr || stats == nullptr || working == nullptr || steps == nullptr || res == nullptr)
        return;
    ka_ulo_ae_distance d[2];
    for (uint32_t i = 0; i < 2; ++i)
    {
        ka_ulo_ae_target r = s->two_records[i];
        // With a single input, both exposures are measured against it.
        const uint32_t input = i < stats->num_inputs ? i : 0;
        const uint32_t product = ka_ulo_stats_get_exposure_product(stats, input);
        // Rescales the recorded brightness from the working total to what the frame really had:
        // 0.4 with a product of 8000 and a total of 10000 becomes 0.32. It changes a copy, so the
        // stored record stays as it is.
        if (working[i * kPlan] != 0)
            r.current = static_cast<float>(r.current * (static_cast<double>(product) / working[i * kPlan]));
        d[i] = ka_ulo_ae_exposure_converge(s, stats, working[i * kPlan], r, i, steps[i]);
    }
    // With exposure 1 long, its result alone decides; otherwise both must have converged.
    const uint8_t converged = d[0].converged || s->long_exposure_selector == 1 ? d[1].converged : 0;
    for (uint32_t i = 0; i < 2; ++i)
    {
        res->exposures[i].distance_from_convergence = d[i].distance;
        res->exposures[i].converged = converged;
        const uint32_t product = ka_ulo_stats_get_exposure_product(stats, i < stats->num_inputs ? i : 0);
        // Once converged, the total is pinned to the frame's own product, so that small
        // differences do not keep moving the exposure. A forced step or a zero product leaves it
        // alone.
        if (converged && !d[i].forced && product > 0)
            working[i * kPlan] = product;
    }
}

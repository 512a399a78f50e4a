// The region-of-interest target: faces and other regions of the statistics are brought into a tuned brightness
// band, the frame target blended towards theirs by their size, smoothed over time and kept while the regions
// stay where they are.
#include "imath/ka_ulo_history.h"
#include "ulo/ae/ka_ulo_ae_state.h"

#include <algorithm>
#include <cmath>

namespace
{
// Parallel to the six values passed to WriteRegionRecords: entry k is the record that value k is
// written under, and removal goes through the same list.
constexpr uint32_t kRegionRecords[6] = {216, 217, 218, 219, 220, 221};
constexpr uint32_t kTargetRecord = 153;

// Fixed point with 15 fractional bits: 32768 is 1.0 and 16384 is 0.5.
float Q15(uint16_t v)
{
    return v / 32768.0f;
}

float Ramp(float x, float x0, float y0, float x1, float y1)
{
    return ka_ulo_ae_lerp_clamped(x, x0, y0, x1, y1);
}

void WriteRegionRecords(ka_mkn *mkn, const float values[6])
{
    if (mkn == nullptr)
        return;
    for (int k = 0; k < 6; ++k)
        ka_mkn_add_record(mkn, ka_mkn_format_f32, kRegionRecords[k], &values[k], 1, nullptr);
}

void RemoveRegionRecords(ka_mkn *mkn)
{
    if (mkn == nullptr)
        return;
    for (uint32_t id : kRegionRecords)
        ka_mkn_remove_record(mkn, ka_mkn_format_f32, id);
}

// Piecewise linear and continuous at its corners, so the tolerance does not jump with the light
// level. A level of 60 gives 0.05 and one of 550 gives 0.115.
float JumpTolerance(float level)
{
    if (level <= 20.0f)
        return 0.02f;
    if (level <= 100.0f)
        return 0.02f + (level - 20.0f) / 80.0f * 0.06f;
    if (level <= 1000.0f)
        return 0.08f + (level - 100.0f) / 900.0f * 0.07f;
    return 0.15f;
}
} // namespace

float ka_ulo_ae_region_jump_tolerance(ka_ulo_statistics *stats)
{
    return JumpTolerance(ka_ulo_stats_get_brightness_aux(stats));
}

ka_ulo_ae_region_band ka_ulo_ae_region_band_tuned(const ka_ulo_ae_tuning *tuning)
{
    ka_ulo_ae_region_band b{};
    if (tuning == nullptr)
        return b;
    const ka_ulo_ae_params &p = tuning->ae_params;
    b.b1 = Q15(p.v111[0]);
    b.b2 = Q15(p.v111[1]);
    b.b1_upper = Q15(p.v111[2]);
    b.b2_upper = Q15(p.v111[3]);
    // The floor matters because region areas are divided by this size.
    b.reference_size = std::max(Q15(p.v106), 0.0001f);
    return b;
}

// Moves the two lower edges through the inverse exponent and leaves the upper ones alone. With an
// exponent of 0.5 an edge of 0.5 becomes 0.25. Exponents outside the open range 0 to 1, NaN
// included, leave the band unchanged.
void ka_ulo_ae_region_band_gamma(ka_ulo_ae_region_band *band, const ka_ulo_statistics *stats)
{
    const ka_ulo_stats_exchange *x = band != nullptr ? ka_ulo_stats_get_exchange(stats) : nullptr;
    if (x == nullptr || x->gbce_feedback_on == 0 || !(x->gbce_exponent > 0.0f && x->gbce_exponent < 1.0f))
        return;
    band->b1 = std::pow(band->b1, 1.0f / x->gbce_exponent);
    band->b2 = std::pow(band->b2, 1.0f / x->gbce_exponent);
}

// A ramp on word6: 50 or less gives 0, 55 gives 0.5 and 60 or more gives 1.
float ka_ulo_ae_region_confidence(const ka_ulo_stats_face_region &region)
{
    return Ramp(static_cast<float>(region.word6) * 0.01f, 0.5f, 0.0f, 0.6f, 1.0f);
}

// Smooths a target over a time window that depends on how far the region level lies from the band.
// A ratio of exactly -1 is the marker for no region and uses the plain convergence time. Without a
// history for this index the target passes through unsmoothed.
float ka_ulo_ae_region_smooth(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint32_t index, float target, float ratio)
{
    if (s == nullptr || stats == nullptr || index >= ka_ulo_ae_max_exposures || s->target_histories[index] == nullptr)
        return target;
    const float T = ka_ulo_ae_tuned_values(s->tuning).convergence_time;
    float window = T;
    if (ratio != -1.0f)
    {
        // Regions far outside the band move quickly, regions near it slowly.
        const ka_ulo_ae_region_band b = ka_ulo_ae_region_band_tuned(s->tuning);
        // The factor falls from 1 at the band edge to 0.1 at 0.2 outside it. With b1 0.4 and a
        // ratio of 0.3 it is 0.55, so a convergence time of 0.5 s gives a window of 0.275 s.
        float f = 1.0f;
        if (ratio <= b.b1 - 0.2f)
            f = 0.1f;
        else if (ratio < b.b1)
            f = 0.1f + 0.9f * (ratio - (b.b1 - 0.2f)) / 0.2f;
        else if (ratio <= b.b2_upper)
            f = 1.0f;
        else if (ratio < b.b2_upper + 0.2f)
            f = 1.0f - 0.9f * (ratio - b.b2_upper) / 0.2f;
        else
            f = 0.1f;
        // The lower bound is T itself when T is below 0.1 s, so short convergence times are not
        // stretched; the upper bound is half a second.
        window = std::clamp(T * f, std::min(T, 0.1f), 0.5f);
    }
    const uint32_t window_us = static_cast<uint32_t>(std::max(0.0f, window) * 1000000.0f);
    ka_ulo_history_push_windowed_float(s->target_histories[index], &target, stats->frame_timestamp, window_us, 8);
    float out = target;
    ka_ulo_history_get_float(s->target_histories[index], &out);
    return out;
}

// Returns the frame target t moved towards what the regions need. The result is remembered per
// exposure in kept, where -1 or less means nothing is kept. With regions it is reused or
// recomputed; without them it is held, faded out or dropped.
float ka_ulo_ae_region_target(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint8_t smoothing, float t, float current,
                              const uint32_t *counts, uint32_t total, uint32_t bins,
                              const ka_ulo_stats_face_regions *regions, const ka_ulo_ae_region_band &band, float B,
                              uint32_t index, uint8_t confidence_switch, uint8_t state_code)
{
    if (s == nullptr || stats == nullptr || index >= ka_ulo_ae_max_exposures)
        return t;
    float &kept = s->region_kept_target[index];
    const bool present = regions != nullptr && regions->count > 0 && regions->entries != nullptr;
    s->region_present = (ka_ulo_stats_get_scene_flag(stats) != 0 || (present && state_code != 0)) ? 1 : 0;
    const ka_ulo_face_list *list = stats->faces;
    const uint8_t flag_a = list != nullptr ? list->face_flag_a : 0, flag_b = list != nullptr ? list->face_flag_b : 0;
    const bool A = s->region_present != 0 || (list != nullptr && list->kind == 7 && flag_a != 0);
    const uint32_t slot = s->debug_slot % 5;
    s->debug[ka_ulo_ae_dbg_region_level][slot] = 0.0f;
    s->debug[ka_ulo_ae_dbg_region_size][slot] = 0.0f;
    const bool hold = smoothing && stats->region_hold != 0;
    // At least one bin, so the region level stays above zero and can be divided by below.
    const auto value_85 = [&](const ka_ulo_stats_face_region &r) {
        return std::max(1.0f, static_cast<float>(ka_ulo_stats_lookup_int(stats, 1, 0.85f, r.percentiles_6))) / B;
    };

    if (present)
    {
        const ka_ulo_stats_face_region &r0 = regions->entries[0];
        s->debug[ka_ulo_ae_dbg_region_level][slot] = value_85(r0);
        s->debug[ka_ulo_ae_dbg_region_size][slot] = r0.area_ratio;
        // Reuse skips the measuring, the smoothing and the history pushes. A scene change or a
        // region hold forces a fresh computation, as does having nothing kept.
        const bool reuse = kept > -1.0f && !stats->region_hold && !stats->scene_change &&
                           ((flag_b && !flag_a) || (!A && s->run.region_event_time != 0 && !flag_b));
        if (!reuse)
        {
            const float previous = kept;
            float blended = 0.0f, sum_w = 0.0f, sum_wp = 0.0f, last_q = 0.0f;
            uint32_t counted = 0;
            for (uint32_t k = 0; k < regions->count; ++k)
            {
                const ka_ulo_stats_face_region &r = regions->entries[k];
                const float w = std::min(1.0f, r.area_ratio / band.reference_size);
                const float p = value_85(r);
                // The level the region would reach if the frame target were applied. With t 0.2,
                // current 0.1 and p 0.15 it is 0.3, and this value is compared with the band.
                const float q = t * p / std::max(current, 0.0001f);
                // One unevenly lit region ends the whole computation: the kept target, or t
                // without one, is returned and the sums gathered so far are dropped.
                if (r.uneven_lighting != 0)
                    return kept > -1.0f ? kept : t;
                const float c = confidence_switch != 0 ? ka_ulo_ae_region_confidence(r) : 1.0f;
                // Such a region is left out of the count as well, so it does not pull the average
                // towards t.
                if (!(c > 0.0f))
                    continue;
                float lo = band.b1, hi = band.b2_upper;
                if (r.word24_set)
                {
                    // When word24_set is given, word23 picks the edges: the lower one slides from
                    // b2 to b1 between 0.25 and 0.3, the upper one from b2_upper to b1_upper
                    // between 0.7 and 0.75.
                    lo = Ramp(r.word23, 0.25f, band.b2, 0.3f, band.b1);
                    hi = Ramp(r.word23, 0.7f, band.b2_upper, 0.75f, band.b1_upper);
                }
                float tr = t;
                // Chooses the frame target that puts the region on the edge it missed. With lo
                // 0.4, current 0.1 and p 0.15, lo * current / p is 0.267, and 0.267 * 0.15 / 0.1
                // is 0.4 again. The other branch derives the target from the histogram and the
                // gain lo / p. Inside the band tr stays at t.
                if (lo > 0.0f && q < lo)
                    tr = stats->two_exposure && stats->long_exposure_selector == 0
                             ? lo * current / p
                             : ka_ulo_ae_predict_mean(counts, total, bins, current, lo / p);
                else if (hi > 0.0f && q > hi)
                    tr = hi * current / p;
                // Small or doubtful regions pull less: with t 0.2, tr 0.267 and a weight of 0.5
                // the region adds 0.233. The sum is divided by the number of counted regions
                // below.
                blended += (1.0f - c * w) * t + tr * w * c;
                sum_w += w;
                sum_wp += w * p;
                last_q = q;
                ++counted;
                if (k == 0)
                {
                    const float rec[6] = {w, q, r.word23, tr, lo, hi};
                    WriteRegionRecords(s->maker_note, rec);
                }
            }
            if (counted > 0)
            {
                kept = blended / static_cast<float>(counted);
                // With no region event on record, the target may at most double the frame's.
                if (s->run.region_event_time == 0)
                    kept = std::min(kept, 2.0f * t);
                // The factor is b1 over the size-weighted mean region level, not below 1: an edge
                // of 0.4 with a mean of 0.2 gives 2.
                if (stats->two_exposure && index == 1)
                    s->long_exposure_factor = std::max(1.0f, sum_w * band.b1 / std::max(sum_wp, 0.0001f));
                s->run.region_event_time = stats->frame_timestamp;
            }
            const float rb = sum_wp / (sum_w + 0.0001f);
            ka_ulo_history *plan = s->plan_histories[index];
            if (flag_a && flag_b && plan != nullptr)
            {
                const uint32_t n = ka_ulo_history_get_count(plan);
                float reference = last_q;
                bool restore = false;
                if (n == 2)
                    restore = true;
                else if (n == 1)
                    ka_ulo_history_get_newest_float(plan, &reference);
                else if (n >= 3)
                    ka_ulo_history_get_float(plan, &reference);
                // If the region level differs from the reference by more than the tolerance, this
                // frame's result is discarded for the earlier one. Exactly two stored levels
                // restore the earlier one regardless of the difference.
                if (restore || std::fabs(rb - reference) > ka_ulo_ae_region_jump_tolerance(stats))
                    kept = previous;
            }
            // Pushed after the comparison, so the new level is not part of its own reference.
            if (plan != nullptr)
                ka_ulo_history_push_float(plan, &rb, stats->frame_timestamp, 0, 0);
            if (kept > -1.0f && state_code == 0)
                kept = ka_ulo_ae_region_smooth(s, stats, index, kept, rb);
        }
        if (kept <= -1.0f)
            return t;
        // Between one bin and full scale. The limited value is also what is kept, so a later reuse
        // starts within range.
        const float result = std::min(1.0f, std::max(1.0f / B, kept));
        kept = result;
        s->region_released = 0;
        s->run.region_event_time = stats->frame_timestamp;
        s->region_debug[slot] = static_cast<uint32_t>(result * B);
        if (s->maker_note != nullptr)
            ka_mkn_add_record(s->maker_note, ka_mkn_format_i32, kTargetRecord, s->region_debug, 5, nullptr);
        return result;
    }

    // Without regions: the kept target decays towards the frame's and is then released.
    if (hold && kept > -1.0f)
        return kept;
    // Nothing is kept, or the fade has finished: the region state is cleared and the frame target
    // is used directly.
    if (kept <= -1.0f || s->region_released)
    {
        s->long_exposure_factor = 1.0f;
        ka_ulo_ae_plan_histories_reset(s);
        RemoveRegionRecords(s->maker_note);
        return t;
    }
    const float smoothed = ka_ulo_ae_region_smooth(s, stats, index, t, -1.0f);
    // Within 0.02 of the frame target the fade counts as done. This call still returns the
    // smoothed value; the next one without regions or a hold takes the branch above.
    if (std::fabs(smoothed - t) <= 0.02f)
        s->region_released = 1;
    s->long_exposure_factor = 1.0f;
    kept = smoothed;
    return smoothed;
}

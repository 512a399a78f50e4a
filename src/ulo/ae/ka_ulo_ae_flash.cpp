// The flash decision (whether the scene needs the flash and which phase of the flash sequence comes next) and the
// scene hints the rest of the camera reads: a dark scene, highlight clipping, a long exposure and the two-exposure
// selector.
#include "ulo/ae/ka_ulo_ae_state.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kClipWeights[5] = {0.4295f, 0.2634f, 0.1662f, 0.0972f, 0.0437f};

void ResetFlashCounters(ka_ulo_ae_state *s)
{
    s->preflash_runs = 0;
    s->flash_hold_us = 0;
    s->capture_runs = 0;
}

bool HasFlashStatus(const ka_ulo_statistics *stats)
{
    return stats != nullptr && stats->flashes != nullptr && stats->num_flashes > 0;
}

// The histogram of input 0's grid shows more clipped cells (at either end) than the clip limit allows.
bool Clipped(ka_ulo_statistics *stats, uint16_t clip_limit)
{
    ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(stats, 0);
    if (g == nullptr || g->plain == nullptr)
        return false;
    const ka_ulo_histogram *h = g->plain;
    const uint32_t *counts = h->arrays[5];
    const uint32_t total = h->totals[5];
    if (counts == nullptr || total == 0 || h->num_bins == 0)
        return false;
    const uint32_t L = std::min<uint32_t>(h->num_bins, 256) - 1;
    uint32_t low = 0;
    for (uint32_t k = 0; k < 5 && k <= L; ++k)
        low += static_cast<uint32_t>(counts[k] * kClipWeights[k]);
    const double share = (std::max(counts[0], low) + static_cast<double>(counts[L])) / total * 1000.0;
    return share > clip_limit;
}
} // namespace

uint32_t ka_ulo_ae_preflash_run_limit(const ka_ulo_ae_tuning *tuning)
{
    return tuning != nullptr ? tuning->ae_params.v102[1] : 0;
}

uint32_t ka_ulo_ae_flash_decide(ka_ulo_statistics *stats, ka_ulo_ae_state *s, uint32_t working_total,
                                uint32_t flash_threshold, uint8_t smoothing, uint32_t flash_mode)
{
    (void)working_total;
    if (s == nullptr)
        return 0;
    const bool has_status = HasFlashStatus(stats);
    const uint32_t status = has_status ? stats->flashes[0].status : 0;
    // A cool-down after a flash sequence keeps the flash wanted for five runs.
    bool cooling = false;
    if (s->flash_cooldown)
    {
        cooling = true;
        if (s->flash_cooldown_runs >= 5)
        {
            s->flash_cooldown = 0;
            s->flash_cooldown_runs = 0;
        }
        else
            ++s->flash_cooldown_runs;
    }
    bool needed = false;
    if (flash_mode == 1)
        needed = true;
    else if (flash_mode == 0)
    {
        const float last_total = s->debug[ka_ulo_ae_dbg_new_total][(s->debug_slot + 4) % 5];
        needed = status == 2 || last_total > static_cast<float>(flash_threshold) || cooling;
        if (!needed && (s->feature_flags & 16) != 0 && stats != nullptr)
        {
            ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(stats, 0);
            if (g != nullptr && g->plain != nullptr)
            {
                const float hi = std::max(1, ka_ulo_stats_lookup_int(stats, 0, 0.9f, g->luma_percentiles));
                const float lo = std::max(1, ka_ulo_stats_lookup_int(stats, 0, 0.1f, g->luma_percentiles));
                needed = hi / lo >= 32.0f;
            }
        }
    }
    if (!needed)
    {
        if (smoothing)
            ResetFlashCounters(s);
        return 0;
    }
    if (smoothing)
    {
        ResetFlashCounters(s);
        return 1;
    }
    if (!has_status)
        return 3;
    const bool same_frame = stats == nullptr || stats->frame_timestamp == s->last_stats_time;
    const auto preflash = [&]() {
        if (!(same_frame && s->preflash_runs > 0))
            ++s->preflash_runs;
        return 2u;
    };
    if (status == 0 || status == 1 || status == 4)
        return preflash();
    if (status == 2)
    {
        const float distance = s->results != nullptr && s->results->exposures != nullptr
                                   ? s->results->exposures[0].distance_from_convergence
                                   : 0.0f;
        if (std::fabs(distance) <= 0.1f ||
            s->preflash_runs >= static_cast<int32_t>(ka_ulo_ae_preflash_run_limit(s->tuning)))
            return 3;
        return preflash();
    }
    return 3;
}

void ka_ulo_ae_scene_hints(ka_ulo_ae_state *s, ka_ulo_statistics *stats, ka_ulo_ae_results *res,
                           const uint32_t *working, uint32_t n)
{
    if (s == nullptr || res == nullptr || working == nullptr)
        return;
    const uint32_t old_dark = res->hints & 1u;
    res->hints = 0;
    n = std::min(n, ka_ulo_ae_max_exposures);
    uint32_t largest = 0;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        largest = std::max(largest, working[i * ka_ulo_ae_plan_entries]);
        sum += working[i * ka_ulo_ae_plan_entries];
    }
    const uint32_t flash = res->flashes != nullptr && res->num_flashes > 0 ? res->flashes[0].status : 0;
    // Bit 0: a dark scene, held for the hint hold time against flickering candidates.
    const uint32_t candidate = flash == 0 && largest >= s->active_thresholds[1] ? 1u : 0u;
    uint32_t dark = candidate;
    if (stats != nullptr)
    {
        if (s->hint_change_time == 0)
            s->hint_change_time = stats->frame_timestamp;
        if (candidate == old_dark)
            s->hint_change_time = stats->frame_timestamp;
        else if (stats->frame_timestamp - s->hint_change_time < s->active_thresholds[2])
            dark = old_dark;
    }
    res->hints |= dark;
    // Bit 1: highlight clipping, or several exposures.
    if (candidate == 0 && largest < s->active_high_threshold)
    {
        bool clip = false;
        if (stats != nullptr && res->exposures != nullptr && res->exposures[0].converged)
            clip = Clipped(stats, s->active_clip_limit);
        if (clip || n >= 2)
            res->hints |= 2u;
    }
    // Bit 2: a long exposure, decided only in a run that consumed a pending frame state 5, with hysteresis.
    if (s->frame_state_consumed)
    {
        const uint32_t t = s->active_thresholds[1];
        const uint32_t level = s->long_hint_state ? t - t / 10 : t;
        const uint8_t condition = flash == 0 && sum >= level ? 1 : 0;
        s->run.long_exposure_hint = condition;
        if (stats != nullptr)
        {
            if (s->long_hint_time == 0)
                s->long_hint_time = stats->frame_timestamp;
            const uint64_t hold = std::max<uint64_t>(s->active_thresholds[2], 500000);
            if (condition == s->long_hint_state)
                s->long_hint_time = stats->frame_timestamp;
            else if (stats->frame_timestamp >= s->long_hint_time + hold)
            {
                s->long_hint_state = condition;
                s->long_hint_time = stats->frame_timestamp;
            }
            res->hints |= static_cast<uint32_t>(s->long_hint_state) << 2;
        }
        else
            res->hints |= static_cast<uint32_t>(condition) << 2;
    }
    // Bit 3: the long-exposure selector of the two-exposure statistics.
    if (s->two_exposure_stats && stats != nullptr)
    {
        const uint32_t selector = stats->long_exposure_selector != 0 ? 1u : 0u;
        res->hints |= (s->selector_swapped ? selector ^ 1u : selector) << 3;
    }
}

// The totals the run applies: the working totals averaged over a time window that follows the convergence
// time, without reversals of the direction of change, and the convergence tolerance with its hysteresis.
#include "imath/ka_ulo_history.h"
#include "ulo/ae/ka_ulo_ae_state.h"

#include <algorithm>
#include <cmath>

namespace
{
float Seconds(const ka_ulo_ae_state *s)
{
    return s->convergence_time_q8 / 256.0f;
}

uint32_t ToU32(double v)
{
    if (!(v > 0.0))
        return 0;
    return v < 4294967295.0 ? static_cast<uint32_t>(v) : UINT32_MAX;
}

// The statistics store's gamma setting: its switching on makes the next 40 runs fresh starts. The result's last
// two words keep the setting's last state and the count of those runs (modulo 40, 0 once they are over).
bool GammaFreshStart(const ka_ulo_statistics *stats, ka_ulo_ae_results *results)
{
    const ka_ulo_stats_exchange *x = stats != nullptr ? ka_ulo_stats_get_exchange(stats) : nullptr;
    const uint32_t on = x != nullptr && x->gbce_feedback_on != 0 ? 1 : 0;
    uint32_t &last = results->reserved[0];
    uint32_t &runs = results->reserved[1];
    bool fresh = false;
    if (on != 0 && last == 0)
        fresh = true, runs = 1;
    else if (runs != 0)
        fresh = true, runs = (runs + 1) % 40;
    last = on;
    return fresh;
}
} // namespace

void ka_ulo_ae_tolerance_update(ka_ulo_ae_state *s, ka_ulo_statistics *stats, ka_ulo_ae_results *results,
                                uint32_t i, uint8_t fresh)
{
    if (s == nullptr || results == nullptr || i >= ka_ulo_ae_max_exposures)
        return;
    const ka_ulo_ae_tuned tv = ka_ulo_ae_tuned_values(s->tuning);
    const ka_ulo_ae_exposure_result &r = results->exposures[i];
    if (fresh)
        s->convergence_tolerance[i] = tv.tolerance;
    else if (r.converged && !s->region_target)
    {
        const bool hold = stats != nullptr && stats->region_hold != 0;
        if (hold && !s->region_present)
        {
            // Held by a region that is gone: at least the converged tolerance; the first time after the region's
            // own tolerance, twice that, and the plan starts again.
            s->convergence_tolerance[i] = std::max(s->convergence_tolerance[i], tv.converged_tolerance);
            if (std::fabs(s->convergence_tolerance[0] - tv.region_tolerance) <= 0.0001f)
            {
                s->convergence_tolerance[i] = 2.0f * tv.region_tolerance;
                ka_ulo_ae_plan_histories_reset(s);
            }
        }
        else
        {
            // The converged tolerance (the region's while a region holds it) widens in the dark.
            float base = tv.converged_tolerance;
            float dark = 6.0f * base;
            if (hold)
                base = tv.region_tolerance, dark = 5.0f * base;
            const float level = stats != nullptr ? ka_ulo_stats_get_brightness_aux(stats) : 20.0f;
            s->convergence_tolerance[i] = ka_ulo_ae_lerp_clamped(level, 10.0f, dark, 20.0f, base);
        }
    }
    else if (!r.converged && std::fabs(r.distance_from_convergence) > s->convergence_tolerance[i])
        s->convergence_tolerance[i] = tv.tolerance;
    s->manual_totals[i] = s->held_totals[i];
}

void ka_ulo_ae_smooth(ka_ulo_statistics *stats, ka_ulo_ae_state *s, ka_ulo_ae_results *results, uint32_t n,
                      uint8_t window_changed, uint8_t flash_lit, uint8_t ev_shift_changed, uint8_t bracketing,
                      uint8_t steady, uint32_t *working)
{
    if (n == 0 || s == nullptr || results == nullptr || working == nullptr || s->tuning == nullptr)
        return;
    n = std::min(n, ka_ulo_ae_max_exposures);
    const ka_ulo_ae_tuned tv = ka_ulo_ae_tuned_values(s->tuning);
    const uint8_t hint = s->run.long_exposure_hint;
    const bool gamma_fresh = GammaFreshStart(stats, results);
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t w = working[i * ka_ulo_ae_plan_entries];
        uint32_t &held = s->held_totals[i];
        // 1: reset and fresh start.
        bool reset = ev_shift_changed != 0;
        bool fresh = i >= results->num_exposures;
        if (i == 0 && n % 2 == 1)
        {
            reset = flash_lit ? hint != 0 : (ev_shift_changed || bracketing || hint);
            fresh = window_changed != 0;
        }
        fresh = fresh || gamma_fresh;
        // 2: a new longest total far from the held one starts afresh.
        const ka_ulo_ae_exposure_set &set0 = s->exposure_sets[0];
        const uint32_t T = ToU32(std::trunc(static_cast<double>(set0.max_time_us) * ka_ulo_ae_set_max_factor(&set0)));
        const double dT = std::fabs(static_cast<double>(T) - s->last_highest_total);
        if (dT > 0.1 * T && std::fabs(static_cast<double>(held) - T) < 0.02 * T)
            fresh = true;
        s->last_highest_total = T;
        // 3: no smoothing outside the steady state.
        if (!steady || stats == nullptr || hint)
        {
            if (reset)
            {
                ka_ulo_history_reset_int(s->total_histories[i], nullptr);
                if (s->target_histories[0] != nullptr && ka_ulo_history_get_count(s->target_histories[0]) > 0)
                    ka_ulo_history_reset_float(s->target_histories[0], nullptr);
                held = s->manual_totals[i] = w;
                s->convergence_tolerance[i] = tv.tolerance;
            }
            continue;
        }
        // 4: tolerance.
        ka_ulo_ae_tolerance_update(s, stats, results, i, fresh || s->fast_convergence);
        // 5: recovery blending after a highlight change of a steady scene.
        int32_t &countdown = s->run.recovery_countdown;
        if (i == 0 && !results->exposures[0].converged && !s->fast_convergence && s->convergence_reference >= 0.0f &&
            !ka_ulo_dsd_detect_08(stats))
        {
            const uint32_t oldest = s->debug_slot % 5, newest = (s->debug_slot + 4) % 5;
            const float sn = ka_ulo_stats_get_scene_brightness(stats);
            const float so = s->debug[ka_ulo_ae_dbg_brightness][oldest];
            const float rel = (sn == 0.0f || so == 0.0f) ? 1.0f : std::fabs(sn - so) / std::max(so, sn);
            if (rel < 0.45f)
            {
                const float ho = s->debug[ka_ulo_ae_dbg_highlight_1][oldest];
                const float hn = s->debug[ka_ulo_ae_dbg_highlight_1][newest];
                if (ho != 0.0f && hn != 0.0f && held != 0 && std::fabs(ho - hn) > 0.3f * hn)
                    countdown = 5;
                if (countdown >= 1)
                {
                    const float f = std::clamp(Seconds(s), 0.1f, 1.0f);
                    w = ToU32(std::trunc(w * f + held * (1.0 - f)));
                    --countdown;
                }
            }
            else
                countdown = 0;
        }
        else if (i == 0)
            countdown = 0;
        // 6: time-window mean.
        uint32_t m = w;
        ka_ulo_stats_grid_conversion *grid = ka_ulo_stats_get_rgbs_grid(stats, i);
        if (grid != nullptr)
        {
            float sat = ka_ulo_hist_last_ratio(grid->plain);
            if (i == 1 && ka_ulo_stats_get_input_flag(stats, 1))
                sat = 0.0f;
            const double span = std::max(Seconds(s), tv.convergence_time) * 1000000.0 * (1.0 - sat);
            const uint32_t window = std::min(s->time_budget_us, ToU32(std::trunc(span)));
            s->time_budget_us = window;
            const int32_t v = static_cast<int32_t>(std::min<uint32_t>(w, INT32_MAX));
            ka_ulo_history_push_int(s->total_histories[i], &v, stats->frame_timestamp, window, 1);
            int32_t mean = v;
            ka_ulo_history_get_int(s->total_histories[i], &mean);
            m = mean > 0 ? static_cast<uint32_t>(mean) : 1;
            // 7: no reversal of the direction of change.
            const float last = s->last_change[i];
            bool hold = (last > 0.0f && m < held) || (last < 0.0f && static_cast<double>(m) >= held + 1.0);
            if (stats->two_exposure && i < stats->num_inputs && stats->inputs[i].converged &&
                stats->long_exposure_selector == 0)
                hold = true;
            if (hold)
                m = held;
            s->last_change[i] = hold ? 0.0f : static_cast<float>(static_cast<double>(m) - held);
        }
        // 8: the applied total.
        held = m;
        working[i * ka_ulo_ae_plan_entries] = m;
        if (s->manual_totals[i] == 0 && grid != nullptr)
            s->manual_totals[i] = ka_ulo_stats_get_exposure_product(stats, i);
    }
}

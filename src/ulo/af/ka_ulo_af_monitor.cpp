// The focus monitor: while no contrast search runs it finishes approach moves, keeps the focused scene's
// reference, sizes the search step and starts a new search when the restart analysis votes for one.
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// A tuned threshold of zero means the tuning left it out: the default takes its place.
uint32_t OrDefault(uint32_t value, uint32_t fallback)
{
    return value != 0 ? value : fallback;
}

// Run mode 3: a scene below the dark threshold W1 holds the lens instead of searching, and so do repeated
// failures; the hold ends when the scene brightens to max(2 W1, 80) or by more than a quarter. True when this
// frame counts as failed: more searches failed than the limit allows.
bool DarkHold(ka_ulo_af_state *s, uint32_t b)
{
    s->approach_count = 0;
    const uint32_t d = s->tuning.w1;
    if (b < d && (s->output.status == 0 || s->output.status == 5))
        s->dark_hold = 1, s->monitor.dark_ref_brightness = b, s->failed_searches = 0;
    else if (b >= std::max(2 * d, 80u))
        s->dark_hold = 0;
    else if (s->dark_hold != 0)
    {
        if (5ull * b > 4ull * s->monitor.dark_ref_brightness)
            s->dark_hold = 0;
    }
    else if (s->failed_searches >= s->tuning.failure_limit)
        s->dark_hold = 1, s->monitor.dark_ref_brightness = b, s->failed_searches = 0;
    if (s->failed_searches <= s->tuning.failure_limit)
        return false;
    s->peak_found = 1;
    s->output.status = 4;
    s->failed_searches = 0;
    return true;
}

// The lens goes to the fallback position in four equal approach steps (nothing to do within 4 positions).
void ApproachFallback(ka_ulo_af_state *s, int32_t pos)
{
    const int32_t fallback = static_cast<int32_t>(s->fallback_position), d = std::abs(pos - fallback);
    if (d > 4)
    {
        s->direction = pos > fallback ? 1 : -1;
        s->approach_count = 4;
        s->approach_step = d / 4;
        s->output.next_vcm = pos - s->approach_step * s->direction;
        s->output.action = 1;
        s->result_updated = 1;
    }
    else
    {
        s->output.next_vcm = pos;
        s->output.action = 0;
    }
    if (s->output.status != 4)
        s->output.status = 0;
}
} // namespace

uint32_t ka_ulo_af_count_changed_cells(const ka_ulo_af_cell_stats *c, const ka_ulo_af_state *s)
{
    // A cell has changed when its filter-1 value has moved from the reference by more than 1 / n of the
    // larger of the two, or its brightness by more than 1 / (2 n); n is the tuning's first byte threshold.
    const uint32_t n = OrDefault(s->tuning.byte_thresholds[0], 14);
    const float fv_limit = std::min(0.5f, 4.0f / static_cast<float>(n));
    const float luma_limit = fv_limit * 0.5f;
    uint32_t changed = 0;
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        const float a = static_cast<float>(c->fv1[i]), r = static_cast<float>(s->monitor.ref_fv1[i]);
        const float la = static_cast<float>(c->luma[i]), lr = static_cast<float>(s->monitor.ref_luma[i]);
        const float m = std::max(a, r), lm = std::max(la, lr);
        if ((m > 0.0f && std::fabs(a - r) > fv_limit * m) || (lm > 0.0f && std::fabs(la - lr) > luma_limit * lm))
            ++changed;
    }
    return changed;
}

bool ka_ulo_af_focus_changed(const ka_ulo_af_cell_stats *c, const ka_ulo_af_state *s)
{
    return ka_ulo_af_count_changed_cells(c, s) > s->roi.frac_third;
}

void ka_ulo_af_set_reference(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s)
{
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        s->monitor.ref_fv1[i] = c->fv1[i];
        s->monitor.ref_luma[i] = c->luma[i];
    }
    s->peak_found = 0, s->abort = 0, s->change_frames = 0, s->wait_frames = 0;
}

void ka_ulo_af_init_search(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t pos)
{
    const uint32_t cells = s->roi.cells;
    const int32_t far = static_cast<int32_t>(s->optics.max_lens_position) - s->optics.lens_position_offset;
    ka_ulo_af_cell_peaks &k = s->peaks;
    for (uint32_t i = 0; i < cells; ++i)
    {
        const uint32_t f1 = c->fv1[i], f2 = c->fv2 != nullptr ? c->fv2[i] : 0;
        k.fv2_sweep_max[i] = f2;
        k.first_fv2_peak_pos[i] = k.fv2_peak_pos[i];
        k.fv2_peak_pos[i] = k.prev_sweep_fv2_peak_pos[i] = pos;
        k.fv2_peak_val[i] = f2, k.fv2_peak_lo[i] = -1, k.fv2_peak_hi[i] = -1;
        s->trackers.fv1_sweep_max[i] = k.fv1_min[i] = f1;
        k.fv1_peak_pos[i] = k.prev_sweep_fv1_peak_pos[i] = k.first_fv1_peak_pos[i] = pos;
        k.fv1_peak_val[i] = f1, k.fv1_peak_lo[i] = -1, k.fv1_peak_hi[i] = -1;
        k.fv1_lo_val[i] = k.fv1_hi_val[i] = k.fv2_lo_val[i] = k.fv2_hi_val[i] = 0;
        k.trend[i] = k.prev_trend[i] = k.rise_run[i] = 0;
        ka_ulo_af_cell_trackers &t = s->trackers;
        t.fv1_rebound_ref[i] = t.fv1_max[i] = f1, t.fv2_min[i] = f2;
        t.fv1_drop_max[i] = t.fv1_sweep_gain[i] = t.first_sweep_gain[i] = t.first_drop_max[i] = 0;
        t.fv1_rise_max[i] = t.fv2_rise_max[i] = 0;
        t.rebound_count[i] = 1;
        s->analysis.cell_class[i] = s->analysis.prev_cell_class[i] = 0;
        s->analysis.low_score_all_sweep[i] = 1;
        s->analysis.class_seen_mask[i] = 0;
        k.fit_valid[i] = 0;
    }
    (void)far;
    const size_t bytes = 4 * s->mask_words;
    std::memset(k.candidate_mask, 0, bytes), std::memset(k.first_candidate_mask, 0, bytes);
    std::memset(k.held_mask, 0, bytes), std::memset(k.rising_at_end_mask, 0, bytes);
    std::memset(k.fv1_passed_mask, 0, bytes);
    std::memset(s->bright_cells_mask, 0, bytes);
    k.prev_best_cell = -1, k.best_cell = -1, k.reversal_peak_position = 0;
    // Every cell of the window takes part; the bright-light screening drops cells as the search goes.
    std::memset(s->active_mask, 0, bytes);
    std::memset(s->stable_mask, 0, bytes);
    for (uint32_t i = 0; i < cells; ++i)
        s->active_mask[i >> 5] |= 1u << (i & 31), s->stable_mask[i >> 5] |= 1u << (i & 31);
    s->search_cells = cells;
    s->search_grid_cells = cells;
    s->reversed = 0, s->learned_this_search = 0, s->end_zone = 0;
    s->peak_found = 0, s->use_fv2_peak = 0, s->prev_direction = 0, s->exposure_change_kind = 0;
    s->frames_since_search = 0, s->sweep_start_position = pos, s->sweep = 1, s->stop_balance = 0;
    s->probe_phase = 1, s->climb_frames = 0, s->count_rises = 1, s->abort = 0;
    s->output.if_LFR = 0, s->output.status = 1, s->output.action = 1;
    s->bright_cells = 0, s->monitor.max_motion = 0;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < cells; ++i)
        sum += c->fv1[i];
    s->sweep_fv_max = s->prev_fv_sum = s->search_fv_min = s->search_fv_max = sum;
}

void ka_ulo_af_start_search(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t pos, float ks)
{
    if (s->start_votes == 0 || s->monitor_flags != 0)
        return;
    const ka_ulo_af_lens_calibration &cal = s->active;
    if (s->direction == 0)
        s->direction = pos > cal.cal_infinity + ka_ulo_af_trunc(0.35 * (cal.cal_ref[6] - cal.cal_infinity)) ? 1 : -1;
    s->past_ref5 = pos >= cal.cal_ref[4] ? 1 : 0;
    const float k = s->run_mode == 3 ? (s->direction == 1 ? 0.75f : 0.55f) : 1.0f;
    const ka_ulo_af_cell_analysis &an = s->analysis;
    const float z = std::max(an.spread_factor * an.sharpness_scale, an.level_ratio);
    float D;
    if (c->fv2 == nullptr)
        D = 1.35f * s->step;
    else if (an.sharpness_scale > 0.0f)
    {
        float t = static_cast<float>(s->step);
        if (k > z && k > 0.0f)
            t = static_cast<float>(ka_ulo_af_nearest_int(s->step / (((k - z) * 0.5f + z) / k)));
        else if (z > k && s->run_mode == 3)
            t = static_cast<float>(ka_ulo_af_nearest_int(std::max(0.65f, k / ((z - k) * 0.5f + k)) * s->step));
        D = std::sqrt(std::max(ks, 0.0f)) * t;
    }
    else
        D = 2.0f * s->step;
    const int32_t least = ka_ulo_af_trunc(0.024 * (cal.cal_highest - cal.cal_lowest));
    s->output.action = 1;
    s->output.next_vcm = pos - std::max(std::min(2 * s->step, ka_ulo_af_trunc(D)), least) * s->direction;
    ka_ulo_af_init_search(c, s, pos);
}

int32_t ka_ulo_af_monitor_pdaf_handover(ka_ulo_af_state *s, int32_t)
{
    // Without phase detection there is no preferred direction: the search start chooses it by position.
    return s->run_mode == 3 ? s->direction : 0;
}

uint8_t ka_ulo_af_monitor_step(ka_ulo_statistics *, uint64_t, ka_ulo_af_cell_stats *c, ka_ulo_af_state *s,
                               int32_t pos)
{
    if (c == nullptr)
        return 0;
    // A lens parked at an end of its travel goes to the fallback position first.
    if (pos == 0 || pos == static_cast<int32_t>(s->optics.max_lens_position))
    {
        s->output.next_vcm = static_cast<int32_t>(s->fallback_position);
        s->output.action = 1;
        return 0;
    }
    if (s->approach_count > 1 && s->run_mode == 3)
    {
        s->approach_count -= 1;
        s->output.next_vcm = pos - s->approach_step * s->direction;
        s->output.action = 1;
        if (s->peak_found != 0 && ka_ulo_af_focus_changed(c, s))
            ka_ulo_af_reset_search(s);
        return 0;
    }
    ka_ulo_af_classify_curve(s, static_cast<uint16_t>(s->roi.cells));
    const uint8_t curve = s->curve_class;
    const uint32_t b = s->brightness_history[std::max(s->frame_counter, 0) % 4];
    const bool failed_now = s->run_mode == 3 && DarkHold(s, b);
    if (s->peak_found != 0)
    {
        // The search just ended: this frame is the reference of the scene at the new position.
        if (s->output.status == 3)
            s->failed_searches = 0;
        s->last_status = s->output.status;
        ka_ulo_af_set_reference(c, s);
        s->change_scale = 1.0f;
        s->monitor.dark_ref_brightness = s->brightness_history[std::max(s->frame_counter, 0) % 4];
        s->stable_frames = 0;
        // A frame that failed the search once too often goes on to the approach of the fallback position.
        if (!failed_now)
            return curve;
    }
    if (s->one_shot_done != 0 && s->run_mode == 1)
        return curve;
    // Search step: the usable range over the tuned number of steps.
    const int32_t r = static_cast<int32_t>(s->optics.max_lens_position) - s->optics.lens_position_offset;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const int32_t span = std::min(std::max(cal.cal_highest - cal.cal_infinity, ka_ulo_af_trunc(r * 0.1667)), ka_ulo_af_trunc(r * 0.4));
    const uint32_t n0 = OrDefault(s->tuning.byte_thresholds[0], 14), n1 = OrDefault(s->tuning.byte_thresholds[1], 20),
                   n2 = OrDefault(s->tuning.byte_thresholds[2], 16);
    uint32_t divisor = n2;
    if (s->run_mode == 3)
        divisor = s->failed_searches == 0 ? n1 : (n0 + n1) >> 1;
    else if (s->run_mode == 0 && s->failed_searches == 0)
        divisor = n0;
    s->step = std::max(1, ka_ulo_af_nearest_int(static_cast<float>(span) / static_cast<float>(divisor)));
    if (b <= 50 && curve < 2)
        s->step = ka_ulo_af_nearest_int(s->step * 1.5f);
    if (s->output.status == 4 && s->peak_found == 0 && s->last_status == 4 && !failed_now && s->dark_hold == 0 &&
        !ka_ulo_af_focus_changed(c, s))
    {
        // Failed and parked: wait for the scene to change.
        s->output.action = 0;
        return curve;
    }
    if (s->output.status == 3 || s->output.status == 4)
        s->pdaf.handover = 0;
    s->direction = ka_ulo_af_monitor_pdaf_handover(s, pos);
    // A search the phase detection handed over starts with a finer step.
    if (s->pdaf.handover != 0)
        s->step = std::max(1, ka_ulo_af_nearest_int(s->step * 0.75f));
    if (s->pdaf.hold != 0 || s->output.status == 5)
        return curve;
    if (s->dark_hold != 0 || failed_now)
    {
        ApproachFallback(s, pos);
        return curve;
    }
    float stability = 1.0f;
    if (ka_ulo_af_restart_analysis(c, s, &stability) && s->output.action == 0)
    {
        if (s->output.status != 0)
        {
            // The focused scene changed: start afresh from this position.
            s->output.status = 0;
            s->direction = 0;
            s->peaks.best_cell = -1;
        }
        if (s->scene_change_seen == 0)
        {
            s->monitor_flags |= ka_ulo_af_scene_unstable(s->change_scale, s->frame_counter, s);
            s->monitor_flags |= ka_ulo_af_start_flags(c, s, pos);
        }
        ka_ulo_af_start_search(c, s, pos, stability);
    }
    return curve;
}

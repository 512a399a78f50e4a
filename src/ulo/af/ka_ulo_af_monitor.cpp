// The focus monitor: while no contrast search runs it finishes approach moves, keeps the focused scene's
// reference, sizes the search step and starts a new search when the restart analysis votes for one.
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_cells.h"
#include "ulo/af/ka_ulo_af_pdaf.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <algorithm>
#include <climits>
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
// The lens has not settled yet after the last move of a search: many cells still change the same way or
// recover only part of a fall, within three settle times of the move and after a move of half a step or more.
bool LensSettling(const ka_ulo_af_cell_stats *c, const ka_ulo_af_state *s, const ka_ulo_statistics *st,
                  uint64_t lens_movement_time, int32_t pos)
{
    const ka_ulo_af_cell_deltas &d = s->deltas;
    uint32_t moving = 0;
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        const int64_t a = d.fv1_fall[i], b = d.prev_fv1_fall[i], r = d.fv1_rise[i];
        const bool same_way = std::llabs(a + b) > std::max(std::llabs(a), std::llabs(b));
        const bool partial = b > static_cast<int64_t>(c->fv1[i] / 48) && r > 0 && r < (b >> 1);
        moving += same_way || partial ? 1 : 0;
    }
    const uint64_t t = st != nullptr ? st->frame_timestamp : 0;
    const uint64_t age = t > lens_movement_time ? t - lens_movement_time : 0;
    return moving > s->roi.frac_third && age <= 3ull * s->optics.settle_time_us &&
           std::abs(pos - s->prev_position) >= (s->step >> 1);
}
} // namespace

bool ka_ulo_af_count_changed_cells(const ka_ulo_af_cell_stats *c, const ka_ulo_af_state *s, uint32_t cur,
                                   uint32_t s1, uint32_t s2, uint32_t prev, int32_t pos, float q, float up,
                                   float down, float luma_limit)
{
    const uint32_t cells = s->roi.cells;
    const ka_ulo_af_cell_peaks &k = s->peaks;
    uint32_t changed = 0;
    for (uint32_t i = 0; i < cells; ++i)
    {
        const int64_t x = c->fv1_history[s1 * cells + i], y = c->fv1_history[s2 * cells + i];
        const int64_t v = c->fv1_history[cur * cells + i];
        const int64_t l = c->luma_history[cur * cells + i], pl = c->luma_history[prev * cells + i];
        const int32_t p1 = static_cast<int32_t>(c->position_history[s1 * cells + i]);
        const int32_t p2 = static_cast<int32_t>(c->position_history[s2 * cells + i]);
        // The value the sweep leads us to expect here: on the cell's parabola when its peak lies between the
        // two frames, else between the two frames' values.
        int64_t e;
        // The fitted peak: the best sample alone would put the peak of a sharp curve on one of the two frames.
        const int32_t peak = k.fv1_peak_pos[i];
        if ((k.fit_valid[i] & 1) != 0 && peak > std::min(p1, p2) && peak < std::max(p1, p2))
        {
            const double pd = pos;
            e = ka_ulo_af_trunc(k.fit_a[i] * pd * pd + k.fit_b[i] * pd + k.fit_c[i]);
        }
        else
            e = ka_ulo_af_trunc(static_cast<double>(y - x) * q + static_cast<double>(x));
        bool counts = false;
        if (v < std::min(x, y) || v > std::max(x, y))
            counts = e - v > ka_ulo_af_trunc(static_cast<double>(e) * up) ||
                     e - v < ka_ulo_af_trunc(static_cast<double>(-v) * down);
        if (!counts)
        {
            const double a = ka_ulo_af_atan_curve(static_cast<int32_t>(std::min<int64_t>(l, INT32_MAX)));
            counts = std::llabs(l - pl) > ka_ulo_af_trunc(static_cast<double>(std::max(l, pl)) * a * luma_limit);
        }
        changed += counts ? 1 : 0;
    }
    return changed > s->roi.frac_third;
}

bool ka_ulo_af_focus_changed(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t pos)
{
    const uint32_t cells = s->roi.cells, ring = ka_ulo_af_ring_frames;
    const int32_t n = s->frame_counter;
    s->frames_since_search = static_cast<uint8_t>(s->frames_since_search + 1);
    uint8_t g1 = 0, g2 = 0;
    float q = 0.0f;
    const bool found = ka_ulo_af_find_bracket(c, cells, n, pos, static_cast<uint8_t>(s->frames_since_search), s->step,
                                              &g1, &g2, &q);
    auto slot = [&](uint32_t g) {
        return n >= static_cast<int32_t>(g) ? static_cast<uint32_t>((n - static_cast<int32_t>(g)) % static_cast<int32_t>(ring)) : 0u;
    };
    auto exposure = [&](uint32_t g) {
        return n >= static_cast<int32_t>(g) ? s->exposure_history[(n - static_cast<int32_t>(g)) % 5] : s->exposure_history[0];
    };
    const int32_t e0 = static_cast<int32_t>(exposure(0));
    if (found && s->approach_step < s->step && s->step > 0)
    {
        const uint32_t s1 = slot(g1), s2 = slot(g2);
        const double P1 = c->position_history[s1 * cells], P2 = c->position_history[s2 * cells];
        const double G = std::min(2.0, std::fabs(P1 - P2) * q / s->step + 1.0);
        const uint32_t g = std::max(g1, g2);
        const double T = g > 0 ? std::max(1.0, std::log(static_cast<double>(g))) : 1.0;
        double E = 0.0;
        if (e0 > 0)
        {
            const uint32_t j = std::min<uint32_t>({g1, g2, 4u});
            E = std::fabs(static_cast<double>(e0) - static_cast<double>(exposure(j))) / e0;
        }
        double f = 1.0;
        const uint32_t B = s->tuning.step_divisor_base;
        if (s->roi.roi_from_face != 0)
        {
            if (s->step_base >= 2048)
                f = 4.0;
            else if (B < s->step_base)
                f = 1.0 + 3.0 * (s->step_base - B) / (2048.0 - B);
        }
        const double up = 0.25 * f * T * G + E, down = 0.18 * f * T * G + E, luma = 0.15 * f;
        return ka_ulo_af_count_changed_cells(c, s, slot(0), s1, s2, slot(1), pos, static_cast<float>(q),
                                             static_cast<float>(up), static_cast<float>(down), static_cast<float>(luma));
    }
    const int32_t m = s->motion_history[std::max(n, 0) % 2];
    return m > 75 || std::abs(s->exposure_change) > ka_ulo_af_trunc(s->exposure_history[std::max(n, 0) % 5] * 0.08);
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
        // The second filter's first-sweep bracket is the last search's: its peak and upper side as they stood,
        // its lower side cleared with this start's.
        k.first_fv2_peak_pos[i] = k.fv2_peak_pos[i];
        k.first_fv2_peak_lo[i] = 0, k.first_fv2_peak_hi[i] = k.fv2_peak_hi[i];
        k.fv2_peak_pos[i] = k.prev_sweep_fv2_peak_pos[i] = pos;
        k.fv2_peak_lo[i] = 0, k.fv2_peak_hi[i] = far;
        s->trackers.fv1_sweep_max[i] = k.fv1_min[i] = f1;
        k.fv1_peak_pos[i] = k.prev_sweep_fv1_peak_pos[i] = k.first_fv1_peak_pos[i] = pos;
        k.first_fv1_peak_lo[i] = 0, k.first_fv1_peak_hi[i] = far;
        k.fv1_peak_lo[i] = 0, k.fv1_peak_hi[i] = far;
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
    const size_t bytes = 4 * s->mask_words;
    std::memset(k.candidate_mask, 0, bytes), std::memset(k.first_candidate_mask, 0, bytes);
    std::memset(k.held_mask, 0, bytes), std::memset(k.rising_at_end_mask, 0, bytes);
    std::memset(k.fv1_passed_mask, 0, bytes), std::memset(k.fv2_passed_mask, 0, bytes);
    std::memset(k.edge_peak_mask, 0, bytes);
    std::memset(k.trusted_mask, 0, bytes), std::memset(k.first_trusted_mask, 0, bytes);
    std::memset(k.peak_confirmed_mask, 0, bytes);
    k.edge_peak_count = 0;
    std::memset(s->bright_cells_mask, 0, bytes);
    k.prev_best_cell = -1, k.best_cell = -1, k.reversal_peak_position = 0;
    // The cells the restart analysis found stable take part; a continuous search takes every cell.
    if (s->af_mode == 5)
    {
        std::memset(s->active_mask, 0, bytes);
        std::memset(s->stable_mask, 0, bytes);
        for (uint32_t i = 0; i < cells; ++i)
            ka_ulo_af_set_cell_bit(s->active_mask, i), ka_ulo_af_set_cell_bit(s->stable_mask, i);
        s->search_cells = cells;
    }
    s->search_grid_cells = cells;
    s->reversed = 0, s->learned_this_search = 0, s->end_zone = 0;
    s->peak_found = 0, s->use_fv2_peak = 0, s->prev_direction = 0, s->exposure_change_kind = 0;
    s->frames_since_search = 0, s->sweep_start_position = pos, s->sweep = 1, s->stop_balance = 0;
    s->probe_phase = 1, s->climb_frames = 0, s->count_rises = 1, s->abort = 0;
    s->output.if_LFR = 0, s->output.status = 1, s->output.action = 1;
    s->bright_cells = 0, s->monitor.max_motion = 0;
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

uint8_t ka_ulo_af_monitor_step(ka_ulo_statistics *st, uint64_t lens_movement_time, ka_ulo_af_cell_stats *c,
                               ka_ulo_af_state *s, int32_t pos)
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
        if (s->peak_found != 0 && ka_ulo_af_focus_changed(c, s, pos))
            ka_ulo_af_reset_search(s);
        return 0;
    }
    ka_ulo_af_classify_curve(s, static_cast<uint16_t>(s->roi.cells));
    const uint8_t curve = s->curve_class;
    const uint32_t b = s->brightness_history[std::max(s->frame_counter, 0) % 4];
    const bool failed_now = s->run_mode == 3 && DarkHold(s, b);
    if (s->peak_found != 0)
    {
        // The search just ended: unless the scene at the new position differs from what the sweep saw there,
        // this frame is the reference of the scene. The frame goes on to size the next step.
        s->failed_searches = 0;
        s->last_status = s->output.status;
        const int32_t best = s->peaks.best_cell;
        if (best >= 0 && static_cast<uint32_t>(best) < s->roi.cells)
        {
            const bool changed = ka_ulo_af_focus_changed(c, s, pos);
            if (s->run_mode != 3 && LensSettling(c, s, st, lens_movement_time, pos))
            {
                s->output.if_LFR = 0;
                return curve;
            }
            if (changed)
                ka_ulo_af_reset_search(s);
            else
                ka_ulo_af_set_reference(c, s);
        }
        else
            ka_ulo_af_set_reference(c, s);
        s->change_scale = 1.0f;
        s->monitor.dark_ref_brightness = s->brightness_history[std::max(s->frame_counter, 0) % 4];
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
    if (s->output.status == 3 || s->output.status == 4)
        s->pdaf.handover = 0;
    // The phase detection acts while no contrast search runs; a one-shot run that has just lit its assist
    // light (its frame kept out of the brightness history) keeps the direction it has.
    const bool assisted_start = s->run_mode == 1 && st != nullptr && st->flash_lit != 0 && s->output.if_use_ast != 0 &&
                                s->one_shot_frames <= 1;
    if (!assisted_start)
        s->direction = ka_ulo_af_pdaf_step(s, pos, 0);
    // A search the phase detection handed over starts with a finer step.
    if (s->pdaf.handover != 0)
        s->step = std::max(1, ka_ulo_af_nearest_int(s->step * 0.75f));
    if (s->peak_found != 0 || s->pdaf.hold != 0 || s->output.status == 5)
        return curve;
    if (s->dark_hold != 0 || failed_now)
    {
        ApproachFallback(s, pos);
        return curve;
    }
    float stability = 1.0f;
    if (ka_ulo_af_restart_analysis(c, s, pos, &stability) && s->output.action == 0)
    {
        if (s->scene_change_seen == 0)
        {
            s->monitor_flags |= ka_ulo_af_scene_unstable(s->change_scale, s->frame_counter, s);
            s->monitor_flags |= ka_ulo_af_start_flags(c, s, pos);
            // Run mode 3: a scene mostly of bright cells (or half of them in a dim scene short of the near
            // reference) gives no reliable curve to search.
            const ka_ulo_af_roi &roi = s->roi;
            if (s->run_mode == 3 && (s->bright_cells > roi.frac_two_thirds ||
                                     (s->bright_cells >= roi.frac_half && b < 80 && pos < s->active.cal_ref[4])))
                s->monitor_flags |= 32;
        }
        ka_ulo_af_start_search(c, s, pos, stability);
    }
    return curve;
}

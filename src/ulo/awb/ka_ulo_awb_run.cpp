// The white balance run: operation modes, manual white points, the flash path, the paced estimation with its
// smoothing, convergence and lock, the temperature of the result, the preference correction and the per-run
// maker-note records.
#include "imath/ka_ulo_history.h"
#include "imath/ka_ulo_numeric.h"
#include "ulo/awb/ka_ulo_awb_state.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Turns one frame's statistics into a white point, its colour temperature and a convergence
// distance, all kept in the state between runs. A run resolves the mode's temperature range, then
// takes a manual or flash point directly, blends for a flash frame, or goes through pacing, scene
// check, lock and estimation. Estimates reach the output through the white point histories:
// smoothing pushes into them, and convergence reads the averaged value back and sets the lock
// flag, which the lock update may then clear. Version 4 replaces pacing and lock with a scheme
// that alternates full estimations with cheap tracking. The order matters, because the steps
// compare against the previous mode, raw estimate and grey average before these are overwritten.
void SeedHistories(const ka_ulo_statistics *set, ka_ulo_awb_state *s, uint32_t mode);

// The position of a mode in this table is its row in params.mode_ranges, so the order here must
// match the order of the tuning rows.
constexpr uint32_t kRangeModes[ka_ulo_awb_mode_range_count] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 13, 14};

// Looks up the temperature range of a mode. The pair 0, 0 means no range, and it is what a mode
// outside the table gets, as does the manual range mode when the caller passes none.
void ModeRange(const ka_ulo_awb_state *s, uint32_t mode, const uint32_t *caller, uint32_t out[2])
{
    out[0] = out[1] = 0;
    if (mode == ka_ulo_awb_mode_manual_range)
    {
        if (caller != nullptr)
            out[0] = caller[0], out[1] = caller[1];
        return;
    }
    for (uint32_t i = 0; i < ka_ulo_awb_mode_range_count; ++i)
        if (kRangeModes[i] == mode)
        {
            out[0] = s->params.mode_ranges[i][0];
            out[1] = s->params.mode_ranges[i][1];
        }
}

bool HasRange(const uint32_t r[2])
{
    return r[0] != 0 || r[1] != 0;
}

// Takes the white point from the grid cell under an image point. On an error wp is left as it was,
// so the caller can go on to an ordinary estimation from the same starting value.
ka_err ManualWhitePoint(ka_ulo_statistics *set, ka_ulo_awb_state *s, const uint32_t point[2], float wp[2])
{
    if (set == nullptr || set->inputs == nullptr || set->num_inputs == 0)
        return ka_err_argument;
    const ka_ulo_rgbs_grid *g = set->inputs[ka_ulo_stats_middle_index(set)].rgbs_grid;
    if (g == nullptr || g->cells == nullptr)
        return ka_err_argument;
    // Coordinates are fractions of the image in 1/8192 units, whatever its size, so 8191 is the
    // largest valid value.
    if (point[0] >= 8192 || point[1] >= 8192)
        return ka_err_data;
    // Scales to a grid position by dividing by 8192: with a width of 64, a coordinate of 4096
    // gives 4096 * 64 / 8192 = column 32. As the coordinate stays below 8192, the column stays
    // below the width.
    const uint32_t col = (point[0] * g->width) >> 13, row = (point[1] * g->height) >> 13;
    const uint32_t cell = row * g->width + col;
    // The cell map has a fixed capacity, so a larger grid must not be indexed past it.
    if (cell >= ka_ulo_awb_max_cells)
        return ka_err_data;
    const uint32_t floor = ka_ulo_awb_green_floor(set, s);
    // The cell test names the input whose grid is to be read for this cell, which need not be the
    // middle one that gave the dimensions.
    const uint8_t input = ka_ulo_awb_cell_test(set, s, cell, floor, s->params.green_ceiling);
    s->cell_map[cell] = input;
    if (input == ka_ulo_awb_no_input)
        return ka_err_data;
    // A cell takes five bytes. Bytes 0 and 3 are averaged as green, while bytes 1 and 2 become the
    // red and blue ratios.
    const uint8_t *c = set->inputs[input].rgbs_grid->cells + 5ull * cell;
    const float green = (c[0] + c[3]) * 0.5f;
    // A black cell has no ratio; this keeps the divisions below from running on zero.
    if (std::fabs(green) < 0.0001f)
        return ka_err_argument;
    wp[0] = c[1] / green;
    wp[1] = c[2] / green;
    return ka_err_none;
}

void WriteRunRecords(ka_ulo_awb_state *s, const ka_ulo_statistics *set)
{
    const ka_ulo_awb_output &r = s->result;
    ka_ulo_awb_add_record(s, ka_mkn_format_u32, ka_ulo_mkn_awb_cct, &r.cct, 1);
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_distance, &r.convergence_distance, 1);
    // Writes four floats starting at r_per_g, so the white point and its preference-corrected pair
    // must stay adjacent and in this order in the output struct.
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_result, &r.r_per_g, 4);
    if (s->wp_history != nullptr && !s->ring.empty())
    {
        ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_ring, s->ring.data(),
                              static_cast<uint32_t>(s->ring.size()));
        // Copied into signed locals because the records are declared as i32 and take an address.
        const int32_t count = static_cast<int32_t>(s->ring_count), index = static_cast<int32_t>(s->ring_index);
        ka_ulo_awb_add_record(s, ka_mkn_format_i32, ka_ulo_mkn_awb_ring_count, &count, 1);
        ka_ulo_awb_add_record(s, ka_mkn_format_i32, ka_ulo_mkn_awb_ring_index, &index, 1);
    }
    if (set != nullptr && set->inputs != nullptr && set->num_inputs > 0)
    {
        const ka_ulo_rgbs_grid *g = set->inputs[ka_ulo_stats_middle_index(set)].rgbs_grid;
        if (g != nullptr)
            ka_ulo_awb_add_record(
                s, ka_mkn_format_bytes, ka_ulo_mkn_awb_cell_map, s->cell_map.data(),
                std::min<uint32_t>(static_cast<uint32_t>(g->width) * g->height, ka_ulo_awb_max_cells));
    }
}

// The estimation of step 9: grey point, locus zones, face correction, smoothing.
uint32_t Estimate(ka_ulo_statistics *set, ka_ulo_awb_state *s, uint32_t mode, const uint32_t range[2], float wp[2],
                  float raw[2], float *score)
{
    // These values stay when no estimate can be made. A score of -1 means no score, and smoothing
    // tests for exactly that value.
    raw[0] = raw[1] = 1.0f;
    *score = -1.0f;
    if (ka_ulo_awb_gather_stats(set, s) == ka_err_none)
        s->spread_factor = ka_ulo_awb_spread_factor(s);
    float grey[2];
    // The second test matters when the tuned minimum is 0: an empty selection still must not reach
    // the grey point.
    if (s->cell_count >= s->params.min_valid_cells && s->cell_count > 0 &&
        ka_ulo_awb_grey_point(set, s, grey) == ka_err_none)
    {
        if (s->params.version == 4)
        {
            // The grey average is also kept as the base for tracking, so that later runs can add
            // the change of the grey world since this estimation.
            s->still_moving = ka_ulo_awb_history_test(set, s, s->grey_average);
            s->previous_grey[0] = s->grey_average[0], s->previous_grey[1] = s->grey_average[1];
        }
        float zone[2];
        float sc = 0.0f;
        // Without a locus the grey point stands as the estimate (its temperature then reads 0).
        if (ka_ulo_awb_locus_zone_estimate(set, s, range, grey, zone, &sc) != ka_err_none)
        {
            wp[0] = grey[0], wp[1] = grey[1];
            raw[0] = raw[1] = 0.0f;
        }
        else
        {
            // Blends the zone estimate with the plain grey point. With a weight of 0.8, a zone
            // ratio of 0.50 and a grey ratio of 0.60 give 0.8 * 0.50 + 0.2 * 0.60 = 0.52. A
            // face-driven choice keeps the zone at 60 percent or more, whatever the tuning says.
            const float w =
                s->face_choice_taken ? std::clamp(s->params.gamut_zone_weight, 0.6f, 1.0f) : s->params.zone_weight;
            wp[0] = w * zone[0] + (1 - w) * grey[0];
            wp[1] = w * zone[1] + (1 - w) * grey[1];
            // The raw value is the zone result before blending, face correction and smoothing, so
            // the lock compares estimates that the history has not damped.
            raw[0] = zone[0], raw[1] = zone[1];
        }
        *score = sc;
        if (s->params.face_mode == 1)
            ka_ulo_awb_face_correct(set, s, range, wp);
        ka_ulo_awb_smooth(set, s, mode, wp, score);
        return ka_ulo_awb_status_estimated;
    }
    // With too few usable cells, a mode with a range falls back to the locus white at its middle,
    // for example 6000 for 5500 to 6500. This path does not go through smoothing, so nothing
    // enters the histories.
    if (HasRange(range) && ka_ulo_awb_locus_count(s) > 0 && ka_ulo_awb_locus_white_at(s, (range[0] + range[1]) / 2, wp))
        return ka_ulo_awb_status_range_middle;
    return ka_ulo_awb_status_none;
}
// The second generation's step 9: an estimation, or the tracking of the last white point by the change of the
// grey-world average.
uint32_t SecondGeneration(ka_ulo_statistics *set, ka_ulo_awb_state *s, uint32_t mode, const uint32_t range[2],
                          float wp[2], float raw[2], float *score)
{
    // A pacing result of 2 asks for a full estimation; 1 asks for tracking.
    if (ka_ulo_awb_pacing_v1(set, s, mode, range) == 2)
        return Estimate(set, s, mode, range, wp, raw, score);
    if (ka_ulo_awb_grey_world(set, s) != ka_err_none)
    {
        if (HasRange(range) && ka_ulo_awb_locus_white_at(s, (range[0] + range[1]) / 2, wp))
            return ka_ulo_awb_status_range_middle;
        return ka_ulo_awb_status_none;
    }
    s->still_moving = ka_ulo_awb_history_test(set, s, s->quick_grey);
    float last[2] = {wp[0], wp[1]};
    ka_ulo_history_get_newest_float(s->wp_history, last);
    // Shifts the newest stored white point by the movement of the grey world: a last ratio of 0.50
    // with the grey going from 0.60 to 0.62 gives 0.52. The previous grey is replaced afterwards,
    // so the same movement is not added twice.
    wp[0] = last[0] + (s->quick_grey[0] - s->previous_grey[0]);
    wp[1] = last[1] + (s->quick_grey[1] - s->previous_grey[1]);
    s->previous_grey[0] = s->quick_grey[0], s->previous_grey[1] = s->quick_grey[1];
    // The score is still -1 here, so smoothing stores the tracked point as it is instead of
    // replacing it by the history's value.
    ka_ulo_awb_smooth(set, s, mode, wp, score);
    return ka_ulo_awb_status_tracked;
}
} // namespace

// Runs the white balance once and leaves the outcome in s->result. The caller's range is used in
// the manual range mode and the image point in the manual point mode; both may be null.
ka_err ka_ulo_awb_run_core(ka_ulo_statistics *set, ka_ulo_awb_state *s, uint32_t mode, const uint32_t *caller_range,
                           const uint32_t *image_point, float convergence_time)
{
    if (s == nullptr)
        return ka_err_argument;
    // Without statistics, a state that has not run yet reports success and stays untouched, while
    // one that has run reports an argument error.
    if (set == nullptr)
        return s->run_count > 0 ? ka_err_argument : ka_err_none;
    ka_ulo_awb_params &p = s->params;
    s->face_analysis_stored = s->face_analysis_done = 0; // a new run looks at its faces afresh
    // Flash records of an earlier run are dropped first, so that a run without flash does not
    // carry them on.
    for (uint32_t id : {ka_ulo_mkn_awb_flash_ambient, ka_ulo_mkn_awb_flash_used, ka_ulo_mkn_awb_flash_grey,
                        ka_ulo_mkn_awb_flash_point, ka_ulo_mkn_awb_flash_levels, ka_ulo_mkn_awb_flash_factor})
        if (s->maker_note != nullptr)
            ka_mkn_remove_record(s->maker_note, ka_mkn_format_f32, id);

    uint32_t range[2];
    ModeRange(s, mode, caller_range, range);
    // Stored before the flash fallback below can change the local mode, so current_mode keeps the
    // requested one, whereas last_mode receives the mode that was actually used.
    s->current_mode = mode;
    s->face_choice_taken = 0;

    float wp[2] = {s->result.r_per_g, s->result.b_per_g};
    bool direct = false; // the white point is the manual or flash one
    if (mode == ka_ulo_awb_mode_manual_point)
    {
        if (image_point == nullptr)
        {
            // Manual mode without a point means neutral gains: both ratios are 1.
            wp[0] = wp[1] = 1.0f;
            direct = true;
        }
        else
            direct = ManualWhitePoint(set, s, image_point, wp) == ka_err_none;
    }
    else if (mode == ka_ulo_awb_mode_flash)
    {
        ka_ulo_awb_refresh_flash_model(s->flash_model, set);
        const float *f = s->flash_model->white_point;
        // A flash white point of 1, 1 counts as not known. The run then estimates within 5500 to
        // 6500 as if the caller had set that range.
        if (std::fabs(f[0] - 1.0f) >= 0.000001f || std::fabs(f[1] - 1.0f) >= 0.000001f)
        {
            wp[0] = f[0], wp[1] = f[1];
            direct = true;
        }
        else
        {
            range[0] = 5500, range[1] = 6500;
            mode = ka_ulo_awb_mode_manual_range;
        }
    }

    // The first run starts from the white point the caller kept from its last use, when it hands one over (the
    // store's default record holds 1.0, 1.0).
    float initial[2] = {1.0f, 1.0f};
    if (set->frame_aux_record != nullptr)
        std::memcpy(initial, set->frame_aux_record, sizeof(initial));
    // Applies to the first run and to a point that is positive and differs from the neutral
    // default. Warm-up is switched off along with it, since the reported distance then need not be
    // eased in from a fixed start.
    if (s->run_count == 0 && initial[0] > 0.0f && initial[1] > 0.0f &&
        (std::fabs(initial[0] - 1.0f) > 0.000001f || std::fabs(initial[1] - 1.0f) > 0.000001f))
    {
        s->time_carry = 0;
        ka_ulo_history_reset_float(s->wp_history, nullptr);
        ka_ulo_history_reset_float(s->wp_short, nullptr);
        ka_ulo_history_push_float(s->wp_history, initial, set->frame_timestamp, 1000000, p.history_min_count);
        ka_ulo_history_push_float(s->wp_short, initial, set->frame_timestamp, 0, 2);
        p.convergence_warmup_runs = 0;
    }
    ka_ulo_awb_set_convergence_time(s, convergence_time);

    if (p.version != 4)
    {
        const uint8_t flag = ka_ulo_stats_get_scene_flag(set);
        // The previous flag changes only when the flag does. After a step from 0 to 1 the pair
        // stays 0 and 1 on later runs, which is how the beginning of a face scene is recognised
        // below.
        if (flag != s->scene_flag)
        {
            s->previous_scene_flag = s->scene_flag;
            s->scene_flag = flag;
        }
        if ((set->faces == nullptr || set->faces->count == 0) &&
            (set->faces == nullptr || set->faces->face_flag_a == 0))
            s->previous_scene_flag = s->scene_flag = s->scene_flag_consumed = 0;
    }

    uint32_t status = ka_ulo_awb_status_none;
    // Mode was possibly rewritten above, so a flash mode that fell back to a range can still take
    // this path, while one with a known flash white point cannot.
    const bool flash_frame = mode != ka_ulo_awb_mode_flash && set->flashes != nullptr && set->num_flashes > 0 &&
                             (set->flashes[0].status == 2 || set->flashes[0].status == 3);
    if (flash_frame)
    {
        ka_ulo_awb_gather_stats(set, s);
        ka_ulo_awb_flash_blend(set, s, range, wp);
    }
    else if (!direct)
    {
        // Starts from the last raw estimate, so that a run without an estimation shows no raw
        // movement to the lock update.
        float raw[2] = {s->previous_raw[0], s->previous_raw[1]};
        float score = -1.0f;
        if (p.version == 4)
            status = SecondGeneration(set, s, mode, range, wp, raw, &score);
        else if (ka_ulo_awb_pacing(set, s, convergence_time, mode))
        {
            bool stable = true;
            // The scene check must come before the lock, which depends on its stable result and on
            // the face state it stores.
            ka_ulo_awb_scene_change(set, s, &stable);
            // Success means the lock held and has already restored the previous result, so the run
            // ends here without new records or a higher run count.
            if (ka_ulo_awb_lock(set, s, mode, range, image_point, convergence_time, stable) == ka_err_none)
            {
                // A face scene that has just begun gets one estimation through the lock.
                if (!(s->previous_scene_flag == 0 && s->scene_flag == 1 && !s->scene_flag_consumed))
                    return ka_err_none;
                s->scene_flag_consumed = 1;
            }
            status = Estimate(set, s, mode, range, wp, raw, &score);
        }
        else
        {
            // Runs skipped by the pacing still count towards the hold after a scene change;
            // without such a change the counter stays at 0.
            s->change_counter = s->scene_change_seen ? s->change_counter + 1 : 0;
        }
        ka_ulo_awb_add_record(s, ka_mkn_format_u32, ka_ulo_mkn_awb_status, &status, 1);
        s->last_status = status;
        // Convergence replaces wp by the history's value and sets the lock flag. The lock update
        // follows because it can only withdraw that flag.
        ka_ulo_awb_converge(s, convergence_time, status, wp);
        if (p.version != 4)
            ka_ulo_awb_lock_update(s, mode, raw, score);
    }

    uint32_t cct = 0;
    // Projects the white point onto the locus, and the key of the projected candidate is the
    // temperature. Without a locus it stays 0, which also rules out the preference correction
    // below.
    if (ka_ulo_awb_locus_count(s) > 0)
    {
        ka_ulo_awb_candidate c;
        c.point = {wp[0], wp[1], 0};
        ka_ulo_awb_project(s, &c);
        cct = c.key;
    }
    float distance = s->result.convergence_distance;
    if (direct || flash_frame)
        distance = 0.0f;
    // Eases the reported distance in from 0.4 during warm-up. With 10 warm-up runs, run 5 and a
    // measured distance of 1.0, it reports 0.4 + 0.5 * 0.6 = 0.7. A warm-up of 0 never enters the
    // branch, so nothing is divided by it.
    const uint32_t runs = s->run_count, warm = p.convergence_warmup_runs;
    if (runs < warm)
        distance = runs == 0 ? 0.4f : 0.4f + static_cast<float>(runs) / warm * (distance - 0.4f);

    float final_wp[2] = {wp[0], wp[1]};
    // Preference applies to modes without a range and needs at least two tables. The corrected
    // point goes into its own pair of the result, so the next run starts again from the
    // uncorrected one.
    if (!HasRange(range) && p.preference_table_count >= 2 && cct > 0)
    {
        float m[9], inv[9];
        if (ka_ulo_awb_color_model(s, set, wp, m))
        {
            ka_ulo_matrix3_inverse(m, inv);
            if (ka_ulo_awb_preference_correct(s, set, wp, inv, final_wp) == ka_err_none)
                ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_matrix, m, 9);
        }
    }
    s->result = {wp[0], wp[1], final_wp[0], final_wp[1], cct, distance};
    WriteRunRecords(s, set);
    ++s->run_count;
    // Written last, because pacing, smoothing and the lock compare the current mode with the one
    // of the run before.
    s->last_mode = mode;
    if (p.version != 4)
    {
        s->previous_result = s->result;
        // Kept so that the lock can tell whether the caller has changed the manual range or point;
        // an absent one is stored as 0, 0.
        s->caller_range[0] = caller_range != nullptr ? caller_range[0] : 0;
        s->caller_range[1] = caller_range != nullptr ? caller_range[1] : 0;
        s->caller_point[0] = image_point != nullptr ? image_point[0] : 0;
        s->caller_point[1] = image_point != nullptr ? image_point[1] : 0;
    }
    if (convergence_time > 0.0f)
        s->last_convergence_time = convergence_time;
    return ka_err_none;
}

// ---------------------------------------------------------------------------------------------------------------
// Pacing, smoothing, convergence and lock.

bool ka_ulo_awb_pacing(const ka_ulo_statistics *set, ka_ulo_awb_state *s, float convergence_time, uint32_t mode)
{
    // A convergence time near zero asks for an immediate result, so no run is skipped.
    if (std::fabs(convergence_time) < 0.01f)
        return true;
    if (set->faces != nullptr && set->faces->count >= 1 && set->faces->face_flag_a != 0 && set->faces->face_flag_b != 0)
        return true;
    // A first run does not count as a mode change, so histories just filled from the caller's kept
    // white point are not cleared here.
    if (mode != s->last_mode && s->run_count > 0)
    {
        SeedHistories(set, s, mode);
        return true;
    }
    // No rate: the period never ends, and only the cases above estimate.
    if (s->params.estimation_rate == 0)
        return false;
    // Timestamps are in microseconds: a rate of 10 per second gives a period of 100000.
    const uint64_t period = static_cast<uint64_t>(1000000.0 / s->params.estimation_rate + 0.5);
    const uint64_t now = set->frame_timestamp;
    // A clock that went back (a stream started again) counts as a full period gone.
    const uint64_t elapsed = (now >= s->last_estimate_time ? now - s->last_estimate_time : period) + s->time_carry;
    if (elapsed >= period)
    {
        // Carrying the remainder keeps the average rate when frames do not line up with the
        // period: 130000 elapsed of 100000 carries 30000, so the next estimate is due after 70000.
        s->time_carry = period > 0 ? elapsed % period : 0;
        return true;
    }
    return false;
}

namespace
{
// Clears the white point histories after a mode change, so that the average of the old mode does
// not leak into the new one.
void SeedHistories(const ka_ulo_statistics *set, ka_ulo_awb_state *s, uint32_t mode)
{
    s->time_carry = 0;
    ka_ulo_history_reset_float(s->wp_history, nullptr);
    ka_ulo_history_reset_float(s->wp_short, nullptr);
    // Only the automatic mode with a locus starts again from a white point, the locus's at the default CCT; the
    // other modes start from empty histories.
    float seed[2] = {s->result.r_per_g, s->result.b_per_g};
    if (mode != ka_ulo_awb_mode_auto || ka_ulo_awb_locus_count(s) == 0 ||
        !ka_ulo_awb_locus_white_at(s, s->params.default_cct, seed))
        return;
    s->result.r_per_g = seed[0], s->result.b_per_g = seed[1];
    ka_ulo_history_push_float(s->wp_history, seed, set->frame_timestamp, 1000000, s->params.history_min_count);
    ka_ulo_history_push_float(s->wp_short, seed, set->frame_timestamp, 0, 1);
}

// Mean over the two ratios of the long history's mean absolute deviation from the short history's value.
float Deviation(const ka_ulo_history *long_history, const ka_ulo_history *short_history)
{
    float ref[2] = {0, 0}, dev[2] = {0, 0};
    ka_ulo_history_get_float(short_history, ref);
    ka_ulo_history_sum_abs_diff(long_history, ref, dev);
    return 0.5f * (dev[0] + dev[1]);
}
} // namespace

// Paces version 4 and returns 2 for a full estimation or 1 for tracking. Unlike the other pacing,
// it has no result for doing nothing.
uint32_t ka_ulo_awb_pacing_v1(const ka_ulo_statistics *set, ka_ulo_awb_state *s, uint32_t mode, const uint32_t range[2])
{
    const uint32_t d = ka_ulo_history_get_depth(s->wp_history);
    // A deeper history is refilled more slowly: depth 34 gives 68 / 34 = 2 estimations a second, a
    // period of 500000 microseconds. The lower bound of 1 prevents a division by zero when a large
    // depth rounds to 0.
    const uint32_t rate = d == 0 ? 30 : std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(68.0 / d)));
    const uint64_t period = static_cast<uint64_t>(1000000.0 / rate + 0.5);
    if (s->run_count == 0 || (mode != s->last_mode))
    {
        SeedHistories(set, s, mode);
        s->last_estimate_time = set->frame_timestamp;
        return 2;
    }
    if (range[0] != s->remembered_range[0] || range[1] != s->remembered_range[1])
    {
        s->remembered_range[0] = range[0], s->remembered_range[1] = range[1];
        return 2;
    }
    // If the scene starts to move after a period that was settled by tracking, a full estimation
    // follows at once instead of waiting for the period to end.
    if (s->still_moving && s->tracked_once)
    {
        s->tracked_once = 0;
        return 2;
    }
    const uint64_t now = set->frame_timestamp;
    // A clock that went back (a stream started again) counts as a full period gone.
    const uint64_t elapsed = (now >= s->last_estimate_time ? now - s->last_estimate_time : period) + s->time_carry;
    if (elapsed < period)
    {
        // The time of the last run moves forward on tracked runs too, so the time gathered so far
        // has to live in the carry.
        s->time_carry = elapsed;
        s->last_estimate_time = now;
        return 1;
    }
    s->time_carry = elapsed % period;
    s->last_estimate_time = now;
    // A full period has passed but the scene is still, so tracking is enough. The mark arms the
    // early estimation above.
    if (!s->still_moving)
    {
        s->tracked_once = 1;
        return 1;
    }
    s->tracked_once = 0;
    return 2;
}

// Adds the grey point to its histories and returns 1 while the scene is judged to be moving. It
// must run once per grey sample, since a repeated call would store the sample again.
uint8_t ka_ulo_awb_history_test(const ka_ulo_statistics *set, ka_ulo_awb_state *s, const float grey[2])
{
    ka_ulo_history_push_float(s->grey_history, grey, set->frame_timestamp, 1000000, s->params.history_min_count);
    ka_ulo_history_push_float(s->grey_short, grey, set->frame_timestamp, 0, 1);
    // Until the history holds more than the warm-up count its deviation says little, so the scene
    // counts as moving.
    if (ka_ulo_history_get_count(s->grey_history) <= s->params.history_warmup_runs)
        return 1;
    // Replaces the tuned convergence limits in the state, so convergence uses these values from
    // here on.
    s->params.converge_low = 0.002f;
    s->params.converge_high = 0.45f;
    const float g = Deviation(s->grey_history, s->grey_short), w = Deviation(s->wp_history, s->wp_short);
    return g > 0.002f || w > 0.002f ? 1 : 0;
}

void ka_ulo_awb_set_convergence_time(ka_ulo_awb_state *s, float t)
{
    // Written as a negated comparison so that NaN is refused along with negative times. A change
    // below 0.01 is ignored to avoid resizing for nothing.
    if (!(t >= 0.0f) || std::fabs(t - s->last_convergence_time) < 0.01f)
        return;
    s->params.convergence_times[0] = s->params.convergence_times[1] = s->params.convergence_times[2] = t;
    // Uses 34 entries per second: 2 seconds give a depth of 68, and the cap of 1024 is reached
    // just above 30 seconds. A time too short for one entry keeps the present depth.
    const uint32_t depth = static_cast<uint32_t>(34.0f * t);
    if (depth > 0)
        s->wp_history = ka_ulo_history_resize_float(s->wp_history, std::min<uint32_t>(depth, 1024));
}

// Stores the estimate in the histories and the ring, first replacing a weak one by the history's
// value. Returns 1 when the ring index wraps to 0.
uint32_t ka_ulo_awb_smooth(const ka_ulo_statistics *set, ka_ulo_awb_state *s, uint32_t mode, float wp[2], float *score)
{
    const ka_ulo_awb_params &p = s->params;
    if (mode == ka_ulo_awb_mode_auto)
    {
        // On a switch to automatic the history is marked fresh, and weak estimates are then not
        // replaced by it until convergence has settled.
        if (mode != s->last_mode)
            s->history_fresh = 1;
        else if (*score < p.smooth_max_score && *score != -1.0f &&
                 ka_ulo_history_get_count(s->wp_history) >= std::min(p.history_warmup_runs, p.history_min_count))
        {
            if (!s->history_fresh)
                ka_ulo_history_get_float(s->wp_history, wp);
            *score = -std::fabs(*score);
        }
    }
    ka_ulo_awb_add_record(s, ka_mkn_format_f32, ka_ulo_mkn_awb_score, score, 1);
    ka_ulo_history_push_float(s->wp_history, wp, set->frame_timestamp, 1000000, p.history_min_count);
    ka_ulo_history_push_float(s->wp_short, wp, set->frame_timestamp, 0, 1);
    s->last_estimate_time = set->frame_timestamp;
    if (s->ring_size == 0)
        return 0;
    // The ring holds two planes, first red ratios, then blue. With a size of 8 and index 3, the
    // pair goes to elements 3 and 11.
    s->ring[s->ring_index] = wp[0];
    s->ring[s->ring_size + s->ring_index] = wp[1];
    // Grows with the index during the first lap and stays at the ring size after the wrap.
    s->ring_count = std::max(s->ring_count, s->ring_index + 1);
    s->ring_index = (s->ring_index + 1) % s->ring_size;
    return s->ring_index == 0 ? 1 : 0;
}

// Replaces wp by the long history's value and measures how far that history still spreads around
// the newest short value.
void ka_ulo_awb_converge(ka_ulo_awb_state *s, float convergence_time, uint32_t status, float wp[2])
{
    // With immediate convergence, the middle of the range is output as it is instead of being
    // pulled towards older history entries.
    if (std::fabs(convergence_time) <= 0.01f && status == ka_ulo_awb_status_range_middle)
        return;
    if (ka_ulo_history_get_count(s->wp_history) > 0)
        ka_ulo_history_get_float(s->wp_history, wp);
    float shortv[2] = {wp[0], wp[1]};
    ka_ulo_history_get_float(s->wp_short, shortv);
    float dev[2] = {0, 0};
    ka_ulo_history_sum_abs_diff(s->wp_history, shortv, dev);
    const float m = 0.5f * (dev[0] + dev[1]);
    const ka_ulo_awb_params &p = s->params;
    float d;
    if (m >= p.converge_high)
        d = 1.0f;
    else if (m <= p.converge_low)
        d = 0.0f;
    else
        d = (m - p.converge_low) / (p.converge_high - p.converge_low);
    s->result.convergence_distance = d;
    // The threshold is tuned in ten-thousandths, so 50 means 0.005. Both ratios must lie strictly
    // below it, so a threshold of 0 never locks.
    const float t = p.lock_threshold / 10000.0f;
    s->lock_flag = dev[0] < t && dev[1] < t ? 1 : 0;
    if (s->history_fresh && d < 0.0001f)
        s->history_fresh = 0;
}

// Compares faces and grey world with the stored state and sets stable. Its face state becomes the
// reference for the next call, so it should run once per paced run.
ka_err ka_ulo_awb_scene_change(ka_ulo_statistics *set, ka_ulo_awb_state *s, bool *stable)
{
    // A face record counts unless the converted statistics placed its faces and found none.
    const int32_t count = set->faces != nullptr && set->faces->count >= 1 ? set->faces->count : 0;
    const ka_ulo_stats_face_regions *regions = count >= 1 ? ka_ulo_stats_get_face_regions(set, 0) : nullptr;
    const uint8_t present = count >= 1 && (regions == nullptr || regions->count > 0) ? 1 : 0;
    uint8_t recent = 0;
    // Faces that have just vanished still count as recent for the hold time, so a brief loss of
    // detection does not break the lock. A negative hold time is raised to 0, since the unsigned
    // cast would otherwise make it huge.
    if (!present && s->face_time != 0 &&
        set->frame_timestamp - s->face_time <=
            static_cast<uint64_t>(std::max<int64_t>(ka_ulo_stats_face_centred_time(set, s->params.face_hold_time), 0)))
        recent = 1;
    const uint8_t hold =
        count >= 1 && set->faces->face_flag_b && !set->faces->face_flag_a && s->params.lock_threshold != 0;
    *stable = (present == s->face_present && count == s->face_count && recent == s->recently_present) || recent || hold;
    const ka_err e = ka_ulo_awb_grey_world(set, s);
    if (e == ka_err_none)
    {
        // Compares the quick grey with the average of the last estimation, again in
        // ten-thousandths: 500 means a ratio change of 0.05.
        const float t = s->params.scene_change_threshold / 10000.0f;
        const float dr = std::fabs(s->quick_grey[0] - s->grey_average[0]);
        const float db = std::fabs(s->quick_grey[1] - s->grey_average[1]);
        if (dr > t || db > t)
        {
            s->lock_flag = s->previous_scene_flag = s->scene_flag = s->scene_flag_consumed = 0;
            // A large colour change, at least above 0.1, ends the hold for vanished faces, because
            // the light itself has probably changed.
            if (recent && std::max(dr, db) > std::max(t, 0.1f))
                recent = 0, s->face_time = 0;
        }
    }
    if (recent)
        s->scene_change_seen = 0, s->change_counter = 0;
    s->face_present = present;
    s->recently_present = recent;
    s->face_count = count;
    return e;
}

// Returns success when the lock holds and the previous result stands. The argument error is the
// ordinary answer that an estimation is needed, not a failure.
ka_err ka_ulo_awb_lock(ka_ulo_statistics *set, ka_ulo_awb_state *s, uint32_t mode, const uint32_t *range,
                       const uint32_t *image_point, float convergence_time, bool stable)
{
    const ka_ulo_awb_params &p = s->params;
    const uint8_t first_flag = ka_ulo_stats_get_input_flag(set, 0);
    if (!stable)
    {
        s->scene_change_seen = 1;
        s->scene_flag = s->previous_scene_flag = s->scene_flag_consumed = 0;
        s->change_counter = 0;
    }
    else if (s->change_counter > p.lock_hold_runs && first_flag)
        s->scene_change_seen = 0, s->change_counter = 0;
    // The cap lies one above the hold, so that the greater-than test can be met. With a hold of 3
    // the counter goes 1, 2, 3, 4, and the next stable run with the input flag set ends the
    // change.
    if (s->scene_change_seen)
        s->change_counter = std::min<uint32_t>(s->change_counter + 1, p.lock_hold_runs + 1u);
    if (s->face_present && !s->scene_change_seen && !first_flag)
        s->lock_flag = 0;
    // A lock belongs to one request: another mode, manual range or manual point must lead to a new
    // estimation.
    bool same = mode == s->last_mode;
    if (mode == ka_ulo_awb_mode_manual_range)
        same = same && range != nullptr && range[0] == s->caller_range[0] && range[1] == s->caller_range[1];
    if (mode == ka_ulo_awb_mode_manual_point)
        same = same && image_point != nullptr && image_point[0] == s->caller_point[0] &&
               image_point[1] == s->caller_point[1];
    if (s->lock_flag && !s->scene_change_seen && same)
    {
        const float v[2] = {s->previous_result.r_per_g, s->previous_result.b_per_g};
        // Feeding the locked value into the histories draws their average to it, so a later unlock
        // starts from what was being output.
        ka_ulo_history_push_float(s->wp_history, v, set->frame_timestamp, 1000000, p.history_min_count);
        ka_ulo_history_push_float(s->wp_short, v, set->frame_timestamp, 0, 8);
        if (s->face_present)
            s->face_time = set->frame_timestamp;
        s->last_estimate_time = set->frame_timestamp;
        s->result = s->previous_result;
        if (convergence_time > 0.0f)
            s->last_convergence_time = convergence_time;
        return ka_err_none;
    }
    s->lock_flag = 0;
    return ka_err_argument;
}

// Withdraws the lock flag set by convergence unless the raw estimate is steady and well scored as
// well. Needs last_mode and previous_raw from the run before.
void ka_ulo_awb_lock_update(ka_ulo_awb_state *s, uint32_t mode, const float raw[2], float score)
{
    const float d = 0.5f * (std::fabs(raw[0] - s->previous_raw[0]) + std::fabs(raw[1] - s->previous_raw[1]));
    const float t = s->params.lock_threshold / 10000.0f;
    if (mode != s->last_mode && mode != ka_ulo_awb_mode_auto)
    {
        // After a switch to a mode other than automatic, the lock is held off for up to 34 runs,
        // depending on how far the raw estimate moved. With a threshold of 0.005, a move of
        // 0.00275 gives 34 * 0.00225 / 0.0045 = 17. A threshold of 0 ends in this first branch, so
        // the division below is not reached.
        if (d >= t)
            s->hold_off = 34;
        else if (d <= t / 10)
            s->hold_off = 0;
        else
            s->hold_off = static_cast<uint32_t>(34 * (d - t / 10) / (t - t / 10));
    }
    const bool holds = s->hold_off == 0 && s->lock_flag && score > s->params.smooth_max_score &&
                       std::fabs(raw[0] - s->previous_raw[0]) < t && std::fabs(raw[1] - s->previous_raw[1]) < t;
    if (!holds)
    {
        s->lock_flag = 0;
        if (s->hold_off > 0)
            --s->hold_off;
    }
    // Stored after the comparisons above, as the reference for the next run.
    s->previous_raw[0] = raw[0], s->previous_raw[1] = raw[1];
    s->previous_score = score;
}

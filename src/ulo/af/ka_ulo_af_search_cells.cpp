// Per-cell tracking of the contrast search: each frame every cell's focus values update its running extremes,
// its largest rise and drop, its rebound reference and its trend; the cells are counted by how far they rose,
// dropped and ranged against their maxima. Active cells that cannot be trusted (their brightness changed, their
// trend reversed or rebounded, they ran the same way for too long) leave the search.
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_cells.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Differences of two focus values are formed in 64 bits and clamped here, so an extreme gap is
// stored as the int32 limit and cannot wrap into the opposite sign.
int32_t Sat(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Adds one to the counters [4], [1], [2], [0] (in that order of strength) that q reaches against m:
// q > m/7 all four, > m/18 the last three, > m/24 the last two, > m/32 only [0]. `with24` false leaves out the
// 1/24 step and [0] (the rise counters).
void CountRatio(uint32_t *counts, int64_t q, int64_t m, bool with24)
{
    if (q > m / 7)
        counts[4] += 1, counts[1] += 1, counts[2] += 1, counts[0] += with24 ? 1 : 0;
    else if (q > m / 18)
        counts[1] += 1, counts[2] += 1, counts[0] += with24 ? 1 : 0;
    else if (with24 && q > m / 24)
        counts[2] += 1, counts[0] += 1;
    else if (q > m / 32)
        counts[with24 ? 0 : 2] += 1;
}

// A held cell is on probation: ka_ulo_af_trend_test sets the bit for a weak rebound after a
// reversal and settles it on a later call made with an unchanged direction.
bool Held(const ka_ulo_af_state *s, uint32_t i)
{
    return ka_ulo_af_cell_bit(s->peaks.held_mask, i);
}

// Ends the probation only; the cell keeps its place in the active mask and in the active counts.
void Release(ka_ulo_af_state *s, uint32_t i)
{
    s->peaks.held_mask[i >> 5] &= ~(1u << (i & 31));
}
} // namespace

// Clears the active bit and both counts together, so the counts stay in step with the mask. The
// early return makes a second drop of the same cell harmless, which matters because several tests
// may reject one cell in turn.
void ka_ulo_af_drop_cell(ka_ulo_af_state *s, uint32_t i)
{
    if (!ka_ulo_af_cell_bit(s->active_mask, i))
        return;
    s->active_mask[i >> 5] &= ~(1u << (i & 31));
    if (s->active_cells > 0)
        s->active_cells -= 1;
    // active_plain_cells covers the active cells outside the bright mask, so dropping a bright
    // cell leaves it alone.
    if (!ka_ulo_af_cell_bit(s->bright_cells_mask, i) && s->active_plain_cells > 0)
        s->active_plain_cells -= 1;
}

// The order matters: the old trend is saved before it is replaced, the extremes take in this frame
// before gains and drops are measured from them, and trend and run are settled before the luma
// pruning reads them.
void ka_ulo_af_update_cell_trackers(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position, uint32_t i)
{
    ka_ulo_af_cell_trackers &t = s->trackers;
    ka_ulo_af_cell_peaks &k = s->peaks;
    ka_ulo_af_cell_deltas &d = s->deltas;
    const ka_ulo_af_cell_analysis &a = s->analysis;
    const bool two = c->fv2 != nullptr;
    const int64_t f = c->fv1[i], r = d.fv1_rise[i], dn = d.fv1_fall[i];
    const int64_t prev = d.prev_fv1[i];
    k.prev_trend[i] = k.trend[i];
    t.fv1_max[i] = std::max(t.fv1_max[i], c->fv1[i]);
    k.fv1_min[i] = std::min(k.fv1_min[i], c->fv1[i]);
    t.fv1_sweep_max[i] = std::max(t.fv1_sweep_max[i], c->fv1[i]);
    if (two)
        t.fv2_min[i] = std::min(t.fv2_min[i], c->fv2[i]), k.fv2_sweep_max[i] = std::max(k.fv2_sweep_max[i], c->fv2[i]);
    const int64_t m = t.fv1_sweep_max[i];
    // The reference is the highest value from which a fall began. It is raised before the crossing
    // test below, so the frame that starts a fall cannot also count as a rebound.
    if (prev > t.fv1_rebound_ref[i] && dn > 0)
        t.fv1_rebound_ref[i] = static_cast<uint32_t>(prev);
    const int64_t ref = t.fv1_rebound_ref[i];
    // Counts upward crossings of the reference. With a reference of 500, going from 480 to 510
    // counts once, and staying above it adds nothing. The limit of 255 fits the eight bits in
    // which ka_ulo_af_trend_test reads the count.
    if (f >= ref && prev < ref && t.rebound_count[i] < 255)
        t.rebound_count[i] += 1;
    if (r > 0)
    {
        // This is the latest gain over the reference, not a running maximum: a raised reference
        // can make it smaller, and it keeps its old value while the maximum does not exceed the
        // reference.
        if (m - ref > 0)
            t.fv1_sweep_gain[i] = Sat(m - ref);
        if (f - k.fv1_min[i] > t.fv1_rise_max[i])
            t.fv1_rise_max[i] = Sat(f - k.fv1_min[i]);
    }
    if (two && d.fv2_rise[i] > 0 && static_cast<int64_t>(c->fv2[i]) - t.fv2_min[i] > t.fv2_rise_max[i])
        t.fv2_rise_max[i] = Sat(static_cast<int64_t>(c->fv2[i]) - t.fv2_min[i]);
    // The maximum already includes this frame, so the drop is never negative, and a frame that
    // sets a new maximum gives zero.
    if (dn > 0 && m - f > t.fv1_drop_max[i])
        t.fv1_drop_max[i] = Sat(m - f);

    // Trend of the frame.
    const ka_ulo_af_lens_calibration &cal = s->active;
    const int64_t below = m - f;
    int32_t trend;
    // A rise must be both noticeable for the cell's level and a fair part of the way back to its
    // maximum. With f = 6800 and m = 7800 it must exceed 100 and also 300, so small wobbles far
    // below the peak do not count as climbing.
    if (r > f / 68 && r > ka_ulo_af_trunc(static_cast<double>(below) * 0.3))
        trend = 1;
    else if (r > f / 32 && a.low_score[i] == 0)
        trend = 1;
    else if ((r <= f / 18 || r <= below >> 3) && r <= f / 8)
    {
        // Only in these parts of the travel is the most sensitive fall limit, f/82, accepted;
        // elsewhere a fall has to pass f/32 or f/18.
        const bool toward_end =
            (position > cal.cal_ref[2] && s->direction == -1) || (position < cal.cal_ref[5] && s->direction == 1);
        if ((dn > f / 82 && (a.cell_class[i] > 3 || !two) && toward_end) || (dn > f / 32 && a.low_score[i] == 0) ||
            dn > f / 18)
            trend = -1;
        else if (k.prev_trend[i] == -1)
            trend = s->reversed == 0 && (dn >= 1 || below > m / 18) ? -1 : 0;
        else
            trend = 0;
    }
    else
        trend = 1;
    k.trend[i] = trend;

    // This is a net count, not a strict run: three rises and one other frame give 2. An unchanged
    // value counts as -1, and leaving these search states sets it back to zero.
    if (s->output.status == 1 || (s->sweep == 2 && s->count_rises != 0))
        k.rise_run[i] += r > 0 ? 1 : -1;
    else
        k.rise_run[i] = 0;

    const int64_t l = d.luma_change[i], y = c->luma[i];
    // The steps are nested, so a strong change adds to all the weaker counters too. For y = 960
    // the limits are 20, 30, 53 and 80, and a change of 60 adds to [0], [2] and [1].
    if (l > y / 48)
    {
        d.luma_change_counts[0] += 1;
        if (l > y / 32)
        {
            d.luma_change_counts[2] += 1;
            if (l > y / 18)
            {
                d.luma_change_counts[1] += 1;
                if (l > y / 12)
                    d.luma_change_counts[4] += 1;
            }
        }
    }
    // Only active cells are pruned, while the counters below take in every cell passed to this
    // function, including those already dropped.
    if (ka_ulo_af_cell_bit(s->active_mask, i))
        ka_ulo_af_prune_by_luma(c, s, position, i);

    CountRatio(t.rise_counts, t.fv1_rise_max[i], m, false);
    CountRatio(t.drop_counts, t.fv1_drop_max[i], m, true);
    if (s->sweep == 1 && s->direction == -1)
        CountRatio(t.near_drop_counts, t.fv1_drop_max[i], m, true);
    // The range is judged against the maximum of the search, fv1_max, where the rise and drop
    // counters use the sweep's own maximum.
    CountRatio(t.range_counts, static_cast<int64_t>(t.fv1_max[i]) - k.fv1_min[i], t.fv1_max[i], true);
}

void ka_ulo_af_prune_by_luma(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position, uint32_t i)
{
    const ka_ulo_af_cell_deltas &d = s->deltas;
    // The net count moves by one per update, so an active cell is caught as it reaches either
    // limit.
    if (s->peaks.rise_run[i] == 4 || s->peaks.rise_run[i] == -4)
    {
        ka_ulo_af_drop_cell(s, i);
        return;
    }
    const int64_t y = c->luma[i], l = d.luma_change[i];
    const double a = ka_ulo_af_atan_curve(static_cast<int32_t>(std::min<int64_t>(y, INT32_MAX)));
    const int64_t t12 = ka_ulo_af_trunc(static_cast<double>(y) * a / 12),
                  t7 = ka_ulo_af_trunc(static_cast<double>(y) * a / 7);
    // Brightness matters only while the focus value falls, since such a fall may come from the
    // light. If y = 840 and the curve gives 0.5, the limits are 35 and 60. The tighter one applies
    // only without assist and outside run modes 1 and 2; the looser one applies in every mode.
    if (d.fv1_fall[i] > 0 && ((l > t12 && s->assist_used == 0 && s->run_mode != 1 && s->run_mode != 2) || l > t7))
    {
        ka_ulo_af_drop_cell(s, i);
        return;
    }
    // The trend test does its own dropping or releasing, so a zero only means that no further
    // check is due here.
    if (ka_ulo_af_trend_test(c, s, i) == 0)
        return;
    const ka_ulo_af_lens_calibration &cal = s->active;
    if (s->output.status != 2 || s->reversed != 0 || c->fv2 != nullptr || position <= cal.cal_ref[4])
        return;
    const uint32_t f = c->fv1[i];
    if (f != s->trackers.fv1_sweep_max[i] || !ka_ulo_af_cell_bit(s->bright_cells_mask, i))
        return;
    // A bright cell at its maximum whose rise over the last two steps is too small for the travel: its value
    // follows the light, not the focus.
    const uint32_t cells = s->roi.cells;
    // Picks the ring row written two frames back, or row 0 while fewer than two frames exist. Each
    // row holds one position per cell, hence the stride of `cells`.
    const uint32_t slot =
        s->frame_counter < 2 ? 0 : static_cast<uint32_t>((s->frame_counter - 2) % ka_ulo_af_ring_frames);
    const int32_t p2 = static_cast<int32_t>(c->position_history[slot * cells + i]);
    const int64_t moved = std::abs(static_cast<int64_t>(position) - p2);
    // Without movement there is no slope to extend, and the division below would be by zero.
    if (moved == 0)
        return;
    const double span = std::abs(static_cast<double>(cal.cal_highest) - cal.cal_infinity) * 0.8;
    const double rise = static_cast<double>(d.prev_fv1_rise[i]) + d.fv1_rise[i];
    // Extends the slope of the last two rises over 0.8 of the lens span. With a scaled span of
    // 400, a move of 20 and a combined rise of 50, the projection is 1000, so a cell at 1500 is
    // dropped.
    if (ka_ulo_af_trunc(span / static_cast<double>(moved) * rise) < static_cast<int64_t>(f))
        ka_ulo_af_drop_cell(s, i);
}

// Returns 0 when the cell fails this frame and nonzero when it passes. A failed cell is not always
// dropped: some paths only count it and leave it active. Steady travel and the frame of a
// direction change follow separate rules.
int ka_ulo_af_trend_test(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t i)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_cell_deltas &d = s->deltas;
    const ka_ulo_af_cell_analysis &a = s->analysis;
    const bool two = c->fv2 != nullptr;
    const int64_t f = c->fv1[i], r = d.fv1_rise[i], dn = d.fv1_fall[i];
    const uint8_t rebounds = s->trackers.rebound_count[i];
    if (s->direction == s->prev_direction)
    {
        if (Held(s, i))
        {
            // Probation ends here: the cell must not fall and must rise by at least 1/96 of its
            // value, otherwise it is dropped.
            if (dn < 1 && r >= f / 96)
                Release(s, i);
            else
            {
                ka_ulo_af_drop_cell(s, i);
                return 0;
            }
        }
        // A fall that turns into a rise while the lens keeps its direction does not fit a single
        // focus peak. With two filters the cell is counted but stays active; with one it leaves.
        // Exposure change kind 2 is exempt because it can turn the trend by itself.
        if (k.trend[i] == 1 && k.prev_trend[i] == -1 && s->exposure_change_kind != 2)
        {
            k.pruned_cells += 1;
            if (two)
                Release(s, i);
            else
                ka_ulo_af_drop_cell(s, i);
            return 0;
        }
        if (((a.class_seen_mask[i] & 16u) != 0 || !two) && r > 0 && k.prev_trend[i] == -1 && (rebounds & 2) != 0)
        {
            k.pruned_cells += 1;
            Release(s, i);
            return 0;
        }
        if (rebounds == 3 && s->run_mode != 3)
        {
            k.pruned_cells += 1;
            ka_ulo_af_drop_cell(s, i);
            return 0;
        }
        return 1;
    }
    if (s->reversed == 0)
        return 1;
    const int64_t t = f / 42, pr = d.prev_fv1_rise[i], pd = d.prev_fv1_fall[i];
    // After a reversal a cell that follows focus should change its trend, so an unchanged rising
    // or falling trend fails. A cell that was flat before gets the benefit of the doubt, and the
    // checks below can only withdraw it.
    int k_keep = k.prev_trend[i] == 0 ? 1 : (k.trend[i] != k.prev_trend[i] ? 1 : 0);
    // A fall on both sides of the turn, or in the next check a rise on both sides, means the value
    // ignored the lens direction.
    if (dn > t && s->exposure_change_kind != 2 && pd >= 1)
        k_keep = 0;
    if (r > t && pr > 0 && (a.cell_class[i] > 0 || r > f / 32))
        k_keep = 0;
    if (pd > f / 48 && s->exposure_change_kind != 2 && dn >= 1)
    {
        if (a.cell_class[i] >= 4 || a.prev_cell_class[i] >= 4)
            k_keep = 0;
        else if (ka_ulo_af_cell_bit(k.first_candidate_mask, i) || pd > f / 32)
            k_keep = 0;
    }
    if (r > 0)
    {
        if (pr > t)
            k_keep = 0;
        // A clear fall followed by a very small rise is left undecided. With f = 4200, a previous
        // fall of 300 and a rise of 40 pass all three limits (300 > 100, 40 < 77, 300 > 240), so
        // the cell is held for a later frame to settle.
        if (pd > t && r < f / 54 && pd > 6 * r)
        {
            ka_ulo_af_set_cell_bit(k.held_mask, i);
            k.falling_cells += 1;
        }
    }
    if (k_keep <= 0)
    {
        ka_ulo_af_drop_cell(s, i);
        k.falling_cells += 1;
    }
    return k_keep;
}

// Falls linearly from 1 at cal_infinity to 1 - w at cal_highest and stays constant beyond either
// end. With w = 0.4 the midpoint gives 0.8. Callers divide by it, so limits grow toward
// cal_highest; an empty or negative span gives the neutral 1.
float ka_ulo_af_far_weight(const ka_ulo_af_lens_calibration &cal, int32_t p, float w)
{
    const float span = static_cast<float>(cal.cal_highest - cal.cal_infinity);
    if (span <= 0.0f)
        return 1.0f;
    return 1.0f - std::min(std::max(static_cast<float>(p - cal.cal_infinity), 0.0f) / span, 1.0f) * w;
}

namespace
{
float Ramp(int64_t f, uint32_t lo, uint32_t hi)
{
    // Equal or swapped limits become a plain step at `hi`, which avoids a zero divisor and the
    // wrap of the unsigned difference. Otherwise f = 150 between 100 and 300 gives 0.25.
    if (hi <= lo)
        return f >= static_cast<int64_t>(hi) ? 1.0f : 0.0f;
    return std::clamp(static_cast<float>(f - static_cast<int64_t>(lo)) / static_cast<float>(hi - lo), 0.0f, 1.0f);
}

bool InCross(const ka_ulo_af_roi &r, uint32_t i)
{
    return i == r.centre_cell || i == r.cell_above || i == r.cell_below || i == r.cell_left || i == r.cell_right;
}

bool Corner(const ka_ulo_af_roi &r, uint32_t i)
{
    return i == r.corners[0] || i == r.corners[1] || i == r.corners[2] || i == r.corners[3];
}
} // namespace

void ka_ulo_af_count_rising_cell(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position, uint32_t i)
{
    const ka_ulo_af_cell_deltas &d = s->deltas;
    ka_ulo_af_cell_analysis &a = s->analysis;
    const uint32_t *L = s->tuning.fv_levels;
    const int64_t f = c->fv1[i], r = d.fv1_rise[i], m = s->trackers.fv1_sweep_max[i];
    // Cells whose sweep maximum is too weak for the frame are ignored. The sum is formed in 64
    // bits so it cannot wrap; percentiles of 800 and 160 give a limit of 60.
    if (m <= static_cast<int64_t>((static_cast<uint64_t>(d.fv1_p87) + d.fv1_p30) >> 4) ||
        ka_ulo_af_cell_bit(s->peaks.fv1_passed_mask, i))
        return;
    const ka_ulo_af_roi &roi = s->roi;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const bool admit = f > L[4] || (f > L[3] && !Corner(roi, i)) || r > f / 48 ||
                       (f > L[0] && (roi.roi_from_face != 0 || s->run_mode == 1) && s->curve_class < 2 &&
                        s->peaks.prev_trend[i] != -1) ||
                       (s->output.status == 1 && position < cal.cal_ref[4] && r > f / 68) || s->direction == 1;
    if (!admit)
        return;
    if (ka_ulo_af_cell_bit(s->bright_cells_mask, i) && r <= f / 82)
        return;
    // Counted before the climbing test, so this total can include cells that the climb counters
    // below leave out.
    if (a.score_above_high[i] != 0)
        a.sharp_rising_cells += 1;
    bool climbing;
    if (s->run_mode != 3)
        climbing = a.cell_class[i] < 4;
    else
    {
        // Just below a tenth: the nearest float to 0.1 less one unit in the last place.
        const float e = std::nextafter(0.1f, 0.0f);
        const float v = 0.5f - e * Ramp(f, L[4], L[6]);
        const float fw = ka_ulo_af_far_weight(cal, position, 0.4f);
        const float score = a.cell_score[i];
        // Cells outside the centre cross face a steeper limit. For a cross cell with score 0.5, f
        // at or below L[4] and a far weight of 1, v is 0.5 and the relative change must exceed 4,
        // unless the position is below cal_ref[2], where it passes at once.
        if (!InCross(roi, i))
            climbing = d.fv1_change_rel[i] > ka_ulo_af_trunc(std::min(0.5f, score / v) * 9.0f / fw);
        else
            climbing = position < cal.cal_ref[2] ||
                       d.fv1_change_rel[i] > ka_ulo_af_trunc(std::min(1.0f, score / v) * 4.0f / fw);
    }
    if (!climbing)
        return;
    s->deltas.climb_counts[3] += 1;
    if (a.cell_class[i] < 4)
        a.weak_climbing_cells += 1;
    // From here each counter is a subset of the one before: [3], [0], [2], [1]. For f = 5400 the
    // rise limits are 100, 128 and 168, so a rise of 130 with a sufficient score reaches [2] but
    // not [1].
    if (!(r > f / 54 && a.cell_class[i] < 4 && (a.cell_score[i] > 0.0f || a.cell_class[i] > 0)))
        return;
    const float u = 0.2f - 0.1f * Ramp(f, L[3], L[5]);
    s->deltas.climb_counts[0] += 1;
    if (r > f / 42 && a.cell_score[i] > u)
    {
        s->deltas.climb_counts[2] += 1;
        if (r > f / 32)
            s->deltas.climb_counts[1] += 1;
    }
}

void ka_ulo_af_count_passed_cell(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t i)
{
    ka_ulo_af_cell_deltas &d = s->deltas;
    ka_ulo_af_cell_analysis &a = s->analysis;
    const ka_ulo_af_roi &roi = s->roi;
    const bool two = c->fv2 != nullptr;
    // Bright cells are left out only while enough plain cells remain to decide without them. With
    // two filters, a cell of nonzero class must also fall in the second one.
    if ((ka_ulo_af_cell_bit(s->bright_cells_mask, i) && s->active_plain_cells > roi.frac_third) ||
        ka_ulo_af_cell_bit(s->peaks.rising_at_end_mask, i) || (two && d.fv2_fall[i] < 1 && a.cell_class[i] != 0))
        return;
    const int64_t f = c->fv1[i], dn = d.fv1_fall[i], y = c->luma[i], l = d.luma_change[i];
    if (a.score_above_high[i] != 0 && l < y / 42)
    {
        a.sharp_passed_cells += 1;
        // The subset: cells sharing a bit with the centre cross below its centre row.
        const int64_t sel = static_cast<int64_t>(roi.cross_mask) - roi.cell_below;
        if ((static_cast<int64_t>(i) & sel) != 0)
            a.sharp_passed_subset += 1;
    }
    // The fall counters narrow in the order [3], [0], [2], [1], [4]. For f = 7200 the limits are
    // 105, 150, 171, 225 and 400, so a fall of 200 that meets the side conditions stops at [2].
    // The last step also needs steady brightness, so a change of light does not pass for a strong
    // fall.
    if (!(dn > f / 68))
        return;
    d.fall_counts[3] += 1;
    if (!(dn > f / 48 && (!two || d.fv2_fall[i] > static_cast<int64_t>(c->fv2[i]) / 54)))
        return;
    d.fall_counts[0] += 1;
    if (!(dn > f / 42 && (a.cell_class[i] >= 4 || !two)))
        return;
    d.fall_counts[2] += 1;
    if (!(dn > f / 32))
        return;
    d.fall_counts[1] += 1;
    if (l < y / 24 && dn > f / 18)
        d.fall_counts[4] += 1;
}

// Drops cells that stay flat while enough others have shown a range, with less patience the longer
// the climb lasts. Returns 1 to keep the cell, or 0 once it has been dropped.
int ka_ulo_af_level_test(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position, uint32_t i)
{
    if (s->output.status != 2)
        return 1;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const ka_ulo_af_cell_trackers &t = s->trackers;
    const ka_ulo_af_roi &roi = s->roi;
    const float R = static_cast<float>(cal.cal_ref[6] - cal.cal_infinity);
    auto P = [&](float k) { return cal.cal_infinity + ka_ulo_af_trunc(k * R); };
    const int32_t dir = s->direction;
    if ((dir == 1 && s->run_mode == 3 && position >= P(0.35f)) || (dir == -1 && position <= P(0.35f)) ||
        (dir != 1 && dir != -1))
        return 1;
    const int64_t x = t.fv1_max[i], n = s->peaks.fv1_min[i], g = x - n, f = c->fv1[i];
    const uint32_t cf = s->climb_frames;
    const bool face = roi.roi_from_face != 0;
    const bool bright = ka_ulo_af_cell_bit(s->bright_cells_mask, i);
    bool keep;
    // The tiers compare the cell's range g with its value: for f = 3200 the limits are 100, 177
    // and 400. Each tier also needs enough cells with a real range; if that fails, the cell falls
    // through to a later tier.
    if (g < f / 32 && t.range_counts[0] > roi.frac_quarter)
    {
        if (face)
            keep = true;
        else if (s->deltas.fv1_rise[i] > 0 && f < static_cast<int64_t>(s->tuning.fv_levels[4]) && g < f / 42)
            keep = false;
        else
            keep = !((cf >= 3 && s->run_mode != 3) || (cf >= 4 && s->reversed == 0)) && cf < 5;
    }
    else if (g < f / 18 && s->run_mode != 3 && t.range_counts[1] > roi.frac_quarter)
    {
        if (face)
            keep = true;
        else if (s->sweep == 1 && cf > 2 && (g < f / 24 || cf > 3))
            keep = false;
        else if (bright)
            keep = false;
        else
            keep = !(cf > 4 && g < f / 24) && cf < 6;
    }
    else if (g < f / 8 && t.range_counts[1] > roi.frac_third)
    {
        // Patience runs out only while the lens is still on its way to the 0.42 point of the
        // range. There a rising cell goes at climb frame 5 and the others at 6.
        if (face || !((dir == -1 && position > P(0.42f)) || (dir == 1 && position < P(0.42f))))
            keep = true;
        else if (s->run_mode == 0 && g >= f / 12)
            keep = true;
        else if (s->run_mode > 2 || s->sweep != 1)
            keep = true;
        else
            keep = !(cf > 4 && s->deltas.fv1_rise[i] > 0) && cf < 6;
    }
    else
    {
        // This is a list of exemptions: a cell goes only if every term fails, that is in the first
        // sweep, in run mode 1 or 2, after at least six climb frames, and before the lens reaches
        // the marked part of the range.
        keep = g >= x / 7 || t.range_counts[4] <= roi.frac_quarter || s->sweep != 1 ||
               (s->run_mode != 1 && s->run_mode != 2) || cf < 6 ||
               !((dir == -1 && position > P(0.65f)) || (dir == 1 && position < P(0.42f)));
    }
    if (!keep)
        ka_ulo_af_drop_cell(s, i);
    return keep ? 1 : 0;
}

// Compares where the cell peaked in the first sweep with where it peaks now. Returns true when it
// may stay, which includes the cases where no comparison is possible, and drops the cell itself
// before returning false.
bool ka_ulo_af_return_sweep_test(ka_ulo_af_state *s, uint32_t i)
{
    const ka_ulo_af_cell_peaks &k = s->peaks;
    // A bracket side not seen yet (-1) cannot tell the sweeps apart.
    if ((s->sweep != 2 && (s->probe_phase & 8) == 0) || s->reversed != 0 || k.first_fv1_peak_lo[i] < 0 ||
        k.first_fv1_peak_hi[i] < 0 || k.fv1_peak_lo[i] < 0 || k.fv1_peak_hi[i] < 0)
        return true;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const int64_t p = k.fv1_peak_pos[i], f1 = k.first_fv1_peak_pos[i];
    const float H = static_cast<float>(cal.cal_highest - cal.cal_infinity);
    const int64_t R = std::abs(cal.cal_ref[6] - cal.cal_infinity), I = cal.cal_infinity - cal.cal_lowest;
    const float w =
        (H > 0 ? std::min(std::max(static_cast<float>(p - cal.cal_infinity), 0.0f) / H, 1.0f) : 1.0f) * 0.4f;
    // The factor shrinks with distance, from 22 for a peak at cal_infinity to 13 at cal_highest.
    const int64_t m = static_cast<uint8_t>(ka_ulo_af_trunc((1.0f - w) * 22.0f));
    // The brackets of the two sweeps overlap when either filter's do.
    const bool two = s->stats.fv2 != nullptr;
    bool keep;
    if (k.first_fv1_peak_hi[i] < k.fv1_peak_lo[i] && !(two && k.first_fv2_peak_hi[i] >= k.fv2_peak_lo[i]))
    {
        // The two sweeps' brackets do not overlap: this sweep's peak lies above the first one's.
        if (!ka_ulo_af_cell_bit(k.fv1_passed_mask, i))
            keep = true;
        else if (p <= cal.cal_lowest + ((3 * I) >> 2) && f1 <= cal.cal_lowest + (I >> 1))
            keep = true;
        else if ((p - f1) * m >= R && (two && k.fv2_peak_pos[i] == k.first_fv2_peak_pos[i] ? 0 : m) >= R)
            keep = false;
        else
            keep = p - 28 * f1 < R ||
                   (two && k.fv2_peak_pos[i] - 28 * static_cast<int64_t>(k.first_fv2_peak_pos[i]) < R) ||
                   !ka_ulo_af_cell_bit(s->bright_cells_mask, i);
    }
    else
    {
        // Overlapping brackets also arrive here, and the first two terms keep them. Peaks near the
        // low end of the travel, or below cal_infinity, are kept as well.
        keep = k.first_fv1_peak_lo[i] <= k.fv1_peak_hi[i] || (two && k.first_fv2_peak_lo[i] <= k.fv2_peak_hi[i]) ||
               (p <= cal.cal_lowest + (I >> 1) && f1 <= cal.cal_lowest + ((3 * I) >> 2)) || f1 - m * p < R ||
               (two && k.first_fv2_peak_pos[i] - m * static_cast<int64_t>(k.fv2_peak_pos[i]) < R) ||
               p < cal.cal_infinity;
    }
    if (!keep)
        ka_ulo_af_drop_cell(s, i);
    return keep;
}

// Returns true when the cell has left the search. Both tests on the first line drop the cell
// themselves, and the second runs only if the first kept it.
bool ka_ulo_af_drop_passed_cell(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position, uint32_t i)
{
    if (ka_ulo_af_level_test(c, s, position, i) == 0 || !ka_ulo_af_return_sweep_test(s, i))
        return true;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const int64_t p = s->peaks.fv1_peak_pos[i], m = s->trackers.fv1_sweep_max[i], f = c->fv1[i];
    bool drop = false;
    if (s->output.status == 2 && s->direction == 1 && ka_ulo_af_cell_bit(s->bright_cells_mask, i) &&
        position > cal.cal_infinity)
    {
        // A bright cell whose drop since its maximum is too small for the distance to its peak.
        const float e = static_cast<float>(p - position);
        const float span = static_cast<float>(std::abs(cal.cal_highest - cal.cal_infinity));
        // The zero test stands first because the projection divides by e. A peak within one step
        // of the lens is exempt, as the distance is too short to judge by.
        if (e != 0.0f && ka_ulo_af_trunc(span * 0.8f / e * static_cast<float>(m - f)) < m && std::fabs(e) > s->step)
            drop = true;
    }
    if (!drop)
    {
        // The sweep's maximum must match the search's: a cell whose curve moved between the sweeps goes.
        const int64_t x = s->trackers.fv1_max[i];
        // With a search maximum of 1000 the sweep's maximum must lie between 800 and 1800. A cell
        // whose peak is at the current position is spared, because its maximum may still be
        // growing.
        drop = !((ka_ulo_af_trunc(0.8 * x) <= m && m <= ka_ulo_af_trunc(1.8 * x)) || p == position);
    }
    if (drop)
        ka_ulo_af_drop_cell(s, i);
    return drop;
}

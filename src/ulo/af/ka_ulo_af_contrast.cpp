// The contrast focus search: the lens steps through its range while every active cell's focus values are
// tracked; probing finds the direction of rising contrast, climbing follows it until the cells have passed
// their peaks, reversing once when an end of travel comes first; the search ends on the best cell's fitted
// peak (focused), or without one (idle, or failed at the tuned fallback position).
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_cells.h"
#include "ulo/af/ka_ulo_af_noise_learning.h"
#include "ulo/af/ka_ulo_af_pdaf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
int32_t FarLimit(const ka_ulo_af_state *s)
{
    // Subtracting the offset puts the limit on the same scale as the search positions it is
    // compared with and clamped to.
    return static_cast<int32_t>(s->optics.max_lens_position) - s->optics.lens_position_offset;
}

// The exposure held still this frame: its change stays within a hundredth of the exposure, scaled.
bool ExposureStable(const ka_ulo_af_state *s)
{
    // The history is a ring of five frames; a negative counter reads slot 0.
    const double e = s->exposure_history[std::max(s->frame_counter, 0) % 5];
    // With an exposure of 10000 and a scale of 1, the change must stay below 100. The comparison
    // is strict, so a recorded exposure of zero counts as unstable.
    return e * 0.01 * s->change_scale > std::abs(static_cast<double>(s->exposure_change));
}

// The cells' focus values hardly change and the sharpness stays low: a curve without a peak to climb.
bool FlatCurve(const ka_ulo_af_state *s)
{
    const float r = static_cast<float>(s->deltas.mean_change_rel);
    const ka_ulo_af_cell_analysis &an = s->analysis;
    // All three limits tighten as the mean change grows: at a change of 5 the score trend must be
    // below -0.0056 and the sharpness scale below 0.521. A change of 6 or more is never flat.
    return r * -0.0004f - an.score_trend - 0.0036f > 0.0f && r * -0.0208f - an.sharpness_scale + 0.625f > 0.0f &&
           s->deltas.mean_change_rel < 6;
}

// Ends the search as focused. Outside run mode 3 the lens goes straight to the best cell's peak,
// while run mode 3 plans a series of small approach moves and outputs the first of them.
bool Found(ka_ulo_af_state *s, int32_t position)
{
    s->output.status = 3;
    // Set before the approach is planned, because ka_ulo_af_plan_approach chooses its way of
    // counting steps by this flag.
    s->peak_found = 1;
    s->failed_searches = 0;
    if (s->run_mode == 3)
    {
        const int8_t r = ka_ulo_af_plan_approach(s, position);
        s->direction = r < 0 ? s->direction : -s->direction;
        // Direction 1 moves towards lower positions and -1 towards higher ones, hence the minus
        // sign. A plan result of -1 keeps the present direction; the other result turns it round.
        s->output.next_vcm = position - s->direction * s->approach_step;
    }
    else
        s->output.next_vcm = s->peaks.best_cell >= 0 ? ka_ulo_af_peak_target(s, s->peaks.best_cell) : position;
    s->output.action = 1;
    return true;
}

// Failure condition of a search without a peak: a one-shot run that has used most of its frames, or too many
// failed searches in a row.
bool FailureCondition(const ka_ulo_af_state *s)
{
    // With a limit of 100 frames, the first condition holds from frame 81 on. The second covers a
    // one-shot run entered from run mode 2 without a caller's region and without the assist.
    const bool one_shot =
        s->run_mode == 1 &&
        (static_cast<float>(s->one_shot_frames) > static_cast<float>(s->tuning.one_shot_frame_limit) * 0.8f ||
         (s->last_run_mode == 2 && s->roi.roi_from_caller == 0 && s->assist_used == 0));
    // The first test keeps a limit of zero from reporting a failure before any search has failed.
    return one_shot || (s->failed_searches > 0 && s->failed_searches >= s->tuning.failure_limit);
}

void TrackRise(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t i, int32_t position);

// A cell passes its peak when its filter-1 value falls.
void TrackPassed(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t i, int32_t position)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_cell_deltas &d = s->deltas;
    if (d.fv1_fall[i] >= 1)
    {
        ka_ulo_af_set_cell_bit(k.fv1_passed_mask, i);
        return;
    }
    // Must come before the edge peak test, because a renewed rise can clear the passed bit that
    // the test reads.
    TrackRise(c, s, i, position);
    // An edge peak that climbs again while probing from the start is none.
    if (ka_ulo_af_cell_bit(k.edge_peak_mask, i) && (s->probe_phase & 1) != 0 &&
        !ka_ulo_af_cell_bit(k.fv1_passed_mask, i))
    {
        k.edge_peak_mask[i >> 5] &= ~(1u << (i & 31));
        // The count grows with every fit of either filter, whereas the mask holds one bit per
        // cell, so the two can differ; the floor at zero keeps the count from running below.
        k.edge_peak_count = k.edge_peak_count > 0 ? k.edge_peak_count - 1 : 0;
    }
}

// A passed cell that rises again climbs once more unless the rise is small against its drop from the sweep's
// maximum and its peak lies clearly behind the lens.
void TrackRise(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t i, int32_t position)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_cell_deltas &d = s->deltas;
    if (!ka_ulo_af_cell_bit(k.fv1_passed_mask, i))
        return;
    const ka_ulo_af_lens_calibration &cal = s->active;
    // Widened to 64 bits, so the differences and the products by 8 cannot overflow the 32-bit
    // focus values.
    const int64_t f = c->fv1[i], r = d.fv1_rise[i], g = static_cast<int64_t>(s->trackers.fv1_sweep_max[i]) - f;
    const int64_t sr = static_cast<int64_t>(d.prev_fv1_rise[i]) + r;
    // All parts must hold for the cell to stay passed. With f at 4200, a rise of 50 after no rise,
    // and a value 500 below the maximum, the value tests pass, and the cell stays passed if its
    // peak is at least a twelfth of the reference range away. A rise of 150 with the same gap
    // clears the bit, since 150 is above f / 32 and 500 is less than 8 times 150.
    const bool stays =
        !(r > f / 32 && g < 8 * r) && !(g < f / 24 && cal.cal_ref[3] < position && position < cal.cal_ref[5]) &&
        g >= f / 42 &&
        static_cast<int64_t>(std::abs(position - k.fv1_peak_pos[i])) * 12 >= cal.cal_ref[6] - cal.cal_infinity &&
        g >= 4 * r && (sr <= f / 32 || g >= 8 * sr);
    if (!stays)
        k.fv1_passed_mask[i >> 5] &= ~(1u << (i & 31));
}

// Status 4 marks the failure; peak_found is set to 1 here as well, so it cannot tell failure from
// success. The callers set the action themselves.
void Fail(ka_ulo_af_state *s)
{
    s->output.status = 4;
    s->peak_found = 1;
    s->output.next_vcm = static_cast<int32_t>(s->fallback_position);
}
} // namespace

// Estimates the peak position from the cell's last three frames. The vertex of a parabola is
// returned when the middle sample is the highest and the lens moved one way throughout; otherwise
// the answer is cell_position, or the start of the sweep for an edge peak. The four outputs are
// written together and only if none of them is null.
int32_t ka_ulo_af_fit_peak(const ka_ulo_af_state *params, int32_t frame_counter, ka_ulo_af_cell_peaks *peaks,
                           const uint32_t *value_history, const uint32_t *position_history, int32_t cell_position,
                           uint32_t cells, uint32_t cell, uint32_t word, uint32_t bit, double *out_a, double *out_b,
                           double *out_c, uint8_t *out_valid)
{
    // At least 2, so that the frames n - 1 and n - 2 never give a negative ring index.
    const int32_t n = std::max(2, frame_counter);
    const int32_t ring = static_cast<int32_t>(ka_ulo_af_ring_frames);
    // The histories store one row of cells per frame slot: with 9 cells, slot 2 of cell 4 is entry
    // 22. k0 is the newest sample and k2 the oldest.
    const uint32_t k0 = static_cast<uint32_t>(n % ring) * cells + cell;
    const uint32_t k1 = static_cast<uint32_t>((n - 1) % ring) * cells + cell;
    const uint32_t k2 = static_cast<uint32_t>((n - 2) % ring) * cells + cell;
    const int32_t dir = params->direction;
    const int32_t x0 = static_cast<int32_t>(position_history[k0]), x1 = static_cast<int32_t>(position_history[k1]);
    const int32_t x2 = static_cast<int32_t>(position_history[k2]);
    // Falling at the very first move of a probing search: the peak lies at the start.
    if ((params->probe_phase & 1) != 0 && params->prev_direction == 0)
    {
        // Counted at every such fit, of either filter: the count, not the mask, weighs the stop after a reversal.
        peaks->edge_peak_mask[word] |= bit;
        peaks->edge_peak_count += 1;
        // When the lens moves upwards, the higher of the previous position and the cell's own
        // estimate is taken; in the other direction the estimate stands.
        return dir == -1 && x1 > cell_position ? x1 : cell_position;
    }
    const uint32_t y0 = value_history[k0], y1 = value_history[k1], y2 = value_history[k2];
    // Without a strict maximum in the middle, the vertex would not be a peak between the samples.
    // In the frame of a reversal the three positions belong to two directions of travel, so no fit
    // is tried.
    if (!(y1 > y0 && y1 > y2) || params->reversed != 0)
        return cell_position;
    // Strict movement in one direction also makes the three positions distinct, which keeps the
    // divisors below from being zero.
    const bool ordered = dir != -1 ? x2 > x1 && x1 > x0 : x0 > x1 && x1 > x2;
    if (!ordered || x0 == 0 || x1 == 0 || x2 == 0)
        return cell_position;
    // Lagrange form through the middle sample and the ones before and after it in the order of travel.
    const int64_t xa = dir != -1 ? x0 : x2, xb = dir != -1 ? x2 : x0, m = x1;
    const double ya = dir != -1 ? y0 : y2, yb = dir != -1 ? y2 : y0, ym = y1;
    // Here xa is the lower and xb the higher position in either direction. For positions 100, 110,
    // 120 the divisors are d1 = -100, d2 = 200 and d3 = 200.
    const double d1 = static_cast<double>((m - xb) * (m - xa)), d2 = static_cast<double>((xa - xb) * (xa - m));
    const double d3 = static_cast<double>((xb - m) * (xb - xa));
    // The parabola is a*x*x - B*x + c. With the values 80, 100, 60 at 100, 110, 120, a is -0.3 and
    // B is -65, so the vertex B / (2a) is 108.3, rounded to 108. It lies on the side of the higher
    // neighbour.
    const double a = ym / d1 + ya / d2 + yb / d3;
    const double B = ym * static_cast<double>(xa + xb) / d1 + ya * static_cast<double>(m + xb) / d2 +
                     yb * static_cast<double>(m + xa) / d3;
    const double c = ym * static_cast<double>(xa * xb) / d1 + ya * static_cast<double>(m * xb) / d2 +
                     yb * static_cast<double>(m * xa) / d3;
    if (ym == 0.0 && ya == 0.0 && yb == 0.0)
        return x1;
    const float peak = static_cast<float>(B / (2.0 * a));
    // The linear term is stored with its sign turned, so that the saved coefficients read a*x*x +
    // b*x + c. Filter 2 passes null pointers and keeps only the position.
    if (out_a != nullptr && out_b != nullptr && out_c != nullptr && out_valid != nullptr)
        *out_a = a, *out_b = -B, *out_c = c, *out_valid = 1;
    return ka_ulo_af_nearest_int(peak);
}

// Keeps the interval lo to hi in which the cell's peak is expected, for either filter. It is
// rewritten at each new maximum and once more at the first fall; other frames leave it alone. The
// caller must decide first_fall before it marks the cell as passed and must store the new peak
// position first, because the fall branch reads it.
void ka_ulo_af_track_bracket(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t i, int32_t position,
                             uint8_t filter, bool first_fall)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_cell_deltas &d = s->deltas;
    const bool two = filter == 2;
    if (two && (c->fv2 == nullptr || d.fv2_rise == nullptr || d.fv2_fall == nullptr))
        return;
    int32_t &lo = two ? k.fv2_peak_lo[i] : k.fv1_peak_lo[i];
    int32_t &hi = two ? k.fv2_peak_hi[i] : k.fv1_peak_hi[i];
    const int64_t f = two ? c->fv2[i] : c->fv1[i];
    const int64_t r = two ? d.fv2_rise[i] : d.fv1_rise[i], fall = two ? d.fv2_fall[i] : d.fv1_fall[i];
    const int64_t max = two ? k.fv2_sweep_max[i] : s->trackers.fv1_sweep_max[i];
    // A sixty-eighth of the present value, about 1.5 percent, separates a clear change from a
    // small one. It is zero for values below 68, which is why the rise is also tested against zero
    // before it divides.
    const int64_t t = f / 68;
    const int32_t prev = s->prev_position, dir = s->direction;
    const int64_t moved = std::abs(static_cast<int64_t>(position) - prev);
    if (fall < 1)
    {
        if (f != max)
            return;
        // A new maximum: the peak lies at most a share of the last move ahead, by the size of the rise.
        if (r >= t && r > 0)
        {
            // With a last move of 20, f at 6800 and a rise of 200, the share is 20 * 100 / 200 =
            // 10. A steeper rise narrows the bracket. The cap of half the 32-bit range leaves room
            // to add the result to a position.
            const int64_t q = two ? (moved * t) / r : ((moved * f) / 68) / r;
            const int32_t w = static_cast<int32_t>(std::min<int64_t>(q, INT32_MAX / 2));
            if (dir == -1)
                lo = position - w, hi = position;
            else
                hi = position + w, lo = position;
            return;
        }
        // A small rise: the peak is near, between the last two positions.
        const uint32_t cells = s->roi.cells, ring = ka_ulo_af_ring_frames;
        const int32_t n = s->frame_counter;
        // Frames before the first one map to slot 0, so the index stays inside the history during
        // the first two frames.
        auto slot = [&](int32_t back) {
            return n - back < 0 ? i : static_cast<uint32_t>((n - back) % static_cast<int32_t>(ring)) * cells + i;
        };
        const int32_t p1 = static_cast<int32_t>(c->position_history[slot(1)]);
        const int32_t p2 = static_cast<int32_t>(c->position_history[slot(2)]);
        // The rise over two frames: filter 2 reads it from its history, filter 1 adds its last two
        // rises.
        const int64_t sum =
            two ? static_cast<int64_t>(c->fv2_history[slot(0)]) - c->fv2_history[slot(2)] : r + d.prev_fv1_rise[i];
        // The smaller the two-frame rise, the farther back the bracket reaches. With f at 5400, a
        // sum of 50 gives the position two frames ago, 90 the previous position moved by half, and
        // 150 the previous position itself.
        auto side = [&](int32_t half) { return sum < t ? p2 : sum < f / 54 ? prev + half : prev; };
        if (dir != -1)
        {
            if (p2 > p1)
                hi = side((p2 - p1) >> 1);
            else if (!two)
                hi = prev;
        }
        else
        {
            if (p1 > p2)
                lo = side(-((p1 - p2) >> 1));
            else if (!two)
                lo = prev;
        }
        return;
    }
    // Later falls say nothing new about where the maximum was, so the bracket of the first one
    // stays.
    if (!first_fall)
        return;
    // The first fall after the maximum: the peak lies behind by the depth of the fall.
    const int32_t p = two ? k.fv2_peak_pos[i] : k.fv1_peak_pos[i];
    const int64_t behind = std::abs(static_cast<int64_t>(position) - p);
    // The distance from the previous position to the new peak; the side that is not recomputed
    // below is moved by it, so it follows the fitted peak.
    const int32_t shift = p - prev;
    if (two && dir != -1 && s->reversed != 0 && fall >= t)
        lo = k.first_fv2_peak_lo[i];
    else if (fall >= t)
    {
        // The deeper the fall, the closer that side lies to the peak: 20 behind, with f at 6800
        // and a fall of 400, gives 20 * 100 / 400 = 5. A fall below the threshold takes the lens
        // position as that side instead.
        const int32_t q = static_cast<int32_t>(
            std::min<int64_t>(two ? ((behind * f) / 68) / fall : (behind * t) / fall, INT32_MAX / 2));
        if (dir == -1)
            hi = p + q, lo += shift;
        else
            lo = p - q, hi += shift;
    }
    else if (dir == -1)
        hi = position, lo += shift;
    else
        lo = position, hi += shift;
    // The previous position held the maximum, so it must stay inside the bracket whatever the
    // shifts did.
    lo = std::min(lo, prev), hi = std::max(hi, prev);
}

// Updates the filter-1 peak, its bracket, the passed bit and the confirmation bit, in that order.
// The first-fall flag is worked out at the top because TrackPassed sets the very bit it depends
// on.
void ka_ulo_af_track_fv1_peak(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position, uint32_t i)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_cell_deltas &d = s->deltas;
    const ka_ulo_af_cell_analysis &an = s->analysis;
    const uint32_t word = i >> 5, bit = 1u << (i & 31);
    // Without per-cell position estimates, the lens position serves every cell.
    const int32_t cell_pos = an.cell_position != nullptr ? an.cell_position[i] : position;
    // Filter 1: at a new maximum the peak is the cell's own estimate, at most one and a half steps ahead of the
    // lens; at the first fall right after the maximum, the parabola through the last three frames, no more than
    // a step behind the start of the sweep.
    const bool fv1_first_fall =
        d.fv1_fall[i] >= 1 && (k.fv1_passed_mask[word] & bit) == 0 && s->trackers.fv1_sweep_max[i] == d.prev_fv1[i];
    if (d.fv1_fall[i] < 1 && c->fv1[i] == s->trackers.fv1_sweep_max[i])
    {
        // With a step of 7 the reach is 10: an estimate farther ahead than that is drawn back, so
        // a single frame's estimate cannot place the peak a long way off.
        const int32_t reach = ka_ulo_af_trunc(1.5 * s->step);
        int32_t p = cell_pos;
        if (s->direction == 1)
            p = std::max(p, position - reach);
        else if (s->direction == -1)
            p = std::min(p, position + reach);
        k.fv1_peak_pos[i] = p;
    }
    else if (fv1_first_fall)
    {
        // Starts from the present bit, because the fit writes the flag only when it has computed a
        // parabola; a fallback position leaves the earlier validity in place.
        uint8_t valid = k.fit_valid[i] & 1;
        int32_t p = ka_ulo_af_fit_peak(s, s->frame_counter, &k, c->fv1_history, c->position_history, cell_pos,
                                       s->roi.cells, i, word, bit, &k.fit_a[i], &k.fit_b[i], &k.fit_c[i], &valid);
        if (s->direction == 1)
            p = std::min(p, s->sweep_start_position + s->step);
        else if (s->direction == -1)
            p = std::max(p, s->sweep_start_position - s->step);
        k.fv1_peak_pos[i] = p, k.fit1[i] = static_cast<float>(p);
        k.fit_valid[i] = static_cast<uint8_t>((k.fit_valid[i] & ~1u) | (valid & 1u));
    }
    ka_ulo_af_track_bracket(c, s, i, position, 1, fv1_first_fall);
    TrackPassed(c, s, i, position);
    // A passed cell's peak is confirmed unless its drop from the maximum is shallow.
    if (ka_ulo_af_cell_bit(k.fv1_passed_mask, i))
    {
        // The minimum keeps the unsigned subtraction from wrapping. For a maximum of 5400, a drop
        // of 100 or less leaves the cell unconfirmed, but only below class 4, and only when the
        // maximum reaches the 30 level or the run mode is 1.
        const uint32_t m = s->trackers.fv1_sweep_max[i];
        const bool shallow = m - std::min(m, c->fv1[i]) <= m / 54 && s->analysis.cell_class[i] < 4 &&
                             (m >= s->deltas.fv1_p30 || s->run_mode == 1);
        if (!shallow)
            ka_ulo_af_set_cell_bit(k.peak_confirmed_mask, i);
    }
}

// The counterpart for filter 2. It marks a cell as passed at the first fall from its maximum only,
// whereas filter 1 marks it at any fall, and it keeps no fit coefficients. Without filter-2 data
// the function leaves everything as it was.
void ka_ulo_af_track_fv2_peak(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position, uint32_t i)
{
    if (c->fv2 == nullptr || s->deltas.fv2_rise == nullptr || s->deltas.fv2_fall == nullptr ||
        s->deltas.prev_fv2 == nullptr)
        return;
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_cell_deltas &d = s->deltas;
    const ka_ulo_af_cell_analysis &an = s->analysis;
    const uint32_t word = i >> 5, bit = 1u << (i & 31);
    const int32_t cell_pos = an.cell_position != nullptr ? an.cell_position[i] : position;
    const int64_t f = c->fv2[i], r = d.fv2_rise[i], g = static_cast<int64_t>(k.fv2_sweep_max[i]) - f;
    // Taken before anything changes, so the first-fall test and the return to climbing both see
    // the state of the previous frame.
    const bool passed = (k.fv2_passed_mask[word] & bit) != 0;
    const bool fv2_first_fall = d.fv2_fall[i] >= 1 && !passed && k.fv2_sweep_max[i] == d.prev_fv2[i];
    if (d.fv2_fall[i] < 1)
    {
        if (c->fv2[i] == k.fv2_sweep_max[i])
            k.fv2_peak_pos[i] = s->run_mode != 3 && an.cell_class[i] < 4 ? position : cell_pos;
        // A passed cell that rises again climbs once more unless the rise is small against its drop.
        if (passed)
        {
            const ka_ulo_af_lens_calibration &cal = s->active;
            const int64_t sr = static_cast<int64_t>(d.prev_fv2_rise != nullptr ? d.prev_fv2_rise[i] : 0) + r;
            // Looser than the rule for filter 1: the gap is compared with four times the rise
            // instead of eight, the smallest gap is a sixty-eighth of the value, and the peak need
            // only be a sixteenth of the reference range away.
            const bool stays = !(r > f / 32 && g < 4 * r) && !(sr > f / 32 && g < 4 * sr) && g >= f / 68 &&
                               static_cast<int64_t>(std::abs(position - k.fv2_peak_pos[i])) * 16 >=
                                   cal.cal_ref[6] - cal.cal_infinity &&
                               g >= 2 * r;
            if (!stays)
                k.fv2_passed_mask[word] &= ~bit;
        }
    }
    else if (fv2_first_fall)
    {
        k.fv2_peak_pos[i] = ka_ulo_af_fit_peak(s, s->frame_counter, &k, c->fv2_history, c->position_history, cell_pos,
                                               s->roi.cells, i, word, bit, nullptr, nullptr, nullptr, nullptr);
        k.fv2_passed_mask[word] |= bit;
    }
    ka_ulo_af_track_bracket(c, s, i, position, 2, fv2_first_fall);
}

// The per-cell step of a frame: track both filters, then, for active cells only, count rises,
// offer passed cells as candidates and finally count the cell towards the stop tests.
void ka_ulo_af_update_cell_peak(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t i, int32_t position)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    // Filter 1 is settled (passed, edge peaks, confirmation) before filter 2 is tracked.
    ka_ulo_af_track_fv1_peak(c, s, position, i);
    ka_ulo_af_track_fv2_peak(c, s, position, i);
    // Inactive cells take part in this range too, because the active test comes after it.
    k.min_peak_pos = std::min(k.min_peak_pos, k.fv1_peak_pos[i]);
    k.max_peak_pos = std::max(k.max_peak_pos, k.fv1_peak_pos[i]);
    if (!ka_ulo_af_cell_bit(s->active_mask, i))
        return;
    if (s->deltas.fv1_rise[i] > 0)
        ka_ulo_af_count_rising_cell(c, s, position, i);
    if (ka_ulo_af_cell_bit(k.fv1_passed_mask, i))
    {
        // A cell that is dropped here, or held, is neither offered as a candidate nor counted.
        if (ka_ulo_af_drop_passed_cell(c, s, position, i) || ka_ulo_af_cell_bit(k.held_mask, i))
            return;
        const bool guided = s->roi.roi_from_face != 0 || s->roi.roi_from_caller != 0;
        // A passed cell must stand above a sixteenth of the two levels' sum: levels of 1200 and
        // 400 give 100. The sum is formed in 64 bits so that it cannot wrap. A region from a face
        // or a caller skips this floor.
        const uint64_t floor = (static_cast<uint64_t>(s->deltas.fv1_p87) + s->deltas.fv1_p30) >> 4;
        if (guided || s->trackers.fv1_sweep_max[i] > floor)
        {
            ka_ulo_af_count_passed_cell(c, s, i);
            ka_ulo_af_add_candidate(c, s, i);
        }
    }
    else if (s->sweep == 2 && s->direction == 1 && !ka_ulo_af_return_sweep_test(s, i))
        return;
    // Comes last because it reads the candidate bit that may have just been set.
    ka_ulo_af_count_peak_cell(c, s, i, position);
}

// Clears what is rebuilt in every frame; the passed, edge and trusted masks are left alone because
// they carry over. It must run before the loop over the cells.
void ka_ulo_af_reset_frame_peaks(ka_ulo_af_state *s)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    // The limits start crossed, the minimum at the far limit and the maximum at zero, so the first
    // cell can set both.
    k.min_peak_pos = FarLimit(s), k.max_peak_pos = 0;
    k.peak_cells = k.flat_low_cells = k.peak_cells_upper = k.near_peak_cells = k.confirmed_peak_cells = 0;
    std::memset(k.peak_confirmed_mask, 0, 4 * s->mask_words);
    std::memset(k.candidate_mask, 0, 4 * s->mask_words);
    // Both are reset together because ka_ulo_af_add_candidate takes -1 as a sign that the list is
    // empty.
    k.candidate_count = 0, k.best_cell = -1;
}

void ka_ulo_af_count_peak_cell(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t i, int32_t position)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_cell_trackers &t = s->trackers;
    const ka_ulo_af_cell_analysis &a = s->analysis;
    const ka_ulo_af_cell_deltas &d = s->deltas;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const int64_t f = c->fv1[i], m = t.fv1_sweep_max[i], q = t.fv1_rise_max[i];
    const uint8_t cls = a.cell_class[i];
    // Trusted peak: a cell that has not rebounded, with a good score or a clear gain at its maximum.
    bool trusted = ka_ulo_af_cell_bit(k.trusted_mask, i);
    // Only an odd rebound count can be trusted; ka_ulo_af_start_return_sweep sets the count to
    // one, so each return sweep begins eligible.
    if ((t.rebound_count[i] & 1) == 0)
        trusted = false;
    else if (a.score_above_low[i] != 0 || cls == 4)
        trusted = true;
    else if (f == m)
    {
        // At its maximum, a cell of class 2 or more needs a gain above a twelfth of its value,
        // such as more than 100 at 1200, and no low score. Where no rule applies, the trust of the
        // last frame is kept.
        if (cls == 1 || (cls >= 2 && a.low_score[i] == 0 && t.fv1_sweep_gain[i] > f / 12))
            trusted = true;
        else if (cls == 0 && a.low_score[i] != 0)
            trusted = false;
    }
    else if (cls == 0 && a.low_score[i] != 0)
        trusted = false;
    if (trusted)
        ka_ulo_af_set_cell_bit(k.trusted_mask, i);
    else
        k.trusted_mask[i >> 5] &= ~(1u << (i & 31));
    // A first-sweep candidate whose peak this sweep finds again.
    if (ka_ulo_af_cell_bit(k.first_candidate_mask, i) && t.first_sweep_gain[i] > m / 36 &&
        std::abs(k.first_fv1_peak_hi[i] - k.first_fv1_peak_lo[i]) < (3 * s->step) >> 1)
    {
        // Once the cell has passed, the two sweeps' peaks are compared; until then it is the lens
        // that must be close to the first peak. The limit is a twenty-second of the reference
        // range: 20 for a range of 440.
        const int64_t e = ka_ulo_af_cell_bit(k.fv1_passed_mask, i) ? k.fv1_peak_pos[i] - k.first_fv1_peak_pos[i]
                                                                   : k.first_fv1_peak_pos[i] - position;
        if (std::abs(e) <= std::abs(cal.cal_ref[6] - cal.cal_infinity) / 22)
            k.confirmed_peak_cells += 1;
    }
    // The remaining counters take candidates, and in run mode 3 also cells of class 4 and above.
    if (!ka_ulo_af_cell_bit(k.candidate_mask, i) && !(s->run_mode == 3 && cls >= 4))
        return;
    // One and a half times the last move: going from 480 to 500 gives 30, so with direction -1
    // peaks above 470 count as near, and with direction 1 those below 530.
    const int32_t near = (std::abs(position - s->prev_position) * 3) >> 1;
    if ((k.fv1_peak_pos[i] > position - near && s->direction == -1) ||
        (k.fv1_peak_pos[i] < position + near && s->direction == 1))
        k.near_peak_cells += 1;
    const uint32_t *lv = s->tuning.fv_levels;
    bool count = false;
    if (s->run_mode == 3)
    {
        // The higher the focus value, the smaller the rise that is needed: for a maximum of 1200
        // it must exceed 100 above level 4, 120 above level 2, and 150 with no level at all.
        const bool c1 = q > m / 12 && f > lv[4], c2 = q > m / 10 && f > lv[2], c3 = q > m / 8;
        // A cell at its maximum, or one that barely fell, counts near infinity only.
        const int64_t fall = static_cast<int64_t>(d.prev_fv1_fall[i]) + d.fv1_fall[i];
        if (s->direction == -1)
            count = c1 || c2 || c3;
        else if (c1 || c2 || c3)
            count = (m == d.prev_fv1[i] || fall <= (c1 ? m / 42 : m / 32))
                        ? position < cal.cal_infinity + ((cal.cal_ref[6] - cal.cal_infinity) >> 3) &&
                              d.fv1_fall[i] >= 1 && s->direction == 1
                        : s->direction == 1;
        k.peak_cells += count ? 1 : 0;
    }
    else
    {
        // Outside run mode 3 larger shares are asked for: an eighth, a seventh or a fifth of the
        // maximum. The second sweep with direction -1 goes by the first sweep's gain instead.
        if (s->sweep == 1 || s->direction == 1)
            count = (q > m / 8 && f > lv[4]) || (q > m / 7 && f > lv[2]) || q > m / 5;
        else if (s->sweep == 2 && s->direction == -1)
            count = t.first_sweep_gain[i] > m / 18;
        if (count)
        {
            k.peak_cells += 1;
            // Leaves out the bottom row: in a grid of 25 cells, 5 wide, cells 0 to 19 count.
            if (i + s->roi.grid_width < s->roi.cells)
                k.peak_cells_upper += 1;
        }
    }
    // Cells that hardly rise any more below infinity although they rose earlier; enough of them
    // let the far stop test end the sweep.
    if (s->direction == 1 && position < cal.cal_infinity && d.fv1_rise[i] < f / 96 && q > m / 24)
        k.flat_low_cells += 1;
}

int32_t ka_ulo_af_peak_target(const ka_ulo_af_state *s, int32_t b)
{
    const ka_ulo_af_cell_peaks &k = s->peaks;
    // An index outside the grid, such as -1, gives the present position, so the lens stays where
    // it is.
    if (b < 0 || static_cast<uint32_t>(b) >= s->roi.cells)
        return s->current_position;
    return s->use_fv2_peak != 0 ? k.fv2_peak_pos[b] : k.fv1_peak_pos[b];
}

bool ka_ulo_af_broad_fall_test(const ka_ulo_af_state *s, int32_t position, bool stable)
{
    const ka_ulo_af_roi &r = s->roi;
    const uint32_t *F = s->deltas.fall_counts, *classes = s->analysis.class_counts;
    const float a = static_cast<float>(s->active_cells);
    auto over = [](uint32_t n, float limit) { return static_cast<float>(n) > limit; };
    // An exposure change moves the focus values too, so a fall then counts only when more than two
    // thirds of the cells show it, below the fifth reference position and with enough sharpness.
    if (!stable || s->exposure_change_kind == 2)
        return F[0] > r.frac_two_thirds && position < s->active.cal_ref[5] && s->analysis.sharpness_scale > 0.5f;
    // Sharp cells: a quarter falling clearly is enough.
    const bool sharp = s->analysis.sharp_passed_cells > r.frac_quarter ||
                       over(classes[5] + classes[4], std::min(static_cast<float>(r.frac_two_thirds), 0.75f * a));
    // The limit is the smaller of a share of the whole grid and a share of the active cells. With
    // a quarter at 10 and 12 active cells, 7 falling cells are enough, so a thinned-out grid can
    // still stop the sweep.
    if (sharp && over(F[2], std::min(static_cast<float>(r.frac_quarter), 0.5f * a)))
        return true;
    return F[1] > r.frac_third || over(F[2], std::min(static_cast<float>(r.frac_third), 0.5f * a)) ||
           over(F[0], std::min(static_cast<float>(r.frac_half), 0.65f * a)) || F[3] >= r.frac_two_thirds;
}

// Returns a set of reasons, zero meaning go on: 1 for a broad fall, 2 for the range below
// infinity, 4 and 8 for sharp cells, 16 for cells at their peak. The probing code later asks for
// 2, 4 or 8 in particular, so the bit values must be kept. A w of 1 cuts the test short after the
// first three.
uint16_t ka_ulo_af_stop_test_far(ka_ulo_af_state *s, int32_t position, int32_t w)
{
    const ka_ulo_af_roi &r = s->roi;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_cell_analysis &an = s->analysis;
    const uint32_t *classes = an.class_counts, *F = s->deltas.fall_counts;
    const float a = static_cast<float>(s->active_cells);
    auto over = [](uint32_t n, float limit) { return static_cast<float>(n) > limit; };
    uint16_t f = 0;
    if (ka_ulo_af_broad_fall_test(s, position, ExposureStable(s)) &&
        (s->sweep == 2 || s->past_ref5 == 0 || (position <= cal.cal_ref[3] && s->run_mode == 3) ||
         position <= cal.cal_ref[2]))
        f |= 1;
    // Below infinity: the lower end of travel, or past the middle of the range below it unless little is sharp.
    if (position < cal.cal_infinity)
    {
        // Stops when another move as long as the last would reach zero: at position 15 after a
        // move of 20. The second test uses the middle between lowest and infinity, 150 for 100 and
        // 200.
        if (std::abs(position - s->prev_position) >= position || s->end_zone == -1)
            f |= 2;
        else if (position < cal.cal_lowest + ((cal.cal_infinity - cal.cal_lowest) >> 1) &&
                 !(k.candidate_count < r.frac_sixth && classes[4] < r.frac_sixth))
            f |= 2;
        // In positive terms: stop if more than a third of the cells are of class 4, or if a best
        // cell exists and either many cells fall or fewer than a third still climb.
        if (!(classes[4] <= r.frac_third &&
              (k.best_cell == -1 || (!over(F[3], std::min(static_cast<float>(r.frac_quarter), 0.3f * a)) &&
                                     s->deltas.climb_counts[0] >= r.frac_third))))
            f |= 2;
    }
    if (over(an.sharp_passed_cells, std::min(static_cast<float>(r.frac_quarter), 0.5f * a)) &&
        an.sharp_passed_subset != 0)
        f |= 4;
    if (w == 1)
        return f;
    if (an.sharp_passed_cells != 0 || an.sharp_rising_cells != 0)
    {
        const float v = std::min(static_cast<float>(r.frac_two_thirds), 0.75f * a);
        if (over(classes[4], std::min(static_cast<float>(r.frac_half), 0.6f * a)) || over(classes[5] + classes[4], v) ||
            (s->run_mode == 3 && over(classes[3] + classes[4], v) && classes[4] > r.frac_quarter))
            f |= 8;
    }
    if (k.peak_cells_upper != 0 && (k.peak_cells > std::min<uint32_t>(r.frac_quarter, s->active_cells / 2) ||
                                    k.flat_low_cells >= std::min<uint32_t>(r.frac_quarter, s->active_cells / 3)))
        f |= 16;
    if (w == -1 && over(k.candidate_count, std::min(static_cast<float>(r.frac_quarter), 0.5f * a)))
        f |= 16;
    return f;
}

// Decides whether the sweep towards higher positions should stop. Cell evidence is tried from the
// strongest rule down; when none applies, the answer is whether the near end of travel has been
// reached.
bool ka_ulo_af_stop_test_near(ka_ulo_af_state *s, int32_t position, int32_t w)
{
    const ka_ulo_af_roi &r = s->roi;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const ka_ulo_af_cell_analysis &an = s->analysis;
    const ka_ulo_af_cell_peaks &k = s->peaks;
    const uint32_t *classes = an.class_counts, *F = s->deltas.fall_counts, *climb = s->deltas.climb_counts;
    const float a = static_cast<float>(s->active_cells);
    const int32_t cur = s->current_position;
    auto over = [](uint32_t n, float limit) { return static_cast<float>(n) > limit; };
    // Rule 1: the centre cross has no unconfirmed plain cell left (or the lens is in the near part) and the
    // cells fall.
    bool cross_open = false;
    // In a small grid a neighbour may not exist, so each index is checked against the cell count
    // before its bits are read.
    for (uint16_t cell : {r.centre_cell, r.cell_above, r.cell_below, r.cell_left, r.cell_right})
        if (cell < r.cells && ka_ulo_af_cell_bit(s->active_mask, cell) &&
            !ka_ulo_af_cell_bit(k.peak_confirmed_mask, cell) && !ka_ulo_af_cell_bit(s->bright_cells_mask, cell))
            cross_open = true;
    if ((an.sharpness_scale > 0.0f || an.score_trend < 0.0f) &&
        (!cross_open || cur > cal.cal_infinity + ka_ulo_af_trunc(0.42 * (cal.cal_ref[6] - cal.cal_infinity))) &&
        (F[1] != 0 || s->trackers.range_counts[1] != 0 || an.sharp_passed_cells != 0))
    {
        // Few cells may still be climbing: none at all, or up to a fifth when at least two thirds
        // of the grid falls.
        if (climb[3] == 0 || (climb[3] <= r.frac_fifth && F[1] >= r.frac_two_thirds))
            return true;
    }
    // Enough climbing cells switch off the whole next group of rules, and so does a w of -1.
    const bool climbing = climb[3] >= r.frac_quarter && (climb[0] >= r.frac_fifth || climb[3] >= r.frac_third);
    if (w != -1 && !climbing)
    {
        if (s->af_mode == 5 || (s->sweep == 1 && k.first_candidate_mask[0] == 0))
            if (cur > cal.cal_ref[4] && an.sharp_rising_cells == 0)
            {
                if (over(F[2], std::min(static_cast<float>(r.frac_third), 0.5f * a)) &&
                    s->trackers.drop_counts[1] >= r.frac_sixth)
                    return true;
                if (classes[5] > r.frac_third)
                    return true;
            }
        if (s->run_mode == 3)
        {
            // A centre cell, or the cell beside it, that still holds up keeps the sweep going.
            bool holding = false;
            // Each entry pairs a cell with the class it must stay below: 4 for the centre and 3
            // for its left and right neighbours.
            const struct
            {
                uint16_t cell;
                uint8_t below;
            } keep[] = {{r.centre_cell, 4}, {r.cell_left, 3}, {r.cell_right, 3}};
            for (const auto &e : keep)
                if (e.cell < r.cells && an.cell_class[e.cell] < e.below && ka_ulo_af_cell_bit(s->active_mask, e.cell) &&
                    s->deltas.fv1_fall[e.cell] < 1 && an.low_score[e.cell] == 0)
                    holding = true;
            if (!holding)
            {
                if (F[0] > r.frac_third || F[2] > r.frac_quarter || F[1] > r.frac_fifth ||
                    an.sharp_passed_cells >= r.frac_quarter)
                    return true;
                // In a dim frame above the third reference position, a quarter of falling cells is
                // enough, where the rule before asks for more than a third.
                const uint32_t b = s->brightness_history[std::max(s->frame_counter, 0) % 4];
                if (b < 80 && cur > cal.cal_ref[3] &&
                    (F[0] > r.frac_quarter || classes[5] + classes[4] > r.frac_quarter))
                    return true;
            }
        }
    }
    // With little sharpness, in the first part of the range or right after a reversal, falling
    // values mean little, so only the end of travel stops the sweep.
    if (an.sharpness_scale < 0.5f && ((position <= cal.cal_ref[4] && w != 1) || s->reversed != 0))
        return s->end_zone == 1;
    if (classes[5] + classes[0] > r.frac_two_thirds && FlatCurve(s) && climb[2] == 0)
        return true;
    return s->end_zone == 1;
}

// True asks the climb to turn round into the second sweep, or counts as a stop while probing. It
// can also end the search as found by setting abort and peak_found and returning false, so the
// caller must look at abort afterwards.
bool ka_ulo_af_far_end_test(ka_ulo_af_state *s, int32_t position, uint16_t f)
{
    const ka_ulo_af_roi &r = s->roi;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const ka_ulo_af_cell_peaks &k = s->peaks;
    const uint32_t *classes = s->analysis.class_counts;
    if (s->run_mode == 3)
    {
        if (k.near_peak_cells > r.frac_quarter && f != 0 && s->active_cells > r.frac_two_thirds &&
            s->active_plain_cells > r.frac_third)
            return false;
        if (s->sweep == 2 && k.confirmed_peak_cells > r.frac_quarter && s->active_cells > r.frac_half &&
            (s->active_plain_cells > r.frac_third || position < cal.cal_ref[2]))
        {
            s->abort = 1, s->peak_found = 1;
            return false;
        }
    }
    // A broad fall without a flag means that the far stop test saw the fall but refused it for the
    // lens position. Here it leads to a turn, as long as a one-shot run has used less than half
    // its frames or the scene is bright.
    if (f == 0 && ka_ulo_af_broad_fall_test(s, position, ExposureStable(s)))
    {
        const uint32_t b = s->brightness_history[std::max(s->frame_counter, 0) % 4];
        if ((s->sweep == 1 && s->run_mode != 1) || s->one_shot_frames < s->tuning.one_shot_frame_limit / 2 || b > 1800)
            return true;
    }
    const bool best = k.best_cell >= 0 && static_cast<uint32_t>(k.best_cell) < r.cells;
    if (s->sweep == 1 && f != 0)
    {
        if (k.candidate_count == 0 && (f & 1) == 0)
            return true;
        // The sweep runs towards lower positions, so a peak above its start lies on the side it
        // has not looked at.
        if (best && k.fv1_peak_pos[k.best_cell] > s->sweep_start_position)
            return true;
        // In this mode at least 32 percent of the range must be covered before a stop counts: 320
        // positions for a range of 1000.
        if (s->af_mode == 5 && std::abs(s->current_position - s->sweep_start_position) <
                                   ka_ulo_af_trunc((cal.cal_highest - cal.cal_infinity) * 0.32))
            return true;
    }
    // The limit lies 65 percent of the way between two reference positions: 265 for 200 and 300.
    if (position < cal.cal_ref[4] + ka_ulo_af_trunc(0.65 * (cal.cal_ref[5] - cal.cal_ref[4])) && s->reversed == 0 &&
        classes[5] + classes[0] > r.frac_two_thirds)
    {
        if (FlatCurve(s) && s->sweep == 1 && static_cast<int32_t>(k.first_candidate_mask[0]) <= 0 &&
            k.candidate_count == 0)
            return true;
    }
    if (!best || f == 0 || s->af_mode == 5)
        return false;
    // What is left is a first sweep whose best peak lies right at its start; it is worth turning
    // only if the first word of the first-sweep mask is empty.
    if (!ka_ulo_af_cell_bit(k.edge_peak_mask, static_cast<uint32_t>(k.best_cell)) || s->sweep != 1)
        return false;
    return k.first_candidate_mask[0] == 0;
}

// True ends the search at once, and peak_found then tells whether it ended on a peak or failed.
// The tests run from scene changes through exposure steps to the number of usable cells, and then
// by status: 1 while probing, 2 while climbing.
bool ka_ulo_af_abort_test(ka_ulo_statistics *, const ka_ulo_af_cell_stats *, ka_ulo_af_state *s)
{
    const ka_ulo_af_roi &r = s->roi;
    const int32_t n = std::max(s->frame_counter, 0);
    auto fail = [&] {
        s->peak_found = 0;
        return true;
    };
    if (s->run_mode == 3 && s->deltas.luma_change_counts[1] > r.frac_quarter && s->deltas.climb_counts[0] == 0)
        return fail();
    // A cut: strong motion and a brightness grid that no longer matches the last one.
    const float scale = s->change_scale;
    const int32_t m = s->motion_history[n % 2];
    // Strong motion, or moderate motion once a scene change has been seen, calls for the costlier
    // image comparison. The grid checks come first because that comparison reads width times
    // height cells.
    if ((m > scale * 75.0f || (m >= 37 && s->scene_change_seen != 0)) && r.grid_width != 0 &&
        static_cast<uint32_t>(r.grid_width) * r.grid_height == r.cells && s->ssim.gamma_table != nullptr &&
        r.grid_width <= s->tuning.grid_width && r.grid_height <= s->tuning.grid_height)
    {
        const float q = ka_ulo_ssim_compute(s->deltas.luma_level, s->deltas.prev_luma_level, &s->ssim, r.grid_width,
                                            r.grid_height, r.grid_width, r.grid_height, 0.0f, 3, nullptr);
        // A negative result is ignored, so a comparison that gives no valid score does not end the
        // search.
        if (q >= 0.0f && q < 0.98f)
            return fail();
    }
    // An exposure step.
    const double e = s->exposure_history[n % 5], x = std::abs(static_cast<double>(s->exposure_change));
    // Three limits on the exposure change: with an exposure of 10000 and a scale of 1 they are 100
    // once a scene change or the assist was seen, 800 when moving down from above the third
    // reference position, and 1000 in every other case.
    if (x > e * 0.01 * scale && (s->scene_change_seen != 0 || s->assist_used != 0))
        return fail();
    if (x > e * 0.08 * scale && s->direction == 1 && s->current_position > s->active.cal_ref[3])
        return fail();
    if (x > e * 0.1 * scale)
        return fail();
    // Too few usable cells left.
    const ka_ulo_af_lens_calibration &cal = s->active;
    const ka_ulo_af_cell_peaks &k = s->peaks;
    const uint32_t *climb = s->deltas.climb_counts, *classes = s->analysis.class_counts;
    auto count_failed = [&] { s->failed_searches = static_cast<uint8_t>(std::min(255, s->failed_searches + 1)); };
    // Ends the search as failed, but adds to the failure count only in run mode 1.
    auto counted = [&] {
        if (s->run_mode == 1)
            count_failed();
        return fail();
    };
    auto found = [&] {
        s->peak_found = 1;
        return true;
    };
    const int32_t position = s->current_position;
    const int32_t p42 = cal.cal_infinity + ka_ulo_af_trunc(0.42 * (cal.cal_ref[6] - cal.cal_infinity));
    const uint32_t active = s->active_cells;
    if (x > 0 && k.pruned_cells > r.frac_quarter && (active < r.frac_half || climb[0] == 0 || s->direction == 1))
        return counted();
    if (k.falling_cells > r.frac_quarter && s->af_mode != 5 && s->direction == 1 && climb[0] < r.frac_quarter &&
        position < p42)
        return counted();
    if (k.falling_cells > r.frac_third)
        return counted();
    if (active < r.frac_sixth)
    {
        count_failed();
        return fail();
    }
    if (s->output.status == 1)
    {
        if (active <= r.frac_quarter && s->bright_cells < r.frac_half && r.frac_quarter > 1)
            return counted();
        if (s->run_mode != 3 || s->direction != 1)
            return false;
        if (s->stop_balance == 1 || s->stop_balance == 2 || (s->stop_balance == 0 && s->reversed == 0))
        {
            if (classes[4] > r.frac_half && classes[5] == 0)
                return found();
            if (position >= cal.cal_ref[2] || (s->probe_phase & (2 | 8)) == 0)
                return false;
            return k.candidate_count > 0 || classes[4] > r.frac_quarter ? found() : false;
        }
        if (s->stop_balance == -1)
        {
            if ((s->probe_phase & 2) != 0)
                return classes[4] > r.frac_half ||
                               (s->analysis.sharp_passed_cells > r.frac_third && k.candidate_count > r.frac_third)
                           ? found()
                           : false;
            // The difference is signed, so a peak below the lens also counts as near, as does one
            // at most a step above it.
            const bool near_peak = k.best_cell >= 0 && static_cast<uint32_t>(k.best_cell) < r.cells &&
                                   k.fv1_peak_pos[k.best_cell] - position <= s->step;
            return k.candidate_count > r.frac_third && near_peak && s->analysis.sharp_passed_cells > r.frac_third &&
                           classes[4] > r.frac_half && classes[5] < r.frac_fifth
                       ? found()
                       : false;
        }
        return false;
    }
    if (s->output.status == 2)
    {
        if (active <= r.frac_quarter && s->search_cells > r.frac_half && s->bright_cells < r.frac_half &&
            k.candidate_count == 0)
        {
            count_failed();
            return fail();
        }
        // Counts a failure yet returns false: the search goes on, with peak_found cleared.
        if (active < r.frac_third && s->run_mode == 3 && s->end_zone == 0)
        {
            count_failed();
            s->peak_found = 0;
            return false;
        }
        if (s->af_mode != 5 && active < r.frac_half && s->failed_searches == 0)
        {
            // The centre cross still takes part (tested cell by cell: the cross mask word only covers grids of
            // up to 32 cells).
            for (uint16_t cell : {r.centre_cell, r.cell_above, r.cell_below, r.cell_left, r.cell_right})
                if (cell < r.cells && ka_ulo_af_cell_bit(s->active_mask, cell))
                    return false;
            // Reached when none of the cross cells is active any more; the count was zero, so this
            // records the first failure.
            s->failed_searches = 1;
            return fail();
        }
        // The rules below can end only a reversed search as found. ka_ulo_af_climb_step runs this
        // test before it clears the reversal flag, so they apply in the frame after a turn.
        if (s->run_mode != 3 || s->reversed == 0)
            return false;
        if (active <= r.frac_three_quarters)
            return false;
        if (position < cal.cal_ref[2])
            return found();
        if ((classes[4] > r.frac_third || k.candidate_count > r.frac_half) && position < cal.cal_ref[3])
            return found();
        if (classes[4] > r.frac_quarter && position < cal.cal_ref[4])
            return found();
        if (classes[4] > r.frac_half && classes[5] < r.frac_quarter)
            return found();
    }
    return false;
}

// The next lens position: the base step times a factor averaged over the cells, each contributing
// by its weight and by how far its expected peak still lies ahead. The result is not limited to
// the travel range; ka_ulo_af_search_step does that.
int32_t ka_ulo_af_next_position(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position)
{
    const ka_ulo_af_lens_calibration &cal = s->active;
    const int32_t dir = s->direction;
    // Without filter 2 there is no sharpness estimate to go by, so the move is a fixed 1.35 steps:
    // 13 for a step of 10.
    if (c == nullptr || c->fv2 == nullptr)
        return position - ka_ulo_af_trunc(s->step * 1.35) * dir;
    const ka_ulo_af_cell_analysis &an = s->analysis;
    ka_ulo_af_cell_peaks &k = s->peaks;
    const float span = static_cast<float>(cal.cal_highest - cal.cal_infinity);
    const float t =
        span > 0 ? std::min(std::max(static_cast<float>(position - cal.cal_infinity), 0.0f) / span, 1.0f) : 1.0f;
    // The two factors mirror each other: u_near falls from 1 to 0.4 and u_far rises from 0.4 to 1
    // as the lens goes from infinity to the highest position.
    const float u_near = 1.0f - 0.6f * t, u_far = 0.4f + 0.6f * t;
    float base = 1.0f, ceiling = 0.32f * span;
    if (s->run_mode == 3)
        base = dir == 1 ? 0.75f : 0.55f, ceiling = 0.14f * span;
    // After a turn the move is no longer than the last one, so the lens does not jump back over
    // the stretch it has just crossed.
    if (s->reversed != 0)
        ceiling = std::min(ceiling, static_cast<float>(std::abs(s->prev_position - position)));
    const float z = std::max(0.0001f, std::min(an.sharpness_scale, an.sharpness_scale * an.spread_factor + base));
    // The sharper the picture, the smaller the moves, held between half and double; the floor on z
    // keeps the division finite.
    const float g = std::min(std::max(base / z, 0.5f), 2.0f);
    const int32_t step = std::max(s->step, 1);
    float S = 1.0f, W = 0.0f;
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        // Positive while the expected peak still lies ahead in the direction of travel. A rising
        // cell uses its own estimate, the others their recorded peak.
        const int32_t e = (position - (s->deltas.fv1_rise[i] > 0 ? an.cell_position[i] : k.fv1_peak_pos[i])) * dir;
        float f;
        if (an.cell_class[i] > 0 || s->reversed != 0)
        {
            // Rises in proportion up to two steps, stays at 2 up to three, and then goes on one
            // lower, without a jump: with a step of 10, distances of 15, 25 and 50 give 1.5, 2 and
            // 4.
            f = e < 2 * step ? static_cast<float>(e) / step : e < 3 * step ? 2.0f : static_cast<float>(e) / step - 1.0f;
            if (dir == -1)
                f = std::max(f, s->run_mode == 3 ? 0.65f : 1.0f);
        }
        else
        {
            // A score near zero would give a huge factor, so it is capped at 2; scores of 0.1 or
            // less in size reach that cap.
            const float b =
                s->run_mode == 3 ? std::min(2.0f, 0.2f / std::max(std::fabs(an.cell_score[i]), 0.001f)) : 1.0f;
            f = b * g * (dir == -1 ? u_near : u_far);
        }
        k.step_factor[i] = f;
        k.travel_ratio[i] =
            dir == 1 && an.cell_travel[i] > 0
                ? std::min(1.0f, static_cast<float>(an.min_travel) / static_cast<float>(an.cell_travel[i]))
                : 1.0f;
        const float w = k.travel_ratio[i] * an.cell_weight[i];
        W += w;
        S += w * f;
    }
    // S starts at 1, so with no weighted cell the factor is 1; otherwise that start value adds a
    // little to the average.
    float kk = W > 0.0f ? S / W : S;
    if (kk < 1.0f)
    {
        // The shorter move is pulled back towards a full step as sharpness drops: a factor of 0.6
        // becomes 0.8 at z = 0.75 and stays 0.6 at z = 1. In other cases a move is at least one
        // full step.
        if (s->run_mode == 3 && z > 0.5f)
            kk += std::max(0.0f, 1.0f - 2.0f * (z - 0.5f)) * (1.0f - kk);
        else
            kk = 1.0f;
    }
    else if (s->run_mode == 3 && dir == 1 && position < cal.cal_ref[4])
        kk = std::max(0.65f, u_far * kk);
    const float sf = static_cast<float>(step);
    const float least = static_cast<float>(cal.cal_highest - cal.cal_lowest) * 0.024f;
    if (least > sf * kk)
        kk = least / sf;
    // Applied after the minimum of 2.4 percent of the range, so where the two conflict the ceiling
    // wins.
    if (sf * kk > ceiling && ceiling > 0.0f)
        kk = ceiling / sf;
    return position - ka_ulo_af_trunc(step * kk) * dir;
}

// Splits the way to the peak into at most six small moves and stores their length and number. The
// result tells the caller about direction: -1 means keep it, 1 means turn round.
int8_t ka_ulo_af_plan_approach(ka_ulo_af_state *s, int32_t position)
{
    // A quarter of the step, at least 1, because the length is used as a divisor below.
    s->approach_step = s->step < 4 ? 1 : s->step >> 2;
    const float u = static_cast<float>(s->approach_step);
    const ka_ulo_af_lens_calibration &cal = s->active;
    const uint32_t bright = s->brightness_history[std::max(s->frame_counter, 0) % 4];
    const int32_t b = s->peaks.best_cell;
    int8_t r = 1;
    int32_t steps = 0;
    if (b < 0 || static_cast<uint32_t>(b) >= s->roi.cells)
    {
        if (s->direction != 1)
        {
            s->approach_count = bright > 120 || position < cal.cal_ref[3] ? 3 : 6;
            return 1;
        }
        if (position >= cal.cal_infinity)
        {
            // Without a best cell, the peak saved at the last reversal is the goal; a value below
            // 1 means that there is none, and a fixed number of steps is used.
            const int32_t p = s->peaks.reversal_peak_position;
            if (p < 1)
                steps = bright <= 120 && position >= cal.cal_ref[3] ? 6 : 1;
            else if (position > p)
                steps = ka_ulo_af_nearest_int(static_cast<float>(std::abs(position - p)) / u);
            s->direction = -1;
        }
        else
            steps = 1;
    }
    else if (s->peak_found != 0)
    {
        const int32_t p = ka_ulo_af_peak_target(s, b);
        // The product is not positive when the last move went towards the peak or the lens did not
        // move or is already there: moving from 100 to 110 with the peak at 130 gives 10 * -20, so
        // the direction is kept.
        if (static_cast<int64_t>(position - s->prev_position) * (position - p) < 1)
            r = -1;
        steps = ka_ulo_af_nearest_int(static_cast<float>(std::abs(position - p)) / u);
    }
    else if (s->direction == -1)
    {
        if (position < cal.cal_ref[1] && 2 * s->deltas.fall_counts[2] < s->active_cells)
        {
            s->approach_count = 1;
            return 1;
        }
        steps = ka_ulo_af_nearest_int(static_cast<float>(std::abs(position - s->peaks.fv1_peak_pos[b])) / u);
    }
    const uint8_t sb = static_cast<uint8_t>(steps);
    if (sb == 0)
        s->approach_step = 0, s->approach_count = 0;
    else if (sb > 6)
        s->approach_step = ka_ulo_af_nearest_int(static_cast<float>(sb) * s->approach_step / 6.0f),
        s->approach_count = 6;
    else
        s->approach_count = sb;
    return r;
}

// Decides whether a stop at the near side should lead to a second sweep. True turns the search
// round, and false lets it end; in two cases it also marks the search as found.
bool ka_ulo_af_reverse_test(ka_ulo_af_state *s, int32_t)
{
    const ka_ulo_af_roi &r = s->roi;
    const ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const uint32_t *classes = s->analysis.class_counts, *climb = s->deltas.climb_counts;
    const uint32_t *rise = s->trackers.rise_counts;
    const uint32_t active = s->active_cells;
    const bool best = k.best_cell >= 0 && static_cast<uint32_t>(k.best_cell) < r.cells;
    // Most cells have their peak already: no second sweep.
    if (s->run_mode == 3 && active > r.frac_three_quarters)
    {
        if (k.candidate_count == active && s->current_position < cal.cal_ref[2])
            return false;
        if (s->sweep == 2 && k.confirmed_peak_cells > r.frac_quarter && s->active_plain_cells > r.frac_third)
        {
            s->abort = 1, s->peak_found = 1;
            return false;
        }
    }
    if (s->sweep == 1)
    {
        // A bright light source is no object to focus on; few peaks or little sharp texture on the way: look
        // at the other side.
        if (best && ka_ulo_af_cell_bit(s->bright_cells_mask, static_cast<uint32_t>(k.best_cell)))
            return true;
        // Too few cells at their peak and few sharp ones, unless the lens is at the near end with
        // cells still climbing, a case that has its own rule below.
        if (k.peak_cells < r.frac_quarter && (classes[5] + classes[4] < r.frac_third || classes[4] == 0) &&
            !(s->end_zone == 1 && climb[3] != 0))
        {
            if (s->analysis.sharp_passed_cells + s->analysis.sharp_rising_cells < r.frac_third ||
                k.candidate_count < r.frac_third || k.falling_cells >= r.frac_quarter || k.first_candidate_mask[0] == 0)
                return true;
        }
        if (s->af_mode == 5 && std::abs(s->current_position - s->sweep_start_position) <
                                   ka_ulo_af_trunc((cal.cal_highest - cal.cal_infinity) * 0.32))
            return true;
    }
    // At the near end with cells still climbing.
    if (s->end_zone == 1 && rise[1] < r.frac_quarter && climb[3] != 0)
    {
        // Cells climbing at the end of the first sweep are worth a look back; in the second sweep
        // there is nothing left to turn to, so the search ends as found.
        if (s->sweep == 1)
            return true;
        s->abort = 1, s->peak_found = 1;
        return false;
    }
    if (s->run_mode == 3 && k.near_peak_cells > r.frac_third && active > r.frac_two_thirds &&
        s->active_plain_cells > r.frac_third)
        return false;
    if ((s->sweep == 2 && best) || active > r.frac_half || rise[4] != 0)
        return false;
    return !(s->run_mode == 3 && active >= r.frac_half);
}

// Turns the finished sweep into a record for comparison and starts afresh from the present values.
// Each value must be copied to its first-sweep field before the working field is cleared.
void ka_ulo_af_start_return_sweep(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        if (c->fv2 != nullptr)
        {
            k.fv2_sweep_max[i] = c->fv2[i], k.first_fv2_peak_pos[i] = k.fv2_peak_pos[i];
            k.first_fv2_peak_lo[i] = k.fv2_peak_lo[i], k.first_fv2_peak_hi[i] = k.fv2_peak_hi[i];
        }
        ka_ulo_af_cell_trackers &t = s->trackers;
        // The maximum restarts at the present value, so gains and drops of the return sweep are
        // measured from the turning point.
        t.fv1_sweep_max[i] = t.fv1_rebound_ref[i] = c->fv1[i];
        t.first_sweep_gain[i] = t.fv1_sweep_gain[i], t.first_drop_max[i] = t.fv1_drop_max[i];
        t.fv1_sweep_gain[i] = t.fv1_drop_max[i] = 0;
        t.rebound_count[i] = 1;
        k.first_fv1_peak_pos[i] = k.fv1_peak_pos[i];
        k.first_fv1_peak_lo[i] = k.fv1_peak_lo[i], k.first_fv1_peak_hi[i] = k.fv1_peak_hi[i];
        // The old parabola belongs to the first sweep, so both validity bits go.
        k.fit_valid[i] = 0;
        // Records two rises in a row as 2, two falls as -2 and anything else as 0. The probing
        // code reads -2 as a sign to turn.
        if (s->output.status == 2)
            k.rise_run[i] = s->deltas.fv1_rise[i] > 0 && s->deltas.prev_fv1_rise[i] > 0   ? 2
                            : s->deltas.fv1_fall[i] > 0 && s->deltas.prev_fv1_fall[i] > 0 ? -2
                                                                                          : 0;
    }
    s->use_fv2_peak = 0;
    s->sweep_start_position = s->current_position;
    std::memset(k.fv1_passed_mask, 0, 4 * s->mask_words);
    std::memset(k.fv2_passed_mask, 0, 4 * s->mask_words);
    std::memcpy(k.first_candidate_mask, k.candidate_mask, 4 * s->mask_words);
    std::memset(k.candidate_mask, 0, 4 * s->mask_words);
    std::memcpy(k.first_trusted_mask, k.trusted_mask, 4 * s->mask_words);
    std::memset(k.trusted_mask, 0, 4 * s->mask_words);
    // Remembered for ka_ulo_af_plan_approach, which heads for it when a later search has no best
    // cell. Without a best cell now, the older value stays.
    if (k.best_cell >= 0)
        k.reversal_peak_position = k.fv1_peak_pos[k.best_cell];
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        s->analysis.low_score_all_sweep[i] = 1;
        s->analysis.class_seen_mask[i] = 0;
    }
}

// Sets the final output of a climb from peak_found: idle or failed when it is zero, focused
// otherwise. The failure condition is checked first, because it overrides the idle result.
void ka_ulo_af_search_finish(ka_ulo_af_state *s, int32_t position)
{
    s->output.action = 1;
    if (s->peak_found == 0)
    {
        if (FailureCondition(s))
        {
            Fail(s);
            return;
        }
        s->output.status = 0;
        const ka_ulo_af_lens_calibration &cal = s->active;
        if (s->direction == -1)
        {
            if (s->run_mode == 3 && s->sweep == 1 && position >= cal.cal_ref[1])
            {
                // A single approach move below the second reference position or in a bright frame,
                // otherwise three.
                s->approach_count = position < cal.cal_ref[2]                                        ? 1
                                    : s->brightness_history[std::max(s->frame_counter, 0) % 4] > 300 ? 1
                                                                                                     : 3;
                s->direction = 1;
                // A third of the step, kept at 1 or more so that the approach does move.
                s->approach_step = std::max(1, s->step / 3);
                s->output.next_vcm = position - s->approach_step;
            }
            else if (s->sweep == 2)
            {
                // The return sweep ends facing infinity in every run mode.
                s->direction = 1;
                if (s->run_mode == 3)
                {
                    s->approach_count = 6, s->approach_step = std::max(1, s->step / 3);
                    s->output.next_vcm = position - s->approach_step;
                }
                else
                    s->output.next_vcm = s->prev_position;
            }
            else
                s->output.next_vcm = s->run_mode == 3 ? position : s->prev_position;
        }
        else if (s->run_mode == 3)
        {
            s->approach_count = 1, s->approach_step = std::max(1, s->step / 3);
            if (position <= cal.cal_infinity)
                s->direction = -1;
            s->output.next_vcm = position - s->direction * s->approach_step;
        }
        else
            s->output.next_vcm = position < cal.cal_infinity ? s->prev_position : position;
        return;
    }
    s->output.status = 3;
    const bool best = s->peaks.best_cell >= 0 && static_cast<uint32_t>(s->peaks.best_cell) < s->roi.cells;
    if (best && s->run_mode != 3)
        s->output.next_vcm = ka_ulo_af_peak_target(s, s->peaks.best_cell);
    else if (!best && (s->direction == -1 || s->run_mode != 3))
        s->output.next_vcm = position;
    else
    {
        // Reached in run mode 3 with a best cell, or without one when the direction is 1; both
        // finish through small approach moves.
        const int8_t r = ka_ulo_af_plan_approach(s, position);
        s->direction = r < 0 ? s->direction : -s->direction;
        s->output.next_vcm = position - s->direction * s->approach_step;
    }
}

// Ends a probing search early. Run mode 3 still approaches what the cells show, while the other
// modes go to the previous position, the fallback or stay in place.
void ka_ulo_af_search_give_up(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position)
{
    s->output.action = 1;
    if (s->run_mode == 3)
    {
        // The result may be ignored: the plan copes with a missing best cell, and since abort is
        // already set by now, the missing peak is not counted as a second failed search.
        ka_ulo_af_select_best_cell(c, s);
        const int8_t r = ka_ulo_af_plan_approach(s, position);
        s->direction = r < 0 ? s->direction : -s->direction;
        s->output.next_vcm = position - s->direction * s->approach_step;
        s->output.status = s->peak_found != 0 ? 3 : 0;
        return;
    }
    if (s->peak_found != 0)
    {
        s->output.status = 4;
        s->output.next_vcm = s->prev_position;
        return;
    }
    if (FailureCondition(s))
    {
        Fail(s);
        return;
    }
    s->output.status = 0;
    s->output.next_vcm = s->direction != -1 && position > s->active.cal_infinity ? position : s->prev_position;
}

// Acts on stop_balance, which goes up by one in a frame without a stop and down by one with each
// stop. Two clear frames start the climb, a balance of zero means the evidence is mixed, and
// negative values mean that the contrast falls in the direction tried. probe_phase remembers which
// turns were already taken, so that each way is tried a limited number of times.
void ka_ulo_af_probe_decide(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position)
{
    if (s->abort != 0)
    {
        ka_ulo_af_search_give_up(c, s, position);
        return;
    }
    const uint32_t action_before = s->output.action;
    s->output.action = 1;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const ka_ulo_af_roi &roi = s->roi;
    const float a = static_cast<float>(s->active_cells);
    const uint32_t *range = s->trackers.range_counts, *rise = s->trackers.rise_counts;
    const bool contrast = (range[2] > std::min(static_cast<float>(roi.frac_half), 0.6f * a) || range[1] > 0.25f * a) &&
                          rise[2] > std::min(static_cast<float>(roi.frac_quarter), 0.5f * a);
    // The same four fifths of the limit as in FailureCondition, in whole numbers: 81 frames of
    // 100.
    const bool overrun = s->run_mode == 1 && 5u * s->one_shot_frames > 4u * s->tuning.one_shot_frame_limit;
    auto none = [&] {
        s->output.status = overrun ? 4 : 0;
        s->abort = 1, s->peak_found = 0;
    };
    auto reverse = [&] {
        // Turned first, because ka_ulo_af_next_position reads the direction for both the sign and
        // the length of the move.
        s->direction = -s->direction;
        s->output.next_vcm = ka_ulo_af_next_position(c, s, position);
    };
    auto lost = [&] {
        // A best cell that cannot be chosen after a fall: in run mode 3 approach what the cells show; else fail,
        // or go back idle.
        if (s->run_mode == 3)
        {
            ka_ulo_af_select_best_cell(c, s);
            const int8_t r = ka_ulo_af_plan_approach(s, position);
            s->direction = r < 0 ? s->direction : -s->direction;
            s->output.next_vcm = position - s->direction * s->approach_step;
            s->output.status = s->peak_found != 0 ? 3 : 0;
        }
        else if (s->peak_found != 0)
        {
            s->output.status = 4;
            s->output.next_vcm = s->prev_position;
        }
        else if (FailureCondition(s))
            Fail(s);
        else
        {
            s->output.status = 0;
            s->output.next_vcm = s->direction == -1 || position <= cal.cal_infinity ? s->prev_position : position;
        }
    };
    switch (s->stop_balance)
    {
    case 2:
        if (s->end_zone == 1 && s->direction == -1)
        {
            if (contrast)
                s->peak_found = 1, s->output.status = 3;
            else
                s->peak_found = 0, s->output.status = 0, s->abort = 1;
            s->output.next_vcm = position;
            break;
        }
        {
            const int32_t next = ka_ulo_af_next_position(c, s, position);
            // A next position of zero or less with direction 1 means that there is no room left to
            // climb, so the search must end here on what it has seen.
            if (next > 0 || s->direction != 1)
            {
                s->probe_phase = 0, s->output.status = 2, s->output.next_vcm = next;
                break;
            }
        }
        if (contrast)
        {
            // The lower end reached while climbing: the first filter's peak of the best cell so far.
            s->output.status = 3, s->peak_found = 1;
            const int32_t b = s->peaks.best_cell;
            s->output.next_vcm = b >= 0 && static_cast<uint32_t>(b) < roi.cells ? s->peaks.fv1_peak_pos[b] : position;
        }
        else
        {
            none();
            s->output.next_vcm = static_cast<int32_t>(s->fallback_position);
        }
        break;
    case 1:
        s->output.next_vcm = ka_ulo_af_next_position(c, s, position);
        break;
    case 0:
        if (s->reversed != 0)
        {
            // A stop right after a reversal: the peak lies between the two stops.
            if (!ka_ulo_af_select_best_cell(c, s))
            {
                ka_ulo_af_search_give_up(c, s, position);
                break;
            }
            // The first mixed result only turns the search round; phase 8 marks that, so the next
            // one is decided below.
            if ((s->probe_phase & (2 | 8)) == 0)
            {
                reverse();
                s->probe_phase = 8;
                break;
            }
            ka_ulo_af_cell_peaks &k = s->peaks;
            const int32_t b = k.best_cell;
            if (!ka_ulo_af_cell_bit(k.edge_peak_mask, static_cast<uint32_t>(b)) ||
                (s->run_mode == 3 && 3 * k.edge_peak_count <= s->search_cells))
            {
                // The cell has fallen twice in a row with direction -1, so its peak lies at lower
                // positions and the search goes there.
                if (k.rise_run[b] == -2 && s->direction == -1)
                {
                    s->direction = 1;
                    s->output.next_vcm = ka_ulo_af_next_position(c, s, position);
                    break;
                }
                Found(s, position);
                break;
            }
            // The best peak lies where the search started: look on the other side unless the two sweeps agree.
            const int32_t R = std::abs(cal.cal_ref[6] - cal.cal_infinity);
            const int32_t moved = k.fv1_peak_pos[b] - k.first_fv1_peak_pos[b];
            bool found = false;
            // A peak that moved up by at least an eighteenth of the range, 10 for 180, is not
            // accepted below class 4. Otherwise it counts when the fifth reference position was
            // not passed, or when a plain best cell moved down and enough plain cells are active.
            if (!(moved >= R / 18 && s->analysis.cell_class[b] < 4))
                found = s->past_ref5 == 0 ||
                        (moved < 0 && !ka_ulo_af_cell_bit(s->bright_cells_mask, static_cast<uint32_t>(b)) &&
                         s->active_plain_cells > roi.frac_third);
            if (found)
            {
                Found(s, position);
                break;
            }
            reverse();
            // After the turn the start is no longer the edge, so the old edge peaks must not weigh
            // on the next decision.
            k.edge_peak_count = 0;
            std::memset(k.edge_peak_mask, 0, 4 * s->mask_words);
            break;
        }
        // Three percent above the lowest position counts as the end: 30 for a range from 0 to
        // 1000.
        if ((position < cal.cal_lowest + ka_ulo_af_trunc(0.03 * (cal.cal_ref[6] - cal.cal_lowest)) &&
             s->direction == 1) ||
            s->end_zone == 1)
        {
            // An end of travel while probing: go the other way once, then end on what the cells show.
            if (s->probe_phase == 1)
            {
                s->direction = -s->direction;
                // A move of four thirds of a step in the new direction, 40 for a step of 30.
                s->output.next_vcm = position - (4 * s->step * s->direction) / 3;
                s->stop_balance = 0, s->probe_phase = 0;
                for (uint32_t i = 0; i < roi.cells; ++i)
                    s->peaks.trend[i] = s->peaks.prev_trend[i] = 0;
            }
            else
            {
                if (contrast)
                    s->output.status = 3, s->peak_found = 1, s->failed_searches = 0;
                else
                    none();
                s->output.next_vcm = s->end_zone == 1 ? position : cal.cal_lowest;
            }
            break;
        }
        {
            const int32_t p42 = cal.cal_infinity + ka_ulo_af_trunc(0.42 * (cal.cal_ref[6] - cal.cal_infinity));
            const bool over = (s->probe_phase & 2) != 0 &&
                              ((s->direction == 1 && position < p42) || (s->direction == -1 && position >= p42) ||
                               s->run_mode == 3 || ((s->probe_phase & 4) != 0 && s->active_cells > roi.frac_half));
            if (over && s->peaks.prev_best_cell < 0)
            {
                // Back over the probed range with no peak from the first sweep: the search ends idle.
                s->output.status = 0;
                s->failed_searches = static_cast<uint8_t>(std::min(255, s->failed_searches + 1));
                s->peak_found = 0, s->abort = 1;
                s->output.next_vcm = position;
                // Puts back the earlier action, so this end does not ask for a new move.
                s->output.action = action_before;
                break;
            }
            if (over)
            {
                // The sweep came back over the range it probed first: go to that sweep's peak.
                const int32_t pb = s->peaks.prev_best_cell;
                s->output.next_vcm = s->prev_use_fv2_peak != 0 ? s->peaks.prev_sweep_fv2_peak_pos[pb]
                                                               : s->peaks.prev_sweep_fv1_peak_pos[pb];
                // The target comes from the earlier sweep, so the present best cell is dropped to
                // keep later steps from using its peak instead.
                s->peaks.best_cell = -1, s->output.status = 3, s->peak_found = 1;
                break;
            }
        }
        s->output.next_vcm = ka_ulo_af_next_position(c, s, position);
        s->probe_phase = 2;
        // Phase 6 adds bit 4 to bit 2: broad contrast over many active cells allows the search to
        // end on the earlier peak next time.
        if (s->active_cells >= 0.8 * roi.cells ||
            (s->active_cells > roi.frac_half && (s->run_mode == 1 || s->run_mode == 2)))
            if (range[2] > 0.3f * a && range[0] > 0.5f * a && rise[2] >= 0.3f * a)
                s->probe_phase = 6;
        break;
    case -1:
        if ((s->probe_phase & 2) != 0)
        {
            if (!ka_ulo_af_select_best_cell(c, s))
            {
                lost();
                break;
            }
            if ((s->far_stop_flags & (2 | 4 | 8)) != 0)
            {
                Found(s, position);
                break;
            }
        }
        // Falling from the start: the contrast rises the other way.
        reverse();
        // Saved before ka_ulo_af_start_return_sweep runs at the end of the frame; these are the
        // peaks the search returns to if it comes back over this range.
        for (uint32_t i = 0; i < roi.cells; ++i)
            s->peaks.prev_sweep_fv1_peak_pos[i] = s->peaks.fv1_peak_pos[i],
            s->peaks.prev_sweep_fv2_peak_pos[i] = s->peaks.fv2_peak_pos[i];
        s->peaks.prev_best_cell = s->peaks.best_cell;
        s->prev_use_fv2_peak = s->use_fv2_peak;
        break;
    case -2:
        if (((s->far_stop_flags & (2 | 4 | 8)) != 0 && s->direction == 1 && position < cal.cal_ref[0]) ||
            s->direction == -1 || s->run_mode == 3)
        {
            // Falling both ways: the start was at the peak, or there is none.
            s->output.status = 3, s->peak_found = 1;
            if (ka_ulo_af_select_best_cell(c, s))
                s->output.next_vcm = ka_ulo_af_peak_target(s, s->peaks.best_cell);
            else
                lost();
            break;
        }
        s->output.next_vcm = position;
        if ((s->probe_phase & 16) == 0)
        {
            // One more try towards higher positions; bit 16 makes sure that it happens once, after
            // which the contrast decides.
            s->direction = -1, s->output.next_vcm = position + s->step, s->stop_balance = 0, s->probe_phase = 16;
            std::memset(s->peaks.edge_peak_mask, 0, 4 * s->mask_words);
            s->peaks.edge_peak_count = 0;
            for (uint32_t i = 0; i < roi.cells; ++i)
                s->peaks.trend[i] = s->peaks.prev_trend[i] = 0;
        }
        else if (contrast && s->analysis.class_counts[0] < roi.frac_third)
            s->output.status = 3, s->peak_found = 1;
        else
            none();
        break;
    default:
        break;
    }
}

// One frame of the climb: abort test, then the stop test for the present direction, then either
// the next move, a turn, or the end. A turn is written into direction, sweep and reversed first
// and carried out together with the move.
void ka_ulo_af_climb_step(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position)
{
    const int32_t w = ka_ulo_af_pdaf_step(s, position, s->direction);
    s->abort = ka_ulo_af_abort_test(nullptr, c, s) ? 1 : 0;
    bool stop = false;
    if (s->abort == 0)
    {
        // Cleared before the tests that can set it again, so the flag lasts for exactly one frame
        // after a turn.
        if (s->reversed != 0)
            s->reversed = 0;
        else if (s->sweep == 2 && s->count_rises != 0)
            s->count_rises = 0;
        if (s->direction == -1)
        {
            // A stop towards the near end reverses the first sweep, or ends the search.
            stop = ka_ulo_af_stop_test_near(s, position, w);
            if (stop && ka_ulo_af_reverse_test(s, position))
            {
                stop = false;
                s->direction = 1, s->sweep = 2, s->reversed = 1;
                if (s->end_zone == 1)
                    for (uint32_t i = 0; i < s->roi.cells; ++i)
                        if (ka_ulo_af_cell_bit(s->active_mask, i) && s->deltas.fv1_rise[i] > 0)
                            ka_ulo_af_set_cell_bit(s->peaks.rising_at_end_mask, i);
            }
        }
        else if (s->direction == 1)
        {
            s->far_stop_flags = ka_ulo_af_stop_test_far(s, position, w);
            stop = s->far_stop_flags != 0;
            // Called even when a stop flag is set, because a turn takes precedence over the stop.
            if (ka_ulo_af_far_end_test(s, position, s->far_stop_flags))
                stop = false, s->sweep = 2, s->direction = -1, s->reversed = 1;
        }
        // The end tests may end the search as found.
        stop = stop || s->abort != 0;
        if (!stop)
        {
            // The return sweep is prepared before the next move is computed, as that move already
            // uses the new direction.
            if (s->reversed != 0)
                ka_ulo_af_start_return_sweep(c, s);
            s->output.next_vcm = ka_ulo_af_next_position(c, s, position);
            s->output.action = 1;
            return;
        }
    }
    // With abort set, the selection is skipped and the flags from the tests decide; a failed
    // selection clears peak_found itself, so ka_ulo_af_search_finish reports no focus.
    if (s->abort != 0 || !ka_ulo_af_select_best_cell(c, s))
    {
        ka_ulo_af_search_finish(s, position);
        return;
    }
    Found(s, position);
}

// The entry for each frame of a search: rebuild the per-frame counts from all cells, find out
// whether the lens is at an end of travel, then hand over to probing or climbing by status. The
// order matters, since the stop tests read the counts that the loop gathers.
void ka_ulo_af_search_step(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t position)
{
    const uint32_t cells = s->roi.cells;
    // The per-cell records belong to the grid the search started on.
    if (c == nullptr || cells != s->search_grid_cells)
    {
        ka_ulo_af_reset_search(s);
        return;
    }
    if (s->output.status == 2)
        s->climb_frames = static_cast<uint8_t>(std::min(255, s->climb_frames + 1));
    ka_ulo_af_reset_frame_peaks(s);
    for (uint32_t i = 0; i < cells; ++i)
    {
        // The trackers come first, because the peak step of the same cell reads their maximum,
        // gain and rebound count.
        ka_ulo_af_update_cell_trackers(c, s, position, i);
        ka_ulo_af_update_cell_peak(c, s, i, position);
    }
    ka_ulo_af_classify_curve(s, static_cast<uint16_t>(cells));
    // Focus-value fluctuation is learned on still, bright frames; in run mode 3 only over moves longer than a step.
    const int32_t frame = std::max(s->frame_counter, 0);
    if (s->motion_history[frame % 2] < 14 && (s->run_mode != 3 || position - s->prev_position > s->step) &&
        s->brightness_history[frame % 4] >= 50)
        ka_ulo_af_learn_noise(c, s, position, s->prev_position);
    // Stored after the loop: the peak fit takes a previous direction of zero as the first move of
    // the search, so it has to see the old value.
    s->prev_direction = s->direction;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const uint32_t v = s->deltas.climb_counts[2];
    const int32_t far = FarLimit(s);
    s->end_zone = 0;
    if (position >= 0)
    {
        // The end counts two steps early, at 960 for a limit of 1000 and a step of 20. Past the
        // highest calibrated position, enough climbing cells let the lens go on.
        if ((position >= cal.cal_highest && v < s->roi.frac_half) || position + 2 * s->step >= far)
            s->end_zone = 1;
        else if (s->focus_range == 1)
            s->end_zone = position <= cal.cal_ref[3] ? -1 : 0;
        else if ((position < cal.cal_lowest && v < s->roi.frac_third) || position - 2 * s->step <= 0)
            s->end_zone = -1;
    }
    if (s->output.status == 2)
        ka_ulo_af_climb_step(c, s, position);
    else
    {
        bool stop = false;
        const int32_t w = ka_ulo_af_pdaf_step(s, position, s->direction);
        if (s->direction == -1)
            stop = ka_ulo_af_stop_test_near(s, position, w);
        else if (s->direction == 1)
        {
            s->far_stop_flags = ka_ulo_af_stop_test_far(s, position, w);
            // Given zero flags, since it is asked only when the far stop test found none.
            stop = s->far_stop_flags != 0 || ka_ulo_af_far_end_test(s, position, 0);
        }
        s->stop_balance += stop ? -1 : 1;
        s->reversed = stop ? 1 : 0;
        s->abort = ka_ulo_af_abort_test(nullptr, c, s) ? 1 : 0;
        ka_ulo_af_probe_decide(c, s, position);
        // Only a search that is still probing needs a new sweep; one that ended or began to climb
        // above keeps its records.
        if (s->reversed != 0 && s->output.status == 1)
            ka_ulo_af_start_return_sweep(c, s);
    }
    // Clamped only while the search goes on. Final targets keep the value chosen above.
    if (s->output.status == 1 || s->output.status == 2)
        s->output.next_vcm = std::clamp(s->output.next_vcm, 0, far);
}

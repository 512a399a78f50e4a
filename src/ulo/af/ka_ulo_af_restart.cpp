// The focus monitor's view of the scene since the last search: how many cells rose, fell or changed brightness
// against the reference taken when the search ended, where the lens position of a frame in the ring brackets
// the current one, how strongly the stability limits are scaled, and which conditions block a search start.
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_cells.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace
{
// The lens position of the frame g frames old (slot 0 while the ring holds fewer frames); every cell of a slot
// holds the same position.
int32_t PositionAge(const ka_ulo_af_cell_stats *c, uint32_t cells, int32_t n, uint32_t g)
{
    // While fewer than g frames have been recorded, n - g would be negative and its remainder no
    // valid slot, so slot 0 stands in. With n = 2 and g = 3 the answer comes from slot 0.
    const int32_t k = static_cast<int32_t>(g);
    const uint32_t slot = n >= k ? static_cast<uint32_t>((n - k) % static_cast<int32_t>(ka_ulo_af_ring_frames)) : 0;
    return static_cast<int32_t>(c->position_history[slot * cells]);
}
} // namespace

// Adds this frame's changes to the monitor's counters and does not clear them, so the caller owns
// their reset. Without cells or a reference it returns with nothing touched, max_motion included.
void ka_ulo_af_count_reference_changes(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint8_t motion)
{
    ka_ulo_af_monitor &m = s->monitor;
    if (c == nullptr || m.ref_fv1 == nullptr)
        return;
    // A rise is measured against the new value and a fall against the reference, so both are
    // relative to the larger of the two. With a divisor of 4, a change from 75 to 101 counts (26 *
    // 4 = 104 > 101), and so does one from 100 to 74 (104 > 100), but 100 to 75 does not.
    const uint32_t *d = s->tuning.step_divisors;
    // Tests in the order d0, d1, d2, d3, d4, each only after the one before held; the counter each fills.
    static constexpr uint32_t kSlot[5] = {3, 0, 2, 1, 4};
    int64_t largest = 0;
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        const int64_t fv = c->fv1[i], ref = m.ref_fv1[i], luma = c->luma[i], rl = m.ref_luma[i];
        // The chain stops at the first test that fails, so the counters are nested: a cell counted
        // in [4] is also in [1], [2], [0] and [3]. From the widest group to the narrowest the
        // order is 3, 0, 2, 1, 4, which the index numbers alone do not show.
        for (uint32_t k = 0; k < 5 && (fv - ref) * static_cast<int64_t>(d[k]) > fv; ++k)
            m.ref_rise_counts[kSlot[k]] += 1;
        uint32_t falls = 0;
        while (falls < 5 && (ref - fv) * static_cast<int64_t>(d[falls]) > ref)
            m.ref_fall_counts[kSlot[falls++]] += 1;
        // Reaching 5 means the cell passed all the fall tests. Such cells outside the active mask
        // are counted apart because ka_ulo_af_start_flags weighs them when it sets bit 4.
        if (falls == 5 && !ka_ulo_af_cell_bit(s->active_mask, i))
            m.fallen_inactive_cells = static_cast<uint16_t>(m.fallen_inactive_cells + 1);
        // Brightness uses its own layout: d[0] gates the cell into [2], then d[1] and d[2] are
        // tested independently into [1] and [4]. A reference of 0 makes any change count.
        const int64_t dl = std::llabs(luma - rl);
        if (dl * static_cast<int64_t>(d[0]) > rl)
        {
            m.ref_luma_counts[2] += 1;
            if (dl * static_cast<int64_t>(d[1]) > rl)
                m.ref_luma_counts[1] += 1;
            if (dl * static_cast<int64_t>(d[2]) > rl)
                m.ref_luma_counts[4] += 1;
        }
        // Counts a cell that climbed by more than 1/32 of its present value: at 3200 a rise of 101
        // counts and 100 does not. The previous frame's rise below is held against the same
        // present value.
        if (static_cast<int64_t>(s->deltas.fv1_rise[i]) * 32 > fv)
            s->deltas.climb_counts[1] += 1;
        if (static_cast<int64_t>(s->deltas.prev_fv1_rise[i]) * 32 > fv)
            s->deltas.prev_climb_counts[1] += 1;
        // The strict comparison lets the first of equal cells win. If no cell exceeds
        // fv_levels[4], strongest_cell keeps the value it had.
        if (fv > largest && fv > static_cast<int64_t>(s->tuning.fv_levels[4]))
            largest = fv, m.strongest_cell = static_cast<int32_t>(i);
    }
    m.max_motion = std::max(m.max_motion, motion);
}

// Searches backwards from age a0 for the frames whose lens positions enclose pos. g1 is the nearer
// match, g2 the frame to blend with, and q the share of the way from g1's position to g2's. False
// means that the ring holds no frame closer than step to the current position.
bool ka_ulo_af_find_bracket(const ka_ulo_af_cell_stats *c, uint32_t cells, int32_t n, int32_t pos, uint8_t a0,
                            int32_t step, uint8_t *g1, uint8_t *g2, float *q)
{
    auto P = [&](uint32_t g) { return PositionAge(c, cells, n, g); };
    *q = 0.0f;
    if (a0 >= ka_ulo_af_ring_frames)
    {
        *g1 = *g2 = static_cast<uint8_t>(a0 - 1);
        return std::abs(pos - static_cast<int32_t>(c->position_history[0])) < step;
    }
    const uint32_t last = ka_ulo_af_ring_frames - 1;
    uint32_t k = a0 + 1u;
    for (; k <= last; ++k)
    {
        const int32_t p = P(k), pp = P(k - 1);
        const int32_t dk = std::abs(pos - p), dp = std::abs(pos - pp);
        // Stops at the first frame that hits pos or is no nearer to it than its newer neighbour.
        // Neighbours already at pos (dp == 0) and pairs without lens movement are passed over, so
        // the division by the distance between p and pp below cannot be by zero.
        if ((dk == 0 || dk >= dp) && dp != 0 && p != pp)
            break;
    }
    // No turning point was found, so the oldest frame in the ring serves alone, and only if it
    // lies within step of pos.
    if (k > last)
    {
        *g1 = *g2 = static_cast<uint8_t>(last);
        return std::abs(pos - P(last)) < step;
    }
    const int32_t p = P(k), pp = P(k - 1);
    const int32_t dk = std::abs(pos - p);
    // An exact hit needs no blending: both ages name the same frame and q stays 0.
    if (dk == 0)
    {
        *g1 = *g2 = static_cast<uint8_t>(k);
        return true;
    }
    *g1 = static_cast<uint8_t>(k - 1);
    // The limits are exclusive, so a position equal to either end is not interpolated. For pos
    // 100, pp 110 and p 80 the first case gives q = (30 - 20) / 30 = 0.33 towards frame k. For p
    // 80, pp 95 and ppp 110 the second gives 5 / 15 = 0.33 towards frame k - 2. If neither pair
    // encloses pos, frame k - 1 is used alone.
    auto between = [pos](int32_t a, int32_t b) { return pos > std::min(a, b) && pos < std::max(a, b); };
    if (between(p, pp))
    {
        *g2 = static_cast<uint8_t>(k);
        *q = static_cast<float>(std::abs(p - pp) - dk) / static_cast<float>(std::abs(p - pp));
    }
    else if (k >= a0 + 2u && between(pp, P(k - 2)))
    {
        const int32_t ppp = P(k - 2);
        *g2 = static_cast<uint8_t>(k - 2);
        *q = static_cast<float>(std::abs(pos - pp)) / static_cast<float>(std::abs(pp - ppp));
    }
    else
        *g2 = static_cast<uint8_t>(k - 1);
    return true;
}

// The scale loosens the stability limits the longer a change or a wait lasts. If neither case
// applies, the scale passed in is kept.
float ka_ulo_af_restart_scale(uint32_t change_frames, uint32_t wait_frames, int32_t frame_counter, float scale)
{
    constexpr double kLn10 = 2.3025851;
    // Dividing by ln 10 turns the logarithm into a decimal one, so the value is
    // e^log10(change_frames) - 2.3026, but at least 1. It stays at 1 up to 15 frames and gives e^2
    // - 2.30 = 5.09 at 100. A count of 0 cannot pass the unsigned comparison, so the logarithm of
    // zero is not taken.
    if (change_frames > static_cast<uint32_t>(frame_counter - 1))
        return static_cast<float>(std::max(1.0, std::exp(std::log(static_cast<double>(change_frames)) / kLn10) - kLn10));
    // This is log10(wait_frames) held between 1 and 2.5: 10 frames give 1, 100 give 2, and from
    // 317 on the upper limit holds.
    if (wait_frames != 0)
        return static_cast<float>(std::min(2.5, std::max(1.0, std::log(static_cast<double>(wait_frames)) / kLn10)));
    return scale;
}

// Returns a bit set in which 0 means that nothing blocks the start. It also changes state: a
// centre cell accepted below enters both masks and both cell counts. Bit 4 is judged on the stable
// count from before that.
uint32_t ka_ulo_af_start_flags(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t pos)
{
    const ka_ulo_af_roi &r = s->roi;
    const ka_ulo_af_monitor &m = s->monitor;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const uint32_t *I = s->tuning.thresholds + (s->run_mode == 3 ? 8 : 0);
    const uint32_t cells = r.cells;
    uint32_t f = 0;
    if (s->run_mode != 1 && cells >= 9)
    {
        // Bit 4 is considered only while at most 80 percent of the cells are stable. From a third
        // to under half of the cells fallen, a fifth must be fallen and inactive; from half on, a
        // quarter must be.
        if (5 * s->stable_fv_cells <= 4 * cells)
        {
            const uint32_t F = m.ref_fall_counts[4];
            if (F >= r.frac_third && F < r.frac_half && m.fallen_inactive_cells >= r.frac_fifth)
                f = 4;
            else if (F >= r.frac_half)
                f = m.fallen_inactive_cells >= r.frac_quarter ? 4 : 0;
        }
        // Bit 8 needs the lens more than 42 percent of the way from infinity to cal_ref[6]; with
        // 100 and 600 that is beyond about 310.
        if (m.strongest_cell >= 0 && !ka_ulo_af_cell_bit(s->active_mask, static_cast<uint32_t>(m.strongest_cell)) &&
            pos > cal.cal_infinity + ka_ulo_af_trunc(0.42 * (cal.cal_ref[6] - cal.cal_infinity)))
            f |= 8;
        if (m.risen_cells > r.frac_fifth && s->start_votes < 10)
            f |= 16;
    }
    const uint32_t centre = r.centre_cell;
    if (c != nullptr && centre < cells && !ka_ulo_af_cell_bit(s->active_mask, centre) && s->run_mode != 1)
    {
        // Up to five votes an inactive centre cell blocks the start with bit 64. After that it no
        // longer does, and it gets a looser test: the factor 0.75 widens each limit by a third, so
        // a divisor of 20 allows a rise below 200 instead of 150 at a value of 3000.
        if (s->start_votes > 5)
        {
            // A zero threshold entry keeps the cell out rather than dividing by it.
            const int64_t fv = c->fv1[centre], rise = s->deltas.fv1_rise[centre];
            const bool stable = I[4] != 0 && I[2] != 0 && rise < ka_ulo_af_trunc(fv / (I[4] * 0.75)) &&
                                std::llabs(rise) < ka_ulo_af_trunc(fv / (I[2] * 0.75));
            if (stable)
            {
                s->stable_fv_cells += 1;
                ka_ulo_af_set_cell_bit(s->active_mask, centre);
                ka_ulo_af_set_cell_bit(s->stable_mask, centre);
                s->search_cells += 1;
            }
        }
        else
            f |= 64;
    }
    // A neighbour index outside the grid counts as inactive. Up to five votes all four neighbours
    // must be active, later or in run mode 1 three are enough; otherwise bit 128 is set.
    const uint16_t cross[4] = {r.cell_above, r.cell_left, r.cell_right, r.cell_below};
    uint32_t active = 0;
    for (uint16_t cell : cross)
        active += cell < cells && ka_ulo_af_cell_bit(s->active_mask, cell) ? 1 : 0;
    if (s->start_votes < 6 && s->run_mode != 1)
        return active == 4 ? f : f | 128;
    return active >= 3 ? f : f | 128;
}

// Adds to the stable, search and risen counts and marks the masks without clearing them first. The
// factor used for the limits is returned.
float ka_ulo_af_count_stable_cells(const ka_ulo_af_cell_stats *c, ka_ulo_af_state *s)
{
    // change_scale still holds the value from an earlier frame here, because
    // ka_ulo_af_restart_analysis renews it after this call.
    const bool scaled = s->wait_frames != 0 || s->change_frames > static_cast<uint32_t>(s->frame_counter - 1);
    const float k = scaled ? s->change_scale : 1.0f;
    const uint32_t *I = s->tuning.thresholds + (s->run_mode == 3 ? 8 : 0);
    const ka_ulo_af_cell_deltas &d = s->deltas;
    // A zero threshold entry is read as the tuning default of its place.
    static constexpr uint32_t kDefaults[2][8] = {{28, 20, 26, 22, 20, 18, 12, 100}, {42, 32, 26, 22, 20, 18, 16, 100}};
    uint32_t t[8];
    for (int j = 0; j < 8; ++j)
        t[j] = I[j] != 0 ? I[j] : kDefaults[s->run_mode == 3 ? 1 : 0][j];
    for (uint32_t i = 0; i < s->roi.cells; ++i)
    {
        const int64_t luma = c->luma[i], prev_luma = d.prev_luma[i];
        // Both frames' limits scale by the curve of this frame's brightness.
        const double a = ka_ulo_af_atan_curve(static_cast<int32_t>(std::min<int64_t>(luma, INT32_MAX)));
        // With a curve value and k of 1, a brightness of 2800 and a divisor of 28, a change of up
        // to 100 is steady. Run modes 1 and 2 judge this frame alone; the others also need the
        // previous one steady.
        bool luma_stable = static_cast<int64_t>(d.luma_change[i]) <= static_cast<int64_t>(luma * a * k) / t[0];
        if (s->run_mode != 1 && s->run_mode != 2)
            luma_stable = luma_stable &&
                          static_cast<int64_t>(d.prev_luma_change[i]) <= static_cast<int64_t>(prev_luma * a * k) / t[1];
        if (luma_stable)
            s->stable_luma_cells += 1;
        const double F = static_cast<double>(c->fv1[i]) * k, Q = static_cast<double>(d.prev_fv1[i]) * k;
        const int64_t r = d.fv1_rise[i], p = d.prev_fv1_rise[i];
        // Three outcomes are possible. With F = 2600 and divisors 20 and 26, a rise of 130 or more
        // makes the cell risen, a change below 100 either way can make it stable, and a rise from
        // 100 to 129 is neither.
        if (r < static_cast<int64_t>(F / t[4]))
        {
            if (p < static_cast<int64_t>(Q / t[5]) && std::llabs(r) < static_cast<int64_t>(F / t[2]) &&
                std::llabs(p) < static_cast<int64_t>(Q / t[3]))
            {
                s->stable_fv_cells += 1;
                ka_ulo_af_set_cell_bit(s->active_mask, i);
                ka_ulo_af_set_cell_bit(s->stable_mask, i);
                s->search_cells += 1;
            }
        }
        else
            s->monitor.risen_cells = static_cast<uint16_t>(s->monitor.risen_cells + 1);
    }
    return k;
}

// Returns true if this frame voted for a search start. stability is written only when the change
// is confirmed, so the caller must preset it. c must be valid, since the stable-cell count reads
// it without a check.
bool ka_ulo_af_restart_analysis(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, int32_t pos, float *stability)
{
    const int32_t n = s->frame_counter;
    auto brightness = [&](int32_t j) { return n - j >= 0 ? s->brightness_history[(n - j) % 4] : s->brightness_history[0]; };
    const uint32_t b0 = brightness(0), b1 = brightness(1), b2 = brightness(2);
    const int32_t m = static_cast<int8_t>(s->motion_history[std::max(n, 0) % 2]);
    const int32_t pm = static_cast<int8_t>(n > 0 ? s->motion_history[(n - 1) % 2] : s->motion_history[0]);
    const ka_ulo_af_monitor &mon = s->monitor;
    // These point at the live counters, so the scene-change tests see what
    // ka_ulo_af_count_reference_changes adds below. That call has to come first.
    const uint32_t *R = mon.ref_rise_counts, *F = mon.ref_fall_counts, *L = mon.ref_luma_counts;
    const ka_ulo_af_roi &roi = s->roi;
    const uint32_t cells = roi.cells, half = roi.frac_half, third = roi.frac_third, quarter = roi.frac_quarter,
                   sixth = roi.frac_sixth, two_thirds = roi.frac_two_thirds, three_quarters = roi.frac_three_quarters;
    // Copies are taken because one_shot_frames may be zeroed further down, while the votes still
    // need the run length. V0 and C0 let the end of the method tell whether this frame added to
    // either run.
    const uint32_t o = s->one_shot_frames, h = s->tuning.one_shot_frame_limit >> 1;
    const uint32_t V0 = s->start_votes, C0 = s->change_frames;
    bool result = false;
    // Both the stable-cell decision and the brightness jump can vote, so one frame may raise
    // start_votes by two.
    auto vote = [&] {
        s->start_votes += 1;
        result = true;
    };
    ka_ulo_af_count_reference_changes(c, s, static_cast<uint8_t>(std::max(m, 0)));
    // Scene-change vote.
    const bool changed = (R[2] + F[2] >= half && L[1] >= half) ||
                         ((R[0] + F[0] > half || R[2] + F[2] >= quarter) && L[1] >= two_thirds) ||
                         (R[3] + F[3] > half && L[2] >= quarter && (L[4] >= sixth || mon.max_motion > 64)) ||
                         F[2] >= half || ((F[0] > third || F[3] >= half) && R[0] == 0 && L[2] >= sixth) ||
                         R[1] + F[1] >= third || R[4] + F[4] >= quarter ||
                         (b0 < 50 && L[1] >= half && L[2] >= two_thirds && mon.max_motion > 64);
    if (changed)
        s->change_frames += 1;
    // With a face in run mode 1, a caller's window or PDAF cells, one changed frame is enough.
    // Otherwise six are needed.
    const bool guided = (roi.roi_from_face != 0 && s->run_mode == 1) || roi.roi_from_caller != 0 || roi.pdaf_cells != 0;
    if (s->change_frames >= 6 || (s->change_frames != 0 && guided))
    {
        // One-shot end.
        const double lo = o > 2 ? std::log(static_cast<double>(o)) : 1.0;
        bool finish = false;
        // A caller's window keeps the one-shot run going for at least 31 frames. The motion limit
        // in the next case falls as the run gets longer: 36 for up to two frames, 36 / ln 20 =
        // 12.0 at twenty.
        if (o > s->tuning.one_shot_frame_limit && (roi.roi_from_caller == 0 || o >= 31))
            finish = true;
        else if (s->run_mode == 1 && s->last_run_mode == 2 && roi.roi_from_face == 0 && roi.roi_from_caller == 0 &&
                 s->assist_used == 0 && m > 36.0 / lo)
            finish = pm - m < 7;
        else
            s->output.status = 0;
        // Finishing reports status 3 with the lens held where it is.
        if (finish)
        {
            s->output.status = 3;
            s->output.next_vcm = pos;
            s->output.action = 0;
            s->one_shot_frames = 0;
        }
        *stability = ka_ulo_af_count_stable_cells(c, s);
        // Wait or vote.
        const uint32_t stable = s->stable_fv_cells;
        bool decide = s->stable_luma_cells == cells;
        if (!decide)
        {
            // Run mode 3 also wants the present brightness to be the exact mean of the two before,
            // as with 400, 390 and 410.
            if (s->stable_luma_cells > three_quarters && b0 > 300 && (s->run_mode != 3 || 2 * b0 - b2 == b1))
                decide = true;
            else if (s->stable_luma_cells > half && s->run_mode == 1 && o >= h)
                decide = true;
            else if (m > 36)
                s->wait_frames = 0;
        }
        if (decide)
        {
            // With 45 cells, more than 36 must be stable to pass the 80 percent test. A frame in
            // run mode 1 with over half its cells stable that meets neither inner condition adds
            // neither a vote nor a wait.
            if (s->output.if_use_ast != 0 && s->run_mode == 1 && o < 2)
                s->wait_frames += 1;
            else if (stable > 0.8 * cells || (stable > two_thirds && s->run_mode != 3))
                vote();
            else if (stable > half && s->run_mode == 1)
            {
                // A one-shot run with half its cells stable starts once it has run long enough, or in the dark
                // without the assist light.
                if (o >= h && cells >= 9)
                    vote();
                else if (b0 < 80 && s->assist_used == 0 && cells >= 9)
                    vote();
            }
            else if (stable >= two_thirds && cells >= 9 && pos > s->active.cal_ref[4] && F[4] > quarter)
                vote();
            else
                s->wait_frames += 1;
        }
        s->change_scale = ka_ulo_af_restart_scale(s->change_frames, s->wait_frames, n, s->change_scale);
        // A brightness jump under strong motion far from infinity.
        if (pos > s->active.cal_ref[5] && s->run_mode != 1)
        {
            // A cell with a zero reference gives nothing to compare with, so the scene cannot be
            // called calm.
            bool all_referenced = true;
            for (uint32_t i = 0; i < cells && all_referenced; ++i)
                all_referenced = mon.ref_fv1[i] != 0;
            const bool calm = all_referenced && F[2] <= half && F[2] + R[2] != cells && F[1] <= third &&
                              F[1] + R[1] < two_thirds && R[4] + F[4] < quarter && 2 * L[4] < quarter;
            if (!calm && m > 75)
            {
                // The required jump works out as ref * t / 6, so t = 3 asks for more than half the
                // reference brightness and the cap of 12 for more than twice.
                const double t = std::min(12.0, static_cast<double>(ka_ulo_af_atan_curve(static_cast<int32_t>(b0))));
                const uint32_t ref = mon.dark_ref_brightness;
                const int64_t jump = std::llabs(static_cast<int64_t>(ref) - static_cast<int64_t>(b0));
                if (s->change_frames > 20 && jump > static_cast<int64_t>(ref / (6.0 / t)))
                {
                    vote();
                    s->scene_change_seen = 1;
                }
            }
        }
    }
    // A run of votes or of change frames ends with the first frame that does not add to it.
    if (V0 != 0 && s->start_votes == V0)
        s->start_votes = 0;
    // Once six change frames are reached, the count is no longer dropped here, so later frames go
    // on to the stability check even without a new change.
    if (C0 != 0 && s->change_frames == C0 && s->change_frames < 6)
        s->change_frames = 0;
    return result;
}

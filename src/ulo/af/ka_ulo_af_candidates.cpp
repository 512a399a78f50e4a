// Candidate cells of the contrast search: cells that passed a credible peak join a list sorted by peak
// position, nearest first; at the end of a sweep the best cell is the nearest candidate unless a farther one
// has clearly stronger contrast, and its peak is taken from the filter that agrees best with the first sweep.
#include "imath/ka_ulo_numeric.h"
#include "ulo/af/ka_ulo_af.h"
#include "ulo/af/ka_ulo_af_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Turns the scaled float thresholds below into whole numbers that can be compared with 64-bit
// focus values: 12.9 becomes 12. A focus value times a weight can exceed 32 bits, so the result
// saturates where a plain cast would be undefined.
int32_t Trunc(float v)
{
    return ka_ulo_af_trunc(static_cast<double>(v));
}

int32_t Peak1(const ka_ulo_af_cell_peaks &k, uint32_t i)
{
    return k.fv1_peak_pos[i];
}

int32_t Peak2(const ka_ulo_af_cell_peaks &k, uint32_t i)
{
    return k.fv2_peak_pos[i];
}

// Bracket sides; a side not yet seen (-1) is open.
int64_t Lo(int32_t v)
{
    // A quarter of the 64-bit range lies far beyond any 32-bit position yet leaves room for
    // arithmetic: with both sides open, hi - lo is about 2 to the power 62 and still fits. An open
    // side also makes the tests for disjoint brackets fail, so an unfinished bracket counts as
    // meeting the other one.
    return v < 0 ? INT64_MIN / 4 : v;
}

int64_t Hi(int32_t v)
{
    return v < 0 ? INT64_MAX / 4 : v;
}

bool WordOf(const uint32_t *mask, uint32_t i)
{
    // The answer covers the whole group of 32 cells that holds i: with cell 20 set, cells 0 to 31
    // all give true. ka_ulo_af_cell_bit tests a single cell.
    return mask[i >> 5] != 0;
}

} // namespace

// Runs a chain of rejections and inserts cell i only when it passes them all, so a false return
// leaves the list, the mask and best_cell untouched. Passed cells are offered during the frame,
// and cells still rising are offered by ka_ulo_af_select_best_cell at the end of a sweep.
bool ka_ulo_af_add_candidate(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s, uint32_t i)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_cell_trackers &t = s->trackers;
    const ka_ulo_af_cell_analysis &a = s->analysis;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const ka_ulo_af_roi &roi = s->roi;
    // A cell may be offered twice in one frame, first when it passes and again at the end of the
    // sweep; this keeps it from taking two places in the list.
    if (ka_ulo_af_cell_bit(k.candidate_mask, i))
        return false;
    const float span = static_cast<float>(cal.cal_highest - cal.cal_infinity);
    const float q = span * 0.25f;
    const int32_t cp = std::max(s->current_position, cal.cal_infinity), start = s->sweep_start_position;
    const int32_t p = Peak1(k, i);
    const int64_t m = t.fv1_sweep_max[i], f = c->fv1[i];
    // Scales thresholds with distance travelled: one up to a quarter of the range, then
    // proportional, capped at 2.5. With a span of 400, a distance of 80 gives 1, 150 gives 1.5 and
    // 300 gives 2.5. A longer travel must therefore show a larger gain or drop.
    auto weight = [&](int32_t d) { return q > 0.0f ? std::clamp(static_cast<float>(std::abs(d)) / q, 1.0f, 2.5f) : 1.0f; };
    const float wA = weight(cp - start), wB = weight(p - start), wC = weight(cp - p);
    const float w = span > 0.0f ? std::min(static_cast<float>(std::max(p - cal.cal_infinity, 0)) / span, 1.0f) : 1.0f;
    const int64_t R = cal.cal_ref[6] - cal.cal_infinity;
    const bool fv2 = c->fv2 != nullptr;
    // The two filters place the peak far apart and their brackets do not meet.
    if (fv2)
    {
        // The factor falls from 18 at infinity to 10 at the highest position, so the allowed
        // distance between the filters grows with the peak position. With R at 360 it is 20 near
        // infinity and 36 at the far end.
        const int64_t p2 = Peak2(k, i), kk = static_cast<uint8_t>(Trunc((1.0f - 0.4f * w) * 18.0f));
        if ((R < (p2 - p) * kk || R <= (p - p2) * kk) && (Hi(k.fv2_peak_hi[i]) < Lo(k.fv1_peak_lo[i]) || Hi(k.fv1_peak_hi[i]) < Lo(k.fv2_peak_lo[i])) &&
            !ka_ulo_af_cell_bit(k.edge_peak_mask, i) && a.low_score[i] == 0)
            return false;
    }
    // This sweep and the first disagree.
    if ((Hi(k.first_fv1_peak_hi[i]) < Lo(k.fv1_peak_lo[i]) || Hi(k.fv1_peak_hi[i]) < Lo(k.first_fv1_peak_lo[i])) &&
        std::abs(R) / 22 < std::abs(p - k.first_fv1_peak_pos[i]))
        return false;
    // Strength of the rise.
    const float M = static_cast<float>(m);
    const bool in_first = WordOf(k.first_candidate_mask, i);
    // The gain must exceed a fifth of the sweep's maximum, times the weight for the way from the
    // start to the peak: a maximum of 1000 needs more than 200 at weight 1 and more than 400 at
    // weight 2.
    bool strong = Trunc(M * wB / 5.0f) < t.fv1_sweep_gain[i];
    if (!strong && t.rebound_count[i] == 1)
    {
        // With a rebound count of one, a gain already shown in the first sweep is enough: for an
        // overall maximum of 1800 it must exceed 100. Otherwise the smaller shares below, a
        // thirty-second and a fifty-fourth, apply under extra conditions.
        if (static_cast<int64_t>(t.fv1_max[i]) / 18 < t.first_sweep_gain[i])
            strong = true;
        else if (Trunc(M * wB * 0.03125f) < m - static_cast<int64_t>(k.fv1_min[i]) && s->deltas.fv1_fall[i] > 0 &&
                 (a.low_score_all_sweep[i] == 0 || !fv2) && s->sweep == 1)
            strong = !in_first;
        if (Trunc(M * wB / 54.0f) < t.fv1_sweep_gain[i] &&
            (a.low_score_all_sweep[i] == 0 || s->roi.roi_from_face != 0 || s->run_mode == 1 || s->curve_class < 3))
            strong = true;
    }
    // A weak rise is still accepted when the score is above the high mark, provided the cell
    // gained something in this sweep; run mode 3 waives the gain.
    if (!strong && (a.score_above_high[i] == 0 || (t.fv1_sweep_gain[i] < 1 && s->run_mode != 3)))
        return false;
    // Depth of the drop behind the peak.
    const int64_t e = m - f;
    bool shallow;
    // For class 0 the drop itself decides, scaled by how far the lens is from the peak: with a
    // maximum of 4200 and weight 1, a drop of 100 or less is shallow. Other classes go by cell
    // weight, and not at an end of travel.
    if (a.cell_class[i] == 0)
        shallow = e <= Trunc(M * wC / 5.0f) && s->run_mode != 3 &&
                  (e <= Trunc(M * wC / 42.0f) || (a.low_score_all_sweep[i] != 0 && s->curve_class > 2));
    else
        shallow = a.cell_weight[i] <= 0.5f && s->end_zone == 0;
    if (shallow && (e <= Trunc(M * wC / 68.0f) ||
                    (s->roi.roi_from_face == 0 && s->run_mode != 1 && a.low_score[i] != 0 && (s->sweep != 1 || in_first))))
    {
        // A shallow cell is kept only when all of these tests are false: among other things, its
        // latest fall must equal its whole distance below fv1_max, at least two thirds of the
        // cells must be active, and its maximum must lie above the 30 level.
        if (s->deltas.fv1_fall[i] != static_cast<int64_t>(t.fv1_max[i]) - f || s->active_cells < roi.frac_two_thirds ||
            m <= s->deltas.fv1_p30 || (s->curve_class > 1 && fv2) ||
            (s->direction != -1 && s->current_position >= cal.cal_infinity && e <= Trunc(M * wC / 54.0f)))
            return false;
    }
    // A bright cell needs a clear range of its own.
    if (ka_ulo_af_cell_bit(s->bright_cells_mask, i) && s->active_plain_cells > roi.frac_third &&
        !(k.best_cell == -1 && s->active_cells < roi.frac_half))
    {
        const int64_t range = static_cast<int64_t>(t.fv1_max[i]) - k.fv1_min[i];
        if (range <= Trunc(static_cast<float>(t.fv1_max[i]) * wA / 7.0f))
            return false;
    }
    // From the second sweep on, a cell has to have been a candidate of the first sweep or carry an
    // edge peak.
    if (!ka_ulo_af_cell_bit(k.first_candidate_mask, i) && s->sweep != 1 && !ka_ulo_af_cell_bit(k.edge_peak_mask, i))
        return false;
    // Sorted insertion, highest position first.
    uint32_t at = 0;
    // An empty list and best_cell of -1 go together, since ka_ulo_af_reset_frame_peaks resets
    // both; the first candidate therefore goes to index 0 without a search.
    if (k.best_cell == -1)
        k.best_cell = static_cast<int32_t>(i);
    else
    {
        // Equal positions are passed over, so a new cell goes behind those already there: 200
        // added to 300, 200 lands at index 2. The strict comparison for best_cell below follows
        // the same rule, which keeps the best cell at the head of the list.
        while (at < k.candidate_count && k.candidate_positions[at] >= p)
            ++at;
        for (uint32_t j = k.candidate_count; j > at; --j)
            k.candidate_positions[j] = k.candidate_positions[j - 1], k.candidate_cells[j] = k.candidate_cells[j - 1];
        if (p > Peak1(k, static_cast<uint32_t>(k.best_cell)))
            k.best_cell = static_cast<int32_t>(i);
    }
    k.candidate_positions[at] = p, k.candidate_cells[at] = i;
    ka_ulo_af_set_cell_bit(k.candidate_mask, i);
    k.candidate_count += 1;
    return true;
}

// Returns 1 when the best cell's peak should come from filter 2, else 0. best_cell must be a valid
// index, which the caller checks, because it indexes the arrays at once.
uint8_t ka_ulo_af_prefer_fv2_peak(const ka_ulo_af_cell_stats *c, const ka_ulo_af_lens_calibration &cal,
                                  const ka_ulo_af_cell_peaks &k, const ka_ulo_af_cell_trackers &t)
{
    const uint32_t b = static_cast<uint32_t>(k.best_cell);
    const int32_t p1 = Peak1(k, b), p2 = Peak2(k, b), f1 = k.first_fv1_peak_pos[b], f2 = k.first_fv2_peak_pos[b];
    const int64_t lo1 = Lo(k.fv1_peak_lo[b]), hi1 = Hi(k.fv1_peak_hi[b]), lo2 = Lo(k.fv2_peak_lo[b]), hi2 = Hi(k.fv2_peak_hi[b]);
    const float H = static_cast<float>(cal.cal_highest - cal.cal_infinity);
    const float w = H != 0.0f ? std::min(static_cast<float>(std::max(p1 - cal.cal_infinity, 0)) / H, 1.0f) * 0.4f : 0.4f;
    // The largest distance between the two peaks at which filter 2 is still considered. With H at
    // 360 it is 20 at infinity and, as w reaches 0.4, 33 at the highest position.
    const float lim = std::fabs(H) / ((1.0f - w) * 18.0f);
    // A wider filter-2 bracket that does not lie nearer, or the two far apart: filter 1.
    if ((hi2 - lo2 > hi1 - lo1 && p2 >= p1) || std::abs(p2 - p1) >= Trunc(lim))
        return 0;
    // Filter 2 agrees with the first sweep where filter 1 does not.
    if ((Hi(k.first_fv1_peak_hi[b]) < lo1 && Hi(k.first_fv2_peak_hi[b]) >= lo2) ||
        (Lo(k.first_fv1_peak_lo[b]) > hi1 && Lo(k.first_fv2_peak_lo[b]) <= hi2))
        return 1;
    // A filter still standing at its sweep maximum has not shown a fall, so its peak is not
    // settled and filter 1 is kept.
    if (c->fv2 == nullptr || c->fv2[b] == k.fv2_sweep_max[b] || c->fv1[b] == t.fv1_sweep_max[b])
        return 0;
    if (std::abs(p1 - f1) > std::abs(p2 - f2) || (ka_ulo_af_cell_bit(k.edge_peak_mask, b) && p2 < p1))
        return 1;
    // Filter 2 only when filter 1's peak lies highest, clearly apart from the others, and filter 2 is next to it.
    const int32_t v[4] = {p1, f1, p2, f2};
    // Collects the four positions in ascending order, so o[3] is the highest and o[2] the next one
    // down; the distance tests below depend on that order.
    int32_t work[4], o[4];
    for (uint32_t j = 0; j < 4; ++j)
        o[j] = ka_ulo_select_kth_copy(v, work, 0, 4, j);
    const int32_t r = std::abs(cal.cal_ref[6] - cal.cal_infinity);
    if (o[3] != p1 || std::abs(o[3] - o[0]) <= r / 24 || std::abs(o[3] - o[2]) < r / 64)
        return 0;
    return p2 - o[2] <= r / 36 ? 1 : 0;
}

// Settles best_cell, use_fv2_peak and, in some cases, the stored peak itself. False means that no
// candidate exists and the search has just been marked as failed. If abort was already set, the
// return is true even with best_cell at -1, so callers must check the index.
bool ka_ulo_af_select_best_cell(ka_ulo_af_cell_stats *c, ka_ulo_af_state *s)
{
    ka_ulo_af_cell_peaks &k = s->peaks;
    const ka_ulo_af_roi &roi = s->roi;
    // Kept because the last step asks whether the cell that was best on entry was a first-sweep
    // candidate, whichever cell the steps between choose.
    const int32_t entry = k.best_cell;
    if (s->force_centre_cell != 0)
    {
        k.best_cell = roi.centre_cell;
        return true;
    }
    // Cells still rising at the end of the sweep.
    for (uint32_t i = 0; i < roi.cells; ++i)
        if (ka_ulo_af_cell_bit(s->active_mask, i) && !ka_ulo_af_cell_bit(k.held_mask, i) && s->deltas.fv1_rise[i] > 0 &&
            (s->analysis.cell_class[i] == 4 || s->run_mode != 3))
            ka_ulo_af_add_candidate(c, s, i);
    if (k.best_cell == -1 && s->abort == 0)
    {
        s->failed_searches = static_cast<uint8_t>(std::min(255, s->failed_searches + 1));
        s->abort = 1, s->peak_found = 0;
        return false;
    }
    const uint32_t *sweep_max = s->trackers.fv1_sweep_max;
    // Walk down the list towards a farther cell with clearly stronger contrast.
    if (k.best_cell >= 0 && k.candidate_count > roi.frac_quarter && !ka_ulo_af_in_cross(roi, static_cast<uint32_t>(k.best_cell)))
    {
        // The ratio of the two filters' maxima that a cell has to exceed; without a window slot a
        // fixed value stands in for the stored one.
        const float g = s->window_slot >= 0 ? s->persistent.slot_floats()[s->window_slot] : 1.2464f;
        const uint32_t *lv = s->tuning.fv_levels;
        // Starts at 1 because entry 0, the highest position, is the best cell so far.
        for (uint32_t j = 1; j < k.candidate_count; ++j)
        {
            const uint32_t n = k.candidate_cells[j];
            const float span = static_cast<float>(lv[5]) - static_cast<float>(lv[4]);
            const float r = span != 0.0f ? std::clamp((static_cast<float>(sweep_max[n]) - static_cast<float>(lv[4])) / span, 0.0f, 1.0f) : 1.0f;
            // The required margin above g shrinks from 0.5 to 0.2 as the maximum climbs between
            // the two levels; halfway it is 0.35, so with g at 1.2464 the ratio must exceed
            // 1.5964. Where the ratio cannot be formed, the cell counts as strong.
            const float v = 0.5f - 0.3f * r;
            const bool strong = s->analysis.spread_factor <= 0.0001f || c->fv2 == nullptr || k.fv2_sweep_max[n] < 1 ||
                                v < static_cast<float>(sweep_max[n]) / static_cast<float>(k.fv2_sweep_max[n]) - g;
            if (ka_ulo_af_cell_bit(s->bright_cells_mask, n))
                continue;
            // Read again for each entry, as best_cell can move during the walk. A farther cell
            // that is not strong must beat the present best by more than a third: against 900 it
            // needs over 1200.
            const uint32_t b = static_cast<uint32_t>(k.best_cell);
            if (Peak1(k, b) < Peak1(k, n))
            {
                if (s->run_mode == 3 && ka_ulo_af_in_cross(roi, n))
                    k.best_cell = static_cast<int32_t>(n);
            }
            else if (strong || static_cast<int64_t>(sweep_max[n]) - sweep_max[b] > static_cast<int64_t>(sweep_max[b]) / 3)
                k.best_cell = static_cast<int32_t>(n);
            if (ka_ulo_af_in_cross(roi, static_cast<uint32_t>(k.best_cell)) || strong)
                break;
        }
    }
    s->use_fv2_peak = 0;
    if (k.best_cell >= 0 && c->fv2 != nullptr && Peak1(k, static_cast<uint32_t>(k.best_cell)) != Peak2(k, static_cast<uint32_t>(k.best_cell)))
        s->use_fv2_peak = ka_ulo_af_prefer_fv2_peak(c, s->active, k, s->trackers);
    // The mean peak of the corner and centre candidates.
    if (s->multi_cell_average != 0 && roi.cells >= 9 && k.best_cell >= 0 && k.candidate_count > 0)
    {
        int64_t sum = 0, n = 0;
        for (uint32_t j = 0; j < k.candidate_count; ++j)
        {
            const uint32_t e = k.candidate_cells[j];
            const bool place = e == roi.centre_cell || std::find(roi.corners, roi.corners + 4, e) != roi.corners + 4;
            if (place && !ka_ulo_af_cell_bit(s->bright_cells_mask, e))
                sum += Peak1(k, e), n += 1;
        }
        if (n != 0)
        {
            const uint32_t b = static_cast<uint32_t>(k.best_cell);
            // The mean replaces the fitted position, so bit 0 of fit_valid is cleared: the stored
            // parabola no longer describes this peak. Bit 1 does the same for filter 2.
            k.fv1_peak_pos[b] = static_cast<int32_t>(sum / n), k.fit_valid[b] &= static_cast<uint8_t>(~1u);
            if (s->use_fv2_peak != 0)
                k.fv2_peak_pos[b] = k.fv1_peak_pos[b], k.fit_valid[b] &= static_cast<uint8_t>(~2u);
        }
    }
    // A cell that gained nothing this sweep keeps the first sweep's peak.
    const bool entry_first = entry >= 0 ? ka_ulo_af_cell_bit(k.first_candidate_mask, static_cast<uint32_t>(entry))
                                        : (k.first_candidate_mask[0] >> 31 & 1u) != 0;
    if (k.best_cell >= 0 && s->trackers.fv1_sweep_gain[k.best_cell] == 0 && entry_first)
    {
        const uint32_t b = static_cast<uint32_t>(k.best_cell);
        k.fv1_peak_pos[b] = k.first_fv1_peak_pos[b], k.fit_valid[b] &= static_cast<uint8_t>(~1u);
    }
    return true;
}

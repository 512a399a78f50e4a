/*
 * Turns per-cell phase shifts into a lens move and steers the focus status with it.
 * ka_ulo_af_pdaf_regions sorts the cells by shift, cuts the area into overlapping regions and
 * condenses each one. ka_ulo_af_pdaf_step then calls ka_ulo_af_pdaf_estimate, which merges the
 * region statistics into one shift, and compares that with a dead band to decide whether to move,
 * finish or hand over. Results are kept in two slots chosen by the lowest bit of the frame
 * counter, so a frame can be compared with the one before it. The region statistics must be filled
 * before a step.
 */
#include "ulo/af/ka_ulo_af_pdaf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// The cast cuts towards zero, so half is added away from zero first: 2.5 gives 3 and -2.5 gives
// -3.
int32_t RoundHalfAway(double v)
{
    return static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

float Nearest(float x)
{
    return x > 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
}

// Adds a value to a ring of the given depth, overwriting the oldest once it is full. The depth
// must not be zero and must stay the same for a given mean, as it sets the wrap point.
void Push(ka_ulo_af_pdaf_mean &m, uint8_t depth, float v)
{
    m.depth = depth;
    m.values[m.next] = v;
    m.next = static_cast<uint8_t>((m.next + 1) % depth);
    m.count = static_cast<uint8_t>(std::min<int>(m.count + 1, depth));
}

// Slots fill from 0, so the first count values are the valid ones, in whatever order. An empty
// mean gives 0.
float MeanOf(const ka_ulo_af_pdaf_mean &m)
{
    if (m.count == 0)
        return 0.0f;
    float sum = 0.0f;
    for (uint32_t i = 0; i < m.count; ++i)
        sum += m.values[i];
    return sum / m.count;
}

// The old values stay in the array but are no longer read, since the count limits the sum.
void ResetMean(ka_ulo_af_pdaf_mean &m)
{
    m.count = m.next = 0;
}

// True for the centre cell and its four direct neighbours.
bool CrossCell(const ka_ulo_af_roi &r, uint32_t i)
{
    return i == r.centre_cell || i == r.cell_above || i == r.cell_below || i == r.cell_left || i == r.cell_right;
}
} // namespace

// qsort order with the largest shift first. Comparing instead of subtracting avoids overflow for
// values far apart.
int ka_ulo_af_compare_shift_desc(const void *a, const void *b)
{
    const int32_t x = static_cast<const ka_ulo_af_pdaf_cells::Entry *>(a)->shift,
                  y = static_cast<const ka_ulo_af_pdaf_cells::Entry *>(b)->shift;
    return x > y ? -1 : (x < y ? 1 : 0);
}

int ka_ulo_af_compare_value_desc(const void *a, const void *b)
{
    const float x = static_cast<const ka_ulo_af_pdaf_rank *>(a)->value,
                y = static_cast<const ka_ulo_af_pdaf_rank *>(b)->value;
    return x > y ? -1 : (x < y ? 1 : 0);
}

// Condenses the cells of one region. The pairs must come sorted by falling shift: the function
// adds up their confidences in that order and reads shifts where the running total passes 15 % and
// 42 % of the full confidence. With n of 0 it leaves the region untouched.
void ka_ulo_af_pdaf_region_stats(const ka_ulo_af_pdaf_cells *a, const ka_ulo_af_pdaf_cells::Entry *pairs, uint16_t n,
                                 ka_ulo_af_pdaf_region *g)
{
    if (n == 0)
        return;
    // A cell index outside the arrays counts as confidence 0 instead of being read.
    const auto conf = [&](uint32_t j) {
        const uint32_t i = pairs[j].index;
        return i < ka_ulo_af_pdaf_max_cells ? static_cast<int64_t>(a->confidences[i]) : 0;
    };
    const auto sat = [&](uint32_t j) {
        const uint32_t i = pairs[j].index;
        return i < ka_ulo_af_pdaf_max_cells ? static_cast<double>(a->saturation[i]) : 0.0;
    };
    const int64_t W = 255 * static_cast<int64_t>(n);
    // Both marks refer to a confidence of 255 in every cell, not to the total reached. For 100
    // cells, W is 25500, L about 3825 and U about 10710, so weak regions may never reach them.
    const int64_t L = static_cast<int64_t>(n * 0.15 * 255), U = static_cast<int64_t>(n * 0.42 * 255);
    int64_t C = 0, cw = 0;
    uint32_t m = 0, count42 = 0;
    double cs = 0, bw = 0, bs = 0, saturation = 0;
    float fL = 0.0f, fU = 0.0f;
    int32_t k = -1;
    for (uint32_t j = 0; j < n; ++j)
    {
        const int64_t c = conf(j), s = pairs[j].shift, before = C;
        C += c;
        if (C < U)
            ++count42;
        if (C < L)
            ++m;
        saturation += sat(j);
        // Cells with a confidence of 50 or less do not enter the confident mean, though they still
        // advance the running total.
        if (c > 50)
            cw += c, cs += static_cast<double>(c) * s;
        // Only cells whose span of the running total overlaps the band from L to U count here,
        // each with the share that lies inside it.
        if (before < U && C > L && c > 0)
        {
            float f = 1.0f;
            // The cell crossing the low mark counts with its part above it: with c = 100 and C = L
            // + 30, f is 0.3.
            if (before < L)
                f = fL = static_cast<float>(C - L) / static_cast<float>(c);
            if (C >= U)
            {
                fU = 1.0f - static_cast<float>(C - U) / static_cast<float>(c);
                // If one cell crosses both marks, its share is the whole band width over its
                // confidence.
                f = before < L ? static_cast<float>(U - L) / static_cast<float>(c) : fU;
            }
            bw += std::trunc(static_cast<double>(c) * f);
            bs += std::trunc(static_cast<double>(c) * s * f);
        }
        // Remembers the cell that reaches the 42 % mark; k stays -1 when the total falls short.
        if (before < U && C >= U && k < 0)
            k = static_cast<int32_t>(j);
    }
    const int64_t T = C;
    g->count42 = count42;
    // A fractional position: 12 cells below the mark and fL = 0.3 give 12.7, which at() cuts to
    // entry 12, the crossing cell.
    g->index15 = static_cast<float>(m) + 1.0f - fL;
    float e = static_cast<float>(count42) + 1.0f - fU;
    // Clamped to the last pair, because the position can exceed n when a mark was not reached.
    const auto at = [&](float idx) { return pairs[std::min<uint32_t>(static_cast<uint32_t>(idx), n - 1u)].shift; };
    g->shift15 = at(g->index15);
    // The upper end T - L lies beyond U only if the total exceeds 15 % plus 42 %, hence the 57 %.
    if (T > static_cast<int64_t>(n * 0.57 * 255) && count42 + 1u < n && k >= 0)
    {
        // The band reaches on from the 42 % point to the total less the low end.
        const int64_t ck = conf(static_cast<uint32_t>(k));
        int64_t level = 0;
        for (uint32_t j = 0; j <= static_cast<uint32_t>(k); ++j)
            level += conf(j);
        // The part of cell k above the 42 % mark, complementing what the first loop counted. If
        // the total passes the mark by 40 with a cell of 100, 0.4 is added here and 0.6 was
        // counted before.
        const float fk = ck != 0 ? static_cast<float>(level - U) / static_cast<float>(ck) : 1.0f;
        const double wk = std::trunc(static_cast<double>(ck) * fk);
        bw += wk, bs += wk * pairs[k].shift;
        e = static_cast<float>(count42) + 1.0f;
        const int64_t goal = T - L;
        for (uint32_t j = static_cast<uint32_t>(k) + 1; j + 1 < n && level < goal; ++j)
        {
            const int64_t c = conf(j);
            float f = 1.0f;
            // The cell that reaches the goal counts only up to it.
            if (level + c >= goal)
                f = c != 0 ? static_cast<float>(goal - level) / static_cast<float>(c) : 1.0f;
            const double w = std::trunc(static_cast<double>(c) * f);
            bw += w, bs += w * pairs[j].shift;
            e += f;
            level += c;
        }
    }
    g->band_end_shift = at(e);
    g->confidence_ratio = std::min(0.8f, static_cast<float>(T) / static_cast<float>(W));
    g->mean_saturation = static_cast<float>(saturation / static_cast<double>(W));
    // Scaling by the confidence ratio pulls weak regions towards zero: a mean of 20 at a ratio of
    // 0.5 becomes 10.
    g->confident_mean = static_cast<float>(cw != 0 ? cs / static_cast<double>(cw) : cs) * g->confidence_ratio;
    g->band_mean = static_cast<float>(bw != 0 ? bs / bw : bs) * g->confidence_ratio;
    // The shift at the 15 % mark is an upper limit for the confident mean.
    if (count42 < n)
        g->confident_mean = std::min(g->confident_mean, static_cast<float>(at(g->index15)));
}

// Builds the region grid in e and returns the number of regions, 0 for missing or unusable input.
// It reorders a->entries and uses b->entries as scratch space that each region overwrites.
uint16_t ka_ulo_af_pdaf_regions(const ka_ulo_af_roi *r, ka_ulo_af_pdaf_cells *a, ka_ulo_af_pdaf_cells *b,
                                ka_ulo_af_pdaf_estimator *e)
{
    if (r == nullptr || r->pdaf_cells == 0 || a == nullptr || b == nullptr || e == nullptr)
        return 0;
    e->regions_per_row = e->region_rows = 0;
    const uint32_t cells = std::min<uint32_t>(r->pdaf_cells, ka_ulo_af_pdaf_max_cells);
    // Sorting once is enough: picking cells in this order keeps each region sorted, as the
    // statistics need. Rows, columns and confidences are looked up by cell index and are not
    // affected.
    std::qsort(a->entries, cells, sizeof(a->entries[0]), ka_ulo_af_compare_shift_desc);
    const uint32_t mw = r->pdaf_min_width, mh = r->pdaf_min_height, width = r->pdaf_width, height = r->pdaf_height;
    const uint32_t need = mw * mh;
    if (mw == 0 || mh == 0 || need > ka_ulo_af_pdaf_max_cells)
        return 0;
    // A zero step gives one region that way; at most 28 regions have entries.
    const uint32_t sx = static_cast<uint32_t>(RoundHalfAway(mw * 0.4)), sy = static_cast<uint32_t>(RoundHalfAway(mh * 0.4));
    uint32_t count = 0;
    // Regions overlap, as the step is 0.4 of their size. A width of 9 with regions 5 wide gives a
    // step of 2 and starts at 0, 2 and 4.
    for (uint32_t y0 = 0; y0 + mh <= height && count < ka_ulo_af_pdaf_region_count; y0 += sy)
    {
        e->region_rows += 1;
        for (uint32_t x0 = 0; x0 + mw <= width && count < ka_ulo_af_pdaf_region_count; x0 += sx)
        {
            ka_ulo_af_pdaf_region &g = e->regions[count++];
            // Needed for a region without cells, for which the statistics return before writing
            // anything.
            g.count42 = 0, g.band_mean = 0, g.mean_saturation = 0, g.confident_mean = 0;
            uint16_t n = 0;
            for (uint32_t j = 0; j < cells && n < need; ++j)
            {
                const uint32_t idx = a->entries[j].index;
                if (idx >= ka_ulo_af_pdaf_max_cells)
                    continue;
                const uint32_t row = a->rows[idx], column = a->columns[idx];
                if (row >= y0 && row < y0 + mh && column >= x0 && column < x0 + mw)
                    b->entries[n++] = a->entries[j];
            }
            ka_ulo_af_pdaf_region_stats(a, b->entries, n, &g);
            // Without this break a step of 0 would repeat the same region until the limit.
            if (sx == 0)
                break;
        }
        if (sy == 0)
            break;
    }
    // Regions are numbered row by row, so this quotient is what later turns a region number back
    // into row and column.
    e->regions_per_row = e->region_rows != 0 ? count / e->region_rows : 0;
    return static_cast<uint16_t>(count);
}

// Classes a region by its place in the grid: 2 in the centre, 0 in a corner, 1 elsewhere. An empty
// grid gives 1.
uint32_t ka_ulo_af_region_class(uint32_t r, uint32_t w, uint32_t h)
{
    if (w == 0 || h == 0)
        return 1;
    const uint32_t column = r % w, row = r / w;
    // An even side has two middle columns or rows. A grid 4 wide and 3 high has its centre at
    // columns 1 and 2 of row 1, and corners 0, 3, 8 and 11.
    const uint32_t cw = w % 2 == 1 ? 1 : 2, ch = h % 2 == 1 ? 1 : 2;
    const uint32_t cx = (w - std::min(cw, w)) / 2, cy = (h - std::min(ch, h)) / 2;
    // Tested before the corners, so in a 2 by 2 grid every region counts as centre.
    if (column >= cx && column < cx + cw && row >= cy && row < cy + ch)
        return 2;
    if (r == 0 || r == w - 1 || r == (h - 1) * w || r == w * h - 1)
        return 0;
    return 1;
}

// Chooses which region's shift to use when enough regions are valid, preferring those near the
// centre to the plain maximum. The rank array must be indexed by region number, because best is
// used both as a slot and as a region.
float ka_ulo_af_pdaf_pick_region(const ka_ulo_af_pdaf_estimator *e, uint32_t R, uint32_t best,
                                 const ka_ulo_af_pdaf_tuning &t)
{
    const float v = e->rank[best].value;
    // With few usable regions the maximum stands: for R = 12, at most 3 of kind 2 and at most 4
    // valid.
    if (e->kind2_regions <= R / 4 && e->valid_regions <= R / 3)
        return v;
    ka_ulo_af_pdaf_rank sorted[ka_ulo_af_pdaf_region_count];
    // A copy is sorted, so the rank array stays indexed by region. As values fall, the first match
    // in the loops below is the largest of its class.
    std::memcpy(sorted, e->rank, sizeof(sorted[0]) * R);
    std::qsort(sorted, R, sizeof(sorted[0]), ka_ulo_af_compare_value_desc);
    const uint32_t w = e->regions_per_row, h = e->region_rows;
    const auto cls = [&](const ka_ulo_af_pdaf_rank &k) { return ka_ulo_af_region_class(k.region, w, h); };
    // Without centre preference, a centre region of either valid kind or a class 1 region of kind
    // 2 wins, whichever has the larger value; corners are passed over.
    if (t.centre_first == 0)
    {
        for (uint32_t i = 0; i < R; ++i)
            if ((cls(sorted[i]) == 2 && sorted[i].kind != 0) || (cls(sorted[i]) == 1 && sorted[i].kind == 2))
                return sorted[i].value;
        return v;
    }
    // With centre preference the order is centre, then class 1, and the maximum is kept if it
    // already lies in the better class.
    if (ka_ulo_af_region_class(best, w, h) == 2)
        return v;
    for (uint32_t i = 0; i < R; ++i)
        if (cls(sorted[i]) == 2 && sorted[i].kind != 0)
            return sorted[i].value;
    if (ka_ulo_af_region_class(best, w, h) == 1)
        return v;
    for (uint32_t i = 0; i < R; ++i)
        if (cls(sorted[i]) == 1 && sorted[i].kind != 0)
            return sorted[i].value;
    return v;
}

// Merges the region statistics into e.shift[p] and returns how good the result is: 0 for no valid
// region, 2 if at least one is of kind 2, otherwise 1. Slot q still holds the values of the other
// parity and is only read. The first loop gives each region an estimate, the second corrects and
// ranks them.
uint32_t ka_ulo_af_pdaf_estimate(ka_ulo_af_state *s, int32_t pos, uint32_t p, int32_t moved,
                                 const ka_ulo_af_pdaf_tuning &t)
{
    ka_ulo_af_pdaf_estimator &e = s->pdaf;
    const uint32_t q = p ^ 1u;
    const uint32_t R = std::min<uint32_t>(s->pdaf_regions, ka_ulo_af_pdaf_region_count);
    const uint32_t need = static_cast<uint32_t>(s->roi.pdaf_min_width) * s->roi.pdaf_min_height;
    const ka_ulo_af_lens_calibration &cal = s->active;
    const float span = static_cast<float>(cal.cal_ref[6] - cal.cal_infinity);
    // Only the slot of this parity is cleared.
    e.parity[p] = {0.0f, 0.0f, 0};
    e.confident = {0.0f, 0.0f};
    float g_of[ka_ulo_af_pdaf_region_count] = {};
    for (uint32_t k = 0; k < R; ++k)
    {
        ka_ulo_af_pdaf_region &r = e.regions[k];
        const float c = r.confidence_ratio;
        // Maps the confidence ratio to a weight from -1 to 1: 0.12 or less gives about -1, 0.42
        // gives 0 and 0.57 or more gives about 1.
        const float g = c > 0.42f ? std::min(c - 0.42f, 0.15f) * 6.6667f : std::max(c - 0.42f, -0.3f) * 3.33333f;
        g_of[k] = g;
        uint32_t kind;
        // A weight of 1 uses the band mean alone and 0 the confident mean alone; a negative weight
        // moves away from the band mean.
        float v = (1.0f - g) * r.confident_mean + g * r.band_mean;
        // Kind 2 means the 42 % mark was reached before the region's cells ran out, kind 1 is a
        // weaker but usable region, and kind 0 is left out.
        if (r.count42 < need)
            kind = 2;
        else if (static_cast<uint32_t>(r.index15) >= need)
            kind = 0, v = 0.0f;
        else
        {
            // Two clearly opposite shifts contradict each other, so the region is rejected. With a
            // span of 500, both must exceed 15 in size.
            const float limit = 0.03f * span;
            const float cm = std::trunc(r.confident_mean);
            if (std::fabs(static_cast<float>(r.shift15)) > limit && std::fabs(cm) > limit &&
                ((r.shift15 > 0 && cm < 0) || (r.shift15 < 0 && cm > 0)))
                kind = 0;
            else if (c > t.min_confidence)
                kind = 1;
            else
                kind = 0, v = 0.0f;
        }
        r.est_value[p] = v, r.est_weight[p] = g, r.est_kind[p] = kind;
        // Smoothing over time applies only in status 3; otherwise the histories are emptied, so
        // that values from another phase do not mix in.
        if (s->output.status == 3 && s->result_updated == 0)
        {
            if (kind != 0)
            {
                // The mean of the squares is kept beside the mean, because their difference m3 -
                // m1 * m1 is the variance.
                Push(r.long_mean, 11, v), Push(r.short_mean, 3, v), Push(r.square_mean, 11, v * v);
                const float m1 = MeanOf(r.long_mean), m2 = MeanOf(r.short_mean), m3 = MeanOf(r.square_mean);
                // Rounding can leave the variance a little below zero.
                const float sd = std::sqrt(std::max(0.0f, m3 - m1 * m1));
                r.up_count = v > m1 + sd ? r.up_count + 1.0f : 0.0f;
                r.down_count = m1 - sd > v ? r.down_count + 1.0f : 0.0f;
                // A value cannot be above and below the band at once, so this takes four outliers
                // in a row on one side. The estimate then jumps to the short mean, which follows a
                // real change faster.
                if (r.up_count + r.down_count > 3.0f)
                    r.blend_countdown = 11, r.est_value[p] = m2;
                else if (r.blend_countdown > 0)
                {
                    // Fades back from the short to the long mean: at a countdown of 5 the short
                    // one counts 5/11 and the long one 6/11.
                    const float f = r.blend_countdown / 11.0f;
                    r.est_value[p] = (1.0f - f) * m1 + f * m2;
                    r.blend_countdown -= 1;
                }
                else
                    r.est_value[p] = m1;
            }
        }
        else
        {
            ResetMean(r.long_mean), ResetMean(r.short_mean), ResetMean(r.square_mean);
            s->result_updated = 0;
        }
        if (kind != 0)
        {
            // Regions with a weight of 0 or less add nothing to the common mean.
            e.parity[p].mean += std::max(0.0f, g) * r.est_value[p];
            e.parity[p].weight += std::max(0.0f, g);
        }
        const float w = std::clamp(g + 1.0f, 0.0f, 1.0f);
        e.confident.mean += w * r.confident_mean;
        e.confident.weight += w;
    }
    // The mean is formed only if the weights round to at least 1, which also rules out a division
    // by zero.
    if (std::trunc(e.parity[p].weight + 0.5f) > 0)
    {
        e.parity[p].mean /= e.parity[p].weight;
        e.parity[p].valid = 2;
        if (e.confident.weight > 0.0f)
            e.confident.mean /= e.confident.weight;
    }
    // Regions skipped below keep kind 0, which the later choice treats as unusable.
    std::memset(e.rank, 0, sizeof(e.rank));
    e.kind2_regions = e.valid_regions = 0;
    float best = -65536.0f;
    int32_t best_region = -1;
    uint32_t code = 0;
    const float M = e.parity[p].mean;
    for (uint32_t k = 0; k < R; ++k)
    {
        ka_ulo_af_pdaf_region &r = e.regions[k];
        const float g = g_of[k];
        float v = r.est_value[p];
        // The comparison with the other slot makes sense only while both cover the same area.
        if (s->roi.roi_changed == 0)
        {
            const float d = e.parity[p].mean - e.parity[q].mean;
            const float den = r.est_value[p] - r.est_value[q];
            const float sign = d > 0.0f ? 1.0f : -1.0f;
            // Compares the expected change with the region's own. A move of 10, a common change of
            // 6 and a region going from 10 to 30 give a = 10 / 20 = 0.5.
            const float a = den != 0.0f
                                ? std::clamp(std::max(static_cast<float>(moved), std::fabs(d)) * sign / den, 0.0f, 1.0f)
                                : 0.0f;
            const float w1 = std::max(0.0f, g * a), w2 = std::max(0.0f, (1.0f - a) * g);
            // With a = 0.5 the smaller of the two estimates and the current one count equally, so
            // 10 and 30 give 20. A weight of 0 or less leaves the estimate as it is.
            if (w1 + w2 > 0.0001f)
                v = (std::min(r.est_value[p], r.est_value[q]) * w2 + r.est_value[p] * w1) / (w1 + w2);
        }
        const uint32_t kind = r.est_kind[p];
        if (kind == 0)
            continue;
        code = ((kind & 2) != 0 || (code & 2) != 0) ? 2 : 1;
        e.valid_regions += 1;
        if (kind == 2)
            e.kind2_regions += 1;
        const float c = r.confidence_ratio;
        const float cw = c >= 1.0f ? 1.0f : (c <= 0.57f ? 0.0f : (c - 0.57f) / 0.43f);
        const float n = r.band_end_shift <= 0 ? static_cast<float>(r.band_end_shift) : 0.0f;
        const float den = static_cast<float>(r.band_end_shift) + M;
        // Lowers the value or leaves it, since n is never positive. With M = -10, a band end of
        // -30 and a ratio of 0.785, the change is 0.25 * -30 * 0.5 = -3.75.
        if (den != 0.0f)
            v += std::max(0.0f, M / den) * n * cw;
        float F;
        if (std::trunc(e.parity[p].weight + 0.5f) > 0)
        {
            const float sw = r.mean_saturation >= 0.1f ? 1.0f : (r.mean_saturation <= 0.0f ? 0.0f : r.mean_saturation / 0.1f);
            // The share of the common mean grows with low confidence and with saturation. At g =
            // 0.4 without saturation it is 0.6; from a mean saturation of 0.1 it is complete.
            const float b = std::min(1.0f, 1.0f - std::max(0.0f, g) + sw);
            F = (1.0f - b) * v + b * M;
        }
        else
            F = e.confident.mean;
        // Limits the target, not the shift, to the calibrated range: at position 400 with a
        // highest position of 500, a shift of 150 becomes 100.
        const int64_t y = static_cast<int64_t>(Nearest(F)) + pos;
        if (y > cal.cal_highest)
            F = static_cast<float>(cal.cal_highest - pos);
        else if (y < cal.cal_lowest)
            F = static_cast<float>(cal.cal_lowest - pos);
        r.final_shift = F;
        // Stored under the region number, as ka_ulo_af_pdaf_pick_region expects.
        e.rank[k] = {F, g, kind, k};
        if (F > best)
            best = F, best_region = static_cast<int32_t>(k);
    }
    if (best_region >= 0 && R >= 9)
        best = ka_ulo_af_pdaf_pick_region(&e, R, static_cast<uint32_t>(best_region), t);
    e.shift[p] = code != 0 ? static_cast<int32_t>(Nearest(best)) : 0;
    return code;
}

// Issues the final move and enters status 3. It applies no limit to the shift, so the caller must
// pass one that fits the lens range.
void ka_ulo_af_pdaf_finish(ka_ulo_af_state *s, int32_t pos, int32_t shift)
{
    s->output.next_vcm = pos + shift;
    s->output.action = 1;
    s->output.status = 3;
    s->peak_found = 1;
    s->peaks.best_cell = -1;
    if (s->roi.roi_from_face != 0)
    {
        ka_ulo_af_copy_rect(&s->prev_roi, &s->step_ref_roi);
        s->step_reselect = 1;
    }
}

ka_ulo_af_pdaf_tuning ka_ulo_af_pdaf_tuning_from(const ka_ulo_af_tuning_fields &f)
{
    ka_ulo_af_pdaf_tuning t;
    t.idle_band = f.f0;
    // These two fields carry the bit pattern of a float; a cast would convert the integer value
    // instead.
    std::memcpy(&t.focused_band, &f.w1_bits, 4);
    std::memcpy(&t.min_confidence, &f.w2_bits, 4);
    t.centre_first = f.flag_a;
    t.with_faces = f.flag_b;
    return t;
}

// Runs one frame of phase focusing. It may set the next lens position and the status, and returns
// -1 or 1 as a direction or 0 for none; a positive shift gives -1. The flags hold, blocked and
// handover carry decisions over to later frames and are cleared when the region no longer comes
// from the caller.
int32_t ka_ulo_af_pdaf_step(ka_ulo_af_state *s, int32_t pos, int32_t direction)
{
    ka_ulo_af_pdaf_estimator &e = s->pdaf;
    const ka_ulo_af_pdaf_tuning t = ka_ulo_af_pdaf_tuning_from(s->tuning);
    ka_ulo_af_result &out = s->output;
    const ka_ulo_af_roi &roi = s->roi;
    const bool face_off = roi.roi_from_face != 0 && (t.with_faces == 0 || s->face_attribute == 8);
    if (s->af_mode == 7 || roi.pdaf_cells == 0 || face_off || e.disabled != 0)
    {
        // Status 5 belongs to a phase move under way, so it is ended when faces rule the method
        // out.
        if (out.status == 5 && face_off)
            ka_ulo_af_reset_search(s);
        return 0;
    }
    const uint8_t m = s->motion_history[s->frame_counter & 1];
    // Widens the dead band from 1 to 3 times with motion: 57 gives 1 + 2 * 43 / 86 = 2.
    const float mf = m >= 100 ? 3.0f : (m <= 14 ? 1.0f : 1.0f + 2.0f * (m - 14) / 86.0f);
    bool unstable = false;
    if (roi.roi_from_caller == 0)
        e.hold = e.blocked = e.handover = 0;
    else
    {
        if (e.blocked != 0)
            return 0;
        if (out.status == 0 || out.status == 5)
        {
            unstable = ka_ulo_af_scene_unstable(s->change_scale, s->frame_counter, s) != 0;
            if (!unstable)
            {
                e.hold = 0;
                // Checks that a lens move really changed the focus values. If too few cells
                // changed, or none of the centre cross, phase focusing is blocked and the
                // direction of travel is returned.
                if (pos != s->prev_position && s->deltas.fv1_change_rel != nullptr)
                {
                    uint32_t changed = 0;
                    bool cross = false;
                    for (uint32_t i = 0; i < roi.cells; ++i)
                    {
                        const bool bright = s->bright_cells_mask != nullptr &&
                                            (s->bright_cells_mask[i >> 5] & (1u << (i & 31))) != 0;
                        if (!bright && s->deltas.fv1_change_rel[i] > 12)
                            ++changed, cross = cross || CrossCell(roi, i);
                    }
                    if (changed < roi.frac_quarter || !cross)
                    {
                        e.blocked = 1;
                        ka_ulo_af_reset_search(s);
                        return pos > s->prev_position ? 1 : (pos < s->prev_position ? -1 : 0);
                    }
                }
            }
        }
        if (e.hold != 0)
            return 0;
    }
    if (e.handover != 0)
        return 0;
    const uint32_t p = static_cast<uint32_t>(s->frame_counter) & 1u, q = p ^ 1u;
    const int32_t moved = std::abs(pos - s->prev_position);
    const uint32_t code = ka_ulo_af_pdaf_estimate(s, pos, p, moved, t);
    const float sh = static_cast<float>(e.shift[p]);
    const ka_ulo_af_lens_calibration &cal = s->active;
    const float span = static_cast<float>(cal.cal_ref[6] - cal.cal_infinity);
    // The shift counts as settled between lo and hi. They are set as fractions of the lens span
    // and scaled to lens units further down.
    float hi, lo, ratio = 0.0f;
    if (out.status >= 1 && out.status <= 4)
    {
        ratio = std::fabs(sh) > 0.0001f ? e.parity[p].mean / sh : 0.0f;
        const uint32_t b = s->brightness_history[std::max(s->frame_counter, 0) % 4];
        // Falls from 2.7 at a brightness of 10 or less to 1.65 at 100, and is 1 above that.
        const float bf = b > 100 ? 1.0f : (b == 100 ? 1.65f : (b <= 10 ? 2.7f : 2.7f - 1.05f * (b - 10.0f) / 90.0f));
        float sf;
        const uint32_t d = s->tuning.step_divisor_base;
        // Handling 2048 and above first keeps the divisor below from becoming zero, and the test
        // on d keeps the unsigned difference from wrapping.
        if (s->step_base >= 2048)
            sf = 4.0f;
        else
            sf = d >= s->step_base ? 1.0f : 1.0f + 3.0f * static_cast<float>(s->step_base - d) / static_cast<float>(2048 - d);
        if (s->scene_flag != 0)
            sf = 1.0f;
        // Only a common mean of opposite sign to the shift widens the upper limit: a ratio of -0.5
        // gives a factor of 1.5, at most 2.
        hi = 0.04f * std::clamp(1.0f - ratio, 1.0f, 2.0f) * bf * sf * t.focused_band;
        lo = -0.03f * bf * sf * t.focused_band;
        e.pos_seen = e.neg_seen = 0;
    }
    else if (out.status == 0)
    {
        hi = 0.0125f * t.idle_band, lo = -0.01f * t.idle_band;
        e.pos_seen = e.neg_seen = 0;
    }
    else
    {
        if (e.neg_seen == 0 && e.pos_seen == 0)
            (sh < 0.0f ? e.neg_seen : e.pos_seen) = 1;
        // The remembered side changes only when the shift passes 2.5 % of the span the other way,
        // or 10 for a span of 400. This keeps noise from flipping it.
        const float g2 = 2.0f * 0.0125f * span;
        if (e.neg_seen != 0 && sh > g2)
            e.neg_seen = 0, e.pos_seen = 1;
        else if (e.pos_seen != 0 && sh < -g2)
            e.pos_seen = 0, e.neg_seen = 1;
        // The limit is five times narrower on the side the lens is heading for, so going on is
        // easy and turning back needs a clear shift.
        if (e.neg_seen != 0)
            hi = 0.0125f, lo = -0.0025f;
        else
            hi = 0.0025f, lo = -0.0125f;
        hi *= t.idle_band, lo *= t.idle_band;
    }
    // With a span of 400 and factors of 1, the idle limits become 5 and -4.
    hi *= span * mf, lo *= span * mf;
    float x1 = 0.0f, x2 = 0.0f;
    // Outside an unstable scene both stay 0, and the hold test further down can then not succeed.
    if (roi.roi_from_caller != 0 && unstable && (out.status == 0 || out.status == 5))
        x1 = std::max(static_cast<float>(s->step >> 1), hi), x2 = std::min(static_cast<float>((-s->step) >> 1), lo);
    bool quiet = false;
    if (lo < sh && sh < hi)
        quiet = true;
    else if (!ka_ulo_af_roi_valid(&roi))
    {
        uint32_t inside = 0;
        for (uint32_t k = 0; k < std::min<uint32_t>(s->pdaf_regions, ka_ulo_af_pdaf_region_count); ++k)
        {
            const float f = Nearest(e.regions[k].final_shift);
            if (e.regions[k].est_kind[p] != 0 && f > lo && f < hi)
                ++inside;
        }
        // Three quarters of all regions must be inside, for example 9 of 12; rejected regions
        // count against it.
        quiet = inside >= ((3 * s->pdaf_regions) >> 2);
    }
    if (quiet)
        e.shift[p] = 0, e.pos_count = e.neg_count = 0;
    else if (out.status == 3)
    {
        // In status 3 a shift must persist: three of the same sign are counted and suppressed, and
        // the fourth goes through and restarts the count.
        if (e.neg_count >= 3 || e.pos_count >= 3)
            e.pos_count = e.neg_count = 0;
        else
        {
            (e.shift[p] > 0 ? e.pos_count : e.neg_count) += 1;
            e.shift[p] = 0;
        }
    }
    int32_t sv = e.shift[p];
    const int32_t tv = e.shift[q];
    int32_t dir = sv > 0 ? -1 : 1;
    const float nhi = Nearest(hi), nlo = Nearest(lo);
    // A move needs this or the previous frame's shift outside the band; both inside count as
    // settled.
    if (!(static_cast<float>(std::max(sv, tv)) <= nhi && static_cast<float>(std::min(sv, tv)) >= nlo))
    {
        // When the common mean points the other way, it reduces the shift, but not below the upper
        // limit: 30 with a mean of -12 and a limit of 20 gives 20.
        if (ratio < -0.0001f && static_cast<float>(sv) > nhi)
            e.shift[p] = sv = static_cast<int32_t>(std::max(hi, static_cast<float>(sv) + e.parity[p].mean));
        // In an unstable scene a small shift is not acted on; the hold lasts until the scene is
        // found stable.
        if (Nearest(x1) > static_cast<float>(std::max(sv, tv)) && static_cast<float>(std::min(sv, tv)) > Nearest(x2))
        {
            e.hold = 1;
            out.status = 0;
            return 0;
        }
        if (direction == 0)
        {
            if (out.status == 0)
            {
                out.if_LFR = 0;
                out.next_vcm = pos + sv;
                out.action = 1;
                out.status = 5;
            }
            else if (out.status == 3)
            {
                // A finished focus is restarted only for a region that was not set by the caller.
                if (roi.roi_from_caller == 0)
                    ka_ulo_af_pdaf_finish(s, pos, sv);
            }
            else
            {
                out.next_vcm = pos + sv;
                out.action = 1;
            }
            return dir;
        }
    }
    int32_t r = 0;
    // The shift has settled with a valid estimate. With a caller's region and a lens at rest, the
    // search is reset and takes over with the direction; otherwise the focus is finished.
    if (out.status == 5 && code != 0)
    {
        if (roi.roi_from_caller != 0 && pos == s->prev_position)
        {
            e.handover = 1;
            ka_ulo_af_reset_search(s);
            r = dir;
        }
        else
            ka_ulo_af_pdaf_finish(s, pos, e.shift[p]);
    }
    else if (out.status == 5)
    {
        // Returns to status 4 if that was the last one, instead of starting a new search.
        if (s->last_status == 4)
        {
            out.next_vcm = e.shift[p] + pos;
            out.status = 4;
            out.action = 1;
            s->peak_found = 1;
        }
        else
            ka_ulo_af_reset_search(s);
    }
    else if (out.status == 0 && code == 2)
    {
        // A kind 2 estimate is good enough to finish directly from idle; the weaker code 1 only
        // enters status 5 and waits for another frame.
        if (roi.roi_from_caller == 0)
            ka_ulo_af_pdaf_finish(s, pos, e.shift[p]);
        else
            e.handover = 1, r = dir;
    }
    else if (out.status == 0 && code == 1)
        out.status = 5;
    // Worked out again, since the shift may have been changed or zeroed. Up to 1.25 % of the span,
    // or 5 for a span of 400, only a handover still returns a direction.
    dir = e.shift[p] > 0 ? -1 : 1;
    return std::abs(e.shift[p]) > static_cast<int32_t>(Nearest(span * 0.0125f)) ? dir : r;
}


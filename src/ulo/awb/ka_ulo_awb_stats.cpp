// White balance statistics gathering: the usable cells of the statistics grid with their ratios, histograms,
// plain, weighted and power sums, the brightest cell, the cell hull, the colour-spread factor and the quick
// grey-world average.
#include "imath/ka_ulo_hull.h"
#include "ulo/awb/ka_ulo_awb_state.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>

namespace
{
// The middle input's grid, or null when it has no cells or a zero side. Both gathering functions
// treat null as a failed run, and the cell test answers it with 255.
const ka_ulo_rgbs_grid *MiddleGrid(const ka_ulo_statistics *set)
{
    if (set == nullptr || set->inputs == nullptr || set->num_inputs == 0)
        return nullptr;
    const ka_ulo_rgbs_grid *g = set->inputs[ka_ulo_stats_middle_index(set)].rgbs_grid;
    return g != nullptr && g->cells != nullptr && g->width > 0 && g->height > 0 ? g : nullptr;
}

// The window of the middle grid, cut at the state's cell room.
template <typename F> void ForWindow(const ka_ulo_rgbs_grid *g, const ka_ulo_awb_params &p, F &&f)
{
    const uint32_t w = g->width, h = g->height;
    // Margins that together reach the width or height leave no window. Past this test the unsigned
    // subtractions in the loop bounds would wrap around: a width of 64 with margins 32 and 32
    // visits nothing.
    if (p.margin_left + p.margin_right >= w || p.margin_top + p.margin_bottom >= h)
        return;
    for (uint32_t y = p.margin_top; y < h - p.margin_bottom; ++y)
        for (uint32_t x = p.margin_left; x < w - p.margin_right; ++x)
        {
            const uint32_t cell = y * w + x;
            // Cell numbers only rise along the walk, so the first one beyond the room ends it
            // altogether. On a grid 128 wide, nothing is visited from row 78, column 16 on (78 *
            // 128 + 16 = 10000).
            if (cell >= ka_ulo_awb_max_cells)
                return;
            f(cell);
        }
}
} // namespace

uint32_t ka_ulo_awb_green_floor(const ka_ulo_statistics *set, const ka_ulo_awb_state *s)
{
    // Without inputs the exposure counts as 1, so the floor is then slope plus offset.
    float e = 1.0f;
    if (set != nullptr && set->inputs != nullptr && set->num_inputs > 0)
        e = ka_ulo_exposure_product(set->inputs[ka_ulo_stats_middle_index(set)].exposure);
    const float v = e * s->params.green_floor_slope + s->params.green_floor_offset + 0.5f;
    // The added half turns the truncating cast into rounding. The clamp comes before the cast
    // because a negative float has no valid unsigned value.
    return static_cast<uint32_t>(std::clamp(v, 0.0f, 32.0f));
}

// Gives the index of the first input whose cell passes every test, not the best one, so the order
// of the inputs decides which exposure serves a cell.
uint8_t ka_ulo_awb_cell_test(const ka_ulo_statistics *set, const ka_ulo_awb_state *s, uint32_t cell, uint32_t floor,
                             uint32_t ceiling)
{
    const ka_ulo_rgbs_grid *middle = MiddleGrid(set);
    if (middle == nullptr)
        return ka_ulo_awb_no_input;
    // With at most 255 inputs the highest index is 254, which fits the returned byte and cannot be
    // mistaken for the "no input" value 255.
    const uint32_t n = std::min<uint32_t>(set->num_inputs, ka_ulo_awb_no_input);
    for (uint32_t i = 0; i < n; ++i)
    {
        const ka_ulo_rgbs_grid *g = set->inputs[i].rgbs_grid;
        // Another input's grid only serves when it has the middle grid's cells.
        if (g == nullptr || g->cells == nullptr || g->width != middle->width || g->height != middle->height)
            continue;
        const uint8_t *c = g->cells + 5ull * cell;
        const uint32_t gr = c[0], r = c[1], b = c[2], gb = c[3], sat = c[4];
        const uint32_t green = (gr + gb) >> 1;
        // Both green limits are exclusive, so a green of 0 never passes, whatever the floor. Red
        // and blue are held only to the ceiling here; their lower limits follow from the ratios
        // below.
        if (sat > s->params.saturation_limit || !(floor < green && green < ceiling) || r >= ceiling || b >= ceiling)
            continue;
        // The ratio limits are in 1024ths, and cross-multiplying avoids a division. With limits of
        // 2048 and 102 and a green of 100, red passes from 10 (10240 > 10200) to 199; 200 fails
        // because 204800 is not below 204800.
        const uint64_t r10 = static_cast<uint64_t>(r) * 1024, b10 = static_cast<uint64_t>(b) * 1024;
        if (r10 > static_cast<uint64_t>(green) * s->ratio_limits[2] &&
            b10 > static_cast<uint64_t>(green) * s->ratio_limits[3] &&
            r10 < static_cast<uint64_t>(green) * s->ratio_limits[0] &&
            b10 < static_cast<uint64_t>(green) * s->ratio_limits[1])
            return static_cast<uint8_t>(i);
    }
    return ka_ulo_awb_no_input;
}

// The weight is a product of three factors, so one factor of 0 removes the cell from the weighted
// sums. The cell's point must already be stored at point_index.
void ka_ulo_awb_cell_weight(ka_ulo_awb_state *s, const uint8_t *cell, uint32_t green, float spread_norm,
                            uint32_t point_index)
{
    const float r = cell[1], g = static_cast<float>(green), b = cell[2];
    float ratio = 1.0f, neutral = 1.0f;
    // While the D55 gains still hold their initial -1, both colour factors stay 1 and only the
    // distance to the locus counts.
    if (s->d55_gains[0] > 0.0f)
    {
        const float r1 = r * s->d55_gains[0], g1 = g * s->d55_gains[1], b1 = b * s->d55_gains[2];
        const float hi = std::max({r1, g1, b1}), lo = std::min({r1, g1, b1});
        ratio = hi > 0.0f ? lo / hi : 0.0f;
        const float m = (r1 + g1 + b1) * 0.3333f;
        // With 256 bins, balanced levels of 50, 100 and 100 give a ratio of 0.5. Their squared
        // deviations sum to about 1667, which the norm 1/43689 scales to 0.038, so neutral is
        // about 0.8.
        const float v = ((r1 - m) * (r1 - m) + (g1 - m) * (g1 - m) + (b1 - m) * (b1 - m)) * spread_norm;
        neutral = 1.0f - std::sqrt(std::max(v, 0.0f));
    }
    float near = 1.0f;
    const uint32_t n = ka_ulo_awb_locus_count(s);
    if (n > 0 && !s->band_width.empty() && point_index < ka_ulo_awb_max_cells)
    {
        // The cell's point (its two ratios) against the locus band at its locus position.
        ka_ulo_awb_candidate c;
        c.point = {s->cell_points[3ull * point_index], s->cell_points[3ull * point_index + 1], 0};
        ka_ulo_awb_project(s, &c);
        // The whole part of the position picks the band entry. A negative position, such as the
        // initial -1, is raised to 0 first, since it could not be cast to unsigned.
        const uint32_t i = std::min(static_cast<uint32_t>(std::max(c.position, 0.0f)), n - 1);
        // Nearness falls linearly with the distance and is 0 from the band width outwards.
        near = std::max(s->band_width[i] - c.distance, 0.0f) * s->band_width_inv[i];
    }
    const float w = neutral * ratio * near;
    s->wsum_r += r * w;
    s->wsum_g += g * w;
    s->wsum_b += b * w;
}

namespace
{
// An exponent of 0 gives 1 for any value, so each power sum then just counts the usable cells.
int64_t Power(int64_t v, uint32_t k)
{
    int64_t p = 1;
    for (uint32_t i = 0; i < k; ++i)
        p *= v;
    return p;
}
} // namespace

// Resets the per-frame sums, fills them in one walk over the window, then builds the hull from the
// stored points. The result code covers the hull too: a failure there is reported although sums,
// histograms and cell map are already complete.
ka_err ka_ulo_awb_gather_stats(ka_ulo_statistics *set, ka_ulo_awb_state *s)
{
    if (s == nullptr)
        return ka_err_corrupted;
    const ka_ulo_rgbs_grid *g = MiddleGrid(set);
    if (g == nullptr)
    {
        // Only the count and the hull are cleared on this path; the sums and the hull area keep
        // their earlier values.
        s->cell_count = 0;
        ka_ulo_polygon_free(s->cell_hull);
        s->cell_hull = nullptr;
        return ka_err_corrupted;
    }
    const ka_ulo_awb_params &p = s->params;
    const uint32_t bins = p.histogram_bins;
    if (bins == 0 || s->hist.size() < 3ull * bins)
        return ka_err_argument;
    // Two thirds of the squared bin count is the sum of squared deviations of a triple (bins, 0,
    // 0), so one full channel beside two empty ones scales to about 1.
    const float spread_norm = 1.0f / (3.0f * static_cast<float>((2ull * bins * bins) / 9));
    // Beyond 4 the 64-bit power sums of 10000 cells would overflow on 8-bit levels times metering weights.
    const uint32_t k = std::min<uint32_t>(p.pnorm_exponent, 4);
    s->cell_count = 0;
    s->sum_r = s->sum_g = s->sum_b = 0;
    s->wsum_r = s->wsum_g = s->wsum_b = 0;
    s->psum_r = s->psum_g = s->psum_b = 0;
    s->bright_r = s->bright_g = s->bright_b = 0;
    std::fill(s->hist.begin(), s->hist.end(), 0u);
    for (ka_ulo_awb_candidate *c : {&s->grey_world, &s->hist_mean, &s->weighted, &s->power_mean})
        c->confidence = 1.0f;
    // Cells outside the window are never visited and so keep "no input".
    std::fill(s->cell_map.begin(), s->cell_map.end(), ka_ulo_awb_no_input);
    const uint32_t floor = ka_ulo_awb_green_floor(set, s);
    // The metering weights weigh the power sums when they cover the grid cell for cell; without them there are
    // no power sums.
    const ka_ulo_ae_weight_grid *wmap = ka_ulo_stats_store_weight_grid(ka_ulo_stats_get_store(set));
    if (wmap != nullptr && (wmap->weights == nullptr || wmap->width != g->width || wmap->height != g->height))
        wmap = nullptr;
    uint32_t brightest = 0;
    // Starting at -1 lets the first usable cell win and marks a frame without any. The strict
    // comparison keeps the earliest of equally bright cells.
    int64_t brightest_sum = -1;
    uint8_t brightest_input = 0;
    uint32_t *hr = s->hist.data(), *hg = hr + bins, *hb = hg + bins;
    ForWindow(g, p, [&](uint32_t cell) {
        const uint8_t input = ka_ulo_awb_cell_test(set, s, cell, floor, p.green_ceiling);
        s->cell_map[cell] = input;
        if (input == ka_ulo_awb_no_input)
            return;
        const uint8_t *c = set->inputs[input].rgbs_grid->cells + 5ull * cell;
        const uint32_t r = c[1], b = c[2], green = (c[0] + c[3]) >> 1;
        const float inv = green > 0 ? 1.0f / static_cast<float>(green) : 0.0f;
        // Points are packed in order of acceptance, so their index is not the grid cell number;
        // cell_map is the table indexed by grid cell.
        float *pt = s->cell_points.data() + 3ull * s->cell_count;
        pt[0] = r * inv, pt[1] = b * inv, pt[2] = static_cast<float>(green);
        // Levels beyond the last bin are collected in it: with 64 bins, a red of 200 counts in bin
        // 63.
        ++hr[std::min(r, bins - 1)];
        ++hg[std::min(green, bins - 1)];
        ++hb[std::min(b, bins - 1)];
        s->sum_r += r, s->sum_g += green, s->sum_b += b;
        if (static_cast<int64_t>(r + green + b) > brightest_sum)
            brightest_sum = r + green + b, brightest = cell, brightest_input = input;
        ka_ulo_awb_cell_weight(s, c, green, spread_norm, s->cell_count);
        // Without the weight map the power sums stay 0: the power mean then has no confidence.
        if (wmap != nullptr)
        {
            const int64_t w = wmap->weights[cell];
            s->psum_r += Power(r * w, k), s->psum_g += Power(green * w, k), s->psum_b += Power(b * w, k);
        }
        // Raised last, because the count is also the index at which this cell's point was written
        // and then read by the weighting.
        ++s->cell_count;
    });
    if (brightest_sum >= 0)
    {
        const uint8_t *c = set->inputs[brightest_input].rgbs_grid->cells + 5ull * brightest;
        s->bright_r = c[1], s->bright_g = (c[0] + c[3]) >> 1, s->bright_b = c[2];
    }
    ka_ulo_polygon_free(s->cell_hull);
    s->cell_hull = nullptr;
    s->hull_area = 0.0f;
    // The hull works in the state's own buffers: a run allocates nothing.
    ka_ulo_point *pts = s->hull_points.data();
    for (uint32_t i = 0; i < s->cell_count; ++i)
        pts[i] = {s->cell_points[3ull * i], s->cell_points[3ull * i + 1], 0};
    s->cell_hull =
        ka_ulo_convex_hull(pts, static_cast<int32_t>(s->cell_count), 1, s->hull_work.data(), s->hull_work.size(), 0);
    if (s->cell_hull == nullptr)
        return ka_err_corrupted;
    ka_ulo_polygon_normalize_start(s->cell_hull);
    s->hull_area = ka_ulo_polygon_area(s->cell_hull);
    return ka_err_none;
}

// Compares the three histograms level by level: the more they differ, the smaller the factor.
// Needs the histograms of a gathering run.
float ka_ulo_awb_spread_factor(const ka_ulo_awb_state *s)
{
    const uint32_t bins = s->params.histogram_bins;
    if (bins == 0 || s->hist.size() < 3ull * bins)
        return 0.0f;
    const uint32_t *hr = s->hist.data(), *hg = hr + bins, *hb = hg + bins;
    int64_t lo = -1, hi = -1;
    for (uint32_t i = 0; i < bins; ++i)
        if (hr[i] + hg[i] + hb[i] > 0)
        {
            if (lo < 0)
                lo = i;
            hi = i;
        }
    // Also catches empty histograms, where both ends are still -1.
    if (hi <= lo)
        return 0.0f;
    double x = 0, n = 0;
    uint32_t levels = 0;
    for (uint32_t i = 0; i < bins; ++i)
    {
        const float c = static_cast<float>(hr[i]) + static_cast<float>(hg[i]) + static_cast<float>(hb[i]);
        // Levels with one or two counts in total are left out of the difference, the count and the
        // coverage alike.
        if (c > 2)
        {
            const float third = c * 0.3333333f;
            const float dr = hr[i] - third, dg = hg[i] - third, db = hb[i] - third;
            ++levels;
            // Counts of 6, 0 and 0 have a third of 2 and add (16 + 4 + 4) / 6 = 4. A level held by
            // one channel adds two thirds of its count, the largest share possible.
            x += (dr * dr + dg * dg + db * db) / c;
            n += c;
        }
    }
    // The third is rounded, so identical histograms leave a residue of rounding, not of colour.
    if (!(n > 0) || !(x > 1e-5 * n))
        return 0.0f;
    const double xs = x * s->params.spread_gain / n;
    const double d = std::max(1.0, xs);
    // With 255 bins, a coverage of 0.5 and 64 levels, c is 64 / 128 = 0.5; a scaled difference of
    // 2 then gives a factor of 0.25. Scaled differences below 1 do not raise it.
    const double c = std::min(1.0, levels / ((bins + 1) * static_cast<double>(s->params.spread_coverage)));
    return static_cast<float>(c / d);
}

// Tests the cells itself instead of reading cell_map, so it needs no gathering run before it, and
// it leaves the gathered sums alone.
ka_err ka_ulo_awb_grey_world(ka_ulo_statistics *set, ka_ulo_awb_state *s)
{
    const ka_ulo_rgbs_grid *g = MiddleGrid(set);
    if (s == nullptr || g == nullptr)
    {
        if (s != nullptr)
        {
            s->cell_count = 0;
            ka_ulo_polygon_free(s->cell_hull);
            s->cell_hull = nullptr;
        }
        return ka_err_corrupted;
    }
    const uint32_t floor = ka_ulo_awb_green_floor(set, s);
    uint64_t n = 0, sr = 0, sg = 0, sb = 0;
    ForWindow(g, s->params, [&](uint32_t cell) {
        const uint8_t input = ka_ulo_awb_cell_test(set, s, cell, floor, s->params.green_ceiling);
        if (input == ka_ulo_awb_no_input)
            return;
        const uint8_t *c = set->inputs[input].rgbs_grid->cells + 5ull * cell;
        sr += c[1], sg += (c[0] + c[3]) >> 1, sb += c[2];
        ++n;
    });
    // The green test guards the divisions even when the minimum cell count is 0. On this failure
    // quick_grey keeps its previous values.
    if (n < s->params.min_valid_cells || sg < 1)
        return ka_err_corrupted;
    // A ratio of sums, so brighter cells count for more: red/green pairs 100/50 and 50/100 give
    // 1.0, where the mean of their ratios would be 1.25.
    s->quick_grey[0] = static_cast<float>(sr) / static_cast<float>(sg);
    s->quick_grey[1] = static_cast<float>(sb) / static_cast<float>(sg);
    return ka_err_none;
}

/*
 * Computes a frame's lens-shading gain grids by mixing the characterisation's per-light grids with
 * light weights, then damping the gains towards the corners by a factor that depends on scene
 * brightness. ka_ulo_sa_init prepares the state, the output grids and one radial table per
 * attenuation pair. For each frame ka_ulo_sa_run_core decides what has changed, recomputes the
 * target weights if needed, steps the applied weights towards them, and rebuilds the grids when
 * they moved enough or a rebuild is forced. The history in the state links these steps: target and
 * previous feed the smoothing, applied feeds the build, and rebuilt records what the current grids
 * were made from. Building must come before attenuation, which works in place on the built grids.
 */
#include "ulo/sa/ka_ulo_sa.h"

#include "imath/ka_ulo_geometry.h"
#include "imath/ka_ulo_numeric.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Receives the applied weights in units of 1/256, on frames that rebuild the grids.
constexpr uint32_t kMknWeights = 51;
constexpr uint32_t kMknAttenuation = 166;

// Rounds up to a multiple of 8, as 13 to 16, so that the grids and the float tables behind the
// state start at aligned offsets.
size_t Align8(size_t n)
{
    return (n + 7) & ~size_t{7};
}

// Whole mireds, truncated: 5000 gives 200 and 6500 gives 153. Zero stands for an unknown
// temperature and maps to 0 instead of dividing by zero.
uint32_t Mireds(uint32_t k)
{
    return k != 0 ? 1000000u / k : 0;
}

// Scales the weights to sum 256; false when they are all zero.
bool Normalize(uint16_t *w, uint32_t n)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += w[i];
    if (sum == 0)
        return false;
    // Each weight is rounded by itself, so the sum can miss 256 slightly: three weights of 256
    // become 85 each, 255 in all.
    if (sum != 256)
        for (uint32_t i = 0; i < n; ++i)
            w[i] = static_cast<uint16_t>(w[i] * 256.0f / static_cast<float>(sum) + 0.5f);
    return true;
}

// Used as a test for weights that have not been set yet, or that came out all zero.
uint32_t Sum(const uint16_t *w, uint32_t n)
{
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; ++i)
        s += w[i];
    return s;
}

// The distance from the grid's centre to the centre of a corner cell, in cells: a 17 x 13 grid
// gives sqrt(8 * 8 + 6 * 6) = 10.
float HalfDiagonal(float w, float h)
{
    return std::sqrt(((w - 1) / 2.0f) * ((w - 1) / 2.0f) + ((h - 1) / 2.0f) * ((h - 1) / 2.0f));
}

// The locus helpers below read segment table 0, so both a table and points must exist before a
// view is taken.
bool HasProjection(const ka_ulo_color_locus *locus)
{
    return locus != nullptr && !locus->segment_tables.empty() && locus->point_count > 0;
}

// The temperature of a chromaticity point's projection on the locus; 0 when it has none.
uint32_t ProjectedCct(const ka_ulo_color_locus *locus, float x, float y)
{
    if (!HasProjection(locus))
        return 0;
    const ka_ulo_locus view = ka_ulo_color_locus_view(locus, 0);
    const ka_ulo_point p{x, y, 0};
    float position = 0.0f, weight = 0.0f;
    uint32_t key = 0;
    // A failed projection is turned into 0, which callers take as the sign to use their fallback
    // temperature.
    if (ka_ulo_locus_project_point(view.points, &p, static_cast<int32_t>(view.count), &position, &key, &weight) !=
        ka_err_none)
        return 0;
    return key;
}

// The locus point at a temperature; false without a locus.
bool LocusPoint(const ka_ulo_color_locus *locus, uint32_t cct, float out[2])
{
    if (!HasProjection(locus))
        return false;
    const ka_ulo_locus view = ka_ulo_color_locus_view(locus, 0);
    uint32_t index = 0;
    ka_ulo_locus_find_segment(&view, cct, &index);
    ka_ulo_point p{};
    // On failure out is left untouched; ka_ulo_sa_init relies on this to keep a light's stored
    // chromaticity.
    if (ka_ulo_locus_interpolate_by_key(&view, cct, static_cast<int32_t>(index), &p) != ka_err_none)
        return false;
    out[0] = p.x;
    out[1] = p.y;
    return true;
}

} // namespace

// Blends the percentages of the two pairs around brightness b and returns the weights for blending
// their radial tables the same way. With pairs (100, 80) and (300, 40), b = 150 gives t = 0.25,
// weights 0.75 and 0.25, and a percentage of 70. An empty list gives all zeros.
ka_ulo_sa_attenuation ka_ulo_sa_interpolate_attenuation(const uint16_t (*pairs)[2], uint32_t count, uint32_t b)
{
    ka_ulo_sa_attenuation a{};
    if (pairs == nullptr || count == 0)
        return a;
    ka_ulo_sa_bracket_indices(pairs, count, b, &a.lower, &a.upper);
    const float bl = pairs[a.lower][0], bu = pairs[a.upper][0];
    // Outside the listed range both indices name pairs of one brightness, so t is 0 and the end
    // pair holds without extrapolation.
    const float t = bu != bl ? std::clamp((static_cast<float>(b) - bl) / (bu - bl), 0.0f, 1.0f) : 0.0f;
    a.percentage = pairs[a.upper][1] * t + pairs[a.lower][1] * (1 - t);
    a.lower_weight = 1 - t;
    a.upper_weight = t;
    return a;
}

// Fills one w x h table with a falloff from about 1 at the centre to percentage / 100 at distance
// r and beyond. For 60 percent s is 0.8, so the rim value is sqrt(1 - 0.64) = 0.6; for 100 percent
// s is 0 and the table is flat at 1.
void ka_ulo_sa_radial_table(uint16_t percentage, uint16_t w, uint16_t h, float r, float *t)
{
    const float p = std::min(percentage / 100.0f, 1.0f);
    const float s = std::sqrt(1.0f - p * p);
    float largest = 0.0f;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const float dx = w / 2.0f - (x + 0.5f), dy = h / 2.0f - (y + 0.5f);
            const float rr = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / r) * s;
            t[y * w + x] = std::sqrt(1.0f - rr * rr);
            largest = std::max(largest, t[y * w + x]);
        }
    // In a grid with even sides no cell lies on the exact centre, so the largest value can fall
    // short of 1; dividing by it brings the peak back to 1. A table that is practically zero is
    // left alone to avoid dividing by zero.
    if ((largest > 0.0001f && largest < 0.9999f) || largest > 1.0001f)
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
            t[i] /= largest;
}

// Writes the tables one after another in the order of the pairs, so an index from
// ka_ulo_sa_bracket_indices selects both a pair and its table. The caller provides count * w * h
// floats; with a radius that is not positive, or NaN, they are left as they were.
void ka_ulo_sa_build_attenuation_tables(const uint16_t (*pairs)[2], uint32_t count, uint16_t w, uint16_t h, float r,
                                        float *tables)
{
    if (pairs == nullptr || tables == nullptr || w == 0 || h == 0 || !(r > 0.0f))
        return;
    for (uint32_t k = 0; k < count; ++k)
        ka_ulo_sa_radial_table(pairs[k][1], w, h, r, tables + static_cast<size_t>(k) * w * h);
}

// Returns, in grid cells, the radius at which the falloff reaches its rim value. It comes from a
// radius in the record or from a run-length mask, depending on the version byte; where the record
// cannot be used, the grid's own half diagonal is returned.
float ka_ulo_sa_radius_factor(const uint8_t *record, const ka_cmc_color_filter_record *color_filter, uint16_t w,
                              uint16_t h)
{
    const float d = HalfDiagonal(w, h);
    if (record == nullptr)
        return d;
    const uint32_t size = ka_ulo_get_u32(record);
    const uint8_t version = record[4];
    if (version >= 201)
    {
        if (size < 12 || color_filter == nullptr)
            return d;
        const float ds = HalfDiagonal(color_filter->sensor_width, color_filter->sensor_height);
        // Scales the radius from sensor pixels to grid cells by the ratio of the half diagonals:
        // 2750 with a sensor half diagonal of 2500 and a grid half diagonal of 10 gives 11.
        return ds > 0.0001f ? static_cast<float>(ka_ulo_get_u32(record + 8)) / ds * d : d;
    }
    constexpr uint32_t kRunsAt = 16;
    if (size < kRunsAt + sizeof(uintptr_t))
        return d;
    const uint32_t mw = ka_ulo_get_u16(record + 8), mh = ka_ulo_get_u16(record + 10),
                   runs = ka_ulo_get_u32(record + 12);
    // The record stores the run list's address as a pointer value; memcpy reads it because the
    // record's bytes need not be aligned for one.
    uintptr_t at = 0;
    std::memcpy(&at, record + kRunsAt, sizeof at);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(record), end = begin + size;
    // The run list must lie inside the record before it is walked.
    if (mw == 0 || mh == 0 || at < begin || at > end || (end - at) / 4 < runs)
        return d;
    const auto *run = reinterpret_cast<const uint8_t *>(at);
    const float cx = (mw - 1) / 2.0f, cy = (mh - 1) / 2.0f, d0 = HalfDiagonal(mw, mh);
    // Mask cells are numbered row by row: with a mask 10 cells wide, cell 23 is column 3 of row 2.
    auto distance = [&](uint64_t cell) {
        const float dx = static_cast<float>(cell % mw) - cx, dy = static_cast<float>(cell / mw) - cy;
        return std::sqrt(dx * dx + dy * dy);
    };
    float largest = d;
    uint64_t cell = 0;
    for (uint32_t i = 0; i < runs; ++i)
    {
        const uint32_t length = ka_ulo_get_u16(run + 4 * i), value = ka_ulo_get_u16(run + 4 * i + 2);
        // Testing the two end cells is enough for a run within one row, since the distance from
        // the centre is largest at one of its ends.
        if (value == 1 && length > 0)
            largest = std::max({largest, distance(cell), distance(cell + length - 1)});
        // Runs of other values must advance the position too, or later runs would be placed
        // wrongly. The 64-bit counter cannot overflow with 32-bit run counts and 16-bit lengths.
        cell += length;
    }
    return d0 > 0.0001f ? largest / d0 * d : largest;
}

// Gives equal weight to the lights inside the temperature range spanned by a and b and to the
// nearest light on either side, then normalises. With lights at 2800, 4000, 5000 and 6500 and a
// range of 4200 to 4500, the lights at 4000 and 5000 get 128 each. Any light falls inside, below
// or above the range, so ka_err_not_found means that n is 0.
ka_err ka_ulo_sa_cct_range_weights(const uint32_t *c, uint32_t n, uint32_t a, uint32_t b, uint32_t prev_a,
                                   uint32_t prev_b, uint16_t fraction, uint16_t *w)
{
    if (c == nullptr || w == nullptr)
        return ka_err_argument;
    const uint32_t lo = std::min(a, b), hi = std::max(a, b);
    int below = -1, below2 = -1, above = -1, above2 = -1;
    for (uint32_t i = 0; i < n; ++i)
    {
        w[i] = 0;
        const int k = static_cast<int>(i);
        if (c[i] >= lo && c[i] <= hi)
            w[i] = 256;
        else if (c[i] < lo)
        {
            // The old nearest light moves down to second place before the new one replaces it. At
            // equal distance the later light wins. The unsigned differences cannot wrap, because
            // this branch holds temperatures below lo.
            if (below < 0 || lo - c[i] <= lo - c[below])
            {
                below2 = below;
                below = k;
            }
            else if (below2 < 0 || lo - c[i] <= lo - c[below2])
                below2 = k;
        }
        else
        {
            if (above < 0 || c[i] - hi <= c[above] - hi)
            {
                above2 = above;
                above = k;
            }
            else if (above2 < 0 || c[i] - hi <= c[above2] - hi)
                above2 = k;
        }
    }
    auto mired = [](uint32_t k) { return k != 0 ? 1e6f / static_cast<float>(k) : 0.0f; };
    const float share = fraction / 65536.0f * 100.0f;
    if (below >= 0)
        w[below] = 256;
    if (above >= 0)
        w[above] = 256;
    const uint32_t prev_lo = std::min(prev_a, prev_b), prev_hi = std::max(prev_a, prev_b);
    // Keeps the second light below in play when the earlier range reached down to the nearest one
    // or past it. With lights at 2800 and 4000 and a low end moving from 3900 to 4100, the light
    // at 4000 is now the nearest below, yet 2800 still joins. The zero test is needed because a
    // temperature of 0 has no mired value.
    if (below2 >= 0 && c[below] != 0)
    {
        const float t = std::floor(share * mired(c[below]));
        if (t > mired(c[below]) - mired(lo) && mired(prev_lo) >= mired(c[below]) &&
            t > mired(prev_lo) - mired(c[below]))
            w[below2] = 256;
    }
    // The same rule mirrored for the upper end, where higher temperatures mean smaller mired
    // values.
    if (above2 >= 0 && c[above] != 0)
    {
        const float t = std::floor(share * mired(c[above]));
        if (t > mired(hi) - mired(c[above]) && mired(c[above]) >= mired(prev_hi) &&
            t > mired(c[above]) - mired(prev_hi))
            w[above2] = 256;
    }
    return Normalize(w, n) ? ka_err_none : ka_err_not_found;
}

// Finds the nearest keys at or below and at or above value. The whole list is scanned, so the
// pairs need no order, and among equal keys the last one wins. With keys 100 and 300, a value of
// 50 gives index 0 for both. An empty list also reports success with both indices 0, so callers
// must check count before using them.
ka_err ka_ulo_sa_bracket_indices(const uint16_t (*pairs)[2], uint32_t count, uint32_t value, uint16_t *lower,
                                 uint16_t *upper)
{
    if (pairs == nullptr || lower == nullptr || upper == nullptr)
        return ka_err_argument;
    *lower = *upper = 0;
    int lo = -1, hi = -1, smallest = -1, largest = -1;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t b = pairs[i][0];
        const int n = static_cast<int>(i);
        if (b <= value && (lo < 0 || b >= pairs[lo][0]))
            lo = n;
        if (b >= value && (hi < 0 || b <= pairs[hi][0]))
            hi = n;
        if (smallest < 0 || b <= pairs[smallest][0])
            smallest = n;
        if (largest < 0 || b >= pairs[largest][0])
            largest = n;
    }
    if (count == 0)
        return ka_err_none;
    *lower = static_cast<uint16_t>(lo >= 0 ? lo : smallest);
    *upper = static_cast<uint16_t>(hi >= 0 ? hi : largest);
    return ka_err_none;
}

// Converts a frame given as x, y, width and height in sensor pixels to grid cells: positions are
// rounded and sizes rounded up. For a 4000 x 3000 sensor and a 17 x 13 grid, the frame (1000, 750,
// 2000, 1500) becomes (4, 3, 9, 7). On an error out keeps its content, which FrameWindow uses as
// its fallback.
ka_err ka_ulo_sa_map_frame_to_grid(const uint16_t frame[4], uint16_t sensor_w, uint16_t sensor_h, uint16_t w,
                                   uint16_t h, ka_ulo_sa_window *out)
{
    if (frame == nullptr || out == nullptr || sensor_w == 0 || sensor_h == 0)
        return ka_err_argument;
    int x0 = static_cast<int>(std::lround(static_cast<double>(frame[0]) * w / sensor_w));
    int y0 = static_cast<int>(std::lround(static_cast<double>(frame[1]) * h / sensor_h));
    const int cw = std::min(static_cast<int>(std::ceil(static_cast<double>(frame[2]) * w / sensor_w)), int{w});
    const int ch = std::min(static_cast<int>(std::ceil(static_cast<double>(frame[3]) * h / sensor_h)), int{h});
    // Rounding both position and size up can overshoot by a cell: x = 2000 in the same example
    // gives 9 + 9 = 18 of 17 columns, so the window moves back to 8. The size was capped at the
    // grid, so the start cannot become negative.
    if (x0 + cw > w)
        x0 = w - cw;
    if (y0 + ch > h)
        y0 = h - ch;
    *out = {static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(cw), static_cast<uint16_t>(ch)};
    return ka_err_none;
}

// Allocates the state, the output grids and the attenuation tables as one zeroed block and fills
// in all that does not depend on a frame. Returns null without lens-shading lights or tuning
// records, when the record sets mode 0, or when memory runs out.
ka_ulo_sa_state *ka_ulo_sa_init(const ka_ulo_tuning *tuning, ka_mkn *maker_note, const char *key)
{
    if (tuning == nullptr || tuning->cmc == nullptr || tuning->records == nullptr)
        return nullptr;
    const ka_cmc_lens_shading *ls = tuning->cmc->lens_shading;
    if (ls == nullptr || ls->lights == nullptr)
        return nullptr;
    const ka_ulo_tuning_records &r = *tuning->records;
    // A zero in the header's fifth byte means that there is no record; then mode 2, a fraction of
    // 6553 (about 0.1 of 65536), a refresh of 1000 ms and an adaptation of 300 ms apply.
    const bool has_record = r.sa_header[4] != 0;
    const uint16_t mode = has_record ? ka_ulo_get_u16(r.sa_header + 8) : 2;
    if (has_record && mode == 0)
        return nullptr;
    const uint32_t cells = static_cast<uint32_t>(ls->width) * ls->height;
    uint32_t channels = 0;
    // A negative entry marks a position without a grid. The count sizes the grid memory, so it
    // must use the same test as the loop below that hands the grids out.
    for (int8_t c : ls->channel_map)
        channels += c >= 0 ? 1u : 0u;
    const size_t n_tables = r.sa_table.size();
    const size_t head = Align8(sizeof(ka_ulo_sa_state)), grids = Align8(2ull * cells) * channels,
                 tables = 4ull * cells * n_tables;
    auto *block = static_cast<uint8_t *>(std::calloc(1, head + grids + tables));
    if (block == nullptr)
        return nullptr;
    auto *s = new (block) ka_ulo_sa_state{};
    s->lights = std::min<uint32_t>(ls->num_lights, ka_ulo_sa_max_lights);
    s->mode = mode;
    s->fraction = has_record ? ka_ulo_get_u16(r.sa_header + 10) : 6553;
    const uint32_t refresh = has_record ? ka_ulo_get_u16(r.sa_header + 12) : 1000;
    const uint32_t adaptation = has_record ? ka_ulo_get_u16(r.sa_header + 14) : 300;
    s->refresh_us = refresh * 1000;
    // The smoothing time is capped at the refresh period, both converted from milliseconds to
    // microseconds.
    s->adaptation_us = std::min(refresh, adaptation) * 1000;
    s->maker_note = maker_note;
    s->key = key;
    // The lights keep 16 - their fraction bits.
    uint32_t frac = 0;
    for (uint32_t i = 0; i < ls->num_lights; ++i)
        frac = std::max<uint32_t>(frac, 16u - std::min<uint32_t>(ls->lights[i].fraction, 16u));
    // The common fixed-point format is the finest among the lights, limited to 15 bits so that
    // unity, 1 << fraction_bits, still fits a uint16_t.
    s->result.fraction_bits = std::min<uint32_t>(frac, 15);
    s->result.width = ls->width;
    s->result.height = ls->height;
    s->result.updated = 1;
    s->result.attenuation = -1.0f;
    s->grid_memory = reinterpret_cast<uint16_t *>(block + head);
    uint32_t g = 0;
    for (int p = 0; p < 16; ++p)
        if (ls->channel_map[p] >= 0)
        {
            s->result.grids[p] = reinterpret_cast<uint16_t *>(block + head + g++ * Align8(2ull * cells));
            // Until the first rebuild the grids hold unity gain, 4096 with 12 fraction bits.
            std::fill(s->result.grids[p], s->result.grids[p] + cells,
                      static_cast<uint16_t>(1u << s->result.fraction_bits));
        }
    for (uint32_t i = 0; i < s->lights; ++i)
    {
        s->result.lights[i].value = ls->lights[i].light_id;
        const ka_cmc_shading_light &l = ls->lights[i];
        s->chromaticity[i][0] = l.chromaticity[0];
        s->chromaticity[i][1] = l.chromaticity[1];
        s->cie_xy[i][0] = l.cie_xy[0];
        s->cie_xy[i][1] = l.cie_xy[1];
        // The projection of the light's chromaticity on the locus; without a pair (or a locus to project on), its
        // CIE coordinates, and without a pair the locus point at that temperature becomes its chromaticity.
        const bool paired = l.chromaticity[0] > 0.0f && l.chromaticity[1] > 0.0f;
        s->temperature[i] = paired ? ProjectedCct(tuning->color_locus, l.chromaticity[0], l.chromaticity[1]) : 0;
        if (s->temperature[i] == 0)
            s->temperature[i] = static_cast<uint32_t>(
                std::clamp<int64_t>(ka_ulo_cct_from_xy_robertson(l.cie_xy[0], l.cie_xy[1]), 0, UINT32_MAX));
        // Must follow the temperature, by which the locus point is looked up.
        if (!paired)
            LocusPoint(tuning->color_locus, s->temperature[i], s->chromaticity[i]);
    }
    // The lights' weighting switches, by light-source id in the per-light grids; none when a light lacks one.
    uint32_t ids[ka_ulo_sa_max_lights] = {};
    for (uint32_t i = 0; i < s->lights; ++i)
        ids[i] = ls->lights[i].light_id;
    s->has_switches = s->lights > 0 && ka_ulo_cmc_light_temperatures(tuning->cmc->light_grids, ids, s->lights,
                                                                     s->switches) == ka_err_none;
    for (uint32_t i = 0; i < s->lights && s->has_switches; ++i)
        s->has_switches = s->switches[i] >= 0.0f;
    // The history points into the state's own arrays, so a state must not be copied or moved to
    // another address: the copy's history would still write to the old block.
    s->history.target = s->target;
    s->history.previous = s->previous;
    s->history.applied = s->applied;
    s->history.rebuilt = s->rebuilt;
    s->history.frame_params = s->frame_params;
    s->history.last_a = s->history.last_b = 1;
    // Negative like a missing adaptation time, so a first frame that passes -1 does not count as a
    // change.
    s->history.last_time_input = -1.0f;
    s->table_count = static_cast<uint16_t>(n_tables);
    s->table_width = ls->width;
    s->table_height = ls->height;
    s->tables = reinterpret_cast<float *>(block + head + grids);
    const float radius =
        ka_ulo_sa_radius_factor(tuning->cmc->image_circle, tuning->cmc->color_filter, ls->width, ls->height);
    ka_ulo_sa_build_attenuation_tables(reinterpret_cast<const uint16_t(*)[2]>(r.sa_table.data()),
                                       static_cast<uint32_t>(n_tables), ls->width, ls->height, radius, s->tables);
    return s;
}

// Turns the statistics module's float weights into units of 1/256, so 0.25 becomes 64. Entries
// past the state's lights are zeroed, and after a failure all weights are zero.
ka_err ka_ulo_sa_compute_weights(const ka_ulo_sa_state *s, const ka_ulo_statistics *statistics,
                                 const float white_point[2], uint16_t *weights, uint32_t count)
{
    if (s == nullptr || weights == nullptr || white_point == nullptr)
        return ka_err_argument;
    const uint32_t n = std::min(count, s->lights);
    std::fill(weights, weights + count, 0);
    float w[ka_ulo_sa_max_lights] = {}, q = 0.0f;
    const ka_err e =
        ka_ulo_stats_compute_weights(s->chromaticity, nullptr, s->has_switches ? s->switches : nullptr, n, statistics,
                                     white_point, w, 0, s->has_switches ? &q : nullptr, nullptr);
    if (e == ka_err_none)
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = static_cast<uint16_t>(w[i] * 256.0f + 0.5f);
    return e;
}

// Prefers the projection of the light's chromaticity on the locus. The fallback uses a different
// conversion from the one in ka_ulo_sa_init, so it need not match the temperature stored in the
// state.
uint32_t ka_ulo_sa_light_cct(const ka_cmc_lens_shading *ls, uint32_t light, const ka_ulo_color_locus *locus)
{
    if (ls == nullptr || ls->lights == nullptr || light >= ls->num_lights)
        return 0;
    const ka_cmc_shading_light &l = ls->lights[light];
    if (l.chromaticity[0] != 0.0f && l.chromaticity[1] != 0.0f && HasProjection(locus))
        if (const uint32_t k = ProjectedCct(locus, l.chromaticity[0], l.chromaticity[1]); k != 0)
            return k;
    return static_cast<uint32_t>(
        std::clamp<int64_t>(ka_ulo_cct_from_xy_mccamy(l.cie_xy[0], l.cie_xy[1]), 0, UINT32_MAX));
}

// The grids and tables live in the same block, so pointers taken from the result end here as well.
// No destructor runs, so the state must not gain members that own memory.
void ka_ulo_sa_deinit(ka_ulo_sa_state *state)
{
    std::free(state);
}

// Returns a bit set: 1 asks for a rebuild, 2 for new target weights, 4 for a smoothing step; 0
// means nothing to do. It also sets force, which lets a rebuild pass the movement threshold in
// ka_ulo_sa_run_core. The order of the checks matters, since a later one can overrule the
// smoothing choice of an earlier one.
uint32_t ka_ulo_sa_decide_update(ka_ulo_sa_history *h, uint32_t a, uint32_t b, float time_input, uint16_t mode,
                                 uint16_t fraction, const void *frame_params, uint32_t lights, uint32_t refresh_us,
                                 uint32_t adaptation_us, uint64_t ts, const ka_ulo_sa_attenuation *attenuation,
                                 const ka_ulo_statistics *statistics)
{
    if (h == nullptr || attenuation == nullptr || mode == 0)
        return 0;
    uint32_t flags = 0;
    h->force = 0;
    // The larger move of the two temperatures since the last recompute, in mireds: from 5000 to
    // 4000 it is 250 - 200 = 50. The signed 64-bit difference keeps a falling value from wrapping.
    const uint32_t d =
        h->last_a == 0 || h->last_b == 0
            ? 0
            : std::max(static_cast<uint32_t>(std::abs(static_cast<int64_t>(Mireds(a)) - Mireds(h->last_a))),
                       static_cast<uint32_t>(std::abs(static_cast<int64_t>(Mireds(b)) - Mireds(h->last_b))));
    if (time_input != h->last_time_input)
    {
        h->last_time_input = time_input;
        flags |= 1;
        h->smoothing = 0;
        h->force = 1;
    }
    // Compares 16 bytes, so frame_params must point to at least that many.
    if (frame_params != nullptr && std::memcmp(frame_params, h->frame_params, 16) != 0)
    {
        std::memcpy(h->frame_params, frame_params, 16);
        flags |= 1;
        h->smoothing = 0;
        h->force = 1;
    }
    // Statistics of another grid (another stream configuration) recompute the weights, moving to them smoothly.
    const ka_ulo_rgbs_grid *grid = statistics != nullptr && statistics->inputs != nullptr && statistics->num_inputs > 0
                                       ? statistics->inputs[0].rgbs_grid
                                       : nullptr;
    if (grid != nullptr && (grid->width != h->stats_width || grid->height != h->stats_height))
    {
        h->stats_width = grid->width;
        h->stats_height = grid->height;
        flags |= 2;
        h->smoothing = 1;
        h->force = 1;
    }
    // With a fraction of 6553 the limit truncates to 9, so a move of 10 mireds counts, provided
    // that more than 100 ms have passed since the last rebuild. An all-zero target asks for
    // weights regardless of both, as on the first frame.
    if ((d > static_cast<uint32_t>(fraction / 65536.0f * 100) && ts - h->rebuild_us > 100000) ||
        Sum(h->target, lights) == 0)
    {
        flags |= 2;
        h->last_a = a;
        h->last_b = b;
        h->smoothing = 0;
    }
    // start_us is set again by ka_ulo_sa_run_core whenever weights are recomputed, so this fires
    // after a full period without that. Clearing steps starts a new ramp.
    if (ts > refresh_us + h->start_us)
    {
        h->smoothing = 1;
        flags |= 2;
        h->steps = 0;
    }
    // Compares with the percentage of the last rebuild, not of the last frame, so slow drift adds
    // up until it counts: from 80 to 76 the difference of 4 passes the limit of 3.8. Returning
    // early leaves out the smoothing bit, so the target applies at once.
    if (std::fabs(h->rebuilt_attenuation.percentage - attenuation->percentage) >= 0.05f * attenuation->percentage)
    {
        h->smoothing = 0;
        h->force = 1;
        return flags | 1;
    }
    // An unfinished ramp returns 4 even when nothing else changed, which carries it on over the
    // following frames until three steps are done.
    if (h->smoothing != 0 && h->steps < 3 && adaptation_us > 0)
        flags |= 4;
    return flags;
}

// Brings the applied weights to the target, at once or by one ramp step. False means there is
// nothing to build with on this frame: no flags, a step that is not yet due, or weights that sum
// to zero.
bool ka_ulo_sa_smooth_weights(ka_ulo_sa_history *h, uint32_t flags, uint32_t lights, uint32_t adaptation_us,
                              uint64_t ts)
{
    if (h == nullptr || flags == 0)
        return false;
    if ((flags & 4) == 0)
    {
        std::memcpy(h->applied, h->target, lights * sizeof(uint16_t));
        return Sum(h->applied, lights) != 0;
    }
    // Steps are half the adaptation time apart. With 300 ms they fall due at 0, 150 and 300 ms
    // after start_us.
    if (ts < static_cast<uint64_t>(h->steps) * adaptation_us / 2 + h->start_us)
        return false;
    ++h->steps;
    // The factor runs 341, 682, 1024, so the third step lands exactly on the target. A light going
    // from 0 to 256 gets 85 in the first step, while one going from 256 to 0 gets 171.
    const int32_t a = h->steps * 1024 / 3;
    for (uint32_t i = 0; i < lights; ++i)
        h->applied[i] = static_cast<uint16_t>((h->target[i] * a + h->previous[i] * (1024 - a) + 512) / 1024);
    return Normalize(h->applied, lights);
}

// Sums the weighted light grids over the window into each output grid, replacing its content. The
// weights are in 1/256 and should sum to about 256, so two lights at 128 with a gain of 4096 add
// 2048 each and give 4096 again. Each output grid must have room for the window.
void ka_ulo_sa_build_tables(ka_ulo_sa_output *result, const ka_cmc_lens_shading *ls, const uint16_t *applied,
                            uint32_t lights, const ka_ulo_sa_window *window)
{
    result->width = window->width;
    result->height = window->height;
    const uint32_t fb = result->fraction_bits, cells = static_cast<uint32_t>(window->width) * window->height;
    for (int p = 0; p < 16; ++p)
    {
        uint16_t *out = result->grids[p];
        if (out == nullptr)
            continue;
        std::fill(out, out + cells, 0);
        for (uint32_t i = 0; i < lights; ++i)
        {
            const ka_cmc_shading_light &l = ls->lights[i];
            const uint32_t bits = 16u - std::min<uint32_t>(l.fraction, 16u);
            // A light with more fraction bits than the result is left out, because the shift below
            // would be negative; this can occur for 16 bits, as the result stops at 15.
            if (applied[i] == 0 || l.grids[p] == nullptr || bits > fb)
                continue;
            for (uint32_t y = 0; y < window->height; ++y)
                for (uint32_t x = 0; x < window->width; ++x)
                {
                    const uint32_t g = l.grids[p][(window->y0 + y) * ls->width + window->x0 + x];
                    uint16_t &o = out[y * window->width + x];
                    // The shift brings a coarser light to the result's format: unity at 10 bits is
                    // 1024, and << 2 makes it 4096 at 12 bits. The sum saturates at 65535 instead
                    // of wrapping.
                    o = static_cast<uint16_t>(std::min<uint32_t>(o + (((g * applied[i]) >> 8) << (fb - bits)), 65535u));
                }
        }
    }
}

// Multiplies the grids in place by a blend of the two radial tables around the current brightness.
// It must run once after each ka_ulo_sa_build_tables and with the same window, since a second run
// would damp the gains twice.
void ka_ulo_sa_apply_attenuation(ka_ulo_sa_output *result, const ka_ulo_sa_state *s, const ka_ulo_sa_window *window,
                                 const ka_ulo_sa_attenuation *att)
{
    const uint32_t fb = result->fraction_bits;
    const bool tables = s->table_count > 0;
    const size_t table_cells = static_cast<size_t>(s->table_width) * s->table_height;
    for (int p = 0; p < 16; ++p)
    {
        uint16_t *out = result->grids[p];
        if (out == nullptr)
            continue;
        for (uint32_t y = 0; y < window->height; ++y)
            for (uint32_t x = 0; x < window->width; ++x)
            {
                // The tables cover the whole shading grid, so the window's offset is added here,
                // while the output is packed to the window's own width.
                const size_t at = static_cast<size_t>(window->y0 + y) * s->table_width + window->x0 + x;
                const float a = tables ? att->lower_weight * s->tables[att->lower * table_cells + at] +
                                             att->upper_weight * s->tables[att->upper * table_cells + at]
                                       : 0.0f;
                uint16_t &o = out[y * window->width + x];
                // Gains do not drop below unity. At 12 bits a gain of 8192 with a factor of 0.6
                // becomes 4915, while a factor of 0.4 would give 3276 and is raised to 4096.
                o = static_cast<uint16_t>(std::max(o * a, static_cast<float>(1u << fb)));
            }
    }
    result->updated = 1;
}

namespace
{
// The grid window of a frame of the array (the whole grid without one).
ka_ulo_sa_window FrameWindow(const ka_cmc *cmc, const void *frame_params)
{
    const ka_cmc_lens_shading &ls = *cmc->lens_shading;
    ka_ulo_sa_window window{0, 0, ls.width, ls.height};
    const ka_cmc_color_filter_record *cf = cmc->color_filter;
    if (frame_params != nullptr && cf != nullptr)
    {
        uint16_t frame[4];
        std::memcpy(frame, frame_params, sizeof(frame));
        // The return value can be ignored: on failure the window keeps the whole grid set above.
        ka_ulo_sa_map_frame_to_grid(frame, cf->sensor_width, cf->sensor_height, ls.width, ls.height, &window);
    }
    return window;
}
} // namespace

// Builds the grids for another frame window from the weights and attenuation of the last rebuild,
// leaving the state unchanged. The grids in out point into storage, so they last only until
// storage is changed or destroyed.
ka_err ka_ulo_sa_tables_for_frame(const ka_ulo_sa_state *s, const ka_ulo_tuning *tuning, const void *frame_params,
                                  ka_ulo_sa_output *out, std::vector<uint16_t> *storage)
{
    if (s == nullptr || tuning == nullptr || tuning->cmc == nullptr || tuning->cmc->lens_shading == nullptr ||
        out == nullptr || storage == nullptr)
        return ka_err_argument;
    const ka_ulo_sa_history &h = s->history;
    uint32_t rebuilt = 0;
    for (uint32_t i = 0; h.rebuilt != nullptr && i < s->lights; ++i)
        rebuilt += h.rebuilt[i];
    // All-zero weights mean that ka_ulo_sa_run_core has not built anything yet.
    if (rebuilt == 0)
        return ka_err_not_ready;
    const ka_ulo_sa_window window = FrameWindow(tuning->cmc, frame_params);
    const size_t cells = static_cast<size_t>(window.width) * window.height;
    size_t needed = 0;
    for (const uint16_t *grid : s->result.grids)
        needed += grid != nullptr ? cells : 0;
    // Sized in one go before pointers are taken, because growing the vector later could move its
    // memory.
    storage->assign(needed, 0);
    // The copy still points to the state's own grids; the loop below must redirect them before the
    // build writes.
    ka_ulo_sa_output result = s->result;
    size_t at = 0;
    for (uint16_t *&grid : result.grids)
        if (grid != nullptr)
        {
            grid = storage->data() + at;
            at += cells;
        }
    ka_ulo_sa_build_tables(&result, tuning->cmc->lens_shading, h.rebuilt, s->lights, &window);
    ka_ulo_sa_apply_attenuation(&result, s, &window, &h.rebuilt_attenuation);
    *out = result;
    return ka_err_none;
}

void ka_ulo_sa_run_core(ka_ulo_sa_state *s, const ka_ulo_tuning *tuning, ka_ulo_statistics *statistics,
                        const ka_ulo_awb_output *awb, const void *frame_params, float adaptation_time)
{
    if (s == nullptr || tuning == nullptr || tuning->cmc == nullptr || tuning->cmc->lens_shading == nullptr ||
        tuning->records == nullptr)
        return;
    const ka_cmc_lens_shading &ls = *tuning->cmc->lens_shading;
    ka_ulo_sa_history &h = s->history;
    // Cleared first, so each early return below reports unchanged grids;
    // ka_ulo_sa_apply_attenuation sets it again after a rebuild.
    s->result.updated = 0;
    const uint32_t n = s->lights;
    // 4500 stands in for a missing or zero temperature, and also for either projection below when
    // it fails.
    const uint32_t c0 = awb != nullptr && awb->cct != 0 ? awb->cct : 4500;
    uint32_t a_k = c0, b_k = c0;
    if (statistics != nullptr && awb != nullptr && HasProjection(tuning->color_locus))
    {
        const uint32_t pa = ProjectedCct(tuning->color_locus, awb->final_r_per_g, awb->final_b_per_g);
        const uint32_t pb = ProjectedCct(tuning->color_locus, awb->r_per_g, awb->b_per_g);
        a_k = pa != 0 ? pa : c0;
        b_k = pb != 0 ? pb : c0;
    }
    const uint32_t b = statistics != nullptr ? static_cast<uint32_t>(ka_ulo_stats_get_scene_brightness(statistics)) : 0;
    const uint64_t ts = statistics != nullptr ? statistics->frame_timestamp : 0;
    if (statistics != nullptr && !s->seen_statistics)
    {
        s->seen_statistics = true;
        // Starts both clocks at the first frame's timestamp; counted from 0, the refresh period
        // could seem to have run out already.
        h.start_us = h.rebuild_us = ts;
    }
    const auto &list = tuning->records->sa_table;
    const auto *pairs = reinterpret_cast<const uint16_t(*)[2]>(list.data());
    // Without statistics the first pair's own brightness is used, which selects that pair's
    // percentage.
    const ka_ulo_sa_attenuation att = ka_ulo_sa_interpolate_attenuation(
        pairs, static_cast<uint32_t>(list.size()), statistics != nullptr || list.empty() ? b : list.front()[0]);
    // A negative time keeps the current setting; 0.3 becomes 300000 microseconds.
    if (adaptation_time >= 0.0f)
        s->adaptation_us = static_cast<uint32_t>(adaptation_time * 1000000.0f);

    const uint32_t flags = ka_ulo_sa_decide_update(&h, a_k, b_k, adaptation_time, s->mode, s->fraction, frame_params, n,
                                                   s->refresh_us, s->adaptation_us, ts, &att, statistics);
    if (flags == 0)
        return;

    ka_ulo_sa_window window = FrameWindow(tuning->cmc, frame_params);
    const ka_cmc_color_filter_record *cf = tuning->cmc->color_filter;
    const ka_ulo_sa_light_weight *refined = ka_ulo_sa_get_refinement_table(statistics);
    if ((flags & 2) != 0)
    {
        // Restarts the refresh period and the ramp's timing, so the first ramp step is due in this
        // same call.
        h.start_us = ts;
        const float wp[2] = {awb != nullptr ? awb->final_r_per_g : 0.0f, awb != nullptr ? awb->final_b_per_g : 0.0f};
        uint16_t chroma[ka_ulo_sa_max_lights] = {};
        if (awb != nullptr)
            ka_ulo_sa_compute_weights(s, statistics, wp, chroma, n);
        if (s->mode >= 2)
        {
            ka_ulo_sa_cct_range_weights(s->temperature, n, a_k, b_k, h.last_a, h.last_b, s->fraction, s->range);
            refined = ka_ulo_sa_refine_weights(statistics, chroma, h.applied, s->range, tuning->cmc,
                                               tuning->color_locus, &window, a_k, s->temperature);
        }
        // The old target must be saved before it is overwritten, since the ramp blends from
        // previous to target.
        std::memcpy(h.previous, h.target, sizeof(s->target));
        std::memcpy(h.target, chroma, sizeof(chroma));
    }
    if (!ka_ulo_sa_smooth_weights(&h, flags, n, s->adaptation_us, ts))
        return;
    // Total change in units of 1/256 against the weights behind the current grids. Moving 8 units
    // from one light to another changes two entries and gives 16, just enough for a rebuild.
    uint32_t moved = 0;
    for (uint32_t i = 0; i < n; ++i)
        moved += static_cast<uint32_t>(std::abs(static_cast<int32_t>(h.applied[i]) - h.rebuilt[i]));
    if (moved < 16 && h.force == 0)
        return;

    // Records what the grids are built from: later frames measure their changes against it, and
    // ka_ulo_sa_tables_for_frame builds from it.
    h.rebuilt_attenuation = att;
    h.rebuild_us = ts;
    std::memcpy(h.rebuilt, h.applied, sizeof(s->applied));
    ka_ulo_sa_build_tables(&s->result, &ls, h.applied, n, &window);
    ka_ulo_sa_apply_attenuation(&s->result, s, &window, &att);
    s->result.color_order = cf != nullptr ? cf->color_order : 0;
    s->result.attenuation = att.percentage / 100.0f;
    // The refinement's table, keeping the light ids where it holds none.
    if (refined != nullptr)
        for (uint32_t i = 0; i < n; ++i)
        {
            s->result.lights[i].weight = refined[i].weight;
            if (refined[i].value != 0)
                s->result.lights[i].value = refined[i].value;
        }
    else
        for (uint32_t i = 0; i < n; ++i)
            s->result.lights[i].weight = h.target[i] / 256.0f;
    // Reached only on frames that rebuilt the grids. The record holds the attenuation in percent,
    // whereas the result holds it as a fraction, 70 against 0.7.
    if (s->maker_note != nullptr)
    {
        ka_mkn_add_record(s->maker_note, ka_mkn_format_u16, kMknWeights, h.applied, n, nullptr);
        ka_mkn_add_record(s->maker_note, ka_mkn_format_f32, kMknAttenuation, &att.percentage, 1, nullptr);
    }
}

// The wide (high dynamic range) grid's derived values: its histograms in bins fitted to the range the last
// input can reach, the grid with the lens shading taken out again, and its face regions.
#include "ulo/stats/ka_ulo_stats_internal.h"

#include "ulo/tuning/ka_ulo_tuning.h"

#include <algorithm>
#include <cstring>

namespace
{
// Derives data from a set's wide grid on demand and caches it in the set's conversion block. Each
// of the three getters takes its own mutex of the bank, returns the stored result if its done flag
// is set, and otherwise computes into bank buffers and sets the flag last. The face regions build
// on the histograms, so that getter calls ka_ulo_stats_get_wide_grid while holding the face mutex.
// Shading removal works from the store's shading tables instead. Cell values are reduced to bins
// by one shared rule, so histograms and face regions agree.
constexpr uint32_t kRecordSecondFourth = 135;
constexpr uint32_t kRecordSecondFifth = 147;
constexpr uint32_t kMaxDepth = 31;

// Needs a set with a conversion block; callers have this ensured by a non-null result of
// ka_ulo_stats_get_store.
HANDLE MutexOf(const ka_ulo_statistics *set, uint32_t index)
{
    return set->conversion->mutexes[index];
}

// Capped at 31 so that shifts by the depth and the resulting maximum stay within 32 bits.
uint32_t Depth(const ka_ulo_hdr_rgbs_grid *g)
{
    return std::min(g->bit_depth, kMaxDepth);
}

// The largest value of that many bits: depth 12 gives 4095 and depth 0 gives 0.
uint32_t Top(uint32_t depth)
{
    return static_cast<uint32_t>((uint64_t{1} << depth) - 1);
}

// Clears the full array length, not just the bins in use, so no counts remain from a grid with
// more bins. All arrays must be attached.
void Clear(ka_ulo_histogram *h, uint32_t bins)
{
    for (uint32_t a = 0; a < ka_ulo_hist_arrays; ++a)
    {
        std::memset(h->arrays[a], 0, ka_ulo_stats_wide_bins * sizeof(uint32_t));
        h->totals[a] = 0;
    }
    h->num_bins = bins;
}

// Brings a channel value to the histogram's bins.
struct Binner
{
    // Bits dropped from a value; 0 keeps it unchanged.
    uint32_t shift;
    // The last valid bin, to which larger values are clamped so that results can index the arrays.
    uint32_t top;
    // Rounds to nearest: with shift 4, 39 gives 47 >> 4 = 2 and 40 gives 48 >> 4 = 3. Rounding can
    // pass the end, as 65535 gives 4096, which a top of 4095 catches. Shift 0 is handled apart
    // because shift - 1 would wrap.
    uint32_t operator()(uint32_t v) const
    {
        const uint64_t b = shift == 0 ? v : (uint64_t{v} + (uint64_t{1} << (shift - 1))) >> shift;
        return static_cast<uint32_t>(std::min<uint64_t>(b, top));
    }
};
} // namespace

// Scales the full range by the exposure of the last input relative to the first. With exposures
// 100 and 25 and 12 bits, 0.25 * 4095 = 1023.75 gives 1023. Without inputs, or with an exposure of
// zero, the full range is returned, which also avoids dividing by zero.
uint32_t ka_ulo_stats_wide_grid_max_value(const ka_ulo_statistics *set, const ka_cmc_color_filter_record *color_filter)
{
    if (set == nullptr || set->hdr_grid == nullptr)
        return 0;
    // Without the sensor's bit depth the grid's own depth bounds the values.
    const uint32_t depth = color_filter != nullptr && color_filter->param_b != 0
                               ? std::min<uint32_t>(color_filter->param_b, kMaxDepth)
                               : Depth(set->hdr_grid);
    const uint32_t top = Top(depth);
    if (set->inputs == nullptr || set->num_inputs == 0)
        return top;
    const uint32_t first = ka_ulo_stats_total_exposure(set->inputs[0].exposure);
    const uint32_t last = ka_ulo_stats_total_exposure(set->inputs[set->num_inputs - 1].exposure);
    if (first == 0 || last == 0)
        return top;
    const double v = static_cast<double>(last) / first * top;
    // A last exposure far above the first can exceed 32 bits, so the value is clamped before the
    // cast.
    return static_cast<uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

// The grid may have at most as many cells as the store's limits allow, since wide_luma was sized
// from them. Results are cached, so keys inserted after the first call do not change the
// percentiles.
ka_ulo_stats_grid_conversion *ka_ulo_stats_get_wide_grid(ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || set->hdr_grid == nullptr)
        return nullptr;
    const ka_ulo_hdr_rgbs_grid *g = set->hdr_grid;
    const uint32_t n = g->width * g->height;
    if (n == 0)
        return nullptr;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_grid));
    ka_ulo_stats_conversion &c = *set->conversion;
    ka_ulo_stats_grid_conversion &r = c.wide;
    // Tested under the mutex, so a second thread waits for the first and then reads its finished
    // result.
    if (c.wide_done)
        return &r;
    ka_ulo_stats_bank *b = ka_ulo_stats_bank_of(set);
    const ka_cmc *cmc = s->tuning != nullptr ? s->tuning->cmc : nullptr;
    const uint32_t depth = Depth(g);
    // Reduces deeper grids to 12 bits: depth 16 shifts by 4, while 12 or less is left alone.
    const uint32_t shift = depth > 12 ? depth - 12 : 0;
    const uint32_t max_value = ka_ulo_stats_wide_grid_max_value(set, cmc != nullptr ? cmc->color_filter : nullptr);
    // The smallest of the depth's range, the array length and the reachable bins. At depth 16 with
    // a maximum of 16383, (16383 >> 4) + 1 = 1024 unless the arrays are shorter. The 1 added keeps
    // the count above zero even for a maximum of 0.
    const uint64_t bins =
        std::min<uint64_t>({uint64_t{1} << depth, ka_ulo_stats_wide_bins, (uint64_t{max_value} >> shift) + 1});
    const uint32_t top = static_cast<uint32_t>(bins - 1);
    const Binner bin{shift, top};
    ka_ulo_histogram *plain = &c.wide_plain, *weighted = &c.wide_weighted;
    Clear(plain, static_cast<uint32_t>(bins));
    Clear(weighted, static_cast<uint32_t>(bins));
    const ka_ulo_ae_weight_grid &wg = s->weight_grid;
    // Weights are used only when their grid has as many cells as this one; otherwise each cell
    // counts once.
    const bool use_weights = static_cast<uint32_t>(wg.width) * wg.height == n && wg.weights != nullptr;
    uint64_t saturated = 0, total = 0;
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t *cell = g->cells + 5 * k;
        const uint32_t gr = bin(cell[0]), red = bin(cell[1]), blue = bin(cell[2]), gb = bin(cell[3]);
        // Green and luma are means rounded down: gr 100, red 60, blue 40 and gb 102 give green 101
        // and luma 302 >> 2 = 75.
        const uint32_t green = (gr + gb) >> 1;
        const uint32_t luma = (gr + red + blue + gb) >> 2;
        ++plain->arrays[0][red];
        ++plain->arrays[1][green];
        ++plain->arrays[2][blue];
        ++plain->arrays[5][luma];
        b->wide_luma[k] = static_cast<uint16_t>(luma);
        saturated += cell[4];
        const uint32_t w = use_weights ? wg.weights[k] : 1;
        int32_t cc[3];
        float raw[3];
        // The corrected values index the arrays directly, so they must lie in 0..top; top is
        // passed as the upper limit for that reason.
        ka_ulo_stats_correct_cell(set->pa_output, red, green, blue, static_cast<int32_t>(top), cc, raw);
        for (int j = 0; j < 3; ++j)
            weighted->arrays[j][cc[j]] += w;
        // Array 3 counts the mean of the corrected channels once per cell, whereas array 4, built
        // below, adds up the three channel histograms. That is why their totals are wt and 3 * wt.
        weighted->arrays[3][(cc[0] + cc[1] + cc[2]) / 3] += w;
        weighted->arrays[5][luma] += w;
        total += w;
    }
    for (uint32_t i = 0; i < bins; ++i)
    {
        plain->arrays[3][i] = plain->arrays[0][i] + plain->arrays[1][i] + plain->arrays[2][i];
        weighted->arrays[4][i] = weighted->arrays[0][i] + weighted->arrays[1][i] + weighted->arrays[2][i];
    }
    plain->totals[0] = plain->totals[1] = plain->totals[2] = plain->totals[5] = n;
    plain->totals[3] = 3 * n;
    const uint32_t wt = static_cast<uint32_t>(total);
    weighted->totals[0] = weighted->totals[1] = weighted->totals[2] = weighted->totals[3] = weighted->totals[5] = wt;
    weighted->totals[4] = 3 * wt;
    // Row 0 supplies the percentile keys, so it has to be filled before the first call.
    const ka_ulo_stats_key_row *row = &s->keys.rows[0];
    const uint32_t nb = static_cast<uint32_t>(bins);
    r.plain = plain;
    r.second = weighted;
    r.luma_mean = 0.0f;
    r.second_mean = 0.0f;
    ka_ulo_stats_hist_percentiles(row, plain->arrays[3], plain->totals[3], nb, r.sum_percentiles, nullptr);
    ka_ulo_stats_hist_percentiles(row, plain->arrays[5], plain->totals[5], nb, r.luma_percentiles, &r.luma_mean);
    ka_ulo_stats_hist_percentiles(row, weighted->arrays[3], weighted->totals[3], nb, r.second_percentiles_4, nullptr);
    ka_ulo_stats_hist_percentiles(row, weighted->arrays[4], weighted->totals[4], nb, r.second_percentiles_5, nullptr);
    ka_ulo_stats_hist_percentiles(row, weighted->arrays[5], weighted->totals[5], nb, nullptr, &r.second_mean);
    r.max_bin = top;
    r.second_max_bin = top;
    r.saturated_mean = static_cast<uint16_t>(std::min<uint64_t>(saturated / n, 65535));
    if (s->maker_note != nullptr)
    {
        ka_mkn_add_record(s->maker_note, ka_mkn_format_u32, kRecordSecondFourth, weighted->arrays[3], nb, nullptr);
        ka_mkn_add_record(s->maker_note, ka_mkn_format_u32, kRecordSecondFifth, weighted->arrays[4], nb, nullptr);
    }
    // Set last, while the mutex is still held, once the histograms and their summary are complete.
    c.wide_done = 1;
    return &r;
}

// Returns an uncorrected grid already attached to the set in preference to computing one. Failures
// give null and are not cached, so a later call tries again.
ka_ulo_hdr_rgbs_grid *ka_ulo_stats_get_converted_sa_wide(ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || set->hdr_grid == nullptr)
        return nullptr;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_unshaded));
    ka_ulo_stats_conversion &c = *set->conversion;
    if (c.wide_unshaded_done || set->hdr_grid_uncorrected != nullptr)
        return set->hdr_grid_uncorrected;
    const ka_ulo_hdr_rgbs_grid *g = set->hdr_grid;
    ka_ulo_stats_shading_tables *t = ka_ulo_stats_store_shading(s);
    // The sizes are checked before the casts to 16 bits, which would otherwise cut them.
    if (t == nullptr || g->width > 0xffff || g->height > 0xffff ||
        ka_ulo_stats_shading_resample(t, static_cast<uint16_t>(g->width), static_cast<uint16_t>(g->height),
                                      s->shading_work) != ka_err_none)
        return nullptr;
    const uint16_t *planes[4];
    if (ka_ulo_stats_shading_channel_planes(t, planes) != ka_err_none)
        return nullptr;
    ka_ulo_stats_bank *b = ka_ulo_stats_bank_of(set);
    ka_ulo_hdr_rgbs_grid &out = b->hdr_uncorrected;
    // At most 31 fraction bits keep a 32-bit value shifted by f within 64 bits.
    const uint32_t f = std::min<uint32_t>(t->fraction_bits, kMaxDepth);
    const uint64_t limit = Top(Depth(g));
    const size_t n = static_cast<size_t>(g->width) * g->height;
    for (size_t k = 0; k < n; ++k)
    {
        for (int ch = 0; ch < 4; ++ch)
        {
            const uint64_t gain = planes[ch][k];
            // The division yields the largest value that the gain, rounding down, brings to no
            // more than v. With f = 8, gain 512 and v = 101 it is (25856 + 255) / 512 = 50, since
            // 51 would give 102.
            const uint64_t v = g->cells[5 * k + ch];
            // A zero gain cannot be undone: the cell stays as it is.
            const uint64_t value = gain == 0 ? v : ((v << f) + (uint64_t{1} << f) - 1) / gain;
            // A gain below one raises the value, which may then leave the grid's range: at 12
            // bits, 6001 is stored as 4095.
            out.cells[5 * k + ch] = static_cast<uint32_t>(std::min(value, limit));
        }
        out.cells[5 * k + 4] = g->cells[5 * k + 4];
    }
    out.width = g->width;
    out.height = g->height;
    out.bit_depth = g->bit_depth;
    out.shading_corrected = 0;
    set->hdr_grid_uncorrected = &out;
    c.wide_unshaded_done = 1;
    return &out;
}

// Takes the face mutex first and the grid mutex inside ka_ulo_stats_get_wide_grid. Code holding
// the grid mutex must therefore not call this, or two threads could wait for each other.
ka_ulo_stats_face_regions *ka_ulo_stats_get_face_regions_wide(ka_ulo_statistics *set)
{
    ka_ulo_stats_store *s = ka_ulo_stats_get_store(set);
    if (s == nullptr || set->hdr_grid == nullptr || set->faces == nullptr || set->faces->count <= 0)
        return nullptr;
    const ka_ulo_hdr_rgbs_grid *g = set->hdr_grid;
    if (g->width == 0 || g->height == 0 || g->width > 0xffff || g->height > 0xffff)
        return nullptr;
    ka_ulo_stats_lock lock(MutexOf(set, ka_ulo_stats_mutex_faces));
    ka_ulo_stats_conversion &c = *set->conversion;
    if (c.wide_faces_done)
        return &c.wide_faces;
    const ka_ulo_stats_grid_conversion *wide = ka_ulo_stats_get_wide_grid(set);
    if (wide == nullptr)
        return nullptr;
    // The face regions read 8-bit cells: the wide cells are binned as for the histograms and scaled to 0..255.
    ka_ulo_stats_bank *b = ka_ulo_stats_bank_of(set);
    const uint32_t depth = Depth(g);
    // Shift and top must match those in ka_ulo_stats_get_wide_grid, or the cells would no longer
    // fit the histogram's bins and mean.
    const Binner bin{depth > 12 ? depth - 12 : 0, wide->max_bin};
    const uint64_t bins = uint64_t{wide->max_bin} + 1;
    const size_t n = static_cast<size_t>(g->width) * g->height;
    ka_ulo_rgbs_grid &g8 = b->wide_as_8bit;
    for (size_t k = 0; k < n; ++k)
    {
        // With 1024 bins, bin 512 becomes 512 * 256 / 1024 = 128 and bin 1023 becomes 255.
        for (int ch = 0; ch < 4; ++ch)
            g8.cells[5 * k + ch] =
                static_cast<uint8_t>(std::min<uint64_t>(bin(g->cells[5 * k + ch]) * 256 / bins, 255));
        // The saturation count is not scaled, just limited to what a byte holds.
        g8.cells[5 * k + 4] = static_cast<uint8_t>(std::min<uint32_t>(g->cells[5 * k + 4], 255));
    }
    g8.width = static_cast<uint16_t>(g->width);
    g8.height = static_cast<uint16_t>(g->height);
    g8.shading_corrected = g->shading_corrected;
    // The mean is in bins and needs the same scaling as the cells: 400 of 1024 bins becomes 100.
    const float mean = wide->second_mean * 256.0f / static_cast<float>(bins);
    ka_ulo_stats_compute_face_regions(set, &g8, b->wide_hsv.data(), b->wide_mask.data(), &c.wide_faces, &g8, mean);
    c.wide_faces_done = 1;
    return &c.wide_faces;
}

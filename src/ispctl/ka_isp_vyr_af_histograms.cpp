/*
 * Turns raw statistics records into the filter-response grid and the histogram sets. Both
 * converters look up their record in the buffer, view its planes in place, check sizes and
 * destinations, and then fill the arrays. A null destination pointer selects the arrays of
 * context->stats_state, and the pointer chosen is handed back through the same argument. The
 * histogram converter only locates its eight tables and passes them on, so tables from another
 * source can take the same path.
 */
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "ulo/core/ka_ulo_bytes.h"

namespace
{
constexpr uint32_t kAfPlaneBytes = 4 * ka_isp_vyr_af_record_cells;
constexpr uint32_t kHistogramTableBytes = 4 * ka_isp_vyr_histogram_bins;
} // namespace

ka_err ka_isp_vyr_convert_filter_response_grid(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                               ka_isp_vyr_af_grid **grid)
{
    const uint8_t *record =
        ka_isp_vyr_find_decoder_record(context, buffer, ka_isp_vyr_stats_filter_response, ka_isp_vyr_stats_size_101);
    if (record == nullptr || grid == nullptr)
        return ka_err_corrupted;
    const ka_isp_vyr_stats_state &stats = *context->stats_state;
    const uint32_t w = ka_ulo_get_u32(record + 8), h = ka_ulo_get_u32(record + 12);
    const uint64_t cells = static_cast<uint64_t>(w) * h;
    // The planes hold 1,024 cells, the work area's and the callers' arrays the context's grid; the header's
    // fields are 16 bits.
    if (w > 0xFFFF || h > 0xFFFF || cells > ka_isp_vyr_af_record_cells ||
        cells > static_cast<uint64_t>(stats.grid_width) * stats.grid_height)
        return ka_err_corrupted;
    ka_isp_vyr_af_grid *out = *grid != nullptr ? *grid : &context->stats_state->af_grid;
    // An empty grid needs no arrays, as the loop below does not run. The check precedes the write
    // to *grid, so a refused record leaves the caller's pointer as it was.
    if (cells != 0 && (out->filter_1 == nullptr || out->filter_2 == nullptr))
        return ka_err_corrupted;
    *grid = out;
    // The mask both strips the upper bits and is the value compared for saturation, so the two
    // uses must change together.
    const uint32_t mask = context->zeb_version != 0 ? 0xFFFF : 0x0FFF;
    // Four planes follow the 16-byte header, the one-eighth pair first. Their spacing comes from
    // ka_isp_vyr_af_record_cells, not from w * h, so a smaller grid fills only the front of each
    // plane.
    const ka_isp_vyr_stats_plane eighth_1{record + 16, ka_isp_vyr_af_record_cells};
    const ka_isp_vyr_stats_plane eighth_2{record + 16 + kAfPlaneBytes, ka_isp_vyr_af_record_cells};
    const ka_isp_vyr_stats_plane full_1{record + 16 + 2 * kAfPlaneBytes, ka_isp_vyr_af_record_cells};
    const ka_isp_vyr_stats_plane full_2{record + 16 + 3 * kAfPlaneBytes, ka_isp_vyr_af_record_cells};
    out->width = static_cast<uint16_t>(w);
    out->height = static_cast<uint16_t>(h);
    for (uint32_t k = 0; k < cells; ++k)
    {
        // A full-scale response with every bit set has saturated; the one-eighth filter still measures it.
        const uint32_t f1 = full_1[k] & mask, f2 = full_2[k] & mask;
        // With a 12-bit mask, a full-scale 4095 beside a one-eighth 600 gives 4800, while a
        // full-scale 4094 is kept. The largest result, 65535 * 8 = 524280, fits 32 bits.
        out->filter_1[k] = f1 == mask ? (eighth_1[k] & mask) * 8 : f1;
        out->filter_2[k] = f2 == mask ? (eighth_2[k] & mask) * 8 : f2;
    }
    out->reserved[0] = out->reserved[1] = 0;
    return ka_err_none;
}

ka_err ka_isp_vyr_histograms_from_tables(ka_isp_vyr_context *context, const ka_isp_vyr_stats_plane tables[8],
                                         uint32_t bin_count, ka_isp_vyr_histogram_set **sets)
{
    if (context == nullptr || context->stats_state == nullptr || tables == nullptr || sets == nullptr)
        return ka_err_corrupted;
    // The work area's arrays are carved for exactly this many bins; arrays supplied by a caller
    // need the same room.
    if (bin_count != ka_isp_vyr_histogram_bins)
        return ka_err_argument;
    const uint32_t n = context->has_colour_pattern != 0 ? 2 : 1;
    const ka_isp_vyr_stats_state &stats = *context->stats_state;
    ka_isp_vyr_histogram_set *out[2] = {};
    for (uint32_t i = 0; i < n; ++i)
    {
        // Destinations and tables are all checked before the first write, so a refusal leaves sets
        // untouched. A null sets[1] is refused when the work area was made for one exposure, as
        // there is no second set to fall back on.
        out[i] = sets[i] != nullptr ? sets[i] : (i < stats.exposure_count ? &stats.histogram_sets[i] : nullptr);
        if (out[i] == nullptr || out[i]->bins_0 == nullptr || out[i]->bins_1 == nullptr || out[i]->bins_2 == nullptr ||
            out[i]->bins_sum == nullptr || out[i]->bins_sum_copy == nullptr || out[i]->bins_3 == nullptr)
            return ka_err_corrupted;
    }
    for (uint32_t t = 0; t < 8; ++t)
        if (tables[t].bytes == nullptr || tables[t].count < bin_count)
            return ka_err_corrupted;
    // With n of 2, sets[0] takes tables 4 to 7 and sets[1] tables 0 to 3; with n of 1, only tables
    // 0 to 3 are read.
    for (uint32_t i = 0; i < n; ++i)
    {
        sets[i] = out[i];
        ka_isp_vyr_histogram_set &set = *out[i];
        // With two sets the second set of the pattern leads.
        const ka_isp_vyr_stats_plane *source = tables + (n == 2 && i == 0 ? 4 : 0);
        set.bin_count = bin_count;
        uint32_t totals[4] = {};
        for (uint32_t b = 0; b < bin_count; ++b)
        {
            const uint32_t t0 = source[0][b], t1 = source[1][b], t2 = source[2][b], t3 = source[3][b];
            set.bins_0[b] = t0;
            set.bins_1[b] = t1;
            set.bins_2[b] = t2;
            // Counts of 10, 20 and 5 give 35; the fourth table stays out of the sum.
            set.bins_sum[b] = set.bins_sum_copy[b] = t0 + t1 + t2;
            set.bins_3[b] = t3;
            totals[0] += t0;
            totals[1] += t1;
            totals[2] += t2;
            totals[3] += t3;
        }
        set.total_0 = totals[0];
        set.total_1 = totals[1];
        set.total_2 = totals[2];
        set.total_3 = totals[3];
        set.total_sum = set.total_sum_copy = 3 * totals[0];
    }
    return ka_err_none;
}

ka_err ka_isp_vyr_convert_histograms(ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                     ka_isp_vyr_histogram_set **sets)
{
    const uint8_t *record =
        ka_isp_vyr_find_decoder_record(context, buffer, ka_isp_vyr_stats_histograms, ka_isp_vyr_stats_size_103);
    if (record == nullptr || sets == nullptr)
        return ka_err_corrupted;
    ka_isp_vyr_stats_plane tables[8];
    for (uint32_t t = 0; t < 8; ++t)
        tables[t] = {record + 8 + t * kHistogramTableBytes, ka_isp_vyr_histogram_bins};
    return ka_isp_vyr_histograms_from_tables(context, tables, ka_isp_vyr_histogram_bins, sets);
}

// The ISP control's statistics readers held against the values the simulated imaging unit wrote: records 101
// (filter responses), 102 (RGBS grid) and 103 (histograms) of a statistics buffer, each decoded and compared
// cell by cell, with one line of what was found. The host's `isp --stats` and `p2p stats` and their tests share
// them.
#pragma once

#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "sim/statsgen/sim_statsgen.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

inline bool CheckFilterResponses(ka_isp_vyr_context *context, const ka_binary_data &data, const sim::GeneratedStats &g)
{
    ka_isp_vyr_af_grid *grid = nullptr;
    if (ka_isp_vyr_convert_filter_response_grid(context, &data, &grid) != ka_err_none)
        return false;
    const uint32_t top = context->zeb_version != 0 ? 0xFFFF : 0x0FFF;
    uint32_t saturated = 0, wrong = 0;
    for (uint32_t k = 0; k < g.af_width * g.af_height; ++k)
        for (int f = 0; f < 2; ++f)
        {
            const uint32_t full = g.filter_full[f][k] & top;
            const uint32_t expected = full == top ? (g.filter_eighth[f][k] & top) * 8 : full;
            saturated += full == top ? 1 : 0;
            wrong += (f == 0 ? grid->filter_1 : grid->filter_2)[k] != expected ? 1 : 0;
        }
    printf("101 filter responses: %ux%u cells, %u saturated responses from the one-eighth filter, %u wrong\n",
           grid->width, grid->height, saturated, wrong);
    return grid->width == g.af_width && grid->height == g.af_height && wrong == 0;
}

inline bool CheckRgbsGrid(ka_isp_vyr_context *context, const ka_binary_data &data, const sim::GeneratedStats &g,
                          uint32_t rgbs_bits)
{
    ka_isp_vyr_rgbs_grid *grids[2] = {};
    if (ka_isp_vyr_convert_rgbs_grid(context, &data, grids) != ka_err_none)
        return false;
    const bool pattern = context->has_colour_pattern != 0;
    // The red channel of set A: grid 0 without a pattern, grid 1 with one (the second set leads).
    const ka_isp_vyr_rgbs_grid &set_a = *grids[pattern ? 1 : 0];
    const uint32_t shift = pattern ? 0 : 8, top = pattern ? 255 : 65535;
    uint32_t wrong = 0, saturated = 0;
    for (uint32_t k = 0; k < g.rgbs_width * g.rgbs_height; ++k)
    {
        wrong += set_a.cells[k].r != (std::min(g.rgbs_planes[1][k], top) >> shift) ? 1 : 0;
        wrong += set_a.cells[k].saturation < std::min(g.saturated[k], 255u) ? 1 : 0;
        saturated += g.saturated[k] != 0 ? 1 : 0;
    }
    printf("102 RGBS grid: %ux%u cells in %u grid(s) at %u-bit means, %u cells with saturated pixels, %u wrong\n",
           set_a.width, set_a.height, pattern ? 2 : 1, rgbs_bits, saturated, wrong);
    return set_a.width == g.rgbs_width && set_a.height == g.rgbs_height && wrong == 0;
}

inline bool CheckHistogramSets(ka_isp_vyr_context *context, const ka_binary_data &data, const sim::GeneratedStats &g)
{
    ka_isp_vyr_histogram_set *sets[2] = {};
    if (ka_isp_vyr_convert_histograms(context, &data, sets) != ka_err_none)
        return false;
    const uint32_t n = context->has_colour_pattern != 0 ? 2 : 1;
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t first = n == 2 && i == 0 ? 4 : 0;
        for (uint32_t b = 0; b < 256; ++b)
            wrong += sets[i]->bins_1[b] != g.histograms[first + 1][b] ? 1 : 0;
    }
    printf("103 histograms: %u set(s), set 0 channel 0 counts %u pixels, %u wrong bins\n", n, sets[0]->total_0, wrong);
    return wrong == 0;
}

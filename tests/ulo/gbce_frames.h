// Frames of statistics cells for the tone-curve tests: the four colour channels of each cell follow a level
// function of (column, row), taken into a statistics store with one exposure.
#pragma once

#include "ulo/stats/ka_ulo_stats.h"

#include <cstdint>
#include <functional>
#include <vector>

// One frame of cells whose four channels follow a level function of (column, row).
struct GbceFrame
{
    ka_ulo_ae_exposure_params exposure{};
    ka_ulo_ae_exposure_result result{};
    ka_ulo_ae_results ae{};
    std::vector<uint8_t> cells;
    ka_ulo_rgbs_grid grid{};
    ka_ulo_rgbs_grid *grids[1]{};

    // The records point into the frame itself: it is never copied.
    GbceFrame(const GbceFrame &) = delete;
    GbceFrame &operator=(const GbceFrame &) = delete;
    GbceFrame(uint16_t w, uint16_t h, const std::function<uint8_t(uint32_t, uint32_t)> &level, uint32_t time = 10000)
    {
        exposure.exposure_time = time;
        exposure.num_stages = 2;
        exposure.stages[0] = {0, 1.0f};
        exposure.stages[1] = {1, 1.0f};
        result.exposure = &exposure;
        ae.exposures = &result;
        ae.num_exposures = 1;
        cells.resize(static_cast<size_t>(w) * h * 5);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                uint8_t *c = cells.data() + 5 * (y * w + x);
                c[0] = c[1] = c[2] = c[3] = level(x, y);
                c[4] = 0;
            }
        grid = {cells.data(), w, h, 1, 0};
        grids[0] = &grid;
    }
    ka_ulo_statistics *Take(ka_ulo_stats_store *s, uint64_t frame)
    {
        return ka_ulo_stats_convert(s, frame, frame * 33333, &ae, nullptr, grids, 1, nullptr, nullptr, 0, nullptr, 0,
                                    nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, 0);
    }
};

// Cells graded from lo to hi in row order.
inline GbceFrame Graded(uint8_t lo, uint8_t hi, uint16_t w = 16, uint16_t h = 12)
{
    return GbceFrame(w, h, [=](uint32_t x, uint32_t y) {
        return static_cast<uint8_t>(lo + (hi - lo) * (y * w + x) / (w * h - 1));
    });
}


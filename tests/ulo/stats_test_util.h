// Helpers of the statistics-store tests: a store owner, one frame's input and a module with shading tables.
#pragma once

#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <memory>
#include <vector>

namespace stats_test
{
// Supplies a statistics-store test with its parts: a store freed by a smart pointer, one frame's
// input wired from arrays it owns, and small lens-shading tables. A test creates a store, builds a
// Frame, changes its in member where needed and hands both to Take, which spreads the input over
// the convert call. Frame, ShadedModule and HalfGainShading fill raw pointers with addresses of
// their own members, so each has to stay alive and in place while those pointers are in use.
struct StoreDeleter
{
    void operator()(ka_ulo_stats_store *s) const
    {
        ka_ulo_stats_store_deinit(s);
    }
};
using StorePtr = std::unique_ptr<ka_ulo_stats_store, StoreDeleter>;

// One frame's input with its exposures, grids and histograms.
struct Frame
{
    ka_ulo_ae_exposure_params exposure[2]{};
    ka_ulo_ae_exposure_result results[2]{};
    ka_ulo_ae_flash flash{};
    ka_ulo_ae_results ae{};
    std::vector<uint8_t> cells[2];
    ka_ulo_rgbs_grid grids[2]{};
    ka_ulo_rgbs_grid *grid_list[2]{};
    ka_ulo_statistics_input in{};

    // inputs may be 0, 1 or 2, because the member arrays hold two entries.
    Frame(uint16_t w, uint16_t h, uint8_t level, uint32_t time = 10000, float gain = 1.0f, uint32_t inputs = 1)
    {
        for (uint32_t i = 0; i < inputs; ++i)
        {
            exposure[i].exposure_time = time;
            exposure[i].num_stages = 2;
            exposure[i].stages[0] = {0, gain};
            exposure[i].stages[1] = {1, 1.0f};
            results[i].exposure_index = i;
            results[i].exposure = &exposure[i];
            // Each cell takes five bytes: four at level and a fifth that the loop below sets to
            // zero. A 4 x 3 grid is 60 bytes, with zeros at 4, 9, 14 and so on.
            cells[i].assign(static_cast<size_t>(w) * h * 5, level);
            for (size_t k = 4; k < cells[i].size(); k += 5)
                cells[i][k] = 0;
            // The data pointer is taken after assign, which may reallocate the vector.
            grids[i] = {cells[i].data(), w, h, 1, 0};
            grid_list[i] = &grids[i];
        }
        ae.exposures = results;
        ae.num_exposures = inputs;
        in.frame_id = 1;
        in.frame_timestamp = 1000;
        in.frame_ae_results = &ae;
        in.rgbs_grids = grid_list;
        in.num_rgbs_grids = inputs;
    }
};

inline ka_ulo_statistics *Take(ka_ulo_stats_store *s, const ka_ulo_statistics_input &in)
{
    // Fields that Frame's constructor does not set are zero or null from in{}, so a test sets only
    // those it needs.
    return ka_ulo_stats_convert(s, in.frame_id, in.frame_timestamp, in.frame_ae_results, in.frame_af_record,
                                in.rgbs_grids, in.num_rgbs_grids, in.hdr_rgbs_grid, in.af_grids, in.num_af_grids,
                                in.histograms, in.num_histograms, in.frame_pa_output, in.faces, in.orientation,
                                in.frame_aux_record, in.frame_sa_output, in.aux_grids, in.num_aux_grids, in.grid16,
                                in.flash_lit);
}

// A characterisation with a lens-shading channel map over a 2 x 2 pattern.
struct ShadedModule
{
    ka_cmc_lens_shading lsc{};
    ka_cmc cmc{};
    ka_ulo_tuning tuning;
    ShadedModule()
    {
        // Position p is column p % 4 of row p / 4, so 0, 1, 4 and 5 map to themselves and the
        // other twelve get -1.
        for (int p = 0; p < 16; ++p)
            lsc.channel_map[p] = (p % 4 < 2 && p / 4 < 2) ? static_cast<int8_t>(p) : -1;
        cmc.lens_shading = &lsc;
        tuning.cmc = &cmc;
    }
    ~ShadedModule()
    {
        // This body runs before the members are destroyed, so tuning no longer points at the
        // member cmc when its own destruction begins.
        tuning.cmc = nullptr;
    }
};

// The shading adaptor's output of gains 1.5 (Q10) on every channel of a 4 x 3 table, 2 x 2 colour order (code 4).
struct HalfGainShading
{
    // Twelve entries for 4 x 3 points; 1536 / 1024 = 1.5.
    std::vector<uint16_t> table = std::vector<uint16_t>(12, 1536);
    ka_ulo_sa_output sa{};
    HalfGainShading()
    {
        // Positions 0, 1, 4 and 5 share one table, so a change to an entry shows in all four
        // channels.
        for (int p = 0; p < 16; ++p)
            if (p % 4 < 2 && p / 4 < 2)
                sa.grids[p] = table.data();
        sa.width = 4;
        sa.height = 3;
        sa.fraction_bits = 10;
        sa.color_order = 4;
        sa.updated = 1;
    }
    // A copy's grids would still point into the source object's table.
    HalfGainShading(const HalfGainShading &) = delete;
    HalfGainShading &operator=(const HalfGainShading &) = delete;
};
} // namespace stats_test

using namespace stats_test;

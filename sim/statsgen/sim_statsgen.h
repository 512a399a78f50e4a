// The simulated imaging unit's statistics: from a rendered raw frame (and the frame before it, for motion) it
// writes a statistics buffer of records {u32 id, u32 size, payload} as the unit does, and keeps every value it
// wrote so that a test can hold the decoded grids against them.
#pragma once

#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_stats_cells.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim
{
struct StatsOptions
{
    uint32_t rgbs_width = 64; // colour-statistics grid, at most 6,912 cells
    uint32_t rgbs_height = 48;
    uint32_t af_width = 32; // focus-statistics grid, at most 1,024 cells
    uint32_t af_height = 24;
    uint32_t rgbs_bits = 16; // scale of the channel means: 16 or 8 bits
    uint32_t af_bits = 16;   // width of a focus response: 16 bits, or 12 for the older unit
    // The records to write, in this order: 101 to 104, and 106 to 108 as placeholders.
    std::vector<uint32_t> order = {102, 101, 103, 104};
};

struct StatsVector
{
    int32_t first_x, first_y, second_x, second_y; // frame pixels, previous frame then this one
    int32_t matches;
};

struct GeneratedStats
{
    std::vector<uint8_t> buffer;
    std::vector<std::pair<uint32_t, uint32_t>> records; // id and offset, in buffer order

    // 102: channel means per plane and cell, saturated pixels per cell.
    uint32_t rgbs_width = 0, rgbs_height = 0;
    std::array<std::vector<uint32_t>, 8> rgbs_planes;
    std::vector<uint32_t> saturated;
    // 101: per cell the two filters at one eighth and at full scale (all-ones where the full scale saturated).
    uint32_t af_width = 0, af_height = 0;
    std::vector<uint32_t> filter_eighth[2];
    std::vector<uint32_t> filter_full[2];
    std::vector<uint64_t> filter_exact[2]; // before the limit
    // 103: set A channels 0 to 3, then set B.
    HistogramTables histograms{};
    // 104: three regions of columns x rows vectors.
    std::array<uint32_t, 3> region_columns{}, region_rows{};
    std::array<std::vector<StatsVector>, 3> regions;
};

// The statistics of frame `current`; motion vectors need the frame before it (without one the regions are empty).
GeneratedStats GenerateStats(const RawFrame &current, const RawFrame *previous, const StatsOptions &options);
} // namespace sim

// What the simulated imaging unit measures in one cell of a statistics grid: channel means and saturated pixels,
// the two focus filters' responses, and the pixels' histograms. The statistics generator lays its grids evenly over
// the frame; the simulated PSYS device places them as the host's grid configuration says. Both measure a cell
// here.
#pragma once

#include "sim/sensormodel/sim_sensor_model.h"

#include <array>
#include <cstdint>

namespace sim
{
// Pixels [x0, x1) of rows [y0, y1) of the frame.
struct CellRange
{
    uint32_t x0, x1, y0, y1;
};

// The cell clipped to the frame (an empty range when it lies outside).
CellRange ClipCell(const RawFrame &f, CellRange cell);

// The mean above black of each of the eight planes, the range from black to white stretched to `bits` bits (white
// reads as the largest value of that width; 0 for a plane without pixels in the cell), and the cell's pixels at or
// above white.
struct CellMeans
{
    std::array<uint32_t, 8> planes{};
    uint32_t saturated = 0;
};
CellMeans MeasureCellMeans(const RawFrame &f, const CellRange &cell, uint32_t bits);

// The two focus filters' responses summed over the cell's green pixels: filter 1 the fine band of detail across the
// rows, filter 2 the coarser band; exactly, at one eighth and at full scale, the last two limited to `bits` bits.
struct CellFilters
{
    uint64_t exact[2] = {};
    uint32_t eighth[2] = {};
    uint32_t full[2] = {};
};
CellFilters MeasureCellFilters(const RawFrame &f, const CellRange &cell, uint32_t bits);

// Adds `weight` to the bin of each pixel of the cell (its value above black, the range from black to white in 256
// bins: white in the last) of its plane's table.
using HistogramTables = std::array<std::array<uint32_t, 256>, 8>;
void AddCellHistograms(const RawFrame &f, const CellRange &cell, uint32_t weight, HistogramTables &tables);
} // namespace sim

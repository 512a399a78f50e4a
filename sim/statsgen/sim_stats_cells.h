// What the simulated imaging unit measures in one cell of a statistics grid: channel means and saturated pixels,
// the two focus filters' responses, and the pixels' histograms. The statistics generator lays its grids evenly over
// the frame; the simulated PSYS device places them as the host's grid configuration says. Both measure a cell
// here.
#pragma once

#include "sim/sensormodel/sim_sensor_model.h"

#include <array>
#include <cstddef>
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

// Rows [first, end) of a frame's samples: row `first` at `samples`, the others the frame's width apart. The
// measures read a frame through them, whole or a strip at a time; the frame gives the size, levels and pattern.
struct RawRows
{
    const RawFrame *frame = nullptr;
    const uint16_t *samples = nullptr;
    uint32_t first = 0, end = 0;
    const uint16_t *Row(uint32_t y) const
    {
        return samples + static_cast<size_t>(y - first) * frame->width;
    }
};
RawRows WholeRows(const RawFrame &f);

// What a cell's means and focus filters add up from its pixels before they are scaled: sums of integers, so that a
// cell measured a part of its rows at a time gives what it gives measured whole.
struct CellSums
{
    uint64_t positions[16] = {}; // the pixels above black by their position in the pattern
    uint64_t saturated = 0;
    uint64_t filters[2] = {};
};
// Add the pixels of `part` (a cell, or some of its rows; clipped to the frame) from rows that hold them: to the
// means' sums, and to the filters' (each row's pairs lie one or two rows below it: those rows must be given too,
// unless they lie below the frame).
void AddCellMeanSums(const RawRows &rows, const CellRange &part, CellSums &sums);
void AddCellFilterSums(const RawRows &rows, const CellRange &part, CellSums &sums);
// The same of several parts at once (a cell's part and the sums it adds to), each as it adds alone: the means of the
// columns where parts overlap are summed once for all of them, and parts whose filters' taps meet on a row share its
// responses.
struct CellPart
{
    CellRange part;
    CellSums *sums;
};
void AddMeanSums(const RawRows &rows, const CellPart *parts, size_t count);
void AddFilterSums(const RawRows &rows, const CellPart *parts, size_t count);

// The mean above black of each of the eight planes, the range from black to white stretched to `bits` bits (white
// reads as the largest value of that width; 0 for a plane without pixels in the cell), and the cell's pixels at or
// above white.
struct CellMeans
{
    std::array<uint32_t, 8> planes{};
    uint32_t saturated = 0;
};
CellMeans MeasureCellMeans(const RawFrame &f, const CellRange &cell, uint32_t bits);
// The cell's means from the sums of all its pixels.
CellMeans CellMeansOf(const RawFrame &f, const CellRange &cell, const CellSums &sums, uint32_t bits);

// The two focus filters' responses summed over the cell's green pixels: filter 1 the fine band of detail across the
// rows, filter 2 the coarser band; exactly, at one eighth and at full scale, the last two limited to `bits` bits.
struct CellFilters
{
    uint64_t exact[2] = {};
    uint32_t eighth[2] = {};
    uint32_t full[2] = {};
};
CellFilters MeasureCellFilters(const RawFrame &f, const CellRange &cell, uint32_t bits);
CellFilters CellFiltersOf(const CellSums &sums, uint32_t bits);

// Adds `weight` to the bin of each pixel of the cell (its value above black, the range from black to white in 256
// bins: white in the last) of its plane's table.
using HistogramTables = std::array<std::array<uint32_t, 256>, 8>;
void AddCellHistograms(const RawFrame &f, const CellRange &cell, uint32_t weight, HistogramTables &tables);
// The same of `part` (a cell, or some of its rows) from rows that hold it.
void AddCellHistograms(const RawRows &rows, const CellRange &part, uint32_t weight, HistogramTables &tables);
// Histogram tables of each plane counted apart by column phase (plane * 4 + column % 4), for many cells counted
// before they are added up: neighbouring pixels of a plane, which often fall in one bin, then count into tables of
// their own, and no count waits for the one before it. Counted as the plane's tables would be (modulo 2^32), and
// added into them by AddHistogramCounts.
struct HistogramCounts
{
    std::array<std::array<uint32_t, 256>, 32> tables{};
};
void AddCellHistograms(const RawRows &rows, const CellRange &part, uint32_t weight, HistogramCounts &counts);
// The same of several parts at once (each clipped to the frame, counted `weight` times), as each adds alone.
struct HistogramPart
{
    CellRange part;
    uint32_t weight;
};
void AddCellHistograms(const RawRows &rows, const HistogramPart *parts, size_t count, HistogramCounts &counts);
void AddHistogramCounts(const HistogramCounts &counts, HistogramTables &tables);
} // namespace sim

// The statistics the simulated PSYS device measures on a frame command of the groups that carry the ISA's
// statistics units (187 and 198): white balance and focus grids into their spatial output terminals, and each
// fragment's AE histograms into its cached output section. The grid is the one the host configured: the cell
// sizes from the units' parameter sections, each fragment's cells and phases from its program sections, the
// cells' weights for AE, and the grid size, rows and line stride from the spatial terminals. Every offset, size
// and count read from the process group is checked against the terminal's buffer before a byte is written.
#pragma once

#include "psys/psys_records.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_pdaf.h"
#include "sim/statsgen/sim_stats_cells.h"
#include "sim/statsgen/sim_statsgen.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

struct ka_qmz_process_group;

namespace sim
{
struct IspShading;
}

namespace orvex::sim
{
// One terminal of the command and the buffer bound to it (null memory: none), found by its manifest index.
struct PsysTerminalBuffer
{
    ka_qmz_terminal *terminal = nullptr;
    uint8_t *memory = nullptr;
    uint32_t size = 0;
};

// What the device wrote for the last command it measured, as the 3A side reads it back once the host decoded
// it: the white-balance means and clipped counts per cell (102), the focus responses per cell (101) and the
// histograms summed over the fragments (103), cells in decode order (row by row over the whole grid).
struct PsysStatistics
{
    uint32_t group = 0;
    bool awb = false, af = false, ae = false; // which units the command ran
    bool awb_pattern = false;                 // eight 8-bit means per cell instead of four 16-bit ones
    ::sim::GeneratedStats values;
    // Focus section 1: the cell's first three colour means at 16 bits (its fourth value is not kept).
    std::array<std::vector<uint32_t>, 3> af_colour;
    // The phase-detection unit's costs: record 105 of its grid as the host's decode gives it back, and the scene
    // the generator made it from.
    bool pdaf = false;
    ::sim::PdafRecord pdaf_record;
};

// The phase-detection scene the device's unit sees on its 16 x 12 grid (cells row by row) and the sensor's gain:
// a near object in the middle, the background behind focus, a textureless top row and a repeated pattern.
inline constexpr uint32_t kPsysPdafGain = 400;
std::vector<::sim::PdafCell> PsysPdafScene();
// What the unit sees of a command's raw frame: the cells the sensor's phase pixels saw in it as the driver noted them
// (textured, each as far from focus as noted; *seed then takes the frame's own noise seed), or the scene above for a
// frame the driver did not note (*seed untouched). `fingerprint` names the raw frame the driver noted when `frame` is
// a window of it (0: the frame's own).
std::vector<::sim::PdafCell> PsysPdafCellsOf(const ::sim::RawFrame &frame, uint32_t *seed, uint64_t fingerprint = 0);

// The raw frame of a command's input, 10-bit samples in 16-bit containers `stride` bytes apart, with the
// colour pattern of its Bayer order (the red site's position in the 2 x 2 block), into *frame. Packed rows are
// read in place (the frame borrows them, for as long as the samples stay); others are copied into the frame's
// storage, which is kept from frame to frame.
void PsysRawFrameOf(const uint16_t *samples, uint32_t width, uint32_t height, uint32_t stride, uint32_t red_site,
                    ::sim::RawFrame *frame);

// Section `section` of a kernel's sections in the group's cached parameter-in terminal, and its size; null (size 0)
// when the command has no such section or the section leaves its buffer.
const uint8_t *PsysParamIn(uint32_t group_id, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals,
                           uint32_t section, uint32_t *size);

// Section `section` of a kernel's program sections for fragment `fragment` (each fragment's copy one program
// payload later than the one before), and its size; null (size 0) when there is none or it leaves its buffer.
const uint8_t *PsysProgramSection(uint32_t group_id, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals,
                                  uint32_t fragment, uint32_t section, uint32_t *size);

// A kernel's grid in the group's spatial input terminal: its first section (in its buffer), the line stride the
// host gave it and the terminal's grid size; false, the grid empty, when the command has none.
struct PsysShadingGrid;
bool PsysSpatialIn(uint32_t group_id, uint32_t kernel, const std::vector<PsysTerminalBuffer> &terminals,
                   PsysShadingGrid *grid);

// The AE unit counts its grid's columns in columns of its own, its rows in the frame's rows: a column is a pair of the
// frame's pixels, or two pairs where the colour pattern's channels repeat after a pair (a 2 x 2 pattern, and the 4 x 4
// ones whose rows do not mix four channels). Pixels of one column for the unit's sensor mode (1: 2 x 2 pattern, 2:
// 4 x 4) and 4 x 4 channel map (row by row); 0 for a mode the unit does not have.
uint32_t PsysAeColumnPixels(uint32_t sensor_mode, const std::array<uint8_t, 16> &channel_map);

// The AE unit's grid as its parameter section (the first kPsysAeConfigBytes bytes) gives it: the pixels of one of its
// columns and its cells' size in pixels. False, the unit not running, when it is off or its sensor mode unknown.
inline constexpr uint32_t kPsysAeConfigBytes = 32;
struct PsysAeGrid
{
    uint32_t column_pixels = 0, cell_width = 0, cell_height = 0;
};
bool PsysAeGridOf(const uint8_t *config, PsysAeGrid *grid);

// The frame's pixels of cell (column, row) of a fragment's part of the AE grid, whose first cell lies `x_phase` of
// the unit's columns and `y_phase` rows from the fragment's origin (a cell past the frame is clipped by whoever
// measures it).
::sim::CellRange PsysAeCell(const PsysAeGrid &grid, const ka_qmz_fragment_descriptor &fragment, int16_t x_phase,
                            int16_t y_phase, uint32_t column, uint32_t row);

// Whether the host enabled any of the group's statistics units for this command.
bool PsysStatisticsEnabled(uint32_t group_id, const std::vector<PsysTerminalBuffer> &terminals);

// The lens-shading correction the colour, focus and exposure units sit behind: the host's gains and the frame's
// Bayer order (the red site's position in the 2 x 2 block).
struct PsysStatisticsShading
{
    const ::sim::IspShading *shading = nullptr;
    uint32_t red_site = 0;
};

// A cell a statistics unit measures: its means at `mean_bits` (0: none), its focus filters' responses at
// `filter_bits` (0: none), and its histograms, each pixel counted `weight` times into tables `table` (weight 0: none).
struct PsysCellMeasure
{
    ::sim::CellRange cell{};
    uint32_t mean_bits = 0, filter_bits = 0, weight = 0, table = 0;
};
struct PsysCellResult
{
    ::sim::CellMeans means;
    ::sim::CellFilters filters;
};
// The cells a command's units measure and what came of them, with the lists the measuring works in: kept by whoever
// measures from command to command (a device keeps one: its commands run on whichever of the camera's row threads
// is free, and lists kept per thread would be kept on every one of them).
struct PsysCellLists
{
    std::vector<PsysCellMeasure> cells;
    std::vector<PsysCellResult> results;
    std::vector<::sim::HistogramTables> tables;
    // Each grid cell's place in its unit's grid: (column, row).
    std::vector<std::pair<uint32_t, uint32_t>> placed;
    std::vector<::sim::CellRange> clipped;
    std::vector<::sim::CellSums> sums;
    // The bands' shaded strips.
    std::vector<std::vector<uint16_t>> strips;
};

// Measures lists->cells of the frame behind the shading (none, or one the frame cannot take: the frame as it came) in
// one walk over the frame, strip by strip, in up to `bands` bands on the camera's row threads: no shaded copy of the
// whole frame is made. lists->results[i] is cells[i]'s; the histograms are counted into lists->tables (a cell's
// table past them counts nothing). What each cell gives is what it gives measured alone. True when the cells were
// measured behind the shading.
bool PsysMeasureCells(const ::sim::RawFrame &frame, const PsysStatisticsShading *shading, PsysCellLists *lists,
                      uint32_t bands);

// Measures the frame into the group's statistics outputs; false, with nothing written, for a group without
// statistics units. The colour, focus and exposure units measure the frame behind `shading` when given; the
// phase-detection unit always the frame as the sensor gave it. The cells are measured in `lists` when given (in lists
// of the call's own otherwise). The phase-detection unit finds the raw frame by `fingerprint` when the frame is a
// window of it (0: by its own).
bool PsysWriteStatistics(uint32_t group_id, const ::sim::RawFrame &frame, ka_qmz_terminal *input,
                         const std::vector<PsysTerminalBuffer> &terminals, PsysStatistics *kept,
                         const PsysStatisticsShading *shading = nullptr, PsysCellLists *lists = nullptr,
                         uint64_t fingerprint = 0);
} // namespace orvex::sim

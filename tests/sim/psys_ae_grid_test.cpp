// The simulated device's AE unit reads its grid in its own columns: a column is two or four of the frame's pixels, as
// the colour pattern the unit is set up for pairs them, and its rows are the frame's. A grid the parameter layer sizes
// for a frame then covers that frame, and a cell past the frame's edge is clipped where the unit measures it.
#include "sim/psys/sim_psys_statistics.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_stats_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace
{
using orvex::sim::PsysAeCell;
using orvex::sim::PsysAeColumnPixels;
using orvex::sim::PsysAeGrid;
using orvex::sim::PsysAeGridOf;
using Map = std::array<uint8_t, 16>;

// The channel maps the unit is set up with, row by row.
constexpr Map kPairs = {0, 2, 0, 2, 1, 3, 1, 3, 0, 2, 0, 2, 1, 3, 1, 3};       // a 2 x 2 pattern
constexpr Map kFourAcross = {0, 2, 4, 6, 1, 3, 5, 7, 0, 2, 4, 6, 1, 3, 5, 7};  // 4 x 4, rows of four channels
constexpr Map kQuad = {0, 2, 4, 6, 1, 3, 5, 7, 4, 6, 0, 2, 5, 7, 1, 3};        // 4 x 4 quads
constexpr Map kPairsByRows = {0, 2, 0, 2, 1, 3, 1, 3, 4, 6, 4, 6, 5, 7, 5, 7}; // 4 x 4, pairs in each row

struct ColumnCase
{
    const char *name;
    uint32_t sensor_mode;
    Map map;
    uint32_t pixels;
};

class AeColumns : public testing::TestWithParam<ColumnCase>
{
};

TEST_P(AeColumns, AColumnIsAsManyPixelsAsThePatternPairs)
{
    const ColumnCase &c = GetParam();
    EXPECT_EQ(PsysAeColumnPixels(c.sensor_mode, c.map), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, AeColumns,
    testing::Values(ColumnCase{"two_by_two", 1, kPairs, 4}, ColumnCase{"two_by_two_any_map", 1, kFourAcross, 4},
                    ColumnCase{"four_channels_across", 2, kFourAcross, 2}, ColumnCase{"quads", 2, kQuad, 4},
                    ColumnCase{"pairs_by_rows", 2, kPairsByRows, 4}, ColumnCase{"pairs_in_mode_2", 2, kPairs, 4},
                    ColumnCase{"mode_0", 0, kPairs, 0}, ColumnCase{"mode_3", 3, kPairs, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The unit's parameter section as the library encodes it: word 0 its switches and sensor mode, word 1 the cells'
// log2 width (in columns) and height, then the channel map's 3-bit entries a byte apart.
std::array<uint8_t, orvex::sim::kPsysAeConfigBytes> Config(uint32_t enable, uint32_t sensor_mode, uint32_t log2_width,
                                                           uint32_t log2_height, const Map &map)
{
    std::array<uint8_t, orvex::sim::kPsysAeConfigBytes> bytes{};
    uint32_t words[8] = {enable | enable << 8 | sensor_mode << 16, log2_width | log2_height << 8};
    for (uint32_t k = 0; k < 16; ++k)
        words[2 + k / 4] |= uint32_t{map[k]} << (8 * (k % 4));
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes;
}

TEST(AeGrid, TheSectionGivesTheCellsInPixels)
{
    PsysAeGrid grid;
    ASSERT_TRUE(PsysAeGridOf(Config(1, 1, 4, 6, kPairs).data(), &grid));
    EXPECT_EQ(grid.column_pixels, 4u);
    EXPECT_EQ(grid.cell_width, 64u);
    EXPECT_EQ(grid.cell_height, 64u);
    ASSERT_TRUE(PsysAeGridOf(Config(1, 2, 4, 6, kFourAcross).data(), &grid));
    EXPECT_EQ(grid.column_pixels, 2u);
    EXPECT_EQ(grid.cell_width, 32u);
    EXPECT_EQ(grid.cell_height, 64u);
    // Off, or set up for a sensor mode it does not have: the unit does not run.
    EXPECT_FALSE(PsysAeGridOf(Config(0, 1, 4, 6, kPairs).data(), &grid));
    EXPECT_FALSE(PsysAeGridOf(Config(1, 0, 4, 6, kPairs).data(), &grid));
    EXPECT_FALSE(PsysAeGridOf(Config(1, 3, 4, 6, kPairs).data(), &grid));
}

// The parameter layer's grid for a 1920 x 1080 output of a 2 x 2 pattern: 30 x 16 cells, 16 columns by 64 rows,
// columns 0 to 479, rows 28 to 1051. Its cells lie side by side over the whole width, the last ending on the frame's
// right edge; started one column further right, the last cell passes the edge and is measured up to it.
TEST(AeGrid, TheParameterLayersFullHdGridCoversTheFrame)
{
    constexpr uint32_t kWidth = 1920, kHeight = 1080, kAcross = 30, kDown = 16, kFirstRow = 28, kLastRow = 1051;
    PsysAeGrid grid;
    ASSERT_TRUE(PsysAeGridOf(Config(1, 1, 4, 6, kPairs).data(), &grid));
    ka_qmz_fragment_descriptor whole{};
    whole.width = kWidth;
    whole.height = kHeight;
    sim::RawFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    uint32_t gaps = 0;
    for (uint32_t j = 0; j < kDown; ++j)
        for (uint32_t i = 0; i + 1 < kAcross; ++i)
            gaps +=
                PsysAeCell(grid, whole, 0, kFirstRow, i, j).x1 != PsysAeCell(grid, whole, 0, kFirstRow, i + 1, j).x0;
    EXPECT_EQ(gaps, 0u);
    for (uint32_t i = 0; i < kAcross; ++i)
        gaps += PsysAeCell(grid, whole, 0, kFirstRow, i, 0).y1 != PsysAeCell(grid, whole, 0, kFirstRow, i, 1).y0;
    EXPECT_EQ(gaps, 0u);
    const sim::CellRange first = PsysAeCell(grid, whole, 0, kFirstRow, 0, 0);
    const sim::CellRange last = PsysAeCell(grid, whole, 0, kFirstRow, kAcross - 1, kDown - 1);
    EXPECT_EQ(first.x0, 0u);
    EXPECT_EQ(first.y0, kFirstRow);
    EXPECT_EQ(last.x0, kWidth - 64);
    EXPECT_EQ(last.x1, kWidth);
    EXPECT_EQ(last.y1, kLastRow + 1);
    const sim::CellRange measured = sim::ClipCell(frame, last);
    EXPECT_EQ(measured.x1 - measured.x0, 64u);

    // One column further right: the grid's last column passes the frame by four pixels, which the unit does not see.
    const sim::CellRange past = PsysAeCell(grid, whole, 1, kFirstRow, kAcross - 1, kDown - 1);
    EXPECT_EQ(past.x0, kWidth - 60);
    EXPECT_EQ(past.x1, kWidth + 4);
    const sim::CellRange clipped = sim::ClipCell(frame, past);
    EXPECT_EQ(clipped.x0, kWidth - 60);
    EXPECT_EQ(clipped.x1, kWidth);
}

// A fragment's part starts at the fragment's origin in pixels, its phase then counted in the unit's columns.
TEST(AeGrid, AFragmentsPhaseIsInTheUnitsColumns)
{
    PsysAeGrid grid;
    ASSERT_TRUE(PsysAeGridOf(Config(1, 2, 3, 3, kFourAcross).data(), &grid));
    ka_qmz_fragment_descriptor second{};
    second.x = 960;
    second.y = 16;
    second.width = 960;
    second.height = 1080;
    const sim::CellRange cell = PsysAeCell(grid, second, 3, 5, 2, 1);
    EXPECT_EQ(cell.x0, 960u + 2 * 3 + 2 * 16);
    EXPECT_EQ(cell.x1, 960u + 2 * 3 + 3 * 16);
    EXPECT_EQ(cell.y0, 16u + 5 + 8);
    EXPECT_EQ(cell.y1, 16u + 5 + 16);
    // A phase that starts left of the frame is clipped at its edge, never wrapped.
    ka_qmz_fragment_descriptor whole{};
    EXPECT_EQ(PsysAeCell(grid, whole, -4, 0, 0, 0).x0, 0u);
    EXPECT_EQ(PsysAeCell(grid, whole, -4, 0, 0, 0).x1, 8u);
}
} // namespace

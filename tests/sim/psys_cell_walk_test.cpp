// The simulated device's statistics units measure all their cells in one walk over the frame, strip by strip behind
// the lens shading and band by band on the camera's row threads: every cell must give what it gives measured alone on
// the whole frame shaded first, wherever it lies (across strips and bands, past the frame's edges, outside it, empty).
#include "sim/psys/sim_isp_model.h"
#include "sim/psys/sim_psys_statistics.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_stats_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using orvex::sim::PsysCellMeasure;
using orvex::sim::PsysCellResult;
using orvex::sim::PsysMeasureCells;
using orvex::sim::PsysStatisticsShading;

// Large enough for the camera's row threads to split it into bands, and of a height whose quarters start on odd rows:
// a band's strips then start and end on odd rows, splitting the quads the shading works in.
constexpr uint32_t kWidth = 1024, kHeight = 574;
constexpr uint32_t kRedSite = 1; // GRBG

sim::RawFrame Chart(uint32_t width, uint32_t height)
{
    sim::RawFrame frame;
    sim::SensorSettings settings;
    settings.scene_brightness = 3.0; // some of the chart saturates
    EXPECT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), settings, width, height, 0, &frame));
    return frame;
}

// The cells of every kind the units ask for: a colour grid of small cells, focus cells taller than a strip and
// crossing the bands' seams, one that starts on the second band's first row, cells past the right and bottom edges,
// one outside, an empty one, two that overlap, and weighted histogram cells in two tables and in one past them.
std::vector<PsysCellMeasure> Cells(uint32_t width, uint32_t height)
{
    std::vector<PsysCellMeasure> cells;
    for (uint32_t j = 0; j < height / 16; ++j)
        for (uint32_t i = 0; i < width / 32; ++i)
            cells.push_back({{32 * i, 32 * (i + 1), 16 * j, 16 * (j + 1)}, 16, 0, 0, 0});
    for (uint32_t j = 0; j < 6; ++j)
        for (uint32_t i = 0; i < 7; ++i)
            cells.push_back({{96 + 128 * i, 224 + 128 * i, 10 + 100 * j, 110 + 100 * j}, 16, 16, 0, 0});
    const PsysCellMeasure odd[] = {
        {{width - 50, width + 50, height - 70, height + 30}, 16, 16, 3, 1},
        {{width + 10, width + 20, 0, 10}, 16, 16, 2, 0},
        {{40, 40, 100, 300}, 8, 16, 2, 0},
        {{3, 301, 5, 571}, 8, 16, 1, 0},
        {{100, 400, 50, 350}, 16, 16, 0, 0},
        {{200, 260, height / 4, height / 4 + 40}, 16, 16, 0, 0},
        {{0, width, height - 1, height}, 16, 16, 4, 1},
        {{17, 29, 0, height}, 16, 16, 6, 2}, // its table is past the two given
    };
    cells.insert(cells.end(), std::begin(odd), std::end(odd));
    for (uint32_t k = 0; k < 48; ++k)
        cells.push_back(
            {{64 * (k % 16), 64 * (k % 16) + 64, 192 * (k / 16), 192 * (k / 16) + 192}, 0, 0, 1 + k % 15, k % 2});
    return cells;
}

// What each cell gives measured alone on the frame, and the histograms it counts into two tables.
void MeasureAlone(const sim::RawFrame &frame, const std::vector<PsysCellMeasure> &cells,
                  std::vector<PsysCellResult> *results, std::vector<sim::HistogramTables> *tables)
{
    results->assign(cells.size(), {});
    tables->assign(2, {});
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const PsysCellMeasure &c = cells[i];
        if (c.mean_bits != 0)
            (*results)[i].means = sim::MeasureCellMeans(frame, c.cell, c.mean_bits);
        if (c.filter_bits != 0)
            (*results)[i].filters = sim::MeasureCellFilters(frame, c.cell, c.filter_bits);
        if (c.weight != 0 && c.table < tables->size())
            sim::AddCellHistograms(frame, c.cell, c.weight, (*tables)[c.table]);
    }
}

void ExpectSame(const std::vector<PsysCellResult> &want, const std::vector<PsysCellResult> &got)
{
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_EQ(want[i].means.planes, got[i].means.planes) << "cell " << i;
        EXPECT_EQ(want[i].means.saturated, got[i].means.saturated) << "cell " << i;
        for (int f = 0; f < 2; ++f)
        {
            EXPECT_EQ(want[i].filters.exact[f], got[i].filters.exact[f]) << "cell " << i;
            EXPECT_EQ(want[i].filters.eighth[f], got[i].filters.eighth[f]) << "cell " << i;
            EXPECT_EQ(want[i].filters.full[f], got[i].filters.full[f]) << "cell " << i;
        }
    }
}

// The whole frame behind the shading, as the walk's cells see it.
sim::RawFrame ShadedFirst(const sim::RawFrame &frame, const sim::IspShading &shading)
{
    sim::IspBlackLevel levels;
    levels.black.fill(static_cast<float>(frame.black));
    levels.white = static_cast<float>(frame.white);
    sim::RawFrame shaded = frame;
    EXPECT_TRUE(sim::ApplyShading(shading, levels, kRedSite, shaded.pixels.data(), frame.width, frame.height));
    return shaded;
}

// The walk behind the shading on one band and on four gives each cell and table what `want` and `want_tables` hold.
void ExpectShadedWalkGives(const sim::RawFrame &frame, const sim::IspShading &shading,
                           const std::vector<PsysCellMeasure> &cells, const std::vector<PsysCellResult> &want,
                           const std::vector<sim::HistogramTables> &want_tables)
{
    const PsysStatisticsShading behind{&shading, kRedSite};
    for (const uint32_t bands : {1u, 4u})
    {
        SCOPED_TRACE(std::to_string(bands) + " bands");
        orvex::sim::PsysCellLists lists;
        lists.cells = cells;
        lists.tables.resize(2);
        EXPECT_TRUE(PsysMeasureCells(frame, &behind, &lists, bands));
        ExpectSame(want, lists.results);
        EXPECT_EQ(want_tables, lists.tables);
    }
}

TEST(PsysCellWalk, EveryCellIsWhatItGivesAloneOnTheWholeFrameShadedFirst)
{
    const sim::RawFrame frame = Chart(kWidth, kHeight);
    const sim::IspParams params = sim::DefaultIspParams(kWidth, kHeight);
    const sim::RawFrame shaded = ShadedFirst(frame, params.shading);
    ASSERT_NE(shaded.pixels, frame.pixels);
    const std::vector<PsysCellMeasure> cells = Cells(kWidth, kHeight);
    std::vector<PsysCellResult> want;
    std::vector<sim::HistogramTables> want_tables;
    MeasureAlone(shaded, cells, &want, &want_tables);
    uint64_t saturated = 0;
    for (const PsysCellResult &r : want)
        saturated += r.means.saturated;
    ASSERT_GT(saturated, 0u) << "the chart saturates nowhere the cells see";
    ExpectShadedWalkGives(frame, params.shading, cells, want, want_tables);
}

// The bands start on rows no cell crosses near where the rows would be split evenly (as far as an eighth of the rows
// per band): the device's grids, whose rows no cell crosses every 64 rows, and two cells meeting on a row exactly that
// far from where the second band would start and on one a row further, where the bands split the rows evenly. Every
// cell is still what it gives alone.
TEST(PsysCellWalk, BandsStartingWhereNoCellCrossesLeaveEachCellWhatItGivesAlone)
{
    const sim::RawFrame frame = Chart(kWidth, kHeight);
    const sim::IspParams params = sim::DefaultIspParams(kWidth, kHeight);
    const sim::RawFrame shaded = ShadedFirst(frame, params.shading);
    // Where the second of four bands would start, and how far from it a band may start instead.
    constexpr uint32_t kSplit = kHeight / 4, kReach = kHeight / 8;
    std::vector<PsysCellMeasure> grids;
    for (uint32_t j = 0; j < kHeight / 16; ++j)
        for (uint32_t i = 0; i < kWidth / 32; ++i)
            grids.push_back({{32 * i, 32 * (i + 1), 16 * j, 16 * (j + 1)}, 16, 0, 0, 0});
    for (uint32_t j = 0; j * 64 < kHeight; ++j)
        for (uint32_t i = 0; i < kWidth / 128; ++i)
        {
            grids.push_back({{128 * i, 128 * (i + 1), 64 * j, 64 * (j + 1)}, 16, 16, 0, 0});
            grids.push_back({{128 * i, 128 * i + 64, 64 * j, 64 * (j + 1)}, 0, 0, 1 + (i + j) % 15, j % 2});
            grids.push_back({{128 * i + 64, 128 * (i + 1), 64 * j, 64 * (j + 1)}, 0, 0, 1 + (i + j) % 15, j % 2});
        }
    const auto meeting_on = [](uint32_t row) {
        return std::vector<PsysCellMeasure>{{{0, kWidth, 0, row}, 16, 16, 3, 0},
                                            {{5, kWidth - 3, row, kHeight}, 16, 16, 7, 1}};
    };
    const std::pair<const char *, std::vector<PsysCellMeasure>> cases[] = {
        {"the device's grids", grids},
        {"cells meeting as far as the bands reach", meeting_on(kSplit - kReach)},
        {"cells meeting a row further", meeting_on(kSplit - kReach - 1)},
    };
    for (const auto &[name, cells] : cases)
    {
        SCOPED_TRACE(name);
        std::vector<PsysCellResult> want;
        std::vector<sim::HistogramTables> want_tables;
        MeasureAlone(shaded, cells, &want, &want_tables);
        ExpectShadedWalkGives(frame, params.shading, cells, want, want_tables);
    }
}

// Cells over a window of the frame's rows only (as a 16:9 picture's grids lie on a 4:3 array), the bands sharing out
// the window's rows: every cell is still what it gives alone.
TEST(PsysCellWalk, CellsOverAWindowOfTheRowsAreWhatTheyGiveAlone)
{
    const sim::RawFrame frame = Chart(kWidth, kHeight);
    std::vector<PsysCellMeasure> cells;
    for (uint32_t j = 0; j < 20; ++j)
        for (uint32_t i = 0; i < 32; ++i)
            cells.push_back({{32 * i, 32 * (i + 1), 151 + 15 * j, 166 + 15 * j}, 16, 16, 1 + (i + j) % 15, j % 2});
    std::vector<PsysCellResult> want;
    std::vector<sim::HistogramTables> want_tables;
    MeasureAlone(frame, cells, &want, &want_tables);
    for (const uint32_t bands : {1u, 4u})
    {
        SCOPED_TRACE(std::to_string(bands) + " bands");
        orvex::sim::PsysCellLists lists;
        lists.cells = cells;
        lists.tables.resize(2);
        EXPECT_FALSE(PsysMeasureCells(frame, nullptr, &lists, bands));
        ExpectSame(want, lists.results);
        EXPECT_EQ(want_tables, lists.tables);
    }
}

// Without shading, or with one the frame cannot take (a frame of odd rows), the cells see the frame as it came.
TEST(PsysCellWalk, WithoutAShadingTheFrameCanTakeTheCellsSeeTheFrameAsItCame)
{
    for (const uint32_t height : {kHeight, kHeight - 1})
    {
        SCOPED_TRACE(height);
        const sim::RawFrame frame = Chart(kWidth, height);
        const std::vector<PsysCellMeasure> cells = Cells(kWidth, height);
        std::vector<PsysCellResult> want;
        std::vector<sim::HistogramTables> want_tables;
        MeasureAlone(frame, cells, &want, &want_tables);
        const sim::IspParams params = sim::DefaultIspParams(kWidth, height);
        const PsysStatisticsShading behind{&params.shading, kRedSite};
        for (const uint32_t bands : {1u, 4u})
        {
            orvex::sim::PsysCellLists lists;
            lists.cells = cells;
            lists.tables.resize(2);
            EXPECT_FALSE(PsysMeasureCells(frame, height % 2 != 0 ? &behind : nullptr, &lists, bands));
            ExpectSame(want, lists.results);
            EXPECT_EQ(want_tables, lists.tables);
        }
    }
}
uint64_t Mix(uint64_t h, uint64_t v)
{
    for (int i = 0; i < 8; ++i, v >>= 8)
        h = (h ^ (v & 0xFF)) * 0x100000001B3ull;
    return h;
}

// A digest of every value the cells gave and of the tables.
uint64_t Digest(const std::vector<PsysCellResult> &results, const std::vector<sim::HistogramTables> &tables)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (const PsysCellResult &r : results)
    {
        for (uint32_t v : r.means.planes)
            h = Mix(h, v);
        h = Mix(h, r.means.saturated);
        for (int f = 0; f < 2; ++f)
            h = Mix(Mix(Mix(h, r.filters.exact[f]), r.filters.eighth[f]), r.filters.full[f]);
    }
    for (const sim::HistogramTables &t : tables)
        for (const auto &table : t)
            for (uint32_t v : table)
                h = Mix(h, v);
    return h;
}

// What the walk gives at the edges a faster walk is most likely to get wrong, pinned: a cell of odd width starting
// and ending off the vector units' blocks, cells on the frame's last strip and last rows, cells whose right edge is
// the frame's (and one past it), each alone and all together, on 1 and 4 bands. The pixels are the chart's behind the
// default lens shading; the digests are of every value and table the cells gave.
TEST(PsysCellWalk, CellsAtTheWalksEdgesGiveTheirPinnedValues)
{
    const sim::RawFrame frame = Chart(kWidth, kHeight);
    const sim::IspParams params = sim::DefaultIspParams(kWidth, kHeight);
    const PsysStatisticsShading behind{&params.shading, kRedSite};
    struct Case
    {
        const char *name;
        std::vector<PsysCellMeasure> cells;
        uint64_t digest;
    };
    const PsysCellMeasure odd_width{{3, 20, 7, 90}, 16, 16, 3, 0};
    const PsysCellMeasure last_strip{{0, kWidth, kHeight - 37, kHeight}, 16, 16, 2, 1};
    const PsysCellMeasure last_rows{{100, 613, kHeight - 3, kHeight}, 8, 16, 5, 0};
    const PsysCellMeasure right_edge{{kWidth - 129, kWidth, 30, 158}, 16, 16, 1, 0};
    const PsysCellMeasure past_right{{kWidth - 7, kWidth + 1, 200, 300}, 16, 16, 4, 1};
    const Case cases[] = {
        {"odd width", {odd_width}, 0x6186e8461108bd39ull},
        {"last strip", {last_strip}, 0x1657b959a439642eull},
        {"last rows", {last_rows}, 0xd315dad27068b1d9ull},
        {"right edge", {right_edge}, 0x193348b9268adee4ull},
        {"past the right edge", {past_right}, 0xffe29b7626d251a4ull},
        {"all together", {odd_width, last_strip, last_rows, right_edge, past_right}, 0x101beb224d7cf793ull},
    };
    for (const Case &c : cases)
        for (const uint32_t bands : {1u, 4u})
        {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bands) + " bands");
            orvex::sim::PsysCellLists lists;
            lists.cells = c.cells;
            lists.tables.resize(2);
            EXPECT_TRUE(PsysMeasureCells(frame, &behind, &lists, bands));
            EXPECT_EQ(c.digest, Digest(lists.results, lists.tables));
        }
}
} // namespace

// The statistics cells' measurements walk a row's pixels by their column's phase in the pattern: each must give
// what a walk of the cell's pixels one by one gives, for every layout, cell position and edge.
#include "sim/statsgen/sim_stats_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
sim::RawFrame Frame(const sim::SensorLayout &layout, uint32_t w, uint32_t h, uint16_t top, uint32_t seed)
{
    sim::RawFrame f;
    f.width = w;
    f.height = h;
    f.layout = layout;
    f.pixels.resize(static_cast<size_t>(w) * h);
    std::mt19937 draw(seed);
    std::uniform_int_distribution<uint32_t> level(0, top);
    for (uint16_t &v : f.pixels)
        v = static_cast<uint16_t>(level(draw));
    return f;
}

// The cell's measurements pixel by pixel, as the unit defines them.
sim::CellMeans MeansOneByOne(const sim::RawFrame &f, const sim::CellRange &range, uint32_t bits)
{
    const sim::CellRange c = sim::ClipCell(f, range);
    uint64_t sum[8] = {}, n[8] = {};
    sim::CellMeans out;
    for (uint32_t y = c.y0; y < c.y1; ++y)
        for (uint32_t x = c.x0; x < c.x1; ++x)
        {
            const uint16_t v = f.At(x, y);
            const uint32_t p = f.layout.plane[f.Position(x, y)] & 7;
            sum[p] += v > f.black ? v - f.black : 0;
            ++n[p];
            out.saturated += v >= f.white;
        }
    const uint32_t top = (1u << bits) - 1;
    for (uint32_t p = 0; p < 8; ++p)
        if (n[p] != 0)
            out.planes[p] =
                std::min<uint32_t>(static_cast<uint32_t>(std::lround(static_cast<double>(sum[p]) / n[p] *
                                                                     (static_cast<double>(top) / (f.white - f.black)))),
                                   top);
    return out;
}

// Each green pixel's pair: the green diagonally below and left of it where the pattern has one there, else the pixel
// two rows below. Filter 1 is (-1, 2, -1) and filter 2 (-1, -2, 1, 4, 1, -2, -1) on every second pair sum of the row,
// where every tap and its pair lie in the frame; the cell's value sums the absolute responses, filter 1's twice,
// filter 2's at two thirds.
std::array<uint64_t, 2> FilterResponsesOneByOne(const sim::RawFrame &f, const sim::CellRange &range)
{
    const sim::CellRange c = sim::ClipCell(f, range);
    auto green = [&](int64_t x, int64_t y) {
        return f.layout.kind[(y % 4) * 4 + (x + 4) % 4] == sim::PixelKind::Green;
    };
    std::array<uint64_t, 2> sum{};
    for (uint32_t y = c.y0; y < c.y1; ++y)
        for (uint32_t x = c.x0; x < c.x1; ++x)
        {
            if (!green(x, y))
                continue;
            const bool diagonal = green(static_cast<int64_t>(x) - 1, y + 1);
            const int64_t dx = diagonal ? -1 : 0, dy = diagonal ? 1 : 2;
            auto pair = [&](int64_t at, bool *inside) {
                const int64_t px = at + dx, py = y + dy;
                if (at < 0 || px < 0 || at >= f.width || py >= f.height)
                {
                    *inside = false;
                    return int64_t{0};
                }
                return static_cast<int64_t>(f.At(static_cast<uint32_t>(at), y)) +
                       f.At(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
            };
            const std::vector<int64_t> taps[2] = {{-1, 2, -1}, {-1, -2, 1, 4, 1, -2, -1}};
            for (int i = 0; i < 2; ++i)
            {
                bool inside = true;
                int64_t r = 0;
                const int64_t reach = static_cast<int64_t>(taps[i].size()) - 1;
                for (size_t k = 0; k < taps[i].size(); ++k)
                    r += taps[i][k] * pair(static_cast<int64_t>(x) - reach + 2 * static_cast<int64_t>(k), &inside);
                if (inside)
                    sum[i] += static_cast<uint64_t>(r < 0 ? -r : r);
            }
        }
    return {sum[0] * 2, sum[1] * 2 / 3};
}

sim::HistogramTables HistogramsOneByOne(const sim::RawFrame &f, const sim::CellRange &range, uint32_t weight)
{
    const sim::CellRange c = sim::ClipCell(f, range);
    sim::HistogramTables t{};
    const uint32_t span = f.white - f.black;
    for (uint32_t y = c.y0; y < c.y1; ++y)
        for (uint32_t x = c.x0; x < c.x1; ++x)
        {
            const uint16_t v = f.At(x, y);
            const uint32_t above = v > f.black ? v - f.black : 0;
            t[f.layout.plane[f.Position(x, y)] & 7][std::min((above * 255 + span / 2) / span, 255u)] += weight;
        }
    return t;
}

struct CellCase
{
    const char *name;
    sim::CellRange cell;
};

// On a 37 x 23 frame: whole, every start phase, one pixel wide, one row, past the edges, the filters' last columns and
// rows, and none.
constexpr CellCase kCells[] = {
    {"whole frame", {0, 37, 0, 23}},      {"phase 1", {1, 20, 2, 9}},
    {"phase 2", {2, 19, 3, 11}},          {"phase 3", {3, 36, 5, 22}},
    {"one column", {13, 14, 0, 23}},      {"one row", {0, 37, 22, 23}},
    {"past the edges", {30, 90, 17, 60}}, {"the last columns", {34, 37, 0, 23}},
    {"the last rows", {0, 37, 20, 23}},   {"empty", {10, 10, 4, 8}},
    {"outside", {40, 50, 30, 40}},
};

TEST(StatsCells, EachCellsMeasurementsAreThoseOfItsPixelsOneByOne)
{
    const std::pair<const char *, sim::SensorLayout> layouts[] = {{"GRBG", sim::GrbgLayout()},
                                                                  {"two sets", sim::DualSetGrbgLayout()},
                                                                  {"RGB-IR 2x2", sim::RgbIr2x2Layout()},
                                                                  {"RGB-IR 4x4", sim::RgbIr4x4Layout()}};
    // Levels within 10 bits, and up to 16 bits (above white; differences whose squares pass 32 bits).
    for (const uint16_t top : {uint16_t{1023}, uint16_t{65535}})
        for (const auto &[layout_name, layout] : layouts)
        {
            const sim::RawFrame f = Frame(layout, 37, 23, top, top);
            for (const CellCase &c : kCells)
            {
                SCOPED_TRACE(std::string(layout_name) + ", " + c.name + ", levels to " + std::to_string(top));
                for (uint32_t bits : {8u, 16u})
                {
                    const sim::CellMeans want = MeansOneByOne(f, c.cell, bits), got = MeasureCellMeans(f, c.cell, bits);
                    EXPECT_EQ(want.planes, got.planes) << bits << " bits";
                    EXPECT_EQ(want.saturated, got.saturated);
                }
                const sim::CellFilters filters = MeasureCellFilters(f, c.cell, 16);
                const std::array<uint64_t, 2> responses = FilterResponsesOneByOne(f, c.cell);
                EXPECT_EQ(responses[0], filters.exact[0]);
                EXPECT_EQ(responses[1], filters.exact[1]);
                sim::HistogramTables got{};
                AddCellHistograms(f, c.cell, 3, got);
                EXPECT_EQ(HistogramsOneByOne(f, c.cell, 3), got);
            }
        }
}

// A cell measured a strip of rows at a time, each strip holding only its own rows and the two below it that its
// focus pairs reach, adds up to the cell measured whole: means, saturated pixels, both filters and histograms, for
// every layout, cell and strip height (one row, a pair, an odd count, more than the cell).
TEST(StatsCells, ACellMeasuredStripByStripAddsUpToTheCellMeasuredWhole)
{
    const std::pair<const char *, sim::SensorLayout> layouts[] = {{"GRBG", sim::GrbgLayout()},
                                                                  {"two sets", sim::DualSetGrbgLayout()},
                                                                  {"RGB-IR 2x2", sim::RgbIr2x2Layout()},
                                                                  {"RGB-IR 4x4", sim::RgbIr4x4Layout()}};
    for (const auto &[layout_name, layout] : layouts)
    {
        const sim::RawFrame f = Frame(layout, 37, 23, 65535, 11);
        for (const uint32_t strip : {1u, 2u, 3u, 5u, 30u})
            for (const CellCase &c : kCells)
            {
                SCOPED_TRACE(std::string(layout_name) + ", " + c.name + ", strips of " + std::to_string(strip));
                sim::CellSums sums;
                sim::HistogramTables tables{};
                for (uint32_t a = 0; a < f.height; a += strip)
                {
                    const uint32_t b = std::min(f.height, a + strip), reach = std::min(f.height, b + 2);
                    // Only the strip's rows, in storage of their own.
                    const std::vector<uint16_t> rows(f.pixels.begin() + static_cast<ptrdiff_t>(a) * f.width,
                                                     f.pixels.begin() + static_cast<ptrdiff_t>(reach) * f.width);
                    const sim::RawRows view{&f, rows.data(), a, reach};
                    sim::CellRange part = c.cell;
                    part.y0 = std::max(part.y0, a);
                    part.y1 = std::min(part.y1, b);
                    if (part.y0 >= part.y1)
                        continue;
                    sim::AddCellMeanSums(view, part, sums);
                    sim::AddCellFilterSums(view, part, sums);
                    sim::AddCellHistograms(view, part, 5, tables);
                }
                const sim::CellMeans want = MeasureCellMeans(f, c.cell, 16), got = CellMeansOf(f, c.cell, sums, 16);
                EXPECT_EQ(want.planes, got.planes);
                EXPECT_EQ(want.saturated, got.saturated);
                const sim::CellFilters filters = MeasureCellFilters(f, c.cell, 16), added = CellFiltersOf(sums, 16);
                EXPECT_EQ(filters.exact[0], added.exact[0]);
                EXPECT_EQ(filters.exact[1], added.exact[1]);
                EXPECT_EQ(filters.full[1], added.full[1]);
                EXPECT_EQ(filters.eighth[0], added.eighth[0]);
                sim::HistogramTables whole{};
                AddCellHistograms(f, c.cell, 5, whole);
                EXPECT_EQ(whole, tables);
            }
    }
}

// A long row's focus responses are summed in 32-bit lanes, added up every 4,096 columns: a row of 16-bit levels whose
// counted columns make exactly that many and one group of four more, and a row of several such stretches, give what the
// pixels one by one give.
TEST(StatsCells, ALongRowsFocusSumsAreThoseOfItsPixelsOneByOne)
{
    const std::pair<const char *, sim::SensorLayout> layouts[] = {
        {"GRBG", sim::GrbgLayout()}, {"RGB-IR 2x2", sim::RgbIr2x2Layout()}, {"RGB-IR 4x4", sim::RgbIr4x4Layout()}};
    const CellCase cells[] = {
        {"4,096 counted columns", {4, 4100, 0, 4}}, {"4,100", {4, 4104, 0, 4}}, {"the whole row", {0, 9000, 0, 5}}};
    for (const auto &[layout_name, layout] : layouts)
    {
        const sim::RawFrame f = Frame(layout, 9000, 5, 65535, 3);
        for (const CellCase &c : cells)
        {
            SCOPED_TRACE(std::string(layout_name) + ", " + c.name);
            const sim::CellFilters filters = MeasureCellFilters(f, c.cell, 16);
            const std::array<uint64_t, 2> responses = FilterResponsesOneByOne(f, c.cell);
            EXPECT_EQ(responses[0], filters.exact[0]);
            EXPECT_EQ(responses[1], filters.exact[1]);
        }
    }
}

// Rows whose pair sums stay within a limit have their filters worked out in narrower lanes: the coarse filter's
// largest response, six times the pair sum (its positive taps on that sum, the others on nothing), on rows whose
// sums reach the limit and one past it gives what the pixels one by one give, as every level below does.
TEST(StatsCells, TheFiltersLargestResponsesAreThoseOfTheirPixelsOneByOne)
{
    // Columns of one level from top to bottom: the odd ones 0, the even ones `level` or 0 so that every row's pair
    // sums (each green and the one diagonally below and left of it) run 0, 0, level, level, level, 0, 0.
    const auto columns = [](uint16_t level) {
        sim::RawFrame f = Frame(sim::GrbgLayout(), 400, 9, 0, 1);
        for (uint32_t y = 0; y < f.height; ++y)
            for (uint32_t x = 0; x < f.width; ++x)
            {
                const uint32_t i = x / 2 % 7;
                f.pixels[static_cast<size_t>(y) * f.width + x] =
                    x % 2 == 0 && i >= 2 && i <= 4 ? level : static_cast<uint16_t>(0);
            }
        return f;
    };
    for (const uint16_t level : {1u, 1365u, 4095u, 5460u, 5461u, 5462u, 5463u, 16383u, 65535u})
    {
        SCOPED_TRACE(level);
        const sim::RawFrame f = columns(level);
        for (const CellCase &c : {CellCase{"whole frame", {0, 400, 0, 9}}, CellCase{"a part", {37, 301, 1, 6}}})
        {
            SCOPED_TRACE(c.name);
            const std::array<uint64_t, 2> responses = FilterResponsesOneByOne(f, c.cell);
            ASSERT_NE(responses[1], 0u);
            const sim::CellFilters filters = MeasureCellFilters(f, c.cell, 16);
            EXPECT_EQ(responses[0], filters.exact[0]);
            EXPECT_EQ(responses[1], filters.exact[1]);
        }
    }
}

// A row's means are summed in 32-bit lanes and its saturated pixels counted in 16-bit ones, added up every 4,096
// blocks of 16 lanes: a row of 16-bit levels (a third of them white) wider than that many blocks, added up in its
// middle, and several such rows give what the pixels one by one give.
TEST(StatsCells, ALongRowsMeansAreThoseOfItsPixelsOneByOne)
{
    sim::RawFrame f = Frame(sim::GrbgLayout(), 70000, 5, 65535, 5);
    f.white = 65535;
    for (size_t i = 0; i < f.pixels.size(); i += 3)
        f.pixels[i] = 65535;
    for (const sim::CellRange cell : {sim::CellRange{0, 70000, 0, 1}, sim::CellRange{3, 69999, 0, 5}})
    {
        const sim::CellMeans want = MeansOneByOne(f, cell, 16), got = MeasureCellMeans(f, cell, 16);
        EXPECT_EQ(want.planes, got.planes) << cell.x0;
        EXPECT_EQ(want.saturated, got.saturated) << cell.x0;
    }
}

// The means' vector lanes hold 16-bit levels: a white on the largest of them counts the pixels at it, one past it
// none, and a black on it leaves none above it; in whole blocks of lanes and one by one at a row's ends.
TEST(StatsCells, WhiteAndBlackOnTheLargestLevelAndPastItGiveWhatThePixelsGive)
{
    struct Case
    {
        const char *name;
        uint32_t white, black;
    };
    const Case cases[] = {
        {"white on the largest level", 65535, 64},
        {"white past it", 65536, 64},
        {"black on the largest level", 65536, 65535},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::RawFrame f = Frame(sim::GrbgLayout(), 70, 6, 65535, 9);
        f.white = c.white;
        f.black = c.black;
        for (size_t i = 0; i < f.pixels.size(); i += 3)
            f.pixels[i] = 65535;
        const sim::CellRange cell{3, 69, 0, 6};
        const sim::CellMeans want = MeansOneByOne(f, cell, 16), got = MeasureCellMeans(f, cell, 16);
        EXPECT_EQ(want.planes, got.planes);
        EXPECT_EQ(want.saturated, got.saturated);
        EXPECT_EQ(c.white <= 65535, got.saturated > 0);
    }
}

// Cells measured together share the pieces of rows their means both hold and the focus responses of the columns their
// taps both read: each must still give what its pixels one by one give. Neighbours across the whole frame (the last at
// its right end), overlapping cells, a cell at the left edge too narrow for the coarse filter beside one that starts
// where it ends, cells that start and end on rows inside others, one column, past the edges, outside, empty; on a
// frame taller than the rows the responses are added up over before the cells count them; and a cell too narrow for
// the coarse filter beside one starting right of it whose coarse taps reach further left.
TEST(StatsCells, CellsMeasuredTogetherAreEachWhatTheirPixelsGive)
{
    const std::pair<const char *, sim::SensorLayout> layouts[] = {{"GRBG", sim::GrbgLayout()},
                                                                  {"two sets", sim::DualSetGrbgLayout()},
                                                                  {"RGB-IR 2x2", sim::RgbIr2x2Layout()},
                                                                  {"RGB-IR 4x4", sim::RgbIr4x4Layout()}};
    struct FrameCase
    {
        uint32_t width, height;
        std::vector<sim::CellRange> cells;
    };
    const FrameCase frames[] = {
        {150,
         41,
         {{0, 30, 0, 41},
          {30, 60, 0, 41},
          {60, 90, 0, 41},
          {90, 120, 0, 41},
          {120, 150, 0, 41},
          {10, 70, 5, 20},
          {50, 100, 12, 30},
          {0, 5, 3, 9},
          {5, 40, 3, 9},

          {20, 40, 7, 8},
          {20, 40, 8, 33},
          {77, 78, 0, 41},
          {140, 150, 2, 39},
          {145, 200, 30, 50},
          {160, 170, 0, 5},
          {10, 10, 4, 8}}},
        {40, 1100, {{0, 40, 0, 1100}, {8, 30, 100, 1050}, {3, 37, 1099, 1100}}},
        {64, 24, {{4, 6, 2, 20}, {5, 30, 2, 20}, {40, 44, 0, 24}}},
    };
    for (const uint16_t top : {uint16_t{1023}, uint16_t{65535}})
        for (const auto &[layout_name, layout] : layouts)
            for (const FrameCase &fc : frames)
            {
                SCOPED_TRACE(std::string(layout_name) + ", " + std::to_string(fc.width) + " x " +
                             std::to_string(fc.height) + ", levels to " + std::to_string(top));
                const sim::RawFrame f = Frame(layout, fc.width, fc.height, top, top + fc.height);
                std::vector<sim::CellSums> sums(fc.cells.size());
                std::vector<sim::CellPart> parts;
                for (size_t i = 0; i < fc.cells.size(); ++i)
                    parts.push_back({fc.cells[i], &sums[i]});
                const sim::RawRows rows = sim::WholeRows(f);
                sim::AddMeanSums(rows, parts.data(), parts.size());
                sim::AddFilterSums(rows, parts.data(), parts.size());
                for (size_t i = 0; i < fc.cells.size(); ++i)
                {
                    SCOPED_TRACE("cell " + std::to_string(i));
                    const sim::CellMeans want = MeansOneByOne(f, fc.cells[i], 16),
                                         got = sim::CellMeansOf(f, fc.cells[i], sums[i], 16);
                    EXPECT_EQ(want.planes, got.planes);
                    EXPECT_EQ(want.saturated, got.saturated);
                    const std::array<uint64_t, 2> responses = FilterResponsesOneByOne(f, fc.cells[i]);
                    const sim::CellFilters filters = sim::CellFiltersOf(sums[i], 16);
                    EXPECT_EQ(responses[0], filters.exact[0]);
                    EXPECT_EQ(responses[1], filters.exact[1]);
                }
            }
}

TEST(StatsCells, ALargeCellsHistogramsAreThoseOfItsPixelsOneByOne)
{
    // A cell of more pixels than levels takes each level's bin from a table: levels at and above white included.
    sim::RawFrame f = Frame(sim::GrbgLayout(), 256, 64, 65535, 7);
    for (uint32_t i = 0; i < 2048; ++i)
        f.pixels[i] = static_cast<uint16_t>(i % 1100);
    for (const sim::CellRange cell : {sim::CellRange{0, 256, 0, 64}, sim::CellRange{3, 200, 1, 40}})
    {
        sim::HistogramTables got{};
        AddCellHistograms(f, cell, 1, got);
        EXPECT_EQ(HistogramsOneByOne(f, cell, 1), got) << cell.x0 << ", " << cell.y0;
    }
}

// Parts counted together add to the histograms what each adds alone, whatever runs they make along their rows: parts
// that follow one another from and to columns of phase 0 (counted in one walk, each with its weight), a part from
// one column past phase 0 and one to one column past it (counted alone, and the parts after them starting runs of
// their own), parts with four columns between them, parts that overlap, a part of weight 0, parts on other rows and a
// part past the frame's edge.
TEST(StatsCells, HistogramPartsCountedTogetherAddWhatEachAddsAlone)
{
    const std::pair<const char *, sim::SensorLayout> layouts[] = {{"GRBG", sim::GrbgLayout()},
                                                                  {"RGB-IR 4x4", sim::RgbIr4x4Layout()}};
    const std::vector<sim::HistogramPart> parts = {
        {{0, 8, 2, 9}, 3},     {{8, 12, 2, 9}, 1},     {{12, 40, 2, 9}, 7},   {{41, 48, 2, 9}, 2}, {{48, 52, 2, 9}, 5},
        {{52, 57, 2, 9}, 4},   {{57, 64, 2, 9}, 6},    {{64, 68, 2, 9}, 9},   {{72, 76, 2, 9}, 8}, {{80, 88, 2, 9}, 2},
        {{84, 92, 2, 9}, 3},   {{92, 96, 2, 9}, 0},    {{96, 100, 2, 9}, 11}, {{0, 8, 9, 14}, 13}, {{8, 16, 1, 9}, 10},
        {{96, 120, 9, 14}, 1}, {{100, 104, 14, 20}, 4}};
    for (const auto &[name, layout] : layouts)
        for (const uint16_t top : {uint16_t{1023}, uint16_t{65535}})
        {
            SCOPED_TRACE(std::string(name) + ", levels to " + std::to_string(top));
            const sim::RawFrame f = Frame(layout, 104, 20, top, 23);
            const auto together = std::make_unique<sim::HistogramCounts>(),
                       alone = std::make_unique<sim::HistogramCounts>();
            sim::AddCellHistograms(sim::WholeRows(f), parts.data(), parts.size(), *together);
            for (const sim::HistogramPart &p : parts)
                sim::AddCellHistograms(sim::WholeRows(f), p.part, p.weight, *alone);
            EXPECT_EQ(alone->tables, together->tables);
            // One part alone, and none.
            const auto one = std::make_unique<sim::HistogramCounts>(),
                       by_itself = std::make_unique<sim::HistogramCounts>();
            sim::AddCellHistograms(sim::WholeRows(f), &parts[2], 1, *one);
            sim::AddCellHistograms(sim::WholeRows(f), parts[2].part, parts[2].weight, *by_itself);
            EXPECT_EQ(by_itself->tables, one->tables);
            sim::AddCellHistograms(sim::WholeRows(f), parts.data(), 0, *one);
            EXPECT_EQ(by_itself->tables, one->tables);
        }
}

// The two focus filters are bands of detail across the rows: detail along the columns only reads nothing, a flat
// frame nothing, detail four pixels apart only in filter 1, and coarser detail more in filter 2 than in filter 1.
// Sensor noise reads about 1.4 times as much in filter 1.
TEST(StatsCells, FocusFiltersAnswerToTheirBandsAcross)
{
    struct Case
    {
        const char *name;
        uint16_t (*level)(uint32_t x, uint32_t y);
        double low, high; // the bounds of filter 1 / filter 2 (high 0: filter 2 reads 0)
        bool flat;        // both read 0
    } cases[] = {
        {"flat", [](uint32_t, uint32_t) -> uint16_t { return 300; }, 0, 0, true},
        {"stripes along the columns", [](uint32_t, uint32_t y) -> uint16_t { return y % 8 < 4 ? 200 : 600; }, 0, 0,
         true},
        {"stripes four pixels apart", [](uint32_t x, uint32_t) -> uint16_t { return x % 4 < 2 ? 200 : 600; }, 0, 0,
         false},
        {"stripes sixteen pixels apart", [](uint32_t x, uint32_t) -> uint16_t { return x % 16 < 8 ? 200 : 600; }, 0.05,
         0.8, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::RawFrame f = Frame(sim::GrbgLayout(), 64, 32, 0, 1);
        for (uint32_t y = 0; y < f.height; ++y)
            for (uint32_t x = 0; x < f.width; ++x)
                f.pixels[static_cast<size_t>(y) * f.width + x] = c.level(x, y);
        const sim::CellFilters m = MeasureCellFilters(f, {0, 64, 0, 32}, 16);
        if (c.flat)
        {
            EXPECT_EQ(m.exact[0], 0u);
            EXPECT_EQ(m.exact[1], 0u);
        }
        else if (c.high == 0)
        {
            EXPECT_GT(m.exact[0], 0u);
            EXPECT_EQ(m.exact[1], 0u);
        }
        else
        {
            ASSERT_GT(m.exact[1], 0u);
            const double ratio = static_cast<double>(m.exact[0]) / static_cast<double>(m.exact[1]);
            EXPECT_GT(ratio, c.low);
            EXPECT_LT(ratio, c.high);
        }
    }
    // Noise about a flat level.
    sim::RawFrame f = Frame(sim::GrbgLayout(), 256, 128, 0, 3);
    std::mt19937 draw(5);
    std::normal_distribution<double> noise(300.0, 8.0);
    for (uint16_t &v : f.pixels)
        v = static_cast<uint16_t>(std::lround(noise(draw)));
    const sim::CellFilters m = MeasureCellFilters(f, {0, 256, 0, 128}, 16);
    const double ratio = static_cast<double>(m.exact[0]) / static_cast<double>(m.exact[1]);
    EXPECT_GT(ratio, 1.3);
    EXPECT_LT(ratio, 1.5);
}

// A response counts where each of its taps and their pairs lies in the frame: one bright green pixel alone in a dark
// frame, its own response measured, on each edge's limit and one column or row past it (the next green pixel). On the
// usual pattern the pair lies diagonally below and left of a green pixel, on a pattern whose greens do not touch two
// rows below.
TEST(StatsCells, FocusFiltersCountOnlyResponsesInsideTheFrame)
{
    struct Case
    {
        const char *name;
        bool two_by_two_ir; // the pattern whose greens do not touch
        uint32_t height, x, y;
        bool fine, coarse; // whether each filter counts
    } cases[] = {
        {"fine filter's left limit", false, 3, 3, 1, true, false},
        {"one past it", false, 3, 2, 0, false, false},
        {"coarse filter's left limit", false, 3, 7, 1, true, true},
        {"one past it", false, 3, 6, 0, true, false},
        {"coarse filter's right limit", false, 3, 9, 1, true, true},
        {"one past it", false, 3, 10, 0, true, false},
        {"fine filter's right limit", false, 3, 13, 1, true, false},
        {"one past it", false, 3, 14, 0, false, false},
        {"last row with its pairs", false, 3, 9, 1, true, true},
        {"pairs below the frame", false, 3, 8, 2, false, false},
        {"pair two rows below: left limit", true, 3, 2, 0, true, false},
        {"one past it", true, 3, 0, 0, false, false},
        {"pair two rows below: coarse left limit", true, 3, 6, 0, true, true},
        {"one past it", true, 3, 4, 0, true, false},
        {"pair two rows below: last row", true, 3, 8, 0, true, true},
        {"pair two rows below the frame", true, 2, 8, 0, false, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::RawFrame f = Frame(c.two_by_two_ir ? sim::RgbIr2x2Layout() : sim::GrbgLayout(), 16, c.height, 0, 1);
        ASSERT_EQ(f.layout.kind[f.Position(c.x, c.y)], sim::PixelKind::Green);
        f.pixels[static_cast<size_t>(c.y) * f.width + c.x] = 100;
        const sim::CellFilters m = MeasureCellFilters(f, {c.x, c.x + 1, c.y, c.y + 1}, 16);
        // (-1, 2, -1) and (..., 4, ...) at the bright pixel, counted twice and at two thirds.
        EXPECT_EQ(m.exact[0], c.fine ? 400u : 0u);
        EXPECT_EQ(m.exact[1], c.coarse ? 266u : 0u);
    }
}
} // namespace

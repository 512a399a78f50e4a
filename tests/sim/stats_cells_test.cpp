// The statistics cells' measurements walk a row's pixels by their column's phase in the pattern: each must give
// what a walk of the cell's pixels one by one gives, for every layout, cell position and edge.
#include "sim/statsgen/sim_stats_cells.h"

#include <gtest/gtest.h>

#include <random>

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

std::array<uint64_t, 2> FilterEnergyOneByOne(const sim::RawFrame &f, const sim::CellRange &range)
{
    const sim::CellRange c = sim::ClipCell(f, range);
    std::array<uint64_t, 2> sum{};
    for (uint32_t y = c.y0; y < c.y1 && y + 2 < f.height; ++y)
        for (uint32_t x = c.x0; x < c.x1 && x + 2 < f.width; ++x)
            if (f.layout.kind[f.Position(x, y)] == sim::PixelKind::Green)
            {
                const int64_t across = f.At(x + 2, y) - f.At(x, y), down = f.At(x, y + 2) - f.At(x, y);
                sum[0] += static_cast<uint64_t>(across * across);
                sum[1] += static_cast<uint64_t>(down * down);
            }
    return {sum[0] / 16, sum[1] / 16};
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
                const std::array<uint64_t, 2> energy = FilterEnergyOneByOne(f, c.cell);
                EXPECT_EQ(energy[0], filters.exact[0]);
                EXPECT_EQ(energy[1], filters.exact[1]);
                sim::HistogramTables got{};
                AddCellHistograms(f, c.cell, 3, got);
                EXPECT_EQ(HistogramsOneByOne(f, c.cell, 3), got);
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
} // namespace

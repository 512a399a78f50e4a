#include "imath/ka_ulo_lanes.h"
#include "ispctl/ka_isp_vyr_pdaf.h"
#include "sim/statsgen/sim_pdaf.h"
#include "stats_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
using namespace stats_test;

struct StateDeleter
{
    void operator()(ka_isp_vyr_pdaf_state *s) const
    {
        std::free(s);
    }
};
using State = std::unique_ptr<ka_isp_vyr_pdaf_state, StateDeleter>;

// A state without a characterisation (one gain of 50), searching trial shifts 3 to 7, cost limit 131072.
State MakeState(uint32_t w = 16, uint32_t h = 12)
{
    State s(ka_isp_vyr_create_pdaf_state(nullptr, w, h));
    s->search_start = 3;
    s->search_end = 7;
    s->bit_depth = 10;
    s->cost_norm = 192 * 200;
    return s;
}

// Record 105 with every cell's profile set to `costs` (11 values).
std::vector<uint8_t> Record(const std::vector<uint32_t> &costs, uint32_t size = ka_isp_vyr_stats_size_105)
{
    std::vector<uint8_t> r(ka_isp_vyr_stats_size_105, 0);
    Put32(r, 0, 105);
    Put32(r, 4, size);
    for (uint32_t k = 0; k < 192; ++k)
        for (uint32_t i = 0; i < 11; ++i)
            Put32(r, 8 + 44 * k + 4 * i, costs[i]);
    return r;
}

std::vector<uint32_t> Profile(std::initializer_list<std::pair<int, uint32_t>> at, uint32_t rest = 40000)
{
    std::vector<uint32_t> p(11, rest);
    for (auto [i, v] : at)
        p[i] = v;
    return p;
}

// A V-shaped profile: base + slope per trial shift from m.
std::vector<uint32_t> Valley(double m, double slope, double base = 500)
{
    std::vector<uint32_t> p(11);
    for (int i = 0; i < 11; ++i)
        p[i] = static_cast<uint32_t>(base + slope * std::fabs(i - m));
    return p;
}

TEST(PdafGrid, EdgeTableOfSingleCells)
{
    const struct
    {
        const char *name;
        std::vector<uint32_t> costs;
        int32_t shift;
        int confidence; // 0: none, 1: some, -1: not checked
    } cases[] = {
        {"costs 4, 1, 4 around 5: vertex 5.0", Profile({{4, 4}, {5, 1}, {6, 4}}), 0, -1},
        {"costs 10, 2, 4 around 5: vertex 5.3", Profile({{4, 10}, {5, 2}, {6, 4}}), 15, -1},
        {"the minimum at the search start", Profile({{3, 10}, {4, 20}, {5, 30}}), -100, 0},
        {"the minimum at the search end", Profile({{7, 10}, {6, 20}, {5, 30}}), 100, 0},
        {"two equal minima: the lower shift", Profile({{4, 50}, {5, 10}, {6, 40}, {7, 10}}), 3, -1},
        {"every cost at 65535: the centre", std::vector<uint32_t>(11, 65535), 0, 0},
        {"a deep valley at 5.5", Valley(5.5, 3000), 25, 1},
    };
    for (const auto &c : cases)
    {
        State s = MakeState();
        std::vector<uint8_t> r = Record(c.costs);
        ASSERT_EQ(ka_isp_vyr_pdaf_from_record(s.get(), r.data(), 16, 12, &s->grid), ka_err_none) << c.name;
        EXPECT_EQ(s->grid.width, 16) << c.name;
        EXPECT_EQ(s->grid.shift[0], c.shift) << c.name;
        EXPECT_EQ(s->grid.shift[191], c.shift) << c.name << ": a 1 x 1 table of 50 serves every cell";
        if (c.confidence >= 0)
        {
            EXPECT_EQ(s->grid.confidence[0] > 0, c.confidence == 1) << c.name << " " << int(s->grid.confidence[0]);
        }
    }
}

TEST(PdafGrid, ParabolaVertexAndValue)
{
    float v = 0;
    uint32_t value = 9;
    ASSERT_EQ(ka_isp_vyr_parabola_vertex(4, 5, 6, 4, 1, 4, &v, &value), ka_err_none);
    EXPECT_FLOAT_EQ(v, 5.0f);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(ka_isp_vyr_parabola_vertex(4, 5, 6, 10, 2, 4, &v, &value), ka_err_none);
    EXPECT_NEAR(v, 5.3f, 1e-5);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(ka_isp_vyr_parabola_vertex(4, 5, 6, 0, 0, 0, &v, &value), ka_err_none);
    EXPECT_EQ(v, 5.0f);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(ka_isp_vyr_parabola_vertex(0, 1, 2, 4, 1, 4, &v, &value), ka_err_corrupted);
}

// The fit in quotients, as its formula reads, for the products by exact reciprocals to be held to the bit.
void QuotientVertex(uint32_t x0, uint32_t x1, uint32_t x2, int32_t y0, int32_t y1, int32_t y2, float *vertex,
                    uint32_t *value)
{
    const auto i = [](uint32_t v) { return static_cast<int64_t>(static_cast<int32_t>(v)); };
    const float d0 = static_cast<float>((i(x0) - i(x1)) * (i(x0) - i(x2)));
    const float d1 = static_cast<float>((i(x1) - i(x0)) * (i(x1) - i(x2)));
    const float d2 = static_cast<float>((i(x2) - i(x0)) * (i(x2) - i(x1)));
    const float fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1), fy2 = static_cast<float>(y2);
    const float a = fy0 / d0 + fy1 / d1 + fy2 / d2;
    const float b = -(static_cast<float>(i(x1) + i(x2)) / d0 * fy0 + static_cast<float>(i(x0) + i(x2)) / d1 * fy1 +
                      static_cast<float>(i(x0) + i(x1)) / d2 * fy2);
    const float v = -b / (2.0f * a);
    const float c0 = fy1 - static_cast<float>(i(x1) * i(x1)) * a - static_cast<float>(x1) * b;
    const float value_f = c0 + (a * v * v + b * v);
    *vertex = v;
    *value = std::isfinite(value_f) && std::fabs(value_f) < 2147483648.0f
                 ? static_cast<uint32_t>(static_cast<int32_t>(value_f))
                 : 0;
}

uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(PdafGrid, ParabolaVertexIsItsQuotientFormToTheBit)
{
    // Neighbouring and evenly spread positions (divisors that are powers of two) and others (2, -2 and 6; 3, -2 and
    // 6), with costs small, large, negative, level and in a line (no vertex).
    const uint32_t positions[][3] = {{4, 5, 6}, {1, 2, 3}, {8, 9, 10}, {2, 4, 6}, {1, 3, 5}, {1, 2, 4}, {1, 3, 4}};
    const int32_t costs[][3] = {{4, 1, 4},
                                {10, 2, 4},
                                {7, 7, 7},
                                {1, 2, 3},
                                {123456789, 5, 987654321},
                                {2147483647, -2147483647 - 1, 2147483647},
                                {-5, -900, 77},
                                {1073741824, 1073741823, 1073741825},
                                {3, 0, 1}};
    for (const auto &x : positions)
        for (const auto &y : costs)
        {
            float v = 0, want_v = 0;
            uint32_t value = 0, want_value = 0;
            ASSERT_EQ(ka_isp_vyr_parabola_vertex(x[0], x[1], x[2], y[0], y[1], y[2], &v, &value), ka_err_none);
            QuotientVertex(x[0], x[1], x[2], y[0], y[1], y[2], &want_v, &want_value);
            if (std::isnan(want_v))
                EXPECT_TRUE(std::isnan(v)) << x[0] << " " << y[0];
            else
                EXPECT_EQ(Bits(v), Bits(want_v)) << x[0] << "," << x[1] << "," << x[2] << " " << y[0] << "," << y[1];
            EXPECT_EQ(value, want_value) << x[0] << "," << x[1] << "," << x[2] << " " << y[0] << "," << y[1];
        }
}

TEST(PdafGrid, GainTablesAreFittedToTheGrid)
{
    State s = MakeState();
    // Eight entries wide, one row high: the row is repeated before the resize, so every output row is equal.
    for (uint32_t i = 0; i < 8; ++i)
        s->gain_table[i] = 40 + 10 * i;
    s->gain_width = 8, s->gain_height = 1;
    std::vector<uint8_t> r = Record(Profile({{4, 10}, {5, 2}, {6, 4}}));
    ASSERT_EQ(ka_isp_vyr_pdaf_from_record(s.get(), r.data(), 16, 12, &s->grid), ka_err_none);
    EXPECT_EQ(s->gain_width, 16);
    EXPECT_EQ(s->gain_height, 12);
    EXPECT_EQ(s->gain_table[0], 40u);
    EXPECT_EQ(s->gain_table[15], 110u);
    for (uint32_t y = 1; y < 12; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(s->gain_table[16 * y + x], s->gain_table[x]) << y << "," << x;
    // A grid one cell high cannot be resized: the nearest entries are broadcast.
    ASSERT_EQ(ka_isp_vyr_pdaf_from_record(s.get(), r.data(), 4, 1, &s->grid), ka_err_none);
    EXPECT_EQ(s->gain_width, 4);
    EXPECT_EQ(s->gain_height, 1);
    EXPECT_EQ(s->gain_table[0], 40u);
    EXPECT_EQ(s->gain_table[3], 110u);
    // A one-column table of two rows is widened to two columns before the resize.
    State t = MakeState(4, 4);
    t->gain_table[0] = 100, t->gain_table[1] = 200;
    t->gain_width = 1, t->gain_height = 2;
    ASSERT_EQ(ka_isp_vyr_pdaf_from_record(t.get(), r.data(), 2, 2, &t->grid), ka_err_none);
    EXPECT_EQ(t->gain_table[0], 100u);
    EXPECT_EQ(t->gain_table[1], 100u);
    EXPECT_EQ(t->gain_table[2], 200u);
    EXPECT_EQ(t->gain_table[3], 200u);
}

TEST(PdafGrid, RefusesGridsWithoutCellsOrBeyondTheRoom)
{
    State s = MakeState(8, 6);
    std::vector<uint8_t> r = Record(Valley(5, 1000));
    EXPECT_EQ(ka_isp_vyr_pdaf_from_record(s.get(), r.data(), 0, 12, &s->grid), ka_err_argument) << "no cells";
    EXPECT_EQ(ka_isp_vyr_pdaf_from_record(s.get(), r.data(), 16, 0, &s->grid), ka_err_argument) << "no cells";
    EXPECT_EQ(ka_isp_vyr_pdaf_from_record(s.get(), r.data(), 16, 12, &s->grid), ka_err_argument) << "past the room";
    EXPECT_EQ(ka_isp_vyr_pdaf_from_record(s.get(), r.data(), 8, 6, &s->grid), ka_err_none);
    State big = MakeState(32, 24);
    EXPECT_EQ(ka_isp_vyr_pdaf_from_record(big.get(), r.data(), 17, 12, &big->grid), ka_err_argument)
        << "more cells than the record holds";
    std::vector<uint8_t> small = Record(Valley(5, 1000), 8 + 44 * 10);
    EXPECT_EQ(ka_isp_vyr_pdaf_from_record(big.get(), small.data(), 16, 12, &big->grid), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_pdaf_from_record(big.get(), small.data(), 2, 5, &big->grid), ka_err_none);
    EXPECT_EQ(ka_isp_vyr_pdaf_from_record(big.get(), nullptr, 2, 5, &big->grid), ka_err_argument);
}

TEST(PdafGrid, ConvertsThroughTheContext)
{
    sim::PdafSensor sensor(50);
    Context ctx = Create(&sensor.cmc, 32, 24);
    Buffer b;
    b.Add(102, 40);
    std::vector<uint8_t> r = Record(Valley(5.5, 3000));
    b.bytes.insert(b.bytes.end(), r.begin(), r.end());
    ka_binary_data data = b.Data();
    ka_isp_vyr_pdaf_grid *grid = nullptr;
    EXPECT_EQ(ka_isp_vyr_convert_stats_105(ctx.get(), &data, 16, 12, nullptr), ka_err_argument);
    ASSERT_EQ(ka_isp_vyr_convert_stats_105(ctx.get(), &data, 16, 12, &grid), ka_err_none);
    EXPECT_EQ(grid, &ctx->stats_state->pdaf_state->grid);
    EXPECT_EQ(grid->roi[2], 8192u);
    // The caller's own grid is filled in place; a wrong size or an empty buffer writes nothing.
    std::vector<int32_t> shifts(192, 7);
    std::vector<uint8_t> conf(192, 7);
    ka_isp_vyr_pdaf_grid own{0, nullptr, shifts.data(), conf.data(), 0, 0};
    ka_isp_vyr_pdaf_grid *mine = &own;
    Put32(b.bytes, 40 + 4, ka_isp_vyr_stats_size_105 - 4);
    data = b.Data();
    EXPECT_EQ(ka_isp_vyr_convert_stats_105(ctx.get(), &data, 16, 12, &mine), ka_err_corrupted);
    EXPECT_EQ(shifts[0], 7);
    ka_binary_data empty{b.bytes.data(), 0};
    EXPECT_EQ(ka_isp_vyr_convert_stats_105(ctx.get(), &empty, 16, 12, &mine), ka_err_corrupted);
    Put32(b.bytes, 40 + 4, ka_isp_vyr_stats_size_105);
    data = b.Data();
    ASSERT_EQ(ka_isp_vyr_convert_stats_105(ctx.get(), &data, 16, 12, &mine), ka_err_none);
    EXPECT_EQ(mine, &own);
    EXPECT_EQ(shifts[0], 25);
}

TEST(PdafConfidence, ContrastCompressionAndLevel)
{
    State s = MakeState();
    const std::vector<uint32_t> p(11, 0);
    const struct
    {
        uint32_t left, right, left_after, right_after;
    } cases[] = {{3000, 6000, 2483, 3604}, {1000, 0, 1000, 0}, {5242, 1966, 3604, 1966}};
    for (const auto &c : cases)
    {
        s->max_left = c.left, s->max_right = c.right;
        ka_isp_vyr_pdaf_contrast_confidence(s.get(), p.data(), 131072, 5.0f, 1.7321f);
        EXPECT_EQ(s->max_left, c.left_after) << c.left;
        EXPECT_EQ(s->max_right, c.right_after) << c.right;
    }
    // A side maximum of 1000 with the other 0: the level factor is 1000 / 1310 of the score.
    s->max_left = 1000, s->max_right = 0;
    const float h = ka_isp_vyr_log_ratio_score(1000.0 * 1000.0, 1000.0 * 1000.0, 1.7321f);
    EXPECT_NEAR(ka_isp_vyr_pdaf_contrast_confidence(s.get(), p.data(), 131072, 5.0f, 1.7321f), h * 1000.0f / 1310.0f,
                1e-6);
    EXPECT_EQ(ka_isp_vyr_log_ratio_score(5, 0, 1.0f), 0.0f);
    EXPECT_EQ(ka_isp_vyr_log_ratio_score(1, 1000, 1.0f), 0.0f) << "negative scores are 0";
    EXPECT_FLOAT_EQ(ka_isp_vyr_log_ratio_score(1, 10, 1.5f), 0.5f);
}

TEST(PdafConfidence, ShapeSymmetryAndSlopeProbes)
{
    State s = MakeState();
    // A profile rising on both sides has shape 1; a second dip low above the minimum has shape 0.
    const std::vector<uint32_t> valley = Valley(5, 2000);
    EXPECT_EQ(ka_isp_vyr_pdaf_shape_confidence(s.get(), valley.data(), 5.0f, 11), 1.0f);
    std::vector<uint32_t> dip = valley;
    dip[8] = 900;
    EXPECT_EQ(ka_isp_vyr_pdaf_shape_confidence(s.get(), dip.data(), 5.0f, 11), 0.0f);
    EXPECT_EQ(ka_isp_vyr_pdaf_confidence(s.get(), dip.data(), 131072, 5.0f, 11), 0.0f);
    // Equal sums either side give the symmetry 1.6, limited to 1; the slope probes follow the ratio.
    for (float ratio : {16.0f, 4.0f})
    {
        s->ratio = ratio;
        const uint32_t k = ratio == 16.0f ? 1 : 2;
        s->fitted_minimum = 500;
        const float shape = ka_isp_vyr_pdaf_shape_confidence(s.get(), valley.data(), 5.0f, 11);
        const float contrast = ka_isp_vyr_pdaf_contrast_confidence(s.get(), valley.data(), 131072, 5.0f, 1.7321f);
        const float c3 = ka_isp_vyr_pdaf_slope_confidence(s.get(), 3 * k, 2.0f, 11);
        const float c4 = ka_isp_vyr_pdaf_slope_confidence(s.get(), 2 * k, 2.2f, 11);
        const float c5 = ka_isp_vyr_pdaf_slope_confidence(s.get(), k, 3.4f, 11);
        EXPECT_NEAR(ka_isp_vyr_pdaf_confidence(s.get(), valley.data(), 131072, 5.0f, 11),
                    shape * contrast * c5 * c4 * c3, 1e-6)
            << ratio;
        // Half-way between two trial shifts the nearest probe is ignored.
        std::vector<uint32_t> half = Valley(5.5, 2000);
        s->fitted_minimum = 500;
        ka_isp_vyr_pdaf_shape_confidence(s.get(), half.data(), 5.5f, 11);
        const float h3 = ka_isp_vyr_pdaf_slope_confidence(s.get(), 3 * k, 2.0f, 11);
        const float h4 = ka_isp_vyr_pdaf_slope_confidence(s.get(), 2 * k, 2.2f, 11);
        const float hs = ka_isp_vyr_pdaf_shape_confidence(s.get(), half.data(), 5.5f, 11);
        const float hc = ka_isp_vyr_pdaf_contrast_confidence(s.get(), half.data(), 131072, 5.5f, 1.7321f);
        EXPECT_NEAR(ka_isp_vyr_pdaf_confidence(s.get(), half.data(), 131072, 5.5f, 11), hs * hc * h4 * h3, 1e-5);
    }
    // Probes past the profile read its far end.
    EXPECT_EQ(ka_isp_vyr_pdaf_slope_confidence(s.get(), 30, 2.0f, 11),
              ka_isp_vyr_pdaf_slope_confidence(s.get(), 10, 2.0f, 11));
}

TEST(PdafConfidence, TuningRatioAtOrBelowTwoKeepsTheDefault)
{
    for (uint16_t per_row : {4, 16})
    {
        sim::PdafSensor sensor(50);
        // per_row phase pixels on row 0 of a 32-column period: ratio 8 or 2.
        sensor.pd_pixels.clear();
        for (uint16_t k = 0; k < per_row; ++k)
        {
            const uint16_t px[3] = {static_cast<uint16_t>(2 * k), 0, 0};
            const auto *b = reinterpret_cast<const uint8_t *>(px);
            sensor.pd_pixels.insert(sensor.pd_pixels.end(), b, b + 6);
        }
        sensor.record.entries = sensor.pd_pixels.data();
        std::memcpy(sensor.record.head + 16, &per_row, 2);
        State s(ka_isp_vyr_create_pdaf_state(&sensor.cmc, 16, 12));
        if (per_row == 4)
        {
            EXPECT_EQ(s->ratio, 8.0f);
            EXPECT_EQ(s->search_start, 2);
            EXPECT_EQ(s->search_end, 8);
        }
        else
        {
            EXPECT_EQ(s->ratio, 16.0f) << "ratio 2 refused";
            EXPECT_EQ(s->search_start, 3);
            EXPECT_EQ(s->search_end, 7);
        }
    }
}

// Records of many kinds for the walk over the cells: the simulated sensor's (which reach every confidence step),
// valleys and parabolas at random vertices, valleys with stray costs, and costs of every size (past the lanes'
// 2^30 and negative as signed).
std::vector<std::vector<uint8_t>> VariedRecords(const sim::PdafSensor &sensor)
{
    std::vector<std::vector<uint8_t>> records;
    uint32_t seed = 99;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 5;
    };
    for (uint32_t n = 0; n < 48; ++n)
    {
        const uint32_t kind = n % 6;
        if (kind == 0)
        {
            std::vector<sim::PdafCell> cells(sim::kPdafCells);
            for (sim::PdafCell &c : cells)
                c = {static_cast<double>(next() % 1600) - 800.0, (next() % 3) / 2.0, next() % 8 == 0};
            records.push_back(sim::GeneratePdafRecord(cells, sensor.gain, n).buffer);
            continue;
        }
        std::vector<uint8_t> r = Record(std::vector<uint32_t>(11, 0));
        for (uint32_t k = 0; k < 192; ++k)
        {
            const double m = (next() % 1001) / 100.0, slope = 1 + next() % 20000, base = next() % 5000;
            const uint32_t bits = next() % 33;
            for (uint32_t i = 0; i < 11; ++i)
            {
                uint32_t v = 0;
                if (kind == 1)
                    v = static_cast<uint32_t>(base + slope * std::fabs(i - m));
                else if (kind == 2)
                    v = static_cast<uint32_t>(base + slope * (i - m) * (i - m) / 4);
                else if (kind == 3)
                    v = next() % 4 == 0 ? next() % 70000 : static_cast<uint32_t>(base + slope * std::fabs(i - m));
                else if (kind == 4)
                    v = bits >= 32 ? next() * 2654435761u : next() & ((1u << bits) - 1);
                else
                    v = next() % 70000;
                Put32(r, 8 + 44 * k + 4 * i, v);
            }
        }
        records.push_back(r);
    }
    return records;
}

// The walk over the cells in each wider lane form against the plain one, on every kind of record, search windows
// at and past the profile's ends, and tuning ratios down to 0 (whose slope step is past any integer): grids and the
// state the last cell leaves, to the bit.
TEST(PdafGrid, LaneFormsMatchThePlainForm)
{
    using ka_ulo_lanes::LaneForm;
    sim::PdafSensor sensor;
    Context ctx = Create(&sensor.cmc, 16, 12);
    ka_isp_vyr_pdaf_state &s = *ctx->stats_state->pdaf_state;
    std::vector<std::vector<uint8_t>> records = VariedRecords(sensor);
    const int32_t windows[][2] = {{2, 8}, {3, 7}, {0, 10}, {-1, 11}, {5, 5}, {0, 0}};
    const float ratios[] = {8.0f, 2.5f, 0.0f, 1e-12f};
    const uint32_t sizes[][2] = {{16, 12}, {1, 1}, {5, 7}};
    uint32_t reached = 0;
    for (auto &rec : records)
        for (const auto &window : windows)
            for (const float ratio : ratios)
                for (const auto &size : sizes)
                {
                    const ka_binary_data data{rec.data(), static_cast<uint32_t>(rec.size())};
                    std::vector<int32_t> want_shift;
                    std::vector<uint8_t> want_confidence;
                    std::vector<uint32_t> want_state;
                    for (const LaneForm form : {LaneForm::plain, LaneForm::wide, LaneForm::widest})
                    {
                        ka_ulo_lanes::SetLanes(form);
                        s.search_start = window[0];
                        s.search_end = window[1];
                        s.ratio = ratio;
                        ka_isp_vyr_pdaf_grid *grid = nullptr;
                        ASSERT_EQ(ka_isp_vyr_convert_stats_105(ctx.get(), &data, size[0], size[1], &grid), ka_err_none);
                        const uint32_t cells = size[0] * size[1];
                        std::vector<int32_t> shift(grid->shift, grid->shift + cells);
                        std::vector<uint8_t> confidence(grid->confidence, grid->confidence + cells);
                        std::vector<uint32_t> state(s.left_profile, s.left_profile + 11);
                        state.insert(state.end(), s.right_profile, s.right_profile + 11);
                        state.insert(state.end(), {s.max_left, s.max_right, s.fitted_minimum});
                        if (form == LaneForm::plain)
                        {
                            want_shift = shift;
                            want_confidence = confidence;
                            want_state = state;
                            for (uint8_t c : confidence)
                                reached += c > 0 && c < 255;
                            continue;
                        }
                        ASSERT_EQ(shift, want_shift) << "form " << static_cast<int>(form);
                        ASSERT_EQ(confidence, want_confidence) << "form " << static_cast<int>(form) << " window "
                                                               << window[0] << ".." << window[1] << " ratio " << ratio;
                        ASSERT_EQ(state, want_state) << "form " << static_cast<int>(form);
                    }
                }
    ka_ulo_lanes::SetLanes(LaneForm::widest);
    EXPECT_GT(reached, 1000u) << "partial confidences were reached";
}

// Each cell of the grid is the fit of the parabola around its minimum and the confidence of that vertex, as the
// published steps give them one at a time (the walk fits neighbouring positions in a form of its own).
TEST(PdafGrid, CellsAreTheFitAndConfidenceOfTheirProfiles)
{
    sim::PdafSensor sensor;
    Context ctx = Create(&sensor.cmc, 16, 12);
    ka_isp_vyr_pdaf_state &s = *ctx->stats_state->pdaf_state;
    State reference = MakeState();
    uint32_t fitted = 0;
    for (auto &rec : VariedRecords(sensor))
    {
        const ka_binary_data data{rec.data(), static_cast<uint32_t>(rec.size())};
        ka_isp_vyr_pdaf_grid *grid = nullptr;
        ASSERT_EQ(ka_isp_vyr_convert_stats_105(ctx.get(), &data, 16, 12, &grid), ka_err_none);
        reference->search_start = s.search_start;
        reference->search_end = s.search_end;
        reference->ratio = s.ratio;
        const uint32_t bits = s.bit_depth & 0xff;
        const uint32_t m = std::min<uint32_t>(131072, ((1u << bits) - 1) * (s.cost_norm / 192));
        for (uint32_t k = 0; k < 192; ++k)
        {
            uint32_t p[11];
            for (uint32_t i = 0; i < 11; ++i)
                p[i] = Get32(rec, 8 + 44 * k + 4 * i);
            int32_t best = 0, minimum = 65535;
            for (int32_t i = std::max(s.search_start, 0); i <= std::min(s.search_end, 10); ++i)
                if (static_cast<int32_t>(p[i]) < minimum)
                    minimum = static_cast<int32_t>(p[i]), best = i;
            if (best == s.search_start || best == s.search_end || best < 2 || best + 1 >= 11)
                continue;
            float vertex = 0.0f;
            uint32_t value = 0;
            ASSERT_EQ(ka_isp_vyr_parabola_vertex(best - 1, best, best + 1, static_cast<int32_t>(p[best - 1]),
                                                 static_cast<int32_t>(p[best]), static_cast<int32_t>(p[best + 1]),
                                                 &vertex, &value),
                      ka_err_none);
            if (!std::isfinite(vertex) || vertex < 0.0f || vertex > 10.0f)
                continue;
            reference->fitted_minimum = value;
            const float c = ka_isp_vyr_pdaf_confidence(reference.get(), p, m, vertex, 11);
            const float shift = static_cast<float>(static_cast<int32_t>(s.gain_table[k])) * (vertex - 5.0f);
            ASSERT_EQ(grid->shift[k], std::fabs(shift) < 2147483520.0f ? static_cast<int32_t>(shift) : 0) << k;
            ASSERT_EQ(grid->confidence[k],
                      static_cast<uint8_t>(static_cast<int32_t>(255.0f * std::clamp(c, 0.0f, 1.0f))))
                << "cell " << k;
            ++fitted;
        }
    }
    EXPECT_GT(fitted, 3000u);
}

// The simulated sensor's record: textured cells decode to their true shift, flat and repeated ones are not
// trusted.
TEST(PdafGrid, GeneratedPhaseDataDecodesToTheTruth)
{
    sim::PdafSensor sensor;
    Context ctx = Create(&sensor.cmc, 32, 24);
    const ka_isp_vyr_pdaf_state &st = *ctx->stats_state->pdaf_state;
    EXPECT_EQ(st.search_start, 2);
    EXPECT_EQ(st.search_end, 8);
    // The AF trusts a region from a confidence of 0.23 and fully from 0.42.
    const float floor = 0.23f * 255.0f, trusted = 0.42f * 255.0f;
    for (double defocus : {-800.0, -420.0, -130.0, -20.0, 0.0, 35.0, 215.0, 610.0})
    {
        std::vector<sim::PdafCell> cells(sim::kPdafCells);
        for (uint32_t k = 0; k < sim::kPdafCells; ++k)
        {
            cells[k].defocus = defocus;
            cells[k].texture = k % 16 == 0 ? 0.0 : (k % 16 == 1 ? 1.0 / 16 : 1.0);
            cells[k].repeated = k % 16 == 2;
        }
        sim::PdafRecord rec = sim::GeneratePdafRecord(cells, sensor.gain, 7);
        ka_binary_data data{rec.buffer.data(), static_cast<uint32_t>(rec.buffer.size())};
        ka_isp_vyr_pdaf_grid *grid = nullptr;
        ASSERT_EQ(ka_isp_vyr_convert_stats_105(ctx.get(), &data, 16, 12, &grid), ka_err_none);
        for (uint32_t k = 0; k < sim::kPdafCells; ++k)
        {
            const uint32_t kind = k % 16;
            if (kind == 0 || kind == 2)
                EXPECT_LT(grid->confidence[k], floor) << defocus << " cell " << k;
            else if (kind != 1)
            {
                EXPECT_NEAR(grid->shift[k], rec.true_shift[k], 0.25 * sensor.gain) << defocus << " cell " << k;
                EXPECT_GT(grid->confidence[k], trusted) << defocus << " cell " << k;
            }
        }
    }
}
} // namespace

// The shape from the side profiles the call leaves, as the step rule reads: every step out from the vertex that
// falls to under half the span costs 1 - (d - low) / (half - low), 1 from low down, and the shape is 1 less the
// dearest step.
namespace
{
float ShapeByEveryStep(const ka_isp_vyr_pdaf_state &s, uint32_t L)
{
    const auto wide = [](uint32_t v) { return static_cast<int64_t>(static_cast<int32_t>(v)); };
    const int32_t reach = std::min<int32_t>(std::max<int32_t>((L - 1) >> 1, s.search_end - s.search_start), L - 1);
    const int64_t a0 = wide(s.left_profile[0]), b0 = wide(s.right_profile[0]);
    const int64_t span = std::max(wide(s.max_left) - a0, wide(s.max_right) - b0);
    const float half = static_cast<float>(span) * 0.5f, low = static_cast<float>(span) * 0.38f;
    const auto side = [&](int64_t d, int64_t before) {
        if (d >= before)
            return 0.0f;
        const float fd = static_cast<float>(d);
        if (fd >= half)
            return 0.0f;
        if (fd <= low)
            return 1.0f;
        return 1.0f - (fd - low) / (half - low);
    };
    float penalty = 0.0f;
    for (uint32_t j = 1; j < L && static_cast<int32_t>(j) <= reach; ++j)
        penalty = std::max({penalty, side(wide(s.left_profile[j]) - a0, wide(s.left_profile[j - 1]) - a0),
                            side(wide(s.right_profile[j]) - b0, wide(s.right_profile[j - 1]) - b0)});
    return std::max(0.0f, 1.0f - penalty);
}
} // namespace

// A second dip beside a valley, at every depth from the floor to above the valley's side (so that its step lands
// on, just inside and just outside both bounds of the partial cost), and deterministic random profiles: the shape
// is the one of the dearest step, to the bit.
TEST(PdafConfidence, ShapeIsTheDearestStepsToTheBit)
{
    State s = MakeState();
    uint32_t partial = 0;
    // A slope of 10 spans 50 from the vertex to the side maxima: a step of 19 is then the float 50 * 0.38, and one
    // of 25 half the span.
    for (double slope : {1000.0, 10.0, 13.0})
        for (float x : {5.0f, 4.5f, 5.3f})
            for (uint32_t depth = 0; depth <= 500 + 9 * slope; ++depth)
            {
                std::vector<uint32_t> p = Valley(x, slope);
                p[8] = depth;
                const float shape = ka_isp_vyr_pdaf_shape_confidence(s.get(), p.data(), x, 11);
                const float want = ShapeByEveryStep(*s, 11);
                ASSERT_EQ(Bits(shape), Bits(want)) << "slope " << slope << " x " << x << " depth " << depth;
                partial += shape > 0.0f && shape < 1.0f;
            }
    EXPECT_GT(partial, 100u) << "the partial costs were reached";
    uint32_t seed = 12345;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (uint32_t n = 0; n < 20000; ++n)
    {
        std::vector<uint32_t> p(11);
        const uint32_t scale = 1u << (next() % 24);
        for (uint32_t &v : p)
            v = next() % scale;
        const float x = static_cast<float>(next() % 1001) / 100.0f;
        s->search_start = static_cast<int32_t>(next() % 4);
        s->search_end = s->search_start + static_cast<int32_t>(next() % 8);
        const float shape = ka_isp_vyr_pdaf_shape_confidence(s.get(), p.data(), x, 11);
        ASSERT_EQ(Bits(shape), Bits(ShapeByEveryStep(*s, 11))) << "profile " << n;
    }
}

// The interpolated side profiles of a vertex inside the profile are formed four positions at a time for costs below
// 2^30, one at a time otherwise. Every cost lifted by 2^30 lifts each interpolated value by exactly that (the
// differences, their shares and so the shape are unchanged), so the two forms are held to each other by comparing
// a profile with its lifted copy, at vertices on and beside whole and half positions and at both ends.
TEST(PdafConfidence, SideProfilesInLanesMatchThePlainForm)
{
    constexpr uint32_t kLift = 1u << 30;
    const std::vector<std::vector<uint32_t>> profiles = {
        Valley(5.0, 300.0),
        Valley(2.3, 12345.0, 7),
        {kLift - 1, 0, kLift - 1, 1, kLift - 2, 5, 977, kLift - 1, 3, 0, kLift - 1}, // the lane form's limit
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {123456789, 987654321, 5, 600000000, 7, 1000000000, 33, 44, 55, 1073741000, 12},
    };
    const float vertices[] = {0.0f,  1e-7f, 0.25f, 0.5f, 0.75f, 1.0f,    2.4999f, 2.5f,
                              4.99f, 5.0f,  5.25f, 7.5f, 9.5f,  9.9999f, 10.0f};
    State s = MakeState();
    for (const auto &p : profiles)
    {
        std::vector<uint32_t> lifted(p);
        for (uint32_t &v : lifted)
            v += kLift;
        for (float x : vertices)
        {
            const float shape = ka_isp_vyr_pdaf_shape_confidence(s.get(), p.data(), x, 11);
            const std::vector<uint32_t> left(s->left_profile, s->left_profile + 11),
                right(s->right_profile, s->right_profile + 11);
            const uint32_t max_left = s->max_left, max_right = s->max_right;
            EXPECT_EQ(ka_isp_vyr_pdaf_shape_confidence(s.get(), lifted.data(), x, 11), shape) << x;
            EXPECT_EQ(s->max_left, max_left + kLift) << x;
            EXPECT_EQ(s->max_right, max_right + kLift) << x;
            for (uint32_t j = 0; j < 11; ++j)
            {
                EXPECT_EQ(s->left_profile[j], left[j] + kLift) << "x " << x << " j " << j;
                EXPECT_EQ(s->right_profile[j], right[j] + kLift) << "x " << x << " j " << j;
            }
        }
    }
    // Random profiles of every size of cost below the lane form's limit, at random vertices inside the profile.
    uint32_t seed = 4321;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 7;
    };
    for (uint32_t n = 0; n < 3000; ++n)
    {
        std::vector<uint32_t> p(11), lifted(11);
        const uint32_t bits = 1 + next() % 30;
        for (uint32_t i = 0; i < 11; ++i)
        {
            p[i] = next() & ((1u << bits) - 1);
            lifted[i] = p[i] + kLift;
        }
        const float x = static_cast<float>(next() % 100001) * 1e-4f;
        ka_isp_vyr_pdaf_shape_confidence(s.get(), p.data(), x, 11);
        const std::vector<uint32_t> left(s->left_profile, s->left_profile + 11),
            right(s->right_profile, s->right_profile + 11);
        ka_isp_vyr_pdaf_shape_confidence(s.get(), lifted.data(), x, 11);
        for (uint32_t j = 0; j < 11; ++j)
        {
            ASSERT_EQ(s->left_profile[j], left[j] + kLift) << "profile " << n << " x " << x << " j " << j;
            ASSERT_EQ(s->right_profile[j], right[j] + kLift) << "profile " << n << " x " << x << " j " << j;
        }
    }
    // Past the profile's end (one step above 10) the plain form serves: the end value on the right.
    const std::vector<uint32_t> ramp = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    ka_isp_vyr_pdaf_shape_confidence(s.get(), ramp.data(), std::nextafter(10.0f, 11.0f), 11);
    EXPECT_EQ(s->right_profile[0], 1000u);
    EXPECT_EQ(s->left_profile[2], 901u); // 1000 less the truncated 99.99990 of the step down
}

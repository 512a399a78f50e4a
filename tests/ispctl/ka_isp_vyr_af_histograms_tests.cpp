/*
 * Checks how raw statistics records become a focus filter grid and histogram sets. Hand-built
 * records pin down single rules, such as bit masking, saturation, table order and refusals, with
 * values small enough to add up by hand. Generated frames then run the same converters over whole
 * scenes and compare every cell and bin with what the generator stored. A result pointer that goes
 * in null comes back pointing at storage inside the context, so the context has to outlive the
 * checks.
 */
#include "stats_test_util.h"

#include <gtest/gtest.h>

namespace
{
using namespace stats_test;

// Distance in bytes between the starts of two planes in record 101.
constexpr size_t kAfPlane = 4096;

// A record 101 of w x h cells with the given values at cell 0 of planes 0 to 3.
Buffer AfRecord(uint32_t w, uint32_t h, uint32_t p0 = 0, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0)
{
    // The sizes sit at bytes 8 and 12 and the planes follow from byte 16, so plane 2 starts at 16
    // + 2 x 4096 = 8208.
    Buffer b;
    b.Add(101, ka_isp_vyr_stats_size_101);
    Put32(b.bytes, 8, w);
    Put32(b.bytes, 12, h);
    const uint32_t v[4] = {p0, p1, p2, p3};
    for (size_t p = 0; p < 4; ++p)
        Put32(b.bytes, 16 + p * kAfPlane, v[p]);
    return b;
}

// One focus cell and its expected result. The full planes carry the response itself and the eighth
// planes the response divided by 8, which stands in when the full value is saturated.
struct FilterCase
{
    // Selects the width of the full value: 12 bits for 0, 16 bits for 1.
    int32_t zeb;
    uint32_t eighth_1, eighth_2, full_1, full_2;
    uint32_t filter_1, filter_2;
};

class FilterResponse : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(FilterResponse, MasksByVersionAndReplacesSaturatedResponses)
{
    const FilterCase &c = GetParam();
    Cmc cmc;
    Context ctx = Create(&cmc.cmc, 64, 48, c.zeb);
    Buffer b = AfRecord(1, 1, c.eighth_1, c.eighth_2, c.full_1, c.full_2);
    ka_binary_data data = b.Data();
    ka_isp_vyr_af_grid *grid = nullptr;
    ASSERT_EQ(ka_isp_vyr_convert_filter_response_grid(ctx.get(), &data, &grid), ka_err_none);
    // The caller passed null and gets the context's own grid, so there is nothing to free.
    EXPECT_EQ(grid, &ctx->stats_state->af_grid);
    EXPECT_EQ(grid->filter_1[0], c.filter_1);
    EXPECT_EQ(grid->filter_2[0], c.filter_2);
}

// Version 0: 8191 masks to 4095, which is saturated, so 1000 x 8 = 8000 replaces it, while 4094
// stays. Version 1: 131071 masks to 65535 and 2000 x 8 = 16000 replaces it, while 70000 masks to
// 4464 without being saturated. In the last row the eighth value is masked too: 70000 becomes
// 4464, and 4464 x 8 = 35712.
INSTANTIATE_TEST_SUITE_P(Edges, FilterResponse,
                         ::testing::Values(FilterCase{0, 1000, 0, 8191, 7, 8000, 7},
                                           FilterCase{0, 1000, 0, 4094, 0, 4094, 0},
                                           FilterCase{1, 0, 2000, 5, 131071, 5, 16000},
                                           FilterCase{1, 0, 0, 70000, 0, 4464, 0},
                                           FilterCase{1, 70000, 0, 131071, 0, 35712, 0}));

TEST(FilterResponse, EmptyGridSetsTheHeaderOnly)
{
    Cmc cmc;
    Context ctx = Create(&cmc.cmc);
    Buffer b = AfRecord(0, 5, 9, 9, 9, 9);
    ka_binary_data data = b.Data();
    ka_isp_vyr_af_grid *grid = &ctx->stats_state->af_grid;
    // Marks left from an earlier use: the cell has to survive an empty grid, while the reserved
    // field has to be cleared.
    grid->filter_1[0] = 77;
    grid->reserved[0] = 3;
    ASSERT_EQ(ka_isp_vyr_convert_filter_response_grid(ctx.get(), &data, &grid), ka_err_none);
    EXPECT_EQ(grid->width, 0);
    EXPECT_EQ(grid->height, 5);
    EXPECT_EQ(grid->reserved[0], 0);
    EXPECT_EQ(grid->filter_1[0], 77u);
}

// Uses one record twice: with a context that yields a single set, then with one whose pattern
// yields two.
TEST(Histograms, TotalsAndTheOrderOfTwoSets)
{
    Buffer b;
    b.Add(103, ka_isp_vyr_stats_size_103);
    // Table t, bin t: value 10 + t; channel totals of set A: 100, 50, 70.
    for (uint32_t t = 0; t < 8; ++t)
        Put32(b.bytes, 8 + 1024 * t + 4 * t, 10 + t);
    // Bin 200 tops up the first three tables: 10 + 90 = 100, 11 + 39 = 50 and 12 + 58 = 70. Table
    // 3 keeps its 13.
    Put32(b.bytes, 8 + 4 * 200, 90);
    Put32(b.bytes, 8 + 1024 + 4 * 200, 39);
    Put32(b.bytes, 8 + 2048 + 4 * 200, 58);
    ka_binary_data data = b.Data();
    {
        Cmc cmc;
        Context ctx = Create(&cmc.cmc);
        ka_isp_vyr_histogram_set *sets[1] = {nullptr};
        ASSERT_EQ(ka_isp_vyr_convert_histograms(ctx.get(), &data, sets), ka_err_none);
        const ka_isp_vyr_histogram_set &s = *sets[0];
        EXPECT_EQ(s.bin_count, 256u);
        EXPECT_EQ(s.total_0, 100u);
        EXPECT_EQ(s.total_1, 50u);
        EXPECT_EQ(s.total_2, 70u);
        EXPECT_EQ(s.total_3, 13u);
        EXPECT_EQ(s.total_sum, 300u) << "three times channel 0, not the sum of the channels";
        EXPECT_EQ(s.total_sum_copy, 300u);
        // The per-bin sum does add the three channels, 187 here, unlike the total above.
        EXPECT_EQ(s.bins_sum[200], 90u + 39 + 58);
        EXPECT_EQ(s.bins_sum_copy[200], 90u + 39 + 58);
        EXPECT_EQ(s.bins_3[3], 13u);
    }
    {
        Cmc cmc(kGrbg, kDualSetPattern);
        Context ctx = Create(&cmc.cmc);
        ASSERT_EQ(ctx->has_colour_pattern, 1);
        // A set supplied by the caller needs its six bin tables attached before the call, because
        // the converter writes through these pointers.
        ka_isp_vyr_histogram_set own{};
        uint32_t tables[6][256] = {};
        own.bins_0 = tables[0];
        own.bins_1 = tables[1];
        own.bins_2 = tables[2];
        own.bins_sum = tables[3];
        own.bins_sum_copy = tables[4];
        own.bins_3 = tables[5];
        // The null slot receives the context's set and the filled slot is used in place, so both
        // ways are covered in one call.
        ka_isp_vyr_histogram_set *sets[2] = {nullptr, &own};
        ASSERT_EQ(ka_isp_vyr_convert_histograms(ctx.get(), &data, sets), ka_err_none);
        EXPECT_EQ(sets[0], &ctx->stats_state->histogram_sets[0]);
        EXPECT_EQ(sets[1], &own);
        EXPECT_EQ(sets[0]->bins_0[4], 14u) << "set 0 carries tables 4 to 7";
        EXPECT_EQ(sets[0]->bins_3[7], 17u);
        EXPECT_EQ(own.bins_0[0], 10u) << "set 1 carries tables 0 to 3";
        EXPECT_EQ(own.total_0, 100u);
    }
}

TEST(Histograms, BinCountOtherThan256)
{
    Cmc cmc;
    Context ctx = Create(&cmc.cmc);
    std::vector<uint8_t> zeros(8 * 1024, 0);
    ka_isp_vyr_stats_plane tables[8];
    for (uint32_t t = 0; t < 8; ++t)
        tables[t] = {zeros.data() + 1024 * t, 256};
    ka_isp_vyr_histogram_set *sets[1] = {nullptr};
    // The tables are valid here, so the bin count alone causes the refusal. Missing tables, or one
    // table without bytes, give the other error code.
    EXPECT_EQ(ka_isp_vyr_histograms_from_tables(ctx.get(), tables, 128, sets), ka_err_argument);
    EXPECT_EQ(ka_isp_vyr_histograms_from_tables(ctx.get(), nullptr, 256, sets), ka_err_corrupted);
    tables[5].bytes = nullptr;
    EXPECT_EQ(ka_isp_vyr_histograms_from_tables(ctx.get(), tables, 256, sets), ka_err_corrupted);
    // None of the three refusals may hand out a set.
    EXPECT_EQ(sets[0], nullptr);
}

// Generated frames: the decoded grid is what the generator wrote, by the saturation rule.
struct RoundTrip
{
    // Chooses the sensor pattern and the generator's layout together; the two have to agree for
    // the tables to line up.
    bool dual_set;
    double brightness;
};

class GeneratedAfHistograms : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(GeneratedAfHistograms, DecodeToTheGeneratedValues)
{
    const RoundTrip &c = GetParam();
    Cmc cmc(kGrbg, c.dual_set ? kDualSetPattern : kPlainPattern);
    Context ctx = Create(&cmc.cmc);
    sim::GeneratedStats g = Generate(c.dual_set ? sim::DualSetGrbgLayout() : sim::GrbgLayout(), c.brightness);
    ka_binary_data data = Data(g);

    ka_isp_vyr_af_grid *grid = nullptr;
    ASSERT_EQ(ka_isp_vyr_convert_filter_response_grid(ctx.get(), &data, &grid), ka_err_none);
    ASSERT_EQ(grid->width, g.af_width);
    ASSERT_EQ(grid->height, g.af_height);
    uint32_t saturated = 0;
    for (uint32_t k = 0; k < g.af_width * g.af_height; ++k)
        for (int f = 0; f < 2; ++f)
        {
            const uint32_t full = g.filter_full[f][k];
            // A full value of 0xFFFF says only that the limit was reached, so the eighth plane
            // supplies the number: an exact sum of 70005 is stored as 8750 and decodes to 70000, 5
            // below.
            const uint32_t expected = full == 0xFFFF ? g.filter_eighth[f][k] * 8 : full;
            saturated += full == 0xFFFF ? 1 : 0;
            ASSERT_EQ((f == 0 ? grid->filter_1 : grid->filter_2)[k], expected) << k;
            // Below saturation the decoded response is the exact filter sum; above it, within the eighth's step.
            if (g.filter_exact[f][k] < 0xFFFF * 8)
            {
                ASSERT_LT(g.filter_exact[f][k] - expected, 8u) << k;
            }
        }
    // Without this check a scene with no saturated cell would pass and leave the replacement rule
    // untested.
    if (c.brightness >= 2.0)
    {
        EXPECT_GT(saturated, 0u) << "the bright scene saturates some focus cells";
    }

    ka_isp_vyr_histogram_set *sets[2] = {nullptr, nullptr};
    ASSERT_EQ(ka_isp_vyr_convert_histograms(ctx.get(), &data, sets), ka_err_none);
    const uint32_t n = c.dual_set ? 2 : 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        // With two sets, set 0 comes from tables 4 to 7 and set 1 from tables 0 to 3; a single set
        // uses tables 0 to 3.
        const uint32_t first = c.dual_set && i == 0 ? 4 : 0;
        uint32_t total = 0;
        for (uint32_t b = 0; b < 256; ++b)
        {
            ASSERT_EQ(sets[i]->bins_0[b], g.histograms[first][b]);
            ASSERT_EQ(sets[i]->bins_1[b], g.histograms[first + 1][b]);
            ASSERT_EQ(sets[i]->bins_2[b], g.histograms[first + 2][b]);
            ASSERT_EQ(sets[i]->bins_3[b], g.histograms[first + 3][b]);
            total += g.histograms[first][b];
        }
        EXPECT_EQ(sets[i]->total_0, total);
        // A channel covers a quarter of the 640 x 480 pixels, 76800, and two sets share that as
        // 38400 each.
        EXPECT_EQ(total, 640u * 480 / (4 * n)) << "every pixel of the channel is counted";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, GeneratedAfHistograms,
                         ::testing::Values(RoundTrip{false, 0.3}, RoundTrip{false, 1.0}, RoundTrip{false, 3.0},
                                           RoundTrip{true, 0.3}, RoundTrip{true, 1.0}, RoundTrip{true, 3.0}));

TEST(GeneratedAfHistograms, OlderUnitKeepsTwelveBits)
{
    Cmc cmc;
    // The last argument selects version 0, which has to match the 12-bit focus values requested
    // from the generator below.
    Context ctx = Create(&cmc.cmc, 64, 48, 0);
    sim::StatsOptions o;
    o.af_bits = 12;
    sim::GeneratedStats g = Generate(sim::GrbgLayout(), 1.0, o);
    ka_binary_data data = Data(g);
    ka_isp_vyr_af_grid *grid = nullptr;
    ASSERT_EQ(ka_isp_vyr_convert_filter_response_grid(ctx.get(), &data, &grid), ka_err_none);
    uint32_t saturated = 0;
    for (uint32_t k = 0; k < g.af_width * g.af_height; ++k)
    {
        const uint32_t full = g.filter_full[0][k];
        saturated += full == 4095 ? 1 : 0;
        // The limit is 4095 here; testing against 0xFFFF would let saturated cells through as if
        // they were exact.
        ASSERT_EQ(grid->filter_1[k], full == 4095 ? g.filter_eighth[0][k] * 8 : full);
    }
    EXPECT_GT(saturated, 0u);
}
} // namespace

/*
 * Checks how record 104 becomes a list of normalised motion vectors. Hand-built records fix the
 * arithmetic, the match threshold and the limits on regions and frame sizes, while a generated
 * scene checks that a known speed survives decoding. Some tests go through the context, whose
 * statistics state holds the resulting list; the parameterised one calls the record decoder
 * directly with a list of its own.
 */
#include "stats_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace stats_test;

// The entries start after 8 header bytes and six 4-byte dimensions, 32 in all. Regions 0 and 1
// have room for 154 and 120 entries of 28 bytes, so region 2 starts at entry 274, byte 7704.
constexpr size_t kRegionOffsets[3] = {32, 32 + 154 * 28, 32 + 274 * 28};

struct Record104
{
    Buffer b;
    Record104(uint32_t c0 = 0, uint32_t r0 = 0, uint32_t c1 = 0, uint32_t r1 = 0, uint32_t c2 = 0, uint32_t r2 = 0)
    {
        b.Add(104, ka_isp_vyr_stats_size_104);
        const uint32_t dims[6] = {c0, r0, c1, r1, c2, r2};
        for (size_t i = 0; i < 6; ++i)
            Put32(b.bytes, 8 + 4 * i, dims[i]);
    }
    // Fills the first 20 of an entry's 28 bytes. The index is not checked, so one past the
    // region's room would land in the next region.
    void Entry(uint32_t region, uint32_t i, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t matches)
    {
        const int32_t v[5] = {x0, y0, x1, y1, matches};
        for (size_t f = 0; f < 5; ++f)
            Put32(b.bytes, kRegionOffsets[region] + 28 * i + 4 * f, static_cast<uint32_t>(v[f]));
    }
};

TEST(MotionVectors, NormalisesToTheFrameCentreAndKeepsWellMatchedVectors)
{
    Cmc cmc;
    Context ctx = Create(&cmc.cmc);
    Record104 r(2, 1, 1, 1, 1, 1);
    // Coordinates are halved, moved by a quarter of the frame and divided by half the length of
    // (960, 540), 550.7268. Here x gives (960 - 480) / 550.7268 = 0.87158 and y gives (0 - 270) /
    // 550.7268 = -0.49026.
    r.Entry(0, 0, 1920, 0, -3, 0, 101);
    r.Entry(0, 1, 5, 5, 5, 5, 100); // exactly 100: dropped
    r.Entry(1, 0, 960, 540, 962, 540, 500);
    // A negative match count must be compared as signed; read as unsigned it would pass the
    // threshold.
    r.Entry(2, 0, 0, 0, 0, 0, -7);
    ka_binary_data data = r.b.Data();
    ka_isp_vyr_motion_vectors *list = nullptr;
    ASSERT_EQ(ka_isp_vyr_convert_stats_104(ctx.get(), &data, 1920, 1080, &list), ka_err_none);
    ASSERT_EQ(list, &ctx->stats_state->motion_vectors);
    ASSERT_EQ(list->count, 2u);
    const ka_isp_vyr_motion_vector &v = list->entries[0];
    EXPECT_NEAR(v.first_x, 0.87158f, 1e-5);
    EXPECT_NEAR(v.first_y, -0.49026f, 1e-5);
    EXPECT_NEAR(v.second_x, (-2 - 480) / 550.7268f, 1e-5) << "-3 halves to -2";
    EXPECT_EQ(v.weight, 1.0f);
    EXPECT_NEAR(list->entries[1].first_x, 0.0f, 1e-6);
    EXPECT_NEAR(list->entries[1].second_x, 1 / 550.7268f, 1e-6);
}

struct RegionCase
{
    const char *name;
    uint32_t dims[6];
    uint32_t w, h;
    ka_err result;
    uint32_t count;
};

class MotionRegions : public ::testing::TestWithParam<RegionCase>
{
};

TEST_P(MotionRegions, RegionSizesAndFrameSizes)
{
    const RegionCase &c = GetParam();
    Record104 r(c.dims[0], c.dims[1], c.dims[2], c.dims[3], c.dims[4], c.dims[5]);
    for (uint32_t region = 0; region < 3; ++region)
        for (uint32_t i = 0; i < ka_isp_vyr_motion_region_room[region]; ++i)
            r.Entry(region, i, 100, 100, 102, 100, 200);
    // The extra last element holds nines, so a write past the list's room shows up.
    std::vector<ka_isp_vyr_motion_vector> room(ka_isp_vyr_motion_vector_room + 1, {9, 9, 9, 9, 9});
    // The count starts at 12345 to show that a refused record leaves it alone.
    ka_isp_vyr_motion_vectors list{12345, room.data()};
    ASSERT_EQ(ka_isp_vyr_motion_vectors_from_record(r.b.bytes.data(), &list, c.w, c.h), c.result);
    EXPECT_EQ(list.count, c.result == ka_err_none ? c.count : 12345u);
    EXPECT_EQ(room.back().weight, 9.0f) << "nothing past the list's room";
}

// The full rooms hold 14 * 11 + 12 * 10 + 17 * 5 = 154 + 120 + 85 = 359 vectors, and 155 or 43 * 2
// = 86 is one too many. 65536 * 65536 is 0 in 32 bits and would pass for an empty region.
INSTANTIATE_TEST_SUITE_P(
    Edges, MotionRegions,
    ::testing::Values(RegionCase{"empty_regions", {0, 5, 7, 0, 0, 0}, 640, 480, ka_err_none, 0},
                      RegionCase{"full_rooms", {14, 11, 12, 10, 17, 5}, 640, 480, ka_err_none, 359},
                      RegionCase{"region_0_past_its_room", {155, 1, 0, 0, 0, 0}, 640, 480, ka_err_corrupted, 0},
                      RegionCase{"region_2_past_its_room", {0, 0, 0, 0, 43, 2}, 640, 480, ka_err_corrupted, 0},
                      RegionCase{"product_wraps_32_bits", {65536, 65536, 0, 0, 0, 0}, 640, 480, ka_err_corrupted, 0},
                      RegionCase{"width_3", {1, 1, 0, 0, 0, 0}, 3, 480, ka_err_corrupted, 0},
                      RegionCase{"height_3", {1, 1, 0, 0, 0, 0}, 640, 3, ka_err_corrupted, 0},
                      RegionCase{"smallest_frame", {1, 1, 0, 0, 0, 0}, 4, 4, ka_err_none, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The bar of the generated scene moves 6 pixels a frame; its vectors carry that speed.
TEST(GeneratedMotion, BarVectorsGiveItsSpeed)
{
    for (double brightness : {0.3, 1.0, 3.0})
    {
        Cmc cmc;
        Context ctx = Create(&cmc.cmc);
        sim::GeneratedStats g = Generate(sim::GrbgLayout(), brightness, {}, 5);
        ka_binary_data data = Data(g);
        ka_isp_vyr_motion_vectors *list = nullptr;
        ASSERT_EQ(ka_isp_vyr_convert_stats_104(ctx.get(), &data, 640, 480, &list), ka_err_none);
        // What the decoder must give: the generated vectors above 100 matches, by the normalisation rule.
        const float scale = 0.5f * std::sqrt(320.0f * 320.0f + 240.0f * 240.0f);
        uint32_t k = 0, moving = 0;
        double speed = 0;
        for (uint32_t region = 0; region < 3; ++region)
            for (const sim::StatsVector &v : g.regions[region])
            {
                // The same threshold as the decoder's, so k steps through the list in region order
                // with the generated vectors it kept.
                if (v.matches <= 100)
                    continue;
                ASSERT_LT(k, list->count);
                const ka_isp_vyr_motion_vector &d = list->entries[k++];
                ASSERT_FLOAT_EQ(d.first_x, ((v.first_x >> 1) - 160) / scale);
                ASSERT_FLOAT_EQ(d.second_y, ((v.second_y >> 1) - 120) / scale);
                // Undoes the scale and the halving. With a scale of 200, a move of 6 pixels is
                // stored as 3 / 200 = 0.015 and comes back as 0.015 * 200 * 2 = 6.
                const double dx = (d.second_x - d.first_x) * scale * 2;
                if (std::abs(dx) > 0.5)
                {
                    ++moving;
                    speed += dx;
                }
            }
        EXPECT_EQ(k, list->count);
        // Without a moving vector the mean below would divide by zero.
        ASSERT_GT(moving, 0u) << brightness;
        EXPECT_NEAR(speed / moving, 6.0, 0.5) << brightness;
    }
}
} // namespace

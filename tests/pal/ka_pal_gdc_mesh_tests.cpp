// Dewarp meshes to tetragon lists in each kernel's layout, the fall-backs and the default morph.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_gdc_mesh.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kGdc3 = 14376, kGdc3_1_1 = 35089, kGdc4_2 = 55837, kGdc5 = 41165;

// A payload of a kernel's layout with its filter words and tetragon counts, and a regular chroma grid.
class PalGdcMesh : public ::testing::Test
{
  protected:
    void Prepare(uint32_t uuid, uint32_t la, uint32_t lr, uint32_t ca, uint32_t cr, int32_t filter_size = 0,
                 int32_t type = 0)
    {
        uuid_ = uuid;
        const gdc_list_layout &l = gdc_layout_of(uuid);
        payload_.assign(l.payload_size, 0);
        Put(l.filter_size_at, filter_size);
        Put(l.interpolation_type_at, type);
        const uint32_t counts[4] = {la, lr, ca, cr};
        std::memcpy(payload_.data() + l.counts_at, counts, sizeof counts);
    }
    void Grid(uint32_t across, uint32_t down, float step_x, float step_y)
    {
        x_.resize(across * down);
        y_.resize(across * down);
        for (uint32_t j = 0; j < down; ++j)
        {
            for (uint32_t i = 0; i < across; ++i)
            {
                x_[j * across + i] = i * step_x;
                y_[j * across + i] = j * step_y;
            }
        }
        mesh_ = {0, 0, across, down, x_.data(), y_.data(), 0};
    }
    bool Fill(const gdc_block_config *config = nullptr, bool extra = false, uint32_t width = 1920,
              uint32_t height = 1080)
    {
        return gdc_fill_tetragons(config, width, height, &mesh_, true, extra, payload_.data(), uuid_);
    }
    void Put(uint32_t offset, int32_t v)
    {
        std::memcpy(payload_.data() + offset, &v, 4);
    }
    int32_t Word(uint32_t offset) const
    {
        int32_t v;
        std::memcpy(&v, payload_.data() + offset, 4);
        return v;
    }
    // Field k (0 origin x .. 11 y3) of tetragon i in an array list.
    int32_t Array(bool luma, uint32_t k, uint32_t i) const
    {
        const gdc_list_layout &l = gdc_layout_of(uuid_);
        return Word((luma ? l.luma_at : l.chroma_at) + 4 * (k * l.capacity + i));
    }
    uint32_t uuid_ = 0;
    std::vector<uint8_t> payload_;
    std::vector<float> x_, y_;
    ka_pal_dewarp_mesh mesh_{};
};

TEST_F(PalGdcMesh, FinerLumaGridKeepsTheChromaListAndQuadruplesTheLuma)
{
    Grid(5, 4, 32.0f, 16.0f);
    Prepare(kGdc3, 4, 3, 4, 3);
    ASSERT_TRUE(Fill());
    std::vector<int32_t> chroma_one, luma_one;
    for (uint32_t k = 0; k < 12; ++k)
    {
        for (uint32_t i = 0; i < 12; ++i)
        {
            chroma_one.push_back(Array(false, k, i));
        }
    }
    EXPECT_EQ(Array(true, 6, 0), 32 * 512); // luma x1 of tetragon 0: point 1 at luma 64 px
    EXPECT_EQ(Array(true, 2, 11), 64);      // width in pixels
    EXPECT_EQ(Array(true, 2, 12), 0);       // nothing past the last luma tetragon

    Prepare(kGdc3, 8, 6, 4, 3);
    ASSERT_TRUE(Fill());
    std::vector<int32_t> chroma_two;
    for (uint32_t k = 0; k < 12; ++k)
    {
        for (uint32_t i = 0; i < 12; ++i)
        {
            chroma_two.push_back(Array(false, k, i));
        }
    }
    EXPECT_EQ(chroma_one, chroma_two);
    EXPECT_EQ(Array(true, 6, 0), 16 * 512); // the interpolated column halves the first tetragon
    EXPECT_EQ(Array(true, 11, 0), 8 * 512); // and the interpolated row
    EXPECT_EQ(Array(true, 2, 47), 32);
    EXPECT_EQ(Array(true, 2, 48), 0);
    // Row-major: tetragon 8 starts the second luma row, half a chroma band down.
    EXPECT_EQ(Array(true, 1, 8), 8 * 2);
    // Chroma corners are in chroma 1/256 pixels: tetragon 5 (row 1, column 1) starts at (32, 16).
    EXPECT_EQ(Array(false, 0, 5), 32);
    EXPECT_EQ(Array(false, 1, 5), 16);
    EXPECT_EQ(Array(false, 6, 5), 256 * 32); // x1 relative to the origin
}

TEST_F(PalGdcMesh, FlippedPointsFailButEqualOnesPass)
{
    LogCapture log;
    Grid(5, 4, 32.0f, 16.0f);
    Prepare(kGdc3, 4, 3, 4, 3);
    x_[2] = x_[1]; // equal: accepted
    EXPECT_TRUE(Fill());
    x_[2] = x_[1] - 1.0f; // below its left neighbour on the top row
    EXPECT_FALSE(Fill());
    ASSERT_GE(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: There was at least one flipped coordinate\n");
    EXPECT_EQ(g_lines.back(), "REZIR: ERROR: Corner check failed -> fallback to default\n");
    Grid(5, 4, 32.0f, 16.0f);
    x_[5 * 2 + 3] = x_[5 * 2 + 2] - 0.5f; // in a later row
    g_lines.clear();
    EXPECT_FALSE(Fill());
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: At least one coordinate pair was flipped\n");
    Grid(5, 4, 32.0f, 16.0f);
    y_[5 * 2 + 1] = y_[5 * 1 + 1] - 0.5f; // a point above the one over it
    EXPECT_FALSE(Fill());
}

TEST_F(PalGdcMesh, CoordinatesOutsideThePlaneAreClamped)
{
    Grid(3, 2, 2000.0f, 900.0f);
    for (float &v : x_)
    {
        v -= 100.0f;
    }
    Prepare(kGdc4_2, 2, 1, 2, 1);
    ASSERT_TRUE(Fill(nullptr, false, 1920, 1080));
    const gdc_list_layout &l = gdc_layout_of(kGdc4_2);
    EXPECT_EQ(Word(l.luma_at + 0), 0);               // x0 below 0
    EXPECT_EQ(Word(l.luma_at + 4 * 2), 1920 * 256);  // x1 past the width
    EXPECT_EQ(Word(l.luma_at + 4 * 7), 1080 * 256);  // y3 past the height
    EXPECT_EQ(Word(l.chroma_at + 4 * 2), 960 * 256); // chroma x1 at the half width
}

TEST_F(PalGdcMesh, FilterOffsetAndExtentsFollowTheFilter)
{
    Grid(3, 2, 100.0f, 100.0f);
    Prepare(kGdc5, 2, 1, 2, 1, 6, 2);
    ASSERT_TRUE(Fill());
    // H = 5 x 128 = 640 off every corner; gdc5 keeps absolute corners and zero origin words.
    EXPECT_EQ(Array(true, 6, 0), 100 * 512 - 640);
    EXPECT_EQ(Array(true, 0, 0), 0);
    EXPECT_EQ(Array(false, 6, 0), 100 * 256 - 640);
    // The built-in table (bit 28) gets no offset, and the bit is cleared.
    Prepare(kGdc5, 2, 1, 2, 1, 6, 0x10000002);
    ASSERT_TRUE(Fill());
    EXPECT_EQ(Array(true, 6, 0), 100 * 512);
    EXPECT_EQ(Word(6156), 2);
}

TEST_F(PalGdcMesh, Gdc3_1_1LumaLimits)
{
    struct Case
    {
        float step_x, step_y; // chroma pixels; luma extents are twice as large
        bool accepted;
    };
    const Case cases[] = {{77.0f, 20.0f, true}, {77.5f, 20.0f, false}, {77.0f, 20.5f, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.step_x << " " << c.step_y);
        LogCapture log;
        Grid(3, 2, c.step_x, c.step_y);
        Prepare(kGdc3_1_1, 2, 1, 2, 1);
        EXPECT_EQ(Fill(), c.accepted);
        if (!c.accepted)
        {
            EXPECT_EQ(g_lines.back(), "REZIR: ERROR: Corner check failed -> fallback to default\n");
        }
    }
    // Records: origin, 0, width, height, relative corners, three zeros.
    Grid(3, 2, 77.0f, 20.0f);
    Prepare(kGdc3_1_1, 2, 1, 2, 1);
    ASSERT_TRUE(Fill());
    const gdc_list_layout &l = gdc_layout_of(kGdc3_1_1);
    EXPECT_EQ(Word(l.luma_at + 64 + 0), 154);
    EXPECT_EQ(Word(l.luma_at + 64 + 12), 154);
    EXPECT_EQ(Word(l.luma_at + 64 + 16), 40);
    EXPECT_EQ(Word(l.luma_at + 64 + 20), 0);
}

TEST_F(PalGdcMesh, ExtraTopRowAddsATetragonRowAboveTheMesh)
{
    Grid(3, 3, 40.0f, 30.0f);
    for (float &v : y_)
    {
        v += 10.0f;
    }
    Prepare(kGdc3, 2, 3, 2, 3); // three point rows give three tetragon rows
    ASSERT_TRUE(Fill(nullptr, true));
    // The synthetic row lies at max(0, 2 x 10 - 40) = 0; the first mesh row follows.
    EXPECT_EQ(Array(true, 1, 0), 0);
    EXPECT_EQ(Array(true, 1, 2), 20);
    EXPECT_EQ(Array(true, 1, 4), 80);
    EXPECT_EQ(Array(true, 3, 5), 60); // the last row is 30 chroma pixels, 60 luma, tall
    EXPECT_EQ(Array(true, 2, 6), 0);  // no fourth row
    // Without the flag the same mesh needs one point row more than it has.
    EXPECT_FALSE(Fill(nullptr, false));
}

TEST_F(PalGdcMesh, RefusedGridsFallBackWithoutTouchingTheLists)
{
    struct Case
    {
        uint32_t la, lr, ca, cr;
    };
    const Case cases[] = {
        {0, 0, 0, 0},         // no chroma tetragon across or down
        {4, 3, 0, 3},         // no chroma tetragon across
        {12, 3, 4, 3},        // three luma per chroma tetragon
        {105, 139, 105, 139}, // past the 10,584 tetragons of the list
        {5, 3, 4, 3},         // not a whole scale factor
    };
    Grid(107, 141, 2.0f, 2.0f);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.la << " " << c.lr << " " << c.ca << " " << c.cr);
        Prepare(kGdc5, c.la, c.lr, c.ca, c.cr);
        EXPECT_FALSE(Fill());
        EXPECT_EQ(Array(true, 4, 0), 0);
        EXPECT_EQ(Array(false, 4, 0), 0);
    }
    // At the capacity: 84 x 126 = 10,584 tetragons fit.
    Grid(85, 127, 2.0f, 2.0f);
    Prepare(kGdc5, 84, 126, 84, 126);
    EXPECT_TRUE(Fill(nullptr, false, 4000, 3000));
    EXPECT_NE(Array(true, 6, 10583), 0);
    // A mesh with fewer points than the counts ask for is not read past its end.
    Grid(3, 2, 2.0f, 2.0f);
    Prepare(kGdc5, 4, 2, 4, 2);
    EXPECT_FALSE(Fill());
    mesh_.x = nullptr;
    Prepare(kGdc5, 2, 1, 2, 1);
    EXPECT_FALSE(Fill());
    EXPECT_FALSE(gdc_fill_tetragons(nullptr, 1920, 1080, nullptr, true, false, payload_.data(), kGdc5));
}

TEST_F(PalGdcMesh, HardwareChecksRejectTheMesh)
{
    LogCapture log;
    gdc_block_config config{};
    gdc_set_block_config(&config, 6, 4, 4, 2, 1, 2, 0, 3, 1920, 1080);
    // A 16 x 16 luma block reading 60 luma pixels across: 4096 / 16 x ... within the limit.
    Grid(3, 2, 8.0f, 8.0f);
    Prepare(kGdc3, 2, 1, 2, 1);
    EXPECT_TRUE(Fill(&config));
    // Five input pixels per output pixel across is past the 6-tap limit of four.
    Grid(3, 2, 41.0f, 8.0f);
    EXPECT_FALSE(Fill(&config));
    EXPECT_EQ(g_lines.front(), "REZIR: ERROR: Coordinates not allowed with selected performance point! \n");
}

TEST(PalGdcDefaultMorph, IdentityGridOverTheOutput)
{
    ka_isp_vyr_resolution_info res{};
    res.input_width = 1920;
    res.input_height = 1080;
    res.output_width = 1920;
    res.output_height = 1080;
    std::vector<float> x(10584), y(10584);
    ka_pal_dewarp_mesh morph{};
    ASSERT_EQ(CreateGDCDefaultMorph(&morph, x.data(), y.data(), &res, 64, 32, 128, 32, 6, 10584), 0);
    // 1920 / 128 = 15 blocks across; 1080 / 32 = 33.75, covered by 34 luma and 17 chroma blocks down.
    EXPECT_EQ(morph.chroma_across, 16u);
    EXPECT_EQ(morph.luma_across, 16u);
    EXPECT_EQ(morph.chroma_down, 18u);
    EXPECT_EQ(morph.luma_down, 35u);
    EXPECT_FLOAT_EQ(x[1], 64.0f);
    EXPECT_FLOAT_EQ(x[15], 954.0f); // clamped to 960 - 6
    EXPECT_FLOAT_EQ(y[16], 540.0f / 17.0f);
    EXPECT_FLOAT_EQ(y[17 * 16], 534.0f);

    // The morph converts without a block configuration.
    std::vector<uint8_t> payload(gdc_layout_of(kGdc3).payload_size, 0);
    const uint32_t counts[4] = {morph.luma_across - 1, morph.luma_down - 1, morph.chroma_across - 1,
                                morph.chroma_down - 1};
    std::memcpy(payload.data() + 6160, counts, sizeof counts);
    EXPECT_TRUE(gdc_fill_tetragons(nullptr, 1920, 1080, &morph, true, false, payload.data(), kGdc3));

    // Too many points for the capacity, and an output narrower than two chroma blocks.
    EXPECT_EQ(CreateGDCDefaultMorph(&morph, x.data(), y.data(), &res, 64, 32, 128, 32, 6, 16 * 18 - 1), -1);
    EXPECT_EQ(CreateGDCDefaultMorph(&morph, x.data(), y.data(), &res, 64, 32, 128, 32, 6, 16 * 35), 0);
    res.output_width = 100;
    EXPECT_EQ(CreateGDCDefaultMorph(&morph, x.data(), y.data(), &res, 64, 32, 128, 32, 6, 10584), 0);
    EXPECT_EQ(CreateGDCDefaultMorph(&morph, x.data(), y.data(), &res, 64, 32, 100, 32, 6, 10584), -1);
    EXPECT_EQ(CreateGDCDefaultMorph(&morph, x.data(), y.data(), &res, 64, 32, 16, 32, 6, 10584), -1);
    EXPECT_EQ(CreateGDCDefaultMorph(&morph, x.data(), y.data(), &res, 0, 32, 128, 32, 6, 10584), -1);
}

} // namespace

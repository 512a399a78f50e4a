#include "pgc/program_control_init_dma.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// The worked example: a 100 x 64 fragment, 10 bits per element, stride 256, into a 64-byte-word memory of
// 4 words by 32 lines with 3 slots.
class DmaGeometry : public testing::Test
{
  protected:
    void SetUp() override
    {
        frame.frame_format = 5;
        frame.stride = 256;
        frame.fragment_width = 100;
        frame.fragment_height = 64;
        frame.format_bytes[1] = 10;
        frame.frame_base = 0xdeadbeef;
        plane = {53, 0x100, 5, 128, 4, 32, 4, 128};
        std::memset(sets, 0xA5, sizeof(sets));
    }
    int32_t run(uint16_t entries = 1, uint32_t device_index = 0)
    {
        const ka_qmz_program_control_init_transfer_mode mode{device_index, 0, 0, entries};
        return ka_qmz_program_control_init_dma_set_geometry(frame, plane, mode, sets, 3, 8, 0x3350030, 7, 0, scaling);
    }

  public:
    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_plane_entry plane{};
    ka_qmz_program_control_init_scaling scaling{0, 1, 1, 1, 1};
    ka_qmz_program_control_init_dma_set sets[2];
};

TEST_F(DmaGeometry, OneSetForTheWorkedExample)
{
    ASSERT_EQ(run(), 0);
    const ka_qmz_program_control_init_dma_set &s = sets[0];
    const uint32_t transfer[12] = {0, 0, 0, 0, 0, 1, 0x3350030, 7, 0, 1, 0, 1};
    EXPECT_EQ(0, std::memcmp(s.transfer, transfer, sizeof(transfer)));
    const uint32_t span_a[8] = {0, 0, 0, 0, 2, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(s.span_a, span_a, sizeof(span_a)));
    const uint32_t span_b[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(s.span_b, span_b, sizeof(span_b))) << "N 1, R 2";
    const uint32_t region_a[9] = {0x100 + 0x1c0000, 256, 99, 95, 0x200, 1, 3, 0, 1};
    EXPECT_EQ(0, std::memcmp(s.region_a, region_a, sizeof(region_a)));
    const uint32_t region_b[9] = {0xdeadbeef, 256, 99, 63, 0x200, 1, 1, 0, 1};
    EXPECT_EQ(0, std::memcmp(s.region_b, region_b, sizeof(region_b)));
    const uint32_t unit[4] = {99, 31, 1, 1};
    EXPECT_EQ(0, std::memcmp(s.unit, unit, sizeof(unit)));
    EXPECT_EQ(sets[1].unit[0], 0xA5A5A5A5u) << "one set asked, one written";
}

TEST_F(DmaGeometry, TwoSetsMoveTheRemainderUnit)
{
    frame.fragment_width = 300;
    ASSERT_EQ(run(2), 0);
    EXPECT_EQ(sets[0].span_b[3], 1u) << "N 2";
    EXPECT_EQ(sets[1].span_b[0], 256u << 16);
    EXPECT_EQ(sets[1].span_b[3], 0u);
    EXPECT_EQ(sets[1].unit[0], 43u);
    EXPECT_EQ(sets[1].region_b[2], 299u);

    frame.fragment_width = 256;
    ASSERT_EQ(run(2), 0);
    EXPECT_EQ(sets[0].span_b[3], 1u);
    EXPECT_EQ(sets[1].region_b[2], 0u);
    EXPECT_EQ(sets[1].unit[0], 0u);
    EXPECT_EQ(sets[1].span_b[3], 0u);
}

TEST_F(DmaGeometry, OriginsFormatsAndAccessModes)
{
    frame.fragment_column = 64;
    frame.format_bytes[1] = 8;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(sets[0].region_b[0], 0xdeadbeefu + 64) << "64 8-bit elements per word";
    frame.format_bytes[1] = 12;
    frame.fragment_column = 41;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(sets[0].region_b[0], 0xdeadbeefu);
    frame.fragment_column = 42;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(sets[0].region_b[0], 0xdeadbeefu + 64);
    EXPECT_EQ(sets[0].region_b[6], 2u);

    frame.format_bytes[2] = 1;
    frame.format_bytes[1] = 16;
    ASSERT_EQ(run(1, 2), 0);
    EXPECT_EQ(sets[0].transfer[4], 2u) << "16-bit packing on device 2";
    EXPECT_EQ(sets[0].region_a[4], 8u * 16);
    EXPECT_EQ(sets[0].region_b[4], 8u * 16 | 4);

    plane.memory_kind = 4;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(sets[0].region_a[0], 0u) << "kind 4 regions start at 0";
    EXPECT_EQ(sets[0].unit[0], 3u) << "one 32-bit element per word: U0 = A";
    plane.memory_kind = 13;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(sets[0].region_a[6], 0u) << "8-bit elements";

    plane.memory_kind = 5;
    scaling.eight_bit = 1;
    frame.fragment_width = 200;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(sets[0].region_a[1], 128u) << "the 8-bit flag halves the local stride";
    EXPECT_EQ(sets[0].region_a[6], 0u);

    scaling = {0, 1, 1, 2, 1};
    frame.frame_format = 44;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(sets[0].unit[0], 63u) << "format 44 halves U0 before the minimum";
    EXPECT_EQ(sets[0].region_a[1], 128u);
}

TEST_F(DmaGeometry, RefusalsWriteNothing)
{
    struct row
    {
        const char *what;
        void (*change)(DmaGeometry &);
    };
    const row rows[] = {
        {"memory kind 3", [](DmaGeometry &t) { t.plane.memory_kind = 3; }},
        {"memory kind 14", [](DmaGeometry &t) { t.plane.memory_kind = 14; }},
        {"horizontal divisor 0", [](DmaGeometry &t) { t.scaling.h_divisor = 0; }},
        {"vertical divisor 0", [](DmaGeometry &t) { t.scaling.v_divisor = 0; }},
        {"fragment width 0", [](DmaGeometry &t) { t.frame.fragment_width = 0; }},
        {"fragment height 0", [](DmaGeometry &t) { t.frame.fragment_height = 0; }},
        {"line factor 0", [](DmaGeometry &t) { t.scaling.lines_per_row = 0; }},
        {"plane width 0", [](DmaGeometry &t) { t.plane.width_words = 0; }},
        {"plane height 0", [](DmaGeometry &t) { t.plane.height_lines = 0; }},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        SetUp();
        r.change(*this);
        EXPECT_EQ(run(2), -1);
        EXPECT_EQ(sets[0].transfer[0], 0xA5A5A5A5u);
        EXPECT_EQ(sets[1].unit[3], 0xA5A5A5A5u);
    }
    const ka_qmz_program_control_init_transfer_mode mode{0, 0, 0, 1};
    EXPECT_EQ(ka_qmz_program_control_init_dma_set_geometry(frame, plane, mode, sets, 0, 8, 0, 0, 0, scaling), -1)
        << "no slots";
}

} // namespace

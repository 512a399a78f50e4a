#include "pgc/program_control_init_planes.h"

#include <gtest/gtest.h>

namespace
{

ka_qmz_program_control_init_plane_layout example(uint32_t kind = 5)
{
    ka_qmz_program_control_init_plane_layout layout;
    ka_qmz_program_control_init_plane_layout_init(&layout, kind, 0, 3, 128, 4, 32, 32, 2, 16, 32, 2, 16);
    return layout;
}

TEST(PlaneLayout, OffsetsFollowTheSlots)
{
    const ka_qmz_program_control_init_plane_layout l = example();
    EXPECT_EQ(l.slot_count, 3u);
    EXPECT_EQ(l.planes[0].offset, 0u);
    EXPECT_EQ(l.planes[1].offset, 24576u);
    EXPECT_EQ(l.planes[2].offset, 30720u);
    EXPECT_EQ(l.planes[1].width_copy, 2u);
    EXPECT_EQ(l.planes[1].slot_copy, 32u);
    EXPECT_EQ(l.planes[3].buffer_id, 53u);
    EXPECT_EQ(l.planes[4].memory_kind, 0u);
    const ka_qmz_program_control_init_plane_layout none = example(3);
    EXPECT_EQ(none.planes[2].offset, 0u) << "a kind without a word unit does not move the planes";
}

TEST(PlaneLayout, ViewsOfPresentAndDerivedPlanes)
{
    ka_qmz_program_control_init_plane_layout l = example();
    ka_qmz_program_control_init_plane_entry view{};
    ka_qmz_program_control_init_plane_layout_get_plane1(&view, l, 1, 1);
    EXPECT_EQ(view.offset, 24576u) << "planes 1 and 2 present: entry 1 as it is";
    EXPECT_EQ(view.words_per_slot, 32u);

    l.planes[1].words_per_slot = 99;
    l.planes[2].memory_kind = 0; // only plane 1 present
    ka_qmz_program_control_init_plane_layout_get_plane1(&view, l, 1, 1);
    EXPECT_EQ(view.words_per_slot, 32u) << "2 x 16";
    EXPECT_EQ(view.slot_copy, 32u);
    ka_qmz_program_control_init_plane_layout_get_plane2(&view, l, 1, 1);
    EXPECT_EQ(view.offset, 24576u + 6144);

    l.planes[1].memory_kind = 0; // derived from plane 0
    ka_qmz_program_control_init_plane_layout_get_plane1(&view, l, 1, 1);
    EXPECT_EQ(view.offset, 128u * 64);
    EXPECT_EQ(view.width_words, 2u);
    EXPECT_EQ(view.height_lines, 16u);
    EXPECT_EQ(view.words_per_slot, 128u) << "words per slot stay plane 0's";
    ka_qmz_program_control_init_plane_layout_get_plane2(&view, l, 1, 1);
    EXPECT_EQ(view.offset, (128u + 32) * 64);
}

class PlaneTransfers : public testing::Test
{
  protected:
    void SetUp() override
    {
        frame.frame_format = 3;
        frame.plane_count = 3;
        frame.plane_offsets[1] = 0x10000;
        frame.plane_offsets[2] = 0x14000;
        frame.stride = 256;
        frame.fragment_width = 128;
        frame.fragment_height = 64;
        frame.format_bytes[1] = 8;
        frame.frame_base = 0x1000;
    }
    ka_qmz_program_control_init_frame_desc frame{};
    ka_qmz_program_control_init_plane_layout layout = example();
    ka_qmz_program_control_init_dma_set sets[4][2]{};
    const uint32_t addresses[4] = {0x3350030, 0x3350040, 0x3350050, 0x3350060};
    const uint32_t factors[4] = {8, 9, 8, 9};
};

TEST_F(PlaneTransfers, ThreePlanesSubsampleTheChroma)
{
    const ka_qmz_program_control_init_transfer_mode modes[3] = {{1, 8, 0, 1}, {1, 9, 0, 1}, {1, 10, 0, 1}};
    ka_qmz_program_control_init_dma_set *const out[3] = {sets[0], sets[1], sets[2]};
    ASSERT_EQ(
        ka_qmz_program_control_init_dma_three_plane_sets(frame, layout, 13, out, modes, addresses, factors, 1, 1, 0),
        0);
    EXPECT_EQ(sets[0][0].region_b[0], 0x1000u);
    EXPECT_EQ(sets[0][0].region_b[2], 127u);
    EXPECT_EQ(sets[1][0].region_b[0], 0x1000u + 0x10000);
    EXPECT_EQ(sets[1][0].region_b[2], 63u) << "divisor 2";
    EXPECT_EQ(sets[1][0].region_b[3], 31u);
    EXPECT_EQ(sets[2][0].region_a[0], 30720u + 0x1c0000);
    EXPECT_EQ(sets[2][0].transfer[6], 0x3350050u);
    EXPECT_EQ(frame.frame_base, 0x1000u + 0x14000) << "left at plane 2's base";
}

TEST_F(PlaneTransfers, FourPhasesStepThroughPlaneZero)
{
    frame.frame_format = 44;
    frame.stride = 0x100 | 1; // low byte 1: h = (64 >> 1) >> 1 = 16
    const ka_qmz_program_control_init_transfer_mode modes[4] = {{2, 0, 0, 1}, {2, 1, 0, 1}, {2, 2, 0, 1}, {2, 3, 0, 1}};
    ka_qmz_program_control_init_dma_set *const out[4] = {sets[0], sets[1], sets[2], sets[3]};
    ASSERT_EQ(ka_qmz_program_control_init_dma_four_phase_sets(frame, out, modes, 0, layout, addresses, 5, factors), 0);
    const uint32_t q = (3 * 128) / 4;
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(sets[k][0].region_a[0], 0x1c0000u + k * q * 64) << k;
        EXPECT_EQ(sets[k][0].region_b[0], 0x1000u + k * 16) << k;
        EXPECT_EQ(sets[k][0].transfer[7], 5u);
    }
    EXPECT_EQ(frame.frame_base, 0x1000u + 3 * 16);
}

TEST_F(PlaneTransfers, ARefusedPlaneWritesNoSet)
{
    layout.planes[2].height_lines = 0; // plane 2's unit has no lines
    const ka_qmz_program_control_init_transfer_mode modes[4] = {
        {1, 8, 0, 1}, {1, 9, 0, 1}, {1, 10, 0, 1}, {1, 11, 0, 1}};
    ka_qmz_program_control_init_dma_set *const out[4] = {sets[0], sets[1], sets[2], sets[3]};
    sets[1][0].unit[0] = 77;
    EXPECT_EQ(
        ka_qmz_program_control_init_dma_three_plane_sets(frame, layout, 0, out, modes, addresses, factors, 1, 1, 0),
        -1);
    EXPECT_EQ(sets[1][0].unit[0], 77u);
    EXPECT_EQ(frame.frame_base, 0x1000u) << "planes 0 and 1 are not written either";
    layout.planes[0].height_lines = 0;
    EXPECT_EQ(ka_qmz_program_control_init_dma_four_phase_sets(frame, out, modes, 0, layout, addresses, 0, factors), -1);
    EXPECT_EQ(frame.frame_base, 0x1000u);
}

} // namespace

#include "pgc_fixture.h"

#include "pgc/program_control_init_pg189_p0.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

using namespace pgc_test;

namespace
{

const uint32_t kBank[9] = {1, 5, 0, 2, 3, 0, 3, 3, 0};
const uint32_t kListA[2] = {5, 6};
const uint32_t kListB[2] = {15, 16};

class Pg189Program0Layout : public testing::Test
{
  protected:
    explicit Pg189Program0Layout(uint16_t controls = 27, uint16_t sections = 37) : fixture_(group(controls, sections))
    {
        desc = ka_qmz_program_control_init_get_process_desc(fixture_.control_terminal(), 0);
        ka_qmz_program_control_init_reset_sections(desc, 0);
    }
    static group_spec group(uint16_t controls, uint16_t sections)
    {
        group_spec s;
        s.programs = {program_spec{sections, controls}};
        return s;
    }
    ka_qmz_program_control_init_control_entry control(uint32_t i) const
    {
        return ka_qmz_program_control_init_read_control_entry(
            ka_qmz_program_control_init_process_get_control_entry(desc, i));
    }
    std::vector<uint32_t> entry(uint32_t i) const
    {
        const auto e = control(i);
        return {e.kind, e.device, e.index, e.part, e.value, e.mask, e.terminal_id};
    }
    bool zero_from(uint32_t first, uint32_t end) const
    {
        for (uint32_t i = first; i < end; ++i)
            if (entry(i) != std::vector<uint32_t>(7, 0))
                return false;
        return true;
    }
    int32_t controls(bool t4, bool t6)
    {
        return ka_qmz_program_control_init_pg189_p0_control_entries(desc, kBank, 26, t4, t6, 4, 5, 6, 7, kListA, kListB,
                                                                    2);
    }

    group_fixture fixture_;
    ka_qmz_program_control_init_process_desc *desc = nullptr;
};

TEST_F(Pg189Program0Layout, SectionsAndSizes)
{
    ASSERT_EQ(ka_qmz_program_control_init_pg189_p0_add_sections(desc, kBank, kListA, kListB, 2), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 33);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc), 2848u);
    EXPECT_EQ(ka_qmz_program_control_init_get_process_size(kBank, 2), 2848u);
    uint32_t sections = 0, index = 0;
    ASSERT_EQ(ka_qmz_program_control_init_get_sizes(&sections, &index, kBank, 2), 0);
    EXPECT_EQ(sections, 33u);
    EXPECT_EQ(index, 26u);
    EXPECT_EQ(ka_qmz_program_control_init_get_sizes(nullptr, &index, kBank, 2), -1);

    struct expected
    {
        uint32_t at;
        uint8_t kind, device, index, part;
        uint16_t size;
    };
    const expected rows[] = {
        {0, 5, 0, 0, 0, 316},  {1, 6, 2, 0, 0, 48},  {5, 6, 2, 2, 8, 12},   {6, 4, 1, 0, 1, 88},
        {10, 4, 1, 0, 5, 176}, {11, 16, 0, 5, 0, 4}, {17, 16, 1, 15, 0, 4}, {22, 16, 1, 16, 2, 4},
        {23, 6, 1, 0, 0, 80},  {27, 6, 1, 3, 8, 12}, {28, 6, 3, 0, 4, 192}, {32, 6, 3, 1, 8, 12},
    };
    for (const expected &r : rows)
    {
        const auto e = ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, r.at));
        EXPECT_EQ((std::vector<uint32_t>{e.kind, e.device, e.index, e.part, e.size}),
                  (std::vector<uint32_t>{r.kind, r.device, r.index, r.part, r.size}))
            << r.at;
    }
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_add_sections(nullptr, kBank, kListA, kListB, 2), 0);
    EXPECT_EQ(ka_qmz_program_control_init_get_fixed_size_316(), 316u);
    EXPECT_EQ(ka_qmz_program_control_init_control_block_part_size(0), 316u);
    EXPECT_EQ(ka_qmz_program_control_init_control_block_part_size(1), 0u);
}

TEST_F(Pg189Program0Layout, ControlEntriesWithBothFrames)
{
    ASSERT_EQ(controls(true, true), 0);
    EXPECT_EQ(entry(0), (std::vector<uint32_t>{6, 1, 0, 0, 0, 7, 4}));
    EXPECT_EQ(entry(1), (std::vector<uint32_t>{6, 1, 0, 1, 1, 7, 4}));
    EXPECT_EQ(entry(2), (std::vector<uint32_t>{6, 1, 1, 0, 0, 7, 5}));
    EXPECT_EQ(entry(3), (std::vector<uint32_t>{16, 0, 5, 3, 0, 7, 4}));
    EXPECT_EQ(entry(10), (std::vector<uint32_t>{16, 0, 6, 6, 1, 7, 4}));
    EXPECT_EQ(entry(11), (std::vector<uint32_t>{6, 2, 0, 1, 0, 7, 6}));
    EXPECT_EQ(entry(13), (std::vector<uint32_t>{6, 2, 2, 1, 0, 7, 7}));
    EXPECT_EQ(entry(21), (std::vector<uint32_t>{16, 1, 16, 6, 1, 7, 6}));
    EXPECT_EQ(entry(22), (std::vector<uint32_t>{5, 0, 0, 1, 0, 7, 4}));
    EXPECT_EQ(entry(23), (std::vector<uint32_t>{5, 0, 0, 0, 0, 7, 6}));
    EXPECT_TRUE(zero_from(24, 26));
}

TEST_F(Pg189Program0Layout, ControlEntriesWithoutFrames)
{
    ASSERT_EQ(controls(false, true), 0);
    EXPECT_EQ(entry(0), (std::vector<uint32_t>{6, 2, 0, 1, 0, 7, 6}));
    EXPECT_EQ(entry(11), (std::vector<uint32_t>{5, 0, 0, 1, 0, 7, 4}));
    EXPECT_TRUE(zero_from(13, 26));

    ASSERT_EQ(controls(false, false), 0);
    EXPECT_EQ(entry(0), (std::vector<uint32_t>{5, 0, 0, 1, 0, 7, 4}));
    EXPECT_EQ(entry(1), (std::vector<uint32_t>{5, 0, 0, 0, 0, 7, 6}));
    EXPECT_TRUE(zero_from(2, 26));
}

class Pg189Program0SmallManifest : public Pg189Program0Layout
{
  protected:
    Pg189Program0SmallManifest() : Pg189Program0Layout(26)
    {
    }
};

// The list's room is the caller's to check (the group writes entry 26 itself and refuses a list without it): the
// entries up to the control index are written, none past the list, and the answer is 0.
TEST_F(Pg189Program0SmallManifest, WritesUpToTheControlIndexAndLeavesTheRoomToTheCaller)
{
    EXPECT_EQ(ka_qmz_program_control_init_process_get_control_count(desc), 26);
    EXPECT_EQ(controls(true, true), 0);
    EXPECT_EQ(entry(23), (std::vector<uint32_t>{5, 0, 0, 0, 0, 7, 6}));
    EXPECT_TRUE(zero_from(24, 26));
    // One entry short of the control index: the last entry that fits is written, nothing after it.
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_control_entries(desc, kBank, 27, true, true, 4, 5, 6, 7, kListA,
                                                                   kListB, 2),
              0);
    EXPECT_TRUE(zero_from(24, 26));
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_control_entries(nullptr, kBank, 26, true, true, 4, 5, 6, 7, kListA,
                                                                   kListB, 2),
              0);
}

// Nothing to read from: nothing is written and the answer is still 0.
TEST_F(Pg189Program0Layout, MissingBankRecordOrListsWriteNothing)
{
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_add_sections(desc, nullptr, kListA, kListB, 2), 0);
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_add_sections(desc, kBank, nullptr, kListB, 2), 0);
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_add_sections(desc, kBank, kListA, nullptr, 2), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 0);
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_control_entries(desc, nullptr, 26, true, true, 4, 5, 6, 7, kListA,
                                                                   kListB, 2),
              0);
    EXPECT_TRUE(zero_from(0, 27));
    EXPECT_EQ(ka_qmz_program_control_init_get_fixed_size_1280(), 1280u);
}

class Pg189Program0FewSections : public Pg189Program0Layout
{
  protected:
    Pg189Program0FewSections() : Pg189Program0Layout(27, 32)
    {
    }
};

// One slot short of the module's 33 sections: the 32 that fit are appended, the last is not, and the answer is 0.
TEST_F(Pg189Program0FewSections, AppendsTheSectionsThatFitAndLeavesTheRoomToTheCaller)
{
    EXPECT_EQ(ka_qmz_program_control_init_pg189_p0_add_sections(desc, kBank, kListA, kListB, 2), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 32);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc), 2848u - 12u);
}

} // namespace

namespace
{

ka_qmz_program_control_init_frame_desc frame_of(uint8_t format, uint8_t bits, uint8_t flag)
{
    ka_qmz_program_control_init_frame_desc f{};
    f.stride = 2400;
    f.fragment_width = 1920;
    f.fragment_height = 1080;
    f.format_bytes[0] = format;
    f.format_bytes[1] = bits;
    f.format_bytes[2] = flag;
    return f;
}

uint32_t word_at(const std::vector<uint8_t> &b, uint32_t offset)
{
    uint32_t w = 0;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}

class Pg189Program0Encode : public Pg189Program0Layout
{
  protected:
    int32_t encode(const ka_qmz_program_control_init_frame_desc *f4, const ka_qmz_program_control_init_frame_desc *f6,
                   const ka_qmz_program_control_init_terminal_desc *t5,
                   const ka_qmz_program_control_init_terminal_desc *t7)
    {
        ka_qmz_program_control_init_reset_sections(desc, 0);
        if (ka_qmz_program_control_init_pg189_p0_add_sections(desc, kBank, kListA, kListB, 2) != 0)
            return 1;
        block.assign(2848 + 64, 0);
        ka_qmz_program_control_init_cursor cursor{};
        ka_qmz_program_control_init_cursor_init(&cursor, desc);
        ka_qmz_program_control_init_plane_layout l9{}, l8{};
        ka_qmz_program_control_init_plane_layout_init(&l9, 9, 0, 3, 128, 4, 32, 32, 2, 16, 32, 2, 16);
        ka_qmz_program_control_init_plane_layout_init(&l8, 8, 0, 3, 128, 4, 32, 32, 2, 16, 32, 2, 16);
        const ka_qmz_program_control_init_transfer_mode first{1, 0, 0, 0}, last{3, 0, 0, 0};
        return ka_qmz_program_control_init_encode_pg_devices(cursor, block.data(), l9, l8, f4, f6, t5, t7, 0x328003c,
                                                             0x3350230, kBank, first, last, 2);
    }
    std::vector<uint8_t> block;
};

// Section offsets: control block 0, middle bank 316 (four banks 252, record at 568), plane control 580, list A
// 1204, list B 1228, first and last bank devices 1252.
constexpr uint32_t kListAAt = 1204, kListBAt = 1228, kMiddleAt = 316, kPlaneControlAt = 580;

TEST_F(Pg189Program0Encode, ControlBlockAndIdentifiers)
{
    const auto f4 = frame_of(12, 10, 1), f6 = frame_of(8, 8, 1);
    ASSERT_EQ(encode(&f4, &f6, nullptr, nullptr), 0);
    EXPECT_EQ(word_at(block, 0), 3u);
    EXPECT_EQ(word_at(block, 4), 0x328003cu);
    EXPECT_EQ(word_at(block, 4 * 13), 0x3350230u);
    EXPECT_EQ(word_at(block, 4 * 44), 0x181080u) << "middle device 2's bank base + 0x1080";
    EXPECT_EQ(word_at(block, 4 * 78), 0x1400000u);
    const uint32_t a[6] = {0x16030029, 0x08520000, 2400, 0x2a030029, 0x08620000, 2400};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(word_at(block, kListAAt + 4 * i), a[i]) << i;
    EXPECT_EQ(word_at(block, kListBAt + 4), 0x01100000u);
    EXPECT_EQ(word_at(block, kListBAt + 16), 0x01200000u);
    // Mode-1 plane control: no frame words, flag 0.
    EXPECT_EQ(word_at(block, kPlaneControlAt + 4 * 3), 34u);
    EXPECT_EQ(word_at(block, kPlaneControlAt + 4 * 5), 0x330000cu);
    EXPECT_EQ(word_at(block, kPlaneControlAt + 96 + 4 * 12), 0xffffffffu);
    EXPECT_EQ(word_at(block, kPlaneControlAt + 96 + 4 * 42), 0x8004u);
    EXPECT_EQ(word_at(block, kMiddleAt + 252), 0x3300014u);
}

TEST_F(Pg189Program0Encode, MiddleSetsNeedBothInputs)
{
    const auto f6 = frame_of(10, 10, 0);
    ka_qmz_program_control_init_terminal_desc t7{};
    t7.fragment[2] = 64;
    t7.fragment[3] = 32;
    t7.records[0][2] = 256;
    const auto y_layout = [] {
        ka_qmz_program_control_init_plane_layout y{};
        ka_qmz_program_control_init_plane_layout_init(&y, 5, 0, 2, 128, 4, 32, 64, 4, 16, 8, 1, 8);
        return y;
    }();
    std::vector<ka_qmz_program_control_init_dma_set> sets(3), none(3);
    ka_qmz_program_control_init_build_middle_bank_sets(&f6, &t7, y_layout, sets.data(), 0x3300010, 3);
    EXPECT_EQ(sets[0].transfer[6], 0x3300010u);
    EXPECT_EQ(sets[0].region_b[2], 1919u);
    EXPECT_EQ(sets[1].region_b[3], 539u);
    EXPECT_EQ(sets[2].region_b[1], 256u);
    EXPECT_EQ(sets[2].region_b[2], 63u);
    EXPECT_EQ(sets[0].region_a[4], 0xf0u);
    EXPECT_EQ(sets[0].span_b[3], 14u) << "ceil(1920 / 128) - 1";
    ka_qmz_program_control_init_build_middle_bank_sets(&f6, nullptr, y_layout, none.data(), 0x3300010, 3);
    for (const auto &s : none)
        for (uint32_t w : s.transfer)
            EXPECT_EQ(w, 0u);

    // Through the encoder without F6: the middle banks carry only their encoding-mode words.
    ASSERT_EQ(encode(nullptr, nullptr, nullptr, &t7), 0);
    EXPECT_EQ(word_at(block, kListAAt), 0u) << "no F4, list A unwritten";

    // The region step alone writes both regions of each set and nothing else; a flagged F6 moves regions B's
    // access by 4.
    auto flagged = f6;
    flagged.format_bytes[2] = 1;
    std::vector<ka_qmz_program_control_init_dma_set> regions(3);
    ka_qmz_program_control_init_build_middle_regions(&flagged, &t7, regions.data(), y_layout.planes,
                                                     y_layout.slot_count);
    for (uint32_t j = 0; j < 3; ++j)
    {
        SCOPED_TRACE(j);
        EXPECT_EQ(std::vector<uint32_t>(std::begin(regions[j].region_a), std::end(regions[j].region_a)),
                  std::vector<uint32_t>(std::begin(sets[j].region_a), std::end(sets[j].region_a)));
        for (uint32_t w : regions[j].transfer)
            EXPECT_EQ(w, 0u);
        for (uint32_t w : regions[j].span_a)
            EXPECT_EQ(w, 0u);
        for (uint32_t w : regions[j].unit)
            EXPECT_EQ(w, 0u);
    }
    EXPECT_EQ(regions[0].region_b[4], 0xf4u);
    EXPECT_EQ(regions[1].region_b[4], 0x104u);
    EXPECT_EQ(regions[2].region_b[4], 0x110u) << "the grid's access has no flag";
    EXPECT_EQ(regions[1].region_b[3], 539u);
    ka_qmz_program_control_init_build_middle_regions(&flagged, nullptr, none.data(), y_layout.planes,
                                                     y_layout.slot_count);
    for (const auto &set : none)
        for (uint32_t w : set.region_a)
            EXPECT_EQ(w, 0u);
}

} // namespace

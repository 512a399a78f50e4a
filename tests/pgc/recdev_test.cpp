#include "pgc_fixture.h"

#include "pgc/program_control_init_recdev.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace pgc_test;

namespace
{

const uint32_t kIdentifiers[3] = {8, 9, 10};

struct config_case
{
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> fields; // changes to the passing record
    uint32_t size;
    int32_t expected;
};

TEST(RecordConfiguredDevice, RecordChecks)
{
    const config_case cases[] = {
        {"passes", {}, 56, 0},
        {"f0 9 with f1 8", {{0, 9}}, 56, -1},
        {"f1 0 with f0 12", {{1, 0}, {0, 12}}, 56, 0},
        {"f1 equal to f0", {{1, 10}}, 56, 0},
        {"f1 8 with f0 12", {{0, 12}}, 56, 0},
        {"f1 9 with f0 10", {{1, 9}}, 56, -1},
        {"f0 13", {{0, 13}, {1, 0}}, 56, -1},
        {"f0 6", {{0, 6}, {1, 0}}, 56, -1},
        {"f5 3 with f2 1", {{5, 3}, {2, 1}}, 56, -1},
        {"f5 3 alone", {{5, 3}}, 56, 0},
        {"f5 2 with f2 and f3 2", {{2, 2}, {3, 2}}, 56, 0},
        {"f4 3", {{4, 3}}, 56, -1},
        {"f5 4", {{5, 4}}, 56, -1},
        {"f6 3", {{6, 3}}, 56, -1},
        {"f7 3", {{7, 3}}, 56, -1},
        {"f8 6", {{8, 6}}, 56, -1},
        {"f9 4", {{9, 4}}, 56, -1},
        {"f10 1900", {{10, 1900}}, 56, -1},
        {"f11 1080", {{11, 1080}}, 56, -1},
        {"52-byte record", {}, 52, -1},
    };
    for (const config_case &c : cases)
    {
        uint32_t record[14] = {10, 8, 0, 0, 0, 2, 0, 0, 7, 5, 1920, 1088, 0, 0};
        for (const auto &[field, value] : c.fields)
            record[field] = value;
        EXPECT_EQ(ka_qmz_program_control_init_validate_config(record, c.size), c.expected) << c.name;
    }
    EXPECT_EQ(ka_qmz_program_control_init_validate_config(nullptr, 56), -1);
}

TEST(RecordConfiguredDevice, PairTable)
{
    const uint16_t pairs[9] = {0, 256, 1, 257, 2, 258, 3, 259, 4};
    for (uint32_t k = 0; k < 9; ++k)
        EXPECT_EQ(ka_qmz_program_control_init_get_entry_pair(k), pairs[k]) << k;
    EXPECT_EQ(ka_qmz_program_control_init_get_entry_pair(9), 0);
}

class RecordConfiguredLayout : public testing::Test
{
  protected:
    explicit RecordConfiguredLayout(uint16_t capacity = 31, uint16_t controls = 20)
        : fixture_(group(capacity, controls))
    {
        desc = ka_qmz_program_control_init_get_process_desc(fixture_.control_terminal(), 0);
        ka_qmz_program_control_init_reset_sections(desc, 0);
    }
    static group_spec group(uint16_t capacity, uint16_t controls)
    {
        group_spec s;
        s.programs = {program_spec{capacity, controls}};
        return s;
    }
    ka_qmz_program_control_init_section_entry section(uint32_t i) const
    {
        return ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, i));
    }
    ka_qmz_program_control_init_control_entry control(uint32_t i) const
    {
        return ka_qmz_program_control_init_read_control_entry(
            ka_qmz_program_control_init_process_get_control_entry(desc, i));
    }

    group_fixture fixture_;
    ka_qmz_program_control_init_process_desc *desc = nullptr;
};

TEST_F(RecordConfiguredLayout, SectionListOfEveryGroup)
{
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(ka_qmz_program_control_init_init_process_sections(desc, 1, 5, 8, 3, 3, 3, kIdentifiers, 3), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 31);
    const uint32_t size = ka_qmz_program_control_init_get_payload_part_size(1, 8, 3, 3, 3);
    EXPECT_EQ(size, 2852u);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc), size);

    struct expected_section
    {
        uint32_t at;
        uint8_t kind, device, index, part;
        uint16_t size;
    };
    const expected_section rows[] = {
        {0, 3, 0, 0, 0, 8},    {1, 3, 0, 0, 1, 48},  {2, 3, 0, 0, 2, 64},   {6, 3, 0, 0, 6, 64},
        {7, 4, 0, 0, 7, 88},   {8, 4, 0, 0, 8, 8},   {9, 4, 0, 0, 9, 176},  {11, 4, 0, 0, 11, 176},
        {12, 16, 0, 8, 0, 4},  {14, 16, 0, 8, 2, 4}, {20, 16, 0, 10, 2, 4}, {21, 6, 1, 5, 0, 128},
        {22, 6, 1, 5, 1, 256}, {24, 6, 1, 5, 3, 32}, {25, 6, 1, 2, 8, 12},  {26, 6, 3, 3, 4, 192},
        {29, 6, 3, 3, 7, 192}, {30, 6, 3, 0, 8, 12},
    };
    for (const expected_section &r : rows)
    {
        const auto e = section(r.at);
        EXPECT_EQ(e.kind, r.kind) << r.at;
        EXPECT_EQ(e.device, r.device) << r.at;
        EXPECT_EQ(e.index, r.index) << r.at;
        EXPECT_EQ(e.part, r.part) << r.at;
        EXPECT_EQ(e.size, r.size) << r.at;
        EXPECT_EQ(e.mask, 7) << r.at;
        EXPECT_EQ(e.terminal_id, 0) << r.at;
    }

    uint32_t sections = 0, controls = 0;
    ASSERT_EQ(ka_qmz_program_control_init_device_entry_counts(&sections, &controls, 1, 8, 3, 3), 0);
    EXPECT_EQ(sections, 31u);
    EXPECT_EQ(controls, 20u);
    EXPECT_EQ(ka_qmz_program_control_init_device_entry_counts(nullptr, &controls, 1, 8, 3, 3), -1);
    EXPECT_EQ(ka_qmz_program_control_init_get_fixed_size_7() + ka_qmz_program_control_init_get_fixed_size_5() +
                  ka_qmz_program_control_init_get_fixed_size_10(0, 0) + 9,
              31u);
}

TEST_F(RecordConfiguredLayout, SharedGroupsAndRecordIndexes)
{
    ASSERT_EQ(ka_qmz_program_control_init_add_plane_control_sections(desc, 2, 3), 0);
    ASSERT_EQ(ka_qmz_program_control_init_add_bank_device_sections(desc, 1, 1, 0, 5, 3, 0, 3), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc),
              624u + ka_qmz_program_control_init_bank_device_size(1, 5) +
                  ka_qmz_program_control_init_bank_device_size(3, 3));
    EXPECT_EQ(section(0).device, 2);
    EXPECT_EQ(section(0).part, 3);
    EXPECT_EQ(section(4).part, 7);
    EXPECT_EQ(section(9).index, 3) << "mode 1 gives the first record index 3";
    EXPECT_EQ(section(14).index, 1);
    EXPECT_EQ(ka_qmz_program_control_init_add_plane_control_sections(nullptr, 0, 7), 1);
    EXPECT_EQ(ka_qmz_program_control_init_add_bank_device_sections(nullptr, 0, 1, 0, 8, 3, 0, 3), 1);
}

TEST_F(RecordConfiguredLayout, ControlEntriesOfGroup189)
{
    ASSERT_EQ(ka_qmz_program_control_init_device_control_entries(desc, 1, 5, 8, 0, kIdentifiers, 3), 0);
    const std::array<uint8_t, 7> expected[] = {{6, 1, 5, 0, 0, 7, 0}, {6, 1, 5, 1, 1, 7, 0}, {6, 1, 6, 0, 2, 7, 0}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const auto e = control(i);
        EXPECT_EQ((std::array<uint8_t, 7>{e.kind, e.device, e.index, e.part, static_cast<uint8_t>(e.value), e.mask,
                                          e.terminal_id}),
                  expected[i])
            << i;
    }
    for (uint32_t i = 3; i < 8; ++i)
    {
        const auto e = control(i);
        uint8_t bytes[8];
        std::memcpy(bytes, &e, 8);
        for (uint8_t b : bytes)
            EXPECT_EQ(b, 0) << i;
    }
    for (uint32_t i = 0; i < 12; ++i)
    {
        const auto e = control(8 + i);
        EXPECT_EQ(e.kind, 16);
        EXPECT_EQ(e.index, kIdentifiers[i / 4]);
        EXPECT_EQ(e.part, 3 + i % 4);
        EXPECT_EQ(e.value, i / 4);
        EXPECT_EQ(e.mask, 7);
    }
}

TEST_F(RecordConfiguredLayout, ShortFirstBankWritesNoZeroEntries)
{
    ASSERT_EQ(ka_qmz_program_control_init_device_control_entries(desc, 1, 0, 2, 4, kIdentifiers, 3), 0);
    EXPECT_EQ(control(2).kind, 6);
    EXPECT_EQ(control(2).terminal_id, 4);
    EXPECT_EQ(control(3).kind, 16);
    EXPECT_EQ(control(3).index, 8);
    EXPECT_EQ(control(3).part, 3);
}

class SmallManifest : public RecordConfiguredLayout
{
  protected:
    SmallManifest() : RecordConfiguredLayout(30, 19)
    {
    }
};

TEST_F(SmallManifest, RefusesTheLayout)
{
    EXPECT_EQ(ka_qmz_program_control_init_init_process_sections(desc, 1, 0, 8, 3, 0, 3, kIdentifiers, 3), 1);
    EXPECT_EQ(ka_qmz_program_control_init_device_control_entries(desc, 1, 0, 8, 0, kIdentifiers, 3), 1);
    EXPECT_EQ(ka_qmz_program_control_init_init_process_sections(nullptr, 1, 0, 8, 3, 0, 3, kIdentifiers, 3), 1);
    EXPECT_EQ(ka_qmz_program_control_init_device_control_entries(nullptr, 1, 0, 8, 0, kIdentifiers, 3), 1);
}

} // namespace

namespace
{

uint32_t word_at(const std::vector<uint8_t> &block, uint32_t offset)
{
    uint32_t w;
    std::memcpy(&w, block.data() + offset, 4);
    return w;
}

ka_qmz_program_control_init_frame_desc test_frame(uint8_t format, uint8_t bits, uint8_t flag)
{
    ka_qmz_program_control_init_frame_desc f{};
    f.stride = 2400;
    f.fragment_width = 1920;
    f.fragment_height = 1080;
    f.format_bytes[0] = format;
    f.format_bytes[1] = bits;
    f.format_bytes[2] = flag;
    f.frame_base = 0x10000;
    return f;
}

// Lays out the device for one group's bank devices and encodes one fragment into a canary-filled block.
class RecordConfiguredEncode : public RecordConfiguredLayout
{
  protected:
    static constexpr uint8_t kCanary = 0xA5;
    static constexpr uint32_t kTail = 64;

    int32_t encode(uint32_t first_device, uint32_t first_index, uint16_t first_count, uint32_t second_index,
                   const ka_qmz_program_control_init_frame_desc &frame)
    {
        ka_qmz_program_control_init_reset_sections(desc, 0);
        if (ka_qmz_program_control_init_init_process_sections(desc, first_device, first_index, first_count, 3,
                                                              second_index, 3, kIdentifiers, 3) != 0)
            return 1;
        layout_size = ka_qmz_program_control_init_process_sections_total(desc);
        block.assign(layout_size + kTail, kCanary);
        ka_qmz_program_control_init_cursor cursor{};
        ka_qmz_program_control_init_cursor_init(&cursor, desc);
        ka_qmz_program_control_init_plane_layout frame_layout{};
        ka_qmz_program_control_init_plane_layout_init(&frame_layout, 9, 0, 3, 64, 30, 8, 32, 15, 4, 32, 15, 4);
        const uint32_t addresses[3] = {0x3300004, 0x3300004, 0x3300004};
        const ka_qmz_program_control_init_transfer_mode first{1, first_index, 0, 0}, second{3, second_index, 0, 0};
        return ka_qmz_program_control_init_encode_device_config(cursor, block.data(), frame, record, frame_layout,
                                                                addresses, 1, 0, first_device, first, first_count, 3,
                                                                second, 3, kIdentifiers, 3);
    }
    bool tail_untouched() const
    {
        for (uint32_t i = layout_size; i < block.size(); ++i)
            if (block[i] != kCanary)
                return false;
        return true;
    }

    uint32_t record[14] = {10, 8, 0, 0, 0, 2, 1, 0, 7, 5, 1920, 1088, 0x11, 0x22};
    std::vector<uint8_t> block;
    uint32_t layout_size = 0;
};

constexpr uint32_t kPlaneFormat = 0, kPlaneControl = 344, kFirstPlaneRecord = 344 + 96, kIdentifierWords = 968;

TEST_F(RecordConfiguredEncode, Group189PlaneControlAndFormat)
{
    ASSERT_EQ(encode(1, 5, 8, 3, test_frame(10, 10, 1)), 0);
    EXPECT_TRUE(tail_untouched());
    const uint32_t control[] = {5, 5, 11, 10, 13, 10};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(word_at(block, kFirstPlaneRecord + 4 * i), control[i]) << i;
    const uint32_t second[] = {3, 3, 6, 7};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(word_at(block, kFirstPlaneRecord + 4 * (17 + i)), second[i]) << i;
    EXPECT_EQ(word_at(block, kFirstPlaneRecord + 4 * 42), (1u << 12) | 4) << "f6 in the mode-0 record";
    EXPECT_EQ(word_at(block, kFirstPlaneRecord + 4 * 36), 0x328c000u) << "local plane 0 of memory kind 7";

    // Header: f12 and f13 copied, the block sizes from f8 to f11.
    EXPECT_EQ(word_at(block, kPlaneControl + 4 * 0), (2u << 8) | 2);
    EXPECT_EQ(word_at(block, kPlaneControl + 4 * 5), 0x3280000u);
    EXPECT_EQ(word_at(block, kPlaneControl + 4 * 14), 0x11u);
    EXPECT_EQ(word_at(block, kPlaneControl + 4 * 18), 1087u);
    EXPECT_EQ(word_at(block, kPlaneControl + 4 * 19), 1919u);

    EXPECT_EQ(word_at(block, kPlaneFormat), 1920u);
    EXPECT_EQ(word_at(block, kPlaneFormat + 4), 1080u);
    EXPECT_EQ(word_at(block, 8), 10u | 8u << 8 | 1u << 15 | 1u << 16);
    EXPECT_EQ(word_at(block, 8 + 4), 128u);
    EXPECT_EQ(word_at(block, 56 + 4 * 12), 0x3284018u);
    EXPECT_EQ(word_at(block, 56 + 4 * 15), 0xc00000u);
    EXPECT_EQ(word_at(block, 56 + 4 * 9), 0x3320000u) << "frame plane 0 in the format table";
    EXPECT_EQ(word_at(block, 168 + 4 * 12), 0x328401cu);
}

TEST_F(RecordConfiguredEncode, Groups196And10005StartAtEntryZero)
{
    ASSERT_EQ(encode(1, 0, 8, 0, test_frame(8, 8, 0)), 0);
    const uint32_t control[] = {0, 0, 1, 0, 3, 0};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(word_at(block, kFirstPlaneRecord + 4 * i), control[i]) << i;
}

TEST_F(RecordConfiguredEncode, IdentifierWords)
{
    struct id_case
    {
        uint8_t format, flag;
        uint32_t first, second, selector;
    };
    const id_case cases[] = {
        {10, 1, 0x28030029, 0x1e030029, 1},
        {12, 1, 0x28030029, 0x1e030029, 2},
        {12, 0, 0x28030029, 0x1e030029, 0},
        {8, 1, 0x1a030029, 0x14030029, 0},
    };
    for (const id_case &c : cases)
    {
        ASSERT_EQ(encode(1, 5, 8, 3, test_frame(c.format, 10, c.flag)), 0);
        EXPECT_EQ(word_at(block, kIdentifierWords), c.first) << int{c.format};
        EXPECT_EQ(word_at(block, kIdentifierWords + 12), c.second) << int{c.format};
        EXPECT_EQ(word_at(block, kIdentifierWords + 24), c.second) << int{c.format};
        EXPECT_EQ(word_at(block, kIdentifierWords + 4), (0x70u | c.selector) << 16) << int{c.format};
        EXPECT_EQ(word_at(block, kIdentifierWords + 8), 2400u);
        EXPECT_EQ(word_at(block, kIdentifierWords + 32), 1200u);
        EXPECT_EQ(word_at(block, kIdentifierWords + 28), (0x90u | c.selector) << 16);
    }
}

TEST_F(RecordConfiguredEncode, RefusedBankEntryFailsTheEncode)
{
    // Device 4's transfer bank holds two entries: a third is refused and the device reports it.
    ASSERT_EQ(encode(4, 0, 3, 0, test_frame(10, 10, 1)), -1);
    EXPECT_TRUE(tail_untouched());
}

TEST(RecordConfiguredBuilders, FirstDeviceRegions)
{
    ka_qmz_program_control_init_plane_layout local{};
    ka_qmz_program_control_init_recdev_local_layout(&local);
    EXPECT_EQ(local.planes[1].offset, 73984u);
    EXPECT_EQ(local.planes[2].offset, 102400u);
    const uint32_t factors[3] = {8, 9, 10};
    const ka_qmz_program_control_init_transfer_mode mode{1, 0, 0, 0};
    std::vector<ka_qmz_program_control_init_dma_set> sets(8);
    const auto frame = test_frame(10, 10, 0);
    ka_qmz_program_control_init_build_first_bank_sets(sets.data(), 8, 1, factors, mode, frame, nullptr, local, 0);
    const uint32_t a[9] = {0x10000, 2400, 1919, 1079, 128, 2, 1, 0, 1};
    const uint32_t b[9] = {0x10000 + 2400 * 1080, 1200, 959, 539, 144, 2, 1, 0, 1};
    for (uint32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(sets[0].region_a[i], a[i]) << i;
        EXPECT_EQ(sets[0].region_b[i], b[i]) << i;
    }
    EXPECT_EQ(sets[0].transfer[4], 0u);
    EXPECT_EQ(sets[0].transfer[6], 0x328400cu);
    // Set 1 B and set 4 A: local plane 0 slot 0 and plane 2 slot 1.
    EXPECT_EQ(sets[1].region_b[0], 0x328c000u);
    EXPECT_EQ(sets[1].region_b[2], 32767u);
    EXPECT_EQ(sets[1].region_b[6], 3u);
    EXPECT_EQ(sets[4].region_a[0], 0x328c000u + 102400 + 222 * 64);
    EXPECT_EQ(sets[4].region_b[0], 0u) << "no pair names set 4 B";
    EXPECT_EQ(sets[7].span_a[7], 2u);

    std::vector<ka_qmz_program_control_init_dma_set> packed(8);
    ka_qmz_program_control_init_build_first_bank_sets(packed.data(), 8, 1, factors, mode, test_frame(10, 16, 1),
                                                      nullptr, local, 0);
    EXPECT_EQ(packed[0].transfer[4], 1u) << "16 bits with the format flag packs";
    EXPECT_EQ(packed[0].region_a[4], 128u | 4u);

    std::vector<ka_qmz_program_control_init_dma_set> no_terminal(8);
    ka_qmz_program_control_init_build_first_bank_sets(no_terminal.data(), 8, 1, factors, mode, frame, nullptr, local,
                                                      1);
    EXPECT_EQ(no_terminal[0].region_b[1], 2400u) << "mode 1 halves no stride";
    EXPECT_EQ(no_terminal[1].region_a[0], 0u) << "mode 1 without a terminal stops after pair 1";

    std::vector<ka_qmz_program_control_init_dma_set> second(3);
    ka_qmz_program_control_init_build_second_bank_sets(second.data(), 3, 3, 0, local);
    EXPECT_EQ(second[0].transfer[6], 0x3284010u);
    EXPECT_EQ(second[2].region_a[0], 0x328c000u + 102400 + 222 * 64);
    EXPECT_EQ(second[2].region_b[0], 0x328c000u + 102400);
    EXPECT_EQ(second[0].region_a[6], 1u);
    EXPECT_EQ(second[0].span_a[5], 1u);
    EXPECT_EQ(second[1].span_a[5], 0u);
}

} // namespace

#include "pgc_fixture.h"

#include "pgc/program_control_init_window.h"
#include "psys/psys_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace pgc_test;

namespace
{

ka_qmz_program_control_init_plane_layout layout_of(uint32_t kind, uint32_t offset, uint32_t slots, uint32_t words,
                                                   uint32_t width, uint32_t height)
{
    ka_qmz_program_control_init_plane_layout layout{};
    layout.slot_count = slots;
    layout.planes[0] = {53, offset, kind, words, width, height, width, words};
    return layout;
}

std::vector<uint32_t> record_of(uint32_t mode, const ka_qmz_program_control_init_plane_layout &layout, uint32_t packed,
                                uint32_t address, int32_t *status)
{
    uint8_t out[40];
    std::memset(out, 0xA5, sizeof out);
    *status = ka_qmz_program_control_init_window_encode(mode, layout, packed, address, out);
    std::vector<uint32_t> words(10);
    std::memcpy(words.data(), out, sizeof out);
    return words;
}

TEST(WindowSection, RecordOfTheWorkedFragments)
{
    struct row
    {
        const char *name;
        ka_qmz_program_control_init_plane_layout layout;
        uint32_t packed;
        uint32_t address;
        std::vector<uint32_t> record;
    };
    const row rows[] = {
        {"1920x1080 in kind 6",
         layout_of(6, 73728, 2, 64, 32, 2),
         1920u | 1080u << 16,
         0x302C2E0,
         {1, 0x1F2000, 0x1F3FFF, 4096, 4096, 1, 0x302C2E0, 0, 228, 1}},
        // ceil(100 / 32) = 4 words of the plane's 32, both lines.
        {"narrow fragment",
         layout_of(6, 73728, 2, 64, 32, 2),
         100u | 1080u << 16,
         0x302C2E3,
         {1, 0x1F2000, 0x1F3FFF, 4096, 2 * 4 * 64, 1, 0x302C2E0, 0, 228, 1}},
        // Kind 4 starts at 0 whatever the offset.
        {"kind 4",
         layout_of(4, 73728, 3, 16, 8, 4),
         64u | 1u << 16,
         0x1000,
         {1, 0, 16 * 3 * 64 - 1, 16 * 64, 1 * 2 * 64, 1, 0x1000, 0, 228, 1}},
        // The window's base table maps only kinds 5, 6, 11 and 12: kinds 7 and 13 start at 0xFFFFFF + offset.
        {"kind 7",
         layout_of(7, 64, 1, 1, 1, 1),
         32u | 1u << 16,
         0,
         {1, 0x1000000, 0x1000000 + 63, 64, 64, 1, 0, 0, 228, 1}},
        {"kind 13",
         layout_of(13, 64, 1, 1, 1, 1),
         32u | 1u << 16,
         0,
         {1, 0x1000000, 0x1000000 + 63, 64, 64, 1, 0, 0, 228, 1}},
        {"kind 11",
         layout_of(11, 64, 1, 1, 1, 1),
         32u | 1u << 16,
         0,
         {1, 0x3200040, 0x3200040 + 63, 64, 64, 1, 0, 0, 228, 1}},
        // Kinds past the table are unmapped: base 0xFFFFFF + offset.
        {"unmapped kind",
         layout_of(20, 64, 1, 1, 1, 1),
         32u | 1u << 16,
         0,
         {1, 0x1000000, 0x1000000 + 63, 64, 64, 1, 0, 0, 228, 1}},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        int32_t status = -1;
        EXPECT_EQ(record_of(1, r.layout, r.packed, r.address, &status), r.record);
        EXPECT_EQ(status, 0);
    }
}

TEST(WindowSection, OnlyModesZeroToTwoAreWritten)
{
    const auto layout = layout_of(6, 73728, 2, 64, 32, 2);
    for (uint32_t mode : {0u, 1u, 2u, 3u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(mode);
        int32_t status = -1;
        const std::vector<uint32_t> words = record_of(mode, layout, 1920u | 1080u << 16, 0x302C2E0, &status);
        EXPECT_EQ(status, mode <= 2 ? 0 : 1);
        EXPECT_EQ(words[0], mode <= 2 ? 1u : 0xA5A5A5A5u) << "a refused mode leaves the section's bytes";
    }
}

TEST(WindowSection, BuildCarriesWordSevenAndReturnsItsSize)
{
    uint8_t out[44];
    std::memset(out, 0xA5, sizeof out);
    EXPECT_EQ(
        ka_qmz_program_control_init_window_record_build(layout_of(5, 0, 1, 2, 2, 2), 64u | 2u << 16, 0, 77, 8, out),
        40u);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(out, 28), 77u);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(out, 4), 0x1C0000u);
    EXPECT_EQ(out[40], 0xA5);
}

TEST(WordSection, WriteAndSizes)
{
    for (int32_t mode : {0, 1, 4, 5, 6})
    {
        uint32_t word = 0xDEADBEEF;
        EXPECT_EQ(ka_qmz_program_control_init_word_section_write(1080, mode, &word), 0);
        EXPECT_EQ(word, mode == 5 ? 0xDEADBEEFu : 1080u) << mode;
    }
    EXPECT_EQ(ka_qmz_program_control_init_word_section_count(), 1u);
    EXPECT_EQ(ka_qmz_program_control_init_word_section_payload_size(), 4u);
    EXPECT_EQ(ka_qmz_program_control_init_word_section_size(0), 4u);
    EXPECT_EQ(ka_qmz_program_control_init_word_section_size(1), UINT32_MAX);
    // A section sized from the part the word section does not have is refused, not made 64 KB long.
    ka_qmz_program_control_init_section_sink sink{};
    ka_qmz_program_control_init_emit_section(sink, 17, 5, 0, 1, ka_qmz_program_control_init_word_section_size(1), 7);
    EXPECT_EQ(sink.status, 1);
    EXPECT_EQ(sink.total, 0u);
    EXPECT_EQ(ka_qmz_program_control_init_window_section_count(), 1u);
    EXPECT_EQ(ka_qmz_program_control_init_window_payload_size(), 40u);
    EXPECT_EQ(ka_qmz_program_control_init_window_section_size(0), 40u);
    EXPECT_EQ(ka_qmz_program_control_init_window_section_size(1), 0u);
}

TEST(WordSection, AddedEntriesAndAFullList)
{
    group_spec s;
    s.programs = {program_spec{2, 0}};
    group_fixture f(s);
    auto *desc = ka_qmz_program_control_init_get_process_desc(f.control_terminal(), 0);
    ka_qmz_program_control_init_reset_sections(desc, 0);
    ASSERT_EQ(ka_qmz_program_control_init_word_section_add(5, desc), 0);
    ASSERT_EQ(ka_qmz_program_control_init_window_section_add(9, desc), 0);
    EXPECT_EQ(ka_qmz_program_control_init_word_section_add(5, desc), 1);
    EXPECT_EQ(ka_qmz_program_control_init_window_section_add(9, desc), 1);
    const auto word = ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, 0));
    const auto window = ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, 1));
    EXPECT_EQ(word.kind, 17);
    EXPECT_EQ(word.device, 5);
    EXPECT_EQ(word.size, 4);
    EXPECT_EQ(word.mask, 7);
    EXPECT_EQ(window.kind, 13);
    EXPECT_EQ(window.device, 9);
    EXPECT_EQ(window.size, 40);
    EXPECT_EQ(window.index, 0);
    EXPECT_EQ(window.part, 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc), 44u);
}

} // namespace

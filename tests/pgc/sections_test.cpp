/*
 * Exercises the section list of a process descriptor, in which entries are appended with their
 * sizes and cursors turn those sizes into payload offsets. A reset sets the base offset and
 * empties the list, appends fill the entries in order, and a cursor then hands out runs of
 * sections to sub-cursors. An offset is the base plus the sizes of the sections before it, so the
 * order of the appends fixes the payload layout. Appends, takes and control writes return 1 when
 * they refuse, and the tests check that the cursor and the neighbouring program are unchanged
 * then.
 */
#include "pgc_fixture.h"
#include "pgc_terminal_reader.h"

#include "pgc/program_control_init_sections.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

using namespace pgc_test;

namespace
{

// Holds a group of two programs, the first with room for five sections and two control entries,
// the second for two and one. Most tests fill desc; next is the neighbour in which a write past
// the end of desc's list would show.
class Sections : public testing::Test
{
  protected:
    // group() is static, so it can be called while fixture_ is still being built. Both pointers
    // come from the control terminal of fixture_ and must not outlive it; googletest creates a new
    // object for each test, so no state carries over.
    Sections() : fixture_(group())
    {
        desc = ka_qmz_program_control_init_get_process_desc(fixture_.control_terminal(), 0);
        next = ka_qmz_program_control_init_get_process_desc(fixture_.control_terminal(), 1);
    }
    static group_spec group()
    {
        group_spec s;
        s.programs = {program_spec{5, 2}, program_spec{2, 1}};
        return s;
    }

    group_fixture fixture_;
    ka_qmz_program_control_init_process_desc *desc = nullptr;
    ka_qmz_program_control_init_process_desc *next = nullptr;
};

TEST_F(Sections, ResetLeavesEveryEntryEmpty)
{
    ASSERT_NE(desc, nullptr);
    // Old layout bytes: the reset keeps the target bytes but nothing else.
    for (uint32_t i = 0; i < 5; ++i)
        ka_qmz_bytes::store<uint64_t>(ka_qmz_program_control_init_get_entry(desc, i), 0, 0x55AA3344'01020304ull);
    ka_qmz_program_control_init_reset_sections(desc, 100);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc), 0u);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_base_offset(desc), 100);
    for (uint32_t i = 0; i < 5; ++i)
    {
        const auto e = ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, i));
        EXPECT_EQ(e.size, 0);
        // Mask 7 and terminal id 0 are what the plain append builds on, as it leaves both bytes
        // alone.
        EXPECT_EQ(e.mask, 7);
        EXPECT_EQ(e.terminal_id, 0);
        // Kind 4 and part 1 are the first and fourth bytes of the stored pattern, 0x01020304 in
        // little-endian order. They are old values that survive the reset, not defaults, so they
        // mean nothing until an append overwrites them.
        EXPECT_EQ(e.kind, 4);
        EXPECT_EQ(e.part, 1);
    }
}

TEST_F(Sections, AppendedSectionsAndTheCursor)
{
    ka_qmz_program_control_init_reset_sections(desc, 100);
    ASSERT_EQ(ka_qmz_program_control_init_add_section(desc, 8, 2, 1, 0, 0), 0);
    ASSERT_EQ(ka_qmz_program_control_init_add_section(desc, 232, 2, 1, 0, 1), 0);
    // The mask word 0x0403 is cut to its low byte, so the entry gets mask 3.
    ASSERT_EQ(ka_qmz_program_control_init_add_section_ex(desc, 140, 7, 5, 3, 1, 0x0403), 0);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(desc), 380u);
    const auto third = ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, 2));
    EXPECT_EQ(third.kind, 7);
    EXPECT_EQ(third.device, 5);
    EXPECT_EQ(third.index, 3);
    EXPECT_EQ(third.part, 1);
    EXPECT_EQ(third.mask, 3);
    EXPECT_EQ(third.terminal_id, 0) << "the mask word's high byte is not a terminal id";

    ka_qmz_program_control_init_cursor cursor{};
    ka_qmz_program_control_init_cursor_init(&cursor, desc);
    // The cursor counts the capacity of five, not the three filled entries.
    EXPECT_EQ(cursor.sections_left, 5);
    // Each offset adds the sizes before it to the base: 100, 100 + 8 = 108, 108 + 232 = 340, 340 +
    // 140 = 480. Section 3 is empty, so section 4 starts at 480 as well.
    const uint32_t offsets[] = {100, 108, 340, 480, 480};
    for (uint32_t n = 0; n < 5; ++n)
        EXPECT_EQ(ka_qmz_program_control_init_sections_size(&cursor, n), offsets[n]) << n;
    EXPECT_EQ(ka_qmz_program_control_init_get_section_size(&cursor, 1), 232u);
    // Index 5 is one past the last entry and gives size 0.
    EXPECT_EQ(ka_qmz_program_control_init_get_section_size(&cursor, 5), 0u);

    ka_qmz_program_control_init_cursor sub{};
    // Taking two sections gives sub the range from 100 to 340 and moves the parent on by the same
    // amount, so the next take from the parent starts where sub ends.
    ASSERT_EQ(ka_qmz_program_control_init_cursor_take(&sub, &cursor, 2), 0);
    EXPECT_EQ(sub.payload_offset, 100);
    EXPECT_EQ(sub.sections_left, 2);
    EXPECT_EQ(ka_qmz_program_control_init_sections_size(&sub, 1), 108u);
    EXPECT_EQ(ka_qmz_program_control_init_sections_size(&sub, 7), 340u) << "past the sub-cursor: its end";
    EXPECT_EQ(cursor.payload_offset, 340);
    EXPECT_EQ(cursor.sections_left, 3);
    // Indexes count from the cursor's own first entry, so 0 now means the third section of the
    // list.
    EXPECT_EQ(ka_qmz_program_control_init_sections_size(&cursor, 0), 340u);
    EXPECT_EQ(cursor.entry, ka_qmz_program_control_init_get_entry(desc, 2));
}

// An entry's mask and terminal-id bytes as they were before the append (here not the reset's 7 and 0): the plain
// append keeps both, the append with a mask word sets the mask and clears the terminal id.
TEST_F(Sections, AppendsKeepOrSetTheMaskBytes)
{
    struct
    {
        bool with_mask_word;
        uint16_t mask_word;
        uint8_t mask, terminal_id;
    } const cases[] = {
        {false, 0, 3, 5},
        {true, 0x0407, 7, 0},
        {true, 0x0004, 4, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.mask_word);
        // The reset brings the filled count back to 0, so the append lands on entry 0 in each
        // case. The two stores must follow it, because the reset puts 7 and 0 in those bytes.
        ka_qmz_program_control_init_reset_sections(desc, 0);
        ka_qmz_program_control_init_entry *entry = ka_qmz_program_control_init_get_entry(desc, 0);
        ka_qmz_bytes::store<uint8_t>(entry, offsetof(ka_qmz_program_control_init_section_entry, mask), 3);
        ka_qmz_bytes::store<uint8_t>(entry, offsetof(ka_qmz_program_control_init_section_entry, terminal_id), 5);
        ASSERT_EQ(c.with_mask_word ? ka_qmz_program_control_init_add_section_ex(desc, 48, 7, 0, 3, 0, c.mask_word)
                                   : ka_qmz_program_control_init_add_section(desc, 48, 7, 0, 3, 0),
                  0);
        const auto s = ka_qmz_program_control_init_read_section(entry);
        EXPECT_EQ((std::vector<uint32_t>{s.kind, s.device, s.index, s.part, s.size}),
                  (std::vector<uint32_t>{7, 0, 3, 0, 48}));
        EXPECT_EQ(s.mask, c.mask);
        EXPECT_EQ(s.terminal_id, c.terminal_id);
        EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 1);
    }
}

TEST_F(Sections, FullListsAndOverlongTakesAreRefused)
{
    // The neighbour's first entry is recorded before desc is filled, so an append that runs over
    // the end of the list shows as a change.
    ka_qmz_program_control_init_reset_sections(next, 0);
    const uint64_t after = ka_qmz_bytes::load<uint64_t>(ka_qmz_program_control_init_get_entry(next, 0), 0);
    ka_qmz_program_control_init_reset_sections(desc, 0);
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_EQ(ka_qmz_program_control_init_add_section(desc, 16, 2, 0, 0, i), 0);
    // The sixth section finds no room: both forms of the append return 1 and the filled count
    // stays at 5.
    EXPECT_EQ(ka_qmz_program_control_init_add_section(desc, 16, 2, 0, 0, 5), 1);
    EXPECT_EQ(ka_qmz_program_control_init_add_section_ex(desc, 16, 2, 0, 0, 5, 7), 1);
    EXPECT_EQ(ka_qmz_program_control_init_process_get_filled(desc), 5);
    EXPECT_EQ(ka_qmz_bytes::load<uint64_t>(ka_qmz_program_control_init_get_entry(next, 0), 0), after)
        << "the next program's first entry is untouched";

    ka_qmz_program_control_init_cursor cursor{}, sub{};
    ka_qmz_program_control_init_cursor_init(&cursor, desc);
    // Kept for comparison, since a take that asks for more than is left must leave the parent
    // where it was. Otherwise the next take would start at a wrong offset.
    const ka_qmz_program_control_init_cursor before = cursor;
    EXPECT_EQ(ka_qmz_program_control_init_cursor_take(&sub, &cursor, 6), 1);
    EXPECT_EQ(sub.entry, nullptr);
    EXPECT_EQ(sub.sections_left, 0);
    EXPECT_EQ(cursor.payload_offset, before.payload_offset);
    EXPECT_EQ(cursor.sections_left, before.sections_left);
    EXPECT_EQ(ka_qmz_program_control_init_cursor_take(&sub, &cursor, 5), 0);
    EXPECT_EQ(ka_qmz_program_control_init_cursor_take(&sub, &cursor, 0), 0) << "nothing left, nothing asked";
    EXPECT_EQ(ka_qmz_program_control_init_cursor_take(&sub, &cursor, 1), 1);

    // Sections ending past the 16-bit offsets.
    ka_qmz_program_control_init_reset_sections(desc, 0xFF00);
    // 0xFF00 + 0x100 = 0x10000, one more than 16 bits hold. The append still returns 0; it is the
    // take that refuses the section.
    ASSERT_EQ(ka_qmz_program_control_init_add_section(desc, 0x100, 2, 0, 0, 0), 0);
    ka_qmz_program_control_init_cursor_init(&cursor, desc);
    EXPECT_EQ(ka_qmz_program_control_init_cursor_take(&sub, &cursor, 1), 1);
}

TEST_F(Sections, DescriptorsWithoutCapacity)
{
    ka_qmz_program_control_init_cursor cursor{};
    ka_qmz_program_control_init_cursor_init(&cursor, nullptr);
    EXPECT_EQ(cursor.entry, nullptr);
    EXPECT_EQ(cursor.payload_offset, 0);
    EXPECT_EQ(cursor.sections_left, 0);
    EXPECT_EQ(ka_qmz_program_control_init_add_section(nullptr, 4, 1, 0, 0, 0), 1);
    // The call has no result to compare. The check is that it comes back at all with a null
    // descriptor.
    ka_qmz_program_control_init_reset_sections(nullptr, 3);
    EXPECT_EQ(ka_qmz_program_control_init_process_sections_total(nullptr), 0u);
}

TEST_F(Sections, ControlEntriesStayInTheirList)
{
    const ka_qmz_program_control_init_control_entry e{6, 1, 8, 1, 2, 7, 3};
    // The program has two control entries, so 1 is the last index accepted and 2 is refused.
    EXPECT_EQ(ka_qmz_program_control_init_write_control_entry(desc, 1, e), 0);
    EXPECT_EQ(ka_qmz_program_control_init_write_control_entry(desc, 2, e), 1);
    const auto back =
        ka_qmz_program_control_init_read_control_entry(ka_qmz_program_control_init_process_get_control_entry(desc, 1));
    EXPECT_EQ(back.index, 8);
    EXPECT_EQ(back.value, 2);
    EXPECT_EQ(back.terminal_id, 3);
}

} // namespace

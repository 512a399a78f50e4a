/*
 * Checks the byte layout that four bank writers give one entry, in a compact form and a full
 * 64-byte form. The entry tests pass the same numbered source words to the writers and read the
 * output back at fixed offsets, so a misplaced word is recognised by its value. Buffers are mostly
 * prefilled with 0xEE, which shows both overruns and refused calls that wrote something. The last
 * test covers the arithmetic around the writers: offsets, sizes, the 12-byte tail and the device
 * ids.
 */
#include "pgc/program_control_init_banks.h"

#include "psys/psys_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using ka_qmz_bytes::load;

struct bank_writer
{
    const char *name;
    int32_t (*write)(uint32_t, uint32_t, int32_t, const uint32_t *, uint8_t *);
    uint32_t bank;
    std::vector<std::pair<uint32_t, uint32_t>> zero_ranges; // full form
};

// The ranges are byte offsets, start included and end excluded. Bytes 40 to 43 lie outside them in
// each row, so the test does not expect zeros there.
const bank_writer kWriters[] = {
    {"bank 0", ka_qmz_program_control_init_write_bank0_entry, 0, {{32, 40}, {44, 60}}},
    {"bank 1", ka_qmz_program_control_init_write_bank1_entry, 1, {{28, 40}, {44, 60}}},
    {"bank 2", ka_qmz_program_control_init_write_bank2_entry, 2, {{24, 40}, {44, 60}}},
    {"bank 3", ka_qmz_program_control_init_write_bank3_entry, 3, {{8, 40}, {44, 60}}},
};

// Word n of every source is 0x11 x (n + 1).
const uint32_t *source()
{
    static uint32_t words[12];
    for (uint32_t n = 0; n < 12; ++n)
        words[n] = 0x11u * (n + 1);
    return words;
}

TEST(BankEntries, CompactBankZeroFromItsWords)
{
    std::vector<uint8_t> out(20, 0xEE);
    ASSERT_EQ(ka_qmz_program_control_init_write_bank0_entry(0, 5, 1, source(), out.data()), 16);
    EXPECT_EQ(load<uint32_t>(out.data(), 0), 0x77u);
    EXPECT_EQ(load<uint32_t>(out.data(), 4), 0x88u);
    // Bytes 9 to 12 each hold one source word, out of order: 0xAA is word 9, 0x55 word 4, 0x66
    // word 5 and 0x99 word 8. The entry ends before byte 16, where the fill must survive.
    const uint8_t bytes[] = {3, 0xAA, 0x55, 0x66, 0x99, 0, 0, 0, 0xEE};
    for (uint32_t i = 0; i < sizeof(bytes); ++i)
        EXPECT_EQ(out[8 + i], bytes[i]) << "byte " << 8 + i;
}

TEST(BankEntries, CompactFormsOfTheOtherBanks)
{
    std::vector<uint8_t> out(16, 0xEE);
    ASSERT_EQ(ka_qmz_program_control_init_write_bank1_entry(1, 0, 1, source(), out.data()), 16);
    EXPECT_EQ(load<uint16_t>(out.data(), 8), 0x33);
    EXPECT_EQ(out[15], 0x77);
    ASSERT_EQ(ka_qmz_program_control_init_write_bank2_entry(2, 0, 1, source(), out.data()), 16);
    EXPECT_EQ(load<uint16_t>(out.data(), 4), 0x33) << "word 2 before word 1";
    EXPECT_EQ(load<uint16_t>(out.data(), 6), 0x22);
    EXPECT_EQ(out[13], 0x88);
    EXPECT_EQ(load<uint16_t>(out.data(), 14), 0);
    // The bank 2 entry left 0x33 in byte 4, so the fill has to be restored before that byte can
    // show that bank 3 stops after four bytes.
    std::fill(out.begin(), out.end(), 0xEE);
    ASSERT_EQ(ka_qmz_program_control_init_write_bank3_entry(0, 0, 1, source(), out.data()), 4);
    EXPECT_EQ(load<uint16_t>(out.data(), 0), 0x11);
    EXPECT_EQ(out[3], 0x33);
    EXPECT_EQ(out[4], 0xEE);
}

TEST(BankEntries, FullFormsZeroTheirGaps)
{
    for (const bank_writer &w : kWriters)
    {
        SCOPED_TRACE(w.name);
        std::vector<uint8_t> out(68, 0xEE);
        ASSERT_EQ(w.write(3, 1, 0, source(), out.data()), 64);
        for (const auto &[from, to] : w.zero_ranges)
            for (uint32_t b = from; b < to; ++b)
                EXPECT_EQ(out[b], 0) << "byte " << b;
        EXPECT_NE(load<uint32_t>(out.data(), 60), 0u) << "the encoding-mode word";
        EXPECT_EQ(out[64], 0xEE);
    }
    std::vector<uint8_t> out(64);
    ka_qmz_program_control_init_write_bank1_entry(3, 0, 0, source(), out.data());
    EXPECT_EQ(load<uint32_t>(out.data(), 4), 0x33u) << "bank 1 full: word 2 at byte 4";
    EXPECT_EQ(load<uint32_t>(out.data(), 24), 0x44u);
}

// For kind 4, banks 0 and 3 refuse entry 2, while bank 1 takes entry 3 and refuses 4. A refusal
// returns -1 and leaves the buffer equal to the copy taken at the start.
TEST(BankEntries, EntriesPastTheKindsLimitsAreRefused)
{
    std::vector<uint8_t> out(64, 0xEE);
    const std::vector<uint8_t> before = out;
    EXPECT_EQ(ka_qmz_program_control_init_write_bank0_entry(4, 1, 0, source(), out.data()), 64);
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(ka_qmz_program_control_init_write_bank0_entry(4, 2, 0, source(), out.data()), -1);
    EXPECT_EQ(ka_qmz_program_control_init_write_bank1_entry(4, 4, 0, source(), out.data()), -1);
    EXPECT_EQ(ka_qmz_program_control_init_write_bank3_entry(4, 2, 0, source(), out.data()), -1);
    EXPECT_EQ(ka_qmz_program_control_init_write_bank2_entry(2, 256, 1, source(), out.data()), -1);
    EXPECT_EQ(ka_qmz_program_control_init_write_bank0_entry(5, 0, 1, source(), out.data()), -1) << "unknown kind";
    EXPECT_EQ(out, before);
    EXPECT_EQ(ka_qmz_program_control_init_write_bank1_entry(4, 3, 0, source(), out.data()), 64);
}

TEST(BankEntries, SizesOffsetsTailAndRegisterIds)
{
    // Entry 3 starts at 3 x 16 in compact form and 3 x 64 in full form, but at 3 x 4 in compact
    // bank 3.
    EXPECT_EQ(ka_qmz_program_control_init_bank_entry_offset(0, 3, 1), 48u);
    EXPECT_EQ(ka_qmz_program_control_init_bank_entry_offset(3, 3, 0), 192u);
    EXPECT_EQ(ka_qmz_program_control_init_bank3_entry_offset(0, 3, 1), 12u);
    EXPECT_EQ(ka_qmz_program_control_init_bank3_entry_size(4, 0), 64u);
    uint8_t tail[12];
    const uint32_t words[3] = {0x1FF, 7, 9};
    // The tail stores words 1 and 2 first and word 0 last, cut to its low byte: 0x1FF becomes
    // 0xFF.
    EXPECT_EQ(ka_qmz_program_control_init_write_bank_tail(2, 0, words, tail), 12);
    EXPECT_EQ(load<uint32_t>(tail, 0), 7u);
    EXPECT_EQ(load<uint32_t>(tail, 4), 9u);
    EXPECT_EQ(load<uint32_t>(tail, 8), 0xFFu);
    EXPECT_EQ(ka_qmz_program_control_init_make_device_id(0, 0, 4, 0), 0x400000u);
    // The second argument is shifted by 26 bits and the third by 20: 14 << 26 is 0x38000000, 52 <<
    // 20 is 0x3400000, and with 10 added the id is 0x3B40000A.
    EXPECT_EQ(ka_qmz_program_control_init_make_device_id(0, 14, 52, 10), 0x3B40000Au);
    EXPECT_EQ(ka_qmz_program_control_init_make_device_id(0, 13, 4, 0), 0x34400000u);
    EXPECT_EQ(ka_qmz_program_control_init_make_device_id(0, 0, 28, 0), 0x1c00000u);
}

} // namespace

/*
 * Exercises the pieces a program payload is built from: appending sections for channel blocks and
 * banks, then encoding sets of device words into the bank sections. The order matters: the section
 * list is reset with a start offset, a sink appends sections and sums their sizes, a cursor takes
 * the four bank sections, and the encoder writes where that cursor points. The fixture's one
 * descriptor is shared by these steps, so a test that lays out twice resets it in between.
 */
#include "pgc_fixture.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_blocks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pgc_test;

namespace
{

class Blocks : public testing::Test
{
  protected:
    Blocks() : fixture(group())
    {
        desc = ka_qmz_program_control_init_get_process_desc(fixture.control_terminal(), 0);
        // The sections start at byte 16, so the first bank is found at offset 16 and a block
        // buffer needs 16 bytes more than the sink's total.
        ka_qmz_program_control_init_reset_sections(desc, 16);
    }
    static group_spec group()
    {
        group_spec s;
        s.programs = {program_spec{6, 0}};
        return s;
    }
    ka_qmz_program_control_init_section_entry section(uint32_t i) const
    {
        return ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, i));
    }

    group_fixture fixture;
    ka_qmz_program_control_init_process_desc *desc = nullptr;
};

TEST_F(Blocks, ChannelBlockSectionsAndSizes)
{
    struct row
    {
        ka_qmz_program_control_init_channel_block block;
        uint32_t size;
        uint8_t index, preamble;
    };
    // The second field decides the size of the first section: 56, 48 or 0 bytes. With 32 for the
    // second section the blocks take 88, 80 and 32 bytes. An empty first section is still
    // appended, which keeps the 32-byte one at part 1.
    for (const row &r : {row{{4, 5, 1, 3}, 88, 3, 56}, row{{4, 4, 1, 2}, 80, 2, 48}, row{{4, 1, 1, 9}, 32, 9, 0}})
    {
        SCOPED_TRACE(r.block.kind);
        ka_qmz_program_control_init_reset_sections(desc, 16);
        EXPECT_EQ(ka_qmz_program_control_init_channel_block_size(r.block), r.size);
        ASSERT_EQ(ka_qmz_program_control_init_channel_block_add_sections(desc, r.block, 7),
                  static_cast<int32_t>(r.size));
        for (uint8_t part = 0; part < 2; ++part)
        {
            const auto s = section(part);
            EXPECT_EQ(s.kind, 7);
            EXPECT_EQ(s.device, r.block.kind);
            EXPECT_EQ(s.index, r.index);
            EXPECT_EQ(s.part, part);
            EXPECT_EQ(s.size, part == 0 ? r.preamble : 32);
        }
    }
    // Three channels of four sections' room: refused, the first two stay appended.
    ka_qmz_program_control_init_reset_sections(desc, 16);
    // The refusal does not take back what was appended: section 0 can still be read and carries
    // mask 3.
    EXPECT_EQ(ka_qmz_program_control_init_channel_block_add_sections(desc, {4, 0, 4, 0}, 3), -1);
    EXPECT_EQ(section(0).mask, 3);
}

TEST_F(Blocks, BankSectionsByForm)
{
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    ka_qmz_program_control_init_emit_bank_sections(sink, 1, 8, 3);
    // Three compact sets: 3 x 16 bytes for bank 0, two entries per set and so 6 x 16 for each of
    // banks 1 and 2, and 3 x 4 for bank 3, 252 in all.
    EXPECT_EQ(sink.total, 48u + 96 + 96 + 12);
    EXPECT_EQ(section(3).part, 3);
    ka_qmz_program_control_init_reset_sections(desc, 0);
    // The sink's total accumulates, so it starts again from zero along with the section list.
    sink = {desc, 0, 0, 0};
    ka_qmz_program_control_init_emit_bank_sections(sink, 3, 0, 2);
    EXPECT_EQ(section(0).part, 4) << "full form";
    EXPECT_EQ(sink.total, 128u + 256 + 256 + 128);
}

// Lays out a device's four bank sections and encodes count sets into them.
struct bank_case
{
    uint32_t device;
    uint16_t first, count;
};

TEST_F(Blocks, BankBlockWritesEveryBank)
{
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    ka_qmz_program_control_init_emit_bank_sections(sink, 1, 17, 1);
    ka_qmz_program_control_init_cursor cursor{}, sub{};
    ka_qmz_program_control_init_cursor_init(&cursor, desc);
    ASSERT_EQ(ka_qmz_program_control_init_cursor_take(&sub, &cursor, 4), 0);
    std::vector<uint8_t> block(16 + sink.total + 8, 0xEE);
    ka_qmz_program_control_init_dma_set set{};
    set.transfer[6] = 0x1234;
    set.region_b[0] = 0x4321;
    set.unit[0] = 0x77;
    set.span_b[6] = 9;
    // The banks lie at 16, 32, 64 and 96 and take 16, 32, 32 and 4 bytes for the one set, which
    // makes 84. The encoder also stores the mode in the caller's set, so span_b[6] does not keep
    // its 9.
    EXPECT_EQ(ka_qmz_program_control_init_bank_block_encode(1, 17, 1, &set, sub, block.data()), 84);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(block.data(), 16), 0x1234u) << "bank 0 at section 0";
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(block.data(), 16 + 16 + 16), 0x4321u) << "region B after region A";
    EXPECT_EQ(ka_qmz_bytes::load<uint16_t>(block.data(), 16 + 16 + 32 + 32), 0x77);
    EXPECT_EQ(set.span_b[6], 1u) << "compact encoding mode";
    EXPECT_EQ(block[16 + 84], 0xEE);
}

TEST_F(Blocks, BankBlockRefusalsWriteNothing)
{
    // In both cases the first item is within the limit and the second is not: device 4 takes item
    // 1 but not 2, device 0 takes 127 but not 128. The unchanged block shows that a good first
    // item is not written ahead of a bad one.
    for (const bank_case &c : {bank_case{4, 1, 2}, bank_case{0, 127, 2}})
    {
        SCOPED_TRACE(c.device);
        ka_qmz_program_control_init_reset_sections(desc, 0);
        ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
        ka_qmz_program_control_init_emit_bank_sections(sink, c.device, c.first, c.count);
        ka_qmz_program_control_init_cursor cursor{}, sub{};
        ka_qmz_program_control_init_cursor_init(&cursor, desc);
        ASSERT_EQ(ka_qmz_program_control_init_cursor_take(&sub, &cursor, 4), 0);
        std::vector<uint8_t> block(sink.total, 0xEE);
        const std::vector<uint8_t> before = block;
        ka_qmz_program_control_init_dma_set sets[2] = {};
        EXPECT_EQ(ka_qmz_program_control_init_bank_block_encode(static_cast<int32_t>(c.device), c.first, c.count, sets,
                                                                sub, block.data()),
                  -1);
        EXPECT_EQ(block, before) << "the second item is past the limit: nothing is written";
    }
    ka_qmz_program_control_init_cursor empty{};
    ka_qmz_program_control_init_dma_set set{};
    uint8_t byte = 0;
    // Zero sets succeed even without sections; one set needs them.
    EXPECT_EQ(ka_qmz_program_control_init_bank_block_encode(1, 0, 0, &set, empty, &byte), 0);
    EXPECT_EQ(ka_qmz_program_control_init_bank_block_encode(1, 0, 1, &set, empty, &byte), -1) << "no sections";
    EXPECT_EQ(ka_qmz_program_control_init_bank_block_encode(5, 0, 1, &set, empty, &byte), -1);
}

TEST_F(Blocks, FullFormBlockOnDeviceFour)
{
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    ka_qmz_program_control_init_emit_bank_sections(sink, 4, 1, 1);
    ka_qmz_program_control_init_cursor cursor{}, sub{};
    ka_qmz_program_control_init_cursor_init(&cursor, desc);
    ASSERT_EQ(ka_qmz_program_control_init_cursor_take(&sub, &cursor, 4), 0);
    std::vector<uint8_t> block(16 + sink.total);
    ka_qmz_program_control_init_dma_set set{};
    // All bits are set beforehand so that the zero modes the encoder stores in the set can be
    // seen.
    std::memset(&set, 0xFF, sizeof(set));
    EXPECT_EQ(ka_qmz_program_control_init_bank_block_encode(4, 1, 1, &set, sub, block.data()), 6 * 64);
    EXPECT_EQ(set.transfer[11], 0u) << "full encoding mode";
    EXPECT_EQ(set.unit[3], 0u);
}

// A bank section's size follows its part, whatever the device: compact parts 0-3, full parts 4-7, the 12-byte
// record at part 8, nothing past it. The part of bank b follows the device's form.
TEST(BankSections, SizeByPartAndPartByDevice)
{
    // For three sets: 16, 32, 32 and 4 bytes per set in the compact parts, 64, 128, 128 and 64 in
    // the full ones.
    const uint32_t sizes[10] = {48, 96, 96, 12, 192, 384, 384, 192, 12, 0};
    for (uint32_t device : {1u, 3u})
        for (uint32_t part = 0; part < 10; ++part)
            EXPECT_EQ(ka_qmz_program_control_init_bank_section_size(device, 3, part), sizes[part])
                << "device " << device << " part " << part;
    // Bank 1 is part 1 in compact form and 4 + 1 = 5 in full form, so devices 0 to 2 are compact
    // and 3 and 4 are full.
    const uint32_t parts[5] = {1, 1, 1, 5, 5};
    for (uint32_t device = 0; device < 5; ++device)
        EXPECT_EQ(ka_qmz_program_control_init_bank_part(device, 1), parts[device]) << device;
}

} // namespace

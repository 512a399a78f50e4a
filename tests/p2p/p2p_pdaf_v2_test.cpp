// The phase-detection statistics kernels: the unit's configuration from the pafstatistics record, the fragment
// entry, and the unit's output summed over fragments into the PDAF block, with the grid and section bounds on
// their limits and one step past them.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_pdaf_v2.h"
#include "p2p_param_fixture.h"
#include "psys/psys_bytes.h"
#include "psys/psys_terminal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kSlot = KA_P2P_PDAF_V2_SLOT;

// Copies the bytes out, so `at` needs no alignment and the buffer may be of any type.
uint32_t u32_at(const void *p, uint64_t at)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(p) + at, 4);
    return v;
}

// Extracts `width` bits starting at bit `low`: bits(0x50, 4, 3) is 5. The width must stay below
// 32, because shifting 1u by 32 is undefined.
uint32_t bits(uint32_t word, uint32_t low, uint32_t width)
{
    return (word >> low) & ((1u << width) - 1);
}

// The unit's output for a grid: value k of cell c of row r is `value(r, c, k)`.
template <typename Value>
std::vector<uint8_t> unit_output(uint32_t width, uint32_t height, uint32_t stride, Value value)
{
    // The 0xEE filler marks bytes that hold no value, so a decoder reading at a wrong offset gives
    // a visibly wrong sum instead of a plausible zero.
    std::vector<uint8_t> out(static_cast<size_t>(stride) * height, 0xEE);
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            for (uint32_t k = 0; k < KA_P2P_PDAF_VALUES; ++k)
            {
                const uint16_t v = value(r, c, k);
                // Values lie in pairs, each pair in its own 64-byte line with 4 bytes per cell, so
                // a line has room for 16 cells. With stride 384, value 5 of cell 3 in row 1 is at
                // 384 + 64 * 2 + 12 + 2 = 526.
                std::memcpy(out.data() + static_cast<size_t>(r) * stride + 64 * (k / 2) + 4 * c + 2 * (k % 2), &v, 2);
            }
    return out;
}

// Holds one PDAF record in a slot table without a handle or a parsed buffer, so the encoders and
// the decoder can be called directly on the table.
class PdafV2 : public testing::Test
{
  protected:
    p2p_slot_records records;
    // Must be declared after `records`, since its initializer calls into it. The reference goes to
    // a vector inside a std::map, so adding other slots leaves it valid, but removing kSlot ends
    // its life.
    std::vector<uint8_t> &record = records.add(kSlot);

    // Takes a word index, not a byte offset, and keeps the low 32 bits of the value, so negative
    // numbers can be given as they are.
    void set(uint32_t word, int64_t value)
    {
        records.set(kSlot, 4 * word, value);
    }
    // Encodes section 0, seven words or 28 bytes, over words preset to `fill`. The encoder merges
    // its fields into what is there, so a non-zero fill shows which bits it leaves alone.
    std::array<uint32_t, 7> config(uint32_t fill = 0)
    {
        std::array<uint32_t, 7> words;
        words.fill(fill);
        EXPECT_EQ(ka_p2p_pdaf_v2_param_in_encode(&records.table, 0, words.data(), 28), ka_err_none);
        return words;
    }
};

TEST_F(PdafV2, ConfigurationFieldsTakeTheirBitsAndCountsLessOne)
{
    set(0, 1);
    set(3, 0x3FFF);
    set(4, 100);
    set(5, 1024); // horizontal blocks
    set(6, 12);
    set(7, 64); // accum_horizontal
    set(8, 5);
    set(9, 1);
    set(10, 63);
    set(11, -10); // min_shift
    set(12, 11);
    set(13, 6);
    set(14, 31);
    set(16, 0x7FFF);
    set(17, 5);
    set(18, 7);
    set(19, 10);
    set(20, 1023);
    set(405, 7);
    const auto w = config();
    EXPECT_EQ(bits(w[0], 0, 1), 1u);
    EXPECT_EQ(bits(w[0], 1, 5), 31u);
    EXPECT_EQ(bits(w[0], 6, 4), 10u);
    EXPECT_EQ(bits(w[0], 10, 3), 7u);
    // Words 3 and 4 of the record share one word, the second starting at bit 16.
    EXPECT_EQ(w[1], 0x3FFFu | 100u << 16);
    EXPECT_EQ(w[2], 0x7FFFu);
    // The 1024 blocks are stored less one, which lets the largest count fit in ten bits.
    EXPECT_EQ(bits(w[3], 0, 10), 1023u);
    EXPECT_EQ(bits(w[3], 10, 10), 11u);
    EXPECT_EQ(bits(w[4], 0, 6), 63u);
    EXPECT_EQ(bits(w[4], 6, 6), 5u);
    EXPECT_EQ(bits(w[4], 12, 6), 0u); // accum_vertical 1 is stored as 0
    EXPECT_EQ(bits(w[4], 18, 6), 63u);
    // -10 is 0xFFFFFFF6; its low five bits are 10110, which is 22.
    EXPECT_EQ(bits(w[5], 0, 5), 22u);
    EXPECT_EQ(bits(w[5], 5, 4), 11u);
    EXPECT_EQ(bits(w[5], 9, 3), 6u);
    EXPECT_EQ(bits(w[6], 1, 3), 5u);
    EXPECT_EQ(bits(w[6], 5, 3), 7u);
    EXPECT_EQ(bits(w[6], 8, 10), 1023u);

    // Values are cut to their width, never clamped: 1025 blocks store 1024, which is 0 in ten bits.
    set(5, 1025);
    // 1025 - 1 is 1024, or bit 10 alone, and that bit falls outside the field.
    EXPECT_EQ(bits(config()[3], 0, 10), 0u);
}

TEST_F(PdafV2, ConfigurationKeepsEveryBitNoFieldNames)
{
    // Starting from all ones, a zero bit in the result was written by a field, and a one was
    // either kept or written by a wrapped count.
    const auto w = config(0xFFFFFFFFu);
    // All-zero record: the counts less one wrap to all ones in their fields; only the fields' bits changed.
    EXPECT_EQ(w[0], 0xFFFFE000u);
    EXPECT_EQ(w[1], 0xC000C000u);
    EXPECT_EQ(w[2], 0xFFFF8000u);
    // Nothing shows here as cleared: bits 0-19 are two ten-bit counts of 0 - 1, and the twelve
    // bits above them are the fill.
    EXPECT_EQ(w[3], 0xFFFFFFFFu);
    // Bits 0-5 and 12-17 are counts that wrapped to 63. The fields between them, at 6-11 and
    // 18-23, are stored without the subtraction and read 0; the top byte is the fill.
    EXPECT_EQ(w[4], 0xFF03F03Fu);
    EXPECT_EQ(w[5], 0xFFFFF000u);
    // Bit 4 lies between two fields and must survive, as must bits 18-31.
    EXPECT_EQ(w[6], 0xFFFC0010u);
}

TEST_F(PdafV2, LineModeWordAndFragmentEntry)
{
    // input_mode, section 1 word, entry words 0 and 1 for a 4000 x 1500 fragment at (2000, 8).
    const struct
    {
        uint32_t mode, word, width, height;
    } cases[] = {{0, 4, 4000, 1500}, {1, 4, 4000, 1500}, {2, 2, 2000, 3000}, {3, 2, 2000, 3000}, {4, 4, 4000, 1500},
                 {5, 4, 4000, 1500}, {6, 2, 2000, 3000}, {7, 2, 2000, 3000}, {8, 4, 4000, 1500}, {10, 4, 4000, 1500}};
    set(5, 16);
    set(6, 12);
    const ka_p2p_fragment_desc fragment{4000, 1500, 2000, 8};
    for (const auto &c : cases)
    {
        set(17, c.mode);
        uint32_t word = 0;
        ASSERT_EQ(ka_p2p_pdaf_v2_param_in_encode(&records.table, 1, &word, 4), ka_err_none);
        EXPECT_EQ(word, c.word) << c.mode;
        std::array<uint32_t, 12> entry{};
        ASSERT_EQ(ka_p2p_pdaf_v2_fill_fragment_param(&records.table, KA_P2P_ISL_PS_KERNEL_PDAF_V2, 0, &fragment, 48,
                                                     entry.data(), nullptr),
                  ka_err_none);
        // Only the first two words follow the mode. The fragment's offsets, 2000 and 8, are passed
        // on without the halving or doubling.
        const std::array<uint32_t, 12> expected{c.width, c.height, 2000, 8, 16, 24, 16, 12, 16, 1, 1, 12};
        EXPECT_EQ(entry, expected) << c.mode;
    }
}

TEST_F(PdafV2, ShadingTablePairsLeftAndRightCoefficients)
{
    // Fills two runs of 192 coefficients, words 21-212 and 213-404, with different values so that
    // a swap between the runs would show.
    for (uint32_t i = 0; i < 192; ++i)
    {
        set(21 + i, i);
        set(213 + i, 1000 + i);
    }
    set(21 + 7, 300); // cut to 44
    std::vector<uint8_t> table(384, 0x5A);
    ASSERT_EQ(ka_p2p_pdaf_v2_param_in_encode(&records.table, 2, table.data(), 384), ka_err_none);
    // Each group of four bytes takes two neighbours from the first run, then the two at the same
    // positions in the second, each cut to eight bits. For i = 3 that is 6, 44 (300 & 255), 238
    // (1006 & 255) and 239.
    for (uint32_t i = 0; i < 96; ++i)
    {
        EXPECT_EQ(table[4 * i], 2 * i == 7 ? 44 : 2 * i) << i;
        EXPECT_EQ(table[4 * i + 1], 2 * i + 1 == 7 ? 44 : 2 * i + 1) << i;
        EXPECT_EQ(table[4 * i + 2], static_cast<uint8_t>(1000 + 2 * i)) << i;
        EXPECT_EQ(table[4 * i + 3], static_cast<uint8_t>(1001 + 2 * i)) << i;
    }
}

TEST_F(PdafV2, SectionsOfAnotherIndexOrSizeAreRefusedUntouched)
{
    // A section size has to match exactly: 29 bytes for section 0 is refused just like 27,
    // although the data would fit. Section 3 doesn't exist.
    const struct
    {
        uint32_t section, size;
        ka_err status;
    } cases[] = {{0, 28, ka_err_none},       {0, 27, ka_err_not_found}, {0, 29, ka_err_not_found},
                 {1, 4, ka_err_none},        {1, 8, ka_err_not_found},  {2, 384, ka_err_none},
                 {2, 383, ka_err_not_found}, {3, 4, ka_err_not_found}};
    set(0, 1);
    for (const auto &c : cases)
    {
        // The buffer is larger than the biggest section, 384, so the comparison below also covers
        // the bytes behind it.
        std::vector<uint8_t> d(400, 0xA5);
        EXPECT_EQ(ka_p2p_pdaf_v2_param_in_encode(&records.table, c.section, d.data(), c.size), c.status)
            << c.section << " " << c.size;
        if (c.status != ka_err_none)
        {
            EXPECT_EQ(d, std::vector<uint8_t>(400, 0xA5)) << c.section << " " << c.size;
        }
    }
    // Without the record: 32 from the fragment entry, which stays as it was.
    records.remove(kSlot);
    // Kept at zero so that a write made before the record is looked up would be noticed; the first
    // word would otherwise receive the fragment's width, 64.
    uint8_t entry[48] = {};
    const ka_p2p_fragment_desc fragment{64, 64, 0, 0};
    EXPECT_EQ(ka_p2p_pdaf_v2_fill_fragment_param(&records.table, KA_P2P_ISL_PS_KERNEL_PDAF_V2, 0, &fragment, 48, entry,
                                                 nullptr),
              ka_err_argument);
    EXPECT_EQ(entry[0], 0);
    EXPECT_FALSE(ka_p2p_pdaf_v2_has_params(&records.table, KA_P2P_ISL_PS_KERNEL_PDAF_V2));
    EXPECT_FALSE(ka_p2p_pdaf_v2_is_enabled(&records.table));
}

TEST_F(PdafV2, DecoderReadsBackTheConfiguration)
{
    // The counts in words 5, 6, 7 and 9 are given non-zero values because zero doesn't survive the
    // trip: 0 and 1024 blocks both store 1023. Words 21, 212, 213 and 404 are the ends of the two
    // coefficient runs, and -7 checks that the sign comes back.
    const std::pair<uint32_t, int64_t> fields[] = {{0, 1},  {3, 77},  {4, 99},  {5, 20},    {6, 10}, {7, 64},
                                                   {9, 3},  {11, -7}, {12, 9},  {13, 2},    {17, 6}, {20, 512},
                                                   {21, 5}, {212, 9}, {213, 8}, {404, 250}, {405, 3}};
    for (const auto &[word, value] : fields)
        set(word, value);
    const std::vector<uint8_t> original = record;
    std::vector<uint8_t> s0(28), s2(384);
    ASSERT_EQ(ka_p2p_pdaf_v2_param_in_encode(&records.table, 0, s0.data(), 28), ka_err_none);
    ASSERT_EQ(ka_p2p_pdaf_v2_param_in_encode(&records.table, 2, s2.data(), 384), ka_err_none);
    // Clears the record in place. The table's slot points at this storage, so the decoder writes
    // into the vector that is compared at the end.
    std::fill(record.begin(), record.end(), 0);
    ka_p2p_param_table table = records.table;
    // Section 1 isn't needed to restore the record: the mode in word 17 comes back from section 0.
    ASSERT_EQ(ka_p2p_pdaf_v2_param_in_decode(&table, 0, s0.data(), 28), ka_err_none);
    ASSERT_EQ(ka_p2p_pdaf_v2_param_in_decode(&table, 2, s2.data(), 384), ka_err_none);
    EXPECT_EQ(record, original);
}

// ---- The unit's output into the PDAF block -------------------------------------------------------------------

class PdafDecode : public testing::Test
{
  protected:
    // Starts at zero because the decoder adds to what the block already holds.
    std::vector<uint8_t> block = std::vector<uint8_t>(KA_P2P_PDAF_BLOCK_SIZE, 0);

    // A cell is eleven 32-bit sums, 44 bytes, and cells follow each other without row padding, so
    // the caller passes row * columns + column as the index.
    uint32_t cell(uint32_t index, uint32_t k) const
    {
        return u32_at(block.data(), KA_P2P_PDAF_CELLS_OFFSET + 44 * index + 4 * k);
    }
};

TEST_F(PdafDecode, FragmentsAddIntoTheirCells)
{
    // Only the first output depends on the row, so a mix-up of rows changes the sums checked
    // below.
    const auto first = unit_output(16, 12, 384, [](uint32_t r, uint32_t c, uint32_t k) { return 100 * r + c + k; });
    const auto second = unit_output(16, 12, 384, [](uint32_t, uint32_t c, uint32_t k) { return 60000 + c + k; });
    ka_p2p_pdaf_stats_decode_cells(first.data(), 4608, 384, 16, 12, block.data());
    ka_p2p_pdaf_stats_decode_cells(second.data(), 4608, 384, 16, 12, block.data());
    for (uint32_t r = 0; r < 12; ++r)
        for (uint32_t c = 0; c < 16; ++c)
            for (uint32_t k = 0; k < 11; ++k)
                ASSERT_EQ(cell(16 * r + c, k), 100 * r + c + k + 60000 + c + k) << r << " " << c << " " << k;
    // The words after the size are cell 0's first values, not dimensions; nothing past the block was touched.
    EXPECT_EQ(u32_at(block.data(), 8), 60000u);
    // Value 1 of cell 0 is 1 from the first output plus 60001 from the second.
    EXPECT_EQ(u32_at(block.data(), 12), 60002u);
}

TEST_F(PdafDecode, GridAndSectionBoundsOnTheirLimits)
{
    // Two limits are probed. The grid may have at most 192 cells, so 17 x 12 = 204 fails although
    // its section is large enough. The section must hold stride * height bytes and also reach the
    // last value: 16 columns need 64 * 5 + 4 * 15 + 2 = 382 bytes in a row, so with stride 1 the
    // twelfth row ends at 11 + 382 = 393.
    const struct
    {
        uint32_t width, height, stride, size;
        bool decoded;
    } cases[] = {
        {16, 12, 384, 4608, true},      {17, 12, 384, 4608 + 384, false},
        {16, 13, 384, 13 * 384, false}, {192, 1, 1088, 1088, true},
        {193, 1, 1100, 1100, false},    {16, 12, 384, 4607, false},
        {16, 12, 1, 393, true},         {16, 12, 1, 392, false}, // the last row's values reach past the section
        {16, 12, 400, 4800, true},      {16, 12, 400, 4799, false},
        {0, 12, 384, 4608, false},      {16, 0, 384, 4608, false},
        {1, 1, 0, 322, true},           {1, 1, 0, 321, false},
    };
    for (const auto &c : cases)
    {
        // Cleared for each case, or sums left by an earlier decoded case would make a refused one
        // look decoded.
        std::fill(block.begin(), block.end(), 0);
        // Bytes of 1 make each 16-bit value 0x0101, so a non-zero first cell proves that the
        // section was decoded.
        std::vector<uint8_t> section(c.size, 1);
        ka_p2p_pdaf_stats_decode_cells(section.data(), c.size, c.stride, c.width, c.height, block.data());
        EXPECT_EQ(cell(0, 0) != 0, c.decoded)
            << c.width << " x " << c.height << " stride " << c.stride << " size " << c.size;
    }
}

// ---- Through the handle: records, terminal encode and decode -------------------------------------------------

class PdafHandle : public testing::Test
{
  protected:
    // The parsed handle points into `buffer` and `work`, so both are members that last as long as
    // the test.
    p2p_handle_ptr h;
    std::vector<uint8_t> work = std::vector<uint8_t>(KA_P2P_WORK_BUFFER_SIZE);
    p2p_param_buffer buffer{p2p_complete_record_list()};
    std::vector<uint8_t> term = std::vector<uint8_t>(1024);

    // Returns void because ASSERT_EQ leaves its function with a plain return.
    void parse()
    {
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    }
    ka_qmz_terminal *t()
    {
        return reinterpret_cast<ka_qmz_terminal *>(term.data());
    }
};

TEST_F(PdafHandle, RecordsDeclareTheirSectionsAtSetUp)
{
    // The descriptors are read without a parse, since creating the handle already fills them in.
    const ka_p2p_kernel_desc &config = h->kernels[KA_P2P_ISL_PS_KERNEL_PDAF_V2];
    EXPECT_EQ(config.param_in_count, 3);
    // The outer parentheses keep the commas of the template arguments and the braces from
    // splitting the macro's arguments.
    EXPECT_EQ((std::array<uint16_t, 3>{config.param_in_sizes[0], config.param_in_sizes[1], config.param_in_sizes[2]}),
              (std::array<uint16_t, 3>{28, 4, 384}));
    EXPECT_EQ((std::array<uint8_t, 3>{config.param_in_always[0], config.param_in_always[1], config.param_in_always[2]}),
              (std::array<uint8_t, 3>{1, 1, 1}));
    EXPECT_EQ(config.spatial_out_count, 0);
    EXPECT_NE(config.ops.param_in_encode, nullptr);
    const ka_p2p_kernel_desc &stats = h->kernels[KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2];
    EXPECT_EQ(stats.param_in_count, 0);
    EXPECT_EQ(stats.spatial_out_count, 1);
    EXPECT_EQ(stats.spatial_out_element_sizes[0], 24);
    EXPECT_EQ(stats.ops.param_in_encode, nullptr);
    for (const ka_p2p_kernel_desc *k : {&config, &stats})
    {
        EXPECT_EQ(k->dependency_count, 1);
        EXPECT_EQ(k->dependency_uuids[0], KA_P2P_PDAF_V2_UUID);
        EXPECT_NE(k->ops.has_params, nullptr);
        EXPECT_NE(k->ops.is_enabled, nullptr);
    }
}

TEST_F(PdafHandle, DisabledUnitStillGetsItsThreeSections)
{
    parse(); // the complete list's records are all zero: word 0 is not 1
    ASSERT_FALSE(ka_p2p_kernel_is_enabled(h, KA_P2P_ISL_PS_KERNEL_PDAF_V2));
    ASSERT_EQ(ka_qmz_param_terminal_init(t(), 0, 1024, true), 0);
    // Filled with ones so that the zeros checked below must have been written. The size is exactly
    // 28 + 4 + 384.
    std::vector<uint8_t> payload(416, 0xFF);
    ASSERT_EQ(ka_p2p_param_in_terminal_encode(h, 187, 81, t(), 0, payload.data(), 416, 0), ka_err_none);
    // Offset and size of each section: they are packed back to back in index order, with no
    // padding between them.
    const uint32_t expected[3][2] = {{0, 28}, {28, 4}, {32, 384}};
    for (uint32_t s = 0; s < 3; ++s)
    {
        const ka_qmz_param_section section =
            ka_qmz_bytes::load<ka_qmz_param_section>(ka_qmz_param_terminal_get_section(t(), s), 0);
        EXPECT_EQ(section.memory_offset, expected[s][0]) << s;
        EXPECT_EQ(section.memory_size, expected[s][1]) << s;
    }
    EXPECT_EQ(payload[0] & 1, 0); // enable bit 0
    // Mode 0 stores 4 in section 1 even while the unit is disabled.
    EXPECT_EQ(u32_at(payload.data(), 28), 4u);
    EXPECT_EQ(payload[32], 0); // shading entries of a zero record
}

TEST_F(PdafHandle, TwoFragmentsDecodeIntoOneBlockOfSums)
{
    buffer.set_u32(KA_P2P_PDAF_V2_UUID, 0, 1);
    parse();
    ASSERT_EQ(ka_qmz_spatial_param_terminal_init(t(), 0, 1024, false, 2, KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2), 0);
    // Two halves of a 4000-pixel-wide frame side by side. Each has its own 4608-byte output of 12
    // rows of 384 bytes, hence the size of 2 * 4608 below.
    const ka_p2p_fragment_desc fragments[2] = {{2000, 1500, 0, 0}, {2000, 1500, 2000, 0}};
    ASSERT_EQ(ka_p2p_spatial_param_out_terminal_prepare(h, 187, 95, 2, fragments, t(), 0, 2 * 4608, 0), ka_err_none);
    auto *entry = ka_qmz_process_group_get_terminal_info(t(), 0);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(entry, 4), 4608u);
    EXPECT_EQ(ka_qmz_bytes::load<uint32_t>(entry, 8), 384u);
    // The record's grid words are still zero here, so the 16 x 12 doesn't come from them.
    EXPECT_EQ(KA_QMZ_LOAD(uint16_t, t(), ka_qmz_spatial_param_terminal, dimension_a), 16);
    EXPECT_EQ(KA_QMZ_LOAD(uint16_t, t(), ka_qmz_spatial_param_terminal, dimension_b), 12);
    for (uint32_t f = 0; f < 2; ++f)
    {
        const auto *grid = static_cast<const uint8_t *>(ka_qmz_process_group_get_terminal_entry(t(), f));
        ASSERT_NE(grid, nullptr);
        // Seen as four 16-bit numbers the entry is 0, 0, 16, 12, and it is the same for both
        // fragments: each covers the whole grid, which is why their outputs are summed and not
        // placed side by side.
        EXPECT_EQ(ka_qmz_bytes::load<uint64_t>(grid, 0), uint64_t{16} << 32 | uint64_t{12} << 48) << f;
    }
    const auto a = unit_output(16, 12, 384, [](uint32_t r, uint32_t c, uint32_t k) { return r + c + k; });
    const auto b = unit_output(16, 12, 384, [](uint32_t r, uint32_t, uint32_t k) { return 1000 * k + r; });
    // Both calls name two fragments but hand over 4608 bytes, one fragment's output, and each adds
    // that output once.
    for (const auto *section : {&a, &b})
        ASSERT_EQ(ka_p2p_spatial_param_out_terminal_decode(h, 187, 95, 2, fragments, t(), 0, section->data(), 4608),
                  ka_err_none);
    ka_p2p_decode_cache_output out;
    uint8_t flags[KA_P2P_N_CACHE_BLOCKS] = {};
    ASSERT_EQ(ka_p2p_get_decode_cache(h, &out, flags), ka_err_none);
    ASSERT_EQ(out.length, KA_P2P_PDAF_BLOCK_SIZE);
    EXPECT_EQ(u32_at(out.data, 0), 105u);
    // 8 header bytes plus 192 cells of 44 bytes make 8456.
    EXPECT_EQ(u32_at(out.data, 4), 8456u);
    for (uint32_t r = 0; r < 12; ++r)
        for (uint32_t c = 0; c < 16; ++c)
            for (uint32_t k = 0; k < 11; ++k)
                ASSERT_EQ(u32_at(out.data, 8 + 44 * (16 * r + c) + 4 * k), r + c + k + 1000 * k + r);
}

} // namespace

namespace
{

// ---- The earlier unit (68) and VCR2 (69) -------------------------------------------------------------------------

TEST(PafWub, NarrowerFieldsAndTheModeSplitOverTwoSections)
{
    // Offsets passed to this helper are in bytes, unlike the word indices of the PdafV2 fixture's
    // set().
    p2p_slot_records records;
    records.add(11);
    records.set(11, 12, 960);  // skip_horizontal_start
    records.set(11, 64, 1024); // pixels_per_line
    records.set(11, 20, 64);   // horizontal blocks, stored less one
    records.set(11, 56, 17);   // paf_shifter cut to four bits
    // The mode's low two bits go to section 0 and its third bit to section 2: 6 is 110 in binary,
    // so 2 and 1. Section 1 again holds 2 for modes with bit 1 set and 4 for the others listed.
    const struct
    {
        uint32_t mode, low_bits, line_word, high_bit;
    } cases[] = {{6, 2, 2, 1}, {1, 1, 4, 0}, {3, 3, 2, 0}, {4, 0, 4, 1}, {7, 3, 2, 1}};
    for (const auto &c : cases)
    {
        records.set(11, 68, c.mode);
        // s2 starts as all ones to show that only its bit 0 is replaced.
        uint32_t s0[6], s1 = 0, s2 = 0xFFFFFFFFu;
        std::fill(std::begin(s0), std::end(s0), 0u);
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, 0, s0, 24),
                  ka_err_none);
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, 1, &s1, 4),
                  ka_err_none);
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, 2, &s2, 4),
                  ka_err_none);
        EXPECT_EQ(bits(s0[5], 1, 2), c.low_bits) << c.mode;
        EXPECT_EQ(s1, c.line_word) << c.mode;
        EXPECT_EQ(s2, 0xFFFFFFFEu | c.high_bit) << c.mode;
        EXPECT_EQ(bits(s0[1], 0, 10), 960u);
        EXPECT_EQ(bits(s0[1], 20, 11), 1024u);
        EXPECT_EQ(bits(s0[2], 0, 6), 63u);
        // 17 is 10001 in binary, and its low four bits are 1.
        EXPECT_EQ(bits(s0[0], 1, 4), 1u);
    }
    // Short of the six words: nothing written, and the dispatcher still reports 0.
    uint32_t short_section[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(
        ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, 0, short_section, 20),
        ka_err_none);
    EXPECT_EQ(short_section[0], 7u);
}

// The param-in decoder reads the three sections back: a record decoded from them encodes to the same sections, and
// its input mode is whole again from section 0's two bits and section 2's third.
TEST(PafWub, ParamInDecoderReadsTheSectionsBack)
{
    p2p_slot_records records;
    records.add(11);
    records.set(11, 12, 960);  // skip_horizontal_start
    records.set(11, 64, 1024); // pixels_per_line
    records.set(11, 20, 64);   // horizontal blocks, stored less one
    records.set(11, 24, 5);    // vertical blocks
    records.set(11, 56, 9);    // paf_shifter
    constexpr ka_p2p_kernel_id id = KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB;
    for (const uint32_t mode : {0u, 3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(mode);
        records.set(11, 68, mode);
        uint32_t s0[6] = {}, s1 = 0, s2 = 0;
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, id, 0, s0, 24), ka_err_none);
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, id, 1, &s1, 4), ka_err_none);
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, id, 2, &s2, 4), ka_err_none);
        // A new zeroed record for each mode, so no bit of an earlier mode can hide one the decoder
        // fails to restore.
        p2p_slot_records back;
        back.add(11);
        ASSERT_EQ(ka_p2p_param_in_decode_kernel(&back.table, id, 0, s0, 24), ka_err_none);
        // Section 2 has to be decoded as well as section 0: without it, mode 6 would come back as
        // 2.
        ASSERT_EQ(ka_p2p_3a_stat_paf_wub_param_in_decode(1, &s1, 4, &back.table), ka_err_none);
        ASSERT_EQ(ka_p2p_3a_stat_paf_wub_param_in_decode(2, &s2, 4, &back.table), ka_err_none);
        EXPECT_EQ(back.get(11, 68), static_cast<int32_t>(mode));
        for (const uint32_t offset : {12u, 20u, 24u, 56u, 64u})
            EXPECT_EQ(back.get(11, offset), records.get(11, offset)) << offset;
        // Zeroed like s0, s1 and s2, so bits that the encoder leaves alone are equal and whole
        // sections can be compared.
        uint32_t t0[6] = {}, t1 = 0, t2 = 0;
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&back.table, id, 0, t0, 24), ka_err_none);
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&back.table, id, 1, &t1, 4), ka_err_none);
        ASSERT_EQ(ka_p2p_param_in_encode_kernel(&back.table, id, 2, &t2, 4), ka_err_none);
        EXPECT_EQ(std::memcmp(s0, t0, sizeof s0), 0);
        EXPECT_EQ(s1, t1);
        EXPECT_EQ(s2, t2);
    }
    uint32_t s0[6] = {};
    // A wrong size or index is reported as not found, a missing record as an argument error. The
    // record is removed last because the first two checks are made with it in place.
    EXPECT_EQ(ka_p2p_3a_stat_paf_wub_param_in_decode(0, s0, 20, &records.table), ka_err_not_found);
    EXPECT_EQ(ka_p2p_3a_stat_paf_wub_param_in_decode(3, s0, 24, &records.table), ka_err_not_found);
    records.remove(11);
    EXPECT_EQ(ka_p2p_3a_stat_paf_wub_param_in_decode(0, s0, 24, &records.table), ka_err_argument);
}

TEST(PafWub, DecodesIntoThePdafBlockWithTheSameBounds)
{
    p2p_handle_ptr h;
    // Prepares the cache's PDAF block before the decodes add to it. No records are parsed here;
    // the decode works with the handle's empty table.
    ASSERT_EQ(ka_p2p_reset_decode_cache_kernel(KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, 16, 12, &h->cache), ka_err_none);
    const auto out = unit_output(16, 12, 384, [](uint32_t r, uint32_t c, uint32_t k) { return r * c + k; });
    for (const auto &[width, height] : {std::pair<uint32_t, uint32_t>{16, 12}, {17, 12}})
        ka_p2p_spatial_param_out_decode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, 0, out.data(), 4608,
                                               384, width, height, &h->cache, nullptr);
    const uint8_t *block = h->cache.blocks[KA_P2P_CACHE_PDAF];
    ASSERT_NE(block, nullptr);
    // The last value of the last cell. Its exact sum, 175, shows both that the 16 x 12 output
    // reached the end of the grid and that it was added a single time.
    EXPECT_EQ(u32_at(block, 8 + 44 * (16 * 11 + 15) + 4 * 10), 11u * 15 + 10); // once: 17 x 12 added nothing
    // Four 16-bit numbers for each of two fragments, so indices 6 and 7 are the second one's
    // columns and rows.
    uint16_t grid[8] = {};
    ka_p2p_get_spatial_frame_grid(&h->params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, nullptr, 2, grid);
    EXPECT_EQ(grid[6], 16);
    EXPECT_EQ(grid[7], 12);
}

TEST(VcaVcr2, SignedCoefficientsAndTheFragmentWord)
{
    p2p_slot_records records;
    records.add(42);
    const int32_t coefficients[8] = {-16, 256, -512, 511, 1, -1, 0, 1023};
    for (uint32_t i = 0; i < 8; ++i)
        records.set(42, 8 + 4 * i, coefficients[i]);
    uint32_t words[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_PSYS_KERNEL_ID_VCA_VCR2, 0, words, 16), ka_err_none);
    // Coefficients are cut to ten bits in two's complement, two to a word at bits 0 and 16: -16
    // becomes 1024 - 16 = 1008 and -512 becomes 512. Nothing is clamped, so 1023 has the same bits
    // as -1.
    EXPECT_EQ(bits(words[0], 0, 10), 1008u);
    EXPECT_EQ(bits(words[0], 16, 10), 256u);
    EXPECT_EQ(bits(words[1], 0, 10), 512u);
    EXPECT_EQ(bits(words[3], 16, 10), 1023u);
    EXPECT_EQ(words[0] & 0xFC00FC00u, 0xFC00FC00u); // bits 10-15 and 26-31 kept
    // 20 bytes instead of 16. The section is refused, yet its old content is lost.
    uint32_t refused[5] = {3, 3, 3, 3, 3};
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&records.table, KA_P2P_PSYS_KERNEL_ID_VCA_VCR2, 0, refused, 20),
              ka_err_not_found);
    EXPECT_EQ(refused[0], 0u); // cleared by the dispatcher

    p2p_handle_ptr h;
    // Copies the slot pointers, not the payloads, so the bypass values set in the loop reach the
    // handle without another assignment. `records` must outlive that use.
    h->params = records.table;
    const ka_p2p_fragment_desc fragment{1920, 1080, 0, 0};
    for (const auto &[bypass, bit] : {std::pair<uint32_t, uint32_t>{0, 1}, {1, 0}})
    {
        records.set(42, 0, bypass);
        // The ones in the upper half show that bits 17-31 are kept, while the low 16 bits take the
        // fragment's width and bit 16 the inverse of the bypass word.
        uint32_t word = 0xFFFF0000u;
        ASSERT_EQ(
            ka_p2p_program_encode_kernel(h, KA_P2P_PSYS_KERNEL_ID_VCA_VCR2, 0, &fragment, &word, 4, nullptr, 0, 1),
            ka_err_none);
        EXPECT_EQ(word & 0xFFFFu, 1920u);
        EXPECT_EQ(bits(word, 16, 1), bit);
        EXPECT_EQ(word >> 17, 0x7FFFu);
    }
    // Two bytes are too few for the word. Unlike the section encoder above, this path leaves the
    // destination as it was on refusal.
    uint32_t word = 5;
    EXPECT_EQ(ka_p2p_program_encode_kernel(h, KA_P2P_PSYS_KERNEL_ID_VCA_VCR2, 0, &fragment, &word, 2, nullptr, 0, 1),
              ka_err_not_found);
    EXPECT_EQ(word, 5u);
}

} // namespace

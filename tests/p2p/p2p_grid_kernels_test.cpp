// The spatial and statistics grid kernels: program words of a fragment's grid part, frame grids, fragment
// entries and spatial sections from parameter records written here, with their inverse decoders.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Drives the grid kernels through their encode, decode, frame grid and fragment entry calls, with
// records built word by word at byte offsets. The fixture owns a buffer per parameter slot and
// publishes it in the handle, where the kernels find it; a test creates a slot first, sets words
// next and then calls a kernel. Output buffers often start with a fill pattern so that written,
// cleared and untouched bytes can be told apart. For inverses, the record is usually wiped or
// changed before decoding, so that what is read back comes from the decoder.
uint32_t u32_of(const void *p, uint64_t at)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(p) + at, 4);
    return v;
}

// The position is in bytes, not elements: byte 4 of a grid row is its third 16-bit value, the
// number of columns.
uint16_t u16_of(const void *p, uint64_t at)
{
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(p) + at, 2);
    return v;
}

class GridKernels : public ::testing::Test
{
  public:
    p2p_handle_ptr h;
    // The outer vector gets its full length here and is not resized later; an inner one stays
    // empty until slot() gives it a payload.
    std::vector<std::vector<uint8_t>> slots = std::vector<std::vector<uint8_t>>(KA_P2P_N_PARAM_SLOTS);
    // The area is zeroed once per test, since the framework builds a new fixture for each; calls
    // within one test share what earlier ones left in it.
    uint8_t work[KA_P2P_SCRATCH_SIZE] = {};

    // Calling this again wipes the record. The pointer is published after assign(), because
    // assign() may allocate and move the buffer.
    uint8_t *slot(uint32_t s)
    {
        slots[s].assign(ka_p2p_slot_payload_size(s), 0);
        h->params.slots[s] = slots[s].data();
        return slots[s].data();
    }
    // The handle points at these same bytes, so a change is seen by the next kernel call without
    // publishing again. The slot must have been created, and the offset is not checked against its
    // size.
    void set(uint32_t s, uint32_t at, uint32_t v)
    {
        ka_p2p_store_u32(slots[s].data() + at, v);
    }
    uint32_t get(uint32_t s, uint32_t at) const
    {
        return u32_of(slots[s].data(), at);
    }
    // The length of the vector is passed as the section size, so a test provokes a size mismatch
    // just by choosing another length. The pointer is to the fragment itself, with its number
    // given separately in index.
    ka_err program(ka_p2p_kernel_id id, uint32_t section, const ka_p2p_fragment_desc *fragment,
                   std::vector<uint8_t> &out, uint32_t index = 0)
    {
        return ka_p2p_program_encode_kernel(h, id, section, fragment, out.data(), static_cast<uint32_t>(out.size()),
                                            work, index);
    }
    // Each fragment takes four values in rows: start column, start row, columns and rows. The
    // array must hold 4 * count of them, and fragment 1 begins at rows[4].
    ka_err frame_grid(ka_p2p_kernel_id id, const ka_p2p_fragment_desc *fragments, uint32_t count, uint16_t *rows)
    {
        return ka_p2p_get_spatial_frame_grid(&h->params, id, fragments, count, rows);
    }
};

// ---- DVS -----------------------------------------------------------------------------------------------------

// A level grid of 8-pixel cells, wide enough that no level is clamped.
void dvs_level_grid(GridKernels &t, uint32_t s, uint32_t level, uint32_t start_column = 0)
{
    // A level has a block of 36 bytes from byte 12: grid width, height, cell width, cell height
    // and start column come first. For level 2 the block starts at 84, so its cell width is at 92.
    t.set(s, 12 + 36 * level, 200);
    t.set(s, 16 + 36 * level, 200);
    t.set(s, 20 + 36 * level, 8);
    t.set(s, 24 + 36 * level, 8);
    t.set(s, 28 + 36 * level, start_column);
}

TEST_F(GridKernels, DvsLevelsSeeTheFragmentShiftedByLevelAndBinning)
{
    // A fragment is given as width, height, start column and start row, in pixels of the full
    // image.
    const ka_p2p_fragment_desc fragment = {1024, 512, 64, 32};
    for (const uint32_t binning : {0u, 1u})
        for (uint32_t level = 0; level < 3; ++level)
        {
            // Recreating the slot on each pass leaves a grid in the level under test alone.
            slot(55);
            set(55, 8, binning);
            dvs_level_grid(*this, 55, level);
            uint16_t rows[4] = {};
            ASSERT_EQ(frame_grid(KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0 + level, &fragment, 1, rows), ka_err_none);
            const uint32_t shift = level + 1 + binning; // 2, 3, 4 with binning
            // Only whole cells count: the start is rounded up and the end down. At level 0 without
            // binning, x = 32 and w = 512 give a start of 4 and 544 / 8 - 4 = 64 columns. At level
            // 2 with binning, x = 4 and w = 64 give a start of 1 and 68 / 8 - 1 = 7 columns, the
            // partial cells at both ends being dropped.
            const uint32_t x = 64 >> shift, w = 1024 >> shift, y = 32 >> shift, hgt = 512 >> shift;
            EXPECT_EQ(rows[0], (x + 7) / 8) << level << " binning " << binning;
            EXPECT_EQ(rows[2], (x + w) / 8 - (x + 7) / 8) << level << " binning " << binning;
            EXPECT_EQ(rows[3], (y + hgt) / 8 - (y + 7) / 8) << level << " binning " << binning;
        }
}

TEST_F(GridKernels, DvsProgramWordsAndTheirInverse)
{
    slot(55);
    set(55, 0, 5);
    set(55, 4, 9);
    set(55, 8, 1);
    for (uint32_t level = 0; level < 3; ++level)
    {
        dvs_level_grid(*this, 55, level, 4); // the grid starts 4 pixels into the level's image
        set(55, 36 + 36 * level, 1);
    }
    for (uint32_t k = 0; k < 12; ++k)
        set(55, 120 + 4 * k, 0xA0 + k);
    // With binning on, level 0 is shifted by 2, which makes 1024 x 512 into 256 x 128. From pixel
    // 4, 252 / 8 leaves 31 whole columns, and 128 / 8 gives 16 rows.
    const ka_p2p_fragment_desc fragment = {1024, 512, 0, 0};
    std::vector<uint8_t> out(52, 0);
    ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS, 0, &fragment, out), ka_err_none);
    EXPECT_EQ(u32_of(out.data(), 0), 5u | 9u << 8 | 1u << 12);
    // Level 0 sees 256 x 128 pixels: whole cells from column 1 (pixel 4 rounded up to a cell) to 31.
    EXPECT_EQ(out[4], 31);
    EXPECT_EQ(out[5], 16);
    EXPECT_EQ(out[6], 8);
    EXPECT_EQ(out[7], 8);
    const uint32_t offsets = u32_of(out.data(), 8);
    EXPECT_EQ(offsets & 0xFFF, 4u);   // the first cell starts 4 pixels into the fragment
    EXPECT_EQ(offsets >> 30 & 1, 1u); // level enable
    // This is the last pixel covered, counted inclusively: 4 + 8 * 31 - 1 = 251, still inside the
    // 256 pixels of the level.
    EXPECT_EQ(u32_of(out.data(), 12) & 0xFFF, 4u - 1 + 8 * 31);
    // The twelve words from byte 120 of the record shrink to one byte each, at bytes 40 to 51 of
    // the section.
    EXPECT_EQ(out[40], 0xA0);
    EXPECT_EQ(out[51], 0xAB);

    // The decoder writes the words back into a record of its own.
    std::vector<uint8_t> saved = slots[55];
    // The round trip does not restore the original record. Words hold what the fragment saw, so
    // the grid width returns as 31 instead of 200, and byte 40 receives an end column that the
    // test had not set.
    slot(55);
    ASSERT_EQ(ka_p2p_program_decode_kernel(KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS, 0, out.data(), 52, &h->params),
              ka_err_none);
    EXPECT_EQ(get(55, 0), 5u);
    EXPECT_EQ(get(55, 12), 31u); // cells across into the grid width
    EXPECT_EQ(get(55, 28), 4u);  // the column offset into the start column
    EXPECT_EQ(get(55, 40), 4u - 1 + 8 * 31);
    EXPECT_EQ(get(55, 164), 0xABu);

    // Section and size are checked exactly.
    std::vector<uint8_t> short_section(51), other(52);
    EXPECT_EQ(program(KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS, 0, &fragment, short_section), ka_err_not_found);
    EXPECT_EQ(program(KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS, 1, &fragment, other), ka_err_not_found);
}

TEST_F(GridKernels, DvsStatisticsSectionsAndEntriesFollowTheLevelGrid)
{
    slot(55);
    for (uint32_t level = 0; level < 3; ++level)
        dvs_level_grid(*this, 55, level);
    const ka_p2p_fragment_desc fragments[1] = {{416, 384, 0, 0}}; // level 0: 208 x 192 pixels, 26 x 24 cells
    const uint32_t size =
        ka_p2p_get_program_section_size(h, fragments, KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0, 0, work, 0);
    // A cell takes 40 bytes, so level 0 needs 26 * 24 * 40 = 24,960.
    EXPECT_EQ(size, 26u * 24 * 40);
    EXPECT_EQ(ka_p2p_get_program_section_size(h, fragments, KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0, 1, work, 0), 0u);
    // A level without a usable grid keeps the room of all its cells (level 2: 85).
    for (const uint32_t word : {12u, 16u, 20u, 24u})
    {
        set(55, word + 72, 0);
        EXPECT_EQ(ka_p2p_get_param_out_section_size(h, fragments, KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L2, 0, work, 0),
                  85u * 40)
            << word;
        // The whole level is written again so that the next pass has just one zero word, and the
        // check after the loop finds a complete grid.
        dvs_level_grid(*this, 55, 2);
    }
    // The level 2 image is 52 pixels wide, or 6.5 cells, and the half cell gets no room in the
    // section.
    EXPECT_EQ(ka_p2p_get_param_out_section_size(h, fragments, KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L2, 0, work, 0),
              6u * 6 * 40); // 52 x 48 pixels

    uint32_t entry[12] = {};
    ASSERT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L1, 0, fragments, 48,
                                                entry, work),
              ka_err_none);
    // The entry opens with the fragment as given, followed by the cell size and the cell counts of
    // level 1: 416 x 384 becomes 104 x 96 pixels, which is 13 x 12 cells of 8.
    const uint32_t expected[12] = {416, 384, 0, 0, 8, 8, 13, 12, 13, 1, 1, 12};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(entry[i], expected[i]) << i;
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L1, 0, fragments, 47,
                                                entry, work),
              ka_err_not_found);
    // Only the pointer in the handle is dropped; the buffer stays with the fixture. A missing
    // record is an argument error, whereas the entry one byte too small above was reported as not
    // found.
    h->params.slots[55] = nullptr;
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L1, 0, fragments, 48,
                                                entry, work),
              ka_err_argument);
}

TEST_F(GridKernels, DvsLevelCellsInComeFromTheFrameContext)
{
    std::vector<uint8_t> context(KA_P2P_WORK_BUFFER_SIZE);
    // The pattern repeats only after 256 bytes, so a copy from a slightly wrong position would
    // show. Byte 6160 holds 7 * 6160 mod 256 = 112, which differs from both the cleared value and
    // the 0xEE fill.
    for (size_t i = 0; i < context.size(); ++i)
        context[i] = static_cast<uint8_t>(i * 7);
    struct row
    {
        uint32_t width, height, size;
        bool copied;
    };
    // Level 1: 120 cells at most, copied from byte 6,160.
    for (const row r : {row{10, 12, 4800, true}, row{10, 12, 4799, false}, row{11, 11, 4840, false}})
    {
        slot(55);
        set(55, 48, r.width);
        set(55, 52, r.height);
        std::vector<uint8_t> out(r.size, 0xEE);
        ASSERT_EQ(ka_p2p_spatial_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_L1_IN, context.data(),
                                                        0, out.data(), r.size, 0),
                  ka_err_none);
        EXPECT_EQ(out[0], r.copied ? context[6160] : 0) << r.width << "x" << r.height << " in " << r.size;
        EXPECT_EQ(out[r.size - 1], r.copied ? context[6160 + r.size - 1] : 0);
    }
    std::vector<uint8_t> out(16, 0xEE);
    ASSERT_EQ(ka_p2p_spatial_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_L1_IN, nullptr, 0,
                                                    out.data(), 16, 0),
              ka_err_none);
    EXPECT_EQ(out[15], 0);
}

TEST_F(GridKernels, DvsBinningWordRoundTrips)
{
    slot(55);
    set(55, 8, 3);
    // The high nibble is preset to show that the encoder merges its bit into the byte. The fifth
    // byte gives the call with the wrong size real memory to clear.
    uint8_t out[5] = {0xF0, 0, 0, 0, 0};
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_YBIN, 0, out, 4), ka_err_none);
    EXPECT_EQ(out[0], 0xF1); // bit 0 only
    set(55, 8, 0);
    ASSERT_EQ(ka_p2p_param_in_decode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_YBIN, 0, out, 4), ka_err_none);
    // The byte read is 0xF1, so a result of 1 shows that the decoder masks the other bits away.
    EXPECT_EQ(get(55, 8), 1u);
    // A size off the section is refused and the section cleared.
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_YBIN, 0, out, 5), ka_err_not_found);
    EXPECT_EQ(out[0], 0);
}

// The stabilisation kernel's user-parameter entry is the one byte groups 183 and 187 give it: the binning byte goes
// in, nothing past it is touched; a wider entry takes the byte as a word; an empty one or a missing record is
// refused.
TEST_F(GridKernels, DvsBinningEntryFillsTheGroupsOneByteSection)
{
    const ka_p2p_fragment_desc fragment = {640, 480, 0, 0};
    uint8_t entry[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // No slot has been created yet, so the handle has no record for this kernel.
    EXPECT_EQ(ka_p2p_dvs_2_dvs_fill_fragment_param(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS, 0, &fragment, 1, entry,
                                                   work),
              ka_err_argument);
    slot(55);
    set(55, 8, 0x103); // the low byte counts
    const struct
    {
        uint32_t size;
        ka_err status;
        uint8_t bytes[6];
    } rows[] = {
        {0, ka_err_not_found, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {1, ka_err_none, {3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {4, ka_err_none, {3, 0, 0, 0, 0xAA, 0xAA}},
        {5, ka_err_none, {3, 0, 0, 0, 0xAA, 0xAA}},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.size);
        // The entry is refilled before each call, so that bytes written for a larger size cannot
        // pass as the work of the next row.
        std::memset(entry, 0xAA, sizeof entry);
        EXPECT_EQ(ka_p2p_dvs_2_dvs_fill_fragment_param(&h->params, KA_P2P_PSYS_KERNEL_ID_DVS_2_DVS, 0, &fragment,
                                                       row.size, entry, work),
                  row.status);
        // All six bytes are compared, which also catches a write past the given size: at size 5
        // the word covers four bytes and the fifth keeps its fill.
        EXPECT_EQ(std::vector<uint8_t>(entry, entry + 6), std::vector<uint8_t>(row.bytes, row.bytes + 6));
    }
}

// ---- White balance, focus and AE -----------------------------------------------------------------------------

TEST_F(GridKernels, WhiteBalanceOffWritesOnlyTheCellSizesAndItsFlag)
{
    slot(9);
    set(9, 0, 20);
    set(9, 4, 10);
    set(9, 8, 5);
    set(9, 12, 6);
    set(9, 24, 1);
    const ka_p2p_fragment_desc fragment = {1920, 1080, 0, 0};
    std::vector<uint8_t> out(12, 0);
    ASSERT_EQ(program(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 0, &fragment, out), ka_err_none);
    // The grid is 20 x 10 in the record but off, so its dimensions and offsets stay out of the
    // words. The two cell size exponents at bits 16 and 19 and the flag from byte 24 are written
    // regardless.
    EXPECT_EQ(u32_of(out.data(), 0), 5u << 16 | 6u << 19 | 1u << 30);
    EXPECT_EQ(u32_of(out.data(), 4), 0u);
    EXPECT_EQ(u32_of(out.data(), 8), 0u);
    std::vector<uint8_t> config(40, 0xFF);
    set(9, 44, 3);
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 0, config.data(), 40),
              ka_err_none);
    EXPECT_EQ(config[0], 0xFF); // not enabled: left as the core hands it over (zero-filled)
    set(9, 20, 1);
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 0, config.data(), 40),
              ka_err_none);
    EXPECT_EQ(config[0] & 3, 3);
}

TEST_F(GridKernels, StatisticsProgramWordsOfAnEnabledGrid)
{
    struct row
    {
        // The two kernels share their grid layout but differ in the slot, in where the record
        // keeps the enable word and the start column, and in where the flag sits in word 0.
        ka_p2p_kernel_id id;
        uint32_t slot, enable, start_column, per_stripe_low, per_stripe_bits, budget;
    };
    for (const row r : {row{KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 9, 20, 28, 22, 4, 160},
                        row{KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, 7, 24, 32, 24, 4, 32}})
    {
        slot(r.slot);
        set(r.slot, 0, 40);
        set(r.slot, 4, 30);
        set(r.slot, 8, 4); // 16-pixel cells
        set(r.slot, 12, 4);
        set(r.slot, r.enable, 1);
        set(r.slot, r.start_column, 8);
        // Both kernels put their row in this same area; without clearing it, the second check of
        // the row could pass on what the first kernel left.
        std::memset(work, 0, sizeof work);
        const ka_p2p_fragment_desc fragment = {320, 160, 0, 0};
        std::vector<uint8_t> out(12, 0);
        ASSERT_EQ(program(r.id, 0, &fragment, out), ka_err_none) << r.id;
        // The grid starts at pixel 8: whole cells 0 to 18 (the last ends at pixel 312), rows 0 to 9.
        const uint32_t w0 = u32_of(out.data(), 0);
        EXPECT_EQ(w0 & 0x7F, 19u) << r.id;
        EXPECT_EQ(w0 >> 8 & 0x7F, 10u) << r.id;
        EXPECT_EQ(w0 >> r.per_stripe_low & ((1u << r.per_stripe_bits) - 1), 1u) << r.id; // the grid's flag
        EXPECT_EQ(u32_of(out.data(), 4) & 0x3FFF, 8u) << r.id;
        // The end is inclusive: 19 cells of 16 pixels from pixel 8 end at 8 + 304 - 1 = 311. A
        // twentieth cell would need pixels up to 327, past the 320 of the fragment.
        EXPECT_EQ(u32_of(out.data(), 8) & 0x3FFF, (19u << 4) - 1 + 8) << r.id;
        EXPECT_EQ(u16_of(work, 4), 19u) << r.id; // the work area keeps the fragment's row
        std::vector<uint8_t> wrong(13);
        EXPECT_EQ(program(r.id, 0, &fragment, wrong), ka_err_not_found) << r.id;
    }
}

TEST_F(GridKernels, FocusEntryAddsTheFirstCellOffsetWhiteBalanceDoesNot)
{
    // The fragments overlap by 30 pixels, columns 300 to 329, so a cell may lie whole in both of
    // them.
    const ka_p2p_fragment_desc fragments[2] = {{330, 160, 0, 0}, {330, 160, 300, 0}};
    struct row
    {
        ka_p2p_kernel_id id;
        uint32_t slot, enable;
        uint32_t start; // entry word 2 of fragment 1
    };
    // 16-pixel cells: fragment 1 starts at pixel 300, its first whole cell at 304.
    for (const row r :
         {row{KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, 7, 24, 304}, row{KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 9, 20, 300}})
    {
        slot(r.slot);
        set(r.slot, 0, 60);
        set(r.slot, 4, 30);
        set(r.slot, 8, 4);
        set(r.slot, 12, 4);
        set(r.slot, r.enable, 1);
        uint32_t entry[12] = {};
        ASSERT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, r.id, 1, &fragments[1], 48, entry, work), ka_err_none);
        EXPECT_EQ(entry[2], r.start) << r.id;
        EXPECT_EQ(entry[4], 16u) << r.id;
        // The count starts at the first whole cell for both kernels: 630 / 16 = 39 less 19 gives
        // 20 cells, even where word 2 keeps the unrounded 300.
        EXPECT_EQ(entry[6], (300u + 330) / 16 - 19) << r.id;
        EXPECT_EQ(entry[9], 1u) << r.id;
        uint16_t rows[8] = {};
        EXPECT_EQ(frame_grid(r.id, fragments, 2, rows), ka_err_none) << r.id;
        // Cell 19 covers pixels 304 to 319 and is whole in both fragments. The frame grid gives it
        // to the earlier one, so fragment 1 starts at 20 and not at the 19 used in its own entry.
        EXPECT_EQ(rows[4], 20) << r.id; // fragment 0 owns columns 0 to 19
    }
}

TEST_F(GridKernels, AeWeightsOfTheFragmentsBlockAndTheirInverse)
{
    slot(10);
    set(10, 3072, 8); // 8 x 4 cells of 16 pixels
    set(10, 3076, 4);
    set(10, 3080, 4);
    set(10, 3084, 4);
    set(10, 3088, 1);
    // Weights are spread over eight planes of 384 bytes: cell i is entry i / 8 of plane i % 8.
    // Eight planes of 96 words make 768 weights, which is what 384 bytes of nibbles hold.
    for (uint32_t i = 0; i < 32; ++i)
        set(10, 384 * (i % 8) + 4 * (i / 8), i & 15);
    // Cells 2-5 of grid row 1.
    const ka_p2p_fragment_desc fragment = {64, 16, 32, 16};
    // The weights start as 0xFF so that the zero found in the last byte must have been written by
    // the encoder.
    std::vector<uint8_t> words(12), weights(384, 0xFF);
    ASSERT_EQ(program(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE, 0, &fragment, words), ka_err_none);
    EXPECT_EQ(words[0], 4);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(u32_of(words.data(), 0) >> 29 & 1, 1u);
    ASSERT_EQ(program(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE, 1, &fragment, weights), ka_err_none);
    // Row 1 of a grid 8 cells wide begins at cell 8, so columns 2 to 5 are cells 10 to 13 with
    // weights A to D. They are packed from the low nibble up, starting at the fragment's first
    // cell.
    EXPECT_EQ(u32_of(weights.data(), 0), 0xDCBAu);
    EXPECT_EQ(weights[383], 0);

    std::vector<uint8_t> short_weights(383);
    EXPECT_EQ(program(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE, 1, &fragment, short_weights), ka_err_not_found);

    // The inverse spreads section 1 over the whole grid: nibble i is cell i.
    std::vector<uint8_t> all(384, 0);
    // The low nibble comes first: byte 0 gives 1 to cell 0 and 2 to cell 1, and byte 15 gives F to
    // cell 30 and 9 to cell 31.
    all[0] = 0x21;
    all[15] = 0x9F;
    ASSERT_EQ(ka_p2p_program_decode_kernel(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE, 1, all.data(), 384, &h->params),
              ka_err_none);
    EXPECT_EQ(get(10, 0), 1u);                 // cell 0: plane 0 entry 0
    EXPECT_EQ(get(10, 384), 2u);               // cell 1: plane 1 entry 0
    EXPECT_EQ(get(10, 384 * 6 + 4 * 3), 0xFu); // cell 30
    EXPECT_EQ(get(10, 384 * 7 + 4 * 3), 9u);   // cell 31
}

TEST_F(GridKernels, AeColourMatrixFields)
{
    slot(13);
    set(13, 0, 1279);
    set(13, 32, static_cast<uint32_t>(-1));
    std::vector<uint8_t> out(124, 0);
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE_CCM, 0, out.data(), 124),
              ka_err_none);
    EXPECT_EQ(u32_of(out.data(), 0) & 0x7FF, 0x4FFu);
    // A negative coefficient is cut to its field in two's complement, so -1 reads as ten ones. The
    // ninth word of the record lands in the fifth word of the section, two coefficients to a word.
    EXPECT_EQ(u32_of(out.data(), 16) & 0x3FF, 0x3FFu);
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE_CCM, 0, out.data(), 123),
              ka_err_not_found);
}

// ---- Black level and lens shading ----------------------------------------------------------------------------

TEST_F(GridKernels, CombinedBlackLevelControlWord)
{
    slot(2);
    slot(4);
    set(2, 0, 2);
    set(2, 4, 0);      // global levels on
    set(4, 262172, 1); // grid off
    // Starting from all ones makes both effects visible: fields of value 0 must be cleared, and
    // bits outside the fields must stay set.
    uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB, 0, out, 4),
              ka_err_none);
    const uint32_t word = u32_of(out, 0);
    EXPECT_EQ(word & 0xFF, 0u);
    EXPECT_EQ(word >> 8 & 7, 6u); // bits 8, 9, 10 = 0, 1, 1
    EXPECT_EQ(word >> 16 & 3, 2u);
    EXPECT_EQ(word >> 20 & 3, 0u);
    EXPECT_EQ(word >> 11 & 0x1F, 0x1Fu); // unnamed bits as handed over

    set(2, 0, 0);
    set(4, 262172, 0);
    // The mode and the grid flag were zeroed just before, so the 2 and the 1 read below come from
    // the control word.
    ASSERT_EQ(ka_p2p_param_in_decode_kernel(&h->params, KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB, 0, out, 4),
              ka_err_none);
    EXPECT_EQ(get(2, 0), 2u);
    // Slot 4 held 0 when the word was encoded, yet it now has the same 2 as slot 2. Decoding
    // therefore does not give back the pair of records that was encoded.
    EXPECT_EQ(get(4, 0), 2u);
    EXPECT_EQ(get(4, 262172), 1u);
    EXPECT_EQ(get(2, 4), 0u);
}

TEST_F(GridKernels, BlackLevelModeZeroSectionsAndTheirChecks)
{
    slot(4);
    set(4, 262164, 16);
    set(4, 262168, 8);
    for (uint32_t i = 0; i < 128; ++i)
        set(4, 20 + 4 * i, 0x10000 + i); // the low 16 bits are the value
    struct row
    {
        uint32_t section, words;
        ka_err expected;
    };
    // The size must match exactly: 16 words carry 32 values, a quarter of the 128 grid points. One
    // word less or more is refused, and so is section 4.
    for (const row r : {row{1, 16, ka_err_none}, row{3, 16, ka_err_none}, row{1, 15, ka_err_not_found},
                        row{1, 17, ka_err_not_found}, row{4, 16, ka_err_not_found}})
    {
        std::vector<uint8_t> out(4 * r.words, 0);
        EXPECT_EQ(ka_p2p_spatial_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0, nullptr,
                                                        r.section, out.data(), 4 * r.words, 0),
                  r.expected)
            << r.section << " " << r.words;
        if (r.expected == ka_err_none)
        {
            // A section takes two neighbouring points and then moves on by eight. Section 3 starts
            // with points 6 and 7 in word 0, then 14 and 15 in word 1, the lower point in the low
            // half.
            EXPECT_EQ(u32_of(out.data(), 0), (2 * r.section) | (2 * r.section + 1) << 16) << r.section;
            EXPECT_EQ(u32_of(out.data(), 4), (2 * r.section + 8) | (2 * r.section + 9) << 16) << r.section;
        }
    }
    // The inverse puts the section back, and a disabled grid is refused.
    std::vector<uint8_t> section(64);
    ka_p2p_store_u32(section.data(), 0xBBBBAAAA);
    ASSERT_EQ(ka_p2p_spatial_param_in_decode_kernel(KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0, 1, section.data(), 64, 16,
                                                    8, 0, &h->params),
              ka_err_none);
    // The decoder replaces the whole word: the 0x10000 that the test had put above the value is
    // gone.
    EXPECT_EQ(get(4, 20 + 4 * 2), 0xAAAAu);
    EXPECT_EQ(get(4, 20 + 4 * 3), 0xBBBBu);
    set(4, 262172, 1);
    EXPECT_EQ(ka_p2p_spatial_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0, nullptr, 1,
                                                    section.data(), 64, 0),
              ka_err_not_found);
}

TEST_F(GridKernels, LensShadingModeOneSectionThreeTakesPairTwoOfOddCells)
{
    slot(1);
    set(1, 0, 1);
    set(1, 262168, 10); // W
    set(1, 262172, 4);
    // A table has room for 64 x 64 words, which is the 16384 bytes between the two tables.
    const uint32_t a2 = 24 + 65536, b2 = a2 + 16384;
    // Rows are stored 64 entries apart although the grid is only 10 wide. Cell 13 is row 1, column
    // 3, at byte 4 * 67 = 268.
    auto entry = [](uint32_t i) { return 4 * ((i / 10) * 64 + i % 10); };
    for (uint32_t i = 0; i < 40; ++i)
    {
        set(1, a2 + entry(i), 0x100 + i);
        set(1, b2 + entry(i), 0x200 + i);
    }
    std::vector<uint8_t> out(80, 0);
    ASSERT_EQ(ka_p2p_spatial_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_1, nullptr,
                                                    3, out.data(), 80, 0),
              ka_err_none);
    // Cells are numbered across the grid, not across the wider storage. Word 5 holds cell 11, the
    // second of row 1, as 0x10B in the low half and 0x20B in the high half.
    for (uint32_t j = 0; j < 20; ++j)
        EXPECT_EQ(u32_of(out.data(), 4 * j), (0x100u + 1 + 2 * j) | (0x200u + 1 + 2 * j) << 16) << j;
    // Lens shading writes what its section holds, no more.
    std::vector<uint8_t> small(8, 0), guard(12, 0xEE);
    // The size passed is 8 although the buffer has 12 bytes, so the last four act as a guard
    // behind the section.
    ASSERT_EQ(ka_p2p_spatial_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_LSC_V1_0_SENSOR_TYPE_1, nullptr,
                                                    3, guard.data(), 8, 0),
              ka_err_none);
    EXPECT_EQ(guard[8], 0xEE);
}

TEST_F(GridKernels, BlackLevelProgramAndAFragmentOutsideTheGrid)
{
    slot(4);
    set(4, 0, 0);
    set(4, 4, 4); // 16-pixel cells
    set(4, 8, 4);
    set(4, 262164, 8);
    set(4, 262168, 8);
    // With 16-pixel cells, the second fragment starts at column 200 / 16 = 12, beyond the 8
    // columns of the grid.
    const ka_p2p_fragment_desc inside = {96, 96, 0, 0}, outside = {96, 96, 200, 0};
    std::vector<uint8_t> out(8, 0);
    ASSERT_EQ(program(KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0, 0, &inside, out), ka_err_none);
    EXPECT_EQ(out[0], 8); // grid points: columns 0 to 7 (6 cells, one more, aligned to 8)
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[2], 0x44);
    std::vector<uint8_t> failed(8, 0);
    EXPECT_EQ(program(KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0, 0, &outside, failed, 1), ka_err_not_found);
    EXPECT_EQ(failed[2], 0x44); // the words are written all the same
    // A grid the parameter layer left empty (no columns or no rows) fails no frame.
    for (const uint32_t word : {262164u, 262168u})
    {
        set(4, word, 0);
        // Each dimension is emptied alone and then restored, so either one being zero is enough to
        // accept the fragment. The call after the loop shows that the refusal returns with the
        // full grid.
        EXPECT_EQ(program(KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB, 0, &outside, failed, 1), ka_err_none) << word;
        set(4, word, 8);
    }
    EXPECT_EQ(program(KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB, 0, &outside, failed, 1), ka_err_not_found);
    uint16_t rows[8] = {};
    const ka_p2p_fragment_desc frame[2] = {inside, outside};
    // One fragment outside the grid fails the call for the whole frame, even though the other one
    // lies inside.
    EXPECT_EQ(frame_grid(KA_P2P_ISYS_KERNEL_ID_BLC_SENSOR_TYPE_0, frame, 2, rows), ka_err_not_found);
    slot(2);
    // The global black level has no program section: the dispatcher's default, zeros and success.
    EXPECT_EQ(program(KA_P2P_ISYS_KERNEL_ID_BLC_GLOBAL, 0, &inside, out), ka_err_none);

    uint32_t entry[13] = {};
    set(4, 0, 1);
    // This entry has 13 words, so the 48 bytes that suit the other kernels here are too few. It is
    // filled even for a fragment whose program section was refused.
    ASSERT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB, 0, &outside, 52,
                                                entry, work),
              ka_err_none);
    const uint32_t expected[13] = {96, 96, 200, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1};
    for (uint32_t i = 0; i < 13; ++i)
        EXPECT_EQ(entry[i], expected[i]) << i;
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&h->params, KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB, 0, &outside, 48,
                                                entry, work),
              ka_err_not_found);
}

// ---- GDC3 ----------------------------------------------------------------------------------------------------

TEST_F(GridKernels, Gdc3RecordsOfTwoByTwoChromaCells)
{
    slot(30);
    set(30, 6168, 2);
    set(30, 6172, 2);
    // Values name their origin: 0x1000 * (plane + 1) + cell, with 0x80000 added for chroma. So
    // 0x3001 is luma plane 2, cell 1. The twelve luma planes of 42336 bytes end at 514224, exactly
    // where the chroma planes begin.
    for (uint32_t p = 0; p < 12; ++p)
        for (uint32_t k = 0; k < 8; ++k)
        {
            set(30, 6192 + 42336 * p + 4 * k, 0x1000 * (p + 1) + k);
            set(30, 514224 + 42336 * p + 4 * k, 0x80000 + 0x1000 * (p + 1) + k);
        }
    // Records are 64 bytes long. 2 x 2 chroma cells come with 8 luma cells, which makes 12
    // records, and the thirteenth serves as a guard.
    std::vector<uint8_t> out(13 * 64, 0xEE);
    ASSERT_EQ(ka_p2p_spatial_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_GDC3_COORDS, nullptr, 0,
                                                    out.data(), 13 * 64, 0),
              ka_err_none);
    EXPECT_EQ(u32_of(out.data(), 64), 0x1001u);         // record 1: luma cell 1, plane 0
    EXPECT_EQ(u32_of(out.data(), 64 + 12), 0x3001u);    // plane 2 in word 3
    EXPECT_EQ(u32_of(out.data(), 64 + 8), 0xEEEEEEEEu); // word 2 not written
    // Records run in groups of three, two luma cells and then one chroma cell, so chroma cell 3
    // ends the fourth group as record 11.
    EXPECT_EQ(u32_of(out.data(), 128), 0x81000u);       // record 2: chroma cell 0
    EXPECT_EQ(u32_of(out.data(), 11 * 64), 0x81003u);   // record 11: chroma cell 3
    EXPECT_EQ(out[12 * 64], 0xEE);                      // 12 records only

    // The configuration keeps the low 16 bits of its table entries.
    set(30, 12, static_cast<uint32_t>(-1));
    std::vector<uint8_t> config(3088, 0);
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_GDC3_CONFIG, 0, config.data(), 3088),
              ka_err_none);
    EXPECT_EQ(u16_of(config.data(), 16), 0xFFFF);

    // The inverse restores the records and the grid of the terminal.
    const std::vector<uint8_t> records(out.begin(), out.begin() + 12 * 64);
    // The record is wiped, grid size included, so the decoder must rebuild the dimensions from the
    // 4 x 2 grid in its arguments.
    slot(30);
    ASSERT_EQ(ka_p2p_spatial_param_in_decode_kernel(KA_P2P_PSYS_KERNEL_ID_GDC3_COORDS, 0, records.data(), 12 * 64, 4, 2,
                                                    0, &h->params),
              ka_err_none);
    EXPECT_EQ(get(30, 6168), 2u);
    EXPECT_EQ(get(30, 6176), 6u);
    EXPECT_EQ(get(30, 6192 + 42336 * 11 + 4 * 3), 0xC003u);
    EXPECT_EQ(get(30, 514224 + 4 * 3), 0x81003u);
}

TEST_F(GridKernels, Gdc3OneReadsTheNewestRecordWheneverItIsThere)
{
    slot(31);
    set(31, 6168, 1);
    set(31, 6172, 1);
    set(31, 6192, 0x31);
    std::vector<uint8_t> out(128, 0);
    ASSERT_EQ(ka_p2p_spatial_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_GDC3_1_COORDS, nullptr, 0,
                                                    out.data(), 128, 0),
              ka_err_none);
    EXPECT_EQ(u32_of(out.data(), 0), 0x31u);
    // Slot 31 stays published, but a record in slot 96 takes precedence. Word 0 changes from 0x31
    // to 0, and the value at byte 60 of the newer record's data comes out at byte 60 of the
    // section.
    slot(96);
    set(96, 6168, 1);
    set(96, 6172, 1);
    set(96, 6192 + 60, 0x96);
    ASSERT_EQ(ka_p2p_spatial_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_GDC3_1_COORDS, nullptr, 0,
                                                    out.data(), 128, 0),
              ka_err_none);
    EXPECT_EQ(u32_of(out.data(), 0), 0u);
    EXPECT_EQ(u32_of(out.data(), 60), 0x96u);
}

// ---- HDR statistics ------------------------------------------------------------------------------------------

TEST_F(GridKernels, HdrProgramWordOfALaterFragment)
{
    slot(48);
    // The kernel is given a pointer to one fragment, but the word for fragment 1 depends on the
    // end of fragment 0. The fragments must therefore lie in one array, in frame order.
    const ka_p2p_fragment_desc fragments[3] = {{1000, 480, 0, 0}, {1000, 480, 640, 0}, {640, 480, 0, 0}};
    struct row
    {
        uint32_t index;
        uint32_t word;
    };
    // (1000 - 1 + 0 - 640) / 64 = 5 blocks back into fragment 0.
    for (const row r : {row{0, 0}, row{1, 5 * 32}, row{2, 0}})
    {
        std::vector<uint8_t> out(8, 0xEE);
        ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1, 0, &fragments[r.index], out, r.index), ka_err_none);
        EXPECT_EQ(u32_of(out.data(), 0), r.word) << r.index;
        EXPECT_EQ(u32_of(out.data(), 4), 0u) << r.index;
    }
}

TEST_F(GridKernels, HdrFrameGrids)
{
    slot(48);
    set(48, 44, 30);
    set(48, 52, 40);
    set(48, 56, 200);
    set(48, 60, 50);
    set(48, 48, 100);
    const ka_p2p_fragment_desc fragments[2] = {{1000, 480, 0, 0}, {1000, 480, 900, 0}};
    uint16_t rows[8] = {};
    ASSERT_EQ(frame_grid(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBS_OUT, fragments, 2, rows), ka_err_none);
    // This output counts at half resolution: a start of 900 becomes 450 and a width of 1000
    // becomes 500, while the 30 rows come straight from byte 44.
    EXPECT_EQ(rows[4], 450);
    EXPECT_EQ(rows[6], 500);
    EXPECT_EQ(rows[7], 30);
    // 242: P = ((200 >> 2) + 0) << 5 = 1600; two fragments take half, rounded up to 32.
    ASSERT_EQ(frame_grid(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT, fragments, 2, rows), ka_err_none);
    EXPECT_EQ(rows[0], 0);
    // Half of 1600 is 800, already a multiple of 32, so the rounding changes nothing here.
    EXPECT_EQ(rows[2], 800);
    EXPECT_EQ(rows[4], (50 + 900) >> 1); // half the overlap of 100 added to the start
    EXPECT_EQ(rows[7], 50);
    ASSERT_EQ(frame_grid(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT, fragments, 1, rows), ka_err_none);
    EXPECT_EQ(rows[2], 1600);
    // 61: whole 8-pixel cells, fragment 1 after the 125 columns of fragment 0.
    ASSERT_EQ(frame_grid(KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT, fragments, 2, rows), ka_err_none);
    // Although 125 whole cells would fit into 1000 pixels, the result is the 100 columns from byte
    // 48 of the record.
    EXPECT_EQ(rows[2], 100);
    EXPECT_EQ(rows[3], 40);
    set(48, 16, 4);
    EXPECT_EQ(frame_grid(KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT, fragments, 2, rows), ka_err_not_found);
}

// ---- DRC -----------------------------------------------------------------------------------------------------

class DrcKernels : public GridKernels
{
  protected:
    // The two grids have room for 133584 entries each: the first ends at 4136 + 4 * 133584 =
    // 538472, where the second begins, and the second ends at the width word. Without the limit in
    // the loop, a larger grid would overwrite that layout. The bits above 16 in the values check
    // that the encoder drops them.
    void grid(uint32_t w, uint32_t hgt)
    {
        slot(44);
        set(44, 1072808, w);
        set(44, 1072812, hgt);
        for (uint32_t i = 0; i < w * hgt && i < 133584; ++i)
        {
            set(44, 4136 + 4 * i, 0x70000 + i);
            set(44, 538472 + 4 * i, 0x90000 + 2 * i);
        }
    }
    // The vector's length becomes the section size. The context is needed for section 0, which
    // reads a decoded plane; sections 1 and 2 take their data from the record and get a null one
    // here.
    ka_err spatial(ka_p2p_kernel_id id, uint32_t section, void *context, std::vector<uint8_t> &out, uint32_t stride)
    {
        return ka_p2p_spatial_param_in_encode_kernel(&h->params, id, context, section, out.data(),
                                                     static_cast<uint32_t>(out.size()), stride);
    }
};

TEST_F(DrcKernels, GridRowsLeaveTheRestOfTheStrideUntouched)
{
    grid(10, 3);
    for (const uint32_t stride : {64u, 65u})
    {
        // The spare byte past three rows of 64 keeps the buffer long enough when the odd stride is
        // passed.
        std::vector<uint8_t> out(64 * 3 + 1, 0xEE);
        ASSERT_EQ(spatial(KA_P2P_PSYS_KERNEL_ID_DRC, 1, nullptr, out, stride), ka_err_none) << stride;
        // Row 1, column 9 is cell 19, the last of its row. A row fills 20 bytes, so bytes 20 to 63
        // of the stride must keep their fill.
        EXPECT_EQ(u16_of(out.data(), 64 + 2 * 9), 19) << stride; // an odd stride is used as the even one below
        EXPECT_EQ(out[64 + 20], 0xEE) << stride;
        EXPECT_EQ(out[63], 0xEE) << stride;
    }
    // Section 2 from the second grid, through the other generation.
    std::vector<uint8_t> out(64 * 3, 0);
    ASSERT_EQ(spatial(KA_P2P_PSYS_KERNEL_ID_DRC_1, 2, nullptr, out, 64), ka_err_none);
    EXPECT_EQ(u16_of(out.data(), 128 + 2), 2 * 21);
}

TEST_F(DrcKernels, GridCopiesRefuseWhatTheSectionOrTheRecordCannotHold)
{
    struct row
    {
        uint32_t width, height, stride, size;
        ka_err expected;
    };
    // Encoding asks for height * stride bytes: 191 is refused although the last cell would end at
    // byte 148. A grid of 484 x 276 fills the 133584 entries exactly, while 485 columns exceed
    // them. A stride of 18 cannot hold a row of 20 bytes.
    for (const row r : {row{10, 3, 64, 192, ka_err_none}, row{10, 3, 64, 191, ka_err_not_found},
                        row{484, 276, 968, 968 * 276, ka_err_none}, row{485, 276, 970, 970 * 276, ka_err_not_found},
                        row{10, 3, 18, 54, ka_err_not_found}})
    {
        grid(r.width, r.height);
        std::vector<uint8_t> out(r.size, 0xEE);
        EXPECT_EQ(spatial(KA_P2P_PSYS_KERNEL_ID_DRC, 1, nullptr, out, r.stride), r.expected)
            << r.width << "x" << r.height << " stride " << r.stride << " in " << r.size;
        if (r.expected != ka_err_none)
        {
            EXPECT_EQ(out[0], 0xEE);
        }
    }
}

TEST_F(DrcKernels, YdrcDecodeThenSpatialEncodeReturnsThePlane)
{
    std::vector<uint8_t> context(KA_P2P_WORK_BUFFER_SIZE, 0);
    slot(48);
    set(48, 28, 1); // eight cells per block
    // The cache is set up for the 10 x 3 grid before the decoder uses it.
    ka_p2p_reset_decode_cache_kernel(KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT, 10, 3, &h->cache);
    std::vector<uint8_t> stats(128 * 3, 0);
    std::vector<uint16_t> expected;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 10; ++c)
        {
            const uint32_t m = c < 8 ? 8 : 2, j = c % 8;
            const uint16_t v = static_cast<uint16_t>(0x4000 + 16 * r + c);
            // Blocks of eight cells lie 64 bytes apart within a row of 128. Row 1, column 9 is
            // therefore written at 128 + 64 + 2 = 194, with the value 0x4019.
            std::memcpy(stats.data() + 128 * r + 64 * (c / 8) + 2 * j, &v, 2); // sub-array 0
            (void)m;
            expected.push_back(v);
        }
    // The decoder leaves the plane in the context, which is all that links the statistics to the
    // section 0 encoder below.
    ASSERT_EQ(ka_p2p_spatial_param_out_decode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT, 0,
                                                     stats.data(), static_cast<uint32_t>(stats.size()), 128, 10, 3,
                                                     &h->cache, context.data()),
              ka_err_none);
    grid(10, 3);
    // A stride of 20 packs the rows without gaps and 64 leaves padding; the cells must come out
    // the same either way.
    for (const uint32_t stride : {20u, 64u})
    {
        std::vector<uint8_t> out(stride * 3, 0);
        ASSERT_EQ(spatial(KA_P2P_PSYS_KERNEL_ID_DRC, 0, context.data(), out, stride), ka_err_none);
        for (uint32_t k = 0; k < 30; ++k)
            EXPECT_EQ(u16_of(out.data(), (k / 10) * stride + 2 * (k % 10)), expected[k]) << stride << " cell " << k;
    }
    // A section short of the last row is cleared from that row on; without a context it is cleared whole.
    std::vector<uint8_t> out(64 * 2 + 10, 0xEE);
    ASSERT_EQ(spatial(KA_P2P_PSYS_KERNEL_ID_DRC, 0, context.data(), out, 64), ka_err_none);
    EXPECT_EQ(u16_of(out.data(), 64), expected[10]);
    EXPECT_EQ(out[128], 0);
    EXPECT_EQ(out[137], 0);
    std::vector<uint8_t> contiguous(59, 0xEE);
    ASSERT_EQ(spatial(KA_P2P_PSYS_KERNEL_ID_DRC, 0, context.data(), contiguous, 20), ka_err_none);
    EXPECT_EQ(contiguous[0], 0);
    ASSERT_EQ(spatial(KA_P2P_PSYS_KERNEL_ID_DRC, 0, nullptr, out, 64), ka_err_none);
    EXPECT_EQ(out[0], 0);
}

TEST_F(DrcKernels, ControlsTablesProgramAndFrameGrid)
{
    grid(40, 20);
    set(44, 4, 16);
    set(44, 1072820, static_cast<uint32_t>(-2));
    set(44, 8 + 4 * 300, 0x1234);
    // The different fills make the comparison stronger: the sections can be equal only if the
    // encoder writes every byte of both.
    std::vector<uint8_t> t1(2240, 0), t3(2240, 0xFF);
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_DRC, 1, t1.data(), 2240), ka_err_none);
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_PSYS_KERNEL_ID_DRC, 3, t3.data(), 2240), ka_err_none);
    EXPECT_EQ(t1, t3);
    EXPECT_EQ(u16_of(t1.data(), 2 * 1024), 0xFFFE);
    EXPECT_EQ(u16_of(t1.data(), 2 * 300), 0x1234);

    const ka_p2p_fragment_desc fragment = {640, 480, 600, 0};
    std::vector<uint8_t> word(8, 0xEE);
    ASSERT_EQ(program(KA_P2P_PSYS_KERNEL_ID_DRC_1, 0, &fragment, word), ka_err_none);
    // Columns are aligned down to multiples of 32, and the word holds the distance from there to
    // the fragment's first cell: 37 - 32 = 5.
    EXPECT_EQ(u32_of(word.data(), 0), 5u); // 600 / 16 = 37, aligned start 32
    EXPECT_EQ(u32_of(word.data(), 4), 0u);
    uint16_t rows[4] = {};
    ASSERT_EQ(frame_grid(KA_P2P_PSYS_KERNEL_ID_DRC_1, &fragment, 1, rows), ka_err_none);
    EXPECT_EQ(rows[0], 32);
    EXPECT_EQ(rows[1], 0);
    EXPECT_EQ(rows[2], 64); // (1255 / 16 + 1) - 32 + 31 = 78, truncated to 64
    // The rows are not aligned like the columns: (480 + 15) / 16 = 30 cells, plus one, gives 31.
    EXPECT_EQ(rows[3], 31);
    // The first generation calculates grid points, which leave its 40 columns here.
    EXPECT_EQ(frame_grid(KA_P2P_PSYS_KERNEL_ID_DRC, &fragment, 1, rows), ka_err_none);
}

TEST_F(DrcKernels, SpatialInverseWidensRowsBackIntoTheGrid)
{
    grid(10, 3);
    std::vector<uint8_t> out(64 * 3, 0);
    ASSERT_EQ(spatial(KA_P2P_PSYS_KERNEL_ID_DRC, 2, nullptr, out, 64), ka_err_none);
    slot(44);
    ASSERT_EQ(
        ka_p2p_spatial_param_in_decode_kernel(KA_P2P_PSYS_KERNEL_ID_DRC, 2, out.data(), 192, 10, 3, 64, &h->params),
        ka_err_none);
    EXPECT_EQ(get(44, 1072808), 10u);
    // Cell 29 is the last of the grid. It returns as 58 without the 0x90000 it had at first, since
    // the section carries only the low 16 bits.
    EXPECT_EQ(get(44, 538472 + 4 * 29), 2u * 29);
    // The last row needs 2 x 64 + 20 bytes of the section.
    EXPECT_EQ(
        ka_p2p_spatial_param_in_decode_kernel(KA_P2P_PSYS_KERNEL_ID_DRC, 2, out.data(), 148, 10, 3, 64, &h->params),
        ka_err_none);
    // Unlike the encoder, the decoder does not need the padding after the last row, so 148 bytes
    // pass where encoding demands 192.
    EXPECT_EQ(
        ka_p2p_spatial_param_in_decode_kernel(KA_P2P_PSYS_KERNEL_ID_DRC, 2, out.data(), 147, 10, 3, 64, &h->params),
        ka_err_not_found);
}

} // namespace

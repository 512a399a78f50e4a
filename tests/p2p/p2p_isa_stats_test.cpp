// The ISA statistics units (white balance 190, AE 199, focus 200), lens shading (266, 267) and TNR 6.0 (185)
// through their kernel records: decoders into the decode-cache blocks with their capacity limits, program words
// and fragment entries of the grid placed on fragments, spatial sizes, and the parameter sections with their
// inverse decoders.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_stats_grid.h"
#include "p2p_param_fixture.h"
#include "psys/psys_kernel_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <vector>

namespace
{

constexpr ka_p2p_kernel_id AWB = KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS;
constexpr ka_p2p_kernel_id AE = KA_P2P_ISA_KERNEL_ID_AE_STATISTICS;
constexpr ka_p2p_kernel_id AF = KA_P2P_ISA_KERNEL_ID_AF_STATISTICS;
constexpr ka_p2p_kernel_id LSC = KA_P2P_ISA_KERNEL_ID_LSC_HDR;
constexpr ka_p2p_kernel_id LSC_GRID = KA_P2P_ISA_KERNEL_ID_LSC_HDR_GRID;
constexpr ka_p2p_kernel_id TNR = KA_P2P_PSA_KERNEL_ID_TNR_6_0;

// Indices into the handle's parameter table. Both lens shading kernels read the one record in
// LSC_SLOT, while TNR needs all three of the slots on the next line.
constexpr uint32_t AWB_SLOT = 118, AE_SLOT = 125, AF_SLOT = 126, LSC_SLOT = 121;
constexpr uint32_t MRC_SLOT = 113, TNR_TABLE_SLOT = 114, TNR_SLOT = 115;

uint32_t u32_of(const void *p, uint64_t at)
{
    // Copying avoids an unaligned read, since offsets into byte buffers need not suit a 32-bit
    // load.
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(p) + at, 4);
    return v;
}

uint16_t u16_of(const void *p, uint64_t at)
{
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(p) + at, 2);
    return v;
}

// Shared setup for the kernel tests. The handle's parameter table points into the vectors held
// here, so a record has to be created with slot() before set() or get() touches it, and its vector
// must not be resized afterwards.
class IsaKernels : public ::testing::Test
{
  public:
    p2p_handle_ptr h;
    std::vector<std::vector<uint8_t>> slots = std::vector<std::vector<uint8_t>>(KA_P2P_N_PARAM_SLOTS);
    // Grid placement per fragment, kept between program calls. A test either fills an entry itself
    // or lets an earlier fragment's encode leave it for the next one.
    ka_p2p_grid_rect rects[KA_P2P_MAX_FRAGMENTS] = {};

    // Creates the record zeroed at its full payload size and installs it. Calling it again clears
    // what was set before.
    uint8_t *slot(uint32_t s)
    {
        slots[s].assign(ka_p2p_slot_payload_size(s), 0);
        h->params.slots[s] = slots[s].data();
        return slots[s].data();
    }
    void set(uint32_t s, uint32_t at, uint32_t v)
    {
        // The position is a byte offset into the record, not a word index.
        ka_p2p_store_u32(slots[s].data() + at, v);
    }
    uint32_t get(uint32_t s, uint32_t at) const
    {
        return u32_of(slots[s].data(), at);
    }
    const ka_p2p_kernel_ops &ops(ka_p2p_kernel_id id) const
    {
        return h->kernels[id].ops;
    }
    // The kernel's decode-cache block, created as the core creates it before a decode pass.
    uint8_t *block(ka_p2p_kernel_id id, uint32_t width, uint32_t height)
    {
        EXPECT_EQ(ka_err_none, ka_p2p_reset_decode_cache_kernel(id, width, height, &h->cache));
        // Any ID other than white balance or focus yields the AE block.
        const uint32_t index = id == AWB ? KA_P2P_CACHE_AWB : id == AF ? KA_P2P_CACHE_AF : KA_P2P_CACHE_AE;
        return h->cache.blocks[index];
    }
    ka_err decode(ka_p2p_kernel_id id, uint32_t section, const std::vector<uint8_t> &bytes, uint32_t stride,
                  uint32_t width, uint32_t height)
    {
        // An empty vector is passed as a null pointer, which is how the tests reach the null
        // source path.
        return ops(id).spatial_out_decode(h, id, section, bytes.empty() ? nullptr : bytes.data(),
                                          static_cast<uint32_t>(bytes.size()), stride, width, height, &h->cache,
                                          nullptr);
    }
    ka_err program(ka_p2p_kernel_id id, uint32_t section, const ka_p2p_fragment_desc &f, std::vector<uint8_t> &out,
                   uint32_t index = 0)
    {
        // The index names the fragment being encoded and so selects its entry in rects.
        return ops(id).program_encode(&h->params, id, section, &f, out.data(), static_cast<uint32_t>(out.size()), 0,
                                      rects, index);
    }
};

// Cell n's value j in the sections written here.
uint16_t value_of(uint32_t n, uint32_t j)
{
    // Starts at 1 so that a written value is never mistaken for a cleared entry. The largest grid
    // here, 97 by 72, ends at cell 6983, whose values still fit sixteen bits.
    return static_cast<uint16_t>(n * 8 + j + 1);
}

// Cells of `bytes` bytes of a grid, rows `stride` apart, the gap after each row's cells filled with 0xEE.
std::vector<uint8_t> cells(uint32_t width, uint32_t height, uint32_t stride, uint32_t bytes,
                           uint32_t (*value)(uint32_t n, uint32_t byte))
{
    std::vector<uint8_t> out(static_cast<size_t>(stride) * height, 0xEE);
    // The cell number runs on from row to row and takes no account of the stride: with width 3,
    // the first cell of row 1 is number 3 wherever its bytes lie.
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            for (uint32_t b = 0; b < bytes; ++b)
                out[static_cast<size_t>(r) * stride + c * bytes + b] = static_cast<uint8_t>(value(r * width + c, b));
    return out;
}

uint32_t u16_cells(uint32_t n, uint32_t byte)
{
    // Two bytes make one value, low byte first, so bytes 0 and 1 belong to value 0 and bytes 6 and
    // 7 to value 3.
    const uint16_t v = value_of(n, byte / 2);
    return byte % 2 ? v >> 8 : v & 0xFF;
}

uint32_t byte_cells(uint32_t n, uint32_t byte)
{
    // Unique only over 32 cells, after which the byte wraps. The one grid that uses it has 8 cells
    // and values 1 to 64.
    return (n * 8 + byte + 1) & 0xFF;
}

uint32_t count_cells(uint32_t n, uint32_t)
{
    return (n * 3 + 1) & 0xFF;
}

uint32_t awb_value(const uint8_t *b, uint32_t plane, uint32_t n)
{
    // The block starts with a 16-byte header, followed by eight planes of 27648 bytes, which is 96
    // by 72 cells of four bytes. Entry 6912 of a plane is therefore entry 0 of the next.
    return u32_of(b, 16 + 27648 * plane + 4 * n);
}

uint32_t awb_count(const uint8_t *b, uint32_t plane, uint32_t entry)
{
    // The counts begin where the eight value planes end, 16 + 8 * 27648 = 221200. Cell n is held
    // in plane n % 4 at entry n / 4, with 1728 entries per plane, and the fourth plane ends at the
    // block's 248848 bytes.
    return u32_of(b, 221200 + 6912 * plane + 4 * entry);
}

uint32_t af_value(const uint8_t *b, uint32_t plane, uint32_t n)
{
    // Seven planes of 1024 entries, one per cell of a 32 by 32 grid, follow the 16-byte header and
    // end at byte 28688.
    return u32_of(b, 16 + 4096 * plane + 4 * n);
}

// ---- White balance -------------------------------------------------------------------------------------------

TEST_F(IsaKernels, WhiteBalanceGridFillsTheBlockToItsLastCell)
{
    slot(AWB_SLOT);
    uint8_t *b = block(AWB, 96, 72);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(102u, u32_of(b, 0));
    EXPECT_EQ(248848u, u32_of(b, 4));
    EXPECT_EQ(96u, u32_of(b, 8));
    EXPECT_EQ(72u, u32_of(b, 12));
    const uint32_t stride = ops(AWB).spatial_out_stride(&h->params, 8, AWB);
    EXPECT_EQ(0u, stride); // the payload's grid is 0 x 0
    // The decoder takes size and stride from its arguments, so it works although the record's own
    // grid is empty. A row is 96 * 8 = 768 bytes, and 96 one-byte counts are padded to 128.
    ASSERT_EQ(ka_err_none, decode(AWB, 0, cells(96, 72, 768, 8, u16_cells), 768, 96, 72));
    ASSERT_EQ(ka_err_none, decode(AWB, 1, cells(96, 72, 128, 1, count_cells), 128, 96, 72));
    // The first and last cell of row 0, the first of row 1 and the last of the grid, so a slip at
    // a row change would show.
    for (uint32_t n : {0u, 95u, 96u, 6911u})
        for (uint32_t j = 0; j < 4; ++j)
            EXPECT_EQ(value_of(n, j), awb_value(b, j, n)) << n << " " << j;
    // The sixteen-bit layout leaves the byte planes 4 to 7 zero.
    for (uint32_t j = 4; j < 8; ++j)
        for (uint32_t n : {0u, 6911u})
            EXPECT_EQ(0u, awb_value(b, j, n));
    // Cell 6911 goes to plane 3, entry 1727, because 6911 % 4 is 3 and 6911 / 4 is 1727. Cell 4
    // goes to plane 0, entry 1.
    EXPECT_EQ(count_cells(6911, 0), awb_count(b, 3, 1727));
    EXPECT_EQ(count_cells(6910, 0), awb_count(b, 2, 1727));
    EXPECT_EQ(count_cells(4, 0), awb_count(b, 0, 1));
}

TEST_F(IsaKernels, WhiteBalancePatternFlagReadsEightBytesPerCell)
{
    slot(AWB_SLOT);
    set(AWB_SLOT, 180, 1);
    uint8_t *b = block(AWB, 4, 2);
    // With the word at byte 180 set, each of a cell's eight bytes becomes a value in its own
    // plane, instead of each pair forming a sixteen-bit value.
    ASSERT_EQ(ka_err_none, decode(AWB, 0, cells(4, 2, 64, 8, byte_cells), 64, 4, 2));
    for (uint32_t n = 0; n < 8; ++n)
        for (uint32_t j = 0; j < 8; ++j)
            EXPECT_EQ(byte_cells(n, j), awb_value(b, j, n)) << n << " " << j;
}

TEST_F(IsaKernels, WhiteBalanceStrideGapIsSkippedAndTheCellIndexRunsOn)
{
    slot(AWB_SLOT);
    uint8_t *b = block(AWB, 3, 3);
    // Rows of 24 bytes of cells in a 64-byte stride: the 0xEE gap is never a value.
    ASSERT_EQ(ka_err_none, decode(AWB, 0, cells(3, 3, 64, 8, u16_cells), 64, 3, 3));
    for (uint32_t n = 0; n < 9; ++n)
        EXPECT_EQ(value_of(n, 0), awb_value(b, 0, n)) << n;
    // Nine cells fill entries 0 to 8. Entry 9 still holds the zero the block was created with, so
    // nothing from the gap was stored after the last cell.
    EXPECT_EQ(0u, awb_value(b, 0, 9));
}

TEST_F(IsaKernels, WhiteBalanceGridPastTheBlockStopsAtItsCapacity)
{
    slot(AWB_SLOT);
    // 97 by 72 is 6984 cells, 72 more than a plane holds.
    uint8_t *b = block(AWB, 97, 72);
    ASSERT_EQ(ka_err_none, decode(AWB, 0, cells(97, 72, 776, 8, u16_cells), 776, 97, 72));
    ASSERT_EQ(ka_err_none, decode(AWB, 1, cells(97, 72, 128, 1, count_cells), 128, 97, 72));
    EXPECT_EQ(value_of(6911, 0), awb_value(b, 0, 6911));
    // Cell 6,912 would land on entry 0 of value plane 1 and its count on entry 0 of count plane 1: both keep what
    // cells 0 and 1 put there.
    EXPECT_EQ(value_of(0, 1), awb_value(b, 1, 0));
    EXPECT_EQ(value_of(0, 0), awb_value(b, 0, 0));
    EXPECT_EQ(count_cells(6911, 0), awb_count(b, 3, 1727));
    // Cell 1's count is 4. The count of cell 6912 is 1, so an overrun from plane 0 would change
    // this entry.
    EXPECT_EQ(count_cells(1, 0), awb_count(b, 1, 0));
}

TEST_F(IsaKernels, WhiteBalanceReadsNothingPastTheSection)
{
    slot(AWB_SLOT);
    uint8_t *b = block(AWB, 4, 4);
    // A row has 4 * 8 = 32 bytes of cells in a stride of 64. The last row may end after its cells,
    // so 3 * 64 + 32 = 224 bytes are enough and 223 are not.
    struct row
    {
        const char *name;
        uint32_t size;
        bool decoded;
    } rows[] = {{"rows_times_stride", 64 * 4, true},
                {"last_row_to_its_last_cell", 64 * 3 + 32, true},
                {"one_byte_short", 64 * 3 + 31, false}};
    for (const row &r : rows)
    {
        std::vector<uint8_t> section = cells(4, 4, 64, 8, u16_cells);
        section.resize(r.size);
        // Clears value plane 0, so that cell 15 cannot pass on the value left by the previous
        // case.
        std::memset(b + 16, 0, 27648);
        decode(AWB, 0, section, 64, 4, 4);
        EXPECT_EQ(r.decoded ? value_of(15, 0) : 0u, awb_value(b, 0, 15)) << r.name;
    }
}

// ---- Focus ---------------------------------------------------------------------------------------------------

TEST_F(IsaKernels, FocusGridFillsSevenPlanesAndDropsTheFourthValueOfSectionOne)
{
    slot(AF_SLOT);
    uint8_t *b = block(AF, 32, 32);
    EXPECT_EQ(101u, u32_of(b, 0));
    EXPECT_EQ(28688u, u32_of(b, 4));
    ASSERT_EQ(ka_err_none, decode(AF, 0, cells(32, 32, 256, 8, u16_cells), 256, 32, 32));
    ASSERT_EQ(ka_err_none, decode(AF, 1, cells(32, 32, 256, 8, u16_cells), 256, 32, 32));
    for (uint32_t n : {0u, 31u, 32u, 1023u})
    {
        for (uint32_t p = 0; p < 4; ++p)
            EXPECT_EQ(value_of(n, p), af_value(b, p, n)) << n << " " << p;
        // Section 1 carries four values per cell but supplies planes 4 to 6 only. A fourth plane
        // would begin at byte 28688, just past the block.
        for (uint32_t p = 0; p < 3; ++p)
            EXPECT_EQ(value_of(n, p), af_value(b, 4 + p, n)) << n << " " << p;
    }
}

TEST_F(IsaKernels, FocusGridPastTheBlockStopsAtItsCapacity)
{
    slot(AF_SLOT);
    uint8_t *b = block(AF, 33, 32);
    // 33 cells take 264 bytes, padded to 320. The grid has 1056 cells, 32 more than a plane can
    // take.
    ASSERT_EQ(ka_err_none, decode(AF, 0, cells(33, 32, 320, 8, u16_cells), 320, 33, 32));
    ASSERT_EQ(ka_err_none, decode(AF, 1, cells(33, 32, 320, 8, u16_cells), 320, 33, 32));
    EXPECT_EQ(value_of(1023, 0), af_value(b, 0, 1023));
    // Cell 1024 of plane 0 would land here with 8193, and the entry has to keep cell 0's value of
    // 2.
    EXPECT_EQ(value_of(0, 1), af_value(b, 1, 0));
    EXPECT_EQ(value_of(1023, 2), af_value(b, 6, 1023));
}

TEST_F(IsaKernels, FocusNullSourceOrNoRowsLeaveTheBlockAsCreated)
{
    slot(AF_SLOT);
    uint8_t *b = block(AF, 32, 32);
    // A copy of the whole block, header included, to prove that neither call below changes a byte.
    const std::vector<uint8_t> created(b, b + 28688);
    // A null source is an error, whereas a grid of no rows succeeds and does nothing.
    EXPECT_NE(ka_err_none, decode(AF, 0, {}, 256, 32, 32));
    EXPECT_EQ(ka_err_none, decode(AF, 0, cells(32, 1, 256, 8, u16_cells), 256, 32, 0));
    EXPECT_EQ(created, std::vector<uint8_t>(b, b + 28688));
}

// ---- AE ------------------------------------------------------------------------------------------------------

// Weight of grid cell n in the tables written here.
uint32_t weight_of(uint32_t n)
{
    // Kept to four bits, the width of a weight in the encoded section.
    return (n * 5 + 3) & 15;
}

void weights(IsaKernels &t, uint32_t cells, uint32_t (*w)(uint32_t))
{
    // The record holds eight tables of 96 words, and neighbouring cells go to neighbouring tables:
    // cell 41 is word 5 of table 1, at byte 404. The limit of 768 matters because the grid width
    // is stored right behind the tables, at byte 3072.
    for (uint32_t n = 0; n < cells && n < 768; ++n)
        t.set(AE_SLOT, 384 * (n % 8) + 4 * (n / 8), w(n));
}

TEST_F(IsaKernels, AeWeightsOfTheFragmentsCellsRowByRow)
{
    slot(AE_SLOT);
    set(AE_SLOT, 3072, 16);
    set(AE_SLOT, 3088, 1);
    weights(*this, 768, weight_of);
    // Fragment 1 starts at column 4, row 2 and takes 8 columns by 2 rows. In a grid 16 wide those
    // are cells 36 to 43 and 52 to 59.
    rects[1] = {4, 2, 8, 2};
    std::vector<uint8_t> out(384, 0xAA);
    ASSERT_EQ(ka_err_none, program(AE, 1, {64, 64, 0, 0}, out, 1));
    for (uint32_t word = 0; word < 2; ++word)
    {
        uint32_t expected = 0;
        // Eight weights share a word, the first cell in the lowest four bits. Word 0 starts with
        // cell 36, whose weight is 183 & 15 = 7.
        for (uint32_t k = 0; k < 8; ++k)
            expected |= weight_of((2 + word) * 16 + 4 + k) << (4 * k);
        EXPECT_EQ(expected, u32_of(out.data(), 4 * word)) << word;
    }
    // The buffer was filled with 0xAA, so zeros here show that the encoder clears the words past
    // the fragment's cells.
    for (uint32_t at = 8; at < 384; at += 4)
        ASSERT_EQ(0u, u32_of(out.data(), at)) << at;
}

TEST_F(IsaKernels, AeWeightsStopAtTheSectionAndPastTheTables)
{
    slot(AE_SLOT);
    set(AE_SLOT, 3072, 40);
    set(AE_SLOT, 3088, 1);
    weights(*this, 768, [](uint32_t) { return 15u; });
    // The section's 384 bytes hold 768 weights, so 800 cells fill all 96 words and no more. A rect
    // on row 19 covers cells 760 to 799: the first eight have weights and fill one word, and the
    // others count as zero.
    struct row
    {
        const char *name;
        ka_p2p_grid_rect rect;
        uint32_t words_set; // leading words all 0xFFFFFFFF, the rest 0
    } rows[] = {
        {"800_cells_stop_at_768", {0, 0, 40, 20}, 96},
        {"cell_767_has_a_weight_768_none", {0, 19, 40, 1}, 1},
    };
    for (const row &r : rows)
    {
        rects[0] = r.rect;
        std::vector<uint8_t> out(384);
        ASSERT_EQ(ka_err_none, program(AE, 1, {640, 640, 0, 0}, out));
        for (uint32_t w = 0; w < 96; ++w)
            ASSERT_EQ(w < r.words_set ? 0xFFFFFFFFu : 0u, u32_of(out.data(), 4 * w)) << r.name << " " << w;
    }
}

TEST_F(IsaKernels, AeHistogramsSumOverFragmentsAndRefuseAShortSection)
{
    // AE needs no grid size. Its block is an 8-byte header and eight histograms of 256 words, 8200
    // bytes in all.
    uint8_t *b = block(AE, 0, 0);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(103u, u32_of(b, 0));
    EXPECT_EQ(8200u, u32_of(b, 4));
    std::vector<uint8_t> first(8192), second(8192);
    // Histogram 3, bin 17. The two sections add 5 and 7, which gives the 12 expected below once
    // the second word's upper bits are dropped.
    ka_p2p_store_u32(first.data() + 1024 * 3 + 4 * 17, 5);
    ka_p2p_store_u32(second.data() + 1024 * 3 + 4 * 17, 0xAB000007); // the top 8 bits are not a count
    // The last bin of the last histogram, to show that the sum covers the whole section.
    ka_p2p_store_u32(second.data() + 8188, 9);
    ka_p2p_3a_stat_ae_param_out_decode(0, first.data(), 8192, &h->cache);
    ka_p2p_3a_stat_ae_param_out_decode(0, second.data(), 8192, &h->cache);
    EXPECT_EQ(12u, u32_of(b, 8 + 1024 * 3 + 4 * 17));
    EXPECT_EQ(9u, u32_of(b, 8 + 8188));
    // A section one byte short of the eight histograms adds nothing; another section neither.
    ka_p2p_3a_stat_ae_param_out_decode(0, second.data(), 8191, &h->cache);
    ka_p2p_3a_stat_ae_param_out_decode(1, second.data(), 8192, &h->cache);
    EXPECT_EQ(12u, u32_of(b, 8 + 1024 * 3 + 4 * 17));
}

TEST_F(IsaKernels, DisabledAeEncodesSectionZeroWithZeroGeometryAndLaysOutNoWeights)
{
    slot(AE_SLOT);
    set(AE_SLOT, 3072, 16);
    set(AE_SLOT, 3076, 8);
    set(AE_SLOT, 3080, 5);
    set(AE_SLOT, 3084, 5);
    // A record alone makes the kernel present; the word at byte 3088, still zero, keeps it
    // disabled. Section 0 has to be programmed even then, and section 1 is not.
    EXPECT_TRUE(ka_p2p_kernel_has_params(h, AE));
    EXPECT_FALSE(ka_p2p_kernel_is_enabled(h, AE));
    EXPECT_TRUE(ka_p2p_program_always(h, AE, 0));
    EXPECT_FALSE(ka_p2p_program_always(h, AE, 1));
    std::vector<uint8_t> out(12, 0xFF);
    ASSERT_EQ(ka_err_none, program(AE, 0, {640, 480, 0, 0}, out));
    // Bits 0 to 5 and 8 to 12 are cleared as the geometry fields. The remaining bits keep the
    // destination's ones, so the encoder merges into the word rather than replacing it.
    EXPECT_EQ(0xFFFFFFFFu & ~0x1F3Fu, u32_of(out.data(), 0));
    EXPECT_EQ(0u, u32_of(out.data(), 4));
    EXPECT_EQ(0u, u32_of(out.data(), 8));
}

// ---- Program words and fragment entries ----------------------------------------------------------------------

TEST_F(IsaKernels, WhiteBalanceLastColumnIsComputedInSixteenBitsThenCutToFourteen)
{
    slot(AWB_SLOT);
    for (const auto &[at, v] : {std::pair{0u, 127u}, {4u, 2u}, {8u, 7u}, {12u, 4u}, {20u, 1u}, {28u, 200u}})
        set(AWB_SLOT, at, v);
    // The fragment is wide enough for the grid's last column, 16455, so the result is shaped by
    // the field width and not by clipping to the fragment.
    std::vector<uint8_t> out(12);
    ASSERT_EQ(ka_err_none, program(AWB, 0, {16500, 64, 0, 0}, out));
    EXPECT_EQ(127u, u32_of(out.data(), 0) & 0x7F);
    EXPECT_EQ(2u, (u32_of(out.data(), 0) >> 8) & 0x7F);
    EXPECT_EQ(200u, u32_of(out.data(), 4) & 0x3FFF);
    // 127 cells of 128 columns starting at 200 end at 16256 - 1 + 200 = 16455, which is 71 after
    // the cut to fourteen bits.
    EXPECT_EQ(((127u << 7) - 1 + 200) & 0x3FFF, u32_of(out.data(), 8) & 0x3FFF);
    EXPECT_EQ(31u, u32_of(out.data(), 8) >> 16); // (2 << 4) - 1
    // The inverse puts the placement back into the grid words.
    ASSERT_EQ(ka_err_none, ops(AWB).program_decode(AWB, 0, out.data(), 12, &h->params));
    EXPECT_EQ(200u, get(AWB_SLOT, 28));
    EXPECT_EQ(((127u << 7) - 1 + 200) & 0x3FFF, get(AWB_SLOT, 36));
    // This word was not set above, so the 1 comes from the decoder.
    EXPECT_EQ(1u, get(AWB_SLOT, 16));
}

// Two fragments sharing columns 896 to 1023: the program of fragment 1 leaves out what fragment 0's rect owns, its
// entry does not.
TEST_F(IsaKernels, SecondFragmentsEntryIgnoresTheFirstItsProgramDoesNot)
{
    for (const auto &[id, s, enable] : {std::tuple{AWB, AWB_SLOT, 20u}, {AF, AF_SLOT, 24u}})
    {
        slot(s);
        for (const auto &[at, v] : {std::pair{0u, 30u}, {4u, 16u}, {8u, 6u}, {12u, 6u}})
            set(s, at, v);
        set(s, enable, 1);
        // With cells 64 columns wide, fragment 0 covers cells 0 to 15. Fragment 1 starts at 896 /
        // 64 = 14 and reaches the grid's last cell, 29.
        const ka_p2p_fragment_desc f0 = {1024, 1024, 0, 0}, f1 = {1024, 1024, 896, 0};
        // Removes the placements left by the previous unit, which would otherwise be taken for
        // fragments of this one.
        std::memset(rects, 0, sizeof rects);
        std::vector<uint8_t> p0(12), p1(12);
        // Fragment 0 has to be encoded first: its placement is stored in rects, and fragment 1
        // reads it there to leave out the shared cells.
        ASSERT_EQ(ka_err_none, program(id, 0, f0, p0, 0));
        ASSERT_EQ(ka_err_none, program(id, 0, f1, p1, 1));
        EXPECT_EQ(16u, u32_of(p0.data(), 0) & 0x3F) << id;
        EXPECT_EQ(14u, u32_of(p1.data(), 0) & 0x3F) << id; // cells 16 to 29; fragment 0 owns 14 and 15
        std::vector<uint8_t> entry(48);
        // The entry function is given no rects, so it counts all 16 columns from cell 14 on.
        ASSERT_EQ(ka_err_none, ops(id).fragment_param(h, id, 2, 1, &f1, 48, entry.data()));
        const uint32_t expected[12] = {1024, 1024, 896, 0, 64, 64, 16, 16, 16, 1, 1, 16};
        for (uint32_t w = 0; w < 12; ++w)
            EXPECT_EQ(expected[w], u32_of(entry.data(), 4 * w)) << id << " word " << w;
    }
}

TEST_F(IsaKernels, DisabledUnitEntryHoldsTheFragmentAndOnes)
{
    slot(AWB_SLOT);
    set(AWB_SLOT, 0, 30);
    set(AWB_SLOT, 4, 16);
    // The fill shows that the zeros below are written, not left over. The grid set above is
    // ignored because the enable word is zero.
    std::vector<uint8_t> entry(48, 0xCC);
    const ka_p2p_fragment_desc f = {640, 480, 320, 16};
    ASSERT_EQ(ka_err_none, ops(AWB).fragment_param(h, AWB, 1, 0, &f, 48, entry.data()));
    const uint32_t expected[12] = {640, 480, 320, 16, 0, 0, 0, 0, 0, 1, 1, 0};
    for (uint32_t w = 0; w < 12; ++w)
        EXPECT_EQ(expected[w], u32_of(entry.data(), 4 * w)) << w;
}

// ---- Sizes of the spatial sections ---------------------------------------------------------------------------

TEST_F(IsaKernels, StatisticsSectionSizesAlignRowsTo64Bytes)
{
    slot(AWB_SLOT);
    slot(AF_SLOT);
    // The stride is the cells' bytes rounded up to 64, and the size is stride times height. Nine
    // cells of 8 bytes take 72, so the stride is 128 and three rows take 384 bytes.
    struct row
    {
        uint32_t width, height, bytes, stride, size;
    } rows[] = {{96, 72, 8, 768, 55296}, {96, 72, 1, 128, 9216}, {7, 3, 8, 64, 192},
                {8, 3, 8, 64, 192},      {9, 3, 8, 128, 384},    {0, 3, 8, 0, 0}};
    for (const row &r : rows)
        for (const auto &[id, s] : {std::pair{AWB, AWB_SLOT}, {AF, AF_SLOT}})
        {
            set(s, 0, r.width);
            set(s, 4, r.height);
            EXPECT_EQ(r.width, ops(id).grid_width(&h->params));
            EXPECT_EQ(r.stride, ops(id).spatial_out_stride(&h->params, r.bytes, id)) << r.width;
            EXPECT_EQ(r.size, ops(id).spatial_out_size(&h->params, r.bytes)) << r.width;
        }
    // A stride past 32 bits saturates, so that no layout can hold it.
    set(AWB_SLOT, 0, 0x40000000);
    // 0x40000000 cells of 8 bytes would need 2^33 bytes, which truncated to 32 bits would be a
    // harmless-looking stride of 0.
    EXPECT_EQ(UINT32_MAX, ops(AWB).spatial_out_stride(&h->params, 8, AWB));
}

// ---- Parameter sections --------------------------------------------------------------------------------------

struct param_case
{
    ka_p2p_kernel_id id;
    uint32_t section;
    uint32_t size;
    // The records filled before encoding; TNR needs all three to have parameters at all.
    std::vector<uint32_t> slots;
};

// Sizes are exact, and two tests depend on that: one round-trips the section, the other expects
// one byte more or less to be refused.
const param_case param_cases[] = {
    {AWB, 0, 48, {AWB_SLOT}},
    {AE, 0, 32, {AE_SLOT}},
    {AF, 0, 56, {AF_SLOT}},
    {AF, 1, 96, {AF_SLOT}},
    {LSC, 0, 184, {LSC_SLOT}},
    {TNR, 0, 2016, {MRC_SLOT, TNR_TABLE_SLOT, TNR_SLOT}},
    {TNR, 1, 36, {MRC_SLOT, TNR_TABLE_SLOT, TNR_SLOT}},
    {TNR, 2, 596, {MRC_SLOT, TNR_TABLE_SLOT, TNR_SLOT}},
    {TNR, 3, 440, {MRC_SLOT, TNR_TABLE_SLOT, TNR_SLOT}},
};

// Decoding a section and encoding it again gives the same bytes: every field goes back to where it came from.
TEST_F(IsaKernels, ParameterSectionsDecodeBackToWhatEncodesThem)
{
    // A fixed seed gives the same record contents on every run, so a failure can be repeated.
    std::mt19937 random(93);
    for (const param_case &c : param_cases)
    {
        for (uint32_t s : c.slots)
            for (uint8_t &byte : std::span(slot(s), slots[s].size()))
                byte = static_cast<uint8_t>(random());
        std::vector<uint8_t> first(c.size, 0), second(c.size, 0);
        ASSERT_EQ(ka_err_none, ops(c.id).param_in_encode(&h->params, c.section, first.data(), c.size)) << c.id;
        // Cleared so that the decoder has to restore the fields itself. Filling in place keeps the
        // storage that the handle's table points to.
        for (uint32_t s : c.slots)
            std::fill(slots[s].begin(), slots[s].end(), 0);
        ASSERT_EQ(ka_err_none, ops(c.id).param_in_decode(&h->params, c.section, first.data(), c.size)) << c.id;
        ASSERT_EQ(ka_err_none, ops(c.id).param_in_encode(&h->params, c.section, second.data(), c.size)) << c.id;
        // Sections are compared rather than records, because fields are narrower in a section than
        // in a record and the random upper bits do not survive.
        EXPECT_EQ(first, second) << c.id << " section " << c.section;
    }
}

TEST_F(IsaKernels, SectionsOfAnotherIndexOrSizeAreRefusedUntouched)
{
    for (const param_case &c : param_cases)
    {
        for (uint32_t s : c.slots)
            slot(s);
        for (const auto &[section, size] : {std::pair{c.section, c.size - 1}, {c.section, c.size + 1}, {7u, c.size}})
        {
            // One byte larger than the section, so the oversized case stays within the buffer and
            // a write to its last byte would be seen.
            std::vector<uint8_t> out(c.size + 1, 0x77);
            EXPECT_EQ(ka_err_not_found, ops(c.id).param_in_encode(&h->params, section, out.data(), size)) << c.id;
            EXPECT_EQ(std::vector<uint8_t>(c.size + 1, 0x77), out);
        }
    }
    slot(AWB_SLOT);
    std::vector<uint8_t> out(13, 0x77);
    EXPECT_EQ(ka_err_not_found, program(AWB, 0, {64, 64, 0, 0}, out));
    // Now the size is right and the section index is wrong, so each condition is tested by itself.
    out.resize(12);
    EXPECT_EQ(ka_err_not_found, program(AWB, 1, {64, 64, 0, 0}, out));
}

TEST_F(IsaKernels, ParameterFieldsLandInTheirBits)
{
    slot(AWB_SLOT);
    set(AWB_SLOT, 112, 0x7FFF); // threshold of colour ID 0
    set(AWB_SLOT, 116, 0xFFFF); // colour ID 1: 15 bits kept
    set(AWB_SLOT, 180, 1);
    std::vector<uint8_t> awb(48, 0);
    ASSERT_EQ(ka_err_none, ops(AWB).param_in_encode(&h->params, 0, awb.data(), 48));
    // The two thresholds share a word, colour ID 0 in the lower half. 0xFFFF is cut to 0x7FFF, so
    // bit 31 stays clear.
    EXPECT_EQ(0x7FFF7FFFu, u32_of(awb.data(), 32));
    EXPECT_EQ(1u << 24, u32_of(awb.data(), 0));

    slot(AF_SLOT);
    set(AF_SLOT, 20, 1); // first enable bit, unit itself off
    set(AF_SLOT, 196 + 28 * 6 + 20, 0x3AB);
    set(AF_SLOT, 220 + 28 * 6, 0x7FF);
    std::vector<uint8_t> af0(56, 0), af1(96, 0);
    ASSERT_EQ(ka_err_none, ops(AF).param_in_encode(&h->params, 0, af0.data(), 56));
    ASSERT_EQ(ka_err_none, ops(AF).param_in_encode(&h->params, 1, af1.data(), 96));
    // The enable bit is encoded from its own word, although the unit's main enable is zero.
    EXPECT_EQ(1u, u32_of(af0.data(), 0));
    // Group 6 is the last of seven. Groups are 28 bytes apart in the record and 12 in the section,
    // and the field keeps eight bits of 0x3AB.
    EXPECT_EQ(0xABu, af1[12 + 12 * 6 + 5]);
    EXPECT_EQ(0x3FFu, u32_of(af1.data(), 20 + 12 * 6));

    slot(LSC_SLOT);
    std::vector<uint8_t> lsc(184, 0);
    ASSERT_EQ(ka_err_none, ops(LSC).param_in_encode(&h->params, 0, lsc.data(), 184));
    EXPECT_EQ(1u << 8, u32_of(lsc.data(), 0)); // bypass 0: correction on
    set(LSC_SLOT, 262176, 1);
    ASSERT_EQ(ka_err_none, ops(LSC).param_in_encode(&h->params, 0, lsc.data(), 184));
    EXPECT_EQ(0u, u32_of(lsc.data(), 0));
    set(LSC_SLOT, 262176, 0);
    // The section still has bit 8 clear and the record's bypass was just reset to 0, so the 1 read
    // below proves that the decoder inverts the bit.
    ASSERT_EQ(ka_err_none, ops(LSC).param_in_decode(&h->params, 0, lsc.data(), 184));
    EXPECT_EQ(1u, get(LSC_SLOT, 262176));
}

// ---- Lens shading --------------------------------------------------------------------------------------------

class LensShading : public IsaKernels
{
  public:
    void grid(uint32_t type, uint32_t width, uint32_t height)
    {
        // Creates the record only once, because slot() would clear gains and bypass. Tests can
        // therefore change the grid without losing them.
        if (slots[LSC_SLOT].empty())
            slot(LSC_SLOT);
        set(LSC_SLOT, 0, type);
        set(LSC_SLOT, 262168, width);
        set(LSC_SLOT, 262172, height);
    }
    static uint32_t gain_at(uint32_t table, uint32_t r, uint32_t c)
    {
        // Sixteen tables of 64 by 64 words follow a 24-byte header. They end at byte 262168, where
        // the grid width is stored.
        return 24 + 16384 * table + 256 * r + 4 * c;
    }
    void gains()
    {
        for (uint32_t t = 0; t < 16; ++t)
            for (uint32_t r = 0; r < 64; ++r)
                for (uint32_t c = 0; c < 64; ++c)
                    set(LSC_SLOT, gain_at(t, r, c), 0x10000u | (t << 12 | r << 6 | c));
    }
    ka_err encode(std::vector<uint8_t> &out)
    {
        return ops(LSC_GRID).spatial_in_encode(&h->params, nullptr, 0, out.data(), static_cast<uint32_t>(out.size()),
                                               ops(LSC_GRID).spatial_in_stride(&h->params, 4, LSC_GRID));
    }
};

TEST_F(LensShading, StridesAndSizesBySensorType)
{
    // Rows are padded to 64 bytes, with two bytes per cell for type 0 and eight for type 1: 9
    // cells of type 1 take 72 bytes and get a stride of 128. Type 2 has a fixed stride of 1024,
    // and type 3 has no layout.
    struct row
    {
        uint32_t type, width, height, stride, size;
    } rows[] = {{2, 20, 3, 1024, 3072}, {0, 18, 2, 64, 128}, {0, 19, 2, 64, 128}, {0, 32, 1, 64, 64},
                {0, 34, 1, 128, 128},   {1, 8, 2, 64, 128},  {1, 9, 2, 128, 256}, {3, 20, 3, 0, 0}};
    for (const row &r : rows)
    {
        grid(r.type, r.width, r.height);
        EXPECT_EQ(r.stride, ops(LSC_GRID).spatial_in_stride(&h->params, 4, LSC_GRID)) << r.type << " " << r.width;
        EXPECT_EQ(r.size, ops(LSC_GRID).spatial_in_size(&h->params, 4)) << r.type << " " << r.width;
    }
    h->params.slots[LSC_SLOT] = nullptr;
    EXPECT_EQ(0u, ops(LSC_GRID).spatial_in_size(&h->params, 4));
}

TEST_F(LensShading, SixteenTablesSplitEachRowAtItsHalf)
{
    grid(2, 20, 2);
    gains();
    // Two rows of 1024 bytes. Tables 0 to 7 fill the first 512 bytes of a row and tables 8 to 15
    // the second, with 16 bytes per cell in each half.
    std::vector<uint8_t> out(2048, 0xEE);
    ASSERT_EQ(ka_err_none, encode(out));
    EXPECT_EQ(gain_at(0, 0, 0) ? (0u << 12 | 0 << 6 | 0) : 0, u16_of(out.data(), 0));
    EXPECT_EQ(7u << 12 | 0 << 6 | 19, u16_of(out.data(), 16 * 19 + 14));
    EXPECT_EQ(8u << 12 | 1 << 6 | 0, u16_of(out.data(), 1024 + 512));
    // Row 1, second half, cell 19, last of its eight tables: 1024 + 512 + 304 + 14 = byte 1854.
    EXPECT_EQ(15u << 12 | 1 << 6 | 19, u16_of(out.data(), 1024 + 512 + 16 * 19 + 14));
    EXPECT_EQ(0xEEEEu, u16_of(out.data(), 16 * 20)); // past the row's cells
}

TEST_F(LensShading, OneTableRowsAndAnOddWidthStayInTheirStride)
{
    for (const uint32_t width : {18u, 19u})
    {
        grid(0, width, 2);
        gains();
        std::vector<uint8_t> out(128, 0xEE);
        ASSERT_EQ(ka_err_none, encode(out)) << width;
        // Table 0 contributes no bits to the gain, so row and column alone are expected, two bytes
        // per cell.
        for (uint32_t r = 0; r < 2; ++r)
            for (uint32_t c = 0; c < width; ++c)
                ASSERT_EQ(r << 6 | c, u16_of(out.data(), 64 * r + 2 * c)) << width << " " << r << " " << c;
        EXPECT_EQ(0xEEEEu, u16_of(out.data(), 2 * width)); // the rest of row 0 is left alone
    }
}

TEST_F(LensShading, FourTablesTakeTables014And5)
{
    grid(1, 3, 1);
    gains();
    std::vector<uint8_t> out(64, 0);
    ASSERT_EQ(ka_err_none, encode(out));
    // Each cell holds the gains of these tables in this order. Cell 2's third gain comes from
    // table 4 and is 0x4002, at byte 20.
    const uint32_t tables[4] = {0, 1, 4, 5};
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(tables[i] << 12 | c, u16_of(out.data(), 8 * c + 2 * i)) << c << " " << i;
}

TEST_F(LensShading, GridsPastTheTablesOrTheSectionWriteNothing)
{
    // The tables limit a grid to 64 by 64. Type 2 is limited further to 32 columns, because 32
    // cells of 16 bytes already fill the 512-byte half of a row.
    struct row
    {
        const char *name;
        uint32_t type, width, height;
        int32_t shrink; // bytes taken off the section
        bool written;
    } rows[] = {
        {"64_by_64", 1, 64, 64, 0, true},       {"65_wide", 1, 65, 2, 0, false},
        {"65_high", 1, 8, 65, 0, false},        {"type_2_32_wide", 2, 32, 2, 0, true},
        {"type_2_33_wide", 2, 33, 2, 0, false}, {"section_one_byte_short", 1, 8, 2, 1, false},
        {"other_type", 3, 8, 2, 0, false},
    };
    for (const row &r : rows)
    {
        grid(r.type, r.width, r.height);
        // An unsupported type has size 0, so at least 64 bytes are provided; the refusal then
        // cannot be blamed on an empty buffer.
        const uint32_t size = std::max(ops(LSC_GRID).spatial_in_size(&h->params, 4), 64u) - r.shrink;
        std::vector<uint8_t> out(size, 0xEE);
        const ka_err status = encode(out);
        EXPECT_EQ(r.written ? ka_err_none : ka_err_not_found, status) << r.name;
        EXPECT_EQ(r.written, out != std::vector<uint8_t>(size, 0xEE)) << r.name;
    }
}

TEST_F(LensShading, GridDecodeIsTheInverseOfItsEncode)
{
    for (const uint32_t type : {0u, 1u, 2u})
    {
        grid(type, 16, 3);
        // Written anew for each type, so bit 16 is set again and its absence after decoding is the
        // decoder's work.
        gains();
        std::vector<uint8_t> out(ops(LSC_GRID).spatial_in_size(&h->params, 4));
        ASSERT_EQ(ka_err_none, encode(out));
        const uint32_t stride = ops(LSC_GRID).spatial_in_stride(&h->params, 4, LSC_GRID);
        ASSERT_EQ(ka_err_none, ops(LSC_GRID).spatial_in_decode(0, out.data(), static_cast<uint32_t>(out.size()), 16, 3,
                                                               stride, &h->params));
        // Gains come back without the bits above 16.
        EXPECT_EQ(2u << 6 | 15, get(LSC_SLOT, gain_at(0, 2, 15))) << type;
        // A stride too small for the cells reads nothing.
        EXPECT_EQ(ka_err_not_found, ops(LSC_GRID).spatial_in_decode(0, out.data(), static_cast<uint32_t>(out.size()),
                                                                    16, 3, 8, &h->params));
    }
}

TEST_F(LensShading, ProgramWordsEntryAndBypass)
{
    // Grid points: one column and row more than the fragment's cells.
    grid(1, 21, 13);
    // Cells are 2^6 = 64 columns by 2^7 = 128 rows, starting at 0. The fragment of 1280 by 1536
    // has 20 by 12 cells and therefore needs 21 by 13 points.
    for (const auto &[at, v] : {std::pair{4u, 6u}, {8u, 7u}, {12u, 0u}, {16u, 0u}})
        set(LSC_SLOT, at, v);
    EXPECT_TRUE(ops(LSC).is_enabled(&h->params));
    std::vector<uint8_t> out(8, 0);
    const ka_p2p_fragment_desc f = {1280, 1536, 0, 0};
    ASSERT_EQ(ka_err_none, ops(LSC).program_encode(&h->params, LSC, 0, &f, out.data(), 8, 0, rects, 0));
    EXPECT_EQ(7u << 4 | 6, out[2]);
    EXPECT_EQ(21u, out[0]);
    EXPECT_EQ(13u, out[1]);
    // One grid column short: the points do not fit, and the program is left alone.
    grid(1, 20, 13);
    std::vector<uint8_t> kept(8, 0x5A);
    EXPECT_EQ(ka_err_not_found, ops(LSC).program_encode(&h->params, LSC, 0, &f, kept.data(), 8, 0, rects, 0));
    EXPECT_EQ(std::vector<uint8_t>(8, 0x5A), kept);
    std::vector<uint8_t> failed(52, 0xCC);
    EXPECT_EQ(ka_err_not_found, ops(LSC).fragment_param(h, LSC, 1, 0, &f, 52, failed.data()));
    EXPECT_EQ(1280u, u32_of(failed.data(), 0)); // the entry is still written
    // The geometry is left at zero when the points do not fit. A caller has to go by the returned
    // status, since the fragment's size is there either way.
    EXPECT_EQ(0u, u32_of(failed.data(), 24));
    grid(1, 21, 13);
    std::vector<uint8_t> entry(52, 0xCC);
    ASSERT_EQ(ka_err_none, ops(LSC).fragment_param(h, LSC, 1, 0, &f, 52, entry.data()));
    EXPECT_EQ(64u, u32_of(entry.data(), 16));
    EXPECT_EQ(128u, u32_of(entry.data(), 20));
    EXPECT_EQ(out[0], u32_of(entry.data(), 24));
    EXPECT_EQ(1u, u32_of(entry.data(), 48)); // the sensor type
    // The entry is 13 words, 52 bytes, so the 48 bytes of a statistics entry are too few.
    EXPECT_EQ(ka_err_not_found, ops(LSC).fragment_param(h, LSC, 1, 0, &f, 48, entry.data()));

    // Bypassed: zero geometry and zero logarithms; the entry holds the fragment, zeros, the ones and the type.
    set(LSC_SLOT, 262176, 1);
    EXPECT_FALSE(ops(LSC).is_enabled(&h->params));
    std::fill(out.begin(), out.end(), 0xFF);
    ASSERT_EQ(ka_err_none, ops(LSC).program_encode(&h->params, LSC, 0, &f, out.data(), 8, 0, rects, 0));
    EXPECT_EQ(0u, u32_of(out.data(), 0));
    EXPECT_EQ(0x80008000u, u32_of(out.data(), 4)); // bits 15 and 31 are kept
    ASSERT_EQ(ka_err_none, ops(LSC).fragment_param(h, LSC, 1, 0, &f, 52, entry.data()));
    const uint32_t expected[13] = {1280, 1536, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1};
    for (uint32_t w = 0; w < 13; ++w)
        EXPECT_EQ(expected[w], u32_of(entry.data(), 4 * w)) << w;
}

TEST_F(LensShading, BypassedRecordSwitchesTheGridKernelOff)
{
    grid(1, 8, 8);
    uint32_t index = 0;
    // Finds the grid kernel's index in group 187. The assertion ends the test after 128 indices,
    // so a missing kernel cannot loop forever.
    while (h->pg_ops.get_kernel_id(187, index) != LSC_GRID)
        ASSERT_LT(++index, 128u);
    EXPECT_FALSE(ka_qmz_kernel_bitmap_is_set(ka_p2p_get_disabled_kernel_bitmap(h, 187), index));
    set(LSC_SLOT, 262176, 1);
    // Only the record's bypass changed between the two calls, so the bitmap follows the current
    // record.
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_set(ka_p2p_get_disabled_kernel_bitmap(h, 187), index));
}

// ---- TNR 6.0 -------------------------------------------------------------------------------------------------

class Tnr : public IsaKernels
{
  public:
    // The kernel has parameters only while all three records are present, so each test starts with
    // all of them, zeroed.
    void SetUp() override
    {
        slot(MRC_SLOT);
        slot(TNR_TABLE_SLOT);
        slot(TNR_SLOT);
    }
    ka_err program_all(uint32_t section, const ka_p2p_fragment_desc *f, uint32_t count, uint32_t index,
                       std::vector<uint8_t> &out)
    {
        // Unlike program(), this passes the whole fragment list with its count, plus the index of
        // the fragment to encode.
        return ops(TNR).program_encode_all(h, TNR, section, f, out.data(), static_cast<uint32_t>(out.size()), 0,
                                           nullptr, index, count);
    }
};

TEST_F(Tnr, NeedsAllThreeRecordsAndIsAlwaysActive)
{
    EXPECT_TRUE(ops(TNR).has_params(&h->params, TNR));
    EXPECT_TRUE(ops(TNR).is_enabled(&h->params));
    for (const uint32_t s : {MRC_SLOT, TNR_TABLE_SLOT, TNR_SLOT})
    {
        const uint8_t *kept = h->params.slots[s];
        h->params.slots[s] = nullptr;
        EXPECT_FALSE(ops(TNR).has_params(&h->params, TNR)) << s;
        // Put back so that the next round lacks exactly one record.
        h->params.slots[s] = kept;
    }
}

TEST_F(Tnr, FragmentWordsInSixteenBits)
{
    set(TNR_SLOT, 564, 0x1111);
    set(TNR_SLOT, 568, 0x2222);
    set(TNR_SLOT, 572, 0x3333);
    const ka_p2p_fragment_desc f[2] = {{1024, 512, 0, 0}, {640, 16, 1000, 4}};
    std::vector<uint8_t> out(24, 0xEE);
    ASSERT_EQ(ka_err_none, program_all(0, f, 2, 1, out));
    EXPECT_EQ(640u, u16_of(out.data(), 0));
    // 65520 is 0xFFF0, the sixteen-bit form of -16. The decoder stores it as 65520, without
    // extending the sign.
    EXPECT_EQ(65520u, u16_of(out.data(), 4));
    EXPECT_EQ(7u, u16_of(out.data(), 8));
    EXPECT_EQ(0x3333u, u16_of(out.data(), 20));
    EXPECT_EQ(0xEEEEu, u16_of(out.data(), 2)); // only the listed u16 are written
    ASSERT_EQ(ka_err_none, ops(TNR).program_decode(TNR, 0, out.data(), 24, &h->params));
    EXPECT_EQ(65520u, get(TNR_SLOT, 556));
    // The list has two fragments, so index 2 is past its end and is reported as a bad argument,
    // not as a section that was not found.
    EXPECT_EQ(ka_err_argument, program_all(0, f, 2, 2, out));
}

TEST_F(Tnr, ReferenceOffsetsKeepTheHighBits)
{
    set(MRC_SLOT, 348, 5);
    set(MRC_SLOT, 344, static_cast<uint32_t>(-3));
    const ka_p2p_fragment_desc f = {640, 480, 100, 10};
    std::vector<uint8_t> out(8, 0xFF);
    ASSERT_EQ(ka_err_none, program_all(1, &f, 1, 0, out));
    // The record's offset is added to the fragment's position, 5 + 100 and -3 + 10. The sum takes
    // the low 15 bits, and the 17 above keep the destination's ones.
    EXPECT_EQ(0xFFFF8000u | 105, u32_of(out.data(), 0));
    EXPECT_EQ(0xFFFF8000u | 7, u32_of(out.data(), 4));
    ka_p2p_store_u32(out.data() + 4, 0x7FFF); // -1 in 15 bits
    ASSERT_EQ(ka_err_none, ops(TNR).program_decode(TNR, 1, out.data(), 8, &h->params));
    // The decoder returns the sum as it was encoded, 105, because it has no fragment position to
    // subtract.
    EXPECT_EQ(105u, get(MRC_SLOT, 348));
    EXPECT_EQ(static_cast<uint32_t>(-1), get(MRC_SLOT, 344));
}

TEST_F(Tnr, GridOfFourPixelBlocksAndItsSizes)
{
    // Sizes are divided by 4 and rounded down, with negative ones giving 0. A width of 132 makes
    // 33 blocks of two bytes, 66 bytes, hence a stride of 128; with a height of 8 that is two rows
    // and 256 bytes.
    struct row
    {
        int32_t width, height;
        uint32_t grid_width, grid_height, stride, size;
    } rows[] = {
        {6, 16, 1, 4, 64, 256}, {128, 8, 32, 2, 64, 128}, {132, 8, 33, 2, 128, 256},          {-4, 8, 0, 2, 0, 0},
        {8, -1, 2, 0, 64, 0},   {-7, 8, 0, 2, 0, 0},      {1920, 1080, 480, 270, 960, 259200}};
    for (const row &r : rows)
    {
        set(TNR_SLOT, 568, static_cast<uint32_t>(r.width));
        set(TNR_SLOT, 572, static_cast<uint32_t>(r.height));
        EXPECT_EQ(r.grid_width, ops(TNR).grid_width(&h->params)) << r.width;
        EXPECT_EQ(r.grid_height, ops(TNR).grid_height(&h->params)) << r.height;
        EXPECT_EQ(r.stride, ops(TNR).spatial_in_stride(&h->params, 2, TNR)) << r.width;
        EXPECT_EQ(r.stride, ops(TNR).spatial_out_stride(&h->params, 2, TNR)) << r.width;
        EXPECT_EQ(r.size, ops(TNR).spatial_in_size(&h->params, 2)) << r.width;
        EXPECT_EQ(r.size, ops(TNR).spatial_out_size(&h->params, 2)) << r.width;
    }
}

TEST_F(Tnr, SignedValuesAndTheLastTableWords)
{
    set(TNR_SLOT, 296, static_cast<uint32_t>(-1));
    std::vector<uint8_t> s3(440, 0);
    ASSERT_EQ(ka_err_none, ops(TNR).param_in_encode(&h->params, 3, s3.data(), 440));
    // The value is stored in sixteen bits. Decoding extends the sign, so the record gets -1 back
    // and not 65535.
    EXPECT_EQ(0xFFFFu, u16_of(s3.data(), 184));
    set(TNR_SLOT, 296, 0);
    ASSERT_EQ(ka_err_none, ops(TNR).param_in_decode(&h->params, 3, s3.data(), 440));
    EXPECT_EQ(static_cast<uint32_t>(-1), get(TNR_SLOT, 296));

    // The last sixteen table entries, two bits each, share one word of the section. They end at
    // byte 92 + 4 * 2176 = 8796, where the next field starts.
    for (uint32_t n = 2160; n < 2176; ++n)
        set(TNR_TABLE_SLOT, 92 + 4 * n, n % 4);
    set(TNR_TABLE_SLOT, 8796, 1);
    std::vector<uint8_t> s2(596, 0);
    ASSERT_EQ(ka_err_none, ops(TNR).param_in_encode(&h->params, 2, s2.data(), 596));
    uint32_t expected = 0;
    // 2160 is a multiple of 4, so the entries run 0, 1, 2, 3 and the word is 0xE4E4E4E4.
    for (uint32_t j = 0; j < 16; ++j)
        expected |= ((2160 + j) % 4) << (2 * j);
    EXPECT_EQ(expected, u32_of(s2.data(), 4 * 147));
    EXPECT_EQ(1u, u32_of(s2.data(), 592));
    EXPECT_EQ(1u, s2[0]);
}

TEST_F(Tnr, FrameGridStopsAtTheFirstFragmentThatDoesNotFit)
{
    set(TNR_SLOT, 552, 160);
    set(TNR_SLOT, 556, 120);
    // In blocks of four pixels, each fragment is 80 wide and the second starts at 80, so together
    // they need exactly the 160 columns set above.
    const ka_p2p_fragment_desc f[2] = {{320, 480, 0, 0}, {320, 480, 320, 0}};
    // Four values per fragment, so fragment 1's begin at index 4.
    uint16_t rows[4 * KA_P2P_MAX_FRAGMENTS] = {};
    ASSERT_EQ(ka_err_none, ops(TNR).frame_grid(h, TNR, 2, f, rows));
    EXPECT_EQ(80u, rows[4 + 0]); // fragment 1 starts at block 80
    EXPECT_EQ(80u, rows[4 + 2]);
    set(TNR_SLOT, 552, 100);
    // With 100 columns fragment 0 still fits, but fragment 1 would reach column 160, and the whole
    // call fails.
    EXPECT_NE(ka_err_none, ops(TNR).frame_grid(h, TNR, 2, f, rows));
}

// ---- Records ---------------------------------------------------------------------------------------------------

// A kernel with operations of its own registers exactly those its row lists.
TEST_F(IsaKernels, OwnOperationsMatchTheRowsLetters)
{
    for (uint32_t r = 0; r < ka_p2p_registered_kernel_count; ++r)
    {
        const ka_p2p_registered_kernel &k = ka_p2p_registered_kernels[r];
        // Kernels without operations of their own are not compared.
        if (!k.own_ops)
            continue;
        // HE is added to the row's letters because the registered operations are expected to
        // include it even where the row does not list it. Comparing text makes a failure show the
        // differing letters.
        EXPECT_EQ(ka_p2p_kernel_ops_text(k.ops | KA_P2P_OPS_HE),
                  ka_p2p_kernel_ops_text(ka_p2p_kernel_ops_letters(h->kernels[k.id].ops)))
            << ka_p2p_kernel_id_to_string(k.id);
    }
}

} // namespace

// The statistics decoders: sections written by a test writer from known cells, decoded into the decode-cache
// blocks the core places, with the bounds of every block and section on their limits and one step past them.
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

// A firmware section: lines `stride` bytes apart, cells written at their byte offsets.
struct stats_writer
{
    uint32_t stride;
    std::vector<uint8_t> bytes;
    stats_writer(uint32_t line_stride, uint32_t lines, uint8_t fill = 0)
        : stride(line_stride), bytes(static_cast<size_t>(line_stride) * lines, fill)
    {
    }
    // Copies the low `width` bytes of value, lowest first on a little-endian host, so width may be
    // at most 8. Nothing checks the position: line and offset must lie inside bytes.
    void put(uint32_t line, uint32_t offset, uint64_t value, uint32_t width)
    {
        std::memcpy(bytes.data() + static_cast<size_t>(line) * stride + offset, &value, width);
    }
    uint32_t size() const
    {
        return static_cast<uint32_t>(bytes.size());
    }
};

uint32_t u32_at(const uint8_t *p, uint64_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

uint16_t u16_at(const uint8_t *p, uint64_t at)
{
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
}

// Holds what a decode call needs: the handle, whose cache receives the blocks, and the memory
// behind the parameter slots. A test places a block, fills a slot if the kernel reads one, builds
// a section with stats_writer and decodes it, then checks the planes through the block pointer.
class StatsDecode : public ::testing::Test
{
  protected:
    p2p_handle_ptr h;
    // Owns the payloads that h->params points at. It gets its full length at once, so filling one
    // slot does not move the others.
    std::vector<std::vector<uint8_t>> slots = std::vector<std::vector<uint8_t>>(KA_P2P_N_PARAM_SLOTS);

    // Has the core place the kernel's block for a w x hgt grid and returns it; the caller must
    // pass the cache index that belongs to the kernel. The check is non-fatal, so after a failed
    // placement the pointer is still read from the cache.
    uint8_t *block(ka_p2p_kernel_id id, uint32_t w, uint32_t hgt, uint32_t index)
    {
        EXPECT_EQ(ka_p2p_reset_decode_cache_kernel(id, w, hgt, &h->cache), ka_err_none);
        return h->cache.blocks[index];
    }
    // Starts the slot from zeros on every call, so words must be written after it, and before the
    // decode that reads them.
    uint8_t *slot(uint32_t s)
    {
        slots[s].assign(ka_p2p_slot_payload_size(s), 0);
        h->params.slots[s] = slots[s].data();
        return slots[s].data();
    }
    ka_err decode(ka_p2p_kernel_id id, uint32_t section, const stats_writer &in, uint32_t w, uint32_t hgt,
                  void *context = nullptr)
    {
        return ka_p2p_spatial_param_out_decode_kernel(&h->params, id, section, in.bytes.data(), in.size(), in.stride, w,
                                                      hgt, &h->cache, context);
    }
};

// ---- Focus and white balance ---------------------------------------------------------------------------------

TEST_F(StatsDecode, FocusCellsSplitIntoTwelveBitPlanes)
{
    // Each plane takes twelve bits, from the low end: 0x123456789ABC gives 0xABC, 0x789, 0x456 and
    // 0x123 for planes 0 to 3, and section 1 goes on with planes 4 to 6. The planes start 16 bytes
    // into the block and take 4096 bytes, 1024 entries, each. Only cell 1 is written, so entry 0
    // must stay 0.
    uint8_t *b = block(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, 2, 1, KA_P2P_CACHE_AF);
    stats_writer s0(16, 1), s1(16, 1);
    s0.put(0, 8, 0x123456789ABCull, 8);
    s1.put(0, 8, 0x0000FEDCBA987ull, 8);
    ASSERT_EQ(decode(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, 0, s0, 2, 1), ka_err_none);
    ASSERT_EQ(decode(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, 1, s1, 2, 1), ka_err_none);
    const uint32_t expected[7] = {0xABC, 0x789, 0x456, 0x123, 0x987, 0xCBA, 0xFED};
    for (uint32_t p = 0; p < 7; ++p)
    {
        EXPECT_EQ(u32_at(b, 16 + 4096 * p + 4), expected[p]) << "plane " << p;
        EXPECT_EQ(u32_at(b, 16 + 4096 * p), 0u) << "plane " << p;
    }
}

TEST_F(StatsDecode, FocusWritesNoEntryPastItsPlanes)
{
    // 1,024 cells fill plane 3 to its end; a 1,025th would land on plane 4's first entry.
    for (const uint32_t rows : {32u, 33u})
    {
        ka_p2p_decode_cache_output out;
        ka_p2p_get_decode_cache(h, &out);
        uint8_t *b = block(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, 32, rows, KA_P2P_CACHE_AF);
        stats_writer s(32 * 8, rows);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < 32; ++c)
                s.put(r, 8 * c, 0x001000000000ull + r * 32 + c + 1, 8); // plane 3 holds 1, plane 0 the index
        // 32 x 33 = 1056 cells are 32 more than a plane holds, yet the call succeeds: the surplus
        // is dropped, not refused.
        ASSERT_EQ(decode(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, 0, s, 32, rows), ka_err_none);
        EXPECT_EQ(u32_at(b, 16 + 4096 * 3 + 4 * 1023), 1u) << rows;
        EXPECT_EQ(u32_at(b, 16 + 4096 * 4), 0u) << rows;
        EXPECT_EQ(u32_at(b, 16 + 4 * 1023), 1024u) << rows;
    }
}

TEST_F(StatsDecode, WhiteBalanceBytesGoToTheirPlanes)
{
    uint8_t *b = block(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 3, 2, KA_P2P_CACHE_AWB);
    stats_writer s(3 * 8 + 5, 2); // lines with padding
    s.put(1, 16, 0x8877665544332211ull, 8);
    ASSERT_EQ(decode(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 0, s, 3, 2), ka_err_none);
    for (uint32_t p = 0; p < 8; ++p)
        EXPECT_EQ(u32_at(b, 16 + 27648 * p + 4 * 5), 0x11u * (p + 1)) << "plane " << p;
}

TEST_F(StatsDecode, WhiteBalanceSectionOneDealsBytesToFourPlanes)
{
    uint8_t *b = block(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 10, 5, KA_P2P_CACHE_AWB);
    stats_writer s(10, 5, 0x5A);
    ASSERT_EQ(decode(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 1, s, 10, 5), ka_err_none);
    // These planes follow the eight of section 0, at 16 + 8 x 27648 = 221200, and are 6912 bytes
    // or 1728 entries long. 10 x 5 = 50 bytes dealt four ways leave two over, so the first two
    // planes get 13 and the others 12.
    const uint32_t offsets[4] = {221200, 228112, 235024, 241936};
    const uint32_t expected[4] = {13, 13, 12, 12};
    for (uint32_t p = 0; p < 4; ++p)
    {
        uint32_t filled = 0;
        for (uint32_t e = 0; e < 1728; ++e)
            filled += u32_at(b, offsets[p] + 4 * e) == 0x5A;
        EXPECT_EQ(filled, expected[p]) << "plane " << 8 + p;
    }
}

// A section must hold every line the grid reads: exactly that many bytes decode, one fewer writes nothing.
TEST_F(StatsDecode, ShortSectionsAreRefusedWhole)
{
    struct row
    {
        ka_p2p_kernel_id id;
        uint32_t section, cell_bytes, cache, first_value;
    };
    for (const row r : {row{KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 0, 8, KA_P2P_CACHE_AWB, 0x7F},
                        row{KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 1, 1, KA_P2P_CACHE_AWB, 0x7F},
                        row{KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, 0, 8, KA_P2P_CACHE_AF, 0xF7F}})
        for (const uint32_t cut : {0u, 1u})
        {
            ka_p2p_decode_cache_output out;
            ka_p2p_get_decode_cache(h, &out);
            // The cut run expects 0 where the run before it wrote its values, so the block has to
            // come up cleared when it is placed again.
            uint8_t *b = block(r.id, 4, 3, r.cache);
            stats_writer s(4 * r.cell_bytes + 3, 3, 0x7F);
            // The last line needs no padding. For the 8-byte white balance cells the stride is 4 x
            // 8 + 3 = 35, so 2 x 35 + 32 = 102 bytes are enough and 101 are not.
            s.bytes.resize(2 * s.stride + 4 * r.cell_bytes - cut);
            EXPECT_EQ(decode(r.id, r.section, s, 4, 3), cut ? ka_err_not_found : ka_err_none) << r.id;
            const uint32_t first = r.section == 1 ? 221200 : 16;
            EXPECT_EQ(u32_at(b, first), cut ? 0u : r.first_value) << r.id << " section " << r.section;
        }
}

// ---- AE histograms -------------------------------------------------------------------------------------------

TEST_F(StatsDecode, AeHistogramsAddTheirLowTwentyFourBits)
{
    block(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE, 0, 0, KA_P2P_CACHE_AE);
    std::vector<uint32_t> first(2048, 0), second(2048, 0);
    first[300] = 10;
    second[300] = 15;
    // Only the low 24 bits count, so this adds 5. The decoder adds to what the block already
    // holds: bin 300 gets 10 from the first section and 15 from the second.
    second[2047] = 0x01000005;
    ka_p2p_3a_stat_ae_param_out_decode(0, first.data(), 8192, &h->cache);
    ka_p2p_3a_stat_ae_param_out_decode(0, second.data(), 8192, &h->cache);
    const uint8_t *bins = h->cache.blocks[KA_P2P_CACHE_AE] + 8;
    EXPECT_EQ(u32_at(bins, 4 * 300), 25u);
    EXPECT_EQ(u32_at(bins, 4 * 2047), 5u);
}

TEST_F(StatsDecode, AeSectionShortOfEightHistogramsAddsNothing)
{
    block(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE, 0, 0, KA_P2P_CACHE_AE);
    // Eight histograms of 256 four-byte bins take 8192 bytes. Had the call with 8191 added
    // anything, the full section after it would leave more than 3 in the first bin.
    std::vector<uint32_t> bins_in(2048, 3);
    ka_p2p_3a_stat_ae_param_out_decode(0, bins_in.data(), 8191, &h->cache);
    const uint8_t *bins = h->cache.blocks[KA_P2P_CACHE_AE] + 8;
    EXPECT_EQ(u32_at(bins, 0), 0u);
    ka_p2p_3a_stat_ae_param_out_decode(0, bins_in.data(), 8192, &h->cache);
    EXPECT_EQ(u32_at(bins, 0), 3u);
    EXPECT_EQ(u32_at(bins, 4 * 2047), 3u);
    // A section that really is short: nothing is read past its end.
    const std::vector<uint8_t> short_section(100, 1);
    ka_p2p_3a_stat_ae_param_out_decode(0, short_section.data(), 100, &h->cache);
    EXPECT_EQ(u32_at(bins, 0), 3u);
}

// ---- DVS -----------------------------------------------------------------------------------------------------

struct dvs_case
{
    ka_p2p_kernel_id id;
    uint32_t section;
};

class DvsMotion : public StatsDecode
{
  protected:
    // `rows` holds four values per fragment, counted in grid cells: first column, first row,
    // columns, rows. `count` is the number of fragments and has to fit both arrays.
    ka_err motion(ka_p2p_kernel_id id, uint32_t section, const stats_writer &s, uint32_t w, uint32_t hgt,
                  const ka_p2p_fragment_desc *fragments, const uint16_t *rows, uint32_t count)
    {
        return ka_p2p_spatial_param_out_decode_kernel_ex(id, section, s.bytes.data(), s.size(), s.stride, w, hgt, count,
                                                         fragments, rows, &h->cache, nullptr);
    }
};

TEST_F(DvsMotion, RecordsCarryTheFragmentStart)
{
    for (const dvs_case k :
         {dvs_case{KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L1, 0}, dvs_case{KA_P2P_PSYS_KERNEL_ID_DVS_2_MV_L1_OUT, 0},
          dvs_case{KA_P2P_PSYS_KERNEL_ID_DVS_L1_OUT, 1}})
    {
        ka_p2p_decode_cache_output out;
        ka_p2p_get_decode_cache(h, &out);
        uint8_t *b = block(k.id, 4, 2, KA_P2P_CACHE_DVS);
        stats_writer s(64, 2);
        // Cell (1, 2): coordinates with bits above 12 set, values above their widths.
        s.put(1, 32, 0xF005F004F003F002ull, 8);
        s.put(1, 40, 0xFFFF7FFF'FFFFFFFFull, 8);
        const ka_p2p_fragment_desc fragments[2] = {{100, 50, 0, 0}, {100, 50, 96, 8}};
        const uint16_t rows[8] = {0, 0, 2, 2, 2, 0, 2, 2};
        ASSERT_EQ(motion(k.id, k.section, s, 4, 2, fragments, rows, 2), ka_err_none) << k.id;
        // Level 1 starts at 32 + 28 x 154 = 4344, right behind the 154 records of level 0. A
        // record is seven 32-bit words.
        const uint8_t *record = b + 4344 + 28 * (1 * 4 + 2);
        // Column 2 belongs to the second fragment's block, so that fragment's start (96, 8) is
        // added: 0xF002 is cut to 2 and becomes 98, 0xF003 becomes 3 + 8 = 11. The values are cut
        // too, 0xFFFFFFFF to 28 bits and 0xFFFF to 3.
        const uint32_t expected[7] = {2 + 96, 3 + 8, 4 + 96, 5 + 8, 0x0FFFFFFF, 0x7FFF, 7};
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(u32_at(record, 4 * i), expected[i]) << k.id << " word " << i;
    }
}

TEST_F(DvsMotion, StrideAndSizeMustMatchTheGrid)
{
    const ka_p2p_fragment_desc fragment = {64, 64, 0, 0};
    const uint16_t rows[4] = {0, 0, 3, 2};
    // A cell takes 16 bytes, so 3 columns need a stride of exactly 48 and 2 lines exactly 96
    // bytes. Unlike the white balance sections, padding or surplus bytes are refused as well.
    struct row
    {
        uint32_t stride;
        int32_t size_delta;
        ka_err expected;
    };
    for (const row r : {row{48, 0, ka_err_none}, row{47, 0, ka_err_not_found}, row{48, -1, ka_err_not_found},
                        row{48, 1, ka_err_not_found}})
    {
        block(KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0, 3, 2, KA_P2P_CACHE_DVS);
        stats_writer s(r.stride, 2);
        s.bytes.resize(s.bytes.size() + r.size_delta);
        EXPECT_EQ(motion(KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0, 0, s, 3, 2, &fragment, rows, 1), r.expected)
            << r.stride << " " << r.size_delta;
    }
}

TEST_F(DvsMotion, LevelZeroHoldsRecordsUpTo153)
{
    uint8_t *b = block(KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0, 13, 12, KA_P2P_CACHE_DVS);
    // 13 x 12 = 156 cells are two more than level 0 can hold. Each carries its index plus 1, so
    // record 153 reads 154; cells 154 and 155 are dropped and the call still succeeds.
    stats_writer s(13 * 16, 12);
    for (uint32_t r = 0; r < 12; ++r)
        for (uint32_t c = 0; c < 13; ++c)
            s.put(r, 16 * c + 8, r * 13 + c + 1, 4);
    const ka_p2p_fragment_desc fragment = {1000, 1000, 0, 0};
    const uint16_t rows[4] = {0, 0, 13, 12};
    ASSERT_EQ(motion(KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0, 0, s, 13, 12, &fragment, rows, 1), ka_err_none);
    EXPECT_EQ(u32_at(b, 32 + 28 * 153 + 16), 154u);
    // Record 154 would be the first of level 1.
    EXPECT_EQ(u32_at(b, 4344 + 16), 0u);
}

TEST_F(DvsMotion, FragmentBlockOutsideTheGridWritesNothing)
{
    uint8_t *b = block(KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0, 4, 2, KA_P2P_CACHE_DVS);
    stats_writer s(64, 2, 0x11);
    const ka_p2p_fragment_desc fragments[2] = {{64, 64, 0, 0}, {64, 64, 64, 0}};
    const uint16_t rows[8] = {0, 0, 2, 2, 2, 0, 3, 2}; // the second reaches column 5 of 4
    // The first block would fit, but nothing of it may be written either, so the blocks have to be
    // checked before the first record goes out. Otherwise record 0 would read 0x01111111 here.
    EXPECT_EQ(motion(KA_P2P_PSYS_KERNEL_ID_DVS_2_STATS_L0, 0, s, 4, 2, fragments, rows, 2), ka_err_not_found);
    EXPECT_EQ(u32_at(b, 32 + 16), 0u);
}

TEST_F(StatsDecode, DvsLevelImageCopiesUpToTheLevelsCells)
{
    std::vector<uint8_t> levels(KA_P2P_DVS_LEVEL_BUFFER_SIZE, 0xCC);
    struct row
    {
        ka_p2p_kernel_id id;
        uint32_t stride, lines;
        bool copied;
    };
    for (const row r : {row{KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, 40, 154, true},
                        row{KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, 6161, 1, false},
                        row{KA_P2P_PSYS_KERNEL_ID_DVS_2_L2_OUT, 3400, 1, true},
                        row{KA_P2P_PSYS_KERNEL_ID_DVS_2_L2_OUT, 3401, 1, false}})
    {
        std::fill(levels.begin(), levels.end(), 0xCC);
        stats_writer s(r.stride, r.lines, 0x42);
        // Relies on the level kernels having consecutive ids. The levels lie back to back in the
        // buffer: level 2 starts at 6160 + 4800 = 10960.
        const uint32_t level = r.id - KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT;
        const uint32_t offset[3] = {0, 6160, 10960}, capacity[3] = {6160, 4800, 3400};
        // 40 x 154 = 6160 bytes just fill level 0, and 6161 are too many. An oversized image is
        // not an error: the call succeeds and the level holds 0 at both ends instead of the 0xCC
        // put there before.
        EXPECT_EQ(decode(r.id, 0, s, 1, r.lines, levels.data()), ka_err_none);
        EXPECT_EQ(levels[offset[level]], r.copied ? 0x42 : 0) << r.stride;
        EXPECT_EQ(levels[offset[level] + capacity[level] - 1], r.copied ? 0x42 : 0) << r.stride;
        // The next level is untouched either way.
        if (level < 2)
        {
            EXPECT_EQ(levels[offset[level + 1]], 0xCC);
        }
    }
    stats_writer s(40, 2);
    EXPECT_EQ(decode(KA_P2P_PSYS_KERNEL_ID_DVS_2_L0_OUT, 0, s, 1, 3, levels.data()), ka_err_not_found);
}

// ---- HDR statistics ------------------------------------------------------------------------------------------

// A firmware block of m cells: sub-array s element j is the u16 s x m + j.
void put_block(stats_writer &s, uint32_t line, uint32_t block, uint32_t m, uint32_t subs, uint16_t base)
{
    // Sub-arrays are packed by m, not by a fixed width: with m = 2, cell 1 of sub-array 3 is the
    // u16 at index 7. A value names its sub-array and cell, base + 16 x sub + j, so j must stay
    // below 16, and subs x m values must fit the 64 bytes of a block.
    for (uint32_t sub = 0; sub < subs; ++sub)
        for (uint32_t j = 0; j < m; ++j)
            s.put(line, 64 * block + 2 * (sub * m + j), base + 16 * sub + j, 2);
}

TEST_F(StatsDecode, HdrRgbyBlocksOfEightAndPlaneOrders)
{
    struct row
    {
        ka_p2p_kernel_id id;
        uint32_t planes[4]; // plane of sub-array s
    };
    for (const row r : {row{KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT, {2, 0, 1, 3}},
                        row{KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBY_OUT, {0, 2, 1, 3}}})
    {
        ka_p2p_decode_cache_output out;
        ka_p2p_get_decode_cache(h, &out);
        uint8_t *b = block(r.id, 10, 1, KA_P2P_CACHE_HDR_RGBY);
        stats_writer s(128, 1, 0xEE);
        // Ten cells make one full block of eight and a last block of two, which is packed with m =
        // 2. A decoder that still stepped by eight there would pick up the 0xEE filler.
        put_block(s, 0, 0, 8, 4, 0x100);
        put_block(s, 0, 1, 2, 4, 0x200);
        ASSERT_EQ(decode(r.id, 0, s, 10, 1), ka_err_none);
        for (uint32_t sub = 0; sub < 4; ++sub)
        {
            const uint32_t plane = 16 + 267168 * r.planes[sub];
            EXPECT_EQ(u16_at(b, plane + 2 * 7), 0x100 + 16 * sub + 7) << r.id << " sub " << sub;
            EXPECT_EQ(u16_at(b, plane + 2 * 8), 0x200 + 16 * sub) << r.id << " sub " << sub;
            EXPECT_EQ(u16_at(b, plane + 2 * 9), 0x200 + 16 * sub + 1) << r.id << " sub " << sub;
        }
    }
}

TEST_F(StatsDecode, HdrRgbsLevelThreeReadsOneCellPerBlock)
{
    struct row
    {
        ka_p2p_kernel_id id;
        uint32_t planes[3];
    };
    for (const row r : {row{KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT, {1, 0, 2}},
                        row{KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBS_OUT, {0, 1, 2}}})
    {
        ka_p2p_decode_cache_output out;
        ka_p2p_get_decode_cache(h, &out);
        // The word at offset 16 of slot 48 picks the cell format, and 3 means one cell per 64-byte
        // block, so three cells need a line of 192 bytes. It has to be in place before the decode
        // call.
        ka_p2p_store_u32(slot(48) + 16, 3);
        uint8_t *b = block(r.id, 3, 2, KA_P2P_CACHE_HDR_RGBS);
        stats_writer s(192, 2);
        for (uint32_t line = 0; line < 2; ++line)
            for (uint32_t c = 0; c < 3; ++c)
                put_block(s, line, c, 1, 4, static_cast<uint16_t>(0x1100 + 0x100 * (3 * line + c)));
        ASSERT_EQ(decode(r.id, 0, s, 3, 2), ka_err_none);
        // Sub-arrays 0 to 2 become 32-bit entries in planes of 27648 bytes. Sub-array 3 follows at
        // 16 + 3 x 27648 = 82960 as single bytes, so 0x1130 is stored as 0x30.
        const uint32_t offsets[3] = {16, 27664, 55312};
        for (uint32_t k = 0; k < 6; ++k)
        {
            for (uint32_t sub = 0; sub < 3; ++sub)
                EXPECT_EQ(u32_at(b, offsets[r.planes[sub]] + 4 * k), 0x1100u + 0x100 * k + 16 * sub) << k;
            EXPECT_EQ(b[82960 + k], 0x30) << k; // low byte of sub-array 3
        }
    }
}

// The grid must fit the planes and the cell-format words their tables: refused with nothing written beyond.
TEST_F(StatsDecode, HdrRefusesGridsAndFormatsOutsideItsTables)
{
    struct row
    {
        ka_p2p_kernel_id id;
        uint32_t cache, width, height, word, value;
        ka_err expected;
    };
    // 484 x 276 = 133584 cells fill an RGBY or YDRC plane exactly, and 96 x 72 = 6912 fill an RGBS
    // plane; the larger grids are refused. Format words are accepted up to 1 for YDRC and up to 3
    // for RGBS, and 0xFFFFFFFF must not slip through as a negative number.
    const row rows[] = {
        {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT, KA_P2P_CACHE_HDR_RGBY, 484, 276, 16, 0, ka_err_none},
        {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT, KA_P2P_CACHE_HDR_RGBY, 133585, 1, 16, 0, ka_err_not_found},
        {KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT, KA_P2P_CACHE_HDR_YDRC, 133584, 1 + 1, 28, 0, ka_err_not_found},
        {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT, KA_P2P_CACHE_HDR_YDRC, 484, 276, 28, 1, ka_err_none},
        {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT, KA_P2P_CACHE_HDR_YDRC, 4, 2, 28, 2, ka_err_not_found},
        {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT, KA_P2P_CACHE_HDR_YDRC, 4, 2, 28, 0xFFFFFFFF, ka_err_not_found},
        {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT, KA_P2P_CACHE_HDR_RGBS, 96, 72, 16, 3, ka_err_none},
        {KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT, KA_P2P_CACHE_HDR_RGBS, 6913, 1, 16, 3, ka_err_not_found},
        {KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBS_OUT, KA_P2P_CACHE_HDR_RGBS, 4, 2, 16, 4, ka_err_not_found},
    };
    for (const row &r : rows)
    {
        ka_p2p_decode_cache_output out;
        ka_p2p_get_decode_cache(h, &out);
        ka_p2p_store_u32(slot(48) + r.word, r.value);
        uint8_t *b = block(r.id, r.width, r.height, r.cache);
        ASSERT_NE(b, nullptr);
        // One full 64-byte block per cell: enough section for every cell format.
        stats_writer s(64 * r.width, r.height, 0x01);
        EXPECT_EQ(decode(r.id, 0, s, r.width, r.height), r.expected) << r.id << " " << r.width << "x" << r.height;
        EXPECT_EQ(b[16], r.expected == ka_err_none ? 0x01 : 0) << r.id;
    }
}

TEST_F(StatsDecode, HdrYdrcLastRowRepeatsAndTheContextGetsTheDecodedRows)
{
    std::vector<uint8_t> context(KA_P2P_WORK_BUFFER_SIZE, 0xAB);
    ka_p2p_store_u32(slot(48) + 28, 0); // four cells per block
    uint8_t *b = block(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT, 4, 3, KA_P2P_CACHE_HDR_YDRC);
    stats_writer s(64, 3);
    // Each line has its own base, so an entry shows which line it came from; a value from 0x3000
    // up would mean that the third line was read.
    put_block(s, 0, 0, 4, 2, 0x1000);
    put_block(s, 1, 0, 4, 2, 0x2000);
    put_block(s, 2, 0, 4, 2, 0x3000); // never read: the firmware delivers H - 1 rows
    ASSERT_EQ(decode(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT, 0, s, 4, 3, context.data()), ka_err_none);
    for (uint32_t c = 0; c < 4; ++c)
    {
        EXPECT_EQ(u16_at(b, 16 + 2 * (0 + c)), 0x1010 + c);     // plane 0 from sub-array 1
        EXPECT_EQ(u16_at(b, 267184 + 2 * (4 + c)), 0x2000 + c); // plane 1 from sub-array 0
        EXPECT_EQ(u16_at(b, 16 + 2 * (8 + c)), 0x2010 + c);     // row 2 repeats row 1
        EXPECT_EQ(u16_at(b, 267184 + 2 * (8 + c)), 0x2000 + c);
        // The context receives what plane 1 gets from sub-array 0, but only for the two decoded
        // rows. The repeated third row exists in the block alone, so the context keeps its 0xABAB
        // there.
        EXPECT_EQ(u16_at(context.data(), KA_P2P_YDRC_CONTEXT_OFFSET + 2 * (4 + c)), 0x2000 + c);
        EXPECT_EQ(u16_at(context.data(), KA_P2P_YDRC_CONTEXT_OFFSET + 2 * (8 + c)), 0xABAB);
    }
}

} // namespace

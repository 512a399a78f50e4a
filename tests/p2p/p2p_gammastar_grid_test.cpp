// The gamma-star grid: the per-fragment program words and user entry of kernel 85, the spatial rows and frame-grid
// entries of kernel 112, and the sizes the core answers for them.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/ka_p2p_rules.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr uint32_t SLOT = 75;
constexpr uint32_t ROWS = 56, COLUMNS = 60, BLOCK = 320, ROW_OFFSET = 324, COLUMN_OFFSET = 328, POINTS = 576;

uint32_t word_at(const std::vector<uint8_t> &bytes, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

struct grid
{
    uint32_t columns, rows, log2_block;
    int32_t column_offset = 0, row_offset = 0;
};

void set_grid(p2p_slot_records &r, const grid &g)
{
    r.set(SLOT, COLUMNS, g.columns);
    r.set(SLOT, ROWS, g.rows);
    r.set(SLOT, BLOCK, g.log2_block);
    r.set(SLOT, COLUMN_OFFSET, g.column_offset);
    r.set(SLOT, ROW_OFFSET, g.row_offset);
}

TEST(P2pGammaStarGrid, ProgramWordsPerFragment)
{
    const struct
    {
        const char *name;
        grid g;
        ka_p2p_fragment_desc fragment;
        uint32_t index;
        uint32_t rows, columns; // program fields
        uint8_t row_offset, column_offset;
        ka_p2p_grid_rect entry;
    } cases[] = {
        // A 640 x 480 frame in two 320-wide fragments on 64-pixel blocks: column 5 belongs to both.
        {"left half", {11, 9, 6}, {320, 480, 0, 0}, 0, 9, 6, 0, 0, {0, 0, 6, 9}},
        {"right half", {11, 9, 6}, {320, 480, 320, 0}, 1, 9, 6, 0, 0, {5, 0, 6, 9}},
        // 300 columns keep their low 8 bits.
        {"300 columns", {300, 2, 2}, {1196, 4, 0, 0}, 0, 2, 44, 0, 0, {0, 0, 300, 2}},
        // The first grid column lies 36 pixels before the fragment's first pixel.
        {"negative column offset", {11, 9, 6}, {320, 64, 100, 0}, 0, 2, 7, 0, 0xDC, {1, 0, 7, 2}},
        {"negative row offset", {11, 9, 6}, {64, 64, 0, 70}, 0, 3, 2, 0xFA, 0, {0, 1, 2, 3}},
        // The grid starts 16 pixels inside the fragment.
        {"grid inside", {11, 9, 6, 16, 8}, {64, 64, 0, 0}, 0, 2, 2, 8, 16, {0, 0, 2, 2}},
        {"last points on the grid", {11, 9, 6}, {640, 480, 0, 0}, 0, 9, 11, 0, 0, {0, 0, 11, 9}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r;
        set_grid(r, c.g);
        r.set(SLOT, 0, 1);
        r.set(SLOT, 24, 1);
        std::vector<uint8_t> d(8, 0xFF);
        ka_p2p_grid_rect work[KA_P2P_MAX_FRAGMENTS] = {};
        ASSERT_EQ(ka_p2p_gammastar_program_encode(&r.table, 0, &c.fragment, d.data(), 8, work, c.index), ka_err_none);
        const uint32_t w0 = word_at(d, 0), w1 = word_at(d, 4);
        EXPECT_EQ(w0 & 1, 1u);
        EXPECT_EQ((w0 >> 1) & 0x1FF, c.rows);
        EXPECT_EQ((w0 >> 10) & 0xFF, c.columns);
        EXPECT_EQ((w0 >> 18) & 0xF, c.g.log2_block);
        EXPECT_EQ((w0 >> 22) & 1, 1u);
        EXPECT_EQ(w0 >> 23, 0x1FFu) << "bits 23-31 kept";
        EXPECT_EQ(w1 & 0x1FFF, c.fragment.width);
        EXPECT_EQ((w1 >> 13) & 7, 7u) << "bits 13-15 kept";
        EXPECT_EQ(d[6], c.row_offset);
        EXPECT_EQ(d[7], c.column_offset);
        const ka_p2p_grid_rect &e = work[c.index];
        EXPECT_EQ(e.first_column, c.entry.first_column);
        EXPECT_EQ(e.first_row, c.entry.first_row);
        EXPECT_EQ(e.width, c.entry.width);
        EXPECT_EQ(e.height, c.entry.height);
    }
}

TEST(P2pGammaStarGrid, DisabledProgramKeepsItsGrid)
{
    p2p_slot_records r;
    set_grid(r, {11, 9, 6});
    std::vector<uint8_t> d(8, 0);
    const ka_p2p_fragment_desc f = {640, 480, 0, 0};
    ka_p2p_grid_rect work[KA_P2P_MAX_FRAGMENTS] = {};
    ASSERT_EQ(ka_p2p_gammastar_program_encode(&r.table, 0, &f, d.data(), 8, work, 0), ka_err_none);
    EXPECT_EQ(word_at(d, 0), 9u << 1 | 11u << 10 | 6u << 18);
}

TEST(P2pGammaStarGrid, ProgramRefusals)
{
    const struct
    {
        const char *name;
        uint32_t section, size;
        grid g;
        ka_p2p_fragment_desc fragment;
        ka_err status;
    } cases[] = {
        {"size 7", 0, 7, {11, 9, 6}, {640, 480, 0, 0}, ka_err_not_found},
        {"size 9", 0, 9, {11, 9, 6}, {640, 480, 0, 0}, ka_err_not_found},
        {"section 1", 1, 8, {11, 9, 6}, {640, 480, 0, 0}, ka_err_not_found},
        {"one column short", 0, 8, {10, 9, 6}, {640, 480, 0, 0}, ka_err_not_found},
        {"one row short", 0, 8, {11, 8, 6}, {640, 480, 0, 0}, ka_err_not_found},
        {"no grid", 0, 8, {0, 0, 6}, {640, 480, 0, 0}, ka_err_not_found},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r;
        set_grid(r, c.g);
        std::vector<uint8_t> d(c.size + 4, 0xEE);
        ka_p2p_grid_rect work[KA_P2P_MAX_FRAGMENTS] = {};
        EXPECT_EQ(ka_p2p_gammastar_program_encode(&r.table, c.section, &c.fragment, d.data(), c.size, work, 0),
                  c.status);
        EXPECT_EQ(d, std::vector<uint8_t>(c.size + 4, 0xEE));
    }
}

TEST(P2pGammaStarGrid, FragmentEntry)
{
    p2p_slot_records r;
    set_grid(r, {11, 9, 6});
    const ka_p2p_fragment_desc f = {320, 480, 320, 0};
    std::vector<uint8_t> e(48, 0xEE);
    ASSERT_EQ(ka_p2p_gammastar_fill_fragment_param(&r.table, 1, &f, e.data()), ka_err_none);
    const uint32_t expected[12] = {320, 480, 320, 0, 64, 64, 6, 9, 6, 1, 1, 9};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(word_at(e, 4 * i), expected[i]) << i;

    // Past the grid the entry stays as it was; without the record the operation answers 32.
    set_grid(r, {10, 9, 6});
    std::vector<uint8_t> kept(48, 0xEE);
    const ka_p2p_fragment_desc whole = {640, 480, 0, 0};
    EXPECT_EQ(ka_p2p_gammastar_fill_fragment_param(&r.table, 0, &whole, kept.data()), ka_err_not_found);
    EXPECT_EQ(kept, std::vector<uint8_t>(48, 0xEE));
    r.remove(SLOT);
    EXPECT_EQ(ka_p2p_gammastar_fill_fragment_param(&r.table, 0, &whole, kept.data()), ka_err_argument);
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&r.table, KA_P2P_PSYS_KERNEL_ID_GAMMASTAR, 0, &whole, 48, kept.data(),
                                                nullptr),
              ka_err_argument);
}

// Rows land at the stride; the bytes between a row's end and the next row keep what they held.
TEST(P2pGammaStarGrid, SpatialRowsAtTheStride)
{
    p2p_slot_records r;
    set_grid(r, {3, 2, 6});
    for (uint32_t b = 0; b < 6 * 44; ++b)
        r.payloads[SLOT][POINTS + b] = static_cast<uint8_t>(b + 1);
    const uint32_t stride = 192; // 132 bytes of a row rounded up to 64
    std::vector<uint8_t> d(2 * stride, 0xEE);
    ASSERT_EQ(ka_p2p_gammastar_grid_spatial_param_in_encode(&r.table, 0, d.data(), 2 * stride, stride), ka_err_none);
    for (uint32_t row = 0; row < 2; ++row)
    {
        for (uint32_t b = 0; b < 132; ++b)
            EXPECT_EQ(d[row * stride + b], static_cast<uint8_t>(row * 132 + b + 1)) << row << " " << b;
        for (uint32_t b = 132; b < stride; ++b)
            EXPECT_EQ(d[row * stride + b], 0xEE) << row << " " << b;
    }
}

TEST(P2pGammaStarGrid, SpatialRefusals)
{
    const struct
    {
        const char *name;
        uint32_t columns, rows, section;
        int64_t size_delta; // to rows x stride
        uint32_t stride;    // 0: the core's
        ka_err status;
    } cases[] = {
        {"exact", 3, 2, 0, 0, 0, ka_err_none},
        {"size one byte short", 3, 2, 0, -1, 0, ka_err_not_found},
        {"size one byte long", 3, 2, 0, 1, 0, ka_err_not_found},
        {"section 1", 3, 2, 1, 0, 0, ka_err_not_found},
        {"stride one byte under a row", 3, 2, 0, 0, 131, ka_err_not_found},
        {"stride a row", 3, 2, 0, 0, 132, ka_err_none},
        {"no rows", 3, 0, 0, 0, 0, ka_err_none},
        {"72500 points", 290, 250, 0, 0, 0, ka_err_none},
        {"72501 points", 24167, 3, 0, 0, 0, ka_err_not_found},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r;
        set_grid(r, {c.columns, c.rows, 6});
        const uint32_t stride = c.stride ? c.stride : (44 * c.columns + 63) / 64 * 64;
        const uint32_t size = static_cast<uint32_t>(int64_t{c.rows} * stride + c.size_delta);
        std::vector<uint8_t> d(size + 1, 0xEE);
        EXPECT_EQ(ka_p2p_gammastar_grid_spatial_param_in_encode(&r.table, c.section, d.data(), size, stride), c.status);
        if (c.status != ka_err_none || c.rows == 0)
        {
            EXPECT_EQ(d, std::vector<uint8_t>(size + 1, 0xEE));
        }
        EXPECT_EQ(d[size], 0xEE) << "nothing past the section";
    }
}

TEST(P2pGammaStarGrid, FrameGridStopsAtTheFirstMisfit)
{
    p2p_slot_records r;
    set_grid(r, {11, 9, 6});
    const ka_p2p_fragment_desc fragments[3] = {{320, 480, 0, 0}, {320, 480, 320, 0}, {384, 480, 320, 0}};
    ka_p2p_grid_rect table[KA_P2P_MAX_FRAGMENTS];
    std::memset(table, 0xEE, sizeof table);
    EXPECT_EQ(ka_p2p_gammastar_grid_frame_grid(&r.table, fragments, 2, table), ka_err_none);
    EXPECT_EQ(table[0].first_column, 0);
    EXPECT_EQ(table[0].width, 6);
    EXPECT_EQ(table[1].first_column, 5);
    EXPECT_EQ(table[1].width, 6);
    EXPECT_EQ(table[1].height, 9);
    // The third fragment needs column 11 of an 11-column grid: it is not placed, and the dispatcher answers 0.
    std::memset(table, 0xEE, sizeof table);
    EXPECT_EQ(ka_p2p_gammastar_grid_frame_grid(&r.table, fragments, 3, table), ka_err_not_found);
    EXPECT_EQ(table[2].first_column, 0xEEEE);
    EXPECT_EQ(ka_p2p_get_spatial_frame_grid(&r.table, KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID, fragments, 3, table),
              ka_err_none);
}

// The core lays out rows at 44 bytes a point rounded up to 64, and no section for a grid past the record's area.
TEST(P2pGammaStarGrid, CoreSectionSize)
{
    std::unique_ptr<ka_p2p_handle, void (*)(ka_p2p_handle *)> h(ka_p2p_init(KA_P2P_PLATFORM_ZEB6), ka_p2p_deinit);
    ASSERT_TRUE(h);
    const struct
    {
        uint32_t columns, rows, stride, size;
    } cases[] = {
        {31, 18, 1408, 18 * 1408},
        {290, 250, 12800, 250 * 12800},
        {24167, 3, 0, 0},
        {0, 5, 0, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.columns);
        p2p_slot_records r;
        set_grid(r, {c.columns, c.rows, 6});
        h->params.slots[SLOT] = r.table.slots[SLOT];
        EXPECT_EQ(ka_p2p_get_spatial_in_section_size(h.get(), KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID, 0), c.size);
        if (c.size)
        {
            EXPECT_EQ(ka_p2p_get_spatial_in_stride(h.get(), KA_P2P_PSYS_KERNEL_ID_GAMMASTAR_GRID, 0), c.stride);
        }
        h->params.slots[SLOT] = nullptr;
    }
}

} // namespace

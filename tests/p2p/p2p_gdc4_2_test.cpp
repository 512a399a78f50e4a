// GDC 4.2: the configuration words and coefficients of kernel 144, the coordinate cells and frame grid of 145.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t SLOT = 32;
// Byte offsets into the record. Eight words start at COLUMNS, CELL_LOG2 is the fifth of them (6232
// + 16), and the cells follow directly at 6232 + 32.
constexpr uint32_t COLUMNS = 6232, ROWS = 6236, CELL_LOG2 = 6248, CELLS = 6264;
constexpr ka_p2p_kernel_id CONFIG = KA_P2P_PSYS_KERNEL_ID_GDC4_2_CONFIG, COORDS = KA_P2P_PSYS_KERNEL_ID_GDC4_2_COORDS;

uint32_t word_at(const std::vector<uint8_t> &bytes, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

uint16_t u16_at(const std::vector<uint8_t> &bytes, uint32_t offset)
{
    uint16_t v;
    std::memcpy(&v, bytes.data() + offset, 2);
    return v;
}

TEST(P2pGdc42, ConfigurationWordsAreCutAndCleared)
{
    // Each value has bits beyond its field or fills it, so the expected word shows the cut: 40 in
    // five bits leaves 8, and 13 in three bits leaves 5.
    const struct
    {
        const char *name;
        uint32_t record_byte;
        int64_t value;
        uint32_t payload_byte, expected;
    } cases[] = {
        {"bit depth 40", 0, 40, 0, 8},       {"interpolation type", 4, 7, 4, 3},    {"filter size", 8, 13, 8, 5},
        {"partition select", 12, 6, 12, 2},  {"output depth", 16, 0x3F, 16, 0x1F},  {"one-bit field", 20, 2, 20, 0},
        {"three-bit field", 24, 0xB, 24, 3}, {"group 2 bit depth", 56, 12, 56, 12}, {"partition count", 84, 9, 84, 1},
        {"all ones", 32, -1, 32, 3},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r;
        r.set(SLOT, c.record_byte, c.value);
        // The 0xFF fill matters because whole words are compared: bits above a field must come out
        // as 0, not as the destination held them.
        std::vector<uint8_t> d(3160, 0xFF);
        ASSERT_EQ(ka_p2p_gdc4_2_config_param_in_encode(r.table.slots[SLOT], 0, d.data(), 3160), ka_err_none);
        EXPECT_EQ(word_at(d, c.payload_byte), c.expected);
    }
}

TEST(P2pGdc42, Coefficients)
{
    p2p_slot_records r;
    // Coefficients are 32-bit words in the record and 16-bit values in the payload, so number i
    // moves from byte 88 + 4i to byte 88 + 2i. The last one, 1535, lands at 3158 and ends the
    // 3,160-byte section; 0x12345 loses its upper bits there.
    r.set(SLOT, 88, -1);
    r.set(SLOT, 92, 2047);
    r.set(SLOT, 88 + 4 * 1535, 0x12345);
    std::vector<uint8_t> d(3160, 0xEE);
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&r.table, CONFIG, 0, d.data(), 3160), ka_err_none);
    EXPECT_EQ(u16_at(d, 88), 0xFFFF);
    EXPECT_EQ(u16_at(d, 90), 2047);
    EXPECT_EQ(u16_at(d, 88 + 2 * 1534), 0);
    EXPECT_EQ(u16_at(d, 3158), 0x2345);
}

TEST(P2pGdc42, ConfigurationSectionChecks)
{
    p2p_slot_records r;
    r.add(SLOT, 0x11);
    // Another section is left alone; a section too small for the layout is refused and cleared by the dispatcher.
    std::vector<uint8_t> d(3160, 0xEE);
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&r.table, CONFIG, 1, d.data(), 3160), ka_err_none);
    EXPECT_EQ(d, std::vector<uint8_t>(3160, 0xEE));
    // The vector is one byte longer than the size passed in, so its last byte shows that the
    // clearing after a refusal stops at the stated size.
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&r.table, CONFIG, 0, d.data(), 3159), ka_err_not_found);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[3159], 0xEE);
    // The inverse restores the record's words as the section holds them.
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&r.table, CONFIG, 0, d.data(), 3160), ka_err_none);
    p2p_slot_records back;
    back.add(SLOT);
    ASSERT_EQ(ka_p2p_gdc4_2_config_param_in_decode(0, d.data(), 3160, &back.table), ka_err_none);
    // A record filled with 0x11 bytes reads 0x11111111 per word. What returns is what the fields
    // could hold: five bits give 0x11 and a 16-bit coefficient gives 0x1111.
    EXPECT_EQ(back.get(SLOT, 0), 0x11);
    EXPECT_EQ(back.get(SLOT, 88), 0x1111);
}

void set_grid(p2p_slot_records &r, uint32_t columns, uint32_t rows)
{
    r.set(SLOT, COLUMNS, columns);
    r.set(SLOT, ROWS, rows);
}

TEST(P2pGdc42, CoordinateCells)
{
    p2p_slot_records r;
    set_grid(r, 2, 2);
    // The values run from 1 to 128, so no cell byte can be mistaken for a cleared 0 or for the
    // 0xEE fill.
    for (uint32_t b = 0; b < 4 * 32; ++b)
        r.payloads[SLOT][CELLS + b] = static_cast<uint8_t>(b + 1);
    std::vector<uint8_t> d(4 * 64 + 1, 0xEE);
    ASSERT_EQ(ka_p2p_spatial_param_in_encode_kernel(&r.table, COORDS, nullptr, 0, d.data(), 4 * 64, 2), ka_err_none);
    for (uint32_t cell = 0; cell < 4; ++cell)
        for (uint32_t b = 0; b < 64; ++b)
        {
            // A cell takes 64 bytes in the payload but 32 in the record. Those 32 land at bytes 20
            // to 51, and the bytes around them must stay as the destination had them.
            const bool corner = b >= 20 && b < 52;
            EXPECT_EQ(d[64 * cell + b], corner ? static_cast<uint8_t>(32 * cell + b - 20 + 1) : 0xEE)
                << cell << " " << b;
        }
    EXPECT_EQ(d[256], 0xEE);

    // The inverse puts them back and records the grid and the exponents.
    p2p_slot_records back;
    back.add(SLOT);
    ASSERT_EQ(ka_p2p_gdc4_2_coords_spatial_param_in_decode(COORDS, 0, d.data(), 256, 2, 2, 2, &back.table),
              ka_err_none);
    EXPECT_EQ(std::memcmp(back.payloads[SLOT].data() + CELLS, r.payloads[SLOT].data() + CELLS, 128), 0);
    // The words from COLUMNS up to the cells. Numbers 4 and 5 are the cell exponents at CELL_LOG2:
    // 2^7 = 128 columns by 2^5 = 32 rows.
    const int32_t words[8] = {2, 2, 2, 2, 7, 5, 6, 4};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(back.get(SLOT, COLUMNS + 4 * i), words[i]) << i;
}

TEST(P2pGdc42, CoordinateLimits)
{
    const struct
    {
        const char *name;
        uint32_t columns, rows;
        int64_t size_delta; // to 64 bytes a cell
        ka_err status;
    } cases[] = {
        {"no columns", 0, 5, 0, ka_err_none},           {"10584 cells", 84, 126, 0, ka_err_none},
        {"10585 cells", 10585, 1, 0, ka_err_not_found}, {"section one byte short", 3, 2, -1, ka_err_not_found},
        {"section larger", 3, 2, 64, ka_err_none},      {"cells past 32 bits", 0x10000, 0x10000, 0, ka_err_not_found},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r;
        set_grid(r, c.columns, c.rows);
        // The product needs 64 bits: 0x10000 x 0x10000 is 2^32, which would wrap to 0 in 32 bits
        // and look like the empty grid that is accepted.
        const uint64_t cells = uint64_t{c.columns} * c.rows;
        // The huge grids get a token 64-byte section, since a real one could not be allocated
        // sensibly. The others get 64 bytes a cell plus the delta, so 3 x 2 cells less one byte
        // gives 383.
        const uint32_t size = cells > 20000 ? 64 : static_cast<uint32_t>(int64_t(64 * cells) + c.size_delta);
        std::vector<uint8_t> d(size + 1, 0xEE);
        EXPECT_EQ(ka_p2p_gdc4_2_coords_spatial_param_in_encode(&r.table, 0, d.data(), size), c.status);
        // An empty grid succeeds but has nothing to write, so its destination must look the same
        // as after a refusal.
        if (c.status != ka_err_none || cells == 0)
        {
            EXPECT_EQ(d, std::vector<uint8_t>(size + 1, 0xEE));
        }
        EXPECT_EQ(d[size], 0xEE);
    }
    // Another section is not the kernel's: nothing written, nothing refused.
    p2p_slot_records r;
    set_grid(r, 2, 2);
    std::vector<uint8_t> d(256, 0xEE);
    EXPECT_EQ(ka_p2p_gdc4_2_coords_spatial_param_in_encode(&r.table, 1, d.data(), 256), ka_err_none);
    EXPECT_EQ(d, std::vector<uint8_t>(256, 0xEE));
}

TEST(P2pGdc42, FrameGrid)
{
    const struct
    {
        const char *name;
        uint32_t columns, rows;
        ka_p2p_fragment_desc fragments[2];
        uint32_t count;
        ka_err status;
        ka_p2p_grid_rect first, second;
    } cases[] = {
        {"full hd", 15, 34, {{1920, 1080, 0, 0}}, 1, ka_err_none, {0, 0, 15, 34}, {}},
        {"one column short", 14, 34, {{1920, 1080, 0, 0}}, 1, ka_err_not_found, {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE}, {}},
        {"two halves", 15, 34, {{960, 1080, 0, 0}, {960, 1080, 960, 0}}, 2, ka_err_none, {0, 0, 8, 34}, {7, 0, 8, 34}},
        {"second past the grid",
         15,
         34,
         {{960, 1080, 0, 0}, {1024, 1080, 960, 0}},
         2,
         ka_err_not_found,
         {0, 0, 8, 34},
         {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r;
        set_grid(r, c.columns, c.rows);
        r.set(SLOT, CELL_LOG2, 7);
        r.set(SLOT, CELL_LOG2 + 4, 5);
        ka_p2p_grid_rect table[KA_P2P_MAX_FRAGMENTS];
        // The fill gives refused entries a known content, so 0xEEEE in the expected rectangles
        // means that the entry was not written.
        std::memset(table, 0xEE, sizeof table);
        EXPECT_EQ(ka_p2p_gdc4_2_coords_frame_grid(&r.table, c.fragments, c.count, table), c.status);
        EXPECT_EQ(std::memcmp(&table[0], &c.first, sizeof c.first), 0);
        if (c.count > 1)
        {
            EXPECT_EQ(std::memcmp(&table[1], &c.second, sizeof c.second), 0);
        }
        // The dispatcher reports success in these cases even where the kernel's own function has
        // just refused the same grid.
        EXPECT_EQ(ka_p2p_get_spatial_frame_grid(&r.table, COORDS, c.fragments, c.count, table), ka_err_none);
    }
}

} // namespace

// LSC 1.1 of the input system (113-115): the control word, the per-fragment grid placement, the grid rows of the
// three sensor types, the frame grid and kernel 114's user-parameter entry.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_grid.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace
{

// Checks the register-level encoders and decoders of a lens-shading grid by building parameter
// records in memory, running one operation and comparing the resulting bytes with hand-worked
// values. The tests share one record layout, given by the offsets below, and a helper that fills a
// grid with position-dependent numbers, so a value fetched from the wrong plane, row or column
// shows up. Output buffers in the encoder tests mostly start as 0xFF or 0xEE, which makes
// preserved bits, skipped padding and refused calls visible. The later tests feed encoder output
// to the decoders, then derive the frame's grid rectangles and the 48-byte fragment entry from the
// same placement arithmetic.
constexpr uint32_t SLOT = 1;
constexpr uint32_t TYPE = 0, LOG2_WIDTH = 4, LOG2_HEIGHT = 8, X_OFFSET = 12, Y_OFFSET = 16, CONTROL = 20;
// These follow directly on the value table: 16 planes of 16384 bytes after a 24-byte head end at
// 24 + 262144 = 262168.
constexpr uint32_t WIDTH = 262168, HEIGHT = 262172, BYPASS = 262176;
constexpr ka_p2p_kernel_id TYPE_0 = KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_0;
constexpr ka_p2p_kernel_id TYPE_1 = KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_1;

// Copies through memcpy because a byte buffer promises neither alignment nor type for a 32-bit
// read; the result is in host byte order.
uint32_t word_at(const std::vector<uint8_t> &bytes, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

uint16_t u16_at(const std::vector<uint8_t> &bytes, uint64_t offset)
{
    uint16_t v;
    std::memcpy(&v, bytes.data() + offset, 2);
    return v;
}

// A plane has room for 64 rows of 64 four-byte values, whatever the grid's real size: a row is 256
// bytes and a plane 16384. Plane 1, row 2, column 3 is at 24 + 16384 + 512 + 12 = 16932.
uint32_t value_at(uint32_t plane, uint32_t row, uint32_t column)
{
    return 24 + 16384 * plane + 256 * row + 4 * column;
}

// A record of that sensor type and grid, with 64-pixel cells and value (p, r, c) = 0x1000 p + 0x40 r + c + 1.
p2p_slot_records record(uint32_t type, uint32_t width, uint32_t height, uint32_t planes = 16)
{
    p2p_slot_records r;
    r.set(SLOT, TYPE, type);
    r.set(SLOT, LOG2_WIDTH, 6);
    r.set(SLOT, LOG2_HEIGHT, 6);
    r.set(SLOT, WIDTH, width);
    r.set(SLOT, HEIGHT, height);
    // The loop fills one row more than the grid has (row <= height), since one-table grids of odd
    // width make the encoder read beyond the last cell. The + 1 keeps cell (0, 0, 0) distinct from
    // an unset zero. With planes = 0 just the head and the dimensions are set, which suffices for
    // tests that do not look at values.
    for (uint32_t p = 0; p < planes; ++p)
        for (uint32_t row = 0; row < 64 && row <= height; ++row)
            for (uint32_t c = 0; c < 64; ++c)
                r.set(SLOT, value_at(p, row, c), 0x1000 * p + 0x40 * row + c + 1);
    return r;
}

TEST(P2pLscV11, ControlWord)
{
    // Bit 8 is the inverse of bypass, bits 12-14 take the control value and bits 16-17 the sensor
    // type. Oversized values are cut to their field rather than spilling into neighbours: control
    // 0xF becomes 7 and type 6 becomes 2.
    const struct
    {
        const char *name;
        uint32_t bypass, type, control;
        uint32_t expected;
    } cases[] = {
        {"correcting type 1", 0, 1, 4, 1u << 8 | 4u << 12 | 1u << 16},
        {"bypassed", 1, 1, 4, 4u << 12 | 1u << 16},
        {"values cut", 0, 6, 0xF, 1u << 8 | 7u << 12 | 2u << 16},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r;
        r.set(SLOT, BYPASS, c.bypass);
        r.set(SLOT, TYPE, c.type);
        r.set(SLOT, CONTROL, c.control);
        // Starting from all ones tells a cleared bit from one left alone. The first case gives
        // 0x14100 for the fields and 0xFFCC8E00 for the kept bits, together 0xFFCDCF00.
        std::vector<uint8_t> d(4, 0xFF);
        ASSERT_EQ(ka_p2p_lsc_v1_1_param_in_encode(&r.table, TYPE_0, 0, d.data(), 4), ka_err_none);
        // Bits 0-7 and 20-21 are cleared; 9-11, 15, 18-19 and 22-31 keep what they held.
        const uint32_t kept = 0x7u << 9 | 1u << 15 | 3u << 18 | 0x3FFu << 22;
        EXPECT_EQ(word_at(d, 0), c.expected | kept);
    }
    p2p_slot_records r;
    r.add(SLOT);
    std::vector<uint8_t> d(8, 0xEE);
    // The section must be 0 and the size exactly 4, so one byte less, one byte more and another
    // section are refused. The first element is spelled out as a pair because the element type is
    // deduced from it.
    for (const auto &[section, size] : {std::pair{0u, 3u}, {0u, 5u}, {1u, 4u}})
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&r.table, TYPE_1, section, d.data(), size), ka_err_not_found)
            << section << " " << size;
}

TEST(P2pLscV11, ProgramPlacement)
{
    // With 64-pixel cells a fragment needs its width in cells, rounded up, plus one closing
    // column: 640 pixels take 11. Type 0 works in column pairs, so the right half starts at column
    // 4 instead of 5, its phase is 4 * 64 - 320 = -64 (0x7FC0 in 15 bits), and the 7 columns
    // needed become 8. With the grid moved by -32, 352 pixels have to be covered, which takes 6
    // cells and 7 columns, with phase -32 (0x7FE0).
    const struct
    {
        const char *name;
        uint32_t type, width, height;
        int32_t x_offset;
        ka_p2p_fragment_desc fragment;
        uint32_t index;
        uint8_t columns, rows;
        uint16_t x_phase;
        ka_p2p_grid_rect entry;
    } cases[] = {
        {"whole frame", 1, 11, 9, 0, {640, 480, 0, 0}, 0, 11, 9, 0, {0, 0, 11, 9}},
        {"pairs of columns", 0, 12, 9, 0, {640, 480, 0, 0}, 0, 12, 9, 0, {0, 0, 12, 9}},
        {"right half in pairs", 0, 12, 9, 0, {320, 480, 320, 0}, 1, 8, 9, 0x7FC0, {4, 0, 8, 9}},
        {"right half", 1, 11, 9, 0, {320, 480, 320, 0}, 1, 6, 9, 0, {5, 0, 6, 9}},
        {"grid offset", 2, 11, 9, -32, {320, 480, 0, 0}, 0, 7, 9, 0x7FE0, {0, 0, 7, 9}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r = record(c.type, c.width, c.height, 0);
        r.set(SLOT, X_OFFSET, c.x_offset);
        std::vector<uint8_t> d(8, 0xFF);
        ka_p2p_grid_rect work[KA_P2P_MAX_FRAGMENTS] = {};
        ASSERT_EQ(ka_p2p_lsc_v1_1_program_encode(&r.table, TYPE_0, 0, &c.fragment, d.data(), 8, nullptr, work, c.index),
                  ka_err_none);
        EXPECT_EQ(d[0], c.columns);
        EXPECT_EQ(d[1], c.rows);
        // Both log2 cell sizes share one byte, width in the low four bits and height in the high
        // four.
        EXPECT_EQ(d[2], 6 | 6 << 4);
        EXPECT_EQ(d[3], 1);
        EXPECT_EQ(word_at(d, 4) & 0x7FFF, c.x_phase);
        EXPECT_EQ(word_at(d, 4) >> 15 & 1, 1u) << "bit 15 kept";
        EXPECT_EQ(word_at(d, 4) >> 16 & 0x7FFF, 0u);
        // The placement is also stored in the work table at the fragment's own index, with the
        // first column counted in the whole grid.
        EXPECT_EQ(std::memcmp(&work[c.index], &c.entry, sizeof c.entry), 0);
    }
}

TEST(P2pLscV11, ProgramBypassedAndRefused)
{
    p2p_slot_records r = record(1, 11, 9, 0);
    r.set(SLOT, BYPASS, 1);
    const ka_p2p_fragment_desc whole = {640, 480, 0, 0};
    ka_p2p_grid_rect work[KA_P2P_MAX_FRAGMENTS] = {};
    std::vector<uint8_t> d(8, 0xFF);
    ASSERT_EQ(ka_p2p_lsc_v1_1_program_encode(&r.table, TYPE_0, 0, &whole, d.data(), 8, nullptr, work, 0), ka_err_none);
    EXPECT_EQ(word_at(d, 0), 0u);
    // Bypass zeroes the sizes and both 15-bit phases, yet bits 15 and 31 lie outside those fields
    // and keep their ones.
    EXPECT_EQ(word_at(d, 4), 1u << 15 | 1u << 31);

    r.set(SLOT, BYPASS, 0);
    // The 640-pixel fragment needs 11 columns, so a grid of 10 is refused even with the right
    // section and size.
    r.set(SLOT, WIDTH, 10);
    for (const auto &[section, size, status] : {std::tuple{0u, 8u, ka_err_not_found},
                                                {0u, 7u, ka_err_not_found},
                                                {0u, 9u, ka_err_not_found},
                                                {1u, 8u, ka_err_not_found}})
    {
        // Nine bytes leave room for the largest size tried, and the comparison shows that a
        // refusal writes nothing.
        std::vector<uint8_t> kept(9, 0xEE);
        EXPECT_EQ(
            ka_p2p_lsc_v1_1_program_encode(&r.table, TYPE_0, section, &whole, kept.data(), size, nullptr, work, 0),
            status);
        EXPECT_EQ(kept, std::vector<uint8_t>(9, 0xEE));
    }
}

// Sensor type 1 with four columns: 32-byte rows, planes 0, 1, 4, 5 of each column in turn.
TEST(P2pLscV11, TwoByTwoRows)
{
    p2p_slot_records r = record(1, 4, 2);
    const uint32_t stride = 64;
    std::vector<uint8_t> d(2 * stride, 0xEE);
    ASSERT_EQ(ka_p2p_spatial_param_in_encode_kernel(&r.table, TYPE_1, nullptr, 0, d.data(), 2 * stride, stride),
              ka_err_none);
    // A column takes four 16-bit values, 8 bytes, so plane 4 of column 2 in row 1 is at 64 + 16 +
    // 4 = 84 and holds 0x4000 + 0x40 + 3 = 0x4043.
    const uint32_t planes[4] = {0, 1, 4, 5};
    for (uint32_t row = 0; row < 2; ++row)
    {
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_EQ(u16_at(d, row * stride + 8 * c + 2 * i), 0x1000 * planes[i] + 0x40 * row + c + 1)
                    << row << " " << c << " " << i;
        // The stride is twice the row's length here; the gap between rows must stay as the caller
        // left it.
        for (uint32_t b = 32; b < stride; ++b)
            EXPECT_EQ(d[row * stride + b], 0xEE);
    }
}

TEST(P2pLscV11, FourByFourRows)
{
    p2p_slot_records r = record(2, 2, 1);
    std::vector<uint8_t> d(64, 0xEE);
    ASSERT_EQ(ka_p2p_lsc_v1_1_spatial_param_in_encode(&r.table, d.data(), 64, 64), ka_err_none);
    // All 16 planes of a column lie together in 32 bytes, so two columns fill the 64-byte row
    // exactly.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t p = 0; p < 16; ++p)
            EXPECT_EQ(u16_at(d, 32 * c + 2 * p), 0x1000 * p + c + 1) << c << " " << p;
}

// One table: cells two at a time from a running counter, so an odd width straddles the rows.
TEST(P2pLscV11, OneTableRows)
{
    // Width 3 is rounded up to two pairs, four values a row. Row 0 therefore uses cells 0-3, the
    // last being (1, 0), and row 1 goes on at cell 4, which is (1, 1), and ends at (2, 1), beyond
    // the two-row grid.
    const struct
    {
        const char *name;
        uint32_t width;
        std::vector<std::pair<uint32_t, uint32_t>> row1; // (row, column) of row 1's values
    } cases[] = {
        {"even width", 4, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {"odd width", 3, {{1, 1}, {1, 2}, {2, 0}, {2, 1}}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r = record(0, c.width, 2, 1);
        std::vector<uint8_t> d(128, 0xEE);
        ASSERT_EQ(ka_p2p_lsc_v1_1_spatial_param_in_encode(&r.table, d.data(), 128, 64), ka_err_none);
        for (uint32_t i = 0; i < c.row1.size(); ++i)
            EXPECT_EQ(u16_at(d, 64 + 2 * i), 0x40 * c.row1[i].first + c.row1[i].second + 1) << i;
        // Four 2-byte values end at byte 8 of the row, and the byte after them must be untouched.
        EXPECT_EQ(d[64 + 8], 0xEE);
    }
}

TEST(P2pLscV11, RowLimits)
{
    // Each limit is tried on both sides, with the other limits satisfied. 65 columns of type 1
    // need 520 bytes and the stride is 576, so the column count alone causes the refusal. The last
    // row needs its data but not its padding: 4 columns take 32 bytes, so 64 + 32 = 96 bytes are
    // enough and 95 are not.
    const struct
    {
        const char *name;
        uint32_t type, width, height, stride;
        int64_t size_delta; // to height x stride
        ka_err status;
    } cases[] = {
        {"64 columns", 1, 64, 2, 512, 0, ka_err_none},
        {"65 columns", 1, 65, 2, 576, 0, ka_err_not_found},
        {"64 rows", 0, 2, 64, 64, 0, ka_err_none},
        {"65 rows", 0, 2, 65, 64, 0, ka_err_not_found},
        {"stride a row", 2, 2, 2, 64, 0, ka_err_none},
        {"stride one byte under a row", 2, 2, 2, 63, 0, ka_err_not_found},
        {"last row to the section's end", 1, 4, 2, 64, -32, ka_err_none},
        {"section one byte short", 1, 4, 2, 64, -33, ka_err_not_found},
        {"another sensor type", 3, 4, 2, 64, 0, ka_err_not_found},
        {"no rows", 1, 4, 0, 64, 0, ka_err_none},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r = record(c.type, c.width, c.height, 0);
        // Computed in 64 bits so that the negative delta is applied before narrowing to the
        // unsigned size.
        const uint32_t size = static_cast<uint32_t>(int64_t{c.height} * c.stride + c.size_delta);
        // The extra byte guards the end of the section and keeps the buffer non-empty when the
        // grid has no rows.
        std::vector<uint8_t> d(size + 1, 0xEE);
        EXPECT_EQ(ka_p2p_lsc_v1_1_spatial_param_in_encode(&r.table, d.data(), size, c.stride), c.status);
        if (c.status != ka_err_none)
        {
            EXPECT_EQ(d, std::vector<uint8_t>(size + 1, 0xEE));
        }
        EXPECT_EQ(d[size], 0xEE);
    }
}

// The decoders read back what the encoders write: every grid cell of the planes in use, for each sensor type; the
// program's width, height and sign-extended phases.
TEST(P2pLscV11, DecodersReadTheEncodedGridBack)
{
    const struct
    {
        uint32_t type, width, height, planes;
        ka_p2p_kernel_id id;
    } cases[] = {
        {0, 4, 2, 1, TYPE_0},
        {0, 3, 2, 1, TYPE_0}, // odd: the last pair's second value lies past the grid
        {1, 4, 2, 4, TYPE_1},
        {2, 2, 1, 16, KA_P2P_ISYS_KERNEL_ID_LSC_V1_1_SENSOR_TYPE_2},
    };
    const uint32_t four[4] = {0, 1, 4, 5};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " width " << c.width);
        p2p_slot_records r = record(c.type, c.width, c.height);
        std::vector<uint8_t> d(c.height * 512, 0);
        ASSERT_EQ(ka_p2p_lsc_v1_1_spatial_param_in_encode(&r.table, d.data(), uint32_t(d.size()), 512), ka_err_none);
        // The target has the same head and dimensions but no grid values, so whatever matches
        // below came from the decoder.
        p2p_slot_records back = record(c.type, c.width, c.height, 0);
        ASSERT_EQ(ka_p2p_spatial_param_in_decode_kernel(c.id, 0, d.data(), uint32_t(d.size()), c.width, c.height, 512,
                                                        &back.table),
                  ka_err_none);
        for (uint32_t p = 0; p < c.planes; ++p)
        {
            const uint32_t plane = c.planes == 4 ? four[p] : p;
            for (uint32_t row = 0; row < c.height; ++row)
                for (uint32_t col = 0; col < c.width; ++col)
                    EXPECT_EQ(back.get(SLOT, value_at(plane, row, col)), r.get(SLOT, value_at(plane, row, col)))
                        << plane << " " << row << " " << col;
        }
        // For width 3 the encoded rows also carry cell (2, 0), which is 0x81 in the source. The
        // decoder must drop it, as it lies past the grid.
        EXPECT_EQ(back.get(SLOT, value_at(0, c.height, 0)), 0);
    }
    p2p_slot_records r = record(3, 4, 2, 0);
    std::vector<uint8_t> d(1024, 0);
    EXPECT_EQ(ka_p2p_lsc_v1_1_spatial_param_in_decode(d.data(), 1024, 512, &r.table), ka_err_not_found);
    r = record(1, 4, 2, 0);
    // The decoder applies the same end rule as the encoder: at stride 512 the second row needs 32
    // bytes, so 543 bytes fail and 544 pass.
    EXPECT_EQ(ka_p2p_lsc_v1_1_spatial_param_in_decode(d.data(), 512 + 31, 512, &r.table), ka_err_not_found);
    EXPECT_EQ(ka_p2p_lsc_v1_1_spatial_param_in_decode(d.data(), 512 + 32, 512, &r.table), ka_err_none);
    EXPECT_EQ(ka_p2p_spatial_param_in_decode_kernel(TYPE_1, 1, d.data(), 1024, 4, 2, 512, &r.table), ka_err_not_found);

    p2p_slot_records program = record(0, 0, 0, 0);
    // 0x8000 - 5 = 0x7FFB is -5 in 15 bits; without sign extension it would be read back as 32763.
    const uint32_t words[2] = {11u | 9u << 8 | 6u << 16 | 6u << 20, (0x8000u - 5u) | 3u << 16};
    ASSERT_EQ(ka_p2p_program_decode_kernel(TYPE_0, 0, words, 8, &program.table), ka_err_none);
    EXPECT_EQ(program.get(SLOT, WIDTH), 11);
    EXPECT_EQ(program.get(SLOT, HEIGHT), 9);
    EXPECT_EQ(program.get(SLOT, X_OFFSET), -5);
    EXPECT_EQ(program.get(SLOT, Y_OFFSET), 3);
    EXPECT_EQ(ka_p2p_lsc_v1_1_program_decode(TYPE_0, 0, words, 4, &program.table), ka_err_not_found);
    EXPECT_EQ(ka_p2p_lsc_v1_1_program_decode(TYPE_0, 1, words, 8, &program.table), ka_err_not_found);
}

TEST(P2pLscV11, FrameGridAndEntry)
{
    p2p_slot_records r = record(1, 11, 9, 0);
    // The third fragment starts at column 5 and needs 384 / 64 + 1 = 7 columns, so it would end at
    // 12 in a grid of 11.
    const ka_p2p_fragment_desc fragments[3] = {{320, 480, 0, 0}, {320, 480, 320, 0}, {384, 480, 320, 0}};
    ka_p2p_grid_rect table[KA_P2P_MAX_FRAGMENTS];
    std::memset(table, 0xEE, sizeof table);
    // Fragments are placed in order, and the failure at the third leaves the first two entries
    // written. A refused call therefore does not mean an unchanged table, unlike the encoders
    // above.
    EXPECT_EQ(ka_p2p_get_spatial_frame_grid(&r.table, TYPE_1, fragments, 3, table), ka_err_not_found);
    const ka_p2p_grid_rect first = {0, 0, 6, 9}, second = {5, 0, 6, 9};
    EXPECT_EQ(std::memcmp(&table[0], &first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&table[1], &second, sizeof second), 0);
    EXPECT_EQ(table[2].first_column, 0xEEEE);

    std::vector<uint8_t> e(48, 0xEE);
    ASSERT_EQ(ka_p2p_fill_kernel_fragment_param(&r.table, TYPE_1, 1, &fragments[1], 48, e.data(), nullptr),
              ka_err_none);
    // The entry opens with the fragment's size and position, followed by the cell size in pixels,
    // 1 << 6 = 64, and the 6 columns and 9 rows of its placement.
    const uint32_t words[12] = {320, 480, 320, 0, 64, 64, 6, 9, 6, 1, 1, 9};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(word_at(e, 4 * i), words[i]) << i;
    // Past the grid the entry stays; bypassed it carries the fragment and the two constant words.
    std::vector<uint8_t> kept(48, 0xEE);
    EXPECT_EQ(ka_p2p_lsc_v1_1_fill_fragment_param(&r.table, 2, &fragments[2], kept.data()), ka_err_not_found);
    EXPECT_EQ(kept, std::vector<uint8_t>(48, 0xEE));
    // The fragment just refused is now accepted, because with bypass set its fit in the grid no
    // longer matters.
    r.set(SLOT, BYPASS, 1);
    ASSERT_EQ(ka_p2p_lsc_v1_1_fill_fragment_param(&r.table, 2, &fragments[2], e.data()), ka_err_none);
    const uint32_t bypassed[12] = {384, 480, 320, 0, 0, 0, 0, 0, 0, 1, 1, 0};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(word_at(e, 4 * i), bypassed[i]) << i;
    // Only kernel 114 has the entry; without the record the operation answers 32.
    EXPECT_EQ(ka_p2p_fill_kernel_fragment_param(&r.table, TYPE_0, 0, &fragments[0], 48, e.data(), nullptr),
              ka_err_data);
    r.remove(SLOT);
    EXPECT_EQ(ka_p2p_lsc_v1_1_fill_fragment_param(&r.table, 0, &fragments[0], e.data()), ka_err_argument);
}

} // namespace

// The gamma-star tone map's global tables: the words and bytes of chosen values and the bytes left alone.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

constexpr ka_p2p_kernel_id GAMMASTAR = KA_P2P_PSYS_KERNEL_ID_GAMMASTAR;

// The copy goes through memcpy because the byte offset carries no alignment promise for a
// uint32_t. The word comes back in host byte order, and the caller must keep offset + 4 within the
// vector.
uint32_t word_at(const std::vector<uint8_t> &bytes, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

TEST(P2pGammaStar, TablesChosenValues)
{
    // Record offsets and the payload position are both in bytes. Values wider than their field are
    // chosen on purpose: 0x1FF in the 8-bit field leaves 0xFF, and -8192 in a 14-bit slope leaves
    // 0x2000. The record holds the b values (504) before the c values (540), while the payload
    // puts c at 160 and b at 180. Their ninth entry sits alone in a low half: 160 + 2 x 8 = 176.
    const struct
    {
        const char *name;
        std::vector<std::pair<uint32_t, int64_t>> record;
        uint32_t byte, mask, expected;
    } cases[] = {
        {"blend_shift_field", {{52, 0x1FF}, {332, 3}, {336, -1}}, 0, ~0u, 0xFF | 3u << 11 | 0x1Fu << 16},
        {"rgb2y_first_three", {{32, -1}, {36, 1}, {40, -256}}, 4, 0x7FDFF9FF, 0x1FF | 1u << 11 | 0x100u << 22},
        {"rgb2y_last_two", {{44, 255}, {48, -2}}, 8, 0x000FF9FF, 0xFF | 0x1FEu << 11},
        {"weights_first_word", {{64, 63}, {68, 64}, {72, 1}, {76, 33}}, 12, 0x3F3F3F3F, 63 | 1u << 16 | 33u << 24},
        {"weights_entry_63", {{64 + 4 * 63, 21}}, 72, 0x3F000000, 21u << 24},
        {"mapping_x_pair", {{340, 0xFFF}, {344, 0x1001}}, 76, 0x0FFF0FFF, 0xFFF | 1u << 16},
        {"mapping_x_10", {{340 + 40, 0xABC}}, 96, 0x00000FFF, 0xABC},
        {"slope_signed", {{424, -1}, {428, 0x1FFF}}, 100, 0x3FFF3FFF, 0x3FFF | 0x1FFFu << 16},
        {"slope_9", {{424 + 36, -8192}}, 116, 0x3FFF0000, 0x2000u << 16},
        {"mapping_y_even_bytes", {{384, 0x1AB}, {388, 0xCD}}, 120, 0x00FF00FF, 0xAB | 0xCDu << 16},
        {"mapping_y_9", {{384 + 36, 0x77}}, 136, 0x00FF0000, 0x77u << 16},
        {"chroma_x", {{464, 0x12345}, {468, 0xFFFF}}, 140, ~0u, 0x2345 | 0xFFFFu << 16},
        {"chroma_c_first", {{540, 0xC0DE}}, 160, 0xFFFF, 0xC0DE},
        {"chroma_c_last", {{540 + 32, 0xBEEF}}, 176, 0xFFFF, 0xBEEF},
        {"chroma_b_first", {{504, 0xB00B}}, 180, 0xFFFF, 0xB00B},
        {"chroma_b_last", {{504 + 32, 0xF00D}}, 196, 0xFFFF, 0xF00D},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        p2p_slot_records r;
        for (const auto &[offset, value] : c.record)
            r.set(75, offset, value);
        std::vector<uint8_t> d(200, 0);
        ASSERT_EQ(ka_p2p_module_param_in_encode(&r.table, GAMMASTAR, 0, d.data(), 200), ka_err_none);
        EXPECT_EQ(word_at(d, c.byte) & c.mask, c.expected);
    }
}

// Bits and bytes no field names keep what the destination held.
TEST(P2pGammaStar, TablesKeepUnnamedBits)
{
    p2p_slot_records r;
    // An all-ones record over a zeroed destination makes a stray write visible as a set bit.
    r.add(75, 0xFF);
    std::vector<uint8_t> d(200, 0);
    ASSERT_EQ(ka_p2p_module_param_in_encode(&r.table, GAMMASTAR, 0, d.data(), 200), ka_err_none);
    // These masks are the complement of the fields: word 0 has fields of 8, 2 and 5 bits at bits
    // 0, 11 and 16, which leaves 0xFFE0E700.
    const std::pair<uint32_t, uint32_t> kept[] = {
        {0, 0xFFE0E700},  {4, 0x80300600},   {8, 0xFFF00600},   {12, 0xC0C0C0C0},
        {96, 0xFFFFF000}, {120, 0xFF00FF00}, {176, 0xFFFF0000}, {196, 0xFFFF0000},
    };
    for (const auto &[byte, bits] : kept)
        EXPECT_EQ(word_at(d, byte) & bits, 0u) << byte;
    // Without this check the loop above would also pass for an encoder that wrote nothing.
    EXPECT_EQ(word_at(d, 176) & 0xFFFF, 0xFFFFu);
}

} // namespace

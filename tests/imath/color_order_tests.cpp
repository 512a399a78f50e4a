#include "imath/ka_ulo_color_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

ka_ulo_cfa_record Record(uint16_t code, uint8_t fill = 1)
{
    ka_ulo_cfa_record r{};
    r.color_order = code;
    std::memset(r.pattern, fill, sizeof r.pattern);
    return r;
}

} // namespace

TEST(ColorOrder, CfaPatternsByCode)
{
    struct Case
    {
        uint16_t code;
        uint32_t ids[16];
    };
    const Case cases[] = {
        {0, {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3}},
        {1, {1, 0, 1, 0, 3, 2, 3, 2, 1, 0, 1, 0, 3, 2, 3, 2}},
        {2, {2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1}},
        {3, {3, 2, 3, 2, 1, 0, 1, 0, 3, 2, 3, 2, 1, 0, 1, 0}},
        {4, {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3}},
        {5, {3, 1, 3, 1, 2, 0, 2, 0, 3, 1, 3, 1, 2, 0, 2, 0}},
        {128, {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3}},
        {256, {2, 3, 1, 3, 0, 4, 0, 4, 1, 3, 2, 3, 0, 4, 0, 4}},
        {263, {4, 0, 4, 0, 3, 1, 3, 2, 4, 0, 4, 0, 3, 2, 3, 1}},
    };
    for (const Case &c : cases)
    {
        const ka_ulo_cfa_record r = Record(c.code);
        uint32_t ids[16];
        ASSERT_EQ(ka_err_none, ka_ulo_cfa_from_color_order(&r, ids)) << c.code;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(c.ids[i], ids[i]) << "code " << c.code << " entry " << i;
    }
}

TEST(ColorOrder, MixedPatternMarksTheSecondSet)
{
    ka_ulo_cfa_record r = Record(0);
    r.pattern[0] = 0;
    r.pattern[2] = 0;
    EXPECT_TRUE(ka_ulo_cfa_pattern_is_mixed(&r));
    uint32_t ids[16];
    ASSERT_EQ(ka_err_none, ka_ulo_cfa_from_color_order(&r, ids));
    EXPECT_EQ(4u, ids[0]);
    EXPECT_EQ(1u, ids[1]);
    EXPECT_EQ(4u, ids[2]);
    EXPECT_EQ(2u, ids[4]);

    const ka_ulo_cfa_record uniform = Record(0, 0);
    EXPECT_FALSE(ka_ulo_cfa_pattern_is_mixed(&uniform));
    ASSERT_EQ(ka_err_none, ka_ulo_cfa_from_color_order(&uniform, ids));
    EXPECT_EQ(0u, ids[0]);
    EXPECT_FALSE(ka_ulo_cfa_pattern_is_mixed(nullptr));
}

TEST(ColorOrder, UnsupportedCodesAndNullArguments)
{
    for (int32_t code : {12, 127, 132, 255, 264, -1, 65535})
    {
        ka_ulo_channel_positions pos;
        std::memset(&pos, 0xAB, sizeof pos);
        EXPECT_EQ(ka_err_unsupported, ka_ulo_color_order_setup(code, &pos)) << code;
        EXPECT_EQ(0xAB, pos.r.x);
        if (code >= 0)
        {
            const ka_ulo_cfa_record r = Record(static_cast<uint16_t>(code));
            uint32_t ids[16] = {7};
            EXPECT_EQ(ka_err_unsupported, ka_ulo_cfa_from_color_order(&r, ids)) << code;
            EXPECT_EQ(7u, ids[0]);
        }
    }
    uint32_t ids[16];
    EXPECT_EQ(ka_err_argument, ka_ulo_cfa_from_color_order(nullptr, ids));
    const ka_ulo_cfa_record r = Record(0);
    EXPECT_EQ(ka_err_argument, ka_ulo_cfa_from_color_order(&r, nullptr));
    EXPECT_EQ(ka_err_argument, ka_ulo_color_order_setup(0, nullptr));
}

TEST(ColorOrder, PositionsFillOnlyTheirSlots)
{
    ka_ulo_channel_positions pos;
    std::memset(&pos, 0xEE, sizeof pos);
    ASSERT_EQ(ka_err_none, ka_ulo_color_order_setup(2, &pos));
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&pos);
    const uint8_t head[8] = {1, 1, 0, 1, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(head[i], bytes[i]) << i;
    for (int i = 8; i < 18; ++i)
        EXPECT_EQ(0xEE, bytes[i]) << i;

    std::memset(&pos, 0xEE, sizeof pos);
    ASSERT_EQ(ka_err_none, ka_ulo_color_order_setup(129, &pos));
    EXPECT_EQ(0xEE, pos.ir.x);
    EXPECT_EQ(1, pos.r2.x);
    EXPECT_EQ(3, pos.b2.x);
    EXPECT_EQ(1, pos.b2.y);

    ASSERT_EQ(ka_err_none, ka_ulo_color_order_setup(7, &pos));
    EXPECT_EQ(pos.gr.x, pos.gb.x);
    EXPECT_EQ(1, pos.ir.x);
    EXPECT_EQ(0, pos.ir.y);
}

TEST(ColorOrder, Classification)
{
    for (int32_t code = -2; code < 300; ++code)
    {
        const bool rgbir = (code >= 4 && code <= 11) || (code >= 256 && code <= 263);
        EXPECT_EQ(rgbir, ka_ulo_color_order_is_valid(code)) << code;
        EXPECT_EQ(code >= 128 && code <= 131, ka_ulo_is_format_128_to_131(code)) << code;
    }
    const uint32_t block[4] = {1, 2, 3, 4};
    uint32_t tiled[16];
    ka_ulo_cfa_tile_2x2(block, tiled);
    const uint32_t expected[16] = {1, 2, 1, 2, 3, 4, 3, 4, 1, 2, 1, 2, 3, 4, 3, 4};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], tiled[i]);
}

// The input structures the noise-reduction, scaler and tone bodies read: the values the bodies rely on after
// validation, and the sizes the input table accepts.
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_validators.h"
#include "pal_context_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

const ka_pal_field_info *FieldOf(uint32_t id, const char *name)
{
    uint32_t count = 0;
    const ka_pal_field_info *fields = ka_pal_get_input_fields(id, &count);
    for (uint32_t f = 0; f < count; ++f)
    {
        if (std::strcmp(fields[f].name, name) == 0)
        {
            return &fields[f];
        }
    }
    return nullptr;
}

} // namespace

TEST(PalNrFormatInputs, ClampedWhereTheBodiesReadThem)
{
    struct Case
    {
        uint32_t id;
        const char *field;
        uint32_t written;
        uint32_t expected;
    } cases[] = {
        {32569, "gamma_lut_size", 4096, 2048},
        {32569, "tone_map_lut_size", 2049, 2048},
        {47538, "glu_gen_lut_size", 0, 129},
        {47538, "glu_gen_lut_size", 400, 385},
        {37246, "glu_gen_lut_size", 386, 385},
        {34135, "quantization_range", 0x80000000u, 255},
        {34135, "oetf", 256, 255},
        {14759, "Chroma_filter_type", 5, 0},
        {38421, "luma_filter_type", 3, 2},
        {23088, "flipping", 2, 1},
        {48290, "bypass", 5, 1},
        {48290, "g_mv_x", 127, 100},
        {48290, "g_mv_y", static_cast<uint32_t>(-128), static_cast<uint32_t>(-100)},
        {38222, "framecounter", 0, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.field);
        const ka_pal_field_info *f = FieldOf(c.id, c.field);
        ASSERT_NE(f, nullptr);
        const int32_t slot = ka_pal_input_slot(c.id);
        ASSERT_GE(slot, 0);
        std::vector<uint32_t> s(ka_pal_input_rows[slot].required_size / 4, 0);
        uint32_t count = 0;
        for (const ka_pal_field_info *all = ka_pal_get_input_fields(c.id, &count); count > 0; --count, ++all)
        {
            // Every other field at its lowest value, so only the written one is out of range.
            for (uint32_t e = 0; e < all->count && all->offset / 4 + e < s.size(); ++e)
            {
                if (all->type == ka_pal_field_float)
                {
                    const auto lo = static_cast<float>(all->lo);
                    std::memcpy(&s[all->offset / 4 + e], &lo, 4);
                }
                else
                {
                    s[all->offset / 4 + e] = all->type == ka_pal_field_int32
                                                 ? static_cast<uint32_t>(static_cast<int32_t>(all->lo))
                                                 : static_cast<uint32_t>(all->lo);
                }
            }
        }
        s[f->offset / 4] = c.written;
        EXPECT_FALSE(ka_pal_validate_input(c.id, s.data()));
        EXPECT_EQ(s[f->offset / 4], c.expected);
        EXPECT_TRUE(ka_pal_validate_input(c.id, s.data()));
    }
}

TEST_F(PalContextTest, NrFormatInputSizesOnTheLimit)
{
    struct Case
    {
        int32_t id;
        int32_t accepted;
    } cases[] = {{4122, 5256}, {7448, 16}, {48290, 3816}, {38222, 8}, {32569, 16400},
                 {34685, 0},   {12685, 0}, {14759, 16},   {34135, 0}};
    std::vector<uint8_t> payload(32768, 0);
    for (const Case &c : cases)
    {
        const int32_t slot = ka_pal_input_slot(static_cast<uint32_t>(c.id));
        ASSERT_GE(slot, 0) << c.id;
        const auto accepted =
            c.accepted != 0 ? c.accepted : static_cast<int32_t>(ka_pal_input_rows[slot].required_size);
        EXPECT_EQ(ka_pal_set_input(context_.get(), c.id, accepted, payload.data()), 0u) << c.id;
        EXPECT_EQ(ka_pal_set_input(context_.get(), c.id, accepted - 4, payload.data()), 2u) << c.id;
        EXPECT_EQ(ka_pal_set_input(context_.get(), c.id, accepted + 8, payload.data()), 2u) << c.id;
    }
}

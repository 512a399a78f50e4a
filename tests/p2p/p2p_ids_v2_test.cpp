// The input scalers over the second scaler record (IDS WUB and V3.1): the control words with the record's last
// flag, the coefficient tables, and V3.1's per-fragment output width, including a scaler that would divide by zero.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{

uint32_t bits(uint32_t word, uint32_t low, uint32_t width)
{
    return (word >> low) & ((1u << width) - 1);
}

class IdsV2 : public testing::Test
{
  protected:
    p2p_handle_ptr h;
    p2p_slot_records records;

    void SetUp() override
    {
        records.add(41);
        records.add(19);
        h->params = records.table;
    }
    void r(uint32_t word, int64_t value)
    {
        records.set(41, 4 * word, value);
    }
    // V3.1's frame words for fragment `f` of a 4000-column input cut in two at 2000.
    uint32_t output_width(uint32_t x, ka_err expected = ka_err_none)
    {
        const ka_p2p_fragment_desc fragment{2000, 1500, static_cast<uint16_t>(x), 0};
        uint32_t words[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        EXPECT_EQ(
            ka_p2p_program_encode_kernel(h, KA_P2P_ISYS_KERNEL_ID_IDS_V3_1, 0, &fragment, words, 8, nullptr, 0, 1),
            expected);
        if (expected == ka_err_none)
        {
            EXPECT_EQ(bits(words[1], 0, 13), 2000u); // the fragment's input width
            EXPECT_EQ(bits(words[0], 13, 3), 7u);    // bits no field names keep the destination's
        }
        return words[0];
    }
};

TEST_F(IdsV2, ControlWordsCarryTheBypassesInvertedAndTheLastFlag)
{
    r(0, 0);
    r(1, 1);
    r(2, 0);
    r(4, 3);
    r(6, 4);
    r(26, 4000);
    r(750, 1);
    std::array<uint32_t, 9> control{};
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_IDS_WUB, 0, control.data(), 36),
              ka_err_none);
    EXPECT_EQ(bits(control[0], 0, 3), 0b101u);
    EXPECT_EQ(bits(control[1], 0, 6), 3u);
    EXPECT_EQ(bits(control[1], 8, 6), 4u);
    EXPECT_EQ(bits(control[4], 0, 13), 4000u);
    EXPECT_EQ(bits(control[5], 1, 1), 1u);
    // V3.1's second section is the control words from word 5 on: the flag word first.
    std::array<uint32_t, 4> tail{};
    ASSERT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_IDS_V3_1, 1, tail.data(), 16),
              ka_err_none);
    EXPECT_EQ(bits(tail[0], 1, 1), 1u);
    // One byte short of the section: 16 and the dispatcher clears it.
    std::array<uint8_t, 35> short_control{};
    short_control.fill(0xAA);
    EXPECT_EQ(ka_p2p_param_in_encode_kernel(&h->params, KA_P2P_ISYS_KERNEL_ID_IDS_WUB, 0, short_control.data(), 35),
              ka_err_not_found);
    EXPECT_EQ(short_control[0], 0);
}

TEST_F(IdsV2, CoefficientTablesGroupSixEntriesPerWordPair)
{
    for (uint32_t i = 0; i < 96; ++i)
    {
        r(155 + i, i % 32);
        r(251 + i, i % 8);
    }
    r(155 + 7, 40); // five bits: 8
    std::vector<uint8_t> coeff(524, 0);
    ASSERT_EQ(ka_p2p_ids_write_coeff_section(&h->params, coeff.data(), 524), ka_err_none);
    for (uint32_t g = 0; g < 16; ++g)
        for (uint32_t j = 0; j < 6; ++j)
        {
            const uint32_t i = 6 * g + j;
            const uint32_t byte = j < 4 ? 4 * g + j : 64 + 4 * g + (j - 4);
            const uint32_t low = i == 7 ? 8 : i % 32;
            EXPECT_EQ(coeff[byte], low | (i % 8) << 5) << i;
        }
    EXPECT_EQ(ka_p2p_ids_write_coeff_section(&h->params, coeff.data(), 523), ka_err_not_found);
}

TEST_F(IdsV2, FragmentOutputWidths)
{
    const struct
    {
        uint32_t unscaled, num, den, out_width;
        uint32_t left, right;
    } cases[] = {
        {0, 3, 4, 3000, 1500, 1500},
        {0, 5, 7, 2857, 1428, 1429},
        {1, 3, 4, 3000, 2000, 1000}, // unscaled: the input width, and the rest for the rightmost
    };
    for (const auto &c : cases)
    {
        r(2, c.unscaled);
        r(4, c.num);
        r(6, c.den);
        r(26, 4000);
        r(28, 1125);
        r(29, c.out_width);
        EXPECT_EQ(bits(output_width(0), 0, 13), c.left) << c.num << "/" << c.den;
        EXPECT_EQ(bits(output_width(2000), 0, 13), c.right) << c.num << "/" << c.den;
        EXPECT_EQ(bits(output_width(0), 16, 13), 1125u);
    }
    // No denominator while scaling: nothing written.
    r(2, 0);
    r(6, 0);
    EXPECT_EQ(output_width(0, ka_err_not_found), 0xFFFFFFFFu);
    r(2, 1); // unscaled needs none
    EXPECT_EQ(bits(output_width(0), 0, 13), 2000u);
}

} // namespace

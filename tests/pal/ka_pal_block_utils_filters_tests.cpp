/*
 * Checks the numeric helpers that fill filter taps, ramp knots and lookup tables with fixed-point
 * values. The tests call the functions directly and compare the arrays with worked figures.
 * Several output arrays start with marker values such as 9 or 7, so that an entry a helper leaves
 * alone can be told from one it writes. In RisingAndFalling one set of arrays passes through
 * successive calls, so the order of those calls matters to the later checks.
 */
#include "pal/ka_pal_block_utils.h"

#include <gtest/gtest.h>

#include <vector>

namespace bu = ka_pal_block_utils;

namespace
{

TEST(BicubicWeight, KeysKernel)
{
    struct Case
    {
        float x, a, expected;
    };
    // With a = -0.5, x = 0.5 gives 1.5 x 0.125 - 2.5 x 0.25 + 1 = 0.5625. Between 1 and 2 the
    // kernel goes negative, and from 2 on the weight is 0.
    for (const Case &c :
         {Case{0, -0.5f, 1}, Case{1, -0.5f, 0}, Case{1, -0.75f, 0}, Case{0.5f, -0.5f, 0.5625f},
          Case{-0.5f, -0.5f, 0.5625f}, Case{1.5f, -0.5f, -0.0625f}, Case{2, -0.5f, 0}, Case{3, -0.5f, 0}})
    {
        EXPECT_NEAR(bu::bicubic_weight(c.x, c.a), c.expected, 1e-6) << c.x << " " << c.a;
    }
}

// Expands the six distinct taps to the sum over all 25 cells: the centre once, t[4] eight times
// and the other four taps four times each. For the first taps below that is 52 + 4 x (-6 - 4 - 1 -
// 2 + 0) = 0.
int32_t KernelSum(const int32_t t[6])
{
    return t[0] + 4 * (t[1] + t[2] + t[3] + 2 * t[4] + t[5]);
}

TEST(UsmKernel, ZeroSumTaps)
{
    int32_t params[6] = {1, 0, 6553, 0, 0, 0};
    int32_t taps[6];
    bu::make_usm_kernel_5x5(params, taps);
    EXPECT_EQ(std::vector<int32_t>(taps, taps + 6), (std::vector<int32_t>{52, -6, -4, -1, -1, 0}));
    EXPECT_EQ(KernelSum(taps), 0);
    // Rounding the taps to integers could leave a small remainder, and a sum other than 0 would
    // shift the level of flat areas, so the sum is checked over a range of radii.
    for (int32_t radius : {328, 1000, 3000, 22936})
    {
        params[2] = radius;
        bu::make_usm_kernel_5x5(params, taps);
        EXPECT_EQ(KernelSum(taps), 0) << radius;
    }
    // A radius of 0 is taken as the smallest one rather than dividing by zero.
    int32_t smallest[6];
    params[2] = 328;
    bu::make_usm_kernel_5x5(params, smallest);
    params[2] = 0;
    bu::make_usm_kernel_5x5(params, taps);
    EXPECT_EQ(std::vector<int32_t>(taps, taps + 6), std::vector<int32_t>(smallest, smallest + 6));
}

TEST(Ramps, RisingAndFalling)
{
    const int32_t params[6] = {1, 16384, 0, 0, 0, 16384};
    // values[2] is an input of the rising ramp, the height it climbs to; the 9s are markers.
    uint32_t knots[6] = {9, 9, 9, 9, 9, 9}, values[5] = {9, 9, 64, 9, 9};
    int32_t slopes[5] = {9, 9, 9, 9, 9};
    bu::set_rising_ramp_q10(params, knots, values, slopes);
    EXPECT_EQ(std::vector<uint32_t>(knots, knots + 3), (std::vector<uint32_t>{0, 15565, 17203}));
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[1], 0u);
    EXPECT_EQ(values[2], 64u);
    // Slopes have 10 fractional bits: the band is 17203 - 15565 = 1638 wide, and 64 / 1638 x 1024
    // = 40.01 is stored as 40.
    EXPECT_EQ(slopes[1], 40);
    EXPECT_EQ(slopes[0], 9); // the caller's

    // The falling ramp puts its band in knots[0] and knots[1], one place earlier than the rising
    // one, and overwrites values[2], so the height has to be set again before the next rising
    // call.
    bu::set_falling_ramp_q10(params, knots, values, slopes);
    EXPECT_EQ(std::vector<uint32_t>(values, values + 5), (std::vector<uint32_t>{1023, 0, 0, 0, 0}));
    EXPECT_EQ(knots[0], 15565u);
    EXPECT_EQ(knots[1], 17203u);
    EXPECT_EQ(slopes[0], -640); // round(-1023 / 1638 x 1024) = -639.5 -> -640

    // Level 0 on the falling ramp: values cleared, knots and slopes left.
    const int32_t off[6] = {1, 0, 0, 0, 0, 0};
    bu::set_falling_ramp_q10(off, knots, values, slopes);
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(knots[0], 15565u);
    EXPECT_EQ(slopes[0], -640);

    // A band squeezed to one level at the top: vertical slopes at the limit.
    const int32_t top[6] = {1, 32767, 0, 0, 0, 32767};
    // A height above 0 gives the positive slope limit; the height of 0 further down gives the
    // negative one. Both bands have no width, so there is nothing to divide by.
    values[2] = 5;
    bu::set_rising_ramp_q10(top, knots, values, slopes);
    EXPECT_EQ(knots[1], 32767u);
    EXPECT_EQ(knots[2], 32767u);
    EXPECT_EQ(slopes[1], 0xFFFFF);
    values[2] = 0;
    const int32_t zero_band[6] = {1, 0, 0, 0, 0, 0};
    bu::set_rising_ramp_q10(zero_band, knots, values, slopes);
    EXPECT_EQ(knots[1], 0u);
    EXPECT_EQ(knots[2], 0u);
    EXPECT_EQ(slopes[1], -0xFFFFF);
}

// The rising band is centred and bounded in double precision, the falling one in single precision: the few
// levels where the two roundings part show which is which.
TEST(Ramps, BandPrecision)
{
    // In the first five cases level x 1.05 ends in .5: 190 x 1.05 = 199.5 becomes 200 on the
    // rising ramp and 199 on the falling one. Level 16384 gives 17203.2, where both agree.
    struct Case
    {
        int32_t level;
        uint32_t rising_lo, rising_hi, falling_lo, falling_hi;
    } cases[] = {
        {190, 0, 200, 0, 199},        {270, 0, 284, 0, 283},        {1810, 262, 1901, 262, 1900},
        {1870, 325, 1964, 325, 1963}, {1910, 367, 2006, 367, 2005}, {16384, 15565, 17203, 15565, 17203},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.level);
        const int32_t params[6] = {1, c.level, 0, 0, 0, c.level};
        uint32_t knots[6] = {}, values[5] = {0, 0, 64, 0, 0};
        int32_t slopes[5] = {};
        bu::set_rising_ramp_q10(params, knots, values, slopes);
        EXPECT_EQ(knots[1], c.rising_lo);
        EXPECT_EQ(knots[2], c.rising_hi);
        bu::set_falling_ramp_q10(params, knots, values, slopes);
        EXPECT_EQ(knots[0], c.falling_lo);
        EXPECT_EQ(knots[1], c.falling_hi);
    }
}

TEST(ResampleCurve, ConstantWeightedAndRefused)
{
    std::vector<int32_t> positions(385);
    // i x 86 passes 32767 from i = 382 on, so the last three positions share the limit.
    for (int32_t i = 0; i < 385; ++i)
        positions[i] = std::min(i * 86, 32767);
    std::vector<float> curve(256, 0.5f);
    std::vector<uint32_t> table(385, 7);
    ASSERT_TRUE(
        bu::resample_curve_to_table(positions.data(), curve.data(), 256, table.data(), 385, 1.0f, 32767, 32768, 0));
    EXPECT_EQ(table, std::vector<uint32_t>(385, 16384));

    // A ramp curve with values clamped to max_value, and out-of-range positions kept inside the curve.
    std::vector<float> ramp(4);
    for (int i = 0; i < 4; ++i)
        ramp[i] = static_cast<float>(i);
    // Positions count in 32768ths of the curve: 8192 / 32768 x 4 = 1, and 12288 gives 1.5, halfway
    // between samples 1 and 2. 99999 stops at the last sample, 3, which max_value then cuts to 2.
    const int32_t pos[4] = {0, 8192, 12288, 99999};
    uint32_t out[4];
    ASSERT_TRUE(bu::resample_curve_to_table(pos, ramp.data(), 4, out, 4, 2.0f, 1000, 100, 0));
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 100u);
    EXPECT_EQ(out[2], 150u);
    EXPECT_EQ(out[3], 200u);
    // A last argument of 1 weights the two neighbours by their own values as well, which pulls 1.5
    // up to 1.67. The max_value of 10 keeps the clamp out of this result.
    ASSERT_TRUE(bu::resample_curve_to_table(pos, ramp.data(), 4, out, 4, 10.0f, 1000, 100, 1));
    EXPECT_EQ(out[2], 167u); // (1 x 0.5 x 1 + 2 x 0.5 x 2) / 1.5
    // An empty curve, a null curve and one of 2049 samples are refused before the first write, so
    // the 7s survive.
    std::vector<uint32_t> untouched(4, 7);
    EXPECT_FALSE(bu::resample_curve_to_table(pos, ramp.data(), 0, untouched.data(), 4, 1.0f, 1000, 100, 0));
    EXPECT_FALSE(bu::resample_curve_to_table(pos, nullptr, 4, untouched.data(), 4, 1.0f, 1000, 100, 0));
    EXPECT_FALSE(bu::resample_curve_to_table(pos, ramp.data(), 2049, untouched.data(), 4, 1.0f, 1000, 100, 0));
    EXPECT_EQ(untouched, std::vector<uint32_t>(4, 7));
}

TEST(FillU32, FillsAndIgnoresEmpty)
{
    uint32_t t[3] = {1, 2, 3};
    bu::fill_u32(t, 0, 9);
    EXPECT_EQ(t[0], 1u);
    bu::fill_u32(t, 3, 9);
    EXPECT_EQ(std::vector<uint32_t>(t, t + 3), std::vector<uint32_t>(3, 9));
}

} // namespace

// The shared DPC curves, gains, colour-pattern and multi-exposure tables.
#include "pal/ka_pal_dpc_curves.h"
#include "pal/ka_pal_dpc_patterns.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_validators.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{

// The curve is taken stage by stage: the points are sorted by x with their y moving along, the x
// values are limited and snapped to the knot grid, and then the whole curve is computed from the
// same unsorted input. A change to sorting or snapping therefore shows up both in its own check
// and in the final knots.
TEST(PalDpcCurves, ThresholdCurveSortsAdjustsAndKeepsTheFirstYAsPassed)
{
    const int32_t x[3] = {100, 50, 4000}, y[3] = {10, 20, 30};
    int32_t xs[3], ys[3];
    ASSERT_EQ(ka_pal_dpc_sort_points(x, y, xs, ys), 0);
    EXPECT_EQ(std::vector<int32_t>(xs, xs + 3), (std::vector<int32_t>{50, 100, 4000}));
    EXPECT_EQ(std::vector<int32_t>(ys, ys + 3), (std::vector<int32_t>{20, 10, 30}));
    int32_t a[3], q[3];
    // Two results come back. The first holds the limited x values, where 4000 is cut to 3839. The
    // second holds them moved to the nearest multiple of 32: 50 / 32 = 1.56 gives 64, 100 / 32 =
    // 3.1 gives 96, and 3839 / 32 = 119.97 gives 3840, which may lie one above the limit.
    ASSERT_EQ(ka_pal_dpc_adjust_knots(xs, a, q), 0);
    EXPECT_EQ(std::vector<int32_t>(a, a + 3), (std::vector<int32_t>{50, 100, 3839}));
    EXPECT_EQ(std::vector<int32_t>(q, q + 3), (std::vector<int32_t>{64, 96, 3840}));

    uint32_t knots[8];
    int32_t values[7], slopes[7];
    ka_pal_dpc_compute_thresholds(x, y, knots, values, slopes);
    // Three points become eight knots. 64 and 96 are one step of 32 apart, so nothing goes between
    // them; 3840 follows, further steps of 32 fill the list, and the last knot is 4064. Knots are
    // stored in units of 32 levels, so 4064 becomes 127.
    const uint32_t levels[8] = {64, 96, 3840, 3872, 3904, 3936, 3968, 4064};
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(knots[k], levels[k] / 32) << k;
    }
    // The first value is y[0] in the order passed, 10, although sorting puts the pair (50, 20) in
    // front. Taking the sorted y instead would store 20 here.
    EXPECT_EQ(values[0], 10);
    // Past the last point the curve is flat at its last y.
    EXPECT_EQ(values[3], 30);
    EXPECT_EQ(slopes[6], 0);
}

TEST(PalDpcCurves, KnotListSwitchesToFifthsAboveSixKnots)
{
    struct Case
    {
        int32_t x1;
        uint32_t knot1; // level / 32
        uint32_t knot5;
    };
    // q0 = 512: q1 - q0 = 160 gives six 32-level knots, 192 (c = 7) and 256 (step 51) fifths of the span.
    const Case cases[] = {{672, 17, 21}, {704, 17, 22}, {768, 18, 24}};
    // For 704 the span of 192 would need seven knots at steps of 32, so a fifth of it, 38, becomes
    // the step: 512 + 38 = 550 is stored as 17 and 512 + 190 = 702 as 22. For 768, 563 / 32 = 17.6
    // is stored as 18, so the division rounds to nearest instead of truncating.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.x1);
        const int32_t x[3] = {512, c.x1, 2000}, y[3] = {100, 200, 300};
        uint32_t knots[8];
        int32_t values[7], slopes[7];
        ka_pal_dpc_compute_thresholds(x, y, knots, values, slopes);
        EXPECT_EQ(knots[0], 16u);
        EXPECT_EQ(knots[1], c.knot1);
        EXPECT_EQ(knots[5], c.knot5);
        EXPECT_EQ(knots[7], 127u);
    }
    // (q1 - q0) = 256: knots q0 + k * 51 at levels (not /32) 512, 563, ... 767.
    int32_t a[3], q[3];
    // The division by five drops the remainder: 256 / 5 = 51, so five steps end at 767, one level
    // short of the snapped 768. 767 / 32 = 23.97 still rounds to the 24 expected in the last case
    // above.
    const int32_t xs[3] = {512, 768, 2000};
    ka_pal_dpc_adjust_knots(xs, a, q);
    EXPECT_EQ((q[1] - q[0]) / 5, 51);
}

// The last point is brought into 256..3839 and the other two are kept at least 32 levels apart
// below it. With 3800 three times, x2 stays, x1 drops to 3768 and x0 to 3736. The spacing gives
// both segments a width, which a slope needs as its divisor.
TEST(PalDpcCurves, AdjustKnotsLimits)
{
    struct Case
    {
        int32_t x[3];
        int32_t adjusted[3];
    };
    const Case cases[] = {
        {{0, 0, 256}, {0, 32, 256}},        // x2 at 256 stays 256
        {{0, 0, 257}, {0, 32, 257}},        // one past
        {{0, 0, 100}, {0, 32, 256}},        // raised to 256
        {{0, 0, 3839}, {0, 32, 3839}},      // at the cap
        {{0, 0, 3840}, {0, 32, 3839}},      // one past the cap
        {{0, 4000, 4000}, {0, 3807, 3839}}, // x1 below x2' - 32
        {{3800, 3800, 3800}, {3736, 3768, 3800}},
    };
    for (const Case &c : cases)
    {
        int32_t a[3], q[3];
        ka_pal_dpc_adjust_knots(c.x, a, q);
        EXPECT_EQ(std::vector<int32_t>(a, a + 3), std::vector<int32_t>(c.adjusted, c.adjusted + 3));
    }
}

TEST(PalDpcCurves, SlopesSaturateAtTheThresholdRange)
{
    // A jump of 33000 over the first 32 levels: saturated at 32767 rising and -32768 falling.
    const int32_t up_x[3] = {0, 32, 64}, up_y[3] = {0, 40000, 40000};
    // The rising and falling runs share their x values, so the sign of the y step is the one
    // difference between them. The limits are those of a signed 16-bit number, hence not
    // symmetric: 40000 up ends at 32767, 40000 down at -32768.
    const int32_t down_y[3] = {40000, 0, 0};
    uint32_t knots[8];
    int32_t values[7], slopes[7];
    ka_pal_dpc_compute_thresholds(up_x, up_y, knots, values, slopes);
    EXPECT_EQ(*std::max_element(slopes, slopes + 7), 32767);
    ka_pal_dpc_compute_thresholds(up_x, down_y, knots, values, slopes);
    EXPECT_EQ(*std::min_element(slopes, slopes + 7), -32768);
    // The 16-bit limit applies to slopes and not to values: a first y of 40000 is stored whole.
    EXPECT_EQ(values[0], 40000);

    // One segment falls by 32767 / 256 over a width of 1, and the rule scales by 256, so the slope
    // is exactly -32767. That is one inside the lower limit of -32768 and has to pass unchanged; a
    // limit made symmetric by mistake at a smaller number would show here.
    const double k[2] = {0, 1}, v[2] = {0, -32767.0 / 256};
    int32_t s[1];
    const ka_pal_dpc_pwl_rule rule = {256.0, -32768, 32767, false};
    ka_pal_dpc_pwl_slopes(k, v, 2, 1, rule, true, s);
    EXPECT_EQ(s[0], -32767);
}

TEST(PalDpcCurves, SortIndicesKeepsEqualKeysInOrder)
{
    // The sort permutes the index list and compares through the keys, which stay where they are.
    // Index 2 with key 1 moves to the front, and the three entries with key 5 keep their order 0,
    // 1, 3, so a sort that is not stable would fail.
    const int32_t keys[4] = {5, 5, 1, 5};
    int32_t idx[4] = {0, 1, 2, 3};
    ASSERT_EQ(ka_pal_dpc_sort_indices(idx, 4, keys), 0);
    EXPECT_EQ(std::vector<int32_t>(idx, idx + 4), (std::vector<int32_t>{2, 0, 1, 3}));
    EXPECT_EQ(ka_pal_dpc_sort_indices(nullptr, 4, keys), 32);
}

TEST(PalDpcCurves, ChannelGainsFloorNormaliseAndInvert)
{
    // The floor is a sixteenth of the largest gain: 2.0 / 16 = 0.125, so 0.05 is raised and the
    // other gains stay. The array is changed in place, which is why the normalising call below
    // already sees 0.125.
    float gains[4] = {2.0f, 1.0f, 1.0f, 0.05f};
    ASSERT_EQ(ka_pal_dpc_max_channel_gain(gains), 0);
    EXPECT_FLOAT_EQ(gains[3], 0.125f);
    uint32_t q8[16], inv[16];
    ASSERT_EQ(ka_pal_dpc_normalize_channel_gains(gains, q8, inv), 0);
    // A gain is stored as its share of the largest, times 256: 2.0 gives 256, 1.0 gives 128, 0.125
    // gives 16. The inverse is 65536 divided by that, so 16 pairs with 4096. The four gains form a
    // 2 x 2 cell, two per row, repeated over the 4 x 4 table.
    const uint32_t row0[4] = {256, 128, 256, 128}, row1[4] = {128, 16, 128, 16};
    const uint32_t inv0[4] = {256, 512, 256, 512}, inv1[4] = {512, 4096, 512, 4096};
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(q8[r * 4 + c], (r % 2 ? row1 : row0)[c]) << r << "," << c;
            EXPECT_EQ(inv[r * 4 + c], (r % 2 ? inv1 : inv0)[c]) << r << "," << c;
        }
    }
    // All-zero gains succeed without writing.
    const float zero[4] = {};
    // With all gains zero there is no largest gain to divide by, so the call reports success and
    // leaves both tables as the caller filled them. The 7s are markers that show any write.
    uint32_t keep[16], keep_inv[16];
    std::fill(keep, keep + 16, 7u);
    std::fill(keep_inv, keep_inv + 16, 7u);
    EXPECT_EQ(ka_pal_dpc_normalize_channel_gains(zero, keep, keep_inv), 0);
    EXPECT_EQ(keep[0], 7u);
    EXPECT_EQ(keep_inv[15], 7u);
    EXPECT_EQ(ka_pal_dpc_max_channel_gain(nullptr), 32);
    EXPECT_EQ(ka_pal_dpc_normalize_channel_gains(gains, nullptr, inv), 32);
}

TEST(PalDpcCurves, MedianScalingClampsTheSoftness)
{
    struct Case
    {
        int32_t softness;
        uint32_t knot;
        int32_t slope;
    };
    // The softness is limited to 1..125 and becomes the second knot, which keeps it below the
    // fixed knot at 126. The slope is 256 / softness x 8: 3 gives 682.7, stored as 683, and 125
    // gives 16.4, stored as 16. For 1 and 2 the results 2048 and 1024 exceed the limit of 1023.
    const Case cases[] = {{0, 1, 1023},   {1, 1, 1023},   {2, 2, 1023},  {3, 3, 683},
                          {125, 125, 16}, {126, 125, 16}, {200, 125, 16}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.softness);
        uint32_t k[4];
        int32_t v[3], s[3];
        ASSERT_EQ(ka_pal_dpc_set_median_scaling(c.softness, k, v, s), 0);
        EXPECT_EQ(std::vector<uint32_t>(k, k + 4), (std::vector<uint32_t>{0, c.knot, 126, 127}));
        EXPECT_EQ(std::vector<int32_t>(v, v + 3), (std::vector<int32_t>{0, 256, 256}));
        EXPECT_EQ(std::vector<int32_t>(s, s + 3), (std::vector<int32_t>{c.slope, 0, 0}));
    }
}

TEST(PalDpcCurves, DetailCurveKeepsNegativeSlopesAndCapsPositiveOnes)
{
    uint32_t k[4];
    int32_t v[3], s[3];
    ASSERT_EQ(ka_pal_dpc_set_detail_curve(511, 0, k, v, s), 0);
    EXPECT_EQ(std::vector<uint32_t>(k, k + 4), (std::vector<uint32_t>{0, 60, 126, 127}));
    // v = 511 / sqrt(127) x sqrt(60) = 351.2
    EXPECT_EQ(std::vector<int32_t>(v, v + 3), (std::vector<int32_t>{0, 351, 511}));
    EXPECT_EQ(s[0], 47); // 351.24 / 60 x 8 = 46.8
    // The second segment rises from 351.24 to 511 between knots 60 and 126: 159.76 / 66 x 8 =
    // 19.4.
    EXPECT_EQ(s[1], 19);
    EXPECT_EQ(s[2], 0);
    // With the two levels swapped the curve falls, and both slopes have to come out negative
    // instead of being cut at zero.
    ASSERT_EQ(ka_pal_dpc_set_detail_curve(0, 511, k, v, s), 0);
    EXPECT_LT(s[0], 0);
    EXPECT_LT(s[1], 0);
    EXPECT_EQ(ka_pal_dpc_set_detail_curve(0, 0, nullptr, v, s), 32);
}

TEST(PalDpcCurves, BlendAndGainCurves)
{
    struct Blend
    {
        int32_t level;
        uint32_t k;
        int32_t slope;
    };
    // k = rnd(max(0.63 L, 1)); slope min(rnd(128 / (127 - 2k) x 8), 1023).
    const Blend blends[] = {{0, 1, 8}, {2, 1, 8}, {3, 2, 8}, {100, 63, 1023}, {40, 25, 13}};
    // Level 100 is the tight case: k = 63 leaves a middle segment from 63 to 64, so its slope of
    // 128 x 8 = 1024 is cut to 1023. At level 40, k = 25 and 1024 / 77 = 13.3 gives 13.
    for (const Blend &b : blends)
    {
        SCOPED_TRACE(b.level);
        uint32_t k[4];
        int32_t v[3], s[3];
        ASSERT_EQ(ka_pal_dpc_set_blend_curve(b.level, k, v, s), 0);
        EXPECT_EQ(std::vector<uint32_t>(k, k + 4), (std::vector<uint32_t>{0, b.k, 127 - b.k, 127}));
        EXPECT_EQ(std::vector<int32_t>(v, v + 3), (std::vector<int32_t>{0, 0, 128}));
        EXPECT_EQ(std::vector<int32_t>(s, s + 3), (std::vector<int32_t>{0, b.slope, 0}));
    }
    struct Gain
    {
        int32_t power;
        uint32_t knot;
    };
    // The knot is 0.8 x power, rounded and at least 1: 2 gives 1.6 and so 2, 32 gives 25.6 and so
    // 26. The slope stays at -10 for every power listed, since a fall of power over 0.8 x power is
    // 1.25, or 10 in eighths. It does not follow the rounded knot, as power 0 shows.
    const Gain gains[] = {{0, 1}, {1, 1}, {2, 2}, {32, 26}};
    for (const Gain &g : gains)
    {
        uint32_t k[4];
        int32_t v[2], s[2];
        ASSERT_EQ(ka_pal_dpc_set_gain_curve(g.power, k, v, s), 0);
        EXPECT_EQ(std::vector<uint32_t>(k, k + 4), (std::vector<uint32_t>{0, g.knot, 62, 63})) << g.power;
        EXPECT_EQ(v[0], g.power);
        EXPECT_EQ(v[1], 0);
        EXPECT_EQ(s[0], -10);
        EXPECT_EQ(s[1], 0);
    }
}

TEST(PalDpcCurves, DirectionalCurvePoints)
{
    int32_t p[5];
    // The points are fixed at levels 20 and 80 and lie on a straight line through both, which
    // continues past 80. At level 100 the first is 66 + 80 x 54 / 60 = 138 and the last 192 - 80 x
    // 105 / 60 = 52.
    ASSERT_EQ(ka_pal_dpc_set_curve_points(100, &p[0], &p[1], &p[2], &p[3], &p[4]), 0);
    EXPECT_EQ(p[0], 138);
    EXPECT_EQ(p[3], 39); // 82 + 80 x (-32) / 60
    EXPECT_EQ(p[4], 52);
    // Level 0 is a case of its own: the line would give 66 - 18 = 48 for the first point, but all
    // five are set to 0.
    ASSERT_EQ(ka_pal_dpc_set_curve_points(0, &p[0], &p[1], &p[2], &p[3], &p[4]), 0);
    EXPECT_EQ(std::vector<int32_t>(p, p + 5), std::vector<int32_t>(5, 0));
    EXPECT_EQ(ka_pal_dpc_interp_curve_point(66, 120, 20, nullptr), 66);
    EXPECT_EQ(ka_pal_dpc_interp_curve_point(66, 120, 80, nullptr), 120);
    EXPECT_EQ(ka_pal_dpc_set_curve_points(5, &p[0], nullptr, &p[2], &p[3], &p[4]), 32);
}

TEST(PalDpcCurves, RoundingIsHalfAwayFromZero)
{
    EXPECT_EQ(ka_pal_dpc_round(2.5f), 3);
    EXPECT_EQ(ka_pal_dpc_round(-2.5f), -3);
    EXPECT_EQ(ka_pal_dpc_round(2.49f), 2);
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so both need
    // handling before the conversion: NaN becomes 0 and a too large value the greatest int32_t.
    EXPECT_EQ(ka_pal_dpc_round(0.0f / 0.0f), 0);
    EXPECT_EQ(ka_pal_dpc_round(1e20f), INT32_MAX);
}

// A colour-filter record as the characterisation hands it on: code at byte 14, cell at bytes 18..33.
std::array<uint8_t, 40> ColorFilter(uint16_t code, const uint8_t cell[16] = nullptr)
{
    std::array<uint8_t, 40> r{};
    std::memcpy(r.data() + ka_cmc_color_filter_order_at, &code, 2);
    // Without a cell the sixteen bytes stay zero, which puts all pixels on exposure index 0.
    if (cell != nullptr)
    {
        std::memcpy(r.data() + ka_cmc_color_filter_cell_at, cell, 16);
    }
    return r;
}

TEST(PalDpcPatterns, ShiftedPatternAndCellClasses)
{
    uint32_t pattern[16];
    std::vector<uint32_t> table(ka_pal_dpc_table_words);
    const auto cfa = ColorFilter(4);
    // The crop is given as x, then y. One column of shift turns the second row from 1 5 1 5 into 5
    // 1 5 1 and leaves the row of 1s as it is.
    ASSERT_EQ(ka_pal_dpc_select_pattern_table({1, 0}, cfa.data(), pattern, table.data()), 0);
    EXPECT_EQ(std::vector<uint32_t>(pattern, pattern + 4), (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(std::vector<uint32_t>(pattern + 4, pattern + 8), (std::vector<uint32_t>{5, 1, 5, 1}));
    // Code 4, period 2: cell (0, 0) shifted one column reads class 5, cell (0, 1) class 6, row 1 classes 3, 4.
    EXPECT_EQ(table[0], 8u);
    EXPECT_EQ(table[1], 23u); // class 5 starts 8, 23, 7
    EXPECT_EQ(table[2], 7u);
    // A cell takes 24 words in the class table, so cell 4, the first of row 1, starts at word 96.
    // Its records are three words long; word 3 opens the second one.
    EXPECT_EQ(table[24 * 4 + 1], 0u); // class 3 starts 8, 0, 0
    EXPECT_EQ(table[24 * 4 + 3], 10u);

    // A negative crop wraps to a non-negative cell.
    uint32_t shifted[16];
    // -1 wraps to column 3 and -4 to row 0. As this pattern repeats after two columns, a shift by
    // 3 gives the same rows as the shift by 1 above.
    ASSERT_EQ(ka_pal_dpc_shift_pattern_table(4, shifted, {-1, -4}), 0);
    EXPECT_EQ(std::vector<uint32_t>(shifted, shifted + 8), (std::vector<uint32_t>{1, 1, 1, 1, 5, 1, 5, 1}));

    // 4 x 4 orders use their period-4 index table.
    ASSERT_EQ(ka_pal_dpc_fill_cell_class_table(257, table.data(), {0, 0}), 0);
    EXPECT_EQ(table[2], 7u);  // class 2: 8, 23, 7
    EXPECT_EQ(table[26], 9u); // class 0: 8, 17, 9
}

TEST(PalDpcPatterns, CodesWithoutTablesAndTheAbsentRecord)
{
    struct Case
    {
        int32_t code;
        int32_t kind;
        ka_err result;
    };
    // The codes sit on both sides of each range border. 4..11 and 256..263 report kind 2 and have
    // tables; 128..131 report kind 1 and the rest kind 0, and both are refused with 32.
    const Case cases[] = {{3, 0, 32},   {4, 2, 0},    {11, 2, 0},   {12, 0, 32},  {127, 0, 32},
                          {128, 1, 32}, {130, 1, 32}, {131, 1, 32}, {132, 0, 32}, {255, 0, 32},
                          {256, 2, 0},  {263, 2, 0},  {264, 0, 32}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.code);
        int32_t kind = -1;
        // The classification itself succeeds even for codes without a table, so callers have to
        // look at the kind and not at the result.
        ASSERT_EQ(ka_pal_dpc_color_order_to_index(c.code, &kind), 0);
        EXPECT_EQ(kind, c.kind);
        uint32_t pattern[16] = {77};
        std::vector<uint32_t> table(ka_pal_dpc_table_words, 77);
        const auto cfa = ColorFilter(static_cast<uint16_t>(c.code));
        EXPECT_EQ(ka_pal_dpc_select_pattern_table({0, 0}, cfa.data(), pattern, table.data()), c.result);
        if (c.result != 0)
        {
            EXPECT_EQ(pattern[0], 77u);
            EXPECT_EQ(table[0], 77u);
        }
    }
    uint32_t pattern[16] = {77};
    std::vector<uint32_t> table(ka_pal_dpc_table_words, 77);
    EXPECT_EQ(ka_pal_dpc_select_pattern_table({0, 0}, nullptr, pattern, table.data()), 32);
    EXPECT_EQ(pattern[0], 77u);
    EXPECT_EQ(ka_pal_dpc_mod_positive(-1, 4), 3);
    EXPECT_EQ(ka_pal_dpc_mod_positive(9, 4), 1);
    // A period of 0 gives 0 instead of a division by zero.
    EXPECT_EQ(ka_pal_dpc_mod_positive(3, 0), 0);
}

class PalDpcExposures : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(13749, &exposure_);
    }
    ka_pal_exposure_input exposure_;
};

TEST_F(PalDpcExposures, RatiosAgainstTheShortestTimeAndTheirGains)
{
    exposure_.num_of_exposures = 3;
    exposure_.exposure_times[0] = 1600;
    exposure_.exposure_times[1] = 100;
    exposure_.exposure_times[2] = 400;
    int32_t count = 0;
    float ratios[4] = {};
    ASSERT_EQ(ka_pal_dpc_exposure_ratios(&count, ratios, &exposure_), 0);
    EXPECT_EQ(count, 2);
    // The ratios to the shortest time of 100 come in rising order, 400 / 100 = 4 before 1600 / 100
    // = 16, whatever the order of the times. The count is one less than the number of exposures,
    // and the entry after the last ratio is 1.
    EXPECT_FLOAT_EQ(ratios[0], 4.0f);
    EXPECT_FLOAT_EQ(ratios[1], 16.0f);
    EXPECT_FLOAT_EQ(ratios[2], 1.0f);

    const uint8_t cell[16] = {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0};
    const auto cfa = ColorFilter(256, cell);
    uint32_t gains[16];
    std::fill(gains, gains + 16, 256u);
    uint8_t pattern[16] = {};
    ASSERT_EQ(ka_pal_dpc_apply_exposure_ratios({0, 0}, cfa.data(), gains, count, ratios, pattern), 0);
    EXPECT_EQ(gains[0], 256u); // index 0 keeps its gain
    EXPECT_EQ(gains[1], 16u);  // index 1 divided by 16
    EXPECT_EQ(gains[2], 64u);  // index 2 by 4

    // An exposure index past the last exposure is refused whole.
    const uint8_t bad[16] = {0, 1, 3};
    const auto bad_cfa = ColorFilter(256, bad);
    std::fill(gains, gains + 16, 256u);
    // Cells 1 and 2 hold valid indices and come before the bad one, yet gain 1 keeps its 256: the
    // whole cell is checked before the first gain is changed.
    EXPECT_EQ(ka_pal_dpc_apply_exposure_ratios({0, 0}, bad_cfa.data(), gains, count, ratios, pattern), 16);
    EXPECT_EQ(gains[1], 256u);
}

TEST_F(PalDpcExposures, CountsOutsideTwoToFourAndAZeroTimeLeaveTheGains)
{
    // These counts are not errors. The call returns 0 and reports a count of 0, so the caller has
    // no ratio to apply, and the array keeps its 9s.
    const int32_t counts[] = {0, 1, 5, 9};
    for (const int32_t n : counts)
    {
        exposure_.num_of_exposures = n;
        int32_t count = 7;
        float ratios[4] = {9, 9, 9, 9};
        ASSERT_EQ(ka_pal_dpc_exposure_ratios(&count, ratios, &exposure_), 0);
        EXPECT_EQ(count, 0) << n;
        EXPECT_EQ(ratios[0], 9.0f);
    }
    exposure_.num_of_exposures = 4;
    // A shortest time of 0 would be the divisor of the ratios, so it counts as having none. With 5
    // in its place the ratios are 2, 4 and 6, followed by 1.
    exposure_.exposure_times[0] = 0;
    exposure_.exposure_times[1] = 10;
    exposure_.exposure_times[2] = 20;
    exposure_.exposure_times[3] = 30;
    int32_t count = 7;
    float ratios[4] = {};
    ASSERT_EQ(ka_pal_dpc_exposure_ratios(&count, ratios, &exposure_), 0);
    EXPECT_EQ(count, 0);
    exposure_.exposure_times[0] = 5;
    ASSERT_EQ(ka_pal_dpc_exposure_ratios(&count, ratios, &exposure_), 0);
    EXPECT_EQ(count, 3);
    EXPECT_FLOAT_EQ(ratios[0], 2.0f);
    EXPECT_FLOAT_EQ(ratios[3], 1.0f);
}

TEST_F(PalDpcExposures, TwoExposureNeighbourTable)
{
    // Columns alternate exposures: every cell has its own exposure above and below only.
    const uint8_t columns[16] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    std::vector<uint32_t> table(ka_pal_dpc_table_words, 77);
    ASSERT_EQ(ka_pal_dpc_build_exposure_neighbour_table(columns, table.data()), 0);
    EXPECT_EQ(table[1], 17u);      // above: 8, 17, 1
    EXPECT_EQ(table[12 + 1], 31u); // below: 8, 31, 15
    int32_t d[2];
    // The 4 x 4 cell repeats, so the neighbour above row 0 is row 3. Directions 0 and 2 stand for
    // above and below, and the table gives these two neighbours one half of the cell's 24 words
    // each.
    EXPECT_EQ(ka_pal_dpc_find_same_neighbours(0, 0, columns, 0, d), 0);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 2);

    // A cell with three same-exposure neighbours fails the build; the set-up then uses the default table.
    uint8_t three[16];
    std::memcpy(three, columns, 16);
    // Cell (0, 1) now shares the exposure of cell (0, 0), which then matches above, below and to
    // the right. There is room for two neighbours, so the search returns 8 and the build passes it
    // on.
    three[1] = 0;
    EXPECT_EQ(ka_pal_dpc_find_same_neighbours(0, 0, three, 0, d), 8);
    EXPECT_EQ(ka_pal_dpc_build_exposure_neighbour_table(three, table.data()), 8);

    exposure_.num_of_exposures = 2;
    exposure_.exposure_times[0] = 100;
    exposure_.exposure_times[1] = 200;
    const auto cfa = ColorFilter(256, three);
    uint32_t defaults[48], gains[16], knots[4];
    int32_t values[3], slopes[3];
    std::fill(gains, gains + 16, 256u);
    // The markers are renewed because the failed build may have written part of the table. The
    // set-up must still return 8, but with the full default table, its defaults and the blend
    // curve in place: level 40 gives knot 25.
    std::fill(table.begin(), table.end(), 77u);
    EXPECT_EQ(
        ka_pal_dpc_setup_2_0(&exposure_, {0, 0}, cfa.data(), 40, defaults, gains, table.data(), knots, values, slopes),
        8);
    EXPECT_EQ(std::vector<uint32_t>(table.begin(), table.end()),
              std::vector<uint32_t>(ka_pal_dpc_default_neighbour_table(),
                                    ka_pal_dpc_default_neighbour_table() + ka_pal_dpc_table_words));
    EXPECT_EQ(gains[0], 256u);
    EXPECT_EQ(defaults[0], 32u);
    EXPECT_EQ(defaults[12], 16u);
    EXPECT_EQ(defaults[47], 32u);
    EXPECT_EQ(knots[1], 25u);

    // The default table's first cell uses directions below and left.
    EXPECT_EQ(ka_pal_dpc_default_neighbour_table()[1], 31u);
    EXPECT_EQ(ka_pal_dpc_default_neighbour_table()[13], 23u);
}

TEST_F(PalDpcExposures, SetupWithoutTheColourFilterWritesDefaultsAndReports32)
{
    exposure_.num_of_exposures = 2;
    uint32_t defaults[48] = {}, gains[16], knots[4];
    int32_t values[3], slopes[3];
    std::fill(gains, gains + 16, 256u);
    std::vector<uint32_t> table(ka_pal_dpc_table_words, 77);
    // The missing record is reported, but the outputs are filled first, so a caller that goes on
    // after the 32 has usable defaults and its gains untouched.
    EXPECT_EQ(
        ka_pal_dpc_setup_2_0(&exposure_, {0, 0}, nullptr, 0, defaults, gains, table.data(), knots, values, slopes), 32);
    EXPECT_EQ(defaults[0], 32u);
    EXPECT_EQ(table[1], 31u);
    EXPECT_EQ(gains[0], 256u);
    EXPECT_EQ(ka_pal_dpc_setup_2_0(&exposure_, {0, 0}, nullptr, 0, nullptr, gains, table.data(), knots, values, slopes),
              32);
}

// The structures the DPC kernels read, at the values their descriptions single out.
TEST(PalDpcInputs, QuotedClamps)
{
    struct Case
    {
        uint32_t id;
        size_t offset;
        int32_t written;
        int32_t expected;
    };
    // Most limits are tested with the value at the limit and the one just past it. Offsets are in
    // bytes from the start of the structure that the id names.
    const Case cases[] = {
        {10368, 0, 4095, 4090}, {10368, 0, 4090, 4090}, {10368, 12, 4095, 4095}, {10368, 12, 4096, 4095},
        {53326, 240, 0, 1},     {53326, 240, 1, 1},     {53326, 236, 9, 8},      {53326, 236, 8, 8},
        {6323, 260, 1, 2},      {6323, 260, 2, 2},      {6323, 264, 127, 126},   {6323, 264, 126, 126},
        {55032, 12, 0, 8},      {55032, 12, 7, 8},      {55032, 12, 8, 8},       {55032, 24, 100, 80},
        {55032, 24, 81, 80},    {37707, 112, 101, 100}, {10368, 124, 33, 32},    {56116, 12, 64, 63},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " @" << c.offset << " " << c.written);
        std::vector<uint8_t> s(ka_pal_get_input_size(c.id));
        // The other fields get their defaults, so the result depends on the written field alone.
        // The validator corrects the value in place and returns true when it had nothing to
        // correct.
        ka_pal_set_input_defaults(c.id, s.data());
        std::memcpy(s.data() + c.offset, &c.written, 4);
        EXPECT_EQ(ka_pal_validate_input(c.id, s.data()), c.written == c.expected);
        int32_t got;
        std::memcpy(&got, s.data() + c.offset, 4);
        EXPECT_EQ(got, c.expected);
    }
    // The offsets above hold only while the layouts do. In four of these structures the last
    // tested field ends the structure, for example 264 + 4 = 268, so an inserted field changes the
    // size.
    EXPECT_EQ(ka_pal_get_input_size(6323), 268u);
    EXPECT_EQ(ka_pal_get_input_size(53326), 244u);
    EXPECT_EQ(ka_pal_get_input_size(37707), 124u);
    EXPECT_EQ(ka_pal_get_input_size(10368), 128u);
    EXPECT_EQ(ka_pal_get_input_size(56116), 32u);
    EXPECT_EQ(ka_pal_get_input_size(55032), 28u);
    EXPECT_EQ(offsetof(ka_pal_vyr_dpc_input, fix_x1), 260u);
    EXPECT_EQ(offsetof(ka_pal_dpc_2_0_input, med_blend_power), 124u);
}

} // namespace

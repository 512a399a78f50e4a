/*
 * Checks the numeric helpers on short inputs with known answers: rank selection, error measures,
 * small matrix algebra, interpolation, scaling and colour conversions. Most tests walk a local
 * table of cases or make a few direct calls, and none depends on state left by another. Beside the
 * ordinary results they pin down what happens at the edges, such as empty input, a zero divisor,
 * NaN, overflow and ranks outside the range. Functions that return a plain value report trouble
 * through a fixed answer such as 0, so the test data is often chosen to make that answer
 * distinguishable.
 */
#include "imath/ka_ulo_numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

TEST(SelectKth, RankInsideRangeAndScratchOutsideUntouched)
{
    // The range starts at index 1 and holds 5 values, which sort to -3, 1, 2, 5, 7, so the
    // zero-based rank 2 is the value 2. The 100s at the ends lie outside the range.
    const int32_t src[7] = {100, -3, 7, 1, 5, 2, 100};
    int32_t scratch[7] = {99, 99, 99, 99, 99, 99, 99};
    EXPECT_EQ(2, ka_ulo_select_kth_int(src, scratch, 1, 5, 2));
    EXPECT_EQ(99, scratch[0]);
    EXPECT_EQ(99, scratch[6]);
    // The scratch array keeps the positions of the source, so rank 2 ends up at index 1 + 2 = 3,
    // with nothing larger before it and nothing smaller after it within the range.
    EXPECT_EQ(2, scratch[3]);
    for (int i = 1; i < 3; ++i)
        EXPECT_LE(scratch[i], 2);
    for (int i = 4; i < 6; ++i)
        EXPECT_GE(scratch[i], 2);

    int32_t uscratch[7] = {};
    EXPECT_EQ(2, ka_ulo_select_kth_copy(src, uscratch, 1, 5, 2));

    const float fsrc[5] = {4.5f, -1.0f, 3.0f, 8.0f, 0.5f};
    float fscratch[5];
    EXPECT_FLOAT_EQ(4.5f, ka_ulo_select_kth_float(fsrc, fscratch, 0, 5, 3));
    EXPECT_FLOAT_EQ(-1.0f, ka_ulo_select_kth_float(fsrc, fscratch, 0, 5, 0));
}

TEST(SelectKth, RankOutsideTheRangeIsRefused)
{
    // Zero does not occur in the data, so a result of 0 can only mean refusal. The refused cases
    // are a rank equal to the count, an empty range and a negative rank.
    const int32_t src[3] = {3, 1, 2};
    int32_t scratch[3] = {7, 7, 7};
    EXPECT_EQ(0, ka_ulo_select_kth_int(src, scratch, 0, 3, 3));
    EXPECT_EQ(0, ka_ulo_select_kth_int(src, scratch, 0, 0, 0));
    EXPECT_EQ(0, ka_ulo_select_kth_int(src, scratch, 0, 3, -1));
    EXPECT_EQ(7, scratch[0]);
}

TEST(Quickselect, RankWithAndWithoutPayload)
{
    float values[7] = {9, -3, 7, 1, 5, 2, 8};
    float copy[7];
    // Ranks count from 1 here, unlike in the select_kth functions: the sorted values are -3, 1, 2,
    // 5, 7, 8, 9 and the fourth is 5.
    EXPECT_FLOAT_EQ(5.0f, ka_ulo_quickselect(values, copy, nullptr, nullptr, 0, 7, 4, 0, nullptr));
    EXPECT_FLOAT_EQ(9.0f, values[0]); // worked on the copy

    // Each payload entry is the index of its value, so the answer tells where the value came from:
    // 1 has rank 2 and sits at index 3.
    uint32_t payload[7] = {0, 1, 2, 3, 4, 5, 6};
    uint32_t payload_copy[7];
    uint32_t out = 99;
    EXPECT_FLOAT_EQ(1.0f, ka_ulo_quickselect(values, copy, payload, payload_copy, 0, 7, 2, 0, &out));
    EXPECT_EQ(3u, out);

    // Out-of-range ranks answer values[0].
    EXPECT_FLOAT_EQ(9.0f, ka_ulo_quickselect(values, copy, nullptr, nullptr, 0, 7, 8, 0, nullptr));
    EXPECT_FLOAT_EQ(9.0f, ka_ulo_quickselect(values, copy, nullptr, nullptr, 0, 7, 0, 0, nullptr));
}

TEST(ErrorMeasures, MsePsnrAndHistogramDifferences)
{
    // Each value of a is twice its partner in b, and the arguments 1 and 0 bring the two to the
    // same scale, as 100 >> 1 is 50. The error is therefore 0, for which the PSNR is a fixed 999
    // and not infinity.
    const uint16_t a[4] = {100, 200, 300, 400}, b[4] = {50, 100, 150, 200};
    EXPECT_DOUBLE_EQ(0.0, ka_ulo_mse_u16(a, b, 4, 1, 0));
    EXPECT_FLOAT_EQ(999.0f, ka_ulo_psnr_u16(a, b, 4, 1, 0, 255));
    EXPECT_DOUBLE_EQ(0.0, ka_ulo_mse_u16(a, b, 0, 0, 0));

    // A full 16-bit peak: 10 log10(65535^2 / 100).
    const uint16_t c[1] = {10}, d[1] = {0};
    EXPECT_DOUBLE_EQ(100.0, ka_ulo_mse_u16(c, d, 1, 0, 0));
    EXPECT_NEAR(76.329466f, ka_ulo_psnr_u16(c, d, 1, 0, 0, 65535), 1e-4f);

    // Counts are divided by their totals before comparison: 0.25 and 0.75 against 0.5 and 0.5. The
    // absolute differences add up to 0.5 and the squared ones to 0.125. A total of 0 gives 1, and
    // zero bins give 0.
    const int32_t ha[2] = {1, 3}, hb[2] = {2, 2};
    EXPECT_FLOAT_EQ(0.5f, ka_ulo_hist_abs_diff(ha, 4, hb, 4, 2));
    EXPECT_FLOAT_EQ(1.0f, ka_ulo_hist_abs_diff(ha, 0, hb, 4, 2));
    const uint32_t ua[2] = {1, 3}, ub[2] = {2, 2};
    EXPECT_FLOAT_EQ(0.125f, ka_ulo_hist_sq_diff(ua, 4, ub, 4, 2));
    EXPECT_FLOAT_EQ(0.0f, ka_ulo_hist_sq_diff(ua, 4, ub, 4, 0));
}

TEST(Matrix3Inverse, KnownInversesAndSingularInputsStayFinite)
{
    struct Case
    {
        float m[9];
        float inv[9];
    };
    // The all-zero matrix has no inverse and yields zeros.
    const Case cases[] = {
        {{2, 0, 0, 0, 4, 0, 0, 0, 8}, {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f}},
        {{1, 2, 3, 0, 1, 4, 5, 6, 0}, {-24, 18, 5, 20, -15, -4, -5, 4, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        float out[9];
        ka_ulo_matrix3_inverse(c.m, out);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(c.inv[i], out[i], 1e-4f) << i;
    }

    const float singular[9] = {1, 2, 3, 2, 4, 6, 1, 1, 1};
    // The reciprocal of 1e-39 is about 1e39, beyond the float range, so the last entry must be
    // held at FLT_MAX instead of becoming infinite.
    const float overflow[9] = {1e19f, 0, 0, 0, 1e19f, 0, 0, 0, 1e-39f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float with_nan[9] = {nan, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const float *m : {singular, overflow, with_nan})
    {
        float out[9];
        ka_ulo_matrix3_inverse(m, out);
        for (float v : out)
            EXPECT_TRUE(std::isfinite(v));
    }
    float out[9];
    ka_ulo_matrix3_inverse(overflow, out);
    EXPECT_EQ(FLT_MAX, out[8]);

    float untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    ka_ulo_matrix3_inverse(nullptr, untouched);
    EXPECT_EQ(7.0f, untouched[0]);
}

TEST(Covariance, AddRemoveAndScale)
{
    // The deviations from the mean are (-2, -2), (0, 0) and (2, 2), whose products sum to 8.
    // Dividing by 3 - 1 gives 4 in each entry.
    const ka_ulo_point pts[3] = {{0, 0, 0}, {2, 2, 0}, {4, 4, 0}};
    const float mean[2] = {2, 2};
    float cov[4] = {};
    ka_ulo_covariance_update(pts, mean, 0, 3, 3, cov);
    for (float v : cov)
        EXPECT_FLOAT_EQ(4.0f, v);

    // A start above the end removes points, with the end index itself left out. Point 2 takes away
    // 4 and point 1 nothing, so 8 becomes 4, divided by 2 - 1. Entry 2 goes in as 0 and comes out
    // as 4, so it is mirrored from entry 1 and not accumulated.
    float sums[4] = {8, 8, 0, 8};
    ka_ulo_covariance_update(pts, mean, 2, 0, 2, sums); // removes points 2 and 1
    EXPECT_FLOAT_EQ(4.0f, sums[0]);
    EXPECT_FLOAT_EQ(4.0f, sums[1]);
    EXPECT_FLOAT_EQ(4.0f, sums[2]);
    EXPECT_FLOAT_EQ(4.0f, sums[3]);
}

TEST(Eigen2x2, ValuesAndVectors)
{
    struct Case
    {
        float m[4];
        float values[2];
        float vectors[4];
    };
    // Eigenvalues come largest first. The vectors are the columns of the result and are not
    // normalised: in the second case 3 belongs to (2, 2) and 1 to (2, 0).
    const Case cases[] = {
        {{2, 1, 1, 2}, {3, 1}, {1, -1, 1, 1}},
        {{1, 2, 0, 3}, {3, 1}, {2, 2, 2, 0}},
        {{5, 0, 0, 2}, {5, 2}, {1, 0, 0, 1}},
    };
    for (const Case &c : cases)
    {
        float values[2], vectors[4];
        ka_ulo_eigenvalues_2x2(c.m, values);
        EXPECT_FLOAT_EQ(c.values[0], values[0]);
        EXPECT_FLOAT_EQ(c.values[1], values[1]);
        ka_ulo_eigenvectors_2x2(c.m, values, vectors);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.vectors[i], vectors[i]) << i;
    }
    // A quarter turn has no real eigenvalues, and the function then writes zeros over the old
    // contents.
    const float rotation[4] = {0, -1, 1, 0};
    float values[2] = {7, 7};
    ka_ulo_eigenvalues_2x2(rotation, values);
    EXPECT_EQ(0.0f, values[0]);
    EXPECT_EQ(0.0f, values[1]);
}

TEST(PiecewiseLinear, LookupAndBreakpoints)
{
    // The repeated breakpoint at 10 is a jump from 100 to 500. An x of 15 lies halfway between
    // entries 2 and 3 and gives 550, while values outside the table take the nearest end, with
    // both indices equal.
    const int32_t xs[4] = {0, 10, 10, 20}, ys[4] = {0, 100, 500, 600};
    struct Case
    {
        int32_t x, y;
        ka_ulo_pwl_info info;
    };
    const Case cases[] = {
        {15, 550, {2, 3, 0.5f, 0.5f}}, {-5, 0, {0, 0, 1.0f, 0.0f}},   {25, 600, {3, 3, 0.0f, 1.0f}},
        {5, 50, {0, 1, 0.5f, 0.5f}},   {20, 600, {3, 3, 0.0f, 1.0f}}, {0, 0, {0, 0, 1.0f, 0.0f}},
    };
    for (const Case &c : cases)
    {
        ka_ulo_pwl_info info{};
        EXPECT_EQ(c.y, ka_ulo_pwl_interpolate(xs, ys, 4, c.x, &info)) << c.x;
        EXPECT_EQ(c.info.index_lo, info.index_lo) << c.x;
        EXPECT_EQ(c.info.index_hi, info.index_hi) << c.x;
        EXPECT_FLOAT_EQ(c.info.weight_lo, info.weight_lo) << c.x;
        EXPECT_FLOAT_EQ(c.info.weight_hi, info.weight_hi) << c.x;
    }
    // An empty table returns 0 and leaves info as it was.
    ka_ulo_pwl_info info{9, 9, 9, 9};
    EXPECT_EQ(0, ka_ulo_pwl_interpolate(xs, ys, 0, 5, &info));
    EXPECT_EQ(9u, info.index_lo);
    EXPECT_EQ(0, ka_ulo_pwl_interpolate(xs, ys, 1, 5, nullptr));

    // Products beyond 32 bits.
    const int32_t wide_x[2] = {-2000000000, 2000000000}, wide_y[2] = {-2000000000, 2000000000};
    EXPECT_EQ(0, ka_ulo_pwl_interpolate(wide_x, wide_y, 2, 0, nullptr));
    EXPECT_EQ(1000000000, ka_ulo_pwl_interpolate(wide_x, wide_y, 2, 1000000000, nullptr));
}

TEST(NormalizePoints, RoundsAndSaturates)
{
    // The array is scaled in place by 3/4 with rounding to nearest: 10 gives 7.5 and becomes 8, 11
    // gives 8.25 and becomes 8.
    uint16_t v[5] = {10, 11, 13, 100, 7};
    ka_ulo_normalize_points(v, 5, 3, 4);
    const uint16_t expected[5] = {8, 8, 10, 75, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], v[i]);
    // A divisor of 0 leaves the values alone. Below, 60000 * 2 = 120000 exceeds 16 bits and is
    // held at 65535 instead of wrapping.
    ka_ulo_normalize_points(v, 5, 3, 0);
    EXPECT_EQ(8, v[0]);
    uint16_t big[1] = {60000};
    ka_ulo_normalize_points(big, 1, 2, 1);
    EXPECT_EQ(65535, big[0]);
}

TEST(GainsNormalize, Table)
{
    struct Case
    {
        float a, b;
        ka_err status;
        float m, ga, gb;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // m is the largest of a, b and 1, and the outputs are m / a and m / b. For 0.5 and 0.8 that is
    // 1, 2 and 1.25. Refused rows have zeros because their results are not compared.
    const Case cases[] = {
        {2.0f, 0.5f, ka_err_none, 2.0f, 1.0f, 4.0f}, {0.5f, 0.8f, ka_err_none, 1.0f, 2.0f, 1.25f},
        {0.0001f, 1.0f, ka_err_argument, 0, 0, 0},   {1.0f, 0.0f, ka_err_argument, 0, 0, 0},
        {nan, 1.0f, ka_err_argument, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        float m = -1, ga = -1, gb = -1, m2 = -1;
        EXPECT_EQ(c.status, ka_ulo_gains_normalize(c.a, c.b, &m, &ga, &gb, &m2));
        if (c.status == ka_err_none)
        {
            EXPECT_FLOAT_EQ(c.m, m);
            EXPECT_FLOAT_EQ(c.ga, ga);
            EXPECT_FLOAT_EQ(c.gb, gb);
            EXPECT_FLOAT_EQ(c.m, m2);
        }
        else
        {
            // The marker -1 shows that a refused call did not store m.
            EXPECT_EQ(-1.0f, m);
        }
    }
}

TEST(ColourTemperature, KnownIlluminants)
{
    struct Case
    {
        float x, y;
        int64_t robertson, mccamy;
    };
    const Case cases[] = {
        {0.3127f, 0.3290f, 6504, 6505}, // D65
        {0.4476f, 0.4074f, 2855, 2856}, // illuminant A
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.robertson, ka_ulo_cct_from_xy_robertson(c.x, c.y));
        EXPECT_EQ(c.mccamy, ka_ulo_cct_from_xy_mccamy(c.x, c.y));
    }
    EXPECT_EQ(5001, ka_ulo_cct_from_xy_robertson(0.3457f, 0.3585f)); // D50
    // The result stops at the 600 mired end of the table, where 1000000 / 600 rounds to 1667.
    EXPECT_EQ(1667, ka_ulo_cct_from_xy_robertson(0.6f, 0.38f));      // beyond 600 mired
}

TEST(ColourTemperature, McCamyNearItsPoleStaysInRange)
{
    // McCamy's formula divides by 0.1858 - y. One float step to either side makes the quotient
    // enormous and its cube more so, hence the need to bound the result before it becomes an
    // integer. The two x values lie on either side of 0.3320, so the quotient takes both signs.
    const float pole = 0.1858f;
    for (float y : {pole, std::nextafter(pole, 1.0f), std::nextafter(pole, 0.0f)})
        for (float x : {0.3f, 0.4f})
        {
            const int64_t k = ka_ulo_cct_from_xy_mccamy(x, y);
            EXPECT_GE(k, 0);
            EXPECT_LE(k, 100000);
        }
    EXPECT_EQ(0, ka_ulo_cct_from_xy_mccamy(0.3f, pole));
    EXPECT_EQ(0, ka_ulo_cct_from_xy_mccamy(std::numeric_limits<float>::quiet_NaN(), 0.3f));
    const int64_t r = ka_ulo_cct_from_xy_robertson(std::numeric_limits<float>::infinity(), 0.3f);
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 100000);
}

TEST(RgbToHsv, Table)
{
    struct Case
    {
        float rgb[3];
        float hsv[3];
    };
    // In the first row blue is largest and the spread is 0.4, so the hue is (4 + (0.2 - 0.4) /
    // 0.4) / 6 = 0.58333. The second row has a spread of only 0.00005 and counts as grey: hue and
    // saturation are 0, but the value is still the maximum.
    const Case cases[] = {
        {{0.2f, 0.4f, 0.6f}, {0.58333f, 0.66667f, 0.6f}},
        {{0.3f, 0.30005f, 0.3f}, {0, 0, 0.30005f}},
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 0, 0}, {0, 1, 1}},
        {{1, 0, 1}, {0.83333f, 1, 1}},
        {{0, 1, 0}, {0.33333f, 1, 1}},
    };
    for (const Case &c : cases)
    {
        // The filler 9 shows that black and grey inputs also get their outputs written.
        float hsv[3] = {9, 9, 9};
        ka_ulo_rgb_to_hsv(c.rgb, hsv);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.hsv[i], hsv[i], 1e-5f) << i;
    }
}

// The limits on the limit and one step past: the gains just above 0.0001 are taken, 0.0001 itself refused; the
// last rank of a selection range is taken, the one past it refused.
TEST(NumericLimits, GainsAndRanksOnTheLimit)
{
    const float above = std::nextafter(0.0001f, 1.0f);
    float m = -1, ga = -1, gb = -1, m2 = -1;
    ASSERT_EQ(ka_err_none, ka_ulo_gains_normalize(above, above, &m, &ga, &gb, &m2));
    EXPECT_FLOAT_EQ(1.0f, m);
    EXPECT_FLOAT_EQ(1.0f / above, ga);
    // One gain on the limit is enough for refusal, even though the other is accepted.
    EXPECT_EQ(ka_err_argument, ka_ulo_gains_normalize(above, 0.0001f, &m, &ga, &gb, &m2));

    // With three values the last rank is 2, the maximum 3. Rank 3 returns 0, a value absent from
    // the data.
    const int32_t src[3] = {3, 1, 2};
    int32_t scratch[3] = {};
    float fscratch[3] = {};
    const float fsrc[3] = {3, 1, 2};
    EXPECT_EQ(3, ka_ulo_select_kth_int(src, scratch, 0, 3, 2));
    EXPECT_EQ(3, ka_ulo_select_kth_copy(src, scratch, 0, 3, 2));
    EXPECT_EQ(3.0f, ka_ulo_select_kth_float(fsrc, fscratch, 0, 3, 2));
    EXPECT_EQ(0, ka_ulo_select_kth_copy(src, scratch, 0, 3, 3));
    EXPECT_EQ(0.0f, ka_ulo_select_kth_float(fsrc, fscratch, 0, 3, 3));
}

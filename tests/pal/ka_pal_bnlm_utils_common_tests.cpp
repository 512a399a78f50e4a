/*
 * Checks the numeric helpers in ka_pal_bnlm_utils_common one by one: exposure ratios,
 * interpolation, ramps, piecewise-linear fitting, radial shading polynomials and noise tables.
 * Inputs are small enough for expected values to be worked out by hand, or the result is compared
 * with the formula that generated the samples. Fitted curves are read back through EvalPwl or set
 * against a direct fit_pwl_search. Several helpers change or keep data between calls, so the order
 * of calls inside a test matters.
 */
#include "pal_log_capture.h"

#include "pal/ka_pal_bnlm_utils_common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace nu = ka_pal_bnlm_utils_common;

namespace
{

TEST(BnlmUtilsRatios, SortsAndDividesByTheSmallest)
{
    nu::exposure_list list{3, {400, 100, 200, 0}};
    int32_t count = -1;
    float ratios[4] = {};
    nu::calc_ratios_to_min(&count, ratios, &list);
    // Three exposures give two ratios: sorted they are 100, 200 and 400, hence 2 and 4. Unused
    // slots hold 1, which is neutral as a factor.
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(ratios[0], 2.0f);
    EXPECT_FLOAT_EQ(ratios[1], 4.0f);
    EXPECT_FLOAT_EQ(ratios[2], 1.0f);

    // A ratio needs at least two exposures, and the list has room for four. Other counts give 0
    // ratios and reset the array, which the 7 written below makes visible.
    for (int32_t bad : {0, 1, 5, -3})
    {
        list.count = bad;
        ratios[0] = 7.0f;
        nu::calc_ratios_to_min(&count, ratios, &list);
        EXPECT_EQ(count, 0) << bad;
        EXPECT_FLOAT_EQ(ratios[0], 1.0f) << bad;
    }
    nu::calc_ratios_to_min(&count, nullptr, &list); // a null array is ignored
}

TEST(BnlmUtilsInterpolate, InsideAndExtendedPastBothEnds)
{
    const float xs[] = {0, 1, 2}, ys[] = {0, 1, 5};
    const struct
    {
        // Outside the table the end segments are extended: the last slope is 4, so x = 3 gives 5 +
        // 4 = 9, and the first slope of 1 gives -1 at x = -1.
        float x, expected;
    } cases[] = {{2, 5}, {3, 9}, {-1, -1}, {1.5f, 3}, {0, 0}, {0.5f, 0.5f}};
    for (const auto &c : cases)
    {
        EXPECT_FLOAT_EQ(nu::interpolate(xs, ys, 3, c.x), c.expected) << c.x;
    }
    // Two entries share x = 1. The result has to be the later value, 6, without dividing by the
    // zero width between them.
    const float flat_x[] = {0, 1, 1, 2}, flat_y[] = {0, 4, 6, 8};
    EXPECT_FLOAT_EQ(nu::interpolate(flat_x, flat_y, 4, 1.0f), 6.0f);

    LogCapture capture;
    EXPECT_EQ(nu::interpolate(xs, ys, 1, 0.5f), 0.0f);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("num=1 too low"), std::string::npos);
}

TEST(BnlmUtilsLerp, TableAndItsEnd)
{
    const double table[] = {0, 10, 30};
    // The second argument is the last index, not the entry count. Position 1.5 lies halfway
    // between 10 and 30, and positions from 2 on return the last entry.
    EXPECT_DOUBLE_EQ(nu::lerp_table_at(1.5, 2, table), 20.0);
    EXPECT_DOUBLE_EQ(nu::lerp_table_at(2.0, 2, table), 30.0);
    EXPECT_DOUBLE_EQ(nu::lerp_table_at(9.0, 2, table), 30.0);
}

TEST(BnlmUtilsRamp, FourShapes)
{
    const struct
    {
        uint32_t start;
        int32_t width;
        uint32_t knots[4], values[3], slopes[3];
    } cases[] = {
        {10, 6, {9, 10, 16, 17}, {0, 0, 64}, {0, 683, 0}},
        {0, 8, {0, 8, 9, 10}, {0, 64, 64}, {512, 0, 0}},
        {5, 0, {0, 1, 2, 3}, {0, 0, 0}, {0, 0, 0}},
        {0, 0, {0, 1, 2, 3}, {64, 64, 64}, {0, 0, 0}},
    };
    for (const auto &c : cases)
    {
        uint32_t k[4], v[3], s[3];
        nu::set_ramp_curve(c.start, c.width, k, v, s);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(k[i], c.knots[i]) << c.start << " " << c.width;
        }
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(v[i], c.values[i]) << c.start << " " << c.width;
            EXPECT_EQ(s[i], c.slopes[i]) << c.start << " " << c.width;
        }
    }
}

// The value of a fitted curve at x, as the ISP reads it.
double EvalPwl(const uint32_t *kx, const uint32_t *ky, const uint32_t *sl, int knots, uint32_t shift, uint32_t x)
{
    int k = 0;
    // The search stops at the last segment, knots - 2, because there is one value and slope fewer
    // than knots. An x at or beyond the final knot therefore extends that segment.
    while (k + 1 < knots - 1 && x >= kx[k + 1])
    {
        ++k;
    }
    // Falling slopes are stored as wrapped unsigned numbers, and the cast brings the sign back
    // after multiplying. With shift 4, a slope of -16 at distance 3 gives -48, which becomes -3.
    return static_cast<int32_t>(ky[k]) + (static_cast<int32_t>((x - kx[k]) * sl[k]) >> static_cast<int32_t>(shift));
}

TEST(BnlmUtilsPwl, ConstantCurveFitsTwoKnotsAndPadsFlat)
{
    std::vector<double> samples(256, 99.6);
    uint32_t kx[6], ky[5], sl[5];
    nu::fit_pwl_curve(samples.data(), 256, 1, 6, kx, ky, sl, 4, 10);
    EXPECT_EQ(kx[0], 0u);
    for (int i = 1; i < 6; ++i)
    {
        // Two knots describe a flat line, so the spare ones repeat the last sample position. The
        // value 99.6 is rounded to 100.
        EXPECT_EQ(kx[i], 255u) << i;
    }
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ky[i], 100u) << i;
        EXPECT_EQ(sl[i], 0u) << i;
    }
}

TEST(BnlmUtilsPwl, ClampsToBitsAndFollowsABentCurve)
{
    // Rises to a plateau above the 10-bit range: the fit sees the clamped curve.
    std::vector<double> samples(256);
    for (int i = 0; i < 256; ++i)
    {
        samples[i] = i < 128 ? i * 10.0 : 2000.0;
    }
    uint32_t kx[6], ky[5], sl[5];
    nu::fit_pwl_curve(samples.data(), 256, 1, 6, kx, ky, sl, 4, 10);
    // The clamp to 2^10 - 1 is written back into the caller's samples, so the comparisons below
    // use the clamped curve. It turns flat from sample 103, where 1030 exceeds 1023.
    EXPECT_EQ(samples[200], 1023.0);
    for (uint32_t x = 0; x < 256; x += 5)
    {
        EXPECT_NEAR(EvalPwl(kx, ky, sl, 6, 4, x), samples[x], 100.0) << x;
    }
    for (int i = 1; i < 6; ++i)
    {
        EXPECT_GE(kx[i], kx[i - 1]);
    }
}

TEST(BnlmUtilsPwl, ToleranceNeedingTooManyKnotsFails)
{
    std::vector<double> samples(64);
    for (int i = 0; i < 64; ++i)
    {
        samples[i] = (i % 2) * 500.0 + i;
    }
    // The 7s show that a failed fit leaves the knots untouched.
    uint32_t kx[4] = {7, 7, 7, 7}, ky[3], sl[3];
    EXPECT_EQ(nu::fit_pwl_with_tolerance(samples.data(), 64, 1, 0.5, 4, kx, ky, sl, 4), -1);
    EXPECT_EQ(kx[0], 7u);
    // fit_pwl_curve falls back to the neutral curve.
    nu::fit_pwl_curve(samples.data(), 64, 1, 4, kx, ky, sl, 4, 10);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(kx[i], i);
    }
    EXPECT_EQ(ky[0], 0u);
    EXPECT_EQ(sl[2], 0u);
}

// A zigzag of amplitude a fails every tolerance well below a: the search over tolerances ends whatever the bound
// it closes in on (a midpoint of the search, just off one, next to either end), with knots in order and in range.
TEST(BnlmUtilsPwl, ToleranceSearchEndsAtAnyFailingBound)
{
    const double amplitudes[] = {50.25, 25.375, 50.25 + 1e-9, 50.25 - 1e-9, 0.75, 0.7505, 99.999, 99.9999999};
    for (const double a : amplitudes)
    {
        std::vector<double> samples(9);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            samples[i] = (i % 2) * a;
        }
        uint32_t kx[3], ky[2], sl[2];
        // Three knots cannot follow nine zigzag samples within 0.5, so the strict fit fails; the
        // search must still deliver a curve by accepting a larger error.
        EXPECT_EQ(nu::fit_pwl_with_tolerance(samples.data(), 9, 1, 0.5, 3, kx, ky, sl, 4), -1) << a;
        nu::fit_pwl_search(samples.data(), 9, 1, 3, kx, ky, sl, 4);
        EXPECT_EQ(kx[0], 0u) << a;
        EXPECT_LE(kx[1], kx[2]) << a;
        EXPECT_LE(kx[2], 8u) << a;
    }
}

// A curve fitted again (the next frame's noise model most often is the last one's) gets the fit a search makes
// afresh, for every curve, knot count and shift, whether the thread still keeps it or has let it go.
TEST(BnlmUtilsPwl, AFitMadeAgainIsTheSearchsFit)
{
    struct Case
    {
        int bend;   // where the curve turns flat
        int knots;  // knots fitted
        uint32_t shift;
    };
    // The second and third cases differ from the first in just the knot count or the shift, so a
    // kept fit that was matched on samples alone would be returned wrongly.
    const Case cases[] = {{128, 6, 4}, {128, 5, 4}, {128, 6, 5}, {64, 6, 4}, {200, 4, 4}, {20, 6, 4}};
    auto curve = [](int bend, int i) { return i < bend ? i * 7.5 + 3.0 : bend * 7.5 + 3.0; };
    auto check = [&](const Case &c, double extra) {
        std::vector<double> samples(256), clamped(256);
        for (int i = 0; i < 256; ++i)
        {
            samples[i] = curve(c.bend, i) + extra;
            // fit_pwl_search gets samples that are already limited, as fit_pwl_curve applies the
            // 10-bit limit itself. It matters for bend 200, which would level off at 1503.
            clamped[i] = std::min(samples[i], 1023.0);
        }
        uint32_t kx[6] = {}, ky[5] = {}, sl[5] = {}, ex[6] = {}, ey[5] = {}, es[5] = {};
        nu::fit_pwl_curve(samples.data(), 256, 1, c.knots, kx, ky, sl, c.shift, 10);
        nu::fit_pwl_search(clamped.data(), 256, 1, c.knots, ex, ey, es, c.shift);
        // Confirms that fit_pwl_curve limited the samples in place, including when the same curve
        // was fitted before.
        EXPECT_EQ(samples, clamped);
        for (int i = 0; i < c.knots; ++i)
            EXPECT_EQ(kx[i], ex[i]) << c.bend << " " << c.knots << " " << c.shift << " knot " << i;
        for (int i = 0; i + 1 < c.knots; ++i)
        {
            EXPECT_EQ(ky[i], ey[i]) << c.bend << " " << c.knots << " " << c.shift << " value " << i;
            EXPECT_EQ(sl[i], es[i]) << c.bend << " " << c.knots << " " << c.shift << " slope " << i;
        }
    };
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases)
            check(c, 0.0);
    // More other curves than the thread keeps, then the first ones again.
    for (int k = 0; k < 10; ++k)
        check(cases[0], 0.25 * (k + 1));
    for (const Case &c : cases)
        check(c, 0.0);
}

TEST(BnlmUtilsRadial, FitsAQuadraticFalloffAndEvaluatesIt)
{
    auto t = std::make_unique<nu::lsc_tables>();
    t->grid_width = 16;
    t->grid_height = 12;
    const int fw = 1600, fh = 1200;
    for (uint32_t j = 0; j < 12; ++j)
    {
        for (uint32_t i = 0; i < 16; ++i)
        {
            // Cell centres are measured from the middle of the frame: cells are 100 pixels wide,
            // so column 0 sits at 50 - 800 = -750.
            const double x = 50.0 + i * 100.0 - 800.0, y = 50.0 + j * 100.0 - 600.0;
            for (int c = 0; c < 4; ++c)
            {
                t->gains[c][j * 16 + i] = static_cast<float>(1.0 + (c + 1) * 1e-6 * (x * x + y * y));
            }
        }
    }
    double poly[4][5] = {};
    nu::fit_lsc_radial_polynomials(fw, fh, t.get(), poly);
    for (int c = 0; c < 4; ++c)
    {
        // Index 2 is the coefficient of the squared radius. The polynomial describes the gain
        // minus one, which is why the 1.0 in the samples is not part of it.
        EXPECT_NEAR(poly[c][2], (c + 1) * 1e-6, 1e-8) << c;
        const double g = nu::eval_lsc_radial_gain(poly[c], 500 * 500, 0);
        // At radius 500 channel 0 has gain 1.25, so the square root gives (1.118 - 1) x 64 = 7.55.
        // With the last argument 1 the fourth root is used, giving about 3.67.
        EXPECT_NEAR(g, (std::sqrt(1.0 + (c + 1) * 0.25) - 1.0) * 64.0, 0.05) << c;
        const double g4 = nu::eval_lsc_radial_gain(poly[c], 500 * 500, 1);
        EXPECT_NEAR(g4, (std::pow(1.0 + (c + 1) * 0.25, 0.25) - 1.0) * 64.0, 0.05) << c;
    }

    // Non-finite gains and oversized grids must not turn into NaN curves.
    t->gains[0][5] = NAN;
    t->grid_width = 200;
    t->grid_height = 100;
    nu::fit_lsc_radial_polynomials(fw, fh, t.get(), poly);
    // An oversized grid must overwrite the coefficients of the earlier fit with zeros instead of
    // leaving them.
    EXPECT_EQ(poly[0][2], 0.0);
    // The NaN is still in the table, so this run tests it on a grid of valid size.
    t->grid_width = 16;
    t->grid_height = 12;
    nu::fit_lsc_radial_polynomials(fw, fh, t.get(), poly);
    EXPECT_TRUE(std::isfinite(poly[0][2]));
}

TEST(BnlmUtilsRadial, ZeroAndNegativeCurves)
{
    const double zero[5] = {}, below[5] = {-3.0, 0, 0, 0, 0};
    for (int32_t r2 : {0, 1, 10000, 4000000})
    {
        EXPECT_EQ(nu::eval_lsc_radial_gain(zero, r2, 0), 0.0);
        EXPECT_EQ(nu::eval_lsc_radial_gain(zero, r2, 1), 0.0);
    }
    // One plus -3 is negative, and its root would be NaN. The gain is held at 0 first, so the
    // result is (0 - 1) x 64.
    EXPECT_EQ(nu::eval_lsc_radial_gain(below, 100, 0), -64.0);
}

TEST(BnlmUtilsNoise, SquareRootDomainVariances)
{
    const uint32_t pairs[8] = {0, 40000, 0, 40000, 0, 40000, 0, 40000};
    std::vector<double> table(1024);
    // Variance equal to the level: sqrt-domain variance approaches 1/4. With scale 64 entry k sits at m = k.
    const double poisson[12] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    const double largest = nu::calc_sqrt_domain_noise_table(poisson, pairs, 64, 1.0, table.data());
    EXPECT_NEAR(table[31], 0.2502, 0.0005); // level about 1000
    EXPECT_NEAR(table[100], 0.25, 0.0005);
    EXPECT_GE(largest, table[100]);
    EXPECT_GT(table[1023], 0.0); // filled to its end

    const double constant[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    nu::calc_sqrt_domain_noise_table(constant, pairs, 64, 2.0, table.data());
    // A constant variance of 1 at level 100 gives 1 / 400 = 0.0025, and the factor 2.0 doubles it.
    // It shrinks as the level rises, so entry 100 must be lower.
    EXPECT_NEAR(table[10], 2.0 * 0.0025002, 0.0002); // level about 100
    EXPECT_LT(table[100], table[10]);
}

} // namespace

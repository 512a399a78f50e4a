/*
 * Tests numeric helpers with small inputs whose results can be worked out by hand: matrix
 * inversion, a Gaussian table, polynomial fitting, array insertion, curve reduction and profile
 * interpolation. The largest group covers fitting a piecewise linear model, first as a whole and
 * then through its steps of finding the worst error, quantising slopes and moving knots. Refused
 * calls are checked by their return value and by the captured log, and for array insertion also by
 * the data being left alone.
 */
#include "pal_log_capture.h"

#include "pal/ka_pal_block_utils.h"
#include "pal/kernels/ka_pal_matrix4_inverse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace bu = ka_pal_block_utils;

namespace
{

// Looks for a fragment in any captured line, because the full messages contain a source line
// number that shifts with edits.
bool Logged(const std::string &needle)
{
    for (const auto &line : g_lines)
    {
        if (line.find(needle) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

TEST(Matrix4Inverse, InvertsAndLeavesSingularAdjugateUndivided)
{
    const double m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 1, 0, 0, 1};
    double inv[16];
    // The return value is the determinant, 2 x 4 x 5 x 1 = 40. A caller has to test it for 0,
    // since the output is filled either way.
    EXPECT_DOUBLE_EQ(ka_pal_matrix4_inverse(inv, m), 40.0);
    double product[16] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                product[i * 4 + j] += m[i * 4 + k] * inv[k * 4 + j];
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0 : 0.0, 1e-12) << i;

    // The second row is twice the first, so the determinant is exactly 0 and no division takes
    // place.
    const double singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(ka_pal_matrix4_inverse(inv, singular), 0.0);
    // The (0,0) cofactor of the singular matrix: det of rows 1..3, columns 1..3 = 4.
    EXPECT_DOUBLE_EQ(inv[0], 4.0);
}

TEST(Curve16ToPwl8, LineOfSlopeTwo)
{
    uint32_t x[16], y[16];
    for (uint32_t i = 0; i < 16; ++i)
    {
        x[i] = 64 * i;
        y[i] = 2 * x[i];
    }
    // Eight knots bound seven segments, so ky and slopes have one entry less; ky holds the value
    // at the start of each segment.
    uint32_t kx[8], ky[7], slopes[7];
    bu::curve16_to_pwl8(x, y, 4, kx, ky, slopes);
    EXPECT_EQ(std::vector<uint32_t>(kx, kx + 8), (std::vector<uint32_t>{0, 64, 256, 384, 512, 640, 832, 960}));
    // Slope 2 with 4 fractional bits is 2 x 16 = 32.
    EXPECT_EQ(std::vector<uint32_t>(slopes, slopes + 7), std::vector<uint32_t>(7, 32));
    EXPECT_EQ(ky[6], 2u * 832u);
    // Equal x on a segment divides by 1.
    x[1] = 0;
    bu::curve16_to_pwl8(x, y, 4, kx, ky, slopes);
    EXPECT_EQ(slopes[0], 128u * 16u);
}

TEST(GaussianTable, NormalisedAndSymmetric)
{
    float t[49];
    bu::make_gaussian_table(7, 7, 1.0f, t);
    EXPECT_NEAR(std::accumulate(t, t + 49, 0.0), 1.0, 1e-6);
    // With sigma 1 the centre is close to 1 / (2 pi) = 0.1592.
    EXPECT_NEAR(t[24], 0.1592f, 2e-4);
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_FLOAT_EQ(t[j * 7 + i], t[j * 7 + 6 - i]);
            EXPECT_FLOAT_EQ(t[j * 7 + i], t[i * 7 + j]);
            EXPECT_LE(t[j * 7 + i], t[24]);
        }

    float p[25];
    // Sigma 0 gives a single 1 in the centre, index 12 of 25, and not a division by zero.
    bu::make_gaussian_table(5, 5, 0.0f, p);
    for (int c = 0; c < 25; ++c)
        EXPECT_EQ(p[c], c == 12 ? 1.0f : 0.0f) << c;

    float even[12];
    bu::make_gaussian_table(4, 3, 1.0f, even);
    EXPECT_NEAR(std::accumulate(even, even + 12, 0.0), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(even[4 + 1], even[4 + 2]); // centre pair of the middle row

    float untouched[4] = {7, 7, 7, 7};
    // A width of 17 is refused before anything is written, which matters here as the buffer holds
    // only four entries.
    bu::make_gaussian_table(17, 1, 1.0f, untouched);
    EXPECT_EQ(untouched[0], 7.0f);
}

TEST(FitPolynomial, LineFlatAndDegenerate)
{
    double x[10];
    float y[10];
    for (int i = 0; i < 10; ++i)
    {
        x[i] = i + 1;
        y[i] = static_cast<float>(2 * (i + 1));
    }
    double c[5] = {9, 9, 9, 9, 9};
    // Fits the coefficients of x to x^4 into c[1] to c[4]. Samples on y = 2x leave only the linear
    // one.
    bu::fit_polynomial(c, x, y, 10);
    EXPECT_EQ(c[0], 9.0); // the constant term is the caller's
    EXPECT_NEAR(c[1], 2.0, 1e-6);
    EXPECT_NEAR(c[2], 0.0, 1e-6);
    EXPECT_NEAR(c[3], 0.0, 1e-6);
    EXPECT_NEAR(c[4], 0.0, 1e-6);

    // No samples, or samples all at one position: a flat fit rather than the undivided adjugate.
    double flat[5] = {9, 9, 9, 9, 9};
    bu::fit_polynomial(flat, x, y, 0);
    EXPECT_EQ(std::vector<double>(flat + 1, flat + 5), std::vector<double>(4, 0.0));
    const double same[3] = {5, 5, 5};
    const float ys[3] = {1, 2, 3};
    std::fill(flat, flat + 5, 9.0);
    bu::fit_polynomial(flat, same, ys, 3);
    EXPECT_EQ(std::vector<double>(flat + 1, flat + 5), std::vector<double>(4, 0.0));
}

TEST(ArrayInsert, ShiftsAndRefusesBadRanges)
{
    LogCapture capture;
    uint32_t a[6] = {1, 2, 3, 4, 5, 6};
    // The range is inclusive: entries 1 to 3 move up by one, the value goes to index 1, and the 5
    // at index 4 is overwritten. This is why end must stay below the last index, and why end 5
    // fails for 6 entries.
    EXPECT_TRUE(bu::array_insert_u32(a, 6, 1, 3, 9));
    EXPECT_EQ(std::vector<uint32_t>(a, a + 6), (std::vector<uint32_t>{1, 9, 2, 3, 4, 6}));

    struct Case
    {
        uint64_t begin, end;
        const char *reason;
    };
    for (const Case &c : {Case{6, 6, "begin exceeds valid range"}, Case{0, 5, "end exceeds valid range"},
                          Case{2, 1, "begin exceeds end"}})
    {
        // Old lines are dropped so that a message from the previous case cannot satisfy the
        // search.
        g_lines.clear();
        uint32_t b[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_FALSE(bu::array_insert_u32(b, 6, c.begin, c.end, 9));
        EXPECT_EQ(std::vector<uint32_t>(b, b + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6})) << c.reason;
        EXPECT_TRUE(Logged(c.reason)) << c.reason;
        EXPECT_TRUE(Logged("REZIR: ERROR: Error in ka_pal_block_utils_curves.cpp at line"));
    }

    double d[4] = {1, 2, 3, 4};
    // This form shifts everything from the index to the end and loses the last entry, the 4. Index
    // 3 is refused because nothing after it can take the shifted value.
    EXPECT_TRUE(bu::array_insert_at_f64(d, 4, 2, 7));
    EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{1, 2, 7, 3}));
    g_lines.clear();
    EXPECT_FALSE(bu::array_insert_at_f64(d, 4, 3, 7));
    EXPECT_TRUE(Logged("index exceeds valid range"));
    EXPECT_TRUE(bu::array_insert_f64(d, 4, 0, 0, 5));
    EXPECT_EQ(d[0], 5.0);
    EXPECT_EQ(d[1], 1.0);

    uint32_t u[4] = {1, 2, 3, 4};
    // The signed variant also has to turn away negative positions before they could be taken as
    // huge unsigned ones.
    EXPECT_FALSE(bu::array_insert_u32_i(u, 4, -1, 0, 9));
    EXPECT_FALSE(bu::array_insert_u32_i(u, 4, 0, -1, 9));
    EXPECT_FALSE(bu::array_insert_u32_i(u, 4, 0, 3, 9));
    EXPECT_TRUE(bu::array_insert_u32_i(u, 4, 0, 2, 9));
    EXPECT_EQ(std::vector<uint32_t>(u, u + 4), (std::vector<uint32_t>{9, 1, 2, 3}));
    EXPECT_TRUE(bu::array_insert_at_u32(u, 4, 0, 8));
    EXPECT_EQ(u[0], 8u);
}

TEST(PwlFit, LineSplitsLongestSegments)
{
    double data[64];
    for (int i = 0; i < 64; ++i)
        data[i] = 3.0 * i + 10.0;
    const bu::pwl_slope_settings settings{4};
    const bu::pwl_fit_params params{1, 0, 0.5, 100.0};
    // The bounds are the upper slope limit followed by the lower one.
    const int32_t bounds[2] = {1000, -1000};
    uint32_t kx[4];
    int32_t ky[3], slopes[3];
    ASSERT_EQ(bu::pwl_fit_model(settings, params, bounds, data, 64, kx, ky, slopes, 4), 0);
    // Without any error to follow, the longest segment is halved: 0 to 63 at 31, then 31 to 63 at
    // 47.
    EXPECT_EQ(std::vector<uint32_t>(kx, kx + 4), (std::vector<uint32_t>{0, 31, 47, 63}));
    // An exact end value of a rising segment is raised by one, and the next slope follows from it.
    EXPECT_EQ(std::vector<int32_t>(ky, ky + 3), (std::vector<int32_t>{10, 104, 152}));
    // Slopes have 4 fractional bits, so 3 is 48. The raised value 104 leaves (151 - 104) / 16 x 16
    // = 47 for the next segment.
    EXPECT_EQ(std::vector<int32_t>(slopes, slopes + 3), (std::vector<int32_t>{48, 47, 47}));
}

TEST(PwlFit, CornerFoundByCurvatureAndErrors)
{
    // A knee at index 20: rising by 1, then by 5. The knee is a fixed knot.
    double data[40];
    for (int i = 0; i < 40; ++i)
        data[i] = i < 20 ? i : 20.0 + 5.0 * (i - 20);
    const bu::pwl_fit_params params{1, 1, 0.25, 1.0};
    const int32_t bounds[2] = {100, -100};
    uint32_t kx[4];
    int32_t ky[3], slopes[3];
    ASSERT_EQ(bu::pwl_fit_model({2}, params, bounds, data, 40, kx, ky, slopes, 4), 0);
    // Every error is 0 then: the free knot splits the longer of the two segments.
    EXPECT_EQ(std::vector<uint32_t>(kx, kx + 4), (std::vector<uint32_t>{0, 10, 20, 39}));
    // Slope 1 with 2 fractional bits.
    EXPECT_EQ(slopes[0], 4);

    // A knee at the level of the first sample moves the first knot there instead.
    for (int i = 0; i < 40; ++i)
        data[i] = i < 20 ? 0.0 : 4.0 * (i - 20);
    ASSERT_EQ(bu::pwl_fit_model({2}, params, bounds, data, 40, kx, ky, slopes, 4), 0);
    // Samples 0 to 20 are all level, so the model starts at the knee and spends no knot on the
    // flat part.
    EXPECT_EQ(kx[0], 20u);
    EXPECT_EQ(kx[3], 39u);

    LogCapture capture;
    EXPECT_EQ(bu::pwl_fit_model({2}, params, bounds, data, 3, kx, ky, slopes, 4), -1);
    EXPECT_TRUE(Logged("Array size for input data should be between 4 and 512"));
    EXPECT_TRUE(Logged("Model size must be less than input data size"));
    // The output arrays have 4 entries, so a size of 17 must be refused before any knot is stored.
    EXPECT_EQ(bu::pwl_fit_model({2}, params, bounds, data, 40, kx, ky, slopes, 17), -1);
    EXPECT_TRUE(Logged("Array size for model data must be between 4 and 16"));
}

TEST(PwlFit, MaxErrorPrefersErrorAboveThreshold)
{
    const double data[9] = {0, 0, 0, 0, 8, 0, 0, 0, 0};
    const uint32_t kx[2] = {0, 8};
    const double ky[2] = {0, 0};
    int32_t point, position;
    bu::pwl_find_max_error({1, 0, 1.0, 0}, data, kx, ky, 1, &point, &position);
    EXPECT_EQ(point, 4);
    // The position is the index at which the new knot would be inserted, between the ends of its
    // segment.
    EXPECT_EQ(position, 1);
    bu::pwl_find_max_error({1, 0, 9.0, 0}, data, kx, ky, 1, &point, &position);
    EXPECT_EQ(point, 4); // below the threshold: the middle of the longest segment
    // With knots 0 and 8 the middle and the spike are both at 4. Here the longest segment is 2 to
    // 8, whose middle 5 tells the fallback apart from the error search.
    const uint32_t kx3[3] = {0, 2, 8};
    const double ky3[3] = {0, 0, 0};
    bu::pwl_find_max_error({1, 0, 9.0, 0}, data, kx3, ky3, 2, &point, &position);
    EXPECT_EQ(point, 5);
    EXPECT_EQ(position, 2);
}

TEST(PwlQuantizeSlopes, EndValueFollowsQuantisedSlope)
{
    const uint32_t kx[3] = {0, 3, 10};
    int32_t values[3] = {0, 10, 3};
    const double exact[3] = {0, 10.2, 3.4};
    int32_t slopes[2];
    const int32_t bounds[2] = {1000, -1000};
    bu::pwl_quantize_slopes(2, kx, values, slopes, exact, 3, bounds);
    // 10 / 3 x 4 = 13.33: 13 gives ceil(39 / 4) = 10, nearer to 10.2 than ceil(42 / 4) = 11; then +1 (|e| < 0.5).
    EXPECT_EQ(slopes[0], 13);
    EXPECT_EQ(values[1], 11);
    // (3 - 11) / 7 x 4 = -4.57: -5 gives 11 + ceil(-8.75) = 3, nearer to 3.4 than -4's 11 + ceil(-7) = 4.
    EXPECT_EQ(slopes[1], -5);
    // The end of a falling segment is not raised by one, although 3 is within 0.5 of 3.4.
    EXPECT_EQ(values[2], 3);
    // Limits of 10 and -2 hold both slopes, which would otherwise be steeper.
    const int32_t tight[2] = {10, -2};
    int32_t v2[3] = {0, 10, 3};
    bu::pwl_quantize_slopes(2, kx, v2, slopes, exact, 3, tight);
    EXPECT_EQ(slopes[0], 10);
    EXPECT_EQ(slopes[1], -2);
}

TEST(PwlRefine, MovesFreeKnotsOnly)
{
    double data[21];
    for (int i = 0; i < 21; ++i)
        data[i] = i < 12 ? 0.0 : 2.0 * (i - 12);
    // The line from knot 1 to 2 runs above the knee: knot 1 moves one step right and down.
    uint32_t kx[3] = {0, 4, 20};
    double ky[3] = {0, 0, 16};
    // Despite the name both end knots are marked as fixed; only the inner one is free to move.
    const uint32_t fixed_none[3] = {1, 0, 1};
    bu::pwl_refine_knots(data, kx, ky, fixed_none, 3);
    EXPECT_EQ(kx[1], 5u);
    EXPECT_NEAR(ky[1], -0.9412, 1e-3);
    uint32_t kx2[3] = {0, 4, 20};
    double ky2[3] = {0, 0, 16};
    const uint32_t all_fixed[3] = {1, 1, 1};
    bu::pwl_refine_knots(data, kx2, ky2, all_fixed, 3);
    EXPECT_EQ(kx2[1], 4u);
    EXPECT_EQ(ky2[1], 0.0);
}

TEST(ProfilePair, Interpolates)
{
    const int32_t a[4] = {100, 200, 80, 160};
    const int32_t b[4] = {10, 60, 40, 80};
    uint32_t first[10], second[10];
    // Each pair of inputs spans five outputs. The second result holds the points themselves, 10 to
    // 50 and 40 to 80, and the first the midpoints between points: 100, 120, 140 give 110, 130.
    // The second span, 80 to 160 in steps of 20, has just four midpoints, so its last one, 150, is
    // repeated.
    bu::interpolate_profile_pair(first, second, a, b);
    EXPECT_EQ(std::vector<uint32_t>(first, first + 10),
              (std::vector<uint32_t>{110, 130, 150, 170, 190, 90, 110, 130, 150, 150}));
    EXPECT_EQ(std::vector<uint32_t>(second, second + 10),
              (std::vector<uint32_t>{10, 20, 30, 40, 50, 40, 50, 60, 70, 80}));
}

} // namespace

/*
 * Verifies gamut conversion, 3x3 products and inverses, luma and chroma coefficients,
 * white-balance gains in fixed point and integer rounding helpers. Matrices are nine values by
 * rows. Identity, diagonal and swapping matrices give results that can be worked out by hand, and
 * a full matrix is checked by multiplying it with its inverse. Failures are read in two ways:
 * inverse3x3 returns a code and logs, while the coefficient helper is judged by its log line and
 * by what it leaves in the output.
 */
#include "pal_log_capture.h"

#include "pal/ka_pal_block_utils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace ka_pal_block_utils;

TEST(ColourMatrixUtils, GamutConversion)
{
    float m[2][9];
    set_matrices_identity(m, 2);
    convert_matrices_gamut(m, 2, media_format_bt709, media_format_bt709);
    for (int e = 0; e < 9; ++e)
    {
        // Indices 0, 4 and 8 are the diagonal. Looking at m[1] shows that the conversion reaches
        // past the first matrix.
        EXPECT_NEAR(m[1][e], e % 4 == 0 ? 1.0f : 0.0f, 1e-6f) << e;
    }
    set_matrices_identity(m, 1);
    // The target format comes before the source. Entries 0, 3 and 6 are the first column of the
    // BT.709 to BT.2020 matrix, what pure red turns into; swapped arguments would give the inverse
    // conversion.
    convert_matrices_gamut(m, 1, media_format_bt2020, media_format_bt709);
    EXPECT_NEAR(m[0][0], 0.6274f, 1e-4f);
    EXPECT_NEAR(m[0][3], 0.0691f, 1e-4f);
    EXPECT_NEAR(m[0][6], 0.0164f, 1e-4f);
    // Codes with their table's inverse: P3 as a target, LMS as a source, and back.
    set_matrices_identity(m, 1);
    convert_matrices_gamut(m, 1, media_format_p3, media_format_p3);
    EXPECT_NEAR(m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[0][1], 0.0f, 1e-6f);
    set_matrices_identity(m, 1);
    convert_matrices_gamut(m, 1, media_format_bt2100_ictcp, media_format_bt2100_ictcp);
    EXPECT_NEAR(m[0][4], 1.0f, 1e-6f);
    // count < 1 changes nothing.
    m[0][0] = 7.0f;
    convert_matrices_gamut(m, 0, media_format_bt2020, media_format_bt709);
    set_matrices_identity(m, 0);
    EXPECT_EQ(m[0][0], 7.0f);
}

TEST(ColourMatrixUtils, Products)
{
    const float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const float b[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    const float expected[9] = {30, 24, 18, 84, 69, 54, 138, 114, 90};
    float f[9];
    double d[9];
    const int32_t ai[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double ad[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, bd[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    // The first entry is 1 x 9 + 2 x 6 + 3 x 3 = 30. Such small integers are exact in float, so
    // plain equality works for each variant.
    matrix3_multiply_f32(a, b, f);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(f[i], expected[i]);
    }
    matrix3_int_times_float(ai, b, f);
    EXPECT_EQ(f[8], 90.0f);
    matrix3_multiply_f64(ad, bd, d);
    EXPECT_EQ(d[4], 69.0);
    matrix3_multiply_f64_f32(ad, b, f);
    EXPECT_EQ(f[3], 84.0f);
    matrix3_multiply_f32_f64(a, bd, f);
    EXPECT_EQ(f[1], 24.0f);
    matrix3_multiply_f32_to_f64(a, b, d);
    EXPECT_EQ(d[7], 114.0);
    // In place: out may be one of the operands.
    float c[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The product has to be gathered aside before it is stored: entry 1 is 1 x 8 + 2 x 5 + 3 x 2 =
    // 24 and needs the old c[0], not the new 30.
    matrix3_multiply_f32(c, b, c);
    EXPECT_EQ(c[0], 30.0f);
    EXPECT_EQ(c[8], 90.0f);
}

TEST(ColourMatrixUtils, Inverse)
{
    LogCapture log;
    // The determinant is 1e-9, not exactly 0, yet it counts as zero: the call returns 8 and inv
    // keeps its 5s. A matrix with such small entries has to be scaled before the call.
    const double tiny[9] = {1e-3, 0, 0, 0, 1e-3, 0, 0, 0, 1e-3};
    double inv[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(inverse3x3(tiny, inv), 8);
    EXPECT_EQ(inv[0], 5.0);
    EXPECT_EQ(g_lines,
              std::vector<std::string>{"REZIR: ERROR: ka_pal_block_utils::inverse3x3: ERROR: determinant is zero"});
    const double diag[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
    EXPECT_EQ(inverse3x3(diag, inv), 0);
    const double expected[9] = {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_DOUBLE_EQ(inv[i], expected[i]);
    }
    // The determinant is 2 x 11 - 1 x 4 = 18. The entries off the diagonal bring in cofactors that
    // are 0 in the diagonal case.
    const double full[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
    double product[9];
    ASSERT_EQ(inverse3x3(full, inv), 0);
    matrix3_multiply_f64(full, inv, product);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_NEAR(product[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
    }
}

TEST(ColourMatrixUtils, NoiseThroughMatrix)
{
    const float noise[4] = {2, 3, 5, 4}; // Gr, R, B, Gb
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float result[9];
    transform_noise_by_matrix(noise, identity, result);
    // The two greens are averaged, (2 + 4) / 2 = 3, and the diagonal holds red, green and blue in
    // that order.
    const float expected[9] = {3, 0, 0, 0, 3, 0, 0, 0, 5};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_FLOAT_EQ(result[i], expected[i]);
    }
    const float scale[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    transform_noise_by_matrix(noise, scale, result);
    // The matrix acts twice, which takes 3 to 12, and half of that is kept, so doubling the matrix
    // doubles the result to 6.
    EXPECT_FLOAT_EQ(result[0], 4 * 3 * 0.5f);
}

TEST(ColourMatrixUtils, RgbToYuvCoefficients)
{
    // The weights add up to 32768, which stands for 1.0: 9798 / 32768 = 0.29901.
    const int32_t luma[3] = {9798, 19235, 3735};
    const float gains[4] = {1, 1, 1, 1};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float c[9];
    calc_linear_rgb2yuv_coefs(2, luma, gains, identity, c);
    // The rows are luma, blue difference and red difference. A chroma entry is minus half the luma
    // weight, or half of 1 minus the weight for the row's own colour: (1 - 0.11398) / 2 = 0.4430.
    const float expected[9] = {0.29901f, 0.58701f, 0.11398f, -0.1495f, -0.2935f, 0.4430f, 0.3505f, -0.2935f, -0.0570f};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_NEAR(c[i], expected[i], 1e-4f) << i;
    }
    // Mode 1 divides by the gains; mode 0 carries the weights through the matrix.
    const float wb[4] = {2, 1, 1, 2};
    calc_linear_rgb2yuv_coefs(1, luma, wb, identity, c);
    // Both greens have gain 2, so green drops to 0.2935. Dividing by the new sum, 0.7065, brings
    // the row back to 1 and gives about 0.415.
    EXPECT_NEAR(c[1], (0.587f / 2) / (0.299f + 0.587f / 2 + 0.114f), 1e-3f);
    const float swap[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    calc_linear_rgb2yuv_coefs(0, luma, gains, swap, c);
    // The matrix exchanges red and green, so green's weight arrives in the first place.
    EXPECT_NEAR(c[0], 0.58701f, 1e-4f);
    // A singular matrix falls back to the raw weights.
    const float zero[9] = {};
    calc_linear_rgb2yuv_coefs(0, luma, gains, zero, c);
    EXPECT_NEAR(c[0], 0.29901f, 1e-4f);
    float w[3];
    luma_weights_through_ccm(luma, swap, w);
    // This helper hands back the weights in their integer scale; dividing by the sum is left to
    // later steps.
    EXPECT_EQ(w[0], 19235.0f);

    LogCapture log;
    float bad[9] = {1, 1, 1, 7, 7, 7, 7, 7, 7};
    calc_linear_rgb2yuv_coefs(3, luma, gains, identity, bad);
    EXPECT_EQ(bad[0], 0.0f);
    // An unknown mode clears the start of the luma row but leaves the chroma rows as they were, so
    // the output is not usable after the message.
    EXPECT_EQ(bad[3], 7.0f);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: ka_pal_block_utils::calc_linear_rgb2yuv_coefs ERROR: wrong "
                          "'linear_rgb2luma->mode' value, valid range is be between 0-2!");
}

// The matrix check comes before the mode check: a singular matrix takes the raw weights for any mode but 2,
// an unknown mode included, without a message; mode 2 never looks at the matrix.
TEST(ColourMatrixUtils, RgbToYuvSingularMatrixBeforeModeCheck)
{
    const int32_t luma[3] = {9798, 19235, 3735};
    const float gains[4] = {1, 1, 1, 1};
    const float zero[9] = {};
    for (const uint32_t mode : {0u, 1u, 3u, 7u})
    {
        LogCapture log;
        float coefs[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
        calc_linear_rgb2yuv_coefs(mode, luma, gains, zero, coefs);
        EXPECT_NEAR(coefs[0], 0.29901f, 1e-4f) << mode;
        EXPECT_NEAR(coefs[5], (1 - 0.11398f) / 2, 1e-4f) << mode;
        EXPECT_TRUE(g_lines.empty()) << mode;
    }
}

TEST(ColourMatrixUtils, WhiteBalanceInFixedPoint)
{
    const float gains[4] = {0.9f, 1.5f, 2.0f, 20.0f};
    uint32_t block[8];
    wb_gains_to_fixed(gains, block);
    // Gains get 12 fractional bits: 1.5 x 4096 = 6144 and 2.0 gives 8192. 0.9 is raised to 1.0,
    // and 20 x 4096 = 81920 is cut to 65535. Inputs 0 to 3 land in entries 0, 4, 3 and 1; the
    // other entries are 0.
    EXPECT_EQ(std::vector<uint32_t>(block, block + 8), (std::vector<uint32_t>{4096, 65535, 0, 8192, 6144, 0, 0, 0}));
    const float odd[4] = {NAN, INFINITY, -INFINITY, 1.25f};
    wb_gains_to_fixed(odd, block);
    // NaN and minus infinity end at 1.0 and plus infinity at the upper limit, so no undefined
    // conversion to an integer takes place.
    EXPECT_EQ(std::vector<uint32_t>(block, block + 8), (std::vector<uint32_t>{4096, 5120, 0, 4096, 65535, 0, 0, 0}));
    uint32_t config[16];
    // The default table uses the numbers 0, 4, 3 and 1, the same four entries that the gain block
    // fills, in a 2x2 cell repeated over 4x4.
    wb_default_config(config);
    EXPECT_EQ(std::vector<uint32_t>(config, config + 16),
              (std::vector<uint32_t>{0, 4, 0, 4, 3, 1, 3, 1, 0, 4, 0, 4, 3, 1, 3, 1}));
}

TEST(ColourMatrixUtils, IntegerHelpers)
{
    const float weights[3] = {0.25f, 0.25f, 0.5f};
    int32_t parts[3] = {};
    // The shares are 1.75, 1.75 and 3.5. The first two round to 2 and the last ends at 3, so the
    // parts still add up to 7.
    distribute_total_by_weights(weights, 3, 7, parts);
    EXPECT_EQ(std::vector<int32_t>(parts, parts + 3), (std::vector<int32_t>{2, 2, 3}));
    int32_t one[1] = {5};
    // Even with a count of 0 the first part takes the whole remainder, 5 + 7 = 12, so the array
    // needs at least one element.
    distribute_total_by_weights(weights, 0, 7, one);
    EXPECT_EQ(one[0], 12);
    // No part above 0: the first takes the remainder.
    const float none[2] = {0.0f, 0.0f};
    int32_t two[2] = {};
    distribute_total_by_weights(none, 2, 4, two);
    EXPECT_EQ(two[0], 4);

    // Halves round upwards, not away from zero: (5 + 1) >> 1 = 3 and (-5 + 1) >> 1 = -2.
    EXPECT_EQ(round_shift_right(5, 1), 3);
    EXPECT_EQ(round_shift_right(-5, 1), -2);
    EXPECT_EQ(round_shift_right(9, 0), 9);
    // Adding the rounding term 8 to INT32_MAX does not fit in 32 bits, so the sum needs a wider
    // type; the result is 2^27.
    EXPECT_EQ(round_shift_right(INT32_MAX, 4), 134217728);
    EXPECT_EQ(blend_fixed(100, 200, 128, 8, 1), 150u);
    // The last argument picks the side the weight belongs to. With 0 it is the first value: 64 /
    // 256 x 100 + 192 / 256 x 200 = 175. With 1 it is the second, so the full weight below, 1 at 0
    // fractional bits, gives 200.
    EXPECT_EQ(blend_fixed(100, 200, 64, 8, 0), 175u);
    EXPECT_EQ(blend_fixed(100, 200, 1, 0, 1), 200u);
    const float table[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // The row comes before the column: 2 x 4 + 1 = 9. A null table reads as 0.
    EXPECT_EQ(table4x4_get(table, 2, 1), 9.0f);
    EXPECT_EQ(table4x4_get(nullptr, 2, 1), 0.0f);
}

} // namespace

/*
 * Fits a degree-4 polynomial surface to a 9 x 7 grid and checks it against the formula that made
 * the samples. The preparation call takes the grid size but no samples, and fills the matrices and
 * permutation kept in Fit. The channel fit then takes three of those buffers with four planes and
 * evaluates the result on an output grid, so it has to come second. A last test covers arguments
 * that the preparation refuses.
 */
#include "imath/ka_ulo_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A degree-4 surface over x = 1..W, y = 1..H, like a lens falloff: highest in the middle, a little tilted.
float Surface(float x, float y)
{
    // (5, 4) is the middle of the 9 x 7 grid the tests fit.
    const float dx = x - 5.0f, dy = y - 4.0f;
    const float r2 = dx * dx + dy * dy;
    // No term goes above total degree 4, so the fit can represent this surface and rounding is the
    // main error left.
    return 1.0f + 0.02f * r2 + 0.0009f * r2 * r2 + 0.01f * x - 0.004f * x * y * y;
}

// Working buffers for one grid size: a row of terms per sample in A and At, and a square system of
// terms x terms in lu.
struct Fit
{
    int32_t width, height;
    std::vector<float> A, At, lu;
    std::vector<uint32_t> permutation;
    Fit(int32_t w, int32_t h)
        : width(w), height(h), A(static_cast<size_t>(w) * h * ka_ulo_poly4_terms),
          At(static_cast<size_t>(w) * h * ka_ulo_poly4_terms), lu(ka_ulo_poly4_terms * ka_ulo_poly4_terms),
          permutation(ka_ulo_poly4_terms)
    {
    }
};
} // namespace

TEST(Surface, Degree4FitReproducesAPolynomialSurfaceAndResamplesIt)
{
    Fit fit(9, 7);
    ASSERT_EQ(ka_ulo_poly4_fit_prepare(fit.A.data(), fit.At.data(), fit.lu.data(), fit.permutation.data(), 9, 7,
                                       ka_ulo_poly4_terms),
              ka_err_none);
    std::vector<float> planes[4];
    const float *inputs[4];
    for (int k = 0; k < 4; ++k)
    {
        // Plane k is scaled by 1 + k, so swapped channels differ by at least a quarter and fail
        // the tolerance.
        planes[k].resize(63);
        for (int y = 1; y <= 7; ++y)
            for (int x = 1; x <= 9; ++x)
                planes[k][(y - 1) * 9 + x - 1] = Surface(static_cast<float>(x), static_cast<float>(y)) * (1.0f + k);
        inputs[k] = planes[k].data();
    }
    // Onto the same grid and onto a finer one spanning the same field (x = 1 + col * 8 / 16, y = 1 + row * 6 / 12).
    for (int32_t out_w : {9, 17})
    {
        // 17 x 13 halves both steps of the 9 x 7 grid, which puts outputs between the samples.
        const int32_t out_h = out_w == 9 ? 7 : 13;
        std::vector<float> outputs[4];
        float *outs[4];
        for (int k = 0; k < 4; ++k)
        {
            outputs[k].assign(static_cast<size_t>(out_w) * out_h, 0.0f);
            outs[k] = outputs[k].data();
        }
        ASSERT_EQ(ka_ulo_poly4_fit_channels(fit.At.data(), fit.lu.data(), fit.permutation.data(), inputs, outs, 9, 7,
                                            out_w, out_h, ka_ulo_poly4_terms, 0, 0, 0),
                  ka_err_none);
        for (int k = 0; k < 4; ++k)
            for (int32_t r = 0; r < out_h; ++r)
                for (int32_t c = 0; c < out_w; ++c)
                {
                    // End columns land on the field's edges: of 17 columns, 0 gives x = 1, 1 gives
                    // 1.5 and 16 gives 9.
                    const float x = 1.0f + static_cast<float>(c) * 8.0f / static_cast<float>(out_w - 1);
                    const float y = 1.0f + static_cast<float>(r) * 6.0f / static_cast<float>(out_h - 1);
                    const float want = Surface(x, y) * (1.0f + k);
                    // The tolerance is relative, which needs a positive surface; its lowest point
                    // on these grids is about 0.11, at x = 7, y = 7.
                    EXPECT_NEAR(outputs[k][r * out_w + c], want, 2e-3f * want) << out_w << " " << r << " " << c;
                }
    }
}

TEST(Surface, Degree4FitRefusesWhatItCannotFit)
{
    Fit fit(9, 7);
    // A full degree-4 polynomial in two variables has 15 terms, so 14 is one short.
    EXPECT_EQ(ka_ulo_poly4_fit_prepare(fit.A.data(), fit.At.data(), fit.lu.data(), fit.permutation.data(), 9, 7, 14),
              ka_err_argument);
    EXPECT_EQ(ka_ulo_poly4_fit_prepare(fit.A.data(), fit.At.data(), fit.lu.data(), fit.permutation.data(), 0, 7,
                                       ka_ulo_poly4_terms),
              ka_err_argument);
    // A missing buffer has its own error code, apart from a bad size or term count.
    EXPECT_EQ(ka_ulo_poly4_fit_prepare(nullptr, fit.At.data(), fit.lu.data(), fit.permutation.data(), 9, 7,
                                       ka_ulo_poly4_terms),
              ka_err_data);
}

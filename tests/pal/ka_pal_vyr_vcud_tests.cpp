/*
 * Runs the VCUD kernel on tuning data from a PAL context and checks the parameter record it fills.
 * The fixture gives each test an enabled descriptor, a cropped sensor size and a lens-shading
 * polynomial; a test then edits the context and calls Run, which passes those same context fields
 * on. The record is filled with a marker in SetUp and not between runs, so a test that looks for
 * unwritten fields later must refill it first. Covered are the every-frame and disabled calls, the
 * noise-reduction strength, the noise levels and the radial curve.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_vcud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t kStale = 0xA5A5A5A5u;

class VcudTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the lines below write into context_.
        PalContextTest::SetUp();
        rk_.enable = 1;
        // The descriptor keeps this address, so a test can assign a new res_ and the next Run sees
        // the new sizes.
        rk_.resolution_history = &res_;
        res_ = {4208, 3120, {8, 0, 8, 0}, 1920, 1080, {0, 0, 0, 0}};
        auto &sh = context_->shading_poly_vcud;
        const float poly[5] = {0.0f, 2e-4f, 1e-7f, 0.0f, 0.0f};
        std::copy(poly, poly + 5, sh._polynomCoefficients);
        sh._maxRadius = 2600.0f;
        std::memset(&out_, 0xA5, sizeof(out_));
    }
    // The descriptor is a parameter so that a test can pass null, and shading = false withholds
    // just the lens-shading input.
    int32_t Run(const ka_isp_vyr_run_kernels *rk, bool shading = true)
    {
        return ka_pal_compute_vyr_vcud(rk, &context_->vyr_vcud, &context_->luma_coefs, &context_->wb_gains,
                                       shading ? &context_->shading_poly_vcud : nullptr, &context_->ccm_gains,
                                       &context_->nr_setting, &out_);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    ka_pal_vyr_vcud_params out_{};
};

} // namespace

TEST_F(VcudTest, EveryFrameAndDisabled)
{
    context_->vyr_vcud.bypass = 0;
    ASSERT_EQ(Run(nullptr), 0);
    EXPECT_EQ(out_.bypass, 0u);
    // Without a descriptor there are no sizes to build a radial curve from, so it is switched off
    // and its points are zero, while the bypass follows the tuning value.
    EXPECT_EQ(out_.rad_enable, 0u);
    EXPECT_EQ(out_.rad_x_points[5], 0u);
    EXPECT_EQ(out_.rad_x0_sq, 0u);
    EXPECT_EQ(out_.const_12, 3u);
    EXPECT_EQ(out_.const_560, 1u);
    EXPECT_EQ(out_.curve_d[11], 1023);
    EXPECT_EQ(out_.curve_n[0], -970);
    EXPECT_EQ(out_.cu_noise_slopes[0], -28);
    EXPECT_EQ(out_.cu_lcs_x_points[5], 251u);
    EXPECT_EQ(out_.padding, kStale);
    // The largest entry of the noise matrix scales to 127.
    int32_t largest = 0;
    for (int32_t v : out_.noise_matrix)
    {
        largest = std::max(largest, v);
    }
    EXPECT_EQ(largest, 127);
    rk_.enable = 0;
    ASSERT_EQ(Run(&rk_), 0);
    // The tuning bypass is still 0 here, so the 1 comes from the disabled descriptor.
    EXPECT_EQ(out_.bypass, 1u);
    EXPECT_EQ(out_.rad_enable, 1u);
    EXPECT_EQ(out_.const_584, 1u);
}

TEST_F(VcudTest, StrengthMovesThresholdsAndGaussian)
{
    auto &t = context_->vyr_vcud;
    t.lcs_th_for_black = 10;
    t.lcs_th_for_white = 100;
    t.hf_chroma_power = 32768;
    context_->nr_setting.level = 1;
    context_->nr_setting.strength = -10;
    ASSERT_EQ(Run(&rk_), 0);
    // A strength of -10 lowers both thresholds by 20: white goes from 100 to 80, and black would
    // go from 10 to -10 but stops at 0.
    EXPECT_EQ(out_.lcs_th_for_black, 0u);
    EXPECT_EQ(out_.lcs_th_for_white, 80u);
    int32_t sum = out_.gauss_weights[0];
    EXPECT_LT(out_.gauss_weights[5], out_.gauss_weights[4]);
    EXPECT_GT(sum, 0);
    // No strength: a Gaussian of zeros but the centre, 1024 clamped to 1023.
    t.hf_chroma_power = 0;
    // The strength is still -10, but at level 0 it must have no effect, which is why the white
    // threshold is back at 100 below.
    context_->nr_setting.level = 0;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_.gauss_weights[0], 1023);
    for (int i = 1; i < 6; ++i)
    {
        EXPECT_EQ(out_.gauss_weights[i], 0) << i;
    }
    EXPECT_EQ(out_.lcs_th_for_white, 100u);
}

TEST_F(VcudTest, NoiseLevels)
{
    auto &t = context_->vyr_vcud;
    t.rad_noise_power_hf_chroma = 0;
    ASSERT_EQ(Run(&rk_), 0);
    for (uint32_t v : out_.rad_noise_white)
    {
        // Zero power leaves these levels at 1, not at 0.
        EXPECT_EQ(v, 1u);
    }
    EXPECT_EQ(out_.rad_noise_black_y, 1u);
    // 11710 / 32768 is 0.357 and its square 0.128, so the expected value rounds to 0.
    EXPECT_EQ(out_.noise_black_y, static_cast<uint32_t>(std::lround(11710.0 / 32768 * 11710.0 / 32768)));
    // With all gains zero the matrix has no largest entry to scale to 127; it must come out as
    // zeros and the call must still succeed.
    context_->wb_gains = {};
    ASSERT_EQ(Run(&rk_), 0);
    for (int32_t v : out_.noise_matrix)
    {
        EXPECT_EQ(v, 0);
    }
    for (uint32_t v : out_.noise_white)
    {
        EXPECT_EQ(v, 0u);
    }
    // A luma mode outside 0 ... 2: the utility's message and a matrix from zero rows.
    context_->luma_coefs.mode = 3;
    LogCapture log;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(g_lines.size(), 1u);
    for (int32_t v : out_.noise_matrix)
    {
        EXPECT_EQ(v, 0);
    }
}

TEST_F(VcudTest, RadialCurve)
{
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_.rad_enable, 1u);
    // f = (1920 / 4192 + 1080 / 3120) / 2.
    const float f = (1920.0f / 4192.0f + 1080.0f / 3120.0f) / 2.0f;
    // The centre is measured from the cropped frame's left edge and scaled to the output. f is
    // (0.4580 + 0.3462) / 2 = 0.4021, so x is -2096 * f = -843 and y is -1560 * f = -627.
    EXPECT_EQ(out_.rad_x0, static_cast<int32_t>(std::lround((8 - 2104) * f)));
    EXPECT_EQ(out_.rad_y0, static_cast<int32_t>(std::lround(-1560 * f)));
    EXPECT_EQ(out_.rad_x0_sq, static_cast<uint32_t>(out_.rad_x0 * out_.rad_x0));
    EXPECT_EQ(out_.rad_x_points[0], 0u);
    EXPECT_GT(out_.rad_x_points[5], out_.rad_x_points[4]);
    EXPECT_EQ(out_.rad_y_points[0], 0u);
    EXPECT_GT(out_.rad_y_points[4], out_.rad_y_points[1]);
    // The fixture's polynomial has no negative coefficient, so the curve rises with the radius and
    // its first slope must be positive.
    EXPECT_GT(out_.rad_slopes[0], 0);
    EXPECT_GT(out_.rad_mult, 0u);

    // A frame too small for five distinct points: coinciding x points have no slope.
    res_ = {8, 8, {0, 0, 0, 0}, 8, 8, {0, 0, 0, 0}};
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_.rad_x_points[5], 0u);
    for (int32_t v : out_.rad_slopes)
    {
        EXPECT_EQ(v, 0);
    }

    // Earlier runs in this test have written the whole record, so it is refilled to make the stale
    // check below meaningful.
    std::memset(&out_, 0xA5, sizeof(out_));
    LogCapture log;
    ASSERT_EQ(Run(&rk_, false), 0);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: VCUD: lens shading analysis results not found!");
    EXPECT_EQ(out_.rad_enable, 1u);
    // Missing shading data ends the work part way while the call still returns 0: this field keeps
    // the marker, but the curves and rad_enable have already been written.
    EXPECT_EQ(out_.const_560, kStale);
    EXPECT_EQ(out_.curve_c[0], -975);
}

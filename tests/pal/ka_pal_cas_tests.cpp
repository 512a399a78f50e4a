/*
 * Runs the full and the light CAS computations on a run descriptor and compares the integer words
 * they write with literal values. The fixture ties the descriptor to one resolution record and
 * fills a shared output array with a marker, so a test can tell written words from untouched ones.
 * That fill happens once per test: words of an earlier run stay in place for the next unless the
 * test refills the array. The frame-size terms are tested on their own first, and their full-HD
 * row reappears in the words of the full form.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_cas.h"

#include <cstring>
#include <vector>

namespace
{

// Equals four bytes of 0xA5, the fill used in SetUp, so a word that still compares equal has not
// been written.
constexpr int32_t kStale = static_cast<int32_t>(0xA5A5A5A5u);
using V = std::vector<int32_t>;

class CasTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.enable = 1;
        rk_.resolution_history = &res_;
        Frame(1920, 1080);
        std::memset(words_, 0xA5, sizeof(words_));
    }
    void Frame(int32_t w, int32_t h)
    {
        // Input and output get the same size with zero crops. rk_ points at res_, so a new size
        // reaches the next run without touching the descriptor.
        res_ = {w, h, {0, 0, 0, 0}, w, h, {0, 0, 0, 0}};
    }
    int32_t RunCas(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_cas_1_0(rk, &context_->cas, &context_->sharpening_setting, words_);
    }
    int32_t RunLite(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_cas_lite_1_0(rk, &context_->cas_lite, &context_->sharpening_setting, words_);
    }
    V Words(uint32_t from, uint32_t count) const
    {
        return V(words_ + from, words_ + from + count);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    int32_t words_[352];
};

} // namespace

TEST(CasFrameTerms, SizesAndTheirLimits)
{
    // For 1920 x 1080 the halves are 960 and 540 and the radius is sqrt(960² + 540²) = 1101.4, cut
    // to 1101. At 8192 the halves are capped at 4095, yet the radius 5792 follows from the
    // uncapped 4096 (5792.6), so it must not be derived from the stored halves.
    struct Case
    {
        int32_t w, h, self;
        ka_pal_cas_frame f;
    } cases[] = {
        {1920, 1080, 1, {960, 540, 1101, 19, 10368, 16, 7}},
        {1920, 1080, 0, {960, 540, 1101, 0, 10368, 16, 7}},
        {8192, 8192, 1, {4095, 4095, 5792, 0, 335544, 0, 9}},
        // No area: the quotients are infinite, the words take their range ends.
        {0, 0, 1, {0, 0, 0, 32767, 0, 2047, 0}},
        {0, 1080, 0, {0, 540, 540, 0, 0, 2047, 6}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.w);
        const ka_pal_cas_frame f = ka_pal_cas_frame_terms(c.w, c.h, c.self);
        EXPECT_EQ(f.half_width, c.f.half_width);
        EXPECT_EQ(f.half_height, c.f.half_height);
        EXPECT_EQ(f.frame_radius, c.f.frame_radius);
        EXPECT_EQ(f.calibration_gain, c.f.calibration_gain);
        // The 8192 row holds the plain quotient 335544; the cap of 262143 (2^18 - 1) is applied
        // here instead of in the table.
        EXPECT_EQ(f.area_low, std::min(c.f.area_low, 262143));
        EXPECT_EQ(f.area_slope, c.f.area_slope);
        EXPECT_EQ(f.radius_log2, c.f.radius_log2);
    }
}

TEST_F(CasTest, FullFormAtHd)
{
    context_->cas.self_calibration = 1;
    context_->cas.unsharpm_radius = 13;
    context_->cas.power_radial_th = 100;
    context_->cas.power_radial_high_th = 200;
    context_->cas.power_radial_multiply = 40;
    ASSERT_EQ(RunCas(&rk_), 0);
    EXPECT_EQ(Words(0, 3), (V{1, 960, 540}));
    EXPECT_EQ(words_[21], 7);
    EXPECT_EQ(words_[39], 19);
    EXPECT_EQ(Words(349, 2), (V{10368, 16}));
    EXPECT_EQ(Words(302, 4), (V{112, -10, 11, 14}));
    EXPECT_EQ(Words(3, 3), (V{0, 0, 64}));
    EXPECT_EQ(words_[20], 64);
    EXPECT_EQ(words_[38], 128);
    EXPECT_EQ(words_[295], 0);
    EXPECT_EQ(words_[299], 6);
    EXPECT_EQ(Words(317, 11), (V{0, 10, 20, 95, 120, 32, 63, 63, 410, 0, -205}));
    EXPECT_EQ(Words(333, 10), (V{107, 150, 48, 32, 32, 100, 10, 21, 15, 31}));
    EXPECT_EQ(Words(345, 4), (V{124, 410, 20, 75}));
    // Radius 1101: thresholds 431 and 863, slope 40 / 432 x 64.
    EXPECT_EQ(words_[328], 431);
    // 100 x 1101 / 255 = 431.8 and 200 x 1101 / 255 = 863.5 are both cut to whole numbers before
    // the slope is taken; 40 / 432 x 64 = 5.9 is then stored as 5.
    EXPECT_EQ(words_[330], 5);
    EXPECT_EQ(words_[329], 40);
    EXPECT_EQ(words_[22], context_->cas.noise_model[0]);
    EXPECT_EQ(words_[351], kStale);
    // With the manual flag set, words 302 and 303 no longer follow from radius 13.
    context_->cas.unsharpm_manual_kernel_enable = 1;
    ASSERT_EQ(RunCas(&rk_), 0);
    EXPECT_EQ(Words(302, 2), (V{255, 0}));
}

TEST_F(CasTest, FullFormRadialThresholds)
{
    struct Case
    {
        int32_t low_th, high_th, multiply;
        int32_t start, slope;
    } cases[] = {
        {0, 0, 40, 0, 40 * 64},           // b = 0: low -1, high 0: start 0, the slope clamped
        {255, 255, 40, 1100, 40 * 64},    // low 1100, high 1101
        {100, 100, 40, 430, 40 * 64 / 2}, // low b - 1 = 430, high 431 ... one step
        {0, 255, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.low_th * 1000 + c.high_th);
        context_->cas.power_radial_th = c.low_th;
        context_->cas.power_radial_high_th = c.high_th;
        context_->cas.power_radial_multiply = c.multiply;
        ASSERT_EQ(RunCas(&rk_), 0);
        EXPECT_EQ(words_[328], c.start);
        // The table lists slopes before the limit: 2560 and 1280 both end as 255, so those rows
        // check the limit and the start, not the exact quotient.
        EXPECT_EQ(words_[330], std::min(c.slope, 255));
    }
    // Radius 255 with thresholds past 255 (outside the validated range): both thresholds at 255, no slope
    // rather than an infinite one.
    Frame(510, 1);
    context_->cas.power_radial_th = 256;
    context_->cas.power_radial_high_th = 256;
    context_->cas.power_radial_multiply = 63;
    ASSERT_EQ(RunCas(&rk_), 0);
    EXPECT_EQ(words_[330], 0);
}

TEST_F(CasTest, FullFormMissingOrDisabled)
{
    rk_.enable = 0;
    ASSERT_EQ(RunCas(&rk_), 0);
    EXPECT_EQ(words_[0], 0);
    EXPECT_EQ(words_[1], kStale);
    ASSERT_EQ(RunCas(nullptr), 0);
    rk_.enable = 1;
    rk_.resolution_history = nullptr;
    ASSERT_EQ(RunCas(&rk_), 0);
    // Word 1 has kept its marker through the disabled run, the run without a descriptor and this
    // one without a resolution, though all three returned 0.
    EXPECT_EQ(words_[1], kStale);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_cas_1_0(&rk_, &context_->cas, &context_->sharpening_setting, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: cas_1_0: no valid output pointer.");
}

TEST_F(CasTest, LightForm)
{
    context_->cas_lite.self_calibration = 1;
    context_->cas_lite.unsharpm_radius = 13;
    ASSERT_EQ(RunLite(&rk_), 0);
    EXPECT_EQ(Words(0, 3), (V{1, 1, 0}));
    EXPECT_EQ(words_[19], 128);
    EXPECT_EQ(words_[20], 19);
    EXPECT_EQ(words_[23], 6);
    EXPECT_EQ(Words(26, 5), (V{7168, 0, -28, -18, -2}));
    EXPECT_EQ(words_[3], context_->cas_lite.noise_model[0]);
    context_->cas_lite.unsharpm_manual_kernel_enable = 1;
    // The manual value is held to 0..16383: 20000 comes down to the top, 16383 passes unchanged
    // and -1 rises to 0.
    for (const auto &[manual, stored] : {std::pair{20000, 16383}, std::pair{16383, 16383}, std::pair{-1, 0}})
    {
        context_->cas_lite.unsharpm_manual_kernel1 = manual;
        ASSERT_EQ(RunLite(&rk_), 0);
        EXPECT_EQ(words_[26], stored) << manual;
    }
}

TEST_F(CasTest, LightFormDefaultsAndDisabled)
{
    int32_t defaults[36];
    ka_pal_set_output_defaults_cas_lite_1_0(defaults);
    EXPECT_EQ(V(defaults, defaults + 3), (V{1, 1, 1}));
    EXPECT_EQ(V(defaults + 20, defaults + 21), (V{164}));
    ASSERT_EQ(RunLite(nullptr), 0);
    EXPECT_EQ(Words(0, 3), (V{0, 0, 0}));
    EXPECT_EQ(Words(3, 33), V(defaults + 3, defaults + 36));
    // The run without a descriptor has filled words 3 to 35 with defaults. Without this refill the
    // next check could not show that a disabled run stops after three words.
    std::memset(words_, 0xA5, sizeof(words_));
    rk_.enable = 0;
    ASSERT_EQ(RunLite(&rk_), 0);
    EXPECT_EQ(Words(0, 4), (V{0, 0, 0, kStale}));
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_cas_lite_1_0(&rk_, &context_->cas_lite, nullptr, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: cas_lite_1_0: no valid output pointer.");
}

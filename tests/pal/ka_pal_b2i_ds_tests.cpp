/*
 * Runs the two entry points of a downscaler's parameter computation and compares the record they
 * fill with known numbers. The fixture prepares a geometry that halves both sides and fills the
 * record with a byte pattern. Tests then alter the geometry, crops or run kernel, call Run and
 * look at scale, phase and filter profiles. A word that still shows the pattern was not written.
 * Run does not refill the record, so a test that has to prove a fresh write must fill it again
 * first.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_b2i_ds_1_0.h"

#include <cstring>
#include <tuple>
#include <vector>

namespace
{

class DownscalerTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.kernel_uuid = 10497;
        rk_.enable = 1;
        info_.input_width = 4208;
        info_.input_height = 3120;
        info_.output_width = 2104;
        info_.output_height = 1560;
        rk_.resolution_info = &info_;
        // The record and pattern_ get the same fill byte, so an unwritten 32-bit field compares
        // equal to pattern_.
        std::memset(&out_, kPattern, sizeof(out_));
        std::memset(&pattern_, kPattern, sizeof(pattern_));
    }
    // Stores the settings in the context block of the chosen variant before calling it. It leaves
    // rk_.kernel_uuid alone, so a caller that switches variant sets that itself.
    int32_t Run(int32_t kernel_width, int32_t kernel_type, bool second = false)
    {
        if (second)
        {
            context_->b2i_ds_1_0_1.kernel_width = kernel_width;
            context_->b2i_ds_1_0_1.kernel_type = kernel_type;
            return ka_pal_compute_b2i_ds_1_0_1(&rk_, &context_->b2i_ds_1_0_1, &out_);
        }
        context_->b2i_ds_1_0_0.kernel_width = kernel_width;
        context_->b2i_ds_1_0_0.kernel_type = kernel_type;
        return ka_pal_compute_b2i_ds_1_0_0(&rk_, &context_->b2i_ds_1_0_0, &out_);
    }
    std::vector<int32_t> Profile() const
    {
        // Both directions must carry the same taps, so returning the horizontal ones stands for
        // both. EXPECT is used because a gtest ASSERT cannot appear in a function that returns a
        // value.
        EXPECT_EQ(std::memcmp(out_.horizontal_profile, out_.vertical_profile, sizeof(out_.vertical_profile)), 0);
        return std::vector<int32_t>(out_.horizontal_profile, out_.horizontal_profile + ka_pal_b2i_ds_taps);
    }
    // Checks the constant record that replaces a computed one. Its samples fit a line from 1023
    // down to 0 at index 63: 1023 x 60 / 63 = 974.3 gives 974 at index 3. Only enable and
    // input_height differ between the cases that yield it.
    void ExpectFixed(uint32_t enable, uint32_t input_height) const
    {
        EXPECT_EQ(out_.enable, enable);
        EXPECT_EQ(out_.scale, 131072u);
        EXPECT_EQ(out_.phase_x, 0u);
        EXPECT_EQ(out_.phase_y, 0u);
        EXPECT_EQ(out_.output_height, 1560u);
        EXPECT_EQ(out_.output_width, 2104u);
        const std::vector<int32_t> p = Profile();
        EXPECT_EQ(p[0], 1023);
        EXPECT_EQ(p[1], 1007);
        EXPECT_EQ(p[2], 991);
        EXPECT_EQ(p[3], 974);
        EXPECT_EQ(p[62], 16);
        EXPECT_EQ(p[63], 0);
        EXPECT_EQ(p[128], 0);
        EXPECT_EQ(out_.input_height, input_height);
    }

    ka_isp_vyr_resolution_info info_{};
    ka_isp_vyr_run_kernels rk_{};
    ka_pal_b2i_ds_1_0_params out_;
    uint32_t pattern_;
};

TEST_F(DownscalerTest, HalfSizeProfiles)
{
    for (bool second : {false, true})
    {
        rk_.kernel_uuid = second ? 20739 : 10497;
        ASSERT_EQ(Run(35, 0, second), 0);
        EXPECT_EQ(out_.enable, 1u);
        EXPECT_EQ(out_.scale, 131072u);
        // Phase is half of what the scale exceeds 1.0 by: (131072 - 65536) / 2 = 32768, with no
        // crop to add.
        EXPECT_EQ(out_.phase_x, 32768u);
        EXPECT_EQ(out_.phase_y, 32768u);
        EXPECT_EQ(out_.output_width, 2104u);
        EXPECT_EQ(out_.output_height, 1560u);
        EXPECT_EQ(out_.input_height, 3120u);
        EXPECT_EQ(out_.reserved, pattern_);
        std::vector<int32_t> tent(ka_pal_b2i_ds_taps, 0);
        // The tent is twice as wide as at unit scale and half as high: 1024 / 2 = 512 at the
        // centre, falling by 4 per entry to reach 0 at index 128.
        for (int i = 0; i < 128; ++i)
            tent[i] = 512 - 4 * i;
        EXPECT_EQ(Profile(), tent);
    }

    ASSERT_EQ(Run(50, 1), 0);
    std::vector<int32_t> cubic = Profile();
    EXPECT_EQ(cubic[0], 1023); // 1024 clamped
    EXPECT_EQ(cubic[64], 0);   // distance 1
    // Index 32 is distance 0.5, as 64 entries make one unit, and 0.4375 x 1024 = 448.
    EXPECT_EQ(cubic[32], 448); // bicubic(0.5, 0.5) = 0.4375
    EXPECT_EQ(cubic[128], 0);

    ASSERT_EQ(Run(35, 2), 0);
    std::vector<int32_t> point(ka_pal_b2i_ds_taps, 0);
    point[0] = 1023;
    EXPECT_EQ(Profile(), point);

    ASSERT_EQ(Run(35, 3), 0);
    std::vector<int32_t> lanczos = Profile();
    EXPECT_EQ(lanczos[0], 1023);
    EXPECT_EQ(lanczos[64], 0);   // t = 1: sinc(1) = 0
    EXPECT_EQ(lanczos[32], 587); // sinc(0.5) sinc(0.25) x 1024
    // Index 96 is t = 1.5, where sinc(1.5) sinc(0.75) is about -0.064.
    EXPECT_LT(lanczos[96], 0);   // the negative lobe
    EXPECT_EQ(lanczos[128], 0);

    // An unknown type keeps the profiles; the geometry is still written.
    std::memset(&out_, kPattern, sizeof(out_));
    ASSERT_EQ(Run(35, 7), 0);
    EXPECT_EQ(out_.scale, 131072u);
    EXPECT_EQ(static_cast<uint32_t>(out_.horizontal_profile[0]), pattern_);
    EXPECT_EQ(static_cast<uint32_t>(out_.vertical_profile[128]), pattern_);
}

TEST_F(DownscalerTest, ScaleFromTheVerticalRatio)
{
    info_.input_width = 4000;
    info_.input_height = 2000;
    info_.output_width = 1000;
    info_.output_height = 2000;
    // The crop order is left, top, right, bottom. rx is (4000 - 8) / 1000 and ry is (2000 - 4) /
    // 2000, each in 16 fractional bits, and the smaller one becomes the scale.
    info_.input_crop = {8, 4, 0, 0};
    ASSERT_EQ(Run(35, 0), 0);
    EXPECT_EQ(out_.scale, 65536u); // rx = 261619, ry = 65404 clamped to 65536
    EXPECT_EQ(out_.phase_x, 8u << 16);
    EXPECT_EQ(out_.phase_y, 4u << 16);
    std::vector<int32_t> p = Profile();
    EXPECT_EQ(p[0], 512); // factor 2 from ry, kw 2
}

TEST_F(DownscalerTest, FixedRecords)
{
    ASSERT_EQ(ka_pal_compute_b2i_ds_1_0_0(&rk_, nullptr, &out_), 0);
    ExpectFixed(1, 8191);

    std::memset(&out_, kPattern, sizeof(out_));
    // The output is now 4208 by 3120, yet ExpectFixed still wants 2104 by 1560: the size belongs
    // to the constant record and is not read from info_.
    info_.output_width = info_.input_width;
    info_.output_height = info_.input_height;
    info_.input_crop = {100, 100, 100, 100}; // crops do not enter the test
    ASSERT_EQ(Run(35, 0), 0);
    ExpectFixed(0, 1);

    std::memset(&out_, kPattern, sizeof(out_));
    rk_.resolution_info = nullptr;
    ASSERT_EQ(Run(35, 0), 0);
    ExpectFixed(0, 1);

    std::memset(&out_, kPattern, sizeof(out_));
    rk_.resolution_info = &info_;
    rk_.enable = 0;
    ASSERT_EQ(Run(35, 0), 0);
    ExpectFixed(0, 1);
}

TEST_F(DownscalerTest, EmptyOutputClearsOnlyEnable)
{
    info_.output_width = 0;
    ASSERT_EQ(Run(35, 0), 0);
    EXPECT_EQ(out_.enable, 0u);
    EXPECT_EQ(out_.scale, pattern_);
    EXPECT_EQ(out_.input_height, pattern_);
}

// The ratio's range is unsigned: crops that leave a negative input size give the largest ratio, crops that leave
// exactly nothing the smallest; either way the scaler is enabled and the record written.
TEST_F(DownscalerTest, CropsLeavingNoInputTakeTheRatioBounds)
{
    // Of 4208 columns, the crops leave -1792, 0 and 1. One column over 2104 gives a ratio of about
    // 31, which is raised to the minimum 65536.
    for (const auto &[left, right, expected_rx] :
         {std::tuple{3000, 3000, 2097151u}, std::tuple{2104, 2104, 65536u}, std::tuple{2104, 2103, 65536u}})
    {
        SCOPED_TRACE(left + right);
        std::memset(&out_, kPattern, sizeof(out_));
        info_.input_crop = {left, 0, right, 0};
        // A vertical ratio above every horizontal one, so that the scale shows the horizontal ratio.
        info_.output_height = 1;
        ASSERT_EQ(Run(35, 0), 0);
        EXPECT_EQ(out_.enable, 1u);
        EXPECT_EQ(out_.scale, expected_rx);
        // For the first case this is 3000 x 65536 plus 2031615 >> 1 = 1015807.
        EXPECT_EQ(out_.phase_x, (static_cast<uint32_t>(left) << 16) + ((expected_rx - 65536u) >> 1));
        EXPECT_EQ(out_.output_width, 2104u);
    }
}

TEST_F(DownscalerTest, NullPayloadIsAnError)
{
    LogCapture capture;
    EXPECT_EQ(ka_pal_compute_b2i_ds_1_0_0(&rk_, &context_->b2i_ds_1_0_0, nullptr), -1);
    EXPECT_EQ(ka_pal_compute_b2i_ds_1_0_1(&rk_, &context_->b2i_ds_1_0_1, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: b2i_ds_1_0_0: no valid output pointer.");
    EXPECT_EQ(g_lines[1], "REZIR: ERROR: b2i_ds_1_0_1: no valid output pointer.");
}

} // namespace

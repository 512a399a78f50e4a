/*
 * Checks how b2i_bnr_1_0 turns sensor geometry, denoise settings, gains and a lens shading grid
 * into its output record. The fixture enables both the kernel and its settings, fills the record
 * with a known byte and hands the shared context to the kernel, so tests work by editing that
 * context before a run. Three outcomes are kept apart: a computed record, a complete default
 * record when an input is missing or out of range, and a record with just its enable word cleared
 * when the kernel is disabled. A null output alone returns -1.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_b2i_bnr_1_0.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// rk_ starts without a resolution history, so the geometry falls back to a 4208 x 3122 sensor
// unless a test attaches one.
class BnrTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.kernel_uuid = 8682;
        rk_.enable = 1;
        std::memset(&out_, kPattern, sizeof(out_));
        context_->b2i_bnr.enable = 1;
    }
    int32_t Run(bool with_shading = true)
    {
        return ka_pal_compute_b2i_bnr_1_0(&rk_, &context_->b2i_bnr, &context_->wb_gains_ccm,
                                          with_shading ? &context_->shading_table : nullptr, &context_->luma_coefs,
                                          &context_->nr_setting, &out_);
    }
    // Expects the whole record to be written: words not set here must be 0, enable among them, and
    // any fill byte left over fails the comparison.
    void ExpectDefaultRecord() const
    {
        ka_pal_b2i_bnr_1_0_params expected{};
        expected.noise_model[0] = expected.noise_model[1] = 256;
        for (uint32_t &g : expected.channel_gains)
            g = 1024;
        const uint32_t w[4] = {1023, 505, 377, 249};
        std::copy(w, w + 4, expected.spatial_weights);
        expected.spatial_centre = 1023;
        expected.spatial_edge = 377;
        expected.spatial_corner = 249;
        expected.always_one = 1;
        expected.radial_shift = 7;
        EXPECT_EQ(std::memcmp(&out_, &expected, sizeof(out_)), 0);
    }
    // Shading gain 1 + a r^2 over the grid, r from the centre of a 4208 x 3122 sensor.
    void QuadraticShading(uint32_t side, double a)
    {
        auto &s = context_->shading_table;
        s.width = s.height = static_cast<int32_t>(side);
        const float cw = 4208.0f / side, ch = 3122.0f / side;
        for (uint32_t row = 0; row < side; ++row)
            for (uint32_t col = 0; col < side; ++col)
            {
                const double x = cw / 2 - 2104 + col * cw, y = ch / 2 - 1561 + row * ch;
                const float v = static_cast<float>(1.0 + a * (x * x + y * y));
                s.channel_gr[row * side + col] = s.channel_r[row * side + col] = v;
                s.channel_b[row * side + col] = s.channel_gb[row * side + col] = v;
            }
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_pal_b2i_bnr_1_0_params out_;
};

TEST_F(BnrTest, GeometryWithoutResolutionHistory)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.enable, 1u);
    // The offsets are 1 minus half the size: 1 - 2104 = -2103 and 1 - 1561 = -1560. The sum of
    // their squares is the r2 below, and 15 is the smallest shift that brings it under 256.
    EXPECT_EQ(out_.radial_x_offset, -2103);
    EXPECT_EQ(out_.radial_y_offset, -1560);
    EXPECT_EQ(out_.radial_shift, 15u); // r2 = 6,856,209, radial_max 209
    for (const auto &table : out_.radial)
    {
        // The inner knots lie at 1/5, 2/5 and 3/5 of 209, so 41.8, 83.6 and 125.4 round to 42, 84
        // and 125. The fifth is 209 itself and the last is the end of the range, 255.
        EXPECT_EQ(std::vector<uint32_t>(table.x, table.x + 6), (std::vector<uint32_t>{0, 42, 84, 125, 209, 255}));
        EXPECT_EQ(table.slope[4], 0); // flat beyond the corner
    }
    EXPECT_EQ(out_.always_one, 1u);
    EXPECT_EQ(out_.channel_gains[0], 128u); // total gain 256, channel gain 1
}

TEST_F(BnrTest, GeometryFromResolutionHistory)
{
    ka_isp_vyr_resolution_info history{};
    history.input_width = 4208;
    history.input_height = 3120;
    // The output size sets the geometry, not the input size: 1 - 1052 = -1051 and 1 - 780 = -779.
    // Then r2 = 1,711,442, and shifted right by 13 it gives 208.
    history.output_width = 2104;
    history.output_height = 1560;
    rk_.resolution_history = &history;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.radial_x_offset, -1051);
    EXPECT_EQ(out_.radial_y_offset, -779);
    EXPECT_EQ(out_.radial_shift, 13u);
    EXPECT_EQ(out_.radial[0].x[4], 208u);
}

TEST_F(BnrTest, SpatialWeightsAndNoiseModel)
{
    struct Case
    {
        int32_t power;
        std::vector<uint32_t> words; // w0 .. w3, then the three derived words
    };
    for (const Case &c : {Case{0, {1023, 0, 0, 0, 1023, 0, 0}}, Case{100, {1023, 838, 686, 460, 1023, 1023, 879}}})
    {
        context_->b2i_bnr.spatial_denoise_power = c.power;
        ASSERT_EQ(Run(), 0);
        std::vector<uint32_t> words(out_.spatial_weights, out_.spatial_weights + 4);
        words.insert(words.end(), {out_.spatial_centre, out_.spatial_edge, out_.spatial_corner});
        EXPECT_EQ(words, c.words) << c.power;
    }
    // Zero coefficients are raised to 1, and the largest inputs are limited to 511 and 131071.
    context_->b2i_bnr.noise_model_coeffs[0] = 0;
    context_->b2i_bnr.noise_model_coeffs[1] = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.noise_model[0], 1u);
    EXPECT_EQ(out_.noise_model[1], 1u);
    context_->b2i_bnr.noise_model_coeffs[0] = 2147483647;
    context_->b2i_bnr.noise_model_coeffs[1] = 2147483647;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.noise_model[0], 511u);
    EXPECT_EQ(out_.noise_model[1], 131071u);
    // The two coefficients are scaled differently: 20480 / 1024 = 20, but 81920 / 8192 = 10.
    context_->b2i_bnr.noise_model_coeffs[0] = 20480;
    context_->b2i_bnr.noise_model_coeffs[1] = 81920;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.noise_model[0], 20u);
    EXPECT_EQ(out_.noise_model[1], 10u);

    // A channel gain is half the total gain times the white balance gain: 512 * 1 / 2 = 256 and
    // 512 * 2 / 2 = 512. For blue 512 * 100 / 2 = 25600 exceeds the limit and becomes 16383.
    context_->b2i_bnr.total_gain = 512;
    context_->wb_gains_ccm.r = 2.0f;
    context_->wb_gains_ccm.b = 100.0f;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(std::vector<uint32_t>(out_.channel_gains, out_.channel_gains + 4),
              (std::vector<uint32_t>{256, 512, 16383, 256}));
}

TEST_F(BnrTest, RadialTablesFollowTheShadingFit)
{
    QuadraticShading(16, 1e-7);
    ASSERT_EQ(Run(), 0);
    for (const auto &table : out_.radial)
    {
        // y = rnd(1e-7 (x << 15) x 64) at the knots; slopes floor(dy x 64 / dx).
        EXPECT_EQ(std::vector<uint32_t>(table.y, table.y + 5), (std::vector<uint32_t>{0, 9, 18, 26, 44}));
        // Between knots 42 and 84 the value rises by 9, and 9 * 64 / 42 = 13.7 gives 13. Between
        // 84 and 125 it rises by 8, and 8 * 64 / 41 = 12.5 gives 12.
        EXPECT_EQ(std::vector<int32_t>(table.slope, table.slope + 5), (std::vector<int32_t>{13, 13, 12, 13, 0}));
    }
    // Radial power 0 scales every value to 0.
    context_->b2i_bnr.radial_power = 0;
    ASSERT_EQ(Run(), 0);
    for (const auto &table : out_.radial)
    {
        EXPECT_EQ(std::vector<uint32_t>(table.y, table.y + 5), std::vector<uint32_t>(5, 0));
        EXPECT_EQ(std::vector<int32_t>(table.slope, table.slope + 5), std::vector<int32_t>(5, 0));
    }
}

TEST_F(BnrTest, EmptyGridIsFlat)
{
    QuadraticShading(16, 1e-7);
    // The planes keep their quadratic values, so flat tables show that a width of 0 stops them
    // from being used. An empty grid still yields an enabled, computed record, unlike the negative
    // width tested below.
    context_->shading_table.width = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.enable, 1u);
    for (const auto &table : out_.radial)
        EXPECT_EQ(std::vector<uint32_t>(table.y, table.y + 5), std::vector<uint32_t>(5, 0));
}

TEST_F(BnrTest, MissingOrOversizedInputsGiveTheDefaultRecord)
{
    ASSERT_EQ(Run(false), 0);
    ExpectDefaultRecord();

    // The record is refilled before each run, or the default record of the previous run would
    // satisfy the check.
    std::memset(&out_, kPattern, sizeof(out_));
    context_->shading_table.width = 129; // 129 x 128 entries: more than a plane holds
    ASSERT_EQ(Run(), 0);
    ExpectDefaultRecord();

    std::memset(&out_, kPattern, sizeof(out_));
    context_->shading_table.width = -1;
    ASSERT_EQ(Run(), 0);
    ExpectDefaultRecord();

    std::memset(&out_, kPattern, sizeof(out_));
    // The width is valid again, so the shading grid no longer accounts for the default record.
    // Here the run kernels pointer is null.
    context_->shading_table.width = 128;
    EXPECT_EQ(ka_pal_compute_b2i_bnr_1_0(nullptr, &context_->b2i_bnr, &context_->wb_gains_ccm, &context_->shading_table,
                                         nullptr, nullptr, &out_),
              0);
    ExpectDefaultRecord();
}

TEST_F(BnrTest, DisabledKernelClearsOnlyEnable)
{
    rk_.enable = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.enable, 0u);
    // Built with the same fill as the record, so the comparison holds whatever byte kPattern is.
    uint32_t pattern;
    std::memset(&pattern, kPattern, sizeof(pattern));
    EXPECT_EQ(out_.noise_model[0], pattern);
    EXPECT_EQ(out_.radial[3].slope[4], static_cast<int32_t>(pattern));
}

TEST_F(BnrTest, NullPayloadIsAnError)
{
    LogCapture capture;
    EXPECT_EQ(ka_pal_compute_b2i_bnr_1_0(&rk_, &context_->b2i_bnr, &context_->wb_gains_ccm, &context_->shading_table,
                                         nullptr, nullptr, nullptr),
              -1);
    // Stops the test before g_lines[0] is read from an empty list.
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: b2i_bnr_1_0: no valid output pointer.");
}

} // namespace

/*
 * Checks the kernel that builds a 385-entry gamma table and a tone map gain table, together with
 * the helpers that supply, fold and resample its curves. The fixture fills the output record with
 * a known byte, tests adjust the context's tuning, media format or effect, and Run hands them to
 * the kernel. Expected entries come from a double-precision model of the interpolation, from
 * worked values, or from the identity tables used when no curve applies. Output and context
 * persist between runs within a test, so later steps build on the settings made before them.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_gammatm.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

namespace bu = ka_pal_block_utils;

class VyrGammaTmTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        // context_ belongs to the base fixture, so its set-up has to come before the gammaBeforeTM
        // write below.
        PalContextTest::SetUp();
        rk_.enable = 1;
        // Fields the kernel leaves alone keep their 0xA5 bytes, which the padding check relies on.
        std::memset(&out_, 0xA5, sizeof(out_));
        context_->vyr_gammatm.gammaBeforeTM = 1;
    }
    int32_t Run(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_vyr_gammatm(rk, &context_->gamma_tone_map, &context_->vyr_gammatm,
                                          &context_->media_format, &context_->color_effect, &out_);
    }
    // These are the tables of a stage without a curve: each gamma entry equals its own 15-bit
    // position, and each tone map gain is 1.0, stored as 8192.
    void ExpectAxisAndUnityToneMap() const
    {
        int32_t axis[385] = {};
        bu::segmented_positions(bu::tone_scheme_385, axis);
        // The last point lies at 16384 + 64 * 256 = 32768, one more than 15 bits can hold, so the
        // table has 32767 there.
        axis[384] = 32767;
        for (uint32_t i = 0; i < 385; ++i)
        {
            ASSERT_EQ(out_.gamma_lut[i], static_cast<uint32_t>(axis[i])) << i;
        }
        for (uint32_t v : out_.tone_map_lut)
        {
            ASSERT_EQ(v, 8192u);
        }
    }
    // The gamma entry the resampler gives for a curve at a 15-bit position over `length` samples.
    static uint32_t Entry(const float *curve, uint32_t length, int32_t position)
    {
        // Position 1600 over 2048 samples gives x = 100, exactly sample 100. Position 32767 gives
        // 2047.94, whose upper neighbour would be sample 2048, so the index is held at length - 1.
        // The length must not be zero, or that limit wraps.
        const double x = position * static_cast<double>(length) / 32768.0;
        const auto j = static_cast<uint32_t>(x);
        const double f = x - j;
        const double v = curve[j] * (1 - f) + curve[std::min(j + 1, length - 1)] * f;
        // A curve value of 1.0 scales to 32768 and is cut to 32767; smaller values round half up.
        return static_cast<uint32_t>(std::min(std::floor(32768.0 * v + 0.5), 32767.0));
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_pal_vyr_gammatm_params out_{};
};

} // namespace

TEST(TransferCurves, RoundedAndTruncatedToFiveDecimals)
{
    struct Case
    {
        bu::transfer_curve curve;
        double (*f)(double);
    } cases[] = {
        {bu::transfer_curve::srgb,
         [](double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }},
        {bu::transfer_curve::bt709, [](double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; }},
        {bu::transfer_curve::hlg,
         [](double x) {
             return x <= 1 / 12.0 ? std::sqrt(3 * x) : 0.17883277 * std::log(12 * x - 0.28466892) + 0.55991073;
         }},
        {bu::transfer_curve::power_256_563, [](double x) { return std::pow(x, 256 / 563.0); }},
        {bu::transfer_curve::power_1_2_2, [](double x) { return std::pow(x, 1 / 2.2); }},
        {bu::transfer_curve::power_1_2_4, [](double x) { return std::pow(x, 1 / 2.4); }},
        {bu::transfer_curve::linear, [](double x) { return x; }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.curve));
        const float *rounded = bu::builtin_transfer_curve(c.curve, bu::decimals::rounded);
        const float *cut = bu::builtin_transfer_curve(c.curve, bu::decimals::truncated);
        int differ = 0;
        // Entry 2047 is left out because it is pinned to exactly 1.0, while the truncated formula
        // could land just below it.
        for (int k = 0; k < 2047; ++k)
        {
            const double v = c.f(k / 2047.0);
            // For the linear curve, k = 1 is about 0.0004885, so the rounded table has 0.00049 and
            // the cut one 0.00048. The 1e-7 tolerance admits float error yet is far finer than the
            // 1e-5 between neighbouring decimals.
            ASSERT_NEAR(rounded[k], std::round(v * 1e5) / 1e5, 1e-7) << k;
            ASSERT_NEAR(cut[k], std::trunc(v * 1e5) / 1e5, 1e-7) << k;
            differ += rounded[k] != cut[k];
        }
        // At least one differing entry per curve shows that the two requests do not return the
        // same table.
        EXPECT_GT(differ, 0);
        EXPECT_EQ(rounded[2047], 1.0f);
        EXPECT_EQ(cut[2047], 1.0f);
    }
}

TEST_F(VyrGammaTmTest, EveryFrameRecord)
{
    ASSERT_EQ(Run(nullptr), 0);
    EXPECT_EQ(out_.enable, 0u);
    EXPECT_EQ(out_.gamma_before_tm, 1u);
    EXPECT_EQ(out_.const_4, 2u);
    EXPECT_EQ(out_.gamma_lut_valid, 0u);
    EXPECT_EQ(out_.tm_lut_valid, 0u);
    EXPECT_EQ(out_.const_409, 6u);
    EXPECT_EQ(out_.tm_lut_count, 513u);
    // Within segment s an index stands for start + (index - end[s]) * 2^step, so index 200 is 4096
    // + 8 * 64 = 4608. Segments join without gaps: 128 * 16 = 2048 is where the second starts.
    const uint32_t start[5] = {0, 2048, 4096, 8192, 16384}, step[5] = {4, 5, 6, 7, 8};
    const uint32_t end[6] = {0, 128, 192, 256, 320, 385};
    for (int s = 0; s < 5; ++s)
    {
        EXPECT_EQ(out_.seg_start_x[s], start[s]);
        EXPECT_EQ(out_.seg_log2_step[s], step[s]);
    }
    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ(out_.seg_end_index[s], end[s]);
    }
    ExpectAxisAndUnityToneMap();
    EXPECT_EQ(out_.padding, 0xA5A5A5A5u);
    rk_.enable = 0;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_.enable, 0u);
    ExpectAxisAndUnityToneMap();
}

TEST_F(VyrGammaTmTest, TransferCurveByOetf)
{
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_.enable, 1u);
    EXPECT_EQ(out_.gamma_lut_valid, 1u);
    std::vector<uint32_t> srgb(out_.gamma_lut, out_.gamma_lut + 385);
    const float *curve = bu::builtin_transfer_curve(bu::transfer_curve::srgb, bu::decimals::rounded);
    EXPECT_EQ(srgb[100], Entry(curve, 2048, 1600));
    EXPECT_EQ(srgb[384], 32767u);
    context_->media_format.oetf = 48;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(std::vector<uint32_t>(out_.gamma_lut, out_.gamma_lut + 385), srgb);
    context_->media_format.oetf = 200;
    LogCapture log;
    ASSERT_EQ(Run(&rk_), 0);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: gammatm: unknown oetf selection, defaulting to linear (i.e. no gamma).");
    // Position 4608 falls on sample 288, but the curve's samples are spaced by 1/2047, so 0.14069
    // gives 4610. The tolerance of 2 covers that offset.
    EXPECT_NEAR(out_.gamma_lut[200], 4608.0, 2.0);
}

TEST_F(VyrGammaTmTest, ToneMapSizes)
{
    for (uint32_t size : {0u, 2049u, 4096u})
    {
        SCOPED_TRACE(size);
        context_->gamma_tone_map.tone_map_lut_size = size;
        // Refilled for each size, or unity gains left by an earlier run could pass for newly
        // written ones.
        std::memset(&out_, 0xA5, sizeof(out_));
        ASSERT_EQ(Run(&rk_), 0);
        EXPECT_EQ(out_.tm_lut_valid, 0u);
        for (uint32_t v : out_.tone_map_lut)
        {
            ASSERT_EQ(v, 8192u);
        }
    }
    for (uint32_t size : {1u, 2048u})
    {
        SCOPED_TRACE(size);
        context_->gamma_tone_map.tone_map_lut_size = size;
        ASSERT_EQ(Run(&rk_), 0);
        EXPECT_EQ(out_.tm_lut_valid, 1u);
        for (uint32_t v : out_.tone_map_lut)
        {
            ASSERT_EQ(v, 8192u);
        }
    }
    // The size is still 2048 from the loop. Gain 2.0 at sample 0 becomes 2 * 8192 = 16384, while
    // entry 1 stays at unity although sample 1 is raised.
    context_->gamma_tone_map.tone_map[0] = 2.0f;
    context_->gamma_tone_map.tone_map[1] = 5.0f; // clamped to the 4.0 the gains may reach
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_.tone_map_lut[0], 16384u);
    EXPECT_EQ(out_.tone_map_lut[1], 8192u);
}

TEST_F(VyrGammaTmTest, EffectAndToneMapBeforeGamma)
{
    context_->color_effect.effect = 64;
    // Brightness 0.5 puts the step at sample 1024. Index 320 sits at 16384 * 2048 / 32768 = 1024,
    // so it already reads full scale.
    context_->color_effect.brightness_level = 0.5f;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_.gamma_lut[319], 0u);     // 16128: below the step at 1024 of 2048
    EXPECT_EQ(out_.gamma_lut[320], 32767u); // 16384
    EXPECT_EQ(out_.gamma_lut[384], 32767u);

    context_->color_effect.effect = 0;
    context_->media_format.oetf = 224;
    context_->vyr_gammatm.gammaBeforeTM = 0;
    // With 1024 samples the positions span just the first half of the 2048-entry curve: full scale
    // ends at sample 1023, about 0.49976, or 16376.
    context_->gamma_tone_map.gamma_lut_size = 1024;
    ASSERT_EQ(Run(&rk_), 0);
    const float *linear = bu::builtin_transfer_curve(bu::transfer_curve::linear, bu::decimals::rounded);
    EXPECT_EQ(out_.gamma_lut[384], Entry(linear, 1024, 32767));
    EXPECT_EQ(out_.gamma_lut[200], Entry(linear, 1024, 4608));
    EXPECT_NEAR(out_.gamma_lut[384], 16376.0, 1.0);
    // One sample over the limit clears the valid flag and brings back the identity axis, whose
    // entry 1 is one step of 16.
    context_->gamma_tone_map.gamma_lut_size = 2049;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_.gamma_lut_valid, 0u);
    EXPECT_EQ(out_.gamma_lut[1], 16u);
}

TEST(VyrGammaTmFold, GainsAboveFourMoveSamples)
{
    std::vector<float> curve(2048), tone(2048, 1.0f);
    for (int i = 0; i < 2048; ++i)
    {
        // On a ramp each value names the index it started at, so a moved sample shows its origin.
        curve[i] = static_cast<float>(i);
    }
    std::vector<float> unchanged = curve;
    ka_pal_gammatm_apply_tm(tone.data(), curve.data(), 2048, 2048);
    EXPECT_EQ(curve, unchanged);
    // Twice the limit of 4.0: samples 8, 10 and 12 take the values that began at 16, 20 and 24,
    // while 7 and 13 on either side keep their own.
    tone[2] = tone[3] = 8.0f;
    // A count past the tone map's 2048 gains reads no further.
    ka_pal_gammatm_apply_tm(tone.data(), curve.data(), 100000, 2048);
    EXPECT_EQ(curve[8], 16.0f);
    EXPECT_EQ(curve[12], 24.0f);
    EXPECT_EQ(curve[10], 20.0f);
    EXPECT_EQ(curve[7], 7.0f);
    EXPECT_EQ(curve[13], 13.0f);
}

TEST(VyrGammatmResample, SourceLengthsOneTo2048AreTakenAndNoneOutside)
{
    // One element longer than the limit, so the rejected length 2049 is still backed by storage. A
    // constant 0.5 gives 0.5 * 32768 = 16384 wherever it is sampled, even for a length of 1.
    std::vector<float> source(2049, 0.5f);
    // Position 32768 maps to exactly the source length, past the last sample, so out[2] depends on
    // the index being held at the end.
    const int32_t axis[3] = {0, 16384, 32768};
    const struct
    {
        uint32_t length;
        bool taken;
    } cases[] = {{0, false}, {1, true}, {2048, true}, {2049, false}};
    for (const auto &c : cases)
    {
        uint32_t out[3] = {7, 7, 7};
        EXPECT_EQ(ka_pal_gammatm_resample(axis, source.data(), c.length, out, 3, 1.0f, 32767, 32768, 0), c.taken)
            << c.length;
        if (c.taken)
        {
            EXPECT_EQ(out[0], 16384u) << c.length;
            EXPECT_EQ(out[2], 16384u) << c.length;
        }
    }
    uint32_t out[3] = {};
    // Length 16 is within the limits, so the refusal comes from the null source.
    EXPECT_FALSE(ka_pal_gammatm_resample(axis, nullptr, 16, out, 3, 1.0f, 32767, 32768, 0));
}

/*
 * Runs the 1.0 and 2.0 GLIM and GLTM parameter kernels and the tone-axis helpers, and checks the
 * gain tables, matrices, return codes and log lines that come out. The fixture gives the inputs
 * neutral values and fills the outputs with a stale byte pattern; a test then bends a few inputs,
 * calls a kernel and reads glim_ or gltm_. Outputs keep their content between calls, so a test
 * that looks for untouched words has to refill them first. The 1.0 kernels are steered between the
 * tuning's table, an identity table and a table computed from the exposure ratio or the companding
 * knots.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_validators.h"
#include "pal/kernels/ka_pal_glu.h"

#include <cmath>
#include <cstring>

namespace
{

// A 32-bit word reads like this after a memset with 0xA5, so finding it in an output shows that
// the kernel left the word alone.
constexpr uint32_t kStale = 0xA5A5A5A5u;

class GlimGltmTest : public PalContextTest
{
  protected:
    // One test also calls this by hand in its loop, so it must rewrite whatever a case may have
    // changed, including all sixteen knots and the bit depth.
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.enable = 1;
        std::memset(&glim_, 0xA5, sizeof(glim_));
        std::memset(&gltm_, 0xA5, sizeof(gltm_));
        std::memset(cfa_, 0, sizeof(cfa_));
        SetBitDepth(12);
        // A companding curve that gives back its own level: y(j) = j.
        for (uint32_t k = 0; k < 16; ++k)
        {
            // x and y differ by 65536 / 2048 = 32, so a knot at x = 31 still belongs to level 0
            // while x = 32 is already level 1. The test of unusable knots sits on this boundary.
            pwl_.pwl_x[k] = k * 65536;
            pwl_.pwl_y[k] = k * 2048;
        }
        pwl_.hdr_mode = 0;
        pwl_.gain_ratio = 1.0f;
        auto &t = context_->glim_1_0;
        t.glim_enable = 1;
        for (int i = 0; i < 385; ++i)
        {
            // The index can be read back from the value: a copied tuning table shows 1000 at entry
            // 0 and 1384 at entry 384.
            t.glu_gen_lut[i] = 1000 + i;
        }
        context_->gltm_1_0.gltm_enable = 1;
    }
    void SetBitDepth(uint16_t depth)
    {
        // The record is a raw byte array with a 16-bit depth at byte 16. Copying the bytes avoids
        // the aliasing rules that a write through a cast pointer would break.
        std::memcpy(cfa_ + 16, &depth, sizeof(depth));
    }
    void TwoExposures(int32_t longest, int32_t shortest)
    {
        auto &e = context_->exposure;
        e.num_of_exposures = 2;
        e.exposure_times[0] = longest;
        e.exposure_times[1] = shortest;
    }
    // A false flag hands the kernel a null pointer for that input. Stitching is off by default, so
    // setting dol.enable alone does nothing until the caller also passes stitch = true.
    int32_t RunGlim(const ka_isp_vyr_run_kernels *rk, bool exposure = true, bool stitch = false, bool pwl = true)
    {
        return ka_pal_compute_glim_1_0(rk, &context_->glim_1_0, &context_->sve,
                                       exposure ? &context_->exposure : nullptr, cfa_, pwl ? &pwl_ : nullptr,
                                       stitch ? &context_->dol : nullptr, &glim_);
    }
    int32_t RunGltm(const ka_isp_vyr_run_kernels *rk, bool exposure = true, bool stitch = false)
    {
        return ka_pal_compute_gltm_1_0(rk, &context_->gltm_1_0, &context_->luma_coefs, &context_->ccm_gains,
                                       &context_->wb_gains, &context_->sve, exposure ? &context_->exposure : nullptr,
                                       cfa_, &pwl_, stitch ? &context_->dol : nullptr, &gltm_);
    }
    // Checks a uniform table of unit gain: 8 segments of 4096 levels, each cut into 32 bins of 2^7
    // levels. Segment 7 therefore starts at level 7 * 4096 = 28672 and bin 7 * 32 = 224, and 8 *
    // 32 bins plus a closing entry give 257. Unit gain is 1 << prec, so 256 at precision 8.
    static void ExpectIdentity(const ka_pal_glu_table &t, uint32_t prec)
    {
        EXPECT_EQ(t.glu_base_level[7], 28672u);
        EXPECT_EQ(t.glu_step[0], 7u);
        EXPECT_EQ(t.glu_start_bin[7], 224u);
        EXPECT_EQ(t.glu_gen_lut_size, 257u);
        EXPECT_EQ(t.gain_prec, prec);
        // The loop runs over the whole array, so entries beyond the 257 in use must hold unit gain
        // too. A failed ASSERT leaves this helper but not the calling test.
        for (uint32_t v : t.glu_gen_lut)
        {
            ASSERT_EQ(v, 1u << prec);
        }
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_pal_glim_params glim_{};
    ka_pal_gltm_params gltm_{};
    uint8_t cfa_[40];
    ka_isp_vyr_sensor_pwl_record pwl_{};
};

} // namespace

// The axis has 128 steps of 16, then four runs of 64 steps that double in width: 32, 64, 128 and
// 256. Entry 191 is 2048 + 63 * 32 = 4064 and entry 383 is 16384 + 63 * 256 = 32512.
TEST(SegmentedScheme, ToneAxisOf385Entries)
{
    int32_t p[385] = {};
    ka_pal_block_utils::segmented_positions(ka_pal_block_utils::tone_scheme_385, p);
    const std::pair<int, int32_t> knots[] = {{0, 0},      {1, 16},     {127, 2032},  {128, 2048},  {191, 4064},
                                             {192, 4096}, {256, 8192}, {319, 16256}, {320, 16384}, {383, 32512}};
    for (const auto &[j, v] : knots)
    {
        EXPECT_EQ(p[j], v) << j;
    }
    EXPECT_EQ(p[384], 0); // the caller's
    uint32_t base[8], step[8], start[8];
    ka_pal_block_utils::segmented_words(ka_pal_block_utils::tone_scheme_385, base, step, start);
    // Five segments are enough for this axis, so words 5 to 7 repeat the last one: base 16384,
    // first bin 320 and step 8, which is log2(256).
    EXPECT_EQ(base[4], 16384u);
    EXPECT_EQ(base[7], 16384u);
    EXPECT_EQ(step[7], 8u);
    EXPECT_EQ(start[5], 320u);
}

// On success the output equals the input byte for byte. A disabled or null run kernel clears the
// enable word and returns 0, leaving the table as it was.
TEST_F(GlimGltmTest, Glim2CopiesItsInputOrOnlyDisables)
{
    auto &in = context_->glim_2_0;
    in.glim_enable = 1;
    in.gain_prec = 9;
    ASSERT_EQ(ka_pal_compute_glim_2_0(&rk_, &in, &glim_), 0);
    EXPECT_EQ(std::memcmp(&glim_, &in, sizeof(glim_)), 0);
    std::memset(&glim_, 0xA5, sizeof(glim_));
    rk_.enable = 0;
    ASSERT_EQ(ka_pal_compute_glim_2_0(&rk_, &in, &glim_), 0);
    EXPECT_EQ(glim_.glim_enable, 0u);
    EXPECT_EQ(glim_.table.gain_prec, kStale);
    ASSERT_EQ(ka_pal_compute_glim_2_0(nullptr, &in, &glim_), 0);
    EXPECT_EQ(glim_.glim_enable, 0u);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_glim_2_0(&rk_, &in, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: glim_2_0: no valid output pointer.");
}

// Walks through the choices made without stitching and with hdr_mode 0. The exposure count decides
// the enable word but not the table, which is copied in both cases; a null exposure input or the
// LDR bit replaces the table.
TEST_F(GlimGltmTest, Glim1ChoosesItsTable)
{
    // The tuning's table with a single exposure is not enabled.
    context_->exposure.num_of_exposures = 1;
    ASSERT_EQ(RunGlim(&rk_), 0);
    EXPECT_EQ(glim_.glim_enable, 0u);
    EXPECT_EQ(glim_.table.glu_gen_lut[384], 1384u);
    context_->exposure.num_of_exposures = 0;
    ASSERT_EQ(RunGlim(&rk_), 0);
    EXPECT_EQ(glim_.glim_enable, 1u);
    EXPECT_EQ(glim_.table.gain_prec, 15u);
    EXPECT_EQ(glim_.table.glu_gen_lut_size, 385u);

    // Without the stitch and the exposure inputs, and with the LDR bit, the identity table.
    ASSERT_EQ(RunGlim(&rk_, false), 0);
    ExpectIdentity(glim_.table, 8);
    context_->exposure.shdr_ldr_mode = 8;
    ASSERT_EQ(RunGlim(&rk_), 0);
    ExpectIdentity(glim_.table, 8);
    EXPECT_EQ(glim_.glim_enable, 1u);

    rk_.enable = 0;
    ASSERT_EQ(RunGlim(&rk_), 0);
    EXPECT_EQ(glim_.glim_enable, 0u);

    LogCapture log;
    // With all other arguments null as well, the single log line shows that the output pointer is
    // checked before anything else is reported.
    EXPECT_EQ(ka_pal_compute_glim_1_0(&rk_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: GLIM_1_0 ERROR: output not provided!");
}

TEST_F(GlimGltmTest, Glim1DefaultsWithoutItsInput)
{
    ASSERT_EQ(ka_pal_compute_glim_1_0(&rk_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &glim_), 0);
    // expected starts from zeros while glim_ starts from 0xA5, so the two can match only if the
    // kernel writes the whole structure.
    ka_pal_glim_params expected{};
    ka_pal_set_output_defaults_glim_1_0(&expected);
    EXPECT_EQ(std::memcmp(&glim_, &expected, sizeof(glim_)), 0);
    EXPECT_EQ(expected.table.glu_gen_lut[1], 16u);
    EXPECT_EQ(expected.table.gain_prec, 10u);
}

TEST_F(GlimGltmTest, PowerCurveOfTheExposureRatio)
{
    // With hdr_mode 7 and two exposures the curve is computed from their ratio instead of being
    // copied from the tuning.
    pwl_.hdr_mode = 7;
    TwoExposures(16000, 1000); // ratio 16: k = 4, gains t^0.4 / 64 above 1 / 16
    ASSERT_EQ(RunGlim(&rk_), 0);
    const auto &t = glim_.table;
    // Gains have 15 fractional bits, so the floor of 1 / 16 is 32768 / 16 = 2048. At the top,
    // 32768^0.4 = 2^6 = 64, and 64 / 64 gives exactly 1.0, stored as 32768.
    EXPECT_EQ(t.glu_gen_lut[0], 2048u);
    EXPECT_EQ(t.glu_gen_lut[384], 32768u);
    EXPECT_EQ(t.glu_gen_lut[320], static_cast<uint32_t>(std::lround(std::pow(16384.0, 0.4) / 64 * 32768)));
    EXPECT_EQ(t.gain_prec, 15u);
    EXPECT_EQ(t.glu_gen_lut_size, 385u);
    EXPECT_EQ(t.glu_base_level[5], 16384u);
    // Zero exposure times have no ratio: the flattest curve (k = 1).
    TwoExposures(0, 0);
    ASSERT_EQ(RunGlim(&rk_), 0);
    // t refers to glim_.table and so sees the second run. The floor is now 2^-1, which is 16384 in
    // 15 fractional bits.
    EXPECT_EQ(t.glu_gen_lut[0], 16384u);
}

// The ISP control writes the LDR flag as bit 3 (0 or 8); the exposure validator keeps that value, so a validated
// input still takes glim's LDR branch.
TEST_F(GlimGltmTest, LdrFlagSurvivesTheExposureValidator)
{
    pwl_.hdr_mode = 7;
    TwoExposures(16000, 1000);
    struct Case
    {
        int32_t written, validated;
        bool ldr;
    };
    // 9 is brought down to 8 and still selects LDR, while 1 passes unchanged and does not. -1 has
    // bit 3 set in two's complement, so that case needs the validator to turn it into 0 before
    // RunGlim reads it.
    const Case cases[] = {{0, 0, false}, {1, 1, false}, {8, 8, true}, {9, 8, true}, {-1, 0, false}};
    for (const Case &c : cases)
    {
        context_->exposure.shdr_ldr_mode = c.written;
        // The validator reports 1 when it kept the value and 0 when it had to change it.
        EXPECT_EQ(ka_pal_validate_input_exposure(&context_->exposure), c.written == c.validated) << c.written;
        EXPECT_EQ(context_->exposure.shdr_ldr_mode, c.validated);
        ASSERT_EQ(RunGlim(&rk_), 0);
        if (c.ldr)
        {
            ExpectIdentity(glim_.table, 8);
        }
        else
        {
            EXPECT_EQ(glim_.table.glu_gen_lut[0], 2048u) << c.written; // the power curve of the ratio
        }
    }
}

TEST_F(GlimGltmTest, StitchedRangeAboveFifteenBitsTakesTheGainCurve)
{
    context_->dol.enable = 1;
    TwoExposures(16000, 1000);
    // log2(16) + 11 bits is not above 15: the tuning's table.
    SetBitDepth(11);
    ASSERT_EQ(RunGlim(&rk_, true, true), 0);
    EXPECT_EQ(glim_.table.glu_gen_lut[0], 1000u);
    // One more bit tips the balance: log2(16) + 12 = 16 is above 15, so the curve is computed from
    // the companding knots.
    SetBitDepth(12);
    ASSERT_EQ(RunGlim(&rk_, true, true), 0);
    const auto &t = glim_.table;
    EXPECT_EQ(t.glu_gen_lut_size, 223u);
    EXPECT_EQ(t.gain_prec, 14u);
    // The last used entry is a gain of 1.0 in 14 fractional bits; a tolerance of 2 absorbs
    // rounding. The entries after it must be cleared, not left stale.
    EXPECT_NEAR(t.glu_gen_lut[222], 16384.0, 2.0);
    EXPECT_EQ(t.glu_gen_lut[223], 0u);
    EXPECT_EQ(t.glu_gen_lut[384], 0u);
    // Bins widen with the level. From 32 to 512 there are 30 bins of 16, and from 4096 to 32768
    // there are 28672 / 256 = 112 bins, so the last entry is 110 + 112 = 222. The last two segment
    // words repeat segment 5.
    const uint32_t base[8] = {0, 32, 512, 1024, 2048, 4096, 4096, 4096};
    const uint32_t start[8] = {0, 32, 62, 78, 94, 110, 110, 110};
    for (int s = 0; s < 8; ++s)
    {
        EXPECT_EQ(t.glu_base_level[s], base[s]) << s;
        EXPECT_EQ(t.glu_start_bin[s], start[s]) << s;
    }
    // Gains must not fall as the level rises, apart from a rounding difference of 1. Entries below
    // 32 are left out of this check.
    for (uint32_t j = 33; j < 222; ++j)
    {
        EXPECT_LE(t.glu_gen_lut[j - 1], t.glu_gen_lut[j] + 1) << j;
    }
    // An enabled stitch without the companding record writes no table.
    std::memset(&glim_, 0xA5, sizeof(glim_));
    ASSERT_EQ(RunGlim(&rk_, true, true, false), 0);
    // 10 is the precision of the output defaults; without the refill above, the 14 of the previous
    // run would still be there.
    EXPECT_EQ(glim_.table.gain_prec, 10u);
}

// A knot set that leaves a level without a value must not stop the kernel: it returns 0, logs one
// line and falls back to the identity table. A first knot at 31 is still accepted, since it falls
// on level 0.
TEST_F(GlimGltmTest, CompandingKnotsThatCannotFillEveryLevel)
{
    context_->dol.enable = 1;
    TwoExposures(16000, 1000);
    pwl_.pwl_x[0] = 31;
    ASSERT_EQ(RunGlim(&rk_, true, true), 0);
    EXPECT_EQ(glim_.table.glu_gen_lut_size, 223u);
    struct Case
    {
        // The second case gives knots 4 and 5 the same x, a segment of zero width; the third puts
        // the last knot back at 0, below its predecessor.
        const char *name;
        uint32_t index, value;
    } cases[] = {{"first knot at 32", 0, 32}, {"knots repeat", 5, 4 * 65536}, {"knots descend", 15, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Undoes the knot changed by the previous case, which would otherwise add to the next one.
        SetUp();
        context_->dol.enable = 1;
        TwoExposures(16000, 1000);
        pwl_.pwl_x[c.index] = c.value;
        LogCapture log;
        ASSERT_EQ(RunGlim(&rk_, true, true), 0);
        ExpectIdentity(glim_.table, 8);
        // Counted before RunGltm, so the single line belongs to the GLIM run.
        EXPECT_EQ(g_lines.size(), 1u);
        ASSERT_EQ(RunGltm(&rk_, true, true), 0);
        ExpectIdentity(gltm_.table, 8);
    }
}

TEST_F(GlimGltmTest, GltmDisabledAndDefaults)
{
    rk_.enable = 0;
    ASSERT_EQ(RunGltm(&rk_), 0);
    ka_pal_gltm_params expected{};
    // Both structures start from the same pattern, so words that the setter leaves alone compare
    // equal as long as the kernel leaves them alone too.
    std::memset(&expected, 0xA5, sizeof(expected));
    ka_pal_set_output_disabled_gltm_1_0(&expected);
    EXPECT_EQ(std::memcmp(&gltm_, &expected, sizeof(gltm_)), 0);
    EXPECT_EQ(gltm_.yuv2rgb[4], 8192);
    EXPECT_EQ(gltm_.table.glu_gen_lut_size, 0u);

    std::memset(&gltm_, 0xA5, sizeof(gltm_));
    std::memset(&expected, 0xA5, sizeof(expected));
    ka_pal_set_output_defaults_gltm_1_0(&expected);
    // A null run kernel yields the defaults here, whereas the 2.0 GLIM kernel treats it as
    // disabled.
    ASSERT_EQ(RunGltm(nullptr), 0);
    EXPECT_EQ(std::memcmp(&gltm_, &expected, sizeof(gltm_)), 0);
    EXPECT_EQ(expected.table.glu_gen_lut[0], 46341u);
    EXPECT_EQ(expected.table.glu_gen_lut[222], 256u);

    LogCapture log;
    EXPECT_EQ(ka_pal_compute_gltm_1_0(&rk_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr),
              -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: GLTM_1_0 ERROR: output not provided!");
}

// Multiplies the forward luma matrix by the kernel's yuv2rgb, scaled back by 8192, and expects the
// unit matrix in each mode. This ties the two matrices together without listing coefficients.
TEST_F(GlimGltmTest, GltmMatrixInvertsTheLumaMatrix)
{
    for (int32_t mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        context_->luma_coefs.mode = mode;
        context_->wb_gains.r = 2.0f;
        ASSERT_EQ(RunGltm(&rk_), 0);
        float m[9];
        // The red gain is the second element, so this 2.0 has to match the wb_gains.r set above.
        const float gains[4] = {1.0f, 2.0f, 1.0f, 1.0f};
        ka_pal_block_utils::calc_linear_rgb2yuv_coefs(static_cast<uint32_t>(mode), context_->luma_coefs.luma_coefs,
                                                      gains, context_->ccm_gains.ccm_gains, m);
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
            {
                double v = 0;
                for (int k = 0; k < 3; ++k)
                {
                    v += m[r * 3 + k] * gltm_.yuv2rgb[k * 3 + c] / 8192.0;
                }
                EXPECT_NEAR(v, r == c ? 1.0 : 0.0, 1e-3) << r << c;
            }
        }
        EXPECT_EQ(gltm_.yuv2rgb[0], 8192);
        EXPECT_EQ(gltm_.yuv2rgb[1], 0);
    }
    EXPECT_EQ(gltm_.table.glu_gen_lut_size, 223u);
    // The output was filled once in SetUp, so three successful runs have left this word untouched.
    EXPECT_EQ(gltm_.unused, kStale);
    // Without the exposure input: the identity table at the tuning's precision.
    ASSERT_EQ(RunGltm(&rk_, false), 0);
    ExpectIdentity(gltm_.table, 8);
}

TEST_F(GlimGltmTest, GltmStitchedFrames)
{
    context_->dol.enable = 1;
    TwoExposures(16000, 1000);
    ASSERT_EQ(RunGltm(&rk_, true, true), 0);
    for (int i = 0; i < 9; ++i)
    {
        // Stitched frames use a constant matrix in place of the inverse computed from the luma,
        // white balance and colour inputs.
        EXPECT_EQ(gltm_.yuv2rgb[i], ka_pal_gltm_stitch_yuv2rgb[i]) << i;
    }
    // y(j) = j: gains sqrt(32767 / j), 32 below 2^-10, in 10 fractional bits (9 clamped).
    const auto &t = gltm_.table;
    EXPECT_EQ(t.gain_prec, 10u);
    EXPECT_EQ(t.glu_gen_lut_size, 385u);
    // The limit of 32 would be 32 * 1024 = 32768, which is held at 32767. At the top the gain is
    // 1.0, or 1024, and entry 320 is 1.41419 * 1024, cut down to 1448.
    EXPECT_EQ(t.glu_gen_lut[0], 32767u);
    EXPECT_EQ(t.glu_gen_lut[384], 1024u);
    EXPECT_EQ(t.glu_gen_lut[320], static_cast<uint32_t>(std::sqrt(32767.0 / 16384.0) * 1024));
    EXPECT_EQ(t.glu_base_level[7], 16384u);
    // 4 + 11 bits is not above 15, so both the table and the matrix return to the unstitched path.
    SetBitDepth(11);
    ASSERT_EQ(RunGltm(&rk_, true, true), 0);
    EXPECT_EQ(t.glu_gen_lut[0], 4096u); // the tuning's table
    EXPECT_EQ(gltm_.yuv2rgb[2], 12306);
}

TEST_F(GlimGltmTest, Gltm2EntriesNeedAllTheirInputs)
{
    auto &in = context_->gltm_2_0;
    in.gltm_enable = 1;
    ASSERT_EQ(
        ka_pal_compute_gltm_2_0(&rk_, &in, &context_->luma_coefs, &context_->ccm_gains, &context_->wb_gains, &gltm_),
        0);
    EXPECT_EQ(gltm_.glim_enable, 1u);
    EXPECT_EQ(gltm_.table.glu_gen_lut_size, 223u);
    EXPECT_EQ(gltm_.table.gain_prec, 8u);
    EXPECT_EQ(gltm_.yuv2rgb[0], 8192);
    std::memset(&gltm_, 0xA5, sizeof(gltm_));
    // One null input is enough to disable the output: the call still returns 0 and clears the
    // enable word, but the matrix and table stay stale.
    ASSERT_EQ(ka_pal_compute_gltm_2_0(&rk_, &in, nullptr, &context_->ccm_gains, &context_->wb_gains, &gltm_), 0);
    EXPECT_EQ(gltm_.glim_enable, 0u);
    EXPECT_EQ(static_cast<uint32_t>(gltm_.yuv2rgb[0]), kStale);
    EXPECT_EQ(gltm_.table.glu_gen_lut_size, kStale);
    EXPECT_EQ(ka_pal_compute_gltm_2_0(&rk_, &in, nullptr, nullptr, nullptr, nullptr), -1);
}

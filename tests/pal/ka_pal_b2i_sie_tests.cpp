/*
 * Exercises the two variants of a kernel that combines colour correction, tone mapping, gamma,
 * colour conversion, chroma noise reduction and sharpening, and compares the computed record with
 * worked numbers. The fixture holds pointers to the inputs that tests drop or redirect, and Run
 * hands them to the chosen variant. A missing required input yields a complete default record,
 * while a disabled run rewrites only the front part of it. Separate tests feed the curve builders
 * and the colour conversion helpers directly, where the helpers change a matrix and offsets in
 * place, so the order of calls within a test matters.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_payload_images.h"
#include "pal/kernels/ka_pal_b2i_sie.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using V = std::vector<int32_t>;
using U = std::vector<uint32_t>;

// Widens an array field to a vector of int32_t or uint32_t according to its signedness, so that it
// compares directly with V or U and prints its elements on failure. The length comes from the
// array type, so a pointer cannot be passed.
template <typename T, size_t N>
std::vector<std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>> vec(const T (&a)[N])
{
    return {a, a + N};
}

// Holds one run's inputs and its record. The sharpening and media format pointers start at the
// context's blocks, while level_, dol_ and osc_ start null, which the kernel accepts as absent.
class SieTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.kernel_uuid = 58817;
        rk_.enable = 1;
        std::memset(&out_, kPattern, sizeof(out_));
        usm_ = &context_->sharpening;
        media_ = &context_->media_format;
    }
    // A null payload selects out_, so a test of a null output has to call the kernel itself. osc_
    // reaches the 1_1 variant only; a 1_0 run ignores whatever it points to.
    int32_t Run(bool v1_1 = false, void *payload = nullptr)
    {
        auto &c = *context_;
        void *dst = payload != nullptr ? payload : &out_;
        if (v1_1)
        {
            return ka_pal_compute_b2i_sie_1_1(&rk_, &c.b2i_sie, &c.gamma_tone_map, &c.ccm_gains, &c.color_effect,
                                              level_, &c.wb_gains, &c.luma_coefs, usm_, dol_, media_, &c.vyr_csc, osc_,
                                              dst);
        }
        return ka_pal_compute_b2i_sie_1_0(&rk_, &c.b2i_sie, &c.gamma_tone_map, &c.ccm_gains, &c.color_effect, level_,
                                          &c.wb_gains, &c.luma_coefs, usm_, dol_, media_, &c.vyr_csc, dst);
    }
    // Starts from the same fill as out_, so bytes the default writer might leave alone would still
    // match in a comparison of whole records.
    static ka_pal_b2i_sie_params Default()
    {
        ka_pal_b2i_sie_params d;
        std::memset(&d, kPattern, sizeof(d));
        ka_pal_b2i_sie_set_default_record(&d);
        return d;
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_pal_b2i_sie_params out_;
    const ka_pal_sharpening_setting_input *level_ = nullptr;
    const ka_pal_sharpening_input *usm_ = nullptr;
    const ka_pal_dol_input *dol_ = nullptr;
    const ka_pal_media_format_input *media_ = nullptr;
    const ka_pal_sharpening_osc_input *osc_ = nullptr;
};

TEST_F(SieTest, DefaultRecordFields)
{
    const ka_pal_b2i_sie_params d = Default();
    EXPECT_EQ(vec(d.csc_coeffs), (V{354, 367, 303, -251, -261, 512, 512, -281, -231}));
    // The checked points fit an identity curve with uneven spacing: 16 per entry up to index 128,
    // then a spacing that doubles every 64 entries. Index 192 is 2048 + 64 x 32 = 4096, and the
    // last step is 256, so index 384 would be 32768 and is held at 32767.
    EXPECT_EQ(d.gamma_lut[128], 2048u);
    EXPECT_EQ(d.gamma_lut[192], 4096u);
    EXPECT_EQ(d.gamma_lut[383], 32512u);
    EXPECT_EQ(d.gamma_lut[384], 32767u);
    EXPECT_EQ(vec(d.cnr_fir_taps), (U{0, 1, 126}));
    EXPECT_EQ(d.tone_map_lut[512], 0u);
    EXPECT_EQ(d.usm_fixed_curve.x[5], 25000u);
}

TEST_F(SieTest, NullPayloadLogsOnce)
{
    LogCapture log;
    auto &c = *context_;
    EXPECT_EQ(ka_pal_compute_b2i_sie_1_0(&rk_, &c.b2i_sie, &c.gamma_tone_map, &c.ccm_gains, &c.color_effect, nullptr,
                                         &c.wb_gains, &c.luma_coefs, usm_, nullptr, media_, &c.vyr_csc, nullptr),
              -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: b2i_sie_1_0: no valid output pointer.");
}

TEST_F(SieTest, MissingRequiredInputGivesDefaultRecordWhateverTheRunKernel)
{
    // Sharpening input is required. Its absence is decided before rk_.enable matters, hence the
    // same record for both values.
    usm_ = nullptr;
    for (uint32_t enable : {0u, 1u})
    {
        rk_.enable = enable;
        std::memset(&out_, kPattern, sizeof(out_));
        ASSERT_EQ(Run(), 0);
        const ka_pal_b2i_sie_params d = Default();
        EXPECT_EQ(std::memcmp(&out_, &d, sizeof(d)), 0) << enable;
        // The stored fallback images of both variants must render to the very bytes the code path
        // writes, so a change to the default record has to be made in the images too.
        for (const char *kernel : {"b2i_sie_1_0", "b2i_sie_1_1"})
        {
            const ka_pal_payload_image *image = ka_pal_find_payload_image(kernel, "fallback");
            ASSERT_NE(image, nullptr);
            ASSERT_EQ(image->image->size, sizeof(out_));
            ka_pal_b2i_sie_params rendered;
            ka_pal_write_image(image->image, &rendered);
            EXPECT_EQ(std::memcmp(&rendered, &out_, sizeof(out_)), 0);
        }
    }
}

TEST_F(SieTest, NoMediaFormatKeepsDefaultCscAndClearsItsEnable)
{
    // Unlike the sharpening input, the media format may be absent: the run goes on, and the
    // conversion is switched off with its default matrix left in place.
    media_ = nullptr;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.csc_enable, 0u);
    EXPECT_EQ(vec(out_.csc_coeffs), (V{354, 367, 303, -251, -261, 512, 512, -281, -231}));
    EXPECT_EQ(vec(out_.chroma_filter_taps), (V{1, 3, 3, 1, 1, 3, 3, 1}));
}

TEST_F(SieTest, CscByMediaFormat)
{
    struct Case
    {
        uint32_t csc;
        bool v1_1;
        V coeffs;
    } cases[] = {
        {32, false, {306, 600, 117, -173, -340, 512, 512, -429, -84}},
        {48, false, {217, 732, 73, -118, -395, 512, 512, -466, -47}},
        {64, true, {269, 694, 60, -143, -369, 512, 512, -471, -42}},
        {224, false, {306, 600, 117, 0, 0, 0, 0, 0, 0}},
        {68, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0, false, {306, 601, 117, -173, -339, 512, 512, -429, -83}},
        {0, true, {306, 601, 117, -153, -301, 454, 359, -301, -58}},
    };
    // The three weights add up to 32768, which is 1.0, so a grey input keeps its level.
    context_->luma_coefs.luma_coefs[0] = 9798;
    context_->luma_coefs.luma_coefs[1] = 19235;
    context_->luma_coefs.luma_coefs[2] = 3735;
    for (const Case &k : cases)
    {
        context_->media_format.csc = k.csc;
        ASSERT_EQ(Run(k.v1_1), 0);
        EXPECT_EQ(vec(out_.csc_coeffs), k.coeffs) << k.csc << " " << k.v1_1;
        EXPECT_EQ(vec(out_.csc_offsets), (V{0, 0, 0}));
        EXPECT_EQ(out_.csc_coeff_shift, 10u);
    }
}

TEST_F(SieTest, EffectsAndOverrides)
{
    context_->media_format.csc = 32;
    context_->color_effect.manual_brightness = 3;
    context_->color_effect.effect = 64;
    ASSERT_EQ(Run(), 0);
    // The effect replaces the whole matrix, but the brightness offset survives it: 3 steps of 32
    // make 96.
    EXPECT_EQ(vec(out_.csc_coeffs), (V{1023, 1023, 1023, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(out_.csc_offsets[0], 96);

    // Custom matrix: controls skipped, the effect still applied.
    context_->media_format.csc = 240;
    context_->color_effect.effect = 1024;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.csc_coeffs[0], 1023); // 1.024 x 3483 limited
    EXPECT_EQ(out_.csc_coeffs[3], 0);
    EXPECT_EQ(out_.csc_offsets[0], 0);

    // Negative on b2i_sie_1_1 starts the luma offset from the 16-bit limit.
    context_->media_format.csc = 0;
    context_->color_effect.manual_brightness = 0;
    context_->color_effect.effect = 128;
    ASSERT_EQ(Run(true), 0);
    EXPECT_GT(out_.csc_offsets[0], 1023);

    context_->dol.enable = 1;
    dol_ = &context_->dol;
    context_->color_effect.effect = 32;
    ASSERT_EQ(Run(), 0);
    // Compared with the plain matrix of code 0, only the two chroma rows have changed; the luma
    // row and the offsets are as before.
    EXPECT_EQ(vec(out_.csc_coeffs), (V{306, 601, 117, -175, -343, 518, 478, -400, -78}));
    EXPECT_EQ(vec(out_.csc_offsets), (V{0, 0, 0}));

    context_->b2i_sie.mpeg_type = 1;
    ASSERT_EQ(Run(), 0);
    // The eight taps now add up to 4, which is why the shift is 2.
    EXPECT_EQ(vec(out_.chroma_filter_taps), (V{0, 1, 1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(out_.chroma_filter_shift, 2u);
}

TEST_F(SieTest, ColourCorrectionShift)
{
    context_->b2i_sie.ccm_enable = 1;
    // The largest gain sets the shift. At 10 bits 1.5 would be 1536, above the coefficient limit
    // of 1023, so the shift drops to 9 and 1.5 becomes 768; -0.3 x 512 = -153.6 rounds to -154.
    const float gains[9] = {1.5f, -0.3f, -0.2f, -0.2f, 1.4f, -0.2f, 0.0f, -0.5f, 1.5f};
    std::copy(gains, gains + 9, context_->ccm_gains.ccm_gains);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.ccm_shift, 9u);
    EXPECT_EQ(vec(out_.ccm_coeffs), (V{768, -154, -102, -102, 717, -102, 0, -256, 768}));

    // A gain of exactly 1.0 does not lower the shift: 1024 is held at 1023 instead. The negative
    // side reaches -1024, so -1.0 is exact.
    const float unit[9] = {1, 0.5f, 0, 0, 1, -1, 0, 0, 1};
    std::copy(unit, unit + 9, context_->ccm_gains.ccm_gains);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.ccm_shift, 10u);
    EXPECT_EQ(out_.ccm_coeffs[0], 1023);
    EXPECT_EQ(out_.ccm_coeffs[5], -1024);
}

// The shift is the largest one at which the peak gain still fits 32767. A peak of 1.5 would be
// 49152 at shift 15, so it takes 14, and a peak of 3.0 takes 13.
TEST_F(SieTest, ToneMapShiftAndScale)
{
    context_->b2i_sie.gamma_tm_enable = 1;
    auto &g = context_->gamma_tone_map;
    struct Case
    {
        float peak;
        uint32_t size;
        uint32_t shift;
        uint32_t first;
    } cases[] = {
        {1.0f, 2048, 15, 32767},
        {1.5f, 2048, 14, 16384},
        {3.0f, 2048, 13, 8192},
        {1.0f, 0, 15, 32767},
        // Beyond the input's range: the search stops at 2048 entries, the resampling refuses.
        {1.0f, 100000, 15, 32767},
        // Gains the shift cannot express, and NaN, stay within the field.
        {1e9f, 2048, 0, 1},
        {std::numeric_limits<float>::quiet_NaN(), 2048, 15, 32767},
    };
    for (const Case &k : cases)
    {
        std::fill(g.tone_map, g.tone_map + 2048, 1.0f);
        // Only entry 7 carries the peak. Entry 0 stays at 1.0, so the first output entry shows the
        // chosen scale itself, such as 16384 at shift 14.
        g.tone_map[7] = k.peak;
        g.tone_map_lut_size = k.size;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(out_.tone_map_shift, k.shift) << k.peak << " " << k.size;
        EXPECT_EQ(out_.tone_map_lut[0], k.first) << k.peak << " " << k.size;
    }
}

TEST_F(SieTest, GammaByTransferCode)
{
    context_->b2i_sie.gamma_lut_enable = 1;
    auto &g = context_->gamma_tone_map;
    // This code takes the curve from the gamma input. Sizes 0 and 5000 are not usable, and both
    // leave the identity curve in the record.
    context_->media_format.oetf = 240;
    g.gamma_lut_size = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.gamma_lut[1], 16u);
    EXPECT_EQ(out_.gamma_lut[384], 32767u);

    g.gamma_lut_size = 5000;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.gamma_lut[200], Default().gamma_lut[200]);

    // NaN samples are held at the bottom rather than converted.
    g.gamma_lut_size = 2048;
    std::fill(g.gamma, g.gamma + 2048, std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.gamma_lut[100], 0u);

    // The input curve is still all NaN here, so sensible values under this code and the next prove
    // that built-in curves are used instead.
    context_->media_format.oetf = 48;
    ASSERT_EQ(Run(), 0);
    EXPECT_NEAR(out_.gamma_lut[200], Default().gamma_lut[200], 2u);

    context_->media_format.oetf = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_GT(out_.gamma_lut[64], 4 * out_.gamma_lut[64 / 4] / 2); // sRGB lifts the shadows
    // Index 128 stands for input 2048, so the bound is four times the identity value. The sRGB
    // formula gives about 9090 there.
    EXPECT_GT(out_.gamma_lut[128], 2048u * 4);
}

TEST(SieCurves, BuiltInCurvesFollowTheirFormulas)
{
    const float *srgb = ka_pal_b2i_sie_srgb_curve(), *bt709 = ka_pal_b2i_sie_bt709_curve(),
                *lin = ka_pal_b2i_sie_linear_curve();
    // Indices up to 6 lie on the straight part of both formulas, since the sRGB branch ends near
    // 6.4 and the BT.709 one near 36.8. The larger ones lie on the power part. The last entry is
    // checked apart because it must be exactly 1.
    for (int k : {0, 1, 5, 6, 100, 1024, 2046})
    {
        const double x = k / 2047.0;
        const double s = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
        const double b = x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
        EXPECT_NEAR(srgb[k], s, 1e-5) << k;
        EXPECT_LE(srgb[k], s + 1e-7) << k; // truncated, not rounded
        EXPECT_NEAR(bt709[k], b, 1e-5) << k;
        EXPECT_NEAR(lin[k], x, 1e-5) << k;
    }
    EXPECT_EQ(srgb[2047], 1.0f);
    EXPECT_EQ(bt709[2047], 1.0f);
    EXPECT_EQ(lin[2047], 1.0f);
}

TEST_F(SieTest, SharpeningGainAndCurves)
{
    // A local copy lets the test vary the settings without touching the context. It has to outlive
    // each Run, as usm_ only points to it.
    ka_pal_sharpening_input usm = context_->sharpening;
    usm_ = &usm;
    ka_pal_sharpening_setting_input level{};
    struct Gain
    {
        int32_t amount;
        bool with_level;
        int32_t level, strength;
        uint32_t gain;
    } gains[] = {{1000, false, 0, 0, 160}, {500, true, 1, -128, 0}, {100, true, 2, 127, 97}, {100, true, 0, 127, 16}};
    for (const Gain &k : gains)
    {
        usm.amount = k.amount;
        level.level = k.level;
        level.strength = k.strength;
        level_ = k.with_level ? &level : nullptr;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(out_.usm_gain[0], k.gain) << k.amount;
        EXPECT_EQ(out_.usm_gain[1], k.gain) << k.amount;
    }

    // The ramp runs from 5% below to 5% above the threshold: 16384 x 0.95 = 15565 and 16384 x 1.05
    // = 17203. It climbs 1023 over 1638 inputs, about 0.625, or 640 with 10 fractional bits. The
    // texture and edge curve is the same ramp falling.
    usm.threshold = 16384;
    usm.osc_texture_edge_sensitivity = 16384;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(vec(out_.usm_threshold_curve.x), (U{0, 15565, 17203, 32767, 32767, 32767}));
    EXPECT_EQ(vec(out_.usm_threshold_curve.slope), (V{0, 640, 0, 0, 0}));
    EXPECT_EQ(vec(out_.usm_threshold_curve.y), (U{0, 0, 1023, 1023, 1023}));
    EXPECT_EQ(vec(out_.osc_curve_0.x), (U{15565, 17203, 32767, 32767, 32767, 32767}));
    EXPECT_EQ(vec(out_.osc_curve_0.slope), (V{-640, 0, 0, 0, 0}));
    EXPECT_EQ(vec(out_.osc_curve_0.y), (U{1023, 0, 0, 0, 0}));
    EXPECT_EQ(std::memcmp(&out_.osc_curve_0, &out_.osc_curve_1, sizeof(b2i_sie_curve)), 0);
    EXPECT_EQ(vec(out_.usm_fixed_curve.x), (U{32767, 32767, 32767, 32767, 32767, 32767}));
    EXPECT_EQ(out_.usm_curve_bits, 10u);

    struct Flat
    {
        int32_t threshold, sensitivity;
        // At the ends of the range no ramp is built and the curves are flat. Threshold 0 passes
        // everything at 1023, while the sensitivity curve is 0 at one end and 1023 at the other.
        uint32_t osc_y;
    } flats[] = {{0, 0, 0}, {0, 32767, 1023}};
    for (const Flat &k : flats)
    {
        usm.threshold = k.threshold;
        usm.osc_texture_edge_sensitivity = k.sensitivity;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(vec(out_.usm_threshold_curve.y), (U{1023, 1023, 1023, 1023, 1023}));
        EXPECT_EQ(vec(out_.osc_curve_0.x), (U{32767, 32767, 32767, 32767, 32767, 32767}));
        EXPECT_EQ(vec(out_.osc_curve_0.y), U(5, k.osc_y)) << k.sensitivity;
    }

    // A radius outside its range (never validated on this path) still gives a finite zero-sum kernel.
    usm.radius = 0;
    ASSERT_EQ(Run(), 0);
    const int32_t *t = out_.usm_taps;
    // Six distinct taps cover a symmetric 5 x 5 kernel: the centre once, t[4] at eight positions
    // and the others at four each, 25 in total. A sum of zero means a flat area gets no
    // sharpening.
    EXPECT_EQ(t[0] + 4 * (t[1] + t[2] + t[3] + 2 * t[4] + t[5]), 0);
}

TEST_F(SieTest, OvershootLimitsOfTheTwins)
{
    // The limit field tops out at 32767, so 40000 is held there.
    context_->sharpening.osc_limit = 40000;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(out_.overshoot_limit, 32767u);
    ka_pal_sharpening_osc_input osc{1, 500, 700};
    osc_ = &osc;
    context_->sharpening.osc_limit = 123;
    ASSERT_EQ(Run(true), 0);
    EXPECT_EQ(out_.overshoot_limit, 500u);
    EXPECT_EQ(out_.undershoot_limit, 700u);
    // Only the value 1 has been accepted as valid here; 2 is nonzero, yet both limits fall back to
    // the osc_limit of the sharpening input.
    osc.is_valid = 2;
    ASSERT_EQ(Run(true), 0);
    EXPECT_EQ(out_.overshoot_limit, 123u);
    EXPECT_EQ(out_.undershoot_limit, 123u);
    EXPECT_EQ(out_.undershoot_level, 32767u);
}

// Slopes have 6 fractional bits and are truncated: for threshold 1000 the second is (101 - 3) /
// (750 - 485) x 64 = 23.67, stored as 23. The curve meets the identity at the threshold and
// follows it from there with slope 64. At 32767 the last segment has no width, and its slope is 0.
TEST(SieCoring, CurvesByThreshold)
{
    struct Case
    {
        uint32_t th;
        U x;
        V slope;
        U y;
    } cases[] = {
        {0, {0, 6553, 13106, 19659, 26212, 32767}, {64, 64, 64, 64, 64}, {0, 6553, 13106, 19659, 26212}},
        {5, {0, 4, 5, 10925, 21845, 32767}, {0, 320, 64, 64, 64}, {0, 0, 5, 10925, 21845}},
        {11, {0, 5, 8, 10, 11, 32767}, {0, 21, 96, 448, 64}, {0, 0, 1, 4, 11}},
        {1000, {0, 485, 750, 870, 1000, 32767}, {0, 23, 122, 329, 64}, {0, 3, 101, 331, 1000}},
        {32767, {0, 15892, 24575, 28507, 32767, 32767}, {0, 23, 122, 329, 0}, {0, 102, 3316, 10852, 32767}},
    };
    for (const Case &k : cases)
    {
        uint32_t x[6], y[5];
        int32_t slope[5];
        ka_pal_b2i_sie_cnr_coring_curve(k.th, x, slope, y);
        EXPECT_EQ(vec(x), k.x) << k.th;
        EXPECT_EQ(vec(slope), k.slope) << k.th;
        EXPECT_EQ(vec(y), k.y) << k.th;
    }
}

TEST_F(SieTest, ChromaNoiseFilterTaps)
{
    context_->b2i_sie.cnr_enable = 1;
    struct Case
    {
        int32_t power;
        U taps;
    } cases[] = {{0, {0, 0, 127}}, {20, {1, 27, 72}}, {100, {16, 30, 36}}, {512, {24, 27, 26}}};
    for (const Case &k : cases)
    {
        context_->b2i_sie.cnr_fir_power = k.power;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(vec(out_.cnr_fir_taps), k.taps) << k.power;
    }
    // The record still holds the taps of the last case, so this shows that a run with the filter
    // off writes the default taps back and ignores the power.
    context_->b2i_sie.cnr_enable = 0;
    context_->b2i_sie.cnr_fir_power = 20;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(vec(out_.cnr_fir_taps), (U{0, 1, 126}));
}

TEST_F(SieTest, DisabledRunRewritesOnlyTheHead)
{
    auto &c = *context_;
    c.b2i_sie.gamma_lut_enable = c.b2i_sie.gamma_tm_enable = c.b2i_sie.ccm_enable = c.b2i_sie.cnr_enable = 1;
    c.b2i_sie.cnr_fir_power = 100;
    c.ccm_gains.ccm_gains[0] = 1.5f;
    ASSERT_EQ(Run(), 0);
    // A copy is kept because the following runs write to out_ itself: a views this snapshot and b
    // the live record, so both comparisons below see the latest state.
    const ka_pal_b2i_sie_params enabled = out_;
    rk_.enable = 0;
    ASSERT_EQ(Run(), 0);
    const auto *a = reinterpret_cast<const uint8_t *>(&enabled), *b = reinterpret_cast<const uint8_t *>(&out_);
    EXPECT_EQ(std::memcmp(a + ka_pal_b2i_sie_disabled_bytes, b + ka_pal_b2i_sie_disabled_bytes,
                          sizeof(out_) - ka_pal_b2i_sie_disabled_bytes),
              0);
    // Colour conversion stays on in a disabled run, since the output format still has to be
    // produced; the other stages are switched off.
    EXPECT_EQ(out_.csc_enable, 1u);
    EXPECT_EQ(out_.ccm_enable + out_.cnr_enable + out_.gamma_lut_enable + out_.gamma_tm_enable + out_.usm_enable, 0u);
    EXPECT_EQ(out_.csc_coeff_shift, 10u);

    // Without a run kernel the parameters step writes nothing over the default record.
    ASSERT_EQ(ka_pal_compute_b2i_sie_1_0(nullptr, &c.b2i_sie, &c.gamma_tone_map, &c.ccm_gains, &c.color_effect, nullptr,
                                         &c.wb_gains, &c.luma_coefs, usm_, nullptr, media_, &c.vyr_csc, &out_),
              0);
    EXPECT_EQ(std::memcmp(a + ka_pal_b2i_sie_disabled_bytes, b + ka_pal_b2i_sie_disabled_bytes,
                          sizeof(out_) - ka_pal_b2i_sie_disabled_bytes),
              0);
}

// Holds one 10-bit matrix with its offsets. set points into c and o, so helpers change the members
// directly and each call starts from the previous result.
class CscEffects : public ::testing::Test
{
  protected:
    int32_t c[9] = {306, 600, 117, -173, -340, 512, 512, -429, -84};
    int32_t o[3] = {0, 0, 0};
    ka_pal_block_utils::ka_pal_csc_config set{c, 10, o, 10};
};

TEST_F(CscEffects, BrightnessAndContrast)
{
    ka_pal_block_utils::csc_apply_brightness(set, 127);
    EXPECT_EQ(o[0], 1023);
    set.offset_bits = 12;
    o[0] = 0;
    ka_pal_block_utils::csc_apply_brightness(set, -128);
    // The limits are symmetric, so the negative end stops at -4095 and not at -4096 with 12 offset
    // bits.
    EXPECT_EQ(o[0], -4095);

    c[0] = -5;
    ka_pal_block_utils::csc_apply_contrast(set, 0);
    EXPECT_EQ(c[0], -5);
    // The lowest contrast scales the luma row by 0.6: 600 becomes 360 and -5 becomes -3. The
    // chroma rows stay as they are.
    ka_pal_block_utils::csc_apply_contrast(set, -128);
    EXPECT_EQ(c[0], -3);
    EXPECT_EQ(c[1], 360);
    EXPECT_EQ(c[3], -173);
}

TEST_F(CscEffects, HueAndSaturation)
{
    ka_pal_block_utils::csc_apply_hue(set, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(c[i], (V{306, 600, 117, -173, -340, 512, 512, -429, -84})[i], 1) << i;
    int32_t before[9];
    std::copy(c, c + 9, before);
    // The lowest hue is a half turn, which negates both chroma rows. The tolerance of 1 absorbs
    // the rounding of the rotation.
    ka_pal_block_utils::csc_apply_hue(set, -128);
    for (int i = 3; i < 9; ++i)
        EXPECT_NEAR(c[i], -before[i], 1) << i;

    ka_pal_block_utils::csc_apply_saturation(set, -128, 1.0f);
    EXPECT_EQ(V(c + 3, c + 9), V(6, 0));
}

TEST_F(CscEffects, SaturationScale)
{
    ka_pal_block_utils::csc_apply_saturation(set, 127, 1.0f);
    // The factor is 1 + 127 / 128, and results are cut towards zero: 512 gives 1020 and -173 x
    // 1.992 = -344.7 gives -344.
    EXPECT_EQ(V(c + 3, c + 9), (V{-344, -677, 1020, 1020, -854, -167}));
}

TEST_F(CscEffects, NegativeAndSepia)
{
    c[0] = 1000;
    c[1] = 2000;
    c[2] = 500;
    ka_pal_block_utils::csc_apply_negative(set);
    EXPECT_EQ(o[0], 1023);
    // Negated luma coefficients are limited too, so 2000 ends at -1023, while the offset lifts
    // black to full scale.
    EXPECT_EQ(V(c, c + 3), (V{-1000, -1023, -500}));

    int32_t d[9] = {306, 600, 117, -173, -340, 512, 512, -429, -84};
    int32_t p[3] = {5, 6, 7};
    const ka_pal_block_utils::ka_pal_csc_config s2{d, 10, p, 10};
    ka_pal_block_utils::csc_apply_sepia(s2);
    EXPECT_EQ(V(d, d + 3), (V{306, 600, 117}));
    EXPECT_EQ(V(p, p + 3), (V{5, 6, 7}));
    EXPECT_NE(d[3], -173);

    ka_pal_block_utils::csc_apply_negative_luma_offset(s2);
    EXPECT_EQ(d[0], -306);
    EXPECT_EQ(p[0], 1023);
    // Only the luma offset is set; the chroma offset keeps its earlier value.
    EXPECT_EQ(p[1], 6);

    int32_t e[9] = {306, 600, 117, -173, -340, 512, 512, -429, -84};
    int32_t q[3] = {0, 0, 0};
    // This set has 16 offset bits, as the tint offsets go far beyond the 1023 that 10 bits allow.
    ka_pal_block_utils::csc_apply_chroma_tint({e, 10, q, 16});
    EXPECT_EQ(V(q, q + 3), (V{0, 8192, -10240}));
    EXPECT_EQ(e[3], -21);
    EXPECT_EQ(e[6], -64);
}

} // namespace

/*
 * Checks ka_pal_compute_bnlm_3_0 by changing a few inputs and reading the resulting words of its
 * output record by index. The Bnlm30 fixture starts from the shared BnlmInputs values, and each
 * test adjusts members such as bnlm, wb or exposure before Run hands them to the kernel. The out
 * record is a fixture member, so it survives from one Run to the next within a test, and a second
 * Run shows the effect of just the inputs changed in between.
 */
#include "bnlm_3_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{

struct Bnlm30 : BnlmInputs
{
    void SetUp() override
    {
        // The base values must be in place first, because the two settings below override them.
        // The memcpy replaces just two bytes at w6[16], so the kernel sees a 12-bit depth.
        BnlmInputs::SetUp();
        sve.adaptive_noise_model_en = 0;
        const uint16_t depth = 12;
        std::memcpy(&w6[16], &depth, sizeof depth);
    }

    void Frame(int32_t width, int32_t height)
    {
        history.input_width = history.output_width = width;
        history.input_height = history.output_height = height;
        rk.resolution_history = &history;
    }

    int32_t Run(const ka_isp_vyr_run_kernels *run_kernel, bool with_w12 = true, bool with_dol = true)
    {
        return ka_pal_compute_bnlm_3_0(run_kernel, &bnlm, &wb, w6, shading.get(), &luma, &ccm, &nr, &sve, &exposure,
                                       with_w12 ? w12 : nullptr, with_dol ? &dol : nullptr, &out);
    }
};

TEST_F(Bnlm30, GeometryFollowsTheFrame)
{
    struct Case
    {
        int32_t width, height;
        int32_t s_r, x_start, y_start, w22, w23, w163, w164;
    };
    // In each row x_start equals w164 - (sqrt(w22) << s_r), and y_start follows from w163 and w23
    // in the same way. For 1920 wide, 240 is an eighth of the width and 1 - (240 << 2) = -959. For
    // 2048 the eighth would be 256, but the root is 255, giving -1019. The zero row stands for a
    // null descriptor, which still returns 0.
    const Case cases[] = {
        {0, 0, 4, -2103, -1560, 17424, 9604, 8, 9},
        {1920, 1080, 2, -959, -539, 57600, 18225, 1, 1},
        {2048, 1536, 2, -1019, -767, 65025, 36864, 1, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.width);
        const ka_isp_vyr_run_kernels *descriptor = nullptr;
        if (c.width != 0)
        {
            Frame(c.width, c.height);
            descriptor = &rk;
        }
        ASSERT_EQ(Run(descriptor), 0);
        EXPECT_EQ(out.words[24], c.s_r);
        EXPECT_EQ(out.words[161], c.x_start);
        EXPECT_EQ(out.words[162], c.y_start);
        EXPECT_EQ(out.words[22], c.w22);
        EXPECT_EQ(out.words[23], c.w23);
        EXPECT_EQ(out.words[163], c.w163);
        EXPECT_EQ(out.words[164], c.w164);
    }
}

TEST_F(Bnlm30, HeadWordsThresholdsAndFixedBlock)
{
    bnlm.edge_density_thr = 1000;
    bnlm.run_on_y = 0;
    // Metadata value 2 selects Y even though run_on_y is 0, which is why word 2 is expected to be
    // 1.
    rk.metadata[0] = 2;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(out.words[2], 1);
    EXPECT_EQ(out.words[3], 1000);
    // The second threshold is the first times the square root of two: 1000 x 1.41421 = 1414.
    EXPECT_EQ(out.words[5], 1414);
    EXPECT_EQ(out.words[359], 0);
    EXPECT_EQ(out.words[87], 2047);
    EXPECT_EQ(out.words[90], 8191);
    EXPECT_EQ(out.words[1], 0);

    nr.level = 0;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(out.words[1], 1);
}

TEST_F(Bnlm30, WhiteBalanceShapesTheBayerRadialBlocks)
{
    wb.gr = 1.0f;
    wb.r = 2.0f;
    wb.b = 2.0f;
    wb.gb = 1.0f;
    Frame(1920, 1080);
    ASSERT_EQ(Run(&rk), 0);
    for (int block = 0; block < 4; ++block)
    {
        // The four blocks are 16 words apart. Blocks 1 and 2 carry the gain of 2, and 64 x (sqrt 2
        // - 1) = 26.5 rounds to 27; a gain of 1 adds nothing.
        const int expected = (block == 1 || block == 2) ? 27 : 0;
        EXPECT_EQ(out.words[97 + 16 * block + 6], expected) << block;
    }
    bnlm.run_on_y = 1;
    ASSERT_EQ(Run(&rk), 0);
    for (int block = 0; block < 4; ++block)
    {
        EXPECT_EQ(out.words[97 + 16 * block + 6], 0) << block;
    }
}

TEST_F(Bnlm30, NonFiniteOrLowShadingGainsKeepEveryWordInRange)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), 0.0f, -4.0f})
    {
        for (int i = 0; i < 16384; ++i)
        {
            shading->channel_r[i] = bad;
            shading->channel_b[i] = 0.1f;
        }
        Frame(1920, 1080);
        ASSERT_EQ(Run(&rk), 0);
        // Words 97 to 160 are the four radial blocks, and the bounds are those of a signed 13-bit
        // number.
        for (int w = 97; w <= 160; ++w)
        {
            EXPECT_GE(out.words[w], -4096) << w;
            EXPECT_LE(out.words[w], 4095) << w;
        }
    }
}

TEST_F(Bnlm30, CompandingWithoutDolInputIsReportedToTheCaller)
{
    std::memset(&out, 0x5a, sizeof out);
    w12[33] = 1;
    bnlm.bypass = 1;
    bnlm.bayer_fmt = 2;
    EXPECT_EQ(Run(&rk, true, false), -1);
    // Words 0 and 1 are written before the failure is found, while word 2 still holds the fill
    // pattern.
    EXPECT_EQ(out.words[0], 2);
    EXPECT_EQ(out.words[1], 1);
    EXPECT_EQ(out.words[2], 0x5a5a5a5a);
    EXPECT_EQ(Run(&rk, true, true), 0);
    // Without w12 there is no companding mode to read, so the absent dol input is no error.
    EXPECT_EQ(Run(&rk, false, false), 0);
}

TEST_F(Bnlm30, TransferCurvesComeFromTheDescriptionAboveFifteenBits)
{
    for (int i = 0; i < 16; ++i)
    {
        w12[i] = static_cast<uint32_t>(i * 65535);
        w12[16 + i] = static_cast<uint32_t>(i * 2000);
    }
    w12[33] = 1;
    exposure.num_of_exposures = 2;
    exposure.exposure_times[0] = 1000;
    // The ratio 16000 / 1000 = 16 adds 4 bits to the 12-bit depth, and 16 bits lie above the limit
    // of 15.
    exposure.exposure_times[1] = 16000;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(out.words[221 + 1], 2000); // curve 1 positions are the companded outputs
    EXPECT_NE(out.words[221 + 16 + 1], ka_pal_bnlm_3_1_default_record.words[221 + 16 + 1]);

    exposure.exposure_times[1] = 4000; // 14 bits: the default curves
    ASSERT_EQ(Run(&rk), 0);
    for (int w = 221; w <= 358; ++w)
    {
        EXPECT_EQ(out.words[w], ka_pal_bnlm_3_1_default_record.words[w]) << w;
    }
}

} // namespace

namespace
{

TEST_F(Bnlm30, CompandModeTwoTakesTheNinePointNoiseCurve)
{
    w12[33] = 2;
    dol.long_maps_burnt_threshold = 512;
    dol.long_burnt_rolloff = 256;
    bnlm.nm_coeffs[1] = 1 << 20;
    ASSERT_EQ(Run(&rk), 0);
    const int32_t expected[10] = {0, 26, 505, 1596, 5047, 7138, 15961, 20605, 21364, 26064};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(out.words[165 + i], expected[i]) << i;
        // The second row is the first times 9, cut to 19 bits. The largest here is 26064 x 9 =
        // 234576, so the cap is not reached.
        EXPECT_EQ(out.words[193 + i], std::min(static_cast<int32_t>(expected[i] * 9.0), 524287)) << i;
    }
}

} // namespace

namespace
{

TEST_F(Bnlm30, ZeroExposureTimesKeepTheRecordFinite)
{
    w12[33] = 1;
    // A ratio of these two times would be 0 / 0, so the call has to succeed without relying on it.
    exposure.num_of_exposures = 2; // both times 0
    sve.enable = 1;
    sve.adaptive_noise_model_en = 1;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(out.words[2], 0);
}

} // namespace

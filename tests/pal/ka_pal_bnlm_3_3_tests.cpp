/*
 * Checks ka_pal_compute_bnlm_3_3, whose record is addressed here by byte offset divided by four.
 * The Bnlm33 fixture loads the kernel's own input defaults and a 1920 x 1080 frame before each
 * test, and Grid replaces the shading tables where radial output matters. Run passes the Y
 * selection through a small api structure, or null when a test gives none. The rec record keeps
 * its words between Runs of a test, and captured log lines are read from g_lines.
 */
#include "bnlm_3_fixture.h"
#include "pal_log_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{

struct Bnlm33 : BnlmInputs
{
    ka_pal_bnlm_3_3_input in{};
    ka_pal_bnlm_3_3_params rec{};

    void SetUp() override
    {
        BnlmInputs::SetUp();
        // The defaults overwrite the whole input, so a test's own settings have to come after
        // SetUp.
        ka_pal_set_input_defaults_bnlm_3_3(&in);
        Frame(1920, 1080);
    }
    void Frame(int32_t width, int32_t height)
    {
        history.input_width = history.output_width = width;
        history.input_height = history.output_height = height;
        rk.resolution_history = &history;
    }
    void Grid(int32_t width, int32_t height, float gain)
    {
        shading->width = width;
        shading->height = height;
        // All 16384 entries are filled whatever width and height say, so a kernel that reads past
        // the stated grid still meets the same gain.
        for (float *t : {shading->channel_gr, shading->channel_r, shading->channel_b, shading->channel_gb})
        {
            std::fill(t, t + 16384, gain);
        }
    }
    int32_t Run(const ka_isp_vyr_run_kernels *run_kernel, uint8_t *run_on_y = nullptr,
                const ka_pal_wb_gains_input *gains = nullptr)
    {
        // Without run_on_y the api value is built but not passed; the kernel then receives null
        // and has to pick its own choice of plane.
        ka_pal_system_api_bnlm_3_3_t api{run_on_y != nullptr ? *run_on_y : uint8_t{0}};
        return ka_pal_compute_bnlm_3_3(run_kernel, &in, gains, w6, shading.get(), &nr, &sve, &exposure, w12, &dol,
                                       run_on_y != nullptr ? &api : nullptr, &rec);
    }
};

TEST_F(Bnlm33, NotReadyOnlyRaisesBypass)
{
    // The value 7 marks the words, so any write other than the bypass flag in word 1 shows up.
    std::fill(std::begin(rec.words), std::end(rec.words), 7);
    ASSERT_EQ(Run(nullptr), 0);
    rk.enable = 0;
    ASSERT_EQ(Run(&rk), 0);
    for (int i = 0; i < ka_pal_bnlm_3_3_words; ++i)
    {
        EXPECT_EQ(rec.words[i], i == 1 ? 1 : 7) << i;
    }
    LogCapture log;
    // The output pointer is tested ahead of the other inputs: most of them are null too, yet just
    // one message about the output appears.
    EXPECT_EQ(ka_pal_compute_bnlm_3_3(&rk, &in, nullptr, w6, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr),
              -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: bnlm_3_3: no valid output pointer.");
}

TEST_F(Bnlm33, FrameGeometry)
{
    struct Case
    {
        int32_t width, height, s_r, x_start, y_start, w88, w92, w400, w396;
    };
    // Same relation as in bnlm_3_0: the squared words come from an eighth of the frame, limited to
    // 255, and the start is 1 minus four times that root. For 1080 lines, 135 x 135 = 18225 and 1
    // - 540 = -539.
    const Case cases[] = {
        {1920, 1080, 2, -959, -539, 57600, 18225, 1, 1},
        {2048, 1536, 2, -1019, -767, 65025, 36864, 1, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.width);
        Frame(c.width, c.height);
        ASSERT_EQ(Run(&rk), 0);
        EXPECT_EQ(rec.words[96 / 4], c.s_r);
        EXPECT_EQ(rec.words[388 / 4], c.x_start);
        EXPECT_EQ(rec.words[392 / 4], c.y_start);
        EXPECT_EQ(rec.words[88 / 4], c.w88);
        EXPECT_EQ(rec.words[92 / 4], c.w92);
        EXPECT_EQ(rec.words[400 / 4], c.w400);
        EXPECT_EQ(rec.words[396 / 4], c.w396);
    }
}

TEST_F(Bnlm33, ThresholdsAndNoiseModelShift)
{
    in.edge_density_thr = 1000;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(rec.words[12 / 4], 1000);
    EXPECT_EQ(rec.words[20 / 4], 1414);
    EXPECT_EQ(rec.words[1180 / 4], 0);
    // The noise model has to fit 10 bits, so 4096 needs a shift of 2, and the thresholds grow by
    // sqrt(2^2) = 2, from 1000 to 2000 and 1414 to 2828.
    in.nm_cu_y[3] = 4096;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(rec.words[12 / 4], 2000);
    EXPECT_EQ(rec.words[20 / 4], 2828);
    EXPECT_EQ(rec.words[1180 / 4], 2);
    // 4096 >> 2 is 1024, one more than the field holds, so it is clamped.
    EXPECT_EQ(rec.words[444 / 4 + 3], 1023);
    // One step above 4096 the shift is rounded up to 3.
    in.nm_cu_y[3] = 4097;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(rec.words[1180 / 4], 3);
}

TEST_F(Bnlm33, WindowFactorFollowsRunOnY)
{
    in.nm_cu_x[0] = 1000;
    in.nm_cu_slope[0] = 100;
    for (uint8_t y : {0, 1})
    {
        SCOPED_TRACE(int(y));
        ASSERT_EQ(Run(&rk, &y), 0);
        EXPECT_EQ(rec.words[8 / 4], y);
        // Positions are multiplied by the window factor, 9 for Bayer and 6.25 for Y. Slopes are
        // divided by it and scaled by 16: 1600 / 9 = 177.8 gives 178, and 1600 / 6.25 gives 256.
        EXPECT_EQ(rec.words[516 / 4], y == 0 ? 9000 : 6250);
        EXPECT_EQ(rec.words[592 / 4], y == 0 ? 178 : 256);
    }
}

TEST_F(Bnlm33, LevelScalesAlphas)
{
    struct Case
    {
        int32_t level, strength, alpha, expected;
    };
    // Alpha is scaled by 1 - strength / 128 and kept within 32. Strength 127 leaves 32 / 128 =
    // 0.25, which rounds to 0, and level 2 with -128 doubles 10 to 20. Level 0 ignores the
    // strength.
    const Case cases[] = {{1, 64, 32, 16}, {1, -128, 32, 32}, {1, 127, 32, 0}, {0, 64, 32, 32}, {2, -128, 10, 20}};
    for (const Case &c : cases)
    {
        nr.level = c.level;
        nr.strength = c.strength;
        in.alpha_flat = c.alpha;
        ASSERT_EQ(Run(&rk), 0);
        EXPECT_EQ(rec.words[60 / 4], c.expected) << c.level << " " << c.strength;
    }
}

// The tail product of the noise model at the ends of its ranges leaves 32 bits; it must size the shift as its
// true magnitude (clamped), not as a wrapped value.
TEST_F(Bnlm33, NoiseModelTailProductDoesNotOverflow)
{
    // 65535 x 65535 = 4294836225; wrapped to a signed 32-bit value it would be -131071 and ask for
    // no shift, like the truly negative product further down. The expected 7 tells the two apart.
    in.nm_cu_slope[8] = 65535;
    in.nm_cu_x[9] = 65535;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(rec.words[1180 / 4], 7);
    // The expected value works out to 0: the slope is shifted out completely.
    EXPECT_EQ(rec.words[480 / 4 + 8], 65535 >> 21);
    in.nm_cu_slope[8] = -65535;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(rec.words[1180 / 4], 0);
}

TEST_F(Bnlm33, RadialTablesFromRingAverages)
{
    Grid(64, 48, 2.0f);
    in.radial_power = 64;
    ASSERT_EQ(Run(&rk), 0);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ(rec.words[1184 / 4 + i], 512) << i;
    }
    ka_pal_wb_gains_input gains{1.0f, 1.5f, 2.0f, 1.0f};
    uint8_t bayer = 0;
    ASSERT_EQ(Run(&rk, &bayer, &gains), 0);
    // Each table is the flat 512 times its channel's white-balance gain: 512 x 1.5 = 768 for r,
    // while 512 x 2 = 1024 is cut to 1023 for b. The tables are ordered gr, gb, r, b, unlike the
    // shading channels in Grid.
    const int32_t expected[4] = {512, 512, 768, 1023}; // gr, gb, r, b
    for (int c = 0; c < 4; ++c)
    {
        for (int j = 0; j < 32; ++j)
        {
            ASSERT_EQ(rec.words[1184 / 4 + 32 * c + j], expected[c]) << c << " " << j;
        }
    }
    // On Y the same gains must have no effect, so all four tables return to 512.
    uint8_t luma = 1;
    ASSERT_EQ(Run(&rk, &luma, &gains), 0);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ(rec.words[1184 / 4 + i], 512) << i;
    }
}

TEST_F(Bnlm33, RadialTablesOfUnusableGrids)
{
    struct Case
    {
        const char *name;
        int32_t width, height;
        float gain;
        int32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A grid without cells, a NaN average and a gain below one all end in 0, not in a negative or
    // undefined table word.
    const Case cases[] = {
        // Outside the table: limited to 128 x 128 before the rings are filled.
        {"oversized", 1000, 1000, 2.0f, 512},
        {"empty", 0, 48, 2.0f, 0},
        {"not a number", 64, 48, nan, 0},
        {"below one", 64, 48, 0.5f, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Grid(c.width, c.height, c.gain);
        ASSERT_EQ(Run(&rk), 0);
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_EQ(rec.words[1184 / 4 + i], c.expected) << i;
        }
    }
}

// A grid of one cell has a single ring: every one of the 128 samples asks the interpolation for it, which says
// so each time and answers 0. Two cells across give two rings and no message.
TEST_F(Bnlm33, DegenerateGridLogsEverySample)
{
    // The inner scope closes the first capture before the second one starts, so the 128 messages
    // are not counted against the two-cell grid.
    Grid(1, 1, 2.0f);
    {
        LogCapture log;
        ASSERT_EQ(Run(&rk), 0);
        ASSERT_EQ(g_lines.size(), 128u);
        for (const std::string &line : g_lines)
        {
            EXPECT_NE(line.find("interpolate() - num=1 too low"), std::string::npos);
        }
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_EQ(rec.words[1184 / 4 + i], 0) << i;
        }
    }
    Grid(2, 1, 2.0f);
    LogCapture log;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(rec.words[1184 / 4], 512);
}

TEST_F(Bnlm33, DefaultTransferCurvesAndConstants)
{
    ASSERT_EQ(Run(&rk), 0);
    // Entry i is i x 32767 / 15, rounded: entry 2 is 4368.9, stored as 4369.
    const int32_t identity[16] = {0,     2184,  4369,  6553,  8738,  10922, 13107, 15291,
                                  17476, 19660, 21845, 24029, 26214, 28398, 30583, 32767};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(rec.words[996 / 4 + i], identity[i]) << i;
        EXPECT_EQ(rec.words[812 / 4 + i], identity[i]) << i;
    }
    // Each curve takes 46 words: 16 positions, 15 values and 15 slopes. Offset 628 starts curve 1,
    // 692 its values and 752 its slopes; curves 2 and 3 start at 812 and 996. A slope of 32 stands
    // for one.
    EXPECT_EQ(rec.words[628 / 4 + 15], 32609);
    EXPECT_EQ(rec.words[692 / 4 + 14], 2600);
    EXPECT_EQ(rec.words[752 / 4], 37837);
    EXPECT_EQ(rec.words[1120 / 4], 32);
    EXPECT_EQ(rec.words[348 / 4], 2047);
    EXPECT_EQ(rec.words[360 / 4], 8191);
}

// The dynamic range needs the exposure input: with it, a single exposure of a 16-bit sensor is a high range and
// the curves follow the companding description; without it the range stays 0 and the defaults are written.
TEST_F(Bnlm33, TransferCurvesNeedTheExposureInput)
{
    // At 16 bits one exposure is already above the 15-bit limit, so no exposure ratio is needed to
    // reach the high range.
    const uint16_t depth = 16;
    std::memcpy(&w6[16], &depth, sizeof depth);
    for (int i = 0; i < 16; ++i)
    {
        w12[i] = static_cast<uint32_t>(i * 65535);
        w12[16 + i] = static_cast<uint32_t>(i * 2000);
    }
    w12[33] = 1;
    dol.enable = 1;
    exposure.num_of_exposures = 1;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_EQ(rec.words[628 / 4 + 1], 2000); // curve 1 positions are the companded outputs

    ASSERT_EQ(
        ka_pal_compute_bnlm_3_3(&rk, &in, nullptr, w6, shading.get(), &nr, &sve, nullptr, w12, &dol, nullptr, &rec), 0);
    EXPECT_EQ(rec.words[628 / 4 + 1], 3);
    EXPECT_EQ(rec.words[628 / 4 + 15], 32609);
    EXPECT_EQ(rec.words[812 / 4 + 1], 2184); // curve 2 the identity
}

TEST_F(Bnlm33, UnreadFieldsLeaveTheRecordAlone)
{
    Grid(64, 48, 1.5f);
    ASSERT_EQ(Run(&rk), 0);
    // All five fields change at once against a copy of the record. If the kernel starts to read
    // one of them, this comparison is the place that shows it.
    const ka_pal_bnlm_3_3_params before = rec;
    in.alpha_i_x[0] = 1234;
    in.alpha_i_y[1] = 7;
    in.total_gain = 512;
    in.adaptive_med_threshold = 3;
    in.adaptive_short_threshold = 4;
    ASSERT_EQ(Run(&rk), 0);
    EXPECT_TRUE(std::equal(std::begin(rec.words), std::end(rec.words), std::begin(before.words)));
}

} // namespace

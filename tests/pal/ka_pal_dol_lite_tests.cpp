// dol_lite_1_0 and dol_lite_1_1: two-exposure gains and merge weights, the colour order, the status paths and the
// guarded divisors.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_dol_lite.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// Marks record words that no kernel step has written: a test fills the record, runs, and expects
// this value back where nothing may be stored.
constexpr int32_t fill_word = 0x5A5A5A5A;

struct DolLiteFixture : ::testing::Test
{
    ka_isp_vyr_resolution_info res{};
    ka_isp_vyr_run_kernels rk{};
    ka_pal_dol_lite_1_0_input tuning_0{};
    ka_pal_dol_lite_1_1_input tuning_1{};
    ka_cmc_color_filter_record cfa{};
    ka_pal_black_level_table_input black{};
    ka_pal_exposure_input exposure{};
    ka_pal_wb_gains_input wb{};
    direct_cmc_parsed_sensor_decompand decompand{};
    // One word longer than the 142 words of the record; the last one is a guard that must keep
    // fill_word. w1 does the same for 132 words.
    std::vector<int32_t> w0 = std::vector<int32_t>(143, fill_word);
    std::vector<int32_t> w1 = std::vector<int32_t>(133, fill_word);

    // Also called in the middle of a test to undo a case's changes, so it resets the inputs
    // through their default setters. It does not touch cfa, w0 or w1.
    void SetUp() override
    {
        res.output_width = 1920;
        res.output_height = 1080;
        rk.enable = 1;
        rk.kernel_uuid = 3700;
        rk.bpp_info.in = 10;
        rk.resolution_history = &res;
        ka_pal_set_input_defaults_dol_lite_1_0(&tuning_0);
        ka_pal_set_input_defaults_dol_lite_1_1(&tuning_1);
        ka_pal_set_input_defaults_exposure(&exposure);
        ka_pal_set_input_defaults_wb_gains(&wb);
        exposure.num_of_exposures = 2;
        // Both arrays carry the times, and the tests change them together to keep the exposure
        // ratio consistent.
        exposure.exposure_time_us[0] = exposure.exposure_time_us[1] = 1000;
        exposure.exposure_times[0] = exposure.exposure_times[1] = 1000;
        for (int i : {0, 1, 4, 5})
        {
            black.cc[i] = 64.0f;
        }
        decompand.enabled = 1;
    }
    // A view into w0, not a copy: the next run0 changes what a held reference shows.
    ka_pal_dol_lite_1_0_params &p0()
    {
        return *reinterpret_cast<ka_pal_dol_lite_1_0_params *>(w0.data());
    }
    ka_pal_dol_lite_1_1_params &p1()
    {
        return *reinterpret_cast<ka_pal_dol_lite_1_1_params *>(w1.data());
    }
    // Takes the descriptor as a parameter so that a test can pass null for it.
    int32_t run0(const ka_isp_vyr_run_kernels *run_kernel)
    {
        return ka_pal_compute_dol_lite_1_0(run_kernel, &tuning_0, &cfa, &black, &exposure, &wb, &decompand, w0.data());
    }
    int32_t run0()
    {
        return run0(&rk);
    }
    int32_t run1()
    {
        return ka_pal_compute_dol_lite_1_1(&rk, &tuning_1, &cfa, &black, &exposure, &wb, &decompand, w1.data());
    }
};

TEST_F(DolLiteFixture, EqualExposures)
{
    tuning_0.etr_estim_enable = 1;
    // Equal exposures take the second as the short one; its analog gain of 3072 stops the estimate.
    exposure.analog_gain[0] = exposure.analog_gain[1] = 3072.0f;
    ASSERT_EQ(run0(), 0);
    const ka_pal_dol_lite_1_0_params &p = p0();
    EXPECT_EQ(p.weight_long, 64);
    EXPECT_EQ(p.weight_short, 64);
    EXPECT_EQ(p.short_denoise_strength, 0);
    EXPECT_EQ(std::vector<int32_t>(p.gain[3], p.gain[3] + 4),
              std::vector<int32_t>(p.long_gain_frame, p.long_gain_frame + 4));
    EXPECT_EQ(std::vector<int32_t>(p.offset[3], p.offset[3] + 4),
              std::vector<int32_t>(p.long_offset, p.long_offset + 4));
    EXPECT_EQ(p.long_gain_frame[0], 34988); // 1024 x 32767 / (1023 - 64)
    EXPECT_EQ(p.long_offset[0], -17494);    // 8 x (0 - 64 x 34.17)
    EXPECT_EQ(p.etr_enable, 0);
    EXPECT_EQ(p.bit_depth, 10);
    EXPECT_EQ(p.bayer_order, 1);
    EXPECT_EQ(p.update_limit_norm, 65); // 128 / (1920 x 1080 / 16 / 512) x 128
    EXPECT_EQ(p.cfg_matrix[5], -100);
    EXPECT_EQ(w0[142], fill_word);
    // One below the 3072 used above, which puts the two runs on either side of the limit.
    exposure.analog_gain[0] = exposure.analog_gain[1] = 3071.0f;
    ASSERT_EQ(run0(), 0);
    EXPECT_EQ(p0().etr_enable, 1);
}

TEST_F(DolLiteFixture, RatioFourGivesTheLongExposureOnly)
{
    exposure.exposure_time_us[0] = 4000;
    exposure.exposure_times[0] = 4000;
    ASSERT_EQ(run0(), 0);
    // The two weights add up to 128: 64 + 64 at ratio 1, 128 + 0 here.
    EXPECT_EQ(p0().weight_long, 128);
    EXPECT_EQ(p0().weight_short, 0);
    EXPECT_EQ(p0().short_denoise_strength, 128);
    EXPECT_EQ(p0().gain[3][0], 8747); // the long gain over 4
    ASSERT_EQ(run1(), 0);
    EXPECT_EQ(p1().weight_long, 128);
    EXPECT_EQ(p1().gain[1][0], 8747);
    EXPECT_EQ(p1().short_denoise_strength, 128);
    exposure.shdr_ldr_mode = 1; // short-LDR mode: the long gains in the last set
    ASSERT_EQ(run0(), 0);
    // This is 34988 again, without the division by 4 that gave 8747.
    EXPECT_EQ(p0().gain[3][0], p0().long_gain_frame[0]);
    EXPECT_EQ(p0().shdr_ldr_mode, 1);
}

TEST_F(DolLiteFixture, ColourOrderSwapsChannels)
{
    // Channels 0 and 3 need different gains, or the swap under order 3 could not be seen.
    wb.gb = 2.0f;
    black.cc[5] = 100.0f;
    ASSERT_EQ(run0(), 0);
    // Kept as values because the next run overwrites the record.
    const int32_t gb_gain = p0().long_gain_frame[3];
    const int32_t gr_gain = p0().long_gain_frame[0];
    cfa.color_order = 3;
    ASSERT_EQ(run0(), 0);
    EXPECT_EQ(p0().long_gain_frame[0], gb_gain);
    EXPECT_EQ(p0().long_gain_frame[3], gr_gain);
    EXPECT_EQ(p0().bayer_order, 2);

    LogCapture capture;
    cfa.color_order = 4;
    // Wipes the results of the earlier runs, so a word that still holds fill_word afterwards was
    // not written by the failing one.
    std::fill(w0.begin(), w0.end(), fill_word);
    EXPECT_EQ(run0(), -1);
    EXPECT_EQ(p0().log_downscale_ratio, 1);
    EXPECT_EQ(p0().bit_depth, 10);
    EXPECT_EQ(p0().cfg_l, 10);
    EXPECT_EQ(p0().weight_long, fill_word); // the per-frame step did not run
    EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: Wrong color order 4");
    ASSERT_EQ(run1(), 0); // 1_1 goes on with zero gains
    EXPECT_EQ(p1().gain[1][0], 0);
    EXPECT_EQ(p1().long_gain[2], 0);
}

TEST_F(DolLiteFixture, StatusPathsWriteOnlyTheBypassWords)
{
    // The next three runs share w0 without a refill, because none of them may write beyond the
    // same three words. The null descriptor logs nothing; the other two each log their line twice.
    LogCapture capture;
    ASSERT_EQ(run0(nullptr), 0);
    exposure.num_of_exposures = 3;
    ASSERT_EQ(run0(), 0);
    exposure.num_of_exposures = 2;
    decompand.enabled = 0;
    ASSERT_EQ(run0(), 0);
    std::vector<int32_t> expected(143, fill_word);
    expected[0] = 1; // log_downscale_ratio
    // offsetof counts bytes; dividing by 4 gives the word index.
    expected[offsetof(ka_pal_dol_lite_1_0_params, bit_depth) / 4] = 10;
    expected[offsetof(ka_pal_dol_lite_1_0_params, cfg_l) / 4] = 10;
    EXPECT_EQ(w0, expected);
    EXPECT_EQ(g_lines,
              (std::vector<std::string>{
                  "REZIR: ERROR: dol_lite_1_0: cannot handle more than 2 exposures or less - setting to ineffective, "
                  "number of exposures: 3",
                  "REZIR: ERROR: dol_lite_1_0: cannot handle more than 2 exposures or less - setting to ineffective, "
                  "number of exposures: 3",
                  "REZIR: ERROR: direct_cmc_parsed_sensor_decompand is disabled, cannot take pedestal from it",
                  "REZIR: ERROR: direct_cmc_parsed_sensor_decompand is disabled, cannot take pedestal from it"}));
    EXPECT_EQ(ka_pal_compute_dol_lite_1_0(&rk, &tuning_0, &cfa, &black, &exposure, &wb, &decompand, nullptr), -1);
    EXPECT_EQ(g_lines.back(), "REZIR: ERROR: dol_lite_1_0: no valid output pointer.");
}

TEST_F(DolLiteFixture, DisabledIsComputedButKeepsTheBypassWords)
{
    rk.enable = 0;
    ASSERT_EQ(run0(), 0);
    EXPECT_EQ(p0().log_downscale_ratio, 1);
    EXPECT_EQ(p0().bit_depth, 10);
    EXPECT_EQ(p0().weight_long, 64);
    // At 10 bits the input depth equals the bypass word and the two cannot be told apart; with 12
    // the 10 below has to be the bypass value.
    rk.bpp_info.in = 12;
    ASSERT_EQ(run1(), 0);
    EXPECT_EQ(p1().bit_depth, 10);
    EXPECT_EQ(p1().weight_long, 64);
}

TEST_F(DolLiteFixture, ZeroDivisorsGiveTheBypassWords)
{
    const auto zero_exposure = [](DolLiteFixture &f) {
        f.exposure.exposure_time_us[1] = 0, f.exposure.exposure_times[1] = 0;
    };
    const auto zero_green = [](DolLiteFixture &f) { f.wb.gr = 0.0f; };
    // 1023 is the white level at 10 bits, so white less black, the divisor in 1024 x 32767 / (1023
    // - black), becomes 0.
    const auto full_black = [](DolLiteFixture &f) { f.black.cc[0] = f.black.cc[5] = 1023.0f; };
    // The unary plus turns each lambda into a function pointer, giving the list one element type.
    for (auto setup : {+zero_exposure, +zero_green, +full_black})
    {
        SetUp();
        setup(*this);
        std::fill(w0.begin(), w0.end(), fill_word);
        std::fill(w1.begin(), w1.end(), fill_word);
        ASSERT_EQ(run0(), 0);
        EXPECT_EQ(p0().bit_depth, 10);
        EXPECT_EQ(p0().weight_long, fill_word);
        ASSERT_EQ(run1(), 0);
        EXPECT_EQ(p1().weight_long, fill_word);
    }
    SetUp();
    black.cc[0] = black.cc[5] = 4095.0f; // 1_1's normalisation divisor
    // At 12 bits the white level is 4095, and 4095 - 4095 leaves 0 again.
    rk.bpp_info.in = 12;
    black.cc[1] = black.cc[4] = 0.0f;
    ASSERT_EQ(run1(), 0);
    EXPECT_EQ(p1().max_value, fill_word);
}

TEST_F(DolLiteFixture, BlackLevelTableOfTheSecondGeneration)
{
    for (int i : {0, 1, 4, 5})
    {
        black.cc[i] = 500.0f;
    }
    ASSERT_EQ(run1(), 0);
    const ka_pal_dol_lite_1_1_params &p = p1();
    EXPECT_EQ(p.lut_value[0], 16);
    EXPECT_EQ(p.lut_value[15], 496); // (64 + 128 x 15) / 4, below 500
    // This point would be (64 + 128 x 16) / 4 = 528, no longer below 500, so from here on the
    // entries hold 3072.
    EXPECT_EQ(p.lut_value[16], 3072);
    EXPECT_EQ(p.lut_value[31], 3072);
    EXPECT_EQ(p.knee_low, 3008);
    EXPECT_EQ(p.knee_high, 3072);
    EXPECT_EQ(p.knee_slope, 512);
    EXPECT_EQ(p.update_limit_norm, 16); // 128 / (960 x 540 / 512) x 128
    EXPECT_EQ(p.max_value, 32766);
    EXPECT_EQ(p.norm_gain[0], p.norm_gain_2[3]);
    EXPECT_EQ(w1[132], fill_word);
    // Nothing at or above the black level: -1.
    for (int i : {0, 1, 4, 5})
    {
        // The last point is (64 + 128 x 31) / 4 = 1008, one short of this level, so no entry
        // qualifies.
        black.cc[i] = 1009.0f;
    }
    EXPECT_EQ(run1(), -1);
}

TEST_F(DolLiteFixture, SecondGenerationBitDepthLimits)
{
    // Depths 4 and 12 are the inclusive ends; 3 and 13 give the bypass words with status 0, not an
    // error.
    const std::pair<int32_t, bool> cases[] = {{3, false}, {4, true}, {12, true}, {13, false}};
    for (const auto &[bpp, computed] : cases)
    {
        rk.bpp_info.in = bpp;
        for (int i : {0, 1, 4, 5})
        {
            // The fixture's black level of 64 is above white at 4 bits (15), so it is taken out to
            // leave the depth as the one condition.
            black.cc[i] = 0.0f;
        }
        std::fill(w1.begin(), w1.end(), fill_word);
        ASSERT_EQ(run1(), 0) << bpp;
        EXPECT_EQ(p1().bit_depth, computed ? bpp : 10) << bpp;
        // The knee is 1 << (bpp - 4) wide: 4 bits give 3072 - 1 = 3071 and 12 bits give 3072 - 256
        // = 2816.
        EXPECT_EQ(p1().knee_low, computed ? 3072 - (1 << (bpp - 4)) : fill_word) << bpp;
    }
}

} // namespace

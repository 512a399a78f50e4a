// The disparity curves and their legacy record, the correction selection and the phase-detection statistics grid.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_disparity_curves.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Copies the bytes into signed 32-bit words, so no misaligned or aliased read is needed. The
// payload length has to be a multiple of 4: the word count is size / 4 rounded down while the copy
// takes the full byte size, so 18 bytes would write 2 bytes past 4 words. The fixtures below use
// 272, 16 and 80 bytes, that is 68, 4 and 20 words.
std::vector<int32_t> WordsOf(const std::vector<uint8_t> &payload)
{
    std::vector<int32_t> words(payload.size() / 4);
    std::memcpy(words.data(), payload.data(), payload.size());
    return words;
}

class PalDisparity : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(56116, &input_);
    }
    // Refills the 68-word payload with 0xEE before the call, so a word the computation leaves
    // alone reads 0xEEEEEEEE and nothing survives from an earlier run. Null is a legal input here
    // and selects the default record.
    int32_t Run(const ka_pal_vyr_disparity_input *input)
    {
        run_.kernel_uuid = 55093;
        payload_.assign(272, 0xEE);
        return ka_pal_compute_vyr_disparity(&run_, input, payload_.data());
    }
    ka_pal_vyr_disparity_input input_;
    ka_isp_vyr_run_kernels run_{};
    std::vector<uint8_t> payload_;
};

TEST_F(PalDisparity, WithoutInputTheDefaults)
{
    ASSERT_EQ(Run(nullptr), 0);
    std::vector<int32_t> expected(68, 0);
    expected[65] = 128;
    expected[67] = static_cast<int32_t>(0xEEEEEEEE); // padding, never written
    EXPECT_EQ(WordsOf(payload_), expected);
    // A null output, unlike a null input, is a failure: the call returns -1 and logs exactly one
    // line.
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vyr_disparity(&run_, &input_, nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: vyr_disparity: no valid output pointer."});
}

TEST_F(PalDisparity, ComputedRecordKeepsItsRanges)
{
    input_.detail_pres = 77;
    ASSERT_EQ(Run(&input_), 0);
    const std::vector<int32_t> w = WordsOf(payload_);
    EXPECT_EQ(w[0], 3);
    EXPECT_EQ(w[65], 77);
    // Words 21 to 42 are repeated 22 words further on: word 21 at 43, word 42 at 64. Code that
    // changes one block has to change the other with it.
    for (int i = 21; i <= 42; ++i)
    {
        EXPECT_EQ(w[i], w[i + 22]) << "noise fit copy, word " << i;
    }
    struct Range
    {
        int first, last, lo, hi;
    };
    // Both the word range and the value bounds are inclusive. Words 18 to 20 and 36 to 65 have no
    // row, so this table leaves them unbounded, though the copy check above still ties 36 to 42 to
    // 58 to 64. For words 1 to 4 the bound 63 is the last index of a 64-sample curve.
    const Range ranges[] = {{1, 4, 0, 63},    {5, 7, 0, 256},  {8, 10, -32768, 32767}, {11, 14, 0, 63},
                            {15, 17, 0, 256}, {21, 28, 0, 63}, {29, 35, 0, 63},        {66, 66, 0, 12}};
    for (const Range &r : ranges)
    {
        for (int i = r.first; i <= r.last; ++i)
        {
            EXPECT_GE(w[i], r.lo) << "word " << i;
            EXPECT_LE(w[i], r.hi) << "word " << i;
        }
    }
    // The ramp's fit starts where it leaves 256 (the tuning's 11) and ends at the last sample.
    EXPECT_EQ(w[1], 11);
    EXPECT_EQ(w[4], 63);
    EXPECT_EQ(w[5], 256);
}

// The curve is 256 before x0, falls in a straight line and is 0 from x1 on. With the positions 0
// and 32, x0 is raised to 1, so sample 1 is still 256, sample 2 is 256 - 256 / 31 = 247.74, sample
// 31 is 8.26 and sample 32 is 0.
TEST_F(PalDisparity, ContrastRampBetweenItsTwoPositions)
{
    struct Case
    {
        int32_t x0, x1;
        int32_t first_zero; // the first sample of 0; 64 for none
    };
    // The last two rows put x1 at or before x0, which leaves no slope: {10, 10} drops from 256 to
    // 0 at sample 10 and {20, 5} already at sample 5, so x1 wins over x0. The rows with x1 at 64,
    // 65 and 200 must give the same curve, because the slope ends at 64 at the latest.
    const Case cases[] = {{0, 32, 32}, {0, 63, 63}, {0, 64, 64}, {0, 65, 64}, {0, 200, 64}, {10, 10, 10}, {20, 5, 5}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x0) + " " + std::to_string(c.x1));
        input_.local_contrast_x[0] = c.x0;
        input_.local_contrast_x[1] = c.x1;
        double samples[65];
        samples[64] = -1.0; // the word after the 64 samples stays untouched
        ka_pal_disparity_contrast_samples(input_, samples);
        EXPECT_EQ(samples[64], -1.0);
        const int32_t x0 = std::max(c.x0, 1);
        for (int32_t i = 0; i < 64; ++i)
        {
            // The zero range has to be tested first. For {20, 5} the samples 5 to 19 also lie
            // below x0 and would otherwise be expected at 256. The order also keeps the slope
            // formula away from end <= x0, where it would divide by zero or turn its sign.
            if (i >= c.first_zero)
            {
                EXPECT_EQ(samples[i], 0.0) << i;
            }
            else if (i < x0)
            {
                EXPECT_EQ(samples[i], 256.0) << i;
            }
            else
            {
                const int32_t end = std::min(c.x1, 64);
                EXPECT_NEAR(samples[i], 256.0 - (i - x0) * 256.0 / (end - x0), 1e-9) << i;
            }
        }
    }
}

TEST_F(PalDisparity, NoiseCurveOfTheUnitModel)
{
    input_.min_noise = 64;
    input_.noise_gain = 64;
    double samples[64];
    int32_t shift = 0;
    // The two rule sets disagree at sample 0. ka_pal_vyr_disparity_rules extends the line through
    // samples 1 and 2 back to it, 2 x 45.255 - 36.95 = 53.56, while ka_pal_gd_disparity_rules
    // keeps the curve's own value there, 64 / sqrt(1) = 64.
    ka_pal_disparity_noise_samples(input_, ka_pal_vyr_disparity_rules, samples, &shift);
    EXPECT_EQ(shift, 6);
    for (int i = 1; i < 64; ++i)
    {
        EXPECT_NEAR(samples[i], 64.0 / std::sqrt(i + 1.0), 1e-9);
    }
    EXPECT_NEAR(samples[0], 2 * samples[1] - samples[2], 1e-12);
    ka_pal_disparity_noise_samples(input_, ka_pal_gd_disparity_rules, samples, &shift);
    EXPECT_NEAR(samples[0], 64.0, 1e-9);
    ASSERT_EQ(Run(&input_), 0);
    EXPECT_EQ(WordsOf(payload_)[66], 3);
}

// A zero noise_gain gives the ceiling 32767 in each sample with shift 0. A zero std_delta gives a
// detail curve of 0, except that the gd rules keep 256 at sample 0. The whole record must still
// compute and return 0, so neither case may carry an infinity or NaN into the integer words.
TEST_F(PalDisparity, NoNoiseOrNoDeltaDividesByNothing)
{
    input_.noise_gain = 0;
    input_.std_delta = 0;
    double samples[64];
    // Starts at -1 so that the 0 checked below proves the helper wrote it.
    int32_t shift = -1;
    ka_pal_disparity_noise_samples(input_, ka_pal_gd_disparity_rules, samples, &shift);
    EXPECT_EQ(shift, 0);
    for (const double s : samples)
    {
        EXPECT_EQ(s, 32767.0);
    }
    ka_pal_disparity_detail_samples(input_, ka_pal_vyr_disparity_rules, samples);
    for (const double s : samples)
    {
        EXPECT_EQ(s, 0.0);
    }
    ka_pal_disparity_detail_samples(input_, ka_pal_gd_disparity_rules, samples);
    EXPECT_EQ(samples[0], 256.0);
    EXPECT_EQ(samples[1], 0.0);
    ASSERT_EQ(Run(&input_), 0);
    EXPECT_EQ(WordsOf(payload_)[0], 3);
}

// The detail curve is the Gaussian curve of the unit 256 / std_delta; a hold point so far out that the Gaussian
// reads 0 there holds nothing (m = 1), so the curve is the plain Gaussian in 256ths.
TEST_F(PalDisparity, GaussCurveOfTheDetailSamples)
{
    input_.std_delta = 512; // w = 0.5
    input_.min_delta = 3;
    double samples[64];
    double curve[64];
    ka_pal_disparity_detail_samples(input_, ka_pal_vyr_disparity_rules, samples);
    ka_pal_vyr_disparity_gauss_curve(3, 0.5, curve);
    for (int i = 0; i < 64; ++i)
    {
        // An exact comparison of doubles: both routes have to evaluate the same expression in the
        // same order, and a rewrite of one that is only mathematically equal could fail here.
        EXPECT_EQ(samples[i], curve[i]) << i;
    }
    ka_pal_vyr_disparity_gauss_curve(255, 256.0, curve);
    EXPECT_EQ(curve[0], 256.0);
    // The expected value is itself 0, because exp(-32768) is far below the smallest double. Sample
    // 0 survives since its exponent is 0.
    EXPECT_EQ(curve[1], std::exp(-256.0 * 256.0 / 2.0) * 256.0);
    EXPECT_EQ(curve[63], 0.0);
}

TEST_F(PalDisparity, DetailCurveFlatUpToTheDelta)
{
    input_.std_delta = 1024; // w = 0.25
    input_.min_delta = 8;
    double samples[64];
    ka_pal_disparity_detail_samples(input_, ka_pal_vyr_disparity_rules, samples);
    for (int i = 0; i <= 8; ++i)
    {
        EXPECT_DOUBLE_EQ(samples[i], 256.0) << i;
    }
    // Dividing by the Gaussian at the hold point lets the curve leave the flat part without a
    // step. Here m = exp(-2) = 0.1353, and sample 9 is exp(-2.53125) x 256 / m, about 150.5.
    const double m = std::exp(-(8 * 0.25) * (8 * 0.25) / 2);
    EXPECT_NEAR(samples[9], std::exp(-(9 * 0.25) * (9 * 0.25) / 2) * 256.0 / m, 1e-9);
}

class PalApplyCorrection : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(15385, &global_);
        ka_pal_set_input_defaults(6323, &dpc_);
        ka_pal_set_input_defaults(56116, &gd_);
        ka_pal_set_input_defaults(51557, &merge_);
        ka_pal_set_input_defaults(13749, &exposure_);
        run_.kernel_uuid = 45482;
        run_.enable = 1;
    }
    // With all_inputs false just the disparity input is passed as null, which is enough to count
    // as missing. The return code is checked with EXPECT_EQ because GoogleTest's ASSERT macros
    // need a function that returns void.
    std::vector<int32_t> Run(const ka_isp_vyr_run_kernels *run, bool all_inputs = true)
    {
        payload_.assign(16, 0xEE);
        EXPECT_EQ(ka_pal_compute_vyr_applycorrection(run, &global_, &dpc_, all_inputs ? &gd_ : nullptr, &merge_,
                                                     &exposure_, payload_.data()),
                  0);
        return WordsOf(payload_);
    }
    ka_pal_vyr_applycorrection_input global_;
    ka_pal_vyr_dpc_input dpc_;
    ka_pal_vyr_disparity_input gd_;
    ka_pal_sve_input merge_;
    ka_pal_exposure_input exposure_;
    ka_isp_vyr_run_kernels run_{};
    std::vector<uint8_t> payload_;
};

TEST_F(PalApplyCorrection, SelectionRows)
{
    struct Case
    {
        int32_t global, dpc_bypass, gd_bypass, merge, exposures;
        std::vector<int32_t> record;
    };
    // Word 0 is the global enable passed through unchanged, even a 7, and clearing it leaves the
    // other words alone. Word 1 drops to 0 when gd_ is bypassed or when merging is on with two
    // exposures, word 2 when dpc_ is bypassed, and word 3 stays 3.
    const Case cases[] = {
        {1, 0, 0, 0, 1, {1, 1, 1, 3}}, {0, 0, 0, 0, 1, {0, 1, 1, 3}}, {7, 1, 0, 0, 1, {7, 1, 0, 3}},
        {1, 0, 1, 0, 1, {1, 0, 1, 3}}, {1, 0, 0, 1, 1, {1, 1, 1, 3}}, // merge on, one exposure
        {1, 0, 0, 1, 2, {1, 0, 1, 3}},                                // merged: no disparity correction
        {1, 0, 0, 0, 2, {1, 1, 1, 3}},                                // two exposures, not merged
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.record));
        global_.global_enable = c.global;
        dpc_.bypass = c.dpc_bypass;
        gd_.bypass = c.gd_bypass;
        merge_.enable = c.merge;
        exposure_.num_of_exposures = c.exposures;
        EXPECT_EQ(Run(&run_), c.record);
        EXPECT_EQ(Run(nullptr), c.record); // the compute-all pass has no descriptor to disable it
    }
}

TEST_F(PalApplyCorrection, DisabledAndMissingInputs)
{
    run_.enable = 0;
    EXPECT_EQ(Run(&run_), (std::vector<int32_t>{0, 0, 0, 3}));
    // The missing input is tested before the enable: run_.enable is still 0, yet the result is the
    // default record and not the disabled one of the line above.
    EXPECT_EQ(Run(&run_, false), (std::vector<int32_t>{1, 1, 1, 3}));
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vyr_applycorrection(&run_, &global_, &dpc_, &gd_, &merge_, &exposure_, nullptr), -1);
    EXPECT_EQ(g_lines, std::vector<std::string>{"REZIR: ERROR: vyr_applycorrection: no valid output pointer."});
}

class PalPafStatistics : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(65462, &tuning_);
        run_.kernel_uuid = 21380;
        run_.enable = 1;
        run_.metadata[0] = 4000;
        run_.metadata[1] = 3000;
    }
    int32_t Run(const ka_pal_vyr_pafstatistics_input *tuning)
    {
        payload_.assign(80, 0xEE);
        return ka_pal_compute_vyr_pafstatistics(&run_, tuning, nullptr, payload_.data());
    }
    int32_t W(int i) const
    {
        return WordsOf(payload_)[i];
    }
    ka_pal_vyr_pafstatistics_input tuning_;
    ka_isp_vyr_run_kernels run_{};
    std::vector<uint8_t> payload_;
};

TEST_F(PalPafStatistics, GridByInputMode)
{
    struct Case
    {
        int32_t width, height, mode, skip_h, skip_v;
        int32_t cells_x, cells_y;
    };
    // Mode 2 trades width for height on the same frame: 32 x 128 cells where mode 0 gives 64 x 64,
    // 4096 either way. Each expected count across is a multiple of 4, which is why 62 comes down
    // to 60. A frame or skip that leaves too little room still gets 4 x 1 cells, not an empty
    // grid.
    const Case cases[] = {
        {4000, 3000, 0, 0, 0, 64, 64},                                  // 1024 / 16; 1536 / 24
        {4000, 3000, 2, 0, 0, 32, 128},  {4000, 3000, 4, 0, 0, 64, 64}, // the mode counts modulo 4
        {1000, 240, 1, 8, 6, 60, 9},                                    // 992 / 16 = 62 -> 60; 228 / 24 = 9
        {64, 12, 3, 0, 0, 4, 1},                                        // the least frame
        {16, 1, 0, 0, 0, 4, 1},                                         // smaller frames are raised to it
        {1024, 1536, 0, 960, 756, 4, 1},                                // skips past the frame
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " mode " + std::to_string(c.mode));
        run_.metadata[0] = c.width;
        run_.metadata[1] = c.height;
        tuning_.input_mode = c.mode;
        tuning_.skip_horizontal_start = c.skip_h;
        tuning_.skip_vertical_start = c.skip_v;
        ASSERT_EQ(Run(&tuning_), 0);
        EXPECT_EQ(W(5), c.cells_x);
        EXPECT_EQ(W(6), c.cells_y);
    }
}

TEST_F(PalPafStatistics, ImageSizeAndPixelsPerLine)
{
    struct Case
    {
        int32_t width, height, pixels, mode;
        int32_t out_width, out_height, out_pixels;
    };
    // Width comes out between 16 and 16383 and height between 1 and 16383; -1 lands on the upper
    // end, as a huge unsigned number would. A pixel count of 0 is taken from the width: 2000 gives
    // 1000 in mode 3 but stops at 1024 in mode 1, and a width of 15, raised to 16, gives 16. A
    // given count can change too: 1024 becomes 512 in mode 2, while 17 stays 17 in mode 0.
    const Case cases[] = {
        {2000, 10, 0, 3, 2000, 10, 1000},
        {2000, 10, 0, 1, 2000, 10, 1024},
        {15, 0, 0, 0, 16, 1, 16},
        {16, 1, 16, 0, 16, 1, 16},
        {16383, 16383, 1024, 0, 16383, 16383, 1024},
        {16384, 16384, 1024, 2, 16383, 16383, 512},
        {-1, -1, 17, 0, 16383, 16383, 17},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        run_.metadata[0] = c.width;
        run_.metadata[1] = c.height;
        tuning_.pixels_per_line = c.pixels;
        tuning_.input_mode = c.mode;
        ASSERT_EQ(Run(&tuning_), 0);
        EXPECT_EQ(W(1), c.out_width);
        EXPECT_EQ(W(2), c.out_height);
        EXPECT_EQ(W(16), c.out_pixels);
    }
}

TEST_F(PalPafStatistics, TuningWordsAndEnable)
{
    // A negative value has to reach word 11 with its sign, as a full 32-bit word without masking.
    tuning_.min_shift = -7;
    tuning_.shift_steps = 5;
    tuning_.shift_step_size = 2;
    tuning_.input_bpp = 3;
    tuning_.split_across_multiple_lines = 1;
    tuning_.skip_vertical_start = 12;
    ASSERT_EQ(Run(&tuning_), 0);
    const std::vector<int32_t> w = WordsOf(payload_);
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[4], 12);
    EXPECT_EQ((std::vector<int32_t>{w[7], w[9], w[11], w[12], w[13], w[14], w[15], w[18], w[19]}),
              (std::vector<int32_t>{1, 1, -7, 5, 2, 2, 1, 3, 10}));
    // Word 8 is not written by a normal run and keeps the fill, so a reader of the record cannot
    // rely on it.
    EXPECT_EQ(w[8], static_cast<int32_t>(0xEEEEEEEE));
    tuning_.paf_en = 0;
    ASSERT_EQ(Run(&tuning_), 0);
    EXPECT_EQ(W(0), 0);
    // Switched on again so that the next zero can come only from run_.enable. Either switch alone
    // clears word 0, and the call still returns 0.
    tuning_.paf_en = 1;
    run_.enable = 0;
    ASSERT_EQ(Run(&tuning_), 0);
    EXPECT_EQ(W(0), 0);
}

TEST_F(PalPafStatistics, Failures)
{
    // Built over the same 0xEE fill as payload_, so words the setter skips also match in the
    // whole-buffer comparisons below.
    std::vector<uint8_t> defaults(80, 0xEE);
    ka_pal_set_output_defaults_vyr_pafstatistics(defaults.data());
    LogCapture log;
    payload_.assign(80, 0xEE);
    // The failures all return -1 but leave different payloads. Without a descriptor nothing is
    // written, without tuning the defaults are written with word 0 cleared, and with a bad
    // horizontal skip the plain defaults are written.
    EXPECT_EQ(ka_pal_compute_vyr_pafstatistics(nullptr, &tuning_, nullptr, payload_.data()), -1);
    EXPECT_EQ(payload_, std::vector<uint8_t>(80, 0xEE));
    EXPECT_EQ(Run(nullptr), -1);
    std::vector<uint8_t> off = defaults;
    std::memset(off.data(), 0, 4); // no tuning: the block is off
    EXPECT_EQ(payload_, off);
    // Both values leave a remainder of 2 modulo 4 and are refused, while the 4 further down
    // passes. Each refusal logs its own line and the accepted value none, so five calls leave four
    // lines.
    for (const int32_t skip : {2, 6})
    {
        tuning_.skip_horizontal_start = skip;
        EXPECT_EQ(Run(&tuning_), -1);
        EXPECT_EQ(payload_, defaults);
    }
    tuning_.skip_horizontal_start = 4;
    EXPECT_EQ(Run(&tuning_), 0);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: No run_kernels or output structs",
                                                 "REZIR: ERROR: PAF ERROR: input parameters!",
                                                 "REZIR: ERROR: PAF ERROR: skip_horizontal_start not '%'4!",
                                                 "REZIR: ERROR: PAF ERROR: skip_horizontal_start not '%'4!"}));
}

} // namespace

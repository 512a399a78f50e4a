// Kernels of the HDR exposure merge: the statistics grid (hdrstats_1), the stitch thresholds (mas) and the DOL
// channel mapper.
#include "pal_log_capture.h"

#include "pal/fixed/ka_pal_output_setters.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// Output buffers are filled with this before a kernel runs, so a word that still holds it
// afterwards was not written. None of the expected outputs equals it, which makes both skipped
// words and writes past the end visible.
constexpr int32_t fill_word = 0x5A5A5A5A;

TEST(HdrStats, GridFromTheFrameSize)
{
    struct Case
    {
        int32_t w, h;
        // The rows follow two relations: blocks are the frame size over 8, rounded up, and the
        // grid is the blocks shifted right by the level. For 1292 x 720 that is 161.5 -> 162 and
        // 90 blocks, then at level 2 162 >> 2 = 40 and 90 >> 2 = 22 cells.
        int32_t level, grid_w, grid_h, blocks_w, blocks_h;
    };
    const Case cases[] = {
        {1920, 1080, 2, 60, 33, 240, 135},
        {640, 480, 0, 80, 60, 80, 60},   // 80 blocks and 4800 cells: neither raises the level
        {648, 480, 1, 40, 30, 81, 60},   // 81 blocks
        {1276, 720, 1, 80, 45, 160, 90}, // 1280 after clearing the low bits: not above
        {1292, 720, 2, 40, 22, 162, 90}, // 1296
        {4096, 3072, 3, 64, 48, 512, 384},
        {640, 488, 1, 40, 30, 80, 61},       // 80 x 61 cells > 4800 raise the level
        {2556, 8000, 3, 40, 125, 320, 1000}, // raised from 2, and 3 is the top
    };
    for (const Case &c : cases)
    {
        ka_isp_vyr_resolution_info res{};
        res.output_width = c.w;
        res.output_height = c.h;
        ka_isp_vyr_run_kernels rk{};
        rk.enable = 1;
        rk.resolution_history = &res;
        // One word more than the kernel writes: w[16] is the guard checked at the end of the loop
        // body.
        std::vector<int32_t> w(17, fill_word);
        ASSERT_EQ(ka_pal_compute_hdrstats_1(&rk, w.data()), 0);
        EXPECT_EQ((std::vector<int32_t>{w[4], w[6], w[10], w[11], w[12], w[13]}),
                  (std::vector<int32_t>{c.level, 2 * c.level, c.grid_w, c.grid_h, c.blocks_w, c.blocks_h}))
            << c.w << "x" << c.h;
        // Words 14 and 15 depend on the frame size alone, not on the level: 1920 gives 1951 >> 4 =
        // 121 and 1080 gives 1111 >> 4 = 69.
        EXPECT_EQ(w[14], (c.w + 31) >> 4);
        EXPECT_EQ(w[15], (c.h + 31) >> 4);
        EXPECT_EQ((std::vector<int32_t>{w[0], w[1], w[2], w[3], w[5], w[7], w[8], w[9]}),
                  (std::vector<int32_t>{1, 1, 1, 1, 27200, 0, 1, 1}));
        EXPECT_EQ(w[16], fill_word);
    }
}

TEST(HdrStats, DisabledAndMissingDescriptor)
{
    ka_isp_vyr_resolution_info res{};
    res.output_width = 1920;
    res.output_height = 1080;
    ka_isp_vyr_run_kernels rk{};
    rk.resolution_history = &res;
    std::vector<int32_t> w(16, fill_word);
    ASSERT_EQ(ka_pal_compute_hdrstats_1(&rk, w.data()), 0);
    // enable is still 0 here. That clears the leading words but the geometry is computed all the
    // same: 60 grid columns and 121, as for an enabled 1920 x 1080 frame.
    EXPECT_EQ((std::vector<int32_t>{w[0], w[1], w[2], w[10], w[14]}), (std::vector<int32_t>{0, 0, 0, 60, 121}));

    LogCapture capture;
    // The buffer holds the good result of the call above, so it is filled again; otherwise a write
    // by one of the failing calls could go unnoticed.
    std::fill(w.begin(), w.end(), fill_word);
    rk.resolution_history = nullptr;
    EXPECT_EQ(ka_pal_compute_hdrstats_1(&rk, w.data()), -1);
    EXPECT_EQ(ka_pal_compute_hdrstats_1(nullptr, w.data()), -1);
    // The history is put back so that the null output is the only thing wrong in the third call.
    // Each of the three failures returns -1 and logs one line.
    rk.resolution_history = &res;
    EXPECT_EQ(ka_pal_compute_hdrstats_1(&rk, nullptr), -1);
    EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](int32_t v) { return v == fill_word; }));
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: HDRStats ERROR: kernels are not available!");
}

struct MasFixture : ::testing::Test
{
    ka_isp_vyr_run_kernels rk{};
    ka_pal_wb_gains_ccm_input wb{};
    ka_pal_mas_input tuning{};
    // A member initializer cannot use parentheses, and braces would make a vector of the two
    // elements 14 and fill_word, hence the copy form.
    std::vector<int32_t> w = std::vector<int32_t>(14, fill_word);
    void SetUp() override
    {
        rk.enable = 1;
        ka_pal_set_input_defaults_wb_gains_ccm(&wb);
        ka_pal_set_input_defaults_mas(&tuning);
    }
    // The buffer is not refilled between runs, so after a second run in the same test a word the
    // kernel skips still shows the earlier result.
    int32_t run()
    {
        return ka_pal_compute_mas(&rk, &wb, &tuning, w.data());
    }
};

TEST_F(MasFixture, ThresholdsScaledPerColour)
{
    wb.r = 2.0f;
    wb.gr = 1.0f;
    wb.gb = 1.5f;
    wb.b = 4.25f;
    tuning.stitch_thr_low = 1000;
    tuning.stitch_thr_high = 7710; // 7710 x 4.25 = 32767.5 clamps
    ASSERT_EQ(run(), 0);
    // Low and high thresholds lie in pairs for red, green and blue. Green uses the mean of gr and
    // gb: (1.0 + 1.5) / 2 = 1.25, so 1000 becomes 1250 and 7710 becomes 9637.5, rounded to 9638.
    EXPECT_EQ(std::vector<int32_t>(w.begin() + 1, w.begin() + 7),
              (std::vector<int32_t>{2000, 15420, 1250, 9638, 4250, 32767}));
    EXPECT_EQ(w[10], 1);
    EXPECT_EQ(w[12], 1);           // 4.25 / 2 > 2
    wb.b = 4.0f;                   // exactly 2: not above
    tuning.stitch_thr_high = 7709; // 32766 for blue at 4.25 would pass; at 4.0 30836
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[12], 0);
    EXPECT_EQ(w[6], 30836);
    wb.r = -1.0f; // a negative product gives 0
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[1], 0);
}

TEST_F(MasFixture, ClampsAndMetadata)
{
    struct Case
    {
        int32_t value;
        int32_t motion, index;
    };
    // The values sit on both sides of the limits: the index word is held to 0..15 and the other
    // three to 0..32767. All four tuning fields get the same value, so 16 must come out as 15 in
    // w[7] and as 16 in w[0], w[8] and w[9].
    const Case cases[] = {{-1, 0, 0}, {15, 15, 15}, {16, 16, 15}, {32767, 32767, 15}, {32768, 32767, 15}};
    for (const Case &c : cases)
    {
        tuning.motion_gain = c.value;
        tuning.color_index = c.value;
        tuning.color_offset = c.value;
        tuning.detect_thr = c.value;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ((std::vector<int32_t>{w[0], w[7], w[8], w[9]}),
                  (std::vector<int32_t>{c.motion, c.index, c.motion, c.motion}))
            << c.value;
    }
    // The flag is set from 2 upwards. -1 reads as 4294967295 without its sign and therefore sets
    // it too.
    for (int32_t m : {0, 1, 2, 7, -1})
    {
        rk.metadata[0] = m;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(w[11], m >= 2 || m < 0 ? 1 : 0) << m; // compared unsigned
    }
}

TEST_F(MasFixture, DisabledOrMissing)
{
    // Unlike hdrstats_1, a missing descriptor or tuning is no error here: the call returns 0 and
    // leaves the buffer alone. These calls come first because the disabled runs below do write
    // w[10].
    ASSERT_EQ(ka_pal_compute_mas(nullptr, &wb, &tuning, w.data()), 0);
    ASSERT_EQ(ka_pal_compute_mas(&rk, &wb, nullptr, w.data()), 0);
    EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](int32_t v) { return v == fill_word; }));
    tuning.enable = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[10], 0);
    EXPECT_EQ(w[0], fill_word);
    // Either enable alone turns the kernel off, so the tuning is switched back on before the
    // descriptor is switched off. In both cases w[10] becomes 0 and the threshold words stay
    // unwritten.
    tuning.enable = 1;
    rk.enable = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[10], 0);
    EXPECT_EQ(w[1], fill_word);
}

TEST(DolMapper, FixedTableOrZeros)
{
    const std::vector<int32_t> table = {0, 3, 0, 1, 16, 33, 4, 21, 36, 32, 0, 1, 16, 33, 4, 21, 36, 32, 2};
    ka_isp_vyr_run_kernels rk{};
    ka_pal_dol_mapper_input tuning{};
    // If the kernel did read the tuning, mapping[3] = 5 would differ from the 1 that the table
    // holds at index 3.
    tuning.mode = 0; // the values are not read
    tuning.mapping[3] = 5;
    ka_cmc_color_filter_record cfa{};
    struct Case
    {
        bool descriptor, input, record;
        int32_t enable;
        bool zeros;
    };
    // Zeros need all three inputs present and enable 0. With one pointer missing the table is
    // written even though enable is 0, so the null cases take precedence over the disabled one.
    const Case cases[] = {{false, true, true, 0, false},
                          {true, false, true, 0, false},
                          {true, true, false, 0, false},
                          {true, true, true, 0, true},
                          {true, true, true, 1, false}};
    for (const Case &c : cases)
    {
        rk.enable = c.enable;
        // 19 words are written; the last two are guards.
        std::vector<int32_t> w(21, fill_word);
        ASSERT_EQ(ka_pal_compute_dol_mapper(c.descriptor ? &rk : nullptr, c.input ? &tuning : nullptr,
                                            c.record ? &cfa : nullptr, w.data()),
                  0);
        EXPECT_EQ(std::vector<int32_t>(w.begin(), w.begin() + 19), c.zeros ? std::vector<int32_t>(19, 0) : table)
            << c.descriptor << c.input << c.record << c.enable;
        EXPECT_EQ(w[19], fill_word);
        EXPECT_EQ(w[20], fill_word);
    }
    LogCapture capture;
    EXPECT_EQ(ka_pal_compute_dol_mapper(&rk, &tuning, &cfa, nullptr), -1);
    EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: dol_mapper: no valid output pointer.");
}

// hdr_stitch_1w payload words.
enum : size_t
{
    // Offsets into the payload. The enum is unscoped, so the names serve directly as vector
    // indices and in iterator arithmetic.
    st_hithr = 0,
    st_scale = 1,
    st_shift = 2,
    st_dark = 3,
    st_shoulder = 5,
    st_sigma = 6,
    st_blur = 10,
    st_mantissa = 11,
    st_exponent = 12,
    // From here to st_bl_frac the offsets are four apart, as each starts a run of four words, one
    // per channel.
    st_wb = 13,
    st_gain = 17,
    st_bl_rounded = 21,
    st_bl_int = 25,
    st_bl_frac = 29,
    st_dpc = 33,
    st_filter = 35,
};

struct StitchFixture : ::testing::Test
{
    ka_isp_vyr_run_kernels rk{};
    ka_cmc_color_filter_record cfa{};
    ka_pal_black_level_input black{};
    ka_pal_black_level_2_input black_2{};
    ka_pal_wb_gains_input wb{};
    ka_pal_exposure_input exposure{};
    ka_pal_gain_input gain{};
    ka_pal_hdr_stitch_1w_input in{};
    std::vector<int32_t> w = std::vector<int32_t>(39, fill_word);
    void SetUp() override
    {
        rk.enable = 1;
        ka_pal_set_input_defaults_wb_gains(&wb);
        ka_pal_set_input_defaults_exposure(&exposure);
        ka_pal_set_input_defaults_gain(&gain);
        ka_pal_set_input_defaults_hdr_stitch_1w(&in);
        // With white balance off the four st_wb words are expected to be 1024, so the gain tests
        // see the exposure ratio alone. The black level sets stay zero until a test fills them.
        in.wb_enable = 0;
    }
    int32_t run()
    {
        return ka_pal_compute_hdr_stitch_1w(&rk, &cfa, &black, &black_2, &wb, &exposure, &gain, &in, w.data());
    }
};

TEST_F(StitchFixture, ChannelGainFollowsTheRatioUpTo32)
{
    // The gain is the ratio times 128, with the ratio limited to 32: 6 x 128 = 768, 31 x 128 =
    // 3968, and 40 gives the same 4096 as 32.
    const std::pair<float, int32_t> cases[] = {{6.0f, 768}, {32.0f, 4096}, {40.0f, 4096}, {31.0f, 3968}, {1.0f, 128}};
    for (const auto &[ratio, expected] : cases)
    {
        exposure.exposure_ratios[0] = ratio;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(std::vector<int32_t>(w.begin() + st_gain, w.begin() + st_gain + 4), std::vector<int32_t>(4, expected))
            << ratio;
        EXPECT_EQ(std::vector<int32_t>(w.begin() + st_wb, w.begin() + st_wb + 4), std::vector<int32_t>(4, 1024));
    }
    EXPECT_EQ(w[37], fill_word);
}

TEST_F(StitchFixture, ThresholdsAndCurves)
{
    in.normsatptHDR = 32767;
    in.blend_hithr = 990;
    in.dg_shoulder = 80;
    ASSERT_EQ(run(), 0);
    // blend_hithr counts in thousandths of the saturation point: 32767 x 990 / 1000 = 32439.33,
    // stored as 32439.
    EXPECT_EQ(w[st_hithr], 32439);
    EXPECT_EQ(w[st_shoulder], 9216);
    EXPECT_EQ(w[st_scale], 1 << 7); // bppin 10, blend_trwidth 3
    EXPECT_EQ(w[st_shift], 3);
    EXPECT_EQ(w[st_sigma], 300);
    EXPECT_EQ(w[st_blur], 128);
    // dg_shoulder 85 would divide by zero: limited to 80. Below 0: 0.
    in.dg_shoulder = 85;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[st_shoulder], 9216);
    in.dg_shoulder = -5;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[st_shoulder], 1024);
    // Type 4 is stored as 8, while the next value, 5, falls back to 0.
    in.lowlight_filterType = 4;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[st_filter], 8);
    in.lowlight_filterType = 5;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[st_filter], 0);
}

TEST_F(StitchFixture, SaturationGainStaysAFiniteShift)
{
    in.normsatptHDR = 1;
    in.satpt0 = 1023;
    exposure.exposure_ratios[0] = 32.0f;
    ASSERT_EQ(run(), 0); // S = 1024 / 1023
    // The pair stands for mantissa / 2^exponent: 1024 / 1023 x 16384 = 16400.02. Exponent 15 would
    // need 32800, more than the 32767 a mantissa may reach, so 14 is the finest scale that fits.
    EXPECT_EQ(w[st_exponent], 14);
    EXPECT_EQ(w[st_mantissa], 16400);
    // A zero ratio or satpt0 makes S unbounded: it stops at 32767, exponent 0.
    for (auto setup : {+[](StitchFixture &f) { f.exposure.exposure_ratios[0] = 0.0f; },
                       +[](StitchFixture &f) {
                           // The first setup left the ratio at 0. It gets a small non-zero value
                           // here so that satpt0 alone makes S unbounded.
                           f.in.satpt0 = 0;
                           f.exposure.exposure_ratios[0] = 0.001f;
                       }})
    {
        // The unary plus turns each lambda into a plain function pointer. The two closures have
        // different types, and the braced list could not be deduced without it.
        setup(*this);
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(w[st_exponent], 0);
        EXPECT_EQ(w[st_mantissa], 32767);
    }
    // satpt0 is still 0 from the loop, so this also shows that a zero saturation point is handled
    // ahead of the unbounded case.
    in.normsatptHDR = 0; // not used: 1 and 0
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[st_mantissa], 1);
    EXPECT_EQ(w[st_exponent], 0);
}

TEST_F(StitchFixture, DisabledWithPassLong)
{
    in.pass_long = 1;
    in.normsatptHDR = 32767;
    rk.enable = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ((std::vector<int32_t>{w[st_hithr], w[st_scale], w[st_shift], w[st_dark], w[st_sigma], w[st_blur],
                                    w[st_mantissa], w[st_exponent]}),
              (std::vector<int32_t>{32767, 8192, 0, 1024, 0, 0, 1, 0}));
    EXPECT_EQ(w[st_dpc], 3276);
    // The descriptor stays disabled; pass_long alone selected the fixed words above. Without it
    // the threshold is computed from the tuning again, 32439 from the default of 990 thousandths.
    in.pass_long = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[st_dark], 0);
    EXPECT_EQ(w[st_dpc], 0);
    EXPECT_EQ(w[st_hithr], 32439);
}

TEST_F(StitchFixture, BlackLevelsSplitAndPermuted)
{
    black.cc1 = 63.7f;
    black.cc2 = 10.25f;
    black.cc3 = -2.0f;
    black.cc4 = 1.5f;
    exposure.exposure_ratios[0] = 4.0f;
    in.bl_select = 1;
    ASSERT_EQ(run(), 0);
    // Three views of the same levels, each held to 0..63 first: 63.7 becomes 63 in the rounded
    // words and leaves no fraction, -2 becomes 0. 1.5 rounds to 2 but splits into 1 and 2, and
    // 10.25 into 10 and 1, the fraction words being the remainder times 4.
    EXPECT_EQ(std::vector<int32_t>(w.begin() + st_bl_rounded, w.begin() + st_bl_rounded + 4),
              (std::vector<int32_t>{63, 10, 0, 2}));
    EXPECT_EQ(std::vector<int32_t>(w.begin() + st_bl_int, w.begin() + st_bl_int + 4),
              (std::vector<int32_t>{63, 10, 0, 1}));
    EXPECT_EQ(std::vector<int32_t>(w.begin() + st_bl_frac, w.begin() + st_bl_frac + 4),
              (std::vector<int32_t>{0, 1, 0, 2}));
    // Order 3 moves cc4 to the first word, so 1.5 gives 1 there. Order 7 leaves cc1 in front, as
    // order 0 does.
    for (uint16_t code : {uint16_t{3}, uint16_t{7}})
    {
        cfa.color_order = code;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(w[st_bl_int], code == 3 ? 1 : 63) << code;
    }
    in.bl_select = 0; // the second set
    black_2.cc1 = 5.0f;
    // The order goes back to 0 so that cc1 of the second set is what the first word shows.
    cfa.color_order = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[st_bl_int], 5);
    in.blc_enable = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[st_bl_int], 0);
}

TEST_F(StitchFixture, MissingInputsGiveTheDefaults)
{
    std::vector<int32_t> defaults(39, fill_word);
    ka_pal_set_output_defaults_hdr_stitch_1w(defaults.data());
    EXPECT_EQ(defaults[0], 1013);
    EXPECT_EQ(defaults[st_gain], 512);
    LogCapture capture;
    ASSERT_EQ(ka_pal_compute_hdr_stitch_1w(nullptr, &cfa, &black, &black_2, &wb, &exposure, &gain, &in, w.data()), 0);
    // Both buffers started from the same fill, so comparing the whole vectors also shows that the
    // fallback writes no word the defaults writer leaves alone.
    EXPECT_EQ(w, defaults);
    // Inputs and output are checked separately: this call logs both messages, the next one only
    // the output message. With the one from the first call that makes four lines, and a null
    // output still returns 0.
    ASSERT_EQ(ka_pal_compute_hdr_stitch_1w(&rk, &cfa, &black, &black_2, &wb, &exposure, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(ka_pal_compute_hdr_stitch_1w(&rk, &cfa, &black, &black_2, &wb, &exposure, &gain, &in, nullptr), 0);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"REZIR: ERROR: HDR_STITCH_1W ERROR: Necessary input not provided!",
                                                 "REZIR: ERROR: HDR_STITCH_1W ERROR: Necessary input not provided!",
                                                 "REZIR: ERROR: HDR_STITCH_1W ERROR: Necessary output not provided!",
                                                 "REZIR: ERROR: HDR_STITCH_1W ERROR: Necessary output not provided!"}));
}

} // namespace

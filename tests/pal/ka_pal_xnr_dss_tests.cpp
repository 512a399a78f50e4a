// The down-scaled stream's noise reduction xnr_dss: bypass words, strength-adjusted powers, the radial and
// non-radial noise model, the local-contrast words and the missing-input paths.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A payload word that still holds this pattern after a run was not written; a zero fill could not
// show that, because zero is a valid result.
constexpr int32_t fill = 0x5A5A5A5A;
// Indices of 32-bit words in the payload, not byte offsets. Several name the first word of a run:
// the black words are 12 to 15, the radial centre is 136 and 137, the radial table is 139 to 266.
// The two blend words, 486 and 487, end the 488-word payload.
constexpr int bypass_word = 0, white_word = 2, white_rad_word = 7, black_word = 12, black_rad_word = 16,
              power_word = 127, center_word = 136, rad_shift_word = 138, rad_lut_word = 139, lcs_word = 382,
              reserved_word = 485, blend_word = 486;

class XnrDss : public ::testing::Test
{
  protected:
    // Leaves the radial model usable, with an enabled kernel and a 1920x1080 history. run_ keeps a
    // pointer to res_, so a test that changes res_ later changes what the next run() sees.
    void SetUp() override
    {
        ka_pal_set_input_defaults(22233, &tuning_);
        ka_pal_set_input_defaults(25130, &wb_);
        ka_pal_set_input_defaults(4787, &shading_);
        ka_pal_set_input_defaults(45132, &luma_);
        ka_pal_set_input_defaults(30009, &ccm_);
        ka_pal_set_input_defaults(33507, &strength_);
        run_.kernel_uuid = 42418;
        run_.enable = 1;
        res_.input_width = 1920;
        res_.input_height = 1080;
        run_.resolution_history = &res_;
        w_.assign(488, fill);
    }
    // Takes the strength by pointer so that a test can pass null for it. The payload is not
    // refilled here: a word that a second run() in the same test skips keeps its value from the
    // first.
    int32_t run(const ka_pal_nr_setting_input *strength)
    {
        return ka_pal_compute_xnr_dss(&run_, &wb_, shading_ptr_, &tuning_, &luma_, &ccm_, strength, w_.data());
    }
    int32_t run()
    {
        return run(&strength_);
    }
    std::vector<int32_t> words(int from, int n) const
    {
        return {w_.begin() + from, w_.begin() + from + n};
    }
    ka_pal_xnr_dss_input tuning_{};
    ka_pal_wb_gains_input wb_{};
    ka_pal_shading_poly_xnr4_input shading_{};
    const ka_pal_shading_poly_xnr4_input *shading_ptr_ = &shading_;
    ka_pal_luma_coefs_input luma_{};
    ka_pal_ccm_gains_input ccm_{};
    ka_pal_nr_setting_input strength_{};
    ka_isp_vyr_run_kernels run_{};
    ka_isp_vyr_resolution_info res_{};
    std::vector<int32_t> w_;
};

// Of the two calls only the null payload is an error. Without tuning the status is still 0 but
// none of the 488 words is written, so a zero status does not prove a filled payload.
TEST_F(XnrDss, NullPayloadAndMissingTuning)
{
    EXPECT_EQ(ka_pal_compute_xnr_dss(&run_, &wb_, &shading_, &tuning_, &luma_, &ccm_, &strength_, nullptr), -1);
    ASSERT_EQ(ka_pal_compute_xnr_dss(&run_, &wb_, &shading_, nullptr, &luma_, &ccm_, &strength_, w_.data()), 0);
    EXPECT_EQ(w_, std::vector<int32_t>(488, fill));
}

TEST_F(XnrDss, BypassWordsFollowTheTuning)
{
    struct Case
    {
        int32_t bypass, y, c, enable;
        std::vector<int32_t> words;
    };
    // The first word follows the y switch and the second the c switch, while the common bypass
    // sets both: y = 0 and c = 1 give {0, 1}.
    const Case cases[] = {
        {1, 0, 0, 1, {1, 1}}, {0, 0, 1, 1, {0, 1}}, {0, 1, 0, 1, {1, 0}},
        {0, 0, 0, 1, {0, 0}}, {0, 0, 0, 0, {0, 0}}, // a disabled kernel lowers the powers, not the switches
    };
    for (const Case &c : cases)
    {
        tuning_.bypass = c.bypass;
        tuning_.bypass_mf_y = c.y;
        tuning_.bypass_mf_c = c.c;
        run_.enable = c.enable;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(words(bypass_word, 2), c.words) << c.bypass << c.y << c.c << c.enable;
    }
}

// The expected power is x / 32768 plus the signed low byte of the strength / 128, held to 32767 at
// the top. Power 16384 with strength 64 gives 0.5 + 0.5 = 1.0, stored as 32767. 0x1C0 keeps 0xC0,
// which is -64, so 32768 gives 1.0 - 0.5, stored as 16384. A disabled kernel or level 0 counts as
// -128, which takes 1.0 down to 0.
TEST_F(XnrDss, PowersFromTheStrength)
{
    struct Case
    {
        bool disabled;
        bool strength_given;
        int32_t level, strength;
        int32_t power, luma_power;
    };
    const Case cases[] = {
        {true, true, 2, 0, 32768, 0},                                         // disabled: -128
        {false, false, 2, 0, 16384, 16384},                                   // no setting: x / 32768
        {false, false, 2, 0, 32768, 32767},    {false, true, 0, 0, 32768, 0}, // level 0: -128
        {false, true, 2, 64, 16384, 32767},                                   // +0.5
        {false, true, 2, 0x1C0, 32768, 16384},                                // the low byte alone: -64
    };
    for (const Case &c : cases)
    {
        run_.enable = c.disabled ? 0 : 1;
        strength_.level = c.level;
        strength_.strength = c.strength;
        tuning_.mf_luma_power = c.power;
        ASSERT_EQ(run(c.strength_given ? &strength_ : nullptr), 0);
        EXPECT_EQ(w_[power_word], c.luma_power) << c.power << " " << c.strength;
    }
    // The radial words are deltas.
    tuning_.mf_luma_power = 16384;
    // The level is still 2 from the last case and the strength becomes 0, so nothing is added. The
    // radial power is held to 32767 before the centre's 16384 is taken off, which leaves 16383;
    // subtracting first would give 16384.
    tuning_.rad_mf_luma_power = 32768;
    run_.enable = 1;
    strength_.strength = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w_[power_word + 2], 32767 - 16384);
}

TEST_F(XnrDss, NonRadialModel)
{
    tuning_.rad_enable = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(words(center_word, 3), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(words(rad_lut_word, 128), std::vector<int32_t>(128, 0));
    EXPECT_EQ(words(white_rad_word, 5), std::vector<int32_t>(5, 0));
    EXPECT_EQ(words(black_rad_word, 4), std::vector<int32_t>(4, 0));
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_GE(w_[black_word + k], 0);
        EXPECT_LE(w_[black_word + k], 32767);
    }
    EXPECT_EQ(w_[reserved_word], fill);
}

TEST_F(XnrDss, RadialModelCentresOnTheHistory)
{
    // 1100 squared is 1210000; divided by 4096 that is about 295, and by 127 about 2.33, whose
    // log2 of 1.22 rounds up to 2.
    shading_._maxRadius = 1100.0f;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(words(center_word, 2), (std::vector<int32_t>{960, 540}));
    EXPECT_EQ(w_[rad_shift_word], 2); // ceil(log2(1100^2 / 4096 / 127))
}

TEST_F(XnrDss, RefusedRadialModelWritesTheNonRadialOne)
{
    tuning_.rad_enable = 0;
    ASSERT_EQ(run(), 0);
    const std::vector<int32_t> non_radial = w_;
    tuning_.rad_enable = 1;
    struct Case
    {
        const char *line;
        int32_t width, height;
        bool shading;
    };
    const Case cases[] = {
        {"REZIR: ERROR: Invalid resolution history input for xnr4", 0, 1080, true},
        {"REZIR: ERROR: Invalid resolution history input for xnr4", 1920, 0, true},
        {"REZIR: ERROR: Invalid resolution history input for xnr4", 1921, -5, true},
        {"REZIR: ERROR: XNR4MF: lens shading analysis results not found!", 1920, 1080, false},
    };
    for (const Case &c : cases)
    {
        LogCapture log;
        res_.input_width = c.width;
        res_.input_height = c.height;
        shading_ptr_ = c.shading ? &shading_ : nullptr;
        // Without the refill, a word that the fallback skipped could pass with the value of the
        // previous case.
        w_.assign(488, fill);
        ASSERT_EQ(run(), 0);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], c.line);
        // Only the noise model falls back; the radial centre is the history's, times rad_enable.
        std::vector<int32_t> expected = non_radial;
        // The shift rounds down, also for a negative size: 1921 gives 960 and -5 gives -3, where a
        // division by 2 would give -2.
        expected[center_word] = c.width >> 1;
        expected[center_word + 1] = c.height >> 1;
        EXPECT_EQ(w_, expected) << c.line << " " << c.width << "x" << c.height;
    }
}

TEST_F(XnrDss, SmallestUsableHistoryKeepsTheRadialModel)
{
    LogCapture log;
    res_.input_width = 1;
    res_.input_height = 1;
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(words(center_word, 2), (std::vector<int32_t>{0, 0}));
    // A history one step smaller in either direction is refused.
    res_.input_height = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(g_lines.size(), 1u);
}

// The four words are black, white - black, rad_black - black, and (rad_white - rad_black) - (white
// - black). The last can reach twice the range: 32767, 0, 0, 32767 give 32767 - (-32767) = 65534.
// The lower limit is -32767, not -32768.
TEST_F(XnrDss, LocalContrastWords)
{
    struct Case
    {
        int32_t black, white, rad_black, rad_white;
        std::vector<int32_t> words;
    };
    const Case cases[] = {
        {300, 100, 300, 100, {300, -200, 0, 0}},
        {32767, 0, 0, 32767, {32767, -32767, -32767, 32767}}, // 65534 held to 32767
        {0, 32767, 32767, 0, {0, 32767, 32767, -32767}},      // -65534
        {0, 1, 0, 32767, {0, 1, 0, 32766}},                   // just under the limit
    };
    for (const Case &c : cases)
    {
        tuning_.lcs_th_for_black = c.black;
        tuning_.lcs_th_for_white = c.white;
        tuning_.rad_lcs_th_for_black = c.rad_black;
        tuning_.rad_lcs_th_for_white = c.rad_white;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(words(lcs_word, 4), c.words) << c.black << " " << c.white;
    }
    EXPECT_EQ(words(lcs_word + 4, 2), (std::vector<int32_t>{10, 14}));
    EXPECT_EQ(w_[lcs_word + 6], 8867);
    EXPECT_EQ(w_[lcs_word + 6 + 32 + 2], 11515);
    EXPECT_EQ(words(blend_word, 2), (std::vector<int32_t>{32767, 32767}));
}

} // namespace

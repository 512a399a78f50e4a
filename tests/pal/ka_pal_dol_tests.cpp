// The DOL merge kernels dol_1_0 and dol_2_0: exposure ratios and weights, clip groups, ramps, flicker words,
// exposure slots, and the records of missing, disabled and degenerate inputs.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_dol.h"
#include "pal/kernels/ka_pal_glu.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Turns a record into words so that a mismatch prints its values. sizeof(P) must be a multiple of
// 4, because the copy takes the full size into sizeof(P) / 4 words.
template <typename P> std::vector<uint32_t> words_of(const P &p)
{
    std::vector<uint32_t> w(sizeof(P) / 4);
    std::memcpy(w.data(), &p, sizeof(P));
    return w;
}

// Starts from two equal exposures, so the ratio is 1 and a test moves just the inputs it is about.
// The inputs live in the fixture and are passed by address, so a change made before one run still
// holds in the next run of the same test.
class Dol1 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        run_.kernel_uuid = 11842;
        run_.enable = 1;
        // The number selects the setter, so it has to match the structure passed.
        ka_pal_set_input_defaults(10437, &tuning_);
        tuning_.enable = 1;
        cfa_.param_b = 10;
        ka_pal_set_input_defaults(45582, &black_);
        ka_pal_set_input_defaults(13749, &exposure_);
        exposure_.num_of_exposures = 2;
        exposure_.exposure_times[0] = 1000;
        exposure_.exposure_times[1] = 1000;
        exposure_.exposure_times[2] = 1000;
        ka_pal_set_input_defaults(25130, &gains_);
        // A straight companding curve: each step is 65536 in x and 2048 in y, which gives the
        // slope of 32 checked in EqualExposures.
        for (uint32_t i = 0; i < 16; ++i)
        {
            pwl_.pwl_x[i] = i * 65536;
            pwl_.pwl_y[i] = i * 2048;
        }
        // Mode 1 takes the ratio from the exposure times; mode 2 brings in gain_ratio and the
        // analog gain, as the degenerate cases show.
        pwl_.hdr_mode = 1;
        pwl_.gain_ratio = 1.0f;
        // Fills the record so that a word the kernel does not write cannot pass as zero.
        std::memset(&p_, 0x5A, sizeof p_);
    }
    int32_t run()
    {
        return ka_pal_compute_dol_1_0(&run_, &tuning_, &cfa_, &black_, &exposure_, &gains_, &pwl_, &p_);
    }
    ka_isp_vyr_run_kernels run_{};
    ka_pal_dol_input tuning_{};
    ka_cmc_color_filter_record cfa_{};
    ka_pal_black_level_input black_{};
    ka_pal_exposure_input exposure_{};
    ka_pal_wb_gains_input gains_{};
    ka_isp_vyr_sensor_pwl_record pwl_{};
    ka_pal_dol_1_0_params p_{};
};

TEST_F(Dol1, NullOutputIsAnError)
{
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_dol_1_0(&run_, &tuning_, &cfa_, &black_, &exposure_, &gains_, &pwl_, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: DOL_1_0 ERROR: output not provided!");
}

// A missing input is not an error: the status is 0 and the record is the default one, except for
// three_exposures, which follows the exposure input when that is given.
TEST_F(Dol1, MissingInputGivesTheDefaultTableAndDisabledTheDisabledOne)
{
    ka_pal_dol_1_0_params expected{};
    ka_pal_set_output_defaults_dol_1_0(&expected);
    ASSERT_EQ(ka_pal_compute_dol_1_0(&run_, &tuning_, &cfa_, &black_, &exposure_, &gains_, nullptr, &p_), 0);
    expected.three_exposures = 0; // from the two exposures of the input
    EXPECT_EQ(words_of(p_), words_of(expected));

    // Without the exposure input the default 1 stands; with three exposures it is set.
    ka_pal_set_output_defaults_dol_1_0(&expected);
    ASSERT_EQ(ka_pal_compute_dol_1_0(nullptr, &tuning_, &cfa_, &black_, nullptr, &gains_, &pwl_, &p_), 0);
    EXPECT_EQ(words_of(p_), words_of(expected));
    exposure_.num_of_exposures = 3;
    ASSERT_EQ(ka_pal_compute_dol_1_0(&run_, nullptr, &cfa_, &black_, &exposure_, &gains_, &pwl_, &p_), 0);
    EXPECT_EQ(words_of(p_), words_of(expected));

    run_.enable = 0;
    // Goes on top of the defaults already in expected; num_of_exposures is still 3 here.
    ka_pal_set_output_disabled_dol_1_0(&expected);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(words_of(p_), words_of(expected));
}

TEST_F(Dol1, EqualExposures)
{
    tuning_.max_snr_weight = 1023;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.dol_enable, 1u);
    EXPECT_EQ(p_.three_exposures, 0u);
    // 1023 x 1024: the 10-bit white level moved up to 20 bits.
    EXPECT_EQ(p_.white_level, 1047552u);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(p_.gain_e0[c], 16384u);
        EXPECT_EQ(p_.gain_e1[c], 16384u);
        // gain_e2 is in Q19, where 1.0 is 524288; in the Q14 of gain_e1 it is 16384.
        EXPECT_EQ(p_.gain_e2[c], 524288u);
    }
    // w0 = 512: the second and fourth weights follow from it.
    EXPECT_EQ((std::vector<uint32_t>(p_.snr_weight, p_.snr_weight + 4)), (std::vector<uint32_t>{1, 63, 0, 62}));
    // A ratio of 1 gives 15. In the other tests the shift moves by log2 of the ratio, 4 giving 13
    // and 1/4 giving 17.
    EXPECT_EQ(p_.ratio_shift_a, 15u);
    EXPECT_EQ(p_.ratio_shift_b, 15u);
    EXPECT_EQ(p_.ratio_shift_c, 15u);
    // 2^15 - 1, matching the shift of 15; ThreeExposures has 2^13 - 1 = 8191 with a shift of 13.
    EXPECT_EQ(p_.merge_max, 32767u);
    const ka_pal_dol_1_0_curve med = p_.med_burnt_curve;
    EXPECT_EQ((std::vector<uint32_t>(med.x, med.x + 4)), (std::vector<uint32_t>{0, 10922, 21845, 32767}));
    EXPECT_EQ((std::vector<uint32_t>(med.weight, med.weight + 3)), (std::vector<uint32_t>{128, 128, 128}));
    EXPECT_EQ((std::vector<int32_t>(med.slope, med.slope + 3)), (std::vector<int32_t>{0, 0, 0}));
    // The tuned ramps: threshold 920 x 32 and 102 x 32, both 102 x 32 wide.
    const ka_pal_dol_1_0_curve lng = p_.long_burnt_curve;
    EXPECT_EQ((std::vector<uint32_t>(lng.x, lng.x + 4)), (std::vector<uint32_t>{26502, 27383, 31488, 32366}));
    EXPECT_EQ((std::vector<uint32_t>(lng.weight, lng.weight + 3)), (std::vector<uint32_t>{0, 8, 120}));
    // A slope is the weight change over the knot distance in Q12, rounded: 8 x 4096 / (27383 -
    // 26502) = 37 and (120 - 8) x 4096 / (31488 - 27383) = 112. The last segment climbs from 120
    // to 128.
    EXPECT_EQ((std::vector<int32_t>(lng.slope, lng.slope + 3)), (std::vector<int32_t>{37, 112, 37}));
    const ka_pal_dol_1_0_curve sh = p_.shadow_curve;
    EXPECT_EQ((std::vector<uint32_t>(sh.x, sh.x + 4)), (std::vector<uint32_t>{2939, 3037, 3491, 3589}));
    EXPECT_EQ((std::vector<uint32_t>(sh.weight, sh.weight + 3)), (std::vector<uint32_t>{0, 8, 120}));
    // The same rise over a narrower ramp is steeper: 8 x 4096 / (3037 - 2939) = 334.
    EXPECT_EQ((std::vector<int32_t>(sh.slope, sh.slope + 3)), (std::vector<int32_t>{334, 1010, 334}));
    // Companding knots at points 0, 1, 4, ... of the 16.
    EXPECT_EQ(p_.pwl_knot_x[1], 65536u);
    EXPECT_EQ(p_.pwl_knot_x[7], 15u * 65536u);
    EXPECT_EQ(p_.pwl_slope[0], 32u);
    EXPECT_EQ(p_.log2_steps[2], 15u);
}

TEST_F(Dol1, ThreeExposures)
{
    exposure_.num_of_exposures = 3;
    // 4000 / 1000 and 16000 / 1000 make the ratios 4 and 16, and the gains are their inverses.
    exposure_.exposure_times[1] = 4000;
    exposure_.exposure_times[2] = 16000;
    tuning_.max_snr_weight = 1023;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.three_exposures, 1u);
    EXPECT_EQ(p_.gain_e1[0], 4096u);  // 1 / 4 in Q14
    EXPECT_EQ(p_.gain_e2[0], 32768u); // 1 / 16 in Q19
    EXPECT_EQ(p_.ratio_shift_a, 13u);
    EXPECT_EQ(p_.ratio_shift_b, 11u);
    EXPECT_EQ(p_.merge_max, 8191u);
    // w0 48, w1 195, w2 820 << 7.
    EXPECT_EQ((std::vector<uint32_t>(p_.snr_weight, p_.snr_weight + 4)), (std::vector<uint32_t>{103, 121, 0, 96}));
}

TEST_F(Dol1, GainsAreHeldJustUnderSixteen)
{
    // Exposures falling by 16 put the last gain exactly on the Q19 limit.
    exposure_.num_of_exposures = 3;
    exposure_.exposure_times[0] = 16000;
    exposure_.exposure_times[1] = 4000;
    exposure_.exposure_times[2] = 1000;
    tuning_.wb_in_dol = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.gain_e1[0], 65536u);
    // 16 x 2^19 = 8388608 is one more than 23 bits can hold, so the gain stops at 2^23 - 1.
    EXPECT_EQ(p_.gain_e2[0], 8388607u);
    EXPECT_EQ(p_.ratio_shift_a, 17u);
    EXPECT_EQ(p_.ratio_shift_b, 19u);
}

TEST_F(Dol1, ModeTwoWithTwoExposuresClearsTheClips)
{
    pwl_.hdr_mode = 2;
    ASSERT_EQ(run(), 0);
    for (int j = 0; j < 4; ++j)
    {
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(p_.clip[j][c], 0) << j << c;
            EXPECT_EQ(p_.clip_copy[j][c], 0) << j << c;
        }
    }
    // Runs again on the same record, to show that mode 1 writes the clips which mode 2 had
    // cleared.
    pwl_.hdr_mode = 1;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.clip[2][0], 1047552); // the white level
    EXPECT_EQ(p_.clip_copy[2][0], 1047552);
}

TEST_F(Dol1, MotionFalseAlarmIsALeftShift)
{
    for (int32_t th = 0; th <= 8; ++th)
    {
        tuning_.motion_false_alarm_th = th;
        ASSERT_EQ(run(), 0);
        // 7 gives 224; 8 would give 256, one past the 8-bit top, and is held at 255.
        EXPECT_EQ(p_.motion_false_alarm_q, th < 8 ? static_cast<uint32_t>(32 * th) : 255u) << th;
    }
}

TEST_F(Dol1, FlickerPairs)
{
    struct Case
    {
        int32_t t1, t2;
        uint32_t slope, offset;
    };
    // A pair with a width of zero or less still gives the steepest slope, 1984, as does 0 to 1,
    // where 65536 / 1 is above it. An ordinary pair divides: 65536 / (205 - 102) = 636.
    const Case cases[] = {
        {0, 0, 1984, 0}, {1, 0, 1984, 961}, {2, 2, 1984, 1023}, {102, 205, 636, 31}, {0, 1, 1984, 0}, // 65536 / 1
    };
    for (const Case &c : cases)
    {
        tuning_.lfm_th2_1 = c.t1;
        tuning_.lfm_th2_2 = c.t2;
        tuning_.lfm_th3_1 = c.t1;
        tuning_.lfm_th3_2 = c.t2;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(p_.lfm_th2_slope, c.slope) << c.t1 << "," << c.t2;
        EXPECT_EQ(p_.lfm_th2_offset, c.offset) << c.t1 << "," << c.t2;
        EXPECT_EQ(p_.lfm_th3_slope, c.slope);
        EXPECT_EQ(p_.lfm_th3_offset, c.offset);
    }
}

TEST_F(Dol1, LongBurntThresholdZero)
{
    // A zero threshold gives a flat curve at full weight instead of a ramp. Its knots step by the
    // truncated third, 2 x 10922 = 21844, where the medium curve has 21845.
    tuning_.long_maps_burnt_threshold = 0;
    ASSERT_EQ(run(), 0);
    const ka_pal_dol_1_0_curve lng = p_.long_burnt_curve;
    EXPECT_EQ((std::vector<uint32_t>(lng.x, lng.x + 4)), (std::vector<uint32_t>{0, 10922, 21844, 32767}));
    EXPECT_EQ((std::vector<uint32_t>(lng.weight, lng.weight + 3)), (std::vector<uint32_t>{128, 128, 128}));
    EXPECT_EQ((std::vector<int32_t>(lng.slope, lng.slope + 3)), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(Dol1, DegenerateExposuresGiveClampEnds)
{
    struct Case
    {
        const char *what;
        int32_t et0, et1;
        float ag0, ratio;
        uint32_t mode;
        uint32_t gain_e2, shift_b;
    };
    // In mode 1 the ratio is the later time over the first and the gain is its inverse, so a zero
    // first time gives infinity and a zero second time gives 0. The five inputs are set anew for
    // each case, since the fixture keeps the values of the one before.
    const Case cases[] = {
        {"first time 0", 0, 1000, 1.0f, 1.0f, 1, 0, 0},           // ratio inf: gain 0, shift 0
        {"second time 0", 1000, 0, 1.0f, 1.0f, 1, 8388607, 20},   // ratio 0: the gain limit, shift 20
        {"both times 0", 0, 0, 1.0f, 1.0f, 1, 0, 20},             // NaN: the low ends
        {"gain ratio 0", 1000, 1000, 1.0f, 0.0f, 2, 8388607, 20}, // mode 2's ratio is 0
        {"analog gain 0", 1000, 1000, 0.0f, 1.0f, 2, 0, 0},       // mode 2 divides by it
    };
    for (const Case &c : cases)
    {
        exposure_.exposure_times[0] = c.et0;
        exposure_.exposure_times[1] = c.et1;
        exposure_.analog_gain[0] = c.ag0;
        pwl_.gain_ratio = c.ratio;
        pwl_.hdr_mode = c.mode;
        ASSERT_EQ(run(), 0) << c.what;
        EXPECT_EQ(p_.gain_e2[0], c.gain_e2) << c.what;
        EXPECT_EQ(p_.ratio_shift_b, c.shift_b) << c.what;
        for (int j = 0; j < 4; ++j)
        {
            for (int k = 0; k < 4; ++k)
            {
                // 2^20 - 1 on either side: an infinite or NaN intermediate must not get past the
                // clip field.
                EXPECT_GE(p_.clip[j][k], -1048575) << c.what;
                EXPECT_LE(p_.clip[j][k], 1048575) << c.what;
            }
        }
        EXPECT_LE(p_.dp_shift_b, 16u) << c.what;
    }
}

TEST_F(Dol1, ClipFactorWithoutWhiteBalance)
{
    tuning_.wb_in_dol = 0;
    struct Case
    {
        int32_t factor, clip;
    };
    // The clip input is factor x 124 / 128 rounded (992, 977); the clip is 1023 x 1024 x that / 1024, and a factor
    // far past its range takes the field's top.
    const Case cases[] = {{1024, 1014816}, {1008, 999471}, {0, 0}, {2147483647, 1048575}};
    for (const Case &c : cases)
    {
        tuning_.linearization_clip_factor = c.factor;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(p_.clip[0][0], c.clip) << c.factor;
    }
}

TEST_F(Dol1, DeepSensorBitsAreHeldToFifteen)
{
    cfa_.param_b = 16; // would shift by -1
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.white_level, 1048544u); // 15 bits << 5
    cfa_.param_b = 15;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.white_level, 1048544u);
}

TEST_F(Dol1, NoiseModelShifts)
{
    tuning_.nm_coeffs[0] = 100;
    tuning_.nm_coeffs[1] = 2000;
    tuning_.nm_coeffs[2] = 100000;
    tuning_.motion_sensitivity = 50; // m = 500
    ASSERT_EQ(run(), 0);
    // c' = 100000 x 500 >> 16 = 762; T' = 32768 x 2000 x 500 >> 31 = 15; P' = 32768^2 x 100 x 500 >> 31 = 25000.
    EXPECT_EQ(p_.noise_shift_a, 5u); // log2(32767 / 762) = 5.4
    // The three terms share the shift taken from the constant one: 762 << 5 = 24384 still fits 15
    // bits, and one more step would not.
    EXPECT_EQ(p_.noise_a[0], 25000 << 5);
    EXPECT_EQ(p_.noise_a[4], 15 << 5);
    EXPECT_EQ(p_.noise_a[8], 762 << 5);
    // Without a constant term every group's flag is raised: no shift, zero constants.
    tuning_.nm_coeffs[2] = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.noise_shift_a, 0u);
    EXPECT_EQ(p_.noise_a[8], 0);
    EXPECT_EQ(p_.noise_a[0], 25000);
}

TEST(DolRamp, EndsAndMirror)
{
    ka_pal_dol_1_0_curve c{};
    // The arguments are threshold, width, mode, knot divisor and the curve to fill. A threshold at
    // the top gives a flat curve of weight 0, the opposite of a zero threshold, which gives 128.
    ka_pal_dol_1_0_ramp_curve(32767, 3264, 0, 1.0f, &c);
    EXPECT_EQ((std::vector<uint32_t>(c.x, c.x + 4)), (std::vector<uint32_t>{0, 10922, 21844, 32767}));
    EXPECT_EQ((std::vector<uint32_t>(c.weight, c.weight + 3)), (std::vector<uint32_t>{0, 0, 0}));
    // Mode 4 mirrors the weights and divides the knots.
    ka_pal_dol_1_0_ramp_curve(3264, 3264, 4, 2.0f, &c);
    // These are half of the shadow curve's knots with .5 rounded up: 2939 / 2 = 1470. The weights
    // become 128 - 0, 128 - 8 and 128 - 120.
    EXPECT_EQ((std::vector<uint32_t>(c.x, c.x + 4)), (std::vector<uint32_t>{1470, 1519, 1746, 1795}));
    EXPECT_EQ((std::vector<uint32_t>(c.weight, c.weight + 3)), (std::vector<uint32_t>{128, 120, 8}));
    // A narrow ramp (threshold x width under 2^19) gets width 0: the knots meet and nothing divides by zero.
    ka_pal_dol_1_0_ramp_curve(320, 320, 0, 1.0f, &c);
    // 320 x 320 = 102400 is below 2^19 = 524288, while the 3264 x 3264 used above is far over it.
    EXPECT_EQ(c.x[0], c.x[3]);
    EXPECT_LE(c.weight[0], 128u);
}

TEST(DolNoiseLevel, SaturatesInsteadOfOverflowing)
{
    EXPECT_EQ(ka_pal_dol_noise_level(1, 0, int64_t{1} << 31, 0), 1);
    // The product is held at the int64 maximum before the shift by 31, which leaves 2^32 - 1; a
    // wrapped product would give some other, possibly negative, level.
    EXPECT_EQ(ka_pal_dol_noise_level(std::numeric_limits<int64_t>::max(), 1, 1, 4),
              std::numeric_limits<int64_t>::max() >> 31);
}

} // namespace

namespace
{

// Starts from a first exposure of 16000 us and a last one of 1000 us, at 12 bits with a gain ratio
// of 2; the slot ratios and gains expected below follow from these. The times go into
// exposure_time_us here, where Dol1 fills exposure_times.
class Dol2 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        run_.kernel_uuid = 11890;
        run_.enable = 1;
        ka_pal_set_input_defaults(20999, &tuning_);
        cfa_.param_b = 12;
        ka_pal_set_input_defaults(45582, &black_);
        ka_pal_set_input_defaults(13749, &exposure_);
        exposure_.num_of_exposures = 2;
        exposure_.exposure_time_us[0] = 16000;
        exposure_.exposure_time_us[1] = 1000;
        ka_pal_set_input_defaults(25130, &gains_);
        pwl_.gain_ratio = 2.0f;
        std::memset(&p_, 0x5A, sizeof p_);
    }
    int32_t run()
    {
        return ka_pal_compute_dol_2_0(&run_, &tuning_, &cfa_, &black_, &exposure_, &gains_, &pwl_, &p_);
    }
    ka_isp_vyr_run_kernels run_{};
    ka_pal_dol_2_0_input tuning_{};
    ka_cmc_color_filter_record cfa_{};
    ka_pal_black_level_input black_{};
    ka_pal_exposure_input exposure_{};
    ka_pal_wb_gains_input gains_{};
    ka_isp_vyr_sensor_pwl_record pwl_{};
    ka_pal_dol_2_0_params p_{};
};

TEST_F(Dol2, NullOutputMissingInputsAndDisabled)
{
    {
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_dol_2_0(&run_, &tuning_, &cfa_, &black_, &exposure_, &gains_, &pwl_, nullptr), -1);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: DOL_2_0 ERROR: output not provided!");
    }
    ka_pal_dol_2_0_params expected{};
    ka_pal_set_output_defaults_dol_2_0(&expected);
    ASSERT_EQ(ka_pal_compute_dol_2_0(&run_, &tuning_, &cfa_, &black_, &exposure_, &gains_, nullptr, &p_), 0);
    EXPECT_EQ(words_of(p_), words_of(expected));
    run_.enable = 0;
    ASSERT_EQ(run(), 0);
    // Disabled clears the full record, and the vector's length also fixes its size at 228 words.
    EXPECT_EQ(words_of(p_), std::vector<uint32_t>(228, 0u));
}

TEST_F(Dol2, SlotsFromTheExposureCount)
{
    struct Case
    {
        int32_t exposures;
        int32_t count;
        int32_t ratio[4];
    };
    // Slot 0 is the last exposure (1000 us); the slots after it carry the gain ratio 2, and the first exposure
    // (16000 us) falls to 1000 / 16000 x 2 x 16.
    const Case cases[] = {
        {0, 1, {16, 32, 32, 32}},
        {1, 1, {16, 32, 32, 32}},
        {2, 2, {16, 2, 2, 2}},
        {6, 4, {16, 32, 32, 2}},
    };
    // The count is held to 1..4: 0 counts as 1 and 6 as 4. Slots past the count repeat the first
    // exposure, so two exposures give 2 in slots 1 to 3. Ratios are in sixteenths, 16 being 1.0.
    for (const Case &c : cases)
    {
        exposure_.num_of_exposures = c.exposures;
        // Gives slots 1 and 2 the same time as slot 0 in the last case, so they show the gain
        // ratio alone, 1 x 2 x 16 = 32.
        exposure_.exposure_time_us[2] = 1000;
        exposure_.exposure_time_us[3] = 1000;
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(p_.exposure_count, c.count) << c.exposures;
        EXPECT_EQ((std::vector<int32_t>(p_.slot_ratio, p_.slot_ratio + 4)),
                  (std::vector<int32_t>(c.ratio, c.ratio + 4)))
            << c.exposures;
    }
}

TEST_F(Dol2, GainsOffsetsAndSaturation)
{
    gains_.r = 2.0f;
    gains_.b = 1.5f;
    tuning_.offset[0] = 512; // half a level
    black_.cc1 = 64.0f;
    exposure_.analog_gain[1] = 2.0f;
    ASSERT_EQ(run(), 0);
    // Q12: 2.0 x 4096 = 8192 and 1.5 x 4096 = 6144.
    EXPECT_EQ((std::vector<int32_t>(p_.slot_wb_gain[0], p_.slot_wb_gain[0] + 4)),
              (std::vector<int32_t>{8192, 4096, 4096, 6144}));
    // R = 4096 x 2 / 16 = 512, K = 2048; slot 0 ratio 1: gain 16 x 2048 held to 65535.
    EXPECT_EQ(p_.slot_gain[0][0], 32768);
    EXPECT_EQ(p_.slot_offset[0][0], 65); // 64.5 rounded up
    EXPECT_EQ(p_.channel_offset[0][0], -32768);
    EXPECT_EQ(p_.black_offset[0], 8); // (64.5 - 64) x 16
    EXPECT_EQ(p_.saturation_level[0], 959 * 2);
    EXPECT_EQ(p_.saturation_level[1], 959);
    EXPECT_EQ(p_.saturation_start[0], 959 - 128);
    tuning_.saturation_range[0] = 24;
    tuning_.saturation_range[1] = 200; // outside the tuning range: no undefined shift
    ASSERT_EQ(run(), 0);
    // The range acts as a shift count: 2^24 is far above the level, so the start is held at 0
    // rather than going negative, while the tuned 24 itself is stored unchanged.
    EXPECT_EQ(p_.saturation_start[0], 0);
    EXPECT_EQ(p_.saturation_start[1], 0);
    EXPECT_EQ(p_.saturation_range[0], 24);
}

TEST_F(Dol2, FlickerAndOutputPairsComeFromThisCall)
{
    tuning_.light_flicker_mitigation = 2;
    tuning_.flicker_blend = 1024;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.flicker_pair[0], 128);
    EXPECT_EQ(p_.flicker_pair[1], 192);
    tuning_.flicker_blend = 0;
    // Repeated runs write to one record, so a pair left over from the run before would show as a
    // wrong value.
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.flicker_pair[0], 64);
    tuning_.light_flicker_mitigation = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.flicker_pair[0], 0);
    EXPECT_EQ(p_.flicker_pair[1], 0);

    tuning_.output_type = 2;
    exposure_.num_of_exposures = 1;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.output_pair[0], 128);
    EXPECT_EQ(p_.output_pair[1], 0);
    exposure_.num_of_exposures = 4;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.output_pair[1], 128);
    tuning_.output_type = 4;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.output_pair[0], 0);
    EXPECT_EQ(p_.output_pair[1], 192);
}

TEST_F(Dol2, MotionBlend)
{
    // Slot 1 (the first exposure, 16000 us) less 2000 is past the 3000 span: all of 192.
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.motion_mode, 0);
    EXPECT_EQ(p_.motion_pair[1], 192);
    // (16000 - 14500) / 3000 = 0.5. The sum is half of 64 plus half of 192, which is why the full
    // weight above gives a plain 192.
    tuning_.motion_exposure_time[1] = 14500; // half the span: 32 + 96
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.motion_pair[1], 128);
    // Element 0 selects the slot, 1 is the offset and 2 the span. The offset is still 14500 here,
    // so 1000 us lies below it.
    tuning_.motion_exposure_time[0] = 0; // slot 0, 1000 us: below the offset, the slot index alone
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.motion_pair[1], 0);
    tuning_.motion_detection = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(p_.motion_pair[1], 0);
    EXPECT_EQ((std::vector<int32_t>(p_.desaturation_model, p_.desaturation_model + 3)),
              (std::vector<int32_t>{400, 8, 1024}));
    tuning_.desaturation = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ((std::vector<int32_t>(p_.desaturation_model, p_.desaturation_model + 3)),
              (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(Dol2, ZeroTimesAndGainsGiveClampEnds)
{
    struct Case
    {
        const char *what;
        int32_t et0, et1;
        float ag1;
        int32_t span;
        int32_t gain1;
    };
    // Slot gains are held to 1..65535, with 1 and not 0 as the low end. The zero span reaches the
    // motion blend's divisor instead, so that case keeps the ordinary slot gain of 2 x 2048 =
    // 4096.
    const Case cases[] = {
        {"first time 0", 0, 1000, 1.0f, 3000, 65535}, // slot 1 divides by 0
        {"last time 0", 16000, 0, 1.0f, 3000, 1},     // the longest product is 0
        {"analog gain 0", 16000, 1000, 0.0f, 3000, 1},
        {"motion span 0", 16000, 1000, 1.0f, 0, 4096}, // slot 1: 2 x K 2048
    };
    for (const Case &c : cases)
    {
        exposure_.exposure_time_us[0] = c.et0;
        exposure_.exposure_time_us[1] = c.et1;
        exposure_.analog_gain[1] = c.ag1;
        tuning_.motion_exposure_time[2] = c.span;
        ASSERT_EQ(run(), 0) << c.what;
        EXPECT_EQ(p_.slot_gain[1][0], c.gain1) << c.what;
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_GE(p_.slot_gain[j][0], 1) << c.what;
            EXPECT_LE(p_.slot_gain[j][0], 65535) << c.what;
            EXPECT_GE(p_.slot_ratio[j], 1) << c.what;
            EXPECT_LE(p_.slot_ratio[j], 65536) << c.what;
            EXPECT_GE(p_.channel_offset[j][0], -32768) << c.what;
            EXPECT_LE(p_.channel_offset[j][0], 32768) << c.what;
        }
        EXPECT_GE(p_.motion_pair[1], 0) << c.what;
        EXPECT_LE(p_.motion_pair[1], 255) << c.what;
    }
}

} // namespace

// The image enhancement filters sc_iefd and sc_iefd_v2: the fixed-point curve fit, the boosted powers, the
// radial words, and the second generation's basic and tool modes.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_drc.h"
#include "pal/kernels/ka_pal_sc_iefd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Turns a fixed array into a vector, so that EXPECT_EQ compares the elements and prints them on a
// mismatch. The length comes from the array type, so a parameter array of another size shows up as
// a difference.
template <typename T, size_t N> std::vector<int32_t> v(const T (&a)[N])
{
    return std::vector<int32_t>(a, a + N);
}

// Checks how n knots become n - 1 slopes with 4 fraction bits and n - 1 start values. A slope is
// rounded down: 20 x 16 / 100 = 3.2 gives 3, and -102.4 gives -103. The next value is the one the
// rounded slope reaches, moved by at most one towards its target: 3 x 100 / 16 gives 19 and then
// 20, while 6 x 100 / 16 gives 38 and then 39 for a target of 40.
TEST(ScIefdFit, Segments)
{
    struct Case
    {
        std::vector<int32_t> x, y;
        std::vector<int32_t> slopes, values;
    };
    // In the second case the last slope is (8 - 16) x 16 / 16 = -8. It starts from the repeated
    // value 16 and not from the y of 40, which would give -32: each segment begins where the
    // previous one really ended.
    const Case cases[] = {
        {{0, 100, 250, 400}, {0, 20, 20, 40}, {3, 0, 2}, {0, 20, 20}}, // 3.2: 3 steps 19, lifted to 20
        {{0, 16, 16, 32}, {0, 16, 40, 8}, {16, 0, -8}, {0, 16, 16}},   // equal knots: slope 0, value repeated
        {{0, 100, 250}, {0, 40, 40}, {6, 0}, {0, 39}},                 // 6.4: 6 steps 38, lifted once to 39
        {{0, 10}, {64, 0}, {-103}, {64}},                              // -102.4
        {{0, 1}, {0, 64}, {255}, {0}},                                 // 1024 held to the bound
    };
    for (const Case &c : cases)
    {
        const int32_t n = static_cast<int32_t>(c.x.size());
        // The last knot only closes the last segment, so it has neither a slope nor a value of its
        // own.
        std::vector<int32_t> slopes(n - 1), values(n - 1);
        // The slope bounds -256 and 255 apply after scaling by 16, so the last case, 64 x 16 =
        // 1024, ends at 255.
        sc_iefd_fit_pwl(4, slopes.data(), values.data(), c.x.data(), c.y.data(), -256, 255, 0, 64, n);
        EXPECT_EQ(slopes, c.slopes) << c.x[1];
        EXPECT_EQ(values, c.values) << c.x[1];
    }
    // One array takes the slopes, then the values.
    const int32_t x[3] = {0, 16, 32}, y[3] = {0, 16, 32};
    // Room for 2 x (n - 1) entries, as both outputs share the array when the same pointer is
    // passed twice.
    int32_t both[4] = {};
    sc_iefd_fit_pwl(4, both, both, x, y, -256, 255, 0, 64, 3);
    EXPECT_EQ(v(both), (std::vector<int32_t>{16, 16, 0, 16}));
}

// Supplies a full set of first generation inputs for a 4208 x 3120 frame. Tests pass null for an
// input to see its fallback; run_ points to res_, so size changes there reach the next run.
class ScIefd : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The defaults fill the structure first and the chosen powers go on top; in the other
        // order the defaults would replace them.
        ka_pal_set_input_defaults(5151, &tuning_);
        tuning_.sharpening_power[0] = 60;
        tuning_.sharpening_power[1] = 30;
        tuning_.sharp_power_detail = 40;
        tuning_.sharp_power_edge = 20;
        ka_pal_set_input_defaults(35527, &setting_);
        run_.kernel_uuid = 2442;
        run_.enable = 1;
        res_.input_width = res_.output_width = 4208;
        res_.input_height = res_.output_height = 3120;
        run_.resolution_history = &res_;
        // Stale content on purpose: a word that a run fails to write reads 0x5A5A5A5A instead of a
        // plausible 0.
        std::memset(&p_, 0x5A, sizeof p_);
        ltm_ = std::make_unique<ka_drc_data_record>();
    }
    // Leaves out the shading grid; tests that need one call the kernel directly. The tone mapping
    // record goes in as an untyped pointer.
    int32_t run(const ka_isp_vyr_run_kernels *rk, const ka_pal_sharpening_setting_input *setting, void *ltm)
    {
        return ka_pal_compute_sc_iefd(rk, &tuning_, nullptr, setting, ltm, &p_);
    }
    ka_pal_sc_iefd_input tuning_{};
    ka_pal_sharpening_setting_input setting_{};
    ka_isp_vyr_run_kernels run_{};
    ka_isp_vyr_resolution_info res_{};
    ka_pal_sc_iefd_params p_{};
    std::unique_ptr<ka_drc_data_record> ltm_;
};

TEST_F(ScIefd, NoOptionalInputs)
{
    // Without a run kernel the filter still computes and is not bypassed; without a setting or
    // tone mapping record the powers stay as tuned, 60 and 30, each with its half beside it.
    ASSERT_EQ(run(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(p_.bypass, 0);
    EXPECT_EQ((std::vector<int32_t>{p_.sharpening_power_0, p_.sharpening_power_0_half, p_.sharpening_power_1,
                                    p_.sharpening_power_1_half}),
              (std::vector<int32_t>{60, 30, 30, 15}));
    EXPECT_EQ((std::vector<int32_t>{p_.fixed_w1, p_.fixed_w2, p_.fixed_w11, p_.fixed_w15, p_.fixed_w17, p_.fixed_w32}),
              (std::vector<int32_t>{45, 45, 1, 128, 1, 1}));
    // With no resolution record the radial words are fixed defaults. Their y offset is -1561, one
    // off the -1560 that half of 3120 gives, and this difference lets other tests tell defaults
    // from computed words.
    EXPECT_EQ((std::vector<int32_t>{p_.radial_enable, p_.radial_x_offset, p_.radial_y_offset, p_.radial_x_offset_sq,
                                    p_.radial_y_offset_sq, p_.radial_norm_shift, p_.radial_norm_factor}),
              (std::vector<int32_t>{0, -2104, -1561, 4426816, 2436721, 6, 78}));
    // Weights 64 of 64: the sharpening curve is flat at 0 and the unsharp one carries the powers.
    EXPECT_EQ(v(p_.sharp_pwl_y), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(v(p_.unsharp_pwl_y), (std::vector<int32_t>{0, 39, 39})); // the fit's steps of 6.4
    EXPECT_EQ(v(p_.sharp_pwl_x), v(tuning_.cu_var_metric_th));
    EXPECT_EQ(v(p_.unsharp_filter), v(tuning_.unsharp_filter));
    EXPECT_EQ(p_.dir_metric_slope, p_.dir_metric_slope2);
    EXPECT_EQ(p_.var_nr_y0, 0);
}

// The boost is 1 + strength / 1000, held to 1.5: 400 gives 1.4, so 60, 30 and 40 become 84, 42 and
// 56. The signed setting is added to the two powers after the boost and not to the detail power,
// as the case with boost 0 and offset 5 shows.
TEST_F(ScIefd, ToneMappingBoostAndStrength)
{
    struct Case
    {
        int32_t ltm;
        int32_t level, strength;
        int32_t p0, p1, detail;
    };
    const Case cases[] = {
        {800, 2, 0, 90, 45, 60},      // the boost is capped at 1.5
        {500, 2, 0, 90, 45, 60},      // on the cap
        {400, 2, 0, 84, 42, 56},      // under it
        {-1000, 2, 0, 0, 0, 0},       // boost 0
        {-1000, 2, 5, 5, 5, 0},       // the offset still applies to the two powers
        {0, 1, 0x1FF, 59, 29, 40},    // the low byte: -1
        {0, 0, 100, 60, 30, 40},      // level 0: no offset, bypass
        {1000, 2, 127, 127, 127, 60}, // held to 127
    };
    for (const Case &c : cases)
    {
        // The record keeps the strength in an unsigned word but the kernel reads it as signed, so
        // -1000 is stored as its two's complement bits.
        ltm_->defog.ltm_strength = static_cast<uint32_t>(c.ltm);
        setting_.level = c.level;
        setting_.strength = c.strength;
        tuning_.unsharp_weight_detail = 0;        // the detail power goes to the sharpening curve whole
        // With knots 16 apart and 4 fraction bits a slope equals the difference in y, so nothing
        // is rounded and the curve shows the boosted detail power itself: 56 stays 56.
        const int32_t exact[4] = {0, 16, 32, 48}; // knots 16 apart: the fit meets its targets
        std::memcpy(tuning_.cu_var_metric_th, exact, sizeof exact);
        ASSERT_EQ(run(&run_, &setting_, ltm_.get()), 0);
        EXPECT_EQ(p_.sharpening_power_0, c.p0) << c.ltm << " " << c.strength;
        EXPECT_EQ(p_.sharpening_power_1, c.p1) << c.ltm << " " << c.strength;
        // The detail power appears at the second knot, since the curve starts at 0.
        EXPECT_EQ(p_.sharp_pwl_y[1], std::min(c.detail, 64)) << c.ltm;
        // Level 0 sets the bypass but the powers are still computed, without the offset: 60 and 30
        // for a strength of 100.
        EXPECT_EQ(p_.bypass, c.level == 0 ? 1 : 0);
    }
    // A disabled run kernel bypasses the filter by itself, with no setting given.
    run_.enable = 0;
    ASSERT_EQ(run(&run_, nullptr, nullptr), 0);
    EXPECT_EQ(p_.bypass, 1);
}

TEST_F(ScIefd, RadialWords)
{
    tuning_.rad_enable = 1;
    ASSERT_EQ(run(&run_, nullptr, nullptr), 0);
    // The y offset of -1560 shows that the words now come from the history. The factor is 2^(23 +
    // shift) over the squared corner distance: 2^29 / (2104^2 + 1560^2) = 78.3, so 78.
    EXPECT_EQ((std::vector<int32_t>{p_.radial_enable, p_.radial_x_offset, p_.radial_y_offset, p_.radial_x_offset_sq,
                                    p_.radial_y_offset_sq, p_.radial_norm_shift, p_.radial_norm_factor}),
              (std::vector<int32_t>{1, -2104, -1560, 4426816, 2433600, 6, 78}));

    // A corner distance above 2^12 output pixels: N = 8 and 2^31 / R still a small factor.
    res_.input_width = res_.output_width = 12000;
    res_.input_height = res_.output_height = 9000;
    ASSERT_EQ(run(&run_, nullptr, nullptr), 0);
    EXPECT_EQ(p_.radial_norm_shift, 9);
    EXPECT_EQ(p_.radial_norm_factor, 76); // 2^32 / (6000^2 + 4500^2)
    res_.input_width = res_.output_width = 8400;
    res_.input_height = res_.output_height = 6200;
    ASSERT_EQ(run(&run_, nullptr, nullptr), 0);
    EXPECT_EQ(p_.radial_norm_shift, 8);
    // 2^31 / 27250000 = 78.8 becomes 79, so the factor is rounded to the nearest value and not cut
    // off.
    EXPECT_EQ(p_.radial_norm_factor, 79); // 2^31 / (4200^2 + 3100^2)

    // No history, or a shading grid larger than its planes: the defaults.
    ka_pal_shading_table_input grid{};
    // One column more than the accepted width of 128. The kernel does not fail but falls back to
    // the default radial words.
    grid.width = 129;
    grid.height = 128;
    ASSERT_EQ(ka_pal_compute_sc_iefd(&run_, &tuning_, &grid, nullptr, nullptr, &p_), 0);
    // The radial part is off although the tuning asks for it, and the offset is the default -1561,
    // not the -3100 that the 6200 lines still set in res_ would give.
    EXPECT_EQ(p_.radial_enable, 0);
    EXPECT_EQ(p_.radial_y_offset, -1561);
    grid.width = 128;
    ASSERT_EQ(ka_pal_compute_sc_iefd(&run_, &tuning_, &grid, nullptr, nullptr, &p_), 0);
    EXPECT_EQ(p_.radial_enable, 1);
    // Without a history there is no frame centre to measure from, so the same defaults return
    // while the call still succeeds.
    run_.resolution_history = nullptr;
    ASSERT_EQ(run(&run_, nullptr, nullptr), 0);
    EXPECT_EQ(p_.radial_enable, 0);
    EXPECT_EQ(p_.radial_norm_factor, 78);
}

// Supplies the second generation's inputs for a 1920 x 1080 frame. The tool input selects the
// path: null runs the basic mode on tuning_, a record runs the tool mode.
class ScIefdV2 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ka_pal_set_input_defaults(46224, &tuning_);
        tuning_.sharpening_power[0] = 60;
        // Differs from the 1023 that the tool mode writes, so the gradient threshold shows which
        // input a run used.
        tuning_.gradient_threshold = 300;
        ka_pal_set_input_defaults(30664, &tool_);
        // Mode 1 is the one these tests run; 2 is refused with an error.
        tool_.tool_mode = 1;
        ka_pal_set_input_defaults(21331, &flats_);
        ka_pal_set_input_defaults(23005, &gradient_);
        ka_pal_set_input_defaults(35527, &setting_);
        ka_pal_set_input_defaults(13749, &exposure_);
        run_.kernel_uuid = 7320;
        run_.enable = 1;
        res_.input_width = res_.output_width = 1920;
        res_.input_height = res_.output_height = 1080;
        run_.resolution_history = &res_;
        std::memset(&p_, 0x5A, sizeof p_);
    }
    // Passes null for the eighth argument, the IR model, so the boost test at the end calls the
    // kernel itself.
    int32_t run(const ka_pal_sc_iefd_v2_tool_input *tool)
    {
        return ka_pal_compute_sc_iefd_v2(&run_, &tuning_, tool, &flats_, &gradient_, nullptr, &setting_, nullptr,
                                         &exposure_, &p_);
    }
    ka_pal_sc_iefd_v2_input tuning_{};
    ka_pal_sc_iefd_v2_tool_input tool_{};
    ka_pal_sc_iefd_v2_flats_input flats_{};
    ka_pal_sc_iefd_v2_gradient_input gradient_{};
    ka_pal_sharpening_setting_input setting_{};
    ka_pal_exposure_input exposure_{};
    ka_isp_vyr_run_kernels run_{};
    ka_isp_vyr_resolution_info res_{};
    ka_pal_sc_iefd_v2_params p_{};
};

TEST_F(ScIefdV2, BasicModeWithoutTheToolInput)
{
    flats_.enable = 1;
    ASSERT_EQ(run(nullptr), 0);
    // Word zero has the opposite sense from the first generation: here 1 means that the filter
    // runs.
    EXPECT_EQ(p_.base.bypass, 1); // enable
    EXPECT_EQ(p_.base.sharpening_power_0, 60);
    EXPECT_EQ(v(p_.usm_pow_x), v(tuning_.cu_usm_pow_norm_x));
    EXPECT_EQ(v(p_.usm_pow_y), (std::vector<int32_t>{64, 64, 64, 64, 64}));
    EXPECT_EQ((std::vector<int32_t>{p_.gradient_enable, p_.gradient_threshold}), (std::vector<int32_t>{1, 300}));
    // The whole strength is added in basic mode.
    setting_.level = 1;
    // 60 - 7 = 53. The tool mode adds just half of the strength, so the two paths must not share
    // this step.
    setting_.strength = -7;
    ASSERT_EQ(run(nullptr), 0);
    EXPECT_EQ(p_.base.sharpening_power_0, 53);
    // The radial curve's values reach 511 here.
    tuning_.configunitradial_y[1] = 400;
    ASSERT_EQ(run(nullptr), 0);
    EXPECT_EQ(p_.base.radial_pwl_y[1], 400);
}

TEST_F(ScIefdV2, BasicRadialRoutine)
{
    tuning_.rad_enable = 1;
    ASSERT_EQ(run(nullptr), 0);
    EXPECT_EQ(p_.base.radial_enable, 1);
    // Offsets are the negative half of the frame size: 1920 / 2 = 960.
    EXPECT_EQ(p_.base.radial_x_offset, -960);
    // Rc 1212400 >> 15 = 37; v = 255 / 37 x 256 = 1764: e 4, shift 4, factor ceil(110.3) = 111.
    EXPECT_EQ(p_.base.radial_norm_shift, 4);
    EXPECT_EQ(p_.base.radial_norm_factor, 111);
    // A frame whose corner is nearer than 182 pixels still gets bounded words.
    res_.input_width = res_.output_width = 200;
    // The corner is at 100^2 + 75^2 = 15625, which becomes 0 when shifted right by 15. Used as a
    // divisor it would break the division, hence the lower bound of 1.
    res_.input_height = res_.output_height = 150;
    ASSERT_EQ(run(nullptr), 0);
    // k counts as 1: v = 65280, e = 10, shift 0, factor ceil(63.75).
    EXPECT_EQ(p_.base.radial_norm_shift, 0);
    EXPECT_EQ(p_.base.radial_norm_factor, 64);
}

TEST_F(ScIefdV2, UnsupportedToolMode)
{
    LogCapture log;
    tool_.tool_mode = 2;
    // The refusal returns -1 and logs one line. Word zero has been written by then, but the rest
    // of the structure keeps its fill.
    EXPECT_EQ(run(&tool_), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: Running on mode=2. mode not supported!");
    EXPECT_EQ(p_.base.bypass, 1);
    EXPECT_EQ(p_.base.fixed_w1, 0x5A5A5A5A);
}

TEST_F(ScIefdV2, ToolModeDisabledTouchesOnlyWordZero)
{
    // Disabling succeeds with 0 in word zero, and no other parameters are prepared, so a caller
    // must not read them.
    tool_.general_iefdEnable = 0;
    ASSERT_EQ(run(&tool_), 0);
    EXPECT_EQ(p_.base.bypass, 0);
    EXPECT_EQ(p_.base.fixed_w1, 0x5A5A5A5A);
    EXPECT_EQ(p_.gradient_threshold, 0x5A5A5A5A);
}

// The 15 coefficients are the distinct ones of a symmetric 9 x 9 kernel, and counts tells how
// often each occurs: once for the centre, 4 times on an axis or diagonal, 8 times elsewhere, 81 in
// all. The weighted sum has to be exactly 255 for every radius tried, whatever rounding does to
// single coefficients.
TEST_F(ScIefdV2, ToolModeGaussianSumsTo255)
{
    static constexpr int32_t counts[15] = {1, 4, 4, 4, 8, 4, 4, 8, 8, 4, 4, 8, 8, 8, 4};
    for (int32_t radius : {1639, 9830, 13106, 16383, 32766})
    {
        tool_.unsharpm_radius = radius;
        ASSERT_EQ(run(&tool_), 0);
        int32_t sum = 0;
        for (int k = 0; k < 15; ++k)
        {
            sum += counts[k] * p_.base.unsharp_filter[k];
        }
        EXPECT_EQ(sum, 255) << radius;
        // The centre must not fall below its nearest neighbour, or the rounded kernel would no
        // longer have the shape of a Gaussian.
        EXPECT_GE(p_.base.unsharp_filter[0], p_.base.unsharp_filter[1]) << radius;
    }
    // Radii below the tuning range (0 would divide by zero) take its lowest one.
    tool_.unsharpm_radius = 1639;
    ASSERT_EQ(run(&tool_), 0);
    // Copied, because the runs below overwrite p_.
    const std::vector<int32_t> lowest = v(p_.base.unsharp_filter);
    // One step below the lowest radius, zero, and a negative value all have to give the same
    // kernel as 1639.
    for (int32_t radius : {1638, 0, -5})
    {
        tool_.unsharpm_radius = radius;
        ASSERT_EQ(run(&tool_), 0);
        EXPECT_EQ(v(p_.base.unsharp_filter), lowest) << radius;
    }
    // The radius is still -5 here. With the manual kernel on, the given coefficients are passed
    // through as they are.
    tool_.unsharpm_manual_kernel_enable = 1;
    ASSERT_EQ(run(&tool_), 0);
    EXPECT_EQ(v(p_.base.unsharp_filter), v(tool_.unsharpm_manual_kernel_coeffs));
}

TEST_F(ScIefdV2, ToolModeCurves)
{
    // Edge threshold 0: a = 1, the unsharp curve ends at 0.5, the sharpening curve and the edge line are flat 0.
    tool_.unsharpm_threshold_edges = 0;
    tool_.additionalfunc_edge_directional_sharpening_power = 50;
    tool_.additionalfunc_denoise_power_edge = 50;
    ASSERT_EQ(run(&tool_), 0);
    EXPECT_EQ(p_.base.bypass, 1);
    // Curve values are in units of 1/64, so 0.5 becomes 32.
    EXPECT_EQ(v(p_.base.unsharp_pwl_y), (std::vector<int32_t>{32, 32, 32}));
    EXPECT_EQ(v(p_.base.sharp_pwl_y), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(v(p_.base.sharp_pwl_slope), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(p_.base.ed2_nr_slope, 0);
    EXPECT_EQ(p_.base.sharpening_power_0, 127);
    EXPECT_EQ((std::vector<int32_t>{p_.base.fixed_w14, p_.base.fixed_w15, p_.base.fixed_w4}),
              (std::vector<int32_t>{32, 98, 32}));
    // The threshold is 1023 and not the 300 in tuning_, so the tool mode does not take this word
    // from the basic tuning.
    EXPECT_EQ((std::vector<int32_t>{p_.gradient_enable, p_.gradient_threshold}), (std::vector<int32_t>{1, 1023}));
    // Full edge threshold with t 0.15: a = 0.15.
    tool_.unsharpm_threshold_edges = 32767;
    // 32767 stands for 1.0 on this scale. The last knot is 1.05 x 0.15 x 511 = 80.5, written as
    // 80.
    ASSERT_EQ(run(&tool_), 0);
    EXPECT_EQ(p_.base.sharp_pwl_y[2], 0);
    EXPECT_EQ(p_.base.sharp_pwl_x[3], 80); // 1.05 x 0.15 x 511
}

TEST_F(ScIefdV2, ToolModeAmountAndOvershoot)
{
    tool_.unsharpm_amount = 20;
    setting_.level = 1;
    setting_.strength = -7;
    ASSERT_EQ(run(&tool_), 0);
    // The halved strength is cut towards zero, so 20 - 3 = 17; a right shift of -7 would give -4
    // and 16.
    EXPECT_EQ(p_.base.sharpening_power_0_half, 17); // -7 / 2 = -3
    struct Case
    {
        int32_t sensitivity;
        std::vector<int32_t> words; // x0, x1, slope
    };
    // The sensitivity moves both knots up the 0 to 511 axis. For 32767 and for 10 they coincide,
    // and the slope is set to 0, since the distance between them could not serve as a divisor.
    const Case cases[] = {
        {0, {0, 511, 255}}, {32767, {511, 511, 0}}, {16384, {243, 268, 41}}, {10, {0, 0, 0}}, // an empty span
    };
    for (const Case &c : cases)
    {
        tool_.osc_texture_edge_sensitivity = c.sensitivity;
        ASSERT_EQ(run(&tool_), 0);
        EXPECT_EQ((std::vector<int32_t>{p_.base.ed2_metric_x[0], p_.base.ed2_metric_x[1], p_.base.ed2_metric_slope}),
                  c.words)
            << c.sensitivity;
    }
}

// Radial powers are percentages relative to the centre: -50 halves 127 to 63.5, written as 64, and
// +100 doubles the denoise power of 32 to 64. The norm factor is 111, the same as in the basic
// mode for this frame.
TEST_F(ScIefdV2, ToolModeRadial)
{
    tool_.radial_enable = 1;
    tool_.radial_sharpening_power = -50;
    tool_.additionalfunc_denoise_power_flats = 50; // denoise power 32
    tool_.radial_denoise_power = 100;
    ASSERT_EQ(run(&tool_), 0);
    EXPECT_EQ(p_.base.radial_enable, 1);
    EXPECT_EQ(p_.base.radial_norm_factor, 111);
    EXPECT_EQ(v(p_.base.radial_pwl_x), v(tool_.radial_profile_x2));
    EXPECT_EQ(p_.base.radial_denoise_power, 64);
    EXPECT_EQ(p_.base.sharpening_power_1, 64); // 127 x 0.5, rounded up
    {
        LogCapture log;
        // Sends the first three kinds of message to the capture, so that the warning is recorded
        // too. It is set after the LogCapture is made, so this setting is the one in force during
        // the run.
        const ka_log_env all = {CaptureLine, CaptureLine, CaptureLine, nullptr};
        ka_log_set_env(&all);
        run_.resolution_history = nullptr;
        ASSERT_EQ(run(&tool_), 0);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0],
                  "REZIR: WARNING: run_kernels or resolution_history is not configured, radial_reset not calculated");
        // A missing history is a warning and not a failure: the run returns 0 with a fixed factor
        // of 84 in place of the 111 computed above.
        EXPECT_EQ(p_.base.radial_norm_factor, 84);
    }
}

} // namespace

namespace
{

// The IR-model structure of the 3A results: indices, entry count, entry pointer, then the values read by position.
struct IrModel
{
    // The kernel reads this structure by byte position: 16 bytes of indices, two 4-byte words and
    // an 8-byte pointer put the first value at byte 32. Adding or reordering a member would shift
    // what it reads.
    int8_t indices[16] = {};
    uint32_t count = 0;
    uint32_t pad = 0;
    const uint8_t *entries = nullptr;
    float values[12] = {}; // bytes 32 ...
    // Takes the byte position that the kernel uses and turns it into an index: byte 44 is
    // values[3]. Valid positions are 32 to 76 in steps of 4.
    void set(size_t byte, float v)
    {
        values[(byte - 32) / 4] = v;
    }
};
// Fixes the pointer at byte 24; with its 8 bytes the values then start at 32, as set() assumes.
static_assert(offsetof(IrModel, entries) == 24);

// Both entries are present throughout and just the count changes, so a kernel that ignored the
// count would show up at once.
TEST_F(ScIefdV2, BasicBoostFromTheIrModel)
{
    // Entries with offsets 200 and 300; base 100, level 50 under the limit; gain 16 puts the gain term at 1.
    uint8_t entries[32] = {};
    const uint16_t offsets[2] = {200, 300};
    // Entries are 16 bytes long with the offset at byte 10, which puts the second one at 16 + 10 =
    // 26.
    std::memcpy(entries + 10, &offsets[0], 2);
    std::memcpy(entries + 26, &offsets[1], 2);
    IrModel model;
    model.entries = entries;
    model.set(32, 100.0f);
    model.set(44, 50.0f);
    model.set(60, 0.5f);
    model.set(64, 1000.0f);
    // Analog and digital gain multiply: 4 x 4 = 16.
    exposure_.analog_gain[0] = 4.0f;
    exposure_.digital_gain[0] = 4.0f;
    // Small enough that a sevenfold boost, 70, stays clear of the 127 at which powers are held
    // elsewhere.
    tuning_.sharpening_power[0] = 10;
    struct Case
    {
        uint32_t count;
        int32_t power;
    };
    // Only the counted entries are read: one gives excess 3 (boost 4), two give 5 (boost 7).
    const Case cases[] = {{0, 10}, {1, 40}, {2, 70}};
    for (const Case &c : cases)
    {
        model.count = c.count;
        ASSERT_EQ(ka_pal_compute_sc_iefd_v2(&run_, &tuning_, nullptr, &flats_, &gradient_, nullptr, &setting_, &model,
                                            &exposure_, &p_),
                  0);
        EXPECT_EQ(p_.base.sharpening_power_0, c.power) << c.count;
    }
    // The limit now equals the level of 50. The comparison is strict, so both entries, still
    // counted, add nothing and the power returns to 10.
    model.set(64, 50.0f); // the level not under the limit: no excess
    ASSERT_EQ(ka_pal_compute_sc_iefd_v2(&run_, &tuning_, nullptr, &flats_, &gradient_, nullptr, &setting_, &model,
                                        &exposure_, &p_),
              0);
    EXPECT_EQ(p_.base.sharpening_power_0, 10);
}

} // namespace

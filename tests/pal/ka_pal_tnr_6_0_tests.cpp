/*
 * Drives the tnr_6_0 kernel with a real context and reads the result back as a parameter record
 * laid over a pattern-filled word array. Tests change the tuned input, the run description or one
 * of the optional inputs, run the kernel and compare the derived curves, lookup tables, filter
 * kernels and codes with worked numbers. Changes to the context last for the whole test, so later
 * runs build on earlier ones. The two table builders are also called directly, then once through a
 * full run to show that their result reaches the record.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_tnr_6_0.h"
#include "pal_context_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{

// Unsigned because the value does not fit into int32_t; out_ is an array of unsigned words for the
// same reason.
constexpr uint32_t kPatternWord = 0xA5A5A5A5u;

// Copies a raw array into a vector so that one comparison covers the whole table and a mismatch
// prints all of it. The caller must pass no more than the array's length as n.
std::vector<int32_t> Table(const int32_t *v, size_t n)
{
    return std::vector<int32_t>(v, v + n);
}

class Tnr6Test : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        out_.fill(kPatternWord);
        // The 8 pixels on each side account for the difference between the sizes: 1936 - 16 = 1920
        // and 1096 - 16 = 1080.
        resolution_ = {1936, 1096, {8, 8, 8, 8}, 1920, 1080, {}};
        rk_.enable = 1;
        rk_.resolution_info = &resolution_;
        // Level 0 and a switched-off scene change correction leave the tuned curves as they are,
        // so each test turns on just the adjustment it looks at.
        context_->nr_setting.level = 0;
        context_->tnr_6_0_scd.use_scd = 0;
    }

    // A null run kernel here means the fixture's own rk_, so a run without one needs a direct call
    // to the kernel. The model and the fractions really are passed on as null, which leaves their
    // corrections out.
    int32_t Run(const ka_isp_vyr_run_kernels *rk = nullptr, void *ir_model = nullptr, void *fractions = nullptr)
    {
        return ka_pal_compute_tnr_6_0(rk != nullptr ? rk : &rk_, &context_->mrc_1_0, &context_->tnr_6_0,
                                      &context_->tnr_6_0_osc, &context_->nr_setting, ir_model, &context_->exposure,
                                      fractions, &context_->tnr_6_0_scd, out_.data());
    }

    // A view onto out_, not a copy: the next run changes what it refers to, and out_ can be
    // checked word by word at the same time.
    ka_pal_tnr_6_0_params &P()
    {
        return *reinterpret_cast<ka_pal_tnr_6_0_params *>(out_.data());
    }
    ka_pal_tnr_6_0_input &In()
    {
        return context_->tnr_6_0;
    }

    std::array<uint32_t, 146> out_{};
    ka_isp_vyr_resolution_info resolution_{};
    ka_isp_vyr_run_kernels rk_{};
};

TEST_F(Tnr6Test, BitDepthCodes)
{
    struct Row
    {
        int32_t tuned, descriptor, code;
    } rows[] = {{8, 0, 0}, {10, 0, 1}, {12, 0, 2}, {9, 0, 2}, {12, 8, 0}, {8, 10, 1}, {8, -1, 0}};
    // Depth 8 gives code 0, 10 gives 1, and 12 and 9 both give 2. A positive depth in the run
    // description wins over the tuned one, as 12 tuned with 8 described gives 0; a description of
    // 0 or -1 falls back to the tuned depth.
    for (const Row &row : rows)
    {
        In().tnr_top_i_tnr6_reg_tnr6_bpp_control_Info_type = row.tuned;
        In().output_bpp = row.tuned;
        rk_.bpp_info.in = row.descriptor;
        rk_.bpp_info.out = row.descriptor;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(P().input_bpp_code, row.code) << row.tuned << "/" << row.descriptor;
        EXPECT_EQ(P().output_bpp_code, row.code);
        EXPECT_EQ(P().bit_depth_code, row.code);
    }
}

// Strength works as a share of 128. A positive one pulls all three values towards 0, so 64 halves
// them. A negative one still lowers the motion value but raises the others towards their maximum:
// at -64, 512 goes halfway to 1024, which is 768, and 100 goes halfway to 255, which is 177.5 cut
// to 177.
TEST_F(Tnr6Test, LevelAndStrengthMoveTheCurves)
{
    In().blending_da_rec_sim_motion_y[1] = 1000;
    In().blending_da_winp_y[1] = 512;
    In().spatial_luma_denoise_control = 100;
    struct Row
    {
        int32_t level, strength, motion_y1, winp_y1, luma;
    } rows[] = {
        {0, 100, 1000, 512, 100}, // level 0 ignores the strength
        {1, 0, 1000, 512, 100},   {1, 64, 500, 256, 50},   {1, 128, 0, 0, 0},
        {1, -64, 500, 768, 177},  {1, -128, 0, 1024, 255},
    };
    for (const Row &row : rows)
    {
        context_->nr_setting.level = row.level;
        context_->nr_setting.strength = row.strength;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(P().motion.y1, row.motion_y1) << row.level << "/" << row.strength;
        EXPECT_EQ(P().winp.y1, row.winp_y1) << row.level << "/" << row.strength;
        EXPECT_EQ(P().spatial_luma_denoise_control, row.luma) << row.level << "/" << row.strength;
    }
}

// The kernels are symmetric, so a few coefficients describe them from the corner inwards. The six
// luma values fill one quadrant of the 5x5 kernel, with 1 in the corners and 6 in the centre; the
// three chroma values are corner, edge and centre of the 3x3 one. Distinct numbers show any
// misplaced tap.
TEST_F(Tnr6Test, SpatialKernelsFromTheirCoefficients)
{
    const int32_t luma[6] = {1, 2, 3, 4, 5, 6};
    const int32_t chroma[3] = {7, 8, 9};
    std::copy(luma, luma + 6, In().spatial_luma_kernel_coeffs);
    std::copy(chroma, chroma + 3, In().spatial_chroma_kernel_coeffs);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Table(P().spatial_luma_kernel, 25),
              (std::vector<int32_t>{1, 2, 3, 2, 1, 2, 4, 5, 4, 2, 3, 5, 6, 5, 3, 2, 4, 5, 4, 2, 1, 2, 3, 2, 1}));
    EXPECT_EQ(Table(P().spatial_chroma_kernel, 9), (std::vector<int32_t>{7, 8, 7, 8, 9, 8, 7, 8, 7}));
}

TEST_F(Tnr6Test, CurveSlopesOffsetsAndEqualKnots)
{
    const int32_t x[3] = {10, 74, 127};
    const int32_t y[3] = {600, 100, 100};
    std::copy(x, x + 3, In().blending_da_rec_sim_motion_x);
    std::copy(y, y + 3, In().blending_da_rec_sim_motion_y);
    // Two equal knots make a flat piece.
    const int32_t sx[3] = {50, 50, 114};
    const int32_t sy[3] = {0, 200, 1000};
    std::copy(sx, sx + 3, In().blending_da_rec_sim_static_x);
    std::copy(sy, sy + 3, In().blending_da_rec_sim_static_y);
    ASSERT_EQ(Run(), 0);
    // Falling: the slope clamps to 0 while the offset keeps the value at 0 of the falling line.
    EXPECT_EQ(P().motion.slope0, 0);
    // The line falls by 500 over 64 steps, 7.8125 per step, so carried back from x = 10 to 0 it
    // reaches 600 + 78.125, stored as 678.
    EXPECT_EQ(P().motion.offset, 678);
    EXPECT_EQ(P().motion.x0, 10);
    EXPECT_EQ(P().motion.y1, 100);
    EXPECT_EQ(P().static_curve.slope0, 0);
    // The second piece rises by 800 over 64 steps. That is 12.5 per step, stored as 64 times as
    // much.
    EXPECT_EQ(P().static_curve.slope1, 800);
    EXPECT_EQ(P().static_curve.offset, 0);
}

// The thresholds are in thousandths, so 300 and 800 stand for 0.3 and 0.8, and the gain is in
// hundredths, so 200 stands for 2. The motion value changes only above its threshold, and the
// static value grows only while the still fraction is below its own. One fraction outside 0 to 1
// turns off both corrections: with 1.5 and 0.0 the static value would otherwise double. Each row
// starts from 1000 and 400 again, so a run must not change the tuned input.
TEST_F(Tnr6Test, SceneChangeCorrection)
{
    context_->tnr_6_0_scd.use_scd = 1;
    context_->tnr_6_0_scd.scd_motion_pixels_threshold = 300;
    context_->tnr_6_0_scd.scd_static_pixels_threshold = 800;
    context_->tnr_6_0_scd.scd_max_tnr6_gain = 200;
    In().blending_da_rec_sim_motion_y[1] = 1000;
    In().blending_da_rec_sim_static_y[1] = 400;
    struct Row
    {
        float moving, still;
        int32_t motion_y1, static_y1;
    } rows[] = {
        {0.5f, 0.4f, 500, 600},   // both: motion halved; k = (1 - 2) x 0.4 / 0.8 + 2 = 1.5
        {0.3f, 0.9f, 1000, 400},  // moving at the threshold, static above it: nothing
        {1.5f, 0.0f, 1000, 400},  // outside 0..1: nothing
        {-0.1f, 0.0f, 1000, 400}, // outside 0..1: nothing
        {0.0f, 0.0f, 1000, 800},  // k = 2
    };
    for (const Row &row : rows)
    {
        float fractions[2] = {row.moving, row.still};
        ASSERT_EQ(Run(nullptr, nullptr, fractions), 0);
        EXPECT_EQ(P().motion.y1, row.motion_y1) << row.moving << "/" << row.still;
        EXPECT_EQ(P().static_curve.y1, row.static_y1) << row.moving << "/" << row.still;
    }
}

TEST_F(Tnr6Test, IrModelGainRaisesTheRecSimCurves)
{
    struct Entry
    {
        uint32_t width, height;
        uint16_t sigma, offset, max, base;
    };
    static_assert(sizeof(Entry) == 16);
    Entry entries[3] = {{15, 9, 1, 100, 256, 271}, {15, 9, 1, 50, 256, 271}, {15, 9, 1, 20, 256, 271}};
    // The model is passed as plain bytes, and the fields are placed by offset with memcpy: the
    // entry count at 16, the pointer to the entries at 24 and the floats from 32 on. Only the
    // address of entries is stored, so the array has to stay alive through all the runs.
    std::array<uint8_t, 72> model{};
    const uint32_t count = 3;
    std::memcpy(model.data() + 16, &count, sizeof(count));
    const Entry *p = entries;
    std::memcpy(model.data() + 24, &p, sizeof(p));
    const float z = 20.0f, q = 40.0f, k = 1.0f, top = 50.0f;
    std::memcpy(model.data() + 32, &z, 4);
    std::memcpy(model.data() + 48, &q, 4);
    std::memcpy(model.data() + 60, &k, 4);
    std::memcpy(model.data() + 64, &top, 4);
    context_->exposure.analog_gain[0] = 4.0f;
    context_->exposure.digital_gain[0] = 1.0f;
    In().blending_da_rec_sim_motion_y[1] = 200;
    In().blending_da_rec_sim_static_y[1] = 300;
    // A = (100 - 20) / 40 + 1 = 3, G = 0.5: gain 1.5 x 2 + 1 = 4.
    ASSERT_EQ(Run(nullptr, model.data()), 0);
    // 200 times the gain of 4 is 800, while 300 times 4 would be 1200 and is held at 1024.
    EXPECT_EQ(P().motion.y1, 800);
    EXPECT_EQ(P().static_curve.y1, 1024);
    // The top value at or below the threshold leaves A at 1.
    const float low = 40.0f;
    std::memcpy(model.data() + 64, &low, 4);
    ASSERT_EQ(Run(nullptr, model.data()), 0);
    EXPECT_EQ(P().motion.y1, 200);
    // No entry array: no gain.
    std::memset(model.data() + 24, 0, 8);
    // The top value goes back to 50, above the threshold, so that the missing array is the only
    // reason for the absent gain.
    std::memcpy(model.data() + 64, &top, 4);
    ASSERT_EQ(Run(nullptr, model.data()), 0);
    EXPECT_EQ(P().motion.y1, 200);
}

// A disabled run and a tuned bypass must give the same neutral record. Both kernels have 255 in
// the centre and 0 elsewhere, so no neighbouring pixel contributes. The sizes, depth codes and
// knot positions are still filled in from the inputs.
TEST_F(Tnr6Test, DisabledOrBypassedWritesTheNeutralValues)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        out_.fill(kPatternWord);
        rk_.enable = variant == 0 ? 0 : 1;
        In().bypass = variant == 0 ? 0 : 1;
        ASSERT_EQ(Run(), 0);
        std::vector<int32_t> luma(25, 0), chroma(9, 0);
        luma[12] = 255;
        chroma[4] = 255;
        EXPECT_EQ(Table(P().spatial_luma_kernel, 25), luma);
        EXPECT_EQ(Table(P().spatial_chroma_kernel, 9), chroma);
        EXPECT_EQ(P().motion.x1, In().blending_da_rec_sim_motion_x[1]);
        EXPECT_EQ(P().motion.slope0, 0);
        EXPECT_EQ(P().static_curve.y1, 0);
        EXPECT_EQ(P().winp.offset, 1024);
        EXPECT_EQ(P().winp.y1, 1024);
        EXPECT_EQ(Table(P().sharpening_kernel, 6), std::vector<int32_t>(6, 0));
        EXPECT_EQ(out_[0], kPatternWord); // bypass word unchanged
        EXPECT_EQ(P().output_width, 1920);
        EXPECT_EQ(P().output_height_b, 1080);
        EXPECT_EQ(P().input_bpp_code, 2);
        EXPECT_EQ(P().spatial_luma_denoise_control, 64);
        EXPECT_EQ(P().sharpening_fixed_a, 10);
    }
    // The normal run afterwards does write the bypass word, which the neutral path leaves alone.
    In().bypass = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(P().bypass, 0);
    EXPECT_EQ(P().reserved[1], 0);
}

// Leaves out one required argument at a time: the mrc input, the tuned input and the output.
TEST_F(Tnr6Test, MissingRequiredInputsRefuseTheRun)
{
    EXPECT_EQ(
        ka_pal_compute_tnr_6_0(&rk_, nullptr, &In(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, out_.data()),
        -1);
    EXPECT_EQ(ka_pal_compute_tnr_6_0(&rk_, &context_->mrc_1_0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, out_.data()),
              -1);
    EXPECT_EQ(ka_pal_compute_tnr_6_0(&rk_, &context_->mrc_1_0, &In(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
              -1);
    // The refused runs have not written to the record, as this word still holds the pattern from
    // SetUp.
    EXPECT_EQ(out_[1], kPatternWord);
    // Without a run kernel: no size, the tuned codes; every optional input may be absent.
    ASSERT_EQ(ka_pal_compute_tnr_6_0(nullptr, &context_->mrc_1_0, &In(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, out_.data()),
              0);
    EXPECT_EQ(P().output_width, 0);
    // Without the oscillation input the limit comes from the tuned value.
    EXPECT_EQ(P().sharpening_undershoot_limit, In().sharpening_osc_limit);
}

// The threshold places a ramp from 0 to 1024, and the knots after it are spread evenly up to 4095.
// Slopes are stored times 1024: for 2000 the ramp runs from 95 to 505, and 1024 x 1024 / 410 gives
// 2558. A ramp that would start below 0 begins at 0, as for 1000. The extremes 0 and 4095 have no
// ramp but even steps of 819 and a constant 1024 or 0.
TEST_F(Tnr6Test, ThresholdTables)
{
    struct Row
    {
        int32_t threshold;
        std::array<int32_t, 6> x;
        std::array<int32_t, 5> slope;
        std::array<int32_t, 5> y;
    } rows[] = {
        {2000, {0, 95, 505, 1702, 2898, 4095}, {0, 2558, 0, 0, 0}, {0, 0, 1024, 1024, 1024}},
        {1000, {0, 355, 1290, 2225, 3160, 4095}, {2954, 0, 0, 0, 0}, {0, 1024, 1024, 1024, 1024}},
        {0, {0, 819, 1638, 2457, 3276, 4095}, {0, 0, 0, 0, 0}, {1024, 1024, 1024, 1024, 1024}},
        {4095, {0, 819, 1638, 2457, 3276, 4095}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Row &row : rows)
    {
        const ka_pal_tnr6_table t = ka_pal_tnr6_threshold_table(row.threshold);
        EXPECT_EQ(Table(t.x, 6), std::vector<int32_t>(row.x.begin(), row.x.end())) << row.threshold;
        EXPECT_EQ(Table(t.slope, 5), std::vector<int32_t>(row.slope.begin(), row.slope.end())) << row.threshold;
        EXPECT_EQ(Table(t.y, 5), std::vector<int32_t>(row.y.begin(), row.y.end())) << row.threshold;
    }
    In().sharpening_threshold = 2000;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(P().threshold_lut.slope[1], 2558);
}

// The counterpart with a falling ramp, from 1024 to 0. For 4000 it takes the last piece, from 3795
// to 4095, and -1024 x 1024 / 300 gives -3495; the knots before it divide 0 to 3794 into even
// steps. For 100 the ramp starts at 0, and for 0 the table is flat at 0.
TEST_F(Tnr6Test, EdgeTables)
{
    struct Row
    {
        int32_t sensitivity;
        std::array<int32_t, 6> x;
        std::array<int32_t, 5> slope;
        std::array<int32_t, 5> y;
    } rows[] = {
        {4000, {949, 1897, 2846, 3794, 3795, 4095}, {0, 0, 0, 0, -3495}, {1024, 1024, 1024, 1024, 1024}},
        {0, {0, 819, 1638, 2457, 3276, 4095}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {2000, {0, 1795, 2205, 2835, 3465, 4095}, {0, -2558, 0, 0, 0}, {1024, 1024, 0, 0, 0}},
        {100, {0, 305, 1253, 2200, 3148, 4095}, {-3438, 0, 0, 0, 0}, {1024, 0, 0, 0, 0}},
    };
    for (const Row &row : rows)
    {
        const ka_pal_tnr6_table t = ka_pal_tnr6_edge_table(row.sensitivity);
        EXPECT_EQ(Table(t.x, 6), std::vector<int32_t>(row.x.begin(), row.x.end())) << row.sensitivity;
        EXPECT_EQ(Table(t.slope, 5), std::vector<int32_t>(row.slope.begin(), row.slope.end())) << row.sensitivity;
        EXPECT_EQ(Table(t.y, 5), std::vector<int32_t>(row.y.begin(), row.y.end())) << row.sensitivity;
    }
    In().sharpening_osc_texture_edge_sensitivity = 4000;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(P().edge_lut.slope[4], -3495);
    // The record holds the edge table twice, and both copies must agree byte for byte.
    EXPECT_EQ(std::memcmp(&P().edge_lut, &P().edge_lut_b, sizeof(ka_pal_tnr6_table)), 0);
    EXPECT_EQ(Table(P().fixed_lut.x, 6), (std::vector<int32_t>{0, 32, 1376, 2719, 4063, 4095}));
    EXPECT_EQ(P().fixed_lut.y[4], 1024);
}

TEST_F(Tnr6Test, SharpeningKernelAndScalars)
{
    struct Row
    {
        int32_t radius;
        std::array<int32_t, 6> taps;
    } rows[] = {
        {5000, {188, -30, -13, -2, -1, 0}},
        {10000, {232, -17, -14, -9, -7, -4}},
        {22937, {244, -11, -11, -10, -10, -9}},
        {328, {0, 0, 0, 0, 0, 0}},
    };
    In().sharpening_enable = 1;
    In().sharpening_amount = 1000;
    for (const Row &row : rows)
    {
        In().sharpening_radius = row.radius;
        ASSERT_EQ(Run(), 0);
        const int32_t *k = P().sharpening_kernel;
        EXPECT_EQ(Table(k, 6), std::vector<int32_t>(row.taps.begin(), row.taps.end())) << row.radius;
    }
    // The six taps describe a symmetric 5x5 kernel in which they occur 1, 4, 4, 4, 8 and 4 times,
    // 25 in all. The weighted sum must be exactly 0 so that a flat area gets no sharpening: for
    // radius 5000 it is 188 - 120 - 52 - 8 - 8 - 0. Rounding each tap on its own could miss this,
    // hence the sweep over many radii.
    for (int32_t radius = 328; radius <= 22937; radius += 97)
    {
        In().sharpening_radius = radius;
        ASSERT_EQ(Run(), 0);
        const int32_t *k = P().sharpening_kernel;
        ASSERT_EQ(k[0] + 4 * k[1] + 4 * k[2] + 4 * k[3] + 8 * k[4] + 4 * k[5], 0) << radius;
    }
    EXPECT_EQ(P().sharpening_amount_a, 160);
    EXPECT_EQ(P().sharpening_amount_b, 160);
    // The radius and amount stay set, so the zero kernel comes from the switch alone.
    In().sharpening_enable = 0;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Table(P().sharpening_kernel, 6), std::vector<int32_t>(6, 0));
}

TEST_F(Tnr6Test, OscillationLimitsComeFromTheirInputWhenValid)
{
    In().sharpening_osc_limit = 1000;
    context_->tnr_6_0_osc.osc_limit_overshoot = 2000;
    context_->tnr_6_0_osc.osc_limit_undershoot = 3000;
    struct Row
    {
        int32_t valid, overshoot, undershoot;
    } rows[] = {{0, 1000, 1000}, {1, 2000, 3000}, {2, 1000, 1000}};
    // Only the value 1 counts as valid; 2 falls back to the tuned limit just as 0 does. The
    // fallback uses the one tuned limit for both directions, whereas the separate input can set
    // them apart.
    for (const Row &row : rows)
    {
        context_->tnr_6_0_osc.is_valid = row.valid;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(P().sharpening_overshoot_limit, row.overshoot) << row.valid;
        EXPECT_EQ(P().sharpening_undershoot_limit, row.undershoot) << row.valid;
    }
}

} // namespace

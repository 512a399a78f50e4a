// The HDR companding kernels: hdr_pwldecomp_1's segment tables, the square-root stages, linearization2hdr's knot
// sets, and decompand_1_0's fixed curve.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// Marks words that a kernel has not written. The payload vectors are longer than what the kernels
// fill, so the words behind the end also serve as guards.
constexpr int32_t fill_word = 0x5A5A5A5A;

// hdr_pwldecomp_1 payload words.
constexpr size_t pwl_shift = 0, pwl_offset = 1, pwl_left = 65, pwl_residual = 129, pwl_use64 = 193, pwl_msb = 194;

// Holds a default curve and a payload vector with two spare words after the last field at 194.
// Tests change single fields of in and read w after run.
struct PwlFixture : ::testing::Test
{
    ka_isp_vyr_run_kernels rk{};
    ka_pal_hdr_pwldecomp_1_input in{};
    std::vector<int32_t> w = std::vector<int32_t>(197, fill_word);
    void SetUp() override
    {
        rk.enable = 1;
        ka_pal_set_input_defaults_hdr_pwldecomp_1(&in);
    }
    // Refills w first, so no word can pass a check on the strength of an earlier call. Without a
    // record the kernel works at 12 bits.
    int32_t run(const ka_cmc_color_filter_record *cfa = nullptr)
    {
        std::fill(w.begin(), w.end(), fill_word);
        return ka_pal_compute_hdr_pwldecomp_1(&rk, const_cast<ka_cmc_color_filter_record *>(cfa), &in, w.data());
    }
    std::vector<int32_t> range(size_t table, size_t from, size_t to) const
    {
        return std::vector<int32_t>(w.begin() + table + from, w.begin() + table + to);
    }
    // Expects the pass-through payload: no offsets and one constant left shift in the 32 active
    // segments. The first word is the shift that takes the segment number from the top 5 bits of
    // the input, so 12 bits give 7.
    void expectBypass(int32_t bits, int32_t left = 0)
    {
        EXPECT_EQ(w[pwl_shift], bits - 5);
        EXPECT_EQ(range(pwl_offset, 0, 64), std::vector<int32_t>(64, 0));
        EXPECT_EQ(range(pwl_left, 0, 32), std::vector<int32_t>(32, left));
        EXPECT_EQ(range(pwl_left, 32, 64), std::vector<int32_t>(32, 0));
        EXPECT_EQ(range(pwl_residual, 0, 64), std::vector<int32_t>(64, 0));
        EXPECT_EQ(w[pwl_use64], 0);
        EXPECT_EQ(w[pwl_msb], 0);
    }
};

// A 12-bit input has 32 segments of 128 codes, so the knots 512, 1408 and 2176 fall on segments 4,
// 11 and 17. The alignment adds 10 to slope shifts of 2, 4, 6 and 9. The offsets keep the curve
// continuous: at 512, both 512 << 2 and (512 - 384) << 4 give 2048.
TEST_F(PwlFixture, DefaultsGiveFourSegmentRanges)
{
    // Called directly with a null input, so the kernel has to supply the default curve itself.
    ASSERT_EQ(ka_pal_compute_hdr_pwldecomp_1(&rk, nullptr, nullptr, w.data()), 0);
    EXPECT_EQ(w[pwl_shift], 7);
    std::vector<int32_t> offsets(64, 0), shifts(64, 0);
    for (int j = 0; j < 32; ++j)
    {
        offsets[j] = j < 4 ? 0 : j < 11 ? 384 : j < 17 ? 1152 : 2048;
        shifts[j] = j < 4 ? 12 : j < 11 ? 14 : j < 17 ? 16 : 19;
    }
    EXPECT_EQ(range(pwl_offset, 0, 64), offsets);
    EXPECT_EQ(range(pwl_left, 0, 64), shifts);
    EXPECT_EQ(range(pwl_residual, 0, 64), std::vector<int32_t>(64, 0));
    EXPECT_EQ(w[pwl_use64], 0);
    EXPECT_EQ(w[pwl_msb], 10);
    EXPECT_EQ(w[195], fill_word);
}

// Segments are now 64 codes wide, so the knot at 512 moves from segment 4 to segment 8 and the
// index shift drops from 7 to 6.
TEST_F(PwlFixture, SixtyFourSegments)
{
    in.use64 = 1;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[pwl_shift], 6);
    EXPECT_EQ(w[pwl_offset + 7], 0);
    EXPECT_EQ(w[pwl_offset + 8], 384);
    EXPECT_EQ(w[pwl_left + 63], 19);
    EXPECT_EQ(w[pwl_use64], 1);
}

// Knots must be multiples of the segment width, rise and stay within 2^12. A slope shift of 17
// fails for another reason: at 2176 the curve has reached 65536, and 65536 / 2^17 = 0.5 would make
// the offset fractional. In all these cases the call still returns 0 and passes the input through.
TEST_F(PwlFixture, RejectedCurvesBypass)
{
    struct Case
    {
        int32_t k0, k1, k2;
        int32_t s3;
    };
    const Case cases[] = {
        {512, 1400, 2176, 9}, // 1400 is no multiple of 128
        {-128, 1408, 2176, 9}, {512, 384, 2176, 9}, {512, 1408, 1280, 9}, {512, 1408, 4224, 9}, // past 2^12
        {512, 1408, 2176, 17},                                                                  // a residual
    };
    for (const Case &c : cases)
    {
        in.knots[0] = c.k0;
        in.knots[1] = c.k1;
        in.knots[2] = c.k2;
        in.slope_shifts[3] = c.s3;
        ASSERT_EQ(run(), 0);
        expectBypass(12);
    }
    // The last case left 512 and 1408 in the first two knots, so restoring these two fields is
    // enough for a valid curve.
    in.knots[2] = 4096; // the top itself is allowed
    in.slope_shifts[3] = 9;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[pwl_msb], 10);
}

// The alignment A is MSBalign - 20 with decompression, because the curve ends at 2^20, and
// MSBalign - 12 without it. A negative A rejects the curve in the first case and is held at 0 in
// the second.
TEST_F(PwlFixture, AlignmentShift)
{
    in.MSBalign = 16; // 16 - 20 < 0
    ASSERT_EQ(run(), 0);
    expectBypass(12);
    in.decompress_enable = 0; // 16 - 12
    ASSERT_EQ(run(), 0);
    expectBypass(12, 4);
    in.MSBalign = 0;
    ASSERT_EQ(run(), 0);
    expectBypass(12, 0);
    // Every left shift stays within 0..31: s3 + A = 31 is built, 32 is not.
    in.decompress_enable = 1;
    // The largest shift is now 16 + (35 - 20) = 31; raising MSBalign to 36 makes it 32, which is
    // out of range for a 32-bit word.
    in.slope_shifts[3] = 16;
    in.MSBalign = 35;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[pwl_left + 31], 31);
    EXPECT_EQ(w[pwl_msb], 15);
    in.MSBalign = 36;
    ASSERT_EQ(run(), 0);
    expectBypass(12);
    in.MSBalign = 30;
    // Here A is 10 and the last shift is only 26, so the first slope alone, 40 + 10, causes the
    // rejection.
    in.slope_shifts[0] = 40;
    ASSERT_EQ(run(), 0);
    expectBypass(12);
}

TEST_F(PwlFixture, DisabledAndRecordDepth)
{
    ka_cmc_color_filter_record cfa{};
    // The record's depth replaces the 12-bit assumption even in bypass, so the index shift becomes
    // 14 - 5 = 9.
    cfa.param_b = 14;
    in.enable = 0;
    ASSERT_EQ(run(&cfa), 0);
    expectBypass(14);
    in.enable = 1;
    rk.enable = 0;
    ASSERT_EQ(run(), 0);
    expectBypass(12);
}

TEST_F(PwlFixture, MissingRunKernelOrOutput)
{
    LogCapture capture;
    EXPECT_EQ(ka_pal_compute_hdr_pwldecomp_1(nullptr, nullptr, &in, w.data()), -1);
    EXPECT_EQ(w[0], fill_word);
    EXPECT_EQ(ka_pal_compute_hdr_pwldecomp_1(&rk, nullptr, &in, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: HDR_PWLDecomp_1 ERROR: Necessary input not provided!");
}

TEST(SqrtComp, TwoIsAnOnOffWord)
{
    ka_isp_vyr_run_kernels rk{};
    ka_pal_hdr_sqrtcomp_2_input in{};
    // The columns are the run kernel's enable, the input's enable and the expected word. The word
    // is a bypass flag: it is 0 only when both enables are set.
    const int32_t table[4][3] = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {0, 0, 1}};
    for (const auto &row : table)
    {
        rk.enable = row[0];
        in.SQRTcomp_enable = row[1];
        uint32_t out[2] = {7, 7};
        ASSERT_EQ(ka_pal_compute_hdr_sqrtcomp_2(&rk, &in, out), 0);
        EXPECT_EQ(out[0], static_cast<uint32_t>(row[2]));
        // The second element guards the end of the one-word payload.
        EXPECT_EQ(out[1], 7u);
    }
    LogCapture capture;
    EXPECT_EQ(ka_pal_compute_hdr_sqrtcomp_2(nullptr, &in, nullptr), -1);
    EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: HDR_SQRTComp_2 ERROR: Necessary input not provided!");
}

TEST(SqrtComp, ThreeTablesOrDisabledValues)
{
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    ka_pal_hdr_sqrtcomp_3_input in{};
    std::vector<uint32_t> w(389, 0xA5A5A5A5u);
    ASSERT_EQ(ka_pal_compute_hdr_sqrtcomp_3(&rk, &in, w.data()), 0);
    // The payload is a bypass word, three tables of 128 entries, three scalars at 385 to 387 and a
    // guard word at 388.
    const uint32_t *inv = &w[1], *step = &w[129], *start = &w[257];
    EXPECT_EQ(w[0], 0u);
    EXPECT_EQ(inv[31], 0u);
    // From entry 32 on the values are 2^33 / sqrt(j): for j = 36 that is 8589934592 / 6 =
    // 1431655765. Entries below 32 are zero.
    EXPECT_EQ(inv[32], 1518500250u);
    EXPECT_EQ(inv[36], 1431655765u);
    EXPECT_EQ(inv[127], 762233438u);
    // The step is the drop to the next entry divided by 2^17. From entry 64 to 65 the value falls
    // by about 8.29 million, which gives 63.
    EXPECT_EQ(step[32], 177u);
    EXPECT_EQ(step[64], 63u);
    EXPECT_EQ(step[127], 23u);
    // Intervals are 2^24 wide, so entry 32 starts at 32 * 2^24 = 536870912. The scalar 24 at word
    // 385 is the matching shift.
    EXPECT_EQ(start[32], 536870912u);
    EXPECT_EQ(start[100], 1677721600u);
    EXPECT_EQ(start[127], 2130706432u);
    EXPECT_EQ((std::vector<uint32_t>{w[385], w[386], w[387]}), (std::vector<uint32_t>{24, 7, 2147483647}));
    EXPECT_EQ(w[388], 0xA5A5A5A5u);

    std::vector<uint32_t> off(389, 0);
    off[0] = 1;
    off[385] = 30;
    off[386] = 15;
    off[387] = 2147483647;
    off[388] = 0xA5A5A5A5u;
    for (int32_t enable : {0, 2}) // bit 0 of the enable word
    {
        rk.enable = enable;
        ASSERT_EQ(ka_pal_compute_hdr_sqrtcomp_3(&rk, &in, w.data()), 0);
        // w still holds the tables of the first run, so equality also shows that the disabled path
        // clears them. An enable of 2 counts as off.
        EXPECT_EQ(w, off) << enable;
    }
    rk.enable = 1;
    in.bypass = 1;
    ASSERT_EQ(ka_pal_compute_hdr_sqrtcomp_3(&rk, &in, w.data()), 0);
    EXPECT_EQ(w, off);
    LogCapture capture;
    // A missing run kernel returns 32 here, where the second version of this stage returns -1.
    EXPECT_EQ(ka_pal_compute_hdr_sqrtcomp_3(nullptr, &in, w.data()), 32);
    EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: HDR SQRT COMP_3 ERROR: Necessary input not provided!");
}

// linearization2hdr payload words.
constexpr size_t hdr_knots = 1, hdr_x = 513, hdr_index = 529, hdr_step = 545, hdr_slopes = 561, hdr_param = 1073;

// Supplies a valid value for each input of the kernel, with default gains and exposure. Unlike the
// other fixture, run does not refill w, so tests that look for untouched words must do it
// themselves.
struct HdrFixture : ::testing::Test
{
    ka_isp_vyr_run_kernels rk{};
    ka_cmc_color_filter_record cfa{};
    ka_pal_black_level_input black{};
    ka_pal_black_level_2_input hdr_black{};
    ka_pal_wb_gains_input wb{};
    ka_pal_exposure_input exposure{};
    ka_pal_linearization2hdr_input in{};
    std::vector<int32_t> w = std::vector<int32_t>(1091, fill_word);
    void SetUp() override
    {
        rk.enable = 1;
        ka_pal_set_input_defaults_wb_gains(&wb);
        ka_pal_set_input_defaults_exposure(&exposure);
    }
    int32_t run()
    {
        return ka_pal_compute_linearization2hdr(&rk, &cfa, &black, &hdr_black, &wb, &exposure, &in, w.data());
    }
    // Four channels of 128 entries lie one after another; the slopes use the same layout.
    int32_t knot(uint32_t channel, uint32_t i) const
    {
        return w[hdr_knots + 128 * channel + i];
    }
    int32_t slope(uint32_t channel, uint32_t i) const
    {
        return w[hdr_slopes + 128 * channel + i];
    }
};

// Values are scaled so that 2^20 maps to 2^30, a factor of 1024. The last knot is therefore
// 1046997 * 1024, which still fits a signed 32-bit word.
TEST_F(HdrFixture, TwentyBitSet)
{
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[0], fill_word); // not written on the computed path
    EXPECT_EQ(knot(0, 127), 1046997 * 1024);
    EXPECT_EQ(knot(3, 9), 613 * 1024);
    EXPECT_EQ(slope(0, 0), 16 * 1024);
    EXPECT_EQ(slope(0, 125), 16 * 1024); // the last slope (16) bounds every slope of this set
    EXPECT_EQ(slope(3, 127), 16 * 1024);
    EXPECT_EQ(std::vector<int32_t>(w.begin() + hdr_x, w.begin() + hdr_x + 8),
              (std::vector<int32_t>{0, 1152, 1184, 1472, 1504, 1792, 1824, 32767}));
    EXPECT_EQ(w[hdr_index + 6], 56);
    EXPECT_EQ(w[hdr_step + 2], 5);
    EXPECT_EQ(w[hdr_step + 7], 0);
    EXPECT_EQ(w[hdr_param + 6], 4);
    EXPECT_EQ(w[hdr_param + 7], 0);
    EXPECT_EQ(w[1090], fill_word);
}

// The 16-bit set maps 2^16 to 2^30, a factor of 16384. The ratios used here fit q = ratio / 16,
// held at 1: both 16 and 32 give 1 and 8 gives 0.5.
TEST_F(HdrFixture, SixteenBitSetAndExposureRatio)
{
    in.pwl_type = 1;
    exposure.exposure_ratios[0] = 32.0f; // q = 1
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(knot(0, 127), 63488 * 16384);
    EXPECT_EQ(knot(0, 16), 512 * 16384);
    EXPECT_EQ(slope(0, 127), 512 * 16384);
    EXPECT_EQ(w[hdr_x + 6], 3072);
    exposure.exposure_ratios[0] = 8.0f; // q = 0.5 halves the upper bounds
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(knot(0, 127), 63488 * 8192);
    // q lowers the upper bounds, not the curve: knot 64 lies under the halved bound and keeps its
    // value, while knot 127 is cut to half.
    EXPECT_EQ(knot(0, 64), 8192 * 16384);
    EXPECT_EQ(slope(0, 127), 512 * 8192);
    // 256 * 16384 equals 512 * 8192, so entry 111 just meets the halved bound and entry 112 is the
    // first one limited by it.
    EXPECT_EQ(slope(0, 111), 256 * 16384); // on the bound itself
    EXPECT_EQ(slope(0, 112), 512 * 8192);
}

TEST_F(HdrFixture, TypeTwoHalvesTheBlackLevels)
{
    in.pwl_type = 2;
    exposure.exposure_ratios[0] = 16.0f;
    black.cc1 = black.cc2 = black.cc3 = black.cc4 = 1024.0f; // 512 after halving
    ASSERT_EQ(run(), 0);
    // s = 32768 / (65536 - 512); knot 16 lies on the black level.
    EXPECT_EQ(knot(0, 16), 0);
    // Adding 32512, half of the divisor 65024, rounds to nearest: 512 * 32768 / 65024 = 258.02
    // becomes 258, and the sign is applied afterwards.
    EXPECT_EQ(knot(0, 0), -(512 * 32768 + 32512) / 65024); // R(-512 x s) = -258
    EXPECT_EQ(knot(0, 0), -258);
}

// Four different black levels make the mapping visible, since the first knot of a channel is its
// negated black level times the scale. Codes 4 and 7 are outside the four known orders and behave
// like code 0.
TEST_F(HdrFixture, ColourOrderPicksTheBlackLevels)
{
    in.pwl_type = 1;
    exposure.exposure_ratios[0] = 16.0f;
    black.cc1 = 1.0f;
    black.cc2 = 2.0f;
    black.cc3 = 3.0f;
    black.cc4 = 4.0f;
    struct Case
    {
        uint16_t code;
        float gr, r, b, gb;
    };
    const Case cases[] = {{0, 1, 2, 3, 4}, {1, 2, 1, 4, 3}, {2, 3, 4, 1, 2},
                          {3, 4, 3, 2, 1}, {7, 1, 2, 3, 4}, {4, 1, 2, 3, 4}};
    for (const Case &c : cases)
    {
        cfa.color_order = c.code;
        ASSERT_EQ(run(), 0);
        const float s = 1073741824.0f / (65536.0f - 1.0f);
        // Subtracting 0.5 before the cast rounds negative values to nearest, because the cast
        // truncates toward zero: -16384.25 - 0.5 becomes -16384.
        EXPECT_EQ(knot(0, 0), static_cast<int32_t>(-c.gr * s - 0.5f)) << c.code;
        EXPECT_EQ(knot(1, 0), static_cast<int32_t>(-c.r * s - 0.5f)) << c.code;
        EXPECT_EQ(knot(2, 0), static_cast<int32_t>(-c.b * s - 0.5f)) << c.code;
        EXPECT_EQ(knot(3, 0), static_cast<int32_t>(-c.gb * s - 0.5f)) << c.code;
    }
}

// The red and blue gains multiply both knots and slopes of their channels, while channels 0 and 3
// stay equal. The upper bound is not scaled, so the last red knot stays at 63488 * 16384 instead
// of doubling.
TEST_F(HdrFixture, GainsScaleRedAndBlue)
{
    in.pwl_type = 1;
    exposure.exposure_ratios[0] = 16.0f;
    wb.r = 2.0f;
    wb.b = 0.5f;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(knot(1, 16), 2 * 512 * 16384);
    EXPECT_EQ(knot(2, 16), 512 * 8192);
    EXPECT_EQ(slope(1, 0), 2 * 16 * 16384);
    EXPECT_EQ(slope(2, 0), 8 * 16384);
    EXPECT_EQ(slope(3, 0), slope(0, 0));
    EXPECT_EQ(knot(1, 127), 63488 * 16384); // limited by h1
}

TEST_F(HdrFixture, BypassAndMissingArguments)
{
    in.bypass = 1;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[0], 1);
    // Bypass sets the first word and zeroes the rest of the payload up to word 1088; word 1089
    // lies behind it and stays untouched.
    EXPECT_TRUE(std::all_of(w.begin() + 1, w.begin() + 1089, [](int32_t v) { return v == 0; }));
    EXPECT_EQ(w[1089], fill_word);
    in.bypass = 0;
    rk.enable = 0;
    std::fill(w.begin(), w.end(), fill_word);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[1088], 0);

    LogCapture capture;
    // Without this refill the 1 from the disabled run would hide whether the failing calls had
    // written anything.
    std::fill(w.begin(), w.end(), fill_word);
    EXPECT_EQ(ka_pal_compute_linearization2hdr(&rk, &cfa, &black, nullptr, &wb, &exposure, &in, w.data()), 32);
    EXPECT_EQ(ka_pal_compute_linearization2hdr(nullptr, &cfa, &black, &hdr_black, &wb, &exposure, &in, w.data()), 32);
    EXPECT_EQ(w[0], fill_word);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: LINEARIZATION 2 HDR: ERROR: Necessary input not provided!");
}

// The zeros need both arguments present and a cleared run kernel enable. If either argument is
// null the fixed curve is written, even though rk.enable is 0 in those cases.
TEST(Decompand, FixedCurveOrZeros)
{
    std::vector<int32_t> curve(40, 0);
    ka_pal_set_output_defaults_decompand_1_0(curve.data());
    EXPECT_EQ(curve[0], 1);
    EXPECT_EQ(curve[15], 0);  // first output value
    EXPECT_EQ(curve[27], 64); // first slope, 1.0 in Q6
    EXPECT_EQ(curve[14], 32767);
    const std::vector<int32_t> zeros(40, 0);
    ka_isp_vyr_run_kernels rk{};
    ka_pal_decompand_input enable{};
    struct Case
    {
        bool descriptor, input;
        int32_t enable;
        bool disabled;
    };
    const Case cases[] = {{false, false, 0, false},
                          {true, false, 0, false},
                          {false, true, 0, false},
                          {true, true, 0, true},
                          {true, true, 1, false}};
    for (const Case &c : cases)
    {
        rk.enable = c.enable;
        // One element more than the payload, so that a write past word 39 would show.
        std::vector<int32_t> out(41, fill_word);
        ASSERT_EQ(ka_pal_compute_decompand_1_0(c.descriptor ? &rk : nullptr, c.input ? &enable : nullptr, out.data()),
                  0);
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 40), c.disabled ? zeros : curve)
            << c.descriptor << c.input << c.enable;
        EXPECT_EQ(out[40], fill_word);
    }
    LogCapture capture;
    EXPECT_EQ(ka_pal_compute_decompand_1_0(&rk, &enable, nullptr), -1);
    EXPECT_EQ(g_lines.at(0), "REZIR: ERROR: decompand_1_0: no valid output pointer.");
}

} // namespace

// The legacy input scaler: ratio choice from the resolutions, averaging values, row tables by aliasing mode,
// white-balance gains and the green-gain fold, and the two kernels' limits.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_inputscaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Substring search over the captured lines, so a test names the telling part of a message and does
// not depend on a prefix or on values printed around it.
bool Logged(const std::string &text)
{
    return std::any_of(g_lines.begin(), g_lines.end(),
                       [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

// Holds one call's inputs together with its output record. The defaults are an enabled block,
// gains of 1 and aliasing mode 1, so a test changes just the fields it is about and may call Run
// again after further changes.
struct Scaler
{
    ka_isp_vyr_resolution_info res{};
    ka_isp_vyr_run_kernels rk{};
    ka_pal_vyr_inputscaler_input config{0, 0, 0, 1};
    ka_pal_wb_gains_input gains{1.0f, 1.0f, 1.0f, 1.0f};
    ka_pal_vyr_inputscaler_params p{};
    Scaler(int32_t in_w, int32_t in_h, int32_t out_w, int32_t out_h)
    {
        res.input_width = in_w;
        res.input_height = in_h;
        res.output_width = out_w;
        res.output_height = out_h;
        rk.enable = 1;
        // The descriptor points into this same object. A copied Scaler would still point at the
        // source's sizes, so tests construct each one in place.
        rk.resolution_info = &res;
    }
    // A false flag passes a null pointer for that input. Without a descriptor the kernel is
    // expected to give the pass-through record; without gains the filter row must come through
    // unfolded.
    int32_t Run(bool with_rk = true, bool with_gains = true)
    {
        // The record is refilled before each call, so a field the kernel fails to write shows up
        // as 0xA5 bytes and not as a plausible zero or a value from the previous run.
        std::memset(&p, 0xA5, sizeof(p));
        return ka_pal_compute_vyr_inputscaler(with_rk ? &rk : nullptr, &config, with_gains ? &gains : nullptr, &p);
    }
};

std::vector<int32_t> Row(const int32_t *row, size_t n)
{
    return std::vector<int32_t>(row, row + n);
}

// The pass-through record is fixed and does not follow the caller's sizes: 4208 comes back as the
// input width even when the test asked for 1920 or 0. block_bypass stays 0; the demosaic and
// scaler bits carry the bypass.
void ExpectBypassRecord(const ka_pal_vyr_inputscaler_params &p)
{
    EXPECT_EQ(p.block_bypass, 0u);
    EXPECT_EQ(p.demosaic_bypass, 1u);
    EXPECT_EQ(p.scaler_bypass, 1u);
    EXPECT_EQ(p.ratio_num[0], 6u);
    EXPECT_EQ(p.ratio_den[1], 13u);
    // The three norm fields act together as mult / 2^(shift + preshift), here 6 / 1024 = 0.00586,
    // close to 1 / 13² = 0.00592 for the denominator of 13.
    EXPECT_EQ(p.norm_mult, 6u);
    EXPECT_EQ(p.norm_shift, 6u);
    EXPECT_EQ(p.norm_preshift, 4u);
    EXPECT_EQ(p.input_width, 4208u);
    EXPECT_EQ(p.output_height, 1080u);
    EXPECT_EQ(p.output_width, 1920u);
    EXPECT_EQ(p.wb_gain_r, 4096u);
    EXPECT_EQ(p.wb_gain_b, 4096u);
    EXPECT_EQ(Row(p.filter_coef, 6), Row(ka_pal_inputscaler_filter[0], 6));
}

TEST(VyrInputScaler, TablesKeepTheFilterSums)
{
    for (int32_t r = 0; r < ka_pal_inputscaler_rows; ++r)
    {
        const int32_t *c = ka_pal_inputscaler_filter[r];
        // The taps fall into two groups that must have the same sum, or flat areas would change
        // level. For row 0: 4 * (162 - 2 * 17) = 512 and 460 + 4 * (64 - 67 + 16) = 512.
        EXPECT_EQ(4 * (c[1] + 2 * c[3]), 512) << r;
        EXPECT_EQ(c[0] + 4 * (c[2] + c[4] + c[5]), 512) << r;
        EXPECT_TRUE(std::is_sorted(ka_pal_inputscaler_table_a[r], ka_pal_inputscaler_table_a[r] + 16)) << r;
        // The reversed comparison checks for a non-increasing row, while table_a must be
        // non-decreasing. Equal neighbours pass in both.
        EXPECT_TRUE(std::is_sorted(ka_pal_inputscaler_table_e[r], ka_pal_inputscaler_table_e[r] + 16,
                                   [](int32_t a, int32_t b) { return a > b; }))
            << r;
    }
    EXPECT_EQ(Row(ka_pal_inputscaler_filter[0], 6), (std::vector<int32_t>{460, 162, 64, -17, -67, 16}));
    EXPECT_EQ(Row(ka_pal_inputscaler_filter[1], 6), (std::vector<int32_t>{344, 140, 64, -6, -32, 10}));
    EXPECT_EQ(Row(ka_pal_inputscaler_filter[2], 6), (std::vector<int32_t>{184, 122, 64, 3, 30, -12}));
    EXPECT_EQ(Row(ka_pal_inputscaler_filter[35], 6), (std::vector<int32_t>{384, 112, 64, 8, -80, 48}));
    EXPECT_EQ(Row(ka_pal_inputscaler_filter[36], 6), (std::vector<int32_t>{324, 140, 64, -6, -22, 5}));
    EXPECT_EQ(ka_pal_inputscaler_table_a[1][15], 32640);
}

TEST(VyrInputScaler, EveryFrameAndDegenerateSizesBypass)
{
    Scaler s(1920, 1080, 1920, 1080);
    // A red gain below 1 must be reported even when there is no descriptor, while the record still
    // carries 4096, which is a gain of 1.
    s.gains.r = 0.5f;
    LogCapture log;
    EXPECT_EQ(s.Run(false), 0);
    ExpectBypassRecord(s.p);
    EXPECT_TRUE(Logged("R WB gain smaller than 1 is not supported"));
    // Sizes of 0 give the pass-through record, never a division by zero; so does a disabled or bypassed block.
    struct
    {
        // An enable of 2 is listed beside 0 because it must bypass as well; a kernel that tested
        // for nonzero would fail that case.
        int32_t in_w, in_h, out_w, out_h, enable, block_bypass;
    } const cases[] = {
        {0, 1080, 1920, 1080, 1, 0},    {1920, 0, 1920, 1080, 1, 0},    {1920, 1080, 0, 1080, 1, 0},
        {1920, 1080, 1920, 0, 1, 0},    {1920, 1080, 1920, 1080, 0, 0}, {1920, 1080, 1920, 1080, 2, 0},
        {1920, 1080, 1920, 1080, 1, 1},
    };
    for (const auto &c : cases)
    {
        Scaler z(c.in_w, c.in_h, c.out_w, c.out_h);
        z.rk.enable = c.enable;
        z.config.block_bypass = c.block_bypass;
        EXPECT_EQ(z.Run(), 0);
        ExpectBypassRecord(z.p);
    }
}

// The larger of the width and height ratios decides, and it is raised to the next ratio on offer.
// For 1000 x 752 the width gives 0.25 but the height 0.2507, so 4/15 is taken and the surplus is
// cropped.
TEST(VyrInputScaler, RatioChoice)
{
    struct
    {
        int32_t out_w, out_h;
        // mult / 2^(shift + preshift) approximates 1 / den²: for 4/5 it is 41 / 1024 = 0.0400
        // against 1/25, for 4/15 it is 9 / 2048 = 0.0044 against 1/225.
        uint32_t num, den, mult, shift, preshift, scaler_bypass;
        int32_t row; // in aliasing mode 1
        const char *message;
    } const cases[] = {
        {4000, 3000, 6, 13, 3, 5, 4, 1, 1, nullptr},                         // unity
        {3200, 2400, 4, 5, 41, 9, 1, 0, 34, nullptr},                        // exactly 0.8
        {3240, 2430, 1, 4, 1, 4, 0, 1, 2, "Invalid scale factor: 0.810000"}, // above 0.8
        {1960, 1470, 1, 2, 1, 2, 0, 0, 20, "Scale + crop was done"},         // 0.49 takes 1/2
        {2000, 1500, 1, 2, 1, 2, 0, 0, 20, nullptr},                         // exactly 1/2
        {1000, 752, 4, 15, 9, 7, 4, 0, 3, "Scale + crop was done"},          // just above 1/4 (height)
        {800, 600, 1, 4, 1, 4, 0, 0, 2, nullptr},                            // below 1/4
        {2400, 1800, 3, 5, 41, 9, 1, 0, 26, nullptr},                        // 3/5
    };
    for (const auto &c : cases)
    {
        Scaler s(4000, 3000, c.out_w, c.out_h);
        LogCapture log;
        // Null gains keep the green fold and the gain messages out, so the filter must equal the
        // table row exactly and an empty log is a fair expectation.
        ASSERT_EQ(s.Run(true, false), 0);
        EXPECT_EQ(s.p.ratio_num[0], c.num) << c.out_w;
        EXPECT_EQ(s.p.ratio_num[1], c.num) << c.out_w;
        EXPECT_EQ(s.p.ratio_den[0], c.den) << c.out_w;
        EXPECT_EQ(s.p.norm_mult, c.mult) << c.out_w;
        EXPECT_EQ(s.p.norm_shift, c.shift) << c.out_w;
        EXPECT_EQ(s.p.norm_preshift, c.preshift) << c.out_w;
        EXPECT_EQ(s.p.scaler_bypass, c.scaler_bypass) << c.out_w;
        EXPECT_EQ(Row(s.p.filter_coef, 6), Row(ka_pal_inputscaler_filter[c.row], 6)) << c.out_w;
        EXPECT_EQ(Row(s.p.table_a, 16), Row(ka_pal_inputscaler_table_a[c.row], 16)) << c.out_w;
        // The group from the table lands in the fourth block of 24 words of pattern_g, at offset 3
        // * 24 = 72.
        EXPECT_EQ(Row(s.p.pattern_g + 72, 24), Row(ka_pal_inputscaler_group_g[c.row], 24)) << c.out_w;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(Logged(c.message)) << c.out_w;
        }
        else
        {
            // The log must be wholly empty, not just free of the crop message. g_lines[0] is read
            // for the failure text only when a line exists.
            EXPECT_TRUE(g_lines.empty()) << c.out_w << ": " << (g_lines.empty() ? "" : g_lines[0]);
        }
        EXPECT_EQ(s.p.input_width, 4000u);
        EXPECT_EQ(s.p.output_width, static_cast<uint32_t>(c.out_w));
    }
}

TEST(VyrInputScaler, AliasingModesPickTheirRows)
{
    // Mode 0 uses row 0 whatever the ratio, and an unknown mode such as 3 does the same. Mode 2
    // rows sit 34 above those of mode 1: 1/2 is row 20 or 54, unity is row 1 or 35.
    struct
    {
        int32_t mode, out_w;
        int32_t row;
    } const cases[] = {{0, 2000, 0},  {1, 2000, 20}, {2, 2000, 54}, {1, 4000, 1},
                       {2, 4000, 35}, {2, 1000, 36}, {2, 3200, 68}, {3, 2000, 0}};
    for (const auto &c : cases)
    {
        // The height is derived from the width at 3/4, the shape of the 4000 x 3000 input, so both
        // directions give the same ratio.
        Scaler s(4000, 3000, c.out_w, c.out_w * 3 / 4);
        s.config.resolution_aliasing = c.mode;
        ASSERT_EQ(s.Run(true, false), 0);
        EXPECT_EQ(Row(s.p.filter_coef, 6), Row(ka_pal_inputscaler_filter[c.row], 6)) << c.mode << " " << c.out_w;
        EXPECT_EQ(Row(s.p.table_e, 16), Row(ka_pal_inputscaler_table_e[c.row], 16)) << c.mode << " " << c.out_w;
    }
}

TEST(VyrInputScaler, SizeMessagesAndCrops)
{
    // Several size rules are broken at once to show that each is reported and the call still
    // succeeds. The output is rounded down to multiples of 4: 2001 becomes 2000 and 1502 becomes
    // 1500.
    Scaler s(4001, 3000, 2001, 1502);
    s.res.input_crop.left = 2;
    LogCapture log;
    ASSERT_EQ(s.Run(true, false), 0);
    EXPECT_TRUE(Logged("no input crop should be done"));
    EXPECT_TRUE(Logged("Invalid (not multiple of 2) input width: 4001"));
    EXPECT_TRUE(Logged("Invalid (not multiple of 4) output width: 2001"));
    EXPECT_TRUE(Logged("Invalid (not multiple of 4) output height: 1502"));
    EXPECT_EQ(s.p.output_width, 2000u);
    EXPECT_EQ(s.p.output_height, 1500u);
    // The right and bottom output crops come off the output size.
    Scaler c(4000, 3000, 2100, 1600);
    c.res.output_crop.right = 100;
    c.res.output_crop.bottom = 100;
    // The first scaler has already logged lines, so the empty log expected below depends on this
    // second capture starting afresh.
    LogCapture quiet;
    ASSERT_EQ(c.Run(true, false), 0);
    EXPECT_EQ(c.p.output_width, 2000u);
    EXPECT_EQ(c.p.output_height, 1500u);
    // A denominator of 2 shows that the crop is taken off before the ratio is chosen: 2000 / 4000
    // is exactly 1/2, while the uncropped 2100 would be 0.525.
    EXPECT_EQ(c.p.ratio_den[0], 2u);
    EXPECT_TRUE(g_lines.empty());
}

TEST(VyrInputScaler, GainsAndGreenFold)
{
    Scaler s(4000, 3000, 4000, 3000);
    s.config.resolution_aliasing = 0;
    s.gains = {1.0f, 1.9f, 1.434f, 1.0f};
    ASSERT_EQ(s.Run(), 0);
    EXPECT_EQ(s.p.wb_gain_r, 7782u);
    EXPECT_EQ(s.p.wb_gain_g, 4096u);
    // Gains are scaled by 4096 and truncated: 1.434 * 4096 = 5873.66 gives 5873, where rounding
    // would give 5874.
    EXPECT_EQ(s.p.wb_gain_b, 5873u);
    EXPECT_EQ(Row(s.p.filter_coef, 6), Row(ka_pal_inputscaler_filter[0], 6));
    EXPECT_EQ(s.p.filter_shift, 9);
    // g = 1.5 on row 0: 690 exceeds 511, so the taps are halved once and both groups come back to 384.
    s.gains = {1.5f, 1.0f, 1.0f, 1.5f};
    ASSERT_EQ(s.Run(), 0);
    EXPECT_EQ(s.p.filter_shift, 8);
    // Each tap is multiplied by 1.5 / 2 = 0.75 and rounded, so 162 becomes 122 and -17 becomes
    // -13. The centre would be 345, but it is set to 344 so that its group sums to 384: 344 + 4 *
    // (48 - 50 + 12).
    EXPECT_EQ(Row(s.p.filter_coef, 6), (std::vector<int32_t>{344, 122, 48, -13, -50, 12}));
    const int32_t *c = s.p.filter_coef;
    EXPECT_EQ(4 * (c[1] + 2 * c[3]), 384);
    EXPECT_EQ(c[0] + 4 * (c[2] + c[4] + c[5]), 384);
    // Gr and Gb apart: their average, with the message; a green gain below 1 leaves the filter.
    s.gains = {1.4f, 1.0f, 1.0f, 1.6f};
    {
        LogCapture log;
        // The average of 1.4 and 1.6 is 1.5, so the filter shift drops to 8 just as it did for
        // equal gains of 1.5.
        ASSERT_EQ(s.Run(), 0);
        EXPECT_TRUE(Logged("WB gains are different for Gr and Gb"));
        EXPECT_EQ(s.p.filter_shift, 8);
    }
    s.gains = {0.9f, 0.5f, 0.5f, 0.9f};
    LogCapture log;
    ASSERT_EQ(s.Run(), 0);
    EXPECT_TRUE(Logged("G WB gain smaller than 1 is not supported"));
    EXPECT_TRUE(Logged("B WB gain smaller than 1 is not supported"));
    // A gain of 0.5 is raised to 1, hence 4096 and not 2048.
    EXPECT_EQ(s.p.wb_gain_r, 4096u);
    EXPECT_EQ(Row(s.p.filter_coef, 6), Row(ka_pal_inputscaler_filter[0], 6));
    EXPECT_EQ(s.p.filter_shift, 9);
}

TEST(VyrInputScaler, LimitsOfTheTwoKernels)
{
    // An 8191-wide output and a ratio numerator of 15 pass the second kernel only.
    ka_isp_vyr_resolution_info res{};
    res.input_width = 6400;
    res.input_height = 100;
    res.output_width = 8191 + 1;
    res.output_height = 100;
    ka_isp_vyr_run_kernels rk{};
    rk.enable = 1;
    rk.resolution_info = &res;
    ka_pal_vyr_inputscaler_input config{0, 0, 0, 0};
    // The second kernel's record is two words longer, and its version sits at word 750, just past
    // the end of the first kernel's buffer.
    std::vector<uint32_t> a(750, 0), b(752, 0);
    ASSERT_EQ(ka_pal_compute_vyr_inputscaler(&rk, &config, nullptr, a.data()), 0);
    ASSERT_EQ(ka_pal_compute_vyr_inputscalerv2(&rk, &config, nullptr, b.data()), 0);
    // Both buffers are read through the first kernel's struct, which relies on the two records
    // sharing their leading layout. The vectors are not resized later, so these pointers stay
    // valid through the following calls.
    const auto *pa = reinterpret_cast<const ka_pal_vyr_inputscaler_params *>(a.data());
    const auto *pb = reinterpret_cast<const ka_pal_vyr_inputscaler_params *>(b.data());
    EXPECT_EQ(pa->output_width, 5120u);
    EXPECT_EQ(pb->output_width, 8191u);
    EXPECT_EQ(pa->input_width, 6400u);
    EXPECT_EQ(b[750], 1u); // version
    // The width at each kernel's limit passes unchanged.
    res.output_width = 5120;
    ASSERT_EQ(ka_pal_compute_vyr_inputscaler(&rk, &config, nullptr, a.data()), 0);
    EXPECT_EQ(pa->output_width, 5120u);
    // 8191 is not a multiple of 4, so 8188 is the widest output below that limit which needs no
    // rounding.
    res.output_width = 8188;
    ASSERT_EQ(ka_pal_compute_vyr_inputscalerv2(&rk, &config, nullptr, b.data()), 0);
    EXPECT_EQ(pb->output_width, 8188u);
    // A small frame: the first kernel lifts the heights to 16, the second allows down to 0 (here 8).
    res.input_width = 16;
    res.input_height = 16;
    res.output_width = 8;
    res.output_height = 8;
    ASSERT_EQ(ka_pal_compute_vyr_inputscaler(&rk, &config, nullptr, a.data()), 0);
    ASSERT_EQ(ka_pal_compute_vyr_inputscalerv2(&rk, &config, nullptr, b.data()), 0);
    EXPECT_EQ(pa->output_height, 16u);
    EXPECT_EQ(pb->output_height, 8u);
    EXPECT_EQ(pa->ratio_num[0], 1u);
    EXPECT_EQ(pa->ratio_den[0], 2u);
    EXPECT_EQ(ka_pal_compute_vyr_inputscaler(&rk, &config, nullptr, nullptr), -1);
}

} // namespace

// The legacy demosaic and luma-weight records.
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kFill = 0xA5A5A5A5u;

bool Logged(const std::string &text)
{
    return std::any_of(g_lines.begin(), g_lines.end(),
                       [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

struct Descriptor
{
    ka_isp_vyr_resolution_info history{};
    ka_isp_vyr_run_kernels rk{};
    explicit Descriptor(int32_t enable = 1)
    {
        history.output_width = 1920;
        history.output_height = 1080;
        rk.enable = enable;
        rk.resolution_history = &history;
    }
};

TEST(VyrDemosaic, DenoisePowerAndTuning)
{
    struct
    {
        int32_t power;
        uint32_t lo, hi;
    } const cases[] = {{0, 64, 31}, {32768, 48, 47}, {65536, 32, 63}, {1024, 63, 32}, {2047, 63, 32}, {2048, 63, 32}};
    Descriptor d;
    for (const auto &c : cases)
    {
        ka_pal_vyr_demosaic_input in;
        ka_pal_set_input_defaults_vyr_demosaic(&in);
        in.high_frequency_denoise_power = c.power;
        in.sharpening_strength = 9;
        in.false_color_correction_gain = 100;
        in.chroma_artifact_removal_enable = 0;
        std::vector<uint32_t> out(36, kFill);
        ASSERT_EQ(ka_pal_compute_vyr_demosaic(&d.rk, &in, out.data()), 0);
        EXPECT_EQ(out[5], c.lo) << c.power;
        EXPECT_EQ(out[12], c.hi) << c.power;
        EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 12),
                  (std::vector<uint32_t>{0, 1920, 9, 56, 64, c.lo, 100, 1, 1, 0, 1, 1}));
        EXPECT_EQ(static_cast<int32_t>(out[33]), -112);
        EXPECT_EQ(static_cast<int32_t>(out[35]), -47);
        EXPECT_EQ(out[13], 250u);
    }
    // Without the tuning: the built-in words.
    std::vector<uint32_t> out(36, kFill);
    ASSERT_EQ(ka_pal_compute_vyr_demosaic(&d.rk, nullptr, out.data()), 0);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 13),
              (std::vector<uint32_t>{0, 1920, 8, 7, 64, 8, 4, 0, 0, 0, 0, 0, 0}));
}

TEST(VyrDemosaic, BypassCases)
{
    ka_pal_vyr_demosaic_input in;
    ka_pal_set_input_defaults_vyr_demosaic(&in);
    Descriptor disabled(0), no_history;
    no_history.rk.resolution_history = nullptr;
    struct
    {
        const ka_isp_vyr_run_kernels *rk;
        const char *message;
    } const cases[] = {
        {nullptr, "Pal inputs: run_kernels:"},
        {&no_history.rk, "Pal inputs: resolution_history:"},
        {&disabled.rk, nullptr},
    };
    for (const auto &c : cases)
    {
        std::vector<uint32_t> out(36, kFill);
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_vyr_demosaic(c.rk, &in, out.data()), 0);
        EXPECT_EQ(out[0], 1u);
        EXPECT_EQ(std::count(out.begin() + 1, out.end(), kFill), 35); // nothing else written
        EXPECT_EQ(g_lines.empty(), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(Logged(c.message));
        }
    }
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vyr_demosaic(&disabled.rk, &in, nullptr), -1);
    EXPECT_TRUE(Logged("vyr_demosaic: no valid output pointer."));
}

TEST(VyrCsc2, LumaWeightsSumToOne)
{
    ka_pal_luma_coefs_input luma;
    ka_pal_set_input_defaults_luma_coefs(&luma);
    ka_pal_ccm_gains_input ccm;
    ka_pal_set_input_defaults_ccm_gains(&ccm);
    ka_pal_vyr_csc2_input control{0, 1};
    ka_pal_wb_gains_input gains{1.0f, 1.0f, 1.0f, 1.0f};
    struct
    {
        int32_t mode;
        int32_t coefs[3];
        int32_t expected[3];
    } const cases[] = {
        // 0.299, 0.587, 0.114 round to 9798, 19235, 3736 (sum 32769); green, the largest, absorbs the excess.
        {1, {9798, 19235, 3736}, {9798, 19234, 3736}},
        // A single weight of 1.0 stays within the 15-bit field.
        {1, {0, 32768, 0}, {0, 32767, 0}},
    };
    Descriptor d;
    for (const auto &c : cases)
    {
        luma.mode = c.mode;
        std::copy(c.coefs, c.coefs + 3, luma.luma_coefs);
        std::vector<uint32_t> out(6, kFill);
        ASSERT_EQ(ka_pal_compute_vyr_csc2(&d.rk, &luma, &ccm, &control, &gains, out.data()), 0);
        EXPECT_EQ(out[0], 0u);
        EXPECT_EQ(out[1], 1u);
        EXPECT_EQ(static_cast<int32_t>(out[2]), c.expected[0]) << c.coefs[1];
        EXPECT_EQ(static_cast<int32_t>(out[3]), c.expected[1]) << c.coefs[1];
        EXPECT_EQ(static_cast<int32_t>(out[4]), c.expected[2]) << c.coefs[1];
        EXPECT_EQ(out[5], kFill);
    }
    Descriptor disabled(0);
    std::vector<uint32_t> out(6, kFill);
    ASSERT_EQ(ka_pal_compute_vyr_csc2(&disabled.rk, &luma, &ccm, &control, &gains, out.data()), 0);
    EXPECT_EQ(out[0], 1u);
    control.bypass = 1;
    ASSERT_EQ(ka_pal_compute_vyr_csc2(nullptr, &luma, &ccm, &control, &gains, out.data()), 0);
    EXPECT_EQ(out[0], 1u);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vyr_csc2(&d.rk, &luma, &ccm, &control, &gains, nullptr), -1);
    EXPECT_TRUE(Logged("vyr_csc2: no valid output pointer."));
}

} // namespace

// The tvs_1_0 kernel: defaults where the block does not run, the scale factors, clamped tuning and the depth mode.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_dispatch.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_tvs_1_0.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

// Starts each test from a setup that makes the kernel run: enabled, a 1920 x 1080 to 1280 x 720
// downscale, default tuning and a system API value of 7. A test then changes one thing and calls
// Run.
class PalTvs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        res_ = {1920, 1080, {0, 0, 0, 0}, 1280, 720, {0, 0, 0, 0}};
        run_.kernel_uuid = 64291;
        run_.enable = 1;
        // The kernel reads the sizes through this pointer, so tests can assign to res_ and need
        // not link it again.
        run_.resolution_info = &res_;
        input_ = std::make_unique<ka_pal_tvs_1_0_input>();
        ka_pal_set_input_defaults(57113, input_.get());
        p_ = std::make_unique<ka_pal_tvs_1_0_params>();
        // Neither 0 nor 1 in any field, so a default that was not written shows up in
        // ExpectDefaults.
        std::memset(p_.get(), 0xEE, sizeof *p_);
    }
    int32_t Run(bool system_api = true)
    {
        return ka_pal_compute_tvs_1_0(&run_, input_.get(), system_api ? &sa_ : nullptr, p_.get());
    }
    void ExpectDefaults(const char *what)
    {
        const ka_pal_tvs_1_0_params &p = *p_;
        EXPECT_EQ(p.bypass, 1) << what;
        EXPECT_EQ(p.bypass_network, 1) << what;
        EXPECT_EQ(p.metadata_bypass, 1) << what;
        EXPECT_EQ(p.scale_int_x, 1) << what;
        EXPECT_EQ(p.scale_frac_x, 0) << what;
        EXPECT_EQ(p.scale_int_y, 1) << what;
        EXPECT_EQ(p.input_width, 65535) << what;
        EXPECT_EQ(p.input_height, 65535) << what;
        // The network array leaves out a stretch of the record's words: words 3 to 11 are elements
        // 0 to 8, and word 18 follows as element 9. Hence w - 9 in the loops below, but w - 3 for
        // these nine.
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ(p.network[i], 1) << what; // csc_kernels
        }
        for (int w = 18; w <= 23; ++w)
        {
            EXPECT_EQ(p.network[w - 9], 0) << what << " word " << w;
        }
        for (int w = 24; w <= 611; ++w)
        {
            // ASSERT stops at the first wrong word instead of printing hundreds. It only returns
            // from this helper; the calling test goes on.
            ASSERT_EQ(p.network[w - 9], 1) << what << " word " << w;
        }
        EXPECT_EQ(p.network[612 - 9], 0) << what;
        for (int w = 613; w <= 972; ++w)
        {
            ASSERT_EQ(p.network[w - 9], 1) << what << " word " << w;
        }
        for (int w = 973; w <= 1091; ++w)
        {
            ASSERT_EQ(p.network[w - 9], 0) << what << " word " << w;
        }
        EXPECT_EQ(p.system_api_value, 0) << what;
        EXPECT_EQ(p.output_bpp_mode, 3) << what;
        EXPECT_EQ(p.metadata_avg_factor, 128) << what;
        EXPECT_EQ(p.metadata_avg_shift, 7) << what;
    }
    ka_isp_vyr_resolution_info res_{};
    ka_isp_vyr_run_kernels run_{};
    std::unique_ptr<ka_pal_tvs_1_0_input> input_;
    std::unique_ptr<ka_pal_tvs_1_0_params> p_;
    ka_pal_system_api_tvs_1_0_t sa_{7};
};

TEST_F(PalTvs, ScaleFactors)
{
    // The factor is input over output, split into an integer and a fraction in 1/1024: 1920 / 1280
    // = 1.5 gives 1 and 512. 4095 / 2048 has a fraction of 1023.5, which is cut to 1023. The
    // integer stops at 6 while the fraction stays, so 7.5 gives 6 and 512.
    struct Case
    {
        int32_t in_w, in_h, out_w, out_h, int_x, frac_x, int_y, frac_y;
    };
    for (const Case c : {Case{1920, 1080, 1280, 720, 1, 512, 1, 512}, Case{1920, 1080, 1920, 1080, 1, 0, 1, 0},
                         Case{4095, 1080, 2048, 1080, 1, 1023, 1, 0}, Case{7680, 1080, 1024, 1080, 6, 512, 1, 0},
                         Case{3840, 2160, 640, 360, 6, 0, 6, 0}})
    {
        res_ = {c.in_w, c.in_h, {0, 0, 0, 0}, c.out_w, c.out_h, {0, 0, 0, 0}};
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(p_->bypass, 0);
        EXPECT_EQ(p_->scale_int_x, c.int_x) << c.in_w << "/" << c.out_w;
        EXPECT_EQ(p_->scale_frac_x, c.frac_x) << c.in_w << "/" << c.out_w;
        EXPECT_EQ(p_->scale_int_y, c.int_y) << c.in_h << "/" << c.out_h;
        EXPECT_EQ(p_->scale_frac_y, c.frac_y) << c.in_h << "/" << c.out_h;
        EXPECT_EQ(p_->input_width, c.in_w);
    }
}

TEST_F(PalTvs, TuningCopiedWithinItsFields)
{
    // Values outside their fields on both sides. They are brought to the nearest end in the
    // payload: -200 to -127, 300 to 127, 5000 to 2047.
    input_->conv_biases[0] = -200;
    input_->conv_biases[29] = 300;
    input_->metadata_avg_shift = 3;
    input_->metadata_avg_factor = 0;
    input_->cu_act_func_slope[13] = 5000;
    input_->bypass_network = 1;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(p_->network[974 - 9], -127);
    // Thirty biases start at word 974, so the last is 974 + 29 = 1003.
    EXPECT_EQ(p_->network[1003 - 9], 127);
    EXPECT_EQ(p_->network[1048 - 9], 2047);
    EXPECT_EQ(p_->metadata_avg_shift, 7);
    EXPECT_EQ(p_->metadata_avg_factor, 1);
    EXPECT_EQ(p_->bypass_network, 1);
    EXPECT_EQ(p_->system_api_value, 7);
    // The rest in order: the activation's first x at word 1006, the last average shift at 1091.
    EXPECT_EQ(p_->network[1006 - 9], input_->cu_act_func_x[0]);
    EXPECT_EQ(p_->network[1020 - 9], input_->cu_act_func_x[14]);
    EXPECT_EQ(p_->network[1091 - 9], input_->avg_data_shift[2]);
    EXPECT_EQ(p_->network[3 - 3], input_->csc_kernels[0]);
}

TEST_F(PalTvs, OutputDepthMode)
{
    // A depth of 0 gets the same mode as 8. Neighbouring cases expect different modes, so a value
    // left over from the previous run would fail.
    struct Case
    {
        int32_t out;
        int32_t mode;
    };
    for (const Case c : {Case{0, 3}, Case{2, 1}, Case{4, 2}, Case{8, 3}})
    {
        run_.bpp_info.out = c.out;
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(p_->output_bpp_mode, c.mode) << c.out;
    }
}

TEST_F(PalTvs, DefaultsWhereTheBlockDoesNotRun)
{
    struct Case
    {
        const char *what;
        int32_t enable;
        bool system_api;
        int32_t in_w, out_w, out_h;
    };
    // Each case has a single reason not to run. An output of 0 would be a zero divisor for the
    // scale factor, and 1279 to 1280 is the smallest upscale.
    for (const Case &c : {Case{"disabled", 0, true, 1920, 1280, 720}, Case{"no system api", 1, false, 1920, 1280, 720},
                          Case{"output width 0", 1, true, 1920, 0, 720},
                          Case{"output height 0", 1, true, 1920, 1280, 0}, Case{"upscale", 1, true, 1279, 1280, 720}})
    {
        run_.enable = c.enable;
        res_ = {c.in_w, 1080, {0, 0, 0, 0}, c.out_w, c.out_h, {0, 0, 0, 0}};
        // Every case expects the same defaults, so without a refill those of the previous case
        // would pass.
        std::memset(p_.get(), 0xEE, sizeof *p_);
        EXPECT_EQ(Run(c.system_api), 0) << c.what;
        ExpectDefaults(c.what);
    }
    run_.enable = 1;
    // The loop ends on the upscale case, which would give the defaults by itself and hide the
    // effect of the null arguments.
    res_ = {1920, 1080, {0, 0, 0, 0}, 1280, 720, {0, 0, 0, 0}};
    EXPECT_EQ(ka_pal_compute_tvs_1_0(nullptr, input_.get(), &sa_, p_.get()), 0);
    ExpectDefaults("no run kernel");
    EXPECT_EQ(ka_pal_compute_tvs_1_0(&run_, nullptr, &sa_, p_.get()), 0);
    ExpectDefaults("no input");
    // Only a missing payload is an error; the other null arguments return 0 with defaults.
    EXPECT_EQ(ka_pal_compute_tvs_1_0(&run_, input_.get(), &sa_, nullptr), -1);
}

} // namespace

namespace
{

// What the dispatch hands the kernel from the descriptor's system-API blob.
TEST(PalTvsSystemApi, BlobSizeAndUuidChecked)
{
    const ka_pal_kernel_row &row = ka_pal_kernel_rows[ka_pal_kernel_of("tvs_1_0")];
    struct Case
    {
        const char *what;
        uint32_t size;
        uint16_t uuid;
        bool reaches;
    };
    // The size must match exactly: four header bytes and one value byte. One byte more is refused
    // just like one less.
    for (const Case &c : {Case{"five bytes", 5, 29571, true}, Case{"six bytes", 6, 29571, false},
                          Case{"four bytes", 4, 29571, false}, Case{"wrong uuid", 5, 60738, false}})
    {
        uint8_t blob[8] = {};
        // The uuid is the first two bytes of the header, and the value follows at byte 4.
        std::memcpy(blob, &c.uuid, sizeof c.uuid);
        blob[4] = 9;
        ka_isp_vyr_run_kernels run{};
        run.kernel_uuid = 64291;
        run.enable = 1;
        run.system_api = {blob, c.size};
        LogCapture log;
        void *sa = pal::ka_pal_checked_system_api(row, run);
        // The result points into the blob itself, so the blob must outlive the kernel call below.
        EXPECT_EQ(sa, c.reaches ? blob + 4 : nullptr) << c.what;
        if (c.uuid != 29571)
        {
            ASSERT_EQ(g_lines.size(), 1u);
            EXPECT_EQ(g_lines[0], "tvs_1_0 (uuid:64291): run_kernel system_api UUID (60738) is different than that "
                                  "kernel system_api UUID (29571)\n");
        }
        // Without the byte the kernel writes its defaults, bypass 1.
        ka_isp_vyr_resolution_info res = {1920, 1080, {0, 0, 0, 0}, 1280, 720, {0, 0, 0, 0}};
        // Valid sizes and an enabled run leave the system API as the only thing that can turn
        // bypass on.
        run.resolution_info = &res;
        auto input = std::make_unique<ka_pal_tvs_1_0_input>();
        ka_pal_set_input_defaults(57113, input.get());
        auto p = std::make_unique<ka_pal_tvs_1_0_params>();
        EXPECT_EQ(ka_pal_compute_tvs_1_0(&run, input.get(), sa, p.get()), 0);
        EXPECT_EQ(p->bypass, c.reaches ? 0 : 1) << c.what;
        EXPECT_EQ(p->system_api_value, c.reaches ? 9 : 0) << c.what;
    }
}

} // namespace

/*
 * Checks the two tone mapping kernels ltm_cd_1_0 and ltm_fd_1_0, which turn tuning and a
 * 2048-point tone map into piecewise curves of knots, values and slopes. The fixture fills both
 * output structs with a stale pattern, and the tests change one input, run a kernel and look at
 * what was written. The kernels differ when disabled: the first writes its default curves, while
 * the second keeps the curves of the last call. Log lines land in the shared g_lines, so a capture
 * object must be alive before the call whose messages are checked.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_ltm_curves.h"

#include <cstring>

namespace
{

// The 0xA5 bytes that SetUp puts into the outputs, read back as one word.
constexpr uint32_t kStale = 0xA5A5A5A5u;

// Collects the warnings (level 2) too.
class AllLines
{
  public:
    // Empties g_lines first, so that a count of one line refers to the calls made during this
    // object's lifetime.
    AllLines()
    {
        g_lines.clear();
        const ka_log_env env = {nullptr, CaptureLine, CaptureLine, nullptr};
        ka_log_set_env(&env);
    }
    ~AllLines()
    {
        ka_log_clear_env();
    }
};

class LtmCurvesTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.enable = 1;
        rk_.resolution_history = &res_;
        res_.output_width = 1920;
        res_.output_height = 1080;
        // Stale bytes instead of zeros make a zero written by the kernel different from a word it
        // skipped.
        std::memset(&cd_, 0xA5, sizeof(cd_));
        std::memset(&fd_, 0xA5, sizeof(fd_));
    }
    // The run kernel is a parameter, not always rk_, so that a test can pass null.
    int32_t RunCd(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_ltm_cd_1_0(rk, &context_->ltm_cd_1_0, &context_->gamma_tone_map, &cd_);
    }
    int32_t RunFd(const ka_isp_vyr_run_kernels *rk, bool tuning = true)
    {
        return ka_pal_compute_ltm_fd_1_0(rk, tuning ? &context_->ltm_fd_1_0 : nullptr, &context_->gamma_tone_map, &fd_);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    ka_pal_ltm_cd_1_0_params cd_{};
    ka_pal_ltm_fd_1_0_params fd_{};
};

} // namespace

TEST_F(LtmCurvesTest, ContrastCurvesOfAFrame)
{
    ASSERT_EQ(RunCd(&rk_), 0);
    const auto &t = context_->ltm_cd_1_0;
    EXPECT_EQ(cd_.enable, 1u);
    EXPECT_EQ(cd_.LTM_Power_8, 89u);
    EXPECT_EQ(cd_.cu_thr8.x[1], static_cast<uint32_t>(t.cu_thr8_x[1]));
    EXPECT_EQ(cd_.cu_thr16.slopes[13], 255u);
    EXPECT_EQ(std::memcmp(&cd_.cu_fixed, &ka_pal_ltm_fixed_curve, sizeof(cd_.cu_fixed)), 0);
    EXPECT_EQ(cd_.cu_tm.x[13], 23407u);
    EXPECT_EQ(cd_.output_width, 1920u);
    EXPECT_EQ(cd_.output_height, 1080u);
    EXPECT_EQ(cd_.gs_enable, 1u);
    EXPECT_EQ(cd_.luma_correction_on, 1u);
    // A flat tone map of 1.0 is far below the normalisation: every value at its floor of 1, no slope.
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ(cd_.cu_tm.y[i], 1) << i;
        EXPECT_EQ(cd_.cu_tm.slopes[i], 0) << i;
    }
    // The kernel never writes this word, so the fill must survive a full run.
    EXPECT_EQ(cd_.unused, kStale);

    // A zero normalisation value multiplies by 255: the curve then falls steeply to the next knot.
    context_->ltm_cd_1_0.cu_norm_y[0] = 0;
    ASSERT_EQ(RunCd(&rk_), 0);
    EXPECT_EQ(cd_.cu_tm.y[0], 255);
    // A slope is 16 times the step between neighbouring values here: 16 * (1 - 255) = -4064.
    EXPECT_EQ(cd_.cu_tm.slopes[0], -4064);
    EXPECT_EQ(cd_.cu_tm.y[1], 1);
}

TEST_F(LtmCurvesTest, ToneMapOfAnotherSizeUsesTheDefaultPoints)
{
    // One size just below 2048 and one well above: a longer map is not cut down but refused like a
    // short one. The status stays 0, with one warning.
    for (uint32_t size : {2047u, 4096u})
    {
        SCOPED_TRACE(size);
        context_->gamma_tone_map.tone_map_lut_size = size;
        AllLines log;
        std::memset(&cd_, 0xA5, sizeof(cd_));
        ASSERT_EQ(RunCd(&rk_), 0);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: WARNING: gamma_tone_map size: " + std::to_string(size) +
                                  " and it's different than 2048. using default configuration");
        EXPECT_EQ(cd_.LTM_Power_16, 79u);
        // The default points: 7338 / 64 / 4 -> 29, 29350 / 65 / 4 -> 113, and the slope between them.
        EXPECT_EQ(cd_.cu_tm.y[0], 29);
        EXPECT_EQ(cd_.cu_tm.y[1], 113);
        // The same factor as above: 16 * (113 - 29) = 1344.
        EXPECT_EQ(cd_.cu_tm.slopes[0], 1344);
    }
    AllLines log;
    ASSERT_EQ(ka_pal_compute_ltm_cd_1_0(&rk_, &context_->ltm_cd_1_0, nullptr, &cd_), 0);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: WARNING: gamma_tone_map is nullptr, using default configuration");
}

TEST_F(LtmCurvesTest, ContrastCurveStatuses)
{
    ka_pal_ltm_cd_1_0_params expected{};
    // Both structs start from the same fill, so bytes that are not written agree too and memcmp
    // can compare the whole struct.
    std::memset(&expected, 0xA5, sizeof(expected));
    ka_pal_set_output_defaults_ltm_cd_1_0(&expected);
    // A null run kernel counts as enabled but yields the default curves and no resolution, even
    // though the tuning is passed.
    ASSERT_EQ(RunCd(nullptr), 0);
    expected.enable = 1;
    EXPECT_EQ(std::memcmp(&cd_, &expected, sizeof(cd_)), 0);
    const int32_t y[14] = {1, 0, 6, 3, 6, 6, 6, 6, 5, 5, 4, 3, 2, 1};
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ(cd_.cu_tm.y[i], y[i]) << i;
    }
    EXPECT_EQ(cd_.cu_tm.slopes[0], -255);
    EXPECT_EQ(cd_.output_width, 0u);

    // A disabled run kernel also gives the defaults, but the output size is still taken from its
    // resolution history.
    rk_.enable = 0;
    ASSERT_EQ(RunCd(&rk_), 0);
    expected.enable = 0;
    expected.output_width = 1920;
    expected.output_height = 1080;
    EXPECT_EQ(std::memcmp(&cd_, &expected, sizeof(cd_)), 0);
    rk_.resolution_history = nullptr;
    ASSERT_EQ(RunCd(&rk_), 0);
    // The size must drop to 0 when the history is gone; 1920 from the call before may not remain.
    EXPECT_EQ(cd_.output_width, 0u);

    LogCapture log;
    EXPECT_EQ(ka_pal_compute_ltm_cd_1_0(&rk_, &context_->ltm_cd_1_0, &context_->gamma_tone_map, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: ltm_cd_1_0: no valid output pointer.");
}

TEST_F(LtmCurvesTest, CurveKernelCopiesItsTuning)
{
    // The zero is copied as it is into cu_norm. Only the tone curve treats it specially, with the
    // same 255 and -4064 as in the contrast kernel.
    context_->ltm_fd_1_0.cu_norm_y[0] = 0;
    ASSERT_EQ(RunFd(&rk_), 0);
    const auto &t = context_->ltm_fd_1_0;
    EXPECT_EQ(fd_.enable, 1u);
    EXPECT_EQ(fd_.LTM_Power_4, 60u);
    EXPECT_EQ(fd_.LTM_Power_1, 80u);
    EXPECT_EQ(fd_.cu_thr1.x[1], 1451u);
    EXPECT_EQ(fd_.cu_thr4.slopes[0], 17u);
    EXPECT_EQ(fd_.cu_norm.x[0], static_cast<uint32_t>(t.cu_norm_x[0]));
    EXPECT_EQ(fd_.cu_norm.y[0], 0u);
    EXPECT_EQ(fd_.cu_norm.slopes[13], 228u);
    EXPECT_EQ(std::memcmp(&fd_.cu_fixed, &ka_pal_ltm_fixed_curve, sizeof(fd_.cu_fixed)), 0);
    EXPECT_EQ(fd_.cu_tm.x[14], 32767u);
    EXPECT_EQ(fd_.cu_tm.y[0], 255);
    EXPECT_EQ(fd_.cu_tm.slopes[0], -4064);
    EXPECT_EQ(fd_.output_height, 1080u);
    EXPECT_EQ(fd_.output_width, 1920u);
}

TEST_F(LtmCurvesTest, DisabledCurveKernelKeepsThePreviousFrame)
{
    ASSERT_EQ(RunFd(&rk_), 0);
    // Snapshot of the enabled run. After the disabled run only enable and the two sizes may differ
    // from it.
    ka_pal_ltm_fd_1_0_params previous = fd_;
    rk_.enable = 0;
    res_.output_width = 640;
    res_.output_height = 480;
    ASSERT_EQ(RunFd(&rk_), 0);
    previous.enable = 0;
    previous.output_width = 640;
    previous.output_height = 480;
    EXPECT_EQ(std::memcmp(&fd_, &previous, sizeof(fd_)), 0);
    rk_.enable = 1;
    // An odd value shows that missing tuning makes the kernel write 0 even though the run kernel
    // is enabled.
    fd_.enable = 7;
    ASSERT_EQ(RunFd(&rk_, false), 0);
    EXPECT_EQ(fd_.enable, 0u);
    EXPECT_EQ(fd_.output_width, 640u);
    ASSERT_EQ(RunFd(nullptr), 0);
    EXPECT_EQ(fd_.enable, 0u);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_ltm_fd_1_0(&rk_, &context_->ltm_fd_1_0, nullptr, nullptr), -1);
    EXPECT_EQ(g_lines.size(), 1u);
}

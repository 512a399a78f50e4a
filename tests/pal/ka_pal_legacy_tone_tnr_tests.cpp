/*
 * Drives the vcsc and tnr5v1 computations with tuning taken from the context of PalContextTest and
 * checks single words of the records they write. The fixture adds an enabled run descriptor that
 * points at a 1920 x 1080 resolution history, and a pre-filled output with a guard word behind it.
 * A test changes one field of the context, the descriptor or the history, runs the computation
 * again and compares. Runs that are disabled or lack an input are compared as whole records with
 * what the setters produce.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>

namespace
{

class LegacyNrTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        // GoogleTest does not chain SetUp, so the base version has to be called by hand; the tests
        // depend on the context_ it provides.
        PalContextTest::SetUp();
        rk_.enable = 1;
        // The descriptor keeps a pointer to res_, so a test can change res_.output_width and the
        // next run sees it.
        rk_.resolution_history = &res_;
        res_ = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
        std::memset(&tnr_, 0xA5, sizeof(tnr_));
    }
    int32_t RunTnr(const ka_isp_vyr_run_kernels *rk, bool grid = true)
    {
        return ka_pal_compute_vyr_tnr5v1(rk, &context_->vyr_tnr5v1, grid ? &context_->shading_table : nullptr, &tnr_);
    }
    void ExpectTnrDefaults(int32_t bypass) const
    {
        ka_pal_vyr_tnr5v1_input defaults{};
        ka_pal_set_input_defaults_vyr_tnr5v1(&defaults);
        defaults.bypass = bypass;
        EXPECT_EQ(std::memcmp(&tnr_.words, &defaults, sizeof(defaults)), 0);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    // The guard word sits behind the record; a write past the record's end would change its 0xA5
    // bytes.
    struct
    {
        ka_pal_vyr_tnr5v1_input words;
        uint32_t padding;
    } tnr_;
};

} // namespace

TEST_F(LegacyNrTest, VcscLumaModeOutsideItsRange)
{
    auto &c = *context_;
    int32_t words[20];
    std::memset(words, 0xA5, sizeof(words));
    c.luma_coefs.mode = 7;
    // A null descriptor does not disable the computation, and an unknown mode is no error: the
    // call still returns 0.
    ASSERT_EQ(ka_pal_compute_vyr_vcsc(nullptr, &c.vyr_vcsc, &c.ccm_gains, &c.luma_coefs, &c.wb_gains, words), 0);
    // Only the luma row comes back from an unknown mode; the chroma rows are zero, not stack contents.
    for (int w = 2; w < 14; ++w)
    {
        EXPECT_EQ(words[w], 0) << w;
    }
    c.luma_coefs.mode = 2;
    c.vyr_vcsc.alpha = 400;
    ASSERT_EQ(ka_pal_compute_vyr_vcsc_video(nullptr, &c.vyr_vcsc, &c.ccm_gains, &c.luma_coefs, &c.wb_gains, words), 0);
    EXPECT_EQ(words[17], 341);
    EXPECT_EQ(words[18], 341);
}

TEST_F(LegacyNrTest, TnrRadialCentreAndLocalMotion)
{
    struct Case
    {
        // The centres fit output width / 32, held between 5 and 300: 1920 gives 60, 100 gives 3
        // and is raised to 5, 10000 gives 312 and is cut to 300. The unchanged height gives 1080 /
        // 32 = 33.75, rounded to 34.
        int32_t width;
        int32_t centre;
    } cases[] = {{1920, 60}, {100, 5}, {10000, 300}, {160, 5}, {192, 6}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.width);
        res_.output_width = c.width;
        ASSERT_EQ(RunTnr(&rk_), 0);
        EXPECT_EQ(tnr_.words.nm_radial_x_center, c.centre);
        EXPECT_EQ(tnr_.words.nm_radial_y_center, 34);
    }
    // The local value is 1.2 times the static one, limited to 32767: 27305 gives 32766, 27306
    // gives 32767.2 and so 32767, and 30000 would give 36000.
    for (const auto &[statics, local] :
         {std::pair{5000, 6000}, std::pair{30000, 32767}, std::pair{27306, 32767}, std::pair{27305, 32766}})
    {
        context_->vyr_tnr5v1.mvd_arg_g_static = statics;
        ASSERT_EQ(RunTnr(&rk_), 0);
        EXPECT_EQ(tnr_.words.mvd_arg_g_static_local, local) << statics;
    }
    EXPECT_EQ(tnr_.words.mvd_arg_g_move_local, 27500);
    context_->vyr_tnr5v1.nm_luma_lut[3] = 777;
    ASSERT_EQ(RunTnr(&rk_), 0);
    EXPECT_EQ(tnr_.words.nm_luma_lut[3], 777);
    EXPECT_EQ(tnr_.padding, 0xA5A5A5A5u);
}

TEST_F(LegacyNrTest, TnrDefaultsAndDisabled)
{
    ASSERT_EQ(RunTnr(nullptr), 0);
    ExpectTnrDefaults(0);
    rk_.enable = 0;
    ASSERT_EQ(RunTnr(&rk_), 0);
    // Has to be at least as large as the record, because the memcmp below reads sizeof(tnr_.words)
    // bytes from it.
    uint8_t disabled[2896];
    ka_pal_set_output_disabled_vyr_tnr5v1(disabled);
    EXPECT_EQ(std::memcmp(&tnr_.words, disabled, sizeof(tnr_.words)), 0);
    EXPECT_EQ(tnr_.words.bypass, 1);
    EXPECT_EQ(tnr_.words.nm_luma_lut[0], 0);
    // Without the resolution history: the defaults, bypassed when disabled or bypassed by the tuning.
    rk_.resolution_history = nullptr;
    // The missing history is noticed before the disabled state: the tables hold defaults and only
    // bypass is set, unlike the disabled record above, whose luma table starts with 0.
    ASSERT_EQ(RunTnr(&rk_), 0);
    ExpectTnrDefaults(1);
    rk_.enable = 1;
    ASSERT_EQ(RunTnr(&rk_), 0);
    ExpectTnrDefaults(0);
    context_->vyr_tnr5v1.bypass = 1;
    ASSERT_EQ(RunTnr(&rk_, false), 0);
    ExpectTnrDefaults(1);
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_vyr_tnr5v1(&rk_, &context_->vyr_tnr5v1, nullptr, nullptr), -1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: vyr_tnr5v1: no valid output pointer.");
}

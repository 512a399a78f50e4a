/*
 * Exercises the parameter computation of two XNR4 noise-reduction kernels, one holding the
 * medium-frequency part alone and one that adds a high-frequency part. The test class fills a
 * context with shading, tuning and resolution values, and its two run helpers hand these to a
 * kernel entry that writes into an output record kept by the class. A test then changes the
 * context or the run record, runs a helper again and compares what was written. The strength
 * helpers are also called directly, and the last test runs two contexts on two threads to show
 * that the results do not mix.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_xnr4.h"

#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace
{

class Xnr4Test : public PalContextTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first because everything after it overrides values in the context
        // it prepares.
        PalContextTest::SetUp();
        rk_.enable = 1;
        // The run record keeps a pointer to res_, so a test that edits res_ changes the next run
        // without touching rk_.
        rk_.resolution_history = &res_;
        res_ = {4208, 3120, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
        auto &sh = context_->shading_poly_xnr4;
        const float poly[5] = {0.0f, 1e-4f, 2e-7f, 0.0f, 0.0f};
        std::copy(poly, poly + 5, sh._polynomCoefficients);
        sh._maxRadius = 2600.0f;
        sh._maxGain = 2.0f;
        auto &mf = context_->vyr_xnr4_m;
        mf.rad_enable = 1;
        mf.bypass = mf.bypass_mf_y = mf.bypass_mf_c = 0;
        context_->vyr_xnr4_mh.bypass_hf_y = context_->vyr_xnr4_mh.bypass_hf_c = 0;
        // Both outputs start as 0xA5 bytes, so a field the kernel leaves unwritten cannot pass for
        // a computed 0.
        std::memset(&mh_, 0xA5, sizeof(mh_));
        std::memset(&m_, 0xA5, sizeof(m_));
    }
    // With strength false the kernel gets a null strength setting, and the tuned powers then come
    // through unmoved.
    int32_t RunM(const ka_isp_vyr_run_kernels *rk, bool strength = true)
    {
        return ka_pal_compute_vyr_xnr4_m(rk, &context_->wb_gains, &context_->shading_poly_xnr4, &context_->vyr_xnr4_m,
                                         &context_->luma_coefs, &context_->ccm_gains,
                                         strength ? &context_->nr_setting : nullptr, &m_);
    }
    int32_t RunMh(const ka_isp_vyr_run_kernels *rk)
    {
        return ka_pal_compute_vyr_xnr4_mh(rk, &context_->wb_gains, &context_->shading_poly_xnr4, &context_->vyr_xnr4_m,
                                          &context_->vyr_xnr4_mh, &context_->luma_coefs, &context_->ccm_gains,
                                          &context_->nr_setting, &mh_);
    }
    // Takes an array of exactly 49 weights, so a kernel of another size would not compile here.
    // The tests expect 128, the total to which the smoothing weights are normalised.
    static uint32_t Sum(const uint32_t (&g)[49])
    {
        return std::accumulate(std::begin(g), std::end(g), 0u);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    ka_pal_vyr_xnr4_mf_part m_{};
    ka_pal_vyr_xnr4_mh_params mh_{};
};

} // namespace

TEST_F(Xnr4Test, EveryFrameRecordHasNoRadialData)
{
    // A null run record is accepted: the call returns 0, the radial fields are written as 0 over
    // the 0xA5 fill, and the parts that need no frame geometry are still complete.
    ASSERT_EQ(RunM(nullptr), 0);
    for (uint32_t v : m_.rad_gain_lut)
    {
        ASSERT_EQ(v, 0u);
    }
    EXPECT_EQ(m_.rad_center_x, 0);
    EXPECT_EQ(m_.rad_center_y, 0);
    EXPECT_EQ(m_.rad_shift, 0u);
    for (uint32_t v : m_.rad_noise_white_mf)
    {
        EXPECT_EQ(v, 0u);
    }
    EXPECT_EQ(m_.bypass_mf_y, 0u);
    EXPECT_EQ(Sum(m_.gauss_mf_y), 128u);
    EXPECT_EQ(Sum(m_.gauss_mf_c), 128u);
    // The sampled entries agree with 256 / sqrt(i) held at 255: entry 1 would be 256, entry 4 is
    // 128 and entry 63 is 32.25, stored as 32. Entry 0, where the division has no value, also
    // takes 255.
    EXPECT_EQ(m_.inv_sqrt_lut[0], 255u);
    EXPECT_EQ(m_.inv_sqrt_lut[1], 255u);
    EXPECT_EQ(m_.inv_sqrt_lut[4], 128u);
    EXPECT_EQ(m_.inv_sqrt_lut[63], 32u);
    EXPECT_EQ(m_.const_480[5], 3342);
    EXPECT_EQ(m_.weight_curve_x[15], 16448);
    EXPECT_EQ(m_.const_1524, 32767u);
}

TEST_F(Xnr4Test, RadialTableFollowsEachCallsShading)
{
    ASSERT_EQ(RunM(&rk_), 0);
    // The centre is half the 4208 x 3120 input, because no crop is set.
    EXPECT_EQ(m_.rad_center_x, 2104);
    EXPECT_EQ(m_.rad_center_y, 1560);
    EXPECT_GT(m_.rad_shift, 0u);
    EXPECT_EQ(m_.rad_gain_lut[0], 0u);
    EXPECT_GT(m_.rad_gain_lut[127], m_.rad_gain_lut[64]);
    // The table is copied out because the next run overwrites m_. A table cached from the first
    // call would compare equal and fail the test.
    const std::vector<uint32_t> first(std::begin(m_.rad_gain_lut), std::end(m_.rad_gain_lut));
    context_->shading_poly_xnr4._polynomCoefficients[3] = 3e-10f;
    ASSERT_EQ(RunM(&rk_), 0);
    EXPECT_NE(std::vector<uint32_t>(std::begin(m_.rad_gain_lut), std::end(m_.rad_gain_lut)), first);
    // The high-frequency compensations as well: a stronger compensation, a stronger radial noise level.
    context_->vyr_xnr4_mh.rad_noise_compensation_hf_chroma = 8000;
    ASSERT_EQ(RunMh(&rk_), 0);
    const uint32_t weak = mh_.rad_noise_white_hf[0];
    context_->vyr_xnr4_mh.rad_noise_compensation_hf_chroma = 16000;
    ASSERT_EQ(RunMh(&rk_), 0);
    EXPECT_GT(mh_.rad_noise_white_hf[0], weak);
    // Without the shading analysis the radial model stops, and its values are 0.
    LogCapture log;
    ASSERT_EQ(ka_pal_compute_vyr_xnr4_m(&rk_, &context_->wb_gains, nullptr, &context_->vyr_xnr4_m,
                                        &context_->luma_coefs, &context_->ccm_gains, &context_->nr_setting, &m_),
              0);
    // A null shading input does not refuse the call: it returns 0, logs one line and leaves zeros,
    // which must replace the radial values of the run before.
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: XNR4MF: lens shading analysis results not found!");
    EXPECT_EQ(m_.rad_gain_lut[127], 0u);
    EXPECT_EQ(m_.noise_matrix[0], 0);
}

TEST_F(Xnr4Test, ForcedOffAndStrength)
{
    // 16384 is 0.5 of the 32768 scale, so a strength of 64 in either direction reaches the end of
    // the range: 0 for -64 and 32767 for +64.
    context_->vyr_xnr4_m.mf_luma_power = 16384;
    ASSERT_EQ(RunM(&rk_, false), 0);
    EXPECT_EQ(m_.bypass_mf_y, 0u);
    EXPECT_EQ(m_.mf_luma_power, 16384u);
    context_->nr_setting.level = 1;
    context_->nr_setting.strength = -64;
    ASSERT_EQ(RunM(&rk_), 0);
    EXPECT_EQ(m_.mf_luma_power, 0u);
    context_->nr_setting.strength = 64;
    ASSERT_EQ(RunM(&rk_), 0);
    EXPECT_EQ(m_.mf_luma_power, 32767u);
    // Either condition alone forces the kernel off: a disabled kernel with level 2, or an enabled
    // one with level 0. The strength of 100 must not lift the powers above 0 in either case.
    for (const auto &[enable, level] : {std::pair{0, 2}, std::pair{1, 0}})
    {
        rk_.enable = enable;
        context_->nr_setting.level = level;
        context_->nr_setting.strength = 100;
        ASSERT_EQ(RunMh(&rk_), 0);
        EXPECT_EQ(mh_.mf.bypass_mf_y, 1u);
        EXPECT_EQ(mh_.mf.bypass_mf_c, 1u);
        EXPECT_EQ(mh_.bypass_hf_c, 1u);
        EXPECT_EQ(mh_.mf.mf_luma_power, 0u);
        EXPECT_EQ(mh_.hf_luma_power, 0u);
        EXPECT_EQ(mh_.lcs_black, 0u);
    }
}

// Each power is the tuning word over 32768 moved by the strength and held in 0 ... 1, then in 32767ths (half away
// from zero); the HF chroma power stays unrounded.
TEST(Xnr4Strength, PowersHeldInZeroToOne)
{
    const struct
    {
        int32_t word;
        float strength;
        uint32_t power;
        float chroma;
    } cases[] = {
        {16384, 0.0f, 16384, 0.5f},  // 16383.5 rounds up
        {32768, 0.0f, 32767, 1.0f},  // the top
        {0, -1.0f, 0, 0.0f},         // the lowest strength takes nothing away below 0
        {32768, -1.0f, 0, 0.0f},     // a disabled kernel: 0 unless the word exceeds 32768
        {65536, -1.0f, 32767, 1.0f}, // one step past: the word alone reaches the top
        {8192, 0.5f, 24575, 0.75f},  // 0.25 + 0.5
        {8192, -0.5f, 0, 0.0f},      // below 0 held at 0
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.word << " at " << c.strength);
        ka_pal_vyr_xnr4_m_input mf{};
        // One word feeds all powers, so each is expected to follow the same rule. For 8192 at 0.5
        // that is 0.75 x 32767 = 24575.25, stored as 24575.
        mf.mf_luma_power = mf.rad_mf_luma_power = mf.mf_chroma_power = mf.rad_mf_chroma_power = c.word;
        ka_pal_vyr_xnr4_mh_input hf{};
        hf.hf_luma_power = hf.hf_chroma_power = c.word;
        ka_pal_xnr4_powers p;
        ka_pal_xnr4_strength_mh(c.strength, mf, hf, &p);
        EXPECT_EQ(p.mf_luma, c.power);
        EXPECT_EQ(p.rad_mf_luma, c.power);
        EXPECT_EQ(p.mf_chroma, c.power);
        EXPECT_EQ(p.rad_mf_chroma, c.power);
        EXPECT_EQ(p.hf_luma, c.power);
        EXPECT_FLOAT_EQ(p.hf_chroma, c.chroma);
        ka_pal_xnr4_powers q;
        ka_pal_xnr4_strength_mf(c.strength, mf, &q);
        EXPECT_EQ(q.mf_luma, p.mf_luma);
        // The medium-frequency helper receives no high-frequency tuning, so that power has to read
        // 0.
        EXPECT_EQ(q.hf_luma, 0u);
    }
}

TEST_F(Xnr4Test, MediumFrequencyClampsOnlyInItsOwnKernel)
{
    // Half of 40000 is 20000. The medium-frequency kernel holds the centre at 16384 and the shift
    // at 23, while the same part inside the combined kernel keeps the larger values.
    res_.input_width = 40000;
    context_->shading_poly_xnr4._maxRadius = 1e9f;
    ASSERT_EQ(RunM(&rk_), 0);
    ASSERT_EQ(RunMh(&rk_), 0);
    EXPECT_EQ(m_.rad_center_x, 16384);
    EXPECT_EQ(mh_.mf.rad_center_x, 20000);
    EXPECT_EQ(m_.rad_shift, 23u);
    EXPECT_GT(mh_.mf.rad_shift, 23u);
}

TEST_F(Xnr4Test, HighFrequencyPartAndBlendCurve)
{
    auto &hf = context_->vyr_xnr4_mh;
    hf.st_hf_luma_blend_th = 1000;
    hf.st_hf_luma_blend_width = 64;
    hf.lcs_th_for_black = 10;
    hf.lcs_th_for_white = 200;
    ASSERT_EQ(RunMh(&rk_), 0);
    EXPECT_EQ(Sum(mh_.gauss_hf_c), 128u);
    EXPECT_EQ(mh_.blend_shift, 1u);
    // The numbers fit together: with a shift of 1 the entries lie 2 apart, so entry 31 stands at
    // 938 + 62 = 1000, the threshold, and holds 16384, half the scale.
    EXPECT_EQ(mh_.blend_start, 938u);
    EXPECT_EQ(mh_.blend_end, 1065u);
    EXPECT_EQ(mh_.blend_lut[31], 16384u);
    EXPECT_EQ(mh_.lcs_black, 10u);
    EXPECT_EQ(mh_.lcs_range, 190);
    EXPECT_EQ(mh_.const_1776, 100u);
    // At the two ends of the threshold range there is no transition to place. The table is flat at
    // 0 or 32767, and start and end take the fixed pair 0 and 64.
    for (const auto &[th, value] : {std::pair{0, 0u}, std::pair{32767, 32767u}})
    {
        hf.st_hf_luma_blend_th = th;
        ASSERT_EQ(RunMh(&rk_), 0);
        EXPECT_EQ(mh_.blend_lut[10], value);
        EXPECT_EQ(mh_.blend_start, 0u);
        EXPECT_EQ(mh_.blend_end, 64u);
    }
    EXPECT_EQ(ka_pal_compute_vyr_xnr4_mh(&rk_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);
}

TEST_F(Xnr4Test, TwoContextsOnTwoThreadsGetTheirOwnRecords)
{
    // A second context with other shading and strength.
    std::unique_ptr<ka_pal_context> other(new ka_pal_context);
    std::memcpy(other.get(), context_.get(), sizeof(ka_pal_context));
    other->shading_poly_xnr4._polynomCoefficients[2] = 5e-7f;
    other->nr_setting.level = 1;
    other->nr_setting.strength = 20;
    const auto run = [this](ka_pal_context *c, ka_pal_vyr_xnr4_mh_params *out) {
        return ka_pal_compute_vyr_xnr4_mh(&rk_, &c->wb_gains, &c->shading_poly_xnr4, &c->vyr_xnr4_m, &c->vyr_xnr4_mh,
                                          &c->luma_coefs, &c->ccm_gains, &c->nr_setting, out);
    };
    ka_pal_vyr_xnr4_mh_params alone[2]{};
    ASSERT_EQ(run(context_.get(), &alone[0]), 0);
    ASSERT_EQ(run(other.get(), &alone[1]), 0);
    // The two reference records must differ, or a mix-up between the threads would go unnoticed.
    ASSERT_NE(std::memcmp(&alone[0], &alone[1], sizeof(alone[0])), 0);
    bool same[2] = {true, true};
    const auto worker = [&](int i) {
        ka_pal_context *c = i == 0 ? context_.get() : other.get();
        ka_pal_vyr_xnr4_mh_params out{};
        for (int n = 0; n < 200; ++n)
        {
            run(c, &out);
            // Each thread writes its own element of same, and the results are read after both
            // joins, so the flags need no lock.
            same[i] = same[i] && std::memcmp(&out, &alone[i], sizeof(out)) == 0;
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

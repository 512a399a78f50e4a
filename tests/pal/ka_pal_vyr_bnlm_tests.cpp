/*
 * Runs the bnlm record computation on a tuning context and checks selected words of the 890-word
 * result. The fixture owns the descriptor, the tone-mapping record and the output buffer, and one
 * helper passes them on with the parts of the context. Tests change a few inputs, run again and
 * compare word ranges with fixed values or with an earlier run. Output is not cleared between
 * runs, so a test that looks for unwritten words has to refill the buffer first. The last test
 * runs two contexts in parallel to show that neither result leaks into the other.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_drc.h"

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr uint32_t kStale = 0xA5A5A5A5u;
// 3560 bytes are 890 words, so w_radial_enable at 889 is the last one.
constexpr uint32_t kWords = 3560 / 4;

// Word indices of the record.
enum : uint32_t
{
    w_bypass = 46,
    // Seventy-two words in groups of twelve: the tests read the first group at +0, another at +36
    // and the knot positions at +60.
    w_detail_rad = 85,
    w_weight_values = 181,
    w_image_width = 241,
    // Laid out like the radial table with knot positions at +60; its 72 words end at 318, where
    // the blend words begin.
    w_detail_noise = 246,
    // The 240 blend words run up to w_detail_th: 318 + 240 = 558.
    w_blend = 318,
    w_detail_th = 558,
    w_center = 633,
    w_sad_noise = 637,
    w_radial_enable = 889,
};

class VyrBnlmTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        // The base class goes first, because the lines below already dereference context_.
        PalContextTest::SetUp();
        rk_.enable = 1;
        rk_.resolution_history = &res_;
        res_ = {4208, 3120, {8, 0, 8, 0}, 1920, 1080, {0, 0, 0, 0}};
        auto &sh = context_->shading_poly_bnlm;
        const float poly[5] = {0.0f, 2e-4f, 1e-7f, 0.0f, 0.0f};
        std::copy(poly, poly + 5, sh._polynomCoefficientsGray);
        std::copy(poly, poly + 5, sh._polynomCoefficientsGreen);
        sh._maxRadius = 2600.0f;
        // Blending powers of 0.25: room for the strength and the tone mapping to raise them.
        std::fill(std::begin(context_->vyr_bnlm.blend_power), std::end(context_->vyr_bnlm.blend_power), 16384);
        drc_ = std::make_unique<ka_drc_data_record>();
        // With every byte zero ltm_strength is 0, so tone mapping has no influence until a test
        // sets it.
        std::memset(drc_.get(), 0, sizeof(*drc_));
        Clear();
    }
    void Clear()
    {
        out_.assign(kWords, kStale);
    }
    // A null context or output stands for the fixture's own, and shading = false passes a null
    // polynomial. Every other input is taken from the chosen context, apart from the shared drc_.
    int32_t Run(const ka_isp_vyr_run_kernels *rk, ka_pal_context *c = nullptr, uint32_t *out = nullptr,
                bool shading = true)
    {
        c = c != nullptr ? c : context_.get();
        return ka_pal_compute_vyr_bnlm(rk, &c->wb_gains, &c->vyr_bnlm, shading ? &c->shading_poly_bnlm : nullptr,
                                       &c->luma_coefs, &c->ccm_gains, &c->nr_setting, &c->exposure, drc_.get(),
                                       out != nullptr ? out : out_.data());
    }
    std::vector<uint32_t> Words(uint32_t from, uint32_t count) const
    {
        // The braces select the iterator-range constructor, since iterators do not convert to
        // uint32_t. from + count must not exceed kWords.
        return {out_.begin() + from, out_.begin() + from + count};
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    std::unique_ptr<ka_drc_data_record> drc_;
    std::vector<uint32_t> out_;
};

using V = std::vector<uint32_t>;

} // namespace

TEST_F(VyrBnlmTest, WithoutRunKernelTheRadialTablesAreTheDefaults)
{
    ASSERT_EQ(Run(nullptr), 0);
    // Each centre coordinate is followed by its square: -960 and 921600, -540 and 291600.
    EXPECT_EQ(Words(w_center, 4), (V{static_cast<uint32_t>(-960), 921600, static_cast<uint32_t>(-540), 291600}));
    EXPECT_EQ(out_[w_image_width], 4208u);
    EXPECT_EQ(out_[w_radial_enable], 0u);
    // detail_rad_lut: s1 twelve 1, x 1, 6, 28, ...
    EXPECT_EQ(Words(w_detail_rad, 3), (V{1, 1, 1}));
    EXPECT_EQ(Words(w_detail_rad + 60, 4), (V{1, 6, 28, 68}));
    EXPECT_EQ(Words(w_detail_rad + 36, 3), (V{0, 11, 8}));
    EXPECT_EQ(out_[0], static_cast<uint32_t>(-970));
    // The three thresholds are stored in reverse: tuning entry 2 comes first, entry 0 last.
    EXPECT_EQ(Words(w_detail_th, 3), (V{static_cast<uint32_t>(context_->vyr_bnlm.detailth[2]),
                                        static_cast<uint32_t>(context_->vyr_bnlm.detailth[1]),
                                        static_cast<uint32_t>(context_->vyr_bnlm.detailth[0])}));
    for (uint32_t k = 0; k < 12; ++k)
    {
        EXPECT_LE(out_[w_weight_values + k], 1023u);
        EXPECT_GE(out_[w_detail_noise + 60 + k], 1u); // knot positions at least 1
    }
}

TEST_F(VyrBnlmTest, RadialPathAndItsMissingShading)
{
    context_->vyr_bnlm.rad_enable = 1;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_[w_radial_enable], 1u);
    EXPECT_EQ(out_[w_image_width], 1920u);
    const std::vector<uint32_t> first(out_.begin() + w_detail_rad, out_.begin() + w_detail_rad + 72);
    // Only the quadratic coefficient of the green polynomial grows, so a changed table shows that
    // it is derived from the shading data.
    context_->shading_poly_bnlm._polynomCoefficientsGreen[2] = 5e-7f;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_NE(std::vector<uint32_t>(out_.begin() + w_detail_rad, out_.begin() + w_detail_rad + 72), first);
    // Needed for the kStale check below, because the earlier runs have already filled the centre
    // words.
    Clear();
    LogCapture log;
    // Missing shading is logged but still returns 0: the bypass word is written, while the centre
    // words stay untouched.
    ASSERT_EQ(Run(&rk_, nullptr, nullptr, false), 0);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: BNLM: lens shading analysis results not found!");
    EXPECT_EQ(out_[w_bypass], static_cast<uint32_t>(context_->vyr_bnlm.bypass));
    EXPECT_EQ(out_[w_center], kStale);
    EXPECT_EQ(
        ka_pal_compute_vyr_bnlm(&rk_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        -1);
}

TEST_F(VyrBnlmTest, BypassStrengthAndToneMapping)
{
    context_->vyr_bnlm.bypass = 0;
    // Level 0 turns the filter off although the tuning's own bypass is 0.
    context_->nr_setting.level = 0;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_[w_bypass], 1u);
    context_->nr_setting.level = 1;
    context_->nr_setting.strength = 0;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_[w_bypass], 0u);
    const V plain = Words(w_blend, 240);
    context_->nr_setting.strength = 64;
    ASSERT_EQ(Run(&rk_), 0);
    const V stronger = Words(w_blend, 240);
    EXPECT_NE(stronger, plain);
    // Strength goes back to 0, so any difference from plain now comes from ltm_strength alone.
    context_->nr_setting.strength = 0;
    drc_->defog.ltm_strength = 2000;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_NE(Words(w_blend, 240), plain);
    // The level is still 1 here, so the disabled descriptor by itself forces bypass.
    rk_.enable = 0;
    ASSERT_EQ(Run(&rk_), 0);
    EXPECT_EQ(out_[w_bypass], 1u);
}

TEST_F(VyrBnlmTest, ExposureRatioLowersTheNoiseModel)
{
    auto &t = context_->vyr_bnlm;
    // With 16 fractional bits 16384 is 0.25 and the 131072 below is 2.0.
    t.nm_offset = 16384;
    t.nm_th = 0;
    t.detailix_coeffs[2] = 131072; // C = 2: every noise value below 1
    context_->exposure.exposure_ratios[0] = 4.0f;
    ASSERT_EQ(Run(&rk_), 0);
    // Every knot past the threshold is lowered by 1 and held at 0: the 0.0 entry, a = b = c = 14.
    for (uint32_t k = 0; k < 12; ++k)
    {
        // Positions are compared as signed numbers; knots at or below the threshold are outside
        // this check.
        if (static_cast<int32_t>(out_[w_detail_noise + 60 + k]) > t.nm_th)
        {
            EXPECT_EQ(out_[w_detail_noise + 24 + k], 14u) << k;
            EXPECT_EQ(out_[w_detail_noise + 48 + k], 14u) << k;
        }
    }
}

TEST_F(VyrBnlmTest, TwoContextsOnTwoThreadsGetTheirOwnRecords)
{
    std::unique_ptr<ka_pal_context> other(new ka_pal_context);
    // A byte copy makes the contexts equal, so their results can differ only through the four
    // fields set next.
    std::memcpy(other.get(), context_.get(), sizeof(ka_pal_context));
    other->vyr_bnlm.rad_enable = 1;
    other->nr_setting.level = 1;
    other->nr_setting.strength = 30;
    other->shading_poly_bnlm._polynomCoefficientsGray[2] = 5e-7f;
    // Reference results from single-threaded runs. These buffers and the worker's start at zero,
    // so words the computation leaves alone compare equal too.
    std::vector<uint32_t> alone[2] = {std::vector<uint32_t>(kWords), std::vector<uint32_t>(kWords)};
    ASSERT_EQ(Run(&rk_, context_.get(), alone[0].data()), 0);
    ASSERT_EQ(Run(&rk_, other.get(), alone[1].data()), 0);
    // If both records were equal, a mix-up between the threads would go unnoticed.
    ASSERT_NE(alone[0], alone[1]);
    bool same[2] = {true, true};
    const auto worker = [&](int i) {
        std::vector<uint32_t> out(kWords);
        for (int n = 0; n < 20; ++n)
        {
            Run(&rk_, i == 0 ? context_.get() : other.get(), out.data());
            // Latches a failure: after one mismatch the flag stays false. Each thread writes its
            // own element of same, and the main thread reads them only after both joins.
            same[i] = same[i] && out == alone[i];
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

/*
 * Exercises the two DRC payload builders, ka_pal_compute_drc_1 and ka_pal_compute_drc_2, on a
 * small set of hand-made inputs. The fixture fills a record with values computed from their index
 * and floods both outputs with a byte pattern, so a test can tell a copied word, a computed word
 * and an untouched word apart. Tests change the run descriptor, the resolution, the context or the
 * record, then call a run helper and read the output. The outputs persist between runs within a
 * test, so a check for untouched words needs the pattern put back first. The two builders differ
 * on missing inputs: the first returns -1, the second writes an identity payload and returns 0.
 */
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_drc.h"

#include <cstring>
#include <memory>

namespace
{

// The 32-bit view of memory filled with the byte 0xA5. An output word that still equals it after a
// run was not written, which is how the tests check skipped fields.
constexpr uint32_t kStale = 0xA5A5A5A5u;

// Owns every input and output of a run. rk_ points at res_ in the same object, so SetOutput takes
// effect on the next run without touching the descriptor.
class DrcTest : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        rk_.enable = 1;
        rk_.resolution_history = &res_;
        SetOutput(1920, 1080);
        record_ = std::make_unique<ka_drc_data_record>();
        // Casting to 16 bits wraps the index past 65535, so cell 133583 of grid_a holds 2511. The
        // two values in a cell add up to 65535 modulo 65536, an odd number, so they are never
        // equal and swapped grids would show.
        for (uint32_t i = 0; i < ka_drc_grid_cells; ++i)
        {
            record_->grid_a[i] = static_cast<uint16_t>(i);
            record_->grid_b[i] = static_cast<uint16_t>(65535 - i);
        }
        auto &t = record_->tone;
        t.mode = 0;
        // Offsets run from 100 to 131, slopes from -50 to -81 and knots from 0 to 31744. The
        // ranges of slopes and offsets do not meet, so a mixed-up array or a shifted index changes
        // the expected number.
        for (int j = 0; j < 32; ++j)
        {
            t.offsets[j] = static_cast<uint16_t>(100 + j);
            t.slopes[j] = static_cast<int16_t>(-50 - j);
            t.knots[j] = static_cast<uint16_t>(1024 * j);
        }
        t.knot_max = 32767;
        t.exponent = 10;
        t.resolution = 5;
        t.shift = 12;
        auto &d = record_->defog;
        for (uint32_t i = 0; i < 64; ++i)
        {
            d.offsets[i] = 7 * i;
            d.slopes[i] = 3 + i;
            d.knots[i] = 500 * i;
        }
        d.knot_max = 32000;
        d.exponent = 9;
        d.resolution = 4;
        // The record holds a disable flag while the payload holds an enable flag: 0 here must come
        // out as ltm_enable 1.
        d.ltm_disable = 0;
        d.ltm_weight = 77;
        drc1_ = std::make_unique<ka_pal_drc_1_params>();
        std::memset(drc1_.get(), 0xA5, sizeof(*drc1_));
        std::memset(&drc2_, 0xA5, sizeof(drc2_));
    }
    void SetOutput(int32_t w, int32_t h)
    {
        res_.output_width = w;
        res_.output_height = h;
    }
    // A null rk selects the fixture's own descriptor, so this helper cannot hand a null descriptor
    // to the builder; the test for that case calls the builder directly. RunDrc2 passes its
    // pointer on unchanged.
    int32_t RunDrc1(const ka_isp_vyr_run_kernels *rk = nullptr, bool with_record = true)
    {
        return ka_pal_compute_drc_1(rk != nullptr ? rk : &rk_, &context_->drc_1, with_record ? record_.get() : nullptr,
                                    drc1_.get());
    }
    int32_t RunDrc2(const ka_isp_vyr_run_kernels *rk, bool with_record = true)
    {
        return ka_pal_compute_drc_2(rk, &context_->drc_2, with_record ? record_.get() : nullptr, &drc2_);
    }
    // Expects drc2_ to have been filled with the pattern before the run, because the last check
    // wants the unused word still stale. Slope 1 with each offset equal to its x value makes both
    // curves map input to output unchanged.
    void ExpectDrc2Identity() const
    {
        EXPECT_EQ(drc2_.bypass, 1u);
        EXPECT_EQ(drc2_.gtm_resolution, 0u);
        for (uint32_t j = 0; j < 32; ++j)
        {
            // The knots are powers of two: 1, 2, 4 and so on to 16384 at j = 14, then 32767 at j =
            // 15 instead of 32768, and 0 for the remaining sixteen entries.
            const uint32_t v = j < 15 ? 1u << j : j == 15 ? 32767u : 0u;
            EXPECT_EQ(drc2_.gtm_slope[j], 1) << j;
            EXPECT_EQ(drc2_.gtm_offset[j], v) << j;
            EXPECT_EQ(drc2_.gtm_x[j], v) << j;
        }
        EXPECT_EQ(drc2_.gtm_x_max, 32767u);
        for (uint32_t i = 0; i < 64; ++i)
        {
            EXPECT_EQ(drc2_.gce_defog_slope[i], 1u);
            EXPECT_EQ(drc2_.gce_defog_offset[i], 512 * i);
            EXPECT_EQ(drc2_.gce_defog_x[i], 512 * i);
        }
        EXPECT_EQ(drc2_.gce_defog_x_max, 32767u);
        EXPECT_EQ(drc2_.sharp_amount_l, 0u);
        EXPECT_EQ(drc2_.sharp_max_s, 0);
        EXPECT_EQ(drc2_.ltm_enable, 0u);
        EXPECT_EQ(drc2_.ltm_weight, 0u);
        EXPECT_EQ(drc2_.unused, kStale);
    }

    ka_isp_vyr_run_kernels rk_{};
    ka_isp_vyr_resolution_info res_{};
    std::unique_ptr<ka_drc_data_record> record_;
    std::unique_ptr<ka_pal_drc_1_params> drc1_;
    ka_pal_drc_2_params drc2_{};
};

} // namespace

TEST_F(DrcTest, BilinearWeightsAtCornerAndCentre)
{
    context_->drc_1.blus_sp_type = 0;
    ASSERT_EQ(RunDrc1(), 0);
    EXPECT_EQ(drc1_->bypass, 0u);
    EXPECT_EQ(drc1_->weight_size, 16u);
    // At pixel 0 the whole weight falls on the first neighbour. Unity is 32768 in these words, but
    // a single full weight is stored as 32767. At row 8, column 8 each neighbour gets 0.5 x 0.5 x
    // 32768 = 8192.
    const uint32_t corner[4] = {32767, 0, 0, 0};
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ(drc1_->blus_weight[t][0], corner[t]) << t;
        EXPECT_EQ(drc1_->blus_weight[t][8 * 16 + 8], 8192u) << t;
    }
    // Row 0, column 4: (1 - 0.25), 0.25 of the upper pair.
    EXPECT_EQ(drc1_->blus_weight[0][4], 24576u);
    EXPECT_EQ(drc1_->blus_weight[1][4], 8192u);
}

TEST_F(DrcTest, KernelWeightsSumToUnityAndFlatWithoutSpread)
{
    context_->drc_1.blus_sp_type = 1;
    for (int32_t distribution : {0, 1})
    {
        SCOPED_TRACE(distribution);
        context_->drc_1.blus_sp_distribution = distribution;
        ASSERT_EQ(RunDrc1(), 0);
        for (int i = 0; i < 256; ++i)
        {
            // The four neighbours' weights for one pixel must add up to unity. The tolerance of 4
            // leaves one unit of rounding for each of the four integer weights.
            const uint32_t sum = drc1_->blus_weight[0][i] + drc1_->blus_weight[1][i] + drc1_->blus_weight[2][i] +
                                 drc1_->blus_weight[3][i];
            EXPECT_NEAR(sum, 32768.0, 4.0) << i;
        }
        // The centre weighs all four neighbours alike.
        EXPECT_NEAR(drc1_->blus_weight[0][8 * 16 + 8], 8192.0, 1.0);
    }
    // A sigma of 0 must give equal weights, 32768 / 4 = 8192 at every pixel, instead of a division
    // by zero. The distribution is still 1 from the last pass of the loop.
    context_->drc_1.blus_sp_sigma = 0;
    ASSERT_EQ(RunDrc1(), 0);
    for (int t = 0; t < 4; ++t)
    {
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ(drc1_->blus_weight[t][i], 8192u) << t << " " << i;
        }
    }
}

TEST_F(DrcTest, LocalContrastWords)
{
    // With a = 32767 / low and b = 32767 / high, the words agree with 256 x a and 256 x (b - a),
    // cut to an integer and clamped to 16 signed bits. For 1638 and 32767 that is 256 x 20.004 =
    // 5121 and 256 x (1 - 20.004) = -4865. For 4096 twice, 2047.9 becomes 2047.
    struct Case
    {
        int32_t low, high;
        int32_t inv, slope;
    } cases[] = {
        {1638, 32767, 5121, -4865},                            // the defaults: a = 20.004, b = 1
        {4096, 4096, 2047, 0},                                 // equal sigmas: no slope
        {0, 32767, 32767, 0},                                  // zero sigmas have no finite inverse: a flat slope
        {1638, 0, 5121, 0},         {1, 32767, 32767, -32768}, // clamped at both ends
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.low);
        context_->drc_1.lce_sigma_r_l = c.low;
        context_->drc_1.lce_sigma_r_h = c.high;
        ASSERT_EQ(RunDrc1(), 0);
        EXPECT_EQ(drc1_->lce_sigma_inv, c.inv);
        EXPECT_EQ(drc1_->lce_sigma_slope, c.slope);
    }
    EXPECT_EQ(drc1_->lce_const, 13763u);
    EXPECT_EQ(drc1_->blus_sim_min, 655u);
    EXPECT_EQ(drc1_->lce_clip, 8192u);
}

TEST_F(DrcTest, GridsCopyOnlyTheFramesCells)
{
    ASSERT_EQ(RunDrc1(), 0);
    // The sizes agree with (pixels + 31) / 16 rounded down: 1951 / 16 gives 121 and 1111 / 16
    // gives 69. That makes 121 x 69 = 8349 cells, so index 8348 is the last one copied and 8349
    // must stay stale.
    EXPECT_EQ(drc1_->grid_width, 121);
    EXPECT_EQ(drc1_->grid_height, 69);
    EXPECT_EQ(drc1_->grid_a[8348], 8348u);
    EXPECT_EQ(drc1_->grid_b[8348], 65535u - 8348u);
    EXPECT_EQ(drc1_->grid_a[8349], kStale);
    EXPECT_EQ(drc1_->grid_b[8349], kStale);
    EXPECT_EQ(drc1_->gtm_slope[3], -53);
    EXPECT_EQ(drc1_->gtm_offset[3], 103u);
    EXPECT_EQ(drc1_->gtm_x[31], 31u * 1024u);
    EXPECT_EQ(drc1_->gtm_shift, 12u);
    EXPECT_EQ(drc1_->unused, kStale);
}

TEST_F(DrcTest, GridLimit)
{
    // 484 x 276 = 133,584 cells fill both grids; one more row is past them.
    SetOutput(484 * 16 - 31, 276 * 16 - 31);
    ASSERT_EQ(RunDrc1(), 0);
    // The record stores 16-bit cells, so the expected index is masked the same way: 133583 becomes
    // 2511.
    EXPECT_EQ(drc1_->grid_a[ka_drc_grid_cells - 1], (ka_drc_grid_cells - 1) & 0xFFFFu);
    // Both sizes overflow the cell count: 484 x 277 = 134,068 and 400 x 400 = 160,000. The second
    // does so with a width below 484, so a check of the width alone would not catch it.
    for (const auto &[w, h] : {std::pair{484 * 16 - 31, 277 * 16 - 31}, std::pair{400 * 16 - 31, 400 * 16 - 31}})
    {
        LogCapture log;
        SetOutput(w, h);
        // The successful run above wrote the grids, so the pattern must be restored before
        // grid_a[0] can prove that a refused run copies nothing.
        std::memset(drc1_.get(), 0xA5, sizeof(*drc1_));
        EXPECT_EQ(RunDrc1(), -1);
        EXPECT_EQ(drc1_->bypass, 1u);
        EXPECT_EQ(drc1_->grid_a[0], kStale);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_NE(g_lines[0].find("DRC ERROR"), std::string::npos);
    }
}

TEST_F(DrcTest, BypassStillCopiesGridsAndCurve)
{
    // Two separate ways into bypass: a disabled kernel with the context's bypass off, and an
    // enabled kernel with it on. Either one skips the weights and the local contrast words but
    // still copies grids and tone curve.
    for (const auto &[enable, bypass] : {std::pair{0u, 0}, std::pair{1u, 1}})
    {
        std::memset(drc1_.get(), 0xA5, sizeof(*drc1_));
        rk_.enable = enable;
        context_->drc_1.bypass = bypass;
        ASSERT_EQ(RunDrc1(), 0);
        EXPECT_EQ(drc1_->bypass, 1u);
        EXPECT_EQ(drc1_->blus_weight[0][0], kStale);
        EXPECT_EQ(static_cast<uint32_t>(drc1_->lce_sigma_inv), kStale);
        EXPECT_EQ(drc1_->grid_a[100], 100u);
        EXPECT_EQ(drc1_->gtm_x[1], 1024u);
    }
}

TEST_F(DrcTest, ToneCurveModeReplacesSlopesAndOffsets)
{
    record_->tone.mode = 1;
    record_->tone.shift = 33; // taken mod 32
    // In mode 1 the record's slopes and offsets are ignored. The shift 33 mod 32 is 1, and each
    // offset becomes 1 << 1 = 2 with slope 0.
    ASSERT_EQ(RunDrc1(), 0);
    EXPECT_EQ(drc1_->gtm_mode, 1u);
    for (int j = 0; j < 32; ++j)
    {
        EXPECT_EQ(drc1_->gtm_slope[j], 0);
        EXPECT_EQ(drc1_->gtm_offset[j], 2u);
    }
}

TEST_F(DrcTest, Drc1MissingArguments)
{
    {
        LogCapture log;
        EXPECT_EQ(ka_pal_compute_drc_1(&rk_, nullptr, record_.get(), drc1_.get()), -1);
        EXPECT_TRUE(g_lines.empty());
        EXPECT_EQ(drc1_->weight_size, kStale);
    }
    {
        LogCapture log;
        // The missing record is noticed after the weights have been computed, so weight_size is
        // already 16 while the grids are untouched. This block must follow the one above, which
        // needs weight_size still stale.
        EXPECT_EQ(RunDrc1(&rk_, false), -1);
        EXPECT_TRUE(g_lines.empty());
        EXPECT_EQ(drc1_->weight_size, 16u);
        EXPECT_EQ(drc1_->grid_a[0], kStale);
    }
    ka_isp_vyr_run_kernels no_history = rk_;
    no_history.resolution_history = nullptr;
    for (const ka_isp_vyr_run_kernels *rk : {static_cast<const ka_isp_vyr_run_kernels *>(&no_history)})
    {
        LogCapture log;
        EXPECT_EQ(RunDrc1(rk), -1);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], "REZIR: ERROR: DRC ERROR: Kernels are not available!");
    }
    // Earlier runs in this test wrote weight_size, so the pattern goes back in before the final
    // check that neither of the next two calls writes it.
    std::memset(drc1_.get(), 0xA5, sizeof(*drc1_));
    LogCapture log;
    EXPECT_EQ(ka_pal_compute_drc_1(nullptr, &context_->drc_1, record_.get(), drc1_.get()), -1);
    EXPECT_EQ(ka_pal_compute_drc_1(&rk_, &context_->drc_1, record_.get(), nullptr), -1);
    EXPECT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(drc1_->weight_size, kStale);
}

TEST_F(DrcTest, Drc2ActiveRecord)
{
    context_->drc_2.bypass = 2; // outside the validated range, and not the bypass value
    ASSERT_EQ(RunDrc2(&rk_), 0);
    EXPECT_EQ(drc2_.bypass, 0u);
    EXPECT_EQ(drc2_.gtm_slope[0], -50);
    EXPECT_EQ(drc2_.gtm_offset[31], 131u);
    EXPECT_EQ(drc2_.gtm_x[2], 2048u);
    EXPECT_EQ(drc2_.gtm_x_max, 32767u);
    EXPECT_EQ(drc2_.gtm_exponent, 10u);
    EXPECT_EQ(drc2_.gtm_resolution, 5u);
    EXPECT_EQ(drc2_.gce_defog_offset[63], 7u * 63u);
    EXPECT_EQ(drc2_.gce_defog_slope[1], 4u);
    EXPECT_EQ(drc2_.gce_defog_x[2], 1000u);
    EXPECT_EQ(drc2_.gce_defog_x_max, 32000u);
    EXPECT_EQ(drc2_.gce_defog_exponent, 9u);
    EXPECT_EQ(drc2_.gce_defog_resolution, 4u);
    EXPECT_EQ(drc2_.reserved[0], 0u);
    EXPECT_EQ(drc2_.reserved[1], 0u);
    EXPECT_EQ(drc2_.ltm_enable, 1u);
    EXPECT_EQ(drc2_.ltm_weight, 77u);
    EXPECT_EQ(drc2_.unused, kStale);
    // Any non-zero disable value must clear ltm_enable; 5 shows that the flag is not compared with
    // 1 or merely inverted bit by bit.
    record_->defog.ltm_disable = 5;
    ASSERT_EQ(RunDrc2(&rk_), 0);
    EXPECT_EQ(drc2_.ltm_enable, 0u);
}

TEST_F(DrcTest, Drc2SharpnessClamps)
{
    // Inputs act as hundredths. The amount word is amount x 1024 / 100, cut to an integer and
    // capped: 1 gives 10, 3200 gives 32768 and is held at 32767. The max word is negative, -max x
    // 32768 / 100: 50 gives -16384 and 1 gives -327.68, stored as -328.
    struct Case
    {
        int32_t amount, max;
        uint32_t amount_word;
        int32_t max_word;
    } cases[] = {{0, 0, 0, 0}, {100, 100, 1024, -32768}, {3200, 50, 32767, -16384}, {1, 1, 10, -328}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.amount);
        context_->drc_2.sharp_amountL = context_->drc_2.sharp_amountS = c.amount;
        context_->drc_2.sharp_maxL = context_->drc_2.sharp_maxS = c.max;
        // Different thresholds for L and S reveal a swap, which the amounts and maxima cannot,
        // since both sides share one input there.
        context_->drc_2.sharp_thrL = 11;
        context_->drc_2.sharp_thrS = 22;
        ASSERT_EQ(RunDrc2(&rk_), 0);
        EXPECT_EQ(drc2_.sharp_amount_l, c.amount_word);
        EXPECT_EQ(drc2_.sharp_amount_s, c.amount_word);
        EXPECT_EQ(drc2_.sharp_max_l, c.max_word);
        EXPECT_EQ(drc2_.sharp_max_s, c.max_word);
        EXPECT_EQ(drc2_.sharp_thr_l, 11u);
        EXPECT_EQ(drc2_.sharp_thr_s, 22u);
    }
}

TEST_F(DrcTest, Drc2IdentityWithoutItsArguments)
{
    ka_isp_vyr_run_kernels disabled = rk_;
    disabled.enable = 0;
    struct Case
    {
        const char *name;
        const ka_isp_vyr_run_kernels *rk;
        bool record;
        int32_t bypass;
    } cases[] = {{"compute-all", nullptr, true, 0},
                 {"disabled", &disabled, true, 0},
                 {"no record", &rk_, false, 0},
                 {"bypass", &rk_, true, 1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without the refill, the identity written for the previous case would still be in place
        // and would satisfy the checks even if this run wrote nothing.
        std::memset(&drc2_, 0xA5, sizeof(drc2_));
        context_->drc_2.bypass = c.bypass;
        ASSERT_EQ(RunDrc2(c.rk, c.record), 0);
        ExpectDrc2Identity();
    }
    EXPECT_EQ(ka_pal_compute_drc_2(&rk_, nullptr, record_.get(), &drc2_), 0);
    EXPECT_EQ(drc2_.bypass, 1u);
    LogCapture log;
    // A null output is refused with -1 and one log line, unlike the missing inputs above, which
    // return 0 because there is still a payload to fill with the identity.
    EXPECT_EQ(ka_pal_compute_drc_2(&rk_, &context_->drc_2, record_.get(), nullptr), -1);
    EXPECT_EQ(g_lines.size(), 1u);
}

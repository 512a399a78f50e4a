/*
 * Tests three temporal noise reduction kernels, tnr5_21, tnr5_22 and tnr5_25, whose records share
 * many fields but not one layout. All of them write into the same buffer out_: Run picks the
 * kernel, and Read copies the shared fields out through the matching record type into a Common.
 * The parameterised tests check shared behaviour on each layout this way, and the remaining tests
 * use P21, P22 or P25 for what is special to one. A record must be read with the type of the
 * kernel that ran last.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_tnr5_2x.h"
#include "pal_context_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kPatternWord = 0xA5A5A5A5u;

// Selects the kernel in Run and the record type in Read, so both calls of a test must get the same
// value.
enum class Kernel
{
    tnr5_21,
    tnr5_22,
    tnr5_25,
};

// The words every layout has, read through its own record.
struct Common
{
    // Holds copies, not references, so a result stays valid after the next run overwrites the
    // buffer.
    uint32_t shift, x_center, y_center;
    std::vector<uint32_t> lut;
    std::vector<int32_t> yy;
    int32_t weight_prev;
    uint32_t frame_count, bypass;
    std::vector<int32_t> sim;
};

// Relies on the records using the same field names, while the offsets may differ. The caller has
// to name the type that was written, because the cast checks nothing.
template <typename P> Common CommonOf(const void *payload)
{
    const P &p = *static_cast<const P *>(payload);
    return Common{p.radial.radial_r2_shift,
                  p.radial.radial_x_center,
                  p.radial.radial_y_center,
                  std::vector<uint32_t>(p.radial.radial_lut, p.radial.radial_lut + 128),
                  std::vector<int32_t>(p.nm_xcu[0], p.nm_xcu[0] + 64),
                  p.weight_prev,
                  p.frame_count,
                  p.bypass,
                  std::vector<int32_t>(p.tbd_sim_lut, p.tbd_sim_lut + 64)};
}

class Tnr52Test : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        // 2952 bytes as 738 words. Word storage also gives the alignment that the 32-bit record
        // fields need.
        out_.assign(2952 / 4, kPatternWord);
        history_ = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {}};
        rk_.enable = 1;
        rk_.resolution_history = &history_;
        // The number of frames so far. Two is past the first frame, so the tests start with
        // blending active.
        rk_.metadata[0] = 2;
    }

    // Fills the four planes with a gain that is 1.0 at cell (16, 12) and grows with the squared
    // distance: cell (0, 0) has dx = dy = -0.5 and so 1 + 2 x 0.5 = 2.0.
    void Vignette()
    {
        ka_pal_shading_table_input &grid = context_->shading_table;
        grid.width = 32;
        grid.height = 24;
        for (int32_t j = 0; j < 24; ++j)
        {
            for (int32_t i = 0; i < 32; ++i)
            {
                const float dx = (i - 16) / 32.0f, dy = (j - 12) / 24.0f;
                const int32_t k = j * 32 + i;
                grid.channel_gr[k] = grid.channel_r[k] = grid.channel_b[k] = grid.channel_gb[k] =
                    1.0f + 2.0f * (dx * dx + dy * dy);
            }
        }
    }

    // The ltm argument reaches tnr5_25 alone; the other two kernels have no such input.
    int32_t Run(Kernel k, const ka_isp_vyr_run_kernels *rk, void *ltm = nullptr)
    {
        switch (k)
        {
        case Kernel::tnr5_21:
            return ka_pal_compute_tnr5_21(rk, &context_->wb_gains_ccm, &context_->shading_table, &context_->tnr5_21,
                                          out_.data());
        case Kernel::tnr5_22:
            return ka_pal_compute_tnr5_22(rk, &context_->wb_gains_ccm, &context_->shading_table, &context_->tnr5_22,
                                          out_.data());
        default:
            return ka_pal_compute_tnr5_25(rk, &context_->wb_gains_ccm, &context_->shading_table, &context_->tnr5_25,
                                          ltm, out_.data());
        }
    }

    Common Read(Kernel k) const
    {
        switch (k)
        {
        case Kernel::tnr5_21:
            return CommonOf<ka_pal_tnr5_21_params>(out_.data());
        case Kernel::tnr5_22:
            return CommonOf<ka_pal_tnr5_22_params>(out_.data());
        default:
            return CommonOf<ka_pal_tnr5_25_params>(out_.data());
        }
    }

    // Sets a field of the same name in all three tunings.
    template <typename F> void Tune(F set)
    {
        set(context_->tnr5_21);
        set(context_->tnr5_22);
        set(context_->tnr5_25);
    }

    // A view into out_, so its values change with each run. It is meaningful only after a tnr5_21
    // run.
    ka_pal_tnr5_21_params &P21()
    {
        return *reinterpret_cast<ka_pal_tnr5_21_params *>(out_.data());
    }
    ka_pal_tnr5_22_params &P22()
    {
        return *reinterpret_cast<ka_pal_tnr5_22_params *>(out_.data());
    }
    ka_pal_tnr5_25_params &P25()
    {
        return *reinterpret_cast<ka_pal_tnr5_25_params *>(out_.data());
    }

    std::vector<uint32_t> out_;
    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels rk_{};
};

class Tnr52LayoutTest : public Tnr52Test, public ::testing::WithParamInterface<Kernel>
{
};

TEST_P(Tnr52LayoutTest, CentreAndShiftFollowTheFrame)
{
    const Kernel k = GetParam();
    // The centre is the frame size divided by 32. tnr5_22 cuts the fraction and the others round:
    // 1080 / 32 = 33.75 gives 33 or 34, and 1950 / 32 = 60.94 gives 60 or 61.
    const bool truncated = k == Kernel::tnr5_22;
    struct Row
    {
        int32_t width, height;
        uint32_t x_center, x_center_truncated, y_center, y_center_truncated, shift;
    } rows[] = {
        {1920, 1080, 60, 60, 34, 33, 6},
        {512, 1, 16, 16, 0, 0, 0}, // corner distance 256
        {514, 1, 16, 16, 0, 0, 1}, // 257
        {1950, 1080, 61, 60, 34, 33, 6},
    };
    for (const Row &row : rows)
    {
        // Only the size changes, as the crops stay 0 and the centre follows from the size alone.
        history_.input_width = row.width;
        history_.input_height = row.height;
        ASSERT_EQ(Run(k, &rk_), 0);
        const Common c = Read(k);
        EXPECT_EQ(c.x_center, truncated ? row.x_center_truncated : row.x_center) << row.width;
        EXPECT_EQ(c.y_center, truncated ? row.y_center_truncated : row.y_center) << row.width;
        EXPECT_EQ(c.shift, row.shift) << row.width;
    }
}

TEST_P(Tnr52LayoutTest, RadialGainTable)
{
    const Kernel k = GetParam();
    ASSERT_EQ(Run(k, &rk_), 0);
    EXPECT_EQ(Read(k).lut, std::vector<uint32_t>(128, 0)) << "a flat grid grades nothing";
    Vignette();
    ASSERT_EQ(Run(k, &rk_), 0);
    const Common graded = Read(k);
    // The gain at the centre is 1.0, so nothing is added there, and the entries must not fall
    // towards the edge.
    EXPECT_EQ(graded.lut[0], 0u);
    EXPECT_GT(graded.lut[127], graded.lut[32]);
    EXPECT_TRUE(std::is_sorted(graded.lut.begin(), graded.lut.end()));
    // Sets all three tunings, so the test needs no switch over the kernel under test.
    Tune([](auto &in) { in.Radial_Gain = 0; });
    ASSERT_EQ(Run(k, &rk_), 0);
    EXPECT_EQ(Read(k).lut, std::vector<uint32_t>(128, 0));
    // Without a resolution record the radial words are 0.
    ka_isp_vyr_run_kernels no_history = rk_;
    // Changes a copy, which leaves rk_ with its resolution history.
    no_history.resolution_history = nullptr;
    ASSERT_EQ(Run(k, &no_history), 0);
    EXPECT_EQ(Read(k).shift, 0u);
    EXPECT_EQ(Read(k).x_center, 0u);
}

TEST_P(Tnr52LayoutTest, BlendWeightsByFrameCount)
{
    const Kernel k = GetParam();
    // Percentages become Q15 by x 32768 / 100 with the fraction cut: 14 gives 4587.52 and so 4587.
    const int32_t w = 4587; // Weight_In 14
    struct Row
    {
        int32_t count;
        int32_t weight_prev;
        uint32_t frame_count;
    } rows[] = {{0, 32767 - w, 3}, {1, 0, 1}, {2, 16384, 2}, {3, 21845, 3}, {7, 28086, 3}};
    for (const Row &row : rows)
    {
        rk_.metadata[0] = row.count;
        ASSERT_EQ(Run(k, &rk_), 0);
        const Common c = Read(k);
        EXPECT_EQ(c.weight_prev, row.weight_prev) << row.count;
        EXPECT_EQ(c.frame_count, row.frame_count) << row.count;
    }
}

TEST_P(Tnr52LayoutTest, DisabledKernelBypassesButStillComputesTheTables)
{
    const Kernel k = GetParam();
    rk_.enable = 0;
    // With five frames an enabled kernel would write a previous weight above 0, so the 0 below
    // comes from the bypass and not from a young sequence.
    rk_.metadata[0] = 5;
    ASSERT_EQ(Run(k, &rk_), 0);
    const Common c = Read(k);
    EXPECT_EQ(c.bypass, 1u);
    EXPECT_EQ(c.weight_prev, 0);
    EXPECT_EQ(c.frame_count, 3u);
    EXPECT_EQ(c.sim, std::vector<int32_t>(64, 0));
    EXPECT_NE(c.yy, std::vector<int32_t>(64, 0));
}

TEST_P(Tnr52LayoutTest, StrengthRamp)
{
    const Kernel k = GetParam();
    Tune([](auto &in) {
        // A strength s scales the table by 2 - s / 50: 50 is neutral, 40 gives 1.2, 60 gives 0.8
        // and 0 gives 2.0.
        in.Tnr_Strength_0 = 50;
        in.Tnr_Strength_1 = 50;
        // A flat table of 10000 makes each output entry read directly as the factor, so 8000 means
        // 0.8.
        std::fill(std::begin(in.nm_yy_xcu_b), std::end(in.nm_yy_xcu_b), 10000);
    });
    ASSERT_EQ(Run(k, &rk_), 0);
    EXPECT_EQ(Read(k).yy, std::vector<int32_t>(64, 10000));
    // s0 1.2 and s1 0.8: the factor falls from 0.8 past it to 2 x 0.8 - 1.2 = 0.4 at the last entry.
    Tune([](auto &in) {
        in.Tnr_Strength_0 = 40;
        in.Tnr_Strength_1 = 60;
    });
    ASSERT_EQ(Run(k, &rk_), 0);
    const Common falling = Read(k);
    EXPECT_NEAR(falling.yy[0], 8000, 1);
    EXPECT_NEAR(falling.yy[63], 4000, 1);
    // s0 0.8 and s1 1.2: rising, held at 1.2 from the middle on.
    Tune([](auto &in) {
        in.Tnr_Strength_0 = 60;
        in.Tnr_Strength_1 = 40;
    });
    ASSERT_EQ(Run(k, &rk_), 0);
    const Common rising = Read(k);
    EXPECT_NEAR(rising.yy[0], 8000, 1);
    EXPECT_NEAR(rising.yy[32], 12000, 1);
    EXPECT_NEAR(rising.yy[63], 12000, 1);
    // Saturation at the table's range.
    Tune([](auto &in) {
        // Strength 0 doubles the table, so 30000 and -30000 become 60000 and -60000 and stop at
        // the 16-bit limits.
        in.Tnr_Strength_0 = 0;
        in.Tnr_Strength_1 = 0;
        in.nm_yy_xcu_b[5] = 30000;
        in.nm_yy_xcu_b[6] = -30000;
    });
    ASSERT_EQ(Run(k, &rk_), 0);
    EXPECT_EQ(Read(k).yy[5], 32767);
    EXPECT_EQ(Read(k).yy[6], -32768);
}

// The last argument names the test instances. googletest accepts only letters, digits and
// underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Layouts, Tnr52LayoutTest, ::testing::Values(Kernel::tnr5_21, Kernel::tnr5_22, Kernel::tnr5_25),
                         [](const ::testing::TestParamInfo<Kernel> &info) {
                             return std::string(info.param == Kernel::tnr5_21   ? "tnr5_21"
                                                : info.param == Kernel::tnr5_22 ? "tnr5_22"
                                                                                : "tnr5_25");
                         });

TEST_F(Tnr52Test, Q15ConversionsSaturateAboveOnly)
{
    context_->tnr5_21.SpNR_Static = 200;
    context_->tnr5_21.SpNR_Dynamic = -50;
    context_->tnr5_21.SAD_Gain = 100;
    context_->tnr5_21.Pre_Sim_Gain = 99;
    ASSERT_EQ(Run(Kernel::tnr5_21, &rk_), 0);
    // 200 percent would be 65536 and is held at 32767; the 100 percent further down also lands one
    // past the range. There is no matching limit at 0, so -50 percent passes through as -16384.
    EXPECT_EQ(P21().spnr_static, 32767);
    EXPECT_EQ(P21().spnr_dynamic, -16384);
    EXPECT_EQ(P21().sad_gain, 32767);
    EXPECT_EQ(P21().pre_sim_gain, 32440);
    // nm_c_alpha = ((sad_gain >> 1) x nm_C_alpha_b + 2048) >> 12.
    EXPECT_EQ(P21().nm_c_alpha, (16383 * context_->tnr5_21.nm_C_alpha_b + 2048) >> 12);
}

TEST_F(Tnr52Test, Tnr521KeepsItsFixedWordsAndCopiesTheRest)
{
    context_->tnr5_21.bypass_NS = 0;
    context_->tnr5_21.ns_norm_bias = 1234;
    context_->tnr5_21.bypass_g_mv = 0;
    context_->tnr5_21.g_mv_x = -7;
    ASSERT_EQ(Run(Kernel::tnr5_21, &rk_), 0);
    EXPECT_EQ(P21().sim_cfg_a, 12000);
    EXPECT_EQ(P21().ns_cfg, 127);
    EXPECT_EQ(P21().nm_log_bits, 13);
    EXPECT_EQ(P21().bypass_ns, 0u);
    EXPECT_EQ(P21().ns_norm_bias, 1234);
    EXPECT_EQ(P21().g_mv_x, -7);
    EXPECT_GT(P21().ns_weight_lut[63], P21().ns_weight_lut[0]);
    EXPECT_EQ(P21().weight_in, 11796);
    // The similarity curve falls from near full scale.
    EXPECT_GT(P21().tbd_sim_lut[0], 32000);
    EXPECT_LT(P21().tbd_sim_lut[63], P21().tbd_sim_lut[0]);

    context_->tnr5_21.bypass_NS = 1;
    // The tuning still holds g_mv_x = -7 and the other noise settings. The two bypass flags alone
    // must turn the vector and the weight table into 0.
    context_->tnr5_21.bypass_g_mv = 1;
    ASSERT_EQ(Run(Kernel::tnr5_21, &rk_), 0);
    EXPECT_EQ(std::vector<int32_t>(P21().ns_weight_lut, P21().ns_weight_lut + 64), std::vector<int32_t>(64, 0));
    EXPECT_EQ(P21().g_mv_x, 0);
    EXPECT_EQ(P21().bypass_ns, 1u);
}

TEST_F(Tnr52Test, Tnr521WithoutRunKernelOrTuningKeepsTheDefaults)
{
    std::vector<uint32_t> defaults(out_.size(), kPatternWord);
    ka_pal_set_output_defaults_tnr5_21(defaults.data());
    ASSERT_EQ(ka_pal_compute_tnr5_21(nullptr, nullptr, &context_->shading_table, &context_->tnr5_21, out_.data()), 0);
    // The radial words are 0, everything else the defaults.
    EXPECT_EQ(P21().radial.radial_r2_shift, 0u);
    // The radial block fills words 0 to 130, the shift, two centre words and 128 table entries.
    // The comparison starts behind it.
    EXPECT_TRUE(std::equal(out_.begin() + 131, out_.end(), defaults.begin() + 131));
    ASSERT_EQ(ka_pal_compute_tnr5_21(&rk_, nullptr, &context_->shading_table, nullptr, out_.data()), 0);
    // Without a tuning the radial block is still computed from the descriptor, here 1920 / 32 =
    // 60, while the other words keep the defaults.
    EXPECT_EQ(P21().radial.radial_x_center, 60u);
    EXPECT_TRUE(std::equal(out_.begin() + 131, out_.end(), defaults.begin() + 131));
}

TEST_F(Tnr52Test, CentreWeightsOfAZeroWidthGaussian)
{
    ka_pal_tnr5_21_input &in = context_->tnr5_21;
    // With width 0 the curve is a single peak of 32767. Entries below it hold bias0, 10 percent or
    // 3276, and entries above it hold bias1, 30 percent or 9830.
    in.ns_clw_sigma = 0;
    in.ns_clw_bias0 = 10;
    in.ns_clw_bias1 = 30;
    struct Row
    {
        int32_t center;
        // The centre is a percentage of the index range 0 to 63, so 0 is entry 0 and 100 is entry
        // 63. Each row thus checks one side of the peak, as the other side has no entries.
        int32_t at; // the entry at x = c
        int32_t below, above;
    } rows[] = {{0, 0, 9830, 9830}, {100, 63, 3276, 3276}};
    for (const Row &row : rows)
    {
        in.ns_clw_center = row.center;
        ASSERT_EQ(Run(Kernel::tnr5_21, &rk_), 0);
        for (int32_t k = 0; k < 64; ++k)
        {
            const int32_t expected = k == row.at ? 32767 : (k < row.at ? row.below : row.above);
            ASSERT_EQ(P21().ns_clw_lut[k], expected) << row.center << " entry " << k;
        }
    }
    // With a width the curve peaks at its centre.
    in.ns_clw_sigma = 15;
    // 51 percent of 63 is 32.13, so the peak belongs at entry 32.
    in.ns_clw_center = 51;
    ASSERT_EQ(Run(Kernel::tnr5_21, &rk_), 0);
    const int32_t *lut = P21().ns_clw_lut;
    EXPECT_EQ(std::max_element(lut, lut + 64) - lut, 32);
}

TEST_F(Tnr52Test, Tnr522AlphaTables)
{
    std::vector<uint32_t> defaults(out_.size(), 0);
    ka_pal_set_output_defaults_tnr5_22(defaults.data());
    const auto &d = *reinterpret_cast<const ka_pal_tnr5_22_params *>(defaults.data());
    // 2048 is the neutral factor of the luma alpha table: the output must equal the fixed
    // defaults.
    context_->tnr5_22.nm_Y_alpha_b = 2048;
    ASSERT_EQ(Run(Kernel::tnr5_22, &rk_), 0);
    EXPECT_EQ(std::vector<int32_t>(P22().nm_y_alpha_lut, P22().nm_y_alpha_lut + 64),
              std::vector<int32_t>(d.nm_y_alpha_lut, d.nm_y_alpha_lut + 64));
    context_->tnr5_22.nm_Y_alpha_b = 8474;
    ASSERT_EQ(Run(Kernel::tnr5_22, &rk_), 0);
    EXPECT_EQ(P22().nm_y_alpha_lut[0], 8474);
    // Entry 31 is the last one below full scale; from entry 32 on the scaled values are held at
    // 32767.
    EXPECT_EQ(P22().nm_y_alpha_lut[31], 32460);
    for (int32_t k = 32; k < 64; ++k)
    {
        EXPECT_EQ(P22().nm_y_alpha_lut[k], 32767) << k;
    }
    // The chroma table scales by the unclamped chroma alpha.
    const int64_t ca = ((int64_t{P22().sad_gain} >> 1) * context_->tnr5_22.nm_C_alpha_b + 2048) >> 12;
    // The limit of 32767 applies to the scaled entry, after the shift, and not to the alpha that
    // goes into the product.
    EXPECT_EQ(P22().nm_c_alpha_lut[0], std::min<int64_t>((ca * d.nm_c_alpha_lut[0]) >> 11, 32767));
    // Run again: the tables restart from the fixed defaults.
    ASSERT_EQ(Run(Kernel::tnr5_22, &rk_), 0);
    // If the scaling were applied to the previous output, entry 0 would be 8474 x 8474 >> 11 =
    // 35062 and saturate at 32767.
    EXPECT_EQ(P22().nm_y_alpha_lut[0], 8474);
}

TEST_F(Tnr52Test, Tnr522CapsTheLogEstimates)
{
    struct Row
    {
        // Gives the tuned maximum and the value expected from each kernel. tnr5_22 holds it at
        // 32256, for luma and chroma alike, and 32257 is the first value changed; tnr5_21 passes
        // it through.
        int32_t max_b, tnr5_21, tnr5_22;
    } rows[] = {{32767, 32767, 32256}, {32256, 32256, 32256}, {32257, 32257, 32256}, {100, 100, 100}};
    for (const Row &row : rows)
    {
        Tune([&](auto &in) {
            in.nm_y_log_est_max_b = row.max_b;
            in.nm_c_log_est_max_b = row.max_b;
        });
        ASSERT_EQ(Run(Kernel::tnr5_21, &rk_), 0);
        EXPECT_EQ(P21().nm_log_est[1], row.tnr5_21);
        ASSERT_EQ(Run(Kernel::tnr5_22, &rk_), 0);
        EXPECT_EQ(P22().nm_log_est[1], row.tnr5_22);
        EXPECT_EQ(P22().nm_log_est[3], row.tnr5_22);
    }
}

TEST_F(Tnr52Test, Tnr522FirstAndYoungFrames)
{
    // On the first frame there is nothing to blend with, so tnr5_22 clears the weights, the
    // spatial strengths and the pre-similarity words together.
    rk_.metadata[0] = 1;
    ASSERT_EQ(Run(Kernel::tnr5_22, &rk_), 0);
    for (int32_t v : {P22().weight_in, P22().weight_prev, P22().blend_cfg_b, P22().spnr_static, P22().spnr_dynamic,
                      P22().pre_sim_gain, P22().reserved_1})
    {
        EXPECT_EQ(v, 0);
    }
    // Frame 2: blended, but still too young for the pre-similarity.
    rk_.metadata[0] = 2;
    ASSERT_EQ(Run(Kernel::tnr5_22, &rk_), 0);
    EXPECT_EQ(P22().weight_prev, 16384);
    EXPECT_EQ(P22().blend_cfg_b, -16384);
    EXPECT_EQ(P22().spnr_static, 32767);
    EXPECT_EQ(P22().pre_sim_gain, 0);
    EXPECT_EQ(P22().reserved_1, 0);
    rk_.metadata[0] = 3;
    ASSERT_EQ(Run(Kernel::tnr5_22, &rk_), 0);
    // The third frame is the first to get the tuned pre-similarity gain; at frame 2 it was still
    // 0.
    EXPECT_EQ(P22().pre_sim_gain, 24903);
    // Bypassed with one frame: no first-frame zeros, but still young.
    rk_.enable = 0;
    rk_.metadata[0] = 1;
    ASSERT_EQ(Run(Kernel::tnr5_22, &rk_), 0);
    // A bypassed kernel keeps a full input weight here, where the enabled kernel wrote 0 for the
    // same frame count.
    EXPECT_EQ(P22().weight_in, 32767);
    EXPECT_EQ(P22().blend_cfg_b, -16384);
    EXPECT_EQ(P22().pre_sim_gain, 0);
}

TEST_F(Tnr52Test, Tnr525LocalToneMappingEasesTheStrengths)
{
    context_->tnr5_25.Tnr_Strength_0 = 65;
    context_->tnr5_25.Tnr_Strength_1 = 50;
    int32_t ltm = 500;
    ASSERT_EQ(Run(Kernel::tnr5_25, &rk_, &ltm), 0);
    const std::vector<int32_t> halved = Read(Kernel::tnr5_25).yy;
    // Doubling the value changes nothing: only whether it is 0 matters, not its size.
    ltm = 1000;
    ASSERT_EQ(Run(Kernel::tnr5_25, &rk_, &ltm), 0);
    EXPECT_EQ(Read(Kernel::tnr5_25).yy, halved);
    // The same as strengths round(32.5) = 33 and 25 without a tone mapping result.
    context_->tnr5_25.Tnr_Strength_0 = 33;
    context_->tnr5_25.Tnr_Strength_1 = 25;
    ASSERT_EQ(Run(Kernel::tnr5_25, &rk_), 0);
    EXPECT_EQ(Read(Kernel::tnr5_25).yy, halved);
    // A value of 0 acts like a missing result. The strengths are already 33 and 25 here, so a
    // second halving would change the table.
    ltm = 0;
    ASSERT_EQ(Run(Kernel::tnr5_25, &rk_, &ltm), 0);
    EXPECT_EQ(Read(Kernel::tnr5_25).yy, halved);
}

// Differs from tnr5_21, which writes its defaults in this situation: tnr5_25 returns 0 and leaves
// the buffer as it was, radial words included.
TEST_F(Tnr52Test, Tnr525WithoutRunKernelOrTuningLeavesTheRecord)
{
    EXPECT_EQ(
        ka_pal_compute_tnr5_25(nullptr, nullptr, &context_->shading_table, &context_->tnr5_25, nullptr, out_.data()),
        0);
    EXPECT_EQ(ka_pal_compute_tnr5_25(&rk_, nullptr, &context_->shading_table, nullptr, nullptr, out_.data()), 0);
    // Both calls ran on the buffer as SetUp filled it, so one check covers the two of them.
    EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](uint32_t w) { return w == kPatternWord; }));
    ASSERT_EQ(Run(Kernel::tnr5_25, &rk_), 0);
    EXPECT_EQ(P25().sim_cfg_b, 32767);
    EXPECT_EQ(P25().bypass, 0u);
    EXPECT_EQ(P25().frame_count, 2u);
    // Word 536 keeps the fill even after a complete run, so the caller must not expect the kernel
    // to initialise it.
    EXPECT_EQ(out_[2144 / 4], kPatternWord);
}

} // namespace

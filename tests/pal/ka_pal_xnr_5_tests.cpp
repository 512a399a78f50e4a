/*
 * Runs the XNR 5.1 and 5.2 kernels on a context prepared by the test class and reads the results
 * through the output record layouts. Both kernels share one record: a static step writes tables,
 * bypasses and filter levels, and a computation then adds geometry, radial gain, noise curves and
 * weights that depend on the frame. Early tests drive these two steps directly, in that order, and
 * change one tuning value at a time. The later ones call the kernel entries to see which input
 * combinations lead to the defaults, a zero record, bypass words, a copy of given register values
 * or a refusal. The output buffer starts with a pattern, so untouched words stay recognisable.
 */
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_xnr_5.h"
#include "pal_context_fixture.h"
#include "pal_log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Marks words that nobody has written. The value is neither 0 nor a plausible result, so leaving a
// word alone and writing 0 can be told apart.
constexpr uint32_t kPatternWord = 0xA5A5A5A5u;
// Sizes in 32-bit words. The final word of the 5.1 record, number 1325, is reserved, and the tests
// expect it to keep the pattern.
constexpr size_t kWords51 = 1326;
constexpr size_t kWords52 = 1368;

// The five radial blocks, VHF first.
std::array<const ka_pal_xnr5_radial *, 5> RadialBlocks(const ka_pal_xnr5_record &r)
{
    // Pointers into the record, so the array sees later computations but must not outlive the
    // buffer behind it.
    return {&r.vhf.radial, &r.hf.radial, &r.mf.radial, &r.lf.radial, &r.vlf.radial};
}

std::array<int32_t, 5> MinDistance(const ka_pal_xnr5_record &r)
{
    // These are copies, taken when the function is called. VHF comes last here, unlike in the
    // radial list.
    return {r.hf.min_distance_clamp, r.mf.min_distance_clamp, r.lf.min_distance_clamp, r.vlf.min_distance_clamp,
            r.vhf.min_distance_clamp};
}

class Xnr5Test : public PalContextTest
{
  protected:
    void SetUp() override
    {
        PalContextTest::SetUp();
        // One buffer of the larger 5.2 size serves both kernels. A 5.1 run therefore leaves
        // pattern words behind its record, which shows if it writes too far.
        out_.assign(kWords52, kPatternWord);
        history_ = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {}};
        rk_.enable = 1;
        rk_.resolution_history = &history_;
        stream_.fill(0);
        stream_[8] = 10; // sensor bit depth
        mode_.fill(0);
        // Starts on the single-exposure path with both kernels active and the register
        // pass-through off. Tests switch on the path they need.
        context_->dol.enable = 0;
        context_->exposure.num_of_exposures = 1;
        context_->exposure.exposure_times[0] = 10000;
        context_->xnr_5_1.xnr_bypass = 0;
        context_->xnr_5_2.xnr_bypass = 0;
        context_->xnr_5_1_band.pass_through_PAL_flag = 0;
    }

    // P51 and P52 are two views of the same buffer, and just the one whose kernel ran last has
    // meaning. R() looks through the 5.1 view, so tests of the 5.2 record go through P52().xnr.
    ka_pal_xnr_5_1_params &P51()
    {
        return *reinterpret_cast<ka_pal_xnr_5_1_params *>(out_.data());
    }
    ka_pal_xnr_5_2_params &P52()
    {
        return *reinterpret_cast<ka_pal_xnr_5_2_params *>(out_.data());
    }
    ka_pal_xnr5_record &R()
    {
        return P51().xnr;
    }

    ka_pal_xnr5_sources Sources(bool with_records = true)
    {
        ka_pal_xnr5_sources s;
        s.shading = &context_->shading_table;
        s.exposure = &context_->exposure;
        s.wb_gains = &context_->wb_gains;
        s.dol = &context_->dol;
        // The stream and mode records are optional, since a null in their place selects other
        // paths in the kernels.
        if (with_records)
        {
            s.color_filter = stream_.data();
            s.exposure_mode = mode_.data();
        }
        return s;
    }

    // Static configuration then the computation, as xnr_5_1 runs them.
    int32_t Compute(bool shift = true)
    {
        ka_pal_xnr5_set_static_config(&rk_, &context_->xnr_5_1, &R());
        return ka_pal_xnr5_compute(&rk_, &context_->xnr_5_1, Sources(), &R(), shift);
    }

    // With records false the stream and mode inputs are null, which the multi-exposure path does
    // not accept.
    int32_t Run51(const ka_isp_vyr_run_kernels *rk, bool records = true)
    {
        return ka_pal_compute_xnr_5_1(rk, &context_->shading_table, &context_->xnr_5_1, &context_->xnr_5_1_band,
                                      records ? stream_.data() : nullptr, &context_->exposure, &context_->wb_gains,
                                      &context_->dol, records ? mode_.data() : nullptr, out_.data());
    }

    // The tuning is an argument because some tests pass null for it. The two inputs just before
    // the output are null in all these runs.
    int32_t Run52(const ka_isp_vyr_run_kernels *rk, const ka_pal_xnr_5_2_input *tuning, bool records = true)
    {
        return ka_pal_compute_xnr_5_2(rk, &context_->shading_table, tuning, &context_->xnr_5_2_plc,
                                      records ? stream_.data() : nullptr, &context_->exposure, &context_->wb_gains,
                                      &context_->dol, records ? mode_.data() : nullptr, nullptr, nullptr, out_.data());
    }

    std::vector<uint32_t> out_;
    ka_isp_vyr_resolution_info history_{};
    ka_isp_vyr_run_kernels rk_{};
    std::array<uint16_t, 9> stream_{};
    std::array<uint32_t, 35> mode_{};
};

// The fixed images through the record layout.
TEST_F(Xnr5Test, DefaultsAndDisabledImagesReadBackThroughTheLayout)
{
    // The defaults hold a complete 1080p configuration except for the sizes, which stay 0 because
    // they belong to a frame.
    ka_pal_set_output_defaults_xnr_5_1(out_.data());
    const ka_pal_xnr5_record &r = R();
    for (int32_t v : {r.top_width, r.top_height, r.vhf_width, r.vhf_height, r.hf_width, r.hf_height, r.mf_width,
                      r.mf_height, r.lf_width, r.lf_height, r.vlf_width, r.vlf_height})
    {
        EXPECT_EQ(v, 0);
    }
    for (int32_t v : MinDistance(r))
    {
        EXPECT_EQ(v, 1);
    }
    for (const ka_pal_xnr5_radial *radial : RadialBlocks(r))
    {
        EXPECT_EQ(radial->rshift_norm_square_distance, 11);
        EXPECT_EQ(std::vector<int32_t>(radial->gain_x, radial->gain_x + 4), (std::vector<int32_t>{0, 83, 330, 592}));
        EXPECT_EQ(std::vector<int32_t>(radial->gain_y, radial->gain_y + 3), (std::vector<int32_t>{384, 364, 327}));
        EXPECT_EQ(std::vector<int32_t>(radial->gain_slope, radial->gain_slope + 3),
                  (std::vector<int32_t>{-243, -153, -276}));
    }
    EXPECT_EQ(r.hf.radial.x0, -480);
    // 921600 is 960 squared, half the width of 1920. HF holds -480, half that distance again.
    EXPECT_EQ(r.vhf.radial.x0_square, 921600);
    EXPECT_EQ(r.hf.channel[0].a.slope[0], -361);
    EXPECT_EQ(r.vlf.channel[2].c.y[0], 566);
    EXPECT_EQ(r.vhf.channel_y.a.x[1], 132);
    EXPECT_EQ(r.vlf.gray.gain_x[1], 1023);
    EXPECT_EQ(r.lf.cs_bypass, 1);
    EXPECT_EQ(r.vlf.blf_iir_alpha_uv, 3949);
    EXPECT_EQ(out_[1325], kPatternWord);

    ka_pal_set_output_disabled_xnr_5_1(out_.data());
    // The disabled image is all zeros up to the reserved word, so its bypass flags read 0 as well.
    for (size_t w = 0; w < 1325; ++w)
    {
        ASSERT_EQ(out_[w], 0u) << "word " << w;
    }
    EXPECT_EQ(out_[1325], kPatternWord);
}

// The computation at 1080p places the centre where the default image has it.
TEST_F(Xnr5Test, RadialGeometryAt1080pMatchesTheDefaultRecord)
{
    // The corner at 960, 540 has a squared distance of 1213200. Ten halvings leave 1184, above
    // 1024, and eleven leave 592, which is why the shift is 11 in the computed and the default
    // record.
    ASSERT_EQ(Compute(), 0);
    std::vector<uint32_t> defaults(kWords51, 0);
    ka_pal_set_output_defaults_xnr_5_1(defaults.data());
    const auto &d = reinterpret_cast<const ka_pal_xnr_5_1_params *>(defaults.data())->xnr;
    const auto mine = RadialBlocks(R());
    const auto theirs = RadialBlocks(d);
    for (size_t b = 0; b < 5; ++b)
    {
        EXPECT_EQ(mine[b]->x0, theirs[b]->x0) << b;
        EXPECT_EQ(mine[b]->y0, theirs[b]->y0) << b;
        EXPECT_EQ(mine[b]->x0_square, theirs[b]->x0_square) << b;
        EXPECT_EQ(mine[b]->y0_square, theirs[b]->y0_square) << b;
        EXPECT_EQ(mine[b]->rshift_norm_square_distance, 11) << b;
    }
    EXPECT_EQ(R().top_width, 1920);
    EXPECT_EQ(R().vlf_height, 1080);
    EXPECT_EQ(out_[1325], kPatternWord);
}

TEST_F(Xnr5Test, RshiftStaysZeroUpTo1024AndCountsPastIt)
{
    struct Row
    {
        int32_t top, rshift; // centre offset (32, 32 - top): r2 = 1024 + (32 - top)^2
    } rows[] = {{32, 0}, {31, 1}};
    for (const Row &row : rows)
    {
        // The frame is 64 x 2 cut out of 64 x 64, so the top crop alone moves the optical centre.
        // A top of 32 gives 1024 exactly and needs no shift; 31 gives 1025, and one halving
        // follows.
        history_ = {64, 64, {0, row.top, 0, 64 - row.top - 2}, 64, 2, {}};
        ASSERT_EQ(Compute(), 0);
        for (const ka_pal_xnr5_radial *radial : RadialBlocks(R()))
        {
            EXPECT_EQ(radial->rshift_norm_square_distance, row.rshift) << row.top;
        }
    }
}

// One line of expectations for a pair of filter sizes. The chroma size is spent band by band: up
// to 3 in HF, 2 in MF, 5 in LF and 5 in VLF, so 11 becomes 3, 2, 5 and 1. Luma works the same way
// but starts at MF, after the first 3.
struct LevelRow
{
    int32_t uv, y;
    int32_t hf_c, mf_c, lf_c, vlf_c, mf_y, lf_y, vlf_y;
    int32_t hf_dcdc_uv, mf_dcdc_uv;
    int32_t hf_low, mf_low, lf_low;
};

class Xnr5LevelTest : public Xnr5Test, public ::testing::WithParamInterface<LevelRow>
{
};

TEST_P(Xnr5LevelTest, FilterSizesGiveTheBandLevels)
{
    const LevelRow &row = GetParam();
    context_->xnr_5_1.filter_size_uv = row.uv;
    context_->xnr_5_1.filter_size_y = row.y;
    // The static step alone is under test. The computation would write some of these words again,
    // the map bypasses among them.
    ka_pal_xnr5_set_static_config(&rk_, &context_->xnr_5_1, &R());
    const ka_pal_xnr5_record &r = R();
    EXPECT_EQ(r.hf.blf_2dfir_filter_length, row.hf_c);
    EXPECT_EQ(r.mf.blf_2dfir_filter_length, row.mf_c);
    EXPECT_EQ(r.lf.blf_fir_filter_length, row.lf_c);
    EXPECT_EQ(r.vlf.blf_fir_filter_length, row.vlf_c);
    // The kernel of level n is a binomial row whose sum is 2 to the power 2n. MF filters in two
    // dimensions, so its sum is squared and takes 4n bits.
    EXPECT_EQ(r.mf.blf_2dfir_luma_denom_bits, 4 * row.mf_y);
    EXPECT_EQ(r.lf.blf_fir_luma_denom_bits, 2 * row.lf_y);
    EXPECT_EQ(r.vlf.blf_fir_luma_denom_bits, 2 * row.vlf_y);
    EXPECT_EQ(r.hf.dcdc_uv.bypass, row.hf_dcdc_uv);
    EXPECT_EQ(r.mf.dcdc_uv.bypass, row.mf_dcdc_uv);
    EXPECT_EQ(r.hf_switches.low_band_disable, row.hf_low);
    EXPECT_EQ(r.mf_switches.low_band_disable, row.mf_low);
    EXPECT_EQ(r.lf_switches.low_band_disable, row.lf_low);
    EXPECT_EQ(r.vlf_switches.low_band_disable, 1);
    // The same flag seen from both sides: a band hands nothing down exactly when the next one has
    // no chroma level, and that next band is then bypassed.
    EXPECT_EQ(r.mf_switches.nr_bypass, row.hf_low);
    EXPECT_EQ(r.lf_switches.nr_bypass, row.mf_low);
    EXPECT_EQ(r.vlf_switches.nr_bypass, row.lf_low);
    EXPECT_EQ(r.hf_switches.nr_bypass, row.hf_c == 0 ? 1 : 0);
    EXPECT_EQ(r.vhf_low_band_disable, row.hf_c == 0 ? 1 : 0);
    // Each band's luma map follows the level of the band below it.
    EXPECT_EQ(r.lf.snrm_bypass_y, row.vlf_y == 0 ? 1 : 0);
    EXPECT_EQ(r.mf.snrm_bypass_y, row.lf_y == 0 ? 1 : 0);
    EXPECT_EQ(r.hf.snrm_bypass, row.mf_y == 0 ? 1 : 0);
    // The first coefficient is the centre of the binomial row, 252 at level 5 against a sum of
    // 1024. In MF it is the square of the LF value, so level 2 gives 6 x 6 = 36.
    EXPECT_EQ(r.lf.blf_fir_luma_coefs[0], (std::array<int32_t, 6>{1, 2, 6, 20, 70, 252}[row.lf_y]));
    EXPECT_EQ(r.mf.blf_2dfir_luma_coefs[0], (std::array<int32_t, 3>{1, 4, 36}[row.mf_y]));
}

// The rows sit around the points where a band fills up and the next one starts: 3 to 4, 5 to 6 and
// 10 to 11. In the row 6, 15 the luma size is limited to the chroma size, so its levels equal
// those of 6, 6.
INSTANTIATE_TEST_SUITE_P(Sizes, Xnr5LevelTest,
                         ::testing::Values(LevelRow{0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
                                           LevelRow{1, 3, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
                                           LevelRow{2, 3, 2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
                                           LevelRow{3, 3, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
                                           LevelRow{4, 4, 3, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1},
                                           LevelRow{5, 5, 3, 2, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1},
                                           LevelRow{6, 6, 3, 2, 1, 0, 2, 1, 0, 0, 0, 0, 0, 1},
                                           LevelRow{6, 15, 3, 2, 1, 0, 2, 1, 0, 0, 0, 0, 0, 1},
                                           LevelRow{10, 10, 3, 2, 5, 0, 2, 5, 0, 0, 0, 0, 0, 1},
                                           LevelRow{11, 11, 3, 2, 5, 1, 2, 5, 1, 0, 0, 0, 0, 0},
                                           LevelRow{15, 15, 3, 2, 5, 5, 2, 5, 5, 0, 0, 0, 0, 0}));

TEST_F(Xnr5Test, FullFilterSizesGiveTheDefaultAlphas)
{
    context_->xnr_5_1.filter_size_uv = 15;
    context_->xnr_5_1.filter_size_y = 15;
    ka_pal_xnr5_set_static_config(&rk_, &context_->xnr_5_1, &R());
    EXPECT_EQ(R().vlf.blf_iir_alpha_y, 3801);
    EXPECT_EQ(R().vlf.blf_iir_alpha_uv, 3949);
    EXPECT_EQ(R().lf.blf_iir_alpha_y, 3031);
    EXPECT_EQ(R().lf.blf_iir_alpha_uv, 3523);
    EXPECT_EQ(R().lf.blf_fir_luma_coefs[5], 1);

    // With the chroma size at 6 the VLF band has no level, and its recursive weights drop to 0 for
    // luma too, although the luma size is still 15. LF has one level left and keeps smaller
    // weights.
    context_->xnr_5_1.filter_size_uv = 6;
    ka_pal_xnr5_set_static_config(&rk_, &context_->xnr_5_1, &R());
    EXPECT_EQ(R().vlf.blf_iir_alpha_y, 0);
    EXPECT_EQ(R().vlf.blf_iir_alpha_uv, 0);
    EXPECT_EQ(R().lf.blf_iir_alpha_y, 2130);
    EXPECT_EQ(R().lf.blf_iir_alpha_uv, 2335);
}

TEST_F(Xnr5Test, StaticConfigurationWritesTheFixedTablesAndBypass)
{
    // A linear weight of 0 turns the VHF filter off, which is seen in blf_bypass below.
    context_->xnr_5_1.vhf_blf_noisemodel_lin_weight_y = 0;
    context_->xnr_5_1.noise_estimation_colorSpace = 1;
    ka_pal_xnr5_set_static_config(&rk_, &context_->xnr_5_1, &R());
    const ka_pal_xnr5_record &r = R();
    EXPECT_EQ(r.top_xnr_bypass, 0);
    EXPECT_EQ(r.top_aux_bypass, 0);
    EXPECT_EQ(r.vhf.blf_bypass, 1);
    EXPECT_EQ(r.top.hus_vlf_delta_coefs[5], -576);
    EXPECT_EQ(r.hf.dcdc_y.thresh[2], 314573u);
    EXPECT_EQ(r.mf.dcdc_y.thresh[0], 52429u);
    EXPECT_EQ(r.vlf.color.a[31], 1023);
    EXPECT_EQ(r.mf.color.gain.gain_x[4], 1023);
    EXPECT_EQ(r.lf.colordependent_bypass, 1);
    EXPECT_EQ(r.vlf.blf_colorspace, 1);
    EXPECT_EQ(r.lf.channel[1].c.x[3], 256);
    EXPECT_EQ(r.lf.channel[1].c.y[3], 0);

    // The step is repeated on the same record, so the bypass has to be written in both directions
    // and not just set once.
    rk_.enable = 0;
    ka_pal_xnr5_set_static_config(&rk_, &context_->xnr_5_1, &R());
    EXPECT_EQ(R().top_xnr_bypass, 1);
}

TEST_F(Xnr5Test, AdaptiveFilterControl)
{
    struct Row
    {
        int32_t configuration, bypass, weight;
    } rows[] = {{0, 1, 1023}, {1, 0, 1023}, {2, 0, 511}, {-1, 0, 1023}, {1023, 0, 1}, {1024, 0, 0}};
    for (const Row &row : rows)
    {
        context_->xnr_5_1.afc_configuration = row.configuration;
        ASSERT_EQ(Compute(), 0);
        EXPECT_EQ(R().hf.afc_bypass, row.bypass) << row.configuration;
        EXPECT_EQ(R().mf.afc_bypass, row.bypass) << row.configuration;
        EXPECT_EQ(R().hf.afc_weight_snr, row.weight) << row.configuration;
        EXPECT_EQ(R().mf.afc_weight_chroma, row.weight) << row.configuration;
    }
}

TEST_F(Xnr5Test, SnrmMapsFollowTheirDepths)
{
    ka_pal_xnr_5_1_input &in = context_->xnr_5_1;
    in.snrm_thresh_uv = 100;
    in.snrm_strength_uv = 1023;
    in.snrm_thresh_y = 50;
    in.snrm_strength_y = 200;
    struct Row
    {
        int32_t depth_uv, hf, mf, lf; // 1 = map on
    } rows[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 1, 1, 0}, {3, 1, 1, 1}, {4, 0, 0, 0}};
    for (const Row &row : rows)
    {
        in.snrm_depth_uv = row.depth_uv;
        ASSERT_EQ(Compute(), 0);
        const ka_pal_xnr5_record &r = R();
        const std::pair<const ka_pal_xnr5_snrm *, int32_t> maps[] = {
            {&r.hf.snrm_uv, row.hf}, {&r.mf.snrm_uv, row.mf}, {&r.lf.snrm_uv, row.lf}};
        // The filter sizes do not change in this loop, so the bypass must come from the depth and
        // replace what the static step derived from the luma levels.
        const int32_t bypasses[] = {r.hf.snrm_bypass, r.mf.snrm_bypass, r.lf.snrm_bypass};
        for (size_t i = 0; i < 3; ++i)
        {
            const ka_pal_xnr5_snrm &m = *maps[i].first;
            const bool on = maps[i].second != 0;
            EXPECT_EQ(bypasses[i], on ? 0 : 1) << row.depth_uv << " band " << i;
            // 327 is 1023 x 0.32 cut to an integer. 107, offset 0 and maximum 1023 are the fixed
            // values of a map that is off, whatever the tuning says.
            EXPECT_EQ(m.slope, on ? 327 : 107);
            EXPECT_EQ(m.xoffset, on ? 100 : 0);
            EXPECT_EQ(m.maxval, 1023);
            EXPECT_EQ(m.minval, 0);
        }
    }
    // Luma has two maps only: depth 1 gives MF and depth 2 adds LF. Strength 200 makes the slope
    // 64 and is also the upper limit of the map.
    for (int32_t depth_y : {0, 1, 2})
    {
        in.snrm_depth_y = depth_y;
        ASSERT_EQ(Compute(), 0);
        EXPECT_EQ(R().mf.snrm_y.slope, depth_y >= 1 ? 64 : 107) << depth_y;
        EXPECT_EQ(R().mf.snrm_y.xoffset, depth_y >= 1 ? 50 : 0);
        EXPECT_EQ(R().lf.snrm_y.slope, depth_y == 2 ? 64 : 107);
        EXPECT_EQ(R().lf.snrm_y.maxval, depth_y == 2 ? 200 : 1023);
    }
}

TEST_F(Xnr5Test, GrayDependentGains)
{
    ka_pal_xnr_5_1_input &in = context_->xnr_5_1;
    in.gray_dependent_strength = 1023;
    in.gray_dependent_thresh = 77;
    in.snrm_depth_uv = 1;
    ASSERT_EQ(Compute(), 0);
    for (const ka_pal_xnr5_gain_curve *g : {&R().hf.gray, &R().mf.gray, &R().lf.gray})
    {
        EXPECT_EQ(std::vector<int32_t>(g->gain_y, g->gain_y + 5), (std::vector<int32_t>{0, 7, 25, 102, 120}));
        EXPECT_EQ(std::vector<int32_t>(g->gain_x, g->gain_x + 6), (std::vector<int32_t>{0, 342, 465, 567, 680, 1023}));
        // Slopes are the rise over the knot distance times 1024: 7 / 342 gives 21. The last
        // segment has no sixth level to aim for and uses 128, so (128 - 120) / 343 gives 24.
        EXPECT_EQ(g->gain_slope[0], 21);
        EXPECT_EQ(g->gain_slope[4], 24); // towards 128 at the top
    }
    EXPECT_EQ(R().hf.graylevel_thresh, 77);
    EXPECT_EQ(R().lf.graylevel_slope, 20);
    // The gain needs a strength and a depth that reaches the band. With depth 1 that is HF alone,
    // although the curves are written for MF and LF too.
    EXPECT_EQ(R().hf.graydependent_bypass, 0);
    EXPECT_EQ(R().mf.graydependent_bypass, 1);
    EXPECT_EQ(R().lf.graydependent_bypass, 1);
    // VLF takes no part in this tuning and keeps its static level of 256.
    EXPECT_EQ(R().vlf.gray.gain_y[2], 256);

    // The reverse case: the depth now covers the three bands, but the strength is 0, so the
    // bypasses are set and the curve levels fall to 0.
    in.gray_dependent_strength = 0;
    in.snrm_depth_uv = 3;
    ASSERT_EQ(Compute(), 0);
    EXPECT_EQ(R().hf.graydependent_bypass, 1);
    EXPECT_EQ(R().lf.graydependent_bypass, 1);
    EXPECT_EQ(R().mf.gray.gain_y[4], 0);
}

TEST_F(Xnr5Test, ChromaSuppressionCoefficientAndBypasses)
{
    struct Row
    {
        int32_t desaturation, depth_uv, coef, lf_bypass, vlf_bypass;
    } rows[] = {{0, 0, 63, 1, 1}, {256, 1, 54, 1, 1}, {0, 2, 63, 1, 1}, {256, 2, 54, 0, 1}, {256, 3, 54, 0, 0}};
    for (const Row &row : rows)
    {
        context_->xnr_5_1.snrm_desaturation_strength = row.desaturation;
        context_->xnr_5_1.snrm_depth_uv = row.depth_uv;
        ASSERT_EQ(Compute(), 0);
        EXPECT_EQ(R().lf.cs_coef, row.coef);
        EXPECT_EQ(R().vlf.cs_coef, row.coef);
        EXPECT_EQ(R().lf.cs_bypass, row.lf_bypass) << row.desaturation << "/" << row.depth_uv;
        EXPECT_EQ(R().vlf.cs_bypass, row.vlf_bypass) << row.desaturation << "/" << row.depth_uv;
    }
    // A depth outside the table leaves both words as they were.
    R().lf.cs_bypass = 7;
    context_->xnr_5_1.snrm_depth_uv = 9;
    ASSERT_EQ(ka_pal_xnr5_compute(&rk_, &context_->xnr_5_1, Sources(), &R(), true), 0);
    EXPECT_EQ(R().lf.cs_bypass, 7);
}

class Xnr5RadialTest : public Xnr5Test
{
  protected:
    void Vignette()
    {
        ka_pal_shading_table_input &grid = context_->shading_table;
        grid.width = 32;
        grid.height = 24;
        for (int32_t j = 0; j < 24; ++j)
        {
            for (int32_t i = 0; i < 32; ++i)
            {
                // Gain 1 at cell 16, 12, rising with the squared distance to 2 at the first
                // corner: 1 + 2 x (0.25 + 0.25).
                const float dx = (i - 16) / 32.0f, dy = (j - 12) / 24.0f;
                grid.channel_gr[j * 32 + i] = 1.0f + 2.0f * (dx * dx + dy * dy);
            }
        }
    }
    void ExpectFlat()
    {
        // The neutral curve: knots 0 to 3 and a constant level of 384. The knots give it away,
        // since a fitted curve has them at 0, 341, 682 and 1023.
        for (const ka_pal_xnr5_radial *r : RadialBlocks(R()))
        {
            EXPECT_EQ(std::vector<int32_t>(r->gain_x, r->gain_x + 4), (std::vector<int32_t>{0, 1, 2, 3}));
            EXPECT_EQ(std::vector<int32_t>(r->gain_y, r->gain_y + 3), (std::vector<int32_t>{384, 384, 384}));
            EXPECT_EQ(std::vector<int32_t>(r->gain_slope, r->gain_slope + 3), (std::vector<int32_t>{0, 0, 0}));
        }
    }
};

TEST_F(Xnr5RadialTest, UnityGridIsFlat)
{
    ASSERT_EQ(Compute(), 0);
    ExpectFlat();
}

TEST_F(Xnr5RadialTest, MissingEmptyOrOversizedGridIsFlat)
{
    // A grid with real falloff is loaded first, so a flat result can come only from the rejected
    // pointer or size and not from the data.
    Vignette();
    ka_pal_xnr5_set_static_config(&rk_, &context_->xnr_5_1, &R());
    ka_pal_xnr5_sources s = Sources();
    s.shading = nullptr;
    ASSERT_EQ(ka_pal_xnr5_compute(&rk_, &context_->xnr_5_1, s, &R(), true), 0);
    ExpectFlat();
    struct Size
    {
        int32_t w, h;
    } sizes[] = {{0, 24}, {32, 0}, {128, 129}};
    // A side of 0 leaves no cells, and 128 x 129 is 16512 cells against a capacity of 16384. The
    // limit concerns the product of the sides.
    for (const Size &size : sizes)
    {
        context_->shading_table.width = size.w;
        context_->shading_table.height = size.h;
        ASSERT_EQ(Compute(), 0);
        ExpectFlat();
    }
    // 128 x 128 fills the planes exactly and is fitted.
    context_->shading_table.width = 128;
    context_->shading_table.height = 128;
    ASSERT_EQ(Compute(), 0);
    // 341 shows that the curve was sampled over the whole range and not replaced by the neutral
    // one.
    EXPECT_EQ(R().hf.radial.gain_x[1], 341);
}

TEST_F(Xnr5RadialTest, VignetteFallsOffAndZeroGainBypasses)
{
    Vignette();
    ASSERT_EQ(Compute(), 0);
    for (const ka_pal_xnr5_radial *r : RadialBlocks(R()))
    {
        EXPECT_EQ(std::vector<int32_t>(r->gain_x, r->gain_x + 4), (std::vector<int32_t>{0, 341, 682, 1023}));
        EXPECT_EQ(r->gain_y[0], 384);
        EXPECT_LT(r->gain_y[2], r->gain_y[1]);
        // A higher shading gain means more noise towards the corners, hence a lower level there
        // and a falling slope.
        EXPECT_LT(r->gain_slope[2], 0);
    }
    EXPECT_EQ(R().hf.radialdependent_bypass, 0);

    // A user gain of 0 removes the falloff from the levels, and all five bands, VHF included, are
    // then bypassed.
    context_->xnr_5_1.Radial_gain_user_tuning = 0;
    ASSERT_EQ(Compute(), 0);
    for (const ka_pal_xnr5_radial *r : RadialBlocks(R()))
    {
        EXPECT_EQ(std::vector<int32_t>(r->gain_y, r->gain_y + 3), (std::vector<int32_t>{384, 384, 384}));
    }
    for (int32_t b : {R().vhf.radialdependent_bypass, R().hf.radialdependent_bypass, R().mf.radialdependent_bypass,
                      R().lf.radialdependent_bypass, R().vlf.radialdependent_bypass})
    {
        EXPECT_EQ(b, 1);
    }
}

TEST_F(Xnr5Test, ExposureMode7ForcesTheMinimumDistance)
{
    context_->xnr_5_1.min_distance_clamp = 500;
    struct Row
    {
        uint32_t mode;
        int32_t ldr;
        int32_t expected;
    } rows[] = {{7, 0, 1}, {6, 0, 500}, {7, 1, 500}};
    for (const Row &row : rows)
    {
        mode_[33] = row.mode;
        context_->exposure.shdr_ldr_mode = row.ldr;
        ASSERT_EQ(Compute(), 0);
        for (int32_t v : MinDistance(R()))
        {
            EXPECT_EQ(v, row.expected) << row.mode << "/" << row.ldr;
        }
    }
}

TEST_F(Xnr5Test, LinearWeightsBecomeLogWeights)
{
    struct Row
    {
        int32_t linear, weight;
    } rows[] = {{0, 2047}, {1, 2047}, {32768, 128}, {65535, 0}, {65536, 0}};
    for (const Row &row : rows)
    {
        ka_pal_xnr_5_1_input &in = context_->xnr_5_1;
        in.mf_blf_noisemodel_lin_weight_y_y = row.linear;
        in.lf_blf_noisemodel_lin_weight_uv_y = row.linear;
        in.hf_blf_noisemodel_lin_weight_uv_uv = row.linear;
        in.vhf_blf_noisemodel_lin_weight_y = row.linear;
        ASSERT_EQ(Compute(), 0);
        EXPECT_EQ(R().mf.weight_y[2], row.weight) << row.linear;
        EXPECT_EQ(R().lf.weight_uv[0], row.weight) << row.linear;
        // One tuning word fills both remaining chroma places, which is why weight_uv[1] and
        // weight_uv[2] are compared with the same number.
        EXPECT_EQ(R().hf.weight_uv[1], row.weight) << row.linear;
        EXPECT_EQ(R().hf.weight_uv[2], row.weight) << row.linear;
        EXPECT_EQ(R().vhf.weight_y_y, row.weight) << row.linear;
    }
}

TEST_F(Xnr5Test, NullArgumentsRefuseTheComputation)
{
    EXPECT_EQ(ka_pal_xnr5_compute(nullptr, &context_->xnr_5_1, Sources(), &R(), true), -1);
    // The cast picks the overload. The computation exists for 5.1 and 5.2 tuning, and a bare
    // nullptr would not say which is meant.
    EXPECT_EQ(ka_pal_xnr5_compute(&rk_, static_cast<const ka_pal_xnr_5_1_input *>(nullptr), Sources(), &R(), true), -1);
    EXPECT_EQ(ka_pal_xnr5_compute(&rk_, &context_->xnr_5_1, Sources(), nullptr, true), -1);
    // A refusal must come before the first write, so the record still starts with the pattern.
    EXPECT_EQ(out_[0], kPatternWord);
}

// The noise model of the normal path.
class Xnr5NoiseTest : public Xnr5Test
{
  protected:
    void Curves(int32_t v)
    {
        ka_pal_xnr_5_1_input &in = context_->xnr_5_1;
        // Pointers to whole arrays keep the length of 32, so begin and end work on each curve. VHF
        // has a luma curve only, which makes 13 in all.
        for (int32_t(*curve)[32] :
             {&in.hf_noisemodel_linear_values_y, &in.hf_noisemodel_linear_values_u, &in.hf_noisemodel_linear_values_v,
              &in.mf_noisemodel_linear_values_y, &in.mf_noisemodel_linear_values_u, &in.mf_noisemodel_linear_values_v,
              &in.lf_noisemodel_linear_values_y, &in.lf_noisemodel_linear_values_u, &in.lf_noisemodel_linear_values_v,
              &in.vlf_noisemodel_linear_values_y, &in.vlf_noisemodel_linear_values_u,
              &in.vlf_noisemodel_linear_values_v, &in.vhf_noisemodel_linear_values_y})
        {
            std::fill(std::begin(*curve), std::end(*curve), v);
        }
    }
    // Every band-and-channel block below VHF.
    std::vector<const ka_pal_xnr5_noise_block *> Blocks()
    {
        // Twelve pointers into the record, HF to VLF with three channels each. They stay valid
        // across a second computation because the buffer is not resized.
        std::vector<const ka_pal_xnr5_noise_block *> blocks;
        for (const ka_pal_xnr5_noise_block *channels :
             {R().hf.channel, R().mf.channel, R().lf.channel, R().vlf.channel})
        {
            for (int c = 0; c < 3; ++c)
            {
                blocks.push_back(&channels[c]);
            }
        }
        return blocks;
    }
};

TEST_F(Xnr5NoiseTest, ZeroCurveWithShiftGivesFullFactorsAndLevel512)
{
    Curves(0);
    ASSERT_EQ(Compute(true), 0);
    for (const ka_pal_xnr5_noise_block *b : Blocks())
    {
        EXPECT_EQ(std::vector<int32_t>(b->a.y, b->a.y + 4), (std::vector<int32_t>{1023, 1023, 1023, 1023}));
        EXPECT_EQ(std::vector<int32_t>(b->a.slope, b->a.slope + 4), (std::vector<int32_t>{0, 0, 0, 0}));
        // Four halvings bring 65535 down to 4095, and the b function returns them as 4 x 128 = 512
        // levels at every knot.
        EXPECT_EQ(std::vector<int32_t>(b->b.y, b->b.y + 4), (std::vector<int32_t>{512, 512, 512, 512}));
        EXPECT_EQ(b->b.x[4], 1023);
        EXPECT_EQ(b->wbg, 0);
    }
    EXPECT_EQ(R().hf.normfactor_uv[0], 4095);
    EXPECT_EQ(R().mf.normfactor_y[1], 4095);
    EXPECT_EQ(R().vlf.normfactor_uv[2], 4095);
    EXPECT_EQ(R().vhf.normfactor_y_y, 4095);
    EXPECT_EQ(R().vhf.channel_y.a.y[0], 1023);
}

TEST_F(Xnr5NoiseTest, FullScaleCurveGivesSmallFactorsAndNoShift)
{
    Curves(65535);
    ASSERT_EQ(Compute(true), 0);
    // The smallest factors possible: 4096 x 65535 / (128 x 65535) is 32 for luma, and a quarter of
    // it, 8, for chroma. Both fit, so the b functions stay at 0.
    EXPECT_EQ(R().mf.normfactor_y[0], 32);
    EXPECT_EQ(R().mf.normfactor_uv[0], 8);
    EXPECT_EQ(R().hf.normfactor_uv[2], 8);
    EXPECT_EQ(R().vhf.normfactor_y_y, 32);
    for (const ka_pal_xnr5_noise_block *b : Blocks())
    {
        EXPECT_EQ(std::vector<int32_t>(b->a.x, b->a.x + 5), (std::vector<int32_t>{0, 64, 128, 256, 1023}));
        EXPECT_EQ(std::vector<int32_t>(b->a.y, b->a.y + 4), (std::vector<int32_t>{0, 0, 0, 0}));
        EXPECT_EQ(b->b.y[0], 0);
    }
}

TEST_F(Xnr5NoiseTest, ShiftFlagBringsFactorsTo12Bits)
{
    Curves(100); // NY 20971, NUV 5243 before any shift
    // Without the flag the factors keep their full size and no level is added, which is how the
    // 5.2 kernel uses the computation.
    ASSERT_EQ(Compute(false), 0);
    EXPECT_EQ(R().mf.normfactor_y[0], 20971);
    EXPECT_EQ(R().mf.normfactor_uv[0], 5243);
    EXPECT_EQ(R().mf.channel[0].b.y[0], 0);
    EXPECT_EQ(R().vhf.channel_y.a.y[0], 0);

    ASSERT_EQ(Compute(true), 0);
    // 20971 needs three halvings, and chroma follows with the same three. The b level of 384 is 3
    // x 128, so the shift is not lost.
    EXPECT_EQ(R().mf.normfactor_y[0], 20971 >> 3);
    EXPECT_EQ(R().mf.normfactor_uv[0], 5243 >> 3);
    EXPECT_EQ(R().mf.channel[0].b.y[3], 384);
    // HF shifts by its chroma factor: 5243 needs one halving.
    EXPECT_EQ(R().hf.normfactor_uv[0], 5243 >> 1);
    EXPECT_EQ(R().hf.channel[0].b.y[0], 128);
    // VHF has no b function: its own values carry the level.
    EXPECT_EQ(R().vhf.channel_y.a.y[0], 384);
}

TEST_F(Xnr5NoiseTest, ExposureMode7RaisesTheLowestSamples)
{
    Curves(1000);
    ASSERT_EQ(Compute(), 0);
    // 4096 x 65535 / (128 x 1000) is 2097.12. Doubling the largest sample to 2000 halves this to
    // 1048.56, stored as 1049.
    EXPECT_EQ(R().mf.normfactor_y[0], 2097);
    mode_[33] = 7;
    context_->exposure.shdr_ldr_mode = 0;
    ASSERT_EQ(Compute(), 0);
    // A single exposure doubles the samples at most: the largest is the doubled first one.
    EXPECT_EQ(R().mf.normfactor_y[0], 1049);
    EXPECT_EQ(R().mf.channel[0].a.y[0], 0);
    // Only low positions were raised, so the high ones now lie below the new maximum and their
    // level is above 0.
    EXPECT_GT(R().mf.channel[0].a.y[3], 0);
}

class Xnr5MultiExposureTest : public Xnr5NoiseTest
{
  protected:
    void SetUp() override
    {
        Xnr5NoiseTest::SetUp();
        // Multi-exposure processing is on, but with a single exposure the only ratio is 1. This
        // keeps the knots and levels simple enough to check by hand.
        context_->dol.enable = 1;
        context_->exposure.num_of_exposures = 1;
    }
};

TEST_F(Xnr5MultiExposureTest, OneExposureGivesTheSingleRatioKnots)
{
    ASSERT_EQ(Compute(), 0);
    const ka_pal_xnr_5_1_input &in = context_->xnr_5_1;
    // Bit depth 10 with one exposure: a 15-bit range.
    const double w = static_cast<double>(in.short_threshold) * context_->dol.long_maps_burnt_threshold;
    // The product of the two thresholds is normalised by 1048575, stretched to the 15-bit range
    // and brought back by a square root. Multiplied by 1023 and cut, it is the position of the
    // knee.
    const double o = std::sqrt((w / 1048575.0 * 32768.0 - 1.0) / 32767.0);
    const int32_t ko = static_cast<int32_t>(std::floor(o * 1023.0));
    for (const ka_pal_xnr5_noise_block *b : Blocks())
    {
        EXPECT_EQ(b->a.x[0], 0);
        EXPECT_NEAR(b->a.x[1], ko, 1);
        EXPECT_EQ(b->a.x[2], 1023);
        // A ratio of 1 costs no halving, so the levels on both sides of the knee are equal and the
        // curve is flat.
        EXPECT_EQ(b->a.y[0], b->a.y[1]);
        EXPECT_EQ(b->a.y[1], b->a.y[3]);
        EXPECT_EQ(std::vector<int32_t>(b->a.slope, b->a.slope + 4), (std::vector<int32_t>{0, 0, 0, 0}));
        // On this path one function serves a, b and c alike, whereas the normal path gives b the
        // shift levels and leaves c static.
        EXPECT_EQ(std::memcmp(&b->a, &b->b, sizeof(b->a)), 0);
        EXPECT_EQ(std::memcmp(&b->a, &b->c, sizeof(b->a)), 0);
    }
    // This path holds the factors at 4095 directly, without passing a shift on to b.
    EXPECT_LE(R().mf.normfactor_y[0], 4095);
    EXPECT_EQ(R().vhf.channel_y.a.x[2], 1023);
}

TEST_F(Xnr5MultiExposureTest, ThresholdsTooSmallForTheRangePutTheKnotAtZero)
{
    // A threshold of 0 makes the value under the square root slightly negative, -1 / 32767. The
    // knot has to become 0 there and not the result of converting a NaN.
    context_->xnr_5_1.short_threshold = 0;
    ASSERT_EQ(Compute(), 0);
    for (const ka_pal_xnr5_noise_block *b : Blocks())
    {
        EXPECT_EQ(b->a.x[1], 0);
    }
}

TEST_F(Xnr5MultiExposureTest, MissingExposureDataTakesTheNormalPath)
{
    // The static step is repeated by hand because Compute() would build its own sources with all
    // pointers set.
    ka_pal_xnr5_set_static_config(&rk_, &context_->xnr_5_1, &R());
    ka_pal_xnr5_sources s = Sources();
    s.exposure = nullptr;
    ASSERT_EQ(ka_pal_xnr5_compute(&rk_, &context_->xnr_5_1, s, &R(), true), 0);
    EXPECT_EQ(std::vector<int32_t>(R().mf.channel[0].a.x, R().mf.channel[0].a.x + 5),
              (std::vector<int32_t>{0, 64, 128, 256, 1023}));
    EXPECT_EQ(R().mf.channel[0].c.y[0], 0); // the static c function stays
    s = Sources();
    // The mode record is as necessary as the exposure data. Without either one the curves fall
    // back to the built-in knots 0, 64, 128, 256 and 1023.
    s.exposure_mode = nullptr;
    ASSERT_EQ(ka_pal_xnr5_compute(&rk_, &context_->xnr_5_1, s, &R(), true), 0);
    EXPECT_EQ(R().lf.channel[2].a.x[1], 64);
}

TEST_F(Xnr5MultiExposureTest, WhiteBalanceGainPastTheLastKnotExtendsTheFirstSegment)
{
    ka_pal_xnr_5_1_input &in = context_->xnr_5_1;
    std::fill(std::begin(in.Y_parafacD), std::end(in.Y_parafacD), 2048);
    // The first factor is the largest, so the rest are halved relative to it. The curve rises from
    // 0 to 128 between the first two knots and stays at 128 after that.
    in.Y_parafacD[0] = 4096;      // normalised 1.0 at the first knot, 0.5 (level 128) at the others
    context_->wb_gains.r = 5.0f;  // 640, past the last knot at 474
    context_->wb_gains.gr = 1.0f; // E and F curves are flat at 0
    context_->wb_gains.b = 1.0f;
    ASSERT_EQ(Compute(), 0);
    // First segment: 0 at 202, 128 at 256.
    EXPECT_EQ(R().hf.channel[0].wbg, 1038);
    EXPECT_EQ(R().vlf.channel[0].wbg, 1038);
    EXPECT_EQ(R().vhf.channel_y.wbg, 1038);
    EXPECT_EQ(R().mf.channel[1].wbg, 0);
    EXPECT_EQ(R().mf.channel[2].wbg, 0);
}

// The entries.
TEST_F(Xnr5Test, ComputeAllWritesDefaultsAndBypassWords)
{
    ASSERT_EQ(Run51(nullptr), 0);
    std::vector<uint32_t> defaults(kWords52, kPatternWord);
    ka_pal_set_output_defaults_xnr_5_1(defaults.data());
    // The comparison covers the full 5.2 size, so it also proves that 5.1 leaves the words after
    // its record alone.
    EXPECT_EQ(out_, defaults);

    std::fill(out_.begin(), out_.end(), kPatternWord);
    ASSERT_EQ(Run52(nullptr, &context_->xnr_5_2), 0);
    for (size_t w = 0; w < kWords52; ++w)
    {
        // Words 2 and 35 are the two bypass flags of the 5.2 record. Unlike 5.1, this kernel
        // writes no full default image and leaves the rest to the caller.
        EXPECT_EQ(out_[w], w == 2 || w == 35 ? 1u : kPatternWord) << "word " << w;
    }
}

TEST_F(Xnr5Test, Xnr51WithoutTuningOrDisabledWritesTheZeroRecord)
{
    context_->xnr_5_1_band.pass_through_PAL_flag = 1;
    // A null tuning wins over the pass-through flag set just above: the zero record is written,
    // not a copy of the band values.
    ASSERT_EQ(ka_pal_compute_xnr_5_1(&rk_, &context_->shading_table, nullptr, &context_->xnr_5_1_band, stream_.data(),
                                     &context_->exposure, &context_->wb_gains, &context_->dol, mode_.data(),
                                     out_.data()),
              0);
    EXPECT_TRUE(std::all_of(out_.begin(), out_.begin() + 1325, [](uint32_t w) { return w == 0; }));
    EXPECT_EQ(out_[1325], kPatternWord);

    std::fill(out_.begin(), out_.end(), kPatternWord);
    context_->xnr_5_1_band.pass_through_PAL_flag = 0;
    rk_.enable = 0;
    ASSERT_EQ(Run51(&rk_), 0);
    EXPECT_TRUE(std::all_of(out_.begin(), out_.begin() + 1325, [](uint32_t w) { return w == 0; }));
    // The kernel is disabled, yet its bypass flag reads 0, because the zero record is written as
    // it is.
    EXPECT_EQ(P51().xnr.top_xnr_bypass, 0);

    // Without the pass-through input: the defaults.
    ASSERT_EQ(ka_pal_compute_xnr_5_1(&rk_, &context_->shading_table, &context_->xnr_5_1, nullptr, stream_.data(),
                                     &context_->exposure, &context_->wb_gains, &context_->dol, mode_.data(),
                                     out_.data()),
              0);
    EXPECT_EQ(P51().xnr.hf.min_distance_clamp, 1);
    EXPECT_EQ(P51().xnr.top.viir_alpha, 51);
}

TEST_F(Xnr5Test, Xnr51ComputesAFullRecord)
{
    ASSERT_EQ(Run51(&rk_), 0);
    EXPECT_EQ(P51().xnr.top_width, 1920);
    EXPECT_EQ(P51().xnr.top_xnr_bypass, 0);
    EXPECT_EQ(P51().xnr.mf.channel[0].a.x[4], 1023);
    // The 5.1 entry asks for the shift mode, so the factors must fit into 12 bits.
    EXPECT_LE(P51().xnr.mf.normfactor_y[0], 4095);
    EXPECT_EQ(P51().reserved, static_cast<int32_t>(kPatternWord));
}

TEST_F(Xnr5Test, Xnr51PassThroughCopiesTheRegisterConfiguration)
{
    ka_pal_xnr_5_1_band_input &band = context_->xnr_5_1_band;
    // The values below are unlike one another and unlike the defaults, so a word copied to the
    // wrong band or field is noticed.
    band.pass_through_PAL_flag = 1;
    band.top_xnr_bypass = 0;
    band.hf_blf_colorspace = 1;
    band.vlf_blf_colorspace = 0;
    band.hf_se_bypass_val = 4321;
    band.vlf_se_bypass_val = 1234;
    band.top_viir_alpha = 99;
    band.vhf_min_distance_clamp = 17;
    band.hf_blf_noisemodel_basefunc_u_b_slope[3] = -999;
    struct Row
    {
        int32_t alpha, stored;
    } rows[] = {{-1, 0}, {0, 0}, {4095, 4095}, {4096, 4095}, {65535, 4095}};
    for (const Row &row : rows)
    {
        band.vlf_blf_iir_alpha_y = row.alpha;
        band.vlf_blf_iir_alpha_uv = row.alpha;
        std::fill(out_.begin(), out_.end(), kPatternWord);
        ASSERT_EQ(Run51(&rk_), 0);
        const ka_pal_xnr5_record &r = P51().xnr;
        EXPECT_EQ(r.vlf.blf_iir_alpha_y, row.stored) << row.alpha;
        EXPECT_EQ(r.vlf.blf_iir_alpha_uv, row.stored) << row.alpha;
        // The sizes are still derived from the resolution history, as the pass-through input has
        // no part in them.
        EXPECT_EQ(r.hf_height, 1080);
        EXPECT_EQ(r.top_xnr_bypass, 0);
        EXPECT_EQ(r.top_aux_bypass, 0);
        EXPECT_EQ(r.hf.blf_colorspace, 1);
        EXPECT_EQ(r.vlf.blf_colorspace, 0);
        EXPECT_EQ(r.hf_switches.se_bypass_val, 4321);
        EXPECT_EQ(r.vlf_switches.se_bypass_val, 1234);
        EXPECT_EQ(r.top.viir_alpha, 99);
        EXPECT_EQ(r.vhf.min_distance_clamp, 17);
        EXPECT_EQ(r.hf.channel[1].b.slope[3], -999);
        EXPECT_EQ(P51().reserved, static_cast<int32_t>(kPatternWord));
    }
    // An enable value of 2 also counts as on, and the bypass flag then comes from the band input.
    rk_.enable = 2;
    band.top_xnr_bypass = 1;
    ASSERT_EQ(Run51(&rk_), 0);
    EXPECT_EQ(P51().xnr.top_xnr_bypass, 1);
}

TEST_F(Xnr5Test, MultiExposureWithoutItsRecordsKeepsOrRefusesTheRecord)
{
    context_->dol.enable = 1;
    // The two kernels answer differently when the stream and mode records are null: 5.1 reports
    // success and 5.2 returns -1. In both cases the record keeps its earlier contents, so a caller
    // cannot tell from 5.1's return value that nothing was computed.
    ASSERT_EQ(Run51(&rk_, false), 0);
    EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](uint32_t w) { return w == kPatternWord; }));
    EXPECT_EQ(Run52(&rk_, &context_->xnr_5_2, false), -1);
    EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](uint32_t w) { return w == kPatternWord; }));
}

TEST_F(Xnr5Test, Xnr52BypassesWhenDisabledOrWithoutTuning)
{
    rk_.enable = 0;
    ASSERT_EQ(Run52(&rk_, &context_->xnr_5_2), 0);
    for (size_t w = 0; w < kWords52; ++w)
    {
        ASSERT_EQ(out_[w], w == 2 || w == 35 ? 1u : kPatternWord) << "word " << w;
    }
    rk_.enable = 1;
    // A null tuning has the same effect as a disabled kernel as long as multi-exposure is off, and
    // word 0 is again left alone.
    ASSERT_EQ(Run52(&rk_, nullptr), 0);
    EXPECT_EQ(out_[0], kPatternWord);
    EXPECT_EQ(out_[35], 1u);
}

TEST_F(Xnr5Test, Xnr52DisabledWithMultiExposureIsComputed)
{
    context_->dol.enable = 1;
    // Being disabled does not shorten the run when multi-exposure is on. The whole record is
    // filled in, and the disabled state is visible only in the bypass flag.
    rk_.enable = 0;
    ASSERT_EQ(Run52(&rk_, &context_->xnr_5_2), 0);
    EXPECT_EQ(P52().xnr.top_width, 1920);
    EXPECT_EQ(P52().xnr.top_xnr_bypass, 1);
    EXPECT_EQ(P52().fixed_coefs[11], 8);
    EXPECT_EQ(P52().hf_lcs_fixed_value, 3);
    EXPECT_EQ(P52().reserved, static_cast<int32_t>(kPatternWord));
    // Without its tuning the static step leaves the record alone and the main step refuses.
    std::fill(out_.begin(), out_.end(), kPatternWord);
    // The short way out with two bypass words is not taken on this path, so a null tuning reaches
    // the computation and is refused.
    EXPECT_EQ(Run52(&rk_, nullptr), -1);
    EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](uint32_t w) { return w == kPatternWord; }));
}

TEST_F(Xnr5Test, Xnr52LocalContrastSlopes)
{
    ka_pal_xnr_5_2_input &in = context_->xnr_5_2;
    struct Row
    {
        std::array<int32_t, 6> x;
        std::array<int32_t, 5> y;
        std::array<int32_t, 5> slopes;
    } rows[] = {
        {{0, 51, 102, 153, 204, 255}, {0, 51, 102, 153, 204}, {16, 16, 16, 16, 16}},
        {{0, 51, 51, 153, 204, 255}, {0, 51, 102, 153, 204}, {16, 0, 8, 16, 16}},
        {{0, 1, 2, 3, 4, 5}, {0, 255, 0, 32, 255}, {511, -512, 511, 511, 0}},
        {{0, 1, 2, 3, 4, 36}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 128}},
    };
    for (const Row &row : rows)
    {
        std::copy(row.x.begin(), row.x.end(), in.hf_lcs_cu_x);
        std::copy(row.y.begin(), row.y.end(), in.hf_lcs_cu_y);
        ASSERT_EQ(Run52(&rk_, &in), 0);
        EXPECT_EQ(std::vector<int32_t>(P52().hf_lcs_cu_slope, P52().hf_lcs_cu_slope + 5),
                  std::vector<int32_t>(row.slopes.begin(), row.slopes.end()));
        EXPECT_EQ(P52().hf_lcs_cu_x[5], row.x[5]);
        EXPECT_EQ(P52().hf_lcs_cu_y[1], row.y[1]);
    }
    EXPECT_EQ(P52().vhf_power_y, in.vhf_power_y);
    EXPECT_EQ(P52().hf_lcs_thresh_high, 244);
    // No normalisation shift: the b functions stay flat at 0.
    EXPECT_EQ(P52().xnr.mf.channel[0].b.y[0], 0);
    EXPECT_EQ(P52().xnr.top_aux_bypass, 0);
}

TEST_F(Xnr5Test, Xnr52GammaAdaptationRaisesChromaWeightsAndRadialGain)
{
    ka_pal_xnr_5_2_input &in = context_->xnr_5_2;
    in.mf_blf_noisemodel_lin_weight_uv_y = 16384; // weight 256
    in.mf_blf_noisemodel_lin_weight_y_y = 16384;
    in.Radial_gain_user_tuning = 100;
    ka_pal_xnr_5_2_plc_input &plc = context_->xnr_5_2_plc;
    plc.plc_adaptation_enable = 1;
    plc.low_gamma = 500000; // 0.5
    plc.slope = 20000;      // 2.0
    std::array<float, 16> tone{};
    // The tone value lies 0.25 below the low gamma of 0.5, and the slope of 2 turns that into the
    // factor 1.5.
    tone[11] = 0.25f; // base gamma at byte 44: F = 1 + 2 x 0.25 = 1.5
    ka_pal_xnr5_set_static_config(&rk_, &in, &P52().xnr);
    ka_pal_xnr5_sources s = Sources();
    s.plc = &plc;
    s.tone = tone.data();
    ASSERT_EQ(ka_pal_xnr5_compute(&rk_, &in, s, &P52().xnr, false), 0);
    // 16384 x 1.5 = 24576. The scaling acts on the linear weight before the logarithm, so a larger
    // weight shows up as a lower number, 181 instead of 256.
    EXPECT_EQ(P52().xnr.mf.weight_uv[0], 181); // -128 log2(24576 / 65536)
    EXPECT_EQ(P52().xnr.mf.weight_y[0], 256);  // luma weights are never scaled
    EXPECT_EQ(P52().xnr.hf.radialdependent_bypass, 0);

    // A base gamma at or below 1e-8 takes no adaptation.
    tone[11] = 0.0f;
    ASSERT_EQ(ka_pal_xnr5_compute(&rk_, &in, s, &P52().xnr, false), 0);
    EXPECT_EQ(P52().xnr.mf.weight_uv[0], 256);
}

TEST_F(Xnr5Test, NullPayloadIsRefusedWithTheKernelsMessage)
{
    // The capture has to exist before the calls, as it collects the lines they log. Each kernel
    // adds one line of its own, in call order.
    LogCapture capture;
    // Nearly all other inputs are null as well, but the single message per call shows that the
    // output pointer is the one reported.
    EXPECT_EQ(ka_pal_compute_xnr_5_1(&rk_, nullptr, &context_->xnr_5_1, &context_->xnr_5_1_band, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(ka_pal_compute_xnr_5_2(&rk_, nullptr, &context_->xnr_5_2, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr),
              -1);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "REZIR: ERROR: xnr_5_1: no valid output pointer.");
    EXPECT_EQ(g_lines[1], "REZIR: ERROR: xnr_5_2: no valid output pointer.");
}

} // namespace

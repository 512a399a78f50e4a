// Several exposures per frame: the short exposure aims at the highlights, the long one at the shadows, and both
// stay within the module's ratio limits (record 26) through the joint conversion; the pieces of the ratio steps
// on their own.
#include "ae_loop_util.h"
#include "imath/ka_ulo_history.h"
#include "sim/uloloop/sim_ulo_loop_two.h"
#include "ulo/ae/ka_ulo_ae_multi.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/sensor/ka_ulo_sensor.h"
#include "ulo/stats/ka_ulo_stats_internal.h"
#include "ulo/tuning/ka_cmc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
ka_ulo_ae_exposure_set WideSet()
{
    ka_ulo_ae_exposure_set s{};
    s.min_time_us = 100;
    s.time_knee_1_us = s.time_knee_2_us = s.max_time_us = 100000;
    s.min_frame_time_us = s.max_frame_time_us = 100000;
    s.gain_knee_1 = s.gain_knee_2 = 1.0f;
    for (ka_ulo_ae_gain_limit &l : s.gain_limits)
        l = {1.0f, 1.0f};
    s.gain_limits[0] = {1.0f, 16.0f};
    s.gain_limits[1] = {1.0f, 16.0f};
    return s;
}

ka_ulo_ae_exposure_params Entry(uint32_t time, float g0, float g1)
{
    ka_ulo_ae_exposure_params p{};
    p.exposure_time = time;
    p.num_stages = 2;
    p.stages[0] = {0, g0};
    p.stages[1] = {1, g1};
    for (uint32_t k = 2; k < ka_ulo_max_gain_stages; ++k)
        p.stages[k] = {ka_ulo_no_stage_kind, 1.0f};
    p.total_target_exposure = ka_ulo_ae_total_target(&p);
    return p;
}
} // namespace

// The closed loop with a short and a long exposure of one scene: the module allows the long one 1 to 16 times the
// short one's total and time and the same gains. The tuning's long target decides how far the long exposure
// opens the shadows; where it asks for more than 16 times the short total, the limit wins over the highlights.
TEST(AeMultiLoop, TwoExposuresKeepTheirRatioAndTheShortOneItsHighlights)
{
    struct Case
    {
        const char *what;
        sim::SceneKind scene;
        float long_target;
        bool limit_binds;
        bool two_exposure_mode = false;
        bool two_exposure_stats = false;
    } cases[] = {
        {"window, long target 0.15", sim::SceneKind::Window, 0.15f, false},
        {"backlight, long target 0.15", sim::SceneKind::Backlit, 0.15f, false},
        {"chart, long target 0.15", sim::SceneKind::Chart, 0.15f, false},
        {"window, long target 0.6", sim::SceneKind::Window, 0.6f, true},
        {"window, two-exposure mode", sim::SceneKind::Window, 0.15f, false, true},
        {"window, two-exposure statistics", sim::SceneKind::Window, 0.15f, false, true, true},
    };
    for (const Case &c : cases)
    {
        sim::UloSceneSettings scene;
        scene.scene = c.scene;
        scene.exposure_us = 20000;
        sim::UloTwoExposureLoop loop(ModuleLoopOptions().tuning_path, scene, 1.0);
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        const_cast<ka_ulo_ae_tuning *>(loop.Handle()->ae->tuning)->exposure_program.head[0] = c.long_target;
        loop.Handle()->ae->two_exposure_mode = c.two_exposure_mode ? 1 : 0;
        loop.Handle()->ae->two_exposure_stats = c.two_exposure_stats ? 1 : 0;
        const ka_cmc_exposure_ratios *ratios = loop.Cmc()->exposure_ratios;
        ASSERT_NE(ratios, nullptr);
        float lowest = 0.0f, highest = 0.0f;
        ka_ulo_ae_pair_limits(loop.Handle()->ae->tuning, ratios, false, &lowest, &highest);
        ASSERT_FLOAT_EQ(lowest, ratios->first_last[0] * ratios->first_last[2] * ratios->first_last[4]) << c.what;
        ASSERT_FLOAT_EQ(highest, ratios->first_last[1] * ratios->first_last[3] * ratios->first_last[5]) << c.what;
        sim::UloTwoExposureFrame f;
        double ratio = 0.0, first_clipped = -1.0;
        for (int i = 0; i < 40; ++i)
        {
            ASSERT_TRUE(loop.Next(&f)) << c.what << " frame " << i;
            if (first_clipped < 0.0)
                first_clipped = f.clipped[0];
            const ka_ulo_ae_exposure_params &s = f.ae->exposures[0].exposure[0];
            const ka_ulo_ae_exposure_params &l = f.ae->exposures[1].exposure[0];
            ratio = static_cast<double>(l.total_target_exposure) / s.total_target_exposure;
            const double times = static_cast<double>(l.exposure_time) / s.exposure_time;
            // Within the limits up to one line of the 40 us line time.
            EXPECT_GE(ratio, lowest * (1.0 - 40.0 / s.exposure_time)) << c.what << " frame " << i;
            EXPECT_LE(ratio, highest * (1.0 + 40.0 / s.exposure_time)) << c.what << " frame " << i;
            EXPECT_GE(times, ratios->first_last[0] * (1.0 - 40.0 / s.exposure_time)) << c.what << " frame " << i;
            EXPECT_LE(times, ratios->first_last[1] * (1.0 + 40.0 / s.exposure_time)) << c.what << " frame " << i;
            EXPECT_FLOAT_EQ(l.analog_gain / s.analog_gain, ratios->first_last[2]) << c.what << " frame " << i;
        }
        std::printf("%s: short %u us, long %u us, ratio %.2f; clipped cells short %.3f (first frame %.3f), "
                    "long %.3f\n",
                    c.what, f.exposure_us[0], f.exposure_us[1], ratio, f.clipped[0], first_clipped, f.clipped[1]);
        if (c.limit_binds)
            EXPECT_GT(ratio, 0.95 * highest) << c.what;
        else if (c.two_exposure_mode)
            EXPECT_LT(f.clipped[0], 0.01) << c.what; // the two-exposure balance keeps the limits, its own ratio
        else
        {
            EXPECT_LT(f.clipped[0], 0.01) << c.what;
            EXPECT_GT(ratio, 1.2) << c.what;
        }
        EXPECT_LE(f.clipped[0], f.clipped[1]) << c.what;
    }
}

TEST(AeMulti, MiddleTotalsAreSpacedGeometrically)
{
    ka_ulo_ae_state state{};
    ka_ulo_ae_exposure_result ex[3]{};
    uint32_t working[3 * ka_ulo_ae_plan_entries] = {};
    working[0] = 1000;
    working[2 * ka_ulo_ae_plan_entries] = 4000;
    ex[0].converged = ex[2].converged = 1;
    ka_ulo_ae_middle_totals(&state, 3, working, ex);
    EXPECT_EQ(working[ka_ulo_ae_plan_entries], 2000u);
    EXPECT_EQ(state.last_totals[1], 2000u);
    EXPECT_EQ(ex[1].converged, 1);
}

TEST(AeMulti, RatioBlendMovesTheExposureTheWeightChooses)
{
    struct Case
    {
        float weight;
        uint32_t a, b; // after
    } cases[] = {{1.0f, 2500, 40000}, {0.0f, 1000, 16000}, {0.5f, 1581, 25296}};
    for (const Case &c : cases)
    {
        uint32_t a = 1000, b = 40000;
        ka_ulo_ae_target ta{0, 0, 0.5f, 0.5f}, tb{0, 0, 0.5f, 0.5f};
        ka_ulo_ae_ratio_blend(1.0f, 16.0f, c.weight, &a, &ta, nullptr, &b, &tb, nullptr);
        EXPECT_EQ(a, c.a) << c.weight;
        EXPECT_NEAR(b, c.b, 16) << c.weight;
        EXPECT_NEAR(ta.target / 0.5f, static_cast<float>(a) / 1000.0f, 1e-3f) << c.weight;
    }
    // Within the limits nothing moves.
    uint32_t a = 1000, b = 8000;
    ka_ulo_ae_ratio_blend(1.0f, 16.0f, 1.0f, &a, nullptr, nullptr, &b, nullptr, nullptr);
    EXPECT_EQ(a, 1000u);
    EXPECT_EQ(b, 8000u);
}

TEST(AeMulti, TimeConstraintMovesTheShortOrTheLongExposure)
{
    // Exposures of 1000 and 40000 us, time ratio at most 16; gains of 4 leave the short one room to lengthen.
    const float pairs[6] = {-1.0f, 16.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    struct Case
    {
        float weight;
        uint32_t short_time, long_time;
    } cases[] = {{1.0f, 2500, 40000}, {0.0f, 1000, 16000}};
    for (const Case &c : cases)
    {
        ka_ulo_ae_exposure_params ps = Entry(1000, 4.0f, 4.0f), pl = Entry(40000, 4.0f, 4.0f);
        const uint32_t short_total = ps.total_target_exposure, long_total = pl.total_target_exposure;
        ka_ulo_ae_ratio_record a{&ps, nullptr, WideSet(), nullptr, 1, 0, 0, 0};
        ka_ulo_ae_ratio_record b{&pl, nullptr, WideSet(), nullptr, 1, 0, 0, 0};
        ka_ulo_ae_ratio_constraint list[1 + ka_ulo_max_gain_stages];
        uint32_t count = 0;
        ka_ulo_ae_ratio_constraints(pairs, nullptr, &a, &b, list, &count);
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(list[0].kind, 0u); // the only violated constraint goes first
        EXPECT_NEAR(list[0].severity, 40000.0f / 1000.0f / 16.0f, 1e-4f);
        ka_ulo_ae_apply_constraints(list, count, {nullptr, nullptr, 0}, -1.0f, -1.0f, c.weight, &a, &b);
        EXPECT_EQ(ps.exposure_time, c.short_time) << c.weight;
        EXPECT_EQ(pl.exposure_time, c.long_time) << c.weight;
        // Each keeps its total in its gains.
        EXPECT_NEAR(ps.total_target_exposure, short_total, short_total / 500) << c.weight;
        EXPECT_NEAR(pl.total_target_exposure, long_total, long_total / 500) << c.weight;
        EXPECT_EQ(a.done, 1);
        EXPECT_EQ(b.done, 1);
    }
}

// A gain step of the earlier exposure (analog ratio at most 2, the pair at 4): the step doubles its analog gain and
// the time gives the total back, down to half its 1000 us (held at the shortest time when that is longer). In the
// two-exposure mode a time that would fall below the exposure's shortest keeps its 1000 us and the total doubles
// instead; on the shortest itself the time gives way as in every other mode.
TEST(AeMulti, TwoExposureGainStepBeyondTheTimeRangeRaisesTheTotal)
{
    const float pairs[6] = {-1.0f, -1.0f, -1.0f, 2.0f, -1.0f, -1.0f};
    struct Case
    {
        uint8_t two_exposure_mode;
        uint32_t shortest;
        uint32_t time, total; // of the earlier exposure, after
    } cases[] = {{1, 501, 1000, 8000}, {1, 500, 500, 4000}, {0, 501, 501, 4000}};
    for (const Case &c : cases)
    {
        ka_ulo_ae_exposure_params pa = Entry(1000, 2.0f, 2.0f), pb = Entry(1000, 8.0f, 2.0f);
        ka_ulo_ae_exposure_set sa = WideSet();
        sa.min_time_us = c.shortest;
        ka_ulo_ae_ratio_record a{&pa, nullptr, sa, nullptr, 1, 0, 0, 0};
        ka_ulo_ae_ratio_record b{&pb, nullptr, WideSet(), nullptr, 1, 0, 0, 0};
        ka_ulo_ae_ratio_constraint list[1 + ka_ulo_max_gain_stages];
        uint32_t count = 0;
        ka_ulo_ae_ratio_constraints(pairs, nullptr, &a, &b, list, &count);
        ASSERT_EQ(list[0].kind, 1u);
        ka_ulo_ae_apply_constraints(list, count, {nullptr, nullptr, c.two_exposure_mode}, -1.0f, -1.0f, 1.0f, &a, &b);
        EXPECT_FLOAT_EQ(pa.stages[0].gain, 4.0f) << c.shortest;
        EXPECT_EQ(pa.exposure_time, c.time) << int(c.two_exposure_mode) << " " << c.shortest;
        EXPECT_EQ(pa.total_target_exposure, c.total) << int(c.two_exposure_mode) << " " << c.shortest;
    }
}

TEST(AeMulti, ConstraintOrderAndPairsWithinTheirLimits)
{
    const ka_ulo_ae_ratio_constraint fixed_time{0, 0, 2, 1, 1.0f, 16.0f, 5.0f};
    const ka_ulo_ae_ratio_constraint fixed_gain{1, 0, 2, 1, 1.0f, 1.0f, 5.0f};
    const ka_ulo_ae_ratio_constraint loose{1, 1, 2, 0, 1.0f, 1.0f, 0.0f};
    const ka_ulo_ae_ratio_constraint severe{0, 0, 2, 0, 1.0f, 16.0f, 2.0f};
    const ka_ulo_ae_ratio_constraint first_stage{1, 0, 2, 0, 1.0f, 1.0f, 0.0f};
    const ka_ulo_ae_ratio_constraint time{0, 0, 2, 0, 1.0f, 16.0f, 0.0f};
    EXPECT_TRUE(ka_ulo_ae_constraint_order(loose, fixed_time));
    EXPECT_TRUE(ka_ulo_ae_constraint_order(fixed_gain, fixed_time));
    EXPECT_TRUE(ka_ulo_ae_constraint_order(severe, loose));
    // At equal severity: stages other than the last, the time, then the last stage.
    EXPECT_TRUE(ka_ulo_ae_constraint_order(first_stage, time));
    EXPECT_TRUE(ka_ulo_ae_constraint_order(time, loose));

    // A pair within its limits keeps both exposures and is only marked done.
    const float pairs[6] = {1.0f, 16.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    ka_ulo_ae_exposure_params ps = Entry(2000, 2.0f, 1.0f), pl = Entry(8000, 2.0f, 1.0f);
    ka_ulo_ae_ratio_record a{&ps, nullptr, WideSet(), nullptr, 1, 0, 0, 0};
    ka_ulo_ae_ratio_record b{&pl, nullptr, WideSet(), nullptr, 1, 0, 0, 0};
    ka_ulo_ae_ratio_constraint list[1 + ka_ulo_max_gain_stages];
    uint32_t count = 0;
    ka_ulo_ae_ratio_constraints(pairs, nullptr, &a, &b, list, &count);
    ka_ulo_ae_apply_constraints(list, count, {nullptr, nullptr, 0}, 1.0f, 16.0f, 1.0f, &a, &b);
    EXPECT_EQ(ps.exposure_time, 2000u);
    EXPECT_EQ(pl.exposure_time, 8000u);
    EXPECT_FLOAT_EQ(ps.stages[0].gain, 2.0f);
    EXPECT_EQ(a.done + b.done, 2);
}

TEST(AeMulti, TotalRatioAndEvTarget)
{
    // Long / short = 40 against a highest ratio of 16: the short one is lifted onto long / 16.
    ka_ulo_ae_exposure_set sa = WideSet(), sb = WideSet();
    ka_ulo_ae_exposure_params a = Entry(1000, 1.0f, 1.0f), b = Entry(40000, 1.0f, 1.0f);
    ka_ulo_ae_total_ratio_apply(1.0f, 16.0f, &sa, 0, 0, &a, &sb, 0, 0, &b, 0);
    EXPECT_NEAR(a.total_target_exposure, 2500u, 2);
    EXPECT_NEAR(b.total_target_exposure, 40000u, 20);
    // A manual (fixed) short exposure leaves the long one to follow.
    a = Entry(1000, 1.0f, 1.0f);
    b = Entry(40000, 1.0f, 1.0f);
    ka_ulo_ae_total_ratio_apply(1.0f, 16.0f, &sa, 1, 1, &a, &sb, 0, 0, &b, 0);
    EXPECT_EQ(a.total_target_exposure, 1000u);
    EXPECT_NEAR(b.total_target_exposure, 16000u, 8);

    // The shadow side's target after the EV step stays within [2/255, 1].
    struct Case
    {
        float target, ev_shift, expected;
    } cases[] = {{0.001f, 0.0f, 2.0f / 255.0f}, {0.8f, 1.0f, 1.0f}, {0.2f, -1.0f, 0.1f}, {0.3f, 0.0f, 0.3f}};
    for (const Case &c : cases)
    {
        float target = c.target, stored = -1.0f;
        ka_ulo_ae_ev_target(0.0f, c.ev_shift, 0, &target, &stored);
        EXPECT_FLOAT_EQ(target, c.expected) << c.target << " " << c.ev_shift;
    }
}

// The two-exposure mode's balance on the library's own state after one frame.
class AeTwoExposure : public FirstFrame
{
  protected:
    void SetUp() override
    {
        FirstFrame::SetUp();
        ae->two_exposure_mode = 1;
        for (uint32_t i = 0; i < 2; ++i)
        {
            ka_ulo_ae_exposure_set &set = ae->exposure_sets[i];
            set = WideSet();
            set.time_knee_1_us = 10000;
            set.time_knee_2_us = 30000;
            set.min_frame_time_us = 60000;
        }
        for (uint32_t i = 0; i < 2; ++i)
        {
            exposures[i].exposure = params[i];
            exposures[i].sensor_exposure = codes[i];
        }
        res.exposures = exposures;
        res.num_exposures = 2;
    }
    ka_ulo_ae_exposure_params params[2][ka_ulo_ae_plan_entries]{};
    ka_ulo_ae_sensor_params codes[2][ka_ulo_ae_plan_entries]{};
    ka_ulo_ae_exposure_result exposures[2]{};
    ka_ulo_ae_results res{};
    uint32_t working[2 * ka_ulo_ae_plan_entries] = {};
};

TEST_F(AeTwoExposure, WithoutItsStatisticsTheShortExposureFollowsTheLongOne)
{
    // No short total yet: the knee-1 sum is shared in halves.
    working[0] = 5000;
    ka_ulo_ae_two_exposure_balance(ae, stats, 0, working, &res, 0);
    EXPECT_EQ(working[ka_ulo_ae_plan_entries], 5000u);
    EXPECT_EQ(ae->exposure_sets[0].time_knee_1_us, 10000u);
    EXPECT_EQ(ae->exposure_sets[1].time_knee_1_us, 10000u);
    EXPECT_LE(ae->exposure_sets[0].max_time_us, 30000u);
    // During the first ten ratio computations the short total never exceeds the long one.
    for (int run = 0; run < 10; ++run)
    {
        working[0] = 5000;
        working[ka_ulo_ae_plan_entries] = 20000;
        ka_ulo_ae_two_exposure_balance(ae, stats, 0, working, &res, 0);
        EXPECT_EQ(working[ka_ulo_ae_plan_entries], 5000u) << run;
    }
    EXPECT_EQ(ae->ratio_runs, 10u);
    // A long exposure beyond its knee 2: both share the frame in halves.
    ae->exposure_sets[0].max_time_us = 100000;
    ae->exposure_sets[0].time_knee_2_us = 30000;
    working[0] = 40000;
    const ka_ulo_ae_balance b = ka_ulo_ae_two_exposure_balance(ae, stats, 0, working, &res, 0);
    EXPECT_EQ(b.resplit, 1);
    EXPECT_EQ(working[ka_ulo_ae_plan_entries], 40000u);
    EXPECT_EQ(ae->exposure_sets[0].time_knee_2_us, 30000u);
    EXPECT_EQ(ae->exposure_sets[1].min_frame_time_us, ae->exposure_sets[0].max_frame_time_us);
}

TEST_F(AeTwoExposure, SelectorSwapsOnlyAfterAnEqualisationAndASecond)
{
    ae->two_exposure_stats = 1;
    ae->long_exposure_selector = 0;
    const uint64_t t0 = stats->frame_timestamp;
    exposures[0].exposure[0].total_target_exposure = exposures[1].exposure[0].total_target_exposure = 8000;
    // Anti-flicker light asks for the selector at 1: the first run only equalises (no close mark yet).
    working[0] = 8000;
    working[ka_ulo_ae_plan_entries] = 2000;
    ka_ulo_ae_balance b = ka_ulo_ae_two_exposure_balance(ae, stats, 0, working, &res, ka_ulo_ae_flicker_50hz);
    EXPECT_EQ(b.swapped, 1);
    EXPECT_EQ(ae->long_exposure_selector, 0);
    EXPECT_EQ(working[0], working[ka_ulo_ae_plan_entries]);
    EXPECT_EQ(ae->close_mark, 1);
    // Within a second of the last swap time (the first statistics less half a second) it waits.
    stats->frame_timestamp = t0 + 400000;
    ae->selector_swapped = 0;
    b = ka_ulo_ae_two_exposure_balance(ae, stats, 0, working, &res, ka_ulo_ae_flicker_50hz);
    EXPECT_EQ(ae->long_exposure_selector, 0);
    // Later, with the totals left close, the selector swaps.
    stats->frame_timestamp = t0 + 600000;
    ae->selector_swapped = 0;
    b = ka_ulo_ae_two_exposure_balance(ae, stats, 0, working, &res, ka_ulo_ae_flicker_50hz);
    EXPECT_EQ(b.swapped, 1);
    EXPECT_EQ(ae->selector_swapped, 1);
    EXPECT_EQ(ae->long_exposure_selector, 1);
    EXPECT_EQ(ae->last_swap_time, static_cast<int64_t>(t0 + 600000));
    stats->frame_timestamp = t0;
}

// A frame of 1000 lines: exposure 0 gets at most 491 of them and always stays a line below exposure 1.
TEST_F(AeTwoExposure, LineBudgetSharesOneFrame)
{
    const ka_ulo_ae_sensor_descriptor mode = sim::UloLoopSensorMode();
    ka_ulo_ae_results *r = ae->results;
    const auto lines = [&](uint32_t t) {
        uint16_t c = 0, f = 0;
        ka_exc_exposure_to_lines(nullptr, &mode, t, &c, &f);
        return c;
    };
    ka_ulo_ae_exposure_set set_1 = WideSet();
    set_1.min_frame_time_us = set_1.max_frame_time_us = 40000;
    ASSERT_EQ(lines(40000), 1000);
    struct Case
    {
        uint32_t t0, t1; // us
    } cases[] = {{30000, 38000}, {5000, 4000}, {12000, 36000}, {19000, 19000}};
    for (const Case &c : cases)
    {
        ae->last_coarse_0 = 0;
        for (uint32_t i = 0; i < 2; ++i)
        {
            r->exposures[i].exposure[0] = Entry(i == 0 ? c.t0 : c.t1, 1.0f, 1.0f);
            r->exposures[i].sensor_exposure[0] = {};
            r->exposures[i].sensor_exposure[0].coarse_integration_time = lines(i == 0 ? c.t0 : c.t1);
        }
        ka_ulo_ae_line_budget(ae, &mode, &set_1, r);
        const uint32_t c0 = r->exposures[0].sensor_exposure[0].coarse_integration_time;
        const uint32_t c1 = r->exposures[1].sensor_exposure[0].coarse_integration_time;
        EXPECT_LE(c0, 491u) << c.t0 << "/" << c.t1;
        EXPECT_LT(c0, c1) << c.t0 << "/" << c.t1;
        EXPECT_LE(c0 + c1, 1000u) << c.t0 << "/" << c.t1;
        EXPECT_EQ(ae->last_coarse_0, c0);
        EXPECT_EQ(r->exposures[0].exposure[0].exposure_time, c0 * 40u) << c.t0 << "/" << c.t1;
    }
}

// Two-exposure statistics under mains flicker: a short exposure's highlight target is lowered to 0.9 of the
// program's below 10 ms (linearly back to it at 30 ms) and then given way by the flicker-period guard; the
// short side's values are kept beside the input count.
TEST_F(AeTwoExposure, FlickerLowersTheShortTargetOfTwoExposureStatistics)
{
    ka_ulo_stats_grid_conversion *grid = ka_ulo_stats_get_rgbs_grid(stats, 0);
    ASSERT_NE(grid, nullptr);
    const float program = ka_ulo_ae_program_ratios_of(ae->tuning).short_target;
    const float T = static_cast<float>(ka_ulo_stats_get_exposure_product(stats, 0));
    const float scale = T <= 10000.0f ? 0.9f : (T < 30000.0f ? 0.9f + 0.1f * (T - 10000.0f) / 20000.0f : 1.0f);
    const uint32_t c = stats->num_inputs;
    ae->two_exposure_stats = 0;
    ae->results->flicker_mode = ka_ulo_ae_flicker_50hz;
    const ka_ulo_ae_target plain = ka_ulo_ae_multi_target(ae, stats, grid, 0, 1, 0, 0.0f);
    EXPECT_FLOAT_EQ(plain.target, program);
    ae->two_exposure_stats = 1;
    ae->results->flicker_mode = 0;
    EXPECT_FLOAT_EQ(ka_ulo_ae_multi_target(ae, stats, grid, 0, 1, 0, 0.0f).target, program);
    ae->results->flicker_mode = ka_ulo_ae_flicker_50hz;
    const ka_ulo_ae_target mains = ka_ulo_ae_multi_target(ae, stats, grid, 0, 1, 0, 0.0f);
    std::printf("exposure product %.0f: short target %.3f under 50 Hz light, %.3f without\n", T, mains.target,
                plain.target);
    EXPECT_GE(mains.target, program * scale - 1e-6f);
    EXPECT_FLOAT_EQ(ae->multi_targets[0], mains.target);
    EXPECT_FLOAT_EQ(ae->multi_targets[c + 1], mains.current);
    // With one input the short target's slot is the exposure's own, written last.
    EXPECT_FLOAT_EQ(ae->multi_targets[c - 1], c >= 2 ? program : mains.target);
    ae->results->flicker_mode = ka_ulo_ae_flicker_unsettled;
}

// A face in the bright window steers the short exposure's target down towards the face's band when regions of
// interest are on.
TEST(AeMultiLoop, FaceSteersTheShortExposure)
{
    const int32_t on[6] = {0, 0, 2, 0, 0, 0}, off[6] = {0, 0, 1, 0, 0, 0};
    uint32_t totals[2] = {};
    for (int k = 0; k < 2; ++k)
    {
        sim::UloSceneSettings scene;
        scene.scene = sim::SceneKind::Window;
        scene.exposure_us = 20000;
        scene.faces = {{5100, 1400, 6900, 4000}}; // inside the bright window
        scene.face_patches = false;
        sim::UloTwoExposureLoop loop(ModuleLoopOptions().tuning_path, scene, 1.0);
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        const_cast<ka_ulo_ae_tuning *>(loop.Handle()->ae->tuning)->exposure_program.head[0] = 0.15f;
        loop.AeInput().feature_switches = k == 0 ? on : off;
        sim::UloTwoExposureFrame f;
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(loop.Next(&f)) << i;
        totals[k] = f.ae->exposures[0].exposure[0].total_target_exposure;
    }
    std::printf("short exposure total with the face %u, without %u\n", totals[0], totals[1]);
    EXPECT_LT(totals[0], 0.8 * totals[1]);
}

// After ten ratio computations the long exposure may reach the program's first/last total ratio limit for the
// store's filtered scene level: the lowest up to 500, the highest from 1500, linear between.
TEST_F(AeTwoExposure, RatioLimitFollowsTheFilteredSceneLevel)
{
    ka_ulo_ae_tuning *tuning = const_cast<ka_ulo_ae_tuning *>(ae->tuning);
    const float head[2] = {tuning->exposure_program.head[2], tuning->exposure_program.head[3]};
    tuning->exposure_program.head[2] = 1.0f;
    tuning->exposure_program.head[3] = 3.0f;
    ka_cmc_exposure_ratios ratios = *ae->exposure_ratios;
    ratios.first_last[0] = 1.0f;
    ratios.first_last[1] = 16.0f;
    const ka_cmc_exposure_ratios *kept = ae->exposure_ratios;
    ae->exposure_ratios = &ratios;
    ka_ulo_stats_store *store = ka_ulo_stats_get_store(stats);
    ASSERT_NE(store, nullptr);
    const float frame = ka_ulo_stats_get_scene_brightness(stats);
    const struct
    {
        float level;
        uint32_t long_total;
    } cases[] = {{400.0f, 1000}, {500.0f, 1000}, {1000.0f, 2000}, {1500.0f, 3000}, {5000.0f, 3000}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.level);
        ASSERT_GT(std::fabs(frame - c.level), 1.0f);
        ka_ulo_history_reset_float(store->brightness_history, nullptr);
        ka_ulo_history_push_float(store->brightness_history, &c.level, stats->frame_timestamp, 1000000, 1);
        ae->ratio_runs = 10;
        working[0] = 1000;
        working[ka_ulo_ae_plan_entries] = 100000;
        ka_ulo_ae_two_exposure_balance(ae, stats, 0, working, &res, 0);
        EXPECT_EQ(working[ka_ulo_ae_plan_entries], c.long_total);
    }
    ae->exposure_ratios = kept;
    tuning->exposure_program.head[2] = head[0];
    tuning->exposure_program.head[3] = head[1];
}

// A colour gain factor of 1.5 or more on the frame gives the long exposure the whole share of the ratio correction
// and caps its total at the factor times the long input's exposure product: from a short start it cannot take the
// step that it takes without the factor.
TEST(AeMultiLoop, ColourGainFactorCapsTheLongExposure)
{
    uint32_t first_long[2] = {};
    const float factors[2] = {1.0f, 1.5f};
    for (int r = 0; r < 2; ++r)
    {
        sim::UloSceneSettings scene;
        scene.scene = sim::SceneKind::Window;
        scene.exposure_us = 500;
        sim::UloTwoExposureLoop loop(ModuleLoopOptions().tuning_path, scene, 1.0);
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        loop.Handle()->ae->two_exposure_mode = 1;
        loop.Handle()->ae->aux_factor_smoothed = factors[r];
        sim::UloTwoExposureFrame f;
        ASSERT_TRUE(loop.Next(&f));
        first_long[r] = f.ae->exposures[1].exposure[0].total_target_exposure;
    }
    EXPECT_LT(first_long[1] * 4, first_long[0]);
}

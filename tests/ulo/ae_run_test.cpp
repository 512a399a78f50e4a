// The exposure run's modes, its distance and new-total rules, the target analysis helpers and the defaults
// before the first statistics, on the simulated module's tuning.
#include "imath/ka_ulo_history.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/stats/ka_ulo_stats_internal.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
sim::UloLoopOptions Options()
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    return o;
}

struct AeRun : ::testing::Test
{
    sim::UloLoop loop{Options()};
    ka_ulo_ae_state *ae = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        ae = loop.Handle()->ae;
        ASSERT_NE(ae, nullptr);
    }
    ka_ulo_ae_params &Tuned()
    {
        return loop.Handle()->tuning->records->ae.ae_params;
    }
};
} // namespace

TEST_F(AeRun, ExposureCountOutsideTheRangeChangesNothing)
{
    ka_ulo_ae_input_v1 in = loop.AeInput();
    ka_ulo_ae_results *out = nullptr;
    const uint32_t held = ae->held_totals[0];
    for (uint32_t n : {0u, 11u})
    {
        in.num_exposures = n;
        EXPECT_EQ(ka_ulo_ae_run_v1(loop.Handle(), &in, &out), ka_err_argument) << n;
        EXPECT_EQ(ae->held_totals[0], held);
    }
}

TEST_F(AeRun, ManualAndTotalExposureModes)
{
    struct Case
    {
        const char *what;
        int32_t time;
        float gain;
        int16_t iso;
        uint32_t total; // 0: manual time and gain
        uint32_t expected;
    };
    const Case cases[] = {
        {"time and gain", 10000, 2.0f, 0, 0, 20000},
        {"sensitivity replaces the gain", 10000, 2.0f, 400, 0, 40000},
        {"total inside the range", 0, 0, 0, 30000, 30000},
        {"total below the shortest time", 0, 0, 0, 1, 66},
    };
    for (const Case &c : cases)
    {
        ka_ulo_ae_input_v1 in = loop.AeInput();
        const int32_t time = c.time;
        const float gain = c.gain;
        const int16_t iso = c.iso;
        const uint32_t total = c.total;
        if (c.total == 0)
        {
            in.manual_exposure_time_us = &time;
            in.manual_analog_gain = &gain;
            in.manual_iso = &iso;
        }
        else
            in.manual_total_exposure = &total;
        ka_ulo_ae_results *out = nullptr;
        ASSERT_EQ(ka_ulo_ae_run_v1(loop.Handle(), &in, &out), ka_err_none) << c.what;
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(ae->manual_totals[0], c.expected) << c.what;
        EXPECT_EQ(out->exposures[0].converged, 1) << c.what;
        EXPECT_EQ(out->exposures[0].distance_from_convergence, 0.0f) << c.what;
        const ka_ulo_ae_exposure_params &p = out->exposures[0].exposure[0];
        if (c.total == 0)
        {
            EXPECT_EQ(p.exposure_time, 10000u) << c.what; // the manual time is kept
        }
        // The sensor codes realise the total within one code step.
        EXPECT_NEAR(std::log2(static_cast<double>(p.total_target_exposure) / c.expected), 0.0, 0.02) << c.what;
    }
}

TEST_F(AeRun, StillFrameConvergesAtOnce)
{
    ka_ulo_ae_input_v1 v1 = loop.AeInput();
    v1.frame_use = ka_ulo_ae_frame_still;
    v1.manual_convergence_time = -1.0f;
    ka_ulo_ae_results *out = nullptr;
    ASSERT_EQ(ka_ulo_ae_run_v1(loop.Handle(), &v1, &out), ka_err_none);
    EXPECT_EQ(ae->convergence_time_q8, Tuned().convergence_time);
    ka_ulo_ae_input in{};
    in.num_exposures = 1;
    in.frame_use = ka_ulo_ae_frame_still;
    in.flash_mode = 2;
    in.sensor_descriptors = v1.sensor_descriptors;
    in.num_sensor_descriptors = 1;
    in.manual_convergence_time = -1.0f;
    ASSERT_EQ(ka_ulo_ae_run(loop.Handle(), &in, &out), ka_err_none);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ae->convergence_time_q8, 0);
    EXPECT_EQ(ka_ulo_history_get_depth(ae->total_histories[0]), 1u);
}

TEST(AeDistance, ScalingNearTheTimeStep)
{
    const ka_ulo_ae_target near{0, 0, 0.300f, 0.300f - 1.0f / 255.0f};
    const ka_ulo_ae_target wide{0, 0, 0.300f, 0.300f - 2.0f / 255.0f};
    const float full = std::log2(near.current / near.target);
    struct Case
    {
        const char *what;
        ka_ulo_ae_target t;
        uint32_t total, step;
        uint8_t force;
        float distance;
        uint8_t converged, forced;
    };
    const Case cases[] = {
        {"one time step, within 1/255", near, 40, 40, 0, 0.0f, 1, 0},
        {"five time steps: half", near, 200, 40, 0, full / 2, 1, 0},
        {"two levels apart: half", wide, 100000, 40, 0, std::log2(wide.current / wide.target) / 2, 1, 0},
        {"far from the target", {0, 0, 0.1f, 0.2f}, 100000, 40, 0, -1.0f, 0, 0},
        {"forced at a limit", {0, 0, 0.1f, 0.2f}, 100000, 40, 1, -1.0f, 1, 1},
        {"no total never converges alone", {0, 0, 0.2f, 0.2f}, 0, 40, 0, 0.0f, 0, 0},
    };
    for (const Case &c : cases)
    {
        const ka_ulo_ae_distance d = ka_ulo_ae_ev_distance(c.t, c.total, c.step, 0.032f, c.force);
        EXPECT_NEAR(d.distance, c.distance, 1e-5) << c.what;
        EXPECT_EQ(d.converged, c.converged) << c.what;
        EXPECT_EQ(d.forced, c.forced) << c.what;
    }
}

TEST(AeTarget, NewTotalAndPredictedMean)
{
    struct Case
    {
        const char *what;
        ka_ulo_ae_target t;
        uint32_t product, expected;
    };
    const Case cases[] = {
        {"above the high bound: the plain ratio", {0.05f, 0.1f, 0.4f, 0.2f}, 10000, 5000},
        {"between the bounds: the ratio limited to 7", {0.25f, 0.75f, 0.5f, 5.0f}, 1000, 8500},
        {"black frame: 12 times", {0.05f, 0.1f, 0.0f, 0.2f}, 1000, 12000},
        {"dark frame, large ratio", {0.05f, 0.1f, 0.025f, 0.5f}, 1000, 9500},
        {"never below 1", {0.05f, 0.1f, 0.9f, 0.001f}, 10, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ka_ulo_ae_new_total(nullptr, c.t, c.product), c.expected) << c.what;
    // A gain of 1 or less scales the mean; a large gain clips every bin above B / g at full scale.
    std::vector<uint32_t> counts(256, 0);
    counts[51] = 50;  // 0.2
    counts[204] = 50; // 0.8
    EXPECT_FLOAT_EQ(ka_ulo_ae_predict_mean(counts.data(), 100, 256, 0.5f, 0.5f), 0.25f);
    EXPECT_NEAR(ka_ulo_ae_predict_mean(counts.data(), 100, 256, 0.5f, 2.0f), 0.7f, 1e-5);
    EXPECT_NEAR(ka_ulo_ae_predict_mean(counts.data(), 100, 256, 0.5f, 10.0f), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(ka_ulo_ae_lerp_clamped(5, 0, 1, 10, 3), 2.0f);
    EXPECT_FLOAT_EQ(ka_ulo_ae_lerp_clamped(-1, 0, 1, 10, 3), 1.0f);
}

TEST_F(AeRun, DefaultsWithoutStatistics)
{
    ka_ulo_ae_params &p = Tuned();
    struct Case
    {
        const char *what;
        uint32_t n, remembered, time, lowest, highest;
        std::vector<uint32_t> times;
    };
    const std::vector<Case> cases = {
        {"tuned default", 1, 0, 10000, 500, 150000, {10000}},
        {"remembered total", 1, 40000, 10000, 500, 150000, {40000}},
        {"remembered above the highest", 1, 900000, 10000, 500, 150000, {150000}},
        {"several exposures: half the highest", 3, 900000, 10000, 1000, 64000, {1000, 32000, 64000}},
        {"bracket around the default", 3, 0, 8000, 1000, 64000, {1000, 8000, 64000}},
        {"two exposures", 2, 0, 8000, 1000, 64000, {1000, 64000}},
    };
    for (const Case &c : cases)
    {
        p.limits[0] = c.time;
        p.limits[1] = p.limits[2] = 65536;
        p.v112[0] = c.lowest;
        p.v112[1] = c.highest;
        ae->flicker_history->last_total = c.remembered;
        ka_ulo_ae_seed_defaults(ae, c.n, ae->results, nullptr);
        for (uint32_t i = 0; i < c.n; ++i)
        {
            const ka_ulo_ae_exposure_params &e = ae->results->exposures[i].exposure[0];
            EXPECT_EQ(e.exposure_time, c.times[i]) << c.what << " exposure " << i;
            EXPECT_EQ(e.stages[0].gain, 1.0f) << c.what;
            EXPECT_EQ(ae->held_totals[i], e.total_target_exposure) << c.what;
        }
    }
}

// The seeded bracket is held within the effective total limits: the exposure program's ratio limits merged with
// the products of the module record's time and gain pairs, not the record's own two header ratios.
TEST_F(AeRun, SeededBracketsKeepTheEffectiveTotalLimits)
{
    ka_ulo_ae_params &p = Tuned();
    p.limits[0] = 8000;
    p.limits[1] = p.limits[2] = 65536;
    p.v112[0] = 1000;
    p.v112[1] = 64000;
    ae->flicker_history->last_total = 0;
    float *head = loop.Handle()->tuning->records->ae.exposure_program.head;
    struct Case
    {
        const char *what;
        float program_first_last[2], program_neighbours[2];
        float first_last[6], neighbours[6];
        uint32_t n;
        std::vector<uint32_t> times;
    };
    const std::vector<Case> cases = {
        // Unchecked bracket {1000, 64000}: a ratio of 64.
        {"time pair alone", {1, -1}, {1, -1}, {1, 4, 1, 1, 1, 1}, {1, 2, 1, 1, 1, 1}, 2, {16000, 64000}},
        {"time and analog pairs multiply", {1, -1}, {1, -1}, {1, 4, 1, 2, 1, 1}, {1, 2, 1, 1, 1, 1}, 2, {8000, 64000}},
        {"the program's highest is lower", {1, 2}, {1, -1}, {1, 4, 1, 2, 1, 1}, {1, 2, 1, 1, 1, 1}, 2, {32000, 64000}},
        {"ratio on the limit", {1, -1}, {1, -1}, {1, 64, 1, 1, 1, 1}, {1, 2, 1, 1, 1, 1}, 2, {1000, 64000}},
        {"a highest with a zero takes no product",
         {1, -1},
         {1, -1},
         {1, 4, 1, 0, 1, 1},
         {1, 2, 1, 1, 1, 1},
         2,
         {1000, 64000}},
        {"one step past the limit", {1, -1}, {1, -1}, {1, 63, 1, 1, 1, 1}, {1, 2, 1, 1, 1, 1}, 2, {1015, 63945}},
        // Unchecked {1000, 8000, 64000}: first/last to 16000 and 64000, then the middle follows its predecessor.
        {"middle below its predecessor",
         {1, -1},
         {1, -1},
         {1, 4, 1, 1, 1, 1},
         {1, 2, 1, 1, 1, 1},
         3,
         {16000, 16000, 64000}},
        {"middle above the neighbours' highest",
         {1, -1},
         {1, -1},
         {1, 64, 1, 1, 1, 1},
         {1, 2, 1, 1, 1, 1},
         3,
         {1000, 2000, 64000}},
    };
    for (const Case &c : cases)
    {
        head[2] = c.program_first_last[0], head[3] = c.program_first_last[1];
        head[4] = c.program_neighbours[0], head[5] = c.program_neighbours[1];
        ka_cmc_exposure_ratios ratios{};
        ratios.lowest_ratio = 1.0f;
        ratios.highest_ratio = 16.0f;
        std::copy(std::begin(c.first_last), std::end(c.first_last), ratios.first_last);
        std::copy(std::begin(c.neighbours), std::end(c.neighbours), ratios.neighbours);
        ka_ulo_ae_seed_defaults(ae, c.n, ae->results, &ratios);
        for (uint32_t i = 0; i < c.n; ++i)
        {
            const ka_ulo_ae_exposure_params &e = ae->results->exposures[i].exposure[0];
            EXPECT_EQ(e.exposure_time, c.times[i]) << c.what << ", exposure " << i;
            EXPECT_EQ(e.total_target_exposure, ka_ulo_ae_total_target(&e)) << c.what << ", exposure " << i;
            EXPECT_EQ(ae->held_totals[i], e.total_target_exposure) << c.what << ", exposure " << i;
        }
    }
}

TEST_F(AeRun, BracketWithoutStatisticsThenSingleRuns)
{
    ka_ulo_ae_input_v1 in = loop.AeInput();
    in.num_exposures = 3;
    ka_ulo_ae_results *out = nullptr;
    ASSERT_EQ(ka_ulo_ae_run_v1(loop.Handle(), &in, &out), ka_err_none);
    EXPECT_EQ(ae->bracketing_counter, 3);
    // The seeded bracket keeps the module's ratio of 16 between its first and last exposure.
    const double first = out->exposures[0].exposure[0].total_target_exposure;
    const double last = out->exposures[2].exposure[0].total_target_exposure;
    EXPECT_NEAR(std::log2(last / first), 4.0, 0.02);
    // The single-exposure runs that follow count the bracket down and keep its best exposure.
    for (int32_t left = 2; left >= 0; --left)
    {
        sim::UloLoopFrame f;
        ASSERT_TRUE(loop.Next(&f));
        EXPECT_EQ(ae->bracketing_counter, left);
        if (left >= 1)
        {
            EXPECT_FALSE(f.converged) << left;
        }
    }
    EXPECT_LT(std::fabs(ae->bracketing_distance), 1000.0f);
    EXPECT_GT(ae->bracketing_total, 0u);
    EXPECT_GE(ae->bracketing_target, 0.0f);
}

TEST_F(AeRun, SmoothingHoldsReversalsAndResetsOnAnEvShift)
{
    sim::UloLoopFrame f;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loop.Next(&f));
    ka_ulo_statistics *stats = loop.Handle()->statistics;
    ASSERT_NE(stats, nullptr);
    struct Case
    {
        const char *what;
        uint16_t time_q8;
        float last_change;
        uint8_t ev_changed, steady;
        uint32_t working, applied;
        float change_after;
    };
    const Case cases[] = {
        {"immediate: one entry, the working total", 0, 0.0f, 0, 1, 1200, 1200, 200.0f},
        {"up after a lowering is held back", 0, -5.0f, 0, 1, 1200, 1000, 0.0f},
        {"down after a rise is held back", 0, 5.0f, 0, 1, 800, 1000, 0.0f},
        {"an EV shift outside the steady state restarts", 256, -5.0f, 1, 0, 1200, 1200, -5.0f},
    };
    for (const Case &c : cases)
    {
        ka_ulo_ae_set_convergence_time(ae, c.time_q8 / 256.0f);
        ka_ulo_history_reset_int(ae->total_histories[0], nullptr);
        ae->held_totals[0] = 1000;
        ae->last_change[0] = c.last_change;
        ae->time_budget_us = 1000000;
        uint32_t working[ka_ulo_ae_max_exposures * ka_ulo_ae_plan_entries] = {c.working};
        ka_ulo_ae_smooth(stats, ae, ae->results, 1, 0, 0, c.ev_changed, 0, c.steady, working);
        EXPECT_EQ(working[0], c.applied) << c.what;
        EXPECT_EQ(ae->held_totals[0], c.applied) << c.what;
        EXPECT_EQ(ae->last_change[0], c.change_after) << c.what;
    }
}

// The converged tolerance follows the store's filtered scene level and the region hold: without the hold the
// converged tolerance (six times it in the dark), with the hold and a region the region's (five times it in the
// dark), with the hold and no region at least the converged one, or twice the region's the first time after it.
TEST_F(AeRun, ConvergedToleranceByLevelAndRegionHold)
{
    sim::UloLoopFrame f;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loop.Next(&f));
    ka_ulo_statistics *stats = loop.Handle()->statistics;
    ASSERT_NE(stats, nullptr);
    ka_ulo_stats_store *store = ka_ulo_stats_get_store(stats);
    ASSERT_NE(store, nullptr);
    Tuned().converged_tolerances[0] = 100; // 0.1 EV
    Tuned().converged_tolerances[1] = 250; // 0.25 EV
    const ka_ulo_ae_tuned tv = ka_ulo_ae_tuned_values(ae->tuning);
    const float conv = tv.converged_tolerance, region = tv.region_tolerance;
    ASSERT_GT(conv, 0.0f);
    ASSERT_GT(region, 0.0f);
    ASSERT_GT(std::fabs(conv - region), 0.001f);
    enum Before
    {
        kZero,
        kRegion,
        kNearRegion, // the region's tolerance + 0.0002: not within 0.0001
    };
    struct Case
    {
        const char *what;
        uint8_t hold, present;
        Before before;
        float level;
        float conv_share, region_share; // expected = conv_share x converged + region_share x region
        bool plan_cleared;
    };
    const Case cases[] = {
        {"no hold, bright", 0, 0, kZero, 20.0f, 1.0f, 0.0f, false},
        {"no hold, dark", 0, 0, kZero, 10.0f, 6.0f, 0.0f, false},
        {"no hold, between", 0, 0, kZero, 15.0f, 3.5f, 0.0f, false},
        {"no hold, darker", 0, 0, kZero, 4.0f, 6.0f, 0.0f, false},
        {"hold with a region, bright", 1, 1, kZero, 25.0f, 0.0f, 1.0f, false},
        {"hold with a region, dark", 1, 1, kZero, 10.0f, 0.0f, 5.0f, false},
        {"hold with a region, between", 1, 1, kZero, 12.0f, 0.0f, 4.2f, false},
        {"hold without a region", 1, 0, kZero, 10.0f, 1.0f, 0.0f, false},
        {"hold without a region after the region's", 1, 0, kRegion, 10.0f, 0.0f, 2.0f, true},
        {"hold without a region, near the region's", 1, 0, kNearRegion, 10.0f, 0.0f, 0.0f, false},
    };
    ka_ulo_ae_results *results = ae->results;
    for (const Case &c : cases)
    {
        ka_ulo_stats_get_scene_brightness(stats);
        ka_ulo_history_reset_float(store->brightness_history, nullptr);
        ka_ulo_history_push_float(store->brightness_history, &c.level, stats->frame_timestamp, 1000000, 1);
        ASSERT_FLOAT_EQ(ka_ulo_stats_get_brightness_aux(stats), c.level) << c.what;
        stats->region_hold = c.hold;
        ae->region_present = c.present;
        ae->region_target = 0;
        results->exposures[0].converged = 1;
        const float before = c.before == kZero ? 0.0f : region + (c.before == kNearRegion ? 0.0002f : 0.0f);
        ae->convergence_tolerance[0] = before;
        const float v = 1.0f;
        ka_ulo_history_push_float(ae->plan_histories[0], &v, stats->frame_timestamp, 0, 1);
        ka_ulo_ae_tolerance_update(ae, stats, results, 0, 0);
        const float expected =
            c.before == kNearRegion ? std::max(before, conv) : c.conv_share * conv + c.region_share * region;
        EXPECT_NEAR(ae->convergence_tolerance[0], expected, 1e-6f) << c.what;
        EXPECT_EQ(ka_ulo_history_get_count(ae->plan_histories[0]) == 0, c.plan_cleared) << c.what;
        ka_ulo_ae_plan_histories_reset(ae);
    }
    // A converged tolerance tuned to 0 stays 0 at every level: the tuned one is not taken in its place.
    Tuned().converged_tolerances[0] = 0;
    stats->region_hold = 0;
    ae->region_present = 0;
    for (const float level : {20.0f, 15.0f, 10.0f})
    {
        ka_ulo_history_reset_float(store->brightness_history, nullptr);
        ka_ulo_history_push_float(store->brightness_history, &level, stats->frame_timestamp, 1000000, 1);
        ae->convergence_tolerance[0] = 0.5f;
        ka_ulo_ae_tolerance_update(ae, stats, results, 0, 0);
        EXPECT_EQ(ae->convergence_tolerance[0], 0.0f) << "level " << level;
    }
}

// Switching the store's gamma setting on makes the next 40 runs fresh starts: the result's last two words keep the
// setting and the count of those runs.
TEST_F(AeRun, GammaSwitchedOnStartsFortyFreshRuns)
{
    sim::UloLoopFrame f;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loop.Next(&f));
    ka_ulo_statistics *stats = loop.Handle()->statistics;
    ka_ulo_stats_exchange *x = ka_ulo_stats_get_exchange(stats);
    ASSERT_NE(x, nullptr);
    ka_ulo_ae_results *results = ae->results;
    const ka_ulo_ae_tuned tv = ka_ulo_ae_tuned_values(ae->tuning);
    results->reserved[0] = results->reserved[1] = 0;
    // A fresh start shows as the tuned tolerance coming back over a wider one.
    const auto run = [&](uint8_t on) {
        x->gbce_feedback_on = on;
        ae->fast_convergence = 0;
        ae->run.long_exposure_hint = 0;
        ae->convergence_tolerance[0] = 7.0f;
        results->exposures[0].converged = 0;
        results->exposures[0].distance_from_convergence = 0.0f;
        results->num_exposures = 1;
        ae->time_budget_us = 1000000;
        uint32_t working[ka_ulo_ae_max_exposures * ka_ulo_ae_plan_entries] = {ae->held_totals[0]};
        ka_ulo_ae_smooth(stats, ae, results, 1, 0, 0, 0, 0, 1, working);
        return ae->convergence_tolerance[0] == tv.tolerance;
    };
    EXPECT_FALSE(run(0));
    EXPECT_EQ(results->reserved[0], 0u);
    for (uint32_t k = 1; k <= 40; ++k)
    {
        EXPECT_TRUE(run(1)) << k;
        EXPECT_EQ(results->reserved[0], 1u) << k;
        EXPECT_EQ(results->reserved[1], k % 40) << k;
    }
    EXPECT_FALSE(run(1)) << "the 41st run";
    EXPECT_FALSE(run(0));
    EXPECT_TRUE(run(1)) << "switched on again";
    x->gbce_feedback_on = 0;
}

TEST_F(AeRun, GainFactorOfTheSixteenBitGridIsSmoothed)
{
    sim::UloLoopFrame f;
    ASSERT_TRUE(loop.Next(&f));
    ka_ulo_statistics *stats = loop.Handle()->statistics;
    ASSERT_NE(stats, nullptr);
    ka_ulo_grid16 grid{};
    ka_ulo_grid16 *kept = stats->grid16;
    stats->grid16 = &grid;
    // Each run takes a quarter of the frame's factor: 1.0 -> 1.25 -> 1.4375 for a factor of 2.
    const float expected[] = {1.25f, 1.4375f};
    for (float e : expected)
    {
        grid.value_b = 2.0f;
        ka_ulo_ae_input_v1 in = loop.AeInput();
        ka_ulo_ae_results *out = nullptr;
        ASSERT_EQ(ka_ulo_ae_run_v1(loop.Handle(), &in, &out), ka_err_none);
        EXPECT_FLOAT_EQ(ae->aux_factor_smoothed, e);
        EXPECT_FLOAT_EQ(grid.value_b, e); // written back for the colour side
    }
    stats->grid16 = kept;
}

// With two-exposure statistics under mains flicker the mean target of a short long exposure is lowered (0.25 below
// 10,000 us, blending to the tuned one at 30,000 us), and a long exposure that would not fill one mains period
// raises its target.
TEST_F(AeRun, TwoExposureFlickerLimitsTheTargets)
{
    sim::UloLoopFrame f;
    ASSERT_TRUE(loop.Next(&f));
    ka_ulo_statistics *stats = loop.Handle()->statistics;
    ASSERT_NE(stats, nullptr);
    ASSERT_NE(ka_ulo_stats_get_exposure_product(stats, 0), 0u);
    ka_ulo_stats_input_conversion &c = stats->conversion->inputs[0];
    const float B = 255.0f;
    const float tuned = ka_ulo_ae_tuned_values(ae->tuning).mean_target;
    const auto analyse = [&](uint32_t product, uint8_t two, uint32_t flicker) {
        c.exposure_product = product;
        ae->two_exposure_stats = two;
        ae->results->flicker_mode = flicker;
        const uint32_t slot = ae->debug_slot;
        const ka_ulo_ae_target t = ka_ulo_ae_target_analysis(stats, nullptr, 0, ae, 0, nullptr, nullptr, 1, 0, 0.0f, 1);
        return std::make_pair(ae->debug[ka_ulo_ae_dbg_limited_mean][slot] / B, t.target);
    };
    const struct
    {
        uint32_t product;
        uint8_t two;
        uint32_t flicker;
        float mean_target;
    } cases[] = {
        {9999, 1, 1, 0.25f},  {10000, 1, 2, 0.25f}, {20000, 1, 1, 0.25f + 0.5f * (tuned - 0.25f)},
        {30000, 1, 1, tuned}, {9999, 1, 0, tuned}, // no mains flicker in force
        {9999, 0, 1, tuned},                       // without two-exposure statistics
    };
    for (const auto &k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.product << " " << int(k.two) << " " << k.flicker);
        EXPECT_NEAR(analyse(k.product, k.two, k.flicker).first, k.mean_target, 1e-5f);
    }
    // A long exposure of 100 us at 50 Hz is far from one period: its target rises above the plain one.
    const float plain = analyse(100, 0, 1).second;
    const float raised = analyse(100, 1, 1).second;
    EXPECT_GT(raised, plain);
    ae->two_exposure_stats = 0;
}

// The result's scene level is the store's filtered scene brightness.
TEST_F(AeRun, SceneLevelIsTheFilteredSceneBrightness)
{
    sim::UloLoopFrame f;
    ASSERT_TRUE(loop.Next(&f));
    ka_ulo_statistics *stats = loop.Handle()->statistics;
    ASSERT_NE(stats, nullptr);
    ka_ulo_stats_store *store = ka_ulo_stats_get_store(stats);
    const float frame = ka_ulo_stats_get_scene_brightness(stats);
    const float level = frame * 3.0f + 10.0f;
    ka_ulo_history_reset_float(store->brightness_history, nullptr);
    ka_ulo_history_push_float(store->brightness_history, &level, stats->frame_timestamp, 1000000, 1);
    ka_ulo_ae_input_v1 in = loop.AeInput();
    ka_ulo_ae_results *out = nullptr;
    ASSERT_EQ(ka_ulo_ae_run_v1(loop.Handle(), &in, &out), ka_err_none);
    EXPECT_FLOAT_EQ(out->scene_level, level);
}

// With an EV shift the target is the one kept where the shift started, times the shift; but while the exposure
// settles on a scene (before its first convergence, or while the scene's brightness is away from the one it last
// converged at) the target is kept afresh on every run, so that the exposure a scene settles at does not depend on
// where the run started. The mean leaving its band (which the shift's own step does) keeps the target. Every run with
// a shift hands the convergence tolerance back to the tuned one and ends a region hold.
TEST_F(AeRun, AnEvShiftKeepsItsTargetOnlyFromASettledScene)
{
    sim::UloLoopFrame f;
    ASSERT_TRUE(loop.Next(&f));
    ka_ulo_statistics *stats = loop.Handle()->statistics;
    ASSERT_NE(stats, nullptr);
    const float tuned = ka_ulo_ae_tuned_values(ae->tuning).tolerance;
    const float brightness = ka_ulo_stats_get_scene_brightness(stats);
    ASSERT_GT(brightness, 0.0f);
    constexpr float kStale = 0.5f;
    const struct
    {
        const char *what;
        float reference; // the scene brightness of the last convergence, -1 for none yet
        uint8_t fast, change;
        bool taken_afresh;
    } cases[] = {
        {"settled on this scene", brightness, 0, 0, false},
        {"the mean left its band on this scene", brightness, 1, 1, false},
        {"never converged", -1.0f, 0, 0, true},
        {"the scene four times brighter than where it converged", brightness / 4, 0, 0, true},
        {"the scene four times darker", brightness * 4, 1, 1, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        ae->kept_target = kStale;
        ae->convergence_reference = c.reference;
        ae->fast_convergence = c.fast;
        stats->scene_change = c.change;
        ae->convergence_tolerance[0] = 0.5f;
        ae->run.region_event_time = 12345;
        stats->region_hold = 1;
        const ka_ulo_ae_target t =
            ka_ulo_ae_target_analysis(stats, nullptr, 0, ae, 0, nullptr, nullptr, 1, 0, -1.0f, 1);
        if (c.taken_afresh)
            EXPECT_NE(ae->kept_target, kStale);
        else
            EXPECT_EQ(ae->kept_target, kStale);
        EXPECT_NEAR(t.target, 0.5f * ae->kept_target, 1e-6f);
        EXPECT_FLOAT_EQ(ae->convergence_tolerance[0], tuned);
        EXPECT_EQ(ae->run.region_event_time, 0u);
        EXPECT_EQ(stats->region_hold, 0u);
    }
    // Without a shift the kept target is the frame's own target.
    ae->kept_target = kStale;
    ae->convergence_reference = brightness;
    ae->fast_convergence = 0;
    stats->scene_change = 0;
    const ka_ulo_ae_target plain = ka_ulo_ae_target_analysis(stats, nullptr, 0, ae, 0, nullptr, nullptr, 1, 0, 0.0f, 1);
    EXPECT_NE(ae->kept_target, kStale);
    EXPECT_FLOAT_EQ(plain.target, std::min(1.0f, std::max(2.0f / 255.0f, ae->kept_target)));
}

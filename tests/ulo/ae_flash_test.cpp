// The flash decision and the scene hints in the closed loop: a dark scene asks for the flash and carries the
// dark-scene hint, a bright one does neither; the flash modes that force the decision.
#include "ae_loop_util.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/core/ka_ulo_core.h"

#include <gtest/gtest.h>

#include <cstdio>

using AeFlashFirstFrame = FirstFrame;

TEST(AeFlash, DarkSceneAsksForTheFlash)
{
    struct Case
    {
        const char *what;
        double lux;
        uint32_t flash_mode; // 0 automatic, 1 always, 2 never
        uint32_t status;     // of the last frame: 1 flash needed (announced while smoothing)
    } cases[] = {
        {"4 lux, automatic", 4.0, 0, 1},
        {"100 lux, automatic", 100.0, 0, 0},
        {"100 lux, flash always", 100.0, 1, 1},
        {"4 lux, flash never", 4.0, 2, 0},
    };
    for (const Case &c : cases)
    {
        sim::UloLoopOptions o = ModuleLoopOptions();
        o.scene.scene_brightness = c.lux / 100.0;
        sim::UloLoop loop(o);
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        loop.AeInput().flash_mode = c.flash_mode;
        sim::UloLoopFrame f;
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(loop.Next(&f)) << c.what << " frame " << i;
        std::printf("%s: flash status %u, total %u\n", c.what, f.ae->flashes[0].status, f.total);
        EXPECT_EQ(f.ae->flashes[0].status, c.status) << c.what;
        EXPECT_EQ(f.ae->hints & ~3u, 0u) << c.what;
    }
}

TEST_F(AeFlashFirstFrame, DecisionWithoutSmoothingRunsThePreFlash)
{
    // Flash never: off whatever the scene.
    EXPECT_EQ(ka_ulo_ae_flash_decide(stats, ae, 0, 0, 0, 2), 0u);
    // Flash always with smoothing: announced, counters reset.
    ae->preflash_runs = 3;
    EXPECT_EQ(ka_ulo_ae_flash_decide(stats, ae, 0, 0, 1, 1), 1u);
    EXPECT_EQ(ae->preflash_runs, 0);
    // Without smoothing, a frame taken without flash asks for the pre-flash; the counter grows once per frame.
    ka_ulo_ae_flash flash{0, 0};
    stats->flashes = &flash;
    stats->num_flashes = 1;
    ae->last_stats_time = stats->frame_timestamp + 1;
    EXPECT_EQ(ka_ulo_ae_flash_decide(stats, ae, 0, 0, 0, 1), 2u);
    EXPECT_EQ(ae->preflash_runs, 1);
    // A pre-flash frame with the exposure converged goes to the main flash.
    flash.status = 2;
    ae->results->exposures[0].distance_from_convergence = 0.05f;
    EXPECT_EQ(ka_ulo_ae_flash_decide(stats, ae, 0, 0, 0, 1), 3u);
    // Still far off: another pre-flash until the tuned run limit.
    ae->results->exposures[0].distance_from_convergence = 1.0f;
    ae->preflash_runs = 0;
    EXPECT_EQ(ka_ulo_ae_flash_decide(stats, ae, 0, 0, 0, 1), 2u);
    ae->preflash_runs = static_cast<int32_t>(ka_ulo_ae_preflash_run_limit(ae->tuning));
    EXPECT_EQ(ka_ulo_ae_flash_decide(stats, ae, 0, 0, 0, 1), 3u);
    stats->flashes = nullptr;
    stats->num_flashes = 0;
}

TEST_F(AeFlashFirstFrame, SceneHints)
{
    ka_ulo_ae_results *res = ae->results;
    ae->active_thresholds[1] = 200000; // low light
    ae->active_thresholds[2] = 100000; // hint hold time, us
    ae->active_high_threshold = 150000;
    ae->active_clip_limit = 1000;      // nothing counts as clipped
    res->flashes[0].status = 0;
    res->exposures[0].converged = 1;
    uint32_t working[2 * ka_ulo_ae_plan_entries] = {};
    const uint64_t t0 = stats->frame_timestamp;
    struct Step
    {
        const char *what;
        uint64_t dt;    // after the first frame, us
        uint32_t total; // of every exposure
        uint32_t n;
        uint32_t hints;
    } steps[] = {
        {"dark", 0, 300000, 1, 1},
        {"bright again, within the hold time", 50000, 1000, 1, 1},
        {"bright after the hold time", 160000, 1000, 1, 0},
        {"bright, two exposures", 200000, 1000, 2, 2},
        {"above the high threshold, two exposures", 240000, 160000, 2, 0},
    };
    res->hints = 1;
    ae->hint_change_time = t0;
    for (const Step &st : steps)
    {
        stats->frame_timestamp = t0 + st.dt;
        working[0] = working[ka_ulo_ae_plan_entries] = st.total;
        ka_ulo_ae_scene_hints(ae, stats, res, working, st.n);
        EXPECT_EQ(res->hints, st.hints) << st.what;
    }
    stats->frame_timestamp = t0;
}

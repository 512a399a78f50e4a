// The flash decision and the scene hints in the closed loop: a dark scene asks for the flash and carries the
// dark-scene hint, a bright one does neither; the flash modes that force the decision.
#include "ae_loop_util.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/awb/ka_ulo_awb_state.h"
#include "ulo/core/ka_ulo_core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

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
    ae->active_clip_limit = 1000; // nothing counts as clipped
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

// Bit 2 only in runs that consumed a pending frame state 5: set once the long-exposure condition has held for
// half a second, kept within a tenth below the low-light threshold.
TEST_F(AeFlashFirstFrame, LongExposureHintAfterFrameState5)
{
    ka_ulo_ae_results *res = ae->results;
    ae->active_thresholds[1] = 200000;
    ae->active_thresholds[2] = 100000;
    ae->active_high_threshold = 150000;
    ae->active_clip_limit = 1000;
    res->flashes[0].status = 0;
    uint32_t working[ka_ulo_ae_plan_entries] = {};
    const uint64_t t0 = stats->frame_timestamp + 1;
    struct Step
    {
        const char *what;
        uint64_t dt;
        uint32_t total;
        uint8_t consumed;
        uint32_t bit2;
    } steps[] = {
        {"long, just seen", 0, 300000, 1, 0},
        {"long for 0.6 s", 600000, 300000, 1, 4},
        {"a little below the threshold", 700000, 190000, 1, 4},
        {"no frame state 5", 800000, 190000, 0, 0},
        {"well below, within the hold", 900000, 100000, 1, 4},
        {"well below after the hold", 1500000, 100000, 1, 0},
    };
    ae->long_hint_time = 0;
    ae->long_hint_state = 0;
    for (const Step &st : steps)
    {
        stats->frame_timestamp = t0 + st.dt;
        working[0] = st.total;
        ae->frame_state_consumed = st.consumed;
        ka_ulo_ae_scene_hints(ae, stats, res, working, 1);
        EXPECT_EQ(res->hints & 4u, st.bit2) << st.what;
    }
    ae->frame_state_consumed = 0;
    stats->frame_timestamp = t0 - 1;
}

// In the closed loop a sensor that reports frame state 5 gets the hint once the exposure stays long (the
// module's low-light threshold is 0, so every scene without flash counts as long); without it, never.
TEST(AeFlash, FrameState5AsksForTheLongExposureHint)
{
    for (const uint32_t state : {5u, 0u})
    {
        sim::UloLoop loop(ModuleLoopOptions());
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        ka_ulo_ae_sensor_descriptor mode = *loop.AeInput().sensor_descriptors;
        mode.frame_state = state;
        loop.AeInput().sensor_descriptors = &mode;
        sim::UloLoopFrame f;
        int first = -1;
        for (int i = 0; i < 30; ++i)
        {
            ASSERT_TRUE(loop.Next(&f)) << i;
            if (first < 0 && (f.ae->hints & 4u) != 0)
                first = i;
        }
        EXPECT_EQ(mode.frame_state, state); // the caller's descriptor is left as it is
        if (state == 5)
        {
            std::printf("frame state 5: long-exposure hint from frame %d\n", first);
            EXPECT_GE(first, 15); // half a second of frames at 30 fps
            EXPECT_NE(f.ae->hints & 4u, 0u);
        }
        else
            EXPECT_EQ(first, -1);
    }
}

// The first pre-flash run shortens the exposure for the flash: the dark scene's total falls to its light-level and
// brightness share (0.5 x 0.25 with no light level in a dim scene), within the tuned pre-flash range.
TEST(AeFlash, FirstPreFlashRunShortensTheExposure)
{
    sim::UloLoopOptions o = ModuleLoopOptions();
    o.scene.scene_brightness = 0.04;
    o.convergence_time = 0.0f;
    sim::UloLoop loop(o);
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    loop.AeInput().flash_mode = 1;
    sim::UloLoopFrame f;
    ASSERT_TRUE(loop.Next(&f));
    const ka_ulo_ae_state *ae = loop.Handle()->ae;
    ASSERT_EQ(f.ae->flashes[0].status, 2u);
    ASSERT_EQ(ae->preflash_runs, 1);
    const uint32_t total = f.ae->exposures[0].exposure[0].total_target_exposure;
    const uint32_t unlit = ae->last_totals[0];
    std::printf("first pre-flash run: total %u for %u without the flash\n", total, unlit);
    EXPECT_NEAR(total, unlit * 0.5 * 0.25, unlit * 0.01);
    EXPECT_GE(total, ae->preflash_total_range[0]);
    EXPECT_LE(total, ae->preflash_total_range[1]);
}

TEST(AeFlash, TwoUnitsShareTheFlashByTheirMix)
{
    sim::UloLoopOptions o = ModuleLoopOptions();
    o.scene.scene_brightness = 0.04;
    sim::UloLoop loop(o);
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    ka_ulo_handle *h = loop.Handle();
    ka_cmc *cmc = h->tuning->cmc;
    ASSERT_NE(cmc, nullptr);
    // Two units of the module's flash record; without the frame's target colour each takes half.
    ka_cmc_flash_entry entries[2]{};
    ka_cmc_flashes two{};
    two.num_flashes = 2;
    two.flashes = entries;
    ka_cmc_flashes *own = cmc->flashes;
    const struct
    {
        ka_cmc_flashes *units;
        uint32_t count;
        uint8_t power[2];
    } cases[] = {{&two, 2, {50, 50}}, {own, 1, {100, 0}}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.count);
        cmc->flashes = c.units;
        ASSERT_EQ(ka_ulo_ae_set_tuning(h->arena, h->ae, h->stats_store, &h->tuning->records->ae, cmc), ka_err_none);
        loop.AeInput().flash_mode = 1;
        sim::UloLoopFrame f;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(loop.Next(&f));
        ASSERT_EQ(f.ae->num_flashes, c.count);
        ASSERT_NE(f.ae->flashes[0].status, 0u);
        for (uint32_t u = 0; u < c.count; ++u)
        {
            EXPECT_EQ(f.ae->flashes[u].status, f.ae->flashes[0].status) << u;
            EXPECT_EQ(f.ae->flashes[u].power, c.power[u]) << u;
        }
    }
    cmc->flashes = own;
}

// The flash share of white balance compares the green levels of the flash frame and the reference frame, each
// scaled by its own exposure product (time times gains).
TEST_F(AeFlashFirstFrame, WhiteBalanceFlashShareScalesByTheExposureProducts)
{
    struct MknDeleter
    {
        void operator()(ka_mkn *m) const
        {
            ka_mkn_destroy(m);
        }
    };
    std::unique_ptr<ka_mkn, MknDeleter> mkn(ka_mkn_create(0, 1 << 16, 0));
    ka_ulo_awb_state *awb = loop.Handle()->awb;
    ASSERT_NE(awb, nullptr);
    awb->maker_note = mkn.get();
    const uint32_t middle = ka_ulo_stats_middle_index(stats);
    const float product = static_cast<float>(ka_ulo_stats_get_exposure_product(stats, middle));
    ASSERT_GT(product, 100.0f); // a time of many microseconds, not a gain alone
    // The frame against itself: the same levels and products, a ratio of 1 and no flash share.
    EXPECT_EQ(ka_ulo_awb_flash_factor(stats, awb), 0.0f);
    ka_mkn_record_header q{16, ka_mkn_format_f32, 0, ka_ulo_mkn_awb_flash_levels};
    const ka_binary_data note = ka_mkn_serialize(mkn.get(), 0);
    float levels[4] = {};
    ASSERT_EQ(ka_mkn_get_record(&note, awb->record_key, &q, levels), ka_err_none);
    EXPECT_FLOAT_EQ(levels[0], product); // the reference frame's
    EXPECT_FLOAT_EQ(levels[2], product); // the current frame's
    EXPECT_FLOAT_EQ(levels[1], levels[3]);
    awb->maker_note = nullptr;
}

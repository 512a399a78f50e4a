// Mains flicker detection in the closed loop on the simulated scene: rippling light decides its mains frequency
// within a bounded number of frames, steady light never decides, and once decided the exposure times sit on
// whole flicker periods. Also the vote over the stored decisions and the period analysis on plain signals.
#include "ae_loop_util.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/core/ka_ulo_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kFrameBound = 30;

sim::UloLoopOptions FlickerOptions(double hz, double depth, double brightness, uint16_t rows, bool built_in_targets)
{
    sim::UloLoopOptions o = built_in_targets ? BuiltInTargetLoopOptions() : ModuleLoopOptions();
    o.stats.grid_height = rows;
    o.scene.scene_brightness = brightness;
    o.scene.ripple_hz = hz;
    o.scene.ripple_depth = depth;
    o.flicker_mode = ka_ulo_ae_flicker_unsettled;
    return o;
}

// The first frame on which the detector decided, or -1; the frames' modes in force and times go to modes and
// times. The module's tuned default mode is left out so that only the detector decides.
int Decide(sim::UloLoop &loop, int frames, std::vector<uint32_t> *modes, std::vector<uint32_t> *times)
{
    loop.Handle()->ae->default_flicker_mode = 0;
    int decided = -1;
    for (int i = 0; i < frames; ++i)
    {
        sim::UloLoopFrame f;
        EXPECT_TRUE(loop.Next(&f)) << "frame " << i;
        if (f.ae == nullptr)
            continue;
        modes->push_back(f.ae->flicker_mode);
        times->push_back(f.ae->exposures[0].exposure[0].exposure_time);
        if (std::getenv("AE_TRACE") != nullptr)
            std::printf("  %3d t %6u total %7u mode %u\n", i, f.exposure_us, f.total, f.ae->flicker_mode);
        const uint32_t applied = loop.Handle()->ae->flicker.flicker_mode[0];
        if (decided < 0 && (applied == 1 || applied == 2))
            decided = i;
    }
    return decided;
}
} // namespace

TEST(AeFlicker, RippleDecidesItsMainsFrequency)
{
    struct Case
    {
        const char *what;
        double hz;
        double depth;
        double brightness;
        uint16_t rows; // of the statistics grid
        uint32_t expected; // 0: never decides
        bool built_in_targets = false;
    } cases[] = {
        {"100 Hz ripple, deep", 100.0, 0.3, 0.5, 24, 1},
        {"100 Hz ripple, shallow", 100.0, 0.12, 0.5, 24, 1},
        {"100 Hz ripple, 48-row grid", 100.0, 0.2, 0.5, 48, 1},
        {"120 Hz ripple, deep", 120.0, 0.3, 0.5, 24, 2},
        // At 30 frames a second a 120 Hz ripple's bands stand still from frame to frame and show in the
        // difference of two frames only through the exposure's moves. The moves the module's targets make leave
        // the shallow ripple on the tall grid undecided; the case keeps the built-in targets it was laid out on.
        {"120 Hz ripple, shallow, 48-row grid", 120.0, 0.12, 0.5, 48, 2, true},
        // Not at 0.5: there the loop settles at 25 ms, three whole periods of the ripple, and no banding shows.
        {"120 Hz ripple, 200-row grid binned", 120.0, 0.2, 0.45, 200, 2},
        {"steady light", 0.0, 0.0, 0.5, 24, 0},
        {"steady light, brighter scene", 0.0, 0.0, 0.8, 24, 0},
        {"steady light, 48-row grid", 0.0, 0.0, 0.5, 48, 0},
        {"steady light, built-in targets", 0.0, 0.0, 0.5, 24, 0, true},
    };
    for (const Case &c : cases)
    {
        sim::UloLoop loop(FlickerOptions(c.hz, c.depth, c.brightness, c.rows, c.built_in_targets));
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        std::vector<uint32_t> modes, times;
        const int decided = Decide(loop, c.expected != 0 ? kFrameBound + 30 : 90, &modes, &times);
        std::printf("%s: decided %s at frame %d\n", c.what,
                    decided < 0 ? "nothing" : (modes[decided] == 1 ? "50 Hz" : "60 Hz"), decided);
        if (c.expected == 0)
        {
            EXPECT_LT(decided, 0) << c.what;
            continue;
        }
        ASSERT_GE(decided, 0) << c.what;
        EXPECT_LE(decided, kFrameBound) << c.what;
        EXPECT_EQ(modes[decided], c.expected) << c.what;
        // The decision stays, and every exposure time after it (from the next plan on) is a whole number of
        // ripple periods, to within the sensor's 40 us line, unless it is the longest the mode allows.
        const double period = c.expected == 1 ? 10000.0 : 1e6 / 120.0;
        for (size_t i = decided + 1; i < modes.size(); ++i)
        {
            EXPECT_EQ(modes[i], c.expected) << c.what << " frame " << i;
            if (times[i] > period && times[i] < 33000)
            {
                const double off = std::fabs(times[i] - std::round(times[i] / period) * period);
                EXPECT_LT(off, 40.0) << c.what << " frame " << i << " time " << times[i];
            }
        }
    }
}

// The election stores the vote over the ring as it is: one decision in the ring is no clear winner (scores 1 and
// 0), so the elected frequency reads 3 while the mode in force is the decision itself.
TEST(AeFlicker, TheFirstElectionKeepsAnOpenVote)
{
    sim::UloLoop loop(FlickerOptions(100.0, 0.3, 0.5, 24, false));
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    std::vector<uint32_t> modes, times;
    ASSERT_GE(Decide(loop, kFrameBound + 30, &modes, &times), 0);
    const ka_ulo_ae_flicker_history *h = loop.Handle()->ae->flicker_history;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 1u);
    EXPECT_EQ(h->ring[0], 1u);
    EXPECT_EQ(h->elected, ka_ulo_ae_flicker_unsettled);
    EXPECT_EQ(loop.Handle()->ae->flicker.flicker_mode[0], 1u);
}

TEST(AeFlicker, VoteWeighsRecentDecisions)
{
    struct Case
    {
        const char *what;
        uint8_t recent;   // the 20 newest decisions
        uint8_t older;    // the 10 before them
        uint8_t newest;   // overrides the newest slot
        uint32_t expected;
    } cases[] = {
        {"recent 50 Hz wins", 1, 2, 1, 1},
        {"newest disagrees with the leader", 1, 2, 2, 3},
        {"recent 60 Hz wins", 2, 1, 2, 2},
        {"values outside the two frequencies count for nothing", 7, 2, 7, 3},
    };
    for (const Case &c : cases)
    {
        ka_ulo_ae_flicker_history h{};
        h.count = 30;
        for (uint32_t age = 0; age < 30; ++age)
            h.ring[29 - age] = age < 20 ? c.recent : c.older;
        h.ring[29] = c.newest;
        EXPECT_EQ(ka_ulo_ae_flicker_vote(&h), c.expected) << c.what;
    }
    EXPECT_EQ(ka_ulo_ae_flicker_vote(nullptr), 3u);
}

TEST(AeFlicker, PeriodOfRegularBands)
{
    struct Case
    {
        const char *what;
        double half_period; // samples
        int32_t amplitude;
        int32_t length;
        bool found;
    } cases[] = {
        {"four samples", 4.0, 400, 60, true},
        {"six and a half samples", 6.5, 400, 80, true},
        {"flat signal", 4.0, 0, 60, false},
        {"too short for a half-wave", 4.0, 400, 5, false},
    };
    for (const Case &c : cases)
    {
        std::vector<int32_t> signal(c.length);
        for (int32_t k = 0; k < c.length; ++k)
            signal[k] = static_cast<int32_t>(std::lround(c.amplitude * std::sin(M_PI * (k + 0.3) / c.half_period)));
        ka_ulo_ae_flicker_slot slot{};
        const float p = ka_ulo_ae_flicker_period(signal.data(), 0, c.length, 0, 2.0f, 0.25f, &slot, 0.21f, 0);
        if (!c.found)
        {
            EXPECT_LT(p, 0.0f) << c.what;
            continue;
        }
        EXPECT_NEAR(p, c.half_period, 0.35) << c.what;
        EXPECT_GT(slot.rise_count, 0u) << c.what;
        EXPECT_GT(slot.fall_count, 0u) << c.what;
    }
}

int RunUloCommand(int argc, char **argv);

TEST(AeFlicker, HostCommandPrintsTheDecision)
{
    for (const char *hz : {"50", "60"})
    {
        char flicker[] = "--flicker", frames[] = "--frames", count[] = "40";
        std::string value = hz;
        char *args[] = {flicker, value.data(), frames, count};
        testing::internal::CaptureStdout();
        const int rc = RunUloCommand(4, args);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find(std::string("ae flicker: ") + hz + " Hz at frame "), std::string::npos) << out;
    }
    char flicker[] = "--flicker", bad[] = "55";
    char *bad_args[] = {flicker, bad};
    EXPECT_EQ(RunUloCommand(2, bad_args), 2);
}

// The two-exposure variant of the simulated module: its characterisation and tuning alone (no state touched by the
// test) put the auto exposure into its two-exposure mode, and the long exposure opens up within the module's
// ratio limits while the short one keeps the window's highlights.
#include "sim/uloloop/sim_ulo_loop_two.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

int RunUloCommand(int argc, char **argv);

namespace
{
std::string Tuning(const char *name)
{
    return std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/" + name;
}

sim::UloSceneSettings WindowScene()
{
    sim::UloSceneSettings scene;
    scene.scene = sim::SceneKind::Window;
    scene.exposure_us = 20000;
    scene.scene_brightness = 4.0;
    return scene;
}
} // namespace

TEST(AeTwoExposureModule, CharacterisationAllowsUnequalGains)
{
    struct Case
    {
        const char *file;
        float first_last[6];
        uint8_t mode;
    } cases[] = {
        {"SIMMOD01_cmc.ulob", {1.0f, 16.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 0},
        {"SIMMOD01_twoexp_cmc.ulob", {1.0f, 16.0f, 1.0f, 4.0f, 1.0f, 2.0f}, 1},
    };
    for (const Case &c : cases)
    {
        sim::UloTwoExposureLoop loop(Tuning(c.file), WindowScene(), 1.0);
        ASSERT_TRUE(loop.Ok()) << c.file << ": " << loop.Error();
        const ka_cmc_exposure_ratios *r = loop.Cmc()->exposure_ratios;
        ASSERT_NE(r, nullptr) << c.file;
        for (int k = 0; k < 6; ++k)
        {
            EXPECT_FLOAT_EQ(r->first_last[k], c.first_last[k]) << c.file << " value " << k;
            EXPECT_FLOAT_EQ(r->neighbours[k], c.first_last[k]) << c.file << " value " << k;
        }
        EXPECT_EQ(loop.Handle()->ae->two_exposure_mode, c.mode) << c.file;
        EXPECT_EQ(loop.Handle()->ae->two_exposure_stats, c.mode) << c.file;
    }
}

// The tuned long target opens the long exposure beyond the short one; the ratio settles within the module's
// limits and stays there.
TEST(AeTwoExposureModule, LongExposureOpensAndTheRatioSettles)
{
    sim::UloTwoExposureLoop loop(Tuning("SIMMOD01_twoexp_cmc.ulob"), WindowScene(), 1.0);
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    ASSERT_EQ(loop.Handle()->ae->two_exposure_mode, 1);
    const ka_cmc_exposure_ratios *r = loop.Cmc()->exposure_ratios;
    sim::UloTwoExposureFrame f;
    double ratio = 0.0, previous = 0.0;
    for (int i = 0; i < 120; ++i)
    {
        ASSERT_TRUE(loop.Next(&f)) << "frame " << i;
        const ka_ulo_ae_exposure_params &s = f.ae->exposures[0].exposure[0];
        const ka_ulo_ae_exposure_params &l = f.ae->exposures[1].exposure[0];
        ASSERT_GT(s.total_target_exposure, 0u);
        previous = ratio;
        ratio = static_cast<double>(l.total_target_exposure) / s.total_target_exposure;
        EXPECT_LE(ratio, r->first_last[1] * r->first_last[3] * r->first_last[5] * 1.01) << "frame " << i;
        EXPECT_GE(l.analog_gain / s.analog_gain, r->first_last[2] * 0.999f) << "frame " << i;
        EXPECT_LE(l.analog_gain / s.analog_gain, r->first_last[3] * 1.001f) << "frame " << i;
    }
    std::printf("short %u us, long %u us, ratio %.2f; clipped short %.3f long %.3f\n", f.exposure_us[0],
                f.exposure_us[1], ratio, f.clipped[0], f.clipped[1]);
    EXPECT_GT(ratio, 3.0);
    EXPECT_NEAR(ratio, previous, 0.02 * ratio);
    EXPECT_LT(f.clipped[0], f.clipped[1]);
}

// The long target is what opens the long exposure: the module's own, much lower one keeps the two close.
TEST(AeTwoExposureModule, LongTargetSetsTheRatio)
{
    double ratios[2] = {};
    for (int k = 0; k < 2; ++k)
    {
        sim::UloTwoExposureLoop loop(Tuning("SIMMOD01_twoexp_cmc.ulob"), WindowScene(), 1.0);
        ASSERT_TRUE(loop.Ok()) << loop.Error();
        if (k == 1)
            const_cast<ka_ulo_ae_tuning *>(loop.Handle()->ae->tuning)->exposure_program.head[0] = 0.01f;
        sim::UloTwoExposureFrame f;
        for (int i = 0; i < 120; ++i)
            ASSERT_TRUE(loop.Next(&f)) << "frame " << i;
        ratios[k] = static_cast<double>(f.ae->exposures[1].exposure[0].total_target_exposure) /
                    f.ae->exposures[0].exposure[0].total_target_exposure;
    }
    std::printf("ratio with the long target 0.15: %.2f, with 0.01: %.2f\n", ratios[0], ratios[1]);
    EXPECT_GT(ratios[0], 1.5 * ratios[1]);
}

// The host runs the mode from the variant's files and reports the ratio converging; the module's own tuning
// leaves the mode off, which the host reports as a failure.
TEST(AeTwoExposureModule, HostCommand)
{
    const std::string own = Tuning("SIMMOD01_cmc.ulob");
    struct Case
    {
        std::vector<const char *> args;
        int rc;
    } cases[] = {
        {{"--two-exposure"}, 0},
        {{"--two-exposure", "--frames", "40", "--tuning", own.c_str()}, 1},
        {{"--two-exposure", "--frames", "5"}, 2}, // fewer frames than the settling window
        {{"--two-exposure", "--frames", "6"}, 1}, // one past it: runs, but does not settle that fast
        {{"--two-exposure", "--scene", "dim"}, 2},
        {{"--two-exposure", "--lux", "0"}, 2},
    };
    for (Case &c : cases)
    {
        std::vector<char *> argv;
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        EXPECT_EQ(RunUloCommand(static_cast<int>(argv.size()), argv.data()), c.rc) << c.args.size();
    }
}

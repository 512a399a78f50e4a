// White balance in the closed 3A loop with auto exposure on the simulated scene at 30 frames a second: the
// estimate against the scene's own illuminant for the standard lights and a blackbody sweep, settling after each
// switch of the light, the calm of a constant scene and its lock. Prints the table of the lights.
#include "sim/uloloop/sim_ulo_loop_awb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// One row of the light table. A kelvin above zero marks a blackbody row, and the standard lights
// leave it at 0. The tolerance is a fraction of the true temperature: 0.05 at 2800 K allows 140 K.
struct Light
{
    const char *name;
    double kelvin; // for the blackbody
    double cct_tolerance;
};

constexpr int kSettleLimit = 30;
constexpr int kHoldFrames = 30;
// Serves both as the band for deciding when the estimate has settled and as the limit on the final
// white point error, a distance in the plane of the red and blue ratios to green.
constexpr double kWpTolerance = 0.03;

sim::UloLoopOptions Options()
{
    sim::UloLoopOptions o;
    o.tuning_path = std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob";
    return o;
}
} // namespace

TEST(AwbLoop, FindsTheSceneIlluminantAndSettlesAfterASwitch)
{
    sim::UloLoop loop(Options());
    ASSERT_TRUE(loop.Ok()) << loop.Error();
    // Must exist before the first frame runs, since each loop.Next call is expected to leave a new
    // result at the back of its frame list.
    sim::UloAwbStep awb(loop, {0, 0, nullptr, nullptr, -1.0f});
    sim::UloLoopFrame frame;
    for (int f = 0; f < 30; ++f)
        ASSERT_TRUE(loop.Next(&frame));
    // A and D65 appear twice, so the loop has to move from warm to cold and back, and each row
    // starts from the state the previous light left behind.
    std::vector<Light> lights = {{"A", 0, 0.05},  {"D65", 0, 0.05}, {"A", 0, 0.05},
                                 {"F2", 0, 0.08}, {"D50", 0, 0.05}, {"D65", 0, 0.05}};
    // Eight blackbody rows, from 2800 K to 7000 K in steps of 600.
    for (double k = 2800; k <= 7000; k += 600)
        lights.push_back({"blackbody", k, 0.05});
    std::printf("%-16s %8s %8s %8s %8s %10s %8s\n", "illuminant", "truth K", "cct K", "error K", "settle", "wp error",
                "locked");
    for (const Light &light : lights)
    {
        const std::string name =
            light.kelvin > 0 ? "blackbody " + std::to_string(static_cast<int>(light.kelvin)) : light.name;
        SCOPED_TRACE(name);
        loop.SetIlluminant(light.name, light.kelvin);
        // The frame variable still holds the last frame under the old light, so the next number is
        // the first one under the new light.
        const uint32_t switched = frame.frame + 1;
        // Runs ten frames past the limit, so a late settling is still measured and printed before
        // the check fails.
        for (int f = 0; f < kSettleLimit + 10; ++f)
            ASSERT_TRUE(loop.Next(&frame));
        const int settle = awb.SettledFrom(switched, kWpTolerance);
        // A copy, so the reference point for the drift stays fixed while further frames are added.
        // The drift is the largest relative change of either ratio from this point, not from frame
        // to frame.
        const ka_ulo_awb_output start = awb.Frames().back().result;
        double drift = 0;
        for (int f = 0; f < kHoldFrames; ++f)
        {
            ASSERT_TRUE(loop.Next(&frame));
            const ka_ulo_awb_output &r = awb.Frames().back().result;
            drift = std::max(
                {drift, std::fabs(r.r_per_g / start.r_per_g - 1.0), std::fabs(r.b_per_g / start.b_per_g - 1.0)});
        }
        const sim::UloAwbFrame &last = awb.Frames().back();
        const double error = static_cast<double>(last.result.cct) - last.truth_kelvin;
        const double wp_error =
            std::hypot(last.result.r_per_g - last.truth_r_per_g, last.result.b_per_g - last.truth_b_per_g);
        // The settle value counts from 0 at the switch, so the table adds one to show a number of
        // frames. The row is printed before the checks, so it appears for failing lights too.
        std::printf("%-16s %8.0f %8u %8.0f %8d %10.4f %8s\n", name.c_str(), last.truth_kelvin, last.result.cct, error,
                    settle + 1, wp_error, last.locked ? "yes" : "no");
        EXPECT_GE(settle, 0);
        EXPECT_LT(settle, kSettleLimit);
        EXPECT_LE(std::fabs(error), last.truth_kelvin * light.cct_tolerance);
        EXPECT_LT(wp_error, kWpTolerance);
        EXPECT_LT(drift, 0.01);
        EXPECT_TRUE(last.locked);
    }
}

int RunUloCommand(int argc, char **argv);

TEST(AwbLoop, HostCommandPrintsTheSettledWhiteBalance)
{
    // Writable arrays, because the command takes char ** and string literals are const. The
    // arguments start at the first option, with no program name in front.
    char illuminant[] = "--illuminant", a[] = "A", frames[] = "--frames", count[] = "60";
    char *args[] = {illuminant, a, frames, count};
    testing::internal::CaptureStdout();
    const int rc = RunUloCommand(4, args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << out;
    const size_t at = out.find("awb settled: frame ");
    ASSERT_NE(at, std::string::npos) << out;
    int frame = -1;
    unsigned cct = 0, scene = 0;
    int error = 0;
    // Scanning starts at the found text, so earlier output does not matter. A change in the
    // wording between the numbers stops the scan early and gives a count below four.
    ASSERT_EQ(std::sscanf(out.c_str() + at, "awb settled: frame %d, cct %u K, scene %u K, error %d K", &frame, &cct,
                          &scene, &error),
              4)
        << out.substr(at);
    EXPECT_GE(frame, 0);
    EXPECT_LT(frame, 30);
    EXPECT_EQ(scene, 2856u);
    // Integer arithmetic: 14280 / 100 gives 142, so the estimate may be up to 142 K off either
    // way.
    EXPECT_LE(std::abs(error), 2856 * 5 / 100);
}

// White balance in a loop over the simulated camera at 30 frames a second: the estimate against the scene's own
// illuminant for the standard lights and a blackbody sweep, settling after each switch of the light, the calm
// of a constant scene and its lock. Prints the table of the lights.
#include "awb_test_util.h"

#include <cmath>
#include <cstdio>

namespace
{
struct Light
{
    const char *name;
    double kelvin; // for the blackbody
    double cct_tolerance;
};

struct Row
{
    std::string name;
    double truth;
    uint32_t cct;
    int frames_to_settle;
    double wp_error;
    double drift;
    bool locked;
};

constexpr int kSettleLimit = 30;
constexpr int kHoldFrames = 30;
constexpr double kWpTolerance = 0.03;

// Switches the running scene to the light, then counts the frames until the white point stays within the
// tolerance of the grey background, and measures the constant scene after that.
Row SwitchTo(AwbModule &m, sim::UloStatsGenerator &g, const Light &light)
{
    sim::UloSceneSettings scene = AwbScene(light.name, light.kelvin);
    double truth_k, r, b;
    EXPECT_TRUE(sim::UloSceneTruth(scene, &truth_k, &r, &b));
    g.Write(scene);
    Row row{light.kelvin > 0 ? std::string("blackbody ") + std::to_string(static_cast<int>(light.kelvin)) : light.name,
            truth_k, 0, -1, 0, 0, false};
    ka_ulo_awb_output *out = nullptr;
    for (int f = 1; f <= kSettleLimit + 10; ++f)
    {
        out = m.Step(g, kAwbAuto);
        const bool inside = std::hypot(out->r_per_g - r, out->b_per_g - b) < kWpTolerance;
        if (inside && row.frames_to_settle < 0)
            row.frames_to_settle = f;
        else if (!inside)
            row.frames_to_settle = -1;
    }
    const float start[2] = {out->r_per_g, out->b_per_g};
    for (int f = 0; f < kHoldFrames; ++f)
    {
        out = m.Step(g, kAwbAuto);
        row.drift = std::max({row.drift, std::fabs(out->r_per_g / start[0] - 1.0), std::fabs(out->b_per_g / start[1] - 1.0)});
    }
    row.cct = out->cct;
    row.wp_error = std::hypot(out->r_per_g - r, out->b_per_g - b);
    row.locked = m.awb()->lock_flag != 0;
    return row;
}
} // namespace

TEST(AwbLoop, FindsTheSceneIlluminantAndSettlesAfterASwitch)
{
    AwbModule m;
    ASSERT_NE(m.awb(), nullptr);
    sim::UloStatsGenerator g({}, AwbScene("D65"));
    std::vector<Light> lights = {{"A", 0, 0.05},   {"D65", 0, 0.05}, {"A", 0, 0.05},
                                 {"F2", 0, 0.08},  {"D50", 0, 0.05}, {"D65", 0, 0.05}};
    for (double k = 2800; k <= 7000; k += 600)
        lights.push_back({"blackbody", k, 0.05});
    std::printf("%-16s %8s %8s %8s %8s %10s %8s\n", "illuminant", "truth K", "cct K", "error K", "settle", "wp error",
                "locked");
    for (const Light &light : lights)
    {
        const Row row = SwitchTo(m, g, light);
        const double error = static_cast<double>(row.cct) - row.truth;
        std::printf("%-16s %8.0f %8u %8.0f %8d %10.4f %8s\n", row.name.c_str(), row.truth, row.cct, error,
                    row.frames_to_settle, row.wp_error, row.locked ? "yes" : "no");
        SCOPED_TRACE(row.name);
        EXPECT_GE(row.frames_to_settle, 1);
        EXPECT_LE(row.frames_to_settle, kSettleLimit);
        EXPECT_LE(std::fabs(error), row.truth * light.cct_tolerance);
        EXPECT_LT(row.wp_error, kWpTolerance);
        EXPECT_LT(row.drift, 0.01);
        EXPECT_TRUE(row.locked);
    }
}

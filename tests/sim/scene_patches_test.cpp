// Patches of the scene (the faces' skin, ...) are drawn over every scene the sensor can look at, not only the chart.
#include "sim/sensormodel/sim_sensor_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr uint32_t kW = 128, kH = 96;

// Mean of the green samples of a noiseless frame over the pixels [x0, x1) x [y0, y1).
double GreenMean(const sim::SensorSettings &s, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    sim::RawFrame raw;
    EXPECT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), s, kW, kH, 0, &raw));
    double sum = 0;
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            if (raw.layout.kind[raw.Position(x, y)] == sim::PixelKind::Green)
            {
                sum += raw.At(x, y);
                ++n;
            }
    return n > 0 ? sum / n : 0.0;
}

TEST(ScenePatches, ASkinPatchShowsOnEveryScene)
{
    const char *names[] = {"chart",  "cut",          "backlight", "document", "barcode",  "dim",    "high-key",
                           "window", "checkerboard", "chart-low", "flat",     "portrait", "texture"};
    for (const char *name : names)
    {
        sim::SensorSettings s;
        ASSERT_TRUE(sim::SceneFromName(name, &s.scene)) << name;
        s.read_noise = 0;
        s.shot_noise = false;
        s.falloff = false;
        // A face in the upper left, above the moving bar's band.
        s.patches.push_back(
            {0.05, 0.05, 0.30, 0.40, {sim::kSkinReflectance[0], sim::kSkinReflectance[1], sim::kSkinReflectance[2]}});
        // Green of skin at the scene's light: black 64 plus 0.6 of the range per unit of reflectance.
        const double expected = sim::kBlackLevel + (sim::kWhiteLevel - sim::kBlackLevel) * 0.6 *
                                                       sim::SceneLightScale(s.scene) * sim::kSkinReflectance[1];
        // The patch's interior, one pixel in from its edges.
        EXPECT_NEAR(expected, GreenMean(s, 8, 6, 37, 37), 0.5) << name;
    }
}

TEST(ScenePatches, TheLastPatchLiesOnTop)
{
    sim::SensorSettings s;
    s.scene = sim::SceneKind::Flat;
    s.read_noise = 0;
    s.shot_noise = false;
    s.falloff = false;
    s.patches.push_back({0.0, 0.0, 0.5, 0.5, {0.1, 0.1, 0.1}});
    s.patches.push_back({0.0, 0.0, 0.25, 0.25, {0.8, 0.8, 0.8}});
    EXPECT_NEAR(sim::kBlackLevel + 959 * 0.6 * 0.8, GreenMean(s, 2, 2, 30, 22), 0.5);
    EXPECT_NEAR(sim::kBlackLevel + 959 * 0.6 * 0.1, GreenMean(s, 34, 26, 62, 46), 0.5);
    // Outside both, the flat scene's grey.
    EXPECT_NEAR(sim::kBlackLevel + 959 * 0.6 * 0.18, GreenMean(s, 70, 50, 126, 94), 0.5);
}
} // namespace

// The measuring library on synthetic frames with known answers, and the reference rendering judged by it.
#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/measure/sim_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr uint32_t kW = 320, kH = 180;

struct Codes
{
    uint8_t y, cb, cr;
};

// The BT.709 limited-range codes of a linear RGB colour through the sRGB curve.
Codes Encode(const std::array<double, 3> &linear)
{
    const double r = sim::SrgbEncode(linear[0]), g = sim::SrgbEncode(linear[1]), b = sim::SrgbEncode(linear[2]);
    const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    auto code = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return {code(16 + 219 * l), code(128 + 224 * (b - l) / 1.8556), code(128 + 224 * (r - l) / 1.5748)};
}

// A frame painted by a function of the pixel's position in fractions of the frame.
template <class F> std::vector<uint8_t> Paint(F &&colour)
{
    std::vector<uint8_t> f(kW * kH * 3 / 2);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
        {
            const Codes c = Encode(colour((x + 0.5) / kW, (y + 0.5) / kH));
            f[y * kW + x] = c.y;
            if (x % 2 == 0 && y % 2 == 0)
            {
                f[kW * kH + (y / 2) * kW + x] = c.cb;
                f[kW * kH + (y / 2) * kW + x + 1] = c.cr;
            }
        }
    return f;
}

TEST(Measure, Nv12DecodesToLinearRgb)
{
    struct Case
    {
        double y, cb, cr;
        std::array<double, 3> rgb;
    };
    const Case cases[] = {
        {235, 128, 128, {1, 1, 1}}, {16, 128, 128, {0, 0, 0}}, {126, 128, 128, {0.2162, 0.2162, 0.2162}}};
    for (const Case &c : cases)
    {
        const auto rgb = sim::Nv12ToLinearRgb(c.y, c.cb, c.cr);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.rgb[i], rgb[i], 1e-3) << c.y;
    }
}

TEST(Measure, DeltaE2000MatchesThePublishedPairs)
{
    struct Case
    {
        sim::Lab a, b;
        double e;
    };
    const Case cases[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
        {{50, 2.8361, -74.0200}, {50, 0, -82.7485}, 3.4412},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60, 10, 20}, {60, 10, 20}, 0},
    };
    for (const Case &c : cases)
    {
        EXPECT_NEAR(c.e, sim::DeltaE2000(c.a, c.b), 1e-4) << c.e;
        EXPECT_NEAR(c.e, sim::DeltaE2000(c.b, c.a), 1e-4) << "symmetric " << c.e;
    }
    // Lab of the D65 white and of black.
    const sim::Lab white = sim::LinearRgbToLab({1, 1, 1}), black = sim::LinearRgbToLab({0, 0, 0});
    EXPECT_NEAR(100, white.l, 1e-3);
    EXPECT_NEAR(0, white.a, 1e-2);
    EXPECT_NEAR(0, white.b, 1e-2);
    EXPECT_NEAR(0, black.l, 1e-9);
}

TEST(Measure, AChartOfItsOwnReferenceHasNoError)
{
    // Each patch painted in its reference colour, the rest grey.
    const std::vector<uint8_t> frame = Paint([](double u, double v) {
        for (int p = 0; p < 24; ++p)
        {
            const auto a = sim::ChartPatchArea(p);
            if (u >= a[0] && u < a[2] && v >= a[1] && v < a[3])
                return sim::ChartReflectance(p);
        }
        return std::array<double, 3>{0.18, 0.18, 0.18};
    });
    sim::ChartError error;
    ASSERT_TRUE(sim::ChartDeltaE(sim::PackedNv12(frame, kW, kH), sim::SceneKind::Chart, &error));
    // Only the 8-bit codes are between them: most in the darkest, most saturated patches.
    EXPECT_LT(error.max, 1.0);
    EXPECT_LT(error.mean, 0.5);
    EXPECT_FALSE(sim::ChartDeltaE(sim::PackedNv12(frame, kW, kH), sim::SceneKind::Flat, &error)) << "no chart";
    EXPECT_FALSE(sim::ChartDeltaE(sim::PackedNv12(frame, kW, kH + 2), sim::SceneKind::Chart, &error))
        << "a frame shorter than its size";
}

TEST(Measure, AKnownShadingGivesItsRatio)
{
    struct Case
    {
        double corner, red_in_corner, ratio, colour;
    };
    // Centre and edges at 0.4, the four corner cells at the given level; one corner's red changed.
    const Case cases[] = {{0.4, 1.0, 1.0, 0.0}, {0.2, 1.0, 0.5, 0.0}, {0.3, 1.1, 0.75, 0.1}};
    for (const Case &c : cases)
    {
        const std::vector<uint8_t> frame = Paint([&](double u, double v) {
            const bool cu = u < 0.2 || u >= 0.8, cv = v < 0.2 || v >= 0.8;
            if (cu && cv)
            {
                const double red = u < 0.2 && v < 0.2 ? c.red_in_corner : 1.0;
                return std::array<double, 3>{c.corner * red, c.corner, c.corner};
            }
            return std::array<double, 3>{0.4, 0.4, 0.4};
        });
        sim::Shading s;
        ASSERT_TRUE(sim::FlatFieldShading(sim::PackedNv12(frame, kW, kH), 5, &s));
        EXPECT_NEAR(c.ratio, s.corner_ratio, 0.02) << c.corner;
        EXPECT_NEAR(c.colour, s.colour_shading, 0.02) << c.red_in_corner;
    }
    const std::vector<uint8_t> flat = Paint([](double, double) { return std::array<double, 3>{0.4, 0.4, 0.4}; });
    sim::Shading s;
    EXPECT_TRUE(sim::FlatFieldShading(sim::PackedNv12(flat, kW, kH), 3, &s));
    EXPECT_FALSE(sim::FlatFieldShading(sim::PackedNv12(flat, kW, kH), 4, &s)) << "an even grid has no centre cell";
    EXPECT_FALSE(sim::FlatFieldShading(sim::PackedNv12(flat, kW, kH), 1, &s));
}

TEST(Measure, TemporalNoiseIsTheSpreadOverFrames)
{
    struct Case
    {
        std::vector<uint8_t> levels;
        double sigma;
    };
    const Case cases[] = {{{100, 100}, 0.0}, {{100, 102}, std::sqrt(2.0)}, {{100, 102, 100, 102}, std::sqrt(4.0 / 3)}};
    for (const Case &c : cases)
    {
        std::vector<std::vector<uint8_t>> frames;
        for (uint8_t level : c.levels)
            frames.emplace_back(kW * kH * 3 / 2, level);
        std::vector<sim::Nv12View> views;
        for (const auto &f : frames)
            views.push_back(sim::PackedNv12(f, kW, kH));
        double sigma = -1;
        ASSERT_TRUE(sim::TemporalNoise(views, {0.25, 0.25, 0.75, 0.75}, &sigma));
        EXPECT_NEAR(c.sigma, sigma, 1e-9);
    }
    std::vector<uint8_t> one(kW * kH * 3 / 2, 100);
    double sigma = 0;
    EXPECT_FALSE(sim::TemporalNoise({sim::PackedNv12(one, kW, kH)}, {0, 0, 1, 1}, &sigma)) << "one frame";
}

TEST(Measure, SharpnessIsTheHighFrequencyEnergy)
{
    std::vector<uint8_t> flat(kW * kH * 3 / 2, 120), checker = flat;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            checker[y * kW + x] = (x + y) % 2 == 0 ? 100 : 140;
    double f = -1;
    ASSERT_TRUE(sim::Sharpness(sim::PackedNv12(flat, kW, kH), {0, 0, 1, 1}, &f));
    EXPECT_EQ(0, f);
    ASSERT_TRUE(sim::Sharpness(sim::PackedNv12(checker, kW, kH), {0, 0, 1, 1}, &f));
    // Every Laplacian is 4 x 40 in size against a mean square of (100^2 + 140^2) / 2.
    EXPECT_NEAR(160.0 * 160 / ((100.0 * 100 + 140.0 * 140) / 2), f, 1e-9);
    // The smallest area with an interior sample, and one column less.
    EXPECT_TRUE(sim::Sharpness(sim::PackedNv12(checker, kW, kH), {0, 0, 3.0 / kW, 3.0 / kH}, &f));
    EXPECT_FALSE(sim::Sharpness(sim::PackedNv12(checker, kW, kH), {0, 0, 2.0 / kW, 3.0 / kH}, &f));
}

TEST(Measure, TheReferenceRenderingMeetsThePublishedChartAtD65)
{
    sim::SensorSettings s;
    s.scene = sim::SceneKind::Chart;
    std::vector<uint8_t> reference;
    ASSERT_TRUE(sim::RenderReference(s, 640, 360, 0, 640, 360, &reference));
    sim::ChartError error;
    ASSERT_TRUE(sim::ChartDeltaE(sim::PackedNv12(reference, 640, 360), s.scene, &error));
    EXPECT_LT(error.mean, 2.0);
    // Under illuminant A the D65 gains leave the chart far off.
    s.illuminant = "blackbody";
    s.kelvin = 2856;
    ASSERT_TRUE(sim::RenderReference(s, 640, 360, 0, 640, 360, &reference));
    ASSERT_TRUE(sim::ChartDeltaE(sim::PackedNv12(reference, 640, 360), s.scene, &error));
    EXPECT_GT(error.mean, 5.0);
    EXPECT_FALSE(sim::RenderReference(s, 640, 360, 0, 641, 360, &reference)) << "an odd output width";
}
} // namespace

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

// The codes of a linear RGB colour through the sRGB curve: BT.709 limited range, or BT.601 full range as a still's.
Codes Encode(const std::array<double, 3> &linear, sim::IspCoding coding = sim::IspCoding::Video709)
{
    const double r = sim::SrgbEncode(linear[0]), g = sim::SrgbEncode(linear[1]), b = sim::SrgbEncode(linear[2]);
    auto code = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    if (coding == sim::IspCoding::Still601Full)
    {
        const double l = 0.299 * r + 0.587 * g + 0.114 * b;
        return {code(255 * l), code(128 + 255 * (b - l) / 1.772), code(128 + 255 * (r - l) / 1.402)};
    }
    const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {code(16 + 219 * l), code(128 + 224 * (b - l) / 1.8556), code(128 + 224 * (r - l) / 1.5748)};
}

// A frame painted by a function of the pixel's position in fractions of the frame.
template <class F> std::vector<uint8_t> Paint(F &&colour, sim::IspCoding coding = sim::IspCoding::Video709)
{
    std::vector<uint8_t> f(kW * kH * 3 / 2);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
        {
            const Codes c = Encode(colour((x + 0.5) / kW, (y + 0.5) / kH), coding);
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

// Each coding decodes by its own range and weights: white, black and a grey at its ends and middle, and the primaries
// by the weights of their own coding (read with the other coding's, a primary comes out with the other channels
// above or below zero).
TEST(Measure, EachCodingDecodesByItsOwnRangeAndWeights)
{
    using sim::IspCoding;
    struct Case
    {
        IspCoding coding;
        double y, cb, cr;
        std::array<double, 3> rgb;
    };
    const Case cases[] = {
        {IspCoding::Video709, 235, 128, 128, {1, 1, 1}},
        {IspCoding::Video709, 16, 128, 128, {0, 0, 0}},
        {IspCoding::Video709, 16 + 219 * 0.2126, 128 - 224 * 0.2126 / 1.8556, 128 + 224 * 0.7874 / 1.5748, {1, 0, 0}},
        {IspCoding::Video709, 16 + 219 * 0.0722, 128 + 224 * 0.9278 / 1.8556, 128 - 224 * 0.0722 / 1.5748, {0, 0, 1}},
        {IspCoding::Still601Full, 255, 128, 128, {1, 1, 1}},
        {IspCoding::Still601Full, 0, 128, 128, {0, 0, 0}},
        {IspCoding::Still601Full, 127.5, 128, 128, {0.2140, 0.2140, 0.2140}},
        {IspCoding::Still601Full, 255 * 0.299, 128 - 255 * 0.299 / 1.772, 128 + 255 * 0.701 / 1.402, {1, 0, 0}},
        {IspCoding::Still601Full, 255 * 0.114, 128 + 255 * 0.886 / 1.772, 128 - 255 * 0.114 / 1.402, {0, 0, 1}},
    };
    for (const Case &c : cases)
    {
        const auto rgb = sim::YcbcrToLinearRgb(c.y, c.cb, c.cr, c.coding);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.rgb[i], rgb[i], 1e-3) << c.y << " " << c.cb << " " << c.cr << " channel " << i;
        const IspCoding other = c.coding == IspCoding::Video709 ? IspCoding::Still601Full : IspCoding::Video709;
        const auto misread = sim::YcbcrToLinearRgb(c.y, c.cb, c.cr, other);
        double apart = 0;
        for (int i = 0; i < 3; ++i)
            apart = std::max(apart, std::fabs(misread[i] - c.rgb[i]));
        EXPECT_GT(apart, 0.005) << c.y << " read in the other coding";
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

// A chart frame of its references, the greys (the last row) scaled per channel by `grey`.
std::vector<uint8_t> ChartFrame(const std::array<double, 3> &grey)
{
    return Paint([&](double u, double v) {
        for (int p = 0; p < 24; ++p)
        {
            const auto a = sim::ChartPatchArea(p);
            if (u >= a[0] && u < a[2] && v >= a[1] && v < a[3])
            {
                std::array<double, 3> c = sim::ChartReflectance(p);
                if (p >= 18)
                    for (int k = 0; k < 3; ++k)
                        c[k] *= grey[k];
                return c;
            }
        }
        return std::array<double, 3>{0.18, 0.18, 0.18};
    });
}

TEST(Measure, GreyDeltaESeesACastButNotExposure)
{
    struct Case
    {
        const char *name;
        std::array<double, 3> grey;
        double low, high;
    } cases[] = {
        {"the references", {1, 1, 1}, 0, 0.6},
        {"darker greys", {0.7, 0.7, 0.7}, 0, 0.6},
        {"a red cast of 10 %", {1.1, 1, 1}, 1.5, 8},
        {"a blue cast of 20 %", {1, 1, 1.2}, 2, 12},
    };
    for (const Case &c : cases)
    {
        const std::vector<uint8_t> frame = ChartFrame(c.grey);
        double d = -1;
        ASSERT_TRUE(sim::GreyDeltaE(sim::PackedNv12(frame, kW, kH), sim::SceneKind::Chart, &d)) << c.name;
        EXPECT_GE(d, c.low) << c.name;
        EXPECT_LE(d, c.high) << c.name;
    }
    double d = 0;
    const std::vector<uint8_t> frame = ChartFrame({1, 1, 1});
    EXPECT_FALSE(sim::GreyDeltaE(sim::PackedNv12(frame, kW, kH), sim::SceneKind::Flat, &d)) << "no chart";
}

TEST(Measure, TheGainsOfALightNameIt)
{
    struct Case
    {
        const char *kind;
        double kelvin;
        const char *name;
        double low, high; // the blackbody temperature the gains give
    } cases[] = {
        {"blackbody", 2856, "A", 2846, 2866},
        {"daylight", 6504, "D65", 6000, 7000},
        {"f2", 4230, "F2", 3700, 4700},
        {"blackbody", 3000, "A", 2990, 3010},
        // Every light a scene can be lit with is named: D50 was named D65 before.
        {"daylight", 5003, "D50", 4600, 5400},
    };
    for (const Case &c : cases)
    {
        sim::SensorSettings settings;
        settings.illuminant = c.kind;
        settings.kelvin = c.kelvin;
        double r_per_g = 0, b_per_g = 0;
        ASSERT_TRUE(sim::SceneWhitePoint(settings, &r_per_g, &b_per_g));
        sim::GainsIlluminant light;
        ASSERT_TRUE(sim::IlluminantOfGains(1 / r_per_g, 1 / b_per_g, &light)) << c.kind;
        EXPECT_STREQ(light.name, c.name) << c.kind << " " << c.kelvin;
        EXPECT_GE(light.kelvin, c.low) << c.kind;
        EXPECT_LE(light.kelvin, c.high) << c.kind;
    }
    sim::GainsIlluminant light;
    EXPECT_FALSE(sim::IlluminantOfGains(0, 1, &light));
    EXPECT_FALSE(sim::IlluminantOfGains(1, -1, &light));
    EXPECT_FALSE(sim::IlluminantOfGains(NAN, 1, &light));
}

TEST(Measure, AFocusRunEndsWhereTheLensStays)
{
    struct Case
    {
        const char *name;
        std::vector<int32_t> lens;
        uint32_t frame;
        int32_t error;
    } cases[] = {
        {"settles at frame 3", {100, 300, 480, 505, 503, 504}, 3, 4},
        {"a frame at the tolerance stays", {100, 498, 504, 504}, 1, 4},
        {"one past it does not", {100, 497, 504, 504}, 2, 4},
        {"still moving at the end", {100, 200, 300, 400}, 3, -100},
        {"one frame", {520}, 0, 20},
    };
    for (const Case &c : cases)
    {
        sim::FocusRun run;
        ASSERT_TRUE(sim::MeasureFocusRun(c.lens, 500, 6, &run)) << c.name;
        EXPECT_EQ(run.focused_frame, c.frame) << c.name;
        EXPECT_EQ(run.error, c.error) << c.name;
    }
    sim::FocusRun run;
    EXPECT_FALSE(sim::MeasureFocusRun({}, 500, 6, &run));
}

// A photo's greys are read as its coding makes them: a chart painted in the still's full-range codes shows each grey
// at its own sRGB code (the highest channel's, the clip at 255) and at its reference's exposure, and the same codes
// read as a video frame's show white and black off theirs.
TEST(Measure, AStillsGreysAreReadInItsCoding)
{
    const auto chart = [](double u, double v) {
        for (int p = 0; p < 24; ++p)
        {
            const auto a = sim::ChartPatchArea(p);
            if (u >= a[0] && u < a[2] && v >= a[1] && v < a[3])
                return sim::ChartReflectance(p);
        }
        return std::array<double, 3>{0.18, 0.18, 0.18};
    };
    const std::vector<uint8_t> frame = Paint(chart, sim::IspCoding::Still601Full);
    sim::Nv12View still = sim::PackedNv12(frame, kW, kH);
    still.coding = sim::IspCoding::Still601Full;
    sim::ChartGreys greys;
    ASSERT_TRUE(sim::ChartGreyLevels(still, sim::SceneKind::Chart, &greys));
    sim::Nv12View misread = still;
    misread.coding = sim::IspCoding::Video709;
    sim::ChartGreys wrong;
    ASSERT_TRUE(sim::ChartGreyLevels(misread, sim::SceneKind::Chart, &wrong));
    for (int i = 0; i < 6; ++i)
    {
        const std::array<double, 3> c = sim::ChartReflectance(sim::kChartFirstGrey + i);
        const double own = std::min(255.0, 255 * sim::SrgbEncode(std::max({c[0], c[1], c[2]})));
        // Only the 8-bit codes are between them.
        EXPECT_NEAR(own, greys.code[i], 1.0) << "grey " << i;
        EXPECT_NEAR(1.0, greys.exposure[i], 0.02) << "grey " << i;
    }
    // Read as a video frame's, the codes stretch from the limited range's ends: white and black move apart.
    const auto own = [](int grey) {
        const std::array<double, 3> c = sim::ChartReflectance(sim::kChartFirstGrey + grey);
        return 255 * sim::SrgbEncode(std::max({c[0], c[1], c[2]}));
    };
    EXPECT_GT(wrong.code[0], own(0) + 5);
    EXPECT_LT(wrong.code[5], own(5) - 5);
}

TEST(Measure, TheLinesTheHostPrints)
{
    sim::GainsIlluminant light;
    light.name = "D65";
    light.kelvin = 6504;
    EXPECT_EQ(sim::AwbLine(light, 1.234, 2.5), "awb: illuminant D65, cct 6504, grey delta-E 1.23, chart delta-E 2.50");
    sim::Shading shading;
    shading.colour_shading = 0.0123;
    shading.corner_ratio = 0.9612;
    EXPECT_EQ(sim::ShadingLine(shading), "shading: colour 1.23 %, corner/centre 0.961");
    sim::FocusRun run;
    run.focused_frame = 14;
    run.error = -3;
    EXPECT_EQ(sim::FocusLine(run, 0.95), "af: focused at frame 14, error -3 positions, sharpness ratio 0.950");
}
} // namespace

// The 10-90 % rise of the chart's patch edges: a step from one pixel to the next rises in 0.8 pixels (the crossings
// interpolated between pixel centres), a linear ramp over four pixels in 3.2; a frame without a chart, or too small
// for the borders round its patches to hold a profile, has none.
TEST(Measure, TheEdgeRiseOfTheChartsPatches)
{
    constexpr uint32_t kW = 1280;
    const auto frame = [&](double ramp, uint32_t kH, std::vector<uint8_t> *luma) {
        luma->assign(static_cast<size_t>(kW) * kH, 0);
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x)
            {
                double inside = 0;
                for (int p = 0; p < 24; ++p)
                {
                    const std::array<double, 4> a = sim::ChartPatchArea(p);
                    // Signed distance of the pixel's centre into the patch, across each pair of its edges.
                    const double u = x + 0.5, v = y + 0.5;
                    const double dx = std::min(u - a[0] * kW, a[2] * kW - u),
                                 dy = std::min(v - a[1] * kH, a[3] * kH - v);
                    const auto share = [&](double d) {
                        return ramp > 0 ? std::clamp(d / ramp + 0.5, 0.0, 1.0) : (d > 0 ? 1.0 : 0.0);
                    };
                    inside = std::max(inside, share(dx) * share(dy));
                }
                (*luma)[y * kW + x] = static_cast<uint8_t>(std::lround(50 + 150 * inside));
            }
    };
    const auto measure = [&](double ramp, uint32_t height, sim::EdgeRise *rise) {
        std::vector<uint8_t> luma;
        frame(ramp, height, &luma);
        sim::Nv12View view;
        view.y = luma.data();
        view.y_stride = kW;
        view.width = kW;
        view.height = height;
        return sim::ChartEdgeRise(view, sim::SceneKind::Chart, rise);
    };
    // The ramp's codes are rounded: its crossings move by up to a tenth of a pixel.
    const struct
    {
        double ramp, rise, within;
    } cases[] = {{0, 0.8, 0.05}, {4, 3.2, 0.15}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.ramp);
        sim::EdgeRise rise;
        ASSERT_TRUE(measure(c.ramp, 960, &rise));
        EXPECT_EQ(96u, rise.edges);
        EXPECT_NEAR(c.rise, rise.rows, c.within);
        EXPECT_NEAR(c.rise, rise.columns, c.within);
    }
    std::vector<uint8_t> luma;
    frame(0, 960, &luma);
    sim::Nv12View view;
    view.y = luma.data();
    view.y_stride = kW;
    view.width = kW;
    view.height = 960;
    sim::EdgeRise rise;
    EXPECT_FALSE(sim::ChartEdgeRise(view, sim::SceneKind::Flat, &rise)) << "no chart";
    // A profile reaches three rows into the border (0.08 of the patches' 0.1 of the height) or none: 417 rows hold
    // one, 416 do not.
    EXPECT_TRUE(measure(0, 417, &rise));
    EXPECT_FALSE(measure(0, 416, &rise));
}

// The ISP model demosaics every site: its full-resolution picture of the chart in focus keeps the patch edges within
// about a pixel (a picture of one colour sample per quad, scaled up, rose in two), and the edges of the grey patches
// carry no colour fringe (taking red and blue from the two rows of a quad made orange and cyan rows along them).
TEST(Measure, TheIspModelsFullResolutionChartIsSharpAndItsGreyEdgesUnfringed)
{
    constexpr uint32_t kW = 4096, kH = 3072;
    std::vector<uint8_t> nv12;
    ASSERT_TRUE(sim::RenderReference(sim::SensorSettings{}, kW, kH, 0, kW, kH, &nv12));
    const sim::Nv12View view = sim::PackedNv12(nv12, kW, kH);
    sim::EdgeRise rise;
    ASSERT_TRUE(sim::ChartEdgeRise(view, sim::SceneKind::Chart, &rise));
    EXPECT_LE(rise.rows, 1.3);
    EXPECT_LE(rise.columns, 1.3);
    // The binned mode's frame, whose grey patches' bottom edges fall inside a quad (row 509 of 1152), at its own size.
    constexpr uint32_t kBw = 2048, kBh = 1152;
    ASSERT_TRUE(sim::RenderReference(sim::SensorSettings{}, kBw, kBh, 0, kBw, kBh, &nv12));
    const sim::Nv12View binned = sim::PackedNv12(nv12, kBw, kBh);
    double worst = 0;
    for (int p = sim::kChartFirstGrey; p < sim::kChartFirstGrey + 6; ++p)
    {
        const std::array<double, 4> a = sim::ChartPatchArea(p);
        for (double edge : {a[1], a[3]})
        {
            const uint32_t centre = static_cast<uint32_t>(std::lround(edge * kBh)) / 2;
            for (uint32_t cy = centre - 2; cy <= centre + 2; ++cy)
                for (uint32_t cx = static_cast<uint32_t>(a[0] * kBw / 2 + 8); cx < a[2] * kBw / 2 - 8; ++cx)
                {
                    const uint8_t *uv = binned.uv + cy * binned.uv_stride + 2 * cx;
                    worst = std::max({worst, std::fabs(uv[0] - 128.0), std::fabs(uv[1] - 128.0)});
                }
        }
    }
    EXPECT_LE(worst, 3.0) << "the largest chroma step from grey along the grey patches' tops and bottoms";
}

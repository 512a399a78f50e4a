// The selectable scenes of the sensor model, rendered into the simulated 3A statistics.
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/ulostats/sim_ulo_stats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
struct Frame
{
    std::vector<uint8_t> luma;
    std::vector<int32_t> focus;
    bool colour = false;
};

Frame Render(sim::SceneKind scene, bool scene_inputs = false, uint32_t seed = 1)
{
    sim::UloStatsOptions o;
    o.scene_inputs = scene_inputs;
    sim::UloSceneSettings s;
    s.scene = scene;
    s.seed = seed;
    s.falloff = false;
    s.noise = false;
    sim::UloStatsGenerator gen(o, s);
    ka_ulo_statistics_input in{};
    EXPECT_TRUE(gen.Next(&in));
    Frame f;
    const ka_ulo_rgbs_grid *g = in.rgbs_grids[0];
    for (uint32_t k = 0; k < static_cast<uint32_t>(g->width) * g->height; ++k)
        f.luma.push_back(static_cast<uint8_t>(
            (g->cells[5 * k] + g->cells[5 * k + 1] + g->cells[5 * k + 2] + g->cells[5 * k + 3]) >> 2));
    if (in.num_af_grids == 1)
    {
        const ka_ulo_af_grid *a = in.af_grids[0];
        EXPECT_EQ(a->width, g->width);
        EXPECT_EQ(a->height, g->height);
        f.focus.assign(a->filter_response_1, a->filter_response_1 + a->width * a->height);
    }
    f.colour = in.frame_pa_output != nullptr;
    return f;
}

uint8_t At(const Frame &f, uint32_t x, uint32_t y)
{
    return f.luma[y * 32 + x];
}
} // namespace

TEST(SimScenes, NamesAndDefault)
{
    for (const char *name : {"chart", "cut", "backlight", "document", "barcode", "dim", "high-key", "window",
                             "checkerboard", "chart-low", "flat", "portrait"})
    {
        sim::SceneKind k{};
        ASSERT_TRUE(sim::SceneFromName(name, &k)) << name;
        EXPECT_STREQ(sim::SceneName(k), name);
    }
    sim::SceneKind k = sim::SceneKind::Dim;
    EXPECT_FALSE(sim::SceneFromName("beach", &k));
    EXPECT_EQ(k, sim::SceneKind::Dim);
    EXPECT_EQ(sim::SensorSettings{}.scene, sim::SceneKind::Chart);
    // The chart hands over no focus grid or colour correction unless asked for.
    const Frame chart = Render(sim::SceneKind::Chart);
    EXPECT_TRUE(chart.focus.empty());
    EXPECT_FALSE(chart.colour);
    const Frame asked = Render(sim::SceneKind::Chart, true);
    EXPECT_FALSE(asked.focus.empty());
    EXPECT_TRUE(asked.colour);
    EXPECT_EQ(asked.luma, chart.luma);
}

// A host's scene choice, one setting at a time: each range on its limits and one step past them; a refused value
// keeps what the choice had, another key is left to the caller.
TEST(SimScenes, SceneChoiceTakesEachSettingWithinItsRange)
{
    struct Case
    {
        const char *key, *value;
        bool taken;
        bool reason; // a refusal says why
    } const cases[] = {
        {"scene", "chart", true, false},    {"scene", "portrait", true, false},
        {"scene", "beach", false, true},    {"illuminant", "A", true, false},
        {"illuminant", "D75", false, true}, {"brightness", "0.25", true, false},
        {"brightness", "100", true, false}, {"brightness", "100.01", false, true},
        {"brightness", "0", false, true},   {"brightness", "1x", false, true},
        {"brightness", "", false, true},    {"step", "4@75", true, false},
        {"step", "64@1", true, false},      {"step", "64.5@1", false, true},
        {"step", "0@10", false, true},      {"step", "2@0", false, true},
        {"step", "2@100000", true, false},  {"step", "2@100001", false, true},
        {"step", "2@7.5", false, true},     {"step", "2", false, true},
        {"frames", "150", false, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        sim::SceneChoice choice;
        choice.brightness = 0.5;
        std::string why = "stale";
        EXPECT_EQ(c.taken, sim::TakeSceneChoice(c.key, c.value, &choice, &why));
        EXPECT_EQ(c.reason, !why.empty());
        if (!c.taken)
        {
            EXPECT_EQ(0.5, choice.brightness);
        }
    }
    sim::SceneChoice choice;
    std::string why;
    ASSERT_TRUE(sim::TakeSceneChoice("brightness", "0.25", &choice, &why));
    EXPECT_EQ(0.25, sim::SceneChoiceBrightness(choice, 75));
    ASSERT_TRUE(sim::TakeSceneChoice("step", "4@75", &choice, &why));
    EXPECT_EQ(0.25, sim::SceneChoiceBrightness(choice, 74));
    EXPECT_EQ(1.0, sim::SceneChoiceBrightness(choice, 75));
    EXPECT_EQ(1.0, sim::SceneChoiceBrightness(choice, 300));
    ASSERT_TRUE(sim::TakeSceneChoice("scene", "dim", &choice, &why));
    EXPECT_EQ(sim::SceneKind::Dim, choice.scene);
    EXPECT_EQ("dim", choice.scene_name);
}

TEST(SimScenes, EachSceneLooksAsDescribed)
{
    const Frame chart = Render(sim::SceneKind::Chart);
    // Backlit: the margins eight times as bright as the subject.
    const Frame backlit = Render(sim::SceneKind::Backlit);
    EXPECT_TRUE(backlit.colour);
    const double ratio = static_cast<double>(At(backlit, 16, 1)) / At(backlit, 16, 18);
    EXPECT_NEAR(ratio, 8.0, 0.8);
    EXPECT_EQ(At(backlit, 1, 20), At(backlit, 16, 1));
    // Document: a bright page; its text lines respond to the focus filter, the page between them does not.
    const Frame doc = Render(sim::SceneKind::Document);
    EXPECT_GT(At(doc, 16, 5), 100);
    EXPECT_LT(At(doc, 0, 0), 40);
    int32_t most = 0, least = INT32_MAX;
    for (uint32_t y = 4; y < 20; ++y)
        most = std::max(most, doc.focus[y * 32 + 16]), least = std::min(least, doc.focus[y * 32 + 16]);
    EXPECT_GT(most, 20 * std::max(least, 1));
    // Barcode: bars respond inside the code, the surround is flat.
    const Frame bars = Render(sim::SceneKind::Barcode);
    EXPECT_GT(bars.focus[12 * 32 + 16], 1000);
    EXPECT_EQ(bars.focus[2 * 32 + 2], 0);
    // Dim: the chart at a twentieth of the light.
    const Frame dim = Render(sim::SceneKind::Dim);
    EXPECT_NEAR(At(dim, 16, 2), At(chart, 16, 2) / 20.0, 1.0);
    // Cut: another layout for another seed, the same for the same seed.
    const Frame cut = Render(sim::SceneKind::Cut, false, 5);
    EXPECT_NE(cut.luma, chart.luma);
    EXPECT_EQ(cut.luma, Render(sim::SceneKind::Cut, false, 5).luma);
    EXPECT_NE(cut.luma, Render(sim::SceneKind::Cut, false, 6).luma);
}

TEST(SimScenes, ToneScenesAndTheLowChart)
{
    // Flat: every cell alike; checkerboard: neighbouring cells alternate; window: a bright area in a dark room.
    const Frame flat = Render(sim::SceneKind::Flat);
    for (uint8_t v : flat.luma)
        ASSERT_NEAR(v, flat.luma[0], 1);
    const Frame board = Render(sim::SceneKind::Checkerboard);
    EXPECT_GT(std::abs(At(board, 10, 10) - At(board, 11, 10)), 40);
    EXPECT_NEAR(At(board, 10, 10), At(board, 11, 11), 2);
    const Frame window = Render(sim::SceneKind::Window);
    EXPECT_GT(At(window, 22, 7), 8 * At(window, 5, 20));
    const Frame high = Render(sim::SceneKind::HighKey);
    const Frame chart = Render(sim::SceneKind::Chart);
    uint32_t high_min = 255, chart_min = 255;
    for (size_t k = 0; k < high.luma.size(); ++k)
    {
        high_min = std::min<uint32_t>(high_min, high.luma[k]);
        chart_min = std::min<uint32_t>(chart_min, chart.luma[k]);
    }
    EXPECT_GT(high_min, 2 * chart_min + 20);
    // The low chart's grey row sits under its colour row, left of it the background.
    const Frame low = Render(sim::SceneKind::LowChart);
    EXPECT_GT(At(low, 14, 19), At(low, 24, 19) + 40); // white against black
    EXPECT_NEAR(At(low, 5, 22), At(low, 8, 22), 2);   // plain background
}

// A module mounted turned by half a turn sees the scene upside down: pixel (x, y) of its frame shows what the upright
// module shows at (w - 1 - x, h - 1 - y), in the colour of its own place in the pattern. Without shading or noise a
// sample of the turned frame is the upright frame's sample of the same colour next to the opposite place, but for
// the few at the scene's edges; a frame not turned, or turned without keeping the pattern's colours, misses on the
// patches or on every red and blue sample (half of them or more). Every way of rendering (the bar drawn over a still
// response, a defocused frame, faces, the 4 x 4 pattern on sizes that are not a multiple of it) keeps it.
TEST(SimScenes, AModuleMountedTurnedSeesTheSceneTurned)
{
    struct Case
    {
        const char *what;
        uint32_t w, h;
        sim::SceneKind scene;
        int32_t lens; // the sharp position is 500
        uint32_t faces;
        bool rgbir;
        int share; // at most one sample in `share` is missed (the blurred edges' slopes miss more)
    };
    const Case cases[] = {
        {"chart, bar drawn over", 256, 144, sim::SceneKind::Chart, 500, 0, false, 50},
        {"chart defocused", 256, 144, sim::SceneKind::Chart, 400, 0, false, 8},
        {"faces", 256, 144, sim::SceneKind::Chart, 500, 2, false, 50},
        {"4x4 pattern, sizes off it", 258, 146, sim::SceneKind::Chart, 500, 0, true, 50},
    };
    for (const Case &c : cases)
    {
        sim::SensorSettings s;
        s.scene = c.scene;
        s.faces = c.faces;
        s.lens_position = c.lens;
        s.read_noise = 0;
        s.shot_noise = false;
        s.falloff = false;
        s.exposure_us = 5000;
        const sim::SensorLayout layout = c.rgbir ? sim::RgbIr4x4Layout() : sim::GrbgLayout();
        std::vector<uint16_t> upright(size_t(c.w) * c.h), turned(upright.size()), still(upright.size());
        sim::SensorRenderer a, b, d;
        ASSERT_TRUE(a.Render(layout, s, c.w, c.h, 7, upright.data(), c.w)) << c.what;
        sim::SensorSettings t = s;
        t.mount_quarters = 2;
        ASSERT_TRUE(b.Render(layout, t, c.w, c.h, 7, turned.data(), c.w)) << c.what;
        ASSERT_TRUE(d.Render(layout, s, c.w, c.h, 7, still.data(), c.w)) << c.what;
        const auto kind = [&](uint32_t x, uint32_t y) { return (y % 4) * 4 + x % 4; };
        int missed = 0, unturned = 0;
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
            {
                const int ox = static_cast<int>(c.w - 1 - x), oy = static_cast<int>(c.h - 1 - y);
                bool found = false;
                for (int dy = -2; dy <= 2 && !found; ++dy)
                    for (int dx = -2; dx <= 2 && !found; ++dx)
                    {
                        const int ux = ox + dx, uy = oy + dy;
                        if (ux < 0 || uy < 0 || ux >= static_cast<int>(c.w) || uy >= static_cast<int>(c.h))
                            continue;
                        const int here = kind(x, y), there = kind(ux, uy);
                        if (layout.kind[here] != layout.kind[there] ||
                            layout.sensitivity[here] != layout.sensitivity[there])
                            continue;
                        found = std::abs(int(turned[size_t(y) * c.w + x]) - int(upright[size_t(uy) * c.w + ux])) <= 2;
                    }
                missed += found ? 0 : 1;
                unturned += turned[size_t(y) * c.w + x] == still[size_t(y) * c.w + x] ? 0 : 1;
            }
        EXPECT_LT(missed * c.share, static_cast<int>(c.w * c.h)) << c.what << ": " << missed << " samples";
        EXPECT_GT(unturned * 4, static_cast<int>(c.w * c.h)) << c.what << ": the frame was not turned";
    }
}

// The shading belongs to the array, not to the scene: a turned module's samples are shaded by the gain of the
// place they land on, in their own channel (Gr on even rows, R, B, Gb on odd rows).
TEST(SimScenes, AModuleMountedTurnedKeepsItsShadingOnTheArray)
{
    constexpr uint32_t kW = 128, kH = 96;
    sim::SensorSettings s;
    s.scene = sim::SceneKind::Flat;
    s.read_noise = 0;
    s.shot_noise = false;
    s.mount_quarters = 2;
    s.exposure_us = 5000;
    sim::SensorSettings shaded = s;
    shaded.channel_shading.width = shaded.channel_shading.height = 2;
    for (int ch = 0; ch < 4; ++ch)
        shaded.channel_shading.gain[ch] = {1.0, 1.1 + 0.1 * ch, 1.5, 2.0 - 0.2 * ch};
    s.falloff = false;
    std::vector<uint16_t> plain(size_t(kW) * kH), lens(plain.size());
    sim::SensorRenderer a, b;
    ASSERT_TRUE(a.Render(sim::GrbgLayout(), s, kW, kH, 1, plain.data(), kW));
    ASSERT_TRUE(b.Render(sim::GrbgLayout(), shaded, kW, kH, 1, lens.data(), kW));
    for (const auto &[x, y] : {std::pair{2u, 2u}, std::pair{125u, 2u}, std::pair{3u, 93u}, std::pair{124u, 95u},
                               std::pair{64u, 49u}, std::pair{1u, 0u}, std::pair{0u, 1u}})
    {
        const int channel = (x % 2 == 1 && y % 2 == 0) ? 1 : (x % 2 == 0 && y % 2 == 1) ? 2 : y % 2 == 0 ? 0 : 3;
        const double gain = shaded.channel_shading.At(channel, (x + 0.5) / kW, (y + 0.5) / kH);
        const double above = plain[size_t(y) * kW + x] - double(sim::kBlackLevel);
        EXPECT_NEAR(above / gain + sim::kBlackLevel, lens[size_t(y) * kW + x], 1.0) << x << "," << y;
    }
}

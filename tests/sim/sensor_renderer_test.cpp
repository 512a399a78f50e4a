// The sensor renderer's raw frames pinned to the bit: each road the renderer takes (the module's channel shading,
// the module mounted turned, the lens' own falloff, none, faces, patches over the bar, a defocused lens, a scene of
// many distinct rows, the RGB-IR pattern with its leak, a frame laid out over a band of the array) over several
// frames, on one row thread and on several, by a fresh renderer and by one that rendered other configurations first.
#include "sim/sensormodel/sim_sensor_model.h"
#include "tests/result_digest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// A lens's shading on a grid of knots, rising towards the corners, a little more in red and blue.
sim::ChannelShading Shading()
{
    sim::ChannelShading shading;
    shading.width = 17;
    shading.height = 13;
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t y = 0; y < shading.height; ++y)
            for (uint32_t x = 0; x < shading.width; ++x)
            {
                const double u = x / 8.0 - 1.0, v = y / 6.0 - 1.0;
                const double k = c == 1 || c == 2 ? 0.7 : 0.6;
                shading.gain[c].push_back(1.0 + k * (u * u + v * v) / 2);
            }
    return shading;
}

struct Case
{
    const char *what;
    uint32_t w, h;
    sim::SensorSettings settings;
    sim::SensorLayout layout;
    std::vector<uint32_t> frames;
    uint64_t digest; // of every frame's samples in turn
};

sim::SensorSettings Module(bool turned)
{
    sim::SensorSettings s;
    s.channel_shading = Shading();
    s.mount_quarters = turned ? 2 : 0;
    return s;
}

sim::SensorSettings WithFaces(sim::SensorSettings s, uint32_t faces)
{
    s.faces = faces;
    return s;
}

// The lens `steps` from focus.
sim::SensorSettings Defocused(sim::SensorSettings s, int32_t steps)
{
    s.lens_position = s.focus_position + steps;
    return s;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    const sim::SensorLayout grbg = sim::GrbgLayout();
    cases.push_back({"module turned", 2048, 1152, Module(true), grbg, {0, 1, 2, 9}, 0xa0aacdabbda4def4ull});
    cases.push_back({"module upright", 2048, 1152, Module(false), grbg, {0, 3}, 0x50a708626fa3c3dbull});
    {
        sim::SensorSettings s;
        cases.push_back({"lens falloff", 1024, 768, s, grbg, {0, 1}, 0xcb06f819c076411full});
        s.falloff = false;
        cases.push_back({"no falloff", 1024, 768, s, grbg, {0, 1}, 0x81d25878ab4d592dull});
    }
    {
        sim::SensorSettings s = Module(true);
        s.faces = 3;
        cases.push_back({"faces", 2048, 1152, s, grbg, {0, 1, 2, 40}, 0x2e3fc602694fbe04ull});
        s.faces = 4;
        s.scene_top = 192;
        s.scene_rows = 1152;
        cases.push_back({"faces over a band", 2048, 1536, s, grbg, {5, 6}, 0xea4d22afd289edd8ull});
    }
    {
        sim::SensorSettings s = Module(false);
        s.patches.push_back({0.3, 0.62, 0.45, 0.8, {0.5, 0.2, 0.1}});
        cases.push_back({"patches over the bar", 1024, 768, s, grbg, {0, 1, 2}, 0xf9dba15ccff4d807ull});
    }
    {
        sim::SensorSettings s = Module(true);
        s.lens_position = s.focus_position - 200;
        cases.push_back({"defocused", 2048, 1152, s, grbg, {0, 1, 2}, 0xfb958b19a1e97c8dull});
        s.scene_top = 96;
        s.scene_rows = 576;
        cases.push_back({"defocused over a band", 1024, 768, s, grbg, {3, 4}, 0x3687f43e60bd4139ull});
        s = Module(false);
        s.lens_position = s.focus_position + 60;
        s.faces = 2;
        cases.push_back({"defocused faces", 1024, 768, s, grbg, {0, 1}, 0xe139784a87cced55ull});
    }
    {
        sim::SensorSettings s = Module(true);
        s.scene = sim::SceneKind::Texture;
        cases.push_back({"texture", 1024, 768, s, grbg, {0, 1}, 0xe918a69798bb6902ull});
        s.scene = sim::SceneKind::Portrait;
        s.faces = 1;
        cases.push_back({"portrait with a face", 1024, 768, s, grbg, {0, 1}, 0x2978131e75bb8369ull});
    }
    {
        sim::SensorSettings s;
        cases.push_back({"rgb-ir", 1024, 768, s, sim::RgbIr4x4Layout(), {0, 1}, 0xd6f57f5b77fc47eaull});
        s.lens_position = s.focus_position - 100;
        cases.push_back({"rgb-ir defocused", 1024, 768, s, sim::RgbIr4x4Layout(), {0, 1}, 0xdd3961b33d436719ull});
    }
    {
        sim::SensorSettings s = Module(true);
        s.lens_position = s.focus_position - 200;
        cases.push_back({"odd width defocused", 1023, 767, s, grbg, {0, 1}, 0x42ed568917ff714eull});
        s = Module(true);
        s.faces = 1;
        cases.push_back({"odd width faces", 1021, 765, s, grbg, {0, 1}, 0x09488bd80d6ef043ull});
        s = Module(true);
        s.scene_top = 192;
        s.scene_rows = 1152;
        cases.push_back({"module over a band", 2048, 1536, s, grbg, {0, 1, 2}, 0x0e48de102dc1f932ull});
        s = Module(true);
        s.scene = sim::SceneKind::Document;
        cases.push_back({"document", 1024, 768, s, grbg, {0, 1}, 0x5e8176f875385819ull});
        s = Module(false);
        s.scene = sim::SceneKind::Flat;
        s.faces = 4;
        cases.push_back({"flat with four faces", 1024, 768, s, grbg, {0, 1, 30}, 0x33d0db52291602ddull});
        s = Module(true);
        s.scene = sim::SceneKind::Dim;
        cases.push_back({"dim rgb-ir", 1024, 768, s, sim::RgbIr4x4Layout(), {0, 1}, 0x74b41f52c890e0bfull});
        // Faces move by a share of their size from frame to frame, and round their path over 120 frames.
        s = Module(true);
        s.lens_position = s.focus_position - 150;
        s.faces = 3;
        s.scene_top = 96;
        s.scene_rows = 576;
        cases.push_back(
            {"defocused faces over a band", 1024, 768, s, grbg, {0, 1, 2, 30, 31, 61, 62, 119}, 0xa4f0d849ea671696ull});
        s = Module(false);
        s.lens_position = s.focus_position + 100;
        s.faces = 1;
        s.scene = sim::SceneKind::Portrait;
        cases.push_back({"defocused portrait with a face", 1024, 768, s, grbg, {0, 1, 45, 46}, 0x423c12501e538a5aull});
    }
    return cases;
}

uint64_t Digest(sim::SensorRenderer &renderer, const Case &c)
{
    ResultDigest digest;
    std::vector<uint16_t> raw(static_cast<size_t>(c.w) * c.h);
    for (const uint32_t frame : c.frames)
    {
        EXPECT_TRUE(renderer.Render(c.layout, c.settings, c.w, c.h, frame, raw.data(), c.w)) << c.what;
        digest.Add(raw.data(), raw.size() * sizeof(uint16_t));
    }
    return digest.h;
}

TEST(SensorRenderer, FramesPinnedOnEveryRoad)
{
    for (const Case &c : Cases())
    {
        sim::SensorRenderer one;
        one.SetThreads(1);
        EXPECT_EQ(Digest(one, c), c.digest) << c.what;
        sim::SensorRenderer many;
        EXPECT_EQ(Digest(many, c), c.digest) << c.what;
    }
}

// One renderer through every configuration in turn, twice: what it keeps of one never shows in another's frames.
TEST(SensorRenderer, AConfigurationKeepsNothingOfTheLast)
{
    const std::vector<Case> cases = Cases();
    sim::SensorRenderer renderer;
    for (int pass = 0; pass < 2; ++pass)
        for (const Case &c : cases)
            EXPECT_EQ(Digest(renderer, c), c.digest) << c.what << ", pass " << pass;
    // A frame as high as the last and wider, then narrower: each as a fresh renderer renders it.
    sim::SensorRenderer again;
    for (const uint32_t w : {320u, 1280u, 640u})
    {
        const Case c{"chart", w, 480, Module(true), sim::GrbgLayout(), {0, 1}, 0};
        sim::SensorRenderer fresh;
        EXPECT_EQ(Digest(again, c), Digest(fresh, c)) << w;
    }
}

// The frames the 3A statistics take, their noise drawn in sequence.
TEST(SensorRenderer, SequentialNoiseFramesPinned)
{
    struct Frames
    {
        const char *what;
        sim::SensorSettings settings;
        uint64_t digest;
    };
    const Frames cases[] = {{"module turned", Module(true), 0xf55afabdfe43ca52ull},
                            {"faces", WithFaces(Module(true), 2), 0x7c771296199dd264ull},
                            {"defocused", Defocused(Module(false), 150), 0x63aa0afca9b29cdaull}};
    for (const Frames &c : cases)
    {
        ResultDigest digest;
        for (const uint32_t frame : {0u, 1u, 2u})
        {
            sim::RawFrame raw;
            ASSERT_TRUE(sim::RenderRawFrame(sim::GrbgLayout(), c.settings, 640, 480, frame, &raw)) << c.what;
            digest.Add(raw.pixels.data(), raw.pixels.size() * sizeof(uint16_t));
        }
        EXPECT_EQ(digest.h, c.digest) << c.what;
    }
}

// What the renderer keeps between frames, against the float per sample a whole response would take: a sharp chart
// (with its bar or its faces) keeps its kinds of row and the shading's knot rows, under a sample's byte; a defocused
// one its coded response and the strips it blurs in, under the whole response.
TEST(SensorRenderer, KeepsLessThanAWholeResponse)
{
    constexpr uint32_t kW = 2048, kH = 1536;
    struct Kept
    {
        const char *what;
        sim::SensorSettings settings;
        size_t limit;
    };
    const size_t samples = static_cast<size_t>(kW) * kH;
    const Kept cases[] = {{"chart", Module(true), samples},
                          {"faces", WithFaces(Module(true), 4), samples},
                          {"defocused", Defocused(Module(true), -200), 4 * samples}};
    std::vector<uint16_t> raw(samples);
    for (const Kept &c : cases)
    {
        sim::SensorRenderer renderer;
        for (const uint32_t frame : {0u, 1u})
            ASSERT_TRUE(renderer.Render(sim::GrbgLayout(), c.settings, kW, kH, frame, raw.data(), kW)) << c.what;
        EXPECT_LT(renderer.KeptBytes(), c.limit) << c.what;
        EXPECT_GT(renderer.KeptBytes(), 0u) << c.what;
        renderer.Release();
        EXPECT_EQ(renderer.KeptBytes(), 0u) << c.what;
    }
}
} // namespace

namespace
{
// The faces scene's frames as the streaming camera renders them (a sharp module frame of the whole array, the scene
// laid out over its 16:9 band), several renderers at once each on its own thread and sharing the row threads, in
// orders of their own: every frame byte for byte the one a renderer renders alone on one row thread.
TEST(SensorRenderer, FacesFramesRenderedTogetherEqualThoseRenderedAlone)
{
    constexpr uint32_t kW = 2048, kH = 1536;
    sim::SensorSettings s = Module(false);
    s.faces = 2;
    s.scene_top = 192;
    s.scene_rows = 1152;
    const std::vector<uint32_t> frames = {0, 1, 2, 3, 4, 5, 20, 21, 40, 41};
    const size_t samples = static_cast<size_t>(kW) * kH;
    std::vector<uint64_t> alone;
    {
        sim::SensorRenderer renderer;
        renderer.SetThreads(1);
        std::vector<uint16_t> raw(samples);
        for (const uint32_t frame : frames)
        {
            ASSERT_TRUE(renderer.Render(sim::GrbgLayout(), s, kW, kH, frame, raw.data(), kW));
            ResultDigest digest;
            digest.Add(raw.data(), raw.size() * sizeof(uint16_t));
            alone.push_back(digest.h);
        }
    }
    // Each renderer its own order: forwards, backwards, and every other frame twice over.
    constexpr uint32_t kRenderers = 4;
    std::vector<std::vector<std::pair<size_t, uint64_t>>> seen(kRenderers);
    std::vector<std::thread> threads;
    for (uint32_t r = 0; r < kRenderers; ++r)
        threads.emplace_back([&, r] {
            sim::SensorRenderer renderer;
            std::vector<uint16_t> raw(samples);
            std::vector<size_t> order;
            for (size_t i = 0; i < frames.size(); ++i)
                order.push_back(r % 2 == 0 ? i : frames.size() - 1 - i);
            if (r >= 2)
                for (size_t i = 0; i < frames.size(); i += 2)
                    order.push_back(i);
            for (size_t n = 0; n < order.size(); ++n)
            {
                const size_t i = order[n];
                // The last renderer lets go of what it keeps now and then, as the camera does when a session ends.
                if (r == kRenderers - 1 && n % 3 == 2)
                    renderer.Release();
                if (!renderer.Render(sim::GrbgLayout(), s, kW, kH, frames[i], raw.data(), kW))
                    return;
                ResultDigest digest;
                digest.Add(raw.data(), raw.size() * sizeof(uint16_t));
                seen[r].emplace_back(i, digest.h);
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (uint32_t r = 0; r < kRenderers; ++r)
    {
        EXPECT_EQ(seen[r].size(), r >= 2 ? frames.size() + (frames.size() + 1) / 2 : frames.size()) << r;
        for (const auto &[i, h] : seen[r])
            EXPECT_EQ(h, alone[i]) << "renderer " << r << ", frame " << frames[i];
    }
}
} // namespace

// How the ISP model and the sensor renderer walk a frame's rows: a frame split over threads comes out as it does on
// one, and a scaler that skips most quad rows takes the rows its taps name, luma and chroma each their own.
#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<uint8_t> RunNv12(const std::vector<uint16_t> &raw, uint32_t rw, uint32_t rh, const sim::IspParams &p,
                             uint32_t w, uint32_t h, uint32_t threads)
{
    std::vector<uint8_t> nv12(static_cast<size_t>(w) * h * 3 / 2, 0);
    const sim::IspRawFrame in{raw.data(), rw, rh, static_cast<size_t>(rw) * 2};
    const sim::IspNv12Frame out{nv12.data(), w, nv12.data() + static_cast<size_t>(w) * h, w, w, h};
    EXPECT_EQ(sim::IspStatus::Ok, sim::RunIsp(in, p, out, threads));
    return nv12;
}

TEST(IspRows, SeveralThreadsMakeTheFrameOneThreadMakes)
{
    // The binned mode's raw frame of the chart, up to 1080p: large enough for the rows to be split.
    constexpr uint32_t kRw = 2048, kRh = 1152, kW = 1920, kH = 1080;
    std::vector<uint16_t> raw(static_cast<size_t>(kRw) * kRh);
    sim::SensorRenderer renderer;
    ASSERT_TRUE(renderer.Render(sim::GrbgLayout(), sim::SensorSettings{}, kRw, kRh, 3, raw.data(), kRw));
    const sim::IspParams p = sim::DefaultIspParams(kRw, kRh);
    const std::vector<uint8_t> one = RunNv12(raw, kRw, kRh, p, kW, kH, 1);
    for (uint32_t threads : {2u, 4u})
        EXPECT_EQ(one, RunNv12(raw, kRw, kRh, p, kW, kH, threads)) << threads << " threads";
}

TEST(IspRows, AFarDownScaleTakesTheQuadRowsItsTapsName)
{
    // 32 quad rows onto 4 luma rows (taps between quad rows 3|4, 11|12, 19|20, 27|28) and 2 chroma rows (7|8,
    // 23|24): the chroma rows' quads are pure red, every other quad a 0.6 grey. Luma sees only grey, chroma only red.
    constexpr uint32_t kRw = 8, kRh = 64;
    std::vector<uint16_t> raw(static_cast<size_t>(kRw) * kRh);
    for (uint32_t qy = 0; qy < kRh / 2; ++qy)
    {
        const bool red = qy == 7 || qy == 8 || qy == 23 || qy == 24;
        for (uint32_t x = 0; x < kRw; ++x)
        {
            // GRBG: Gr R on even rows, B Gb on odd rows.
            raw[(2 * qy) * kRw + x] = red ? (x % 2 == 1 ? 600 : 0) : 600;
            raw[(2 * qy + 1) * kRw + x] = red ? 0 : 600;
        }
    }
    sim::IspParams p;
    p.black.black = {0, 0, 0, 0};
    p.black.white = 1000;
    p.curve.points = {0.0f, 1.0f};
    constexpr uint32_t kW = 2, kH = 4;
    const std::vector<uint8_t> nv12 = RunNv12(raw, kRw, kRh, p, kW, kH, 1);
    for (uint32_t i = 0; i < kW * kH; ++i)
        EXPECT_EQ(147, nv12[i]) << "luma sample " << i;
    // Pure red at 0.6: Cb 113, Cr 195.
    for (uint32_t pair = 0; pair < kH / 2; ++pair)
    {
        EXPECT_EQ(113, nv12[kW * kH + pair * kW]) << "chroma row " << pair;
        EXPECT_EQ(195, nv12[kW * kH + pair * kW + 1]) << "chroma row " << pair;
    }
}

TEST(SensorRows, SeveralThreadsRenderTheFrameOneThreadRenders)
{
    constexpr uint32_t kW = 2048, kH = 1152;
    sim::SensorSettings s;
    s.scene = sim::SceneKind::Chart;
    std::vector<uint16_t> one(static_cast<size_t>(kW) * kH), several(one.size());
    sim::SensorRenderer single, split;
    single.SetThreads(1);
    split.SetThreads(4);
    for (uint32_t frame : {0u, 7u})
    {
        ASSERT_TRUE(single.Render(sim::GrbgLayout(), s, kW, kH, frame, one.data(), kW));
        ASSERT_TRUE(split.Render(sim::GrbgLayout(), s, kW, kH, frame, several.data(), kW));
        EXPECT_EQ(one, several) << "frame " << frame;
    }
}
} // namespace

namespace
{
uint64_t Fnv(const std::vector<uint16_t> &samples)
{
    uint64_t h = 1469598103934665603ull;
    for (uint16_t v : samples)
        h = (h ^ v) * 1099511628211ull;
    return h;
}

enum class Layout
{
    Grbg,
    DualSet,
    RgbIr2x2,
    RgbIr4x4
};

sim::SensorLayout MakeLayout(Layout l)
{
    switch (l)
    {
    case Layout::DualSet:
        return sim::DualSetGrbgLayout();
    case Layout::RgbIr2x2:
        return sim::RgbIr2x2Layout();
    case Layout::RgbIr4x4:
        return sim::RgbIr4x4Layout();
    default:
        return sim::GrbgLayout();
    }
}

// Frames the renderer is pinned on: defocused and nearer-object frames of odd and even sizes, every layout, the
// module's shading, a patch, faces, the sequential noise and no falloff, each rendered for frames 0, 1, 2 and 7 by one
// renderer in turn. The digests are of the frames as the renderer has always made them.
struct PinnedRender
{
    const char *name;
    uint32_t w, h;
    int32_t lens;
    int32_t near_focus; // -1: no nearer object
    bool sequential;
    Layout layout;
    bool shading, patch;
    uint32_t faces;
    bool falloff;
    uint64_t digest[4];
};

sim::SensorSettings PinnedSettings(const PinnedRender &c)
{
    sim::SensorSettings s;
    s.lens_position = c.lens;
    s.falloff = c.falloff;
    if (c.near_focus >= 0)
    {
        s.near_focus_position = c.near_focus;
        s.near_area[0] = 0.2;
        s.near_area[1] = 0.3;
        s.near_area[2] = 0.6;
        s.near_area[3] = 0.7;
    }
    if (c.shading)
    {
        s.channel_shading.width = 5;
        s.channel_shading.height = 4;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 20; ++i)
                s.channel_shading.gain[k].push_back(1.0 + 0.05 * i + 0.1 * k);
    }
    if (c.patch)
        s.patches.push_back({0.3, 0.6, 0.5, 0.8, {0.4, 0.3, 0.2}});
    s.faces = c.faces;
    return s;
}

constexpr PinnedRender kPinned[] = {
    {"defocused, odd size, two sets", 333, 217, 420, -1, false, Layout::DualSet, false, false, 0, true,
     {0xf2dd950f75791b2aull, 0x0cfbcffe03758703ull, 0xbf7dd55708913e8eull, 0x2222e8adee7cdbcfull}},
    {"nearer object, RGB-IR 2x2", 640, 480, 300, 380, false, Layout::RgbIr2x2, false, false, 0, true,
     {0x755d9e7064876860ull, 0x32be6b6c915d52a1ull, 0x222f673679016571ull, 0xf37f930801b6d00cull}},
    {"nearer object sharp, RGB-IR 4x4", 300, 200, 520, 500, false, Layout::RgbIr4x4, false, false, 0, true,
     {0xd72f92b158f53eafull, 0x22d7b7ef2e5d48e2ull, 0xdee6169e7e415833ull, 0x313edffea30856f6ull}},
    {"defocused, sequential noise", 320, 240, 380, -1, true, Layout::Grbg, false, false, 0, true,
     {0xcc53eccaec62ac8dull, 0x3808f1cd54386f33ull, 0x833123030f9df92bull, 0x9fbc4232b109f6e5ull}},
    {"sharp, sequential noise, RGB-IR 4x4", 320, 240, 500, -1, true, Layout::RgbIr4x4, false, false, 0, true,
     {0x6d5b3dd6e9ecfaf6ull, 0x79c9a55c235ef0b1ull, 0x29df1b8600c713b7ull, 0xca8595a89783faceull}},
    {"defocused with the module's shading", 641, 359, 350, -1, false, Layout::Grbg, true, false, 0, true,
     {0xdd7dc227fd2232a3ull, 0xa1ad8cfe941ec462ull, 0xcf55888c9261518dull, 0xaa68a0493b7f4acfull}},
    {"defocused with a patch", 500, 300, 200, -1, false, Layout::Grbg, false, true, 0, true,
     {0x0232123be1f2128aull, 0x61b82842ce9f30ecull, 0x630f1a430ff7d095ull, 0xd449252349255ddbull}},
    {"defocused with faces", 640, 360, 450, -1, false, Layout::Grbg, false, false, 2, true,
     {0x38c752c9021595acull, 0x1ad1a64830cbf041ull, 0x8c925ad566491f80ull, 0x31b231fcc48e0e60ull}},
    {"defocused without falloff", 400, 300, 100, -1, false, Layout::Grbg, false, false, 0, false,
     {0x14343a57ea60c318ull, 0x0076615686da54dfull, 0xf92b58cc151eed18ull, 0x84a90d1d58128f78ull}},
    {"defocused, 3 x 3", 3, 3, 200, -1, false, Layout::Grbg, false, false, 0, true,
     {0x886e58854f780328ull, 0x6817ec7304211856ull, 0x22fcdf93c1fd0423ull, 0x74e01ff58d5ac071ull}},
    {"sharp, odd size, two sets", 333, 217, 500, -1, false, Layout::DualSet, false, false, 0, true,
     {0x9f8c06aad2790fb4ull, 0x1dddeea5bc225b2dull, 0x4e48b0389367c799ull, 0x0f59733c71bd5305ull}},
    {"defocused, the binned mode", 2048, 1152, 300, -1, false, Layout::Grbg, false, false, 0, true,
     {0x2d8c724577d3ebc7ull, 0x714b0a01480e4c52ull, 0x1d817d0f4e2c49feull, 0x880a66107d2fc98eull}},
};

TEST(SensorRows, PinnedFramesComeOutBitForBitOnOneThreadAndOnSeveral)
{
    for (const PinnedRender &c : kPinned)
        for (uint32_t threads : {1u, 8u})
        {
            const sim::SensorSettings s = PinnedSettings(c);
            sim::SensorRenderer renderer;
            renderer.SetSequentialNoise(c.sequential);
            renderer.SetThreads(threads);
            std::vector<uint16_t> frame(static_cast<size_t>(c.w) * c.h);
            const uint32_t frames[4] = {0, 1, 2, 7};
            for (int i = 0; i < 4; ++i)
            {
                ASSERT_TRUE(renderer.Render(MakeLayout(c.layout), s, c.w, c.h, frames[i], frame.data(), c.w));
                EXPECT_EQ(c.digest[i], Fnv(frame)) << c.name << ", frame " << frames[i] << ", " << threads
                                                   << " threads";
            }
        }
}

TEST(SensorRows, ARendererMovingBetweenSizesAndFocusRendersAsAFreshOne)
{
    // What a renderer keeps for one frame size and focus (its falloff, its planes, its static response) never
    // shows in a frame of another.
    struct Step
    {
        uint32_t w, h;
        int32_t lens;
    };
    const Step steps[] = {{640, 360, 500}, {641, 359, 300}, {640, 360, 300}, {640, 360, 500}, {641, 359, 500}};
    sim::SensorRenderer kept;
    for (uint32_t frame = 0; frame < std::size(steps); ++frame)
    {
        const Step &step = steps[frame];
        sim::SensorSettings s;
        s.lens_position = step.lens;
        std::vector<uint16_t> a(static_cast<size_t>(step.w) * step.h), b(a.size());
        sim::SensorRenderer fresh;
        ASSERT_TRUE(kept.Render(sim::GrbgLayout(), s, step.w, step.h, frame, a.data(), step.w));
        ASSERT_TRUE(fresh.Render(sim::GrbgLayout(), s, step.w, step.h, frame, b.data(), step.w));
        EXPECT_EQ(a, b) << step.w << " x " << step.h << ", lens " << step.lens;
    }
}
} // namespace

namespace
{
TEST(SensorRows, TheFourKModesFrameExposedOnItsThreadsIsTheOneThreadsFrame)
{
    // The 16:9 mode is large enough for its exposure, not only its static scene, to be split over threads.
    constexpr uint32_t kW = 4096, kH = 2304;
    std::vector<uint16_t> one(static_cast<size_t>(kW) * kH), several(one.size());
    sim::SensorRenderer single, split;
    single.SetThreads(1);
    for (uint32_t frame : {0u, 7u})
    {
        ASSERT_TRUE(single.Render(sim::GrbgLayout(), sim::SensorSettings{}, kW, kH, frame, one.data(), kW));
        ASSERT_TRUE(split.Render(sim::GrbgLayout(), sim::SensorSettings{}, kW, kH, frame, several.data(), kW));
        EXPECT_EQ(one, several) << "frame " << frame;
    }
}
} // namespace

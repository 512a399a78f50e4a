// How the ISP model and the sensor renderer walk a frame's rows: a frame split over threads comes out as it does on
// one, and a scaler that reduces a frame far takes every row under its taps.
#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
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

// Frames the model is pinned on, each as the model has always made it: the scales of the record and preview roads
// (taps of two to five samples), a far reduction (more taps than the vector filter takes), an enlargement, widths
// that leave a tail past the last whole group of eight (of a scale far from one and of one just under it), a frame
// driven past white and one with neither shading nor a curve beyond a line, the reductions by about two and four of the
// whole array's band onto 1080p (with tails past the groups, and exactly two) and by about three and six; both codings,
// on one thread and on four.
struct PinnedIsp
{
    const char *name;
    uint32_t rw, rh, w, h;
    float exposure;
    bool defaults;
    uint64_t digest[2]; // video, still
};

constexpr PinnedIsp kPinnedIsp[] = {
    {"the 4K mode's scale", 1024, 576, 960, 540, 1, true, {0xb585c4f501239c3full, 0xf501d3282774bfb4ull}},
    {"the binned mode onto 720p", 2048, 1152, 1280, 720, 1, true, {0xb24d5cd48ab8933full, 0xdb47646666bf8659ull}},
    {"a far reduction", 2048, 1152, 640, 360, 1, true, {0x4e9eadc4db3f5972ull, 0xcedeee4e2d9edb7cull}},
    {"an enlargement", 320, 180, 640, 360, 1, true, {0xf818e25bc210aa13ull, 0x3e580fd15ce0964eull}},
    {"tails past the groups", 1000, 600, 714, 402, 1, true, {0x421467548a1fb102ull, 0xd155da31aa22fc0full}},
    {"a scale just under one, its chroma past the groups",
     1000,
     562,
     998,
     560,
     1,
     true,
     {0xac90d88c94c95d4bull, 0xbbab7aa836a9fbdfull}},
    {"past white", 1024, 576, 960, 540, 3, true, {0xe236c792ee6c547bull, 0x28cb50ee001451d4ull}},
    {"no shading, a straight curve", 1024, 576, 1018, 572, 1, false, {0x390748ccdca1549bull, 0x1498f2c3ce2112e1ull}},
    // Reductions by about two in luma and four in chroma, as the 1080p road's band of the whole array takes: groups
    // of eight outputs whose first taps stand two (four) samples apart, some one or two further.
    {"the band's reduction", 1024, 576, 480, 270, 1, true, {0xe5d8bcb55547fcf0ull, 0x72ad1141b37e5a81ull}},
    {"the band's, tails, odd pairs", 1026, 578, 482, 272, 1, true, {0xb12e5edbd2151ca3ull, 0xc4abe1aa035a2294ull}},
    {"a reduction by two exactly", 1024, 576, 512, 288, 1, true, {0x5fc47486b34f1ce6ull, 0x377d112cf6b643a2ull}},
    {"luma taps two further", 1006, 574, 446, 250, 1, true, {0x2c1dc2df211e17beull, 0x5cbeb541e4d3a24cull}},
    // About three in luma and six in chroma (the far reduction's scale), with tails, and about six in luma.
    {"three and six, with tails", 1030, 582, 322, 182, 1, true, {0x1fc3b6e45f045196ull, 0x657a2610eacfd976ull}},
    {"about six in luma", 1022, 576, 166, 94, 1, true, {0x58d53bf47f12f1f7ull, 0xfa27555aed64b497ull}},
    // Scales between one and two: groups of eight outputs whose first taps stand one sample apart, some up to two and
    // three further, with tails past the groups; the last with chroma taps three further than two apart.
    {"one apart, two further", 1000, 600, 782, 470, 1, true, {0x13d86b7cba7ebb3cull, 0x1bf6eb45ed456f33ull}},
    {"one apart, three further", 1036, 584, 740, 418, 1, true, {0xeceee2ada5c766f8ull, 0x60a5367d2e0deafeull}},
    {"chroma three further", 1030, 580, 858, 484, 1, true, {0x1e53fa7c424b186cull, 0xab280844228aa464ull}},
    // The 4K mode's scale on a row whose groups end part of the way through the fifteen groups their weights repeat
    // over, with a tail past them.
    {"repeating weights cut short", 1088, 612, 1020, 574, 1, true, {0x926cee715253712cull, 0xf7a972395ce42dfcull}},
};

uint64_t Fnv8(const std::vector<uint8_t> &bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t v : bytes)
        h = (h ^ v) * 1099511628211ull;
    return h;
}

// Every pinned frame in both codings on each count of threads, as the model has always made it; `form` names the run.
void ExpectPinnedFrames(std::initializer_list<uint32_t> thread_counts, const char *form)
{
    sim::SensorRenderer renderer;
    for (const PinnedIsp &c : kPinnedIsp)
    {
        std::vector<uint16_t> raw(static_cast<size_t>(c.rw) * c.rh);
        ASSERT_TRUE(renderer.Render(sim::GrbgLayout(), sim::SensorSettings{}, c.rw, c.rh, 5, raw.data(), c.rw));
        sim::IspParams p = c.defaults ? sim::DefaultIspParams(c.rw, c.rh) : sim::IspParams{};
        if (!c.defaults)
            p.curve.points = {0.0f, 1.0f};
        p.white_balance.exposure = c.exposure;
        for (uint32_t coding = 0; coding < 2; ++coding)
        {
            p.coding = coding == 0 ? sim::IspCoding::Video709 : sim::IspCoding::Still601Full;
            for (uint32_t threads : thread_counts)
                EXPECT_EQ(c.digest[coding], Fnv8(RunNv12(raw, c.rw, c.rh, p, c.w, c.h, threads)))
                    << c.name << ", coding " << coding << ", " << threads << " threads" << form;
        }
    }
}

TEST(IspRows, PinnedFramesComeOutBitForBitInBothCodingsOnOneThreadAndOnSeveral)
{
    ExpectPinnedFrames({1u, 4u}, "");
}

// The same frames with the model's lanes capped, so that each narrower form of its vector passes runs on a machine that
// has wider ones: every form gives the widest one's bits.
TEST(IspRows, PinnedFramesComeOutBitForBitInEveryFormOfTheLanes)
{
    struct Restore
    {
        ~Restore()
        {
            sim::SetIspLanes(sim::IspLanes::Widest);
        }
    } restore;
    sim::SetIspLanes(sim::IspLanes::Wide);
    ExpectPinnedFrames({1u}, ", 256-bit lanes");
    sim::SetIspLanes(sim::IspLanes::Plain);
    ExpectPinnedFrames({1u}, ", no vector lanes");
}

TEST(IspRows, AFarDownScaleTakesEveryRowUnderItsTaps)
{
    // 64 rows, each a grey of its own level, onto 4 luma rows: each output row is the mean of the rows under a tent of
    // half-width 16 rows about its centre (7.5, 23.5, 39.5, 55.5), the frame's edge rows repeated. Chroma stays grey.
    constexpr uint32_t kRw = 8, kRh = 64;
    std::vector<uint16_t> raw(static_cast<size_t>(kRw) * kRh);
    const auto level = [](int64_t y) { return 0.1 + 0.8 * static_cast<double>((y * 37) % 64) / 63; };
    for (uint32_t y = 0; y < kRh; ++y)
        for (uint32_t x = 0; x < kRw; ++x)
            raw[y * kRw + x] = static_cast<uint16_t>(1000 * level(y) + 0.5);
    sim::IspParams p;
    p.black.black = {0, 0, 0, 0};
    p.black.white = 1000;
    p.curve.points = {0.0f, 1.0f};
    constexpr uint32_t kW = 2, kH = 4;
    const std::vector<uint8_t> nv12 = RunNv12(raw, kRw, kRh, p, kW, kH, 1);
    for (uint32_t j = 0; j < kH; ++j)
    {
        const double centre = (j + 0.5) * 16 - 0.5;
        double sum = 0, weights = 0;
        for (int64_t k = static_cast<int64_t>(centre) - 16; k <= static_cast<int64_t>(centre) + 17; ++k)
        {
            const double w = 1 - std::abs(k - centre) / 16;
            if (w <= 0)
                continue;
            sum += w * (std::round(1000 * level(std::clamp<int64_t>(k, 0, kRh - 1))) / 1000);
            weights += w;
        }
        const double expected = 16 + 219 * sum / weights;
        for (uint32_t x = 0; x < kW; ++x)
            EXPECT_NEAR(expected, nv12[j * kW + x], 1.0) << "luma row " << j;
    }
    for (uint32_t i = 0; i < kW * kH / 2; ++i)
        EXPECT_NEAR(128, nv12[kW * kH + i], 1) << "chroma sample " << i;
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

// The chart with its falloff and no nearer object, at a lens position, with the module's shading and a patch as
// the pinned frames take them.
sim::SensorSettings ChartSettings(int32_t lens, bool shading, bool patch)
{
    PinnedRender pinned{};
    pinned.lens = lens;
    pinned.near_focus = -1;
    pinned.shading = shading;
    pinned.patch = patch;
    pinned.falloff = true;
    return PinnedSettings(pinned);
}

constexpr PinnedRender kPinned[] = {
    {"defocused, odd size, two sets",
     333,
     217,
     420,
     -1,
     false,
     Layout::DualSet,
     false,
     false,
     0,
     true,
     {0x54ccd9603424f2dfull, 0x4b21148fa3699d15ull, 0x6b0d5979a81a2506ull, 0xcedd9892243cbf3bull}},
    {"nearer object, RGB-IR 2x2",
     640,
     480,
     300,
     380,
     false,
     Layout::RgbIr2x2,
     false,
     false,
     0,
     true,
     {0x792f0406b2458f77ull, 0xb898577a554a115aull, 0x5d57e5f5d4a8f600ull, 0x5e297286599c1580ull}},
    {"nearer object sharp, RGB-IR 4x4",
     300,
     200,
     520,
     500,
     false,
     Layout::RgbIr4x4,
     false,
     false,
     0,
     true,
     {0x94d6c05b39e5094bull, 0xb484e7a2fa8b2d7aull, 0x38b976785b9956f0ull, 0x45d4cf34ae493497ull}},
    {"defocused, sequential noise",
     320,
     240,
     380,
     -1,
     true,
     Layout::Grbg,
     false,
     false,
     0,
     true,
     {0xedd24f66950990b7ull, 0x4ccd423258a378e7ull, 0x7fb29f983e828d1cull, 0x37285f614503bb10ull}},
    {"sharp, sequential noise, RGB-IR 4x4",
     320,
     240,
     500,
     -1,
     true,
     Layout::RgbIr4x4,
     false,
     false,
     0,
     true,
     {0x280bae1837019ab2ull, 0x290ab227bab99571ull, 0xdea160b25efdb4bbull, 0x548ae427b3816e27ull}},
    {"defocused with the module's shading",
     641,
     359,
     350,
     -1,
     false,
     Layout::Grbg,
     true,
     false,
     0,
     true,
     {0xa0f0b194b3acf427ull, 0x164b5c426eefa3beull, 0x27f862e6e30c2dfaull, 0x550d51525d476460ull}},
    {"defocused with a patch",
     500,
     300,
     200,
     -1,
     false,
     Layout::Grbg,
     false,
     true,
     0,
     true,
     {0x1f9d973c9dc77f9aull, 0x3889e131907c961bull, 0x092866f834b3cd55ull, 0x8a0cee3405d854abull}},
    // The faces stand on their bodies.
    {"defocused with faces",
     640,
     360,
     450,
     -1,
     false,
     Layout::Grbg,
     false,
     false,
     2,
     true,
     {0x5be740c0f474a2c6ull, 0x75d66a269abdc5e3ull, 0x9e099c50edea3844ull, 0xfdbf4fe3d259aa18ull}},
    {"defocused without falloff",
     400,
     300,
     100,
     -1,
     false,
     Layout::Grbg,
     false,
     false,
     0,
     false,
     {0x16915d6842f3e295ull, 0x2ec615f68f22d4d5ull, 0xdc15ff1bae0b09bdull, 0x9bb800eea7adb950ull}},
    {"defocused, 3 x 3",
     3,
     3,
     200,
     -1,
     false,
     Layout::Grbg,
     false,
     false,
     0,
     true,
     {0xf6d374cf3ef22fcfull, 0xdc53530e58e12e7bull, 0x55c8907cc0434b1cull, 0x236404d1497a3385ull}},
    {"sharp, odd size, two sets",
     333,
     217,
     500,
     -1,
     false,
     Layout::DualSet,
     false,
     false,
     0,
     true,
     {0x6cd4c86706f011f5ull, 0x97ade11701b97f55ull, 0xfc28875f81aa7de7ull, 0xd3f98678c35141a0ull}},
    {"defocused, the binned mode",
     2048,
     1152,
     300,
     -1,
     false,
     Layout::Grbg,
     false,
     false,
     0,
     true,
     {0xe8162aa30662a6caull, 0xe10821d517805ce1ull, 0x7ca59cf88798c13aull, 0x5068ec825fab032full}},
    // Blurs whose reach is wide beside the frame's rows.
    {"far defocused, odd size",
     333,
     217,
     0,
     -1,
     false,
     Layout::Grbg,
     false,
     false,
     0,
     true,
     {0xdb8d4ed0551c06c8ull, 0x48f7ac2e9ccd8665ull, 0x33a7ce00318929a8ull, 0x9d2010d04fa1d711ull}},
    {"far defocused, the binned mode",
     2048,
     1152,
     1000,
     -1,
     false,
     Layout::Grbg,
     false,
     false,
     0,
     true,
     {0x2193962c38cd9fa7ull, 0x67634bbf873be0ffull, 0xf2cdc72748011738ull, 0x6041ecc218efd8eeull}},
};

// Frames 0, 1, 2 and 7 of a configuration rendered by one renderer in turn, on one thread and on eight, against
// their pinned digests.
void ExpectPinnedFrames(const char *name, Layout layout, const sim::SensorSettings &s, uint32_t w, uint32_t h,
                        bool sequential, const uint64_t (&digest)[4])
{
    for (uint32_t threads : {1u, 8u})
    {
        sim::SensorRenderer renderer;
        renderer.SetSequentialNoise(sequential);
        renderer.SetThreads(threads);
        std::vector<uint16_t> frame(static_cast<size_t>(w) * h);
        const uint32_t frames[4] = {0, 1, 2, 7};
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_TRUE(renderer.Render(MakeLayout(layout), s, w, h, frames[i], frame.data(), w));
            EXPECT_EQ(digest[i], Fnv(frame)) << name << ", frame " << frames[i] << ", " << threads << " threads";
        }
    }
}

TEST(SensorRows, PinnedFramesComeOutBitForBitOnOneThreadAndOnSeveral)
{
    for (const PinnedRender &c : kPinned)
        ExpectPinnedFrames(c.name, c.layout, PinnedSettings(c), c.w, c.h, c.sequential, c.digest);
}

// A module mounted turned half round: its frames are pinned as the renderer has always made them (turned as a
// whole after they were rendered), sharp and defocused, with the module's shading and the lens' falloff, in every
// layout, on one thread and on several, with both noises.
struct PinnedTurned
{
    const char *name;
    uint32_t w, h;
    int32_t lens;
    bool sequential;
    Layout layout;
    bool shading;
    uint64_t digest[4];
};

constexpr PinnedTurned kPinnedTurned[] = {
    {"sharp with the module's shading",
     640,
     360,
     500,
     false,
     Layout::Grbg,
     true,
     {0x39b638fc567d31a8ull, 0xa9094a3ca5987deeull, 0x5eb85180853c41d8ull, 0x485064a1d13e483dull}},
    {"sharp, odd size, two sets",
     333,
     217,
     500,
     false,
     Layout::DualSet,
     true,
     {0x63e26e3d3ba7cf9cull, 0x436a9e9b3bba0756ull, 0x810b2f038697db96ull, 0x91d6d9c2f2298c7aull}},
    {"sharp with the falloff, RGB-IR 4x4",
     322,
     218,
     500,
     false,
     Layout::RgbIr4x4,
     false,
     {0xaf40115e5085948full, 0x54d75f7a515d47b1ull, 0x901acf90bf0da8fcull, 0x04b5574c36d7f547ull}},
    {"sharp, sequential noise, odd height",
     320,
     241,
     500,
     true,
     Layout::Grbg,
     true,
     {0x37c312653ae9ce03ull, 0xa72c73f953a67608ull, 0x4ad7fb9168372a50ull, 0x0aafc291b4fa554eull}},
    {"defocused with the module's shading",
     641,
     359,
     350,
     false,
     Layout::Grbg,
     true,
     {0x0cd9f4781be0cad3ull, 0x6cf70d6a938b82a0ull, 0x792d6238dffca209ull, 0x09dd4adf38603a29ull}},
    {"sharp, the binned mode",
     2048,
     1152,
     500,
     false,
     Layout::Grbg,
     true,
     {0x4b693ee7646f9937ull, 0xdcb99d69006f875bull, 0x91f4ec948990ac00ull, 0x666d07b568ac830full}},
};

TEST(SensorRows, TurnedFramesComeOutBitForBitOnOneThreadAndOnSeveral)
{
    for (const PinnedTurned &c : kPinnedTurned)
    {
        sim::SensorSettings s = ChartSettings(c.lens, c.shading, false);
        s.mount_quarters = 2;
        ExpectPinnedFrames(c.name, c.layout, s, c.w, c.h, c.sequential, c.digest);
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

namespace
{
// Frames of a configuration whose bar moves under defocus or patches: a renderer that keeps the configuration renders
// the rows the bar changes (and those its blur reaches) anew, so each of a run of frames must come out as a fresh
// renderer makes it whole.
struct MovingRun
{
    const char *name;
    uint32_t w, h;
    int32_t lens; // 500: sharp
    double blur_per_step;
    Layout layout;
    sim::SceneKind scene;
    bool patch;   // a patch over the bar's band
    bool shading; // the module's shading in place of the lens' falloff
    bool sequential;
    uint32_t threads;
};

constexpr MovingRun kMovingRuns[] = {
    {"split over threads, defocused", 1024, 576, 300, 0.02, Layout::Grbg, sim::SceneKind::Chart, false, false, false,
     8},
    {"defocused, fractional radius, one thread", 640, 360, 437, 0.0313, Layout::Grbg, sim::SceneKind::Chart, false,
     false, false, 1},
    {"dim room, defocused, sequential noise", 320, 240, 380, 0.02, Layout::Grbg, sim::SceneKind::Dim, false, false,
     true, 4},
    {"blur reaching past the top of the band", 64, 40, 100, 0.05, Layout::Grbg, sim::SceneKind::Chart, false, false,
     false, 2},
    {"blur wider than the frame", 48, 30, 0, 0.2, Layout::Grbg, sim::SceneKind::Chart, false, false, false, 2},
    {"defocused, RGB-IR 4x4", 333, 217, 420, 0.02, Layout::RgbIr4x4, sim::SceneKind::Chart, false, false, false, 8},
    {"defocused, two sets, the module's shading", 641, 359, 350, 0.02, Layout::DualSet, sim::SceneKind::Chart, false,
     true, false, 8},
    {"defocused with a patch over the band", 500, 300, 200, 0.02, Layout::RgbIr2x2, sim::SceneKind::Chart, true, false,
     false, 8},
    {"sharp with a patch over the band", 500, 300, 500, 0.02, Layout::Grbg, sim::SceneKind::Chart, true, false, false,
     8},
    {"3 x 3, defocused", 3, 3, 200, 0.02, Layout::Grbg, sim::SceneKind::Chart, false, false, false, 1},
};

TEST(SensorRows, AMovingBarsFramesComeOutAsAFreshRendererMakesThem)
{
    for (const MovingRun &c : kMovingRuns)
    {
        sim::SensorSettings s = ChartSettings(c.lens, c.shading, c.patch);
        s.blur_per_step = c.blur_per_step;
        s.scene = c.scene;
        s.bar_speed = 13.0; // the bar crosses small frames and their edges within the run
        sim::SensorRenderer kept;
        kept.SetSequentialNoise(c.sequential);
        kept.SetThreads(c.threads);
        std::vector<uint16_t> a(static_cast<size_t>(c.w) * c.h), b(a.size());
        // Consecutive frames, a frame again, a jump back and one far ahead.
        for (uint32_t frame : {0u, 1u, 2u, 3u, 3u, 4u, 9u, 5u, 40u, 41u})
        {
            sim::SensorRenderer fresh;
            fresh.SetSequentialNoise(c.sequential);
            ASSERT_TRUE(kept.Render(MakeLayout(c.layout), s, c.w, c.h, frame, a.data(), c.w));
            ASSERT_TRUE(fresh.Render(MakeLayout(c.layout), s, c.w, c.h, frame, b.data(), c.w));
            ASSERT_EQ(Fnv(b), Fnv(a)) << c.name << ", frame " << frame;
        }
    }
}

TEST(SensorRows, AMovingConfigurationLeftAndTakenUpAgainRendersAsAFreshOne)
{
    // Between two frames of one defocused configuration come frames of others (another focus, sharp, a nearer
    // object, another size): what the first kept never shows in the others, nor theirs in its later frames.
    struct Step
    {
        uint32_t w, h;
        int32_t lens, near_focus;
    };
    const Step steps[] = {{640, 360, 300, -1}, {640, 360, 300, -1}, {640, 360, 320, -1},  {640, 360, 300, -1},
                          {640, 360, 500, -1}, {640, 360, 300, -1}, {640, 360, 300, 350}, {640, 360, 300, -1},
                          {320, 180, 300, -1}, {640, 360, 300, -1}};
    sim::SensorRenderer kept;
    for (uint32_t frame = 0; frame < std::size(steps); ++frame)
    {
        const Step &step = steps[frame];
        PinnedRender pinned{};
        pinned.lens = step.lens;
        pinned.near_focus = step.near_focus;
        pinned.falloff = true;
        const sim::SensorSettings s = PinnedSettings(pinned);
        std::vector<uint16_t> a(static_cast<size_t>(step.w) * step.h), b(a.size());
        sim::SensorRenderer fresh;
        ASSERT_TRUE(kept.Render(sim::GrbgLayout(), s, step.w, step.h, frame, a.data(), step.w));
        ASSERT_TRUE(fresh.Render(sim::GrbgLayout(), s, step.w, step.h, frame, b.data(), step.w));
        EXPECT_EQ(Fnv(b), Fnv(a)) << "step " << frame << ": " << step.w << " x " << step.h << ", lens " << step.lens
                                  << ", near " << step.near_focus;
    }
}
} // namespace

namespace
{
TEST(SensorRows, ARendererLetGoBetweenFramesRendersAsAFreshOne)
{
    // The driver lets go of what its renderer keeps when a session ends; the next frames, defocused or sharp, come
    // out as a fresh renderer makes them.
    sim::SensorRenderer kept;
    for (const int32_t lens : {300, 500})
    {
        sim::SensorSettings s;
        s.lens_position = lens;
        std::vector<uint16_t> a(640 * 360), b(a.size());
        for (uint32_t frame = 0; frame < 4; ++frame)
        {
            if (frame == 2)
                kept.Release();
            sim::SensorRenderer fresh;
            ASSERT_TRUE(kept.Render(sim::GrbgLayout(), s, 640, 360, frame, a.data(), 640));
            ASSERT_TRUE(fresh.Render(sim::GrbgLayout(), s, 640, 360, frame, b.data(), 640));
            EXPECT_EQ(Fnv(b), Fnv(a)) << "lens " << lens << ", frame " << frame;
        }
    }
}
} // namespace

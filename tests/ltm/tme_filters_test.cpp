// Tone-map engine filters: the temporal stage with its box blends, and the detail blend.
#include "ltm/tme.h"
#include "ltm/tme_internal.h"
#include "tests/result_digest.h"

#include "lane_forms.h"
#include "tme_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
// One temporal run on a copy of image with the given kernel and weights; returns the filtered image.
std::vector<uint16_t> RunTemporal(TmeFrameState &s, std::vector<uint16_t> image, tme_temporal_params t)
{
    auto b = s.Temporal(image.data());
    tme_run_temporal(&t, &b);
    return image;
}

TEST(TmeTemporal, FirstFrameIsItsOwnSmoothedForm)
{
    // A static first frame: no difference, so no motion weight, and the blend with itself keeps it.
    const uint16_t h = 24, w = 40;
    std::vector<uint16_t> img(h * w);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<uint16_t>((i * 37) % 30000);
    for (uint16_t kernel : {0, 1, 3, 6, 7})
    {
        TmeFrameState s(h, w);
        auto t = TmeDefaultTemporalParams(0, 1.0f);
        t.smooth_kernel = kernel;
        EXPECT_EQ(RunTemporal(s, img, t), img) << kernel;
        EXPECT_EQ(s.prev_out, img);
        EXPECT_EQ(s.acc_x, 0);
    }
}

TEST(TmeTemporal, BoxBlendOfFullWeightIsTheBoxMean)
{
    // Every pixel but a corner block changes between the frames, so the normalised motion map is full scale
    // (1048576 / 16384 = 64 exactly) away from that corner and the box blend writes the box mean there. On a
    // constant frame the N x N mean is (N^2 c R + 16384) >> 15 with R the box's reciprocal (11 x 11: 121 c 270),
    // a little below c; each box size from 3 to 13.
    const uint16_t h = 20, w = 30, c = 16384;
    const uint32_t reciprocal[6] = {3640, 1310, 668, 404, 270, 193};
    for (uint16_t kernel = 1; kernel <= 6; ++kernel)
    {
        TmeFrameState s(h, w);
        std::vector<uint16_t> first(h * w, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                first[y * w + x] = c;
        auto t = TmeDefaultTemporalParams(0, 8.0f);
        t.temporal_weight = 0;
        t.smooth_kernel = kernel;
        RunTemporal(s, first, t);
        t.frame_index = 1;
        const auto out = RunTemporal(s, std::vector<uint16_t>(h * w, c), t);
        const uint32_t side = 2u * kernel + 1;
        const auto expected = static_cast<uint16_t>((side * side * c * reciprocal[kernel - 1] + 16384u) >> 15);
        for (int y = 8; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out[y * w + x], expected) << "kernel " << kernel << " at " << y << "," << x;
        // Inside the still corner the weight is 0 and the frame is copied.
        EXPECT_EQ(out[0], c) << "kernel " << kernel;
    }
}

// Where the motion smoothing does not change the plane (a kernel past 6) or has no room (scratch one value short
// of three planes), each value of a moving scene is still blended with the previous output, and kept as the next
// one; with room and a kernel of 6 or less the plane is smoothed first.
TEST(TmeTemporal, UnsmoothedPlanesAreStillBlendedWithThePreviousOutput)
{
    const uint16_t h = 18, w = 26;
    const struct
    {
        uint16_t kernel;
        size_t scratch_short; // values taken off the scratch's three planes
        bool smoothed;
    } cases[] = {{7, 0, false}, {200, 0, false}, {1, 1, false}, {0, 1, false}, {6, 0, true}, {3, 0, true}};
    for (const auto &c : cases)
    {
        TmeFrameState s(h, w);
        s.scratch.resize(3 * size_t(h) * w - c.scratch_short);
        auto t = TmeDefaultTemporalParams(0, 8.0f);
        t.smooth_kernel = c.kernel;
        t.temporal_weight = 20000;
        RunTemporal(s, TmeMovingScene(h, w, 0), t);
        for (uint32_t f = 1; f <= 3; ++f)
        {
            t.frame_index = f;
            const std::vector<uint16_t> in = TmeMovingScene(h, w, f), before = s.prev_out;
            const std::vector<uint16_t> out = RunTemporal(s, in, t);
            std::vector<uint16_t> plain(in.size());
            for (size_t i = 0; i < in.size(); ++i)
                plain[i] = static_cast<uint16_t>(
                    std::min<uint32_t>((in[i] * (32768u - 20000u) + before[i] * 20000u + 16384u) >> 15, 32767));
            EXPECT_EQ(s.prev_out, out) << "kernel " << c.kernel << " frame " << f;
            if (c.smoothed)
                EXPECT_NE(out, plain) << "kernel " << c.kernel << " frame " << f;
            else
                EXPECT_EQ(out, plain) << "kernel " << c.kernel << " frame " << f;
        }
    }
}

TEST(TmeTemporal, FlatProfilesGiveNoShiftAndTheRecursiveBlend)
{
    const uint16_t h = 16, w = 16;
    TmeFrameState s(h, w);
    auto t = TmeDefaultTemporalParams(0, 1.0f);
    t.smooth_kernel = 0;
    RunTemporal(s, std::vector<uint16_t>(h * w, 10000), t);
    t.frame_index = 1;
    const auto out = RunTemporal(s, std::vector<uint16_t>(h * w, 10000), t);
    EXPECT_EQ(s.acc_x, 0);
    EXPECT_EQ(s.acc_y, 0);
    for (uint16_t v : out)
        ASSERT_EQ(v, 10000);
    // A brighter frame is pulled towards the previous output by the temporal weight.
    const auto brighter = RunTemporal(s, std::vector<uint16_t>(h * w, 20000), t);
    const uint16_t centre = brighter[8 * w + 8];
    EXPECT_GT(centre, 10000);
    EXPECT_LT(centre, 20000);
}

TEST(TmeTemporal, MovingBarIsFollowed)
{
    // A bright column moving right by two pixels a frame: the column profiles correlate at a shift of 2.
    const uint16_t h = 32, w = 64;
    TmeFrameState s(h, w);
    auto frame = [&](int at) {
        std::vector<uint16_t> img(h * w, 2000);
        for (int y = 0; y < h; ++y)
            for (int x = at; x < at + 4; ++x)
                img[y * w + x] = 30000;
        return img;
    };
    auto t = TmeDefaultTemporalParams(0, 1.0f);
    RunTemporal(s, frame(10), t);
    for (int f = 1; f <= 4; ++f)
    {
        t.frame_index = static_cast<uint32_t>(f);
        RunTemporal(s, frame(10 + 2 * f), t);
    }
    EXPECT_EQ(static_cast<int16_t>(s.prev_x), 2);
    EXPECT_EQ(static_cast<int16_t>(s.prev_y), 0);
}

// The recursive blend of an unsmoothed plane, value by value, where one value of a row or the weight lies on the
// top of the 15-bit range and one step past it (the row is then blended in 32-bit words): in both forms of the lane
// loops, over rows wider than the lanes.
TEST(TmeTemporal, TheRecursiveBlendHoldsOnAndPastTheTopOfItsRange)
{
    const uint16_t h = 3, w = 45;
    const struct
    {
        const char *name;
        uint16_t first, second; // the value at (1, 17) in the first and the second frame
        uint16_t weight;
    } cases[] = {
        {"values on the top", 32767, 32767, 6553},
        {"a value one past the top", 32767, 32768, 6553},
        {"a previous value one past the top", 32768, 100, 6553},
        {"the largest value", 65535, 65535, 20000},
        {"weight on the top", 32767, 5, 32767},
        {"weight one past the top", 32767, 5, 32768},
        {"no weight", 32767, 32767, 0},
        {"weight past full", 30000, 32768, 40000},
    };
    for (const tme::LaneForm form : kLaneForms)
    {
        tme::SetLanes(form);
        for (const auto &c : cases)
        {
            TmeFrameState s(h, w);
            auto t = TmeDefaultTemporalParams(0, 8.0f);
            t.smooth_kernel = 7;
            t.temporal_weight = c.weight;
            std::vector<uint16_t> in = TmeMovingScene(h, w, 0);
            in[w + 17] = c.first;
            RunTemporal(s, in, t);
            t.frame_index = 1;
            in = TmeMovingScene(h, w, 1);
            in[w + 17] = c.second;
            const std::vector<uint16_t> before = s.prev_out;
            const std::vector<uint16_t> out = RunTemporal(s, in, t);
            std::vector<uint16_t> plain(in.size());
            for (size_t i = 0; i < in.size(); ++i)
                plain[i] = static_cast<uint16_t>(std::clamp<int64_t>(
                    (int64_t{in[i]} * (32768 - c.weight) + int64_t{before[i]} * c.weight + 16384) >> 15, 0, 32767));
            EXPECT_EQ(before[w + 17], std::min<uint16_t>(c.first, 32767)) << c.name;
            EXPECT_EQ(out, plain) << c.name << LaneFormSuffix(form);
            EXPECT_EQ(s.prev_out, out) << c.name;
        }
    }
    tme::SetWideLanes(true);
}

// Planes holding values past 15 bits (in some groups of sixteen, over the whole 16-bit range) take the same
// differences, smoothed and blended values in each narrower form of the lane loops as in the widest one, for each box
// and with decays of the differences on the top of the 15-bit range and one past it.
TEST(TmeTemporal, ValuesPastFifteenBitsGiveBothLaneFormsTheSameResults)
{
    const uint16_t h = 20, w = 70;
    const struct
    {
        uint16_t kernel;
        uint16_t decay;
    } cases[] = {{1, 3277}, {2, 3277}, {3, 32767}, {4, 32768}, {5, 65535}, {6, 0}};
    for (const auto &c : cases)
    {
        std::vector<int32_t> results[std::size(kLaneForms)];
        for (size_t f = 0; f < std::size(kLaneForms); ++f)
        {
            tme::SetLanes(kLaneForms[f]);
            TmeFrameState s(h, w);
            std::vector<int32_t> &got = results[f];
            for (uint32_t frame = 0; frame < 4; ++frame)
            {
                std::vector<uint16_t> in = TmeMovingScene(h, w, frame);
                for (size_t i = 0; i < in.size(); ++i)
                    if ((i / 16) % 3 == frame % 3)
                        in[i] = static_cast<uint16_t>((i * 2654435761u + frame * 40503u) >> 16);
                auto t = TmeDefaultTemporalParams(frame + 2, 64.0f);
                t.smooth_kernel = c.kernel;
                t.diff_decay = c.decay;
                const std::vector<uint16_t> out = RunTemporal(s, in, t);
                got.insert(got.end(), out.begin(), out.end());
                got.insert(got.end(), s.diff.begin(), s.diff.end());
                got.insert(got.end(), s.row.begin(), s.row.end());
                got.insert(got.end(), s.col.begin(), s.col.end());
            }
        }
        for (size_t f = 1; f < std::size(kLaneForms); ++f)
            EXPECT_EQ(results[0], results[f])
                << "kernel " << c.kernel << " decay " << c.decay << LaneFormSuffix(kLaneForms[f]);
        EXPECT_TRUE(std::any_of(results[2].begin(), results[2].end(), [](int32_t v) { return v > 30000; }));
    }
    tme::SetWideLanes(true);
}

// A textured scene moving by (dx, dy) a frame through the temporal stage with the given smoothing and weight.
struct ShiftedScene
{
    const char *name;
    uint16_t h, w;
    int dx, dy;
    uint16_t kernel;
    uint16_t temporal_weight;
    uint64_t digest;
};

// The digest of the stage's every output over six frames of the scene; vertical tells whether the stage followed a
// vertical shift.
uint64_t ShiftedSceneDigest(const ShiftedScene &c, bool *vertical)
{
    TmeFrameState s(c.h, c.w);
    auto scene = [&](int frame) {
        std::vector<uint16_t> img(static_cast<size_t>(c.h) * c.w);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const int u = x - c.dx * frame, v = y - c.dy * frame;
                const uint32_t hash =
                    ((static_cast<uint32_t>(u) * 73856093u) ^ (static_cast<uint32_t>(v) * 19349663u)) * 2654435761u;
                const bool block = ((u >> 3) + (v >> 3)) % 3 == 0;
                img[static_cast<size_t>(y) * c.w + x] = static_cast<uint16_t>((block ? 24000 : 3000) + (hash >> 21));
            }
        return img;
    };
    ResultDigest d;
    *vertical = false;
    for (int frame = 0; frame < 6; ++frame)
    {
        auto t = TmeDefaultTemporalParams(static_cast<uint32_t>(frame + 2), 64.0f);
        t.smooth_kernel = c.kernel;
        t.temporal_weight = c.temporal_weight;
        const auto out = RunTemporal(s, scene(frame), t);
        *vertical = *vertical || s.prev_y != 0;
        d.Add(out.data(), out.size() * sizeof(uint16_t));
        d.Add(s.prev_out.data(), s.prev_out.size() * sizeof(uint16_t));
        d.Add(s.diff.data(), s.diff.size() * sizeof(int16_t));
        d.Add(&s.acc_x, sizeof(s.acc_x));
        d.Add(&s.acc_y, sizeof(s.acc_y));
    }
    return d.h;
}

// Each case in each form of the lane loops, each checked to have followed a vertical shift.
void ExpectShiftedScenes(const ShiftedScene *cases, size_t count)
{
    for (const tme::LaneForm form : kLaneForms)
    {
        tme::SetLanes(form);
        for (size_t i = 0; i < count; ++i)
        {
            bool vertical = false;
            const uint64_t got = ShiftedSceneDigest(cases[i], &vertical);
            EXPECT_TRUE(vertical) << cases[i].name;
            EXPECT_EQ(got, cases[i].digest) << cases[i].name << LaneFormSuffix(form);
        }
    }
    tme::SetWideLanes(true);
}

// The stage's every output to the bit: shifts down and up, left and right, by more than the largest box's reach,
// with each smoothing and both forms of the recursive blend, so the shifted blend is held on both sides.
TEST(TmeTemporal, ShiftedScenesAreUnchangedToTheBit)
{
    const ShiftedScene cases[] = {
        {"down and right, 3 x 3", 48, 64, 2, 3, 1, 6553, 0x025bfd43f6aa5333ull},
        {"up and left, 5 x 5", 48, 64, -3, -2, 2, 6553, 0x1bf066c402ee9d33ull},
        {"far down, 13 x 13", 60, 40, 0, 9, 6, 6553, 0xacfe772aa4b01970ull},
        {"far up, 11 x 11, odd sizes", 61, 37, 1, -8, 5, 20000, 0x38f942de32add3bbull},
        {"down, unsmoothed", 48, 64, 2, 3, 0, 6553, 0x60ebebceadd0ae3full},
        {"up, smoothing above the boxes", 33, 45, 2, -5, 7, 6553, 0x4dfd7fb2270e11d6ull},
        {"far down, a weight past full", 60, 40, 0, 9, 3, 40000, 0x6f6fb623aaeda64cull},
    };
    ExpectShiftedScenes(cases, std::size(cases));
}

// Downward shifts up to the box's reach (the smoothing runs a few rows behind the shifted blend, whose sources it
// has not written yet) and one row past it, and planes of as many rows as the box keeps at once and one fewer.
TEST(TmeTemporal, ShiftsWithinTheBoxReachAreUnchangedToTheBit)
{
    const ShiftedScene cases[] = {
        {"five rows, down by the 3 x 3 reach", 5, 64, 2, 1, 1, 6553, 0x627190b149172c58ull},
        {"down one past the 3 x 3 reach", 48, 64, 0, 2, 1, 6553, 0x1c0c31681196b597ull},
        {"down by the 5 x 5 reach", 48, 64, 0, 2, 2, 6553, 0x5bab5cdb74e6dcffull},
        {"down by the 13 x 13 reach, odd sizes", 61, 37, 3, 6, 6, 20000, 0x4bae433d2505155cull},
        {"down one past the 13 x 13 reach", 61, 37, 3, 7, 6, 6553, 0x9a77a49234098e79ull},
        {"fourteen rows under a 13 x 13 box", 14, 64, 1, 4, 6, 6553, 0x0fa0068e1c50a930ull},
        {"thirteen rows under a 13 x 13 box", 13, 64, 1, 3, 6, 40000, 0x3261e26b444df712ull},
    };
    ExpectShiftedScenes(cases, std::size(cases));
}

TEST(TmeTemporal, TooSmallScratchLeavesTheImageUnsmoothed)
{
    const uint16_t h = 8, w = 8;
    TmeFrameState s(h, w);
    std::vector<uint16_t> img(h * w);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<uint16_t>(i * 400);
    auto t = TmeDefaultTemporalParams(0, 1.0f);
    auto b = s.Temporal(img.data());
    b.scratch_size = 3 * h * w - 1;
    const auto before = img;
    tme_run_temporal(&t, &b);
    EXPECT_EQ(img, before);
}

TEST(TmeTemporal, DegenerateSizesAreHarmless)
{
    for (auto [h, w] : {std::pair<uint16_t, uint16_t>{1, 1}, {1, 276}, {276, 1}, {2, 2}})
    {
        TmeFrameState s(h, w);
        std::vector<uint16_t> img(static_cast<size_t>(h) * w, 32767);
        auto t = TmeDefaultTemporalParams(0, 1.0f);
        RunTemporal(s, img, t);
        t.frame_index = 1;
        img.assign(img.size(), 0);
        const auto out = RunTemporal(s, img, t);
        for (uint16_t v : out)
            ASSERT_LE(v, 32767);
    }
}

TEST(TmeBlendFiltered, NoDetailNoLiftSquaresTheValue)
{
    const uint16_t rows = 6, cols = 9;
    std::vector<uint16_t> img(rows * cols), copy(rows * cols), blur(rows * cols);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<uint16_t>((i * 977) % 32768);
    const auto source = img;
    tme_blend_filtered(img.data(), copy.data(), blur.data(), rows, cols, 0.0f, 0.0f);
    for (size_t i = 0; i < img.size(); ++i)
        ASSERT_EQ(img[i], (static_cast<uint32_t>(source[i]) * source[i]) >> 15) << i;
    EXPECT_EQ(copy, source);
}

TEST(TmeBlendFiltered, DetailGainSharpensAnEdge)
{
    const uint16_t rows = 4, cols = 8;
    std::vector<uint16_t> img(rows * cols), copy(rows * cols), blur(rows * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            img[r * cols + c] = c < 4 ? 8000 : 24000;
    tme_blend_filtered(img.data(), copy.data(), blur.data(), rows, cols, 0.5f, 1.0f);
    // Next to the edge the dark side gets darker than its flat part, the bright side brighter.
    EXPECT_LT(img[3], img[0]);
    EXPECT_GT(img[4], img[7]);
    // Not-a-number gains give a defined result inside the range.
    tme_blend_filtered(img.data(), copy.data(), blur.data(), rows, cols, NAN, NAN);
    for (uint16_t v : img)
        EXPECT_LE(v, 32767);
}
// The detail blend to the bit over the whole input range, gains that saturate either end or are not numbers, and
// sizes with and without a remainder of eight samples, in each lane form.
TEST(TmeBlendFiltered, ResultsAreUnchangedToTheBitInBothLaneForms)
{
    struct Gains
    {
        float k1, k2;
    };
    const Gains gains[] = {{0.0f, 0.0f},   {0.5f, 1.0f},   {1.5f, 2e-5f},      {-3.0f, -1e-4f},
                           {1e6f, 1e3f},   {-1e6f, -1e3f}, {NAN, NAN},         {INFINITY, -INFINITY},
                           {0.25f, 3e-9f}, {2.0f, 7.5f},   {-0.75f, 1.25e-6f}, {1e-3f, -2.5f}};
    struct Size
    {
        uint16_t rows, cols;
    };
    const Size sizes[] = {{8, 8}, {13, 7}, {1, 5}, {3, 255}};
    for (const tme::LaneForm form : kLaneForms)
    {
        tme::SetLanes(form);
        ResultDigest d;
        for (const Size &z : sizes)
        {
            const size_t n = static_cast<size_t>(z.rows) * z.cols;
            for (const Gains &g : gains)
            {
                std::vector<uint16_t> img(n), copy(n), blur(n);
                for (size_t i = 0; i < n; ++i)
                    img[i] = static_cast<uint16_t>(i % 5 == 0 ? 65535 - i : (i * 2654435761u) >> 16);
                tme_blend_filtered(img.data(), copy.data(), blur.data(), z.rows, z.cols, g.k1, g.k2);
                d.Add(img.data(), n * sizeof(uint16_t));
            }
        }
        EXPECT_EQ(d.h, 0x07c6358541237f6eull) << LaneFormSuffix(form);
    }
    tme::SetWideLanes(true);
}
} // namespace

namespace
{
// The [1 2 1] / 4 smoothing worked out sum by sum in 32-bit words, edges replicated, each step's result held to
// limit: the reference the filter's 16-bit lanes are held to.
template <class T> std::vector<T> Reference121(const std::vector<T> &in, uint32_t rows, uint32_t cols, int32_t limit)
{
    auto at = [&](const std::vector<T> &p, int64_t r, int64_t c) {
        r = std::clamp<int64_t>(r, 0, rows - 1);
        c = std::clamp<int64_t>(c, 0, cols - 1);
        return static_cast<int32_t>(p[static_cast<size_t>(r) * cols + c]);
    };
    std::vector<T> along(in.size()), out(in.size());
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < cols; ++c)
            along[size_t(r) * cols + c] =
                static_cast<T>(std::min((at(in, r, c - 1) + 2 * at(in, r, c) + at(in, r, c + 1) + 2) >> 2, limit));
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < cols; ++c)
            out[size_t(r) * cols + c] = static_cast<T>(
                std::min((at(along, r - 1, c) + 2 * at(along, r, c) + at(along, r + 1, c) + 2) >> 2, limit));
    return out;
}

// Values crowded at the ends of the type's range and at every rounding case of the quarter.
template <class T> std::vector<T> ExtremeValues(size_t n, uint32_t seed)
{
    const int32_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    std::vector<T> v(n);
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const int32_t pick = static_cast<int32_t>(seed >> 28), small = static_cast<int32_t>((seed >> 8) & 7);
        const int32_t x = pick < 5    ? hi - small
                          : pick < 10 ? lo + small
                                      : lo + static_cast<int32_t>(seed % (hi - lo + 1u));
        v[i] = static_cast<T>(x);
    }
    return v;
}

template <class T> void ExpectSmoothingMatchesReference(bool clamp32767)
{
    const struct
    {
        uint32_t rows, cols;
    } sizes[] = {{1, 1}, {1, 2}, {2, 1}, {3, 3}, {7, 255}, {5, 256}, {4, 257}, {9, 513}, {2, 1000}};
    for (const auto &size : sizes)
    {
        const std::vector<T> in = ExtremeValues<T>(size_t(size.rows) * size.cols, size.rows * 977 + size.cols);
        // The line exactly as long as the smoothing takes it: two rows, or one for a single row.
        std::vector<T> plane = in, line(size.rows > 1 ? 2 * size.cols : size.cols);
        if (clamp32767)
            tme::tme_smooth121_clamped(plane.data(), size.rows, size.cols, line.data());
        else
            tme::tme_smooth121(plane.data(), size.rows, size.cols, line.data());
        EXPECT_EQ(plane, Reference121(in, size.rows, size.cols, clamp32767 ? 32767 : INT32_MAX))
            << size.rows << "x" << size.cols;
    }
}
} // namespace

// The smoothing's 16-bit words give the 32-bit sums' results at the ends of both value types, with and without the
// 32767 limit, on planes narrower and wider than the lanes.
TEST(TmeSmooth121, SixteenBitLanesGiveTheThirtyTwoBitResults)
{
    ExpectSmoothingMatchesReference<uint16_t>(false);
    ExpectSmoothingMatchesReference<uint16_t>(true);
    ExpectSmoothingMatchesReference<int16_t>(false);
}

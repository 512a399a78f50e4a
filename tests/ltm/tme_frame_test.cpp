// Tone-map engine frame pipeline with local tone mapping's default parameters on synthetic luminance images of
// the 1080p statistics size.
#include "ltm/tme.h"
#include "ltm/tme_internal.h"

#include "lane_forms.h"
#include "tme_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr uint16_t kH = 276;
constexpr uint16_t kW = 484;

// A room of the given mean with a little texture, and optionally a bright window in its upper right.
std::vector<uint16_t> Room(uint16_t mean, bool window = false)
{
    std::vector<uint16_t> img(kH * kW);
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 65) - 32;
            int v = mean + noise + ((x / 16 + y / 16) % 2 ? mean / 8 : -mean / 8);
            if (window && y < kH / 3 && x > kW * 2 / 3)
                v = 28000 + noise * 8;
            img[y * kW + x] = static_cast<uint16_t>(std::clamp(v, 0, 32767));
        }
    return img;
}

bool WindowPixel(int y, int x)
{
    return y < kH / 3 && x > kW * 2 / 3;
}

struct FrameResult
{
    float gain;
    float confidence;
    tme_curve curve;
    std::vector<uint16_t> map;
};

FrameResult RunFrame(TmeFrameState &s, const std::vector<uint16_t> &img, const tme_frame_params &p)
{
    auto b = s.Frame(img.data());
    tme_run_frame(&p, &b);
    return {s.gain, s.confidence, s.curve, s.tone};
}

void ExpectSane(const FrameResult &r)
{
    EXPECT_TRUE(std::isfinite(r.gain));
    EXPECT_TRUE(std::isfinite(r.confidence));
    EXPECT_GE(r.confidence, 0.0f);
    EXPECT_LE(r.confidence, 1.0f);
    for (uint16_t v : r.map)
        ASSERT_LE(v, 32767);
}

// Gain (Q6) of the frame's power-of-two-knot curve at x.
double CurveGain(const tme_curve &c, uint32_t x)
{
    const uint32_t i = tme_floor_log2(std::max<uint32_t>(x, 1));
    const uint32_t shift = (i > 7 ? i - 7 : 0) + c.shift;
    const double knot = i == 15 ? 32768.0 : static_cast<double>(1u << i);
    return c.y[i] + (static_cast<double>(x) - knot) * c.slope[i] / std::exp2(shift);
}

// Mean over the room or the window of the gain map (Q6) alone, or of the whole local gain: the curve's gain at the
// pixel times the map.
double MeanGain(const FrameResult &r, const std::vector<uint16_t> &img, bool window, bool with_curve)
{
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (WindowPixel(y, x) == window)
            {
                const double map = r.map[y * kW + x] / 64.0;
                sum += with_curve ? map * CurveGain(r.curve, img[y * kW + x]) / 64.0 : map;
                ++n;
            }
    return sum / n;
}

TEST(TmeFrame, DarkRoomIsBrightened)
{
    TmeFrameState s(kH, kW);
    const auto p = TmeDefaultFrameParams();
    const auto r = RunFrame(s, Room(800), p);
    ExpectSane(r);
    EXPECT_GT(r.gain, 1.0f);
    // The exposure gain lifts the low knots of the output curve above 1.0 (64).
    EXPECT_GT(r.curve.y[8], 64);
    EXPECT_EQ(r.curve.format, 6);
    EXPECT_EQ(r.curve.last_segment, 15);
    EXPECT_EQ(r.curve.x[15], 32767);
    EXPECT_EQ(r.curve.x[4], 16);
    // The caller's record is not changed.
    const auto again = TmeDefaultFrameParams();
    EXPECT_EQ(std::memcmp(&p, &again, sizeof(p)), 0);
}

TEST(TmeFrame, ReportedGainNeverRisesWithBrightness)
{
    float last = 1e9f;
    float bright = 0.0f;
    for (uint16_t mean : {300, 800, 1600, 3200, 6400, 12800, 20000, 26000})
    {
        TmeFrameState s(kH, kW);
        const auto r = RunFrame(s, Room(mean), TmeDefaultFrameParams());
        ExpectSane(r);
        EXPECT_LE(r.gain, last * 1.0001f) << mean;
        last = r.gain;
        bright = r.gain;
    }
    EXPECT_NEAR(bright, 1.0f, 1e-3f);
}

TEST(TmeFrame, RoomGetsMoreGainThanTheWindow)
{
    TmeFrameState s(kH, kW);
    const auto img = Room(800, true);
    const auto r = RunFrame(s, img, TmeDefaultFrameParams());
    ExpectSane(r);
    EXPECT_GT(r.confidence, 0.0f);
    // The map is relative to the frame's curve: on the flat room and the flat window it stays near 1.0, and the
    // local gain it gives, curve and map together, is far higher in the room.
    EXPECT_NEAR(MeanGain(r, img, false, false), 1.0, 0.1);
    EXPECT_NEAR(MeanGain(r, img, true, false), 1.0, 0.1);
    EXPECT_GT(MeanGain(r, img, false, true), 3.0 * MeanGain(r, img, true, true));
    EXPECT_LT(MeanGain(r, img, true, true), 1.3);
}

TEST(TmeFrame, StaticSceneSettles)
{
    TmeFrameState s(kH, kW);
    const auto img = Room(2000, true);
    tme_curve previous{};
    int largest = 0;
    for (uint32_t frame = 0; frame < 10; ++frame)
    {
        auto p = TmeDefaultFrameParams(frame);
        const auto r = RunFrame(s, img, p);
        ExpectSane(r);
        // The temporal stage runs on the gain map as local tone mapping runs it.
        auto t = TmeDefaultTemporalParams(frame, r.gain);
        auto tb = s.Temporal(s.tone.data());
        tme_run_temporal(&t, &tb);
        if (frame >= 5)
            for (int i = 0; i < 16; ++i)
                largest = std::max(largest, std::abs(r.curve.y[i] - previous.y[i]));
        previous = r.curve;
    }
    RecordProperty("largest_curve_change", largest);
    EXPECT_LE(largest, 4);
}

struct Extreme
{
    const char *name;
    uint16_t h, w;
    int value; // -1: one hot pixel in black
    void (*tweak)(tme_frame_params &);
};

TEST(TmeFrame, ExtremesStayFiniteAndInRange)
{
    const Extreme cases[] = {
        {"black", kH, kW, 0, nullptr},
        {"full scale", kH, kW, 32767, nullptr},
        {"over range", kH, kW, 40000, nullptr},
        {"hot pixel", kH, kW, -1, nullptr},
        {"1x1", 1, 1, 1000, nullptr},
        {"2x2", 2, 2, 1000, nullptr},
        {"1x276", 1, 276, 1000, nullptr},
        {"276x1", 276, 1, 1000, nullptr},
        {"pivot 0", kH, kW, 900, [](tme_frame_params &p) { p.contrast_pivot = 0; }},
        {"equal confidence bounds", kH, kW, 900, [](tme_frame_params &p) { p.confidence_hi = p.confidence_lo = 1.0f; }},
        {"dark with small pivot", kH, kW, 50,
         [](tme_frame_params &p) {
             p.contrast_pivot = 100;
             p.contrast_min = 0;
         }},
        {"high sensitivity", kH, kW, 3000, [](tme_frame_params &p) { p.motion_sensitivity = 65535; }},
        {"large log offset", kH, kW, 3000,
         [](tme_frame_params &p) {
             p.log_offset_fixed_mode = 1;
             p.log_offset_fixed = 65535;
         }},
        {"zero log offset", kH, kW, 3000,
         [](tme_frame_params &p) {
             p.log_offset_fixed_mode = 1;
             p.log_offset_fixed = 0;
         }},
        {"all levels and refinement", kH, kW, 3000,
         [](tme_frame_params &p) {
             p.level_weight[0] = 0.5f;
             p.level_weight[1] = 0.5f;
             p.grid_smooth_mode = 1;
             p.static_mode = 0;
         }},
        {"manual exposure", kH, kW, 3000, [](tme_frame_params &p) { p.manual_exposure = 1; }},
        {"not-a-number rates", kH, kW, 3000,
         [](tme_frame_params &p) {
             p.strength_pct = 30;
             p.gain_strength = NAN;
             p.strength_down = NAN;
             p.percentile = NAN;
             p.level_weight[2] = NAN;
         }},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        TmeFrameState s(c.h, c.w);
        std::vector<uint16_t> img(static_cast<size_t>(c.h) * c.w, static_cast<uint16_t>(c.value < 0 ? 0 : c.value));
        if (c.value < 0)
            img[img.size() / 2] = 32767;
        auto p = TmeDefaultFrameParams();
        if (c.tweak)
            c.tweak(p);
        for (uint32_t frame = 0; frame < 4; ++frame)
        {
            p.warmup = frame > 2 ? frame - 2 : 0;
            const auto r = RunFrame(s, img, p);
            ExpectSane(r);
        }
    }
}

TEST(TmeFrame, NarrowImagesGiveTheNeutralResult)
{
    TmeFrameState s(1, 276);
    const std::vector<uint16_t> img(276, 5000);
    const auto r = RunFrame(s, img, TmeDefaultFrameParams());
    EXPECT_FLOAT_EQ(r.gain, 1.0f);
    for (uint16_t v : r.map)
        ASSERT_EQ(v, 64);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r.curve.y[i], 64);
}

TEST(TmeFrame, TooSmallWorkAreaGivesANeutralGainMap)
{
    TmeFrameState s(kH, kW);
    const auto img = Room(800, true);
    auto b = s.Frame(img.data());
    b.work_size = tme_base_layer_work_size(kH, kW, nullptr) - 1;
    const auto p = TmeDefaultFrameParams();
    tme_run_frame(&p, &b);
    for (uint16_t v : s.tone)
        ASSERT_EQ(v, 64);
    EXPECT_GT(s.gain, 1.0f);
    // Local tone mapping's own size rule is enough.
    EXPECT_LE(tme_base_layer_work_size(kH, kW, nullptr), s.work.size());
}

TEST(TmeFrame, ManualExposureAndConstantStatistics)
{
    // A constant image with warmup 0: both state cells take its value.
    TmeFrameState s(kH, kW);
    const std::vector<uint16_t> img(kH * kW, 4096);
    auto p = TmeDefaultFrameParams();
    p.manual_exposure = 1;
    p.power_mode = 0;
    p.base_gain = 2.0f;
    p.gain_report_scale = 5.0f; // not used with manual exposure
    const auto r = RunFrame(s, img, p);
    EXPECT_EQ(s.mean_state, 4096);
    EXPECT_EQ(s.pct_state, 4096);
    EXPECT_EQ(s.prev_mean, 4096);
    EXPECT_FLOAT_EQ(r.confidence, 1.0f);
    // Gain 1.0 (32): no knot passes saturation.
    EXPECT_EQ(r.curve.x[15], 32767);
    // Reported gain divided by the base gain alone.
    auto q = p;
    q.base_gain = 1.0f;
    TmeFrameState s2(kH, kW);
    const auto r2 = RunFrame(s2, img, q);
    EXPECT_NEAR(r.gain * 2.0f, r2.gain, 1e-5);
}

TEST(TmeFrame, ContrastCurveKeepsAValueEqualToItsMean)
{
    auto p = TmeDefaultFrameParams();
    p.contrast = 16384;
    p.contrast_iterations = 1;
    p.contrast_pivot = 20000;
    p.contrast_min = 10000;
    p.contrast_max = 30000;
    const uint64_t k = (1ull << 29) / p.contrast_pivot;
    for (int64_t v : {1000, 10000, 20000, 30000})
        EXPECT_NEAR(static_cast<double>((tme_contrast_curve(&p, v, v, k) + 16384) >> 15), v, 2.0) << v;
    // Several iterations of a darkening curve go further down than one.
    p.contrast = 32768;
    p.contrast_pivot = 30000;
    const uint64_t k2 = (1ull << 29) / p.contrast_pivot;
    p.contrast_iterations = 1;
    const uint64_t once = tme_contrast_curve(&p, 16000, 16000, k2);
    p.contrast_iterations = 4;
    EXPECT_LT(tme_contrast_curve(&p, 16000, 16000, k2), once);
    p.contrast_iterations = 65535; // converges; does not run 65535 times per pixel for nothing
    EXPECT_LE(tme_contrast_curve(&p, 16000, 16000, k2), once);
}
// The gain words of a curve applied once, eight samples at a time in 32-bit words, against the exact quotient of the
// contrast curve by the divisor: tones and bases at both ends of their range and at the curve's turning values,
// divisors from 1 to the largest, random samples, a count that leaves a tail of two; curves of every contrast
// extreme, pivot and bound order, applied 0, 1 and 2 times, in both lane forms.
TEST(TmeFrame, GainWordsInLanesAreTheExactQuotient)
{
    const uint16_t edges[] = {0, 1, 2, 255, 256, 4915, 16383, 16384, 27852, 32766, 32767, 32768, 49151, 65534, 65535};
    const uint16_t divisors[] = {1, 2, 3, 7, 511, 512, 513, 4095, 32766, 32767};
    std::vector<uint16_t> tone0, base, divisor(65536, 1), image;
    for (uint16_t x : edges)
        for (uint16_t m : edges)
            for (uint16_t d : divisors)
            {
                tone0.push_back(x);
                base.push_back(m);
                divisor[image.size()] = d;
                image.push_back(static_cast<uint16_t>(image.size()));
            }
    uint32_t seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const size_t random_from = image.size();
    while (image.size() % 8 != 2 || image.size() < random_from + 4096)
    {
        tone0.push_back(static_cast<uint16_t>(next()));
        base.push_back(static_cast<uint16_t>(next()));
        divisor[image.size()] = static_cast<uint16_t>(1 + next() % 32767);
        image.push_back(static_cast<uint16_t>(image.size()));
    }
    const size_t n = image.size();
    struct Bounds
    {
        uint16_t lo, hi;
    };
    for (const tme::LaneForm form : kLaneForms)
    {
        tme::SetLanes(form);
        for (uint16_t contrast : {0, 1, 16384, 21299, 32768, 65535})
            for (uint16_t pivot : {1, 27852, 32767, 65535})
                for (const Bounds b : {Bounds{0, 65535}, Bounds{27852, 32767}, Bounds{40000, 30000}})
                    for (uint16_t iterations : {0, 1, 2})
                    {
                        tme_frame_params p = TmeDefaultFrameParams();
                        p.contrast = contrast;
                        p.contrast_pivot = pivot;
                        p.contrast_min = b.lo;
                        p.contrast_max = b.hi;
                        p.contrast_iterations = iterations;
                        const uint64_t k = (1ull << 29) / pivot;
                        std::vector<uint16_t> tone = tone0;
                        tme::GainWords(tme::ContrastCurve(&p, k), divisor.data(), base.data(), tone.data(), n);
                        uint32_t wrong = 0;
                        for (size_t i = 0; i < n; ++i)
                        {
                            const uint64_t q = tme_contrast_curve(&p, tone0[i], base[i], k) / divisor[i];
                            const auto want = static_cast<uint16_t>(std::min<uint64_t>((q + 256) >> 9, 32767));
                            if (tone[i] != want && wrong++ < 3)
                                ADD_FAILURE() << LaneFormSuffix(form) << " contrast " << contrast << " pivot "
                                              << pivot << " bounds " << b.lo << ".." << b.hi << " iterations "
                                              << iterations << ": tone " << tone0[i] << " base " << base[i]
                                              << " divisor " << divisor[i] << " gives " << tone[i] << ", not " << want;
                        }
                    }
    }
    tme::SetWideLanes(true);
}
} // namespace

// Tone-map engine: tables, curves, statistics and the small operations local tone mapping calls.
#include "ltm/tme.h"
#include "ltm/tme_internal.h"

#include "cipr/ka_log.h"

#include "lane_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_lines;

void Capture(const char *format, va_list args)
{
    char text[256];
    vsnprintf(text, sizeof(text), format, args);
    g_lines.emplace_back(text);
}

TEST(TmeInit, CarvesTheWorkAreaInOrderAndFreesIt)
{
    ka_tme_handle h{};
    ASSERT_EQ(ka_tme_init(&h), 0);
    auto *base = reinterpret_cast<uint8_t *>(h.plane[0]);
    auto at = [base](const void *p) { return static_cast<size_t>(static_cast<const uint8_t *>(p) - base); };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(at(h.plane[i]), i * kTmePlaneBytes);
    EXPECT_EQ(at(h.double_plane), 5 * kTmePlaneBytes);
    const size_t cells = 5 * kTmePlaneBytes + kTmeDoublePlaneBytes;
    EXPECT_EQ(at(h.cell1), cells);
    EXPECT_EQ(at(h.cell2), cells + 8);
    EXPECT_EQ(at(h.cell3), cells + 16);
    EXPECT_EQ(at(h.cell4), cells + 24);
    EXPECT_EQ(at(h.cell5), cells + 32);
    EXPECT_EQ(at(h.tail), cells + 40);
    EXPECT_EQ(at(h.tail) + kTmeTailBytes, kTmeWorkAreaBytes);
    // Zero-filled, to the last byte of the tail.
    EXPECT_EQ(base[kTmeWorkAreaBytes - 1], 0);
    EXPECT_EQ(h.plane[3][1000], 0);
    ka_tme_deinit(&h);
    for (auto *p : {h.plane[0], h.plane[4], h.double_plane, h.cell1, h.cell2, h.tail})
        EXPECT_EQ(p, nullptr);
    ka_tme_deinit(nullptr);
}

TEST(TmeInit, NullHandleIsLoggedAndRefused)
{
    ka_log_env env{};
    env.error = Capture;
    ASSERT_EQ(ka_log_set_env(&env), 0);
    g_lines.clear();
    EXPECT_EQ(ka_tme_init(nullptr), 32);
    ka_log_clear_env();
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "TME: In tme_init, tme_handle passed is NULL. : 32");
}

TEST(TmeLog, TableAndInterpolation)
{
    EXPECT_EQ(tme_log2_q12(0), 0);
    EXPECT_EQ(tme_log2_q12(1), 0);
    EXPECT_EQ(tme_log2_q12(2), 4096);
    EXPECT_EQ(tme_log2_q12(1024), 40960);
    const uint32_t t16 = tme_log2_q12(16);
    const uint32_t t17 = tme_log2_q12(17);
    EXPECT_EQ(tme_log2_q12(1025), (t16 * 64 + 1572896 + (t17 - t16)) >> 6);
    EXPECT_EQ(tme_log2_q12(2048), 45056);
    EXPECT_EQ(tme_log2_q12(32768), 61440);
    EXPECT_EQ(tme_log2_q12(65519), 65534);
    EXPECT_EQ(tme_log2_q12(65520), 65535);
    EXPECT_EQ(tme_log2_q12(65535), 65535);
}

TEST(TmeLog, ExponentialOfEveryLogWithinOneStep)
{
    for (uint32_t y = 0; y <= 65535; ++y)
    {
        const double exact = std::exp2(y / 4096.0);
        const double step = exact * (std::exp2(1.0 / 4096.0) - 1.0);
        ASSERT_NEAR(static_cast<double>(tme_exp2_q12(y)), exact, step + 1.0) << y;
    }
    for (uint32_t x = 1; x <= 32767; ++x)
    {
        // Above 1024 the logarithm is interpolated, so the way back may be off by a second step.
        const double back = tme_exp2_q12(tme_log2_q12(x));
        ASSERT_NEAR(back, x, 2.0 * x * (std::exp2(1.0 / 4096.0) - 1.0) + 1.0) << x;
    }
    // Powers of two come back exactly.
    for (uint32_t k = 0; k <= 15; ++k)
        EXPECT_EQ(tme_exp2_q12(tme_log2_q12(1u << k)), 1u << k);
}

TEST(TmeLog, FloorLog2AroundEveryPowerOfTwo)
{
    EXPECT_EQ(tme_floor_log2(0), 0u);
    for (uint32_t k = 0; k < 32; ++k)
    {
        const uint32_t p = 1u << k;
        EXPECT_EQ(tme_floor_log2(p), k);
        if (p > 1)
        {
            EXPECT_EQ(tme_floor_log2(p - 1), k - 1);
        }
        if (k < 31)
        {
            EXPECT_EQ(tme_floor_log2(p + 1), k == 0 ? 1u : k);
        }
    }
    EXPECT_EQ(tme_floor_log2(0xFFFFFFFFu), 31u);
}

struct PercentileCase
{
    std::vector<uint16_t> values;
    float percent;
    uint16_t expected;
};

TEST(TmePercentile, RankAndSelection)
{
    const std::vector<PercentileCase> cases = {
        {{5, 1, 9, 3, 7}, 100.0f, 9},
        {{5, 1, 9, 3, 7}, 0.0f, 1},
        {{5, 1, 9, 3, 7}, 50.0f, 5},
        {{5, 1, 9, 3, 7}, 59.0f, 5}, // rank trunc(2.95) = 2
        {{5, 1, 9, 3, 7}, 79.0f, 7},
        {{5, 1, 9, 3, 7}, 80.0f, 9}, // rank 4 = n - 1
        {{42}, 37.0f, 42},
        {{4, 4, 4, 4}, 50.0f, 4},
        {{10, 20, 30, 40, 50}, -0.5f, 10},   // rank trunc(-0.025) = 0: the minimum
        {{10, 20, 30, 40, 50}, -19.99f, 10}, // rank trunc(-0.9995) = 0, just above -100 / n
        {{10, 20, 30, 40, 50}, -20.0f, 50},  // rank -1 is past n - 1 as an unsigned value: the last
        {{5, 1, 9, 3, 7}, -30.0f, 9},
        {{5, 1, 9, 3, 7}, NAN, 9},
    };
    for (const auto &c : cases)
    {
        std::vector<uint16_t> source = c.values;
        std::vector<uint16_t> scratch(source.size());
        EXPECT_EQ(tme_percentile_u16(source.data(), scratch.data(), static_cast<uint32_t>(source.size()), c.percent),
                  c.expected)
            << c.percent;
        EXPECT_EQ(source, c.values);
    }
    EXPECT_EQ(tme_percentile_u16(nullptr, nullptr, 0, 50.0f), 0);
}

TEST(TmePercentile, SortedAndReversedRowsOfAWholeFrame)
{
    // A gradient: every rank lands on its value, and the selection stays fast on sorted input.
    const uint32_t n = 484 * 276;
    std::vector<uint16_t> up(n), down(n), scratch(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        up[i] = static_cast<uint16_t>(i / 5);
        down[i] = static_cast<uint16_t>((n - 1 - i) / 5);
    }
    for (float pct : {0.0f, 10.0f, 50.0f, 99.4995f, 100.0f})
    {
        const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(static_cast<double>(n * pct) / 100.0), n - 1);
        EXPECT_EQ(tme_percentile_u16(up.data(), scratch.data(), n, pct), k / 5);
        EXPECT_EQ(tme_percentile_u16(down.data(), scratch.data(), n, pct), k / 5);
    }
}

TEST(TmePercentile, FloatValuesAreRoundedAndClampedFirst)
{
    std::vector<uint16_t> scratch(4);
    const float a[] = {2.5f};
    EXPECT_EQ(tme_percentile_f32(a, scratch.data(), 1, 50.0f), 3);
    const float b[] = {-0.6f};
    EXPECT_EQ(tme_percentile_f32(b, scratch.data(), 1, 50.0f), 0);
    const float c[] = {40000.0f, NAN, 1.49f, 7.5f};
    EXPECT_EQ(tme_percentile_f32(c, scratch.data(), 4, 100.0f), 32767);
    EXPECT_EQ(tme_percentile_f32(c, scratch.data(), 4, 0.0f), 0);
    EXPECT_EQ(tme_percentile_f32(c, scratch.data(), 4, 25.0f), 1);
    EXPECT_EQ(tme_percentile_f32(c, scratch.data(), 4, 50.0f), 8);
}

TEST(TmeBlend, UnsignedAndSigned)
{
    EXPECT_EQ(tme_blend_q15(1000, 3000, 16384, 1), 2000);
    EXPECT_EQ(tme_blend_q15(1000, 3000, 32768, 1), 3000);
    EXPECT_EQ(tme_blend_q15(1000, 3000, 0, 1), 1000);
    // Without b: a, limited to 32767, whatever b and w are.
    EXPECT_EQ(tme_blend_q15(1000, 60000, 20000, 0), 1000);
    EXPECT_EQ(tme_blend_q15(40000, 0, 12345, 0), 32767);
    EXPECT_EQ(tme_blend_q15(40000, 40000, 16384, 1), 32767);

    EXPECT_EQ(tme_blend_q15_signed(-1000, 3000, 16384, 1), 1000);
    EXPECT_EQ(tme_blend_q15_signed(-1000, -3000, 16384, 1), -2000);
    EXPECT_EQ(tme_blend_q15_signed(-1000, 3000, 16384, 0), -1000);
    EXPECT_EQ(tme_blend_q15_signed(-40000, 0, 0, 0), -32767);
    EXPECT_EQ(tme_blend_q15_signed(0, 0, 16384, 1), 0);
}

TEST(TmeSmallOperations, HeadroomAndPowerAndLogCurve)
{
    EXPECT_EQ(tme_headroom_bits(0), 15);
    EXPECT_EQ(tme_headroom_bits(1), 14);
    EXPECT_EQ(tme_headroom_bits(2), 13);
    EXPECT_EQ(tme_headroom_bits(32767), 0);
    EXPECT_EQ(tme_headroom_bits(65535), 0);

    // alpha 1.0 and no offset keep the value; alpha 0.5 is the square root.
    EXPECT_EQ(tme_power_q(1024, 32768, 0), 1024);
    EXPECT_EQ(tme_power_q(1024, 16384, 0), 32);
    // An offset of one octave doubles, limited to full scale.
    EXPECT_EQ(tme_power_q(1024, 32768, 4096), 2048);
    EXPECT_EQ(tme_power_q(30000, 32768, 4096), 32767);

    // The normalised log curve: 0 maps to 0 and full scale to full scale.
    const uint32_t c = 1000;
    const uint32_t d = tme_log2_q12(32767 + c) - tme_log2_q12(c);
    const uint32_t n = ((1u << 27) + d / 2) / d;
    EXPECT_EQ(tme_log_curve(0, c, n), 0);
    EXPECT_NEAR(tme_log_curve(32767, c, n), 32767, 2);
    const double expected = 32768.0 * std::log2(1.0 + 4000.0 / c) / std::log2(1.0 + 32767.0 / c);
    EXPECT_NEAR(tme_log_curve(4000, c, n), expected, 16);
}

TEST(TmeLogMean, ConstantsAndOverRangePixels)
{
    for (uint16_t v : {1, 2, 64, 1024, 8192, 32767})
    {
        std::vector<uint16_t> img(37 * 53, v);
        const uint16_t m = tme_log_mean(img.data(), 37, 53, 2);
        if ((v & (v - 1)) == 0)
            EXPECT_EQ(m, v);
        else
            EXPECT_NEAR(m, v, v * 0.001 + 1);
    }
    std::vector<uint16_t> hot(16 * 16, 40000);
    EXPECT_EQ(tme_log_mean(hot.data(), 16, 16, 2), 1);
    // Every second pixel of every second row: the odd ones do not count.
    std::vector<uint16_t> grid(4 * 4, 1);
    for (int r = 0; r < 4; r += 2)
        for (int c = 0; c < 4; c += 2)
            grid[r * 4 + c] = 256;
    EXPECT_EQ(tme_log_mean(grid.data(), 4, 4, 2), 256);
    EXPECT_EQ(tme_log_mean(grid.data(), 0, 4, 2), 0);
}

TEST(TmeGainFromLevel, GainToFullScale)
{
    const uint16_t src[] = {0, 1, 2, 1000, 32767, 65535};
    uint16_t dst[6];
    tme_level_planes planes{src, dst, 3, 2};
    tme_gain_from_level(4, &planes);
    const uint32_t scale = (32767u * 32768u) / 4;
    EXPECT_EQ(dst[0], 32767);
    EXPECT_EQ(dst[1], 32767);
    EXPECT_EQ(dst[3], std::min<uint32_t>(scale / 1000, 32767));
    EXPECT_EQ(dst[4], scale / 32767);
    EXPECT_EQ(dst[5], scale / 65535);
    tme_gain_from_level(0, &planes); // a count of 0 is taken as 1
    EXPECT_EQ(dst[5], 32767u * 32768u / 65535u);
}

// Every level of a 16-bit plane against the integer quotient, for counts whose scales put the top gain at every
// level from 1 up to 32768 and past it: the lanes' quotients are the exact floors.
TEST(TmeGainFromLevel, EveryLevelIsTheIntegerQuotient)
{
    std::vector<uint16_t> src(65536), dst(65536);
    for (uint32_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(i);
    tme_level_planes planes{src.data(), dst.data(), 256, 256};
    for (const uint32_t count : {0u, 1u, 2u, 3u, 7u, 100u, 999u, 32767u, 32768u, 65535u, 1u << 20, 1u << 30})
    {
        tme_gain_from_level(count, &planes);
        const uint32_t scale = (32767u * 32768u) / (count > 1 ? count : 1);
        for (uint32_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(dst[i], std::min<uint32_t>(scale / std::max<uint32_t>(i, 1), 32767)) << count << " " << i;
    }
}

// x of the offset-knot layout: 0, 0, 1, 3, 7, ..., 16383, 32767, 32767.
void OffsetKnots(tme_curve *curve)
{
    curve->x[0] = 0;
    for (int i = 1; i <= 16; ++i)
        curve->x[i] = static_cast<uint16_t>((1u << (i - 1)) - 1);
    curve->x[16] = 32767;
    curve->x[17] = 32767;
}

TEST(TmeCurves, PowerLogCurveIsMonotonicFromZeroToFullScale)
{
    tme_curve curve{};
    OffsetKnots(&curve);
    const float params[6] = {0.5f, 0.95f, 0.05f, 0.5f, 0.83f, 0.6f};
    tme_build_power_log_curve(&curve, 0.9f, 0.02f, 0.3f, params);
    EXPECT_GE(curve.shift, 4);
    for (int k = 1; k <= 17; ++k)
        EXPECT_GE(curve.y[k], curve.y[k - 1]) << k;
    EXPECT_EQ(curve.y[17], 32767);
    // slope[k - 1] carries the step to knot k at the segment's scale.
    for (int k = 3; k <= 17; ++k)
    {
        const int32_t expected = static_cast<int16_t>(static_cast<uint16_t>(
            (static_cast<uint32_t>(curve.y[k] - curve.y[k - 1]) << curve.shift) >> std::min(k - 2, 14)));
        EXPECT_EQ(curve.slope[k - 1], expected) << k;
    }
    // A not-a-number exponent gives a curve of zeros, not a trap.
    const float bad[6] = {0, 0, 0, 0, NAN, 0};
    tme_build_power_log_curve(&curve, 0.9f, 0.02f, 0.3f, bad);
    EXPECT_EQ(curve.y[10], 0);
}

TEST(TmeCurves, GainAtLogMeanThroughIdentityCurves)
{
    // Identity offset-knot curve and identity lookup: the gain is 1.
    tme_curve curve{};
    OffsetKnots(&curve);
    for (int i = 0; i <= 17; ++i)
    {
        curve.y[i] = curve.x[i];
        curve.slope[i] = 1;
    }
    tme_lookup lookup{};
    for (int j = 0; j < 64; ++j)
    {
        lookup.x[j] = lookup.y[j] = 512u * j;
        lookup.slope[j] = 1;
    }
    lookup.end = 32767;
    lookup.index_shift = 9;
    std::vector<uint16_t> img(20 * 20, 3000);
    EXPECT_FLOAT_EQ(tme_gain_at_log_mean(img.data(), 20, 20, &curve, &lookup), 1.0f);
    // A lookup that doubles every level doubles the gain.
    for (int j = 0; j < 64; ++j)
    {
        lookup.y[j] = std::min(1024u * j, 32767u);
        lookup.slope[j] = 2;
    }
    const float g = tme_gain_at_log_mean(img.data(), 20, 20, &curve, &lookup);
    EXPECT_NEAR(g, 2.0f, 0.01f);
    EXPECT_FLOAT_EQ(tme_gain_at_log_mean(img.data(), 0, 20, &curve, &lookup), 1.0f);
}
} // namespace

TEST(TmeFloorDiv, MatchesTheIntegerQuotientUpToAndPastItsRange)
{
    // The double-precision path up to num < 2^36 and d < 2^16, the integer one past either limit.
    const uint64_t top = (1ull << 36) - 1;
    const struct
    {
        uint64_t num;
        uint32_t d;
    } cases[] = {{0, 1},
                 {1, 1},
                 {top, 1},
                 {top, 65535},
                 {top, 65534},
                 {top + 1, 65535},
                 {top + 1, 3},
                 {top, 65536},
                 {(1ull << 40) + 7, 65536},
                 {65535ull * 65535 - 1, 65535},
                 {65535ull * 65535, 65535}};
    for (const auto &c : cases)
        EXPECT_EQ(tme::FloorDiv(c.num, c.d), c.num / c.d) << c.num << " / " << c.d;
    // Just below, on and just above every multiple, where a rounded quotient would show.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t d = 1 + (seed >> 16);
        seed = seed * 1664525u + 1013904223u;
        const uint64_t k = (static_cast<uint64_t>(seed) << 4) / d;
        for (int64_t off : {-1, 0, 1})
        {
            const uint64_t num = k * d + static_cast<uint64_t>(off);
            if (num <= top)
            {
                ASSERT_EQ(tme::FloorDiv(num, d), num / d) << num << " / " << d;
            }
        }
    }
}

// 32767 is the last value that counts and 32768 the first that does not; the widest row of the largest counted
// value sums to near 2^32 without losing any of it.
TEST(TmeLogMean, RangeLimitAndTheWidestRow)
{
    const struct
    {
        uint16_t value;
        uint16_t mean;
    } limits[] = {{32767, tme_log_mean(std::vector<uint16_t>(4, 32767).data(), 2, 2, 1)}, {32768, 1}};
    for (const auto &l : limits)
    {
        std::vector<uint16_t> img(16 * 16, l.value);
        EXPECT_EQ(tme_log_mean(img.data(), 16, 16, 2), l.mean) << l.value;
    }
    EXPECT_NEAR(tme_log_mean(std::vector<uint16_t>(4, 32767).data(), 2, 2, 1), 32767, 33);
    std::vector<uint16_t> row(65535, 32767);
    EXPECT_EQ(tme_log_mean(row.data(), 1, 65535, 1), tme_log_mean(row.data(), 1, 4, 1));
}

// Each limit on the lane forms runs that form where the processor has it and never a wider one, so that the tests
// which hold the forms to the same results run each of them.
TEST(TmeLanes, ALimitRunsThatFormWhereTheProcessorHasIt)
{
#if defined(__x86_64__)
    const bool has512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    const bool has256 = __builtin_cpu_supports("avx2");
#else
    const bool has512 = false, has256 = false;
#endif
    const tme::LaneForm best =
        has512 ? tme::LaneForm::widest : (has256 ? tme::LaneForm::wide : tme::LaneForm::plain);
    for (const tme::LaneForm form : kLaneForms)
    {
        tme::SetLanes(form);
        EXPECT_EQ(tme::Lanes(), std::min(form, best)) << LaneFormSuffix(form);
        EXPECT_EQ(tme::WideLanes(), std::min(form, best) != tme::LaneForm::plain) << LaneFormSuffix(form);
    }
    tme::SetWideLanes(false);
    EXPECT_EQ(tme::Lanes(), tme::LaneForm::plain);
    tme::SetWideLanes(true);
    EXPECT_EQ(tme::Lanes(), best);
}

// The narrower lanes give the widest lanes' gains at every level.
TEST(TmeGainFromLevel, BothLaneFormsAgreeAtEveryLevel)
{
    std::vector<uint16_t> src(65536), widest(65536), other(65536);
    for (uint32_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(i);
    for (const uint32_t count : {0u, 3u, 999u, 32768u, 1u << 30})
    {
        tme_level_planes planes{src.data(), widest.data(), 256, 256};
        tme::SetLanes(tme::LaneForm::widest);
        tme_gain_from_level(count, &planes);
        planes.dst = other.data();
        for (const tme::LaneForm form : kLaneForms)
        {
            tme::SetLanes(form);
            tme_gain_from_level(count, &planes);
            EXPECT_EQ(widest, other) << count << LaneFormSuffix(form);
        }
        tme::SetLanes(tme::LaneForm::widest);
    }
}

// The frame pipeline's statistics from one pass over the image are the log mean of every second sample of every
// second row and the counting selection of all samples: odd and even sides, a single row and column, values from
// 32768 up (which the log mean leaves out) and the percentile's ends.
TEST(TmeFrameStatistics, OnePassGivesTheLogMeanAndThePercentile)
{
    const struct
    {
        uint16_t h, w;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {7, 8}, {17, 33}, {276, 484}};
    const float percents[] = {0.0f, 1.0f, 50.0f, 99.5f, 100.0f};
    uint32_t seed = 99;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (const auto &size : sizes)
        for (float percent : percents)
        {
            std::vector<uint16_t> image(size_t(size.h) * size.w);
            for (size_t i = 0; i < image.size(); ++i)
                image[i] = static_cast<uint16_t>(i % 5 == 0 ? 32768 + next() % 32768 : next() % (1 + i % 3000));
            uint16_t log_mean = 1, value = 1;
            tme::FrameStatistics(image.data(), size.h, size.w, percent, &log_mean, &value);
            EXPECT_EQ(log_mean, tme_log_mean(image.data(), size.h, size.w, 2)) << size.h << "x" << size.w;
            uint16_t want = 0;
            tme_percentiles_u16(image.data(), static_cast<uint32_t>(image.size()), &percent, &want, 1);
            EXPECT_EQ(value, want) << size.h << "x" << size.w << " at " << percent;
        }
}

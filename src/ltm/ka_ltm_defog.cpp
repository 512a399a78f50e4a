// The gain-lookup curves of the curve type: a dark-channel defog curve and a histogram equalisation curve, both
// 64 points over the luminance range, blended over time against the previous frame's curve.
#include "cipr/ka_log.h"
#include "ltm/ka_ltm_internal.h"
#include "ltm/tme_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace
{
constexpr uint32_t kPoints = 64;
constexpr char kNoLuminance[] = "Defog input is incorrect. No luminance data.";

int32_t Word(uint32_t v)
{
    return static_cast<int32_t>(v);
}

void FinishX(tme_lookup *lookup)
{
    for (uint32_t j = 0; j < kPoints; ++j)
        lookup->x[j] = 512 * j;
    lookup->end = 32767;
    lookup->index_shift = 9;
}

// Minimum over a 5 x 5 window (positions outside the image left out): rows into tmp, then columns into out. The
// interior of each row and each whole output row run as straight element-wise minima.
void DarkChannel(const uint16_t *image, uint32_t w, uint32_t h, uint16_t *tmp, uint16_t *out)
{
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint16_t *in = image + static_cast<size_t>(y) * w;
        uint16_t *row = tmp + static_cast<size_t>(y) * w;
        auto edge = [&](uint32_t x) {
            const uint32_t x0 = x >= 2 ? x - 2 : 0, x1 = std::min(x + 2, w - 1);
            uint16_t m = 65535;
            for (uint32_t i = x0; i <= x1; ++i)
                m = std::min(m, in[i]);
            row[x] = m;
        };
        if (w < 5)
        {
            for (uint32_t x = 0; x < w; ++x)
                edge(x);
            continue;
        }
        edge(0);
        edge(1);
        for (uint32_t x = 2; x + 2 < w; ++x)
            row[x] = std::min({in[x - 2], in[x - 1], in[x], in[x + 1], in[x + 2]});
        edge(w - 2);
        edge(w - 1);
    }
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint32_t y0 = y >= 2 ? y - 2 : 0, y1 = std::min(y + 2, h - 1);
        uint16_t *row = out + static_cast<size_t>(y) * w;
        std::memcpy(row, tmp + static_cast<size_t>(y0) * w, w * sizeof(uint16_t));
        for (uint32_t j = y0 + 1; j <= y1; ++j)
        {
            const uint16_t *src = tmp + static_cast<size_t>(j) * w;
            for (uint32_t x = 0; x < w; ++x)
                row[x] = std::min(row[x], src[x]);
        }
    }
}

// The bin of every 16-bit value on a scale of 0..bins - 1 over 0..32767, rounded, built once: the per-sample
// histograms look their bins up instead of scaling and rounding each sample.
template <uint32_t Bins> const uint8_t *BinOfValue()
{
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (uint32_t v = 0; v < 65536; ++v)
            t[v] = static_cast<uint8_t>(tme::RoundSat(v * static_cast<double>(Bins - 1) / 32767.0, 0, Bins - 1));
        return t;
    }();
    return table.data();
}

// The table of the transmission's divisors by dark value, kept by each thread that runs frames (a fresh one would
// be faulted in page by page every frame); a frame fills it before use. Null without memory for it.
float *KeptDivisors()
{
    thread_local std::unique_ptr<float[]> table;
    if (!table)
        table.reset(new (std::nothrow) float[65536]);
    return table.get();
}
} // namespace

void ka_ltm_defog_knee(float strength, float *t_k, float *y_k)
{
    const float s = 1.0f - strength;
    const float a = 0.6f / (0.6f * 0.6f + 0.8f);
    *t_k = a * s + 0.6f * (1.0f - s);
    *y_k = (0.4f * a + 0.6f) * s + 0.6f * (1.0f - s);
}

float ka_ltm_equalisation_strength(int32_t p92, int32_t p95, int32_t p98, int32_t p99, float eq_gain, float eq_cap)
{
    const float spread = static_cast<float>(std::max(p99 - p95, p98 - p92)) / 32767.0f;
    return std::min(std::max(spread, 0.01f) * eq_gain, eq_cap);
}

uint32_t ka_ltm_lookup_slope_shift(const tme_lookup *lookup)
{
    double largest = 0.0;
    for (uint32_t i = 1; i < kPoints; ++i)
    {
        const double dy = std::fabs(static_cast<double>(Word(lookup->y[i])) - Word(lookup->y[i - 1]));
        const double dx = std::fabs(static_cast<double>(Word(lookup->x[i])) - Word(lookup->x[i - 1]));
        const double ratio = dy / dx;
        if (!std::isfinite(ratio))
            continue;
        largest = std::max(largest, std::trunc(ratio));
    }
    const uint16_t d = static_cast<uint16_t>(static_cast<uint32_t>(std::min(largest, 4294967295.0)));
    const uint16_t h = tme_headroom_bits(d);
    return h >= 2 ? h - 1u : 0u;
}

namespace
{
void DefogCurve(const ka_ltm_luma_stats *stats, const ka_ltm_defog_block *defog, uint16_t *prev_curve,
                const uint16_t *image, tme_lookup *lookup, const ka_ltm_defog_buffers *buffers, int32_t q_l, float e,
                uint32_t warmup)
{
    if (stats == nullptr || defog == nullptr || prev_curve == nullptr || image == nullptr || lookup == nullptr ||
        buffers == nullptr || buffers->dark == nullptr || buffers->scratch == nullptr || buffers->values == nullptr)
        return;
    const uint32_t w = stats->width, h = stats->height;
    const uint32_t n = w * h;
    if (n == 0)
        return;

    float t_k = 0.0f, y_k = 0.0f;
    ka_ltm_defog_knee(defog->defog_strength, &t_k, &y_k);
    if (!(std::fabs(t_k - 1.0f) >= 0.0001f) || !(std::fabs(t_k) >= 0.0001f))
        return;
    auto f = [&](float t) {
        return t < t_k ? 0.6f + t * (y_k - 0.6f) / t_k : 1.0f + (t - 1.0f) * (y_k - 1.0f) / (t_k - 1.0f);
    };

    uint16_t *dark = buffers->dark;
    DarkChannel(image, w, h, buffers->scratch, dark);
    static constexpr float kAirlight = 99.9f;
    uint16_t p = 0;
    tme_percentiles_u16(dark, n, &kAirlight, &p, 1);
    uint32_t star = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (dark[i] == p)
        {
            star = i;
            break;
        }
    }
    const float atm = std::min<float>(image[star], 32767.0f);

    float *j = buffers->values;
    // The transmission's divisor depends on the dark value alone: each value met is worked out once a frame (a NaN
    // divisor, never stored as known, is worked out again each time). Without room for the table every sample is.
    auto divisor_of = [&](uint32_t d) {
        const float t = atm > 0.0f ? std::clamp(1.0f - 0.95f * static_cast<float>(d) / atm, 0.0f, 1.0f) : 0.0f;
        return f(t);
    };
    float *const divisors = KeptDivisors();
    if (divisors == nullptr)
    {
        for (uint32_t i = 0; i < n; ++i)
            j[i] = (static_cast<float>(image[i]) - atm) / divisor_of(dark[i]) + atm;
    }
    else
    {
        std::fill(divisors, divisors + 65536, std::numeric_limits<float>::quiet_NaN());
        for (uint32_t i = 0; i < n; ++i)
        {
            float &fd = divisors[dark[i]];
            if (fd != fd)
                fd = divisor_of(dark[i]);
        }
        // Every divisor met is known now: the divisions run lane by lane.
        const float *__restrict known = divisors;
        for (uint32_t i = 0; i < n; ++i)
            j[i] = (static_cast<float>(image[i]) - atm) / known[dark[i]] + atm;
    }
    const float percents[2] = {100.0f, defog->defog_floor_pct * 100.0f};
    uint16_t ends[2];
    tme_percentiles_f32(j, buffers->scratch, n, percents, ends, 2);
    const float hi = ends[0];
    const float lo = ends[1];
    const float range = std::min(1.1f * hi, 32767.0f) - lo;
    // A flat black frame has nothing to normalise: the curve stays as it was.
    if (!(std::fabs(range) > 0.0f))
        return;
    for (uint32_t i = 0; i < n; ++i)
        j[i] = std::clamp((j[i] - lo) * 32767.0f / range, -32768.0f, 32767.0f);

    uint32_t count[kPoints] = {};
    double sum[kPoints] = {};
    const uint8_t *bin = BinOfValue<kPoints>();
    // Neighbouring samples mostly share a bin: the bin's count and sum stay in registers along such a run, each
    // addition in the plane's order as before.
    uint32_t at = bin[image[0]];
    uint32_t run = 0;
    double running = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t b = bin[image[i]];
        if (b != at)
        {
            count[at] += run;
            sum[at] = running;
            run = 0;
            running = sum[b];
            at = b;
        }
        ++run;
        running += j[i];
    }
    count[at] += run;
    sum[at] = running;
    auto mean = [&](uint32_t b) { return sum[b] / count[b]; };

    int32_t v[kPoints] = {};
    if (count[0] != 0)
    {
        v[0] = static_cast<int32_t>(std::min(mean(0), 32767.0));
    }
    else
    {
        bool found = false;
        for (uint32_t k = 1; k <= 62 && !found; ++k)
        {
            if (count[k] != 0 && count[k + 1] != 0)
            {
                v[0] = static_cast<int32_t>(std::clamp(mean(k) * (k + 1) - mean(k + 1) * k, -2147483648.0, 32767.0));
                found = true;
            }
        }
        if (!found)
            ka_log_write(0, "%s", kNoLuminance);
    }
    for (uint32_t b = 1; b < kPoints; ++b)
    {
        if (count[b] != 0)
        {
            v[b] = static_cast<int32_t>(std::min(mean(b), 32767.0));
            continue;
        }
        uint32_t next = b + 1;
        while (next < kPoints && count[next] == 0)
            ++next;
        if (next < kPoints)
        {
            const double gap = next - b;
            v[b] = static_cast<int32_t>(std::min((v[b - 1] * gap + mean(next)) / (gap + 1), 32767.0));
        }
        else if (b >= 2)
        {
            // Extrapolated in signed arithmetic: a falling end does not wrap to full scale.
            v[b] = std::clamp(2 * v[b - 1] - v[b - 2], 0, 32767);
        }
        else
        {
            ka_log_write(0, "%s", kNoLuminance);
        }
    }

    // Smoothing in place, windows of 3, 5, 7 and 9 towards the middle.
    for (uint32_t b = 1; b + 1 < kPoints; ++b)
    {
        const uint32_t half = std::min({b, kPoints - 1 - b, 4u});
        int64_t total = 0;
        for (uint32_t i = b - half; i <= b + half; ++i)
            total += v[i];
        v[b] = static_cast<int32_t>(tme::RoundSat(static_cast<double>(total) / (2 * half + 1), 0, 32767));
    }

    int32_t y[kPoints];
    for (uint32_t b = 0; b < kPoints; ++b)
    {
        // Scaled by the exposure value's gain in single precision.
        const float scaled = std::clamp(static_cast<float>(v[b]) * e, -32768.0f, 32767.0f);
        const int16_t u = static_cast<int16_t>(std::isfinite(scaled) ? std::trunc(scaled) : 0.0f);
        y[b] = tme_blend_q15_signed(u, static_cast<int16_t>(prev_curve[b]), q_l, warmup);
        prev_curve[b] = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(y[b], -32768, 32767)));
        lookup->y[b] = static_cast<uint32_t>(y[b]);
    }
    FinishX(lookup);
    lookup->slope_shift = ka_ltm_lookup_slope_shift(lookup);
    for (uint32_t b = 0; b + 1 < kPoints; ++b)
    {
        const int64_t dy = static_cast<int64_t>(y[b + 1] - y[b]) * (int64_t{1} << lookup->slope_shift);
        lookup->slope[b] = static_cast<uint32_t>(static_cast<int32_t>(dy / 512));
    }
    lookup->slope[kPoints - 1] = 0;
}

// The wide form of the defog curve: the same source compiled for 256-bit lanes (no fused operations), everything
// it calls in this file inlined into it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ORVEX_NO_CLONES)
__attribute__((target("avx2"), flatten))
#endif
void DefogCurveWide(const ka_ltm_luma_stats *stats, const ka_ltm_defog_block *defog, uint16_t *prev_curve,
                    const uint16_t *image, tme_lookup *lookup, const ka_ltm_defog_buffers *buffers, int32_t q_l,
                    float e, uint32_t warmup)
{
    DefogCurve(stats, defog, prev_curve, image, lookup, buffers, q_l, e, warmup);
}
} // namespace

void ka_ltm_defog_curve(const ka_ltm_luma_stats *stats, const ka_ltm_defog_block *defog, uint16_t *prev_curve,
                        const uint16_t *image, tme_lookup *lookup, const ka_ltm_defog_buffers *buffers, int32_t q_l,
                        float e, uint32_t warmup)
{
    if (tme::WideLanes())
        DefogCurveWide(stats, defog, prev_curve, image, lookup, buffers, q_l, e, warmup);
    else
        DefogCurve(stats, defog, prev_curve, image, lookup, buffers, q_l, e, warmup);
}

void ka_ltm_equalisation_curve(const ka_ltm_luma_stats *stats, uint16_t *prev_curve, const uint16_t *image,
                               uint16_t *scratch, tme_lookup *lookup, int32_t q_l, float e, float eq_cap, float eq_gain,
                               uint32_t warmup)
{
    if (stats == nullptr || prev_curve == nullptr || image == nullptr || scratch == nullptr || lookup == nullptr)
        return;
    const uint32_t n = stats->width * stats->height;
    if (n == 0)
        return;
    static constexpr float kPercents[4] = {92.0f, 95.0f, 98.0f, 99.0f};
    uint16_t p[4];
    tme_percentiles_u16(stats->level, n, kPercents, p, 4);
    const float strength = ka_ltm_equalisation_strength(p[0], p[1], p[2], p[3], eq_gain, eq_cap);

    uint32_t hist[65] = {};
    const uint8_t *bin = BinOfValue<65>();
    for (uint32_t i = 0; i < n; ++i)
        ++hist[bin[image[i]]];
    double c[65];
    uint64_t running = 0;
    for (uint32_t k = 0; k < 65; ++k)
    {
        running += hist[k];
        c[k] = static_cast<double>(running) / n;
    }

    int32_t y[65];
    const double span = c[64] - c[0];
    for (uint32_t k = 0; k < 65; ++k)
    {
        const double g = std::min(512.0 * k, 32767.0) / 32767.0;
        // Everything in the lowest bin leaves nothing to equalise: the identity.
        const double eq = k == 0 ? 0.0 : span > 0.0 ? ((c[k] - c[0]) / span - g) * strength + g : g;
        const auto u = static_cast<int32_t>(tme::RoundSat(e * eq * 32767.0, 0, 32767));
        const uint32_t prev = static_cast<uint32_t>(std::max<int32_t>(static_cast<int16_t>(prev_curve[k]), 0));
        y[k] = tme_blend_q15(static_cast<uint32_t>(u), prev, static_cast<uint32_t>(q_l), warmup);
        prev_curve[k] = static_cast<uint16_t>(y[k]);
    }
    for (uint32_t k = 0; k < kPoints; ++k)
        lookup->y[k] = static_cast<uint32_t>(y[k]);
    FinishX(lookup);
    lookup->slope_shift = ka_ltm_lookup_slope_shift(lookup);
    for (uint32_t k = 0; k < kPoints; ++k)
    {
        const int64_t dy = static_cast<int64_t>(y[k + 1] - y[k]) * (int64_t{1} << lookup->slope_shift);
        lookup->slope[k] = static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(dy >> 9, -32768, 32767)));
    }
}

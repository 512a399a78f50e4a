#include "sim/psys/sim_isp_model.h"

#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/sensormodel/sim_parallel.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ORVEX_NO_CLONES)
#include <immintrin.h>
#define ORVEX_SIM_WIDE_FILTER 1
#endif

namespace sim
{
namespace
{
// ORVEX_NO_CLONES: the race-detector build, whose run-time is not up yet when clone resolvers run at load.
#if defined(ORVEX_NO_CLONES)
#define ORVEX_SIM_VECTOR
#else
#define ORVEX_SIM_VECTOR __attribute__((target_clones("avx2", "default")))
#endif
// Clang makes no clones of a template whose address is taken (the filter's table of runs).
#if defined(ORVEX_NO_CLONES) || defined(__clang__)
#define ORVEX_SIM_VECTOR_TEMPLATE
#else
#define ORVEX_SIM_VECTOR_TEMPLATE ORVEX_SIM_VECTOR
#endif
// The widest lanes the passes may take (SetIspLanes).
std::atomic<uint8_t> g_most_lanes{static_cast<uint8_t>(IspLanes::Widest)};

[[maybe_unused]] bool LanesUpTo(IspLanes form)
{
    return g_most_lanes.load(std::memory_order_relaxed) >= static_cast<uint8_t>(form);
}

constexpr uint32_t kGridWidth = 17, kGridHeight = 13;
constexpr uint32_t kCurveLut = 16384;

// Horizontal interpolation of a knot row: the knot left of each column and the weight of the one right of it.
struct Tap
{
    uint32_t index;
    float weight;
};

// Positions [0, n) of a coordinate running over `count` cells whose centres sit at (i + 0.5) / n of the range,
// mapped onto `knots` evenly spaced knots from 0 to 1.
void KnotTaps(uint32_t n, uint32_t knots, std::vector<Tap> &taps)
{
    taps.resize(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float f = (i + 0.5f) / n * (knots - 1);
        const uint32_t k = std::min(static_cast<uint32_t>(f), knots - 2);
        taps[i] = {k, f - k};
    }
}

// The scaler's taps of one axis: output i of n samples sits at spacing * i + offset output pixels; it takes the
// source samples (m of them) under a tent of half-width spacing * m / n source samples, at least one (bilinear when
// enlarging, an area filter when reducing), the edges repeated.
struct FilterTaps
{
    std::vector<uint32_t> start; // n + 1 offsets into index and weight
    std::vector<uint32_t> index;
    std::vector<float> weight;
    uint32_t most = 0; // the most taps of any output
    // The same as a run of `most` weights per output from its first source sample on (zero past its own taps), for a
    // source row padded with its edge samples: first may lie up to `most` before the row or past its end.
    std::vector<int32_t> first;
    std::vector<float> run;
    // The run's weights by groups of eight outputs, tap by tap within a group: tap k of output 8g + j at
    // (g * most + k) * 8 + j (whole groups only).
    std::vector<float> by_tap;
    // Every whole group of eight outputs has its first taps `phases` (1, 2, 3, 4 or 6) samples apart, some up to
    // `extra` (at most 3) further, as a scale just under one or a reduction by about that much places them; 0 when none
    // fits. Each group then reads the row split into that many phases (every phases-th sample from each of the first
    // ones; the row itself for 1) as runs.
    uint32_t phases = 0, extra = 0;
    // The groups' weights for the phases, most + extra taps each from the group's first sample on: lane j's taps moved
    // along by how much further its first tap lies, zero before and after them, so that every lane takes the same
    // runs. Adding a sample times zero leaves a sum as it is (the samples are finite, a sum never -0).
    std::vector<float> padded;
    // The groups' padded weights repeat every `period` groups (a scale of a small ratio places its taps so), so that
    // a row's groups read the first period's weights over and over, which stay in the nearest cache; the count of
    // groups when they do not. And each group's first tap.
    uint32_t period = 0;
    std::vector<int32_t> group_first;
    // The axis the taps were made for: the same axis again takes them as they are.
    uint32_t made_n = 0, made_m = 0;
    double made_spacing = 0, made_offset = 0;
};

void MakeTaps(uint32_t n, uint32_t m, double spacing, double offset, FilterTaps &taps)
{
    if (taps.made_n == n && taps.made_m == m && taps.made_spacing == spacing && taps.made_offset == offset)
        return;
    taps.made_n = 0; // not made until every table is
    // Source samples per output pixel: the outputs stand spacing pixels apart on an axis of n * spacing pixels.
    const double ratio = static_cast<double>(m) / (n * spacing);
    const double half = std::max(1.0, spacing * ratio);
    taps.start.resize(static_cast<size_t>(n) + 1);
    taps.index.clear();
    taps.weight.clear();
    taps.most = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        taps.start[i] = static_cast<uint32_t>(taps.index.size());
        const double c = (spacing * i + offset) * ratio - 0.5;
        const int64_t k0 = static_cast<int64_t>(std::floor(c - half)) + 1,
                      k1 = static_cast<int64_t>(std::ceil(c + half)) - 1;
        double sum = 0;
        for (int64_t k = k0; k <= k1; ++k)
        {
            const double w = 1 - std::fabs(static_cast<double>(k) - c) / half;
            if (w <= 0)
                continue;
            taps.index.push_back(static_cast<uint32_t>(std::clamp<int64_t>(k, 0, int64_t{m} - 1)));
            taps.weight.push_back(static_cast<float>(w));
            sum += w;
        }
        for (size_t k = taps.start[i]; k < taps.weight.size(); ++k)
            taps.weight[k] = static_cast<float>(taps.weight[k] / sum);
        taps.most = std::max(taps.most, static_cast<uint32_t>(taps.index.size() - taps.start[i]));
    }
    taps.start[n] = static_cast<uint32_t>(taps.index.size());
    taps.first.resize(n);
    taps.run.assign(static_cast<size_t>(n) * taps.most, 0.0f);
    for (uint32_t i = 0; i < n; ++i)
    {
        const double c = (spacing * i + offset) * ratio - 0.5;
        const int64_t k0 = static_cast<int64_t>(std::floor(c - half)) + 1;
        taps.first[i] = static_cast<int32_t>(k0);
        double sum = 0;
        for (uint32_t k = 0; k < taps.most; ++k)
            sum += std::max(0.0, 1 - std::fabs(static_cast<double>(k0 + k) - c) / half);
        for (uint32_t k = 0; k < taps.most; ++k)
            taps.run[static_cast<size_t>(i) * taps.most + k] =
                static_cast<float>(std::max(0.0, 1 - std::fabs(static_cast<double>(k0 + k) - c) / half) / sum);
    }
    taps.by_tap.resize(static_cast<size_t>(n / 8) * 8 * taps.most);
    for (uint32_t i = 0; i < n / 8 * 8; ++i)
        for (uint32_t k = 0; k < taps.most; ++k)
            taps.by_tap[(static_cast<size_t>(i / 8) * taps.most + k) * 8 + i % 8] =
                taps.run[static_cast<size_t>(i) * taps.most + k];
    taps.phases = 0;
    taps.extra = 0;
    for (const uint32_t step : {6u, 4u, 3u, 2u, 1u})
    {
        int64_t most_past = 0;
        bool fits = n >= 8;
        for (uint32_t i = 0; i + 8 <= n && fits; i += 8)
            for (uint32_t j = 0; j < 8; ++j)
            {
                const int64_t past = int64_t{taps.first[i + j]} - taps.first[i] - int64_t{step} * j;
                fits = fits && past >= 0 && past <= 3;
                most_past = std::max(most_past, past);
            }
        if (fits)
        {
            taps.phases = step;
            taps.extra = static_cast<uint32_t>(most_past);
            break;
        }
    }
    const uint32_t span = taps.most + taps.extra;
    taps.padded.assign(taps.phases != 0 ? static_cast<size_t>(n / 8) * 8 * span : 0, 0.0f);
    for (uint32_t i = 0; i < n / 8 * 8 && taps.phases != 0; ++i)
    {
        const uint32_t group = i / 8, lane = i % 8;
        const auto past = static_cast<uint32_t>(taps.first[i] - taps.first[8 * group] - int64_t{taps.phases} * lane);
        for (uint32_t k = 0; k < taps.most; ++k)
            taps.padded[(static_cast<size_t>(group) * span + past + k) * 8 + lane] =
                taps.run[static_cast<size_t>(i) * taps.most + k];
    }
    const uint32_t groups = n / 8;
    const size_t group_size = size_t{8} * span;
    taps.period = groups;
    for (uint32_t period = 1; period < std::min(groups, 64u) && taps.phases != 0; ++period)
        if (std::memcmp(taps.padded.data() + period * group_size, taps.padded.data(),
                        (groups - period) * group_size * sizeof(float)) == 0)
        {
            taps.period = period;
            break;
        }
    taps.group_first.resize(groups);
    for (uint32_t g = 0; g < groups; ++g)
        taps.group_first[g] = taps.first[8 * g];
    taps.made_n = n;
    taps.made_m = m;
    taps.made_spacing = spacing;
    taps.made_offset = offset;
}

// f called with the count as a constant when it is one of Ks (a loop unrolled for it); false when it is none of them.
template <uint32_t... Ks, class F> bool ForCountOf(uint32_t count, F &&f)
{
    return ((count == Ks && (f(std::integral_constant<uint32_t, Ks>{}), true)) || ...);
}

// A position mirrored into 0..n-1 about the edge samples (n >= 2), so that every second sample stays of one colour.
int64_t Mirror(int64_t i, int64_t n)
{
    const int64_t period = 2 * n - 2;
    int64_t r = i % period;
    if (r < 0)
        r += period;
    return r < n ? r : period - r;
}

// A frame's tables, kept per thread from frame to frame: each is wholly rewritten for every frame, so a frame of
// the same size costs no allocation.
struct FrameTables
{
    std::vector<float> lut, knot_gain;
    std::vector<Tap> grid_x;
    FilterTaps tx, ty, cx, cy;
};

// A source row scaled along the row (luma per output column, chroma per output pair), by the source row it is of.
struct ScaledRow
{
    int64_t row = -1;
    uint64_t used = 0;
    std::vector<float> luma, chroma;
};

// A row of a kept window of rows, by the frame row it holds: two runs of samples, each with one sample past either
// end (the demosaic reads one either side). A linear row keeps its even and its odd columns apart; a green row the
// greens at the row's red or blue sites and those sites' colour less their green.
struct WindowRow
{
    int64_t row = -1;
    std::vector<float> p[2];
};

#if defined(ORVEX_SIM_WIDE_FILTER)
// The phase of sample x of a row split into `phases` and its place in the phase (x may lie before the row).
inline void PhaseOf(int64_t x, int64_t phases, int64_t *phase, int64_t *t)
{
    *t = x >= 0 ? x / phases : -((phases - 1 - x) / phases);
    *phase = x - *t * phases;
}

// A row split into phases: phase p's sample t is the row's sample at phases * t + p, the row's edge samples repeated
// before and past it; each phase holds `head` samples before its sample 0.
struct PhaseRows
{
    std::vector<float> data;
    size_t span = 0, head = 0;
    float *Phase(uint32_t row, uint32_t phases, uint32_t p)
    {
        return data.data() + (static_cast<size_t>(row) * phases + p) * span + head;
    }
};
#endif

// A band's working rows, kept per thread like the tables: the linear samples (black level, white balance and
// shading) of the last rows, their greens and colour differences, the demosaiced row's colours that are not a site's
// own sample or green (the other colour at its red or blue sites, red and blue at its greens), the codes in column
// order (padded for the scaler), and the scaled rows.
struct BandRows
{
    WindowRow linear[8], green[4];
    std::vector<float> other, green_red, green_blue, yl, cb, cr, sum, halves;
    std::vector<ScaledRow> cache;
    std::vector<const float *> taps;
#if defined(ORVEX_SIM_WIDE_FILTER)
    PhaseRows luma_phases, chroma_phases;
#endif
};

// The curve table's entry nearest a value, clamped to 0..1.
// Both written as selects and a conversion through int32, so that the loops calling them vectorise; a value
// that is not a number takes the first entry, and code 0.
int32_t CurveIndex(float v)
{
    float c = v < 1.0f ? v : 1.0f;
    c = v > 0.0f ? c : 0.0f;
    return static_cast<int32_t>(c * kCurveLut + 0.5f);
}

uint8_t Code(float v)
{
    float c = v + 0.5f;
    c = c < 255.0f ? c : 255.0f;
    c = v > 0.0f ? c : 0.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(c));
}

// One channel of a Bayer row's samples: its black level, its scale and the two knot rows of its shading gain.
struct LinearChannel
{
    float black, scale;
    const float *gain_a, *gain_b;
};

// Black level, scale and shading of a Bayer row's quads [i0, n), the even samples (one channel) into de and the odd
// (the other) into dod; t blends the two knot rows.
ORVEX_SIM_VECTOR void Linearise(const uint16_t *__restrict raw, size_t i0, size_t n, const LinearChannel &even,
                                const LinearChannel &odd, float t, float *__restrict de, float *__restrict dod)
{
    const float be = even.black, se = even.scale, bo = odd.black, so = odd.scale;
    const float *__restrict gae = even.gain_a, *__restrict gbe = even.gain_b, *__restrict gao = odd.gain_a,
                            *__restrict gbo = odd.gain_b;
    for (size_t i = i0; i < n; ++i)
    {
        de[i] = (raw[2 * i] - be) * se * (gae[i] + (gbe[i] - gae[i]) * t);
        dod[i] = (raw[2 * i + 1] - bo) * so * (gao[i] + (gbo[i] - gao[i]) * t);
    }
}

// The greens at a row's n red or blue sites, and each site's colour less its green: own, the sites' samples; left
// and right, the greens beside each; up2, up1, down1, down2, the samples of the same column two and one rows above
// and below (greens one row off, the site's own colour two off). The green comes from the greens beside the site
// along the row or down the column, whichever way the samples change less (the site's own colour's second difference
// corrects the mean, so that a sloped edge keeps its place); the mean of both where neither changes less.
struct GreenRows
{
    const float *own, *left, *right, *own_left, *own_right, *up2, *up1, *down1, *down2;
};

// GreenSites of sites [i0, n).
ORVEX_SIM_VECTOR void GreenSitesRun(const GreenRows &rows, size_t i0, size_t n, float *__restrict green,
                                    float *__restrict diff)
{
    const float *__restrict own = rows.own, *__restrict left = rows.left, *__restrict right = rows.right,
                            *__restrict own_left = rows.own_left, *__restrict own_right = rows.own_right,
                            *__restrict up2 = rows.up2, *__restrict up1 = rows.up1, *__restrict down1 = rows.down1,
                            *__restrict down2 = rows.down2;
    for (size_t i = i0; i < n; ++i)
    {
        const float v = own[i];
        const float lap_h = 2 * v - own_left[i] - own_right[i], lap_v = 2 * v - up2[i] - down2[i];
        const float dh = std::fabs(left[i] - right[i]) + std::fabs(lap_h);
        const float dv = std::fabs(up1[i] - down1[i]) + std::fabs(lap_v);
        const float gh = (left[i] + right[i]) * 0.5f + lap_h * 0.25f;
        const float gv = (up1[i] + down1[i]) * 0.5f + lap_v * 0.25f;
        const float mean = (gh + gv) * 0.5f;
        float g = dv < dh ? gv : mean;
        g = dh < dv ? gh : g;
        green[i] = g;
        diff[i] = v - g;
    }
}

// Two runs of n samples merged into one: a's at the even places, b's at the odd.
ORVEX_SIM_VECTOR void Interleave(const float *__restrict a, const float *__restrict b, size_t n, float *__restrict dst)
{
    for (size_t i = 0; i < n; ++i)
    {
        dst[2 * i] = a[i];
        dst[2 * i + 1] = b[i];
    }
}

// The other colour at a row's n red or blue sites (its own is the sample): its green plus the mean of the four
// diagonal sites' differences (the rows above and below, the columns either side).
ORVEX_SIM_VECTOR void ColourSites(const float *__restrict green, const float *__restrict ua, const float *__restrict ub,
                                  const float *__restrict da, const float *__restrict db, size_t n,
                                  float *__restrict other)
{
    for (size_t i = 0; i < n; ++i)
        other[i] = green[i] + 0.25f * (ua[i] + ub[i] + da[i] + db[i]);
}

// The two colours at a row's n green sites: the row's colour from the differences of the sites beside it, the other
// from those above and below.
ORVEX_SIM_VECTOR void GreenSiteColours(const float *__restrict green, const float *__restrict left,
                                       const float *__restrict right, const float *__restrict up,
                                       const float *__restrict down, size_t n, float *__restrict here,
                                       float *__restrict other)
{
    for (size_t i = 0; i < n; ++i)
    {
        here[i] = green[i] + 0.5f * (left[i] + right[i]);
        other[i] = green[i] + 0.5f * (up[i] + down[i]);
    }
}

// The matrix of n samples, as entries of the curve table.
ORVEX_SIM_VECTOR void CurveIndices(const float *__restrict vr, const float *__restrict vg, const float *__restrict vb,
                                   const std::array<float, 9> &m, size_t n, int32_t *__restrict ir,
                                   int32_t *__restrict ig, int32_t *__restrict ib)
{
    const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
    for (size_t x = 0; x < n; ++x)
    {
        const float r = vr[x], g = vg[x], b = vb[x];
        ir[x] = CurveIndex(m0 * r + m1 * g + m2 * b);
        ig[x] = CurveIndex(m3 * r + m4 * g + m5 * b);
        ib[x] = CurveIndex(m6 * r + m7 * g + m8 * b);
    }
}

// A row (padded with its edge samples) filtered along its length onto outputs [i0, n), K taps each.
template <uint32_t K>
ORVEX_SIM_VECTOR_TEMPLATE void FilterRun(const float *__restrict src, const int32_t *__restrict first,
                                         const float *__restrict run, size_t i0, size_t n, uint32_t,
                                         float *__restrict dst)
{
    for (size_t i = i0; i < n; ++i)
    {
        const float *s = src + first[i];
        const float *w = run + i * K;
        float sum = 0;
        for (uint32_t k = 0; k < K; ++k)
            sum += s[k] * w[k];
        dst[i] = sum;
    }
}

void FilterRunAny(const float *__restrict src, const int32_t *__restrict first, const float *__restrict run, size_t i0,
                  size_t n, uint32_t count, float *__restrict dst)
{
    for (size_t i = i0; i < n; ++i)
    {
        const float *s = src + first[i];
        const float *w = run + i * count;
        float sum = 0;
        for (uint32_t k = 0; k < count; ++k)
            sum += s[k] * w[k];
        dst[i] = sum;
    }
}

// Samples past a row's reach that the wide filter may load (and never weighs): three vectors of eight.
constexpr size_t kWideSlack = 24;

#if defined(ORVEX_SIM_WIDE_FILTER)
// Eight outputs at a time: tap k of the eight lies within one to four vectors of the row from the first output's
// tap k, so each tap's eight samples are picked out of those vectors by lane instead of loaded one by one; the
// lanes' picks are the same for every tap, only the vectors move along the row. Each output sums its taps in their
// order from 0, as the plain run does, so the results are the same bits. Rows of one set of taps (Cb and Cr) are
// filtered together, sharing the lanes and weights. Returns the outputs done: whole groups of eight from the start,
// up to the first whose first taps spread wider.
struct WideLanes
{
    __m256i at;
    __m256 second, third, fourth; // lanes that take the second, the third or the fourth vector
};

template <uint32_t Vectors> __attribute__((target("avx2"))) inline __m256 WideSample(const float *s, const WideLanes &l)
{
    __m256 v = _mm256_permutevar8x32_ps(_mm256_loadu_ps(s), l.at);
    if (Vectors > 1)
        v = _mm256_blendv_ps(v, _mm256_permutevar8x32_ps(_mm256_loadu_ps(s + 8), l.at), l.second);
    if (Vectors > 2)
        v = _mm256_blendv_ps(v, _mm256_permutevar8x32_ps(_mm256_loadu_ps(s + 16), l.at), l.third);
    if (Vectors > 3)
        v = _mm256_blendv_ps(v, _mm256_permutevar8x32_ps(_mm256_loadu_ps(s + 24), l.at), l.fourth);
    return v;
}

// One group of eight outputs from the first's first tap at a (and b), their lanes rel; two rows' outputs
// interleaved. K: the count of taps where it is known when compiled (0 where not).
template <uint32_t Vectors, uint32_t K>
__attribute__((target("avx2"))) inline void WideGroup(const float *a, const float *b, __m256i rel, const float *weights,
                                                      uint32_t taps, float *dst)
{
    const uint32_t count = K != 0 ? K : taps;
    WideLanes lanes;
    lanes.at = rel;
    lanes.second = _mm256_castsi256_ps(_mm256_cmpgt_epi32(rel, _mm256_set1_epi32(7)));
    lanes.third = _mm256_castsi256_ps(_mm256_cmpgt_epi32(rel, _mm256_set1_epi32(15)));
    lanes.fourth = _mm256_castsi256_ps(_mm256_cmpgt_epi32(rel, _mm256_set1_epi32(23)));
    __m256 sa = _mm256_setzero_ps();
    if (b == nullptr)
    {
        for (uint32_t k = 0; k < count; ++k)
            sa = _mm256_add_ps(sa, _mm256_mul_ps(WideSample<Vectors>(a + k, lanes), _mm256_loadu_ps(weights + 8 * k)));
        _mm256_storeu_ps(dst, sa);
        return;
    }
    __m256 sb = _mm256_setzero_ps();
    for (uint32_t k = 0; k < count; ++k)
    {
        const __m256 weight = _mm256_loadu_ps(weights + 8 * k);
        sa = _mm256_add_ps(sa, _mm256_mul_ps(WideSample<Vectors>(a + k, lanes), weight));
        sb = _mm256_add_ps(sb, _mm256_mul_ps(WideSample<Vectors>(b + k, lanes), weight));
    }
    const __m256 lo = _mm256_unpacklo_ps(sa, sb), hi = _mm256_unpackhi_ps(sa, sb);
    _mm256_storeu_ps(dst, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(dst + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

// A group whose outputs' first taps stand one sample apart, some lanes (on) one further when Shift: tap k of each
// lane is then the row's sample at k or at k + 1 from the group's first tap, so a load (two loads and a blend) takes
// the place of picking lanes. The same sums in the same order as WideGroup's.
template <uint32_t K, bool Shift>
__attribute__((target("avx2"))) inline void ShiftedGroup(const float *a, const float *b, __m256 on,
                                                         const float *weights, uint32_t taps, float *dst)
{
    const uint32_t count = K != 0 ? K : taps;
    const auto sample = [on](const float *s) __attribute__((target("avx2")))
    {
        return Shift ? _mm256_blendv_ps(_mm256_loadu_ps(s), _mm256_loadu_ps(s + 1), on) : _mm256_loadu_ps(s);
    };
    __m256 sa = _mm256_setzero_ps();
    if (b == nullptr)
    {
        for (uint32_t k = 0; k < count; ++k)
            sa = _mm256_add_ps(sa, _mm256_mul_ps(sample(a + k), _mm256_loadu_ps(weights + 8 * k)));
        _mm256_storeu_ps(dst, sa);
        return;
    }
    __m256 sb = _mm256_setzero_ps();
    for (uint32_t k = 0; k < count; ++k)
    {
        const __m256 weight = _mm256_loadu_ps(weights + 8 * k);
        sa = _mm256_add_ps(sa, _mm256_mul_ps(sample(a + k), weight));
        sb = _mm256_add_ps(sb, _mm256_mul_ps(sample(b + k), weight));
    }
    const __m256 lo = _mm256_unpacklo_ps(sa, sb), hi = _mm256_unpackhi_ps(sa, sb);
    _mm256_storeu_ps(dst, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(dst + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

// rows: 1 (dst holds the outputs) or 2 (dst holds them interleaved, the first row's at the even places). The loads
// reach at most seven samples past a group's last tap.
template <uint32_t K>
__attribute__((target("avx2"))) size_t FilterWideRun(const float *const *src, uint32_t rows, const int32_t *first,
                                                     const float *by_tap, size_t n, uint32_t count, float *dst)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), one = _mm256_set1_epi32(1);
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const int32_t base = first[i], spread = first[i + 7] - base;
        if (spread > 31)
            break;
        const __m256i rel =
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(first + i)), _mm256_set1_epi32(base));
        const float *a = src[0] + base, *b = rows == 2 ? src[1] + base : nullptr;
        float *at = dst + i * rows;
        if (spread == 7 || spread == 8)
        {
            // Each lane's first tap at its own place or one past it (as a scale just under one places them)?
            const __m256i past = _mm256_sub_epi32(rel, lanes);
            const __m256i on = _mm256_cmpeq_epi32(past, one);
            const __m256i fits = _mm256_or_si256(_mm256_cmpeq_epi32(past, _mm256_setzero_si256()), on);
            if (_mm256_movemask_ps(_mm256_castsi256_ps(fits)) == 0xFF)
            {
                if (_mm256_movemask_ps(_mm256_castsi256_ps(on)) != 0)
                    ShiftedGroup<K, true>(a, b, _mm256_castsi256_ps(on), by_tap + i * count, count, at);
                else
                    ShiftedGroup<K, false>(a, b, _mm256_castsi256_ps(on), by_tap + i * count, count, at);
                continue;
            }
        }
        if (spread <= 7)
            WideGroup<1, K>(a, b, rel, by_tap + i * count, count, at);
        else if (spread <= 15)
            WideGroup<2, K>(a, b, rel, by_tap + i * count, count, at);
        else if (spread <= 23)
            WideGroup<3, K>(a, b, rel, by_tap + i * count, count, at);
        else
            WideGroup<4, K>(a, b, rel, by_tap + i * count, count, at);
    }
    return i;
}

// The run for the count of taps, unrolled for the counts the usual scales take.
size_t FilterWide(const float *const *src, uint32_t rows, const int32_t *first, const float *by_tap, size_t n,
                  uint32_t count, float *dst)
{
    switch (count)
    {
    case 2:
        return FilterWideRun<2>(src, rows, first, by_tap, n, count, dst);
    case 3:
        return FilterWideRun<3>(src, rows, first, by_tap, n, count, dst);
    case 4:
        return FilterWideRun<4>(src, rows, first, by_tap, n, count, dst);
    case 5:
        return FilterWideRun<5>(src, rows, first, by_tap, n, count, dst);
    default:
        return FilterWideRun<0>(src, rows, first, by_tap, n, count, dst);
    }
}

bool HaveWideFilter()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have && LanesUpTo(IspLanes::Wide);
}

// A pass written once for any count of lanes: N floats (or 32-bit words) side by side, eight for the 256-bit form,
// sixteen for the 512-bit one where the processor has it. Each form's function is compiled for its lanes with the
// body inlined into it; the operations are the plain loop's in its order, so every form gives the same bits.
template <uint32_t N> struct LanesOf
{
    typedef float F __attribute__((vector_size(4 * N)));
    typedef int32_t I __attribute__((vector_size(4 * N)));
};

// Loads and stores of lanes (none of these functions takes or returns a vector by value, whose passing would differ
// between the forms).
template <class V, class T> inline void LoadLanes(V &v, const T *at)
{
    std::memcpy(&v, at, sizeof v);
}

template <class V, class T> inline void StoreLanes(T *at, const V &v)
{
    std::memcpy(at, &v, sizeof v);
}

// The larger and the smaller of two vectors lane by lane, as the instructions take them: a lane of v that is not a
// number gives b's lane.
__attribute__((target("avx2"))) inline void Larger(LanesOf<8>::F &v, const LanesOf<8>::F &b)
{
    v = _mm256_max_ps(v, b);
}

__attribute__((target("avx2"))) inline void Smaller(LanesOf<8>::F &v, const LanesOf<8>::F &b)
{
    v = _mm256_min_ps(v, b);
}

// The 512-bit selects are one instruction each as they stand.
inline void Larger(LanesOf<16>::F &v, const LanesOf<16>::F &b)
{
    v = v > b ? v : b;
}

inline void Smaller(LanesOf<16>::F &v, const LanesOf<16>::F &b)
{
    v = v < b ? v : b;
}

#define ORVEX_SIM_WIDE_FORM __attribute__((target("avx2"), flatten))
#if defined(__clang__)
#define ORVEX_SIM_WIDEST_FORM __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq"), flatten))
#else
#define ORVEX_SIM_WIDEST_FORM                                                                                          \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512"), flatten))
#endif

bool HaveWidest()
{
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    return have && LanesUpTo(IspLanes::Widest);
}

// Linearise eight quads at a time: each 32-bit lane of a load holds a quad's two samples, its low half the even one,
// so a mask and a shift part them without reordering. Returns the quads done (whole groups of eight).
__attribute__((target("avx2"))) size_t LineariseWide(const uint16_t *raw, size_t n, const LinearChannel &even,
                                                     const LinearChannel &odd, float t, float *de, float *dod,
                                                     const uint8_t *ahead)
{
    const __m256 be = _mm256_set1_ps(even.black), se = _mm256_set1_ps(even.scale), bo = _mm256_set1_ps(odd.black),
                 so = _mm256_set1_ps(odd.scale), tt = _mm256_set1_ps(t);
    // The knot rows held apart from the records, so that the stores are seen not to move them.
    const float *const gae = even.gain_a, *const gbe = even.gain_b, *const gao = odd.gain_a, *const gbo = odd.gain_b;
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const auto gain = [tt](const float *a, const float *b) __attribute__((target("avx2")))
    {
        const __m256 ga = _mm256_loadu_ps(a);
        return _mm256_add_ps(ga, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(b), ga), tt));
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        if (ahead != nullptr && i % 16 == 0)
            __builtin_prefetch(ahead + 4 * i);
        const __m256i quads = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(raw + 2 * i));
        const __m256 e = _mm256_cvtepi32_ps(_mm256_and_si256(quads, low));
        const __m256 o = _mm256_cvtepi32_ps(_mm256_srli_epi32(quads, 16));
        _mm256_storeu_ps(de + i, _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(e, be), se), gain(gae + i, gbe + i)));
        _mm256_storeu_ps(dod + i, _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(o, bo), so), gain(gao + i, gbo + i)));
    }
    return i;
}

// GreenSites N sites at a time, the plain loop's operations in its order. Returns the sites done (whole groups of N).
template <uint32_t N> inline size_t GreenSiteLanes(const GreenRows &rows, size_t n, float *green, float *diff)
{
    using F = typename LanesOf<N>::F;
    using I = typename LanesOf<N>::I;
    // The rows' pointers held apart from the record, so that the stores are seen not to move them.
    const GreenRows s = rows;
    // |v|: the sign bit cleared, as fabs clears it.
    const auto magnitude = [](F &v) {
        I bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits &= 0x7FFFFFFF;
        std::memcpy(&v, &bits, sizeof v);
    };
    const float *const from[9] = {s.own, s.own_left, s.own_right, s.up2, s.down2, s.left, s.right, s.up1, s.down1};
    size_t i = 0;
    for (; i + N <= n; i += N)
    {
        F at[9];
        for (uint32_t k = 0; k < 9; ++k)
            LoadLanes(at[k], from[k] + i);
        const F &v = at[0], &own_left = at[1], &own_right = at[2], &up2 = at[3], &down2 = at[4], &left = at[5],
                &right = at[6], &up1 = at[7], &down1 = at[8];
        const F lap_h = 2.0f * v - own_left - own_right, lap_v = 2.0f * v - up2 - down2;
        F across = left - right, along = up1 - down1, lap_h_size = lap_h, lap_v_size = lap_v;
        magnitude(across);
        magnitude(along);
        magnitude(lap_h_size);
        magnitude(lap_v_size);
        const F dh = across + lap_h_size, dv = along + lap_v_size;
        const F gh = (left + right) * 0.5f + lap_h * 0.25f;
        const F gv = (up1 + down1) * 0.5f + lap_v * 0.25f;
        const F mean = (gh + gv) * 0.5f;
        F g = dv < dh ? gv : mean;
        g = dh < dv ? gh : g;
        StoreLanes(green + i, g);
        StoreLanes(diff + i, v - g);
    }
    return i;
}

ORVEX_SIM_WIDE_FORM size_t GreenSitesWide(const GreenRows &rows, size_t n, float *green, float *diff)
{
    return GreenSiteLanes<8>(rows, n, green, diff);
}

ORVEX_SIM_WIDEST_FORM size_t GreenSitesWidest(const GreenRows &rows, size_t n, float *green, float *diff)
{
    return GreenSiteLanes<16>(rows, n, green, diff);
}
#endif

// GreenSites of a whole row of n sites, by the widest way the machine has.
void GreenSites(const GreenRows &rows, size_t n, float *green, float *diff)
{
    size_t done = 0;
#if defined(ORVEX_SIM_WIDE_FILTER)
    if (HaveWidest())
        done = GreenSitesWidest(rows, n, green, diff);
    else if (HaveWideFilter())
        done = GreenSitesWide(rows, n, green, diff);
#endif
    GreenSitesRun(rows, done, n, green, diff);
}

// Linearise of a whole row, by the widest way the machine has.
void LineariseRow(const uint16_t *raw, size_t n, const LinearChannel &even, const LinearChannel &odd, float t,
                  float *de, float *dod, const uint8_t *ahead)
{
    size_t done = 0;
#if defined(ORVEX_SIM_WIDE_FILTER)
    if (HaveWideFilter())
        done = LineariseWide(raw, n, even, odd, t, de, dod, ahead);
#endif
    // The plain loop asks for the lines it leaves before it starts.
    for (size_t o = 4 * done; ahead != nullptr && o < 4 * n; o += 64)
        __builtin_prefetch(ahead + o);
    Linearise(raw, done, n, even, odd, t, de, dod);
}

// One or two rows (each holding kWideSlack samples past its reach) filtered onto the taps' n outputs; two rows'
// outputs interleaved into dst, the first's at the even places. room: working room of 2n for two rows.
// done: the outputs already made (by the phases).
void FilterRows(const float *const *src, uint32_t rows, const FilterTaps &taps, size_t n, float *room, float *dst,
                size_t done = 0)
{
#if defined(ORVEX_SIM_WIDE_FILTER)
    if (HaveWideFilter() && done == 0)
        done = FilterWide(src, rows, taps.first.data(), taps.by_tap.data(), n, taps.most, dst);
    if (done == n)
        return;
#endif
    using Run = void (*)(const float *, const int32_t *, const float *, size_t, size_t, uint32_t, float *);
    static constexpr Run kRuns[] = {FilterRunAny, FilterRun<1>, FilterRun<2>, FilterRun<3>, FilterRun<4>,
                                    FilterRun<5>, FilterRun<6>, FilterRun<7>, FilterRun<8>};
    const Run run = taps.most < std::size(kRuns) ? kRuns[taps.most] : FilterRunAny;
    if (rows == 1)
    {
        run(src[0], taps.first.data(), taps.run.data(), done, n, taps.most, dst);
        return;
    }
    float *u = room, *v = room + n;
    for (uint32_t r = 0; r < 2; ++r)
        run(src[r], taps.first.data(), taps.run.data(), done, n, taps.most, room + r * n);
    Interleave(u + done, v + done, n - done, dst + 2 * done);
}

// An output row of scaled rows at their weights, as codes, K rows: each output sums its rows in their order.
template <uint32_t K>
ORVEX_SIM_VECTOR_TEMPLATE void BlendRun(const float *const *rows, const float *weight, size_t i0, size_t n,
                                        uint8_t *__restrict dst)
{
    const float *r[K];
    float w[K];
    for (uint32_t k = 0; k < K; ++k)
    {
        r[k] = rows[k];
        w[k] = weight[k];
    }
    for (size_t i = i0; i < n; ++i)
    {
        float sum = r[0][i] * w[0];
        for (uint32_t k = 1; k < K; ++k)
            sum += r[k][i] * w[k];
        dst[i] = Code(sum);
    }
}

// The same for any count of rows; sum is working room of n.
ORVEX_SIM_VECTOR void BlendRowsAny(const float *const *rows, const float *weight, uint32_t count, size_t n,
                                   float *__restrict sum, uint8_t *__restrict dst)
{
    const float *first = rows[0];
    const float w0 = weight[0];
    for (size_t i = 0; i < n; ++i)
        sum[i] = first[i] * w0;
    for (uint32_t k = 1; k < count; ++k)
    {
        const float *__restrict row = rows[k];
        const float w = weight[k];
        for (size_t i = 0; i < n; ++i)
            sum[i] += row[i] * w;
    }
    for (size_t i = 0; i < n; ++i)
        dst[i] = Code(sum[i]);
}

#if defined(ORVEX_SIM_WIDE_FILTER)
// BlendRun 32 outputs at a time, the same sums; Code as a maximum, a half added and a minimum (below a half the code
// is 0 whichever way it is reached, a value that is not a number included), the codes packed by saturation, which
// leaves 0 .. 255 as they are. Returns the outputs done.
template <uint32_t K>
__attribute__((target("avx2"))) size_t BlendWide(const float *const *rows, const float *weight, size_t n, uint8_t *dst)
{
    __m256 w[K];
    for (uint32_t k = 0; k < K; ++k)
        w[k] = _mm256_set1_ps(weight[k]);
    const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f), top = _mm256_set1_ps(255.0f);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
    {
        if (i % 64 == 0 && i + 1024 < n)
            __builtin_prefetch(dst + i + 1024, 1);
        __m256i codes[4];
        for (uint32_t v = 0; v < 4; ++v)
        {
            __m256 sum = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + i + 8 * v), w[0]);
            for (uint32_t k = 1; k < K; ++k)
                sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(rows[k] + i + 8 * v), w[k]));
            const __m256 held = _mm256_min_ps(_mm256_add_ps(_mm256_max_ps(sum, zero), half), top);
            codes[v] = _mm256_cvttps_epi32(held);
        }
        const __m256i words =
            _mm256_packus_epi16(_mm256_packus_epi32(codes[0], codes[1]), _mm256_packus_epi32(codes[2], codes[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), _mm256_permutevar8x32_epi32(words, order));
    }
    return i;
}
#endif

template <uint32_t K> void BlendCount(const float *const *rows, const float *weight, size_t n, uint8_t *dst)
{
    size_t done = 0;
#if defined(ORVEX_SIM_WIDE_FILTER)
    if (HaveWideFilter())
        done = BlendWide<K>(rows, weight, n, dst);
#endif
    BlendRun<K>(rows, weight, done, n, dst);
}

void BlendRows(const float *const *rows, const float *weight, uint32_t count, size_t n, float *sum, uint8_t *dst)
{
    if (!ForCountOf<1, 2, 3, 4, 5, 6, 7, 8, 9, 10>(count, [&](auto k) { BlendCount<k>(rows, weight, n, dst); }))
        BlendRowsAny(rows, weight, count, n, sum, dst);
}

// BT.709 limited-range codes, before rounding, of curved R, G, B; and BT.601 full-range ones (as JPEG takes them).
struct Codes
{
    float y, cb, cr;
};

inline Codes LimitedRange709(float r, float g, float b)
{
    const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    return {16 + 219 * l, 128 + 224 / 1.8556f * (b - l), 128 + 224 / 1.5748f * (r - l)};
}

inline Codes FullRange601(float r, float g, float b)
{
    const float l = 0.299f * r + 0.587f * g + 0.114f * b;
    return {255 * l, 128 + 255 / 1.772f * (b - l), 128 + 255 / 1.402f * (r - l)};
}

// Sites coded at a time: their working rows stay in the nearest cache.
constexpr size_t kStretch = 256;

// The codes of pairs [i0, n) of sites' colours through the curve (the table's entries c[site][channel]): luma in column
// order (the pair's first site at 2i), Cb and Cr each as its even and odd columns apart (chroma[0] Cb, chroma[1] Cr;
// [0] the pairs' first sites, [1] their second). The entries are looked up where they are coded, not kept in a row
// of their own.
template <bool Still>
ORVEX_SIM_VECTOR_TEMPLATE void CodePairs(const int32_t (*__restrict c)[3][kStretch], const float *__restrict table,
                                         size_t i0, size_t n, float *__restrict y, float *__restrict cb0,
                                         float *__restrict cb1, float *__restrict cr0, float *__restrict cr1)
{
    for (size_t i = i0; i < n; ++i)
    {
        const auto code = [&](size_t site) {
            const float r = table[c[site][0][i]], g = table[c[site][1][i]], b = table[c[site][2][i]];
            return Still ? FullRange601(r, g, b) : LimitedRange709(r, g, b);
        };
        const Codes first = code(0), second = code(1);
        y[2 * i] = first.y;
        y[2 * i + 1] = second.y;
        cb0[i] = first.cb;
        cb1[i] = second.cb;
        cr0[i] = first.cr;
        cr1[i] = second.cr;
    }
}

// Where the coding puts a row's codes when the scaler reads them in phases (each null where it does not): luma as its
// even and odd columns, and each chroma plane as its four phases (columns 4t + p at phase p's t).
struct CodeLayout
{
    float *luma[2] = {};
    float *chroma[2][4] = {};
};

#if defined(ORVEX_SIM_WIDE_FILTER)
// Two indices in one load: the lookups' loads and the moves that put their entries in place, not their arithmetic,
// bound the coding (gathering the entries, building them of broadcasts and blends, or a table small enough for the
// nearest cache, measured no faster).
__attribute__((target("avx2"))) inline uint64_t TwoIndices(const int32_t *at)
{
    uint64_t both;
    std::memcpy(&both, at, sizeof both);
    return both;
}

// The table's entries at eight indices, their indices read two at a time.
__attribute__((target("avx2"))) inline __m256 WideEntries(const float *table, const int32_t *at)
{
    const uint64_t a = TwoIndices(at), b = TwoIndices(at + 2), c = TwoIndices(at + 4), d = TwoIndices(at + 6);
    const auto low = [](uint64_t v) { return static_cast<uint32_t>(v); };
    return _mm256_setr_ps(table[low(a)], table[a >> 32], table[low(b)], table[b >> 32], table[low(c)], table[c >> 32],
                          table[low(d)], table[d >> 32]);
}

// CodePairs eight pairs at a time (the stretch's pairs from `at` on in the rows), each operation the plain loop's own
// in its order, so the codes are the same bits. Returns the pairs done (whole groups of eight).
template <bool Still, bool LumaHalves, bool ChromaQuarters>
__attribute__((target("avx2"))) size_t CodePairsWide(const int32_t (*c)[3][kStretch], const float *table, size_t at,
                                                     size_t n, float *luma, float *const chroma[2][2],
                                                     const CodeLayout &layout)
{
    // A vector of eight pairs' chroma as the even pairs' four and the odd pairs' four.
    const __m256i parted = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const auto store_chroma = [&](uint32_t plane, uint32_t site, size_t pair, __m256 v) __attribute__((target("avx2")))
    {
        if (!ChromaQuarters)
        {
            _mm256_storeu_ps(chroma[plane][site] + pair, v);
            return;
        }
        // Pair 2t + h's site sits at column 4t + 2h + site; pair is even.
        const __m256 split = _mm256_permutevar8x32_ps(v, parted);
        _mm_storeu_ps(layout.chroma[plane][site] + pair / 2, _mm256_castps256_ps128(split));
        _mm_storeu_ps(layout.chroma[plane][site + 2] + pair / 2, _mm256_extractf128_ps(split, 1));
    };
    // The coding's weights as LimitedRange709 and FullRange601 have them.
    constexpr float kr = Still ? 0.299f : 0.2126f, kg = Still ? 0.587f : 0.7152f, kb = Still ? 0.114f : 0.0722f;
    constexpr float y_scale = Still ? 255.0f : 219.0f;
    constexpr float cb_scale = Still ? 255 / 1.772f : 224 / 1.8556f, cr_scale = Still ? 255 / 1.402f : 224 / 1.5748f;
    const __m256 middle = _mm256_set1_ps(128.0f);
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256 y[2];
        for (uint32_t site = 0; site < 2; ++site)
        {
            const __m256 r = WideEntries(table, c[site][0] + i), g = WideEntries(table, c[site][1] + i),
                         b = WideEntries(table, c[site][2] + i);
            const __m256 l =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kr), r), _mm256_mul_ps(_mm256_set1_ps(kg), g)),
                              _mm256_mul_ps(_mm256_set1_ps(kb), b));
            const __m256 scaled = _mm256_mul_ps(_mm256_set1_ps(y_scale), l);
            y[site] = Still ? scaled : _mm256_add_ps(_mm256_set1_ps(16.0f), scaled);
            store_chroma(0, site, at + i,
                         _mm256_add_ps(middle, _mm256_mul_ps(_mm256_set1_ps(cb_scale), _mm256_sub_ps(b, l))));
            store_chroma(1, site, at + i,
                         _mm256_add_ps(middle, _mm256_mul_ps(_mm256_set1_ps(cr_scale), _mm256_sub_ps(r, l))));
        }
        if (LumaHalves)
        {
            _mm256_storeu_ps(layout.luma[0] + at + i, y[0]);
            _mm256_storeu_ps(layout.luma[1] + at + i, y[1]);
            continue;
        }
        // Luma's two sites of each pair side by side, in column order.
        const __m256 lo = _mm256_unpacklo_ps(y[0], y[1]), hi = _mm256_unpackhi_ps(y[0], y[1]);
        _mm256_storeu_ps(luma + 2 * (at + i), _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(luma + 2 * (at + i) + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    return i;
}
#endif

// The codes of a stretch of count pairs from pair at on, their curve indices made; as the layout has them where it
// has a place for them.
void CodeStretch(const int32_t (*index)[3][kStretch], const float *lut, bool still, size_t at, size_t count,
                 float *luma, float *const chroma[2][2], const CodeLayout &layout = {})
{
    size_t done = 0;
#if defined(ORVEX_SIM_WIDE_FILTER)
    if (HaveWideFilter())
    {
        using Wide = size_t (*)(const int32_t(*)[3][kStretch], const float *, size_t, size_t, float *,
                                float *const[2][2], const CodeLayout &);
        static constexpr Wide kWide[2][2][2] = {
            {{CodePairsWide<false, false, false>, CodePairsWide<false, false, true>},
             {CodePairsWide<false, true, false>, CodePairsWide<false, true, true>}},
            {{CodePairsWide<true, false, false>, CodePairsWide<true, false, true>},
             {CodePairsWide<true, true, false>, CodePairsWide<true, true, true>}}};
        done = kWide[still][layout.luma[0] != nullptr][layout.chroma[0][0] != nullptr](index, lut, at, count, luma,
                                                                                       chroma, layout);
    }
#endif
    float *const y = luma + 2 * at;
    if (still)
        CodePairs<true>(index, lut, done, count, y, chroma[0][0] + at, chroma[0][1] + at, chroma[1][0] + at,
                        chroma[1][1] + at);
    else
        CodePairs<false>(index, lut, done, count, y, chroma[0][0] + at, chroma[0][1] + at, chroma[1][0] + at,
                         chroma[1][1] + at);
    // The pairs the plain loop coded, moved to the layout's places.
    for (size_t q = at + done; q < at + count && (layout.luma[0] != nullptr || layout.chroma[0][0] != nullptr); ++q)
        for (uint32_t site = 0; site < 2; ++site)
        {
            if (layout.luma[0] != nullptr)
                layout.luma[site][q] = luma[2 * q + site];
            for (uint32_t plane = 0; plane < 2 && layout.chroma[0][0] != nullptr; ++plane)
                layout.chroma[plane][site + 2 * (q & 1)][q >> 1] = chroma[plane][site][q];
        }
}

// The matrix, the curve and the output's coding of a row's n pairs of sites, R, G and B of each of the pair's two
// sites given, into the row's codes (luma in column order, chroma in halves, as CodePairs writes them), a stretch at
// a time. A machine with the wide instructions takes CodeSitesFrom instead.
void CodeSites(const float *const rgb[2][3], const std::array<float, 9> &m, const float *lut, bool still, size_t n,
               float *luma, float *const chroma[2][2])
{
    alignas(32) int32_t index[2][3][kStretch];
    for (size_t at = 0; at < n; at += kStretch)
    {
        const size_t count = std::min(kStretch, n - at);
        for (uint32_t site = 0; site < 2; ++site)
        {
            const float *const *c = rgb[site];
            CurveIndices(c[0] + at, c[1] + at, c[2] + at, m, count, index[site][0], index[site][1], index[site][2]);
        }
        CodeStretch(index, lut, still, at, count, luma, chroma);
    }
}

#if defined(ORVEX_SIM_WIDE_FILTER)
// One parity of a row's sites as the demosaic leaves them, for the index pass to make their colours itself (the
// colours made where they are used, not kept in rows of their own). A red or blue site: its own sample, its green and
// the four diagonal sites' differences (ColourSites). A green site: its green, the differences beside it and those
// above and below (GreenSiteColours).
struct SiteColours
{
    bool green_site, red_row;
    const float *a, *b, *c, *d, *e, *f;
};

// CurveIndices of the sites of one parity from pair `at` on, N at a time, their colours made from the demosaic's rows
// with the operations of ColourSites and GreenSiteColours in their order. Returns the sites done (whole groups of N).
template <uint32_t N, bool GreenSite, bool RedRow>
inline size_t CurveIndexLanes(const SiteColours &sites, const std::array<float, 9> &m, size_t at, size_t n,
                              int32_t *__restrict ir, int32_t *__restrict ig, int32_t *__restrict ib)
{
    using F = typename LanesOf<N>::F;
    using I = typename LanesOf<N>::I;
    // The rows' pointers held apart from the record, so that the stores are seen not to move them.
    const SiteColours s = sites;
    F w[9];
    for (uint32_t k = 0; k < 9; ++k)
        w[k] = F{} + m[k];
    int32_t *const dst[3] = {ir, ig, ib};
    size_t x = 0;
    for (; x + N <= n; x += N)
    {
        const size_t i = at + x;
        F g, here, other, v0, v1, v2, v3;
        if (GreenSite)
        {
            LoadLanes(g, s.a + i);
            LoadLanes(v0, s.b + i);
            LoadLanes(v1, s.c + i);
            LoadLanes(v2, s.d + i);
            LoadLanes(v3, s.e + i);
            here = g + 0.5f * (v0 + v1);
            other = g + 0.5f * (v2 + v3);
        }
        else
        {
            LoadLanes(here, s.a + i);
            LoadLanes(g, s.b + i);
            LoadLanes(v0, s.c + i);
            LoadLanes(v1, s.d + i);
            LoadLanes(v2, s.e + i);
            LoadLanes(v3, s.f + i);
            other = g + 0.25f * (((v0 + v1) + v2) + v3);
        }
        const F r = RedRow ? here : other, b = RedRow ? other : here;
        for (uint32_t c = 0; c < 3; ++c)
        {
            const F sum = w[3 * c] * r + w[3 * c + 1] * g + w[3 * c + 2] * b;
            // Held to 0 .. 1 as CurveIndex holds it: a value that is not a number takes the first entry.
            F held = sum;
            Larger(held, F{});
            Smaller(held, F{} + 1.0f);
            const I index = __builtin_convertvector(held * static_cast<float>(kCurveLut) + 0.5f, I);
            StoreLanes(dst[c] + x, index);
        }
    }
    return x;
}

template <bool GreenSite, bool RedRow>
ORVEX_SIM_WIDE_FORM size_t CurveIndicesWide(const SiteColours &s, const std::array<float, 9> &m, size_t at, size_t n,
                                            int32_t *ir, int32_t *ig, int32_t *ib)
{
    return CurveIndexLanes<8, GreenSite, RedRow>(s, m, at, n, ir, ig, ib);
}

template <bool GreenSite, bool RedRow>
ORVEX_SIM_WIDEST_FORM size_t CurveIndicesWidest(const SiteColours &s, const std::array<float, 9> &m, size_t at,
                                                size_t n, int32_t *ir, int32_t *ig, int32_t *ib)
{
    return CurveIndexLanes<16, GreenSite, RedRow>(s, m, at, n, ir, ig, ib);
}

// CurveIndices of n sites of one parity from pair `at` on: the widest form the processor has, then the plain loop.
template <bool GreenSite, bool RedRow>
void CurveIndicesOf(const SiteColours &s, const std::array<float, 9> &m, size_t at, size_t n, int32_t *__restrict ir,
                    int32_t *__restrict ig, int32_t *__restrict ib)
{
    size_t x = HaveWidest() ? CurveIndicesWidest<GreenSite, RedRow>(s, m, at, n, ir, ig, ib)
                            : CurveIndicesWide<GreenSite, RedRow>(s, m, at, n, ir, ig, ib);
    for (; x < n; ++x)
    {
        const size_t i = at + x;
        float g, here, other;
        if (GreenSite)
        {
            g = s.a[i];
            here = g + 0.5f * (s.b[i] + s.c[i]);
            other = g + 0.5f * (s.d[i] + s.e[i]);
        }
        else
        {
            here = s.a[i];
            g = s.b[i];
            other = g + 0.25f * (s.c[i] + s.d[i] + s.e[i] + s.f[i]);
        }
        const float r = RedRow ? here : other, b = RedRow ? other : here;
        ir[x] = CurveIndex(m[0] * r + m[1] * g + m[2] * b);
        ig[x] = CurveIndex(m[3] * r + m[4] * g + m[5] * b);
        ib[x] = CurveIndex(m[6] * r + m[7] * g + m[8] * b);
    }
}

void CurveIndicesSites(const SiteColours &s, const std::array<float, 9> &m, size_t at, size_t n, int32_t *ir,
                       int32_t *ig, int32_t *ib)
{
    if (s.green_site)
        return s.red_row ? CurveIndicesOf<true, true>(s, m, at, n, ir, ig, ib)
                         : CurveIndicesOf<true, false>(s, m, at, n, ir, ig, ib);
    return s.red_row ? CurveIndicesOf<false, true>(s, m, at, n, ir, ig, ib)
                     : CurveIndicesOf<false, false>(s, m, at, n, ir, ig, ib);
}

// CodeSites with each parity's colours made by the index pass (sites[0] the pairs' first sites). The indices are made a
// stretch at a time in a pass of their own: made group by group just before their lookups instead, the coding as a
// whole measured slower.
void CodeSitesFrom(const SiteColours sites[2], const std::array<float, 9> &m, const float *lut, bool still, size_t n,
                   float *luma, float *const chroma[2][2], const CodeLayout &layout)
{
    alignas(32) int32_t index[2][3][kStretch];
    for (size_t at = 0; at < n; at += kStretch)
    {
        const size_t count = std::min(kStretch, n - at);
        for (uint32_t site = 0; site < 2; ++site)
            CurveIndicesSites(sites[site], m, at, count, index[site][0], index[site][1], index[site][2]);
        CodeStretch(index, lut, still, at, count, luma, chroma, layout);
    }
}

// The even and odd samples of a run of n apart (even[t] = src[2t], odd[t] = src[2t + 1]).
__attribute__((target("avx2"))) void Deinterleave(const float *src, size_t n, float *even, float *odd)
{
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    size_t t = 0;
    for (; 2 * t + 16 <= n; t += 8)
    {
        const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(src + 2 * t), order);
        const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(src + 2 * t + 8), order);
        _mm256_storeu_ps(even + t, _mm256_permute2f128_ps(a, b, 0x20));
        _mm256_storeu_ps(odd + t, _mm256_permute2f128_ps(a, b, 0x31));
    }
    for (; 2 * t + 1 < n; ++t)
    {
        even[t] = src[2 * t];
        odd[t] = src[2 * t + 1];
    }
    if (2 * t < n)
        even[t] = src[2 * t];
}

// Room for a row of w samples in `phases` phases, for taps of up to `most` samples and `extra` further: the first
// taps lie up to `most` before the row or past its end, and a group reads seven samples past its first tap's phase
// sample.
void SizePhases(PhaseRows &rows, uint32_t count, uint32_t phases, uint32_t most, uint32_t extra, uint32_t w)
{
    rows.head = most / phases + 2;
    rows.span = rows.head + (w + phases - 1) / phases + (2 * most + extra + 2) / phases + 16;
    rows.data.resize(static_cast<size_t>(count) * phases * rows.span);
}

// The pads of a phase whose samples [0, count) are in place: the row's first sample `first` before them, its last
// sample `last` past them.
void PadPhase(PhaseRows &rows, float *phase, size_t count, float first, float last)
{
    std::fill(phase - rows.head, phase, first);
    std::fill(phase + count, phase - rows.head + rows.span, last);
}

// Every third sample of a run of n from each of its first three on (to[m][t] = src[3t + m]): three vectors' samples
// blended into place and each put in order by one permutation.
__attribute__((target("avx2"))) void Split3(const float *src, size_t n, float *const to[3])
{
    const __m256i order[3] = {_mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5), _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6),
                              _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7)};
    size_t t = 0;
    for (; 3 * t + 24 <= n; t += 8)
    {
        const __m256 a = _mm256_loadu_ps(src + 3 * t), b = _mm256_loadu_ps(src + 3 * t + 8),
                     c = _mm256_loadu_ps(src + 3 * t + 16);
        // Lanes 0, 3, 6 from a, 1, 4, 7 from b, 2, 5 from c; and so on round.
        const __m256 s0 = _mm256_blend_ps(_mm256_blend_ps(a, b, 0x92), c, 0x24);
        const __m256 s1 = _mm256_blend_ps(_mm256_blend_ps(a, b, 0x24), c, 0x49);
        const __m256 s2 = _mm256_blend_ps(_mm256_blend_ps(a, b, 0x49), c, 0x92);
        _mm256_storeu_ps(to[0] + t, _mm256_permutevar8x32_ps(s0, order[0]));
        _mm256_storeu_ps(to[1] + t, _mm256_permutevar8x32_ps(s1, order[1]));
        _mm256_storeu_ps(to[2] + t, _mm256_permutevar8x32_ps(s2, order[2]));
    }
    for (size_t x = 3 * t; x < n; ++x)
        to[x % 3][x / 3] = src[x];
}

// Every s-th sample (s = 1, 2 or 3) of a run of n from each of its first s on.
void SplitBy(const float *src, size_t n, uint32_t s, float *const to[3])
{
    if (s == 1)
        std::copy(src, src + n, to[0]);
    else if (s == 2)
        Deinterleave(src, n, to[0], to[1]);
    else
        Split3(src, n, to);
}

// A row of 2n samples given as its even and odd columns split into the rows' `phases` (2, 3, 4 or 6) phases of its
// row r, pads included; room: working room of 2n for an odd count of phases. An even count splits each half (phase
// 2k + h is half h's every (phases / 2)-th sample from its k-th), an odd one the row put back in column order.
void SplitHalves(const float *even, const float *odd, uint32_t n, uint32_t phases, PhaseRows &rows, uint32_t r,
                 float *room)
{
    float *ph[6] = {};
    for (uint32_t p = 0; p < phases; ++p)
        ph[p] = rows.Phase(r, phases, p);
    if (phases % 2 == 0)
        for (uint32_t h = 0; h < 2; ++h)
        {
            float *const to[3] = {ph[h], ph[h + 2], ph[h + 4]};
            SplitBy(h == 0 ? even : odd, n, phases / 2, to);
        }
    else
    {
        Interleave(even, odd, n, room);
        SplitBy(room, 2 * size_t{n}, phases, ph);
    }
    for (uint32_t p = 0; p < phases; ++p)
        PadPhase(rows, ph[p], (2 * n - p + phases - 1) / phases, even[0], odd[n - 1]);
}

// The same of a row of w samples in column order; room: working room of w for an even count of phases.
void SplitRow(const float *src, uint32_t w, uint32_t phases, PhaseRows &rows, uint32_t r, float *room)
{
    if (phases % 2 != 0)
    {
        float *ph[3] = {};
        for (uint32_t p = 0; p < phases; ++p)
            ph[p] = rows.Phase(r, phases, p);
        SplitBy(src, w, phases, ph);
        for (uint32_t p = 0; p < phases; ++p)
            PadPhase(rows, ph[p], (w - p + phases - 1) / phases, src[0], src[w - 1]);
        return;
    }
    Deinterleave(src, w, room, room + w / 2);
    SplitHalves(room, room + w / 2, w / 2, phases, rows, r, nullptr);
}

// A group of eight outputs of R rows given in P phases, from the group's first tap at base, K padded taps (count when
// K is 0): tap k of lane j is sample base + k + P j, phase (base + k) mod P's sample floor((base + k) / P) + j, so
// each tap takes one run's load, its weight zero where the lane's own taps do not reach.
// The same sums in the same order as WideGroup's; two rows' outputs interleaved.
// G groups side by side, group g from bases[g] with weights[g] into dst + 8 R g: their sums are independent, so
// that each addition need not wait on the one before it in its group.
template <uint32_t K, uint32_t P, uint32_t R, uint32_t G>
__attribute__((target("avx2"))) inline void PhaseGroups(const float *const *phase, const int32_t *bases,
                                                        const float *const *weights, uint32_t taps, float *dst)
{
    const uint32_t count = K != 0 ? K : taps;
    // The runs from base + o on, o = 0 .. P - 1; run o + P is run o one sample on.
    const float *runs[G][R][P];
    for (uint32_t g = 0; g < G; ++g)
        for (uint32_t o = 0; o < P; ++o)
        {
            int64_t p = 0, t = 0;
            PhaseOf(int64_t{bases[g]} + o, P, &p, &t);
            for (uint32_t r = 0; r < R; ++r)
                runs[g][r][o] = phase[r * P + static_cast<uint32_t>(p)] + t;
        }
    const auto load = [&](uint32_t g, uint32_t r, uint32_t o) __attribute__((target("avx2")))
    {
        return _mm256_loadu_ps(runs[g][r][o % P] + o / P);
    };
    // Each sum starts at its first product rather than at a zero it is added to: the two differ only in the sign of
    // a sum that is zero, which codes as 0 either way.
    __m256 sum[G][R];
    for (uint32_t g = 0; g < G; ++g)
    {
        const __m256 weight = _mm256_loadu_ps(weights[g]);
        for (uint32_t r = 0; r < R; ++r)
            sum[g][r] = _mm256_mul_ps(load(g, r, 0), weight);
    }
#pragma GCC unroll 16
    for (uint32_t k = 1; k < count; ++k)
        for (uint32_t g = 0; g < G; ++g)
        {
            const __m256 weight = _mm256_loadu_ps(weights[g] + 8 * k);
            for (uint32_t r = 0; r < R; ++r)
                sum[g][r] = _mm256_add_ps(sum[g][r], _mm256_mul_ps(load(g, r, k), weight));
        }
    for (uint32_t g = 0; g < G; ++g)
    {
        float *const to = dst + 8 * R * g;
        if (R == 1)
        {
            _mm256_storeu_ps(to, sum[g][0]);
            continue;
        }
        const __m256 lo = _mm256_unpacklo_ps(sum[g][0], sum[g][R - 1]),
                     hi = _mm256_unpackhi_ps(sum[g][0], sum[g][R - 1]);
        _mm256_storeu_ps(to, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(to + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
}

template <uint32_t K, uint32_t P, uint32_t R>
__attribute__((target("avx2"))) size_t FilterPhasesRun(const float *const *phase, const FilterTaps &taps, size_t n,
                                                       uint32_t count, float *dst)
{
    const int32_t *first = taps.group_first.data();
    const float *padded = taps.padded.data(), *weights = padded;
    const float *const repeat = padded + size_t{taps.period} * 8 * count;
    // The weights of the group after one at `at`.
    const auto next = [&](const float *at) {
        at += 8 * count;
        return at == repeat ? padded : at;
    };
    size_t i = 0;
    // Two groups at a time, then the one left.
    constexpr uint32_t kAtOnce = 2;
    for (; i + 8 * kAtOnce <= n; i += 8 * kAtOnce)
    {
        const float *these[kAtOnce];
        for (uint32_t g = 0; g < kAtOnce; ++g)
        {
            these[g] = weights;
            weights = next(weights);
        }
        PhaseGroups<K, P, R, kAtOnce>(phase, first + i / 8, these, count, dst + R * i);
    }
    for (; i + 8 <= n; i += 8)
    {
        PhaseGroups<K, P, R, 1>(phase, first + i / 8, &weights, count, dst + R * i);
        weights = next(weights);
    }
    return i;
}

// The run unrolled for the count of padded taps when it is one of Ks, else the run for any count.
template <uint32_t P, uint32_t R, uint32_t... Ks>
size_t FilterPhasesFor(const float *const *phase, const FilterTaps &taps, size_t n, float *dst)
{
    const uint32_t count = taps.most + taps.extra;
    size_t done = 0;
    if (ForCountOf<Ks...>(count, [&](auto k) { done = FilterPhasesRun<k, P, R>(phase, taps, n, k, dst); }))
        return done;
    return FilterPhasesRun<0, P, R>(phase, taps, n, count, dst);
}

// The counts of padded taps a scale by about P takes.
template <uint32_t P, uint32_t R>
size_t FilterPhasesCount(const float *const *phase, const FilterTaps &taps, size_t n, float *dst)
{
    if constexpr (P == 1)
        return FilterPhasesFor<P, R, 3, 4, 5>(phase, taps, n, dst);
    else if constexpr (P == 2)
        return FilterPhasesFor<P, R, 4, 5, 6, 7>(phase, taps, n, dst);
    else if constexpr (P == 3)
        return FilterPhasesFor<P, R, 7, 8, 9>(phase, taps, n, dst);
    else if constexpr (P == 4)
        return FilterPhasesFor<P, R, 9, 10, 11, 12>(phase, taps, n, dst);
    else
        return FilterPhasesFor<P, R, 14, 15, 16>(phase, taps, n, dst);
}

template <uint32_t R> size_t FilterPhaseGroups(const float *const *phase, const FilterTaps &taps, size_t n, float *dst)
{
    switch (taps.phases)
    {
    case 1:
        return FilterPhasesCount<1, R>(phase, taps, n, dst);
    case 2:
        return FilterPhasesCount<2, R>(phase, taps, n, dst);
    case 3:
        return FilterPhasesCount<3, R>(phase, taps, n, dst);
    case 4:
        return FilterPhasesCount<4, R>(phase, taps, n, dst);
    case 6:
        return FilterPhasesCount<6, R>(phase, taps, n, dst);
    default:
        return 0;
    }
}

// R rows given in the taps' phases (phase[r * phases + p]) filtered onto the taps' n outputs (two rows' outputs
// interleaved): the whole groups of eight, then the outputs past them one by one, each summing its taps from 0 in
// their order as the plain run does.
template <uint32_t R> void FilterPhases(const float *const *phase, const FilterTaps &taps, size_t n, float *dst)
{
    for (size_t i = FilterPhaseGroups<R>(phase, taps, n, dst); i < n; ++i)
        for (uint32_t r = 0; r < R; ++r)
        {
            float sum = 0;
            for (uint32_t k = 0; k < taps.most; ++k)
            {
                int64_t p = 0, t = 0;
                PhaseOf(int64_t{taps.first[i]} + k, taps.phases, &p, &t);
                sum += phase[r * taps.phases + static_cast<uint32_t>(p)][t] * taps.run[i * taps.most + k];
            }
            dst[R * i + r] = sum;
        }
}
#endif

#if defined(ORVEX_SIM_WIDE_FILTER)
// ShadeRow of a row above a whole black (bw: the even and the odd column's black as one 32-bit word), sixteen samples
// at a time in 512-bit lanes, a span's last ones under a mask: the levels taken off the black by a saturating
// subtraction, widened, weighed and narrowed back to 16 bits an instruction each. The operations are ShadeRow's own in
// its order, so the levels are the same.
ORVEX_SIM_WIDEST_FORM void ShadeRowWidest(const uint16_t *in, uint16_t *out, const float *even, const float *odd,
                                          const uint32_t *from, uint32_t count, const float *weight2,
                                          const float black[2], uint32_t bw, float white, const uint16_t *ahead)
{
    // Two values, the even column's first, in every pair of lanes.
    const auto pairs = [](float e, float o) {
        return static_cast<int64_t>(std::bit_cast<uint32_t>(e) | uint64_t{std::bit_cast<uint32_t>(o)} << 32);
    };
    const __m512 bv = _mm512_castsi512_ps(_mm512_set1_epi64(pairs(black[0], black[1])));
    const __m512 top = _mm512_set1_ps(white), half = _mm512_set1_ps(0.5f);
    const __m256i blacks = _mm256_set1_epi32(static_cast<int32_t>(bw));
    for (uint32_t j = 0; j + 1 < count; ++j)
    {
        const __m512 av = _mm512_castsi512_ps(_mm512_set1_epi64(pairs(even[j], odd[j])));
        const __m512 dv = _mm512_castsi512_ps(_mm512_set1_epi64(pairs(even[j + 1] - even[j], odd[j + 1] - odd[j])));
        const uint32_t end = 2 * from[j + 1];
        // The frame is far larger than the caches and each row is read once: the row ahead is asked of memory a cache
        // line at a time as this one is read, so that its samples are there when it is shaded.
        for (uint32_t at = 2 * from[j]; ahead != nullptr && at < end; at += 32)
            __builtin_prefetch(ahead + at);
        for (uint32_t x = 2 * from[j]; x < end; x += 16)
        {
            const __mmask16 lanes = end - x >= 16 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << (end - x)) - 1);
            const __m256i raw = _mm256_maskz_loadu_epi16(lanes, in + x);
            // raw > black ? raw - black : 0, the levels above black.
            const __m512 above =
                _mm512_maskz_cvtepi32_ps(lanes, _mm512_maskz_cvtepu16_epi32(lanes, _mm256_subs_epu16(raw, blacks)));
            const __m512 g = _mm512_add_ps(av, _mm512_mul_ps(dv, _mm512_maskz_loadu_ps(lanes, weight2 + x)));
            const __m512 o = _mm512_add_ps(bv, _mm512_mul_ps(above, g));
            // white < o ? white : o, then the half that rounds.
            const __m512 held = _mm512_add_ps(_mm512_maskz_min_ps(lanes, top, o), half);
            _mm256_mask_storeu_epi16(out + x, lanes,
                                     _mm512_maskz_cvtepi32_epi16(lanes, _mm512_maskz_cvttps_epi32(lanes, held)));
        }
    }
}
#endif

// Eight samples of a Bayer row side by side, even and odd columns alternating.
using ShadeLanes = float __attribute__((vector_size(32)));
using ShadeInts = int32_t __attribute__((vector_size(32)));
using ShadeRaw = uint16_t __attribute__((vector_size(16)));
using ShadePair = uint16_t __attribute__((vector_size(32)));
// A level of 16 bits in a 32-bit lane is the lane's first half.
static_assert(std::endian::native == std::endian::little);

// A Bayer row's samples shaded: each sample's level above its column's black times its gain, held at white. The gain
// comes from the knot rows of its even and odd columns' channels: the quad columns between knots j and j + 1 blend
// the two by their weights (weight2 holds each quad's weight at both its samples). in may be out. ahead: a row of the
// frame asked of memory as this one is shaded (null for none).
ORVEX_SIM_VECTOR void ShadeRow(const uint16_t *in, uint16_t *out, const float *__restrict even,
                               const float *__restrict odd, const uint32_t *__restrict from, uint32_t count,
                               const float *__restrict weight2, float black_even, float black_odd, float white,
                               const uint16_t *ahead)
{
    const float black[2] = {black_even, black_odd};
    ShadeLanes bv;
    for (uint32_t k = 0; k < 8; ++k)
        bv[k] = black[k % 2];
    // Blacks of whole 16-bit levels (the sensor's own) are taken off in 16-bit lanes, held at zero: a sample and a
    // whole black are exact as floats, so their difference is too, and it is the same level. Sixteen at once where
    // the vector units are wide (the clone the machine runs when it has them), eight where they are not.
    const auto whole = [](float b) { return b >= 0.0f && b <= 65535.0f && b == std::floor(b); };
    const bool whole_black = whole(black_even) && whole(black_odd);
#if defined(ORVEX_NO_CLONES) || !defined(__x86_64__)
    const bool wide = false;
#else
    const bool wide = __builtin_cpu_supports("avx2");
#endif
    ShadePair bw{};
    for (uint32_t k = 0; whole_black && k < 16; ++k)
        bw[k] = static_cast<uint16_t>(black[k % 2]);
    ShadeRaw bn;
    std::memcpy(&bn, &bw, sizeof(bn));
#if defined(ORVEX_SIM_WIDE_FILTER)
    if (whole_black && HaveWidest())
    {
        ShadeRowWidest(in, out, even, odd, from, count, weight2, black,
                       static_cast<uint32_t>(bw[0]) | static_cast<uint32_t>(bw[1]) << 16, white, ahead);
        return;
    }
#endif
    for (uint32_t j = 0; j + 1 < count; ++j)
    {
        const float a[2] = {even[j], odd[j]}, d[2] = {even[j + 1] - even[j], odd[j + 1] - odd[j]};
        ShadeLanes av, dv;
        for (uint32_t k = 0; k < 8; ++k)
        {
            av[k] = a[k % 2];
            dv[k] = d[k % 2];
        }
        uint32_t x = 2 * from[j];
        const uint32_t end = 2 * from[j + 1];
        // The frame is far larger than the caches and each row is read once: the row ahead is asked of memory a cache
        // line at a time as this one is read, so that its samples are there when it is shaded.
        for (uint32_t at = x; ahead != nullptr && at < end; at += 32)
            __builtin_prefetch(ahead + at);
        // Eight samples from `at`, their levels in 32-bit lanes.
        const auto shade = [&](uint32_t at, ShadeInts &level) {
            ShadeLanes w;
            std::memcpy(&w, weight2 + at, sizeof(w));
            ShadeRaw raw;
            std::memcpy(&raw, in + at, sizeof(raw));
            const ShadeLanes g = av + dv * w;
            const ShadeLanes v = __builtin_convertvector(__builtin_convertvector(raw, ShadeInts), ShadeLanes) - bv;
            ShadeLanes o = bv + (v > 0.0f ? v : ShadeLanes{}) * g;
            o = (white < o ? white : o) + 0.5f;
            level = __builtin_convertvector(o, ShadeInts);
        };
        // The levels above a whole black of eight samples from `at` (their 32-bit lanes) to the same.
        const auto shade_above = [&](uint32_t at, const ShadeInts &above, ShadeInts &level) {
            ShadeLanes w;
            std::memcpy(&w, weight2 + at, sizeof(w));
            const ShadeLanes g = av + dv * w;
            ShadeLanes o = bv + __builtin_convertvector(above, ShadeLanes) * g;
            o = (white < o ? white : o) + 0.5f;
            level = __builtin_convertvector(o, ShadeInts);
        };
        // Sixteen samples at a time: each level lies in 16 bits, the low half of its 32-bit lane.
        for (; x + 16 <= end; x += 16)
        {
            ShadeInts low, high;
            if (whole_black && wide)
            {
                ShadePair raw;
                std::memcpy(&raw, in + x, sizeof(raw));
                const ShadePair above = raw > bw ? raw - bw : ShadePair{}, zero{};
                shade_above(x,
                            (ShadeInts)__builtin_shufflevector(above, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6,
                                                               22, 7, 23),
                            low);
                shade_above(x + 8,
                            (ShadeInts)__builtin_shufflevector(above, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13,
                                                               29, 14, 30, 15, 31),
                            high);
            }
            else if (whole_black)
            {
                ShadeRaw raw[2];
                std::memcpy(raw, in + x, sizeof(raw));
                for (ShadeRaw &r : raw)
                    r = r > bn ? r - bn : ShadeRaw{};
                shade_above(x, __builtin_convertvector(raw[0], ShadeInts), low);
                shade_above(x + 8, __builtin_convertvector(raw[1], ShadeInts), high);
            }
            else
            {
                shade(x, low);
                shade(x + 8, high);
            }
            ShadePair l, h;
            std::memcpy(&l, &low, sizeof(l));
            std::memcpy(&h, &high, sizeof(h));
            const ShadePair shaded =
                __builtin_shufflevector(l, h, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            std::memcpy(out + x, &shaded, sizeof(shaded));
        }
        for (; x + 8 <= end; x += 8)
        {
            ShadeInts level;
            shade(x, level);
            const ShadeRaw shaded = __builtin_convertvector(level, ShadeRaw);
            std::memcpy(out + x, &shaded, sizeof(shaded));
        }
        for (; x < end; ++x)
        {
            const float g = a[x % 2] + d[x % 2] * weight2[x];
            const float level = black[x % 2] + std::max(0.0f, in[x] - black[x % 2]) * g;
            out[x] = static_cast<uint16_t>(std::min(level, white) + 0.5f);
        }
    }
}

bool Finite(float v)
{
    return std::isfinite(v);
}
} // namespace

uint64_t DigestMore(uint64_t digest, const void *bytes, size_t size)
{
    // FNV-1a, 64 bits.
    const auto *p = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < size; ++i)
        digest = (digest ^ p[i]) * 0x100000001b3ull;
    return digest;
}

uint64_t IspParamsDigest(const IspParams &params)
{
    uint64_t d = 0xcbf29ce484222325ull;
    const auto floats = [&d](const float *values, size_t count) {
        // The count first, so that records of different lengths never run together.
        const uint64_t n = count;
        d = DigestMore(d, &n, sizeof(n));
        d = DigestMore(d, values, count * sizeof(float));
    };
    floats(params.black.black.data(), params.black.black.size());
    floats(&params.black.white, 1);
    const uint32_t grid[2] = {params.shading.width, params.shading.height};
    d = DigestMore(d, grid, sizeof(grid));
    for (const std::vector<float> &gain : params.shading.gain)
        floats(gain.data(), gain.size());
    floats(params.white_balance.gain.data(), params.white_balance.gain.size());
    floats(&params.white_balance.exposure, 1);
    d = DigestMore(d, &params.demosaic.red_site, sizeof(params.demosaic.red_site));
    floats(params.matrix.m.data(), params.matrix.m.size());
    floats(params.curve.points.data(), params.curve.points.size());
    const uint8_t coding = static_cast<uint8_t>(params.coding);
    return DigestMore(d, &coding, sizeof(coding));
}

IspParams DefaultIspParams(uint32_t width, uint32_t height)
{
    IspParams p;
    // The module's falloff inverted, at the frame's aspect (the falloff is round about the centre).
    const double aspect = height != 0 ? static_cast<double>(width) / height : 4.0 / 3.0;
    const double half_diagonal = 0.5 * std::hypot(aspect, 1.0);
    p.shading.width = kGridWidth;
    p.shading.height = kGridHeight;
    for (auto &g : p.shading.gain)
        g.resize(kGridWidth * kGridHeight);
    for (uint32_t j = 0; j < kGridHeight; ++j)
        for (uint32_t i = 0; i < kGridWidth; ++i)
        {
            const double u = static_cast<double>(i) / (kGridWidth - 1), v = static_cast<double>(j) / (kGridHeight - 1);
            const double r = std::hypot((u - 0.5) * aspect, v - 0.5) / half_diagonal;
            const float gain = static_cast<float>(1.0 / ModuleFalloff(r));
            for (auto &g : p.shading.gain)
                g[j * kGridWidth + i] = gain;
        }
    // D65 gains: red and blue of a white under D65 brought to green.
    SensorSettings d65;
    double r_per_g = 1, b_per_g = 1;
    if (SceneWhitePoint(d65, &r_per_g, &b_per_g))
        p.white_balance.gain = {static_cast<float>(1 / r_per_g), 1.0f, static_cast<float>(1 / b_per_g)};
    const std::array<double, 9> to_srgb = SensorToSrgb(DaylightSpectrum(6504));
    for (size_t i = 0; i < to_srgb.size(); ++i)
        p.matrix.m[i] = static_cast<float>(to_srgb[i]);
    p.curve.points.resize(1025);
    for (size_t i = 0; i < p.curve.points.size(); ++i)
        p.curve.points[i] = static_cast<float>(SrgbEncode(static_cast<double>(i) / (p.curve.points.size() - 1)));
    return p;
}

bool ApplyShading(const IspShading &shading, const IspBlackLevel &black, uint32_t red_site, uint16_t *pixels,
                  uint32_t width, uint32_t height, uint32_t threads)
{
    return ApplyShading(shading, black, red_site, pixels, pixels, width, height, threads);
}

bool ApplyShading(const IspShading &shading, const IspBlackLevel &black, uint32_t red_site, const uint16_t *source,
                  uint16_t *pixels, uint32_t width, uint32_t height, uint32_t threads)
{
    return ApplyShadingRows(shading, black, red_site, source, width, height, 0, height, pixels, threads);
}

bool ApplyShadingRows(const IspShading &shading, const IspBlackLevel &black, uint32_t red_site, const uint16_t *source,
                      uint32_t width, uint32_t height, uint32_t first_row, uint32_t end_row, uint16_t *rows,
                      uint32_t threads)
{
    IspShadingRows ready;
    if (!ready.Prepare(shading, black, red_site, width, height) || rows == nullptr || source == nullptr ||
        first_row % 2 != 0 || end_row % 2 != 0 || first_row > end_row || end_row > height)
        return false;
    ForRows(width, (end_row - first_row) / 2, threads, [&](uint32_t q0, uint32_t q1) {
        ready.Shade(source, first_row + 2 * q0, first_row + 2 * q1, rows + static_cast<size_t>(2 * q0) * width);
    });
    return true;
}

bool IspShadingRows::Prepare(const IspShading &shading, const IspBlackLevel &black, uint32_t red_site, uint32_t width,
                             uint32_t height)
{
    shading_ = nullptr;
    const uint32_t kw = shading.width, kh = shading.height;
    if (kw < 2 || kh < 2 || red_site > 3 || width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0)
        return false;
    // A gain is a multiplier of light: a negative one would make a level below zero, which no 16-bit level holds.
    for (const auto &g : shading.gain)
        if (g.size() < static_cast<size_t>(kw) * kh ||
            !std::all_of(g.begin(), g.end(), [](float v) { return Finite(v) && v >= 0.0f; }))
            return false;
    for (float b : black.black)
        if (!(b >= 0 && b < black.white))
            return false;
    // The channel of each quad site, as RunIsp has it: Gr, R, B, Gb.
    const uint32_t blue = 3 - red_site;
    const uint32_t green_a = red_site == 0 || red_site == 3 ? 1 : 0, green_b = 3 - green_a;
    channel_at_[green_a] = kIspGr;
    channel_at_[red_site] = kIspR;
    channel_at_[blue] = kIspB;
    channel_at_[green_b] = kIspGb;
    const uint32_t qw = width / 2;
    std::vector<Tap> grid_x;
    KnotTaps(qw, kw, grid_x);
    // The quad columns between each two knots, from `from[j]` to `from[j + 1]` (the knot left of each column rises
    // along the row), and each column's weight of the knot right of it at both its samples.
    from_.assign(kw, qw);
    weight_.resize(width);
    for (uint32_t qx = qw; qx-- > 0;)
    {
        from_[grid_x[qx].index] = qx;
        weight_[2 * qx] = weight_[2 * qx + 1] = grid_x[qx].weight;
    }
    for (uint32_t j = kw - 1; j-- > 0;)
        from_[j] = std::min(from_[j], from_[j + 1]);
    black_ = black;
    // The levels are 16-bit: a white above the largest is the largest.
    black_.white = std::min(black.white, 65535.0f);
    width_ = width;
    height_ = height;
    shading_ = &shading;
    return true;
}

bool IspShadingRows::Shade(const uint16_t *source, uint32_t first_row, uint32_t end_row, uint16_t *rows) const
{
    if (shading_ == nullptr || source == nullptr || rows == nullptr || first_row % 2 != 0 || end_row % 2 != 0 ||
        first_row > end_row || end_row > height_)
        return false;
    const IspShading &shading = *shading_;
    const uint32_t kw = shading.width, kh = shading.height, qh = height_ / 2, width = width_;
    // Each channel's knot row at the quad row, kept by the thread from call to call.
    thread_local std::vector<float> knots;
    knots.resize(static_cast<size_t>(2) * kw);
    for (uint32_t qy = first_row / 2; qy < end_row / 2; ++qy)
    {
        const float f = (qy + 0.5f) / qh * (kh - 1);
        const uint32_t k = std::min(static_cast<uint32_t>(f), kh - 2);
        const float t = f - k;
        for (uint32_t r = 0; r < 2; ++r)
        {
            for (uint32_t c = 0; c < 2; ++c)
            {
                const uint32_t channel = channel_at_[2 * r + c];
                const float *a = shading.gain[channel].data() + static_cast<size_t>(k) * kw, *b = a + kw;
                for (uint32_t i = 0; i < kw; ++i)
                    knots[c * kw + i] = a[i] + (b[i] - a[i]) * t;
            }
            const uint32_t ce = channel_at_[2 * r], co = channel_at_[2 * r + 1];
            const size_t at = static_cast<size_t>(2 * qy + r) * width;
            const uint16_t *ahead = 2 * qy + r + 2 < height_ ? source + at + 2 * static_cast<size_t>(width) : nullptr;
            ShadeRow(source + at, rows + (at - static_cast<size_t>(first_row) * width), knots.data(), knots.data() + kw,
                     from_.data(), kw, weight_.data(), black_.black[ce], black_.black[co], black_.white, ahead);
        }
    }
    return true;
}

void SetIspLanes(IspLanes most)
{
    g_most_lanes.store(static_cast<uint8_t>(most), std::memory_order_relaxed);
}

const char *IspStatusText(IspStatus status)
{
    switch (status)
    {
    case IspStatus::Ok:
        return "ok";
    case IspStatus::EmptyFrame:
        return "empty frame";
    case IspStatus::OddSize:
        return "odd frame size";
    case IspStatus::Stride:
        return "stride below the row";
    case IspStatus::Params:
        return "parameters the stages cannot use";
    }
    return "?";
}

IspStatus RunIsp(const IspRawFrame &in, const IspParams &p, const IspNv12Frame &out, uint32_t threads)
{
    if (in.pixels == nullptr || out.y == nullptr || out.uv == nullptr || in.width == 0 || in.height == 0 ||
        out.width == 0 || out.height == 0)
        return IspStatus::EmptyFrame;
    if (in.width % 2 != 0 || in.height % 2 != 0 || out.width % 2 != 0 || out.height % 2 != 0)
        return IspStatus::OddSize;
    if (in.stride < static_cast<size_t>(in.width) * 2 || out.y_stride < out.width || out.uv_stride < out.width)
        return IspStatus::Stride;
    for (float b : p.black.black)
        if (!(b >= 0 && b < p.black.white))
            return IspStatus::Params;
    const bool shading = p.shading.width >= 2 && p.shading.height >= 2;
    if (shading)
        for (const auto &g : p.shading.gain)
            if (g.size() < static_cast<size_t>(p.shading.width) * p.shading.height)
                return IspStatus::Params;
    if (p.curve.points.size() < 2 || p.demosaic.red_site > 3 || !Finite(p.white_balance.exposure))
        return IspStatus::Params;
    // Values the stages multiply by are finite: a record filled from outside may hold anything.
    auto finite = [](const auto &values) { return std::all_of(values.begin(), values.end(), Finite); };
    if (!finite(p.white_balance.gain) || !finite(p.matrix.m) || !finite(p.curve.points) ||
        (shading && !std::all_of(p.shading.gain.begin(), p.shading.gain.end(), finite)))
        return IspStatus::Params;

    const uint32_t qw = in.width / 2, qh = in.height / 2;
    // The tone curve as a table over 0..1.
    static thread_local FrameTables tables;
    std::vector<float> &lut = tables.lut;
    lut.resize(kCurveLut + 1);
    {
        const size_t last = p.curve.points.size() - 1;
        for (uint32_t i = 0; i <= kCurveLut; ++i)
        {
            const float f = static_cast<float>(i) / kCurveLut * last;
            const size_t k = std::min(static_cast<size_t>(f), last - 1);
            lut[i] = p.curve.points[k] + (p.curve.points[k + 1] - p.curve.points[k]) * (f - k);
        }
    }
    // Sites of the quad positions: Gr, R, B, Gb as (column, row) in the quad.
    const uint32_t red = p.demosaic.red_site, blue = 3 - red;
    const uint32_t green_a = red == 0 || red == 3 ? 1 : 0, green_b = 3 - green_a;
    const uint32_t site[4] = {green_a, red, blue, green_b};
    uint32_t channel_at[4];
    for (uint32_t c = 0; c < 4; ++c)
        channel_at[site[c]] = c;
    float scale[4];
    for (uint32_t c = 0; c < 4; ++c)
        scale[c] = p.white_balance.exposure / (p.black.white - p.black.black[c]);
    scale[kIspR] *= p.white_balance.gain[0];
    scale[kIspGr] *= p.white_balance.gain[1];
    scale[kIspGb] *= p.white_balance.gain[1];
    scale[kIspB] *= p.white_balance.gain[2];
    const std::array<float, 9> &m = p.matrix.m;

    // The shading grid interpolated along each knot row to every quad column, per channel: a quad row then only
    // blends two of these rows, a straight run over the columns.
    const uint32_t knot_rows = shading ? p.shading.height : 1;
    // Without a grid, one row of unit gains: multiplying by it leaves every value as it is.
    std::vector<float> &knot_gain = tables.knot_gain;
    knot_gain.assign(static_cast<size_t>(4) * knot_rows * qw, 1.0f);
    if (shading)
    {
        std::vector<Tap> &grid_x = tables.grid_x;
        KnotTaps(qw, p.shading.width, grid_x);
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t k = 0; k < knot_rows; ++k)
            {
                const float *g = p.shading.gain[c].data() + static_cast<size_t>(k) * p.shading.width;
                float *dst = knot_gain.data() + (static_cast<size_t>(c) * knot_rows + k) * qw;
                for (uint32_t qx = 0; qx < qw; ++qx)
                {
                    const Tap tap = grid_x[qx];
                    dst[qx] = g[tap.index] + (g[tap.index + 1] - g[tap.index]) * tap.weight;
                }
            }
    }

    // Every site is demosaiced (the full resolution of the array), and the scaler filters the rows onto the output:
    // luma at each output pixel, chroma at each pair as NV12 sites it, between the pair's rows and, for video, on the
    // pair's left column (the MPEG-2 siting a video type takes by default), for a still between its columns as JPEG
    // sites it. Each source row is scaled along the row when an output row first needs it.
    const uint32_t w = in.width, h = in.height;
    const bool still = p.coding == IspCoding::Still601Full;
    MakeTaps(out.width, w, 1, 0.5, tables.tx);
    MakeTaps(out.height, h, 1, 0.5, tables.ty);
    MakeTaps(out.width / 2, w, 2, still ? 1.0 : 0.5, tables.cx);
    MakeTaps(out.height / 2, h, 2, 1.0, tables.cy);
    const FilterTaps &tx = tables.tx, &ty = tables.ty, &cx = tables.cx, &cy = tables.cy;
    // The column of each row's red or blue sites, and which of the two each row holds.
    uint32_t first[2], colour[2];
    for (uint32_t r = 0; r < 2; ++r)
    {
        const uint32_t c0 = channel_at[2 * r];
        const bool green0 = c0 == kIspGr || c0 == kIspGb;
        first[r] = green0 ? 1 : 0;
        colour[r] = channel_at[2 * r + first[r]];
    }
    const uint32_t pairs = out.height / 2;
#if defined(ORVEX_SIM_WIDE_FILTER)
    const bool wide = HaveWideFilter();
#else
    const bool wide = false;
#endif
    // Taps a row's phases serve (with the wide instructions): the chroma's halves are its two phases.
    const bool luma_phases = wide && tx.phases != 0, chroma_phases = wide && cx.phases == 4;
    // Chroma whose phases the coding does not write: split from the row in column order.
    const bool chroma_split = wide && (cx.phases == 3 || cx.phases == 6);
    [[maybe_unused]] const bool luma_halves = luma_phases && tx.phases == 2, by_halves = wide && cx.phases == 2;
    auto band = [&](uint32_t p0, uint32_t p1) {
        static thread_local BandRows rows;
        // Each run of a row holds a quad's worth of columns, one past either end.
        for (WindowRow *set : {rows.linear, rows.green})
            for (uint32_t i = 0; i < (set == rows.linear ? 8u : 4u); ++i)
            {
                set[i].row = -1;
                for (auto &run : set[i].p)
                    run.resize(static_cast<size_t>(qw) + 2);
            }
        for (auto *c : {&rows.other, &rows.green_red, &rows.green_blue})
            c->resize(qw);
        // The codes in column order with the scaler's reach of edge samples either side; the halves with half of it
        // (and more) either side, and room for the loads of a group past the last (at least what SizePhases gives two
        // phases).
        const size_t reach = std::max(tx.most, cx.most) + 2;
        const size_t half_reach = reach / 2 + 2,
                     half_span = qw + half_reach + std::max(half_reach + kWideSlack, size_t{cx.most} + 18);
        for (auto *c : {&rows.yl, &rows.cb, &rows.cr})
            c->resize(w + 2 * reach + kWideSlack);
        rows.sum.resize(out.width);
        rows.halves.resize(4 * half_span);
#if defined(ORVEX_SIM_WIDE_FILTER)
        if (luma_phases && tx.phases > 1)
            SizePhases(rows.luma_phases, 1, tx.phases, tx.most, tx.extra, w);
        if (chroma_phases || chroma_split)
            SizePhases(rows.chroma_phases, 2, cx.phases, cx.most, cx.extra, w);
#endif
        // Rows scaled along the row, least recently used replaced: enough for every tap of the widest output row, which
        // reads them all at once, and two more. A pair's two luma rows read rows inside those its chroma row reads, so
        // the pair needs no more than that to scale each row once; the sum of both widths held the same rows twice over
        // in every row thread. None holds a row of this frame yet.
        rows.cache.resize(static_cast<size_t>(std::max(ty.most, cy.most)) + 2);
        for (ScaledRow &c : rows.cache)
        {
            c.row = -1;
            c.used = 0;
        }
        uint64_t clock = 0;

        // Black level, white balance and shading of frame row y (mirrored into the frame), its edges mirrored.
        auto linear = [&](int64_t y) -> const WindowRow & {
            const int64_t my = Mirror(y, h);
            WindowRow &r = rows.linear[my % 8];
            if (r.row != my)
            {
                const uint32_t qy = static_cast<uint32_t>(my) / 2, site_row = static_cast<uint32_t>(my) % 2;
                float t = 0;
                uint32_t k = 0;
                if (shading)
                {
                    const float f = (qy + 0.5f) / qh * (p.shading.height - 1);
                    k = std::min(static_cast<uint32_t>(f), p.shading.height - 2);
                    t = f - k;
                }
                const uint16_t *raw = reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(in.pixels) +
                                                                         static_cast<size_t>(my) * in.stride);
                const uint32_t ce = channel_at[2 * site_row], co = channel_at[2 * site_row + 1];
                const float *g_even = knot_gain.data() + (static_cast<size_t>(ce) * knot_rows + k) * qw;
                const float *g_odd = knot_gain.data() + (static_cast<size_t>(co) * knot_rows + k) * qw;
                const size_t next = shading ? qw : 0;
                // The row two on asked of memory as this one is read, a cache line at a time: the frame is far
                // larger than the caches and each row is read once, so its samples otherwise arrive as the pass
                // stalls on them; asked all at once, the requests wait on one another.
                const uint8_t *ahead = my + 2 < h ? reinterpret_cast<const uint8_t *>(raw) + 2 * in.stride : nullptr;
                LineariseRow(raw, qw, {p.black.black[ce], scale[ce], g_even, g_even + next},
                             {p.black.black[co], scale[co], g_odd, g_odd + next}, t, r.p[0].data() + 1,
                             r.p[1].data() + 1, ahead);
                // Columns -2, -1, w and w + 1 (the runs' outer samples) mirrored into the row.
                for (const int64_t x : {int64_t{-2}, int64_t{-1}, int64_t{w}, int64_t{w} + 1})
                {
                    const int64_t mx = Mirror(x, w);
                    r.p[x & 1][x < 0 ? 0 : qw + 1] = r.p[mx % 2][static_cast<size_t>(mx / 2) + 1];
                }
                r.row = my;
            }
            return r;
        };
        // The greens at row y's red or blue sites and their colour differences, one site mirrored either side.
        auto greens = [&](int64_t y) -> const WindowRow & {
            const int64_t my = Mirror(y, h);
            WindowRow &g = rows.green[my % 4];
            if (g.row != my)
            {
                const WindowRow *l[5];
                for (int64_t k = 0; k < 5; ++k)
                    l[k] = &linear(my - 2 + k);
                const uint32_t f = first[my % 2];
                // The site at column 2i + f: its greens beside it at columns 2i + f -+ 1, its colour at 2i + f -+ 2.
                const float *own = l[2]->p[f].data() + 1, *beside = l[2]->p[1 - f].data() + 1;
                const int lo = f == 1 ? 0 : -1;
                GreenSites({own, beside + lo, beside + lo + 1, own - 1, own + 1, l[0]->p[f].data() + 1,
                            l[1]->p[f].data() + 1, l[3]->p[f].data() + 1, l[4]->p[f].data() + 1},
                           qw, g.p[0].data() + 1, g.p[1].data() + 1);
                // The differences past the ends, mirrored (a mirror keeps a site's colour).
                for (const int64_t i : {int64_t{-1}, int64_t{qw}})
                {
                    const int64_t mx = Mirror(2 * i + f, w);
                    g.p[1][static_cast<size_t>(i + 1)] = g.p[1][static_cast<size_t>((mx - f) / 2) + 1];
                }
                g.row = my;
            }
            return g;
        };
        // Source row y demosaiced, through the matrix, the curve and the output's coding, scaled along the row.
        auto source_row = [&](uint32_t y, ScaledRow &row) {
            const WindowRow &up = greens(static_cast<int64_t>(y) - 1), &mid = greens(y),
                            &down = greens(static_cast<int64_t>(y) + 1);
            const WindowRow &l = linear(y);
            const uint32_t f = first[y % 2];
            const bool red_row = colour[y % 2] == kIspR;
            // Parity f: the row's red or blue sites; 1 - f: its greens. The rows above and below have their colour
            // sites at 1 - f.
            const int lo = f == 1 ? 0 : -1, lo_green = f == 1 ? -1 : 0;
            // Luma in column order: the colour sites at 2i + f, the greens at 2i + 1 - f; chroma in halves. The reach
            // past the ends repeats the edge samples (in halves: the row's first sample before either half, its last
            // past either).
            float *const luma = rows.yl.data() + reach;
            float *half[2][2];
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t k = 0; k < 2; ++k)
                    half[c][k] = rows.halves.data() + (2 * c + k) * half_span + half_reach;
#if defined(ORVEX_SIM_WIDE_FILTER)
            // Luma by halves and chroma by quarters, where the scaler reads them so, written in place by the coding.
            CodeLayout layout;
            if (luma_halves)
                for (uint32_t k = 0; k < 2; ++k)
                    layout.luma[k] = rows.luma_phases.Phase(0, 2, k);
            if (chroma_phases)
                for (uint32_t c = 0; c < 2; ++c)
                    for (uint32_t k = 0; k < 4; ++k)
                        layout.chroma[c][k] = rows.chroma_phases.Phase(c, 4, k);
            if (HaveWideFilter())
            {
                const float *ud = up.p[1].data() + 1, *dd = down.p[1].data() + 1, *diff = mid.p[1].data() + 1;
                const SiteColours colour_sites{false,   red_row,     l.p[f].data() + 1, mid.p[0].data() + 1,
                                               ud + lo, ud + lo + 1, dd + lo,           dd + lo + 1};
                const SiteColours green_sites{
                    true, red_row, l.p[1 - f].data() + 1, diff + lo_green, diff + lo_green + 1, ud, dd, nullptr};
                const SiteColours sites[2] = {f == 0 ? colour_sites : green_sites, f == 0 ? green_sites : colour_sites};
                CodeSitesFrom(sites, m, lut.data(), still, qw, luma, half, layout);
            }
            else
#endif
            {
                // R, G and B of each parity's sites: a site's own sample and its green are read where they stand.
                const float *rgb[2][3];
                {
                    float *other = rows.other.data();
                    const float *ud = up.p[1].data() + 1, *dd = down.p[1].data() + 1;
                    ColourSites(mid.p[0].data() + 1, ud + lo, ud + lo + 1, dd + lo, dd + lo + 1, qw, other);
                    const float *own = l.p[f].data() + 1;
                    rgb[0][0] = red_row ? own : other;
                    rgb[0][1] = mid.p[0].data() + 1;
                    rgb[0][2] = red_row ? other : own;
                }
                {
                    float *set[2] = {rows.green_red.data(), rows.green_blue.data()};
                    const float *green = l.p[1 - f].data() + 1, *own = mid.p[1].data() + 1;
                    GreenSiteColours(green, own + lo_green, own + lo_green + 1, up.p[1].data() + 1,
                                     down.p[1].data() + 1, qw, red_row ? set[0] : set[1], red_row ? set[1] : set[0]);
                    rgb[1][0] = set[0];
                    rgb[1][1] = green;
                    rgb[1][2] = set[1];
                }
                const float *const pair[2][3] = {{rgb[f][0], rgb[f][1], rgb[f][2]},
                                                 {rgb[1 - f][0], rgb[1 - f][1], rgb[1 - f][2]}};
                CodeSites(pair, m, lut.data(), still, qw, luma, half);
            }
            row.luma.resize(out.width);
            row.chroma.resize(out.width);
            bool luma_done = false;
#if defined(ORVEX_SIM_WIDE_FILTER)
            if (luma_phases && tx.phases == 1)
            {
                // The row itself, its edge samples repeated as far as the padded taps reach.
                std::fill(luma - reach, luma, luma[0]);
                std::fill(luma + w, luma + w + reach + kWideSlack, luma[w - 1]);
                float *phase[1] = {luma};
                FilterPhases<1>(phase, tx, out.width, row.luma.data());
                luma_done = true;
            }
            else if (luma_phases)
            {
                float *phase[6];
                for (uint32_t k = 0; k < tx.phases; ++k)
                    phase[k] = rows.luma_phases.Phase(0, tx.phases, k);
                if (luma_halves)
                    for (uint32_t k = 0; k < 2; ++k)
                        PadPhase(rows.luma_phases, phase[k], qw, phase[0][0], phase[1][qw - 1]);
                else
                    SplitRow(luma, w, tx.phases, rows.luma_phases, 0, rows.cb.data());
                FilterPhases<1>(phase, tx, out.width, row.luma.data());
                luma_done = true;
            }
#endif
            if (!luma_done)
            {
                std::fill(luma - reach, luma, luma[0]);
                std::fill(luma + w, luma + w + reach, luma[w - 1]);
                const float *luma_row = luma;
                FilterRows(&luma_row, 1, tx, out.width, rows.sum.data(), row.luma.data());
            }
            if (!chroma_phases && !chroma_split)
                for (float *const *c : half)
                {
                    const float head = c[0][0], tail = c[1][qw - 1];
                    for (uint32_t k = 0; k < 2; ++k)
                    {
                        std::fill(c[k] - half_reach, c[k], head);
                        std::fill(c[k] + qw, c[k] + half_span - half_reach, tail);
                    }
                }
            // Cb and Cr filtered together and interleaved as NV12 holds them: from the halves (or their halves) where
            // the taps' groups take them, else from rows in column order.
            const size_t pairs_out = out.width / 2;
            size_t done = 0;
#if defined(ORVEX_SIM_WIDE_FILTER)
            if (by_halves || chroma_phases || chroma_split)
            {
                float *phase[12] = {half[0][0], half[0][1], half[1][0], half[1][1]};
                if (chroma_split)
                    for (uint32_t c = 0; c < 2; ++c)
                    {
                        SplitHalves(half[c][0], half[c][1], qw, cx.phases, rows.chroma_phases, c, rows.cb.data());
                        for (uint32_t k = 0; k < cx.phases; ++k)
                            phase[c * cx.phases + k] = rows.chroma_phases.Phase(c, cx.phases, k);
                    }
                if (chroma_phases)
                    for (uint32_t c = 0; c < 2; ++c)
                    {
                        for (uint32_t k = 0; k < 4; ++k)
                            phase[c * 4 + k] = layout.chroma[c][k];
                        // Columns 0 and w - 1 at the edges.
                        const float head = phase[c * 4][0], tail = phase[c * 4 + (w - 1) % 4][(w - 1) / 4];
                        for (uint32_t k = 0; k < 4; ++k)
                            PadPhase(rows.chroma_phases, phase[c * 4 + k], (w - k + 3) / 4, head, tail);
                    }
                FilterPhases<2>(phase, cx, pairs_out, row.chroma.data());
                done = pairs_out;
            }
#endif
            if (done < pairs_out)
            {
                float *const cols[2] = {rows.cb.data() + reach, rows.cr.data() + reach};
                for (uint32_t c = 0; c < 2; ++c)
                {
                    Interleave(half[c][0], half[c][1], qw, cols[c]);
                    std::fill(cols[c] - reach, cols[c], cols[c][0]);
                    std::fill(cols[c] + w, cols[c] + w + reach, cols[c][w - 1]);
                }
                const float *chroma[2] = {cols[0], cols[1]};
                FilterRows(chroma, 2, cx, pairs_out, rows.sum.data(), row.chroma.data());
            }
        };
        auto fetch = [&](uint32_t y) -> const ScaledRow & {
            ScaledRow *oldest = &rows.cache[0];
            for (ScaledRow &c : rows.cache)
            {
                if (c.row == y)
                {
                    c.used = ++clock;
                    return c;
                }
                if (c.used < oldest->used)
                    oldest = &c;
            }
            source_row(y, *oldest);
            oldest->row = y;
            oldest->used = ++clock;
            return *oldest;
        };
        // One output row of the taps of output i: every row fetched before any is read (the cache holds them all).
        auto output_row = [&](const FilterTaps &taps, uint32_t i, bool chroma, uint8_t *dst) {
            const uint32_t s0 = taps.start[i], count = taps.start[i + 1] - s0;
            rows.taps.resize(count);
            for (uint32_t k = 0; k < count; ++k)
            {
                const ScaledRow &r = fetch(taps.index[s0 + k]);
                rows.taps[k] = chroma ? r.chroma.data() : r.luma.data();
            }
            BlendRows(rows.taps.data(), taps.weight.data() + s0, count, out.width, rows.sum.data(), dst);
        };
        for (uint32_t pair = p0; pair < p1; ++pair)
        {
            for (uint32_t k = 0; k < 2; ++k)
                output_row(ty, 2 * pair + k, false, out.y + (2 * pair + k) * out.y_stride);
            output_row(cy, pair, true, out.uv + pair * out.uv_stride);
        }
    };
    // The bands split the work of the whole array, which a small output does not make small. No more of them than the
    // processors the work may run on: bands that cannot run side by side only add the rows each computes again at its
    // edges and their turns evicting one another's rows from the caches.
    const uint32_t cores = RowParts();
    const uint32_t parts =
        static_cast<uint64_t>(w) * h >= (1u << 19) ? std::min({std::max(1u, threads), cores, pairs}) : 1;
    if (parts <= 1)
        band(0, pairs);
    else
        RowThreads::Get().Run(parts, [&](uint32_t part) { band(pairs * part / parts, pairs * (part + 1) / parts); });
    return IspStatus::Ok;
}
} // namespace sim

#include "sim/psys/sim_isp_model.h"

#include "sim/lightmodel/sim_lightmodel.h"
#include "sim/sensormodel/sim_parallel.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <algorithm>
#include <cmath>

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

// The scaler's source taps: output i of n samples from a source of m samples, centres aligned, clamped at the
// edges.
void ScaleTaps(uint32_t n, uint32_t m, std::vector<Tap> &taps)
{
    taps.resize(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float s = std::clamp((i + 0.5f) * m / n - 0.5f, 0.0f, static_cast<float>(m - 1));
        const uint32_t k = std::min(static_cast<uint32_t>(s), m > 1 ? m - 2 : 0);
        taps[i] = {k, m > 1 ? s - k : 0.0f};
    }
}

// A frame's tables, kept per thread from frame to frame: each is wholly rewritten for every frame, so a frame of
// the same size costs no allocation.
struct FrameTables
{
    std::vector<float> lut, knot_gain;
    std::vector<Tap> grid_x, tx, ty, cx, cy;
};

// A quad row scaled along the row (luma per output column, chroma per output pair), by the quad row it is of.
struct ScaledRow
{
    int64_t quad_row = -1;
    uint64_t used = 0;
    std::vector<float> luma, chroma;
};

// A band's working rows at the quads' resolution and its scaled rows, kept per thread like the tables.
struct BandRows
{
    std::vector<float> v[4];
    std::vector<int32_t> index[3];
    std::vector<float> curved[3], yl, cb, cr;
    ScaledRow cache[8];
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

// One channel of a Bayer row's samples: its black level, its scale, the two knot rows of its shading gain, and
// where its linear values go.
struct LinearChannel
{
    float black, scale;
    const float *gain_a, *gain_b;
    float *dst;
};

// Black level, scale and shading of a Bayer row's n quads, the even samples into one channel and the odd into
// the other; t blends the two knot rows.
ORVEX_SIM_VECTOR void Linearise(const uint16_t *__restrict raw, size_t n, const LinearChannel &even,
                                const LinearChannel &odd, float t)
{
    const float be = even.black, se = even.scale, bo = odd.black, so = odd.scale;
    const float *__restrict gae = even.gain_a, *__restrict gbe = even.gain_b, *__restrict gao = odd.gain_a,
                            *__restrict gbo = odd.gain_b;
    float *__restrict de = even.dst, *__restrict dod = odd.dst;
    for (size_t i = 0; i < n; ++i)
    {
        de[i] = (raw[2 * i] - be) * se * (gae[i] + (gbe[i] - gae[i]) * t);
        dod[i] = (raw[2 * i + 1] - bo) * so * (gao[i] + (gbo[i] - gao[i]) * t);
    }
}

// The demosaic (the greens summed, their scales holding the half) and the matrix of n quads, as entries of the
// curve table.
ORVEX_SIM_VECTOR void CurveIndices(const float *__restrict vr, const float *__restrict vga, const float *__restrict vgb,
                                   const float *__restrict vb, const std::array<float, 9> &m, size_t n,
                                   int32_t *__restrict ir, int32_t *__restrict ig, int32_t *__restrict ib)
{
    const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
    for (size_t qx = 0; qx < n; ++qx)
    {
        const float r = vr[qx], g = vga[qx] + vgb[qx], b = vb[qx];
        ir[qx] = CurveIndex(m0 * r + m1 * g + m2 * b);
        ig[qx] = CurveIndex(m3 * r + m4 * g + m5 * b);
        ib[qx] = CurveIndex(m6 * r + m7 * g + m8 * b);
    }
}

// The curve table's entries of n quads' three channels.
ORVEX_SIM_VECTOR void Curve(const float *__restrict table, const int32_t *__restrict ir, const int32_t *__restrict ig,
                            const int32_t *__restrict ib, size_t n, float *__restrict ro, float *__restrict go,
                            float *__restrict bo)
{
    for (size_t qx = 0; qx < n; ++qx)
    {
        ro[qx] = table[ir[qx]];
        go[qx] = table[ig[qx]];
        bo[qx] = table[ib[qx]];
    }
}

// A row scaled along its length: output i between src[tap] and src[tap + last] at the tap's weight.
ORVEX_SIM_VECTOR void ScaleRow(const float *__restrict src, const Tap *__restrict taps, size_t n, uint32_t last,
                               float *__restrict dst)
{
    for (size_t i = 0; i < n; ++i)
    {
        const Tap s = taps[i];
        const float a = src[s.index], b = src[s.index + last];
        dst[i] = a + (b - a) * s.weight;
    }
}

// Two rows scaled alike, interleaved into dst as NV12 holds Cb and Cr.
ORVEX_SIM_VECTOR void ScaleRowPairs(const float *__restrict u, const float *__restrict v, const Tap *__restrict taps,
                                    size_t n, uint32_t last, float *__restrict dst)
{
    for (size_t i = 0; i < n; ++i)
    {
        const Tap s = taps[i];
        const float a = u[s.index], b = u[s.index + last];
        const float c = v[s.index], d = v[s.index + last];
        dst[2 * i] = a + (b - a) * s.weight;
        dst[2 * i + 1] = c + (d - c) * s.weight;
    }
}

// An output row between two scaled quad rows, a and b at weight w, as codes.
ORVEX_SIM_VECTOR void BlendRows(const float *__restrict a, const float *__restrict b, float w, size_t n,
                                uint8_t *__restrict dst)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = Code(a[i] + (b[i] - a[i]) * w);
}

// BT.709 limited-range codes, before rounding, of curved R, G, B.
ORVEX_SIM_VECTOR void ToLimitedRange(const float *__restrict r, const float *__restrict g, const float *__restrict b,
                                     size_t n, float *__restrict y, float *__restrict cb, float *__restrict cr)
{
    for (size_t i = 0; i < n; ++i)
    {
        const float l = 0.2126f * r[i] + 0.7152f * g[i] + 0.0722f * b[i];
        y[i] = 16 + 219 * l;
        cb[i] = 128 + 224 / 1.8556f * (b[i] - l);
        cr[i] = 128 + 224 / 1.5748f * (r[i] - l);
    }
}

// BT.601 full-range codes (as JPEG takes them), before rounding, of curved R, G, B.
ORVEX_SIM_VECTOR void ToFullRange601(const float *__restrict r, const float *__restrict g, const float *__restrict b,
                                     size_t n, float *__restrict y, float *__restrict cb, float *__restrict cr)
{
    for (size_t i = 0; i < n; ++i)
    {
        const float l = 0.299f * r[i] + 0.587f * g[i] + 0.114f * b[i];
        y[i] = 255 * l;
        cb[i] = 128 + 255 / 1.772f * (b[i] - l);
        cr[i] = 128 + 255 / 1.402f * (r[i] - l);
    }
}

bool Finite(float v)
{
    return std::isfinite(v);
}
} // namespace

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
    const uint32_t kw = shading.width, kh = shading.height;
    if (pixels == nullptr || kw < 2 || kh < 2 || red_site > 3 || width == 0 || height == 0 || width % 2 != 0 ||
        height % 2 != 0)
        return false;
    for (const auto &g : shading.gain)
        if (g.size() < static_cast<size_t>(kw) * kh || !std::all_of(g.begin(), g.end(), Finite))
            return false;
    for (float b : black.black)
        if (!(b >= 0 && b < black.white))
            return false;
    // The channel of each quad site, as RunIsp has it: Gr, R, B, Gb.
    const uint32_t blue = 3 - red_site;
    const uint32_t green_a = red_site == 0 || red_site == 3 ? 1 : 0, green_b = 3 - green_a;
    uint32_t channel_at[4];
    channel_at[green_a] = kIspGr;
    channel_at[red_site] = kIspR;
    channel_at[blue] = kIspB;
    channel_at[green_b] = kIspGb;
    const uint32_t qw = width / 2, qh = height / 2;
    std::vector<Tap> grid_x;
    KnotTaps(qw, kw, grid_x);
    ForRows(width, qh, threads, [&](uint32_t q0, uint32_t q1) {
        std::vector<float> row(static_cast<size_t>(kw));
        for (uint32_t qy = q0; qy < q1; ++qy)
        {
            const float f = (qy + 0.5f) / qh * (kh - 1);
            const uint32_t k = std::min(static_cast<uint32_t>(f), kh - 2);
            const float t = f - k;
            for (uint32_t r = 0; r < 2; ++r)
            {
                uint16_t *line = pixels + static_cast<size_t>(2 * qy + r) * width;
                for (uint32_t c = 0; c < 2; ++c)
                {
                    const uint32_t channel = channel_at[2 * r + c];
                    const float *a = shading.gain[channel].data() + static_cast<size_t>(k) * kw, *b = a + kw;
                    for (uint32_t i = 0; i < kw; ++i)
                        row[i] = a[i] + (b[i] - a[i]) * t;
                    const float level = black.black[channel], white = black.white;
                    for (uint32_t qx = 0; qx < qw; ++qx)
                    {
                        const Tap tap = grid_x[qx];
                        const float gain = row[tap.index] + (row[tap.index + 1] - row[tap.index]) * tap.weight;
                        uint16_t &v = line[2 * qx + c];
                        const float out = level + std::max(0.0f, v - level) * gain;
                        v = static_cast<uint16_t>(std::min(out, white) + 0.5f);
                    }
                }
            }
        }
    });
    return true;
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
    scale[kIspGr] *= p.white_balance.gain[1] * 0.5f;
    scale[kIspGb] *= p.white_balance.gain[1] * 0.5f;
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

    // The scaler is bilinear from the quad centres: each quad row is scaled along the row when an output row first
    // needs it (luma per output column, chroma per output pair of columns, Cb and Cr interleaved as NV12 holds
    // them), and the output rows blend two such rows.
    const std::vector<Tap> &tx = tables.tx, &ty = tables.ty, &cx = tables.cx, &cy = tables.cy;
    ScaleTaps(out.width, qw, tables.tx);
    ScaleTaps(out.height, qh, tables.ty);
    ScaleTaps(out.width / 2, qw, tables.cx);
    ScaleTaps(out.height / 2, qh, tables.cy);
    const uint32_t last = qw > 1 ? 1 : 0;
    const uint32_t pairs = out.height / 2;
    ForRows(out.width, pairs, threads, [&](uint32_t p0, uint32_t p1) {
        // Stage one's working rows, at the quads' resolution.
        static thread_local BandRows rows;
        auto &v = rows.v;
        auto &index = rows.index;
        auto &curved = rows.curved;
        std::vector<float> &yl = rows.yl, &cb = rows.cb, &cr = rows.cr;
        for (auto &c : v)
            c.resize(qw);
        for (auto &c : index)
            c.resize(qw);
        for (auto &c : curved)
            c.resize(qw);
        for (auto *c : {&yl, &cb, &cr})
            c->resize(qw);
        // Quad rows scaled along the row, least recently used replaced; one output pair needs at most six. None
        // holds a row of this frame yet.
        using Scaled = ScaledRow;
        auto &cache = rows.cache;
        for (Scaled &c : cache)
        {
            c.quad_row = -1;
            c.used = 0;
        }
        uint64_t clock = 0;

        // Stage one on quad row qy: black level, shading, white balance, demosaic, matrix and curve, then the
        // output's codes (before rounding), scaled along the row into `row`.
        auto quad_row = [&](uint32_t qy, Scaled &row) {
            // A local count: stores through the row pointers below cannot then be taken to change it.
            const size_t n = qw;
            const uint8_t *base = reinterpret_cast<const uint8_t *>(in.pixels);
            float t = 0;
            uint32_t k = 0;
            if (shading)
            {
                const float f = (qy + 0.5f) / qh * (p.shading.height - 1);
                k = std::min(static_cast<uint32_t>(f), p.shading.height - 2);
                t = f - k;
            }
            for (uint32_t r = 0; r < 2; ++r)
            {
                const uint16_t *raw = reinterpret_cast<const uint16_t *>(base + (2 * qy + r) * in.stride);
                const uint32_t ce = channel_at[2 * r], co = channel_at[2 * r + 1];
                const float *g_even = knot_gain.data() + (static_cast<size_t>(ce) * knot_rows + k) * qw;
                const float *g_odd = knot_gain.data() + (static_cast<size_t>(co) * knot_rows + k) * qw;
                const size_t next = shading ? qw : 0;
                Linearise(raw, n, {p.black.black[ce], scale[ce], g_even, g_even + next, v[ce].data()},
                          {p.black.black[co], scale[co], g_odd, g_odd + next, v[co].data()}, t);
            }
            CurveIndices(v[kIspR].data(), v[kIspGr].data(), v[kIspGb].data(), v[kIspB].data(), m, n, index[0].data(),
                         index[1].data(), index[2].data());
            float *ro = curved[0].data(), *go = curved[1].data(), *bo = curved[2].data();
            Curve(lut.data(), index[0].data(), index[1].data(), index[2].data(), n, ro, go, bo);
            if (p.coding == IspCoding::Still601Full)
                ToFullRange601(ro, go, bo, n, yl.data(), cb.data(), cr.data());
            else
                ToLimitedRange(ro, go, bo, n, yl.data(), cb.data(), cr.data());
            row.luma.resize(out.width);
            row.chroma.resize(out.width);
            ScaleRow(yl.data(), tx.data(), out.width, last, row.luma.data());
            ScaleRowPairs(cb.data(), cr.data(), cx.data(), out.width / 2, last, row.chroma.data());
        };
        auto fetch = [&](uint32_t qy) -> const Scaled & {
            Scaled *oldest = &cache[0];
            for (Scaled &c : cache)
            {
                if (c.quad_row == qy)
                {
                    c.used = ++clock;
                    return c;
                }
                if (c.used < oldest->used)
                    oldest = &c;
            }
            quad_row(qy, *oldest);
            oldest->quad_row = qy;
            oldest->used = ++clock;
            return *oldest;
        };
        const uint32_t below = qh > 1 ? 1 : 0;
        for (uint32_t pair = p0; pair < p1; ++pair)
        {
            for (uint32_t k = 0; k < 2; ++k)
            {
                const uint32_t oy = 2 * pair + k;
                const Tap t = ty[oy];
                // Both rows fetched before either is read: the second fetch may not replace the first.
                const Scaled &a = fetch(t.index);
                const Scaled &b = fetch(t.index + below);
                BlendRows(a.luma.data(), b.luma.data(), t.weight, out.width, out.y + oy * out.y_stride);
            }
            const Tap t = cy[pair];
            const Scaled &a = fetch(t.index);
            const Scaled &b = fetch(t.index + below);
            BlendRows(a.chroma.data(), b.chroma.data(), t.weight, out.width, out.uv + pair * out.uv_stride);
        }
    });
    return IspStatus::Ok;
}
} // namespace sim

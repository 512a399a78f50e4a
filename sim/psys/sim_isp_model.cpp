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
constexpr uint32_t kGridWidth = 17, kGridHeight = 13;
constexpr uint32_t kCurveLut = 16384;
// A white patch at nominal exposure sits at this share of the range above black (the sensor model's).
constexpr float kNominalWhite = 0.6f;

// Horizontal interpolation of a knot row: the knot left of each column and the weight of the one right of it.
struct Tap
{
    uint32_t index;
    float weight;
};

// Positions [0, n) of a coordinate running over `count` cells whose centres sit at (i + 0.5) / n of the range,
// mapped onto `knots` evenly spaced knots from 0 to 1.
std::vector<Tap> KnotTaps(uint32_t n, uint32_t knots)
{
    std::vector<Tap> taps(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float f = (i + 0.5f) / n * (knots - 1);
        const uint32_t k = std::min(static_cast<uint32_t>(f), knots - 2);
        taps[i] = {k, f - k};
    }
    return taps;
}

// The scaler's source taps: output i of n samples from a source of m samples, centres aligned, clamped at the
// edges.
std::vector<Tap> ScaleTaps(uint32_t n, uint32_t m)
{
    std::vector<Tap> taps(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float s = std::clamp((i + 0.5f) * m / n - 0.5f, 0.0f, static_cast<float>(m - 1));
        const uint32_t k = std::min(static_cast<uint32_t>(s), m > 1 ? m - 2 : 0);
        taps[i] = {k, m > 1 ? s - k : 0.0f};
    }
    return taps;
}

// The curve table's entry nearest a value, clamped to 0..1.
uint32_t CurveIndex(float v)
{
    // Written so that a value that is not a number takes the first entry.
    return v > 0.0f ? static_cast<uint32_t>(std::min(v, 1.0f) * kCurveLut + 0.5f) : 0;
}

uint8_t Code(float v)
{
    return v > 0.0f ? static_cast<uint8_t>(std::min(v + 0.5f, 255.0f)) : 0;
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
    p.white_balance.exposure = 1 / kNominalWhite;
    p.curve.points.resize(1025);
    for (size_t i = 0; i < p.curve.points.size(); ++i)
        p.curve.points[i] = static_cast<float>(SrgbEncode(static_cast<double>(i) / (p.curve.points.size() - 1)));
    return p;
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
    std::vector<float> lut(kCurveLut + 1);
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
    float scale[4];
    for (uint32_t c = 0; c < 4; ++c)
        scale[c] = p.white_balance.exposure / (p.black.white - p.black.black[c]);
    scale[kIspR] *= p.white_balance.gain[0];
    scale[kIspGr] *= p.white_balance.gain[1] * 0.5f;
    scale[kIspGb] *= p.white_balance.gain[1] * 0.5f;
    scale[kIspB] *= p.white_balance.gain[2];
    const std::array<float, 9> &m = p.matrix.m;

    // Stage one, per quad: black level, shading, white balance, demosaic, matrix and curve, then BT.709 limited-range
    // codes (before rounding) into a luma and two chroma planes at the quads' resolution.
    const size_t plane = static_cast<size_t>(qw) * qh;
    // Kept between the frames a thread runs: a fresh plane each frame would cost its pages every time.
    thread_local std::vector<float> quads;
    if (quads.size() < plane * 3)
        quads.resize(plane * 3);
    float *const luma_plane = quads.data(), *const cb_plane = luma_plane + plane, *const cr_plane = cb_plane + plane;
    const std::vector<Tap> grid_x = shading ? KnotTaps(qw, p.shading.width) : std::vector<Tap>();
    ForRows(qw, qh, threads, [&](uint32_t y0, uint32_t y1) {
        std::vector<float> knots(shading ? 4 * static_cast<size_t>(p.shading.width) : 0);
        std::vector<float> v[4];
        for (auto &c : v)
            c.resize(qw);
        std::vector<float> gain(qw);
        for (uint32_t qy = y0; qy < y1; ++qy)
        {
            const uint8_t *base = reinterpret_cast<const uint8_t *>(in.pixels);
            for (uint32_t c = 0; c < 4; ++c)
            {
                const uint32_t s = site[c];
                const uint16_t *row = reinterpret_cast<const uint16_t *>(base + (2 * qy + s / 2) * in.stride) + s % 2;
                const float black = p.black.black[c], k = scale[c];
                float *out = v[c].data();
                for (uint32_t qx = 0; qx < qw; ++qx)
                    out[qx] = (row[2 * qx] - black) * k;
            }
            if (shading)
            {
                const float f = (qy + 0.5f) / qh * (p.shading.height - 1);
                const uint32_t k = std::min(static_cast<uint32_t>(f), p.shading.height - 2);
                const float t = f - k;
                for (uint32_t c = 0; c < 4; ++c)
                {
                    float *g = knots.data() + c * static_cast<size_t>(p.shading.width);
                    for (uint32_t i = 0; i < p.shading.width; ++i)
                    {
                        const float a = p.shading.gain[c][static_cast<size_t>(k) * p.shading.width + i];
                        const float b = p.shading.gain[c][static_cast<size_t>(k + 1) * p.shading.width + i];
                        g[i] = a + (b - a) * t;
                    }
                    for (uint32_t qx = 0; qx < qw; ++qx)
                    {
                        const Tap tap = grid_x[qx];
                        gain[qx] = g[tap.index] + (g[tap.index + 1] - g[tap.index]) * tap.weight;
                    }
                    float *out = v[c].data();
                    for (uint32_t qx = 0; qx < qw; ++qx)
                        out[qx] *= gain[qx];
                }
            }
            float *yl = luma_plane + static_cast<size_t>(qy) * qw, *cb = cb_plane + static_cast<size_t>(qy) * qw,
                  *cr = cr_plane + static_cast<size_t>(qy) * qw;
            // Locals, so that the stores below cannot be taken to change them.
            const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
                        m8 = m[8];
            const float *vr = v[kIspR].data(), *vga = v[kIspGr].data(), *vgb = v[kIspGb].data(), *vb = v[kIspB].data();
            const float *table = lut.data();
            for (uint32_t qx = 0; qx < qw; ++qx)
            {
                const float r = vr[qx], g = vga[qx] + vgb[qx], b = vb[qx];
                const float ro = table[CurveIndex(m0 * r + m1 * g + m2 * b)];
                const float go = table[CurveIndex(m3 * r + m4 * g + m5 * b)];
                const float bo = table[CurveIndex(m6 * r + m7 * g + m8 * b)];
                const float l = 0.2126f * ro + 0.7152f * go + 0.0722f * bo;
                yl[qx] = 16 + 219 * l;
                cb[qx] = 128 + 224 / 1.8556f * (bo - l);
                cr[qx] = 128 + 224 / 1.5748f * (ro - l);
            }
        }
    });

    // Stage two: the scaler, bilinear from the quad centres, luma per output sample and chroma per output pair of
    // rows and columns, into NV12.
    const std::vector<Tap> tx = ScaleTaps(out.width, qw), ty = ScaleTaps(out.height, qh);
    const std::vector<Tap> cx = ScaleTaps(out.width / 2, qw), cy = ScaleTaps(out.height / 2, qh);
    const uint32_t pairs = out.height / 2;
    ForRows(out.width, pairs, threads, [&](uint32_t p0, uint32_t p1) {
        std::vector<float> line(qw), line_b(qw);
        auto vertical = [&](const float *plane_base, const Tap &t, float *dst) {
            const float *a = plane_base + static_cast<size_t>(t.index) * qw;
            const float *b = qh > 1 ? a + qw : a;
            for (uint32_t i = 0; i < qw; ++i)
                dst[i] = a[i] + (b[i] - a[i]) * t.weight;
        };
        const uint32_t last = qw > 1 ? 1 : 0;
        for (uint32_t pair = p0; pair < p1; ++pair)
        {
            for (uint32_t k = 0; k < 2; ++k)
            {
                const uint32_t oy = 2 * pair + k;
                vertical(luma_plane, ty[oy], line.data());
                uint8_t *y = out.y + oy * out.y_stride;
                for (uint32_t ox = 0; ox < out.width; ++ox)
                {
                    const Tap s = tx[ox];
                    const float a = line[s.index], b = line[s.index + last];
                    y[ox] = Code(a + (b - a) * s.weight);
                }
            }
            vertical(cb_plane, cy[pair], line.data());
            vertical(cr_plane, cy[pair], line_b.data());
            uint8_t *uv = out.uv + pair * out.uv_stride;
            for (uint32_t i = 0; i < out.width / 2; ++i)
            {
                const Tap s = cx[i];
                const float a = line[s.index], b = line[s.index + last];
                const float c = line_b[s.index], d = line_b[s.index + last];
                uv[2 * i] = Code(a + (b - a) * s.weight);
                uv[2 * i + 1] = Code(c + (d - c) * s.weight);
            }
        }
    });
    return IspStatus::Ok;
}
} // namespace sim

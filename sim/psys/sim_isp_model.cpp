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
constexpr uint32_t kCurveLut = 4096;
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

uint8_t Code(float v)
{
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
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
    if (p.curve.points.size() < 2 || p.demosaic.red_site > 3)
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
    auto curve = [&](float v) {
        const float f = std::clamp(v, 0.0f, 1.0f) * kCurveLut;
        const uint32_t k = std::min(static_cast<uint32_t>(f), kCurveLut - 1);
        return lut[k] + (lut[k + 1] - lut[k]) * (f - k);
    };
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

    // Stage one, per quad: black level, shading, white balance, demosaic, matrix and curve into R'G'B'.
    std::vector<float> quads(static_cast<size_t>(qw) * qh * 3);
    const std::vector<Tap> grid_x = shading ? KnotTaps(qw, p.shading.width) : std::vector<Tap>();
    ForRows(qw, qh, threads, [&](uint32_t y0, uint32_t y1) {
        std::vector<float> knots(shading ? 4 * p.shading.width : 0);
        for (uint32_t qy = y0; qy < y1; ++qy)
        {
            if (shading)
            {
                const float f = (qy + 0.5f) / qh * (p.shading.height - 1);
                const uint32_t k = std::min(static_cast<uint32_t>(f), p.shading.height - 2);
                const float t = f - k;
                for (uint32_t c = 0; c < 4; ++c)
                    for (uint32_t i = 0; i < p.shading.width; ++i)
                    {
                        const float a = p.shading.gain[c][k * p.shading.width + i];
                        const float b = p.shading.gain[c][(k + 1) * p.shading.width + i];
                        knots[c * p.shading.width + i] = a + (b - a) * t;
                    }
            }
            const uint16_t *rows[2] = {
                reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(in.pixels) + 2 * qy * in.stride),
                reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(in.pixels) +
                                                   (2 * qy + 1) * in.stride)};
            float *o = quads.data() + static_cast<size_t>(qy) * qw * 3;
            for (uint32_t qx = 0; qx < qw; ++qx)
            {
                float v[4];
                for (uint32_t c = 0; c < 4; ++c)
                {
                    const uint32_t s = site[c];
                    v[c] = (rows[s / 2][2 * qx + s % 2] - p.black.black[c]) * scale[c];
                }
                if (shading)
                {
                    const Tap tap = grid_x[qx];
                    for (uint32_t c = 0; c < 4; ++c)
                    {
                        const float *g = knots.data() + c * p.shading.width + tap.index;
                        v[c] *= g[0] + (g[1] - g[0]) * tap.weight;
                    }
                }
                const float r = v[kIspR], g = v[kIspGr] + v[kIspGb], b = v[kIspB];
                o[3 * qx] = curve(m[0] * r + m[1] * g + m[2] * b);
                o[3 * qx + 1] = curve(m[3] * r + m[4] * g + m[5] * b);
                o[3 * qx + 2] = curve(m[6] * r + m[7] * g + m[8] * b);
            }
        }
    });

    // Stage two, per output pair of rows: the scaler and BT.709 limited-range NV12.
    const std::vector<Tap> tx = ScaleTaps(out.width, qw), ty = ScaleTaps(out.height, qh);
    const uint32_t pairs = out.height / 2;
    ForRows(out.width, pairs, threads, [&](uint32_t p0, uint32_t p1) {
        std::vector<float> line[2] = {std::vector<float>(static_cast<size_t>(qw) * 3),
                                      std::vector<float>(static_cast<size_t>(qw) * 3)};
        std::vector<float> rgb[2] = {std::vector<float>(static_cast<size_t>(out.width) * 3),
                                     std::vector<float>(static_cast<size_t>(out.width) * 3)};
        for (uint32_t pair = p0; pair < p1; ++pair)
        {
            for (uint32_t k = 0; k < 2; ++k)
            {
                const uint32_t oy = 2 * pair + k;
                const Tap t = ty[oy];
                const float *a = quads.data() + static_cast<size_t>(t.index) * qw * 3;
                const float *b = qh > 1 ? a + static_cast<size_t>(qw) * 3 : a;
                float *l = line[k].data();
                for (uint32_t i = 0; i < qw * 3; ++i)
                    l[i] = a[i] + (b[i] - a[i]) * t.weight;
                float *o = rgb[k].data();
                uint8_t *y = out.y + oy * out.y_stride;
                for (uint32_t ox = 0; ox < out.width; ++ox)
                {
                    const Tap s = tx[ox];
                    const float *q = l + 3 * s.index;
                    const float *r = qw > 1 ? q + 3 : q;
                    for (uint32_t c = 0; c < 3; ++c)
                        o[3 * ox + c] = q[c] + (r[c] - q[c]) * s.weight;
                    const float luma = 0.2126f * o[3 * ox] + 0.7152f * o[3 * ox + 1] + 0.0722f * o[3 * ox + 2];
                    y[ox] = Code(16 + 219 * luma);
                }
            }
            uint8_t *uv = out.uv + pair * out.uv_stride;
            for (uint32_t ox = 0; ox < out.width; ox += 2)
            {
                float mean[3];
                for (uint32_t c = 0; c < 3; ++c)
                    mean[c] = 0.25f * (rgb[0][3 * ox + c] + rgb[0][3 * ox + 3 + c] + rgb[1][3 * ox + c] +
                                       rgb[1][3 * ox + 3 + c]);
                const float luma = 0.2126f * mean[0] + 0.7152f * mean[1] + 0.0722f * mean[2];
                uv[ox] = Code(128 + 224 * (mean[2] - luma) / 1.8556f);
                uv[ox + 1] = Code(128 + 224 * (mean[0] - luma) / 1.5748f);
            }
        }
    });
    return IspStatus::Ok;
}
} // namespace sim

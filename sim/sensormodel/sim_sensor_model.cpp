#include "sim/sensormodel/sim_sensor_model.h"

#include "sim/lightmodel/sim_lightmodel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace sim
{
namespace
{
// Linear reflectances of the chart's patches in sensor R, G, B, a plain 6 x 4 arrangement of our own.
constexpr double kChart[24][3] = {{0.17, 0.09, 0.06}, {0.55, 0.35, 0.27}, {0.12, 0.19, 0.34}, {0.10, 0.15, 0.06},
                                  {0.25, 0.22, 0.43}, {0.14, 0.50, 0.42}, {0.65, 0.22, 0.04}, {0.08, 0.10, 0.38},
                                  {0.52, 0.09, 0.12}, {0.09, 0.04, 0.14}, {0.36, 0.50, 0.06}, {0.75, 0.38, 0.03},
                                  {0.03, 0.05, 0.28}, {0.07, 0.29, 0.07}, {0.42, 0.03, 0.04}, {0.82, 0.59, 0.02},
                                  {0.47, 0.08, 0.30}, {0.01, 0.22, 0.38}, {0.88, 0.88, 0.86}, {0.58, 0.58, 0.58},
                                  {0.36, 0.36, 0.36}, {0.19, 0.19, 0.19}, {0.09, 0.09, 0.09}, {0.03, 0.03, 0.03}};
constexpr double kBackground = 0.18;
constexpr double kBar = 0.85;
constexpr double kBarStripe = 0.45;
constexpr double kInfraredShare = 0.3;  // infrared reflected per unit of visible reflectance
constexpr double kFullScaleShare = 0.6; // a white patch at nominal exposure sits at this share of white
constexpr double kNominalExposureUs = 10000;
constexpr double kHalfFieldOfView = 0.6; // radians
constexpr double kFalloffDepth = 0.35;   // share lost in the corners

// The shading channel (Gr, R, B, Gb) of a pixel: greens on even rows are Gr, on odd rows Gb; infrared shades
// as green.
int ShadingChannel(PixelKind kind, uint32_t y)
{
    switch (kind)
    {
    case PixelKind::Red:
        return 1;
    case PixelKind::Blue:
        return 2;
    default:
        return y % 2 == 0 ? 0 : 3;
    }
}

// The chart alone on the background, its colour row (blue to cyan) in the lower middle of the frame and its grey
// row below it.
std::array<double, 4> LowChart(double u, double t)
{
    // A lighter wall above the table the chart stands on.
    const double ground = t < 0.4 ? 0.24 : kBackground;
    std::array<double, 4> v{ground, ground, ground, 0};
    // Patch edges fall on cell edges of a 64 x 48 statistics grid: patches of 4 x 5 cells from cell (28, 20).
    constexpr double left = 28.0 / 64, width = 24.0 / 64, top = 20.0 / 48, height = 20.0 / 48;
    if (u >= left && u < left + width && t >= top && t < top + height)
    {
        const int col = std::min(static_cast<int>((u - left) / width * 6), 5);
        const int row = std::min(static_cast<int>((t - top) / height * 4), 3);
        const double pu = (u - left) / width * 6 - col, pt = (t - top) / height * 4 - row;
        if (pu > 0.08 && pu < 0.92 && pt > 0.08 && pt < 0.92)
        {
            const double *c = kChart[row * 6 + col];
            v = {c[0], c[1], c[2], 0};
        }
    }
    v[3] = kInfraredShare * (v[0] + v[1] + v[2]) / 3;
    return v;
}

// Reflectance of the scene (R, G, B, infrared) at a pixel of frame f.
std::array<double, 4> Scene(const SensorSettings &s, double x, double y, uint32_t w, uint32_t h, uint32_t f)
{
    if (s.scene == SceneKind::LowChart)
        return LowChart(x / w, y / h);
    if (s.scene != SceneKind::Chart && s.scene != SceneKind::Dim)
        return SceneReflectance(s.scene, s.seed, x, y, w, h);
    std::array<double, 4> v{kBackground, kBackground, kBackground, 0};
    const double u = x / w, t = y / h;
    if (u >= 0.1 && u < 0.9 && t >= 0.05 && t < 0.45)
    {
        const int col = static_cast<int>((u - 0.1) / 0.8 * 6), row = static_cast<int>((t - 0.05) / 0.4 * 4);
        const double pu = (u - 0.1) / 0.8 * 6 - col, pt = (t - 0.05) / 0.4 * 4 - row;
        // A grey border round every patch.
        if (pu > 0.08 && pu < 0.92 && pt > 0.08 && pt < 0.92)
        {
            const double *c = kChart[row * 6 + col];
            v = {c[0], c[1], c[2], 0};
        }
    }
    else if (t >= 0.48 && t < 0.55)
    {
        const double g = 0.02 + 0.9 * u;
        v = {g, g, g, 0};
    }
    else if (t >= 0.6 && t < 0.92)
    {
        const double left = BarLeft(s, w, f);
        // Stripes across the bar give its motion a texture to be matched by.
        const double r = static_cast<int>(y / 6) % 2 == 0 ? kBar : kBarStripe;
        if (x >= left && x < left + BarWidth(w))
            v = {r, r, r, 0};
    }
    for (const ScenePatch &p : s.patches)
        if (u >= p.left && u < p.right && t >= p.top && t < p.bottom)
            v = {p.reflectance[0], p.reflectance[1], p.reflectance[2], 0};
    v[3] = kInfraredShare * (v[0] + v[1] + v[2]) / 3;
    return v;
}

// Box blur of one channel plane along both axes, radius r pixels: the whole samples within the radius, and
// the two samples just beyond it weighted by the fraction of r, so that blur grows smoothly with defocus.
void Blur(std::vector<double> &plane, uint32_t w, uint32_t h, double r)
{
    if (!(r > 0.0))
        return;
    const int n = static_cast<int>(r);
    const double frac = r - n, norm = 2 * n + 1 + 2 * frac;
    const int reach = n + 1;
    std::vector<double> line, sums;
    auto pass = [&](bool along_rows) {
        const uint32_t len = along_rows ? w : h, lines = along_rows ? h : w;
        auto at = [&](uint32_t l, uint32_t i) -> double & {
            return along_rows ? plane[static_cast<size_t>(l) * w + i] : plane[static_cast<size_t>(i) * w + l];
        };
        // The line padded by its end samples, and its running sums.
        line.assign(len + 2 * reach, 0.0);
        sums.assign(line.size() + 1, 0.0);
        for (uint32_t l = 0; l < lines; ++l)
        {
            for (int j = 0; j < static_cast<int>(line.size()); ++j)
                line[j] = at(l, static_cast<uint32_t>(std::clamp(j - reach, 0, static_cast<int>(len) - 1)));
            for (size_t j = 0; j < line.size(); ++j)
                sums[j + 1] = sums[j] + line[j];
            for (uint32_t i = 0; i < len; ++i)
            {
                const size_t c = i + reach;
                const double whole = sums[c + n + 1] - sums[c - n];
                at(l, i) = (whole + frac * (line[c - n - 1] + line[c + n + 1])) / norm;
            }
        }
    };
    pass(true);
    pass(false);
}

SensorLayout Tiled2x2(const PixelKind kinds[4], const uint8_t planes[4])
{
    SensorLayout l{};
    for (uint32_t i = 0; i < 16; ++i)
    {
        const uint32_t b = (i / 4 % 2) * 2 + i % 2;
        l.kind[i] = kinds[b];
        l.plane[i] = planes[b];
        l.sensitivity[i] = 1.0;
    }
    return l;
}
} // namespace

SensorLayout GrbgLayout()
{
    const PixelKind kinds[4] = {PixelKind::Green, PixelKind::Red, PixelKind::Blue, PixelKind::Green};
    const uint8_t planes[4] = {0, 1, 2, 3};
    return Tiled2x2(kinds, planes);
}

SensorLayout DualSetGrbgLayout()
{
    SensorLayout l = GrbgLayout();
    for (uint32_t i = 8; i < 16; ++i)
    {
        l.plane[i] = static_cast<uint8_t>(l.plane[i] + 4);
        l.sensitivity[i] = 0.5;
    }
    return l;
}

SensorLayout RgbIr2x2Layout()
{
    const PixelKind kinds[4] = {PixelKind::Green, PixelKind::Red, PixelKind::Blue, PixelKind::Infrared};
    const uint8_t planes[4] = {0, 1, 2, 3};
    SensorLayout l = Tiled2x2(kinds, planes);
    l.infrared_leak = 0.8;
    return l;
}

SensorLayout RgbIr4x4Layout()
{
    // Plane ids: 0 first green, 1 red, 2 blue, 3 second green, 4 infrared.
    static constexpr uint8_t kPlanes[16] = {2, 3, 1, 3, 0, 4, 0, 4, 1, 3, 2, 3, 0, 4, 0, 4};
    static constexpr PixelKind kKinds[5] = {PixelKind::Green, PixelKind::Red, PixelKind::Blue, PixelKind::Green,
                                            PixelKind::Infrared};
    SensorLayout l{};
    for (uint32_t i = 0; i < 16; ++i)
    {
        l.plane[i] = kPlanes[i];
        l.kind[i] = kKinds[kPlanes[i]];
        l.sensitivity[i] = 1.0;
    }
    l.infrared_leak = 0.8;
    return l;
}

double ChannelShading::At(int channel, double u, double v) const
{
    const std::vector<double> &g = gain[static_cast<size_t>(channel) & 3];
    if (!Set() || g.size() < static_cast<size_t>(width) * height)
        return 1.0;
    const double fx = std::clamp(u, 0.0, 1.0) * (width - 1), fy = std::clamp(v, 0.0, 1.0) * (height - 1);
    const uint32_t x0 = std::min(static_cast<uint32_t>(fx), width - 2), y0 = std::min(static_cast<uint32_t>(fy), height - 2);
    const double tx = fx - x0, ty = fy - y0;
    auto at = [&](uint32_t x, uint32_t y) { return g[static_cast<size_t>(y) * width + x]; };
    return (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
           (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
}

std::array<double, 3> ChartReflectance(int patch)
{
    const double *c = kChart[std::clamp(patch, 0, 23)];
    return {c[0], c[1], c[2]};
}

std::array<double, 4> ChartPatchArea(int patch)
{
    const int col = std::clamp(patch, 0, 23) % 6, row = std::clamp(patch, 0, 23) / 6;
    const double w = 0.8 / 6, h = 0.4 / 4;
    return {0.1 + (col + 0.08) * w, 0.05 + (row + 0.08) * h, 0.1 + (col + 0.92) * w, 0.05 + (row + 0.92) * h};
}

uint32_t BarWidth(uint32_t width)
{
    return std::max<uint32_t>(width / 16, 4);
}

double BarLeft(const SensorSettings &settings, uint32_t width, uint32_t frame)
{
    const double travel = std::max<double>(width - BarWidth(width), 1);
    return std::fmod(width / 8.0 + settings.bar_speed * frame, travel);
}

bool SceneWhitePoint(const SensorSettings &s, double *r_per_g, double *b_per_g)
{
    Spectrum light{};
    if (!IlluminantSpectrum(s.illuminant, s.kelvin, &light))
        return false;
    const Tristimulus a = SensorResponse(light);
    double r = a.x / a.y, b = a.z / a.y;
    if (s.flash_level > 0.0)
    {
        Spectrum flash{};
        if (!IlluminantSpectrum(s.flash_kind, s.flash_kelvin, &flash))
            return false;
        // Both lights in units of their own green response: the flash adds flash_level of the illuminant's green.
        const Tristimulus f = SensorResponse(flash);
        const double k = s.flash_level;
        r = (r + k * f.x / f.y) / (1.0 + k);
        b = (b + k * f.z / f.y) / (1.0 + k);
    }
    *r_per_g = r;
    *b_per_g = b;
    return true;
}

bool RenderRawFrame(const SensorLayout &layout, const SensorSettings &s, uint32_t w, uint32_t h, uint32_t frame,
                    RawFrame *out)
{
    double channel_gain[3] = {1.0, 1.0, 1.0};
    if (out == nullptr || w == 0 || h == 0 || !SceneWhitePoint(s, &channel_gain[0], &channel_gain[2]))
        return false;
    std::array<std::vector<double>, 4> planes;
    for (auto &p : planes)
        p.resize(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const auto v = Scene(s, x + 0.5, y + 0.5, w, h, frame);
            for (uint32_t c = 0; c < 4; ++c)
                planes[c][static_cast<size_t>(y) * w + x] = v[c];
        }
    const double radius = std::abs(s.lens_position - s.focus_position) * s.blur_per_step;
    // A nearer object is sharp at its own lens position: its area takes a plane blurred by that defocus.
    const bool near = s.near_focus_position >= 0 && s.near_area[2] > s.near_area[0] && s.near_area[3] > s.near_area[1];
    const uint32_t nx0 = near ? static_cast<uint32_t>(std::clamp(s.near_area[0], 0.0, 1.0) * w) : 0,
                   nx1 = near ? static_cast<uint32_t>(std::clamp(s.near_area[2], 0.0, 1.0) * w) : 0,
                   ny0 = near ? static_cast<uint32_t>(std::clamp(s.near_area[1], 0.0, 1.0) * h) : 0,
                   ny1 = near ? static_cast<uint32_t>(std::clamp(s.near_area[3], 0.0, 1.0) * h) : 0;
    for (auto &p : planes)
    {
        std::vector<double> sharp_near;
        if (near)
        {
            sharp_near = p;
            Blur(sharp_near, w, h, std::abs(s.lens_position - s.near_focus_position) * s.blur_per_step);
        }
        Blur(p, w, h, radius);
        for (uint32_t y = ny0; y < ny1; ++y)
            for (uint32_t x = nx0; x < nx1; ++x)
                p[static_cast<size_t>(y) * w + x] = sharp_near[static_cast<size_t>(y) * w + x];
    }

    out->width = w;
    out->height = h;
    out->bits = 10;
    out->white = 1023;
    out->black = 64;
    out->frame = frame;
    out->layout = layout;
    out->pixels.assign(static_cast<size_t>(w) * h, 0);
    std::mt19937 noise(s.seed * 7919u + frame);
    std::normal_distribution<double> unit(0.0, 1.0);
    const double scale = (out->white - out->black) * kFullScaleShare * s.scene_brightness *
                         (1.0 + std::max(s.flash_level, 0.0)) * (s.exposure_us / kNominalExposureUs) * s.analog_gain *
                         s.digital_gain * SceneLightScale(s.scene);
    const double half_diagonal = 0.5 * std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const size_t i = static_cast<size_t>(y) * w + x;
            const uint32_t p = out->Position(x, y);
            double signal = 0;
            switch (layout.kind[p])
            {
            case PixelKind::Red:
                signal = planes[0][i] * channel_gain[0];
                break;
            case PixelKind::Green:
                signal = planes[1][i];
                break;
            case PixelKind::Blue:
                signal = planes[2][i] * channel_gain[2];
                break;
            case PixelKind::Infrared:
                signal = planes[3][i];
                break;
            }
            if (layout.kind[p] != PixelKind::Infrared)
                signal += layout.infrared_leak * planes[3][i];
            double dn = signal * scale * layout.sensitivity[p];
            if (s.falloff && s.channel_shading.Set())
                dn /= s.channel_shading.At(ShadingChannel(layout.kind[p], y), (x + 0.5) / w, (y + 0.5) / h);
            else if (s.falloff)
            {
                const double r = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / half_diagonal;
                dn *= 1.0 - kFalloffDepth * LensFalloffShape(r, kHalfFieldOfView);
            }
            if (s.shot_noise)
                dn += std::sqrt(std::max(dn, 0.0)) * 0.3 * unit(noise);
            dn += s.read_noise * unit(noise) + out->black;
            out->pixels[i] = static_cast<uint16_t>(std::clamp(std::lround(dn), 0L, static_cast<long>(out->white)));
        }
    return true;
}
} // namespace sim

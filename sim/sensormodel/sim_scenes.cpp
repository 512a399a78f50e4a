#include "sim/sensormodel/sim_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace sim
{
namespace
{
constexpr double kInfraredShare = 0.3;
constexpr double kSurround = 0.18;
// The backlit scene's levels sit where a frame at nominal exposure keeps both inside the grid's range.
constexpr double kSubject = 0.1;
constexpr double kBacklight = 8 * kSubject;
constexpr double kPage = 0.9;
constexpr double kInk = 0.04;

struct NamedScene
{
    const char *name;
    SceneKind kind;
};
constexpr NamedScene kNames[] = {
    {"chart", SceneKind::Chart},        {"cut", SceneKind::Cut},         {"backlight", SceneKind::Backlit},
    {"document", SceneKind::Document},  {"barcode", SceneKind::Barcode}, {"dim", SceneKind::Dim},
    {"high-key", SceneKind::HighKey},   {"window", SceneKind::Window},   {"checkerboard", SceneKind::Checkerboard},
    {"chart-low", SceneKind::LowChart}, {"flat", SceneKind::Flat},       {"portrait", SceneKind::Portrait},
    {"texture", SceneKind::Texture}};

std::array<double, 4> Grey(double v)
{
    return {v, v, v, kInfraredShare * v};
}

// A 5 x 4 layout of patches with reflectances drawn from the seed.
std::array<double, 4> Cut(uint32_t seed, double u, double t)
{
    const int col = std::min(static_cast<int>(u * 5), 4), row = std::min(static_cast<int>(t * 4), 3);
    std::mt19937 draw(seed * 2654435761u + static_cast<uint32_t>(row * 5 + col) * 40503u + 17u);
    std::uniform_real_distribution<double> level(0.05, 0.85);
    std::array<double, 4> v{level(draw), level(draw), level(draw), 0};
    v[3] = kInfraredShare * (v[0] + v[1] + v[2]) / 3;
    return v;
}

// Width of bar k in units, 1 to 4, from a fixed pattern.
int BarUnits(int k)
{
    static constexpr int kWidths[] = {2, 1, 3, 1, 1, 4, 2, 1, 2, 3, 1, 1, 2, 4, 1, 3, 2, 2, 1, 1, 3, 1, 4, 2};
    return kWidths[k % (sizeof(kWidths) / sizeof(kWidths[0]))];
}

// A head and shoulders in the middle of the frame: an elliptical head from near the top on a neck down to the
// shoulders, which span the middle 70 % of the width from two thirds of the height down.
bool InPortrait(double u, double t)
{
    const double hx = (u - 0.5) / 0.15, hy = (t - 0.37) / 0.29;
    return hx * hx + hy * hy <= 1.0 || (u >= 0.42 && u < 0.58 && t >= 0.5) || (u >= 0.15 && u < 0.85 && t >= 0.65);
}

// A grey level of 0 to 1 drawn for square k of side `side` pixels at (x, y).
double Hashed(uint32_t x, uint32_t y, uint32_t side)
{
    uint32_t v = (x / side) * 73856093u ^ (y / side) * 19349663u ^ side * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return (v & 0xFFFF) / 65535.0;
}

// Detail at every scale a focus sweep passes through: squares of 1, 2, 4, 8 and 16 pixels, the finest
// strongest, so that the fine filters fall steeply near focus and the coarse detail still answers far from it.
double Texture(double x, double y)
{
    static constexpr double kWeights[5] = {0.34, 0.24, 0.18, 0.14, 0.10};
    const uint32_t px = static_cast<uint32_t>(std::max(x, 0.0)), py = static_cast<uint32_t>(std::max(y, 0.0));
    double v = 0;
    for (uint32_t k = 0; k < 5; ++k)
        v += kWeights[k] * Hashed(px, py, 1u << k);
    return 0.04 + 0.7 * v;
}
} // namespace

bool SceneFromName(const std::string &name, SceneKind *kind)
{
    for (const NamedScene &n : kNames)
        if (name == n.name)
        {
            *kind = n.kind;
            return true;
        }
    return false;
}

namespace
{
struct NamedLight
{
    const char *name;
    const char *kind;
    double kelvin;
};
constexpr NamedLight kLights[] = {
    {"D65", "daylight", 6504}, {"A", "blackbody", 2856}, {"F2", "f2", 4230}, {"D50", "daylight", 5003}};
} // namespace

std::vector<const char *> IlluminantNames()
{
    std::vector<const char *> names;
    for (const NamedLight &n : kLights)
        names.push_back(n.name);
    return names;
}

bool IlluminantFromName(const std::string &name, std::string *kind, double *kelvin)
{
    for (const NamedLight &n : kLights)
        if (name == n.name)
        {
            *kind = n.kind;
            *kelvin = n.kelvin;
            return true;
        }
    return false;
}

namespace
{
// A whole decimal number within [low, high]; false for anything else.
bool NumberIn(const std::string &text, double low, double high, double *out)
{
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || !(v >= low && v <= high))
        return false;
    *out = v;
    return true;
}
} // namespace

bool TakeSceneChoice(const std::string &key, const std::string &value, SceneChoice *choice, std::string *why)
{
    why->clear();
    if (key == "scene")
    {
        SceneKind kind{};
        if (!SceneFromName(value, &kind))
            return *why = "no scene '" + value + "'", false;
        choice->scene = kind;
        choice->scene_name = value;
        return true;
    }
    if (key == "illuminant")
    {
        std::string kind;
        double kelvin = 0;
        if (!IlluminantFromName(value, &kind, &kelvin))
            return *why = "illuminants are D65, A, F2 and D50", false;
        choice->illuminant = value;
        return true;
    }
    if (key == "brightness")
    {
        double b = 0;
        // Strictly above 0: the lower end is checked apart from the range.
        if (!NumberIn(value, 0.0, 100.0, &b) || b <= 0.0)
            return *why = "brightness is above 0, up to 100", false;
        choice->brightness = b;
        return true;
    }
    if (key == "step")
    {
        const size_t at = value.find('@');
        double factor = 0, frame = 0;
        if (at == std::string::npos || !NumberIn(value.substr(0, at), 0.0, 64.0, &factor) || factor <= 0.0 ||
            !NumberIn(value.substr(at + 1), 1.0, 100000.0, &frame) || frame != std::floor(frame))
            return *why = "step is <factor>@<frame>, a factor above 0 up to 64, a frame from 1 to 100000", false;
        choice->step_factor = factor;
        choice->step_frame = static_cast<uint32_t>(frame);
        return true;
    }
    return false;
}

double SceneChoiceBrightness(const SceneChoice &choice, uint32_t frame)
{
    return choice.step_frame != 0 && frame >= choice.step_frame ? choice.brightness * choice.step_factor
                                                                : choice.brightness;
}

const char *SceneName(SceneKind kind)
{
    for (const NamedScene &n : kNames)
        if (n.kind == kind)
            return n.name;
    return "chart";
}

double SceneLightScale(SceneKind kind)
{
    return kind == SceneKind::Dim ? 0.05 : 1.0;
}

std::array<double, 4> SceneReflectance(SceneKind kind, uint32_t seed, double x, double y, uint32_t w, uint32_t h)
{
    const double u = x / w, t = y / h;
    switch (kind)
    {
    case SceneKind::Cut:
        return Cut(seed, u, t);
    case SceneKind::Backlit:
        // A figure in the middle half of the width, from under the top third down, before a bright window.
        return Grey(u >= 0.25 && u < 0.75 && t >= 0.3 ? kSubject : kBacklight);
    case SceneKind::Document: {
        if (u < 0.05 || u >= 0.95 || t < 0.05 || t >= 0.95)
            return Grey(kSurround);
        // Lines of text every 1/6 of the page height, each a row of letter strokes two pixels apart.
        const double line = std::fmod((t - 0.05) / 0.9 * 6.0, 1.0);
        const bool in_line = line >= 0.35 && line < 0.55 && u >= 0.1 && u < 0.9;
        return Grey(in_line && static_cast<int>(x) % 4 < 2 ? kInk : kPage);
    }
    case SceneKind::Barcode: {
        if (u < 0.2 || u >= 0.8 || t < 0.25 || t >= 0.75)
            return Grey(0.35);
        // Bars of one to four units, alternately dark and light, one unit being a 128th of the frame width.
        const double unit = w / 128.0;
        double edge = 0.2 * w;
        for (int k = 0;; ++k)
        {
            edge += BarUnits(k) * unit;
            if (x < edge)
                return Grey(k % 2 == 0 ? kInk : kPage);
        }
    }
    case SceneKind::HighKey: {
        // A 4 x 3 layout of light surfaces between 0.55 and 0.9.
        const int col = std::min(static_cast<int>(u * 4), 3), row = std::min(static_cast<int>(t * 3), 2);
        return Grey(0.55 + 0.35 * ((col * 5 + row * 7) % 12) / 11.0);
    }
    case SceneKind::Window:
        // The window takes the upper right; the room around it is dark.
        return Grey(u >= 0.55 && u < 0.9 && t >= 0.1 && t < 0.6 ? 0.9 : 0.05);
    case SceneKind::Checkerboard: {
        const int cx = static_cast<int>(u * 32), cy = static_cast<int>(t * 24);
        return Grey((cx + cy) % 2 == 0 ? 0.08 : 0.6);
    }
    case SceneKind::Flat:
        return Grey(kSurround);
    case SceneKind::Portrait:
        return Grey(InPortrait(u, t) ? kSubject : kBacklight);
    case SceneKind::Texture:
        return Grey(Texture(x, y));
    case SceneKind::Chart:
    case SceneKind::Dim:
    case SceneKind::LowChart:
        break;
    }
    return Grey(kSurround);
}
} // namespace sim

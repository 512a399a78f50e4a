/*
 * Places up to four moving faces by formula from the frame number, paints them, and scores what a
 * detector or a noise measurement makes of them. SceneFaces is the one source of geometry: the
 * pixel boxes are derived from it, and the reflectance, skin and foreground tests take its result,
 * so picture and truth agree when both use the same count and frame. No state is kept between
 * calls, so frames can be asked for in any order. Positions are fractions of the frame until
 * SceneFaceBoxes scales them to pixels.
 */
#include "sim/sensormodel/sim_faces.h"

#include "sim/sensormodel/sim_sensor_model.h"

#include <algorithm>
#include <cmath>

namespace sim
{
namespace
{
constexpr double kFaceRx = 0.05, kFaceRy = 0.1;
// The centre height stays within 0.72 to 0.80, so with a half axis of 0.1 a face spans at most
// 0.62 to 0.90 of the frame height.
constexpr double kPathCentreY = 0.76, kPathSwingX = 0.04, kPathSwingY = 0.04;
constexpr uint32_t kPathPeriod = 120; // frames
constexpr double kEyeReflectance = 0.02;
// Clothes of about the background's lightness, bluish: no skin tone and no shift of the exposure.
constexpr double kClothingReflectance[3] = {0.12, 0.16, 0.30};
constexpr double kBodyRx = 0.1, kBodyRy = 0.14;
constexpr double kPi = 3.14159265358979323846;

// Points on the edge count as inside. The half axes must not be zero, as they divide.
bool InsideEllipse(double u, double v, double cx, double cy, double rx, double ry)
{
    const double du = (u - cx) / rx, dv = (v - cy) / ry;
    return du * du + dv * dv <= 1.0;
}
} // namespace

std::vector<SceneFace> SceneFaces(uint32_t count, uint32_t frame)
{
    count = std::min(count, kMaxSceneFaces);
    std::vector<SceneFace> faces;
    faces.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // A lone face is centred, which also avoids dividing by count - 1 = 0. Four faces get
        // 0.15, 0.383, 0.617 and 0.85; even swinging towards each other by 0.04 each, neighbours
        // stay further apart than a face's width of 0.1.
        const double base = count == 1 ? 0.5 : 0.15 + 0.7 * i / (count - 1);
        // The modulo makes the path repeat every 120 frames; 1.3 radians per face keeps them from
        // moving in step.
        const double phase = 2 * kPi * (frame % kPathPeriod) / kPathPeriod + 1.3 * i;
        SceneFace f{};
        f.cx = base + kPathSwingX * std::sin(phase);
        f.cy = kPathCentreY + kPathSwingY * std::cos(phase);
        f.rx = kFaceRx;
        f.ry = kFaceRy;
        f.eye_dx = 0.4 * kFaceRx;
        f.eye_dy = -0.2 * kFaceRy;
        f.eye_rx = 0.16 * kFaceRx;
        f.eye_ry = 0.1 * kFaceRy;
        // The shoulders start under the chin and run off the bottom of the frame.
        f.body_rx = kBodyRx;
        f.body_ry = kBodyRy;
        // The body's top lands at cy + 0.08, slightly above the chin at cy + 0.1, so no background
        // shows between them.
        f.body_cy = f.cy + 0.8 * kFaceRy + kBodyRy;
        faces.push_back(f);
    }
    return faces;
}

std::vector<FaceBox> SceneFaceBoxes(uint32_t count, uint32_t frame, uint32_t w, uint32_t h)
{
    // One face at frame 0 in 1920 x 1080 has its centre at (0.5, 0.80), giving the box 864, 756,
    // 1056, 972. The path keeps boxes within the frame, so nothing is clamped.
    std::vector<FaceBox> boxes;
    for (const SceneFace &f : SceneFaces(count, frame))
        boxes.push_back({static_cast<int32_t>(std::lround((f.cx - f.rx) * w)),
                         static_cast<int32_t>(std::lround((f.cy - f.ry) * h)),
                         static_cast<int32_t>(std::lround((f.cx + f.rx) * w)),
                         static_cast<int32_t>(std::lround((f.cy + f.ry) * h))});
    return boxes;
}

bool FaceReflectance(const std::vector<SceneFace> &faces, double u, double v, std::array<double, 3> *out)
{
    // All faces are tried before any body, so a body never hides a face, not even a neighbour's.
    // When nothing covers the point, out is left untouched.
    for (const SceneFace &f : faces)
    {
        if (!InsideEllipse(u, v, f.cx, f.cy, f.rx, f.ry))
            continue;
        const bool eye = InsideEllipse(u, v, f.cx - f.eye_dx, f.cy + f.eye_dy, f.eye_rx, f.eye_ry) ||
                         InsideEllipse(u, v, f.cx + f.eye_dx, f.cy + f.eye_dy, f.eye_rx, f.eye_ry);
        if (eye)
            *out = {kEyeReflectance, kEyeReflectance, kEyeReflectance};
        else
            *out = {kSkinReflectance[0], kSkinReflectance[1], kSkinReflectance[2]};
        return true;
    }
    for (const SceneFace &f : faces)
        if (InsideEllipse(u, v, f.cx, f.body_cy, f.body_rx, f.body_ry))
        {
            *out = {kClothingReflectance[0], kClothingReflectance[1], kClothingReflectance[2]};
            return true;
        }
    return false;
}

bool OnInnerSkin(const SceneFace &f, double u, double v)
{
    return InsideEllipse(u, v, f.cx, f.cy, 0.6 * f.rx, 0.6 * f.ry) &&
           !InsideEllipse(u, v, f.cx - f.eye_dx, f.cy + f.eye_dy, 2 * f.eye_rx, 3 * f.eye_ry) &&
           !InsideEllipse(u, v, f.cx + f.eye_dx, f.cy + f.eye_dy, 2 * f.eye_rx, 3 * f.eye_ry);
}

// Tests the same ellipses as FaceReflectance; change both together or the mask stops matching the
// picture.
bool InForeground(const std::vector<SceneFace> &faces, double u, double v)
{
    for (const SceneFace &f : faces)
        if (InsideEllipse(u, v, f.cx, f.cy, f.rx, f.ry) || InsideEllipse(u, v, f.cx, f.body_cy, f.body_rx, f.body_ry))
            return true;
    return false;
}

double FaceIoU(const FaceBox &a, const FaceBox &b)
{
    const double aw = std::max(0, a.right - a.left), ah = std::max(0, a.bottom - a.top);
    const double bw = std::max(0, b.right - b.left), bh = std::max(0, b.bottom - b.top);
    // Inverted boxes were clamped to zero size above; returning here keeps 0 / 0 out of the
    // division below.
    if (aw * ah <= 0 || bw * bh <= 0)
        return 0.0;
    const double iw = std::max(0, std::min(a.right, b.right) - std::max(a.left, b.left));
    const double ih = std::max(0, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
    const double inter = iw * ih;
    // Boxes 0, 0, 10, 10 and 5, 0, 15, 10 share 50 of 150 pixels: 1/3.
    return inter / (aw * ah + bw * bh - inter);
}

double MeanBestIoU(const std::vector<FaceBox> &truth, const std::vector<FaceBox> &found)
{
    if (truth.empty())
        return found.empty() ? 1.0 : 0.0;
    double sum = 0;
    for (const FaceBox &t : truth)
    {
        double best = 0;
        // A found box may serve several true ones, and surplus found boxes cost nothing.
        for (const FaceBox &f : found)
            best = std::max(best, FaceIoU(t, f));
        sum += best;
    }
    return sum / truth.size();
}

double StepNoise(const uint8_t *plane, uint32_t width, uint32_t height, const uint8_t *in, uint64_t *steps)
{
    double sum = 0;
    uint64_t n = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const size_t at = static_cast<size_t>(y) * width + x;
            if (in[at] == 0)
                continue;
            // Looking only right and down counts each neighbouring pair once.
            auto step = [&](size_t next) {
                const double d = static_cast<double>(plane[next]) - plane[at];
                sum += d * d;
                ++n;
            };
            if (x + 1 < width && in[at + 1] != 0)
                step(at + 1);
            if (y + 1 < height && in[at + width] != 0)
                step(at + width);
        }
    if (steps != nullptr)
        *steps = n;
    // Halved because the difference of two independent samples has twice the variance of one. A
    // single step of 4 gives sqrt(16 / 2), about 2.83.
    return n != 0 ? std::sqrt(sum / static_cast<double>(n) / 2) : 0.0;
}
} // namespace sim

#include "sim/lens/sim_lens.h"

#include <algorithm>
#include <cmath>

namespace sim
{
namespace
{
constexpr int32_t kNoiseResponse = 200;
// The spatial frequencies of the scene's detail, in cycles per pixel: fine detail near the sampling limit, and
// detail half as fine.
constexpr double kFineBand = 0.5, kCoarseBand = 0.25;
// Filter 2 passes the coarser detail alone, at this share of filter 1's response in focus; filter 1 passes the
// fine detail and, at a lower gain, the coarser detail too (the share of its in-focus response that the coarser
// detail gives). Filter 1 thus reads 1.9 times filter 2 in focus and falls towards 1.25 times it as fine detail
// blurs away, the sensor noise's own ratio.
constexpr double kCoarseShare = 0.526, kFilter1Coarse = 0.66;
constexpr double kPi = 3.14159265358979323846;

// The share of a band's in-focus contrast that a defocus disc of radius `blur` pixels leaves. The disc widens the
// lens's point image (whose own spread at focus the in-focus value holds) by a spread of half its radius, which
// passes a frequency v with exp(-2 pi^2 v^2 spread^2): flat only right at focus, falling steeply on both sides
// (fine detail four times as fast as the coarser) and fading into the sensor's noise far out.
double Transfer(double band, double blur)
{
    return std::exp(-2.0 * kPi * kPi * band * band * 0.25 * blur * blur);
}

// A focus value of a texture whose filter reads `peak` in focus, seen through a blur radius.
uint32_t Attenuate(int filter, uint32_t peak, double blur)
{
    const double coarse = Transfer(kCoarseBand, blur);
    const double share =
        filter == 1 ? (1.0 - kFilter1Coarse) * Transfer(kFineBand, blur) + kFilter1Coarse * coarse : coarse;
    return static_cast<uint32_t>(peak * share);
}
} // namespace

LensOptics LensOpticsFromCalibration(int32_t infinity, int32_t far, int32_t near, double ext_far_um,
                                     double ext_near_um, double focal_length_um)
{
    LensOptics o;
    o.infinity_position = infinity;
    o.um_per_position = near != far ? (ext_near_um - ext_far_um) / (near - far) : 1.0;
    o.focal_length_um = focal_length_um;
    return o;
}

SimLens::SimLens(const LensOptics &optics) : optics_(optics), from_(optics.infinity_position), target_(optics.infinity_position)
{
}

void SimLens::PlaceScene(double distance_mm)
{
    distance_mm_ = distance_mm;
}

void SimLens::PlaceNearObject(double distance_mm, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1)
{
    near_mm_ = distance_mm;
    near_box_[0] = x0, near_box_[1] = y0, near_box_[2] = x1, near_box_[3] = y1;
}

void SimLens::SetTexture(double strength)
{
    texture_ = std::max(0.0, strength);
}

void SimLens::SetGravity(double factor)
{
    gravity_ = factor;
}

void SimLens::Move(int32_t position, uint64_t now_us)
{
    from_ = static_cast<int32_t>(std::lround(PositionAt(now_us)));
    target_ = std::clamp(position, 0, optics_.max_position);
    moved_us_ = now_us;
}

double SimLens::PositionAt(uint64_t t) const
{
    if (Settled(t))
        return target_;
    // A damped approach: most of the way after half the settle time.
    const double k = static_cast<double>(t - moved_us_) / optics_.settle_us;
    const double f = 1.0 - std::exp(-5.0 * k);
    return from_ + (target_ - from_) * f;
}

bool SimLens::Settled(uint64_t t) const
{
    return t < moved_us_ || t - moved_us_ > optics_.settle_us;
}

double SimLens::InFocusPosition() const
{
    return InFocusPosition(distance_mm_);
}

double SimLens::InFocusPosition(double distance_mm) const
{
    const double f = optics_.focal_length_um;
    double extension = 0.0;
    if (distance_mm < 10000.0)
    {
        const double u = distance_mm * 1000.0;
        extension = u > f ? f * u / (u - f) - f : 0.0;
    }
    // Gravity pulls the lens: the same drive reaches a position offset by the gravity gain.
    return optics_.infinity_position + extension / optics_.um_per_position + optics_.gravity_gain * gravity_;
}

double SimLens::Blur(uint64_t t) const
{
    return std::fabs(PositionAt(t) - InFocusPosition()) * optics_.blur_per_step;
}

uint32_t SimLens::Filter(int filter, uint32_t peak, uint64_t t) const
{
    return Attenuate(filter, peak, Blur(t));
}

void SimLens::FillFilterGrid(uint16_t width, uint16_t height, uint64_t t, std::vector<int32_t> *fv1,
                             std::vector<int32_t> *fv2) const
{
    const size_t n = static_cast<size_t>(width) * height;
    fv1->assign(n, 0);
    fv2->assign(n, 0);
    const double at = PositionAt(t), focus = InFocusPosition(), near = near_mm_ > 0 ? InFocusPosition(near_mm_) : focus;
    for (size_t i = 0; i < n; ++i)
    {
        // Texture strength 0.5 to 1.5 across the blocks.
        const uint32_t peak = static_cast<uint32_t>(40000.0 * texture_ * (1.0 + 0.5 * std::sin(static_cast<double>(i) * 0.7)));
        const uint16_t x = static_cast<uint16_t>(i % width), y = static_cast<uint16_t>(i / width);
        const bool in_near = near_mm_ > 0 && x >= near_box_[0] && x < near_box_[2] && y >= near_box_[1] && y < near_box_[3];
        const double b = std::fabs(at - (in_near ? near : focus)) * optics_.blur_per_step;
        // The sensor's noise gives both filters a small response of their own, even on a flat wall, which
        // varies a little from frame to frame (deterministic by block and time).
        const uint32_t h = (static_cast<uint32_t>(i) * 2654435761u) ^ (static_cast<uint32_t>(t / 1000) * 40503u);
        const int32_t noise = kNoiseResponse + static_cast<int32_t>((h >> 16) % 21) - 10;
        (*fv1)[i] = static_cast<int32_t>(Attenuate(1, peak, b)) + noise;
        (*fv2)[i] = static_cast<int32_t>(Attenuate(2, static_cast<uint32_t>(peak * kCoarseShare), b)) + noise * 4 / 5;
    }
}

void SimLens::Apply(SensorSettings *s, uint64_t t, uint16_t grid_width, uint16_t grid_height) const
{
    s->lens_position = static_cast<int32_t>(std::lround(PositionAt(t)));
    s->focus_position = static_cast<int32_t>(std::lround(InFocusPosition()));
    s->blur_per_step = optics_.blur_per_step;
    s->near_focus_position = -1;
    if (near_mm_ > 0 && grid_width != 0 && grid_height != 0)
    {
        s->near_focus_position = static_cast<int32_t>(std::lround(InFocusPosition(near_mm_)));
        s->near_area[0] = static_cast<double>(near_box_[0]) / grid_width;
        s->near_area[1] = static_cast<double>(near_box_[1]) / grid_height;
        s->near_area[2] = static_cast<double>(near_box_[2]) / grid_width;
        s->near_area[3] = static_cast<double>(near_box_[3]) / grid_height;
    }
}
} // namespace sim

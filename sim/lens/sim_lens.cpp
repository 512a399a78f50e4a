#include "sim/lens/sim_lens.h"

#include <algorithm>
#include <cmath>

namespace sim
{
namespace
{
constexpr int32_t kNoiseResponse = 200;

// A focus value of a texture at its peak value seen through a blur radius: filter 1 falls faster.
uint32_t Attenuate(int filter, uint32_t peak, double blur)
{
    const double q = blur * (filter == 1 ? 1.0 : 0.35);
    return static_cast<uint32_t>(peak / (1.0 + q * q));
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
        (*fv2)[i] = static_cast<int32_t>(Attenuate(2, peak * 4 / 5, b)) + noise * 4 / 5;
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

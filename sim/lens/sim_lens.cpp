#include "sim/lens/sim_lens.h"

#include <algorithm>
#include <cmath>

namespace sim
{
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
    const double f = optics_.focal_length_um;
    double extension = 0.0;
    if (distance_mm_ < 10000.0)
    {
        const double u = distance_mm_ * 1000.0;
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
    const double b = Blur(t);
    const double k = filter == 1 ? 1.0 : 0.35;
    return static_cast<uint32_t>(peak / (1.0 + (b * k) * (b * k)));
}

void SimLens::FillFilterGrid(uint16_t width, uint16_t height, uint64_t t, std::vector<int32_t> *fv1,
                             std::vector<int32_t> *fv2) const
{
    const size_t n = static_cast<size_t>(width) * height;
    fv1->assign(n, 0);
    fv2->assign(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
        // Texture strength 0.5 to 1.5 across the blocks.
        const uint32_t peak = static_cast<uint32_t>(40000.0 * (1.0 + 0.5 * std::sin(static_cast<double>(i) * 0.7)));
        (*fv1)[i] = static_cast<int32_t>(Filter(1, peak, t));
        (*fv2)[i] = static_cast<int32_t>(Filter(2, peak * 4 / 5, t));
    }
}

void SimLens::Apply(SensorSettings *s, uint64_t t) const
{
    s->lens_position = static_cast<int32_t>(std::lround(PositionAt(t)));
    s->focus_position = static_cast<int32_t>(std::lround(InFocusPosition()));
    s->blur_per_step = optics_.blur_per_step;
}
} // namespace sim

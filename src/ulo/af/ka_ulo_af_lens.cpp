// Thin-lens conversions between lens positions, focus distances and image distances, the gravity offset of a
// calibration vector, and focus bracketing.
#include "ulo/af/ka_ulo_af.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Truncates toward zero but saturates at the int32 limits, since casting an out-of-range float is
// undefined in C++.
int32_t Trunc(float v)
{
    // Only NaN differs from itself; it becomes 0.
    if (!(v == v))
        return 0;
    // The literal rounds to 2^31 as a float, so this catches every value too large for the cast.
    if (v >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

float Diff(int32_t a, int32_t b)
{
    // Widening first keeps the subtraction of two far-apart int32 values from overflowing.
    return static_cast<float>(static_cast<int64_t>(a) - b);
}

// Micrometres of lens extension per position between the two calibrated references.
struct Slope
{
    float um; // D46 - D50
    float positions; // P7 - P3
};

Slope SlopeOf(const ka_ulo_af_lens_calibration *p, const ka_ulo_af_optics *o)
{
    return {Diff(o->displacements[1], o->displacements[5]), Diff(p->cal_ref[5], p->cal_ref[1])};
}
} // namespace

int32_t ka_ulo_af_position_to_distance(const ka_ulo_af_lens_calibration *p, const ka_ulo_af_optics *o,
                                       int32_t position)
{
    if (position <= p->cal_infinity)
        return ka_ulo_af_infinity_mm;
    const Slope k = SlopeOf(p, o);
    if (k.positions == 0.0f)
        return ka_ulo_af_infinity_mm;
    const float x = k.um * Diff(position, p->cal_infinity) / k.positions;
    // Written as a negation so that NaN also ends up at infinity, along with zero or negative
    // extension, which would break the division below.
    if (!(x > 0.0f))
        return ka_ulo_af_infinity_mm;
    const uint16_t f16 = static_cast<uint16_t>(10u * o->focal_length);
    const float ff = static_cast<float>(static_cast<uint32_t>(f16) * f16);
    // Thin-lens equation solved for the object distance, (F² + F·x) / x, in micrometres, then
    // divided by 1000 for millimetres. With F = 4000 and x = 40 it gives 16160000 / 40000 = 404.
    const int32_t d = Trunc((ff + f16 * x) / (x * 1000.0f));
    return std::min<int32_t>(d, ka_ulo_af_infinity_mm);
}

int32_t ka_ulo_af_position_to_image_distance(int32_t position, const ka_ulo_af_lens_calibration *p,
                                             const ka_ulo_af_optics *o)
{
    const int32_t F = 10 * o->focal_length;
    const int64_t span = static_cast<int64_t>(p->cal_ref[5]) - p->cal_infinity;
    if (span <= 0)
        return F;
    // Scales linearly from F at the infinity position to F + displacements[1] at cal_ref[5],
    // without using SlopeOf.
    return Trunc(Diff(position, p->cal_infinity) * o->displacements[1] / static_cast<float>(span) + F);
}

int32_t ka_ulo_af_distance_to_position(const ka_ulo_af_lens_calibration *p, const ka_ulo_af_optics *o,
                                       uint32_t distance)
{
    const uint32_t d = std::max<uint32_t>(o->min_focus_distance, distance);
    const uint32_t F = 10u * o->focal_length;
    const uint32_t den = d * 1000u - F;
    const float q = static_cast<float>(den) / 100.0f;
    const Slope k = SlopeOf(p, o);
    if (q == 0.0f || k.um == 0.0f)
        return p->cal_infinity;
    // Image distance F·d / (d − F) in micrometres, the inverse of ka_ulo_af_position_to_distance.
    // F = 4000 and d = 404 give q = 4000 and v = 4040, so 40 of extension is left to turn into
    // positions.
    const float v = static_cast<float>(F) * 10.0f * static_cast<float>(d) / q;
    const float x = (v - static_cast<float>(F)) * k.positions / k.um;
    return Trunc(x) + p->cal_infinity;
}

int32_t ka_ulo_af_image_distance_to_position(const ka_ulo_af_lens_calibration *p, const ka_ulo_af_optics *o,
                                             uint32_t image_distance)
{
    const uint32_t F = 10u * o->focal_length;
    const Slope k = SlopeOf(p, o);
    // An image at or inside the focal length has no extension; returning here also keeps the
    // unsigned subtraction below from wrapping.
    if (image_distance <= F || k.um == 0.0f)
        return p->cal_infinity;
    const float x = static_cast<float>(image_distance - F) * k.positions / k.um;
    return ka_ulo_af_nearest_int(x) + p->cal_infinity;
}

void ka_ulo_af_apply_gravity(const ka_ulo_af_lens_calibration *source, ka_ulo_af_lens_calibration *destination,
                             const ka_ulo_af_optics *o, float g)
{
    // The gain depends on the sign of g; zero takes the second branch.
    const int32_t off = g > 0.0f ? Trunc(o->gravity_gain_pos * g) : Trunc(o->gravity_gain_neg * g);
    // One shared offset moves all ten words, so the differences between them stay as calibrated.
    for (int i = 0; i < 10; ++i)
        ka_ulo_af_cal_word(*destination, i) = ka_ulo_af_cal_word(*source, i) + off;
}

ka_err ka_ulo_af_compute_bracket(ka_ulo_af_state *s, uint32_t n, int32_t start, int32_t mode)
{
    if (s == nullptr)
        return ka_err_argument;
    if (n > ka_ulo_af_bracket_max)
        return ka_err_argument;
    const ka_ulo_af_lens_calibration &p = s->active;
    // Integer division: a span of 120 gives steps of 10, while one under 12 gives 0 and repeats
    // the same position.
    const int32_t step = (p.cal_ref[6] - p.cal_infinity) / 12;
    const int32_t half = static_cast<int32_t>(n / 2);
    for (uint32_t i = 0; i < n; ++i)
    {
        const int32_t k = static_cast<int32_t>(i);
        int32_t v;
        // Mode 0 centres on start: n = 5, start 100 and step 10 give 80 to 120, but n = 4 gives 80
        // to 110, with the extra frame on the low side.
        if (mode == 0)
            v = std::min(std::max(start - half * step + k * step, p.cal_lowest), p.cal_highest);
        else if (mode == 1)
            v = std::min(start + k * step, p.cal_highest);
        else if (mode == 2)
            v = std::max(start - k * step, p.cal_lowest);
        else
            return ka_err_none;
        s->bracket_positions[i] = v;
        s->bracket_distances[i] = static_cast<uint16_t>(ka_ulo_af_position_to_distance(&p, &s->optics, v));
    }
    return ka_err_none;
}

// The float-to-integer conversions of the kernels: round half away from zero (or truncation toward zero) in the
// precision of the value, then the range of the field the result goes to. The range clamps of the input
// structures let NaN and infinities through, and converting those to an integer is undefined, so NaN becomes the
// field's lowest value, +inf its highest and -inf its lowest.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

template <typename Int, typename Real> constexpr Int ka_pal_clamp_to_field(Real whole, Int lo, Int hi)
{
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Real>);
    if (std::isnan(whole) || static_cast<long double>(whole) <= static_cast<long double>(lo))
    {
        return lo;
    }
    if (static_cast<long double>(whole) >= static_cast<long double>(hi))
    {
        return hi;
    }
    return static_cast<Int>(whole);
}

// round(v): floor(v + 0.5) for v > 0, else ceil(v - 0.5), in v's own precision.
template <typename Real> constexpr Real ka_pal_round(Real v)
{
    return v > 0 ? std::floor(v + Real(0.5)) : std::ceil(v - Real(0.5));
}

template <typename Int, typename Real> constexpr Int ka_pal_round_to(Real v, Int lo, Int hi)
{
    return ka_pal_clamp_to_field<Int>(ka_pal_round(v), lo, hi);
}

template <typename Int, typename Real> constexpr Int ka_pal_trunc_to(Real v, Int lo, Int hi)
{
    return ka_pal_clamp_to_field<Int>(std::trunc(v), lo, hi);
}

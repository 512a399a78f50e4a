// Float-to-integer conversion that stays defined for every input: values beyond the integer's range take its
// nearest end and NaN becomes 0. The plain conversion is undefined there, and calibration data, persistent data
// and driver answers can carry any bit pattern.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

template <typename Int, typename Real> constexpr Int ka_ulo_saturate(Real v)
{
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Real>);
    if (std::isnan(v))
        return 0;
    // Compared in long double, where both ends of every integer type up to 64 bits are exact.
    const long double x = static_cast<long double>(v);
    if (x <= static_cast<long double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (x >= static_cast<long double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// The shared DPC curves and gains on one piecewise-linear engine.
#include "pal/ka_pal_dpc_curves.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{

// NaN is tested first because it fails both range tests and would otherwise reach the cast, which
// is undefined for it. The infinities end at the two int32 limits, so a division by zero upstream
// still gives a defined integer.
template <typename T> int32_t saturate(T v)
{
    if (std::isnan(v))
    {
        return 0;
    }
    // In float, INT32_MAX becomes 2147483648, which no int32 can hold, so the test has to be >=
    // and not >. The next float below it, 2147483520, converts exactly.
    if (v >= static_cast<T>(INT32_MAX))
    {
        return INT32_MAX;
    }
    if (v <= static_cast<T>(INT32_MIN))
    {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// Both branches move the magnitude outward: 2.5 gives 3 and -2.5 gives -3, where a plain floor(v +
// 0.5) would give -2. NaN passes through and is turned into 0 by saturate.
template <typename T> T round_away(T v)
{
    return v > 0 ? std::floor(v + static_cast<T>(0.5)) : std::ceil(v - static_cast<T>(0.5));
}

// The rounding comes before the clamp, and saturate sits between them so that the clamp works on a
// valid int32. With the threshold rule, a fall of 5 over 32 levels gives -5 / 32 x 256 = -40. For
// equal knots, a non-zero dv ends at one of the rule's bounds and a zero dv gives 0.
template <typename T> int32_t slope_of(T dv, T dk, const ka_pal_dpc_pwl_rule &rule)
{
    const T raw = dv / dk * static_cast<T>(rule.unit);
    const int32_t s = saturate(rule.truncate ? std::trunc(raw) : round_away(raw));
    return std::clamp(s, rule.low, rule.high);
}

// The initialisers are unit, low, high, truncate. A rise of 128 per level would be 32768 and is
// held at 32767.
constexpr ka_pal_dpc_pwl_rule kThresholdRule = {256.0, -32768, 32767, false};
// The short curves' slopes have an upper bound only: a falling detail curve keeps its negative slope.
constexpr ka_pal_dpc_pwl_rule kShortCurveRule = {8.0, INT32_MIN, 1023, false};

// Knot positions of a short curve from its integer knots.
void short_curve_knots(const uint32_t knots[4], double out[4])
{
    for (int i = 0; i < 4; ++i)
    {
        // The cast through int32 comes first so that a knot word holding a negative number reads
        // back as negative and not as a value near 4294967295.
        out[i] = static_cast<double>(static_cast<int32_t>(knots[i]));
    }
}

} // namespace

int32_t ka_pal_dpc_round(float v)
{
    return saturate(round_away(v));
}

void ka_pal_dpc_pwl_slopes(const double *knots, const double *values, uint32_t value_count, uint32_t slope_count,
                           const ka_pal_dpc_pwl_rule &rule, bool exact, int32_t *slopes)
{
    for (uint32_t i = 0; i < slope_count; ++i)
    {
        // Written as i + 1 so that a value_count of 0 cannot wrap. It also stops the read of
        // values[i + 1] past the end: the short curves pass 3 values for 3 slopes, so their third
        // slope is 0.
        if (i + 1 >= value_count)
        {
            slopes[i] = 0;
            continue;
        }
        // The single-precision path narrows each operand before the subtraction, not the
        // difference after it. Moving the casts can change a slope that lies close to a rounding
        // boundary.
        slopes[i] = exact ? slope_of(values[i + 1] - values[i], knots[i + 1] - knots[i], rule)
                          : slope_of(static_cast<float>(values[i + 1]) - static_cast<float>(values[i]),
                                     static_cast<float>(knots[i + 1]) - static_cast<float>(knots[i]), rule);
    }
}

// Only the indices move; the keys stay where they are. Keys {300, 100, 200} turn {0, 1, 2} into
// {1, 2, 0}. Every index must be valid for keys, and a count below 2 changes nothing.
ka_err ka_pal_dpc_sort_indices(int32_t *indices, int32_t count, const int32_t *keys)
{
    if (indices == nullptr || keys == nullptr)
    {
        return ka_err_argument;
    }
    // Adjacent exchanges on a strictly smaller key only, so equal keys keep their order.
    for (int32_t pass = 1; pass < count; ++pass)
    {
        // Each pass carries the largest remaining key to the end, so the next pass can stop one
        // place earlier.
        for (int32_t i = 0; i + pass < count; ++i)
        {
            if (keys[indices[i + 1]] < keys[indices[i]])
            {
                std::swap(indices[i], indices[i + 1]);
            }
        }
    }
    return ka_err_none;
}

ka_err ka_pal_dpc_sort_points(const int32_t x[3], const int32_t y[3], int32_t x_out[3], int32_t y_out[3])
{
    if (x == nullptr || y == nullptr || x_out == nullptr || y_out == nullptr)
    {
        return ka_err_argument;
    }
    int32_t order[3] = {0, 1, 2};
    ka_pal_dpc_sort_indices(order, 3, x);
    // Both triples are gathered into locals before anything is written, so the outputs may be the
    // same arrays as the inputs.
    const int32_t xs[3] = {x[order[0]], x[order[1]], x[order[2]]};
    const int32_t ys[3] = {y[order[0]], y[order[1]], y[order[2]]};
    std::copy(xs, xs + 3, x_out);
    std::copy(ys, ys + 3, y_out);
    return ka_err_none;
}

ka_err ka_pal_dpc_adjust_knots(const int32_t x[3], int32_t adjusted[3], int32_t quantised[3])
{
    if (x == nullptr || adjusted == nullptr || quantised == nullptr)
    {
        return ka_err_argument;
    }
    // The block's knots end at 4064 and need 32 levels between the points.
    int32_t x2 = std::min(x[2], 3839);
    if (x2 <= 256)
    {
        x2 = 256;
    }
    // The points are settled from the top down. The upper limit on x1 is applied last and wins
    // over its distance from x0, and x0 then gives way to x1. For {100, 110, 120}, x2 becomes 256,
    // x1 becomes 132 and x0 stays 100.
    const int32_t x1 = std::min(std::max(x[1], x[0] + 32), x2 - 32);
    const int32_t x0 = std::min(x[0], x1 - 32);
    const int32_t a[3] = {x0, x1, x2};
    for (int k = 0; k < 3; ++k)
    {
        adjusted[k] = a[k];
        // Rounds to the nearest multiple, so 132 gives 128 and 240 gives 256. The unrounded value
        // is kept beside it because the curve is evaluated on the adjusted points, while the knots
        // sit on the grid.
        quantised[k] = 32 * ka_pal_dpc_round(static_cast<float>(a[k]) / 32.0f);
    }
    return ka_err_none;
}

// The abscissae must rise strictly, since their differences are divisors; ka_pal_dpc_adjust_knots
// guarantees this with its gap of 32. Positions from a2 upward take b2, and so do negative ones.
ka_err ka_pal_dpc_eval_threshold_curve(const int32_t a[3], const int32_t b[3], float position, float *out)
{
    if (a == nullptr || b == nullptr || out == nullptr)
    {
        return ka_err_argument;
    }
    const float a0 = static_cast<float>(a[0]), a1 = static_cast<float>(a[1]), a2 = static_cast<float>(a[2]);
    const float b0 = static_cast<float>(b[0]), b1 = static_cast<float>(b[1]), b2 = static_cast<float>(b[2]);
    const float p = position;
    if (p >= 0.0f && p < a0)
    {
        *out = b0;
    }
    else if (p >= a0 && p < a1)
    {
        // A square-root rise from the first point to the second, then a straight line to the third.
        const float k = (b1 - b0) / (std::sqrt(a1) - std::sqrt(a0));
        *out = std::sqrt(p + 1.0f) * k + (b0 - std::sqrt(a0) * k);
    }
    else if (p >= a1 && p < a2)
    {
        const float m = (b2 - b1) / (a2 - a1);
        *out = b2 - a2 * m + (p + 1.0f) * m;
    }
    else
    {
        *out = b2;
    }
    return ka_err_none;
}

// Places eight levels on the curve, evaluates it there and derives knots, values and slopes from
// the same samples. For x = {64, 160, 1024} the levels are 64, 96, 128, 160, 1024, 1056, 1088 and
// 4064, which gives the knots 2, 3, 4, 5, 32, 33, 34 and 127.
void ka_pal_dpc_compute_thresholds(const int32_t x[3], const int32_t y[3], uint32_t knots[8], int32_t values[7],
                                   int32_t slopes[7])
{
    if (x == nullptr || y == nullptr || knots == nullptr || values == nullptr || slopes == nullptr)
    {
        return;
    }
    int32_t xs[3] = {x[0], x[1], x[2]};
    int32_t ys[3] = {y[0], y[1], y[2]};
    if (!(xs[0] <= xs[1] && xs[1] <= xs[2]))
    {
        ka_pal_dpc_sort_points(x, y, xs, ys);
    }
    int32_t a[3], q[3];
    ka_pal_dpc_adjust_knots(xs, a, q);

    int32_t level[8];
    // The number of 32-level grid points from q[0] to q[1], both included. It is at least 2,
    // because the adjusted points lie 32 or more apart.
    const int32_t c = (q[1] - q[0]) / 32 + 1;
    if (c <= 6)
    {
        for (int32_t k = 0; k < 7; ++k)
        {
            // The rise gets a knot at every grid point and the spare ones continue upward from
            // q[2]. At most five land there, so with q[2] at its largest, 3840, the last is 3968
            // and stays below the fixed 4064.
            level[k] = k < c ? q[0] + 32 * k : q[2] + 32 * (k - c);
        }
    }
    else
    {
        // A longer rise is split into five equal steps. The division truncates, so the sixth level
        // can stop up to 4 short of q[1]: a span of 224 gives steps of 44 and ends at 220.
        const int32_t step = (q[1] - q[0]) / 5;
        for (int32_t k = 0; k < 6; ++k)
        {
            level[k] = q[0] + k * step;
        }
        level[6] = q[2];
    }
    // Gives the last knot, 4064 / 32 = 127. Its curve value serves the seventh slope only, as
    // there are just seven value words.
    level[7] = 4064;

    double at[8], f[8];
    for (int k = 0; k < 8; ++k)
    {
        float v = 0.0f;
        ka_pal_dpc_eval_threshold_curve(a, ys, static_cast<float>(level[k]), &v);
        at[k] = level[k];
        f[k] = v;
        knots[k] = static_cast<uint32_t>(ka_pal_dpc_round(static_cast<float>(level[k]) / 32.0f));
    }
    for (int k = 0; k < 7; ++k)
    {
        values[k] = ka_pal_dpc_round(static_cast<float>(f[k]));
    }
    // The slopes use the unrounded samples and the true levels, not the rounded values and knots
    // written above, so rounding errors do not add up.
    ka_pal_dpc_pwl_slopes(at, f, 8, 7, kThresholdRule, false, slopes);
    // The block takes the curve's start from the tuning as given, whatever order its points came in.
    values[0] = y[0];
}

ka_err ka_pal_dpc_max_channel_gain(float gains[4])
{
    if (gains == nullptr)
    {
        return ka_err_argument;
    }
    // Run this before ka_pal_dpc_normalize_channel_gains: a smallest ratio of 1/16 limits the Q8
    // inverse to 4096 and keeps zero out of its divisor. {16, 0.5, 2, 1} becomes {16, 1, 2, 1},
    // while all-zero gains stay zero.
    const float floor_gain = *std::max_element(gains, gains + 4) * 0.0625f;
    for (int i = 0; i < 4; ++i)
    {
        gains[i] = std::max(gains[i], floor_gain);
    }
    return ka_err_none;
}

ka_err ka_pal_dpc_normalize_channel_gains(const float gains[4], uint32_t gains_q8[16], uint32_t inverse_q8[16])
{
    if (gains == nullptr || gains_q8 == nullptr || inverse_q8 == nullptr)
    {
        return ka_err_argument;
    }
    const float m = *std::max_element(gains, gains + 4);
    // With no gain above zero there is nothing to divide by, so the outputs keep their contents
    // and the call still reports success.
    if (m == 0.0f)
    {
        return ka_err_none;
    }
    const float gr = gains[0] / m, r = gains[1] / m, b = gains[2] / m, gb = gains[3] / m;
    const float cell[4] = {gr, r, b, gb}; // one 2 x 2 tile, tiled over the 4 x 4 cell
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 4; ++col)
        {
            // Even rows repeat gr, r and odd rows b, gb; row 3, column 2 takes cell[2], which is
            // b. A ratio of 0.5 is stored as 128 with the inverse 512.
            const float t = cell[(row % 2) * 2 + col % 2];
            gains_q8[row * 4 + col] = static_cast<uint32_t>(ka_pal_dpc_round(t * 256.0f));
            inverse_q8[row * 4 + col] = static_cast<uint32_t>(ka_pal_dpc_round(256.0f / t));
        }
    }
    return ka_err_none;
}

ka_err ka_pal_dpc_set_median_scaling(int32_t softness_thr, uint32_t knots[4], int32_t values[3], int32_t slopes[3])
{
    if (knots == nullptr || values == nullptr || slopes == nullptr)
    {
        return ka_err_argument;
    }
    // The limits keep the knots strictly rising between 0 and 126. A threshold of 20 gives a first
    // slope of 256 / 20 x 8 = 102.4, stored as 102; a threshold of 1 would give 2048 and is held
    // at 1023.
    const int32_t s = std::clamp(softness_thr, 1, 125);
    const uint32_t k[4] = {0, static_cast<uint32_t>(s), 126, 127};
    std::copy(k, k + 4, knots);
    const double v[3] = {0, 256, 256};
    double at[4];
    short_curve_knots(knots, at);
    values[0] = 0;
    values[1] = 256;
    values[2] = 256;
    ka_pal_dpc_pwl_slopes(at, v, 3, 3, kShortCurveRule, false, slopes);
    return ka_err_none;
}

ka_err ka_pal_dpc_set_detail_curve(int32_t brightness_thr, int32_t darkness_thr, uint32_t knots[4], int32_t values[3],
                                   int32_t slopes[3])
{
    if (knots == nullptr || values == nullptr || slopes == nullptr)
    {
        return ka_err_argument;
    }
    const float a = static_cast<float>(brightness_thr), b = static_cast<float>(darkness_thr);
    // The middle point lies on a square-root rise from darkness to brightness.
    const float v = (a - b) / std::sqrt(127.0f) * std::sqrt(60.0f) + b;
    const uint32_t k[4] = {0, 60, 126, 127};
    std::copy(k, k + 4, knots);
    // The curve starts at darkness and ends at brightness, the reverse of the argument order.
    // Brightness 20 and darkness 100 give the values 100, 45, 20 and the slopes -7, -3, 0.
    values[0] = ka_pal_dpc_round(b);
    values[1] = ka_pal_dpc_round(v);
    values[2] = ka_pal_dpc_round(a);
    const double at[4] = {0, 60, 126, 127};
    const double f[3] = {b, v, a};
    ka_pal_dpc_pwl_slopes(at, f, 3, 3, kShortCurveRule, false, slopes);
    return ka_err_none;
}

ka_err ka_pal_dpc_set_blend_curve(int32_t level, uint32_t knots[4], int32_t values[3], int32_t slopes[3])
{
    if (knots == nullptr || values == nullptr || slopes == nullptr)
    {
        return ka_err_argument;
    }
    // The lower limit of 1 keeps the first two knots apart for a level of 0. Level 40 gives the
    // knots 0, 25, 102, 127 and a middle slope of 128 / 77 x 8, rounded to 13. Level 100 gives 63
    // and 64, where the slope of 1024 is cut to 1023.
    const int32_t k = ka_pal_dpc_round(std::max(static_cast<float>(level) * 0.63f, 1.0f));
    const uint32_t kn[4] = {0, static_cast<uint32_t>(k), static_cast<uint32_t>(127 - k), 127};
    std::copy(kn, kn + 4, knots);
    values[0] = 0;
    values[1] = 0;
    values[2] = 128;
    const double at[4] = {0, static_cast<double>(k), static_cast<double>(127 - k), 127};
    const double f[3] = {0, 0, 128};
    ka_pal_dpc_pwl_slopes(at, f, 3, 3, kShortCurveRule, false, slopes);
    return ka_err_none;
}

ka_err ka_pal_dpc_set_gain_curve(int32_t med_blend_power, uint32_t knots[4], int32_t values[2], int32_t slopes[2])
{
    if (knots == nullptr || values == nullptr || slopes == nullptr)
    {
        return ka_err_argument;
    }
    const float g = static_cast<float>(med_blend_power);
    knots[0] = 0;
    // Eight tenths of the power is where the fixed fall reaches zero: -10 in units of 1/8 is -1.25
    // per level, so a power of 25 is used up at knot 20. The minimum of 1 keeps this knot off knot
    // 0.
    knots[1] = static_cast<uint32_t>(std::max(ka_pal_dpc_round(g * 8.0f / 10.0f), 1));
    knots[2] = 62;
    knots[3] = 63;
    values[0] = med_blend_power;
    values[1] = 0;
    // The fall is fixed: the knot moves with the power instead.
    slopes[0] = -10;
    slopes[1] = 0;
    return ka_err_none;
}

// A straight line that is not limited to 20..80: the pair 66, 120 gives 93 at level 50 and 138 at
// level 100. A null out is allowed, and the result is then only returned.
int32_t ka_pal_dpc_interp_curve_point(int32_t a, int32_t b, int32_t level, int32_t *out)
{
    const float fa = static_cast<float>(a), d = static_cast<float>(b - a);
    const int32_t v = ka_pal_dpc_round(fa - 20.0f * d / 60.0f + static_cast<float>(level) * d / 60.0f);
    if (out != nullptr)
    {
        *out = v;
    }
    return v;
}

ka_err ka_pal_dpc_set_curve_points(int32_t directional_details_thr, int32_t *p0, int32_t *p1, int32_t *p2, int32_t *p3,
                                   int32_t *p4)
{
    int32_t *out[5] = {p0, p1, p2, p3, p4};
    // All five pointers are checked before the first store, so a refused call leaves every output
    // untouched.
    if (std::find(out, out + 5, nullptr) != out + 5)
    {
        return ka_err_argument;
    }
    // Each pair holds the levels at tuning values 20 and 80, in the order p0 to p4. The last two
    // pairs fall as the tuning value rises.
    static constexpr int32_t kPairs[5][2] = {{66, 120}, {81, 160}, {26, 38}, {82, 50}, {192, 87}};
    for (int i = 0; i < 5; ++i)
    {
        // Zero needs its own case because the line does not pass through it: the first pair would
        // give 48 there.
        if (directional_details_thr == 0)
        {
            *out[i] = 0;
        }
        else
        {
            ka_pal_dpc_interp_curve_point(kPairs[i][0], kPairs[i][1], directional_details_thr, out[i]);
        }
    }
    return ka_err_none;
}

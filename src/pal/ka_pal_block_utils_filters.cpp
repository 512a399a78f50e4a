// Filter set-up of the scaling and image-enhancement blocks: the bicubic weight, the unsharp-mask kernel, the
// soft-threshold ramps in Q10 and the resampling of float curves into integer tables.
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"

#include <algorithm>
#include <cmath>

namespace ka_pal_block_utils
{
namespace
{

// Converts float filter shapes and tuning levels into integer tables, kernel taps, knots and
// slopes. The ramp setters turn a level into a band of two knots and then divide the rise by the
// distance between them, so the knots must be written before the slope. The table builders sample
// a kernel or a curve, scale it and round it through ka_pal_round_to with explicit bounds. No
// state is kept between calls: results go into arrays owned by the caller, and one ramp setter
// also reads an entry the caller has to fill first.
constexpr int32_t kSlopeLimit = 0xFFFFF;
// At this radius sigma is 328 * 5 / 32767, about 0.05, so the weights of all neighbours underflow
// to zero and every tap comes out as 0.
constexpr int32_t kMinRadius = 328;

// Q10 slope of a segment rising (or falling) by rise over [lo, hi]; a vertical one takes the limit of its sign.
int32_t ramp_slope(float rise, uint32_t lo, uint32_t hi)
{
    // Tested first because the division below has no meaning for an empty run. Both bands collapse
    // this way at the ends of the level range.
    if (hi == lo)
    {
        return rise > 0 ? kSlopeLimit : -kSlopeLimit;
    }
    // Subtracting in 64 bits keeps the sign when hi is below lo; the unsigned difference would
    // wrap to a huge run.
    const float run = static_cast<float>(static_cast<int64_t>(hi) - static_cast<int64_t>(lo));
    return ka_pal_round_to<int32_t>(rise / run * 1024.0f, -kSlopeLimit, kSlopeLimit);
}

// The soft-threshold band around a 15-bit level: lo and hi of [m - 0.025, m + 0.025] within [0, 1]. The rising
// ramp takes the centre and the bounds in double precision, the falling one works in single precision throughout.
void falling_band(int32_t level, uint32_t *lo, uint32_t *hi)
{
    // The 1.05 stretch lets the band leave the range completely: level 0 gives [-0.05, 0], clipped
    // to 0, and level 32767 gives [1, 1.05], clipped to 32767. Level 16384 gives about 15565 to
    // 17203.
    const float m = static_cast<float>(level) / 32767.0f * 1.05f - 0.025f;
    *lo = ka_pal_round_to<uint32_t>(std::max(m - 0.025f, 0.0f) * 32767.0f, 0u, 32767u);
    *hi = ka_pal_round_to<uint32_t>(std::min(m + 0.025f, 1.0f) * 32767.0f, 0u, 32767u);
}

void ramp_band(int32_t level, uint32_t *lo, uint32_t *hi)
{
    const float c = static_cast<float>(level) / 32767.0f * 1.05f;
    // The step through double can round differently from falling_band, so sharing one helper could
    // move a knot by one.
    const float m = static_cast<float>(static_cast<double>(c) - 0.025);
    *lo = ka_pal_round_to<uint32_t>(static_cast<float>(std::max(static_cast<double>(m) - 0.025, 0.0)) * 32767.0f, 0u,
                                    32767u);
    *hi = ka_pal_round_to<uint32_t>(static_cast<float>(std::min(static_cast<double>(m) + 0.025, 1.0)) * 32767.0f, 0u,
                                    32767u);
}

// A negative max_out is treated as 0, which keeps the upper bound from dropping below the lower
// one.
uint32_t table_entry(double v, int32_t scale, int32_t max_out)
{
    return static_cast<uint32_t>(std::max(ka_pal_round_to<int32_t>(scale * v, 0, std::max(max_out, 0)), 0));
}

} // namespace

float bicubic_weight(float x, float a)
{
    const float t = std::fabs(x);
    if (t <= 1.0f)
    {
        return (a + 2.0f) * t * t * t - (a + 3.0f) * t * t + 1.0f;
    }
    if (t < 2.0f)
    {
        return a * t * t * t - 5.0f * a * t * t + 8.0f * a * t - 4.0f * a;
    }
    return 0.0f;
}

// Samples one half of a symmetric kernel, with 1024 as unity, and zeroes the rest of the table. An
// unknown kernel type returns false and leaves the table untouched.
bool scaler_filter_table(const scaler_table_shape &shape, int32_t *table, int32_t entries)
{
    if (table == nullptr || entries <= 0)
    {
        return false;
    }
    const int32_t limit = shape.limit;
    const auto put = [limit](float v) { return ka_pal_round_to<int32_t>(v, -limit, limit); };
    const int32_t width = std::max(shape.tent_width, 1);
    // A divisor of zero or less yields no tent entries; capping at entries keeps the loops inside
    // the table.
    const int32_t tent_count = shape.divisor > 0 ? std::min((width * 128) / shape.divisor, entries) : 0;
    int32_t count = 0;
    switch (shape.kernel_type)
    {
    case 0: {
        count = tent_count;
        // Exact mode divides as integers: a width of 3 starts at 341 instead of 341.33. With width
        // 4 and divisor 8 there are 64 entries, falling from 256 in steps of 4.
        const float start = shape.exact ? static_cast<float>(1024 / width) : 1024.0f / static_cast<float>(width);
        const float fall = count > 0 ? start / static_cast<float>(count) : 0.0f;
        float v = start;
        for (int32_t i = 0; i < count; ++i, v -= fall)
        {
            table[i] = put(shape.exact ? start * (1.0f - static_cast<float>(i) / static_cast<float>(count)) : v);
        }
        break;
    }
    case 1: {
        count = std::clamp(shape.cubic_count, 0, entries);
        // kernel_width carries the cubic parameter in hundredths here, so -50 means a = -0.5.
        const float a = static_cast<float>(shape.kernel_width) / 100.0f;
        const float step = count > 0 ? 2.0f / static_cast<float>(count) : 0.0f;
        float x = 0.0f;
        for (int32_t i = 0; i < count; ++i, x += step)
        {
            // Computing the position from i avoids the rounding error that the running sum x
            // collects; the two modes can therefore differ in the last digit.
            const float at = shape.exact ? 2.0f * static_cast<float>(i) / static_cast<float>(count) : x;
            table[i] = put(1024.0f * bicubic_weight(at, a));
        }
        break;
    }
    case 2:
        count = 1;
        table[0] = limit;
        break;
    case 3: {
        count = std::max(tent_count, 1);
        // The formula below divides by x squared, so the centre entry is set directly and the loop
        // starts at 1.
        table[0] = limit;
        const float step = (2.0f / static_cast<float>(count)) * 3.14159265358979323846f;
        for (int32_t i = 1; i < count; ++i)
        {
            const float x = static_cast<float>(i) * step;
            // Product of sin(x)/x and sin(x/2)/(x/2), a two-lobe Lanczos window, with x running
            // from 0 towards 2 pi.
            table[i] = put(std::sin(x / 2.0f) * std::sin(x) * (2.0f / (x * x)) * 1024.0f);
        }
        break;
    }
    default:
        return false;
    }
    std::fill(table + count, table + entries, 0);
    return true;
}

void make_usm_kernel_5x5(const int32_t params[], int32_t taps[6])
{
    make_usm_kernel_5x5(params, taps, 63.0f);
}

void make_usm_kernel_5x5(const int32_t params[], int32_t taps[6], float gain)
{
    // A radius below its range would blur by nothing and divide by zero.
    const int32_t radius = std::max(params[2], kMinRadius);
    const float sigma = static_cast<float>(radius) * 5.0f / 32767.0f;
    const float q = 2.0f * sigma * sigma;
    // Squared distances from the centre of a 5x5 kernel; multiplicity counts the positions sharing
    // each one and adds up to 25.
    static constexpr float distances[6] = {0, 1, 2, 4, 5, 8};
    static constexpr float multiplicity[6] = {1, 4, 4, 4, 8, 4};
    float w[6], sum = 0.0f;
    for (int i = 0; i < 6; ++i)
    {
        w[i] = std::exp(-distances[i] / q);
        sum += multiplicity[i] * w[i];
    }
    taps[0] = ka_pal_round_to<int32_t>(gain * (1.0f - w[0] / sum), INT32_MIN, INT32_MAX);
    for (int i = 1; i < 6; ++i)
    {
        taps[i] = ka_pal_round_to<int32_t>(-gain * w[i] / sum, INT32_MIN, INT32_MAX);
    }
    // The ideal taps sum to zero, so flat areas stay unchanged, but rounding each tap leaves a
    // remainder.
    int32_t total = taps[0] + 4 * (taps[1] + taps[2] + taps[3] + 2 * taps[4] + taps[5]);
    const int32_t sign = total >= 1 ? 1 : (total < 0 ? -1 : 0);
    // The remainder is spread by multiplicity: one step of taps[4] moves the sum by 8, one of
    // taps[2] by 4, and the centre takes what is left. A total of -13 becomes -5, then -1, then 0.
    if (std::abs(total) > 7)
    {
        taps[4] -= sign;
        total -= 8 * sign;
    }
    if (std::abs(total) > 3)
    {
        taps[2] -= sign;
        total -= 4 * sign;
    }
    taps[0] -= total;
}

// values[2] must already hold the end level of the ramp, since the slope is computed from it.
// slopes[0] is left to the caller.
void set_rising_ramp_q10(const int32_t params[], uint32_t knots[], uint32_t values[], int32_t slopes[])
{
    knots[0] = 0;
    values[0] = 0;
    values[1] = 0;
    ramp_band(params[1], &knots[1], &knots[2]);
    slopes[1] = ramp_slope(static_cast<float>(values[2]), knots[1], knots[2]);
}

void set_falling_ramp_q10(const int32_t params[], uint32_t knots[], uint32_t values[5], int32_t slopes[])
{
    std::fill(values, values + 5, 0u);
    // A zero level switches the ramp off: all values are 0, while knots and slopes keep their
    // earlier contents.
    if (params[5] == 0)
    {
        return;
    }
    values[0] = 1023;
    falling_band(params[5], &knots[0], &knots[1]);
    slopes[0] = ramp_slope(-1023.0f, knots[0], knots[1]);
}

bool resample_curve_to_table(const int32_t *positions, const float *curve, uint32_t len, uint32_t *table, int32_t count,
                             float max_value, int32_t max_out, int32_t scale, uint8_t position_weighted)
{
    if (curve == nullptr || table == nullptr || len == 0 || len > 2048)
    {
        return false;
    }
    const auto sample = [&](uint32_t k) { return std::clamp(curve[k], 0.0f, max_value); };
    for (int32_t i = 1; i < count; ++i)
    {
        // Positions are 15-bit levels; anything else would index outside the curve.
        const int32_t p = std::clamp(positions[i], 0, 32767);
        // With len 256, position 16448 maps to x = 128.5, halfway between samples 128 and 129.
        const double x = static_cast<double>(p) * len / 32768.0;
        const uint32_t k = std::min(static_cast<uint32_t>(x), len - 1);
        // Past the last sample the curve is held flat, because the upper neighbour is limited to
        // len - 1.
        const double t = x - k;
        const double c0 = sample(k), c1 = sample(std::min(k + 1, len - 1));
        double v = c0 * (1 - t) + c1 * t;
        if (position_weighted != 0 && x > 0)
        {
            // Interpolates sample times index and divides by x, so the product is linear between
            // samples rather than the value itself. The x > 0 test guards this division.
            v = (c0 * (1 - t) * k + c1 * t * (k + 1)) / x;
        }
        table[i] = table_entry(v, scale, max_out);
    }
    if (count > 0)
    {
        // Entry 0 takes the first sample whatever positions[0] holds.
        table[0] = table_entry(sample(0), scale, max_out);
    }
    return true;
}

void fill_u32(uint32_t *table, int32_t n, uint32_t value)
{
    if (table != nullptr && n > 0)
    {
        std::fill(table, table + n, value);
    }
}

} // namespace ka_pal_block_utils

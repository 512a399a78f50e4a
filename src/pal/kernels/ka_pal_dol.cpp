// The routines dol_1_0 and dol_2_0 share.
#include "pal/kernels/ka_pal_dol.h"

#include "pal/ka_pal_convert.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// A cosine scaled by 256: entry 0 is 256, entry 25 is -256 and entry 50 is 256 again, so the half
// turn of a ramp takes 25 steps.
constexpr int32_t cos51[51] = {256,  254,  248,  238,  225,  208,  187,  164,  138,  110,  81,   50,   18,
                               -14,  -46,  -77,  -107, -135, -161, -184, -205, -223, -237, -247, -253, -256,
                               -254, -249, -240, -227, -210, -190, -167, -142, -114, -85,  -54,  -22,  10,
                               41,   73,   103,  131,  157,  181,  203,  220,  235,  246,  253,  256};

int64_t saturating_mul(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
    {
        // Equal signs mean the true product was too large, different signs that it was too small.
        return (a < 0) == (b < 0) ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return r;
}

int64_t saturating_add(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
    {
        // A sum can overflow only when both terms have the same sign, so the sign of b picks the
        // end.
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return r;
}

} // namespace

int32_t ka_pal_dol_sensor_bits(const ka_cmc_color_filter_record &cfa)
{
    return std::min<int32_t>(cfa.param_b, 15);
}

int32_t ka_pal_dol_to_fixed(double v, double scale, int32_t lo, int32_t hi, bool round)
{
    const double x = v * scale;
    return round ? ka_pal_round_to<int32_t>(x, lo, hi) : ka_pal_trunc_to<int32_t>(x, lo, hi);
}

int64_t ka_pal_dol_noise_level(int64_t c, int64_t t, int64_t p, int64_t l)
{
    // Evaluating (c x l + t) x l + p avoids forming l x l, and a step that overflows stays at its
    // end instead of changing sign.
    const int64_t inner = saturating_add(saturating_mul(c, l), t);
    return saturating_add(saturating_mul(inner, l), p) >> 31;
}

void ka_pal_dol_1_0_ramp_curve(int32_t t, int32_t w, uint32_t mode, float factor, ka_pal_dol_1_0_curve *curve)
{
    t = std::clamp(t, 0, 32767);
    w = std::clamp(w, 1, 32767);
    int32_t x[4] = {0, 10922, 21844, 32767};
    int32_t y[4] = {128, 128, 128, 128};
    // The two ends of the range are flat and go straight to the slopes.
    if (t == 32767)
    {
        std::fill_n(y, 4, 0);
    }
    else if (t != 0)
    {
        const int32_t c = ka_pal_round_to<int32_t>(33554432.0f / static_cast<float>(2 * t), 1, INT32_MAX);
        const int64_t spread = (int64_t{1} << 31) / (int64_t{t} * w);
        if (static_cast<int32_t>(spread) > 4096)
        {
            // Narrow ramps are drawn at a finer width; for thresholds of 32 and more that width is 0.
            w = ka_pal_round_to<int32_t>(65536.0f / static_cast<float>(t << 12), 0, 32767);
        }
        // lo and hi lie about t x w / 32768 either side of t. For t = 16384 and w = 1024, c is
        // 1024, lo is 15872 and hi is 16896; the inner knots sit at 717 / 1024 of each half, at
        // 16026 and 16742.
        const int32_t lo = ka_pal_round_to<int32_t>(static_cast<float>(33554432 - 1024 * w) / static_cast<float>(2 * c),
                                                    -65536, 65536);
        const int32_t hi = ka_pal_round_to<int32_t>(static_cast<float>(33554432 + 1024 * w) / static_cast<float>(2 * c),
                                                    -65536, 65536);
        x[0] = std::clamp(lo, 0, 32767);
        x[3] = std::clamp(hi, 0, 32767);
        x[1] = std::clamp(t - static_cast<int32_t>((int64_t{t - lo} * 717) >> 10), 0, 32767);
        x[2] = std::clamp(t + static_cast<int32_t>((int64_t{hi - t} * 717) >> 10), 0, 32767);
        const double c_pi = static_cast<double>(c) * M_PI;
        for (int j = 0; j < 4; ++j)
        {
            // A width of 0 divides by zero: the phase then takes an end of its range.
            const float angle = static_cast<float>(static_cast<double>(x[j] - lo) * c_pi /
                                                   static_cast<double>(static_cast<float>(w << 7)));
            // At x = hi the angle is about 8 x pi = 25.1, so the phase is 25 and the cosine term
            // falls to 0.
            const int32_t phase = std::max(ka_pal_round_to<int32_t>(angle, 0, INT32_MAX), 0);
            const float cw = static_cast<float>(cos51[phase % 51] + 256) * 64.0f / 256.0f;
            const float inside = (lo <= x[j] && x[j] < hi) ? 1.0f : 0.0f;
            const float below = x[j] < lo ? 128.0f : 0.0f;
            const int32_t r = ka_pal_round_to<int32_t>(inside * cw + below, 0, 128);
            // The stored weight is 0 up to lo and 128 from hi on. In the example above the four
            // weights are 0, 8, 120 and 128.
            y[j] = 128 - r;
        }
        if (mode == 4)
        {
            for (int j = 0; j < 4; ++j)
            {
                // Mode 4 turns the ramp round, 128 first and 0 last, and moves its knots by the
                // factor.
                y[j] = 128 - y[j];
                x[j] = ka_pal_round_to<int32_t>(static_cast<float>(x[j]) / factor, 0, 32767);
            }
        }
    }
    for (int j = 0; j < 4; ++j)
    {
        curve->x[j] = static_cast<uint32_t>(x[j]);
    }
    for (int j = 0; j < 3; ++j)
    {
        curve->weight[j] = static_cast<uint32_t>(y[j]);
        const float rise = static_cast<float>(y[j + 1] - y[j]) * 4096.0f;
        // Slopes are in Q12; knots that fall together count as one apart, so there is no division
        // by zero. From 0 to 8 over 154 gives 213.
        curve->slope[j] =
            ka_pal_round_to<int32_t>(rise / static_cast<float>(std::max(x[j + 1] - x[j], 1)), -16383, 16383);
    }
}

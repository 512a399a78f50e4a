// Fixed-point black levels and gains.
#include "pal/ka_pal_level_gain.h"

#include "pal/ka_pal_convert.h"

#include <algorithm>
#include <cmath>

int32_t ka_pal_level_fixed(float level, float scale, int32_t lo, int32_t hi)
{
    return ka_pal_round_to<int32_t>(level * scale, lo, hi);
}

int32_t ka_pal_level_fixed_exact(float level, double scale, int32_t lo, int32_t hi)
{
    return ka_pal_round_to<int32_t>(static_cast<double>(level) * scale, lo, hi);
}

uint32_t ka_pal_gain_fixed(float gain, float unit, uint32_t lo, uint32_t hi)
{
    return ka_pal_round_to<uint32_t>(gain * unit, lo, hi);
}

float ka_pal_alignment_scale(int32_t shift)
{
    return shift >= 0 && shift <= 31 ? std::ldexp(1.0f, shift) : 1.0f;
}

void ka_pal_gain_mantissa_exponent(double gain, int32_t *mantissa, int32_t *exponent)
{
    // The negated test also catches a NaN, which a plain gain <= 0.0 would let through to the
    // conversions below.
    if (!(gain > 0.0))
    {
        *mantissa = 0;
        *exponent = 0;
        return;
    }
    const uint32_t whole = ka_pal_trunc_to<uint32_t>(std::floor(static_cast<float>(gain)), 0u, UINT32_MAX);
    int32_t e = 0;
    // Counts the bits of the whole part. A gain of 5.0 has whole part 5, so e is 3 and the
    // mantissa is 5 / 8 x 32768 = 20480; a gain below 1 keeps e at 0, so 0.5 gives 16384.
    for (uint32_t n = whole; n != 0; n >>= 1)
    {
        ++e;
    }
    *exponent = e;
    *mantissa = ka_pal_round_to<int32_t>(static_cast<float>(gain / std::ldexp(1.0, e) * 32768.0), 0, 32767);
}

uint32_t ka_pal_stats_gain_q8(float gain)
{
    const uint32_t low = static_cast<uint32_t>(ka_pal_trunc_to<int64_t>(gain * 256.0f, INT64_MIN, INT64_MAX)) & 0xFFFFu;
    // A gain of 1.5 gives 384 and one of 0.5 is lifted from 128 to 256.
    return std::clamp(low, 256u, 1279u);
}

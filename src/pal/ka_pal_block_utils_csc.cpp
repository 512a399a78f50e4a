// Folding of picture controls and colour effects into a fixed-point RGB-to-YUV set.
#include "pal/ka_pal_block_utils.h"

#include "pal/ka_pal_convert.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace ka_pal_block_utils
{
namespace
{

// S[k] = sin(pi (k - 128) / 128) rounded to seven decimals, k = 0 .. 320; the cosine is 64 entries on.
const std::array<float, 321> &sine_table()
{
    // Built once, on the first call, and shared by the hue functions afterwards. The 321 entries
    // cover the largest cosine index: a hue of 127 reads the sine at 255 and the cosine at 319.
    static const std::array<float, 321> table = [] {
        std::array<float, 321> t{};
        for (int k = 0; k <= 320; ++k)
        {
            const double v = std::sin(M_PI * (k - 128) / 128.0);
            t[static_cast<size_t>(k)] = static_cast<float>(std::round(v * 1e7) / 1e7);
        }
        return t;
    }();
    return table;
}

// Largest magnitude that fits in the given number of bits, for example 4095 for 12. The clamps
// below use it on both sides, so the ranges are symmetric about zero.
int32_t limit(uint32_t bits)
{
    return static_cast<int32_t>((int64_t{1} << bits) - 1);
}

int32_t clamp_bits(int64_t v, uint32_t bits)
{
    const int64_t m = limit(bits);
    return static_cast<int32_t>(v < -m ? -m : (v > m ? m : v));
}

int32_t trunc_bits(float v, uint32_t bits)
{
    return ka_pal_trunc_to<int32_t>(v, -limit(bits), limit(bits));
}

int32_t trunc_unclamped(float v)
{
    return ka_pal_trunc_to<int32_t>(v, INT32_MIN, INT32_MAX);
}

// The coefficients become trunc(scale x R x C / 2^bits), clamped to the coefficient range.
void rotate(const ka_pal_csc_config &set, const float rotation[9], float scale)
{
    // set is const, but its coefficient and offset arrays are reached through it and are modified
    // in place, here as in the other functions that take it.
    const float one = static_cast<float>(int64_t{1} << set.coefficient_bits);
    float m[9], n[9];
    for (int i = 0; i < 9; ++i)
    {
        m[i] = static_cast<float>(set.coefficients[i]) / one;
    }
    // The rotation stands on the left, so it mixes the output rows: its first row and column leave
    // luma alone, and only the two chroma rows turn into each other.
    matrix3_multiply_f32(rotation, m, n);
    for (int i = 0; i < 9; ++i)
    {
        set.coefficients[i] = trunc_bits(scale * n[i], set.coefficient_bits);
    }
}

} // namespace

// One step of manual_brightness is worth 32 offset units whatever offset_bits is: 10 adds 320. The
// sum is clamped to the offset range.
void csc_apply_brightness(const ka_pal_csc_config &set, int8_t manual_brightness)
{
    const int32_t step = trunc_unclamped(static_cast<float>(manual_brightness) * (1.0f / 128.0f) * 4096.0f);
    set.offsets[0] = clamp_bits(int64_t{set.offsets[0]} + step, set.offset_bits);
}

// Scales the luma row only. The two sides have different slopes: -128 gives a factor of 0.6, 64
// gives 2.0, and 0 leaves the row as it is.
void csc_apply_contrast(const ka_pal_csc_config &set, int8_t manual_contrast)
{
    const float c = static_cast<float>(manual_contrast) / 256.0f;
    const float k = manual_contrast == 0 ? 1.0f : (manual_contrast < 0 ? 1.0f + c * 0.8f : 1.0f + c * 4.0f);
    for (int i = 0; i < 3; ++i)
    {
        set.coefficients[i] = trunc_bits(static_cast<float>(set.coefficients[i]) * k, set.coefficient_bits);
    }
}

// A step of 1 turns the chroma plane by pi / 128, so the int8_t range covers a full circle from
// -pi to just under pi.
void csc_apply_hue(const ka_pal_csc_config &set, int8_t manual_hue)
{
    const auto &sine = sine_table();
    const float s = sine[static_cast<size_t>(manual_hue + 128)], co = sine[static_cast<size_t>(manual_hue + 192)];
    const float rotation[9] = {1, 0, 0, 0, co, -s, 0, s, co};
    // Scaling by 2^coefficient_bits undoes the division in rotate, so the coefficients keep their
    // format.
    rotate(set, rotation, static_cast<float>(int64_t{1} << set.coefficient_bits));
}

// Scales both chroma rows and leaves luma alone. With a saturation_factor of 1, -128 removes the
// colour entirely and 64 gives 1.5.
void csc_apply_saturation(const ka_pal_csc_config &set, int8_t manual_saturation, float saturation_factor)
{
    const float f = std::fmin(1.0f + static_cast<float>(manual_saturation) * 0.0078125f, 2.0f) * saturation_factor;
    for (int i = 3; i < 9; ++i)
    {
        set.coefficients[i] = trunc_bits(static_cast<float>(set.coefficients[i]) * f, set.coefficient_bits);
    }
}

// Shrinks the chroma rows to an eighth, the second with its sign reversed, and shifts the chroma
// offsets to a fixed tint. With 12 offset bits these move by +512 and -640. The offsets are added
// to, so a second call shifts them again.
void csc_apply_chroma_tint(const ka_pal_csc_config &set)
{
    const float one = static_cast<float>(int64_t{1} << set.offset_bits);
    for (int c = 0; c < 3; ++c)
    {
        set.coefficients[3 + c] = trunc_unclamped(static_cast<float>(set.coefficients[3 + c]) * 0.125f);
        set.coefficients[6 + c] = trunc_unclamped(static_cast<float>(set.coefficients[6 + c]) * -0.125f);
    }
    set.offsets[1] += trunc_unclamped(one * 0.125f);
    set.offsets[2] += trunc_unclamped(one * -0.15625f);
}

void csc_apply_negative(const ka_pal_csc_config &set)
{
    int32_t *c = set.coefficients;
    // The former luma offset is discarded for full scale. This has to come before the loop, which
    // adds to the offset.
    set.offsets[0] = limit(set.offset_bits);
    for (int row = 0; row < 3; ++row)
    {
        // The row sums need the coefficients before their signs are turned below. A chroma row
        // that sums to zero keeps its offset.
        const int64_t sum = int64_t{c[3 * row]} + c[3 * row + 1] + c[3 * row + 2];
        set.offsets[row] = clamp_bits(set.offsets[row] + sum / 2, set.offset_bits);
    }
    for (int i = 0; i < 9; ++i)
    {
        c[i] = clamp_bits(-int64_t{c[i]}, set.coefficient_bits);
    }
}

// Unlike csc_apply_negative, this ignores the row sums and leaves the chroma offsets untouched.
void csc_apply_negative_luma_offset(const ka_pal_csc_config &set)
{
    for (int i = 0; i < 9; ++i)
    {
        // Negating INT32_MIN would overflow; it stays the most negative value's mirror.
        set.coefficients[i] = set.coefficients[i] == INT32_MIN ? INT32_MAX : -set.coefficients[i];
    }
    set.offsets[0] = limit(set.offset_bits);
}

void csc_apply_sepia(const ka_pal_csc_config &set)
{
    static constexpr float sepia[9] = {0.393f, 0.769f, 0.189f, 0.349f, 0.686f, 0.168f, 0.272f, 0.534f, 0.131f};
    float n[9];
    // With the sepia matrix on the right it acts on RGB ahead of the conversion. Only the chroma
    // rows are taken from the product; luma keeps its own coefficients.
    matrix3_int_times_float(set.coefficients, sepia, n);
    for (int i = 3; i < 9; ++i)
    {
        set.coefficients[i] = trunc_unclamped(n[i]);
    }
}

void csc_apply_hue_saturation_q14(const ka_pal_csc_config &set, int8_t manual_hue, int8_t manual_saturation,
                                  float saturation_factor)
{
    const auto &sine = sine_table();
    const size_t index = manual_hue == 0 ? 0 : static_cast<size_t>(manual_hue + 128);
    const float f = (manual_saturation != 0 && saturation_factor < 1.0f)
                        ? std::fmin(1.0f + static_cast<float>(manual_saturation) / 128.0f, 2.0f) * saturation_factor
                        : 1.0f;
    const float s = sine[index], co = sine[index + 64];
    const float rotation[9] = {1, 0, 0, 0, f * co, -f * s, 0, f * s, f * co};
    // The result has 14 fractional bits whatever coefficient_bits says, but rotate still clamps it
    // to the range of coefficient_bits.
    rotate(set, rotation, 16384.0f);
}

} // namespace ka_pal_block_utils

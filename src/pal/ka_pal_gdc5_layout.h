// Byte offsets of the gdc5 payload's fields behind its tetragon lists, and the fixed-point conversion every GDC5
// field goes through.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace gdc5_at
{
// Maps the words of one flat payload buffer and gives the helpers that convert, write and read
// them. Each constant is a byte offset, and the transform tables follow one another without gaps:
// transform_2x2 holds 16 x 4 words, 256 bytes, so it ends at 1022544, where transform_p2 begins. A
// real value typically goes through gdc_to_fixed and then gdc5_put, while gdc5_word reads back
// what an earlier step left in the payload.
inline constexpr uint32_t in_bpp = 1022256;
inline constexpr uint32_t out_bpp = 1022260;
inline constexpr uint32_t operating_mode = 1022264;
inline constexpr uint32_t mode = 1022268;
inline constexpr uint32_t active_height = 1022280;
inline constexpr uint32_t active_width = 1022284;
inline constexpr uint32_t transform_2x2 = 1022288;  // 16 x 4, 1.0 = 2^20
inline constexpr uint32_t transform_p2 = 1022544;   // 16 x 2, 1.0 = 2^31
inline constexpr uint32_t transform_p02 = 1022672;  // 16 x 3, 1.0 = 65536
inline constexpr uint32_t transform_tags = 1022864; // 16
inline constexpr uint32_t transform_count = 1022928;
inline constexpr uint32_t ldc_table = 1022932; // 256, 1.0 = 65536
inline constexpr uint32_t ldc_radius = 1023956;
inline constexpr uint32_t ldc_centre_x = 1023960;
inline constexpr uint32_t ldc_centre_y = 1023964;
inline constexpr uint32_t ldc_aspect = 1023968;
inline constexpr uint32_t modep = 1023972;
inline constexpr uint32_t rotation = 1023976;
inline constexpr uint32_t projection01 = 1024012;
inline constexpr uint32_t projection23 = 1024020;
inline constexpr uint32_t projection_type = 1024028;
inline constexpr uint32_t projection4 = 1024032;
inline constexpr uint32_t ldc_table_mode = 1024036;
inline constexpr uint32_t ldc_max_radius = 1024040;
inline constexpr uint32_t ldc_inverse_radius = 1024044;
inline constexpr uint32_t ldc_table_shift = 1024048;
inline constexpr uint32_t view_matrix = 1024052;
inline constexpr uint32_t view_translation = 1024068;
inline constexpr uint32_t sensor_matrix = 1024076;
inline constexpr uint32_t principal_point = 1024092;
inline constexpr uint32_t fill_values = 1024100;
inline constexpr uint32_t ldc_scale = 1024116;
inline constexpr uint32_t computed = 1024120;
inline constexpr uint32_t payload_size = 1024128;
} // namespace gdc5_at

// v clamped to [low, high], scaled and rounded half away from zero; a NaN counts as low.
inline int32_t gdc_to_fixed(double v, double low, double high, double scale)
{
    // NaN is tested first because it fails both comparisons and would otherwise pass through
    // unclamped. The limits apply before scaling, so they are in the units of v.
    const double c = std::isnan(v) ? low : v < low ? low : v > high ? high : v;
    const double x = c * scale;
    // At scale 1, 2.5 becomes 3 and -2.5 becomes -3.
    const double r = x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    // Saturates ahead of the cast, since converting a double outside the int32_t range is
    // undefined.
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    {
        return std::numeric_limits<int32_t>::max();
    }
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(r);
}

// The byte copy avoids aliasing and alignment trouble. Neither null nor the range is checked: the
// caller must own at least offset + 4 bytes.
inline int32_t gdc5_word(const uint8_t *payload, uint32_t offset)
{
    int32_t v;
    std::memcpy(&v, payload + offset, 4);
    return v;
}

inline void gdc5_put(uint8_t *payload, uint32_t offset, int32_t v)
{
    std::memcpy(payload + offset, &v, 4);
}

/*
 * Turns a list of tuning items into back-to-back records of 32-bit values, each reduced to the
 * current capture conditions. For each item the writer widens the stored values to floats in the
 * caller's scratch block, collapses that block along axis a and then axis b at the condition
 * values the item selects, and converts what remains to its value type. The order of the two
 * reductions matters, because the second expects the layout the first leaves behind. Neighbouring
 * items with one uuid share a record, whose size is filled in only when it is closed.
 */
#include "ispctl/ka_isp_vyr_tuning.h"

#include "ulo/core/ka_ulo_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Copied bytewise, so the axis needs no float alignment.
float AxisPoint(const void *axis, uint32_t i)
{
    float v = 0;
    std::memcpy(&v, static_cast<const uint8_t *>(axis) + 4ull * i, 4);
    return v;
}

struct Bracket
{
    uint32_t lower;
    uint32_t upper;
};

// lower: the largest position not above x, upper: the smallest not below it, the first of equal positions each;
// when one is missing the other serves as both. False without any point to use.
bool FindBracket(const void *axis, uint32_t count, float x, Bracket *out)
{
    bool has_lower = false, has_upper = false;
    uint32_t lower = 0, upper = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float p = AxisPoint(axis, i);
        if (p <= x && (!has_lower || p > AxisPoint(axis, lower)))
        {
            lower = i;
            has_lower = true;
        }
        if (p >= x && (!has_upper || p < AxisPoint(axis, upper)))
        {
            upper = i;
            has_upper = true;
        }
    }
    if (!has_lower && !has_upper)
        return false;
    *out = {has_lower ? lower : upper, has_upper ? upper : lower};
    return true;
}

float Reduce(uint32_t mode, float x, float x0, float y0, float x1, float y1)
{
    switch (mode)
    {
    case ka_isp_vyr_interp_linear:
        // These two tests also catch a bracket whose ends coincide, on an exact hit or outside the
        // axis, so the division below only runs with x0 < x < x1.
        if (x >= x1)
            return y1;
        if (x0 >= x)
            return y0;
        return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
    case ka_isp_vyr_interp_nearest:
        // A tie goes to the upper point: x = 3 between 2 and 4 yields y1.
        return x1 - x > x - x0 ? y0 : y1;
    default:
        return ka_isp_vyr_log_interpolate(x, x0, y0, x1, y1);
    }
}

// Reduces rows of [row][point][k] at x into [row][k].
ka_err ReduceAxis(uint32_t points, uint32_t rows, uint32_t mode, const void *axis, float x, uint32_t value_count,
                  float *block)
{
    // The block stays as it is, and the next step reads the values at its front.
    if (mode == ka_isp_vyr_interp_none)
        return ka_err_none;
    if (mode != ka_isp_vyr_interp_linear && mode != ka_isp_vyr_interp_nearest && mode != ka_isp_vyr_interp_log)
        return ka_err_data;
    Bracket at{};
    if (axis == nullptr || !FindBracket(axis, points, x, &at))
        return ka_err_data;
    const float x0 = AxisPoint(axis, at.lower), x1 = AxisPoint(axis, at.upper);
    // Each result lands at or before the values it is computed from, so the block is reduced in place.
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t k = 0; k < value_count; ++k)
        {
            // Both inputs are read before the result is stored, and later reads lie further on.
            // With 3 points, 2 values and lower = 1, row 1 reads from index 8 and writes from
            // index 2.
            const float y0 = block[(r * points + at.lower) * value_count + k];
            const float y1 = block[(r * points + at.upper) * value_count + k];
            block[r * value_count + k] = Reduce(mode, x, x0, y0, x1, y1);
        }
    return ka_err_none;
}

bool Skipped(const ka_isp_vyr_tuning_conditions &c, uint32_t uuid)
{
    if (c.skip_list == nullptr)
        return false;
    return std::find(c.skip_list, c.skip_list + c.skip_count, uuid) != c.skip_list + c.skip_count;
}

// Half away from zero, saturated into the 64-bit range; NaN gives 0.
int64_t RoundedValue(float v)
{
    if (std::isnan(v))
        return 0;
    const double r = v > 0 ? std::floor(static_cast<double>(v) + 0.5) : std::ceil(static_cast<double>(v) - 0.5);
    // As a double this limit is 2^63, the first value outside the range, so equality must saturate
    // too; casting it would be undefined.
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}
} // namespace

uint32_t ka_isp_vyr_value_width(uint32_t value_type)
{
    switch (value_type)
    {
    case ka_isp_vyr_value_i16:
    case ka_isp_vyr_value_u16:
        return 2;
    case ka_isp_vyr_value_i8:
    case ka_isp_vyr_value_u8:
        return 1;
    case ka_isp_vyr_value_i64:
    case ka_isp_vyr_value_u64:
        return 8;
    // The 32-bit types and unknown codes share this width.
    default:
        return 4;
    }
}

float ka_isp_vyr_condition_value(const ka_isp_vyr_tuning_conditions *c, uint32_t selector)
{
    // A condition that is unavailable reads as 0, which the axis lookup then treats like an
    // ordinary position.
    if (c == nullptr)
        return 0.0f;
    switch (selector)
    {
    case 1:
        return c->analog_gain >= 1.0f ? c->analog_gain : 0.0f;
    case 2: {
        // Both gains must be at least 1 or the product is 0, whereas a gain factor below 1 is
        // merely ignored. Gains of 2 and 1.5 with a factor of 2 give 6.
        float total = c->analog_gain >= 1.0f && c->digital_gain >= 1.0f ? c->analog_gain * c->digital_gain : 0.0f;
        if (c->gain_factor >= 1.0f)
            total *= c->gain_factor;
        return total;
    }
    case 5:
        return static_cast<float>(c->cct);
    default:
        // Selectors from 100 up index the extra conditions, so 102 reads entry 2 if the count is
        // above 2.
        if (selector >= 100 && selector - 100 < c->extra_condition_count && c->extra_conditions != nullptr)
            return c->extra_conditions[selector - 100];
        return 0.0f;
    }
}

void ka_isp_vyr_values_to_float(uint32_t value_type, uint32_t count, const void *source, float *destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    const auto *p = static_cast<const uint8_t *>(source);
    const uint32_t width = ka_isp_vyr_value_width(value_type);
    for (uint64_t i = 0; i < count; ++i, p += width)
    {
        // The value fills the low bytes of a zeroed word on a little-endian machine, and the cast
        // to its own type then restores the sign: an i16 stored as FE FF is 65534 here and becomes
        // -2.
        uint64_t raw = 0;
        std::memcpy(&raw, p, width);
        float v = 0;
        switch (value_type)
        {
        case ka_isp_vyr_value_i16:
            v = static_cast<int16_t>(raw);
            break;
        case ka_isp_vyr_value_i8:
            v = static_cast<int8_t>(raw);
            break;
        case ka_isp_vyr_value_i64:
            v = static_cast<float>(static_cast<int64_t>(raw));
            break;
        case ka_isp_vyr_value_f32: {
            const uint32_t bits = static_cast<uint32_t>(raw);
            std::memcpy(&v, &bits, 4);
            break;
        }
        case ka_isp_vyr_value_u32:
            v = static_cast<float>(static_cast<uint32_t>(raw));
            break;
        case ka_isp_vyr_value_u16:
            v = static_cast<uint16_t>(raw);
            break;
        case ka_isp_vyr_value_u8:
            v = static_cast<uint8_t>(raw);
            break;
        case ka_isp_vyr_value_u64:
            v = static_cast<float>(raw);
            break;
        default:
            v = static_cast<float>(static_cast<int32_t>(raw));
            break;
        }
        destination[i] = v;
    }
}

void ka_isp_vyr_values_from_float(uint32_t value_type, uint32_t count, const float *values, void *destination)
{
    if (values == nullptr || destination == nullptr)
        return;
    auto *out = static_cast<uint8_t *>(destination);
    // Every value takes a 4-byte slot whatever its source width, unlike the packed input.
    for (uint64_t i = 0; i < count; ++i, out += 4)
    {
        uint32_t word = 0;
        const int64_t r = RoundedValue(values[i]);
        switch (value_type)
        {
        case ka_isp_vyr_value_f32:
            std::memcpy(&word, &values[i], 4);
            break;
        case ka_isp_vyr_value_u32:
        case ka_isp_vyr_value_u16:
        case ka_isp_vyr_value_u8:
        case ka_isp_vyr_value_i64:
        case ka_isp_vyr_value_u64:
            // Only the low 32 bits are kept, so -1 becomes 0xFFFFFFFF, and a u8 value of 300 stays
            // 300.
            word = static_cast<uint32_t>(static_cast<uint64_t>(r));
            break;
        default:
            // Signed types up to 32 bits saturate at the 32-bit limits, not at their own narrower
            // ones.
            word = static_cast<uint32_t>(static_cast<int32_t>(
                std::clamp<int64_t>(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
            break;
        }
        ka_ulo_put_u32(out, word);
    }
}

float ka_isp_vyr_log_interpolate(float x, float x0, float y0, float x1, float y1)
{
    // Equal ends would make the divisor log2(1) = 0.
    if (x0 == x1)
        return y0;
    const float xc = std::max(x, x0);
    // x is held between x0 and x1, so t runs from 0 to 1. The logarithm is of the distance from x0
    // plus 1: for x0 = 1, x1 = 4 and x = 2, t = log2(2) / log2(4) = 0.5, where linear
    // interpolation would give a third.
    const float t = std::log2(std::min(x1, xc) - x0 + 1.0f) / std::log2(x1 - x0 + 1.0f);
    return (1.0f - t) * y0 + t * y1;
}

ka_err ka_isp_vyr_interpolate_axis_a(uint32_t count_a, uint32_t count_b, uint32_t mode, const void *axis_a, float x,
                                     uint32_t value_count, float *block)
{
    if (block == nullptr)
        return ka_err_data;
    // The block is laid out as [b][a][value] and becomes [b][value]. A count_b of 0 still means
    // one row.
    return ReduceAxis(count_a, std::max<uint32_t>(count_b, 1), mode, axis_a, x, value_count, block);
}

ka_err ka_isp_vyr_interpolate_axis_b(uint32_t count_b, uint32_t mode, const void *axis_b, float x, uint32_t value_count,
                                     float *block)
{
    if (block == nullptr)
        return ka_err_data;
    return ReduceAxis(count_b, 1, mode, axis_b, x, value_count, block);
}

// Returns the bytes written, a multiple of 8. The scratch needs room for
// ka_isp_vyr_tuning_scratch_floats floats.
uint32_t ka_isp_vyr_write_tuning_records(const ka_isp_vyr_tuning_item_list *items,
                                         const ka_isp_vyr_tuning_conditions *conditions, uint8_t *write_position,
                                         uint32_t capacity, float *scratch)
{
    if (items == nullptr || conditions == nullptr || write_position == nullptr || scratch == nullptr)
        return 0;
    uint32_t total = 0;        // bytes of the closed records
    uint8_t *record = nullptr; // the open record
    uint32_t bytes = 0;        // of the open record, header included
    uint32_t current_uuid = 1;
    const auto close = [&] {
        if (record == nullptr)
            return;
        // Three values make 8 + 12 = 20 bytes, recorded as 24. The fit check below uses the same
        // rounding, so total never exceeds capacity and capacity - total cannot wrap.
        const uint32_t size = (bytes + 7) / 8 * 8;
        ka_ulo_put_u32(record + 4, size);
        total += size;
        record = nullptr;
    };
    for (uint32_t i = 0; i < std::min(items->count, ka_isp_vyr_tuning_item_max); ++i)
    {
        const ka_isp_vyr_tuning_item_ref &ref = items->items[i];
        if (ref.header == nullptr)
            continue;
        const ka_isp_vyr_tuning_item item = ka_isp_vyr_read_tuning_item(ref.header);
        // Tested before the uuid comparison, so a skipped item does not split the record of the
        // items around it.
        if (Skipped(*conditions, item.uuid))
            continue;
        // The null test makes the first item open a record even when its uuid equals the initial
        // current_uuid.
        if (record == nullptr || item.uuid != current_uuid)
        {
            close();
            // The records closed so far remain valid when no header fits any more.
            if (capacity - total < 8)
                return total;
            record = write_position + total;
            ka_ulo_put_u32(record, item.uuid);
            bytes = 8;
            current_uuid = item.uuid;
        }
        const uint64_t block = ka_isp_vyr_tuning_item_block(item);
        // An item the scratch cannot hold, or whose values would not fit behind the record, contributes nothing.
        if (block > ka_isp_vyr_tuning_scratch_floats ||
            total + (bytes + 4ull * item.value_count + 7) / 8 * 8 > capacity)
            continue;
        const float x_a = ka_isp_vyr_condition_value(conditions, item.selector_a);
        const float x_b = ka_isp_vyr_condition_value(conditions, item.selector_b);
        ka_isp_vyr_values_to_float(item.value_type, static_cast<uint32_t>(block), ref.values, scratch);
        // A failed reduction drops just this item. The record stays open for the next one and, if
        // nothing is added, is closed with its header alone.
        if (ka_isp_vyr_interpolate_axis_a(item.count_a, item.count_b, item.mode_a, ref.axis_a, x_a, item.value_count,
                                          scratch) != ka_err_none ||
            ka_isp_vyr_interpolate_axis_b(item.count_b, item.mode_b, ref.axis_b, x_b, item.value_count, scratch) !=
                ka_err_none)
            continue;
        ka_isp_vyr_values_from_float(item.value_type, item.value_count, scratch, record + bytes);
        // Advances by the unrounded length, so the next item of the record follows without
        // padding.
        bytes += 4u * item.value_count;
    }
    close();
    return total;
}

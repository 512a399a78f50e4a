// Input records prescribed by the ISP tuning: each item of the selected tuning entry is evaluated at the frame's
// conditions along its two axes and written, with the other items of its input id that follow it, as one
// parameter-layer input record {u32 id, u32 size, payload}.
#pragma once

#include "ispctl/ka_isp_vyr_context.h"

#include <cstdint>

struct ka_isp_vyr_tuning_conditions
{
    uint32_t cct;       // kelvin
    float analog_gain;  // exposure 0
    float digital_gain; // exposure 0
    float gain_factor;
    const float *extra_conditions;
    uint32_t extra_condition_count;
    const uint32_t *skip_list; // ids not to write
    uint32_t skip_count;
};

// Interpolation modes of an axis.
enum : uint8_t
{
    ka_isp_vyr_interp_none = 0,
    ka_isp_vyr_interp_linear = 1,
    ka_isp_vyr_interp_nearest = 2,
    ka_isp_vyr_interp_log = 4,
};

// Value types of an item; any other code reads and writes as i32.
enum : uint16_t
{
    ka_isp_vyr_value_i32 = 0,
    ka_isp_vyr_value_i16 = 1,
    ka_isp_vyr_value_i8 = 2,
    ka_isp_vyr_value_i64 = 3,
    ka_isp_vyr_value_f32 = 4,
    ka_isp_vyr_value_u32 = 5,
    ka_isp_vyr_value_u16 = 6,
    ka_isp_vyr_value_u8 = 7,
    ka_isp_vyr_value_u64 = 8,
};

// Bytes written at the write position, a multiple of 8; 0 when the list, conditions, write position or scratch
// (ka_isp_vyr_tuning_scratch_floats floats) is missing. Nothing is written past capacity bytes: an item that does
// not fit contributes nothing, and a record that does not fit is not started.
uint32_t ka_isp_vyr_write_tuning_records(const ka_isp_vyr_tuning_item_list *items,
                                         const ka_isp_vyr_tuning_conditions *conditions, uint8_t *write_position,
                                         uint32_t capacity, float *scratch);

float ka_isp_vyr_condition_value(const ka_isp_vyr_tuning_conditions *conditions, uint32_t selector);
// Reads count values of the type (unaligned, little-endian) into floats.
void ka_isp_vyr_values_to_float(uint32_t value_type, uint32_t count, const void *source, float *destination);
// Writes count values as 4-byte words: f32 as it stands, integer types rounded half away from zero (signed types
// saturate to 32 bits, unsigned ones and the 64-bit types keep the low 32 bits of the rounded value).
void ka_isp_vyr_values_from_float(uint32_t value_type, uint32_t count, const float *values, void *destination);
// Reduces a [b][a][k] block along the first axis at x into [b][k], in place: 0, or 2 for an unknown mode or an
// interpolating mode without points. count_b 0 counts as one row.
ka_err ka_isp_vyr_interpolate_axis_a(uint32_t count_a, uint32_t count_b, uint32_t mode, const void *axis_a, float x,
                                     uint32_t value_count, float *block);
// Reduces a [b][k] block along the second axis at x into [k], in place: 0 or 2.
ka_err ka_isp_vyr_interpolate_axis_b(uint32_t count_b, uint32_t mode, const void *axis_b, float x, uint32_t value_count,
                                     float *block);
float ka_isp_vyr_log_interpolate(float x, float x0, float y0, float x1, float y1);
// Bytes of one value of the type in the tuning binary.
uint32_t ka_isp_vyr_value_width(uint32_t value_type);

// Records of the parsed camera-module characterisation that other libraries read: the general sensor record's
// colour-filter description and the two curve objects built from the sensor's companding record.
#pragma once

#include "imath/ka_ulo_color_order.h"

#include <cstddef>
#include <cstdint>

// The general sensor record. It begins with the colour-filter description that the colour-order routines read,
// so a pointer to it serves as a ka_ulo_cfa_record.
struct ka_cmc_color_filter_record
{
    ka_ulo_cfa_record cfa;
    uint16_t bit_depth; // filled from the older field for record versions below 101
};
static_assert(offsetof(ka_cmc_color_filter_record, cfa) == 0);

// One curve object of the companding record. The compand object has x u32[segment_count + 1], y
// u16[segment_count + 1] and slope u16[segment_count]; the decompand object x u16, y u32 and slope u32 with the
// same counts. Both take enabled, curve_offset and segment_count from the one record.
struct ka_cmc_compand_curve
{
    const void *record; // the source record
    uint8_t enabled;
    int32_t curve_offset;
    uint8_t segment_count;
    const void *x;
    const void *y;
    const void *slope;
};

// The sensor's own decompanding curve (run-time word 13): n knots of u16 companded input and u32 linear output.
// Bytes 0-7 are the record header.
struct direct_cmc_parsed_sensor_decompand
{
    uint8_t header[8];
    uint8_t enabled;
    uint8_t reserved_9;
    uint16_t pedestal;
    uint8_t input_bits;
    uint8_t output_bits;
    uint8_t knot_count;
    uint8_t reserved_15;
    const uint16_t *input_knots;
    const uint32_t *output_knots;
};
static_assert(offsetof(direct_cmc_parsed_sensor_decompand, pedestal) == 10);
static_assert(offsetof(direct_cmc_parsed_sensor_decompand, knot_count) == 14);
static_assert(offsetof(direct_cmc_parsed_sensor_decompand, input_knots) == 16);
static_assert(offsetof(direct_cmc_parsed_sensor_decompand, output_knots) == 24);

// The characterisation's compression curve (word 14): m segments over m + 1 u32 knots, each with a u16 start value
// and a u16 slope with 14 fraction bits.
struct direct_cmc_parsed_pwl_compression
{
    uint8_t header[8];
    uint8_t enabled;
    uint8_t reserved_9[7];
    uint8_t segment_count;
    uint8_t reserved_17[7];
    const uint32_t *knots;
    const uint16_t *segment_start;
    const uint16_t *slope;
};
static_assert(offsetof(direct_cmc_parsed_pwl_compression, segment_count) == 16);
static_assert(offsetof(direct_cmc_parsed_pwl_compression, knots) == 24);
static_assert(offsetof(direct_cmc_parsed_pwl_compression, segment_start) == 32);
static_assert(offsetof(direct_cmc_parsed_pwl_compression, slope) == 40);

// The characterisation's linearization curve (word 19): i32 input knots and u32 output knots.
struct direct_cmc_parsed_linearization
{
    uint8_t header[8];
    uint8_t enabled;
    uint8_t knot_count;
    uint8_t reserved_10[6];
    const int32_t *input_knots;
    const uint32_t *output_knots;
};
static_assert(offsetof(direct_cmc_parsed_linearization, knot_count) == 9);
static_assert(offsetof(direct_cmc_parsed_linearization, input_knots) == 16);
static_assert(offsetof(direct_cmc_parsed_linearization, output_knots) == 24);

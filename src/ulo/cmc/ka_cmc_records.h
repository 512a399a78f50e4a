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

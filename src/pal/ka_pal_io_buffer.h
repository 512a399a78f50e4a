// The precision conversion of one I/O buffer conversion unit, between the run kernel's input and output bit
// depths; shared by io_buffer and io_buffer_1_1.
#pragma once

#include <cstdint>

struct ka_pal_io_buffer_conversion
{
    uint32_t direction; // 1 when the effective input depth is not above the output depth
    uint32_t shift;     // the difference of the effective depths
    uint32_t mask;
    uint32_t maximum;
    uint32_t offset;
};

// in, out: bit depths; fi, fo: the unit's input and output flags (a set flag takes one bit off the depth); mode 1
// adds the offset between the signed and unsigned forms. Shift counts are taken modulo 32.
ka_pal_io_buffer_conversion io_buffer_precision_conversion(int32_t in, int32_t out, uint32_t fi, uint32_t fo,
                                                           uint32_t mode);

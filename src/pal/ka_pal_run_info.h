// Objects that the caller hands the kernels through run-information words.
#pragma once

#include <cstdint>

// The AE weight grid (word 1): width x height weights, row-major; the weights may be absent.
struct ka_pal_ae_weight_grid
{
    uint16_t width;
    uint16_t height;
    const uint8_t *weights;
};

// One byte of an object known only by its layout; 0 for a null object.
inline uint8_t ka_pal_byte_at(const void *object, uint32_t offset)
{
    return object == nullptr ? 0 : static_cast<const uint8_t *>(object)[offset];
}

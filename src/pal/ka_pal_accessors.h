// Typed accessors, one per input structure and one per kernel output, for callers that handle one structure.
#pragma once

#include "pal/ka_pal_registry.h"

#include <cstdint>

// ka_pal_set_<k>_input(address of the input pointer, payload size, payload): 0 after storing the payload address
// when the size is the structure's required size, else 2 with nothing stored.
#define KA_PAL_INPUT_SETTER(slot, id, name, required, size)                                                            \
    uint32_t ka_pal_set_##name##_input(void **input, int32_t payload_size, void *payload);
KA_PAL_INPUT_TABLE(KA_PAL_INPUT_SETTER)
#undef KA_PAL_INPUT_SETTER

// The lens-shading grid's setter under the structure's other name.
inline uint32_t ka_pal_set_lsc_table_input(void **input, int32_t payload_size, void *payload)
{
    return ka_pal_set_shading_table_input(input, payload_size, payload);
}

// ka_pal_alloc_<k>_output(instance uuid, address of the payload pointer, cursor): lays out the kernel's record at
// the cursor (uuid, size, updated = 1), points the payload pointer 24 bytes past it, advances the cursor and
// returns the record size. A uuid that is none of the kernel's instances returns 0 and writes nothing, since the
// buffer's readers expect each uuid with its own record size. The caller provides room for the record.
#define KA_PAL_OUTPUT_ALLOCATOR(name, kind, pac, size, sa_size, sa_uuid, uuid_list, arg_list)                          \
    int64_t ka_pal_alloc_##name##_output(uint32_t uuid, void **payload, uint8_t **cursor);
KA_PAL_KERNEL_TABLE(KA_PAL_OUTPUT_ALLOCATOR)
#undef KA_PAL_OUTPUT_ALLOCATOR

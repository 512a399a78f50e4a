/*
 * Stores input pointers after a size check and lays out output records at a moving cursor. Each
 * generated function resolves its name to a registry row and calls a shared helper, so the checks
 * exist once. Successive allocations through one cursor place their records back to back.
 */
#include "pal/ka_pal_accessors.h"

#include "cipr/ka_err.h"
#include "pal/ka_pal_record.h"

namespace
{

uint32_t set_input(void **input, int32_t payload_size, void *payload, uint32_t required)
{
    // The sign is tested first because the cast would turn -1 into 4294967295, which must not be
    // compared as a real size.
    if (payload_size < 0 || static_cast<uint32_t>(payload_size) != required)
    {
        return ka_err_data;
    }
    *input = payload;
    return ka_err_none;
}

int64_t alloc_output(size_t kernel, uint32_t uuid, void **payload, uint8_t **cursor)
{
    const int32_t slot = ka_pal_record_slot(uuid);
    // A negative slot has to be ruled out before it indexes the rows.
    if (slot < 0 || ka_pal_record_rows[slot].kernel != kernel)
    {
        return 0;
    }
    const uint32_t size = ka_pal_kernel_rows[kernel].record_size;
    uint8_t *p = *cursor;
    ka_pal_write_record_header(p, uuid, size);
    *payload = p + ka_pal_record_header_size;
    *cursor = p + size;
    // The size includes the 24-byte header, so it equals the cursor's advance, not the payload's
    // length.
    return size;
}

} // namespace

#define KA_PAL_INPUT_SETTER(name, structure, validator, defaults, setter)                                              \
    uint32_t setter(void **input, int32_t payload_size, void *payload)                                                 \
    {                                                                                                                  \
        return set_input(input, payload_size, payload, ka_pal_input_rows[ka_pal_input_of(#name)].required_size);       \
    }
KA_PAL_INPUT_NAMES(KA_PAL_INPUT_SETTER)
#undef KA_PAL_INPUT_SETTER

#define KA_PAL_OUTPUT_ALLOCATOR(name, compute, defaults, disabled, alloc)                                              \
    int64_t alloc(uint32_t uuid, void **payload, uint8_t **cursor)                                                     \
    {                                                                                                                  \
        return alloc_output(ka_pal_kernel_of(#name), uuid, payload, cursor);                                           \
    }
KA_PAL_KERNEL_NAMES(KA_PAL_OUTPUT_ALLOCATOR)
#undef KA_PAL_OUTPUT_ALLOCATOR

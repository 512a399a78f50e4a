/*
 * Keeps the slot table through which inputs are found. A context starts with its slots aimed at
 * its own embedded structures, and accepted inputs then replace single entries. The blob walk
 * feeds the single-input setter, so both ways in share the same id and size checks. Because
 * addresses alone are stored, a payload must outlive the computations that use it.
 */
#include "pal/ka_pal_context.h"

#include "cipr/ka_err.h"

#include <cstring>

namespace
{

consteval bool embedded_back_to_back()
{
    uint64_t expected = 0;
    for (size_t slot = 0; slot < ka_pal_input_count; ++slot)
    {
        // Padding before a structure makes its offset exceed the running sum, which stops the
        // build.
        if (ka_pal_input_offsets[slot] != expected)
        {
            return false;
        }
        expected += ka_pal_input_rows[slot].structure_size;
    }
    return true;
}

static_assert(embedded_back_to_back(), "the input structures follow each other without gaps");
static_assert(offsetof(ka_pal_context, input_ptr) == ka_pal_input_structures_size,
              "the input table follows the last structure");

constexpr uint32_t record_header_size = 8;

} // namespace

void ka_pal_init_input_table(ka_pal_context *context)
{
    uint8_t *base = reinterpret_cast<uint8_t *>(context);
    for (uint32_t slot = 0; slot < ka_pal_input_count; ++slot)
    {
        context->input_ptr[slot] = base + ka_pal_input_offsets[slot];
    }
}

uint32_t ka_pal_set_input(ka_pal_context *context, int32_t id, int32_t size, void *payload)
{
    // Negative ids are refused before the cast would turn them into large unsigned ones.
    const int32_t slot = id < 0 ? -1 : ka_pal_input_slot(static_cast<uint32_t>(id));
    if (slot < 0)
    {
        return ka_err_nomemory;
    }
    if (size < 0 || static_cast<uint32_t>(size) != ka_pal_input_rows[slot].required_size)
    {
        return ka_err_data;
    }
    context->input_ptr[slot] = payload;
    return ka_err_none;
}

uint32_t ka_pal_set_input_records(ka_pal_context *context, void *blob, uint32_t size)
{
    uint8_t *data = static_cast<uint8_t *>(blob);
    if (data == nullptr)
    {
        return ka_err_none;
    }
    // 64 bits wide, so rounding up near the top of the 32-bit range cannot wrap and restart the
    // walk.
    uint64_t at = 0;
    while (at < size)
    {
        if (size - at < record_header_size)
        {
            return ka_err_corrupted;
        }
        uint32_t id = 0;
        uint32_t record_size = 0;
        std::memcpy(&id, data + at, sizeof(id));
        std::memcpy(&record_size, data + at + 4, sizeof(record_size));
        if (record_size < record_header_size || record_size > size - at)
        {
            return ka_err_corrupted;
        }
        ka_pal_set_input(context, static_cast<int32_t>(id), static_cast<int32_t>(record_size - record_header_size),
                         data + at + record_header_size);
        // A record of 13 bytes carries 5 of payload and moves the walk by 16. The last record may
        // omit its padding.
        at += (static_cast<uint64_t>(record_size) + 7) / 8 * 8;
    }
    return ka_err_none;
}

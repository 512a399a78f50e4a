/*
 * Lays kernel records into a parameter buffer back to back: each gets its header written, its
 * payload address stored in the context and the cursor moved past it. A single uuid and the whole
 * catalogue go through the same per-slot step. The checked forms test the remaining room first, so
 * a refusal leaves buffer, context and cursor as they were.
 */
#include "pal/ka_pal_record.h"

#include "cipr/ka_err.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_record_layouts.h"

namespace
{

bool fits(const uint8_t *cursor, const uint8_t *end, uint64_t size)
{
    // The order test comes before the subtraction, so the difference cast to unsigned is never
    // negative.
    return cursor != nullptr && end != nullptr && cursor <= end && static_cast<uint64_t>(end - cursor) >= size;
}

void lay_out(ka_pal_context *context, uint8_t **cursor, uint32_t slot)
{
    const ka_pal_record_row &row = ka_pal_record_rows[slot];
    uint8_t *p = *cursor;
    ka_pal_write_record_header(p, row.uuid, row.size);
    // The row size counts the header: a 64-byte record at p has its payload at p + 24 and its
    // successor at p + 64.
    context->output_ptr[slot] = p + ka_pal_record_header_size;
    *cursor = p + row.size;
}

} // namespace

uint32_t ka_pal_get_full_buffer_size()
{
    return ka_pal_complete_buffer_size;
}

uint32_t ka_pal_get_record_size(int32_t uuid)
{
    // A negative uuid would become a large unsigned key in the cast, so it gets slot -1 first.
    const int32_t slot = uuid < 0 ? -1 : ka_pal_record_slot(static_cast<uint32_t>(uuid));
    return slot < 0 ? 0 : ka_pal_record_rows[slot].size;
}

void ka_pal_layout_record(ka_pal_context *context, uint8_t **cursor, int32_t uuid)
{
    const int32_t slot = uuid < 0 ? -1 : ka_pal_record_slot(static_cast<uint32_t>(uuid));
    if (slot >= 0)
    {
        lay_out(context, cursor, static_cast<uint32_t>(slot));
    }
}

void ka_pal_layout_all_records(ka_pal_context *context, uint8_t **cursor)
{
    for (uint32_t slot = 0; slot < ka_pal_record_count; ++slot)
    {
        lay_out(context, cursor, slot);
    }
}

uint32_t ka_pal_layout_record_checked(ka_pal_context *context, uint8_t **cursor, const uint8_t *end, int32_t uuid)
{
    const uint32_t size = ka_pal_get_record_size(uuid);
    if (size == 0)
    {
        return ka_err_none;
    }
    if (!fits(*cursor, end, size))
    {
        return ka_err_corrupted;
    }
    ka_pal_layout_record(context, cursor, uuid);
    return ka_err_none;
}

uint32_t ka_pal_layout_all_records_checked(ka_pal_context *context, uint8_t **cursor, const uint8_t *end)
{
    if (!fits(*cursor, end, ka_pal_complete_buffer_size))
    {
        return ka_err_corrupted;
    }
    ka_pal_layout_all_records(context, cursor);
    return ka_err_none;
}

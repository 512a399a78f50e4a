/*
 * Looks up records in a statistics buffer by walking their headers from the start, since a
 * record's position follows only from the sizes before it. The plain search accepts whatever size
 * fits the buffer, the decoders' search adds the exact-size rule, and the presence query repeats
 * the plain search per kind. The pointers returned lead into the caller's buffer.
 */
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "ulo/core/ka_ulo_bytes.h"

const uint8_t *ka_isp_vyr_find_stats_record(const ka_binary_data *buffer, uint32_t id)
{
    if (buffer == nullptr || buffer->data == nullptr)
        return nullptr;
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer->data);
    const uint32_t total = buffer->size;
    uint32_t offset = 0;
    // A step that would reach total is refused below, so offset never passes total and this
    // unsigned difference cannot wrap.
    while (total - offset >= sizeof(ka_isp_vyr_stats_record))
    {
        const uint32_t size = ka_ulo_get_u32(bytes + offset + offsetof(ka_isp_vyr_stats_record, size));
        if (size < sizeof(ka_isp_vyr_stats_record) || size > total - offset)
            return nullptr;
        if (ka_ulo_get_u32(bytes + offset + offsetof(ka_isp_vyr_stats_record, id)) == id)
            return bytes + offset;
        // Stepped in 64 bits: a size near 2^32 raised to a multiple of 8 would wrap.
        const uint64_t next = static_cast<uint64_t>(offset) + ((static_cast<uint64_t>(size) + 7) & ~uint64_t{7});
        if (next >= total)
            return nullptr;
        offset = static_cast<uint32_t>(next);
    }
    return nullptr;
}

const uint8_t *ka_isp_vyr_find_decoder_record(const ka_isp_vyr_context *context, const ka_binary_data *buffer,
                                              uint32_t id, uint32_t exact_size)
{
    if (context == nullptr || context->stats_state == nullptr || buffer == nullptr || buffer->data == nullptr ||
        buffer->size == 0)
        return nullptr;
    const uint8_t *record = ka_isp_vyr_find_stats_record(buffer, id);
    // Only the first record of the kind counts: with a wrong size there, no later one is tried.
    if (record == nullptr || ka_ulo_get_u32(record + 4) != exact_size)
        return nullptr;
    return record;
}

ka_err ka_isp_vyr_query_stats(const ka_isp_vyr_context *context, const ka_binary_data *buffer,
                              ka_isp_vyr_stats_presence *presence)
{
    if (context == nullptr || buffer == nullptr || presence == nullptr)
        return ka_err_argument;
    static constexpr uint32_t kOrder[8] = {102, 101, 103, 104, 106, 107, 108, 105};
    // The flags are filled as one run of bytes, so kOrder must follow the order of the struct's
    // fields.
    uint8_t *flags = &presence->rgbs;
    static_assert(sizeof(ka_isp_vyr_stats_presence) == 8);
    for (uint32_t i = 0; i < 8; ++i)
        flags[i] = ka_isp_vyr_find_stats_record(buffer, kOrder[i]) != nullptr ? 1 : 0;
    return ka_err_none;
}

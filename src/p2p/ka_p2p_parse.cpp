// Parameter-buffer parser: indexes every record of a frame's buffer and maps the known ones into the table.
#include "p2p/ka_p2p.h"

#include "p2p/ka_p2p_tables.h"

#include <algorithm>
#include <cstring>

namespace
{

const ka_p2p_param_entry *find_entry(uint32_t uuid)
{
    const ka_p2p_param_entry *end = ka_p2p_param_entries + KA_P2P_N_PARAM_UUIDS;
    const ka_p2p_param_entry *it = std::lower_bound(ka_p2p_param_entries, end, uuid,
                                                    [](const ka_p2p_param_entry &e, uint32_t u) { return e.uuid < u; });
    return it != end && it->uuid == uuid ? it : nullptr;
}

uint32_t read_u32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

int32_t ka_p2p_param_slot(ka_p2p_platform platform, uint32_t uuid, uint32_t *payload_size)
{
    const ka_p2p_param_entry *e = find_entry(uuid);
    if (!e)
        return -1;
    if (payload_size)
        *payload_size = e->payload_size;
    if (uuid == KA_P2P_STRM_CROP_PSA_UUID && platform != KA_P2P_PLATFORM_ZEB6)
        return KA_P2P_STRM_CROP_PSA_SLOT;
    return e->slot;
}

bool ka_p2p_param_uuid_at(uint32_t index, uint32_t *uuid, uint32_t *payload_size)
{
    if (index >= KA_P2P_N_PARAM_UUIDS)
        return false;
    if (uuid)
        *uuid = ka_p2p_param_entries[index].uuid;
    if (payload_size)
        *payload_size = ka_p2p_param_entries[index].payload_size;
    return true;
}

ka_err ka_p2p_store_parameter_record(const ka_p2p_handle *handle, uint32_t uuid, const uint8_t *payload,
                                     uint32_t payload_size, ka_p2p_param_table *params)
{
    if (!handle || !params)
        return ka_err_argument;
    uint32_t expected = 0;
    const int32_t slot = ka_p2p_param_slot(handle->platform, uuid, &expected);
    if (slot < 0)
        return ka_err_none;
    if (payload_size != expected)
        return ka_err_corrupted;
    params->slots[slot] = payload;
    return ka_err_none;
}

ka_err ka_p2p_parse(ka_p2p_handle *handle, const ka_p2p_param_buffer *buffer, void *work_buffer)
{
    if (!handle || !buffer)
        return ka_err_argument;
    handle->work_buffer = work_buffer;
    std::memset(&handle->params, 0, sizeof handle->params);
    std::memset(&handle->records, 0, sizeof handle->records);
    if (buffer->size == 0)
        return ka_err_none;
    if (!buffer->data)
        return ka_err_argument;

    const auto *base = static_cast<const uint8_t *>(buffer->data);
    const uint64_t total = buffer->size;
    uint64_t offset = 0;
    ka_err status = ka_err_none;
    while (offset < total)
    {
        // A header that does not fit is as corrupt as a size that reaches past the end.
        if (total - offset < KA_P2P_RECORD_HEADER_SIZE)
            return ka_err_corrupted;
        const uint8_t *header = base + offset;
        const uint32_t uuid = read_u32(header);
        const int32_t size = static_cast<int32_t>(read_u32(header + 4));
        if (size < static_cast<int32_t>(KA_P2P_RECORD_HEADER_SIZE) || offset + static_cast<uint64_t>(size) > total)
            return ka_err_corrupted;
        ka_p2p_record_index &index = handle->records;
        if (index.count >= KA_P2P_MAX_RECORDS)
            return ka_err_nomemory;
        index.entries[index.count++] = {header, header + KA_P2P_RECORD_HEADER_SIZE};
        if (uuid != KA_P2P_DEBUG_INFO_UUID &&
            ka_p2p_store_parameter_record(handle, uuid, header + KA_P2P_RECORD_HEADER_SIZE,
                                          static_cast<uint32_t>(size) - KA_P2P_RECORD_HEADER_SIZE,
                                          &handle->params) != ka_err_none)
            status = ka_err_argument;
        offset += static_cast<uint32_t>(size);
    }
    return status;
}

const ka_p2p_record_entry *ka_p2p_find_param_record(const ka_p2p_record_index *records, uint32_t uuid)
{
    if (!records)
        return nullptr;
    const uint32_t count = std::min(records->count, KA_P2P_MAX_RECORDS);
    for (uint32_t i = 0; i < count; ++i)
        if (read_u32(records->entries[i].header) == uuid)
            return &records->entries[i];
    return nullptr;
}

uint8_t ka_p2p_record_enable(const ka_p2p_record_entry *record)
{
    return record && record->header ? record->header[KA_P2P_RECORD_ENABLE_OFFSET] : 0;
}

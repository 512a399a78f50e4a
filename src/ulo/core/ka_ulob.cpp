/*
 * Steps through the records of a tuning binary and hands each one to a callback. The lookup by id
 * is a walk whose callback copies the first match and stops. The trailer reader relies on the
 * record bounds the walk has checked, and the pair accessor on the trailer it fills. Records and
 * trailers point into the caller's binary, which must outlive them.
 */
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"

namespace
{
struct FindContext
{
    uint16_t id;
    ka_ulob_record *out;
};

ka_err VisitFind(void *context, const ka_ulob_record *record)
{
    auto *find = static_cast<FindContext *>(context);
    if (record->id != find->id)
        return ka_err_none;
    *find->out = *record;
    // A non-zero code stops the walk, so the first of several records with one id wins.
    // ka_ulob_find_record turns this code back into success.
    return ka_err_end;
}
} // namespace

ka_err ka_ulob_walk(const ka_binary_data *binary, ka_ulob_visit_fn visit, void *context)
{
    if (binary == nullptr || binary->data == nullptr || visit == nullptr || binary->size < ka_mkn_header_size)
        return ka_err_argument;
    const uint8_t *p = static_cast<const uint8_t *>(binary->data);
    const uint32_t total = ka_ulo_get_u32(p + 4);
    // The header's total sets the end of the walk; bytes of the buffer behind it are ignored.
    if (total < ka_mkn_header_size || total > binary->size)
        return ka_err_corrupted;
    for (uint32_t offset = ka_mkn_header_size; offset < total;)
    {
        if (total - offset < ka_mkn_record_header_size)
            return ka_err_corrupted;
        const uint32_t size = ka_ulo_get_u32(p + offset);
        // A size of 0 would keep the loop at the same offset for good. Comparing with the space
        // left, not offset + size, avoids a 32-bit wrap for huge sizes.
        if (size < ka_mkn_record_header_size || size > total - offset)
            return ka_err_corrupted;
        const ka_ulob_record record{offset,    size, p[offset + 4], p[offset + 5], ka_ulo_get_u16(p + offset + 6),
                                    p + offset};
        const ka_err r = visit(context, &record);
        if (r != ka_err_none)
            return r;
        offset += size;
    }
    return ka_err_none;
}

ka_err ka_ulob_find_record(const ka_binary_data *binary, uint16_t id, ka_ulob_record *out)
{
    if (out == nullptr)
        return ka_err_argument;
    FindContext find{id, out};
    const ka_err r = ka_ulob_walk(binary, VisitFind, &find);
    if (r == ka_err_end)
        return ka_err_none;
    return r == ka_err_none ? ka_err_not_found : r;
}

ka_err ka_ulob_read_trailer(const ka_ulob_record *record, ka_ulob_trailer *out)
{
    constexpr uint32_t kTrailer = 8;
    if (record == nullptr || record->record == nullptr || out == nullptr ||
        record->size < ka_mkn_record_header_size + kTrailer)
        return ka_err_argument;
    const uint8_t *payload = record->record + ka_mkn_record_header_size;
    // The trailer fills the record's last 8 bytes. A 40-byte record leaves 40 - 8 - 8 = 24 bytes
    // here; with two pairs, 16 of them are the table and 8 are data.
    const uint32_t payload_area = record->size - ka_mkn_record_header_size - kTrailer;
    const uint32_t checksum = ka_ulo_get_u32(payload + payload_area);
    const uint32_t pairs = ka_ulo_get_u32(payload + payload_area + 4);
    // The pair table must lie inside the record, behind its header.
    if (pairs > payload_area / 8)
        return ka_err_argument;
    const uint32_t data_size = payload_area - pairs * 8;
    *out = {checksum, pairs, payload + data_size, data_size};
    if (checksum != 0 && ka_mkn_word_sum(payload, data_size) != checksum)
        return ka_err_corrupted;
    return ka_err_none;
}

ka_ulob_relocation_pair ka_ulob_trailer_pair(const ka_ulob_trailer *trailer, uint32_t index)
{
    if (trailer == nullptr || trailer->pairs == nullptr || index >= trailer->pair_count)
        return {0, 0};
    const uint8_t *p = trailer->pairs + static_cast<uint64_t>(index) * 8;
    return {ka_ulo_get_u32(p), ka_ulo_get_u32(p + 4)};
}

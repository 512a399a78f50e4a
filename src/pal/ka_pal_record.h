// The 24-byte header in front of every kernel record of a parameter record buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ka_pal_record_header
{
    uint32_t uuid;
    int32_t size; // header included
    uint8_t updated;
    uint8_t enable;
    uint8_t reserved0[2];
    uint32_t time_since_update;
    uint16_t width;
    uint16_t height;
    uint8_t reserved1[4];
};
static_assert(sizeof(ka_pal_record_header) == 24);
static_assert(offsetof(ka_pal_record_header, updated) == 8 && offsetof(ka_pal_record_header, enable) == 9 &&
              offsetof(ka_pal_record_header, time_since_update) == 12 && offsetof(ka_pal_record_header, width) == 16 &&
              offsetof(ka_pal_record_header, height) == 18);

// Lays out one record at p: uuid, size and updated = 1, the only header bytes a layout writes, so that what an
// earlier run left in the other header bytes and in the payload stays in place.
inline void ka_pal_write_record_header(uint8_t *p, uint32_t uuid, uint32_t size)
{
    std::memcpy(p + offsetof(ka_pal_record_header, uuid), &uuid, sizeof(uuid));
    std::memcpy(p + offsetof(ka_pal_record_header, size), &size, sizeof(size));
    p[offsetof(ka_pal_record_header, updated)] = 1;
}

struct ka_pal_context;

// Size of the complete buffer: all 381 records in catalogue order, 10,300,720 bytes.
uint32_t ka_pal_get_full_buffer_size();
// Record size of a uuid, header included; 0 for a uuid outside the catalogue.
uint32_t ka_pal_get_record_size(int32_t uuid);

// Lays out one record of the uuid at the cursor: writes uuid, size and updated, points the uuid's output pointer
// at its payload and advances the cursor by the record size. A uuid outside the catalogue changes nothing. The
// caller provides room for the record (ka_pal_get_record_size); ka_pal_layout_record_checked is the bounded form.
void ka_pal_layout_record(ka_pal_context *context, uint8_t **cursor, int32_t uuid);
// All 381 records in catalogue order; the caller provides ka_pal_get_full_buffer_size bytes.
void ka_pal_layout_all_records(ka_pal_context *context, uint8_t **cursor);

// The same layouts against the end of the caller's buffer: 8 with nothing written when the records would not fit
// between the cursor and end, else 0 (also for a uuid outside the catalogue, which lays out nothing).
uint32_t ka_pal_layout_record_checked(ka_pal_context *context, uint8_t **cursor, const uint8_t *end, int32_t uuid);
uint32_t ka_pal_layout_all_records_checked(ka_pal_context *context, uint8_t **cursor, const uint8_t *end);

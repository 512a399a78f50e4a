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

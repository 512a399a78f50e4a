// The transform's walk over the completion ring the driver shares, over any ring contents and start index:
// it stops, never reads outside the 32 records, and files no more than one lap.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <platform/sync.h>

#include "cipr/ka_cipr_device.h"
#include "mft/psyseventring.h"
#include "psys_fuzz.h"

namespace
{
std::vector<uint8_t> Ring(uint32_t start, const std::vector<std::array<uint64_t, 3>> &records, uint32_t first)
{
    std::vector<uint8_t> seed(4 + PSYS_EVENT_RING_ENTRIES * PSYS_EVENT_RING_RECORD_SIZE, 0);
    std::memcpy(seed.data(), &start, 4);
    for (size_t i = 0; i < records.size(); ++i)
    {
        uint8_t *record = seed.data() + 4 + ((first + i) % PSYS_EVENT_RING_ENTRIES) * PSYS_EVENT_RING_RECORD_SIZE;
        const uint32_t valid = 1;
        std::memcpy(record + 16, &records[i][0], 8);
        std::memcpy(record + 24, &records[i][1], 8);
        std::memcpy(record + 48, &records[i][2], 8);
        std::memcpy(record + 72, &valid, 4);
    }
    return seed;
}

// Records of {token, command reference, semaphore}: a start, a frame and a stop; a full ring; a record the driver
// has not finished.
std::vector<std::vector<uint8_t>> Seeds()
{
    std::vector<std::array<uint64_t, 3>> full;
    for (uint64_t i = 0; i < PSYS_EVENT_RING_ENTRIES; ++i)
        full.push_back({i, i + 1, 1});
    return {Ring(1, {{32, 1, 1}, {0, 2, 1}, {33, 3, 1}}, 1), Ring(31, full, 0), Ring(1, {{7, 0, 1}}, 1)};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    psys_fuzz::WriteSeedsIfAsked(Seeds(), "ring_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t next = 0;
    std::memcpy(&next, data, 4);
    std::vector<uint8_t> ring(PSYS_EVENT_RING_ENTRIES * PSYS_EVENT_RING_RECORD_SIZE, 0);
    std::memcpy(ring.data(), data + 4, std::min(ring.size(), size - 4));
    // Records that name a semaphore name this one, so that a release reaches a real object.
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 64, nullptr);
    const uint64_t handle = reinterpret_cast<uintptr_t>(semaphore);
    for (uint32_t i = 0; i < PSYS_EVENT_RING_ENTRIES; ++i)
    {
        uint8_t *record = ring.data() + i * PSYS_EVENT_RING_RECORD_SIZE;
        if (record[48] != 0)
            std::memcpy(record + 48, &handle, 8);
        else
            std::memset(record + 48, 0, 8);
    }
    uint32_t taken = PsysEventRingWalk(ring.data(), PSYS_EVENT_RING_ENTRIES, &next);
    if (taken > PSYS_EVENT_RING_ENTRIES || next >= PSYS_EVENT_RING_ENTRIES)
        __builtin_trap();
    while (ka_cipr_event_map_take(ka_cipr_get_event_map(), handle) != KA_CIPR_EVENT_MAP_EMPTY)
        ;
    CloseHandle(semaphore);
    return 0;
}

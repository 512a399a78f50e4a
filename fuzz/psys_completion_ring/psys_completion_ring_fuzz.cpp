// The transform's walk over the completion ring the driver shares, over any ring contents and start index:
// it stops, never reads outside the 32 records, and files no more than one lap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <platform/sync.h>

#include "cipr/ka_cipr_device.h"
#include "mft/psyseventring.h"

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

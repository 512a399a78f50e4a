// The walk over the PSYS completion ring: what it files, releases and clears, and where it stops.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <platform/sync.h>

#include "cipr/ka_cipr_device.h"
#include "mft/psyseventring.h"

namespace
{
struct Record
{
    uint32_t index;
    uint32_t valid;
    uint64_t reference;
    bool semaphore;
    uint64_t token;
};

void Write(std::vector<uint8_t> &ring, const Record &r, HANDLE semaphore)
{
    uint8_t *record = ring.data() + r.index * PSYS_EVENT_RING_RECORD_SIZE;
    uint64_t handle = r.semaphore ? reinterpret_cast<uintptr_t>(semaphore) : 0;
    std::memcpy(record + 16, &r.token, 8);
    std::memcpy(record + 24, &r.reference, 8);
    std::memcpy(record + 48, &handle, 8);
    std::memcpy(record + 72, &r.valid, 4);
}

uint32_t Valid(const std::vector<uint8_t> &ring, uint32_t index)
{
    uint32_t valid = 0;
    std::memcpy(&valid, ring.data() + index * PSYS_EVENT_RING_RECORD_SIZE + 72, 4);
    return valid;
}

struct Case
{
    const char *name;
    uint32_t start;
    std::vector<Record> records;
    uint32_t taken;
    uint32_t next;
};

class PsysEventRing : public testing::TestWithParam<Case>
{
};

TEST_P(PsysEventRing, FilesReleasesClearsAndAdvances)
{
    const Case &c = GetParam();
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 64, nullptr);
    std::vector<uint8_t> ring(PSYS_EVENT_RING_ENTRIES * PSYS_EVENT_RING_RECORD_SIZE, 0);
    for (const Record &r : c.records)
        Write(ring, r, semaphore);
    uint32_t next = c.start;
    EXPECT_EQ(PsysEventRingWalk(ring.data(), PSYS_EVENT_RING_ENTRIES, &next), c.taken);
    EXPECT_EQ(next, c.next);
    // Each record taken left its token, in ring order, and one release of the semaphore.
    for (uint32_t i = 0; i < c.taken; ++i)
    {
        EXPECT_EQ(ka_cipr_event_map_take(ka_cipr_get_event_map(), reinterpret_cast<uintptr_t>(semaphore)),
                  c.records[i].token);
        EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
        EXPECT_EQ(Valid(ring, c.records[i].index), 0u);
    }
    EXPECT_EQ(ka_cipr_event_map_take(ka_cipr_get_event_map(), reinterpret_cast<uintptr_t>(semaphore)),
              KA_CIPR_EVENT_MAP_EMPTY);
    EXPECT_NE(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    CloseHandle(semaphore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PsysEventRing,
    testing::Values(Case{"empty", 1, {}, 0, 1},
                    Case{"two in order", 1, {{1, 1, 7, true, 32}, {2, 1, 8, true, 0}}, 2, 3},
                    Case{"wraps modulo 32", 31, {{31, 1, 1, true, 4}, {0, 1, 2, true, 5}}, 2, 1},
                    Case{"stops before a record without reference", 1, {{1, 1, 3, true, 9}, {2, 1, 0, true, 10}}, 1, 2},
                    Case{"stops before a record without semaphore", 5, {{5, 1, 3, false, 9}}, 0, 5}),
    [](const testing::TestParamInfo<Case> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(PsysEventRingWalk, ARingShorterThan32EntriesIsNotWalked)
{
    std::vector<uint8_t> ring(32 * PSYS_EVENT_RING_RECORD_SIZE, 0);
    uint32_t next = 1;
    EXPECT_EQ(PsysEventRingWalk(ring.data(), 31, &next), 0u);
    EXPECT_EQ(PsysEventRingWalk(nullptr, 32, &next), 0u);
}
} // namespace

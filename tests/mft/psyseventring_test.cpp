// The walk over the PSYS completion ring: what it files, releases and clears, and where it stops. The ring gives
// token and reference only; what is released is what the host queued.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <platform/sync.h>

#include "cipr/ka_cipr_command_table.h"
#include "cipr/ka_cipr_device.h"
#include "mft/psyseventring.h"

namespace
{
// Describes one completion from both sides: what the ring record contains, and whether the host
// has a matching command queued.
struct Record
{
    uint32_t index;
    uint32_t valid;
    // Zero in a record marked valid stands for one that is only half written: the walk consumes it
    // but files nothing.
    uint64_t reference;
    // Chooses whether the ring's own semaphore word is filled or zero; the release must not depend
    // on it.
    bool semaphore;
    uint64_t token;
    bool queued = true; // the host queued a command under the token's word
    bool taken = true;  // the walk releases the host's semaphore for it
};

// Fields are copied bytewise to their offsets: token at 16, reference at 24, semaphore at 48 and
// the valid word at 72.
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

// The walk begins at start, must report taken records consumed, and must leave its index at next.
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
    // The command table is shared by the whole process, so entries left by another test could
    // match these tokens.
    ka_cipr_command_table_clear();
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 64, nullptr);
    HANDLE foreign = CreateSemaphoreW(nullptr, 0, 64, nullptr);
    const uint64_t handle = reinterpret_cast<uintptr_t>(semaphore);
    std::vector<uint8_t> ring(PSYS_EVENT_RING_ENTRIES * PSYS_EVENT_RING_RECORD_SIZE, 0);
    for (const Record &r : c.records)
    {
        // The ring's semaphore word is the device's: a foreign handle there must never be released.
        Write(ring, r, foreign);
        // All commands of a case share one wait object, so their tokens queue under a single key
        // and their order can be checked.
        const ka_cipr_queued_command command{handle, 0};
        if (r.queued)
        {
            // The table is keyed by the low 32 bits of the token: 0x0000002A00000011 is queued
            // under 0x11, yet the full value must come back from the event map.
            ASSERT_TRUE(ka_cipr_command_table_add(static_cast<uint32_t>(r.token), &command));
        }
    }
    uint32_t next = c.start;
    EXPECT_EQ(PsysEventRingWalk(ring.data(), PSYS_EVENT_RING_ENTRIES, &next), c.taken);
    EXPECT_EQ(next, c.next);
    // Each record consumed is cleared; each known one left its token unchanged, in ring order, and one release.
    for (uint32_t i = 0; i < c.taken; ++i)
    {
        EXPECT_EQ(Valid(ring, c.records[i].index), 0u);
        // Half-written and unknown records count as consumed and are cleared, but leave neither a
        // token nor a release to collect.
        if (!c.records[i].taken)
            continue;
        EXPECT_EQ(ka_cipr_event_map_take(ka_cipr_get_event_map(), handle), c.records[i].token);
        // With a zero timeout this only succeeds if a release has already happened, and it uses
        // that release up.
        EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    }
    // Everything expected has been collected by now, so a leftover token or semaphore count would
    // mean a record was filed or released twice.
    EXPECT_EQ(ka_cipr_event_map_take(ka_cipr_get_event_map(), handle), KA_CIPR_EVENT_MAP_EMPTY);
    EXPECT_NE(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_NE(WaitForSingleObject(foreign, 0), WAIT_OBJECT_0);
    ka_cipr_command_table_clear();
    CloseHandle(semaphore);
    CloseHandle(foreign);
}

// In the wrapping case the walk starts at 31, takes records 31 and 0, and ends at 1. In the
// half-written case it consumes three records from 1 and ends at 4, but only tokens 9 and 11 are
// filed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PsysEventRing,
    testing::Values(
        Case{"empty", 1, {}, 0, 1}, Case{"two in order", 1, {{1, 1, 7, true, 32}, {2, 1, 8, true, 33}}, 2, 3},
        Case{"wraps modulo 32", 31, {{31, 1, 1, true, 4}, {0, 1, 2, true, 5}}, 2, 1},
        Case{"error word in the high half filed unchanged", 3, {{3, 1, 1, true, 0x0000002A00000011ull}}, 1, 4},
        Case{"half-written record consumed, walk goes on",
             1,
             {{1, 1, 3, true, 9}, {2, 1, 0, true, 10, true, false}, {3, 1, 4, true, 11}},
             3,
             4},
        Case{"unknown token consumed without a release",
             5,
             {{5, 1, 3, true, 77, false, false}, {6, 1, 4, true, 78}},
             2,
             7},
        Case{"ring without a semaphore word still reaches the host's", 5, {{5, 1, 3, false, 9}}, 1, 6},
        Case{"stops at a record not yet valid", 1, {{1, 1, 3, true, 9}, {2, 0, 4, true, 10, true, false}}, 1, 2}),
    [](const testing::TestParamInfo<Case> &info) {
        // Test names may hold only letters, digits and underscores, so "wraps modulo 32" becomes
        // "wraps_modulo_32". Two case names must not become equal this way.
        std::string name = info.param.name;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(PsysCommandTable, PrefersTheDevicesHintAmongOneWordAndDropsDestroyed)
{
    ka_cipr_command_table_clear();
    const ka_cipr_queued_command a{100, 1}, b{200, 2};
    ASSERT_TRUE(ka_cipr_command_table_add(7, &a));
    ASSERT_TRUE(ka_cipr_command_table_add(7, &b));
    ka_cipr_queued_command out{};
    // The high half of the token is ignored in the lookup, and the hint 200 picks b although a was
    // queued first.
    EXPECT_TRUE(ka_cipr_command_table_take(0xFFFF000000000007ull, 200, &out));
    EXPECT_EQ(out.host_command, 2u);
    // No entry has wait object 999, so the take falls back to the host command still queued under
    // the word.
    EXPECT_TRUE(ka_cipr_command_table_take(7, 999, &out));
    EXPECT_EQ(out.host_command, 1u);
    EXPECT_FALSE(ka_cipr_command_table_take(7, 0, &out));
    ASSERT_TRUE(ka_cipr_command_table_add(8, &a));
    // Removal names both the word and the wait object.
    ka_cipr_command_table_remove(8, 100);
    EXPECT_EQ(ka_cipr_command_table_size(), 0u);
}

TEST(PsysCommandTable, ACallersCommandIsMatchedOnlyByItsWaitObjectAndNeverBeforeTheHosts)
{
    ka_cipr_command_table_clear();
    ka_cipr_event_map *caller = ka_cipr_event_map_create();
    ASSERT_NE(caller, nullptr);
    // An entry without an owner belongs to the host. Both theirs and host use wait object 300,
    // while older differs, so each take below shows which rule decided.
    const ka_cipr_queued_command theirs{300, 0, caller}, same{300, 0, caller}, host{300, 5}, older{100, 4};
    ASSERT_TRUE(ka_cipr_command_table_add(9, &theirs));
    EXPECT_FALSE(ka_cipr_command_table_add(9, &same)) << "one word and wait object, one owner";
    ka_cipr_queued_command out{};
    EXPECT_FALSE(ka_cipr_command_table_take(9, 999, &out)) << "a caller's command is not the oldest of its word";
    ASSERT_TRUE(ka_cipr_command_table_add(9, &older));
    ASSERT_TRUE(ka_cipr_command_table_add(9, &host)) << "the host's own commands are never refused";
    EXPECT_TRUE(ka_cipr_command_table_take(9, 300, &out));
    EXPECT_EQ(out.owner, nullptr) << "at one wait object the host's command comes first";
    EXPECT_EQ(out.host_command, 5u);
    EXPECT_TRUE(ka_cipr_command_table_take(9, 300, &out));
    EXPECT_EQ(out.owner, caller);
    // The unmatched hint now succeeds, because a host command is left under the word to fall back
    // on.
    EXPECT_TRUE(ka_cipr_command_table_take(9, 999, &out));
    EXPECT_EQ(out.host_command, 4u);
    // A caller going away takes its commands with it, and only its own.
    ASSERT_TRUE(ka_cipr_command_table_add(9, &theirs));
    ASSERT_TRUE(ka_cipr_command_table_add(10, &theirs));
    ASSERT_TRUE(ka_cipr_command_table_add(10, &older));
    // Drops the caller's entries under words 9 and 10 and leaves the host's. It comes before the
    // map is destroyed, since those entries point to the map as their owner.
    ka_cipr_command_table_remove_owner(caller);
    EXPECT_EQ(ka_cipr_command_table_size(), 1u);
    EXPECT_TRUE(ka_cipr_command_table_take(10, 0, &out));
    EXPECT_EQ(out.host_command, 4u);
    ka_cipr_event_map_destroy(caller);
}

TEST(PsysEventRingWalk, ACallersCompletionIsFiledInItsMapAndReleasesNothing)
{
    ka_cipr_command_table_clear();
    ka_cipr_event_map *caller = ka_cipr_event_map_create();
    ASSERT_NE(caller, nullptr);
    // The caller's wait object is a value of its own; here it names a live semaphore of this process.
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 4, nullptr);
    const uint64_t value = reinterpret_cast<uintptr_t>(semaphore);
    const ka_cipr_queued_command command{value, 0, caller};
    ASSERT_TRUE(ka_cipr_command_table_add(3, &command));
    std::vector<uint8_t> ring(PSYS_EVENT_RING_ENTRIES * PSYS_EVENT_RING_RECORD_SIZE, 0);
    // The ring record names the live semaphore as well, so neither the ring's word nor the queued
    // value may lead to a release.
    Write(ring, {1, 1, 5, true, 0x0000000100000003ull}, semaphore);
    uint32_t next = 1;
    EXPECT_EQ(PsysEventRingWalk(ring.data(), PSYS_EVENT_RING_ENTRIES, &next), 1u);
    // The lookup used word 3, but the caller's map receives the whole token, including its high
    // half.
    EXPECT_EQ(ka_cipr_event_map_take(caller, value), 0x0000000100000003ull);
    EXPECT_EQ(ka_cipr_event_map_take(ka_cipr_get_event_map(), value), KA_CIPR_EVENT_MAP_EMPTY);
    EXPECT_NE(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ka_cipr_command_table_size(), 0u);
    CloseHandle(semaphore);
    ka_cipr_event_map_destroy(caller);
}

TEST(PsysEventRingWalk, ARingShorterThan32EntriesIsNotWalked)
{
    // The storage covers 32 records whatever count is passed, so index 1 and a wrap at 32 stay
    // inside it.
    std::vector<uint8_t> ring(32 * PSYS_EVENT_RING_RECORD_SIZE, 0);
    uint32_t next = 1;
    EXPECT_EQ(PsysEventRingWalk(ring.data(), 31, &next), 0u);
    EXPECT_EQ(PsysEventRingWalk(nullptr, 32, &next), 0u);
}
} // namespace

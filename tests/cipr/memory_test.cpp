/*
 * Tests the OS layer below the camera code: copying and allocating memory, the allocator object,
 * the map and list, events, atomics, the function tracer and the zero-fill. Failures are provoked,
 * not waited for: an armed fault makes an aligned allocation fail, and a read-only page turns an
 * unwanted write into a crash. Reports that have no return value are read through TraceCapture.
 * Armed faults, the process-wide allocator and the log level outlast a single scope, so the order
 * of arming, checking and restoring matters within a test.
 */
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <platform/fault_injection.h>

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"
#include "log_capture.h"

// A count of 0 is settled before the pointers are looked at, so even two null pointers raise no
// error. Otherwise a failed copy clears the whole destination if there is one, so the caller never
// goes on with old content.
TEST(CiprCopy, BoundedCopyRules)
{
    struct Case
    {
        bool destination;
        size_t destination_size;
        bool source;
        size_t count;
        int error;          // errno afterwards, 0 when untouched
        const char *result; // destination content (4 bytes)
    } cases[] = {
        {true, 4, true, 3, 0, "abc\x7F"},           {true, 4, true, 4, 0, "abcd"},
        {true, 4, true, 5, ERANGE, "\0\0\0\0"}, // too large: all zero, nothing copied
        {true, 4, false, 2, EINVAL, "\0\0\0\0"},    {false, 4, true, 2, EINVAL, nullptr},
        {true, 4, false, 0, 0, "\x7F\x7F\x7F\x7F"}, // count 0 leaves everything alone
        {false, 4, false, 0, 0, nullptr},
    };
    const char source[] = "abcdef";
    for (const Case &c : cases)
    {
        char destination[4];
        // The preset byte separates untouched from cleared: after a copy of 3 into 4 bytes the
        // last one must still be 0x7F, while a refused copy must have zeroed all four.
        std::memset(destination, 0x7F, sizeof(destination));
        // A successful copy leaves errno alone, so a value left by an earlier call or row would
        // look like an error of this one.
        errno = 0;
        ka_cipr_copy(c.destination ? destination : nullptr, c.destination_size, c.source ? source : nullptr, c.count);
        EXPECT_EQ(errno, c.error) << c.count;
        // Rows without a destination have no content to compare. The others are compared as four
        // bytes, because "abcd" fills the array and leaves no NUL in it.
        if (c.result != nullptr)
        {
            EXPECT_EQ(std::memcmp(destination, c.result, 4), 0) << c.count;
        }
    }
}

TEST(CiprMemory, AlignedAllocationHonoursTheAlignment)
{
    uint32_t page = ka_cipr_get_page_size();
    ASSERT_GE(page, 4096u);
    for (size_t alignment : {size_t{0}, size_t{16}, size_t{64}, size_t{page}, size_t{65536}})
    {
        void *block = ka_cipr_alloc_aligned(100, alignment, __func__);
        ASSERT_NE(block, nullptr) << alignment;
        // An alignment of 0 is accepted as no special wish, but it cannot be used as a divisor.
        if (alignment != 0)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
        }
        // Writes the full size asked for, so that a block made too small by the alignment has a
        // chance to show up under a memory checker.
        std::memset(block, 1, 100);
        ka_cipr_free(block, __func__);
    }
    // 48 is 32 + 16, a multiple of 16 but not a power of two, and gives null instead of a rounded
    // alignment.
    EXPECT_EQ(ka_cipr_alloc_aligned(100, 48, __func__), nullptr); // not a power of two
}

TEST(CiprMemory, CallocZeroesAndRefusesOverflow)
{
    auto *block = static_cast<uint8_t *>(ka_cipr_calloc(16, 4, __func__, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0);
    ka_cipr_free(block, __func__);
    // The product of the two arguments does not fit in size_t. The call has to return null and not
    // a block of the wrapped size.
    EXPECT_EQ(ka_cipr_calloc(SIZE_MAX / 2, 4, __func__, __FILE__, __LINE__), nullptr);
    // Releasing null is allowed, so callers need no check of their own.
    ka_cipr_free(nullptr, __func__);
    // The zeroed aligned form, on a heap whose last block of that size was dirty.
    auto *dirty = static_cast<uint8_t *>(ka_cipr_alloc_aligned(8192, 4096, __func__));
    ASSERT_NE(dirty, nullptr);
    memset(dirty, 0xFF, 8192);
    // Given back while full of 0xFF, so the next request of the same size and alignment may well
    // receive this memory and would expose a missing clear.
    ka_cipr_free(dirty, __func__);
    auto *page = static_cast<uint8_t *>(ka_cipr_calloc_aligned(8192, 4096, __func__));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
    // Counting first gives one failure with a total, not up to 8192 separate ones.
    size_t nonZero = 0;
    for (int i = 0; i < 8192; ++i)
        nonZero += page[i] != 0 ? 1 : 0;
    EXPECT_EQ(nonZero, 0u);
    ka_cipr_free(page, __func__);
    EXPECT_EQ(ka_cipr_calloc_aligned(64, 48, __func__), nullptr); // not a power of two
}

// Every allocator of the layer takes its block from the aligned heap (so one failing allocation there fails each of
// them) and every block goes back through the one release.
TEST(CiprMemory, EveryAllocatorTakesFromTheAlignedHeap)
{
    struct Case
    {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing, and it lets the
        // loop call the same allocator twice, once to fail and once to succeed.
        void *(*allocate)();
    } cases[] = {
        {"malloc", [] { return ka_cipr_malloc(24, __func__, __FILE__, __LINE__); }},
        {"calloc", [] { return ka_cipr_calloc(3, 8, __func__, __FILE__, __LINE__); }},
        {"aligned 0", [] { return ka_cipr_alloc_aligned(24, 0, __func__); }},
        {"aligned page", [] { return ka_cipr_alloc_aligned(24, 4096, __func__); }},
        {"zeroed page", [] { return ka_cipr_calloc_aligned(24, 4096, __func__); }},
        {"os malloc", [] { return ka_cipr_os_malloc(0); }},
        {"os calloc", [] { return ka_cipr_os_calloc(0, 8); }},
    };
    for (const Case &c : cases)
    {
        OrvexFaultClear();
        // Armed for a single failure: the first allocate() must return null, and the second must
        // succeed without disarming. The fired count proves that the null came from this heap call
        // and not from an earlier refusal.
        ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, 1, "_aligned_malloc"), S_OK);
        EXPECT_EQ(c.allocate(), nullptr) << c.name;
        EXPECT_EQ(OrvexFaultFired(ORVEX_FAULT_ALLOC), 1u) << c.name;
        void *block = c.allocate();
        // This includes the two OS forms asked for zero bytes: they still return a real block, so
        // null always means failure here.
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << c.name;
        ka_cipr_free(block, __func__);
    }
    OrvexFaultClear();
}

TEST(DefaultAllocator, ExhaustionRaisesAndCountsNothing)
{
    TFW::DefaultAllocator allocator;
    ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, 1, "_aligned_malloc"), S_OK);
    // This allocator reports exhaustion by an exception, not by null, and must not count the block
    // it never got.
    EXPECT_THROW(allocator.Alloc(40), std::bad_alloc);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    {
        // The map answers a node it cannot get with false and stays as it was.
        TFW::Map map(&allocator);
        EXPECT_TRUE(map.Insert(1, 10));
        // Armed only after key 1 has its node, so the failure hits the node for key 2. The map
        // turns the exception into false.
        ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, 1, "_aligned_malloc"), S_OK);
        EXPECT_FALSE(map.Insert(2, 20));
        EXPECT_EQ(map.Count(), 1u);
        uint64_t value = 0;
        EXPECT_FALSE(map.Find(2, &value));
        // The fault is used up, so the same key goes in now, which also shows that the failed
        // attempt left nothing of it in the tree.
        EXPECT_TRUE(map.Insert(2, 20));
    }
    OrvexFaultClear();
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST(DefaultAllocator, ReportsLeakOnDestruction)
{
    TraceCapture trace;
    {
        // The counterpart without a leak: both blocks are returned before the destructor runs, so
        // no report may appear.
        TFW::DefaultAllocator allocator;
        void *kept = allocator.Alloc(32);
        void *freed = allocator.Alloc(8);
        allocator.Free(freed);
        EXPECT_EQ(allocator.LiveCount(), 1u);
        allocator.Free(kept);
    }
    EXPECT_FALSE(trace.Contains("memory leak"));
    // Declared outside the block so that the pointer outlives the allocator and can still be
    // released.
    void *leaked = nullptr;
    {
        TFW::DefaultAllocator allocator;
        leaked = allocator.Alloc(32);
    }
    EXPECT_TRUE(trace.Contains("[TFW::DefaultAllocator::~DefaultAllocator]: memory leak"));
    // The destructor only reports the block and does not free it; the memory is still owned here
    // and goes back through the OS layer's own release.
    ka_cipr_os_free(leaked);
}

TEST(DefaultAllocator, ProcessWideInstance)
{
    ASSERT_TRUE(TFW::CreateDefaultAllocator());
    TFW::IMemoryAllocator *instance = TFW::GetDefaultAllocator();
    ASSERT_NE(instance, nullptr);
    // Creating again succeeds and keeps the existing object, so pointers handed out earlier stay
    // usable.
    EXPECT_TRUE(TFW::CreateDefaultAllocator());
    EXPECT_EQ(TFW::GetDefaultAllocator(), instance);
}

TEST(DefaultAllocator, OutlivesItsLastDestroyWhileBlocksAreOut)
{
    TraceCapture trace;
    ASSERT_TRUE(TFW::CreateDefaultAllocator());
    TFW::IMemoryAllocator *instance = TFW::GetDefaultAllocator();
    void *out = instance->Alloc(16);
    ASSERT_NE(out, nullptr);
    // A block is still out, and its later Free has to go through this very object. The destroy
    // call therefore logs a line and leaves the instance in place.
    TFW::DestroyDefaultAllocator();
    EXPECT_EQ(TFW::GetDefaultAllocator(), instance);
    EXPECT_TRUE(trace.Contains("blocks still in use, allocator kept"));
    instance->Free(out);
    // With the block returned, a second call is needed to remove the instance; Free alone does not
    // complete the earlier request. After it the getter returns null.
    TFW::DestroyDefaultAllocator();
    EXPECT_EQ(TFW::GetDefaultAllocator(), nullptr);
}

namespace
{
// Counts what the map takes from and gives back to its allocator.
class CountingAllocator : public TFW::IMemoryAllocator
{
  public:
    // One counter only grows and the other also falls: the first shows whether the map reuses its
    // nodes, the second whether it gives all of them back.
    void *Alloc(size_t size) override
    {
        ++allocations;
        ++live;
        return ::operator new(size);
    }
    void Free(void *pointer) override
    {
        --live;
        ::operator delete(pointer);
    }
    int allocations = 0;
    int live = 0;
};

// Returns the height of the subtree, counting an empty one as -1 and a leaf as 0, and compares it
// with the height stored in each node. The flag is only ever cleared, so it must start as true,
// and it keeps a failure from anywhere in the tree.
int CheckBalanced(const TFW::Map::Node *node, bool *ok)
{
    if (node == nullptr)
        return -1;
    int left = CheckBalanced(node->left, ok);
    int right = CheckBalanced(node->right, ok);
    if (node->left != nullptr && node->left->key >= node->key)
        *ok = false;
    if (node->right != nullptr && node->right->key <= node->key)
        *ok = false;
    // Heights 2 and 0 on the two sides differ by 2 and fail; 2 and 1 pass if the node itself
    // stores 3.
    if (left - right > 1 || right - left > 1 || node->height != 1 + std::max(left, right))
        *ok = false;
    return 1 + std::max(left, right);
}
} // namespace

TEST(TfwMap, InsertFindRemoveStayBalanced)
{
    CountingAllocator allocator;
    {
        TFW::Map map(&allocator);
        // Rising keys are the hard case: without rebalancing, each new node would hang to the
        // right of the last one and form a chain of 100.
        for (uint64_t key = 1; key <= 100; ++key)
            ASSERT_TRUE(map.Insert(key, key * 10));
        EXPECT_FALSE(map.Insert(50, 1)); // a key twice keeps the first value and the count
        EXPECT_EQ(map.Count(), 100u);
        uint64_t value = 0;
        ASSERT_TRUE(map.Find(50, &value));
        EXPECT_EQ(value, 500u);
        bool ok = true;
        CheckBalanced(map.Root(), &ok);
        EXPECT_TRUE(ok);
        // Taking out all odd keys removes nodes throughout the tree and leaves 50, after which
        // order and heights are checked again.
        for (uint64_t key = 1; key <= 100; key += 2)
            ASSERT_TRUE(map.Remove(key));
        EXPECT_FALSE(map.Remove(1));
        EXPECT_EQ(map.Count(), 50u);
        CheckBalanced(map.Root(), &ok);
        EXPECT_TRUE(ok);
        // Find accepts a null result pointer when only the presence of the key matters.
        EXPECT_FALSE(map.Find(3, nullptr));
        EXPECT_TRUE(map.Find(4, nullptr));
        // Removed nodes are reused: the allocator never sees more than the largest size.
        for (uint64_t key = 1000; key < 1050; ++key)
            ASSERT_TRUE(map.Insert(key, 0));
        // 100 nodes were made at first and 50 became free; the 50 new keys use exactly those, so
        // the total stays at 100.
        EXPECT_EQ(allocator.allocations, 100);
    }
    // Checked after the map has gone: its destructor must return used and spare nodes alike.
    EXPECT_EQ(allocator.live, 0);
}

TEST(TfwMap, RemovingTheRootOfThreeNodes)
{
    CountingAllocator allocator;
    // Declared after the allocator and so destroyed before it, as the map still gives its nodes
    // back to it then.
    TFW::Map map(&allocator);
    map.Insert(20, 2);
    map.Insert(10, 1);
    map.Insert(30, 3);
    ASSERT_EQ(map.Root()->key, 20u);
    // The root has two children. The smallest key of the right side, 30, takes its place, and its
    // value 3 must move along with it.
    ASSERT_TRUE(map.Remove(20));
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_EQ(map.Root()->key, 30u);
    uint64_t value = 0;
    EXPECT_TRUE(map.Find(30, &value));
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(map.Find(10, nullptr));
}

TEST(KaList, AppendPrependRemove)
{
    // An empty list is a null pointer. The changing calls take the address of that pointer because
    // the first element can change.
    ka_list *list = nullptr;
    int a = 1, b = 2, c = 3;
    ASSERT_EQ(ka_list_append(&list, &a), 0);
    ASSERT_EQ(ka_list_append(&list, &b), 0);
    ASSERT_EQ(ka_list_prepend(&list, &c), 0);
    // The order is now c, a, b, b, so index 2 is the first b and index 4 lies past the end. After
    // one b is removed the second moves up to index 2.
    ASSERT_EQ(ka_list_append(&list, &b), 0);
    EXPECT_EQ(ka_list_count(list), 4u);
    EXPECT_EQ(ka_list_get(list, 0), &c);
    EXPECT_EQ(ka_list_get(list, 2), &b);
    EXPECT_EQ(ka_list_get(list, 4), nullptr);
    // Data held twice: only the first element goes.
    EXPECT_TRUE(ka_list_remove(&list, &b));
    EXPECT_EQ(ka_list_count(list), 3u);
    EXPECT_EQ(ka_list_get(list, 2), &b);
    // This address was never stored, so nothing is removed and the result is false.
    EXPECT_FALSE(ka_list_remove(&list, &list));
    EXPECT_TRUE(ka_list_contains(list, &a));
    // A missing list address is a caller's mistake, unlike an empty list: adding reports a
    // negative error code, and removing simply returns false.
    EXPECT_EQ(ka_list_append(nullptr, &a), -ka_err_argument);
    EXPECT_EQ(ka_list_prepend(nullptr, &a), -ka_err_argument);
    EXPECT_FALSE(ka_list_remove(nullptr, &a));
    // Releases the elements but not the data, which here are locals, and sets the caller's pointer
    // to null.
    ka_list_free(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(EeEvent, AutoResetReleasesOneWaiterManualStaysSet)
{
    EEEvent automatic;
    EEEventInit(&automatic, false);
    EEEventSet(&automatic);
    // A timeout of 0 only tests the state. For an automatic event a successful test is still a
    // wait and uses up the signal.
    EXPECT_EQ(EEEventTimedWait(&automatic, 0), EE_WAIT_SIGNALLED);
    EXPECT_EQ(EEEventTimedWait(&automatic, 0), EE_WAIT_TIMEOUT); // the first waiter took it

    EEEvent manual;
    EEEventInit(&manual, true);
    EEEventSet(&manual);
    EXPECT_EQ(EEEventWait(&manual), EE_WAIT_SIGNALLED);
    // The wait before did not clear the manual event; only the explicit reset does.
    EXPECT_EQ(EEEventTimedWait(&manual, 0), EE_WAIT_SIGNALLED);
    EEEventReset(&manual);
    EXPECT_EQ(EEEventTimedWait(&manual, 1), EE_WAIT_TIMEOUT);

    // This event never went through EEEventInit. The wait has to return a failure at once instead
    // of blocking or reporting a timeout.
    EEEvent invalid{};
    EXPECT_EQ(EEEventTimedWait(&invalid, 0), EE_WAIT_FAILED);
}

TEST(EeEvent, SetWakesAWaitingThread)
{
    EEEvent event;
    EEEventInit(&event, false);
    uint32_t result = 99;
    // The set may come before or after the thread starts to wait. Both orders end well, because
    // the event stays signalled until a waiter takes it.
    std::thread waiter([&] { result = EEEventWait(&event); });
    EEEventSet(&event);
    // The join has to precede the check: it makes the thread's write to the result visible and
    // keeps the captured locals alive until the thread is done.
    waiter.join();
    EXPECT_EQ(result, EE_WAIT_SIGNALLED);
}

TEST(EeEvent, MultipleEventWaits)
{
    EEEvent events[3];
    EEEvent *pointers[9];
    for (auto &event : events)
        EEEventInit(&event, false);
    // The first three pointers are distinct events for the normal waits. The full nine repeat them
    // and serve only to exceed the limit of 8.
    for (int i = 0; i < 9; ++i)
        pointers[i] = &events[i % 3];

    uint32_t index = 99;
    EXPECT_EQ(EEWaitForMultipleEventsAny(3, pointers, &index, 0), EE_WAIT_TIMEOUT);
    EEEventSet(&events[2]);
    EXPECT_EQ(EEWaitForMultipleEventsAny(3, pointers, &index, 0), EE_WAIT_SIGNALLED);
    // The index is the position in the passed array, and the signalled event is the last of the
    // three.
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(EEEventTimedWait(&events[2], 0), EE_WAIT_TIMEOUT); // taken by the wait

    // Only one of three is signalled, so the wait for all must time out without using up that one
    // signal; otherwise events would be lost each time such a wait fails.
    EEEventSet(&events[0]);
    EXPECT_EQ(EEWaitForMultipleEventsAll(3, pointers, 0), EE_WAIT_TIMEOUT);
    EXPECT_EQ(EEEventTimedWait(&events[0], 0), EE_WAIT_SIGNALLED); // a failed all-wait takes nothing

    // The events are set one by one from another thread, so the wait may have to last through one
    // or two signals before all three are there.
    std::thread setter([&] {
        for (auto &event : events)
            EEEventSet(&event);
    });
    EXPECT_EQ(EEWaitForMultipleEventsAll(3, pointers), EE_WAIT_SIGNALLED);
    setter.join();

    TraceCapture trace;
    EXPECT_EQ(EEWaitForMultipleEventsAny(9, pointers, &index, 0), EE_WAIT_FAILED);
    // Nine events are refused before any waiting, even with an infinite timeout, so the call
    // returns instead of hanging.
    EXPECT_EQ(EEWaitForMultipleEventsAll(9, pointers, INFINITE), EE_WAIT_FAILED);
    EXPECT_TRUE(trace.Contains("[EEWaitForMultipleEventsAll] supporting only 8 handels..."));
}

TEST(EeAtomics, CompareExchangeAndCounters)
{
    volatile uint32_t word = 5;
    // The new value comes before the expected one, and the result is the value found. 5 matches,
    // so 7 is stored; the next call expects 5, finds 7 and changes nothing.
    EXPECT_EQ(EEAtomicCompareExchange32(&word, 7, 5), 5u);
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(EEAtomicCompareExchange32(&word, 9, 5), 7u);
    EXPECT_EQ(word, 7u);
    // The counters return the value after the change, unlike the exchange, which returns the one
    // before it.
    EXPECT_EQ(EEAtomicIncrement(&word), 8u);
    EXPECT_EQ(EEAtomicDecrement(&word), 7u);
    // 1 << 40 has only zeros in its lower 32 bits, so a compare cut to 32 bits would return the
    // wrong value.
    volatile uint64_t wide = 1ull << 40;
    EXPECT_EQ(EEAtomicCompareExchange64(&wide, 3, 1ull << 40), 1ull << 40);
    EXPECT_EQ(wide, 3u);
    EXPECT_GT(EEGetTimestampFrequency(), 0u);
    uint64_t first = EEGetTimestamp();
    // Two readings in a row may be equal, but the later one must not be smaller.
    EXPECT_GE(EEGetTimestamp(), first);
}

TEST(KaciAutoTracer, EntryAndExitLinesAtTraceLevel)
{
    TraceCapture trace;
    // Trace lines lie below the usual threshold, so the level has to be raised before the first
    // tracer is built.
    ka_cipr_psys_log_set_level(ka_psys_log_trace);
    {
        uint32_t status = 0;
        // The tracer keeps the address and reads the status when it is destroyed, so the 0x20
        // assigned afterwards appears in the exit line, in hexadecimal. The status must be
        // declared first in order to outlive the tracer.
        KaciAutoTracer tracer("ka_cipr_sample", &status);
        status = 0x20;
    }
    {
        bool status = false;
        KaciAutoTracer tracer("ka_cipr_bool", &status);
    }
    {
        KaciAutoTracer tracer("ka_cipr_timed", true);
    }
    // Back to the info level, which outlasts this test; it also makes the last tracer silent, so
    // three tracers with two lines each give the six expected.
    ka_cipr_psys_log_set_level(ka_psys_log_info);
    {
        KaciAutoTracer tracer("ka_cipr_dropped");
    }
    auto lines = trace.Take();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "[PSYS]FUNC ka_cipr_sample+");
    EXPECT_EQ(lines[1], "[PSYS]FUNC ka_cipr_sample- status 20");
    EXPECT_EQ(lines[3], "[PSYS]FUNC ka_cipr_bool- status false");
    // Time and duration differ on each run, so only the fixed parts of these lines are compared.
    EXPECT_EQ(lines[4].rfind("[PSYS]FUNC ka_cipr_timed+ at(us) ", 0), 0u);
    EXPECT_NE(lines[5].find(", duration(us) :"), std::string::npos);
}

// The zero-fill clears every byte of its range and none outside it, wherever the range starts and ends against the
// pages, a page holding a single non-zero byte at its end included; a page of the range that already reads as zeros is
// never written, which a read-only page of zeros inside the range shows (a write to it would fault).
TEST(CiprZeroUnlessZero, ClearsTheRangeAndWritesNoPageAlreadyZero)
{
    const size_t page = 4096;
    // A separate mapping and not a heap block: the protection is changed for whole pages, which
    // must start on a page boundary and hold nothing else.
    void *mapped = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *base = static_cast<uint8_t *>(mapped);
    struct Case
    {
        size_t first, size; // the range, from the mapping's start
        bool sparse;        // only the bytes at either end of the range and either side of it are non-zero
    } cases[] = {
        {0, 4 * page, false},            // whole pages
        {5, 4 * page - 10, false},       // starting and ending inside a page
        {page - 1, 2 * page + 2, false}, // the last byte of one page to the first of the one after the next
        {5, 4 * page - 10, true},
        {page - 1, 2 * page + 2, true},
        {page, 0, false}, // nothing
    };
    for (const Case &c : cases)
    {
        // The row before left page 2 read-only, so the refill below would fault without this.
        ASSERT_EQ(mprotect(base, 4 * page, PROT_READ | PROT_WRITE), 0);
        std::memset(base, c.sparse ? 0 : 0x5A, 4 * page);
        // Sparse rows begin at 5 or later and end before the mapping does, so the neighbours on
        // both sides exist. Row {5, 4 * page - 10} marks bytes 4, 5, 16378 and 16379.
        if (c.sparse)
            for (const size_t at : {c.first - 1, c.first, c.first + c.size - 1, c.first + c.size})
                base[at] = 0x5A;
        // The snapshot lets the loop tell changed bytes from those the setup left non-zero outside
        // the range.
        const std::vector<uint8_t> before(base, base + 4 * page);
        // Page 2 all zeros, then read-only: the fill must only read it.
        std::memset(base + 2 * page, 0, page);
        ASSERT_EQ(mprotect(base + 2 * page, page, PROT_READ), 0);
        ka_cipr_zero_unless_zero(base + c.first, c.size);
        size_t inside = 0, outside = 0;
        for (size_t i = 0; i < 4 * page; ++i)
        {
            // Page 2 was cleared after the snapshot, so comparing it would report false changes. A
            // write to it would already have ended the test.
            if (i / page == 2)
                continue;
            const bool in = i >= c.first && i < c.first + c.size;
            inside += in && base[i] != 0 ? 1 : 0;
            outside += !in && base[i] != before[i] ? 1 : 0;
        }
        EXPECT_EQ(inside, 0u) << c.first << "+" << c.size << ": bytes left non-zero";
        EXPECT_EQ(outside, 0u) << c.first << "+" << c.size << ": bytes changed outside the range";
    }
    // A null start is ignored even with a size that is not zero.
    ka_cipr_zero_unless_zero(nullptr, page);
    ASSERT_EQ(munmap(mapped, 4 * page), 0);
}

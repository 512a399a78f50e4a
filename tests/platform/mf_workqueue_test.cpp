// Asynchronous results and work queues.
#include "mf_test_callback.h"

#include <platform/sync.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

TEST(AsyncResult, HoldsObjectStateAndStatus)
{
    TestCallback callback;
    ComPtr<IMFSample> object, state;
    MFCreateSample(&object);
    MFCreateSample(&state);
    ComPtr<IMFAsyncResult> result;
    ASSERT_EQ(S_OK, MFCreateAsyncResult(object.Get(), &callback, state.Get(), &result));
    // A new result reports S_OK until SetStatus stores something else.
    EXPECT_EQ(S_OK, result->GetStatus());
    result->SetStatus(E_ABORT);
    EXPECT_EQ(E_ABORT, result->GetStatus());
    ComPtr<IUnknown> out;
    EXPECT_EQ(S_OK, result->GetObject(&out));
    // COM guarantees a stable pointer per object for IUnknown alone, so identity is compared
    // through that interface and not through IMFSample.
    ComPtr<IUnknown> objectUnk;
    object.As(&objectUnk);
    EXPECT_EQ(objectUnk.Get(), out.Get());
    EXPECT_NE(nullptr, result->GetStateNoAddRef());
    // With no object and no state, the getters report E_POINTER instead of succeeding with a null
    // pointer.
    ComPtr<IMFAsyncResult> bare;
    MFCreateAsyncResult(nullptr, &callback, nullptr, &bare);
    EXPECT_EQ(E_POINTER, bare->GetObject(&out));
    EXPECT_EQ(E_POINTER, bare->GetState(&out));
}

TEST(WorkQueue, ResultPostedAgainAndAgain)
{
    TestCallback callback;
    ComPtr<IMFAsyncResult> result;
    MFCreateAsyncResult(nullptr, &callback, nullptr, &result);
    // One result is posted ten times without waiting in between. Each post must lead to its own
    // Invoke, even while earlier posts of the same result are still pending.
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(S_OK, MFPutWorkItemEx(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, result.Get()));
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(10u, callback.Invocations());
    // An id that names no queue is refused by posting and by draining alike.
    EXPECT_EQ(E_INVALIDARG, MFPutWorkItemEx(0x7FFF0000, result.Get()));
    EXPECT_EQ(E_INVALIDARG, OrvexWorkQueueDrain(0x7FFF0000));
}

TEST(WorkQueue, InvokeCallbackUsesTheCallbacksQueue)
{
    TestCallback callback(MFASYNC_CALLBACK_QUEUE_STANDARD);
    ComPtr<IMFAsyncResult> result;
    MFCreateAsyncResult(nullptr, &callback, nullptr, &result);
    // No queue is named here: it comes from the callback's GetParameters, which returns the
    // standard queue given to the constructor. Draining that queue must therefore be enough to see
    // the invocation.
    ASSERT_EQ(S_OK, MFInvokeCallback(result.Get()));
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_STANDARD));
    EXPECT_EQ(1u, callback.Invocations());
    // This call names its queue, which differs from the one the callback reports. The invocation
    // count carries on from 1, hence the wait for 2.
    ASSERT_EQ(S_OK, MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, &callback, nullptr));
    callback.WaitFor(2);
}

TEST(WorkQueue, SerialQueueRunsInOrderOneAtATime)
{
    DWORD serial = 0;
    // The serial queue is layered on the multithreaded one, whose threads could run items side by
    // side, so order and exclusion have to come from the serial queue.
    ASSERT_EQ(S_OK, MFAllocateSerialWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, &serial));
    EXPECT_NE(0u, serial & MFASYNC_CALLBACK_QUEUE_PRIVATE_MASK);

    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlap{0};
    constexpr int kPosts = 500;
    std::vector<ComPtr<IMFAsyncResult>> results;
    TestCallback callback;
    callback.onInvoke = [&](IMFAsyncResult *result) {
        // running is raised on entry and lowered on exit, so a second callback entering in between
        // sees 2 and records an overlap.
        if (++running > 1)
            overlap++;
        // Each item carries its post number as an attribute on its state object, which lets the
        // callback record which post it is running.
        ComPtr<IUnknown> state;
        result->GetState(&state);
        ComPtr<IMFAttributes> attrs;
        state.As(&attrs);
        {
            std::lock_guard<std::mutex> guard(lock);
            order.push_back(static_cast<int>(MFGetAttributeUINT32(attrs.Get(), GUID_NULL, 0)));
        }
        running--;
    };
    for (int i = 0; i < kPosts; i++)
    {
        ComPtr<IMFAttributes> state;
        MFCreateAttributes(&state, 1);
        state->SetUINT32(GUID_NULL, static_cast<UINT32>(i));
        // Both pointers go out of scope at the end of each pass, so the queued item has to keep
        // its result and state alive until it has run.
        ComPtr<IMFAsyncResult> result;
        MFCreateAsyncResult(nullptr, &callback, state.Get(), &result);
        ASSERT_EQ(S_OK, MFPutWorkItemEx(serial, result.Get()));
    }
    // After the drain no callback is left running, so order can be read below without taking the
    // lock.
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(serial));
    EXPECT_EQ(0, overlap.load());
    ASSERT_EQ(static_cast<size_t>(kPosts), order.size());
    for (int i = 0; i < kPosts; i++)
        ASSERT_EQ(i, order[i]);
    // Allocation gave the queue its one lock. Dropping it retires the id, and the post below is
    // refused.
    EXPECT_EQ(S_OK, MFUnlockWorkQueue(serial));
    ComPtr<IMFAsyncResult> result;
    MFCreateAsyncResult(nullptr, &callback, nullptr, &result);
    EXPECT_EQ(E_INVALIDARG, MFPutWorkItemEx(serial, result.Get()));
}

TEST(WorkQueue, PrivateQueueLockCount)
{
    DWORD queue = 0;
    ASSERT_EQ(S_OK, MFAllocateWorkQueue(&queue));
    // Allocation counts as the first lock, so the count goes 1, 2, 1 and the queue still takes
    // items. The later unlock brings it to 0 and the next post fails.
    ASSERT_EQ(S_OK, MFLockWorkQueue(queue));
    ASSERT_EQ(S_OK, MFUnlockWorkQueue(queue));
    TestCallback callback;
    ASSERT_EQ(S_OK, MFPutWorkItem(queue, &callback, nullptr)); // still locked once
    // The item must have run before the last unlock, so that the count of 1 does not depend on
    // what an unlock does to pending items.
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(queue));
    EXPECT_EQ(1u, callback.Invocations());
    ASSERT_EQ(S_OK, MFUnlockWorkQueue(queue));
    EXPECT_EQ(E_INVALIDARG, MFPutWorkItem(queue, &callback, nullptr));
    EXPECT_EQ(S_OK, MFUnlockWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED)); // platform queues stay
}

// The last work item of a private queue may unlock it (a shutdown callback does): the queue goes once that
// item has returned, and its thread does not touch it afterwards.
TEST(WorkQueue, AnItemMayUnlockItsOwnPrivateQueue)
{
    DWORD queue = 0;
    ASSERT_EQ(S_OK, MFAllocateWorkQueue(&queue));
    // Manual reset, so the signal stays set whether the item sets it before or after the test
    // starts to wait.
    HANDLE unlocked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, unlocked);
    HRESULT hr = E_FAIL;
    TestCallback callback;
    callback.onInvoke = [&](IMFAsyncResult *) {
        // hr is written before the event is set, so the test thread can read it once its wait
        // returns.
        hr = MFUnlockWorkQueue(queue);
        SetEvent(unlocked);
    };
    ASSERT_EQ(S_OK, MFPutWorkItem(queue, &callback, nullptr));
    // The test waits on the event and does not drain, because the item's unlock retires the queue
    // id that a drain would need.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(unlocked, INFINITE));
    EXPECT_EQ(S_OK, hr);
    // The id is refused once the unlock has returned, even if the item that made the call is still
    // on its way out.
    EXPECT_EQ(E_INVALIDARG, MFPutWorkItem(queue, &callback, nullptr));
    CloseHandle(unlocked);
}

TEST(WorkQueue, WaitingItemFiresOnceAndIsReArmed)
{
    // Auto reset: one signal satisfies one wait, which lets the test match signals to invocations.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    TestCallback callback;
    ComPtr<IMFAsyncResult> result;
    MFCreateAsyncResult(nullptr, &callback, nullptr, &result);
    MFWORKITEM_KEY key = 0;
    ASSERT_EQ(S_OK, MFPutWaitingWorkItem(event, 0, result.Get(), &key));
    EXPECT_NE(0u, key);
    SetEvent(event);
    // The first signal must be consumed before the event is set again. Setting an auto-reset event
    // that is already set has no effect, so the two signals would merge into one.
    callback.WaitFor(1);
    // One-shot: a second signal does nothing until the item is posted again.
    SetEvent(event);
    ASSERT_EQ(S_OK, MFPutWaitingWorkItem(event, 0, result.Get(), &key)); // consumes the pending signal
    callback.WaitFor(2);
    // WaitFor returns as soon as the second invocation is counted; the drain lets any extra one
    // already queued finish, so the exact count below means something.
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(2u, callback.Invocations());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), MFCancelWorkItem(key)); // fired already

    // The result can be posted again after firing, and each put hands back a new key through the
    // same variable.
    ASSERT_EQ(S_OK, MFPutWaitingWorkItem(event, 0, result.Get(), &key));
    EXPECT_EQ(S_OK, MFCancelWorkItem(key));
    SetEvent(event);
    // Re-arm after the cancel and fire once more: the cancelled item must not have run.
    ASSERT_EQ(S_OK, MFPutWaitingWorkItem(event, 0, result.Get(), &key));
    callback.WaitFor(3);
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(3u, callback.Invocations());
    CloseHandle(event);
}

// Items waiting at once wait side by side (the last put fires first, the others after it), and the threads that
// wait are kept: hundreds of items one after another start hardly any thread.
TEST(WorkQueue, WaitingItemsWaitSideBySideOnThreadsThatAreKept)
{
    // The process's threads by id, added to `seen`.
    auto threads = [](std::set<std::string> &seen) {
        // Linux lists each thread of the process as a directory named by its thread id; the
        // entries starting with a dot are not threads.
        if (DIR *dir = opendir("/proc/self/task"))
        {
            while (const dirent *entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    seen.insert(entry->d_name);
            closedir(dir);
        }
    };
    constexpr int kAtOnce = 8;
    HANDLE events[kAtOnce] = {};
    TestCallback callback;
    ComPtr<IMFAsyncResult> result;
    MFCreateAsyncResult(nullptr, &callback, nullptr, &result);
    for (HANDLE &event : events)
    {
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(nullptr, event);
    }
    // The second round puts the same events again, after the items of the first have fired.
    for (int round = 0; round < 2; ++round)
    {
        // No key is requested, since these items are never cancelled.
        for (HANDLE event : events)
            ASSERT_EQ(S_OK, MFPutWaitingWorkItem(event, 0, result.Get(), nullptr));
        // Signalled in reverse order of posting, so an item that had to wait for the one before it
        // to fire would hang the test here.
        for (int i = kAtOnce - 1; i >= 0; --i)
        {
            SetEvent(events[i]);
            // The count expected so far: in round 0, i = 7 gives 0 + 8 - 7 = 1; in round 1, i = 0
            // gives 8 + 8 - 0 = 16.
            callback.WaitFor(static_cast<ULONG>(round * kAtOnce + kAtOnce - i));
        }
    }
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(2u * kAtOnce, callback.Invocations());
    std::set<std::string> before, seen;
    // Taken after the two rounds, so the threads they started belong to the baseline and only
    // later ones count as new.
    threads(before);
    seen = before;
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ(S_OK, MFPutWaitingWorkItem(events[0], 0, result.Get(), nullptr));
        threads(seen); // the item's waiting thread among them
        SetEvent(events[0]);
        // The rounds above left 16 invocations, so the first pass waits for 17.
        callback.WaitFor(static_cast<ULONG>(2 * kAtOnce + i + 1));
    }
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    // seen gathers ids over the 300 passes, so a thread that started and ended in between still
    // counts. One new thread per item would go far past the allowance of two.
    EXPECT_LE(seen.size(), before.size() + 2);
    for (HANDLE event : events)
        CloseHandle(event);
}

// The threads named as the waiting items' threads name themselves.
size_t WaitThreadsRunning()
{
    size_t count = 0;
    if (DIR *dir = opendir("/proc/self/task"))
    {
        while (const dirent *entry = readdir(dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            char name[32] = {};
            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
            // A thread can end between the directory listing and this open; the open then fails
            // and the thread is left out of the count.
            if (FILE *f = fopen(path.c_str(), "r"))
            {
                // The kernel ends the name in comm with a newline and fgets keeps it, so the
                // comparison includes it.
                if (fgets(name, sizeof(name), f) != nullptr && std::string(name) == "mf-wait\n")
                    ++count;
                fclose(f);
            }
        }
        closedir(dir);
    }
    return count;
}

// A wait thread waits for up to MAXIMUM_WAIT_OBJECTS - 1 items beside its own wake event: that many waiting at once
// share one thread, one more makes a second, and the threads are kept for the items after. Each item fires once, a
// cancelled one not at all and without taking its event's signal, and an event signalled before the put fires.
TEST(WorkQueue, TheThreadIdleLastTakesTheNextItemAndBusyThreadsAreJoinedByOthers)
{
    // A queue of its own keeps items from elsewhere off the threads being compared.
    DWORD queue = 0;
    ASSERT_EQ(S_OK, MFAllocateWorkQueueEx(MF_MULTITHREADED_WORKQUEUE, &queue));
    std::mutex lock;
    std::vector<std::thread::id> ran;
    TestCallback callback;
    // Manual reset and signalled from the start, so the callback's wait passes straight through in
    // the first half of the test.
    HANDLE release = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(nullptr, release);
    callback.onInvoke = [&](IMFAsyncResult *) {
        {
            std::lock_guard<std::mutex> guard(lock);
            ran.push_back(std::this_thread::get_id());
        }
        // The wait is outside the lock; a blocked item that held it would keep the others from
        // recording their threads.
        WaitForSingleObject(release, INFINITE);
    };
    // One item at a time: every one runs on the thread that ran the one before (woken in turn, the queue's threads
    // would each run one).
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_EQ(S_OK, MFPutWorkItem(queue, &callback, nullptr));
        // Draining after each put leaves the queue idle before the next item, so the queue is free
        // to pick the same thread again.
        ASSERT_EQ(S_OK, OrvexWorkQueueDrain(queue));
    }
    EXPECT_EQ(1u, std::set<std::thread::id>(ran.begin(), ran.end()).size());
    // Items that block side by side each still get a thread of their own.
    ran.clear();
    // From here on the callback blocks until release is set again, which keeps the items running
    // at the same time.
    ResetEvent(release);
    constexpr unsigned kAtOnce = 4;
    for (unsigned i = 0; i < kAtOnce; ++i)
        ASSERT_EQ(S_OK, MFPutWorkItem(queue, &callback, nullptr));
    // The invocation count cannot be used here, since it rises only after onInvoke returns. The
    // test polls the recorded ids instead, and gives up after 2000 sleeps so that a missing thread
    // fails the check below and does not hang.
    for (int spin = 0; spin < 2000; ++spin)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (ran.size() == kAtOnce)
                break;
        }
        Sleep(1);
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // None of the four can have returned yet, so no thread could have recorded itself twice.
        EXPECT_EQ(kAtOnce, std::set<std::thread::id>(ran.begin(), ran.end()).size());
    }
    // Must come before the drain, which would otherwise wait for items that are themselves waiting
    // on this event.
    SetEvent(release);
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(queue));
    EXPECT_EQ(12u + kAtOnce, callback.Invocations());
    EXPECT_EQ(S_OK, MFUnlockWorkQueue(queue));
    CloseHandle(release);
}

TEST(WorkQueue, WaitingItemsShareAThreadUpToItsCapacity)
{
    // MAXIMUM_WAIT_OBJECTS is 64, which leaves 63 items per thread.
    constexpr size_t kPerThread = MAXIMUM_WAIT_OBJECTS - 1;
    // Wait threads outlive the items they served, so the starting number depends on which tests
    // ran earlier in the process; the expected counts below allow for that with std::max.
    const size_t before = OrvexWaitingWorkItemThreads(); // earlier tests had a few items waiting at once
    ASSERT_LE(before, 1u);
    std::mutex lock;
    // One slot per item of the largest case, indexed by the number stored in the item's state.
    std::vector<int> fired(kPerThread + 1);
    TestCallback callback;
    callback.onInvoke = [&](IMFAsyncResult *result) {
        ComPtr<IUnknown> state;
        result->GetState(&state);
        ComPtr<IMFAttributes> attrs;
        state.As(&attrs);
        std::lock_guard<std::mutex> guard(lock);
        fired[MFGetAttributeUINT32(attrs.Get(), GUID_NULL, 0)]++;
    };
    // 63 items fit on one thread and 64 need a second. Repeating 64 must reuse both threads, and
    // going back to 63 still shows 2 because the second is kept.
    struct Case
    {
        size_t atOnce, threads;
    } cases[] = {{kPerThread, 1}, {kPerThread + 1, 2}, {kPerThread + 1, 2}, {kPerThread, 2}};
    unsigned total = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.atOnce);
        std::fill(fired.begin(), fired.end(), 0);
        std::vector<HANDLE> events(c.atOnce);
        std::vector<MFWORKITEM_KEY> keys(c.atOnce);
        for (size_t i = 0; i < c.atOnce; ++i)
        {
            events[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            ASSERT_NE(nullptr, events[i]);
            ComPtr<IMFAttributes> state;
            MFCreateAttributes(&state, 1);
            state->SetUINT32(GUID_NULL, static_cast<UINT32>(i));
            ComPtr<IMFAsyncResult> result;
            MFCreateAsyncResult(nullptr, &callback, state.Get(), &result);
            if (i + 1 == c.atOnce)
                SetEvent(events[i]); // already signalled when put (and put when the others fill the threads)
            ASSERT_EQ(S_OK, MFPutWaitingWorkItem(events[i], 0, result.Get(), &keys[i]));
        }
        // The library's own count and the threads the system lists by name must agree, so a thread
        // that was forgotten but still runs would show up.
        EXPECT_EQ(std::max(before, c.threads), OrvexWaitingWorkItemThreads());
        EXPECT_EQ(std::max(before, c.threads), WaitThreadsRunning());
        // Cancelled before its event is signalled, so item 0 has had no chance to fire.
        ASSERT_EQ(S_OK, MFCancelWorkItem(keys[0]));
        // The last event is set a second time here. Its item is one-shot, so it must still be
        // counted once.
        for (size_t i = 0; i < c.atOnce; ++i)
            SetEvent(events[i]);
        // The callback's count runs on across the cases, and each case adds one less than it puts
        // because item 0 was cancelled: 62, 125, 188, 250.
        total += static_cast<unsigned>(c.atOnce - 1);
        callback.WaitFor(total);
        ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
        EXPECT_EQ(total, callback.Invocations());
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(0, fired[0]);
        for (size_t i = 1; i < c.atOnce; ++i)
            EXPECT_EQ(1, fired[i]) << "item " << i;
        // A zero time-out succeeds only if the auto-reset event is still set, which means that no
        // wait has consumed the signal.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(events[0], 0)) << "the cancelled item left the signal";
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), MFCancelWorkItem(keys[0]));
        for (HANDLE event : events)
            CloseHandle(event);
    }
}

TEST(WorkQueue, ScheduledItemRunsAndCancelStopsIt)
{
    TestCallback callback;
    MFWORKITEM_KEY cancelled = 0;
    // A negative time-out is relative and in milliseconds.
    ASSERT_EQ(S_OK, MFScheduleWorkItem(&callback, nullptr, -3600000, &cancelled)); // an hour away
    EXPECT_EQ(S_OK, MFCancelWorkItem(cancelled));
    // A key is good for one cancel; afterwards it is unknown, just like the key of an item that
    // has fired.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), MFCancelWorkItem(cancelled));
    MFWORKITEM_KEY key = 0;
    ASSERT_EQ(S_OK, MFScheduleWorkItem(&callback, nullptr, -1, &key));
    callback.WaitFor(1);
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(1u, callback.Invocations());
    EXPECT_EQ(1u, callback.Refs()); // the cancelled item let go of its result
}

// The fake clock: scheduled items fire only when fake time passes their time-out, in the order they fall due.
TEST(WorkQueue, FakeClockFiresScheduledItemsWhenAdvanced)
{
    OrvexFakeClockEnable(TRUE);
    EXPECT_TRUE(OrvexFakeClockIsOn());
    // Due times are checked relative to this reading, so the clock's starting value does not
    // matter.
    const MFTIME start = MFGetSystemTime();
    std::vector<int> order;
    std::mutex orderLock;
    TestCallback first, second;
    first.onInvoke = [&](IMFAsyncResult *) {
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back(1);
    };
    second.onInvoke = [&](IMFAsyncResult *) {
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back(2);
    };
    MFWORKITEM_KEY a = 0, b = 0;
    // The item due later is scheduled first, so the final order of 1, 2 can only follow from the
    // due times and not from the order of the calls.
    ASSERT_EQ(S_OK, MFScheduleWorkItem(&second, nullptr, -3500, &b));
    ASSERT_EQ(S_OK, MFScheduleWorkItem(&first, nullptr, -1000, &a));
    OrvexFakeClockAdvance(999);
    // Each advance is followed by a drain, so an item that fired too early would have run and been
    // counted before the check.
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(0u, first.Invocations());
    // The clock is advanced in milliseconds but read in units of 100 nanoseconds, so 999 ms reads
    // as 9,990,000.
    EXPECT_EQ(999 * 10000, MFGetSystemTime() - start);
    OrvexFakeClockAdvance(1);
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(1u, first.Invocations());
    EXPECT_EQ(0u, second.Invocations());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), MFCancelWorkItem(a));
    // 999 + 1 + 2499 = 3499, one millisecond short of the second item's 3500; the next advance
    // reaches it exactly.
    OrvexFakeClockAdvance(2499);
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(0u, second.Invocations());
    OrvexFakeClockAdvance(1);
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    EXPECT_EQ(1u, second.Invocations());
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    // A cancelled item never fires, however far the clock moves.
    MFWORKITEM_KEY c = 0;
    ASSERT_EQ(S_OK, MFScheduleWorkItem(&first, nullptr, -10, &c));
    EXPECT_EQ(S_OK, MFCancelWorkItem(c));
    OrvexFakeClockAdvance(100000);
    ASSERT_EQ(S_OK, OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    // Still the one invocation from before: the cancelled item added none, although the clock went
    // well past its 10 ms.
    EXPECT_EQ(1u, first.Invocations());
    // The fake clock is set without naming a queue, so it is turned off again before other tests
    // schedule against real time.
    OrvexFakeClockEnable(FALSE);
    EXPECT_FALSE(OrvexFakeClockIsOn());
}

TEST(Rtwq, DeadlinesAreRecordedAndCancelled)
{
    // Called without a buffer, this returns just the number of deadlines. The test works from that
    // number, so deadlines already recorded do not disturb it.
    DWORD before = OrvexRtwqGetDeadlines(nullptr, 0);
    HANDLE request = nullptr;
    ASSERT_EQ(S_OK, RtwqSetDeadline(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, 972000, &request));
    EXPECT_EQ(before + 1, OrvexRtwqGetDeadlines(nullptr, 0));
    std::vector<OrvexRtwqDeadline> all(before + 1);
    OrvexRtwqGetDeadlines(all.data(), before + 1);
    // The newest deadline is expected at the end of the list, and its request handle must be the
    // one handed to the caller.
    EXPECT_EQ(972000, all.back().deadlineInHNS);
    EXPECT_EQ(request, all.back().request);
    EXPECT_EQ(S_OK, RtwqCancelDeadline(request));
    // Cancelling removes the record, so the same handle is refused the second time and the count
    // below is back where it began.
    EXPECT_EQ(E_INVALIDARG, RtwqCancelDeadline(request));
    EXPECT_EQ(before, OrvexRtwqGetDeadlines(nullptr, 0));
    // The mark belongs to one queue id; a different id must stay unmarked.
    EXPECT_EQ(S_OK, RtwqSetLongRunning(0x30000, TRUE));
    EXPECT_TRUE(OrvexRtwqIsLongRunning(0x30000));
    EXPECT_FALSE(OrvexRtwqIsLongRunning(0x40000));
}

TEST(Startup, CountsNestedCalls)
{
    ASSERT_EQ(S_OK, MFStartup(MF_VERSION));
    // The flags differ from the first call, but both calls count alike, and each needs its own
    // MFShutdown.
    ASSERT_EQ(S_OK, MFStartup(MF_VERSION, MFSTARTUP_LITE));
    EXPECT_EQ(S_OK, MFShutdown());
    EXPECT_EQ(S_OK, MFShutdown());
    // A version that does not match is refused with an error of its own, and this call has no
    // MFShutdown to go with it.
    EXPECT_EQ(MF_E_BAD_STARTUP_VERSION, MFStartup(0x10070));
}

} // namespace

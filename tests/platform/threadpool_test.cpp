/*
 * Checks thread-pool timers through callbacks that count their calls and signal events, covering
 * due times, periods, re-arming, stopping, closing and the reuse of threads. A callback reaches
 * its test through the context pointer, which leads to a struct on the test's stack. That struct
 * has to outlive the callback, so tests wait for the callbacks to end, or for the number of live
 * timers to fall back to its starting value, before they return.
 */
#include <platform/sync.h>
#include <platform/sysinfo.h>
#include <platform/threadpool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using ThreadpoolTimers = ::testing::Test;

// Splits a signed count of 100 ns units into the two halves of a FILETIME. The cast to unsigned
// keeps the bits of negative, relative times: -10'000 gives a low half of 0xFFFFD8F0 and a high
// half of 0xFFFFFFFF.
FILETIME FileTimeOf(LONGLONG value)
{
    FILETIME t{};
    t.dwLowDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(value));
    t.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(value) >> 32);
    return t;
}

LONGLONG Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

constexpr LONGLONG kHour = 36'000'000'000LL; // in 100 ns

// Context for Count. It must outlive the timer's callbacks, since its destructor closes the event
// they signal.
struct Counter
{
    std::atomic<int> calls{0};
    int signalAt = 1;
    HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Counter()
    {
        CloseHandle(reached);
    }
};

VOID CALLBACK Count(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER)
{
    auto *counter = static_cast<Counter *>(context);
    // The comparison uses the result of the atomic increment, so one call alone matches signalAt
    // and sets the event.
    if (++counter->calls == counter->signalAt)
        SetEvent(counter->reached);
}

TEST_F(ThreadpoolTimers, DueTimesInThePastOrZeroRunOnceFarOnesWaitUntilStopped)
{
    // Taken as a baseline, so that the final check compares against it and not against zero.
    const size_t live = OrvexLiveThreadpoolTimers();
    struct Case
    {
        const char *name;
        // Zero means at once, a negative value is relative to now and a positive one is an
        // absolute system time.
        LONGLONG due;
        bool runs;
    } cases[] = {
        {"zero", 0, true},
        {"relative 1 ms", -10'000, true},
        {"absolute, an hour ago", Now() - kHour, true},
        {"relative, an hour", -kHour, false},
        {"absolute, an hour on", Now() + kHour, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Counter counter;
        PTP_TIMER timer = CreateThreadpoolTimer(Count, &counter, nullptr);
        ASSERT_NE(timer, nullptr);
        FILETIME due = FileTimeOf(c.due);
        SetThreadpoolTimer(timer, &due, 0, 0);
        if (c.runs)
        {
            ASSERT_EQ(WaitForSingleObject(counter.reached, INFINITE), WAIT_OBJECT_0);
            // The event is set from inside the callback, which may still be running. FALSE waits
            // for it without cancelling, so the count is final and the counter can be destroyed.
            WaitForThreadpoolTimerCallbacks(timer, FALSE);
            EXPECT_FALSE(IsThreadpoolTimerSet(timer)); // one shot
        }
        else
        {
            EXPECT_TRUE(IsThreadpoolTimerSet(timer));
            // A null due time stops the timer. The wait with TRUE then also cancels callbacks that
            // have not started, so the count stays at 0.
            SetThreadpoolTimer(timer, nullptr, 0, 0);
            EXPECT_FALSE(IsThreadpoolTimerSet(timer));
            WaitForThreadpoolTimerCallbacks(timer, TRUE);
        }
        EXPECT_EQ(counter.calls.load(), c.runs ? 1 : 0);
        CloseThreadpoolTimer(timer);
    }
    EXPECT_EQ(OrvexLiveThreadpoolTimers(), live);
}

TEST_F(ThreadpoolTimers, APeriodRepeatsUntilTheTimerIsStopped)
{
    Counter counter;
    counter.signalAt = 3;
    PTP_TIMER timer = CreateThreadpoolTimer(Count, &counter, nullptr);
    FILETIME due = FileTimeOf(0);
    SetThreadpoolTimer(timer, &due, 1, 0);
    ASSERT_EQ(WaitForSingleObject(counter.reached, INFINITE), WAIT_OBJECT_0);
    // A periodic timer stays set after its callbacks have run, unlike a one-shot one.
    EXPECT_TRUE(IsThreadpoolTimerSet(timer));
    SetThreadpoolTimer(timer, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(timer, TRUE);
    EXPECT_FALSE(IsThreadpoolTimerSet(timer));
    // At least 3, not exactly 3: more periods can pass between the third call and the stop.
    EXPECT_GE(counter.calls.load(), 3);
    CloseThreadpoolTimer(timer);
}

struct Rearming
{
    PTP_TIMER timer = nullptr;
    std::atomic<int> calls{0};
    int until = 3;
    bool dropSecond = false;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Rearming()
    {
        CloseHandle(done);
    }
};

// With dropSecond false, calls 1 and 2 set the timer again and return, and call 3 signals: three
// calls. With it true, call 1 sets the timer, cancels the callback now due and goes on to signal:
// one call.
VOID CALLBACK Rearm(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER timer)
{
    auto *r = static_cast<Rearming *>(context);
    const int n = ++r->calls;
    if (n < r->until)
    {
        FILETIME due = FileTimeOf(0);
        SetThreadpoolTimer(timer, &due, 0, 0);
        // The callback due at once has not started (this thread runs it): cancelled, and the wait returns at once.
        if (r->dropSecond)
            WaitForThreadpoolTimerCallbacks(timer, TRUE);
        else
            return;
    }
    SetEvent(r->done);
}

TEST_F(ThreadpoolTimers, ACallbackSetsItsOwnTimerAgainAndItsWaitCancelsWhatFellDue)
{
    for (bool dropSecond : {false, true})
    {
        SCOPED_TRACE(dropSecond ? "cancelled" : "rearmed");
        Rearming r;
        r.dropSecond = dropSecond;
        r.timer = CreateThreadpoolTimer(Rearm, &r, nullptr);
        FILETIME due = FileTimeOf(0);
        SetThreadpoolTimer(r.timer, &due, 0, 0);
        ASSERT_EQ(WaitForSingleObject(r.done, INFINITE), WAIT_OBJECT_0);
        // The callback signals done before it returns, so this wait keeps r alive until it is
        // over.
        WaitForThreadpoolTimerCallbacks(r.timer, FALSE);
        EXPECT_FALSE(IsThreadpoolTimerSet(r.timer));
        EXPECT_EQ(r.calls.load(), dropSecond ? 1 : 3);
        CloseThreadpoolTimer(r.timer);
    }
}

// Lets a test hold a callback at a known point: entered says that it is running, release lets it
// go on, and finished shows that it got past the wait.
struct Blocking
{
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> finished{false};
    ~Blocking()
    {
        CloseHandle(entered);
        CloseHandle(release);
    }
};

VOID CALLBACK Block(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER)
{
    auto *b = static_cast<Blocking *>(context);
    SetEvent(b->entered);
    WaitForSingleObject(b->release, INFINITE);
    b->finished = true;
}

TEST_F(ThreadpoolTimers, StoppingLeavesARunningCallbackAndTheWaitWaitsForIt)
{
    Blocking b;
    PTP_TIMER timer = CreateThreadpoolTimer(Block, &b, nullptr);
    FILETIME due = FileTimeOf(0);
    SetThreadpoolTimer(timer, &due, 0, 0);
    ASSERT_EQ(WaitForSingleObject(b.entered, INFINITE), WAIT_OBJECT_0);
    SetThreadpoolTimer(timer, nullptr, 0, 0);
    std::atomic<bool> waited{false};
    // The wait needs a thread of its own, because this thread has yet to set the event that lets
    // the callback end.
    std::thread waiter([&] {
        WaitForThreadpoolTimerCallbacks(timer, TRUE);
        waited = true;
        EXPECT_TRUE(b.finished.load());
    });
    // Both checks hold whether or not the waiter has begun to wait, since the callback can't
    // finish before release is set.
    EXPECT_FALSE(b.finished.load());
    EXPECT_FALSE(waited.load());
    SetEvent(b.release);
    waiter.join();
    EXPECT_TRUE(waited.load());
    CloseThreadpoolTimer(timer);
}

TEST_F(ThreadpoolTimers, ClosingDuringACallbackFreesTheTimerWhenItReturns)
{
    const size_t live = OrvexLiveThreadpoolTimers();
    Blocking b;
    PTP_TIMER timer = CreateThreadpoolTimer(Block, &b, nullptr);
    EXPECT_EQ(OrvexLiveThreadpoolTimers(), live + 1);
    FILETIME due = FileTimeOf(0);
    SetThreadpoolTimer(timer, &due, 0, 0);
    ASSERT_EQ(WaitForSingleObject(b.entered, INFINITE), WAIT_OBJECT_0);
    CloseThreadpoolTimer(timer); // returns with the callback still running
    EXPECT_FALSE(b.finished.load());
    SetEvent(b.release);
    // The callback uses b until it returns, so the test must not leave before the timer is gone.
    while (OrvexLiveThreadpoolTimers() != live)
        std::this_thread::yield();
    EXPECT_TRUE(b.finished.load());
}

TEST_F(ThreadpoolTimers, NullArgumentsAreRefusedOrIgnored)
{
    EXPECT_EQ(CreateThreadpoolTimer(nullptr, nullptr, nullptr), nullptr);
    FILETIME due = FileTimeOf(0);
    // Calls on a null timer have to return without effect; the wait must not block.
    SetThreadpoolTimer(nullptr, &due, 0, 0);
    EXPECT_FALSE(IsThreadpoolTimerSet(nullptr));
    WaitForThreadpoolTimerCallbacks(nullptr, TRUE);
    CloseThreadpoolTimer(nullptr);
}

// A closed timer's thread serves the next timer: timers made one after another (one for each stream, say) start
// one thread between them, while timers alive at the same time each have their own, so that a callback that waits
// does not hold up another timer.
TEST_F(ThreadpoolTimers, AClosedTimersThreadServesTheNextOneAndLiveTimersRunApart)
{
    const size_t live = OrvexLiveThreadpoolTimers();
    const size_t before = OrvexThreadpoolTimerThreads();
    for (int i = 0; i < 4; ++i)
    {
        Counter counter;
        PTP_TIMER timer = CreateThreadpoolTimer(Count, &counter, nullptr);
        ASSERT_NE(nullptr, timer);
        FILETIME due = FileTimeOf(0);
        SetThreadpoolTimer(timer, &due, 0, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(counter.reached, 5000)) << "timer " << i;
        CloseThreadpoolTimer(timer); // may return while the callback still runs: the timer ends after it
        // The next round must not start before this timer has ended. Two timers alive at once
        // would need two threads and break the bound checked below.
        while (OrvexLiveThreadpoolTimers() != live)
            std::this_thread::yield();
    }
    EXPECT_LE(OrvexThreadpoolTimerThreads() - before, 1u) << "one thread at the most for timers made in turn";

    // A's callback waits for B's, which runs meanwhile on a thread of its own.
    struct Pair
    {
        HANDLE bRan = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE aDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Starts as a failure, so that a callback that did not run can't pass for a successful
        // wait.
        DWORD aWait = WAIT_FAILED;
        ~Pair()
        {
            CloseHandle(bRan);
            CloseHandle(aDone);
        }
    } pair;
    PTP_TIMER a = CreateThreadpoolTimer(
        [](PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER) {
            auto *p = static_cast<Pair *>(context);
            // Shorter than the 10 s wait in the test, so that a B that did not run shows up as a
            // time-out in aWait instead of a failed wait for aDone.
            p->aWait = WaitForSingleObject(p->bRan, 5000);
            SetEvent(p->aDone);
        },
        &pair, nullptr);
    PTP_TIMER b = CreateThreadpoolTimer(
        [](PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER) { SetEvent(static_cast<Pair *>(context)->bRan); }, &pair,
        nullptr);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // The lag is 200'000 units of 100 ns. It gives A time to start waiting; on a shared thread B
    // could not run until that wait had timed out.
    FILETIME now = FileTimeOf(0), later = FileTimeOf(-200'000); // B falls due 20 ms after A
    SetThreadpoolTimer(a, &now, 0, 0);
    SetThreadpoolTimer(b, &later, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pair.aDone, 10000));
    EXPECT_EQ(WAIT_OBJECT_0, pair.aWait) << "B ran while A's callback waited";
    // Both callbacks over, so that closing frees the timers at once.
    WaitForThreadpoolTimerCallbacks(a, FALSE);
    WaitForThreadpoolTimerCallbacks(b, FALSE);
    CloseThreadpoolTimer(a);
    CloseThreadpoolTimer(b);
    EXPECT_EQ(live, OrvexLiveThreadpoolTimers());
}
} // namespace

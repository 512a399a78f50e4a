/*
 * Checks the Win32-style synchronisation calls: events, mutexes, semaphores, handle rules,
 * critical sections, slim locks, condition variables and interlocked arithmetic. Many waits use a
 * zero time-out, which turns them into polls that still take the signal of an auto-reset event, a
 * mutex or a semaphore count. Tests share no objects, and the named ones close their handles so
 * that the names are free again. Where a second thread takes part, events, atomics and joins fix
 * the order of the steps, so results are compared after they have been written.
 */
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
using Events = ::testing::Test;
using Mutexes = ::testing::Test;
using Semaphores = ::testing::Test;
using HandleTable = ::testing::Test;

TEST_F(Events, ManualResetStaysSignalledAutoResetReleasesOneWait)
{
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);

    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    // A manual-reset event keeps its signal through the poll above. If that poll had taken it,
    // this wait would block for good and hang the test instead of failing an expectation.
    EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0); // initially set
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    SetEvent(automatic);
    SetEvent(automatic); // no count: still one release
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

    CloseHandle(manual);
    CloseHandle(automatic);
}

TEST_F(Events, CreateEventExFlags)
{
    // The two flags stand for the two BOOL arguments of CreateEventW, here TRUE and TRUE. Being
    // set from the start and manual-reset, the event satisfies two polls in a row.
    HANDLE e = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET, EVENT_ALL_ACCESS);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    CloseHandle(e);
}

TEST_F(Events, WaitAnyGivesTheLowestSignalledIndexAndWaitAllTakesAllAtOnce)
{
    HANDLE e[3] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr),
                   CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    // Index 2 is set before index 1 to show that array order decides, not the order of signalling.
    // The first wait returns index 1 and resets that event, the second finds index 2, and the
    // third finds nothing.
    SetEvent(e[2]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);

    // Wait-all with one missing consumes nothing.
    SetEvent(e[0]);
    // With e[2] still unset the wait-all times out. The single wait on e[0] then succeeds, which
    // proves its signal was left alone, but also takes it, so e[0] has to be set again; e[1] keeps
    // the signal given here.
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0);
    SetEvent(e[0]);
    SetEvent(e[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
    // The wait-all that succeeded has reset all three auto-reset events, so a wait-any finds none
    // of them signalled.
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);

    // A wait-all refuses an array that names one handle twice, and a count of zero fails as well.
    HANDLE same[2] = {e[0], e[0]};
    EXPECT_EQ(WaitForMultipleObjects(2, same, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(0, e, FALSE, 0), WAIT_FAILED);
    for (HANDLE h : e)
        CloseHandle(h);
}

TEST_F(Events, WaitsBlockUntilAnotherThreadSignals)
{
    HANDLE gotAny = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Plain DWORDs are enough: the waiter writes them and this thread reads them after the join.
    DWORD anyResult = 0, allResult = 0;
    std::thread waiter([&] {
        HANDLE both[2] = {a, b};
        anyResult = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        SetEvent(gotAny);
        allResult = WaitForMultipleObjects(2, both, TRUE, INFINITE);
    });
    // With b alone set, the first wait returns index 1 and resets b.
    SetEvent(b);
    // This wait must come before the next two signals. If a were set early, the first wait could
    // return index 0; if b were set again before its first signal was taken, the two would merge
    // into one and the wait-all would block for good.
    ASSERT_EQ(WaitForSingleObject(gotAny, INFINITE), WAIT_OBJECT_0);
    SetEvent(a);
    SetEvent(b);
    waiter.join();
    EXPECT_EQ(anyResult, WAIT_OBJECT_0 + 1);
    EXPECT_EQ(allResult, WAIT_OBJECT_0);
    CloseHandle(gotAny);
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(Events, FiniteTimeOutExpires)
{
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 15), WAIT_TIMEOUT);
    // Unlike a wait-all, a wait-any accepts the same handle twice, so this call runs into its
    // time-out instead of failing.
    HANDLE two[2] = {e, e};
    EXPECT_EQ(WaitForMultipleObjects(2, two, FALSE, 5), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST_F(Events, DuplicatedHandleSignalsTheSameEventAndKeepsItAlive)
{
    HANDLE original = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE copy = nullptr;
    ASSERT_TRUE(
        DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);

    // The event is auto-reset, so each poll uses up the signal sent through the other handle. A
    // later success can't come from a signal left over.
    SetEvent(copy);
    EXPECT_EQ(WaitForSingleObject(original, 0), WAIT_OBJECT_0);
    SetEvent(original);
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);

    // Closing one handle ends that handle value alone. The event lives on through the copy, which
    // can still set it and wait for it.
    ASSERT_TRUE(CloseHandle(original));
    EXPECT_EQ(WaitForSingleObject(original, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(SetEvent(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);

    // DUPLICATE_CLOSE_SOURCE closes the source handle as part of the call, so copy is dead
    // afterwards and moved is the one handle left to close.
    HANDLE moved = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &moved, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_FALSE(SetEvent(copy));
    EXPECT_TRUE(SetEvent(moved));
    CloseHandle(moved);
}

TEST_F(Events, NamedEventsAreSharedAndNamesEndWithTheLastHandle)
{
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, L"Orvex.Test.Event");
    ASSERT_NE(a, nullptr);
    // The last error after a successful create tells a new object from one that already existed,
    // so it has to be read before another call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The narrow and the wide calls share one set of names. The auto-reset request is ignored
    // because the event exists already, which is why the polls of a and c below both succeed on
    // one signal.
    HANDLE b = CreateEventA(nullptr, FALSE, FALSE, "Orvex.Test.Event");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE c = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"Orvex.Test.Event");
    ASSERT_NE(c, nullptr);
    SetEvent(b);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0); // manual reset, as first created

    // Different kinds of object share the names too: a mutex can't take a name that an event
    // holds, and the error is ERROR_INVALID_HANDLE, not ERROR_ALREADY_EXISTS.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"Orvex.Test.Event"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(c);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"Orvex.Test.Event"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Mutexes, NamedMutexIsSharedAndRecursivePerThread)
{
    // TRUE makes this thread the owner at once, which counts as the first recursion.
    HANDLE m1 = CreateMutexW(nullptr, TRUE, L"Orvex.Test.Mutex");
    ASSERT_NE(m1, nullptr);
    HANDLE m2 = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, L"Orvex.Test.Mutex");
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(WaitForSingleObject(m2, 0), WAIT_OBJECT_0); // owner again: recursion 2

    DWORD otherTry = 0, otherLater = 0;
    // Spun on below while the other thread writes it.
    std::atomic<BOOL> otherRelease{TRUE};
    DWORD otherReleaseError = 0;
    // Holds the other thread back from its second wait until this thread has finished its release
    // checks.
    HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        otherTry = WaitForSingleObject(m1, 0);
        // The flag starts as TRUE, and the failed release stores FALSE here, which ends the spin
        // loop in the main thread. By then otherTry has been written too.
        otherRelease = ReleaseMutex(m1);
        otherReleaseError = GetLastError();
        WaitForSingleObject(released, INFINITE);
        otherLater = WaitForSingleObject(m2, INFINITE);
        ReleaseMutex(m2);
    });
    // The other thread's try must fail while this thread holds both recursions.
    while (otherRelease)
        std::this_thread::yield();
    // Both handles name one mutex, so the recursion gained through m2 can be released through m1.
    // Two releases match the initial ownership and the later wait; the third finds this thread no
    // longer the owner.
    EXPECT_TRUE(ReleaseMutex(m1));
    EXPECT_TRUE(ReleaseMutex(m1));
    EXPECT_FALSE(ReleaseMutex(m1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    SetEvent(released);
    other.join();
    EXPECT_EQ(otherTry, WAIT_TIMEOUT);
    EXPECT_EQ(otherReleaseError, static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_EQ(otherLater, WAIT_OBJECT_0);

    // The name still exists because m1 and m2 are open.
    HANDLE again = CreateMutexA(nullptr, TRUE, "Orvex.Test.Mutex");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(ReleaseMutex(again)); // initial ownership is not taken of an existing mutex
    CloseHandle(again);
    CloseHandle(m1);
    CloseHandle(m2);
    CloseHandle(released);
}

TEST_F(Mutexes, UnnamedMutexTryLockAndAbandonment)
{
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(m, nullptr);
    std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); });
    owner.join(); // ends while owning the mutex
    // WAIT_ABANDONED grants ownership just as WAIT_OBJECT_0 does, so it needs its own
    // ReleaseMutex.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // no longer abandoned
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(Semaphores, CountsAndLimits)
{
    HANDLE s = CreateSemaphoreW(nullptr, 2, 3, nullptr);
    ASSERT_NE(s, nullptr);
    LONG previous = -1;
    // The count starts at 2 with a limit of 3. This release makes it 3 and reports the 2 from
    // before; one more would make 4 and fails without changing the count, as the three successful
    // waits and the time-out after them show.
    EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(previous, 2);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << i;
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    // A release has to add at least one.
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    CloseHandle(s);

    // An initial count above the maximum is refused, and so is a maximum of zero.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 4, 3, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Semaphores, ReleaseWakesABlockedWaiter)
{
    HANDLE s = CreateSemaphoreA(nullptr, 0, 10, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(s, INFINITE) == WAIT_OBJECT_0)
                ++woken;
        });
    // One call posts for all three waiters. A waiter that starts late finds its post in the count,
    // so the result doesn't depend on who is already blocked.
    ReleaseSemaphore(s, 3, nullptr);
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    CloseHandle(s);
}

TEST_F(HandleTable, HandlesAreUniqueNonZeroAndBadHandlesFail)
{
    std::set<uintptr_t> seen;
    for (int i = 0; i < 200; ++i)
    {
        HANDLE h = CreateSemaphoreW(nullptr, 0, 1, nullptr);
        ASSERT_NE(h, nullptr);
        // The handle is closed in each round, so a repeat would mean that a closed value had been
        // handed out again. While values stay distinct, a stale handle fails instead of reaching a
        // newer object.
        EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(h)).second) << "handle value reused";
        CloseHandle(h);
    }
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777777));
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(bogus));
    EXPECT_FALSE(SetEvent(nullptr));

    // A live handle of the wrong kind gives the same error as an unknown one. The refused calls
    // leave it open, so the first close succeeds and the second fails.
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    EXPECT_FALSE(SetEvent(s)); // wrong kind
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReleaseMutex(s));
    EXPECT_TRUE(CloseHandle(s));
    EXPECT_FALSE(CloseHandle(s));
    EXPECT_TRUE(CloseHandle(GetCurrentProcess())); // pseudo handles close as no-ops
    EXPECT_NE(GetCurrentThreadId(), 0u);
    EXPECT_NE(GetCurrentProcessId(), 0u);
}

TEST(Locks, CriticalSectionIsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owning thread may enter again. The section is then held twice and needs two leaves
    // before another thread can get in.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    BOOL otherGot = TRUE;
    // The try has to run on another thread, since this one owns the section and would succeed.
    // Joining at once makes the plain BOOL readable here.
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGot);
    LeaveCriticalSection(&cs);
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGot); // still held once
    LeaveCriticalSection(&cs);
    // Whoever gets the section must leave it on the same thread, and it has to be free before it
    // is deleted.
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs);
        if (otherGot)
            LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(otherGot);
    DeleteCriticalSection(&cs);
}

TEST(Locks, CountersStayExactUnderContention)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, 4000);
    SRWLOCK srw = SRWLOCK_INIT;
    long csCount = 0, srwCount = 0;
    LONG atomicCount = 0;
    std::vector<std::thread> threads;
    // Four threads with 20000 rounds each make 80000. The two plain counters each rely on their
    // own lock and the third on the atomic increment alone, so a lost update shows as a smaller
    // total.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                EnterCriticalSection(&cs);
                ++csCount;
                LeaveCriticalSection(&cs);
                AcquireSRWLockExclusive(&srw);
                ++srwCount;
                ReleaseSRWLockExclusive(&srw);
                InterlockedIncrement(&atomicCount);
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(csCount, 80000);
    EXPECT_EQ(srwCount, 80000);
    EXPECT_EQ(atomicCount, 80000);
    DeleteCriticalSection(&cs);
}

TEST(Locks, SrwSharedAndExclusive)
{
    SRWLOCK l = SRWLOCK_INIT;
    AcquireSRWLockShared(&l);
    // Shared holds add up even within one thread: two are taken here, and both must be released
    // before the exclusive try can succeed.
    EXPECT_TRUE(TryAcquireSRWLockShared(&l));
    EXPECT_FALSE(TryAcquireSRWLockExclusive(&l));
    ReleaseSRWLockShared(&l);
    ReleaseSRWLockShared(&l);
    EXPECT_TRUE(TryAcquireSRWLockExclusive(&l));
    // The lock is not recursive: an exclusive hold refuses a shared try even from the thread that
    // owns it.
    EXPECT_FALSE(TryAcquireSRWLockShared(&l));
    ReleaseSRWLockExclusive(&l);
}

TEST(Locks, ConditionVariablesWakeAndTimeOut)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    CONDITION_VARIABLE cv = CONDITION_VARIABLE_INIT;
    bool ready = false;
    std::thread producer([&] {
        EnterCriticalSection(&cs);
        ready = true;
        LeaveCriticalSection(&cs);
        WakeConditionVariable(&cv);
    });
    EnterCriticalSection(&cs);
    // The sleep gives up the section while it waits and holds it again on return. Testing ready
    // under the section covers a wake that came before the sleep, and the loop covers a wake
    // without a change.
    while (!ready)
        ASSERT_TRUE(SleepConditionVariableCS(&cv, &cs, INFINITE));
    // The producer's wake has been given before the timed sleep: seen ready without sleeping, this thread could
    // otherwise take that wake in the sleep below.
    producer.join();
    EXPECT_FALSE(SleepConditionVariableCS(&cv, &cs, 10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_TRUE(TryEnterCriticalSection(&cs)); // the section is held again after the time-out
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);

    SRWLOCK l = SRWLOCK_INIT;
    // The sleep must be told how the lock is held, so that it releases and regains it in the same
    // mode.
    AcquireSRWLockShared(&l);
    EXPECT_FALSE(SleepConditionVariableSRW(&cv, &l, 5, CONDITION_VARIABLE_LOCKMODE_SHARED));
    EXPECT_FALSE(TryAcquireSRWLockExclusive(&l)); // shared again
    ReleaseSRWLockShared(&l);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValuesFollowWindows)
{
    // Increment and decrement return the new value; the exchange, compare, add, or and and calls
    // return the value from before.
    LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9); // no match: unchanged
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
    EXPECT_EQ(v, 1);
    // The value goes from 1 to 5, then 5 | 0x10 gives 0x15, and 0x15 & 0x11 gives 0x11. Each call
    // returns the value before its own step.
    EXPECT_EQ(InterlockedExchangeAdd(&v, 4), 1);
    EXPECT_EQ(InterlockedOr(&v, 0x10), 5);
    EXPECT_EQ(InterlockedAnd(&v, 0x11), 0x15);
    EXPECT_EQ(v, 0x11);
    // A value above 32 bits would expose an operation that worked on the low half alone.
    LONGLONG w = 1LL << 40;
    EXPECT_EQ(InterlockedIncrement64(&w), (1LL << 40) + 1);
    EXPECT_EQ(InterlockedCompareExchange64(&w, 3, (1LL << 40) + 1), (1LL << 40) + 1);
    EXPECT_EQ(w, 3);
    // The unsigned form wraps from zero to the highest value.
    ULONG u = 0;
    EXPECT_EQ(InterlockedDecrement(&u), 0xFFFFFFFFu);
    int target = 0;
    PVOID p = nullptr;
    // The pointer is null and so matches the comparand: the call stores the address of target and
    // returns the old null, and the exchange after it hands that address back.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &target, nullptr), nullptr);
    EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &target);
}
} // namespace

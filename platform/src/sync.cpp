/*
 * Implements Windows-style synchronisation, wait, handle and sleep calls on Linux, using two
 * separate mechanisms. Events, mutexes and semaphores are reference-counted objects in one handle
 * table. A single table lock guards their state, and a blocked wait sleeps on its own condition
 * variable until a state change notifies it. Critical sections, slim locks and condition variables
 * live inside the caller's memory and use futexes, so they need no table entry. Functions whose
 * names end in Locked expect the table lock to be held already. It is not recursive, so code
 * holding it must not call the public functions that take it.
 */
#include "sync_internal.h"

#include <platform/fault_injection.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <map>
#include <sched.h>
#include <span>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace orvex::kernel
{
namespace
{
// The process-wide registry. A handle entry owns its object through a shared_ptr, while a name
// entry only observes it, so a name alone does not keep an object alive.
struct Table
{
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> handles;
    std::map<std::wstring, std::weak_ptr<Object>> names;
    // Handle values grow by 4 like Windows handles and are never reused.
    uintptr_t next = 0x1000;
};

// Initialisation of the function-local static is thread-safe in C++, so the first callers may race
// here and still share one table.
Table &T()
{
    // Never destroyed: threads and static destructors may still close handles while the process exits.
    static Table *table = new Table;
    return *table;
}

// These two values match what GetCurrentProcess and GetCurrentThread return. They have no table
// entry, so callers test for them before a lookup or a close.
bool IsPseudo(HANDLE h)
{
    auto v = reinterpret_cast<intptr_t>(h);
    return v == -1 || v == -2;
}
} // namespace

// The caller must hold the table lock, because waits add and remove list entries under it. One
// notify per Waiter is enough since a single thread sleeps on each. Entries stay in the list; the
// woken wait rechecks its objects and removes itself when it returns.
void Object::NotifyWaiters()
{
    for (Waiter *w : waiters)
        w->cv.notify_one();
}

std::mutex &Lock()
{
    return T().lock;
}

namespace
{
// Gives the object one more handle, so several values can lead to the same object: the first
// insertion yields 0x1000 and the next 0x1004. handleCount must change together with the map, as
// it decides when the object counts as closed.
HANDLE InsertLocked(const std::shared_ptr<Object> &object)
{
    Table &t = T();
    uintptr_t value = t.next;
    t.next += 4;
    t.handles.emplace(value, object);
    ++object->handleCount;
    return reinterpret_cast<HANDLE>(value);
}

// Returns a shared_ptr copy, so the object outlives the lock even if another thread closes the
// handle straight afterwards. Sets no error; callers do that.
std::shared_ptr<Object> LookupLocked(HANDLE handle)
{
    auto &handles = T().handles;
    auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == handles.end() ? nullptr : it->second;
}

// Expects the handle to be out of the map already. The count is kept apart from the shared_ptr
// count because a thread in a wait also holds a reference: the name must vanish with the last
// handle, not with the last reference.
void ReleaseHandleLocked(const std::shared_ptr<Object> &object)
{
    if (--object->handleCount == 0)
    {
        if (!object->name.empty())
        {
            auto it = T().names.find(object->name);
            // The identity check keeps this from removing an entry that now refers to a different
            // object under the same name.
            if (it != T().names.end() && it->second.lock() == object)
                T().names.erase(it);
        }
        object->LastHandleClosed();
    }
}
} // namespace

// Takes the table lock itself, so calling it with the lock held would deadlock.
HANDLE Insert(const std::shared_ptr<Object> &object)
{
    std::lock_guard<std::mutex> g(Lock());
    return InsertLocked(object);
}

std::shared_ptr<Object> LookupAny(HANDLE handle)
{
    std::lock_guard<std::mutex> g(Lock());
    auto object = LookupLocked(handle);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// The kind can be checked after LookupAny has released the lock because it is const for the
// object's whole life.
std::shared_ptr<Object> Lookup(HANDLE handle, Kind kind)
{
    auto object = LookupAny(handle);
    if (object && object->kind != kind)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}
} // namespace orvex::kernel

using namespace orvex::kernel;

namespace
{
// Caches the kernel thread id, so a thread pays for the system call once. A real id is not 0,
// which lets 0 mean "no owner" in mutexes and critical sections.
DWORD ThreadId()
{
    thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

// --- futex helpers for the in-place locks ---

int *Word(void *p, int index)
{
    return reinterpret_cast<int *>(p) + index;
}

// Returns false when the relative time-out passed.
bool FutexWait(int *address, int expected, const timespec *timeout)
{
    long r = syscall(SYS_futex, address, FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
    return !(r == -1 && errno == ETIMEDOUT);
}

void FutexWake(int *address, int count)
{
    syscall(SYS_futex, address, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Turns a relative time-out into a fixed end point on the steady clock, so repeated waits do not
// extend it and changes of the system time do not affect it.
struct Deadline
{
    explicit Deadline(DWORD ms) : infinite(ms == INFINITE)
    {
        if (!infinite)
            end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    // Remaining time; false when it passed.
    bool Remaining(timespec &ts) const
    {
        auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            return false;
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        ts.tv_sec = static_cast<time_t>(ns / 1000000000);
        ts.tv_nsec = static_cast<long>(ns % 1000000000);
        return true;
    }
    bool infinite;
    std::chrono::steady_clock::time_point end{};
};

// --- critical section lock word (LockCount): 0 free, 1 held, 2 held with waiters ---

int *CsWord(LPCRITICAL_SECTION cs)
{
    return reinterpret_cast<int *>(&cs->LockCount);
}

// A relaxed load is enough for comparing with the caller's own id: only that thread stores its id
// here, so a stale value from another thread cannot look like a match.
DWORD CsOwner(LPCRITICAL_SECTION cs)
{
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED)));
}

void CsSetOwner(LPCRITICAL_SECTION cs, DWORD tid)
{
    __atomic_store_n(&cs->OwningThread, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(tid)), __ATOMIC_RELAXED);
}

// The fast path swaps 0 for 1 without a system call. Otherwise the word is set to 2 before
// sleeping, which tells the holder that it must wake someone. An exchange that returns 0 means the
// lock was free and is now ours.
void CsLockWord(int *w)
{
    int c = 0;
    if (__atomic_compare_exchange_n(w, &c, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return;
    if (c != 2)
        c = __atomic_exchange_n(w, 2, __ATOMIC_ACQUIRE);
    while (c != 0)
    {
        FutexWait(w, 2, nullptr);
        // Takes the lock as 2 rather than 1, because other threads may still be asleep and this
        // one cannot tell. The cost is at most one needless wake at unlock.
        c = __atomic_exchange_n(w, 2, __ATOMIC_ACQUIRE);
    }
}

// From 1 the subtraction leaves 0 and no system call is needed. From 2 it leaves 1, so the word is
// set to 0 explicitly and one sleeper is woken to compete for it.
void CsUnlockWord(int *w)
{
    if (__atomic_fetch_sub(w, 1, __ATOMIC_RELEASE) != 1)
    {
        __atomic_store_n(w, 0, __ATOMIC_RELEASE);
        FutexWake(w, 1);
    }
}

// --- slim reader/writer lock: word 0 = state (writer bit or reader count), word 1 = waiters ---

constexpr int kWriter = INT_MIN;

// The waiter count goes up before the state is read again, while a release changes the state
// before it reads the count. With sequentially consistent order at least one side sees the other,
// so no thread sleeps through the release it needs. Returning promises nothing about the lock;
// callers retry.
void SrwWait(PSRWLOCK lock, int seen)
{
    int *state = Word(&lock->Ptr, 0);
    int *waiters = Word(&lock->Ptr, 1);
    __atomic_fetch_add(waiters, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(state, __ATOMIC_SEQ_CST) == seen)
        FutexWait(state, seen, nullptr);
    __atomic_fetch_sub(waiters, 1, __ATOMIC_SEQ_CST);
}

// Wakes all sleepers because readers and writers share one word and a single wake could not choose
// between them. Those that lose the race go back to SrwWait.
void SrwWakeIfWaiting(PSRWLOCK lock)
{
    if (__atomic_load_n(Word(&lock->Ptr, 1), __ATOMIC_SEQ_CST) > 0)
        FutexWake(Word(&lock->Ptr, 0), INT_MAX);
}

// --- kernel objects ---

struct Event : Object
{
    Event(bool manual, bool initial) : Object(Kind::Event), manualReset(manual), signalled(initial)
    {
    }
    int WaitState(DWORD) const override
    {
        return signalled ? 1 : 0;
    }
    bool Acquire(DWORD) override
    {
        if (!manualReset)
            signalled = false;
        return false;
    }
    bool manualReset;
    bool signalled;
};

// Keeps count between 0 and maxCount: creation checks the starting values, ReleaseSemaphore checks
// the upper bound, and waits call Acquire only while count is above 0.
struct Semaphore : Object
{
    Semaphore(LONG initial, LONG maximum) : Object(Kind::Semaphore), count(initial), maxCount(maximum)
    {
    }
    int WaitState(DWORD) const override
    {
        return count > 0 ? 1 : 0;
    }
    bool Acquire(DWORD) override
    {
        --count;
        return false;
    }
    LONG count;
    LONG maxCount;
};

struct Mutex;
// The mutexes a thread owns, abandoned when the thread ends.
struct OwnedMutexes
{
    ~OwnedMutexes();
    std::vector<std::weak_ptr<Mutex>> list;
};
thread_local OwnedMutexes t_owned;

// Must be created through a shared_ptr, because Acquire calls shared_from_this to register the
// mutex with its owning thread.
struct Mutex : Object, std::enable_shared_from_this<Mutex>
{
    Mutex() : Object(Kind::Mutex)
    {
    }
    int WaitState(DWORD tid) const override
    {
        return owner == 0 || owner == tid ? 1 : 0;
    }
    // Call only after WaitState returned 1 under the same lock; nothing here stops it from taking
    // a mutex that another thread owns. A nested acquisition only raises recursion, so the mutex
    // appears once in the thread's list. The abandoned flag is reported to the first new owner and
    // then cleared.
    bool Acquire(DWORD tid) override
    {
        if (owner == tid)
        {
            ++recursion;
            return false;
        }
        owner = tid;
        recursion = 1;
        t_owned.list.push_back(shared_from_this());
        bool wasAbandoned = abandoned;
        abandoned = false;
        return wasAbandoned;
    }
    // Must run on the owning thread, since it edits that thread's own list; ReleaseMutex checks
    // this first. After three acquisitions the first two calls only lower recursion, and the third
    // frees the mutex and wakes the waiters.
    void Release()
    {
        if (--recursion == 0)
        {
            owner = 0;
            auto &list = t_owned.list;
            // Entries of mutexes that no longer exist are dropped in the same pass.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [this](const std::weak_ptr<Mutex> &w) {
                                          auto p = w.lock();
                                          return !p || p.get() == this;
                                      }),
                       list.end());
            NotifyWaiters();
        }
    }
    DWORD owner = 0;
    LONG recursion = 0;
    bool abandoned = false;
};

// Runs at thread exit. Clearing the owner makes each surviving mutex available again, and the flag
// makes the next wait on it report WAIT_ABANDONED_0. The waiters must be notified here, as no
// ReleaseMutex will follow.
OwnedMutexes::~OwnedMutexes()
{
    std::lock_guard<std::mutex> g(Lock());
    for (auto &w : list)
    {
        if (auto m = w.lock())
        {
            m->owner = 0;
            m->recursion = 0;
            m->abandoned = true;
            m->NotifyWaiters();
        }
    }
    list.clear();
}

std::wstring Widen(LPCSTR name)
{
    return name ? OrvexUtf8ToWide(name) : std::wstring();
}

// Creates or opens a named object; make() builds a new one. Null with ERROR_INVALID_HANDLE when the name
// belongs to another kind of object.
template <class Make> HANDLE CreateNamed(Kind kind, LPCWSTR name, Make make)
{
    // Held from the name search to the insertion, so two threads creating the same name end up
    // with one object. make() therefore runs under the lock and must not take it.
    std::lock_guard<std::mutex> g(Lock());
    if (name != nullptr && *name != L'\0')
    {
        auto &names = T().names;
        auto it = names.find(name);
        if (it != names.end())
        {
            // A name whose object has already been destroyed counts as unused. Execution then
            // falls through, and the new object replaces the expired entry.
            if (auto existing = it->second.lock())
            {
                if (existing->kind != kind)
                {
                    SetLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                // An existing object keeps its state; the caller's creation arguments are ignored.
                // ERROR_ALREADY_EXISTS on a valid handle is how the caller can tell.
                HANDLE h = InsertLocked(existing);
                SetLastError(ERROR_ALREADY_EXISTS);
                return h;
            }
        }
        std::shared_ptr<Object> object = make();
        object->name = name;
        names[name] = object;
        HANDLE h = InsertLocked(object);
        // Clears any older error, so a caller testing for ERROR_ALREADY_EXISTS is not misled.
        SetLastError(ERROR_SUCCESS);
        return h;
    }
    HANDLE h = InsertLocked(make());
    SetLastError(ERROR_SUCCESS);
    return h;
}

// Adds a handle to an existing object and creates nothing. An absent name and a name of another
// kind give different errors.
HANDLE OpenNamed(Kind kind, LPCWSTR name)
{
    if (name == nullptr || *name == L'\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(Lock());
    auto it = T().names.find(name);
    std::shared_ptr<Object> existing = it == T().names.end() ? nullptr : it->second.lock();
    if (!existing)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (existing->kind != kind)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return InsertLocked(existing);
}

// The static cast relies on kind identifying the concrete type, which the constructors of Event,
// Semaphore and Mutex establish.
template <class T> std::shared_ptr<T> LookupLockedAs(HANDLE h, Kind kind)
{
    auto object = LookupLocked(h);
    if (!object || object->kind != kind)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}
} // namespace

// --- critical sections ---

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    std::memset(cs, 0, sizeof(*cs));
}

extern "C" BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount)
{
    InitializeCriticalSection(cs);
    // Must follow the initialisation, which clears the whole structure.
    cs->SpinCount = spinCount;
    return TRUE;
}

extern "C" BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD)
{
    return InitializeCriticalSectionAndSpinCount(cs, spinCount);
}

// The owner test comes first, since a thread that already holds the section would otherwise sleep
// waiting for itself. RecursionCount is a plain field because only the owner changes it.
extern "C" void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    DWORD tid = ThreadId();
    if (CsOwner(cs) == tid)
    {
        ++cs->RecursionCount;
        return;
    }
    CsLockWord(CsWord(cs));
    CsSetOwner(cs, tid);
    cs->RecursionCount = 1;
}

// Makes a single attempt at 0 to 1 and does not mark the word as contended, so a failed try causes
// no extra wake-up later.
extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    DWORD tid = ThreadId();
    if (CsOwner(cs) == tid)
    {
        ++cs->RecursionCount;
        return TRUE;
    }
    int expected = 0;
    if (!__atomic_compare_exchange_n(CsWord(cs), &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return FALSE;
    CsSetOwner(cs, tid);
    cs->RecursionCount = 1;
    return TRUE;
}

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    if (CsOwner(cs) != ThreadId())
        return; // leaving a section the thread does not hold would corrupt it
    if (--cs->RecursionCount > 0)
        return;
    // The owner is cleared while the lock is still held. Done after the unlock, it could erase the
    // id of the next owner.
    CsSetOwner(cs, 0);
    CsUnlockWord(CsWord(cs));
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    std::memset(cs, 0, sizeof(*cs));
}

// --- SRW locks ---

extern "C" void InitializeSRWLock(PSRWLOCK lock)
{
    lock->Ptr = nullptr;
}

// Succeeds only from state 0, so both readers and another writer make it fail.
extern "C" BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock)
{
    int expected = 0;
    return __atomic_compare_exchange_n(Word(&lock->Ptr, 0), &expected, kWriter, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_RELAXED)
               ? TRUE
               : FALSE;
}

extern "C" BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock)
{
    int *state = Word(&lock->Ptr, 0);
    int s = __atomic_load_n(state, __ATOMIC_RELAXED);
    // A failed exchange reloads s, so the loop repeats when other readers come or go and ends as
    // soon as a writer appears.
    while (s >= 0)
    {
        if (__atomic_compare_exchange_n(state, &s, s + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
            return TRUE;
    }
    return FALSE;
}

extern "C" void AcquireSRWLockExclusive(PSRWLOCK lock)
{
    int *state = Word(&lock->Ptr, 0);
    for (;;)
    {
        int s = 0;
        if (__atomic_compare_exchange_n(state, &s, kWriter, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
            return;
        // The failed exchange has left the observed state in s. With two readers, s is 2, and the
        // thread sleeps only if the state is still 2.
        SrwWait(lock, s);
    }
}

extern "C" void AcquireSRWLockShared(PSRWLOCK lock)
{
    int *state = Word(&lock->Ptr, 0);
    for (;;)
    {
        int s = __atomic_load_n(state, __ATOMIC_RELAXED);
        if (s >= 0)
        {
            if (__atomic_compare_exchange_n(state, &s, s + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
                return;
            // The state changed between load and exchange, perhaps only through another reader, so
            // try again without sleeping.
            continue;
        }
        SrwWait(lock, s);
    }
}

extern "C" void ReleaseSRWLockExclusive(PSRWLOCK lock)
{
    __atomic_store_n(Word(&lock->Ptr, 0), 0, __ATOMIC_SEQ_CST);
    SrwWakeIfWaiting(lock);
}

extern "C" void ReleaseSRWLockShared(PSRWLOCK lock)
{
    // Only the last reader wakes anyone. Going from 3 to 2 readers cannot let a writer in, and
    // readers do not sleep behind readers.
    if (__atomic_sub_fetch(Word(&lock->Ptr, 0), 1, __ATOMIC_SEQ_CST) == 0)
        SrwWakeIfWaiting(lock);
}

// --- condition variables: a sequence word that waiters sleep on ---

extern "C" void InitializeConditionVariable(PCONDITION_VARIABLE cv)
{
    cv->Ptr = nullptr;
}

namespace
{
// The sequence is read while the caller still holds its lock. A wake that arrives between unlock
// and the futex call has changed the word, so the wait returns at once and the wake is not lost.
// The result can be TRUE without a real wake, so callers must test their condition again. A
// time-out of 0 still releases and retakes the lock.
template <class Unlock, class Relock> BOOL SleepOn(PCONDITION_VARIABLE cv, DWORD ms, Unlock unlock, Relock relock)
{
    int *seq = Word(&cv->Ptr, 0);
    int seen = __atomic_load_n(seq, __ATOMIC_SEQ_CST);
    Deadline deadline(ms);
    unlock();
    bool woken = true;
    if (deadline.infinite)
        FutexWait(seq, seen, nullptr);
    else
    {
        timespec ts{};
        woken = deadline.Remaining(ts) && FutexWait(seq, seen, &ts);
    }
    // Runs after a time-out too, so the caller holds its lock on either result. Waiting for the
    // lock here is not limited by the deadline.
    relock();
    if (!woken)
    {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    return TRUE;
}
} // namespace

extern "C" BOOL SleepConditionVariableCS(PCONDITION_VARIABLE cv, PCRITICAL_SECTION cs, DWORD milliseconds)
{
    // Read while the section is held. At depth 3, the count is forced to 1 so that one leave frees
    // the section completely, and 3 is put back after re-entry.
    LONG depth = cs->RecursionCount;
    return SleepOn(
        cv, milliseconds,
        [&] {
            cs->RecursionCount = 1;
            LeaveCriticalSection(cs);
        },
        [&] {
            EnterCriticalSection(cs);
            cs->RecursionCount = depth;
        });
}

extern "C" BOOL SleepConditionVariableSRW(PCONDITION_VARIABLE cv, PSRWLOCK lock, DWORD milliseconds, ULONG flags)
{
    // The flag must match how the caller holds the lock, since it selects both the release and the
    // later reacquisition.
    bool shared = (flags & CONDITION_VARIABLE_LOCKMODE_SHARED) != 0;
    return SleepOn(
        cv, milliseconds, [&] { shared ? ReleaseSRWLockShared(lock) : ReleaseSRWLockExclusive(lock); },
        [&] { shared ? AcquireSRWLockShared(lock) : AcquireSRWLockExclusive(lock); });
}

extern "C" void WakeConditionVariable(PCONDITION_VARIABLE cv)
{
    // The word must change before the wake: a thread that has read the old value but is not asleep
    // yet then finds a mismatch and does not sleep.
    __atomic_fetch_add(Word(&cv->Ptr, 0), 1, __ATOMIC_SEQ_CST);
    FutexWake(Word(&cv->Ptr, 0), 1);
}

extern "C" void WakeAllConditionVariable(PCONDITION_VARIABLE cv)
{
    __atomic_fetch_add(Word(&cv->Ptr, 0), 1, __ATOMIC_SEQ_CST);
    FutexWake(Word(&cv->Ptr, 0), INT_MAX);
}

// --- events ---

extern "C" HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    // An event the system has no memory for: counted only by an allocation fault that names "CreateEvent", so the
    // allocation counts of every other arming stay where they were.
    if (OrvexFaultHitNamed(ORVEX_FAULT_ALLOC, "CreateEvent"))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return CreateNamed(Kind::Event, name,
                       [&] { return std::make_shared<Event>(manualReset != FALSE, initialState != FALSE); });
}

extern "C" HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    std::wstring wide = Widen(name);
    // A null name stays null, giving an unnamed event, instead of becoming an empty string.
    return CreateEventW(attributes, manualReset, initialState, name ? wide.c_str() : nullptr);
}

extern "C" HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD)
{
    return CreateEventW(attributes, (flags & CREATE_EVENT_MANUAL_RESET) ? TRUE : FALSE,
                        (flags & CREATE_EVENT_INITIAL_SET) ? TRUE : FALSE, name);
}

extern "C" HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name)
{
    return OpenNamed(Kind::Event, name);
}

// All waiters are notified even for an auto-reset event. The first to get the table lock consumes
// the signal, and the others find it cleared and sleep again. With no waiter the event stays
// signalled for a later wait.
extern "C" BOOL SetEvent(HANDLE event)
{
    std::lock_guard<std::mutex> g(Lock());
    auto e = LookupLockedAs<Event>(event, Kind::Event);
    if (!e)
        return FALSE;
    e->signalled = true;
    e->NotifyWaiters();
    return TRUE;
}

extern "C" BOOL ResetEvent(HANDLE event)
{
    std::lock_guard<std::mutex> g(Lock());
    auto e = LookupLockedAs<Event>(event, Kind::Event);
    if (!e)
        return FALSE;
    e->signalled = false;
    return TRUE;
}

// --- mutexes ---

extern "C" HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    bool created = false;
    HANDLE h = CreateNamed(Kind::Mutex, name, [&] {
        // Set only when CreateNamed really builds a mutex, which separates a new one from an
        // existing one opened by name.
        created = true;
        return std::make_shared<Mutex>();
    });
    if (h != nullptr && initialOwner)
    {
        // Windows takes ownership only of a mutex this call created.
        DWORD err = GetLastError();
        if (created)
        {
            std::lock_guard<std::mutex> g(Lock());
            if (auto m = LookupLockedAs<Mutex>(h, Kind::Mutex))
                m->Acquire(ThreadId());
        }
        // Restores the code CreateNamed left, so the caller can still see whether the name already
        // existed.
        SetLastError(err);
    }
    return h;
}

extern "C" HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name)
{
    std::wstring wide = Widen(name);
    return CreateMutexW(attributes, initialOwner, name ? wide.c_str() : nullptr);
}

extern "C" HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD)
{
    return CreateMutexW(attributes, (flags & CREATE_MUTEX_INITIAL_OWNER) ? TRUE : FALSE, name);
}

extern "C" HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name)
{
    return OpenNamed(Kind::Mutex, name);
}

extern "C" BOOL ReleaseMutex(HANDLE mutex)
{
    std::lock_guard<std::mutex> g(Lock());
    auto m = LookupLockedAs<Mutex>(mutex, Kind::Mutex);
    if (!m)
        return FALSE;
    if (m->owner != ThreadId())
    {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    m->Release();
    return TRUE;
}

// --- semaphores ---

extern "C" HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateNamed(Kind::Semaphore, name, [&] { return std::make_shared<Semaphore>(initialCount, maximumCount); });
}

extern "C" HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name)
{
    std::wstring wide = Widen(name);
    return CreateSemaphoreW(attributes, initialCount, maximumCount, name ? wide.c_str() : nullptr);
}

extern "C" HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name)
{
    return OpenNamed(Kind::Semaphore, name);
}

extern "C" BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount)
{
    std::lock_guard<std::mutex> g(Lock());
    auto s = LookupLockedAs<Semaphore>(semaphore, Kind::Semaphore);
    if (!s)
        return FALSE;
    if (releaseCount <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Compares with the free room instead of adding first, which avoids overflow. With count 3 and
    // maxCount 5, releasing 3 exceeds the room of 2, and the call fails with the count unchanged.
    if (releaseCount > s->maxCount - s->count)
    {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (previousCount)
        *previousCount = s->count;
    s->count += releaseCount;
    s->NotifyWaiters();
    return TRUE;
}

// --- waits ---

extern "C" DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds, BOOL)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    DWORD tid = ThreadId();
    // On the stack: every wait of every thread comes here, several a frame.
    std::array<std::shared_ptr<Object>, MAXIMUM_WAIT_OBJECTS> slots;
    const std::span<std::shared_ptr<Object>> objects(slots.data(), count);
    std::unique_lock<std::mutex> lk(Lock());
    for (DWORD i = 0; i < count; ++i)
    {
        objects[i] = IsPseudo(handles[i]) ? nullptr : LookupLocked(handles[i]);
        // Objects that keep the base WaitState return -1 and cannot be waited on.
        if (!objects[i] || objects[i]->WaitState(tid) < 0)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // The same object twice is refused only when waiting for all, even if it was reached
        // through two different handles.
        if (waitAll)
            for (DWORD j = 0; j < i; ++j)
                if (objects[j] == objects[i])
                {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
    }

    Waiter waiter;
    bool registered = false;
    // Must run under the lock before a return once registered, because the waiter lives on this
    // stack frame and the objects would keep a dangling pointer.
    auto unregister = [&] {
        if (!registered)
            return;
        for (auto &o : objects)
        {
            auto &w = o->waiters;
            auto it = std::find(w.begin(), w.end(), &waiter);
            if (it != w.end())
                w.erase(it);
        }
    };
    Deadline deadline(milliseconds);
    for (;;)
    {
        if (waitAll)
        {
            // Nothing is acquired until all objects are ready at the same moment, so a wait for
            // all does not hold some of them while it sleeps.
            bool all = std::all_of(objects.begin(), objects.end(), [&](auto &o) { return o->WaitState(tid) > 0; });
            if (all)
            {
                DWORD result = WAIT_OBJECT_0;
                bool anyAbandoned = false;
                for (DWORD i = 0; i < count; ++i)
                    if (objects[i]->Acquire(tid) && !anyAbandoned)
                    {
                        anyAbandoned = true;
                        result = WAIT_ABANDONED_0 + i;
                    }
                unregister();
                return result;
            }
        }
        else
        {
            // The lowest ready index wins: if the second and third handles are both signalled, the
            // result is WAIT_OBJECT_0 + 1 and the third is left untouched.
            for (DWORD i = 0; i < count; ++i)
                if (objects[i]->WaitState(tid) > 0)
                {
                    bool abandoned = objects[i]->Acquire(tid);
                    unregister();
                    return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                }
        }
        // Tested after the objects, so a time-out of 0 works as a poll and an object that is ready
        // at the deadline still counts.
        if (milliseconds == 0 || (!deadline.infinite && std::chrono::steady_clock::now() >= deadline.end))
        {
            unregister();
            return WAIT_TIMEOUT;
        }
        if (!registered)
        {
            // A wait for any may list an object twice; the search keeps the waiter to one entry
            // per object, which is what unregister removes. Registration lasts across later passes
            // of the loop.
            for (auto &o : objects)
                if (std::find(o->waiters.begin(), o->waiters.end(), &waiter) == o->waiters.end())
                    o->waiters.push_back(&waiter);
            registered = true;
        }
        if (deadline.infinite)
            waiter.cv.wait(lk);
        else
            waiter.cv.wait_until(lk, deadline.end);
    }
}

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds)
{
    return WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE);
}

extern "C" DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable)
{
    return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, alertable);
}

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, FALSE);
}

// --- handles ---

extern "C" BOOL CloseHandle(HANDLE handle)
{
    if (IsPseudo(handle))
        return TRUE; // closing a pseudo handle does nothing, as on Windows
    std::shared_ptr<Object> object;
    {
        std::lock_guard<std::mutex> g(Lock());
        auto &handles = T().handles;
        auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
        // Find handles are refused here and left in the table; they are closed through CloseKind.
        if (it == handles.end() || it->second->kind == Kind::Find)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Taking the reference out before the erase keeps the object alive for ReleaseHandleLocked
        // and for destruction after the lock is gone.
        object = std::move(it->second);
        handles.erase(it);
        ReleaseHandleLocked(object);
    }
    // The object (a file, say) may be destroyed here, outside the table lock.
    object.reset();
    return TRUE;
}

namespace orvex::kernel
{
// Used by FindClose, which owns the find handles.
BOOL CloseKind(HANDLE handle, Kind kind)
{
    // Declared outside the locked block, so a final release destroys the object after the lock has
    // been dropped.
    std::shared_ptr<Object> object;
    {
        std::lock_guard<std::mutex> g(Lock());
        auto &handles = T().handles;
        auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it == handles.end() || it->second->kind != kind)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        handles.erase(it);
        ReleaseHandleLocked(object);
    }
    return TRUE;
}
} // namespace orvex::kernel

extern "C" BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess, LPHANDLE targetHandle,
                                DWORD, BOOL, DWORD options)
{
    // A foreign target process is accepted only when no new handle is requested.
    if (sourceProcess != GetCurrentProcess() || (targetProcess != GetCurrentProcess() && targetHandle != nullptr))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::shared_ptr<Object> object;
    {
        std::lock_guard<std::mutex> g(Lock());
        object = IsPseudo(sourceHandle) ? nullptr : LookupLocked(sourceHandle);
        if (!object || object->kind == Kind::Find)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (targetHandle != nullptr)
            *targetHandle = InsertLocked(object);
    }
    // Done after the locked block, because CloseHandle takes the same lock. The new handle already
    // exists by then, so handleCount goes from 1 to 2 and back to 1, and the object is not treated
    // as closed.
    if (options & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(sourceHandle);
    return TRUE;
}

// --- process and thread ---

extern "C" HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

extern "C" HANDLE GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

extern "C" DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

extern "C" DWORD GetCurrentThreadId()
{
    return ThreadId();
}

// A value of 0 only yields the processor. INFINITE is a marker and not a length, so it loops on
// pause(), which returns after each handled signal.
extern "C" void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    if (milliseconds == INFINITE)
        for (;;)
            pause();
    // After a signal nanosleep writes the remaining time back into ts, so the loop continues with
    // the rest instead of starting over.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR)
    {
    }
}

extern "C" DWORD SleepEx(DWORD milliseconds, BOOL)
{
    Sleep(milliseconds);
    return 0;
}

extern "C" BOOL SwitchToThread()
{
    sched_yield();
    return TRUE;
}

// Counts handles, not objects: a duplicated handle adds one, and pseudo handles are not included.
size_t OrvexOpenHandleCount()
{
    std::lock_guard<std::mutex> g(Lock());
    return T().handles.size();
}

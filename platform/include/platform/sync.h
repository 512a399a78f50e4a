// Synchronisation of the platform stand-in: interlocked operations, critical sections, slim reader/writer locks,
// condition variables and the waitable kernel objects (events, mutexes, semaphores) with their handle table.
//
// Handles are process-wide, non-zero, never reused during the life of the process and usable as 64-bit keys.
// Files opened through files.h share the same table, so CloseHandle and DuplicateHandle apply to them too.
#pragma once

#include <platform/types.h>

// --- Interlocked operations (sequentially consistent, as the Windows full-barrier forms) ---

inline LONG InterlockedIncrement(LONG volatile *p)
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile *p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile *p, LONG v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile *p, LONG exchange, LONG comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONG InterlockedExchangeAdd(LONG volatile *p, LONG v)
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedAdd(LONG volatile *p, LONG v)
{
    return __atomic_add_fetch(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedOr(LONG volatile *p, LONG v)
{
    return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedAnd(LONG volatile *p, LONG v)
{
    return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedXor(LONG volatile *p, LONG v)
{
    return __atomic_fetch_xor(p, v, __ATOMIC_SEQ_CST);
}

// Unsigned 32-bit forms, as the Windows headers offer them to C++ callers.
inline ULONG InterlockedIncrement(ULONG volatile *p)
{
    return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedDecrement(ULONG volatile *p)
{
    return __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedExchange(ULONG volatile *p, ULONG v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedCompareExchange(ULONG volatile *p, ULONG exchange, ULONG comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline ULONG InterlockedExchangeAdd(ULONG volatile *p, ULONG v)
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedOr(ULONG volatile *p, ULONG v)
{
    return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedAnd(ULONG volatile *p, ULONG v)
{
    return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedIncrement64(LONGLONG volatile *p)
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(LONGLONG volatile *p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchange64(LONGLONG volatile *p, LONGLONG v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile *p, LONGLONG exchange, LONGLONG comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile *p, LONGLONG v)
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedAdd64(LONGLONG volatile *p, LONGLONG v)
{
    return __atomic_add_fetch(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedOr64(LONGLONG volatile *p, LONGLONG v)
{
    return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedAnd64(LONGLONG volatile *p, LONGLONG v)
{
    return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST);
}
inline ULONGLONG InterlockedIncrement(ULONGLONG volatile *p)
{
    return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST);
}
inline ULONGLONG InterlockedDecrement(ULONGLONG volatile *p)
{
    return __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST);
}

inline PVOID InterlockedExchangePointer(PVOID volatile *p, PVOID v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile *p, PVOID exchange, PVOID comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// Reads of a word that interlocked operations change on other threads, as the Windows acquire forms.
inline LONG ReadAcquire(LONG const volatile *p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
inline ULONG ReadULongAcquire(ULONG const volatile *p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

inline void MemoryBarrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
inline void YieldProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// --- Critical sections: recursive, owned by a thread. Deleting one that is held is a caller error. ---

typedef struct _RTL_CRITICAL_SECTION
{
    PVOID DebugInfo;
    LONG LockCount;      // lock word: 0 free, 1 held, 2 held with waiters
    LONG RecursionCount; // entries by the owning thread
    HANDLE OwningThread; // owning thread id, 0 when free
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

#define CRITICAL_SECTION_NO_DEBUG_INFO 0x01000000u

extern "C" ORVEX_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION cs);
extern "C" ORVEX_PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
extern "C" ORVEX_PLATFORM_API BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD flags);
extern "C" ORVEX_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION cs);
extern "C" ORVEX_PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
extern "C" ORVEX_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION cs);
extern "C" ORVEX_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// --- Slim reader/writer locks: not recursive; a zeroed lock is a free lock. ---

typedef struct _RTL_SRWLOCK
{
    PVOID Ptr;
} SRWLOCK, *PSRWLOCK;
#define SRWLOCK_INIT                                                                                                   \
    {                                                                                                                  \
        nullptr                                                                                                        \
    }

extern "C" ORVEX_PLATFORM_API void InitializeSRWLock(PSRWLOCK lock);
extern "C" ORVEX_PLATFORM_API void AcquireSRWLockExclusive(PSRWLOCK lock);
extern "C" ORVEX_PLATFORM_API void AcquireSRWLockShared(PSRWLOCK lock);
extern "C" ORVEX_PLATFORM_API void ReleaseSRWLockExclusive(PSRWLOCK lock);
extern "C" ORVEX_PLATFORM_API void ReleaseSRWLockShared(PSRWLOCK lock);
extern "C" ORVEX_PLATFORM_API BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock);
extern "C" ORVEX_PLATFORM_API BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock);

// --- Condition variables: a zeroed variable is ready to use and needs no destruction. ---

typedef struct _RTL_CONDITION_VARIABLE
{
    PVOID Ptr;
} CONDITION_VARIABLE, *PCONDITION_VARIABLE;
#define CONDITION_VARIABLE_INIT                                                                                        \
    {                                                                                                                  \
        nullptr                                                                                                        \
    }
#define CONDITION_VARIABLE_LOCKMODE_SHARED 0x1u

extern "C" ORVEX_PLATFORM_API void InitializeConditionVariable(PCONDITION_VARIABLE cv);
// FALSE with ERROR_TIMEOUT when the time-out passed; the lock is held again on return in every case.
extern "C" ORVEX_PLATFORM_API BOOL SleepConditionVariableCS(PCONDITION_VARIABLE cv, PCRITICAL_SECTION cs,
                                                            DWORD milliseconds);
extern "C" ORVEX_PLATFORM_API BOOL SleepConditionVariableSRW(PCONDITION_VARIABLE cv, PSRWLOCK lock, DWORD milliseconds,
                                                             ULONG flags);
extern "C" ORVEX_PLATFORM_API void WakeConditionVariable(PCONDITION_VARIABLE cv);
extern "C" ORVEX_PLATFORM_API void WakeAllConditionVariable(PCONDITION_VARIABLE cv);

// --- Waitable objects ---

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u

#define CREATE_EVENT_MANUAL_RESET 0x00000001u
#define CREATE_EVENT_INITIAL_SET 0x00000002u
#define CREATE_MUTEX_INITIAL_OWNER 0x00000001u

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// Events. A name already in use by an event returns a new handle to that event and sets ERROR_ALREADY_EXISTS;
// a name used by another kind of object gives NULL with ERROR_INVALID_HANDLE. Names live while a handle is open.
extern "C" ORVEX_PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                                  LPCWSTR name);
extern "C" ORVEX_PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                                  LPCSTR name);
extern "C" ORVEX_PLATFORM_API HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags,
                                                    DWORD desiredAccess);
extern "C" ORVEX_PLATFORM_API HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
extern "C" ORVEX_PLATFORM_API BOOL SetEvent(HANDLE event);
extern "C" ORVEX_PLATFORM_API BOOL ResetEvent(HANDLE event);

// Mutexes: recursive per owning thread; a mutex whose owner thread ended is handed to the next waiter with
// WAIT_ABANDONED. ReleaseMutex by a thread that does not own it gives FALSE with ERROR_NOT_OWNER.
extern "C" ORVEX_PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
extern "C" ORVEX_PLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
extern "C" ORVEX_PLATFORM_API HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags,
                                                    DWORD desiredAccess);
extern "C" ORVEX_PLATFORM_API HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
extern "C" ORVEX_PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

// Semaphores. ReleaseSemaphore beyond the maximum count changes nothing and gives ERROR_TOO_MANY_POSTS.
extern "C" ORVEX_PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                                                      LONG maximumCount, LPCWSTR name);
extern "C" ORVEX_PLATFORM_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                                                      LONG maximumCount, LPCSTR name);
extern "C" ORVEX_PLATFORM_API HANDLE OpenSemaphoreW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
extern "C" ORVEX_PLATFORM_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// Waits. WaitForMultipleObjects takes 1 to MAXIMUM_WAIT_OBJECTS handles; with waitAll it acquires all of them
// at once or none. Results: WAIT_OBJECT_0 + n, WAIT_ABANDONED_0 + n, WAIT_TIMEOUT, WAIT_FAILED (GetLastError).
extern "C" ORVEX_PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
extern "C" ORVEX_PLATFORM_API DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
extern "C" ORVEX_PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll,
                                                           DWORD milliseconds);
extern "C" ORVEX_PLATFORM_API DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, BOOL waitAll,
                                                             DWORD milliseconds, BOOL alertable);

// Handles. Objects live while any handle to them is open.
extern "C" ORVEX_PLATFORM_API BOOL CloseHandle(HANDLE handle);
extern "C" ORVEX_PLATFORM_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess,
                                                   LPHANDLE targetHandle, DWORD desiredAccess, BOOL inheritHandle,
                                                   DWORD options);

// Process and thread.
extern "C" ORVEX_PLATFORM_API HANDLE GetCurrentProcess();
extern "C" ORVEX_PLATFORM_API HANDLE GetCurrentThread();
extern "C" ORVEX_PLATFORM_API DWORD GetCurrentProcessId();
extern "C" ORVEX_PLATFORM_API DWORD GetCurrentThreadId();
extern "C" ORVEX_PLATFORM_API void Sleep(DWORD milliseconds);
extern "C" ORVEX_PLATFORM_API DWORD SleepEx(DWORD milliseconds, BOOL alertable);
extern "C" ORVEX_PLATFORM_API BOOL SwitchToThread();

// Stand-in helper: the number of open handles of the table (tests check that nothing leaks).
ORVEX_PLATFORM_API size_t OrvexOpenHandleCount();

// The stand-in's kernel-object handle table, shared by the synchronisation and file calls.
#pragma once

#include <platform/sync.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvex::kernel
{
enum class Kind
{
    Event,
    Mutex,
    Semaphore,
    File,
    Find,
};

struct Waiter
{
    std::condition_variable cv;
};

// Every object's state is guarded by the table lock (Lock()), which the waits also use.
struct Object
{
    explicit Object(Kind k) : kind(k)
    {
    }
    virtual ~Object() = default;

    // -1: not waitable; 0: not signalled for this thread; 1: signalled.
    virtual int WaitState(DWORD /*threadId*/) const
    {
        return -1;
    }
    // Takes the signal (auto-reset, count, ownership); true when it was an abandoned mutex.
    virtual bool Acquire(DWORD /*threadId*/)
    {
        return false;
    }
    // Called under the lock when the last handle closes.
    virtual void LastHandleClosed()
    {
    }
    void NotifyWaiters();

    const Kind kind;
    std::wstring name;
    size_t handleCount = 0;
    std::vector<Waiter *> waiters;
};

std::mutex &Lock();
// Adds a handle for the object (under the lock the caller does not hold).
HANDLE Insert(const std::shared_ptr<Object> &object);
// The object of a handle when its kind is the one asked for; otherwise null with ERROR_INVALID_HANDLE.
std::shared_ptr<Object> Lookup(HANDLE handle, Kind kind);
std::shared_ptr<Object> LookupAny(HANDLE handle);
// Closes a handle of the given kind only (FindClose).
BOOL CloseKind(HANDLE handle, Kind kind);
} // namespace orvex::kernel

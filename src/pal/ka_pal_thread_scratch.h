// Scratch of the calling thread, made at its first use there and rewritten by every call that takes it. Kept behind
// a pointer: a thread-local block of its own size would be part of every thread's thread-local storage, zeroed and
// resident in each thread the process starts, whether or not the thread ever runs the kernel that needs it.
#pragma once

#include <memory>

namespace pal
{
template <class T> T &ThreadScratch()
{
    thread_local const std::unique_ptr<T> scratch = std::make_unique<T>();
    return *scratch;
}
} // namespace pal

/*
 * Makes one chosen nothrow allocation return null. Both nothrow operators ask FailNow first, which
 * counts and decides from per-thread state that Arm resets; the count, the sizes and the fired
 * flag stay readable after Disarm, until the thread's next Arm.
 */
#include "ctrl3a_alloc_fault.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
thread_local bool t_armed = false;
thread_local bool t_fired = false;
thread_local unsigned t_at = 0;
thread_local unsigned t_count = 0;
thread_local std::size_t t_sizes[ctrl3a_alloc::kRecorded];

bool FailNow(std::size_t size)
{
    if (!t_armed)
        return false;
    ++t_count;
    if (t_count <= ctrl3a_alloc::kRecorded)
        t_sizes[t_count - 1] = size;
    // Equality limits the failure to one allocation: after Arm(3) the first two pass, the third
    // fails and the fourth passes again. With 0 nothing matches, as the count is already 1 or more
    // here.
    if (t_count != t_at)
        return false;
    t_fired = true;
    return true;
}
} // namespace

namespace ctrl3a_alloc
{
void Arm(unsigned at)
{
    t_at = at;
    t_count = 0;
    t_fired = false;
    t_armed = true;
}

unsigned Disarm()
{
    t_armed = false;
    return t_count;
}

bool Fired()
{
    return t_fired;
}

std::size_t SizeOf(unsigned i)
{
    // The t_count bound hides sizes left by an earlier run, which Arm does not clear.
    return i >= 1 && i <= kRecorded && i <= t_count ? t_sizes[i - 1] : 0;
}

bool LeaksFound()
{
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}
} // namespace ctrl3a_alloc

// The replacements forward to the throwing forms, so the sanitizer still pairs every allocation with its delete.
__attribute__((visibility("default"))) void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    if (FailNow(size))
        return nullptr;
    try
    {
        return ::operator new(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

__attribute__((visibility("default"))) void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    if (FailNow(size))
        return nullptr;
    try
    {
        return ::operator new[](size);
    }
    catch (...)
    {
        return nullptr;
    }
}

#include "ulo_alloc_fault.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool t_armed = false;
thread_local bool t_fired = false;
thread_local unsigned t_at = 0;
thread_local unsigned t_count = 0;

bool FailNow()
{
    if (!t_armed)
        return false;
    ++t_count;
    if (t_count != t_at)
        return false;
    t_fired = true;
    return true;
}
} // namespace

namespace ulo_alloc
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
} // namespace ulo_alloc

// Under the address sanitizer the nothrow form is the sanitizer's own, so every block still pairs with its
// delete; without it the library's delete frees what malloc gave.
__attribute__((visibility("default"))) void *operator new(std::size_t size)
{
    if (FailNow())
        throw std::bad_alloc();
#if defined(__SANITIZE_ADDRESS__)
    if (void *p = ::operator new(size, std::nothrow))
        return p;
#else
    if (void *p = std::malloc(size != 0 ? size : 1))
        return p;
#endif
    throw std::bad_alloc();
}

// Pairs the allocator's arenas of two reports. The host's allocator keeps its arenas in one list that it never
// shortens: the main arena first, and each arena it makes put right after the main one. A report lists them in that
// order, so an arena made between two reports moves every older one a place down: pairing by place would show each
// of them as losing what its neighbour holds and gaining its own.
#pragma once

#include <cstddef>

namespace orvexhost
{
// The place in the earlier report (of `before` arenas) of the arena at place `at` of the later one (of `now`
// arenas), or -1 for an arena made since.
inline long ArenaPlaceBefore(size_t at, size_t now, size_t before)
{
    if (at == 0)
        return before != 0 ? 0 : -1;
    const size_t made = now > before ? now - before : 0;
    if (at <= made)
        return -1;
    const size_t was = at - made;
    return was < before ? static_cast<long>(was) : -1;
}
} // namespace orvexhost

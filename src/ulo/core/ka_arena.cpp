#include "ulo/core/ka_ulo_core.h"

#include "cipr/ka_cipr_memory.h"

#include <cstring>

namespace
{
constexpr uint64_t kCleanupEntrySize = sizeof(ka_arena_cleanup_entry);
static_assert(kCleanupEntrySize == 16);

// Rounds up to a multiple of 8; false when that does not fit 64 bits.
bool RoundUp8(uint64_t size, uint64_t *rounded)
{
    if (size > UINT64_MAX - 7)
        return false;
    *rounded = (size + 7) & ~static_cast<uint64_t>(7);
    return true;
}
} // namespace

ka_arena *ka_arena_create(uint64_t size)
{
    ka_arena *arena = static_cast<ka_arena *>(KA_CIPR_CALLOC(1, sizeof(ka_arena)));
    if (arena == nullptr)
        return nullptr;
    arena->owns_block = 1;
    if (size != 0)
    {
        arena->block = static_cast<uint8_t *>(KA_CIPR_CALLOC(1, size));
        if (arena->block == nullptr)
        {
            KA_CIPR_FREE(arena);
            return nullptr;
        }
        arena->position = arena->block;
        arena->end = arena->block + size;
        arena->block_size = size;
    }
    return arena;
}

ka_arena *ka_arena_create_static(void *memory, uint64_t size)
{
    if (memory == nullptr || size == 0)
        return nullptr;
    ka_arena *arena = static_cast<ka_arena *>(KA_CIPR_CALLOC(1, sizeof(ka_arena)));
    if (arena == nullptr)
        return nullptr;
    arena->block = static_cast<uint8_t *>(memory);
    arena->position = arena->block;
    arena->end = arena->block + size;
    arena->block_size = size;
    return arena;
}

void *ka_arena_alloc(ka_arena *arena, uint64_t size)
{
    uint64_t rounded = 0;
    if (arena == nullptr || size == 0 || arena->position == nullptr || !RoundUp8(size, &rounded))
        return nullptr;
    if (rounded > static_cast<uint64_t>(arena->end - arena->position))
        return nullptr;
    uint8_t *memory = arena->position;
    arena->position += rounded;
    return memory;
}

void *ka_arena_alloc_with_cleanup(ka_arena *arena, uint64_t size, ka_arena_cleanup_fn cleanup)
{
    if (arena == nullptr || size == 0 || cleanup == nullptr || arena->scope_depth == 0 ||
        size > UINT64_MAX - kCleanupEntrySize)
        return nullptr;
    auto *entry = static_cast<ka_arena_cleanup_entry *>(ka_arena_alloc(arena, size + kCleanupEntrySize));
    if (entry == nullptr)
        return nullptr;
    ka_arena_scope &scope = arena->scopes[arena->scope_depth - 1];
    entry->cleanup = cleanup;
    entry->next = scope.cleanups;
    scope.cleanups = entry;
    return reinterpret_cast<uint8_t *>(entry) + kCleanupEntrySize;
}

ka_err ka_arena_push_scope(ka_arena *arena)
{
    if (arena == nullptr || arena->block == nullptr)
        return ka_err_argument;
    if (arena->scope_depth >= ka_arena_max_scopes)
        return ka_err_not_found;
    arena->scopes[arena->scope_depth] = {arena->position, nullptr};
    ++arena->scope_depth;
    return ka_err_none;
}

ka_err ka_arena_pop_scope(ka_arena *arena)
{
    if (arena == nullptr || arena->position == nullptr)
        return ka_err_argument;
    if (arena->scope_depth == 0)
        return ka_err_not_found;
    ka_arena_scope &scope = arena->scopes[arena->scope_depth - 1];
    for (ka_arena_cleanup_entry *entry = scope.cleanups; entry != nullptr;)
    {
        // The function may overwrite its memory, which ends right behind the entry.
        ka_arena_cleanup_entry *next = entry->next;
        entry->cleanup(reinterpret_cast<uint8_t *>(entry) + kCleanupEntrySize);
        entry = next;
    }
    arena->position = scope.saved_position;
    scope = {nullptr, nullptr};
    --arena->scope_depth;
    return ka_err_none;
}

ka_err ka_arena_reset(ka_arena *arena, uint64_t size)
{
    if (arena == nullptr || !arena->owns_block || size == 0)
        return ka_err_argument;
    if (arena->scope_depth != 0)
        return ka_err_not_found;
    if (arena->block != nullptr && arena->block_size >= size)
    {
        arena->position = arena->block;
        return ka_err_none;
    }
    uint8_t *block = static_cast<uint8_t *>(KA_CIPR_CALLOC(1, size));
    if (block == nullptr)
        return ka_err_nomemory;
    if (arena->block != nullptr)
    {
        memcpy(block, arena->block, arena->block_size);
        KA_CIPR_FREE(arena->block);
    }
    arena->block = block;
    arena->block_size = size;
    arena->position = block;
    arena->end = block + size;
    return ka_err_none;
}

void ka_arena_destroy(ka_arena *arena)
{
    if (arena == nullptr)
        return;
    if (arena->owns_block && arena->block != nullptr)
        KA_CIPR_FREE(arena->block);
    KA_CIPR_FREE(arena);
}

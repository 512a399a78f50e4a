/*
 * Exercises the arena allocator through its C functions and also reads its fields directly, so the
 * bytes used and the block pointer are checked as well as the return values. An arena hands out
 * memory by advancing a position through one block. Scopes record that position and put it back,
 * and a reset returns it to the start of the block. Refused calls must leave the position where it
 * was, so the tests often measure it right after a failure.
 */
#include "ulo/core/ka_ulo_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
struct ArenaDeleter
{
    void operator()(ka_arena *arena) const
    {
        ka_arena_destroy(arena);
    }
};
using ArenaPtr = std::unique_ptr<ka_arena, ArenaDeleter>;

uint64_t Used(const ka_arena *arena)
{
    return static_cast<uint64_t>(arena->position - arena->block);
}

// Global because a cleanup receives nothing but the pointer to its memory. A test must clear it
// before it starts recording.
std::vector<int> g_cleanup_order;
void CleanupOne(void *memory)
{
    g_cleanup_order.push_back(*static_cast<int *>(memory));
}
} // namespace

TEST(Arena, AllocationRoundsToEightAndStopsAtTheEnd)
{
    struct Case
    {
        uint64_t size;
        uint64_t advance; // 0: refused
    };
    // UINT64_MAX - 6 is the smallest size whose rounding wraps: adding 7 gives 2^64, which is 0 in
    // 64 bits. Without an overflow check it would pass as an empty request.
    const Case cases[] = {{1, 8}, {7, 8}, {8, 8}, {9, 16}, {0, 0}, {UINT64_MAX, 0}, {UINT64_MAX - 6, 0}};
    for (const Case &c : cases)
    {
        // A new arena for each case makes the used bytes equal to that case's advance alone.
        ArenaPtr arena(ka_arena_create(64));
        ASSERT_NE(arena, nullptr);
        void *p = ka_arena_alloc(arena.get(), c.size);
        EXPECT_EQ(p != nullptr, c.advance != 0) << c.size;
        EXPECT_EQ(Used(arena.get()), c.advance) << c.size;
    }

    ArenaPtr arena(ka_arena_create(64));
    uint8_t *a = static_cast<uint8_t *>(ka_arena_alloc(arena.get(), 40));
    uint8_t *b = static_cast<uint8_t *>(ka_arena_alloc(arena.get(), 24)); // exactly up to the end
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, a + 40);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    EXPECT_EQ(b[23], 0);
    EXPECT_EQ(ka_arena_alloc(arena.get(), 1), nullptr);
    EXPECT_EQ(Used(arena.get()), 64u);
    EXPECT_EQ(ka_arena_alloc(nullptr, 8), nullptr);
}

TEST(Arena, CreationForms)
{
    ArenaPtr empty(ka_arena_create(0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->block, nullptr);
    EXPECT_EQ(ka_arena_alloc(empty.get(), 8), nullptr);
    EXPECT_EQ(ka_arena_push_scope(empty.get()), 32);
    // A block-less arena gets its block from a reset.
    EXPECT_EQ(ka_arena_reset(empty.get(), 32), 0);
    EXPECT_NE(ka_arena_alloc(empty.get(), 32), nullptr);

    // Declared before the arena that uses it, so it is destroyed after that arena.
    alignas(8) uint8_t memory[32] = {};
    EXPECT_EQ(ka_arena_create_static(nullptr, 32), nullptr);
    EXPECT_EQ(ka_arena_create_static(memory, 0), nullptr);
    ArenaPtr fixed(ka_arena_create_static(memory, sizeof(memory)));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->owns_block, 0);
    EXPECT_EQ(ka_arena_alloc(fixed.get(), 8), memory);
    // The caller's block is never replaced.
    EXPECT_EQ(ka_arena_reset(fixed.get(), 16), 32);
}

TEST(Arena, ScopesRestoreThePositionAndRunCleanupsNewestFirst)
{
    ArenaPtr arena(ka_arena_create(256));
    EXPECT_EQ(ka_arena_alloc_with_cleanup(arena.get(), 8, CleanupOne), nullptr); // no scope open
    ka_arena_alloc(arena.get(), 16);
    ASSERT_EQ(ka_arena_push_scope(arena.get()), 0);
    uint8_t *mark = arena->position;
    g_cleanup_order.clear();
    for (int i = 1; i <= 3; ++i)
    {
        int *v = static_cast<int *>(ka_arena_alloc_with_cleanup(arena.get(), sizeof(int), CleanupOne));
        ASSERT_NE(v, nullptr);
        *v = i;
    }
    // Each int takes 8 bytes after rounding plus 16 more for its cleanup, so 16 + 72 = 88. The sum
    // also shows that the refused call and the push took no bytes.
    EXPECT_EQ(Used(arena.get()), 16u + 3 * 24);
    EXPECT_EQ(ka_arena_pop_scope(arena.get()), 0);
    EXPECT_EQ(g_cleanup_order, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(arena->position, mark);
    EXPECT_EQ(ka_arena_alloc(arena.get(), 8), mark);
    EXPECT_EQ(ka_arena_pop_scope(arena.get()), 16);

    // The failed pop left the depth at zero, so exactly the maximum number of pushes fits.
    for (uint32_t i = 0; i < ka_arena_max_scopes; ++i)
        ASSERT_EQ(ka_arena_push_scope(arena.get()), 0);
    uint8_t *before = arena->position;
    EXPECT_EQ(ka_arena_push_scope(arena.get()), 16);
    EXPECT_EQ(arena->scope_depth, ka_arena_max_scopes);
    EXPECT_EQ(arena->position, before);
    EXPECT_EQ(ka_arena_reset(arena.get(), 256), 16); // not with a scope open
}

TEST(Arena, ResetKeepsOrGrowsTheBlock)
{
    ArenaPtr arena(ka_arena_create(32));
    uint8_t *block = arena->block;
    *static_cast<uint8_t *>(ka_arena_alloc(arena.get(), 8)) = 0x5A;
    EXPECT_EQ(ka_arena_reset(arena.get(), 0), 32);
    EXPECT_EQ(ka_arena_reset(nullptr, 8), 32);
    // 16 fits in the existing 32 bytes, so the block stays and just the position goes back. The
    // later request for 64 does not fit and needs a larger block.
    ASSERT_EQ(ka_arena_reset(arena.get(), 16), 0);
    EXPECT_EQ(arena->block, block);
    EXPECT_EQ(arena->position, block);
    EXPECT_EQ(block[0], 0x5A); // the contents stay
    ASSERT_EQ(ka_arena_reset(arena.get(), 64), 0);
    EXPECT_EQ(arena->block_size, 64u);
    EXPECT_NE(ka_arena_alloc(arena.get(), 64), nullptr);
    EXPECT_EQ(ka_arena_alloc(arena.get(), 1), nullptr);
}

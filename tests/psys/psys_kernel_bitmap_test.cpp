#include "psys/psys_kernel_bitmap.h"

#include <gtest/gtest.h>

namespace
{

ka_qmz_kernel_bitmap kb(uint32_t w0, uint32_t w1 = 0, uint32_t w2 = 0, uint32_t w3 = 0)
{
    return ka_qmz_kernel_bitmap{{w0, w1, w2, w3}};
}

ka_qmz_routing_bitmap rb(uint32_t w0, uint32_t w1 = 0, uint32_t w2 = 0, uint32_t w3 = 0, uint32_t w4 = 0)
{
    return ka_qmz_routing_bitmap{{w0, w1, w2, w3, w4}};
}

void expect_kb(const ka_qmz_kernel_bitmap &actual, const ka_qmz_kernel_bitmap &expected)
{
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_equal(actual, expected))
        << std::hex << actual.data[0] << ' ' << actual.data[1] << ' ' << actual.data[2] << ' ' << actual.data[3];
}

struct set_case
{
    const char *name;
    ka_qmz_kernel_bitmap input;
    uint32_t kernel;
    ka_qmz_kernel_bitmap set, unset, set_unique;
};

TEST(KernelBitmap, SetUnsetAndSetUniqueByTable)
{
    const set_case cases[] = {
        {"low bit", kb(0), 0, kb(1), kb(0), kb(1)},
        {"word boundary", kb(0), 32, kb(0, 1), kb(0), kb(0, 1)},
        {"last kernel", kb(0), 127, kb(0, 0, 0, 0x80000000u), kb(0), kb(0, 0, 0, 0x80000000u)},
        {"out of range keeps the input", kb(5), 128, kb(5), kb(5), kb(0)},
        {"already set: set_unique gives empty", kb(4), 2, kb(4), kb(0), kb(0)},
        {"unset clears only that kernel", kb(0xFF, 1), 3, kb(0xFF, 1), kb(0xF7, 1), kb(0)},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        expect_kb(ka_qmz_kernel_bitmap_set(c.input, c.kernel), c.set);
        expect_kb(ka_qmz_kernel_bitmap_unset(c.input, c.kernel), c.unset);
        expect_kb(ka_qmz_kernel_bitmap_set_unique(c.input, c.kernel), c.set_unique);
    }
}

struct pair_case
{
    const char *name;
    ka_qmz_kernel_bitmap a, b, union_, intersection;
    bool disjoint, a_contains_b, equal;
};

TEST(KernelBitmap, UnionIntersectionAndTestsByTable)
{
    const pair_case cases[] = {
        {"disjoint words", kb(1), kb(0, 0, 0, 1), kb(1, 0, 0, 1), kb(0), true, false, false},
        {"subset", kb(0xF, 0, 2), kb(0x3), kb(0xF, 0, 2), kb(0x3), false, true, false},
        {"empty b is contained in anything", kb(0x10), kb(0), kb(0x10), kb(0), true, true, false},
        {"equal", kb(7, 7, 7, 7), kb(7, 7, 7, 7), kb(7, 7, 7, 7), kb(7, 7, 7, 7), false, true, true},
        {"overlap", kb(0x6), kb(0x3), kb(0x7), kb(0x2), false, false, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        expect_kb(ka_qmz_kernel_bitmap_union(c.a, c.b), c.union_);
        expect_kb(ka_qmz_kernel_bitmap_intersection(c.a, c.b), c.intersection);
        EXPECT_EQ(ka_qmz_kernel_bitmap_is_disjoint(c.a, c.b), c.disjoint);
        EXPECT_EQ(ka_qmz_kernel_bitmap_contains(c.a, c.b), c.a_contains_b);
        EXPECT_EQ(ka_qmz_kernel_bitmap_is_equal(c.a, c.b), c.equal);
    }
}

TEST(KernelBitmap, SingleShiftAndConversions)
{
    EXPECT_TRUE(ka_qmz_kernel_bitmap_is_single(kb(0, 0, 0, 0x80000000u)));
    EXPECT_FALSE(ka_qmz_kernel_bitmap_is_single(kb(1, 1)));
    EXPECT_FALSE(ka_qmz_kernel_bitmap_is_single(kb(0)));
    EXPECT_EQ(ka_qmz_kernel_bitmap_single_index(kb(0, 0, 0x10)), 68);
    EXPECT_EQ(ka_qmz_kernel_bitmap_single_index(kb(3)), -1);
    expect_kb(ka_qmz_kernel_bitmap_create_single(128), kb(0));
    expect_kb(ka_qmz_kernel_bitmap_create_single(64), kb(0, 0, 1));
    expect_kb(ka_qmz_kernel_bitmap_shift(kb(1, 1, 1, 1)), kb(0x80000000u, 0x80000000u, 0x80000000u, 0));
    expect_kb(ka_qmz_kernel_bitmap_complement(kb(0, 0xFFFFFFFFu)), kb(0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFFFFFFFFu));
    // Kernel 63 is bit 31 of word 1.
    expect_kb(ka_qmz_kernel_bitmap_from_uint64(1ull << 63), kb(0, 0x80000000u));
    EXPECT_EQ(ka_qmz_kernel_bitmap_to_uint64(kb(2, 3, 9, 9)), 0x300000002ull);
    EXPECT_EQ(ka_qmz_kernel_bitmap_is_set(kb(0, 0, 0, 0x40000000u), 126), 1u);
    EXPECT_EQ(ka_qmz_kernel_bitmap_is_set(kb(0xFFFFFFFFu), 200), 0u);

    ka_qmz_kernel_bitmap changed = kb(1);
    expect_kb(ka_qmz_kernel_bitmap_set_word(&changed, 3, 9), kb(1, 0, 0, 9));
    expect_kb(changed, kb(1, 0, 0, 9));
    expect_kb(ka_qmz_kernel_bitmap_set_word(&changed, 4, 7), kb(1, 0, 0, 9));
}

TEST(RoutingBitmap, OperationsReachAllFiveWords)
{
    const ka_qmz_routing_bitmap last = ka_qmz_routing_bitmap_create_single(159);
    EXPECT_EQ(last.data[4], 0x80000000u);
    EXPECT_TRUE(ka_qmz_routing_bitmap_is_empty(ka_qmz_routing_bitmap_create_single(160)));
    EXPECT_EQ(ka_qmz_routing_bitmap_is_set(last, 159), 1u);
    EXPECT_TRUE(ka_qmz_routing_bitmap_contains(ka_qmz_routing_bitmap_union(last, rb(1)), last));
    EXPECT_TRUE(ka_qmz_routing_bitmap_is_disjoint(last, rb(1)));
    EXPECT_TRUE(ka_qmz_routing_bitmap_is_empty(ka_qmz_routing_bitmap_intersection(last, rb(1))));
    EXPECT_EQ(ka_qmz_routing_bitmap_complement(rb(0)).data[4], 0xFFFFFFFFu);
    const ka_qmz_routing_bitmap original = rb(1);
    const ka_qmz_routing_bitmap copy = ka_qmz_routing_bitmap_set_word(original, 4, 5);
    EXPECT_EQ(copy.data[4], 5u);
    EXPECT_EQ(original.data[4], 0u);
    EXPECT_TRUE(ka_qmz_routing_bitmap_is_equal(ka_qmz_routing_bitmap_set_word(original, 5, 5), original));
    EXPECT_EQ(ka_qmz_routing_bitmap_to_uint64(ka_qmz_routing_bitmap_from_uint64(0x1234567890ull)), 0x1234567890ull);
}

struct field_case
{
    const char *name;
    ka_qmz_routing_bitmap bitmap;
    uint32_t start, count, expected;
};

TEST(RoutingBitmap, GetFieldByTable)
{
    const field_case cases[] = {
        {"within word 0", rb(0xABCD), 4, 8, 0xBC},
        {"6 bits from 30: 2 from word 0, 4 from word 1", rb(0xC0000000u, 0xA), 30, 6, 0x2B},
        {"field in the last word", rb(0, 0, 0, 0, 0xF0000000u), 156, 4, 0xF},
        // A field that would cross past bit 159 takes only the bits that exist.
        {"crossing the end of the bitmap", rb(0, 0, 0, 0, 0xC0000000u), 158, 8, 0x3},
        {"start 127 crossing into the last word", rb(0, 0, 0, 0x80000000u, 1), 127, 4, 0x3},
        {"start 140 would take its high part past the last word", rb(0, 0, 0, 0, 0xFFFFF000u), 140, 24, 0xFFFFF},
        {"start past the end", rb(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 160, 4, 0},
        {"count of 32 is refused", rb(0xFFFFFFFFu), 0, 32, 0},
        {"count of 0", rb(0xFFFFFFFFu), 0, 0, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ka_qmz_routing_bitmap_get_field(c.bitmap, c.start, c.count), c.expected);
    }
}

TEST(RoutingBitmap, DecodeFieldIsOneHot)
{
    const std::pair<uint32_t, int32_t> cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {0, -1}, {3, -1}, {16, -1}};
    for (const auto &[value, expected] : cases)
    {
        const ka_qmz_routing_bitmap bitmap = rb(0, value << 8);
        EXPECT_EQ(ka_qmz_routing_bitmap_decode_field(bitmap, ka_qmz_routing_field{0, 0, 40, 5}), expected) << value;
    }
}

TEST(RoutingBitmap, SelectSetsTheBitOfTheFirstMatchingEntry)
{
    const ka_qmz_routing_selection table[] = {{1, 2, 10, 4}, {3, 4, 20, 2}, {3, 4, 40, 8}};
    EXPECT_EQ(ka_qmz_routing_bitmap_select(rb(0), table, 3, 3, 4, 1).data[0], 1u << 21);
    // Index beyond the first match's bit count: unchanged, even though a later entry would take it.
    EXPECT_TRUE(ka_qmz_routing_bitmap_is_empty(ka_qmz_routing_bitmap_select(rb(0), table, 3, 3, 4, 5)));
    EXPECT_TRUE(ka_qmz_routing_bitmap_is_empty(ka_qmz_routing_bitmap_select(rb(0), table, 3, 9, 9, 0)));
    EXPECT_TRUE(ka_qmz_routing_bitmap_is_empty(ka_qmz_routing_bitmap_select(rb(0), table, 1, 3, 4, 0)));
}

TEST(RoutingBitmap, ExactCover)
{
    ka_qmz_routing_table table{};
    table.entries[0] = {rb(0x3), 1};
    table.entries[1] = {rb(0xC), 1};
    table.entries[2] = {rb(0x30), 0};
    table.entry_count = 3;
    EXPECT_TRUE(ka_qmz_routing_bitmap_is_exact_cover(&table, rb(0xF)));
    EXPECT_FALSE(ka_qmz_routing_bitmap_is_exact_cover(&table, rb(0x7)));
    EXPECT_FALSE(ka_qmz_routing_bitmap_is_exact_cover(&table, rb(0x3F))) << "a contained entry flagged other than 1";
    EXPECT_FALSE(ka_qmz_routing_bitmap_is_exact_cover(&table, rb(0)));
    EXPECT_FALSE(ka_qmz_routing_bitmap_is_exact_cover(nullptr, rb(0xF)));
    // A count beyond the 17 entries the table holds is corrupt, not read past.
    table.entry_count = 18;
    EXPECT_FALSE(ka_qmz_routing_bitmap_is_exact_cover(&table, rb(0xF)));
    table.value = 7;
    table.selection_count = 9;
    ka_qmz_routing_table_clear_counts(&table);
    EXPECT_EQ(table.value, 0);
    EXPECT_EQ(table.entry_count, 0);
    EXPECT_EQ(table.selection_count, 0);
    EXPECT_EQ(table.entries[0].flag, 1u);
}

} // namespace

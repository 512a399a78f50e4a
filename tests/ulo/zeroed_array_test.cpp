// The statistics store's zero-started arrays: sizes, values, replacement and refusal.
#include "imath/ka_ulo_region.h"
#include "ulo/core/ka_ulo_zeroed_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace
{

// Also true for an empty array, so the tests check the size separately. Callers that pass a plain
// 0 name T, because the literal would otherwise be deduced as int.
template <class T> bool AllAre(const ka_ulo_zeroed_array<T> &a, T value)
{
    for (const T &v : a)
        if (v != value)
            return false;
    return true;
}

TEST(ZeroedArray, StartsEmpty)
{
    ka_ulo_zeroed_array<uint32_t> a;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.begin(), a.end());
}

TEST(ZeroedArray, AssignGivesTheValues)
{
    // Sizes about one page and well past a page, so that both a heap block and a block of its own are taken.
    for (size_t n : {size_t{1}, size_t{1000}, size_t{300000}})
    {
        ka_ulo_zeroed_array<uint16_t> zeros;
        zeros.assign(n, 0);
        ASSERT_EQ(zeros.size(), n);
        ASSERT_NE(zeros.data(), nullptr);
        EXPECT_EQ(zeros.end() - zeros.begin(), static_cast<ptrdiff_t>(n));
        EXPECT_TRUE(AllAre<uint16_t>(zeros, 0)) << n;

        ka_ulo_zeroed_array<float> ones;
        // 1.5f has non-zero bytes, so memory that merely starts zeroed does not pass.
        ones.assign(n, 1.5f);
        EXPECT_TRUE(AllAre(ones, 1.5f)) << n;
    }
}

TEST(ZeroedArray, ReassignReplacesWrittenValues)
{
    ka_ulo_zeroed_array<int32_t> a;
    a.assign(5000, 0);
    // Every element becomes non-zero, so any value kept by the next assign would be seen. The
    // sizes then cover growing, shrinking and zero.
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<int32_t>(i) + 1;
    EXPECT_EQ(a[4999], 5000);
    a.assign(7000, 0);
    EXPECT_EQ(a.size(), 7000u);
    EXPECT_TRUE(AllAre<int32_t>(a, 0));
    a.assign(10, -3);
    EXPECT_EQ(a.size(), 10u);
    EXPECT_TRUE(AllAre<int32_t>(a, -3));
    // A count of zero has to leave null data, the same state as after clear or construction.
    a.assign(0, 0);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
    a.assign(3, 0);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
}

TEST(ZeroedArray, StructValuesAreZeroBytes)
{
    ka_ulo_zeroed_array<ka_ulo_fill_seed> seeds;
    seeds.assign(64, ka_ulo_fill_seed{});
    for (const ka_ulo_fill_seed &s : seeds)
    {
        EXPECT_EQ(s.x, 0u);
        EXPECT_EQ(s.y, 0u);
    }
}

TEST(ZeroedArray, ACountPastTheAddressSpaceIsRefused)
{
    ka_ulo_zeroed_array<uint32_t> a;
    a.assign(4, 9);
    const uint32_t *before = a.data();
    // One element more than fits: the byte count would wrap to 0, and a tiny block would pass for
    // a huge array. The throw must also leave the old size, block and values in place.
    EXPECT_THROW(a.assign(SIZE_MAX / sizeof(uint32_t) + 1, 0), std::bad_alloc);
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(a.data(), before);
    EXPECT_TRUE(AllAre<uint32_t>(a, 9));
}

} // namespace

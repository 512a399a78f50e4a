/*
 * Checks the vector template the library uses for its lists, first with plain numbers and then
 * with adapter records appended through AppendAdapter, and last that three plug-in sources work
 * through their common base. The vector tests pin down its rules: order is kept, copies are
 * independent, new elements are zero, and a position beyond the count throws.
 */
#include "encoding/nuqadapter.h"
#include "encoding/nuqlibrary.h"
#include "encoding/nuqplugin.h"
#include "encoding/nuqvector.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A copy as a standard vector, so that one comparison covers both count and contents.
std::vector<UINT32> Values(const Nuq::NuqVector<UINT32> &v)
{
    return std::vector<UINT32>(v.begin(), v.end());
}

} // namespace

TEST(NuqVector, AppendAndInsertKeepTheOrder)
{
    Nuq::NuqVector<UINT32> v;
    EXPECT_TRUE(v.empty());
    v.push_back(1);
    v.push_back(4);
    const UINT32 middle[] = {2, 3};
    v.insert(1, middle, middle + 2);
    EXPECT_EQ(Values(v), (std::vector<UINT32>{1, 2, 3, 4}));
    const UINT32 front = 0, back = 5;
    v.insert(0, &front, &front + 1);
    // At the count itself: appended.
    v.insert(v.size(), &back, &back + 1);
    EXPECT_EQ(Values(v), (std::vector<UINT32>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(6u, v.size());

    const Nuq::NuqVector<UINT32> copy = v;
    v[0] = 9;
    EXPECT_EQ(0u, copy[0]) << "a copy owns its elements";
}

TEST(NuqVector, InsertBeyondTheCountThrowsAndChangesNothing)
{
    Nuq::NuqVector<UINT32> v;
    const UINT32 one = 1;
    EXPECT_THROW(v.insert(1, &one, &one + 1), Nuq::NuqVectorRangeError);
    EXPECT_TRUE(v.empty());
    v.push_back(7);
    EXPECT_NO_THROW(v.insert(1, &one, &one + 1));
    // The count is 2 here, so 2 would be the last valid position and 3 throws.
    EXPECT_THROW(v.insert(3, &one, &one + 1), Nuq::NuqVectorRangeError);
    // Even an empty range: the position is checked first.
    EXPECT_THROW(v.insert(3, &one, &one), Nuq::NuqVectorRangeError);
    EXPECT_EQ(Values(v), (std::vector<UINT32>{7, 1}));
}

TEST(NuqVector, ResizeKeepsTheFirstAndZeroesTheNew)
{
    Nuq::NuqVector<UINT32> v;
    v.push_back(3);
    v.push_back(4);
    // The count grows from 2 to 4, so two zeros follow 3 and 4.
    v.resize(4);
    EXPECT_EQ(Values(v), (std::vector<UINT32>{3, 4, 0, 0}));
    v.resize(1);
    EXPECT_EQ(Values(v), (std::vector<UINT32>{3}));
    v.resize(0);
    EXPECT_TRUE(v.empty());
}

TEST(NuqVector, AdaptersAppendInTheOrderFound)
{
    Nuq::NuqVector<nuqAdapterInfo> found;
    // Out of order, so a list sorted by number would fail the checks.
    for (UINT32 n : {2u, 0u, 1u})
    {
        nuqAdapterInfo info = {};
        info.Number = n;
        Nuq::AppendAdapter(found, info);
    }
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ(2u, found[0].Number);
    EXPECT_EQ(0u, found[1].Number);
    EXPECT_EQ(1u, found[2].Number);
}

TEST(NuqPluginStorage, EverySourceKeepsTheVersionItCollectedFor)
{
    // Without a runtime module or a registry key the sources are empty, but each is a storage of that version.
    const Nuq::NuqDefaultPlugins defaults(0x00010013, nullptr, 0);
    const Nuq::NuqPluginsInHive hive(Nuq::STORAGE_USER_REGISTRY, nullptr, 0x00010014);
    const Nuq::NuqPluginsInFS fs(0x00010015, nullptr);
    // Reading through base pointers, with a different version for each source, shows that each one
    // passes its own version to the base.
    const Nuq::NuqPluginStorageBase *sources[] = {&defaults, &hive, &fs};
    const UINT32 versions[] = {0x00010013, 0x00010014, 0x00010015};
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(versions[k], sources[k]->ApiVersion()) << k;
        EXPECT_TRUE(sources[k]->empty()) << k;
    }
}

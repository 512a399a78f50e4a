/*
 * Pins the custom key table to fixed numeric ids, then checks that registering it makes names and
 * ids resolve both ways through ItemUID.
 */
#include "hal/GraphConfigManager.h"

#include <gtest/gtest.h>

using GQMZ::ItemUID;

TEST(GraphConfigManager, CustomKeysHaveTheirFixedIds)
{
    const auto &keys = GraphConfigManager::CustomKeys();
    ASSERT_EQ(keys.size(), 37u);
    // Eleven of the 37 entries are pinned by value; the size check above catches a key added or
    // removed elsewhere.
    const std::pair<const char *, uint32_t> expected[] = {
        {"bayer_order", 32769}, {"csi_port", 32771}, {"port_0", 32778},    {"sensor_name", 32780},
        {"video0", 32783},      {"still0", 32786},   {"stilltnr0", 32792}, {"raw", 32798},
        {"ir0", 32799},         {"sve_pipe", 32800}, {"paf", 32805}};
    for (const auto &[text, id] : expected)
    {
        auto it = keys.find(text);
        // Must be fatal: the next line dereferences the iterator.
        ASSERT_NE(it, keys.end()) << text;
        EXPECT_EQ(static_cast<uint32_t>(it->second), id) << text;
    }
}

TEST(GraphConfigManager, AddCustomKeysFillsTheProcessTable)
{
    GraphConfigManager::AddCustomKeys();
    for (const auto &[text, id] : GraphConfigManager::CustomKeys())
    {
        EXPECT_EQ(static_cast<uint32_t>(ItemUID::StringToKey(text)), static_cast<uint32_t>(id)) << text;
        // The reverse lookup also fails if two names share an id, since one id returns one string.
        EXPECT_EQ(ItemUID::KeyToString(id), text);
    }
    // A second insertion changes nothing.
    GraphConfigManager::AddCustomKeys();
    EXPECT_EQ(static_cast<uint32_t>(ItemUID::StringToKey("video0")), 32783u);
}

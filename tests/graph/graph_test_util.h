// Tree-building and log-capture helpers of the graph-configuration tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graph/gqmz_graphconfig.h"
#include "tests/library_console.h"

namespace graph_test
{
using GQMZ::GraphConfigNode;
using GQMZ::ItemUID;

// A new child node filed under the key.
inline GraphConfigNode *AddNode(GraphConfigNode *parent, ItemUID key)
{
    auto *child = new GraphConfigNode();
    EXPECT_EQ(0, parent->InsertItem(child, key));
    return child;
}

// A child node with "type" and "name" texts, filed under the key of its name (registered when needed), as the
// graph descriptor files its nodes.
inline GraphConfigNode *AddNamedNode(GraphConfigNode *parent, const std::string &name, const std::string &type)
{
    ItemUID key = ItemUID::StringToKey(name);
    if (key == GQMZ::UID_NA)
        key = ItemUID::AddCustomKey(name);
    GraphConfigNode *child = AddNode(parent, key);
    EXPECT_EQ(0, child->addValue(GQMZ::UID_TYPE, type));
    EXPECT_EQ(0, child->addValue(GQMZ::UID_NAME, name));
    return child;
}

inline std::vector<ItemUID> Path(std::initializer_list<uint32_t> keys)
{
    return std::vector<ItemUID>(keys.begin(), keys.end());
}

inline std::string IntText(GraphConfigNode *node, ItemUID key)
{
    int32_t value = 0;
    return node->getValue(key, value) == 0 ? std::to_string(value) : "missing";
}

inline std::string Text(GraphConfigNode *node, ItemUID key)
{
    std::string value;
    return node->getValue(key, value) == 0 ? value : "missing";
}

// What the graph configuration logged (the console copies of its lines) while the action ran.
inline std::string CaptureLog(const std::function<void()> &action)
{
    LibraryConsole console;
    action();
    return console.Take();
}
} // namespace graph_test

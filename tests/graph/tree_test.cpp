#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/gqmz_graphconfig.h"
#include "graph_test_util.h"

using namespace GQMZ;
using namespace graph_test;

namespace
{
// root
//   port (node, name "in0"), port (node, name "out0"), width 640, format "NV12", sensor (node)
//     sensor: pixel_array (node: width 1920, height 1080), name "imx"
class TreeTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = std::make_unique<GraphConfigNode>();
        in0 = AddNode(root.get(), UID_PORT);
        in0->addValue(UID_NAME, std::string("in0"));
        in0->addValue(UID_TYPE, std::string("port"));
        out0 = AddNode(root.get(), UID_PORT);
        out0->addValue(UID_NAME, std::string("out0"));
        out0->addValue(UID_TYPE, std::string("port"));
        root->addValue(UID_WIDTH, 640);
        root->addValue(UID_FORMAT, std::string("NV12"));
        sensor = AddNode(root.get(), UID_SENSOR);
        sensor->addValue(UID_NAME, std::string("imx"));
        pixelArray = AddNode(sensor, UID_PIXEL_ARRAY);
        pixelArray->addValue(UID_WIDTH, 1920);
        pixelArray->addValue(UID_HEIGHT, 1080);
    }

    std::unique_ptr<GraphConfigNode> root;
    GraphConfigNode *in0 = nullptr;
    GraphConfigNode *out0 = nullptr;
    GraphConfigNode *sensor = nullptr;
    GraphConfigNode *pixelArray = nullptr;
};
} // namespace

TEST_F(TreeTest, ItemsUnderOneKeyKeepInsertionOrder)
{
    auto [first, last] = root->items.equal_range(UID_PORT);
    ASSERT_NE(first, last);
    EXPECT_EQ(in0, first->second.get());
    EXPECT_EQ(out0, std::next(first)->second.get());
    EXPECT_EQ(in0, root->getDescendant(ItemUID(UID_PORT)));
    EXPECT_EQ(root.get(), in0->ancestor);
    EXPECT_EQ(5u, root->getDescendantCount());
}

TEST_F(TreeTest, ItemsFiledOutOfOrderWalkInKeyOrder)
{
    // Keys filed out of order, equal keys between others.
    GraphConfigNode node;
    GraphConfigNode *first = AddNode(&node, UID_PORT);
    node.addValue(UID_WIDTH, 1);
    GraphConfigNode *second = AddNode(&node, UID_PORT);
    node.addValue(UID_FORMAT, std::string("NV12"));
    GraphConfigNode *third = AddNode(&node, UID_PORT);
    AddNode(&node, UID_SENSOR);
    ASSERT_EQ(6u, node.items.size());
    for (auto entry = node.items.begin(); std::next(entry) != node.items.end(); ++entry)
        EXPECT_LE(entry->first, std::next(entry)->first);
    auto [begin, end] = node.items.equal_range(UID_PORT);
    ASSERT_EQ(3, end - begin);
    EXPECT_EQ(first, begin[0].second.get());
    EXPECT_EQ(second, begin[1].second.get());
    EXPECT_EQ(third, begin[2].second.get());
    EXPECT_EQ(node.items.end(), node.items.find(UID_HEIGHT));

    // A child iterator part way through sees what is filed behind it.
    NodeIterator iterator(&node);
    IGraphConfig *seen = iterator.IterateByKey(UID_PORT);
    EXPECT_EQ(first, seen);
    GraphConfigNode *fourth = AddNode(&node, UID_PORT);
    EXPECT_EQ(second, iterator.IterateByKey(UID_PORT));
    EXPECT_EQ(third, iterator.IterateByKey(UID_PORT));
    EXPECT_EQ(fourth, iterator.IterateByKey(UID_PORT));
    EXPECT_EQ(nullptr, iterator.IterateByKey(UID_PORT));

    EXPECT_EQ(4u, node.items.erase(UID_PORT));
    EXPECT_EQ(0u, node.items.count(UID_PORT));
    EXPECT_EQ(3u, node.getDescendantCount());
}

// Filed behind one another whatever the key, then put in order: key order, and under one key the order of
// filing, whether the node holds a few entries (moved one by one) or more (sorted with a buffer).
TEST(ItemMapTest, EntriesFiledUnorderedAreRestoredToKeyOrderKeepingTheOrderUnderOneKey)
{
    for (size_t count : {0u, 1u, 2u, 31u, 32u, 33u, 100u})
    {
        ItemMap map;
        std::vector<std::pair<uint32_t, int32_t>> expected;
        for (size_t i = 0; i < count; ++i)
        {
            // Falling keys with runs of equal ones, so that every entry has to move and ties are met.
            const auto key = static_cast<uint32_t>(1000 - (i / 3) * 7 % 50);
            auto item = std::make_unique<GraphConfigIntAttribute>();
            item->value = static_cast<int32_t>(i);
            map.append_unordered(key, std::move(item));
            expected.emplace_back(key, static_cast<int32_t>(i));
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        map.restore_order();
        ASSERT_EQ(expected.size(), map.size()) << count;
        size_t at = 0;
        for (const auto &[key, item] : map)
        {
            int32_t value = -1;
            item->getValue(value);
            EXPECT_EQ(expected[at].first, key) << count << " at " << at;
            EXPECT_EQ(expected[at].second, value) << count << " at " << at;
            ++at;
        }
        // Lookups work again.
        if (count > 0)
        {
            EXPECT_EQ(expected.front().first, map.find(expected.front().first)->first);
        }
    }
}

// Texts lie in the tree's memory: within their item, in a block of their own, or beyond the largest block the
// slabs give; every one reads back, is replaced and is copied whole.
TEST(TreeTextTest, TextsOfEveryLengthReadBackReplacedAndCopied)
{
    for (size_t length : {0u, 15u, 16u, 200u, 16384u, 16385u, 40000u})
    {
        const std::string text(length, 'q');
        GraphConfigNode node;
        ASSERT_EQ(0, node.addValue(UID_FORMAT, text)) << length;
        EXPECT_EQ(text, Text(&node, UID_FORMAT)) << length;
        GraphConfigItem *item = nullptr;
        ASSERT_EQ(0, node.GetItem(UID_FORMAT, &item));
        const std::string other(length + 1, 'r');
        EXPECT_EQ(0, item->setValue(other));
        EXPECT_EQ(other, Text(&node, UID_FORMAT)) << length;
        std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(&node));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(other, Text(copy.get(), UID_FORMAT)) << length;
    }
}

TEST_F(TreeTest, AddValueRefusesATakenKey)
{
    EXPECT_EQ(-512, root->addValue(UID_PORT, std::string("x")));
    EXPECT_EQ(-512, root->addValue(UID_WIDTH, 1));
    EXPECT_EQ(-512, root->addValue(UID_FORMAT, 7));
    EXPECT_EQ(5u, root->getDescendantCount());
    EXPECT_EQ("640", IntText(root.get(), UID_WIDTH));
    EXPECT_EQ("NV12", Text(root.get(), UID_FORMAT));

    EXPECT_EQ(0, root->addValue(UID_HEIGHT, 0));
    EXPECT_EQ("0", IntText(root.get(), UID_HEIGHT));
    EXPECT_EQ(-1, GraphConfigIntAttribute().value);
}

TEST_F(TreeTest, ValueOperationsOfTheWrongKind)
{
    std::string text = "kept";
    int32_t number = 99;
    GraphConfigItem *item = sensor;
    EXPECT_EQ(-64, item->getValue(text));
    EXPECT_EQ(-64, item->getValue(number));
    EXPECT_EQ(-64, item->setValue(1));
    EXPECT_EQ(-64, item->setValue(std::string("x")));

    GraphConfigIntAttribute integer;
    GraphConfigStrAttribute str;
    EXPECT_EQ(-64, integer.getValue(text));
    EXPECT_EQ(-64, integer.setValue(std::string("1")));
    EXPECT_EQ(-64, str.getValue(number));
    EXPECT_EQ(-64, str.setValue(1));
    EXPECT_EQ("kept", text);
    EXPECT_EQ(99, number);
}

TEST_F(TreeTest, InsertNullItem)
{
    EXPECT_EQ(-2, root->InsertItem(nullptr, UID_PORT));
    EXPECT_EQ(5u, root->getDescendantCount());
}

TEST_F(TreeTest, CopyIsADeepIndependentRoot)
{
    GraphConfigNode blank;
    std::unique_ptr<GraphConfigNode> blankCopy(GraphConfigNode::Copy(&blank));
    ASSERT_NE(nullptr, blankCopy);
    EXPECT_EQ(0u, blankCopy->getDescendantCount());
    EXPECT_EQ(nullptr, GraphConfigNode::Copy(nullptr));

    std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(sensor));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, copy->ancestor);
    auto *copiedArray = GraphConfigNode::FromInterface(copy->getDescendant(ItemUID(UID_PIXEL_ARRAY)));
    ASSERT_NE(nullptr, copiedArray);
    EXPECT_NE(pixelArray, copiedArray);
    EXPECT_EQ(copy.get(), copiedArray->ancestor);
    EXPECT_EQ("1920", IntText(copiedArray, UID_WIDTH));
    EXPECT_EQ("imx", Text(copy.get(), UID_NAME));

    copiedArray->items.find(UID_WIDTH)->second->setValue(320);
    EXPECT_EQ("1920", IntText(pixelArray, UID_WIDTH));

    // Equal keys keep their order in the copy.
    std::unique_ptr<GraphConfigNode> whole(GraphConfigNode::Copy(root.get()));
    auto [first, last] = whole->items.equal_range(UID_PORT);
    ASSERT_EQ(2, std::distance(first, last));
    EXPECT_EQ("in0", Text(static_cast<GraphConfigNode *>(first->second.get()), UID_NAME));
    EXPECT_EQ("out0", Text(static_cast<GraphConfigNode *>(std::next(first)->second.get()), UID_NAME));
}

TEST_F(TreeTest, TreeHeldThroughItsInterface)
{
    // The last holder deletes the whole tree (the sanitizer build reports anything left behind).
    std::shared_ptr<IGraphConfig> holder(root.release());
    std::shared_ptr<IGraphConfig> second = holder;
    holder.reset();
    IGraphConfig *array = second->getDescendant(ItemUID(UID_SENSOR))->getDescendant(ItemUID(UID_PIXEL_ARRAY));
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(2u, array->getDescendantCount());
}

TEST_F(TreeTest, ValuesByKeyAndPath)
{
    int32_t number = 7;
    std::string text = "unchanged";
    EXPECT_EQ(0, root->getValue(ItemUID(UID_WIDTH), number));
    EXPECT_EQ(640, number);
    number = 7;
    EXPECT_EQ(0, root->getValue(Path({UID_WIDTH}), number));
    EXPECT_EQ(640, number);
    EXPECT_EQ(-64, root->getValue(ItemUID(UID_WIDTH), text));
    EXPECT_EQ(-2, root->getValue(ItemUID(UID_HEIGHT), number));
    EXPECT_EQ(640, number);
    EXPECT_EQ("unchanged", text);

    // Child and attribute of the child.
    EXPECT_EQ(0, root->getValue(Path({UID_SENSOR, UID_NAME}), text));
    EXPECT_EQ("imx", text);
    EXPECT_EQ(0, root->getValue(Path({UID_SENSOR, UID_PIXEL_ARRAY, UID_HEIGHT}), number));
    EXPECT_EQ(1080, number);
    // Missing child or missing middle node.
    EXPECT_EQ(-32, root->getValue(Path({UID_SCALER, UID_WIDTH}), number));
    EXPECT_EQ(-32, root->getValue(Path({UID_SENSOR, UID_BINNER, UID_WIDTH}), number));
    EXPECT_EQ(-64, root->setValue(Path({UID_SCALER, UID_WIDTH}), 5));
    EXPECT_EQ(-64, root->setValue(Path({UID_SENSOR, UID_BINNER, UID_NAME}), std::string("b")));
    EXPECT_EQ(1080, number);
}

TEST_F(TreeTest, EmptyPathRefused)
{
    int32_t number = 3;
    std::string text = "kept";
    std::vector<ItemUID> empty;
    EXPECT_EQ(-32, root->getValue(empty, number));
    EXPECT_EQ(-32, root->getValue(empty, text));
    EXPECT_EQ(-32, root->setValue(empty, 1));
    EXPECT_EQ(-32, root->setValue(empty, std::string("x")));
    EXPECT_EQ(3, number);
    EXPECT_EQ("kept", text);
    EXPECT_EQ(nullptr, root->getDescendant(empty));
    EXPECT_EQ(nullptr, root->getPathHolder(empty));
    EXPECT_EQ(nullptr, root->getDescendantByString(""));
}

TEST_F(TreeTest, DescendantsAndPathHolders)
{
    EXPECT_EQ(nullptr, root->getDescendant(Path({UID_WIDTH})));
    EXPECT_EQ(sensor, root->getDescendant(Path({UID_SENSOR, UID_NAME})));
    EXPECT_EQ(nullptr, root->getDescendant(Path({UID_SENSOR, UID_TYPE})));
    EXPECT_EQ(pixelArray, root->getDescendant(Path({UID_SENSOR, UID_PIXEL_ARRAY})));
    EXPECT_EQ(pixelArray, root->getDescendantByString("sensor:pixel_array"));
    EXPECT_EQ(pixelArray, root->getDescendantByString("sensor:pixel_array:width"));
    EXPECT_EQ(nullptr, root->getDescendantByString("sensor:nothing_here:width"));

    EXPECT_EQ(sensor, root->getPathHolder(Path({UID_SENSOR, UID_TYPE})));
    EXPECT_EQ(nullptr, root->getPathHolder(Path({UID_WIDTH})));
    EXPECT_EQ(nullptr, root->getPathHolder(Path({UID_SENSOR, UID_BINNER, UID_WIDTH})));

    // The item of "port" is an attribute: no node is found behind it.
    GraphConfigNode node;
    node.addValue(UID_PORT, std::string("attribute first"));
    node.InsertItem(new GraphConfigNode(), UID_PORT);
    EXPECT_EQ(nullptr, node.getDescendant(ItemUID(UID_PORT)));
    GraphConfigNode *out = sensor;
    EXPECT_EQ(-32, node.getDescendant(ItemUID(UID_PORT), &out));
    EXPECT_EQ(sensor, out);
    EXPECT_EQ(-2, node.getDescendant(ItemUID(UID_SINK), &out));
    EXPECT_EQ(nullptr, out);
}

TEST_F(TreeTest, KeysAncestorsAndRoots)
{
    EXPECT_EQ("NA", root->getKeyString());
    EXPECT_EQ(0u, static_cast<uint32_t>(root->getKey()));
    EXPECT_EQ("pixel_array", pixelArray->getKeyString());
    EXPECT_EQ(static_cast<uint32_t>(UID_PORT), static_cast<uint32_t>(out0->getKey()));
    EXPECT_EQ(root.get(), pixelArray->getRoot());
    EXPECT_EQ(root.get(), root->getRoot());
    EXPECT_EQ(sensor, pixelArray->getAncestor());
    EXPECT_EQ(nullptr, root->getAncestor());
}

TEST_F(TreeTest, HasType)
{
    EXPECT_TRUE(in0->hasType(UID_PORT));
    EXPECT_FALSE(in0->hasType(UID_SINK));
    bool result = true;
    std::string log = CaptureLog([&] { result = sensor->hasType(UID_SENSOR); });
    EXPECT_FALSE(result);
    EXPECT_NE(std::string::npos, log.find("GQMZ[XOS] Trying to find type for NODE[sensor], but it doesn't have one."))
        << log;
}

TEST_F(TreeTest, IteratorReturnsChildNodesThenStartsAgain)
{
    NodeIterator iterator(root.get());
    EXPECT_EQ(in0, iterator.Next());
    EXPECT_EQ(out0, iterator.Next());
    EXPECT_EQ(sensor, iterator.Next());
    EXPECT_EQ(nullptr, iterator.Next());
    EXPECT_EQ(in0, iterator.Next());

    NodeIterator byKey(root.get());
    EXPECT_EQ(sensor, byKey.IterateByKey(UID_SENSOR));
    EXPECT_EQ(nullptr, byKey.IterateByKey(UID_SENSOR));
    NodeIterator attributesOnly(root.get());
    EXPECT_EQ(nullptr, attributesOnly.IterateByKey(UID_WIDTH));

    NodeIterator byAttribute(root.get());
    EXPECT_EQ(out0, byAttribute.IterateByAttribute(UID_NAME, "out0"));
    EXPECT_EQ(nullptr, byAttribute.IterateByAttribute(UID_NAME, "out0"));

    NodeIterator none(nullptr);
    std::string log = CaptureLog([&] { EXPECT_EQ(nullptr, none.Next()); });
    EXPECT_NE(std::string::npos, log.find("NodeIterator was constructed with NULL.")) << log;
}

TEST_F(TreeTest, IterateByTypeWhateverTheKey)
{
    GraphConfigNode *odd = AddNode(root.get(), UID_KERNEL);
    odd->addValue(UID_TYPE, std::string("port"));
    NodeIterator iterator(root.get());
    // "kernel" (23) comes before "port" (34) in map order.
    EXPECT_EQ(odd, iterator.IterateByType(UID_PORT));
    EXPECT_EQ(in0, iterator.IterateByType(UID_PORT));
    EXPECT_EQ(out0, iterator.IterateByType(UID_PORT));
    EXPECT_EQ(nullptr, iterator.IterateByType(UID_PORT));
    EXPECT_EQ(0u, static_cast<uint32_t>(iterator.typeKey));
}

TEST_F(TreeTest, SetValueNeedsAnOptionsList)
{
    std::string text;
    EXPECT_EQ(-64, root->setValue(ItemUID(UID_FORMAT), std::string("P010")));
    EXPECT_EQ("NV12", Text(root.get(), UID_FORMAT));
    EXPECT_EQ(-64, root->setValue(ItemUID(UID_WIDTH), 320));
    EXPECT_EQ("640", IntText(root.get(), UID_WIDTH));
    EXPECT_EQ(-32, root->setValue(ItemUID(UID_WIDTH), std::string("320")));
    EXPECT_EQ(-32, root->setValue(ItemUID(UID_FORMAT), 1));
    EXPECT_EQ(-64, root->setValue(ItemUID(UID_HEIGHT), 1));
}

TEST_F(TreeTest, AttributeLookups)
{
    GraphConfigItem *item = sensor;
    EXPECT_EQ(-8, root->GetAttribute(Path({UID_WIDTH}), nullptr));
    EXPECT_EQ(0, root->GetAttribute(Path({UID_SENSOR, UID_PIXEL_ARRAY, UID_WIDTH}), &item));
    EXPECT_EQ(pixelArray->items.find(UID_WIDTH)->second.get(), item);
    EXPECT_EQ(0, root->GetAttribute(Path({UID_WIDTH}), &item));
    EXPECT_EQ(root->items.find(UID_WIDTH)->second.get(), item);
    EXPECT_EQ(-64, root->GetAttribute(Path({UID_SENSOR, UID_BINNER, UID_WIDTH}), &item));
    EXPECT_EQ(nullptr, item);
    EXPECT_EQ(-64, root->GetAttribute(Path({UID_HEIGHT}), &item));
    EXPECT_EQ(-64, root->GetAttribute(Path({}), &item));

    EXPECT_TRUE(root->HasItem(UID_FORMAT));
    EXPECT_FALSE(root->HasItem(UID_BPL));
    item = sensor;
    EXPECT_EQ(-2, root->GetItem(UID_BPL, &item));
    EXPECT_EQ(sensor, item);

    // From format (16), the first entry, past the ports and the sensor to width (8232), then the end.
    auto position = root->NextAttribute(root->items.begin());
    ASSERT_NE(root->items.end(), position);
    EXPECT_EQ(static_cast<uint32_t>(UID_WIDTH), position->first);
    EXPECT_EQ(root->items.end(), root->NextAttribute(position));
    EXPECT_EQ(root->items.end(), root->NextAttribute(root->items.end()));
}

TEST_F(TreeTest, DeprecatedLookupsWarn)
{
    GraphConfigNode *found = nullptr;
    auto position = root->items.begin();
    std::string log = CaptureLog([&] {
        EXPECT_EQ(0, root->getDescendant(UID_NAME, std::string("out0"), position, &found));
        EXPECT_EQ(out0, found);
        EXPECT_EQ(-256, root->getDescendant(UID_NAME, std::string("out0"), position, &found));
        position = sensor->items.begin();
        EXPECT_EQ(0, sensor->getDescendant(UID_HEIGHT, 1080, position, &found));
        EXPECT_EQ(pixelArray, found);
        GraphConfigNode *parent = nullptr;
        EXPECT_EQ(0, pixelArray->getAncestor(&parent));
        EXPECT_EQ(sensor, parent);
        EXPECT_EQ(-32, pixelArray->getAncestor(nullptr));
    });
    EXPECT_NE(std::string::npos, log.find("WARNING: deprecated funtion getDescendant(). Use NodeIterator instead"));
    EXPECT_NE(std::string::npos, log.find("WARNING: GraphConfigNode implementation of getAncestor is deprecated."));
}

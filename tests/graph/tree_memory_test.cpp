// The tree memory: blocks cut from shared slabs stay apart, may be freed on any thread, and a tree that moves to
// another thread outlives the thread and the tree it was copied from.
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_xmlparser.h"

namespace
{
using GQMZ::TreeMemory::Allocate;
using GQMZ::TreeMemory::Free;
using GQMZ::TreeMemory::LiveBlocks;

TEST(TreeMemory, BlocksOfEverySizeStayApartAndAreFreedOnAnyThread)
{
    const uint64_t before = LiveBlocks();
    struct Block
    {
        unsigned char *memory;
        size_t size;
    };
    std::vector<Block> blocks;
    // Small blocks across several slabs, and blocks too large for a slab.
    for (size_t i = 0; i < 6000; ++i)
    {
        const size_t size = i % 500 == 0 ? 20000 + i : 1 + i % 200;
        auto *memory = static_cast<unsigned char *>(Allocate(size));
        ASSERT_NE(memory, nullptr);
        std::memset(memory, static_cast<int>(i & 0xFF), size);
        blocks.push_back({memory, size});
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t b = 0; b < blocks[i].size; ++b)
            ASSERT_EQ(blocks[i].memory[b], static_cast<unsigned char>(i & 0xFF)) << i;
    // Half are freed here, the other half on another thread.
    for (size_t i = 0; i < blocks.size(); i += 2)
        Free(blocks[i].memory, blocks[i].size);
    std::thread other([&] {
        for (size_t i = 1; i < blocks.size(); i += 2)
            Free(blocks[i].memory, blocks[i].size);
    });
    other.join();
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(TreeMemory, ATreeCopiedOnAnotherThreadOutlivesItsOriginalAndThatThread)
{
    const uint64_t before = LiveBlocks();
    const char xml[] = "<graph_settings version=\"1\"><settings key=\"7\" id=\"100\"><video0 width=\"1920\" "
                       "height=\"1080\"/></settings></graph_settings>";
    GQMZ::IGraphConfig *tree = nullptr;
    GQMZ::GQMZParser parser;
    parser.parseGQMZXmlData(xml, sizeof(xml) - 1, &tree);
    ASSERT_NE(tree, nullptr);
    std::unique_ptr<GQMZ::IGraphConfig> original(tree);

    std::unique_ptr<GQMZ::IGraphConfig> copy;
    std::thread worker(
        [&] { copy.reset(GQMZ::GraphConfigNode::Copy(GQMZ::GraphConfigNode::FromInterface(original.get()))); });
    worker.join();
    ASSERT_NE(copy, nullptr);
    original.reset();

    int32_t width = 0;
    EXPECT_EQ(copy->getValue(
                  std::vector<GQMZ::ItemUID>{GQMZ::UID_SETTINGS, GQMZ::ItemUID::StringToKey("video0"), GQMZ::UID_WIDTH},
                  width),
              0);
    EXPECT_EQ(width, 1920);
    copy.reset();
    EXPECT_EQ(LiveBlocks(), before);
}

// Deleting a tree ends every item of every kind: nodes within nodes, integers, and texts too long to lie within
// their item (their own blocks are the tree's memory too, so the count sees them).
TEST(TreeMemory, DeletingATreeEndsItsNodesIntegersAndTexts)
{
    const uint64_t before = LiveBlocks();
    const std::string text(200, 'x');
    const std::string xml = "<graph_descriptor version=\"1\"><nodes><program_group name=\"pg\" pg_id=\"7\" note=\"" +
                            text + "\"><port name=\"in\" direction=\"0\" format=\"" + text +
                            "\"/></program_group></nodes></graph_descriptor>";
    GQMZ::IGraphConfig *tree = nullptr;
    GQMZ::GQMZParser parser;
    parser.parseGQMZXmlData(xml.data(), xml.size(), &tree);
    ASSERT_NE(tree, nullptr);
    std::string format;
    EXPECT_EQ(tree->getValue(std::vector<GQMZ::ItemUID>{GQMZ::UID_NODES, GQMZ::ItemUID::StringToKey("pg"),
                                                        GQMZ::ItemUID::StringToKey("in"), GQMZ::UID_FORMAT},
                             format),
              0);
    EXPECT_EQ(format, text);
    EXPECT_GT(LiveBlocks(), before);
    delete tree;
    EXPECT_EQ(LiveBlocks(), before);
}

} // namespace

// The tree memory: blocks cut from shared slabs stay apart, may be freed on any thread, and a tree that moves to
// another thread outlives the thread and the tree it was copied from.
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_xmlparser.h"
#include "graph_test_util.h"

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

// A tree read in one go goes back slab by slab when it is deleted unchanged; every change of who owns its blocks
// after the reading makes it go back block by block. Each case changes a tree that holds a text too long to lie
// within its item, then deletes it: the count of live blocks comes back to where it started only when the release
// saw the change (a block freed or added by the change would otherwise be counted twice or never).
class DocumentMemory : public testing::Test
{
  protected:
    GQMZ::GraphConfigNode *Read(const std::string &xml)
    {
        GQMZ::IGraphConfig *tree = nullptr;
        GQMZ::GQMZParser parser;
        parser.parseGQMZXmlData(xml.data(), xml.size(), &tree);
        return GQMZ::GraphConfigNode::FromInterface(tree);
    }
    static std::string Settings(const std::string &text)
    {
        return "<graph_settings version=\"1\"><settings key=\"7\" id=\"100\" note=\"" + text +
               "\"><video0 width=\"1920\" height=\"1080\"/><video1 width=\"640\"/></settings></graph_settings>";
    }
    static GQMZ::GraphConfigNode *SettingsNode(GQMZ::GraphConfigNode *root)
    {
        return GQMZ::GraphConfigNode::FromInterface(root->getDescendant(GQMZ::ItemUID(GQMZ::UID_SETTINGS)));
    }
    const std::string mLong = std::string(300, 'n');
    const uint64_t mBefore = LiveBlocks();
};

TEST_F(DocumentMemory, EveryChangeAfterTheReadingIsSeenWhenTheTreeIsDeleted)
{
    const GQMZ::ItemUID video0 = GQMZ::ItemUID::StringToKey("video0");
    const GQMZ::ItemUID note = GQMZ::ItemUID::StringToKey("note");
    struct Case
    {
        const char *what;
        void (*change)(GQMZ::GraphConfigNode *settings, GQMZ::ItemUID video0, GQMZ::ItemUID note);
    };
    const Case cases[] = {
        {"unchanged", [](GQMZ::GraphConfigNode *, GQMZ::ItemUID, GQMZ::ItemUID) {}},
        {"a child erased by key", [](GQMZ::GraphConfigNode *settings, GQMZ::ItemUID video0,
                                     GQMZ::ItemUID) { EXPECT_EQ(settings->items.erase(video0), 1u); }},
        {"an attribute erased where it stands",
         [](GQMZ::GraphConfigNode *settings, GQMZ::ItemUID, GQMZ::ItemUID note) {
             settings->items.erase(settings->items.find(note));
         }},
        {"a range erased",
         [](GQMZ::GraphConfigNode *settings, GQMZ::ItemUID, GQMZ::ItemUID) {
             settings->items.erase(settings->items.begin(), settings->items.begin() + 1);
         }},
        {"every item erased",
         [](GQMZ::GraphConfigNode *settings, GQMZ::ItemUID, GQMZ::ItemUID) { settings->items.clear(); }},
        {"a long text set to another",
         [](GQMZ::GraphConfigNode *settings, GQMZ::ItemUID, GQMZ::ItemUID note) {
             EXPECT_EQ(settings->items.find(note)->second->setValue(std::string(500, 'm')), 0);
         }},
        {"an attribute added",
         [](GQMZ::GraphConfigNode *settings, GQMZ::ItemUID, GQMZ::ItemUID) {
             EXPECT_EQ(settings->addValue(GQMZ::UID_WIDTH, std::string(200, 'w')), 0);
         }},
        {"a node inserted",
         [](GQMZ::GraphConfigNode *settings, GQMZ::ItemUID, GQMZ::ItemUID) {
             EXPECT_EQ(settings->InsertItem(new GQMZ::GraphConfigNode(), GQMZ::UID_SENSOR), 0);
         }},
        {"more room",
         [](GQMZ::GraphConfigNode *settings, GQMZ::ItemUID, GQMZ::ItemUID) { settings->items.reserve(64); }},
        {"its items put in order",
         [](GQMZ::GraphConfigNode *settings, GQMZ::ItemUID, GQMZ::ItemUID) { settings->items.restore_order(); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        GQMZ::GraphConfigNode *root = Read(Settings(mLong));
        ASSERT_NE(root, nullptr);
        GQMZ::GraphConfigNode *settings = SettingsNode(root);
        ASSERT_NE(settings, nullptr);
        c.change(settings, video0, note);
        delete root;
        EXPECT_EQ(LiveBlocks(), mBefore);
    }
}

// A tree read on one thread is deleted on another, a tree read on a thread that has ended outlives it, two trees
// read one after the other are deleted in the other order, and a copy of a tree outlives it.
TEST_F(DocumentMemory, TreesGoBackOnAnyThreadInAnyOrderAndTheirCopiesOutliveThem)
{
    GQMZ::GraphConfigNode *first = Read(Settings(mLong));
    GQMZ::GraphConfigNode *second = Read(Settings(mLong + mLong));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::unique_ptr<GQMZ::GraphConfigNode> copy(GQMZ::GraphConfigNode::Copy(first));
    ASSERT_NE(copy, nullptr);
    std::thread other([&] { delete first; });
    other.join();
    GQMZ::GraphConfigNode *third = nullptr;
    std::thread reader([&] { third = Read(Settings(mLong)); });
    reader.join();
    ASSERT_NE(third, nullptr);
    delete third;
    delete second;
    std::string text;
    EXPECT_EQ(SettingsNode(copy.get())->getValue(GQMZ::ItemUID::StringToKey("note"), text), 0);
    EXPECT_EQ(text, mLong);
    copy.reset();
    EXPECT_EQ(LiveBlocks(), mBefore);
}

// A text larger than a quarter slab lies outside the slabs, so the tree that holds it goes back block by block;
// a document refused half way gives back what it had made.
TEST_F(DocumentMemory, BlocksOutsideTheSlabsAndRefusedDocumentsAreGivenBack)
{
    GQMZ::GraphConfigNode *root = Read(Settings(std::string(GQMZ::TreeMemory::Detail::kLargest + 1, 'x')));
    ASSERT_NE(root, nullptr);
    delete root;
    EXPECT_EQ(LiveBlocks(), mBefore);
    GQMZ::GraphConfigNode *refused = nullptr;
    const std::string log = graph_test::CaptureLog([&] { refused = Read(Settings(mLong) + "<extra/>"); });
    EXPECT_NE(log.find("XML error"), std::string::npos) << log;
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(LiveBlocks(), mBefore);
}

} // namespace

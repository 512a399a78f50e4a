/*
 * Exercises GraphConfigNode on small trees in memory: merging one node into another under flag
 * bits, finding the peer of a port, applying options lists, and adding or parsing attributes by
 * key path. A merge can reach beyond its destination, to the peer of an output port or, through an
 * option's apply node, to other parts of the tree. The fixtures therefore keep the root and look
 * at nodes away from the one merged into. Some tests call SetUp again in the middle to go on with
 * a fresh tree.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>

#include "graph/gqmz_graphconfig.h"
#include "graph_test_util.h"

using namespace GQMZ;
using namespace graph_test;

namespace
{
// The flags are separate bits joined with "|". Comments further down name them by value: 2 applies
// options, 4 goes on to the peer, 8 overwrites.
constexpr uint32_t kAddNodes = GraphConfigNode::MERGE_ADD_NODES;
constexpr uint32_t kApplyOptions = GraphConfigNode::MERGE_APPLY_OPTIONS;
constexpr uint32_t kToPeer = GraphConfigNode::MERGE_TO_PEER;
constexpr uint32_t kOverwrite = GraphConfigNode::MERGE_OVERWRITE;

// One run over the same pair of trees. The fields after destinationHasWidth are what the
// destination must hold afterwards, given as text because the helpers IntText and Text answer in
// text.
struct MergeCase
{
    const char *name;
    uint32_t flags;
    bool destinationHasWidth;
    const char *width;        // destination "width" after the merge
    const char *protectedIds; // destination "name" and "id" after the merge
    bool scalerCopied;        // source child node the destination lacks
};

// Source: width 640, name "src", id 2, child scaler, options list with two items, attribute "binner" 5.
// Destination: width 320 (or none), name "dst", id 1, options list with one item, empty child node "binner".
const MergeCase kMergeCases[] = {
    {"overwrite", kOverwrite, true, "640", "dst/1", false},
    {"add nodes keeps values", kAddNodes, true, "320", "dst/1", true},
    {"add nodes and overwrite", kAddNodes | kOverwrite, true, "640", "dst/1", true},
    {"missing width, overwrite", kOverwrite, false, "640", "dst/1", false},
    {"missing width, add nodes", kAddNodes, false, "640", "dst/1", true},
    {"no flags still adds attributes", 0, false, "640", "dst/1", false},
};

// The table separates the flags: overwrite decides whether an existing 320 gives way to 640, and
// add nodes decides whether the missing scaler is copied. A width the destination lacks is filled
// in under any of the flags tried, even none, and "dst/1" survives in every case.
class MergeFlags : public testing::TestWithParam<MergeCase>
{
};

TEST_P(MergeFlags, Case)
{
    const MergeCase &c = GetParam();
    GraphConfigNode source;
    source.addValue(UID_WIDTH, 640);
    source.addValue(UID_NAME, std::string("src"));
    source.addValue(UID_ID, 2);
    // The same key is an attribute here and a child node in the destination, which sets up the
    // clash checked at the end.
    source.addValue(UID_BINNER, 5);
    AddNode(&source, UID_SCALER)->addValue(UID_HEIGHT, 480);
    // This list holds an attribute and a child node. Merging it would bring the destination's list
    // from one item to two, which the count at the end would show.
    GraphConfigNode *sourceOptions = AddNode(&source, UID_OPTIONS);
    sourceOptions->addValue(UID_ATTRIBUTE, static_cast<int32_t>(UID_WIDTH));
    AddNode(sourceOptions, UID_NODE);

    GraphConfigNode destination;
    if (c.destinationHasWidth)
        destination.addValue(UID_WIDTH, 320);
    destination.addValue(UID_NAME, std::string("dst"));
    destination.addValue(UID_ID, 1);
    AddNode(&destination, UID_OPTIONS);
    GraphConfigNode *binner = AddNode(&destination, UID_BINNER);
    GraphConfigNode::FromInterface(destination.getDescendant(ItemUID(UID_OPTIONS)))->addValue(UID_ATTRIBUTE, 16);

    ASSERT_EQ(0, GraphConfigNode::Merge(&destination, &source, c.flags));
    EXPECT_EQ(c.width, IntText(&destination, UID_WIDTH));
    EXPECT_EQ(c.protectedIds, Text(&destination, UID_NAME) + "/" + IntText(&destination, UID_ID));
    EXPECT_EQ(c.scalerCopied, destination.getDescendant(ItemUID(UID_SCALER)) != nullptr);
    if (c.scalerCopied)
    {
        // The copied scaler must arrive with its contents and not as an empty node.
        EXPECT_EQ("480",
                  IntText(GraphConfigNode::FromInterface(destination.getDescendant(ItemUID(UID_SCALER))), UID_HEIGHT));
    }
    // The options list is never merged into, and a source attribute whose key names a node is passed over.
    EXPECT_EQ(1u, destination.getDescendant(ItemUID(UID_OPTIONS))->getDescendantCount());
    // Several items may share one key, as the nodes of an options list do, so finding the binner
    // node is not enough: the count shows that the integer was not filed beside it.
    EXPECT_EQ(1u, destination.items.count(UID_BINNER));
    EXPECT_EQ(binner, destination.getDescendant(ItemUID(UID_BINNER)));
    EXPECT_EQ(0u, binner->getDescendantCount());
}

INSTANTIATE_TEST_SUITE_P(Graph, MergeFlags, testing::ValuesIn(kMergeCases),
                         [](const testing::TestParamInfo<MergeCase> &info) {
                             // gtest accepts no spaces or punctuation in a parameter name, so
                             // "missing width, overwrite" becomes "missing_width__overwrite". The
                             // names must stay distinct after this change. The cast is needed
                             // because isalnum is undefined for negative char values.
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
} // namespace

TEST(Merge, ProtectedKeysAndRecursion)
{
    GraphConfigNode source;
    source.addValue(UID_PEER, std::string("a:b"));
    source.addValue(UID_TYPE, std::string("sink"));
    source.addValue(UID_DIRECTION, 1);
    AddNode(&source, UID_SENSOR)->addValue(UID_FPS, 60);
    GraphConfigNode destination;
    destination.addValue(UID_PEER, std::string("c:d"));
    destination.addValue(UID_TYPE, std::string("port"));
    destination.addValue(UID_DIRECTION, 0);
    AddNode(&destination, UID_SENSOR)->addValue(UID_FPS, 30);

    // Overwrite does not reach peer, type and direction, just as it leaves name and id alone. The
    // sensor that both sides have is merged in turn, so its fps goes from 30 to 60.
    ASSERT_EQ(0, GraphConfigNode::Merge(&destination, &source, kOverwrite));
    EXPECT_EQ("c:d", Text(&destination, UID_PEER));
    EXPECT_EQ("port", Text(&destination, UID_TYPE));
    EXPECT_EQ("0", IntText(&destination, UID_DIRECTION));
    EXPECT_EQ("60", IntText(GraphConfigNode::FromInterface(destination.getDescendant(ItemUID(UID_SENSOR))), UID_FPS));

    // Without bit 8 child nodes that both have are left alone.
    GraphConfigNode other;
    AddNode(&other, UID_SENSOR)->addValue(UID_FPS, 15);
    ASSERT_EQ(0, GraphConfigNode::Merge(&other, &source, kAddNodes));
    EXPECT_EQ("15", IntText(GraphConfigNode::FromInterface(other.getDescendant(ItemUID(UID_SENSOR))), UID_FPS));

    // A null on either side is refused with -32.
    EXPECT_EQ(-32, GraphConfigNode::Merge(nullptr, &source, kAddNodes));
    EXPECT_EQ(-32, GraphConfigNode::Merge(&destination, nullptr, kAddNodes));
}

// The merge files items into the very node it walks: the port's child is filed under the port's own key, so the
// recursion's destination is the port itself, and every attribute it adds moves the port's entries.
TEST(Merge, IntoTheNodeItWalks)
{
    GraphConfigNode node;
    GraphConfigNode *port = AddNode(&node, UID_PORT);
    port->addValue(UID_HEIGHT, 5);
    GraphConfigNode *child = AddNode(port, UID_PORT);
    child->addValue(UID_WIDTH, 7);
    child->addValue(UID_FPS, 30);
    child->addValue(UID_FORMAT, std::string("NV12"));
    AddNode(child, UID_SENSOR)->addValue(UID_FPS, 60);

    // height is new to node and is added there. The child then meets node's own entry for the port
    // key, which is port itself, so width 7, fps 30, the format and the sensor land in port while
    // its items are being walked. An iterator or reference into those items would not survive such
    // additions.
    ASSERT_EQ(0, GraphConfigNode::Merge(&node, port, kOverwrite | kAddNodes));
    EXPECT_EQ("5", IntText(&node, UID_HEIGHT));
    EXPECT_EQ("7", IntText(port, UID_WIDTH));
    EXPECT_EQ("30", IntText(port, UID_FPS));
    EXPECT_EQ("NV12", Text(port, UID_FORMAT));
    // The child is only read from: it stays filed under port and is neither moved nor replaced.
    EXPECT_EQ(child, port->getDescendant(ItemUID(UID_PORT)));
    auto *sensor = GraphConfigNode::FromInterface(port->getDescendant(ItemUID(UID_SENSOR)));
    ASSERT_NE(nullptr, sensor);
    EXPECT_EQ("60", IntText(sensor, UID_FPS));
    // Additions in the middle of the walk must leave the items in key order. Only keys are
    // compared, so items that share a key may stand in any order.
    EXPECT_TRUE(std::is_sorted(port->items.begin(), port->items.end(),
                               [](const auto &a, const auto &b) { return a.first < b.first; }));
}

// root: isa (node) with ports out (direction 1, peer "sink_node:in" or "isp:in") and the peers.
class PeerTest : public testing::Test
{
  protected:
    // The sink port starts without a direction and the isp port with 0. A merge that goes on to
    // the peer can thus be seen to add the value in one case and to leave it alone in the other.
    // No peer is set here; each test names its own.
    void SetUp() override
    {
        root = std::make_unique<GraphConfigNode>();
        GraphConfigNode *isa = AddNamedNode(root.get(), "isa_node", "program_group");
        out = AddNamedNode(isa, "out", "port");
        out->addValue(UID_DIRECTION, 1);
        GraphConfigNode *sinkNode = AddNamedNode(root.get(), "sink_node", "sink");
        sinkPort = AddNamedNode(sinkNode, "in", "sink");
        sinkPort->addValue(UID_WIDTH, 100);
        GraphConfigNode *isp = AddNamedNode(root.get(), "isp_node", "program_group");
        ispPort = AddNamedNode(isp, "in", "port");
        ispPort->addValue(UID_WIDTH, 100);
        ispPort->addValue(UID_DIRECTION, 0);
    }

    // The raw pointers below point into the tree under root and are of use only as long as it
    // lives.
    std::unique_ptr<GraphConfigNode> root;
    GraphConfigNode *out = nullptr;
    GraphConfigNode *sinkPort = nullptr;
    GraphConfigNode *ispPort = nullptr;
};

TEST_F(PeerTest, PeerNames)
{
    out->addValue(UID_PEER, std::string("isp_node:in"));
    // The peer text is not resolved from the port itself: isp_node stands beside the port's
    // parent.
    EXPECT_EQ(ispPort, GraphConfigNode::GetPeer(out));
    // The stored item is changed directly, which bypasses the node's own setValue and its look at
    // the options lists. A text without a colon names the node itself.
    out->items.find(UID_PEER)->second->setValue(std::string("isp_node"));
    EXPECT_EQ(root->getDescendant(ItemUID::StringToKey("isp_node")), GraphConfigNode::GetPeer(out));
    // At most two parts are accepted, even though the first two lead to a real port.
    out->items.find(UID_PEER)->second->setValue(std::string("isp_node:in:more"));
    EXPECT_EQ(nullptr, GraphConfigNode::GetPeer(out));
    // The path exists, but "name" is an attribute and a peer has to be a node.
    out->items.find(UID_PEER)->second->setValue(std::string("isp_node:name"));
    EXPECT_EQ(nullptr, GraphConfigNode::GetPeer(out));
    // A port without a peer attribute also gives null, so callers have to check the result.
    EXPECT_EQ(nullptr, GraphConfigNode::GetPeer(ispPort));
}

TEST_F(PeerTest, MergeIntoAnOutputPortReachesItsPeer)
{
    GraphConfigNode settings;
    settings.addValue(UID_WIDTH, 1920);
    settings.addValue(UID_HEIGHT, 1080);
    settings.addValue(UID_NAME, std::string("renamed"));

    // A sink peer gains only what it lacks.
    out->addValue(UID_PEER, std::string("sink_node:in"));
    ASSERT_EQ(0, GraphConfigNode::Merge(out, &settings, kOverwrite | kToPeer));
    EXPECT_EQ("1920", IntText(out, UID_WIDTH));
    // The overwrite flag holds for out, which now has 1920, but not for its sink peer, which keeps
    // 100 and gains only the height.
    EXPECT_EQ("100", IntText(sinkPort, UID_WIDTH));
    EXPECT_EQ("1080", IntText(sinkPort, UID_HEIGHT));
    // The settings contain no direction, so this 1 came from out: the peer is merged from the port
    // as it stands after the first merge, not from the settings.
    EXPECT_EQ("1", IntText(sinkPort, UID_DIRECTION));

    // Any other peer takes the port's values too, protected keys excepted.
    out->items.find(UID_PEER)->second->setValue(std::string("isp_node:in"));
    ASSERT_EQ(0, GraphConfigNode::Merge(out, &settings, kOverwrite | kToPeer));
    EXPECT_EQ("1920", IntText(ispPort, UID_WIDTH));
    EXPECT_EQ("1080", IntText(ispPort, UID_HEIGHT));
    // out has direction 1, but direction is protected, so the two ends of the link keep their
    // opposite values.
    EXPECT_EQ("0", IntText(ispPort, UID_DIRECTION));
    // Neither "renamed" from the settings nor "out" from the port gets through.
    EXPECT_EQ("in", Text(ispPort, UID_NAME));

    // Without bit 4 the peer is not touched.
    settings.items.find(UID_WIDTH)->second->setValue(640);
    ASSERT_EQ(0, GraphConfigNode::Merge(out, &settings, kOverwrite));
    EXPECT_EQ("640", IntText(out, UID_WIDTH));
    // 1920 is left over from the merge before; the new 640 stops at out.
    EXPECT_EQ("1920", IntText(ispPort, UID_WIDTH));
}

// root: scaler (node) with width 320 and an options list for "width": 640,1280,1920 applies fps 30; 320 has no
// apply node; 100,200, (trailing comma) applies fps 10.
class OptionsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = std::make_unique<GraphConfigNode>();
        scaler = AddNode(root.get(), UID_SCALER);
        scaler->addValue(UID_WIDTH, 320);
        scaler->addValue(UID_FORMAT, std::string("NV12"));
        // A starting value that no option applies: as long as fps reads 0, no apply node has taken
        // effect.
        root->addValue(UID_FPS, 0);
        GraphConfigNode *options = AddNode(scaler, UID_OPTIONS);
        // The list names the attribute it is for by numeric key, stored as an integer.
        options->addValue(UID_ATTRIBUTE, static_cast<int32_t>(UID_WIDTH));
        AddOption(options, "640,1280,1920", 30);
        AddOption(options, "320", -1);
        AddOption(options, "100,200,", 10);
    }

    // A negative fps builds an option that offers its value but has no apply node. Otherwise the
    // apply node gets the fps and a scaler whose height is ten times that, so 30 comes with 300.
    static void AddOption(GraphConfigNode *options, const std::string &value, int32_t fps)
    {
        GraphConfigNode *option = AddNode(options, UID_NODE);
        option->addValue(UID_VALUE, value);
        if (fps < 0)
            return;
        GraphConfigNode *apply = AddNode(option, UID_APPLY);
        apply->addValue(UID_FPS, fps);
        AddNode(apply, UID_SCALER)->addValue(UID_HEIGHT, fps * 10);
    }

    std::unique_ptr<GraphConfigNode> root;
    GraphConfigNode *scaler = nullptr;
};

TEST_F(OptionsTest, ValuesOfferedByTheList)
{
    struct OptionCase
    {
        int32_t width;
        int32_t status;
        const char *stored;
        const char *fps;
    };
    // A value must equal a whole piece of an option: 64 is only the start of 640, and 1280640 is
    // two pieces run together, so both give -64 and the width stays 320. 320 itself is offered
    // without an apply node, which setValue takes as success, with fps still 0.
    const OptionCase cases[] = {
        {640, 0, "640", "30"}, {1280, 0, "1280", "30"}, {1920, 0, "1920", "30"},    {200, 0, "200", "10"},
        {320, 0, "320", "0"},  {64, -64, "320", "0"},   {1280640, -64, "320", "0"},
    };
    for (const OptionCase &c : cases)
    {
        // Each case needs a fresh tree, since an accepted value changes both the width and the fps
        // that the next case would start from.
        SetUp();
        EXPECT_EQ(c.status, scaler->setValue(ItemUID(UID_WIDTH), c.width)) << c.width;
        EXPECT_EQ(c.stored, IntText(scaler, UID_WIDTH)) << c.width;
        EXPECT_EQ(c.fps, IntText(root.get(), UID_FPS)) << c.width;
    }
    // The apply node mirrors the tree from its root: the scaler gains its height.
    SetUp();
    // 1920 is the third piece of the first option. Its apply node holds a scaler with height 30 *
    // 10 = 300, which is merged into the scaler below the root.
    ASSERT_EQ(0, scaler->setValue(ItemUID(UID_WIDTH), 1920));
    EXPECT_EQ("300", IntText(scaler, UID_HEIGHT));
}

TEST_F(OptionsTest, PiecesComparedAsTheyStand)
{
    EXPECT_EQ(0, GraphConfigNode::ApplyOptions(scaler, UID_WIDTH, "100"));
    // The trailing comma in "100,200," does not offer an empty value, a leading blank is not
    // trimmed, and the full list text is not an offer in itself.
    EXPECT_EQ(-64, GraphConfigNode::ApplyOptions(scaler, UID_WIDTH, ""));
    EXPECT_EQ(-64, GraphConfigNode::ApplyOptions(scaler, UID_WIDTH, " 640"));
    EXPECT_EQ(-64, GraphConfigNode::ApplyOptions(scaler, UID_WIDTH, "640,1280,1920"));
    // No list is for the height, which gives the same -64 as a value that is not offered.
    EXPECT_EQ(-64, GraphConfigNode::ApplyOptions(scaler, UID_HEIGHT, "640"));
    // The value is offered but there is nothing to apply. ApplyOptions reports this with its own
    // code, although setValue answers 0 for the same value.
    EXPECT_EQ(-2048, GraphConfigNode::ApplyOptions(scaler, UID_WIDTH, "320"));
    EXPECT_EQ(-32, GraphConfigNode::ApplyOptions(nullptr, UID_WIDTH, "640"));
    // The node has a list, but for the width and not for the format; the message names the node by
    // its key text.
    std::string log = CaptureLog([&] { GraphConfigNode::ApplyOptions(scaler, UID_FORMAT, "P010"); });
    EXPECT_NE(std::string::npos,
              log.find("GQMZ[XOS] Trying to apply value but no options list available for NODE[scaler]."))
        << log;
}

TEST_F(OptionsTest, MergeWithOptions)
{
    GraphConfigNode settings;
    settings.addValue(UID_WIDTH, 1280);
    // The settings carry only a width. The 30 in the root comes from the option that offers 1280,
    // so a merge into the scaler also changes the node above it.
    ASSERT_EQ(0, GraphConfigNode::Merge(scaler, &settings, kOverwrite | kApplyOptions));
    EXPECT_EQ("1280", IntText(scaler, UID_WIDTH));
    EXPECT_EQ("30", IntText(root.get(), UID_FPS));

    // A value no option offers is still merged.
    settings.items.find(UID_WIDTH)->second->setValue(999);
    ASSERT_EQ(0, GraphConfigNode::Merge(scaler, &settings, kOverwrite | kApplyOptions));
    EXPECT_EQ("999", IntText(scaler, UID_WIDTH));

    // An option without apply node ends the merge.
    settings.items.find(UID_WIDTH)->second->setValue(320);
    // setValue accepted 320, but a merge passes the -2048 on, so a caller can see a failure for a
    // value that the list does offer.
    EXPECT_EQ(-2048, GraphConfigNode::Merge(scaler, &settings, kOverwrite | kApplyOptions));

    // Without bit 2 no option is consulted.
    SetUp();
    settings.items.find(UID_WIDTH)->second->setValue(640);
    ASSERT_EQ(0, GraphConfigNode::Merge(scaler, &settings, kOverwrite));
    // On the fresh tree fps is 0 again, and it would be 30 if the option for 640 had been applied.
    EXPECT_EQ("0", IntText(root.get(), UID_FPS));
}

TEST(AddAttribute, ByKeyPath)
{
    GraphConfigNode root;
    GraphConfigNode *sensor = AddNode(&root, UID_SENSOR);
    AddNode(sensor, UID_BINNER);
    GraphConfigItem *item = nullptr;

    // One key: the attribute of the node itself, integer for a numeric key.
    ASSERT_EQ(0, GraphConfigNode::AddAttribute(&root, Path({UID_WIDTH}), &item));
    // The type follows the key: width is a numeric key and starts as the integer 0, while format
    // below is a text key and starts empty. The last key of a path is the attribute, the ones
    // before it are nodes.
    EXPECT_EQ(GQMZ_ITEM_INT, item->type);
    EXPECT_EQ("0", IntText(&root, UID_WIDTH));
    ASSERT_EQ(0, GraphConfigNode::AddAttribute(&root, Path({UID_SENSOR, UID_BINNER, UID_FORMAT}), &item));
    EXPECT_EQ(GQMZ_ITEM_STR, item->type);
    EXPECT_EQ("", Text(GraphConfigNode::FromInterface(root.getDescendantByString("sensor:binner")), UID_FORMAT));

    // A missing middle node is created with the attribute.
    ASSERT_EQ(0, GraphConfigNode::AddAttribute(&root, Path({UID_SENSOR, UID_SCALER, UID_HEIGHT}), &item));
    IGraphConfig *scaler = root.getDescendantByString("sensor:scaler");
    ASSERT_NE(nullptr, scaler);
    // The created scaler must be linked to the sensor as its parent, not merely be reachable by
    // path.
    EXPECT_EQ(sensor, scaler->getAncestor());
    int32_t height = -1;
    EXPECT_EQ(0, scaler->getValue(ItemUID(UID_HEIGHT), height));
    EXPECT_EQ(0, height);

    // Compared again at the end: the refused calls in between must leave nothing behind in the
    // root.
    uint32_t before = root.getDescendantCount();
    std::string log = CaptureLog([&] {
        // Only one node is missing here too, but it would hang directly below the root, and the
        // walk gives up at depth 0. The scaler above was created below a sensor that was already
        // there.
        EXPECT_EQ(-2, GraphConfigNode::AddAttribute(&root, Path({UID_PIXEL_ARRAY, UID_WIDTH}), &item));
    });
    EXPECT_NE(std::string::npos,
              log.find("Warning: Failed to create attribute pixel_array.width: Too many missing nodes, stopped at "
                       "depth 0"))
        << log;
    // The sensor exists but two nodes below it do not, and a call creates one at most.
    EXPECT_EQ(-2, GraphConfigNode::AddAttribute(&root, Path({UID_SENSOR, UID_CSI_BE, UID_DEB, UID_WIDTH}), &item));
    // The last key already names a node, so no attribute can be filed under it.
    EXPECT_EQ(-2, GraphConfigNode::AddAttribute(&root, Path({UID_SENSOR, UID_BINNER}), &item));
    EXPECT_EQ(-2, GraphConfigNode::AddAttribute(&root, Path({}), &item));
    // The first call of this test created the width. Adding it again is refused, so an existing
    // value cannot be reset to 0 by accident.
    EXPECT_EQ(-2, GraphConfigNode::AddAttribute(&root, Path({UID_WIDTH}), &item));
    // A failed call clears the result, so the item from an earlier success is not mistaken for a
    // new one.
    EXPECT_EQ(nullptr, item);
    // The path itself would be valid, as the root has no height yet. The null result pointer is
    // refused before anything is created, which the count below confirms.
    EXPECT_EQ(-32, GraphConfigNode::AddAttribute(&root, Path({UID_HEIGHT}), nullptr));
    EXPECT_EQ(before, root.getDescendantCount());
}

TEST(ParseAttributeValue, SetsOrCreates)
{
    GraphConfigNode root;
    GraphConfigNode *sensor = AddNode(&root, UID_SENSOR);
    sensor->addValue(UID_WIDTH, 100);
    sensor->addValue(UID_FORMAT, std::string("NV12"));

    // Leading blanks are skipped, a sign is accepted and reading stops at the first character that
    // is no digit, so "  -640px" gives -640.
    EXPECT_EQ(0, GraphConfigNode::ParseAttributeValue(&root, Path({UID_SENSOR, UID_WIDTH}), "  -640px"));
    EXPECT_EQ("-640", IntText(sensor, UID_WIDTH));
    // The sensor has no height yet, so the attribute is created before the value is stored.
    EXPECT_EQ(0, GraphConfigNode::ParseAttributeValue(&root, Path({UID_SENSOR, UID_HEIGHT}), "+480"));
    EXPECT_EQ("480", IntText(sensor, UID_HEIGHT));
    // A text key takes the whole text, blank and digits included, without any number parsing.
    EXPECT_EQ(0, GraphConfigNode::ParseAttributeValue(&root, Path({UID_SENSOR, UID_DESCRIPTION}), "imx 12"));
    EXPECT_EQ("imx 12", Text(sensor, UID_DESCRIPTION));
    EXPECT_EQ(0, GraphConfigNode::ParseAttributeValue(&root, Path({UID_FPS}), "30"));
    EXPECT_EQ("30", IntText(&root, UID_FPS));

    // Values that are no 32-bit decimal integer are not stored, and nothing is created for them.
    for (const char *bad : {"wide", "", "4294967296", "-2147483649"})
    {
        // 4294967296 is 2 to the power of 32 and would wrap to 0 in 32 bits; -2147483649 is one
        // below the smallest value. Both must be refused and not cut down.
        EXPECT_EQ(-32, GraphConfigNode::ParseAttributeValue(&root, Path({UID_SENSOR, UID_WIDTH}), bad)) << bad;
        // The sensor has no such attribute. The text has to be checked before the attribute is
        // created, or a refused value would leave a 0 behind.
        EXPECT_EQ(-32, GraphConfigNode::ParseAttributeValue(&root, Path({UID_SENSOR, UID_BPL}), bad)) << bad;
    }
    EXPECT_EQ("-640", IntText(sensor, UID_WIDTH));
    EXPECT_FALSE(sensor->HasItem(UID_BPL));
    // The largest value that fits is still accepted, so the limit is exact.
    EXPECT_EQ(0, GraphConfigNode::ParseAttributeValue(&root, Path({UID_SENSOR, UID_WIDTH}), "2147483647"));

    EXPECT_EQ(-32, GraphConfigNode::ParseAttributeValue(&root, Path({}), "1"));
    // Two nodes are missing, and the failure to create the attribute is reported as -64, not as
    // the -2 that AddAttribute itself gives.
    EXPECT_EQ(-64, GraphConfigNode::ParseAttributeValue(&root, Path({UID_SCALER, UID_BINNER, UID_WIDTH}), "1"));
    // The path ends at a node, which can hold no value of its own.
    EXPECT_EQ(-64, GraphConfigNode::ParseAttributeValue(&root, Path({UID_SENSOR}), "1"));
}

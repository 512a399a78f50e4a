/*
 * Builds small graph trees by hand and checks the passes that rewrite or print them. The first
 * fixture holds a template node and a request node; its tests copy the template, let
 * ApplyBaseNodes turn the copy into the requested node and then look at type, name, ports and
 * options. The second fixture links ports by peer paths and runs disableUnusedPorts over the whole
 * tree. The last tests cover Disable and the dump output on their own. Messages are captured with
 * CaptureLog, because several rules show only in the log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graph/gqmz_graphconfig.h"
#include "graph_test_util.h"

using namespace GQMZ;
using namespace graph_test;

namespace
{
// descriptor
//   bn_template: name "bn_template", type "base_node", base_type "program_group"
//     port bn_out: options for "width": option "1920" applies bn_template:bn_out:format "P010"
//   bn_isa: the requesting node, with overrides bn_out:width -> 1280 and description -> "main isa"
class BaseNodeTest : public testing::Test
{
  protected:
    // The option's apply subtree is keyed by the template's own name, bn_template, then bn_out,
    // then the format. That key is what the conversion has to re-point, since a path through the
    // old name would no longer lead to the converted node.
    void SetUp() override
    {
        descriptor = std::make_unique<GraphConfigNode>();
        base = AddNamedNode(descriptor.get(), "bn_template", "base_node");
        base->addValue(UID_BASE_TYPE, std::string("program_group"));
        GraphConfigNode *port = AddNamedNode(base, "bn_out", "port");
        GraphConfigNode *options = AddNode(port, UID_OPTIONS);
        options->addValue(UID_ATTRIBUTE, static_cast<int32_t>(UID_WIDTH));
        GraphConfigNode *option = AddNode(options, UID_NODE);
        option->addValue(UID_VALUE, std::string("1920"));
        GraphConfigNode *apply = AddNode(option, UID_APPLY);
        GraphConfigNode *self = AddNode(apply, ItemUID::StringToKey("bn_template"));
        AddNode(self, ItemUID::StringToKey("bn_out"))->addValue(UID_FORMAT, std::string("P010"));

        // The request gets no name attribute. The name that the converted node receives comes from
        // the key under which the request is filed, so the key must be registered as a custom key
        // first.
        request = AddNode(descriptor.get(), ItemUID::AddCustomKey(std::string("bn_isa")));
        AddOverride(request, "bn_out:width", "1280");
        AddOverride(request, "description", "main isa");
    }

    // Each override is an apply node of its own holding a target path and a text value. Several of
    // them sit under the same UID_APPLY key, so a request can carry any number of overrides.
    static void AddOverride(GraphConfigNode *node, const std::string &target, const std::string &value)
    {
        GraphConfigNode *entry = AddNode(node, UID_APPLY);
        entry->addValue(UID_TARGET, target);
        entry->addValue(UID_VALUE, value);
    }

    // The descriptor owns the tree; base and request are plain pointers into it and are valid only
    // while it lives.
    std::unique_ptr<GraphConfigNode> descriptor;
    GraphConfigNode *base = nullptr;
    GraphConfigNode *request = nullptr;
};
} // namespace

// Follows one conversion through to its use: the type comes from base_type, the name from the
// request's key, and the width and description from the two overrides.
TEST_F(BaseNodeTest, ConvertsTheCopyWithOverrides)
{
    std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(base));
    ASSERT_EQ(0, GraphConfigNode::ApplyBaseNodes(copy.get(), request));
    EXPECT_EQ("program_group", Text(copy.get(), UID_TYPE));
    EXPECT_EQ("bn_isa", Text(copy.get(), UID_NAME));

    auto *port = GraphConfigNode::FromInterface(copy->getDescendantByString("bn_out"));
    ASSERT_NE(nullptr, port);
    // The template's port has no width, so the override has created the attribute. Its value was
    // given as text but reads back as an integer.
    EXPECT_EQ("1280", IntText(port, UID_WIDTH));
    EXPECT_EQ("main isa", Text(copy.get(), UID_DESCRIPTION));

    // The option now changes the converted node, and only it.
    IGraphConfig *apply = port->getDescendantByString("options:node:apply");
    // The count of 1 together with the missing old key shows that the subtree was moved to the new
    // name and not duplicated beside it.
    ASSERT_NE(nullptr, apply);
    EXPECT_EQ(1u, apply->getDescendantCount());
    EXPECT_EQ(nullptr, apply->getDescendant(ItemUID::StringToKey("bn_template")));
    std::string format;
    EXPECT_EQ(0, apply->getValue(ItemUID::StringToPath("bn_isa:bn_out:format"), format));
    EXPECT_EQ("P010", format);

    // Filed in a graph under its new name, choosing the option changes the converted node.
    GraphConfigNode graph;
    // The graph takes over the node that release gives up, so port, which points into that node,
    // stays valid for the checks below.
    ASSERT_EQ(0, graph.InsertItem(copy.release(), ItemUID::StringToKey("bn_isa")));
    // The width is 1280 from the override until now. Setting 1920 matches the option of that
    // value, whose apply path bn_isa:bn_out:format then writes P010 to this same port.
    ASSERT_EQ(0, port->setValue(ItemUID(UID_WIDTH), 1920));
    EXPECT_EQ("1920", IntText(port, UID_WIDTH));
    EXPECT_EQ("P010", Text(port, UID_FORMAT));

    // The template itself is untouched.
    EXPECT_EQ("base_node", Text(base, UID_TYPE));
    // The conversion works on a copy with nodes of its own, so one template can serve several
    // requests.
    EXPECT_EQ("bn_template", Text(base, UID_NAME));
    EXPECT_NE(nullptr, base->getDescendantByString("bn_out:options:node:apply:bn_template"));
}

TEST_F(BaseNodeTest, RequestWithoutOverridesAndUnregisteredName)
{
    GraphConfigNode bare;
    std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(base));
    ASSERT_EQ(0, GraphConfigNode::ApplyBaseNodes(copy.get(), &bare));
    // A request that is no item of a tree names the node "NA", registered for the re-pointed option.
    EXPECT_EQ("NA", Text(copy.get(), UID_NAME));
    // A nonzero key means the name is known to the key registry. The re-pointed subtree needs such
    // a key, even for the fallback name.
    ItemUID key = ItemUID::StringToKey("NA");
    EXPECT_NE(0u, static_cast<uint32_t>(key));
    EXPECT_NE(nullptr, copy->getDescendantByString("bn_out:options:node:apply")->getDescendant(key));
    // With no overrides in the request nothing creates a width on the port.
    EXPECT_FALSE(copy->getDescendantByString("bn_out")->getDescendant(Path({UID_WIDTH})));
}

TEST_F(BaseNodeTest, AnAttributeUnderTheTemplatesNameIsNoTemplate)
{
    // An option whose apply node carries a value under the template's name (no node of it) is left as it is:
    // moving the apply node itself under the new name would break the option.
    IGraphConfig *options = base->getDescendantByString("bn_out:options");
    ASSERT_NE(nullptr, options);
    // This is the second node under the options; the one from SetUp, whose apply node does hold a
    // bn_template node, stays the first.
    GraphConfigNode *option = AddNode(GraphConfigNode::FromInterface(options), UID_NODE);
    option->addValue(UID_VALUE, std::string("1280"));
    GraphConfigNode *apply = AddNode(option, UID_APPLY);
    apply->addValue(ItemUID::StringToKey("bn_template"), 7);

    std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(base));
    ASSERT_EQ(0, GraphConfigNode::ApplyBaseNodes(copy.get(), request));
    auto *copiedOptions = GraphConfigNode::FromInterface(copy->getDescendantByString("bn_out:options"));
    ASSERT_NE(nullptr, copiedOptions);
    auto [first, last] = copiedOptions->items.equal_range(UID_NODE);
    ASSERT_EQ(2, std::distance(first, last));
    // Entries under one key keep the order in which they were added, so the one after the first is
    // the option added above.
    auto *copiedOption = static_cast<GraphConfigNode *>(std::next(first)->second.get());
    // The two descendants are the value and the apply node. A third, or a bn_isa entry here, would
    // mean that the apply node had been moved up into the option.
    EXPECT_EQ(2u, copiedOption->getDescendantCount());
    EXPECT_EQ(nullptr, copiedOption->getDescendant(ItemUID::StringToKey("bn_isa")));
    auto *copiedApply = GraphConfigNode::FromInterface(copiedOption->getDescendant(ItemUID(UID_APPLY)));
    ASSERT_NE(nullptr, copiedApply);
    EXPECT_EQ("7", IntText(copiedApply, ItemUID::StringToKey("bn_template")));
}

// Each block spoils a fresh copy in one way and checks the status and how far the conversion got.
// A refused copy can be partly converted, so its contents depend on the step that failed.
TEST_F(BaseNodeTest, RefusedTemplates)
{
    {
        std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(base));
        // Without a base type there is nothing to convert to, so the call stops before it touches
        // the type or the name.
        copy->items.erase(UID_BASE_TYPE);
        int32_t status = 0;
        std::string log = CaptureLog([&] { status = GraphConfigNode::ApplyBaseNodes(copy.get(), request); });
        EXPECT_EQ(-2, status);
        EXPECT_NE(std::string::npos, log.find("Failed to get base node type, change from base node failed"));
        EXPECT_EQ("base_node", Text(copy.get(), UID_TYPE));
        EXPECT_EQ("bn_template", Text(copy.get(), UID_NAME));
    }
    {
        std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(base));
        // With the name attribute gone the type is still rewritten, and the status of -2 reports
        // the step as failed.
        copy->items.erase(UID_NAME);
        std::string log = CaptureLog([&] { EXPECT_EQ(-2, GraphConfigNode::ApplyBaseNodes(copy.get(), request)); });
        EXPECT_NE(std::string::npos, log.find("Failed to set node type and name from config bn_isa")) << log;
        EXPECT_EQ("program_group", Text(copy.get(), UID_TYPE));
    }
    {
        std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(base));
        // The mirror case: the type attribute is gone, yet the name is still set. Both are
        // attempted before the failure is returned.
        copy->items.erase(UID_TYPE);
        EXPECT_EQ(-2, GraphConfigNode::ApplyBaseNodes(copy.get(), request));
        EXPECT_EQ("bn_isa", Text(copy.get(), UID_NAME));
    }
    {
        // An override whose target cannot be created stops the conversion.
        AddOverride(request, "scaler:binner:width", "3");
        std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(base));
        std::string log = CaptureLog([&] { EXPECT_EQ(-64, GraphConfigNode::ApplyBaseNodes(copy.get(), request)); });
        EXPECT_NE(std::string::npos, log.find("Failed to apply override scaler:binner:width -> 3")) << log;
    }
    EXPECT_EQ(-32, GraphConfigNode::ApplyBaseNodes(nullptr, request));
}

namespace
{
// dis_isa ports: a (peer dis_isp:in_a), b (no peer), c (private, no peer), d (metadata, no peer), e (peer
// disabled), f (disabled, no peer), g (peer missing); a kernel without peer.
// dis_isp ports: in_a (peer dis_isa:a), in_e (disabled), in_g (peer dis_isa:g, which the pass disables first).
class DisablePortsTest : public testing::Test
{
  protected:
    // An empty peer leaves the attribute out altogether, which the pass treats as having no peer.
    GraphConfigNode *Port(GraphConfigNode *parent, const std::string &name, const std::string &peer)
    {
        GraphConfigNode *port = AddNamedNode(parent, name, "port");
        if (!peer.empty())
            port->addValue(UID_PEER, peer);
        return port;
    }

    void SetUp() override
    {
        root = std::make_unique<GraphConfigNode>();
        GraphConfigNode *isa = AddNamedNode(root.get(), "dis_isa", "program_group");
        GraphConfigNode *isp = AddNamedNode(root.get(), "dis_isp", "program_group");
        a = Port(isa, "dis_a", "dis_isp:dis_in_a");
        b = Port(isa, "dis_b", "");
        c = Port(isa, "dis_c", "");
        c->addValue(UID_PRIVATE, 1);
        d = Port(isa, "dis_d", "");
        d->addValue(UID_CONTENT_TYPE, std::string("metadata"));
        e = Port(isa, "dis_e", "dis_isp:dis_in_e");
        f = Port(isa, "dis_f", "");
        f->addValue(UID_ENABLED, 0);
        g = Port(isa, "dis_g", "dis_isp:dis_nowhere");
        kernel = AddNamedNode(isa, "dis_kernel", "kernel");
        inA = Port(isp, "dis_in_a", "dis_isa:dis_a");
        inE = Port(isp, "dis_in_e", "dis_isa:dis_e");
        inE->addValue(UID_ENABLED, 0);
        inG = Port(isp, "dis_in_g", "dis_isa:dis_g");
        inG->addValue(UID_ENABLED, 1);
    }

    std::unique_ptr<GraphConfigNode> root;
    // Not owned: these point into the tree under root and have no value until SetUp has run.
    GraphConfigNode *a, *b, *c, *d, *e, *f, *g, *kernel, *inA, *inE, *inG;
};
} // namespace

TEST_F(DisablePortsTest, UnpeeredPixelPortsDisabled)
{
    std::string log = CaptureLog([&] { GraphConfigNode::disableUnusedPorts(root.get()); });
    struct Expect
    {
        GraphConfigNode *port;
        const char *enabled;
    };
    // "missing" means the pass added no enabled attribute. A port with a live peer, a private
    // port, a metadata port and a kernel are therefore left alone, not set to 1. The port inG
    // starts with 1 and ends with 0, because its peer g has lost its own place in the graph by
    // then.
    const Expect expected[] = {{a, "missing"}, {b, "0"},   {c, "missing"},     {d, "missing"},
                               {e, "0"},       {f, "0"},   {g, "0"},           {inA, "missing"},
                               {inE, "0"},     {inG, "0"}, {kernel, "missing"}};
    for (const Expect &x : expected)
        EXPECT_EQ(x.enabled, IntText(x.port, UID_ENABLED)) << x.port->getKeyString();
    EXPECT_NE(std::string::npos, log.find("port dis_b has no peer, disabling it.")) << log;
    EXPECT_NE(std::string::npos, log.find("port dis_g has no peer, disabling it.")) << log;
    EXPECT_NE(std::string::npos, log.find("peer disabled, disabling port dis_e")) << log;
    EXPECT_NE(std::string::npos, log.find("peer disabled, disabling port dis_in_g")) << log;
    // Port f was disabled from the start, so it is passed over without a message; c is exempt
    // because it is private.
    EXPECT_EQ(std::string::npos, log.find("dis_f")) << log;
    EXPECT_EQ(std::string::npos, log.find("dis_c")) << log;
}

// An absent attribute is created as integer 0. One that holds text keeps its text, and the call
// still returns 0, so the status alone does not prove that the node now reads as disabled.
TEST(Disable, CreatesOrClearsEnabled)
{
    GraphConfigNode node;
    ASSERT_EQ(0, GraphConfigNode::Disable(&node));
    EXPECT_EQ("0", IntText(&node, UID_ENABLED));
    GraphConfigNode withText;
    withText.addValue(UID_ENABLED, std::string("yes"));
    ASSERT_EQ(0, GraphConfigNode::Disable(&withText));
    EXPECT_EQ("yes", Text(&withText, UID_ENABLED));
    EXPECT_EQ(-32, GraphConfigNode::Disable(nullptr));
}

TEST(Dump, SmallTree)
{
    GraphConfigNode root;
    root.addValue(UID_WIDTH, 640);
    root.addValue(UID_FORMAT, std::string("NV12"));
    GraphConfigNode *sensor = AddNode(&root, UID_SENSOR);
    sensor->addValue(UID_NAME, std::string("imx"));
    AddNode(sensor, UID_PIXEL_ARRAY)->addValue(UID_HEIGHT, 1080);

    std::string log = CaptureLog([&] { GraphConfigNode::Dump(&root, 0); });
    // The dump does not follow the order of insertion: the width was added first and is printed
    // last. Each level indents by two spaces, and a node's children follow it directly. The whole
    // block is compared as one string, so any change of spacing or order breaks it.
    const std::string expected = "GQMZ[XOS] 'format' str [Attr] 'NV12'\n"
                                 "GQMZ[XOS] 'sensor'(36) [Node]\n"
                                 "GQMZ[XOS]   'name' str [Attr] 'imx'\n"
                                 "GQMZ[XOS]   'pixel_array'(38) [Node]\n"
                                 "GQMZ[XOS]     'height'(8211) int [Attr] '1080'\n"
                                 "GQMZ[XOS] 'width'(8232) int [Attr] '640'\n";
    EXPECT_NE(std::string::npos, log.find(expected)) << log;

    log = CaptureLog([&] { GraphConfigNode::DumpNodeInfo(sensor); });
    EXPECT_NE(std::string::npos, log.find("type:  NODE ancestor ")) << log;
    // Only direct children count: the name and the pixel array make 2, and the height below the
    // pixel array is not included.
    EXPECT_NE(std::string::npos, log.find(" map size 2\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Node number of descendants : 2")) << log;
}

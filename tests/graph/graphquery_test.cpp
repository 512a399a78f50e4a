/*
 * Builds small descriptor and settings documents as XML text, runs GraphQuery on them and compares
 * returned status, resulting tree and logged text with expected values. The first half selects
 * settings entries by query and checks the version comparison between the two trees; the second
 * half turns one settings entry into a graph of connected nodes. Both trees of a query go through
 * a single parser, descriptor first, because a settings root without a version takes over the
 * descriptor's. Library output is captured around the calls, so that it can be searched or
 * attached to a failing check. Results are compared as plain lists of entry keys or peer names.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gqmz_file_test_util.h"
#include "graph/gqmz_graphquery.h"
#include "graph/gqmz_xmlparser.h"
#include "graph_test_util.h"

using namespace GQMZ;
using graph_file_test::Render;
using graph_file_test::Tree;
using graph_test::CaptureLog;

namespace
{
// The parser comes in by reference because it carries state from one document to the next. A
// failed parse is a non-fatal failure that prints the XML and the log; the caller then goes on
// with an empty Tree.
Tree Parse(GQMZParser &parser, const std::string &xml)
{
    IGraphConfig *tree = nullptr;
    std::string log = CaptureLog([&] { parser.parseGQMZXmlData(xml.data(), xml.size(), &tree); });
    EXPECT_NE(nullptr, tree) << xml << "\n" << log;
    return Tree(tree);
}

// Reduces a result list to its "key" attributes in list order, so the expectations check the order
// of the entries as well as which ones were chosen.
std::vector<int32_t> Keys(const GraphQuery::ResultList &entries)
{
    std::vector<int32_t> keys;
    for (IGraphConfig *entry : entries)
    {
        int32_t key = -1;
        entry->getValue(UID_KEY, key);
        keys.push_back(key);
    }
    return keys;
}

// A path that leads nowhere gives a one-element "no node" list and not an empty one. An expected
// empty list therefore also proves that the node or port exists and merely has no peer.
std::vector<std::string> Peers(IGraphConfig *tree, const std::string &path)
{
    auto *node = GraphConfigNode::FromInterface(tree->getDescendantByString(path));
    if (node == nullptr)
        return {"no node " + path};
    std::vector<std::string> peers;
    // One port may hold several peer items under the same key, so a plain lookup would show just
    // one of them. Repeated peers stay in the list, which the test with a doubled connection
    // depends on.
    auto [first, last] = node->items.equal_range(UID_PEER);
    for (auto it = first; it != last; ++it)
        peers.emplace_back(static_cast<GraphConfigStrAttribute *>(it->second.get())->value);
    return peers;
}

// Each test gets fresh trees and a fresh query. The trees are declared before the query that
// receives raw pointers to them, so the query is destroyed first.
class Selection : public testing::Test
{
  protected:
    void SetUp() override
    {
        descriptor = Parse(parser, R"(<graph_descriptor version="2"><nodes/></graph_descriptor>)");
        // Widths are compared as integers and formats as text, which is why "05" and "5" both
        // occur as formats. The entry with key 99 also has width 5 but sits below sensor_modes,
        // not directly under the root, so it must not turn up in any result.
        settings = Parse(parser, R"(<graph_settings version="2.7">
            <settings key="1" id="1" width="5" format="05"><video0 width="1920" height="1080"/></settings>
            <settings key="2" id="1" width="5"><video0 width="1280" height="720"/></settings>
            <settings key="3" id="2" width="-5" format="5"/>
            <sensor_modes><settings key="99" width="5"/></sensor_modes>
          </graph_settings>)");
        query.setGraphDescriptor(descriptor.get());
        query.setGraphSettings(settings.get());
        video0 = ItemUID::StringToKey("video0");
    }

    GQMZParser parser;
    Tree descriptor;
    Tree settings;
    GraphQuery query;
    ItemUID video0;
};
} // namespace

// A strict query needs every item to match, a non-strict one at least one. For width 5 with video0
// width 1920, entry 1 matches both items, entry 2 only the first and entry 3 neither: strict gives
// {1}, non-strict {1, 2}. By the same rule an empty query selects every entry when strict and none
// otherwise.
TEST_F(Selection, StrictAndNonStrictQueries)
{
    struct
    {
        const char *what;
        // Each item pairs a path of keys with the wanted value as text. A one-key path names an
        // attribute of the entry itself, a longer one goes through a child such as video0.
        GraphQuery::Query query;
        std::vector<int32_t> strict;
        std::vector<int32_t> loose;
    } cases[] = {
        {"two items", {{{UID_WIDTH}, "5"}, {{video0, UID_WIDTH}, "1920"}}, {1}, {1, 2}},
        {"empty query", {}, {1, 2, 3}, {}},
        {"integer text, no leading zero", {{{UID_WIDTH}, "05"}}, {}, {}},
        {"integer text, no plus sign", {{{UID_WIDTH}, "+5"}}, {}, {}},
        {"negative integer", {{{UID_WIDTH}, "-5"}}, {3}, {3}},
        {"text with a leading zero", {{{UID_FORMAT}, "05"}}, {1}, {1}},
        {"text without", {{{UID_FORMAT}, "5"}}, {3}, {3}},
        {"child attribute", {{{video0, UID_HEIGHT}, "720"}}, {2}, {2}},
        {"attribute the child lacks", {{{video0, UID_BPP}, "8"}, {{UID_WIDTH}, "5"}}, {}, {1, 2}},
        {"child the entry lacks", {{{ItemUID::AddCustomKey("video1"), UID_WIDTH}, "1"}}, {}, {}},
    };
    for (const auto &c : cases)
    {
        for (bool strict : {true, false})
        {
            // The list has to be new for each run, since querySettings appends to what it is given
            // and bases its status on the whole list.
            GraphQuery::ResultList result;
            int32_t status = 0;
            std::string log = CaptureLog([&] { status = query.querySettings(c.query, result, strict); });
            const auto &expected = strict ? c.strict : c.loose;
            EXPECT_EQ(expected, Keys(result)) << c.what << (strict ? " strict" : " non-strict");
            // An empty list is reported as -2 together with the log message checked below; with at
            // least one entry the status is 0 and the message must be absent.
            EXPECT_EQ(expected.empty() ? -2 : 0, status) << c.what;
            EXPECT_EQ(expected.empty(), log.find("No settings matching the query found") != std::string::npos);
            // The mode passed to querySettings stays behind in the member, where later calls on
            // the same object find it.
            EXPECT_EQ(strict, query.strict);
        }
    }
}

TEST_F(Selection, ResultsAppendAndFilterNarrows)
{
    GraphQuery::ResultList result;
    ASSERT_EQ(0, query.querySettings({{{UID_WIDTH}, "5"}}, result, true));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Keys(result));
    // Nothing new matches, but the list the caller handed in is not empty.
    EXPECT_EQ(0, query.querySettings({{{UID_WIDTH}, "6"}}, result, true));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Keys(result));

    GraphQuery::ResultList narrowed;
    // The filter looks only at the entries handed in: of 1 and 2, just entry 2 has a video0 width
    // of 1280. The input list and the output list are separate.
    EXPECT_EQ(0, query.filterSettings({{{video0, UID_WIDTH}, "1280"}}, result, narrowed, true));
    EXPECT_EQ(std::vector<int32_t>{2}, Keys(narrowed));

    // Starting from 99 shows that the count is overwritten, not added to: entry 1 matches all
    // three items and the result is 3, not 102.
    uint16_t count = 99;
    // countMatches has no mode parameter, so the member is set directly.
    query.strict = false;
    query.countMatches({{{UID_WIDTH}, "5"}, {{UID_FORMAT}, "05"}, {{UID_ID}, "1"}}, result.front(), count);
    EXPECT_EQ(3, count);
}

// Missing trees give -8, whereas a settings tree that is present but has no entries gives -2, the
// same status as a query without a match.
TEST_F(Selection, MissingTreesAndEmptySettings)
{
    GraphQuery bare;
    GraphQuery::ResultList result;
    EXPECT_EQ(-8, bare.querySettings({}, result, true));
    // With the settings tree alone, filtering and the version check still fail, so both need the
    // descriptor as well.
    bare.setGraphSettings(settings.get());
    EXPECT_EQ(-8, bare.filterSettings({}, {}, result, true));
    EXPECT_EQ(-8, bare.checkVersion());

    Tree empty = Parse(parser, R"(<graph_settings version="2"><sensor_modes/></graph_settings>)");
    query.setGraphSettings(empty.get());
    std::string log = CaptureLog([&] { EXPECT_EQ(-2, query.querySettings({}, result, true)); });
    EXPECT_TRUE(result.empty());
}

// Only the settings version is cut. "2.7" and "2.13" become "2" and agree with descriptor "2",
// while "2.0" against "2.0" compares "2.0" with "2" and warns although the two texts are equal.
TEST(GraphVersion, SettingsVersionCutAtItsFirstDot)
{
    struct
    {
        const char *descriptor;
        const char *settings; // null: the settings root has no version attribute
        bool warns;
    } cases[] = {
        {"2", "2.7", false},
        {"2", "2", false},
        {"2", "2.13", false},
        {"2", "3.0", true},
        {"2.0", "2.0", true},
        // Read with the descriptor's parser, a settings file without a version carries the descriptor's.
        {"2", nullptr, false},
    };
    for (const auto &c : cases)
    {
        // One parser for both files, as the pipeline reads them.
        GQMZParser parser;
        Tree descriptor = Parse(parser, std::string("<graph_descriptor version=\"") + c.descriptor +
                                            "\"><nodes/></graph_descriptor>");
        // The null case leaves the attribute out altogether, which is what lets the version read
        // earlier from the descriptor show through.
        std::string settingsRoot =
            c.settings != nullptr ? std::string("<graph_settings version=\"") + c.settings + "\">" : "<graph_settings>";
        Tree settings = Parse(parser, settingsRoot + "<settings key=\"1\"/></graph_settings>");
        GraphQuery query;
        query.setGraphDescriptor(descriptor.get());
        query.setGraphSettings(settings.get());
        GraphQuery::ResultList result;
        int32_t status = 0;
        // The version comparison runs as part of the query. A mismatch is only logged: the status
        // stays 0 and the single entry is still returned.
        std::string log = CaptureLog([&] { status = query.querySettings({}, result, true); });
        EXPECT_EQ(0, status);
        EXPECT_EQ(1u, result.size());
        EXPECT_EQ(c.warns, log.find("WARNING: graph settings(") != std::string::npos)
            << c.descriptor << " / " << (c.settings ? c.settings : "none") << "\n"
            << log;
        EXPECT_EQ(std::string::npos, log.find("Couldn't get version from graph settings")) << log;
    }
}

namespace
{
// Graph 1 is the plain chain, 3 feeds one virtual sink twice, 4 repeats a connection, 5 and 6 use
// an existing and a missing base node, 7 ends in a port-less node that is no virtual sink, and 8
// is static. STATIC in graph 2 is replaced by the test of static texts, and another test inserts
// graphs before the indented closing graphs tag. Both find their place by searching this text, so
// a change to either string makes std::string throw.
const char kDescriptor[] = R"(<graph_descriptor version="2">
  <nodes>
    <source name="cam" stream_id="3" exec_ctx_id="7" content_type="pixel_data">
      <port name="out" direction="1"/>
    </source>
    <node name="pg" type="program_group" stream_id="5">
      <port name="in" direction="0"/>
      <port name="out" direction="1"/>
    </node>
    <sink name="vsink"/>
    <sink name="vsink2"/>
    <node name="notsink" type="program_group"/>
    <node name="pg_base" type="base_node" base_type="program_group">
      <port name="in" direction="0"/>
    </node>
    <node name="from_base" base_node="pg_base"/>
    <node name="broken" base_node="no_such_base"/>
  </nodes>
  <graphs>
    <graph id="1">
      <connection source="cam:out" sink="pg:in"/>
      <connection source="pg:out" sink="vsink"/>
    </graph>
    <graph id="2"><connection source="cam:out" sink="pg:in" static="STATIC"/></graph>
    <graph id="3">
      <connection source="cam:out" sink="vsink"/>
      <connection source="pg:out" sink="vsink"/>
    </graph>
    <graph id="4">
      <connection source="cam:out" sink="pg:in"/>
      <connection source="cam:out" sink="pg:in"/>
    </graph>
    <graph id="5"><connection source="cam:out" sink="from_base:in"/></graph>
    <graph id="6"><connection source="cam:out" sink="broken:in"/></graph>
    <graph id="7"><connection source="cam:out" sink="notsink"/></graph>
    <graph id="8"><connection source="cam:out" sink="vsink" static="true"/></graph>
  </graphs>
</graph_descriptor>)";

// What one createGraph call left behind. The tree is owned here and may be filled even when the
// status is an error, as several tests check.
struct Built
{
    int32_t status = 0;
    Tree tree;
    std::string log;
};

// The rest argument is placed after the entry inside the settings root and serves for
// sensor_modes. Descriptor, settings and query are all gone when this returns, so the resulting
// tree must hold its own copies of whatever it took from them.
Built BuildGraph(const std::string &descriptorXml, const std::string &entryXml, const std::string &rest = "")
{
    GQMZParser parser;
    Tree descriptor = Parse(parser, descriptorXml);
    Tree settings = Parse(parser, "<graph_settings version=\"2\">" + entryXml + rest + "</graph_settings>");
    GraphQuery query;
    query.setGraphDescriptor(descriptor.get());
    query.setGraphSettings(settings.get());
    Built built;
    IGraphConfig *result = nullptr;
    built.log = CaptureLog([&] { built.status = query.createGraph(settings->getDescendant(UID_SETTINGS), &result); });
    // Taken over whatever the status is, so that a partly built tree can be examined and is freed.
    built.tree.reset(result);
    return built;
}
} // namespace

// A connection is recorded at both ends: each port lists the other as its peer. A virtual sink has
// no ports, so the node itself takes the peer and appears by its bare name.
TEST(CreateGraph, ConnectsPortsAndVirtualSinks)
{
    Built b = BuildGraph(kDescriptor,
                         R"(<settings key="11" id="1"><cam><out/></cam><pg><in/><out/></pg><vsink/></settings>)");
    // Fatal on purpose, because the lines below dereference nodes that exist only if the graph was
    // built.
    ASSERT_EQ(0, b.status) << b.log;
    IGraphConfig *g = b.tree.get();
    EXPECT_EQ(std::vector<std::string>{"pg:in"}, Peers(g, "cam:out"));
    EXPECT_EQ(std::vector<std::string>{"cam:out"}, Peers(g, "pg:in"));
    EXPECT_EQ(std::vector<std::string>{"vsink"}, Peers(g, "pg:out"));
    EXPECT_EQ(std::vector<std::string>{"pg:out"}, Peers(g, "vsink"));
    int32_t direction = -1, stream = -1;
    g->getDescendantByString("vsink")->getValue(UID_DIRECTION, direction);
    g->getDescendantByString("vsink")->getValue(UID_STREAM_ID, stream);
    // The descriptor gives vsink neither attribute. Direction 0 marks it as an input, like the
    // "in" ports, and stream 5 comes from pg, the node at the source end of its connection.
    EXPECT_EQ(0, direction);
    EXPECT_EQ(5, stream);
    // A node that two connections touch is copied once.
    EXPECT_EQ(1u, GraphConfigNode::FromInterface(g)->items.count(ItemUID::StringToKey("pg")));
    std::string version;
    EXPECT_EQ(0, g->getValue(std::vector<ItemUID>{UID_GRAPH, UID_VERSION}, version));
    EXPECT_EQ("2", version);
    // Without a sensor source nothing of a sensor mode is asked for.
    EXPECT_EQ(std::string::npos, b.log.find("sensor_modes")) << b.log;
}

TEST(CreateGraph, GraphIdMissingFromTheDescriptor)
{
    Built b = BuildGraph(kDescriptor, R"(<settings key="12" id="9"/>)");
    EXPECT_EQ(-8, b.status);
    EXPECT_NE(std::string::npos, b.log.find("could not find graph with id 9 from graph descriptor"));
    // The root already carries the entry's key when the search for the graph fails, and nothing
    // else has been added by then.
    EXPECT_EQ("key=12", Render(b.tree.get()));
}

TEST(CreateGraph, StaticTexts)
{
    // Only the exact text "false" makes the connection depend on the settings entry, which here lacks the nodes.
    for (const char *text : {"true", "yes", "False", "false"})
    {
        // Works on a fresh copy in each round, since the placeholder is gone once it has been
        // replaced.
        std::string descriptor = kDescriptor;
        descriptor.replace(descriptor.find("STATIC"), 6, text);
        Built b = BuildGraph(descriptor, R"(<settings key="13" id="2"/>)");
        bool made = std::string(text) != "false";
        // Without the connection the graph has no active source.
        ASSERT_EQ(made ? 0 : -8, b.status) << text << "\n" << b.log;
        // For "false" the entry has no cam, so the connection is dropped and the port must be
        // absent. The root exists in both cases, which makes this access valid after an error
        // status too.
        EXPECT_EQ(made, b.tree->getDescendantByString("cam:out") != nullptr) << text;
        if (made)
        {
            EXPECT_EQ(std::vector<std::string>{"cam:out"}, Peers(b.tree.get(), "pg:in")) << text;
        }
    }
    // A static virtual sink takes the source node's execution context and content type.
    Built b = BuildGraph(kDescriptor, R"(<settings key="14" id="8"/>)");
    ASSERT_EQ(0, b.status) << b.log;
    int32_t context = 0;
    std::string content;
    EXPECT_EQ(0, b.tree->getDescendantByString("vsink")->getValue(UID_EXEC_CTX_ID, context));
    EXPECT_EQ(7, context);
    EXPECT_EQ(0, b.tree->getDescendantByString("vsink")->getValue(UID_CONTENT_TYPE, content));
    EXPECT_EQ("pixel_data", content);
}

// Each failing connection still hands out a tree, so a caller has to release the result on error
// as well.
TEST(CreateGraph, ConnectionEdgeCases)
{
    struct
    {
        const char *what;
        const char *entry;
        int32_t status;
        const char *log;
    } cases[] = {
        {"two connections into one virtual sink",
         R"(<settings key="1" id="3"><cam><out/></cam><pg><out/></pg><vsink/></settings>)", -512, ""},
        {"a missing base node", R"(<settings key="2" id="6"><cam><out/></cam><broken/></settings>)", -2,
         "Failed to find base node no_such_base for node broken"},
        {"a port-less sink that is no virtual sink",
         R"(<settings key="3" id="7"><cam><out/></cam><notsink/></settings>)", -2,
         "sink connection attribute without port 'program_group' not pointing to virtual sink"},
    };
    for (const auto &c : cases)
    {
        Built b = BuildGraph(kDescriptor, c.entry);
        EXPECT_EQ(c.status, b.status) << c.what << "\n" << b.log;
        EXPECT_NE(std::string::npos, b.log.find(c.log)) << c.what << "\n" << b.log;
        EXPECT_NE(nullptr, b.tree) << c.what;
    }
    // The missing base node is logged in two messages. The table holds one text per case, so this
    // case is built again to look for the second.
    Built b = BuildGraph(kDescriptor, R"(<settings key="2" id="6"><cam><out/></cam><broken/></settings>)");
    EXPECT_NE(std::string::npos, b.log.find("Node(broken) could not be built from base node no_such_base")) << b.log;
}

TEST(CreateGraph, ConnectionEndsNamingAPortNoNodeHas)
{
    // "xr3_no_port" is no element, name or attribute of any file, so the key table has no key for it: the end
    // still names a port, one that the node lacks, and must not be taken for the node itself.
    std::string descriptor = kDescriptor;
    descriptor.insert(descriptor.find("  </graphs>"), R"(
    <graph id="9"><connection source="cam:out" sink="pg:xr3_no_port"/></graph>
    <graph id="10"><connection source="cam:xr3_no_port" sink="pg:in" static="true"/></graph>
    <graph id="11">
      <connection source="cam:xr3_no_port" sink="pg:in"/>
      <connection source="cam:out" sink="pg:in"/>
    </graph>
)");
    // The whole test depends on this name staying unregistered. Were it added to the key table
    // elsewhere, the lookups below would go through a valid key and no longer exercise the
    // unknown-name path.
    ASSERT_EQ(UID_NA, ItemUID::StringToKey("xr3_no_port"));
    // The tail shared by two entries; the opening settings tag with its key and graph id is put in
    // front of it.
    const char entry[] = R"(<cam><out/></cam><pg><in/></pg></settings>)";

    Built sink = BuildGraph(descriptor, std::string(R"(<settings key="1" id="9">)") + entry);
    EXPECT_EQ(-2, sink.status) << sink.log;
    EXPECT_NE(std::string::npos, sink.log.find("Node(pg) has no port named 'xr3_no_port'")) << sink.log;
    ASSERT_NE(nullptr, sink.tree->getDescendantByString("pg"));
    int32_t direction = -1;
    // A node treated as a virtual sink would have been given a direction, as vsink is in graph 1.
    // The failed read shows that pg was not mistaken for one.
    EXPECT_EQ(-2, sink.tree->getDescendantByString("pg")->getValue(UID_DIRECTION, direction));
    // The source port has been copied by the time the sink fails, but it has not been given a
    // peer.
    EXPECT_EQ(std::vector<std::string>{}, Peers(sink.tree.get(), "cam:out"));

    // The entry is empty because a static connection does not depend on it. The unknown source
    // port is therefore an error here, not a reason to skip the connection.
    Built fixed = BuildGraph(descriptor, R"(<settings key="2" id="10"/>)");
    EXPECT_EQ(-2, fixed.status) << fixed.log;
    EXPECT_NE(std::string::npos, fixed.log.find("Node(cam) has no port named 'xr3_no_port'")) << fixed.log;
    // Both lists being empty means that cam and pg:in were copied, yet neither was linked: the
    // peer was not put on the node in place of its missing port.
    EXPECT_EQ(std::vector<std::string>{}, Peers(fixed.tree.get(), "cam"));
    EXPECT_EQ(std::vector<std::string>{}, Peers(fixed.tree.get(), "pg:in"));

    // A settings-driven connection from a port the entry cannot hold is skipped like any port it lacks.
    Built skipped = BuildGraph(descriptor, std::string(R"(<settings key="3" id="11">)") + entry);
    // The status is 0 because the second connection of graph 11 is still made and gives the graph
    // an active source.
    ASSERT_EQ(0, skipped.status) << skipped.log;
    EXPECT_NE(std::string::npos, skipped.log.find("WARNING: Node(cam) port xr3_no_port not found from settings(3)."))
        << skipped.log;
    EXPECT_EQ(std::vector<std::string>{}, Peers(skipped.tree.get(), "cam"));
    EXPECT_EQ(std::vector<std::string>{"cam:out"}, Peers(skipped.tree.get(), "pg:in"));
}

// Connections are not merged: each of the two identical ones in graph 4 adds its own peer at both
// ends.
TEST(CreateGraph, SourcePortsTwiceAndPeerOverride)
{
    Built twice = BuildGraph(kDescriptor, R"(<settings key="1" id="4"><cam><out/></cam><pg><in/></pg></settings>)");
    ASSERT_EQ(0, twice.status) << twice.log;
    EXPECT_EQ((std::vector<std::string>{"pg:in", "pg:in"}), Peers(twice.tree.get(), "cam:out"));
    EXPECT_EQ((std::vector<std::string>{"cam:out", "cam:out"}), Peers(twice.tree.get(), "pg:in"));

    // The entry sends the virtual-sink connection of cam:out to another sink.
    Built moved =
        BuildGraph(kDescriptor, R"(<settings key="2" id="3"><cam><out peer="vsink2"/></cam><vsink2/></settings>)");
    ASSERT_EQ(0, moved.status) << moved.log;
    EXPECT_EQ(std::vector<std::string>{"vsink2"}, Peers(moved.tree.get(), "cam:out"));
    EXPECT_EQ(std::vector<std::string>{"cam:out"}, Peers(moved.tree.get(), "vsink2"));
    EXPECT_EQ(nullptr, moved.tree->getDescendantByString("vsink"));

    // Built from its base node: the base node's ports, the requesting node's name, the base type.
    Built based = BuildGraph(kDescriptor, R"(<settings key="3" id="5"><cam><out/></cam><from_base/></settings>)");
    ASSERT_EQ(0, based.status) << based.log;
    std::string type, name;
    IGraphConfig *node = based.tree->getDescendantByString("from_base");
    ASSERT_NE(nullptr, node);
    node->getValue(UID_TYPE, type);
    node->getValue(UID_NAME, name);
    EXPECT_EQ("program_group from_base", type + " " + name);
    EXPECT_EQ(std::vector<std::string>{"cam:out"}, Peers(based.tree.get(), "from_base:in"));
}

// Calls addConnection directly to see the effect of one connection. A source port with enabled="0"
// is no error: the status is 0, the source node is copied, and the sink side is left out.
TEST(CreateGraph, DisabledSourcePortAddsOnlyTheSourceNode)
{
    GQMZParser parser;
    Tree descriptor = Parse(parser, kDescriptor);
    Tree settings = Parse(parser, R"(<graph_settings version="2">
        <settings key="5" id="1"><cam><out enabled="0"/></cam><pg><in/></pg></settings></graph_settings>)");
    GraphQuery query;
    query.setGraphDescriptor(descriptor.get());
    query.setGraphSettings(settings.get());
    // addConnection fills a root that the caller provides, unlike createGraph, which allocates one
    // and passes ownership out.
    GraphConfigNode result;
    std::string log;
    log = CaptureLog([&] {
        EXPECT_EQ(0,
                  query.addConnection("cam:out", "pg:in",
                                      GraphConfigNode::FromInterface(settings->getDescendant(UID_SETTINGS)), &result));
    });
    EXPECT_NE(nullptr, result.getDescendantByString("cam:out"));
    // The list is empty and holds no "no node" marker, so the disabled port is present but
    // unlinked.
    EXPECT_TRUE(Peers(&result, "cam:out").empty());
    EXPECT_EQ(nullptr, result.getDescendantByString("pg"));
}

namespace
{
// The binner starts with h_factor 1, so a value merged from a sensor mode can be told apart from
// the descriptor's own.
const char kSensorDescriptor[] = R"(<graph_descriptor version="2">
  <nodes>
    <source name="sensor"><port name="port_0" direction="1"/><binner name="binner" h_factor="1"/></source>
    <sink name="vsink" stream_id="1"/>
  </nodes>
  <graphs><graph id="1"><connection source="sensor:port_0" sink="vsink"/></graph></graphs>
</graph_descriptor>)";
// The wanted mode m1 stands second and differs from m0 in width, so taking the first mode instead
// of searching by name would be noticed. The attribute on the enclosing element belongs to all
// modes.
const char kSensorModes[] = R"(<sensor_modes common="c">
    <sensor_mode name="m0" width="10"/>
    <sensor_mode name="m1" width="20"><binner h_factor="2"/></sensor_mode>
  </sensor_modes>)";
} // namespace

// A graph with a sensor source needs a mode: the entry's mode_id picks a sensor_mode by name, and
// its attributes and children are merged into the copied sensor node.
TEST(CreateGraph, SensorModes)
{
    Built b = BuildGraph(kSensorDescriptor,
                         R"(<settings key="1" id="1"><sensor mode_id="m1"><port_0/></sensor><vsink/></settings>)",
                         kSensorModes);
    ASSERT_EQ(0, b.status) << b.log;
    IGraphConfig *sensor = b.tree->getDescendant(UID_SENSOR);
    int32_t width = 0, factor = 0;
    std::string common;
    EXPECT_EQ(0, sensor->getValue(UID_WIDTH, width));
    EXPECT_EQ(20, width);
    EXPECT_EQ(0, sensor->getDescendant(UID_BINNER)->getValue(UID_H_FACTOR, factor));
    // The merge reaches into children: the binner of mode m1 replaces the descriptor's 1 with 2.
    EXPECT_EQ(2, factor);

    Built unknown = BuildGraph(kSensorDescriptor,
                               R"(<settings key="2" id="1"><sensor mode_id="m9"><port_0/></sensor><vsink/></settings>)",
                               kSensorModes);
    // An unknown mode name gives -8, while a missing mode_id or a settings file without
    // sensor_modes gives -2.
    EXPECT_EQ(-8, unknown.status);
    EXPECT_NE(std::string::npos, unknown.log.find("Sensor Mode m9 not in the list of available modes"));
    // The attributes common to all modes were merged before the mode was looked for.
    EXPECT_EQ(0, unknown.tree->getDescendant(UID_SENSOR)->getValue(ItemUID::StringToKey("common"), common));

    Built noMode = BuildGraph(
        kSensorDescriptor, R"(<settings key="3" id="1"><sensor><port_0/></sensor><vsink/></settings>)", kSensorModes);
    EXPECT_EQ(-2, noMode.status);
    EXPECT_NE(std::string::npos, noMode.log.find("Sensor lacks mode_id. Failed to set sensor mode."));

    // The rest argument is left out here, so the entry names a mode but the settings root has no
    // list to find it in.
    Built noModes = BuildGraph(
        kSensorDescriptor, R"(<settings key="4" id="1"><sensor mode_id="m1"><port_0/></sensor><vsink/></settings>)");
    EXPECT_EQ(-2, noModes.status);
    EXPECT_NE(std::string::npos, noModes.log.find("Settings file is missing sensor_modes"));
}

// A null entry and a null output pointer are both refused with -32, the same status as for a query
// that was given no descriptor.
TEST(CreateGraph, NullArguments)
{
    GraphQuery query;
    IGraphConfig *out = nullptr;
    GraphConfigNode entry;
    EXPECT_EQ(-32, query.createGraph(nullptr, &out));
    EXPECT_EQ(-32, query.createGraph(&entry, nullptr));
    // Without a descriptor the result root is still handed out.
    EXPECT_EQ(-32, query.createGraph(&entry, &out));
    EXPECT_NE(nullptr, out);
    // The result belongs to the caller even after an error, and it is released through the
    // interface pointer.
    delete out;
}

// The graph analysis over small settings graphs written as XML beside the tests, over hand-made records for the
// traversal, and over the simulated camera's graph files.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gqmz_file_test_util.h"
#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_graphutil.h"
#include "graph/gqmz_xmlparser.h"
#include "graph_test_util.h"

using namespace GQMZ;
using graph_file_test::Tree;
using graph_test::CaptureLog;

namespace
{
// The simulated camera's two roads' streams: the record ids of their ISP tuning.
constexpr int32_t kVideoStream = 60001;
constexpr int32_t kStillStream = 60000;

// A buffer source (stream 0) feeding program group "pg" (stream 1) through its port "in"; the group's "out" feeds
// the sink video0. The caller writes the group's body (ports beyond in/out, kernels, routing nodes, klinks).
std::string Settings(const std::string &body, const std::string &extra = "",
                     const std::string &pgType = "program_group",
                     const std::string &inPort = "<port name=\"in\" direction=\"0\" width=\"4000\" height=\"3000\"/>",
                     const std::string &outPort = "<port name=\"out\" direction=\"1\" width=\"1000\" height=\"750\"/>")
{
    // Every kernel carries an id beside its uuid.
    std::string kernels = body;
    for (size_t at = kernels.find("pal_uuid="); at != std::string::npos; at = kernels.find("pal_uuid=", at + 16))
        kernels.insert(at, "id=\"0\" ");
    return "<graph_descriptor version=\"ZEB6\">"
           "<source name=\"buffer_src0\" stream_id=\"0\" exec_ctx_id=\"9\">"
           "<port name=\"port_0\" direction=\"1\" width=\"4000\" height=\"3000\"/></source>"
           "<" +
           pgType + " name=\"pg\" stream_id=\"1\" exec_ctx_id=\"0\" tuning_mode=\"3\">" + inPort + outPort + kernels +
           "</" + pgType + ">" + "<sink name=\"video0\" stream_id=\"1\" exec_ctx_id=\"0\"/>" + extra +
           "<graph id=\"1\"><connection source=\"buffer_src0:port_0\" sink=\"pg:in\"/>"
           "<connection source=\"pg:out\" sink=\"video0\"/></graph>"
           "</graph_descriptor>";
}

const char kDownscaler[] =
    "<kernel name=\"bin\" pal_uuid=\"1\"><input width=\"4000\" height=\"3000\" left=\"0\" top=\"0\" right=\"0\" "
    "bottom=\"0\"/><output width=\"2000\" "
    "height=\"1500\"/></kernel>"
    "<kernel name=\"ds\" pal_uuid=\"2\" metadata=\"7,0,0,0\"><input width=\"2000\" height=\"1500\" left=\"100\" "
    "top=\"50\" right=\"100\" bottom=\"50\" bpp=\"10\"/><output width=\"1000\" height=\"750\"/></kernel>"
    "<kernel name=\"tail\" pal_uuid=\"3\"/>"
    "<klink source=\"in\" destination=\"bin:0\"/><klink source=\"bin:0\" destination=\"ds:0\"/>"
    "<klink source=\"ds:0\" destination=\"tail:0\"/><klink source=\"tail:0\" destination=\"out\"/>";

Tree Parse(const std::string &xml)
{
    GQMZParser parser;
    IGraphConfig *tree = nullptr;
    parser.parseGQMZXmlData(xml.data(), xml.size(), &tree);
    EXPECT_NE(nullptr, tree) << xml;
    return Tree(tree);
}

struct Analysis
{
    Tree tree;
    GraphUtil util;
    int32_t status = 0;
    std::string log;

    explicit Analysis(const std::string &xml, int32_t generation = 6, uint32_t type = UID_STREAM_ID) : tree(Parse(xml))
    {
        log = CaptureLog([&] { status = util.analyze(type, tree.get(), generation); });
    }
    GraphUtil::ImagingNode *Node(int32_t subgraph, const std::string &name)
    {
        auto found = util.subgraphs.find(subgraph);
        if (found == util.subgraphs.end())
            return nullptr;
        auto node = found->second->imagingNodes.find(name);
        return node == found->second->imagingNodes.end() ? nullptr : node->second.get();
    }
    bool Logged(const std::string &line) const
    {
        return log.find(line) != std::string::npos;
    }
};

std::string Geometry(const ka_isp_vyr_resolution_info &r)
{
    return std::to_string(r.input_width) + "x" + std::to_string(r.input_height) + " (" +
           std::to_string(r.input_crop.left) + "," + std::to_string(r.input_crop.top) + "," +
           std::to_string(r.input_crop.right) + "," + std::to_string(r.input_crop.bottom) + ") " +
           std::to_string(r.output_width) + "x" + std::to_string(r.output_height);
}
} // namespace

// Bad entry arguments are refused before anything changes, also on an object that holds an earlier analysis.
TEST(GraphUtilEntry, BadArgumentsLeaveTheEarlierAnalysis)
{
    Analysis a(Settings(kDownscaler));
    ASSERT_EQ(0, a.status) << a.log;
    const struct
    {
        uint32_t type;
        bool root;
        int32_t generation;
    } cases[] = {{8229, true, 6}, {UID_STREAM_ID, true, 5}, {UID_EXEC_CTX_ID, false, 6}};
    for (const auto &c : cases)
    {
        std::string log =
            CaptureLog([&] { EXPECT_EQ(-32, a.util.analyze(c.type, c.root ? a.tree.get() : nullptr, c.generation)); });
        EXPECT_NE(std::string::npos, log.find("invalid ZEB version, subgraph type used or graph settings")) << log;
        EXPECT_EQ(3u, a.util.subgraphs.at(1)->kernelCount);
    }
    // A repeated analysis starts afresh.
    CaptureLog([&] { EXPECT_EQ(0, a.util.analyze(UID_STREAM_ID, a.tree.get(), 6)); });
    EXPECT_EQ(3u, a.util.subgraphs.at(1)->kernelCount);
}

// The downscaler: scale 2048 in both directions, crops carried in source pixels, output crops subtracted.
TEST(GraphUtilHistory, DownscalerMapsCropsOntoTheSource)
{
    Analysis a(Settings(kDownscaler));
    ASSERT_EQ(0, a.status) << a.log;
    GraphUtil::ImagingNode *tail = a.Node(1, "pg:tail");
    ASSERT_NE(nullptr, tail);
    EXPECT_EQ("4000x3000 (200,100,200,100) 1000x750", Geometry(tail->resHistory));
    GraphUtil::ImagingNode *ds = a.Node(1, "pg:ds");
    EXPECT_EQ("4000x3000 (0,0,0,0) 2000x1500", Geometry(ds->resHistory));
    ASSERT_NE(nullptr, ds->runKernel);
    ASSERT_NE(nullptr, ds->runKernel->resolution_info);
    EXPECT_EQ("2000x1500 (100,50,100,50) 1000x750", Geometry(*ds->runKernel->resolution_info));
    EXPECT_EQ(10, ds->runKernel->bpp_info.in);
    EXPECT_EQ(0, ds->runKernel->bpp_info.out);
    EXPECT_EQ(7, ds->runKernel->metadata[0]);
    // A kernel without resolution settings has no infos and carries the history entering it.
    EXPECT_EQ(nullptr, tail->runKernel->resolution_info);
    EXPECT_EQ("4000x3000 (200,100,200,100) 1000x750", Geometry(*tail->runKernel->resolution_history));

    // The program group's list is in settings order; the sub-graph's in name order.
    ka_isp_vyr_kernel_list list{};
    IGraphConfig *pg = a.tree->getDescendantByString("pg");
    ASSERT_EQ(0, a.util.getPgRudData(pg, list));
    ASSERT_EQ(3u, list.kernel_count);
    EXPECT_EQ(3u, list.tuning_mode);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}),
              (std::vector<uint32_t>{list.run_kernels[0].kernel_uuid, list.run_kernels[1].kernel_uuid,
                                     list.run_kernels[2].kernel_uuid}));
    EXPECT_EQ(ds->runKernel->resolution_info, list.run_kernels[1].resolution_info);
    ASSERT_EQ(0, a.util.getSubgraphRudData(1, list));
    EXPECT_EQ(3u, list.kernel_count);
    EXPECT_EQ(1u, list.run_kernels[0].kernel_uuid); // bin, ds, tail
    // The source's sub-graph has no kernels and no array.
    ASSERT_EQ(0, a.util.getSubgraphRudData(0, list));
    EXPECT_EQ(0u, list.kernel_count);
    EXPECT_EQ(nullptr, list.run_kernels);
    std::string log = CaptureLog([&] { EXPECT_EQ(-8, a.util.getSubgraphRudData(9, list)); });
    EXPECT_NE(std::string::npos, log.find("Invalid subgraph(stream_id) id 9")) << log;
    GraphConfigNode other;
    log = CaptureLog([&] { EXPECT_EQ(-32, a.util.getPgRudData(&other, list)); });
    EXPECT_NE(std::string::npos, log.find("in the Subgraphs map")) << log;

    // A kernel more than the group's block holds is left out, never written past the block.
    GraphConfigNode *extra = graph_test::AddNode(GraphConfigNode::FromInterface(pg), ItemUID::AddCustomKey("extra"));
    extra->addValue(UID_TYPE, std::string("kernel"));
    extra->addValue(UID_NAME, std::string("tail"));
    extra->addValue(UID_PAL_UUID, 3);
    log = CaptureLog([&] { EXPECT_EQ(0, a.util.getPgRudData(pg, list)); });
    EXPECT_NE(std::string::npos, log.find("over the max kernel number")) << log;
    EXPECT_EQ(3u, list.kernel_count);

    // Output crops come off the size the kernel hands on.
    std::string cropped = kDownscaler;
    const std::string output = "<output width=\"1000\" height=\"750\"/>";
    cropped.replace(cropped.find(output), output.size(),
                    "<output width=\"1000\" height=\"750\" left=\"20\" top=\"10\" right=\"20\" bottom=\"10\"/>");
    Analysis c(Settings(cropped));
    ASSERT_EQ(0, c.status) << c.log;
    EXPECT_EQ("4000x3000 (200,100,200,100) 960x730", Geometry(c.Node(1, "pg:tail")->resHistory));
}

// Faulty sizes end the analysis with a message, never a division by zero or a silent pass.
TEST(GraphUtilHistory, InconsistentAndZeroSizesAreRefused)
{
    const std::string mismatch =
        std::string(kDownscaler).replace(std::string(kDownscaler).find("2000\" height=\"1500\" left"), 4, "1999");
    Analysis bad(Settings(mismatch));
    EXPECT_EQ(-16, bad.status);
    EXPECT_TRUE(bad.Logged("Consistency error in kernel ds, res info input(1999x1500) is different than res history "
                           "output(2000x1500)"))
        << bad.log;

    // A program-group input of zero width: the first scaler's history has nothing to divide by.
    std::string zero = Settings(kDownscaler);
    const std::string sourcePort = "width=\"4000\" height=\"3000\"/></source>";
    zero.replace(zero.find(sourcePort), sourcePort.size(), "width=\"0\" height=\"3000\"/></source>");
    Tree tree = Parse(zero);
    GraphUtil util;
    std::string log = CaptureLog([&] { EXPECT_EQ(-16, util.analyze(UID_STREAM_ID, tree.get(), 6)); });
    EXPECT_NE(std::string::npos, log.find("Resolution history output width or height is 0")) << log;
    EXPECT_EQ(std::string::npos, log.find("Consistency error in kernel bin")) << log;
}

// The node model: untyped nodes are skipped with a dump, duplicate names fail, unreached nodes are removed.
TEST(GraphUtilModel, OuterGraphBuildersAndRemoval)
{
    const char orphan[] = "<program_group name=\"orphan\" stream_id=\"5\"/><untyped/>";
    Analysis a(Settings(kDownscaler, orphan));
    ASSERT_EQ(0, a.status) << a.log;
    EXPECT_TRUE(a.Logged("Could not get type of graph node NODE[untyped] ignoring")) << a.log;
    EXPECT_EQ(0u, a.util.graphNodes.count("orphan"));
    EXPECT_EQ(3u, a.util.graphNodes.size());
    // Labels: the source's child link carries the sink's port, the sink's parent link the source's.
    GraphUtil::GraphNode *pg = a.util.graphNodes.at("pg").get();
    ASSERT_EQ(1u, pg->parents.size());
    EXPECT_EQ("port_0", pg->parents[0].second);
    EXPECT_EQ("in", a.util.graphNodes.at("buffer_src0")->children[0].second);
    EXPECT_EQ("video0", pg->children[0].second);
    // A port named without a colon becomes a port node whose link carries an empty label.
    GraphUtil::ImagingNode *in = a.Node(1, "pg:in");
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(GraphUtil::INPUT_PORT, in->type);
    ASSERT_EQ(1u, in->children.size());
    EXPECT_EQ("", in->children[0].second);
    EXPECT_EQ(GraphUtil::OUTPUT_PORT, a.Node(1, "pg:out")->type);

    Analysis twice(Settings(kDownscaler, "<program_group name=\"pg\" stream_id=\"2\"/>"));
    EXPECT_EQ(-8, twice.status);
    EXPECT_TRUE(twice.Logged("Graph node pg insertion failed")) << twice.log;

    Tree noGraph = Parse("<graph_descriptor version=\"ZEB6\"><sink name=\"s\" stream_id=\"1\"/></graph_descriptor>");
    GraphUtil util;
    std::string log = CaptureLog([&] { EXPECT_EQ(-16, util.analyze(UID_STREAM_ID, noGraph.get(), 6)); });
    EXPECT_NE(std::string::npos, log.find("Failed to locate graph node - Invalid settings")) << log;
}

// Routing nodes: a klink into an inactive mux input fails generation 6 and is skipped from generation 7; a klink
// from an inactive demux output is skipped.
TEST(GraphUtilModel, MuxAndDemuxKlinksByGeneration)
{
    const std::string mux = "<kernel name=\"a\" pal_uuid=\"1\"/><kernel name=\"b\" pal_uuid=\"2\"/>"
                            "<mux name=\"m\" active_input=\"2\"/>"
                            "<klink source=\"in\" destination=\"a:0\"/><klink source=\"a:0\" destination=\"m:2\"/>"
                            "<klink source=\"b:0\" destination=\"m:1\"/><klink source=\"m:0\" destination=\"out\"/>";
    Analysis six(Settings(mux));
    EXPECT_EQ(-16, six.status);
    EXPECT_TRUE(six.Logged("Found klink to a mux non active input b:0->m:1 - incorrect GDF")) << six.log;

    Analysis seven(Settings(mux, "", "compute_block"), 7);
    ASSERT_EQ(0, seven.status) << seven.log;
    EXPECT_EQ(1u, seven.Node(1, "pg:m")->parents.size());
    // Generation 7: b feeds nothing and nothing feeds it, so it is disabled as disconnected; a keeps running.
    EXPECT_EQ(KA_ISP_VYR_KERNEL_DISABLED, seven.Node(1, "pg:b")->enable);
    EXPECT_EQ(KA_ISP_VYR_KERNEL_ENABLED, seven.Node(1, "pg:a")->enable);
    // Generation 7 with program_group nodes has no program groups; generation 8 reads them again.
    Analysis eight(Settings(kDownscaler), 8);
    ASSERT_EQ(0, eight.status) << eight.log;
    EXPECT_EQ(3u, eight.util.subgraphs.at(1)->kernelCount);

    const std::string demux = "<kernel name=\"a\" pal_uuid=\"1\"/><kernel name=\"b\" pal_uuid=\"2\"/>"
                              "<demux name=\"d\" active_output=\"0\"/>"
                              "<klink source=\"in\" destination=\"d:0\"/><klink source=\"d:0\" destination=\"a:0\"/>"
                              "<klink source=\"d:1\" destination=\"b:0\"/><klink source=\"a:0\" destination=\"out\"/>";
    Analysis d(Settings(demux));
    ASSERT_EQ(0, d.status) << d.log;
    EXPECT_TRUE(d.Logged("Found klink from a demux non active output d:1->b:0- FIX your GDF")) << d.log;
    EXPECT_TRUE(d.Node(1, "pg:b")->parents.empty());
}

// An imaging-graph kernel is read by its uuid, rcb, enable and metadata: it needs no id, and its uuid is the one
// value it cannot go without.
TEST(GraphUtilModel, KernelNodesNeedOnlyTheirUuid)
{
    auto withoutIds = [](std::string xml) {
        for (size_t at = xml.find("id=\"0\" pal_uuid"); at != std::string::npos; at = xml.find("id=\"0\" pal_uuid"))
            xml.erase(at, 7);
        return xml;
    };
    const std::string body = "<kernel name=\"a\" pal_uuid=\"11\" rcb=\"1\" metadata=\"4,5\"/>"
                             "<klink source=\"in\" destination=\"a:0\"/><klink source=\"a:0\" destination=\"out\"/>";
    Analysis plain(withoutIds(Settings(body)));
    ASSERT_EQ(0, plain.status) << plain.log;
    GraphUtil::ImagingNode *a = plain.Node(1, "pg:a");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(11u, a->kernelUuid);
    EXPECT_EQ(GraphUtil::RCB, a->flags & GraphUtil::RCB);
    EXPECT_EQ(4, a->metadata[0]);
    EXPECT_EQ(5, a->metadata[1]);

    std::string noUuid = withoutIds(Settings(body));
    noUuid.erase(noUuid.find("pal_uuid=\"11\" "), 14);
    Analysis missing(noUuid);
    EXPECT_EQ(-8, missing.status) << missing.log;
    EXPECT_TRUE(missing.Logged("ERROR: Couldn't get pal_uuid")) << missing.log;
    EXPECT_TRUE(missing.Logged("Failed to retrieve kernel info from IGraphConfig")) << missing.log;
}

// Sub-graphs by stream id and by execution context: one context may hold two streams' program groups.
TEST(GraphUtilSubgraphs, GroupingByStreamAndByExecutionContext)
{
    const std::string second =
        "<program_group name=\"pg2\" stream_id=\"2\" exec_ctx_id=\"0\">"
        "<port name=\"in\" direction=\"0\" width=\"4000\" height=\"3000\"/>"
        "<port name=\"out\" direction=\"1\" width=\"4000\" height=\"3000\"/><kernel name=\"k\" id=\"0\" "
        "pal_uuid=\"9\"/>"
        "<klink source=\"in\" destination=\"k:0\"/><klink source=\"k:0\" destination=\"out\"/></program_group>"
        "<sink name=\"still0\" stream_id=\"2\" exec_ctx_id=\"0\"/>";
    std::string xml = Settings(kDownscaler, second);
    xml.replace(xml.find("</graph>"), 0,
                "<connection source=\"buffer_src0:port_0\" sink=\"pg2:in\"/>"
                "<connection source=\"pg2:out\" sink=\"still0\"/>");
    Analysis byStream(xml);
    ASSERT_EQ(0, byStream.status) << byStream.log;
    EXPECT_EQ(3u, byStream.util.subgraphs.size());
    EXPECT_EQ(1u, byStream.util.subgraphs.at(2)->kernelCount);
    EXPECT_EQ(1u, byStream.util.subgraphs.at(1)->inputPorts.size());
    // Two connections cross from the source's sub-graph: one meta-graph link per pair.
    EXPECT_EQ(2u, byStream.util.subgraphs.at(0)->children.size());

    Analysis byContext(xml, 6, UID_EXEC_CTX_ID);
    ASSERT_EQ(0, byContext.status) << byContext.log;
    ASSERT_EQ(2u, byContext.util.subgraphs.size());
    const GraphUtil::SubGraphInfo &context = *byContext.util.subgraphs.at(0);
    EXPECT_EQ(2u, context.programGroups.size());
    EXPECT_EQ(2, context.streamId); // the last program group in name order
    EXPECT_EQ(4u, context.kernelCount);
    EXPECT_EQ(2u, context.inputPorts.size());
    EXPECT_EQ(1u, byContext.util.subgraphs.at(9)->children.size());
}

// Kernels tied to disabled terminals.
TEST(GraphUtilDisable, TerminalRules)
{
    const std::string outEnabled = "<port name=\"out\" direction=\"1\" width=\"4000\" height=\"3000\"/>";
    const std::string inEnabled = "<port name=\"in\" direction=\"0\" width=\"4000\" height=\"3000\"/>";
    const std::string twoOuts = "<port name=\"o1\" direction=\"1\" enabled=\"0\"/><port name=\"o2\" direction=\"1\"/>";
    const std::string split = "<kernel name=\"k0\" pal_uuid=\"1\"/><split name=\"s\"/>"
                              "<kernel name=\"k1\" pal_uuid=\"2\"/><kernel name=\"k2\" pal_uuid=\"3\"/>"
                              "<klink source=\"in\" destination=\"k0:0\"/><klink source=\"k0:0\" destination=\"s:0\"/>"
                              "<klink source=\"s:0\" destination=\"k1:0\"/><klink source=\"s:1\" destination=\"k2:0\"/>"
                              "<klink source=\"k1:0\" destination=\"o1\"/><klink source=\"k2:0\" destination=\"o2\"/>";
    const struct
    {
        const char *name;
        std::string body;
        std::string in;
        std::string out;
        std::map<std::string, int32_t> states;
    } cases[] = {
        {"chain to a disabled output port",
         "<kernel name=\"a\" pal_uuid=\"1\"/><kernel name=\"b\" pal_uuid=\"2\"/>"
         "<klink source=\"in\" destination=\"a:0\"/><klink source=\"a:0\" destination=\"b:0\"/>"
         "<klink source=\"b:0\" destination=\"out\"/>",
         inEnabled,
         "<port name=\"out\" direction=\"1\" enabled=\"0\"/>",
         {{"a", 2}, {"b", 2}}},
        {"multi-output kernel keeps running",
         "<kernel name=\"a\" pal_uuid=\"1\"/><kernel name=\"b\" pal_uuid=\"2\"/><kernel name=\"c\" pal_uuid=\"3\"/>"
         "<klink source=\"in\" destination=\"a:0\"/><klink source=\"a:0\" destination=\"b:0\"/>"
         "<klink source=\"a:1\" destination=\"c:0\"/><klink source=\"b:0\" destination=\"o1\"/>"
         "<klink source=\"c:0\" destination=\"o2\"/><klink source=\"c:1\" destination=\"out\"/>" +
             twoOuts,
         inEnabled,
         outEnabled,
         {{"a", 1}, {"b", 2}, {"c", 1}}},
        {"split with both branches disabled",
         split + "<port name=\"o1\" direction=\"1\" enabled=\"0\"/>"
                 "<port name=\"o2\" direction=\"1\" enabled=\"0\"/>",
         inEnabled,
         outEnabled,
         {{"k0", 2}, {"k1", 2}, {"k2", 2}}},
        {"split with one branch disabled", split + twoOuts, inEnabled, outEnabled, {{"k0", 1}, {"k1", 2}, {"k2", 1}}},
        {"disabled input port",
         "<kernel name=\"a\" pal_uuid=\"1\"/><kernel name=\"b\" pal_uuid=\"2\"/><kernel name=\"c\" pal_uuid=\"3\"/>"
         "<port name=\"in2\" direction=\"0\" width=\"4000\" height=\"3000\"/>"
         "<klink source=\"in\" destination=\"a:0\"/><klink source=\"a:0\" destination=\"b:0\"/>"
         "<klink source=\"in2\" destination=\"b:1\"/><klink source=\"b:0\" destination=\"c:0\"/>"
         "<klink source=\"c:0\" destination=\"out\"/>",
         "<port name=\"in\" direction=\"0\" enabled=\"0\" width=\"4000\" height=\"3000\"/>",
         outEnabled,
         {{"a", 2}, {"b", 1}, {"c", 1}}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Analysis a(Settings(c.body, "", "program_group", c.in, c.out));
        EXPECT_EQ(0, a.status) << a.log;
        for (const auto &[name, state] : c.states)
        {
            GraphUtil::ImagingNode *node = a.Node(1, "pg:" + name);
            ASSERT_NE(nullptr, node) << name;
            EXPECT_EQ(state, node->enable) << name;
            ASSERT_NE(nullptr, node->runKernel) << name;
            EXPECT_EQ(state, node->runKernel->enable) << name;
            EXPECT_EQ(state == 2, (node->flags & GraphUtil::DISABLED) != 0) << name;
        }
    }
}

// Resolution infos per output: an RCB kernel gets one per child; a kernel with settings for one output but two
// links fails the fill; of two parents the larger image wins.
TEST(GraphUtilRunKernels, ResolutionInfoCountsAndParentChoice)
{
    const std::string rcb = "<kernel name=\"r\" pal_uuid=\"1\" rcb=\"1\"/><kernel name=\"x\" pal_uuid=\"2\"/>"
                            "<kernel name=\"y\" pal_uuid=\"3\"/><kernel name=\"z\" pal_uuid=\"4\"/>"
                            "<klink source=\"in\" destination=\"r:0\"/><klink source=\"r:0\" destination=\"x:0\"/>"
                            "<klink source=\"r:1\" destination=\"y:0\"/><klink source=\"r:2\" destination=\"z:0\"/>"
                            "<klink source=\"x:0\" destination=\"out\"/>";
    Analysis a(Settings(rcb));
    ASSERT_EQ(0, a.status) << a.log;
    const ka_isp_vyr_run_kernels *r = a.Node(1, "pg:r")->runKernel;
    ASSERT_EQ(3u, r->resolution_info_count);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ("4000x3000 (0,0,0,0) 4000x3000", Geometry(r->resolution_info[i]));
    EXPECT_EQ(1u, a.Node(1, "pg:x")->runKernel->resolution_info_count);

    const std::string twoLinks =
        "<kernel name=\"s\" pal_uuid=\"1\"><input width=\"4000\" height=\"3000\" left=\"0\" top=\"0\" right=\"0\" "
        "bottom=\"0\"/><output width=\"2000\" "
        "height=\"1500\"/></kernel><kernel name=\"x\" pal_uuid=\"2\"/><kernel name=\"j\" pal_uuid=\"3\"/>"
        "<klink source=\"in\" destination=\"s:0\"/><klink source=\"s:0\" destination=\"x:0\"/>"
        "<klink source=\"s:1\" destination=\"j:0\"/><klink source=\"x:0\" destination=\"j:1\"/>"
        "<klink source=\"j:0\" destination=\"out\"/>";
    Analysis mismatch(Settings(twoLinks));
    EXPECT_EQ(-16, mismatch.status);
    EXPECT_TRUE(mismatch.Logged("Calculated number of res Infos (2) for kernel s does not match allocated(1) - BUG"))
        << mismatch.log;

    // j has two parents: the input port's full-size image through b and the half-size image of s.
    const std::string join =
        "<kernel name=\"a\" pal_uuid=\"1\" rcb=\"1\"/>"
        "<kernel name=\"s\" pal_uuid=\"2\"><input width=\"4000\" height=\"3000\" left=\"0\" top=\"0\" right=\"0\" "
        "bottom=\"0\"/><output width=\"2000\" "
        "height=\"1500\"/></kernel><kernel name=\"b\" pal_uuid=\"3\"/><kernel name=\"j\" pal_uuid=\"4\"/>"
        "<klink source=\"in\" destination=\"a:0\"/><klink source=\"a:0\" destination=\"s:0\"/>"
        "<klink source=\"a:1\" destination=\"b:0\"/><klink source=\"s:0\" destination=\"j:0\"/>"
        "<klink source=\"b:0\" destination=\"j:1\"/><klink source=\"j:0\" destination=\"out\"/>";
    Analysis choice(Settings(join));
    ASSERT_EQ(0, choice.status) << choice.log;
    EXPECT_EQ("4000x3000 (0,0,0,0) 4000x3000", Geometry(choice.Node(1, "pg:j")->resHistory));
}

// Traversal codes over hand-made records: prune, try later, errors with one line per node on the way back, and
// bounded depth for long chains and cycles.
TEST(GraphUtilTraversal, CodesDepthAndCycles)
{
    GraphUtil util;
    std::vector<std::unique_ptr<GraphUtil::BaseGraphNode>> nodes;
    auto make = [&](const std::string &name) {
        nodes.push_back(std::make_unique<GraphUtil::BaseGraphNode>());
        nodes.back()->name = name;
        return nodes.back().get();
    };
    auto link = [](GraphUtil::BaseGraphNode *from, GraphUtil::BaseGraphNode *to) {
        GraphUtil::addChild(from, to, "");
        GraphUtil::addParent(to, from, "");
    };
    GraphUtil::BaseGraphNode *a = make("a"), *b = make("b"), *c = make("c"), *d = make("d"), *e = make("e");
    link(a, b);
    link(b, c);
    link(a, d);
    link(d, e);
    link(b, e);
    std::vector<std::string> order;
    std::map<std::string, int> calls;
    auto run = [&](std::map<std::string, int32_t> codes) {
        order.clear();
        calls.clear();
        for (auto &n : nodes)
            n->visited = 0;
        return [&, codes](GraphUtil::BaseGraphNode *n) {
            order.push_back(n->name);
            auto code = codes.find(n->name + std::to_string(calls[n->name]++));
            return code == codes.end() ? 0 : code->second;
        };
    };
    // b prunes its branch: c is never visited, the siblings are.
    EXPECT_EQ(0, util.traverse(a, run({{"b0", -256}}), true));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "d", "e"}), order);
    // e asks to be tried later when b reaches it and accepts when d arrives.
    EXPECT_EQ(0, util.traverse(a, run({{"e0", -1024}}), true));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "e", "d", "e"}), order);
    EXPECT_EQ(1, e->visited);
    // An error deep in the chain comes back with one line per node on the path.
    std::string log = CaptureLog([&] { EXPECT_EQ(-16, util.traverse(a, run({{"c0", -16}}), true)); });
    for (const char *line :
         {"Graph traversal interrupted at node c [-16]", "Graph traversal interrupted at node b [-16]",
          "Graph traversal interrupted at node a [-16]"})
        EXPECT_NE(std::string::npos, log.find(line)) << log;

    // A second link between the same two records keeps the first and its label.
    GraphUtil::addChild(a, b, "second");
    EXPECT_EQ(2u, a->children.size());
    EXPECT_EQ("", a->children[0].second);

    // A cycle ends with every node visited once.
    link(c, a);
    EXPECT_EQ(0, util.traverse(a, run({}), true));
    EXPECT_EQ(5u, order.size());

    // A chain longer than the bound ends with an error, not a stack overflow.
    GraphUtil::BaseGraphNode *previous = make("n0");
    GraphUtil::BaseGraphNode *first = previous;
    for (int i = 1; i < 5000; ++i)
    {
        GraphUtil::BaseGraphNode *next = make("n" + std::to_string(i));
        link(previous, next);
        previous = next;
    }
    int32_t status = 0;
    log = CaptureLog([&] {
        status = util.traverse(
            first, [](GraphUtil::BaseGraphNode *) { return 0; }, true);
    });
    EXPECT_LT(status, 0);
    EXPECT_NE(std::string::npos, log.find("Graph traversal deeper than")) << status;
}

// Dumps: the kernels of a sub-graph, an unknown id, the imaging graph and the run-kernel arrays.
TEST(GraphUtilDumps, KernelsImagingGraphAndRunKernels)
{
    Analysis a(Settings(kDownscaler));
    ASSERT_EQ(0, a.status);
    EXPECT_TRUE(a.Logged("StreamId 1 execCtx 0 --> Node[program_group]pg"));
    std::string log = CaptureLog([&] { a.util.dumpSubgraphKernels(1); });
    EXPECT_NE(std::string::npos, log.find("FOUND  subgraph id 1 [stream_id] dumping 3 kernels:")) << log;
    EXPECT_NE(std::string::npos, log.find("kernel_uuid: 2 [ENABLED]")) << log;
    EXPECT_NE(std::string::npos,
              log.find("res_info: (iw: 2000 ih: 1500 (l: 100, t: 50, r: 100, b: 50), ow: 1000, oh: 750"))
        << log;
    log = CaptureLog([&] { a.util.dumpSubgraphKernels(4); });
    EXPECT_NE(std::string::npos, log.find("subgraph id 4 not FOUND")) << log;
    log = CaptureLog([&] { a.util.dumpImagingGraph(1); });
    EXPECT_NE(std::string::npos, log.find("[4]pg:in")) << log;
    EXPECT_NE(std::string::npos, log.find("[5]pg:out")) << log;
    log = CaptureLog([&] { a.util.dumpRunKernels(); });
    EXPECT_NE(std::string::npos, log.find("Dumping run-kernels for 2 subgraphs of type stream_id")) << log;
    a.Node(1, "pg:tail")->enable = 3;
    log = CaptureLog([&] { a.util.dumpSubgraphKernels(1); });
    EXPECT_NE(std::string::npos, log.find("kernel_uuid: 3 INVALID!!")) << log;
    EXPECT_EQ("a:0->b:", GraphUtil::klinkName({"a", "0", "b", ""}));
}

// An input port that no imaging node stands for ends the imaging-graph dump at its error: no reach report follows,
// and the next dump walks the whole graph again.
TEST(GraphUtilDumps, ImagingGraphStopsAtAPortWithoutImagingNode)
{
    Analysis a(Settings(kDownscaler));
    ASSERT_EQ(0, a.status);
    GraphUtil::ImagingNode *in = a.Node(1, "pg:in");
    ASSERT_NE(nullptr, in);
    IGraphConfig *port = in->node;
    in->node = nullptr;
    std::string log = CaptureLog([&] { a.util.dumpImagingGraph(1); });
    EXPECT_NE(std::string::npos, log.find("Failed to find input port")) << log;
    EXPECT_EQ(std::string::npos, log.find("-->START <--")) << log;
    EXPECT_EQ(std::string::npos, log.find("did not reach all ACTIVE nodes")) << log;
    EXPECT_EQ(std::string::npos, log.find("not reached")) << log;
    in->node = port;
    log = CaptureLog([&] { a.util.dumpImagingGraph(1); });
    EXPECT_NE(std::string::npos, log.find("[5]pg:out")) << log;
    EXPECT_EQ(std::string::npos, log.find("did not reach all ACTIVE nodes")) << log;
}

// The simulated camera's graphs: every settings entry analyses; the video road's first group lists its kernels in
// order, enabled, and its scaler maps the sensor mode's output onto the stream, after the input feeder's crop where
// the mode's aspect is not the stream's (the 16:9 band of the full 4:3 array).
TEST(GraphUtilSimulatedCamera, EverySettingsEntryAnalyses)
{
    const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
    GraphFiles files;
    CaptureLog([&] {
        ASSERT_EQ(0, files.Load(folder + "graph_descriptor.xml", folder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml",
                                graph_file_test::PipelineKeys()));
    });
    const struct
    {
        int32_t key;
        const char *scalerInput; // of video_scaler, empty without a video road
        const char *scalerOutput;
        const char *feeder; // the Bayer input feeder's crop, empty when it has none
    } cases[] = {
        {1000, "2048x1152 (0,0,0,0)", "1280x720", ""},
        {1001, "2048x1152 (0,0,0,0)", "1920x1080", ""},
        {1002, "2048x1152 (0,0,0,0)", "1920x1080", ""},
        {1003, "4096x2304 (0,0,0,0)", "3840x2160", ""},
        {1005, "4096x2304 (0,0,0,0)", "1280x720", "4096x3072 (0,384,0,384) 4096x2304"},
        {1006, "4096x2304 (0,0,0,0)", "1920x1080", "4096x3072 (0,384,0,384) 4096x2304"},
        {1007, "4096x2304 (0,0,0,0)", "3840x2160", "4096x3072 (0,384,0,384) 4096x2304"},
        {1100, "4096x2304 (0,0,0,0)", "1920x1080", "4096x3072 (0,384,0,384) 4096x2304"},
        {1101, "4096x2304 (0,0,0,0)", "1920x1080", "4096x3072 (0,384,0,384) 4096x2304"},
        {1102, "4096x2304 (0,0,0,0)", "1280x720", "4096x3072 (0,384,0,384) 4096x2304"},
        {1200, "", "", ""},
        {1201, "", "", ""},
        {1202, "", "", ""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.key);
        IGraphConfig *entry = nullptr;
        NodeIterator entries(files.settings());
        for (IGraphConfig *e = entries.IterateByKey(UID_SETTINGS); e != nullptr; e = entries.IterateByKey(UID_SETTINGS))
        {
            int32_t key = 0;
            if (e->getValue(UID_KEY, key) == 0 && key == c.key)
                entry = e;
        }
        ASSERT_NE(nullptr, entry);
        IGraphConfig *graph = nullptr;
        CaptureLog([&] { ASSERT_EQ(0, files.CreateGraph(entry, &graph)); });
        Tree tree(graph);
        GraphUtil util;
        std::string log;
        log = CaptureLog([&] { EXPECT_EQ(0, util.analyze(UID_STREAM_ID, tree.get(), 6)); });
        if (*c.scalerInput == '\0')
            continue;
        ka_isp_vyr_kernel_list list{};
        ASSERT_EQ(0, util.getPgRudData(tree->getDescendantByString("video_pg"), list)) << log;
        ASSERT_EQ(62u, list.kernel_count);
        const uint32_t uuids[] = {5144, 36035, 2442, 6086, 25569};
        for (uint32_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(uuids[i], list.run_kernels[i].kernel_uuid);
            EXPECT_EQ(KA_ISP_VYR_KERNEL_ENABLED, list.run_kernels[i].enable);
            EXPECT_EQ(kVideoStream, list.run_kernels[i].stream_id);
        }
        const ka_isp_vyr_run_kernels &scaler = list.run_kernels[4];
        ASSERT_NE(nullptr, scaler.resolution_info);
        const std::string info = Geometry(*scaler.resolution_info);
        EXPECT_EQ(std::string(c.scalerInput) + " " + c.scalerOutput, info);
        constexpr uint32_t kFeeder = 34076;
        const auto feeder = std::find_if(list.run_kernels, list.run_kernels + list.kernel_count,
                                         [](const ka_isp_vyr_run_kernels &k) { return k.kernel_uuid == kFeeder; });
        ASSERT_NE(list.run_kernels + list.kernel_count, feeder);
        EXPECT_EQ(c.feeder, feeder->resolution_info != nullptr ? Geometry(*feeder->resolution_info) : std::string());
        ASSERT_EQ(0, util.getSubgraphRudData(kVideoStream, list));
        EXPECT_EQ(72u, list.kernel_count);
        // The still road's groups give their tuning mode as a child, as the descriptor writes it.
        if (util.subgraphs.count(kStillStream) != 0)
        {
            EXPECT_EQ(1, util.subgraphs.at(kStillStream)->tuningMode);
        }
    }
}

/*
 * Checks which generation object IspUtils::create makes from a graph's version text, and what that
 * object then does with kernel configurations and port formats. The first two tests use small
 * trees built by hand, while the format test parses XML to get ports with peers and options lists.
 * That format test keeps working on one tree, so each of its blocks starts from the formats the
 * block before it left. Log output is captured because some outcomes are told apart only by their
 * message.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gqmz_file_test_util.h"
#include "graph/gqmz_isputils.h"
#include "graph/gqmz_xmlparser.h"
#include "graph_test_util.h"

using namespace GQMZ;
using graph_file_test::Tree;
using graph_test::CaptureLog;

namespace
{
// A failed parse is recorded together with the captured log but does not stop here: the helper
// still returns a Tree around the null pointer.
Tree Parse(const std::string &xml)
{
    GQMZParser parser;
    IGraphConfig *tree = nullptr;
    std::string log = CaptureLog([&] { parser.parseGQMZXmlData(xml.data(), xml.size(), &tree); });
    EXPECT_NE(nullptr, tree) << log;
    return Tree(tree);
}

// A result tree as the graph query leaves it: the graph copy carries the descriptor's version, the root the
// entry's "dvs" (-1: none).
std::unique_ptr<GraphConfigNode> GraphWithVersion(const char *version, int32_t dvs = -1)
{
    auto root = std::make_unique<GraphConfigNode>();
    GraphConfigNode *graph = graph_test::AddNode(root.get(), UID_GRAPH);
    // A null version leaves the graph node without the attribute, which is a separate case from an
    // empty text.
    if (version != nullptr)
    {
        EXPECT_EQ(0, graph->addValue(UID_VERSION, std::string(version)));
    }
    // Zero is stored as a real value, so "dvs is 0" and "no dvs" can be tested apart.
    if (dvs >= 0)
    {
        EXPECT_EQ(0, root->addValue(UID_DVS, dvs));
    }
    return root;
}

// Answers "missing" both for a path that leads nowhere and for a node without a format, so a wrong
// path fails the comparison instead of dereferencing null.
std::string Format(IGraphConfig *tree, const char *path)
{
    IGraphConfig *node = tree->getDescendantByString(path);
    std::string format;
    return node != nullptr && node->getValue(UID_FORMAT, format) == 0 ? format : "missing";
}
} // namespace

TEST(IspUtils, GenerationFromTheGraphVersion)
{
    // The name may stand anywhere in the text, its case matters, and the lowest supported
    // generation wins whatever the position: "ZEB6 after ZEB5" gives 5, and "ZEB7 ZEB6" gives 6.
    struct
    {
        const char *version; // null: no version text
        uint32_t generation;
    } cases[] = {
        {"ZEB6-SIM-1", 6}, {"ZEB6 after ZEB5", 5}, {"xZEB7y", 7}, {"ZEB7 ZEB6", 6}, {"zeb6", 0}, {"ZEB4", 0},
        {"", 0},           {nullptr, 0},
    };
    for (const auto &c : cases)
    {
        auto tree = GraphWithVersion(c.version);
        std::shared_ptr<IspUtils> utils;
        std::string log = CaptureLog([&] { utils = IspUtils::create(tree.get()); });
        // An unsupported or absent version must still yield an object; only a null tree yields
        // none, as checked at the end.
        ASSERT_TRUE(utils) << (c.version ? c.version : "none");
        EXPECT_EQ(c.generation, utils->getZebVersion()) << (c.version ? c.version : "none");
        IspUtils *object = utils.get();
        switch (c.generation)
        {
        case 5:
            EXPECT_NE(nullptr, dynamic_cast<Zeb5IspUtils *>(object));
            break;
        case 6:
            EXPECT_NE(nullptr, dynamic_cast<Zeb6IspUtils *>(object));
            break;
        case 7:
            EXPECT_NE(nullptr, dynamic_cast<Zeb7IspUtils *>(object));
            break;
        // Generation 0 stands for everything unrecognised, "ZEB4" included: the object is a
        // Zeb4IspUtils, yet it reports 0 and not 4, and creating it logs a message.
        default:
            EXPECT_NE(nullptr, dynamic_cast<Zeb4IspUtils *>(object));
            EXPECT_NE(std::string::npos, log.find("ZEB version not supported in GQMZ Isp Utils.")) << log;
        }
    }
    std::string log = CaptureLog([] { EXPECT_FALSE(IspUtils::create(nullptr)); });
    EXPECT_NE(std::string::npos, log.find("Given pointer is null. GQMZ Isp Utils not initialized."));
}

TEST(IspUtils, KernelConfigurationsPerGeneration)
{
    // Only ZEB5 appends an entry, and it does so unless dvs is 1; an absent dvs counts like 0. The
    // other generations answer -2048 and leave the list alone, whatever dvs says.
    struct
    {
        const char *version;
        int32_t dvs;
        int32_t status;
        size_t added;
    } cases[] = {
        {"ZEB5", -1, 0, 1},     {"ZEB5", 0, 0, 1},     {"ZEB5", 1, 0, 0},
        {"ZEB6", -1, -2048, 0}, {"ZEB7", 0, -2048, 0}, {"", -1, -2048, 0},
    };
    for (const auto &c : cases)
    {
        auto tree = GraphWithVersion(c.version, c.dvs);
        std::shared_ptr<IspUtils> utils;
        CaptureLog([&] { utils = IspUtils::create(tree.get()); });
        // The list starts with one entry to show that getKernelConfigs appends: for ZEB5 without
        // dvs the size goes from 1 to 2 and the new entry is at index 1.
        std::vector<kernelConfig> configs(1);
        EXPECT_EQ(c.status, utils->getKernelConfigs(configs)) << c.version << " " << c.dvs;
        ASSERT_EQ(1 + c.added, configs.size()) << c.version << " " << c.dvs;
        if (c.added == 1)
        {
            EXPECT_EQ(2u, configs[1].mask);
            EXPECT_EQ(37235u, configs[1].kernel_uuid);
            EXPECT_EQ(2u, configs[1].enable);
            EXPECT_EQ(0, configs[1].metadata[0]);
            EXPECT_EQ(0u, configs[1].bpp[1]);
        }
        EXPECT_EQ(c.dvs == 1, utils->isDvsEnabled());
    }

    // An object that was given no tree refuses to list kernels with -2, but answers true for DVS,
    // so a true from it does not mean that a graph asked for DVS.
    Zeb5IspUtils empty;
    std::vector<kernelConfig> configs;
    std::string log = CaptureLog([&] {
        EXPECT_EQ(-2, empty.getKernelConfigs(configs));
        EXPECT_TRUE(empty.isDvsEnabled());
    });
    EXPECT_NE(std::string::npos, log.find("gqmz isp utils uninitialized"));
    EXPECT_TRUE(configs.empty());
}

TEST(IspUtils, CompressedFormatsAcrossAProgramGroup)
{
    // A format may only be set where an options list offers it.
    const std::string offer = R"(<options attribute="format"><option value="YUV420_8_PL_C,YUV420_8_SP_C,)"
                              R"(YUV420_8_SP_C_TNR,NV"><apply/></option></options>)";
    // src and src2 feed the two inputs of pg, the TNR ports are each other's peers, and src2:side
    // leads to a plain node. src2:out has the options list too, so if it keeps "f" that is owed to
    // its private input and not to a missing offer. The one-letter start formats make an untouched
    // port easy to spot.
    const std::string xml = R"(<graph_settings version="1">
        <graph version="ZEB5"/>
        <src><out type="port" direction="1" peer="pg:in" format="GRBG_10">)" +
                            offer + R"(</out></src>
        <src2><out type="port" direction="1" peer="pg:in2" format="f">)" +
                            offer +
                            R"(</out><side type="port" peer="other:in" format="g"/></src2>
        <other type="node"><in type="port" direction="0" peer="src2:side" format="h"/></other>
        <pg type="program_group">
          <in type="port" direction="0" peer="src:out" format="a">)" +
                            offer + R"(</in>
          <in2 type="port" direction="0" private="1" peer="src2:out" format="b"/>
          <tnr_input type="port" direction="0" peer="pg:tnr_output" format="c">)" +
                            offer + R"(</tnr_input>
          <tnr_output type="port" direction="1" peer="pg:tnr_input" format="d">)" +
                            offer + R"(</tnr_output>
        </pg>
      </graph_settings>)";
    Tree tree = Parse(xml);
    IGraphConfig *graph = tree.get();
    std::shared_ptr<IspUtils> utils;
    CaptureLog([&] { utils = IspUtils::create(graph); });
    ASSERT_EQ(5u, utils->getZebVersion());

    std::string log = CaptureLog([&] {
        EXPECT_EQ(-32, utils->applyCompressedFormat(graph->getDescendantByString("src:out"), "YUV420_8_SP"));
        EXPECT_EQ(-32, utils->applyCompressedFormat(graph->getDescendantByString("src:out"), "NO_SUCH_FORMAT"));
        // The peer's parent is no program group.
        EXPECT_EQ(-8, utils->applyCompressedFormat(graph->getDescendantByString("src2:side"), "YUV420_8_SP_C"));
    });
    EXPECT_NE(std::string::npos, log.find("Trying to apply compression with non-compressed format YUV420_8_SP"));
    // The refused calls named src:out, whose peer is pg:in. Its unchanged "a" shows that the
    // format name is checked before any port is changed.
    EXPECT_EQ("a", Format(graph, "pg:in"));

    EXPECT_EQ(0, utils->applyCompressedFormat(graph->getDescendantByString("src:out"), "YUV420_8_SP_C"));
    // Non-private inputs had their peers set to the planar format; the TNR ports their own to the TNR format,
    // after the TNR input's peer (the TNR output) took the planar one; the given port's peer last.
    EXPECT_EQ("YUV420_8_PL_C", Format(graph, "src:out"));
    // in2 is private, so the walk over the group's inputs passes over it and its peer keeps "f".
    EXPECT_EQ("f", Format(graph, "src2:out"));
    EXPECT_EQ("YUV420_8_SP_C_TNR", Format(graph, "pg:tnr_input"));
    EXPECT_EQ("YUV420_8_SP_C_TNR", Format(graph, "pg:tnr_output"));
    EXPECT_EQ("YUV420_8_SP_C", Format(graph, "pg:in"));
    EXPECT_EQ("b", Format(graph, "pg:in2"));

    // A peer whose format no options list offers keeps it, which is no failure.
    CaptureLog([&] { EXPECT_EQ(0, utils->setPeerFormat(graph->getDescendantByString("src2:side"), "NV")); });
    EXPECT_EQ("h", Format(graph, "other:in"));
    // The peer of pg:in is src:out, which goes from the planar format to "NV" because its options
    // list offers that text.
    EXPECT_EQ(0, utils->setPeerFormat(graph->getDescendantByString("pg:in"), "NV"));
    EXPECT_EQ("NV", Format(graph, "src:out"));
    // The peer here is src2:out, which has an options list for its format, but one without "x".
    // That is an error, unlike the peer above that has no list at all.
    log = CaptureLog([&] { EXPECT_NE(0, utils->setPeerFormat(graph->getDescendantByString("pg:in2"), "x")); });
    EXPECT_NE(std::string::npos, log.find("cannot apply format.")) << log;

    // The ports still come from the ZEB5 tree, so the refusal depends on the generation of the
    // object that is asked. src:out must keep the "NV" from the step above.
    for (const char *version : {"ZEB4", "ZEB6", "ZEB7"})
    {
        auto other = GraphWithVersion(version);
        std::shared_ptr<IspUtils> generation;
        CaptureLog([&] { generation = IspUtils::create(other.get()); });
        EXPECT_EQ(-2048, generation->setPeerFormat(graph->getDescendantByString("src:out"), "x")) << version;
        EXPECT_EQ(-2048, generation->applyCompressedFormat(graph->getDescendantByString("src:out"), "YUV420_8_SP_C"))
            << version;
        EXPECT_EQ("NV", Format(graph, "src:out"));
    }
}

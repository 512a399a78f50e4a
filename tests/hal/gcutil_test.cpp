// The graph-configuration query object on the small generation-5 graph of the run-kernel tests, and on the
// simulated camera's graph files.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../graph/rud_graph_fixture.h"
#include "cipr/ka_cipr_memory.h"
#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_utils.h"
#include "hal/GcUtil.h"
#include "hal/GraphConfigManager.h"

using namespace GQMZ;
using graph_test::BuildRudGraph;
using graph_test::CaptureLog;
using graph_test::RudGraph;
using graph_test::RudSource;
using graph_test::SetAttribute;

namespace
{
constexpr uint32_t Fourcc(const char (&text)[5])
{
    return static_cast<uint32_t>(text[0]) << 24 | static_cast<uint32_t>(text[1]) << 16 |
           static_cast<uint32_t>(text[2]) << 8 | static_cast<uint32_t>(text[3]);
}

uint32_t Key(const char *text)
{
    ItemUID key = ItemUID::StringToKey(text);
    return key == UID_NA ? static_cast<uint32_t>(ItemUID::AddCustomKey(text)) : static_cast<uint32_t>(key);
}

std::string Format(IGraphConfig *graph, const char *port)
{
    std::string format;
    graph->getDescendantByString(port)->getValue(UID_FORMAT, format);
    return format;
}

class GcUtilTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        GraphConfigManager::AddCustomKeys();
    }
    // Hands the graph to the query object and sets it up for the streams.
    int32_t Setup(RudGraph &graph, const GcUtil::StreamMap &streams)
    {
        int32_t status = 0;
        log = CaptureLog([&] { status = gc.Setup(&context, graph.root.release(), streams); });
        return status;
    }
    int32_t SetupVideo(RudGraph &graph, uint32_t fourcc = Fourcc("NV12"), uint32_t kind = STREAM_KIND_VIDEO)
    {
        video = {440, 360, fourcc, kind, 0};
        return Setup(graph, {{&video, Key("video0")}});
    }

    GcUtil gc;
    int context = 0;
    StreamDescriptor video{};
    std::string log;
};

TEST_F(GcUtilTest, SetupFindsOneSourceMapsTheSinksAndRefusesWhatItCannotServe)
{
    StreamDescriptor nv12{440, 360, Fourcc("NV12"), STREAM_KIND_VIDEO, 0};
    StreamDescriptor rawStream{1016, 1530, Fourcc("GR10"), STREAM_KIND_RAW, 0};
    StreamDescriptor noFormat{440, 360, 0, STREAM_KIND_VIDEO, 0};
    StreamDescriptor yuy2{440, 360, Fourcc("YUY2"), STREAM_KIND_VIDEO, 0};
    enum Change
    {
        None,
        AddRawSink,
        AddSinkWithoutPeer,
        Generation6,
    };
    struct
    {
        const char *name;
        RudSource source;
        Change change;
        const StreamDescriptor *stream;
        const char *sink;
        int32_t status;
        uint32_t sourceKind;
        const char *sourcePath;
        bool kernels;
    } cases[] = {
        {"sensor only", RudSource::Sensor, None, &nv12, "video0", 0, 1, "sensor:port_0", true},
        {"tpg only", RudSource::Tpg, None, &nv12, "video0", 0, 2, "tpg:port_0", true},
        {"sensor and tpg", RudSource::SensorAndTpg, None, &nv12, "video0", 2, 0, "", false},
        {"no source", RudSource::None, None, &nv12, "video0", 2, 0, "", false},
        {"sink not in the graph", RudSource::Sensor, None, &nv12, "still0", 2, 1, "sensor:port_0", false},
        {"sink without a peer", RudSource::Sensor, AddSinkWithoutPeer, &nv12, "video1", 2, 1, "sensor:port_0", false},
        // A raw request ends the setup before the run kernels are built.
        {"raw request", RudSource::Sensor, AddRawSink, &rawStream, "raw", 0, 1, "sensor:port_0", false},
        {"stream without a format", RudSource::Sensor, None, &noFormat, "video0", 2, 1, "sensor:port_0", false},
        // A FourCC outside the sink-format table is served from NV12.
        {"unmapped FourCC", RudSource::Sensor, None, &yuy2, "video0", 0, 1, "sensor:port_0", true},
        // Later generations go to the graph analysis, which finds no connections in this hand-made graph.
        {"generation 6", RudSource::Sensor, Generation6, &nv12, "video0", -16, 1, "sensor:port_0", false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        RudGraph g = BuildRudGraph(c.source);
        if (c.change == AddRawSink)
        {
            GraphConfigNode *raw = graph_test::AddNamedNode(g.root.get(), "raw", "sink");
            raw->addValue(UID_STREAM_ID, 3);
            raw->addValue(UID_PEER, std::string("csi_be:output"));
        }
        if (c.change == AddSinkWithoutPeer)
            graph_test::AddNamedNode(g.root.get(), "video1", "sink")->addValue(UID_STREAM_ID, 2);
        if (c.change == Generation6)
            SetAttribute(GraphConfigNode::FromInterface(g.root->getDescendant(UID_GRAPH)), UID_VERSION,
                         std::string("ZEB6-RUD-1"));
        GcUtil util;
        int32_t status = 0;
        std::string lines = CaptureLog([&] {
            status = util.Setup(&context, g.root.release(), {{c.stream, Key(c.sink)}});
        });
        EXPECT_EQ(c.status, status) << lines;
        EXPECT_EQ(c.sourceKind, util.GetSourceKind());
        EXPECT_EQ(c.sourcePath, util.GetSourcePortPath());
        EXPECT_EQ(&context, util.GetContext());
        EXPECT_NE(nullptr, util.GetGraphHandle());
        EXPECT_EQ(c.kernels ? 6u : 0u, util.GetPgKernels(1)->kernel_count);
    }

    EXPECT_EQ(2, gc.Setup(&context, nullptr, {}));
}

TEST_F(GcUtilTest, KernelListsAndTheirQueries)
{
    RudGraph g = BuildRudGraph();
    ASSERT_EQ(0, SetupVideo(g)) << log;

    const ka_isp_vyr_kernel_list *stream = gc.GetPgKernels(1);
    ASSERT_EQ(6u, stream->kernel_count);
    const ka_isp_vyr_resolution_info *info = gc.FindRunKernel(1, 400);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(480, info->input_width);
    EXPECT_EQ(20, info->input_crop.left);
    EXPECT_EQ(nullptr, gc.FindRunKernel(1, 999));
    EXPECT_EQ(nullptr, gc.FindRunKernel(2, 400));

    int32_t metadata[4] = {};
    EXPECT_TRUE(gc.GetKernelMetadata(1, 100, metadata));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), std::vector<int32_t>(metadata, metadata + 4));
    EXPECT_FALSE(gc.GetKernelMetadata(9, 100, metadata));
    EXPECT_TRUE(gc.HasKernel(1, 37235));
    EXPECT_FALSE(gc.HasKernel(1, 999));
    EXPECT_TRUE(gc.HasStream(1));
    EXPECT_FALSE(gc.HasStream(2));
    std::vector<uint32_t> pgIds;
    gc.GetPgId(1, pgIds);
    EXPECT_EQ((std::vector<uint32_t>{10, 11}), pgIds);
    EXPECT_EQ(3, gc.GetTuningMode(1));
    EXPECT_EQ(0, gc.GetTuningMode(5));

    const ka_isp_vyr_kernel_list *groupA = gc.GetProgramGroupById(10, 1);
    ASSERT_EQ(4u, groupA->kernel_count);
    EXPECT_EQ(2u, gc.GetProgramGroupById(11, 1)->kernel_count);
    // Without a matching group the answer is an empty list, not another request's.
    const ka_isp_vyr_kernel_list *none = gc.GetProgramGroupById(10, 2);
    EXPECT_EQ(0u, none->kernel_count);
    EXPECT_EQ(nullptr, none->run_kernels);
    EXPECT_EQ(0u, gc.GetProgramGroupById(99, 1)->kernel_count);

    EXPECT_TRUE(gc.FindRunKernelIndex(1, 200, 9, 10));
    EXPECT_EQ(9, stream->run_kernels[1].metadata[0]);
    EXPECT_EQ(10, groupA->run_kernels[1].metadata[1]);
    EXPECT_FALSE(gc.FindRunKernelIndex(1, 999, 9, 10));

    // Seven requests later the first list handed out still reads as the stream's.
    const uint32_t before = gc.GetRequestCount();
    const ka_isp_vyr_kernel_list *first = gc.GetPgKernels(1);
    const ka_isp_vyr_kernel_list copy = *first;
    for (int request = 0; request < 6; ++request)
        request % 2 == 0 ? (void)gc.GetPgKernels(0) : (void)gc.GetProgramGroupById(11, 1);
    EXPECT_EQ(before + 7, gc.GetRequestCount());
    EXPECT_EQ(copy.kernel_count, first->kernel_count);
    EXPECT_EQ(copy.run_kernels, first->run_kernels);
    EXPECT_EQ(first, gc.GetPgKernels(1));

    // After a reset a list still held reads as empty; the graph is gone.
    gc.Reset();
    EXPECT_EQ(0u, first->kernel_count);
    EXPECT_EQ(nullptr, first->run_kernels);
    EXPECT_EQ(nullptr, gc.GetGraphHandle());
    EXPECT_EQ(0u, gc.GetPgKernels(1)->kernel_count);
    EXPECT_EQ(0u, gc.GetSourceKind());
}

TEST_F(GcUtilTest, RequestedFourccGivesTheSinkPortItsFormat)
{
    const struct
    {
        uint32_t fourcc;
        const char *format;
    } cases[] = {
        {Fourcc("NV12"), "YUV420_8_SP"},
        {Fourcc("P010"), "YUV420_10_SP"},
        {Fourcc("PC10"), "YUV420_10_SP"},
        {Fourcc("P012"), "YUV420_12_SP"},
        {Fourcc("PC12"), "YUV420_12_SP"},
        {Fourcc("TILE"), "TileYUV420_8_SP"},
        {Fourcc("CILE"), "TileYUV420_8_SP"},
        {Fourcc("T010"), "TileYUV420_10_SP"},
        {Fourcc("C010"), "TileYUV420_10_SP"},
        {Fourcc("T012"), "TileYUV420_12_SP"},
        {Fourcc("C012"), "TileYUV420_12_SP"},
        // Streams that their pins make from NV12.
        {Fourcc("YUY2"), "YUV420_8_SP"},
        {Fourcc("JPEG"), "YUV420_8_SP"},
        {Fourcc("HEVC"), "YUV420_8_SP"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.format);
        RudGraph g = BuildRudGraph();
        // Start from another format, so that an unchanged port shows.
        SetAttribute(GraphConfigNode::FromInterface(g.root->getDescendantByString("rud_pg_b:output")), UID_FORMAT,
                     std::string("YUV420_16_SP"));
        IGraphConfig *graph = g.root.get();
        ASSERT_EQ(0, SetupVideo(g, c.fourcc)) << log;
        EXPECT_EQ(c.format, Format(graph, "rud_pg_b:output")) << std::hex << c.fourcc;
        gc.Reset();
    }
}

// A format the graph does not offer for the port leaves the port's own; the set-up still succeeds.
TEST_F(GcUtilTest, APortKeepsItsFormatWhereTheGraphOffersNoOther)
{
    for (const char *offered : {"YUV420_8_SP", ""})
    {
        SCOPED_TRACE(offered);
        RudGraph g = BuildRudGraph();
        GraphConfigNode *port = GraphConfigNode::FromInterface(g.root->getDescendantByString("rud_pg_b:output"));
        auto *options = GraphConfigNode::FromInterface(port->getDescendant(ItemUID(UID_OPTIONS)));
        ASSERT_NE(nullptr, options);
        SetAttribute(GraphConfigNode::FromInterface(options->getDescendant(ItemUID(UID_VALUE))), UID_VALUE,
                     std::string(offered));
        IGraphConfig *graph = g.root.get();
        ASSERT_EQ(0, SetupVideo(g, Fourcc("P010"))) << log;
        EXPECT_EQ("YUV420_8_SP", Format(graph, "rud_pg_b:output"));
        gc.Reset();
    }
}

TEST_F(GcUtilTest, SinksFormatsAndPeers)
{
    RudGraph g = BuildRudGraph();
    IGraphConfig *graph = g.root.get();
    ASSERT_EQ(0, SetupVideo(g, Fourcc("C010"))) << log;
    // The requested FourCC decided the format of the port that feeds the sink.
    EXPECT_EQ("TileYUV420_10_SP", Format(graph, "rud_pg_b:output"));

    std::vector<IGraphConfig *> sinks;
    EXPECT_EQ(0, gc.GetSinksByName("video", sinks));
    EXPECT_EQ(std::vector<IGraphConfig *>{g.video0}, sinks);
    sinks.clear();
    EXPECT_EQ(0, gc.GetSinksByName("vid", sinks));
    EXPECT_TRUE(sinks.empty());
    EXPECT_EQ(0, gc.GetSinksByName("", sinks));
    EXPECT_EQ(1u, sinks.size());

    int32_t streamId = -5;
    EXPECT_EQ(0, gc.GetStreamIdByPipeType("video", streamId));
    EXPECT_EQ(1, streamId);
    EXPECT_EQ(-64, gc.GetStreamIdByPipeType("still", streamId));
    std::string format;
    CaptureLog([&] { EXPECT_EQ(0, gc.GetOutputFormat("video", format)); });
    EXPECT_EQ("TileYUV420_10_SP", format);
    EXPECT_EQ(-64, gc.GetOutputFormat("still", format));

    uint32_t uid = 77;
    EXPECT_EQ(0, gc.GetPeerPortUid("", uid));
    EXPECT_EQ(77u, uid);
    EXPECT_EQ(0, gc.GetPeerPortUid("rud_pg_b:input", uid));
    EXPECT_EQ(0xA4731u, uid);
    EXPECT_EQ(0, gc.GetPeerPortUid("rud_pg_a:input", uid));
    EXPECT_EQ(1u, uid);
    CaptureLog([&] {
        EXPECT_EQ(2, gc.GetPeerPortUid("rud_pg_a:nothing", uid));
        EXPECT_EQ(2, gc.GetPeerPortUid("rud_pg_a:out_side", uid));
    });

    EXPECT_EQ("C010", gc.GetSinkFormat(g.video0));
    EXPECT_EQ("", gc.GetSinkFormat(nullptr));
    EXPECT_EQ("", gc.GetSinkFormat(g.pgA));
    EXPECT_FALSE(gc.IsStreamKind2Sink(g.video0));
    EXPECT_EQ(0, gc.CheckPortName(g.video0));
    EXPECT_EQ(2, gc.CheckPortName(g.pgA));

    ASSERT_EQ(1u, gc.GetSinkInfos().size());
    const GcUtil::SinkInfo &info = gc.GetSinkInfos()[0];
    EXPECT_EQ(Key("video0"), info.sinkKey);
    EXPECT_EQ(1, info.streamId);
    EXPECT_EQ(0xA4730u, info.pgUid);
    EXPECT_EQ(0xA4730u, info.portUid);
    EXPECT_EQ(graph->getDescendantByString("csi_be:output"), info.peer);

    std::string peer;
    gc.GetStageOutputInfo("rud_pg_a", 1, peer);
    EXPECT_EQ("rud_pg_b:input", peer);
    gc.GetStageOutputInfo("rud_pg_a", 0, peer);
    EXPECT_EQ("csi_be:output", peer);
    gc.GetStageOutputInfo("rud_pg_c", 1, peer);
    EXPECT_EQ("", peer);

    // A pipe of stream 0 is stored but not reported as one.
    SetAttribute(g.video0, UID_STREAM_ID, 0);
    EXPECT_EQ(2, gc.GetStreamIdByPipeType("video", streamId));
    EXPECT_EQ(0, streamId);

    RudGraph second = BuildRudGraph();
    GcUtil kind2;
    StreamDescriptor stream{440, 360, Fourcc("NV12"), STREAM_KIND_VIDEO2, 0};
    IGraphConfig *video0 = second.video0;
    CaptureLog([&] { ASSERT_EQ(0, kind2.Setup(nullptr, second.root.release(), {{&stream, Key("video0")}})); });
    EXPECT_TRUE(kind2.IsStreamKind2Sink(video0));
    EXPECT_EQ("YUV420_8_SP", Format(kind2.GetGraphHandle(), "rud_pg_b:output"));
}

TEST_F(GcUtilTest, TerminalInfosOfAStream)
{
    RudGraph g = BuildRudGraph();
    ASSERT_EQ(0, SetupVideo(g)) << log;
    std::vector<TerminalInfo> infos;
    int32_t streamId = 0;
    std::string lines = CaptureLog([&] { EXPECT_EQ(0, gc.GetPgTerminalInfos("video", streamId, infos)); });
    EXPECT_EQ(1, streamId);
    struct
    {
        uint32_t enabled;
        uint32_t uid;
        uint32_t width;
        uint32_t height;
        TerminalPair pair;
        bool crosses;
    } expected[] = {
        // Fed by the CSI back end in another execution context: the connection is made from its side.
        {1, 0xA4730, 980, 1524, {0, 1, 0, 0xA4730, 0xA4730, 0, 0}, true},
        {1, 0xA4731, 480, 380, {0xA4730, 0xA4731, 0, 0xB4730, 0xB4730, 0, 1}, false},
        // Disabled: reported without a connection.
        {0, 0xA4732, 0, 0, {}, false},
        // rud_pg_b:input was reported with out_main; its output feeds the sink.
        {1, 0xB4731, 440, 360, {0xB4730, 0xB4731, 0, 0, 0, 0, 1}, true},
    };
    ASSERT_EQ(std::size(expected), infos.size()) << lines;
    for (size_t index = 0; index < infos.size(); ++index)
    {
        SCOPED_TRACE(index);
        const auto &e = expected[index];
        const TerminalInfo &i = infos[index];
        EXPECT_EQ(e.enabled, i.enabled);
        EXPECT_EQ(e.uid, i.uid);
        EXPECT_EQ(e.width, i.width);
        EXPECT_EQ(e.height, i.height);
        EXPECT_EQ(e.pair.producerPgUid, i.connection.producerPgUid);
        EXPECT_EQ(e.pair.producerPortUid, i.connection.producerPortUid);
        EXPECT_EQ(e.pair.consumerPgUid, i.connection.consumerPgUid);
        EXPECT_EQ(e.pair.consumerPortUid, i.connection.consumerPortUid);
        EXPECT_EQ(e.pair.valid, i.connection.valid);
        EXPECT_EQ(e.crosses, i.crossesBoundary);
        EXPECT_EQ(e.enabled != 0, i.fourcc != 0);
    }

    infos.clear();
    EXPECT_EQ(-64, gc.GetPgTerminalInfos("still", streamId, infos));
    // Consumers on three of the graphics-device stages are not named.
    struct
    {
        int32_t pgId;
        uint32_t consumer;
    } stages[] = {{0x65, 0}, {0x66, 0}, {0x67, 0}, {0x68, 0x684558}};
    SetAttribute(g.pgB, UID_NAME, std::string("rud_pg_b"));
    g.pgB->addValue(UID_SUBSYSTEM, std::string("gpu"));
    for (const auto &stage : stages)
    {
        SetAttribute(g.pgB, UID_PG_ID, stage.pgId);
        TerminalPair pair{};
        IGraphConfig *peer = nullptr;
        EXPECT_EQ(0, gc.GetTerminalPair(g.pgA->getDescendantByString("out_main"), pair, &peer));
        EXPECT_EQ(stage.consumer, pair.consumerPgUid) << stage.pgId;
        EXPECT_EQ(g.pgB->getDescendant(UID_INPUT), peer);
    }

    // Only temporal-noise-reduction groups: nothing to report.
    SetAttribute(g.pgA, UID_NAME, std::string("tnr7us_video"));
    SetAttribute(g.pgB, UID_NAME, std::string("tnr7us_stills"));
    infos.clear();
    EXPECT_EQ(-2, gc.GetPgTerminalInfos("video", streamId, infos));
    EXPECT_TRUE(infos.empty());
    // A stream below 1 is no pipe stream.
    SetAttribute(g.video0, UID_STREAM_ID, 0);
    EXPECT_EQ(2, gc.GetPgTerminalInfos("video", streamId, infos));
}

TEST_F(GcUtilTest, CipfRecordsCarryTheRoutingBitmapBytes)
{
    RudGraph g = BuildRudGraph();
    GraphConfigNode *cipf = GraphConfigNode::FromInterface(g.pgA->getDescendant(UID_CIPF));
    ASSERT_EQ(0, SetupVideo(g)) << log;
    std::vector<HalStageProperty> records;
    ASSERT_EQ(0, gc.GetPgCipfInfos(records, 1));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0xA4730u, records[0].stageUid);
    EXPECT_EQ(2u, records[0].fragmentCount);
    ASSERT_EQ(4u, records[0].payloadSize);
    EXPECT_EQ((std::vector<uint8_t>{0x0C, 0x0B, 0x0A, 0x00}),
              std::vector<uint8_t>(records[0].payload, records[0].payload + 4));
    ka_cipr_free(records[0].payload, "test");
    records.clear();
    EXPECT_EQ(0, gc.GetPgCipfInfos(records, 2));
    EXPECT_TRUE(records.empty());

    // A text that is no number gives no bytes; a negative fragment count is refused.
    SetAttribute(cipf, UID_RBM, std::string("none"));
    ASSERT_EQ(0, gc.GetPgCipfInfos(records, 1));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(nullptr, records[0].payload);
    EXPECT_EQ(0u, records[0].payloadSize);
    SetAttribute(cipf, UID_FRAGMENT_COUNT, -1);
    EXPECT_EQ(-32, gc.GetPgCipfInfos(records, 1));
    EXPECT_EQ(1u, records.size());
}

// The simulated camera's two roads' streams: the record ids of their ISP tuning.
constexpr int32_t kSimVideoStream = 60001;
constexpr int32_t kSimStillStream = 60000;

// The graph the simulated camera's files choose for the streams, owned by the caller.
IGraphConfig *SimGraph(const char *streams)
{
    const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
    GraphFiles files;
    IGraphConfig *graph = nullptr;
    CaptureLog([&] {
        ASSERT_EQ(0, files.Load(folder + "graph_descriptor.xml", folder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml",
                                GraphConfigManager::CustomKeys()));
        GraphStreamConfig config;
        std::string error;
        ASSERT_EQ(0, GraphStreamConfig::Parse(streams, config, error));
        IGraphConfig *entry = nullptr;
        ASSERT_EQ(0, files.SelectSettings(config, &entry));
        ASSERT_EQ(0, files.CreateGraph(entry, &graph));
    });
    return graph;
}

// The simulated camera's preview graph: formats, sinks and terminals come from the graph alone; the run kernels
// of its generation-6 graph come from the graph analysis once that is built.
TEST_F(GcUtilTest, SimulatedCameraPreviewGraph)
{
    IGraphConfig *graph = SimGraph("video0=1920x1080 fps=30");
    ASSERT_NE(nullptr, graph);
    StreamDescriptor stream{1920, 1080, Fourcc("NV12"), STREAM_KIND_VIDEO, 0};
    int32_t status = 0;
    log = CaptureLog([&] { status = gc.Setup(&context, graph, {{&stream, Key("video0")}}); });
    ASSERT_EQ(0, status) << log;
    EXPECT_EQ(1u, gc.GetSourceKind());
    EXPECT_EQ("YUV420_8_SP", Format(graph, "video_bayer_pg:main"));

    std::vector<TerminalInfo> infos;
    int32_t streamId = 0;
    CaptureLog([&] { EXPECT_EQ(0, gc.GetPgTerminalInfos("video", streamId, infos)); });
    EXPECT_EQ(kSimVideoStream, streamId);
    // video_pg's input and output, video_bayer_pg's main output; video_pg's infrared output (an RGB-IR camera's)
    // and video_bayer_pg's display and post-processing outputs, which the preview does not use, come disabled. The
    // TNR reference ports are the group's own (no pixel data to another node): they are not reported at all, so
    // the pipeline neither connects nor disables them.
    std::vector<TerminalInfo> enabled;
    std::vector<uint32_t> disabled;
    for (const TerminalInfo &info : infos)
        if (info.enabled != 0)
            enabled.push_back(info);
        else
            disabled.push_back(info.uid);
    ASSERT_EQ(3u, enabled.size());
    EXPECT_EQ((187u << 16) | 0x4730u, enabled[0].connection.consumerPgUid);
    EXPECT_EQ((189u << 16) | 0x4730u, enabled[1].connection.consumerPgUid);
    EXPECT_EQ(1920u, enabled[2].width);
    EXPECT_TRUE(enabled[2].crossesBoundary);
    std::sort(disabled.begin(), disabled.end());
    EXPECT_EQ((std::vector<uint32_t>{0xBB473D, 0xBD4733, 0xBD4734}), disabled);
    for (const TerminalInfo &info : infos)
        EXPECT_TRUE(info.uid != 0xBD4735 && info.uid != 0xBD4737) << std::hex << info.uid;
    std::string peer;
    gc.GetStageOutputInfo("video_pg", 1, peer);
    EXPECT_EQ("video_bayer_pg:input", peer);
    std::vector<uint32_t> pgIds;
    gc.GetPgId(kSimVideoStream, pgIds);
    EXPECT_EQ((std::vector<uint32_t>{187, 189}), pgIds);

    // The run list opens with the road's chain up to its scaler, then every record the group's encoders read.
    const ka_isp_vyr_kernel_list *video = gc.GetProgramGroupById(187, kSimVideoStream);
    ASSERT_EQ(62u, video->kernel_count);
    const uint32_t uuids[] = {5144, 36035, 2442, 6086, 25569};
    for (uint32_t index = 0; index < 5; ++index)
        EXPECT_EQ(uuids[index], video->run_kernels[index].kernel_uuid);
    const ka_isp_vyr_resolution_info *scaler = gc.FindRunKernel(kSimVideoStream, 25569);
    ASSERT_NE(nullptr, scaler);
    EXPECT_EQ(2048, scaler->input_width);
    EXPECT_EQ(1080, scaler->output_height);
}

// The simulated camera's graphs written for generation 5 are walked by the rud utils: the video road's run kernels,
// the scaler mapping the sensor mode onto the stream, and the second group at the stream size.
TEST_F(GcUtilTest, SimulatedCameraGraphsWalkedAsGeneration5)
{
    struct
    {
        const char *streams;
        int32_t scalerWidth;
        int32_t scalerHeight;
        int32_t scalerTop;
        // The history of the video road's first kernel: the pixel array with the mode's crop and the input
        // feeder's.
        int32_t historyTop;
        int32_t historyWidth;
    } cases[] = {
        // At 30 fps the video alone runs on the binned 16:9 band.
        {"video0=1920x1080 fps=30", 2048, 1152, 0, 384, 2048},
        // Beside a still on the whole array, and its scaler maps the 16:9 band the input feeder passes on.
        {"video0=1920x1080 still0=4096x3072 fps=30", 4096, 2304, 0, 384, 4096},
        // At 60 fps on the binned 16:9 band.
        {"video0=1920x1080 fps=60", 2048, 1152, 0, 384, 2048},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.streams);
        IGraphConfig *graph = SimGraph(c.streams);
        ASSERT_NE(nullptr, graph);
        SetAttribute(GraphConfigNode::FromInterface(graph->getDescendant(UID_GRAPH)), UID_VERSION,
                     std::string("ZEB5-SIM-1"));
        GcUtil util;
        StreamDescriptor video{1920, 1080, Fourcc("NV12"), STREAM_KIND_VIDEO, 0};
        StreamDescriptor still{4096, 3072, Fourcc("NV12"), STREAM_KIND_STILL, 0};
        GcUtil::StreamMap streams{{&video, Key("video0")}};
        if (std::string(c.streams).find("still0") != std::string::npos)
            streams[&still] = Key("still0");
        int32_t status = 0;
        std::string lines = CaptureLog([&] { status = util.Setup(nullptr, graph, streams); });
        ASSERT_EQ(0, status) << lines;

        const ka_isp_vyr_kernel_list *group = util.GetProgramGroupById(187, kSimVideoStream);
        ASSERT_EQ(62u, group->kernel_count);
        const uint32_t uuids[] = {5144, 36035, 2442, 6086, 25569};
        for (uint32_t index = 0; index < 5; ++index)
        {
            EXPECT_EQ(uuids[index], group->run_kernels[index].kernel_uuid);
            EXPECT_EQ(KA_ISP_VYR_KERNEL_ENABLED, group->run_kernels[index].enable);
        }
        const ka_isp_vyr_resolution_info *scaler = util.FindRunKernel(kSimVideoStream, 25569);
        ASSERT_NE(nullptr, scaler);
        EXPECT_EQ(c.scalerWidth, scaler->input_width);
        EXPECT_EQ(c.scalerHeight, scaler->input_height);
        EXPECT_EQ(c.scalerTop, scaler->input_crop.top);
        EXPECT_EQ(c.scalerTop, scaler->input_crop.bottom);
        EXPECT_EQ(1920, scaler->output_width);
        EXPECT_EQ(1080, scaler->output_height);
        const ka_isp_vyr_resolution_info *history = group->run_kernels[0].resolution_history;
        EXPECT_EQ(4096, history->input_width);
        EXPECT_EQ(3072, history->input_height);
        EXPECT_EQ(c.historyTop, history->input_crop.top);
        EXPECT_EQ(c.historyWidth, history->output_width);
        const ka_isp_vyr_kernel_list *bayer = util.GetProgramGroupById(189, kSimVideoStream);
        ASSERT_EQ(10u, bayer->kernel_count);
        EXPECT_EQ(1920, bayer->run_kernels[0].resolution_history->output_width);
        EXPECT_EQ(0, util.GetTuningMode(kSimVideoStream));
        EXPECT_EQ(72u, util.GetPgKernels(kSimVideoStream)->kernel_count);
    }
}
} // namespace

// The output scalers of the second group of each road (display 5852, post-processing 60118) have their geometry in
// every entry, so the parameter layer computes their records instead of failing them: both pass the stream through,
// except with a display output, which the display scaler maps the group's input onto and the post-processing
// scaler, chained behind it, maps back onto the main size. The display scaler takes the distortion unit's output,
// the main size padded to whole 32-row blocks, and crops the padding rows off its bottom.
TEST(GcUtilSimGraph, OutputScalersOfBothRoadsHaveTheirGeometry)
{
    struct Size
    {
        int32_t width, height;
    };
    const struct
    {
        const char *streams;
        int32_t stream;
        Size main, display;
    } cases[] = {
        {"video0=1280x720 fps=30", kSimVideoStream, {1280, 720}, {1280, 720}},
        {"video0=1920x1080 video1=1280x720 fps=30", kSimVideoStream, {1920, 1080}, {1280, 720}},
        {"video0=1920x1080 still0=4096x3072 fps=30", kSimVideoStream, {1920, 1080}, {1920, 1080}},
        {"video0=1920x1080 still0=4096x3072 fps=30", kSimStillStream, {4096, 3072}, {4096, 3072}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.streams) + " stream " + std::to_string(c.stream));
        IGraphConfig *graph = SimGraph(c.streams);
        ASSERT_NE(nullptr, graph);
        GcUtil util;
        StreamDescriptor video{1920, 1080, Fourcc("NV12"), STREAM_KIND_VIDEO, 0};
        StreamDescriptor display{1280, 720, Fourcc("NV12"), STREAM_KIND_VIDEO, 0};
        StreamDescriptor still{4096, 3072, Fourcc("NV12"), STREAM_KIND_STILL, 0};
        const std::string streams = c.streams;
        if (streams.rfind("video0=1280x720", 0) == 0)
            video = display;
        GcUtil::StreamMap map{{&video, Key("video0")}};
        if (streams.find("video1") != std::string::npos)
            map[&display] = Key("video1");
        if (streams.find("still0") != std::string::npos)
            map[&still] = Key("still0");
        int32_t status = 0;
        const std::string lines = CaptureLog([&] { status = util.Setup(nullptr, graph, map); });
        ASSERT_EQ(0, status) << lines;
        const ka_isp_vyr_resolution_info *dp = util.FindRunKernel(c.stream, 5852);
        const ka_isp_vyr_resolution_info *ppp = util.FindRunKernel(c.stream, 60118);
        ASSERT_NE(nullptr, dp);
        ASSERT_NE(nullptr, ppp);
        const int32_t padded = (c.main.height + 31) / 32 * 32;
        EXPECT_EQ(c.main.width, dp->input_width);
        EXPECT_EQ(padded, dp->input_height);
        EXPECT_EQ(padded - c.main.height, static_cast<int32_t>(dp->input_crop.bottom));
        EXPECT_EQ(0, static_cast<int32_t>(dp->input_crop.top));
        EXPECT_EQ(c.display.width, dp->output_width);
        EXPECT_EQ(c.display.height, dp->output_height);
        EXPECT_EQ(c.display.width, ppp->input_width);
        EXPECT_EQ(c.display.height, ppp->input_height);
        EXPECT_EQ(c.main.width, ppp->output_width);
        EXPECT_EQ(c.main.height, ppp->output_height);
    }
}

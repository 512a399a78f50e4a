// The output-port class of a sink: read from the sink's peer, or through the stage the peer names, on the small
// generation-5 graph with sinks and program groups added for each case.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../graph/rud_graph_fixture.h"
#include "hal/GcUtil.h"
#include "hal/GraphConfigManager.h"
#include "hal/UCManager.h"

using namespace GQMZ;
using graph_test::AddNamedNode;
using graph_test::AddPort;
using graph_test::BuildRudGraph;
using graph_test::CaptureLog;
using graph_test::RudGraph;

namespace
{
// Only the still-TNR trigger setting is asked of the host.
struct TriggerHost : IUCManagerHost
{
    bool PsysIoctl(void *, UINT32) override
    {
        return false;
    }
    UINT32 GetDeviceSetting(UINT32 id, UINT32 defaultValue) override
    {
        return id == DEVICE_SETTING_STILL_TNR_TRIGGER_MODE ? trigger : defaultValue;
    }
    UINT32 trigger = 2;
};

uint32_t Key(const char *text)
{
    ItemUID key = ItemUID::StringToKey(text);
    return key == UID_NA ? static_cast<uint32_t>(ItemUID::AddCustomKey(text)) : static_cast<uint32_t>(key);
}

GraphConfigNode *AddSink(GraphConfigNode *root, const std::string &name, const char *peer)
{
    GraphConfigNode *sink = AddNamedNode(root, name, "sink");
    sink->addValue(UID_STREAM_ID, 1);
    if (peer != nullptr)
        sink->addValue(UID_PEER, std::string(peer));
    return sink;
}

// A program group whose input port leads back to the given peer.
void AddStage(GraphConfigNode *root, const std::string &name, const std::string &inputPeer)
{
    GraphConfigNode *group = AddNamedNode(root, name, "program_group");
    group->addValue(UID_PG_ID, 90);
    group->addValue(UID_STREAM_ID, 1);
    AddPort(group, "input", 0, 0, inputPeer);
    AddPort(group, "output", 1, 1, "nowhere");
}

class ClassifySinkPortTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        GraphConfigManager::AddCustomKeys();
    }
    // Sets the query object up on the small graph for its video sink, then adds the sinks and stages of the
    // cases (the set-up itself would look for the added sinks' peers).
    int32_t UseGraph()
    {
        graph = BuildRudGraph();
        root = graph.root.get();
        video = {440, 360, 0x4E563132, STREAM_KIND_VIDEO, 0};
        int32_t status = 0;
        gc = std::make_unique<GcUtil>();
        log = CaptureLog([&] { status = gc->Setup(&context, graph.root.release(), {{&video, Key("video0")}}); });
        GraphConfigNode *feed = AddNamedNode(root, "feed", "program_group");
        feed->addValue(UID_PG_ID, 80);
        feed->addValue(UID_STREAM_ID, 1);
        AddPort(feed, "ds0_out", 1, 1, "plain_ds0:input");
        AddPort(feed, "ds1_out", 1, 2, "tnr7us_video:input");
        AddPort(feed, "display_out", 1, 3, "peloxtnr_video:input");
        AddStage(root, "plain_ds0", "feed:ds0_out");
        AddStage(root, "tnr7us_video", "feed:ds1_out");
        AddStage(root, "peloxtnr_video", "feed:display_out");
        AddStage(root, "lost", "gone:port");
        return status;
    }
    UINT32 Classify(const std::string &pipe)
    {
        UINT32 port = 0;
        log = CaptureLog([&] { port = manager.ClassifySinkPort(gc.get(), pipe, &request); });
        return port;
    }

    RudGraph graph;
    GraphConfigNode *root = nullptr;
    std::unique_ptr<GcUtil> gc;
    int context = 0;
    StreamDescriptor video{};
    TriggerHost host;
    zeb6_UCManager manager{&host};
    StreamRequest request{};
    std::string log;
};

TEST_F(ClassifySinkPortTest, ThePeerOrTheStageItNamesGivesTheClass)
{
    const struct
    {
        const char *peer;
        UINT32 port;
        uint8_t pelox, tnr7;
    } cases[] = {
        // The peer's own text, the first listed substring winning.
        {"pg:non_scaled_output", 0, 0, 0},
        {"pg:scaled_output_0", 1, 0, 0},
        {"pg:scaled_output_1", 2, 0, 0},
        {"pg:output_extra_main", 0, 0, 0},
        {"pg:output_extra_disp", 1, 0, 0},
        {"pg:scaled_output_1_main", 2, 0, 0},
        {"pg:output_extra_disp_main", 1, 0, 0},
        {"pg:main_ds1", 0, 0, 0},
        {"pg:fr_yuv", 0, 0, 0},
        {"pg:display_ds1", 1, 0, 0},
        {"pg:ds0", 1, 0, 0},
        {"pg:postproc_ds0", 1, 0, 0},
        {"pg:postproc", 2, 0, 0},
        {"pg:ds1", 2, 0, 0},
        // An "output" peer: the stage it names tells where its frames come from.
        {"rud_pg_b:output", 0, 0, 0},
        {"plain_ds0:output", 1, 0, 0},
        {"tnr7us_video:output", 2, 0, 1},
        {"peloxtnr_video:output", 1, 1, 0},
        {"peloxtnr_video_x:output", 3, 0, 0},
        {"lost:output", 3, 0, 0},
        {"nothing:output", 3, 0, 0},
        // Neither a listed substring nor an output.
        {"pg:side", 3, 0, 0},
    };
    ASSERT_EQ(0, UseGraph()) << log;
    AddSink(root, "aux0", nullptr);
    for (const auto &c : cases)
    {
        request = {};
        // The sink's peer is rewritten in place for each case.
        std::vector<IGraphConfig *> sinks;
        ASSERT_EQ(0, gc->GetSinksByName("", sinks));
        IGraphConfig *aux = nullptr;
        for (IGraphConfig *sink : sinks)
        {
            std::string name;
            sink->getValue(UID_NAME, name);
            if (name == "aux0")
                aux = sink;
        }
        ASSERT_NE(nullptr, aux);
        auto *node = static_cast<GraphConfigNode *>(aux);
        GraphConfigItem *item = nullptr;
        if (node->GetItem(UID_PEER, &item) == 0)
            ASSERT_EQ(0, item->setValue(std::string(c.peer)));
        else
            ASSERT_EQ(0, node->addValue(UID_PEER, std::string(c.peer)));
        EXPECT_EQ(c.port, Classify("aux0")) << c.peer << "\n" << log;
        EXPECT_EQ(c.pelox, request.peloxTnrVideo) << c.peer;
        EXPECT_EQ(c.tnr7, request.tnr7Video) << c.peer;
        EXPECT_EQ(0, request.stillTnr7Path) << c.peer;
    }
}

TEST_F(ClassifySinkPortTest, MissingSinkOrPeerGivesNoClass)
{
    ASSERT_EQ(0, UseGraph()) << log;
    AddSink(root, "nopeer0", nullptr);
    EXPECT_EQ(PORT_CLASS_NONE, Classify("nopeer0"));
    EXPECT_EQ(PORT_CLASS_NONE, Classify("video1"));
    EXPECT_EQ(PORT_CLASS_NONE, Classify("video"));
    EXPECT_EQ(0u, Classify("video0"));
    EXPECT_EQ(PORT_CLASS_NONE, manager.ClassifySinkPort(nullptr, "video0", &request));
}

// Still-TNR sinks met on the walk before the wanted one: with the trigger setting on, one fed by the TNR7 still
// output marks the request, and one without a peer ends the walk with no class.
TEST_F(ClassifySinkPortTest, StillTnrSinksBeforeTheWantedOne)
{
    const struct
    {
        UINT32 trigger;
        const char *peer; // null: the still-TNR sink has no peer
        UINT32 port;
        uint8_t stillPath;
    } cases[] = {
        {2, "tnr7us_stills:output", 2, 1},
        {1, "tnr7us_stills:output", 2, 1},
        {0, "tnr7us_stills:output", 2, 0},
        {2, "tnr7us_stills:output2", 2, 0},
        {2, "tnr7us_stills", 2, 0},
        {2, nullptr, PORT_CLASS_NONE, 0},
        {0, nullptr, 2, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.trigger) + " " + (c.peer != nullptr ? c.peer : "no peer"));
        ASSERT_EQ(0, UseGraph()) << log;
        // Filed and registered ahead of the wanted sink, so the walk meets it first.
        AddSink(root, "early_stilltnr", c.peer);
        AddSink(root, "wanted0", "pg:ds1");
        host.trigger = c.trigger;
        request = {};
        EXPECT_EQ(c.port, Classify("wanted0")) << log;
        EXPECT_EQ(c.stillPath, request.stillTnr7Path);
    }
}
} // namespace

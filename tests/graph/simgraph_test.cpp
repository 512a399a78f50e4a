// The simulated sensor's graph files, read as the transform and the pipeline read them.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gqmz_file_test_util.h"
#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_graphquery.h"
#include "graph/gqmz_isputils.h"
#include "graph/gqmz_utils.h"
#include "graph/gqmz_xmlparser.h"
#include "graph_test_util.h"

using namespace GQMZ;
using graph_file_test::Tree;
using graph_test::CaptureLog;

namespace
{
// The tests read the data files in the source tree, so a change to a size, key or link there has
// to be matched by the numbers expected below.
const std::string kFolder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
const std::string kDescriptor = kFolder + "graph_descriptor.xml";
const std::string kSettings = kFolder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml";
// The two roads' streams: the record ids of their ISP tuning.
constexpr int32_t kVideoStream = 60001;
constexpr int32_t kStillStream = 60000;

// Loads the descriptor and the settings for each test. The settings hold one entry per supported
// stream configuration, found by its number with Entry, and Build turns such an entry into a graph
// of its own.
class SimGraph : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The log is captured and must be empty, so even a warning that leaves the status at 0
        // fails the test.
        std::string log =
            CaptureLog([&] { ASSERT_EQ(0, files.Load(kDescriptor, kSettings, graph_file_test::PipelineKeys())); });
        EXPECT_EQ("", log);
    }

    // Walks the settings entries in order and returns the first whose key matches, or null. The
    // pointer is borrowed from files, and an entry without a key is passed over.
    IGraphConfig *Entry(int32_t wanted)
    {
        NodeIterator entries(files.settings());
        for (IGraphConfig *entry = entries.IterateByKey(UID_SETTINGS); entry != nullptr;
             entry = entries.IterateByKey(UID_SETTINGS))
        {
            int32_t key = 0;
            if (entry->getValue(UID_KEY, key) == 0 && key == wanted)
                return entry;
        }
        return nullptr;
    }

    // Builds the graph for one settings key and hands it over in a Tree, which callers hold while
    // they use its nodes. Failures are recorded without ending the test, so callers check the
    // result for null before reading it. The log lines are added to the failure message and given
    // out on request.
    Tree Build(int32_t key, std::string *log = nullptr)
    {
        IGraphConfig *graph = nullptr;
        IGraphConfig *entry = Entry(key);
        EXPECT_NE(nullptr, entry) << key;
        int32_t status = 0;
        std::string lines = CaptureLog([&] { status = files.CreateGraph(entry, &graph); });
        EXPECT_EQ(0, status) << key << "\n" << lines;
        if (log != nullptr)
            *log = lines;
        return Tree(graph);
    }

    GraphFiles files;
};

// An empty path reads the tree node itself. An absent node and an absent value both give
// "missing", so a test for presence only has to compare against that word.
std::string Str(IGraphConfig *tree, const std::string &path, ItemUID key)
{
    IGraphConfig *node = path.empty() ? tree : tree->getDescendantByString(path);
    std::string value;
    return node != nullptr && node->getValue(key, value) == 0 ? value : "missing";
}

// Works like Str, with -12345 as the mark for an absent node or value. The status of getValue is
// not looked at, so the mark relies on a failed read leaving the variable alone.
int32_t Int(IGraphConfig *tree, const std::string &path, ItemUID key)
{
    IGraphConfig *node = path.empty() ? tree : tree->getDescendantByString(path);
    int32_t value = -12345;
    if (node != nullptr)
        node->getValue(key, value);
    return value;
}

// Returns all peers of a port, not just one, because an output can feed several inputs. A missing
// node gives "no node", which keeps it apart from a port that exists without a peer and gives an
// empty list.
std::vector<std::string> Peers(IGraphConfig *tree, const std::string &path)
{
    std::vector<std::string> peers;
    auto *node = GraphConfigNode::FromInterface(tree->getDescendantByString(path));
    if (node == nullptr)
        return {"no node"};
    // Equal keys stay in the order they were added, so callers can compare the peers as an ordered
    // list.
    auto [first, last] = node->items.equal_range(UID_PEER);
    // The cast relies on peers being stored as text attributes.
    for (auto it = first; it != last; ++it)
        peers.emplace_back(static_cast<GraphConfigStrAttribute *>(it->second.get())->value);
    return peers;
}

// Turns found entries into their keys as text, in result order, to compare with the lists in the
// query table.
std::vector<std::string> EntryKeys(const GraphQuery::ResultList &entries)
{
    std::vector<std::string> keys;
    for (IGraphConfig *entry : entries)
    {
        int32_t key = 0;
        entry->getValue(UID_KEY, key);
        keys.push_back(std::to_string(key));
    }
    return keys;
}
} // namespace

TEST_F(SimGraph, PreviewAndStillGraphConnectsPortsAndVirtualSinks)
{
    // Entry 1100 has one video stream of 1920x1080 and one still stream of 4096x3072, so both
    // roads are present in the graph.
    Tree graph = Build(1100);
    ASSERT_NE(nullptr, graph);
    IGraphConfig *g = graph.get();

    EXPECT_EQ(1100, Int(g, "", UID_KEY));
    EXPECT_EQ(100, Int(g, "graph", UID_ID));
    EXPECT_EQ("ZEB6-SIM-1", Str(g, "graph", UID_VERSION));

    // Port to port, both ways; the CSI back end feeds both program groups.
    EXPECT_EQ(std::vector<std::string>{"csi_be:input"}, Peers(g, "sensor:port_0"));
    EXPECT_EQ(std::vector<std::string>{"sensor:port_0"}, Peers(g, "csi_be:input"));
    EXPECT_EQ((std::vector<std::string>{"video_pg:input", "still_pg:input"}), Peers(g, "csi_be:output"));
    EXPECT_EQ(std::vector<std::string>{"csi_be:output"}, Peers(g, "video_pg:input"));
    EXPECT_EQ(std::vector<std::string>{"csi_be:output"}, Peers(g, "still_pg:input"));
    // Each road: its first group feeds its second, which feeds the sink.
    EXPECT_EQ(std::vector<std::string>{"video_bayer_pg:input"}, Peers(g, "video_pg:video_out"));
    EXPECT_EQ(std::vector<std::string>{"video_pg:video_out"}, Peers(g, "video_bayer_pg:input"));
    EXPECT_EQ(std::vector<std::string>{"video0"}, Peers(g, "video_bayer_pg:main"));
    EXPECT_EQ(std::vector<std::string>{"still_bayer_pg:input"}, Peers(g, "still_pg:still_out"));
    EXPECT_EQ(std::vector<std::string>{"still_pg:still_out"}, Peers(g, "still_bayer_pg:input"));
    EXPECT_EQ(std::vector<std::string>{"still0"}, Peers(g, "still_bayer_pg:main"));
    // A sink the entry does not name is not created at all, unlike an unused output port, which
    // exists without a peer.
    EXPECT_EQ(nullptr, g->getDescendantByString("burst0"));
    // A configuration of one video stream leaves the display and post-processing outputs unconnected.
    EXPECT_TRUE(Peers(g, "video_bayer_pg:display").empty());
    EXPECT_TRUE(Peers(g, "video_bayer_pg:postproc").empty());
    EXPECT_EQ(nullptr, g->getDescendantByString("video1"));
    struct
    {
        const char *group;
        // The two groups of a road share one stream id, although each has its own program group
        // id.
        int32_t pgId;
        int32_t streamId;
    } groups[] = {{"video_pg", 187, kVideoStream},
                  {"video_bayer_pg", 189, kVideoStream},
                  {"still_pg", 198, kStillStream},
                  {"still_bayer_pg", 196, kStillStream}};
    for (const auto &group : groups)
    {
        EXPECT_EQ(group.pgId, Int(g, group.group, UID_PG_ID)) << group.group;
        EXPECT_EQ(group.streamId, Int(g, group.group, UID_STREAM_ID)) << group.group;
    }
    EXPECT_EQ(1920, Int(g, "video_bayer_pg:input", UID_WIDTH));
    EXPECT_EQ(3072, Int(g, "still_bayer_pg:main", UID_HEIGHT));

    // Virtual sinks: typed sink, input direction, the feeding program group's stream, the entry's size.
    struct
    {
        const char *sink;
        const char *peer;
        int32_t streamId;
        int32_t width;
        int32_t height;
    } sinks[] = {{"video0", "video_bayer_pg:main", kVideoStream, 1920, 1080},
                 {"still0", "still_bayer_pg:main", kStillStream, 4096, 3072}};
    for (const auto &s : sinks)
    {
        EXPECT_EQ("sink", Str(g, s.sink, UID_TYPE)) << s.sink;
        EXPECT_EQ(0, Int(g, s.sink, UID_DIRECTION)) << s.sink;
        EXPECT_EQ(s.streamId, Int(g, s.sink, UID_STREAM_ID)) << s.sink;
        EXPECT_EQ(std::vector<std::string>{s.peer}, Peers(g, s.sink)) << s.sink;
        EXPECT_EQ(s.width, Int(g, s.sink, UID_WIDTH)) << s.sink;
        EXPECT_EQ(s.height, Int(g, s.sink, UID_HEIGHT)) << s.sink;
        // A peer is stored as text. GetPortPeer resolves it to a node, and the pointer comparison
        // shows that this is the very node the path leads to, not a copy.
        IGraphConfig *peer = nullptr;
        EXPECT_EQ(0, GraphCameraUtil::GetPortPeer(g->getDescendantByString(s.sink), &peer)) << s.sink;
        EXPECT_EQ(g->getDescendantByString(s.peer), peer) << s.sink;
    }
    // The raw sink is not part of this configuration.
    EXPECT_EQ(nullptr, g->getDescendantByString("raw"));

    // The sensor mode of the entry sized the sensor and its stages: the mode whose array covers the still, the
    // whole 4:3 array unbinned, which the video runs on as well.
    EXPECT_EQ("mode0", Str(g, "sensor", UID_MODE_ID));
    // These values are not in the expectation's table of sinks: they come from the mode the entry
    // names, and 4096x3072 is the full size of mode0.
    EXPECT_EQ(4096, Int(g, "sensor", UID_WIDTH));
    EXPECT_EQ(3072, Int(g, "sensor", UID_HEIGHT));
    EXPECT_EQ(3072, Int(g, "sensor:pixel_array:output", UID_HEIGHT));
    EXPECT_EQ(1, Int(g, "sensor:binner", UID_H_FACTOR));
    // Settings values moved on from output ports to the ports they feed.
    EXPECT_EQ(4096, Int(g, "video_pg:input", UID_WIDTH));
    EXPECT_EQ(3072, Int(g, "video_pg:input", UID_HEIGHT));
    EXPECT_EQ(4096, Int(g, "still_pg:input", UID_WIDTH));
    EXPECT_EQ(3072, Int(g, "still_pg:input", UID_HEIGHT));
    EXPECT_EQ(4096, Int(g, "still_bayer_pg:input", UID_WIDTH));
}

TEST_F(SimGraph, PreviewOnlyAndRawGraphsLeaveOutWhatTheEntryDoesNotUse)
{
    std::string log;
    // Only this call fills log. The builds that follow do not pass it, so the search for the
    // message further down still sees the lines of entry 1001.
    Tree preview = Build(1001, &log);
    ASSERT_NE(nullptr, preview);
    EXPECT_EQ(nullptr, preview->getDescendantByString("still_pg"));
    EXPECT_EQ(nullptr, preview->getDescendantByString("still_bayer_pg"));
    EXPECT_EQ(std::vector<std::string>{"video0"}, Peers(preview.get(), "video_bayer_pg:main"));
    EXPECT_EQ(nullptr, preview->getDescendantByString("still0"));
    // The same output has two peers in entry 1100. Here the link to the still group is dropped and
    // the video link stays.
    EXPECT_EQ(std::vector<std::string>{"video_pg:input"}, Peers(preview.get(), "csi_be:output"));
    // The 30 fps preview runs on the binned 16:9 band; its twin for stills beside it on the whole array.
    EXPECT_EQ(2048, Int(preview.get(), "sensor", UID_WIDTH));
    EXPECT_EQ(2, Int(preview.get(), "sensor:binner", UID_V_FACTOR));
    // The band is centred: binning by 2 turns 2048x1152 into 4096x2304 array pixels, and (3072 -
    // 2304) / 2 leaves 384 rows above it.
    EXPECT_EQ(384, Int(preview.get(), "sensor:pixel_array:output", UID_TOP));
    Tree whole = Build(1006);
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(4096, Int(whole.get(), "sensor", UID_WIDTH));
    EXPECT_EQ(1, Int(whole.get(), "sensor:binner", UID_V_FACTOR));
    EXPECT_EQ(0, Int(whole.get(), "sensor:pixel_array:output", UID_TOP));
    // A link to a node the entry lacks is reported in the log but does not fail the build, whose
    // status is checked as 0 inside Build.
    EXPECT_NE(std::string::npos, log.find("Node(still_pg) not found from settings(1001), ignoring connection."));
    // Entry 1002 has the same video size and the same binned band as 1001, but serves the 60 fps
    // request.
    Tree fast = Build(1002);
    ASSERT_NE(nullptr, fast);
    EXPECT_EQ(2048, Int(fast.get(), "sensor", UID_WIDTH));
    EXPECT_EQ(2, Int(fast.get(), "sensor:binner", UID_V_FACTOR));
    EXPECT_EQ(384, Int(fast.get(), "sensor:pixel_array:output", UID_TOP));

    // Without program groups the CSI back end feeds the raw sink directly. The sink still gets a
    // stream id of its own, 3.
    Tree raw = Build(1201);
    ASSERT_NE(nullptr, raw);
    for (const char *group : {"video_pg", "video_bayer_pg", "still_pg", "still_bayer_pg"})
        EXPECT_EQ(nullptr, raw->getDescendantByString(group)) << group;
    EXPECT_EQ(std::vector<std::string>{"raw"}, Peers(raw.get(), "csi_be:output"));
    EXPECT_EQ(std::vector<std::string>{"csi_be:output"}, Peers(raw.get(), "raw"));
    EXPECT_EQ(3, Int(raw.get(), "raw", UID_STREAM_ID));
    EXPECT_EQ(2304, Int(raw.get(), "raw", UID_HEIGHT));

    // The full-resolution mode sizes the sensor and its stages without binning.
    Tree full = Build(1202);
    ASSERT_NE(nullptr, full);
    EXPECT_EQ("mode0", Str(full.get(), "sensor", UID_MODE_ID));
    EXPECT_EQ(4096, Int(full.get(), "sensor", UID_WIDTH));
    EXPECT_EQ(3072, Int(full.get(), "sensor", UID_HEIGHT));
    EXPECT_EQ(3072, Int(full.get(), "sensor:pixel_array:output", UID_HEIGHT));
    EXPECT_EQ(1, Int(full.get(), "sensor:binner", UID_H_FACTOR));
}

// The two-video entry feeds the record stream from 189's main output and the preview from its display output;
// the burst entry feeds its burst and its normal still from 196's main output (the dual still pipeline runs both
// still use cases). The sinks' peers carry the output's class name.
TEST_F(SimGraph, TwoVideoAndBurstGraphsFeedTheirSinksFromNamedOutputs)
{
    struct
    {
        // Each row follows one sink of one entry. An entry with several sinks has several rows,
        // and its graph is built anew for each.
        int32_t key;
        const char *sink;
        const char *peer;
        int32_t streamId;
        int32_t width;
        int32_t height;
        std::vector<std::string> sinks; // every sink the peer feeds
    } cases[] = {
        {1004, "video0", "video_bayer_pg:main", kVideoStream, 1920, 1080, {"video0"}},
        {1004, "video1", "video_bayer_pg:display", kVideoStream, 1280, 720, {"video1"}},
        {1140, "video0", "video_bayer_pg:main", kVideoStream, 1920, 1080, {"video0"}},
        {1140, "still0", "still_bayer_pg:main", kStillStream, 4096, 3072, {"still0", "burst0"}},
        {1140, "burst0", "still_bayer_pg:main", kStillStream, 4096, 3072, {"still0", "burst0"}},
        // The 1080p still beside the 720p preview also feeds the still TNR7 road (on a stream of its own), whose
        // sink names the road for the use-case manager; the road's own flow has the same sinks.
        {1102, "still0", "still_bayer_pg:main", kStillStream, 1920, 1080, {"tnr7us_stills:input", "still0"}},
        {1102, "stilltnr0", "tnr7us_stills:output", 5, 1920, 1080, {"stilltnr0"}},
        {1103, "still0", "still_bayer_pg:main", kStillStream, 1920, 1080, {"tnr7us_stills:input", "still0"}},
        {1103, "stilltnr0", "tnr7us_stills:output", 5, 1920, 1080, {"stilltnr0"}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.key) + " " + c.sink);
        Tree graph = Build(c.key);
        ASSERT_NE(nullptr, graph);
        IGraphConfig *g = graph.get();
        // The link is checked from both ends: the sink names its one peer, and the peer names all
        // it feeds, in order. For still0 of entry 1102 that includes an input of another group,
        // listed before the sink.
        EXPECT_EQ(std::vector<std::string>{c.peer}, Peers(g, c.sink));
        EXPECT_EQ(c.sinks, Peers(g, c.peer));
        EXPECT_EQ(c.streamId, Int(g, c.sink, UID_STREAM_ID));
        EXPECT_EQ(c.width, Int(g, c.sink, UID_WIDTH));
        EXPECT_EQ(c.height, Int(g, c.sink, UID_HEIGHT));
        // The feeding port must have the sink's own size, so no scaling is left to happen on the
        // link. That is why still0 and burst0, fed by one output, are both 4096x3072.
        EXPECT_EQ(c.width, Int(g, c.peer, UID_WIDTH));
        EXPECT_EQ(c.height, Int(g, c.peer, UID_HEIGHT));
    }
    Tree twoVideo = Build(1004);
    ASSERT_NE(nullptr, twoVideo);
    EXPECT_EQ(nullptr, twoVideo->getDescendantByString("still_pg"));
    EXPECT_EQ("mode0", Str(twoVideo.get(), "sensor", UID_MODE_ID));
    // The missing peer goes together with the 0 expected for postproc in the table below: an
    // output port without use is disabled.
    EXPECT_TRUE(Peers(twoVideo.get(), "video_bayer_pg:postproc").empty());
    // The terminal numbers of 189's ports: main, display and post-processing at 2, 3 and 4, the TNR reference at
    // 5 (in) and 7 (out), the group's own ports, which the graph never disables (the parameters decide whether the
    // TNR runs).
    const struct
    {
        const char *port;
        int32_t id;
        int32_t enabled;
    } ports[] = {{"main", 2, 1}, {"display", 3, 1}, {"postproc", 4, 0}, {"tnr_ref_in", 5, 1}, {"tnr_ref_out", 7, 1}};
    for (const auto &port : ports)
    {
        const std::string path = std::string("video_bayer_pg:") + port.port;
        EXPECT_EQ(port.id, Int(twoVideo.get(), path, UID_ID)) << path;
        // Any value other than 0 counts as enabled, so the check does not depend on which number
        // the file uses.
        EXPECT_EQ(port.enabled, Int(twoVideo.get(), path, UID_ENABLED) != 0 ? 1 : 0) << path;
    }
    Tree burst = Build(1140);
    ASSERT_NE(nullptr, burst);
    EXPECT_EQ("StillsDuringVideoBurst", Str(burst.get(), "", UID_FLOW));
    EXPECT_EQ(4, Int(burst.get(), "", UID_ACTIVE_OUTPUTS));
    // The outputs keep their terminal numbers.
    EXPECT_EQ(2, Int(burst.get(), "video_bayer_pg:main", UID_ID));
    EXPECT_EQ(2, Int(burst.get(), "still_bayer_pg:main", UID_ID));
}

// What the pipeline reads of every graph the file can choose: the sensor path, the CSI back end, the program
// groups and the sinks with their peers.
TEST_F(SimGraph, EveryEntryBuildsAGraphTheConsumersCanRead)
{
    // Texts that have no constant here are added by name in the loop, so that one check can cover
    // them all.
    std::vector<ItemUID> sensorTexts = {UID_METADATA, UID_MODE_ID};
    for (const char *text : {"csi_port", "sensor_name", "link_freq", "bayer_order", "interlaced", "vflip", "hflip"})
        sensorTexts.push_back(ItemUID::StringToKey(text));
    std::set<int32_t> keys;
    NodeIterator entries(files.settings());
    for (IGraphConfig *entry = entries.IterateByKey(UID_SETTINGS); entry != nullptr;
         entry = entries.IterateByKey(UID_SETTINGS))
    {
        int32_t key = 0;
        ASSERT_EQ(0, entry->getValue(UID_KEY, key));
        // Entry returns the first match, so with a doubled key Build would give the first entry's
        // graph both times and the second would go untested.
        EXPECT_TRUE(keys.insert(key).second) << "duplicate key " << key;
        SCOPED_TRACE("settings key " + std::to_string(key));
        // The entry is found again by its key, so this also checks that each entry can be reached
        // the way the other tests reach it.
        Tree graph = Build(key);
        ASSERT_NE(nullptr, graph);
        IGraphConfig *g = graph.get();

        IGraphConfig *sensor = g->getDescendant(UID_SENSOR);
        ASSERT_NE(nullptr, sensor);
        for (ItemUID text : sensorTexts)
            EXPECT_NE("missing", Str(sensor, "", text)) << ItemUID::KeyToString(text);
        // Only the presence of the numbers is checked here. Their values depend on the entry's
        // sensor mode and are compared in other tests.
        for (ItemUID number : {UID_ID, UID_WIDTH, UID_HEIGHT, UID_FPS})
            EXPECT_NE(-12345, Int(sensor, "", number)) << ItemUID::KeyToString(number);
        EXPECT_NE(nullptr, sensor->getDescendant(ItemUID::StringToKey("port_0")));
        int32_t width = 0, height = 0, left = 0, top = 0;
        // Left and top are asked for only on the outputs of the pixel array and the scaler. The
        // other stages need to give just width and height.
        EXPECT_EQ(0, GraphCameraUtil::GetDimensions(g->getDescendantByString("sensor:pixel_array:output"), &width,
                                                    &height, &left, &top));
        for (const char *path :
             {"sensor:binner:input", "sensor:binner:output", "sensor:scaler:input", "csi_be:input", "csi_be:output"})
            EXPECT_EQ(0, GraphCameraUtil::GetDimensions(g->getDescendantByString(path), &width, &height)) << path;
        EXPECT_EQ(0, GraphCameraUtil::GetDimensions(g->getDescendantByString("sensor:scaler:output"), &width, &height,
                                                    &left, &top));
        EXPECT_EQ("GRBG_10", Str(g, "csi_be:output", UID_FORMAT));
        // The back end passes the full sensor width on, whichever mode the entry names.
        EXPECT_EQ(Int(sensor, "", UID_WIDTH), Int(g, "csi_be:output", UID_WIDTH));

        // Exactly one source, and every connected port and sink enabled with a peer that resolves.
        EXPECT_EQ(nullptr, g->getDescendant(UID_TPG));
        // Looks at the direct children of the graph and then at the children of each, which is
        // where ports sit. Deeper nodes are not visited.
        for (auto &[childKey, item] : GraphConfigNode::FromInterface(g)->items)
        {
            // Items can be plain attributes as well as nodes, so the type has to be checked before
            // the cast. The inner loop does the same.
            if (item->type != GQMZ_ITEM_NODE)
                continue;
            auto *node = static_cast<GraphConfigNode *>(item.get());
            std::string type = Str(node, "", UID_TYPE);
            if (type == "program_group")
            {
                EXPECT_NE(-12345, Int(node, "", UID_PG_ID));
                EXPECT_NE(-12345, Int(node, "", UID_STREAM_ID));
                // The tuning mode is a child node with a value, not an attribute of the group
                // itself.
                EXPECT_NE("missing", Str(node, "tuning_mode", UID_VALUE));
                uint32_t kernels = 0;
                EXPECT_EQ(0, GraphCameraUtil::GetKernelCount(node, kernels));
                // A count of 0 would be a success for GetKernelCount, so a group without kernels
                // has to be ruled out separately.
                EXPECT_GT(kernels, 0u);
            }
            if (type == "sink")
            {
                IGraphConfig *peer = nullptr;
                EXPECT_EQ(0, GraphCameraUtil::GetPortPeer(node, &peer)) << node->getKeyString();
                EXPECT_NE(-12345, Int(node, "", UID_STREAM_ID)) << node->getKeyString();
                // The peer's format is read as well, since a link that resolves to a port without
                // a format would still leave the consumer without its input.
                EXPECT_NE("missing", Str(peer, "", UID_FORMAT)) << node->getKeyString();
            }
            for (auto &[portKey, portItem] : node->items)
            {
                if (portItem->type != GQMZ_ITEM_NODE)
                    continue;
                auto *port = static_cast<GraphConfigNode *>(portItem.get());
                // A group's children also include nodes that are no ports, such as tuning_mode,
                // and the rules below do not apply to them.
                if (Str(port, "", UID_TYPE) != "port")
                    continue;
                // A pixel-data port the entry does not use (189's display and post-processing outputs of a
                // one-video entry) has no peer and is disabled; 189's TNR reference ports carry the group's own
                // frames, have no peer and stay enabled in every entry.
                const std::string name = node->getKeyString() + ":" + port->getKeyString();
                // This case has to be tested first. The reference ports have no peer either, so
                // the next branch would wrongly expect them to be disabled.
                if (Str(port, "", UID_CONTENT_TYPE) == "tnr_reference")
                {
                    EXPECT_TRUE(Peers(g, name).empty()) << name;
                    EXPECT_NE(0, Int(port, "", UID_ENABLED)) << name;
                }
                else if (Peers(g, name).empty())
                    EXPECT_EQ(0, Int(port, "", UID_ENABLED)) << name;
                else
                    EXPECT_NE(0, Int(port, "", UID_ENABLED)) << name;
            }
        }
        // Created on the finished graph, as a last check that the version and the stabilisation
        // switch can be read from it.
        auto utils = IspUtils::create(g);
        ASSERT_TRUE(utils);
        EXPECT_EQ(6u, utils->getZebVersion());
        // Only the stabilised preview entries turn DVS on.
        EXPECT_EQ(utils->isDvsEnabled(), key == 1011 || key == 1016);
    }
    // The number of entries in the settings file. It shows that the loop visited all of them, and
    // it has to change when an entry is added or removed.
    EXPECT_EQ(23u, keys.size());
}

// The files describe the simulated camera module as the driver and the sensor model present it.
TEST_F(SimGraph, SensorModesAndIdentityMatchTheSimulatedCamera)
{
    struct
    {
        // The order of the rows counts, since modes are compared by position. mode1 drops 768 rows
        // of mode0, and mode2 is mode1 halved in both directions.
        const char *mode;
        int32_t width;
        int32_t height;
    } expected[] = {{"mode0", 4096, 3072}, {"mode1", 4096, 2304}, {"mode2", 2048, 1152}};
    NodeIterator modes(files.settings()->getDescendant(UID_SENSOR_MODES));
    size_t count = 0;
    for (IGraphConfig *mode = modes.Next(); mode != nullptr; mode = modes.Next(), ++count)
    {
        // Guards the index: a fourth mode in the file ends the test here instead of reading past
        // the table. The comparison after the loop catches a mode too few.
        ASSERT_LT(count, std::size(expected));
        EXPECT_EQ(expected[count].mode, Str(mode, "", UID_NAME));
        EXPECT_EQ(expected[count].width, Int(mode, "", UID_WIDTH));
        EXPECT_EQ(expected[count].height, Int(mode, "", UID_HEIGHT));
        // The mode states its width twice, on itself and on the port, and the two have to agree.
        EXPECT_EQ(expected[count].width, Int(mode, "port_0", UID_WIDTH));
    }
    EXPECT_EQ(std::size(expected), count);
    // The sensor's identity is read from the descriptor, while its modes above come from the
    // settings.
    IGraphConfig *sensor = files.descriptor()->getDescendantByString("nodes:sensor");
    ASSERT_NE(nullptr, sensor);
    EXPECT_EQ("SIMS4K", Str(sensor, "", ItemUID::StringToKey("sensor_name")));
    EXPECT_EQ("GRBG", Str(sensor, "", ItemUID::StringToKey("bayer_order")));
    EXPECT_EQ("GRBG_10", Str(sensor, "port_0", UID_FORMAT));

    // Each stream's sink size is what its program group writes.
    NodeIterator entries(files.settings());
    for (IGraphConfig *entry = entries.IterateByKey(UID_SETTINGS); entry != nullptr;
         entry = entries.IterateByKey(UID_SETTINGS))
    {
        int32_t key = Int(entry, "", UID_KEY);
        // Entries without this sink are skipped, as are those without the other sinks below, so
        // each entry is checked for just the streams it has.
        if (entry->getDescendantByString("video0") != nullptr)
        {
            // The first group already writes the final size, and the second keeps it from input to
            // output. An edit to a video size therefore has to touch these ports and the sink
            // together.
            for (const char *port : {"video_pg:video_out", "video_bayer_pg:input", "video_bayer_pg:main"})
            {
                EXPECT_EQ(Int(entry, "video0", UID_WIDTH), Int(entry, port, UID_WIDTH)) << key << " " << port;
                EXPECT_EQ(Int(entry, "video0", UID_HEIGHT), Int(entry, port, UID_HEIGHT)) << key << " " << port;
            }
        }
        if (entry->getDescendantByString("video1") != nullptr)
        {
            // Only the output port is compared, because video1 comes from the same group as
            // video0, whose input keeps the size of video0.
            EXPECT_EQ(Int(entry, "video1", UID_WIDTH), Int(entry, "video_bayer_pg:display", UID_WIDTH)) << key;
            EXPECT_EQ(Int(entry, "video1", UID_HEIGHT), Int(entry, "video_bayer_pg:display", UID_HEIGHT)) << key;
        }
        // The infrared road writes the infrared stream's size, on its own stream beside the video road's.
        if (entry->getDescendantByString("ir0") != nullptr)
        {
            for (const char *port : {"ir_pg:ir_out", "ir_bayer_pg:input", "ir_bayer_pg:main"})
            {
                EXPECT_EQ(Int(entry, "ir0", UID_WIDTH), Int(entry, port, UID_WIDTH)) << key << " " << port;
                EXPECT_EQ(Int(entry, "ir0", UID_HEIGHT), Int(entry, port, UID_HEIGHT)) << key << " " << port;
            }
            // Stream and group ids are read from the built graph, not from the entry as the sizes
            // are.
            Tree graph = Build(key);
            ASSERT_NE(nullptr, graph);
            EXPECT_EQ(4, Int(graph.get(), "ir_pg", UID_STREAM_ID)) << key;
            EXPECT_EQ(4, Int(graph.get(), "ir0", UID_STREAM_ID)) << key;
            EXPECT_EQ(kVideoStream, Int(graph.get(), "video0", UID_STREAM_ID)) << key;
            // The infrared road runs the same program groups as the video road, 187 and 189. Only
            // the stream id, 4 against that of the video, tells the two roads apart.
            EXPECT_EQ(187, Int(graph.get(), "ir_pg", UID_PG_ID)) << key;
            EXPECT_EQ(189, Int(graph.get(), "ir_bayer_pg", UID_PG_ID)) << key;
        }
        // Both sinks are held against the same three ports, so an entry with both can only pass if
        // its still and its burst have the same size.
        for (const char *still : {"still0", "burst0"})
        {
            if (entry->getDescendantByString(still) == nullptr)
                continue;
            for (const char *port : {"still_pg:still_out", "still_bayer_pg:input", "still_bayer_pg:main"})
            {
                EXPECT_EQ(Int(entry, still, UID_WIDTH), Int(entry, port, UID_WIDTH)) << key << " " << port;
                EXPECT_EQ(Int(entry, still, UID_HEIGHT), Int(entry, port, UID_HEIGHT)) << key << " " << port;
            }
        }
    }
}

TEST_F(SimGraph, PipelineStyleQueriesSelectEntries)
{
    GraphQuery query;
    // The query needs both trees set before it can be used. They belong to files, which outlives
    // it.
    query.setGraphDescriptor(files.descriptor());
    query.setGraphSettings(files.settings());
    ItemUID video0 = ItemUID::StringToKey("video0");
    ItemUID still0 = ItemUID::StringToKey("still0");
    ItemUID burst0 = ItemUID::StringToKey("burst0");
    ItemUID video1 = ItemUID::StringToKey("video1");
    ItemUID ir0 = ItemUID::StringToKey("ir0");
    ItemUID svePipe = ItemUID::StringToKey("sve_pipe");
    struct
    {
        // Each condition pairs a path with the text expected there: {video0, UID_WIDTH} is the
        // width below the video0 node, and a single key is read on the entry itself. All
        // conditions have to hold.
        GraphQuery::Query query;
        // Extra conditions narrow the result. A lone 1920x1080 video finds 1001, 1002 and 1006,
        // and asking for 30 fps as well leaves 1006 with mode0 or 1001 with mode2.
        std::vector<std::string> keys;
    } cases[] = {
        {{{{UID_ACTIVE_OUTPUTS}, "1"},
          {{UID_DVS}, "0"},
          {{svePipe}, "1"},
          {{video0, UID_WIDTH}, "1920"},
          {{video0, UID_HEIGHT}, "1080"}},
         {"1001", "1002", "1006"}},
        // The video's settings on the sensor mode a still beside it runs on, at the video's rate.
        {{{{UID_ACTIVE_OUTPUTS}, "1"},
          {{UID_DVS}, "0"},
          {{UID_SENSOR, UID_MODE_ID}, "mode0"},
          {{UID_FPS}, "30"},
          {{video0, UID_WIDTH}, "1920"},
          {{video0, UID_HEIGHT}, "1080"}},
         {"1006"}},
        {{{{UID_ACTIVE_OUTPUTS}, "1"},
          {{UID_SENSOR, UID_MODE_ID}, "mode0"},
          {{UID_FPS}, "30"},
          {{video0, UID_WIDTH}, "3840"},
          {{video0, UID_HEIGHT}, "2160"}},
         {"1007"}},
        {{{{UID_ACTIVE_OUTPUTS}, "1"},
          {{UID_DVS}, "0"},
          {{UID_SENSOR, UID_MODE_ID}, "mode2"},
          {{UID_FPS}, "30"},
          {{video0, UID_WIDTH}, "1920"},
          {{video0, UID_HEIGHT}, "1080"}},
         {"1001"}},
        // No whole-array settings at 60 fps.
        {{{{UID_ACTIVE_OUTPUTS}, "1"},
          {{UID_SENSOR, UID_MODE_ID}, "mode0"},
          {{UID_FPS}, "60"},
          {{video0, UID_WIDTH}, "1920"},
          {{video0, UID_HEIGHT}, "1080"}},
         {}},
        {{{{UID_ACTIVE_OUTPUTS}, "2"},
          {{video0, UID_WIDTH}, "1920"},
          {{video0, UID_HEIGHT}, "1080"},
          {{still0, UID_WIDTH}, "4096"},
          {{still0, UID_HEIGHT}, "2304"}},
         {"1101"}},
        {{{{UID_ACTIVE_OUTPUTS}, "4"},
          {{UID_FLOW}, "StillsDuringVideoBurst"},
          {{burst0, UID_WIDTH}, "4096"},
          {{burst0, UID_HEIGHT}, "3072"}},
         {"1140"}},
        {{{{UID_ACTIVE_OUTPUTS}, "2"},
          {{video0, UID_WIDTH}, "1920"},
          {{video0, UID_HEIGHT}, "1080"},
          {{video1, UID_WIDTH}, "1280"},
          {{video1, UID_HEIGHT}, "720"}},
         {"1004"}},
        // One step past the display size: no entry.
        {{{{UID_ACTIVE_OUTPUTS}, "2"}, {{video1, UID_WIDTH}, "1282"}, {{video1, UID_HEIGHT}, "720"}}, {}},
        // One step past the burst size: no entry.
        {{{{UID_ACTIVE_OUTPUTS}, "4"}, {{burst0, UID_WIDTH}, "4098"}, {{burst0, UID_HEIGHT}, "3072"}}, {}},
        {{{{UID_ACTIVE_OUTPUTS}, "1"}, {{UID_DVS}, "1"}, {{video0, UID_WIDTH}, "1280"}}, {}},
        {{{{UID_ACTIVE_OUTPUTS}, "2"},
          {{video0, UID_WIDTH}, "1920"},
          {{video0, UID_HEIGHT}, "1080"},
          {{ir0, UID_WIDTH}, "1920"},
          {{ir0, UID_HEIGHT}, "1080"}},
         {"1300"}},
        {{{{UID_ACTIVE_OUTPUTS}, "2"}, {{ir0, UID_WIDTH}, "1280"}, {{ir0, UID_HEIGHT}, "720"}}, {"1301"}},
        // One step past the infrared size: no entry.
        {{{{UID_ACTIVE_OUTPUTS}, "2"}, {{ir0, UID_WIDTH}, "1282"}, {{ir0, UID_HEIGHT}, "720"}}, {}},
    };
    for (const auto &c : cases)
    {
        // A fresh list for each row, so that no result of an earlier query can stand in for a
        // missing one.
        GraphQuery::ResultList result;
        int32_t status = 0;
        CaptureLog([&] { status = query.querySettings(c.query, result, true); });
        // An empty result is reported as -2, not as success with an empty list. Sizes must match
        // exactly: 1280x720 for video1 finds entry 1004, while 1282 finds nothing and no nearest
        // size is offered.
        EXPECT_EQ(c.keys.empty() ? -2 : 0, status);
        EXPECT_EQ(c.keys, EntryKeys(result));
    }
}

// Needs no fixture, because DescribeGraphForStreams takes the file names and loads the files
// itself.
TEST(SimGraphHost, DescribesTheChosenGraphForAStreamConfiguration)
{
    GraphStreamConfig config;
    std::string error;
    // Streams and options may be separated by a comma and a blank or by a blank alone. The fps
    // option stands among the streams but is no stream.
    ASSERT_EQ(0, GraphStreamConfig::Parse("video0=1920x1080, still0=4096x3072 fps=30", config, error)) << error;
    std::string text;
    int32_t status = 0;
    CaptureLog([&] {
        status = DescribeGraphForStreams(kDescriptor, kSettings, config, text, graph_file_test::PipelineKeys());
    });
    EXPECT_EQ(0, status) << text;
    // Position 0 means that the text begins with this line, which is stricter than finding it
    // somewhere.
    EXPECT_EQ(0u, text.find("settings key 1100, graph 100\n")) << text;
    EXPECT_NE(std::string::npos, text.find("'video0'(")) << text;
    EXPECT_NE(std::string::npos, text.find("    'peer' str [Attr] 'csi_be:input'")) << text;

    // The same config object is parsed into again. Entry 1002 has a single output, so finding it
    // shows that the still stream of the first text is gone.
    ASSERT_EQ(0, GraphStreamConfig::Parse("video0=1920x1080 fps=60", config, error));
    CaptureLog([&] {
        status = DescribeGraphForStreams(kDescriptor, kSettings, config, text, graph_file_test::PipelineKeys());
    });
    EXPECT_EQ(0u, text.find("settings key 1002, graph 100\n")) << text;

    ASSERT_EQ(0, GraphStreamConfig::Parse("video0=640x480", config, error));
    CaptureLog([&] {
        status = DescribeGraphForStreams(kDescriptor, kSettings, config, text, graph_file_test::PipelineKeys());
    });
    // No entry has this size. The status is that of a query without result, and the reason is put
    // into the text.
    EXPECT_EQ(-2, status);
    EXPECT_NE(std::string::npos, text.find("no settings entry")) << text;

    // One pair lacks the descriptor and the other the settings, so each file is shown to be
    // required by itself. The last argument is left at its default.
    for (const auto &[descriptor, settings] :
         {std::pair{kFolder + "missing.xml", kSettings}, std::pair{kDescriptor, kFolder + "missing.xml"}})
    {
        CaptureLog([&] { status = DescribeGraphForStreams(descriptor, settings, config, text); });
        EXPECT_EQ(-8, status);
        EXPECT_NE(std::string::npos, text.find("cannot load the graph files")) << text;
    }

    // Refused are an empty text, a stream without a size or with half of one, a missing stream
    // name, a number that is not numeric and a dvs value of 2. A faulty option is refused even
    // when the stream beside it is well formed.
    for (const char *bad :
         {"", "video0", "video0=1920", "video0=1920x", "fps=abc video0=1x1", "dvs=2 video0=1x1", "video0=1x1x", "=1x1"})
        EXPECT_EQ(-32, GraphStreamConfig::Parse(bad, config, error)) << bad;
    // The optional third number of a size is the bits per pixel. The dvs option sets its flag and
    // is not counted among the streams.
    ASSERT_EQ(0, GraphStreamConfig::Parse("raw=4096x2304x10,dvs=1", config, error));
    ASSERT_EQ(1u, config.streams.size());
    EXPECT_EQ(10u, config.streams[0].bpp);
    EXPECT_TRUE(config.dvs);
}

// The distortion unit writes its output window in blocks of 128 columns and 32 rows, the only windows group 189's
// and 196's record-configured device takes: every entry's window is whole blocks, no smaller than the frame it
// corrects, and the output scaler behind it crops the padding rows off again, so its output is the frame's size.
TEST_F(SimGraph, TheDistortionUnitsWindowIsWholeBlocksAndTheScalerCropsItBack)
{
    // Reads a node's size and bottom crop. A missing node gives false and -1 in all three, while a
    // node without a bottom value counts as cropping 0 rows, which is what a frame that needs no
    // padding has.
    auto dims = [](IGraphConfig *node, int32_t *w, int32_t *h, int32_t *bottom) {
        *w = *h = *bottom = -1;
        if (node == nullptr)
            return false;
        node->getValue(UID_WIDTH, *w);
        node->getValue(UID_HEIGHT, *h);
        *bottom = 0;
        node->getValue(ItemUID::StringToKey("bottom"), *bottom);
        return true;
    };
    // Counts the windows checked, because entries without the unit are skipped silently below.
    int32_t windows = 0;
    NodeIterator entries(files.settings());
    for (IGraphConfig *entry = entries.IterateByKey(UID_SETTINGS); entry != nullptr;
         entry = entries.IterateByKey(UID_SETTINGS))
    {
        int32_t key = 0;
        ASSERT_EQ(0, entry->getValue(UID_KEY, key));
        for (const std::string road : {"video", "still"})
        {
            // Unit and scaler carry the road's name in the group and in the node, so one body
            // serves both roads.
            const std::string unit = road + "_bayer_pg:" + road + "_gdc5";
            IGraphConfig *gdc = entry->getDescendantByString(unit);
            if (gdc == nullptr)
                continue;
            SCOPED_TRACE("settings key " + std::to_string(key) + " " + unit);
            ++windows;
            int32_t inW, inH, inBottom, outW, outH, unused;
            // Asserted, because the sizes would be -1 for a missing node and the comparisons below
            // would mean nothing.
            ASSERT_TRUE(dims(gdc->getDescendantByString("input"), &inW, &inH, &inBottom));
            ASSERT_TRUE(dims(gdc->getDescendantByString("output"), &outW, &outH, &unused));
            EXPECT_EQ(0, outW % 128) << outW;
            EXPECT_EQ(0, outH % 32) << outH;
            // Only rows are padded. Since the output width is a multiple of 128 and equals the
            // input width, the frame itself needs such a width, for example 1920 = 15 * 128.
            EXPECT_EQ(inW, outW);
            EXPECT_GE(outH, inH);
            // Together with the check before it, this makes the window the smallest that fits. A
            // frame of 1080 rows needs 34 blocks of 32, which is 1088 rows and 8 of padding, while
            // 3072 rows are 96 whole blocks and need none.
            EXPECT_LT(outH - inH, 32);
            const std::string scaler = road + "_bayer_pg:" + road + "_ofs_sc0_dp_combined_5852";
            int32_t scW, scH, scBottom;
            ASSERT_TRUE(dims(entry->getDescendantByString(scaler + ":input"), &scW, &scH, &scBottom)) << scaler;
            EXPECT_EQ(outW, scW);
            EXPECT_EQ(outH, scH);
            // The scaler takes in the whole window and cuts off just the padding: 1088 - 1080
            // gives a bottom crop of 8.
            EXPECT_EQ(outH - inH, scBottom);
        }
    }
    // Fails if a unit is renamed or dropped from an entry, which the skip in the loop would
    // otherwise hide. It has to change when an entry with such a unit is added.
    EXPECT_EQ(26, windows);
}

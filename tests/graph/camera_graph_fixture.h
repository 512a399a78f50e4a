// A small camera graph built by hand, for the port and search tests.
//
//   cam_sensor (source) --> cam_isa (pg 3, stream 0, ctx 0) --> cam_post (pg 5, stream 0, ctx 1) --> cam_preview
//   cam_tpg (source, disabled) --> cam_csi (hw)                 cam_isa:cam_isa_stats -------------> cam_stats
#pragma once

#include <memory>
#include <string>

#include "graph/gqmz_graphconfig.h"
#include "graph_test_util.h"

namespace graph_test
{
// SetUp rebuilds the graph for each test, so a test may change nodes freely. Links exist only as
// text in the peer attributes; no node points to another.
class CameraGraph : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = std::make_unique<GraphConfigNode>();
        sensor = AddNamedNode(root.get(), "cam_sensor", "source");
        sensor->addValue(GQMZ::UID_SENSOR_TYPE, std::string("raw_bayer"));
        // Direction is 1 for the output ports and 0 for the input ports. A peer is written as
        // node:port, and linked ports name each other, so a test that breaks a link has to
        // consider both ends.
        sensorOut = Port(sensor, "cam_sensor_out", 1, 0, "cam_isa:cam_isa_in");
        sensorOut->addValue(GQMZ::UID_WIDTH, 4208);
        sensorOut->addValue(GQMZ::UID_HEIGHT, 3120);
        sensorOut->addValue(GQMZ::UID_FORMAT, std::string("GRBG_10"));

        tpg = AddNamedNode(root.get(), "cam_tpg", "source");
        // Only the test source carries an enabled attribute among the two sources; the sensor has
        // none, so it also covers the case of an absent attribute.
        tpg->addValue(GQMZ::UID_ENABLED, 0);
        tpgOut = Port(tpg, "cam_tpg_out", 1, 0, "cam_csi:cam_csi_in");

        isa = AddNamedNode(root.get(), "cam_isa", "program_group");
        // The arguments are the group id, stream, execution context and tuning mode. Both program
        // groups are on stream 0 and differ in the other three.
        Ids(isa, 3, 0, 0, 1);
        isaIn = Port(isa, "cam_isa_in", 0, 0, "cam_sensor:cam_sensor_out");
        isaOut = Port(isa, "cam_isa_out", 1, 1, "cam_post:cam_post_in");
        isaOut->addValue(GQMZ::UID_WIDTH, 1920);
        isaOut->addValue(GQMZ::UID_HEIGHT, 1080);
        isaOut->addValue(GQMZ::UID_FORMAT, std::string("YUV420_10_SP"));
        // A sink has no ports here, so the peer is the sink's bare name, without a colon, and
        // nothing in the sink names this port back.
        isaStats = Port(isa, "cam_isa_stats", 1, 2, "cam_stats");
        isaStats->addValue(GQMZ::UID_CONTENT_TYPE, std::string("statistics"));
        kernel1 = AddNamedNode(isa, "cam_k1", "kernel");
        kernel1->addValue(GQMZ::UID_PAL_UUID, 11);
        kernel1->addValue(GQMZ::UID_ID, 0);
        kernel2 = AddNamedNode(isa, "cam_k2", "kernel");
        kernel2->addValue(GQMZ::UID_PAL_UUID, 22);
        kernel2->addValue(GQMZ::UID_ID, 1);
        // The second kernel is disabled and holds metadata as a comma-separated text with a
        // negative number, while the first has neither attribute.
        kernel2->addValue(GQMZ::UID_ENABLED, 0);
        kernel2->addValue(GQMZ::UID_METADATA, std::string("1,-2"));

        post = AddNamedNode(root.get(), "cam_post", "program_group");
        Ids(post, 5, 0, 1, 2);
        postIn = Port(post, "cam_post_in", 0, 0, "cam_isa:cam_isa_out");
        postOut = Port(post, "cam_post_out", 1, 1, "cam_preview");
        postOut->addValue(GQMZ::UID_WIDTH, 1920);
        postOut->addValue(GQMZ::UID_HEIGHT, 1080);
        postOut->addValue(GQMZ::UID_FORMAT, std::string("YUV420_8_SP"));

        csi = AddNamedNode(root.get(), "cam_csi", "hw");
        Port(csi, "cam_csi_in", 0, 0, "cam_tpg:cam_tpg_out");
        // This output has no peer, so the chain from the test source ends at this node without
        // reaching a sink.
        csiOut = Port(csi, "cam_csi_out", 1, 1, "");

        preview = AddNamedNode(root.get(), "cam_preview", "sink");
        preview->addValue(GQMZ::UID_STREAM_ID, 0);
        stats = AddNamedNode(root.get(), "cam_stats", "sink");
        stats->addValue(GQMZ::UID_STREAM_ID, 0);
    }

    static GraphConfigNode *Port(GraphConfigNode *owner, const std::string &name, int32_t direction, int32_t id,
                                 const std::string &peer)
    {
        GraphConfigNode *port = AddNamedNode(owner, name, "port");
        port->addValue(GQMZ::UID_DIRECTION, direction);
        port->addValue(GQMZ::UID_ID, id);
        // An empty peer adds no attribute, so a lookup fails instead of returning an empty path.
        if (!peer.empty())
            port->addValue(GQMZ::UID_PEER, peer);
        return port;
    }

    static void Ids(GraphConfigNode *group, int32_t pgId, int32_t streamId, int32_t execCtx, int32_t tuningMode)
    {
        group->addValue(GQMZ::UID_PG_ID, pgId);
        group->addValue(GQMZ::UID_STREAM_ID, streamId);
        group->addValue(GQMZ::UID_EXEC_CTX_ID, execCtx);
        group->addValue(GQMZ::UID_TUNING_MODE, tuningMode);
    }

    // Replaces the attribute outright: setValue only takes values an options list offers.
    static void Set(GraphConfigNode *node, GQMZ::ItemUID key, int32_t value)
    {
        // Erasing by key also drops a value of the other type, so a test can replace an integer by
        // text or the reverse without leaving two entries.
        node->items.erase(key);
        node->addValue(key, value);
    }
    static void Set(GraphConfigNode *node, GQMZ::ItemUID key, const std::string &value)
    {
        node->items.erase(key);
        node->addValue(key, value);
    }

    // Gives "null" both for a null pointer and for a node without a text name, so a failed search
    // can be compared as plain text.
    static std::string Name(GQMZ::IGraphConfig *node)
    {
        std::string name;
        return node != nullptr && node->getValue(GQMZ::UID_NAME, name) == 0 ? name : "null";
    }

    // Joins the names with single spaces in the order of the vector, such as "cam_isa cam_post",
    // so one comparison checks both content and order. An empty vector gives an empty string.
    static std::string Names(const std::vector<GQMZ::IGraphConfig *> &nodes)
    {
        std::string text;
        for (GQMZ::IGraphConfig *node : nodes)
            text += (text.empty() ? "" : " ") + Name(node);
        return text;
    }

    // Owns the whole tree. The pointers below refer into it, and one becomes invalid when a test
    // erases its node.
    std::unique_ptr<GraphConfigNode> root;
    GraphConfigNode *sensor = nullptr, *sensorOut = nullptr, *tpg = nullptr, *tpgOut = nullptr;
    GraphConfigNode *isa = nullptr, *isaIn = nullptr, *isaOut = nullptr, *isaStats = nullptr;
    GraphConfigNode *kernel1 = nullptr, *kernel2 = nullptr;
    GraphConfigNode *post = nullptr, *postIn = nullptr, *postOut = nullptr;
    GraphConfigNode *csi = nullptr, *csiOut = nullptr, *preview = nullptr, *stats = nullptr;
};
} // namespace graph_test

/*
 * Tests the searches of GraphCameraUtil over a camera graph, the override writer of
 * GraphConfigNode and the conversion of number texts to bytes. The graph and its node pointers
 * come from the CameraGraph fixture, and tests edit that graph in place by setting or erasing
 * items, so the order of steps within a test matters. Results are mostly compared as node names
 * joined in the order found. Failures are told apart by negative status: a null graph gives -32,
 * while a search that matches nothing mostly gives -2.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera_graph_fixture.h"
#include "cipr/ka_cipr_memory.h"
#include "graph/gqmz_utils.h"

using namespace GQMZ;
using namespace graph_test;

namespace
{
using Searches = CameraGraph;
using NodeList = GraphCameraUtil::NodeList;
} // namespace

TEST_F(Searches, SourcesSinksAndProgramGroups)
{
    // The search need not start at the root: from an output port of the last group it still
    // arrives at the sensor. The pattern generator joins the result once it is enabled.
    NodeList sources;
    ASSERT_EQ(0, GraphCameraUtil::GetActiveSources(postOut, sources));
    EXPECT_EQ("cam_sensor", Names(sources));
    Set(tpg, UID_ENABLED, 1);
    // Emptied before the next search, so the expected names hold whether or not the search clears
    // the list itself.
    sources.clear();
    ASSERT_EQ(0, GraphCameraUtil::GetActiveSources(root.get(), sources));
    EXPECT_EQ("cam_sensor cam_tpg", Names(sources));
    // A node without any items is refused with the same status as a null pointer.
    GraphConfigNode empty;
    sources.clear();
    EXPECT_EQ(-32, GraphCameraUtil::GetActiveSources(&empty, sources));
    EXPECT_EQ(-32, GraphCameraUtil::GetActiveSources(nullptr, sources));

    NodeList sinks;
    // An empty pattern takes both sinks. Otherwise the pattern may match inside the name: "prev"
    // finds cam_preview although the name does not begin with it.
    ASSERT_EQ(0, GraphCameraUtil::GetSinks("", root.get(), sinks));
    EXPECT_EQ("cam_preview cam_stats", Names(sinks));
    sinks.clear();
    ASSERT_EQ(0, GraphCameraUtil::GetSinks("prev", root.get(), sinks));
    EXPECT_EQ("cam_preview", Names(sinks));
    sinks.clear();
    // No matching sink gives -64, not the -2 that GetProgramGroups gives when it finds nothing.
    EXPECT_EQ(-64, GraphCameraUtil::GetSinks("still", root.get(), sinks));
    EXPECT_EQ(-32, GraphCameraUtil::GetSinks("", nullptr, sinks));

    NodeList groups;
    // Both groups carry stream id 0, but only cam_post runs in execution context 1, so the same
    // graph splits differently by key.
    ASSERT_EQ(0, GraphCameraUtil::GetProgramGroups(UID_STREAM_ID, 0, root.get(), groups));
    EXPECT_EQ("cam_isa cam_post", Names(groups));
    groups.clear();
    ASSERT_EQ(0, GraphCameraUtil::GetProgramGroups(UID_EXEC_CTX_ID, 1, root.get(), groups));
    EXPECT_EQ("cam_post", Names(groups));
    groups.clear();
    EXPECT_EQ(-2, GraphCameraUtil::GetProgramGroups(UID_STREAM_ID, 3, root.get(), groups));
    // A group without the key counts as -1.
    EXPECT_EQ(-2, GraphCameraUtil::GetProgramGroups(UID_DVS, 0, root.get(), groups));
    // Neither group has a UID_DVS item, so a search for 0 fails above while a search for -1
    // returns both.
    ASSERT_EQ(0, GraphCameraUtil::GetProgramGroups(UID_DVS, -1, root.get(), groups));
    EXPECT_EQ(2u, groups.size());
}

TEST_F(Searches, KernelsAndTheirIds)
{
    // Starts at a wrong value so that the 2 must come from the call. A group without kernels is a
    // success with count 0, not an error.
    uint32_t count = 9;
    ASSERT_EQ(0, GraphCameraUtil::GetKernelCount(isa, count));
    EXPECT_EQ(2u, count);
    ASSERT_EQ(0, GraphCameraUtil::GetKernelCount(post, count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(-32, GraphCameraUtil::GetKernelCount(nullptr, count));

    uint32_t uuid = 0;
    // The outputs start with values no expectation uses, except metadata, whose 7s show which
    // slots were written: two numbers are parsed, and slot 2 keeps its 7.
    int32_t id = -9, metadata[4] = {7, 7, 7, 7}, enabled = -9, rcb = -9, branch = -9, sink = -9;
    ASSERT_EQ(0, GraphCameraUtil::GetKernelIds(kernel2, &uuid, &id, metadata, 4, &enabled, &rcb, &branch, &sink));
    EXPECT_EQ(22u, uuid);
    EXPECT_EQ(1, id);
    EXPECT_EQ(1, metadata[0]);
    EXPECT_EQ(-2, metadata[1]);
    EXPECT_EQ(7, metadata[2]);
    EXPECT_EQ(0, enabled);
    EXPECT_EQ(0, rcb);
    EXPECT_EQ(0, branch);
    EXPECT_EQ(-1, sink);
    ASSERT_EQ(
        0, GraphCameraUtil::GetKernelIds(kernel1, nullptr, nullptr, nullptr, 0, &enabled, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, enabled);

    // Metadata beyond the caller's array, or not a number, is refused.
    struct Case
    {
        // Each row gives the metadata text, the number of slots offered and the expected status.
        // No row offers more than the four slots the array has.
        const char *text;
        uint32_t room;
        int32_t status;
    } cases[] = {{"1,-2", 1, -32}, {"1,2,3,4,5", 4, -32},   {"1,x", 4, -32}, {"", 4, -32},
                 {"1,", 4, -32},   {"99999999999", 4, -32}, {" 5 ", 1, 0}};
    // "1,-2" needs two slots and gets one. "1," fails on the empty piece after the comma, and
    // 99999999999 does not fit 32 bits. Blanks around a number are accepted, so " 5 " passes with
    // one slot.
    for (const Case &c : cases)
    {
        // Items can hold several values under one key, so the old text is erased first to leave
        // the new one as the only metadata.
        kernel1->items.erase(UID_METADATA);
        kernel1->addValue(UID_METADATA, std::string(c.text));
        EXPECT_EQ(c.status, GraphCameraUtil::GetKernelIds(kernel1, nullptr, nullptr, metadata, c.room, nullptr, nullptr,
                                                          nullptr, nullptr))
            << c.text;
    }

    // The ids asked for are required: without a uuid the call fails, and once the uuid is there it
    // fails again on the missing id.
    GraphConfigNode bare;
    EXPECT_EQ(-2, GraphCameraUtil::GetKernelIds(&bare, &uuid, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    bare.addValue(UID_PAL_UUID, 5);
    EXPECT_EQ(-2, GraphCameraUtil::GetKernelIds(&bare, &uuid, &id, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(-32, GraphCameraUtil::GetKernelIds(nullptr, &uuid, &id, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Searches, SubgraphBorders)
{
    // The list starts with a node that is no port. It is gone from the result, so the call
    // replaces the list instead of adding to it, and the later calls need no clearing.
    NodeList ports{isa};
    ASSERT_EQ(0, GraphCameraUtil::GetSubgraphInputPorts(UID_STREAM_ID, 0, root.get(), ports));
    EXPECT_EQ("cam_isa_in", Names(ports));
    // Outputs to sinks are borders even when the sink carries the same stream id.
    ASSERT_EQ(0, GraphCameraUtil::GetSubgraphOutputPorts(UID_STREAM_ID, 0, root.get(), ports));
    EXPECT_EQ("cam_isa_stats cam_post_out", Names(ports));

    // By execution context the link from cam_isa_out to cam_post_in crosses a border, though it
    // lies inside stream 0. The third argument picks the side: 1 returns output ports here, 0
    // input ports.
    ASSERT_EQ(0, GraphCameraUtil::getSubgraphPorts(UID_EXEC_CTX_ID, 0, 1, root.get(), ports));
    EXPECT_EQ("cam_isa_out cam_isa_stats", Names(ports));
    ASSERT_EQ(0, GraphCameraUtil::getSubgraphPorts(UID_EXEC_CTX_ID, 1, 0, root.get(), ports));
    EXPECT_EQ("cam_post_in", Names(ports));

    IGraphConfig *streamPort = nullptr;
    ASSERT_EQ(0, GraphCameraUtil::GetStreamPorts(UID_EXEC_CTX_ID, 1, root.get(), &streamPort));
    EXPECT_EQ(postIn, streamPort);
    EXPECT_EQ(-32, GraphCameraUtil::GetStreamPorts(UID_EXEC_CTX_ID, 1, root.get(), nullptr));
    // A context that no group has is reported as -32 here, not as -2.
    EXPECT_EQ(-32, GraphCameraUtil::GetStreamPorts(UID_EXEC_CTX_ID, 5, root.get(), &streamPort));

    // A port whose peer's group has no id is passed over.
    post->items.erase(UID_EXEC_CTX_ID);
    // cam_isa_out drops out because cam_post lost its context id. cam_isa_stats stays, since its
    // peer is a sink and not a port of a group.
    EXPECT_EQ(0, GraphCameraUtil::getSubgraphPorts(UID_EXEC_CTX_ID, 0, 1, root.get(), ports));
    EXPECT_EQ("cam_isa_stats", Names(ports));
}

TEST_F(Searches, OutputBordersFallBackToTheSources)
{
    // No group of stream 7: the sensor feeds another sub-graph, the pattern generator bypasses through hardware.
    NodeList ports;
    ASSERT_EQ(0, GraphCameraUtil::GetSubgraphOutputPorts(UID_STREAM_ID, 7, root.get(), ports));
    EXPECT_EQ("cam_sensor_out cam_csi_out", Names(ports));

    // Sources feeding the stream itself add nothing; a source port without peer is a border.
    ports.clear();
    // Both groups join stream 7 and their outputs are linked back to each other's inputs, so no
    // output leaves the stream. Only then does the search turn to the sources, where the sensor
    // feeds cam_isa and so adds nothing.
    Set(isa, UID_STREAM_ID, 7);
    Set(isaStats, UID_PEER, std::string("cam_post:cam_post_in"));
    Set(post, UID_STREAM_ID, 7);
    Set(postOut, UID_PEER, std::string("cam_isa:cam_isa_in"));
    Set(isaOut, UID_PEER, std::string("cam_post:cam_post_in"));
    tpgOut->items.erase(UID_PEER);
    ASSERT_EQ(0, GraphCameraUtil::GetSubgraphOutputPorts(UID_STREAM_ID, 7, root.get(), ports));
    EXPECT_EQ("cam_tpg_out", Names(ports));
}

TEST_F(Searches, ExecutionContextConnections)
{
    GraphCameraUtil::ConnectionList connections;
    std::vector<std::string> inputs, outputs;
    ASSERT_EQ(0, GraphCameraUtil::getExecCtxConnectionPorts(root.get(), connections, inputs, outputs));
    // Each pair runs from the feeding port to the fed one. Ports are written as node:port, sinks
    // by their bare name.
    GraphCameraUtil::ConnectionList expected{
        {"cam_sensor:cam_sensor_out", "cam_isa:cam_isa_in"},
        {"cam_isa:cam_isa_stats", "cam_stats"},
        {"cam_isa:cam_isa_out", "cam_post:cam_post_in"},
        {"cam_post:cam_post_out", "cam_preview"},
    };
    EXPECT_EQ(expected, connections);
    EXPECT_EQ(std::vector<std::string>{"cam_sensor:cam_sensor_out"}, inputs);
    // Both sinks appear among the connections, but only cam_preview is listed as an output.
    EXPECT_EQ(std::vector<std::string>{"cam_preview"}, outputs);

    // One context: only the links to the source and the sinks remain.
    Set(post, UID_EXEC_CTX_ID, 0);
    connections.clear();
    ASSERT_EQ(0, GraphCameraUtil::getExecCtxConnectionPorts(root.get(), connections, inputs, outputs));
    // With both groups in context 0 the link between them is internal, which leaves three of the
    // four connections.
    EXPECT_EQ(3u, connections.size());

    GraphConfigNode empty;
    connections.clear();
    EXPECT_EQ(-32, GraphCameraUtil::getExecCtxConnectionPorts(&empty, connections, inputs, outputs));
    EXPECT_EQ(-32, GraphCameraUtil::getExecCtxConnectionPorts(nullptr, connections, inputs, outputs));
}

TEST_F(Searches, ExecutionContextIdsAndTuningModes)
{
    std::set<int32_t> ids;
    EXPECT_EQ(0, GraphCameraUtil::GetExecCtxIds(root.get(), ids));
    EXPECT_EQ((std::set<int32_t>{0, 1}), ids);

    std::map<int32_t, int32_t> modes;
    EXPECT_EQ(0, GraphCameraUtil::GetTuningMode(root.get(), modes));
    EXPECT_EQ((std::map<int32_t, int32_t>{{0, 1}, {1, 2}}), modes);

    // Two modes for one context: the first stays.
    Set(post, UID_EXEC_CTX_ID, 0);
    // Context 0 now has cam_isa with mode 1 and cam_post with mode 2. The conflict is only logged,
    // and the map keeps the 1.
    modes.clear();
    std::string log = CaptureLog([&] { GraphCameraUtil::GetTuningMode(root.get(), modes); });
    EXPECT_EQ((std::map<int32_t, int32_t>{{0, 1}}), modes);
    EXPECT_NE(std::string::npos, log.find("Mismatch in tuning mode (1 vs 2) for same execution Context 0"));

    post->items.erase(UID_TUNING_MODE);
    Set(post, UID_EXEC_CTX_ID, 4);
    modes.clear();
    EXPECT_EQ(-2, GraphCameraUtil::GetTuningMode(root.get(), modes));
    // Indexing a map with an absent key would insert 0, so reading -1 proves that the call stored
    // an entry for context 4 even though it returned -2.
    EXPECT_EQ(-1, modes[4]);
}

TEST_F(Searches, OverridesWriteTheGraph)
{
    GraphConfigNode settings;
    // Adds one override entry per call. A null argument leaves its item out, which is how the
    // failure rows below build incomplete entries.
    auto addOverride = [&](const char *target, const char *value) {
        GraphConfigNode *entry = AddNode(&settings, UID_APPLY);
        if (target != nullptr)
            entry->addValue(UID_TARGET, std::string(target));
        if (value != nullptr)
            entry->addValue(UID_VALUE, std::string(value));
    };
    // The last part of a target names the attribute and the parts before it the node, so this sets
    // the width of port cam_isa_out.
    addOverride("cam_isa:cam_isa_out:width", "1280");
    addOverride("cam_isa:cam_isa_out:format", "NV12");
    // Missing attributes are created, integer or text by their key.
    addOverride("cam_post:cam_post_in:bpl", "4096");
    addOverride("cam_post:cam_post_in:content_type", "raw");
    // Neither found nor creatable: skipped.
    addOverride("cam_post:no_such_node:deeper:width", "5");
    addOverride("cam_post:unknown_key_text:width", "5");
    // Two of the six overrides cannot be applied, yet the status is 0: an unknown path does not
    // stop the others.
    ASSERT_EQ(0, GraphConfigNode::ApplyOverrides(&settings, root.get()));
    EXPECT_EQ("1280", IntText(isaOut, UID_WIDTH));
    EXPECT_EQ("NV12", Text(isaOut, UID_FORMAT));
    EXPECT_EQ("4096", IntText(postIn, UID_BPL));
    EXPECT_EQ("raw", Text(postIn, UID_CONTENT_TYPE));
    // A key the table does not know makes no node under the "no key" id.
    EXPECT_FALSE(post->HasItem(UID_NA));

    struct Failure
    {
        const char *target;
        const char *value;
        int32_t status;
    } failures[] = {
        {"cam_isa:cam_isa_out:width", nullptr, -2},
        {nullptr, "1", -2},
        {"cam_isa:cam_isa_out:width", "wide", -32},
        {"cam_isa:cam_isa_out:width", "99999999999", -32},
    };
    for (const Failure &f : failures)
    {
        // Each row must fail on its own entry, so the entries of the row before are dropped.
        settings.items.clear();
        addOverride(f.target, f.value);
        EXPECT_EQ(f.status, GraphConfigNode::ApplyOverrides(&settings, root.get()));
    }
    // The refused texts "wide" and 99999999999 left the width written by the first run.
    EXPECT_EQ("1280", IntText(isaOut, UID_WIDTH));
    EXPECT_EQ(-32, GraphConfigNode::ApplyOverrides(nullptr, root.get()));
}

TEST(NumString2Binary, DecimalAndHexadecimalTexts)
{
    struct Case
    {
        // Bytes run from lowest to highest. In these rows their count is half the value's
        // hexadecimal digits, rounded down, plus one: 300 is 12C, three digits, so two bytes 2C
        // 01, while 255 is FF, two digits, so FF and a zero byte.
        const char *text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0", {0x00}},           {"00x1F", {0x1F, 0x00}},
        {"300", {0x2C, 0x01}},   {"0xABC", {0xBC, 0x0A}},
        {"0Xabc", {0xBC, 0x0A}}, {"0x1Fzz", {0x1F, 0x00}},
        {"255", {0xFF, 0x00}},   {"18446744073709551615", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
    };
    // "0x1Fzz" shows that parsing stops at the first character that is no digit, and "00x1F" that
    // a second leading zero still reads as hexadecimal.
    for (const Case &c : cases)
    {
        uint32_t count = 0;
        uint8_t *bytes = GraphCameraUtil::numString2binary(c.text, &count);
        ASSERT_NE(nullptr, bytes) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count), c.bytes) << c.text;
        // The caller owns the returned array and releases it through the matching free function,
        // not with delete.
        ka_cipr_free(bytes, "test");
    }
    // The last text is one past the largest 64-bit value, which the table above still accepts. The
    // count pointer may be left out.
    for (const char *refused : {"", "x1F", "-1", "18446744073709551616"})
        EXPECT_EQ(nullptr, GraphCameraUtil::numString2binary(refused)) << refused;
}

/*
 * Checks the GraphCameraUtil port helpers against a small hand-built camera graph: peer lookup,
 * attribute fallback, format and line-size derivation, uids, execution-context edges and names.
 * The tests take their nodes, such as isaOut and postIn, from the CameraGraph fixture, and gtest
 * constructs a new fixture object for each test. Within a test the graph is changed step by step,
 * so later expectations rest on earlier addValue and Set calls and the statements cannot be
 * reordered freely. Failures are pinned as exact negative codes, so a change of code counts as a
 * change of behaviour. InfoOf gathers the many outputs of GetPortFormatInfo into one value for the
 * format tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "camera_graph_fixture.h"
#include "graph/gqmz_formats.h"
#include "graph/gqmz_utils.h"

using namespace GQMZ;
using namespace graph_test;

namespace
{
using Ports = CameraGraph;

// Holds the status and all outputs of one GetPortFormatInfo call, so that a test can compare them
// side by side.
struct FormatInfo
{
    int32_t status = 0;
    // Neither 0 nor 1, so an expectation on the flag passes only if the call really wrote it.
    int32_t enabled = -7;
    uint32_t uid = 0, width = 0, height = 0, fourcc = 0, bpl = 0, bpp = 0;
};

// Starts from a fresh FormatInfo on each call, so no output of an earlier query can leak into the
// next one. The null port is passed through as it is, which the refusal test relies on.
FormatInfo InfoOf(IGraphConfig *port)
{
    FormatInfo info;
    info.status = GraphCameraUtil::GetPortFormatInfo(port, info.enabled, info.uid, info.width, info.height, info.fourcc,
                                                     info.bpl, info.bpp);
    return info;
}
} // namespace

// Two codes are kept apart: -32 for null arguments and for a peer that is absent or cannot be
// found, -64 for a port that exists but is private or disabled.
TEST_F(Ports, PeerFollowsThePeerPathAndRefusesDisabledPrivateOrBrokenPorts)
{
    IGraphConfig *peer = nullptr;
    ASSERT_EQ(0, GraphCameraUtil::GetPortPeer(isaOut, &peer));
    EXPECT_EQ(postIn, peer);
    EXPECT_EQ(-32, GraphCameraUtil::GetPortPeer(nullptr, &peer));
    EXPECT_EQ(-32, GraphCameraUtil::GetPortPeer(isaOut, nullptr));

    // Must come after the lookup from isaOut above, which expects an unmarked postIn as its
    // result. From here on postIn itself is the port being asked.
    postIn->addValue(UID_PRIVATE, 1);
    EXPECT_EQ(-64, GraphCameraUtil::GetPortPeer(postIn, &peer));
    isaIn->addValue(UID_ENABLED, 0);
    EXPECT_EQ(-64, GraphCameraUtil::GetPortPeer(isaIn, &peer));
    // No peer text, and a peer text naming nothing.
    EXPECT_EQ(-32, GraphCameraUtil::GetPortPeer(csiOut, &peer));
    // The owner cam_csi exists and only the port half of the text does not, so the lookup has to
    // fail on the second part of the "owner:port" path.
    EXPECT_EQ(-32, GraphCameraUtil::GetPortPeer(Port(csi, "cam_csi_dangling", 1, 2, "cam_csi:nothing_here"), &peer));
}

// postIn has no width or format of its own and the values come from isaOut. The result is -64 when
// neither side has the attribute, as with the line size here, or when there is no peer to ask, as
// with csiOut.
TEST_F(Ports, PortValuesFallBackToThePeer)
{
    int32_t width = 0;
    ASSERT_EQ(0, GraphCameraUtil::GetPortIntValue(postIn, UID_WIDTH, width));
    EXPECT_EQ(1920, width);
    std::string format;
    ASSERT_EQ(0, GraphCameraUtil::GetPortStrValue(postIn, UID_FORMAT, format));
    EXPECT_EQ("YUV420_10_SP", format);
    EXPECT_EQ(-64, GraphCameraUtil::GetPortIntValue(postIn, UID_BPL, width));
    EXPECT_EQ(-64, GraphCameraUtil::GetPortIntValue(csiOut, UID_WIDTH, width));
}

// The port passed in only selects the link: setting isaIn changes sensorOut at the other end and
// leaves isaIn without a format. Text gives "missing" for an absent attribute, which is how the
// untouched side is proved.
TEST_F(Ports, SetPortFormatWritesThePeerOnly)
{
    // The sensor output offers BGGR_10 through its options list.
    GraphConfigNode *options = AddNode(sensorOut, UID_OPTIONS);
    // The list states which attribute it governs by storing that attribute's key as an integer.
    // The option below then gives one value allowed for it.
    options->addValue(UID_ATTRIBUTE, static_cast<int32_t>(UID_FORMAT));
    GraphConfigNode *option = AddNode(options, UID_NODE);
    option->addValue(UID_VALUE, std::string("BGGR_10"));
    AddNode(option, UID_APPLY);
    ASSERT_EQ(0, GraphCameraUtil::SetPortFormat(isaIn, "BGGR_10"));
    EXPECT_EQ("BGGR_10", Text(sensorOut, UID_FORMAT));
    EXPECT_EQ("missing", Text(isaIn, UID_FORMAT));
    // Neither a peer without a format attribute nor a value no options list offers is changed.
    EXPECT_EQ(0, GraphCameraUtil::SetPortFormat(isaOut, "NV12"));
    EXPECT_EQ("missing", Text(postIn, UID_FORMAT));
    EXPECT_EQ(0, GraphCameraUtil::SetPortFormat(isaIn, "NV12"));
    // The value from the first call survives although the second call also returned 0. A zero
    // status therefore does not prove that the format was taken; a caller who needs to know must
    // read it back.
    EXPECT_EQ("BGGR_10", Text(sensorOut, UID_FORMAT));
    // Without a peer there is nothing to write to, and this case does give an error.
    EXPECT_EQ(-8, GraphCameraUtil::SetPortFormat(csiOut, "NV12"));
}

TEST_F(Ports, DirectionsKindsAndExecutionContextIds)
{
    EXPECT_EQ(1, GraphCameraUtil::GetPortDirection(isaOut));
    EXPECT_EQ(0, GraphCameraUtil::GetPortDirection(isaIn));
    // A port with no direction attribute. It reads as 0, the same as a real input, so the log line
    // is the only sign that the default was used.
    GraphConfigNode *bare = AddNamedNode(isa, "cam_isa_bare", "port");
    std::string log = CaptureLog([&] { EXPECT_EQ(0, GraphCameraUtil::GetPortDirection(bare)); });
    EXPECT_NE(std::string::npos, log.find("Failed to retrieve port direction, default to input"));

    EXPECT_EQ("statistics", GraphCameraUtil::GetPortContentType(isaStats));
    EXPECT_EQ("pixel_data", GraphCameraUtil::GetPortContentType(isaOut));
    EXPECT_TRUE(GraphCameraUtil::IsSinkNode(preview));
    EXPECT_FALSE(GraphCameraUtil::IsSinkNode(isaOut));

    EXPECT_EQ(1, GraphCameraUtil::GetPortExecCtxId(postOut, UID_EXEC_CTX_ID));
    EXPECT_EQ(0, GraphCameraUtil::GetPortStreamId(postOut));
    // A sink answers for itself; a source without ids gives -1.
    EXPECT_EQ(0, GraphCameraUtil::GetPortExecCtxId(preview, UID_STREAM_ID));
    // Missing ids and a null port both give -1, so the result alone cannot tell the two apart.
    // Zero is a valid id, as the stream of postOut shows.
    EXPECT_EQ(-1, GraphCameraUtil::GetPortExecCtxId(sensorOut, UID_EXEC_CTX_ID));
    EXPECT_EQ(-1, GraphCameraUtil::GetPortExecCtxId(nullptr, UID_EXEC_CTX_ID));
    EXPECT_EQ(-1, GraphCameraUtil::GetPortStreamId(sensorOut));

    EXPECT_EQ(isaStats, GraphCameraUtil::GetPortById(isa, 2));
    EXPECT_EQ(nullptr, GraphCameraUtil::GetPortById(isa, 9));
    EXPECT_EQ(nullptr, GraphCameraUtil::GetPortById(nullptr, 0));
}

// The expected uid is the group id shifted left by 16 bits, plus a 16-bit tag chosen by the group,
// plus the port id. For group 3 on "gpu" that is 0x30000 + 0x4558 = 0x34558, and port 2 gives
// 0x3455A. Simulation "true" wins over the subsystem, and a near miss such as "gpus" gets the same
// tag as no subsystem at all.
TEST_F(Ports, TerminalUidsCarryTheProgramGroupTag)
{
    struct Case
    {
        const char *simulation;
        const char *subsystem;
        int32_t pgId;
        int32_t portId;
        uint32_t pgUid;
        uint32_t portUid;
    } cases[] = {
        {nullptr, "gpu", 3, 2, 0x00034558, 0x0003455A},
        {"true", "gpu", 3, 2, 0x00034153, 0x00034155},
        {"false", nullptr, 7, 1, 0x00074730, 0x00074731},
        {nullptr, "gpus", 1, 0, 0x00014730, 0x00014730},
        {nullptr, nullptr, -1, 4, 0, 4},
    };
    // A null text or a negative group id in a row means that the attribute is left out, not that
    // it is stored empty. The last row uses this: with no group id the group uid is 0 and the port
    // uid is the bare port id, 4.
    for (const Case &c : cases)
    {
        GraphConfigNode group;
        group.addValue(UID_TYPE, std::string("program_group"));
        if (c.simulation != nullptr)
            group.addValue(UID_SIMULATION, std::string(c.simulation));
        if (c.subsystem != nullptr)
            group.addValue(UID_SUBSYSTEM, std::string(c.subsystem));
        if (c.pgId >= 0)
            group.addValue(UID_PG_ID, c.pgId);
        GraphConfigNode *port = AddNode(&group, UID_PORT);
        port->addValue(UID_ID, c.portId);
        // Started at 1 because one row expects 0; a call that forgot to write the group uid would
        // otherwise pass.
        uint32_t pgUid = 1, portUid = 1;
        ASSERT_EQ(0, GraphCameraUtil::GetPortUid(port, pgUid, portUid));
        EXPECT_EQ(c.pgUid, pgUid) << c.pgId;
        EXPECT_EQ(c.portUid, portUid) << c.pgId;
    }
    uint32_t pgUid = 0, portUid = 0;
    EXPECT_EQ(-32, GraphCameraUtil::GetPortUid(nullptr, pgUid, portUid));
    // Has an id but no parent, so no group can be found to build the uid from.
    GraphConfigNode lonely;
    lonely.addValue(UID_ID, 1);
    EXPECT_EQ(-32, GraphCameraUtil::GetPortUid(&lonely, pgUid, portUid));
    EXPECT_EQ(-32, GraphCameraUtil::GetPortUid(AddNamedNode(isa, "cam_isa_noid", "port"), pgUid, portUid));
}

// A port is an edge when the link leaves its execution context. At first isa is in context 0 and
// post in context 1, so both ends of the link between them are edges. A link whose other end has
// no context, or does not exist, is not counted.
TEST_F(Ports, ExecutionContextEdges)
{
    EXPECT_TRUE(GraphCameraUtil::IsExecCtxEdgePort(isaOut));
    EXPECT_TRUE(GraphCameraUtil::IsExecCtxEdgePort(postIn));
    EXPECT_TRUE(GraphCameraUtil::IsExecCtxEdgePort(postOut));
    // The sensor carries no ids, so its peer cannot be placed.
    EXPECT_FALSE(GraphCameraUtil::IsExecCtxEdgePort(isaIn));
    EXPECT_FALSE(GraphCameraUtil::IsExecCtxEdgePort(csiOut));

    // Both groups in one context: the link between them is inside it.
    Set(post, UID_EXEC_CTX_ID, 0);
    EXPECT_FALSE(GraphCameraUtil::IsExecCtxEdgePort(isaOut));
    EXPECT_FALSE(GraphCameraUtil::IsExecCtxEdgePort(postIn));
    // postOut is an edge before and after the move, so its answer does not depend on the link
    // between isa and post.
    EXPECT_TRUE(GraphCameraUtil::IsExecCtxEdgePort(postOut));
    // An input fed by hardware of the same context still starts it.
    csi->addValue(UID_EXEC_CTX_ID, 0);
    // Only this side names the other; csiOut still has no peer text. The edge check on the input
    // thus has to work from the input's own peer path.
    GraphConfigNode *fromCsi = Port(isa, "cam_isa_from_csi", 0, 3, "cam_csi:cam_csi_out");
    EXPECT_TRUE(GraphCameraUtil::IsExecCtxEdgePort(fromCsi));
}

TEST_F(Ports, NamesForMessages)
{
    EXPECT_EQ("port[cam_isa:cam_isa_out]", GraphCameraUtil::GetNodeName(isaOut));
    EXPECT_EQ("kernel[cam_isa:cam_k1]", GraphCameraUtil::GetNodeName(kernel1));
    EXPECT_EQ("program_group[cam_isa]", GraphCameraUtil::GetNodeName(isa));
    // Only the prefix is pinned for a node without a name; the text after the bracket is left
    // open.
    EXPECT_EQ(0u, GraphCameraUtil::GetNodeName(AddNode(isa, UID_OUTPUT)).find("NODE["));
    EXPECT_EQ("cam_isa:cam_isa_out", GraphCameraUtil::GetPortFullName(isaOut));
    // Neither the node nor its parent has a name, and each missing half is replaced by NA instead
    // of failing. GetPortNames below is stricter and returns -2 for an unnamed node.
    EXPECT_EQ("NA:NA", GraphCameraUtil::GetFullName(AddNode(AddNode(root.get(), UID_INPUT), UID_OUTPUT)));

    std::string ancestorName, portName;
    ASSERT_EQ(0, GraphCameraUtil::GetPortNames(isaOut, ancestorName, portName));
    EXPECT_EQ("cam_isa", ancestorName);
    EXPECT_EQ("cam_isa_out", portName);
    EXPECT_EQ(-2, GraphCameraUtil::GetPortNames(AddNode(isa, UID_OUTPUT), ancestorName, portName));
}

// Values are read in the order width, height, left, top, right, bottom. With top absent the first
// three are already written when the call returns -64, so outputs can be partly filled after a
// failure.
TEST_F(Ports, DimensionsStopAtTheFirstMissingValue)
{
    GraphConfigNode node;
    node.addValue(UID_WIDTH, 640);
    node.addValue(UID_HEIGHT, 480);
    node.addValue(UID_LEFT, 4);
    // The -5 marks outputs that must stay untouched: r still holds it after the call stops at the
    // missing top.
    int32_t w = 0, h = 0, l = 0, t = -5, r = -5, b = -5;
    EXPECT_EQ(0, GraphCameraUtil::GetDimensions(&node, &w, &h));
    std::string log =
        CaptureLog([&] { EXPECT_EQ(-64, GraphCameraUtil::GetDimensions(&node, &w, &h, &l, &t, &r, &b)); });
    EXPECT_NE(std::string::npos, log.find("Error: Couldn't get top crop"));
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    EXPECT_EQ(4, l);
    EXPECT_EQ(-5, r);
    // A null output is skipped, so a caller can ask for the left crop alone.
    EXPECT_EQ(0, GraphCameraUtil::GetDimensions(&node, nullptr, nullptr, &l));
    EXPECT_EQ(-32, GraphCameraUtil::GetDimensions(nullptr, &w, &h));

    int32_t first = 0, second = 0;
    node.addValue(UID_H_FACTOR, 2);
    // One factor is not enough: both must be present, or the call gives -2.
    EXPECT_EQ(-2, GraphCameraUtil::GetBinningFactors(&node, first, second));
    node.addValue(UID_V_FACTOR, 3);
    ASSERT_EQ(0, GraphCameraUtil::GetBinningFactors(&node, first, second));
    EXPECT_EQ(2, first);
    EXPECT_EQ(3, second);
    EXPECT_EQ(-2, GraphCameraUtil::GetScalingRatios(&node, first, second));
    node.addValue(UID_NUM_FACTOR, 1);
    node.addValue(UID_DENOM_FACTOR, 4);
    ASSERT_EQ(0, GraphCameraUtil::GetScalingRatios(&node, first, second));
    EXPECT_EQ(4, second);
    EXPECT_EQ(-32, GraphCameraUtil::GetScalingRatios(nullptr, first, second));
}

// The uid comes from the port asked, while size and format may come from its peer. For isaOut the
// line size is 1920 pixels at two bytes each, 3840. For postIn the uid is built from its own group
// 5 and port 0, although its width is that of isaOut.
TEST_F(Ports, FormatInfoOfAPortAndOfItsPeer)
{
    FormatInfo own = InfoOf(isaOut);
    ASSERT_EQ(0, own.status);
    EXPECT_EQ(1, own.enabled);
    EXPECT_EQ(0x00034731u, own.uid);
    EXPECT_EQ(1920u, own.width);
    EXPECT_EQ(1080u, own.height);
    EXPECT_EQ(ka_qmz_fourcc("P010"), own.fourcc);
    EXPECT_EQ(3840u, own.bpl);
    EXPECT_EQ(24u, own.bpp);

    // The input carries nothing of its own: its peer's size and format stand in.
    FormatInfo fromPeer = InfoOf(postIn);
    ASSERT_EQ(0, fromPeer.status);
    EXPECT_EQ(0x00054730u, fromPeer.uid);
    EXPECT_EQ(1920u, fromPeer.width);
    EXPECT_EQ(ka_qmz_fourcc("P010"), fromPeer.fourcc);

    // A line size set on the port replaces the computed 3840.
    postIn->addValue(UID_BPL, 4096);
    EXPECT_EQ(4096u, InfoOf(postIn).bpl);
}

TEST_F(Ports, FormatInfoFallbacksAndRefusals)
{
    // Each row rewrites the format of the 1920-wide isaOut. The ten-bit raw row takes two bytes a
    // pixel, hence 3840; the NV12 rows take one byte a pixel in the first plane, hence 1920. An
    // unknown format is no error: the status stays 0.
    struct Case
    {
        const char *format;
        uint32_t fourcc;
        uint32_t bpl;
    } cases[] = {
        {"GRBG_10", ka_qmz_fourcc("GR10"), 3840},
        // Not a table name: the text's FourCC finds the row.
        {"NV12", ka_qmz_fourcc("NV12"), 1920},
        // Neither name nor FourCC: the default row.
        {"XYZ", ka_qmz_fourcc("NV12"), 1920},
        {"", ka_qmz_fourcc("NV12"), 1920},
    };
    for (const Case &c : cases)
    {
        Set(isaOut, UID_FORMAT, std::string(c.format));
        FormatInfo info;
        std::string log = CaptureLog([&] { info = InfoOf(isaOut); });
        ASSERT_EQ(0, info.status) << c.format;
        EXPECT_EQ(c.fourcc, info.fourcc) << c.format;
        EXPECT_EQ(c.bpl, info.bpl) << c.format;
        // The warning is required only for the unknown name; what the empty text logs is not
        // checked.
        if (std::string(c.format) == "XYZ")
        {
            EXPECT_NE(std::string::npos, log.find("Try defaulting to YUV420_8_SP(NV12)"));
        }
    }

    // A disabled port gives its flag and uid only.
    FormatInfo disabled;
    // A marker that must survive the call. InfoOf starts from zero and could not show that width
    // was left alone, so the function is called directly here.
    disabled.width = 77;
    isaStats->addValue(UID_ENABLED, 0);
    disabled.status = GraphCameraUtil::GetPortFormatInfo(isaStats, disabled.enabled, disabled.uid, disabled.width,
                                                         disabled.height, disabled.fourcc, disabled.bpl, disabled.bpp);
    EXPECT_EQ(0, disabled.status);
    EXPECT_EQ(0, disabled.enabled);
    EXPECT_EQ(0x00034732u, disabled.uid);
    EXPECT_EQ(77u, disabled.width);

    // A private port needs no size or format.
    GraphConfigNode *privatePort = Port(isa, "cam_isa_private", 1, 4, "");
    privatePort->addValue(UID_PRIVATE, 1);
    privatePort->addValue(UID_BPL, 512);
    FormatInfo priv = InfoOf(privatePort);
    EXPECT_EQ(0, priv.status);
    EXPECT_EQ(512u, priv.bpl);
    // Same port, still without size, format or peer. Taking the private mark away is enough to
    // turn success into -2.
    Set(privatePort, UID_PRIVATE, 0);
    EXPECT_EQ(-2, InfoOf(privatePort).status);

    // Negative values from the settings are refused.
    Set(isaOut, UID_WIDTH, -1920);
    EXPECT_EQ(-2, InfoOf(isaOut).status);
    // Put back so that the next refusal can come only from the negative line size.
    Set(isaOut, UID_WIDTH, 1920);
    isaOut->addValue(UID_BPL, -4);
    EXPECT_EQ(-2, InfoOf(isaOut).status);
    isaIn->addValue(UID_ENABLED, -1);
    EXPECT_EQ(-2, InfoOf(isaIn).status);
    EXPECT_EQ(-32, InfoOf(nullptr).status);

    int32_t enabled = 0;
    uint32_t uid = 0;
    // The same kind of port without an id gave -32 from GetPortUid; this wrapper reports -64
    // instead.
    EXPECT_EQ(-64, GraphCameraUtil::GetPortEnabledAndUid(AddNamedNode(isa, "cam_isa_noid", "port"), enabled, uid));
}

// The line size is returned in 32 unsigned bits, so the product must be checked before it is
// narrowed. Here 2147483647 * 6 = 12884901882, well above the limit of 4294967295.
TEST_F(Ports, FormatInfoRefusesAWidthWhoseLineDoesNotFit)
{
    // Six bytes a pixel: the line of the widest 32-bit width needs more than 32 bits.
    Set(isaOut, UID_FORMAT, std::string("YUV420_10_V"));
    Set(isaOut, UID_WIDTH, 2147483647);
    FormatInfo info;
    std::string log = CaptureLog([&] { info = InfoOf(isaOut); });
    EXPECT_EQ(-2, info.status) << log;
    // A settings value does not make such a width usable.
    isaOut->addValue(UID_BPL, 4096);
    EXPECT_EQ(-2, InfoOf(isaOut).status);

    // The same width fits a line of one byte a pixel.
    Set(isaOut, UID_FORMAT, std::string("YUV420_8_SP"));
    // The explicit line size must go, or it would be returned in place of the computed one that
    // this case is about.
    isaOut->items.erase(UID_BPL);
    FormatInfo narrow = InfoOf(isaOut);
    EXPECT_EQ(0, narrow.status);
    // The odd width is rounded up by one. The result is one more than a signed 32-bit integer can
    // hold, so the computation has to be done in a wider or unsigned type.
    EXPECT_EQ(2147483648u, narrow.bpl);
}

// The peer's format wins over the port's own, and this holds in both directions once isaOut and
// postIn carry different names.
TEST_F(Ports, FormatNamePrefersThePeer)
{
    EXPECT_EQ("YUV420_10_SP", GraphCameraUtil::GetPortFormatName(postIn));
    // The peer has none: the peer's own peer, the port itself, answers.
    EXPECT_EQ("YUV420_10_SP", GraphCameraUtil::GetPortFormatName(isaOut));
    postIn->addValue(UID_FORMAT, std::string("YUV420_8_SP"));
    EXPECT_EQ("YUV420_10_SP", GraphCameraUtil::GetPortFormatName(postIn));
    EXPECT_EQ("YUV420_8_SP", GraphCameraUtil::GetPortFormatName(isaOut));
    // A name that is not in the table comes back as the default row's name, not as the raw text.
    Set(postIn, UID_FORMAT, std::string("XYZ"));
    EXPECT_EQ("YUV420_8_SP", GraphCameraUtil::GetPortFormatName(isaOut));

    EXPECT_EQ("", GraphCameraUtil::GetPortFormatName(isaStats));
    // The disabled flag is decisive: isaOut still has a format, and so does its peer, yet the name
    // is empty.
    isaOut->addValue(UID_ENABLED, 0);
    EXPECT_EQ("", GraphCameraUtil::GetPortFormatName(isaOut));
}

TEST_F(Ports, DescriptorReadsThePortOrItsPeer)
{
    PortDescriptor own;
    ASSERT_EQ(0, GraphCameraUtil::GetPortDescriptor(isaOut, own));
    EXPECT_EQ("cam_isa_out", own.portName);
    EXPECT_EQ("cam_isa", own.ancestorName);
    EXPECT_EQ(1u, own.direction);
    EXPECT_EQ(1u, own.enabled);
    EXPECT_EQ(0x00034731u, own.uid);
    EXPECT_EQ(1920u, own.width);
    EXPECT_EQ(1080u, own.height);
    EXPECT_EQ("YUV420_10_SP", own.formatName);

    PortDescriptor fromPeer;
    // isaIn is described with the width and format of sensorOut, the other end of its link.
    ASSERT_EQ(0, GraphCameraUtil::GetPortDescriptor(isaIn, fromPeer));
    EXPECT_EQ(4208u, fromPeer.width);
    EXPECT_EQ("GRBG_10", fromPeer.formatName);

    PortDescriptor broken;
    EXPECT_EQ(-8, GraphCameraUtil::GetPortDescriptor(isaStats, broken));
    EXPECT_EQ(-8, GraphCameraUtil::GetPortDescriptor(AddNamedNode(isa, "cam_isa_nodir", "port"), broken));
    // The negative height sits on the peer, so values borrowed through the link are checked like
    // the port's own.
    Set(sensorOut, UID_HEIGHT, -3120);
    EXPECT_EQ(-2, GraphCameraUtil::GetPortDescriptor(isaIn, broken));

    // This port gave -8 above while enabled. Disabled, it succeeds, because size and format are
    // then not required.
    isaStats->addValue(UID_ENABLED, 0);
    PortDescriptor disabled;
    ASSERT_EQ(0, GraphCameraUtil::GetPortDescriptor(isaStats, disabled));
    EXPECT_EQ(0u, disabled.enabled);
    EXPECT_EQ(0u, disabled.width);
}

TEST_F(Ports, SensorTypeOfTheFirstSource)
{
    std::string type;
    ASSERT_EQ(0, GraphCameraUtil::GetSensorType(isaOut, type));
    EXPECT_EQ("raw_bayer", type);
    GraphConfigNode empty;
    EXPECT_EQ(-64, GraphCameraUtil::GetSensorType(&empty, type));
    // The output is overwritten with "NONE" even on failure, so a caller cannot keep an earlier
    // type in the same variable.
    EXPECT_EQ("NONE", type);
    EXPECT_EQ(-32, GraphCameraUtil::GetSensorType(nullptr, type));
}

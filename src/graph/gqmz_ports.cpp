/*
 * Answers questions about a port of the graph: its ids, format, size, direction and names, and
 * whether it lies on the edge of an execution context. Several readers fall back from the port to
 * its peer, because one end of a connection may carry an attribute for both. GetPortFormatInfo
 * builds on GetPortEnabledAndUid, which builds on GetPortUid, while GetPortDescriptor gathers
 * similar data under its own peer rule. Format names are resolved through the format table, which
 * is initialised ahead of the lookups. Status results are ka_err_none or a negated ka_err code.
 */
#include <string>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_formats.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_utils.h"

namespace GQMZ
{
namespace
{
constexpr const char *kUsingPeer = "Using the peer's attribute value";

// Gives log lines a printable name even for a null or unnamed node, so callers can pass a port
// they have not checked.
std::string nameOf(IGraphConfig *node)
{
    std::string name;
    if (node == nullptr || node->getValue(UID_NAME, name) != ka_err_none)
        return "NA";
    return name;
}

// The first four characters as a FourCC, first character most significant, shorter texts padded with zeros.
uint32_t fourccOfText(const std::string &text)
{
    uint32_t fourcc = 0;
    for (size_t index = 0; index < 4; ++index)
    {
        // Going through uint8_t keeps a character above 0x7F from sign-extending into the bytes
        // already collected. "NV12" gives 0x4E563132 and the short text "AB" gives 0x41420000.
        uint8_t character = index < text.size() ? static_cast<uint8_t>(text[index]) : 0;
        fourcc = fourcc << 8 | character;
    }
    return fourcc;
}

// Reads the attribute from the port and, failing that, from its peer. A null port, a port without
// a peer and a value missing on both ends all give -ka_err_unsupported, so callers can't tell
// these cases apart.
template <typename Value> int32_t portValue(IGraphConfig *port, ItemUID key, Value &value)
{
    if (port == nullptr)
        return -ka_err_unsupported;
    if (port->getValue(key, value) == ka_err_none)
        return ka_err_none;
    IGraphConfig *peer = nullptr;
    // The short-circuit keeps peer from being dereferenced before GetPortPeer has reported
    // success.
    if (GraphCameraUtil::GetPortPeer(port, &peer) == ka_err_none && peer->getValue(key, value) == ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, kUsingPeer);
        return ka_err_none;
    }
    return -ka_err_unsupported;
}
} // namespace

int32_t GraphCameraUtil::GetPortIntValue(IGraphConfig *port, ItemUID key, int32_t &value)
{
    return portValue(port, key, value);
}

int32_t GraphCameraUtil::GetPortStrValue(IGraphConfig *port, ItemUID key, std::string &value)
{
    return portValue(port, key, value);
}

// Writes the format to the peer, not to the port itself. GetPortFormatName asks the peer first as
// well, so both work on the same end of the connection.
int32_t GraphCameraUtil::SetPortFormat(IGraphConfig *port, const std::string &format)
{
    IGraphConfig *peer = nullptr;
    if (GetPortPeer(port, &peer) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "couldn't find peer for %s", nameOf(port).c_str());
        return -ka_err_corrupted;
    }
    int32_t status = peer->setValue(UID_FORMAT, format);
    // A setValue that answers unsupported is passed to the caller as success and without a log;
    // other errors are logged and returned.
    if (status == -ka_err_unsupported)
        return ka_err_none;
    if (status != ka_err_none)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Couldn't set format %s for %s", format.c_str(),
                   nameOf(port).c_str());
    return status;
}

int32_t GraphCameraUtil::GetPortDirection(IGraphConfig *port)
{
    int32_t direction = 0;
    // 0 stands for input, so a null port or a missing attribute makes the port look like an input.
    // A caller that must notice the failure has to read UID_DIRECTION itself, as GetPortDescriptor
    // does.
    if (port == nullptr || port->getValue(UID_DIRECTION, direction) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to retrieve port direction, default to input");
        return 0;
    }
    return direction;
}

// A null node or one whose type can't be read gives the same false as a node of another type; only
// the log tells them apart.
bool GraphCameraUtil::IsSinkNode(IGraphConfig *node)
{
    std::string type;
    if (node == nullptr || node->getValue(UID_TYPE, type) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to retrieve port(%s) type, default to input",
                   nameOf(node).c_str());
        return false;
    }
    return type == "sink";
}

// Returns the id stored under the given key, or -1 on failure. Callers here test for a value below
// 0, so a valid id has to be 0 or more.
int32_t GraphCameraUtil::GetPortExecCtxId(IGraphConfig *port, ItemUID key)
{
    if (port == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid Node, cannot get the port execCtx id");
        return -1;
    }
    std::string type;
    if (port->getValue(UID_TYPE, type) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get Node Type");
        return -1;
    }
    IGraphConfig *owner = port;
    // A sink holds the id itself, while a port of another type takes it from its ancestor.
    if (type != "sink")
    {
        owner = port->getAncestor();
        if (owner == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get port's ancestor");
            return -1;
        }
    }
    int32_t id = -1;
    if (owner->getValue(key, id) != ka_err_none)
        return -1;
    return id;
}

int32_t GraphCameraUtil::GetPortStreamId(IGraphConfig *port)
{
    int32_t id = GetPortExecCtxId(port, UID_STREAM_ID);
    if (id < 0)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get %s for port %s", "stream_id", nameOf(port).c_str());
    return id;
}

// Derives the uid of the port and of its program group. Both outputs are written only on success.
int32_t GraphCameraUtil::GetPortUid(IGraphConfig *port, uint32_t &pgUid, uint32_t &portUid)
{
    if (port == nullptr)
        return -ka_err_argument;
    int32_t portId = 0;
    if (port->getValue(UID_ID, portId) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get port(%s) id", nameOf(port).c_str());
        return -ka_err_argument;
    }
    IGraphConfig *ancestor = port->getAncestor();
    if (ancestor == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get port ancestor");
        return -ka_err_argument;
    }
    int32_t pgId = 0;
    // An ancestor without a pg id is not an error: the port id alone becomes the uid, and pgUid is
    // 0.
    if (ancestor->getValue(UID_PG_ID, pgId) != ka_err_none)
    {
        pgUid = 0;
        portUid = static_cast<uint32_t>(portId);
        return ka_err_none;
    }
    std::string simulation;
    std::string subsystem;
    uint32_t tag = GQMZ_PG_TAG_PSYS;
    // Simulation is tested before the subsystem, so a group marked both ways gets the simulation
    // tag. With neither mark the PSYS tag stays.
    if (ancestor->getValue(UID_SIMULATION, simulation) == ka_err_none && simulation == "true")
        tag = GQMZ_PG_TAG_SIMULATION;
    else if (ancestor->getValue(UID_SUBSYSTEM, subsystem) == ka_err_none && subsystem == "gpu")
        tag = GQMZ_PG_TAG_GPU;
    // The pg id moves up by 16 bits and the tag is merged in below it; the port id is then added.
    // Pg id 3 and port id 5 give 0x30000 | tag for the group and that value plus 5 for the port.
    // Tag plus port id has to stay below 0x10000, or the sum would carry into the pg id.
    pgUid = static_cast<uint32_t>(pgId) << 16 | tag;
    portUid = pgUid + static_cast<uint32_t>(portId);
    return ka_err_none;
}

IGraphConfig *GraphCameraUtil::GetPortById(IGraphConfig *node, int32_t id)
{
    if (node == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Couldn't get port. Node is NULL");
        return nullptr;
    }
    // The iterator is local and remembers its place, so repeated IterateByType calls step through
    // the ports. A port without a readable id is passed over, and if ids repeat the first port
    // wins.
    NodeIterator ports(node);
    for (IGraphConfig *port = ports.IterateByType(UID_PORT); port != nullptr; port = ports.IterateByType(UID_PORT))
    {
        int32_t portId = 0;
        if (port->getValue(UID_ID, portId) == ka_err_none && portId == id)
            return port;
    }
    return nullptr;
}

// Compares the context id of this port with that of the node behind its peer. A lookup that fails
// answers false, as does a port for which GetPortPeer reports unsupported, the one such case that
// is not logged at this point.
bool GraphCameraUtil::IsExecCtxEdgePort(IGraphConfig *port)
{
    int32_t direction = GetPortDirection(port);
    IGraphConfig *peer = nullptr;
    int32_t status = GetPortPeer(port, &peer);
    if (status == -ka_err_unsupported)
        return false;
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to create fourcc info for source port");
        return false;
    }
    // The execution context id is preferred and the stream id is the fallback; the peer's ancestor
    // is read in the same order below.
    int32_t own = GetPortExecCtxId(port, UID_EXEC_CTX_ID);
    if (own < 0)
        own = GetPortExecCtxId(port, UID_STREAM_ID);
    if (own < 0)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get %s for port %s", "stream_id", nameOf(port).c_str());
        return false;
    }
    // For a sink peer these keep -1 and the empty text. As own is at least 0 by now, other != own
    // then holds, so an input facing a sink counts as an edge too.
    int32_t other = -1;
    std::string kind;
    bool peerIsSink = IsSinkNode(peer);
    if (!peerIsSink)
    {
        IGraphConfig *ancestor = peer->getAncestor();
        if (ancestor == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get peer's ancestor");
            return false;
        }
        if (ancestor->getValue(UID_EXEC_CTX_ID, other) != ka_err_none &&
            ancestor->getValue(UID_STREAM_ID, other) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get stream ID of peer PG %s",
                       nameOf(ancestor).c_str());
            return false;
        }
        ancestor->getValue(UID_TYPE, kind);
    }
    // An output is an edge if it feeds a sink or a different context. With id 2 on both sides, an
    // output towards a "hw" node is no edge, but an input fed by a "hw" or "source" node is, which
    // is why kind matters only for inputs.
    if (direction != 0)
        return peerIsSink || other != own;
    if (other != own)
        return true;
    return kind == "hw" || kind == "source";
}

// Both names are tried even if the first one fails, so the caller can log the one that was found.
// A null ancestor leaves ancestorName untouched and does not count as a failure, so a caller that
// needs the ancestor has to check it separately.
int32_t GraphCameraUtil::GetPortNames(IGraphConfig *port, std::string &ancestorName, std::string &portName)
{
    if (port == nullptr)
        return -ka_err_data;
    int32_t status = ka_err_none;
    IGraphConfig *ancestor = port->getAncestor();
    if (ancestor != nullptr && ancestor->getValue(UID_NAME, ancestorName) != ka_err_none)
        status = -ka_err_data;
    if (port->getValue(UID_NAME, portName) != ka_err_none)
        status = -ka_err_data;
    return status;
}

// Reads just the values for which the caller passes a pointer; a null pointer skips its entry. The
// first missing value ends the call, and those ahead of it in the table have then already been
// written.
int32_t GraphCameraUtil::GetDimensions(IGraphConfig *node, int32_t *width, int32_t *height, int32_t *left, int32_t *top,
                                       int32_t *right, int32_t *bottom)
{
    if (node == nullptr)
        return -ka_err_argument;
    struct Read
    {
        ItemUID key;
        int32_t *out;
        const char *message;
    };
    const Read reads[] = {
        {UID_WIDTH, width, "Error: Couldn't get width"},      {UID_HEIGHT, height, "Error: Couldn't get height"},
        {UID_LEFT, left, "Error: Couldn't get left crop"},    {UID_TOP, top, "Error: Couldn't get top crop"},
        {UID_RIGHT, right, "Error: Couldn't get right crop"}, {UID_BOTTOM, bottom, "Error: Couldn't get bottom crop"},
    };
    for (const Read &read : reads)
    {
        if (read.out != nullptr && node->getValue(read.key, *read.out) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s", read.message);
            return -ka_err_unsupported;
        }
    }
    return ka_err_none;
}

// The horizontal factor comes first, and a failure there leaves vertical untouched. The code from
// getValue is passed on unchanged, unlike in GetDimensions, which turns it into
// -ka_err_unsupported.
int32_t GraphCameraUtil::GetBinningFactors(IGraphConfig *node, int32_t &horizontal, int32_t &vertical)
{
    if (node == nullptr)
        return -ka_err_argument;
    int32_t status = node->getValue(UID_H_FACTOR, horizontal);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: Couldn't get horizontal binning factor");
        return status;
    }
    status = node->getValue(UID_V_FACTOR, vertical);
    if (status != ka_err_none)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: Couldn't get vertical binning factor");
    return status;
}

// Reads the numerator first and leaves the denominator alone if that fails. Values are handed out
// as read, so a caller that divides by the denominator has to rule out 0 itself.
int32_t GraphCameraUtil::GetScalingRatios(IGraphConfig *node, int32_t &numerator, int32_t &denominator)
{
    if (node == nullptr)
        return -ka_err_argument;
    int32_t status = node->getValue(UID_NUM_FACTOR, numerator);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: Couldn't get width scaling num ratio");
        return status;
    }
    status = node->getValue(UID_DENOM_FACTOR, denominator);
    if (status != ka_err_none)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: Couldn't get width scaling denom ratio");
    return status;
}

int32_t GraphCameraUtil::GetPortEnabledAndUid(IGraphConfig *port, int32_t &enabled, uint32_t &uid)
{
    if (port == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid parameter, could not get port format");
        return -ka_err_argument;
    }
    // A port counts as enabled when neither it nor its peer says otherwise. Setting 1 again after
    // a failed read keeps the default independent of what that read left in value.
    int32_t value = 1;
    if (GetPortIntValue(port, UID_ENABLED, value) != ka_err_none)
        value = 1;
    if (value < 0)
        return -ka_err_data;
    // Written ahead of the uid lookup, so enabled already holds its value when the call fails with
    // -ka_err_unsupported.
    enabled = value;
    uint32_t pgUid = 0;
    if (GetPortUid(port, pgUid, uid) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not get port uid");
        return -ka_err_unsupported;
    }
    return ka_err_none;
}

// Collects the frame layout of a port in steps that depend on each other: enabled state, size,
// format with the line length computed from the width, and last a line length from the settings.
// Gaps are noted in missing instead of failing at once, because a private port may have them.
int32_t GraphCameraUtil::GetPortFormatInfo(IGraphConfig *port, int32_t &enabled, uint32_t &uid, uint32_t &width,
                                           uint32_t &height, uint32_t &fourcc, uint32_t &bpl, uint32_t &bpp)
{
    if (port == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid parameter, could not get port format");
        return -ka_err_argument;
    }
    ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, "Getting port info for %s", GetNodeName(port).c_str());
    int32_t status = GetPortEnabledAndUid(port, enabled, uid);
    // A disabled port returns success here with only enabled and uid written, so callers have to
    // look at enabled before using the other outputs.
    if (status != ka_err_none || enabled == 0)
        return status;

    bool missing = false;
    struct SizeRead
    {
        ItemUID key;
        uint32_t &out;
        const char *message;
    };
    SizeRead sizes[] = {
        {UID_WIDTH, width, "Could not find port format info: width"},
        {UID_HEIGHT, height, "Could not find port format info: height"},
    };
    for (SizeRead &read : sizes)
    {
        int32_t value = 0;
        if (GetPortIntValue(port, read.key, value) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, "%s", read.message);
            missing = true;
            // The output keeps the caller's value, and the loop goes on so that a missing height
            // is logged as well as a missing width.
            continue;
        }
        // The cast below would turn a negative size into a huge unsigned one, so it is an error
        // even for a private port.
        if (value < 0)
            return -ka_err_data;
        read.out = static_cast<uint32_t>(value);
    }

    std::string formatText;
    if (GetPortStrValue(port, UID_FORMAT, formatText) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, "Could not find port format info. port: %s",
                   GetNodeName(port).c_str());
        missing = true;
    }
    else
    {
        ka_qmz_format_table_init();
        ka_qmz_format row{};
        // Three lookups follow one another: the name, the fourcc made from the text, and the
        // YUV420_8_SP record. The call fails only if the last is absent too. From here on row
        // describes the format really used, so an unknown text yields the default's fourcc and
        // bpp.
        if (ka_qmz_format_record_by_name(formatText.c_str(), &row) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                       "Error: Couldn't find format %s from the formats XML. Fallback to fourcc.", formatText.c_str());
            fourcc = fourccOfText(formatText);
            if (ka_qmz_format_by_fourcc(fourcc, &row) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                           "Error: Couldn't find  format by fourcc. Try defaulting to YUV420_8_SP(NV12)");
                if (ka_qmz_format_record_by_name("YUV420_8_SP", &row) != ka_err_none)
                {
                    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                               "Error: Couldn't find default format YUV420_8_SP from the formats XML.");
                    return -ka_err_corrupted;
                }
            }
        }
        fourcc = row.fourcc;
        bpp = row.bpp;
        // Relies on the width read in the loop above; if that was missing, the width the caller
        // passed in is used.
        bpl = ka_qmz_format_record_calc_bpl(&row, width);
        // Only a line beyond 32 bits gives 0 for a width above 0; the frame would not fit any buffer.
        if (bpl == 0 && width != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Width %u of %s gives no %s line that fits 32 bits", width,
                       GetNodeName(port).c_str(), row.name);
            return -ka_err_data;
        }
        ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, "bpl set to %d for %s", static_cast<int32_t>(bpl), row.name);
    }

    int32_t settingsBpl = 0;
    // A line length from the settings replaces the computed one, so 2048 wins over a computed
    // 1920. It also applies if no format was found.
    if (GetPortIntValue(port, UID_BPL, settingsBpl) == ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, "Overwriting bpl(%d) from settings %d", static_cast<int32_t>(bpl),
                   settingsBpl);
        if (settingsBpl < 0)
            return -ka_err_data;
        bpl = static_cast<uint32_t>(settingsBpl);
    }

    int32_t isPrivate = 0;
    // The private attribute is looked up only if something is missing, and only the value 1
    // excuses the gap. Outputs of the missing parts then still hold what the caller put there.
    if (missing && (GetPortIntValue(port, UID_PRIVATE, isPrivate) != ka_err_none || isPrivate != 1))
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Part of the port configuration is missing!");
        return -ka_err_data;
    }
    return ka_err_none;
}

// Resolves the format of a connection to the name in the format table. Failures give an empty
// string, so callers have to test for that.
std::string GraphCameraUtil::GetPortFormatName(IGraphConfig *port)
{
    IGraphConfig *peer = nullptr;
    if (GetPortPeer(port, &peer) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not find peer port - Fix your graph");
        return std::string();
    }
    ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, "port: %s, peer: %s", nameOf(port).c_str(), nameOf(peer).c_str());
    ka_qmz_format_table_init();
    std::string formatText;
    if (peer->getValue(UID_FORMAT, formatText) != ka_err_none)
    {
        IGraphConfig *back = nullptr;
        // The peer has no format of its own, so the lookup goes one step back along the connection
        // and asks the peer's peer.
        if (GetPortPeer(peer, &back) == ka_err_none && back->getValue(UID_FORMAT, formatText) == ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, kUsingPeer);
        }
        else
        {
            ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, "Could not find port format info. port: %s",
                       nameOf(peer).c_str());
            return std::string();
        }
    }
    ka_qmz_format row{};
    if (ka_qmz_format_record_by_name(formatText.c_str(), &row) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                   "Error: Couldn't find format %s from the formats XML.Try defaulting to YUV420_8_SP(NV12)",
                   formatText.c_str());
        if (ka_qmz_format_record_by_name("YUV420_8_SP", &row) != ka_err_none)
            return std::string();
    }
    ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, "Getting port info for %s, format %s", nameOf(port).c_str(), row.name);
    return row.name;
}

// Fills the descriptor in two stages: names, direction, enabled state and uid first, then size and
// format. An error before the first assignment leaves the descriptor untouched, while a later one
// leaves the first group set and the second as it was.
int32_t GraphCameraUtil::GetPortDescriptor(IGraphConfig *port, PortDescriptor &descriptor)
{
    if (port == nullptr)
        return -ka_err_argument;
    int32_t enabled = 1;
    // Asks the port alone, so unlike in GetPortEnabledAndUid a value set only on the peer has no
    // effect here.
    if (port->getValue(UID_ENABLED, enabled) != ka_err_none)
        enabled = 1;
    if (port->getAncestor() == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not get ancestor");
        return -ka_err_corrupted;
    }
    std::string ancestorName;
    std::string portName;
    if (GetPortNames(port, ancestorName, portName) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not get port(%s) and ancestor(%s)", portName.c_str(),
                   ancestorName.c_str());
        return -ka_err_corrupted;
    }
    int32_t direction = 0;
    if (port->getValue(UID_DIRECTION, direction) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not get port direction");
        return -ka_err_corrupted;
    }
    uint32_t pgUid = 0;
    uint32_t portUid = 0;
    if (GetPortUid(port, pgUid, portUid) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not get port uid");
        return -ka_err_corrupted;
    }
    descriptor.portName = portName;
    descriptor.ancestorName = ancestorName;
    descriptor.direction = static_cast<uint32_t>(direction);
    descriptor.enabled = static_cast<uint32_t>(enabled);
    descriptor.uid = portUid;
    // A disabled port needs no size or format, so their absence is no error and the descriptor
    // keeps its previous width, height and formatName.
    if (enabled == 0)
        return ka_err_none;

    // One node supplies all three values. If the port lacks a width, its height and format are
    // ignored as well and taken from the peer, so that the three describe the same frame.
    IGraphConfig *source = port;
    int32_t width = 0;
    if (port->getValue(UID_WIDTH, width) != ka_err_none)
    {
        if (GetPortPeer(port, &source) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not find peer port - Fix your graph");
            return -ka_err_corrupted;
        }
        if (source->getValue(UID_WIDTH, width) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not find port portDescriptor info: width (from peer)");
            return -ka_err_corrupted;
        }
    }
    int32_t height = 0;
    if (source->getValue(UID_HEIGHT, height) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not find port portDescriptor info: height");
        return -ka_err_corrupted;
    }
    std::string format;
    if (source->getValue(UID_FORMAT, format) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not find format for port %s", portName.c_str());
        return -ka_err_corrupted;
    }
    // The descriptor's sizes go on to size the port's buffers.
    if (width < 0 || height < 0)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Negative size %dx%d for port %s", width, height, portName.c_str());
        return -ka_err_data;
    }
    descriptor.width = static_cast<uint32_t>(width);
    descriptor.height = static_cast<uint32_t>(height);
    descriptor.formatName = format;
    return ka_err_none;
}

int32_t GraphCameraUtil::GetSensorType(IGraphConfig *graph, std::string &sensorType)
{
    if (graph == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Null pointer given");
        return -ka_err_argument;
    }
    // Set ahead of the search, so the caller has a defined text if the graph has no source. Only
    // the first source found is asked for its type.
    sensorType = "NONE";
    NodeIterator sources(graph->getRoot());
    IGraphConfig *source = sources.IterateByType(UID_SOURCE);
    if (source == nullptr || source->getValue(UID_SENSOR_TYPE, sensorType) != ka_err_none)
        return -ka_err_unsupported;
    return ka_err_none;
}

void GraphCameraUtil::Dump(IGraphConfig *node, int32_t level)
{
    GraphConfigNode::Dump(GraphConfigNode::FromInterface(node), level);
}

} // namespace GQMZ

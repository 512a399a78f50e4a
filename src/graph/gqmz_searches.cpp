/*
 * Walks a graph-configuration tree to find its sources, sinks, program groups, kernels and the
 * ports where one stream or execution context meets another, and also turns number texts into
 * bytes and writes override values into a graph. The searches step through nodes with
 * NodeIterator, put results into the caller's containers and report ka_err_none or a negative
 * code. Boundary questions follow one path: from a port to its peer, then to the peer's ancestor,
 * whose id is compared with the wanted one; getSubgraphPorts does this for the three public port
 * searches. Port lists are cleared there first, while the other lists, sets and maps are added to
 * as they stand. ApplyOverrides changes the tree, so results gathered before it may no longer
 * match.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_utils.h"

namespace GQMZ
{
namespace
{
// The status of the read is dropped, so a caller cannot tell a failed read from an empty text; a
// null node gives the empty text.
std::string textOf(IGraphConfig *node, ItemUID key)
{
    std::string text;
    if (node != nullptr)
        node->getValue(key, text);
    return text;
}

// Lets log lines print a port or peer without a null check of their own.
std::string keyText(IGraphConfig *node)
{
    return node != nullptr ? node->getKeyString() : std::string("NA");
}

// The whole text as a decimal 32-bit integer, optional sign and surrounding blanks allowed.
bool parseInt32(const std::string &text, int32_t &value)
{
    // value is written only when the whole text passes, so callers can keep a default in it. " 42
    // " gives 42, while "", "12px", "0x10" and "2147483648" are refused.
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    long long parsed = std::strtoll(begin, &end, 10);
    // end stays at begin when no digit was read, which covers empty and non-numeric text. Parsing
    // in 64 bits lets the range test see values just outside 32 bits before the cast below could
    // change them.
    if (end == begin || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// Any base other than 16 is treated as decimal.
bool isDigitOf(char character, int base)
{
    if (character >= '0' && character <= '9')
        return true;
    return base == 16 && ((character >= 'a' && character <= 'f') || (character >= 'A' && character <= 'F'));
}

// Call it only with characters isDigitOf accepted for base 16: the result is the distance from the
// start of kDigits, which has no meaning when strchr finds nothing. 'B' becomes 'b' and gives 11.
uint8_t hexValue(char character)
{
    static const char kDigits[] = "0123456789abcdef";
    char lower = (character >= 'A' && character <= 'F') ? static_cast<char>(character - 'A' + 'a') : character;
    return static_cast<uint8_t>(std::strchr(kDigits, lower) - kDigits);
}
} // namespace

// Starts from the root, so any node of the tree may be passed. The empty check looks at the whole
// list, entries from before the call included, so pass an empty list if the result is to speak for
// this graph alone.
int32_t GraphCameraUtil::GetActiveSources(IGraphConfig *graph, NodeList &sources)
{
    if (graph == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Null pointer given");
        return -ka_err_argument;
    }
    NodeIterator children(graph->getRoot());
    for (IGraphConfig *source = children.IterateByType(UID_SOURCE); source != nullptr;
         source = children.IterateByType(UID_SOURCE))
    {
        int32_t enabled = 1;
        // A source without a readable enabled value counts as active; only an explicit 0 leaves it
        // out.
        if (source->getValue(UID_ENABLED, enabled) != ka_err_none || enabled != 0)
            sources.push_back(source);
    }
    if (sources.empty())
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "ERROR: No active sources. Check that node with type source exists");
        return -ka_err_argument;
    }
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Found %lu active sources from the descriptor.",
               static_cast<unsigned long>(sources.size()));
    return ka_err_none;
}

// The filter is a substring test, so "video" accepts both "video0" and "my_video"; an empty filter
// takes every sink, named or not. Finding none gives -ka_err_unsupported, unlike the null graph's
// -ka_err_argument.
int32_t GraphCameraUtil::GetSinks(const std::string &filter, IGraphConfig *graph, NodeList &sinks)
{
    if (graph == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "given graph config handle is null");
        return -ka_err_argument;
    }
    NodeIterator children(graph->getRoot());
    for (IGraphConfig *sink = children.IterateByType(UID_SINK); sink != nullptr;
         sink = children.IterateByType(UID_SINK))
    {
        if (filter.empty())
        {
            sinks.push_back(sink);
            continue;
        }
        // A sink without a name cannot match a filter.
        std::string name;
        if (sink->getValue(UID_NAME, name) == ka_err_none && name.find(filter) != std::string::npos)
            sinks.push_back(sink);
    }
    if (sinks.empty())
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to find any sinks -check graph config file");
        return -ka_err_unsupported;
    }
    return ka_err_none;
}

// Searches from the node passed in, not from the root. A null graph is not reported separately: it
// skips the search and ends in the same log and -ka_err_data as an id without groups, provided the
// list came in empty.
int32_t GraphCameraUtil::GetProgramGroups(ItemUID idKey, int32_t idValue, IGraphConfig *graph, NodeList &programGroups)
{
    if (graph != nullptr)
    {
        NodeIterator children(graph);
        for (IGraphConfig *group = children.IterateByType(UID_PROGRAM_GROUP); group != nullptr;
             group = children.IterateByType(UID_PROGRAM_GROUP))
        {
            int32_t id = -1;
            // A group without the key gets id -1, so asking for idValue -1 also collects the
            // groups that have no such id.
            if (group->getValue(idKey, id) != ka_err_none)
                id = -1;
            if (id == idValue)
                programGroups.push_back(group);
        }
    }
    if (programGroups.empty())
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to find any PG's for %s id %d BUG(check graph config file)",
                   ItemUID::KeyToString(idKey), idValue);
        return -ka_err_data;
    }
    return ka_err_none;
}

// A node without kernels is no error: count is 0 and the result is ka_err_none. For a null node
// count is left as it was.
int32_t GraphCameraUtil::GetKernelCount(IGraphConfig *node, uint32_t &count)
{
    if (node == nullptr)
        return -ka_err_argument;
    count = 0;
    NodeIterator kernels(node);
    while (kernels.IterateByType(UID_KERNEL) != nullptr)
        ++count;
    return ka_err_none;
}

// Each output pointer may be null when the caller does not want that value. pal_uuid and id are
// mandatory when asked for and end the call with the read's status; the others fall back to a
// default. The reads run in the order metadata, optional values, uuid, id, sink port, so after an
// error the later outputs have not been written.
int32_t GraphCameraUtil::GetKernelIds(IGraphConfig *kernel, uint32_t *palUuid, int32_t *kernelId, int32_t *metadata,
                                      uint32_t metadataCount, int32_t *enabled, int32_t *rcb, int32_t *branchPoint,
                                      int32_t *sinkPort)
{
    if (kernel == nullptr)
        return -ka_err_argument;
    std::string text;
    // Absent metadata is accepted and leaves the array as the caller filled it, so defaults must
    // be set before the call.
    if (metadata != nullptr && kernel->getValue(UID_METADATA, text) == ka_err_none)
    {
        uint32_t index = 0;
        size_t start = 0;
        while (true)
        {
            size_t end = text.find(',', start);
            std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            int32_t value = 0;
            // The room is tested before the value is stored, so the array cannot be overrun. With
            // room for 4, "4,-1" sets the first two entries and leaves the other two; a fifth
            // value, an empty piece as in "1,,2" or a trailing comma fails the call, with the
            // values before it already stored.
            if (index >= metadataCount || !parseInt32(piece, value))
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid kernel metadata \"%s\" for %s (room for %u values)",
                           text.c_str(), GetNodeName(kernel).c_str(), metadataCount);
                return -ka_err_argument;
            }
            metadata[index++] = value;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    if (rcb != nullptr && kernel->getValue(UID_RCB, *rcb) != ka_err_none)
        *rcb = 0;
    if (branchPoint != nullptr && kernel->getValue(UID_BRANCH_POINT, *branchPoint) != ka_err_none)
        *branchPoint = 0;
    if (enabled != nullptr && kernel->getValue(UID_ENABLED, *enabled) != ka_err_none)
        *enabled = 1;
    if (palUuid != nullptr)
    {
        // The uuid is read as a signed 32-bit integer and then cast, so one above 2147483647 has
        // to appear in the graph as its negative counterpart.
        int32_t uuid = 0;
        int32_t status = kernel->getValue(UID_PAL_UUID, uuid);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "ERROR: Couldn't get pal_uuid");
            return status;
        }
        *palUuid = static_cast<uint32_t>(uuid);
    }
    if (kernelId != nullptr)
    {
        int32_t status = kernel->getValue(UID_ID, *kernelId);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Couldn't get kernel id");
            return status;
        }
    }
    if (sinkPort != nullptr && kernel->getValue(UID_SINK_PORT, *sinkPort) != ka_err_none)
        *sinkPort = -1;
    return ka_err_none;
}

// Collects the ports of the given direction (0 input, 1 output) that link a node having idValue to
// something outside that id. If groups A and B are in stream 3 and C in stream 5, linked A to B to
// C, the outputs of stream 3 are B's port alone, because A's peer has the same id. An empty result
// is returned as -ka_err_argument.
int32_t GraphCameraUtil::getSubgraphPorts(ItemUID idKey, int32_t idValue, int32_t direction, IGraphConfig *graph,
                                          NodeList &ports, ItemUID nodeType)
{
    const char *fn = "GQMZ::GraphCameraUtil::getSubgraphPorts";
    ports.clear();
    if (graph == nullptr)
        return -ka_err_argument;
    NodeIterator nodes(graph);
    for (IGraphConfig *node = nodes.IterateByType(nodeType); node != nullptr; node = nodes.IterateByType(nodeType))
    {
        int32_t id = 0;
        // A node that lacks the key is passed over, so here it cannot match an idValue of -1 as it
        // would in GetProgramGroups.
        if (node->getValue(idKey, id) != ka_err_none || id != idValue)
            continue;
        NodeIterator children(node);
        for (IGraphConfig *port = children.IterateByType(UID_PORT); port != nullptr;
             port = children.IterateByType(UID_PORT))
        {
            if (GetPortDirection(port) != direction)
                continue;
            IGraphConfig *peer = nullptr;
            // An unconnected port is not a boundary and is left out.
            if (GetPortPeer(port, &peer) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "%s: no peer found for port %s", fn,
                           keyText(port).c_str());
                continue;
            }
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "%s: peer for %s is %s", fn, keyText(port).c_str(),
                       keyText(peer).c_str());
            // For a sink the type is on the peer itself, so this test comes before the one on the
            // ancestor.
            if (direction == 1 && peer->hasType(UID_SINK))
            {
                ports.push_back(port);
                continue;
            }
            // A peer outside any node of nodeType, such as a port of a source, has no id to
            // compare and counts as outside.
            IGraphConfig *ancestor = peer->getAncestor();
            if (ancestor == nullptr || !ancestor->hasType(nodeType))
            {
                ports.push_back(port);
                continue;
            }
            int32_t peerId = 0;
            if (ancestor->getValue(idKey, peerId) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "%s: no %s for peer %s", fn, ItemUID::KeyToString(idKey),
                           GetNodeName(peer).c_str());
                continue;
            }
            // Only a differing id makes the link cross the boundary; equal ids mean an internal
            // connection.
            if (peerId != idValue)
                ports.push_back(port);
        }
    }
    return ports.empty() ? -ka_err_argument : ka_err_none;
}

// With an error the list comes back empty, because getSubgraphPorts clears it before its first
// check.
int32_t GraphCameraUtil::GetSubgraphInputPorts(ItemUID idKey, int32_t idValue, IGraphConfig *graph, NodeList &ports,
                                               ItemUID nodeType)
{
    return getSubgraphPorts(idKey, idValue, 0, graph, ports, nodeType);
}

// Despite the plural name it hands out one port, the first boundary input whose peer resolves.
// *port is written only on success.
int32_t GraphCameraUtil::GetStreamPorts(ItemUID idKey, int32_t idValue, IGraphConfig *graph, IGraphConfig **port,
                                        ItemUID nodeType)
{
    if (graph == nullptr || port == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "NULL pointer given");
        return -ka_err_argument;
    }
    NodeList ports;
    int32_t status = getSubgraphPorts(idKey, idValue, 0, graph, ports, nodeType);
    if (status != ka_err_none)
        return status;
    for (IGraphConfig *candidate : ports)
    {
        IGraphConfig *peer = nullptr;
        status = GetPortPeer(candidate, &peer);
        if (status == ka_err_none)
        {
            *port = candidate;
            return ka_err_none;
        }
    }
    // Reached only when every candidate's peer lookup failed. The list is not empty after a
    // successful getSubgraphPorts, so status holds the last lookup's error.
    return status;
}

// Falls back to the ports of the graph's sources when the id has no boundary output of its own.
// The fallback starts with an empty list, since getSubgraphPorts fails only with nothing
// collected.
int32_t GraphCameraUtil::GetSubgraphOutputPorts(ItemUID idKey, int32_t idValue, IGraphConfig *graph, NodeList &ports,
                                                ItemUID nodeType)
{
    if (getSubgraphPorts(idKey, idValue, 1, graph, ports, nodeType) == ka_err_none)
        return ka_err_none;
    // The first call reports a null graph and an empty result with the same code, so null has to
    // be ruled out here before the iterator uses it.
    if (graph == nullptr)
        return -ka_err_argument;
    NodeIterator sources(graph);
    for (IGraphConfig *source = sources.IterateByType(UID_SOURCE); source != nullptr;
         source = sources.IterateByType(UID_SOURCE))
    {
        NodeIterator sourcePorts(source);
        for (IGraphConfig *port = sourcePorts.IterateByType(UID_PORT); port != nullptr;
             port = sourcePorts.IterateByType(UID_PORT))
        {
            IGraphConfig *peer = nullptr;
            if (GetPortPeer(port, &peer) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag,
                           "Source port %s has no peer found. Added to list of subgraph output ports",
                           keyText(port).c_str());
                ports.push_back(port);
                continue;
            }
            IGraphConfig *ancestor = peer->getAncestor();
            if (ancestor == nullptr)
                continue;
            // The source feeds a block that is not of nodeType, so the block's own output ports
            // are taken in place of the source's port.
            if (!ancestor->hasType(nodeType))
            {
                NodeIterator bypass(ancestor);
                for (IGraphConfig *output = bypass.IterateByType(UID_PORT); output != nullptr;
                     output = bypass.IterateByType(UID_PORT))
                {
                    if (GetPortDirection(output) == 1)
                        ports.push_back(output);
                }
                continue;
            }
            int32_t peerId = 0;
            if (ancestor->getValue(idKey, peerId) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "PG %s does not have stream id or exec ctx- FIX it!",
                           keyText(ancestor).c_str());
                continue;
            }
            // A source port feeding the wanted id is one of its inputs, so it is left out; one
            // feeding another id is kept.
            if (peerId == idValue)
                continue;
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Source port %s crosses Subgraph boundary (%d)->(%d)",
                       keyText(port).c_str(), idValue, peerId);
            ports.push_back(port);
        }
    }
    return ports.empty() ? -ka_err_argument : ka_err_none;
}

// Records each link as a {producer, consumer} pair of "group:port" or peer texts. A link between
// two contexts is taken once, from the consumer's input port, because the output side records only
// links to sinks. inputs and outputs receive the pixel-data end points. An error in mid-walk
// leaves the entries found so far in the containers.
int32_t GraphCameraUtil::getExecCtxConnectionPorts(IGraphConfig *graph, ConnectionList &connections,
                                                   std::vector<std::string> &inputs, std::vector<std::string> &outputs)
{
    const char *fn = "GQMZ::GraphCameraUtil::getExecCtxConnectionPorts";
    if (graph == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "NULL pointer given");
        return -ka_err_argument;
    }
    NodeIterator groups(graph);
    for (IGraphConfig *group = groups.IterateByType(UID_PROGRAM_GROUP); group != nullptr;
         group = groups.IterateByType(UID_PROGRAM_GROUP))
    {
        int32_t context = -1;
        if (group->getValue(UID_EXEC_CTX_ID, context) != ka_err_none)
            context = -1;
        const std::string groupName = textOf(group, UID_NAME);
        NodeIterator ports(group);
        for (IGraphConfig *port = ports.IterateByType(UID_PORT); port != nullptr; port = ports.IterateByType(UID_PORT))
        {
            const std::string peerText = textOf(port, UID_PEER);
            IGraphConfig *peer = nullptr;
            if (GetPortPeer(port, &peer) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "%s: no peer", fn);
                continue;
            }
            // Used for output ports only; for inputs the contexts of both ends are compared
            // directly.
            const bool edge = IsExecCtxEdgePort(port);
            const std::string fullName = groupName + ":" + textOf(port, UID_NAME);
            const bool pixelData = GetPortContentType(port) == "pixel_data";
            const int32_t direction = GetPortDirection(port);
            if (direction == 1)
            {
                if (edge && peer->hasType(UID_SINK))
                {
                    connections.emplace_back(fullName, peerText);
                    if (pixelData)
                        outputs.push_back(peerText);
                }
            }
            else if (direction == 0)
            {
                // The context id belongs to the node that owns the peer port, so an input whose
                // peer has no ancestor cannot be placed and ends the whole search.
                IGraphConfig *ancestor = peer->getAncestor();
                if (ancestor == nullptr)
                {
                    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "ancestor of %s is null", GetNodeName(peer).c_str());
                    return -ka_err_corrupted;
                }
                int32_t peerContext = -1;
                if (ancestor->getValue(UID_EXEC_CTX_ID, peerContext) != ka_err_none)
                {
                    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "No Execution Contex for ancestor of %s",
                               GetNodeName(peer).c_str());
                    peerContext = -1;
                }
                // Both ids default to -1. A source without a context feeding a group of context 1
                // compares -1 with 1 and is recorded, while two ends that both lack an id count as
                // the same context.
                if (peerContext != context)
                    connections.emplace_back(peerText, fullName);
                // Stands apart from the context test, so a pixel input from a source or hardware
                // node is listed even when both ends have the same context id.
                if (pixelData && (ancestor->hasType(UID_SOURCE) || ancestor->hasType(UID_HW)))
                    inputs.push_back(peerText);
            }
        }
    }
    return connections.empty() ? -ka_err_argument : ka_err_none;
}

// Groups sharing a context add its id once, and the set hands the ids out in ascending order.
int32_t GraphCameraUtil::GetExecCtxIds(IGraphConfig *graph, std::set<int32_t> &ids)
{
    int32_t status = ka_err_none;
    NodeIterator groups(graph);
    for (IGraphConfig *group = groups.IterateByType(UID_PROGRAM_GROUP); group != nullptr;
         group = groups.IterateByType(UID_PROGRAM_GROUP))
    {
        int32_t id = 0;
        status = group->getValue(UID_EXEC_CTX_ID, id);
        if (status == ka_err_none)
            ids.insert(id);
    }
    return status;
}

// Maps each execution context to the mode of the first group found for it. With modes 5 and then 7
// in context 2, the entry stays 5 and the 7 is logged and dropped.
int32_t GraphCameraUtil::GetTuningMode(IGraphConfig *graph, std::map<int32_t, int32_t> &modes)
{
    int32_t status = ka_err_none;
    NodeIterator groups(graph);
    for (IGraphConfig *group = groups.IterateByType(UID_PROGRAM_GROUP); group != nullptr;
         group = groups.IterateByType(UID_PROGRAM_GROUP))
    {
        int32_t context = 0;
        status = group->getValue(UID_EXEC_CTX_ID, context);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Failed to get exec ctx ID");
            continue;
        }
        int32_t mode = -1;
        status = group->getValue(UID_TUNING_MODE, mode);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Failed to get tuning mode");
            // -1 stands for a group without a mode and is stored and compared like any other
            // value, so it also takes the context's entry when it comes first.
            mode = -1;
        }
        auto stored = modes.find(context);
        if (stored != modes.end() && stored->second != mode)
        {
            ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag,
                       "Mismatch in tuning mode (%d vs %d) for same execution Context %d!!!                       "
                       "     Discard current tuning Mode",
                       stored->second, mode, context);
            continue;
        }
        modes.emplace(context, mode);
    }
    return status;
}

// Converts a decimal or 0x-prefixed hexadecimal text to bytes, lowest byte first. "0x1A2" gives A2
// 01 and "255" gives FF 00. Conversion stops at the first character that is not a digit, so "12ab"
// is read as 12. The buffer comes from ka_cipr_calloc and passes to the caller; on a null return
// byteCount is untouched.
uint8_t *GraphCameraUtil::numString2binary(const std::string &text, uint32_t *byteCount)
{
    static const char *kCaller = "GQMZ::GraphCameraUtil::numString2binary";
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return nullptr;
    size_t position = 0;
    // Skipping the zeros first also steps over the 0 of "0x", leaving position at the x. For "0"
    // no digits remain and the result is a single zero byte.
    while (position < text.size() && text[position] == '0')
        ++position;
    int base = 10;
    if (position < text.size() && (text[position] == 'x' || text[position] == 'X'))
    {
        base = 16;
        ++position;
    }
    const size_t first = position;
    while (position < text.size() && isDigitOf(text[position], base))
        ++position;
    const uint64_t digits = position - first;
    // An upper bound on the size, never 0. Two hex digits fill a byte; a decimal digit needs about
    // 0.415 bytes, which 27214 / 65536 approximates in integer arithmetic. Three digits give 3 / 2
    // + 1 = 2 bytes in hex and 81642 / 65536 + 1 = 2 in decimal. Hex zeros after the x are counted
    // as digits, so "0x0012" yields 3 bytes.
    const uint64_t count = base == 16 ? digits / 2 + 1 : digits * 27214 / 65536 + 1;
    if (count > UINT32_MAX)
        return nullptr;
    auto *bytes = static_cast<uint8_t *>(
        ka_cipr_calloc(static_cast<size_t>(count), 1, kCaller, __FILE__, static_cast<int32_t>(__LINE__)));
    if (bytes == nullptr)
        return nullptr;
    if (base == 16)
    {
        size_t byte = 0;
        bool high = false;
        // Runs from the last digit to the first, so the low half of each byte is filled before the
        // high half, and an odd digit count leaves the top half 0. Keeping index one past the
        // digit lets the unsigned counter stop at first without wrapping below 0.
        for (size_t index = position; index > first; --index)
        {
            uint8_t value = hexValue(text[index - 1]);
            bytes[byte] = static_cast<uint8_t>(bytes[byte] | (high ? value << 4 : value));
            if (high)
                ++byte;
            high = !high;
        }
    }
    else
    {
        uint64_t number = 0;
        for (size_t index = first; index < position; ++index)
        {
            uint64_t digit = static_cast<uint64_t>(text[index] - '0');
            // Tests for overflow before multiplying, since unsigned arithmetic would wrap
            // silently. A decimal above 18446744073709551615 gives null, while hex texts have no
            // such limit.
            if (number > (UINT64_MAX - digit) / 10)
            {
                ka_cipr_free(bytes, kCaller);
                return nullptr;
            }
            number = number * 10 + digit;
        }
        // A 20-digit number gets 9 bytes, but number holds only 8: stopping there avoids a shift
        // by 64, which is undefined, and the ninth byte keeps the zero from calloc.
        for (uint64_t index = 0; index < count && index < 8; ++index)
            bytes[index] = static_cast<uint8_t>(number >> (8 * index));
    }
    if (byteCount != nullptr)
        *byteCount = static_cast<uint32_t>(count);
    return bytes;
}

// Writes the value of each apply node in settings to the attribute its target path names in graph.
// A missing target or value, or a value the attribute refuses, ends the run with an error, and
// overrides already applied stay in place. A target that can be neither found nor added is only
// logged and skipped. Entries run one after another, so with a repeated target the last one wins.
int32_t GraphConfigNode::ApplyOverrides(GraphConfigNode *settings, GraphConfigNode *graph)
{
    if (settings == nullptr || graph == nullptr)
        return -ka_err_argument;
    auto range = settings->items.equal_range(UID_APPLY);
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        // The cast below is valid only for node items, so the type tag has to be tested first.
        if (entry->second->type != GQMZ_ITEM_NODE)
            continue;
        auto *overrideNode = static_cast<GraphConfigNode *>(entry->second.get());
        std::string target;
        int32_t status = overrideNode->getValue(UID_TARGET, target);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: override tag with no attribute target node");
            return status;
        }
        std::vector<ItemUID> path = ItemUID::StringToPath(target);
        std::string value;
        status = overrideNode->getValue(UID_VALUE, value);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: override tag with no attribute value");
            return status;
        }
        const std::string pathText = ItemUID::PathToString(path);
        ka_qmz_log(ka_qmz_log_notice, kGqmzLogTag, "Applying override %s -> %s", pathText.c_str(), value.c_str());
        GraphConfigItem *attribute = nullptr;
        status = graph->GetAttribute(path, &attribute);
        // This code alone is taken to mean that the attribute does not exist yet and may be
        // created; other errors go on to the skip below.
        if (status == -ka_err_unsupported)
        {
            ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Adding the missing attribute %s required in graph override.",
                       pathText.c_str());
            // A key the table does not know names nothing that could be created.
            bool known = true;
            for (ItemUID key : path)
                known = known && key != UID_NA;
            // A path with an unknown key gets an error status here, which leads to the skip below
            // and does not end the run.
            status = known ? AddAttribute(graph, path, &attribute) : -ka_err_argument;
        }
        if (status != ka_err_none || attribute == nullptr)
        {
            ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Warning: Couldn't to get attribute %s for override. Skipping.",
                       pathText.c_str());
            continue;
        }
        // The override value is always text, so an integer attribute needs it converted first.
        // "12" is stored as 12, while "12px" fails the whole call.
        if (attribute->type == GQMZ_ITEM_INT)
        {
            int32_t number = 0;
            status = parseInt32(value, number) ? attribute->setValue(number) : -ka_err_argument;
        }
        else
        {
            status = attribute->setValue(value);
        }
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: Failed to set override of attribute %s to %s",
                       pathText.c_str(), value.c_str());
            return status;
        }
    }
    return ka_err_none;
}

} // namespace GQMZ

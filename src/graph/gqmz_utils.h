// Camera questions about a graph-configuration tree: ports (peers, directions, terminal uids, formats, sizes,
// names) and graph-wide searches (sources, sinks, program groups, kernels, sub-graph borders, execution
// contexts, tuning modes). Every operation is static; the class holds no state.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/gqmz_graphconfig.h"

namespace GQMZ
{

// Low 16 bits of a program-group uid: the program group runs simulated, on the graphics device, or on the ISP.
enum : uint32_t
{
    GQMZ_PG_TAG_SIMULATION = 0x4153,
    GQMZ_PG_TAG_GPU = 0x4558,
    GQMZ_PG_TAG_PSYS = 0x4730,
};

// One port as the pipe builder describes it.
struct PortDescriptor
{
    std::string portName;
    std::string ancestorName;
    uint32_t direction = 0;
    uint32_t enabled = 0;
    uint32_t uid = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string formatName;
};

class GraphCameraUtil
{
  public:
    using NodeList = std::vector<IGraphConfig *>;
    // (from, to) key paths of a port pair that crosses an execution-context border.
    using ConnectionList = std::vector<std::pair<std::string, std::string>>;

    // ---- peers and links ----

    // 0 and the port named by the port's "peer" text (a key path from the root). -64 for a disabled or private
    // port, -16 without a root, -32 for a null argument or a missing peer.
    static int32_t GetPortPeer(IGraphConfig *port, IGraphConfig **peer);
    // The key on the port, else on its peer; 0 when either read succeeded, -64 otherwise.
    static int32_t GetPortIntValue(IGraphConfig *port, ItemUID key, int32_t &value);
    static int32_t GetPortStrValue(IGraphConfig *port, ItemUID key, std::string &value);
    // Sets the "format" text of the port's peer; a peer without a "format" attribute is left as it is.
    static int32_t SetPortFormat(IGraphConfig *port, const std::string &format);

    // ---- directions, ids and kinds ----

    // 0 input, 1 output; input when the port has no "direction".
    static int32_t GetPortDirection(IGraphConfig *port);
    // The "content_type" text, "pixel_data" when absent.
    static std::string GetPortContentType(IGraphConfig *port);
    static bool IsSinkNode(IGraphConfig *node);
    // The key ("exec_ctx_id" or "stream_id") of the node owning the port, or of a sink itself; -1 on failure.
    static int32_t GetPortExecCtxId(IGraphConfig *port, ItemUID key);
    static int32_t GetPortStreamId(IGraphConfig *port);
    // The pipe framework's program-group uid and terminal uid of the port.
    static int32_t GetPortUid(IGraphConfig *port, uint32_t &pgUid, uint32_t &portUid);
    static IGraphConfig *GetPortById(IGraphConfig *node, int32_t id);
    // Whether the port sits on the border of its execution context.
    static bool IsExecCtxEdgePort(IGraphConfig *port);

    // ---- names ----

    // The ancestor's "name", ":", the node's "name"; each missing part is "NA".
    static std::string GetFullName(IGraphConfig *node);
    // The imaging-node name of a port: GetFullName.
    static std::string GetPortFullName(IGraphConfig *port)
    {
        return GetFullName(port);
    }
    // type[full name] for ports, kernels, muxes and demuxes, type[key text] for other nodes; "NODE" without type.
    static std::string GetNodeName(IGraphConfig *node);
    // -2 when either name cannot be read.
    static int32_t GetPortNames(IGraphConfig *port, std::string &ancestorName, std::string &portName);

    // ---- sizes and formats ----

    // Reads the attributes whose out is given, in the order width, height, left, top, right, bottom; -64 at the
    // first missing one, the outs read before it keep their values.
    static int32_t GetDimensions(IGraphConfig *node, int32_t *width, int32_t *height, int32_t *left = nullptr,
                                 int32_t *top = nullptr, int32_t *right = nullptr, int32_t *bottom = nullptr);
    static int32_t GetBinningFactors(IGraphConfig *node, int32_t &horizontal, int32_t &vertical);
    static int32_t GetScalingRatios(IGraphConfig *node, int32_t &numerator, int32_t &denominator);
    // Enabled flag, terminal uid, size, FourCC, bytes per line and bits per pixel of the port, with the peer's
    // values standing in for missing ones. Negative sizes or flags give -2.
    static int32_t GetPortFormatInfo(IGraphConfig *port, int32_t &enabled, uint32_t &uid, uint32_t &width,
                                     uint32_t &height, uint32_t &fourcc, uint32_t &bpl, uint32_t &bpp);
    // The format-table name of the format the port carries (the peer's first); empty without an enabled peer.
    static std::string GetPortFormatName(IGraphConfig *port);
    static int32_t GetPortEnabledAndUid(IGraphConfig *port, int32_t &enabled, uint32_t &uid);
    static int32_t GetPortDescriptor(IGraphConfig *port, PortDescriptor &descriptor);
    // "sensor_type" of the first source; "NONE" and -64 when there is none.
    static int32_t GetSensorType(IGraphConfig *graph, std::string &sensorType);
    static void Dump(IGraphConfig *node, int32_t level);

    // ---- sources, sinks, program groups, kernels ----

    // Appends the root's sources whose "enabled" is absent or not 0; -32 when the list ends empty.
    static int32_t GetActiveSources(IGraphConfig *graph, NodeList &sources);
    // Appends the root's sinks whose name contains the filter (every sink for an empty filter).
    static int32_t GetSinks(const std::string &filter, IGraphConfig *graph, NodeList &sinks);
    // Appends the program groups under the graph whose integer under the key equals the value.
    static int32_t GetProgramGroups(ItemUID idKey, int32_t idValue, IGraphConfig *graph, NodeList &programGroups);
    static int32_t GetKernelCount(IGraphConfig *node, uint32_t &count);
    // Reads the kernel's ids; every out may be null. The "metadata" text fills at most metadataCount entries:
    // more pieces, or a piece that is no decimal 32-bit integer, give -32.
    static int32_t GetKernelIds(IGraphConfig *kernel, uint32_t *palUuid, int32_t *kernelId, int32_t *metadata,
                                uint32_t metadataCount, int32_t *enabled, int32_t *rcb, int32_t *branchPoint,
                                int32_t *sinkPort);

    // ---- sub-graph borders ----

    // Ports of the given direction through which the nodes of one sub-graph (those of the node type whose
    // integer under the key equals the value) connect to something else. Empties the list first.
    static int32_t getSubgraphPorts(ItemUID idKey, int32_t idValue, int32_t direction, IGraphConfig *graph,
                                    NodeList &ports, ItemUID nodeType = UID_PROGRAM_GROUP);
    static int32_t GetSubgraphInputPorts(ItemUID idKey, int32_t idValue, IGraphConfig *graph, NodeList &ports,
                                         ItemUID nodeType = UID_PROGRAM_GROUP);
    // The first input border port that has a peer.
    static int32_t GetStreamPorts(ItemUID idKey, int32_t idValue, IGraphConfig *graph, IGraphConfig **port,
                                  ItemUID nodeType = UID_PROGRAM_GROUP);
    // Output border ports; without any, the source ports that feed the sub-graph or bypass it.
    static int32_t GetSubgraphOutputPorts(ItemUID idKey, int32_t idValue, IGraphConfig *graph, NodeList &ports,
                                          ItemUID nodeType = UID_PROGRAM_GROUP);

    // ---- execution contexts and tuning modes ----

    // Port pairs crossing execution-context borders, with the peers of the pixel-data inputs from sources or
    // hardware and of the pixel-data outputs to sinks.
    static int32_t getExecCtxConnectionPorts(IGraphConfig *graph, ConnectionList &connections,
                                             std::vector<std::string> &inputs, std::vector<std::string> &outputs);
    static int32_t GetExecCtxIds(IGraphConfig *graph, std::set<int32_t> &ids);
    // Execution-context id to tuning mode; the first mode seen for a context stays.
    static int32_t GetTuningMode(IGraphConfig *graph, std::map<int32_t, int32_t> &modes);

    // ---- conversions ----

    // A decimal or "0x" hexadecimal digit text as little-endian bytes, allocated with ka_cipr_calloc and freed
    // by the caller with ka_cipr_free; null for a text that does not start with a digit or a decimal value
    // beyond 64 bits.
    static uint8_t *numString2binary(const std::string &text, uint32_t *byteCount = nullptr);
};

} // namespace GQMZ

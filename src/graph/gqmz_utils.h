// Camera questions about a graph-configuration tree: port peers, port kinds and node names for messages.
#pragma once

#include <cstdint>
#include <string>

#include "graph/gqmz_graphconfig.h"

namespace GQMZ
{

class GraphCameraUtil
{
  public:
    // 0 and the port named by the port's "peer" text (a key path from the root). -64 for a disabled or private
    // port, -16 without a root, -32 for a null argument or a missing peer.
    static int32_t GetPortPeer(IGraphConfig *port, IGraphConfig **peer);
    // The "content_type" text, "pixel_data" when absent.
    static std::string GetPortContentType(IGraphConfig *port);
    // The ancestor's "name", ":", the node's "name"; each missing part is "NA".
    static std::string GetFullName(IGraphConfig *node);
    // type[full name] for ports, kernels, muxes and demuxes, type[key text] for other nodes; "NODE" without type.
    static std::string GetNodeName(IGraphConfig *node);
};

} // namespace GQMZ

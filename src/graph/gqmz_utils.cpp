/*
 * Answers questions about single nodes of a graph tree: which port a port is linked to, what
 * content it carries, and how to name a node in log messages. The peer lookup reads the link as
 * text and resolves it from the root, using the naming helpers for its messages. The naming
 * helpers substitute placeholder text for whatever is absent, so they also accept null nodes.
 */
#include "graph/gqmz_utils.h"

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"

namespace GQMZ
{

// The out pointer is written just before the successful return; after an error it still holds the
// caller's earlier value, so test the status first.
int32_t GraphCameraUtil::GetPortPeer(IGraphConfig *port, IGraphConfig **peer)
{
    if (port == nullptr || peer == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid Node, cannot get the peer port");
        return -ka_err_argument;
    }
    // Preset to 1 and read without checking the status: a port that does not state the flag counts
    // as enabled. The private flag below is preset to 0 in the same way.
    int32_t enabled = 1;
    port->getValue(UID_ENABLED, enabled);
    if (enabled == 0)
        return -ka_err_unsupported;
    int32_t isPrivate = 0;
    port->getValue(UID_PRIVATE, isPrivate);
    if (isPrivate != 0)
        return -ka_err_unsupported;
    IGraphConfig *root = port->getRoot();
    if (root == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get root");
        return -ka_err_not_found;
    }
    std::string peerName;
    if (port->getValue(UID_PEER, peerName) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Couldn't find peer value for %s", GetNodeName(port).c_str());
        return -ka_err_argument;
    }
    IGraphConfig *found = root->getDescendantByString(peerName);
    if (found == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to find peer by name %s", peerName.c_str());
        return -ka_err_argument;
    }
    *peer = found;
    return ka_err_none;
}

std::string GraphCameraUtil::GetPortContentType(IGraphConfig *port)
{
    // A null port gets the default too, while a text that was read successfully is returned as it
    // stands, even if empty.
    std::string contentType;
    if (port == nullptr || port->getValue(UID_CONTENT_TYPE, contentType) != ka_err_none)
        return "pixel_data";
    return contentType;
}

std::string GraphCameraUtil::GetFullName(IGraphConfig *node)
{
    // Each part falls back separately: a node named "output" without an ancestor gives
    // "NA:output", and a null node gives "NA:NA".
    std::string ancestorName = "NA";
    std::string nodeName = "NA";
    if (node != nullptr)
    {
        IGraphConfig *ancestor = node->getAncestor();
        if (ancestor == nullptr || ancestor->getValue(UID_NAME, ancestorName) != ka_err_none)
            ancestorName = "NA";
        if (node->getValue(UID_NAME, nodeName) != ka_err_none)
            nodeName = "NA";
    }
    return ancestorName + ":" + nodeName;
}

std::string GraphCameraUtil::GetNodeName(IGraphConfig *node)
{
    if (node == nullptr)
        return "NODE[NA]";
    std::string type;
    if (node->getValue(UID_TYPE, type) != ka_err_none)
        type = "NODE";
    // The type text is converted to its key so that it can be compared with the UID constants.
    uint32_t typeKey = ItemUID::StringToKey(type);
    bool fullName = typeKey == UID_PORT || typeKey == UID_KERNEL || typeKey == UID_MUX || typeKey == UID_DEMUX;
    return type + "[" + (fullName ? GetFullName(node) : node->getKeyString()) + "]";
}

} // namespace GQMZ

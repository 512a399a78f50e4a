#include "graph/gqmz_graphquery.h"

#include <memory>
#include <new>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_utils.h"

namespace GQMZ
{
namespace
{
const char *KeyText(ItemUID key)
{
    return ItemUID::KeyToString(key);
}

int32_t AddPeerItem(GraphConfigNode *end, const std::string &peer)
{
    auto *attribute = new (std::nothrow) GraphConfigStrAttribute();
    if (attribute == nullptr || attribute->setValue(peer) != ka_err_none)
    {
        delete attribute;
        return -ka_err_nomemory;
    }
    return end->InsertItem(attribute, UID_PEER) == ka_err_none ? ka_err_none : -ka_err_nomemory;
}

// The node a connection end names: the node itself, or its port; null (logged) when the port is not there.
GraphConfigNode *ConnectionEnd(GraphConfigNode *node, ItemUID nodeKey, bool hasPort, ItemUID port,
                               const std::string &portText)
{
    if (!hasPort)
        return node;
    GraphConfigNode *end = GraphConfigNode::FromInterface(node->getDescendant(port));
    if (end == nullptr)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Node(%s) has no port named '%s'", KeyText(nodeKey),
                   portText.c_str());
    return end;
}
} // namespace

// ---- selection ----

int32_t GraphQuery::checkVersion()
{
    if (descriptor == nullptr || settings == nullptr)
        return -ka_err_corrupted;
    std::string descriptorVersion;
    if (descriptor->getValue(UID_VERSION, descriptorVersion) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Couldn't get version from graph descriptor");
        descriptorVersion.clear();
    }
    std::string settingsVersion;
    if (settings->getValue(UID_VERSION, settingsVersion) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Couldn't get version from graph settings");
        settingsVersion.clear();
    }
    if (settingsVersion.substr(0, settingsVersion.find('.')) != descriptorVersion)
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag,
                   "WARNING: graph settings(%s) version is not matching graph descriptor(%s). Make sure the "
                   "settings are compatible with the graph descriptor.",
                   settingsVersion.c_str(), descriptorVersion.c_str());
    return ka_err_none;
}

void GraphQuery::countMatches(const Query &query, IGraphConfig *entry, uint16_t &count)
{
    count = 0;
    if (entry == nullptr)
        return;
    for (const auto &[path, text] : query)
    {
        IGraphConfig *holder = nullptr;
        if (path.size() == 1)
            holder = entry;
        else if (path.size() > 1)
            holder = entry->getDescendant(path);
        bool read = false;
        std::string value;
        if (holder != nullptr)
        {
            int32_t number = 0;
            if (holder->getValue(path.back(), number) == ka_err_none)
            {
                value = std::to_string(number);
                read = true;
            }
            else
            {
                read = holder->getValue(path.back(), value) == ka_err_none;
            }
        }
        if (read && value == text)
            ++count;
        if (strict && !read)
            return;
    }
}

int32_t GraphQuery::selectFrom(const Query &query, const ResultList &candidates, ResultList &result)
{
    for (IGraphConfig *entry : candidates)
    {
        uint16_t count = 0;
        countMatches(query, entry, count);
        if ((!strict && count > 0) || (strict && count == query.size()))
            result.push_back(entry);
    }
    if (result.empty())
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No settings matching the query found");
        return -ka_err_data;
    }
    return ka_err_none;
}

int32_t GraphQuery::querySettings(const Query &query, ResultList &result, bool strictMatch)
{
    strict = strictMatch;
    int32_t status = checkVersion();
    if (status != ka_err_none)
        return status;
    ResultList entries;
    NodeIterator iterator(settings);
    for (IGraphConfig *entry = iterator.IterateByKey(UID_SETTINGS); entry != nullptr;
         entry = iterator.IterateByKey(UID_SETTINGS))
        entries.push_back(entry);
    return selectFrom(query, entries, result);
}

int32_t GraphQuery::filterSettings(const Query &query, const ResultList &candidates, ResultList &result,
                                   bool strictMatch)
{
    strict = strictMatch;
    int32_t status = checkVersion();
    if (status != ka_err_none)
        return status;
    return selectFrom(query, candidates, result);
}

// ---- graph building ----

int32_t GraphQuery::createGraph(IGraphConfig *settingsEntry, IGraphConfig **result)
{
    if (settingsEntry == nullptr || result == nullptr)
        return -ka_err_argument;
    auto *root = new (std::nothrow) GraphConfigNode();
    if (root == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Couldn't create gc object, no memory.");
        return -ka_err_nomemory;
    }
    int32_t status = fillGraph(GraphConfigNode::FromInterface(settingsEntry), root);
    *result = root;
    return status;
}

int32_t GraphQuery::fillGraph(GraphConfigNode *entry, GraphConfigNode *result)
{
    if (entry == nullptr || result == nullptr || descriptor == nullptr)
        return -ka_err_argument;

    int32_t status = entry->getValue(UID_KEY, key);
    if (status != ka_err_none)
        return status;
    status = result->addValue(UID_KEY, key);
    if (status != ka_err_none)
        return status;
    int32_t graphId = 0;
    status = entry->getValue(UID_ID, graphId);
    if (status != ka_err_none)
        return status;

    GraphConfigNode *graph = nullptr;
    NodeIterator graphs(descriptor->getDescendant(UID_GRAPHS));
    for (IGraphConfig *candidate = graphs.Next(); candidate != nullptr; candidate = graphs.Next())
    {
        int32_t id = 0;
        if (candidate->getValue(UID_ID, id) == ka_err_none && id == graphId)
        {
            graph = GraphConfigNode::FromInterface(candidate);
            break;
        }
    }
    if (graph == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "could not find graph with id %d from graph descriptor", graphId);
        return -ka_err_corrupted;
    }

    std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(graph));
    if (!copy)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error creating GraphConfigNode: No memory");
        return -ka_err_nomemory;
    }
    std::string version;
    if (descriptor->getValue(UID_VERSION, version) != ka_err_none)
        version.clear();
    if (copy->addValue(UID_VERSION, version) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to add GDF version info [%s]to graph", version.c_str());
        return -ka_err_nomemory;
    }
    status = result->InsertItem(copy.release(), UID_GRAPH);
    if (status != ka_err_none)
        return status;

    NodeIterator connections(graph);
    for (IGraphConfig *connection = connections.IterateByKey(UID_CONNECTION); connection != nullptr;
         connection = connections.IterateByKey(UID_CONNECTION))
    {
        std::string source;
        status = connection->getValue(UID_SOURCE, source);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: connection element with no source");
            return status;
        }
        std::string sink;
        status = connection->getValue(UID_SINK, sink);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: connection element with no sink");
            return status;
        }
        std::string isStatic;
        if (connection->getValue(UID_STATIC, isStatic) != ka_err_none || isStatic == "false")
            status = addConnection(source, sink, entry, result);
        else
            status = addStaticConnection(source, sink, result);
        if (status != ka_err_none)
            return status;
    }

    status = GraphConfigNode::Merge(result, entry,
                                    GraphConfigNode::MERGE_ADD_NODES | GraphConfigNode::MERGE_TO_PEER |
                                        GraphConfigNode::MERGE_OVERWRITE);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to add settings to the result graph");
        return status;
    }
    status = GraphConfigNode::ApplyOverrides(graph, result);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to process graph %d overrides", graphId);
        return status;
    }
    GraphConfigNode::disableUnusedPorts(result);

    GraphCameraUtil::NodeList sources;
    if (GraphCameraUtil::GetActiveSources(result, sources) != ka_err_none || sources.empty())
        return -ka_err_corrupted;
    IGraphConfig *sensor = sources.front();
    if (sensor->getKey() != UID_SENSOR)
        return ka_err_none;
    std::string modeId;
    status = sensor->getValue(UID_MODE_ID, modeId);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Sensor lacks mode_id. Failed to set sensor mode.");
        return status;
    }
    IGraphConfig *sensorModes = settings != nullptr ? settings->getDescendant(UID_SENSOR_MODES) : nullptr;
    if (sensorModes == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Settings file is missing sensor_modes");
        return -ka_err_data;
    }
    status = addSensorModeSettings(GraphConfigNode::FromInterface(sensor), GraphConfigNode::FromInterface(sensorModes),
                                   modeId);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Settings file has incorrect sensor mode data");
        return status;
    }
    return ka_err_none;
}

bool GraphQuery::splitEnd(const std::string &end, ItemUID &node, ItemUID &port, std::string &portText)
{
    std::vector<ItemUID> path = ItemUID::StringToKeyPath(end);
    node = path.size() > 0 ? path[0] : ItemUID(UID_NA);
    port = path.size() > 1 ? path[1] : ItemUID(UID_NA);
    portText.clear();
    if (path.size() < 2)
        return false;
    size_t start = end.find(':') + 1;
    portText = end.substr(start, end.find(':', start) - start);
    return true;
}

int32_t GraphQuery::addPeers(GraphConfigNode *sourceEnd, ItemUID sourceNode, ItemUID sourcePort,
                             const std::string &source, GraphConfigNode *sinkEnd, ItemUID sinkNode, ItemUID sinkPort,
                             const std::string &sink)
{
    std::string existing;
    if (sourceEnd->getValue(UID_PEER, existing) == ka_err_none)
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Node(%s) port '%s' already connected once to '%s'",
                   KeyText(sourceNode), KeyText(sourcePort), existing.c_str());
    if (AddPeerItem(sourceEnd, sink) != ka_err_none)
        return -ka_err_nomemory;
    if (sinkEnd->getValue(UID_PEER, existing) != ka_err_none)
        return sinkEnd->addValue(UID_PEER, source);
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Node(%s) port '%s' already connected once to '%s' adding new peer",
               KeyText(sinkNode), KeyText(sinkPort), existing.c_str());
    return AddPeerItem(sinkEnd, source);
}

int32_t GraphQuery::addConnection(const std::string &source, const std::string &sink, GraphConfigNode *entry,
                                  GraphConfigNode *result)
{
    if (result == nullptr || entry == nullptr || descriptor == nullptr)
        return -ka_err_argument;
    auto *nodes = GraphConfigNode::FromInterface(descriptor->getDescendant(UID_NODES));
    if (nodes == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error, graph_descriptor does not have a 'nodes' node");
        return -ka_err_data;
    }
    ItemUID sourceNode, sourcePort, sinkNode, sinkPort;
    std::string sourcePortText, sinkPortText;
    const bool hasSourcePort = splitEnd(source, sourceNode, sourcePort, sourcePortText);
    const bool hasSinkPort = splitEnd(sink, sinkNode, sinkPort, sinkPortText);

    IGraphConfig *settingsSource = entry->getDescendant(sourceNode);
    if (settingsSource == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag,
                   "WARNING: Node(%s) not found from settings(%d), ignoring connection.", KeyText(sourceNode), key);
        return ka_err_none;
    }
    if (hasSourcePort)
    {
        settingsSource = settingsSource->getDescendant(sourcePort);
        if (settingsSource == nullptr)
        {
            ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "WARNING: Node(%s) port %s not found from settings(%d).",
                       KeyText(sourceNode), sourcePortText.c_str(), key);
            return ka_err_none;
        }
    }

    GraphConfigNode *resultSource = getNodeFromDescriptor(nodes, sourceNode, result);
    if (resultSource == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to copy src node(%s) from descriptor to settings",
                   KeyText(sourceNode));
        return -ka_err_data;
    }
    int32_t enabled = 1;
    if (settingsSource->getValue(UID_ENABLED, enabled) == ka_err_none && enabled == 0)
    {
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Source port %s disabled, skip destination and peer processing",
                   KeyText(sourcePort));
        return ka_err_none;
    }

    bool virtualSink = !hasSinkPort;
    std::string sinkText = sink;
    if (virtualSink)
    {
        std::string peer;
        if (settingsSource->getValue(UID_PEER, peer) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Using default connection %s", source.c_str());
        }
        else
        {
            sinkNode = ItemUID::StringToKey(peer);
            sinkText = peer;
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Overriding destination node %s with %s", KeyText(sinkNode),
                       peer.c_str());
        }
    }
    if (entry->getDescendant(sinkNode) == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Skipping port %s:%s for not being active in settings.",
                   KeyText(sourceNode), KeyText(sourcePort));
        return ka_err_none;
    }

    GraphConfigNode *resultSink = getNodeFromDescriptor(nodes, sinkNode, result);
    if (resultSink == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to copy dst node(%s) from descriptor to settings",
                   KeyText(sinkNode));
        return -ka_err_data;
    }
    int32_t status;
    if (virtualSink && (status = resultSink->addValue(UID_DIRECTION, 0)) != ka_err_none)
        return status;

    GraphConfigNode *sourceEnd = ConnectionEnd(resultSource, sourceNode, hasSourcePort, sourcePort, sourcePortText);
    if (sourceEnd == nullptr)
        return -ka_err_data;
    GraphConfigNode *sinkEnd = ConnectionEnd(resultSink, sinkNode, !virtualSink, sinkPort, sinkPortText);
    if (sinkEnd == nullptr)
        return -ka_err_data;
    if (virtualSink)
    {
        std::string type;
        status = resultSink->getValue(UID_TYPE, type);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No type for connected peer node");
            return status;
        }
        if (ItemUID::StringToKey(type) != UID_SINK)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                       "sink connection attribute without port '%s' not pointing to virtual sink", type.c_str());
            return -ka_err_data;
        }
        int32_t streamId = 0;
        if (resultSink->getValue(UID_STREAM_ID, streamId) != ka_err_none)
        {
            status = resultSource->getValue(UID_STREAM_ID, streamId);
            if (status != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No stream_id set for connected peer");
                return status;
            }
            status = resultSink->addValue(UID_STREAM_ID, streamId);
            if (status != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to add stream ID to sink peer");
                return status;
            }
        }
    }
    return addPeers(sourceEnd, sourceNode, sourcePort, source, sinkEnd, sinkNode, sinkPort, sinkText);
}

int32_t GraphQuery::addStaticConnection(const std::string &source, const std::string &sink, GraphConfigNode *result)
{
    if (result == nullptr || descriptor == nullptr)
        return -ka_err_argument;
    auto *nodes = GraphConfigNode::FromInterface(descriptor->getDescendant(UID_NODES));
    if (nodes == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error, graph_descriptor does not have a 'nodes' node");
        return -ka_err_data;
    }
    ItemUID sourceNode, sourcePort, sinkNode, sinkPort;
    std::string sourcePortText, sinkPortText;
    const bool hasSourcePort = splitEnd(source, sourceNode, sourcePort, sourcePortText);
    const bool hasSinkPort = splitEnd(sink, sinkNode, sinkPort, sinkPortText);

    GraphConfigNode *resultSource = getNodeFromDescriptor(nodes, sourceNode, result);
    if (resultSource == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to copy src node(%s) from descriptor to settings",
                   KeyText(sourceNode));
        return -ka_err_data;
    }
    GraphConfigNode *resultSink = getNodeFromDescriptor(nodes, sinkNode, result);
    if (resultSink == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to copy dst node(%s) from descriptor to settings",
                   KeyText(sinkNode));
        return -ka_err_data;
    }
    bool virtualSink = !hasSinkPort;
    int32_t status;
    if (virtualSink && (status = resultSink->addValue(UID_DIRECTION, 0)) != ka_err_none)
        return status;

    GraphConfigNode *sourceEnd = ConnectionEnd(resultSource, sourceNode, hasSourcePort, sourcePort, sourcePortText);
    if (sourceEnd == nullptr)
        return -ka_err_data;
    GraphConfigNode *sinkEnd = ConnectionEnd(resultSink, sinkNode, !virtualSink, sinkPort, sinkPortText);
    if (sinkEnd == nullptr)
        return -ka_err_data;
    if (virtualSink)
    {
        // A source without these simply leaves the sink without them.
        copyIntAttribute(resultSource, resultSink, UID_EXEC_CTX_ID);
        copyStrAttribute(resultSource, resultSink, UID_CONTENT_TYPE);
    }
    return addPeers(sourceEnd, sourceNode, sourcePort, source, sinkEnd, sinkNode, sinkPort, sink);
}

bool GraphQuery::getBaseNodeName(IGraphConfig *node, std::string &name)
{
    return node != nullptr && node->getValue(UID_BASE_NODE, name) == ka_err_none;
}

GraphConfigNode *GraphQuery::getNodeFromDescriptor(GraphConfigNode *nodes, ItemUID nodeKey, GraphConfigNode *result)
{
    if (nodes == nullptr || result == nullptr)
        return nullptr;
    auto *described = GraphConfigNode::FromInterface(nodes->getDescendant(nodeKey));
    if (described == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Node(%s) not found from descriptor", KeyText(nodeKey));
        return nullptr;
    }
    if (IGraphConfig *made = result->getDescendant(nodeKey); made != nullptr)
        return GraphConfigNode::FromInterface(made);

    GraphConfigNode *node = nullptr;
    std::string baseName;
    if (getBaseNodeName(described, baseName))
    {
        node = buildNodeFromBaseNode(described, baseName, nodes);
        if (node == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Node(%s) could not be built from base node %s", KeyText(nodeKey),
                       baseName.c_str());
            return nullptr;
        }
    }
    else
    {
        node = GraphConfigNode::Copy(described);
    }
    if (node == nullptr || result->InsertItem(node, nodeKey) != ka_err_none)
        return nullptr;
    return GraphConfigNode::FromInterface(result->getDescendant(nodeKey));
}

GraphConfigNode *GraphQuery::buildNodeFromBaseNode(GraphConfigNode *descriptorNode, const std::string &baseName,
                                                   GraphConfigNode *nodes)
{
    if (descriptorNode == nullptr || nodes == nullptr)
        return nullptr;
    GraphConfigNode *base = nullptr;
    NodeIterator iterator(nodes);
    for (IGraphConfig *candidate = iterator.IterateByType(UID_BASE_NODE); candidate != nullptr;
         candidate = iterator.IterateByType(UID_BASE_NODE))
    {
        std::string name;
        if (candidate->getValue(UID_NAME, name) == ka_err_none && name == baseName)
        {
            base = GraphConfigNode::FromInterface(candidate);
            break;
        }
    }
    if (base == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to find base node %s for node %s", baseName.c_str(),
                   descriptorNode->getKeyString().c_str());
        return nullptr;
    }
    std::unique_ptr<GraphConfigNode> copy(GraphConfigNode::Copy(base));
    if (!copy)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to copy base node %s to create node %s", baseName.c_str(),
                   descriptorNode->getKeyString().c_str());
        return nullptr;
    }
    if (GraphConfigNode::ApplyBaseNodes(copy.get(), descriptorNode) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to change base node %s into node %s", baseName.c_str(),
                   descriptorNode->getKeyString().c_str());
        return nullptr;
    }
    return copy.release();
}

int32_t GraphQuery::addSensorModeSettings(GraphConfigNode *sensor, GraphConfigNode *sensorModes,
                                          const std::string &mode)
{
    if (sensor == nullptr || sensorModes == nullptr)
        return -ka_err_argument;
    int32_t status = GraphConfigNode::Merge(sensor, sensorModes, GraphConfigNode::MERGE_OVERWRITE);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "couldn't add settings from sensor modes node");
        return status;
    }
    NodeIterator iterator(sensorModes);
    for (IGraphConfig *candidate = iterator.Next(); candidate != nullptr; candidate = iterator.Next())
    {
        std::string name;
        if (candidate->getValue(UID_NAME, name) == ka_err_none && name == mode)
            return GraphConfigNode::Merge(sensor, GraphConfigNode::FromInterface(candidate),
                                          GraphConfigNode::MERGE_ADD_NODES | GraphConfigNode::MERGE_OVERWRITE);
    }
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Sensor Mode %s not in the list of available modes", mode.c_str());
    return -ka_err_corrupted;
}

int32_t GraphQuery::copyIntAttribute(IGraphConfig *source, GraphConfigNode *destination, ItemUID attributeKey)
{
    if (source == nullptr || destination == nullptr)
        return -ka_err_argument;
    int32_t value = 0;
    int32_t status = source->getValue(attributeKey, value);
    if (status != ka_err_none)
        return status;
    if (destination->HasItem(attributeKey))
    {
        destination->setValue(attributeKey, value);
        return ka_err_none;
    }
    return destination->addValue(attributeKey, value) == ka_err_none ? ka_err_none : -ka_err_nomemory;
}

int32_t GraphQuery::copyStrAttribute(IGraphConfig *source, GraphConfigNode *destination, ItemUID attributeKey)
{
    if (source == nullptr || destination == nullptr)
        return -ka_err_argument;
    std::string value;
    int32_t status = source->getValue(attributeKey, value);
    if (status != ka_err_none)
        return status;
    if (destination->HasItem(attributeKey))
    {
        destination->setValue(attributeKey, value);
        return ka_err_none;
    }
    return destination->addValue(attributeKey, value) == ka_err_none ? ka_err_none : -ka_err_nomemory;
}

} // namespace GQMZ

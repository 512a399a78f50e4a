#include "graph/gqmz_graphutil.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <set>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_rudutils.h"
#include "graph/gqmz_utils.h"

namespace GQMZ
{

namespace
{
#define QMZ_LOG(level, ...) ka_qmz_log(level, kGqmzLogTag, __VA_ARGS__)

// "node:port" into its parts at the first colon; without a colon the whole text is the node part, and the port
// part is the whole text too when asked (connections) or empty (klinks).
void splitEnd(const std::string &text, std::string &node, std::string &port, bool wholeAsPort)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
    {
        node = text;
        port = wholeAsPort ? text : std::string();
        return;
    }
    node = text.substr(0, colon);
    port = text.substr(colon + 1);
}

std::string nodePart(const std::string &text)
{
    return text.substr(0, text.find(':'));
}

bool isKernel(const GraphUtil::ImagingNode &node)
{
    return node.type == GraphUtil::KERNEL;
}
} // namespace

std::string GraphUtil::textOf(IGraphConfig *node, ItemUID key)
{
    std::string text;
    if (node == nullptr || node->getValue(key, text) != ka_err_none)
        text.clear();
    return text;
}

bool GraphUtil::readTuningMode(IGraphConfig *node, int32_t &mode)
{
    if (node == nullptr)
        return false;
    if (node->getValue(UID_TUNING_MODE, mode) == ka_err_none)
        return true;
    IGraphConfig *child = node->getDescendant(UID_TUNING_MODE);
    const std::string text = textOf(child, UID_VALUE);
    if (text.empty())
        return false;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    mode = static_cast<int32_t>(value);
    return true;
}

GraphUtil::~GraphUtil()
{
    freeRudData();
}

// ---------------------------------------------------------------------------------------------------------------
// Model builders

void GraphUtil::addChild(BaseGraphNode *record, BaseGraphNode *child, const std::string &label)
{
    for (const auto &link : record->children)
        if (link.first == child)
            return;
    record->children.emplace_back(child, label);
}

void GraphUtil::addParent(BaseGraphNode *record, BaseGraphNode *parent, const std::string &label)
{
    for (const auto &link : record->parents)
        if (link.first == parent)
            return;
    record->parents.emplace_back(parent, label);
}

int32_t GraphUtil::createGraphNode(IGraphConfig *settingsNode)
{
    std::string type;
    if (settingsNode->getValue(UID_TYPE, type) != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Could not get type of graph node %s ignoring",
                GraphCameraUtil::GetNodeName(settingsNode).c_str());
        GraphConfigNode::Dump(GraphConfigNode::FromInterface(settingsNode), 0);
        return ka_err_none;
    }
    const ItemUID typeKey = ItemUID::StringToKey(type);
    if (typeKey == UID_GRAPH)
        return ka_err_none;
    std::shared_ptr<GraphNode> record(new (std::nothrow) GraphNode());
    if (!record)
    {
        QMZ_LOG(ka_qmz_log_error, "Failed to allocate graph node structure");
        return -ka_err_nomemory;
    }
    record->type = typeKey;
    record->node = settingsNode;
    if (settingsNode->getValue(UID_NAME, record->name) != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Could not get name of graph node %s ignoring",
                GraphCameraUtil::GetNodeName(settingsNode).c_str());
        return ka_err_none;
    }
    if (settingsNode->getValue(UID_STREAM_ID, record->streamId) != ka_err_none)
        record->streamId = -1;
    if (settingsNode->getValue(UID_EXEC_CTX_ID, record->execCtxId) != ka_err_none)
        record->execCtxId = -1;
    if (!graphNodes.emplace(record->name, record).second)
    {
        QMZ_LOG(ka_qmz_log_error, "Graph node %s insertion failed", record->name.c_str());
        return -ka_err_corrupted;
    }
    QMZ_LOG(ka_qmz_log_progress, "Node %s of type %s stream-id %d exeCtxId %d added to graph", record->name.c_str(),
            type.c_str(), record->streamId, record->execCtxId);
    return ka_err_none;
}

int32_t GraphUtil::linkConnection(IGraphConfig *connection)
{
    const std::string sourceText = textOf(connection, UID_SOURCE);
    const std::string sinkText = textOf(connection, UID_SINK);
    std::string sourceNode, sourcePort, sinkNode, sinkPort;
    splitEnd(sourceText, sourceNode, sourcePort, true);
    splitEnd(sinkText, sinkNode, sinkPort, true);
    auto source = graphNodes.find(sourceNode);
    if (source == graphNodes.end())
    {
        QMZ_LOG(ka_qmz_log_warning, "Connection %s->%s skipped due to source not FOUND, Partial graph settings in use!",
                sourceText.c_str(), sinkText.c_str());
        return ka_err_none;
    }
    auto sink = graphNodes.find(sinkNode);
    if (sink == graphNodes.end())
        return ka_err_none;
    addChild(source->second.get(), sink->second.get(), sinkPort);
    addParent(sink->second.get(), source->second.get(), sourcePort);
    return ka_err_none;
}

int32_t GraphUtil::addKernelNode(SubGraphInfo &subgraph, IGraphConfig *kernel, const std::string &pgName)
{
    std::shared_ptr<ImagingNode> record(new (std::nothrow) ImagingNode());
    if (!record)
    {
        QMZ_LOG(ka_qmz_log_error, "Failed to allocate imaging node struct");
        return -ka_err_nomemory;
    }
    record->node = kernel;
    record->type = KERNEL;
    VyrRudUtils::KernelValues values;
    if (VyrRudUtils::readKernelValues(kernel, values, false) != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Failed to retrieve kernel info from IGraphConfig");
        return -ka_err_corrupted;
    }
    record->kernelUuid = values.palUuid;
    std::copy(std::begin(values.metadata), std::end(values.metadata), record->metadata);
    record->enable = values.enabled;
    if (values.rcb != 0)
        record->flags |= RCB;
    VyrRudUtils::readKernelBpp(kernel, record->bppInfo);
    record->streamId = subgraph.streamId;
    record->name = textOf(kernel, UID_NAME);
    if (!subgraph.imagingNodes.emplace(pgName + ":" + record->name, record).second)
    {
        QMZ_LOG(ka_qmz_log_error, "Imaging node %s insertion failed", record->name.c_str());
        return -ka_err_corrupted;
    }
    QMZ_LOG(ka_qmz_log_progress, "Added Imaging node %s uuid %d rcb %d", record->name.c_str(),
            static_cast<int32_t>(record->kernelUuid), values.rcb);
    return ka_err_none;
}

int32_t GraphUtil::addRoutingNode(SubGraphInfo &subgraph, IGraphConfig *routing, ImagingNodeType kind,
                                  const std::string &pgName)
{
    std::shared_ptr<ImagingNode> record(new (std::nothrow) ImagingNode());
    if (!record)
    {
        QMZ_LOG(ka_qmz_log_error, "Failed to allocate imaging node struct");
        return -ka_err_nomemory;
    }
    record->node = routing;
    record->type = kind;
    record->name = textOf(routing, UID_NAME);
    if (kind == MUX || kind == DEMUX)
    {
        if (routing->getValue(kind == MUX ? UID_ACTIVE_INPUT : UID_ACTIVE_OUTPUT, record->activeRoute) != ka_err_none)
        {
            QMZ_LOG(ka_qmz_log_warning, "Failed to get Active routing path for  %s", record->name.c_str());
            record->activeRoute = -1;
        }
    }
    if (!subgraph.imagingNodes.emplace(pgName + ":" + record->name, record).second)
    {
        QMZ_LOG(ka_qmz_log_error, "routing node %s insertion failed ", record->name.c_str());
        return -ka_err_corrupted;
    }
    QMZ_LOG(ka_qmz_log_progress, "Added routing node %s", record->name.c_str());
    return ka_err_none;
}

GraphUtil::ParsedKlink GraphUtil::parseKlink(IGraphConfig *klink)
{
    ParsedKlink parsed;
    splitEnd(textOf(klink, UID_SOURCE), parsed.sourceNode, parsed.sourcePort, false);
    splitEnd(textOf(klink, UID_DESTINATION), parsed.destinationNode, parsed.destinationPort, false);
    return parsed;
}

int32_t GraphUtil::addKlink(SubGraphInfo &subgraph, IGraphConfig *klink, IGraphConfig *programGroup)
{
    const ParsedKlink parsed = parseKlink(klink);
    const std::string label = klinkName(parsed);
    const std::string pgName = programGroup->getKeyString();
    bool dropped = false;

    // A program-group port named by a klink end. A port that ends more than one klink keeps one imaging node, so
    // no link ever points to a dropped record.
    auto portNode = [&](const std::string &portName, ImagingNodeType kind, const char *missing,
                        ImagingNode *&out) -> int32_t {
        IGraphConfig *port = programGroup->getDescendant(ItemUID::StringToKeyPath(portName));
        if (port == nullptr)
        {
            QMZ_LOG(ka_qmz_log_error, missing, portName.c_str());
            return -ka_err_corrupted;
        }
        const std::string fullName = GraphCameraUtil::GetPortFullName(port);
        auto existing = subgraph.imagingNodes.find(fullName);
        if (existing != subgraph.imagingNodes.end() && existing->second->node == port)
        {
            out = existing->second.get();
            return ka_err_none;
        }
        if (existing != subgraph.imagingNodes.end())
        {
            QMZ_LOG(ka_qmz_log_error, "Imaging node %s insertion failed", fullName.c_str());
            return -ka_err_corrupted;
        }
        std::shared_ptr<ImagingNode> record(new (std::nothrow) ImagingNode());
        if (!record)
        {
            QMZ_LOG(ka_qmz_log_error, "Failed to allocate imaging node struct for port");
            return -ka_err_nomemory;
        }
        record->name = fullName;
        record->type = kind;
        record->node = port;
        subgraph.imagingNodes.emplace(fullName, record);
        out = record.get();
        return ka_err_none;
    };
    auto innerNode = [&](const std::string &nodeName, ImagingNode *&out) -> int32_t {
        auto found = subgraph.imagingNodes.find(pgName + ":" + nodeName);
        if (found == subgraph.imagingNodes.end())
        {
            QMZ_LOG(ka_qmz_log_error,
                    "Failed to find Imaging Node %s named in klink in the list of nodes. Inconsistent graph",
                    nodeName.c_str());
            return -ka_err_corrupted;
        }
        out = found->second.get();
        return ka_err_none;
    };

    ImagingNode *source = nullptr;
    int32_t status;
    if (parsed.sourcePort.empty())
    {
        status = portNode(parsed.sourceNode, INPUT_PORT, "Failed find port node %s from PG ", source);
        if (status != ka_err_none)
            return status;
        QMZ_LOG(ka_qmz_log_progress, "Adding klink %s:%s  IgraphConfig %p", textOf(source->node, UID_NAME).c_str(),
                textOf(programGroup, UID_NAME).c_str(), static_cast<void *>(source->node));
    }
    else
    {
        status = innerNode(parsed.sourceNode, source);
        if (status != ka_err_none)
            return status;
        if (source->type == DEMUX && std::to_string(source->activeRoute) != parsed.sourcePort)
        {
            if (zebVersion < 7)
                QMZ_LOG(ka_qmz_log_warning,
                        "Found klink from a demux non active output %s- FIX your GDF!! use the VTL oficial version",
                        label.c_str());
            dropped = true;
        }
    }

    ImagingNode *destination = nullptr;
    if (parsed.destinationPort.empty())
    {
        status = portNode(parsed.destinationNode, OUTPUT_PORT, "Failed find port node %s from PG port", destination);
        if (status != ka_err_none)
            return status;
    }
    else
    {
        status = innerNode(parsed.destinationNode, destination);
        if (status != ka_err_none)
            return status;
        if (destination->type == MUX && std::to_string(destination->activeRoute) != parsed.destinationPort)
        {
            if (zebVersion < 7)
            {
                QMZ_LOG(ka_qmz_log_error, "Found klink to a mux non active input %s - incorrect GDF", label.c_str());
                return -ka_err_not_found;
            }
            dropped = true;
        }
    }

    if (dropped)
    {
        QMZ_LOG(ka_qmz_log_progress, "Klink %s skipped due to mux config", label.c_str());
        return ka_err_none;
    }
    addParent(destination, source, parsed.destinationPort);
    addChild(source, destination, parsed.sourcePort);
    QMZ_LOG(ka_qmz_log_progress, "Addded link %s", label.c_str());
    return ka_err_none;
}

// ---------------------------------------------------------------------------------------------------------------
// Entry and phase 1

void GraphUtil::clearAnalysis()
{
    freeRudData();
    subgraphs.clear();
    graphNodes.clear();
    connections.clear();
    sourceResHistory = {};
}

void GraphUtil::reset()
{
    clearAnalysis();
    settings = nullptr;
}

int32_t GraphUtil::analyze(uint32_t type, IGraphConfig *settingsRoot, int32_t generation)
{
    // The arguments are checked, not the members: those are empty before the first analysis.
    if ((type != UID_STREAM_ID && type != UID_EXEC_CTX_ID) || generation < 6 || settingsRoot == nullptr)
    {
        QMZ_LOG(ka_qmz_log_error, "invalid ZEB version, subgraph type used or graph settings");
        return -ka_err_argument;
    }
    pgNodeType = generation == 7 ? UID_COMPUTE_BLOCK : UID_PROGRAM_GROUP;
    zebVersion = generation;
    if (settings != nullptr)
        clearAnalysis();
    subgraphType = type;
    settings = settingsRoot;

    int32_t status = analyzeGraphSettings();
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Graph settings analysis failed");
        return status;
    }
    status = allocateRudData();
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "RUD data allocation failed");
        return status;
    }
    status = calculateResolutionHistory();
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "RUD structures population failed");
        return status;
    }
    return ka_err_none;
}

int32_t GraphUtil::analyzeGraphSettings()
{
    QMZ_LOG(ka_qmz_log_progress, "--------- GraphSettings analysis started !!---------------");
    NodeIterator children(settings);
    for (IGraphConfig *child = children.Next(); child != nullptr; child = children.Next())
    {
        const int32_t status = createGraphNode(child);
        if (status != ka_err_none)
            return status;
    }
    IGraphConfig *graph = settings->getDescendant(UID_GRAPH);
    if (graph == nullptr)
    {
        QMZ_LOG(ka_qmz_log_error, "Failed to locate graph node - Invalid settings");
        return -ka_err_not_found;
    }
    NodeIterator links(graph);
    for (IGraphConfig *connection = links.IterateByKey(UID_CONNECTION); connection != nullptr;
         connection = links.IterateByKey(UID_CONNECTION))
    {
        linkConnection(connection);
        connections.push_back(connection);
    }
    int32_t status = removeInactiveNodes();
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Removal of unused of nodes failed  %d ", status);
        return status;
    }
    dumpOuterGraph();
    status = analyzeSubgraphs();
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Analysis of subgraphs failed  %d ", status);
        return status;
    }
    QMZ_LOG(ka_qmz_log_progress, "--------- GraphSettings analysis succeeded !!---------------");
    return ka_err_none;
}

int32_t GraphUtil::removeInactiveNodes()
{
    QMZ_LOG(ka_qmz_log_progress, "Removing Unusued Nodes");
    std::set<std::string> reached;
    auto collect = [&](BaseGraphNode *node) -> int32_t {
        if (node == nullptr)
            return -ka_err_not_found;
        QMZ_LOG(ka_qmz_log_error, "Visiting  node %s ", node->name.c_str());
        if (node->visited != 0)
        {
            QMZ_LOG(ka_qmz_log_error, "node %s already visited, skipping", node->name.c_str());
            return ka_err_none;
        }
        reached.insert(node->name);
        if (node->parents.empty())
        {
            QMZ_LOG(ka_qmz_log_error, "node %s is last one, stopping", node->name.c_str());
            return kPrune;
        }
        return ka_err_none;
    };
    for (auto &[name, node] : graphNodes)
    {
        if (node->type != UID_SINK)
            continue;
        QMZ_LOG(ka_qmz_log_progress, "Starting traversal at node %s ", name.c_str());
        const int32_t status = traverse(node.get(), collect, false);
        if (status != ka_err_none && status != kPrune)
        {
            checkGraphTraversal();
            return status;
        }
    }
    checkGraphTraversal();
    const unsigned long removed = static_cast<unsigned long>(graphNodes.size() - reached.size());
    for (auto it = graphNodes.begin(); it != graphNodes.end();)
    {
        if (reached.count(it->first) != 0)
        {
            ++it;
            continue;
        }
        GraphNode *node = it->second.get();
        QMZ_LOG(ka_qmz_log_progress, "Node %s not active, removing", it->first.c_str());
        auto unlink = [node](LinkList &links) {
            links.erase(std::remove_if(links.begin(), links.end(), [node](const auto &l) { return l.first == node; }),
                        links.end());
        };
        for (auto &[parent, label] : node->parents)
            unlink(parent->children);
        for (auto &[child, label] : node->children)
            unlink(child->parents);
        it = graphNodes.erase(it);
    }
    QMZ_LOG(ka_qmz_log_progress, "Removed %lu Unusued Nodes - Done!", removed);
    return ka_err_none;
}

// ---------------------------------------------------------------------------------------------------------------
// Traversal and reach checks

int32_t GraphUtil::traverse(BaseGraphNode *node, const Visitor &visitor, bool downstream)
{
    return traverseAt(node, visitor, downstream, 0);
}

int32_t GraphUtil::traverseAt(BaseGraphNode *node, const Visitor &visitor, bool downstream, uint32_t depth)
{
    if (node == nullptr)
        return visitor(nullptr);
    if (node->visited != 0)
        return ka_err_none;
    if (depth >= kMaxTraversalDepth)
    {
        QMZ_LOG(ka_qmz_log_error, "Graph traversal deeper than %u nodes at node %s", kMaxTraversalDepth,
                node->name.c_str());
        return -ka_err_data;
    }
    const int32_t result = visitor(node);
    if (result == ka_err_none)
    {
        node->visited = 1;
        // A copy: a visitor may change links further down while this node's list is walked.
        const LinkList next = downstream ? node->children : node->parents;
        for (const auto &link : next)
        {
            const int32_t status = traverseAt(link.first, visitor, downstream, depth + 1);
            if (status == ka_err_none || status == kPrune)
                continue;
            QMZ_LOG(ka_qmz_log_error, "Graph traversal interrupted at node %s [%d]", node->name.c_str(), status);
            return status;
        }
        return ka_err_none;
    }
    if (result == kPrune)
    {
        node->visited = 1;
        return kPrune;
    }
    if (result == kRetry)
        return kPrune;
    QMZ_LOG(ka_qmz_log_error, "Graph traversal interrupted at node %s [%d]", node->name.c_str(), result);
    node->visited = 1;
    return result;
}

void GraphUtil::checkGraphTraversal()
{
    uint32_t visited = 0;
    for (auto &[name, node] : graphNodes)
    {
        if (node->visited != 0)
            ++visited;
        node->visited = 0;
    }
    QMZ_LOG(ka_qmz_log_progress, "Visited graph nodes %u/%lu", visited, static_cast<unsigned long>(graphNodes.size()));
    if (visited != graphNodes.size())
        QMZ_LOG(ka_qmz_log_error, "Traversal of graph did not reach all nodes %u/%lu", visited,
                static_cast<unsigned long>(graphNodes.size()));
}

void GraphUtil::checkInnerGraphTraversal(SubGraphInfo &subgraph, bool report)
{
    uint32_t visited = 0;
    uint32_t active = 0;
    std::vector<std::pair<std::string, bool>> activeNodes;
    for (auto &[name, node] : subgraph.imagingNodes)
    {
        const bool wasVisited = node->visited != 0;
        node->visited = 0;
        if (wasVisited)
            ++visited;
        const bool isActive =
            (node->flags & DISABLED) == 0 &&
            (!isKernel(*node) || node->enable == KA_ISP_VYR_KERNEL_BYPASS || node->enable == KA_ISP_VYR_KERNEL_ENABLED);
        if (isActive)
        {
            ++active;
            activeNodes.emplace_back(name, wasVisited);
        }
    }
    if (!report || visited >= active)
        return;
    QMZ_LOG(ka_qmz_log_warning, "Traversal of inner graph %d did not reach all ACTIVE nodes %u/%u", subgraph.id,
            visited, active);
    for (const auto &[name, wasVisited] : activeNodes)
        if (!wasVisited)
            QMZ_LOG(ka_qmz_log_warning, "Imaging Node %s not reached", name.c_str());
}

void GraphUtil::checkMetaGraphTraversal()
{
    uint32_t visited = 0;
    for (auto &[id, subgraph] : subgraphs)
    {
        if (subgraph->visited != 0)
            ++visited;
        subgraph->visited = 0;
    }
    if (visited != subgraphs.size())
        QMZ_LOG(ka_qmz_log_error, "Traversal of meta graph did not reach all nodes %u/%lu", visited,
                static_cast<unsigned long>(subgraphs.size()));
}

// ---------------------------------------------------------------------------------------------------------------
// Sub-graphs, imaging graphs and the meta graph

int32_t GraphUtil::subgraphIdOf(const GraphNode &node) const
{
    return subgraphType == UID_STREAM_ID ? node.streamId : node.execCtxId;
}

void GraphUtil::collectSubgraphIds(std::set<int32_t> &ids) const
{
    for (const auto &[name, node] : graphNodes)
        ids.insert(subgraphIdOf(*node));
}

int32_t GraphUtil::analyzeSubgraphs()
{
    subgraphs.clear();
    std::set<int32_t> ids;
    collectSubgraphIds(ids);
    QMZ_LOG(ka_qmz_log_progress, "Found %lu subgraphs of type %s", static_cast<unsigned long>(ids.size()),
            ItemUID::KeyToString(subgraphType));
    for (int32_t id : ids)
    {
        std::shared_ptr<SubGraphInfo> subgraph(new (std::nothrow) SubGraphInfo());
        if (!subgraph)
        {
            QMZ_LOG(ka_qmz_log_error, "Failed to allocate subgraph info");
            return -ka_err_nomemory;
        }
        subgraph->type = subgraphType;
        subgraph->id = id;
        subgraph->name = std::to_string(id);
        for (const auto &[name, node] : graphNodes)
        {
            if (subgraphIdOf(*node) != id)
                continue;
            subgraph->graphNodes.push_back(node.get());
            if (node->type == pgNodeType)
            {
                subgraph->programGroups.push_back(node->node);
                subgraph->streamId = node->streamId;
            }
            const int32_t status = collectSubgraphInputPorts(*subgraph, *node);
            if (status != ka_err_none)
                return status;
            int32_t tuningMode = 0;
            if (readTuningMode(node->node, tuningMode))
                subgraph->tuningMode = tuningMode;
        }
        GraphCameraUtil::GetSubgraphOutputPorts(subgraphType, id, settings, subgraph->outputPorts, pgNodeType);
        subgraph->kernelCount = 0;
        for (IGraphConfig *programGroup : subgraph->programGroups)
        {
            const int32_t status = collectPgImagingGraph(*subgraph, programGroup);
            if (status != ka_err_none)
            {
                QMZ_LOG(ka_qmz_log_error, "Failed to collect imaging graph info from %s",
                        textOf(programGroup, UID_NAME).c_str());
                return status;
            }
        }
        int32_t status = disableDisconnectedKernels(*subgraph);
        if (status != ka_err_none)
        {
            QMZ_LOG(ka_qmz_log_error, "Failed to disable disconnected filters");
            return status;
        }
        if (subgraph->inputPorts.empty())
        {
            status = collectSourceOutputPorts(*subgraph);
            if (status != ka_err_none)
            {
                QMZ_LOG(ka_qmz_log_error, "Failed to collect imaging graph info from source");
                return status;
            }
        }
        status = addInternalConnections(*subgraph);
        if (status != ka_err_none)
        {
            QMZ_LOG(ka_qmz_log_error, "Failed to add graph connections to imaging graph info %d", id);
            return status;
        }
        subgraphs.emplace(id, subgraph);
    }
    dumpSubgraphsInfo();
    const int32_t status = linkSubgraphs();
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Failed to add graph connections to imaging graph info from");
        return status;
    }
    return ka_err_none;
}

int32_t GraphUtil::collectSubgraphInputPorts(SubGraphInfo &subgraph, GraphNode &node)
{
    std::vector<GraphNode *> outside;
    for (const auto &[parent, label] : node.parents)
    {
        auto *graphParent = static_cast<GraphNode *>(parent);
        if (subgraphIdOf(*graphParent) == subgraphIdOf(node))
            continue;
        QMZ_LOG(ka_qmz_log_progress, "found parent %s in different subgraph id %d", graphParent->name.c_str(),
                graphParent->streamId);
        outside.push_back(graphParent);
    }
    for (GraphNode *parent : outside)
    {
        for (IGraphConfig *connection : connections)
        {
            if (nodePart(textOf(connection, UID_SOURCE)) != parent->name)
                continue;
            const std::string sink = textOf(connection, UID_SINK);
            if (nodePart(sink) != node.name)
                continue;
            IGraphConfig *port = settings->getDescendant(ItemUID::StringToKeyPath(sink));
            if (port == nullptr)
            {
                QMZ_LOG(ka_qmz_log_error, "Could not find input port %s - impossible", sink.c_str());
                return -ka_err_not_found;
            }
            subgraph.inputPorts.push_back(port);
            QMZ_LOG(ka_qmz_log_progress, "found input port %s", textOf(port, UID_NAME).c_str());
        }
    }
    return ka_err_none;
}

int32_t GraphUtil::collectPgImagingGraph(SubGraphInfo &subgraph, IGraphConfig *programGroup)
{
    const std::string pgName = programGroup->getKeyString();
    NodeIterator kernels(programGroup);
    for (IGraphConfig *kernel = kernels.IterateByType(UID_KERNEL); kernel != nullptr;
         kernel = kernels.IterateByType(UID_KERNEL))
    {
        ++subgraph.kernelCount;
        const int32_t status = addKernelNode(subgraph, kernel, pgName);
        if (status != ka_err_none)
            return status;
    }
    const std::pair<ItemUID, ImagingNodeType> routingKinds[] = {{UID_MUX, MUX}, {UID_DEMUX, DEMUX}, {UID_SPLIT, SPLIT}};
    for (const auto &[typeKey, kind] : routingKinds)
    {
        NodeIterator routing(programGroup);
        for (IGraphConfig *node = routing.IterateByType(typeKey); node != nullptr;
             node = routing.IterateByType(typeKey))
        {
            const int32_t status = addRoutingNode(subgraph, node, kind, pgName);
            if (status != ka_err_none)
                return status;
        }
    }
    NodeIterator klinks(programGroup);
    for (IGraphConfig *klink = klinks.IterateByKey(UID_KLINK); klink != nullptr; klink = klinks.IterateByKey(UID_KLINK))
    {
        const int32_t status = addKlink(subgraph, klink, programGroup);
        if (status != ka_err_none)
            return status;
    }
    return ka_err_none;
}

int32_t GraphUtil::collectSourceOutputPorts(SubGraphInfo &subgraph)
{
    QMZ_LOG(ka_qmz_log_progress, "Collecting source output port");
    for (IGraphConfig *port : subgraph.outputPorts)
    {
        const std::string fullName = GraphCameraUtil::GetPortFullName(port);
        auto existing = subgraph.imagingNodes.find(fullName);
        if (existing != subgraph.imagingNodes.end() && existing->second->node == port &&
            existing->second->type == OUTPUT_PORT)
            continue;
        std::shared_ptr<ImagingNode> record(new (std::nothrow) ImagingNode());
        if (!record)
        {
            QMZ_LOG(ka_qmz_log_error, "Failed to allocate imaging node struct for port %s", fullName.c_str());
            return -ka_err_nomemory;
        }
        record->type = OUTPUT_PORT;
        record->node = port;
        record->name = fullName;
        if (existing != subgraph.imagingNodes.end())
        {
            // Replacing a linked record would leave its neighbours pointing at it.
            if (!existing->second->parents.empty() || !existing->second->children.empty())
                return -ka_err_corrupted;
            existing->second = record;
        }
        else
            subgraph.imagingNodes.emplace(fullName, record);
        QMZ_LOG(ka_qmz_log_progress, "Collecting source output port %s", fullName.c_str());
    }
    return ka_err_none;
}

int32_t GraphUtil::addInternalConnections(SubGraphInfo &subgraph)
{
    IGraphConfig *graph = settings->getDescendant(UID_GRAPH);
    if (graph == nullptr)
        return -ka_err_corrupted;
    NodeIterator links(graph);
    for (IGraphConfig *connection = links.IterateByKey(UID_CONNECTION); connection != nullptr;
         connection = links.IterateByKey(UID_CONNECTION))
    {
        const std::string sourceText = textOf(connection, UID_SOURCE);
        const std::string sinkText = textOf(connection, UID_SINK);
        auto source = subgraph.imagingNodes.find(sourceText);
        auto sink = subgraph.imagingNodes.find(sinkText);
        if (source == subgraph.imagingNodes.end() || sink == subgraph.imagingNodes.end())
            continue;
        QMZ_LOG(ka_qmz_log_progress, "Adding internal connection to Imaging graph %s->%s", sourceText.c_str(),
                sinkText.c_str());
        addChild(source->second.get(), sink->second.get(), sinkText);
        addParent(sink->second.get(), source->second.get(), sourceText);
        if (nodePart(sourceText) == nodePart(sinkText))
        {
            source->second->flags |= PRIVATE;
            sink->second->flags |= PRIVATE;
        }
    }
    return ka_err_none;
}

int32_t GraphUtil::linkCrossingConnections(BaseGraphNode *node)
{
    if (node == nullptr)
        return -ka_err_not_found;
    auto *graphNode = static_cast<GraphNode *>(node);
    const int32_t from = subgraphIdOf(*graphNode);
    for (const auto &[child, label] : graphNode->children)
    {
        auto *graphChild = static_cast<GraphNode *>(child);
        const int32_t to = subgraphIdOf(*graphChild);
        if (to == from)
            continue;
        QMZ_LOG(ka_qmz_log_progress, "Connection %s (%d)-->%s(%d) crosses subgraphs", graphNode->name.c_str(), from,
                graphChild->name.c_str(), to);
        auto parentGraph = subgraphs.find(from);
        auto childGraph = subgraphs.find(to);
        if (parentGraph == subgraphs.end() || childGraph == subgraphs.end())
            return -ka_err_not_found;
        addChild(parentGraph->second.get(), childGraph->second.get(), std::to_string(to));
        addParent(childGraph->second.get(), parentGraph->second.get(), std::to_string(from));
    }
    return ka_err_none;
}

int32_t GraphUtil::linkSubgraphs()
{
    QMZ_LOG(ka_qmz_log_progress, "Looking for connections between subgraphs");
    int32_t failure = ka_err_none;
    const Visitor visitor = [this](BaseGraphNode *node) { return linkCrossingConnections(node); };
    for (auto &[name, node] : graphNodes)
    {
        if (node->type != UID_SOURCE)
            continue;
        const int32_t status = traverse(node.get(), visitor, true);
        if (status != ka_err_none && status != kPrune && failure == ka_err_none)
            failure = status;
    }
    checkGraphTraversal();
    QMZ_LOG(ka_qmz_log_progress, "Connections between subgraphs analysis completed!!");
    return failure;
}

// ---------------------------------------------------------------------------------------------------------------
// Kernel enabling and disabling

bool GraphUtil::isDisabledTerminal(IGraphConfig *port)
{
    int32_t enabled = 1;
    return port != nullptr && port->getValue(UID_ENABLED, enabled) == ka_err_none && enabled == 0;
}

int32_t GraphUtil::disableDisconnectedKernel(BaseGraphNode *base, bool downstream)
{
    if (base == nullptr)
        return -ka_err_not_found;
    ImagingNode &node = *imaging(base);
    if (downstream)
    {
        if (node.type == OUTPUT_PORT)
            return kPrune;
        if (!isKernel(node))
            return ka_err_none;
        if (node.enable == KA_ISP_VYR_KERNEL_DISABLED)
            return kPrune;
        node.enable = KA_ISP_VYR_KERNEL_DISABLED;
        QMZ_LOG(ka_qmz_log_progress, "disable disconnected kernel -> %s ", node.name.c_str());
        return ka_err_none;
    }
    if (node.type == SPLIT || node.type == INPUT_PORT)
        return kPrune;
    if (!isKernel(node))
        return ka_err_none;
    if (node.enable == KA_ISP_VYR_KERNEL_DISABLED || node.children.size() > 1)
        return kPrune;
    node.enable = KA_ISP_VYR_KERNEL_DISABLED;
    QMZ_LOG(ka_qmz_log_progress, "disable disconnected kernel <- %s ", node.name.c_str());
    return ka_err_none;
}

int32_t GraphUtil::disableDisconnectedKernels(SubGraphInfo &subgraph)
{
    if (zebVersion < 7)
        return ka_err_none;
    QMZ_LOG(ka_qmz_log_progress, "Starting to disable disconnected kernels!");
    bool ran = false;
    for (auto &[name, node] : subgraph.imagingNodes)
    {
        if (node->type != KERNEL && node->type != MUX && node->type != DEMUX && node->type != SPLIT)
            continue;
        for (const bool downstream : {true, false})
        {
            if (!(downstream ? node->parents : node->children).empty())
                continue;
            QMZ_LOG(ka_qmz_log_progress,
                    downstream ? "disabling downstream kernels from disconnected node  %s"
                               : "disabling upstream kernels from disconnected node  %s",
                    node->name.c_str());
            ran = true;
            const int32_t status = traverse(
                node.get(), [this, downstream](BaseGraphNode *n) { return disableDisconnectedKernel(n, downstream); },
                downstream);
            if (status != ka_err_none && status != kPrune)
            {
                QMZ_LOG(ka_qmz_log_error, "subgraph %d inner graph traversal stopped with error %d", subgraph.id,
                        status);
                checkInnerGraphTraversal(subgraph, true);
                return status;
            }
        }
    }
    if (ran)
        checkInnerGraphTraversal(subgraph, false);
    QMZ_LOG(ka_qmz_log_progress, "Finished to disable disconnected kernels!");
    return ka_err_none;
}

int32_t GraphUtil::disableKernel(BaseGraphNode *base, bool downstream)
{
    if (base == nullptr)
        return -ka_err_not_found;
    ImagingNode &node = *imaging(base);
    node.flags |= DISABLED;
    if (!downstream)
    {
        if (node.type == SPLIT)
        {
            for (const auto &[child, label] : node.children)
            {
                if (child->visited == 0)
                {
                    node.flags &= ~DISABLED;
                    return kRetry;
                }
            }
            return ka_err_none;
        }
        if (!isKernel(node))
            return ka_err_none;
        if (node.children.size() <= 1)
        {
            node.enable = KA_ISP_VYR_KERNEL_DISABLED;
            QMZ_LOG(ka_qmz_log_progress, "kernel %s disabled", node.name.c_str());
            return ka_err_none;
        }
        node.flags &= ~DISABLED;
        return kPrune;
    }
    if (node.type == OUTPUT_PORT)
        return node.children.empty() ? kPrune : ka_err_none;
    if (!isKernel(node))
        return ka_err_none;
    if (node.parents.size() <= 1)
    {
        node.enable = KA_ISP_VYR_KERNEL_DISABLED;
        QMZ_LOG(ka_qmz_log_progress, "kernel %s disabled", node.name.c_str());
        return ka_err_none;
    }
    node.flags &= ~DISABLED;
    return kPrune;
}

int32_t GraphUtil::disableKernelsToDisabledTerminals(SubGraphInfo &subgraph)
{
    QMZ_LOG(ka_qmz_log_progress, "disableKernelsToDisabledTerminals stream id %d has %ld output ports to check",
            subgraph.streamId, static_cast<long>(subgraph.outputPorts.size()));
    bool ran = false;
    auto pass = [&](ImagingNodeType kind, bool downstream, const char *message) -> int32_t {
        for (auto &[name, node] : subgraph.imagingNodes)
        {
            if (node->type != kind || !isDisabledTerminal(node->node))
                continue;
            QMZ_LOG(ka_qmz_log_progress, message, node->name.c_str());
            ran = true;
            const int32_t status = traverse(
                node.get(), [this, downstream](BaseGraphNode *n) { return disableKernel(n, downstream); }, downstream);
            if (status != ka_err_none && status != kPrune)
            {
                QMZ_LOG(ka_qmz_log_error, "subgraph %d inner graph traversal stopped with error %d", subgraph.id,
                        status);
                checkInnerGraphTraversal(subgraph, true);
                return status;
            }
        }
        return ka_err_none;
    };
    int32_t status = pass(OUTPUT_PORT, false, "disabling kernels to port %s ");
    if (status != ka_err_none)
        return status;
    if (ran)
        checkInnerGraphTraversal(subgraph, false);
    QMZ_LOG(ka_qmz_log_progress, "disableKernelsToDisabledTerminals - Processing input ports");
    ran = false;
    status = pass(INPUT_PORT, true, "disabling kernels from port %s ");
    if (status != ka_err_none)
        return status;
    if (ran)
        checkInnerGraphTraversal(subgraph, false);
    return ka_err_none;
}

} // namespace GQMZ

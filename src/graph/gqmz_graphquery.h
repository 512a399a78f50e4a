// Selection of settings entries from the graph settings tree, and the tree of the graph one entry chooses,
// built from the graph descriptor.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graph/gqmz_graphconfig.h"

namespace GQMZ
{

class GraphQuery
{
  public:
    using KeyPath = std::vector<ItemUID>;
    // Key path below a settings entry (one key: an attribute of the entry) to the text its value must have.
    using Query = std::map<KeyPath, std::string>;
    using ResultList = std::vector<IGraphConfig *>;

    // The trees stay the caller's and must outlive their use here.
    void setGraphDescriptor(IGraphConfig *tree)
    {
        descriptor = tree;
    }
    void setGraphSettings(IGraphConfig *tree)
    {
        settings = tree;
    }

    // Appends the matching settings entries in document order: 0, -2 when the list is empty afterwards, -8
    // without both trees. Strict: every item must match; otherwise at least one.
    int32_t querySettings(const Query &query, ResultList &result, bool strictMatch);
    // The same over the caller's candidates.
    int32_t filterSettings(const Query &query, const ResultList &candidates, ResultList &result, bool strictMatch);
    void countMatches(const Query &query, IGraphConfig *entry, uint16_t &count);
    // -8 without both trees; versions that do not belong together only warn.
    int32_t checkVersion();

    // The tree of the entry's graph in *result (the caller's, also when filling failed): 0, -32 for a null
    // argument, -4 out of memory, else the code of the step that failed.
    int32_t createGraph(IGraphConfig *settingsEntry, IGraphConfig **result);
    int32_t fillGraph(GraphConfigNode *settingsEntry, GraphConfigNode *result);
    int32_t addConnection(const std::string &source, const std::string &sink, GraphConfigNode *settingsEntry,
                          GraphConfigNode *result);
    int32_t addStaticConnection(const std::string &source, const std::string &sink, GraphConfigNode *result);
    // The result's node of the key, copied from the descriptor (or built from its base node) on first use.
    GraphConfigNode *getNodeFromDescriptor(GraphConfigNode *nodes, ItemUID key, GraphConfigNode *result);
    GraphConfigNode *buildNodeFromBaseNode(GraphConfigNode *descriptorNode, const std::string &baseName,
                                           GraphConfigNode *nodes);
    static bool getBaseNodeName(IGraphConfig *node, std::string &name);
    int32_t addSensorModeSettings(GraphConfigNode *sensor, GraphConfigNode *sensorModes, const std::string &mode);
    static int32_t copyIntAttribute(IGraphConfig *source, GraphConfigNode *destination, ItemUID key);
    static int32_t copyStrAttribute(IGraphConfig *source, GraphConfigNode *destination, ItemUID key);

    bool strict = true;
    IGraphConfig *settings = nullptr;
    IGraphConfig *descriptor = nullptr;
    // "key" of the settings entry last turned into a graph.
    int32_t key = -1;

  private:
    int32_t selectFrom(const Query &query, const ResultList &candidates, ResultList &result);
    // The node and the port of a connection end, and the port's text; false (port 0, empty text) when the end
    // names a node only. A port text that no key carries still names a port, one that no node has.
    static bool splitEnd(const std::string &end, ItemUID &node, ItemUID &port, std::string &portText);
    static int32_t addPeers(GraphConfigNode *sourceEnd, ItemUID sourceNode, ItemUID sourcePort,
                            const std::string &source, GraphConfigNode *sinkEnd, ItemUID sinkNode, ItemUID sinkPort,
                            const std::string &sink);
};

} // namespace GQMZ

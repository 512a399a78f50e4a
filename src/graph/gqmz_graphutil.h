// The graph analysis: turns the settings tree of one chosen graph (imaging unit generation 6 and later, or an older
// graph whose program groups link their kernels with klinks) into the outer graph of its active nodes, one
// sub-graph per stream (or execution context) with the imaging graph of its program groups, the meta graph of the
// sub-graphs, each kernel's enable state and resolution history, and one run-kernel array per sub-graph, copied per
// program group on request.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_rundesc.h"

namespace GQMZ
{

class VyrRudUtils;

class GraphUtil
{
  public:
    struct BaseGraphNode;
    // Links keep the order in which they were made; a second link to the same record keeps the first label.
    using LinkList = std::vector<std::pair<BaseGraphNode *, std::string>>;

    struct BaseGraphNode
    {
        virtual ~BaseGraphNode() = default;
        std::string name;
        IGraphConfig *node = nullptr;
        uint8_t visited = 0;
        LinkList parents;
        LinkList children;
    };

    struct GraphNode : BaseGraphNode
    {
        uint32_t type = UID_PROGRAM_GROUP;
        int32_t streamId = -1;
        int32_t execCtxId = -1;
    };

    enum ImagingNodeType : uint32_t
    {
        KERNEL = 0,
        MUX = 1,
        DEMUX = 2,
        SPLIT = 3,
        INPUT_PORT = 4,
        OUTPUT_PORT = 5,
        ANY = 6,
    };

    enum : uint32_t
    {
        RCB = 1,
        PRIVATE = 2,
        DISABLED = 4,
    };

    using ResolutionMap = std::map<std::string, ka_isp_vyr_resolution_info>;

    struct ImagingNode : BaseGraphNode
    {
        ImagingNodeType type = ANY;
        uint32_t flags = 0;
        ResolutionMap resInfos;
        ResolutionMap outputHistories;
        ka_isp_vyr_resolution_info resHistory{};
        int32_t streamId = 0;
        uint32_t kernelUuid = 0;
        int32_t enable = 0;
        int32_t metadata[4] = {};
        ka_isp_vyr_bpp_info bppInfo{};
        ka_isp_vyr_run_kernels *runKernel = nullptr;
        int32_t activeRoute = -1;
    };

    struct SubGraphInfo : BaseGraphNode
    {
        uint32_t type = UID_STREAM_ID;
        int32_t id = 0;
        int32_t streamId = -1;
        int32_t tuningMode = 0;
        std::vector<GraphNode *> graphNodes;
        std::vector<IGraphConfig *> programGroups;
        std::vector<IGraphConfig *> inputPorts;
        std::vector<IGraphConfig *> outputPorts;
        uint64_t kernelCount = 0;
        ka_isp_vyr_run_kernels *runKernels = nullptr;
        std::map<std::string, std::shared_ptr<ImagingNode>> imagingNodes;
    };

    struct ParsedKlink
    {
        std::string sourceNode;
        std::string sourcePort;
        std::string destinationNode;
        std::string destinationPort;
    };

    using Visitor = std::function<int32_t(BaseGraphNode *)>;

    // Traversal codes of a visitor besides 0 and errors.
    static constexpr int32_t kPrune = -256;
    static constexpr int32_t kRetry = -1024;
    // A settings graph is outside input: a traversal deeper than this ends with an error.
    static constexpr uint32_t kMaxTraversalDepth = 1024;

    // The owner is the rud utils object whose initialisation runs the analysis.
    explicit GraphUtil(VyrRudUtils *owner = nullptr) : mOwner(owner)
    {
    }
    ~GraphUtil();
    GraphUtil(const GraphUtil &) = delete;
    GraphUtil &operator=(const GraphUtil &) = delete;

    // ---- entry and results ----

    // Sub-graph type UID_STREAM_ID or UID_EXEC_CTX_ID, the settings root, the imaging-unit generation (6 or
    // later): 0, or the negative code of the failing phase (-32 for bad arguments, leaving an earlier analysis).
    int32_t analyze(uint32_t subgraphType, IGraphConfig *settingsRoot, int32_t generation);
    // Whether an analysis has taken settings; the owner then answers through the getters below.
    bool holdsSettings() const
    {
        return settings != nullptr;
    }
    // Forgets the analysed tree and releases everything built from it.
    void reset();
    int32_t getPgRudData(IGraphConfig *programGroup, ka_isp_vyr_kernel_list &list);
    int32_t getSubgraphRudData(int32_t id, ka_isp_vyr_kernel_list &list);
    const ka_isp_vyr_resolution_info &getSourceHistory() const
    {
        return sourceResHistory;
    }

    // ---- dumps ----

    void dumpOuterGraph();
    void dumpSubgraphsInfo();
    void dumpSubgraphKernels(int32_t id);
    void dumpImagingGraph(int32_t id);
    void dumpRunKernels();
    static int32_t dumpGraphNode(BaseGraphNode *node);
    static int32_t dumpImagingNode(BaseGraphNode *node, ImagingNodeType filter);
    static std::string klinkName(const ParsedKlink &klink);

    // ---- model builders ----

    static void addChild(BaseGraphNode *record, BaseGraphNode *child, const std::string &label);
    static void addParent(BaseGraphNode *record, BaseGraphNode *parent, const std::string &label);
    int32_t createGraphNode(IGraphConfig *settingsNode);
    int32_t linkConnection(IGraphConfig *connection);
    int32_t addKernelNode(SubGraphInfo &subgraph, IGraphConfig *kernel, const std::string &pgName);
    int32_t addRoutingNode(SubGraphInfo &subgraph, IGraphConfig *routing, ImagingNodeType kind,
                           const std::string &pgName);
    int32_t addKlink(SubGraphInfo &subgraph, IGraphConfig *klink, IGraphConfig *programGroup);
    static ParsedKlink parseKlink(IGraphConfig *klink);

    // ---- traversal and reach checks ----

    int32_t traverse(BaseGraphNode *node, const Visitor &visitor, bool downstream);
    void checkGraphTraversal();
    void checkInnerGraphTraversal(SubGraphInfo &subgraph, bool report);
    void checkMetaGraphTraversal();

    // ---- phases ----

    int32_t analyzeSubgraphs();
    int32_t disableDisconnectedKernels(SubGraphInfo &subgraph);
    int32_t disableKernelsToDisabledTerminals(SubGraphInfo &subgraph);
    int32_t allocateRudData();
    int32_t fillRudRunKernels(SubGraphInfo &subgraph);
    void freeRudData();
    int32_t calculateResolutionHistory();
    int32_t visitSubgraphResHistory(BaseGraphNode *node);
    int32_t visitNodeResHistory(BaseGraphNode *node);
    int32_t getParentHistory(ImagingNode &node, ka_isp_vyr_resolution_info &history);
    int32_t getNodeResInfos(ImagingNode &node);

    // ---- state, readable by tests and dumps ----

    IGraphConfig *settings = nullptr;
    uint32_t subgraphType = UID_STREAM_ID;
    ka_isp_vyr_resolution_info sourceResHistory{};
    std::map<int32_t, std::shared_ptr<SubGraphInfo>> subgraphs;
    std::map<std::string, std::shared_ptr<GraphNode>> graphNodes;
    std::vector<IGraphConfig *> connections;
    int32_t zebVersion = 0;
    uint32_t pgNodeType = UID_PROGRAM_GROUP;

  private:
    struct RudBlock
    {
        std::unique_ptr<ka_isp_vyr_run_kernels[]> kernels;
        uint64_t count = 0;
        std::vector<std::unique_ptr<ka_isp_vyr_resolution_info[]>> resInfos;
        std::vector<std::unique_ptr<ka_isp_vyr_resolution_info>> histories;
    };

    int32_t traverseAt(BaseGraphNode *node, const Visitor &visitor, bool downstream, uint32_t depth);
    int32_t analyzeGraphSettings();
    int32_t removeInactiveNodes();
    // The ids of all graph nodes by the sub-graph type: stream ids or execution-context ids.
    void collectSubgraphIds(std::set<int32_t> &ids) const;
    int32_t collectSubgraphInputPorts(SubGraphInfo &subgraph, GraphNode &node);
    int32_t collectPgImagingGraph(SubGraphInfo &subgraph, IGraphConfig *programGroup);
    int32_t collectSourceOutputPorts(SubGraphInfo &subgraph);
    int32_t addInternalConnections(SubGraphInfo &subgraph);
    int32_t linkSubgraphs();
    int32_t linkCrossingConnections(BaseGraphNode *node);
    int32_t disableDisconnectedKernel(BaseGraphNode *node, bool downstream);
    int32_t disableKernel(BaseGraphNode *node, bool downstream);
    int32_t getSourceResHistory(SubGraphInfo &subgraph);
    int32_t getInputPortResHistory(ImagingNode &port);
    // The input ports of the sub-graph, in name order, that no traversal reached yet and whose settings name a peer.
    int32_t getUnvisitedInputPeers(SubGraphInfo &subgraph, std::vector<ImagingNode *> &ports);
    int32_t subgraphIdOf(const GraphNode &node) const;
    void clearAnalysis();
    static bool isDisabledTerminal(IGraphConfig *port);
    // A group's integer "tuning_mode", else the "value" of its "tuning_mode" child as the descriptor writes it:
    // false when it has neither.
    static bool readTuningMode(IGraphConfig *node, int32_t &mode);
    // The node's text under the key; empty when it has none.
    static std::string textOf(IGraphConfig *node, ItemUID key);
    static ImagingNode *imaging(BaseGraphNode *node)
    {
        return static_cast<ImagingNode *>(node);
    }

    std::map<int32_t, RudBlock> rudData;
    std::map<IGraphConfig *, RudBlock> pgPool;
    VyrRudUtils *mOwner;
};

} // namespace GQMZ

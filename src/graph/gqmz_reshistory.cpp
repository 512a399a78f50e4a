// The graph analysis' third phase and its results: resolution histories of the imaging graphs, the run-kernel
// arrays per sub-graph and per program group, and the dumps of what the analysis built.
#include <new>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_graphutil.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_rudutils.h"
#include "graph/gqmz_utils.h"

namespace GQMZ
{

namespace
{
constexpr const char kRule[] = "=======================================================";
constexpr const char kDashes[] = "-------------------------------------------------------";

// Fixes the log tag for this file. The format text is the first of the variable arguments, so it
// has to be present.
#define QMZ_LOG(level, ...) ka_qmz_log(level, kGqmzLogTag, __VA_ARGS__)

std::string historyText(const ka_isp_vyr_resolution_info &info)
{
    return VyrRudUtils::resInfoToString(&info);
}

// A value outside the three known states gets a text of its own instead of null, so the result can
// go straight into a %s.
const char *stateText(int32_t enable)
{
    switch (enable)
    {
    case KA_ISP_VYR_KERNEL_ENABLED:
        return "[ENABLED]";
    case KA_ISP_VYR_KERNEL_DISABLED:
        return "[DISABLED]";
    case KA_ISP_VYR_KERNEL_BYPASS:
        return "[BYPASSED]";
    default:
        return "INVALID!!";
    }
}

// The format has to hold twelve %d conversions in this order: input width and height, input crop
// left, top, right and bottom, then the same six for the output.
void logGeometry(const char *format, const ka_isp_vyr_resolution_info &r)
{
    QMZ_LOG(ka_qmz_log_error, format, r.input_width, r.input_height, r.input_crop.left, r.input_crop.top,
            r.input_crop.right, r.input_crop.bottom, r.output_width, r.output_height, r.output_crop.left,
            r.output_crop.top, r.output_crop.right, r.output_crop.bottom);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Run-kernel arrays

void GraphUtil::freeRudData()
{
    // Destroys both pools, which own the arrays. Lists handed out by getPgRudData and
    // getSubgraphRudData point into this memory, so they can't be used after this call.
    rudData.clear();
    pgPool.clear();
    for (auto &[id, subgraph] : subgraphs)
    {
        // These raw pointers would dangle now that the pools are empty. Null is also the value
        // that getSubgraphRudData and the dumps test for.
        subgraph->runKernels = nullptr;
        for (auto &[name, node] : subgraph->imagingNodes)
            node->runKernel = nullptr;
    }
}

// Builds two sets of run-kernel arrays: one per subgraph, whose entries are tied to the imaging
// nodes, and one per program group, which getPgRudData fills by copying. Kernel counts, flags and
// children have to be final, since they set the sizes. It has to run before
// calculateResolutionHistory, because fillRudRunKernels skips a kernel without a descriptor. A
// failure frees both sets, so no half-built data remains.
int32_t GraphUtil::allocateRudData()
{
    if (!rudData.empty())
    {
        QMZ_LOG(ka_qmz_log_warning, "Allocating kernel structures before deleting.");
        freeRudData();
    }
    bool failed = false;
    for (auto &[id, subgraph] : subgraphs)
    {
        const uint64_t count = subgraph->kernelCount;
        // A subgraph without kernels gets no block, and getSubgraphRudData then reports 0 entries
        // for it.
        if (count == 0)
            continue;
        RudBlock block;
        // The nothrow form turns a lack of memory into the null tested below. The trailing
        // parentheses zero the array, so entries that no imaging node claims hold null pointers
        // instead of garbage.
        block.kernels.reset(new (std::nothrow) ka_isp_vyr_run_kernels[count]());
        if (!block.kernels)
        {
            QMZ_LOG(ka_qmz_log_error, "couldn't create run kernels array, no memory.");
            failed = true;
            break;
        }
        block.count = count;
        // This pointer and the ones stored in the nodes stay valid when block is moved into
        // rudData, because moving a unique_ptr hands over the heap array without relocating it.
        subgraph->runKernels = block.kernels.get();
        uint64_t index = 0;
        for (auto &[name, node] : subgraph->imagingNodes)
        {
            if (node->type != KERNEL)
                continue;
            // The count comes from the subgraph and the nodes from its map, so the two could
            // disagree. Testing before the write keeps an extra kernel out of the array: with a
            // count of 2, a third KERNEL node ends here.
            if (index == count)
            {
                QMZ_LOG(ka_qmz_log_error,
                        "FATAL: number of subgraph kernels inconsistent with number of imaging nodes");
                failed = true;
                break;
            }
            ka_isp_vyr_run_kernels &descriptor = block.kernels[index];
            descriptor = {};
            // An RCB kernel has one info per output, so three children give 3; an RCB kernel
            // without children, or a kernel without the flag, gets 1. fillRudRunKernels later
            // holds its results against this number.
            const size_t infos = (node->flags & RCB) != 0 && !node->children.empty() ? node->children.size() : 1;
            std::unique_ptr<ka_isp_vyr_resolution_info[]> resInfos(new (std::nothrow)
                                                                       ka_isp_vyr_resolution_info[infos]());
            if (!resInfos)
            {
                QMZ_LOG(ka_qmz_log_error, "couldn't create resolution info struct, no memory.");
                failed = true;
                break;
            }
            descriptor.resolution_info = resInfos.get();
            descriptor.resolution_info_count = static_cast<uint32_t>(infos);
            // The descriptor keeps only a raw pointer, so the block has to take ownership or the
            // array would be freed at the end of this pass.
            block.resInfos.push_back(std::move(resInfos));
            std::unique_ptr<ka_isp_vyr_resolution_info> history(new (std::nothrow) ka_isp_vyr_resolution_info());
            if (!history)
            {
                QMZ_LOG(ka_qmz_log_error, "couldn't create resolution history struct, no memory.");
                failed = true;
                break;
            }
            descriptor.resolution_history = history.get();
            block.histories.push_back(std::move(history));
            node->runKernel = &descriptor;
            ++index;
        }
        // Also reached after a break in the inner loop, so that node pointers into the block stay
        // valid until freeRudData resets them below.
        rudData.emplace(id, std::move(block));
    }
    for (auto &[id, subgraph] : subgraphs)
    {
        if (failed)
            break;
        for (IGraphConfig *programGroup : subgraph->programGroups)
        {
            uint32_t count = 0;
            if (GraphCameraUtil::GetKernelCount(programGroup, count) != ka_err_none)
            {
                freeRudData();
                return -ka_err_data;
            }
            RudBlock block;
            // A count of 0 still gives a non-null pointer, so an empty program group is not
            // mistaken for a lack of memory.
            block.kernels.reset(new (std::nothrow) ka_isp_vyr_run_kernels[count]());
            if (!block.kernels)
            {
                freeRudData();
                return -ka_err_nomemory;
            }
            block.count = count;
            // The entries stay zeroed until getPgRudData copies descriptors into them.
            pgPool[programGroup] = std::move(block);
        }
    }
    // Failures of the first loop end here and share -ka_err_data, a lack of memory included. The
    // second loop frees and returns by itself, with -ka_err_nomemory for a failed array.
    if (failed)
    {
        freeRudData();
        return -ka_err_data;
    }
    QMZ_LOG(ka_qmz_log_progress, "RUD structure allocation succeeded !!");
    return ka_err_none;
}

// Copies what the analysis found for each kernel into the descriptor that allocateRudData set up.
// It has to wait until the walks through the subgraph are over, because resHistory and resInfos
// are filled node by node during them.
int32_t GraphUtil::fillRudRunKernels(SubGraphInfo &subgraph)
{
    QMZ_LOG(ka_qmz_log_progress, "Filling RUD run_kernels for subgraph %d", subgraph.streamId);
    for (auto &[name, node] : subgraph.imagingNodes)
    {
        if (node->type != KERNEL || node->runKernel == nullptr)
            continue;
        ka_isp_vyr_run_kernels &descriptor = *node->runKernel;
        descriptor.bpp_info = node->bppInfo;
        descriptor.enable = node->enable;
        descriptor.kernel_uuid = node->kernelUuid;
        descriptor.stream_id = node->streamId;
        // Copied by value into the struct owned by the block. The history describes what arrives
        // at the kernel; what the kernel itself does to the image is in resolution_info.
        if (descriptor.resolution_history != nullptr)
            *descriptor.resolution_history = node->resHistory;
        // Without infos the descriptor's pointer is set to null while the block goes on owning the
        // array. The count keeps its allocated value, so readers have to test the pointer and not
        // the count.
        if (!node->resInfos.empty())
        {
            // resInfos has one entry per output label, while the allocation counted children. An
            // RCB kernel with two differently named outputs has 2 of both, but two children under
            // one label would share a single entry and fail here.
            if (node->resInfos.size() != descriptor.resolution_info_count)
            {
                QMZ_LOG(ka_qmz_log_error,
                        "Calculated number of res Infos (%ld) for kernel %s does not match allocated(%u) - BUG",
                        static_cast<long>(node->resInfos.size()), node->name.c_str(), descriptor.resolution_info_count);
                return -ka_err_not_found;
            }
            // Null at this point means that an earlier fill found no infos and dropped the
            // pointer. allocateRudData has to run again before the kernel can take any.
            if (descriptor.resolution_info == nullptr)
                return -ka_err_not_found;
            uint32_t index = 0;
            for (const auto &[label, info] : node->resInfos)
                descriptor.resolution_info[index++] = info;
        }
        else
            descriptor.resolution_info = nullptr;
        std::copy(std::begin(node->metadata), std::end(node->metadata), descriptor.metadata);
    }
    return ka_err_none;
}

// Builds the kernel list of one program group from the descriptors of the subgraph that contains
// it, in the order of the group's own kernels. It needs allocateRudData and the history
// calculation to have run, as it computes nothing itself. The list points into pgPool, and a
// further call for the same group rewrites the same array.
int32_t GraphUtil::getPgRudData(IGraphConfig *programGroup, ka_isp_vyr_kernel_list &list)
{
    const std::string pgName = programGroup == nullptr ? std::string() : programGroup->getKeyString();
    SubGraphInfo *owner = nullptr;
    for (auto &[id, subgraph] : subgraphs)
        for (IGraphConfig *candidate : subgraph->programGroups)
            if (candidate == programGroup)
                owner = subgraph.get();
    if (owner == nullptr)
    {
        QMZ_LOG(ka_qmz_log_error, "Could not find the PG %s in the Subgraphs map", pgName.c_str());
        return -ka_err_argument;
    }
    auto block = pgPool.find(programGroup);
    if (block == pgPool.end())
    {
        QMZ_LOG(ka_qmz_log_error, "Could not find the PG %s in the PG memory pool map", pgName.c_str());
        return -ka_err_argument;
    }
    // Set before the kernels are copied, so after an error in the loop below the list already has
    // a count and a pointer but not its full content. Callers have to go by the return value.
    list.kernel_count = static_cast<uint32_t>(block->second.count);
    list.run_kernels = block->second.kernels.get();
    int32_t tuningMode = 0;
    // A missing tuning mode is not an error; the list then carries 0.
    if (!readTuningMode(programGroup, tuningMode))
    {
        QMZ_LOG(ka_qmz_log_warning, "Could not find the tuning mode for PG %s default to 0", pgName.c_str());
        tuningMode = 0;
    }
    list.tuning_mode = static_cast<uint32_t>(tuningMode);
    uint64_t index = 0;
    NodeIterator kernels(programGroup);
    for (IGraphConfig *kernel = kernels.IterateByType(UID_KERNEL); kernel != nullptr;
         kernel = kernels.IterateByType(UID_KERNEL))
    {
        int32_t uuid = 0;
        if (kernel->getValue(UID_PAL_UUID, uuid) != ka_err_none)
        {
            QMZ_LOG(ka_qmz_log_error, "Could not find the pal uuid for kernel %s",
                    GraphCameraUtil::GetNodeName(kernel).c_str());
            return -ka_err_not_found;
        }
        std::string name;
        if (kernel->getValue(UID_NAME, name) != ka_err_none)
        {
            QMZ_LOG(ka_qmz_log_error, "getPgRudData - Failed to get kernel Name");
            return -ka_err_not_found;
        }
        // Imaging nodes are keyed by group and kernel name, so kernel "k" of group "pg" is found
        // as "pg:k".
        auto node = owner->imagingNodes.find(pgName + ":" + name);
        if (node == owner->imagingNodes.end() || node->second->runKernel == nullptr)
        {
            QMZ_LOG(ka_qmz_log_error, "Could not find the imaging node of kernel %s:%s", pgName.c_str(), name.c_str());
            return -ka_err_not_found;
        }
        // The copy is shallow: resolution_info and resolution_history still point into the
        // subgraph's block, which has to live as long as the list is in use. Kernels beyond the
        // counted number are logged and left out, and the call still succeeds.
        if (index < block->second.count)
            block->second.kernels[index++] = *node->second->runKernel;
        else
            QMZ_LOG(ka_qmz_log_error, "over the max kernel number");
    }
    return ka_err_none;
}

int32_t GraphUtil::getSubgraphRudData(int32_t id, ka_isp_vyr_kernel_list &list)
{
    auto subgraph = subgraphs.find(id);
    if (subgraph == subgraphs.end())
    {
        QMZ_LOG(ka_qmz_log_error, "Invalid subgraph(%s) id %d", ItemUID::KeyToString(subgraphType), id);
        return -ka_err_corrupted;
    }
    // Keeps count and pointer in step. After freeRudData the pointer is null while kernelCount
    // still has its old value, so 0 is reported instead.
    list.kernel_count =
        static_cast<uint32_t>(subgraph->second->runKernels == nullptr ? 0 : subgraph->second->kernelCount);
    list.run_kernels = subgraph->second->runKernels;
    list.tuning_mode = static_cast<uint32_t>(subgraph->second->tuningMode);
    return ka_err_none;
}

// ---------------------------------------------------------------------------------------------------------------
// Resolution history

int32_t GraphUtil::calculateResolutionHistory()
{
    // Two traversals are nested here: this one goes over subgraphs, and the visitor walks the
    // imaging nodes inside the subgraph it is given.
    const Visitor visitor = [this](BaseGraphNode *node) { return visitSubgraphResHistory(node); };
    for (auto &[id, subgraph] : subgraphs)
    {
        // Subgraphs without input ports are the starting points. The others have to be reached
        // from there, because getInputPortResHistory reads results that the feeding subgraph must
        // already have.
        if (!subgraph->inputPorts.empty())
            continue;
        const int32_t status = traverse(subgraph.get(), visitor, true);
        // kPrune means that a branch was deliberately not followed, so it does not count as a
        // failure.
        if (status != ka_err_none && status != kPrune)
        {
            QMZ_LOG(ka_qmz_log_error, "Traversal of subgraphs failed on subgraph %d", id);
            return status;
        }
    }
    checkMetaGraphTraversal();
    QMZ_LOG(ka_qmz_log_progress, "Resolution History calculation succeeded !!");
    return ka_err_none;
}

// Computes the histories of one subgraph: seed the main input ports and walk from them, do the
// same for input ports not reached that way, then copy the results into the run-kernel
// descriptors. An error at any of these steps ends the visit before the descriptors are filled.
int32_t GraphUtil::visitSubgraphResHistory(BaseGraphNode *node)
{
    if (node == nullptr)
        return -ka_err_not_found;
    SubGraphInfo &subgraph = *static_cast<SubGraphInfo *>(node);
    // Has to come before the walks, which prune DISABLED nodes and do not wait for them as
    // parents.
    int32_t status = disableKernelsToDisabledTerminals(subgraph);
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_warning, "Disablement of kernels in subgraph %d failed[%d]", subgraph.id, status);
        return status;
    }
    QMZ_LOG(ka_qmz_log_progress, "---- Starting Res-history graph traversal for subgraph %d ----", subgraph.streamId);
    // A subgraph without inputs only hands the source's history to its nodes. There is nothing
    // upstream to trace, and fillRudRunKernels is skipped.
    if (subgraph.inputPorts.empty())
        return getSourceResHistory(subgraph);
    // A stream that bypasses every program group (the raw sink) has no imaging graph to trace.
    if (subgraph.imagingNodes.empty())
    {
        QMZ_LOG(ka_qmz_log_progress, "Subgraph %d has no imaging graph, nothing to trace", subgraph.id);
        return ka_err_none;
    }
    const Visitor visitor = [this](BaseGraphNode *n) { return visitNodeResHistory(n); };
    // Shared by both rounds of ports. A pruned start is accepted, while another status ends the
    // whole subgraph.
    auto traverseFrom = [&](ImagingNode *start) -> int32_t {
        const int32_t result = traverse(start, visitor, true);
        if (result != ka_err_none && result != kPrune)
        {
            QMZ_LOG(ka_qmz_log_error, "subgraph %d inner graph traversal stopped with error %d", subgraph.id, result);
            return result;
        }
        return ka_err_none;
    };
    QMZ_LOG(ka_qmz_log_progress, "-- Starting graph traversal from main input ports --");
    for (IGraphConfig *port : subgraph.inputPorts)
    {
        ImagingNode *match = nullptr;
        for (auto &[name, candidate] : subgraph.imagingNodes)
        {
            if (candidate->node != port)
                continue;
            // The seed has to be in place before the walk starts, since a port without parents
            // takes its history from it and getParentHistory fails without one.
            if (getInputPortResHistory(*candidate) != ka_err_none)
            {
                QMZ_LOG(ka_qmz_log_error, "Failed to get res history for input port %s", candidate->name.c_str());
                return -ka_err_not_found;
            }
            match = candidate.get();
        }
        if (match == nullptr)
        {
            QMZ_LOG(ka_qmz_log_error, "Failed to find input port %s in the Imaging graph- Error",
                    textOf(port, UID_NAME).c_str());
            return -ka_err_not_found;
        }
        status = traverseFrom(match);
        if (status != ka_err_none)
            return status;
    }
    QMZ_LOG(ka_qmz_log_progress, "-- Starting graph traversal from secondary input ports -- ");
    std::vector<ImagingNode *> secondary;
    // The search goes by the visited marks, so it has to follow the main walks and precede
    // checkInnerGraphTraversal, which clears them.
    status = getUnvisitedInputPeers(subgraph, secondary);
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Failed to get unvisited input peers for subgraph %d", subgraph.id);
        return status;
    }
    // These ports are seeded together before the first of them is walked, so a walk that runs into
    // another secondary port finds its seed there.
    for (ImagingNode *port : secondary)
    {
        if (getInputPortResHistory(*port) != ka_err_none)
        {
            QMZ_LOG(ka_qmz_log_error, "Failed to get res history for input port %s", port->name.c_str());
            return -ka_err_not_found;
        }
    }
    for (ImagingNode *port : secondary)
    {
        status = traverseFrom(port);
        if (status != ka_err_none)
            return status;
    }
    QMZ_LOG(ka_qmz_log_progress, "---- Res-history graph traversal for subgraph %d done! ----", subgraph.streamId);
    checkInnerGraphTraversal(subgraph, true);
    return fillRudRunKernels(subgraph);
}

// Collects input ports that the main walks left unvisited and that name a peer to take a history
// from. The pointers are appended to ports and remain owned by imagingNodes. Finding none is
// normal and also returns ka_err_none.
int32_t GraphUtil::getUnvisitedInputPeers(SubGraphInfo &subgraph, std::vector<ImagingNode *> &ports)
{
    for (auto &[name, candidate] : subgraph.imagingNodes)
    {
        std::string peer;
        if (candidate->type == INPUT_PORT && candidate->visited == 0 && candidate->node != nullptr &&
            candidate->node->getValue(UID_PEER, peer) == ka_err_none)
            ports.push_back(candidate.get());
    }
    return ka_err_none;
}

// Takes the first source node of the subgraph, stores its history in the sourceResHistory member
// and gives each imaging node a copy. The node's own size replaces only the output size: a
// 1920x1080 port keeps the source's input size and crops and gets 1920x1080 as its output.
int32_t GraphUtil::getSourceResHistory(SubGraphInfo &subgraph)
{
    GraphNode *source = nullptr;
    for (GraphNode *node : subgraph.graphNodes)
    {
        if (node->type == UID_SOURCE)
        {
            source = node;
            break;
        }
    }
    if (source == nullptr || source->node == nullptr)
    {
        QMZ_LOG(ka_qmz_log_error, "Could not find source node in subgraph %d", subgraph.id);
        return -ka_err_not_found;
    }
    const int32_t status = VyrRudUtils::getSourceResolutionHistory(sourceResHistory, source->node);
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Failed to get source resolution history");
        return status;
    }
    for (auto &[name, node] : subgraph.imagingNodes)
    {
        ka_isp_vyr_resolution_info history = sourceResHistory;
        if (GraphCameraUtil::GetDimensions(node->node, &history.output_width, &history.output_height) != ka_err_none)
            QMZ_LOG(ka_qmz_log_warning, "Failed to get dimensions for port %s using default resolution history",
                    node->name.c_str());
        node->resHistory = history;
    }
    return ka_err_none;
}

// Follows the connection that ends at this port back to the imaging node feeding it, possibly in
// another subgraph, and stores that node's history as a seed. The feeding side has to be computed
// first, or the seed would carry outdated values.
int32_t GraphUtil::getInputPortResHistory(ImagingNode &port)
{
    std::string source;
    for (IGraphConfig *connection : connections)
    {
        std::string sink;
        if (connection->getValue(UID_SINK, sink) == ka_err_none && sink == port.name)
        {
            source = textOf(connection, UID_SOURCE);
            break;
        }
    }
    // A connection names its source as node and port. For "a:out" the part before the colon, "a",
    // selects the graph node and through it the subgraph, and the full text is then the key of the
    // imaging node. Without a colon, find gives npos and substr returns the whole text.
    auto feeder = graphNodes.find(source.substr(0, source.find(':')));
    if (feeder == graphNodes.end())
        return -ka_err_not_found;
    auto subgraph = subgraphs.find(subgraphIdOf(*feeder->second));
    if (subgraph == subgraphs.end())
        return -ka_err_not_found;
    auto peer = subgraph->second->imagingNodes.find(source);
    if (peer == subgraph->second->imagingNodes.end())
    {
        QMZ_LOG(ka_qmz_log_error, "Could not find inner node %s in subgraph %d- Error", source.c_str(),
                subgraph->second->id);
        return -ka_err_not_found;
    }
    ImagingNode &q = *peer->second;
    // A private port that is not marked visited describes itself: its own size serves as output
    // and input, so 640x480 goes in and 640x480 comes out. As q is a reference, this changes the
    // feeding node and not just the seed.
    if (q.visited == 0 && (q.flags & PRIVATE) != 0)
    {
        if (GraphCameraUtil::GetDimensions(q.node, &q.resHistory.output_width, &q.resHistory.output_height) !=
            ka_err_none)
            QMZ_LOG(ka_qmz_log_warning, "Failed to get dimensions for private port %s using default resolution history",
                    q.name.c_str());
        q.resHistory.input_width = q.resHistory.output_width;
        q.resHistory.input_height = q.resHistory.output_height;
    }
    // Filed under the port's own name, which is the key getParentHistory uses for private input
    // ports. An older seed under that name is replaced.
    port.outputHistories[port.name] = q.resHistory;
    return ka_err_none;
}

// Finds the history that arrives at a node by one of three routes. A node without parents uses its
// seed and fails if it has none. A private input port with parents uses its seed too, or a zeroed
// history, and does not wait for them. Other nodes take the largest output among their enabled
// parents, once those have been visited.
int32_t GraphUtil::getParentHistory(ImagingNode &node, ka_isp_vyr_resolution_info &history)
{
    QMZ_LOG(ka_qmz_log_progress, "Getting parent history for node %s", node.name.c_str());
    if (node.parents.empty())
    {
        QMZ_LOG(ka_qmz_log_progress, "node %s has no parent, looking inside", node.name.c_str());
        if (node.outputHistories.empty())
        {
            QMZ_LOG(ka_qmz_log_error, "Node %s with no parents has not been seeded with initial reshistory- BUG",
                    node.name.c_str());
            return -ka_err_not_found;
        }
        history = node.outputHistories.begin()->second;
    }
    else if (node.type == INPUT_PORT && (node.flags & PRIVATE) != 0)
    {
        auto seed = node.outputHistories.find(node.name);
        history = seed == node.outputHistories.end() ? ka_isp_vyr_resolution_info{} : seed->second;
    }
    else
    {
        // Choosing before the enabled parents are done would miss a possibly larger input, so the
        // node asks to be visited again. Disabled parents are left out of the wait because they
        // are pruned without computing a history. Returning here keeps outputHistories intact for
        // the next attempt.
        for (const auto &[parent, label] : node.parents)
        {
            if (parent->visited == 0 && (imaging(parent)->flags & DISABLED) == 0)
            {
                QMZ_LOG(ka_qmz_log_progress,
                        "Node %s not ready to be visited, not all active parents have been visited yet ex: %s",
                        node.name.c_str(), parent->name.c_str());
                return kRetry;
            }
        }
        // Starts at 0x0, so if all parents are disabled the result stays zero. A kernel with
        // resolution infos is then stopped by the zero check in visitNodeResHistory.
        ka_isp_vyr_resolution_info best{};
        for (const auto &[parent, label] : node.parents)
        {
            ImagingNode &p = *imaging(parent);
            if ((p.flags & DISABLED) != 0)
                continue;
            const std::string *output = nullptr;
            // A parent stores one history per output label, and only its edge to this node tells
            // which label applies. The loop runs to the end, so with several edges to the same
            // node the last label counts.
            for (const auto &[child, childLabel] : p.children)
                if (child == &node)
                    output = &childLabel;
            if (output == nullptr)
            {
                QMZ_LOG(ka_qmz_log_error, "Node %s could not find itself in the list of children of its parent- BUG",
                        node.name.c_str());
                return -ka_err_not_found;
            }
            auto found = p.outputHistories.find(*output);
            if (found == p.outputHistories.end())
            {
                QMZ_LOG(ka_qmz_log_error, "Could not find the res history for  parent output port %s ",
                        output->c_str());
                return -ka_err_not_found;
            }
            // Both sides have to be larger. 1920x1080 replaces 1280x720, but 2000x1000 does not
            // replace 1920x1080, so between such sizes, and between equal ones, the parent listed
            // first wins.
            if (found->second.output_width > best.output_width && found->second.output_height > best.output_height)
                best = found->second;
        }
        history = best;
    }
    QMZ_LOG(ka_qmz_log_progress, "Parent history for node %s found: %s", node.name.c_str(),
            historyText(history).c_str());
    // The seed has served its purpose. visitNodeResHistory now fills the same map with one entry
    // per output, and a leftover seed would sit among them.
    node.outputHistories.clear();
    return ka_err_none;
}

// Gives each output of a kernel a resolution info from the settings, matched by label. An output
// without a match gets a default instead of causing an error.
int32_t GraphUtil::getNodeResInfos(ImagingNode &node)
{
    std::map<std::string, ka_isp_vyr_resolution_info> infos;
    if (VyrRudUtils::readKernelResolutionInfos(node.node, infos) != ka_err_none)
        return -ka_err_argument;
    ka_isp_vyr_resolution_info fallback{};
    // Differing counts are accepted as long as the settings hold at least one info, and the first
    // of them becomes the default. With settings for "a" alone and children "a" and "b", output
    // "b" uses the info of "a". If the counts agree, the default stays zeroed.
    if (infos.size() != node.children.size())
    {
        QMZ_LOG(ka_qmz_log_warning, "Node %s settings have %ld res info but node has %ld children", node.name.c_str(),
                static_cast<long>(infos.size()), static_cast<long>(node.children.size()));
        if (infos.empty())
        {
            QMZ_LOG(ka_qmz_log_error, "Node %s settings have no res info - fix settings", node.name.c_str());
            return -ka_err_not_found;
        }
        fallback = infos.begin()->second;
        QMZ_LOG(ka_qmz_log_warning, "Node %s ports without settings will default to res-info %s", node.name.c_str(),
                historyText(fallback).c_str());
    }
    // With a single child the label is not compared, so a differently named setting still applies.
    // begin() is valid here: an empty map differs in size from one child and has already returned
    // above.
    if (node.children.size() == 1)
    {
        node.resInfos[node.children.front().second] = infos.begin()->second;
        return ka_err_none;
    }
    for (const auto &[child, label] : node.children)
    {
        auto found = infos.find(label);
        if (found != infos.end())
        {
            node.resInfos[label] = found->second;
            continue;
        }
        QMZ_LOG(ka_qmz_log_warning, "Node %s settings have no output id that matches output port %s defaulting %s",
                node.name.c_str(), label.c_str(), historyText(fallback).c_str());
        node.resInfos[label] = fallback;
    }
    return ka_err_none;
}

// Works out what a node passes on. resHistory is what arrives, and outputHistories holds what
// leaves, per output label, where the children look it up through getParentHistory. Nodes that are
// not kernels, and kernels without infos, pass the history on unchanged.
int32_t GraphUtil::visitNodeResHistory(BaseGraphNode *base)
{
    if (base == nullptr)
        return -ka_err_not_found;
    ImagingNode &node = *imaging(base);
    QMZ_LOG(ka_qmz_log_progress, "--- Visiting node %s ---", node.name.c_str());
    // Pruned before a history is computed. Nodes behind it can still be reached through another
    // parent, as getParentHistory ignores disabled ones.
    if ((node.flags & DISABLED) != 0)
    {
        QMZ_LOG(ka_qmz_log_progress, "--- Res history Visit of node %s  SKIPPED node disabled ---", node.name.c_str());
        return kPrune;
    }
    int32_t status = getParentHistory(node, node.resHistory);
    // Not an error: the node is still waiting for a parent, and kRetry goes back to the traversal
    // so that the visit can be repeated.
    if (status == kRetry)
    {
        QMZ_LOG(ka_qmz_log_progress, "--- Res history node %s  SKIPPED, will try again later ---", node.name.c_str());
        return status;
    }
    if (status != ka_err_none)
    {
        QMZ_LOG(ka_qmz_log_error, "Could not find parent history for node %s", node.name.c_str());
        return status;
    }
    // The default for each output is the incoming history. A kernel with infos overwrites the same
    // labels further down.
    for (const auto &[child, label] : node.children)
        node.outputHistories[label] = node.resHistory;
    auto done = [&]() {
        QMZ_LOG(ka_qmz_log_progress, "Resolution history: %s", historyText(node.resHistory).c_str());
        QMZ_LOG(ka_qmz_log_progress, "--- Res history Visit of node %s  DONE ---", node.name.c_str());
        return ka_err_none;
    };
    if (node.type != KERNEL)
        return done();

    // Infos of an earlier calculation have to go, because fillRudRunKernels compares the number of
    // entries and an old label would add to it.
    node.resInfos.clear();
    if (VyrRudUtils::hasKernelResolutionSettings(node.node))
    {
        if (getNodeResInfos(node) != ka_err_none)
        {
            QMZ_LOG(ka_qmz_log_error, "Retrieval of resolution info for RCB kernel %s Failed", node.name.c_str());
            return -ka_err_not_found;
        }
    }
    else if ((node.flags & RCB) != 0)
    {
        // An RCB kernel without settings still needs one info per child to match its allocation.
        // It gets one whose input and output both equal the incoming output size, with zero crops,
        // so it passes the size check below and leaves the history unchanged.
        ka_isp_vyr_resolution_info passThrough{};
        passThrough.input_width = passThrough.output_width = node.resHistory.output_width;
        passThrough.input_height = passThrough.output_height = node.resHistory.output_height;
        for (const auto &[child, label] : node.children)
            node.resInfos[label] = passThrough;
    }
    QMZ_LOG(ka_qmz_log_progress, "node %s has %ld resinfo(s)", node.name.c_str(),
            static_cast<long>(node.resInfos.size()));
    for (const auto &[label, info] : node.resInfos)
        QMZ_LOG(ka_qmz_log_progress, "[%s]: %s", label.c_str(), historyText(info).c_str());
    if (node.resInfos.empty())
        return done();

    const ka_isp_vyr_resolution_info &in = node.resHistory;
    // The scale factors divide by these sizes, which come from the settings.
    if (in.output_width == 0 || in.output_height == 0)
    {
        QMZ_LOG(ka_qmz_log_error, "Resolution history output width or height is 0");
        return -ka_err_not_found;
    }
    // 1/1024 units; the products stay in 32 bits as the parameter layer computes them.
    const int32_t horizontal = static_cast<int32_t>(
        (static_cast<int64_t>(in.input_width - in.input_crop.right - in.input_crop.left) * 1024) / in.output_width);
    // Tells how many input lines one output line stands for, with 1024 meaning one. An input
    // height of 3000 with 60 cropped at both top and bottom and an output of 1440 gives 2880 *
    // 1024 / 1440 = 2048, so two. Widening to 64 bits comes before the multiplication, so a large
    // height does not overflow.
    const int32_t vertical = static_cast<int32_t>(
        (static_cast<int64_t>(in.input_height - in.input_crop.bottom - in.input_crop.top) * 1024) / in.output_height);
    QMZ_LOG(ka_qmz_log_progress, "RCB node %s history", node.name.c_str());
    // Converts a crop in this kernel's input pixels into pixels of the history's input. With a
    // factor of 2048, a crop of 10 becomes 10 * 2048 >> 10 = 20. The shift drops fractions, so a
    // factor of 1500 turns 5 into 7.
    auto scaled = [](int32_t crop, int32_t factor) {
        return static_cast<int32_t>((static_cast<int64_t>(crop) * factor) >> 10);
    };
    for (const auto &[label, info] : node.resInfos)
    {
        // The kernel has to start from exactly the size that arrives. The factors above relate
        // that size to the history's input, so crops given for another size would be scaled
        // wrongly.
        if (info.input_width != in.output_width || info.input_height != in.output_height)
        {
            QMZ_LOG(ka_qmz_log_error,
                    "Consistency error in kernel %s, res info input(%dx%d) is different than res history "
                    "output(%dx%d)- check your settings!",
                    node.name.c_str(), info.input_width, info.input_height, in.output_width, in.output_height);
            return -ka_err_not_found;
        }
        // Each output starts from the same incoming history, which in refers to and which stays
        // unchanged. Crops add up in input pixels on top of those made upstream, while the output
        // size is replaced by the kernel's own, less its output crop: 1920 wide with 8 cropped on
        // both sides is passed on as 1904.
        ka_isp_vyr_resolution_info out = in;
        out.input_crop.left += scaled(info.input_crop.left, horizontal);
        out.input_crop.right += scaled(info.input_crop.right, horizontal);
        out.input_crop.top += scaled(info.input_crop.top, vertical);
        out.input_crop.bottom += scaled(info.input_crop.bottom, vertical);
        out.output_width = info.output_width - info.output_crop.right - info.output_crop.left;
        out.output_height = info.output_height - info.output_crop.bottom - info.output_crop.top;
        node.outputHistories[label] = out;
        QMZ_LOG(ka_qmz_log_progress, "[%s]: %s", label.c_str(), historyText(out).c_str());
    }
    QMZ_LOG(ka_qmz_log_progress, "--- Res history Visit of node %s  DONE ---", node.name.c_str());
    return ka_err_none;
}

// ---------------------------------------------------------------------------------------------------------------
// Dumps

std::string GraphUtil::klinkName(const ParsedKlink &klink)
{
    // Node "a" with port "out" linked to port "in" of node "b" reads "a:out->b:in".
    return klink.sourceNode + ":" + klink.sourcePort + "->" + klink.destinationNode + ":" + klink.destinationPort;
}

int32_t GraphUtil::dumpGraphNode(BaseGraphNode *base)
{
    // Casting a null pointer gives null again, so one test after the cast is enough.
    auto *node = static_cast<GraphNode *>(base);
    if (node == nullptr)
        return -ka_err_not_found;
    QMZ_LOG(ka_qmz_log_error, "StreamId %d execCtx %d --> Node[%s]%s ", node->streamId, node->execCtxId,
            ItemUID::KeyToString(node->type), node->name.c_str());
    return ka_err_none;
}

void GraphUtil::dumpOuterGraph()
{
    QMZ_LOG(ka_qmz_log_progress, "%s", kRule);
    QMZ_LOG(ka_qmz_log_progress, "Dumping Outer graph");
    QMZ_LOG(ka_qmz_log_progress, "%s", kRule);
    for (auto &[name, node] : graphNodes)
    {
        // Walks begin at source nodes only, so a node that no source leads to does not show up in
        // the dump.
        if (node->type != UID_SOURCE)
            continue;
        QMZ_LOG(ka_qmz_log_progress, "-->START <-- src name: %s", name.c_str());
        // The status is only logged, so a walk that stops early does not keep the next source from
        // being dumped.
        const int32_t status = traverse(node.get(), dumpGraphNode, true);
        QMZ_LOG(ka_qmz_log_progress, "--> END <-- %d", status);
    }
    checkGraphTraversal();
}

void GraphUtil::dumpSubgraphsInfo()
{
    QMZ_LOG(ka_qmz_log_progress, "%s", kRule);
    QMZ_LOG(ka_qmz_log_progress, "FOUND %lu subgraphs of type %s ", static_cast<unsigned long>(subgraphs.size()),
            ItemUID::KeyToString(subgraphType));
    QMZ_LOG(ka_qmz_log_progress, "%s", kRule);
    for (auto &[id, subgraph] : subgraphs)
    {
        QMZ_LOG(ka_qmz_log_progress, "----> subgraph id %d Info START", id);
        // The cast makes the argument fit %lu whatever integer type the count has.
        QMZ_LOG(ka_qmz_log_progress, "KernelCount %lu, Tuning Mode %d ",
                static_cast<unsigned long>(subgraph->kernelCount), subgraph->tuningMode);
        QMZ_LOG(ka_qmz_log_progress, "PG Count %lu ", static_cast<unsigned long>(subgraph->programGroups.size()));
        for (IGraphConfig *pg : subgraph->programGroups)
            QMZ_LOG(ka_qmz_log_progress, "* %s ", textOf(pg, UID_NAME).c_str());
        QMZ_LOG(ka_qmz_log_progress, "Input Ports %lu ", static_cast<unsigned long>(subgraph->inputPorts.size()));
        for (IGraphConfig *port : subgraph->inputPorts)
            QMZ_LOG(ka_qmz_log_progress, "* [Input] %s ", textOf(port, UID_NAME).c_str());
        QMZ_LOG(ka_qmz_log_progress, "Output Ports %lu ", static_cast<unsigned long>(subgraph->outputPorts.size()));
        for (IGraphConfig *port : subgraph->outputPorts)
            QMZ_LOG(ka_qmz_log_progress, "* [Output]: %s ", textOf(port, UID_NAME).c_str());
        QMZ_LOG(ka_qmz_log_progress, "<--- subgraph id %d Info END", id);
    }
}

int32_t GraphUtil::dumpImagingNode(BaseGraphNode *base, ImagingNodeType filter)
{
    if (base == nullptr)
        return -ka_err_not_found;
    ImagingNode &node = *imaging(base);
    // A node of another type reports ka_err_none instead of kPrune, so the walk goes on to the
    // kernels behind it.
    if (filter != ANY && filter != node.type)
        return ka_err_none;
    QMZ_LOG(ka_qmz_log_error, "%s", kDashes);
    QMZ_LOG(ka_qmz_log_error, "[%d]%s ", static_cast<int32_t>(node.type), node.name.c_str());
    if (node.type != KERNEL)
        return ka_err_none;
    QMZ_LOG(ka_qmz_log_error, "kernel_uuid: %d %s", static_cast<int32_t>(node.kernelUuid), stateText(node.enable));
    // The descriptor is absent after freeRudData, for example. The error status makes
    // dumpSubgraphKernels give up, so that dump needs allocateRudData to have run.
    if (node.runKernel == nullptr)
    {
        QMZ_LOG(ka_qmz_log_error, "INVALID output!! Error");
        return -ka_err_not_found;
    }
    const ka_isp_vyr_run_kernels &d = *node.runKernel;
    QMZ_LOG(ka_qmz_log_error, "stream_id %d", d.stream_id);
    QMZ_LOG(ka_qmz_log_error, "metadata: (%d %d %d %d)", d.metadata[0], d.metadata[1], d.metadata[2], d.metadata[3]);
    // An RCB kernel can have several infos, of which only the first is printed. Null is normal for
    // a kernel that fillRudRunKernels found without infos.
    if (d.resolution_info != nullptr)
        logGeometry("res_info: (iw: %d ih: %d (l: %d, t: %d, r: %d, b: %d), ow: %d, oh: %d (l: %d, t: %d, r: %d, b: "
                    "%d))",
                    *d.resolution_info);
    else
        QMZ_LOG(ka_qmz_log_error, "res info: NULL");
    if (d.resolution_history != nullptr)
        logGeometry("res_history: (iw: %d ih: %d (l: %d, t: %d, r: %d, b: %d), ow: %d, oh: %d (l: %d, t: %d, r: %d, "
                    "b: %d))",
                    *d.resolution_history);
    else
        QMZ_LOG(ka_qmz_log_error, "res history: NULL");
    QMZ_LOG(ka_qmz_log_error, "bpp_info in:%d out:%d", d.bpp_info.in, d.bpp_info.out);
    return ka_err_none;
}

void GraphUtil::dumpSubgraphKernels(int32_t id)
{
    auto found = subgraphs.find(id);
    if (found == subgraphs.end())
    {
        QMZ_LOG(ka_qmz_log_error, "subgraph id %d not FOUND", id);
        return;
    }
    SubGraphInfo &subgraph = *found->second;
    QMZ_LOG(ka_qmz_log_error, "%s", kRule);
    QMZ_LOG(ka_qmz_log_error, "FOUND  subgraph id %d [%s] dumping %lu kernels:", id, ItemUID::KeyToString(subgraphType),
            static_cast<unsigned long>(subgraph.kernelCount));
    QMZ_LOG(ka_qmz_log_error, "%s", kRule);
    const Visitor visitor = [](BaseGraphNode *node) { return dumpImagingNode(node, KERNEL); };
    // An input port without an imaging node is passed over silently here, whereas dumpImagingGraph
    // logs it and stops.
    for (IGraphConfig *port : subgraph.inputPorts)
    {
        for (auto &[name, node] : subgraph.imagingNodes)
        {
            if (node->node != port)
                continue;
            const int32_t status = traverse(node.get(), visitor, true);
            if (status != ka_err_none && status != kPrune)
            {
                QMZ_LOG(ka_qmz_log_error, "Inner graph traversal failed %d", status);
                // The walk broke off, so unvisited nodes are to be expected; false clears the
                // marks without reporting them. Leaving the marks set would disturb the next
                // traversal.
                checkInnerGraphTraversal(subgraph, false);
                return;
            }
        }
    }
    checkInnerGraphTraversal(subgraph, true);
}

void GraphUtil::dumpImagingGraph(int32_t id)
{
    auto found = subgraphs.find(id);
    if (found == subgraphs.end())
    {
        QMZ_LOG(ka_qmz_log_error, "Invalid Subgraph id %d", id);
        return;
    }
    SubGraphInfo &subgraph = *found->second;
    QMZ_LOG(ka_qmz_log_error, "%s", kRule);
    QMZ_LOG(ka_qmz_log_error, "Dumping Imaging graph inside subgraph %d of type %s ", id,
            ItemUID::KeyToString(subgraphType));
    QMZ_LOG(ka_qmz_log_error, "%s", kRule);
    const Visitor visitor = [](BaseGraphNode *node) { return dumpImagingNode(node, ANY); };
    for (IGraphConfig *port : subgraph.inputPorts)
    {
        QMZ_LOG(ka_qmz_log_error, "Subgraph %s %p", textOf(port, UID_NAME).c_str(), static_cast<void *>(port));
        ImagingNode *start = nullptr;
        for (auto &[name, node] : subgraph.imagingNodes)
            if (node->node == port)
                start = node.get();
        if (start == nullptr)
        {
            QMZ_LOG(ka_qmz_log_error, "Failed to find input port %s in the Imaging graph- Error",
                    textOf(port, UID_NAME).c_str());
            // The dump stops here; the ports already walked leave their marks, cleared without a report.
            checkInnerGraphTraversal(subgraph, false);
            return;
        }
        QMZ_LOG(ka_qmz_log_error, "-->START <-- %s", textOf(port, UID_NAME).c_str());
        // Unlike in dumpSubgraphKernels, a failed walk is only logged and the next input port
        // still gets its turn. Marks are cleared once, after the last port.
        const int32_t status = traverse(start, visitor, true);
        QMZ_LOG(ka_qmz_log_error, "--> END <-- %d", status);
    }
    checkInnerGraphTraversal(subgraph, true);
}

void GraphUtil::dumpRunKernels()
{
    QMZ_LOG(ka_qmz_log_error, "%s", kRule);
    QMZ_LOG(ka_qmz_log_error, "Dumping run-kernels for %lu subgraphs of type %s ",
            static_cast<unsigned long>(subgraphs.size()), ItemUID::KeyToString(subgraphType));
    QMZ_LOG(ka_qmz_log_error, "%s", kDashes);
    // A subgraph whose array is null is passed with a count of 0, because kernelCount alone does
    // not tell whether the array exists.
    for (auto &[id, subgraph] : subgraphs)
        VyrRudUtils::dumpRunKernels(subgraph->runKernels,
                                    subgraph->runKernels == nullptr ? 0 : static_cast<uint32_t>(subgraph->kernelCount));
    QMZ_LOG(ka_qmz_log_error, "%s", kRule);
}

} // namespace GQMZ

// The graph-analysis utility: builds the run-kernel lists of the graphs the rud utils do not walk themselves
// (imaging unit generation 6 and later, and graphs whose program groups link their kernels with klinks). Until the
// analysis is built it stays inactive and refuses every graph, so those graphs get no run kernels.
#pragma once

#include <cstdint>

#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_rundesc.h"

namespace GQMZ
{

class VyrRudUtils;

class GraphUtil
{
  public:
    // The analysis calls back into its owner for the kernel and history readers.
    explicit GraphUtil(VyrRudUtils *owner) : mOwner(owner)
    {
    }
    GraphUtil(const GraphUtil &) = delete;
    GraphUtil &operator=(const GraphUtil &) = delete;

    // Whether the lists come from here rather than from the owner's own walk.
    bool isActive() const
    {
        return mActive;
    }
    // Run-kernel lists of every sub-graph grouped by the key (stream_id or exec_ctx_id): -64 while the analysis
    // is not available.
    int32_t analyzeGraph(ItemUID groupingKey, IGraphConfig *root, int32_t ispVersion);
    // The run kernels of one program group on the sub-graph path; the list is emptied first.
    int32_t getPgRudData(IGraphConfig *programGroup, ka_isp_vyr_kernel_list &list);
    // Kernel count, run-kernel array and tuning mode of one sub-graph.
    int32_t getSubgraph(int32_t id, ka_isp_vyr_kernel_list &list);
    int32_t getInputHistory(ka_isp_vyr_resolution_info &history);
    void dumpSubgraphKernels(int32_t execCtxId);

  private:
    bool mActive = false;
    VyrRudUtils *mOwner;
};

} // namespace GQMZ

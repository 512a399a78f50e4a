#include "graph/gqmz_graphutil.h"

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"

namespace GQMZ
{

int32_t GraphUtil::analyzeGraph(ItemUID groupingKey, IGraphConfig *root, int32_t ispVersion)
{
    (void)root;
    (void)mOwner;
    mActive = false;
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
               "Graph analysis is not available: no run kernels for ISP version %d (grouped by %s)", ispVersion,
               ItemUID::KeyToString(groupingKey));
    return -ka_err_unsupported;
}

int32_t GraphUtil::getPgRudData(IGraphConfig *programGroup, ka_isp_vyr_kernel_list &list)
{
    (void)programGroup;
    list = {};
    return -ka_err_unsupported;
}

int32_t GraphUtil::getSubgraph(int32_t id, ka_isp_vyr_kernel_list &list)
{
    list = {};
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid subgraph(%s) id %d", "none", id);
    return -ka_err_corrupted;
}

int32_t GraphUtil::getInputHistory(ka_isp_vyr_resolution_info &history)
{
    history = {};
    return -ka_err_unsupported;
}

void GraphUtil::dumpSubgraphKernels(int32_t execCtxId)
{
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "COULD NOT FIND index for exec ctx id %d ", execCtxId);
}

} // namespace GQMZ

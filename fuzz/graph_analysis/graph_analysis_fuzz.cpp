// A settings graph of any bytes, analysed as the ISP-control side's initialisation does: parsed, then analysed by
// stream and by execution context for generations 6 and 7, and every list and dump the analysis hands out read.
// Cycles, long chains and inconsistent sizes must end with a status, never a crash, a hang or a leak.
#include <cstdint>
#include <memory>

#include "graph/gqmz_graphutil.h"
#include "graph/gqmz_xmlparser.h"

namespace
{
uint64_t Touch(const ka_isp_vyr_kernel_list &list)
{
    uint64_t sum = 0;
    for (uint32_t index = 0; index < list.kernel_count; ++index)
    {
        const ka_isp_vyr_run_kernels &kernel = list.run_kernels[index];
        sum += kernel.kernel_uuid + static_cast<uint32_t>(kernel.enable);
        for (uint32_t info = 0; kernel.resolution_info != nullptr && info < kernel.resolution_info_count; ++info)
            sum += static_cast<uint32_t>(kernel.resolution_info[info].output_width);
        if (kernel.resolution_history != nullptr)
            sum += static_cast<uint32_t>(kernel.resolution_history->input_crop.left);
    }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    GQMZ::GQMZParser parser;
    GQMZ::IGraphConfig *tree = nullptr;
    parser.parseGQMZXmlData(reinterpret_cast<const char *>(data), size, &tree);
    std::unique_ptr<GQMZ::IGraphConfig> owned(tree);
    if (tree == nullptr)
        return 0;
    const struct
    {
        uint32_t type;
        int32_t generation;
    } runs[] = {{GQMZ::UID_STREAM_ID, 6}, {GQMZ::UID_EXEC_CTX_ID, 6}, {GQMZ::UID_STREAM_ID, 7}};
    GQMZ::GraphUtil analysis;
    volatile uint64_t sum = 0;
    for (const auto &run : runs)
    {
        // Whatever the result, what the analysis built stays readable.
        analysis.analyze(run.type, tree, run.generation);
        for (const auto &[id, subgraph] : analysis.subgraphs)
        {
            ka_isp_vyr_kernel_list list{};
            if (analysis.getSubgraphRudData(id, list) == 0)
                sum = sum + Touch(list);
            for (GQMZ::IGraphConfig *group : subgraph->programGroups)
            {
                list = {};
                if (analysis.getPgRudData(group, list) == 0)
                    sum = sum + Touch(list);
            }
            analysis.dumpSubgraphKernels(id);
            analysis.dumpImagingGraph(id);
        }
        analysis.dumpRunKernels();
    }
    return 0;
}

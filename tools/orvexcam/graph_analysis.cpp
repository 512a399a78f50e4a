// orvexcam graph ... --analysis: after the chosen graph, what the graph analysis makes of it: each sub-graph with
// its stream, program groups and kernel count, then each program group's run kernels in settings order.
#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_graphutil.h"
#include "graph/gqmz_isputils.h"

#include <cstdio>
#include <memory>
#include <string>

namespace
{
std::string Size(int32_t width, int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string NameOf(GQMZ::IGraphConfig *node)
{
    std::string name;
    return node != nullptr && node->getValue(GQMZ::UID_NAME, name) == 0 ? name : std::string("?");
}

// What enters the kernel and what leaves it: its resolution info when it has one, else the history it passes on.
void PrintRunKernel(const ka_isp_vyr_run_kernels &kernel)
{
    std::string in = "?", out = "?";
    if (kernel.resolution_info != nullptr)
    {
        in = Size(kernel.resolution_info->input_width, kernel.resolution_info->input_height);
        out = Size(kernel.resolution_info->output_width, kernel.resolution_info->output_height);
    }
    else if (kernel.resolution_history != nullptr)
        in = out = Size(kernel.resolution_history->output_width, kernel.resolution_history->output_height);
    printf("  %u %d in %s out %s\n", kernel.kernel_uuid, kernel.enable, in.c_str(), out.c_str());
}
} // namespace

// In graph_kernels.cpp.
GQMZ::IGraphConfig *BuildGraphForStreams(const std::string &descriptorPath, const std::string &settingsPath,
                                         const GQMZ::GraphStreamConfig &config);

// 0 when the analysis succeeded and every program group of a sub-graph handed out its run kernels.
int RunGraphAnalysis(const std::string &descriptorPath, const std::string &settingsPath,
                     const GQMZ::GraphStreamConfig &config)
{
    GQMZ::IGraphConfig *graph = BuildGraphForStreams(descriptorPath, settingsPath, config);
    if (graph == nullptr)
    {
        printf("analysis: no graph to analyse\n");
        return 1;
    }
    std::unique_ptr<GQMZ::IGraphConfig> tree(graph);
    std::shared_ptr<GQMZ::IspUtils> isp = GQMZ::IspUtils::create(graph);
    const int32_t generation = isp ? static_cast<int32_t>(isp->getZebVersion()) : 0;
    GQMZ::GraphUtil analysis;
    const int32_t status = analysis.analyze(GQMZ::UID_STREAM_ID, graph, generation);
    printf("analysis of generation %d: %d\n", generation, status);
    if (status != 0)
    {
        printf("analysis: failed\n");
        return 1;
    }
    int failures = 0;
    size_t kernels = 0;
    for (const auto &[id, subgraph] : analysis.subgraphs)
    {
        std::string groups;
        for (GQMZ::IGraphConfig *group : subgraph->programGroups)
            groups += (groups.empty() ? "" : ",") + NameOf(group);
        printf("subgraph %d stream %d program groups %s kernels %llu tuning mode %d\n", id, subgraph->streamId,
               groups.empty() ? "none" : groups.c_str(), static_cast<unsigned long long>(subgraph->kernelCount),
               subgraph->tuningMode);
        for (GQMZ::IGraphConfig *group : subgraph->programGroups)
        {
            ka_isp_vyr_kernel_list list{};
            int32_t pgId = -1;
            group->getValue(GQMZ::UID_PG_ID, pgId);
            if (analysis.getPgRudData(group, list) != 0)
            {
                printf("program group %s (%d): no run kernels\n", NameOf(group).c_str(), pgId);
                ++failures;
                continue;
            }
            printf("program group %s (%d): %u run kernels\n", NameOf(group).c_str(), pgId, list.kernel_count);
            for (uint32_t index = 0; index < list.kernel_count; ++index)
                PrintRunKernel(list.run_kernels[index]);
            kernels += list.kernel_count;
        }
    }
    printf("analysis: %zu sub-graph(s), %zu run kernel(s), %s\n", analysis.subgraphs.size(), kernels,
           failures == 0 ? "done" : "incomplete");
    return failures == 0 ? 0 : 1;
}

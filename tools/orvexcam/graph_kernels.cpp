// orvexcam graph ... --kernels: after the chosen graph, each requested stream's run kernels and terminal infos, as
// the graph-config query object of the pipeline answers them.
#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_rudutils.h"
#include "graph/gqmz_utils.h"
#include "hal/GcUtil.h"
#include "hal/GraphConfigManager.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kNv12 = 0x4E563132;

std::string Geometry(int32_t width, int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string FourccText(uint32_t fourcc)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = static_cast<char>((fourcc >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return text;
}

void PrintKernels(int32_t streamId, const char *sink, const ka_isp_vyr_kernel_list &list)
{
    printf("run kernels of %s (stream %d): %u\n", sink, streamId, list.kernel_count);
    for (uint32_t index = 0; index < list.kernel_count; ++index)
    {
        const ka_isp_vyr_run_kernels &k = list.run_kernels[index];
        std::string geometry = "no resolution info";
        if (k.resolution_info != nullptr)
        {
            const ka_isp_vyr_resolution_info &r = *k.resolution_info;
            geometry = "in " + Geometry(r.input_width, r.input_height) + " crop " + std::to_string(r.input_crop.left) +
                       "," + std::to_string(r.input_crop.top) + "," + std::to_string(r.input_crop.right) + "," +
                       std::to_string(r.input_crop.bottom) + " out " + Geometry(r.output_width, r.output_height);
        }
        std::string history = "no history";
        if (k.resolution_history != nullptr)
            history = "reaches " + Geometry(k.resolution_history->output_width, k.resolution_history->output_height);
        printf("  kernel %u %s %s, %s\n", k.kernel_uuid, GQMZ::VyrRudUtils::kernelStateName(k.enable), geometry.c_str(),
               history.c_str());
    }
}

void PrintTerminals(const char *sink, int32_t streamId, const std::vector<TerminalInfo> &infos)
{
    printf("terminal infos of %s (stream %d): %zu\n", sink, streamId, infos.size());
    for (const TerminalInfo &t : infos)
        printf("  terminal 0x%08X enabled %u %s %s producer 0x%08X:0x%08X consumer 0x%08X:0x%08X valid %u "
               "boundary %d\n",
               t.uid, t.enabled, Geometry(static_cast<int32_t>(t.width), static_cast<int32_t>(t.height)).c_str(),
               FourccText(t.fourcc).c_str(), t.connection.producerPgUid, t.connection.producerPortUid,
               t.connection.consumerPgUid, t.connection.consumerPortUid, t.connection.valid, t.crossesBoundary ? 1 : 0);
}
} // namespace

// The graph of the configuration's settings entry as the transform builds it, owned by the caller; null when the
// files cannot be read, no entry serves the configuration or its graph cannot be built.
GQMZ::IGraphConfig *BuildGraphForStreams(const std::string &descriptorPath, const std::string &settingsPath,
                                         const GQMZ::GraphStreamConfig &config)
{
    GQMZ::GraphFiles files;
    GQMZ::IGraphConfig *entry = nullptr;
    GQMZ::IGraphConfig *graph = nullptr;
    if (files.Load(descriptorPath, settingsPath, GraphConfigManager::CustomKeys()) != 0 ||
        files.SelectSettings(config, &entry) != 0 || files.CreateGraph(entry, &graph) != 0)
    {
        delete graph;
        return nullptr;
    }
    return graph;
}

// Sets the chosen graph up for NV12 streams of the configuration's sizes and prints what the pipeline would read;
// 0 when every stream got its run kernels and terminal infos.
int RunGraphKernels(const std::string &descriptorPath, const std::string &settingsPath,
                    const GQMZ::GraphStreamConfig &config)
{
    GQMZ::IGraphConfig *graph = BuildGraphForStreams(descriptorPath, settingsPath, config);
    if (graph == nullptr)
    {
        printf("kernels: no graph to set up\n");
        return 1;
    }
    std::vector<StreamDescriptor> streams(config.streams.size());
    GcUtil::StreamMap requested;
    for (size_t index = 0; index < config.streams.size(); ++index)
    {
        const auto &stream = config.streams[index];
        streams[index] = {stream.width, stream.height, kNv12, STREAM_KIND_VIDEO, 0};
        requested[&streams[index]] = GQMZ::ItemUID::StringToKey(stream.sink);
    }
    GcUtil gc;
    const int32_t setup = gc.Setup(nullptr, graph, requested);
    printf("query object setup: %d, source %s\n", setup, gc.GetSourcePortPath().c_str());

    int failures = setup == 0 ? 0 : 1;
    for (const auto &stream : config.streams)
    {
        // The sink's name without its last character selects it, as the use cases ask.
        const std::string pattern = stream.sink.substr(0, stream.sink.size() - 1);
        int32_t streamId = -1;
        std::vector<TerminalInfo> infos;
        const int32_t terminals = gc.GetPgTerminalInfos(pattern, streamId, infos);
        if (setup == 0)
        {
            const ka_isp_vyr_kernel_list *list = gc.GetPgKernels(streamId);
            PrintKernels(streamId, stream.sink.c_str(), *list);
            if (list->kernel_count == 0)
                ++failures;
        }
        else if (setup == -64)
            printf("run kernels of %s: none, the graph's generation is left to the graph analysis (%d)\n",
                   stream.sink.c_str(), setup);
        else
            printf("run kernels of %s: none, the setup failed (%d)\n", stream.sink.c_str(), setup);
        if (terminals != 0)
        {
            printf("terminal infos of %s: none (%d)\n", stream.sink.c_str(), terminals);
            ++failures;
            continue;
        }
        PrintTerminals(stream.sink.c_str(), streamId, infos);
    }
    printf("kernels: %zu stream(s), %s\n", config.streams.size(), failures == 0 ? "done" : "incomplete");
    return failures == 0 ? 0 : 1;
}

// A graph descriptor and settings pair, as bytes: every settings entry's graph is set up in the query object for
// NV12 streams on all of its sinks, and its run kernels, terminal infos, stage properties and sensor answers are
// read. A clear status for any input, never a crash or a read outside a list.
//
// Input: the descriptor text, a line "====", the settings text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cipr/ka_cipr_memory.h"
#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_utils.h"
#include "hal/GcUtil.h"
#include "hal/GraphConfigManager.h"

namespace
{
// Bounds the work for one input: a settings text can list any number of entries, and each one
// costs a full graph setup and read.
constexpr size_t kMaxEntries = 8;
constexpr uint32_t kNv12 = 0x4E563132;

// The static's initialiser runs on the first call only, so the folder is made once per process and
// later inputs reuse it. The process id in its name keeps fuzzers running side by side from
// overwriting each other's files.
std::string Folder()
{
    static const std::string folder = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("run_kernels_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

void Write(const std::string &path, const std::string &text)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader opens the path. Truncation drops the tail of a longer earlier input.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Reads every list the query object hands out and touches each descriptor's records.
uint64_t ReadEverything(GcUtil &gc)
{
    // Unsigned, so adding arbitrary values wraps with a defined result. The total has no meaning
    // of its own; it only gives each value read a use.
    uint64_t sum = 0;
    auto touch = [&](const ka_isp_vyr_kernel_list *list) {
        for (uint32_t index = 0; index < list->kernel_count; ++index)
        {
            const ka_isp_vyr_run_kernels &kernel = list->run_kernels[index];
            sum += kernel.kernel_uuid + static_cast<uint32_t>(kernel.enable);
            // Both resolution records are optional for a kernel, so each pointer is tested on its
            // own.
            if (kernel.resolution_info != nullptr)
                sum += static_cast<uint32_t>(kernel.resolution_info->output_width);
            if (kernel.resolution_history != nullptr)
                sum += static_cast<uint32_t>(kernel.resolution_history->input_crop.left);
        }
    };
    std::vector<int32_t> ids;
    gc.GetRudUtils().getStreamIds(ids, true);
    gc.GetRudUtils().getStreamIds(ids, false);
    for (int32_t id : ids)
    {
        touch(gc.GetPgKernels(id));
        std::vector<uint32_t> pgIds;
        gc.GetPgId(id, pgIds);
        for (uint32_t pgId : pgIds)
            touch(gc.GetProgramGroupById(pgId, id));
        std::vector<HalStageProperty> records;
        gc.GetPgCipfInfos(records, id);
        for (const HalStageProperty &record : records)
        {
            for (uint32_t byte = 0; byte < record.payloadSize; ++byte)
                sum += record.payload[byte];
            // Payloads are released here, after their bytes are summed; otherwise memory would
            // grow with each input of a long run.
            ka_cipr_free(record.payload, "run_kernels_fuzz");
        }
        GQMZ::VyrRudUtils::MbrLimits limits;
        gc.GetRudUtils().getMbrLimits(id, &limits);
        sum += static_cast<uint64_t>(gc.GetTuningMode(id));
    }
    std::vector<GQMZ::IGraphConfig *> sinks;
    gc.GetSinksByName("", sinks);
    for (GQMZ::IGraphConfig *sink : sinks)
    {
        std::string name;
        // The query below takes the name without its last character, "video0" giving "video", so a
        // sink without a name is passed over.
        if (sink->getValue(GQMZ::UID_NAME, name) != 0 || name.empty())
            continue;
        int32_t streamId = 0;
        std::vector<TerminalInfo> infos;
        gc.GetPgTerminalInfos(name.substr(0, name.size() - 1), streamId, infos);
        sum += infos.size();
    }
    GQMZ::VyrRudUtils::PgStreamInfo info;
    gc.GetRudUtils().getPgStreamInfo(info);
    float gain = 0;
    std::string text;
    gc.GetRudUtils().getConversionGain(gain, text);
    gc.GetRudUtils().getCmcTag(text);
    return sum + info.size();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    GraphConfigManager::AddCustomKeys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    // The first separator splits the input; a later one stays part of the settings text.
    const size_t split = input.find("\n====\n");
    if (split == std::string::npos)
        return 0;
    const std::string descriptor = Folder() + "/graph_descriptor.xml";
    const std::string settings = Folder() + "/graph_settings.xml";
    Write(descriptor, input.substr(0, split));
    // The separator is six characters long: in "A\n====\nB" it is found at 1, and the settings
    // start at 7 with "B".
    Write(settings, input.substr(split + 6));

    GQMZ::GraphFiles files;
    if (files.Load(descriptor, settings) != 0)
        return 0;
    GQMZ::NodeIterator entries(files.settings());
    size_t count = 0;
    // The count also rises on the continue below, so entries that yield no graph use up the limit
    // too.
    for (GQMZ::IGraphConfig *entry = entries.IterateByKey(GQMZ::UID_SETTINGS); entry != nullptr && count < kMaxEntries;
         entry = entries.IterateByKey(GQMZ::UID_SETTINGS), ++count)
    {
        GQMZ::IGraphConfig *graph = nullptr;
        files.CreateGraph(entry, &graph);
        // The pointer starts null and alone decides whether there is a graph to query.
        if (graph == nullptr)
            continue;
        std::vector<StreamDescriptor> streams;
        std::vector<uint32_t> keys;
        GQMZ::NodeIterator sinks(graph->getRoot());
        for (GQMZ::IGraphConfig *sink = sinks.IterateByType(GQMZ::UID_SINK); sink != nullptr;
             sink = sinks.IterateByType(GQMZ::UID_SINK))
        {
            streams.push_back({1920, 1080, kNv12, STREAM_KIND_VIDEO, 0});
            // Streams and keys grow together, so one index names a sink's stream in one list and
            // its key in the other.
            keys.push_back(sink->getKey());
        }
        GcUtil::StreamMap requested;
        // The map is keyed by addresses inside the vector, so it is filled only once all streams
        // are in: a later push_back could move them and leave the keys dangling.
        for (size_t index = 0; index < streams.size(); ++index)
            requested[&streams[index]] = keys[index];
        // A fresh query object per entry, so no state carries over from the previous graph.
        GcUtil gc;
        gc.Setup(nullptr, graph, requested);
        // The volatile store keeps the optimiser from discarding the sum, and with it the reads
        // being tested.
        volatile uint64_t sink = ReadEverything(gc);
        (void)sink;
    }
    return 0;
}

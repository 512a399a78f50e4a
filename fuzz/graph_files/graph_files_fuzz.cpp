// A graph descriptor or graph settings file of any bytes, read as the transform reads it: parsed, then paired
// with the simulated sensor's other file, a settings entry chosen and its graph built for a few stream
// configurations as `orvexcam graph` does. Every step may refuse the input; none may crash or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_xmlparser.h"
#include "hal/GraphConfigManager.h"

namespace fs = std::filesystem;

namespace
{
const std::string kSimGraph = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
const std::string kSimDescriptor = kSimGraph + "graph_descriptor.xml";
const std::string kSimSettings = kSimGraph + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml";

const char *const kConfigurations[] = {
    "video0=1920x1080 fps=30",
    "video0=1280x720 fps=30",
    "video0=1920x1080 still0=4096x3072 fps=30",
    "video0=1920x1080 dvs=1 fps=0",
    "video0=1920x1080 video1=1280x720 fps=30",
};

fs::path g_folder;

void RemoveFolder()
{
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);
}

// Every tree of an input is dropped before the next: a block still live is a leaked item (the tree memory's
// slabs hide single items from the leak checker, so they are counted instead).
struct LiveBlockCheck
{
    uint64_t before = GQMZ::TreeMemory::LiveBlocks();
    ~LiveBlockCheck()
    {
        if (GQMZ::TreeMemory::LiveBlocks() != before)
        {
            std::fprintf(stderr, "%llu tree blocks leaked\n",
                         static_cast<unsigned long long>(GQMZ::TreeMemory::LiveBlocks() - before));
            std::abort();
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_folder = fs::temp_directory_path() / ("orvex_graph_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(g_folder);
    std::atexit(RemoveFolder);
    GraphConfigManager::AddCustomKeys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const LiveBlockCheck check;
    // The reader itself, on the bytes as they are.
    uint32_t rootKind = 1;
    {
        GQMZ::GQMZParser parser;
        GQMZ::IGraphConfig *tree = nullptr;
        parser.parseGQMZXmlData(reinterpret_cast<const char *>(data), size, &tree);
        std::unique_ptr<GQMZ::IGraphConfig> owned(tree);
        if (tree == nullptr)
            return 0;
        GQMZ::GraphTreeText(tree);
        rootKind = parser.rootKind;
    }

    // The files as the transform opens them: the input in the place of the file of its kind.
    const std::string input = (g_folder / "input.xml").string();
    if (FILE *file = std::fopen(input.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    else
        return 0;
    const bool isSettings = rootKind == GQMZ::UID_GRAPH_SETTINGS;
    GQMZ::GraphFiles files;
    if (files.Load(isSettings ? kSimDescriptor : input, isSettings ? input : kSimSettings,
                   GraphConfigManager::CustomKeys()) != 0)
        return 0;
    for (const char *text : kConfigurations)
    {
        GQMZ::GraphStreamConfig config;
        std::string error;
        if (GQMZ::GraphStreamConfig::Parse(text, config, error) != 0)
            continue;
        GQMZ::IGraphConfig *entry = nullptr;
        if (files.SelectSettings(config, &entry) != 0 || entry == nullptr)
            continue;
        GQMZ::IGraphConfig *graph = nullptr;
        files.CreateGraph(entry, &graph);
        std::unique_ptr<GQMZ::IGraphConfig> owned(graph);
        GQMZ::GraphTreeText(graph);
    }
    return 0;
}

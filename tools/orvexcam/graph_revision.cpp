// orvexcam graph ... --revision N [--tnr7]: chooses the settings as the pipeline does, through the
// graph-configuration manager with the platform revision the driver would report, and prints the settings key,
// the flow, the streams' ports and the sensor configuration of the chosen graph.
#include "graph/gqmz_graphfiles.h"
#include "hal/GraphConfigManager.h"
#include "hal/PlatformInfo.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kNv12 = 0x4E563132;
constexpr uint32_t kP010 = 0x50303130;

bool KindOfSink(const std::string &sink, uint32_t &kind)
{
    if (sink == "video0" || sink == "video1" || sink == "video2")
        kind = sink == "video0" ? STREAM_KIND_VIDEO : STREAM_KIND_VIDEO2;
    else if (sink.rfind("still", 0) == 0)
        kind = STREAM_KIND_STILL;
    else if (sink == "raw")
        kind = STREAM_KIND_RAW;
    else if (sink == "ir0")
        kind = STREAM_KIND_INFRARED;
    else
        return false;
    return true;
}
} // namespace

int RunGraphRevisionCommand(const std::string &folder, const char *descriptor, const char *settings,
                            const std::vector<std::string> &arguments)
{
    std::string text;
    long revision = -1;
    bool tnr7 = false;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--revision" && i + 1 < arguments.size())
        {
            char *end = nullptr;
            revision = std::strtol(arguments[++i].c_str(), &end, 10);
            if (end == nullptr || *end != '\0' || revision < 0 || revision > 1000)
                revision = -1;
        }
        else if (arguments[i] == "--tnr7")
            tnr7 = true;
        else if (arguments[i] != "--revision")
            text += (text.empty() ? "" : " ") + arguments[i];
    }
    GQMZ::GraphStreamConfig config;
    std::string error;
    if (revision < 0 || text.empty() || GQMZ::GraphStreamConfig::Parse(text, config, error) != 0)
    {
        fprintf(stderr, "orvexcam: graph --revision needs a revision number and streams%s%s\n",
                error.empty() ? "" : ": ", error.c_str());
        return 2;
    }
    std::vector<StreamDescriptor> descriptors;
    for (const GQMZ::GraphStreamConfig::Stream &stream : config.streams)
    {
        uint32_t kind = 0;
        if (!KindOfSink(stream.sink, kind))
        {
            fprintf(stderr, "orvexcam: no stream kind for sink '%s'\n", stream.sink.c_str());
            return 2;
        }
        descriptors.push_back({stream.width, stream.height, stream.bpp == 10 ? kP010 : kNv12, kind, 0});
    }
    std::vector<const StreamDescriptor *> streams;
    for (const StreamDescriptor &d : descriptors)
        streams.push_back(&d);

    GetPlatformInfo().revision = static_cast<uint32_t>(revision);
    GraphConfigManager::AddCustomKeys();
    std::unique_ptr<ParsedGraphFiles> pair(
        GraphConfigManager::ParseGraphFiles((folder + descriptor).c_str(), (folder + settings).c_str()));
    if (!pair)
    {
        fprintf(stderr, "orvexcam: the graph files under %s cannot be read\n", folder.c_str());
        return 1;
    }
    int32_t status = 0;
    {
        GraphConfigManager manager(0, 0, pair.get());
        status = manager.SelectSettings(streams, 0, config.fps, config.dvs, false, tnr7, false, false);
        printf("platform revision: %ld\n", revision);
        if (status == 0)
        {
            std::string flow = "(none)";
            manager.GetSelectedSettings()->getValue(GQMZ::UID_FLOW, flow);
            printf("settings key: %d\n", manager.GetSettingsKey());
            printf("flow: %s\n", flow.c_str());
            for (const StreamDescriptor &d : descriptors)
            {
                auto it = manager.GetStreamPorts().find(&d);
                printf("stream %ux%u kind %u: port %s\n", d.width, d.height, d.kind,
                       it == manager.GetStreamPorts().end() ? "(none)"
                                                            : GQMZ::ItemUID::KeyToString(GQMZ::ItemUID(it->second)));
            }
            const SensorConfig *sensor = manager.GetSensorConfig();
            printf("sensor: %ux%u crop %u,%u binning %ux%u scaling %u/%u\n", sensor->width, sensor->height,
                   sensor->cropLeft, sensor->cropTop, sensor->binningHorizontal, sensor->binningVertical,
                   sensor->scalingNumerator, sensor->scalingDenominator);
        }
    }
    GraphConfigManager::ReleaseGraphFiles(pair.get());
    if (status != 0)
    {
        printf("selection failed: %d\n", status);
        return 1;
    }
    printf("selected through the graph-configuration manager\n");
    return 0;
}

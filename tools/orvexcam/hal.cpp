// orvexcam hal [video0=WxH] [frames=N] [fps=N] [front=187|183]: the simulated graph's video pipe (187 -> 189), or
// the fixed-function line-buffer group 183 in front of 189, as the HAL pipeline builds it on the simulated PSYS
// device with the real pipe controller. Hands it N frames at the sensor's rate, one line per finished frame (its
// sequence, the stages that asked for parameters, the time from hand-over to the frame-done notice), then the frame
// commands each group ran, the commands still in flight and the frames the full pool refused.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "tests/hal/hal_device_road.h"

int RunHalCommand(int argc, char **argv);

namespace
{
bool ReadNumber(const std::string &text, long low, long high, long *value)
{
    char *end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && *value >= low && *value <= high;
}

// "WxH" with both sides even and within what the groups take.
bool ReadSize(const std::string &text, uint32_t *width, uint32_t *height)
{
    const size_t x = text.find('x');
    long w = 0;
    long h = 0;
    if (x == std::string::npos || !ReadNumber(text.substr(0, x), 64, 4096, &w) ||
        !ReadNumber(text.substr(x + 1), 64, 3072, &h) || (w % 2) != 0 || (h % 2) != 0)
        return false;
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

const char *StageName(uint32_t type)
{
    switch (type)
    {
    case HAL_REQUEST_ISA_LB_PARAMETERS:
        return "187";
    case HAL_REQUEST_FRONT_PARAMETERS:
        return "183";
    case HAL_REQUEST_BAYER_PARAMETERS:
        return "189";
    default:
        return "?";
    }
}
} // namespace

int RunHalCommand(int argc, char **argv)
{
    std::map<std::string, std::string> arguments;
    if (!ReadCommandArguments("hal", argc - 1, argv + 1, &arguments))
        return 2;
    uint32_t width = 1920;
    uint32_t height = 1080;
    long frames = 30;
    long fps = 30;
    long front = 187;
    for (const auto &[key, value] : arguments)
    {
        bool ok = false;
        if (key == "video0")
            ok = ReadSize(value, &width, &height);
        else if (key == "frames")
            ok = ReadNumber(value, 1, 100000, &frames);
        else if (key == "fps")
            ok = ReadNumber(value, 1, 240, &fps);
        else if (key == "front")
            ok = ReadNumber(value, 183, 187, &front) && (front == 183 || front == 187);
        if (!ok)
        {
            fprintf(stderr, "orvexcam hal: bad argument %s=%s\n", key.c_str(), value.c_str());
            return 2;
        }
    }
    const uint32_t frontGroup = static_cast<uint32_t>(front);
    hal_device::DeviceRoad road(frontGroup == 183 ? hal_device::kFixedFront : hal_device::kVideoFront, width, height);
    if (!road.Open())
    {
        fprintf(stderr, "orvexcam hal: cannot %s\n", road.Error().c_str());
        return 1;
    }
    zeb6_HalPipeline &pipeline = road.Pipeline();
    printf("hal: video pipe %ux%u, %u -> 189, %zu stages, pool depth %d\n", width, height, frontGroup,
           pipeline.Stages().size(), pipeline.Depth());
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000 / fps);
    std::vector<Clock::time_point> started(static_cast<size_t>(frames));
    std::vector<bool> taken(static_cast<size_t>(frames), false);
    uint32_t accepted = 0;
    uint32_t dropped = 0;
    const Clock::time_point begin = Clock::now();
    for (long n = 0; n < frames; ++n)
    {
        std::this_thread::sleep_until(begin + n * period);
        const HalFrameInput input = road.Input(static_cast<uint32_t>(n));
        started[n] = Clock::now();
        taken[n] = pipeline.StartRunning(&input);
        accepted += taken[n] ? 1 : 0;
        dropped += taken[n] ? 0 : 1;
    }
    const bool finished = road.Owner().WaitDone(accepted, std::chrono::seconds(20));
    const bool idle = pipeline.WaitIdle();
    uint32_t inOrder = 0;
    for (long n = 0; n < frames; ++n)
    {
        if (!taken[n])
        {
            printf("%ld: dropped\n", n);
            continue;
        }
        std::string stages;
        std::vector<uint32_t> types;
        Clock::time_point done{};
        for (const auto &request : road.Owner().Frame(static_cast<uint32_t>(n)))
        {
            types.push_back(request.type);
            if (request.type == HAL_REQUEST_ISA_LB_PARAMETERS || request.type == HAL_REQUEST_FRONT_PARAMETERS ||
                request.type == HAL_REQUEST_BAYER_PARAMETERS)
                stages += std::string(stages.empty() ? "" : " ") + StageName(request.type);
            if (request.type == HAL_REQUEST_FRAME_DONE)
                done = request.when;
        }
        // 183 asks for its parameters as a front stage, 187 as the input system's line buffer.
        const std::vector<uint32_t> expected = {
            frontGroup == 183 ? HAL_REQUEST_FRONT_PARAMETERS : HAL_REQUEST_ISA_LB_PARAMETERS, HAL_REQUEST_STATISTICS,
            HAL_REQUEST_BAYER_PARAMETERS, HAL_REQUEST_FRAME_DONE};
        inOrder += types == expected ? 1 : 0;
        // Frame 0's line-buffer parameters were asked for at Create, before the frame was handed over.
        const long latency =
            done == Clock::time_point{}
                ? -1
                : static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(done - started[n]).count());
        printf("%ld: stages %s, statistics %s, latency %ld us\n", n, stages.c_str(),
               std::find(types.begin(), types.end(), HAL_REQUEST_STATISTICS) != types.end() ? "yes" : "no", latency);
    }
    const uint32_t inFlight = static_cast<uint32_t>(__builtin_popcount(pipeline.BusyBitmap()));
    const uint32_t doneCount = road.Owner().Count(HAL_REQUEST_FRAME_DONE);
    printf("psys commands: %u %llu, 189 %llu\n", frontGroup,
           static_cast<unsigned long long>(road.Device()->FrameCommands(frontGroup)),
           static_cast<unsigned long long>(road.Device()->FrameCommands(189)));
    const bool closed = road.Close();
    printf("hal: %u frames done, %u in order, %u commands in flight, %u frames dropped\n", doneCount, inOrder, inFlight,
           dropped);
    return finished && idle && closed && accepted != 0 && doneCount == accepted && inOrder == accepted && inFlight == 0
               ? 0
               : 1;
}

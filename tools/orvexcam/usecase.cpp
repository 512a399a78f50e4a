// orvexcam usecase [video0=WxH] [frames=N]: the use-case manager below the transform on the simulated camera.
// Starts the preview stream (graph selection, the driver's stream-settings methods, the video use case and its
// pipeline on the simulated PSYS device), hands it N raw frames through the raw-capture pin, stops it, and prints
// the PSYS requests each change made and one line per frame done, starting with its sequence number.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "arguments.h"
#include "tests/hal/hal_usecase_road.h"

int RunUseCaseCommand(int argc, char **argv);

namespace
{
bool ReadCount(const std::string &text, long low, long high, long *value)
{
    char *end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && *value >= low && *value <= high;
}

bool ReadStreamSize(const std::string &text, uint32_t *width, uint32_t *height)
{
    const size_t x = text.find('x');
    long w = 0;
    long h = 0;
    if (x == std::string::npos || !ReadCount(text.substr(0, x), 64, 4096, &w) ||
        !ReadCount(text.substr(x + 1), 64, 3072, &h))
        return false;
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

void PrintTrace(const char *what, const std::vector<std::string> &trace)
{
    std::string line;
    for (const std::string &request : trace)
        line += (line.empty() ? "" : " ") + request;
    printf("usecase: %s: psys %s\n", what, line.c_str());
}
} // namespace

int RunUseCaseCommand(int argc, char **argv)
{
    std::map<std::string, std::string> arguments;
    if (!ReadCommandArguments("usecase", argc - 1, argv + 1, &arguments))
        return 2;
    uint32_t width = 1920;
    uint32_t height = 1080;
    long frames = 30;
    for (const auto &[key, value] : arguments)
    {
        const bool ok = key == "video0"   ? ReadStreamSize(value, &width, &height)
                        : key == "frames" ? ReadCount(value, 1, 100000, &frames)
                                          : false;
        if (!ok)
        {
            fprintf(stderr, "orvexcam usecase: bad argument %s=%s\n", key.c_str(), value.c_str());
            return 2;
        }
    }
    hal_usecase::Road road(width, height);
    if (!road.Open(std::string(ORVEXCAM_SIM_DATA) + "/graph"))
    {
        fprintf(stderr, "orvexcam usecase: cannot %s\n", road.Error().c_str());
        return 1;
    }
    road.TakeStreamingRequests();
    if (!road.SetState(0, 2, width, height))
    {
        fprintf(stderr, "orvexcam usecase: the preview stream %ux%u does not start\n", width, height);
        return 1;
    }
    PrintTrace("start video0", road.TakeStreamingRequests());
    const DriverStreamSettings &block = road.manager->DriverSettingsCopy();
    printf("usecase: use case %u, %u fps, sensor %ux%u, port 0 %ux%u\n", block.useCaseId, block.frameRate,
           block.sensorOutput.width, block.sensorOutput.height, block.ports[0].width, block.ports[0].height);
    // The input system delivers at the stream's rate, and never faster than the pipeline gives frames back, so
    // that each frame finds a free command however busy the machine is.
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000 / (block.frameRate != 0 ? block.frameRate : 30));
    const Clock::time_point begin = Clock::now();
    uint32_t taken = 0;
    for (long n = 0; n < frames; ++n)
    {
        std::this_thread::sleep_until(begin + n * period);
        road.FrameOwner().WaitDone(taken, std::chrono::seconds(10));
        taken += road.pins[3].Deliver(hal_usecase::RawFrame(static_cast<uint32_t>(n)));
    }
    const bool finished = road.FrameOwner().WaitDone(taken, std::chrono::seconds(30));
    uint32_t done = 0;
    for (long n = 0; n < frames; ++n)
    {
        const std::vector<uint32_t> types = road.FrameOwner().TypesOf(static_cast<uint32_t>(n));
        const bool frameDone = std::find(types.begin(), types.end(), HAL_REQUEST_FRAME_DONE) != types.end();
        // A frame that ran asked for its parameters and statistics; one the full pool refused only came back.
        const bool ran = frameDone && types.size() > 1;
        done += ran ? 1 : 0;
        printf("%ld: %s, %zu requests\n", n,
               ran         ? "frame done"
               : frameDone ? "released unrun"
                           : "not done",
               types.size());
    }
    if (!road.SetState(0, 0, 0, 0))
    {
        fprintf(stderr, "orvexcam usecase: the preview stream does not stop\n");
        return 1;
    }
    PrintTrace("stop video0", road.TakeStreamingRequests());
    const bool released = road.manager->GetUseCase(UC_TYPE_VIDEO) == nullptr && road.pins[3].ObserverCount() == 0;
    printf("usecase: %u of %ld frames done, use cases %s\n", done, frames, released ? "released" : "kept");
    return finished && done == static_cast<uint32_t>(frames) && released ? 0 : 1;
}

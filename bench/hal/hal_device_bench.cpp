// One frame of the HAL pipeline over the simulated device's own program groups 187 and 189 with the real pipe
// controller and a device that completes at once: the stages' parameter encoding, both device runs, the statistics
// decode and the hand-over through the PSYS event pump. Reports the time from StartRunning to the frame-done notice
// ("per_frame_us") and its share of a 30 fps frame budget of 33.3 ms ("vs_frame_budget"), beside the stand-in
// stages' figure of BM_HalFrame.
#include <chrono>

#include <benchmark/benchmark.h>

#include "tests/hal/hal_device_road.h"

namespace
{
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

void BM_HalFrameOnDevice(benchmark::State &state)
{
    hal_device::DeviceRoad road;
    if (!road.Open())
    {
        state.SkipWithError(("the pipeline was not created: " + road.Error()).c_str());
        return;
    }
    zeb6_HalPipeline &pipeline = road.Pipeline();
    uint32_t frame = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        const HalFrameInput input = hal_device::DeviceRoad::Frame(frame);
        const auto start = std::chrono::steady_clock::now();
        if (!pipeline.StartRunning(&input) || !road.Owner().WaitDone(frame + 1, std::chrono::seconds(10)))
        {
            state.SkipWithError("a frame was refused or never finished");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frame;
    }
    road.Close();
    if (frame != 0)
    {
        const double perFrame = seconds / frame;
        state.counters["per_frame_us"] = perFrame * 1e6;
        state.counters["vs_frame_budget"] = perFrame / kFrameBudgetSeconds;
    }
}
BENCHMARK(BM_HalFrameOnDevice)->Unit(benchmark::kMicrosecond);
} // namespace

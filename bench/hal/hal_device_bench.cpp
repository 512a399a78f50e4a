// One frame of the HAL pipeline over the simulated device's own program groups 187 and 189 with the real pipe
// controller and a device that completes at once: the stages' parameter encoding, both device runs, the statistics
// decode and the hand-over through the PSYS event pump. BM_HalFrameOnDevice has the device make its pictures (its
// ISP, scaler and statistics units on this machine's CPU, the work a camera's ISP does in its own hardware, which
// bench/sim measures): its figure is the host's CPU time per frame (the process's, less the device's run time and
// what this program's owner spent answering the parameter requests) as a share of a 30 fps frame budget of
// 33.3 ms ("vs_frame_budget"); the time from StartRunning to the frame-done notice ("latency_us", on the wall
// clock, which on a busy machine also holds the waits for a core) and the device's own time ("device_us") are
// printed beside it. On the figures of the stand-in stages see BM_HalFrame. BM_HalRoadCpu_1080p gives the CPU time of the host's road of that frame on one
// core (the HAL pipeline, the pipe controller and the payload encoders): the process's CPU time per frame on a
// device that makes no pictures, less what the device spent on its commands and what this program's owner spent
// answering the parameter requests, as a share of the budget ("vs_frame_budget", target under 0.1).
#include "bench/bench_report.h"

#include <chrono>

#include <benchmark/benchmark.h>

#include "sim/sensormodel/sim_cpu.h"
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
    double seconds = 0, processCpu = 0, deviceCpu = 0, ownerCpu = 0;
    for (auto _ : state)
    {
        const HalFrameInput input = hal_device::DeviceRoad::Frame(frame);
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = orvex_bench::ProcessSeconds();
        const uint64_t device0 = road.Device()->RunCpuNanoseconds() + sim::CameraCpuNanoseconds().load();
        const uint64_t owner0 = road.Owner().AnswerCpuNanoseconds();
        if (!pipeline.StartRunning(&input) || !road.Owner().WaitDone(frame + 1, std::chrono::seconds(10)))
        {
            state.SkipWithError("a frame was refused or never finished");
            break;
        }
        processCpu += orvex_bench::ProcessSeconds() - cpu0;
        // The device's worker and the helper threads its ISP splits a frame's rows over.
        deviceCpu +=
            static_cast<double>(road.Device()->RunCpuNanoseconds() + sim::CameraCpuNanoseconds().load() - device0) *
            1e-9;
        ownerCpu += static_cast<double>(road.Owner().AnswerCpuNanoseconds() - owner0) * 1e-9;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frame;
    }
    road.Close();
    if (frame != 0)
    {
        const double hostCpu = (processCpu - deviceCpu - ownerCpu) / frame;
        state.counters["latency_us"] = seconds / frame * 1e6;
        state.counters["device_us"] = deviceCpu / frame * 1e6;
        state.counters["per_frame_us"] = hostCpu * 1e6;
        state.counters["vs_frame_budget"] = hostCpu / kFrameBudgetSeconds;
    }
}
BENCHMARK(BM_HalFrameOnDevice)->Unit(benchmark::kMicrosecond);

void BM_HalRoadCpu_1080p(benchmark::State &state)
{
    hal_device::DeviceRoad road;
    if (!road.Open())
    {
        state.SkipWithError(("the pipeline was not created: " + road.Error()).c_str());
        return;
    }
    zeb6_HalPipeline &pipeline = road.Pipeline();
    road.Device()->SetImageWork(false);
    uint32_t frame = 0;
    double processCpu = 0, deviceCpu = 0, ownerCpu = 0;
    for (auto _ : state)
    {
        const HalFrameInput input = hal_device::DeviceRoad::Frame(frame);
        const double cpu0 = orvex_bench::ProcessSeconds();
        const uint64_t device0 = road.Device()->RunCpuNanoseconds();
        const uint64_t owner0 = road.Owner().AnswerCpuNanoseconds();
        if (!pipeline.StartRunning(&input) || !road.Owner().WaitDone(frame + 1, std::chrono::seconds(10)))
        {
            state.SkipWithError("a frame was refused or never finished");
            break;
        }
        processCpu += orvex_bench::ProcessSeconds() - cpu0;
        deviceCpu += static_cast<double>(road.Device()->RunCpuNanoseconds() - device0) * 1e-9;
        ownerCpu += static_cast<double>(road.Owner().AnswerCpuNanoseconds() - owner0) * 1e-9;
        ++frame;
    }
    road.Close();
    if (frame != 0)
    {
        const double hostCpu = (processCpu - deviceCpu - ownerCpu) / frame;
        state.counters["per_frame_us"] = hostCpu * 1e6;
        state.counters["device_us"] = deviceCpu / frame * 1e6;
        state.counters["owner_us"] = ownerCpu / frame * 1e6;
        state.counters["vs_frame_budget"] = hostCpu / kFrameBudgetSeconds;
    }
}
BENCHMARK(BM_HalRoadCpu_1080p)->Unit(benchmark::kMicrosecond);
} // namespace

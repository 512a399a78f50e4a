// One frame of a PSYS stage on the simulated PSYS device with no completion delay: the command fill, the queue
// request, the device's run and its completion record, the ring walk and the wait; and the same frame of group
// 187 under the PSYS pipe controller, with its configuration (parameter encoding, feedback rotation) and its
// statistics decoding. Reports the time per frame ("per_frame_us") and its share of a 30 fps frame budget of
// 33.3 ms ("vs_frame_budget"). Then the device's image work on a 1080p frame (BM_PsysDeviceFrame1080p).
#include "bench/bench_report.h"
#include <chrono>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "cipf/cipf_stage.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "tools/orvexcam/psys_parameters.h"
#include "tools/orvexcam/psys_pipe.h"

namespace
{
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

void RunFrames(benchmark::State &state, bool controller)
{
    ComPtr<orvex::sim::PsysDevice> device = orvex::sim::PsysDevice::Create();
    PsysDemoPipe pipe;
    pipe.UseController(controller);
    if (pipe.Open(device.Get()) != 0)
    {
        state.SkipWithError(pipe.Error().c_str());
        return;
    }
    uint32_t frame = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        if (pipe.Execute(frame) != 0 || pipe.Wait() != 0)
        {
            state.SkipWithError(pipe.Error().c_str());
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frame;
    }
    pipe.Close();
    if (frame == 0)
        return;
    const double per_frame = seconds / frame;
    state.counters["per_frame_us"] = per_frame * 1e6;
    state.counters["vs_frame_budget"] = per_frame / kFrameBudgetSeconds;
}
void BM_PsysFrame(benchmark::State &state)
{
    RunFrames(state, false);
}
void BM_PsysControllerFrame(benchmark::State &state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_PsysFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PsysControllerFrame)->Unit(benchmark::kMicrosecond);

// The device's own image work on a frame of the video road's first group at the binned mode behind 1080p (a 2048 x
// 1152 raw frame of the chart into 1920 x 1080 NV12), with the statistics units on (arg 1: white balance and focus
// on cells of 32 x 32, AE on cells of 64 x 64) or off (arg 0: the ISP stages alone): the time from the command's
// queueing to its completion, as the host waits for it, and the CPU time of the device's worker (its share of the
// bands and the bands' waits; the other bands run on the camera's row threads), each as a share of the 33.3 ms
// frame budget. The host's decode of statistics on cells this small exceeds its focus grid and is not waited for:
// the figure is the device's.
void BM_PsysDeviceFrame1080p(benchmark::State &state)
{
    constexpr uint32_t kRawWidth = 2048, kRawHeight = 1152, kWidth = 1920, kHeight = 1080;
    const bool statistics = state.range(0) != 0;
    ComPtr<orvex::sim::PsysDevice> device = orvex::sim::PsysDevice::Create();
    PsysDemoPipe pipe;
    pipe.UseController(statistics);
    pipe.SetProgramGroup(187);
    if (!pipe.SetFrameSizes(kRawWidth, kRawHeight, kWidth, kHeight))
    {
        state.SkipWithError("frame sizes");
        return;
    }
    if (statistics)
        pipe.SetParameterBlock(PsysStatisticsParameterBlock(kRawWidth, kRawHeight));
    sim::RawFrame raw;
    sim::RenderRawFrame(sim::GrbgLayout(), sim::SensorSettings{}, kRawWidth, kRawHeight, 0, &raw);
    pipe.SetInputFrame(raw.pixels);
    if (pipe.Open(device.Get()) != 0)
    {
        state.SkipWithError(pipe.Error().c_str());
        return;
    }
    uint32_t frame = 0;
    double seconds = 0;
    const uint64_t worker_before = device->RunCpuNanoseconds();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (pipe.Execute(frame) != 0 || ka_cipf_stage_wait(pipe.Stage()) != 0)
        {
            state.SkipWithError(pipe.Error().c_str());
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frame;
    }
    const double worker = static_cast<double>(device->RunCpuNanoseconds() - worker_before) * 1e-9;
    if (statistics && !device->LastStatistics().ae)
        state.SkipWithError("the statistics units did not run");
    pipe.Close();
    if (frame == 0)
        return;
    const char *stage = statistics ? "psys-device-isp-statistics" : "psys-device-isp";
    state.counters["per_frame_ms"] = seconds / frame * 1e3;
    state.counters["budget_ratio"] = seconds / frame / kFrameBudgetSeconds;
    state.counters["worker_budget_ratio"] = worker / frame / kFrameBudgetSeconds;
    // Within half the budget from queueing to completion, the worker's own CPU within a third.
    orvex_bench::Report(stage, "1080p", seconds / frame / kFrameBudgetSeconds, 0.5);
    orvex_bench::Report(std::string(stage) + "-worker-cpu", "1080p", worker / frame / kFrameBudgetSeconds, 0.34);
}
BENCHMARK(BM_PsysDeviceFrame1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

ORVEX_BENCH_MAIN()

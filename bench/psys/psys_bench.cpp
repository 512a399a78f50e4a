// One frame of a PSYS stage on the simulated PSYS device with no completion delay: the command fill, the queue
// request, the device's run and its completion record, the ring walk and the wait. Reports the time per frame
// ("per_frame_us") and its share of a 30 fps frame budget of 33.3 ms ("vs_frame_budget").
#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "sim/psys/sim_psys_device.h"
#include "tools/orvexcam/psys_pipe.h"

namespace
{
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

void BM_PsysFrame(benchmark::State &state)
{
    ComPtr<orvex::sim::PsysDevice> device = orvex::sim::PsysDevice::Create();
    PsysDemoPipe pipe;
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
BENCHMARK(BM_PsysFrame)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();

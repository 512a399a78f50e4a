// One frame of a PSYS stage on the simulated PSYS device with no completion delay: the command fill, the queue
// request, the device's run and its completion record, the ring walk and the wait; and the same frame of group
// 187 under the PSYS pipe controller, with its configuration (parameter encoding, feedback rotation) and its
// statistics decoding. Reports the time per frame ("per_frame_us") and its share of a 30 fps frame budget of
// 33.3 ms ("vs_frame_budget").
#include "bench/bench_report.h"
#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "sim/psys/sim_psys_device.h"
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
} // namespace

ORVEX_BENCH_MAIN()

// One parameter-layer run over a kernel list of every kernel instance at 1080p: the call-information record,
// then every record laid out and computed by uuid. The label gives the time of one run relative to the 33.3 ms
// frame budget ("vs_frame_budget"), measured in the same run.
#include "pal_list.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace
{

constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

void BM_PalRun1080p(benchmark::State &state)
{
    PalListRun run;
    PalListPrepare(run, 1920, 1080);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (!PalListRunOnce(run))
        {
            state.SkipWithError("the records do not fit the program-group buffer");
            break;
        }
        benchmark::DoNotOptimize(run.buffer.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char label[48];
    snprintf(label, sizeof(label), "vs_frame_budget=%.6f",
             seconds / static_cast<double>(state.iterations()) / kFrameBudgetSeconds);
    state.SetLabel(label);
    state.counters["records"] = run.laid_out;
}
BENCHMARK(BM_PalRun1080p)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

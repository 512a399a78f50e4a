// One ISP-control run per frame over the simulated graph's first program-group run-kernel list with a changing
// exposure, and beside it the path where the call-rate check finds nothing changed. Each prints its time as a
// share of the 33.3 ms frame budget measured in the same run:
// "isp-control run: X ms = R of the 33.3 ms frame budget".
#include "bench/bench_report.h"
#include "isp_run.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace
{

constexpr double kFrameBudgetMs = 1000.0 / 30.0;

IspRunSessionPtr Open(benchmark::State &state)
{
    std::string error;
    IspRunSessionPtr session = IspRunOpen(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob",
                                          std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph", &error);
    if (session == nullptr)
        state.SkipWithError(error.c_str());
    return session;
}

void Report(benchmark::State &state, const char *what, double ms)
{
    char label[96];
    snprintf(label, sizeof label, "%s: %.4f ms = %.5f of the 33.3 ms frame budget", what, ms, ms / kFrameBudgetMs);
    state.SetLabel(label);
    orvex_bench::Report(orvex_bench::StageName(what), "1080p", ms / kFrameBudgetMs, 0.10);
}

void BM_IspControlRun(benchmark::State &state)
{
    IspRunSessionPtr session = Open(state);
    if (session == nullptr)
        return;
    uint32_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const IspRunStep step = IspRunUpdate(*session, n++);
        if (step.result != ka_err_none)
        {
            state.SkipWithError("a run did not compute");
            return;
        }
        benchmark::DoNotOptimize(step);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Report(state, "isp-control run", ms / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IspControlRun)->Unit(benchmark::kMicrosecond);

void BM_IspControlUnchanged(benchmark::State &state)
{
    IspRunSessionPtr session = Open(state);
    if (session == nullptr)
        return;
    IspRunUpdate(*session, 0);
    IspRunUpdate(*session, 1);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const IspRunStep step = IspRunUpdate(*session, 1, true);
        if (step.result != ka_isp_vyr_not_changed)
        {
            state.SkipWithError("an unchanged frame computed");
            return;
        }
        benchmark::DoNotOptimize(step);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Report(state, "isp-control unchanged (128)", ms / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IspControlUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace

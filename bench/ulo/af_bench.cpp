// The contrast focus search per frame: closed-loop frames of the simulated lens (its focus and brightness grids
// over a 32 x 24 grid, the statistics intake and one AF run), searches repeated over near, mid and far scenes from
// both ends of the range. The figure, the loop frame's time as a share of a 30 fps frame budget, is an upper bound
// of the AF run's own share: the simulated lens's grids are in it. It is taken on the measuring thread's CPU clock,
// so a busy machine does not count.
#include "bench/bench_report.h"
#include "cipr/ka_log.h"
#include "sim/uloloop/sim_af_loop.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

void BM_AfSearchPerFrame(benchmark::State &bench)
{
    const ka_log_env quiet{nullptr, nullptr, nullptr, nullptr};
    ka_log_set_env(&quiet);
    const double distances[] = {150.0, 500.0, 3000.0};
    uint32_t search = 0;
    std::unique_ptr<sim::AfLoop> loop;
    auto next = [&] {
        loop = std::make_unique<sim::AfLoop>(search % 2 == 0 ? 0 : 1023);
        loop->lens.PlaceScene(distances[(search / 2) % 3]);
        ++search;
    };
    next();
    orvex_bench::CpuClock spent;
    for (auto _ : bench)
    {
        if (loop->Handle() == nullptr)
        {
            bench.SkipWithError("the AF library did not open");
            break;
        }
        spent.Start();
        const uint32_t status = loop->Step();
        spent.Stop();
        // A search that ended (focused or failed), or one that runs long, gives way to the next scene.
        if (((status == 3 || status == 4) && loop->search_start >= 0) || loop->frames > 80)
        {
            bench.PauseTiming();
            next();
            bench.ResumeTiming();
        }
    }
    const double per_frame = spent.Seconds() / static_cast<double>(bench.iterations());
    bench.counters["budget_ratio"] = per_frame / kFrameBudgetSeconds;
    orvex_bench::Report("af-search", "any", per_frame / kFrameBudgetSeconds, 0.10);
    ka_log_clear_env();
}
BENCHMARK(BM_AfSearchPerFrame)->Unit(benchmark::kMicrosecond);
} // namespace

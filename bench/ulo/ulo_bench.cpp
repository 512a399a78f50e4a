// Auto exposure and white balance per frame: one statistics intake, one exposure run and one white-balance run of
// the 3A library on the simulated module's tuning, over generated statistics of a scene that steps between two
// brightness levels and two lights (so the runs compute rather than hold). The figures are shares of a 30 fps
// frame budget: exposure alone and exposure with white balance, timed in the same run, and the tone curve of
// each generation. Each is taken on the measuring thread's CPU clock, so a busy machine does not count.
#include "bench/bench_report.h"
#include "cipr/ka_log.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/awb/ka_ulo_awb.h"
#include "ulo/gbce/ka_ulo_gbce.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

void BM_AePerFrame(benchmark::State &bench)
{
    // The library's trace lines go nowhere: the figure is the run's own time, not the console's.
    const ka_log_env quiet{nullptr, nullptr, nullptr, nullptr};
    ka_log_set_env(&quiet);
    sim::UloLoopOptions options;
    options.tuning_path = ORVEX_BINARY_DIR "/sim/data/cmc/SIMMOD01_cmc.ulob";
    sim::UloLoop loop(options);
    if (!loop.Ok())
    {
        bench.SkipWithError(loop.Error().c_str());
        return;
    }
    sim::UloStatsGenerator generator(options.stats, options.scene);
    ka_ulo_ae_input_v1 input = loop.AeInput();
    const ka_ulo_awb_input awb_input{0, ka_ulo_awb_mode_auto, nullptr, nullptr, -1.0f};
    double spent = 0.0, with_awb = 0.0;
    uint64_t frame = 0;
    for (auto _ : bench)
    {
        if (frame % 8 == 0)
        {
            generator.SetSceneBrightness(frame % 16 == 0 ? 1.0 : 4.0);
            generator.SetIlluminant(frame % 32 < 16 ? "D65" : "A", 0);
        }
        ka_ulo_statistics_input stats{};
        if (!generator.Next(&stats))
        {
            bench.SkipWithError("no statistics");
            return;
        }
        ++frame;
        ka_ulo_ae_results *out = nullptr;
        const double start = orvex_bench::ThreadSeconds();
        bool ran = ka_ulo_statistics_set(loop.Handle(), &stats) == ka_err_none &&
                   ka_ulo_ae_run_v1(loop.Handle(), &input, &out) == ka_err_none;
        const double after_ae = orvex_bench::ThreadSeconds();
        ka_ulo_awb_output *awb = nullptr;
        ran = ran && ka_ulo_awb_run(loop.Handle(), &awb_input, &awb) == ka_err_none;
        const double end = orvex_bench::ThreadSeconds();
        if (!ran)
        {
            bench.SkipWithError("a frame did not compute");
            break;
        }
        spent += after_ae - start;
        with_awb += end - start;
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(awb);
    }
    const double per_frame = spent / static_cast<double>(bench.iterations());
    bench.counters["budget_ratio"] = per_frame / kFrameBudgetSeconds;
    const double both = with_awb / static_cast<double>(bench.iterations());
    bench.counters["awb_budget_ratio"] = both / kFrameBudgetSeconds;
    orvex_bench::Report("ae-and-awb", "any", both / kFrameBudgetSeconds, 0.10);
    orvex_bench::Report("ae", "any", per_frame / kFrameBudgetSeconds, 0.10);
    ka_log_clear_env();
}
BENCHMARK(BM_AePerFrame)->Unit(benchmark::kMicrosecond);

// One tone-curve run per frame after the statistics intake, the first generation on the module's tuning and the
// second with every stage on (its local-contrast table and the cell road over a 64 x 48 grid); the figure is the
// tone curve's own time as a share of the frame budget.
void BM_ToneCurvePerFrame(benchmark::State &bench)
{
    const int variant = static_cast<int>(bench.range(0));
    const ka_log_env quiet{nullptr, nullptr, nullptr, nullptr};
    ka_log_set_env(&quiet);
    sim::UloLoopOptions options;
    options.tuning_path = ORVEX_BINARY_DIR "/sim/data/cmc/SIMMOD01_cmc.ulob";
    options.stats.grid_width = 64;
    options.stats.grid_height = 48;
    if (variant == 2)
        options.tuning_patches.push_back(sim::UloToneCurveFlags(0x40 | 0x04 | 0x02)); // cell road, no histogram
    sim::UloLoop loop(options);
    if (!loop.Ok())
    {
        bench.SkipWithError(loop.Error().c_str());
        return;
    }
    sim::UloStatsGenerator generator(options.stats, options.scene);
    const ka_ulo_gbce_input input{2, 2, 0, 0.0f, 0};
    orvex_bench::CpuClock spent;
    uint64_t frame = 0;
    for (auto _ : bench)
    {
        if (frame % 8 == 0)
            generator.SetSceneBrightness(frame % 16 == 0 ? 1.0 : 4.0);
        ka_ulo_statistics_input stats{};
        if (!generator.Next(&stats))
        {
            bench.SkipWithError("no statistics");
            return;
        }
        ++frame;
        if (ka_ulo_statistics_set(loop.Handle(), &stats) != ka_err_none)
        {
            bench.SkipWithError("the statistics were refused");
            break;
        }
        ka_ulo_gbce_output *out = nullptr;
        spent.Start();
        const ka_err status = ka_ulo_gbce_run(loop.Handle(), &input, &out);
        spent.Stop();
        if (status != ka_err_none)
        {
            bench.SkipWithError("a frame did not compute");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    const double per_frame = spent.Seconds() / static_cast<double>(bench.iterations());
    bench.counters["budget_ratio"] = per_frame / kFrameBudgetSeconds;
    orvex_bench::Report("gbce-variant-" + std::to_string(variant), "any", per_frame / kFrameBudgetSeconds, 0.10);
    ka_log_clear_env();
}
BENCHMARK(BM_ToneCurvePerFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
} // namespace

ORVEX_BENCH_MAIN()

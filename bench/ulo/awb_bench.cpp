// Auto exposure and white balance per frame: one statistics intake, one exposure run and one white-balance run
// of the 3A library on the simulated module's tuning, over generated statistics of a scene that steps between
// two lights and two brightness levels (so both runs compute rather than hold). The figures are shares of a
// 30 fps frame budget, for exposure alone and for both, timed in the same run.
#include "cipr/ka_log.h"
#include "sim/uloloop/sim_ulo_loop.h"
#include "ulo/awb/ka_ulo_awb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace
{
constexpr double kAwbFrameBudgetSeconds = 1.0 / 30.0;

void BM_AeAwbPerFrame(benchmark::State &bench)
{
    using Clock = std::chrono::steady_clock;
    // The library's trace lines go nowhere: the figures are the runs' own time, not the console's.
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
    ka_ulo_ae_input_v1 ae_input = loop.AeInput();
    const ka_ulo_awb_input awb_input{0, ka_ulo_awb_mode_auto, nullptr, nullptr, -1.0f};
    Clock::duration ae_spent{}, both_spent{};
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
        ka_ulo_ae_results *ae = nullptr;
        ka_ulo_awb_output *awb = nullptr;
        const Clock::time_point start = Clock::now();
        ka_ulo_statistics_set(loop.Handle(), &stats);
        ka_ulo_ae_run_v1(loop.Handle(), &ae_input, &ae);
        const Clock::time_point after_ae = Clock::now();
        ka_ulo_awb_run(loop.Handle(), &awb_input, &awb);
        const Clock::time_point end = Clock::now();
        ae_spent += after_ae - start;
        both_spent += end - start;
        benchmark::DoNotOptimize(ae);
        benchmark::DoNotOptimize(awb);
    }
    const double n = static_cast<double>(bench.iterations());
    const double ae = std::chrono::duration<double>(ae_spent).count() / n;
    const double both = std::chrono::duration<double>(both_spent).count() / n;
    bench.counters["budget_ratio"] = both / kAwbFrameBudgetSeconds;
    std::printf("ae+awb per frame: %.1f us, ratio to 33.3 ms frame budget: %.5f (ae alone: %.1f us, ratio %.5f)\n",
                both * 1e6, both / kAwbFrameBudgetSeconds, ae * 1e6, ae / kAwbFrameBudgetSeconds);
    ka_log_clear_env();
}
BENCHMARK(BM_AeAwbPerFrame)->Unit(benchmark::kMicrosecond);
} // namespace

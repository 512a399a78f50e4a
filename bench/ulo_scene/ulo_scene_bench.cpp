// Scene analysis per frame: structural similarity of consecutive 100 x 100 grids, reusing the last grid's moments
// (skip 0) against filtering both grids (skip 3), printed as the ratio of the two; and one scene-change plus
// scene-detection run on the simulated module's 32 x 24 statistics as a share of a 30 fps frame budget.
#include "bench/bench_report.h"
#include "cipr/ka_log.h"
#include "sim/ulostats/sim_ulo_stats.h"
#include "ulo/core/ka_ulo.h"
#include "ulo/dsd/ka_ulo_dsd.h"
#include "ulo/scd/ka_ulo_scd.h"
#include "ulo/ssim/ka_ulo_ssim.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;
constexpr int kSide = ka_ulo_ssim_max_side;

double SsimSeconds(int32_t skip, int frames)
{
    std::vector<std::vector<uint8_t>> grids(4, std::vector<uint8_t>(kSide * kSide));
    std::mt19937 rng(1);
    for (auto &g : grids)
        for (auto &v : g)
            v = static_cast<uint8_t>(rng() % 256);
    std::vector<uint64_t> storage(ka_ulo_ssim_storage_size(kSide, kSide) / 8 + 1);
    ka_ulo_ssim_workspace ws{};
    ka_ulo_ssim_workspace_layout(&ws, storage.data(), kSide, kSide);
    std::vector<float> blocks(48);
    const Clock::time_point start = Clock::now();
    for (int f = 1; f <= frames; ++f)
        benchmark::DoNotOptimize(ka_ulo_ssim_compute(grids[f % 4].data(), grids[(f - 1) % 4].data(), &ws, kSide, kSide,
                                                     8, 6, 1.0f, skip, blocks.data()));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SsimReusedMoments(benchmark::State &state)
{
    double reused = 0, fresh = 0;
    for (auto _ : state)
    {
        reused += SsimSeconds(0, 50);
        fresh += SsimSeconds(3, 50);
    }
    state.counters["reused_to_fresh"] = reused / fresh;
    // Reusing the last grid's moments does at most three quarters of the work of filtering both grids.
    orvex_bench::Report("ssim-reused-vs-fresh-moments", "any", reused / fresh, 0.75);
}

void BM_SceneAnalysisFrame(benchmark::State &state)
{
    // The library's log lines (a few per frame) would bury the figures.
    const ka_log_env quiet{nullptr, nullptr, nullptr, nullptr};
    ka_log_set_env(&quiet);
    ka_ulo_handle *h = ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 1, nullptr, nullptr);
    if (h == nullptr)
    {
        state.SkipWithError("the library did not open");
        ka_log_clear_env();
        return;
    }
    h->tuning->records->scd.mode_a = 1;
    if (ka_ulo_scd_set_tuning(h->scd, h->tuning) != ka_err_none)
        state.SkipWithError("the scene-change tuning was refused");
    sim::UloSceneSettings scene;
    scene.scene = sim::SceneKind::Backlit;
    sim::UloStatsGenerator gen({}, scene);
    ka_ulo_af_output af{};
    af.distance = 300;
    const ka_ulo_dsd_input input{&af, 0xFFF};
    Clock::duration spent{};
    uint64_t frame = 1;
    for (auto _ : state)
    {
        ka_ulo_statistics_input in{};
        state.PauseTiming();
        const bool fed = gen.Next(&in);
        in.frame_id = frame++;
        const bool taken = fed && ka_ulo_statistics_set(h, &in) == ka_err_none;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        ka_ulo_scd_result *scd = nullptr;
        uint32_t code = 0;
        const bool ran =
            taken && ka_ulo_scd_run(h, &scd) == ka_err_none && ka_ulo_dsd_run(h, &input, &code) == ka_err_none;
        spent += Clock::now() - start;
        if (!ran)
        {
            state.SkipWithError("a frame did not compute");
            break;
        }
        benchmark::DoNotOptimize(code);
    }
    const double per_frame = std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    state.counters["budget_ratio"] = per_frame / kFrameBudgetSeconds;
    orvex_bench::Report("scene-change-and-detection", "any", per_frame / kFrameBudgetSeconds, 0.10);
    ka_ulo_deinit(h);
    ka_log_clear_env();
}
BENCHMARK(BM_SsimReusedMoments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneAnalysisFrame)->Unit(benchmark::kMicrosecond);
} // namespace

ORVEX_BENCH_MAIN()

// One local tone-mapping frame of each type at the 1080p statistics sizes (960 x 540 half-resolution image for
// the grid type; 484 x 276 luminance and level planes for the engine types; the curve type once with the defog
// curve and once with the equalisation curve). Each figure is the share of a 30 fps frame budget.
#include "features/AdvCILTMAlgo.h"
#include "ltm/ka_ltm.h"
#include "ltm/ka_ltm_internal.h"

#include "sim/ltm/sim_ltm_frames.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace
{
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

void RunType(benchmark::State &bench, uint32_t type, bool defog, const char *label)
{
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> binary = sim::TuningBinary(type);
    const ka_binary_data tuning{binary.data(), static_cast<uint32_t>(binary.size())};
    ka_ltm_state *state = ka_ltm_init(&tuning, nullptr);
    if (state == nullptr)
    {
        bench.SkipWithError("ltm init failed");
        return;
    }
    state->config.defog.defog_enable = defog ? 1 : 0;
    auto stats = sim::MakeLumaStats(sim::Scene::window);
    sim::Image image(sim::Scene::window);
    const ka_ltm_input input = sim::LtmFrameInput(stats.get(), image);
    ka_ltm_result *result = nullptr;
    ka_ltm_planes *planes = nullptr;
    Clock::duration spent{};
    for (auto _ : bench)
    {
        const Clock::time_point start = Clock::now();
        ka_ltm_run(state, &input, &result, &planes);
        spent += Clock::now() - start;
        benchmark::DoNotOptimize(result);
    }
    const double per_frame = std::chrono::duration<double>(spent).count() / static_cast<double>(bench.iterations());
    bench.counters["budget_ratio"] = per_frame / kFrameBudgetSeconds;
    printf("%s budget_ratio=%.4f\n", label, per_frame / kFrameBudgetSeconds);
    ka_ltm_deinit(state);
}

void BM_LtmGrid(benchmark::State &s)
{
    RunType(s, 10, false, "type 10");
}
void BM_LtmGainMap(benchmark::State &s)
{
    RunType(s, 0, false, "type 0");
}
void BM_LtmCurveDefog(benchmark::State &s)
{
    RunType(s, 11, true, "type 11 defog");
}
void BM_LtmCurveEqualisation(benchmark::State &s)
{
    RunType(s, 11, false, "type 11 equalisation");
}
// The control object's run of a 1080p video frame: the library's grid run plus the copies of the result and the
// output area into the ring, the slot read and released as the ISP step does.
void BM_LtmAlgoRun(benchmark::State &bench)
{
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> binary = sim::TuningBinary(10);
    const ka_binary_data tuning{binary.data(), static_cast<uint32_t>(binary.size())};
    CLTMAlgo algo;
    if (FAILED(algo.Init(&tuning, nullptr)))
    {
        bench.SkipWithError("tone-mapping object not started");
        return;
    }
    algo.SetResolution(0, 1920, 1080);
    algo.SetResolution(1, 1920, 1080);
    sim::Image image(sim::Scene::window);
    LtmJobRecord job = {};
    job.buffer = image.job;
    algo.SetJob(&job);
    Clock::duration spent{};
    UINT32 id = 0;
    for (auto _ : bench)
    {
        const Clock::time_point start = Clock::now();
        algo.Run(++id, 1);
        LtmResultRecord record = {};
        algo.GetResult(&record, 1, id);
        algo.ReleaseResult(id);
        spent += Clock::now() - start;
        benchmark::DoNotOptimize(record);
    }
    const double per_frame = std::chrono::duration<double>(spent).count() / static_cast<double>(bench.iterations());
    bench.counters["budget_ratio"] = per_frame / kFrameBudgetSeconds;
    printf("CLTMAlgo::Run with copies budget_ratio=%.4f\n", per_frame / kFrameBudgetSeconds);
}

BENCHMARK(BM_LtmGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmAlgoRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmGainMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmCurveDefog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmCurveEqualisation)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

// One local tone-mapping frame of each type at the 1080p statistics sizes (960 x 540 half-resolution image for
// the grid type; 484 x 276 luminance and level planes for the engine types; the curve type once with the defog curve
// and once with the equalisation curve) and for a 4K stream (a 1920 x 1080 image for the grid type; the engine types
// read planes of the library's 133,584 samples at most, the 1080p ones). Each figure is the share of a
// 30 fps frame budget on the measuring thread's CPU clock. The library's own log lines are dropped.
#include "bench/bench_report.h"
#include "cipr/ka_log.h"
#include "features/AdvCILTMAlgo.h"
#include "ltm/ka_ltm.h"
#include "ltm/ka_ltm_internal.h"

#include "sim/ltm/sim_ltm_frames.h"

namespace
{
// A 4K frame's grid type reads a 1920 x 1080 half-resolution image.
struct Size
{
    const char *name;
    uint32_t width, height;  // the stream's
    uint32_t imageW, imageH; // the half-resolution image's
    uint32_t lumaW, lumaH;   // the luminance statistics'
    double gridTarget;
};
constexpr Size k1080p{"1080p",          1920, 1080, sim::kImageWidth, sim::kImageHeight, sim::kLumaWidth,
                      sim::kLumaHeight, 0.10};
constexpr Size k4K{"4K", 3840, 2160, 1920, 1080, sim::kLumaWidth, sim::kLumaHeight, 0.05};

void RunType(benchmark::State &bench, uint32_t type, bool defog, const char *stage, const Size &size = k1080p)
{
    const ka_log_env quiet{};
    ka_log_set_env(&quiet);
    std::vector<uint8_t> binary = sim::TuningBinary(type);
    const ka_binary_data tuning{binary.data(), static_cast<uint32_t>(binary.size())};
    ka_ltm_state *state = ka_ltm_init(&tuning, nullptr);
    if (state == nullptr)
    {
        bench.SkipWithError("ltm init failed");
        return;
    }
    state->config.defog.defog_enable = defog ? 1 : 0;
    auto stats = sim::MakeLumaStats(sim::Scene::window, size.lumaW, size.lumaH);
    sim::Image image(sim::Scene::window, size.imageW, size.imageH);
    ka_ltm_input input = sim::LtmFrameInput(stats.get(), image);
    input.width = size.width;
    input.height = size.height;
    ka_ltm_result *result = nullptr;
    ka_ltm_planes *planes = nullptr;
    orvex_bench::CpuClock clock;
    for (auto _ : bench)
    {
        clock.Start();
        const ka_err status = ka_ltm_run(state, &input, &result, &planes);
        clock.Stop();
        if (status != ka_err_none)
        {
            bench.SkipWithError("a frame did not compute");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    const double share = clock.Seconds() / static_cast<double>(bench.iterations()) / orvex_bench::kFrameBudgetSeconds;
    bench.counters["budget_ratio"] = share;
    // The types the budget names take a twentieth of the frame; the grid type, which it does not name, a tenth at
    // 1080p and a twentieth at 4K.
    orvex_bench::Report(stage, size.name, share, type == 10 ? size.gridTarget : 0.05);
    ka_ltm_deinit(state);
}

void BM_LtmGrid(benchmark::State &s)
{
    RunType(s, 10, false, "ltm-grid");
}
void BM_LtmGrid4K(benchmark::State &s)
{
    RunType(s, 10, false, "ltm-grid", k4K);
}
void BM_LtmGainMap(benchmark::State &s)
{
    RunType(s, 0, false, "ltm-gain-map");
}
void BM_LtmCurveDefog(benchmark::State &s)
{
    RunType(s, 11, true, "ltm-defog");
}
void BM_LtmCurveEqualisation(benchmark::State &s)
{
    RunType(s, 11, false, "ltm-equalisation");
}
void BM_LtmGainMap4K(benchmark::State &s)
{
    RunType(s, 0, false, "ltm-gain-map", k4K);
}
void BM_LtmCurveDefog4K(benchmark::State &s)
{
    RunType(s, 11, true, "ltm-defog", k4K);
}
void BM_LtmCurveEqualisation4K(benchmark::State &s)
{
    RunType(s, 11, false, "ltm-equalisation", k4K);
}
// The control object's run of a 1080p video frame: the library's grid run plus the copies of the result and the
// output area into the ring, the slot read and released as the ISP step does.
void BM_LtmAlgoRun(benchmark::State &bench)
{
    const ka_log_env quiet{};
    ka_log_set_env(&quiet);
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
    ltm_job job = {};
    job.buffer = image.job;
    algo.SetJob(&job);
    orvex_bench::CpuClock clock;
    UINT32 id = 0;
    for (auto _ : bench)
    {
        clock.Start();
        const bool ran = SUCCEEDED(algo.Run(++id, 1));
        LtmResultRecord record = {};
        const bool taken = ran && SUCCEEDED(algo.GetResult(&record, 1, id));
        algo.ReleaseResult(id);
        clock.Stop();
        if (!taken)
        {
            bench.SkipWithError("a frame did not compute");
            break;
        }
        benchmark::DoNotOptimize(record);
    }
    const double share = clock.Seconds() / static_cast<double>(bench.iterations()) / orvex_bench::kFrameBudgetSeconds;
    bench.counters["budget_ratio"] = share;
    // The grid run's own tenth of the frame, and the copies on top of it.
    orvex_bench::Report("ltm-algo-run", "1080p", share, 0.10);
}

BENCHMARK(BM_LtmGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmGrid4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmAlgoRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmGainMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmCurveDefog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmCurveEqualisation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmGainMap4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmCurveDefog4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LtmCurveEqualisation4K)->Unit(benchmark::kMillisecond);
} // namespace

ORVEX_BENCH_MAIN()

// The 3A controller's per-frame work in the transform, against the simulated camera: one frame's statistics as the
// simulated device reports them (records 101 to 103 of the rendered frame and the phase-detection unit's record
// 105) taken in (ReceiveKernelStatistics), the frame work item's step (PrepareFrame, OnNewFrameReady with its 3A
// run) and the frame's entry of the frame-settings queue read back by frame number, as the pins read it. Measured
// on the thread's CPU clock beside a memcpy of the same statistics bytes; prints "per-frame 3A work: X ms = R of
// the 33.3 ms frame budget" and the summary line "bench: ctrl3a-step any ratio=R target=0.05".
// An RGB-IR camera (the simulated camera in its verification mode) runs both loops per frame: the main
// controller's step on the colour statistics and the IR companion's on the IR image's; prints "per-frame 3A work
// with the IR companion: X ms = R of the 33.3 ms frame budget (the main loop alone Y ms)" and the summary line
// "bench: ctrl3a-rgbir-step any ratio=R target=0.1".
#include "bench/bench_report.h"
#include "bench/rgbir_loops.h"
#include "sim/psys/sim_psys_statistics.h"

#include <platform/registry.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double kFrameBudgetMs = 1000.0 / 30.0;

struct Measured
{
    double perFrameMs = 0.0;
    double memcpyMs = 0.0;
    double bothLoopsMs = 0.0;
    double mainLoopMs = 0.0;
};
Measured g_measured;

using orvex_bench::FeedFrame;

// The thread's CPU milliseconds per iteration of `frame`.
template <class Frame> double MillisecondsPerFrame(benchmark::State &state, Frame frame)
{
    orvex_bench::CpuClock clock;
    clock.Start();
    for (auto _ : state)
        frame();
    clock.Stop();
    return clock.Seconds() * 1000.0 / static_cast<double>(state.iterations());
}

class Bench3A
{
  public:
    Bench3A()
    {
        OrvexRegSetAutoLoad(false);
        RegisterAdvCIFeatures();
        ok = orvex_bench::OpenSimCamera(loop) && SUCCEEDED(loop.Start(&controller)) &&
             controller.GetUloHandle() != nullptr;
        ctrl3a_loop::LoopFrame frame;
        // A few frames of the loop first, so that the step runs with results in place.
        for (int i = 0; ok && i < 4; ++i)
            ok = loop.Step(&frame);
        statistics = loop.LastStatistics();
        // The phase-detection unit's record of the simulated device's scene behind the rendered frame's records.
        const ::sim::PdafRecord pdaf =
            ::sim::GeneratePdafRecord(orvex::sim::PsysPdafScene(), orvex::sim::kPsysPdafGain, 1);
        statistics.insert(statistics.end(), pdaf.buffer.begin(), pdaf.buffer.end());
        next = loop.Frame() + 1;
    }
    ~Bench3A()
    {
        loop.Close();
    }
    void Frame()
    {
        FeedFrame(controller, statistics, next, 0);
        ++next;
        IspFrameKey key = {};
        key.frameNumber = next - 1;
        IspSettingsEntry *entry = nullptr;
        CIspSettingsQueue &queue = controller.GetFrameSettingsQueue();
        const UINT32 index = queue.GetEntryForFrame(&key, &entry);
        if (index != kIspNoEntry && entry != nullptr)
        {
            benchmark::DoNotOptimize(entry->exposureTime);
            queue.ReleaseEntry(index, &entry);
        }
    }

    // The frames the controller's step has run.
    UINT32 FramesRun() const
    {
        return controller.GetFrameCounter();
    }

    bool ok = false;
    std::vector<BYTE> statistics;

  private:
    const CAdvCISensorInfo info = ctrl3a_loop::SimModuleRecord(std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/");
    ctrl3a_loop::SimCameraLoop loop;
    CAdvCI3A controller{nullptr, &info, nullptr, nullptr};
    UINT32 next = 1;
};

Bench3A &Instance()
{
    static Bench3A bench;
    return bench;
}

void BM_PerFrame3A(benchmark::State &state)
{
    Bench3A &bench = Instance();
    if (!bench.ok)
    {
        state.SkipWithError("the simulated camera or the 3A controller did not start");
        return;
    }
    const UINT32 before = bench.FramesRun();
    const double ms = MillisecondsPerFrame(state, [&bench] { bench.Frame(); });
    if (bench.FramesRun() - before < state.iterations())
    {
        state.SkipWithError("the 3A step did not run for every frame");
        return;
    }
    g_measured.perFrameMs = ms;
    // Its own summary line below: the step is held to a twentieth of the budget, not the tenth a counter gets.
    state.counters["budget_share"] = g_measured.perFrameMs / kFrameBudgetMs;
    orvex_bench::Report("ctrl3a-step", "any", g_measured.perFrameMs / kFrameBudgetMs, 0.05);
}
BENCHMARK(BM_PerFrame3A)->Unit(benchmark::kMicrosecond);

void BM_StatisticsMemcpy(benchmark::State &state)
{
    const std::vector<BYTE> &source = Instance().statistics;
    std::vector<BYTE> target(source.size());
    g_measured.memcpyMs = MillisecondsPerFrame(state, [&source, &target] {
        memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_StatisticsMemcpy)->Unit(benchmark::kMicrosecond);

// After the figures above: this camera changes the process's settings to the RGB-IR verification mode.
orvex_bench::RgbIrLoops &RgbIrInstance()
{
    static orvex_bench::RgbIrLoops bench;
    return bench;
}

// range(0): 1 both loops, 0 the main loop alone on the same camera (the baseline the companion adds to).
void BM_PerFrame3AWithIrCompanion(benchmark::State &state)
{
    orvex_bench::RgbIrLoops &bench = RgbIrInstance();
    if (!bench.ok)
    {
        state.SkipWithError("the simulated RGB-IR camera or its two controllers did not start");
        return;
    }
    const bool both = state.range(0) != 0;
    const UINT32 irBefore = bench.IrFramesRun();
    const double ms = MillisecondsPerFrame(state, [&bench, both] { bench.Frame(both); });
    if (!both)
    {
        g_measured.mainLoopMs = ms;
        return;
    }
    if (bench.IrFramesRun() - irBefore < state.iterations())
    {
        state.SkipWithError("the IR companion skipped frames");
        return;
    }
    g_measured.bothLoopsMs = ms;
    state.counters["budget_share"] = ms / kFrameBudgetMs;
    orvex_bench::Report("ctrl3a-rgbir-step", "any", ms / kFrameBudgetMs, 0.1);
}
BENCHMARK(BM_PerFrame3AWithIrCompanion)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    orvex_bench::SilenceTracing();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    orvex_bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_measured.perFrameMs > 0.0)
    {
        printf("per-frame 3A work: %.3f ms = %.4f of the 33.3 ms frame budget\n", g_measured.perFrameMs,
               g_measured.perFrameMs / kFrameBudgetMs);
        if (g_measured.memcpyMs > 0.0)
            printf("memcpy of the same %zu statistics bytes: %.4f ms; the 3A work is %.1f times that\n",
                   Instance().statistics.size(), g_measured.memcpyMs, g_measured.perFrameMs / g_measured.memcpyMs);
    }
    if (g_measured.bothLoopsMs > 0.0)
        printf("per-frame 3A work with the IR companion: %.3f ms = %.4f of the 33.3 ms frame budget (the main loop "
               "alone %.3f ms)\n",
               g_measured.bothLoopsMs, g_measured.bothLoopsMs / kFrameBudgetMs, g_measured.mainLoopMs);
    return orvex_bench::PrintFigures();
}

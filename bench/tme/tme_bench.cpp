// One frame of the tone-map engine as local tone mapping runs it: the frame pipeline, then the temporal stage on
// its gain map, at the 1080p statistics size (484 x 276, the library's 133,584 samples) and at the 4K one
// (968 x 552). Each figure is the share of a 30 fps frame budget on the measuring thread's CPU clock.
#include "bench/bench_report.h"
#include "ltm/tme.h"
#include "tests/ltm/tme_fixture.h"

#include <vector>

namespace
{
void BM_TmeFrame(benchmark::State &state)
{
    const bool uhd = state.range(0) != 0;
    const uint16_t h = uhd ? 552 : 276, w = uhd ? 968 : 484;
    TmeFrameState s(h, w);
    std::vector<std::vector<uint16_t>> frames;
    for (uint32_t f = 0; f < 8; ++f)
        frames.push_back(TmeMovingScene(h, w, f));
    uint32_t frame = 0;
    orvex_bench::CpuClock clock;
    for (auto _ : state)
    {
        const auto &img = frames[frame % frames.size()];
        clock.Start();
        const tme_frame_params p = TmeDefaultFrameParams(frame);
        auto b = s.Frame(img.data());
        tme_run_frame(&p, &b);
        const tme_temporal_params t = TmeDefaultTemporalParams(frame, s.gain);
        auto tb = s.Temporal(s.tone.data());
        tme_run_temporal(&t, &tb);
        clock.Stop();
        benchmark::DoNotOptimize(s.tone.data());
        ++frame;
    }
    const double share = clock.Seconds() / static_cast<double>(state.iterations()) / orvex_bench::kFrameBudgetSeconds;
    state.counters["budget_ratio"] = share;
    orvex_bench::Report("tme-engine", uhd ? "4K" : "1080p", share, 0.05);
}
BENCHMARK(BM_TmeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

ORVEX_BENCH_MAIN()

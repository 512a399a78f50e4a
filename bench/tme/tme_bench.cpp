// One frame of the tone-map engine as local tone mapping runs it: the frame pipeline, then the temporal stage on
// its gain map. The engine works on the statistics' luminance planes, which the library takes up to 133,584 samples
// (484 x 276; a larger plane is refused before the engine runs), so a 1080p and a 4K stream hand it planes of at most
// that size: both rows drive it at that largest plane. Each figure is the share of a 30 fps frame budget on the
// measuring thread's CPU clock.
#include "bench/bench_report.h"
#include "ltm/ka_ltm.h"
#include "ltm/tme.h"
#include "tests/ltm/tme_fixture.h"

#include <vector>

namespace
{
void BM_TmeFrame(benchmark::State &state)
{
    const bool uhd = state.range(0) != 0;
    const uint16_t h = 276, w = 484;
    static_assert(276 * 484 == ka_ltm_max_samples);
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

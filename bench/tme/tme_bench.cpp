// One frame of the tone-map engine as local tone mapping runs it at the largest statistics size (484 x 276, the
// 133,584 samples of 1080p): the frame pipeline, then the temporal stage on its gain map. The figure is the share
// of a 30 fps frame budget.
#include "ltm/tme.h"
#include "tests/ltm/tme_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr uint16_t kH = 276;
constexpr uint16_t kW = 484;
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

// A room with a bright window and a bar that moves from frame to frame.
std::vector<uint16_t> Scene(uint32_t frame)
{
    std::vector<uint16_t> img(kH * kW);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            uint32_t v = 900 + static_cast<uint32_t>((x * 7 + y * 13) % 400);
            if (y < kH / 3 && x > kW * 2 / 3)
                v = 26000 + static_cast<uint32_t>((x + y) % 1000);
            const uint32_t bar = (frame * 6) % kW;
            if (static_cast<uint32_t>(x) >= bar && static_cast<uint32_t>(x) < bar + 12)
                v = 15000;
            img[y * kW + x] = static_cast<uint16_t>(v);
        }
    return img;
}

void BM_TmeFrame(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    TmeFrameState s(kH, kW);
    std::vector<std::vector<uint16_t>> frames;
    for (uint32_t f = 0; f < 8; ++f)
        frames.push_back(Scene(f));
    uint32_t frame = 0;
    Clock::duration spent{};
    for (auto _ : state)
    {
        const auto &img = frames[frame % frames.size()];
        const Clock::time_point start = Clock::now();
        const tme_frame_params p = TmeDefaultFrameParams(frame);
        auto b = s.Frame(img.data());
        tme_run_frame(&p, &b);
        const tme_temporal_params t = TmeDefaultTemporalParams(frame, s.gain);
        auto tb = s.Temporal(s.tone.data());
        tme_run_temporal(&t, &tb);
        spent += Clock::now() - start;
        benchmark::DoNotOptimize(s.tone.data());
        ++frame;
    }
    const double per_frame = std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    state.counters["per_frame_us"] = per_frame * 1e6;
    state.counters["budget_ratio"] = per_frame / kFrameBudgetSeconds;
    printf("budget_ratio=%.4f\n", per_frame / kFrameBudgetSeconds);
}
BENCHMARK(BM_TmeFrame)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

// The simulated camera's per-frame cost: the sensor model's raw render (the static scene kept, the moving bar and
// the noise per frame) as the driver runs it, on its row threads, and the ISP model on one core as the device runs
// it, at the binned mode behind 1080p and the 16:9 mode behind 4K. Each is printed as a share of the 33.3 ms frame
// budget of 30 fps, so that the simulation never becomes the pipeline's bottleneck: the render in wall time (its
// threads finish together), the ISP model on the measuring thread's CPU clock (a busy machine does not count).
// Each is also kept as a multiple of copying the raw frame once, measured in the same run.
#include "bench/bench_report.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Size
{
    const char *name;
    uint32_t raw_width, raw_height, width, height;
};
constexpr Size kSizes[] = {{"1080p", 2048, 1152, 1920, 1080}, {"4K", 4096, 2304, 3840, 2160}};

// The raw render at 1080p within 0.08 of the budget and at 4K within a quarter; the ISP model within 0.3 at 1080p
// and within the budget at 4K.
constexpr double kRawTarget[] = {0.08, 0.25};
constexpr double kIspTarget[] = {0.30, 1.00};

// CPU seconds to copy a raw frame of the size once.
double CopySeconds(const Size &size)
{
    std::vector<uint16_t> a(static_cast<size_t>(size.raw_width) * size.raw_height, 1), b(a.size());
    std::memcpy(b.data(), a.data(), a.size() * 2);
    const int rounds = 20;
    orvex_bench::CpuClock clock;
    for (int i = 0; i < rounds; ++i)
    {
        clock.Start();
        std::memcpy(b.data(), a.data(), a.size() * 2);
        clock.Stop();
        benchmark::DoNotOptimize(b.data());
    }
    return clock.Seconds() / rounds;
}

void Record(benchmark::State &state, const Size &size, const char *stage, double seconds, uint64_t frames,
            double target)
{
    if (frames == 0)
        return;
    const double per_frame = seconds / static_cast<double>(frames);
    const double share = per_frame / orvex_bench::kFrameBudgetSeconds;
    state.counters["per_frame_ms"] = per_frame * 1e3;
    state.counters["budget_ratio"] = share;
    state.counters["vs_frame_copy"] = per_frame / CopySeconds(size);
    orvex_bench::Report(stage, size.name, share, target);
}

void BM_SensorRaw(benchmark::State &state)
{
    const Size &size = kSizes[state.range(0)];
    sim::SensorSettings settings; // the chart, with its moving bar
    sim::SensorRenderer renderer;
    std::vector<uint16_t> raw(static_cast<size_t>(size.raw_width) * size.raw_height);
    // The static scene is rendered once per configuration, before the frames.
    if (!renderer.Render(sim::GrbgLayout(), settings, size.raw_width, size.raw_height, 0, raw.data(), size.raw_width))
    {
        state.SkipWithError("the sensor model refused the frame");
        return;
    }
    uint32_t frame = 1;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        renderer.Render(sim::GrbgLayout(), settings, size.raw_width, size.raw_height, frame++, raw.data(),
                        size.raw_width);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(raw.data());
    }
    Record(state, size, "sim-raw", seconds, frame - 1, kRawTarget[state.range(0)]);
}

void BM_IspModel(benchmark::State &state)
{
    const Size &size = kSizes[state.range(0)];
    sim::SensorSettings settings;
    sim::SensorRenderer renderer;
    std::vector<uint16_t> raw(static_cast<size_t>(size.raw_width) * size.raw_height);
    renderer.Render(sim::GrbgLayout(), settings, size.raw_width, size.raw_height, 0, raw.data(), size.raw_width);
    std::vector<uint8_t> nv12(static_cast<size_t>(size.width) * size.height * 3 / 2);
    const sim::IspRawFrame in{raw.data(), size.raw_width, size.raw_height, static_cast<size_t>(size.raw_width) * 2};
    const sim::IspNv12Frame out{nv12.data(), size.width, nv12.data() + static_cast<size_t>(size.width) * size.height,
                                size.width,  size.width, size.height};
    const sim::IspParams params = sim::DefaultIspParams(size.raw_width, size.raw_height);
    uint64_t frames = 0;
    orvex_bench::CpuClock clock;
    for (auto _ : state)
    {
        clock.Start();
        // One core: the device runs its commands on one worker.
        const sim::IspStatus status = sim::RunIsp(in, params, out, 1);
        clock.Stop();
        if (status != sim::IspStatus::Ok)
        {
            state.SkipWithError("the ISP model refused the frame");
            return;
        }
        ++frames;
        benchmark::DoNotOptimize(nv12.data());
    }
    Record(state, size, "sim-isp", clock.Seconds(), frames, kIspTarget[state.range(0)]);
}

BENCHMARK(BM_SensorRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IspModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

ORVEX_BENCH_MAIN()

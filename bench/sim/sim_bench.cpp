// The simulated camera's per-frame cost: the sensor model's raw render (the static scene kept, the moving bar and
// the noise per frame) and the ISP model on one core, at the binned mode behind 1080p and the 16:9 mode behind 4K.
// Each is printed as a share of the 33.3 ms frame budget of 30 fps, so that the simulation never becomes the
// pipeline's bottleneck, and as a multiple of copying the raw frame once, measured in the same run (a figure that
// holds on a busy machine too).
#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_sensor_model.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

struct Size
{
    const char *name;
    uint32_t raw_width, raw_height, width, height;
};
constexpr Size kSizes[] = {{"1080p", 2048, 1152, 1920, 1080}, {"4K", 4096, 2304, 3840, 2160}};

// Seconds per frame of each measured stage and size, for the summary lines.
std::map<std::string, double> &Figures()
{
    static std::map<std::string, double> figures;
    return figures;
}

// Seconds to copy a raw frame of the size once.
double CopySeconds(const Size &size)
{
    std::vector<uint16_t> a(static_cast<size_t>(size.raw_width) * size.raw_height, 1), b(a.size());
    std::memcpy(b.data(), a.data(), a.size() * 2);
    const int rounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
    {
        std::memcpy(b.data(), a.data(), a.size() * 2);
        benchmark::DoNotOptimize(b.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void Record(benchmark::State &state, const Size &size, const std::string &key, double seconds, uint64_t frames)
{
    if (frames == 0)
        return;
    const double per_frame = seconds / frames;
    state.counters["per_frame_ms"] = per_frame * 1e3;
    state.counters["vs_frame_budget"] = per_frame / kFrameBudgetSeconds;
    state.counters["vs_frame_copy"] = per_frame / CopySeconds(size);
    Figures()[key] = per_frame;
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
    Record(state, size, std::string("sim-raw ") + size.name, seconds, frame - 1);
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
                                size.width, size.width, size.height};
    const sim::IspParams params = sim::DefaultIspParams(size.raw_width, size.raw_height);
    uint64_t frames = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // One core: the device runs its commands on one worker.
        if (sim::RunIsp(in, params, out, 1) != sim::IspStatus::Ok)
        {
            state.SkipWithError("the ISP model refused the frame");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        benchmark::DoNotOptimize(nv12.data());
    }
    Record(state, size, std::string("sim-isp ") + size.name, seconds, frames);
}

BENCHMARK(BM_SensorRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IspModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The raw render at 4K within a quarter of the budget, at 1080p within 0.08; the ISP model on one core within
    // 0.3 at 1080p and within the budget at 4K.
    const std::pair<const char *, double> targets[] = {
        {"sim-raw 1080p", 0.08}, {"sim-raw 4K", 0.25}, {"sim-isp 1080p", 0.30}, {"sim-isp 4K", 1.00}};
    for (const auto &[key, target] : targets)
    {
        const auto it = Figures().find(key);
        if (it != Figures().end())
            printf("bench: %s ratio=%.3f target=%.2f\n", key, it->second / kFrameBudgetSeconds, target);
    }
    return 0;
}

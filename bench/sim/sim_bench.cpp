// The simulated camera's per-frame cost: the sensor model's raw render (the static scene kept, the moving bar and the
// noise per frame) on one core and, beside it, as the driver runs it on its row threads, and the ISP model on one core
// as the device runs it, at the binned mode behind 1080p and the 16:9 mode behind 4K (the raw render on the whole 4096
// x 3072 array too, and on the module's road: its channel shading, the module mounted turned, and a frame of a new
// configuration rendered whole). Each is printed as a share of the 33.3 ms frame budget of 30 fps, so that the
// simulation never becomes the pipeline's bottleneck: one core on the measuring thread's CPU clock (a busy machine does
// not count), the threaded render in wall time (its threads finish together). A defocused frame, whose moving bar
// changes its lower rows and what the blur carries of them, is measured the same way, and so are the statistics a
// device command measures of a frame (the colour grid, the focus grid with its colour means, the weighted histograms)
// on one core. Each is also kept as a multiple of copying the raw frame once, measured in the same run.
#include "bench/bench_report.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_stats_cells.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The table's column (1080p, 4K, or any for the whole array) and, for the whole array, what its stage names add.
struct Size
{
    const char *name;
    const char *stage_suffix;
    uint32_t raw_width, raw_height, width, height;
};
// The binned mode behind 1080p, the 16:9 mode behind 4K and the whole 4096 x 3072 array (the still's and, with
// stills beside the video, every frame's), the last for the raw render only.
constexpr Size kSizes[] = {{"1080p", "", 2048, 1152, 1920, 1080},
                           {"4K", "", 4096, 2304, 3840, 2160},
                           {"any", "-4096x3072", 4096, 3072, 4096, 3072}};

// The raw render at 1080p within 0.08 of the budget, at 4K within a quarter and on the whole array within a third
// (a quarter for 4K's samples); the ISP model within 0.3 at 1080p and within the budget at 4K.
constexpr double kRawTarget[] = {0.08, 0.25, 0.33};
// A defocused frame on one core within the budget at 1080p, within four budgets at 4K and the same per sample on
// the whole array (the row threads share it out); the statistics of a frame within half the budget at 1080p and two
// budgets at 4K (the device measures them on its one worker beside the ISP model).
constexpr double kDefocusedTarget[] = {1.0, 4.0, 5.33};
constexpr double kStatsTarget[] = {0.5, 2.0};
constexpr double kIspTarget[] = {0.30, 1.00};
// The row threads the streaming driver renders on (the renderer's default).
constexpr uint32_t kRenderThreads = 8;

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
    orvex_bench::Report(std::string(stage) + size.stage_suffix, size.name, share, target);
}

// The module's lens shading as the driver hands it over: a gain per channel on a grid of knots, rising towards the
// corners, a little more in red and blue.
sim::ChannelShading ModuleShading()
{
    sim::ChannelShading shading;
    shading.width = 17;
    shading.height = 13;
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t y = 0; y < shading.height; ++y)
            for (uint32_t x = 0; x < shading.width; ++x)
            {
                const double u = x / 8.0 - 1.0, v = y / 6.0 - 1.0;
                shading.gain[c].push_back(1.0 + (0.6 + 0.1 * (c == 1 || c == 2)) * (u * u + v * v) / 2);
            }
    return shading;
}

// lens_offset: steps of the lens away from focus (0 sharp). A defocused chart renders its bar's rows and those its
// blur reaches each frame. module: the frames as the streaming driver renders them, with the module's channel
// shading and the module mounted turned half round; whole: each frame rendered whole, as the first of a new
// configuration (a new light, shading or lens position) is.
void SensorRaw(benchmark::State &state, uint32_t threads, const char *stage, int32_t lens_offset = 0,
               const double *targets = kRawTarget, bool module = false, bool whole = false)
{
    const Size &size = kSizes[state.range(0)];
    sim::SensorSettings settings; // the chart, with its moving bar
    settings.lens_position = settings.focus_position + lens_offset;
    if (module)
    {
        settings.channel_shading = ModuleShading();
        settings.mount_quarters = 2;
    }
    sim::SensorRenderer renderer;
    renderer.SetThreads(threads);
    std::vector<uint16_t> raw(static_cast<size_t>(size.raw_width) * size.raw_height);
    // The static scene is rendered once per configuration, before the frames.
    if (!renderer.Render(sim::GrbgLayout(), settings, size.raw_width, size.raw_height, 0, raw.data(), size.raw_width))
    {
        state.SkipWithError("the sensor model refused the frame");
        return;
    }
    uint32_t frame = 1;
    double wall = 0;
    orvex_bench::CpuClock clock;
    for (auto _ : state)
    {
        if (whole)
            renderer.Release();
        const auto start = std::chrono::steady_clock::now();
        clock.Start();
        const bool rendered = renderer.Render(sim::GrbgLayout(), settings, size.raw_width, size.raw_height, frame++,
                                              raw.data(), size.raw_width);
        clock.Stop();
        if (!rendered)
        {
            state.SkipWithError("the sensor model refused the frame");
            return;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(raw.data());
    }
    const double seconds = threads > 1 ? wall : clock.Seconds();
    if (stage != nullptr)
        Record(state, size, stage, seconds, frame - 1, targets[state.range(0)]);
    else if (frame > 1)
        state.counters["budget_ratio"] = seconds / (frame - 1) / orvex_bench::kFrameBudgetSeconds;
}

void BM_SensorRaw(benchmark::State &state)
{
    SensorRaw(state, 1, "sim-raw");
}
void BM_SensorRawThreads(benchmark::State &state)
{
    SensorRaw(state, kRenderThreads, "sim-raw-8-threads");
}
void BM_SensorRawModule(benchmark::State &state)
{
    SensorRaw(state, 1, "sim-raw-module", 0, kRawTarget, true);
}
void BM_SensorRawModuleThreads(benchmark::State &state)
{
    SensorRaw(state, kRenderThreads, "sim-raw-module-8-threads", 0, kRawTarget, true);
}
// A frame of a new configuration on the module's road, rendered whole on one core: within a budget at 1080p (a frame
// late while the light or the lens changes), four at 4K, the same per sample on the whole array.
void BM_SensorRawModuleWhole(benchmark::State &state)
{
    SensorRaw(state, 1, "sim-raw-module-whole", 0, kDefocusedTarget, true, true);
}
// The lens 200 steps from focus, as the driver's default lens stands before focus is searched: on one core one of the
// figures (the driver renders many frames of a stream defocused), on the row threads shown beside them.
void BM_SensorRawDefocused(benchmark::State &state)
{
    SensorRaw(state, 1, "sim-raw-defocused", -200, kDefocusedTarget);
}
void BM_SensorRawDefocusedThreads(benchmark::State &state)
{
    SensorRaw(state, kRenderThreads, nullptr, -200);
}

// What the device measures of one frame for its statistics: a 64 x 48 colour grid, a 32 x 24 focus grid with its
// cells' colour means, and the histograms of 16 x 16 weighted cells.
void BM_StatsCells(benchmark::State &state)
{
    const Size &size = kSizes[state.range(0)];
    sim::RawFrame frame;
    if (!sim::RenderRawFrame(sim::GrbgLayout(), sim::SensorSettings{}, size.raw_width, size.raw_height, 0, &frame))
    {
        state.SkipWithError("the sensor model refused the frame");
        return;
    }
    auto cell = [&](uint32_t columns, uint32_t rows, uint32_t c, uint32_t r) {
        return sim::CellRange{c * frame.width / columns, (c + 1) * frame.width / columns, r * frame.height / rows,
                              (r + 1) * frame.height / rows};
    };
    uint64_t frames = 0, checksum = 0;
    orvex_bench::CpuClock clock;
    for (auto _ : state)
    {
        clock.Start();
        for (uint32_t r = 0; r < 48; ++r)
            for (uint32_t c = 0; c < 64; ++c)
                checksum += sim::MeasureCellMeans(frame, cell(64, 48, c, r), 16).planes[1];
        for (uint32_t r = 0; r < 24; ++r)
            for (uint32_t c = 0; c < 32; ++c)
                checksum += sim::MeasureCellFilters(frame, cell(32, 24, c, r), 16).exact[0] +
                            sim::MeasureCellMeans(frame, cell(32, 24, c, r), 16).planes[0];
        sim::HistogramTables tables{};
        for (uint32_t k = 0; k < 256; ++k)
            sim::AddCellHistograms(frame, cell(16, 16, k % 16, k / 16), 1 + k % 15, tables);
        checksum += tables[0][128];
        clock.Stop();
        ++frames;
    }
    benchmark::DoNotOptimize(checksum);
    Record(state, size, "sim-stats-cells", clock.Seconds(), frames, kStatsTarget[state.range(0)]);
}

void BM_IspModel(benchmark::State &state)
{
    const Size &size = kSizes[state.range(0)];
    sim::SensorSettings settings;
    sim::SensorRenderer renderer;
    std::vector<uint16_t> raw(static_cast<size_t>(size.raw_width) * size.raw_height);
    if (!renderer.Render(sim::GrbgLayout(), settings, size.raw_width, size.raw_height, 0, raw.data(), size.raw_width))
    {
        state.SkipWithError("the sensor model refused the frame");
        return;
    }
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

BENCHMARK(BM_SensorRaw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorRawThreads)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SensorRawModule)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorRawModuleThreads)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SensorRawModuleWhole)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorRawDefocused)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorRawDefocusedThreads)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IspModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

ORVEX_BENCH_MAIN()

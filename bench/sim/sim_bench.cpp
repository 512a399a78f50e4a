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
#include "sim/psys/sim_psys_statistics.h"
#include "sim/sensormodel/sim_parallel.h"
#include "sim/sensormodel/sim_sensor_model.h"
#include "sim/statsgen/sim_stats_cells.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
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

// The ISP model's input on the 1080p video road beside the still road: the whole array's 16:9 band, 4096 x 2304,
// onto 1920 x 1080.
constexpr Size kIspBand = {"1080p", "-4096x2304", 4096, 2304, 1920, 1080};

// The raw render at 1080p within 0.08 of the budget, at 4K within a quarter and on the whole array within a third
// (a quarter for 4K's samples); the ISP model within 0.3 at 1080p and within the budget at 4K and on the band.
constexpr double kRawTarget[] = {0.08, 0.25, 0.33};
// A defocused frame on one core within the budget at 1080p, within four budgets at 4K and the same per sample on
// the whole array (the row threads share it out); the statistics of a frame within half the budget at 1080p and two
// budgets at 4K (the device measures them on its one worker beside the ISP model).
constexpr double kDefocusedTarget[] = {1.0, 4.0, 5.33};
constexpr double kStatsTarget[] = {0.5, 2.0};
constexpr double kIspTarget[] = {0.30, 1.00, 1.00};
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

// A lens's fall-off on a grid of knots: gains of 1 + k * r^2 / divisor, r the knot's distance from the middle with the
// grid's half sides as 1, k per channel (`inner` for channels 1 and 2, `outer` for 0 and 3).
template <class Grid> Grid FallOff(uint32_t width, uint32_t height, double outer, double inner, double divisor)
{
    Grid shading;
    shading.width = width;
    shading.height = height;
    const double half_w = (width - 1) / 2.0, half_h = (height - 1) / 2.0;
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const double u = x / half_w - 1.0, v = y / half_h - 1.0;
                const double k = c == 1 || c == 2 ? inner : outer;
                shading.gain[c].push_back(static_cast<typename decltype(shading.gain)::value_type::value_type>(
                    1.0 + k * (u * u + v * v) / divisor));
            }
    return shading;
}

// The module's lens shading as the driver hands it over: a gain per channel on a grid of knots, rising towards the
// corners, a little more in red and blue.
sim::ChannelShading ModuleShading()
{
    return FallOff<sim::ChannelShading>(17, 13, 0.6, 0.6 + 0.1, 2);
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
    const Size &size = state.range(0) < 2 ? kSizes[state.range(0)] : kIspBand;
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

// The statistics of one frame as the video road's device command measures them, with the grids the road configures:
// the colour grid of 64 x 72 cells over the picture, the focus grid of 30 (29 at 1080p) x 18 square cells with their
// colour means, and the exposure grid of 32 x 18 cells with weights 1 to 15, behind the lens-shading correction (the
// device's one walk over the frame, strip by strip). At the binned mode behind 1080p, the 16:9 mode behind 4K, and the
// whole 4096 x 3072 array with the grids over its 16:9 window (rows 384 to 2687), as the still road's sensor mode
// feeds the video beside it. On one core (the thread's CPU clock) and on the device's four bands of the camera's
// row threads (wall time), each a share of the frame budget. Each run's outputs are hashed: the digest printed for
// each figure lets two builds be compared.
struct StatsSize
{
    const char *stage, *name;
    uint32_t width, height, window_top, window_rows;
    uint32_t af_cell, af_across, af_left;
    uint32_t ae_cell_width, ae_cell_height;
};
constexpr StatsSize kStatsSizes[] = {
    {"sim-stats-frame", "1080p", 2048, 1152, 0, 1152, 64, 29, 96, 16, 64},
    {"sim-stats-frame", "4K", 4096, 2304, 0, 2304, 128, 30, 128, 32, 128},
    {"sim-stats-window", "4K", 4096, 3072, 384, 2304, 128, 30, 128, 32, 128},
};
// On one core within a fifth of the budget at 1080p and 0.6 of it at 4K, whole frame or window; on the bands within
// an eighth and a half.
constexpr double kStatsFrameTarget[] = {0.20, 0.60, 0.60};
constexpr double kStatsBandsTarget[] = {0.125, 0.50, 0.50};
// The device's bands (its statistics and ISP model split a large frame so).
constexpr uint32_t kStatsBands = 4;

uint64_t Mix(uint64_t h, uint64_t v)
{
    for (int i = 0; i < 8; ++i, v >>= 8)
        h = (h ^ (v & 0xFF)) * 0x100000001B3ull;
    return h;
}

// The cells of a frame's statistics and what they gave, kept from frame to frame as the device keeps its lists; the
// focus grid's cells from `focus` on, the exposure grid's from `exposure`.
struct StatsLists
{
    orvex::sim::PsysCellLists lists;
    size_t focus = 0, exposure = 0;
};
StatsLists &Kept()
{
    static StatsLists kept;
    return kept;
}

// The statistics of the frame behind the shading, as the device measures them; false when the shading was not applied.
bool MeasureStats(const StatsSize &size, const sim::RawFrame &frame, const sim::IspShading &shading, uint32_t bands)
{
    std::vector<orvex::sim::PsysCellMeasure> &cells = Kept().lists.cells;
    cells.clear();
    Kept().lists.tables.assign(1, {});
    auto grid = [&](uint32_t across, uint32_t down, uint32_t cw, uint32_t ch, uint32_t left,
                    orvex::sim::PsysCellMeasure what) {
        for (uint32_t j = 0; j < down; ++j)
            for (uint32_t i = 0; i < across; ++i)
            {
                what.cell = {left + i * cw, left + (i + 1) * cw, size.window_top + j * ch,
                             size.window_top + (j + 1) * ch};
                cells.push_back(what);
            }
    };
    // The colour grid; the focus grid and its colour means; the weighted histograms.
    grid(64, 72, size.width / 64, size.window_rows / 72, 0, {{}, 16, 0, 0, 0});
    Kept().focus = cells.size();
    grid(size.af_across, 18, size.af_cell, size.af_cell, size.af_left, {{}, 16, 16, 0, 0});
    const size_t exposure = Kept().exposure = cells.size();
    grid(32, 18, size.ae_cell_width, size.ae_cell_height, 0, {{}, 0, 0, 0, 0});
    for (size_t k = exposure; k < cells.size(); ++k)
        cells[k].weight = static_cast<uint32_t>(1 + (k - exposure) % 15);
    const orvex::sim::PsysStatisticsShading behind{&shading, 1};
    return orvex::sim::PsysMeasureCells(frame, &behind, &Kept().lists, bands);
}

// A digest of what the last frame's statistics gave, outside the measured time.
uint64_t StatsDigest()
{
    const std::vector<orvex::sim::PsysCellResult> &results = Kept().lists.results;
    const std::vector<sim::HistogramTables> &tables = Kept().lists.tables;
    const size_t focus = Kept().focus, exposure = Kept().exposure;
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t k = 0; k < focus; ++k)
    {
        for (uint32_t v : results[k].means.planes)
            h = Mix(h, v);
        h = Mix(h, results[k].means.saturated);
    }
    for (size_t k = focus; k < exposure; ++k)
    {
        const sim::CellFilters &filters = results[k].filters;
        for (int i = 0; i < 2; ++i)
            h = Mix(Mix(Mix(h, filters.exact[i]), filters.eighth[i]), filters.full[i]);
        for (uint32_t v : results[k].means.planes)
            h = Mix(h, v);
    }
    for (const auto &table : tables[0])
        for (uint32_t v : table)
            h = Mix(h, v);
    return h;
}

void StatsFrame(benchmark::State &state, uint32_t bands)
{
    const StatsSize &size = kStatsSizes[state.range(0)];
    sim::RawFrame frame;
    if (!sim::RenderRawFrame(sim::GrbgLayout(), sim::SensorSettings{}, size.width, size.height, 0, &frame))
    {
        state.SkipWithError("the sensor model refused the frame");
        return;
    }
    // A lens's fall-off: gains rising from 1 in the middle to 2 in the corners, a little more in red and blue.
    const sim::IspShading shading = FallOff<sim::IspShading>(33, 25, 0.5, 0.6, 1);
    uint64_t frames = 0, digest = 0;
    double wall = 0;
    orvex_bench::CpuClock clock;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        clock.Start();
        const bool shaded = MeasureStats(size, frame, shading, bands);
        clock.Stop();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!shaded)
        {
            state.SkipWithError("the shading refused the frame");
            return;
        }
        ++frames;
    }
    if (frames == 0)
        return;
    digest = StatsDigest();
    const std::string stage = bands > 1 ? std::string(size.stage) + "-4-bands" : std::string(size.stage);
    const double seconds = bands > 1 ? wall : clock.Seconds();
    state.counters["per_frame_ms"] = seconds / static_cast<double>(frames) * 1e3;
    state.counters["budget_ratio"] = seconds / static_cast<double>(frames) / orvex_bench::kFrameBudgetSeconds;
    std::fprintf(stderr, "statistics digest %s %s: %016llx\n", stage.c_str(), size.name,
                 static_cast<unsigned long long>(digest));
    orvex_bench::Report(stage, size.name, seconds / static_cast<double>(frames) / orvex_bench::kFrameBudgetSeconds,
                        (bands > 1 ? kStatsBandsTarget : kStatsFrameTarget)[state.range(0)]);
}
void BM_StatsFrame(benchmark::State &state)
{
    StatsFrame(state, 1);
}
void BM_StatsFrameBands(benchmark::State &state)
{
    StatsFrame(state, kStatsBands);
}

BENCHMARK(BM_SensorRaw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorRawThreads)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SensorRawModule)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorRawModuleThreads)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SensorRawModuleWhole)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorRawDefocused)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorRawDefocusedThreads)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IspModel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsFrameBands)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

ORVEX_BENCH_MAIN()

// One parameter-layer run over a kernel list of every kernel instance at 1080p: the call-information record,
// then every record laid out and computed by uuid. The label gives the time of one run relative to the 33.3 ms
// frame budget ("vs_frame_budget"), measured in the same run. The same run is measured again while an RGB-IR
// camera's two 3A loops (the main controller's and the IR companion's) run frame after frame on another thread;
// the program ends with "pal run with both 3A loops running: X ms = R of the 33.3 ms frame (alone Y ms = S; the IR
// loop ran N frames)".
#include "bench/bench_report.h"
#include "bench/rgbir_loops.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_gdc5_layout.h"
#include "pal/ka_pal_gdc5_params.h"
#include "pal/ka_pal_gdc_mesh.h"
#include "pal/ka_pal_gdc_mesh_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_record.h"
#include "pal_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double kFrameBudgetSeconds = 1.0 / 30.0;
// The parameter layer's share of a frame, every kernel computed, the noise-reduction, scaler and tone bodies
// included: a tenth, as every per-frame stage the budget does not name.
constexpr double kPalRunTarget = 0.10;

// A run as the host makes it: every kernel instance at 1080p with the module's characterisation records.
bool Prepare(PalListRun &run, benchmark::State &state)
{
    PalListPrepare(run, 1920, 1080);
    if (!PalListLoadModule(run, ORVEX_PAL_TUNING))
    {
        state.SkipWithError("the module's tuning binary does not load");
        return false;
    }
    return true;
}

// Seconds per run: alone, and with both 3A loops running; the IR frames those loops ran.
struct PalFigures
{
    double alone = 0.0;
    double withLoops = 0.0;
    UINT32 loopFrames = 0;
};
PalFigures g_figures;

// Runs until the benchmark stops; the seconds per run.
double TimeRuns(PalListRun &run, benchmark::State &state)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (!PalListRunOnce(run))
        {
            state.SkipWithError("the records do not fit the program-group buffer");
            break;
        }
        benchmark::DoNotOptimize(run.buffer.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_PalRun1080p(benchmark::State &state)
{
    PalListRun run;
    if (!Prepare(run, state))
    {
        return;
    }
    g_figures.alone = TimeRuns(run, state);
    char label[48];
    snprintf(label, sizeof(label), "vs_frame_budget=%.6f", g_figures.alone / kFrameBudgetSeconds);
    state.SetLabel(label);
    orvex_bench::Report("pal-run", "1080p", g_figures.alone / kFrameBudgetSeconds, kPalRunTarget);
    state.counters["records"] = run.laid_out;
}
BENCHMARK(BM_PalRun1080p)->Unit(benchmark::kMicrosecond);

// The same run with an RGB-IR camera's two 3A loops running on another thread.
void BM_PalRun1080pWithBothLoops(benchmark::State &state)
{
    PalListRun run;
    if (!Prepare(run, state))
        return;
    orvex_bench::RgbIrLoad load;
    if (!load.Start())
    {
        state.SkipWithError("the simulated RGB-IR camera or its two controllers did not start");
        return;
    }
    const double seconds = TimeRuns(run, state);
    const UINT32 frames = load.Stop();
    if (frames == 0)
    {
        state.SkipWithError("the IR loop ran no frame");
        return;
    }
    g_figures.withLoops = seconds;
    g_figures.loopFrames = frames;
    char label[48];
    snprintf(label, sizeof(label), "vs_frame_budget=%.6f", seconds / kFrameBudgetSeconds);
    state.SetLabel(label);
    orvex_bench::Report("pal-run-with-rgbir-loops", "1080p", seconds / kFrameBudgetSeconds, kPalRunTarget);
}

// A family of kernels alone, each iteration beside one full run, so their share of the full run is measured in
// the same run.
void MeasureShare(benchmark::State &state, std::initializer_list<uint32_t> uuids, const char *family,
                  const char *report)
{
    PalListRun full;
    PalListRun part;
    if (!Prepare(full, state) || !Prepare(part, state))
    {
        return;
    }
    std::erase_if(part.list, [&](const ka_isp_vyr_run_kernels &entry) {
        return std::find(uuids.begin(), uuids.end(), entry.kernel_uuid) == uuids.end();
    });
    using Clock = std::chrono::steady_clock;
    Clock::duration full_time{}, part_time{};
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        const bool ok = PalListRunOnce(full);
        full_time += Clock::now() - start;
        start = Clock::now();
        const bool ok_part = PalListRunOnce(part);
        part_time += Clock::now() - start;
        if (!ok || !ok_part)
        {
            state.SkipWithError("the records do not fit the program-group buffer");
            break;
        }
        benchmark::DoNotOptimize(part.buffer.data());
    }
    const double n = static_cast<double>(state.iterations());
    const double full_s = std::chrono::duration<double>(full_time).count() / n;
    const double part_s = std::chrono::duration<double>(part_time).count() / n;
    char label[96];
    snprintf(label, sizeof(label), "vs_frame_budget=%.6f %s_share=%.4f", full_s / kFrameBudgetSeconds, family,
             part_s / full_s);
    state.SetLabel(label);
    orvex_bench::Report(report, "1080p", full_s / kFrameBudgetSeconds, kPalRunTarget);
    state.counters[std::string(family) + "_records"] = part.laid_out;
}

// The non-local-means denoise kernels bnlm_3_0 .. bnlm_3_3.
void BM_PalBnlmShare1080p(benchmark::State &state)
{
    MeasureShare(state, {41108, 2748, 48964, 21777}, "bnlm", "pal-run-with-bnlm");
}
BENCHMARK(BM_PalBnlmShare1080p)->Unit(benchmark::kMicrosecond);

// The two five-band XNR5 kernels xnr_5_1 and xnr_5_2.
void BM_PalXnr5Share1080p(benchmark::State &state)
{
    MeasureShare(state, {40137, 58858}, "xnr5", "pal-run-with-xnr5");
}
BENCHMARK(BM_PalXnr5Share1080p)->Unit(benchmark::kMicrosecond);

// The defect-pixel and green-disparity kernels of every generation with the correction selection: dpc_2_0,
// dpc_1_1, dpc_1_3, gd_dpc_2_1, vyr_dpc, vyr_disparity, vyr_applycorrection.
void BM_PalDpcShare1080p(benchmark::State &state)
{
    MeasureShare(state, {5679, 51918, 23488, 22642, 23342, 55093, 45482}, "dpc", "pal-run-with-dpc");
}
BENCHMARK(BM_PalDpcShare1080p)->Unit(benchmark::kMicrosecond);

// The statistics set-up from the frame and the sensor: rgbs_grid_1_0, rgbs_statistics_1_0, the three
// pafstatistics_1 kernels and pext_1_0 on the module's phase-detection layout, x2i_md_1_0 with its optics, wb_1_1
// and wb_sis.
void BM_PalStatisticsSetUpShare1080p(benchmark::State &state)
{
    MeasureShare(state, {18844, 39058, 47216, 38817, 44308, 43213, 59520, 5144, 1689}, "stats_setup",
                 "pal-run-with-statistics-set-up");
}
BENCHMARK(BM_PalStatisticsSetUpShare1080p)->Unit(benchmark::kMicrosecond);

// The lens-shading kernels lsc_1_1, lsc_1_2, vyr_lsc and plexa.
void BM_PalShadingShare1080p(benchmark::State &state)
{
    MeasureShare(state, {16882, 2144, 53711, 11827}, "shading", "pal-run-with-shading");
}
BENCHMARK(BM_PalShadingShare1080p)->Unit(benchmark::kMicrosecond);

// The gdc5 mesh path on the widest mesh it accepts (106 points across, 101 rows: 10,500 tetragons per plane),
// against the frame budget.
void BM_Gdc5MeshPath106(benchmark::State &state)
{
    constexpr uint32_t kAcross = 106, kDown = 101;
    std::vector<float> x(kAcross * kDown), y(kAcross * kDown);
    for (uint32_t j = 0; j < kDown; ++j)
    {
        for (uint32_t i = 0; i < kAcross; ++i)
        {
            // A gentle barrel warp over a 1080p chroma plane.
            const float u = static_cast<float>(i) / (kAcross - 1) - 0.5f,
                        v = static_cast<float>(j) / (kDown - 1) - 0.5f;
            const float k = 1.0f - 0.02f * (u * u + v * v);
            x[j * kAcross + i] = 480.0f + u * k * 940.0f;
            y[j * kAcross + i] = 270.0f + v * k * 520.0f;
        }
    }
    const gdc_morph_table mesh = {kAcross, kDown, kAcross, kDown, {}, x.data(), y.data(), 0};
    ka_isp_vyr_resolution_info res = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
    ka_isp_vyr_run_kernels run{};
    run.kernel_uuid = 41165;
    run.enable = 1;
    run.resolution_info = &res;
    run.resolution_history = &res;
    auto cache = std::make_unique<ka_pal_gdc_lut_input>();
    auto ldc = std::make_unique<ka_pal_gdc5_ldc_input>();
    ka_pal_gdc5_filter_input filter;
    ka_pal_gdc5_bpp_input bpp;
    ka_pal_gdc5_mode_input mode;
    ka_pal_set_input_defaults(60400, cache.get());
    ka_pal_set_input_defaults(50057, ldc.get());
    ka_pal_set_input_defaults(40386, &filter);
    ka_pal_set_input_defaults(10384, &bpp);
    ka_pal_set_input_defaults(44420, &mode);
    std::vector<uint8_t> payload(gdc5_at::payload_size);
    gdc5_set_output_defaults(payload.data());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (gdc5_mesh_path(&run, &filter, &bpp, &mode, cache.get(), ldc.get(), &mesh, nullptr, nullptr,
                           payload.data()) != 0)
        {
            state.SkipWithError("the mesh fell back to the default morph");
            break;
        }
        benchmark::DoNotOptimize(payload.data());
        benchmark::ClobberMemory();
    }
    const double ratio = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         static_cast<double>(state.iterations()) / kFrameBudgetSeconds;
    char label[48];
    snprintf(label, sizeof(label), "vs_frame_budget=%.6f", ratio);
    state.SetLabel(label);
    // The table has a column per frame size; the mesh size goes into the stage name.
    orvex_bench::Report("gdc5-mesh-path-106-points", "any", ratio, 0.05);
}
BENCHMARK(BM_Gdc5MeshPath106)->Unit(benchmark::kMicrosecond);
// The set-all default walk over the full record buffer, each iteration beside a memset of the same buffer: the
// label gives the walk's time as a ratio to the memset ("vs_memset"), measured in the same run.
void BM_PalSetAllDefaults(benchmark::State &state)
{
    auto context = std::make_unique<ka_pal_context>();
    std::memset(context->output_ptr, 0, sizeof(context->output_ptr));
    std::vector<uint8_t> buffer(ka_pal_get_full_buffer_size(), 0);
    uint8_t *cursor = buffer.data();
    if (ka_pal_layout_all_records_checked(context.get(), &cursor, buffer.data() + buffer.size()) != 0)
    {
        state.SkipWithError("the records do not fit the buffer");
        return;
    }
    orvex_bench::CpuClock walk, fill;
    for (auto _ : state)
    {
        walk.Start();
        ka_pal_set_all_output_defaults(context.get());
        benchmark::ClobberMemory();
        walk.Stop();
        fill.Start();
        std::memset(buffer.data(), static_cast<int>(state.iterations() & 0x7F), buffer.size());
        benchmark::ClobberMemory();
        fill.Stop();
        benchmark::DoNotOptimize(buffer.data());
    }
    const double ratio = walk.Seconds() / fill.Seconds();
    char label[64];
    snprintf(label, sizeof(label), "vs_memset=%.3f bytes=%zu", ratio, buffer.size());
    state.SetLabel(label);
    orvex_bench::Report("pal-set-all-defaults-vs-memset", "any", ratio, 2.0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_PalSetAllDefaults)->Unit(benchmark::kMicrosecond);

// The geometric distortion kernels: the mesh-based ones on their default morph at 1080p, gdc5 and gdc7.
void BM_PalGdcShare1080p(benchmark::State &state)
{
    MeasureShare(state, {14376, 15925, 35089, 55837, 41165, 21644, 59334}, "gdc", "pal-run-with-gdc");
}
BENCHMARK(BM_PalGdcShare1080p)->Unit(benchmark::kMicrosecond);

// The two largest records, the dynamic-range grids (1 MB) and the local-gamma block table (3 MB): drc_1 and
// gammastar_1.
void BM_PalToneRecordsShare1080p(benchmark::State &state)
{
    MeasureShare(state, {29204, 42751}, "drc_gammastar", "pal-run-with-tone-records");
}
BENCHMARK(BM_PalToneRecordsShare1080p)->Unit(benchmark::kMicrosecond);

// The legacy periphery: the statistics grids, hue-sector and colour-space matrices, demosaic, the input scaler and
// the small format and geometry kernels.
void BM_PalVyrPeripheryShare1080p(benchmark::State &state)
{
    MeasureShare(state, {13506, 21985, 21650, 10104, 31704, 39659, 48695, 29163, 10913, 42521, 65094, 15205,
                         15868, 64780, 29575, 13533, 60774, 12215, 23002, 20178, 49150, 21834, 5194},
                 "vyr_periphery", "pal-run-with-vyr-periphery");
}
BENCHMARK(BM_PalVyrPeripheryShare1080p)->Unit(benchmark::kMicrosecond);

// The DOL merge kernels dol_1_0 and dol_2_0 with the motion-compensated merge mrc_1_0.
void BM_PalHdrMergeShare1080p(benchmark::State &state)
{
    MeasureShare(state, {11842, 11890, 57534}, "hdr_merge", "pal-run-with-hdr-merge");
}
BENCHMARK(BM_PalHdrMergeShare1080p)->Unit(benchmark::kMicrosecond);

// The motion estimation pme_1_0 with its block-height table.
void BM_PalPmeShare1080p(benchmark::State &state)
{
    MeasureShare(state, {51711}, "pme", "pal-run-with-pme");
}
BENCHMARK(BM_PalPmeShare1080p)->Unit(benchmark::kMicrosecond);

// The image enhancement filters sc_iefd and sc_iefd_v2 and the down-scaled stream's noise reduction xnr_dss.
void BM_PalEnhancementShare1080p(benchmark::State &state)
{
    MeasureShare(state, {2442, 7320, 42418}, "enhancement", "pal-run-with-enhancement");
}
BENCHMARK(BM_PalEnhancementShare1080p)->Unit(benchmark::kMicrosecond);

// Last: the RGB-IR camera changes the process's settings to its verification mode.
BENCHMARK(BM_PalRun1080pWithBothLoops)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    const int result = orvex_bench::Main(argc, argv);
    if (g_figures.withLoops > 0.0)
        printf("pal run with both 3A loops running: %.3f ms = %.4f of the 33.3 ms frame (alone %.3f ms = %.4f; the IR "
               "loop ran %u frames)\n",
               g_figures.withLoops * 1000.0, g_figures.withLoops / kFrameBudgetSeconds, g_figures.alone * 1000.0,
               g_figures.alone / kFrameBudgetSeconds, g_figures.loopFrames);
    return result;
}

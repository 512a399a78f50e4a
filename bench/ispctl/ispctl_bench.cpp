// Decoding one frame's statistics (filter responses, RGBS grid, histograms, motion vectors, PDAF cost profiles)
// from a generated buffer into the context's grids, as a share of the 33.3 ms budget of a 30 fps frame, beside a
// memcpy of the same bytes measured in the same run on the same clock.
#include "bench/bench_report.h"
#include "cipr/ka_log.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_pdaf.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"

#include "sim/statsgen/sim_pdaf.h"
#include "sim/statsgen/sim_statsgen.h"
#include "ulo/tuning/ka_cmc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr double kFrameBudgetUs = 1e6 / 30.0;
// The figures of the last (the measured) run of the benchmark.
double g_decode_us = 0, g_copy_us = 0;
size_t g_bytes = 0;

void BM_StatsDecode(benchmark::State &bench)
{
    ka_cmc cmc{};
    ka_cmc_color_filter_record filter{};
    std::memset(filter.pattern, 1, sizeof filter.pattern);
    cmc.color_filter = &filter;
    sim::PdafSensor pdaf;
    cmc.record_30 = &pdaf.record;
    ka_isp_vyr_context *context = ka_isp_vyr_create(nullptr, &cmc, 64, 48, 2, 0);
    if (context == nullptr)
    {
        bench.SkipWithError("no context");
        return;
    }
    context->zeb_version = 1;
    sim::SensorSettings settings;
    sim::RawFrame before, now;
    sim::RenderRawFrame(sim::GrbgLayout(), settings, 640, 480, 0, &before);
    sim::RenderRawFrame(sim::GrbgLayout(), settings, 640, 480, 1, &now);
    sim::GeneratedStats g = sim::GenerateStats(now, &before, {});
    std::vector<sim::PdafCell> cells(sim::kPdafCells, sim::PdafCell{120.0, 1.0, false});
    sim::PdafRecord phase = sim::GeneratePdafRecord(cells, pdaf.gain, 1);
    g.buffer.insert(g.buffer.end(), phase.buffer.begin(), phase.buffer.end());
    const ka_binary_data data{g.buffer.data(), static_cast<uint32_t>(g.buffer.size())};
    // Both figures on the measuring thread's CPU clock (time the machine gives other work is not counted), the
    // baseline measured beside each decode (eight copies of the bytes, so that one reading spans enough time to be
    // steady), and each the best block of iterations: a block that lost its caches to another process is not the
    // code's speed.
    constexpr int kCopies = 8;
    constexpr int64_t kBlock = 32;
    std::vector<uint8_t> copy(g.buffer.size());
    double decode_block = 0, copy_block = 0, best_decode = 0, best_copy = 0, all_decode = 0;
    int64_t in_block = 0;
    bool ok = true;
    for (auto _ : bench)
    {
        ka_isp_vyr_af_grid *af = nullptr;
        ka_isp_vyr_rgbs_grid *rgbs[2] = {};
        ka_isp_vyr_histogram_set *sets[2] = {};
        ka_isp_vyr_motion_vectors *list = nullptr;
        ka_isp_vyr_pdaf_grid *phase_grid = nullptr;
        const double start = orvex_bench::ThreadSeconds();
        ok &= ka_isp_vyr_convert_filter_response_grid(context, &data, &af) == ka_err_none;
        ok &= ka_isp_vyr_convert_rgbs_grid(context, &data, rgbs) == ka_err_none;
        ok &= ka_isp_vyr_convert_histograms(context, &data, sets) == ka_err_none;
        ok &= ka_isp_vyr_convert_stats_104(context, &data, 640, 480, &list) == ka_err_none;
        ok &= ka_isp_vyr_convert_stats_105(context, &data, 16, 12, &phase_grid) == ka_err_none;
        const double decoded = orvex_bench::ThreadSeconds();
        benchmark::DoNotOptimize(list);
        for (int c = 0; c < kCopies; ++c)
        {
            std::memcpy(copy.data(), g.buffer.data(), g.buffer.size());
            benchmark::ClobberMemory();
        }
        const double copied = orvex_bench::ThreadSeconds();
        decode_block += decoded - start;
        copy_block += (copied - decoded) / kCopies;
        all_decode += decoded - start;
        if (++in_block == kBlock)
        {
            if (best_decode == 0 || decode_block < best_decode)
                best_decode = decode_block;
            if (best_copy == 0 || copy_block < best_copy)
                best_copy = copy_block;
            decode_block = copy_block = 0;
            in_block = 0;
        }
    }
    int64_t per = kBlock;
    if (best_decode == 0)
    {
        // Fewer iterations than a block: the run's sums.
        best_decode = decode_block;
        best_copy = copy_block;
        per = std::max<int64_t>(in_block, 1);
    }
    const double copy_us = best_copy * 1e6 / static_cast<double>(per);
    const double decode_us = best_decode * 1e6 / static_cast<double>(per);
    ka_isp_vyr_destroy(context);
    if (!ok)
    {
        bench.SkipWithError("a decoder failed");
        return;
    }
    bench.counters["decode_cpu_us"] = all_decode * 1e6 / static_cast<double>(bench.iterations());
    bench.counters["vs_frame_budget"] = decode_us / kFrameBudgetUs;
    g_decode_us = decode_us;
    g_copy_us = copy_us;
    g_bytes = g.buffer.size();
    orvex_bench::Report("statistics-decode-vs-memcpy", "any", decode_us / copy_us, 4.0);
}
BENCHMARK(BM_StatsDecode)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    orvex_bench::SilenceTracing();
    // The parameter libraries' own log lines (one per frame for the colour data's sector count) are dropped.
    const ka_log_env quiet{};
    ka_log_set_env(&quiet);
    benchmark::Initialize(&argc, argv);
    orvex_bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_bytes != 0)
    {
        printf("statistics decode: %.1f us = %.5f of the 33.3 ms frame budget\n", g_decode_us,
               g_decode_us / kFrameBudgetUs);
        printf("memcpy of the same %zu bytes: %.1f us = %.5f of the frame budget (decode %.1f x memcpy)\n", g_bytes,
               g_copy_us, g_copy_us / kFrameBudgetUs, g_decode_us / g_copy_us);
    }
    return orvex_bench::PrintFigures();
}

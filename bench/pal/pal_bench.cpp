// One parameter-layer run over a kernel list of every kernel instance at 1080p: the call-information record,
// then every record laid out and computed by uuid. The label gives the time of one run relative to the 33.3 ms
// frame budget ("vs_frame_budget"), measured in the same run.
#include "bench/bench_report.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_record.h"
#include "pal_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

void BM_PalRun1080p(benchmark::State &state)
{
    PalListRun run;
    PalListPrepare(run, 1920, 1080);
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
    char label[48];
    snprintf(label, sizeof(label), "vs_frame_budget=%.6f",
             seconds / static_cast<double>(state.iterations()) / kFrameBudgetSeconds);
    state.SetLabel(label);
    orvex_bench::Report("pal-run", "1080p", seconds / static_cast<double>(state.iterations()) / kFrameBudgetSeconds,
                        0.10);
    state.counters["records"] = run.laid_out;
}
BENCHMARK(BM_PalRun1080p)->Unit(benchmark::kMicrosecond);

// The non-local-means denoise kernels alone, each iteration beside one full run, so their share of the full run
// is measured in the same run.
void BM_PalBnlmShare1080p(benchmark::State &state)
{
    PalListRun full;
    PalListPrepare(full, 1920, 1080);
    PalListRun bnlm;
    PalListPrepare(bnlm, 1920, 1080);
    constexpr uint32_t kBnlm[] = {41108, 2748, 48964, 21777}; // bnlm_3_0 .. bnlm_3_3
    std::erase_if(bnlm.list, [&](const ka_isp_vyr_run_kernels &entry) {
        return std::find(std::begin(kBnlm), std::end(kBnlm), entry.kernel_uuid) == std::end(kBnlm);
    });
    using Clock = std::chrono::steady_clock;
    Clock::duration full_time{}, bnlm_time{};
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        const bool ok = PalListRunOnce(full);
        full_time += Clock::now() - start;
        start = Clock::now();
        const bool ok_bnlm = PalListRunOnce(bnlm);
        bnlm_time += Clock::now() - start;
        if (!ok || !ok_bnlm)
        {
            state.SkipWithError("the records do not fit the program-group buffer");
            break;
        }
        benchmark::DoNotOptimize(bnlm.buffer.data());
    }
    const double n = static_cast<double>(state.iterations());
    const double full_s = std::chrono::duration<double>(full_time).count() / n;
    const double bnlm_s = std::chrono::duration<double>(bnlm_time).count() / n;
    char label[96];
    snprintf(label, sizeof(label), "vs_frame_budget=%.6f bnlm_share=%.4f", full_s / kFrameBudgetSeconds,
             bnlm_s / full_s);
    state.SetLabel(label);
    orvex_bench::Report("pal-run-with-bnlm", "1080p", full_s / kFrameBudgetSeconds, 0.10);
    state.counters["bnlm_records"] = bnlm.laid_out;
}
BENCHMARK(BM_PalBnlmShare1080p)->Unit(benchmark::kMicrosecond);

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

} // namespace

ORVEX_BENCH_MAIN()

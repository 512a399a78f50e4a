// The program-control-init payload of each fixed-function group the simulated device describes with an encoder:
// set up once, then every fragment of a 1080p frame in four fragments encoded per iteration. Prints, per group,
// the time per frame and its share of a 30 fps frame budget of 33.3 ms, and a summary over all groups.
#include "bench/bench_report.h"
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pgc/program_control_init_handlers.h"
#include "psys/psys_program_control_init.h"
#include "tools/orvexcam/pgc_group.h"

namespace
{
constexpr double kFrameBudgetUs = 1e6 / 30.0;
constexpr uint16_t kFragments = 4;
// Each group with an encoder adds its id here.
constexpr uint32_t kGroups[] = {182, 183, 188, 196, 10005, 189, 185, 187};

double g_per_frame_us[std::size(kGroups)];

void BM_PgcFrame(benchmark::State &state)
{
    const size_t slot = static_cast<size_t>(state.range(0));
    std::string error;
    std::unique_ptr<PgcGroup> g = BuildPgcGroup(kGroups[slot], 1920, 1080, kFragments, &error);
    if (g == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    ka_qmz_program_control_init_register_handlers();
    const ka_qmz_program_control_init_handler *handler = ka_qmz_program_control_init_find_handler(g->id);
    uint32_t stride = 0;
    if (ka_qmz_program_control_init_setup(g->group, g->controlTerminal) != 0 || handler == nullptr ||
        handler->get_size(g->group, &stride) != 0)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<uint8_t> payload(size_t{stride} * kFragments, 0);
    double seconds = 0;
    uint64_t frames = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (uint16_t f = 0; f < kFragments; ++f)
            if (handler->encode_fragment(g->group, g->userParams.data(), payload.data() + size_t{f} * stride, f) != 0)
            {
                state.SkipWithError("encoding failed");
                return;
            }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(payload.data());
        ++frames;
    }
    if (frames != 0)
        g_per_frame_us[slot] = seconds * 1e6 / static_cast<double>(frames);
}
BENCHMARK(BM_PgcFrame)->DenseRange(0, std::size(kGroups) - 1);
} // namespace

int main(int argc, char **argv)
{
    orvex_bench::SilenceTracing();
    benchmark::Initialize(&argc, argv);
    orvex_bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double total = 0;
    std::string missing;
    for (size_t i = 0; i < std::size(kGroups); ++i)
    {
        if (g_per_frame_us[i] <= 0)
        {
            missing += (missing.empty() ? "" : ", ") + std::to_string(kGroups[i]);
            continue;
        }
        std::printf("pgc %u 1080p: %.3f us per frame, %.6f of the 33.3 ms budget\n", kGroups[i], g_per_frame_us[i],
                    g_per_frame_us[i] / kFrameBudgetUs);
        total += g_per_frame_us[i];
    }
    // The sum stands only with every group in it.
    if (!missing.empty())
        orvex_bench::Fail("pgc-all-groups", "1080p", "group " + missing + " not measured");
    else
    {
        std::printf("pgc all groups 1080p: %.3f us per frame, %.6f of the 33.3 ms budget\n", total,
                    total / kFrameBudgetUs);
        orvex_bench::Report("pgc-all-groups", "1080p", total / kFrameBudgetUs, 0.10);
    }
    benchmark::Shutdown();
    return orvex_bench::PrintFigures();
}

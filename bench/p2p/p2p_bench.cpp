// Per-frame cost of the parameter-to-payload front end: parsing a complete 381-record parameter buffer and one
// lookup of every record the library knows, against the 33.3 ms budget of a frame at 30 fps.
#include "p2p/ka_p2p.h"
#include "tests/p2p/p2p_param_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

constexpr double FRAME_BUDGET_US = 33333.3;
double per_frame_us = 0;

void BM_ParseCompleteBuffer(benchmark::State &state)
{
    p2p_handle_ptr h;
    std::vector<uint8_t> work(ka_p2p_get_work_buffer_size(h));
    const p2p_param_buffer buffer(p2p_complete_record_list());
    const ka_p2p_param_buffer desc = buffer.desc();
    std::vector<uint32_t> uuids(KA_P2P_N_PARAM_UUIDS);
    for (uint32_t i = 0; i < KA_P2P_N_PARAM_UUIDS; ++i)
        ka_p2p_param_uuid_at(i, &uuids[i], nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (ka_p2p_parse(h, &desc, work.data()) != ka_err_none)
        {
            state.SkipWithError("parse failed");
            break;
        }
        for (uint32_t uuid : uuids)
            benchmark::DoNotOptimize(ka_p2p_find_param_record(&h->records, uuid));
    }
    const double elapsed_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    per_frame_us = elapsed_us / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_frame_us"] = per_frame_us;
    state.counters["vs_frame_budget"] = per_frame_us / FRAME_BUDGET_US;
}
BENCHMARK(BM_ParseCompleteBuffer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("per_frame_us %.3f\nvs_frame_budget %.6f\n", per_frame_us, per_frame_us / FRAME_BUDGET_US);
    return per_frame_us > 0 ? 0 : 1;
}

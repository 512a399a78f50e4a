// One stabilised frame at the 1080p working sizes (1152 x 648 in, 960 x 540 out) and at the 4K ones (twice each
// side, the same cells, so four times the mesh): statistics intake, execution, image transformation and morph
// table, as a share of the 33.3 ms frame. The main path takes 5,000 feature matches and the 1,000 rotation
// hypotheses of the reset values; the gyroscope path is the Kalman smoother with the budget search. Beside the
// one-core figures, the main path with its rotation search on four threads. Its figure is the measuring thread's CPU
// time, as every other figure's: that thread runs the frame and one share of the search and then waits for the
// other shares (the state keeps its search threads from frame to frame and wakes them for each search), so with a
// core for each share it is the frame's time less the other shares' (the waits for a core on a machine busy with
// other work, which the wall clock would hold, are left out). Beside it, as counters,
// the CPU time of all the process's threads ("all_threads_ratio": what the frame costs the machine) and the wall
// time ("wall_ratio").
#include "bench/bench_report.h"
#include "dvs/dvs_state.h"
#include "sim/motion/sim_motion.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The stream of sim_motion::StreamConfig with every size multiplied by scale.
ka_dvs_config_params ScaledConfig(uint32_t use_case, int32_t scale)
{
    ka_dvs_config_params c = sim_motion::StreamConfig(use_case);
    c.in_width *= static_cast<uint32_t>(scale);
    c.in_height *= static_cast<uint32_t>(scale);
    c.out_width *= static_cast<uint32_t>(scale);
    c.out_height *= static_cast<uint32_t>(scale);
    c.envelope_x *= scale;
    c.envelope_y *= scale;
    c.input_window.width *= scale;
    c.input_window.height *= scale;
    return c;
}

void RunFrames(benchmark::State &bench, uint32_t use_case, int32_t scale, const char *stage, uint32_t threads = 1)
{
    sim_motion::ShakeConfig sc;
    sc.features = 5000;
    sc.in_width *= scale;
    sc.in_height *= scale;
    sc.shake_px *= scale;
    sim_motion::ShakeCamera camera(sc);
    ka_dvs_state *state = nullptr;
    ka_dvs_morph_table *table = nullptr;
    ka_dvs_config_params config = ScaledConfig(use_case, scale);
    if (ka_dvs_init(&state, nullptr, nullptr) != ka_err_none || ka_dvs_config(state, &config, 1.0f) != ka_err_none ||
        ka_dvs_allocate_morph_table(state, &table) != ka_err_none)
    {
        bench.SkipWithError("the DVS library did not start");
        ka_dvs_free_morph_table(table);
        ka_dvs_deinit(state);
        return;
    }
    state->ransac_iterations = 1000;
    state->smoothing_method = 3; // Kalman with the budget search
    state->search_threads = threads;
    const bool gyro = use_case == 10;
    // Inputs are made ahead so that the clock sees the library only.
    constexpr uint32_t kFrames = 64;
    std::vector<std::vector<ka_dvs_motion_vector>> vectors(kFrames);
    std::vector<std::vector<ka_dvs_gyro_sample>> samples(kFrames);
    for (uint32_t f = 0; f < kFrames; ++f)
    {
        vectors[f] = gyro ? std::vector<ka_dvs_motion_vector>{} : camera.Vectors(f);
        samples[f] = camera.Gyro(f == 0 ? 0 : camera.FrameEnd(f - 1), camera.FrameEnd(f));
    }
    // The inputs repeat every kFrames frames, a span of time later each round: a camera's times only go forward,
    // and the library refuses a frame older than the one before it. The first frame of a later round takes the
    // samples since the end of the round's last frame.
    const uint64_t span = camera.FrameStart(kFrames) - camera.FrameStart(0);
    const std::vector<ka_dvs_gyro_sample> again = camera.Gyro(camera.FrameEnd(kFrames - 1) - span, camera.FrameEnd(0));
    std::vector<ka_dvs_gyro_sample> shifted;
    orvex_bench::CpuClock clock;
    double wall = 0.0, process = 0.0;
    uint32_t f = 0;
    ka_dvs_image_transformation t{};
    for (auto _ : bench)
    {
        const uint32_t i = f % kFrames;
        const uint64_t later = (f / kFrames) * span;
        shifted = i == 0 && f > 0 ? again : samples[i];
        for (ka_dvs_gyro_sample &sample : shifted)
            sample.timestamp += later;
        ka_dvs_motion_vectors mv{vectors[i].size(), vectors[i].data()};
        ka_dvs_sample_block block{};
        block.gyro_samples = shifted.data();
        block.gyro_count = static_cast<uint32_t>(shifted.size());
        const auto wall_start = std::chrono::steady_clock::now();
        const double process_start = orvex_bench::ProcessSeconds();
        clock.Start();
        const bool done =
            ka_dvs_set_statistics(state, &mv, nullptr, nullptr, gyro ? &block : nullptr, camera.FrameStart(i) + later,
                                  camera.FrameEnd(i) + later) == ka_err_none &&
            ka_dvs_execute(state, 0) == ka_err_none && ka_dvs_get_image_transformation(state, &t) == ka_err_none &&
            ka_dvs_get_morph_table(state, table) == ka_err_none;
        clock.Stop();
        if (!done)
        {
            bench.SkipWithError("a frame did not compute");
            break;
        }
        process += orvex_bench::ProcessSeconds() - process_start;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        benchmark::DoNotOptimize(table->coarse_x[0]);
        ++f;
    }
    const double frames = static_cast<double>(bench.iterations());
    const double share = clock.Seconds() / frames / orvex_bench::kFrameBudgetSeconds;
    bench.counters["budget_ratio"] = share;
    if (threads > 1)
    {
        bench.counters["all_threads_ratio"] = process / frames / orvex_bench::kFrameBudgetSeconds;
        bench.counters["wall_ratio"] = wall / frames / orvex_bench::kFrameBudgetSeconds;
    }
    orvex_bench::Report(stage, scale == 1 ? "1080p" : "4K", share, 0.10);
    ka_dvs_free_morph_table(table);
    ka_dvs_deinit(state);
}

void BM_DvsMainPath(benchmark::State &s)
{
    RunFrames(s, 4, static_cast<int32_t>(s.range(0)), "dvs-main-path");
}
void BM_DvsMainPathThreads(benchmark::State &s)
{
    RunFrames(s, 4, static_cast<int32_t>(s.range(0)), "dvs-main-path-4-threads", 4);
}
void BM_DvsGyroPath(benchmark::State &s)
{
    RunFrames(s, 10, static_cast<int32_t>(s.range(0)), "dvs-gyro-path");
}
BENCHMARK(BM_DvsMainPath)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DvsMainPathThreads)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DvsGyroPath)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace

ORVEX_BENCH_MAIN()

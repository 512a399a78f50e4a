// One stabilised frame at the 1080p working sizes (1152 x 648 in, 960 x 540 out): statistics intake, execution,
// image transformation and morph table, against the 33.3 ms frame.
#include "dvs/dvs_state.h"
#include "sim/motion/sim_motion.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kFrameBudgetSeconds = 1.0 / 30.0;

void RunFrames(benchmark::State &bench, uint32_t use_case, const char *label)
{
    sim_motion::ShakeConfig sc;
    sc.features = 5000;
    sim_motion::ShakeCamera camera(sc);
    ka_dvs_state *state = nullptr;
    ka_dvs_morph_table *table = nullptr;
    ka_dvs_config_params config = sim_motion::StreamConfig(use_case);
    ka_dvs_init(&state, nullptr, nullptr);
    ka_dvs_config(state, &config, 1.0f);
    state->ransac_iterations = 1000;
    state->smoothing_method = 3; // Kalman with the budget search
    ka_dvs_allocate_morph_table(state, &table);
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
    Clock::duration spent{};
    uint32_t f = 0;
    ka_dvs_image_transformation t{};
    for (auto _ : bench)
    {
        const uint32_t i = f % kFrames;
        if (i == 0 && f > 0)
        {
            ka_dvs_config(state, &config, 1.0f); // the recorded times start over
            state->ransac_iterations = 1000;
            state->smoothing_method = 3;
        }
        ka_dvs_motion_vectors mv{vectors[i].size(), vectors[i].data()};
        ka_dvs_sample_block block{};
        block.gyro_samples = samples[i].data();
        block.gyro_count = static_cast<uint32_t>(samples[i].size());
        const Clock::time_point start = Clock::now();
        ka_dvs_set_statistics(state, &mv, nullptr, nullptr, gyro ? &block : nullptr, camera.FrameStart(i),
                              camera.FrameEnd(i));
        ka_dvs_execute(state, 0);
        ka_dvs_get_image_transformation(state, &t);
        ka_dvs_get_morph_table(state, table);
        spent += Clock::now() - start;
        benchmark::DoNotOptimize(table->coarse_x[0]);
        ++f;
    }
    const double per_frame = std::chrono::duration<double>(spent).count() / static_cast<double>(bench.iterations());
    bench.counters["budget_ratio"] = per_frame / kFrameBudgetSeconds;
    printf("%s budget_ratio=%.4f\n", label, per_frame / kFrameBudgetSeconds);
    ka_dvs_free_morph_table(table);
    ka_dvs_deinit(state);
}

void BM_DvsMainPath(benchmark::State &s)
{
    RunFrames(s, 4, "main path, 5000 vectors, 1000 RANSAC iterations");
}
void BM_DvsGyroPath(benchmark::State &s)
{
    RunFrames(s, 10, "gyroscope path, Kalman and budget search");
}
BENCHMARK(BM_DvsMainPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DvsGyroPath)->Unit(benchmark::kMillisecond);
} // namespace
BENCHMARK_MAIN();

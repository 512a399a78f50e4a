// Many frames of fuzzed statistics (times, motion vectors, gyroscope samples, exposure) into either execution
// path: after every frame the correction, the image transformation and the morph table must be finite and the
// grid inside the input.
// Input: u8 use-case choice, u8 smoothing method, then per frame: u16 vector count, u8 gyroscope count, u32 frame
// time step (us), u16 read-out (us), f32 brightness, then the vectors and samples as far as they go.
#include "dvs_fuzz.h"
#include "sim/motion/sim_motion.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

void CheckFinite(const float *v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint32_t kUseCases[] = {2, 3, 4, 10, 100, 110, 200, 210, 300};
    if (size < 2)
        return 0;
    DvsFuzzReader in{data, size};
    const uint32_t use_case = kUseCases[in.Take<uint8_t>() % 9];
    const uint32_t method = in.Take<uint8_t>() % 5;
    ka_dvs_state *state = nullptr;
    if (ka_dvs_init(&state, nullptr, nullptr) != ka_err_none)
        return 0;
    const ka_dvs_config_params config = sim_motion::StreamConfig(use_case, 2);
    ka_dvs_morph_table *table = nullptr;
    if (ka_dvs_config(state, &config, 1.0f) != ka_err_none || ka_dvs_allocate_morph_table(state, &table) != 0)
        abort();
    state->smoothing_method = method;
    state->ransac_iterations = 20; // enough to exercise the search, few enough to fuzz fast
    uint64_t t = 1'000'000;
    for (int frame = 0; frame < 40 && in.left > 0; ++frame)
    {
        const uint32_t vector_count = in.Take<uint16_t>() % 300;
        const uint32_t gyro_count = in.Take<uint8_t>() % 20;
        t += in.Take<uint32_t>() % 100000;
        const uint64_t readout = in.Take<uint16_t>();
        ka_dvs_exposure exposure{};
        exposure.brightness = in.Take<float>();
        std::vector<ka_dvs_motion_vector> vectors(vector_count);
        for (auto &v : vectors)
            v = in.Take<ka_dvs_motion_vector>();
        std::vector<ka_dvs_gyro_sample> gyro(gyro_count);
        for (auto &g : gyro)
            g = in.Take<ka_dvs_gyro_sample>();
        ka_dvs_motion_vectors mv{vectors.size(), vectors.data()};
        ka_dvs_sample_block block{};
        block.gyro_samples = gyro.data();
        block.gyro_count = gyro_count;
        ka_dvs_set_statistics(state, &mv, &exposure, nullptr, &block, t, t + readout);
        ka_dvs_execute(state, 0);
        CheckFinite(state->output_matrix, 9);
        CheckFinite(state->q_correction, 4);
        ka_dvs_image_transformation record{};
        ka_dvs_get_image_transformation(state, &record);
        for (const auto &e : record.entries)
            CheckFinite(e.matrix, 9);
        if (ka_dvs_get_morph_table(state, table) == ka_err_none)
            DvsCheckMesh(state, table);
    }
    ka_dvs_free_morph_table(table);
    ka_dvs_deinit(state);
    return 0;
}

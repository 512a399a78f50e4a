// A fuzzed stream configuration and zoom, then a region, one frame's statistics, the morph-table allocation and
// build: every vertex must be finite and inside the input.
// Input: ka_dvs_config_params (164 bytes), f32 zoom, u16 lens key, u32 region mode, region {4 x i32}, centre
// {2 x i32}, u16 vector count, u16 gyroscope count, then the vectors and gyroscope samples as far as they go.
#include "dvs_fuzz.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < sizeof(ka_dvs_config_params) + 4)
        return 0;
    DvsFuzzReader in{data, size};
    const auto config = in.Take<ka_dvs_config_params>();
    const auto zoom = in.Take<float>();
    const auto key = in.Take<uint16_t>();
    const auto roi_mode = in.Take<uint32_t>();
    const auto rect = in.Take<ka_dvs_rect>();
    const auto centre = in.Take<ka_dvs_point>();
    const auto vector_count = in.Take<uint16_t>();
    const auto gyro_count = in.Take<uint16_t>();
    std::vector<ka_dvs_motion_vector> vectors(vector_count);
    for (auto &v : vectors)
        v = in.Take<ka_dvs_motion_vector>();
    std::vector<ka_dvs_gyro_sample> gyro(gyro_count);
    for (auto &g : gyro)
        g = in.Take<ka_dvs_gyro_sample>();

    ka_dvs_state *state = nullptr;
    if (ka_dvs_init(&state, nullptr, nullptr) != ka_err_none)
        abort();
    ka_dvs_morph_table *early = nullptr;
    if (ka_dvs_allocate_morph_table(state, &early) != ka_err_argument) // nothing to size it from yet
        abort();
    if (ka_dvs_config(state, &config, zoom) == ka_err_none)
    {
        ka_dvs_set_zoom_ratio(state, zoom * 1.01f);
        ka_dvs_set_roi(state, &rect);
        ka_dvs_set_roi_center(state, &centre);
        ka_dvs_set_roi_mode(state, roi_mode % 3);
        const ka_dvs_motion_vectors list{vectors.size(), vectors.data()};
        ka_dvs_sample_block block{};
        block.gyro_samples = gyro.data();
        block.gyro_count = static_cast<uint32_t>(gyro.size());
        const uint64_t t0 = gyro.empty() ? 0 : gyro[0].timestamp;
        ka_dvs_set_statistics(state, &list, nullptr, nullptr, &block, t0, t0 + 16000);
        ka_dvs_morph_table *table = nullptr;
        if (ka_dvs_allocate_morph_table(state, &table) == ka_err_none)
        {
            for (int frame = 0; frame < 2; ++frame)
                if (ka_dvs_execute(state, key) == ka_err_none && ka_dvs_get_morph_table(state, table) == ka_err_none)
                    DvsCheckMesh(state, table);
            ka_dvs_free_morph_table(table);
        }
    }
    ka_dvs_deinit(state);
    return 0;
}

// The stabilisation library created over any tuning binary (its checksum made to match, so that the
// characterisation's lens-distortion record is reached), then a stream with distortion on run for a few lens
// positions.
#include "dvs_fuzz.h"

#include "ulo/tuning/ka_cmc.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> binary(data, data + size);
    ka_binary_data view{binary.data(), static_cast<uint32_t>(size)};
    if (size >= 24)
    {
        const uint32_t total = static_cast<uint32_t>(size);
        memcpy(binary.data() + 4, &total, 4);
        const uint32_t checksum = ka_cmc_word_sum(binary.data() + 24, size - 24);
        memcpy(binary.data() + 20, &checksum, 4);
    }
    ka_cmc *cmc = size >= 24 ? ka_cmc_parser_init(&view, nullptr) : nullptr;
    ka_dvs_state *state = nullptr;
    if (ka_dvs_init(&state, &view, cmc) != ka_err_none)
        abort();
    ka_cmc_parser_deinit(cmc);

    ka_dvs_config_params c{};
    c.use_case = 4;
    c.rs_readout_ratio = 0.5f;
    c.in_width = 640;
    c.in_height = 360;
    c.out_width = 512;
    c.out_height = 288;
    c.envelope_x = 64;
    c.envelope_y = 36;
    c.margin_x = c.margin_y = 16;
    c.fine_cell_width = c.fine_cell_height = 16;
    c.cell_width = c.cell_height = 32;
    c.warp_interpolation = 1;
    c.warp_footprint_mode = 1;
    c.distortion_enable = 1;
    c.frame_rate = 30;
    c.input_window = {0, 0, 640, 360};
    c.sensor_window = {0, 384, 4096, 2304};
    c.cell_check = 1;
    c.limit_angle = 3.5f;
    if (ka_dvs_config(state, &c, 1.1f) == ka_err_none)
    {
        ka_dvs_morph_table *table = nullptr;
        if (ka_dvs_allocate_morph_table(state, &table) == ka_err_none)
        {
            for (uint16_t key : {0, 100, 150, 200, 65535})
                if (ka_dvs_execute(state, key) == ka_err_none && ka_dvs_get_morph_table(state, table) == ka_err_none)
                    DvsCheckMesh(state, table);
            ka_dvs_free_morph_table(table);
        }
    }
    ka_dvs_deinit(state);
    return 0;
}

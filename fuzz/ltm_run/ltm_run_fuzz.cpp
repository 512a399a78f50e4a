// One local tone-mapping run of each type over a fuzzed input record: the luminance statistics' size and
// samples, an image descriptor over a buffer of fuzzed size, 8- and 32-bit grid statistics, the exposure value,
// the light pair and the configuration's switches. Every run returns, nothing is read or written outside the
// buffers.
#include "fuzz_reader.h"
#include "ltm/ka_ltm.h"
#include "ltm/ka_ltm_internal.h"
#include "ulo/ka_ulo_results.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using fuzz_reader::Reader;
} // namespace

// Builds a state from a small tuning binary, overwrites some of its configuration, then fills one
// input and runs it four times. Fields are taken from the data in statement order, so moving a
// Take changes what existing inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{data, size};
    const uint8_t type_pick = r.Take<uint8_t>() % 3;
    const uint32_t type = type_pick == 0 ? 0 : type_pick == 1 ? 10 : 11;

    // A state of the chosen type and grid mode, created from a one-record tuning binary.
    ka_ltm_state *state = nullptr;
    {
        // A 24-byte header and one 16-byte record make the total of 40. The record holds its size,
        // the packed word, the type and the mode, at offsets 24, 28, 32 and 36.
        std::vector<uint8_t> binary(24 + 16, 0);
        const uint32_t magic = ka_ulob_magic, total = 40, rec = 16, one = 101 | (711u << 16);
        std::memcpy(binary.data(), &magic, 4);
        std::memcpy(binary.data() + 4, &total, 4);
        std::memcpy(binary.data() + 24, &rec, 4);
        std::memcpy(binary.data() + 28, &one, 4);
        std::memcpy(binary.data() + 32, &type, 4);
        const uint32_t mode = r.Take<uint8_t>() % 6;
        std::memcpy(binary.data() + 36, &mode, 4);
        // Summed only after the type and mode are stored, as both lie in the summed 16 bytes. The
        // sum itself goes to offset 20, outside that range.
        const uint32_t sum = ka_mkn_word_sum(binary.data() + 24, 16);
        std::memcpy(binary.data() + 20, &sum, 4);
        const ka_binary_data view{binary.data(), total};
        state = ka_ltm_init(&view, nullptr);
    }
    if (state == nullptr)
        return 0;
    state->config.grid.input_mode = r.Take<uint8_t>() % 3;
    state->config.curve.curve_off = r.Take<uint8_t>() & 1;
    state->config.curve.blend_off = r.Take<uint8_t>() & 1;
    state->config.defog.defog_enable = r.Take<uint8_t>() & 1;
    state->config.defog.lookup_off = r.Take<uint8_t>() & 1;
    state->config.defog.defog_strength = r.Take<float>();

    auto stats = std::make_unique<ka_ltm_luma_stats>();
    std::memset(stats.get(), 0, sizeof(*stats));
    // The claimed dimensions are not tied to ka_ltm_max_samples, so they may describe more samples
    // than the arrays hold.
    stats->width = r.Take<uint32_t>();
    stats->height = r.Take<uint32_t>();
    const uint16_t fill = r.Take<uint16_t>();
    for (uint32_t i = 0; i < ka_ltm_max_samples; ++i)
    {
        // The cast wraps at 16 bits: a fill of 65530 gives 31 for sample 1.
        stats->luma_plane[i] = static_cast<uint16_t>(fill + i * 37);
        stats->level[i] = static_cast<uint16_t>(fill ^ (i * 101));
    }
    // Overwrites up to 256 levels spread in steps of 131, and stops when fewer than two input
    // bytes remain.
    for (size_t i = 0; i < 256 && r.at + 2 <= size; ++i)
        stats->level[i * 131 % ka_ltm_max_samples] = r.Take<uint16_t>();

    ka_ltm_image_desc desc = r.Take<ka_ltm_image_desc>();
    std::vector<uint8_t> pixels(r.Take<uint16_t>() * 8u, 0x5a);
    ka_ltm_buffer job{pixels.data(), static_cast<uint32_t>(pixels.size())};
    // The descriptor was filled from raw input, so its job pointer must be replaced before the run
    // can follow it.
    desc.job = &job;
    desc.width %= 1024;
    desc.height %= 1024;

    std::vector<uint8_t> cells(r.Take<uint8_t>() * 20u + 20, 0x33);
    const uint32_t grid_w = r.Take<uint8_t>() % 40 + 1;
    // Rounding down keeps the grid inside the buffer. With 200 bytes and a width of 4, the 20-byte
    // cells give 2 rows and the 5-byte cells of stats8 give 10; a width above the cell count gives
    // 0 rows.
    const uint32_t grid_h = static_cast<uint32_t>(cells.size() / 20 / grid_w);
    ka_ltm_grid_stats32 stats32{cells.data(), grid_w, grid_h, r.Take<uint8_t>()};
    ka_ltm_grid_stats8 stats8{cells.data(), static_cast<uint16_t>(grid_w),
                              static_cast<uint16_t>(cells.size() / 5 / grid_w)};

    ka_ulo_ae_exposure_params params[2]{};
    params[0].total_target_exposure = r.Take<uint32_t>();
    params[1].total_target_exposure = r.Take<uint32_t>();
    params[0].num_stages = r.Take<uint32_t>();
    params[0].stages[0] = ka_ulo_ae_stage_gain{1, r.Take<float>()};
    ka_ulo_ae_exposure_result entries[2]{};
    entries[0].exposure = &params[0];
    entries[1].exposure = &params[1];
    ka_ulo_ae_results exposure{};
    exposure.exposures = entries;
    exposure.num_exposures = r.Take<uint32_t>();
    exposure.scene_level = r.Take<float>();
    // entries has two elements, so a larger count would lead past it; 0 and 1 stay as they are.
    if (exposure.num_exposures > 2)
        exposure.num_exposures = 2;
    const float light[2] = {r.Take<float>(), r.Take<float>()};

    // The input only borrows the locals above, which therefore have to outlive the four runs. The
    // exposure and both grids may each be null.
    ka_ltm_input input{};
    input.ev = r.Take<float>();
    input.strength_pct = r.Take<uint8_t>();
    input.exposure = (r.Take<uint8_t>() & 1) ? &exposure : nullptr;
    input.luma_stats = stats.get();
    input.width = r.Take<uint16_t>();
    input.height = r.Take<uint16_t>();
    input.grid_stats8 = (r.Take<uint8_t>() & 1) ? &stats8 : nullptr;
    input.grid_stats32 = (r.Take<uint8_t>() & 1) ? &stats32 : nullptr;
    input.image = &desc;
    input.light = light;

    for (int frame = 0; frame < 4; ++frame)
    {
        // Reset for each frame, so pointers from an earlier run cannot satisfy the check. A
        // failing run is accepted, but success must deliver both outputs.
        ka_ltm_result *result = nullptr;
        ka_ltm_planes *planes = nullptr;
        if (ka_ltm_run(state, &input, &result, &planes) == ka_err_none && (result == nullptr || planes == nullptr))
            __builtin_trap();
    }
    ka_ltm_deinit(state);
    return 0;
}

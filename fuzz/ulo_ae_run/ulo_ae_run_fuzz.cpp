// Auto exposure on statistics of caller-described grids, exposures and flash states, with run inputs taken from
// the fuzzer's bytes (exposure counts, modes, EV shifts, manual values, sensor modes, convergence times).
#include "fuzz_reader.h"
#include "fuzz_seeds.h"
#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/core/ka_ulo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using fuzz_reader::Reader;

// Grids of a few sizes and brightness levels, the rest of each input from a fixed sequence.
std::vector<std::vector<uint8_t>> Seeds()
{
    // The first four bytes of an input are read as width, height, base level and spread, so they
    // are set by hand here: the last seed opens with a 20 by 15 grid, base 130 and spread 9. x
    // runs on from one seed to the next.
    std::vector<std::vector<uint8_t>> seeds;
    uint32_t x = 39;
    const uint8_t grids[4][4] = {{8, 6, 40, 3}, {12, 9, 70, 5}, {16, 12, 100, 2}, {20, 15, 130, 9}};
    const size_t sizes[4] = {700, 1200, 1600, 2400};
    for (int i = 0; i < 4; ++i)
    {
        std::vector<uint8_t> seed(sizes[i]);
        for (uint8_t &b : seed)
        {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        for (int k = 0; k < 4; ++k)
            seed[k] = grids[i][k];
        seeds.push_back(seed);
    }
    return seeds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked(Seeds(), "generated_");
    return 0;
}

// One handle serves up to three frames, so state it keeps carries from frame to frame. Each frame
// stores its statistics first, then runs both entry points; the results are not compared with
// anything.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{data, size};
    ka_ulo_handle *h = ka_ulo_init(nullptr, nullptr, nullptr, 32, 24, 2, nullptr, nullptr);
    if (h == nullptr)
        return 0;
    for (int frame = 0; frame < 3 && r.at < size; ++frame)
    {
        // The remainders keep the width in 0..32 and the height in 0..24, the same limits as the
        // 32 and 24 given to ka_ulo_init. Zero is allowed and leaves the cell vector empty.
        const uint16_t w = r.Take<uint8_t>() % 33, gh = r.Take<uint8_t>() % 25;
        std::vector<uint8_t> cells(static_cast<size_t>(w) * gh * 5);
        const uint8_t base = r.Take<uint8_t>(), spread = r.Take<uint8_t>();
        // Only the fifth byte of a cell takes input, so a 20 by 15 grid costs 300 bytes, not 1500.
        // Under that lies a ramp repeating every seven bytes: base 40 and spread 3 run from 40 to
        // 58. Sums wrap at 256.
        for (size_t k = 0; k < cells.size(); ++k)
            cells[k] = static_cast<uint8_t>(base + (k % 7) * spread + (k % 5 == 4 ? r.Take<uint8_t>() : 0));
        // The exposure the frame was taken with, within what a sensor realises (the store's own checks of the
        // exposure product are fuzzed with the intake).
        ka_ulo_ae_exposure_params exposure{};
        exposure.exposure_time = r.Take<uint16_t>();
        exposure.num_stages = r.Take<uint8_t>() % 6;
        for (auto &s : exposure.stages)
            s.gain = static_cast<float>(r.Take<uint8_t>()) / 64.0f;
        ka_ulo_ae_exposure_result result{};
        result.exposure = &exposure;
        ka_ulo_ae_flash flash{r.Take<uint8_t>() % 6u, 0};
        ka_ulo_ae_results ae{};
        ae.exposures = &result;
        ae.num_exposures = 1;
        ae.flashes = &flash;
        ae.num_flashes = 1;
        ka_ulo_rgbs_grid grid{cells.data(), w, gh, 1, 0};
        ka_ulo_rgbs_grid *grids[2] = {&grid, &grid};
        ka_ulo_statistics_input in{};
        in.frame_id = static_cast<uint64_t>(frame);
        // The factor is read anew for each frame, so time can run backwards: 60000 on frame 1
        // gives 60000, then 100 on frame 2 gives 200.
        in.frame_timestamp = static_cast<uint64_t>(frame) * r.Take<uint16_t>();
        in.frame_ae_results = &ae;
        in.rgbs_grids = grids;
        // Both pointers lead to the one grid, so a count of 2 hands in the same cells twice and 0
        // hands in none.
        in.num_rgbs_grids = r.Take<uint8_t>() % 3;
        in.flash_lit = r.Take<uint8_t>() & 1;
        ka_ulo_statistics_set(h, &in);

        ka_ulo_ae_sensor_descriptor mode{};
        mode.pixel_clock = static_cast<float>(r.Take<uint8_t>());
        mode.line_length = r.Take<uint16_t>();
        mode.fine_integration_min = r.Take<uint8_t>();
        mode.fine_integration_margin = r.Take<uint16_t>();
        mode.coarse_integration_min = r.Take<uint8_t>();
        mode.coarse_integration_margin = r.Take<uint8_t>();
        mode.frame_state = r.Take<uint8_t>() % 7;
        // The lines the statistics grid spans give the flicker detector its row time.
        mode.stats_line_start = r.Take<uint8_t>();
        mode.stats_line_end = r.Take<uint16_t>();
        int32_t times[10], limits[6], switches[6];
        float gains[10];
        int16_t isos[10];
        uint32_t totals[10];
        for (int i = 0; i < 10; ++i)
        {
            // Signed reads let negative values through: times span -131072..131068 and gains
            // -16..15.875.
            times[i] = r.Take<int16_t>() * 4;
            gains[i] = static_cast<float>(r.Take<int8_t>()) / 8.0f;
            isos[i] = r.Take<int16_t>();
            totals[i] = r.Take<uint32_t>();
        }
        for (int i = 0; i < 6; ++i)
        {
            limits[i] = r.Take<int16_t>() * 8;
            switches[i] = r.Take<uint8_t>() % 3;
        }
        // Braced initialisers are evaluated left to right, so an input byte lands in the same
        // entry with any compiler.
        const int32_t window[4] = {r.Take<int16_t>(), r.Take<int16_t>(), r.Take<int16_t>(), r.Take<int16_t>()};
        const uint32_t point[2] = {r.Take<uint16_t>(), r.Take<uint16_t>()};
        // Each bit decides whether one optional argument is given or null; 5, for example, passes
        // the sensor descriptor and the coordinate and leaves out the window and all manual
        // arrays.
        const uint8_t use = r.Take<uint8_t>();
        ka_ulo_ae_input_v1 run{};
        run.num_exposures = r.Take<uint8_t>() % 12;
        run.frame_use = r.Take<uint8_t>() % 4;
        run.flash_mode = r.Take<uint8_t>() % 4;
        run.priority_mode = r.Take<uint8_t>() % 3;
        run.metering_mode = r.Take<uint8_t>() % 4;
        run.flicker_mode = r.Take<uint8_t>() % 4;
        run.sensor_descriptors = (use & 1) ? &mode : nullptr;
        // The count follows the same bit as the pointer, so a null list goes with a count of 0.
        run.num_sensor_descriptors = (use & 1) ? 1 : 0;
        run.exposure_window = (use & 2) ? window : nullptr;
        run.exposure_coordinate = (use & 4) ? point : nullptr;
        run.ev_shift = static_cast<float>(r.Take<int8_t>()) / 16.0f;
        run.manual_exposure_time_us = (use & 8) ? times : nullptr;
        run.manual_analog_gain = (use & 16) ? gains : nullptr;
        run.manual_iso = (use & 32) ? isos : nullptr;
        run.feature_switches = switches;
        run.manual_limits = (use & 64) ? limits : nullptr;
        run.manual_total_exposure = (use & 128) ? totals : nullptr;
        run.manual_convergence_time = static_cast<float>(r.Take<int8_t>()) / 32.0f;
        ka_ulo_ae_results *out = nullptr;
        ka_ulo_ae_run_v1(h, &run, &out);
        // The same settings again through the plain entry point, on the state the first run left.
        // The initialiser is positional, so its order must follow the struct's fields.
        // manual_total_exposure is not passed on, and operation_mode is still the zero from run's
        // initialisation.
        ka_ulo_ae_input plain{run.num_exposures,  run.frame_use,      run.flash_mode,     run.operation_mode,
                              run.metering_mode,  run.priority_mode,  run.flicker_mode,   run.sensor_descriptors,
                              run.num_sensor_descriptors, run.exposure_window, run.exposure_coordinate,
                              run.ev_shift,       run.manual_exposure_time_us, run.manual_analog_gain,
                              run.manual_iso,     run.feature_switches, run.manual_limits, 0.0f, 0, 0,
                              run.manual_convergence_time};
        ka_ulo_ae_run(h, &plain, &out);
    }
    ka_ulo_deinit(h);
    return 0;
}

// `orvexcam ltm type=0|10|11 scene=dark|bright|window|zero|max|hot [frames=N]`: local tone mapping of a
// simulated scene with the module's tuning records, printing the frame gain and the ends of the curve and the
// gain lookup (or the grid of cell curves for type 10).
#include "arguments.h"
#include "ltm/ka_ltm.h"

#include "sim/ltm/sim_ltm_frames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

// Returns 2 for arguments it does not accept, 1 when the library cannot be created or a run fails,
// and 0 otherwise.
int RunLtmCommand(int argc, char **argv)
{
    std::string type_text = "11", scene_name = "dark", frames_text = "4";
    std::map<std::string, std::string> arguments;
    if (!ReadCommandArguments("ltm", argc, argv, &arguments))
        return 2;
    for (const auto &[key, value] : arguments)
        (key == "type" ? type_text : key == "scene" ? scene_name : frames_text) = value;
    const uint32_t type = static_cast<uint32_t>(std::strtoul(type_text.c_str(), nullptr, 10));
    // Text that is not a number becomes 0 here, which the range check below turns down.
    const int frames = std::atoi(frames_text.c_str());
    sim::Scene scene;
    if ((type != 0 && type != 10 && type != 11) || !sim::SceneFromName(scene_name, &scene) || frames < 1 ||
        frames > 1000)
    {
        std::fprintf(stderr,
                     "ltm: type is 0, 10 or 11; scene dark, bright, window, zero, max or hot; frames 1..1000\n");
        return 2;
    }

    std::vector<uint8_t> binary = sim::TuningBinary(type);
    // A view into binary, which therefore stays in scope until the state is released.
    const ka_binary_data tuning{binary.data(), static_cast<uint32_t>(binary.size())};
    ka_ltm_state *state = ka_ltm_init(&tuning, nullptr);
    if (state == nullptr)
    {
        std::fprintf(stderr, "ltm: the library could not be created\n");
        return 1;
    }
    auto stats = sim::MakeLumaStats(scene);
    sim::Image image(scene);
    // A scene light level that gives the grid its full adaptation.
    sim::LtmExposure exposure(1000.0f);
    // Built once and passed unchanged to every run, so a difference between one frame and the next
    // can come only from what the state carries over.
    const ka_ltm_input input = sim::LtmFrameInput(stats.get(), image, &exposure.results);
    ka_ltm_result *result = nullptr;
    ka_ltm_planes *planes = nullptr;
    // The check on frames guarantees at least one run, so result and planes have been through a
    // successful call when they are read below. They describe the last frame only.
    for (int f = 0; f < frames; ++f)
    {
        const ka_err e = ka_ltm_run(state, &input, &result, &planes);
        if (e != ka_err_none)
        {
            std::fprintf(stderr, "ltm: run %d failed with %d\n", f, e);
            ka_ltm_deinit(state);
            return 1;
        }
    }
    std::printf("ltm: %s, %d frames of %ux%u luminance, %ux%u image\n", ka_ltm_get_version(), frames, stats->width,
                stats->height, image.desc.width, image.desc.height);
    // Types 0 and 11 report this gain; type 10 replaces it with one worked out from its middle
    // cell.
    float gain = result->gain;
    if (type == 10)
    {
        std::printf("grid: %u x %u cells of %u pixels\n", result->grid_cols, result->grid_rows, result->block_size);
        // The first, middle and last cell in index order. A grid of 32 x 24, for example, would
        // give 0, 384 and 767.
        const uint32_t cells[] = {0, result->grid_cols * result->grid_rows / 2,
                                  result->grid_cols * result->grid_rows - 1};
        for (uint32_t c : cells)
        {
            // The x values are stored with 32768 added, which is taken off for printing: 33768
            // shows as 1000. The y values have no such offset.
            const ka_ltm_cell_curve &k = result->cells[c];
            std::printf("cell %u: x %u..%u y %u..%u slopes %u %u %u\n", c, k.x[0] - 32768u, k.x[7] - 32768u, k.y[0],
                        k.y[6], k.slope[0], k.slope[3], k.slope[6]);
        }
        // The middle knot of the middle cell as the gain the grid gives there.
        const ka_ltm_cell_curve &mid = result->cells[cells[1]];
        // Output over input at that knot: x of 33768 and y of 2000 give 2000 / 1000 = 2. A knot at
        // or below the offset has no input to divide by, so the gain falls back to 1.
        gain = mid.x[4] > 32768 ? static_cast<float>(mid.y[4]) / static_cast<float>(mid.x[4] - 32768) : 1.0f;
    }
    else
    {
        // These fields of planes are read only for types 0 and 11; the type 10 branch takes its
        // figures from result alone.
        std::printf("curve: y %u %u %u, slope %d %d, shift %u\n", planes->curve.y[0], planes->curve.y[8],
                    planes->curve.y[17], planes->curve.slope[0], planes->curve.slope[8], planes->curve.shift);
        std::printf("lookup: y %u .. %u, slope %d .. %d, shifts %u %u\n", planes->lookup.y[0], planes->lookup.y[63],
                    static_cast<int32_t>(planes->lookup.slope[0]), static_cast<int32_t>(planes->lookup.slope[62]),
                    planes->lookup.index_shift, planes->lookup.slope_shift);
        // The last entry is found from the size of the luminance statistics, not from that of the
        // image.
        std::printf("outputs: lift %u, defog %u, gain map %u .. %u\n", planes->lift, planes->defog_on,
                    planes->gain_map[0], planes->gain_map[stats->width * stats->height - 1]);
    }
    std::printf("ltm: type %u scene %s gain %.4f\n", type, scene_name.c_str(), gain);
    // Released after the last read of result and planes, which came from runs on this state.
    ka_ltm_deinit(state);
    return 0;
}

// The vyr_pafstatistics kernel entry: the phase-detection image size from the descriptor, the statistics grid in
// cells, the pixels per line and the tuning's shift and skip settings.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_legacy_bodies.h"

#include <algorithm>

namespace
{

// Cells per row, cell rows, then the fewest and most pixels per line.
constexpr int32_t grid_limits[6] = {4, 64, 1, 128, 16, 1024};

uint32_t enable_of(const ka_isp_vyr_run_kernels &run_kernel, const ka_pal_vyr_pafstatistics_input *tuning)
{
    return run_kernel.enable != 0 && tuning != nullptr && tuning->paf_en != 0 ? 1u : 0u;
}

} // namespace

int32_t ka_pal_compute_vyr_pafstatistics(const ka_isp_vyr_run_kernels *run_kernel,
                                         const ka_pal_vyr_pafstatistics_input *tuning, void *, void *output)
{
    if (run_kernel == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: No run_kernels or output structs");
        return -1;
    }
    int32_t *words = static_cast<int32_t *>(output);
    if (tuning == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: PAF ERROR: input parameters!");
        ka_pal_set_output_defaults_vyr_pafstatistics(output);
        words[0] = static_cast<int32_t>(enable_of(*run_kernel, tuning));
        return -1;
    }
    if (tuning->skip_horizontal_start % 4 != 0)
    {
        ka_log_write(0, "REZIR: ERROR: PAF ERROR: skip_horizontal_start not '%%'4!");
        ka_pal_set_output_defaults_vyr_pafstatistics(output);
        words[0] = static_cast<int32_t>(enable_of(*run_kernel, tuning));
        return -1;
    }
    // The size words are unsigned.
    const auto side = [](int32_t word, uint32_t lo) {
        return static_cast<int32_t>(std::clamp(static_cast<uint32_t>(word), lo, 16383u));
    };
    const int32_t width = side(run_kernel->metadata[0], 16);
    const int32_t height = side(run_kernel->metadata[1], 1);
    words[0] = static_cast<int32_t>(enable_of(*run_kernel, tuning));
    words[1] = width;
    words[2] = height;
    words[3] = tuning->skip_horizontal_start;
    words[4] = tuning->skip_vertical_start;
    ka_pal_paf_grid_compute(width, height, tuning->skip_horizontal_start, tuning->skip_vertical_start,
                            tuning->input_mode, grid_limits, &words[5], &words[6]);
    words[7] = 1;
    words[9] = 1;
    words[11] = tuning->min_shift;
    words[12] = tuning->shift_steps;
    words[13] = tuning->shift_step_size;
    words[14] = 2;
    words[15] = tuning->split_across_multiple_lines;
    ka_pal_paf_grid_clamp(width, tuning->pixels_per_line, tuning->input_mode, grid_limits, &words[16]);
    words[17] = tuning->input_mode;
    words[18] = tuning->input_bpp;
    words[19] = 10;
    return 0;
}

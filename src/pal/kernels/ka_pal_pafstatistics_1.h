// The phase-detection statistics record the three pafstatistics_1 kernels write, and the set-up two of them
// compute from their tuning, the output frame and the sensor's phase-detection layout.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_isp_vyr_run_kernels;
struct ka_pal_pafstatistics_1_input;

struct ka_pal_pafstatistics_1_params
{
    uint32_t enable;
    uint32_t frame_width;
    uint32_t frame_height;
    int32_t x_start;
    int32_t y_start;
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t accum_horizontal;
    uint32_t skip_horizontal;
    uint32_t accum_vertical;
    uint32_t skip_vertical;
    int32_t min_shift;
    uint32_t shift_steps;
    uint32_t shift_step_size;
    uint32_t paf_shifter;
    uint32_t split_across_multiple_lines;
    uint32_t pixels_per_line;
    uint32_t input_mode;
    uint32_t input_bpp;
    uint32_t control_word;
    uint32_t paf_blacklevel;
    uint32_t shading_coeff_l[192];
    uint32_t shading_coeff_r[192];
    uint32_t paf_abs_shifter;
};
static_assert(sizeof(ka_pal_pafstatistics_1_params) == 1624);
static_assert(offsetof(ka_pal_pafstatistics_1_params, shading_coeff_l) == 84);
static_assert(offsetof(ka_pal_pafstatistics_1_params, shading_coeff_r) == 852);
static_assert(offsetof(ka_pal_pafstatistics_1_params, paf_abs_shifter) == 1620);

namespace pal
{

// Every word of the record from the tuning, the history's output frame and, when given, the phase-detection
// layout (field 5) and colour-filter record (field 6). The caller has checked the run kernel, its history and
// the tuning.
void pafstatistics_1_compute(const ka_isp_vyr_run_kernels &run_kernel, const ka_pal_pafstatistics_1_input &input,
                             const void *pdaf_layout, const void *color_filter, ka_pal_pafstatistics_1_params *p);

} // namespace pal

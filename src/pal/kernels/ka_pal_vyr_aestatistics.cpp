// The vyr_aestatistics kernel: the legacy exposure statistics grid sized from the kernel's output, its window
// and the exposure algorithm's weight map spread over eight planes.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_run_info.h"

#include <algorithm>
#include <cstddef>

namespace
{

// Fills one statistics record in place, reading the caller's output pointer directly as the struct
// below. The grid comes first: calc_statistics_axis gives a block count and a log2 block size for
// each axis, and both the window ends and the weight planes are worked out from those stored
// values, so they have to follow it. Bad arguments return -1 before anything is written.
struct ka_pal_vyr_aestatistics_params
{
    uint32_t weights[8][96];
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t block_width_log2;
    uint32_t block_height_log2;
    uint32_t kernel_enable;
    uint32_t stats_enable;
    uint32_t x_start;
    uint32_t y_start;
    uint32_t x_end;
    uint32_t y_end;
    uint32_t sensor_mode;
    uint32_t aux[16];
};
// The record has a fixed byte layout: 8 x 96 weight words end at 3072, eleven single words follow
// up to 3116 and sixteen more end at 3180. Moving or adding a field stops the build here.
static_assert(offsetof(ka_pal_vyr_aestatistics_params, grid_width) == 3072);
static_assert(offsetof(ka_pal_vyr_aestatistics_params, aux) == 3116);
static_assert(sizeof(ka_pal_vyr_aestatistics_params) == 3180);

} // namespace

int32_t ka_pal_compute_vyr_aestatistics(const ka_isp_vyr_run_kernels *run_kernel, void *weight_grid, void *output)
{
    auto *params = static_cast<ka_pal_vyr_aestatistics_params *>(output);
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr || params == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: AE statistics: error in arguments!");
        return -1;
    }
    // A disabled kernel still gets its grid, window and weights; the switch is carried by this
    // word.
    params->kernel_enable = run_kernel->enable != 0 ? 1 : 0;
    const int32_t w = run_kernel->resolution_history->output_width;
    const int32_t h = run_kernel->resolution_history->output_height;
    ka_pal_block_utils::calc_statistics_axis(w, 8192, 20, 32, &params->grid_width, &params->block_width_log2);
    ka_pal_block_utils::calc_statistics_axis(h, 6144, 16, 24, &params->grid_height, &params->block_height_log2);

    params->sensor_mode = 1;
    params->stats_enable = 1;
    params->x_start = 0;
    // The end is inclusive: 32 blocks of 2^7 pixels give 4095.
    params->x_end = (params->grid_width << params->block_width_log2) - 1;
    if (static_cast<int64_t>(params->x_end) > w)
    {
        ka_log_write(0, "REZIR: ERROR: ERROR: x_end > input_frame_width!");
    }
    params->y_start = 0;
    params->y_end = (params->grid_height << params->block_height_log2) - 1;
    if (static_cast<int64_t>(params->y_end) > h)
    {
        ka_log_write(0, "REZIR: ERROR: ERROR: y_end > input_frame_height!");
    }
    // Six values are given and the other ten are zero.
    static constexpr uint32_t aux[16] = {0, 1, 0, 0, 2, 3};
    std::copy(std::begin(aux), std::end(aux), params->aux);

    ka_pal_block_utils::set_ae_weight_planes(static_cast<const ka_pal_ae_weight_grid *>(weight_grid),
                                             params->grid_width, static_cast<int32_t>(params->grid_height),
                                             params->weights);
    return 0;
}

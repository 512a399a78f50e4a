// hdrstats_1: the HDR statistics grid of 8 x 8 blocks, reduced by a power-of-two level chosen from the frame width
// and the cell count.
#include "cipr/ka_log.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>

namespace
{

// Field order is the output layout of 16 words. The grid sizes count reduced cells, the blocks
// sizes count 8 x 8 blocks before the reduction.
struct hdrstats_params
{
    uint32_t stats_enable[3];
    int32_t cfg_a;
    int32_t downscale_level;
    int32_t cfg_b;
    int32_t downscale_shift;
    int32_t cfg_c;
    int32_t cfg_d[2];
    int32_t grid_width;
    int32_t grid_height;
    int32_t blocks_width;
    int32_t blocks_height;
    int32_t width_16;
    int32_t height_16;
};
static_assert(sizeof(hdrstats_params) == 64);

} // namespace

int32_t ka_pal_compute_hdrstats_1(const ka_isp_vyr_run_kernels *run_kernel, void *output)
{
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: HDRStats ERROR: kernels are not available!");
        return -1;
    }
    // Sizes beyond any sensor are limited so that the sums below stay in range.
    const int32_t w = std::clamp(run_kernel->resolution_history->output_width, -65536, 65536);
    const int32_t h = std::clamp(run_kernel->resolution_history->output_height, -65536, 65536);
    // Rounds to the nearest whole block: a width of 1920 gives 240 blocks.
    const int32_t bw = (w + 4) >> 3;
    const int32_t bh = (h + 4) >> 3;
    int32_t level = 0;
    // The three width tests run from small to large and each overwrites the last, so the order
    // matters. A width of 1920 passes the first two and ends at level 2.
    if (bw > 80)
    {
        level = 1;
    }
    if (((w + 4) & ~15) > 1280)
    {
        level = 2;
    }
    if (((w + 4) & ~31) > 2560)
    {
        level = 3;
    }
    // Tall frames can pass the width tests and still have too many cells: 640 x 640 gives 80 x 80
    // = 6400, so the level rises to 1 and the grid becomes 40 x 40. The level is raised one step
    // at most.
    if ((bw >> level) * (bh >> level) > 4800)
    {
        level = std::min(level + 1, 3);
    }
    auto *p = static_cast<hdrstats_params *>(output);
    const uint32_t on = run_kernel->enable != 0 ? 1u : 0u;
    p->stats_enable[0] = p->stats_enable[1] = p->stats_enable[2] = on;
    p->cfg_a = 1;
    p->downscale_level = level;
    p->cfg_b = 27200;
    // Base-two logarithm of the blocks per cell: level 2 merges 4 x 4 = 16 blocks, a shift of 4.
    p->downscale_shift = 2 * level;
    p->cfg_c = 0;
    p->cfg_d[0] = p->cfg_d[1] = 1;
    p->grid_width = bw >> level;
    p->grid_height = bh >> level;
    p->blocks_width = bw;
    p->blocks_height = bh;
    // The size in units of 16 rounded up, plus one: 1920 gives 121.
    p->width_16 = (w + 31) >> 4;
    p->height_16 = (h + 31) >> 4;
    return 0;
}

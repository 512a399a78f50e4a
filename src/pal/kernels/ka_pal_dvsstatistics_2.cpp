// The dvsstatistics_2 kernel: the video-stabilisation grid with wider limits, and its own clamps.
#include "pal/kernels/ka_pal_vyr_dvsstatistics.h"

#include "pal/ka_pal_kernels.h"

namespace
{

// Runs the shared stabilisation-grid computation with this kernel's limits, then applies its
// clamps to the same output. The clamp step comes second because it works on what the grid step
// wrote, and the grid's result is what the caller gets.
constexpr ka_pal_dvs_grid_limits kLimits = {{1, 1, 1},    {1, 1, 1},      {22, 20, 17},
                                            {16, 16, 16}, {154, 120, 85}, {254, 128, 64}};
// The upper bounds of the first three rows repeat the third, fourth and sixth rows of kLimits, so
// a change to one table needs the same change in the other.
constexpr ka_pal_dvs_clamps kClamps = {{{1, 22}, {1, 20}, {1, 17}},
                                       {{1, 16}, {1, 16}, {1, 16}},
                                       {{16, 254}, {16, 128}, {16, 64}},
                                       {0, 4095},
                                       {3, 255},
                                       {5, 255}};

} // namespace

int32_t ka_pal_compute_dvsstatistics_2(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dvsstatistics_input *,
                                       void *output)
{
    const int32_t result = ka_pal_vyr_dvs_grid(run_kernel, output, kLimits);
    ka_pal_dvs_clamp(output, kClamps);
    return result;
}

// linearizationdg_dss: the identity ramp of the four 2 x 2 tables scaled by the digital gain.
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_linearization.h"

#include <limits>

// Scales one identity ramp by the digital gain and places it in four tables, leaving the other
// twelve unwritten. The tables are filled even when the bypass word is 1, as it is without a
// control or with a disabled run kernel.
int32_t ka_pal_compute_linearizationdg_dss(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gain_input *gain,
                                           const ka_pal_linearizationdg_dss_input *control, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *params = static_cast<ka_pal_linearization_dss_params *>(output);
    params->bypass = control != nullptr && (run_kernel == nullptr || run_kernel->enable != 0)
                         ? static_cast<uint32_t>(control->bypass)
                         : 1u;
    params->enable = 1;
    int32_t ramp[65];
    ka_pal_lin_identity65(ramp);
    // A missing gain or one below 1 counts as 1. Gain 2 takes knot 32 from 16384 to 32768, which
    // is then capped at 32767.
    const float g = gain != nullptr && gain->gain > 1.0f ? gain->gain : 1.0f;
    const ka_pal_lin_quad_table quad[4] = {{ramp, g}, {ramp, g}, {ramp, g}, {ramp, g}};
    ka_pal_lin_place_quad(params, quad, ka_pal_lin_rounding::nearest, std::numeric_limits<int32_t>::min(), 32767,
                          false);
    return 0;
}

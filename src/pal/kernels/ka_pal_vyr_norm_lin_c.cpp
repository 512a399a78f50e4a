// vyr_norm_lin_c: the vyr_norm_lin computation without a sensor decompanding record.
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_vyr_norm_lin_c(const ka_isp_vyr_run_kernels *run_kernel,
                                      const ka_pal_vyr_norm_lin_c_input *control, void *color_filter, void *output)
{
    // The three instances' controls share one layout.
    return ka_pal_compute_vyr_norm_lin(run_kernel, reinterpret_cast<const ka_pal_vyr_norm_lin_input *>(control),
                                       color_filter, nullptr, output);
}

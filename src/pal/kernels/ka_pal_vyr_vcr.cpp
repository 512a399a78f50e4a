// The vyr_vcr kernel: its bypass.
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_geometry.h"

int32_t ka_pal_compute_vyr_vcr(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_vcr_input *input,
                               void *output)
{
    const int32_t words[1] = {input != nullptr ? input->bypass : 0};
    return ka_pal_vyr_geometry_compute(ka_pal_vyr_geometry_kernel::vcr, run_kernel, words, input != nullptr ? 1 : 0,
                                       output);
}

// The vyr_paddingsupport kernel: the cropped size to pad and the padding switch and value.
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_geometry.h"

int32_t ka_pal_compute_vyr_paddingsupport(const ka_isp_vyr_run_kernels *run_kernel,
                                          const ka_pal_vyr_paddingsupport_input *input, void *output)
{
    const int32_t words[2] = {input != nullptr ? input->bypass : 0, input != nullptr ? input->padval : 0};
    return ka_pal_vyr_geometry_compute(ka_pal_vyr_geometry_kernel::paddingsupport, run_kernel, words,
                                       input != nullptr ? 2 : 0, output);
}

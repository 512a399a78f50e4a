// The vyr_vcr2 kernel: the colour-range offsets and levels of its mode.
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_geometry.h"

int32_t ka_pal_compute_vyr_vcr2(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_vcr2_input *input,
                                void *output)
{
    const int32_t words[2] = {input != nullptr ? input->enable : 0, input != nullptr ? input->mode : 0};
    return ka_pal_vyr_geometry_compute(ka_pal_vyr_geometry_kernel::vcr2, run_kernel, words, input != nullptr ? 2 : 0,
                                       output);
}

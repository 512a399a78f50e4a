// The vyr_pixelformatter kernel: the crop split into its odd and even parts, the cropped size, bypass and
// padding value.
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_geometry.h"

int32_t ka_pal_compute_vyr_pixelformatter(const ka_isp_vyr_run_kernels *run_kernel,
                                          const ka_pal_pixelformatter_input *input, void *output)
{
    const int32_t words[2] = {input != nullptr ? input->bypass : 0, input != nullptr ? input->padval : 0};
    return ka_pal_vyr_geometry_compute(ka_pal_vyr_geometry_kernel::pixelformatter, run_kernel, words,
                                       input != nullptr ? 2 : 0, output);
}

// The vyr_gridbaseob_b kernel: the same record as vyr_gridbaseob.
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_vyr_gridbaseob_b(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_black_level_input *input,
                                        void *output)
{
    return ka_pal_compute_vyr_gridbaseob(run_kernel, input, output);
}

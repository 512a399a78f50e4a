// The rgbs_statistics_1_0 kernel: a fixed RGBS statistics set-up, the same every frame.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_rgbs_statistics_1_0(const ka_isp_vyr_run_kernels *, void *output)
{
    ka_pal_set_output_defaults_rgbs_statistics_1_0(output);
    return 0;
}

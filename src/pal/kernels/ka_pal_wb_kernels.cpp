// The plain white-balance rows: the shared white-balance record from the 3A gains (vyr_wb_stills) or from the
// colour-correction copy of them (wb_sis).
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_legacy_bodies.h"

int32_t ka_pal_compute_vyr_wb_stills(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *gains,
                                     void *output)
{
    return ka_pal_vyr_wb_compute_common(run_kernel, gains, output);
}

int32_t ka_pal_compute_wb_sis(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_ccm_input *gains,
                              void *output)
{
    if (gains == nullptr)
    {
        return -1;
    }
    const ka_pal_wb_gains_input same{gains->gr, gains->r, gains->b, gains->gb};
    return ka_pal_vyr_wb_compute_common(run_kernel, &same, output);
}

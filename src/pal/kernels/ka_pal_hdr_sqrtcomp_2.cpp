// hdr_sqrtcomp_2: the on/off word of the square-root companding stage.
#include "cipr/ka_log.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

// The word written is a bypass flag: 0 when both the run kernel and SQRTcomp_enable are non-zero,
// else 1. On a null argument nothing is written and the result is -1.
int32_t ka_pal_compute_hdr_sqrtcomp_2(const ka_isp_vyr_run_kernels *run_kernel,
                                      const ka_pal_hdr_sqrtcomp_2_input *control, void *output)
{
    if (run_kernel == nullptr || control == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: HDR_SQRTComp_2 ERROR: Necessary input not provided!");
        return -1;
    }
    *static_cast<uint32_t *>(output) = run_kernel->enable != 0 && control->SQRTcomp_enable != 0 ? 0u : 1u;
    return 0;
}

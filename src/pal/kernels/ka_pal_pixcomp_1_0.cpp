// pixcomp_1_0 computes nothing: its record is the default compression curve, or the disabled-state words when
// the run kernel switches it off.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_pixcomp_1_0(const ka_isp_vyr_run_kernels *run_kernel, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: pixcomp_1_0: no valid output pointer.");
        return -1;
    }
    ka_pal_set_output_defaults_pixcomp_1_0(output);
    if (run_kernel != nullptr && run_kernel->enable == 0)
    {
        ka_pal_set_output_disabled_pixcomp_1_0(output);
    }
    return 0;
}

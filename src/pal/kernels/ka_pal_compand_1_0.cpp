// compand_1_0 computes nothing: its record is the fixed 12-segment compression curve, or all zeros for a
// disabled instance whose enable input is present.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_compand_1_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_compand_input *enable,
                                   void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: compand_1_0: no valid output pointer.");
        return -1;
    }
    ka_pal_set_output_defaults_compand_1_0(output);
    if (run_kernel != nullptr && enable != nullptr && run_kernel->enable == 0)
    {
        ka_pal_set_output_disabled_compand_1_0(output);
    }
    return 0;
}

// ds_dynamic: marks the dynamic downscaler's record as present; neither the run kernel nor the input is read.
#include "cipr/ka_log.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_ds_dynamic(const ka_isp_vyr_run_kernels *, const ka_pal_ds_dynamic_input *, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: ds_dynamic: no valid output pointer.");
        return -1;
    }
    static_cast<uint32_t *>(output)[0] = 1; // ds_enable
    return 0;
}

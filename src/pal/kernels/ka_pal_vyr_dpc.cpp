// The vyr_dpc kernel entry: the legacy record, with the block's legacy range.
#include "cipr/ka_log.h"
#include "pal/ka_pal_dpc_legacy.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_vyr_dpc(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_dpc_input *input,
                               void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: DPC ERROR: output ptr is not valid!");
        return -1;
    }
    return ka_pal_dpc_compute(1, run_kernel, input, output);
}

// comp_spliter: the split is always on, whatever the run kernel says.
#include "cipr/ka_log.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_comp_spliter(const ka_isp_vyr_run_kernels *, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: comp_spliter: no valid output pointer.");
        return -1;
    }
    static_cast<uint32_t *>(output)[0] = 1; // split_enable
    return 0;
}

// vyr_convert16sto8u: one fixed configuration word, 0; the second word is not written.
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_vyr_convert16sto8u(const ka_isp_vyr_run_kernels *, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    static_cast<uint32_t *>(output)[0] = 0;
    return 0;
}

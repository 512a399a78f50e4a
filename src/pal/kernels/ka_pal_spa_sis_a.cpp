// The spa_sis_a kernel: the fixed words of the statistics scaler's companion block.
#include "pal/ka_pal_kernels.h"

#include <cstring>

int32_t ka_pal_compute_spa_sis_a(const ka_isp_vyr_run_kernels *, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    // Seven words; the record's last four bytes are not this kernel's.
    static constexpr uint32_t kWords[7] = {16, 14, 14, 0, 0, 0, 0};
    std::memcpy(output, kWords, sizeof kWords);
    return 0;
}

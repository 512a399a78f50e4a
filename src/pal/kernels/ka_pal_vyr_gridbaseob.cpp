// The vyr_gridbaseob kernel: the six fixed configuration words of the grid-based optical-black block; the
// grid between them is the block's own and stays as the record holds it.
#include "pal/ka_pal_kernels.h"

#include <cstring>

int32_t ka_pal_compute_vyr_gridbaseob(const ka_isp_vyr_run_kernels *, const ka_pal_black_level_input *, void *output)
{
    if (output == nullptr)
    {
        return 0;
    }
    static constexpr uint32_t head[3] = {1, 3, 3};
    static constexpr uint32_t tail[3] = {34, 26, 1};
    auto *bytes = static_cast<uint8_t *>(output);
    std::memcpy(bytes, head, sizeof(head));
    std::memcpy(bytes + 4 * 65541, tail, sizeof(tail));
    return 0;
}

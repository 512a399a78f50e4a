// The vyr_csc_yuv2rgb kernel: a fixed YUV-to-RGB conversion record (shift word, the three offsets, the 3 x 3
// matrix row by row); the tuning is not read.
#include "pal/ka_pal_kernels.h"

#include <cstring>

int32_t ka_pal_compute_vyr_csc_yuv2rgb(const ka_isp_vyr_run_kernels *, const ka_pal_vyr_csc_yuv2rgb_input *,
                                       void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    static constexpr int32_t words[13] = {10, 16, 128, 128, 1164, 0, 1596, 1164, -391, -813, 1164, 2017, 0};
    std::memcpy(output, words, sizeof(words));
    return 0;
}

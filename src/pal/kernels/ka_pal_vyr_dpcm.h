// The DPCM codec record the decoder and encoder kernels write alike.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>

// The fixed codec words and table, then the bypass: set by a disabled run kernel, else by the tuning's switch.
inline int32_t ka_pal_vyr_dpcm_compute(const ka_isp_vyr_run_kernels *run_kernel, const int32_t *bypass, void *output)
{
    if (output == nullptr)
    {
        return 0;
    }
    ka_pal_set_output_defaults_vyr_dpcm_decode(output);
    const uint32_t word =
        (run_kernel != nullptr && run_kernel->enable == 0) || (bypass != nullptr && *bypass != 0) ? 1 : 0;
    std::memcpy(static_cast<uint8_t *>(output) + 4, &word, sizeof(word));
    return 0;
}

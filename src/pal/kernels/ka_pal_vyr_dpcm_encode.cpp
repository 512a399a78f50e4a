// The vyr_dpcm_encode kernel: the codec's fixed configuration, the one table the decoder and encoder share, and
// its bypass.
#include "pal/kernels/ka_pal_vyr_dpcm.h"

int32_t ka_pal_compute_vyr_dpcm_encode(const ka_isp_vyr_run_kernels *run_kernel,
                                       const ka_pal_vyr_dpcm_encode_input *input, void *output)
{
    return ka_pal_vyr_dpcm_compute(run_kernel, input != nullptr ? &input->bypass : nullptr, output);
}

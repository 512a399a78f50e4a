// The three stream-to-memory writers: one computation over their own inputs, copying the bypass switch and the
// top crop of the instance's resolution record.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <cstdint>

namespace
{

int32_t stream2mmio(const ka_isp_vyr_run_kernels *run_kernel, const int32_t *bypass, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *words = static_cast<uint32_t *>(output);
    if (run_kernel != nullptr && run_kernel->resolution_info != nullptr)
    {
        words[1] = static_cast<uint32_t>(run_kernel->resolution_info->input_crop.top);
    }
    // The layer core always hands the writer its input; without one the input's default (0) stands in.
    words[0] = static_cast<uint32_t>(bypass != nullptr ? *bypass : 0);
    return 0;
}

} // namespace

KA_PAL_BYPASS_FAMILY_ENTRY(stream2mmio, stream2mmio)
KA_PAL_BYPASS_FAMILY_ENTRY(stream2mmio_b, stream2mmio)
KA_PAL_BYPASS_FAMILY_ENTRY(stream2mmio_c, stream2mmio)

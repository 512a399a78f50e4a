// vertical_padding_1_0: the rows to pad above and below are the negative vertical crops of the run kernel. The
// descriptor's enable is not consulted and the tuning input is not read.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <cstdint>

namespace
{

// -crop for a negative crop, else 0; the most negative crop saturates instead of overflowing.
int32_t pad_rows(int32_t crop)
{
    if (crop >= 0)
    {
        return 0;
    }
    return crop == INT32_MIN ? INT32_MAX : -crop;
}

} // namespace

int32_t ka_pal_compute_vertical_padding_1_0(const ka_isp_vyr_run_kernels *run_kernel,
                                            const ka_pal_vertical_padding_1_0_input *, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *words = static_cast<int32_t *>(output);
    const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
    words[0] = res != nullptr ? pad_rows(res->input_crop.top) : 0;
    words[1] = res != nullptr ? pad_rows(res->input_crop.bottom) : 0;
    return 0;
}

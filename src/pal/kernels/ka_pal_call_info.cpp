// call_info: the caller's call information (a two-word timestamp) heads every parameter buffer; the next run
// compares it with its own to measure the time between runs. The run kernel is not read.
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>

int32_t ka_pal_compute_call_info(const ka_isp_vyr_run_kernels *, const ka_pal_call_info_input *input, void *output)
{
    constexpr size_t bytes = sizeof(input->timestamp);
    static_assert(bytes == 8);
    if (output == nullptr)
    {
        return 0;
    }
    if (input != nullptr)
    {
        std::memcpy(output, input->timestamp, bytes);
    }
    else
    {
        std::memset(output, 0, bytes);
    }
    return 0;
}

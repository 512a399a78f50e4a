// The sc_ylpf kernel: the fixed set-up of the luma low-pass filter, bypassed only for a disabled run kernel.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>

namespace
{
struct ka_pal_sc_ylpf_params
{
    uint32_t bypass;
    uint32_t coeffs_a[4];
    uint32_t coeffs_b[4];
    uint32_t norm;
};
static_assert(sizeof(ka_pal_sc_ylpf_params) == 40);
} // namespace

int32_t ka_pal_compute_sc_ylpf(const ka_isp_vyr_run_kernels *run_kernel, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    const ka_pal_sc_ylpf_params p = {
        run_kernel != nullptr && run_kernel->enable == 0 ? 1u : 0u, {0, 1, 1, 0}, {0, 1, 1, 0}, 2};
    std::memcpy(output, &p, sizeof p);
    return 0;
}

// The three-tap smoothing kernel: centre and side weights of a Gaussian of tunable width, and the
// normalisation shift.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>

namespace
{

struct ka_pal_exy_params
{
    uint32_t bypass;
    uint32_t center_weight;
    uint32_t side_weight_x2;
    uint32_t ns_shift;
};
static_assert(sizeof(ka_pal_exy_params) == 16);

} // namespace

int32_t ka_pal_compute_exy(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_exy_input *tuning, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *p = static_cast<ka_pal_exy_params *>(output);
    if (tuning == nullptr)
    {
        p->bypass = 1;
        return 0;
    }
    // A disabled kernel stays bypassed whatever the tuning says; without a descriptor the tuning decides.
    const bool disabled = run_kernel != nullptr && run_kernel->enable == 0;
    p->bypass = disabled || tuning->bypass != 0 ? 1 : 0;
    p->ns_shift = static_cast<uint32_t>(tuning->NS_shift);
    const double s = std::clamp(tuning->sigma, 1, 100) / 100.0;
    const double e = std::exp(-1.0 / ((s + s) * s));
    const double c = std::exp(0.0 / ((s + s) * s));
    const double sum = ((e + 0.0) + c) + e;
    p->center_weight = ka_pal_trunc_to<uint32_t>(std::min(c / sum * 32768.0, 32767.0), 0u, 32767u);
    p->side_weight_x2 = std::min(2 * ka_pal_trunc_to<uint32_t>(e / sum * 32768.0, 0u, 32767u), 32767u);
    return 0;
}

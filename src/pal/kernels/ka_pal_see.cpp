// The see and see2 kernels: see's gain curve is a Gaussian bump over the edge strength lifted by a floor; see2
// programs the neutral set-up whatever its tuning says.
#include "pal/kernels/ka_pal_see.h"

#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>

namespace
{

// Entry i of the curve, truncated into 0..32767; the 0 / 0 of a zero width at the bump's centre gives 0.
int32_t curve_entry(const ka_pal_see_input &in, int i)
{
    const double sigma = in.alpha_width / 256.0;
    const double b = in.alpha_bias / 256.0;
    const double g = in.alpha / 256.0 * 4.0;
    const double mu = in.alpha_shift / 256.0;
    const double x = i / 63.0 - mu;
    const double v = (std::exp(-(x * x) / (2.0 * sigma * sigma)) * (1.0 - b) + b) * g * 8192.0;
    if (!(v > 0.0))
    {
        return 0;
    }
    return static_cast<int32_t>(std::min(v, 32767.0));
}

} // namespace

int32_t ka_pal_compute_see(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_see_input *input, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *p = static_cast<ka_pal_see_params *>(output);
    std::fill_n(p->alpha_curve, 64, 0);
    if (input == nullptr || run_kernel == nullptr)
    {
        return 0;
    }
    if (input->bypass == 0 && run_kernel->enable != 0)
    {
        for (int i = 0; i < 64; ++i)
        {
            p->alpha_curve[i] = curve_entry(*input, i);
        }
    }
    p->edge_max = input->edge_max;
    p->edge_thres = input->edge_thres;
    return 0;
}

int32_t ka_pal_compute_see2(const ka_isp_vyr_run_kernels *, const ka_pal_see2_input *, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *p = static_cast<ka_pal_see_params *>(output);
    std::fill_n(p->alpha_curve, 64, 0);
    p->edge_max = 14;
    p->edge_thres = 2;
    return 0;
}

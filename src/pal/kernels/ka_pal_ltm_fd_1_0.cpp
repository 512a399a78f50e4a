// The LTM curve kernel class: the tuning's three power-threshold curves and normalisation curve, the fixed base
// curve and the tone-map curve derived every frame as the contrast-curve kernel derives its own. It has no default
// record: missing inputs or a disabled kernel change only the enable and resolution words.
#include "pal/kernels/ka_pal_ltm_curves.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cstring>

namespace pal
{

class ka_pal_ltm_fd_1_0_output : public PalOutput<ka_pal_ltm_fd_1_0_params>
{
};

class PalKernel_ltm_fd_1_0
    : public PalClassKernel<PalKernel_ltm_fd_1_0, ka_pal_ltm_fd_1_0_output, ka_pal_kernel_of("ltm_fd_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_ltm_fd_1_0::ka_pac_compute_ltm_fd_1_0_stream_constant, nullptr},
            {&PalKernel_ltm_fd_1_0::perFrame, &PalKernel_ltm_fd_1_0::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_ltm_fd_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                      const ka_pal_ltm_fd_1_0_input *tuning,
                                                      const ka_pal_gamma_tone_map_input *, PalOutputObject *output)
    {
        ka_pal_ltm_fd_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        ka_pal_ltm_stream_words(*run_kernel, *tuning, p);
        return 0;
    }

    int32_t perFrame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_ltm_fd_1_0_input *tuning,
                     const ka_pal_gamma_tone_map_input *gamma, PalOutputObject *output)
    {
        ka_pal_ltm_fd_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        // Words 1 ... 132 are the tuning's words 3 ... 134 (powers and the three threshold curves), words
        // 221 ... 263 its normalisation curve.
        std::memcpy(&p->LTM_Power_4, &tuning->LTM_Power_4, 132 * 4);
        std::memcpy(&p->cu_norm, &tuning->cu_norm_x, 43 * 4);
        ka_pal_ltm_tone_curve(gamma, tuning->cu_norm_x, tuning->cu_norm_y, tuning->cu_norm_slopes, &p->cu_tm);
        return 0;
    }

  private:
    static bool ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_ltm_fd_1_0_input *tuning,
                      PalOutputObject *output, ka_pal_ltm_fd_1_0_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return false;
        }
        if (run_kernel == nullptr || tuning == nullptr)
        {
            (*p)->enable = 0;
            return false;
        }
        if (run_kernel->enable == 0)
        {
            ka_pal_ltm_resolution(*run_kernel, *p);
            (*p)->enable = 0;
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(ltm_fd_1_0, pal::PalKernel_ltm_fd_1_0, pal::ka_pal_ltm_fd_1_0_output)

// The gltm_2_0 kernel class: the tuning's gain table once per stream and the YUV-to-RGB matrix every frame.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_glu.h"

namespace pal
{

class ka_pal_gltm_2_0_output : public PalOutput<ka_pal_gltm_params>
{
};

class PalKernel_gltm_2_0
    : public PalClassKernel<PalKernel_gltm_2_0, ka_pal_gltm_2_0_output, ka_pal_kernel_of("gltm_2_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_gltm_2_0::ka_pac_compute_gltm_2_0_stream_constant, nullptr},
            {&PalKernel_gltm_2_0::matrix, &PalKernel_gltm_2_0::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_gltm_2_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                    const ka_pal_gltm_2_0_input *tuning,
                                                    const ka_pal_luma_coefs_input *luma,
                                                    const ka_pal_ccm_gains_input *ccm, const ka_pal_wb_gains_input *wb,
                                                    PalOutputObject *output)
    {
        ka_pal_gltm_params *p = nullptr;
        if (!ready(run_kernel, tuning, luma, ccm, wb, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        p->glim_enable = static_cast<uint32_t>(tuning->gltm_enable);
        ka_pal_glu_copy(*tuning, &p->table);
        return 0;
    }

    int32_t matrix(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gltm_2_0_input *tuning,
                   const ka_pal_luma_coefs_input *luma, const ka_pal_ccm_gains_input *ccm,
                   const ka_pal_wb_gains_input *wb, PalOutputObject *output)
    {
        ka_pal_gltm_params *p = nullptr;
        if (!ready(run_kernel, tuning, luma, ccm, wb, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        ka_pal_gltm_yuv2rgb(*luma, *ccm, *wb, p->yuv2rgb);
        return 0;
    }

  private:
    // False when the entry has nothing to compute: no payload (p stays null), or an input missing or the kernel
    // disabled (only the enable word cleared).
    static bool ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gltm_2_0_input *tuning,
                      const ka_pal_luma_coefs_input *luma, const ka_pal_ccm_gains_input *ccm,
                      const ka_pal_wb_gains_input *wb, PalOutputObject *output, ka_pal_gltm_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return false;
        }
        if (run_kernel == nullptr || tuning == nullptr || luma == nullptr || ccm == nullptr || wb == nullptr ||
            run_kernel->enable == 0)
        {
            (*p)->glim_enable = 0;
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(gltm_2_0, pal::PalKernel_gltm_2_0, pal::ka_pal_gltm_2_0_output)

// The tnr7_ims_1_0 kernel class: the IMS update controls, curves and out-of-bounds mask with the mbd controls.
#include "pal/kernels/ka_pal_tnr7_ims.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

namespace pal
{

class ka_pal_tnr7_ims_1_0_output : public PalOutput<ka_pal_tnr7_ims_1_0_params>
{
};

class PalKernel_tnr7_ims_1_0
    : public PalClassKernel<PalKernel_tnr7_ims_1_0, ka_pal_tnr7_ims_1_0_output, ka_pal_kernel_of("tnr7_ims_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_tnr7_ims_1_0::entryA, nullptr},
            {&PalKernel_tnr7_ims_1_0::entryB, &PalKernel_tnr7_ims_1_0::alwaysChanged},
        }};
    }

    int32_t entryA(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_ims_1_0_input *in,
                   PalOutputObject *output)
    {
        ka_pal_tnr7_ims_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (off(run_kernel, in, p))
        {
            return 0;
        }
        ka_pal_tnr7_ims_write_a(p->common, *in);
        p->common.enable = in->enable;
        p->gpu_mode = in->gpu_mode;
        p->mbd_enable = in->mbd_enable;
        p->mbd_gradient_percentile = in->mbd_gradient_percentile;
        p->mbd_gradient_thr_update = in->mbd_gradient_thr_update;
        p->mbd_gradient_thr_user = in->mbd_gradient_thr_user;
        p->mbd_mag_alpha_limit = in->mbd_mag_alpha_limit;
        p->mbd_mag_alpha_power = in->mbd_mag_alpha_power;
        p->mbd_safe_pixel_thr = in->mbd_safe_pixel_thr;
        p->mbd_sensitivity = in->mbd_sensitivity;
        p->mbd_stationary_mag_offset = in->mbd_stationary_mag_offset;
        p->mbd_stationary_mag_slope = in->mbd_stationary_mag_slope;
        p->mbd_threshold_slope = in->mbd_threshold_slope;
        return 0;
    }

    int32_t entryB(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_ims_1_0_input *in,
                   PalOutputObject *output)
    {
        ka_pal_tnr7_ims_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (off(run_kernel, in, p))
        {
            return 0;
        }
        ka_pal_tnr7_ims_write_b(p->common, *in);
        p->mbd_global_mag = in->mbd_global_mag;
        p->mbd_gradient_threshold = in->mbd_gradient_threshold;
        return 0;
    }

  private:
    // Missing parameters or a disabled block clear the enable only; the rest keeps the previous frame's values.
    static bool off(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_ims_1_0_input *in,
                    ka_pal_tnr7_ims_1_0_params *p)
    {
        if (run_kernel == nullptr || in == nullptr || run_kernel->enable == 0)
        {
            p->common.enable = 0;
            return true;
        }
        return false;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tnr7_ims_1_0, pal::PalKernel_tnr7_ims_1_0, pal::ka_pal_tnr7_ims_1_0_output)

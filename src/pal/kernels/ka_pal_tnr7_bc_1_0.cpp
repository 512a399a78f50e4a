// The tnr7_bc_1_0 kernel class: the BC coefficients and global protection, with do_update following the IMS
// tuning's update limit. Word 19 belongs to a later version and is never written here.
#include "pal/kernels/ka_pal_tnr7_bc.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

namespace pal
{

class ka_pal_tnr7_bc_1_0_output : public PalOutput<ka_pal_tnr7_bc_1_0_params>
{
};

class PalKernel_tnr7_bc_1_0
    : public PalClassKernel<PalKernel_tnr7_bc_1_0, ka_pal_tnr7_bc_1_0_output, ka_pal_kernel_of("tnr7_bc_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_tnr7_bc_1_0::entryA, nullptr},
            {&PalKernel_tnr7_bc_1_0::entryB, &PalKernel_tnr7_bc_1_0::alwaysChanged},
        }};
    }

    int32_t entryA(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_bc_1_0_input *own,
                   const ka_pal_tnr7_ims_1_0_input *ims, PalOutputObject *output)
    {
        ka_pal_tnr7_bc_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (!runs(run_kernel, own, ims, p))
        {
            return 0;
        }
        ka_pal_tnr7_bc_write_a(p, *own, *ims);
        return 0;
    }

    int32_t entryB(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_bc_1_0_input *own,
                   const ka_pal_tnr7_ims_1_0_input *ims, PalOutputObject *output)
    {
        ka_pal_tnr7_bc_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (!runs(run_kernel, own, ims, p))
        {
            return 0;
        }
        ka_pal_tnr7_bc_write_b(p, *own);
        return 0;
    }

  private:
    // Missing parameters write the defaults, a disabled block clears gpu_mode only.
    static bool runs(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_bc_1_0_input *own,
                     const ka_pal_tnr7_ims_1_0_input *ims, ka_pal_tnr7_bc_1_0_params *p)
    {
        if (run_kernel == nullptr || own == nullptr || ims == nullptr)
        {
            ka_pal_tnr7_bc_write_defaults(p, false);
            return false;
        }
        if (run_kernel->enable == 0)
        {
            p->gpu_mode = 0;
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tnr7_bc_1_0, pal::PalKernel_tnr7_bc_1_0, pal::ka_pal_tnr7_bc_1_0_output)

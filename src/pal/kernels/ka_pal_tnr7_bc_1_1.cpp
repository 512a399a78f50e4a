// The tnr7_bc_1_1 kernel class: the BC coefficients and global protection with the reciprocal of the history
// frame's pixel count.
#include "pal/kernels/ka_pal_tnr7_bc.h"

#include "cipr/ka_log.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

namespace pal
{

class ka_pal_tnr7_bc_1_1_output : public PalOutput<ka_pal_tnr7_bc_1_1_params>
{
};

} // namespace pal

class PalKernel_tnr7_bc_1_1
    : public pal::PalClassKernel<PalKernel_tnr7_bc_1_1, pal::ka_pal_tnr7_bc_1_1_output, ka_pal_kernel_of("tnr7_bc_1_1")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_tnr7_bc_1_1::entryA, nullptr},
            {&PalKernel_tnr7_bc_1_1::entryB, &PalKernel_tnr7_bc_1_1::alwaysChanged},
        }};
    }

    int32_t entryA(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_bc_1_1_input *own,
                   const ka_pal_tnr7_ims_1_1_input *ims, pal::PalOutputObject *output)
    {
        ka_pal_tnr7_bc_1_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (run_kernel != nullptr && own != nullptr && ims != nullptr && run_kernel->enable != 0 &&
            run_kernel->resolution_history == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: tnr7_bc_1_1: no resolution history, the record keeps its defaults.");
        }
        if (!runs(run_kernel, own, ims, p))
        {
            return 0;
        }
        ka_pal_tnr7_bc_write_a(p, *own, *ims);
        p->global_protection_inv_num_pixels = ka_pal_tnr7_bc_inv_num_pixels(*run_kernel->resolution_history);
        return 0;
    }

    int32_t entryB(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_bc_1_1_input *own,
                   const ka_pal_tnr7_ims_1_1_input *ims, pal::PalOutputObject *output)
    {
        ka_pal_tnr7_bc_1_1_params *p = payloadOf(output);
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
    // Missing parameters, or an enabled block without its history frame, write the defaults; a disabled block
    // clears gpu_mode only.
    static bool runs(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_bc_1_1_input *own,
                     const ka_pal_tnr7_ims_1_1_input *ims, ka_pal_tnr7_bc_1_1_params *p)
    {
        if (run_kernel == nullptr || own == nullptr || ims == nullptr ||
            (run_kernel->enable != 0 && run_kernel->resolution_history == nullptr))
        {
            ka_pal_tnr7_bc_write_defaults(p, true);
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

KA_PAL_CLASS_KERNEL(tnr7_bc_1_1, PalKernel_tnr7_bc_1_1, pal::ka_pal_tnr7_bc_1_1_output)

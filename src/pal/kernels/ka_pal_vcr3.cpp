// The vcr3 kernel class: the block's enable word follows the run kernel; without one (the compute-all pass) the
// block is enabled.
#include "pal/kernels/ka_pal_vcr_3_1.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

namespace pal
{
class ka_pal_vcr3_output : public PalOutput<ka_pal_vcr3_params>
{
};
} // namespace pal

class PalKernel_vcr3 : public pal::PalClassKernel<PalKernel_vcr3, pal::ka_pal_vcr3_output, ka_pal_kernel_of("vcr3")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_vcr3::enableWord, nullptr},
            {&PalKernel_vcr3::enableWord, &PalKernel_vcr3::alwaysChanged},
        }};
    }

    int32_t enableWord(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vcr3_input *input,
                       pal::PalOutputObject *output)
    {
        ka_pal_vcr3_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        p->enable = run_kernel == nullptr || input == nullptr || run_kernel->enable != 0 ? 1 : 0;
        p->reserved = 0;
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(vcr3, PalKernel_vcr3, pal::ka_pal_vcr3_output)

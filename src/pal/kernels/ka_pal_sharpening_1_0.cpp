// The sharpening_1_0 kernel class: the block is always programmed with a zero control word.
#include "pal/kernels/ka_pal_vcr_3_1.h"

#include "pal/ka_pal_class_kernel.h"

namespace pal
{
class ka_pal_sharpening_1_0_output : public PalOutput<ka_pal_sharpening_1_0_params>
{
};
} // namespace pal

class PalKernel_sharpening_1_0 : public pal::PalClassKernel<PalKernel_sharpening_1_0, pal::ka_pal_sharpening_1_0_output,
                                                            ka_pal_kernel_of("sharpening_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_sharpening_1_0::control, nullptr},
            {&PalKernel_sharpening_1_0::control, &PalKernel_sharpening_1_0::alwaysChanged},
        }};
    }

    int32_t control(const ka_isp_vyr_run_kernels *, pal::PalOutputObject *output)
    {
        ka_pal_sharpening_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        p->sharpening_control = 0;
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(sharpening_1_0, PalKernel_sharpening_1_0, pal::ka_pal_sharpening_1_0_output)

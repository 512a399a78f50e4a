// The sie_vcsc1_1 kernel class: the fixed RGB-to-YUV conversion with its chroma filter, or the bypass matrix
// when the block is disabled; both records are constant images.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

namespace pal
{
class ka_pal_sie_vcsc1_1_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("sie_vcsc1_1")>>
{
};
} // namespace pal

class PalKernel_sie_vcsc1_1
    : public pal::PalClassKernel<PalKernel_sie_vcsc1_1, pal::ka_pal_sie_vcsc1_1_output, ka_pal_kernel_of("sie_vcsc1_1")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_sie_vcsc1_1::compute, nullptr},
            {&PalKernel_sie_vcsc1_1::compute, &PalKernel_sie_vcsc1_1::alwaysChanged},
        }};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sie_vcsc1_1_input *input,
                    pal::PalOutputObject *output)
    {
        auto *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // The input is required but not read: the record does not depend on it.
        if (run_kernel != nullptr && input != nullptr && run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_sie_vcsc1_1(p);
        }
        else
        {
            ka_pal_set_output_defaults_sie_vcsc1_1(p);
        }
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(sie_vcsc1_1, PalKernel_sie_vcsc1_1, pal::ka_pal_sie_vcsc1_1_output)

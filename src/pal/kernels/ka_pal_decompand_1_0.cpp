// The decompand_1_0 kernel class: no steps of its own; its entry writes the fixed 12-segment expansion curve, or
// all zeros for a disabled instance whose enable input is present.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"

namespace pal
{
class ka_pal_decompand_1_0_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("decompand_1_0")>>
{
};
} // namespace pal

class PalKernel_decompand_1_0 : public pal::PalClassKernel<PalKernel_decompand_1_0, pal::ka_pal_decompand_1_0_output,
                                                           ka_pal_kernel_of("decompand_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{};
    }

    // 1: the curve (descriptor or enable input missing); 2: zeros (both present, disabled); 0: both present and
    // enabled, the curve follows.
    static int32_t check(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_decompand_input *enable, void *payload)
    {
        if (run_kernel == nullptr || enable == nullptr)
        {
            ka_pal_set_output_defaults_decompand_1_0(payload);
            return 1;
        }
        if (run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_decompand_1_0(payload);
            return 2;
        }
        return 0;
    }
};

int32_t ka_pal_compute_decompand_1_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_decompand_input *enable,
                                     void *output_payload)
{
    pal::ka_pal_decompand_1_0_output output;
    PalKernel_decompand_1_0 kernel;
    if (output_payload == nullptr)
    {
        PalKernel_decompand_1_0::logNoOutput();
        return -1;
    }
    output.payload = output_payload;
    for (int pass = 0; pass < 2; ++pass)
    {
        if (PalKernel_decompand_1_0::check(run_kernel, enable, output_payload) == 0)
        {
            ka_pal_set_output_defaults_decompand_1_0(output_payload);
        }
    }
    return 0;
}

void ka_pal_class_visit_decompand_1_0(pal::PalClassVisitor visitor, void *user)
{
    pal::ka_pal_decompand_1_0_output output;
    PalKernel_decompand_1_0 kernel;
    visitor(kernel, output, user);
}

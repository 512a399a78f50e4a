// The pafstatistics_1_2 kernel class: a fixed phase-detection statistics record, or the disabled one. Its
// second step repeats the first every frame.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_pafstatistics_1.h"

namespace pal
{
// Both table steps run one method, which picks between two ready-made records and computes nothing
// itself. The tuning, layout and colour filter matter only by being present; the sole value read
// from the inputs is the run kernel's enable word.
class ka_pal_pafstatistics_1_2_output : public PalOutput<ka_pal_pafstatistics_1_params>
{
};
} // namespace pal

class PalKernel_pafstatistics_1_2
    : public pal::PalClassKernel<PalKernel_pafstatistics_1_2, pal::ka_pal_pafstatistics_1_2_output,
                                 ka_pal_kernel_of("pafstatistics_1_2")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_pafstatistics_1_2::fixedSet, nullptr},
                      {&PalKernel_pafstatistics_1_2::fixedSet, &PalKernel_pafstatistics_1_2::alwaysChanged}}};
    }

    int32_t fixedSet(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_pafstatistics_1_input *input,
                     void *pdaf_layout, void *color_filter, pal::PalOutputObject *output)
    {
        ka_pal_pafstatistics_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        const bool complete =
            run_kernel != nullptr && input != nullptr && pdaf_layout != nullptr && color_filter != nullptr;
        // A disabled kernel gets the disabled record only when all four pointers are set; with
        // enable 0 but no layout, for example, the defaults are written. Testing complete first
        // also keeps a null run_kernel from being read.
        if (complete && run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_pafstatistics_1_2(p);
        }
        else
        {
            ka_pal_set_output_defaults_pafstatistics_1_2(p);
        }
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(pafstatistics_1_2, PalKernel_pafstatistics_1_2, pal::ka_pal_pafstatistics_1_2_output)

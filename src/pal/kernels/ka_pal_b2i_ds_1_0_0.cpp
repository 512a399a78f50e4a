// The b2i_ds_1_0_0 kernel class: one step, the stream constant, on the downscalers' shared computation.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_b2i_ds_1_0.h"

namespace pal
{
// Binds the shared downscaler computation to a single-step kernel, which finds the payload,
// unpacks the filter settings from the input and passes on the result.
class ka_pal_b2i_ds_1_0_0_output : public PalOutput<ka_pal_b2i_ds_1_0_params>
{
};
} // namespace pal

class PalKernel_b2i_ds_1_0_0 : public pal::PalClassKernel<PalKernel_b2i_ds_1_0_0, pal::ka_pal_b2i_ds_1_0_0_output,
                                                          ka_pal_kernel_of("b2i_ds_1_0_0")>
{
  public:
    static Table pacs()
    {
        // The one step does everything, so sizes and crop are taken when the stream constant runs
        // and no per-frame step follows.
        return Table{{{&PalKernel_b2i_ds_1_0_0::ka_pac_compute_b2i_ds_1_0_0_stream_constant, nullptr}}};
    }

    int32_t ka_pac_compute_b2i_ds_1_0_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                        const ka_pal_b2i_ds_1_0_0_input *input,
                                                        pal::PalOutputObject *output)
    {
        ka_pal_b2i_ds_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // The zeros for a missing input are placeholders: with has_input false the shared step
        // writes its fixed record and returns before it looks at width or type.
        return ka_pal_b2i_ds_1_0_compute(run_kernel, input != nullptr, input ? input->kernel_width : 0,
                                         input ? input->kernel_type : 0, p);
    }
};

KA_PAL_CLASS_KERNEL(b2i_ds_1_0_0, PalKernel_b2i_ds_1_0_0, pal::ka_pal_b2i_ds_1_0_0_output)

// The vyr_disparity kernel class: the defaults once per stream, the three fitted disparity curves per frame.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_disparity_curves.h"
#include "pal/ka_pal_inputs.h"

namespace pal
{
// Writes the disparity record as raw bytes, in two steps over the same payload. The stream step
// lays down the defaults, and the per-frame step writes the fitted curves over them from the
// tuning input. Neither step reads the run kernel, so a disabled instance gets the same record as
// an enabled one.
class ka_pal_vyr_disparity_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("vyr_disparity")>>
{
};
} // namespace pal

class PalKernel_vyr_disparity : public pal::PalClassKernel<PalKernel_vyr_disparity, pal::ka_pal_vyr_disparity_output,
                                                           ka_pal_kernel_of("vyr_disparity")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_vyr_disparity::ka_pac_compute_vyr_disparity_stream_constant, nullptr},
                      {&PalKernel_vyr_disparity::ka_pac_compute_vyr_disparity_per_frame,
                       &PalKernel_vyr_disparity::alwaysChanged}}};
    }

    int32_t ka_pac_compute_vyr_disparity_stream_constant(const ka_isp_vyr_run_kernels *,
                                                         const ka_pal_vyr_disparity_input *,
                                                         pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        ka_pal_set_output_defaults_vyr_disparity(payload);
        return 0;
    }

    int32_t ka_pac_compute_vyr_disparity_per_frame(const ka_isp_vyr_run_kernels *,
                                                   const ka_pal_vyr_disparity_input *input,
                                                   pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        // Without input the whole default record is written again and word 0 keeps its default,
        // since the assignment of 3 below is not reached.
        if (input == nullptr)
        {
            ka_pal_set_output_defaults_vyr_disparity(payload);
            return 0;
        }
        // The curve writer and the assignment below address the payload by 32-bit word index, not
        // by byte.
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        ka_pal_disparity_write_curves(*input, ka_pal_vyr_disparity_rules, words);
        // Set after the curves, which are written through the same pointer, so this value stands
        // whatever the curve writer leaves in word 0.
        words[0] = 3;
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(vyr_disparity, PalKernel_vyr_disparity, pal::ka_pal_vyr_disparity_output)

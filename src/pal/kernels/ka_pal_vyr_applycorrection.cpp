// The vyr_applycorrection kernel class: which corrections the block applies, from the global enable, the bypass
// of the defect-pixel and disparity corrections and the exposure merge.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

namespace pal
{
// Produces a four-word record in two steps that share the check method. The stream step leaves a
// complete default or disabled record, and the per-frame step replaces it with words taken from
// the current inputs. When check returns non-zero it has already written the whole outcome, so
// both callers must leave the payload alone after that.
class ka_pal_vyr_applycorrection_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("vyr_applycorrection")>>
{
};
} // namespace pal

class PalKernel_vyr_applycorrection
    : public pal::PalClassKernel<PalKernel_vyr_applycorrection, pal::ka_pal_vyr_applycorrection_output,
                                 ka_pal_kernel_of("vyr_applycorrection")>
{
  public:
    static Table pacs()
    {
        // The stream step has no change test beside it; the per-frame step is paired with
        // alwaysChanged.
        return Table{{{&PalKernel_vyr_applycorrection::ka_pac_compute_vyr_applycorrection_stream_constant, nullptr},
                      {&PalKernel_vyr_applycorrection::ka_pac_compute_vyr_applycorrection_per_frame,
                       &PalKernel_vyr_applycorrection::alwaysChanged}}};
    }

    // 1: an input missing, all corrections on; 2: the descriptor disabled, all off; 0: the record follows.
    static int32_t check(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_applycorrection_input *global,
                         const ka_pal_vyr_dpc_input *dpc, const ka_pal_vyr_disparity_input *disparity,
                         const ka_pal_sve_input *merge, const ka_pal_exposure_input *exposure, void *payload)
    {
        // This test comes before the enable test, so a disabled kernel with an input missing gets
        // the defaults and not the disabled record. Past this point the five inputs can be read
        // without further null tests.
        if (global == nullptr || dpc == nullptr || disparity == nullptr || merge == nullptr || exposure == nullptr)
        {
            ka_pal_set_output_defaults_vyr_applycorrection(payload);
            return 1;
        }
        // A null descriptor counts as enabled.
        if (run_kernel != nullptr && run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_vyr_applycorrection(payload);
            return 2;
        }
        return 0;
    }

    int32_t ka_pac_compute_vyr_applycorrection_stream_constant(
        const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_applycorrection_input *global,
        const ka_pal_vyr_dpc_input *dpc, const ka_pal_vyr_disparity_input *disparity, const ka_pal_sve_input *merge,
        const ka_pal_exposure_input *exposure, pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        if (check(run_kernel, global, dpc, disparity, merge, exposure, payload) == 0)
        {
            // Reached when the inputs are complete and the kernel is enabled; the per-frame step
            // then fills in the real choices.
            ka_pal_set_output_defaults_vyr_applycorrection(payload);
        }
        return 0;
    }

    int32_t ka_pac_compute_vyr_applycorrection_per_frame(
        const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_applycorrection_input *global,
        const ka_pal_vyr_dpc_input *dpc, const ka_pal_vyr_disparity_input *disparity, const ka_pal_sve_input *merge,
        const ka_pal_exposure_input *exposure, pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        if (check(run_kernel, global, dpc, disparity, merge, exposure, payload) != 0)
        {
            return 0;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        // Merged exposures are not corrected for disparity.
        const bool merged = merge->enable != 0 && exposure->num_of_exposures >= 2;
        // The global enable is passed on as it stands, while the next two words are reduced to 0
        // or 1.
        words[0] = static_cast<uint32_t>(global->global_enable);
        // The bypass flags are inverted into enables. With the merge enabled and two exposures
        // this word is 0 even if disparity is not bypassed; with one exposure the bypass flag
        // alone decides.
        words[1] = disparity->bypass == 0 && !merged ? 1u : 0u;
        words[2] = dpc->bypass == 0 ? 1u : 0u;
        words[3] = 3;
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(vyr_applycorrection, PalKernel_vyr_applycorrection, pal::ka_pal_vyr_applycorrection_output)

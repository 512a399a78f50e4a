// The rgb_ir_2_0 kernel class: the configuration of the sensor's pattern class and the geometry of the frame,
// then the per-channel IR model with its tabulated curves. Fields a run does not name keep their words.
#include "pal/ka_pal_class_kernel.h"
#include "pal/kernels/ka_pal_rgb_ir.h"

namespace pal
{

class ka_pal_rgb_ir_2_0_output : public PalOutput<ka_pal_rgb_ir_2_0_params>
{
};

// Both steps write into the same payload: configuration sets bypass, geometry, pattern words, taps
// and default curves, and irModel writes the per-channel model. Each begins with the same checks,
// so a run refused by one is refused by the other with the same result, whichever of them is
// called.
class PalKernel_rgb_ir_2_0
    : public PalClassKernel<PalKernel_rgb_ir_2_0, ka_pal_rgb_ir_2_0_output, ka_pal_kernel_of("rgb_ir_2_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_rgb_ir_2_0::configuration, nullptr},
            {&PalKernel_rgb_ir_2_0::irModel, &PalKernel_rgb_ir_2_0::alwaysChanged},
        }};
    }

    int32_t configuration(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_rgb_ir_2_0_input *input,
                          void *color_filter, PalOutputObject *output)
    {
        ka_pal_rgb_ir_2_0_params *p = nullptr;
        // Only 1 lets the step go on. A 0 (bypass already written) and a -1 (refused) are both
        // handed back as they are, before any other word is written.
        if (const int32_t status = checked(run_kernel, input, output, &p); status != 1)
        {
            return status;
        }
        const auto *cfa = static_cast<const ka_cmc_color_filter_record *>(color_filter);
        // The true is the argument that compute_2_1 fills from has_2x2. irModel gives
        // write_ir_model the same value, so the two must change together or the model would be
        // laid out for another set of patterns than the configuration.
        const ka_pal_rgb_ir::pattern_class cls = ka_pal_rgb_ir::class_of(cfa, true);
        p->bypass = static_cast<uint32_t>(input->bypass);
        // The history pointer is not null here: checked puts a zero-sized record in place of a
        // missing one and then refuses it.
        ka_pal_rgb_ir::write_geometry(*run_kernel->resolution_history, p);
        ka_pal_rgb_ir::write_configuration(cls, p);
        ka_pal_rgb_ir::write_taps_5x5(cls, p);
        ka_pal_rgb_ir::write_default_curves(p);
        return 0;
    }

    int32_t irModel(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_rgb_ir_2_0_input *input, void *color_filter,
                    PalOutputObject *output)
    {
        ka_pal_rgb_ir_2_0_params *p = nullptr;
        if (const int32_t status = checked(run_kernel, input, output, &p); status != 1)
        {
            return status;
        }
        // Both options are on here, while compute_2_1 passes false for both.
        ka_pal_rgb_ir::write_ir_model(ka_pal_rgb_ir::model_of(*input),
                                      static_cast<const ka_cmc_color_filter_record *>(color_filter), true,
                                      {.clamp = true, .base_curve_rows = true}, p);
        return 0;
    }

  private:
    // 1 when the step computes; otherwise the step's result after what the checks write (bypass only).
    static int32_t checked(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_rgb_ir_2_0_input *input,
                           PalOutputObject *output, ka_pal_rgb_ir_2_0_params **p)
    {
        // This test comes first because the later exits for a missing input or a disabled kernel
        // write bypass through the payload.
        if (output == nullptr || output->payload == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: rgb_ir_2_0: not valid intput/output/run_kernels pointer. %p/%p/%p",
                         static_cast<const void *>(input), static_cast<void *>(nullptr),
                         static_cast<const void *>(run_kernel));
            return -1;
        }
        *p = static_cast<ka_pal_rgb_ir_2_0_params *>(output->payload);
        // Missing inputs are not a failure to the caller: the kernel is set to bypass, its other
        // words stay as they were, and the result is 0.
        if (input == nullptr || run_kernel == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: rgb_ir_2_0: mandatory inputs are missing, set to bypass: rgb_ir_2_0: %p, "
                         "run_kernels: %p",
                         static_cast<const void *>(input), static_cast<const void *>(run_kernel));
            (*p)->bypass = 1;
            return 0;
        }
        // A disabled kernel leaves before the sizes are looked at, so its resolution history may
        // be null or empty.
        if (run_kernel->enable == 0)
        {
            (*p)->bypass = 1;
            return 0;
        }
        // A missing resolution history has no size to work from.
        const ka_isp_vyr_resolution_info none{};
        const ka_isp_vyr_resolution_info &res =
            run_kernel->resolution_history != nullptr ? *run_kernel->resolution_history : none;
        // Unlike the exits above, a bad size returns -1 and leaves the payload untouched, bypass
        // included.
        if (res.input_height < 1 || res.input_width < 1)
        {
            ka_log_write(0,
                         "REZIR: ERROR: rgb_ir_2_0: non positive input image resolution history values. "
                         "input_height: %d, input_width: %d",
                         res.input_height, res.input_width);
            return -1;
        }
        if (res.output_height < 1 || res.output_width < 1)
        {
            ka_log_write(0,
                         "REZIR: ERROR: rgb_ir_2_0: non positive output image resolution history values. "
                         "output_height: %d, output_width: %d",
                         res.output_height, res.output_width);
            return -1;
        }
        return 1;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(rgb_ir_2_0, pal::PalKernel_rgb_ir_2_0, pal::ka_pal_rgb_ir_2_0_output)

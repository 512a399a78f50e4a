// The upscaler_1_0 kernel class: the ratio of the cropped input to the output, the size words, and two
// interpolation tables (linear ramps or the Keys cubic) from the scalers' shared table generator.
#include "pal/kernels/ka_pal_upscaler_1_0.h"

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>

namespace pal
{
class ka_pal_upscaler_1_0_output : public PalOutput<ka_pal_upscaler_1_0_params>
{
};
} // namespace pal

class PalKernel_upscaler_1_0 : public pal::PalClassKernel<PalKernel_upscaler_1_0, pal::ka_pal_upscaler_1_0_output,
                                                          ka_pal_kernel_of("upscaler_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_upscaler_1_0::compute, nullptr}}};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_upscaler_1_0_input *input,
                    pal::PalOutputObject *output)
    {
        ka_pal_upscaler_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
        if (input == nullptr || res == nullptr || !usable(*res))
        {
            ka_pal_set_output_disabled_upscaler_1_0(p);
            return 0;
        }
        if (run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_upscaler_1_0(p);
            geometry(*res, p);
            return 0;
        }
        geometry(*res, p);
        if (input->kernel_type == 0)
        {
            // One tap (64 phases from 1.0) for a width up to 1, else two (128 phases from 0.5); the second table
            // always ramps from 1.0 over all 128 phases.
            const int32_t taps = input->kernel_width <= 1 ? 1 : 2;
            ka_pal_block_utils::scaler_filter_table({0, input->kernel_width, taps, 2, 0, 1024, false}, p->phase_lut_1,
                                                    ka_pal_upscaler_1_0_phases);
            ka_pal_block_utils::scaler_filter_table({0, input->kernel_width, 1, 1, 0, 1024, false}, p->phase_lut_2,
                                                    ka_pal_upscaler_1_0_phases);
        }
        else
        {
            ka_pal_block_utils::scaler_filter_table({1, input->kernel_width, 0, 0, 128, 1024, false}, p->phase_lut_1,
                                                    ka_pal_upscaler_1_0_phases);
            std::copy(p->phase_lut_1, p->phase_lut_1 + ka_pal_upscaler_1_0_phases, p->phase_lut_2);
        }
        return 0;
    }

  private:
    // A size the Q16 ratio cannot be taken of (an empty output, an empty or over-wide cropped input) is refused.
    static bool usable(const ka_isp_vyr_resolution_info &r)
    {
        const int64_t w = int64_t{r.input_width} - r.input_crop.right - r.input_crop.left;
        const int64_t h = int64_t{r.input_height} - r.input_crop.bottom - r.input_crop.top;
        return r.output_width > 0 && r.output_height > 0 && w > 0 && h > 0 && w < 32768 && h < 32768;
    }

    static void geometry(const ka_isp_vyr_resolution_info &r, ka_pal_upscaler_1_0_params *p)
    {
        p->config_valid = 1;
        p->input_width = r.input_width;
        p->input_height = r.input_height;
        p->output_height = r.output_height;
        p->output_width = r.output_width;
        p->crop_left = r.input_crop.left;
        p->crop_top = r.input_crop.top;
        p->cropped_width = r.input_width - r.input_crop.right - r.input_crop.left;
        p->cropped_height = r.input_height - r.input_crop.bottom - r.input_crop.top;
        p->src_height = p->cropped_height;
        p->src_width = p->cropped_width;
        const uint32_t sx = static_cast<uint32_t>((p->cropped_width << 16) / r.output_width);
        const uint32_t sy = static_cast<uint32_t>((p->cropped_height << 16) / r.output_height);
        const uint32_t s = std::min(sx, sy);
        p->scale_factor = s <= 8192 ? 8192 : s >= 65536 ? 65536 : static_cast<int32_t>(s);
    }
};

KA_PAL_CLASS_KERNEL(upscaler_1_0, PalKernel_upscaler_1_0, pal::ka_pal_upscaler_1_0_output)

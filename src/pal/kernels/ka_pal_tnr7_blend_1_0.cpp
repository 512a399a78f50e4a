// The tnr7_blend_1_0 kernel class: the output blending record is the tuning with the two output flags moved up
// behind `enable`; the program-group layer may override those flags through the system-API structure.
#include "pal/kernels/ka_pal_tnr7.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>

namespace pal
{

class ka_pal_tnr7_blend_1_0_output : public PalOutput<ka_pal_tnr7_blend_1_0_params>
{
};

class PalKernel_tnr7_blend_1_0
    : public PalClassKernel<PalKernel_tnr7_blend_1_0, ka_pal_tnr7_blend_1_0_output, ka_pal_kernel_of("tnr7_blend_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_tnr7_blend_1_0::entryA, nullptr},
            {&PalKernel_tnr7_blend_1_0::entryB, &PalKernel_tnr7_blend_1_0::alwaysChanged},
        }};
    }

    int32_t entryA(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_blend_1_0_input *in, void *system_api,
                   PalOutputObject *output)
    {
        ka_pal_tnr7_blend_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (off(run_kernel, in, p))
        {
            return 0;
        }
        p->enable = in->enable;
        if (system_api != nullptr)
        {
            const auto *sa = static_cast<const ka_pal_system_api_tnr7_blend_1_0_t *>(system_api);
            p->enable_main_output = sa->enable_main_output;
            p->enable_vision_output = sa->enable_vision_output;
        }
        else
        {
            p->enable_main_output = in->enable_main_output;
            p->enable_vision_output = in->enable_vision_output;
        }
        p->single_output_mode = in->single_output_mode;
        return 0;
    }

    int32_t entryB(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_blend_1_0_input *in, void *,
                   PalOutputObject *output)
    {
        ka_pal_tnr7_blend_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (off(run_kernel, in, p))
        {
            return 0;
        }
        p->spatial_weight_coeff = in->spatial_weight_coeff;
        p->max_recursive_similarity = in->max_recursive_similarity;
        p->spatial_alpha = in->spatial_alpha;
        std::copy_n(in->w_out_prev_LUT, 32, p->w_out_prev_LUT);
        std::copy_n(in->w_out_spl_LUT, 32, p->w_out_spl_LUT);
        std::copy_n(in->output_cu_x, 6, p->output_cu_x);
        std::copy_n(in->output_cu_a, 5, p->output_cu_a);
        std::copy_n(in->output_cu_b, 5, p->output_cu_b);
        p->max_recursive_similarity_vsn = in->max_recursive_similarity_vsn;
        std::copy_n(in->w_vsn_out_prev_LUT, 32, p->w_vsn_out_prev_LUT);
        std::copy_n(in->w_vsn_out_spl_LUT, 32, p->w_vsn_out_spl_LUT);
        return 0;
    }

  private:
    // Without parameters, or disabled, the stage is off with both outputs on; the tables keep their values.
    static bool off(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_blend_1_0_input *in,
                    ka_pal_tnr7_blend_1_0_params *p)
    {
        if (run_kernel == nullptr || in == nullptr || run_kernel->enable == 0)
        {
            p->enable = 0;
            p->enable_main_output = 1;
            p->enable_vision_output = 1;
            return true;
        }
        return false;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tnr7_blend_1_0, pal::PalKernel_tnr7_blend_1_0, pal::ka_pal_tnr7_blend_1_0_output)

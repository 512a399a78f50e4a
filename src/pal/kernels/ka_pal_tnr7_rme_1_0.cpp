// The tnr7_rme_1_0 kernel class: the sizes of the frame and of its two reduced levels, the data weights and the
// step codes of the two motion steps.
#include "pal/kernels/ka_pal_tnr7.h"

#include "cipr/ka_log.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>

namespace pal
{

// Fills one parameter record from the frame size and the tuning of two motion levels. compute
// takes the record from the output object and fails without a resolution. It then writes either an
// off state with zero iterations or the tuned values; both paths go through write_sizes, so the
// sizes are filled either way. On the tuned path a level's motion step is used twice: data_weight
// scales that level's weight by it, and ka_pal_tnr7_step_code_of packs it into a mantissa and an
// exponent.
class ka_pal_tnr7_rme_1_0_output : public PalOutput<ka_pal_tnr7_rme_1_0_params>
{
};

} // namespace pal

ka_pal_tnr7_step_code ka_pal_tnr7_step_code_of(int32_t step)
{
    // The floor of 1 keeps a zero or negative step out of the division below.
    const float s = static_cast<float>(std::max(step, 1));
    const float r = 4096.0f / s;
    const float q = r * r;
    // q is taken as m * 2^(e - 3), and the stored exponent is e + 1. Step 256 gives r = 16, q =
    // 256, e = 8 and m = 8, so the code is {8, 9}.
    const auto e = static_cast<int32_t>(std::log2(q));
    const auto m = static_cast<int32_t>(static_cast<double>(std::ldexp(q, 3 - e)) + 0.5);
    ka_pal_tnr7_step_code code = m == 16 ? ka_pal_tnr7_step_code{15, e + 2} : ka_pal_tnr7_step_code{m, e + 1};
    // Small steps run past the four-bit exponent and saturate: step 16 gives q = 65536 and e = 16,
    // and the exponent 17 becomes {15, 15}.
    if (code.exponent > 15)
    {
        return {15, 15};
    }
    // A step above 4096 makes q smaller than 1, so e can go negative: step 8192 gives e = -2, and
    // the exponent -1 is raised to 0.
    code.mantissa = std::clamp(code.mantissa, 1, 15);
    code.exponent = std::clamp(code.exponent, 0, 15);
    return code;
}

namespace
{

int32_t data_weight(int32_t weight, int32_t step)
{
    // A rounded product in 1/4096, taken in 64 bits so that it cannot overflow. Weight 512 with
    // step 256 gives 133120 >> 12 = 32; the lower limit keeps a small product from becoming 0.
    const int64_t w = (int64_t{weight} * step + 2048) >> 12;
    return static_cast<int32_t>(std::clamp<int64_t>(w, 1, 4095));
}

// Twice the eighth of a size, rounded up.
int32_t quarter_level(int32_t size)
{
    return 2 * static_cast<int32_t>(std::ceil(static_cast<double>(size) * 0.125));
}

void write_sizes(ka_pal_tnr7_rme_1_0_params *p, const ka_isp_vyr_resolution_info &res)
{
    // The smaller level is derived from h4 and w4 before their clamp. The limits agree across the
    // levels: a height of 66 gives 18 and then (18 - 3) / 4 = 3, and 2048 gives 512 and then 127.
    const int32_t h4 = quarter_level(res.input_height);
    const int32_t w4 = quarter_level(res.input_width);
    p->rme4_height = std::clamp(h4, 18, 512);
    p->rme4_width = std::clamp(w4, 18, 256);
    p->frame_height = std::clamp(res.input_height, 66, 2048);
    p->frame_width = std::clamp(res.input_width, 66, 1024);
    p->rme16_height = std::clamp((h4 - 3) / 4, 3, 127);
    p->rme16_width = std::clamp((w4 - 3) / 4, 3, 63);
}

} // namespace

namespace pal
{

class PalKernel_tnr7_rme_1_0
    : public PalClassKernel<PalKernel_tnr7_rme_1_0, ka_pal_tnr7_rme_1_0_output, ka_pal_kernel_of("tnr7_rme_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_tnr7_rme_1_0::compute, nullptr}}};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_rme_1_0_input *in,
                    PalOutputObject *output)
    {
        ka_pal_tnr7_rme_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // Checked ahead of the off path, because write_sizes needs the resolution there too.
        if (run_kernel == nullptr || run_kernel->resolution_info == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: tnr7_rme_1_0: Mandatory parameters missing. run_kernels or "
                            "resolution_info struct pointers are null.");
            return -1;
        }
        const ka_isp_vyr_resolution_info &res = *run_kernel->resolution_info;
        if (run_kernel->enable == 0 || in == nullptr || in->rme_enable == 0)
        {
            // With a null input, or a disabled kernel whose rme_enable is set, this block is
            // skipped and the weights and step codes keep what the record held.
            if (in != nullptr && in->rme_enable == 0)
            {
                p->resize_enable = 1;
                p->downscale = 1;
                p->rme_mv16y_max = 6;
                p->rme_mv16x_max = 8;
                p->rme16_data_weight = p->rme4_data_weight = 32;
                p->rme16_step_mantissa = p->rme4_step_mantissa = 8;
                p->rme16_step_exponent = p->rme4_step_exponent = 9;
                p->reserved21 = p->reserved22 = 0;
            }
            write_sizes(p, res);
            p->rme16_band_height = 4;
            p->rme16_n_iterations = p->rme4_n_iterations = 0;
            p->rme16_median_enable = p->rme4_median_enable = 0;
            p->resize_enable = 0;
            return 0;
        }
        write_sizes(p, res);
        // One differing dimension is enough for a resize, and one shrinking dimension is enough
        // for downscale, even if the other grows.
        p->resize_enable = res.input_height != res.output_height || res.input_width != res.output_width ? 1 : 0;
        p->downscale = res.input_height > res.output_height || res.input_width > res.output_width ? 1 : 0;
        p->rme_mv16x_max = in->rme_mv16x_max;
        p->rme_mv16y_max = in->rme_mv16y_max;
        p->rme16_band_height = in->rme16_band_height;
        p->rme16_data_weight = data_weight(in->rme16_data_weight_int, in->rme16_motion_step_int);
        p->rme4_data_weight = data_weight(in->rme4_data_weight_int, in->rme4_motion_step_int);
        const ka_pal_tnr7_step_code c16 = ka_pal_tnr7_step_code_of(in->rme16_motion_step_int);
        const ka_pal_tnr7_step_code c4 = ka_pal_tnr7_step_code_of(in->rme4_motion_step_int);
        p->rme16_step_mantissa = c16.mantissa;
        p->rme16_step_exponent = c16.exponent;
        p->rme4_step_mantissa = c4.mantissa;
        p->rme4_step_exponent = c4.exponent;
        p->rme16_n_iterations = in->rme16_n_iterations;
        p->rme4_n_iterations = in->rme4_n_iterations;
        p->rme16_median_enable = in->rme16_median_enable;
        p->rme4_median_enable = in->rme4_median_enable;
        p->reserved21 = p->reserved22 = 0;
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tnr7_rme_1_0, pal::PalKernel_tnr7_rme_1_0, pal::ka_pal_tnr7_rme_1_0_output)

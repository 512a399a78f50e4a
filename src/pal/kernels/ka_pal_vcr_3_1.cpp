// The vcr_3_1 kernel class: an enabled block always gets one fixed Q11 matrix with zero offsets; a disabled one,
// or one without its inputs, the identity.
#include "pal/kernels/ka_pal_vcr_3_1.h"

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>

namespace
{
// Two table entries fill one record between them: the first writes the enable word and zero
// offsets, the second the nine matrix words. Both first ask runs, which on a refusal has already
// written the disabled set, so a refused call still returns 0. An enabled record is complete once
// both entries have run, since neither writes the other's words. In Q11 the rows read 1.0, 0, 2.0,
// then 1.0, -0.202, -0.594, then 1.0, 2.0, 0.
constexpr int32_t kMatrix[9] = {2048, 0, 4096, 2048, -414, -1217, 2048, 4096, 0};
} // namespace

namespace pal
{

class ka_pal_vcr_3_1_output : public PalOutput<ka_pal_vcr_3_1_params>
{
};

class PalKernel_vcr_3_1 : public PalClassKernel<PalKernel_vcr_3_1, ka_pal_vcr_3_1_output, ka_pal_kernel_of("vcr_3_1")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_vcr_3_1::ka_pac_compute_vcr_3_1_stream_constant, nullptr},
            {&PalKernel_vcr_3_1::matrix, &PalKernel_vcr_3_1::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_vcr_3_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                   const ka_pal_wb_gains_input *gains,
                                                   const ka_pal_wb_gains_ccm_input *ccm, PalOutputObject *output)
    {
        ka_pal_vcr_3_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (runs(run_kernel, gains, ccm, p))
        {
            p->enable = 1;
            std::fill_n(p->offsets, 3, 0);
        }
        return 0;
    }

    int32_t matrix(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *gains,
                   const ka_pal_wb_gains_ccm_input *ccm, PalOutputObject *output)
    {
        ka_pal_vcr_3_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (runs(run_kernel, gains, ccm, p))
        {
            for (size_t i = 0; i < 9; ++i)
            {
                // The present coefficients reach 4096 at most, so the bounds change nothing now;
                // they hold an edited table within plus or minus 16383.
                p->matrix[i] = std::min(std::max(kMatrix[i], -16383), 16383);
            }
        }
        return 0;
    }

  private:
    // The inputs are not read, only required; without them, or disabled, the record is the identity.
    static bool runs(const ka_isp_vyr_run_kernels *run_kernel, const void *gains, const void *ccm,
                     ka_pal_vcr_3_1_params *p)
    {
        // The null test of run_kernel must come first, because enable is read through it. Unlike
        // in vcr3, a missing run kernel disables this block.
        if (run_kernel == nullptr || gains == nullptr || ccm == nullptr || run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_vcr_3_1(p);
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(vcr_3_1, pal::PalKernel_vcr_3_1, pal::ka_pal_vcr_3_1_output)

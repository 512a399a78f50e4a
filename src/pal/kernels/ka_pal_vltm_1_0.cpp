// vltm_1_0: the strength factor and the piecewise-linear curve of the tuning input, each word forced into the
// range the block accepts. Without a descriptor or input the record keeps the default curve; a disabled
// instance gets the pass-through set.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cstddef>

// Turns the tuning input into a 20-word record in a single compute step with three outcomes:
// defaults when a pointer is missing, the disabled set when the run kernel is off, or the clamped
// tuning. The null tests come before the read of enable, so compute can be called without a
// descriptor. Each word is clamped by itself, so the order of the x values and the fit of slopes
// to points stay as the tuning gives them.
struct ka_pal_vltm_1_0_params
{
    int32_t bypass;
    int32_t alpha;
    int32_t alpha_shift_factor;
    int32_t cu_vltm_x[6];
    int32_t cu_vltm_y[5];
    int32_t cu_vltm_slope[5];
    int32_t reserved; // never written
};
static_assert(sizeof(ka_pal_vltm_1_0_params) ==
              ka_pal_kernel_rows[ka_pal_kernel_of("vltm_1_0")].record_size - ka_pal_record_header_size);
// Three scalars, six x and five y words come first: 14 words, 56 bytes.
static_assert(offsetof(ka_pal_vltm_1_0_params, cu_vltm_slope) == 56);

namespace pal
{

class ka_pal_vltm_1_0_output : public PalOutput<ka_pal_vltm_1_0_params>
{
};

class PalKernel_vltm_1_0
    : public PalClassKernel<PalKernel_vltm_1_0, ka_pal_vltm_1_0_output, ka_pal_kernel_of("vltm_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{PacEntry{&PalKernel_vltm_1_0::compute, nullptr}};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vltm_1_0_input *input,
                    PalOutputObject *output)
    {
        ka_pal_vltm_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (run_kernel == nullptr || input == nullptr)
        {
            ka_pal_set_output_defaults_vltm_1_0(p);
            return 0;
        }
        if (run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_vltm_1_0(p);
            return 0;
        }
        p->bypass = std::clamp(input->bypass, 0, 1);
        // The range starts at 1, so a tuning value of 0 is raised to 1.
        p->alpha = std::clamp(input->alpha, 1, 65535);
        p->alpha_shift_factor = std::clamp(input->alpha_shift_factor, 0, 15);
        // x has six words while y and slope have five, so it gets its own loop; the shared loop
        // below must stop at five.
        for (size_t i = 0; i < std::size(p->cu_vltm_x); ++i)
        {
            p->cu_vltm_x[i] = std::clamp(input->cu_vltm_x[i], 0, 4095);
        }
        for (size_t i = 0; i < std::size(p->cu_vltm_y); ++i)
        {
            p->cu_vltm_y[i] = std::clamp(input->cu_vltm_y[i], 0, 4095);
            p->cu_vltm_slope[i] = std::clamp(input->cu_vltm_slope[i], -32767, 32767);
        }
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(vltm_1_0, pal::PalKernel_vltm_1_0, pal::ka_pal_vltm_1_0_output)

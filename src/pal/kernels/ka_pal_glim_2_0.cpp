// The glim_2_0 kernel class: the tuning's gain table as it stands, once per stream.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_glu.h"

#include <cstring>

namespace pal
{

class ka_pal_glim_2_0_output : public PalOutput<ka_pal_glim_params>
{
};

class PalKernel_glim_2_0
    : public PalClassKernel<PalKernel_glim_2_0, ka_pal_glim_2_0_output, ka_pal_kernel_of("glim_2_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_glim_2_0::ka_pac_compute_glim_2_0_stream_constant, nullptr}}};
    }

    int32_t ka_pac_compute_glim_2_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                    const ka_pal_glim_2_0_input *tuning, PalOutputObject *output)
    {
        ka_pal_glim_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (run_kernel != nullptr && tuning != nullptr && run_kernel->enable != 0)
        {
            static_assert(sizeof(*tuning) == sizeof(*p));
            std::memcpy(p, tuning, sizeof(*p));
            return 0;
        }
        p->glim_enable = 0;
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(glim_2_0, pal::PalKernel_glim_2_0, pal::ka_pal_glim_2_0_output)

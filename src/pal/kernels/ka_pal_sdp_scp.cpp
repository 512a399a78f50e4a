// The sdp_scp kernel class: the block's one fixed 1280 x 720 configuration, written whole on every frame that
// is not disabled.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"

namespace pal
{
class ka_pal_sdp_scp_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("sdp_scp")>>
{
};
} // namespace pal

class PalKernel_sdp_scp
    : public pal::PalClassKernel<PalKernel_sdp_scp, pal::ka_pal_sdp_scp_output, ka_pal_kernel_of("sdp_scp")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_sdp_scp::fill, nullptr},
            {&PalKernel_sdp_scp::fill, &PalKernel_sdp_scp::alwaysChanged},
        }};
    }

    int32_t fill(const ka_isp_vyr_run_kernels *run_kernel, pal::PalOutputObject *output)
    {
        auto *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // A disabled block keeps what its record held; without a descriptor it is configured as an enabled one.
        if (run_kernel == nullptr || run_kernel->enable != 0)
        {
            ka_pal_set_output_defaults_sdp_scp(p);
        }
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(sdp_scp, PalKernel_sdp_scp, pal::ka_pal_sdp_scp_output)

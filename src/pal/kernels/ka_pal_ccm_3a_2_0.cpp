// The ccm_3a_2_0 kernel class: the matrix its steps hand on to one another; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(ccm_3a_2_0)

namespace pal
{

class PalKernel_ccm_3a_2_0
    : public PalClassKernel<PalKernel_ccm_3a_2_0, ka_pal_ccm_3a_2_0_output, ka_pal_kernel_of("ccm_3a_2_0")>
{
  public:
    static Table pacs()
    {
        return pendingPacs<pac_count>();
    }

    float matrix[9] = {}; // 36 bytes
};

} // namespace pal

KA_PAL_CLASS_KERNEL(ccm_3a_2_0, pal::PalKernel_ccm_3a_2_0, pal::ka_pal_ccm_3a_2_0_output)

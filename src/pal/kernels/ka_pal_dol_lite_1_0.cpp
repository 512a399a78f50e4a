// The dol_lite_1_0 kernel class: a flag its steps hand on to one another; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(dol_lite_1_0)

namespace pal
{

class PalKernel_dol_lite_1_0
    : public PalClassKernel<PalKernel_dol_lite_1_0, ka_pal_dol_lite_1_0_output, ka_pal_kernel_of("dol_lite_1_0")>
{
  public:
    static Table pacs()
    {
        return pendingPacs<pac_count>();
    }

    uint8_t carried_flag = 0;
};

} // namespace pal

KA_PAL_CLASS_KERNEL(dol_lite_1_0, pal::PalKernel_dol_lite_1_0, pal::ka_pal_dol_lite_1_0_output)

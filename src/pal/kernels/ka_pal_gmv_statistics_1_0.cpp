// The gmv_statistics_1_0 kernel class: whether the statistics are to be programmed; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(gmv_statistics_1_0)

namespace pal
{

class PalKernel_gmv_statistics_1_0
    : public PalClassKernel<PalKernel_gmv_statistics_1_0, ka_pal_gmv_statistics_1_0_output,
                            ka_pal_kernel_of("gmv_statistics_1_0")>
{
  public:
    static Table pacs()
    {
        return pendingPacs<pac_count>();
    }

    uint8_t program = 1;
};

} // namespace pal

KA_PAL_CLASS_KERNEL(gmv_statistics_1_0, pal::PalKernel_gmv_statistics_1_0, pal::ka_pal_gmv_statistics_1_0_output)

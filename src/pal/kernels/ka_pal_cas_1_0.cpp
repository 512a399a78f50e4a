// The cas_1_0 kernel class: the values its steps hand on to one another; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(cas_1_0)

namespace pal
{

class PalKernel_cas_1_0 : public PalClassKernel<PalKernel_cas_1_0, ka_pal_cas_1_0_output, ka_pal_kernel_of("cas_1_0")>
{
  public:
    static Table pacs()
    {
        return pendingPacs<pac_count>();
    }

    uint64_t carried[2] = {};
    uint32_t carried_word = 0;
};

} // namespace pal

KA_PAL_CLASS_KERNEL(cas_1_0, pal::PalKernel_cas_1_0, pal::ka_pal_cas_1_0_output)

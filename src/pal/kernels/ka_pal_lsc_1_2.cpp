// The lsc_1_2 kernel class: the change test of the table step on the shading record's update flag; the steps are still
// to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(lsc_1_2)

namespace pal
{

class PalKernel_lsc_1_2 : public PalClassKernel<PalKernel_lsc_1_2, ka_pal_lsc_1_2_output, ka_pal_kernel_of("lsc_1_2")>
{
  public:
    static Table pacs()
    {
        Table table = pendingPacs<pac_count>();
        table[1].isChanged = &PalKernel_lsc_1_2::tableUpdated;
        return table;
    }

    template <typename... Args> bool tableUpdated(const ka_isp_vyr_run_kernels *, void *shading, Args...)
    {
        return shading != nullptr && ka_pal_byte_at(shading, 140) == 1;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(lsc_1_2, pal::PalKernel_lsc_1_2, pal::ka_pal_lsc_1_2_output)

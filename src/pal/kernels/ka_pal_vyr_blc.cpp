// The vyr_blc kernel class: whether the black-level table has been applied, which the table step's change test reads;
// the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(vyr_blc)

namespace pal
{

class PalKernel_vyr_blc : public PalClassKernel<PalKernel_vyr_blc, ka_pal_vyr_blc_output, ka_pal_kernel_of("vyr_blc")>
{
  public:
    static Table pacs()
    {
        Table table = pendingPacs<pac_count>();
        table[1].isChanged = &PalKernel_vyr_blc::tableChanged;
        return table;
    }

    template <typename... Args> bool tableChanged(const ka_isp_vyr_run_kernels *, Args...)
    {
        return table_applied != 1;
    }

    uint8_t table_applied = 0;
};

} // namespace pal

KA_PAL_CLASS_KERNEL(vyr_blc, pal::PalKernel_vyr_blc, pal::ka_pal_vyr_blc_output)

// The wb_1_1 kernel class: the change test of the gains step on the compression curve record; the steps are still to be
// computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(wb_1_1)

namespace pal
{

class PalKernel_wb_1_1 : public PalClassKernel<PalKernel_wb_1_1, ka_pal_wb_1_1_output, ka_pal_kernel_of("wb_1_1")>
{
  public:
    static Table pacs()
    {
        Table table = pendingPacs<pac_count>();
        table[1].isChanged = &PalKernel_wb_1_1::gainsChanged;
        return table;
    }

    bool gainsChanged(const ka_isp_vyr_run_kernels *, const ka_pal_wb_gains_input *, void *compression)
    {
        return compression == nullptr || ka_pal_byte_at(compression, 8) != 1;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(wb_1_1, pal::PalKernel_wb_1_1, pal::ka_pal_wb_1_1_output)

// The fr_grid_1_0 kernel class: the blending weight last programmed, which the change test compares the input with; the
// steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(fr_grid_1_0)

namespace pal
{

class PalKernel_fr_grid_1_0
    : public PalClassKernel<PalKernel_fr_grid_1_0, ka_pal_fr_grid_1_0_output, ka_pal_kernel_of("fr_grid_1_0")>
{
  public:
    static Table pacs()
    {
        Table table = pendingPacs<pac_count>();
        table[1].isChanged = &PalKernel_fr_grid_1_0::blendingChanged;
        return table;
    }

    bool blendingChanged(const ka_isp_vyr_run_kernels *, const ka_pal_af_y_blending_input *blending)
    {
        return blending != nullptr && static_cast<uint32_t>(blending->af_y_blending_weight) != last_weight;
    }

    uint32_t last_weight = 0;
};

} // namespace pal

KA_PAL_CLASS_KERNEL(fr_grid_1_0, pal::PalKernel_fr_grid_1_0, pal::ka_pal_fr_grid_1_0_output)

// The gd_dpc_2_1 kernel class: the crop the tables were made for, which the change test compares the resolution history
// with; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

#include <algorithm>
#include <climits>

KA_PAL_PENDING_OUTPUT(gd_dpc_2_1)

namespace pal
{

class PalKernel_gd_dpc_2_1
    : public PalClassKernel<PalKernel_gd_dpc_2_1, ka_pal_gd_dpc_2_1_output, ka_pal_kernel_of("gd_dpc_2_1")>
{
  public:
    static Table pacs()
    {
        Table table = pendingPacs<pac_count>();
        table[2].isChanged = &PalKernel_gd_dpc_2_1::cropChanged;
        return table;
    }

    template <typename... Args> bool cropChanged(const ka_isp_vyr_run_kernels *run_kernel, Args...)
    {
        if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
        {
            return false;
        }
        const ka_isp_vyr_crop &crop = run_kernel->resolution_history->input_crop;
        const int32_t now[4] = {crop.left, crop.top, crop.right, crop.bottom};
        if (std::equal(now, now + 4, last_crop))
        {
            return false;
        }
        std::copy(now, now + 4, last_crop);
        return true;
    }

    int32_t last_crop[4] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
};

} // namespace pal

KA_PAL_CLASS_KERNEL(gd_dpc_2_1, pal::PalKernel_gd_dpc_2_1, pal::ka_pal_gd_dpc_2_1_output)

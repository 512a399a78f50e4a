// The gdc7 kernel class: the mesh state its steps hand on to one another; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(gdc7)

namespace pal
{

class PalKernel_gdc7 : public PalClassKernel<PalKernel_gdc7, ka_pal_gdc7_output, ka_pal_kernel_of("gdc7")>
{
  public:
    static Table pacs()
    {
        return pendingPacs<pac_count>();
    }

    uint8_t mesh[48] = {};
    uint64_t mesh_address = 0;
    uint32_t mesh_size = 0;
    uint8_t mesh_valid = 0;
    uint32_t mesh_stride = 0;
};

} // namespace pal

KA_PAL_CLASS_KERNEL(gdc7, pal::PalKernel_gdc7, pal::ka_pal_gdc7_output)

// The vyr_tnr5v1 kernel class: the block size its steps work in; the steps are still to be computed.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"

KA_PAL_PENDING_OUTPUT(vyr_tnr5v1)

class PalKernel_vyr_tnr5v1
    : public pal::PalClassKernel<PalKernel_vyr_tnr5v1, pal::ka_pal_vyr_tnr5v1_output, ka_pal_kernel_of("vyr_tnr5v1")>
{
  public:
    static Table pacs()
    {
        return pendingPacs<pac_count>();
    }

    uint32_t block_size = 16;
};

KA_PAL_CLASS_KERNEL(vyr_tnr5v1, PalKernel_vyr_tnr5v1, pal::ka_pal_vyr_tnr5v1_output)

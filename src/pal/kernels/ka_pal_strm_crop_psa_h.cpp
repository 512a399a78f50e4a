// The strm_crop_psa_h kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(strm_crop_psa_h)

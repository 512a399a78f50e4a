// The pxl_crop_bayer_a kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(pxl_crop_bayer_a)

// The pix_crop_ir_md kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(pix_crop_ir_md)

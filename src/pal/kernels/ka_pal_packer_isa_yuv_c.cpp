// The packer_isa_yuv_c kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(packer_isa_yuv_c)

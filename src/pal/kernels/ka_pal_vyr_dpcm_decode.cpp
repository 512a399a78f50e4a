// The vyr_dpcm_decode kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(vyr_dpcm_decode)

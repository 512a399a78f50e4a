// The vyr_af_awb_fr_statistics kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(vyr_af_awb_fr_statistics)

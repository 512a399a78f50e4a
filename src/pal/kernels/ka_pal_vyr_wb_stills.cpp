// The vyr_wb_stills kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(vyr_wb_stills)

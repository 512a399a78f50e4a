// The vyr_rynr_splitter kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(vyr_rynr_splitter)

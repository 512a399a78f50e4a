// The pixprecadapter_v2s_4 kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(pixprecadapter_v2s_4)

// The compand_1_0 kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(compand_1_0)

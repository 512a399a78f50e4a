// The hdrstats_1 kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(hdrstats_1)

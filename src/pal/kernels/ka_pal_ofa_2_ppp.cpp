// The ofa_2_ppp kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(ofa_2_ppp)

// The sc_outputscaler_ppp_1_1 kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(sc_outputscaler_ppp_1_1)

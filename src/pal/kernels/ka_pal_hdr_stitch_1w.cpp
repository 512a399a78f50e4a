// The hdr_stitch_1w kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(hdr_stitch_1w)

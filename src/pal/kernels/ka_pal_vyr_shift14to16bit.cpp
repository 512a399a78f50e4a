// The vyr_shift14to16bit kernel entry, until its computation lands here.
#include "pal/ka_pal_kernels.h"

KA_PAL_KERNEL_PENDING(vyr_shift14to16bit)

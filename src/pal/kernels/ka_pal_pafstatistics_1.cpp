// The pafstatistics_1 kernel class, with the catalogue's table of steps still to be computed.
#include "pal/ka_pal_class_kernel.h"

KA_PAL_CLASS_KERNEL_PENDING_GLOBAL(pafstatistics_1)

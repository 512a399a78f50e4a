// The espa_isa_yuv_b kernel class, with the catalogue's table of steps still to be computed.
#include "pal/ka_pal_class_kernel.h"

KA_PAL_CLASS_KERNEL_PENDING_GLOBAL(espa_isa_yuv_b)

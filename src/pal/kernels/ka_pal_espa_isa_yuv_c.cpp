// The espa_isa_yuv_c kernel class: the YUV precision stage.
#include "pal/kernels/ka_pal_espa_yuv.h"

KA_PAL_ESPA_YUV_KERNEL(espa_isa_yuv_c)

// The espa_isa_yuv_b kernel class: the YUV precision stage.
#include "pal/kernels/ka_pal_espa_yuv.h"

KA_PAL_ESPA_YUV_KERNEL(espa_isa_yuv_b, PalKernel_espa_isa_yuv_b, ka_pal_espa_isa_yuv_b_output,
                       ka_pac_compute_espa_isa_yuv_b_stream_constant)

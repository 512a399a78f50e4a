// The espa_isa_yuv_a kernel class: the YUV precision stage.
#include "pal/kernels/ka_pal_espa_yuv.h"

KA_PAL_ESPA_YUV_KERNEL(espa_isa_yuv_a, PalKernel_espa_isa_yuv_a, ka_pal_espa_isa_yuv_a_output,
                       ka_pac_compute_espa_isa_yuv_a_stream_constant)

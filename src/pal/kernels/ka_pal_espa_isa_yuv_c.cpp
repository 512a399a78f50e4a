// The espa_isa_yuv_c kernel class: the YUV precision stage.
#include "pal/kernels/ka_pal_espa_yuv.h"

KA_PAL_ESPA_YUV_KERNEL(espa_isa_yuv_c, PalKernel_espa_isa_yuv_c, ka_pal_espa_isa_yuv_c_output,
                       ka_pac_compute_espa_isa_yuv_c_stream_constant)

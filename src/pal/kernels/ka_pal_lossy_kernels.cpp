// The lossy compression and decompression blocks: one configuration word, always 0, whatever the run kernel
// says; the second word is never written.
#include "pal/ka_pal_fixed_class_kernel.h"

struct ka_pal_lossy_params
{
    uint32_t lossy_config;
    uint32_t reserved; // never written
};

KA_PAL_FIXED_CLASS_KERNEL(lossycomp_1_0, PalKernel_lossycomp_1_0, ka_pal_lossycomp_1_0_output, ka_pal_lossy_params,
                          nullptr, ka_pac_compute_lossycomp_1_0_stream_constant, ka_pac_compute_lossycomp_1_0_per_frame)
KA_PAL_FIXED_CLASS_KERNEL(lossydecomp_1_0, PalKernel_lossydecomp_1_0, ka_pal_lossydecomp_1_0_output,
                          ka_pal_lossy_params, nullptr, ka_pac_compute_lossydecomp_1_0_stream_constant,
                          ka_pac_compute_lossydecomp_1_0_per_frame)

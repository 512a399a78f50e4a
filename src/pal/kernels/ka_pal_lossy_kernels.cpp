// The lossy compression and decompression blocks: one configuration word, always 0, whatever the run kernel
// says; the second word is never written.
#include "pal/ka_pal_fixed_class_kernel.h"

struct ka_pal_lossy_params
{
    uint32_t lossy_config;
    uint32_t reserved; // never written
};

KA_PAL_FIXED_CLASS_KERNEL(lossycomp_1_0, ka_pal_lossy_params, nullptr)
KA_PAL_FIXED_CLASS_KERNEL(lossydecomp_1_0, ka_pal_lossy_params, nullptr)

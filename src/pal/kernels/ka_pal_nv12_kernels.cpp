// The NV12 frame reader and writer: constant words, or zeros for a disabled instance. Both steps of a run write
// the same values, so the payload is written twice with the same content.
#include "pal/ka_pal_fixed_class_kernel.h"

#include <cstddef>

struct ka_pal_nv12reader_params
{
    uint32_t enable;
    uint32_t param_1;
    uint32_t param_2;
    uint32_t param_3;
    uint32_t param_4;
    uint32_t reserved; // never written
};
static_assert(offsetof(ka_pal_nv12reader_params, param_4) == 16);

struct ka_pal_nv12writer_params
{
    uint32_t param_1;
    uint32_t param_2;
};

KA_PAL_FIXED_CLASS_KERNEL(nv12reader, PalKernel_nv12reader, ka_pal_nv12reader_output, ka_pal_nv12reader_params,
                          ka_pal_set_output_disabled_nv12reader, ka_pac_compute_nv12reader_stream_constant,
                          ka_pac_compute_nv12reader_per_frame)
KA_PAL_FIXED_CLASS_KERNEL(nv12writer, PalKernel_nv12writer, ka_pal_nv12writer_output, ka_pal_nv12writer_params,
                          ka_pal_set_output_disabled_nv12writer, ka_pac_compute_nv12writer_stream_constant,
                          ka_pac_compute_nv12writer_per_frame)

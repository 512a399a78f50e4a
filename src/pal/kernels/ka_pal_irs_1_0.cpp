// irs_1_0: a fixed configuration (enable and mode 2), all zeros when the run kernel switches it off.
#include "pal/ka_pal_fixed_class_kernel.h"

#include <cstddef>

struct ka_pal_irs_1_0_params
{
    uint32_t irs_enable;
    uint32_t cfg_zero[11];
    uint32_t irs_mode;
    uint32_t cfg_e;
};
static_assert(offsetof(ka_pal_irs_1_0_params, irs_mode) == 48);

KA_PAL_FIXED_CLASS_KERNEL(irs_1_0, PalKernel_irs_1_0, ka_pal_irs_1_0_output, ka_pal_irs_1_0_params,
                          ka_pal_set_output_disabled_irs_1_0, ka_pac_compute_irs_1_0_stream_constant,
                          ka_pac_compute_irs_1_0_per_frame)

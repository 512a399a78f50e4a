// cvt_1_0: a fixed conversion, identity coefficients in Q11 (2048 = 1.0); a disabled instance keeps the
// coefficients with the enable word cleared.
#include "pal/ka_pal_fixed_class_kernel.h"

#include <cstddef>

struct ka_pal_cvt_1_0_params
{
    int32_t cvt_enable;
    int32_t fixed_a[6];
    int32_t cvt_coeffs[12]; // three groups of 2048, 0, 0, 0
    int32_t fixed_b[4];
    int32_t reserved; // never written
};
static_assert(offsetof(ka_pal_cvt_1_0_params, cvt_coeffs) == 28);

KA_PAL_FIXED_CLASS_KERNEL(cvt_1_0, PalKernel_cvt_1_0, ka_pal_cvt_1_0_output, ka_pal_cvt_1_0_params,
                          ka_pal_set_output_disabled_cvt_1_0, ka_pac_compute_cvt_1_0_stream_constant,
                          ka_pac_compute_cvt_1_0_per_frame)

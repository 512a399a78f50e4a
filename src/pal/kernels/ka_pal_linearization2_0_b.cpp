// linearization2_0_b: the linearization2_0 computation without the characterisation's curve records.
#include "pal/ka_pal_kernels.h"

// Passes null for the decompanding, compression and linearization records. With these, curveTables
// writes nothing and noCurveInUse holds, so the result comes from the enable, table selection and
// black-level steps alone. Checks of the inputs and the output are left to that computation.
int32_t ka_pal_compute_linearization2_0_b(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sve_input *hdr_merge,
                                          const ka_pal_rgb_ir_2_0_input *rgb_ir, const ka_pal_exposure_input *exposure,
                                          const ka_pal_x2i_md_1_0_input *sve, void *color_filter,
                                          const ka_pal_black_level_input *black_level, const ka_pal_wb_gains_input *wb,
                                          const ka_pal_dol_input *dol, void *output)
{
    return ka_pal_compute_linearization2_0(run_kernel, hdr_merge, rgb_ir, exposure, sve, color_filter, black_level, wb,
                                           dol, nullptr, nullptr, nullptr, output);
}

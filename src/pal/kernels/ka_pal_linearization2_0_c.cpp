// linearization2_0_c: the default record first, then the disabled value or the linearization2_0 computation
// without the characterisation's curve records.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"

// Returns -1 for a missing output, otherwise 0 or the result of the shared computation. The three
// null curve records leave only its black-level and digital-gain table.
int32_t ka_pal_compute_linearization2_0_c(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sve_input *hdr_merge,
                                          const ka_pal_rgb_ir_2_0_input *rgb_ir, const ka_pal_exposure_input *exposure,
                                          const ka_pal_x2i_md_1_0_input *sve, void *color_filter,
                                          const ka_pal_black_level_input *black_level, const ka_pal_wb_gains_input *wb,
                                          const ka_pal_dol_input *dol, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: PAL-linearization_2_0_c ERROR: output not provided!");
        return -1;
    }
    // Must come before the input tests: the return for a missing input relies on the defaults
    // already being in the record.
    ka_pal_set_output_defaults_linearization2_0_c(output);
    // The white-balance input is not tested here. A null one is caught in the shared computation,
    // which writes lin_enable 0 into the record.
    if (run_kernel == nullptr || dol == nullptr || color_filter == nullptr || black_level == nullptr ||
        exposure == nullptr || hdr_merge == nullptr || rgb_ir == nullptr || sve == nullptr)
    {
        return 0;
    }
    if (run_kernel->enable == 0)
    {
        ka_pal_set_output_disabled_linearization2_0_c(output);
        return 0;
    }
    return ka_pal_compute_linearization2_0(run_kernel, hdr_merge, rgb_ir, exposure, sve, color_filter, black_level, wb,
                                           dol, nullptr, nullptr, nullptr, output);
}

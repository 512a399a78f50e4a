// bnlm_3_1 computes nothing: its record is the fixed default, or all zeros for a disabled instance whose
// arguments are all present.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

// Fills the caller's record with one of two fixed images, reading nothing from the inputs but
// their presence and the enable flag. The default image goes in first and is replaced only when
// the instance is disabled and every argument is there.
int32_t ka_pal_compute_bnlm_3_1(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_bnlm_input *bnlm,
                                const ka_pal_wb_gains_input *wb_gains, void *w6,
                                const ka_pal_shading_table_input *shading, const ka_pal_luma_coefs_input *luma,
                                const ka_pal_ccm_gains_input *ccm, const ka_pal_nr_setting_input *nr,
                                const ka_pal_sve_input *noise_model, const ka_pal_exposure_input *exposure, void *w12,
                                const ka_pal_black_level_input *black_level, const ka_pal_dol_input *dol, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: bnlm_3_1: no valid output pointer.");
        return -1;
    }
    ka_pal_set_output_defaults_bnlm_3_1(output);
    const bool all_present = run_kernel != nullptr && bnlm != nullptr && wb_gains != nullptr && w6 != nullptr &&
                             shading != nullptr && luma != nullptr && ccm != nullptr && nr != nullptr &&
                             noise_model != nullptr && exposure != nullptr && w12 != nullptr &&
                             black_level != nullptr && dol != nullptr;
    // all_present covers run_kernel, so the enable read cannot go through null. With enable 0 but
    // dol null, for example, the default record stays and the result is still 0.
    if (all_present && run_kernel->enable == 0)
    {
        ka_pal_set_output_disabled_bnlm_3_1(output);
    }
    return 0;
}

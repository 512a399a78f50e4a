// bnlm_3_0 computes its record in place; a companding mode without the DOL input stops after the head words
// and the caller sees -1.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

int32_t ka_pal_compute_bnlm_3_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_bnlm_input *bnlm,
                                const ka_pal_wb_gains_input *wb_gains, void *w6,
                                const ka_pal_shading_table_input *shading, const ka_pal_luma_coefs_input *,
                                const ka_pal_ccm_gains_input *, const ka_pal_nr_setting_input *nr,
                                const ka_pal_sve_input *noise_model, const ka_pal_exposure_input *exposure, void *w12,
                                const ka_pal_dol_input *dol, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *p = static_cast<ka_pal_bnlm_3_params *>(output);
    if (bnlm == nullptr)
    {
        // A direct call without the tuning gets the fixed default record rather than a read through null.
        ka_pal_set_output_defaults_bnlm_3_1(output);
        return 0;
    }
    const ka_pal_bnlm_3_args args{run_kernel, bnlm, wb_gains, w6, shading, nr, noise_model, exposure, w12, dol};
    return ka_pal_bnlm_3_compute(args, p);
}

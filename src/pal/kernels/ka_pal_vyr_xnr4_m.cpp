// The XNR4 medium-frequency kernel: the medium-frequency part with its narrower ranges.
#include "pal/kernels/ka_pal_vyr_xnr4.h"

#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_vyr_xnr4_m(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *wb,
                                  const ka_pal_shading_poly_xnr4_input *shading, const ka_pal_vyr_xnr4_m_input *tuning,
                                  const ka_pal_luma_coefs_input *luma, const ka_pal_ccm_gains_input *ccm,
                                  const ka_pal_nr_setting_input *strength, void *output)
{
    if (output == nullptr || tuning == nullptr)
    {
        return output == nullptr ? -1 : 0;
    }
    ka_pal_vyr_xnr4_mf(run_kernel, wb, shading, *tuning, luma, ccm, strength, true,
                       static_cast<ka_pal_vyr_xnr4_m_params *>(output));
    return 0;
}

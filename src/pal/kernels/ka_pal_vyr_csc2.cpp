// The vyr_csc2 kernel: the Q15 luma weights of the linear-RGB luma, from the luma coefficients through the
// white-balance gains and colour matrix, with its bypass and filter switch.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>

namespace
{

struct ka_pal_vyr_csc2_params
{
    uint32_t bypass;
    uint32_t use_fir;
    int32_t luma_weights[3]; // R, G, B; sum 32768
};

} // namespace

int32_t ka_pal_compute_vyr_csc2(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_luma_coefs_input *luma,
                                const ka_pal_ccm_gains_input *ccm, const ka_pal_vyr_csc2_input *control,
                                const ka_pal_wb_gains_input *wb_gains, void *output)
{
    auto *params = static_cast<ka_pal_vyr_csc2_params *>(output);
    if (params == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: vyr_csc2: no valid output pointer.");
        return -1;
    }
    ka_pal_luma_coefs_input luma_local;
    ka_pal_ccm_gains_input ccm_local;
    ka_pal_vyr_csc2_input control_local;
    ka_pal_wb_gains_input gains_local;
    luma = ka_pal_input_or_defaults(luma, luma_local, ka_pal_set_input_defaults_luma_coefs);
    ccm = ka_pal_input_or_defaults(ccm, ccm_local, ka_pal_set_input_defaults_ccm_gains);
    control = ka_pal_input_or_defaults(control, control_local, ka_pal_set_input_defaults_vyr_csc2);
    wb_gains = ka_pal_input_or_defaults(wb_gains, gains_local, ka_pal_set_input_defaults_wb_gains);

    params->bypass = run_kernel != nullptr && run_kernel->enable == 0 ? 1u : static_cast<uint32_t>(control->bypass);
    params->use_fir = static_cast<uint32_t>(control->use_fir_flag);
    const float gains[4] = {wb_gains->gr, wb_gains->r, wb_gains->b, wb_gains->gb};
    float coefs[9] = {};
    ka_pal_block_utils::calc_linear_rgb2yuv_coefs(static_cast<uint32_t>(luma->mode), luma->luma_coefs, gains,
                                                  ccm->ccm_gains, coefs);
    // The largest weight absorbs the rounding so the three add up to 1.0; a single weight of 1.0 still fits the
    // block's 15-bit field.
    ka_pal_block_utils::distribute_total_by_weights(coefs, 3, 32768, params->luma_weights);
    for (int32_t &w : params->luma_weights)
    {
        w = std::min(w, 32767);
    }
    return 0;
}

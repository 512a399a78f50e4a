// xnr_dss: the medium-frequency noise reduction of the down-scaled stream. Its noise model, spatial kernels,
// radial table and strength-adjusted powers are the XNR4 medium-frequency part, run on the leading fields of its
// tuning (they have the XNR4 tuning's layout); the bypass words follow the tuning alone, and the local-contrast
// thresholds and curve are copied after it.
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_vyr_xnr4.h"

#include "graph/gqmz_rundesc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{

struct ka_pal_xnr_dss_params
{
    ka_pal_vyr_xnr4_mf_part mf;
    int32_t lcs_th_black;
    int32_t lcs_th_white_delta;
    int32_t rad_lcs_th_black_delta;
    int32_t rad_lcs_th_white_delta;
    int32_t xcu_lcs_exp;
    int32_t xcu_lcs_slp_a_res;
    int32_t xcu_lcs_offset[32];
    int32_t xcu_lcs_slope[32];
    int32_t xcu_lcs_x[33];
    int32_t reserved;
    int32_t blnd_hf_power_y;
    int32_t blnd_hf_power_c;
};
static_assert(offsetof(ka_pal_xnr_dss_params, lcs_th_black) == 1528);
static_assert(offsetof(ka_pal_xnr_dss_params, xcu_lcs_x) == 1808);
static_assert(sizeof(ka_pal_xnr_dss_params) == 1952);

// The XNR4 tuning is the leading part of this kernel's.
static_assert(sizeof(ka_pal_vyr_xnr4_m_input) == offsetof(ka_pal_xnr_dss_input, xcu_lcs_x));
static_assert(offsetof(ka_pal_vyr_xnr4_m_input, noise_black_mf_c_v) ==
              offsetof(ka_pal_xnr_dss_input, noise_black_mf_c_v));

int32_t difference(int64_t a, int64_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(a - b, INT32_MIN, INT32_MAX));
}

bool radial_model_refused(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_poly_xnr4_input *shading,
                          int32_t rad_enable)
{
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr || rad_enable == 0)
    {
        return false;
    }
    const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
    return h.input_width < 1 || h.input_height < 1 || shading == nullptr;
}

} // namespace

int32_t ka_pal_compute_xnr_dss(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *wb,
                               const ka_pal_shading_poly_xnr4_input *shading, const ka_pal_xnr_dss_input *tuning,
                               const ka_pal_luma_coefs_input *luma, const ka_pal_ccm_gains_input *ccm,
                               const ka_pal_nr_setting_input *strength, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    if (tuning == nullptr)
    {
        return 0;
    }
    auto *p = static_cast<ka_pal_xnr_dss_params *>(output);
    const ka_pal_xnr_dss_input &t = *tuning;
    ka_pal_vyr_xnr4_m_input xnr4{};
    std::memcpy(&xnr4, &t, sizeof xnr4);
    ka_pal_vyr_xnr4_mf(run_kernel, wb, shading, xnr4, luma, ccm, strength, false, &p->mf);
    if (radial_model_refused(run_kernel, shading, t.rad_enable))
    {
        // The refused radial model (logged above) leaves no noise model: the record takes the non-radial one.
        // The radial centre does not depend on the model and stays on the history.
        const int32_t centre_x = p->mf.rad_center_x, centre_y = p->mf.rad_center_y;
        xnr4.rad_enable = 0;
        ka_pal_vyr_xnr4_mf(run_kernel, wb, shading, xnr4, luma, ccm, strength, false, &p->mf);
        p->mf.rad_center_x = centre_x;
        p->mf.rad_center_y = centre_y;
    }
    p->mf.bypass_mf_y = t.bypass != 0 || t.bypass_mf_y != 0 ? 1 : 0;
    p->mf.bypass_mf_c = t.bypass != 0 || t.bypass_mf_c != 0 ? 1 : 0;
    for (uint32_t &black : p->mf.noise_black_mf)
    {
        black = std::min(black, 32767u);
    }

    p->lcs_th_black = t.lcs_th_for_black;
    p->lcs_th_white_delta = difference(t.lcs_th_for_white, t.lcs_th_for_black);
    p->rad_lcs_th_black_delta = difference(t.rad_lcs_th_for_black, t.lcs_th_for_black);
    const int64_t white_delta = int64_t{t.rad_lcs_th_for_white} - t.rad_lcs_th_for_black - p->lcs_th_white_delta;
    p->rad_lcs_th_white_delta = static_cast<int32_t>(std::clamp<int64_t>(white_delta, -32767, 32767));
    p->xcu_lcs_exp = t.xcu_lcs_exp;
    p->xcu_lcs_slp_a_res = t.xcu_lcs_slp_a_res;
    std::copy_n(t.xcu_lcs_offset, 32, p->xcu_lcs_offset);
    std::copy_n(t.xcu_lcs_slope, 32, p->xcu_lcs_slope);
    std::copy_n(t.xcu_lcs_x, 33, p->xcu_lcs_x);
    p->blnd_hf_power_y = t.blnd_hf_power_y;
    p->blnd_hf_power_c = t.blnd_hf_power_c;
    return 0;
}

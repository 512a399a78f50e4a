// linearizationwb_dss: four tuned per-colour tables placed by the Bayer order, the 2 x 2 ones scaled by the
// white-balance gains.
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_linearization.h"

int32_t ka_pal_compute_linearizationwb_dss(const ka_isp_vyr_run_kernels *run_kernel,
                                           const ka_pal_wb_gains_input *wb_gains, void *,
                                           const ka_pal_linearizationwb_dss_input *tuning, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *params = static_cast<ka_pal_linearization_dss_params *>(output);
    if ((run_kernel != nullptr && run_kernel->enable == 0) || tuning == nullptr)
    {
        params->bypass = 1;
        return 0;
    }
    params->bypass = static_cast<uint32_t>(tuning->bypass);
    params->enable = 1;
    if (wb_gains == nullptr)
    {
        return 0;
    }
    const ka_pal_linearizationwb_dss_input &t = *tuning;
    const ka_pal_wb_gains_input &g = *wb_gains;
    // Sources and gains of A B / C D, by Bayer order; checked before any table is placed.
    ka_pal_lin_quad_table quad[4];
    switch (t.bayer_type)
    {
    case 0:
        quad[0] = {t.lut_b, g.b}, quad[1] = {t.lut_gr, g.gb}, quad[2] = {t.lut_gb, g.gr}, quad[3] = {t.lut_r, g.r};
        break;
    case 1:
        quad[0] = {t.lut_r, g.r}, quad[1] = {t.lut_gb, g.gr}, quad[2] = {t.lut_gr, g.gb}, quad[3] = {t.lut_b, g.b};
        break;
    case 2:
        quad[0] = {t.lut_gr, g.gr}, quad[1] = {t.lut_b, g.r}, quad[2] = {t.lut_r, g.b}, quad[3] = {t.lut_gb, g.gb};
        break;
    case 3:
        quad[0] = {t.lut_gb, g.gb}, quad[1] = {t.lut_r, g.b}, quad[2] = {t.lut_b, g.r}, quad[3] = {t.lut_gr, g.gr};
        break;
    default:
        return 32;
    }
    ka_pal_lin_place_quad(params, quad, ka_pal_lin_rounding::nearest, -32768, 32767, true);
    return 0;
}

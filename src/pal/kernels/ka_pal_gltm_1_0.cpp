// The global tone-mapping kernel: the YUV-to-RGB matrix of the frame's luma weights and a gain table chosen as
// the glim kernel chooses its own, with the square-root gain curve of the sensor's companding for stitched HDR.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_glu.h"

#include <algorithm>

int32_t ka_pal_compute_gltm_1_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gltm_1_0_input *tuning,
                                const ka_pal_luma_coefs_input *luma, const ka_pal_ccm_gains_input *ccm,
                                const ka_pal_wb_gains_input *wb, const ka_pal_sve_input *,
                                const ka_pal_exposure_input *exposure, void *color_filter, void *pwl,
                                const ka_pal_dol_input *stitch, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: GLTM_1_0 ERROR: output not provided!");
        return -1;
    }
    ka_pal_set_output_defaults_gltm_1_0(output);
    auto *p = static_cast<ka_pal_gltm_params *>(output);
    if (run_kernel != nullptr && run_kernel->enable == 0)
    {
        ka_pal_set_output_disabled_gltm_1_0(output);
        return 0;
    }
    if (run_kernel == nullptr || tuning == nullptr)
    {
        return 0;
    }
    p->glim_enable = ka_pal_glu_enable(tuning->gltm_enable, exposure);
    const ka_pal_glu_hdr_inputs hdr{exposure, color_filter, static_cast<const ka_isp_vyr_sensor_pwl_record *>(pwl),
                                    stitch};
    const ka_pal_glu_choice choice = ka_pal_glu_choose(hdr);
    if (choice == ka_pal_glu_choice::missing)
    {
        return 0;
    }
    if (stitch != nullptr && stitch->enable != 0)
    {
        std::copy(std::begin(ka_pal_gltm_stitch_yuv2rgb), std::end(ka_pal_gltm_stitch_yuv2rgb), p->yuv2rgb);
        if (choice == ka_pal_glu_choice::curve && ka_pal_glu_gain_curve(*hdr.pwl, ka_pal_glu_curve::gltm, &p->table))
        {
            return 0;
        }
        if (choice == ka_pal_glu_choice::curve)
        {
            ka_log_write(0, "REZIR: ERROR: GLTM_1_0 ERROR: sensor companding knots do not ascend, identity gains used");
            ka_pal_glu_identity(static_cast<uint32_t>(tuning->gain_prec), &p->table);
            return 0;
        }
        ka_pal_glu_copy(*tuning, &p->table);
        return 0;
    }
    if (luma != nullptr && ccm != nullptr && wb != nullptr)
    {
        ka_pal_gltm_yuv2rgb(*luma, *ccm, *wb, p->yuv2rgb);
    }
    switch (choice)
    {
    case ka_pal_glu_choice::power:
        ka_pal_glu_power_curve(exposure, &p->table);
        break;
    case ka_pal_glu_choice::identity:
        ka_pal_glu_identity(static_cast<uint32_t>(tuning->gain_prec), &p->table);
        break;
    default:
        ka_pal_glu_copy(*tuning, &p->table);
        break;
    }
    return 0;
}

// The global luminance gain kernel: the tuning's gain table, an identity table, or for multi-exposure capture the
// inverted gain curve of the sensor's companding or a power curve of the exposure ratio.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_glu.h"

int32_t ka_pal_compute_glim_1_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_glim_1_0_input *tuning,
                                const ka_pal_sve_input *, const ka_pal_exposure_input *exposure, void *color_filter,
                                void *pwl, const ka_pal_dol_input *stitch, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: GLIM_1_0 ERROR: output not provided!");
        return -1;
    }
    ka_pal_set_output_defaults_glim_1_0(output);
    auto *p = static_cast<ka_pal_glim_params *>(output);
    const bool enabled = run_kernel != nullptr && run_kernel->enable != 0;
    if (enabled && tuning == nullptr)
    {
        return 0;
    }
    p->glim_enable = enabled ? ka_pal_glu_enable(tuning->glim_enable, exposure) : 0;
    const ka_pal_glu_hdr_inputs hdr{exposure, color_filter, static_cast<const ka_isp_vyr_sensor_pwl_record *>(pwl),
                                    stitch};
    switch (ka_pal_glu_choose(hdr))
    {
    case ka_pal_glu_choice::missing:
        return 0;
    case ka_pal_glu_choice::curve:
        if (ka_pal_glu_gain_curve(*hdr.pwl, ka_pal_glu_curve::glim, &p->table))
        {
            return 0;
        }
        // A companding curve that cannot be inverted over every level gives no gains of its own.
        ka_log_write(0, "REZIR: ERROR: GLIM_1_0 ERROR: sensor companding knots do not ascend, identity gains used");
        ka_pal_glu_identity(8, &p->table);
        return 0;
    case ka_pal_glu_choice::power:
        ka_pal_glu_power_curve(exposure, &p->table);
        return 0;
    case ka_pal_glu_choice::identity:
        ka_pal_glu_identity(8, &p->table);
        return 0;
    case ka_pal_glu_choice::tuning:
        break;
    }
    if (tuning != nullptr)
    {
        ka_pal_glu_copy(*tuning, &p->table);
    }
    return 0;
}

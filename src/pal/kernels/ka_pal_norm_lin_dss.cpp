// norm_lin_dss: the tuning's 257-point table, or the built-in linear one without tuning.
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_linearization.h"

// Copies the tuning's enable flag, shift and 257 table entries into the record, or writes a
// disabled record with shift 0 and the built-in ramp; either way the call returns 0, and only a
// null output gives -1.
int32_t ka_pal_compute_norm_lin_dss(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_norm_lin_dss_input *tuning,
                                    void *, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *params = static_cast<ka_pal_norm_lin_dss_params *>(output);
    params->shift = 0;
    // A missing run kernel counts as not bypassed.
    params->bypass = run_kernel != nullptr && run_kernel->enable == 0 ? 1u : 0u;
    if (tuning != nullptr)
    {
        params->lin_en = static_cast<uint32_t>(tuning->lin_en);
        for (uint32_t i = 0; i < 257; ++i)
        {
            params->lut[i] = static_cast<uint32_t>(tuning->lut[i]);
        }
        params->shift = tuning->lshift;
        return 0;
    }
    params->lin_en = 0;
    ka_pal_norm_lin_ramp(params->lut);
    return 0;
}

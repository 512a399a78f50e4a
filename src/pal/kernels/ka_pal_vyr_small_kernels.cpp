// The legacy formatter, splitter/collector and colour-space conversion rows: forwarders to their shared bodies.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_legacy_bodies.h"

#define KA_PAL_VYR_OFA_ENTRY(name)                                                                                     \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_##name##_input *input,        \
                                  void *output)                                                                        \
    {                                                                                                                  \
        if (input == nullptr)                                                                                          \
        {                                                                                                              \
            return ka_pal_compute_vyr_ofa(run_kernel, nullptr, output);                                                \
        }                                                                                                              \
        const ka_pal_vyr_ofa_tuning tuning = ka_pal_vyr_ofa_tuning_of(*input);                                         \
        return ka_pal_compute_vyr_ofa(run_kernel, &tuning, output);                                                    \
    }
KA_PAL_VYR_OFA_ENTRY(vyr_ofa_dp)
KA_PAL_VYR_OFA_ENTRY(vyr_ofa_mp)
KA_PAL_VYR_OFA_ENTRY(vyr_ofa_ppp)
#undef KA_PAL_VYR_OFA_ENTRY

#define KA_PAL_VYR_RYNR_ENTRY(name)                                                                                    \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, void *output)                              \
    {                                                                                                                  \
        return ka_pal_compute_vyr_rynr(run_kernel, output);                                                            \
    }
KA_PAL_VYR_RYNR_ENTRY(vyr_rynr_collector)
KA_PAL_VYR_RYNR_ENTRY(vyr_rynr_splitter)
#undef KA_PAL_VYR_RYNR_ENTRY

#define KA_PAL_VYR_VCSC_ENTRY(name)                                                                                    \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_vcsc_input *vcsc,         \
                                  const ka_pal_ccm_gains_input *ccm, const ka_pal_luma_coefs_input *luma,              \
                                  const ka_pal_wb_gains_input *wb_gains, void *output)                                 \
    {                                                                                                                  \
        return ka_pal_vyr_vcsc_compute_common(run_kernel, vcsc, ccm != nullptr ? ccm->ccm_gains : nullptr, luma,       \
                                              wb_gains, output);                                                       \
    }
KA_PAL_VYR_VCSC_ENTRY(vyr_vcsc)
KA_PAL_VYR_VCSC_ENTRY(vyr_vcsc_stills)
KA_PAL_VYR_VCSC_ENTRY(vyr_vcsc_video)
#undef KA_PAL_VYR_VCSC_ENTRY

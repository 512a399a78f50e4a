// The four output-scaler rows: each passes its own input's tuning to the shared scaler configuration (the 1_1
// records' two trailing words are not written).
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#define KA_PAL_OUTPUTSCALER_ENTRY(name)                                                                                \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_##name##_input *input,        \
                                  void *output)                                                                        \
    {                                                                                                                  \
        if (input == nullptr)                                                                                          \
        {                                                                                                              \
            return ka_pal_compute_sc_outputscaler(run_kernel, nullptr, output);                                        \
        }                                                                                                              \
        const ka_pal_outputscaler_tuning tuning = ka_pal_outputscaler_tuning_of(*input);                               \
        return ka_pal_compute_sc_outputscaler(run_kernel, &tuning, output);                                            \
    }
KA_PAL_OUTPUTSCALER_ENTRY(sc_outputscaler_dp)
KA_PAL_OUTPUTSCALER_ENTRY(sc_outputscaler_dp_1_1)
KA_PAL_OUTPUTSCALER_ENTRY(sc_outputscaler_ppp)
KA_PAL_OUTPUTSCALER_ENTRY(sc_outputscaler_ppp_1_1)
#undef KA_PAL_OUTPUTSCALER_ENTRY

// The pafstatistics_1_1 kernel class: the phase-detection statistics set-up of pafstatistics_1, with the
// disabled record for a disabled kernel or an unusable history or start.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_pafstatistics_1.h"

namespace pal
{

// Fills the phase-detection statistics record in a single step that settles the fallback cases
// before computing anything. The null test comes first because the later checks read run_kernel
// and input, and a disabled kernel is answered before its history is looked at, so one without a
// history still succeeds. A run that passes these checks reaches pafstatistics_1_compute, which
// relies on them; the layout and colour filter go through untested, since it takes both as
// optional.
class ka_pal_pafstatistics_1_1_output : public PalOutput<ka_pal_pafstatistics_1_params>
{
};

class PalKernel_pafstatistics_1_1 : public PalClassKernel<PalKernel_pafstatistics_1_1, ka_pal_pafstatistics_1_1_output,
                                                          ka_pal_kernel_of("pafstatistics_1_1")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_pafstatistics_1_1::ka_pac_compute_pafstatistics_1_1_stream_constant, nullptr}}};
    }

    int32_t ka_pac_compute_pafstatistics_1_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                             const ka_pal_pafstatistics_1_input *input,
                                                             void *pdaf_layout, void *color_filter,
                                                             PalOutputObject *output)
    {
        ka_pal_pafstatistics_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // Missing inputs count as success: the record holds defaults and the step returns 0.
        if (run_kernel == nullptr || input == nullptr)
        {
            ka_pal_set_output_defaults_pafstatistics_1_1(p);
            return 0;
        }
        if (run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_pafstatistics_1_1(p);
            return 0;
        }
        // The horizontal start must be a multiple of 4: 8 passes, while 6 leaves remainder 2 and
        // ends with the disabled record and -1.
        if (run_kernel->resolution_history == nullptr || input->skip_horizontal_start % 4 != 0)
        {
            ka_pal_set_output_disabled_pafstatistics_1_1(p);
            ka_log_write(0, "REZIR: ERROR: No resolution history structure(run_kernels->resolution_history)!");
            return -1;
        }
        pafstatistics_1_compute(*run_kernel, *input, pdaf_layout, color_filter, p);
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(pafstatistics_1_1, pal::PalKernel_pafstatistics_1_1, pal::ka_pal_pafstatistics_1_1_output)

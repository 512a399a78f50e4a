// ltm_vrt_ctrl: the output size of the run kernel's resolution history, for the local-tone-mapping block.
#include "pal/ka_pal_class_kernel.h"

// Height comes before width here, the reverse of the contrast-curve record.
struct ka_pal_ltm_vrt_ctrl_params
{
    uint32_t output_height;
    uint32_t output_width;
};
// The kernel table's record size includes the common header, so it is subtracted before the
// comparison.
static_assert(sizeof(ka_pal_ltm_vrt_ctrl_params) ==
              ka_pal_kernel_rows[ka_pal_kernel_of("ltm_vrt_ctrl")].record_size - ka_pal_record_header_size);

namespace pal
{

class ka_pal_ltm_vrt_ctrl_output : public PalOutput<ka_pal_ltm_vrt_ctrl_params>
{
};

class PalKernel_ltm_vrt_ctrl
    : public PalClassKernel<PalKernel_ltm_vrt_ctrl, ka_pal_ltm_vrt_ctrl_output, ka_pal_kernel_of("ltm_vrt_ctrl")>
{
  public:
    static Table pacs()
    {
        // A single entry without a change test; there is no per-frame part.
        return Table{PacEntry{&PalKernel_ltm_vrt_ctrl::ka_pac_compute_ltm_vrt_ctrl_stream_constant, nullptr}};
    }

    int32_t ka_pac_compute_ltm_vrt_ctrl_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                        PalOutputObject *output)
    {
        ka_pal_ltm_vrt_ctrl_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        // A missing run kernel, a disabled one and one without a history all end in the same
        // result: a size of 0 by 0 and a return of 0. Only a missing payload returns -1.
        const ka_isp_vyr_resolution_info *history =
            run_kernel != nullptr && run_kernel->enable != 0 ? run_kernel->resolution_history : nullptr;
        p->output_height = history != nullptr ? static_cast<uint32_t>(history->output_height) : 0;
        p->output_width = history != nullptr ? static_cast<uint32_t>(history->output_width) : 0;
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(ltm_vrt_ctrl, pal::PalKernel_ltm_vrt_ctrl, pal::ka_pal_ltm_vrt_ctrl_output)

// The vyr_wb kernel class: its default record once per stream, then the Q12 gains of the 3A white balance per
// frame; its disabled record for a disabled descriptor.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_legacy_bodies.h"

#include <cstring>

namespace pal
{
class ka_pal_vyr_wb_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("vyr_wb")>>
{
};
} // namespace pal

class PalKernel_vyr_wb
    : public pal::PalClassKernel<PalKernel_vyr_wb, pal::ka_pal_vyr_wb_output, ka_pal_kernel_of("vyr_wb")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_vyr_wb::ka_pac_compute_vyr_wb_stream_constant, nullptr},
                      {&PalKernel_vyr_wb::ka_pac_compute_vyr_wb_per_frame, &PalKernel_vyr_wb::alwaysChanged}}};
    }

    // 1: the default record (no gains); 2: the disabled record; 0: the entry computes.
    static int32_t check(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *gains, void *payload)
    {
        if (gains == nullptr)
        {
            ka_pal_set_output_defaults_vyr_wb(payload);
            return 1;
        }
        if (run_kernel != nullptr && run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_vyr_wb(payload);
            return 2;
        }
        return 0;
    }

    int32_t ka_pac_compute_vyr_wb_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                  const ka_pal_wb_gains_input *gains, pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        if (check(run_kernel, gains, payload) == 0)
        {
            ka_pal_set_output_defaults_vyr_wb(payload);
        }
        return 0;
    }

    int32_t ka_pac_compute_vyr_wb_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                            const ka_pal_wb_gains_input *gains, pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        if (check(run_kernel, gains, payload) != 0)
        {
            return 0;
        }
        // The words the shared computation leaves alone keep what the record holds.
        uint8_t record[sizeof(payload->bytes)];
        std::memcpy(record, payload->bytes, sizeof(record));
        ka_pal_vyr_wb_compute_common(run_kernel, gains, record);
        std::memcpy(payload->bytes, record, 26 * 4);
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(vyr_wb, PalKernel_vyr_wb, pal::ka_pal_vyr_wb_output)

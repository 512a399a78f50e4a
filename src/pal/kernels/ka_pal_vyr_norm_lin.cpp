// The vyr_norm_lin kernel class: the fixed 257-point table, the tuning's enable and the shift that brings the sensor
// bit depth to 15 bits; bypassed when a sensor-side curve has already decompanded the data.
#include "pal/ka_pal_class_kernel.h"
#include "pal/kernels/ka_pal_linearization.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>

namespace pal
{

class ka_pal_vyr_norm_lin_output : public PalOutput<ka_pal_vyr_norm_lin_params>
{
};

class PalKernel_vyr_norm_lin
    : public PalClassKernel<PalKernel_vyr_norm_lin, ka_pal_vyr_norm_lin_output, ka_pal_kernel_of("vyr_norm_lin")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_vyr_norm_lin::table, nullptr}}};
    }

    int32_t table(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_norm_lin_input *control,
                  void *color_filter, void *decompand, PalOutputObject *output)
    {
        ka_pal_vyr_norm_lin_params *params = payloadOf(output);
        if (params == nullptr)
        {
            return -1;
        }
        const auto *curve = static_cast<const direct_cmc_parsed_sensor_decompand *>(decompand);
        const bool sensor_curve = curve != nullptr && curve->enabled == 1;
        const bool no_bits = sensor_curve && curve->input_bits == 0 && curve->output_bits == 0;
        const bool bypassed = run_kernel == nullptr || control == nullptr || run_kernel->enable == 0 ||
                              (sensor_curve && !no_bits) || (no_bits && run_kernel->metadata[1] == 1);
        if (bypassed)
        {
            params->lin_en = 0;
            params->bypass = 1;
            return 0;
        }
        ka_pal_norm_lin_ramp(params->lut);
        params->lin_en = static_cast<uint32_t>(control->lin_en);
        params->bypass = 0;
        const int32_t b =
            ka_pal_lin_bit_depth(run_kernel, static_cast<const ka_cmc_color_filter_record *>(color_filter), 1, true);
        params->shift = std::clamp(15 - b, -3, 7);
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(vyr_norm_lin, pal::PalKernel_vyr_norm_lin, pal::ka_pal_vyr_norm_lin_output)

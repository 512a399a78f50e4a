// The vyr_awbstatistics kernel: the white-balance statistics grid of the legacy block over the kernel's output
// image (blocks of at most 128 pixels, no centring), with a 2x2 sensor pattern's colour ids and Q shifts.
#include "cipr/ka_log.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_awbstatistics_2_0.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>

namespace
{

pal::awb_statistics_config vyr_awb_config(const ka_pal_awb_grid_input *limits)
{
    const uint32_t width = limits != nullptr ? static_cast<uint32_t>(std::clamp(limits->max_grid_width, 16, 80)) : 80;
    const uint32_t height = limits != nullptr ? static_cast<uint32_t>(std::clamp(limits->max_grid_height, 16, 60)) : 60;
    return {width, height, 16, 8, 16, 8, 4, 3400, 1, 7, 7, 2, 6, 0, 0, 0};
}

} // namespace

int32_t ka_pal_compute_vyr_awbstatistics(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_awb_grid_input *limits,
                                         void *output)
{
    auto *params = static_cast<ka_pal_awbstatistics_2_0_params *>(output);
    if (params == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR, output ptr is not valid!", "ka_pal_compute_vyr_awbstatistics");
        return -1;
    }
    const pal::awb_statistics_config config = vyr_awb_config(limits);
    // The legacy block reads the pattern as colour order 0, a uniform 2x2 description, uncropped.
    const ka_cmc_color_filter_record cfa{};
    const uint32_t crop[2] = {0, 0};
    uint32_t rows = 0, width = 0, height = 0;
    return pal::ka_pal_common_awbstatistic(run_kernel, &config, &cfa, crop, &rows, &width, &height, params);
}

// The rgbs_grid_1_0 kernel class: the RGBS statistics grid laid over the output frame with the AWB statistics
// set-up (one body with the AWB kernel), then the infrared position, the width factor and the pattern class.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_awbstatistics_2_0.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>

namespace pal
{

class ka_pal_rgbs_grid_1_0_output : public PalOutput<ka_pal_rgbs_grid_1_0_params>
{
};

class PalKernel_rgbs_grid_1_0
    : public PalClassKernel<PalKernel_rgbs_grid_1_0, ka_pal_rgbs_grid_1_0_output, ka_pal_kernel_of("rgbs_grid_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_rgbs_grid_1_0::ka_pac_compute_rgbs_grid_1_0_stream_constant, nullptr}}};
    }

    int32_t ka_pac_compute_rgbs_grid_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel, void *cfa_word,
                                                         const ka_pal_awb_grid_input *grid_size, void *system_api,
                                                         PalOutputObject *output)
    {
        ka_pal_rgbs_grid_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        const auto *cfa = static_cast<const ka_cmc_color_filter_record *>(cfa_word);
        if (run_kernel == nullptr || cfa == nullptr || grid_size == nullptr || system_api == nullptr)
        {
            ka_pal_set_output_defaults_rgbs_grid_1_0(p);
            return 0;
        }
        if (run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_rgbs_grid_1_0(p);
            return 0;
        }
        if (run_kernel->resolution_history == nullptr)
        {
            // Reaches the grid routine's argument message.
            uint32_t rows = 0, width = 0, height = 0;
            awb_statistics_calc_grid_parameters(run_kernel, nullptr, nullptr, &rows, &width, &height, &p->grid);
            p->grid.enable = 0;
            return -1;
        }
        awb_statistics_config config =
            awb_statistics_default_config(&grid_size->max_grid_width, &grid_size->max_grid_height);
        // This grid starts at the frame's corner and takes any cell count.
        config.align_log2_across = 0;
        config.align_log2_down = 0;
        config.centre = 0;

        uint32_t crop[4];
        ka_cmc_color_filter_record copy{};
        uint32_t pattern_flag = 0;
        const ka_cmc_color_filter_record *working =
            awb_statistics_prepare_cfa(*run_kernel->resolution_history, cfa, &copy, crop, &pattern_flag);
        uint32_t rows = 0, width = 0, height = 0;
        const int32_t status =
            ka_pal_common_awbstatistic(run_kernel, &config, working, crop, &rows, &width, &height, &p->grid);
        // The record's ends are 14-bit; the checks against the frame took the full values.
        p->grid.x_end = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(p->grid.x_end), 127, 16383));
        p->grid.y_end = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(p->grid.y_end), 127, 16383));
        if (status != 0)
        {
            return -1;
        }
        markInfrared(cfa->color_order, p->grid.color_ids);
        const auto *api = static_cast<const ka_pal_system_api_rgbs_grid_1_0_t *>(system_api);
        p->grid.grid_height_per_slice = widthFactor(api->width_factor_enable, p->grid.grid_width);
        p->pattern_class = patternClass(p->grid.sensor_mode, p->grid.color_ids);
        p->grid.awb_pattern_flag = std::min(pattern_flag, 1u);
        return 0;
    }

  private:
    // The 2x2 RGB-IR orders give their IR pixel the colour ID of Gb; the statistics count it as IR.
    static void markInfrared(uint16_t color_order, uint32_t ids[16])
    {
        if (color_order < 4 || color_order > 11)
        {
            return;
        }
        for (const uint32_t at : {0u, 1u, 4u, 5u})
        {
            if (ids[at] == 3)
            {
                if (at == 1)
                {
                    ka_log_write(0, "REZIR: ERROR: rgbs_grid_1_0: 2x2 IR found from pat_01, this should not happen.");
                }
                else if (at == 4)
                {
                    ka_log_write(0, "REZIR: ERROR: rgbs_grid_1_0: 2x2 IR found from pat_10, this should not happen.");
                }
                ids[at] = 4;
                return;
            }
        }
    }

    // How many grid rows the firmware takes per 64-cell line: none when the width already fills lines.
    static uint32_t widthFactor(uint8_t enable, uint32_t grid_width)
    {
        if (enable == 0 || grid_width % 64 == 0)
        {
            return 0;
        }
        return (2 * grid_width) % 64 == 0 ? 2 : (4 * grid_width) % 64 == 0 ? 4 : 0;
    }

    static uint32_t patternClass(uint32_t sensor_mode, const uint32_t ids[16])
    {
        if (sensor_mode == 1)
        {
            const uint32_t cell[4] = {ids[0], ids[1], ids[4], ids[5]};
            if (std::find(cell, cell + 4, 4u) == cell + 4)
            {
                return 0;
            }
            return std::find(cell, cell + 4, 0u) == cell + 4 ? 7 : 4096;
        }
        if (sensor_mode == 2)
        {
            const bool all_set = std::none_of(ids, ids + 16, [](uint32_t id) { return id == 0 || id == 7; });
            return all_set ? 0x90000007u : 0;
        }
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(rgbs_grid_1_0, pal::PalKernel_rgbs_grid_1_0, pal::ka_pal_rgbs_grid_1_0_output)

// The dol_lite_1_0 kernel class: the fixed tables and first gain set once per stream, the gains, offsets and merge
// weights of the current exposures per frame.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"
#include "pal/kernels/ka_pal_dol_lite.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>

namespace pal
{

class ka_pal_dol_lite_1_0_output : public PalOutput<ka_pal_dol_lite_1_0_params>
{
};

class PalKernel_dol_lite_1_0
    : public PalClassKernel<PalKernel_dol_lite_1_0, ka_pal_dol_lite_1_0_output, ka_pal_kernel_of("dol_lite_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{
            {{&PalKernel_dol_lite_1_0::ka_pac_compute_dol_lite_1_0_stream_constant, nullptr},
             {&PalKernel_dol_lite_1_0::ka_pac_compute_dol_lite_1_0_per_frame, &PalKernel_dol_lite_1_0::alwaysChanged}}};
    }

    int32_t ka_pac_compute_dol_lite_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                        const ka_pal_dol_lite_1_0_input *tuning, void *color_filter,
                                                        const ka_pal_black_level_table_input *black_level,
                                                        const ka_pal_exposure_input *exposure,
                                                        const ka_pal_wb_gains_input *wb, void *decompand,
                                                        PalOutputObject *output)
    {
        ka_pal_dol_lite_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        const ka_pal_dol_lite_args a = ka_pal_dol_lite_args_of(ka_pal_dol_lite_version::v1_0, run_kernel, tuning,
                                                               color_filter, black_level, exposure, wb, decompand);
        if (ka_pal_dol_lite_status(a) != 0)
        {
            ka_pal_dol_lite_bypass(a.version, p);
            return 0;
        }
        const ka_pal_dol_lite_1_0_input &t = *tuning;
        p->log_downscale_ratio = t.log_downscale_ratio;
        p->deghost_bias = t.deghost_bias;
        p->deghost_coeff = t.deghost_coeff;
        p->update_limit = t.update_limit;
        p->long_saturation_transition = t.long_saturation_transition;
        p->long_saturation_tracking = t.long_saturation_tracking;
        p->use_shrt_smth_for_dist = t.use_shrt_smth_for_dist;
        p->enable = t.enable;
        p->bit_depth = run_kernel->bpp_info.in;
        const ka_isp_vyr_resolution_info *res = run_kernel->resolution_history;
        const uint32_t pixels =
            res == nullptr ? 0u : static_cast<uint32_t>(res->output_width) * static_cast<uint32_t>(res->output_height);
        const float downscaled = static_cast<float>(pixels) / std::ldexp(1.0f, 2 * t.log_downscale_ratio);
        p->update_limit_norm =
            ka_pal_dol_lite_round(static_cast<float>(t.update_limit) / (downscaled * 0.001953125f) * 128.0f);
        for (uint32_t k = 0; k < 4; ++k)
        {
            p->gain[0][k] = p->gain[1][k] = 1024;
            p->offset[0][k] = p->offset[1][k] = 0;
        }
        std::fill(std::begin(p->lut_value), std::end(p->lut_value), 1024);
        std::fill(std::begin(p->lut_enable), std::end(p->lut_enable), 1);
        p->cfg_a = 1, p->cfg_b = 0, p->cfg_c = 448, p->cfg_d = 576, p->cfg_e = 256;
        static constexpr int32_t matrix[9] = {256, 0, 336, 256, -40, -100, 256, 396, 0};
        std::copy(std::begin(matrix), std::end(matrix), p->cfg_matrix);
        p->cfg_l = 10;
        p->cfg_f = p->cfg_g = 0;
        p->pedestal = static_cast<const direct_cmc_parsed_sensor_decompand *>(decompand)->pedestal;

        ka_pal_dol_lite_gains g{};
        if (const int32_t status = gainsOf(a, p, &g); status != 1)
        {
            return status;
        }
        static constexpr int32_t bayer_order[4] = {1, 3, 0, 2};
        p->bayer_order = bayer_order[static_cast<const ka_cmc_color_filter_record *>(color_filter)->color_order];
        std::copy(g.long_gain, g.long_gain + 4, p->long_gain_stream);
        std::copy(g.short_gain, g.short_gain + 4, p->gain[2]);
        std::copy(g.short_offset, g.short_offset + 4, p->offset[2]);
        for (uint32_t k = 0; k < 4; ++k)
        {
            p->gain[0][k] = 1024;
            p->offset[0][k] = 0;
        }
        ka_pal_dol_lite_keep_bypass(a, p);
        return 0;
    }

    int32_t ka_pac_compute_dol_lite_1_0_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                                  const ka_pal_dol_lite_1_0_input *tuning, void *color_filter,
                                                  const ka_pal_black_level_table_input *black_level,
                                                  const ka_pal_exposure_input *exposure,
                                                  const ka_pal_wb_gains_input *wb, void *decompand,
                                                  PalOutputObject *output)
    {
        ka_pal_dol_lite_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        const ka_pal_dol_lite_args a = ka_pal_dol_lite_args_of(ka_pal_dol_lite_version::v1_0, run_kernel, tuning,
                                                               color_filter, black_level, exposure, wb, decompand);
        if (ka_pal_dol_lite_status(a) != 0)
        {
            ka_pal_dol_lite_bypass(a.version, p);
            return 0;
        }
        ka_pal_dol_lite_gains g{};
        if (const int32_t status = gainsOf(a, p, &g); status != 1)
        {
            return status;
        }
        std::copy(g.long_gain, g.long_gain + 4, p->long_gain_frame);
        std::copy(g.long_offset, g.long_offset + 4, p->long_offset);
        std::copy(g.short_gain, g.short_gain + 4, p->gain[3]);
        std::copy(g.short_offset, g.short_offset + 4, p->offset[3]);
        const float w1 = std::min((g.ratio - 1.0f) * 0.1667f + 0.5f, 1.0f);
        const float w2 = std::max((1.0f - 2.0f * (g.ratio - 1.0f)) * 0.5f, 0.0f);
        p->weight_long = std::min(ka_pal_dol_lite_round(128.0f * w1), 128);
        p->weight_short = std::min(ka_pal_dol_lite_round(128.0f * w2), 128);
        p->short_denoise_strength = ka_pal_dol_lite_round((w1 - w2) * static_cast<float>(tuning->short_denoise_power));
        p->etr_enable = tuning->etr_estim_enable != 0 && exposure->analog_gain[g.short_index] < 3072.0f ? 1 : 0;
        p->shdr_ldr_mode = exposure->shdr_ldr_mode;
        if (exposure->shdr_ldr_mode != 0)
        {
            p->etr_enable = 0;
            std::copy(g.long_gain, g.long_gain + 4, p->gain[3]);
            std::copy(g.long_offset, g.long_offset + 4, p->offset[3]);
        }
        ka_pal_dol_lite_keep_bypass(a, p);
        return 0;
    }

    // Handed from one step to the next within a call; the kernel keeps nothing between calls.
    uint8_t carried_flag = 0;

  private:
    // 1 with the gains; otherwise the step's result after the bypass words: -1 for a colour order outside 0..3,
    // 0 when a divisor is zero.
    int32_t gainsOf(const ka_pal_dol_lite_args &a, ka_pal_dol_lite_1_0_params *p, ka_pal_dol_lite_gains *g)
    {
        float black[4];
        float ratio[4];
        if (!ka_pal_dol_lite_channels(a, black, ratio))
        {
            ka_pal_dol_lite_bypass(a.version, p);
            return -1;
        }
        if (!ka_pal_dol_lite_gains_of(a, black, ratio, g))
        {
            ka_pal_dol_lite_bypass(a.version, p);
            return 0;
        }
        carried_flag = 1;
        return 1;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(dol_lite_1_0, pal::PalKernel_dol_lite_1_0, pal::ka_pal_dol_lite_1_0_output)

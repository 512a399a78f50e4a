// The dol_lite_1_1 kernel class: the black-level look-up table and knee once per stream, the gains, offsets,
// normalisation and merge weight of the current exposures per frame.
#include "pal/ka_pal_class_kernel.h"
#include "pal/kernels/ka_pal_dol_lite.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>

namespace pal
{

class ka_pal_dol_lite_1_1_output : public PalOutput<ka_pal_dol_lite_1_1_params>
{
};

class PalKernel_dol_lite_1_1
    : public PalClassKernel<PalKernel_dol_lite_1_1, ka_pal_dol_lite_1_1_output, ka_pal_kernel_of("dol_lite_1_1")>
{
  public:
    static Table pacs()
    {
        return Table{
            {{&PalKernel_dol_lite_1_1::ka_pac_compute_dol_lite_1_1_stream_constant, nullptr},
             {&PalKernel_dol_lite_1_1::ka_pac_compute_dol_lite_1_1_per_frame, &PalKernel_dol_lite_1_1::alwaysChanged}}};
    }

    int32_t ka_pac_compute_dol_lite_1_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                        const ka_pal_dol_lite_1_1_input *tuning, void *color_filter,
                                                        const ka_pal_black_level_table_input *black_level,
                                                        const ka_pal_exposure_input *exposure,
                                                        const ka_pal_wb_gains_input *wb, void *decompand,
                                                        PalOutputObject *output)
    {
        ka_pal_dol_lite_1_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        const ka_pal_dol_lite_args a = ka_pal_dol_lite_args_of(ka_pal_dol_lite_version::v1_1, run_kernel, tuning,
                                                               color_filter, black_level, exposure, wb, decompand);
        const int32_t bpp = run_kernel != nullptr ? run_kernel->bpp_info.in : 0;
        // The table's shifts need 4..12 bits.
        if (ka_pal_dol_lite_status(a) != 0 || bpp < 4 || bpp > 12)
        {
            ka_pal_dol_lite_bypass(a.version, p);
            return 0;
        }
        const ka_pal_dol_lite_1_1_input &t = *tuning;
        p->deghost_bias = t.deghost_bias;
        p->deghost_coeff = t.deghost_coeff;
        p->update_limit = t.update_limit;
        p->long_saturation_transition = t.long_saturation_transition;
        p->long_saturation_tracking = t.long_saturation_tracking;
        p->etr_estim_enable = t.etr_estim_enable;
        p->enable = t.enable;
        p->bit_depth = bpp;
        const ka_isp_vyr_resolution_info *res = run_kernel->resolution_history;
        const double w = res == nullptr ? 0.0 : static_cast<double>(static_cast<float>(res->output_width));
        const double h = res == nullptr ? 0.0 : static_cast<double>(static_cast<float>(res->output_height));
        const float pixels = static_cast<float>(w * 0.5 * h * 0.5);
        p->update_limit_norm =
            ka_pal_dol_lite_round(static_cast<float>(t.update_limit) / (pixels * 0.001953125f) * 128.0f);
        std::fill(std::begin(p->lut_enable), std::end(p->lut_enable), 1);
        p->cfg_f = p->cfg_g = p->cfg_k = 0;

        const float *cc = black_level->cc;
        const float average = (cc[1] + cc[0] + cc[4] + cc[5]) * 0.25f;
        uint32_t v[32];
        int32_t first = -1;
        for (uint32_t i = 0; i < 32; ++i)
        {
            v[i] = (64u + 128u * i) >> (12 - bpp);
            if (first < 0 && static_cast<float>(v[i]) >= average)
            {
                first = static_cast<int32_t>(i);
            }
        }
        if (first < 0)
        {
            ka_pal_dol_lite_keep_bypass(a, p);
            return -1;
        }
        std::fill(v + first, v + 32, 3072u);
        std::copy(v, v + 32, p->lut_value);
        p->knee_high = 3072;
        p->knee_low = 3072 - (1 << (bpp - 4));
        p->knee_slope = ka_pal_dol_lite_round(128.0f / static_cast<float>(p->knee_high - p->knee_low) * 256.0f);
        for (uint32_t k = 0; k < 4; ++k)
        {
            p->gain[0][k] = 1024;
            p->offset[0][k] = 0;
        }
        p->cfg_a = p->cfg_h = p->cfg_i = 1;
        p->cfg_j = 0;
        ka_pal_dol_lite_keep_bypass(a, p);
        return 0;
    }

    int32_t ka_pac_compute_dol_lite_1_1_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                                  const ka_pal_dol_lite_1_1_input *tuning, void *color_filter,
                                                  const ka_pal_black_level_table_input *black_level,
                                                  const ka_pal_exposure_input *exposure,
                                                  const ka_pal_wb_gains_input *wb, void *decompand,
                                                  PalOutputObject *output)
    {
        ka_pal_dol_lite_1_1_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        const ka_pal_dol_lite_args a = ka_pal_dol_lite_args_of(ka_pal_dol_lite_version::v1_1, run_kernel, tuning,
                                                               color_filter, black_level, exposure, wb, decompand);
        if (ka_pal_dol_lite_status(a) != 0)
        {
            ka_pal_dol_lite_bypass(a.version, p);
            return 0;
        }
        float black[4];
        float ratio[4];
        ka_pal_dol_lite_channels(a, black, ratio); // an unknown order goes on with zeros
        ka_pal_dol_lite_gains g{};
        if (!ka_pal_dol_lite_gains_of(a, black, ratio, &g))
        {
            ka_pal_dol_lite_bypass(a.version, p);
            return 0;
        }
        std::copy(g.short_gain, g.short_gain + 4, p->gain[1]);
        std::copy(g.short_offset, g.short_offset + 4, p->offset[1]);
        std::copy(g.long_gain, g.long_gain + 4, p->long_gain);
        std::copy(g.long_gain, g.long_gain + 4, p->long_gain_2);
        std::copy(g.long_offset, g.long_offset + 4, p->long_offset);
        for (uint32_t k = 0; k < 4; ++k)
        {
            p->norm_gain[k] = p->norm_gain_2[k] = ka_pal_dol_lite_round(1024.0f * g.norm_gain);
            p->norm_offset[k] = p->norm_offset_2[k] = ka_pal_dol_lite_round(((g.norm_gain * -1.0f) * 8.0f) * black[k]);
        }
        p->pedestal = static_cast<const direct_cmc_parsed_sensor_decompand *>(decompand)->pedestal;
        p->max_value = 32766;
        const float w1 = std::min((g.ratio - 1.0f) * 0.1667f + 0.5f, 1.0f);
        p->weight_long = std::min(ka_pal_dol_lite_round(128.0f * w1), 128);
        p->short_denoise_strength = ka_pal_dol_lite_round(static_cast<float>(tuning->short_denoise_power) * w1);
        p->short_denoise_sensitivity = tuning->short_denoise_sensitivity;
        ka_pal_dol_lite_keep_bypass(a, p);
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(dol_lite_1_1, pal::PalKernel_dol_lite_1_1, pal::ka_pal_dol_lite_1_1_output)

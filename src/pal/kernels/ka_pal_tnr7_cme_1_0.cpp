// The tnr7_cme_1_0 kernel class: the CME motion search over the history frame, its size clamped to what the
// block takes, with the search and noise-model controls of the tuning.
#include "pal/kernels/ka_pal_tnr7.h"

#include "cipr/ka_log.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cstring>

namespace pal
{

class ka_pal_tnr7_cme_1_0_output : public PalOutput<ka_pal_tnr7_cme_1_0_params>
{
};

} // namespace pal

namespace
{

constexpr int32_t kDefaults[28] = {0, 18, 18, 1, 1, 1, 1, 7, 5, 339, 1356, 1356, 230, 13,
                                   1, 41, 4,  0, 0, 1, 0, 0, 0, 0,   4096, 4096, 0,   0};

} // namespace

namespace pal
{

class PalKernel_tnr7_cme_1_0
    : public PalClassKernel<PalKernel_tnr7_cme_1_0, ka_pal_tnr7_cme_1_0_output, ka_pal_kernel_of("tnr7_cme_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_tnr7_cme_1_0::compute, nullptr}}};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_cme_1_0_input *in,
                    PalOutputObject *output)
    {
        ka_pal_tnr7_cme_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (run_kernel == nullptr || in == nullptr)
        {
            std::copy_n(kDefaults, 28, p->words);
            return 0;
        }
        if (run_kernel->enable == 0)
        {
            std::fill_n(p->words, 28, 0);
            return 0;
        }
        const ka_isp_vyr_resolution_info *history = run_kernel->resolution_history;
        if (history == nullptr)
        {
            // The search size comes from the history frame; without it the record is the missing-parameter one.
            ka_log_write(0, "REZIR: ERROR: tnr7_cme_1_0: no resolution history, the record keeps its defaults.");
            std::copy_n(kDefaults, 28, p->words);
            return 0;
        }
        int32_t *w = p->words;
        w[0] = in->enable;
        w[1] = std::clamp(history->output_width, 18, 256);
        w[2] = std::clamp(history->output_height, 18, 314);
        w[3] = in->hor_search_enable;
        w[4] = in->ver_search_enable;
        w[5] = in->half_pel_enable;
        w[6] = in->quarter_pel_enable;
        w[7] = in->search_range_x;
        w[8] = in->search_range_y;
        w[9] = in->spatial_reg_mod_factor;
        w[10] = in->temporal_reg_mod_factor;
        w[11] = in->noise_confidence_factor;
        w[12] = in->confidence_thr;
        w[13] = in->model_confidence_deadzone;
        w[14] = 0; // the block estimates no noise threshold of its own
        w[15] = in->noise_thr;
        w[16] = in->noise_apu_min;
        w[17] = in->noise_apu_alpha_limit;
        w[18] = in->noise_apu_alpha_power;
        w[19] = 0; // no predictor
        w[20] = 0; // no motion model
        w[21] = in->model_confidence;
        w[22] = in->model_ax0;
        w[23] = in->model_ay0;
        w[24] = in->model_ax1;
        w[25] = in->model_ay1;
        w[26] = in->noise_estimator_level_valid;
        w[27] = in->noise_estimator_level;
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tnr7_cme_1_0, pal::PalKernel_tnr7_cme_1_0, pal::ka_pal_tnr7_cme_1_0_output)

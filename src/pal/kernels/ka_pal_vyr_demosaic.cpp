// The vyr_demosaic kernel class: the demosaic enables, sharpening, false-colour and high-frequency denoise words
// from the tuning, the output width and the block's fixed filter constants.
#include "cipr/ka_log.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>

namespace pal
{

// Turns the demosaic tuning into a fixed-layout record in a single compute step. check first
// decides whether the block can run and sets bypass if not, in which case the remaining fields are
// left untouched. Otherwise the constants and the output width are written, then the tuned words,
// or built-in values when there is no tuning, and bypass is cleared at the end. A bypassed block
// still counts as success; only an output without a payload returns -1.
struct ka_pal_vyr_demosaic_params
{
    uint32_t bypass;
    uint32_t output_width;
    uint32_t sharpening;
    uint32_t checkers_w;
    uint32_t fixed_64;
    uint32_t hf_denoise_lo;
    uint32_t false_color_gain;
    uint32_t enables[3];
    uint32_t hf_denoise_enable[2];
    uint32_t hf_denoise_hi;
    int32_t filter_constants[23];
};
// Thirteen words before the constants and 23 constants make 36 words of 4 bytes, 144 in all, so a
// change to the fields must keep this total.
static_assert(sizeof(ka_pal_vyr_demosaic_params) == 144);

class ka_pal_vyr_demosaic_output : public PalOutput<ka_pal_vyr_demosaic_params>
{
};

class PalKernel_vyr_demosaic
    : public PalClassKernel<PalKernel_vyr_demosaic, ka_pal_vyr_demosaic_output, ka_pal_kernel_of("vyr_demosaic")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_vyr_demosaic::compute, nullptr}}};
    }

    // 1: a mandatory descriptor missing, 2: the instance disabled; both leave the block bypassed. 0: computed.
    static int32_t check(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_vyr_demosaic_params *params)
    {
        // The order of the tests matters: the run kernel must be known to exist before its
        // resolution history is read, and the history is required because compute takes the output
        // width from it.
        if (run_kernel == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: Mandatory parameters missing. vyr_demosaic set to bypass. Pal inputs: "
                         "run_kernels: %p",
                         static_cast<const void *>(run_kernel));
            params->bypass = 1;
            return 1;
        }
        if (run_kernel->resolution_history == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: Mandatory parameters missing. vyr_demosaic set to bypass. Pal inputs: "
                         "resolution_history: %p",
                         static_cast<const void *>(run_kernel->resolution_history));
            params->bypass = 1;
            return 1;
        }
        // Being disabled is a normal state and is not logged. It is tested after the history, so a
        // disabled instance without a history still logs the error and returns 1.
        if (run_kernel->enable == 0)
        {
            params->bypass = 1;
            return 2;
        }
        return 0;
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_demosaic_input *tuning,
                    PalOutputObject *output)
    {
        ka_pal_vyr_demosaic_params *params = payloadOf(output);
        if (params == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: vyr_demosaic: no valid output pointer.");
            return -1;
        }
        if (check(run_kernel, params) != 0)
        {
            return 0;
        }
        static constexpr int32_t constants[23] = {250, 30,  0,   0, 0,  1, 0,  1,   67,   63,  305, 40,
                                                  76,  372, 415, 0, 62, 2, 17, 254, -112, 127, -47};
        std::copy(std::begin(constants), std::end(constants), params->filter_constants);
        params->fixed_64 = 64;
        params->output_width = static_cast<uint32_t>(run_kernel->resolution_history->output_width);
        // Missing tuning does not bypass the block. It runs with these fixed strengths and with
        // all five enable words at 0.
        if (tuning == nullptr)
        {
            params->sharpening = 8;
            params->checkers_w = 7;
            params->hf_denoise_lo = 8;
            params->false_color_gain = 4;
            std::fill(std::begin(params->enables), std::end(params->enables), 0u);
            std::fill(std::begin(params->hf_denoise_enable), std::end(params->hf_denoise_enable), 0u);
            params->hf_denoise_hi = 0;
        }
        else
        {
            // The denoise power (0 ... 2^16) moves the low word from 64 down to 32 and the high one from 31 up
            // to 63; the tuning's range check keeps it there, a stray value is held to it.
            const auto power = static_cast<uint32_t>(std::clamp(tuning->high_frequency_denoise_power, 0, 1 << 16));
            params->sharpening = static_cast<uint32_t>(tuning->sharpening_strength);
            params->checkers_w = static_cast<uint32_t>(tuning->checkers_removal_w);
            // The two words move in opposite directions with the power: at 32768, half of the
            // range, the low word is 48 and the high word 47. The clamp above keeps a negative
            // power from becoming a huge unsigned value in the cast.
            params->hf_denoise_lo = static_cast<uint32_t>(ka_pal_block_utils::lerp_fixed(64, 32, power));
            params->false_color_gain = static_cast<uint32_t>(tuning->false_color_correction_gain);
            params->enables[0] = static_cast<uint32_t>(tuning->high_frequency_denoise_enable);
            params->enables[1] = static_cast<uint32_t>(tuning->false_color_correction_enable);
            params->enables[2] = static_cast<uint32_t>(tuning->chroma_artifact_removal_enable);
            // The one denoise switch feeds three words, enables[0] and both of these, so they must
            // be changed together to stay in agreement.
            params->hf_denoise_enable[0] = params->hf_denoise_enable[1] =
                static_cast<uint32_t>(tuning->high_frequency_denoise_enable);
            params->hf_denoise_hi = static_cast<uint32_t>(ka_pal_block_utils::lerp_fixed(31, 63, power));
        }
        // Reached with or without tuning, once all other fields are written; it also undoes a
        // bypass left in the record by an earlier failed check.
        params->bypass = 0;
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(vyr_demosaic, pal::PalKernel_vyr_demosaic, pal::ka_pal_vyr_demosaic_output)

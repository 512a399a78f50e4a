// The b2i_sie_1_0 kernel: the image-enhancement record, with both overshoot limits from one input and YCbCr chroma rows
// from the luma weights.
#include "pal/ka_pal_class_kernel.h"
#include "pal/kernels/ka_pal_b2i_sie.h"

namespace pal
{
// Binds the computation shared with b2i_sie_1_1 to the b2i_sie_1_0 kernel, as two steps that work
// on one payload of 4272 bytes. Both steps pack their arguments into the same input bundle and
// pass it on with the payload; no record value is computed here. The parameters step builds on
// what the stream-constant step left in the record, so their order counts.
class ka_pal_b2i_sie_1_0_output : public PalOutput<ka_pal_b2i_sie_params>
{
};
} // namespace pal

class PalKernel_b2i_sie_1_0
    : public pal::PalClassKernel<PalKernel_b2i_sie_1_0, pal::ka_pal_b2i_sie_1_0_output, ka_pal_kernel_of("b2i_sie_1_0")>
{
  public:
    static Table pacs()
    {
        // Each row pairs a step with its change test, and the first has none. The default record
        // has to be in place before the parameters step computes an enabled run on top of it.
        return Table{{
            {&PalKernel_b2i_sie_1_0::ka_pac_compute_b2i_sie_1_0_stream_constant, nullptr},
            {&PalKernel_b2i_sie_1_0::ka_pac_compute_b2i_sie_1_0_parameters,
             &PalKernel_b2i_sie_1_0::ka_pac_is_changed_b2i_sie_parameters},
        }};
    }

    // The parameters step runs on every frame.
    bool ka_pac_is_changed_b2i_sie_parameters(const ka_isp_vyr_run_kernels *, const ka_pal_b2i_sie_input *,
                                              const ka_pal_gamma_tone_map_input *, const ka_pal_ccm_gains_input *,
                                              const ka_pal_color_effect_input *,
                                              const ka_pal_sharpening_setting_input *, const ka_pal_wb_gains_input *,
                                              const ka_pal_luma_coefs_input *, const ka_pal_sharpening_input *,
                                              const ka_pal_dol_input *, const ka_pal_media_format_input *,
                                              const ka_pal_vyr_csc_input *)
    {
        // The arguments are not looked at, so new values behind an unchanged pointer still reach
        // the record.
        return true;
    }

    // The default record when a required input is missing or the run kernel is enabled.
    int32_t ka_pac_compute_b2i_sie_1_0_stream_constant(
        const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_b2i_sie_input *sie,
        const ka_pal_gamma_tone_map_input *gamma_tone_map, const ka_pal_ccm_gains_input *ccm_gains,
        const ka_pal_color_effect_input *color_effect, const ka_pal_sharpening_setting_input *sharpening_setting,
        const ka_pal_wb_gains_input *wb_gains, const ka_pal_luma_coefs_input *luma_coefs,
        const ka_pal_sharpening_input *sharpening, const ka_pal_dol_input *dol,
        const ka_pal_media_format_input *media_format, const ka_pal_vyr_csc_input *vyr_csc,
        pal::PalOutputObject *output)
    {
        // The initialisers go by position and must follow the member order of
        // ka_pal_b2i_sie_inputs. The closing nullptr is osc, which only b2i_sie_1_1 takes.
        const ka_pal_b2i_sie_inputs in{sie,      gamma_tone_map, ccm_gains,  color_effect, sharpening_setting,
                                       wb_gains, luma_coefs,     sharpening, dol,          media_format,
                                       vyr_csc,  nullptr};
        return ka_pal_b2i_sie_stream_constant(run_kernel, in, payloadOf(output));
    }

    int32_t ka_pac_compute_b2i_sie_1_0_parameters(
        const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_b2i_sie_input *sie,
        const ka_pal_gamma_tone_map_input *gamma_tone_map, const ka_pal_ccm_gains_input *ccm_gains,
        const ka_pal_color_effect_input *color_effect, const ka_pal_sharpening_setting_input *sharpening_setting,
        const ka_pal_wb_gains_input *wb_gains, const ka_pal_luma_coefs_input *luma_coefs,
        const ka_pal_sharpening_input *sharpening, const ka_pal_dol_input *dol,
        const ka_pal_media_format_input *media_format, const ka_pal_vyr_csc_input *vyr_csc,
        pal::PalOutputObject *output)
    {
        // Keep this list the same as in the stream-constant step, so that both judge the same
        // inputs as present or missing.
        const ka_pal_b2i_sie_inputs in{sie,      gamma_tone_map, ccm_gains,  color_effect, sharpening_setting,
                                       wb_gains, luma_coefs,     sharpening, dol,          media_format,
                                       vyr_csc,  nullptr};
        // A disabled run rewrites only the 112 bytes before usm_gain (28 words), and the rest of
        // the record stays as it was. A null payload comes back as -1.
        return ka_pal_b2i_sie_parameters(ka_pal_b2i_sie_variant::v1_0, run_kernel, in, payloadOf(output));
    }
};

KA_PAL_CLASS_KERNEL(b2i_sie_1_0, PalKernel_b2i_sie_1_0, pal::ka_pal_b2i_sie_1_0_output)

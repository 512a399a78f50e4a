// The LTM contrast-curve kernel class: the tuning's two power-threshold curves, the fixed base curve and the
// tone-map curve derived every frame from the global gamma tone map.
#include "pal/kernels/ka_pal_ltm_curves.h"

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_tone_internals.h"

#include <algorithm>
#include <cstring>

// Slopes are in 1/256 of an output step per input step, with fractions dropped: the first segment
// rises 4 over 5, and 4 * 256 / 5 = 204.8 is stored as 204. The last slope is 0, so the curve
// holds 225 from 13225 on.
const ka_pal_ltm_curve ka_pal_ltm_fixed_curve = {
    {0, 5, 21, 85, 191, 340, 764, 1358, 2174, 3180, 4377, 5765, 9113, 13225, 16383},
    {0, 4, 9, 18, 28, 37, 56, 74, 94, 114, 133, 151, 191, 225},
    {204, 80, 36, 24, 15, 11, 7, 6, 5, 4, 3, 3, 2, 0}};
const uint32_t ka_pal_ltm_tm_knots[15] = {0,    16,   32,   48,    96,    192,   400,  832,
                                          1744, 3680, 5760, 10000, 15376, 23407, 32767};

// Converts the gamma tone map to 15 points, then has them normalised by the tuning curve with 255
// and 4095 as the value and slope limits. Only y and slopes are written here. The knots in
// curve->x come from ka_pal_ltm_stream_words, so the stream entry has to fill them for the curve
// to be complete.
void ka_pal_ltm_tone_curve(const ka_pal_gamma_tone_map_input *gamma, const int32_t norm_x[15], const int32_t norm_y[14],
                           const int32_t norm_slopes[14], ka_pal_ltm_tm_curve *curve)
{
    float points[15];
    int32_t slopes[14];
    ka_pal_ltm_convert_gamma_tone_map(gamma, points);
    ka_pal_ltm_set_curve(norm_x, norm_y, norm_slopes, points, slopes, 255.0f, 4095.0f);
    for (int i = 0; i < 14; ++i)
    {
        // The cast drops the fraction, so 12.9 becomes 12. The curve has 14 segments, hence
        // points[14] has no place in the record.
        curve->y[i] = static_cast<int32_t>(points[i]);
        curve->slopes[i] = slopes[i];
    }
}

namespace pal
{

class ka_pal_ltm_cd_1_0_output : public PalOutput<ka_pal_ltm_cd_1_0_params>
{
};

class PalKernel_ltm_cd_1_0
    : public PalClassKernel<PalKernel_ltm_cd_1_0, ka_pal_ltm_cd_1_0_output, ka_pal_kernel_of("ltm_cd_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_ltm_cd_1_0::ka_pac_compute_ltm_cd_1_0_stream_constant, nullptr},
            {&PalKernel_ltm_cd_1_0::perFrame, &PalKernel_ltm_cd_1_0::alwaysChanged},
        }};
    }

    // Writes the words that perFrame leaves alone: the enables, the fixed curve, the tone-map
    // knots and the output size. A word moved from one entry to the other must keep exactly one
    // writer on the enabled path.
    int32_t ka_pac_compute_ltm_cd_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                      const ka_pal_ltm_cd_1_0_input *tuning,
                                                      const ka_pal_gamma_tone_map_input *, PalOutputObject *output)
    {
        ka_pal_ltm_cd_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            // Only a missing payload is an error; a record that ready has already completed counts
            // as success.
            return p == nullptr ? -1 : 0;
        }
        ka_pal_ltm_stream_words(*run_kernel, *tuning, p);
        return 0;
    }

    int32_t perFrame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_ltm_cd_1_0_input *tuning,
                     const ka_pal_gamma_tone_map_input *gamma, PalOutputObject *output)
    {
        ka_pal_ltm_cd_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        // Words 1 ... 88 of the record are the tuning's words 2 ... 89, the powers and both threshold curves.
        static_assert(offsetof(ka_pal_ltm_cd_1_0_input, luma_correction_on) == 133 * 4);
        // The 88 words are 2 powers and two curves of 15 + 14 + 14 = 43 words each. The copy
        // starts after enable and stops right before cu_fixed at byte 356 (89 * 4), so both
        // structs must keep these members contiguous and in the same order.
        std::memcpy(&p->LTM_Power_8, &tuning->LTM_Power_8, 88 * 4);
        ka_pal_ltm_tone_curve(gamma, tuning->cu_norm_x, tuning->cu_norm_y, tuning->cu_norm_slopes, &p->cu_tm);
        return 0;
    }

  private:
    // False when the entry has nothing more to compute: no payload (p stays null), or the default record of a
    // missing input or a disabled kernel.
    static bool ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_ltm_cd_1_0_input *tuning,
                      PalOutputObject *output, ka_pal_ltm_cd_1_0_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return false;
        }
        if (run_kernel == nullptr || tuning == nullptr)
        {
            // The defaults go in first, so that the enable word set next holds whatever they
            // contain. With an input missing the block stays enabled on the default record.
            ka_pal_set_output_defaults_ltm_cd_1_0(*p);
            (*p)->enable = 1;
            return false;
        }
        if (run_kernel->enable == 0)
        {
            // Here the kernel is known to be off, so enable ends as 0, and the resolution is
            // applied after the defaults so that they cannot replace it.
            ka_pal_set_output_defaults_ltm_cd_1_0(*p);
            (*p)->enable = 0;
            ka_pal_ltm_resolution(*run_kernel, *p);
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(ltm_cd_1_0, pal::PalKernel_ltm_cd_1_0, pal::ka_pal_ltm_cd_1_0_output)

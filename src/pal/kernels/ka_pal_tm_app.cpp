// The tone-map application kernel class: the GTM4 colour conversions and curve words copied from the tuning, and
// the 2,049-entry tone-map table normalised to full scale with the range flags of the colour-space data.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{

// Fills one tone-map record in two steps that write separate words: gtm4Settings copies tuning
// values, toneMapTable scales the curve and sets the range flags. Both steps first pass through
// checked, which finds the payload and, for a missing input or a bypassed kernel, writes a
// ready-made record instead. A positive status from it therefore means the record is finished, and
// the step returns 0 without touching the inputs. The steps share no state but the record, so
// neither reads what the other wrote.
constexpr int32_t kFullScale = 32767;
constexpr uint32_t kToneMapEntries = 2048;

// The words are all 32-bit, so there is no padding and the offsets follow from the counts: bypass
// plus 2,049 table entries take 4 + 8,196 bytes, which puts gtm4_a at 8200. Adding, removing or
// resizing a member trips the assertions below.
struct ka_pal_tm_app_params
{
    int32_t bypass;
    int32_t tone_map_lut[kToneMapEntries + 1];
    int32_t gtm4_a;
    int32_t gtm4_b;
    int32_t gtm4_c;
    int32_t gammaType;
    int32_t gtm4_offset_yuv2rgb[3];
    int32_t gtm4_yuv2rgb[9];
    int32_t gtm4_offset_rgb2yuv[3];
    int32_t gtm4_rgb2yuv[9];
    int32_t Bit_Precision;
    int32_t tm_param;
    int32_t input_range_restricted;
    int32_t output_range_restricted;
};
static_assert(offsetof(ka_pal_tm_app_params, gtm4_a) == 8200);
static_assert(offsetof(ka_pal_tm_app_params, gtm4_offset_yuv2rgb) == 8216);
static_assert(offsetof(ka_pal_tm_app_params, gtm4_offset_rgb2yuv) == 8264);
static_assert(offsetof(ka_pal_tm_app_params, Bit_Precision) == 8312);
static_assert(sizeof(ka_pal_tm_app_params) == 8328);

// The table from the tuning's tone map: each value scaled so that the largest is full scale. A table of another
// size, or one whose largest value is not positive (no scale exists), is written at full scale throughout.
void tone_map_table(const ka_pal_gamma_tone_map_input &curves, int32_t *table)
{
    float largest = curves.tone_map[0];
    for (uint32_t k = 1; k < kToneMapEntries; ++k)
    {
        if (curves.tone_map[k] > largest)
        {
            largest = curves.tone_map[k];
        }
    }
    // The negated comparison also catches a NaN left in largest, which a plain largest <= 0 would
    // let through to the division.
    if (curves.tone_map_lut_size != kToneMapEntries || !(largest > 0.0f) || !std::isfinite(largest))
    {
        std::fill_n(table, kToneMapEntries + 1, kFullScale);
        return;
    }
    for (uint32_t k = 0; k < kToneMapEntries; ++k)
    {
        // With a largest value of 2.0, an entry of 0.5 becomes 0.5 * 32767 / 2 = 8191.75 and is
        // stored as 8191. Negative entries keep their sign, since only the top is held to full
        // scale.
        const float scaled = curves.tone_map[k] * static_cast<float>(kFullScale) / largest;
        table[k] = ka_pal_trunc_to<int32_t>(scaled, INT32_MIN, kFullScale);
    }
    // The tuning supplies 2,048 values for 2,049 slots, so the last one is repeated; without this
    // the final slot would keep whatever the record held before.
    table[kToneMapEntries] = table[kToneMapEntries - 1];
}

} // namespace

namespace pal
{

class ka_pal_tm_app_output : public PalOutput<ka_pal_tm_app_params>
{
};

class PalKernel_tm_app : public PalClassKernel<PalKernel_tm_app, ka_pal_tm_app_output, ka_pal_kernel_of("tm_app")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_tm_app::gtm4Settings, nullptr},
            {&PalKernel_tm_app::toneMapTable, &PalKernel_tm_app::alwaysChanged},
        }};
    }

    int32_t gtm4Settings(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tm_app_input *tuning,
                         const ka_pal_media_format_input *format, const ka_pal_gamma_tone_map_input *curves,
                         const ka_pal_gammatm_v3_input *present, PalOutputObject *output)
    {
        ka_pal_tm_app_params *p = nullptr;
        // Must come before any read of the inputs, since a status of 1 can mean that one of them
        // is null. Only the negative status reaches the caller as a failure.
        if (const int32_t status = checked(run_kernel, tuning, format, curves, present, output, &p); status != 0)
        {
            return status < 0 ? status : 0;
        }
        p->gammaType = tuning->gammaType;
        p->Bit_Precision = tuning->Bit_Precision;
        // A kernel in the BYPASS state has already returned with the disabled record, so this
        // becomes 1 just for a state that is neither that nor enabled; the other words are still
        // copied from the tuning.
        p->bypass = run_kernel->enable != KA_ISP_VYR_KERNEL_ENABLED ? 1 : 0;
        p->gtm4_a = tuning->gtm4_a;
        p->gtm4_b = tuning->gtm4_b;
        p->gtm4_c = tuning->gtm4_c;
        p->tm_param = 450;
        std::copy_n(tuning->gtm4_offset_yuv2rgb, 3, p->gtm4_offset_yuv2rgb);
        std::copy_n(tuning->gtm4_yuv2rgb, 9, p->gtm4_yuv2rgb);
        std::copy_n(tuning->gtm4_offset_rgb2yuv, 3, p->gtm4_offset_rgb2yuv);
        std::copy_n(tuning->gtm4_rgb2yuv, 9, p->gtm4_rgb2yuv);
        return 0;
    }

    int32_t toneMapTable(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tm_app_input *tuning,
                         const ka_pal_media_format_input *format, const ka_pal_gamma_tone_map_input *curves,
                         const ka_pal_gammatm_v3_input *present, PalOutputObject *output)
    {
        ka_pal_tm_app_params *p = nullptr;
        if (const int32_t status = checked(run_kernel, tuning, format, curves, present, output, &p); status != 0)
        {
            return status < 0 ? status : 0;
        }
        tone_map_table(*curves, p->tone_map_lut);
        // One input format decides both flags, so input and output ranges cannot differ: 32 or 48
        // gives 1 for both, any other value 0.
        const int32_t restricted = format->quantization_range == 32 || format->quantization_range == 48 ? 1 : 0;
        p->input_range_restricted = restricted;
        p->output_range_restricted = restricted;
        return 0;
    }

  private:
    // -1 without a payload; 1 after writing the default record for a missing input or a zero base gamma; 2 after
    // writing the disabled words; 0 when the entry computes.
    static int32_t checked(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tm_app_input *tuning,
                           const ka_pal_media_format_input *format, const ka_pal_gamma_tone_map_input *curves,
                           const ka_pal_gammatm_v3_input *present, PalOutputObject *output, ka_pal_tm_app_params **p)
    {
        *p = payloadOf(output);
        // Tested first because both fallback branches below write through this pointer.
        if (*p == nullptr)
        {
            return -1;
        }
        // The null tests precede the read of base_gamma and the later read of enable. A zero base
        // gamma on a bypassed kernel therefore gives the default record, not the disabled one.
        if (run_kernel == nullptr || tuning == nullptr || format == nullptr || curves == nullptr ||
            present == nullptr || curves->base_gamma == 0.0f)
        {
            ka_pal_set_output_defaults_tm_app(*p);
            return 1;
        }
        if (run_kernel->enable == KA_ISP_VYR_KERNEL_BYPASS)
        {
            ka_pal_set_output_disabled_tm_app(*p);
            return 2;
        }
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tm_app, pal::PalKernel_tm_app, pal::ka_pal_tm_app_output)

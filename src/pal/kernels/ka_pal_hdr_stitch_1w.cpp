// hdr_stitch_1w: the merge of a long and a short exposure into one linear HDR image: blend thresholds, the
// dark-gain curve, the saturation gain as mantissa and exponent, per-channel gains and the black levels.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>

namespace
{

// Field order is the output layout of 38 words. The four-entry gains run r, gr, gb, b, while the
// black-level arrays run gr, r, b, gb, so the same index means different channels in the two
// groups.
struct stitch_params
{
    int32_t blend_high_threshold;
    int32_t blend_transition_scale;
    int32_t blend_transition_shift;
    int32_t blend_dark_weight;
    int32_t input_shift;
    int32_t dg_shoulder_gain;
    int32_t dg_sigma_level;
    int32_t dg_yslope_shift;
    int32_t dg_yslope_level;
    int32_t dg_ylothr_level;
    int32_t dg_blur_weight;
    int32_t sat_gain_mantissa;
    int32_t sat_gain_exponent;
    int32_t wb_gain[4];      // r, gr, gb, b
    int32_t channel_gain[4]; // r, gr, gb, b
    int32_t black_level_rounded[4];
    int32_t black_level_int[4];
    int32_t black_level_frac_gain[4];
    int32_t dpc_weight;
    int32_t lowlight_level;
    int32_t lowlight_filter_code;
    int32_t lowlight_filter_strength;
    int32_t reserved;
};
static_assert(sizeof(stitch_params) == 152);

// round(v) limited to 0..hi; NaN gives 0.
int32_t clamp_round(float v, int32_t hi)
{
    return ka_pal_round_to<int32_t>(v, 0, hi);
}

// For words that may be negative or large; limited only by the range of int32_t.
int32_t rounded(float v)
{
    return ka_pal_round_to<int32_t>(v, INT32_MIN, INT32_MAX);
}

// The exposure gain of each channel by the long-to-short ratio, over the knots 1, 4, 8, 16, 32, 128; a ratio of 32
// or more is limited to 32.
float ratio_gain(float ratio)
{
    // The knots serve as both positions and values, so the interpolation returns the ratio itself
    // up to 32. A ratio of 6 lies between 4 and 8 and gives 0.5 * 4 + 0.5 * 8 = 6.
    static constexpr float knots[6] = {1, 4, 8, 16, 32, 128};
    uint32_t k = 0;
    if (ratio >= 32.0f)
    {
        ratio = 32.0f;
        // The interval from 32 to 128 is entered at its lower end, so the result is 32.
        k = 4;
    }
    else
    {
        for (uint32_t i = 1; i <= 5; ++i)
        {
            if (knots[i] >= ratio)
            {
                k = i - 1;
                break;
            }
        }
    }
    // A ratio below 1 stays in the first interval and is extrapolated: 0.5 gives 0.5.
    const float span = knots[k + 1] - knots[k];
    return (knots[k + 1] - ratio) / span * knots[k] + (ratio - knots[k]) / span * knots[k + 1];
}

} // namespace

int32_t ka_pal_compute_hdr_stitch_1w(const ka_isp_vyr_run_kernels *run_kernel, void *color_filter,
                                     const ka_pal_black_level_input *black_level,
                                     const ka_pal_black_level_2_input *black_level_2, const ka_pal_wb_gains_input *wb,
                                     const ka_pal_exposure_input *exposure, const ka_pal_gain_input *digital_gain,
                                     const ka_pal_hdr_stitch_1w_input *control, void *output)
{
    if (run_kernel == nullptr || color_filter == nullptr || black_level == nullptr || black_level_2 == nullptr ||
        wb == nullptr || exposure == nullptr || digital_gain == nullptr || control == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: HDR_STITCH_1W ERROR: Necessary input not provided!");
        // With an output at hand a null input still counts as success: the defaults are written
        // and 0 is returned. Without one, control goes on to the output check, which logs as well.
        if (output != nullptr)
        {
            ka_pal_set_output_defaults_hdr_stitch_1w(output);
            return 0;
        }
    }
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: HDR_STITCH_1W ERROR: Necessary output not provided!");
        return 0;
    }
    const ka_pal_hdr_stitch_1w_input &in = *control;
    // The fields that size a shift or a divisor are held to the tuning's ranges.
    const int32_t bppin = std::clamp(in.bppin, 8, 14);
    const int32_t trwidth = std::clamp(in.blend_trwidth, 1, 15);
    const int32_t yslope = std::clamp(in.dg_yslope, 0, 4);
    // At the upper limit of 0.8 the shoulder divisor 1.7 - 2 * shoulder is still about 0.1, so it
    // never reaches zero.
    const float shoulder = static_cast<float>(std::clamp(in.dg_shoulder, 0, 80)) / 100.0f;
    const float satpt0 = static_cast<float>(std::max(in.satpt0, 1));
    const float gain = digital_gain->gain;
    const float exposure_ratio = exposure->exposure_ratios[0];

    // Saturation gain: at most 32767, so that its exponent is never negative.
    float sat = 1.0f;
    bool sat_used = false;
    if (in.normsatptHDR != 0)
    {
        sat_used = true;
        // With bppin 10, satpt0 512, an exposure ratio of 16 and a digital gain of 1 this is 2 * 2
        // = 4. The floor of 1 applies before the digital gain, so the product can still drop below
        // 1 until the clamp further down.
        sat = std::max(1.0f, std::ldexp(1.0f, bppin) / satpt0 * (32.0f / exposure_ratio)) * gain;
    }
    bool stitch = false;
    bool dark_gain = false;
    float blur = 0.0f;
    float ratio = 1.0f;
    if (in.enable == 0 || run_kernel->enable == 0)
    {
        sat_used = false;
    }
    else if (in.stitch_enable == 0)
    {
        if (sat_used)
        {
            // Without a merge the exposure ratio plays no part; the gain stretches satpt0 to
            // normsatptHDR instead.
            sat = std::max(1.0f, static_cast<float>(in.normsatptHDR) / satpt0) * gain;
        }
    }
    else
    {
        stitch = true;
        dark_gain = in.dg_enable != 0;
        blur = static_cast<float>(in.dg_blur) / 100.0f;
        ratio = exposure_ratio;
    }
    // NaN is tested first because std::clamp would let it through. An infinite gain, as from a
    // ratio of 0, ends at 32767.
    sat = std::isnan(sat) ? 1.0f : std::clamp(sat, 1.0f, 32767.0f);

    // Black levels, permuted by colour order (p0..p3 pair with the gr, r, b and gb gains).
    float p[4] = {0, 0, 0, 0};
    if (in.blc_enable != 0)
    {
        // The second black-level record is read through the first one's type, so cc1 to cc4 must
        // sit at the same offsets in both.
        const ka_pal_black_level_input &src =
            in.bl_select != 0 ? *black_level : *reinterpret_cast<const ka_pal_black_level_input *>(black_level_2);
        const float c[4] = {src.cc1, src.cc2, src.cc3, src.cc4};
        static constexpr uint32_t order[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
        const uint16_t code = static_cast<const ka_cmc_color_filter_record *>(color_filter)->color_order;
        // Code 1, for example, gives cc2, cc1, cc4, cc3. A colour order above 3 is treated as 0.
        const uint32_t *o = order[code <= 3 ? code : 0];
        for (uint32_t i = 0; i < 4; ++i)
        {
            p[i] = c[o[i]];
        }
    }

    // The ratio is still 1 when the kernel or the stitch is off, which makes this gain 1.
    const float g = ratio_gain(ratio);
    float gains[4] = {g, g, g, g}; // r, gr, gb, b
    if (in.wb_enable != 0)
    {
        gains[0] *= wb->r;
        gains[1] *= wb->gr;
        gains[2] *= wb->gb;
        gains[3] *= wb->b;
    }

    auto *out = static_cast<stitch_params *>(output);
    // With bppin 10 and a transition width of 6, t is 4, the scale 16 and the shift 6. Scale and
    // shift are chosen together so that scale * 2^shift is 1024.
    const int32_t t = std::max(0, bppin - trwidth);
    out->blend_high_threshold =
        rounded(static_cast<float>(in.normsatptHDR) * (static_cast<float>(in.blend_hithr) / 1000.0f));
    out->blend_transition_scale = 1 << t;
    out->blend_transition_shift = 10 - t;
    // Weights use 1024 as one: blend_sedark 20 gives 819.
    out->blend_dark_weight = rounded((1.0f - static_cast<float>(in.blend_sedark) / 100.0f) * 1024.0f);
    out->input_shift = 15 - bppin;
    // 1024 is a gain of one, which a shoulder of 0 gives; a shoulder of 20 gives 1.5 / 1.3 * 1024,
    // rounded to 1182.
    out->dg_shoulder_gain = rounded((1.7f - shoulder) * 1024.0f / (1.7f - 2.0f * shoulder));
    out->dg_sigma_level = clamp_round(static_cast<float>(in.dg_sigma) / 400.0f * 1000.0f, 1000);
    out->dg_yslope_shift = 5 - yslope;
    // A yslope of 2 gives a shift of 3 and a level of 4096 + 1024 = 5120.
    out->dg_yslope_level = (1 << (yslope + 10)) + 1024;
    out->dg_ylothr_level = ka_pal_trunc_to<int32_t>(
        std::min(std::max(static_cast<float>(in.dg_ylothr) / 1000.0f * 1000.0f, 0.0f), 1000.0f), 0, 1000);
    out->dg_blur_weight = rounded(blur * 128.0f);
    // The largest power of two that keeps the scaled gain within 32767. A gain of 4 gives exponent
    // 12 and mantissa 16384; a gain of 1 gives 14 and 16384.
    const int32_t e =
        ka_pal_trunc_to<int32_t>(std::floor(std::log(32767.0f / sat) / std::log(2.0f)), INT32_MIN, INT32_MAX);
    out->sat_gain_exponent = e;
    out->sat_gain_mantissa = rounded(std::ldexp(1.0f, e) * sat);
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Here 128 is one, while wb_gain below uses 1024. An exposure gain of 16 with a white
        // balance of 2 gives 4096.
        out->channel_gain[i] = clamp_round(gains[i] * 128.0f, 32767);
    }
    const float wb_values[4] = {wb->r, wb->gr, wb->gb, wb->b};
    for (uint32_t i = 0; i < 4; ++i)
    {
        out->wb_gain[i] = in.wb_enable != 0 ? clamp_round(wb_values[i] * 1024.0f, 32767) : 1024;
    }
    // Reordered to match p, so that each black level's fraction is scaled by its own channel's
    // gain.
    const float paired[4] = {gains[1], gains[0], gains[3], gains[2]}; // gr, r, b, gb
    for (uint32_t i = 0; i < 4; ++i)
    {
        out->black_level_rounded[i] = clamp_round(p[i], 63);
        // Splits the level into a whole part and a fraction that is scaled by the channel gain:
        // 12.75 with a gain of 16 gives 12 and 0.75 * 16 = 12, next to the rounded level 13.
        const int32_t n = ka_pal_trunc_to<int32_t>(std::min(std::max(std::floor(p[i]), 0.0f), 63.0f), 0, 63);
        out->black_level_int[i] = n;
        out->black_level_frac_gain[i] =
            clamp_round((std::min(std::max(p[i], 0.0f), 63.0f) - static_cast<float>(n)) * paired[i], 32767);
    }
    out->dpc_weight = in.dpc_weight;
    out->lowlight_level = std::clamp(in.lowlight_value, 0, 1000);
    // Filter types 1 to 4 become codes 5 to 8; other types give 0.
    out->lowlight_filter_code =
        in.lowlight_filterType >= 1 && in.lowlight_filterType <= 4 ? in.lowlight_filterType + 4 : 0;
    out->lowlight_filter_strength = in.lowlight_filterStrength;

    // The overrides from here on must follow the general computation, because they replace words
    // it has already written. Mantissa 1 with exponent 0 is a gain of one.
    if (!sat_used)
    {
        out->sat_gain_mantissa = 1;
        out->sat_gain_exponent = 0;
    }
    if (!dark_gain)
    {
        out->dg_sigma_level = 0;
    }
    if (!stitch)
    {
        // With the merge off the blend is pinned to one end: pass_long selects the full weight
        // 1024 and the top threshold, otherwise the weight is 0 and the other blend words keep
        // their computed values.
        if (in.pass_long != 0)
        {
            out->blend_high_threshold = 32767;
            out->blend_transition_scale = 8192;
            out->blend_transition_shift = 0;
            out->blend_dark_weight = 1024;
        }
        else
        {
            out->blend_dark_weight = 0;
            out->dpc_weight = 0;
        }
    }
    return 0;
}

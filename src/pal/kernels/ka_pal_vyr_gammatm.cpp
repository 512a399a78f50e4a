// The legacy gamma and tone-map kernel: a 385-point gamma curve on the tone kernels' segmented axis, from the
// built-in transfer curve of the stream's OETF (optionally stepped by the two-level effect and folded with the
// tone map), and a 513-point tone-map gain curve.
#include "pal/kernels/ka_pal_vyr_gammatm.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

namespace bu = ka_pal_block_utils;

// Tested as a bit of the effect word, so other effects may be set beside it.
constexpr int32_t effect_two_level = 64;

const std::array<int32_t, ka_pal_vyr_gammatm_gamma_points> &gamma_axis()
{
    // Built once on first use and shared by later calls. The last point is 32767 rather than
    // 32768, matching the output maximum passed to the resampler. Since the axis doubles as the
    // identity gamma table, a change here also changes the fallback output.
    static const auto axis = [] {
        std::array<int32_t, ka_pal_vyr_gammatm_gamma_points> a{};
        bu::segmented_positions(bu::tone_scheme_385, a.data());
        a.back() = 32767;
        return a;
    }();
    return axis;
}

const std::array<int32_t, ka_pal_vyr_gammatm_tm_points> &tone_map_axis()
{
    static const auto axis = [] {
        std::array<int32_t, ka_pal_vyr_gammatm_tm_points> a{};
        for (uint32_t i = 0; i + 1 < ka_pal_vyr_gammatm_tm_points; ++i)
        {
            // Points are 64 apart up to 511 * 64 = 32704; the last is set to 32767, which makes
            // the final interval one unit shorter.
            a[i] = static_cast<int32_t>(64 * i);
        }
        a.back() = 32767;
        return a;
    }();
    return axis;
}

// Selects the built-in curve of 2048 samples that the entry copies before altering it. Value 224
// asks for linear and is silent, while an unknown value gets the same curve with a log line.
const float *transfer_curve_of(uint32_t oetf)
{
    switch (oetf)
    {
    case 0:
    case 48:
        return bu::builtin_transfer_curve(bu::transfer_curve::srgb, bu::decimals::rounded);
    case 32:
        return bu::builtin_transfer_curve(bu::transfer_curve::bt709, bu::decimals::rounded);
    case 64:
        return bu::builtin_transfer_curve(bu::transfer_curve::hlg, bu::decimals::rounded);
    case 80:
        return bu::builtin_transfer_curve(bu::transfer_curve::power_256_563, bu::decimals::rounded);
    case 96:
        return bu::builtin_transfer_curve(bu::transfer_curve::power_1_2_2, bu::decimals::rounded);
    case 112:
        return bu::builtin_transfer_curve(bu::transfer_curve::power_1_2_4, bu::decimals::rounded);
    case 224:
        break;
    default:
        ka_log_write(0, "REZIR: ERROR: gammatm: unknown oetf selection, defaulting to linear (i.e. no gamma).");
        break;
    }
    return bu::builtin_transfer_curve(bu::transfer_curve::linear, bu::decimals::rounded);
}

void identity_tables(ka_pal_vyr_gammatm_params *p)
{
    // Writing the axis positions as values makes output equal input. 8192 is a gain of 1.0 at the
    // scale used for the tone-map table.
    std::copy(gamma_axis().begin(), gamma_axis().end(), p->gamma_lut);
    std::fill(std::begin(p->tone_map_lut), std::end(p->tone_map_lut), 8192u);
}

} // namespace

void ka_pal_gammatm_apply_tm(const float *tone_map, float *curve, uint32_t tone_map_length, uint32_t curve_length)
{
    // The tone map holds 2048 gains and the curve curve_length samples; a longer count reads no further.
    const uint32_t length = std::min({tone_map_length, curve_length, ka_pal_vyr_gammatm_curve_samples});
    if (length == 0)
    {
        return;
    }
    // Each gain covers four curve samples. A full length of 2048 gives k = 511, so the last sample
    // written is 4 * 510 = 2040, inside the curve.
    const auto k = static_cast<uint32_t>((length - 1) * 0.25);
    // Starting at length, which is above every a, means the first moved sample has no predecessor
    // and skips the interpolation.
    uint32_t previous = length;
    for (uint32_t i = 0; i < k; ++i)
    {
        const float t = tone_map[i];
        // Negated so that a NaN gain is skipped along with gains up to 4.
        if (!(t > 4.0f))
        {
            continue;
        }
        // Sample 4i takes the value found at i * t. With i = 100 and t = 5, curve[400] takes
        // curve[500]. As t is above 4, the source lies at or beyond a, in samples this loop has
        // not yet changed, which is why the curve can be edited in place.
        const auto from = static_cast<uint32_t>(std::clamp(std::round(static_cast<double>(i) * t), 0.0, 2047.0));
        const uint32_t a = 4 * i;
        curve[a] = curve[std::min(from, length - 1)];
        if (previous < a)
        {
            // Fills the gap linearly between the last two moved samples. The gap is 3 samples for
            // neighbouring gains but wider when gains between them were skipped: moves at i = 10
            // and i = 20 rewrite samples 41 to 79.
            for (uint32_t j = previous + 1; j < a; ++j)
            {
                curve[j] = (static_cast<float>(a - j) * curve[previous] + static_cast<float>(j - previous) * curve[a]) /
                           static_cast<float>(a - previous);
            }
        }
        previous = a;
    }
}

bool ka_pal_gammatm_resample(const int32_t *axis, const float *source, uint32_t length, uint32_t *output, int32_t count,
                             float source_maximum, int32_t output_maximum, int32_t scale, uint8_t gain_mode)
{
    return bu::resample_curve_to_table(axis, source, length, output, count, source_maximum, output_maximum, scale,
                                       gain_mode);
}

int32_t ka_pal_compute_vyr_gammatm(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gamma_tone_map_input *tuning,
                                   const ka_pal_vyr_gammatm_input *order, const ka_pal_media_format_input *media,
                                   const ka_pal_color_effect_input *effect, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: vyr_gammatm: no valid output pointer.");
        return -1;
    }
    auto *p = static_cast<ka_pal_vyr_gammatm_params *>(output);
    // Works on a copy because the effect and the tone map both alter the curve, while the built-in
    // table is shared.
    std::array<float, ka_pal_vyr_gammatm_curve_samples> curve{};
    // Without a media input the selection is 0, which is the sRGB curve.
    const float *source = transfer_curve_of(media != nullptr ? media->oetf : 0u);
    std::copy(source, source + ka_pal_vyr_gammatm_curve_samples, curve.begin());

    // A missing order counts as 0, so the tone map is folded into the gamma curve below.
    const int32_t before_tm = order != nullptr ? order->gammaBeforeTM : 0;
    p->gamma_before_tm = static_cast<uint32_t>(before_tm);
    p->reserved_2 = p->reserved_3 = 0;
    p->const_4 = 2;
    // Both valid flags start at 0 and are raised after a successful resample, so each early return
    // or fallback leaves them cleared.
    p->gamma_lut_valid = 0;
    for (uint32_t s = 0; s < 5; ++s)
    {
        p->seg_start_x[s] = bu::tone_scheme_385.base_level[s];
        p->seg_log2_step[s] = bu::tone_scheme_385.step[s];
        p->seg_end_index[s] = bu::tone_scheme_385.start_bin[s];
    }
    // The sixth entry closes the last segment at the table's length of 385.
    p->seg_end_index[5] = ka_pal_vyr_gammatm_gamma_points;
    p->tm_lut_valid = 0;
    p->reserved_408 = 0;
    p->const_409 = 6;
    p->reserved_410 = 0;
    p->tm_lut_count = ka_pal_vyr_gammatm_tm_points;

    // A disabled kernel still receives complete tables, as identity, with both valid flags at 0.
    if (run_kernel == nullptr || run_kernel->enable == 0 || tuning == nullptr)
    {
        p->enable = 0;
        identity_tables(p);
        return 0;
    }
    p->enable = 1;
    // At scale 8192 a gain of 1.0 is 8192, and the source maximum of 4.0 would be 32768, one above
    // the output limit of 32767. If the resample is refused, unity gains take its place.
    if (ka_pal_gammatm_resample(tone_map_axis().data(), tuning->tone_map, tuning->tone_map_lut_size, p->tone_map_lut,
                                ka_pal_vyr_gammatm_tm_points, 4.0f, 32767, 8192, 1))
    {
        p->tm_lut_valid = 1;
    }
    else
    {
        std::fill(std::begin(p->tone_map_lut), std::end(p->tone_map_lut), 8192u);
    }
    if (effect != nullptr && (effect->effect & effect_two_level) != 0)
    {
        // Samples below the level become 0 and the rest take the curve's last value. A level of
        // 0.5 gives step = 1024; a level of 1 gives 2048 and blacks out the whole curve.
        const float level = std::clamp(effect->brightness_level, 0.0f, 1.0f);
        const auto step = static_cast<uint32_t>(level * 2048.0f);
        const float top = curve.back();
        for (uint32_t i = 0; i < curve.size(); ++i)
        {
            curve[i] = i < step ? 0.0f : top;
        }
    }
    uint32_t length = ka_pal_vyr_gammatm_curve_samples;
    // This follows the effect, so the tone map moves samples of the stepped curve. It also
    // switches the resample length to the tuning's gamma_lut_size; a length outside 1 to 2048 is
    // refused and ends in the identity gamma table.
    if (before_tm == 0)
    {
        ka_pal_gammatm_apply_tm(tuning->tone_map, curve.data(), tuning->tone_map_lut_size,
                                ka_pal_vyr_gammatm_curve_samples);
        length = tuning->gamma_lut_size;
    }
    if (ka_pal_gammatm_resample(gamma_axis().data(), curve.data(), length, p->gamma_lut,
                                ka_pal_vyr_gammatm_gamma_points, 1.0f, 32767, 32768, 0))
    {
        p->gamma_lut_valid = 1;
    }
    else
    {
        std::copy(gamma_axis().begin(), gamma_axis().end(), p->gamma_lut);
    }
    return 0;
}

// The noise-reduction filter kernel class: a fixed configuration every call and, for an enabled kernel, the
// thresholds, range table and 5 x 5 Gaussian spatial weights scaled by the tuning's denoise power.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{

// The record is handled as a flat array of words addressed by index. Each of the two steps first
// writes the default configuration through the shared ready helper; the per-frame step then lays
// the tuning's switches, the power-dependent thresholds and the filter banks over it. The defaults
// must come first, because the later writes cover only part of the words and would otherwise be
// lost.
struct ka_pal_nrf_6_00_params
{
    uint32_t w[162];
};

// Word indices of the record.
enum : uint32_t
{
    nrf_bypass = 0,
    nrf_dp_level = 15,
    nrf_dp_shift = 16,
    nrf_dp_small_a = 17,
    nrf_dp_thr_a = 18,
    nrf_dp_thr_b = 19,
    nrf_dp_limit_a = 22,
    nrf_dp_gain_a = 23,
    nrf_dp_gain_c = 24,
    nrf_chroma_denoise_enable = 25,
    nrf_dp_small_b = 26,
    nrf_dp_thr_c = 27,
    nrf_dp_thr_d = 28,
    nrf_dp_gain_b = 29,
    nrf_dp_gain_d = 30,
    nrf_dp_limit_b = 31,
    // Three banks of 24 words take up words 34 to 105. Each has 6 range levels, 6 range weights
    // and 9 spatial weights written, and its last 3 words keep their defaults.
    nrf_filter_bank = 34,
    nrf_bank_words = 24,
    nrf_hot_pixel_enable = 133,
    // First of six equal words, 134 to 139, which end just before the dynamic configuration word.
    nrf_hot_pixel_shift = 134,
    nrf_dynamic_cfg = 140,
    nrf_rgb_input = 147,
    nrf_enable_cui_manual_bar = 156,
    nrf_cui_strength_value = 157,
};

constexpr double range_levels[6] = {0.1293, 0.2558, 0.381, 0.5136, 0.704, 0.9619};
constexpr double range_weights[6] = {1.0, 0.8431, 0.6334, 0.4094, 0.1951, 0.0498};

uint32_t rounded(double v)
{
    return ka_pal_round_to<uint32_t>(v, 0u, UINT32_MAX);
}

// A power term: b + a d / 63 truncated to the word's range.
uint32_t power_term(double a, double b, uint32_t max, int32_t d)
{
    return ka_pal_clamp_to_field<uint32_t>(std::floor(b + a * d / 63.0), 0u, max);
}

void power_words(int32_t d, bool spatial_only, uint32_t *w)
{
    // Spatial-only mode clears just these four words; the level, shift, threshold and remaining
    // gain words keep the defaults written earlier.
    if (spatial_only)
    {
        w[nrf_dp_limit_a] = w[nrf_dp_gain_a] = w[nrf_dp_gain_b] = w[nrf_dp_limit_b] = 0;
        return;
    }
    // Each term grows linearly from its second argument at power 0 to the sum of both at 63. The
    // level goes from 140 to 230, and a higher power is stopped by the field's limit.
    w[nrf_dp_level] = power_term(90, 140, 255, d);
    w[nrf_dp_shift] = power_term(11, 4, 15, d);
    w[nrf_dp_small_a] = w[nrf_dp_small_b] = power_term(2, 0, 31, d);
    w[nrf_dp_thr_a] = w[nrf_dp_thr_c] = power_term(1791, 256, 4095, d);
    w[nrf_dp_thr_b] = w[nrf_dp_thr_d] = power_term(1791, 256, 4095, d);
    w[nrf_dp_limit_a] = w[nrf_dp_limit_b] = power_term(2488, 512, 32767, d);
    w[nrf_dp_gain_a] = w[nrf_dp_gain_b] = power_term(1024, 1023, 4095, d);
    w[nrf_dp_gain_c] = w[nrf_dp_gain_d] = power_term(768, 767.25, 4095, d);
}

void filter_banks(int32_t d, uint32_t *w)
{
    const double sigma = d == 0 ? 0.01 : 16.0 * d / 1023.0 * 5.0;
    double g[5][5];
    double peak = 0.0;
    for (int y = -2; y <= 2; ++y)
    {
        for (int x = -2; x <= 2; ++x)
        {
            g[y + 2][x + 2] = std::exp(-(x * x + y * y) / (2.0 * sigma * sigma));
            peak = std::max(peak, g[y + 2][x + 2]);
        }
    }
    uint32_t spatial[9];
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            // The Gaussian is symmetric, so the top-left 3 x 3 corner describes the whole 5 x 5
            // window. Its last entry is the centre, where the exponent is 0 and the weight is 31.
            spatial[y * 3 + x] = g[y][x] < peak * DBL_EPSILON ? 0u : rounded(31.0 * g[y][x]);
        }
    }
    for (uint32_t bank = 0; bank < 3; ++bank)
    {
        // All banks receive the same content.
        uint32_t *b = w + nrf_filter_bank + bank * nrf_bank_words;
        for (int k = 0; k < 6; ++k)
        {
            // Levels scale with the power while the weights beside them do not. At power 63 the
            // first level is 6048 x 0.1293, or 782; at power 0 every level is 0.
            b[k] = rounded(96.0 * d * range_levels[k]);
            b[6 + k] = rounded(31.0 * range_weights[k]);
        }
        std::copy(spatial, spatial + 9, b + 12);
    }
}

} // namespace

namespace pal
{

class ka_pal_nrf_6_00_output : public PalOutput<ka_pal_nrf_6_00_params>
{
};

} // namespace pal

class PalKernel_nrf_6_00
    : public pal::PalClassKernel<PalKernel_nrf_6_00, pal::ka_pal_nrf_6_00_output, ka_pal_kernel_of("nrf_6_00")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_nrf_6_00::ka_pac_compute_nrf_6_00_stream_constant, nullptr},
            {&PalKernel_nrf_6_00::perFrame, &PalKernel_nrf_6_00::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_nrf_6_00_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                    const ka_pal_nrf_6_00_input *tuning, pal::PalOutputObject *output)
    {
        ka_pal_nrf_6_00_params *p = nullptr;
        // The return value is not needed here, since this step writes nothing beyond the fixed
        // configuration; a null pointer afterwards means there was no payload.
        ready(run_kernel, tuning, output, &p);
        return p == nullptr ? -1 : 0;
    }

    int32_t perFrame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_nrf_6_00_input *tuning,
                     pal::PalOutputObject *output)
    {
        ka_pal_nrf_6_00_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            // A disabled kernel or missing tuning still counts as success, with the defaults in
            // the record. Tuning may be null here, so it must not be read before this point.
            return p == nullptr ? -1 : 0;
        }
        uint32_t *w = p->w;
        const int32_t d = tuning->denoise_power;
        // Replaces the bypass word that the helper derived from the kernel's enable state.
        w[nrf_bypass] = static_cast<uint32_t>(tuning->bypass);
        w[nrf_chroma_denoise_enable] = static_cast<uint32_t>(tuning->chroma_denoise_enable);
        w[nrf_rgb_input] = static_cast<uint32_t>(tuning->rgb_input);
        w[nrf_enable_cui_manual_bar] = static_cast<uint32_t>(tuning->enable_cui_manual_bar);
        w[nrf_cui_strength_value] = static_cast<uint32_t>(tuning->cui_strength_value);
        power_words(d, tuning->spatial_only_mode != 0, w);
        w[nrf_dynamic_cfg] = 1;
        filter_banks(d, w);
        w[nrf_hot_pixel_enable] = static_cast<uint32_t>(tuning->hot_pixel_enable);
        // The shift falls as the correction power rises: a power of 5 stores 10 in all six words.
        std::fill(w + nrf_hot_pixel_shift, w + nrf_hot_pixel_shift + 6,
                  static_cast<uint32_t>(15 - tuning->hot_pixel_correction_power));
        return 0;
    }

  private:
    // Writes the fixed configuration; true when the kernel is enabled with its tuning.
    static bool ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_nrf_6_00_input *tuning,
                      pal::PalOutputObject *output, ka_pal_nrf_6_00_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return false;
        }
        // Runs before the inputs are checked, so every path that has a payload leaves the fixed
        // configuration behind.
        ka_pal_set_output_defaults_nrf_6_00(*p);
        if (run_kernel == nullptr || tuning == nullptr)
        {
            (*p)->w[nrf_bypass] = 0;
            return false;
        }
        (*p)->w[nrf_bypass] = run_kernel->enable == 0 ? 1 : 0;
        return run_kernel->enable != 0;
    }
};

KA_PAL_CLASS_KERNEL(nrf_6_00, PalKernel_nrf_6_00, pal::ka_pal_nrf_6_00_output)

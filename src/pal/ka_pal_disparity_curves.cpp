// The green-disparity curves and their fits.
#include "pal/ka_pal_disparity_curves.h"

#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t kSampleCount = static_cast<int32_t>(ka_pal_disparity_samples);
constexpr double kValueLimit = 32767.0;

// One fit: its knot count, value range, slope fraction bits and the two tolerances of the fit.
struct fit_rule
{
    int32_t knots;
    int32_t max_value;
    uint32_t slope_shift;
    uint32_t refine;
    double max_error;
    double curvature;
};

constexpr fit_rule kNoiseFit = {8, 63, 8, 1, 0.1, 0.0001};
constexpr fit_rule kContrastFit = {4, 256, 8, 0, 0.1, 0.00001};
constexpr fit_rule kDetailFit = {4, 256, 8, 0, 0.1, 0.0001};

// Fits the samples and writes knots, values and slopes from words[at], clamped to the record's ranges. A fit
// that refuses its arguments leaves the presets, which the clamps then bound.
void fit(const fit_rule &rule, const double samples[64], uint32_t *words, uint32_t at)
{
    uint32_t knots[ka_pal_block_utils::pwl_max_knots];
    int32_t values[ka_pal_block_utils::pwl_max_knots], slopes[ka_pal_block_utils::pwl_max_knots];
    std::fill(knots, knots + rule.knots, static_cast<uint32_t>(-10));
    std::fill(values, values + rule.knots - 1, 100);
    std::fill(slopes, slopes + rule.knots - 1, 999999);
    const ka_pal_block_utils::pwl_slope_settings settings{rule.slope_shift};
    const ka_pal_block_utils::pwl_fit_params params{0, rule.refine, rule.max_error, rule.curvature};
    const int32_t bounds[2] = {32767, -32768};
    ka_pal_block_utils::pwl_fit_model(settings, params, bounds, samples, kSampleCount, knots, values, slopes,
                                      rule.knots);
    for (int32_t i = 0; i < rule.knots; ++i)
    {
        words[at + i] = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(knots[i]), 0, 63));
    }
    for (int32_t i = 0; i + 1 < rule.knots; ++i)
    {
        words[at + rule.knots + i] = static_cast<uint32_t>(std::clamp(values[i], 0, rule.max_value));
        words[at + 2 * rule.knots - 1 + i] = static_cast<uint32_t>(std::clamp(slopes[i], -32768, 32767));
    }
}

} // namespace

void ka_pal_disparity_noise_samples(const ka_pal_vyr_disparity_input &input, const ka_pal_disparity_rules &rules,
                                    double samples[64], int32_t *shift)
{
    double s[64];
    for (int32_t i = 0; i < kSampleCount; ++i)
    {
        s[i] = std::min(std::sqrt(i + input.min_noise / 64.0) * input.noise_gain / 64.0, kValueLimit);
    }
    // A model without noise at a level (no minimum noise at 0, or no gain at all) would divide by zero: that level
    // takes the largest sample value and the shift its least.
    const double first = s[0] > 0.0 ? std::floor(std::log(1.0 / s[0]) / std::log(2.0)) : 6.0;
    const int32_t e = static_cast<int32_t>(std::max(6.0 - std::min(first, 6.0), 0.0));
    const double scale = std::ldexp(1.0, e);
    for (int32_t i = 0; i < kSampleCount; ++i)
    {
        samples[i] = s[i] > 0.0 ? std::min(scale / s[i], kValueLimit) : kValueLimit;
    }
    if (rules.extrapolate_first_noise)
    {
        samples[0] = 2.0 * samples[1] - samples[2];
    }
    *shift = e;
}

void ka_pal_disparity_contrast_samples(const ka_pal_vyr_disparity_input &input, double samples[64])
{
    const int32_t x0 = std::max(input.local_contrast_x[0], 1);
    // The ramp ends inside the 64 samples whatever the tuning says.
    const int32_t x1 = std::clamp(input.local_contrast_x[1], 0, kSampleCount);
    const double k = x1 > x0 ? -256.0 / (x1 - x0) : 0.0;
    for (int32_t i = 0; i < kSampleCount; ++i)
    {
        if (i >= x1)
        {
            samples[i] = 0.0;
        }
        else if (i < x0)
        {
            samples[i] = 256.0;
        }
        else
        {
            samples[i] = i * k + (256.0 - x0 * k);
        }
    }
}

void ka_pal_vyr_disparity_gauss_curve(double min_delta, double w, double samples[64])
{
    const auto g = [w](double t) { return std::exp(-(t * w) * (t * w) / 2.0); };
    double m = g(min_delta);
    if (m == 0.0)
    {
        m = 1.0;
    }
    for (int32_t i = 0; i < kSampleCount; ++i)
    {
        samples[i] = std::max(std::min(g(i), m) * 256.0 / m, 0.0);
    }
}

void ka_pal_disparity_detail_samples(const ka_pal_vyr_disparity_input &input, const ka_pal_disparity_rules &rules,
                                     double samples[64])
{
    if (input.std_delta == 0 && rules.flat_without_delta)
    {
        std::fill(samples, samples + kSampleCount, 0.0);
        return;
    }
    ka_pal_vyr_disparity_gauss_curve(input.min_delta, input.std_delta != 0 ? 256.0 / input.std_delta : 256.0, samples);
}

void ka_pal_disparity_write_curves(const ka_pal_vyr_disparity_input &input, const ka_pal_disparity_rules &rules,
                                   uint32_t block[67])
{
    block[65] = static_cast<uint32_t>(input.detail_pres);
    double samples[64];
    int32_t shift = 0;
    ka_pal_disparity_noise_samples(input, rules, samples, &shift);
    block[66] = static_cast<uint32_t>(std::clamp(shift - 3, 0, 12));
    fit(kNoiseFit, samples, block, 21);
    std::copy(block + 21, block + 43, block + 43);
    ka_pal_disparity_contrast_samples(input, samples);
    fit(kContrastFit, samples, block, 1);
    ka_pal_disparity_detail_samples(input, rules, samples);
    fit(kDetailFit, samples, block, 11);
}

/*
 * Builds the integer curves of the filter's white-balance and radial gain corrections and
 * evaluates the white-balance ones. The channel state's factor tables become three five-knot
 * curves, whose interpolated levels are then summed into one clamped value. On the radial side a
 * polynomial is fitted to a shading plane's gain over the distance from the image centre, and that
 * fit is turned into three segments of log levels and slopes. The fit's constant term is the
 * caller's to set before the second step reads it.
 */
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_xnr5_internals.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int32_t wb_samples = 16;
// Both ends of the 16-entry table are included, so the outer knots fall exactly on the start and
// end of the gain range.
constexpr int32_t curve_samples[5] = {0, 3, 7, 11, 15};

// One white-balance axis: five knots along the gain ramp, the factor table's level at each.
void axis_curve(float start, float end, const float factors[16], int32_t x[5], int32_t y[5])
{
    float normalised[wb_samples];
    ka_pal_xnr5_normalize_by_max(factors, normalised, wb_samples);
    const float first = start * 128.0f;
    const float last = end * 128.0f;
    for (int32_t k = 0; k < 5; ++k)
    {
        const int32_t i = curve_samples[k];
        // A range of 1.0 to 2.0 runs from 128 to 256, with knots at 128, 153.6, 187.7, 221.9 and
        // 256 before rounding.
        const float position = first + static_cast<float>(i) * (last - first) / 15.0f;
        // A factor at half the maximum gives 128. A factor of 0 has an infinite logarithm, which
        // the limit turns into 1023; a NaN passes through both min and max and is caught below.
        const float level = std::min(-128.0f * std::log2(std::max(normalised[i], 0.0f)), 1023.0f);
        x[k] = ka_pal_round_to<int32_t>(position, INT32_MIN, INT32_MAX);
        y[k] = ka_pal_round_to<int32_t>(std::isnan(level) ? 1023.0f : level, INT32_MIN, INT32_MAX);
    }
}

} // namespace

float ka_pal_xnr5_pwl_eval(const int32_t *x, const int32_t *y, int32_t n, int32_t v)
{
    int32_t k = 0;
    // The intervals are half open, so a v equal to the last knot lies in none of them and k stays
    // 0.
    for (int32_t i = 0; i + 1 < n; ++i)
    {
        if (x[i] <= v && v < x[i + 1])
        {
            k = i;
            break;
        }
    }
    // The test of n comes first so that x[k + 1] is not read from a curve of fewer than two knots.
    if (n < 2 || x[k + 1] == x[k])
    {
        return n < 1 ? 0.0f : static_cast<float>(y[k]);
    }
    // The differences are taken in 64 bits because two distant int32 values can overflow 32.
    const auto rise = static_cast<float>(static_cast<int64_t>(y[k + 1]) - y[k]);
    const auto run = static_cast<float>(static_cast<int64_t>(x[k + 1]) - x[k]);
    const auto along = static_cast<float>(static_cast<int64_t>(v) - x[k]);
    return rise * along / run + static_cast<float>(y[k]);
}

int32_t ka_pal_xnr5_pwl_sum(const ka_pal_xnr5_pwl3 &curves, int32_t a, int32_t b, int32_t c)
{
    const float s = ka_pal_xnr5_pwl_eval(curves.x_d, curves.y_d, 5, a) +
                    ka_pal_xnr5_pwl_eval(curves.x_e, curves.y_e, 5, b) +
                    ka_pal_xnr5_pwl_eval(curves.x_f, curves.y_f, 5, c);
    // The limits are applied before the cast, which truncates: a sum of 99.9 gives 99.
    if (s >= 4095.0f)
    {
        return 4095;
    }
    return s > 0.0f ? static_cast<int32_t>(s) : 0;
}

void ka_pal_xnr5_compute_radial(const ka_pal_xnr5_channel_state &state, ka_pal_xnr5_pwl3 *out)
{
    axis_curve(state.wbg_range[0], state.wbg_range[1], state.factor_d, out->x_d, out->y_d);
    axis_curve(state.wbg_range[2], state.wbg_range[3], state.factor_e, out->x_e, out->y_e);
    axis_curve(state.wbg_range[4], state.wbg_range[5], state.factor_f, out->x_f, out->y_f);
}

void ka_pal_xnr5_set_limits(int32_t enable, int32_t threshold, int32_t strength, int32_t *bypass, int32_t *slope,
                            int32_t *threshold_out, int32_t *strength_out, int32_t *offset)
{
    if (enable == 0)
    {
        *bypass = 1;
        *slope = 107;
        *threshold_out = 0;
        *strength_out = 1023;
        *offset = 0;
        return;
    }
    *bypass = 0;
    *offset = 0;
    *threshold_out = std::clamp(threshold, 0, 1023);
    *strength_out = std::clamp(strength, 0, 1023);
    // A strength of 200 gives a slope of 64, and 1023 gives 327.36, truncated to 327.
    const double s = 64.0 * (static_cast<double>(strength) - *offset) / 200.0;
    *slope = s < 1.0 ? 0 : (s >= 4095.0 ? 4095 : static_cast<int32_t>(s));
}

void ka_pal_xnr5_fit_gain_curve(int32_t width, int32_t height, const ka_pal_shading_table_input *grid,
                                ka_pal_xnr5_radial_fit *out)
{
    // Cleared before the checks, so each early return leaves the flat fit that
    // ka_pal_xnr5_compute_power_curve recognises.
    std::fill(out->c + 1, out->c + 5, 0.0);
    if (grid == nullptr || width <= 0 || height <= 0)
    {
        return;
    }
    const int32_t gw = grid->width;
    const int32_t gh = grid->height;
    // The product is formed in 64 bits, since two large dimensions could wrap in 32 and slip under
    // the limit.
    if (gw <= 0 || gh <= 0 || static_cast<int64_t>(gw) * gh > 16384)
    {
        return;
    }
    const int32_t n = gw * gh;
    std::vector<double> radius(static_cast<size_t>(n));
    std::vector<float> excess(static_cast<size_t>(n));
    const float step_x = static_cast<float>(width) / static_cast<float>(gw);
    const float step_y = static_cast<float>(height) / static_cast<float>(gh);
    for (int32_t j = 0; j < gh; ++j)
    {
        const float y = step_y * 0.5f - static_cast<float>(height >> 1) + static_cast<float>(j) * step_y;
        for (int32_t i = 0; i < gw; ++i)
        {
            const int32_t k = j * gw + i;
            // Cell centres relative to the image centre: a width of 1920 over 4 cells gives -720,
            // -240, 240 and 720.
            const float x = step_x * 0.5f - static_cast<float>(width >> 1) + static_cast<float>(i) * step_x;
            radius[k] = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y * y));
            excess[k] = grid->channel_gr[k] - 1.0f;
        }
    }
    ka_pal_block_utils::fit_polynomial(out->c, radius.data(), excess.data(), n);
}

void ka_pal_xnr5_compute_power_curve(const ka_pal_xnr5_radial_fit &fit, double scale, int32_t gain, int32_t knots[4],
                                     int32_t levels[3], int32_t slopes[3])
{
    // Only c1 to c4 decide this; the constant term plays no part in a flat fit.
    const bool flat = std::all_of(fit.c + 1, fit.c + 5, [](double c) { return c >= -1e-8 && c <= 1e-8; });
    if (flat)
    {
        const int32_t neutral_knots[4] = {0, 1, 2, 3};
        std::copy(neutral_knots, neutral_knots + 4, knots);
        std::fill(levels, levels + 3, 384);
        std::fill(slopes, slopes + 3, 0);
        return;
    }
    constexpr int32_t knot_at[4] = {0, 341, 682, 1023};
    int32_t level[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        // z stands for a squared radius: its powers 0.5, 1, 1.5 and 2 below are r, r^2, r^3 and
        // r^4 of the fit. The scale therefore has to map a knot to squared pixels.
        const double z = knot_at[k] * scale;
        const double v = std::max(fit.c[4] * z * z + fit.c[3] * std::pow(z, 1.5) + fit.c[2] * z +
                                      fit.c[1] * std::sqrt(z) + fit.c[0] - 1.0,
                                  0.0);
        // With no excess gain the argument is 1/8 and the level 384, the same as the flat curve's.
        // Where gain * v / 128 reaches 1 the level falls to 256, and at 7 it reaches 0.
        const double l = std::floor(-128.0 * std::log2((gain * v / 128.0 + 1.0) / 8.0));
        // A gain that drives the argument to 0 or below has no level: it counts as the quietest.
        level[k] = std::isnan(l) ? 1023 : ka_pal_clamp_to_field<int32_t>(l, 0, 1023);
    }
    for (int32_t k = 0; k < 3; ++k)
    {
        // Slopes are in 1/1024 level per knot unit: a fall from 384 to 256 gives -384.4, floored
        // to -385. A fall over the whole range would be -3072, which the limit below cuts to
        // -2048.
        const double d = std::floor((level[k + 1] - level[k]) / 341.0 * 1024.0);
        slopes[k] = std::clamp(static_cast<int32_t>(d), -2048, 2047);
        levels[k] = std::clamp(level[k], 0, 1023);
    }
    std::copy(knot_at, knot_at + 4, knots);
}

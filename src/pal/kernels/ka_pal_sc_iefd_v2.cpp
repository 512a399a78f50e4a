// sc_iefd_v2: the second-generation image enhancement filter. In its basic mode the register-level tuning runs
// the first generation's computation with a brightness-driven boost; in its tool mode a user-level tuning gives
// the unsharp-mask kernel, the threshold curves, the denoise powers and the radial profile.
#include "pal/kernels/ka_pal_sc_iefd.h"

#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{

// The first generation's tuning is the leading part of this one's.
static_assert(offsetof(ka_pal_sc_iefd_v2_input, cu_usm_pow_norm_x) == sizeof(ka_pal_sc_iefd_input));
static_assert(offsetof(ka_pal_sc_iefd_v2_input, vssnlm_y3) == offsetof(ka_pal_sc_iefd_input, vssnlm_y3));

int32_t nearest(double v)
{
    return ka_pal_round_to<int32_t>(static_cast<float>(v), INT32_MIN, INT32_MAX);
}

// The sharpening boost from the IR model's excess over its level and the frame's gain; 1 without the model.
float brightness_boost(const void *ir_model, const ka_pal_exposure_input *exposure)
{
    double excess = 1.0;
    if (!ka_pal_block_utils::ir_model_excess(ir_model, 44, &excess))
    {
        return 1.0f;
    }
    float weight = 0;
    std::memcpy(&weight, static_cast<const uint8_t *>(ir_model) + 60, sizeof weight);
    const float gain = exposure != nullptr ? exposure->digital_gain[0] * exposure->analog_gain[0] : 1.0f;
    const float g = std::min(std::log2(gain) * 0.25f, 1.0f);
    return (g * weight + 1.0f) * std::max(static_cast<float>(excess) - 1.0f, 0.0f) + 1.0f;
}

// Float knots in 0..1 to the record's integer knots (x 511), values (x scale) and Q4 slopes.
void float_pwl(const float *x, const float *y, float scale, int32_t n, int32_t *out_x, int32_t *out_y,
               int32_t *out_slopes)
{
    int32_t xi[4], yi[4];
    for (int32_t k = 0; k < n; ++k)
    {
        xi[k] = nearest(static_cast<double>(x[k]) * 511.0);
        yi[k] = nearest(static_cast<double>(y[k]) * scale);
        out_x[k] = xi[k];
    }
    for (int32_t k = 0; k + 1 < n; ++k)
    {
        if (out_y != nullptr)
        {
            out_y[k] = yi[k];
        }
        const int32_t dx = xi[k + 1] - xi[k], dy = yi[k + 1] - yi[k];
        if (dx == 0)
        {
            out_slopes[k] = dy == 0 ? 0 : dy < 0 ? -255 : 255;
        }
        else
        {
            out_slopes[k] = std::clamp(nearest(static_cast<float>(dy) / static_cast<float>(dx) * 16.0f), -255, 255);
        }
    }
}

// A line of 64 over the span x0..x1 in Q4, 0 for an empty span.
int32_t span_slope(int32_t x0, int32_t x1)
{
    if (x1 == x0)
    {
        return 0;
    }
    return std::clamp(nearest(64.0f / static_cast<float>(x1 - x0) * 16.0f), -255, 255);
}

// The 9 x 9 Gaussian by its 15 distinct taps, in 255ths.
void gaussian_taps(int32_t radius, int32_t taps[15])
{
    static constexpr int32_t distance[15] = {0, 1, 2, 4, 5, 8, 9, 10, 13, 18, 16, 17, 20, 25, 32};
    static constexpr int32_t count[15] = {1, 4, 4, 4, 8, 4, 4, 8, 8, 4, 4, 8, 8, 8, 4};
    // The tuning range keeps sigma at 0.5 or more; a radius of 0 would divide by zero.
    const float sigma = static_cast<float>(std::clamp(radius, 1639, 32766)) / 16383.0f * 5.0f;
    const float d = 2.0f * sigma * sigma;
    float w[15];
    float sum = 0.0f;
    for (int k = 0; k < 15; ++k)
    {
        w[k] = std::exp(-static_cast<float>(distance[k]) / d);
        sum += static_cast<float>(count[k]) * w[k];
    }
    int32_t total = 0;
    for (int k = 0; k < 15; ++k)
    {
        taps[k] = std::clamp(nearest(w[k] / (sum / 255.0f)), 0, 255);
        total += count[k] * taps[k];
    }
    // What rounding lost goes back into the taps of 8, 4 and 1 positions.
    int32_t r = 255 - total;
    const int32_t g = (r > 0) - (r < 0);
    if (std::abs(r) > 7)
    {
        taps[4] += g;
        r -= 8 * g;
    }
    if (std::abs(r) > 3)
    {
        taps[2] += g;
        r -= 4 * g;
    }
    taps[0] += r;
}

void tool_mode(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sc_iefd_v2_tool_input &t,
               const ka_pal_sc_iefd_v2_flats_input *flats, const ka_pal_sc_iefd_v2_gradient_input *gradient,
               const ka_pal_sharpening_setting_input *setting, ka_pal_sc_iefd_v2_params *v)
{
    ka_pal_sc_iefd_params *p = &v->base;
    p->bypass = t.general_iefdEnable;
    // The base set-up.
    p->fixed_w1 = p->fixed_w2 = 45;
    p->fixed_w10 = 0;
    p->fixed_w16 = p->fixed_w17 = 0;
    p->sharpening_power_1 = 127;
    p->sharpening_power_1_half = 63;
    p->var_metric_th_1_a = p->var_metric_th_1_b = 0;
    p->fixed_w30 = 0;
    p->dir_far_sharp_weight_1 = 64;
    p->radial_enable = 0;
    sc_iefd_radial_words(p, -2016, -1495, 6, 84);
    p->radial_denoise_power = 0;
    static constexpr int32_t united_x[6] = {0, 100, 200, 298, 399, 499}, united_y[5] = {511, 505, 511, 511, 511},
                             united_slope[5] = {-1, 1, 0, 0, 0};
    static constexpr int32_t radial_x[6] = {50, 86, 142, 189, 224, 255}, radial_y[5] = {1, 101, 162, 216, 255},
                             radial_slope[5] = {711, 278, 294, 285, 0};
    static constexpr int32_t usm_x[6] = {0, 101, 197, 297, 396, 511};
    static constexpr int32_t denoise[6] = {64, 32, 16, 0, 0, 0};
    std::copy_n(united_x, 6, p->united_pwl_x);
    std::copy_n(united_y, 5, p->united_pwl_y);
    std::copy_n(united_slope, 5, p->united_pwl_slope);
    std::copy_n(radial_x, 6, p->radial_pwl_x);
    std::copy_n(radial_y, 5, p->radial_pwl_y);
    std::copy_n(radial_slope, 5, p->radial_pwl_slope);
    std::copy_n(usm_x, 6, v->usm_pow_x);
    std::fill_n(v->usm_pow_y, 5, 64);
    std::fill_n(v->usm_pow_slope, 5, 0);
    std::copy_n(denoise, 6, p->denoise_filter);

    // Amount.
    p->sharpening_power_0_half = t.unsharpm_amount;
    if (setting != nullptr && setting->level >= 1)
    {
        p->sharpening_power_0_half =
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{t.unsharpm_amount} + setting->strength / 2, 0, 63));
    }
    p->fixed_w14 = 32;
    p->fixed_w15 = 98;

    // Unsharp kernel.
    if (t.unsharpm_manual_kernel_enable != 0)
    {
        std::copy_n(t.unsharpm_manual_kernel_coeffs, 15, p->unsharp_filter);
    }
    else
    {
        gaussian_taps(t.unsharpm_radius, p->unsharp_filter);
    }

    // Threshold curves.
    const float limit =
        flats != nullptr && flats->enable == 1 ? static_cast<float>(flats->flats_threshold_limit) / 1000000.0f : 0.15f;
    const float a = 1.0f - (static_cast<float>(t.unsharpm_threshold_edges) / 32767.0f) * (1.0f - limit);
    const float b = (static_cast<float>(t.unsharpm_threshold_flats) / 32767.0f) * limit;
    const float pb = std::min(1.05f * b, 1.0f);
    const float qb = std::max(1.05f * b - 0.05f, 0.0f);
    const float lo = std::max(pb, 1.05f * a - 0.05f);
    const float hi = std::min(std::max(pb, 1.05f * a), 1.0f);
    const float a_lo = std::max(1.05f * a - 0.05f, 0.0f);
    const float a_hi = std::min(1.05f * a, 1.0f);
    {
        const float x[4] = {qb, pb, lo, hi};
        const float y3 =
            a == 1.0f ? 0.5f : (static_cast<float>(t.unsharpm_edge_texture_balance) / 100.0f + 1.0f) * 0.5f;
        const float y[4] = {b != 0.0f ? 0.0f : 0.5f, 0.5f, 0.5f, y3};
        float_pwl(x, y, 64.0f, 4, p->unsharp_pwl_x, p->unsharp_pwl_y, p->unsharp_pwl_slope);
    }
    {
        const float x[4] = {qb, pb, a_lo, a_hi};
        const float e = static_cast<float>(t.additionalfunc_edge_directional_sharpening_power) / 100.0f;
        float y[4] = {0, 0, 0, 0};
        if (a == 0.0f)
        {
            std::fill_n(y, 4, e);
        }
        else if (a != 1.0f)
        {
            y[3] = e;
        }
        float_pwl(x, y, 127.0f, 4, p->sharp_pwl_x, p->sharp_pwl_y, p->sharp_pwl_slope);
    }
    p->sharpening_power_0 = a != 0.0f ? 127 : 0;
    p->dir_far_sharp_weight_0 = 32;

    // Overshoot.
    const int32_t sensitivity = t.osc_texture_edge_sensitivity;
    if (sensitivity == 0)
    {
        p->ed2_metric_x[0] = 0;
        p->ed2_metric_x[1] = 511;
        p->ed2_metric_slope = 255;
    }
    else if (sensitivity == 32767)
    {
        p->ed2_metric_x[0] = 511;
        p->ed2_metric_x[1] = 511;
        p->ed2_metric_slope = 0;
    }
    else
    {
        const float f = static_cast<float>(sensitivity) / 32767.0f * 1.05f;
        const int32_t x0 = nearest(std::max(f - 0.05f, 0.0f) * 511.0f);
        const int32_t x1 = nearest(std::min(f, 1.0f) * 511.0f);
        p->ed2_metric_x[0] = x0;
        p->ed2_metric_x[1] = x1;
        // An empty span (sensitivities near either end) is flat, as the direction line's.
        p->ed2_metric_slope = span_slope(x0, x1);
    }
    p->shrpn_posi_lmt_dir = nearest(static_cast<float>(t.osc_overshoot_limit) / 32767.0f * 8191.0f);
    p->shrpn_nega_lmt_dir = nearest(static_cast<float>(t.osc_undershoot_limit) / 32767.0f * 8191.0f);
    p->shrpn_posi_lmt_txt = p->shrpn_nega_lmt_txt = 8191;

    // Flat and edge denoise lines.
    {
        const float x[2] = {qb, pb};
        const float y[2] = {b == 0.0f ? 0.0f : 1.0f, b == 1.0f ? 1.0f : 0.0f};
        int32_t value[1];
        float_pwl(x, y, 64.0f, 2, p->var_nr_x, value, &p->var_nr_slope);
        p->var_nr_y0 = value[0];
    }
    p->denoise_power = nearest(static_cast<float>(t.additionalfunc_denoise_power_flats) / 100.0f * 64.0f);
    {
        const float x[2] = {a_lo, a_hi};
        const float y[2] = {0.0f, a == 1.0f ? 0.0f : static_cast<float>(t.additionalfunc_denoise_power_edge) / 100.0f};
        float_pwl(x, y, 64.0f, 2, p->ed2_nr_x, nullptr, &p->ed2_nr_slope);
    }
    p->fixed_w4 = 32;

    // Direction line.
    p->dir_metric_x[0] = p->var_nr_x[0];
    p->dir_metric_x[1] = p->ed2_nr_x[1];
    p->dir_metric_slope = span_slope(p->var_nr_x[0], p->ed2_nr_x[1]);
    std::copy_n(p->dir_metric_x, 2, p->dir_metric_x2);
    p->dir_metric_slope2 = p->dir_metric_slope;

    p->fixed_w11 = t.additionalfunc_denoise_power_flats != 0 || t.additionalfunc_denoise_power_edge != 0 ? 1 : 0;
    const int32_t post[3] = {t.additionalfunc_denoise_power_edge_postproc_x0,
                             t.additionalfunc_denoise_power_edge_postproc_x1,
                             t.additionalfunc_denoise_power_edge_postproc_x2};
    p->fixed_w32 = post[0] > 0 || post[1] > 0 || post[2] > 0 ? 1 : 0;
    const int32_t vssnlm[6] = {post[0], post[1], post[2], 1, 2, 8};
    std::copy_n(vssnlm, 6, p->vssnlm);

    // Radial.
    if (t.radial_enable != 0)
    {
        p->radial_enable = 1;
        if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
        {
            ka_log_write(2, "REZIR: WARNING: run_kernels or resolution_history is not configured, radial_reset not "
                            "calculated");
        }
        else
        {
            sc_iefd_v2_radial(*run_kernel, p);
        }
        std::copy_n(t.radial_profile_x2, 6, p->radial_pwl_x);
        std::copy_n(t.radial_profile_y, 5, p->radial_pwl_y);
        std::copy_n(t.radial_profile_slope, 5, p->radial_pwl_slope);
        p->radial_denoise_power = std::clamp(nearest(static_cast<float>(p->denoise_power) *
                                                     (static_cast<float>(t.radial_denoise_power) / 100.0f + 1.0f)),
                                             0, 64);
        p->dir_far_sharp_weight_1 = p->dir_far_sharp_weight_0;
        p->fixed_w30 = p->fixed_w4;
        const float h = static_cast<float>(t.radial_sharpening_power) / 100.0f + 1.0f;
        p->sharpening_power_1 = std::clamp(nearest(static_cast<float>(p->sharpening_power_0) * h), 0, 127);
        p->sharpening_power_1_half = std::clamp(nearest(static_cast<float>(p->sharpening_power_0_half) * h), 0, 63);
        p->var_metric_th_1_a = p->sharp_pwl_x[1];
        p->var_metric_th_1_b = p->unsharp_pwl_x[1];
    }

    const int32_t threshold = gradient != nullptr ? gradient->gradient_threshold : 0;
    v->gradient_enable = threshold != 0 ? 1 : 0;
    v->gradient_threshold = threshold;
}

} // namespace

int32_t ka_pal_compute_sc_iefd_v2(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_sc_iefd_v2_input *tuning,
                                  const ka_pal_sc_iefd_v2_tool_input *tool, const ka_pal_sc_iefd_v2_flats_input *flats,
                                  const ka_pal_sc_iefd_v2_gradient_input *gradient,
                                  const ka_pal_shading_table_input *grid,
                                  const ka_pal_sharpening_setting_input *setting, void *brightness,
                                  const ka_pal_exposure_input *exposure, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *v = static_cast<ka_pal_sc_iefd_v2_params *>(output);
    const bool enabled =
        !((run_kernel != nullptr && run_kernel->enable == 0) || (setting != nullptr && setting->level == 0));
    v->base.bypass = enabled ? 1 : 0;
    if (tool != nullptr && tool->tool_mode != 0)
    {
        if (tool->tool_mode != 1)
        {
            ka_log_write(0, "REZIR: ERROR: Running on mode=%d. mode not supported!", tool->tool_mode);
            return -1;
        }
        if (!enabled || tool->general_iefdEnable == 0)
        {
            ka_pal_set_output_disabled_sc_iefd_v2(v);
            return 0;
        }
        tool_mode(run_kernel, *tool, flats, gradient, setting, v);
        return 0;
    }
    if (tuning == nullptr)
    {
        return 0;
    }
    ka_pal_sc_iefd_input basic{};
    std::memcpy(&basic, tuning, sizeof basic);
    sc_iefd_basic_options o{};
    o.power_boost = brightness_boost(brightness, exposure);
    o.power_offset = setting != nullptr && setting->level >= 1 ? setting->strength : 0;
    o.detail_boost = 1.0f;
    o.radial = basic.rad_enable != 0 && sc_iefd_radial_usable(run_kernel, grid);
    o.second_generation = true;
    sc_iefd_basic(run_kernel, basic, o, &v->base);
    std::copy_n(tuning->cu_usm_pow_norm_x, 6, v->usm_pow_x);
    sc_iefd_fit_pwl(4, v->usm_pow_slope, v->usm_pow_y, tuning->cu_usm_pow_norm_x, tuning->cu_usm_pow_norm_y, -256, 255,
                    0, 64, 6);
    v->gradient_enable = tuning->gradient_threshold != 0 ? 1 : 0;
    v->gradient_threshold = tuning->gradient_threshold;
    return 0;
}

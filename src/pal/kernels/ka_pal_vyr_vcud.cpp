// The legacy chroma noise kernel: the tuning's contrast and noise curves, a strength-scaled 5 x 5 Gaussian, the
// noise-propagation matrix, white and black noise levels and, with radial compensation, a five-segment radial
// noise curve fitted from the lens-shading polynomial over the frame's geometry.
#include "pal/kernels/ka_pal_vyr_vcud.h"

#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_legacy_nr_internals.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

constexpr int32_t curve_a[12] = {0, 13, 27, 42, 58, 76, 95, 116, 139, 164, 192, 222};
constexpr int32_t curve_b[11] = {255, 244, 231, 220, 208, 197, 186, 176, 166, 156, 146};
constexpr int32_t curve_c[11] = {-975, -882, -796, -716, -643, -575, -513, -456, -404, -356, -313};
constexpr int32_t curve_d[12] = {0, 57, 118, 186, 259, 339, 426, 523, 629, 747, 878, 1023};
constexpr int32_t curve_p[11] = {1023, 969, 917, 866, 817, 769, 722, 677, 633, 591, 551};
constexpr int32_t curve_n[11] = {-970, -870, -777, -692, -614, -543, -479, -420, -367, -319, -276};

template <typename To, typename From, size_t N> void copy_words(To *to, const From (&from)[N])
{
    std::transform(from, from + N, to, [](From v) { return static_cast<To>(v); });
}

void gaussian(int32_t sigma, float s, int32_t weights[6])
{
    float w[25];
    ka_pal_block_utils::make_gaussian_table(5, 5, static_cast<float>(sigma) / 1024.0f, w);
    int32_t q[25];
    for (int i = 0; i < 25; ++i)
    {
        q[i] = ka_pal_round_to<int32_t>(s * w[i] * 1024.0f, -65536, 65536);
    }
    const int32_t centre = q[12] - std::accumulate(q, q + 25, 0) + 1024;
    const int32_t out[6] = {centre, q[7], q[6], q[2], q[1], q[0]};
    for (int i = 0; i < 6; ++i)
    {
        weights[i] = std::clamp(out[i], -1023, 1023);
    }
}

void no_radial_curve(ka_pal_vyr_vcud_params *p)
{
    p->rad_enable = 0;
    p->rad_x0 = p->rad_y0 = 0;
    p->rad_x0_sq = p->rad_y0_sq = 0;
    p->rad_shift = p->rad_mult = 0;
    std::fill(std::begin(p->rad_x_points), std::end(p->rad_x_points), 0u);
    std::fill(std::begin(p->rad_y_points), std::end(p->rad_y_points), 0u);
    std::fill(std::begin(p->rad_slopes), std::end(p->rad_slopes), 0);
}

void radial_curve(const ka_isp_vyr_resolution_info &h, const ka_pal_shading_poly_vcud_input &shading,
                  ka_pal_vyr_vcud_params *p)
{
    const int32_t cropped_w = h.input_width - h.input_crop.left - h.input_crop.right;
    const int32_t cropped_h = h.input_height - h.input_crop.top - h.input_crop.bottom;
    const float f = (static_cast<float>(h.output_width) / static_cast<float>(cropped_w) +
                     static_cast<float>(h.output_height) / static_cast<float>(cropped_h)) /
                    2.0f;
    const int32_t half_w = h.input_width / 2, half_h = h.input_height / 2;
    p->rad_x0 = ka_pal_round_to<int32_t>(static_cast<float>(h.input_crop.left - half_w) * f, -65536, 65536);
    p->rad_y0 = ka_pal_round_to<int32_t>(static_cast<float>(h.input_crop.top - half_h) * f, -65536, 65536);
    p->rad_enable = 1;
    p->rad_x0_sq = static_cast<uint32_t>(p->rad_x0) * static_cast<uint32_t>(p->rad_x0);
    p->rad_y0_sq = static_cast<uint32_t>(p->rad_y0) * static_cast<uint32_t>(p->rad_y0);
    const auto hx = static_cast<float>(std::max(h.input_width - half_w, half_w));
    const auto hy = static_cast<float>(std::max(h.input_height - half_h, half_h));
    const float r2 = (hx * hx + hy * hy) * f * f;
    p->rad_shift = ka_pal_clamp_to_field<uint32_t>(
        std::trunc(std::floor(std::log(r2 * 127.0f / 128.0f) / std::log(2.0f)) - 16.0f), 0u, 31u);
    p->rad_mult = ka_pal_round_to<uint32_t>(std::exp2(static_cast<float>(p->rad_shift) + 23.0f) / r2, 0u, UINT32_MAX);
    const float x_max = r2 / std::exp2(static_cast<float>(p->rad_shift) + 8.0f);
    const float step = std::min(255.0f, std::floor(x_max)) / 5.0f;
    const float *c = shading._polynomCoefficients;
    float y[6];
    for (uint32_t i = 0; i < 6; ++i)
    {
        p->rad_x_points[i] = ka_pal_round_to<uint32_t>(static_cast<float>(i) * step, 0u, 255u);
        const float r = std::min(1.0f, std::sqrt(static_cast<float>(p->rad_x_points[i]) / x_max)) * shading._maxRadius;
        const float r_2 = r * r, r_3 = r_2 * r, r_4 = r_3 * r;
        const float poly =
            static_cast<float>(static_cast<double>(c[1]) * r) + static_cast<float>(static_cast<double>(c[2]) * r_2) +
            static_cast<float>(static_cast<double>(c[3]) * r_3) + static_cast<float>(static_cast<double>(c[4]) * r_4);
        y[i] =
            std::clamp(static_cast<float>(p->rad_enable) * ka_pal_round(std::max(poly, 0.0f) * 256.0f), 0.0f, 255.0f);
        if (i < 5)
        {
            p->rad_y_points[i] = ka_pal_round_to<uint32_t>(y[i], 0u, 255u);
        }
    }
    for (uint32_t k = 0; k < 5; ++k)
    {
        // Frames too small for five distinct points make neighbours coincide: such a segment has no slope.
        const float dx = static_cast<float>(p->rad_x_points[k + 1]) - static_cast<float>(p->rad_x_points[k]);
        p->rad_slopes[k] =
            dx == 0.0f ? 0 : ka_pal_round_to<int32_t>((y[k + 1] - y[k]) / dx * 256.0f, INT32_MIN, INT32_MAX);
    }
}

uint32_t level(int32_t v, float scale, uint32_t hi)
{
    const float x = static_cast<float>(v) / 32768.0f;
    return ka_pal_round_to<uint32_t>(x * x * scale, 0u, hi);
}

uint32_t radial_level(uint32_t power_squared, uint32_t level, int32_t hi)
{
    return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(power_squared * level + 1u), 0, hi));
}

} // namespace

int32_t ka_pal_compute_vyr_vcud(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_vcud_input *tuning,
                                const ka_pal_luma_coefs_input *luma, const ka_pal_wb_gains_input *wb,
                                const ka_pal_shading_poly_vcud_input *shading, const ka_pal_ccm_gains_input *ccm,
                                const ka_pal_nr_setting_input *strength, void *output)
{
    if (output == nullptr || tuning == nullptr || luma == nullptr || wb == nullptr || ccm == nullptr)
    {
        return output == nullptr ? -1 : 0;
    }
    auto *p = static_cast<ka_pal_vyr_vcud_params *>(output);
    p->bypass = run_kernel != nullptr && run_kernel->enable == 0 ? 1u : static_cast<uint32_t>(tuning->bypass);
    p->const_592 = 0;
    float s = std::clamp(static_cast<float>(tuning->hf_chroma_power) / 32768.0f, 0.0f, 1.0f);
    int32_t black = tuning->lcs_th_for_black, white = tuning->lcs_th_for_white;
    if (strength != nullptr && strength->level >= 1)
    {
        const int32_t t = strength->strength;
        s = std::clamp(static_cast<float>(tuning->hf_chroma_power) / 32768.0f + static_cast<float>(t) / 128.0f, 0.0f,
                       1.0f);
        if (t < 0)
        {
            black = std::clamp(2 * t + black, 0, 255);
            white = std::clamp(2 * t + white, 0, 255);
        }
    }
    float noise[9];
    const float m = ka_pal_yuv_noise_matrix(*luma, *wb, ccm->ccm_gains, noise);
    const float k = m == 0.0f ? 1.0f : 1.0f / m;
    for (int i = 0; i < 9; ++i)
    {
        p->noise_matrix[i] = ka_pal_round_to<int32_t>(127.0f * k * noise[i], INT32_MIN, INT32_MAX);
    }
    copy_words(p->cu_lcs_x_points, tuning->cu_lcs_x_points);
    copy_words(p->cu_lcs_y_points, tuning->cu_lcs_y_points);
    copy_words(p->cu_lcs_slopes, tuning->cu_lcs_slopes);
    copy_words(p->cu_noise_x_points, tuning->cu_noise_x_points);
    copy_words(p->cu_noise_y_points, tuning->cu_noise_y_points);
    copy_words(p->cu_noise_slopes, tuning->cu_noise_slopes);
    std::copy(std::begin(curve_a), std::end(curve_a), p->curve_a);
    std::copy(std::begin(curve_b), std::end(curve_b), p->curve_b);
    std::copy(std::begin(curve_c), std::end(curve_c), p->curve_c);
    gaussian(tuning->spatial_sigma, s, p->gauss_weights);

    if (tuning->rad_enable != 0 && run_kernel != nullptr && run_kernel->resolution_history != nullptr)
    {
        p->rad_enable = static_cast<uint32_t>(tuning->rad_enable);
        if (shading == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: VCUD: lens shading analysis results not found!");
            return 0;
        }
        radial_curve(*run_kernel->resolution_history, *shading, p);
    }
    else
    {
        no_radial_curve(p);
    }
    p->const_560 = 1;
    const int32_t whites[3] = {tuning->noise_white_hf_c_y, tuning->noise_white_hf_c_u, tuning->noise_white_hf_c_v};
    const auto power = static_cast<uint32_t>(tuning->rad_noise_power_hf_chroma);
    for (int i = 0; i < 3; ++i)
    {
        p->noise_white[i] = level(whites[i], m, 1023);
        p->rad_noise_white[i] = radial_level(power * power, p->noise_white[i], 1023);
    }
    p->const_576 = 0;
    p->noise_black_y = level(tuning->noise_black_hf_c_y, 1.0f, 255);
    p->rad_noise_black_y = radial_level(power * power, p->noise_black_y, 255);
    p->const_636 = 0;
    p->const_584 = p->const_588 = 1;
    std::copy(std::begin(curve_d), std::end(curve_d), p->curve_d);
    std::copy(std::begin(curve_p), std::end(curve_p), p->curve_p);
    std::copy(std::begin(curve_n), std::end(curve_n), p->curve_n);
    p->const_12 = 3;
    p->const_4 = p->const_8 = 0;
    p->lcs_th_for_black = static_cast<uint32_t>(black);
    p->lcs_th_for_white = static_cast<uint32_t>(white);
    return 0;
}

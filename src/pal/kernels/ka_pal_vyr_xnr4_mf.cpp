// The medium-frequency part of the XNR4 records: noise levels, Gaussians, strength-adjusted powers, the noise
// matrix and the radial gain table of the shared XNR4 computation, with the fixed tables.
#include "pal/kernels/ka_pal_vyr_xnr4.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_legacy_nr_internals.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t const_480[6] = {895, 2940, 4209, 5729, 15691, 3342};
constexpr int32_t weight_curve_y[16] = {32, 32, 32, 31, 30, 29, 26, 23, 18, 14, 11, 8, 6, 4, 3, 2};
constexpr int32_t weight_curve_slope[16] = {0,     0,    -16384, -8192, -4096, -6144, -3072, -2560,
                                            -1024, -384, -192,   -64,   -32,   -8,    -4,    -2};
constexpr int32_t weight_curve_x[16] = {64, 65, 66, 68, 72, 80, 96, 128, 192, 320, 576, 1088, 2112, 4160, 8256, 16448};

constexpr float q = 1.0f / 32767.0f;

uint32_t level(int32_t w, float scale, uint32_t hi)
{
    const float v = static_cast<float>(w) * q;
    return ka_pal_round_to<uint32_t>(v * v * scale, 0u, hi);
}

uint32_t power(int32_t w, float s)
{
    return ka_pal_round_to<uint32_t>(std::clamp(static_cast<float>(w) / 32768.0f + s, 0.0f, 1.0f) * 32767.0f, 0u,
                                     32767u);
}

} // namespace

void ka_pal_xnr4_strength_mf(float strength, const ka_pal_vyr_xnr4_m_input &mf, ka_pal_xnr4_powers *out)
{
    out->mf_luma = power(mf.mf_luma_power, strength);
    out->rad_mf_luma = power(mf.rad_mf_luma_power, strength);
    out->mf_chroma = power(mf.mf_chroma_power, strength);
    out->rad_mf_chroma = power(mf.rad_mf_chroma_power, strength);
}

void ka_pal_xnr4_strength_mh(float strength, const ka_pal_vyr_xnr4_m_input &mf, const ka_pal_vyr_xnr4_mh_input &hf,
                             ka_pal_xnr4_powers *out)
{
    ka_pal_xnr4_strength_mf(strength, mf, out);
    out->hf_luma = power(hf.hf_luma_power, strength);
    out->hf_chroma = std::clamp(static_cast<float>(hf.hf_chroma_power) / 32768.0f + strength, 0.0f, 1.0f);
}

ka_pal_vyr_xnr4_state ka_pal_vyr_xnr4_mf(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *wb,
                                         const ka_pal_shading_poly_xnr4_input *shading,
                                         const ka_pal_vyr_xnr4_m_input &tuning, const ka_pal_luma_coefs_input *luma,
                                         const ka_pal_ccm_gains_input *ccm, const ka_pal_nr_setting_input *strength,
                                         bool clamped, ka_pal_vyr_xnr4_mf_part *out)
{
    ka_pal_vyr_xnr4_state state;
    state.forced = tuning.bypass != 0;
    int32_t t = 0;
    // A disabled kernel, or a noise-reduction setting of level 0, turns every stage off at the lowest strength.
    if ((run_kernel != nullptr && run_kernel->enable == 0) || (strength != nullptr && strength->level == 0))
    {
        state.forced = true;
        t = -128;
    }
    else if (strength != nullptr)
    {
        t = static_cast<int8_t>(strength->strength & 0xFF);
    }
    state.strength = static_cast<float>(t) / 128.0f;

    const bool radial = tuning.rad_enable != 0 && run_kernel != nullptr && run_kernel->resolution_history != nullptr;
    // The shared computation's words; those it does not reach (after a refused radial model) stay 0.
    ka_pal_xnr4_common common{};
    ka_pal_compute_vyr_xnr4(radial, radial ? run_kernel->resolution_history : nullptr, shading, tuning, luma, wb,
                            ccm != nullptr ? ccm->ccm_gains : nullptr, &common);
    const float r2 = radial ? common.r2 : 1.0f;
    state.noise_max = common.noise_max;
    state.poly_at_max = common.poly_at_max;
    state.rad_comp_chroma = common.rad_comp_chroma;
    const float rad_comp_luma = common.rad_comp_luma;

    out->bypass_mf_y = tuning.bypass_mf_y != 0 || state.forced ? 1 : 0;
    out->bypass_mf_c = tuning.bypass_mf_c != 0 || state.forced ? 1 : 0;
    const int32_t white[5] = {tuning.noise_white_mf_y_y, tuning.noise_white_mf_y_s, tuning.noise_white_mf_c_y,
                              tuning.noise_white_mf_c_u, tuning.noise_white_mf_c_v};
    for (int k = 0; k < 5; ++k)
    {
        out->noise_white_mf[k] = level(white[k], state.noise_max, 32767);
        out->rad_noise_white_mf[k] = ka_pal_round_to<uint32_t>(
            static_cast<float>(out->noise_white_mf[k]) * (k < 2 ? rad_comp_luma : state.rad_comp_chroma), 0u, 32767u);
    }
    const int32_t black[4] = {tuning.noise_black_mf_y_y, tuning.noise_black_mf_c_y, tuning.noise_black_mf_c_u,
                              tuning.noise_black_mf_c_v};
    for (int k = 0; k < 4; ++k)
    {
        out->noise_black_mf[k] = level(black[k], 1.0f, clamped ? 32767u : UINT32_MAX);
        out->rad_noise_black_mf[k] =
            ka_pal_round_to<uint32_t>(static_cast<float>(out->noise_black_mf[k]) * state.rad_comp_chroma, 0u, 32767u);
    }
    out->const_80 = out->const_84 = 100;
    std::copy(std::begin(common.gauss_mf_y), std::end(common.gauss_mf_y), out->gauss_mf_y);
    std::copy(std::begin(common.gauss_mf_c), std::end(common.gauss_mf_c), out->gauss_mf_c);
    std::copy(std::begin(const_480), std::end(const_480), out->const_480);
    out->const_504 = 257;
    ka_pal_xnr4_powers powers;
    ka_pal_xnr4_strength_mf(state.strength, tuning, &powers);
    const uint32_t l = powers.mf_luma;
    const uint32_t c = powers.mf_chroma;
    out->mf_luma_power = l;
    out->mf_chroma_power = c;
    const int32_t luma_delta = static_cast<int32_t>(powers.rad_mf_luma) - static_cast<int32_t>(l);
    const int32_t chroma_delta = static_cast<int32_t>(powers.rad_mf_chroma) - static_cast<int32_t>(c);
    out->rad_mf_luma_delta = clamped ? std::clamp(luma_delta, -32767, 32767) : luma_delta;
    out->rad_mf_chroma_delta = clamped ? std::clamp(chroma_delta, -32767, 32767) : chroma_delta;
    constexpr uint32_t matrix_entries[5] = {0, 3, 4, 6, 8};
    for (int k = 0; k < 5; ++k)
    {
        const int32_t n = common.noise_matrix[matrix_entries[k]];
        out->noise_matrix[k] = clamped ? std::clamp(n, -2047, 2048) : n;
    }
    const ka_isp_vyr_resolution_info *h = radial ? run_kernel->resolution_history : nullptr;
    const int32_t cx = h != nullptr ? (h->input_width >> 1) * tuning.rad_enable : 0;
    const int32_t cy = h != nullptr ? (h->input_height >> 1) * tuning.rad_enable : 0;
    out->rad_center_x = clamped ? std::clamp(cx, -16384, 16384) : cx;
    out->rad_center_y = clamped ? std::clamp(cy, -16384, 16384) : cy;
    const uint32_t shift =
        ka_pal_clamp_to_field<uint32_t>(std::ceil(std::log2(r2 / 4096.0f / 127.0f)), 0u, clamped ? 23u : 255u);
    out->rad_shift = shift;
    std::copy(std::begin(common.rad_gain_lut), std::end(common.rad_gain_lut), out->rad_gain_lut);
    out->inv_sqrt_lut[0] = 255;
    for (uint32_t i = 1; i < 64; ++i)
    {
        out->inv_sqrt_lut[i] =
            std::min(255u, ka_pal_round_to<uint32_t>(256.0f / std::sqrt(static_cast<float>(i)), 0u, 255u));
    }
    out->const_1324 = 11;
    out->const_1328 = 15;
    std::copy(std::begin(weight_curve_y), std::end(weight_curve_y), out->weight_curve_y);
    std::copy(std::begin(weight_curve_slope), std::end(weight_curve_slope), out->weight_curve_slope);
    std::copy(std::begin(weight_curve_x), std::end(weight_curve_x), out->weight_curve_x);
    out->const_1524 = 32767;
    return state;
}

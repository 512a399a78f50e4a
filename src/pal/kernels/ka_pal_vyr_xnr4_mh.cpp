// The XNR4 medium- and high-frequency kernel: the medium-frequency part unclamped, then the high-frequency
// chroma stage with its local-contrast curve and the luma blend curve.
#include "pal/kernels/ka_pal_vyr_xnr4.h"

#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_legacy_nr_internals.h"

#include <algorithm>
#include <cmath>

namespace
{

// Fills one parameter record in a single pass over the tuning. The medium-frequency step runs
// first, because the state it returns (strength, forced flag, noise and shading factors) feeds the
// high-frequency words. Squared noise levels come from level, and the luma curve with its
// threshold range from blend. The 0/1 factors e and e_y zero the contrast-curve thresholds and the
// luma power when their path is bypassed.
constexpr uint32_t blend_curve[64] = {
    0,     79,    177,   315,   491,   705,   958,   1247,  1573,  1935,  2331,  2761,  3224,  3719,  4244,  4799,
    5381,  5990,  6624,  7281,  7961,  8660,  9379,  10114, 10864, 11628, 12403, 13187, 13979, 14778, 15580, 16384,
    17187, 17989, 18788, 19580, 20364, 21139, 21903, 22653, 23388, 24107, 24806, 25486, 26143, 26777, 27386, 27968,
    28523, 29048, 29543, 30006, 30436, 30832, 31194, 31520, 31809, 32062, 32276, 32452, 32590, 32688, 32747, 32767};

constexpr float q = 1.0f / 32767.0f;

uint32_t level(int32_t w, float scale, uint32_t hi)
{
    const float v = static_cast<float>(w) * q;
    return ka_pal_round_to<uint32_t>(v * v * scale, 0u, hi);
}

void blend(int32_t th, int32_t width, ka_pal_vyr_xnr4_mh_params *p)
{
    // Smallest power-of-two step whose 63 intervals cover the width: 504 / 63 = 8 gives shift 3,
    // while 505 already needs 4. Set before the early return, so both paths write it.
    p->blend_shift = ka_pal_clamp_to_field<uint32_t>(std::ceil(std::log2(static_cast<float>(width) / 63.0f)), 0u, 16u);
    if (th <= 0 || th >= 32767)
    {
        // A threshold at either end of the range needs no transition, so the table is flat.
        std::fill(std::begin(p->blend_lut), std::end(p->blend_lut), th <= 0 ? 0u : 32767u);
        p->blend_start = 0;
        p->blend_end = 64;
        return;
    }
    std::copy(std::begin(blend_curve), std::end(blend_curve), p->blend_lut);
    const int64_t step = int64_t{1} << p->blend_shift;
    const auto at = [&](int64_t v) { return std::clamp<int64_t>(v, 0, 32767); };
    // The curve spans 31 steps below the threshold and about 32 above it. With th = 1000 and step
    // 8 it starts at 752 and ends at max(1257, 1263) = 1263; the first operand is the larger one
    // only at step 1.
    p->blend_start = static_cast<uint32_t>(at(th - 31 * step));
    p->blend_end =
        static_cast<uint32_t>(std::min<int64_t>(32767, std::max(at(th + 32 * step) + 1, at(th + 33 * step) - 1)));
}

} // namespace

int32_t ka_pal_compute_vyr_xnr4_mh(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_wb_gains_input *wb,
                                   const ka_pal_shading_poly_xnr4_input *shading, const ka_pal_vyr_xnr4_m_input *tuning,
                                   const ka_pal_vyr_xnr4_mh_input *hf, const ka_pal_luma_coefs_input *luma,
                                   const ka_pal_ccm_gains_input *ccm, const ka_pal_nr_setting_input *strength,
                                   void *output)
{
    if (output == nullptr || tuning == nullptr || hf == nullptr)
    {
        // Only a null output is an error; without tuning the call succeeds and leaves the output
        // untouched.
        return output == nullptr ? -1 : 0;
    }
    auto *p = static_cast<ka_pal_vyr_xnr4_mh_params *>(output);
    const ka_pal_vyr_xnr4_state s =
        ka_pal_vyr_xnr4_mf(run_kernel, wb, shading, *tuning, luma, ccm, strength, false, &p->mf);
    const int32_t e = hf->bypass_hf_c != 0 || s.forced ? 0 : 1;
    const int32_t e_y = hf->bypass_hf_y != 0 || s.forced ? 0 : 1;
    p->bypass_hf_c = 1 - static_cast<uint32_t>(e);
    // The high-frequency compensations follow this call's shading and tuning, like the medium-frequency ones.
    const float kc_root = static_cast<float>(hf->rad_noise_compensation_hf_chroma) / 32768.0f * s.poly_at_max;
    // Squared because the noise levels it multiplies are themselves squares; the luma factor k_l
    // stays linear.
    const float k_c = kc_root * kc_root;
    const float k_l = static_cast<float>(hf->rad_hf_luma_power) / 32768.0f * s.poly_at_max;
    const int32_t white[3] = {hf->noise_white_hf_c_y, hf->noise_white_hf_c_u, hf->noise_white_hf_c_v};
    const int32_t black[3] = {hf->noise_black_hf_c_y, hf->noise_black_hf_c_u, hf->noise_black_hf_c_v};
    for (int k = 0; k < 3; ++k)
    {
        p->noise_white_hf[k] = level(white[k], s.noise_max, 32767);
        p->rad_noise_white_hf[k] =
            ka_pal_round_to<uint32_t>(static_cast<float>(p->noise_white_hf[k]) * k_c, 0u, 32767u);
        // Not held to 15 bits like the white level; only its radial product below is.
        p->noise_black_hf[k] = level(black[k], 1.0f, UINT32_MAX);
        p->rad_noise_black_hf[k] =
            ka_pal_round_to<uint32_t>(static_cast<float>(p->noise_black_hf[k]) * s.rad_comp_chroma, 0u, 32767u);
    }
    ka_pal_xnr4_spatial_kernel(hf->spatial_sigma_hf_c, p->gauss_hf_c, 0);
    p->const_1776 = 100;
    p->lcs_black = static_cast<uint32_t>(hf->lcs_th_for_black * e);
    p->lcs_range = (hf->lcs_th_for_white - hf->lcs_th_for_black) * e;
    p->rad_lcs_black_delta = (hf->rad_lcs_th_for_black - hf->lcs_th_for_black) * e;
    // Uses lcs_range from above, so that must be set first. Black 100, white 500, radial black 150
    // and radial white 700 give range 400 and deltas 50 and 150.
    p->rad_lcs_range_delta =
        std::clamp((hf->rad_lcs_th_for_white - hf->rad_lcs_th_for_black - p->lcs_range) * e, -32767, 32767);
    p->xcu_lcs_exp = static_cast<uint32_t>(hf->xcu_lcs_exp);
    p->xcu_lcs_slp_a_res = static_cast<uint32_t>(hf->xcu_lcs_slp_a_res);
    std::copy(hf->xcu_lcs_offset, hf->xcu_lcs_offset + 32, p->xcu_lcs_offset);
    std::copy(hf->xcu_lcs_slope, hf->xcu_lcs_slope + 32, p->xcu_lcs_slope);
    std::copy(hf->xcu_lcs_x, hf->xcu_lcs_x + 33, p->xcu_lcs_x);
    blend(hf->st_hf_luma_blend_th, hf->st_hf_luma_blend_width, p);
    ka_pal_xnr4_powers powers;
    ka_pal_xnr4_strength_mh(s.strength, *tuning, *hf, &powers);
    p->hf_luma_power = powers.hf_luma * static_cast<uint32_t>(e_y);
    // Derived from the already gated power, so a luma bypass zeroes this word too.
    p->rad_hf_luma_power = ka_pal_round_to<uint32_t>(static_cast<float>(p->hf_luma_power) * k_l, 0u, 32767u);
    // A power of 1.0 would scale to 32768, one past the 15-bit maximum, hence the cap.
    p->hf_chroma_power = ka_pal_trunc_to<uint32_t>(std::min(32767.0f, powers.hf_chroma * 32768.0f), 0u, 32767u);
    return 0;
}

// mrc_1_0: the motion-search and merge block. Search ranges, four motion-bias tables shaped by one profile, the
// motion-magnitude ramp, a radial table centred on the cropped image's optical centre, the noise-model tables and
// the SAD and alignment limits, one of them attenuated by the scene-change result. Every word is written on every
// call and held to its field's range.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The entry function fills one record of 32-bit words from the tuning, mostly by clamping a field
// and storing it. Three parts need arithmetic and go through helpers: the bias tables, the radial
// table with its centre and shift, and the alignment confidence, which a scene-change result may
// lower. The run kernel overrides the tuning's bit depths and supplies the frame geometry; nothing
// is kept between calls. A null output gives -1, while null tuning writes the default record and
// returns 0.
struct ka_pal_mrc_1_0_params
{
    int32_t bypass;
    int32_t out_bpp_mode;
    int32_t search_range_y_half;
    int32_t search_range_x_half;
    int32_t search_range_y_even;
    int32_t search_range_x_even;
    int32_t SAD_chroma_weight;
    int32_t std_thr_flat;
    int32_t std_thr_info;
    int32_t alpha_confidence;
    int32_t bias_lut[4][18]; // center, neighbor, full-resolution center, full-resolution neighbor
    int32_t motion_magnitude_low;
    int32_t motion_magnitude_slope;
    int32_t motion_magnitude_platau;
    int32_t rad_shift;
    int32_t center_y;
    int32_t center_x;
    int32_t radial_lut[128];
    int32_t nm_Y_xcu[128];
    int32_t nm_C_xcu[128];
    int32_t nm_log_est[4]; // Y min, Y max, C min, C max
    int32_t nm_lut_frac;
    int32_t nm_idx_frac;
    int32_t nm_pow[64];
    int32_t nm_pow_frac;
    int32_t nm_shift_num;
    int32_t nm_Y_alpha;
    int32_t nm_C_alpha;
    int32_t co_var_thres;
    int32_t co_var_gain;
    int32_t alignment_control;
    int32_t alignment_confidence_control;
    int32_t normed_sad[4]; // min, max, min chroma, max chroma
    int32_t input_bpp_mode;
    int32_t output_bpp_mode;
};
// The record is written through a void pointer, so its layout is fixed by word position. A field
// added, removed or resized moves the words after it, and these checks then stop the build.
static_assert(sizeof(ka_pal_mrc_1_0_params) == 2224);
static_assert(offsetof(ka_pal_mrc_1_0_params, radial_lut) == 352);
static_assert(offsetof(ka_pal_mrc_1_0_params, nm_pow) == 1912);
static_assert(offsetof(ka_pal_mrc_1_0_params, input_bpp_mode) == 2216);

// The profile never rises and ends in 0, so each scaled table never rises either and its last
// entry is 0 for any bias.
constexpr int32_t bias_profile[18] = {255, 255, 255, 255, 255, 252, 228, 187, 138,
                                      115, 115, 115, 115, 93,  56,  31,  15,  0};

// Any depth other than 8 or 10 gets code 2, so 12 and 0 give the same result.
int32_t bpp_code(int32_t bits)
{
    return bits == 8 ? 0 : bits == 10 ? 1 : 2;
}

void bias_table(int32_t bias, int32_t table[18])
{
    // The tuning range is 0..255; a negative bias has no square root and gives the all-zero table.
    const float v = std::sqrt(static_cast<float>(std::max(bias, 0) * 0.00390625));
    for (int k = 0; k < 18; ++k)
    {
        // The bias acts through its square root: 64 gives v = 0.5 and turns 252 into 126. Above
        // 256 the factor passes 1 and the upper limit takes over, as with 1024, where v = 2 and
        // 138 becomes 255.
        table[k] = ka_pal_round_to<int32_t>(static_cast<float>(bias_profile[k]) * v, 0, 255);
    }
}

void radial(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_mrc_1_0_input &t, ka_pal_mrc_1_0_params *p)
{
    // Without a resolution history there is no geometry to work from, so fixed values and a zero
    // table are written and the scale is never asked for.
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
    {
        p->rad_shift = 6;
        p->center_y = 100;
        p->center_x = 100;
        std::fill_n(p->radial_lut, 128, 0);
        return;
    }
    const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
    float scale[3];
    ka_pal_block_utils::calc_scale_factors(run_kernel, scale);
    // The centre of the uncropped input is moved to the crop's origin and then scaled to output
    // pixels. An input width of 4000 with a left crop of 100 gives 1900, and a scale of 0.5 puts
    // the centre at 950.
    const int64_t half_x = int64_t{h.input_width >> 1} - h.input_crop.left;
    const int64_t half_y = int64_t{h.input_height >> 1} - h.input_crop.top;
    // An empty crop makes the scale infinite: the centre then takes an end of the integer range.
    const int64_t cx = ka_pal_round_to<int32_t>(static_cast<float>(half_x) * scale[0], INT32_MIN, INT32_MAX);
    const int64_t cy = ka_pal_round_to<int32_t>(static_cast<float>(half_y) * scale[1], INT32_MIN, INT32_MAX);
    // Only the stored centre is limited to its field. The distances below use the unlimited one,
    // so the radius still follows a centre far outside the frame.
    p->center_x = static_cast<int32_t>(std::clamp<int64_t>(cx, -8192, 8191));
    p->center_y = static_cast<int32_t>(std::clamp<int64_t>(cy, -8192, 8191));
    // The larger side on each axis leads to the farthest corner. For a 1920 x 1080 output centred
    // at 960, 540 the squared distance is 1213200, which makes m 4739.06 and, from log2(m / 128 -
    // 1) = 5.17, a shift of 5.
    const float hx = static_cast<float>(std::max(cx, h.output_width - cx));
    const float hy = static_cast<float>(std::max(cy, h.output_height - cy));
    const float d = std::hypot(hx, hy);
    const float m = std::max((d * 0.0625f) * (d * 0.0625f), 1.0f);
    const float l = std::log(m * 0.0078125f - 1.0f) / std::log(2.0f);
    int32_t shift = 0;
    // When m is 128 or less the logarithm's argument is zero or negative and the result is not
    // finite; the shift then stays 0.
    if (std::isfinite(l))
    {
        shift = ka_pal_trunc_to<int32_t>(std::max(std::floor(l), 0.0f) + 0.5f, 0, 32767);
    }
    p->rad_shift = std::min(shift, 10);
    // The table uses the shift before its field's limit.
    const float g = static_cast<float>(t.radial_gain) / 32767.0f;
    // The cap keeps the power of two inside the range of a float.
    const float scale_shift = std::ldexp(1.0f, std::min(shift, 127));
    for (int32_t i = 0; i < 128; ++i)
    {
        // The gain falls linearly with the index, and its floor of 1/16 matches the field:
        // -log2(1/16) is 4, and 4 x 8191.75 is 32767. A gain of 1 gives entry 0, and a gain of 0.5
        // gives 8192.
        const float v = std::max(1.0f - scale_shift * static_cast<float>(i) * g / m, 0.0625f);
        p->radial_lut[i] = ka_pal_trunc_to<int32_t>(std::log(v) / std::log(2.0f) * -8191.75f + 0.5f, 0, 32767);
    }
}

// The scene-change attenuation of the alignment confidence.
int32_t attenuated(int32_t confidence, const ka_pal_mrc_scd_input *scd, const void *result)
{
    if (scd == nullptr || scd->use_scd == 0 || result == nullptr)
    {
        return confidence;
    }
    float s[2];
    // The result arrives untyped and must hold at least two floats; copying the bytes makes no
    // demand on its alignment.
    std::memcpy(s, result, sizeof s);
    const float thr = static_cast<float>(scd->scd_alignment_confidence_threshold) / 1000.0f;
    const float att = static_cast<float>(scd->scd_alignemnt_confidence_attenuation) / 1000.0f;
    // Both scores must lie below the threshold, and a NaN in either fails the comparisons and
    // leaves the confidence as it was. The test for a positive threshold also protects the
    // division.
    if (s[0] >= 0.0f && s[0] <= 1.0f && thr > s[1] && thr > s[0] && thr > 0.0f)
    {
        // The factor runs from the attenuation at score 0 up to 1 at the threshold. With threshold
        // 0.5, attenuation 0.2 and score 0.25 it is 0.5 x 0.8 + 0.2 = 0.6, so a confidence of 200
        // becomes 120.
        return ka_pal_round_to<int32_t>((s[0] / thr * (1.0f - att) + att) * static_cast<float>(confidence), INT32_MIN,
                                        INT32_MAX);
    }
    return confidence;
}

} // namespace

int32_t ka_pal_compute_mrc_1_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_table_input *,
                               const ka_pal_mrc_1_0_input *tuning, const ka_pal_pme_1_0_input *,
                               const ka_pal_mrc_scd_input *scd, void *scene_change, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *p = static_cast<ka_pal_mrc_1_0_params *>(output);
    if (tuning == nullptr)
    {
        ka_pal_set_output_defaults_mrc_1_0(p);
        return 0;
    }
    const ka_pal_mrc_1_0_input &t = *tuning;
    p->bypass = 0;
    p->input_bpp_mode = bpp_code(t.input_bpp);
    p->output_bpp_mode = bpp_code(t.output_bpp);
    // A positive depth in the run kernel wins over the tuning; zero or a negative one leaves the
    // tuning's code in place.
    if (run_kernel != nullptr && run_kernel->bpp_info.in > 0)
    {
        p->input_bpp_mode = bpp_code(run_kernel->bpp_info.in);
    }
    if (run_kernel != nullptr && run_kernel->bpp_info.out > 0)
    {
        p->output_bpp_mode = bpp_code(run_kernel->bpp_info.out);
    }
    // Taken after the override, so both output depth words agree.
    p->out_bpp_mode = std::clamp(p->output_bpp_mode, 0, 2);

    p->search_range_y_half = std::clamp(t.search_range_y >> 1, 0, 5);
    p->search_range_x_half = std::clamp(t.search_range_x >> 1, 0, 8);
    // Parity comes from the unclamped range, as halving drops it: a range of 7 stores half 3 and
    // even 0, while 20 stores half 5 after the limit and even 1.
    p->search_range_y_even = t.search_range_y % 2 == 0 ? 1 : 0;
    p->search_range_x_even = t.search_range_x % 2 == 0 ? 1 : 0;
    p->SAD_chroma_weight = std::clamp(t.SAD_chroma_weight, 0, 255);
    p->std_thr_flat = std::clamp(t.std_thr_flat, 0, 16383);
    p->std_thr_info = std::clamp(t.std_thr_info, 0, 16383);
    p->alpha_confidence = std::clamp(t.alpha_confidence, 0, 255);

    const int32_t biases[4] = {t.center_motion_bias, t.neighbor_motion_bias, t.full_res_center_bias,
                               t.full_res_neighbor_bias};
    for (int b = 0; b < 4; ++b)
    {
        bias_table(biases[b], p->bias_lut[b]);
    }

    p->motion_magnitude_low = std::clamp(t.motion_magnitude_low, 0, 255);
    // The slope has 8 fractional bits: a plateau of 64 over a run of 64 gives 192 x 256 / 64 =
    // 768. A zero run is caught before the division, a high end below the low one gives a negative
    // quotient that clamps to 0, and 64 bits keep the differences from overflowing.
    const int64_t rise = (256 - int64_t{t.motion_magnitude_platau}) * 256;
    const int64_t run = int64_t{t.motion_magnitude_hi} - t.motion_magnitude_low;
    p->motion_magnitude_slope = run == 0 ? 0 : static_cast<int32_t>(std::clamp<int64_t>(rise / run, 0, 65535));
    p->motion_magnitude_platau = std::clamp(t.motion_magnitude_platau, 0, 255);

    radial(run_kernel, t, p);

    for (int i = 0; i < 128; ++i)
    {
        p->nm_Y_xcu[i] = std::clamp(t.nm_Y_xcu[i], -32768, 32767);
        p->nm_C_xcu[i] = std::clamp(t.nm_C_xcu[i], -32768, 32767);
    }
    p->nm_log_est[0] = std::clamp(t.nm_Y_log_est_min, 0, 32767);
    p->nm_log_est[1] = std::clamp(t.nm_Y_log_est_max, 0, 32767);
    p->nm_log_est[2] = std::clamp(t.nm_C_log_est_min, 0, 32767);
    p->nm_log_est[3] = std::clamp(t.nm_C_log_est_max, 0, 32767);
    p->nm_lut_frac = std::clamp(t.nm_lut_frac, 1, 15);
    p->nm_idx_frac = std::clamp(t.nm_idx_frac, 1, 15);
    for (int i = 0; i < 64; ++i)
    {
        p->nm_pow[i] = std::clamp(t.nm_pow[i], -32768, 32767);
    }
    p->nm_pow_frac = std::clamp(t.nm_pow_frac, 1, 15);
    p->nm_shift_num = std::clamp(t.nm_shift_num, 0, 15);
    p->nm_Y_alpha = std::clamp(t.nm_Y_alpha, 0, 32767);
    p->nm_C_alpha = std::clamp(t.nm_C_alpha, 0, 32767);
    p->co_var_thres = std::clamp(t.co_var_thres, 0, 32767);
    p->co_var_gain = std::clamp(t.co_var_gain, 0, 32767);
    p->alignment_control = std::clamp(t.alignment_control, 0, 255);
    // Attenuation works on the raw tuning value, and the field limit is applied to its result.
    p->alignment_confidence_control = std::clamp(attenuated(t.alignment_confidence_control, scd, scene_change), 0, 255);
    p->normed_sad[0] = std::clamp(t.min_normed_sad, 0, 8191);
    p->normed_sad[1] = std::clamp(t.max_normed_sad, 0, 8191);
    p->normed_sad[2] = std::clamp(t.min_normed_sad_c, 0, 8191);
    p->normed_sad[3] = std::clamp(t.max_normed_sad_c, 0, 8191);
    return 0;
}

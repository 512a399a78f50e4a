// The shared TNR5.2 computation. Conversions follow the block: Q15 of a 0..100 control truncates and saturates at
// 32767 only, curves are evaluated in the precision their tables were tuned in.
#include "pal/kernels/ka_pal_tnr5_2x.h"

#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_thread_scratch.h"
#include "pal/ka_pal_tnr5_internals.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

// Q15 of a percentage: truncated, saturated above, not limited below.
int32_t q15(int32_t percent)
{
    // 50 gives 16384, 100 would give 32768 and is held at 32767, and -10 gives -3276.
    return ka_pal_trunc_to<int32_t>(static_cast<double>(percent) / 100.0 * 32768.0, INT32_MIN, 32767);
}

// Halves the Q15 gain, multiplies and drops 12 bits with rounding: a gain of 16384 and an alpha of
// 100 give (8192 * 100 + 2048) >> 12 = 200. The product is formed in 64 bits so that it cannot
// overflow before the clamp.
int32_t alpha_of(int32_t sad_gain, int32_t c_alpha_b)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(((int64_t{sad_gain} >> 1) * c_alpha_b + 2048) >> 12, INT32_MIN, INT32_MAX));
}

// Scales the table in place, so it must run once on a fresh copy. A strength of 0 doubles an
// entry, 50 keeps it and 100 clears it.
void strength_ramp(int32_t table[64], int32_t strength_0, int32_t strength_1)
{
    const double s0 = 2.0 - 2.0 * strength_0 / 100.0;
    const double s1 = 2.0 - 2.0 * strength_1 / 100.0;
    for (int32_t k = 0; k < 64; ++k)
    {
        // The doubled slope reaches s1 halfway through the table, and the minimum keeps the factor
        // from passing it. Strengths of 100 and 50 give s0 = 0 and s1 = 1, so entry 21 is scaled
        // by 2/3 and entries from 32 on by 1.
        const double factor = std::min(s0 + 2.0 * (k / 63.0) * (s1 - s0), s1);
        table[k] = ka_pal_trunc_to<int32_t>(factor * table[k], -32768, 32767);
    }
}

// A logistic curve that falls with k for a positive gain and crosses half scale between entries 22
// and 23, where x changes sign. A gain of 0 gives 16384 throughout.
void similarity_curve(int32_t gain, int32_t lut[64])
{
    const float g = static_cast<float>(gain);
    for (int32_t k = 0; k < 64; ++k)
    {
        const float x = static_cast<float>(k + 1) * 0.015625f - 0.36621094f;
        const float v = 32768.0f * (1.0f - 1.0f / (std::exp(-g * x) + 1.0f));
        lut[k] = ka_pal_trunc_to<int32_t>(v, INT32_MIN, 32767);
    }
}

// The centre weights; a Gaussian of no width is 1 at its centre and 0 elsewhere.
void centre_weight_curve(const ka_pal_tnr5_2x_tuning &t, int32_t lut[64])
{
    const double c = t.ns_clw_center / 100.0;
    const double s = t.ns_clw_sigma / 100.0;
    for (int32_t k = 0; k < 64; ++k)
    {
        const double x = k / 63.0;
        const double e = s != 0.0 ? std::exp(-(x - c) * (x - c) / (2.0 * s * s)) : (x == c ? 1.0 : 0.0);
        // The bias is the floor under the Gaussian, with one value below the centre and another
        // from the centre upwards. A bias of 20 leaves 6553 where the Gaussian has died away,
        // while its peak still reaches 32767.
        const double b = (c > x ? t.ns_clw_bias0 : t.ns_clw_bias1) / 100.0;
        lut[k] = ka_pal_trunc_to<int32_t>((e * (1.0 - b) + b) * 32768.0, INT32_MIN, 32767);
    }
}

// A logistic curve over k / 63 that rises around nsw_sigma for a positive nsw_gain, lifted by the
// bias and scaled by ns_gain. An ns_gain of 100 puts the upper limit at 16 * 2048 = 32768,
// saturated to 32767.
void suppression_curve(const ka_pal_tnr5_2x_tuning &t, int32_t lut[64])
{
    const double g = t.nsw_gain / 100.0 * 128.0;
    const double m = t.nsw_sigma / 100.0;
    const double b = t.nsw_bias / 100.0;
    const double n = t.ns_gain / 100.0 * 16.0;
    for (int32_t k = 0; k < 64; ++k)
    {
        const double v = ((1.0 - 1.0 / (std::exp((k / 63.0 - m) * g) + 1.0)) * (1.0 - b) + b) * n * 2048.0;
        lut[k] = ka_pal_trunc_to<int32_t>(v, INT32_MIN, 32767);
    }
}

} // namespace

void ka_pal_tnr5_2x_radial(const ka_pal_shading_table_input *grid, int32_t width, int32_t height, int32_t radial_gain,
                           const ka_pal_tnr5_2x_variant &variant, ka_pal_tnr5_2x_result *r)
{
    // Too large for a kernel's stack.
    ka_pal_tnr5_2x_workspace &workspace = pal::ThreadScratch<ka_pal_tnr5_2x_workspace>();
    ka_pal_tnr5_2x_radial_model model{};
    ka_pal_compute_tnr5_2x(&model, width, height, grid, &workspace);
    const double a = model.coefficients[1];
    const double b = model.coefficients[2];

    const int32_t hw = width / 2 >= 0 ? width / 2 : 0;
    const int32_t hh = height / 2 >= 0 ? height / 2 : 0;
    // Distance in pixels from the centre to a corner; 1920 x 1080 gives hypot(960, 540), rounded
    // to 1101.
    const double corner = ka_pal_round(std::hypot(static_cast<double>(hw), static_cast<double>(hh)));
    if (variant.truncated_centre)
    {
        // The centre is in units of 16 pixels. A half height of 540 is 33.75 units: 33 here, 34 in
        // the rounding branch.
        r->radial_x_center = static_cast<uint32_t>(std::clamp(hw / 16, 0, 32767));
        r->radial_y_center = static_cast<uint32_t>(std::clamp(hh / 16, 0, 32767));
    }
    else
    {
        r->radial_x_center = ka_pal_round_to<uint32_t>(static_cast<float>(hw) * 0.0625f, 0u, 32767u);
        r->radial_y_center = ka_pal_round_to<uint32_t>(static_cast<float>(hh) * 0.0625f, 0u, 32767u);
    }
    const float radius = static_cast<float>(corner) * 0.0625f;
    const float q = radius * radius;
    const float excess = q / 128.0f - 1.0f;
    // The table has 128 entries spaced 2^shift apart in squared radius, so larger frames need a
    // larger shift. A corner of 1101 gives q of about 4735, an excess of about 36 and a shift of
    // 6. The test on excess keeps log2 away from zero and negative values.
    r->radial_r2_shift =
        excess > 0.0f ? ka_pal_round_to<uint32_t>(std::max(0.0f, std::ceil(std::log2(excess))), 0u, 8u) : 0u;
    std::fill(std::begin(r->radial_lut), std::end(r->radial_lut), 0u);
    if (!(q > 0.0f))
    {
        // A frame of no size has no distance to grade.
        return;
    }
    const float step = std::exp2(static_cast<float>(r->radial_r2_shift)) / q;
    const float gain = static_cast<float>(radial_gain) / 100.0f;
    for (int32_t i = 0; i < 128; ++i)
    {
        // The index runs over squared distance, so the root turns it into a fraction of the corner
        // distance. In the example above the fraction reaches 1 at entry 74, and later entries
        // repeat the corner value.
        const double t = variant.single_precision_radius ? std::sqrt(static_cast<float>(i) * step)
                                                         : std::sqrt(static_cast<double>(static_cast<float>(i) * step));
        const double d = std::min(t, 1.0) * corner;
        const double p = a * d + b * d * d;
        const float lifted = 1.0f + static_cast<float>(std::max(p, 0.0)) * gain;
        // This is log2 of the lifted gain in steps of 1/8192: a gain of 2 gives 8192, and 16 or
        // more saturates at 32767.
        const float v = -std::log(1.0f / lifted) / std::log(2.0f) * 8192.0f;
        r->radial_lut[i] = ka_pal_round_to<uint32_t>(v, 0u, 32767u);
    }
}

void ka_pal_tnr5_2x_tuned(const ka_pal_tnr5_2x_tuning &t, uint32_t enable, uint32_t count,
                          const ka_pal_tnr5_2x_variant &variant, ka_pal_tnr5_2x_result *r)
{
    const bool bypass = enable == 0 || t.bypass != 0;
    r->bypass = bypass ? 1u : 0u;
    r->spnr_static = q15(t.spnr_static);
    r->spnr_dynamic = q15(t.spnr_dynamic);
    r->sad_gain = q15(t.sad_gain);
    r->pre_sim_gain = q15(t.pre_sim_gain);

    for (int32_t n = 0; n < 4; ++n)
    {
        // Copied anew on each call because strength_ramp below multiplies the first table in
        // place.
        std::copy(t.noise_tables[n], t.noise_tables[n] + 64, r->noise_tables[n]);
        r->log_est[n] = t.log_est[n];
    }
    r->y_alpha = t.y_alpha;
    // Uses the gain already converted to Q15 above. The unclamped value is kept as well, for the
    // tnr5_22 kernel to scale its chroma table with.
    const int32_t c_alpha = alpha_of(r->sad_gain, t.c_alpha);
    r->c_alpha = std::clamp(c_alpha, 0, 32767);
    r->c_alpha_unclamped = c_alpha;
    if (variant.alpha_tables)
    {
        // The estimates index a 64-entry table in steps of 2^9.
        r->log_est[1] = std::min(r->log_est[1], 63 << 9);
        r->log_est[3] = std::min(r->log_est[3], 63 << 9);
    }

    // Scaling a strength down raises the table factor: 80 at a scale of 0.5 becomes 40, and the
    // factor goes from 0.4 to 1.2.
    const int32_t s0 =
        ka_pal_round_to<int32_t>(static_cast<float>(t.strength_0) * variant.strength_scale, -100000, 100000);
    const int32_t s1 =
        ka_pal_round_to<int32_t>(static_cast<float>(t.strength_1) * variant.strength_scale, -100000, 100000);
    strength_ramp(r->noise_tables[0], s0, s1);

    if (bypass)
    {
        std::fill(std::begin(r->tbd_sim_lut), std::end(r->tbd_sim_lut), 0);
    }
    else
    {
        similarity_curve(t.tbd_sim_gain, r->tbd_sim_lut);
    }
    r->g_mv_x = t.bypass_g_mv == 1 ? 0 : t.g_mv_x;
    r->g_mv_y = t.bypass_g_mv == 1 ? 0 : t.g_mv_y;

    const int32_t w = ka_pal_trunc_to<int32_t>(t.weight_in / 100.0 * 32768.0, 0, 32767);
    if (bypass)
    {
        r->weight_in = 32767;
        r->frame_count = std::min(count, 3u);
        r->weight_prev = 0;
    }
    else
    {
        // Frame n gives the history 1 - 1/n. With a count of 4 and w = 3276, f is 24576, weight_in
        // is 32767 - 3276 - 24576 = 4915 and weight_prev is 24576. For long histories weight_in
        // stops falling at w. A count of 0 is treated as a full history, which also avoids the
        // division.
        const int32_t f = count >= 1 ? static_cast<int32_t>((1.0 - 1.0 / count) * 32768.0) : 32767;
        r->frame_count = count >= 1 ? std::min(count, 3u) : 3u;
        r->weight_in = count <= 1 ? w : std::max(32767 - w - f, w);
        r->weight_prev = std::min(f + w, 32767) - w;
    }
    r->first_frame = variant.first_frame_zeroes && !bypass && count == 1;
    if (r->first_frame)
    {
        // Must follow the weight and spnr assignments above, which would otherwise overwrite the
        // zeroes.
        r->weight_in = r->weight_prev = r->spnr_static = r->spnr_dynamic = 0;
    }
    // Unlike first_frame this also holds under bypass, and it covers the first frame too.
    r->young_frame = variant.first_frame_zeroes && r->frame_count < 3;
    if (r->young_frame)
    {
        r->pre_sim_gain = 0;
    }

    r->bypass_ns = static_cast<uint32_t>(t.bypass_ns);
    r->ns_norm_bias = t.ns_norm_bias;
    r->ns_norm_coef = t.ns_norm_coef;
    if (t.has_noise_suppression)
    {
        // The centre weights are computed even under bypass; just the suppression weights are
        // zeroed there.
        centre_weight_curve(t, r->ns_clw_lut);
        if (bypass || t.bypass_ns == 1)
        {
            std::fill(std::begin(r->ns_weight_lut), std::end(r->ns_weight_lut), 0);
        }
        else
        {
            suppression_curve(t, r->ns_weight_lut);
        }
    }
}

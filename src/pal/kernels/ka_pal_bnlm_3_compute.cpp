// The computation shared by bnlm_3_0 and bnlm_3_2: head words, ramps, frame geometry, radial shading curves,
// noise model and transfer curves, then the clamp of every word to the block's ranges.
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_bnlm_utils_common.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_bnlm_3.h"

#include "graph/gqmz_rundesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

namespace nlm = ka_pal_bnlm_utils_common;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN passes through, which lets round_i
// detect it.
float round_f(float v)
{
    return v > 0.0f ? std::floor(v + 0.5f) : std::ceil(v - 0.5f);
}

int32_t round_i(float v)
{
    const float r = round_f(v);
    if (!std::isfinite(r))
    {
        return 0;
    }
    // The upper limit is the largest float below 2^31. INT32_MAX itself isn't representable as a
    // float; it would round up to 2^31 and overflow the cast.
    return static_cast<int32_t>(std::clamp(r, -2147483648.0f, 2147483520.0f));
}

// Writes ten words: four knots, three values, three slopes. Nothing is limited here, so callers
// must clamp the block afterwards, as ka_pal_bnlm_3_clamp does for the whole record.
void put_ramp(int32_t *block, int32_t threshold, int32_t width)
{
    uint32_t knots[4], values[3], slopes[3];
    nlm::set_ramp_curve(static_cast<uint32_t>(threshold), width, knots, values, slopes);
    for (int i = 0; i < 4; ++i)
    {
        block[i] = static_cast<int32_t>(knots[i]);
    }
    for (int i = 0; i < 3; ++i)
    {
        block[4 + i] = static_cast<int32_t>(values[i]);
        block[7 + i] = static_cast<int32_t>(slopes[i]);
    }
}

// The slope, slope_edge, var_edge and var ramps, in the order the block expects them filled, scaled by k.
void put_measure_ramps(int32_t *w, const ka_pal_bnlm_input &in, double k)
{
    auto s = [k](int32_t v) { return round_i(static_cast<float>(v * k)); };
    put_ramp(&w[47], s(in.slope_measure_thr), s(in.slope_measure_transition_width));
    put_ramp(&w[57], s(in.slope_edge_measure_thr), s(in.slope_edge_measure_transition_width));
    put_ramp(&w[77], s(in.var_edge_measure_thr), s(in.var_edge_measure_transition_width));
    put_ramp(&w[67], s(in.var_measure_thr), s(in.var_measure_transition_width));
}

// Scaled frame size, the crop origin measured from the frame centre (so usually negative), and
// s_r, the right shift that brings centre distances down to about eight bits.
struct frame_geometry
{
    int32_t width;
    int32_t height;
    int32_t x_start;
    int32_t y_start;
    int32_t s_r;
};

// Derives the geometry from the resolution history and scale factors. Without a history, the fixed
// dimensions below stand, and the shift is computed from them in the same way.
frame_geometry compute_geometry(const ka_isp_vyr_run_kernels *run_kernel)
{
    frame_geometry g{4208, 3122, -2103, -1560, 0};
    if (run_kernel != nullptr && run_kernel->resolution_history != nullptr)
    {
        const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
        float scale[3] = {1.0f, 1.0f, 1.0f};
        ka_pal_block_utils::calc_scale_factors(run_kernel, scale);
        g.width = round_i(static_cast<float>(h.input_width) * scale[0]);
        g.height = round_i(static_cast<float>(h.input_height) * scale[1]);
        // The crop's left edge relative to the centre, scaled, plus one. A 4208-wide uncropped
        // input at scale 1 gives 0 - 2104 + 1 = -2103, the same as the default.
        g.x_start = round_i(static_cast<float>(h.input_crop.left - (h.input_width >> 1)) * scale[0]) + 1;
        g.y_start = round_i(static_cast<float>(h.input_crop.top - (h.input_height >> 1)) * scale[1]) + 1;
    }
    const int32_t half = std::max(g.width >> 1, g.height >> 1);
    if (half > 0)
    {
        // Bits needed for half the longer side, less eight. For 2104 that is ceil(11.04) - 8 = 4;
        // halves up to 256 need no shift. The half > 0 test keeps zero out of the logarithm.
        const double bits = std::ceil(std::log(static_cast<double>(half)) / std::log(2.0)) - 8.0;
        g.s_r = bits > 0.0 ? std::min(static_cast<int32_t>(bits), 7) : 0;
    }
    // A shifted start of -256 squares to 65536, one more than words 22 and 23 can hold. Moving the
    // start by one shifted unit gives -255 and 65025: with s_r 4, -4090 becomes -4074.
    if ((g.x_start >> g.s_r) == -256)
    {
        g.x_start += 1 << g.s_r;
    }
    if ((g.y_start >> g.s_r) == -256)
    {
        g.y_start += 1 << g.s_r;
    }
    return g;
}

// Result of compute_hdr. c counts the active reasons to treat the frame as HDR, n is the number of
// usable exposure ratios, and high_range picks between the default and the described transfer
// curves. Ratios stay 1 when they aren't computed, so dividing by them is harmless.
struct hdr_state
{
    int32_t c;
    int32_t n;
    float ratios[4];
    bool high_range;
};

// Reads word 33 of the untyped w12 record; a null record means mode 0.
uint32_t compand_mode(const void *w12)
{
    uint32_t m = 0;
    if (w12 != nullptr)
    {
        std::memcpy(&m, static_cast<const uint8_t *>(w12) + 33 * 4, sizeof m);
    }
    return m;
}

// Counts HDR sources first, then computes ratios, then the effective bit depth. If no source is
// active, the later stages are skipped and the range stays low.
hdr_state compute_hdr(const ka_pal_bnlm_3_args &a, uint32_t mode, bool count_exposures)
{
    hdr_state h{0, 0, {1.0f, 1.0f, 1.0f, 1.0f}, false};
    h.c =
        (a.noise_model != nullptr && a.noise_model->enable != 0 && a.noise_model->adaptive_noise_model_en != 0) ? 1 : 0;
    // The caller passes count_exposures as false in LDR mode, so several exposures alone don't
    // make the frame HDR there.
    if (a.exposure != nullptr && count_exposures && a.exposure->num_of_exposures > 1)
    {
        h.c += 1;
    }
    if (a.dol != nullptr)
    {
        h.c += a.dol->enable;
    }
    if (h.c > 0 && a.exposure != nullptr)
    {
        nlm::exposure_list list{a.exposure->num_of_exposures, {}};
        for (int i = 0; i < 4; ++i)
        {
            list.values[i] = static_cast<uint32_t>(a.exposure->exposure_times[i]);
        }
        nlm::calc_ratios_to_min(&h.n, h.ratios, &list);
        // Later code indexes ratios with n - 1 and analog_gain with n, so n must stay within 0 to
        // 3.
        h.n = std::clamp(h.n, 0, 3);
        // A zero exposure time gives no ratio; it must not carry a non-finite value into the integer thresholds.
        for (float &r : h.ratios)
        {
            r = std::isfinite(r) && r > 0.0f ? r : 1.0f;
        }
    }
    float d = 0.0f;
    if (h.c > 0 && a.w6 != nullptr)
    {
        uint16_t depth = 0;
        std::memcpy(&depth, static_cast<const uint8_t *>(a.w6) + 16, sizeof depth);
        d = static_cast<float>(depth);
        if (h.n > 0)
        {
            float factor = 1.0f;
            if (a.w12 != nullptr)
            {
                std::memcpy(&factor, static_cast<const uint8_t *>(a.w12) + 34 * 4, sizeof factor);
            }
            float gain = h.ratios[h.n - 1];
            if (mode != 1 && a.exposure != nullptr && a.exposure->analog_gain[0] > 0.0f)
            {
                // Outside mode 1 the ratio is also weighted by the factor from w12 and by the
                // analog gain relative to the first exposure.
                gain = factor * h.ratios[h.n - 1] * a.exposure->analog_gain[h.n] / a.exposure->analog_gain[0];
            }
            // A non-positive or non-finite gain carries no range information: the bit depth stands.
            if (std::isfinite(gain) && gain > 0.0f)
            {
                // Each doubling of the gain adds one bit: depth 12 with a gain of 16 gives 12 + 4
                // = 16, which passes the limit of 15 below.
                d = std::log(gain) / std::log(2.0f) + d;
            }
        }
    }
    h.high_range = d > 15.0f;
    return h;
}

// For each channel, a radial polynomial is fitted to the shading tables, scaled by radial power
// and white balance, sampled at 256 squared radii and reduced to six knots. Each result takes 16
// words, starting at word 97.
void put_radial_curves(int32_t *w, const ka_pal_bnlm_3_args &a, const frame_geometry &g, bool high, bool bayer,
                       int32_t radial_power, bool single_precision_offset)
{
    // Zero coefficients stand when there is no shading input; on Bayer data, white balance can
    // still raise the constant term.
    double poly[4][5] = {};
    if (a.shading != nullptr)
    {
        nlm::fit_lsc_radial_polynomials(g.width, g.height, reinterpret_cast<const nlm::lsc_tables *>(a.shading), poly);
    }
    for (auto &channel : poly)
    {
        for (double &c : channel)
        {
            // A radial_power of 64 leaves the fit unchanged.
            c *= radial_power / 64.0;
        }
    }
    if (a.wb_gains != nullptr && bayer)
    {
        const float gains[4] = {a.wb_gains->gr, a.wb_gains->r, a.wb_gains->b, a.wb_gains->gb};
        for (int ch = 0; ch < 4; ++ch)
        {
            const double gain = gains[ch];
            for (int i = 1; i < 5; ++i)
            {
                poly[ch][i] *= gain;
            }
            // The polynomial holds a gain minus one, so applying g gives g * (1 + p) - 1. The
            // higher terms are just multiplied, while the constant also gains g - 1: with g = 2,
            // 0.1 becomes 1.2. Both forms are algebraically equal and differ in rounding, which
            // the flag selects for each variant.
            poly[ch][0] = single_precision_offset ? gain * poly[ch][0] + static_cast<double>(gains[ch] - 1.0f)
                                                  : (gain * poly[ch][0] + gain) - 1.0;
        }
    }
    // Block order: Bayer gb, b, r, gr; on Y gr, r, b, gb (channels indexed gr, r, b, gb).
    static constexpr int bayer_order[4] = {3, 2, 1, 0};
    static constexpr int y_order[4] = {0, 1, 2, 3};
    for (int block = 0; block < 4; ++block)
    {
        const int ch = bayer ? bayer_order[block] : y_order[block];
        double samples[256];
        for (int i = 0; i < 256; ++i)
        {
            // Samples are evenly spaced in squared radius, 512 shifted units apart. At the largest
            // s_r, 7, the last sample is 255 << 23 = 2139095040, which still fits a signed 32-bit
            // value; a larger shift would not.
            const int32_t r2 = static_cast<int32_t>(static_cast<uint32_t>(i) << (2 * g.s_r + 9));
            const double s = nlm::eval_lsc_radial_gain(poly[ch], r2, high ? 1 : 0);
            // Gains below 1.0 or a non-finite table give no usable root: such a sample holds no shading.
            samples[i] = std::isfinite(s) ? s : 0.0;
        }
        uint32_t knots[6] = {}, values[6] = {}, slopes[6] = {};
        nlm::fit_pwl_curve(samples, 256, 1, 6, knots, values, slopes, 4, 10);
        int32_t *out = &w[97 + 16 * block];
        for (int i = 0; i < 6; ++i)
        {
            out[i] = static_cast<int32_t>(knots[i]);
        }
        // Six knots bound five segments, so the sixth value and slope from the fit aren't stored.
        for (int i = 0; i < 5; ++i)
        {
            out[6 + i] = static_cast<int32_t>(values[i]);
            out[11 + i] = static_cast<int32_t>(slopes[i]);
        }
    }
}

// Each curve has 46 words: 16 positions, 15 values and 15 slopes. All three are first loaded with
// defaults; a high-range frame with a w12 record then replaces curves 1 and 2.
void put_transfer_curves(int32_t *c1, bool from_description, const void *w12)
{
    int32_t *c2 = c1 + 46;
    int32_t *c3 = c2 + 46;
    // The defaults come from the fixed image; curve 3 is the identity in every record.
    const int32_t *def = ka_pal_bnlm_3_1_default_record.words;
    std::memcpy(c1, &def[ka_pal_bnlm_3_transfer_curve_words[0]], 138 * sizeof(int32_t));
    if (!from_description || w12 == nullptr)
    {
        return;
    }
    uint32_t x[16];
    int32_t y[16];
    // The record starts with sixteen unsigned x words, followed at byte 64 by sixteen signed y
    // words.
    std::memcpy(x, w12, sizeof x);
    std::memcpy(y, static_cast<const uint8_t *>(w12) + 64, sizeof y);
    int32_t X[16];
    for (int i = 0; i < 16; ++i)
    {
        // Curve 1 runs backwards, from the companded y to a fourth-root version of x. An x of
        // 1048575 gives 2896, and larger inputs stop at 4095.
        c1[i] = std::clamp(y[i], 0, 32767);
        const float t = std::trunc(2896.0f * std::pow(static_cast<float>(x[i]) / 1048575.0f, 0.25f));
        X[i] = static_cast<int32_t>(std::min(t, 4095.0f));
    }
    for (int k = 0; k < 15; ++k)
    {
        c1[16 + k] = X[k];
        const int32_t dy = y[k + 1] - y[k];
        // Slope with 12 fraction bits: a rise of 100 over 200 gives 2048. Repeated y points have
        // no width and get slope 0 instead of a division by zero.
        c1[31 + k] =
            dy == 0
                ? 0
                : std::clamp(round_i(static_cast<float>((X[k + 1] - X[k]) * 4096) / static_cast<float>(dy)), 0, 65535);
    }
    uint32_t yu[16];
    for (int i = 0; i < 16; ++i)
    {
        yu[i] = static_cast<uint32_t>(y[i]);
    }
    uint32_t kx[8], ky[7], ks[7];
    // Reduces the sixteen points to eight knots with seven values and slopes; the slopes carry ten
    // fraction bits, removed by the shifts below.
    ka_pal_block_utils::curve16_to_pwl8(x, yu, 10, kx, ky, ks);
    // The reduced curve evaluated at the first fifteen original x positions.
    int32_t q[15];
    for (int i = 0; i < 15; ++i)
    {
        const int32_t xi = static_cast<int32_t>(x[i]);
        bool matched = false;
        for (int k = 0; k < 7 && !matched; ++k)
        {
            const int32_t kxk = static_cast<int32_t>(kx[k]);
            if (xi == kxk)
            {
                q[i] = static_cast<int32_t>(ky[k]);
                matched = true;
            }
            else if (k <= 5 && kxk < xi && xi < static_cast<int32_t>(kx[k + 1]))
            {
                // The product is taken in 64 bits because a wide segment times its slope can
                // exceed 32 bits.
                q[i] = static_cast<int32_t>(ky[k]) +
                       static_cast<int32_t>((static_cast<int64_t>(xi - kxk) * static_cast<int32_t>(ks[k])) >> 10);
                matched = true;
            }
        }
        // Points not matched above are extended from the seventh knot along the last slope.
        if (!matched)
        {
            q[i] = static_cast<int32_t>(ky[6]) +
                   static_cast<int32_t>(
                       (static_cast<int64_t>(xi - static_cast<int32_t>(kx[6])) * static_cast<int32_t>(ks[6])) >> 10);
        }
        // Curve 2 maps the reduced curve's output q back to the exact y, making up for the error
        // introduced by using fewer knots.
        c2[i] = std::clamp(q[i], 0, 32767);
        c2[16 + i] = std::clamp(y[i], 0, 8388607);
    }
    // The last position uses y itself, since q holds just fifteen entries; the last slope below
    // makes the same substitution.
    c2[15] = std::clamp(y[15], 0, 32767);
    for (int k = 0; k < 15; ++k)
    {
        const int32_t dq = (k < 14 ? q[k + 1] : y[15]) - q[k];
        const int32_t dy = (y[k + 1] - y[k]) * 32;
        // Slope with five fraction bits: where the reduced curve matches the original, dq equals
        // the unscaled rise and the slope is 32.
        c2[31 + k] = dq == 0 ? 0 : std::clamp(round_i(static_cast<float>(dy) / static_cast<float>(dq)), 0, 65535);
    }
    (void)c3;
}

// The HDR noise curve of a companding sensor: nine signal points that follow the exposure merge.
void put_nine_point_curve(int32_t *w, const ka_pal_bnlm_input &in, const ka_pal_dol_input &dol, const hdr_state &h,
                          uint32_t mode, double B, int32_t n_window)
{
    const float q = static_cast<float>(B * 11584.0) / 32767.0f;
    // Turns thresholds given in 1024ths into fractions.
    const float K = 1.0f / 1024.0f;
    const float l = dol.long_maps_burnt_threshold * K, lr = dol.long_burnt_rolloff * K;
    const float md = dol.med_maps_burnt_threshold * K, mr = dol.med_burnt_rolloff * K;
    const float thr = static_cast<float>(h.n == 2 ? in.adaptive_med_threshold : in.adaptive_short_threshold);
    const float f = 1024.0f - thr, fs = 1024.0f - static_cast<float>(in.adaptive_short_threshold);
    // The blend zone extends half a rolloff to each side of the threshold: 0.8 with a rolloff of
    // 0.2 gives 0.7 to 0.9. The small floor keeps the lower edge positive for the divisions and
    // powers that follow.
    const float hi = l + lr / 2.0f, lo = std::max(l - lr / 2.0f, 1e-8f);
    const float A2 = std::min(hi * f * K, 1.0f), B2 = lo * f * K;
    const float R = h.n > 0 ? h.ratios[h.n - 1] : 1.0f;
    // Full scale after dividing by the exposure ratio, as a fraction of 32767. A ratio of 1 gives
    // 1.0; a ratio of 16 gives 2047 / 32767, about 0.0625.
    const float PL = h.n > 0 ? (std::pow(2.0f, 15.0f - std::log(R) / std::log(2.0f)) - 1.0f) / 32767.0f : 1.0f;
    const float PM = (std::pow(2.0f, 15.0f - std::log(h.ratios[0]) / std::log(2.0f)) - 1.0f) / 32767.0f;
    float p[9], ta, tb;
    // With more than one ratio in mode 1, the points follow two blend zones, and ta and tb mark
    // where the exposure in use changes. In the other branch ta equals tb, so the middle range is
    // empty.
    if (mode == 1 && h.n > 1)
    {
        const float e = std::min(PL * B2, 1e-6f);
        const float um = std::max(md - mr / 2.0f, 1e-8f) * fs * K * PM;
        const float vm = std::min((md + mr / 2.0f) * fs * K, 1.0f) * PM;
        const float pts[9] = {e,  (7 * e + PL * B2) / 8, PL * B2, PL * A2, (7 * PL * A2 + um) / 8, um,
                              vm, (7 * vm + 1) / 8,      1.0f};
        std::copy(std::begin(pts), std::end(pts), p);
        ta = PL * A2;
        tb = vm;
    }
    else
    {
        const float u = mode == 2 ? lo : PL * B2;
        const float v = mode == 2 ? std::min(hi, 1.0f) : PL * A2;
        const float pts[9] = {
            std::min(1e-6f, 0.001f * u), 0.001f * u, 0.01f * u, 0.1f * u, 0.2f * u, u, v, (7 * v + 1) / 8, 1.0f};
        std::copy(std::begin(pts), std::end(pts), p);
        ta = tb = v;
    }
    // Exponent of the power curve that the signal is mapped through: fourth root for high range,
    // square root otherwise.
    const float g = h.high_range ? 0.25f : 0.5f;
    // Index 0 is the origin, so the nine points go into 1 to 9. The 64-bit type keeps differences
    // of saturated values from overflowing.
    int64_t X[10] = {0}, Y[10];
    for (int k = 0; k < 9; ++k)
    {
        const float x = p[k];
        const float y = std::pow(x, g);
        // A noise term proportional to the signal, reduced below by the ratio of the exposure
        // covering this point. Its root times the power curve's derivative, g * y / x, then gives
        // the noise after the mapping.
        float s2 = x * q;
        if (x < ta)
        {
            s2 = h.n > 0 ? s2 / R : s2;
        }
        else if (x < tb)
        {
            s2 /= h.ratios[0];
        }
        // A zero or non-finite point carries no noise: it gives level 0 rather than a division by zero.
        const float d = x > 0.0f ? std::sqrt(s2) * y / x * g : 0.0f;
        // The top point, x = 1, lands at 2896 * 9 = 26064 for Bayer and 2896 * 4 = 11584 for Y.
        X[k + 1] = round_i(y * 2896.0f * static_cast<float>(n_window));
        const float yv = std::ceil(d * d * 2896.0f * 0.25f * 0.25f);
        Y[k + 1] = std::isfinite(yv) ? static_cast<int64_t>(std::clamp(yv, -2.0e9f, 2.0e9f)) : 0;
    }
    // No point exists at the origin, so the first level is repeated and the first segment is flat.
    Y[0] = Y[1];
    for (int i = 0; i < 10; ++i)
    {
        w[165 + i] = static_cast<int32_t>(std::clamp<int64_t>(X[i], 0, 65535));
    }
    for (int i = 0; i < 9; ++i)
    {
        w[175 + i] = static_cast<int32_t>(std::clamp<int64_t>(Y[i], 0, 1023));
        const int64_t dx = X[i + 1] - X[i];
        // Slope with eight fraction bits, taken from the unclamped levels: a rise of 10 over 20
        // gives 128. The tenth level is used just for the last slope. Coinciding points get slope
        // 0.
        w[184 + i] = dx == 0 ? 0 : round_i(static_cast<float>(Y[i + 1] - Y[i]) / static_cast<float>(dx) * 256.0f);
    }
}

// Builds per-segment quadratic noise coefficients, turns them into a 1024-entry table, scales that
// below 1024 if needed and writes the curve to words 165 to 220. When it scales, it rewrites words
// 3 and 5 and the measure ramps, so those must be filled before this call.
void put_noise_model(int32_t *w, const ka_pal_bnlm_3_args &a, const hdr_state &h, uint32_t mode, int32_t n_window,
                     double f_window, double diagonal, bool hdr_curve)
{
    const ka_pal_bnlm_input &in = *a.bnlm;
    // Gain is at least 1; it multiplies the linear coefficient once and the constant one twice,
    // leaving the quadratic one alone.
    const double gain = std::max(in.total_gain, 1);
    const double A = in.nm_coeffs[0] / 32768.0;
    const double B = in.nm_coeffs[1] / 32768.0 * gain;
    const double C = in.nm_coeffs[2] / 32768.0 * gain * gain;
    double tri[12];
    for (int s = 0; s < 4; ++s)
    {
        tri[3 * s] = A;
        tri[3 * s + 1] = B;
        tri[3 * s + 2] = C;
    }
    // Start and end of each segment on a 0 to 32767 signal axis. By default a single segment
    // covers everything, and the other three pairs are empty.
    uint32_t pairs[8] = {0, 32767, 0, 0, 0, 0, 0, 0};
    const ka_pal_exposure_input *ex = a.exposure;
    const bool nm_adaptive =
        a.noise_model != nullptr && a.noise_model->enable == 1 && a.noise_model->adaptive_noise_model_en == 1;
    // Two exposures: one segment below the blend, one across it and one above.
    if (ex != nullptr && ex->num_of_exposures == 2 && (nm_adaptive || (mode == 1 && h.c > 0)))
    {
        const float r = h.ratios[0];
        // These values hold when neither an enabled noise model nor a dol input supplies the
        // limits.
        int32_t q = 0, s = 32767, wb = 0, gs = 1;
        if (a.noise_model != nullptr && a.noise_model->enable != 0)
        {
            q = a.noise_model->max_snr_quantization_th;
            s = a.noise_model->max_saturation_val;
            wb = a.noise_model->max_snr_long_only_blend_factor;
            gs = a.noise_model->adaptive_noise_model_short_gain;
        }
        else if (a.dol != nullptr)
        {
            q = round_i(static_cast<float>(
                static_cast<double>((a.dol->long_maps_burnt_threshold - a.dol->long_burnt_rolloff) << 10) / r));
            s = a.dol->long_maps_burnt_threshold << 5;
            wb = a.dol->max_snr_weight;
        }
        // The dol threshold arrives here shifted left by ten, and dropping five bits puts it on
        // the 15-bit axis. With threshold 800, rolloff 100 and ratio 4, 700 * 1024 / 4 = 179200
        // gives t0 = 5600, and t1 is 800 * 32 / 4 = 6400.
        const uint32_t t0 = static_cast<uint32_t>(std::max(q >> 5, 0));
        const uint32_t t1 = static_cast<uint32_t>(std::max(std::trunc(static_cast<float>(s) / r), 0.0f));
        const double wt = wb / 1024.0, rd = r, r1 = std::pow(rd + 1.0, 2.0);
        const uint32_t p2[8] = {0, t0, t0 + 1, t1, t1 + 1, 32767, 0, 0};
        std::memcpy(pairs, p2, sizeof pairs);
        // Three coefficients per segment. The first divides the linear term by the ratio and the
        // constant by its square; the last is multiplied by gs. The middle one blends by wt: at a
        // blend factor of 1024, wt is 1 and the expressions reduce to the first segment's A, B /
        // rd and C / rd^2.
        const double seg[9] = {A,
                               B / rd,
                               C / std::pow(rd, 2.0),
                               A * (2 * wt * (rd - 1) + std::pow(rd, 2.0) + 1 + 2 * wt * wt) / r1,
                               B * ((1 / rd + 1) * wt * wt + rd + 1) / r1,
                               C * (2 * wt * (1 / rd - 1) + 2 + (1 / std::pow(rd, 2.0) + 1) * wt * wt) / r1,
                               gs * A,
                               gs * B,
                               gs * C};
        std::memcpy(tri, seg, sizeof seg);
    }
    else if (ex != nullptr && ex->num_of_exposures == 3 && mode == 1 && h.n > 0 && a.dol != nullptr)
    {
        // Three exposures: the first segment uses the last ratio, the second the first ratio, and
        // the third is undivided. A threshold of 800 with ratio 16 ends the first segment at 25600
        // / 16 = 1600.
        const double R = h.ratios[h.n - 1], r0 = h.ratios[0];
        const uint32_t t0 = static_cast<uint32_t>(
            std::trunc(static_cast<float>(a.dol->long_maps_burnt_threshold << 5) / static_cast<float>(R)));
        const uint32_t t1 = static_cast<uint32_t>(
            std::trunc(static_cast<float>(a.dol->med_maps_burnt_threshold << 5) / static_cast<float>(r0)));
        const uint32_t p3[8] = {0, t0, t0 + 1, t1, t1 + 1, 32767, 0, 0};
        std::memcpy(pairs, p3, sizeof pairs);
        const double seg[9] = {A, B / R, C / (R * R), A, B / r0, C / (r0 * r0), A, B, C};
        std::memcpy(tri, seg, sizeof seg);
    }
    double table[1024];
    const double peak = nlm::calc_sqrt_domain_noise_table(tri, pairs, 16 * n_window, 64.0, table);
    if (peak / 1024.0 > 1.0)
    {
        // Power of two that brings the peak down to at most 1024: a peak of 3000 gives ceil(1.55)
        // = 2, so the table is divided by 4 and the thresholds below grow by sqrt(4) = 2.
        const int32_t s_nm =
            static_cast<int32_t>(std::ceil(static_cast<float>(std::log(peak / 1024.0) / std::log(2.0))));
        w[359] = s_nm;
        const double div = std::ldexp(1.0, std::clamp(s_nm, 0, 30));
        for (double &t : table)
        {
            t /= div;
        }
        const double k = std::sqrt(div);
        w[3] = round_i(static_cast<float>(in.edge_density_thr * k));
        w[5] = round_i(static_cast<float>(diagonal * k));
        put_measure_ramps(w, in, k);
    }
    // The nine-point curve needs exposures, a non-zero mode, a dol input and a frame that isn't in
    // LDR mode. In other cases the table itself is fitted with ten knots.
    if (ex != nullptr && mode > 0 && hdr_curve && a.dol != nullptr)
    {
        put_nine_point_curve(w, in, *a.dol, h, mode, B, n_window);
    }
    else
    {
        uint32_t kx[10] = {}, ky[10] = {}, ks[10] = {};
        nlm::fit_pwl_curve(table, 1024, 64, 10, kx, ky, ks, 8, 10);
        for (int i = 0; i < 10; ++i)
        {
            w[165 + i] = static_cast<int32_t>(kx[i]);
        }
        // Ten positions bound nine segments, so the tenth value and slope of the fit are dropped.
        for (int i = 0; i < 9; ++i)
        {
            w[175 + i] = static_cast<int32_t>(ky[i]);
            w[184 + i] = static_cast<int32_t>(ks[i]);
        }
    }
    // A second copy for the wider window, derived from whichever branch filled words 165 to 192,
    // so it must come after both.
    for (int i = 0; i < 10; ++i)
    {
        w[193 + i] = static_cast<int32_t>(std::trunc(w[165 + i] * f_window));
    }
    for (int i = 0; i < 9; ++i)
    {
        w[203 + i] = w[175 + i];
        // Positions grow by the window factor and slopes shrink by it, with 16 as extra precision:
        // on Bayer, 45 becomes 45 / 9 * 16 = 80.
        const double v = w[184 + i] / f_window * 16.0;
        w[212 + i] = static_cast<int32_t>(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
    }
}

// Both bounds are inclusive.
struct word_range
{
    int32_t low;
    int32_t high;
};

// Maps a word index to its permitted range. The tests run in ascending order and most check just
// an upper bound, so a new range must be inserted at its place in the sequence, not appended.
word_range range_of(int word)
{
    static constexpr int32_t ramp_knot_high[6] = {127, 64, 262143, 262143, 131071, 131071};
    static constexpr int32_t curve_position_high[3] = {32767, 32767, 8388607};
    static constexpr int32_t curve_value_high[3] = {4095, 8388607, 32767};
    if (word <= 2 || word == 26)
    {
        return {0, word == 0 ? 3 : 1};
    }
    if (word == 3 || word == 5)
    {
        return {0, 4095};
    }
    if (word == 4 || word == 6)
    {
        return {0, 1023};
    }
    if (word <= 10)
    {
        return {0, 65535};
    }
    if (word <= 14)
    {
        return {0, 1023};
    }
    if (word <= 18)
    {
        return {0, 32};
    }
    if (word <= 21)
    {
        return {0, 128};
    }
    if (word <= 23)
    {
        return {0, 65535};
    }
    if (word == 24)
    {
        return {0, 7};
    }
    if (word == 25)
    {
        return {0, 63};
    }
    if (word <= 86)
    {
        // Six ramps of ten words start at word 27. Word 58 is 31 words in: block 3, item 1, a knot
        // limited to 262143.
        const int i = (word - 27) % 10;
        return i < 4 ? word_range{0, ramp_knot_high[(word - 27) / 10]}
                     : (i < 7 ? word_range{0, 64} : word_range{-4096, 4095});
    }
    if (word <= 90)
    {
        return {0, 32767};
    }
    if (word <= 93)
    {
        return {0, 32};
    }
    if (word <= 96)
    {
        return {-2048, 2047};
    }
    if (word <= 160)
    {
        // Four radial curves of 16 words start at word 97: six knots, five values, five slopes.
        // Word 120 is item 7 of the second block, a value.
        const int i = (word - 97) % 16;
        return i < 6 ? word_range{0, 255} : (i < 11 ? word_range{0, 1023} : word_range{-4096, 4095});
    }
    if (word <= 162)
    {
        return {-16384, 16384};
    }
    // Remainders of the start positions after the shift; with s_r at most 7 they can't exceed 127.
    if (word <= 164)
    {
        return {0, 127};
    }
    if (word <= 174)
    {
        return {0, 65535};
    }
    if (word <= 183 || (word >= 203 && word <= 211))
    {
        return {0, 1023};
    }
    if (word <= 192 || (word >= 212 && word <= 220))
    {
        return {-65536, 65535};
    }
    if (word <= 202)
    {
        return {0, 524287};
    }
    if (word <= 358)
    {
        // Three transfer curves of 46 words start at word 221. Word 270 is 49 words in: curve 1,
        // item 3, a position.
        const int curve = (word - 221) / 46, i = (word - 221) % 46;
        return i < 16 ? word_range{0, curve_position_high[curve]}
                      : (i < 31 ? word_range{0, curve_value_high[curve]} : word_range{0, 65535});
    }
    // Word 359, the noise shift, ends up here.
    return {0, 7};
}

// The input values that adapt_strengths may change, handed back together so that compute never
// alters its input.
struct strengths
{
    int32_t sigmas[4];
    int32_t alphas[4];
    int32_t radial_power;
};

// Copies bytes out of an untyped record, which avoids alignment and aliasing trouble. The base
// pointer must not be null.
template <typename T> T read_at(const void *base, size_t offset)
{
    T v{};
    std::memcpy(&v, static_cast<const uint8_t *>(base) + offset, sizeof v);
    return v;
}

// bnlm_3_2's tone, side-record and noise-reduction-level adaptations of the sigmas, alphas and radial power.
strengths adapt_strengths(const ka_pal_bnlm_3_args &a)
{
    const ka_pal_bnlm_input &in = *a.bnlm;
    strengths s{{in.sigma_flat, in.sigma_slope, in.sigma_edge, in.sigma_texture},
                {in.alpha_flat, in.alpha_slope, in.alpha_edge, in.alpha_texture},
                in.radial_power};
    if (!a.adaptive)
    {
        return s;
    }
    // These flags give the tone adaptation priority: once it has handled the sigmas, the side
    // record leaves them alone, and once it has handled the alphas, the noise-reduction level
    // does.
    bool tone_sigmas = false, tone_alphas = false;
    if (a.w20 != nullptr && a.plc != nullptr)
    {
        const float g = read_at<float>(a.w20, 44);
        // Sigmas need an enable value of exactly 1, while alphas accept any non-zero value, so 2
        // adapts the alphas alone.
        tone_sigmas = a.plc->plc_adaptation_enable == 1 && g > 1e-8f;
        tone_alphas = a.plc->plc_adaptation_enable != 0 && g > 1e-8f;
        const float lg = static_cast<float>(a.plc->low_gamma) / 1e6f;
        float fs = 1.0f, fa = 1.0f;
        // Adaptation takes effect when g is below low_gamma. With low_gamma 1000000, g = 0.5 and
        // both slopes 10000, the factors are 1.5: a sigma of 100 rises to 150 and an alpha of 16
        // falls to 11.
        if (lg > g)
        {
            fs = 1.0f + (lg - g) * static_cast<float>(a.plc->sigma_slope) / 1e4f;
            fa = 1.0f + (lg - g) * static_cast<float>(a.plc->alpha_slope) / 1e4f;
        }
        for (int i = 0; i < 4 && tone_sigmas; ++i)
        {
            s.sigmas[i] = std::clamp(round_i(static_cast<float>(s.sigmas[i]) * fs), 0, 65535);
        }
        for (int i = 0; i < 4 && tone_alphas; ++i)
        {
            s.alphas[i] = std::clamp(round_i(static_cast<float>(s.alphas[i]) / fa), 0, 32);
        }
    }
    const void *block = a.w18 != nullptr ? read_at<const void *>(a.w18, 24) : nullptr;
    if (block != nullptr)
    {
        const float r32 = read_at<float>(a.w18, 32), r36 = read_at<float>(a.w18, 36);
        const float r60 = read_at<float>(a.w18, 60), r64 = read_at<float>(a.w18, 64);
        // The largest offset of the model's first three entries, of those the record holds (its count at 16):
        // a model with fewer entries has no more to read.
        const uint32_t entries = std::min(read_at<uint32_t>(a.w18, 16), 3u);
        float u = 0.0f;
        for (uint32_t e = 0; e < entries; ++e)
            u = std::max(u, static_cast<float>(read_at<uint16_t>(block, 10 + 16 * e)));
        // Grows above 1 when the largest offset exceeds r32. With an offset of 100, r32 = 60, r36
        // = 20 and r64 above 20, t is 1 + 40 / 20 = 3. The divisor is at least 1.
        const float t = r64 > r36 ? 1.0f + std::max(u - r32, 0.0f) / std::max(1.0f, r36) : 1.0f;
        const float gains = a.exposure != nullptr ? a.exposure->analog_gain[0] * a.exposure->digital_gain[0] : 1.0f;
        // A quarter of the gain's base-2 logarithm, at most 1: a gain of 4 gives 0.5, and 16 or
        // more gives 1. A gain of zero or less skips the logarithm.
        const float gl = gains > 0.0f ? std::min(1.0f, 0.25f * (std::log(gains) / std::log(2.0f))) : 0.0f;
        // Continuing with t = 3, gl = 0.5 and r60 = 1, the factor is 1 + 2 * 1.5 = 4.
        const float f = 1.0f + std::max(t - 1.0f, 0.0f) * (1.0f + gl * r60);
        for (int i = 0; i < 4 && !tone_sigmas; ++i)
        {
            s.sigmas[i] = std::clamp(round_i(static_cast<float>(s.sigmas[i]) * f), 0, 65535);
        }
        // Radial power is scaled even when the tone step has already set the sigmas.
        s.radial_power = std::clamp(round_i(static_cast<float>(static_cast<double>(f) * in.radial_power)), 0, 320);
    }
    if (!tone_alphas && a.nr != nullptr && a.nr->level > 0)
    {
        const int32_t strength = a.nr->strength;
        for (int32_t &alpha : s.alphas)
        {
            // Positive strength moves alpha towards 0 and negative strength towards 32: alpha 16
            // becomes 8 at strength 64 and 32 at strength -127.
            alpha = strength >= 0 ? alpha - alpha * strength / 128 : alpha + (alpha - 32) * strength / 127;
        }
    }
    return s;
}

} // namespace

// Makes the file-local ramp helper available to other kernels. The words come back unclamped.
void ka_pal_bnlm_3_put_ramp(int32_t *block, int32_t threshold, int32_t width)
{
    put_ramp(block, threshold, width);
}

ka_pal_bnlm_3_geometry ka_pal_bnlm_3_frame_geometry(const ka_isp_vyr_run_kernels *run_kernel)
{
    const frame_geometry g = compute_geometry(run_kernel);
    return {g.x_start, g.y_start, g.s_r};
}

// Works from the exposure, noise-model, dol, w6 and w12 members and doesn't touch a.bnlm, so a
// caller with a different input type can leave that null.
void ka_pal_bnlm_3_put_transfer_curves(const ka_pal_bnlm_3_args &a, int32_t *curves)
{
    // Without the exposure input there is no dynamic range to speak of: the default curves.
    const uint32_t mode = compand_mode(a.w12);
    put_transfer_curves(curves, a.exposure != nullptr && compute_hdr(a, mode, true).high_range, a.w12);
}

// Limits each word to its block range. Running it twice changes nothing further.
void ka_pal_bnlm_3_clamp(ka_pal_bnlm_3_params *p)
{
    for (int w = 0; w < ka_pal_bnlm_3_words; ++w)
    {
        const word_range r = range_of(w);
        p->words[w] = std::clamp(p->words[w], r.low, r.high);
    }
}

// Fills the record in place; a.bnlm and p must be valid. Head words and ramps come first, then
// geometry, radial curves, noise model and transfer curves, with clamping last. The adaptive flag
// separates the two variants that share this code.
int32_t ka_pal_bnlm_3_compute(const ka_pal_bnlm_3_args &a, ka_pal_bnlm_3_params *p)
{
    int32_t *w = p->words;
    const ka_pal_bnlm_input &in = *a.bnlm;
    w[0] = in.bayer_fmt;
    w[1] = in.bypass;
    // In the non-adaptive variant a disabled kernel or a noise-reduction level of 0 raises bypass,
    // yet the remaining words are still computed.
    if (!a.adaptive &&
        ((a.run_kernel != nullptr && a.run_kernel->enable == 0) || (a.nr != nullptr && a.nr->level == 0)))
    {
        w[1] = 1;
    }
    const uint32_t mode = compand_mode(a.w12);
    // A companding mode without the dol input is an error for the non-adaptive variant. At this
    // point just words 0 and 1 have been written.
    if (!a.adaptive && mode != 0 && a.dol == nullptr)
    {
        return -1;
    }
    // LDR mode keeps the exposure count out of the HDR decision and also rules out the nine-point
    // noise curve.
    const bool ldr = a.adaptive && a.exposure != nullptr && a.exposure->shdr_ldr_mode != 0;
    const hdr_state h = compute_hdr(a, mode, !ldr);
    int32_t y = in.run_on_y;
    if (a.run_kernel != nullptr)
    {
        // Metadata value 1 forces Bayer and 2 forces Y; other values keep the input's choice.
        y = a.run_kernel->metadata[0] == 1 ? 0 : (a.run_kernel->metadata[0] == 2 ? 1 : y);
    }
    w[2] = y;
    // In the non-adaptive variant the metadata affects word 2 alone; the window size and channel
    // order still follow the input.
    const bool bayer = (a.adaptive ? y : in.run_on_y) == 0;
    const int32_t n_window = bayer ? 9 : 4;
    const double f_window = bayer ? 81.0 / 9.0 : 25.0 / 4.0;
    w[3] = in.edge_density_thr;
    w[4] = in.maxmin_edge_density_thr;
    const strengths st = adapt_strengths(a);
    // The list order is the record layout for words 7 to 21: four sigmas, four deltas, four
    // alphas, then the three sigma_s words.
    const int32_t copied[] = {st.sigmas[0],   st.sigmas[1],  st.sigmas[2],     st.sigmas[3], in.delta_flat,
                              in.delta_slope, in.delta_edge, in.delta_texture, st.alphas[0], st.alphas[1],
                              st.alphas[2],   st.alphas[3],  in.sigma_s,       in.sigma_s_b, in.sigma_s_a};
    std::copy(std::begin(copied), std::end(copied), &w[7]);
    w[25] = in.color_penalty_weight;
    w[26] = in.alpha_i_max;
    // Cleared here because put_noise_model writes the shift just when one is needed.
    w[359] = 0;
    const double diagonal = std::trunc(in.edge_density_thr * 1.414213562 + 0.5);
    w[5] = static_cast<int32_t>(diagonal);
    w[6] = static_cast<int32_t>(std::trunc(in.maxmin_edge_density_thr * 1.414213562 + 0.5));
    put_ramp(&w[27], in.ed_measure_thr, in.ed_measure_transition_width);
    put_ramp(&w[37], in.ed_dir_measure_thr, in.ed_dir_measure_transition_width);
    put_measure_ramps(w, in, 1.0);
    w[87] = 2047;
    w[88] = 4095;
    w[89] = 6143;
    w[90] = 8191;
    std::fill(&w[91], &w[97], 0);
    const frame_geometry g = compute_geometry(a.run_kernel);
    w[161] = g.x_start;
    w[162] = g.y_start;
    w[24] = g.s_r;
    w[22] = (g.x_start >> g.s_r) * (g.x_start >> g.s_r);
    w[23] = (g.y_start >> g.s_r) * (g.y_start >> g.s_r);
    put_radial_curves(w, a, g, h.high_range, bayer, st.radial_power, a.adaptive);
    w[164] = g.s_r > 0 ? g.x_start - ((g.x_start >> g.s_r) << g.s_r) : 0;
    w[163] = g.s_r > 0 ? g.y_start - ((g.y_start >> g.s_r) << g.s_r) : 0;
    // Must follow the thresholds and ramps above, which it overwrites with scaled versions when
    // the noise peak is too high.
    put_noise_model(w, a, h, mode, n_window, f_window, diagonal, !ldr);
    put_transfer_curves(&w[ka_pal_bnlm_3_transfer_curve_words[0]], h.high_range, a.w12);
    // The helpers store raw results, so this has to remain the last change to the record.
    ka_pal_bnlm_3_clamp(p);
    return 0;
}

// The XNR5 computation both kernels run: the static configuration (bypass, filter levels, fixed tables), then per
// frame the image size, band controls, radial model, noise-model weights and the noise model of every band and
// channel. The two tuning inputs name the same fields at different positions, so the bodies are templates over
// the tuning type.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_xnr5_internals.h"
#include "pal/kernels/ka_pal_xnr_5.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{

// Reads a value at a byte offset of an untyped record. The memcpy makes alignment and the record's
// real type irrelevant. The base must not be null and must reach past offset + sizeof(T); callers
// test the pointer first.
template <typename T> T read_at(const void *base, size_t offset)
{
    T v{};
    std::memcpy(&v, static_cast<const uint8_t *>(base) + offset, sizeof v);
    return v;
}

// The list may be shorter than the array, and the tail then keeps its old values. It must not be
// longer, as N is not compared with the list size.
template <typename T, size_t N> void put(T (&to)[N], std::initializer_list<T> values)
{
    std::copy(values.begin(), values.end(), to);
}

// The filter levels of the bands, from the two filter sizes; the luma size never exceeds the chroma size.
struct levels
{
    // The suffix _c marks levels taken from the chroma size and _y those from the limited luma
    // size. Level 0 means that the band is not filtered. HF has a chroma level only.
    int32_t hf_c, mf_c, lf_c, vlf_c;
    int32_t mf_y, lf_y, vlf_y;
    // Code 0 .. 3 from the chroma size; it decides whether the HF and MF dcdc blocks run.
    int32_t dcdc;
    // The chroma size as tuned, before any clamp, for the band switches in static_config.
    int32_t u;
};

// The three level functions take over from one another as the size grows: MF rises at 4 and 5, LF
// from 6 to 10, and VLF from 11 to 15. Each starts only after the one before it has reached its
// top level.
int32_t mf_level(int32_t size)
{
    return size <= 3 ? 0 : (size == 4 ? 1 : 2);
}
int32_t lf_level(int32_t size)
{
    return size <= 5 ? 0 : std::min(size - 5, 5);
}
int32_t vlf_level(int32_t size)
{
    return size <= 10 ? 0 : std::min(size - 10, 5);
}

// Example: sizes 12 for chroma and 7 for luma give hf_c 3, mf_c 2, lf_c 5, vlf_c 2 and dcdc 3,
// while luma gets mf_y 2, lf_y 2 and vlf_y 0.
levels levels_of(int32_t filter_size_uv, int32_t filter_size_y)
{
    // The code steps up at sizes 4, 6 and 11, the sizes at which the MF, LF and VLF levels leave
    // 0.
    static constexpr int32_t dcdc_code[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
    const int32_t u = filter_size_uv;
    const int32_t y = std::min(filter_size_y, u);
    return levels{std::clamp(u, 0, 3),
                  mf_level(u),
                  lf_level(u),
                  vlf_level(u),
                  mf_level(y),
                  lf_level(y),
                  vlf_level(y),
                  dcdc_code[std::clamp(u, 0, 15)],
                  u};
}

// Rows of binomial weights, centre tap first: one-dimensional for LF and VLF, the distinct products of the
// two-dimensional kernel for MF.
constexpr int32_t fir_rows[6][6] = {
    {1}, {2, 1}, {6, 4, 1}, {20, 15, 6, 1}, {70, 56, 28, 8, 1}, {252, 210, 120, 45, 10, 1}};
// Each row holds the products of two taps of the matching one-dimensional row: {6, 4, 1} gives 36,
// 24, 16, 6, 4 and 1. The unused places of the ten are zero, so copying a full row also clears
// what a longer filter left there.
constexpr int32_t fir_2d_rows[3][10] = {{1}, {4, 2, 1}, {36, 24, 16, 6, 4, 1}};

// Converts a fraction to a 12-bit word: 0.85 becomes 3482. 1.0 does not fit and is held at 4095.
int32_t q12(float v)
{
    return ka_pal_round_to<int32_t>(4096.0f * v, 0, 4095);
}

// A linear noise weight as the log-domain weight (-128 log2 of its share of 65536), 0 .. 2047.
int32_t log_weight(double linear)
{
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // weights, for which the logarithm has no finite value. They get the largest log weight.
    if (!(linear > 0.0))
    {
        return 2047;
    }
    // Each halving of the linear weight adds 128: 65536 gives 0, 32768 gives 128, and 1 gives
    // 2048, which is held at 2047. Weights above 65536 would turn negative and become 0.
    return std::min(2047, std::max(0, ka_pal_round_to<int32_t>(-128.0 * std::log2(linear / 65536.0), -2048, 4095)));
}

// Makes a basis whose pieces all share one value and one slope, on the given knots.
void put_basis(ka_pal_xnr5_basis &to, const int32_t (&x)[5], int32_t y, int32_t slope)
{
    std::copy(std::begin(x), std::end(x), to.x);
    std::fill(std::begin(to.y), std::end(to.y), y);
    std::fill(std::begin(to.slope), std::end(to.slope), slope);
}

// Gives the colour curve one gain of 256 on all pieces with zero slope, so the result does not
// depend on the position along gain_x. static_config pairs it with colordependent_bypass = 1 in
// the four bands.
void neutral_colordependence(ka_pal_xnr5_colordependent &c)
{
    c.norm_offset = 54;
    std::fill(std::begin(c.a), std::end(c.a), 1023);
    std::fill(std::begin(c.b), std::end(c.b), 1023);
    std::fill(std::begin(c.c), std::end(c.c), 1023);
    put(c.gain.gain_x, {0, 64, 128, 256, 1023, 1023});
    std::fill(std::begin(c.gain.gain_y), std::end(c.gain.gain_y), 256);
    std::fill(std::begin(c.gain.gain_slope), std::end(c.gain.gain_slope), 0);
}

// Writes the part of the record that depends on the tuning and the enable word but not on the
// frame. Both pointers must be valid, as the kernel steps ensure. The order inside matters: shared
// values and resets come first, and the exceptions for single channels or bands overwrite them.
template <typename Input>
void static_config(const ka_isp_vyr_run_kernels *run_kernel, const Input &in, ka_pal_xnr5_record *p)
{
    p->top_aux_bypass = 0;
    p->top_xnr_bypass = in.xnr_bypass != 0 || run_kernel->enable == 0 ? 1 : 0;
    const levels l = levels_of(in.filter_size_uv, in.filter_size_y);

    // The guards are bypass values. MF dcdc runs from chroma size 6 (code 2) and HF dcdc from size
    // 4 (code 1).
    const int32_t mf_guard = l.dcdc > 1 ? 0 : 1;
    const int32_t hf_guard = l.dcdc > 0 ? 0 : 1;
    p->mf.dcdc_y.bypass = p->mf.dcdc_uv.bypass = mf_guard;
    p->hf.dcdc_y.bypass = p->hf.dcdc_uv.bypass = hf_guard;

    // Each band's luma map follows the level of the band below it.
    p->lf.snrm_bypass_y = l.vlf_y == 0 ? 1 : 0;
    p->mf.snrm_bypass_y = l.lf_y == 0 ? 1 : 0;
    // Luma may stop at a smaller size than chroma, so this override follows the shared assignment
    // above. With chroma 12 and luma 5 the guard is 0, but the LF luma level is 0 too: dcdc_y is
    // bypassed while dcdc_uv runs.
    if (l.lf_y == 0)
    {
        p->mf.dcdc_y.bypass = 1;
    }
    p->hf.snrm_bypass = l.mf_y == 0 ? 1 : 0;
    if (l.mf_y == 0)
    {
        p->hf.dcdc_y.bypass = 1;
    }

    // The VLF alphas follow the LF level.
    static constexpr float vlf_alpha_y[5] = {0.85f, 0.89f, 0.906f, 0.922f, 0.928f};
    static constexpr float vlf_alpha_uv[5] = {0.87f, 0.925f, 0.945f, 0.959f, 0.964f};
    static constexpr float lf_alpha_y[5] = {0.52f, 0.63f, 0.68f, 0.72f, 0.74f};
    static constexpr float lf_alpha_uv[5] = {0.57f, 0.72f, 0.79f, 0.83f, 0.86f};
    // The tests on the level give a zero alpha to a band that is off. For luma size 12 the VLF
    // level is 2 and the LF level 5, so entry 4 is taken: 0.928 becomes 3801.
    p->vlf.blf_iir_alpha_y = l.vlf_y > 0 ? q12(vlf_alpha_y[std::max(l.lf_y - 1, 0)]) : 0;
    p->vlf.blf_iir_alpha_uv = l.vlf_c > 0 ? q12(vlf_alpha_uv[std::max(l.lf_c - 1, 0)]) : 0;
    // Level 1 uses entry 0, and the test keeps level 0 from indexing at -1. Luma size 7 is level
    // 2, so 0.63 becomes 2580.
    p->lf.blf_iir_alpha_y = l.lf_y > 0 ? q12(lf_alpha_y[l.lf_y - 1]) : 0;
    p->lf.blf_iir_alpha_uv = l.lf_c > 0 ? q12(lf_alpha_uv[l.lf_c - 1]) : 0;

    // In each band the filter length follows the chroma level, while the explicit coefficients and
    // their denominator follow the luma level.
    p->lf.blf_fir_filter_length = l.lf_c;
    std::copy(std::begin(fir_rows[l.lf_y]), std::end(fir_rows[l.lf_y]), p->lf.blf_fir_luma_coefs);
    // The taps beside the centre count twice, so a row of level n sums to 2 to the power 2n. Level
    // 2 gives 6 + 2 * (4 + 1) = 16, which is 4 bits. The shift must change together with the rows
    // to keep unit gain.
    p->lf.blf_fir_luma_denom_bits = 2 * l.lf_y;
    p->vlf.blf_fir_filter_length = l.vlf_c;
    std::copy(std::begin(fir_rows[l.vlf_y]), std::end(fir_rows[l.vlf_y]), p->vlf.blf_fir_luma_coefs);
    p->vlf.blf_fir_luma_denom_bits = 2 * l.vlf_y;
    p->mf.blf_2dfir_filter_length = l.mf_c;
    std::copy(std::begin(fir_2d_rows[l.mf_y]), std::end(fir_2d_rows[l.mf_y]), p->mf.blf_2dfir_luma_coefs);
    // The two-dimensional kernel needs twice the bits of the one-dimensional one. At level 1 the
    // centre counts once, the four sides 2 each and the four corners 1 each: 4 + 8 + 4 = 16, or 4
    // bits.
    p->mf.blf_2dfir_luma_denom_bits = 4 * l.mf_y;
    p->hf.blf_2dfir_filter_length = l.hf_c;

    // The switches are cleared first because the tests below only set bits; without the reset,
    // those of an earlier, smaller filter size would remain.
    ka_pal_xnr5_band_switches *bands[4] = {&p->hf_switches, &p->mf_switches, &p->lf_switches, &p->vlf_switches};
    for (ka_pal_xnr5_band_switches *b : bands)
    {
        *b = ka_pal_xnr5_band_switches{};
    }
    p->vhf_low_band_disable = 0;
    p->vhf_low_band_only = 0;
    // VLF ends the chain of bands, so its low-band input is disabled at every size.
    p->vlf_switches.low_band_disable = 1;
    p->vhf.blf_bypass = 0;
    // The tests accumulate: a band that is switched off also closes the low-band input of the band
    // above it. For size 5 the first two apply, so VLF and LF are bypassed, LF and MF take no low
    // band, and HF and MF still run.
    if (l.u < 11)
    {
        p->lf_switches.low_band_disable = 1;
        p->vlf_switches.nr_bypass = 1;
    }
    if (l.u < 6)
    {
        p->mf_switches.low_band_disable = 1;
        p->lf_switches.nr_bypass = 1;
    }
    if (l.u < 4)
    {
        p->hf_switches.low_band_disable = 1;
        p->mf_switches.nr_bypass = 1;
    }
    // The HF level is 0 only for a chroma size of 0 or less. All the tests above have then applied
    // as well, and VHF is left without a low band.
    if (l.hf_c == 0)
    {
        p->hf_switches.nr_bypass = 1;
        p->vhf_low_band_disable = 1;
    }
    // A zero weight bypasses the VHF filter instead of running it with the 2047 that log_weight
    // gives for zero.
    if (in.vhf_blf_noisemodel_lin_weight_y == 0)
    {
        p->vhf.blf_bypass = 1;
    }

    ka_pal_xnr5_top &top = p->top;
    put(top.viir_coefs_b, {182, 365, 182});
    put(top.viir_coefs_a, {5032, -1666});
    top.viir_offset = 3;
    top.viir_alpha = 51;
    put(top.hus_vlf_image_coefs, {2731, 2507, 1963, 1291, 683, 288, 85, 11, 0});
    put(top.hus_vlf_delta_coefs, {4096, 3648, 2560, 1216, 0, -576, -512, -192, 0});
    put(top.hus_lf_image_coefs, {2731, 1963, 683, 85, 0});
    put(top.hus_mf_image_coefs, {2731, 1963, 683, 85, 0});
    put(top.hus_lf_delta_coefs, {4096, 2560, 0, -512, 0});
    put(top.hus_mf_delta_coefs, {4096, 2560, 0, -512, 0});
    // Three of the four threshold sets share one value; MF luma alone has a lower one.
    std::fill(std::begin(p->hf.dcdc_y.thresh), std::end(p->hf.dcdc_y.thresh), 314573u);
    std::fill(std::begin(p->hf.dcdc_uv.thresh), std::end(p->hf.dcdc_uv.thresh), 314573u);
    std::fill(std::begin(p->mf.dcdc_y.thresh), std::end(p->mf.dcdc_y.thresh), 52429u);
    std::fill(std::begin(p->mf.dcdc_uv.thresh), std::end(p->mf.dcdc_uv.thresh), 314573u);

    p->hf.colordependent_bypass = p->mf.colordependent_bypass = 1;
    p->lf.colordependent_bypass = p->vlf.colordependent_bypass = 1;
    neutral_colordependence(p->hf.color);
    neutral_colordependence(p->mf.color);
    neutral_colordependence(p->lf.color);
    neutral_colordependence(p->vlf.color);
    const int32_t colorspace = std::clamp(in.noise_estimation_colorSpace, 0, 1);
    p->hf.blf_colorspace = p->mf.blf_colorspace = p->lf.blf_colorspace = p->vlf.blf_colorspace = colorspace;

    // Clears the third basis of the twelve channel blocks in these bands. The normal noise model
    // writes only the first two, so it relies on this; the multi-exposure model replaces all
    // three.
    for (ka_pal_xnr5_noise_block *channels : {p->hf.channel, p->mf.channel, p->lf.channel, p->vlf.channel})
    {
        for (int c = 0; c < 3; ++c)
        {
            put_basis(channels[c].c, ka_pal_xnr5_default_knots, 0, 0);
        }
    }
}

// The map rule: bypass, slope, x offset, maximum, minimum.
void put_map(bool enabled, int32_t threshold, int32_t strength, int32_t *bypass, ka_pal_xnr5_snrm &map)
{
    // The bypass goes through a local because luma callers pass null: their bypass words,
    // snrm_bypass_y, come from the filter levels in static_config and must not be changed here.
    int32_t b = 0;
    ka_pal_xnr5_set_limits(enabled ? 1 : 0, threshold, strength, &b, &map.slope, &map.xoffset, &map.maxval,
                           &map.minval);
    if (bypass != nullptr)
    {
        *bypass = b;
    }
}

void put_gray_gain(double strength, ka_pal_xnr5_gain_curve &g)
{
    static constexpr int32_t x[6] = {0, 342, 465, 567, 680, 1023};
    static constexpr double share[5] = {0.0, 0.055, 0.2, 0.8, 0.945};
    std::copy(std::begin(x), std::end(x), g.gain_x);
    for (int k = 0; k < 5; ++k)
    {
        // At full strength (1.0) the five values are 0, 7, 25, 102 and 120, with fractions cut
        // off.
        g.gain_y[k] = ka_pal_trunc_to<int32_t>(128.0 * strength * share[k], 0, 1023);
    }
    // The last piece runs to the neutral 128 at the top of the axis.
    for (int k = 0; k < 5; ++k)
    {
        // The slopes need a loop of their own, since each one reads the value after it. They are
        // in 1/1024: at full strength the first is 7 / 342 * 1024, rounded to 21, and the last is
        // (128 - 120) / 343 * 1024, rounded to 24.
        const int32_t next = k < 4 ? g.gain_y[k + 1] : 128;
        g.gain_slope[k] =
            ka_pal_round_to<int32_t>(static_cast<double>(next - g.gain_y[k]) / (x[k + 1] - x[k]) * 1024.0, -8192, 8191);
    }
}

// Sets the strength maps of each band from the two depth settings, then the gray dependence and
// the chroma desaturation that go with them.
template <typename Input> void put_maps(const Input &in, ka_pal_xnr5_record *p)
{
    p->mf.blf_2dfir_bypass_snr_y = p->lf.blf_fir_bypass_snr_y = p->vlf.blf_fir_bypass_snr_y = 0;
    const int32_t depth_y = in.snrm_depth_y;
    // Luma depth 1 switches on the MF map and depth 2 the MF and LF maps. Other depths leave both
    // off, but their limits are still written.
    put_map(depth_y == 1 || depth_y == 2, in.snrm_thresh_y, in.snrm_strength_y, nullptr, p->mf.snrm_y);
    put_map(depth_y == 2, in.snrm_thresh_y, in.snrm_strength_y, nullptr, p->lf.snrm_y);

    const int32_t depth_uv = in.snrm_depth_uv;
    // Chroma depth adds bands from the top down: 1 is HF, 2 adds MF, and 3 adds LF.
    const bool lf_on = depth_uv == 3;
    const bool mf_on = depth_uv == 2 || depth_uv == 3;
    const bool hf_on = depth_uv >= 1 && depth_uv <= 3;
    put_map(lf_on, in.snrm_thresh_uv, in.snrm_strength_uv, &p->lf.snrm_bypass, p->lf.snrm_uv);
    put_map(mf_on, in.snrm_thresh_uv, in.snrm_strength_uv, &p->mf.snrm_bypass, p->mf.snrm_uv);
    put_map(hf_on, in.snrm_thresh_uv, in.snrm_strength_uv, &p->hf.snrm_bypass, p->hf.snrm_uv);

    // The gray adaptation of a band runs only where its chroma map is on as well. Strength 1023
    // scales to 1.0 for the curves.
    const bool gray = in.gray_dependent_strength != 0;
    p->hf.graydependent_bypass = gray && hf_on ? 0 : 1;
    p->mf.graydependent_bypass = gray && mf_on ? 0 : 1;
    p->lf.graydependent_bypass = gray && lf_on ? 0 : 1;
    const double g = in.gray_dependent_strength / 1023.0;
    p->hf.graylevel_thresh = p->mf.graylevel_thresh = p->lf.graylevel_thresh = in.gray_dependent_thresh;
    p->hf.graylevel_slope = p->mf.graylevel_slope = p->lf.graylevel_slope = 20;
    put_gray_gain(g, p->hf.gray);
    put_gray_gain(g, p->mf.gray);
    put_gray_gain(g, p->lf.gray);
    put(p->vlf.gray.gain_x, {0, 1023, 1023, 1023, 1023, 1023});
    std::fill(std::begin(p->vlf.gray.gain_y), std::end(p->vlf.gray.gain_y), 256);
    std::fill(std::begin(p->vlf.gray.gain_slope), std::end(p->vlf.gray.gain_slope), 0);

    const int32_t desaturation = in.snrm_desaturation_strength;
    // The coefficient is 63 without desaturation and falls by 15 percent at a strength of 256:
    // 0.85 * 63 = 53.55, stored as 54.
    const int32_t coef = ka_pal_round_to<int32_t>((1.0f - desaturation * 0.15f / 256.0f) * 63.0f, 0, 63);
    p->lf.cs_coef = p->vlf.cs_coef = coef;
    // Depths 0 and 1 bypass both bands, and depth 2 can run LF only. At depth 3 VLF runs even with
    // zero desaturation, with the coefficient 63, while LF is bypassed then.
    if (depth_uv == 0 || depth_uv == 1)
    {
        p->lf.cs_bypass = p->vlf.cs_bypass = 1;
    }
    else if (depth_uv == 2 || depth_uv == 3)
    {
        p->lf.cs_bypass = desaturation == 0 ? 1 : 0;
        p->vlf.cs_bypass = depth_uv == 2 ? 1 : 0;
    }
}

// The weight factor of the chroma weights: the gamma adaptation, else the IR model, else none (0: not scaled).
double weight_factor(const ka_pal_xnr5_sources &s)
{
    if (s.tone != nullptr && s.plc != nullptr && s.plc->plc_adaptation_enable == 1)
    {
        const float base_gamma = read_at<float>(s.tone, 44);
        // A base gamma of practically zero counts as missing, and the IR model is tried instead.
        if (base_gamma > 1e-8f)
        {
            // low_gamma is in millionths and slope in ten-thousandths. With low_gamma 2400000,
            // base gamma 2.0 and slope 5000 the factor is 1 + 0.5 * 0.4 = 1.2. Without a gamma
            // excess the result is 1.0, which still ends the search before the IR model.
            const double low = s.plc->low_gamma / 1e6;
            return low > base_gamma ? 1.0 + (s.plc->slope / 10000.0) * (low - base_gamma) : 1.0;
        }
    }
    if (double a = 1.0; ka_pal_block_utils::ir_model_excess(s.ir_model, 40, &a))
    {
        const double k = read_at<float>(s.ir_model, 60);
        // The total gain is analog times digital gain of the first entry; without exposure data it
        // is 1, which gives no lift.
        const double t =
            s.exposure != nullptr ? static_cast<double>(s.exposure->analog_gain[0]) * s.exposure->digital_gain[0] : 1.0;
        // The lift grows with the logarithm of the gain and reaches its limit of 1 at a gain of
        // 16. The test on t keeps the logarithm away from zero and negative gains.
        const double lift = t > 0.0 ? std::min(1.0, std::log2(t) / 4.0) : 0.0;
        // With a = 1.5, k = 1 and a gain of 4, the lift is 0.5 and the factor 1 + 0.5 * 1.5 =
        // 1.75. An a below 1 does not lower the factor.
        return 1.0 + std::max(0.0, a - 1.0) * (1.0 + k * lift);
    }
    return 0.0;
}

// The order of the terms protects the reads: each record is tested for null before it is used. The
// answer drives both the distance clamp in compute and the raising of the curves.
bool exposure_mode_7(const ka_pal_xnr5_sources &s)
{
    return s.exposure_mode != nullptr && read_at<uint32_t>(s.exposure_mode, 33 * 4) == 7 && s.exposure != nullptr &&
           s.exposure->shdr_ldr_mode == 0;
}

// Places the optical centre in each band's coordinates and picks one shift for the squared
// distance. r2_out receives the squared distance from the origin to the centre at full scale,
// which put_radial_gain needs next.
void put_radial_geometry(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_xnr5_record *p, double *r2_out)
{
    const ka_isp_vyr_resolution_info *h = run_kernel->resolution_history;
    float cx = 0.0f, cy = 0.0f;
    if (h != nullptr)
    {
        float scale[3];
        ka_pal_block_utils::calc_scale_factors(run_kernel, scale);
        // A crop that leaves no input has no scale: the centre stays at the origin.
        const float sx = std::isfinite(scale[0]) ? scale[0] : 0.0f;
        const float sy = std::isfinite(scale[1]) ? scale[1] : 0.0f;
        // Distance from the input centre to the crop's left edge, in output pixels. An input 4000
        // wide, uncropped and scaled by 0.5, gives -1000. The vertical offset is made the same
        // way.
        cx = ka_pal_round(static_cast<float>(h->input_crop.left - h->input_width / 2) * sx);
        cy = ka_pal_round(static_cast<float>(h->input_crop.top - h->input_height / 2) * sy);
    }
    const int32_t x = ka_pal_clamp_to_field<int32_t>(cx, -65536, 65536);
    const int32_t y = ka_pal_clamp_to_field<int32_t>(cy, -65536, 65536);
    // Pairs a band's radial block with the right shifts that bring the full-scale offset to that
    // band's resolution.
    struct band_shift
    {
        ka_pal_xnr5_radial *radial;
        int sx, sy;
    };
    // LF and VLF keep the MF vertical offset.
    const band_shift shifts[5] = {
        {&p->vhf.radial, 0, 0}, {&p->hf.radial, 1, 1},  {&p->mf.radial, 2, 2},
        {&p->lf.radial, 3, 2},  {&p->vlf.radial, 5, 2},
    };
    for (const band_shift &b : shifts)
    {
        // The shift rounds negative offsets down: -1000 becomes -500 for HF, -250 for MF, -125 for
        // LF and -32 for VLF.
        const int64_t bx = x >> b.sx, by = y >> b.sy;
        b.radial->x0 = static_cast<int32_t>(std::clamp<int64_t>(bx, -8191, 8191));
        b.radial->y0 = static_cast<int32_t>(std::clamp<int64_t>(by, -8191, 8191));
        // The square is taken in 64 bits from the offset before its own clamp, then held to 26
        // bits. The field is therefore not always the square of x0 once the offset exceeds 8191.
        b.radial->x0_square = static_cast<int32_t>(std::min<int64_t>(bx * bx, 67108863));
        b.radial->y0_square = static_cast<int32_t>(std::min<int64_t>(by * by, 67108863));
    }
    const double r2 = static_cast<double>(x) * x + static_cast<double>(y) * y;
    // Chooses the shift that brings r2 down to about ten bits. For offsets -1000 and -750, r2 is
    // 1562500, just under 2 to the power 21, so the shift is 11 and the result 762. Up to 1023 no
    // shift is needed, and the test also keeps log2 away from zero.
    const int32_t rshift = r2 <= 1023.0 ? 0 : std::clamp(static_cast<int32_t>(std::ceil(std::log2(r2))) - 10, 0, 17);
    for (const band_shift &b : shifts)
    {
        b.radial->rshift_norm_square_distance = rshift;
    }
    *r2_out = r2;
}

// Fits one gain curve to the shading grid and gives it to all five bands. It needs r2 from
// put_radial_geometry, so that function has to run first.
void put_radial_gain(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_table_input *grid, double r2,
                     int32_t gain, ka_pal_xnr5_record *p)
{
    const ka_isp_vyr_resolution_info *h = run_kernel->resolution_history;
    // The fit starts as the constant 1, which stands for a gain that does not vary with the
    // radius.
    ka_pal_xnr5_radial_fit fit{};
    fit.c[0] = 1.0;
    // A missing or empty grid, or one larger than its planes, fits flat.
    ka_pal_xnr5_fit_gain_curve(h != nullptr ? h->input_width : 0, h != nullptr ? h->input_height : 0, grid, &fit);
    int32_t knots[4], values[3], slopes[3];
    ka_pal_xnr5_compute_power_curve(fit, r2 / 1023.0, gain, knots, values, slopes);
    for (ka_pal_xnr5_radial *r : {&p->vhf.radial, &p->hf.radial, &p->mf.radial, &p->lf.radial, &p->vlf.radial})
    {
        std::copy(knots, knots + 4, r->gain_x);
        std::copy(values, values + 3, r->gain_y);
        std::copy(slopes, slopes + 3, r->gain_slope);
    }
    // A zero gain switches off the radial dependence of every band; the curves are written all the
    // same.
    const int32_t bypass = gain == 0 ? 1 : 0;
    p->vhf.radialdependent_bypass = p->hf.radialdependent_bypass = p->mf.radialdependent_bypass = bypass;
    p->lf.radialdependent_bypass = p->vlf.radialdependent_bypass = bypass;
}

// Where one fit goes in the record.
struct fit_target
{
    // The three basis pointers and wbg address one channel's noise block; the normfactor pointers
    // address the band's own arrays. A null pointer marks a word the band does not have, and
    // writers must test for it.
    ka_pal_xnr5_basis *a;
    ka_pal_xnr5_basis *b; // null for VHF
    ka_pal_xnr5_basis *c; // null for VHF
    int32_t *wbg;
    int32_t *normfactor_y;  // null for HF
    int32_t *normfactor_uv; // null for VHF
};

// Maps a band and channel to record addresses, so that both noise models can share one loop. The
// channel must be 0 .. 2.
fit_target target_of(ka_pal_xnr5_record *p, int32_t band, int32_t channel)
{
    switch (band)
    {
    case ka_pal_xnr5_band_hf: {
        ka_pal_xnr5_noise_block &blk = p->hf.channel[channel];
        return {&blk.a, &blk.b, &blk.c, &blk.wbg, nullptr, &p->hf.normfactor_uv[channel]};
    }
    case ka_pal_xnr5_band_mf: {
        ka_pal_xnr5_noise_block &blk = p->mf.channel[channel];
        return {&blk.a, &blk.b, &blk.c, &blk.wbg, &p->mf.normfactor_y[channel], &p->mf.normfactor_uv[channel]};
    }
    case ka_pal_xnr5_band_lf: {
        ka_pal_xnr5_noise_block &blk = p->lf.channel[channel];
        return {&blk.a, &blk.b, &blk.c, &blk.wbg, &p->lf.normfactor_y[channel], &p->lf.normfactor_uv[channel]};
    }
    case ka_pal_xnr5_band_vlf: {
        ka_pal_xnr5_noise_block &blk = p->vlf.channel[channel];
        return {&blk.a, &blk.b, &blk.c, &blk.wbg, &p->vlf.normfactor_y[channel], &p->vlf.normfactor_uv[channel]};
    }
    default:
        // Any band not listed above is treated as VHF, which has a single luma block and ignores
        // the channel.
        return {&p->vhf.channel_y.a, nullptr, nullptr, &p->vhf.channel_y.wbg, &p->vhf.normfactor_y_y, nullptr};
    }
}

// The thirteen fits, in the order they are made: band level, channel (and channel set), tuned curve.
template <typename Input> struct fit_row
{
    int32_t band;
    int32_t channel;
    // A pointer to member, so that one table layout serves both tuning types although their fields
    // lie at different positions.
    int32_t (Input::*curve)[32];
};
// HF to VLF have three rows each and VHF one. In the multi-exposure path the channel also selects
// the parameter set and white-balance term, so VHF shares those of Y.
template <typename Input>
constexpr fit_row<Input> fit_table[13] = {
    {ka_pal_xnr5_band_hf, 0, &Input::hf_noisemodel_linear_values_y},
    {ka_pal_xnr5_band_hf, 1, &Input::hf_noisemodel_linear_values_u},
    {ka_pal_xnr5_band_hf, 2, &Input::hf_noisemodel_linear_values_v},
    {ka_pal_xnr5_band_mf, 0, &Input::mf_noisemodel_linear_values_y},
    {ka_pal_xnr5_band_mf, 1, &Input::mf_noisemodel_linear_values_u},
    {ka_pal_xnr5_band_mf, 2, &Input::mf_noisemodel_linear_values_v},
    {ka_pal_xnr5_band_lf, 0, &Input::lf_noisemodel_linear_values_y},
    {ka_pal_xnr5_band_lf, 1, &Input::lf_noisemodel_linear_values_u},
    {ka_pal_xnr5_band_lf, 2, &Input::lf_noisemodel_linear_values_v},
    {ka_pal_xnr5_band_vlf, 0, &Input::vlf_noisemodel_linear_values_y},
    {ka_pal_xnr5_band_vlf, 1, &Input::vlf_noisemodel_linear_values_u},
    {ka_pal_xnr5_band_vlf, 2, &Input::vlf_noisemodel_linear_values_v},
    {ka_pal_xnr5_band_vhf, 0, &Input::vhf_noisemodel_linear_values_y},
};

// Stores the fit in the first basis and in those normalisation factors the band has. The other two
// bases are left to the caller, because the two noise models fill them differently.
void put_fit(const ka_pal_xnr5_basefunc &fit, const fit_target &t)
{
    std::copy(fit.x, fit.x + 5, t.a->x);
    std::copy(fit.y, fit.y + 4, t.a->y);
    std::copy(fit.slope, fit.slope + 4, t.a->slope);
    if (t.normfactor_y != nullptr)
    {
        *t.normfactor_y = fit.normfactor_y;
    }
    if (t.normfactor_uv != nullptr)
    {
        *t.normfactor_uv = fit.normfactor_uv;
    }
}

// The sample positions of a tuned curve: 33 level steps apart.
struct sample_axis
{
    // The last position is 33 * 31 = 1023, so 32 samples cover the whole 10-bit axis.
    int32_t x[32];
    constexpr sample_axis() : x{}
    {
        for (int32_t i = 0; i < 32; ++i)
        {
            x[i] = 33 * i;
        }
    }
};
constexpr sample_axis samples_x{};

// In exposure mode 7 the lowest levels are raised by up to the exposure ratio of the stream.
void raise_for_mode_7(const ka_pal_exposure_input *exposure, int32_t s[32])
{
    // The defaults hold when no ratio is found: rho is then 1.
    int32_t count = 0;
    float ratios[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ka_pal_xnr5_compute_exposure_ratios(&count, ratios, exposure);
    const double rho = count > 0 ? ratios[0] : 1.0;
    // n is the exposure ratio in whole stops, rounded up and at least 1. A ratio of 16 gives n =
    // 4, a limit g of 16 and the exponent -4/9; a ratio of 1 still allows a lift of 2.
    const double n = std::max(1.0, std::ceil(std::log2(rho)));
    const double g = std::exp2(n);
    const double e = -n / (n + 5.0);
    for (int32_t i = 0; i < 32; ++i)
    {
        // The negative exponent makes the lift largest at the dark end and almost 1 at 1023. For a
        // ratio of 16, position 0 would get about 21.8 and is held at 16, while position 33 gets
        // about 4.6. Replacing 0 by 1 avoids an infinite power.
        const double lift = std::min(g, std::pow(std::max(1, samples_x.x[i]) / 1024.0, e));
        s[i] = ka_pal_round_to<int32_t>(s[i] * lift, INT32_MIN, INT32_MAX);
    }
}

// Fits each tuned curve on its own, without exposure or parameter tables. Every row starts from a
// fresh fit, so the rows do not depend on each other.
template <typename Input>
void normal_noise_model(const Input &in, bool mode_7, const ka_pal_exposure_input *exposure, bool shift_flag,
                        ka_pal_xnr5_record *p)
{
    for (const fit_row<Input> &row : fit_table<Input>)
    {
        int32_t s[32];
        // The curve is copied because raise_for_mode_7 changes it in place and the tuning is
        // const.
        std::copy(std::begin(in.*row.curve), std::end(in.*row.curve), s);
        if (mode_7)
        {
            raise_for_mode_7(exposure, s);
        }
        ka_pal_xnr5_basefunc fit{};
        int32_t shift = 0;
        ka_pal_xnr5_compute_noise_model(samples_x.x, s, nullptr, nullptr, nullptr, &fit, &shift, row.band, shift_flag);
        const fit_target t = target_of(p, row.band, row.channel);
        put_fit(fit, t);
        if (t.b != nullptr)
        {
            // Thirteen words make up one basis: five knots, four values and four slopes. The table
            // depends on the shift that the fit has just returned, so it can only be built after
            // that call. VHF has no second basis and skips this.
            int32_t b[13];
            ka_pal_xnr5_init_static_table(b, shift);
            std::memcpy(t.b, b, sizeof(b));
        }
        *t.wbg = 0;
    }
}

// The per-channel parameter tables of the multi-exposure path: D, E and F of set Y, U or V, and their ranges.
template <typename Input> void channel_state(const Input &in, int32_t set, ka_pal_xnr5_channel_state *state)
{
    *state = ka_pal_xnr5_channel_state{};
    // Turns table entries of 0 .. 1023 into factors of 0 .. 1.
    const auto scaled = [](const int32_t(&from)[16], float *to) {
        std::transform(std::begin(from), std::end(from), to, [](int32_t v) { return v / 1023.0f; });
    };
    // All three factors start neutral, so a factor for which the set reads no table below stays at
    // 1.
    std::fill(std::begin(state->factor_d), std::end(state->factor_d), 1.0f);
    std::fill(std::begin(state->factor_e), std::end(state->factor_e), 1.0f);
    std::fill(std::begin(state->factor_f), std::end(state->factor_f), 1.0f);
    if (set == 0)
    {
        scaled(in.Y_parafacD, state->factor_d);
        scaled(in.Y_parafacE, state->factor_e);
        scaled(in.Y_parafacF, state->factor_f);
    }
    else if (set == 1)
    {
        scaled(in.U_parafacF, state->factor_f);
    }
    else
    {
        scaled(in.V_parafacD, state->factor_d);
    }
    for (int k = 0; k < 3; ++k)
    {
        // The ranges are stored as minimum and maximum pairs, side by side, and are the same for
        // the three sets.
        state->wbg_range[2 * k] = in.d_wbg_min[k] / 1023.0f;
        state->wbg_range[2 * k + 1] = in.d_wbg_max[k] / 1023.0f;
    }
}

// The caller has tested exposure and exposure_mode, and the kernels' start functions reject a
// missing color_filter when multi-exposure is on. The table in hdr is made once and used by all
// fits.
template <typename Input>
void multi_exposure_noise_model(const Input &in, const ka_pal_xnr5_sources &s, bool shift_flag, ka_pal_xnr5_record *p)
{
    ka_pal_xnr5_hdr_params hdr{};
    ka_pal_xnr5_compute_lut(static_cast<float>(in.short_threshold), static_cast<float>(in.medium_threshold),
                            static_cast<const ka_pal_xnr5_stream_record *>(s.color_filter), s.exposure, s.dol,
                            static_cast<const ka_pal_xnr5_exposure_mode_record *>(s.exposure_mode), &hdr);
    ka_pal_xnr5_channel_state states[3];
    for (int32_t set = 0; set < 3; ++set)
    {
        channel_state(in, set, &states[set]);
    }
    for (const fit_row<Input> &row : fit_table<Input>)
    {
        // Each fit works on its own copy of the set, so anything the call changes in it cannot
        // reach a later fit or the white-balance terms computed below.
        ka_pal_xnr5_channel_state state = states[row.channel];
        ka_pal_xnr5_basefunc fit{};
        int32_t shift = 0;
        ka_pal_xnr5_compute_noise_model(samples_x.x, in.*row.curve, nullptr, &hdr, &state, &fit, &shift, row.band,
                                        shift_flag);
        const fit_target t = target_of(p, row.band, row.channel);
        put_fit(fit, t);
        // The three bases are made equal here, which also replaces the zero third basis from
        // static_config.
        if (t.b != nullptr)
        {
            *t.b = *t.a;
            *t.c = *t.a;
        }
    }
    // The white-balance-gain terms, one per channel set; without gains the white point is neutral.
    const float red = s.wb_gains != nullptr ? s.wb_gains->r : 1.0f;
    const float green = s.wb_gains != nullptr ? s.wb_gains->gr : 1.0f;
    const float blue = s.wb_gains != nullptr ? s.wb_gains->b : 1.0f;
    // Gains go to units of 1/128, so 1.5 becomes 192. The bounds are half the int32 range, so that
    // a sum or difference of two such values still fits in 32 bits.
    const int32_t a = ka_pal_trunc_to<int32_t>(128.0f * red, INT32_MIN / 2, INT32_MAX / 2);
    const int32_t g = ka_pal_trunc_to<int32_t>(128.0f * green, INT32_MIN / 2, INT32_MAX / 2);
    const int32_t bl = ka_pal_trunc_to<int32_t>(128.0f * blue, INT32_MIN / 2, INT32_MAX / 2);
    int32_t wbg[3];
    for (int32_t set = 0; set < 3; ++set)
    {
        ka_pal_xnr5_pwl3 curves{};
        ka_pal_xnr5_compute_radial(states[set], &curves);
        wbg[set] = ka_pal_xnr5_pwl_sum(curves, a, g, bl);
    }
    // A second pass over the table, since the three terms are ready only now; the rows of one
    // channel share a term.
    for (const fit_row<Input> &row : fit_table<Input>)
    {
        *target_of(p, row.band, row.channel).wbg = wbg[row.channel];
    }
}

// Writes the per-frame part of the record over the static one. All pointers are tested before the
// first write, so a result of -1 leaves the record unchanged. xnr_5_2 relies on this for missing
// tuning with multi-exposure on.
template <typename Input>
int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const Input *tuning, const ka_pal_xnr5_sources &s,
                ka_pal_xnr5_record *p, bool shift_flag)
{
    if (run_kernel == nullptr || tuning == nullptr || p == nullptr)
    {
        return -1;
    }
    const Input &in = *tuning;
    const ka_isp_vyr_resolution_info *h = run_kernel->resolution_history;
    const int32_t width = h != nullptr ? h->output_width : 0;
    const int32_t height = h != nullptr ? h->output_height : 0;
    p->top_width = p->vhf_width = p->hf_width = p->mf_width = p->lf_width = p->vlf_width = width;
    p->top_height = p->vhf_height = p->hf_height = p->mf_height = p->lf_height = p->vlf_height = height;

    const bool mode_7 = exposure_mode_7(s);
    // Exposure mode 7 replaces the tuned distance clamp by 1 in all five bands.
    const int32_t clamp_distance = mode_7 ? 1 : std::clamp(in.min_distance_clamp, 0, 1023);
    p->hf.min_distance_clamp = p->mf.min_distance_clamp = p->lf.min_distance_clamp = clamp_distance;
    p->vlf.min_distance_clamp = p->vhf.min_distance_clamp = clamp_distance;

    const int32_t afc = in.afc_configuration;
    p->hf.afc_bypass = p->mf.afc_bypass = afc == 0 ? 1 : 0;
    // The weight is the inverse of the setting: 4 gives 1023 / 4 = 255. Zero would divide by zero,
    // so it gets the full 1023, with the blocks bypassed.
    const int32_t afc_weight = std::clamp(afc > 0 ? 1023 / afc : 1023, 0, 1023);
    p->hf.afc_weight_snr = p->hf.afc_weight_chroma = p->mf.afc_weight_snr = p->mf.afc_weight_chroma = afc_weight;

    put_maps(in, p);

    const double factor = weight_factor(s);
    const bool scaled = factor != 0.0;
    // The adaptation factor also scales the radial gain, which is then limited to 256: 100 with a
    // factor of 1.2 becomes 120. Without adaptation the tuned value is used as it is.
    const int32_t gain =
        scaled ? ka_pal_round_to<int32_t>(in.Radial_gain_user_tuning * factor, 0, 256) : in.Radial_gain_user_tuning;
    // Scales in the linear domain, before log_weight. For a factor of 2, a weight of 16384 becomes
    // 32768 and its log weight drops from 256 to 128. Luma weights do not pass through here.
    const auto chroma = [&](int32_t linear) {
        return scaled ? std::clamp(linear * factor, 0.0, 65535.0) : static_cast<double>(linear);
    };

    double r2 = 0.0;
    put_radial_geometry(run_kernel, p, &r2);
    put_radial_gain(run_kernel, s.shading, r2, gain, p);

    const int32_t vlf_y = log_weight(in.vlf_blf_noisemodel_lin_weight_y_y);
    const int32_t lf_y = log_weight(in.lf_blf_noisemodel_lin_weight_y_y);
    const int32_t mf_y = log_weight(in.mf_blf_noisemodel_lin_weight_y_y);
    std::fill(std::begin(p->vlf.weight_y), std::end(p->vlf.weight_y), vlf_y);
    std::fill(std::begin(p->lf.weight_y), std::end(p->lf.weight_y), lf_y);
    std::fill(std::begin(p->mf.weight_y), std::end(p->mf.weight_y), mf_y);
    // The first entry takes the weight of luma in the chroma filter; the two chroma entries share
    // the other weight.
    const auto put_uv = [&](int32_t(&w)[3], int32_t uv_y, int32_t uv_uv) {
        w[0] = log_weight(chroma(uv_y));
        w[1] = w[2] = log_weight(chroma(uv_uv));
    };
    put_uv(p->vlf.weight_uv, in.vlf_blf_noisemodel_lin_weight_uv_y, in.vlf_blf_noisemodel_lin_weight_uv_uv);
    put_uv(p->lf.weight_uv, in.lf_blf_noisemodel_lin_weight_uv_y, in.lf_blf_noisemodel_lin_weight_uv_uv);
    put_uv(p->mf.weight_uv, in.mf_blf_noisemodel_lin_weight_uv_y, in.mf_blf_noisemodel_lin_weight_uv_uv);
    put_uv(p->hf.weight_uv, in.hf_blf_noisemodel_lin_weight_uv_y, in.hf_blf_noisemodel_lin_weight_uv_uv);
    p->vhf.weight_y_y = log_weight(in.vhf_blf_noisemodel_lin_weight_y);

    // Without the exposure data or the exposure-mode record there is no exposure ratio to place knots at.
    if (ka_pal_xnr5_multi_exposure_on(s.dol) && s.exposure != nullptr && s.exposure_mode != nullptr)
    {
        multi_exposure_noise_model(in, s, shift_flag, p);
    }
    else
    {
        // This is also the fallback when multi-exposure is on but its records are missing, so the
        // frame still gets a noise model.
        normal_noise_model(in, mode_7, s.exposure, shift_flag, p);
    }
    return 0;
}

} // namespace

// The kernels' start tests and compute both ask this function, so their view of multi-exposure
// cannot differ. A missing record counts as off.
bool ka_pal_xnr5_multi_exposure_on(const ka_pal_dol_input *dol)
{
    return dol != nullptr && dol->enable != 0;
}

// The overloads give each tuning type its own instance of the shared template. Neither pointer is
// tested here: the kernel steps must have ruled out null.
void ka_pal_xnr5_set_static_config(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_xnr_5_1_input *tuning,
                                   ka_pal_xnr5_record *p)
{
    static_config(run_kernel, *tuning, p);
}

void ka_pal_xnr5_set_static_config(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_xnr_5_2_input *tuning,
                                   ka_pal_xnr5_record *p)
{
    static_config(run_kernel, *tuning, p);
}

// Returns 0, or -1 for a null run kernel, tuning or record. The sources may hold null pointers;
// each use in the computation has its own fallback, except color_filter, which must be present
// when multi-exposure runs.
int32_t ka_pal_xnr5_compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_xnr_5_1_input *tuning,
                            const ka_pal_xnr5_sources &sources, ka_pal_xnr5_record *p, bool shift_flag)
{
    return compute(run_kernel, tuning, sources, p, shift_flag);
}

int32_t ka_pal_xnr5_compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_xnr_5_2_input *tuning,
                            const ka_pal_xnr5_sources &sources, ka_pal_xnr5_record *p, bool shift_flag)
{
    return compute(run_kernel, tuning, sources, p, shift_flag);
}

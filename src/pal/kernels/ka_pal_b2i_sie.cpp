// The stages of the twin image-enhancement kernels: sharpening and chroma noise reduction, gamma and tone map,
// colour correction, and the RGB-to-YUV conversion with picture controls and effects folded in.
#include "pal/kernels/ka_pal_b2i_sie.h"

#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_thread_scratch.h"

#include "graph/gqmz_rundesc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{

// 0, 16, ..., 2048, then steps of 32, 64, 128 and 256 to 32512, and 32767.
const std::array<int32_t, ka_pal_b2i_sie_gamma_entries> &gamma_positions()
{
    // Built on the first call and then shared; the language runs this initialisation once even
    // when several threads arrive together.
    static const auto table = [] {
        std::array<int32_t, ka_pal_b2i_sie_gamma_entries> t{};
        ka_pal_block_utils::segmented_positions(ka_pal_block_utils::tone_scheme_385, t.data());
        // Another step of 256 from 32512 would reach 32768, one past the 15-bit range, so the last
        // position is set by hand.
        t[384] = 32767;
        return t;
    }();
    return table;
}

const std::array<int32_t, ka_pal_b2i_sie_tone_map_entries> &tone_map_positions()
{
    static const auto table = [] {
        std::array<int32_t, ka_pal_b2i_sie_tone_map_entries> t{};
        for (int i = 0; i < 512; ++i)
        {
            t[static_cast<size_t>(i)] = i * 64;
        }
        // 512 * 64 would be 32768, so the last interval is one shorter than the others.
        t[512] = 32767;
        return t;
    }();
    return table;
}

// Matrices in Q14, in row order Y, Cb, Cr. Each luma row adds up to 16383 and each chroma row to
// 0, so grey input gets no chroma; keep both sums when changing a value.
constexpr int32_t kBt601[9] = {4897, 9611, 1875, -2765, -5427, 8192, 8192, -6854, -1338};
constexpr int32_t kBt709[9] = {3484, 11716, 1183, -1877, -6315, 8192, 8192, -7441, -751};
constexpr int32_t kBt2020[9] = {4304, 11108, 971, -2288, -5904, 8192, 8192, -7533, -659};
// Luma is the plain sum of the three channels and chroma is zero. At 10 bits the entries become
// 1024 and are held at 1023.
constexpr int32_t kEffect64[9] = {16384, 16384, 16384, 0, 0, 0, 0, 0, 0};
// This matrix and the next are already in Q10 and are copied without a shift. Their luma rows add
// up to 1024 and their chroma rows to 0.
constexpr int32_t kDolMatrix[9] = {306, 601, 117, -175, -343, 518, 478, -400, -78};
constexpr int32_t kDefaultCsc[9] = {354, 367, 303, -251, -261, 512, 512, -281, -231};

void set_curve(b2i_sie_curve *c, const uint32_t x[6], const int32_t slope[5], const uint32_t y[5])
{
    std::copy(x, x + 6, c->x);
    std::copy(slope, slope + 5, c->slope);
    std::copy(y, y + 5, c->y);
}

// With every knot at the end of the range and no slope, the curve has the value y everywhere.
void flat_curve(b2i_sie_curve *c, uint32_t y)
{
    std::fill(c->x, c->x + 6, 32767u);
    std::fill(c->slope, c->slope + 5, 0);
    std::fill(c->y, c->y + 5, y);
}

// A sharpening curve into its field: x 0..32767, Q10 slopes +-1048575, y 0..1023.
void write_sharpening_curve(b2i_sie_curve *c, const uint32_t x[6], const int32_t slope[5], const uint32_t y[5])
{
    for (int i = 0; i < 6; ++i)
    {
        c->x[i] = std::min(x[i], 32767u);
    }
    for (int i = 0; i < 5; ++i)
    {
        c->slope[i] = std::clamp(slope[i], -1048575, 1048575);
        c->y[i] = std::min(y[i], 1023u);
    }
}

// Fills the sharpening fields from the required sharpening input, adjusted by two optional ones: a
// user setting that changes the gain and, for v1_1, separate overshoot and undershoot limits. It
// runs whether or not sharpening is enabled, so these fields are always fresh after an enabled
// frame.
void sharpening(ka_pal_b2i_sie_variant variant, const ka_pal_b2i_sie_inputs &in, ka_pal_b2i_sie_params *p)
{
    const ka_pal_sharpening_input &usm = *in.sharpening;
    // The kernel and ramp helpers take this array by position, so the order of the six values must
    // not change.
    const int32_t params[6] = {usm.enable, usm.threshold, usm.radius,
                               usm.amount, usm.osc_limit, usm.osc_texture_edge_sensitivity};
    flat_curve(&p->usm_fixed_curve, 1023);
    p->usm_curve_bits = 10;
    p->usm_enable = static_cast<uint32_t>(usm.enable);

    int32_t a = usm.amount;
    // A level below 1 leaves the user's strength out. With amount 100 and strength 10 the sum is
    // 140, and 0.16 * 140 gives a gain of 22.
    if (in.sharpening_setting != nullptr && in.sharpening_setting->level >= 1)
    {
        a = usm.amount + 4 * in.sharpening_setting->strength;
    }
    const uint32_t gain = ka_pal_round_to<uint32_t>(0.16f * static_cast<float>(a), 0u, 255u);
    p->usm_gain[0] = p->usm_gain[1] = gain;

    int32_t taps[6];
    ka_pal_block_utils::make_usm_kernel_5x5(params, taps);
    for (int i = 0; i < 6; ++i)
    {
        p->usm_taps[i] = std::clamp(taps[i], -63, 63);
    }

    uint32_t x[6], y[5];
    int32_t slope[5];
    // Both curves are built in the same arrays, so this flat start must be restored before the
    // second one; otherwise knots of the first could remain.
    const auto preset = [&] {
        std::fill(x, x + 6, 32767u);
        std::fill(y, y + 5, 1023u);
        std::fill(slope, slope + 5, 0);
    };
    preset();
    // A zero threshold needs no ramp: the curve stays flat at 1023, full strength at every level.
    if (usm.threshold != 0)
    {
        ka_pal_block_utils::set_rising_ramp_q10(params, x, y, slope);
    }
    write_sharpening_curve(&p->usm_threshold_curve, x, slope, y);

    preset();
    // The top sensitivity value likewise keeps the curve flat instead of letting it fall.
    if (usm.osc_texture_edge_sensitivity != 32767)
    {
        ka_pal_block_utils::set_falling_ramp_q10(params, x, y, slope);
    }
    write_sharpening_curve(&p->osc_curve_0, x, slope, y);
    p->osc_curve_1 = p->osc_curve_0;

    p->undershoot_level = p->overshoot_level = 32767;
    const uint32_t limit = static_cast<uint32_t>(std::clamp(usm.osc_limit, 0, 32767));
    p->overshoot_limit = p->undershoot_limit = limit;
    // Without a valid separate input, or on v1_0, both directions keep the common limit set just
    // above.
    if (variant == ka_pal_b2i_sie_variant::v1_1 && in.osc != nullptr && in.osc->is_valid == 1)
    {
        p->overshoot_limit = static_cast<uint32_t>(std::clamp(in.osc->osc_limit_overshoot, 0, 32767));
        p->undershoot_limit = static_cast<uint32_t>(std::clamp(in.osc->osc_limit_undershoot, 0, 32767));
    }
}

void chroma_noise(const ka_pal_b2i_sie_input &sie, ka_pal_b2i_sie_params *p)
{
    b2i_sie_curve *curves[2] = {&p->cnr_local_curve, &p->cnr_global_curve};
    const int32_t thresholds[2] = {sie.cnr_local_coring_th, sie.cnr_global_coring_th};
    for (int c = 0; c < 2; ++c)
    {
        // A negative threshold survives the casts there and back, and ends in the curve's case for
        // 1 and below.
        ka_pal_b2i_sie_cnr_coring_curve(static_cast<uint32_t>(thresholds[c]), curves[c]->x, curves[c]->slope,
                                        curves[c]->y);
    }
    p->cnr_iir_power = static_cast<uint32_t>(sie.cnr_iir_power);
    // The taps follow exp(-d * d / s) at distances 1 and 2. A power of 0 would divide by zero, so
    // both side weights are then set to 0.
    const float s = static_cast<float>(sie.cnr_fir_power) / 20.0f;
    const float a = s > 0.0f ? std::exp(-1.0f / s) : 0.0f;
    const float b = s > 0.0f ? std::exp(-4.0f / s) : 0.0f;
    const float sum = (b + b) + (a + a) + 1.0f;
    const int32_t t1 = ka_pal_round_to<int32_t>(128.0f * a / sum, -65536, 65536);
    const int32_t t2 = ka_pal_round_to<int32_t>(128.0f * b / sum, -65536, 65536);
    // The centre takes whatever the rounded side taps leave of 128, so centre plus twice each side
    // tap is exactly 128. Power 20 gives sides 27 and 1 and a centre of 72.
    const int32_t t0 = 2 * (64 - t2 - t1);
    p->cnr_fir_taps[0] = static_cast<uint32_t>(std::clamp(t2, 0, 127));
    p->cnr_fir_taps[1] = static_cast<uint32_t>(std::clamp(t1, 0, 127));
    // With power 0 the centre comes out as 128, which does not fit the field and is held at 127.
    p->cnr_fir_taps[2] = static_cast<uint32_t>(std::clamp(t0, 0, 127));
}

void gamma_table(const ka_pal_b2i_sie_inputs &in, ka_pal_b2i_sie_params *p)
{
    // The linear curve stays in use for any transfer code not handled below, including the 48
    // assumed without a media format.
    const float *curve = ka_pal_b2i_sie_linear_curve();
    uint32_t length = ka_pal_b2i_sie_curve_samples;
    // Without a media format the stream's transfer curve is unknown; linear is the neutral choice.
    const uint32_t oetf = in.media_format != nullptr ? in.media_format->oetf : 48u;
    // The caller's samples reach the integer conversion only when finite.
    float *const custom = pal::ThreadScratch<std::array<float, ka_pal_b2i_sie_curve_samples>>().data();
    if (oetf == 0)
    {
        curve = ka_pal_b2i_sie_srgb_curve();
    }
    else if (oetf == 32)
    {
        curve = ka_pal_b2i_sie_bt709_curve();
    }
    else if (oetf == ka_pal_block_utils::media_format_custom)
    {
        length = in.gamma_tone_map->gamma_lut_size;
        const uint32_t n = std::min<uint32_t>(length, ka_pal_b2i_sie_curve_samples);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float v = in.gamma_tone_map->gamma[i];
            custom[i] = std::isnan(v) ? 0.0f : v;
        }
        curve = custom;
    }
    const auto &positions = gamma_positions();
    if (!ka_pal_block_utils::resample_curve_to_table(positions.data(), curve, length, p->gamma_lut,
                                                     ka_pal_b2i_sie_gamma_entries, 1.0f, 32767, 32768, 0))
    {
        // If the curve cannot be resampled, each entry gets its own position, so the table passes
        // values through unchanged.
        std::copy(positions.begin(), positions.end(), p->gamma_lut);
    }
}

void tone_map_table(const ka_pal_gamma_tone_map_input &g, ka_pal_b2i_sie_params *p)
{
    const uint32_t n = g.tone_map_lut_size;
    // The search stays within the input's 2048 gains whatever size the caller gives.
    const uint32_t searched = std::clamp<uint32_t>(n, 1u, ka_pal_b2i_sie_curve_samples);
    float b = g.tone_map[0];
    for (uint32_t i = 1; i < searched; ++i)
    {
        if (g.tone_map[i] > b)
        {
            b = g.tone_map[i];
        }
    }
    // A non-finite maximum is taken as unity; the shift cannot go below 0.
    if (!std::isfinite(b))
    {
        b = 1.0f;
    }
    // The exponent is the smallest power of two that covers the largest gain. A maximum of 3.0
    // gives e = 2, shift 13 and scale 8192, so 3.0 is stored as 24576 and fits in 15 bits.
    const float e_real = std::ceil(std::log(std::max(1.0f, b)) / std::log(2.0f));
    const int32_t e = static_cast<int32_t>(std::min(e_real, 15.0f));
    p->tone_map_shift = static_cast<uint32_t>(15 - e);
    // At e = 0 the scale would be 32768, one more than an entry may hold, so 32767 stands for a
    // gain of one.
    const int32_t scale = e == 0 ? 32767 : (1 << (15 - e));
    uint32_t table[ka_pal_b2i_sie_tone_map_entries] = {};
    if (!ka_pal_block_utils::resample_curve_to_table(tone_map_positions().data(), g.tone_map, n, table,
                                                     ka_pal_b2i_sie_tone_map_entries,
                                                     static_cast<float>(int64_t{1} << e), 32767, scale, 1))
    {
        // The fallback stores the scale itself in every entry, which is a gain of one under the
        // shift chosen above.
        ka_pal_block_utils::fill_u32(table, ka_pal_b2i_sie_tone_map_entries, static_cast<uint32_t>(scale));
    }
    std::copy(table, table + ka_pal_b2i_sie_tone_map_entries, p->tone_map_lut);
}

void colour_correction(const ka_pal_ccm_gains_input &ccm, ka_pal_b2i_sie_params *p)
{
    // Starting at 1.0 keeps the logarithm from going negative, so matrices with small gains use
    // the full 10 fraction bits.
    float m = 1.0f;
    for (int i = 0; i < 9; ++i)
    {
        // NaN compares false and leaves the maximum alone.
        m = std::max(m, std::fabs(ccm.ccm_gains[i]));
    }
    const float e_real = std::ceil(std::log(m) / std::log(2.0f));
    // A largest gain of 2.5 gives e = 2 and shift 8, so it is stored as 640. The cap of 9 leaves
    // at least one fraction bit, and gains too large for that are held at the coefficient limits.
    const int32_t e = static_cast<int32_t>(std::clamp(e_real, 0.0f, 9.0f));
    p->ccm_shift = static_cast<uint32_t>(std::max(10 - e, 1));
    const float one = static_cast<float>(1 << p->ccm_shift);
    for (int i = 0; i < 9; ++i)
    {
        p->ccm_coeffs[i] = ka_pal_round_to<int32_t>(one * ccm.ccm_gains[i], -1024, 1023);
    }
}

void colour_conversion(ka_pal_b2i_sie_variant variant, const ka_pal_b2i_sie_inputs &in, ka_pal_b2i_sie_params *p)
{
    // An active DOL input fixes the matrix and ends the stage here: the offsets keep their earlier
    // values and picture controls and effects are not applied.
    if (in.dol != nullptr && in.dol->enable != 0)
    {
        std::copy(kDolMatrix, kDolMatrix + 9, p->csc_coeffs);
        return;
    }
    int32_t c[9] = {}, o[3] = {};
    // The set points at the local arrays, so the effect helpers change c and o through it. They
    // reach the record only after the last effect.
    const ka_pal_block_utils::ka_pal_csc_config set{c, 10, o, variant == ka_pal_b2i_sie_variant::v1_0 ? 10u : 16u};
    // The media format is read without a test; compute_enabled has already returned when it is
    // missing.
    const uint32_t code = in.media_format->csc;
    if (code == 240)
    {
        for (int i = 0; i < 9; ++i)
        {
            // Without the custom matrix the set stays all zero.
            const int32_t q = in.vyr_csc != nullptr ? in.vyr_csc->rgb2yuv_coef[i] : 0;
            // The custom coefficients are in thousandths, and 1.024 turns them into Q10: 299
            // becomes 306, while 1000 becomes 1024 and is held at 1023.
            c[i] = ka_pal_round_to<int32_t>(1.024f * static_cast<float>(q), -1023, 1023);
        }
    }
    else if (!ka_pal_csc_standard_matrix(code, c, 10))
    {
        // A code without a fixed matrix gets one derived from the luma weights.
        ka_pal_b2i_sie_rgb2yuv_from_luma_coefs(variant, *in.luma_coefs, c);
    }
    // Controls and effects work on the finished matrix, so this must follow whichever branch
    // filled it.
    ka_pal_csc_apply_user_effects(set, code, *in.color_effect);
    std::copy(c, c + 9, p->csc_coeffs);
    std::copy(o, o + 3, p->csc_offsets);
}

void chroma_filter(uint32_t mpeg_type, ka_pal_b2i_sie_params *p)
{
    static constexpr int32_t mpeg1[8] = {1, 3, 3, 1, 1, 3, 3, 1};
    static constexpr int32_t mpeg2[8] = {0, 1, 1, 0, 0, 1, 1, 0};
    std::copy_n(mpeg_type == 0 ? mpeg1 : mpeg2, 8, p->chroma_filter_taps);
    // The shift matches the sum of the taps, 16 or 4, so a flat area keeps its chroma level.
    // Change taps and shift together.
    p->chroma_filter_shift = mpeg_type == 0 ? 4 : 2;
}

// The part common to the default and the disabled record: colour conversion on, every other stage
// off. The disabled path replaces the matrix afterwards.
void default_head(ka_pal_b2i_sie_params *p)
{
    p->csc_enable = 1;
    p->usm_enable = p->gamma_lut_enable = p->gamma_tm_enable = p->ccm_enable = p->cnr_enable = 0;
    std::copy(kDefaultCsc, kDefaultCsc + 9, p->csc_coeffs);
    p->csc_coeff_shift = 10;
    std::fill(p->csc_offsets, p->csc_offsets + 3, 0);
    chroma_filter(0, p);
}

} // namespace

// The stage's curves are cut, not rounded, to five decimals.
const float *ka_pal_b2i_sie_srgb_curve()
{
    return ka_pal_block_utils::builtin_transfer_curve(ka_pal_block_utils::transfer_curve::srgb,
                                                      ka_pal_block_utils::decimals::truncated);
}

const float *ka_pal_b2i_sie_bt709_curve()
{
    return ka_pal_block_utils::builtin_transfer_curve(ka_pal_block_utils::transfer_curve::bt709,
                                                      ka_pal_block_utils::decimals::truncated);
}

const float *ka_pal_b2i_sie_linear_curve()
{
    return ka_pal_block_utils::builtin_transfer_curve(ka_pal_block_utils::transfer_curve::linear,
                                                      ka_pal_block_utils::decimals::truncated);
}

void ka_pal_csc_matrix_from_q14(const int32_t q14[9], int32_t m[9], uint32_t bits)
{
    const uint32_t shift = bits >= 14 ? 0 : 14 - bits;
    // Capping the bit count at 30 keeps the limit within int32_t; 10 bits give 1023.
    const int32_t limit = static_cast<int32_t>((int64_t{1} << std::min(bits, 30u)) - 1);
    for (int i = 0; i < 9; ++i)
    {
        // The right shift rounds towards minus infinity, so at 10 bits 4897 becomes 306 and -2765
        // becomes -173.
        m[i] = std::clamp(q14[i] >> shift, -limit, limit);
    }
}

// Returns false and leaves m untouched for a code it does not know; the caller must then fill the
// matrix itself.
bool ka_pal_csc_standard_matrix(uint32_t code, int32_t m[9], uint32_t bits)
{
    switch (code)
    {
    case 32:
    case 224:
        ka_pal_csc_matrix_from_q14(kBt601, m, bits);
        if (code == 224)
        {
            // Code 224 keeps the BT.601 luma row and clears both chroma rows, giving a grey
            // picture.
            std::fill(m + 3, m + 9, 0);
        }
        return true;
    case 48:
        ka_pal_csc_matrix_from_q14(kBt709, m, bits);
        return true;
    case 64:
    case 80:
        ka_pal_csc_matrix_from_q14(kBt2020, m, bits);
        return true;
    case 68:
    case 84:
        // These two codes are known but yield an all-zero matrix, so the caller does not go on to
        // the luma weights.
        std::fill(m, m + 9, 0);
        return true;
    default:
        return false;
    }
}

void ka_pal_csc_apply_user_effects(const ka_pal_block_utils::ka_pal_csc_config &set, uint32_t code,
                                   const ka_pal_color_effect_input &fx)
{
    int32_t *c = set.coefficients;
    // Clamping comes before the narrowing, so a setting of 200 becomes 127 instead of wrapping to
    // -56.
    const auto as_i8 = [](int32_t v) { return static_cast<int8_t>(std::clamp(v, -128, 127)); };
    // A custom matrix (code 240) is not altered by the four picture controls, but the effect below
    // still applies to it.
    if (code != 240)
    {
        ka_pal_block_utils::csc_apply_brightness(set, as_i8(fx.manual_brightness));
        ka_pal_block_utils::csc_apply_contrast(set, as_i8(fx.manual_contrast));
        ka_pal_block_utils::csc_apply_hue(set, as_i8(fx.manual_hue));
        ka_pal_block_utils::csc_apply_saturation(set, as_i8(fx.manual_saturation), fx.saturation_factor);
    }
    switch (static_cast<uint32_t>(fx.effect))
    {
    case ka_pal_block_utils::csc_effect_sepia:
        ka_pal_block_utils::csc_apply_sepia(set);
        break;
    case ka_pal_block_utils::csc_effect_fixed_matrix:
        // This overwrites the coefficients, so changes the controls made to them are lost; the
        // offsets are not touched here.
        ka_pal_csc_matrix_from_q14(kEffect64, c, set.coefficient_bits);
        break;
    case ka_pal_block_utils::csc_effect_negative:
        // Codes 0 and 240 use the full negative, and all others the form that works with a luma
        // offset.
        if (code == 0 || code == 240)
        {
            ka_pal_block_utils::csc_apply_negative(set);
        }
        else
        {
            ka_pal_block_utils::csc_apply_negative_luma_offset(set);
        }
        break;
    case ka_pal_block_utils::csc_effect_monochrome:
        // Clearing the two chroma rows leaves luma and offsets as the controls set them.
        std::fill(c + 3, c + 9, 0);
        break;
    case ka_pal_block_utils::csc_effect_chroma_tint:
        ka_pal_block_utils::csc_apply_chroma_tint(set);
        break;
    default:
        break;
    }
}

// Builds a Q10 matrix from Q15 luma weights. In v1_0 the chroma rows are normalised so that their
// largest entry is 0.5; v1_1 leaves that division out. With weights 0.299, 0.587 and 0.114 the
// first Cb entry is -173 in v1_0 and -153 in v1_1.
void ka_pal_b2i_sie_rgb2yuv_from_luma_coefs(ka_pal_b2i_sie_variant variant, const ka_pal_luma_coefs_input &luma,
                                            int32_t m[9])
{
    const float kr = static_cast<float>(luma.luma_coefs[0]) / 32768.0f;
    const float kg = static_cast<float>(luma.luma_coefs[1]) / 32768.0f;
    const float kb = static_cast<float>(luma.luma_coefs[2]) / 32768.0f;
    float f[9];
    if (variant == ka_pal_b2i_sie_variant::v1_0)
    {
        const float f_in[9] = {kr,
                               kg,
                               kb,
                               -(0.5f * kr) / (1.0f - kb),
                               -(0.5f * kg) / (1.0f - kb),
                               0.5f,
                               0.5f,
                               -(0.5f * kg) / (1.0f - kr),
                               -(0.5f * kb) / (1.0f - kr)};
        std::copy(f_in, f_in + 9, f);
    }
    else
    {
        const float f_in[9] = {
            kr, kg, kb, -0.5f * kr, -0.5f * kg, 0.5f * (1.0f - kb), 0.5f * (1.0f - kr), -0.5f * kg, -0.5f * kb};
        std::copy(f_in, f_in + 9, f);
    }
    for (int i = 0; i < 9; ++i)
    {
        // A weight of 1.0 divides by zero; the infinity is held at the field's limit.
        m[i] = ka_pal_round_to<int32_t>(1024.0f * f[i], -1023, 1023);
    }
}

// Builds a five-segment curve that holds back values below the threshold and passes larger ones
// unchanged. The knots have three forms depending on the threshold, and the slopes are then
// derived from them in Q6, where 64 means one.
void ka_pal_b2i_sie_cnr_coring_curve(uint32_t threshold, uint32_t x[6], int32_t slope[5], uint32_t y[5])
{
    const int32_t th = static_cast<int32_t>(threshold);
    if (th <= 1)
    {
        // With nothing to suppress, output equals input, and all five slopes come out as 64.
        static constexpr uint32_t knots[6] = {0, 6553, 13106, 19659, 26212, 32767};
        std::copy(knots, knots + 6, x);
        std::copy(knots, knots + 5, y);
    }
    else if (th <= 10)
    {
        // Small thresholds have no room for a soft knee: output is 0 up to t - 1 and reaches t one
        // level later. For t = 10 the knots are 0, 9, 10, 10929, 21848 and 32767, and the second
        // slope is 640.
        const uint32_t t = static_cast<uint32_t>(th), q = static_cast<uint32_t>((32767 - th) / 3);
        const uint32_t knots[6] = {0, t - 1, t, t + q, t + 2 * q, 32767};
        const uint32_t values[5] = {0, 0, t, t + q, t + 2 * q};
        std::copy(knots, knots + 6, x);
        std::copy(values, values + 5, y);
    }
    else
    {
        const float t = static_cast<float>(th);
        const auto r = [](float v) { return ka_pal_round_to<uint32_t>(v, 0u, 0x7fffffffu); };
        // Larger thresholds rise gradually to meet the identity line at the threshold. For 1024
        // the knots are 0, 497, 768, 891 and 1024, with values 0, 3, 104, 339 and 1024.
        const uint32_t knots[6] = {0, r(0.485f * t), r(0.75f * t), r(0.87f * t), static_cast<uint32_t>(th), 32767};
        const uint32_t values[5] = {0, r(0.0031f * t), r(0.1012f * t), r(0.3312f * t), static_cast<uint32_t>(th)};
        std::copy(knots, knots + 6, x);
        std::copy(values, values + 5, y);
    }
    for (int i = 0; i < 5; ++i)
    {
        // The signed 64-bit difference can go below zero where the unsigned knots would wrap. A
        // threshold above 32767 puts the last knot behind the one before it, and that segment then
        // gets slope 0.
        const int64_t d = int64_t{x[i + 1]} - int64_t{x[i]};
        const int64_t next = i == 4 ? 32767 : int64_t{y[i + 1]};
        slope[i] = d >= 1 ? static_cast<int32_t>((64 * (next - int64_t{y[i]})) / d) : 0;
    }
}

namespace
{

ka_pal_b2i_sie_params make_default_record()
{
    ka_pal_b2i_sie_params record;
    ka_pal_b2i_sie_params *p = &record;
    // Clears the whole record first, so fields not named below, such as the tone-map table, are
    // zero.
    std::memset(p, 0, sizeof(*p));
    default_head(p);
    // These three arrays describe the spacing of gamma_positions and must agree with it. The first
    // segment covers 2048 in steps of 16, hence 128 entries, and each later one adds 64, for
    // example 2048 / 32.
    static constexpr uint32_t starts[5] = {0, 2048, 4096, 8192, 16384};
    static constexpr uint32_t indices[5] = {0, 128, 192, 256, 320};
    static constexpr uint32_t steps[5] = {4, 5, 6, 7, 8};
    std::copy(starts, starts + 5, p->gamma_seg_start);
    std::copy(indices, indices + 5, p->gamma_seg_index);
    std::copy(steps, steps + 5, p->gamma_seg_step_log2);
    const auto &positions = gamma_positions();
    std::copy(positions.begin(), positions.end(), p->gamma_lut);
    p->tone_map_shift = 13;
    // 1023 is the closest a coefficient can come to 1.0 with a shift of 10.
    static constexpr int32_t identity[9] = {1023, 0, 0, 0, 1023, 0, 0, 0, 1023};
    std::copy(identity, identity + 9, p->ccm_coeffs);
    p->ccm_shift = 10;
    p->tone_map_start = 0;
    p->tone_map_index = 0;
    // A step of 2 to the power 6 is the spacing of 64 used by tone_map_positions.
    p->tone_map_step_log2 = 6;
    static constexpr uint32_t osc_x[6] = {0, 5000, 10000, 15000, 20000, 25000};
    static constexpr int32_t zero_slopes[5] = {};
    static constexpr uint32_t osc_y[5] = {1023, 1023, 1023, 1023, 1023};
    set_curve(&p->osc_curve_0, osc_x, zero_slopes, osc_y);
    p->osc_curve_1 = p->usm_fixed_curve = p->usm_threshold_curve = p->osc_curve_0;
    p->usm_curve_bits = 0;
    p->undershoot_level = p->overshoot_level = 1024;
    p->undershoot_limit = p->overshoot_limit = 30;
    static constexpr int32_t taps[6] = {32, -3, -1, -1, -1, -1};
    std::copy(taps, taps + 6, p->usm_taps);
    static constexpr uint32_t local_x[6] = {0, 512, 768, 896, 1024, 32767};
    // Q6 slopes between the knots: the first is 64 * 64 / 512 = 8, and the last, 64, passes values
    // on one to one.
    static constexpr int32_t local_s[5] = {8, 32, 160, 256, 64};
    static constexpr uint32_t local_y[5] = {0, 64, 192, 512, 1023};
    set_curve(&p->cnr_local_curve, local_x, local_s, local_y);
    static constexpr uint32_t global_x[6] = {0, 5, 8, 9, 10, 32767};
    static constexpr int32_t global_s[5] = {13, 21, 192, 320, 64};
    static constexpr uint32_t global_y[5] = {0, 1, 2, 5, 10};
    set_curve(&p->cnr_global_curve, global_x, global_s, global_y);
    p->cnr_iir_power = 0;
    // Outer tap first and centre last; the centre plus twice the others makes 128, as in
    // chroma_noise.
    p->cnr_fir_taps[0] = 0;
    p->cnr_fir_taps[1] = 1;
    p->cnr_fir_taps[2] = 126;
    return record;
}

} // namespace

// Filled during program start by a function call, so a static object in another source file must
// not rely on it in its own initialisation.
const ka_pal_b2i_sie_params ka_pal_b2i_sie_default_record = make_default_record();

void ka_pal_b2i_sie_set_default_record(ka_pal_b2i_sie_params *p)
{
    std::memcpy(p, &ka_pal_b2i_sie_default_record, sizeof(*p));
}

namespace
{

// Names the inputs that later code reads without a test. The rest (media format, DOL, custom
// matrix, user sharpening and separate limits) may be null and are tested where they are used.
bool required_present(const ka_pal_b2i_sie_inputs &in)
{
    return in.sie != nullptr && in.gamma_tone_map != nullptr && in.ccm_gains != nullptr && in.color_effect != nullptr &&
           in.wb_gains != nullptr && in.luma_coefs != nullptr && in.sharpening != nullptr;
}

// A disabled kernel still has to deliver YUV, so white balance, colour correction and conversion
// are folded into a single matrix while the other stages are off. Fields outside the head are not
// written. The required inputs must be present.
void set_disabled_record(const ka_pal_b2i_sie_inputs &in, ka_pal_b2i_sie_params *p)
{
    default_head(p);
    const float wb[4] = {in.wb_gains->gr, in.wb_gains->r, in.wb_gains->b, in.wb_gains->gb};
    float ccm[9], coefs[9] = {};
    std::copy(in.ccm_gains->ccm_gains, in.ccm_gains->ccm_gains + 9, ccm);
    ka_pal_block_utils::calc_linear_rgb2yuv_coefs(static_cast<uint32_t>(in.luma_coefs->mode), in.luma_coefs->luma_coefs,
                                                  wb, ccm, coefs);
    for (int i = 0; i < 9; ++i)
    {
        p->csc_coeffs[i] = ka_pal_round_to<int32_t>(1024.0f * coefs[i], -1023, 1023);
    }
}

// Computes the record stage by stage. It does not set the coefficient shift or the segment layouts
// of the gamma and tone-map tables; those come from the default record, so the stream constant
// step has to run first.
void compute_enabled(ka_pal_b2i_sie_variant variant, const ka_pal_b2i_sie_inputs &in, ka_pal_b2i_sie_params *p)
{
    const ka_pal_b2i_sie_input &sie = *in.sie;
    p->csc_enable = static_cast<uint32_t>(sie.csc_enable);
    p->gamma_lut_enable = static_cast<uint32_t>(sie.gamma_lut_enable);
    p->gamma_tm_enable = static_cast<uint32_t>(sie.gamma_tm_enable);
    p->ccm_enable = static_cast<uint32_t>(sie.ccm_enable);
    p->cnr_enable = static_cast<uint32_t>(sie.cnr_enable);
    sharpening(variant, in, p);
    // A stage that is off is skipped, and its fields keep whatever the record held before.
    if (sie.gamma_lut_enable != 0)
    {
        gamma_table(in, p);
    }
    if (sie.gamma_tm_enable != 0)
    {
        tone_map_table(*in.gamma_tone_map, p);
    }
    if (sie.ccm_enable != 0)
    {
        colour_correction(*in.ccm_gains, p);
    }
    if (sie.cnr_enable != 0)
    {
        chroma_noise(sie, p);
    }
    // Without a media format there is no code to choose a matrix by, so conversion is switched off
    // and the chroma filter is left as it was.
    if (in.media_format == nullptr)
    {
        p->csc_enable = 0;
        return;
    }
    colour_conversion(variant, in, p);
    chroma_filter(static_cast<uint32_t>(sie.mpeg_type), p);
}

} // namespace

// Lays down the default record when the kernel is enabled or a required input is missing. For a
// disabled kernel with its inputs present it writes nothing and still returns 0, as the parameters
// step then writes the head itself.
int32_t ka_pal_b2i_sie_stream_constant(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_b2i_sie_inputs &in,
                                       ka_pal_b2i_sie_params *p)
{
    if (p == nullptr)
    {
        return -1;
    }
    // Without a run kernel there is no enable word to read; the parameters step writes nothing either.
    if (!required_present(in) || (run_kernel != nullptr && run_kernel->enable != 0))
    {
        ka_pal_b2i_sie_set_default_record(p);
    }
    return 0;
}

// Chooses between the default, disabled and computed record. A null record is its one error.
int32_t ka_pal_b2i_sie_parameters(ka_pal_b2i_sie_variant variant, const ka_isp_vyr_run_kernels *run_kernel,
                                  const ka_pal_b2i_sie_inputs &in, ka_pal_b2i_sie_params *p)
{
    if (p == nullptr)
    {
        return -1;
    }
    // This test must come before both later paths, since each reads the required inputs directly.
    // It also comes before the run kernel test, so missing inputs give the default record even
    // without a run kernel.
    if (!required_present(in))
    {
        ka_pal_b2i_sie_set_default_record(p);
        return 0;
    }
    if (run_kernel == nullptr)
    {
        return 0;
    }
    if (run_kernel->enable == 0)
    {
        set_disabled_record(in, p);
        return 0;
    }
    compute_enabled(variant, in, p);
    return 0;
}

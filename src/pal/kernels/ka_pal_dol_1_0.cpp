// dol_1_0: the first-generation DOL merge of two or three exposures. Gains bring every exposure to the first
// one's scale, the clip groups and the noise model follow from them, the burnt and shadow ramps and the flicker
// words from tuning, and the sensor's companding curve is reduced to 8 knots. Quotients of exposure times and
// gains go to integers through the guarded fixed-point routine, so a zero time or gain gives a clamp end.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_dol.h"
#include "pal/kernels/ka_pal_glu.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr int64_t int64_top = std::numeric_limits<int64_t>::max();
constexpr int64_t int64_bottom = std::numeric_limits<int64_t>::min();

// The clamp runs in 64 bits, so the cast afterwards cannot wrap.
int32_t clamp64(int64_t v, int32_t lo, int32_t hi)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

int64_t round64(double v)
{
    return ka_pal_round_to<int64_t>(v, int64_bottom, int64_top);
}

int64_t trunc64(double v)
{
    return ka_pal_trunc_to<int64_t>(v, int64_bottom, int64_top);
}

// A ratio of 1 gives 0 and a ratio of 0 gives minus infinity, so callers convert the result
// through a bounded routine.
float log2f_of(float v)
{
    return std::log(v) / std::log(2.0f);
}

// Q14 and Q19 gains, limited to just under 16.
uint32_t q14(float v)
{
    // 1.0 gives 16384. The cap gives 16 x 16384 - 1 = 262143, which is also where an infinite gain
    // from a zero ratio ends.
    const float c = std::min(std::max(v, 0.0f), 16.0f - 1.0f / 16384.0f);
    return static_cast<uint32_t>(
        ka_pal_round_to<int32_t>(static_cast<float>(static_cast<double>(c) * 16384.0), 0, 262143));
}

uint32_t q19(float v)
{
    const float c = std::min(std::max(v, 0.0f), 16.0f - 1.0f / 524288.0f);
    return static_cast<uint32_t>(
        ka_pal_round_to<int32_t>(static_cast<float>(static_cast<double>(c) * 524288.0), 0, 8388607));
}

// A left shift of a noise term, saturated to the field.
int32_t shifted(int64_t v, uint32_t shift, int32_t hi)
{
    if (v <= 0)
    {
        return 0;
    }
    // The limit is shifted down instead of the value up, so the test itself cannot overflow. With
    // hi = 32767 and shift = 3 the limit is 4095: 4095 gives 32760, and 4096 gives 32767.
    return v > (int64_t{hi} >> shift) ? hi : static_cast<int32_t>(v << shift);
}

// The dp words of one threshold pair: the tuned share of a span and its reciprocal.
struct dp_pair
{
    uint32_t max;
    uint32_t recip;
};

dp_pair dp_of(float power, int64_t span, uint32_t shift)
{
    // A span of 1048576 at a power of 0.25 gives 262144 >> 10 = 256, and with shift 16 a
    // reciprocal of 65536 / 256 = 256. A negative span gives a maximum of 0; the divisor is then
    // 1, and the reciprocal is held at 65535 for shift 16.
    const int64_t p = std::max<int64_t>(trunc64(power * static_cast<float>(span)) >> 10, 0);
    const int64_t m = std::min<int64_t>(p, 65535);
    const float recip = static_cast<float>(int64_t{1} << shift) / static_cast<float>(std::max<int64_t>(m, 1));
    return {static_cast<uint32_t>(m), static_cast<uint32_t>(ka_pal_round_to<int32_t>(recip, 0, 65535))};
}

// The flicker slope and offset of one threshold pair.
void lfm_pair(int32_t t1, int32_t t2, uint32_t *slope, uint32_t *offset)
{
    const int64_t u = 31 * int64_t{t1};
    const int64_t span = 31 * int64_t{t2} - u;
    if (span >= 1)
    {
        // 2031616 is 31 x 65536, so the slope is 65536 / (t2 - t1). The two minus signs round the
        // offset up: t1 = 100 and t2 = 356 give q = 256 and 793600 / 65536 = 12.1, stored as 13.
        // The offset uses q before its clamp to 1984.
        const int64_t q = 2031616 / span;
        *slope = static_cast<uint32_t>(std::clamp<int64_t>(q, 0, 1984));
        *offset = static_cast<uint32_t>(std::clamp<int64_t>(-((-(q * u)) >> 16), 0, 1023));
        return;
    }
    *slope = 1984;
    *offset = static_cast<uint32_t>(std::clamp<int64_t>(31 * u, 0, 1023));
}

// The motion-sensitivity factor, interpolated in a table of ten steps.
float motion_factor(int32_t sensitivity)
{
    static constexpr float steps[11] = {100000000.0f, 50000.0f, 10000.0f, 3000.0f, 1000.0f, 500.0f,
                                        144.0f,       81.0f,    36.0f,    9.0f,    0.0f};
    // The tuning range is 0..100; outside it the table would be indexed out of its bounds.
    const int32_t s = std::clamp(sensitivity, 0, 100);
    // Sensitivity 45 falls in step 4 with a fraction of 0.5, so the factor is (1000 + 500) / 2 =
    // 750. A higher sensitivity gives a smaller factor.
    const int32_t i = static_cast<int32_t>(static_cast<float>(s) / 10.0f);
    // At 100 the step is 10, and steps[i + 1] would lie past the eleven entries.
    if (i >= 10)
    {
        return 0.0f;
    }
    const float fr = static_cast<float>(s - i * 10) / 10.0f;
    return steps[i] * (1.0f - fr) + steps[i + 1] * fr;
}

// Scale of exposure 1 to 0, 2 to 0 and 2 to 1. When there is a single quotient, r01 stays 1 and
// the other two both hold it. Gains are later divided by r01 and r02, so a ratio of 1/4 gives a
// gain of 4.
struct ratios
{
    float r01;
    float r02;
    float r12;
};

} // namespace

// The order of the sections matters: ratios come first, since weights, shifts, gains, clips and
// ramps are derived from them, and the channel loop collects the noise terms from which the common
// shifts are chosen afterwards. Mode 4 runs through the whole routine as a swap of the first and
// last exposure's words.
int32_t ka_pal_compute_dol_1_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dol_input *tuning,
                               void *color_filter, const ka_pal_black_level_input *black_level,
                               const ka_pal_exposure_input *exposure, const ka_pal_wb_gains_input *gains,
                               void *pwl_record, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: DOL_1_0 ERROR: output not provided!");
        return -1;
    }
    auto *p = static_cast<ka_pal_dol_1_0_params *>(output);
    const int32_t nexp = exposure != nullptr ? exposure->num_of_exposures : 0;
    // The defaults go in first, so the return for a null argument still leaves a filled record.
    // The exposure count is written after them, and for that reason survives that return.
    ka_pal_set_output_defaults_dol_1_0(p);
    if (nexp == 3)
    {
        p->three_exposures = 1;
    }
    else if (nexp == 2)
    {
        p->three_exposures = 0;
    }
    if (run_kernel == nullptr || tuning == nullptr || color_filter == nullptr || black_level == nullptr ||
        exposure == nullptr || gains == nullptr || pwl_record == nullptr)
    {
        return 0;
    }
    if (run_kernel->enable == 0)
    {
        ka_pal_set_output_disabled_dol_1_0(p);
        return 0;
    }
    const auto &cfa = *static_cast<const ka_cmc_color_filter_record *>(color_filter);
    const auto &pwl = *static_cast<const ka_isp_vyr_sensor_pwl_record *>(pwl_record);
    const ka_pal_dol_input &t = *tuning;
    const ka_pal_exposure_input &e = *exposure;
    // This reads the record back, so for a count other than 2 or 3 the default decides.
    const bool three = p->three_exposures == 1;
    const uint32_t mode = pwl.hdr_mode;
    const float f = pwl.gain_ratio;

    // Copies and scales.
    p->dol_enable = static_cast<uint32_t>(t.enable);
    p->motion_dilation_enable = static_cast<uint32_t>(t.motion_dilation_enable);
    // With at most 1022 the ramp threshold is at most 1022 x 32 = 32704, which stays below the
    // 32767 where the ramp routine draws a flat zero curve.
    const int32_t long_threshold = std::min(t.long_maps_burnt_threshold, 1022);
    const int32_t med_threshold = std::min(t.med_maps_burnt_threshold, 1022);
    const int32_t bd = ka_pal_dol_sensor_bits(cfa);
    const int32_t s15 = 1 << (15 - bd);
    // The white level moved to 20 bits: 12 sensor bits give 4095 << 8 = 1048320.
    const uint32_t wl = static_cast<uint32_t>(std::clamp(((1 << bd) - 1) << (20 - bd), 0, 1048575));
    p->white_level = wl;
    // The digital gains are raised by what the black level takes from the 15-bit range. With 12
    // bits and cc1 = 64, s15 is 8, den is 32767 - 512 = 32255, and a gain of 1.0 becomes 1.016.
    const float den = 32767.0f - static_cast<float>(s15) * black_level->cc1;
    float dgn[3];
    for (int k = 0; k < 3; ++k)
    {
        dgn[k] = e.digital_gain[k] * 32767.0f / den;
    }
    // A quarter of the tuned value: 512 gives 128, and 1024 would give 256 and is held at 255. The
    // shift to the left is done in 64 bits so that a large value cannot overflow.
    auto power_q = [](int32_t v) { return static_cast<uint32_t>(clamp64((int64_t{v} << 8) >> 10, 0, 255)); };
    p->rad_med_blur_q = power_q(t.rad_med_blur_power);
    p->rad_short_blur_q = power_q(t.rad_short_blur_power);
    p->cc_power_med_q = power_q(t.cc_power_med);
    p->cc_power_short_q = power_q(t.cc_power_short);

    // Exposure ratios by the sensor's HDR mode.
    const float et0 = static_cast<float>(e.exposure_times[0]);
    const float et1 = static_cast<float>(e.exposure_times[1]);
    const float et2 = static_cast<float>(e.exposure_times[2]);
    const float *ag = e.analog_gain;
    ratios r{1.0f, 1.0f, 1.0f};
    if (mode == 2)
    {
        // Mode 2 compares the two gains and uses no exposure times; f scales the second one.
        const float q = (dgn[1] * ag[1] * f) / (dgn[0] * ag[0]);
        r = {1.0f, q, q};
    }
    else if (mode == 3)
    {
        const float q = et2 / et1;
        r = {1.0f, q, q};
    }
    else if (mode == 4)
    {
        // Mode 4 mixes both kinds: r01 and r02 come from exposure times, while r12 comes from
        // gains and is not r02 / r01.
        r = {et1 / et0, et2 * f / et0, (dgn[2] * ag[2] * f) / (dgn[1] * ag[1])};
    }
    else
    {
        const float q = et1 / et0;
        r = three ? ratios{q, et2 / et0, et2 / et1} : ratios{1.0f, q, q};
    }

    // Merge weights.
    int32_t w0 = 0, w1 = 0, w2 = 0;
    if (!three)
    {
        // Weights have 10 fractional bits. With r02 = 1/4 the first exposure gets 1024 / 1.25 =
        // 819, and w1 and w2 stay 0.
        w0 = ka_pal_trunc_to<int32_t>(1024.0f / (r.r02 + 1.0f), 0, 1024);
    }
    else
    {
        w0 = ka_pal_trunc_to<int32_t>(1024.0f / (r.r02 + 1.0f + r.r01), 0, 1024);
        w1 = ka_pal_trunc_to<int32_t>(static_cast<float>(1024 - w0) * r.r01 / (r.r02 + r.r01), 0, 1024);
        // w2 carries seven more fractional bits than w0 and w1, which is why its SNR term below
        // has no shift to the left. With r01 = 1/4 and r02 = 1/16, w0 is 780, w1 is 195 and w2 is
        // (1024 - 819) << 7 = 26240.
        w2 = (1024 - ka_pal_trunc_to<int32_t>(1024.0f / (r.r01 + 1.0f), 0, 1024)) << 7;
    }

    // SNR weights.
    {
        // Each term is brought to a scale where 128 is the full weight. For two exposures with
        // max_snr_weight = 1024 and w0 = 819, a is 0, b is 128, c is 25, and d and ee are 0, so
        // the four words are 0, 25, 0 and 25.
        const int64_t s = t.max_snr_weight;
        const int64_t a = (131072 - (s << 7)) >> 10;
        const int64_t b = (s << 7) >> 10;
        const int64_t c = (((1024 - w0) * s) << 7) >> 20;
        const int64_t d = static_cast<int32_t>(round64(static_cast<float>((s * w1) << 7))) >> 20;
        const int64_t ee = (w2 * s) >> 20;
        p->snr_weight[0] = static_cast<uint32_t>(clamp64(ee - b + 128, 0, 128));
        p->snr_weight[1] = static_cast<uint32_t>(clamp64(c, 0, 128));
        p->snr_weight[2] = static_cast<uint32_t>(clamp64(a, 0, 128));
        p->snr_weight[3] = static_cast<uint32_t>(clamp64(b - d - (128 - a - c), 0, 128));
    }
    p->ratio_shift_c = 15;

    // Ratio shifts.
    const float l01 = log2f_of(r.r01);
    const float l12 = log2f_of(r.r12);
    // The smaller the ratio, the larger the shift: r01 = 1/4 gives 15 + 2 = 17, and r12 = 1/4 then
    // gives 19 for shift b. The upper bound of 20 also keeps the 1u << shift_a below in range; for
    // 17 merge_max is 131071.
    const int32_t shift_a = std::clamp(15 - ka_pal_round_to<int32_t>(l01, -64, 64), 0, 20);
    p->ratio_shift_a = static_cast<uint32_t>(shift_a);
    p->ratio_shift_b = static_cast<uint32_t>(std::clamp(shift_a - ka_pal_round_to<int32_t>(l12, -64, 64), 0, 20));
    p->merge_max_15 = 32767;
    std::fill_n(p->cfg_31, 3, 31u);
    p->merge_max = (1u << shift_a) - 1;
    constexpr int32_t k = 5; // log2 of the 32 merge steps
    p->log2_steps[0] = static_cast<uint32_t>(k);
    p->log2_steps[1] = static_cast<uint32_t>(2 * k);
    p->log2_steps[2] = static_cast<uint32_t>(3 * k);

    // Flicker mitigation.
    p->lfm_th1_q = static_cast<uint32_t>(clamp64((int64_t{t.lfm_th1} * 31) >> 10, 0, 31));
    p->lfm_flicker_gain_q = static_cast<uint32_t>(clamp64(t.lfm_flicker_gain >> 4, 0, 511));
    p->lfm_flicker_th_q = static_cast<uint32_t>(clamp64((int64_t{t.lfm_flicker_th} * 31) >> 10, 0, 31));
    lfm_pair(t.lfm_th2_1, t.lfm_th2_2, &p->lfm_th2_slope, &p->lfm_th2_offset);
    lfm_pair(t.lfm_th3_1, t.lfm_th3_2, &p->lfm_th3_slope, &p->lfm_th3_offset);
    p->lfm_enable = static_cast<uint32_t>(t.lfm_enable);
    if (mode == 4)
    {
        p->merge_max = wl;
        // Shift c has to take the value of shift b before that is overwritten with 15.
        p->ratio_shift_c = p->ratio_shift_b;
        p->ratio_shift_b = 15;
    }

    // Channel gains.
    const float g[4] = {gains->gr, gains->r, gains->b, gains->gb};
    const float gmax = std::max(std::max(g[2], g[3]), std::max(g[0], g[1]));
    float q0[4], q1[4];
    int64_t G[4], Q0[4], Q1[4];
    for (int c = 0; c < 4; ++c)
    {
        q0[c] = g[c] / r.r01;
        q1[c] = g[c] / r.r02;
        // With wb_in_dol at 1 the white-balance gain is part of the merge gain; otherwise the
        // words hold only the exposure scale. The e2 words are Q19 and the others Q14, so 1.0 is
        // 524288 there and 16384 elsewhere. Mode 4 puts the unscaled gain in e2 and the one
        // divided by r02 in e0.
        if (t.wb_in_dol == 1)
        {
            p->gain_e1[c] = q14(q0[c]);
            p->gain_e0[c] = mode == 4 ? q14(q1[c]) : q14(g[c]);
            p->gain_e2[c] = mode == 4 ? q19(g[c]) : q19(q1[c]);
        }
        else
        {
            p->gain_e1[c] = q14(1.0f / r.r01);
            p->gain_e0[c] = mode == 4 ? q14(1.0f / r.r02) : 16384;
            p->gain_e2[c] = mode == 4 ? 524288 : q19(1.0f / r.r02);
        }
        // Q15 copies for the noise terms; a quotient that does not fit stops at an end of the
        // int32 range.
        G[c] = ka_pal_trunc_to<int32_t>(g[c] * 32768.0f, INT32_MIN, INT32_MAX);
        Q0[c] = ka_pal_trunc_to<int32_t>(q0[c] * 32768.0f, INT32_MIN, INT32_MAX);
        Q1[c] = ka_pal_trunc_to<int32_t>(q1[c] * 32768.0f, INT32_MIN, INT32_MAX);
    }

    // Noise-model coefficients of the three exposures.
    const float nm0 = static_cast<float>(t.nm_coeffs[0]);
    const float nm1 = static_cast<float>(t.nm_coeffs[1]);
    const int64_t nm2 = t.nm_coeffs[2];
    auto linear = [&](float gain) { return round64(nm1 * gain); };
    // The linear coefficient grows with the gain, the constant one with its square: doubling the
    // gain doubles the first and makes the second four times as large.
    auto square = [&](float gain) { return round64(std::pow(gain, 2.0f) * nm0); };
    const int64_t a0 = linear(dgn[0]), b0 = square(dgn[0]);
    // The middle exposure starts with the first one's coefficients and keeps them where the chosen
    // branch has no separate third exposure.
    int64_t a1 = a0, b1 = b0, a2 = 0, b2 = 0;
    if (mode == 2)
    {
        a2 = linear(f * dgn[1]);
        b2 = square(f * dgn[1]);
    }
    else if (mode == 4)
    {
        a2 = linear(f * dgn[2]);
        b2 = square(f * dgn[2]);
        a1 = linear(dgn[1]);
        b1 = square(dgn[1]);
    }
    else if (!three)
    {
        a2 = linear(dgn[1]);
        b2 = square(dgn[1]);
    }
    else
    {
        a2 = linear(dgn[2]);
        b2 = square(dgn[2]);
        a1 = linear(dgn[1]);
        b1 = square(dgn[1]);
    }

    const float m = motion_factor(t.motion_sensitivity);
    p->dp_enable = static_cast<uint32_t>(t.dp_enable);
    p->dp_shift_a = 16;
    const float l_dp = mode == 4 ? l01 : l12;
    // A ratio of 4 gives 16 - 2 = 14; a ratio of 1 or less gives 16, the largest shift allowed.
    p->dp_shift_b = static_cast<uint32_t>(ka_pal_clamp_to_field<int32_t>(std::ceil(16.0f - l_dp), 0, 16));

    // Per channel: clips, noise levels, dp words and the scaled noise terms.
    const double big_s = std::ldexp(1.0, 20 - bd);
    // The same level as white_level, as a floating-point value: for 12 bits 4095 x 8 x 32 =
    // 1048320.
    const double vmax = static_cast<double>((1 << bd) - 1) * s15 * 32;
    const float dp_power = static_cast<float>(t.dpSens_power) * 0.24f + 0.01f;
    int64_t ts[3][4], ps[3][4];
    // The quadratic term does not depend on channel or exposure. If it is below 1, all three noise
    // shifts become 0.
    const int64_t c_scaled = trunc64(static_cast<double>(nm2) * m) >> 16;
    bool flag[3] = {c_scaled < 1, c_scaled < 1, c_scaled < 1};
    int32_t(&clip)[4][4] = p->clip;
    for (int c = 0; c < 4; ++c)
    {
        auto mul = [](int64_t x, int64_t y) {
            int64_t out = 0;
            return __builtin_mul_overflow(x, y, &out) ? ((x < 0) == (y < 0) ? int64_top : int64_bottom) : out;
        };
        auto sq = [](int64_t v) {
            const float f2 = std::pow(static_cast<float>(v), 2.0f);
            return trunc64(f2);
        };
        // The t terms multiply the signal and take the channel gain once; the p terms stand alone
        // and take its square. Products that overflow 64 bits saturate.
        const int64_t t0 = mul(G[c], a0), p0 = mul(sq(G[c]), b0);
        const int64_t t1 = mul(Q0[c], a1), p1 = mul(sq(Q0[c]), b1);
        const int64_t t2 = mul(Q1[c], a2), p2 = mul(sq(Q1[c]), b2);

        // Both choices have 10 fractional bits, removed by the >> 10 below. A
        // linearization_clip_factor of 1024 gives 1024 x 124 / 128 = 992.
        const double clip_in = t.wb_in_dol == 1
                                   ? static_cast<double>(g[c]) * 1024.0
                                   : static_cast<double>(ka_pal_round(
                                         static_cast<float>(int64_t{t.linearization_clip_factor} * 124) * 0.0078125f));
        const double v_top = mode == 3 ? 1048544.0 : vmax;
        // A product beyond int32 stops at 2147483647, and >> 10 leaves 2097151. That is still
        // above the 20-bit ceiling, so the clamps on the clip words give the same result as the
        // full product would.
        const int64_t u = ka_pal_round_to<int32_t>(v_top * clip_in / r.r02, INT32_MIN, INT32_MAX) >> 10;
        const int64_t v = ka_pal_trunc_to<int32_t>(clip_in * vmax / r.r01, INT32_MIN, INT32_MAX) >> 10;
        const double lvg = g[c] * big_s, lv0 = q0[c] * big_s, lv1 = q1[c] * big_s;
        const int32_t clip_v = clamp64(std::min<int64_t>(v, wl), 0, 1048575);
        const int32_t clip_lv0g = ka_pal_round_to<int32_t>(std::max(lv0, lvg), -1048575, 1048575);
        // The clip words work in pairs, an upper level and the level to subtract from it: rows 0
        // and 1, and rows 2 and 3. Mode 4 puts in the first pair what the last branch puts in the
        // second, and mode 2 clears the first pair.
        if (mode == 2)
        {
            clip[0][c] = 0;
            clip[1][c] = 0;
            clip[2][c] = three ? clip_v : 0;
            clip[3][c] = three ? clip_lv0g : 0;
        }
        else if (mode == 4)
        {
            clip[0][c] = clip_v;
            clip[1][c] = clip_lv0g;
            clip[2][c] = 0;
            clip[3][c] = 0;
        }
        else
        {
            clip[0][c] = clamp64(std::min(u, v), 0, 1048575);
            clip[1][c] = ka_pal_round_to<int32_t>(std::max(lv1, lv0), -1048575, 1048575);
            clip[2][c] = clip_v;
            clip[3][c] = clip_lv0g;
        }
        for (int j = 0; j < 4; ++j)
        {
            p->clip_copy[j][c] = clip[j][c];
        }

        // The noise model is evaluated at a 15-bit level, a 32nd of the 20-bit one: for 12 bits
        // and a gain of 1.0, 256 / 32 = 8.
        const int64_t lg = trunc64(lvg * 0.03125), l0 = trunc64(lv0 * 0.03125);
        auto level = [&](int64_t tt, int64_t pp, int64_t l) {
            return clamp64(ka_pal_dol_noise_level(nm2, tt, pp, l), 0, 0x3fffffff);
        };
        if (three)
        {
            p->noise_level_b[c] = level(t1, p1, lg);
            // Mode 4 exchanges the first and last exposure between the a and c words; the b words
            // stay with the middle one. With two exposures there is no exchange and all three use
            // the level lg.
            p->noise_level_a[c] = mode == 4 ? level(t2, p2, l0) : level(t0, p0, lg);
            p->noise_level_c[c] = mode == 4 ? level(t0, p0, lg) : level(t2, p2, l0);
        }
        else
        {
            p->noise_level_a[c] = level(t0, p0, lg);
            p->noise_level_b[c] = level(t1, p1, lg);
            p->noise_level_c[c] = level(t2, p2, lg);
        }

        const int32_t lv = ka_pal_round_to<int32_t>(static_cast<float>(std::max(lv0, lvg)), -1048576, 1048575);
        const int64_t span_a = int64_t{clip_v} - lv;
        // Mode 4 keeps this span for the b words, because its first clip pair already holds these
        // two levels. In mode 2 that pair is zero, so the b span is 0 and so is its maximum.
        int64_t span_b = span_a;
        if (mode == 4)
        {
            p->dp_max_a[c] = 65535;
            p->dp_recip_a[c] = 0;
        }
        else
        {
            const dp_pair dp = dp_of(dp_power, span_a, 16);
            p->dp_max_a[c] = dp.max;
            p->dp_recip_a[c] = dp.recip;
            span_b = int64_t{clip[0][c]} - clip[1][c];
        }
        const dp_pair dpb = dp_of(dp_power, span_b, p->dp_shift_b);
        p->dp_max_b[c] = dpb.max;
        p->dp_recip_b[c] = dpb.recip;

        const int64_t tt[3] = {t0, t1, t2}, pp[3] = {p0, p1, p2};
        for (int i = 0; i < 3; ++i)
        {
            ts[i][c] = trunc64(static_cast<double>(tt[i]) * m) >> 31;
            ps[i][c] = trunc64(static_cast<double>(pp[i]) * m) >> 31;
            // One term below 1 in any channel sets the flag for its exposure, because the
            // logarithm below needs a positive divisor.
            flag[i] = flag[i] || ts[i][c] < 1 || ps[i][c] < 1;
        }
    }

    // Noise shifts: the largest that keeps every channel's terms in their fields.
    int32_t s[3];
    for (int i = 0; i < 3; ++i)
    {
        if (flag[i])
        {
            s[i] = 0;
            continue;
        }
        int32_t best = 0x7fffffff;
        for (int c = 0; c < 4; ++c)
        {
            // The logarithm tells how often the term can be doubled within its field: 32767 / 1000
            // gives 5.03, so the shift is 5 and 1000 becomes 32000, while 6 would give 64000. The
            // smallest result over terms and channels wins, since all of them share one shift.
            const float lt = log2f_of(32767.0f / static_cast<float>(ts[i][c]));
            const float lp = log2f_of(1073741824.0f / static_cast<float>(ps[i][c]));
            const float lc = log2f_of(32767.0f / static_cast<float>(c_scaled));
            best = std::min(best, ka_pal_trunc_to<int32_t>(std::min(std::min(lt, lp), lc), -64, 64));
        }
        s[i] = best;
    }
    // A term that is already too large gives a negative shift, which becomes 0 here; shifted()
    // then holds the term at the top of its field.
    p->noise_shift_b = static_cast<uint32_t>(std::clamp(s[1], 0, 15));
    p->noise_shift_c = static_cast<uint32_t>(std::clamp(mode == 4 ? s[0] : s[2], 0, 15));
    p->noise_shift_a = static_cast<uint32_t>(std::clamp(mode == 4 ? s[2] : s[0], 0, 15));
    auto group = [&](int32_t *words, int i, uint32_t shift) {
        for (int c = 0; c < 4; ++c)
        {
            // The first four words are the constant terms with 30 bits, then come the linear and
            // the quadratic ones with 15 bits each.
            words[c] = shifted(ps[i][c], shift, 0x3fffffff);
            words[4 + c] = shifted(ts[i][c], shift, 32767);
            words[8 + c] = shifted(c_scaled, shift, 32767);
        }
    };
    // The exposure index has to follow the same mode 4 exchange as the shifts above, or the terms
    // would be scaled by another exposure's shift.
    group(p->noise_a, mode == 4 ? 2 : 0, p->noise_shift_a);
    group(p->noise_b, 1, p->noise_shift_b);
    group(p->noise_c, mode == 4 ? 0 : 2, p->noise_shift_c);

    p->motion_gain_q = static_cast<uint32_t>(std::clamp(t.motion_gain >> 3, 0, 511));
    // The scale is 32 per unit, so 7 gives 224 and 8 or more is held at 255.
    p->motion_false_alarm_q = static_cast<uint32_t>(clamp64(int64_t{t.motion_false_alarm_th} << 5, 0, 255));
    p->rad_blur_power_q = static_cast<uint32_t>(std::clamp(t.rad_blur_not_shadow_not_burnt_power >> 3, 0, 128));

    // Burnt and shadow ramps.
    auto width_of = [](int32_t rolloff) {
        // A rolloff below 1 counts as 1, so a ramp is at least 32 wide when it is handed over.
        return static_cast<int32_t>(clamp64(std::max(rolloff, 1) * int64_t{32}, 1, 32767));
    };
    // The threshold is divided by the largest gain of the last exposure, but by no less than 1. A
    // threshold of 800 with gmax = 2 and r02 = 1/4 gives 800 / 8 = 100, and << 5 brings it to 3200
    // on the 15-bit scale.
    const int32_t long_t =
        ka_pal_round_to<int32_t>(static_cast<float>(long_threshold) / std::max(1.0f, gmax / r.r02), -1024, 1024) << 5;
    ka_pal_dol_1_0_ramp_curve(long_t, width_of(t.long_burnt_rolloff), mode, gmax * r.r01, &p->long_burnt_curve);
    if (three)
    {
        const int32_t med_t =
            ka_pal_round_to<int32_t>(static_cast<float>(med_threshold) / std::max(1.0f, gmax / r.r01), -1024, 1024)
            << 5;
        ka_pal_dol_1_0_ramp_curve(med_t, width_of(t.med_burnt_rolloff), mode, gmax * r.r12, &p->med_burnt_curve);
    }
    else
    {
        // With two exposures there is no middle one, and its curve is a constant weight of 128.
        p->med_burnt_curve = ka_pal_dol_1_0_curve{{0, 10922, 21845, 32767}, {128, 128, 128}, {0, 0, 0}};
    }
    const int32_t shadow_t =
        static_cast<int32_t>(clamp64(std::max(t.maps_shadow_threshold, 1) * int64_t{32}, 0, 32767));
    // Mode 0 and factor 1 are passed whatever the sensor mode, so the shadow ramp is not turned
    // round in mode 4. Its threshold is at least 32, so it does not take the flat curve for 0.
    ka_pal_dol_1_0_ramp_curve(shadow_t, width_of(t.shadow_rolloff), 0, 1.0f, &p->shadow_curve);

    ka_pal_block_utils::curve16_to_pwl8(pwl.pwl_x, pwl.pwl_y, 10, p->pwl_knot_x, p->pwl_knot_y, p->pwl_slope);
    return 0;
}

// The DOL merge kernels dol_1_0 and dol_2_0: their records and the routines both generations share (the sensor
// bit depth of the colour-filter record, exposure quotients and gains to fixed point, the noise model and the
// merge-weight ramps of the first generation).
#pragma once

#include <cstdint>

struct ka_cmc_color_filter_record;

struct ka_pal_dol_1_0_curve
{
    uint32_t x[4];
    uint32_t weight[3];
    int32_t slope[3];
};

struct ka_pal_dol_1_0_params
{
    uint32_t dol_enable;
    uint32_t gain_e0[4];
    uint32_t gain_e1[4];
    uint32_t gain_e2[4];
    uint32_t white_level;
    uint32_t three_exposures;
    int32_t noise_a[12]; // quadratic[4], linear[4], constant[4]
    int32_t noise_b[12];
    int32_t noise_c[12];
    uint32_t motion_gain_q;
    uint32_t motion_false_alarm_q;
    ka_pal_dol_1_0_curve long_burnt_curve;
    ka_pal_dol_1_0_curve med_burnt_curve;
    ka_pal_dol_1_0_curve shadow_curve;
    uint32_t rad_blur_power_q;
    uint32_t snr_weight[4];
    int32_t clip[4][4];
    int32_t clip_copy[4][4];
    uint32_t pwl_knot_x[8];
    uint32_t pwl_knot_y[7];
    uint32_t pwl_slope[7];
    uint32_t motion_dilation_enable;
    int32_t noise_level_c[4];
    int32_t noise_level_b[4];
    int32_t noise_level_a[4];
    uint32_t noise_shift_c;
    uint32_t noise_shift_b;
    uint32_t noise_shift_a;
    uint32_t dp_enable;
    uint32_t dp_shift_b;
    uint32_t dp_shift_a;
    uint32_t dp_recip_b[4];
    uint32_t dp_recip_a[4];
    uint32_t dp_max_b[4];
    uint32_t dp_max_a[4];
    uint32_t rad_med_blur_q;
    uint32_t rad_short_blur_q;
    uint32_t cc_power_med_q;
    uint32_t cc_power_short_q;
    uint32_t lfm_enable;
    uint32_t ratio_shift_b;
    uint32_t ratio_shift_a;
    uint32_t ratio_shift_c;
    uint32_t cfg_31[3];
    uint32_t merge_max;
    uint32_t merge_max_15;
    uint32_t lfm_th1_q;
    uint32_t lfm_flicker_th_q;
    uint32_t lfm_flicker_gain_q;
    uint32_t lfm_th2_slope;
    uint32_t lfm_th2_offset;
    uint32_t lfm_th3_slope;
    uint32_t lfm_th3_offset;
    uint32_t log2_steps[3];
};
static_assert(sizeof(ka_pal_dol_1_0_params) == 800);

struct ka_pal_dol_2_0_params
{
    int32_t dol_bypass;
    int32_t channel_map[4];
    int32_t tone_curve[4][13];
    int32_t pattern[2][8];
    int32_t cfg_2;
    int32_t slot_wb_gain[4][4];
    int32_t slot_gain[4][4];
    int32_t slot_offset[4][4];
    int32_t channel_offset[4][4];
    int32_t black_offset[4];
    int32_t exposure_count;
    int32_t slot_ratio[4];
    int32_t saturation_value[4];
    int32_t saturation_range[4];
    int32_t saturation_start[4];
    int32_t desaturation_model[3];
    int32_t motion_mode;
    int32_t motion_model[6];
    int32_t motion_signal_low[4];
    int32_t motion_signal_high[4];
    int32_t motion_pair[2];
    int32_t flicker_model[6];
    int32_t saturation_level[4];
    int32_t flicker_pair[2];
    int32_t output_pair[2];
    int32_t cfg_0;
    int32_t out_curve_x[12];
    int32_t out_curve_y[11];
    int32_t out_curve_slope[11];
};
static_assert(sizeof(ka_pal_dol_2_0_params) == 912);

// The sensor bit depth of the colour-filter record, held to 0..15: the records shift by 15 - bd and 20 - bd.
int32_t ka_pal_dol_sensor_bits(const ka_cmc_color_filter_record &cfa);

// A quotient of exposures or gains to fixed point: v x scale rounded half away from zero (truncated with
// round = false) into lo..hi. A zero divisor upstream gives inf or NaN here: +inf takes hi, -inf and NaN lo.
int32_t ka_pal_dol_to_fixed(double v, double scale, int32_t lo, int32_t hi, bool round = true);

// The falling raised-cosine merge-weight ramp around threshold t of width w (both held to 0..32767, w at least 1;
// mode 4 mirrors it and divides the knots by factor).
void ka_pal_dol_1_0_ramp_curve(int32_t t, int32_t w, uint32_t mode, float factor, ka_pal_dol_1_0_curve *curve);

// The noise level ((c x l + t) x l + p) >> 31 of the merge's noise model, each step saturating in 64 bits.
int64_t ka_pal_dol_noise_level(int64_t c, int64_t t, int64_t p, int64_t l);

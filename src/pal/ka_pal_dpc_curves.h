// The defect-pixel-correction curves and gains that the dpc kernels share: hot and cold threshold curves over the
// signal level, Q8 channel gains with their inverses over a 4 x 4 cell, and the short median, detail, blend and
// gain curves. Every curve goes through one fixed-point piecewise-linear engine; the operations keep no state and
// write only into the arrays the caller passes.
#pragma once

#include "cipr/ka_err.h"

#include <cstdint>

// Rounds half away from zero in single precision (NaN gives 0, the result saturates at the int32 range).
int32_t ka_pal_dpc_round(float v);

// How one curve turns value changes into fixed-point slopes: unit x (dv / dk), rounded half away from zero or
// truncated toward zero, then clamped to [low, high].
struct ka_pal_dpc_pwl_rule
{
    double unit;
    int32_t low;
    int32_t high;
    bool truncate;
};

// The engine: slope i of segment (knot i, knot i + 1) for i below value_count - 1, from the values at the knots;
// the slopes from value_count - 1 to slope_count - 1 are 0. Single precision unless `exact` asks for double.
void ka_pal_dpc_pwl_slopes(const double *knots, const double *values, uint32_t value_count, uint32_t slope_count,
                           const ka_pal_dpc_pwl_rule &rule, bool exact, int32_t *slopes);

// Threshold curve of three (x, y) points: 8 knots (level / 32), 7 values and 7 slopes (256 per level, clamped to
// -32768..32767); values[0] is the first y as passed.
void ka_pal_dpc_compute_thresholds(const int32_t x[3], const int32_t y[3], uint32_t knots[8], int32_t values[7],
                                   int32_t slopes[7]);
// Adjusts sorted abscissae so that the knots fit the block's range and lie 32 levels apart, and quantises them to
// multiples of 32.
ka_err ka_pal_dpc_adjust_knots(const int32_t x[3], int32_t adjusted[3], int32_t quantised[3]);
// The threshold curve's value at a level, from the adjusted abscissae a and the sorted ordinates b.
ka_err ka_pal_dpc_eval_threshold_curve(const int32_t a[3], const int32_t b[3], float position, float *out);
// The three pairs ordered by x, equal x keeping their order.
ka_err ka_pal_dpc_sort_points(const int32_t x[3], const int32_t y[3], int32_t x_out[3], int32_t y_out[3]);
// Orders the index array by key[index] ascending, equal keys keeping their order.
ka_err ka_pal_dpc_sort_indices(int32_t *indices, int32_t count, const int32_t *keys);

// Raises every gain (gr, r, b, gb) to at least the largest / 16.
ka_err ka_pal_dpc_max_channel_gain(float gains[4]);
// Q8 gains and Q8 inverse gains of the 4 x 4 cell, normalised to the largest gain; all-zero gains write nothing.
ka_err ka_pal_dpc_normalize_channel_gains(const float gains[4], uint32_t gains_q8[16], uint32_t inverse_q8[16]);

ka_err ka_pal_dpc_set_median_scaling(int32_t softness_thr, uint32_t knots[4], int32_t values[3], int32_t slopes[3]);
ka_err ka_pal_dpc_set_detail_curve(int32_t brightness_thr, int32_t darkness_thr, uint32_t knots[4], int32_t values[3],
                                   int32_t slopes[3]);
ka_err ka_pal_dpc_set_blend_curve(int32_t level, uint32_t knots[4], int32_t values[3], int32_t slopes[3]);
ka_err ka_pal_dpc_set_gain_curve(int32_t med_blend_power, uint32_t knots[4], int32_t values[2], int32_t slopes[2]);
// The five directional-detail levels of one tuning value (all 0 for 0).
ka_err ka_pal_dpc_set_curve_points(int32_t directional_details_thr, int32_t *p0, int32_t *p1, int32_t *p2, int32_t *p3,
                                   int32_t *p4);
// The level between a (at 20) and b (at 80), stored in out and returned.
int32_t ka_pal_dpc_interp_curve_point(int32_t a, int32_t b, int32_t level, int32_t *out);

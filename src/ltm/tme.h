// Tone-map engine: the fixed-point core local tone mapping computes with. From a luminance image it derives an
// exposure gain and a confidence, a tone curve and a per-pixel gain map, and smooths them over time.
//
// Number formats: luminance and curve values are u16 in 0..32767 (32767 = full scale); weights Q15 (32768 = 1.0)
// unless named Q14; logarithms Q12 base 2 (u16); curve gains Q6 (64 = 1.0); the exposure gain Q5 (32 = 1.0).
// The engine works over caller-owned buffers and keeps nothing between calls but what those buffers and the
// caller's state cells hold. Its callers serialise it.
#pragma once

#include "cipr/ka_err.h"

#include <cstddef>
#include <cstdint>

// --- Work area of an engine handle ---

constexpr size_t kTmePlaneBytes = 267168;
constexpr size_t kTmeDoublePlaneBytes = 534336;
constexpr size_t kTmeCellBytes = 8;
constexpr size_t kTmeTailBytes = 267272;
constexpr size_t kTmeWorkAreaBytes = 5 * kTmePlaneBytes + kTmeDoublePlaneBytes + 5 * kTmeCellBytes + kTmeTailBytes;
static_assert(kTmeWorkAreaBytes == 2137488);

// Twelve pointers into one zero-filled allocation, which the first pointer owns. The areas lie in the order
// plane 0 .. plane 4, double plane, cell 1 .. cell 5, tail area; the pointers name the cells out of that order.
struct ka_tme_handle
{
    uint16_t *plane[5];
    uint16_t *double_plane;
    uint16_t *cell1;
    uint16_t *cell3;
    uint16_t *cell4;
    uint16_t *cell5;
    uint16_t *cell2;
    uint16_t *tail;
};

ka_err ka_tme_init(ka_tme_handle *handle);
void ka_tme_deinit(ka_tme_handle *handle);

// --- Curves ---

// 101 u16 words. Power-of-two knots (the output curve of a frame): x_i = 2^i, a value v is evaluated on segment
// floor(log2(v)). Offset knots (curves LTM and defog build): segment floor(log2(v)) + 1.
struct tme_curve
{
    uint16_t word0; // not used by the engine
    uint16_t y[32];
    int16_t slope[32];
    uint16_t x[32];
    uint16_t end;
    uint16_t last_segment;
    uint16_t shift;
    uint16_t format;
};
static_assert(sizeof(tme_curve) == 202);

// Gain lookup of the second tone-mapping stage, prepared by LTM: 64 points each of y, slope and x (the engine reads
// the low 16 bits of each word, the slope as a signed value), a word the engine does not read, then the index
// and slope shifts.
struct tme_lookup
{
    uint32_t y[64];
    uint32_t slope[64];
    uint32_t x[64];
    uint32_t end;
    uint32_t index_shift;
    uint32_t slope_shift;
};
static_assert(sizeof(tme_lookup) == 195 * 4);

// Fills y, the slopes and the shift of an offset-knot curve whose x values the caller has set (knots 0..17):
// y_k = ((ln(x_k/32767 + c) - ln(x_lo + c)) / (ln(min(x_hi + params[5], 1) + c) - ln(x_lo + c)))^params[4].
void tme_build_power_log_curve(tme_curve *curve, float x_hi, float x_lo, float c, const float *params);
// Gain of the two-stage tone mapping (offset-knot curve, then the lookup) at the image's logarithmic mean.
float tme_gain_at_log_mean(const uint16_t *image, uint16_t height, uint16_t width, const tme_curve *curve,
                           const tme_lookup *lookup);

// --- Statistics and small operations ---

// Value of rank trunc(n * percent / 100) (capped at n - 1); values is not changed, the scratch receives a copy.
uint16_t tme_percentile_u16(const uint16_t *values, uint16_t *scratch, uint32_t n, float percent);
// The same on the values rounded half away from zero and limited to 0..32767.
uint16_t tme_percentile_f32(const float *values, uint16_t *scratch, uint32_t n, float percent);
// The values of several percentiles of one plane (each as tme_percentile_u16 gives it) in two passes over the
// plane; out[i] answers percents[i]. Without values every answer is 0.
void tme_percentiles_u16(const uint16_t *values, uint32_t n, const float *percents, uint16_t *out, uint32_t count);
// The same on float values rounded as tme_percentile_f32 rounds them; the scratch receives the rounded values.
void tme_percentiles_f32(const float *values, uint16_t *scratch, uint32_t n, const float *percents, uint16_t *out,
                         uint32_t count);
uint16_t tme_blend_q15(uint32_t a, uint32_t b, uint32_t w, uint32_t use_b);
int32_t tme_blend_q15_signed(int32_t a, int32_t b, int32_t w, uint32_t use_b);
uint16_t tme_headroom_bits(uint16_t v);

struct tme_level_planes
{
    const uint16_t *src;
    uint16_t *dst;
    uint16_t width;
    uint16_t height;
};
// dst = min(((32767 * 32768) / count) / level, 32767): the gain that brings each level to full scale.
void tme_gain_from_level(uint32_t count, const tme_level_planes *planes);

// Internal operations, published for the engine's other modules and for tests.
uint16_t tme_log2_q12(uint32_t x);
uint32_t tme_exp2_q12(uint32_t y);
uint32_t tme_floor_log2(uint32_t v);
uint16_t tme_power_q(uint32_t x, uint32_t alpha, int32_t b);
uint16_t tme_log_curve(uint32_t x, uint32_t c, uint32_t n);
uint16_t tme_log_mean(const uint16_t *image, uint16_t height, uint16_t width, uint32_t step);
uint32_t tme_partition(uint16_t *values, uint32_t lo, uint32_t hi);

// --- Filters ---

struct tme_temporal_params
{
    uint32_t frame_index; // frame number minus 2, not below 0; 0 restarts the stage
    uint16_t diff_decay;  // Q15
    float shift_threshold;
    uint16_t smooth_kernel; // 0 none, 1..6 box 3..13, above 6 unsmoothed
    uint16_t temporal_weight;
    uint16_t map_gain;
};

struct tme_temporal_buffers
{
    uint16_t *cur;
    uint16_t *prev;
    uint16_t *prev_out;
    int16_t *diff;
    int16_t *col_profile;
    int16_t *row_profile;
    int16_t *col_profile_prev;
    int16_t *row_profile_prev;
    uint16_t *acc_shift_x;
    uint16_t *acc_shift_y;
    uint16_t *prev_shift_x;
    uint16_t *prev_shift_y;
    uint16_t *scratch;
    uint16_t height;
    uint16_t width;
    uint32_t scratch_size; // in u16 units; at least 3 * width * height
};

// Global shift by projection correlation, motion-adaptive smoothing and a recursive blend of cur, in place.
void tme_run_temporal(const tme_temporal_params *params, const tme_temporal_buffers *buffers);
// Detail blend: k1 adds back detail against the [1 2 1] blur, k2 lifts dark values in dark surroundings.
// copy and blur take a whole image each.
void tme_blend_filtered(uint16_t *image, uint16_t *copy, uint16_t *blur, uint16_t rows, uint16_t cols, float k1,
                        float k2);

// --- Frame pipeline ---

struct tme_frame_params
{
    uint32_t warmup; // frame number minus 2, not below 0; 0 switches temporal smoothing off
    uint16_t power_mode;
    uint16_t log_offset_pct;
    uint16_t target_high;
    uint16_t log_offset_scale;
    uint16_t log_offset_max;
    uint16_t log_offset_fixed_mode;
    uint16_t log_offset_fixed;
    uint16_t noise_level;
    uint16_t noise_divisor;
    uint16_t local_strength; // Q15
    uint16_t contrast;       // Q14, 16384 neutral
    float level_weight[3];   // coarse, middle, fine base-layer level
    uint16_t contrast_min;
    uint16_t contrast_max;
    uint16_t contrast_pivot;
    uint16_t exposure_ref;
    uint16_t target_mean;
    uint16_t contrast_iterations;
    uint16_t contrast_reserved; // filled by LTM, not read
    uint16_t mean_smoothing;
    uint16_t pct_smoothing_motion;
    uint16_t pct_smoothing_still;
    uint16_t motion_sensitivity; // Q11
    uint16_t max_gain;           // whole units
    float confidence_hi;
    float confidence_lo;
    float percentile;
    uint16_t strength_pct;
    float strength_up;
    float strength_down;
    float gain_strength;
    uint16_t gamma_pct;
    float base_gain;
    float ev_gain;
    uint16_t fixed_gain_mode;
    uint16_t gain_report_mode;
    uint16_t manual_exposure;
    uint16_t tone_blend; // Q15
    uint16_t static_mode;
    uint16_t grid_smooth_mode;
    uint16_t grid_smooth_weight;
    uint16_t grid_smooth_threshold;
    float gain_report_scale;
};

struct tme_frame_buffers
{
    const uint16_t *image; // input luminance, height x width
    uint16_t *tone;        // the tone values, finally the gain map (Q6)
    uint16_t *work;        // base-layer work area
    uint16_t height;
    uint16_t width;
    uint16_t *prev_mean;
    uint16_t *mean_state;
    void *reserved; // not read
    uint16_t *pct_state;
    // Size of the work area in 16-bit units: the layout takes 4 * (h + 1) * (w + 1) + h * w + 2 * (w + 1),
    // which LTM's rule w * h + ((w + 1) * (h + 1) + w) * 4 provides.
    uint32_t work_size;
    tme_curve *curve; // output curve (power-of-two knots)
    float *gain_out;
    float *confidence_out;
};

void tme_run_frame(const tme_frame_params *params, const tme_frame_buffers *buffers);

// Work-area size (16-bit units) the base layer needs for an h x w frame; the frame pipeline leaves a neutral gain
// map when the caller's area is smaller.
uint32_t tme_base_layer_work_size(uint16_t height, uint16_t width, const tme_frame_params *params);

// The contrast curve of the frame pipeline (for tests): f of the last iteration, unrounded (scaled by 2^15).
uint64_t tme_contrast_curve(const tme_frame_params *params, int64_t x, int64_t m, uint64_t k);

// The second generation of the tone curve: a 2048-entry tone map from a curve exponent that brings the mean
// level after the curve (and a 0.45 power) to a brightness target, with limits, holds, a local-contrast table,
// scene tables, test-chart detectors and an exposure scale fed back to auto exposure.
#pragma once

#include "ulo/gbce/ka_ulo_gbce.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <cstdint>

constexpr uint32_t ka_ulo_gbce_v2_max_cells = 10000;
constexpr uint32_t ka_ulo_gbce_v2_ring = 120;
constexpr uint32_t ka_ulo_gbce_v2_report_size = 36;
// The values of a computed run that the maker note keeps (record 186), by index.
using ka_ulo_gbce_v2_report = float[ka_ulo_gbce_v2_report_size];

// Tuning values of the second generation, converted from the parsed record 268.
struct ka_ulo_gbce_v2_params
{
    uint8_t disabled, local_contrast_on, scene_lut_on, fixed_levels, histogram_exponent_on, linear_stretch_only;
    uint8_t dvs_enabled;
    float dark_key, bright_key;
    float knee_scale, knee_min, knee_max;
    float bright_lo, bright_hi, bright_threshold;
    float bright_floor, dark_ceiling;
    float cap_breaks[3], cap_weights[2];
    float exponent_max, exponent_min;
    uint16_t scene_lut_length, target_lut_length;
    float lc_strength;
    float toe_gain_max, toe_gain_scale, lc_min_mean, toe_log_scale;
    float target_gain;
    float region_strength, region_min_bright, region_max_bright;
    uint16_t scene_breaks[4];
    float low_range_limit;
    float exposure_bias;
    float region_min_dark, region_max_dark;
    float mod_ratio_lo, mod_ratio_hi, mod_strength, mod_bright_hi, mod_bright_lo;
    uint8_t feedback_off;
    float k1_level, k1_level_b, k1_step, k1_gain, k1_sat_scale;
    float cap_floor;
    uint8_t highlight_key_off;
    float highlight_key, shoulder_start, target_compensation, highlight_bright_lo, highlight_bright_hi;
    uint8_t feedback_kind1;
    float k2_sat_lo, k2_sat_hi, k2_level_lo, k2_level_hi, k2_dark_target, k2_region_target, k2_floor;
};

struct ka_ulo_gbce_v2_state
{
    ka_ulo_gbce_output output;
    float held_exponent;
    uint32_t hold_countdown;
    float *cell_levels;   // ka_ulo_gbce_v2_max_cells
    float *lc_density;    // 2048
    float *filter_ring;   // ka_ulo_gbce_v2_ring
    float *lc_lut;        // 2048
    float *cell_contrast; // ka_ulo_gbce_v2_max_cells
    float *level_hist;    // 2048
    float *contrast_hist; // 2048
    const float *target_lut;
    const float *scene_lut_mid;
    const float *scene_lut_dark;
    const float *scene_lut_bright;
    float gain_curve[ka_ulo_gbce_lut_size];
    float tone_map[ka_ulo_gbce_lut_size];
    uint8_t first_run;
    ka_ulo_history *target_history, *dark_history, *bright_history, *highlight_history, *exponent_history,
        *final_exponent_history, *brightness_history, *region_level_history, *saturation_history,
        *low_range_history;
    ka_ulo_gbce_v2_params p;
    float ev_shift;
    uint32_t time_constant_us;
    float time_constant;
    ka_mkn *maker_note;
    const char *record_key;
    float response_a, response_b;
    float scene_lut_fade;
    float held_values[6];
    uint32_t chart_hits, chart_misses;
    uint8_t chart_detected;
    uint32_t run_count;
};

// Levels of one run, as fractions of the full level range.
struct ka_ulo_gbce_v2_levels
{
    float dark;
    float bright;
    float target;
    float unused;
    uint8_t dark_high;
    uint8_t bright_scene;
    float brightness;
    float range;
};

// Maker-note records of the second generation.
enum : uint32_t
{
    ka_ulo_mkn_gbce_v2_report = 186,
    ka_ulo_mkn_gbce_v2_tone_map = 189,
};

// 32 for a null state; 8 when the levels cannot be derived; else 0.
ka_err ka_ulo_gbce_v2_run(ka_ulo_statistics *stats, ka_ulo_gbce_v2_state *state);
// 0; 8 without statistics inputs or a grid of the middle input; 32 for null arguments.
ka_err ka_ulo_gbce_v2_scene_levels(ka_ulo_statistics *stats, ka_ulo_gbce_v2_state *state,
                                   ka_ulo_gbce_v2_levels *levels);
void ka_ulo_gbce_v2_percentile_levels(ka_ulo_statistics *stats, float high_key, float low_key, float *low,
                                      float *high, float *auxiliary);
// The core of a run: exponent, limits, curve and exposure feedback. 32 for a null state; 8 without an inputs
// table or a grid of the middle input.
ka_err ka_ulo_gbce_v2_compute(ka_ulo_statistics *stats, const ka_ulo_gbce_v2_levels *levels,
                              ka_ulo_gbce_v2_state *state, float *report);

// Exponent estimate from a histogram (Newton steps on the log of the mean).
void ka_ulo_gbce_v2_histogram_exponent(const uint32_t *counts, uint32_t n, float dark, float range, float target,
                                       uint32_t iterations, float knee_scale, float knee_min, float knee_max,
                                       float power, float tolerance, float log_scale, float *exponent, float *knee,
                                       float *linear_mean, float *power_mean, float level_scale);
// Cell levels of a grid, stretched over [dark, dark + range] and clamped to [0, 1]; at most
// ka_ulo_gbce_v2_max_cells cells are written (false when the grid is larger or empty).
bool ka_ulo_gbce_v2_cells_single(const ka_ulo_rgbs_grid *grid, float dark, float range, uint32_t bits,
                                 float *cell_levels);
bool ka_ulo_gbce_v2_cells_pair(const ka_ulo_rgbs_grid *middle, const ka_ulo_rgbs_grid *input0, float dark,
                               float range, uint32_t bits, float *cell_levels);
bool ka_ulo_gbce_v2_cells_merged(const ka_ulo_rgbs_grid *middle, const ka_ulo_rgbs_grid *input0, float dark,
                                 float range, uint32_t bits, float *cell_levels, float ratio);
float ka_ulo_gbce_v2_cell_power_mean(const ka_ulo_rgbs_grid *grid, float dark, float range, uint32_t bits,
                                     float power);

struct ka_ulo_gbce_gap
{
    uint32_t start, end;
    float fraction;
    uint32_t count;
    uint32_t below, above;
};
// The widest run of nearly empty bins; below and above are written only when the gap holds pixels.
void ka_ulo_gbce_histogram_gap(const uint32_t *counts, uint32_t k, uint32_t total, uint32_t min_width, float fraction,
                               ka_ulo_gbce_gap *gap);

// Region of interest: its mean level and the histogram's busiest cluster.
ka_err ka_ulo_gbce_region_mean(const ka_ulo_stats_face_region *region, float *mean, uint32_t *count);
ka_err ka_ulo_gbce_histogram_cluster(const uint32_t *histogram, uint32_t pixels, uint32_t width, float *mean);

// Curves into a tone map of n gains (output level = input level x gain).
void ka_ulo_gbce_power_curve(float e, float d, float range, uint32_t n, float *table);
void ka_ulo_gbce_toe_curve(float e, float knee, float log_scale, float d, float range, float gain_scale,
                           float gain_max, uint32_t n, float *table);
void ka_ulo_gbce_apply_lut(float *table, const float *lut, float strength, uint32_t n, uint32_t m);
void ka_ulo_gbce_apply_lut_blend(float *table, const float *a, const float *b, float strength, float weight,
                                 uint32_t n, uint32_t m);
double ka_ulo_gbce_shoulder(double u, double a, double half, double x0, double y0, double bright);

// Local contrast: a gain per output level from cells that sit at a level with little contrast around them.
// The 3 x 3 window around a cell, row-major, edge cells repeated beyond the grid.
void ka_ulo_gbce_neighbourhood(const float *cells, uint32_t width, uint32_t height, uint32_t index, float window[9]);
void ka_ulo_gbce_v2_local_contrast_lut(const float *cells, uint32_t width, uint32_t height, float *lut, uint32_t n,
                                       ka_ulo_gbce_v2_state *state);
void ka_ulo_gbce_box_filter(ka_ulo_gbce_v2_state *state, uint32_t n, uint32_t width);
void ka_ulo_gbce_gauss_filter(ka_ulo_gbce_v2_state *state, uint32_t n, uint32_t taps, const float *weights);
const float *ka_ulo_gbce_gauss_weights(); // 120 taps

// Exposure feedback helpers.
float ka_ulo_gbce_power_mean_ratio(const uint32_t *counts, uint32_t n, float p, float e);
float ka_ulo_gbce_dark_bins_mean(uint32_t k, const uint32_t *counts, uint32_t n);
float ka_ulo_gbce_dark_fraction_mean(float f, const uint32_t *counts, uint32_t n);

// Test-scene detectors on the statistics grid.
float ka_ulo_gbce_checkerboard_weight(const ka_ulo_rgbs_grid *grid);
struct ka_ulo_gbce_chart_position
{
    int32_t first_row, first_column, second_row, second_column;
};
void ka_ulo_gbce_chart_find_patches(const uint8_t *cells, float a, float b, uint32_t w, uint32_t h,
                                    ka_ulo_gbce_chart_position *out);
void ka_ulo_gbce_chart_grey_ratios(const uint8_t *cells, float a, float b, uint32_t w, uint32_t h, uint32_t image_w,
                                   uint32_t image_h, const ka_ulo_gbce_chart_position &at, float *ratio_a,
                                   float *ratio_b);
bool ka_ulo_gbce_chart_verify(ka_ulo_statistics *stats, const uint8_t *cells, float a, float b, uint32_t w,
                              uint32_t h, uint32_t image_w, uint32_t image_h, const ka_ulo_gbce_chart_position &at,
                              bool neutral);
// The whole detection of one frame with the statistics' gains; true for a chart.
bool ka_ulo_gbce_chart_detect(ka_ulo_statistics *stats, const ka_ulo_rgbs_grid *cells_grid, uint32_t w, uint32_t h);

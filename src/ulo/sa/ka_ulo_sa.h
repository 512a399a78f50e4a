// Shading adaptor: lens-shading gain tables for each frame, the characterisation's per-light grids weighted by
// the white point, smoothed over time, cut to the frame's window and attenuated by a radial profile chosen by
// scene brightness.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/ka_ulo_results.h"

#include <cstdint>
#include <vector>

struct ka_ulo_tuning;
struct ka_ulo_statistics;
struct ka_mkn;
struct ka_cmc_color_filter_record;
struct ka_cmc_lens_shading;

struct ka_ulo_sa_input
{
    const void *frame_params; // u16 x offset, y offset, width, height on the pixel array; may be null
    const ka_ulo_awb_output *awb;
    float adaptation_time; // seconds; negative keeps the current one
};

struct ka_ulo_sa_input_v0
{
    uint32_t frame_use; // 1 (still): no adaptation time
    const void *frame_params;
    const ka_ulo_awb_output *awb;
};

struct ka_ulo_sa_attenuation
{
    float percentage;
    uint16_t lower;
    uint16_t upper;
    float lower_weight;
    float upper_weight;
};

struct ka_ulo_sa_window
{
    uint16_t x0, y0, width, height;
};

// What the adaptor keeps from run to run: the weights of the last recomputation and of the last rebuild, and
// the inputs and times that decide the next one. The weight arrays (L entries, 1.0 = 256) live in the state.
struct ka_ulo_sa_history
{
    uint16_t *target;
    uint16_t *previous; // the target before the last recomputation
    uint16_t *applied;
    uint16_t *rebuilt;       // the applied weights of the last rebuild
    uint32_t last_a, last_b; // colour temperatures of the last recomputation
    float last_time_input;
    uint16_t steps;        // smoothing steps taken
    uint8_t *frame_params; // 16 bytes
    uint64_t start_us, rebuild_us;
    uint8_t smoothing;
    uint8_t force;
    ka_ulo_sa_attenuation rebuilt_attenuation;
    uint16_t stats_width, stats_height; // the statistics' first-input grid at the last run
};

struct ka_ulo_sa_state
{
    uint32_t lights; // L, at most 24
    uint16_t mode;
    uint16_t fraction; // temperature-change fraction, 1.0 = 65536
    uint32_t refresh_us;
    uint32_t adaptation_us;
    ka_mkn *maker_note;
    const char *key;
    ka_ulo_sa_output result;
    float chromaticity[ka_ulo_sa_max_lights][2];
    float cie_xy[ka_ulo_sa_max_lights][2];
    uint32_t temperature[ka_ulo_sa_max_lights];
    uint16_t range[ka_ulo_sa_max_lights]; // temperature-range weights, 1.0 = 256
    float switches[ka_ulo_sa_max_lights]; // per-light weighting switches of the module's per-light grids
    bool has_switches;
    uint16_t target[ka_ulo_sa_max_lights];
    uint16_t previous[ka_ulo_sa_max_lights];
    uint16_t applied[ka_ulo_sa_max_lights];
    uint16_t rebuilt[ka_ulo_sa_max_lights];
    uint8_t frame_params[16];
    ka_ulo_sa_history history; // points at the arrays above
    bool seen_statistics;
    uint16_t table_count, table_width, table_height;
    float *tables; // table_count tables of width x height
    uint16_t *grid_memory;
};

ka_ulo_sa_state *ka_ulo_sa_init(const ka_ulo_tuning *tuning, ka_mkn *maker_note, const char *key);
void ka_ulo_sa_deinit(ka_ulo_sa_state *state);
void ka_ulo_sa_run_core(ka_ulo_sa_state *state, const ka_ulo_tuning *tuning, ka_ulo_statistics *statistics,
                        const ka_ulo_awb_output *awb, const void *frame_params, float adaptation_time);

// The attenuation between the tables around brightness b of the {brightness, percentage} list; all zero for an
// empty list.
ka_ulo_sa_attenuation ka_ulo_sa_interpolate_attenuation(const uint16_t (*pairs)[2], uint32_t count, uint32_t b);
// One radial attenuation table of w x h cells for an attenuation percentage, radius factor r in cells.
void ka_ulo_sa_radial_table(uint16_t percentage, uint16_t w, uint16_t h, float r, float *table);
// Flags of what a run has to do: 1 rebuild, 2 recompute the weights, 4 take a smoothing step; 0 for nothing.
uint32_t ka_ulo_sa_decide_update(ka_ulo_sa_history *h, uint32_t a, uint32_t b, float time_input, uint16_t mode,
                                 uint16_t fraction, const void *frame_params, uint32_t lights, uint32_t refresh_us,
                                 uint32_t adaptation_us, uint64_t ts, const ka_ulo_sa_attenuation *attenuation,
                                 const ka_ulo_statistics *statistics);
// Moves the applied weights towards the target for the decision's flags; false when there are none to build from.
bool ka_ulo_sa_smooth_weights(ka_ulo_sa_history *h, uint32_t flags, uint32_t lights, uint32_t adaptation_us,
                              uint64_t ts);
// The result's grids over the window as the applied-weight sum of the lights' calibration grids.
// The tables of the adaptor's last rebuild over another frame of the array (a second road that reads another crop
// of it): the same weights and attenuation, cut where that frame lies on the grid, the adaptor's own state and
// result untouched. `out` takes the result's fields and its grids point into `storage`, sized to them;
// ka_err_not_ready, `out` untouched, before the first rebuild.
ka_err ka_ulo_sa_tables_for_frame(const ka_ulo_sa_state *state, const ka_ulo_tuning *tuning, const void *frame_params,
                                  ka_ulo_sa_output *out, std::vector<uint16_t> *storage);
void ka_ulo_sa_build_tables(ka_ulo_sa_output *result, const ka_cmc_lens_shading *lens_shading, const uint16_t *applied,
                            uint32_t lights, const ka_ulo_sa_window *window);
// Scales the result's grids by the interpolated attenuation, never below unity.
void ka_ulo_sa_apply_attenuation(ka_ulo_sa_output *result, const ka_ulo_sa_state *state, const ka_ulo_sa_window *window,
                                 const ka_ulo_sa_attenuation *attenuation);
// Radial attenuation tables over a w x h grid, one per {brightness, percentage} pair; radius factor R in cells.
void ka_ulo_sa_build_attenuation_tables(const uint16_t (*pairs)[2], uint32_t count, uint16_t w, uint16_t h, float r,
                                        float *tables);
// The radius factor of the attenuation tables in grid cells: the grid's half-diagonal, widened by the module's
// image circle (its mask below record version 201, its radius on the full sensor from then on).
float ka_ulo_sa_radius_factor(const uint8_t *image_circle, const ka_cmc_color_filter_record *color_filter, uint16_t w,
                              uint16_t h);
// Weights of the lights whose temperatures lie between lo and hi, of the nearest one on each side, and of the
// second nearest when the previous temperatures (prev_lo, prev_hi) lie within the change fraction of it; scaled to
// sum 256. 16 when no light gets a weight.
ka_err ka_ulo_sa_cct_range_weights(const uint32_t *light_cct, uint32_t n, uint32_t a, uint32_t b, uint32_t prev_a,
                                   uint32_t prev_b, uint16_t fraction, uint16_t *weights);
ka_err ka_ulo_sa_bracket_indices(const uint16_t (*pairs)[2], uint32_t count, uint32_t value, uint16_t *lower,
                                 uint16_t *upper);
// The frame's window on the grid from its place on the full sensor; 32 on a missing argument or zero sensor size.
ka_err ka_ulo_sa_map_frame_to_grid(const uint16_t frame[4], uint16_t sensor_w, uint16_t sensor_h, uint16_t w,
                                   uint16_t h, ka_ulo_sa_window *window);

// Refinement of the light weights by the statistics: the candidate lights, the window scores' best and second
// best, the usable temperatures and the weights scaled back to a sum of 256.
//
// Scores each light from its chromaticity weight w (above the third largest), its applied weight a (less 20, when
// its temperature lies within 70 mireds of the scene's A) and its temperature-range weight r; linked light-source
// ids share their best score, and the one or two lights just below A become candidates with score 1. Returns the
// candidate count, 0 when fewer than two.
uint32_t ka_ulo_sa_select_candidates(const uint16_t *w, const uint16_t *a, const uint16_t *r, uint32_t scene_cct,
                                     const uint16_t *light_cct, const uint8_t *light_ids, uint32_t n, uint16_t *scores);
// Takes away the candidate score of every light whose temperature lies outside the range that the refinement's
// tables give the scene brightness; lights without a temperature are left as they are.
struct ka_ulo_sa_refinement;
void ka_ulo_sa_drop_unusable_lights(const ka_ulo_sa_refinement *refinement, uint32_t brightness,
                                    const uint16_t *light_cct, uint32_t n, uint16_t *scores);
// Each weight x 256 / sum + 0.5, truncated; 8 for an all-zero vector, 32 for a missing one.
ka_err ka_ulo_sa_normalize_weights(uint16_t *weights, uint32_t n);
// Positions of the smallest score and of the largest one not above 300 (-1 when none).
void ka_ulo_sa_min_and_second(const float *scores, uint32_t n, int32_t *best, int32_t *second);

// The order in which the vote takes the windows (by their best score, ties in window order) and how many it takes:
// taking stops before a window whose best score is not below 0 once the clear windows (second score above 1.3
// times the best) reach trunc(0.16 N) or trunc(0.25 N) windows are taken, provided trunc(0.3 x trunc(0.16 N))
// windows are clear.
uint32_t ka_ulo_sa_sort_windows(const float *best, const float *second, uint32_t count, int32_t *order);

// The refinement's sliding windows over a statistics grid: blocks of 4 rows by 6 columns for a grid wider than
// high, else 6 by 4, stepped by the window size times the step factors.
struct ka_ulo_sa_window_layout
{
    uint16_t window_width, window_height; // cells
    uint8_t rows, columns;                // window positions
    uint8_t block_rows, block_columns;
};
// 0, or 32 for an empty grid or a window size times step below 0.0001.
ka_err ka_ulo_sa_layout_windows(uint32_t grid_width, uint32_t grid_height, float step_x, float step_y,
                                ka_ulo_sa_window_layout *layout);
// Per window position (row-major, layout.rows x layout.columns) 1 / max(1, the block factors interpolated at the
// window's origin); factors holds block_rows x block_columns values.
void ka_ulo_sa_window_weights(const ka_ulo_sa_window_layout *layout, float step_x, float step_y, const float *factors,
                              float *out);

// The refinement itself: the candidate lights' tables re-shade the statistics of every input, sliding windows score
// the colour's uniformity and nearness to the locus, and their vote, blended by its confidence, replaces the
// chromaticity weights (in place). Returns the refinement's light table, or null without the colour-filter
// record, the statistics, the window or the refinement object.
struct ka_cmc;
struct ka_ulo_color_locus;
struct ka_cmc_lens_shading;
const ka_ulo_sa_light_weight *ka_ulo_sa_refine_weights(ka_ulo_statistics *statistics, uint16_t *chroma,
                                                       const uint16_t *applied, const uint16_t *range,
                                                       const ka_cmc *cmc, const ka_ulo_color_locus *locus,
                                                       const ka_ulo_sa_window *window, uint32_t cct_a,
                                                       const uint32_t *light_cct);
const ka_ulo_sa_light_weight *ka_ulo_sa_get_refinement_table(ka_ulo_statistics *statistics);
// Folds each scored window's locus terms into its first score: the score times the reference-distance factor,
// plus the area factor times the locus distance times the temperature factor (kept below 300).
void ka_ulo_sa_adjust_scores(ka_ulo_sa_refinement *refinement, uint32_t count, const uint8_t *candidate, float area);
// The windows' vote over the candidate lights (candidate[i] non-zero, m of them): in each window the lights near
// its best share its vote, lights beyond the tolerance lose votes; weights are replaced by the votes blended with
// them by the vote's confidence and scaled to sum 256. 16 when no light gets a positive vote or m < 2 (weights
// unchanged), 8 on an inconsistent likelihood, 32 on a missing argument or a window outside the ring.
ka_err ka_ulo_sa_vote(ka_ulo_sa_refinement *refinement, uint16_t *weights, const int32_t *windows, uint32_t count,
                      uint32_t m, float area, const float *window_factors, const uint8_t *candidate, uint8_t flag);

// The chromaticity weights of the lights at a white point, each trunc(w x 256 + 0.5); all zero when the weighting
// fails, whose status it returns.
ka_err ka_ulo_sa_compute_weights(const ka_ulo_sa_state *state, const ka_ulo_statistics *statistics,
                                 const float white_point[2], uint16_t *weights, uint32_t count);
// A light's temperature from its CIE x and y, or from its chromaticity pair's projection on the locus when both
// values are non-zero and the locus has points.
uint32_t ka_ulo_sa_light_cct(const ka_cmc_lens_shading *lens_shading, uint32_t light, const ka_ulo_color_locus *locus);

// Global brightness and contrast enhancement: the tone curve and the 2048-entry tone map of each frame. The
// first generation places a start and an end from the frame's percentiles and blends the tuning's curve rows;
// the second generation keeps its own state and feeds an exposure scale back to auto exposure.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/ka_ulo_gbce.h"

#include <cstdint>

struct ka_ulo_tuning;
struct ka_ulo_stats_store;
struct ka_ulo_statistics;
struct ka_ulo_history;
struct ka_ulo_gbce_v2_state;
struct ka_ulo_stats_face_region;

// Filled by the 3A controller once per frame, read only.
struct ka_ulo_gbce_input
{
    int32_t curve_mode;    // -1 tuning default; < 1 fixed first row; 1 adaptive range; >= 2 adaptive with row blend
    int32_t tone_map_mode; // -1 tuning default; < 1 none; 2 dynamic; other values onto the target curve
    uint32_t reserved;
    float ev_shift;
    uint8_t dvs_enabled;
};

constexpr uint32_t ka_ulo_gbce_lut_size = 2048;
constexpr uint32_t ka_ulo_gbce_max_rows = 10;
constexpr uint32_t ka_ulo_gbce_ring_slots = 30;

struct ka_ulo_gbce_v1_params
{
    int32_t default_curve_mode;
    int32_t default_tone_map_mode;
    int32_t start_ratio_lo, start_ratio_hi;
    int32_t end_bright_lo, end_bright_hi;
    int32_t end_a_ratio_lo, end_a_ratio_hi;
    int32_t end_b_ratio_lo, end_b_ratio_hi;
    int32_t blend_ratio_lo, blend_ratio_hi;
    int32_t blend_ratio_lo_norm, blend_ratio_hi_norm;
    int32_t blend_up_bright_lo, blend_up_bright_hi;
    int32_t blend_down_bright_lo, blend_down_bright_hi;
    int32_t black_offset;
    int32_t end_b_lo_value, end_b_hi_value;
    int32_t max_start;
    int32_t min_end;
    float keys[7]; // 0.1, key A, 0.5, 0.9, 0.999, key B, key C
    float tone_strength;
    uint32_t time_constant_us;
    float toe_level;
    float shoulder_level;
    float ev_offset;
    float time_constant; // seconds
};

struct ka_ulo_gbce_v1_state
{
    ka_ulo_gbce_output output;
    uint32_t level_count;
    uint32_t level_shift;
    uint32_t row_length;
    uint32_t row_count;
    uint16_t target_length;
    float curve[ka_ulo_gbce_lut_size];
    float tone_map[ka_ulo_gbce_lut_size];
    const uint16_t *rows[ka_ulo_gbce_max_rows];
    float target[ka_ulo_gbce_lut_size];
    uint8_t target_resampled;
    // Start, end, blend (integer), then exponent, gain and region weight (float).
    ka_ulo_history *histories[6];
    float region_fraction;
    ka_ulo_gbce_v1_params params;
    ka_mkn *maker_note;
    const char *record_key;
    uint32_t ring[3 * ka_ulo_gbce_ring_slots];
    uint32_t ring_index;
    uint32_t ring_count;
};

// Per-run values of the first generation.
struct ka_ulo_gbce_v1_curve_set
{
    int32_t start;
    int32_t end;
    int32_t blend; // Q10, -1024 to 1024
    float exponent;
    float gain;
    float region_weight;
};

// Maker-note records of the first generation.
enum : uint32_t
{
    ka_ulo_mkn_gbce_raw = 104,
    ka_ulo_mkn_gbce_final = 105,
    ka_ulo_mkn_gbce_ring = 106,
    ka_ulo_mkn_gbce_blend_weight = 107,
    ka_ulo_mkn_gbce_row = 108,
    ka_ulo_mkn_gbce_ring_count = 109,
    ka_ulo_mkn_gbce_ring_slot = 110,
};

ka_ulo_gbce_v1_state *ka_ulo_gbce_v1_init(ka_arena *arena, ka_ulo_tuning *tuning, ka_ulo_stats_store *store,
                                          ka_mkn *maker_note, const char *record_key);
void ka_ulo_gbce_v1_deinit(ka_ulo_gbce_v1_state *state);
// 32 without the tone-curve or exposure tuning; 16 when the store refuses a percentile key.
ka_err ka_ulo_gbce_v1_set_tuning(ka_ulo_gbce_v1_state *state, ka_ulo_stats_store *store, ka_ulo_tuning *tuning);
uint32_t ka_ulo_gbce_v1_state_size();
// 32 without input or state or rows; 8 when statistics lack a converted input the run needs.
ka_err ka_ulo_gbce_v1_run(ka_ulo_statistics *stats, const ka_ulo_gbce_input *input, ka_ulo_gbce_v1_state *state);

// Resamples a 0..255 curve of n entries (optionally blended with a second one by weight / 1024) into m floats
// of 0..1; 32 for fewer than two entries on either side or a missing table.
ka_err ka_ulo_gbce_resample_curve(const uint16_t *source, uint32_t n, const uint16_t *second, uint32_t weight,
                                  float *destination, uint32_t m);
// Newton solve of the shoulder of the dynamic tone map; false when it does not converge.
bool ka_ulo_gbce_solve_shoulder(double x0, double k, double start, double sign, double *result);

// Steps of the first-generation run, exposed for their own checks.
ka_err ka_ulo_gbce_v1_percentiles(ka_ulo_statistics *stats, const ka_ulo_gbce_v1_curve_set *raw,
                                  ka_ulo_gbce_v1_state *state, uint32_t p[7], uint32_t r[4]);
ka_err ka_ulo_gbce_v1_compress_percentiles(ka_ulo_statistics *stats, const ka_ulo_gbce_v1_state *state,
                                           const ka_ulo_gbce_v1_curve_set *raw, uint32_t p[7]);
void ka_ulo_gbce_v1_curve_params(const ka_ulo_gbce_v1_state *state, const uint32_t p[7], const uint32_t r[4],
                                 int32_t brightness, float ev_shift, ka_ulo_gbce_v1_curve_set *out);
ka_err ka_ulo_gbce_v1_range_analysis(ka_ulo_statistics *stats, const ka_ulo_gbce_v1_state *state,
                                     ka_ulo_gbce_v1_curve_set *out);
void ka_ulo_gbce_v1_build_curve(ka_ulo_gbce_v1_state *state, const uint16_t *row_a, const uint16_t *row_s,
                                uint32_t weight, int32_t start, int32_t end);
void ka_ulo_gbce_v1_dynamic_tone_map(ka_ulo_gbce_v1_state *state, float exponent, float gain);

// The second generation (its arena share is already reserved by the handle).
ka_ulo_gbce_v2_state *ka_ulo_gbce_v2_init(ka_arena *arena, ka_ulo_tuning *tuning, ka_ulo_stats_store *store,
                                          ka_mkn *maker_note, const char *record_key);
void ka_ulo_gbce_v2_deinit(ka_ulo_gbce_v2_state *state);
ka_err ka_ulo_gbce_v2_set_tuning(ka_ulo_gbce_v2_state *state, ka_ulo_stats_store *store, ka_ulo_tuning *tuning);
uint32_t ka_ulo_gbce_v2_state_size();

// The region of interest of input 0 with the largest area fraction (the first when none is larger), or null.
const ka_ulo_stats_face_region *ka_ulo_gbce_largest_region(ka_ulo_statistics *stats);

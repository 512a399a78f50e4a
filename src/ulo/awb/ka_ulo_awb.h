// Auto white balance of the 3A library: the caller's inputs, the stored parameter block, and the operations the
// library handle calls (creation, tuning update, run, destruction).
#pragma once

#include "cipr/ka_err.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/ka_ulo_results.h"

#include <cstddef>
#include <cstdint>

struct ka_ulo_tuning;
struct ka_ulo_statistics;
struct ka_ulo_awb_state;

struct ka_ulo_awb_input
{
    uint32_t frame_use; // 1 (still) runs with a convergence time of 0
    uint32_t operation_mode;
    const uint32_t *manual_cct_range;   // lower, upper kelvin; mode 8
    const uint32_t *manual_white_point; // x, y in 1/8192 of the frame; mode 9
    float manual_convergence_time;      // seconds; negative keeps the tuned times
};

struct ka_ulo_awb_input_v1
{
    uint32_t operation_mode;
    const uint32_t *manual_cct_range;
    const uint32_t *manual_white_point;
    float manual_convergence_time;
};

// Operation modes with their own handling.
enum : uint32_t
{
    ka_ulo_awb_mode_auto = 0,
    ka_ulo_awb_mode_manual_range = 8,
    ka_ulo_awb_mode_manual_point = 9,
    ka_ulo_awb_mode_flash = 12,
};

// Run status, written as record 92.
enum : uint32_t
{
    ka_ulo_awb_status_none = 0,
    ka_ulo_awb_status_estimated = 1,
    ka_ulo_awb_status_range_middle = 2,
    ka_ulo_awb_status_tracked = 3,
};

// A light or preference table entry.
struct ka_ulo_awb_light_entry
{
    uint32_t cct;
    float r_per_g;
    float b_per_g;
    uint32_t upper_brightness;
    uint32_t lower_brightness;
    uint32_t strength_upper; // percent
    uint32_t strength_lower; // percent
};

constexpr uint32_t ka_ulo_awb_mode_range_count = 11; // modes 1 to 7, 10, 11, 13, 14

// The parameter block, stored as maker-note record 79; the pointers are the state's own tables.
struct ka_ulo_awb_params
{
    uint32_t version;
    float zone_weight;
    uint32_t default_cct;
    uint32_t histogram_bins;
    float converge_low;
    float converge_high;
    float green_floor_slope;
    float green_floor_offset;
    uint8_t green_ceiling;
    uint8_t reserved_0[3];
    uint32_t saturation_limit;
    float ratio_margin;
    uint32_t min_valid_cells;
    uint32_t margin_left;
    uint32_t margin_top;
    uint32_t margin_right;
    uint32_t margin_bottom;
    float band_distance_scale;
    uint32_t range_edge_window;
    float convergence_times[3];
    uint32_t history_min_count;
    float smooth_max_score;
    uint32_t history_warmup_runs;
    uint32_t convergence_warmup_runs;
    uint32_t estimation_rate;
    float zone_scale_middle;
    float zone_scale_outer;
    uint32_t reserved_1[10]; // 32-bit words, integer or float as filled
    uint32_t range_max_segments;
    uint32_t range_min_segments;
    float score_scale;
    float zone_weight_inner;
    float zone_weight_middle;
    float zone_weight_outer;
    float bright_full;
    float bright_low;
    float bright_min_weight;
    float zone_fraction_inner;
    float zone_fraction_middle;
    float zone_fraction_outer;
    float face_distance_high;
    float face_distance_low;
    float *skin_points; // 3 floats a point
    uint32_t skin_point_count;
    uint32_t face_mode;
    float flash_ratio_low;
    float flash_ratio_high;
    ka_ulo_awb_light_entry *light_table;
    uint32_t light_table_count;
    uint32_t reserved_2;
    uint32_t *range_table_brightness;
    uint32_t *range_table_low;
    uint32_t *range_table_high;
    uint32_t range_table_count;
    uint32_t mode_ranges[ka_ulo_awb_mode_range_count][2];
    uint32_t reference_cct;
    uint8_t pnorm_exponent;
    uint8_t reserved_3[3];
    uint32_t reserved_4;
    float face_size_gain;
    float face_size_share;
    float face_exposure_gain;
    float face_window_gain;
    float face_min_share;
    float face_weight_low;
    float face_weight_high;
    uint32_t face_history_depth;
    float spread_gain;
    float spread_coverage;
    ka_ulo_awb_light_entry *preference_table;
    uint32_t preference_table_count;
    uint32_t face_hold_time; // microseconds
    float gamut_zone_weight;
    float gamut_max_shift;
    uint8_t lock_hold_runs;
    uint8_t reserved_5;
    uint16_t lock_threshold;         // 1/10000 of a ratio; 0 disables the lock
    uint16_t scene_change_threshold; // 1/10000 of a ratio
    uint8_t reserved_6[2];
};
static_assert(sizeof(ka_ulo_awb_params) == 448);
static_assert(offsetof(ka_ulo_awb_params, green_ceiling) == 32);
static_assert(offsetof(ka_ulo_awb_params, margin_left) == 48);
static_assert(offsetof(ka_ulo_awb_params, convergence_times) == 72);
static_assert(offsetof(ka_ulo_awb_params, reserved_1) == 112);
static_assert(offsetof(ka_ulo_awb_params, range_max_segments) == 152);
static_assert(offsetof(ka_ulo_awb_params, skin_points) == 208);
static_assert(offsetof(ka_ulo_awb_params, light_table) == 232);
static_assert(offsetof(ka_ulo_awb_params, range_table_brightness) == 248);
static_assert(offsetof(ka_ulo_awb_params, range_table_count) == 272);
static_assert(offsetof(ka_ulo_awb_params, mode_ranges) == 276);
static_assert(offsetof(ka_ulo_awb_params, reference_cct) == 364);
static_assert(offsetof(ka_ulo_awb_params, face_size_gain) == 376);
static_assert(offsetof(ka_ulo_awb_params, face_history_depth) == 404);
static_assert(offsetof(ka_ulo_awb_params, preference_table) == 416);
static_assert(offsetof(ka_ulo_awb_params, face_hold_time) == 428);
static_assert(offsetof(ka_ulo_awb_params, lock_hold_runs) == 440);
static_assert(offsetof(ka_ulo_awb_params, lock_threshold) == 442);

// Maker-note records of white balance.
enum : uint32_t
{
    ka_ulo_mkn_awb_cct = 14,
    ka_ulo_mkn_awb_matrix = 29,
    ka_ulo_mkn_awb_flash_factor = 45,
    ka_ulo_mkn_awb_flash_grey = 47,
    ka_ulo_mkn_awb_flash_point = 48,
    ka_ulo_mkn_awb_params = 79,
    ka_ulo_mkn_awb_distance = 80,
    ka_ulo_mkn_awb_result = 81,
    ka_ulo_mkn_awb_flash_used = 82,
    ka_ulo_mkn_awb_flash_ambient = 83,
    ka_ulo_mkn_awb_flash_levels = 84,
    ka_ulo_mkn_awb_zone_mean = 85,
    ka_ulo_mkn_awb_zone_banded = 86,
    ka_ulo_mkn_awb_zone_grey_banded = 87,
    ka_ulo_mkn_awb_zone_grey = 88,
    ka_ulo_mkn_awb_zone_polygon = 89,
    ka_ulo_mkn_awb_zone_range = 90,
    ka_ulo_mkn_awb_zone_brightness = 91,
    ka_ulo_mkn_awb_status = 92,
    ka_ulo_mkn_awb_face_after = 93,
    ka_ulo_mkn_awb_face_before = 94,
    ka_ulo_mkn_awb_zone_tables = 97,
    ka_ulo_mkn_awb_zone_table_weights = 98,
    ka_ulo_mkn_awb_locus = 99,
    ka_ulo_mkn_awb_ring = 100,
    ka_ulo_mkn_awb_ring_count = 101,
    ka_ulo_mkn_awb_ring_index = 102,
    ka_ulo_mkn_awb_score = 126,
    ka_ulo_mkn_awb_face_point = 156,
    ka_ulo_mkn_awb_face_target = 157,
    ka_ulo_mkn_awb_face_rect = 158,
    ka_ulo_mkn_awb_cell_map = 172,
};

// Null for a null tuning object, no parsed tuning, an AWB record whose version word is 0, or no memory.
// params_override: a complete parameter block replacing the defaults, or null.
ka_ulo_awb_state *ka_ulo_awb_init(ka_ulo_tuning *tuning, const ka_ulo_awb_params *params_override, const void *unused_a,
                                  const void *unused_b, ka_mkn *maker_note, const char *record_key);
// 0 (also for a null state or tuning); 32 for a degenerate brightness ramp; 4 out of memory.
ka_err ka_ulo_awb_set_tuning(ka_ulo_awb_state *state, ka_ulo_tuning *tuning, const ka_ulo_awb_params *params_override);
void ka_ulo_awb_deinit(ka_ulo_awb_state *state);

// The result head of the state; valid as long as the state.
ka_ulo_awb_output *ka_ulo_awb_result(ka_ulo_awb_state *state);
const ka_ulo_awb_params *ka_ulo_awb_get_params(const ka_ulo_awb_state *state);

// 32 for a null state, or null statistics after a completed run; 0 otherwise.
ka_err ka_ulo_awb_run_core(ka_ulo_statistics *statistics, ka_ulo_awb_state *state, uint32_t mode,
                           const uint32_t *cct_range, const uint32_t *image_point, float convergence_time);

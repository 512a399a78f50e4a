// Auto focus of the 3A library: the AF state made from the tuning, the characterisation, the NVM and the
// persistent data; the per-frame run with its ROI, statistics window and cell gathering; the lens-position and
// focus-distance conversions with gravity compensation and focus bracketing; the learned lens data kept from
// one opening of the camera to the next; and the search driver with its per-frame cell analyses and scores.
//
// Units: rectangles in 1/8192 of the frame; lens positions in actuator units (internal positions inside the
// state, the caller's positions at its boundary); focus distances in mm with 10000 for infinity; image
// distances and lens displacements in micrometres; focal lengths in 1/100 mm; timestamps in microseconds.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/ssim/ka_ulo_ssim.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <cstdint>

struct ka_ulo_tuning;
struct ka_ulo_af_state;
struct ka_ulo_statistics;
struct ka_ulo_handle;
struct ka_ulo_af_optomechanics;

constexpr uint16_t ka_ulo_af_infinity_mm = 10000;
constexpr uint32_t ka_ulo_af_frame = 8192;
constexpr uint32_t ka_ulo_af_ring_frames = 15;
constexpr uint32_t ka_ulo_af_window_slots = 16;
constexpr uint32_t ka_ulo_af_pdaf_max_cells = 192;
constexpr uint32_t ka_ulo_af_bracket_max = 12;
constexpr uint32_t ka_ulo_af_ulod_version = 0x170517;
enum : uint32_t
{
    ka_ulo_af_ulod_learned = 2,
    ka_ulo_af_ulod_persistent = 3,
    ka_ulo_af_ulod_version_id = 4,
};

// Result of a frame run; owned by the state, valid until the next run.
struct ka_ulo_af_output
{
    uint32_t status; // 0 idle, 1 probing, 2 climbing, 3 focused, 4 failed, 5 phase-guided
    uint16_t distance;
    int32_t next_vcm; // external
    uint32_t image_distance;
    uint32_t action; // 1: move the lens to next_vcm
    uint8_t if_use_ast;
    uint8_t if_LFR;
};
// The name the library's public functions hand it out under.
struct ka_ulo_af_result : ka_ulo_af_output
{
};

struct ka_ulo_af_rect
{
    uint32_t x, y, w, h;
};

inline void ka_ulo_af_copy_rect(const ka_ulo_af_rect *source, ka_ulo_af_rect *destination)
{
    *destination = *source;
}

struct ka_ulo_af_manual
{
    uint32_t distance;       // mm
    int32_t lens_position;   // external
    uint32_t image_distance; // micrometres
    uint8_t kind;            // 0 keep, 1 by distance, 3 by image distance, other by lens position
};

struct ka_ulo_af_window
{
    int32_t left, top, right, bottom;
};

struct ka_ulo_af_input
{
    uint32_t run_mode; // 1 one-shot, 3 ROI set A, other continuous
    int32_t lens_position;
    uint64_t lens_movement_time;
    uint32_t af_mode; // 0, 5, 6, 7 automatic, 1 infinity, 2 hyperfocal, 3 manual
    uint32_t focus_range;
    uint32_t af_trigger;
    uint32_t assist_light_on;
    const ka_ulo_af_window *window;
    const ka_ulo_af_manual *manual;
    uint8_t reset;
};

struct ka_ulo_af_bracket_output
{
    uint16_t *distances; // 12
    int32_t *positions;  // 12
};
struct ka_ulo_af_bracket_result : ka_ulo_af_bracket_output
{
};

struct ka_ulo_af_bracket_input
{
    uint8_t count;
    ka_ulo_af_output last; // its next_vcm is the start
    int32_t mode;          // 0 centred, 1 upwards, 2 downwards
};

// Eleven words: lowest, infinity, seven references from far to near, highest, flags (byte 0 reversed lens,
// byte 1 valid NVM calibration).
struct ka_ulo_af_lens_calibration
{
    int32_t cal_lowest;
    int32_t cal_infinity;
    int32_t cal_ref[7];
    int32_t cal_highest;
    uint32_t flags;
};
static_assert(sizeof(ka_ulo_af_lens_calibration) == 44);

inline int32_t &ka_ulo_af_cal_word(ka_ulo_af_lens_calibration &c, int i)
{
    return reinterpret_cast<int32_t *>(&c)[i];
}
inline int32_t ka_ulo_af_cal_word(const ka_ulo_af_lens_calibration &c, int i)
{
    return reinterpret_cast<const int32_t *>(&c)[i];
}

struct ka_ulo_af_optics
{
    ka_ulo_af_lens_calibration cmc_vector;
    ka_ulo_af_lens_calibration nvm_vector;
    uint16_t focal_length;       // 1/100 mm
    uint16_t displacements[7];   // micrometres, largest first
    uint16_t gravity_gain_pos;   // positions per unit of a positive gravity factor
    uint16_t gravity_gain_neg;   // and of a negative one
    uint16_t min_focus_distance; // mm
    uint16_t f_number;           // x 100
    uint16_t second_aperture;
    uint16_t hyperfocal; // mm
    uint32_t settle_time_us;
    uint32_t max_lens_position;
    int32_t lens_position_offset;
};

// Derived from tuning record 259 and its parts.
struct ka_ulo_af_tuning_fields
{
    uint8_t disabled;
    uint32_t thresholds[16];
    uint16_t step_divisor_base;
    uint32_t step_divisors[5];
    uint32_t step_unit;
    uint32_t fv_levels[11];
    uint32_t byte_thresholds[3];
    uint32_t failure_limit;
    uint16_t w1;
    uint8_t one_shot_frame_limit;
    uint16_t w0;
    uint16_t assist_low, assist_high;
    uint8_t grid_width, grid_height, window_w_pct, window_h_pct;
    struct RoiSet
    {
        uint8_t change_pct, size_pct, attribute_limit;
        uint16_t step_base;
        uint32_t hold_time;
    } roi_set[2]; // A (run mode 3), B
    uint8_t calibration_selector;
    float f0;
    uint32_t w1_bits, w2_bits;
    uint8_t flag_a, flag_b;
};

struct ka_ulo_af_roi
{
    ka_ulo_af_rect roi;
    uint16_t start_x, start_y;
    uint16_t cell_width, cell_height;
    uint16_t nx, ny;
    uint16_t two;
    uint16_t cells;
    uint16_t grid_width, grid_height;
    uint16_t tuning_grid_width, tuning_grid_height;
    uint16_t frac_half, frac_third, frac_quarter, frac_fifth, frac_sixth, frac_three_quarters, frac_two_thirds;
    uint16_t window_w_pct, window_h_pct;
    uint16_t roi_changed;
    uint16_t grid_changed;
    uint16_t pdaf_cells, pdaf_width, pdaf_height, pdaf_min_width, pdaf_min_height, pdaf_start_x, pdaf_start_y;
    uint8_t roi_from_caller;
    uint8_t roi_from_face;
    uint32_t roi_hold_time;
    uint64_t roi_lost_timestamp;
    uint32_t face_words[2];
    uint8_t window_mode;
    // Grid constants.
    uint16_t centre_cell, cell_above, cell_below, cell_left, cell_right;
    uint16_t corners[4];
    uint16_t last_row_start;
    uint32_t cross_mask;
};

// A statistics PDAF grid: one phase shift and one confidence per PDAF cell.
struct ka_ulo_af_pdaf_grid
{
    uint16_t width, height;
    const int32_t *shifts;
    const uint8_t *confidences;
};

struct ka_ulo_af_pdaf_cells
{
    struct Entry
    {
        int32_t shift;
        uint32_t index;
    } entries[ka_ulo_af_pdaf_max_cells];
    uint8_t confidences[ka_ulo_af_pdaf_max_cells];
    uint32_t saturation[ka_ulo_af_pdaf_max_cells];
    uint32_t rows[ka_ulo_af_pdaf_max_cells];
    uint32_t columns[ka_ulo_af_pdaf_max_cells];
};

struct ka_ulo_af_cell_stats
{
    ka_ulo_af_pdaf_cells *pdaf_a;
    ka_ulo_af_pdaf_cells *pdaf_b;
    uint32_t *fv1_history, *fv2_history, *luma_history; // 15 x cells
    uint32_t *fv1, *fv2;                                // fv2 null without a second filter
    uint32_t *fv1_compensated, *fv2_compensated;
    uint32_t *luma, *unsaturated_luma, *unsaturated_count;
    uint32_t *position_history; // 15 x cells
    uint32_t *saturation;
    int32_t *peak_saturation, *luma_at_peak_saturation, *peak_luma;
    uint32_t *saturation_at_peak_luma, *fv1_at_peak_luma;
    uint32_t *fv2_home, *fv2_history_home, *fv2_compensated_home;
};

struct ka_ulo_af_cell_deltas
{
    uint32_t *luma_change, *prev_luma_change;
    int32_t *fv1_rise, *fv1_fall, *fv2_rise, *fv2_fall;
    int32_t *prev_fv1_rise, *prev_fv1_fall, *prev_fv2_rise;
    int32_t *fv1_change_rel, *fv2_change_rel;
    uint32_t luma_change_counts[5];
    uint32_t climb_counts[5], fall_counts[5], prev_climb_counts[5], prev_fall_counts[5];
    uint32_t level_counts[6];
    uint32_t *prev_fv1, *prev_fv2, *prev_luma;
    uint32_t *settle_fv1;
    int32_t mean_change_rel;
    uint32_t fv1_p30, fv1_p87, mean_fv1;
    uint8_t *luma_level, *prev_luma_level;
    uint32_t cell_blocks;
    int32_t *fv2_rise_home, *fv2_fall_home, *prev_fv2_rise_home;
    uint32_t *prev_fv2_home;
};

// What the cell analysis reads of the contrast search's trackers.
// The contrast search's per-cell trackers: extremes of the focus values over the search and the sweep, the
// largest rise and drop, the rebound reference, and per frame the cells counted by contrast ratio.
struct ka_ulo_af_cell_trackers
{
    uint32_t *fv1_sweep_max;
    uint32_t *work; // percentile work array
    uint32_t *fv1_max, *fv2_min, *fv1_rebound_ref;
    int32_t *fv1_rise_max, *fv2_rise_max, *fv1_drop_max, *fv1_sweep_gain, *first_sweep_gain, *first_drop_max;
    uint8_t *rebound_count; // 1 at each sweep start, +1 each climb back through the rebound reference
    uint32_t range_counts[6];
    uint32_t rise_counts[5], drop_counts[5], near_drop_counts[5];
};

// The contrast search's per-cell peaks: for each filter the estimated peak and its bracket, the parabola fitted
// through the last three samples, and the first sweep's copies.
struct ka_ulo_af_cell_peaks
{
    int32_t *fv1_peak_pos, *fv1_peak_lo, *fv1_peak_hi, *fv2_peak_pos, *fv2_peak_lo, *fv2_peak_hi;
    int32_t *first_fv1_peak_pos, *first_fv2_peak_pos, *prev_sweep_fv1_peak_pos, *prev_sweep_fv2_peak_pos;
    float *fit1, *fit2, *step_factor, *travel_ratio;
    int32_t *trend, *prev_trend, *rise_run;
    uint32_t *fv1_min, *fv2_sweep_max;
    uint8_t *fit_valid; // bit 0 filter 1, bit 1 filter 2
    uint32_t *candidate_mask, *first_candidate_mask, *held_mask, *rising_at_end_mask;
    uint32_t *fv1_passed_mask;     // cells whose filter-1 value fell after the sweep's maximum
    uint32_t *fv2_passed_mask;     // the same for filter 2 (a cell joins it only where its peak is fitted)
    double *fit_a, *fit_b, *fit_c; // the last filter-1 parabola y = a x^2 + b x + c
    int32_t *first_fv1_peak_lo, *first_fv1_peak_hi; // the first sweep's filter-1 bracket
    uint32_t *edge_peak_mask;                       // cells whose peak lay at the start of the search
    uint32_t edge_peak_count;
    uint32_t candidate_count, peak_cells, falling_cells, pruned_cells;
    // Passed cells with a clear drop (per frame), cells with a trusted peak and the first sweep's copy, and the
    // per-frame peak counters read by the stop and reverse tests.
    uint32_t *peak_confirmed_mask, *trusted_mask, *first_trusted_mask;
    int32_t min_peak_pos, max_peak_pos;
    uint32_t flat_low_cells, peak_cells_upper, near_peak_cells, confirmed_peak_cells;
    // The frame's candidates sorted by peak position, highest first, and the first sweep's filter-2 bracket.
    int32_t *candidate_positions;
    uint32_t *candidate_cells;
    int32_t *first_fv2_peak_lo, *first_fv2_peak_hi;
    int32_t best_cell, prev_best_cell, reversal_peak_position;
};

struct ka_ulo_af_cell_analysis
{
    float *cell_score, *prev_score, *score_change;
    uint32_t class_counts[6];
    int32_t *cell_position, *cell_travel;
    float *cell_weight;
    uint32_t *class_seen_mask;
    int32_t min_travel;
    float score_mean, score_min, score_max;
    float sharpness_scale, spread_factor, level_ratio, score_trend;
    uint8_t *cell_class, *prev_cell_class, *score_above_low, *score_above_high, *low_score, *low_score_all_sweep;
    // Per search frame: climbing cells with a high score, climbing cells below class 4, passed cells with a
    // high score and a steady brightness, and the part of those in the lower half of the centre cross.
    uint32_t sharp_rising_cells, weak_climbing_cells, sharp_passed_cells, sharp_passed_subset;
};

struct ka_ulo_af_monitor
{
    uint32_t ref_rise_counts[5], ref_fall_counts[5], ref_luma_counts[5];
    uint32_t *ref_fv1, *ref_luma;
    uint32_t dark_ref_brightness;
    int32_t strongest_cell;
    uint16_t fallen_inactive_cells, risen_cells;
    uint8_t max_motion;
};

// Learned data (record 2) and persistent data (record 3): views of the records' byte images, whose sizes follow
// the lens range, with typed accessors at the records' fixed offsets.
struct ka_ulo_af_learned_data
{
    uint8_t *base;
    uint32_t size;
    uint32_t L;
    float &weight_sum() const
    {
        return *reinterpret_cast<float *>(base + 8);
    }
    float &weighted_index_sum() const
    {
        return *reinterpret_cast<float *>(base + 12);
    }
    uint32_t &successes() const
    {
        return *reinterpret_cast<uint32_t *>(base + 88);
    }
    uint16_t &lowest_success() const
    {
        return *reinterpret_cast<uint16_t *>(base + 120);
    }
    uint16_t &highest_success() const
    {
        return *reinterpret_cast<uint16_t *>(base + 122);
    }
    uint16_t &infinity_index() const
    {
        return *reinterpret_cast<uint16_t *>(base + 124);
    }
    uint16_t &rebuild_index() const
    {
        return *reinterpret_cast<uint16_t *>(base + 126);
    }
    uint32_t &slots_used() const
    {
        return *reinterpret_cast<uint32_t *>(base + 128);
    }
    uint32_t *position_histogram() const;
    uint16_t *position_class() const;
    uint32_t *success_histogram() const;
    uint32_t *lower_counts() const; // class A, class B
    uint32_t *upper_counts() const;
    uint8_t *slot_headers() const; // 16 x 24
};

struct ka_ulo_af_persistent_data
{
    uint8_t *base;
    uint32_t size;
    uint32_t P;
    ka_ulo_af_lens_calibration &calibration() const
    {
        return *reinterpret_cast<ka_ulo_af_lens_calibration *>(base);
    }
    uint32_t &last_lower_target() const
    {
        return *reinterpret_cast<uint32_t *>(base + 104);
    }
    uint32_t &last_upper_target() const
    {
        return *reinterpret_cast<uint32_t *>(base + 108);
    }
    uint16_t &p_count() const
    {
        return *reinterpret_cast<uint16_t *>(base + 232);
    }
    uint16_t &scale() const
    {
        return *reinterpret_cast<uint16_t *>(base + 234);
    }
    char *identity() const
    {
        return reinterpret_cast<char *>(base + 236);
    }
    // Entry En at its offset; word k as u32 (0, 1) or u16 (0 to 3).
    uint8_t *entry(int n) const;
    uint32_t &u32(int n, int k) const
    {
        return reinterpret_cast<uint32_t *>(entry(n))[k];
    }
    uint16_t &u16(int n, int k) const
    {
        return reinterpret_cast<uint16_t *>(entry(n))[k];
    }
    uint32_t *slot_step_units() const;
    uint32_t *slot_unit_eighths() const;
    float *slot_floats() const;
    uint16_t *slot_areas() const;
};

uint32_t ka_ulo_af_learned_size(uint32_t L);
uint32_t ka_ulo_af_persistent_size(uint32_t P);

// Phase detection: the regions of the PDAF window with their shift statistics, and the estimator that turns
// them into one lens shift per frame.
constexpr uint32_t ka_ulo_af_pdaf_region_count = 28;
struct ka_ulo_af_pdaf_mean
{
    float values[11];
    uint8_t depth, count, next;
};
struct ka_ulo_af_pdaf_region
{
    float est_value[2], est_weight[2];
    uint32_t est_kind[2];
    float confidence_ratio, mean_saturation, confident_mean, final_shift;
    ka_ulo_af_pdaf_mean long_mean, short_mean, square_mean; // depths 11, 3 and 11
    float up_count, down_count;
    uint8_t blend_countdown;
    float band_mean;
    int32_t shift15, band_end_shift;
    uint32_t count42;
    float index15;
};
struct ka_ulo_af_pdaf_rank
{
    float value, weight;
    uint32_t kind, region;
};
struct ka_ulo_af_pdaf_estimator
{
    ka_ulo_af_pdaf_region regions[ka_ulo_af_pdaf_region_count];
    uint32_t regions_per_row, region_rows;
    int32_t shift[2];
    struct
    {
        float mean, weight;
        uint32_t valid;
    } parity[2];
    struct
    {
        float mean, weight;
    } confident;
    uint32_t pos_count, neg_count;
    uint8_t pos_seen, neg_seen, hold, blocked, handover;
    uint32_t kind2_regions, valid_regions;
    ka_ulo_af_pdaf_rank rank[ka_ulo_af_pdaf_region_count];
    uint8_t disabled; // the caller turned phase detection off
};

// The rolling 24-frame trace of the AF runs kept in the maker note.
constexpr uint32_t ka_ulo_af_trace_frames = 24;
struct ka_ulo_af_trace
{
    uint32_t *fv1_ring, *fv2_ring; // 24 x ring_cells each, one allocation
    uint32_t ring_cells;
    uint32_t position[ka_ulo_af_trace_frames], request[ka_ulo_af_trace_frames], active[ka_ulo_af_trace_frames];
    uint32_t bright[ka_ulo_af_trace_frames], candidate[ka_ulo_af_trace_frames], plain[ka_ulo_af_trace_frames];
    uint32_t status[ka_ulo_af_trace_frames], brightness[ka_ulo_af_trace_frames], flags[ka_ulo_af_trace_frames];
    uint32_t frame[ka_ulo_af_trace_frames];
};

// Per class of focus-value fluctuation (0 quiet, 1 noisy): the lowest and the highest lens indices seen.
constexpr uint32_t ka_ulo_af_noise_list_room = 64;
struct ka_ulo_af_noise_lists
{
    uint16_t low_bins[2][ka_ulo_af_noise_list_room];
    uint16_t low_count[2], low_max[2], low_max_slot[2], low_min[2];
    uint32_t low_weight[2], low_mean[2];
    uint16_t high_bins[2][ka_ulo_af_noise_list_room];
    uint16_t high_count[2], high_min[2], high_min_slot[2], high_max[2];
    uint32_t high_weight[2], high_mean[2];
    uint8_t started;
};

struct ka_ulo_af_state
{
    // Control fields.
    uint32_t af_mode, focus_range, af_trigger, run_mode, last_run_mode;
    uint32_t manual_distance, manual_image_distance;
    int32_t manual_lens_position;
    uint8_t manual_kind;
    ka_ulo_af_tuning_fields tuning;
    ka_ulo_af_optics optics;
    ka_ulo_af_roi roi;
    ka_ulo_af_lens_calibration active, nvm;
    // Both vectors as chosen at creation, before any gravity offset.
    ka_ulo_af_lens_calibration base_active, base_nvm;
    // Working fields.
    uint8_t assist_used;
    uint32_t fallback_position;
    float gravity, applied_gravity;
    int16_t window_slot;
    uint16_t step_base;
    uint8_t scene_flag, multi_cell_flag;
    uint8_t settle_wait, settle_seen, learned_this_search;
    uint8_t hold_active;
    uint8_t result_updated;
    ka_ulo_af_rect prev_roi;
    ka_ulo_af_rect step_ref_roi;
    uint16_t position_scale;   // s
    uint32_t scaled_positions; // L
    uint32_t p_count;          // P
    // Search fields kept by the driver and the analyses.
    uint8_t stats_changed;
    int32_t frame_counter;
    int32_t current_position, prev_position;
    uint32_t brightness_history[4];
    uint8_t motion_history[2];
    uint32_t sensor_value_history[5];
    uint32_t exposure_history[5];
    int32_t exposure_change;
    uint8_t exposure_change_kind;
    float change_scale;
    uint32_t monitor_flags;
    uint8_t one_shot_frames, one_shot_done, one_shot_next;
    uint8_t dark_hold, scene_change_seen, step_reselect;
    uint32_t bright_cells;
    uint8_t curve_class;
    uint8_t peak_found, abort, failed_searches;
    uint32_t change_frames;
    int32_t direction, step;
    uint8_t reversed, roi_byte;
    uint32_t approach_count;
    uint16_t active_cells, active_plain_cells;
    uint32_t stable_luma_cells, stable_fv_cells, search_cells;
    uint32_t pdaf_regions;
    float filter_ratio_default;
    uint8_t force_centre_cell, multi_cell_average; // best-cell choice: the centre cell always, the mean of corners
    // Contrast search and monitor fields.
    uint32_t sweep;
    int32_t stop_balance, prev_direction, sweep_start_position, end_zone, approach_step;
    uint16_t far_stop_flags;
    uint8_t probe_phase, climb_frames, use_fv2_peak, prev_use_fv2_peak, count_rises, past_ref5;
    uint32_t last_status, start_votes, search_grid_cells, frames_since_search;
    uint32_t stable_frames, falls_in_row;
    // Frames of the restart analysis that voted for waiting.
    uint32_t wait_frames;
    // Sub-records.
    ka_ulo_af_result output;
    ka_ulo_af_bracket_result bracket;
    uint16_t bracket_distances[ka_ulo_af_bracket_max];
    int32_t bracket_positions[ka_ulo_af_bracket_max];
    ka_ulo_af_learned_data learned;
    ka_ulo_af_persistent_data persistent;
    ka_ulo_af_cell_stats stats;
    ka_ulo_af_cell_deltas deltas;
    ka_ulo_af_cell_trackers trackers;
    ka_ulo_af_cell_analysis analysis;
    ka_ulo_af_cell_peaks peaks;
    ka_ulo_af_monitor monitor;
    ka_mkn *maker_note; // not owned
    const char *record_key;
    // Cell bit sets of mask_words words each.
    uint32_t mask_words;
    uint32_t *active_mask, *stable_mask, *bright_cells_mask;
    // The per-cell buffer and its capacity in cells.
    uint8_t *cell_buffer;
    uint32_t cell_capacity;
    // The focus's own structural-similarity workspace over the cell grid, laid out with the per-cell buffer.
    ka_ulo_ssim_workspace ssim;
    uint8_t *blocks; // learned + persistent data
    // Phase detection, the frame trace, the fluctuation lists.
    ka_ulo_af_pdaf_estimator pdaf;
    ka_ulo_af_trace trace;
    ka_ulo_af_noise_lists noise;
    int32_t face_attribute; // the face list's attribute word, kept with a face ROI
};

// State and set-up.
ka_ulo_af_state *ka_ulo_af_init(ka_ulo_tuning *tuning, const ka_binary_data *persistent_data, ka_mkn *maker_note,
                                const char *record_key);
void ka_ulo_af_deinit(ka_ulo_af_state *state);
// 0; 32 for a missing state (a missing tuning gives the defaults); 4 when the per-cell buffer cannot grow (the previous
// tuning stays).
ka_err ka_ulo_af_set_tuning(ka_ulo_af_state *state, ka_ulo_tuning *tuning);
void ka_ulo_af_set_step_divisors(ka_ulo_af_state *state, uint32_t base);
// Lens range R to position scale s, scaled positions L and P.
void ka_ulo_af_lens_range(uint32_t max_position, int32_t offset, uint16_t *s, uint32_t *L, uint32_t *P);
void ka_ulo_af_read_tuning(const ka_ulo_tuning *tuning, ka_ulo_af_tuning_fields *out);
void ka_ulo_af_setup_grid(ka_ulo_af_roi *roi, uint16_t width, uint16_t height);

// Frame run.
ka_err ka_ulo_af_process(ka_ulo_statistics *stats, ka_ulo_af_state *state, uint32_t run_mode, uint32_t af_mode,
                         uint32_t focus_range, uint32_t trigger, uint32_t assist_light_on, const ka_ulo_af_rect *window,
                         int32_t lens_position, uint64_t lens_movement_time, const ka_ulo_af_manual *manual,
                         uint8_t reset);
// Whether the last continuous result still holds: every cell has a reference and few cells moved away from it.
bool ka_ulo_af_previous_result_valid(const ka_ulo_af_state *state);
int32_t ka_ulo_af_to_internal(const ka_ulo_af_state *state, int32_t external);
int32_t ka_ulo_af_to_external(const ka_ulo_af_state *state, int32_t internal);

// Statistics window and cell gathering.
bool ka_ulo_af_roi_valid(const ka_ulo_af_roi *roi);
bool ka_ulo_af_roi_moved(const ka_ulo_af_rect *a, const ka_ulo_af_rect *b, uint32_t percent);
void ka_ulo_af_reset_roi(ka_ulo_af_state *state);
ka_err ka_ulo_af_configure_window(ka_ulo_statistics *stats, ka_ulo_af_state *state, const ka_ulo_af_pdaf_grid *pdaf);
void ka_ulo_af_configure_pdaf_window(const ka_ulo_af_pdaf_grid *pdaf, ka_ulo_af_state *state);
uint32_t ka_ulo_af_find_window_slot(ka_ulo_statistics *stats, ka_ulo_af_state *state);
ka_ulo_af_cell_stats *ka_ulo_af_gather_cells(ka_ulo_af_state *state, ka_ulo_statistics *stats, float gain,
                                             const ka_ulo_af_pdaf_grid *pdaf);
void ka_ulo_af_gather_pdaf(const ka_ulo_rgbs_grid *rgbs, const ka_ulo_af_pdaf_grid *pdaf, const ka_ulo_af_roi *roi,
                           ka_ulo_af_pdaf_cells *out);

// Lens position, focus distance and bracketing.
int32_t ka_ulo_af_position_to_distance(const ka_ulo_af_lens_calibration *p, const ka_ulo_af_optics *o,
                                       int32_t position);
int32_t ka_ulo_af_position_to_image_distance(int32_t position, const ka_ulo_af_lens_calibration *p,
                                             const ka_ulo_af_optics *o);
int32_t ka_ulo_af_distance_to_position(const ka_ulo_af_lens_calibration *p, const ka_ulo_af_optics *o,
                                       uint32_t distance);
int32_t ka_ulo_af_image_distance_to_position(const ka_ulo_af_lens_calibration *p, const ka_ulo_af_optics *o,
                                             uint32_t image_distance);
void ka_ulo_af_apply_gravity(const ka_ulo_af_lens_calibration *source, ka_ulo_af_lens_calibration *destination,
                             const ka_ulo_af_optics *o, float g);
ka_err ka_ulo_af_compute_bracket(ka_ulo_af_state *state, uint32_t count, int32_t start, int32_t mode);
// The optics record's calibration vector from the characterisation's optomechanics record: the ten positions
// and the reversed-direction flag. Without positions in the record (its status returned) the vector is kept; 32
// for a missing argument.
ka_err ka_cmc_compute_lens_calibration(const ka_ulo_af_optomechanics *optomechanics, ka_ulo_af_optics *o);

// Persistent data and lens learning.
ka_err ka_ulo_af_write_ulod(ka_ulo_af_state *state, ka_mkn *ulod);
uint32_t ka_ulo_af_read_ulod(const ka_binary_data *ulod, ka_ulo_af_state *state, uint32_t record_id);
void ka_ulo_af_init_blocks(ka_ulo_af_state *state);
bool ka_ulo_af_learn_infinity(ka_ulo_af_state *state, int32_t position);
uint32_t ka_ulo_af_adapt_calibration(ka_ulo_af_state *state);
void ka_ulo_af_rebuild_learning(ka_ulo_af_state *state);
void ka_ulo_af_learn_range(ka_ulo_af_state *state);
int32_t ka_ulo_af_rescale_position(int32_t value, int32_t anchor, int32_t old_reference, int32_t new_reference);

// Search driver, frame preparation and the per-frame analyses.
void ka_ulo_af_search_driver(ka_ulo_statistics *stats, ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state,
                             uint64_t lens_movement_time, int32_t position);
void ka_ulo_af_reset_search(ka_ulo_af_state *state);
void ka_ulo_af_prepare_frame(ka_ulo_statistics *stats, ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state);
uint8_t ka_ulo_af_compensate_exposure(ka_ulo_af_state *state, ka_ulo_af_cell_stats *cells);
uint32_t ka_ulo_af_scene_unstable(float g, int32_t frame_counter, const ka_ulo_af_state *state);
ka_err ka_ulo_af_classify_curve(ka_ulo_af_state *state, uint16_t cells);
int32_t ka_ulo_af_nearest_int(float x);
uint32_t ka_ulo_af_max_spread(const uint32_t *values, const uint32_t *index, uint32_t n);
void ka_ulo_af_analyse_cells(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint32_t status);
ka_err ka_ulo_af_count_level(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint32_t cell);
ka_err ka_ulo_af_screen_bright_cell(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint32_t status,
                                    uint32_t cell);
void ka_ulo_af_score_cells(ka_ulo_af_state *state, ka_ulo_af_cell_stats *cells, int32_t position, float filter_ratio);
bool ka_ulo_af_passed_peak_test(const ka_ulo_af_state *state, const ka_ulo_af_cell_stats *cells, float w, int32_t moved,
                                int32_t r0, float e, uint32_t cell);
int32_t ka_ulo_af_dof_position(const ka_ulo_af_lens_calibration *p, const ka_ulo_af_optics *o, int32_t a, int32_t b);

// Contrast search.
void ka_ulo_af_search_step(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position);
void ka_ulo_af_climb_step(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position);
void ka_ulo_af_start_return_sweep(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state);
void ka_ulo_af_search_finish(ka_ulo_af_state *state, int32_t position);
void ka_ulo_af_search_give_up(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position);
int8_t ka_ulo_af_plan_approach(ka_ulo_af_state *state, int32_t position);
bool ka_ulo_af_reverse_test(ka_ulo_af_state *state, int32_t position);
void ka_ulo_af_probe_decide(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position);
int32_t ka_ulo_af_next_position(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position);
// Stop tests of the contrast search; w is the phase-detection direction (+1, -1, or 0 for none).
bool ka_ulo_af_broad_fall_test(const ka_ulo_af_state *state, int32_t position, bool stable);
uint16_t ka_ulo_af_stop_test_far(ka_ulo_af_state *state, int32_t position, int32_t w);
bool ka_ulo_af_stop_test_near(ka_ulo_af_state *state, int32_t position, int32_t w);
bool ka_ulo_af_far_end_test(ka_ulo_af_state *state, int32_t position, uint16_t flags);
bool ka_ulo_af_abort_test(ka_ulo_statistics *stats, const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state);
void ka_ulo_af_update_cell_trackers(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position,
                                    uint32_t cell);
void ka_ulo_af_prune_by_luma(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position, uint32_t cell);
// 1 keeps the cell; 0 when it was dropped or held.
int ka_ulo_af_trend_test(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint32_t cell);
// Counts an active rising cell in the frame's climb counters.
void ka_ulo_af_count_rising_cell(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position, uint32_t cell);
// Counts a cell past its peak in the frame's fall counters.
void ka_ulo_af_count_passed_cell(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint32_t cell);
// Takes the cell out of the search.
void ka_ulo_af_drop_cell(ka_ulo_af_state *state, uint32_t cell);
// The drop tests of a passed cell: the level test (1 keeps, 0 after dropping), the return-sweep test (true
// keeps) and the two with the bright-cell and sweep-maximum rules (true after dropping).
int ka_ulo_af_level_test(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position, uint32_t cell);
bool ka_ulo_af_return_sweep_test(ka_ulo_af_state *state, uint32_t cell);
bool ka_ulo_af_drop_passed_cell(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position, uint32_t cell);
void ka_ulo_af_update_cell_peak(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint32_t cell, int32_t position);
// One filter's peak of a cell: its position and bracket at a new maximum or at the first fall, its passed mask; for
// filter 1 also the edge peaks it leaves and the confirmed peaks. Filter 2 does nothing without its values.
void ka_ulo_af_track_fv1_peak(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position, uint32_t cell);
void ka_ulo_af_track_fv2_peak(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position, uint32_t cell);
// 1 up to the infinity position, falling linearly to 1 - w at the highest calibrated position.
float ka_ulo_af_far_weight(const ka_ulo_af_lens_calibration &calibration, int32_t position, float w);
// The estimated bracket of a filter's peak (1 or 2): at a new maximum from the size of the rise, at the first
// fall after it from the depth of the fall.
void ka_ulo_af_track_bracket(const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint32_t cell, int32_t position,
                             uint8_t filter, bool first_fall);
// Per-frame peak bookkeeping: the frame's reset, and a cell's trusted mask and peak counters.
void ka_ulo_af_reset_frame_peaks(ka_ulo_af_state *state);
void ka_ulo_af_count_peak_cell(const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint32_t cell,
                               int32_t position);
// The peak of a cell at the first fall after its maximum: the parabola through the ring's last three frames
// (value_history / position_history, ka_ulo_af_ring_frames x cells), which must lie strictly in the order of
// travel with the middle one the highest; else the cell's position. At the first move of a probing search the
// cell becomes an edge peak instead. params gives probe_phase, direction, prev_direction and reversed; word and
// bit locate the cell in the masks (bit is the mask value). When all four outputs are given they take a, b, c
// of y = a x^2 + b x + c and 1.
int32_t ka_ulo_af_fit_peak(const ka_ulo_af_state *params, int32_t frame_counter, ka_ulo_af_cell_peaks *peaks,
                           const uint32_t *value_history, const uint32_t *position_history, int32_t cell_position,
                           uint32_t cells, uint32_t cell, uint32_t word, uint32_t bit, double *out_a, double *out_b,
                           double *out_c, uint8_t *out_valid);
// The phase-detection direction the stop tests of a contrast search weigh (+1, -1, or 0 for none).
bool ka_ulo_af_select_best_cell(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state);
bool ka_ulo_af_add_candidate(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint32_t cell);
uint8_t ka_ulo_af_prefer_fv2_peak(const ka_ulo_af_cell_stats *cells, const ka_ulo_af_lens_calibration &calibration,
                                  const ka_ulo_af_cell_peaks &peaks, const ka_ulo_af_cell_trackers &trackers);
int32_t ka_ulo_af_peak_target(const ka_ulo_af_state *state, int32_t cell);

// Focus monitor and restart analysis.
uint8_t ka_ulo_af_monitor_step(ka_ulo_statistics *stats, uint64_t lens_movement_time, ka_ulo_af_cell_stats *cells,
                               ka_ulo_af_state *state, int32_t position);
void ka_ulo_af_set_reference(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state);
void ka_ulo_af_start_search(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position, float stability);
void ka_ulo_af_init_search(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position);
// Start decision of the frame; *stability is the stability factor of the first move.
bool ka_ulo_af_restart_analysis(ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position,
                                float *stability);
// Whether more than a third of the cells differ from what the sweep saw where the lens now stands: the current,
// the two bracketing and the previous ring slots, the fraction q between the bracketing frames, the fall and
// rise limits and the brightness limit.
bool ka_ulo_af_count_changed_cells(const ka_ulo_af_cell_stats *cells, const ka_ulo_af_state *state, uint32_t current,
                                   uint32_t first, uint32_t second, uint32_t previous, int32_t position, float q,
                                   float up, float down, float luma_limit);
// The focus-held check after a search: true when the scene at the lens position no longer matches the sweep.
bool ka_ulo_af_focus_changed(const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position);
// The counter blocks of the monitor against the reference taken when the last search ended, the cells that
// fell deeply while inactive, the strongest cell and the largest motion (motion percentage of the frame).
void ka_ulo_af_count_reference_changes(const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, uint8_t motion);
// Where position lies among the lens positions of the ring from age a0 on: the ages g1 and g2 of the frames that
// bracket it and the fraction q of the way from g1 to g2; false when no frame lies within step of it.
bool ka_ulo_af_find_bracket(const ka_ulo_af_cell_stats *cells, uint32_t cell_count, int32_t frame_counter,
                            int32_t position, uint8_t a0, int32_t step, uint8_t *g1, uint8_t *g2, float *q);
// The scale of the stability limits: from the change frames while they outnumber the frames seen, else from
// the wait frames, else unchanged.
float ka_ulo_af_restart_scale(uint32_t change_frames, uint32_t wait_frames, int32_t frame_counter, float scale);
// Conditions that block a search start (bits 4, 8, 16, 64, 128 of monitor_flags); may make the centre cell
// active when it is stable.
uint32_t ka_ulo_af_start_flags(const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state, int32_t position);
// The cells whose brightness and fv1 hold still (the stable fv1 cells become active); the stability factor.
float ka_ulo_af_count_stable_cells(const ka_ulo_af_cell_stats *cells, ka_ulo_af_state *state);

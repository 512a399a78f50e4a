// The auto-exposure state of one library handle: created in the handle's arena, given the AE tuning, reset,
// and handed the exposure program's parameter sets before each run.
#pragma once

#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <cstdint>
#include <utility>

struct ka_ulo_history;

constexpr uint32_t ka_ulo_ae_memory_size = 122136;
constexpr uint32_t ka_ulo_ae_flicker_detector_size = 86208;
constexpr uint32_t ka_ulo_ae_iris_size = 5360;
constexpr uint32_t ka_ulo_ae_plan_entries = 4;

// The persisted flicker decisions and the last total.
struct ka_ulo_ae_flicker_history
{
    uint32_t count;   // decisions ever stored; decision n goes to ring slot n mod 30
    uint8_t elected;  // 0 none yet, 1 50 Hz, 2 60 Hz, 3 no clear winner in the ring
    uint8_t ring[30]; // each 1 or 2
    uint8_t reserved;
    uint32_t last_total; // working total of exposure 0 of the last run without EV shift
};
static_assert(sizeof(ka_ulo_ae_flicker_history) == 40);

// Rows the flicker detector keeps of one frame; taller grids are binned down to this.
constexpr uint32_t ka_ulo_ae_flicker_rows = 100;

// Outputs of the period analysis of one run.
struct ka_ulo_ae_flicker_slot
{
    float rise_sum;
    float fall_sum;
    float half_period;
    uint32_t rise_count;
    uint32_t fall_count;
    uint32_t amplitude;
    float running_half_period;
};

struct ka_ulo_ae_flicker_channel
{
    uint32_t decision;
    uint32_t raw_decision;
    uint32_t history_decision;
    uint32_t row_sums[10][ka_ulo_ae_flicker_rows];
    int32_t diff_profile[9][ka_ulo_ae_flicker_rows];
    int32_t diff_smoothed[9][ka_ulo_ae_flicker_rows];
    int32_t row_mean[10][ka_ulo_ae_flicker_rows];
    int32_t row_highpass[10][ka_ulo_ae_flicker_rows];
    ka_ulo_ae_flicker_slot slots[9];
    float amplitudes[5];
    int32_t frame_count;
    int32_t streak;
    int32_t undecided_runs;
    uint8_t latched;
    uint32_t last_decision;
    uint32_t rows;
    uint32_t bin; // grid rows summed into one detector row
    int32_t positions;
    uint8_t strong;
    uint8_t consistent;
    int32_t stuck_runs;
    uint32_t last_amplitude;
    ka_ulo_history *frequency_history; // median of the last five measured mains frequencies
};

// One block per statistics input index; the analysis keeps its data in block 0.
struct ka_ulo_ae_flicker_detector
{
    ka_ulo_ae_flicker_channel blocks[3];
};
static_assert(sizeof(ka_ulo_ae_flicker_detector) <= ka_ulo_ae_flicker_detector_size);

struct ka_ulo_ae_dark_histories
{
    ka_ulo_history *first;
    ka_ulo_history *second;
};

// The tuned values the target analysis, the run and the smoothing read, taken from the AE tuning block.
struct ka_ulo_ae_tuned
{
    float percentile_key;     // highlight percentile of rows 0 and 2
    float highlight_fraction; // h: where the highlight percentile should sit
    float count_factor;       // of the highlight limit
    float mean_target;        // mt
    float upper_mean_target;  // mu
    float median_target;      // md
    float target_ceiling;     // tmax
    float dark_points[2];     // L1, L2 (scene brightness)
    float bright_points[2];   // H1, H2
    float dark_factor;        // fl
    float bright_factor;      // fh
    float median_points[2];   // SL1, SL2
    float backlight_floor;    // bf
    float ev_bias;            // EV
    float tolerance;          // EV
    float converged_tolerance;
    float region_tolerance;
    float convergence_time; // seconds
    uint32_t region_hold_time_us;
    uint32_t capture_run_limit;
    uint32_t flash_lit_run_limit;
    uint32_t default_total;
    uint32_t default_total_range[2];
};
ka_ulo_ae_tuned ka_ulo_ae_tuned_values(const ka_ulo_ae_tuning *tuning);

// The five-slot arrays of the target analysis: one record of five values per array.
enum ka_ulo_ae_debug_array : uint32_t
{
    ka_ulo_ae_dbg_highlight,         // 230
    ka_ulo_ae_dbg_highlight_1,       // 235
    ka_ulo_ae_dbg_highlight_2,       // 240
    ka_ulo_ae_dbg_mean_target,       // 245
    ka_ulo_ae_dbg_upper_target,      // 250
    ka_ulo_ae_dbg_median_target,     // 255
    ka_ulo_ae_dbg_ceiling,           // 260
    ka_ulo_ae_dbg_tuned_mean,        // 265
    ka_ulo_ae_dbg_tuned_upper,       // 270
    ka_ulo_ae_dbg_limited_mean,      // 275
    ka_ulo_ae_dbg_position_target,   // 280
    ka_ulo_ae_dbg_clamped_target,    // 285
    ka_ulo_ae_dbg_median_lerp,       // 290
    ka_ulo_ae_dbg_median_ceiling,    // 295
    ka_ulo_ae_dbg_backlight,         // 315
    ka_ulo_ae_dbg_soft_ceiling,      // 310
    ka_ulo_ae_dbg_final,             // 320
    ka_ulo_ae_dbg_new_total,         // 330
    ka_ulo_ae_dbg_mean,              // 340
    ka_ulo_ae_dbg_median,            // 345
    ka_ulo_ae_dbg_brightness,        // 350
    ka_ulo_ae_dbg_regions,           // 325
    ka_ulo_ae_dbg_region_level,      // 355
    ka_ulo_ae_dbg_region_size,       // 360
    ka_ulo_ae_dbg_brightness_factor, // 365
    ka_ulo_ae_dbg_ev_shift,          // 370
    ka_ulo_ae_dbg_product,           // 335 (kept, not written)
    ka_ulo_ae_dbg_count
};

// What one run leaves for the next besides the members above.
struct ka_ulo_ae_run_memory
{
    uint8_t had_window;
    uint8_t had_coordinate;
    int32_t window[4];
    uint32_t coordinate[2];
    uint8_t smoothing;
    uint8_t flash_lit;
    uint8_t converged_0;
    uint32_t last_num_exposures;
    uint32_t plan_counter;
    uint64_t region_event_time;
    uint32_t stuck_slot[ka_ulo_ae_max_exposures];
    uint8_t stuck[ka_ulo_ae_max_exposures][3];
    uint32_t store_pacing;
    int32_t recovery_countdown;
    float last_target;
    uint8_t long_exposure_hint;
};

struct ka_ulo_ae_state
{
    ka_ulo_ae_results *results;
    const ka_ulo_ae_tuning *tuning;
    ka_ulo_ae_dark_histories dark_level_histories;
    uint64_t last_stats_time;
    uint32_t last_totals[ka_ulo_ae_max_exposures];
    uint32_t exposure_product_last[ka_ulo_ae_max_exposures];
    float distance_prev[ka_ulo_ae_max_exposures];
    float ev_shift_last;
    int32_t frame_counter;
    int32_t flash_lit_counter;
    uint32_t feature_flags;
    float convergence_tolerance[ka_ulo_ae_max_exposures];
    uint16_t convergence_time_q8;
    uint32_t time_budget_us;
    ka_ulo_history *total_histories[ka_ulo_ae_max_exposures];
    ka_ulo_history *aux_histories[ka_ulo_ae_max_exposures];
    ka_ulo_history *target_histories[ka_ulo_ae_max_exposures];
    ka_ulo_history *plan_histories[ka_ulo_ae_max_exposures];
    ka_ulo_history *frame_histories[2];
    ka_ulo_ae_exposure_set exposure_sets[ka_ulo_ae_max_exposures];
    ka_ulo_ae_flicker_block flicker;
    ka_ulo_ae_flicker_history *flicker_history;
    ka_ulo_ae_flicker_detector *flicker_detector;
    void *iris_controller; // ka_ulo_ae_iris_controller, null without a controllable iris
    uint8_t iris_active;   // the iris holds the exposure at the lowest total of its set
    ka_mkn *maker_note;
    const char *mkn_key;
    uint32_t debug_slot;
    int32_t gain_stage_index[3];
    uint8_t flash_cooldown;
    int32_t flash_cooldown_runs;
    int32_t preflash_runs;
    uint32_t flash_hold_us;
    int32_t capture_runs;
    int32_t bracketing_counter;
    float bracketing_distance;
    uint32_t bracketing_total;
    uint8_t bracketing_converged;
    float bracketing_target;
    uint32_t preflash_reference;
    uint32_t last_flash_status;
    uint16_t base_iso;
    float target_clamp[2];
    float flash_target[2];
    uint16_t flash_region_switch;
    float flash_highlight_fraction;
    uint32_t preflash_total_range[2];
    uint16_t state_code_range[2];
    uint8_t two_exposure_mode;
    uint8_t two_exposure_stats;

    // Module references kept by the tuning update.
    const ka_cmc *cmc;
    const ka_cmc_gain_stages *gain_stages;
    const ka_cmc_exposure_ratios *exposure_ratios;
    ka_cmc_exposure_ratios default_ratios;
    uint32_t default_flicker_mode;

    // Thresholds of the selected exposure program mode.
    uint32_t active_thresholds[3]; // flash, low light, hint hold time (microseconds)
    uint32_t active_high_threshold;
    uint16_t active_clip_limit; // per mille

    // Run-to-run members the smoothing and the run keep.
    uint32_t held_totals[ka_ulo_ae_max_exposures];
    uint32_t manual_totals[ka_ulo_ae_max_exposures];
    float last_change[ka_ulo_ae_max_exposures];
    float last_hist_mean[ka_ulo_ae_max_exposures];
    float last_hist_companion[ka_ulo_ae_max_exposures];
    uint32_t last_highest_total;
    float kept_target;
    float convergence_reference;
    float long_exposure_factor;
    float aux_factor_smoothed;
    uint8_t region_hold;
    uint8_t fast_convergence;
    uint8_t region_tolerance;
    uint8_t region_target;
    uint8_t weight_one;
    // The region-of-interest target of each exposure (-1 when none) and its flags.
    float region_kept_target[ka_ulo_ae_max_exposures];
    uint8_t region_present;
    uint8_t region_released;
    uint32_t region_debug[5]; // the region target in bins, one slot per analysis
    uint32_t window_debug[5]; // the window or spot target in bins, one slot per analysis
    // The scene hints' change time and the two-exposure selector's swap.
    uint64_t hint_change_time;
    uint8_t selector_swapped;
    // Several exposures: each one's target before the EV step (-1 when none), and the exposure that carries the
    // long total (0 or 1).
    float multi_stored_target[ka_ulo_ae_max_exposures];
    // Each statistics input's target; with two-exposure statistics at the input count c and its neighbours also the
    // short side's four-percentile mean [c], its current [c + 1] and the program's short target [c - 1].
    float multi_targets[ka_ulo_ae_max_exposures + 2];
    uint8_t long_exposure_selector;
    // The two-exposure mode: the selector a swap takes, the close mark, the time of the last swap, the kept long
    // total, the last analysis of both exposures and the count of ratio computations without their statistics.
    uint8_t pending_selector;
    uint8_t close_mark;
    uint8_t swap_time_set;
    int64_t last_swap_time; // microseconds of statistics time; the first statistics less half a second
    uint32_t long_total;
    uint32_t kept_working[2];
    ka_ulo_ae_target two_records[2];
    uint32_t ratio_runs;
    // A pending frame state 5 (long exposure) consumed by this run, and the long-exposure hint's state bit and
    // change time.
    uint8_t frame_state_consumed;
    uint8_t long_hint_state;
    uint64_t long_hint_time;
    // The coarse lines of exposure 0 in the last two-exposure frame (its line budget).
    uint16_t last_coarse_0;

    ka_ulo_ae_run_memory run;
    float debug[ka_ulo_ae_dbg_count][5];
};

uint32_t ka_ulo_ae_get_memory_size();
ka_ulo_ae_state *ka_ulo_ae_init(ka_arena *arena, const ka_ulo_ae_tuning *tuning, const ka_cmc *cmc,
                                const ka_binary_data *ulod, ka_ulo_stats_store *store, ka_mkn *maker_note,
                                const char *record_key);
void ka_ulo_ae_deinit(ka_ulo_ae_state *state);
ka_err ka_ulo_ae_set_tuning(ka_arena *arena, ka_ulo_ae_state *state, ka_ulo_stats_store *store,
                            const ka_ulo_ae_tuning *tuning, const ka_cmc *cmc);
void ka_ulo_ae_reset(ka_ulo_ae_state *state, ka_ulo_ae_results *results);
// Copies the parameter sets of the mode matching (frame use, mode key) into sets; the matched mode's
// thresholds go to state when it is given.
void ka_ulo_ae_set_exposure_params(const ka_ulo_ae_tuning *tuning, uint8_t frame_use, uint8_t mode_key,
                                   uint32_t num_exposures, ka_ulo_ae_exposure_set *sets, ka_ulo_ae_state *state);
void ka_ulo_ae_set_convergence_time(ka_ulo_ae_state *state, float seconds);
void ka_ulo_ae_plan_histories_reset(ka_ulo_ae_state *state);
// Persistent data: 0 without a state or container (nothing written).
ka_err ka_ulo_ae_write_ulod(const ka_ulo_ae_state *state, ka_mkn *ulod);
// 8 for a container that fails its check, a block of another size than 40 or ring values outside 0 to 2 (the
// block is then left as it was); else the status of the lookups.
ka_err ka_ulo_ae_read_ulod(const ka_binary_data *ulod, ka_ulo_ae_state *state);
// Arena bytes of the flicker detector.
uint32_t ka_ulo_ae_flicker_detector_get_size();
ka_ulo_ae_flicker_detector *ka_ulo_ae_flicker_detector_create(ka_arena *arena);
// Creates or resizes both dark-level histories (windowed, one float each) to the depth: 0, 32 for a null pair, 4
// when one cannot be made.
ka_err ka_ulo_ae_dark_histories_update(ka_ulo_ae_dark_histories *pair, uint32_t depth);
void ka_ulo_ae_dark_histories_destroy(ka_ulo_ae_dark_histories *pair);
// Pushes the grid's 0.1-percentile level (a fraction of the top bin) into both histories, over a window of the tuned
// convergence time; once both hold 8 entries their filtered values are pushed instead unless hold is set.
void ka_ulo_ae_dark_level_push(const ka_ulo_statistics *stats, const ka_ulo_stats_grid_conversion *grid,
                               ka_ulo_ae_dark_histories *pair, const ka_ulo_ae_tuning *tuning, uint8_t hold);
// The first history's mean up to x = 0.9, the second's from x1 on, blended between; never below 0.1, and 0.1 while
// either history holds fewer than 8 entries.
float ka_ulo_ae_dark_level_get(const ka_ulo_ae_dark_histories *pair, float x, float x1);

// The run core on the converted statistics (null without statistics): 32 for a null state, a missing tuning or
// an exposure count outside 1 to 10 (nothing changes); else 0, or 32 when several manual exposure times break
// the exposure-ratio limits (the result is complete all the same).
ka_err ka_ulo_ae_run_core(ka_ulo_statistics *stats, ka_ulo_ae_state *state, const ka_ulo_ae_input_v1 *input);
ka_ulo_ae_target ka_ulo_ae_target_analysis(ka_ulo_statistics *stats, const ka_ulo_ae_sensor_descriptor *sensors,
                                           uint32_t num_sensors, ka_ulo_ae_state *state, uint32_t priority_mode,
                                           const uint32_t *coordinate, const int32_t *window, uint8_t smoothing,
                                           uint8_t window_changed, float ev_shift, uint32_t num_exposures);
uint32_t ka_ulo_ae_new_total(ka_ulo_ae_state *state, const ka_ulo_ae_target &target, uint32_t exposure_product);
// The metering of a window or a spot: the spot's size (a fraction of the frame) and the dark and bright targets
// of a large window, from the AE tuning block.
constexpr uint32_t ka_ulo_ae_window_record = 71;
float ka_ulo_ae_spot_size(const ka_ulo_ae_tuning *tuning);
std::pair<float, float> ka_ulo_ae_window_targets(const ka_ulo_ae_tuning *tuning);
void ka_ulo_ae_write_debug_records(ka_mkn *maker_note, const ka_ulo_ae_state *state);
// working: the plan's working totals, 4 per exposure; entry 0 of each exposure is smoothed.
void ka_ulo_ae_smooth(ka_ulo_statistics *stats, ka_ulo_ae_state *state, ka_ulo_ae_results *results,
                      uint32_t num_exposures, uint8_t window_changed, uint8_t flash_lit, uint8_t ev_shift_changed,
                      uint8_t bracketing, uint8_t steady, uint32_t *working);
void ka_ulo_ae_tolerance_update(ka_ulo_ae_state *state, ka_ulo_statistics *stats, ka_ulo_ae_results *results,
                                uint32_t index, uint8_t fresh);
// Fills plan entry 0 of every exposure from the remembered or the tuned default total.
void ka_ulo_ae_seed_defaults(ka_ulo_ae_state *state, uint32_t num_exposures, ka_ulo_ae_results *results,
                             const ka_cmc_exposure_ratios *ratios);
// Holds the seeded exposure times of plan entry 0 within the effective total limits: the first/last pair, then
// each middle exposure against its predecessor.
void ka_ulo_ae_seed_ratio_limits(const ka_ulo_ae_tuning *tuning, const ka_cmc_exposure_ratios *ratios, uint32_t n,
                                 ka_ulo_ae_exposure_result *exposures);
// Sensor codes of plan entry `entry` of every exposure (one exposure: its own conversion).
void ka_ulo_ae_sensor_convert(ka_ulo_ae_state *state, uint32_t num_sensors, const ka_ulo_ae_sensor_descriptor *sensors,
                              const ka_ulo_ae_exposure_set *sets, const uint8_t *gain_fixed, const uint8_t *time_fixed,
                              uint32_t num_exposures, uint32_t entry, ka_ulo_ae_results *results);
void ka_ulo_ae_write_maker_note(ka_ulo_ae_state *state, const ka_ulo_ae_results *results, uint32_t num_exposures,
                                uint32_t requested_flicker, const uint32_t *working);
void ka_ulo_ae_flicker_detector_destroy(ka_ulo_ae_flicker_detector *detector);

// The tuned band a region of interest is brought into, and the region size that counts in full.
struct ka_ulo_ae_region_band
{
    float b1;       // lower limit
    float b2;       // lower limit for regions whose own value is low
    float b1_upper; // upper limit for regions whose own value is high
    float b2_upper; // upper limit
    float reference_size;
};
ka_ulo_ae_region_band ka_ulo_ae_region_band_tuned(const ka_ulo_ae_tuning *tuning);
// The lower limits raised to 1 / g while the tone curve is on with a gamma g strictly between 0 and 1.
void ka_ulo_ae_region_band_gamma(ka_ulo_ae_region_band *band, const ka_ulo_statistics *stats);
// How far a region counts by its detection confidence (the face's word 6 in percent): 0 up to 0.5, 1 from 0.6.
float ka_ulo_ae_region_confidence(const ka_ulo_stats_face_region &region);
// The target that brings the regions into their band, blended by their size (and, with the confidence switch, by
// their confidence) and smoothed; t without regions (after a decay once a region has gone). A locked region
// (one lit unevenly) keeps the kept target.
// The jump a region's brightness may make against its history before the kept target is restored: it widens
// with the store's filtered scene level.
float ka_ulo_ae_region_jump_tolerance(ka_ulo_statistics *stats);
float ka_ulo_ae_region_target(ka_ulo_ae_state *state, ka_ulo_statistics *stats, uint8_t smoothing, float t,
                              float current, const uint32_t *counts, uint32_t total, uint32_t bins,
                              const ka_ulo_stats_face_regions *regions, const ka_ulo_ae_region_band &band, float B,
                              uint32_t index, uint8_t confidence_switch, uint8_t state_code);
float ka_ulo_ae_region_smooth(ka_ulo_ae_state *state, ka_ulo_statistics *stats, uint32_t index, float target,
                              float ratio);

// Flash status of the run (0 off, 1 needed while smoothing, 2 pre-flash, 3 main flash) and the scene hints
// (bit 0 dark, 1 clipping, 2 long exposure after a consumed frame state 5, 3 the long-exposure selector).
uint32_t ka_ulo_ae_flash_decide(ka_ulo_statistics *stats, ka_ulo_ae_state *state, uint32_t working_total,
                                uint32_t flash_threshold, uint8_t smoothing, uint32_t flash_mode);
uint32_t ka_ulo_ae_preflash_run_limit(const ka_ulo_ae_tuning *tuning);
void ka_ulo_ae_scene_hints(ka_ulo_ae_state *state, ka_ulo_statistics *stats, ka_ulo_ae_results *results,
                           const uint32_t *working, uint32_t num_exposures);

// Flicker detection: the anti-flicker mode in force for the run (1 50 Hz, 2 60 Hz, 3 not settled). sensor: the
// first sensor descriptor or null.
uint32_t ka_ulo_ae_flicker_detect(ka_ulo_statistics *stats, ka_ulo_ae_state *state,
                                  const ka_ulo_ae_sensor_descriptor *sensor, uint32_t requested,
                                  uint32_t num_exposures);
// One analysis of the row banding; index: in, the input to analyse (negative: choose), out, the input used.
uint32_t ka_ulo_ae_flicker_analyse(ka_ulo_statistics *stats, ka_ulo_ae_flicker_detector *detector, uint32_t row_time_us,
                                   uint32_t previous, uint32_t num_exposures, int32_t *index, uint8_t several_exposures,
                                   uint8_t skip_single_frame);
// Age-weighted vote over the stored decisions: 1, 2 or 3 (no clear winner).
uint32_t ka_ulo_ae_flicker_vote(const ka_ulo_ae_flicker_history *history);
void ka_ulo_ae_flicker_stuck_switch(ka_ulo_ae_flicker_detector *detector, const uint32_t *applied, uint32_t *decision,
                                    int32_t *index);
void ka_ulo_ae_flicker_history_reset(ka_ulo_ae_flicker_detector *detector, uint32_t block);
// Half-period in samples of the banding in signal[start, end), or -1.
float ka_ulo_ae_flicker_period(const int32_t *signal, int32_t start, int32_t end, int32_t threshold, float w, float tol,
                               ka_ulo_ae_flicker_slot *out, float consistency, uint8_t strict);
bool ka_ulo_ae_flicker_consistent(float sum, uint32_t count, float value, float consistency);
void ka_ulo_ae_flicker_box_mean(const int32_t *in, int32_t *out, int32_t start, int32_t end, int32_t width);
float ka_ulo_ae_variance(const float *values, uint32_t n);

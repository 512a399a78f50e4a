// The auto-exposure state of one library handle: created in the handle's arena, given the AE tuning, reset,
// and handed the exposure program's parameter sets before each run.
#pragma once

#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/stats/ka_ulo_stats.h"
#include "ulo/tuning/ka_ulo_tuning.h"

#include <cstdint>

struct ka_ulo_history;

constexpr uint32_t ka_ulo_ae_memory_size = 122136;
constexpr uint32_t ka_ulo_ae_flicker_detector_size = 86208;
constexpr uint32_t ka_ulo_ae_iris_size = 5360;
constexpr uint32_t ka_ulo_ae_plan_entries = 4;

// The persisted flicker decisions and the last total.
struct ka_ulo_ae_flicker_history
{
    uint32_t count;   // decisions ever stored; decision n goes to ring slot n mod 30
    uint8_t elected;  // 0 none yet, 1 50 Hz, 2 60 Hz
    uint8_t ring[30]; // each 1 or 2
    uint8_t reserved;
    uint32_t last_total; // working total of exposure 0 of the last run without EV shift
};
static_assert(sizeof(ka_ulo_ae_flicker_history) == 40);

struct ka_ulo_ae_flicker_detector
{
    ka_ulo_history *histories[3];
    uint32_t counters[3];
    uint32_t last_decision;
};

struct ka_ulo_ae_dark_histories
{
    ka_ulo_history *first;
    ka_ulo_history *second;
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
    void *iris_controller;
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
ka_ulo_ae_flicker_detector *ka_ulo_ae_flicker_detector_create(ka_arena *arena);
void ka_ulo_ae_flicker_detector_destroy(ka_ulo_ae_flicker_detector *detector);

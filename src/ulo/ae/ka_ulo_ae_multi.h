// Several exposures per frame: the brightness target of the short and of the long exposure, the totals of the
// ones between, and the ratio limits the merge of the exposures expects (total, exposure time and each gain
// stage), kept while the exposures are converted into sensor codes together.
#pragma once

#include "ulo/ae/ka_ulo_ae_state.h"

#include <cstdint>

// The exposure program's total-ratio limits: [0] lowest and [1] highest between the last and the first exposure,
// [2] and [3] between neighbours. A value of 0 or below disables its side.
struct ka_ulo_ae_program_ratios
{
    float long_target;  // of the shadow end of the long exposure's histogram
    float short_target; // of the highlight end of the short exposure's histogram
    float first_last[2];
    float neighbours[2];
};
ka_ulo_ae_program_ratios ka_ulo_ae_program_ratios_of(const ka_ulo_ae_tuning *tuning);

// Merges three component (lowest, highest) pairs into the total limits: a product is taken only when all three
// of its values are positive, and alone when the given limit is not positive.
void ka_ulo_ae_range_merge(const float *pairs, float *low, float *high);
// The effective total limits of the first/last pair (neighbours false) or of neighbouring pairs.
void ka_ulo_ae_pair_limits(const ka_ulo_ae_tuning *tuning, const ka_cmc_exposure_ratios *ratios, bool neighbours,
                           float *low, float *high);

// Brings total B / total A within [lowest, highest]: A is scaled onto the violated limit, then B onto A x limit.
// With pin B's time knees and longest time become the rest of B's frame after A's time. Returns A's total.
uint32_t ka_ulo_ae_total_ratio_apply(float lowest, float highest, const ka_ulo_ae_exposure_set *set_a,
                                     uint8_t time_fixed_a, uint8_t gain_fixed_a, ka_ulo_ae_exposure_params *a,
                                     ka_ulo_ae_exposure_set *set_b, uint8_t time_fixed_b, uint8_t gain_fixed_b,
                                     ka_ulo_ae_exposure_params *b, uint8_t pin);
// Plan entry `entry` of all n exposures: the first/last total ratio, then every middle exposure after its
// predecessor.
void ka_ulo_ae_exposure_ratio_limits(const ka_ulo_ae_tuning *tuning, const ka_cmc_exposure_ratios *ratios,
                                     ka_ulo_ae_exposure_set *sets, const uint8_t *gain_fixed, const uint8_t *time_fixed,
                                     uint32_t n, uint32_t entry, ka_ulo_ae_exposure_result *exposures, uint8_t pin);

// One ratio constraint between two exposures: of the exposure time (kind 0) or of one gain stage (kind 1).
struct ka_ulo_ae_ratio_constraint
{
    uint32_t kind;
    uint32_t stage;
    uint32_t stage_count;
    uint32_t fixed;
    float lowest;
    float highest;
    float severity;
};

// What the joint conversion works on for one exposure.
struct ka_ulo_ae_ratio_record
{
    ka_ulo_ae_exposure_params *params;
    ka_ulo_ae_sensor_params *sensor_params;
    ka_ulo_ae_exposure_set set;
    const ka_ulo_ae_sensor_descriptor *sensor;
    uint32_t time_step;
    uint8_t time_fixed;
    uint8_t gain_fixed;
    uint8_t done;
};

// The shared environment of the joint conversion.
struct ka_ulo_ae_ratio_context
{
    const uint8_t *integration_limits;
    const ka_cmc_gain_stages *stages;
    uint8_t two_exposure_mode;
};

// Builds the sorted list (time first, then one entry per gain stage) from the pairs time, analog, digital.
void ka_ulo_ae_ratio_constraints(const float *pairs, const ka_cmc_gain_stages *stages, const ka_ulo_ae_ratio_record *a,
                                 const ka_ulo_ae_ratio_record *b, ka_ulo_ae_ratio_constraint *out, uint32_t *count);
// True when x goes before y.
bool ka_ulo_ae_constraint_order(const ka_ulo_ae_ratio_constraint &x, const ka_ulo_ae_ratio_constraint &y);
void ka_ulo_ae_apply_constraints(const ka_ulo_ae_ratio_constraint *list, uint32_t count,
                                 const ka_ulo_ae_ratio_context &context, float lowest, float highest, float weight,
                                 ka_ulo_ae_ratio_record *a, ka_ulo_ae_ratio_record *b);
// Clamps the factor so the exposure's time (kind 0) or stage gain (kind 1) stays inside its set, with room left
// in the other quantities to keep the total.
void ka_ulo_ae_ratio_room(const ka_ulo_ae_exposure_set *set, const ka_ulo_ae_exposure_params *p, uint32_t kind,
                          uint32_t stage, float *factor);
// The code of stage k nearest its gain, moved by one code where that keeps time x gains nearer the total.
void ka_ulo_ae_stage_code_nearest(const ka_cmc_gain_stages *stages, uint32_t k, ka_ulo_ae_exposure_params *p,
                                  uint8_t gain_fixed, uint32_t total, ka_ulo_ae_sensor_params *sp);
// Keeps plan entry `entry` of the n exposures (already converted one by one) within the module's component and
// total ratio limits.
void ka_ulo_ae_multi_convert(const ka_ulo_ae_state *state, const ka_ulo_ae_sensor_descriptor *sensors,
                             uint32_t num_sensors, const ka_ulo_ae_exposure_set *sets, const uint8_t *time_fixed,
                             const uint8_t *gain_fixed, uint32_t n, uint32_t entry, ka_ulo_ae_results *results,
                             uint8_t two_exposure_mode);

// The two-exposure mode: entry 0 of exposure e smoothed over the convergence time (time and the first three
// stage gains), then converted back into lines and codes; reset_history clears the history afterwards.
void ka_ulo_ae_two_exposure_smooth(ka_ulo_ae_state *state, const ka_ulo_ae_sensor_descriptor *sensor, uint32_t e,
                                   uint8_t reset_history);
// The two-exposure mode: both exposures of entry 0 fitted into one frame's lines, exposure 0 at most half of the
// frame less 9 lines and always at least one line below exposure 1. set_1: the working set of exposure 1.
void ka_ulo_ae_line_budget(ka_ulo_ae_state *state, const ka_ulo_ae_sensor_descriptor *sensor,
                           ka_ulo_ae_exposure_set *set_1, ka_ulo_ae_results *results);

// ---------------------------------------------------------------------------------------------------------------
// The analysis of several exposures.

// Shadow side: the record's target after the EV step, clamped to [2/255, 1].
void ka_ulo_ae_ev_target(float ev_bias, float ev_shift, uint8_t window_changed, float *target, float *stored);
// Moves totals A and B onto the violated limit of B / A; weight 1 moves A, 0 moves B.
void ka_ulo_ae_ratio_blend(float lowest, float highest, float weight, uint32_t *total_a, ka_ulo_ae_target *target_a,
                           const ka_ulo_ae_exposure_set *set_a, uint32_t *total_b, ka_ulo_ae_target *target_b,
                           const ka_ulo_ae_exposure_set *set_b);
// The totals of exposures 1 to n - 2, spaced geometrically between the first and the last.
void ka_ulo_ae_middle_totals(ka_ulo_ae_state *state, uint32_t n, uint32_t *working,
                             ka_ulo_ae_exposure_result *exposures);
// One exposure's target record from its grid (highlight side: the short exposure; else the shadow side).
ka_ulo_ae_target ka_ulo_ae_multi_target(ka_ulo_ae_state *state, ka_ulo_statistics *stats,
                                        ka_ulo_stats_grid_conversion *grid, uint32_t exposure, uint8_t highlight,
                                        uint8_t window_changed, float ev_shift);
// One exposure's target record, new total and the share of its histogram in the two end bins of its side.
void ka_ulo_ae_multi_exposure_target(ka_ulo_ae_state *state, ka_ulo_statistics *stats, uint32_t exposure,
                                     uint8_t highlight, uint8_t window_changed, float ev_shift,
                                     const ka_ulo_ae_exposure_set *set, uint32_t *total, ka_ulo_ae_target *target,
                                     float *edge);
// Every working total of the n exposures (entry 0 of each), their distances and converged flags.
void ka_ulo_ae_multi_exposure_analysis(ka_ulo_ae_state *state, ka_ulo_statistics *stats, uint32_t n,
                                       const ka_ulo_ae_exposure_set *sets, ka_ulo_ae_results *results,
                                       uint32_t *working, const uint32_t *time_steps, uint8_t window_changed,
                                       float ev_shift, ka_ulo_ae_target *first, ka_ulo_ae_target *last);
// Steps G and H of the run for one exposure: its stuck test, distance and convergence.
ka_ulo_ae_distance ka_ulo_ae_exposure_converge(ka_ulo_ae_state *state, ka_ulo_statistics *stats, uint32_t total,
                                               const ka_ulo_ae_target &target, uint32_t exposure, uint32_t time_step);

// ---------------------------------------------------------------------------------------------------------------
// The two-exposure mode: exposure 0 and 1 share one frame time.

// What the balance of one plan entry did.
struct ka_ulo_ae_balance
{
    uint8_t resplit; // exposure 1 was split anew for this entry
    uint8_t swapped; // a selector swap or an equalisation took place
};
// Balances the working totals of exposures 0 and 1 for plan entry `entry` and shares the state's sets 0 and 1
// between them (the previous result's entry gives the close mark). The selector swaps only after the totals were
// equalised close together, and at most once per second of statistics time.
ka_ulo_ae_balance ka_ulo_ae_two_exposure_balance(ka_ulo_ae_state *state, ka_ulo_statistics *stats, uint32_t entry,
                                                 uint32_t *working, ka_ulo_ae_results *results, uint32_t flicker_mode);
// Both exposures converge together on their kept analysis records; converged ones stay at their statistics.
void ka_ulo_ae_two_exposure_converge(ka_ulo_ae_state *state, ka_ulo_statistics *stats, uint32_t *working,
                                     const uint32_t *time_steps, ka_ulo_ae_results *results);

// The controllable iris: a controller that drives the iris command towards the brightness target and learns how
// the brightness answers each command, and the AE step that closes the iris when the shortest exposure at the
// lowest gain is still too bright.
#pragma once

#include "ulo/ae/ka_ulo_ae_state.h"

constexpr int32_t ka_ulo_ae_iris_max_command = 1000;
constexpr uint32_t ka_ulo_ae_iris_ring = 20;

struct ka_ulo_ae_iris_controller
{
    uint64_t last_update_us;
    uint32_t update_period_us;
    uint64_t last_change_us;
    float reference_level;
    float level_ring[ka_ulo_ae_iris_ring];
    float command_ring[ka_ulo_ae_iris_ring];
    uint32_t ring_index;
    uint32_t lookahead;
    int32_t lower_limit;
    int32_t default_position;
    int32_t upper_limit;
    uint16_t first_position;
    int32_t second_position;
    int32_t third_position;
    int32_t upper_cap;
    int32_t visited_low;
    int32_t visited_high;
    int32_t last_learned_command;
    uint8_t default_confidence;
    uint8_t lower_confidence;
    uint8_t upper_confidence;
    uint32_t command;         // the command the controller holds for modes 1 to 3
    uint64_t default_time_us; // statistics time of the last change to the default position
    int32_t command_range[2];
    uint32_t mode;
    ka_ulo_history *history;
    uint32_t budget_us;
    float last_signed_change;
    // Per command from 0 to the largest command; only first to third position are used.
    float slope_table[ka_ulo_ae_iris_max_command + 1];
    uint8_t slope_counts[ka_ulo_ae_iris_max_command + 1];
};

uint32_t ka_ulo_ae_iris_get_size();
// values: the module's three iris positions (lowest, default, highest) or null for 1, 250 and 1000. Positions
// are clamped into 0 to 1000 and put in order. Null when the arena or the history fails.
ka_ulo_ae_iris_controller *ka_ulo_ae_iris_create(ka_arena *arena, uint32_t depth, const int32_t *values);
void ka_ulo_ae_iris_destroy(ka_ulo_ae_iris_controller *iris);

// Modes 1 to 3 of the aperture request; 32 for another mode or missing inputs.
ka_err ka_ulo_ae_aperture_apply(ka_ulo_ae_iris_controller *iris, const ka_ulo_statistics *stats, uint32_t mode,
                                ka_ulo_ae_aperture *aperture);
ka_err ka_ulo_ae_iris_step(ka_ulo_ae_iris_controller *iris, const ka_ulo_statistics *stats, uint32_t mode,
                           float target_level, float current_level, ka_ulo_ae_aperture *aperture);
ka_err ka_ulo_ae_iris_auto(ka_ulo_ae_iris_controller *iris, const ka_ulo_statistics *stats,
                           ka_ulo_ae_aperture *aperture, float target_level, float current_level);
bool ka_ulo_ae_iris_settled(ka_ulo_ae_iris_controller *iris, const ka_ulo_ae_aperture *aperture, uint64_t time_us);
// Fills predicted with the learned level; 8 when the ring does not allow learning yet.
ka_err ka_ulo_ae_iris_learn(ka_ulo_ae_iris_controller *iris, const ka_ulo_statistics *stats, float *predicted);
void ka_ulo_ae_iris_table_update(ka_ulo_ae_iris_controller *iris, int32_t command, float slope,
                                 const ka_ulo_statistics *stats);
void ka_ulo_ae_iris_table_spread(ka_ulo_ae_iris_controller *iris, int32_t command);
// Least-squares line y = slope x + intercept with a ridge term; 8 for fewer than 2 points, 16 when the solve
// fails.
ka_err ka_ulo_ae_iris_line_fit(const float *x, const float *y, uint32_t count, float *slope, float *intercept,
                               float ridge);
// The time-window mean of a total on a history, without reversals of the direction of change.
uint32_t ka_ulo_ae_smooth_total(ka_ulo_statistics *stats, uint32_t *budget_us, uint32_t convergence_q8,
                                ka_ulo_history *history, float *last_change, uint32_t input, uint32_t total,
                                uint32_t held);
uint32_t ka_ulo_ae_iris_predict_total(ka_ulo_ae_iris_controller *iris, ka_ulo_statistics *stats, uint32_t budget_us,
                                      uint32_t convergence_q8, float last_change, uint32_t input, uint32_t total,
                                      uint32_t held);
// The AE's iris step of the automatic run: working totals of the plan (4 per exposure), manual totals one per
// exposure.
void ka_ulo_ae_iris_control(ka_ulo_ae_state *state, ka_ulo_statistics *stats, uint32_t aperture_mode,
                            uint32_t *working, uint32_t *manual, const ka_ulo_ae_exposure_set *sets,
                            const ka_cmc_exposure_ratios *ratios, ka_ulo_ae_results *results,
                            uint32_t num_exposures);

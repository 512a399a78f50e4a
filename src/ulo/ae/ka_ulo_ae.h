// Auto exposure: the exposure program's parameter sets, their adaptation to the frame, the split of a total
// exposure into time and stage gains, the anti-flicker time and the conversion into sensor codes.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/ka_ulo_results.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstdint>

// One exposure's parameter set, copied whole from the tuning's exposure-program table.
struct ka_ulo_ae_gain_limit
{
    float min;
    float max;
};

struct ka_ulo_ae_exposure_set
{
    uint32_t min_time_us;
    uint32_t time_knee_1_us;
    uint32_t time_knee_2_us;
    uint32_t max_time_us;
    // With a sensor descriptor the limit preparation turns both into the longest exposure time that a frame of
    // that length allows.
    uint32_t min_frame_time_us;
    uint32_t max_frame_time_us;
    float gain_knee_1;
    float gain_knee_2;
    ka_ulo_ae_gain_limit gain_limits[ka_ulo_max_gain_stages];
    uint32_t reserved[4];
};
static_assert(sizeof(ka_ulo_ae_exposure_set) == 80);

// Smoothing depth of a convergence time in seconds: max(1, trunc(t x 34)).
uint32_t ka_ulo_ae_smoothing_depth(float seconds);
float ka_ulo_ae_set_min_factor(const ka_ulo_ae_exposure_set *set);
float ka_ulo_ae_set_max_factor(const ka_ulo_ae_exposure_set *set);

// ---------------------------------------------------------------------------------------------------------------
// Split and anti-flicker time.

constexpr uint32_t ka_ulo_ae_flicker_50hz = 1;
constexpr uint32_t ka_ulo_ae_flicker_60hz = 2;
constexpr uint32_t ka_ulo_ae_flicker_unsettled = 3;

// The AE state's flicker members.
struct ka_ulo_ae_flicker_block
{
    uint32_t flicker_mode[ka_ulo_ae_max_exposures];
    uint32_t flicker_last_time_us[ka_ulo_ae_max_exposures];
    uint32_t flicker_row_time_us;
    uint8_t flicker_time_locked;
};

// What the anti-flicker time reads of the frame's statistics.
struct ka_ulo_ae_flicker_frame
{
    uint8_t two_exposure_mark;
    uint32_t long_exposure_selector;
};

void ka_ulo_ae_split_total(const ka_ulo_ae_exposure_set *set, uint32_t total, ka_ulo_ae_exposure_params *params);
void ka_ulo_ae_distribute_gain(const ka_ulo_ae_exposure_set *set, ka_ulo_ae_exposure_params *params, uint8_t hold_time);
void ka_ulo_ae_scale_exposure(const ka_ulo_ae_exposure_set *set, uint8_t time_fixed, uint8_t gain_fixed, float factor,
                              ka_ulo_ae_exposure_params *params);
// frame: null without statistics. True when the entry's time and gain were changed.
bool ka_ulo_ae_flicker_time_adjust(const ka_ulo_ae_flicker_frame *frame, uint32_t flicker_mode,
                                   ka_ulo_ae_exposure_params *params, const ka_ulo_ae_exposure_set *set,
                                   ka_ulo_ae_flicker_block *flicker, uint32_t num_exposures, uint32_t index);

// ---------------------------------------------------------------------------------------------------------------
// Exposure limits. Manual limits: [0] shortest and [1] longest time, [2] shortest and [3] longest frame time
// (microseconds), [4] lowest and [5] highest sensitivity; each used only when positive.

constexpr uint32_t ka_ulo_ae_manual_limit_count = 6;

ka_err ka_ulo_ae_prepare_limits(const uint8_t *integration_limits, uint32_t num_sensors,
                                const ka_ulo_ae_sensor_descriptor *sensors, const uint32_t *time_steps,
                                const int32_t *manual_limits, const int32_t *manual_exposure_time_us,
                                const ka_cmc_exposure_ratios *ratios, uint32_t num_exposures,
                                ka_ulo_ae_exposure_set *sets);
ka_err ka_ulo_ae_ratio_check(const int32_t *manual_exposure_time_us, const ka_cmc_exposure_ratios *ratios, uint32_t n,
                             uint32_t index, int32_t *time);
int32_t ka_ulo_ae_ratio_fit_long(int32_t long_time, int32_t short_time, const ka_cmc_exposure_ratios *ratios);
int32_t ka_ulo_ae_ratio_fit_short(int32_t long_time, int32_t short_time, const ka_cmc_exposure_ratios *ratios);
void ka_ulo_ae_manual_gain_limits(uint16_t base_iso, const ka_cmc_gain_stages *stages, int32_t analog_stage,
                                  const int32_t *manual_limits, const int16_t *manual_iso, const float *manual_gain,
                                  uint32_t num_exposures, uint8_t two_exposure_mode,
                                  const ka_ulo_ae_sensor_descriptor *sensors, ka_ulo_ae_exposure_set *sets);
void ka_ulo_ae_quantize_limits(const float *manual_gain, const int16_t *manual_iso, const uint8_t *integration_limits,
                               uint32_t num_sensors, const ka_ulo_ae_sensor_descriptor *sensors,
                               const uint32_t *time_steps, const ka_cmc_gain_stages *stages, uint32_t num_exposures,
                               ka_ulo_ae_exposure_set *sets);

// ---------------------------------------------------------------------------------------------------------------
// Sensor conversion. b_lo and b_hi: the longest exposure times the shortest and the longest frame allow.

float ka_ulo_ae_code_step(const ka_cmc_gain_stage *stage, float gain);
void ka_ulo_ae_stage_code_select(const ka_cmc_gain_stages *stages, uint32_t stage, ka_ulo_ae_exposure_params *params,
                                 uint8_t gain_fixed, ka_ulo_ae_sensor_params *sensor_params,
                                 const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                                 uint8_t time_fixed, uint32_t b_hi);
void ka_ulo_ae_time_to_sensor(const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                              uint32_t time_step, uint32_t b_lo, uint32_t b_hi, uint8_t time_fixed,
                              uint32_t *exposure_time, ka_ulo_ae_sensor_params *sensor_params);
void ka_ulo_ae_convert_entry(const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                             const ka_cmc_gain_stages *stages, uint32_t time_step, uint32_t b_lo, uint32_t b_hi,
                             uint8_t gain_fixed, uint8_t time_fixed, ka_ulo_ae_exposure_params *params,
                             ka_ulo_ae_sensor_params *sensor_params);
// Total exposure of an entry: time x all stage gains.
uint32_t ka_ulo_ae_total_target(const ka_ulo_ae_exposure_params *params);

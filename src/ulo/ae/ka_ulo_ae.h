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

struct ka_ulo_statistics;
struct ka_ulo_ae_flicker_detector;

// What the anti-flicker time reads of the frame's statistics; with the statistics and the flicker detector it can
// also lock the two exposures of a frame onto whole periods.
struct ka_ulo_ae_flicker_frame
{
    uint8_t two_exposure_mark;
    uint32_t long_exposure_selector;
    ka_ulo_statistics *stats = nullptr;
    ka_ulo_ae_flicker_detector *detector = nullptr;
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
// Every gain stage to its sensor code in table order; with gain_fixed each stage's rounding is carried into the
// next, and without time_fixed the time becomes the total over the realised gains.
void ka_ulo_ae_stage_quantize(const ka_cmc_gain_stages *stages, uint8_t gain_fixed, uint8_t time_fixed,
                              ka_ulo_ae_exposure_params *params, ka_ulo_ae_sensor_params *sensor_params,
                              const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                              uint32_t b_hi);
void ka_ulo_ae_time_to_sensor(const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                              uint32_t time_step, uint32_t b_lo, uint32_t b_hi, uint8_t time_fixed,
                              uint32_t *exposure_time, ka_ulo_ae_sensor_params *sensor_params);
void ka_ulo_ae_convert_entry(const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                             const ka_cmc_gain_stages *stages, uint32_t time_step, uint32_t b_lo, uint32_t b_hi,
                             uint8_t gain_fixed, uint8_t time_fixed, ka_ulo_ae_exposure_params *params,
                             ka_ulo_ae_sensor_params *sensor_params);
// Total exposure of an entry: time x all stage gains.
uint32_t ka_ulo_ae_total_target(const ka_ulo_ae_exposure_params *params);

// ---------------------------------------------------------------------------------------------------------------
// The run's input.

// Frame use shared with white balance.
constexpr uint32_t ka_ulo_ae_frame_preview = 0;
constexpr uint32_t ka_ulo_ae_frame_still = 1;

struct ka_ulo_ae_input
{
    uint32_t num_exposures; // 1 to 10
    uint32_t frame_use;
    uint32_t flash_mode; // 0 automatic, 1 always on, other values off
    uint32_t operation_mode;
    uint32_t metering_mode;
    uint32_t priority_mode; // 0 normal, 1 highlight, 2 shadow
    uint32_t flicker_mode;  // 0 off, 1 50 Hz, 2 60 Hz, 3 automatic
    const ka_ulo_ae_sensor_descriptor *sensor_descriptors;
    uint32_t num_sensor_descriptors;
    const int32_t *exposure_window;      // left, top, right, bottom in 1/8192 of the frame
    const uint32_t *exposure_coordinate; // x, y in 1/8192 of the frame
    float ev_shift;
    const int32_t *manual_exposure_time_us;
    const float *manual_analog_gain;
    const int16_t *manual_iso;
    const int32_t *feature_switches; // six: 2 on, 1 off
    const int32_t *manual_limits;    // six, see ka_ulo_ae_manual_limit_count
    float reserved_f32;
    uint32_t aperture_mode;
    uint32_t reserved_u32;
    float manual_convergence_time; // seconds; negative: the tuned time
};

struct ka_ulo_ae_input_v1
{
    uint32_t num_exposures;
    uint32_t frame_use;
    uint32_t flash_mode;
    uint32_t operation_mode;
    uint32_t metering_mode;
    uint32_t priority_mode;
    uint32_t flicker_mode;
    const ka_ulo_ae_sensor_descriptor *sensor_descriptors;
    uint32_t num_sensor_descriptors;
    const int32_t *exposure_window;
    const uint32_t *exposure_coordinate;
    float ev_shift;
    const int32_t *manual_exposure_time_us;
    const float *manual_analog_gain;
    const int16_t *manual_iso;
    const int32_t *feature_switches;
    const int32_t *manual_limits;
    const uint32_t *manual_total_exposure; // switches the run to the total-exposure mode
    float reserved_f32;
    uint32_t aperture_mode;
    uint32_t reserved_u32;
    float manual_convergence_time;
};

// The four brightness values of the target analysis, fractions of full scale.
struct ka_ulo_ae_target
{
    float low;
    float high;
    float current;
    float target;
};

struct ka_ulo_ae_distance
{
    float distance; // EV
    uint8_t converged;
    uint8_t forced;
};

// Time of one integration step of a sensor mode in whole microseconds, at least 1 (1 without a mode).
uint32_t ka_ulo_ae_time_step(const ka_ulo_ae_sensor_descriptor *sensor);
ka_ulo_ae_distance ka_ulo_ae_ev_distance(const ka_ulo_ae_target &target, uint32_t total, uint32_t time_step,
                                         float tolerance, uint8_t force);
float ka_ulo_ae_lerp_clamped(float x, float x0, float y0, float x1, float y1);
// The mean the histogram's frame would have after multiplying its exposure by gain, clipped at full scale.
float ka_ulo_ae_predict_mean(const uint32_t *counts, uint32_t total, uint32_t bins, float mean, float gain);

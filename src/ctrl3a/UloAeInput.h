// The AE input record of the 3A library as the controller fills it.
#pragma once

#include "ulo/ka_ulo_results.h"

#include <cstdint>

struct ka_ulo_ae_input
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
    float reserved_f32;
    uint32_t aperture_mode;
    uint32_t reserved_u32;
    float manual_convergence_time;
};

// Sensor side of the 3A library: exposure time and gain conversions to and from sensor lines and gain codes,
// and the decoder of the sensor's embedded-data lines.
#pragma once

#include "cipr/ka_err.h"
#include "ulo/ka_ulo_results.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstdint>

// integration_limits: raw CMC record 23 or null (then both results are capped at 65535).
ka_err ka_exc_exposure_to_lines(const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                                uint32_t exposure_time, uint16_t *coarse, uint16_t *fine);
ka_err ka_exc_lines_to_time(const ka_ulo_ae_sensor_descriptor *sensor, uint16_t coarse, uint16_t fine,
                            uint32_t *exposure_time);
ka_err ka_exc_gain_to_code(const ka_cmc_gain_stage *stage, float gain, uint16_t *code);
ka_err ka_exc_code_to_gain(const ka_cmc_gain_stage *stage, uint16_t code, float *gain);
ka_err ka_exc_step_code(const ka_cmc_gain_stage *stage, uint16_t code, int32_t steps, uint16_t *out);
ka_err ka_exc_gain_range(const ka_cmc_gain_stage *stage, float *lowest, float *highest);
// sensitivity: raw CMC record 7.
ka_err ka_exc_gain_split(const ka_cmc_gain_stages *stages, const uint8_t *sensitivity, int32_t iso, float gains[4],
                         int32_t codes[4]);
ka_err ka_exc_gain_combine(const ka_cmc_gain_stages *stages, const uint8_t *sensitivity, const int32_t codes[4],
                           uint32_t *iso);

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

// ---------------------------------------------------------------------------------------------------------------
// Embedded-data decoder, built from the characterisation's field table (record 21).

constexpr uint32_t ka_embedded_data_magic = 0x15080711;

enum : uint8_t
{
    ka_embedded_fine_integration = 0,
    ka_embedded_coarse_integration = 1,
    ka_embedded_analog_gain_code = 2,
    ka_embedded_digital_gain_code = 3,
    ka_embedded_exposure_time = 19,
    ka_embedded_frame_length = 28,
    ka_embedded_line_length = 29,
    ka_embedded_extra_first = 30,
    ka_embedded_extra_second = 31,
    ka_embedded_extra_third = 32,
};

struct ka_embedded_data_slot
{
    uint64_t value;
    uint8_t tag;
    uint8_t kind;
    uint8_t format;
    uint8_t assigned; // an entry wrote the slot in this decode
};

struct ka_embedded_data_extra
{
    uint32_t first;
    uint16_t second;
    uint16_t third;
};

// The controller's description of the embedded-data lines; only the stride is read.
struct ka_embedded_line_layout
{
    uint32_t line_width;  // bytes
    uint32_t line_stride; // bytes from one line to the next
};

struct ka_embedded_data_decoder
{
    uint32_t magic;
    const ka_cmc *cmc;
    uint16_t max_kind;
    uint16_t *kind_to_slot;
    ka_ulo_ae_sensor_params *sensor;
    ka_ulo_ae_exposure_params *exposure;
    ka_embedded_data_extra *extra;
    uint32_t num_slots;
    ka_embedded_data_slot *slots; // behind the head, in the same allocation
};

// Null without a field table, or for a table whose entries do not fit its record or whose fields need more
// slots than it declares.
ka_embedded_data_decoder *ka_embedded_data_decoder_init(const ka_cmc *cmc);
// 32 for missing arguments or a field that lies outside the data (nothing is written then).
ka_err ka_embedded_data_decode(const ka_binary_data *data, const ka_embedded_line_layout *layout,
                               const ka_ulo_ae_sensor_descriptor *sensor, ka_embedded_data_decoder *decoder);
void ka_embedded_data_decoder_deinit(ka_embedded_data_decoder *decoder);

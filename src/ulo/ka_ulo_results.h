// Structures the 3A library's exposure and colour results share with the controller, the statistics store,
// the exposure conversion and the embedded-data decoder. Byte layouts are fixed: maker-note records copy them.
#pragma once

#include <cstddef>
#include <cstdint>

// The sensor mode as auto exposure is given it, one per exposure.
struct ka_ulo_ae_sensor_descriptor
{
    float pixel_clock;       // MHz: pixels per microsecond
    uint16_t line_length;    // pixels
    uint16_t stats_line_end; // the statistics grid covers stats_line_end - stats_line_start lines
    uint16_t stats_line_start;
    uint16_t fine_integration_min;      // pixels
    uint16_t fine_integration_margin;   // longest fine time = line length - margin
    uint16_t coarse_integration_min;    // lines
    uint16_t coarse_integration_margin; // lines the frame time must exceed the exposure by
    uint16_t mode_value;
    uint32_t frame_state; // first descriptor only
};
static_assert(sizeof(ka_ulo_ae_sensor_descriptor) == 24);
static_assert(offsetof(ka_ulo_ae_sensor_descriptor, line_length) == 4);
static_assert(offsetof(ka_ulo_ae_sensor_descriptor, fine_integration_min) == 10);
static_assert(offsetof(ka_ulo_ae_sensor_descriptor, coarse_integration_min) == 14);
static_assert(offsetof(ka_ulo_ae_sensor_descriptor, frame_state) == 20);

constexpr uint32_t ka_ulo_max_gain_stages = 4;
constexpr uint32_t ka_ulo_no_stage_kind = 0xFFFFFFFF;

struct ka_ulo_ae_stage_gain
{
    uint32_t kind;
    float gain;
};

struct ka_ulo_ae_exposure_params
{
    uint32_t exposure_time; // microseconds
    float analog_gain;
    float digital_gain;
    float aperture; // f-number; -1.0 without one
    uint32_t total_target_exposure;
    uint8_t nd_filter;
    int32_t sensitivity;
    ka_ulo_ae_stage_gain stages[ka_ulo_max_gain_stages];
    uint32_t num_stages;
    uint32_t lowest_total_exposure;
    uint32_t highest_total_exposure;
};
static_assert(sizeof(ka_ulo_ae_exposure_params) == 72);
static_assert(offsetof(ka_ulo_ae_exposure_params, total_target_exposure) == 16);
static_assert(offsetof(ka_ulo_ae_exposure_params, nd_filter) == 20);
static_assert(offsetof(ka_ulo_ae_exposure_params, sensitivity) == 24);
static_assert(offsetof(ka_ulo_ae_exposure_params, stages) == 28);
static_assert(offsetof(ka_ulo_ae_exposure_params, num_stages) == 60);
static_assert(offsetof(ka_ulo_ae_exposure_params, highest_total_exposure) == 68);

struct ka_ulo_ae_sensor_params
{
    uint16_t fine_integration_time;   // pixels
    uint16_t coarse_integration_time; // lines
    uint16_t analog_gain_code;
    uint16_t digital_gain_code;
    uint16_t line_length;  // pixels
    uint16_t frame_length; // lines
    uint16_t stage_codes[ka_ulo_max_gain_stages];
};
static_assert(sizeof(ka_ulo_ae_sensor_params) == 20);
static_assert(offsetof(ka_ulo_ae_sensor_params, stage_codes) == 12);

struct ka_ulo_ae_exposure_result
{
    uint32_t exposure_index;
    ka_ulo_ae_exposure_params *exposure;      // 4 plan entries
    ka_ulo_ae_sensor_params *sensor_exposure; // 4 plan entries
    float distance_from_convergence;
    uint8_t converged;
    uint32_t num_plan_entries;
    uint32_t *plan_ids; // 4
};

struct ka_ulo_ae_weight_grid
{
    uint16_t width;
    uint16_t height;
    uint8_t *weights;
};

struct ka_ulo_ae_flash
{
    uint32_t status; // 0 off, 1 needed, 2 pre-flash, 3 main flash, 4 hold
    uint8_t power;   // percent
};

struct ka_ulo_ae_aperture
{
    float f_number; // -1.0 without one
    uint32_t iris_mode;
    uint32_t iris_command;
};

constexpr uint32_t ka_ulo_ae_max_exposures = 10;
constexpr uint32_t ka_ulo_ae_max_flashes = 2;

struct ka_ulo_ae_results
{
    ka_ulo_ae_exposure_result *exposures; // 10
    uint32_t num_exposures;
    ka_ulo_ae_weight_grid *weight_grid;
    ka_ulo_ae_flash *flashes; // 2
    uint32_t num_flashes;
    float scene_level;
    uint32_t hints;
    uint32_t flicker_mode; // 1 50 Hz, 2 60 Hz, 3 not settled
    ka_ulo_ae_aperture *aperture;
    uint32_t reserved[2];
};

struct ka_ulo_awb_output
{
    float r_per_g;
    float b_per_g;
    float final_r_per_g;
    float final_b_per_g;
    uint32_t cct;
    float convergence_distance;
};

struct ka_ulo_pa_sector_matrices
{
    uint32_t num_sectors;
    uint32_t *sector_keys;
    float (*matrices)[9];
    uint32_t color_space;
};

// The IR grid set of an RGB-IR sensor: three planes of width x height cells.
struct ka_ulo_pa_color_grids
{
    uint32_t width;
    uint32_t height;
    uint16_t *planes[3];
};

struct ka_ulo_pa_ir_model_entry
{
    uint32_t width;
    uint32_t height;
    uint16_t sigma;
    uint16_t offset;
    uint16_t max;
    uint16_t base;
};
static_assert(sizeof(ka_ulo_pa_ir_model_entry) == 16);

// The IR model of an RGB-IR sensor.
struct ka_ulo_pa_color_params
{
    int8_t grid_indices[16];
    uint32_t entry_count;
    ka_ulo_pa_ir_model_entry *entries;
    uint8_t reserved[40];
};
static_assert(sizeof(ka_ulo_pa_color_params) == 72);

struct ka_ulo_pa_output
{
    float color_matrix[9];  // row-major
    float black_levels[16]; // 4x4 pattern, row-major
    float channel_gains[4];
    uint32_t reserved[11];
    float color_factor;
    float grid_ratio;
    ka_ulo_pa_sector_matrices *sector_matrices;
    ka_ulo_pa_color_grids *color_grids;
    ka_ulo_pa_color_params *color_params;
};

struct ka_ulo_pa_compact_output
{
    float color_matrix[9];
    float black_levels[4];
    float channel_gains[4];
    uint32_t reserved[11];
    float color_factor;
    float grid_ratio;
    ka_ulo_pa_sector_matrices *sector_matrices;
    ka_ulo_pa_color_grids *color_grids;
    ka_ulo_pa_color_params *color_params;
};

struct ka_ulo_sa_light_weight
{
    float weight;
    uint32_t value;
};

constexpr uint32_t ka_ulo_sa_max_lights = 24;

struct ka_ulo_sa_output
{
    uint16_t *grids[16]; // one per 4x4 pattern position, row-major; null without a channel
    uint16_t width;
    uint16_t height;
    uint32_t fraction_bits;
    uint32_t color_order;
    uint8_t updated;
    ka_ulo_sa_light_weight lights[ka_ulo_sa_max_lights];
    uint8_t reserved[16];
    float attenuation; // -1.0 at creation
};

// The names the ISP-control layer uses for the exposure, colour and shading results: the layouts above.
using ka_ulo_ae_output = ka_ulo_ae_results;

static_assert(sizeof(ka_ulo_ae_exposure_result) == 48);
static_assert(offsetof(ka_ulo_ae_exposure_result, exposure) == 8);
static_assert(offsetof(ka_ulo_ae_exposure_result, converged) == 28);
static_assert(offsetof(ka_ulo_ae_exposure_result, plan_ids) == 40);
static_assert(sizeof(ka_ulo_ae_results) == 64);
static_assert(offsetof(ka_ulo_ae_results, hints) == 40);
static_assert(offsetof(ka_ulo_ae_results, aperture) == 48);
static_assert(sizeof(ka_ulo_ae_aperture) == 12);
static_assert(sizeof(ka_ulo_awb_output) == 24);
static_assert(offsetof(ka_ulo_awb_output, cct) == 16);
static_assert(sizeof(ka_ulo_pa_output) == 192);
static_assert(offsetof(ka_ulo_pa_output, channel_gains) == 100);
static_assert(offsetof(ka_ulo_pa_output, color_factor) == 160);
static_assert(offsetof(ka_ulo_pa_output, sector_matrices) == 168);
static_assert(offsetof(ka_ulo_pa_output, color_params) == 184);
static_assert(sizeof(ka_ulo_pa_sector_matrices) == 32);
static_assert(offsetof(ka_ulo_sa_output, width) == 128);
static_assert(offsetof(ka_ulo_sa_output, fraction_bits) == 132);
static_assert(offsetof(ka_ulo_sa_output, updated) == 140);

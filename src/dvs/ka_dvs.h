// Video stabilisation library: a procedural module over one opaque state. The caller configures a stream, hands
// in each frame's times, motion vectors and sensor samples, runs the frame and reads the warp as a morph table.
// Sizes are in working pixels (half the sensor output); fine grids are in full-resolution pixels. Single-threaded:
// one state belongs to one thread at a time.
#pragma once

#include "cipr/ka_binary_data.h"
#include "cipr/ka_err.h"

#include <cstddef>
#include <cstdint>

struct ka_cmc;
struct ka_dvs_state;

struct ka_dvs_window
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct ka_dvs_config_params
{
    uint32_t use_case;
    float rs_readout_ratio;   // 0..1 of the frame period
    int32_t in_width;         // 160..3976
    uint32_t in_height;       // 120..2652
    uint32_t out_width;       // >= 64
    uint32_t out_height;      // >= 64
    int32_t envelope_x;       // 0 .. in_width - 1
    int32_t envelope_y;       // 0 .. in_height - 1
    int32_t margin_x;         // 0..64
    int32_t margin_y;         // 0..64
    int32_t offset_x;         // -64..64
    int32_t offset_y;         // -64..64
    int32_t fine_cell_width;  // 1..128
    int32_t fine_cell_height; // 1..128
    int32_t cell_width;       // 1..128, 2 * cell_width >= fine_cell_width
    int32_t cell_height;      // 1..128, 2 * cell_height >= fine_cell_height
    uint32_t warp_mode;
    uint32_t warp_interpolation;  // 0, 1, 2: 0, 1 or 3 extra pixels
    uint32_t warp_footprint_mode; // 1, 2, 3: which cell extents are limited to 1024
    uint32_t distortion_enable;   // then sensor_window width and height must be non-zero
    int32_t frame_rate;           // >= 1
    ka_dvs_window input_window;   // width >= in_width, height >= in_height
    ka_dvs_window sensor_window;  // in lens-distortion grid coordinates; unused while width or height is 0
    uint32_t cell_check;          // 1: validate fixed-point grids with fall-back; 2: cell size check of the budget
    uint32_t float_grids_only;    // 0: fixed-point grids too
    float limit_angle;            // 0..30 degrees
    float gyro_to_camera[9];      // row order
};
static_assert(sizeof(ka_dvs_config_params) == 164);
static_assert(offsetof(ka_dvs_config_params, input_window) == 84);
static_assert(offsetof(ka_dvs_config_params, cell_check) == 116);
static_assert(offsetof(ka_dvs_config_params, gyro_to_camera) == 128);

// A feature in the previous frame (a) and the same feature in this one (b), normalised coordinates.
struct ka_dvs_motion_vector
{
    float x_a;
    float y_a;
    float x_b;
    float y_b;
    float weight;
};
static_assert(sizeof(ka_dvs_motion_vector) == 20);

constexpr uint32_t ka_dvs_max_vectors = 5000;

struct ka_dvs_motion_vectors
{
    uint64_t count; // at most ka_dvs_max_vectors
    const ka_dvs_motion_vector *vectors;
};
static_assert(sizeof(ka_dvs_motion_vectors) == 16);

// The 3A loop's exposure results as the statistics call receives them: the outer record points to a record whose
// pointer at byte 8 leads to a 64-byte exposure block followed by a double.
struct ka_dvs_exposure_results
{
    uint8_t reserved[8];
    const uint8_t *exposure; // 64 bytes, then an f64
};

struct ka_dvs_exposure
{
    const ka_dvs_exposure_results *results;
    uint8_t reserved[28];
    float brightness;
};
static_assert(offsetof(ka_dvs_exposure, brightness) == 36);

struct ka_dvs_gyro_sample
{
    uint64_t timestamp; // microseconds
    float rate[3];      // degrees per second, x y z
    uint32_t value;
    uint64_t extra;
};
static_assert(sizeof(ka_dvs_gyro_sample) == 32);

struct ka_dvs_status_sample
{
    uint64_t timestamp;
    uint32_t state; // 0..2 reset the motion estimate
    uint8_t reserved[4];
    double value;
};
static_assert(sizeof(ka_dvs_status_sample) == 24);

struct ka_dvs_aux_sample
{
    uint64_t timestamp;
    uint8_t data[24];
};
static_assert(sizeof(ka_dvs_aux_sample) == 32);

// Sensor samples of one frame; the state's rings use the same layout.
struct ka_dvs_sample_block
{
    ka_dvs_aux_sample *aux_samples;
    uint32_t aux_count;
    uint8_t reserved_a[20];
    ka_dvs_gyro_sample *gyro_samples;
    uint32_t gyro_count;
    uint8_t reserved_b[20];
    ka_dvs_status_sample *status_samples;
    uint32_t status_count;
    uint8_t reserved_c[4];
};
static_assert(sizeof(ka_dvs_sample_block) == 80);
static_assert(offsetof(ka_dvs_sample_block, gyro_samples) == 32);
static_assert(offsetof(ka_dvs_sample_block, status_count) == 72);

struct ka_dvs_morph_table
{
    uint32_t fine_width;
    uint32_t fine_height;
    uint32_t coarse_width;
    uint32_t coarse_height;
    int32_t *fine_x; // full-resolution pixels, 8 fraction bits
    int32_t *fine_y;
    int32_t *coarse_x; // working pixels, 8 fraction bits
    int32_t *coarse_y;
    uint8_t updated;
    const float *coarse_x_float; // the state's own float grid, or null when cell_check is 1; not owned
    const float *coarse_y_float;
    uint8_t identity;
};
static_assert(sizeof(ka_dvs_morph_table) == 80);
static_assert(offsetof(ka_dvs_morph_table, updated) == 48);
static_assert(offsetof(ka_dvs_morph_table, identity) == 72);

struct ka_dvs_image_transformation
{
    uint32_t count; // 1, or 16 row bands
    struct
    {
        uint32_t start_row;
        float matrix[9];
    } entries[16];
    uint8_t updated;
};
static_assert(offsetof(ka_dvs_image_transformation, updated) == 644);
static_assert(sizeof(ka_dvs_image_transformation) == 648);

struct ka_dvs_rect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct ka_dvs_point
{
    int32_t x;
    int32_t y;
};

constexpr uint32_t ka_dvs_max_grid_vertices = 40000;

struct ka_dvs_distortion_grid
{
    uint16_t origin_x;
    uint16_t origin_y;
    int16_t width; // vertices; width * height in 1..40000
    int16_t height;
    uint16_t step_x; // pixels between vertices in sensor-window coordinates
    uint16_t step_y;
    float *dx; // width * height displacements, pixels
    float *dy;
};

enum : uint32_t
{
    ka_dvs_roi_none = 0,
    ka_dvs_roi_rectangle = 1,
    ka_dvs_roi_center = 2,
};

// tuning may be null or empty, cmc may be null.
ka_err ka_dvs_init(ka_dvs_state **state, const ka_binary_data *tuning, const ka_cmc *cmc);
void ka_dvs_deinit(ka_dvs_state *state);
ka_err ka_dvs_config(ka_dvs_state *state, const ka_dvs_config_params *config, float zoom_ratio);
ka_err ka_dvs_set_statistics(ka_dvs_state *state, const ka_dvs_motion_vectors *vectors, const ka_dvs_exposure *exposure,
                             const double *doubles, const ka_dvs_sample_block *samples, uint64_t t_start,
                             uint64_t t_end);
ka_err ka_dvs_execute(ka_dvs_state *state, uint16_t lens_position);
ka_err ka_dvs_allocate_morph_table(ka_dvs_state *state, ka_dvs_morph_table **table);
ka_err ka_dvs_free_morph_table(ka_dvs_morph_table *table);
ka_err ka_dvs_get_morph_table(ka_dvs_state *state, ka_dvs_morph_table *table);
// The correction as projective matrices in full-resolution pixels: 16 row bands in use case 10, else one.
ka_err ka_dvs_get_image_transformation(ka_dvs_state *state, ka_dvs_image_transformation *record);
ka_err ka_dvs_set_zoom_ratio(ka_dvs_state *state, float ratio);
ka_err ka_dvs_set_roi_mode(ka_dvs_state *state, uint32_t mode);
ka_err ka_dvs_set_roi(ka_dvs_state *state, const ka_dvs_rect *rect);
ka_err ka_dvs_set_roi_center(ka_dvs_state *state, const ka_dvs_point *center);
ka_err ka_dvs_set_distortion_grid(ka_dvs_state *state, const ka_dvs_distortion_grid *grid);
ka_err ka_dvs_set_rs_readout_ratio(ka_dvs_state *state, float ratio);
const char *ka_dvs_get_version();

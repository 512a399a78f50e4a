// The stabilisation state and the library's internal steps. Tests and the library's own files include this; the
// library's users see only ka_dvs.h.
#pragma once

#include "dvs/dvs_numeric.h"
#include "dvs/ka_dvs.h"

#include <cstdint>

constexpr uint32_t dvs_ring_slots = 50;
constexpr uint16_t dvs_tuning_record_id = 706;
constexpr uint8_t dvs_tuning_record_format = 2;
constexpr uint32_t dvs_tuning_record_size = 14;
constexpr uint32_t dvs_rs_record_size = 72;
constexpr uint32_t dvs_rs_record_capacity = 50;
// Largest vertex count of one grid: the morph table's sizes are u32 and every grid array is allocated whole.
constexpr uint64_t dvs_max_mesh_vertices = 1ull << 22;
constexpr uint32_t dvs_max_output_size = 1u << 20;

// The camera module's lens-distortion record, with its own copies of every table.
struct dvs_lens_table
{
    uint16_t key;
    int32_t *dx; // width x height, pixels with 16 fraction bits
    int32_t *dy;
};

struct dvs_lens_record
{
    uint16_t origin_x;
    uint16_t origin_y;
    int16_t width;
    int16_t height;
    uint16_t step_x;
    uint16_t step_y;
    uint16_t table_count;
    dvs_lens_table *tables;
};

struct dvs_mesh
{
    int32_t offset_x, offset_y;
    float inv_zoom;
    uint32_t grid_cols, grid_rows; // cells; vertices are one more each way
    uint32_t fine_cols, fine_rows;
    uint32_t kx, ky; // fine cells per coarse cell
    uint32_t fine_cell_width, fine_cell_height, cell_width, cell_height;
    float pixel_scale;
    float grid_center_x, grid_center_y;
    uint32_t out_width, out_height, in_width, in_height;
    float *grid_x, *grid_y;     // unwarped coarse vertices, normalised
    float *warped_x, *warped_y; // working pixels
    float *fine_warped_x, *fine_warped_y;
    int32_t *fine_fixed_x, *fine_fixed_y;
    int32_t *coarse_fixed_x, *coarse_fixed_y;
    int32_t *good_fine_x, *good_fine_y, *good_coarse_x, *good_coarse_y;
    ka_dvs_distortion_grid distortion_grid; // dx, dy point at the buffers once a grid is in use
    float distortion_dx[ka_dvs_max_grid_vertices];
    float distortion_dy[ka_dvs_max_grid_vertices];
    uint16_t lens_key;
    uint16_t user_grid;
    float transform[9];
    uint32_t roi_mode;
    ka_dvs_rect roi_rect;
    ka_dvs_point roi_center;
    ka_dvs_point roi_center_clamped;
    float zoom_ratio;
    float zoom_floor;
    ka_dvs_window input_window;
    ka_dvs_window sensor_window;
    uint8_t distortion_enable;
    uint32_t cell_check;
    uint8_t fixed_point; // the negation of float_grids_only
    float grid_scale_x, grid_scale_y;
    int32_t margin_x, margin_y; // the configured margins, 0 for a stream that needed no warp
};

struct dvs_quat_lowpass
{
    dvs_biquad c;
    float w1[4];
    float w2[4];
};

struct dvs_spring_axis
{
    float freq, ratio, stiffness, damping;
    float position, velocity, limit;
    float prev_shift;
};

constexpr uint32_t dvs_max_bands = 10;

struct dvs_band
{
    float sum_dx, sum_dy, mean_dx, mean_dy;
    uint32_t count;
    int32_t sign_dx, sign_dy; // 2 while unknown
    float centre;
};

struct dvs_skew_fit
{
    uint32_t count;
    float value[2 * dvs_max_bands];
    float position[2 * dvs_max_bands];
    uint32_t weight[2 * dvs_max_bands];
    float skew, intercept_sum, skew_step, intercept;
};

// The rotation search draws, solves and scores its hypotheses this many at a time.
constexpr uint32_t dvs_search_chunk = 1024;

// One solvable hypothesis of the rotation search: its rotation, its homography (row-major), its score on every
// 32nd accepted point and its place in the draw order.
struct dvs_hypothesis
{
    float w[3];
    float h[9];
    double quick;
    uint32_t draw;
};

// What the image-motion estimate keeps per frame and across frames.
struct dvs_motion
{
    uint8_t rejected[ka_dvs_max_vectors];
    uint8_t dir_bin[ka_dvs_max_vectors];
    uint8_t mag_bin[ka_dvs_max_vectors];
    float magnitude[ka_dvs_max_vectors];
    uint32_t accepted[ka_dvs_max_vectors];
    uint32_t accepted_count;
    dvs_point point_a[ka_dvs_max_vectors], point_b[ka_dvs_max_vectors]; // the accepted ones, for the rotation search
    dvs_hypothesis hypotheses[dvs_search_chunk]; // the rotation search's solvable draws of one chunk
    uint32_t search_order[dvs_search_chunk];     // their positions, best quick score first
    uint32_t static_list[ka_dvs_max_vectors];
    uint32_t static_count;
    int32_t dir_hist[9], mag_hist[9];
    bool dir_selected[9], mag_selected[9];
    float translation_x, translation_y, translation_norm, mean_magnitude;
    float consistency_x, consistency_y, roll_free_score, zoom_free_score, spread_confidence;
    int32_t dir_nonuni, mag_nonuni;
    uint8_t static_votes[5];
    uint32_t static_vote_frame;
    uint32_t static_scene;
    float rotation_small[9];
    dvs_band row_band[dvs_max_bands], column_band[dvs_max_bands];
    // Half sums and half differences of the band signs: rows dx, rows dy, columns dx, columns dy; 1000 unknown.
    float half_sum[4], half_diff[4];
    dvs_skew_fit skew_fit_x, skew_fit_y;
};

// The threads a state keeps for its rotation search (dvs_motion.cpp).
struct dvs_search_workers;

struct ka_dvs_state
{
    uint32_t frame_count;
    // The configuration from in_width to warp_footprint_mode.
    int32_t in_width;
    uint32_t in_height, out_width, out_height;
    int32_t envelope_x, envelope_y, margin_x, margin_y, offset_x, offset_y;
    int32_t fine_cell_width, fine_cell_height, cell_width, cell_height;
    uint32_t warp_mode, warp_interpolation, warp_footprint_mode;

    dvs_lens_record *lens;
    int32_t frame_rate;
    uint32_t use_case;
    float half_diagonal, rs_row_time, rs_readout_ratio;
    float focal_length, focal_length_prev;
    float sensor_half_diagonal;
    float pixel_size_a, pixel_size_b, lens_focal_length;
    uint32_t frame_width, frame_height;
    uint32_t vector_count;
    ka_dvs_motion_vector vectors[ka_dvs_max_vectors];

    // Main path and second path filter state.
    float gyro_to_camera[9];
    float rotation_vector[3], translation[3], scale;
    float q_orientation[4], q_smoothed[4], q_correction[4], q_delta[4], q_leaky[4];
    dvs_quat_lowpass lowpass;
    dvs_spring_axis trans_spring[3];
    float max_shift_x, max_shift_y;
    dvs_biquad scale_lowpass;
    float scale_w1, scale_w2, scale_output;
    float translation_matrix[9], rotation_matrix[9], rs_matrix[9], scale_matrix[9];
    float motion_status, motion_status_prev; // -1 no measurement, -2 pending or still, else 0..1
    float translation_share, scale_estimate;
    float rs_skew_x, rs_skew_y;
    uint8_t motion_rings_cleared;
    uint8_t static_vote_flag;
    uint32_t static_vote_index;

    // Tuning values.
    uint32_t stream_mode;
    uint32_t warmup_frames, min_vectors, full_vectors, ransac_min_vectors, ransac_full_vectors;
    uint32_t band_min_vectors, row_bands, column_bands;
    uint32_t ransac_iterations, ransac_sample_size, ransac_seed;
    uint32_t search_threads;            // threads scoring the rotation hypotheses (0 and 1: the calling thread alone)
    dvs_search_workers *search_workers; // the search's kept threads (null until a search needs them)
    uint32_t max_motion_px, min_motion_px, weight_floor_pct, nonuni_lo, nonuni_hi;
    float coverage_floor_dir, coverage_floor_mag, static_coverage, rs_gain_pct;
    float translation_decay, rotation_decay, spread_lo, spread_hi;
    float motion_trust, motion_trust_min, motion_trust_max;
    float rotation_limit, limit_angle;
    float envelope_use_x, envelope_use_y;
    float trans_spring_freq[2], trans_spring_ratio[2];
    float zoom_cutoff_hz;
    float brightness_lo, brightness_hi, gain_lo, gain_hi;
    float distortion_margin_x, distortion_margin_y;
    uint32_t lowpass_rate;
    float cutoff_hz, cutoff_max_hz, motion_lo, motion_hi;
    int32_t lowpass_mode;
    uint32_t smoothing_method;
    float reset_period;
    uint32_t kf_hist_pos;
    float kf_noise_angle;
    uint32_t lsq_max_vectors;
    float *lsq_square, *lsq_matrix, *lsq_vector_a, *lsq_vector_b;
    uint8_t result_ready;
    uint8_t identity;
    uint8_t configured; // set only by a configuration that completed
    uint64_t t_frame_start, t_frame_end, t_prev_start, t_prev_end;

    // Second-path Kalman and FIR blocks and spring.
    uint32_t fir_pos;
    float fir_weights[8];
    float fir_ring[8][4];
    float kf_x[4], kf_u[4], kf_p[4], kf_b[4], kf_z[4];
    uint32_t kf_updates;
    float kf_f[4], kf_h[4], kf_h_inv[4];
    float kf_r_exp[4], kf_q[4], kf_q_min[4], kf_q_max[4], kf_r[4];
    float leak_gain_x, leak_gain_y;
    float spring_stiffness, spring_damping, spring_e[4], spring_v[4], spring_prev[4];
    uint8_t spring_first;

    dvs_mesh mesh;
    float output_matrix[9];
    uint8_t *rs_records; // dvs_rs_record_capacity records of dvs_rs_record_size bytes
    uint32_t rs_record_count;
    uint8_t exposure_block[72]; // 64-byte block and its double
    float brightness;
    double doubles[3];
    ka_dvs_sample_block rings;
    uint32_t aux_head, aux_valid, gyro_head, gyro_valid, status_head, status_valid;
    uint8_t new_status, new_gyro;
    uint8_t *tuning_record; // 14 bytes, or null without record 706

    dvs_motion motion;
    float shift_x, shift_y, scale_correction, zoom_out_limit;
    float motion_ring[3][7], motion_sum[3];
    uint32_t motion_pos;
    float kf_hist[4][4];
    float leak_weight;
};

// Numeric steps over the state.
ka_err dvs_load_tuning_record(ka_dvs_state *state, const ka_binary_data *tuning);
void dvs_free_tuning_record(ka_dvs_state *state);
ka_err dvs_clamp_roi_center(ka_dvs_state *state, const ka_dvs_point *point);
ka_err dvs_quat_lowpass_design(ka_dvs_state *state);
void dvs_quat_lowpass_reset(dvs_quat_lowpass *lowpass);
ka_err dvs_quat_lowpass_mark_rate(ka_dvs_state *state);
void dvs_synthetic_rotation_homography(const ka_dvs_state *state, float h[9]);

// Configuration and reset.
void dvs_reset_tuning(ka_dvs_state *state);
void dvs_apply_tuning_record(ka_dvs_state *state);
void dvs_reset_runtime(ka_dvs_state *state);
void dvs_reset_fir_kalman(ka_dvs_state *state);
void dvs_reset_mode_100(ka_dvs_state *state);
void dvs_spring_setup(ka_dvs_state *state);
ka_err dvs_alloc_rs_records(ka_dvs_state *state);
void dvs_free_least_squares(ka_dvs_state *state);
// Stops and joins the rotation search's kept threads.
void dvs_free_search_workers(ka_dvs_state *state);
uint32_t dvs_stream_mode_for(uint32_t use_case, uint32_t current);
// 0 when every field is in range; 32 otherwise.
ka_err dvs_validate_config(const ka_dvs_config_params *config);

// Lens distortion and the mesh.
ka_err dvs_copy_lens_record(ka_dvs_state *state, const ka_cmc *cmc);
void dvs_free_lens_record(ka_dvs_state *state);
void dvs_mesh_free(dvs_mesh *mesh);
ka_err dvs_mesh_setup(dvs_mesh *mesh, int32_t offset_x, int32_t offset_y, uint32_t fine_cell_width,
                      uint32_t fine_cell_height, uint32_t cell_width, uint32_t cell_height, uint32_t in_width,
                      uint32_t in_height, uint32_t out_width, uint32_t out_height, float inv_zoom);
void dvs_lens_grid_update(dvs_mesh *mesh, const dvs_lens_record *lens, uint16_t key);
void dvs_measure_distortion_margins(ka_dvs_state *state);
// Displacement at a full-resolution point, normalised by 2 * scale.
void dvs_distortion_lookup(const ka_dvs_state *state, const ka_dvs_distortion_grid *grid, float x, float y, float scale,
                           float *dx, float *dy);
ka_err dvs_build_grid(ka_dvs_state *state);
void dvs_row_transform(ka_dvs_state *state, float y, float matrix[9], float *dx, float *dy);
bool dvs_validate_grid(const dvs_mesh *mesh, uint32_t warp_mode, uint32_t warp_interpolation,
                       uint32_t warp_footprint_mode);
// Room a region leaves for the warp, in working pixels.
void dvs_roi_rect_room(const ka_dvs_state *state, int32_t *room_x, int32_t *room_y);
ka_err dvs_roi_center_room(const ka_dvs_state *state, int32_t *room_x, int32_t *room_y);

// Main path: image-motion estimation.
bool dvs_use_case_runs(uint32_t use_case);
// The steps both paths take first: focal length, lens grid, region centre; false when the use case does no work.
bool dvs_frame_start(ka_dvs_state *state, uint16_t lens_position);
ka_err dvs_execute_main(ka_dvs_state *state, uint16_t lens_position);
void dvs_reset_bands(ka_dvs_state *state);
void dvs_translation_reset(ka_dvs_state *state);
void dvs_classify_vectors(ka_dvs_state *state);
void dvs_estimate_translation(ka_dvs_state *state);
void dvs_line_fit(dvs_skew_fit *fit, float c);
void dvs_estimate_rotation(ka_dvs_state *state);
void dvs_test_motion(ka_dvs_state *state);

// Main path: smoothing and the correction.
void dvs_update_trust(ka_dvs_state *state);
void dvs_translation_limits(ka_dvs_state *state);
void dvs_smooth_translation(ka_dvs_state *state);
void dvs_smooth_rotation(ka_dvs_state *state);
// |trunc(lowpass_rate * reset_period)|; 0 means never.
int64_t dvs_reset_period_frames(const ka_dvs_state *state);
void dvs_periodic_reset(ka_dvs_state *state);
void dvs_compose_output(ka_dvs_state *state);
float dvs_strength_weight(const ka_dvs_state *state);
void dvs_strength_blend(ka_dvs_state *state);
void dvs_scale_lowpass_setup(ka_dvs_state *state);

// Orientation smoothing.
void dvs_fir_smooth_orientation(ka_dvs_state *state);
void dvs_quat_lowpass_filter(ka_dvs_state *state);
void dvs_spring_smooth_orientation(ka_dvs_state *state);
void dvs_kalman_smooth_orientation(ka_dvs_state *state);
void dvs_adapt_kalman_noise(ka_dvs_state *state);

// Gyroscope path, rotation budget and rolling-shutter records.
ka_err dvs_execute_gyro(ka_dvs_state *state, uint16_t lens_position);
// Newest first; at most 50.
uint32_t dvs_gyro_select(const ka_dvs_state *state, uint64_t t_from, uint64_t t_to, ka_dvs_gyro_sample out[50]);
// The selection with each rate turned into the angle (degrees) it covers; 0 when the window fails.
uint32_t dvs_gyro_window(const ka_dvs_state *state, uint64_t t_from, uint64_t t_to, ka_dvs_gyro_sample out[50]);
void dvs_gyro_scale_by_dt(ka_dvs_gyro_sample *samples, const int64_t *dt, uint32_t n);
void dvs_integrate_gyro(const ka_dvs_gyro_sample *samples, uint32_t n, float q[4]);
// false (q unchanged) when the window has no sample.
bool dvs_gyro_rotation(const ka_dvs_state *state, uint64_t t_from, uint64_t t_to, float q[4]);
void dvs_rotation_at_row(const ka_dvs_state *state, float y, float q[4]);
// K * G^T * R(q) * G * K^-1.
void dvs_gyro_homography(const ka_dvs_state *state, const float q[4], float h[9]);
void dvs_apply_correction(ka_dvs_state *state, float q[4]);
void dvs_estimate_rotation_budget(ka_dvs_state *state);
void dvs_build_rs_records(ka_dvs_state *state);
void dvs_line_record_homography(ka_dvs_state *state, float x, float y, float matrix[9]);

// Stream configuration: the field checks, the use-case mapping, the reset values and the filter set-up.
#include "dvs/dvs_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr float kPi = static_cast<float>(M_PI);

bool InRange(float v, float lo, float hi)
{
    return v >= lo && v <= hi; // false for NaN
}

void SetIdentityQuat(float q[4])
{
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
}

void SetIdentity3(float m[9])
{
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

void FreeLeastSquares(ka_dvs_state *s)
{
    free(s->lsq_square);
    free(s->lsq_matrix);
    free(s->lsq_vector_a);
    free(s->lsq_vector_b);
    s->lsq_square = s->lsq_matrix = s->lsq_vector_a = s->lsq_vector_b = nullptr;
}

ka_err AllocLeastSquares(ka_dvs_state *s)
{
    FreeLeastSquares(s);
    const uint64_t n2 = 2ull * s->lsq_max_vectors;
    s->lsq_square = static_cast<float *>(calloc(n2 * n2 + 1, sizeof(float)));
    s->lsq_matrix = static_cast<float *>(calloc(n2 * 5 + 1, sizeof(float)));
    s->lsq_vector_a = static_cast<float *>(calloc(n2 + 1, sizeof(float)));
    s->lsq_vector_b = static_cast<float *>(calloc(n2 + 1, sizeof(float)));
    if (s->lsq_square == nullptr || s->lsq_matrix == nullptr || s->lsq_vector_a == nullptr ||
        s->lsq_vector_b == nullptr)
    {
        FreeLeastSquares(s);
        return ka_err_nomemory;
    }
    return ka_err_none;
}

void ClearMotionRings(ka_dvs_state *s)
{
    s->motion_rings_cleared = 1;
    s->static_vote_flag = 0;
    s->static_vote_index = 0;
    memset(s->motion_ring, 0, sizeof(s->motion_ring));
    memset(s->motion_sum, 0, sizeof(s->motion_sum));
    s->motion_pos = 0;
    memset(s->motion.static_votes, 0, sizeof(s->motion.static_votes));
    s->motion.static_vote_frame = 0;
}

void SpringAxis(dvs_spring_axis *a, float freq, float ratio)
{
    a->freq = freq;
    a->ratio = ratio;
    a->stiffness = ratio * (2 * kPi * freq) * (2 * kPi * freq);
    a->damping = 4 * kPi * freq * ratio;
    a->position = a->velocity = a->limit = a->prev_shift = 0.0f;
}

} // namespace

void dvs_scale_lowpass_setup(ka_dvs_state *s)
{
    dvs_butterworth_design(s->zoom_cutoff_hz, static_cast<float>(s->frame_rate), &s->scale_lowpass);
    const float b0 = s->scale_lowpass.b0;
    s->scale_w1 = s->scale_w2 = b0 != 0.0f ? 1.0f / (4.0f * b0) : 0.0f;
    s->scale_output = 1.0f;
}

uint32_t dvs_stream_mode_for(uint32_t use_case, uint32_t current)
{
    switch (use_case)
    {
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
    case 6:
        return 5;
    case 5:
        return 4;
    case 10:
        return 6;
    case 100:
    case 110:
    case 200:
    case 210:
        return use_case;
    case 300:
        return 3;
    default:
        return current;
    }
}

void dvs_reset_tuning(ka_dvs_state *s)
{
    s->stream_mode = 5;
    s->warmup_frames = 15;
    s->min_vectors = 10;
    s->full_vectors = 20;
    s->ransac_min_vectors = 20;
    s->ransac_full_vectors = 40;
    s->band_min_vectors = 5;
    s->row_bands = s->column_bands = 10;
    s->ransac_iterations = 1000;
    s->ransac_sample_size = 2;
    s->ransac_seed = 1;
    s->search_threads = 1;
    s->lsq_max_vectors = 359;
    s->max_motion_px = 50;
    s->min_motion_px = 0;
    s->weight_floor_pct = 0;
    s->nonuni_lo = 10;
    s->nonuni_hi = 50;
    s->coverage_floor_dir = s->coverage_floor_mag = 80.0f;
    s->static_coverage = 0.6f;
    s->rs_gain_pct = 100.0f;
    s->translation_decay = 0.9f;
    s->rotation_decay = 0.9f;
    s->spread_lo = 0.1f;
    s->spread_hi = 0.4f;
    s->motion_trust = 50.0f;
    s->motion_trust_min = 0.0f;
    s->motion_trust_max = 100.0f;
    s->rotation_limit = 1.75f;
    s->limit_angle = 3.5f;
    s->envelope_use_x = s->envelope_use_y = 100.0f;
    s->trans_spring_freq[0] = s->trans_spring_freq[1] = 0.004f;
    s->trans_spring_ratio[0] = s->trans_spring_ratio[1] = 1.0f;
    s->zoom_cutoff_hz = 1.5f;
    s->brightness_lo = 80.0f;
    s->brightness_hi = 180.0f;
    s->gain_lo = 8.0f;
    s->gain_hi = 32.0f;
    s->distortion_margin_x = s->distortion_margin_y = 0.0f;
    s->mesh.zoom_floor = 1.0f;
    s->lowpass_rate = 30;
    s->cutoff_hz = 0.5f;
    s->cutoff_max_hz = 5.0f;
    s->motion_lo = 0.005f;
    s->motion_hi = 0.05f;
    s->lowpass_mode = 0;
    s->smoothing_method = 3;
    s->reset_period = -1.0f;
    s->kf_hist_pos = 0;
    s->kf_noise_angle = 0.1f;
    s->result_ready = 1;
    s->identity = 0;
    s->focal_length = s->focal_length_prev = 1.0f;
    s->rs_readout_ratio = 0.0f;
    s->sensor_half_diagonal = 0.0f;
    const float axes[9] = {0, -1, 0, -1, 0, 0, 0, 0, -1};
    memcpy(s->gyro_to_camera, axes, sizeof(axes));
}

void dvs_apply_tuning_record(ka_dvs_state *s)
{
    if (s->tuning_record == nullptr)
        return;
    uint16_t v[7];
    memcpy(v, s->tuning_record, sizeof(v));
    s->stream_mode = v[0];
    s->coverage_floor_dir = s->coverage_floor_mag = static_cast<float>(v[1]);
    s->ransac_iterations = v[2] * 10u;
    s->brightness_lo = static_cast<float>(v[3]);
    s->brightness_hi = static_cast<float>(v[4]);
    s->gain_lo = static_cast<float>(v[5]) / 256.0f;
    s->gain_hi = static_cast<float>(v[6]) / 256.0f;
}

void dvs_reset_runtime(ka_dvs_state *s)
{
    for (int i = 0; i < 3; ++i)
        s->rotation_vector[i] = s->translation[i] = 0.0f;
    s->scale = 1.0f;
    SetIdentityQuat(s->q_orientation);
    SetIdentityQuat(s->q_smoothed);
    SetIdentityQuat(s->q_correction);
    SetIdentityQuat(s->q_delta);
    SetIdentityQuat(s->q_leaky);
    s->mesh.roi_mode = ka_dvs_roi_none;
    s->mesh.roi_rect = {};
    s->mesh.roi_center = {};
    SetIdentity3(s->output_matrix);
    SetIdentity3(s->translation_matrix);
    SetIdentity3(s->rotation_matrix);
    SetIdentity3(s->rs_matrix);
    SetIdentity3(s->scale_matrix);
    s->motion_status = -1;
    s->translation_share = 1.0f;
    dvs_reset_bands(s);
    s->motion.consistency_x = s->motion.consistency_y = -1.0f;
    s->motion.roll_free_score = s->motion.zoom_free_score = 1.0f;
    s->row_bands = s->column_bands = 10;
    s->rs_skew_x = s->rs_skew_y = 0.0f;
    s->motion_status_prev = -2;
    s->scale_estimate = 1.0f;
}

void dvs_reset_fir_kalman(ka_dvs_state *s)
{
    static const float weights[8] = {1, 2, 4, 6, 8, 10, 12, 20};
    s->fir_pos = 0;
    memcpy(s->fir_weights, weights, sizeof(weights));
    memset(s->fir_ring, 0, sizeof(s->fir_ring));
    for (int i = 0; i < 4; ++i)
    {
        s->kf_x[i] = s->kf_u[i] = s->kf_p[i] = s->kf_b[i] = s->kf_z[i] = 0.0f;
        s->kf_f[i] = s->kf_h[i] = s->kf_h_inv[i] = 1.0f;
    }
    s->kf_updates = 0;
    int32_t ex = 0, ey = 0;
    if (s->envelope_x > 0 && s->envelope_y > 0 && s->in_width > 0 && s->in_height > 0)
    {
        ex = static_cast<int32_t>(std::min(10.0f, std::round(20.0f * s->envelope_x / s->in_width)));
        ey = static_cast<int32_t>(std::min(10.0f, std::round(20.0f * s->envelope_y / s->in_height)));
        s->leak_gain_x = std::min(0.2f, 0.267f - 0.333f * s->envelope_x / s->in_width);
        s->leak_gain_y = std::min(0.2f, 0.267f - 0.333f * s->envelope_y / s->in_height);
    }
    if (s->envelope_x == 0 || s->envelope_y == 0)
        s->leak_gain_x = s->leak_gain_y = 0.0f;
    const int32_t e = std::min(ex, ey);
    const int32_t exponents[4] = {ex, ey, e, e};
    for (int i = 0; i < 4; ++i)
    {
        const int32_t x = exponents[i];
        s->kf_r_exp[i] = static_cast<float>(x + 15);
        s->kf_q[i] = s->kf_q_min[i] = std::ldexp(1.0f, 11 - x);
        s->kf_q_max[i] = std::ldexp(1.0f, 20 - x);
        s->kf_r[i] = std::ldexp(1.0f, x + 15);
    }
}

void dvs_spring_setup(ka_dvs_state *s)
{
    SpringAxis(&s->trans_spring[0], s->trans_spring_freq[0], s->trans_spring_ratio[0]);
    SpringAxis(&s->trans_spring[1], s->trans_spring_freq[1], s->trans_spring_ratio[1]);
    SpringAxis(&s->trans_spring[2], 0.0f, 0.0f);
}

void dvs_reset_mode_100(ka_dvs_state *s)
{
    s->lowpass_mode = -1;
    s->trans_spring_ratio[0] = s->trans_spring_ratio[1] = 0.0f;
    dvs_spring_setup(s);
    dvs_quat_lowpass_reset(&s->lowpass);
    ClearMotionRings(s);
}

ka_err dvs_alloc_rs_records(ka_dvs_state *s)
{
    if (s->rs_records == nullptr)
        s->rs_records = static_cast<uint8_t *>(calloc(dvs_rs_record_capacity, dvs_rs_record_size));
    return s->rs_records != nullptr ? ka_err_none : ka_err_nomemory;
}

ka_err dvs_validate_config(const ka_dvs_config_params *c)
{
    if (c == nullptr)
        return ka_err_argument;
    if (!InRange(c->rs_readout_ratio, 0.0f, 1.0f) || !InRange(c->limit_angle, 0.0f, 30.0f))
        return ka_err_argument;
    for (float g : c->gyro_to_camera)
        if (!std::isfinite(g))
            return ka_err_argument;
    if (c->in_width < 160 || c->in_width > 3976 || c->in_height < 120 || c->in_height > 2652)
        return ka_err_argument;
    // No output is wider than the fixed-point grids can address (full-resolution pixels, 8 fraction bits).
    if (c->out_width < 64 || c->out_height < 64 || c->out_width > dvs_max_output_size ||
        c->out_height > dvs_max_output_size)
        return ka_err_argument;
    if (c->envelope_x < 0 || c->envelope_x > c->in_width - 1 || c->envelope_y < 0 ||
        static_cast<uint32_t>(c->envelope_y) > c->in_height - 1)
        return ka_err_argument;
    if (c->margin_x < 0 || c->margin_x > 64 || c->margin_y < 0 || c->margin_y > 64)
        return ka_err_argument;
    if (c->offset_x < -64 || c->offset_x > 64 || c->offset_y < -64 || c->offset_y > 64)
        return ka_err_argument;
    const int32_t cells[4] = {c->fine_cell_width, c->fine_cell_height, c->cell_width, c->cell_height};
    for (int32_t v : cells)
        if (v < 1 || v > 128)
            return ka_err_argument;
    if (2 * c->cell_width < c->fine_cell_width || 2 * c->cell_height < c->fine_cell_height)
        return ka_err_argument;
    if (c->frame_rate < 1)
        return ka_err_argument;
    if (c->input_window.width < c->in_width || c->input_window.height < static_cast<int64_t>(c->in_height))
        return ka_err_argument;
    if (c->distortion_enable != 0 && (c->sensor_window.width == 0 || c->sensor_window.height == 0))
        return ka_err_argument;
    // The output size has no upper bound of its own: refuse grids the morph table cannot carry.
    const uint64_t m = (c->out_width + static_cast<uint64_t>(c->cell_width) - 1) / c->cell_width;
    const uint64_t n = (c->out_height + static_cast<uint64_t>(c->cell_height) - 1) / c->cell_height;
    const uint64_t kx = 2ull * c->cell_width / c->fine_cell_width, ky = 2ull * c->cell_height / c->fine_cell_height;
    if ((m + 1) * (n + 1) > dvs_max_mesh_vertices || (kx * m + 1) * (ky * n + 1) > dvs_max_mesh_vertices)
        return ka_err_argument;
    return ka_err_none;
}

ka_err ka_dvs_config(ka_dvs_state *s, const ka_dvs_config_params *c, float zoom_ratio)
{
    if (s == nullptr || dvs_validate_config(c) != ka_err_none)
        return ka_err_argument;
    if (!InRange(zoom_ratio, 1.0f, 32.0f))
        return ka_err_argument;
    s->configured = 0;

    s->frame_count = 0;
    s->in_width = c->in_width;
    s->in_height = c->in_height;
    s->out_width = c->out_width;
    s->out_height = c->out_height;
    s->envelope_x = c->envelope_x;
    s->envelope_y = c->envelope_y;
    s->margin_x = c->margin_x;
    s->margin_y = c->margin_y;
    s->offset_x = c->offset_x;
    s->offset_y = c->offset_y;
    s->fine_cell_width = c->fine_cell_width;
    s->fine_cell_height = c->fine_cell_height;
    s->cell_width = c->cell_width;
    s->cell_height = c->cell_height;
    s->warp_mode = c->warp_mode;
    s->warp_interpolation = c->warp_interpolation;
    s->warp_footprint_mode = c->warp_footprint_mode;
    s->use_case = c->use_case;
    s->stream_mode = dvs_stream_mode_for(c->use_case, s->stream_mode);
    s->frame_width = static_cast<uint32_t>(c->in_width);
    s->frame_height = c->in_height;
    memcpy(s->gyro_to_camera, c->gyro_to_camera, sizeof(s->gyro_to_camera));
    s->frame_rate = c->frame_rate;

    // Filters.
    dvs_quat_lowpass_design(s);
    dvs_spring_setup(s);
    s->max_shift_x = s->envelope_use_x / 100.0f * static_cast<float>(s->envelope_x);
    s->max_shift_y = s->envelope_use_y / 100.0f * static_cast<float>(s->envelope_y);
    ClearMotionRings(s);
    dvs_scale_lowpass_setup(s);
    dvs_reset_fir_kalman(s);
    s->spring_stiffness = s->trans_spring[0].stiffness;
    s->spring_damping = s->trans_spring[0].damping;
    memset(s->spring_e, 0, sizeof(s->spring_e));
    memset(s->spring_v, 0, sizeof(s->spring_v));
    memset(s->spring_prev, 0, sizeof(s->spring_prev));
    s->leak_weight = 1.0f;
    s->scale_correction = 1.0f;
    s->shift_x = s->shift_y = 0.0f;
    s->zoom_out_limit = 1.0f;
    memset(s->kf_hist, 0, sizeof(s->kf_hist));
    memset(&s->motion, 0, sizeof(s->motion));
    s->spring_first = 1;
    s->aux_head = s->aux_valid = s->gyro_head = s->gyro_valid = s->status_head = s->status_valid = 0;
    s->new_status = s->new_gyro = 0;
    dvs_reset_runtime(s);

    // Geometry.
    dvs_mesh &mesh = s->mesh;
    mesh.zoom_ratio = zoom_ratio;
    mesh.input_window = c->input_window;
    if (c->sensor_window.width != 0 && c->sensor_window.height != 0)
        mesh.sensor_window = c->sensor_window;
    else
        mesh.sensor_window = {0, 0, c->in_width, static_cast<int32_t>(c->in_height)};
    mesh.distortion_enable = c->distortion_enable != 0 ? 1 : 0;

    bool flat_lens = s->lens == nullptr || c->distortion_enable == 0 || s->lens->table_count == 0;
    if (!flat_lens)
    {
        const uint64_t count = static_cast<uint64_t>(s->lens->width) * static_cast<uint64_t>(s->lens->height);
        flat_lens = true;
        for (uint64_t i = 0; i < count && flat_lens; ++i)
            flat_lens = s->lens->tables[0].dx[i] == 0 && s->lens->tables[0].dy[i] == 0;
    }
    s->identity = flat_lens && zoom_ratio <= 1.0000001f && c->envelope_x == 0 && c->envelope_y == 0 &&
                          static_cast<uint32_t>(c->in_width) == c->out_width && c->in_height == c->out_height &&
                          c->use_case == 0
                      ? 1
                      : 0;
    const int32_t used_margin_x = s->identity ? 0 : c->margin_x, used_margin_y = s->identity ? 0 : c->margin_y;
    mesh.margin_x = used_margin_x;
    mesh.margin_y = used_margin_y;
    const float usable_w = static_cast<float>(c->in_width - c->envelope_x - used_margin_x);
    const float usable_h = static_cast<float>(static_cast<int64_t>(c->in_height) - c->envelope_y - used_margin_y);
    mesh.cell_check = c->cell_check;
    mesh.fixed_point = c->float_grids_only == 0 ? 1 : 0;
    s->rs_readout_ratio = c->rs_readout_ratio;
    s->half_diagonal = 0.5f * std::sqrt(static_cast<float>(s->frame_width) * s->frame_width +
                                        static_cast<float>(s->frame_height) * s->frame_height);
    s->rs_row_time = s->half_diagonal * s->rs_readout_ratio / static_cast<float>(s->frame_height);
    s->ransac_sample_size = std::clamp(s->ransac_sample_size, 2u, 30u);

    ka_err result = dvs_mesh_setup(&mesh, c->offset_x, c->offset_y, static_cast<uint32_t>(c->fine_cell_width),
                                   static_cast<uint32_t>(c->fine_cell_height), static_cast<uint32_t>(c->cell_width),
                                   static_cast<uint32_t>(c->cell_height), static_cast<uint32_t>(c->in_width),
                                   c->in_height, c->out_width, c->out_height, 1.0f / zoom_ratio);
    if (result != ka_err_none)
        return ka_err_nomemory;
    if (s->lens != nullptr)
        dvs_measure_distortion_margins(s);
    // A floor left by an earlier stream with distortion must not carry over into this one.
    mesh.zoom_floor = 1.0f;
    if (c->distortion_enable == 1 && (s->distortion_margin_x / 2 > static_cast<float>(c->envelope_x / 2) ||
                                      s->distortion_margin_y / 2 > static_cast<float>(c->envelope_y / 2)))
    {
        const float cx = mesh.grid_center_x, cy = mesh.grid_center_y;
        mesh.zoom_floor = std::max({1.0f, (cx + s->distortion_margin_x / 2 - c->envelope_x / 2.0f) / cx,
                                    (cy + s->distortion_margin_y / 2 - c->envelope_y / 2.0f) / cy});
    }
    s->result_ready = 1;
    mesh.grid_scale_x = mesh.grid_scale_y =
        std::max(usable_w / static_cast<float>(c->out_width), usable_h / static_cast<float>(c->out_height));
    const float sw = static_cast<float>(mesh.sensor_window.width), sh = static_cast<float>(mesh.sensor_window.height);
    s->sensor_half_diagonal = 0.5f * std::sqrt((2 * sh * s->pixel_size_a) * (2 * sh * s->pixel_size_a) +
                                               (2 * sw * s->pixel_size_b) * (2 * sw * s->pixel_size_b));
    s->limit_angle = c->limit_angle;
    if (AllocLeastSquares(s) != ka_err_none)
        return ka_err_nomemory;

    if (s->stream_mode == 100)
        dvs_reset_mode_100(s);
    else if (s->stream_mode == 110 && dvs_alloc_rs_records(s) != ka_err_none)
        return ka_err_nomemory;
    s->configured = 1;
    return ka_err_none;
}

void dvs_free_least_squares(ka_dvs_state *s)
{
    FreeLeastSquares(s);
}

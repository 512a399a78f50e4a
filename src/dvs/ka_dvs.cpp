// The library's life cycle, its numeric steps over the state, the frame step and the morph table.
#include "dvs/dvs_state.h"

#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr char kVersion[] = "orvex-dvs 1.0";

// Resetting the whole struct clears the pointers and counts too, so a second call frees only
// nulls.
void FreeRings(ka_dvs_state *s)
{
    free(s->rings.aux_samples);
    free(s->rings.gyro_samples);
    free(s->rings.status_samples);
    s->rings = {};
}

// Optics record: u16 values counted from the record header; value 7 focal length (1/100 mm), 8 and 9 the pixel
// sizes (1/100 um).
void ReadOptics(ka_dvs_state *s, const ka_cmc *cmc)
{
    if (cmc == nullptr || cmc->optomechanics == nullptr)
        return;
    const uint8_t *r = cmc->optomechanics;
    uint32_t size;
    memcpy(&size, r, 4);
    // Value 7 starts at byte 14 and value 9 ends at byte 20, so a shorter record cannot supply all
    // three; the state then keeps what it had.
    if (size < 20)
        return;
    uint16_t v[3];
    memcpy(v, r + 14, sizeof(v));
    // All three end up in millimetres: a raw 400 is a focal length of 4 mm, and a raw 112 is 1.12
    // um, stored as 0.00112.
    s->lens_focal_length = v[0] / 100.0f;
    s->pixel_size_a = v[1] / 100000.0f;
    s->pixel_size_b = v[2] / 100000.0f;
}
} // namespace

// Tuning is optional: an absent or unreadable record returns success and leaves the current one in
// place. Only a null state or a failed allocation is an error.
ka_err dvs_load_tuning_record(ka_dvs_state *s, const ka_binary_data *tuning)
{
    if (s == nullptr)
        return ka_err_argument;
    if (tuning == nullptr || tuning->data == nullptr || tuning->size == 0)
        return ka_err_none;
    ka_mkn_record_header query{0, dvs_tuning_record_format, 0, dvs_tuning_record_id};
    // The first call passes no destination and serves to learn the record's size; the second one
    // below fetches the bytes.
    if (ka_mkn_get_record(tuning, nullptr, &query, nullptr) != ka_err_none || query.size == 0)
        return ka_err_none;
    auto *copy = static_cast<uint8_t *>(calloc(1, dvs_tuning_record_size));
    if (copy == nullptr)
        return ka_err_nomemory;
    // Never more than the 14 bytes the state holds; a shorter record leaves the rest 0.
    query.size = std::min(query.size, dvs_tuning_record_size);
    query.data_format = dvs_tuning_record_format;
    if (ka_mkn_get_record(tuning, nullptr, &query, copy) != ka_err_none)
    {
        free(copy);
        return ka_err_none;
    }
    // The old record goes only once the new copy is complete, so no failure above can lose it.
    dvs_free_tuning_record(s);
    s->tuning_record = copy;
    return ka_err_none;
}

void dvs_free_tuning_record(ka_dvs_state *s)
{
    free(s->tuning_record);
    s->tuning_record = nullptr;
}

// Limits the centre so that the zoomed output window plus half the margin stays inside the input.
// With input width 1920, output 1600, zoom 2 and margin 16, x may run from 409 to 1510, so a
// request of 100 becomes 409.
ka_err dvs_clamp_roi_center(ka_dvs_state *s, const ka_dvs_point *p)
{
    if (s == nullptr || p == nullptr)
        return ka_err_argument;
    const float z = s->mesh.zoom_ratio;
    // Written as a negated comparison so that a NaN zoom is refused along with one near zero.
    if (!(std::fabs(z) >= dvs_eps))
        return ka_err_argument;
    const float mx = static_cast<float>(s->out_width) / (2 * z), my = static_cast<float>(s->out_height) / (2 * z);
    const int32_t lo_x = static_cast<int32_t>(mx + static_cast<float>(s->margin_x / 2 + 1));
    const int32_t hi_x = static_cast<int32_t>(static_cast<float>(s->in_width - s->margin_x / 2) - mx - 2);
    const int32_t lo_y = static_cast<int32_t>(my + static_cast<float>(s->margin_y / 2 + 1));
    const int32_t hi_y =
        static_cast<int32_t>(static_cast<float>(static_cast<int64_t>(s->in_height) - s->margin_y / 2) - my - 2);
    // The upper limit is applied last and wins when the limits cross: input and output both 1920
    // wide at zoom 1 without margin give 961 and 958, and every request lands on 958.
    s->mesh.roi_center_clamped.x = std::min(std::max(p->x, lo_x), hi_x);
    s->mesh.roi_center_clamped.y = std::min(std::max(p->y, lo_y), hi_y);
    return ka_err_none;
}

// Primes the delays as if the filter had been fed the identity quaternion. Coefficients 0.1, 0.2,
// 0.1 sum to 0.4, so both scalar delays become 2.5 and the weighted sum is 0.25 + 0.5 + 0.25 = 1.
void dvs_quat_lowpass_reset(dvs_quat_lowpass *lp)
{
    for (int i = 0; i < 3; ++i)
        lp->w1[i] = lp->w2[i] = 0.0f;
    const float sum = lp->c.b0 + lp->c.b1 + lp->c.b2;
    lp->w1[3] = lp->w2[3] = sum != 0.0f ? 1.0f / sum : 0.0f;
}

ka_err dvs_quat_lowpass_design(ka_dvs_state *s)
{
    if (s == nullptr || s->frame_rate == 0)
        return ka_err_argument;
    if (dvs_butterworth_design(s->cutoff_hz, static_cast<float>(s->frame_rate), &s->lowpass.c) != ka_err_none)
        return ka_err_argument;
    // The primed delays depend on the coefficients, so a new design must be followed by a reset.
    dvs_quat_lowpass_reset(&s->lowpass);
    return ka_err_none;
}

ka_err dvs_quat_lowpass_mark_rate(ka_dvs_state *s)
{
    s->lowpass_rate = static_cast<uint32_t>(s->frame_rate);
    return ka_err_none;
}

// Replaces the measured motion with a sway about the y axis: one degree of amplitude and one cycle
// per frame_rate frames. At 60 frames per second frame 1 gives no rotation and frame 16 gives
// sin(pi / 2) = 1 degree.
void dvs_synthetic_rotation_homography(const ka_dvs_state *s, float h[9])
{
    const float n = static_cast<float>(s->frame_count - 1);
    const float fs = s->frame_rate != 0 ? static_cast<float>(s->frame_rate) : 1.0f;
    const float angle = std::sin(2.0f * static_cast<float>(M_PI) * n / fs);
    const float half = angle * static_cast<float>(M_PI) / 180.0f / 2.0f;
    const float q[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
    float r[9];
    dvs_quat_to_matrix(r, q);
    // Turns the rotation into a homography on coordinates scaled by the focal length.
    dvs_mat3_focal_conjugate(r, s->focal_length);
    memcpy(h, r, sizeof(r));
}

// Builds the state in zeroed memory and publishes it only when complete; until then the caller's
// pointer is null. A failure in any of the loading steps is reported as lack of memory.
ka_err ka_dvs_init(ka_dvs_state **out, const ka_binary_data *tuning, const ka_cmc *cmc)
{
    if (out == nullptr)
        return ka_err_argument;
    *out = nullptr;
    auto *s = static_cast<ka_dvs_state *>(calloc(1, sizeof(ka_dvs_state)));
    if (s == nullptr)
        return ka_err_nomemory;
    s->rings.aux_samples = static_cast<ka_dvs_aux_sample *>(calloc(dvs_ring_slots, sizeof(ka_dvs_aux_sample)));
    s->rings.gyro_samples = static_cast<ka_dvs_gyro_sample *>(calloc(dvs_ring_slots, sizeof(ka_dvs_gyro_sample)));
    s->rings.status_samples = static_cast<ka_dvs_status_sample *>(calloc(dvs_ring_slots, sizeof(ka_dvs_status_sample)));
    if (s->rings.aux_samples == nullptr || s->rings.gyro_samples == nullptr || s->rings.status_samples == nullptr ||
        dvs_load_tuning_record(s, tuning) != ka_err_none || dvs_copy_lens_record(s, cmc) != ka_err_none)
    {
        // Works on a half-built state because the zeroed allocation left every pointer not yet set
        // null.
        ka_dvs_deinit(s);
        return ka_err_nomemory;
    }
    // The tuning reset precedes the record, so it cannot undo what the record sets.
    dvs_reset_tuning(s);
    dvs_apply_tuning_record(s);
    dvs_reset_runtime(s);
    dvs_reset_fir_kalman(s);
    ReadOptics(s, cmc);
    // Reseeds the C library's process-wide generator, so a host that uses rand sees its sequence
    // restart as well.
    srand(0);
    *out = s;
    return ka_err_none;
}

void ka_dvs_deinit(ka_dvs_state *s)
{
    if (s == nullptr)
        return;
    FreeRings(s);
    dvs_free_lens_record(s);
    dvs_mesh_free(&s->mesh);
    dvs_free_tuning_record(s);
    dvs_free_least_squares(s);
    dvs_free_search_workers(s);
    free(s->rs_records);
    free(s);
}

// Runs one frame through the gyro or the main path and guards the published correction. The frame
// counter advances even when the path returns an error, and that path's result is returned
// unchanged even if the old correction was put back.
ka_err ka_dvs_execute(ka_dvs_state *s, uint16_t lens_position)
{
    if (s == nullptr || !s->configured)
        return ka_err_argument;
    ++s->frame_count;
    // A frame that would hand out a NaN or an infinite correction leaves the previous one.
    float output[9], correction[4];
    memcpy(output, s->output_matrix, sizeof(output));
    memcpy(correction, s->q_correction, sizeof(correction));
    const bool gyro = s->stream_mode == 6 || s->stream_mode == 110 || s->stream_mode == 210;
    const ka_err result = gyro ? dvs_execute_gyro(s, lens_position) : dvs_execute_main(s, lens_position);
    if (!gyro)
    {
        // The intake checks each frame's times against the previous frame's.
        s->t_prev_start = s->t_frame_start;
        s->t_prev_end = s->t_frame_end;
    }
    bool finite = true;
    for (float v : s->output_matrix)
        finite = finite && std::isfinite(v);
    for (float v : s->q_correction)
        finite = finite && std::isfinite(v);
    if (!finite)
    {
        // Matrix and quaternion are restored together, even if only one was bad, so they keep
        // describing the same frame.
        memcpy(s->output_matrix, output, sizeof(output));
        memcpy(s->q_correction, correction, sizeof(correction));
    }
    return result;
}

// Sizes the table from the configured mesh, with one vertex more than cells each way: 60 by 34
// fine cells need 61 * 35 = 2135 entries per array. After a configuration that changes the mesh,
// ka_dvs_get_morph_table refuses the table and a new one must be allocated.
ka_err ka_dvs_allocate_morph_table(ka_dvs_state *s, ka_dvs_morph_table **out)
{
    if (s == nullptr || out == nullptr || !s->configured)
        return ka_err_argument;
    *out = nullptr;
    const dvs_mesh &m = s->mesh;
    auto *t = static_cast<ka_dvs_morph_table *>(calloc(1, sizeof(ka_dvs_morph_table)));
    if (t == nullptr)
        return ka_err_nomemory;
    t->fine_width = m.fine_cols + 1;
    t->fine_height = m.fine_rows + 1;
    t->coarse_width = m.grid_cols + 1;
    t->coarse_height = m.grid_rows + 1;
    const uint64_t fine = static_cast<uint64_t>(t->fine_width) * t->fine_height;
    const uint64_t coarse = static_cast<uint64_t>(t->coarse_width) * t->coarse_height;
    t->fine_x = static_cast<int32_t *>(calloc(fine, sizeof(int32_t)));
    t->fine_y = static_cast<int32_t *>(calloc(fine, sizeof(int32_t)));
    t->coarse_x = static_cast<int32_t *>(calloc(coarse, sizeof(int32_t)));
    t->coarse_y = static_cast<int32_t *>(calloc(coarse, sizeof(int32_t)));
    if (t->fine_x == nullptr || t->fine_y == nullptr || t->coarse_x == nullptr || t->coarse_y == nullptr)
    {
        // The zeroed struct makes this work with any of the four arrays missing.
        ka_dvs_free_morph_table(t);
        return ka_err_nomemory;
    }
    *out = t;
    return ka_err_none;
}

// Frees the integer arrays and the table, but not the float grids, which belong to the state.
ka_err ka_dvs_free_morph_table(ka_dvs_morph_table *t)
{
    if (t == nullptr)
        return ka_err_argument;
    free(t->fine_x);
    free(t->fine_y);
    free(t->coarse_x);
    free(t->coarse_y);
    free(t);
    return ka_err_none;
}

ka_err ka_dvs_get_morph_table(ka_dvs_state *s, ka_dvs_morph_table *t)
{
    if (s == nullptr || t == nullptr || !s->configured)
        return ka_err_argument;
    const dvs_mesh &m = s->mesh;
    // The copies below take their lengths from the table, so its sizes must equal the mesh's or
    // they would overrun one side.
    if (t->fine_width != m.fine_cols + 1 || t->fine_height != m.fine_rows + 1 || t->coarse_width != m.grid_cols + 1 ||
        t->coarse_height != m.grid_rows + 1 || t->fine_x == nullptr || t->fine_y == nullptr || t->coarse_x == nullptr ||
        t->coarse_y == nullptr)
        return ka_err_argument;
    // Rebuilds the grids in the state's mesh; m is a reference and therefore sees the new
    // contents.
    if (dvs_build_grid(s) != ka_err_none)
        return ka_err_argument;
    // In other configurations the integer arrays keep what they held, and the float pointers below
    // carry the result.
    if (m.fixed_point || m.cell_check == 1)
    {
        const uint64_t fine = static_cast<uint64_t>(t->fine_width) * t->fine_height * sizeof(int32_t);
        const uint64_t coarse = static_cast<uint64_t>(t->coarse_width) * t->coarse_height * sizeof(int32_t);
        memcpy(t->fine_x, m.fine_fixed_x, fine);
        memcpy(t->fine_y, m.fine_fixed_y, fine);
        memcpy(t->coarse_x, m.coarse_fixed_x, coarse);
        memcpy(t->coarse_y, m.coarse_fixed_y, coarse);
    }
    // Borrowed from the state, so they are invalid after ka_dvs_deinit and their contents change
    // as the mesh is rebuilt.
    t->coarse_x_float = m.cell_check == 1 ? nullptr : m.warped_x;
    t->coarse_y_float = m.cell_check == 1 ? nullptr : m.warped_y;
    t->updated = s->result_ready;
    t->identity = s->identity;
    // The flag is shared with ka_dvs_get_image_transformation: whichever of the two is called
    // first reports the update, and the other then sees none.
    s->result_ready = 0;
    return ka_err_none;
}

const char *ka_dvs_get_version()
{
    return kVersion;
}

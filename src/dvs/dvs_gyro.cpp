// The gyroscope path: camera rotation from the angular-rate ring, the correction rotation, the rotation budget that
// keeps the warped grid inside the input frame, and the rolling-shutter line records.
#include "dvs/dvs_state.h"

#include "imath/ka_ulo_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float kPi = static_cast<float>(M_PI);
constexpr float kBudgetFloor = 3.2f; // degrees a row may turn before the budget shrinks

void IdentityQuat(float q[4])
{
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
}

bool FiniteQuat(const float q[4])
{
    return std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) && std::isfinite(q[3]);
}

// Maps a grid row to its time within the frame. A scaled y of -cy is the start, 0 the middle and
// cy the end; half of cy gives the fraction 0.75, or 7500 into a span of 10000.
uint64_t RowTime(const ka_dvs_state *s, float y)
{
    const dvs_mesh &m = s->mesh;
    const float cy = m.grid_center_y;
    const double fraction = std::fabs(cy) >= dvs_eps ? (y * m.pixel_scale / cy + 1) * 0.5 : 0.5;
    const double span = static_cast<double>(s->t_frame_end) - static_cast<double>(s->t_frame_start);
    const double t = static_cast<double>(s->t_frame_start) + std::trunc(fraction * span);
    // Converting a negative or too large double to uint64_t is undefined, so such times become 0.
    return t > 0 && t < 1.8e19 ? static_cast<uint64_t>(t) : 0;
}

// a - b of two unsigned time stamps as a signed count, saturated: stamps at 2^63 and above are valid.
int64_t TimeDifference(uint64_t a, uint64_t b)
{
    constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
    if (a >= b)
        return a - b > kMax ? INT64_MAX : static_cast<int64_t>(a - b);
    return b - a > kMax ? INT64_MIN : -static_cast<int64_t>(b - a);
}
} // namespace

// Copies the samples in the window to out, newest first, followed by the one just before the
// window if there is one. A bound of 0 leaves that side open, and a null or empty ring returns 0.
uint32_t dvs_gyro_select(const ka_dvs_state *s, uint64_t t_from, uint64_t t_to, ka_dvs_gyro_sample out[50])
{
    const ka_dvs_gyro_sample *ring = s->rings.gyro_samples;
    const uint32_t valid = std::min(s->gyro_valid, dvs_ring_slots);
    if (ring == nullptr || valid == 0)
        return 0;
    // gyro_head is the slot after the newest sample. Adding the ring size first keeps the unsigned
    // subtraction from wrapping when the head is 0.
    const uint32_t newest = (s->gyro_head + dvs_ring_slots - 1) % dvs_ring_slots;
    uint32_t slot = newest;
    uint32_t walked = 0;
    uint64_t prev_ts = UINT64_MAX; // nothing visited yet
    if (t_to != 0 && t_to < ring[slot].timestamp)
    {
        bool found = false;
        // Steps back over samples newer than t_to. If a whole lap finds none old enough, nothing
        // covers the window.
        for (walked = 1; walked < dvs_ring_slots; ++walked)
        {
            prev_ts = ring[slot].timestamp;
            slot = (slot + dvs_ring_slots - 1) % dvs_ring_slots;
            if (ring[slot].timestamp <= t_to)
            {
                found = true;
                break;
            }
        }
        if (!found)
            return 0;
    }
    uint32_t taken = 0;
    for (uint32_t visited = 0; visited < dvs_ring_slots; ++visited)
    {
        const ka_dvs_gyro_sample &g = ring[slot];
        // Time stamps must fall strictly on the way back. A rise or a repeat means the walk has
        // left the valid history, and the newest slot is accepted only on the first visit, so the
        // walk cannot lap the ring.
        const bool ordered = slot == newest ? visited == 0 : g.timestamp < prev_ts;
        if ((t_from != 0 && g.timestamp < t_from) || (t_to != 0 && g.timestamp > t_to) || taken >= valid || !ordered)
            break;
        out[taken++] = g;
        prev_ts = g.timestamp;
        slot = (slot + dvs_ring_slots - 1) % dvs_ring_slots;
    }
    // The sample just before the window covers its start.
    const ka_dvs_gyro_sample &g = ring[slot];
    // A zero stamp marks an empty slot, and the comparison with prev_ts keeps the last copied
    // sample from being added twice.
    if (taken < valid && taken < dvs_ring_slots && g.timestamp != 0 && g.timestamp <= t_from && g.timestamp != prev_ts)
        out[taken++] = g;
    return taken;
}

// Selects the samples and turns their rates into angles by the time each one covers. The result
// stays newest first, as dvs_integrate_gyro expects.
uint32_t dvs_gyro_window(const ka_dvs_state *s, uint64_t t_from, uint64_t t_to, ka_dvs_gyro_sample out[50])
{
    const uint32_t n = dvs_gyro_select(s, t_from, t_to, out);
    if (n == 0)
        return 0;
    int64_t dt[50];
    uint32_t covered = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint64_t ts = out[i].timestamp;
        const bool older = ts < t_from;
        // Each rate holds from its own stamp to the next newer one, cut to the window. For 100 to
        // 200 with samples at 180, 140 and 90, the durations are 20, 40 and 40, which add up to
        // 100.
        if (i == 0)
            dt[i] = TimeDifference(t_to, std::max(ts, t_from));
        else
            dt[i] = TimeDifference(out[i - 1].timestamp, older ? t_from : ts);
        ++covered;
        if (older)
            break;
    }
    // Only the last sample may be older than t_from. Any left over after it make the window
    // invalid.
    if (covered != n)
        return 0;
    dvs_gyro_scale_by_dt(out, dt, n);
    return n;
}

void dvs_gyro_scale_by_dt(ka_dvs_gyro_sample *samples, const int64_t *dt, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        // Stamps are in microseconds and rates in degrees per second, so 20 over 1000 microseconds
        // becomes 0.02 degrees. Negative durations count as 0. The rates are overwritten, so this
        // must run once per window.
        const float t = static_cast<float>(std::max<int64_t>(dt[i], 0)) * 1e-6f;
        for (float &r : samples[i].rate)
            r *= t;
    }
}

// Takes per-sample angles in degrees, not rates. It walks from the last entry, the oldest, to the
// first and multiplies each step from the left, because rotations do not commute.
void dvs_integrate_gyro(const ka_dvs_gyro_sample *samples, uint32_t n, float q[4])
{
    IdentityQuat(q);
    for (uint32_t k = n; k-- > 0;)
    {
        float v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = samples[k].rate[i] * (kPi / 180.0f);
        const float a = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Axis-angle to quaternion with the scalar part last. Below dvs_eps the vector part stays
        // zero, which avoids dividing by a vanishing angle.
        float qi[4] = {0, 0, 0, std::cos(a / 2)};
        if (a > dvs_eps)
            for (int i = 0; i < 3; ++i)
                qi[i] = v[i] * std::sin(a / 2) / a;
        // The product goes to a temporary, since q is both an input and the destination.
        float r[4];
        dvs_quat_multiply(r, qi, q);
        memcpy(q, r, sizeof(r));
    }
}

// Returns false and leaves q untouched when the window has no usable samples, so a caller that
// ignores the result must preset q.
bool dvs_gyro_rotation(const ka_dvs_state *s, uint64_t t_from, uint64_t t_to, float q[4])
{
    ka_dvs_gyro_sample window[50];
    const uint32_t n = dvs_gyro_window(s, t_from, t_to, window);
    if (n == 0)
        return false;
    dvs_integrate_gyro(window, n, q);
    return true;
}

// Rotation from the frame start to the time of row y. The result of dvs_gyro_rotation is dropped,
// so q must hold identity beforehand to mean no rotation.
void dvs_rotation_at_row(const ka_dvs_state *s, float y, float q[4])
{
    dvs_gyro_rotation(s, s->t_frame_start, RowTime(s, y), q);
}

void dvs_gyro_homography(const ka_dvs_state *s, const float q[4], float h[9])
{
    float r[9], gt[9], a[9];
    dvs_quat_to_matrix(r, q);
    // The transpose undoes gyro_to_camera when that is a pure rotation, so the product expresses
    // the gyro rotation in camera axes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            gt[i * 3 + j] = s->gyro_to_camera[j * 3 + i];
    dvs_mat3_multiply(a, gt, r);
    dvs_mat3_multiply(h, a, s->gyro_to_camera);
    dvs_mat3_focal_conjugate(h, s->focal_length);
}

// Sets q_correction from the given orientation. The smoother must have run first, because outside
// mode 110 this reads q_smoothed.
void dvs_apply_correction(ka_dvs_state *s, float q[4])
{
    if (s->stream_mode == 110)
    {
        // A period shorter than a frame never resets; a negative period counts like a positive one.
        const int64_t n = dvs_reset_period_frames(s);
        // q is the caller's own state, such as q_orientation or q_leaky, so writing identity here
        // also restarts its accumulation.
        if (n != 0 && s->frame_count % n == 0)
            IdentityQuat(q);
        memcpy(s->q_correction, q, 4 * sizeof(float));
        dvs_build_rs_records(s);
        return;
    }
    float conj[4];
    dvs_quat_conjugate(conj, s->q_smoothed);
    // The correction is the gap between the actual and the smoothed orientation.
    dvs_quat_multiply(s->q_correction, q, conj);
}

// Warps the border columns and all rows of the grid, and repeats with a weaker correction until
// they stay inside the input frame. It leaves limit_angle and leak_weight for later use, and does
// nothing without a grid or a pixel scale.
void dvs_estimate_rotation_budget(ka_dvs_state *s)
{
    const dvs_mesh &mesh = s->mesh;
    if (mesh.grid_x == nullptr || !(std::fabs(mesh.pixel_scale) >= dvs_eps))
        return;
    const float sc = mesh.pixel_scale, cx = mesh.grid_center_x, cy = mesh.grid_center_y;
    const uint32_t m = mesh.grid_cols, n = mesh.grid_rows;
    // The allowed area is symmetric about 0 in grid units: left and top are bx and by, right and
    // bottom -bx and -by. With margin_x 40, cx 1000 and sc 1000, bx is -0.98.
    const float bx = (static_cast<float>(s->margin_x) / 2 - cx) / sc,
                by = (static_cast<float>(s->margin_y) / 2 - cy) / sc;
    const float ex = static_cast<float>(s->out_width) / (2 * sc), ey = static_cast<float>(s->out_height) / (2 * sc);
    // When the last grid column goes past the output edge, that edge is tested in its place. Rows
    // get an extra one at ey under the same condition.
    const bool extra_x = mesh.grid_x[m] > ex;
    const uint64_t last_vertex = static_cast<uint64_t>(m + 1) * (n + 1) - 1;
    const uint32_t rows = mesh.grid_y[last_vertex] > ey ? n + 2 : n + 1;
    // The two outermost columns on each side, which also bound the cells measured below. The
    // guards keep the indices valid for a grid of zero or one column.
    const uint32_t cols[4] = {0, std::min(1u, m), m > 0 ? m - 1 : 0, m};
    const float gsx = mesh.grid_scale_x, gsy = mesh.grid_scale_y;
    float h[9];
    s->limit_angle = 360.0f;
    int32_t budget = 100;
    float mx = 100000.0f, my = 100000.0f;
    for (;;)
    {
        mx = my = 100000.0f;
        bool failed = false;
        // Method 3 first spends 100 passes smoothing again with no angle limit. After that it
        // shrinks the angle like the other methods.
        const bool unlimited = s->smoothing_method == 3 && budget > 0;
        // limit_angle is overwritten on each row, so the value this pass began with is kept for
        // the exit test.
        const float pass_limit = s->limit_angle;
        dvs_point prev[4] = {}, cur[4] = {};
        for (uint32_t r = 0; r < rows && !failed; ++r)
        {
            const float y = r <= n ? mesh.grid_y[static_cast<uint64_t>(m + 1) * r] : ey;
            float q_row[4], t[4], q[4];
            // Identity stands in when the gyro has no samples for this row.
            IdentityQuat(q_row);
            dvs_rotation_at_row(s, y, q_row);
            dvs_quat_multiply(t, q_row, s->q_correction);
            dvs_quat_conjugate(q, t);
            if (!unlimited)
                dvs_quat_soft_limit(q, s->limit_angle, 4);
            dvs_gyro_homography(s, q, h);
            bool cell_failed = false, out = false;
            for (int k = 0; k < 4; ++k)
            {
                dvs_point p{mesh.grid_x[cols[k]] * gsx, y * gsy};
                dvs_homography_map_point(&p, h);
                cur[k] = p;
                float right_x = p.x;
                if (extra_x && k == 3)
                {
                    dvs_point e{ex * gsx, y * gsy};
                    dvs_homography_map_point(&e, h);
                    right_x = e.x;
                }
                // mx and my keep the smallest distance from the warped border to the frame edge.
                // The leak weight is derived from them after the loop.
                if (k == 0)
                    mx = std::min(mx, std::fabs(bx - p.x));
                if (k == 3)
                    mx = std::min(mx, std::fabs(-bx - p.x));
                if (r == 0)
                    my = std::min(my, std::fabs(by - p.y));
                if (r == rows - 1)
                    my = std::min(my, std::fabs(-by - p.y));
                // The finite checks are needed because comparisons with NaN are false and would
                // let a broken point pass.
                if ((k == 0 && p.x < bx) || (k == 3 && right_x > -bx) || (r == 0 && p.y < by) ||
                    (r == rows - 1 && p.y > -by) || !std::isfinite(p.x) || !std::isfinite(p.y))
                    out = true;
                // k 1 and k 3 are the right-hand columns of the two cells in a row, and prev holds
                // the row above, hence r >= 1. The extra row past n belongs to no grid cell.
                if (mesh.cell_check == 2 && r >= 1 && r <= n && (k == 1 || k == 3) && !cell_failed)
                {
                    const float dy = std::max(cur[k].y, cur[k - 1].y) - std::min(prev[k].y, prev[k - 1].y);
                    const float dx = std::max(cur[k].x, prev[k].x) - std::min(cur[k - 1].x, prev[k - 1].x);
                    const float h_px = 2 * dy * sc + 1 - dvs_eps, w_px = 2 * dx * sc + 1 - dvs_eps;
                    if (!(h_px < 41.0f) || !(w_px < 155.0f)) // trunc above 40 or 154, or not a number
                        cell_failed = true;
                }
            }
            memcpy(prev, cur, sizeof(cur));
            const float vec = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            // Angle of the row's rotation in degrees. A vector length of 0.0349 with scalar part
            // 0.9994 is about 4 degrees, above the 3.2 floor, so that pass fails even if the grid
            // fits.
            const float a = 2 * std::atan(vec / q[3]) * 180.0f / kPi;
            s->limit_angle = std::isfinite(a) ? a : 0.0f;
            if (out || cell_failed || !(s->limit_angle <= kBudgetFloor))
                failed = true;
        }
        if (!failed)
            break;
        // Once the correction has shrunk to nothing, a grid that still does not fit cannot be helped.
        if (!unlimited && pass_limit == 0.0f)
            break;
        if (unlimited)
        {
            // Smoothing comes first because the correction is rebuilt from the new q_smoothed.
            dvs_kalman_smooth_orientation(s);
            dvs_apply_correction(s, s->q_leaky);
        }
        else
            s->limit_angle = s->limit_angle < 0.05f ? 0.0f : s->limit_angle * 0.95f;
        --budget;
    }
    s->limit_angle = std::max(s->limit_angle, kBudgetFloor);
    // Room between the frame boundary and the output edge, the scale against which mx and my are
    // judged.
    const float big_x = std::fabs(-bx - ex), big_y = std::fabs(-by - ey);
    const float gx = s->leak_gain_x, gy = s->leak_gain_y;
    // Without an envelope there is no room to measure: that axis does not leak.
    const float lx = big_x >= dvs_eps ? gx * ((big_x - mx) * (big_x - mx)) / (big_x * big_x) + 1 - gx : 1 - gx;
    const float ly = big_y >= dvs_eps ? gy * ((big_y - my) * (big_y - my)) / (big_y * big_y) + 1 - gy : 1 - gy;
    const float leak = std::min(lx, ly);
    s->leak_weight = std::isfinite(leak) ? std::clamp(leak, 0.0f, 1.0f) : 1.0f;
}

// Writes one record per gyro time in the frame: the input line exposed at that time, warped by the
// correction, and its time stamp. Without a buffer or a pixel scale the count stays 0.
void dvs_build_rs_records(ka_dvs_state *s)
{
    s->rs_record_count = 0;
    if (s->rs_records == nullptr)
        return;
    ka_dvs_gyro_sample sel[50];
    const uint32_t c = dvs_gyro_select(s, s->t_frame_start, s->t_frame_end, sel);
    uint64_t times[51];
    uint32_t count = 0;
    // The selection is newest first, so it is reversed to rising time. The sample before the frame
    // is moved up to the frame start.
    for (uint32_t i = c; i-- > 0;)
        times[count++] = std::max(s->t_frame_start, sel[i].timestamp);
    if (c == 0 || s->t_frame_end != sel[c - 1].timestamp)
        times[count++] = s->t_frame_end;
    const float sc = s->mesh.pixel_scale;
    if (!(std::fabs(sc) >= dvs_eps))
        return;
    const double span = static_cast<double>(s->t_frame_end) - static_cast<double>(s->t_frame_start);
    // The buffer holds fifty lines; a frame with a sample on every slot loses its closing line.
    count = std::min(count, dvs_rs_record_capacity);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t t = times[i];
        float q_row[4], q[4], h[9];
        IdentityQuat(q_row);
        dvs_gyro_rotation(s, s->t_frame_start, t, q_row);
        // dvs_estimate_rotation_budget uses the conjugate of this product, so these lines are
        // mapped in the opposite direction.
        dvs_quat_multiply(q, q_row, s->q_correction);
        dvs_gyro_homography(s, q, h);
        const double frac = span > 0 ? (static_cast<double>(t) - static_cast<double>(s->t_frame_start)) / span : 0.0;
        // Centres the line on the frame: fraction 0.75 of an in_height of 1080 with sc 1000 gives
        // 0.27.
        const float y = static_cast<float>((frac - 0.5) * s->in_height / sc);
        const float half_w = static_cast<float>(s->in_width) / (2 * sc);
        dvs_point a{-half_w, y}, b{half_w, y};
        dvs_homography_map_point(&a, h);
        dvs_homography_map_point(&b, h);
        const ka_ulo_point pa{a.x, a.y, 0}, pb{b.x, b.y, 0};
        uint8_t *rec = s->rs_records + static_cast<size_t>(i) * dvs_rs_record_size;
        auto *seg = reinterpret_cast<ka_ulo_segment *>(rec);
        ka_ulo_segment_init(&pa, &pb, seg);
        // The time stamp follows the segment directly within the record, and memcpy writes it
        // whatever the alignment there.
        memcpy(rec + sizeof(ka_ulo_segment), &t, sizeof(t));
        ++s->rs_record_count;
    }
}

// Runs the gyro path for one frame: the rotation since the last frame is added to the orientation,
// then smoothed and turned into a correction by the chosen method.
ka_err dvs_execute_gyro(ka_dvs_state *s, uint16_t key)
{
    if (!dvs_frame_start(s, key))
        return ka_err_none;
    float q_delta[4];
    // A non-finite delta must not enter q_orientation, which accumulates over frames and would
    // never recover.
    if (dvs_gyro_rotation(s, s->t_prev_start, s->t_frame_start, q_delta) && FiniteQuat(q_delta))
    {
        memcpy(s->q_delta, q_delta, sizeof(q_delta));
        float q[4];
        dvs_quat_multiply(q, s->q_delta, s->q_orientation);
        memcpy(s->q_orientation, q, sizeof(q));
        switch (s->smoothing_method)
        {
        case 0:
            dvs_fir_smooth_orientation(s);
            dvs_apply_correction(s, s->q_orientation);
            break;
        case 1:
            dvs_quat_lowpass_filter(s);
            dvs_apply_correction(s, s->q_orientation);
            break;
        case 2:
            dvs_spring_smooth_orientation(s);
            break;
        case 3: {
            dvs_quat_multiply(q, s->q_delta, s->q_leaky);
            // Shrinking the vector part and normalising again pulls q_leaky towards identity, so
            // old rotation fades. The weight comes from the previous frame's budget.
            for (int i = 0; i < 3; ++i)
                q[i] *= s->leak_weight;
            const float norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            if (norm > dvs_eps)
                for (float &v : q)
                    v /= norm;
            memcpy(s->q_leaky, q, sizeof(q));
            dvs_kalman_smooth_orientation(s);
            dvs_apply_correction(s, s->q_leaky);
            dvs_adapt_kalman_noise(s);
            // The budget runs last because it tests the correction just built and may rebuild it.
            dvs_estimate_rotation_budget(s);
            break;
        }
        default:
            break;
        }
    }
    // Advanced even when no rotation was found, so the next window starts at this frame and does
    // not reach back over the gap.
    s->t_prev_start = s->t_frame_start;
    s->t_prev_end = s->t_frame_end;
    return ka_err_none;
}

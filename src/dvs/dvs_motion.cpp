// The main path: which motion vectors describe the camera's own motion, and the translation, scale, skew and
// rotation they measure. The smoothing stages that turn the measurement into the correction are in
// dvs_correction.cpp.
#include "dvs/dvs_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace
{
constexpr float kPi = static_cast<float>(M_PI);
constexpr uint8_t kNoBin = 9;
constexpr float kUnknown = 1000.0f;

float Ramp(uint32_t v, uint32_t lo, uint32_t hi)
{
    if (v >= hi)
        return 1.0f;
    if (v > lo && hi > lo)
        return static_cast<float>(v - lo) / static_cast<float>(hi - lo);
    return 0.0f;
}

uint8_t DirectionBin(float dx, float dy)
{
    if (std::fabs(dx) < dvs_eps)
        return dy > 0 ? 2 : 6;
    if (std::fabs(dy) < dvs_eps)
        return dx > 0 ? 0 : 4;
    float a = std::atan(dy / dx);
    if (dx <= -dvs_eps)
        a += kPi;
    else if (dy <= -dvs_eps)
        a += 2 * kPi;
    if (a > 15 * kPi / 8 || a <= kPi / 8)
        return 0;
    for (uint8_t k = 1; k <= 7; ++k)
        if (a > (2 * k - 1) * kPi / 8 && a <= (2 * k + 1) * kPi / 8)
            return k;
    return 0;
}

float Coverage(int32_t u, const ka_dvs_state *s, float floor)
{
    if (u >= static_cast<int32_t>(s->nonuni_hi))
        return floor;
    if (u <= static_cast<int32_t>(s->nonuni_lo))
        return 100.0f;
    return 100.0f + static_cast<float>(u - static_cast<int32_t>(s->nonuni_lo)) /
                        static_cast<float>(s->nonuni_hi - s->nonuni_lo) * (floor - 100.0f);
}

// The largest bins whose share first exceeds the coverage.
void SelectBins(const int32_t hist[9], uint32_t vector_count, float coverage, bool selected[9])
{
    int32_t counts[9];
    memcpy(counts, hist, sizeof(counts));
    float share = 0.0f;
    for (int n = 0; n < 9 && share <= coverage / 100.0f; ++n)
    {
        int best = -1;
        for (int b = 0; b < 9; ++b)
            if (counts[b] >= 0 && (best < 0 || counts[b] > counts[best]))
                best = b;
        if (best < 0)
            break;
        share += static_cast<float>(counts[best]) / static_cast<float>(vector_count);
        counts[best] = -1;
        selected[best] = true;
    }
}

uint32_t BandCount(const ka_dvs_state *s, bool rows)
{
    return std::min(rows ? s->row_bands : s->column_bands, dvs_max_bands);
}

void FitFromBands(const ka_dvs_state *s, const dvs_band *bands, uint32_t count, bool dy, dvs_skew_fit *fit)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < count;)
    {
        float v = dy ? bands[i].mean_dy : bands[i].mean_dx, p = bands[i].centre;
        uint32_t c = bands[i].count;
        ++i;
        while (c <= s->band_min_vectors && i < count)
        {
            const uint32_t bc = bands[i].count;
            if (c + bc > 0)
            {
                const float bv = dy ? bands[i].mean_dy : bands[i].mean_dx;
                const float total = static_cast<float>(c + bc);
                v = (v * static_cast<float>(c) + bv * static_cast<float>(bc)) / total;
                p = (p * static_cast<float>(c) + bands[i].centre * static_cast<float>(bc)) / total;
                c += bc;
            }
            ++i;
        }
        fit->value[n] = v;
        fit->position[n] = p;
        fit->weight[n] = c;
        ++n;
    }
    if (n >= 3 && fit->weight[n - 1] >= 1 && fit->weight[n - 1] <= s->band_min_vectors)
    {
        const float a = static_cast<float>(fit->weight[n - 2]), b = static_cast<float>(fit->weight[n - 1]);
        fit->value[n - 2] = (fit->value[n - 2] * a + fit->value[n - 1] * b) / (a + b);
        fit->position[n - 2] = (fit->position[n - 2] * a + fit->position[n - 1] * b) / (a + b);
        fit->weight[n - 2] += fit->weight[n - 1];
        --n;
        fit->value[n] = 100.0f;
        fit->position[n] = 100.0f;
        fit->weight[n] = 0;
    }
    fit->count = n;
}

// Averages of the known band signs on each side of the centre; false when one side has none.
bool HalfSigns(const dvs_band *bands, uint32_t count, bool dy, float *half_sum, float *half_diff)
{
    float pos = 0, neg = 0;
    int np = 0, nn = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t sign = dy ? bands[i].sign_dy : bands[i].sign_dx;
        if (sign == 2)
            continue;
        if (bands[i].centre >= 0)
        {
            pos += static_cast<float>(sign);
            ++np;
        }
        else
        {
            neg += static_cast<float>(sign);
            ++nn;
        }
    }
    *half_sum = *half_diff = kUnknown;
    if (np == 0 || nn == 0)
        return false;
    pos /= static_cast<float>(np);
    neg /= static_cast<float>(nn);
    *half_sum = (pos + neg) / 2;
    *half_diff = (pos - neg) / 2;
    return true;
}

bool BandsKnown(const dvs_motion &m)
{
    for (int i = 0; i < 4; ++i)
        if (m.half_sum[i] == kUnknown || m.half_diff[i] == kUnknown)
            return false;
    return true;
}

void BandStatistics(ka_dvs_state *s)
{
    dvs_motion &m = s->motion;
    const dvs_mesh &mesh = s->mesh;
    const float dead = static_cast<float>(s->min_motion_px) / s->half_diagonal;
    for (int axis = 0; axis < 2; ++axis)
    {
        const bool rows = axis == 0;
        dvs_band *bands = rows ? m.row_band : m.column_band;
        const uint32_t count = BandCount(s, rows);
        const float top = rows ? mesh.grid_y[0] : mesh.grid_x[0];
        const float h = -2.0f * top / static_cast<float>(std::max(count, 1u));
        for (uint32_t k = 0; k < m.accepted_count && h > 0; ++k)
        {
            const ka_dvs_motion_vector &v = s->vectors[m.accepted[k]];
            const float pos = rows ? v.y_a : v.x_a;
            if (!(pos >= top) || !(pos < -top))
                continue;
            // The band whose bounds top + i*h <= pos < top + (i+1)*h hold the position (the bounds rise with i, so
            // the quotient's guess is moved to them); rounding at the bottom can leave it in none.
            const auto bound = [&](uint32_t k) { return top + static_cast<float>(k) * h; };
            uint32_t i = std::min(static_cast<uint32_t>((pos - top) / h), count - 1);
            while (i > 0 && pos < bound(i))
                --i;
            while (i < count && !(pos < bound(i + 1)))
                ++i;
            if (i == count || !(bound(i) <= pos))
                continue;
            bands[i].sum_dx += v.x_b - v.x_a;
            bands[i].sum_dy += v.y_b - v.y_a;
            ++bands[i].count;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            dvs_band &b = bands[i];
            if (b.count > 0)
            {
                b.mean_dx = b.sum_dx / static_cast<float>(b.count);
                b.mean_dy = b.sum_dy / static_cast<float>(b.count);
                b.sign_dx = dvs_sign_dead_zone(b.mean_dx, dead);
                b.sign_dy = dvs_sign_dead_zone(b.mean_dy, dead);
            }
            b.centre = top + static_cast<float>(i) * h + h / 2;
        }
    }
}

void BandConfidence(ka_dvs_state *s)
{
    dvs_motion &m = s->motion;
    const uint32_t nr = BandCount(s, true), nc = BandCount(s, false);
    int32_t rows[dvs_max_bands], cols[dvs_max_bands];
    int32_t tr = 0, tc = 0;
    for (uint32_t i = 0; i < nr; ++i)
        tr += rows[i] = static_cast<int32_t>(m.row_band[i].count);
    for (uint32_t i = 0; i < nc; ++i)
        tc += cols[i] = static_cast<int32_t>(m.column_band[i].count);
    m.spread_confidence =
        ((1 - dvs_histogram_nonuniformity(rows, tr, nr)) + (1 - dvs_histogram_nonuniformity(cols, tc, nc))) / 2;
    HalfSigns(m.row_band, nr, false, &m.half_sum[0], &m.half_diff[0]);
    HalfSigns(m.row_band, nr, true, &m.half_sum[1], &m.half_diff[1]);
    HalfSigns(m.column_band, nc, false, &m.half_sum[2], &m.half_diff[2]);
    HalfSigns(m.column_band, nc, true, &m.half_sum[3], &m.half_diff[3]);
    if (BandsKnown(m) && m.spread_confidence > 0.3f)
    {
        m.roll_free_score = 1 - std::fabs(m.half_diff[3] * m.half_diff[0]);
        m.zoom_free_score = 1 - std::fabs(m.half_diff[2] * m.half_diff[1]);
    }
    else
        m.roll_free_score = m.zoom_free_score = 1.0f;
}

// Translation, skew and scale of the frame by least squares; false when the fit has no unique solution.
bool LeastSquaresModel(ka_dvs_state *s, float p[5])
{
    const dvs_motion &m = s->motion;
    const uint32_t nv = std::min(m.accepted_count, s->lsq_max_vectors);
    const uint32_t rows = 2 * nv;
    if (nv == 0 || s->lsq_matrix == nullptr)
        return false;
    const float f = s->focal_length, fp = s->focal_length_prev;
    float *a = s->lsq_matrix, *b = s->lsq_vector_a;
    for (uint32_t k = 0; k < nv; ++k)
    {
        const ka_dvs_motion_vector &v = s->vectors[m.accepted[k]];
        float *r0 = a + 10 * k, *r1 = r0 + 5;
        const float row0[5] = {f * fp, 0, -fp * v.x_b, f * v.y_a, 0};
        const float row1[5] = {0, f * fp, -fp * v.y_b, 0, f * v.y_a};
        memcpy(r0, row0, sizeof(row0));
        memcpy(r1, row1, sizeof(row1));
        b[2 * k] = -f * v.x_a;
        b[2 * k + 1] = 0.0f;
    }
    if (dvs_least_squares_solve(a, rows, 5, b, s->lsq_square, s->lsq_vector_b, p) != ka_err_none)
        return false;
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(p[i]))
            return false;
    // A zero or negative scale is no camera motion.
    return p[2] > dvs_eps;
}

void MotionStatus(ka_dvs_state *s)
{
    dvs_motion &m = s->motion;
    const float tx = m.translation_x, ty = m.translation_y;
    m.translation_norm = std::hypot(tx, ty);
    m.consistency_x = m.consistency_y = -1.0f;
    s->motion_status = -2.0f;
    s->translation_share = 1.0f;
    const float m0 = static_cast<float>(s->min_motion_px) / s->half_diagonal;
    if (std::fabs(tx) < m0 && std::fabs(ty) < m0 && std::fabs(s->scale_estimate - 1) < 0.0001f)
        return;
    if (!BandsKnown(m))
        return;
    s->translation_share = m.mean_magnitude <= dvs_eps ? 1.0f : std::min(1.0f, m.translation_norm / m.mean_magnitude);
    const float hx = std::fabs(m.half_sum[0] + m.half_sum[2]) * s->translation_share / 2;
    const float hy = std::fabs(m.half_sum[1] + m.half_sum[3]) * s->translation_share / 2;
    if (std::fabs(tx) < m0)
        s->motion_status = m.consistency_y = hy;
    else if (std::fabs(ty) < m0)
        s->motion_status = m.consistency_x = hx;
    else
    {
        m.consistency_x = hx;
        m.consistency_y = hy;
        s->motion_status = (hx + hy) / 2;
    }
}

void SkewUpdate(ka_dvs_state *s, dvs_skew_fit *fit, float translation, float consistency)
{
    const float target = s->rs_row_time * translation;
    if (target == 0.0f)
    {
        fit->skew = fit->skew_step = 0.0f;
        return;
    }
    if (s->motion_status < 0 || consistency == -1.0f)
    {
        fit->skew = fit->intercept_sum = fit->skew_step = fit->intercept = 0.0f;
        return;
    }
    const dvs_motion &m = s->motion;
    const float w = s->motion_status * m.spread_confidence * m.zoom_free_score * m.roll_free_score;
    const float r = target + dvs_soft_limit(w * (fit->skew - target), 0.01f, 4);
    fit->skew_step = r - (fit->skew - fit->skew_step);
    fit->skew = r * s->rs_gain_pct / 100.0f;
}

void SyncSkews(ka_dvs_state *s)
{
    s->rs_skew_x = s->motion.skew_fit_x.skew;
    s->rs_skew_y = s->motion.skew_fit_y.skew;
}

bool LineFitMode(uint32_t mode)
{
    return mode == 1 || mode == 4 || mode == 100;
}

// Rotation ω of a few matched points by the small-angle model; false when the sample is degenerate.
bool SampleRotation(const ka_dvs_state *s, const uint32_t *idx, uint32_t n, float omega[3])
{
    const float f = s->focal_length, fp = s->focal_length_prev;
    float a[60 * 3], b[60];
    for (uint32_t k = 0; k < n; ++k)
    {
        const ka_dvs_motion_vector &v = s->vectors[idx[k]];
        const float r0[3] = {-v.x_b * v.y_a, v.x_a * v.x_b + f * fp, -v.y_a * f};
        const float r1[3] = {-f * fp - v.y_a * v.y_b, v.x_a * v.y_b, v.x_a * f};
        memcpy(a + 6 * k, r0, sizeof(r0));
        memcpy(a + 6 * k + 3, r1, sizeof(r1));
        b[2 * k] = v.x_b * fp - v.x_a * f;
        b[2 * k + 1] = v.y_b * fp - v.y_a * f;
    }
    float ata[9], inv[9], atb[3] = {0, 0, 0};
    dvs_mat_gram(ata, a, 2 * n, 3);
    if (dvs_sym3_inverse(inv, ata) != ka_err_none)
        return false;
    for (uint32_t r = 0; r < 2 * n; ++r)
        for (int c = 0; c < 3; ++c)
            atb[c] += a[3 * r + c] * b[r];
    for (int i = 0; i < 3; ++i)
        omega[i] = inv[3 * i] * atb[0] + inv[3 * i + 1] * atb[1] + inv[3 * i + 2] * atb[2];
    return std::isfinite(omega[0]) && std::isfinite(omega[1]) && std::isfinite(omega[2]);
}

void SetRotation(ka_dvs_state *s, const float w[3])
{
    const float r[9] = {1, -w[2], w[1], w[2], 1, -w[0], -w[1], w[0], 1};
    memcpy(s->motion.rotation_small, r, sizeof(r));
    dvs_rotvec_to_quat(s->q_delta, w);
    float q[4];
    dvs_quat_multiply(q, s->q_delta, s->q_orientation);
    memcpy(s->q_orientation, q, sizeof(q));
}
} // namespace

// Skew and translation of a fit block by a straight line through its entries, weighted by the confidence c.
void dvs_line_fit(dvs_skew_fit *fit, float c)
{
    float n = 0, sv = 0, sp = 0, spv = 0, spp = 0;
    for (uint32_t i = 0; i < fit->count; ++i)
    {
        if (fit->weight[i] == 0)
            continue;
        n += 1;
        sv += fit->value[i];
        sp += fit->position[i];
        spv += fit->position[i] * fit->value[i];
        spp += fit->position[i] * fit->position[i];
    }
    if (n == 0)
        return; // no entry measures anything: the block keeps its values
    const float den = sp * sp - n * spp;
    const float slope = std::fabs(den) <= dvs_eps ? 0.0f : (sv * sp - n * spv) / den;
    const float intercept = (sv - slope * sp) / n;
    fit->skew_step = slope * c;
    fit->intercept = intercept * c;
    fit->skew += slope * (c * c);
    fit->intercept_sum += intercept * (c * c);
}

void dvs_reset_bands(ka_dvs_state *s)
{
    dvs_motion &m = s->motion;
    for (dvs_band *bands : {m.row_band, m.column_band})
        for (uint32_t i = 0; i < dvs_max_bands; ++i)
            bands[i] = {0, 0, 100.0f, 100.0f, 0, 2, 2, 100.0f};
    for (dvs_skew_fit *fit : {&m.skew_fit_x, &m.skew_fit_y})
    {
        fit->count = 0;
        for (uint32_t i = 0; i < 2 * dvs_max_bands; ++i)
        {
            fit->value[i] = fit->position[i] = 100.0f;
            fit->weight[i] = 0;
        }
    }
    for (int i = 0; i < 4; ++i)
        m.half_sum[i] = m.half_diff[i] = kUnknown;
}

void dvs_translation_reset(ka_dvs_state *s)
{
    dvs_motion &m = s->motion;
    dvs_reset_bands(s);
    m.consistency_x = m.consistency_y = -1.0f;
    m.translation_x = m.translation_y = 0.0f;
    s->scale_estimate = 1.0f;
    m.translation_norm = m.mean_magnitude = 0.0f;
    m.skew_fit_x.skew = m.skew_fit_x.intercept_sum = 0.0f;
    m.skew_fit_y.skew = m.skew_fit_y.intercept_sum = 0.0f;
    SyncSkews(s);
}

void dvs_classify_vectors(ka_dvs_state *s)
{
    dvs_motion &m = s->motion;
    const uint32_t n = s->vector_count;
    const float m0 = std::max(static_cast<float>(s->min_motion_px) / s->half_diagonal, 1.1920929e-7f);
    const float m1 = static_cast<float>(s->max_motion_px) / s->half_diagonal;
    const float step = (m1 - m0) / 8;
    memset(m.dir_hist, 0, sizeof(m.dir_hist));
    memset(m.mag_hist, 0, sizeof(m.mag_hist));
    memset(m.dir_selected, 0, sizeof(m.dir_selected));
    memset(m.mag_selected, 0, sizeof(m.mag_selected));
    float max_weight = 0.0f;
    m.static_count = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        ka_dvs_motion_vector &v = s->vectors[i];
        const bool finite = std::isfinite(v.x_a) && std::isfinite(v.y_a) && std::isfinite(v.x_b) &&
                            std::isfinite(v.y_b) && std::isfinite(v.weight);
        m.rejected[i] = 0;
        m.dir_bin[i] = m.mag_bin[i] = kNoBin;
        if (!finite)
        {
            // A broken feature match measures nothing.
            m.rejected[i] = 1;
            m.magnitude[i] = 0.0f;
            continue;
        }
        max_weight = std::max(max_weight, v.weight);
        const float dx = v.x_b - v.x_a, dy = v.y_b - v.y_a;
        const float mag = std::hypot(dx, dy);
        m.magnitude[i] = mag;
        m.dir_bin[i] = mag < m0 ? 8 : DirectionBin(dx, dy);
        ++m.dir_hist[m.dir_bin[i]];
        if (mag < m0)
        {
            m.mag_bin[i] = 8;
            v.x_b = v.x_a;
            v.y_b = v.y_a;
            m.static_list[m.static_count++] = i;
        }
        else if (mag <= m1)
        {
            uint8_t bin = 7;
            for (uint8_t k = 1; k <= 7; ++k)
                if (mag < m0 + static_cast<float>(k) * step)
                {
                    bin = k - 1;
                    break;
                }
            m.mag_bin[i] = bin;
        }
        else
            m.rejected[i] = 1;
        if (m.mag_bin[i] != kNoBin)
            ++m.mag_hist[m.mag_bin[i]];
    }
    const float weight_floor = max_weight * static_cast<float>(s->weight_floor_pct) / 100.0f;

    float cover_dir = s->coverage_floor_dir, cover_mag = s->coverage_floor_mag;
    if (n > 0)
    {
        m.dir_nonuni = static_cast<int32_t>(100 * dvs_histogram_nonuniformity(m.dir_hist, static_cast<int32_t>(n), 9));
        m.mag_nonuni = static_cast<int32_t>(100 * dvs_histogram_nonuniformity(m.mag_hist, static_cast<int32_t>(n), 9));
        cover_dir = Coverage(m.dir_nonuni, s, s->coverage_floor_dir);
        cover_mag = Coverage(m.mag_nonuni, s, s->coverage_floor_mag);
    }

    // Static scene: still points spread over the frame, in three of the last five frames.
    const float wx = std::fabs(s->mesh.grid_x[0]), wy = std::fabs(s->mesh.grid_y[0]);
    float x0 = wx, x1 = -wx, y0 = wy, y1 = -wy;
    for (uint32_t k = 0; k < m.static_count; ++k)
    {
        const ka_dvs_motion_vector &v = s->vectors[m.static_list[k]];
        x0 = std::min(x0, v.x_a);
        x1 = std::max(x1, v.x_a);
        y0 = std::min(y0, v.y_a);
        y1 = std::max(y1, v.y_a);
    }
    const bool spans = x1 - x0 >= s->static_coverage * 2 * wx || y1 - y0 >= s->static_coverage * 2 * wy;
    const bool many_static =
        m.dir_hist[8] > static_cast<int32_t>(s->min_vectors) || m.mag_hist[8] > static_cast<int32_t>(s->min_vectors);
    if (s->frame_count > m.static_vote_frame)
    {
        m.static_votes[s->static_vote_index % 5] = spans && many_static ? 1 : 0;
        s->static_vote_index = (s->static_vote_index + 1) % 5;
        m.static_vote_frame = s->frame_count;
    }
    uint32_t votes = 0;
    for (uint8_t v : m.static_votes)
        votes += v;
    m.static_scene = votes > 2 ? 1 : 0;

    if (m.static_scene == 1 && many_static)
    {
        m.dir_selected[8] = m.mag_selected[8] = true;
        if (s->stream_mode != 100)
            dvs_translation_reset(s);
    }
    else if (n > 0)
    {
        SelectBins(m.dir_hist, n, cover_dir, m.dir_selected);
        SelectBins(m.mag_hist, n, cover_mag, m.mag_selected);
    }

    m.accepted_count = 0;
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const bool ok = m.rejected[i] == 0 && m.dir_bin[i] != kNoBin && m.mag_bin[i] != kNoBin &&
                        m.dir_selected[m.dir_bin[i]] && m.mag_selected[m.mag_bin[i]] &&
                        s->vectors[i].weight > weight_floor;
        if (!ok)
        {
            m.rejected[i] = 1;
            continue;
        }
        m.accepted[m.accepted_count++] = i;
        sum += m.magnitude[i];
    }
    m.mean_magnitude = m.accepted_count > s->min_vectors ? sum / static_cast<float>(m.accepted_count) : 0.0f;
}

void dvs_estimate_translation(ka_dvs_state *s)
{
    dvs_motion &m = s->motion;
    const float d = s->translation_decay, tx = m.translation_x, ty = m.translation_y, sc = s->scale_estimate;
    const bool line_fit = LineFitMode(s->stream_mode);
    float p[5] = {0, 0, 1, 0, 1};
    const bool enough = m.accepted_count >= s->min_vectors && m.accepted_count > 0;
    // A frame whose model has no unique solution measures no more than one with too few vectors.
    const bool model = enough && (line_fit || LeastSquaresModel(s, p));
    if (!model)
    {
        m.translation_x = d * tx;
        m.translation_y = d * ty;
        s->scale_estimate = (sc - 1) * d + 1;
        m.translation_norm = std::hypot(m.translation_x, m.translation_y);
        s->motion_status = s->motion_status_prev;
        m.skew_fit_x.skew_step = m.skew_fit_y.skew_step = 0.0f;
        m.skew_fit_x.intercept = d * tx;
        m.skew_fit_y.intercept = d * ty;
        const float r = s->rs_row_time;
        m.skew_fit_y.skew = r * d * ty * s->rs_gain_pct / 100.0f;
        m.skew_fit_x.skew = r * d * tx * s->rs_gain_pct / 100.0f;
        SyncSkews(s);
        return;
    }
    m.translation_x = m.translation_y = 0.0f;
    s->scale_estimate = 1.0f;
    dvs_reset_bands(s);
    BandStatistics(s);
    FitFromBands(s, m.row_band, BandCount(s, true), false, &m.skew_fit_x);
    FitFromBands(s, m.row_band, BandCount(s, true), true, &m.skew_fit_y);
    BandConfidence(s);
    const float c = Ramp(m.accepted_count, s->min_vectors, s->full_vectors);
    if (line_fit)
    {
        dvs_line_fit(&m.skew_fit_x, c);
        dvs_line_fit(&m.skew_fit_y, c);
    }
    else
    {
        m.skew_fit_x.skew_step = p[3] * c;
        m.skew_fit_x.intercept = p[0] * c;
        s->scale_estimate = 1 + (p[2] - 1) * c;
        m.skew_fit_y.skew_step = (p[4] - 1) * c;
        m.skew_fit_y.intercept = p[1] * c;
        for (dvs_skew_fit *fit : {&m.skew_fit_x, &m.skew_fit_y})
        {
            fit->skew += fit->skew_step;
            fit->intercept_sum += fit->intercept;
        }
    }
    m.translation_x = (1 - c) * d * tx + m.skew_fit_x.intercept;
    m.translation_y = (1 - c) * d * ty + m.skew_fit_y.intercept;
    s->scale_estimate += (1 - c) * ((sc - 1) * d);
    MotionStatus(s);
    SkewUpdate(s, &m.skew_fit_x, m.translation_x, m.consistency_x);
    SkewUpdate(s, &m.skew_fit_y, m.translation_y, m.consistency_y);
    SyncSkews(s);
}

namespace
{
// The rotation search scores its hypotheses eight at a time, one per lane, over the accepted list in order: each
// lane keeps its own error sum in the order a lone hypothesis would, so every score is that hypothesis's score to
// the bit; the lanes only let independent sums and divisions overlap. On a processor with 256-bit lanes the eight
// run in one register (the same operations, none fused), elsewhere in two halves.
typedef float dvs_v8f __attribute__((vector_size(32)));
typedef int32_t dvs_v8i __attribute__((vector_size(32)));
typedef double dvs_v4d __attribute__((vector_size(32)));
constexpr uint32_t kLanes = 8;
// How often a batch checks whether any of its hypotheses can still win.
constexpr uint32_t kCheckEvery = 128;
// The quick score of a hypothesis sums its terms at every 32nd accepted point.
constexpr uint32_t kQuickStride = 32;

// ORVEX_NO_CLONES: the race-detector build, whose run-time is not up yet when clone resolvers run at load.
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__)) && !defined(ORVEX_NO_CLONES)
#define DVS_WIDE_LANES __attribute__((target_clones("avx2", "default")))
#else
#define DVS_WIDE_LANES
#endif

struct HypothesisBatch
{
    uint32_t count = 0;
    float h[9][kLanes] = {};   // element j of homography row-major, lane by lane
    double quick[kLanes] = {}; // the quick sums of the lanes, for a full score (none for the quick one)
    double sum[kLanes] = {};
    uint32_t mapped[kLanes] = {};
    bool beaten = false; // every lane's error already exceeds the limit
};

// The sums of the batch over the accepted points 0, stride, 2 stride, ... in order. The error is a mean over the
// points that map, and mapping fewer points or adding more non-negative terms never lowers it below sum / accepted
// count; once that bound exceeds the limit (the best error so far) for every lane, none of them can be chosen and
// scoring stops. A full score (stride 1) knows more of the sum than it has added: the quick sum's terms are the
// same terms, added in the same order, so the quick sum less the part of it already passed is terms still to
// come, and the bound adds it (by the same margin as the quick bound's, for the roundings).
DVS_WIDE_LANES void ScoreBatch(const dvs_point *pa, const dvs_point *pb, uint32_t n, uint32_t stride, float limit,
                               HypothesisBatch *b)
{
    dvs_v8f h[9];
    for (int j = 0; j < 9; ++j)
        memcpy(&h[j], b->h[j], sizeof(h[j]));
    const dvs_v8f eps = {dvs_eps, dvs_eps, dvs_eps, dvs_eps, dvs_eps, dvs_eps, dvs_eps, dvs_eps};
    dvs_v4d lo = {0, 0, 0, 0}, hi = {0, 0, 0, 0};
    dvs_v4d quick_lo = {0, 0, 0, 0}, quick_hi = {0, 0, 0, 0}; // the quick sum's part passed
    dvs_v8i mapped = {0, 0, 0, 0, 0, 0, 0, 0};
    const double count = static_cast<double>(n);
    auto lane_sum = [&](uint32_t l) { return l < 4 ? lo[l] : hi[l - 4]; };
    auto lane_bound = [&](uint32_t l) {
        if (stride != 1)
            return lane_sum(l) / count;
        const double to_come = b->quick[l] - (l < 4 ? quick_lo[l] : quick_hi[l - 4]);
        return (lane_sum(l) + to_come) * (1.0 - 0x1p-30) / count;
    };
    auto add = [&](uint32_t k, bool quick_term) __attribute__((always_inline))
    {
        const float ax = pa[k].x, ay = pa[k].y, bx = pb[k].x, by = pb[k].y;
        const dvs_v8f d = h[6] * ax + h[7] * ay + h[8];
        const dvs_v8i ok = (d >= eps) | (d <= -eps);
        const dvs_v8f ex = (h[0] * ax + h[1] * ay + h[2]) / d - bx;
        const dvs_v8f ey = (h[3] * ax + h[4] * ay + h[5]) / d - by;
        const dvs_v8f t = reinterpret_cast<dvs_v8f>(reinterpret_cast<dvs_v8i>(ex * ex + ey * ey) & ok);
        const dvs_v4d tlo = {t[0], t[1], t[2], t[3]}, thi = {t[4], t[5], t[6], t[7]};
        lo += tlo;
        hi += thi;
        mapped -= ok;
        if (quick_term)
        {
            quick_lo += tlo;
            quick_hi += thi;
        }
    };
    b->beaten = false;
    const uint32_t step = kCheckEvery * stride;
    for (uint32_t k0 = 0; k0 < n && !b->beaten; k0 += step)
    {
        const uint32_t k1 = std::min(n, k0 + step);
        // Points k0, k0 + stride, ... in runs that each start at a term of the quick sum.
        for (uint32_t k = k0; k < k1;)
        {
            const uint32_t run_end = stride == 1 ? std::min(k1, k + kQuickStride) : k + stride;
            add(k, true);
            for (k += stride; k < run_end; k += stride)
                add(k, false);
        }
        b->beaten = true;
        for (uint32_t l = 0; l < b->count && b->beaten; ++l)
            if (!(static_cast<float>(lane_bound(l)) > limit))
                b->beaten = false;
    }
    for (uint32_t l = 0; l < kLanes; ++l)
    {
        b->sum[l] = lane_sum(l);
        b->mapped[l] = static_cast<uint32_t>(mapped[l]);
    }
}

// The chosen hypothesis: the smallest error, the last drawn of equal ones; draw -1 for none (the zero rotation),
// with the error a hypothesis must not exceed to be taken.
struct SearchBest
{
    float error = 1000.0f;
    int64_t draw = -1;
    float w[3] = {0, 0, 0};

    void Offer(float e, int64_t d, const float *rotation)
    {
        if (e < error || (e == error && d > draw))
        {
            error = e;
            draw = d;
            memcpy(w, rotation, sizeof(w));
        }
    }
};

// A lower bound of a hypothesis's error from its quick score. The quick sum adds a part of the terms the full sum
// adds; in exact arithmetic it is no larger, and the factor keeps it so through the roundings of either sum (each
// below 2^-53 relative per term, at most 5,000 terms).
float QuickBound(double quick, uint32_t n)
{
    return static_cast<float>(quick * (1.0 - 0x1p-30) / static_cast<double>(n));
}

void LoadBatch(const dvs_hypothesis *hyp, const uint32_t *which, uint32_t count, HypothesisBatch *b)
{
    b->count = count;
    for (uint32_t l = 0; l < kLanes; ++l)
    {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const float *h = l < count ? hyp[which[l]].h : identity;
        for (int j = 0; j < 9; ++j)
            b->h[j][l] = h[j];
        b->quick[l] = l < count ? hyp[which[l]].quick : 0.0;
    }
}

// The quick scores of the hypotheses [first, last).
void QuickScores(const dvs_motion &m, dvs_hypothesis *hyp, uint32_t first, uint32_t last)
{
    HypothesisBatch batch;
    for (uint32_t i = first; i < last; i += kLanes)
    {
        uint32_t which[kLanes];
        const uint32_t count = std::min(kLanes, last - i);
        for (uint32_t l = 0; l < count; ++l)
            which[l] = i + l;
        LoadBatch(hyp, which, count, &batch);
        ScoreBatch(m.point_a, m.point_b, m.accepted_count, kQuickStride, INFINITY, &batch);
        for (uint32_t l = 0; l < count; ++l)
            hyp[i + l].quick = batch.sum[l];
    }
}

// Full scores best-first: the batches of eight at positions share, share + shares, ... of the order, each taken
// while its first hypothesis's bound does not exceed the best error so far. Any share of the work gives the same
// choice once the shares' choices are merged: a hypothesis left out could not have been taken.
// The smallest error any share of a search has found so far. A hypothesis whose error is certainly above it (each
// bound below is exceeded strictly) cannot be chosen whichever share holds it, so every share may stop scoring it:
// the choice stays the one a single share makes, while the shares skip the work the best found elsewhere rules out.
class SharedBound
{
  public:
    float Load() const
    {
        return m_error.load(std::memory_order_relaxed);
    }
    void Lower(float e)
    {
        float seen = m_error.load(std::memory_order_relaxed);
        while (e < seen && !m_error.compare_exchange_weak(seen, e, std::memory_order_relaxed))
        {
        }
    }

  private:
    std::atomic<float> m_error{INFINITY};
};

// shared: the bound of the search's other shares (null for a search of one share).
void FullScores(const dvs_motion &m, const dvs_hypothesis *hyp, const uint32_t *order, uint32_t count, uint32_t share,
                uint32_t shares, SearchBest *best, SharedBound *shared = nullptr)
{
    HypothesisBatch batch;
    const uint32_t n = m.accepted_count;
    auto limit = [&] { return shared != nullptr ? std::min(best->error, shared->Load()) : best->error; };
    for (uint32_t first = share * kLanes; first < count; first += shares * kLanes)
    {
        const float bound = limit();
        if (QuickBound(hyp[order[first]].quick, n) > bound)
            break; // the order is by quick score: no later hypothesis can be taken either
        uint32_t lanes = 0;
        while (lanes < kLanes && first + lanes < count && !(QuickBound(hyp[order[first + lanes]].quick, n) > bound))
            ++lanes;
        LoadBatch(hyp, order + first, lanes, &batch);
        ScoreBatch(m.point_a, m.point_b, n, 1, bound, &batch);
        if (batch.beaten)
            continue;
        for (uint32_t l = 0; l < lanes; ++l)
        {
            const float e = batch.mapped[l] > 0 ? static_cast<float>(batch.sum[l] / batch.mapped[l]) : 0.0f;
            const dvs_hypothesis &h = hyp[order[first + l]];
            best->Offer(e, h.draw, h.w);
        }
        if (shared != nullptr)
            shared->Lower(best->error);
    }
}

constexpr uint32_t kMaxSearchThreads = 64;
} // namespace

// The rotation search's threads, made once and woken for each search: Run(parts, work) runs work(part) for part
// 0 .. parts - 1, the calling thread taking part 0 and any part no kept thread is there for (one that did not
// start), and returns when every part is done. What a part computes does not depend on the thread that runs it.
struct dvs_search_workers
{
    explicit dvs_search_workers(uint32_t helpers)
    {
        for (uint32_t i = 0; i < helpers; ++i)
        {
            try
            {
                m_threads.emplace_back([this, i] { Serve(i + 1); });
            }
            catch (...)
            {
                break;
            }
        }
    }

    ~dvs_search_workers()
    {
        {
            std::lock_guard<std::mutex> held(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    dvs_search_workers(const dvs_search_workers &) = delete;
    dvs_search_workers &operator=(const dvs_search_workers &) = delete;

    // The threads asked for when made; the number running may be smaller.
    uint32_t asked = 0;

    template <class Work> void Run(uint32_t parts, const Work &work)
    {
        const uint32_t kept = static_cast<uint32_t>(m_threads.size());
        const uint32_t served = std::min(parts > 0 ? parts - 1 : 0, kept); // parts 1 .. served go to the threads
        Job job{&work, [](const void *w, uint32_t part) { (*static_cast<const Work *>(w))(part); }};
        {
            std::lock_guard<std::mutex> held(m_lock);
            m_job = job;
            m_served = served;
            m_pending = served;
            ++m_generation;
        }
        if (served > 0)
            m_wake.notify_all();
        work(0);
        for (uint32_t p = served + 1; p < parts; ++p)
            work(p);
        std::unique_lock<std::mutex> held(m_lock);
        m_done.wait(held, [this] { return m_pending == 0; });
        m_job = Job{};
    }

  private:
    struct Job
    {
        const void *work = nullptr;
        void (*call)(const void *, uint32_t) = nullptr;
    };

    // Thread for part `part` of every search that has that many parts.
    void Serve(uint32_t part)
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> held(m_lock);
        for (;;)
        {
            m_wake.wait(held, [&] { return m_stop || m_generation != seen; });
            if (m_stop)
                return;
            seen = m_generation;
            if (part > m_served)
                continue;
            const Job job = m_job;
            held.unlock();
            job.call(job.work, part);
            held.lock();
            if (--m_pending == 0)
                m_done.notify_one();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    Job m_job;
    uint64_t m_generation = 0;
    uint32_t m_served = 0;
    uint32_t m_pending = 0;
    bool m_stop = false;
};

void dvs_free_search_workers(ka_dvs_state *s)
{
    delete s->search_workers;
    s->search_workers = nullptr;
}

namespace
{
// The state's kept threads for a search on `threads` threads, made (again) when that number changes; null without
// memory for them (the calling thread then runs every part).
dvs_search_workers *SearchWorkers(ka_dvs_state *s, uint32_t threads)
{
    if (s->search_workers != nullptr && s->search_workers->asked == threads)
        return s->search_workers;
    dvs_free_search_workers(s);
    s->search_workers = new (std::nothrow) dvs_search_workers(threads - 1);
    if (s->search_workers != nullptr)
        s->search_workers->asked = threads;
    return s->search_workers;
}

template <class Work> void OnThreads(dvs_search_workers *workers, uint32_t parts, const Work &work)
{
    if (workers != nullptr)
    {
        workers->Run(parts, work);
        return;
    }
    for (uint32_t p = 0; p < parts; ++p)
        work(p);
}
} // namespace

void dvs_estimate_rotation(ka_dvs_state *s)
{
    dvs_motion &m = s->motion;
    const float zero[3] = {0, 0, 0};
    if (s->motion_status == -1.0f)
    {
        SetRotation(s, zero);
        return;
    }
    float rd[3];
    for (int i = 0; i < 3; ++i)
        rd[i] = s->rotation_decay * s->rotation_vector[i];
    if (m.accepted_count == 0 || m.accepted_count < s->ransac_min_vectors)
    {
        memcpy(s->rotation_vector, rd, sizeof(rd));
        SetRotation(s, rd);
        return;
    }
    const float f = s->focal_length, fp = s->focal_length_prev;
    const uint32_t sample = std::clamp(s->ransac_sample_size, 1u, 30u);
    uint32_t idx[30];
    for (uint32_t k = 0; k < m.accepted_count; ++k)
    {
        const ka_dvs_motion_vector &v = s->vectors[m.accepted[k]];
        m.point_a[k] = {v.x_a, v.y_a};
        m.point_b[k] = {v.x_b, v.y_b};
    }
    // The choice is the smallest error, the last drawn of equal ones, whatever order the hypotheses are scored in.
    // The draws do not depend on the scores, so a chunk is drawn and solved first; each hypothesis gets a quick
    // score on every 32nd point, and the full scores go best quick score first, so that the best error falls early
    // and the bound it sets ends most scores after a few points or before they start.
    const uint32_t threads = std::clamp(s->search_threads, 1u, kMaxSearchThreads);
    SearchBest best;
    for (uint32_t first = 0; first < s->ransac_iterations; first += dvs_search_chunk)
    {
        const uint32_t draws = std::min(dvs_search_chunk, s->ransac_iterations - first);
        uint32_t count = 0;
        for (uint32_t i = 0; i < draws; ++i)
        {
            for (uint32_t k = 0; k < sample; ++k)
            {
                s->ransac_seed = s->ransac_seed * 1103515245u + 12345u;
                idx[k] = m.accepted[s->ransac_seed % m.accepted_count];
            }
            dvs_hypothesis &hyp = m.hypotheses[count];
            if (!SampleRotation(s, idx, sample, hyp.w))
                continue;
            float q[4];
            dvs_rotvec_to_quat(q, hyp.w);
            dvs_quat_to_matrix(hyp.h, q);
            const float rows[3] = {f, f, 1}, cols[3] = {1 / fp, 1 / fp, 1};
            dvs_mat3_scale_rows(hyp.h, rows);
            dvs_mat3_scale_columns(hyp.h, cols);
            hyp.draw = first + i;
            m.search_order[count] = count;
            ++count;
        }
        if (count == 0)
            continue;
        const uint32_t parts = std::min(threads, (count + kLanes - 1) / kLanes);
        if (parts <= 1)
            QuickScores(m, m.hypotheses, 0, count);
        else
        {
            const uint32_t per = ((count + parts - 1) / parts + kLanes - 1) / kLanes * kLanes;
            OnThreads(SearchWorkers(s, threads), parts, [&](uint32_t p) {
                QuickScores(m, m.hypotheses, std::min(count, p * per), std::min(count, (p + 1) * per));
            });
        }
        const dvs_hypothesis *hyp = m.hypotheses;
        std::sort(m.search_order, m.search_order + count, [hyp](uint32_t a, uint32_t b) {
            return hyp[a].quick < hyp[b].quick || (hyp[a].quick == hyp[b].quick && a < b);
        });
        if (parts <= 1)
            FullScores(m, hyp, m.search_order, count, 0, 1, &best);
        else
        {
            SearchBest local[kMaxSearchThreads];
            for (uint32_t p = 0; p < parts; ++p)
                local[p] = best;
            SharedBound shared;
            shared.Lower(best.error);
            OnThreads(SearchWorkers(s, threads), parts,
                      [&](uint32_t p) { FullScores(m, hyp, m.search_order, count, p, parts, &local[p], &shared); });
            for (uint32_t p = 0; p < parts; ++p)
                best.Offer(local[p].error, local[p].draw, local[p].w);
        }
    }
    const float c = Ramp(m.accepted_count, s->ransac_min_vectors, s->ransac_full_vectors);
    for (int i = 0; i < 3; ++i)
        s->rotation_vector[i] = (1 - c) * rd[i] + c * best.w[i];
    SetRotation(s, best.w);
}

void dvs_test_motion(ka_dvs_state *s)
{
    const float fs = static_cast<float>(std::max(s->frame_rate, 1));
    const float n = static_cast<float>(s->frame_count - 1);
    const float v = std::sin(2 * kPi * n / fs) * 50 / s->half_diagonal;
    dvs_reset_bands(s);
    for (float *mat : {s->translation_matrix, s->rotation_matrix})
        for (int i = 0; i < 9; ++i)
            mat[i] = i % 4 == 0 ? 1.0f : 0.0f;
    const uint32_t period = 4u * static_cast<uint32_t>(fs);
    if ((s->frame_count - 1) % period >= 2u * static_cast<uint32_t>(fs))
        s->translation_matrix[5] = v;
    else
        s->translation_matrix[2] = v;
}

bool dvs_use_case_runs(uint32_t use_case)
{
    switch (use_case)
    {
    case 2:
    case 3:
    case 4:
    case 6:
    case 10:
    case 100:
    case 110:
    case 200:
    case 210:
    case 300:
        return true;
    default:
        return false;
    }
}

bool dvs_frame_start(ka_dvs_state *s, uint16_t key)
{
    if (s->tuning_record != nullptr && s->sensor_half_diagonal > dvs_eps)
        s->focal_length = s->lens_focal_length / s->sensor_half_diagonal;
    dvs_lens_grid_update(&s->mesh, s->lens, key);
    dvs_clamp_roi_center(s, &s->mesh.roi_center);
    if (!dvs_use_case_runs(s->use_case))
        return false;
    s->result_ready = 1;
    return true;
}

ka_err dvs_execute_main(ka_dvs_state *s, uint16_t key)
{
    dvs_motion &m = s->motion;
    if (!dvs_frame_start(s, key))
        return ka_err_none;
    s->motion_status = -2.0f;
    dvs_classify_vectors(s);

    const uint32_t mode = s->stream_mode;
    if (s->frame_count <= s->warmup_frames && mode != 100)
        dvs_translation_reset(s);
    if (s->new_status && s->status_valid > 0)
    {
        const ka_dvs_status_sample &newest =
            s->rings.status_samples[(s->status_head + dvs_ring_slots - 1) % dvs_ring_slots];
        if (newest.state <= 2 && mode != 100)
            dvs_translation_reset(s);
    }
    else if (!s->new_status && s->status_valid > 0 && s->motion_status_prev == -1.0f && mode != 100)
        dvs_translation_reset(s);

    dvs_estimate_translation(s);
    const float sx = m.skew_fit_x.skew_step, sy = m.skew_fit_y.skew_step;
    const bool deskew = s->motion_status > -1.0f;
    if (deskew)
    {
        for (uint32_t i = 0; i < s->vector_count; ++i)
        {
            ka_dvs_motion_vector &v = s->vectors[i];
            v.x_a += v.y_a * sx;
            v.y_a += v.y_a * sy;
        }
        dvs_classify_vectors(s);
    }
    dvs_update_trust(s);

    switch (mode)
    {
    case 1:
    case 2:
        dvs_smooth_translation(s);
        break;
    case 3:
        dvs_estimate_rotation(s);
        dvs_smooth_rotation(s);
        break;
    case 4:
    case 5:
    case 100: {
        const float t = s->motion_trust / 100.0f;
        float k = (s->scale_estimate - 1) * t + 1;
        if (!std::isfinite(k) || std::fabs(k) < dvs_eps)
            k = 1.0f;
        for (uint32_t i = 0; i < s->vector_count; ++i)
        {
            ka_dvs_motion_vector &v = s->vectors[i];
            v.x_a = (v.x_a + t * m.translation_x) / k;
            v.y_a = (v.y_a + t * m.translation_y) / k;
        }
        dvs_estimate_rotation(s);
        dvs_smooth_rotation(s);
        dvs_smooth_translation(s);
        for (uint32_t i = 0; i < s->vector_count; ++i)
        {
            ka_dvs_motion_vector &v = s->vectors[i];
            v.x_a = k * v.x_a - t * m.translation_x;
            v.y_a = k * v.y_a - t * m.translation_y;
        }
        break;
    }
    case 200:
        dvs_test_motion(s);
        break;
    default:
        // The frame ends here: nothing of it is composed or carried into the next one.
        return ka_err_argument;
    }
    if (deskew)
    {
        const float d = 1 + sy;
        for (uint32_t i = 0; i < s->vector_count && std::fabs(d) >= dvs_eps; ++i)
        {
            ka_dvs_motion_vector &v = s->vectors[i];
            const float y = v.y_a;
            v.y_a = y / d;
            v.x_a = v.x_a - y * sx / d;
        }
    }
    dvs_periodic_reset(s);
    dvs_compose_output(s);
    if (mode != 200)
        dvs_strength_blend(s);
    s->motion_status_prev = s->motion_status;
    if (key != 0)
        s->focal_length_prev = s->focal_length;
    return ka_err_none;
}

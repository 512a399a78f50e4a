// The four ways of smoothing the camera orientation: FIR, Butterworth low-pass, spring-damper and Kalman.
#include "dvs/dvs_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
float Norm4(const float q[4])
{
    return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

// Normalised copy of c into out; false (out untouched) when c is too short or not finite to be a direction.
bool Normalised(float out[4], const float c[4])
{
    const float n = Norm4(c);
    if (!(n > dvs_eps) || !std::isfinite(n))
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = c[i] / n;
    return true;
}
} // namespace

void dvs_fir_smooth_orientation(ka_dvs_state *s)
{
    const uint32_t filled = std::min(s->frame_count, 8u);
    // The newest weight first, back to the oldest filled slot.
    float sum = 0.0f;
    for (uint32_t t = 8; t-- > 8 - filled;)
        sum += s->fir_weights[t];
    const uint32_t slot = (s->fir_pos / 4) % 8;
    memcpy(s->fir_ring[slot], s->q_orientation, sizeof(s->q_orientation));
    const float *ring = &s->fir_ring[0][0];
    float c[4];
    for (uint32_t j = 0; j < 4; ++j)
    {
        c[j] = 0.0f;
        for (uint32_t t = 0; t < 8; ++t)
            c[j] += ring[(s->fir_pos + j + 4 + 4 * t) % 32] * s->fir_weights[t];
        if (std::fabs(sum) > dvs_eps)
            c[j] /= sum;
    }
    s->fir_pos = (s->fir_pos + 4) % 32;
    if (!Normalised(s->q_smoothed, c))
        memcpy(s->q_smoothed, s->q_orientation, sizeof(s->q_smoothed));
}

void dvs_quat_lowpass_filter(ka_dvs_state *s)
{
    if (s->lowpass_rate != static_cast<uint32_t>(s->frame_rate))
    {
        dvs_quat_lowpass_mark_rate(s);
        if (s->lowpass_rate != 0)
            dvs_quat_lowpass_design(s);
    }
    if (s->lowpass_mode == -1)
    {
        const float id[4] = {0, 0, 0, 1};
        memcpy(s->q_smoothed, id, sizeof(id));
        return;
    }
    if (s->lowpass_mode == 1)
    {
        float m = 0.0f;
        for (int a = 0; a < 3; ++a)
        {
            const float v = s->q_delta[a] / 7.0f;
            s->motion_sum[a] += v - s->motion_ring[a][s->motion_pos];
            s->motion_ring[a][s->motion_pos] = v;
            m = std::max(m, std::fabs(s->motion_sum[a]));
        }
        s->motion_pos = (s->motion_pos + 1) % 7;
        float t = 0.0f;
        if (m >= s->motion_hi)
            t = 1.0f;
        else if (m > s->motion_lo)
            t = (m - s->motion_lo) / (s->motion_hi - s->motion_lo);
        dvs_butterworth_design((1 - t) * s->cutoff_hz + t * s->cutoff_max_hz, static_cast<float>(s->frame_rate),
                               &s->lowpass.c);
    }
    const dvs_biquad &c = s->lowpass.c;
    float y[4];
    for (int i = 0; i < 4; ++i)
    {
        const float w = s->q_orientation[i] - c.a1 * s->lowpass.w1[i] - c.a2 * s->lowpass.w2[i];
        y[i] = c.b0 * w + c.b1 * s->lowpass.w1[i] + c.b2 * s->lowpass.w2[i];
        s->lowpass.w2[i] = s->lowpass.w1[i];
        s->lowpass.w1[i] = w;
    }
    // A filter output of no length has no direction: the orientation passes unsmoothed.
    if (!Normalised(s->q_smoothed, y))
        memcpy(s->q_smoothed, s->q_orientation, sizeof(s->q_smoothed));
}

void dvs_spring_smooth_orientation(ka_dvs_state *s)
{
    const float c = s->spring_stiffness, k = s->spring_damping;
    const float *d = s->q_delta;
    if (s->spring_first)
    {
        s->spring_first = 0;
        dvs_quat_conjugate(s->spring_v, d);
        memcpy(s->spring_prev, d, sizeof(s->spring_prev));
        const float id[4] = {0, 0, 0, 1};
        memcpy(s->q_correction, id, sizeof(id));
        memcpy(s->q_smoothed, s->q_orientation, sizeof(s->q_smoothed));
        return;
    }
    float n[4];
    for (int i = 0; i < 4; ++i)
    {
        s->spring_v[i] = s->spring_v[i] - c * s->spring_e[i] - k * s->spring_v[i] - (d[i] - s->spring_prev[i]);
        n[i] = s->spring_e[i] + s->spring_v[i];
    }
    if (!(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) > dvs_eps) || !Normalised(n, n))
    {
        n[0] = n[1] = n[2] = 0.0f;
        n[3] = 1.0f;
    }
    memcpy(s->spring_prev, d, sizeof(s->spring_prev));
    dvs_quat_conjugate(s->q_correction, n);
    dvs_estimate_rotation_budget(s);
    memcpy(s->spring_e, n, sizeof(n));
    dvs_quat_soft_limit(s->spring_e, s->limit_angle, 4);
    dvs_quat_multiply(s->q_smoothed, n, s->q_orientation);
}

void dvs_kalman_smooth_orientation(ka_dvs_state *s)
{
    float out[4];
    for (int i = 0; i < 4; ++i)
    {
        const float z = s->q_leaky[i];
        s->kf_z[i] = z;
        if (s->kf_updates == 0)
        {
            s->kf_h_inv[i] = std::fabs(s->kf_h[i]) >= dvs_eps ? 1.0f / s->kf_h[i] : 1.0f;
            s->kf_x[i] = s->kf_h_inv[i] * z;
            s->kf_p[i] = s->kf_r[i] * s->kf_h_inv[i] * s->kf_h_inv[i];
        }
        else
        {
            int32_t e = static_cast<int32_t>(s->kf_r_exp[i]);
            do
            {
                s->kf_r[i] = std::ldexp(1.0f, e);
                --e;
                const float x = s->kf_f[i] * s->kf_x[i] + s->kf_b[i] * s->kf_u[i];
                const float p = s->kf_f[i] * s->kf_p[i] * s->kf_f[i] + s->kf_q[i];
                const float den = p * s->kf_h[i] * s->kf_h_inv[i] + s->kf_r[i];
                const float gain = std::fabs(den) >= dvs_eps ? p * s->kf_h_inv[i] / den : 0.0f;
                s->kf_x[i] = x + gain * (z - s->kf_h[i] * x);
                s->kf_p[i] = p - gain * s->kf_h[i] * p;
            } while (std::fabs(s->kf_x[i] - z) * 100 > 5 && e > 5);
        }
        out[i] = s->kf_x[i];
    }
    if (!Normalised(s->q_smoothed, out))
        memcpy(s->q_smoothed, s->q_leaky, sizeof(s->q_smoothed));
    ++s->kf_updates;
}

void dvs_adapt_kalman_noise(ka_dvs_state *s)
{
    for (int i = 0; i < 4; ++i)
        s->kf_hist[i][s->kf_hist_pos % 4] = s->q_leaky[i];
    s->kf_hist_pos = (s->kf_hist_pos + 1) % 4;
    float sum[4];
    for (int i = 0; i < 4; ++i)
        sum[i] = s->kf_hist[i][0] + s->kf_hist[i][1] + s->kf_hist[i][2] + s->kf_hist[i][3];
    const float w = sum[3] * 0.25f;
    // A history whose w components cancel (or an empty one) measures no angle: the ratios to a zero w would
    // carry only the signs of the other sums, doubling or halving the noise on them.
    if (!(std::fabs(w) >= dvs_eps))
        return;
    for (int i = 0; i < 4; ++i)
    {
        const float a = i < 3 ? 2 * std::atan(sum[i] / w) : 2 * std::atan(1.0f);
        if (s->kf_noise_angle > a && s->kf_q[i] >= 2 * s->kf_q_min[i])
            s->kf_q[i] = std::floor(s->kf_q[i] / 2);
        else if (a > s->kf_noise_angle && s->kf_q[i] <= s->kf_q_max[i] / 2)
            s->kf_q[i] = 2 * s->kf_q[i];
    }
}

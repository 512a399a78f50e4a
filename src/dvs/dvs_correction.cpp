// The main path's second half: how much of the measured motion is shake, the room the envelope leaves, the
// smoothing of translation, scale and rotation, and the correction handed to the warp.
#include "dvs/dvs_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Fills a row-major identity: i % 4 is 0 only at indices 0, 4 and 8, the diagonal.
void Identity3(float m[9])
{
    for (int i = 0; i < 9; ++i)
        m[i] = i % 4 == 0 ? 1.0f : 0.0f;
}

int32_t HalfOf(float size)
{
    return static_cast<int32_t>(size / 2 + 0.5f);
}

// Truncation that saturates: a skew measured from wild matches must not overflow the window arithmetic.
int32_t Trunc(float v)
{
    // The negated test also catches NaN, which ends up at -10000000. Casting NaN or a value
    // outside the int32_t range would be undefined behaviour.
    if (!(v > -1e7f))
        return -10000000;
    return v < 1e7f ? static_cast<int32_t>(v) : 10000000;
}
} // namespace

// Sets motion_trust, on a scale of 0 to 100, and the rotation limit that goes with it, then
// refreshes the translation limits that depend on the trust.
void dvs_update_trust(ka_dvs_state *s)
{
    const dvs_motion &m = s->motion;
    if (s->stream_mode == 3)
    {
        // Mode 3 corrects rotation alone, so it takes the full angle and no trust. It returns
        // before dvs_translation_limits, which leaves the shift and zoom limits as they were.
        s->rotation_limit = s->limit_angle;
        s->motion_trust = 0.0f;
        return;
    }
    if (s->stream_mode == 1 || s->stream_mode == 2)
        s->motion_trust = 100.0f;
    else
    {
        // A status of exactly -1 keeps the trust and rotation limit of the last frame. A status
        // below -1 leaves u at 0, so the trust drifts towards motion_trust_min.
        const float st = s->motion_status;
        float u = 0.0f;
        if (st > -1.0f)
        {
            // The first matching case wins. A roll_free_score of 0.8 with a zoom_free_score of 0.3
            // gives v = 0.7, whatever the consistency values are.
            float v = st;
            if (m.roll_free_score < 0.4f)
                v = m.roll_free_score;
            else if (m.zoom_free_score < 0.4f)
                v = 1 - m.zoom_free_score;
            else if (m.consistency_x > 0.9f)
                v = m.consistency_x;
            else if (m.consistency_y > 0.9f)
                v = m.consistency_y;
            u = v * m.spread_confidence;
        }
        if (st != -1.0f)
        {
            const float target =
                s->motion_trust_min + (s->motion_trust_max - s->motion_trust_min) * std::clamp(u, 0.0f, 1.0f);
            // Moves a tenth of the way to the target per frame, so one odd measurement cannot jerk
            // the correction: trust 50 with target 100 becomes 55.
            s->motion_trust = 0.9f * s->motion_trust + 0.1f * target;
            // The rotation limit falls as the trust rises. At trust 55 and a limit_angle of 10
            // degrees the goal is 4.5 degrees, approached with the same one-tenth step.
            const float limit = s->limit_angle * std::clamp(1 - s->motion_trust / 100.0f, 0.0f, 1.0f);
            s->rotation_limit = 0.9f * s->rotation_limit + 0.1f * limit;
        }
    }
    dvs_translation_limits(s);
}

// Finds the output window relative to the input centre, widens it by the rolling-shutter skew, and
// splits the room left around it between shift and zoom.
void dvs_translation_limits(ka_dvs_state *s)
{
    const dvs_mesh &mesh = s->mesh;
    const float zoom = mesh.zoom_ratio > dvs_eps ? mesh.zoom_ratio : 1.0f;
    const int32_t in_w = s->in_width, in_h = static_cast<int32_t>(s->in_height);
    const float ow = static_cast<float>(s->out_width), oh = static_cast<float>(s->out_height);
    int32_t t, b, l, r;
    switch (mesh.roi_mode)
    {
    case ka_dvs_roi_none: {
        const int32_t hh = HalfOf(oh / zoom), hw = HalfOf(ow / zoom);
        // Edges are inclusive, hence the -1. With out_height 1080 and zoom 2, hh is 270 and the
        // rows run from -270 to 269, which is 540 rows.
        t = -hh, b = hh - 1, l = -hw, r = hw - 1;
        break;
    }
    case ka_dvs_roi_rectangle:
        // Moves the rectangle from a corner origin to the frame centre, the origin the other cases
        // use.
        t = mesh.roi_rect.top - in_h / 2, b = mesh.roi_rect.bottom - in_h / 2;
        l = mesh.roi_rect.left - in_w / 2, r = mesh.roi_rect.right - in_w / 2;
        break;
    case ka_dvs_roi_center: {
        const int32_t h = static_cast<int32_t>(oh / zoom + 0.5f), w = static_cast<int32_t>(ow / zoom + 0.5f);
        t = mesh.roi_center_clamped.y - in_h / 2 - HalfOf(oh / zoom), b = t + h - 1;
        l = mesh.roi_center_clamped.x - in_w / 2 - HalfOf(ow / zoom), r = l + w - 1;
        break;
    }
    default:
        t = -HalfOf(oh), b = t + static_cast<int32_t>(s->out_height) - 1;
        l = -HalfOf(ow), r = l + static_cast<int32_t>(s->out_width) - 1;
        break;
    }
    const float sx = s->rs_skew_x, sy = s->rs_skew_y;
    const float ft = static_cast<float>(t), fb = static_cast<float>(b);
    // The skew moves each row sideways in proportion to its height, so the extreme columns lie on
    // the top or bottom row. Which one depends on the sign of sx, so both are tried.
    const int32_t L = Trunc(std::min(ft * sx + l, fb * sx + l));
    const int32_t R = Trunc(std::max(ft * sx + r, fb * sx + r));
    const int32_t T = Trunc((1 + sy) * ft), B = Trunc((1 + sy) * fb);
    const int32_t cxp = in_w / 2 - s->margin_x / 2, cyp = in_h / 2 - s->margin_y / 2;
    // The narrower side decides the room. With in_w 2000, margin_x 40, L -900 and R 899, cxp is
    // 980 and both sides leave 80 pixels, from which half the distortion margin is taken.
    const float hx = static_cast<float>(std::max(0, std::min(cxp + L, cxp - R - 1))) - s->distortion_margin_x / 2;
    const float hy = static_cast<float>(std::max(0, std::min(cyp + T, cyp - B - 1))) - s->distortion_margin_y / 2;
    const float tp = s->motion_trust / 100.0f, ux = s->envelope_use_x / 100.0f, uy = s->envelope_use_y / 100.0f;
    // Trust 50 and envelope_use_x 80 turn 80 pixels of room into 0.5 * 0.8 * 80 = 32 pixels of
    // shift. The clamp at 0 covers a distortion margin larger than the room.
    s->max_shift_x = std::max(0.0f, tp * ux * hx);
    s->max_shift_y = std::max(0.0f, tp * uy * hy);
    const float wx = static_cast<float>(R - L + 1), wy = static_cast<float>(B - T + 1);
    // The share of the envelope not given to shift is left to zoom. Continuing those numbers, dx
    // is 2 * 0.2 * 0.5 * 80 + 1800 = 1816, so zx is about 0.991.
    const float dx = 2 * (1 - ux) * tp * hx + wx, dy = 2 * (1 - uy) * tp * hy + wy;
    const float zx = std::fabs(dx) >= dvs_eps ? wx / dx : 1.0f, zy = std::fabs(dy) >= dvs_eps ? wy / dy : 1.0f;
    // The larger ratio is the stricter one, so the axis with less room decides.
    s->zoom_out_limit = std::max(zx, zy);
}

// Turns the measured shift and scale into translation_matrix. It needs the trust and limits from
// dvs_update_trust, and it carries the accumulated scale and spring state from frame to frame.
void dvs_smooth_translation(ka_dvs_state *s)
{
    const dvs_motion &m = s->motion;
    const float tp = s->motion_trust / 100.0f;
    s->shift_x = tp * m.translation_x;
    s->shift_y = tp * m.translation_y;
    // Trust blends the scale towards 1: an estimate of 1.1 at trust 50 counts as 1.05.
    const float q = (s->scale_estimate - 1) * tp + 1;
    // The accumulated scale only takes real zoom factors.
    const bool q_ok = std::isfinite(q) && q > dvs_eps;
    float &acc = s->scale_output;
    // A cutoff of -1 switches the low-pass off, and the whole accumulated scale becomes the
    // correction.
    if (s->zoom_cutoff_hz == -1.0f)
    {
        if (q_ok)
            acc *= q;
        s->scale_correction = acc;
    }
    else
    {
        // The coefficients depend on the frame rate, so they are rebuilt only when its integer
        // part changes.
        if (s->lowpass_rate != static_cast<uint32_t>(s->frame_rate))
        {
            s->lowpass_rate = static_cast<uint32_t>(s->frame_rate);
            dvs_scale_lowpass_setup(s);
        }
        if (q_ok)
            acc *= q;
        const dvs_biquad &c = s->scale_lowpass;
        // Direct form II biquad: w is the internal state, and scale_w1 and scale_w2 are its values
        // one and two frames back. They must shift after y is computed.
        const float w = acc - c.a1 * s->scale_w1 - c.a2 * s->scale_w2;
        const float y = c.b0 * w + c.b1 * s->scale_w1 + c.b2 * s->scale_w2;
        s->scale_w2 = s->scale_w1;
        s->scale_w1 = w;
        float corr = std::fabs(y) >= dvs_eps ? acc / y : 1.0f;
        // Only a correction below 1 is limited, as a distance from 1: 0.95 against a limit of
        // 0.991 passes -0.05 and -0.009.
        if (corr < 1)
            corr = 1 + dvs_soft_limit(corr - 1, s->zoom_out_limit - 1, 4);
        s->scale_correction = corr;
    }

    float *shift[2] = {&s->shift_x, &s->shift_y};
    const float limits[2] = {s->max_shift_x, s->max_shift_y};
    for (int a = 0; a < 2; ++a)
    {
        dvs_spring_axis &sp = s->trans_spring[a];
        float meas = *shift[a];
        // The limits are in pixels, while the spring works in units of the half diagonal.
        const float L = limits[a] / s->half_diagonal;
        // The spring pulls the position back to zero, the damping brakes it, and the change in the
        // measured shift since the last frame drives it.
        sp.velocity = sp.velocity - sp.stiffness * sp.position - sp.damping * sp.velocity - (meas - sp.prev_shift);
        float next = sp.position + sp.velocity;
        if (sp.ratio > dvs_eps)
        {
            next = dvs_soft_limit(next, L, 4);
            if (std::fabs(sp.position + sp.velocity) > L)
            {
                // On overshoot the velocity becomes the step really taken, so the excess does not
                // carry into the next frame. Storing 0 as the previous shift makes the next
                // difference start from zero.
                sp.velocity = next - sp.position;
                meas = 0.0f;
            }
        }
        sp.position = next;
        sp.prev_shift = meas;
        *shift[a] = -sp.position;
    }
    const float t[9] = {1, 0, s->shift_x, 0, 1, s->shift_y, 0, 0, s->scale_correction};
    memcpy(s->translation_matrix, t, sizeof(t));
}

// q_correction keeps the full gap between the orientation and its smoothed version. Only the copy
// that becomes rotation_matrix is limited.
void dvs_smooth_rotation(ka_dvs_state *s)
{
    dvs_quat_lowpass_filter(s);
    float conj[4], q[4];
    dvs_quat_conjugate(conj, s->q_smoothed);
    dvs_quat_multiply(q, s->q_orientation, conj);
    memcpy(s->q_correction, q, sizeof(q));
    dvs_quat_soft_limit(q, s->rotation_limit, 0);
    dvs_quat_to_matrix(s->rotation_matrix, q);
}

// A lowpass_rate of 30 and a period of 2.5 give 75 frames. NaN or a huge product gives 0, which
// the callers read as no reset.
int64_t dvs_reset_period_frames(const ka_dvs_state *s)
{
    const double n = std::trunc(static_cast<double>(s->lowpass_rate) * s->reset_period);
    return std::fabs(n) < 1e18 ? static_cast<int64_t>(std::fabs(n)) : 0;
}

void dvs_periodic_reset(ka_dvs_state *s)
{
    if (s->stream_mode != 100)
        return;
    // A period shorter than a frame never resets.
    const int64_t n = dvs_reset_period_frames(s);
    if (n == 0 || s->frame_count % n != 0)
        return;
    // The matrices were already built for this frame, so they are set to identity along with the
    // state. Otherwise the old correction would still reach dvs_compose_output.
    dvs_reset_mode_100(s);
    Identity3(s->translation_matrix);
    Identity3(s->rotation_matrix);
}

void dvs_compose_output(ka_dvs_state *s)
{
    float m[9];
    if (s->stream_mode == 1 || s->stream_mode == 2)
        memcpy(m, s->translation_matrix, sizeof(m));
    else if (s->stream_mode == 3)
        memcpy(m, s->rotation_matrix, sizeof(m));
    else
        dvs_mat3_multiply(m, s->rotation_matrix, s->translation_matrix);
    // The matrices are built in focal-normalised units, so the focal length is applied once, after
    // the product.
    dvs_mat3_focal_conjugate(m, s->focal_length);
    memcpy(s->output_matrix, m, sizeof(m));
}

// Multiplies three factors for spread, brightness and gain. A factor of 0 turns the correction
// off, and values between the thresholds ramp linearly.
float dvs_strength_weight(const ka_dvs_state *s)
{
    const float sc = s->motion.spread_confidence;
    float a = 0.0f;
    if (sc >= s->spread_hi)
        a = 1.0f;
    else if (sc > s->spread_lo)
        a = (sc - s->spread_lo) / (s->spread_hi - s->spread_lo);
    float b = 1.0f;
    const float br = s->brightness;
    // A brightness of 0 or less leaves the factor at 1 instead of counting as darkness.
    if (br > 0 && br < s->brightness_hi)
        b = br <= s->brightness_lo ? 0.0f : (br - s->brightness_lo) / (s->brightness_hi - s->brightness_lo);
    float g = 1.0f;
    uint32_t count;
    memcpy(&count, s->exposure_block + 60, 4);
    count = std::min(count, 3u); // the gains end where the count begins
    if (count > 0)
    {
        float p = 1.0f;
        for (uint32_t i = 0; i < count; ++i)
        {
            float gain;
            // The gains are read 8 bytes apart, at offsets 32, 40 and 48. memcpy avoids any
            // alignment demand on the byte block.
            memcpy(&gain, s->exposure_block + 32 + 8 * i, 4);
            p *= gain;
        }
        if (p >= 1.0f)
        {
            // With gain_lo 4 and gain_hi 16, a total gain of 7 gives 1 - 3 / 12 = 0.75.
            if (p >= s->gain_hi)
                g = 0.0f;
            else if (p > s->gain_lo)
                g = 1 - (p - s->gain_lo) / (s->gain_hi - s->gain_lo);
        }
    }
    const float w = a * b * g;
    // Equal thresholds or bad input can yield a non-finite weight, and the correction then stays
    // at full strength.
    return std::isfinite(w) ? w : 1.0f;
}

// Fades the finished matrix towards identity, so it must run after dvs_compose_output. At weight
// 0.25 an off-diagonal entry of 0.02 becomes 0.005.
void dvs_strength_blend(ka_dvs_state *s)
{
    const float w = dvs_strength_weight(s);
    for (int i = 0; i < 9; ++i)
        s->output_matrix[i] = w * s->output_matrix[i] + (1 - w) * (i % 4 == 0 ? 1.0f : 0.0f);
}

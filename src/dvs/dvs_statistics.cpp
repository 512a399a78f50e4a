// Per-frame intake: frame times, exposure, motion vectors and the three sensor-sample rings.
#include "dvs/dvs_state.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint64_t kGyroLead = 500000; // a gyroscope sample this close before the frame still covers it

bool GyroStreamMode(uint32_t mode)
{
    return mode == 6 || mode == 110 || mode == 210;
}

ka_err TimeCheck(ka_dvs_state *s, const ka_dvs_sample_block *samples)
{
    const uint64_t t0 = s->t_frame_start, t1 = s->t_frame_end;
    if (t0 != 0 || t1 != 0)
    {
        if (s->t_prev_start == 0 && s->t_prev_end == 0)
        {
            if (s->lowpass_rate == 0)
                return ka_err_argument;
            const uint64_t period = 1000000ull / s->lowpass_rate;
            s->t_prev_start = t0 <= period ? 1 : t0 - period;
            s->t_prev_end = t1 <= period ? 1 : t1 - period;
        }
        if (s->t_prev_end > t0 && t0 > t1)
            return ka_err_corrupted;
        if (t1 - t0 > t0 - s->t_prev_start)
            return ka_err_corrupted;
        const uint64_t interval = t0 - s->t_prev_start;
        if (std::fabs(1.0 - static_cast<double>(s->lowpass_rate) * static_cast<double>(interval) / 1e6) > 0.5)
            return ka_err_corrupted;
        if (!(std::fabs(s->rs_readout_ratio) >= dvs_eps))
            return ka_err_argument;
        const double readout = static_cast<double>(t1 - t0) / static_cast<double>(interval) / s->rs_readout_ratio;
        if (!(std::fabs(1.0 - readout) <= 0.5))
            return ka_err_corrupted;
    }
    if (samples->gyro_samples == nullptr)
        return ka_err_none;
    if (t0 == 0 && samples->gyro_count > 0 && samples->gyro_samples[0].timestamp == 0)
        return ka_err_none;
    if (samples->gyro_count == 0)
        return ka_err_corrupted;
    for (uint32_t i = 0; i < samples->gyro_count; ++i)
    {
        const uint64_t t = samples->gyro_samples[i].timestamp;
        if (t > s->t_prev_end && t < t1 && (t >= t0 || t0 - t < kGyroLead))
            return ka_err_none;
    }
    return ka_err_corrupted;
}

// Stores the samples newer than the newest one kept; returns whether any was stored.
template <typename Sample>
bool RingIntake(Sample *ring, uint32_t *head, uint32_t *valid, const Sample *in, uint32_t count, bool gyro)
{
    bool stored = false;
    for (uint32_t i = 0; in != nullptr && i < count; ++i)
    {
        if (*valid > 0 && !(in[i].timestamp > ring[(*head - 1) % dvs_ring_slots].timestamp))
            continue;
        if constexpr (requires { in[i].rate; })
            if (gyro && !(std::isfinite(in[i].rate[0]) && std::isfinite(in[i].rate[1]) && std::isfinite(in[i].rate[2])))
                continue;
        ++*head;
        ++*valid;
        ring[(*head - 1) % dvs_ring_slots] = in[i];
        stored = true;
    }
    if (*valid > dvs_ring_slots)
        *valid = dvs_ring_slots;
    return stored;
}
} // namespace

ka_err ka_dvs_set_statistics(ka_dvs_state *s, const ka_dvs_motion_vectors *vectors, const ka_dvs_exposure *exposure,
                             const double *doubles, const ka_dvs_sample_block *samples, uint64_t t_start,
                             uint64_t t_end)
{
    if (s == nullptr)
        return ka_err_argument;
    memset(s->exposure_block, 0, sizeof(s->exposure_block));
    s->brightness = 0.0f;
    if (exposure != nullptr)
    {
        s->brightness = exposure->brightness;
        if (exposure->results != nullptr && exposure->results->exposure != nullptr)
            memcpy(s->exposure_block, exposure->results->exposure, sizeof(s->exposure_block));
    }
    if (doubles != nullptr)
        memcpy(s->doubles, doubles, sizeof(s->doubles));
    s->t_frame_start = t_start;
    s->t_frame_end = t_end;

    ka_err times = ka_err_none;
    if (samples != nullptr)
    {
        times = TimeCheck(s, samples);
        if (times == ka_err_none)
        {
            s->new_status = s->new_gyro = 0;
            s->new_status = RingIntake(s->rings.status_samples, &s->status_head, &s->status_valid,
                                       samples->status_samples, samples->status_count, false);
            RingIntake(s->rings.aux_samples, &s->aux_head, &s->aux_valid, samples->aux_samples, samples->aux_count,
                       false);
            s->new_gyro = RingIntake(s->rings.gyro_samples, &s->gyro_head, &s->gyro_valid, samples->gyro_samples,
                                     samples->gyro_count, true);
        }
        else
        {
            s->t_prev_start = s->t_frame_start;
            s->t_prev_end = s->t_frame_end;
        }
    }
    if (GyroStreamMode(s->stream_mode))
        return times;

    if (vectors == nullptr || vectors->count > ka_dvs_max_vectors)
        return ka_err_argument;
    const size_t bytes = static_cast<size_t>(vectors->count) * sizeof(ka_dvs_motion_vector);
    if (vectors->vectors != nullptr)
        memcpy(s->vectors, vectors->vectors, bytes);
    else
        memset(s->vectors, 0, bytes);
    s->vector_count = static_cast<uint32_t>(vectors->count);
    return ka_err_none;
}

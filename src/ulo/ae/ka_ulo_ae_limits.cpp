// Adaptation of the exposure program's parameter sets to the frame: manual limits and times, frame lengths,
// manual gains and sensitivities, and times and gains moved onto values the sensor realises.
#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/sensor/ka_ulo_sensor.h"

#include <algorithm>
#include <cmath>

namespace
{
// An exposure index past the end of the list uses the first descriptor, so one sensor entry can
// serve every exposure. Null comes back only for a null or empty list, and callers test for that.
const ka_ulo_ae_sensor_descriptor *SensorOf(uint32_t num_sensors, const ka_ulo_ae_sensor_descriptor *sensors,
                                            uint32_t i)
{
    if (sensors == nullptr || num_sensors == 0)
        return nullptr;
    return &sensors[i < num_sensors ? i : 0];
}

// There is no count to check against here: a non-null table must hold an entry for each exposure.
// Without a table the step is 0.
uint32_t StepOf(const uint32_t *time_steps, uint32_t i)
{
    return time_steps != nullptr ? time_steps[i] : 0;
}

// Time of the whole lines and pixels nearest below t; t itself when the sensor cannot convert it.
uint32_t Realise(const uint8_t *limits, const ka_ulo_ae_sensor_descriptor *sensor, uint32_t t, uint16_t *coarse_out,
                 uint16_t *fine_out)
{
    uint16_t coarse = 0, fine = 0;
    uint32_t back = t;
    // The second conversion runs only if the first succeeds. Resetting back to t covers a
    // conversion that failed after writing to it.
    if (ka_exc_exposure_to_lines(limits, sensor, t, &coarse, &fine) != ka_err_none ||
        ka_exc_lines_to_time(sensor, coarse, fine, &back) != ka_err_none)
        back = t;
    if (coarse_out != nullptr)
        *coarse_out = coarse;
    if (fine_out != nullptr)
        *fine_out = fine;
    return back;
}

// Realised time not below t: retried with one time step more when whole lines fall short.
uint32_t RealiseAtLeast(const uint8_t *limits, const ka_ulo_ae_sensor_descriptor *sensor, uint32_t t, uint32_t step,
                        uint16_t *coarse, uint16_t *fine)
{
    const uint32_t r = Realise(limits, sensor, t, coarse, fine);
    // The retry overwrites coarse and fine, so they belong to the time that is returned and not to
    // the first attempt.
    return r < t ? Realise(limits, sensor, t + step, coarse, fine) : r;
}

// The line count is capped at 65535 because the conversion takes 16 bits; a plain cast would wrap
// a large count to a short time.
uint32_t LinesTime(const ka_ulo_ae_sensor_descriptor *sensor, uint32_t coarse, uint16_t fine)
{
    uint32_t t = 0;
    ka_exc_lines_to_time(sensor, static_cast<uint16_t>(std::min<uint32_t>(coarse, 65535)), fine, &t);
    return t;
}

// Orders the knees as minimum, knee 1, knee 2, maximum. With limits 100 and 1000, knees of 50 and
// 5000 become 100 and 1000. The maximum is applied last, so it wins if the limits themselves
// cross. Must run again after any change to the time limits.
void ClampKnees(ka_ulo_ae_exposure_set *s)
{
    s->time_knee_1_us = std::min(std::max(s->time_knee_1_us, s->min_time_us), s->max_time_us);
    s->time_knee_2_us = std::min(std::max(s->time_knee_2_us, s->time_knee_1_us), s->max_time_us);
    s->time_knee_1_us = std::min(s->time_knee_1_us, s->time_knee_2_us);
}

// Raises knee 1 to the first stage's minimum and then knee 2 to at least knee 1. Only stage 0 is
// consulted, so call it after that stage's minimum has been settled.
void GainKnees(ka_ulo_ae_exposure_set *s)
{
    const float x = std::max(s->gain_knee_1, s->gain_limits[0].min);
    s->gain_knee_2 = std::max(s->gain_knee_2, x);
    s->gain_knee_1 = std::min(x, s->gain_knee_2);
}

float Quantise(const ka_cmc_gain_stage *stage, float gain)
{
    uint16_t code = 0;
    float g = gain;
    if (ka_exc_gain_to_code(stage, gain, &code) != ka_err_none || ka_exc_code_to_gain(stage, code, &g) != ka_err_none)
        return gain;
    return g;
}

// The realised gain not below gain: the next code up when the nearest one falls short.
float QuantiseAtLeast(const ka_cmc_gain_stage *stage, float gain)
{
    uint16_t code = 0, up = 0;
    float g = gain;
    if (ka_exc_gain_to_code(stage, gain, &code) != ka_err_none || ka_exc_code_to_gain(stage, code, &g) != ka_err_none)
        return gain;
    // If no higher code can be reached, the nearest gain stays although it is below the request.
    if (g < gain && ka_exc_step_code(stage, code, 1, &up) == ka_err_none)
        ka_exc_code_to_gain(stage, up, &g);
    return g;
}

// Steps from the code nearest to gain, so a gain that already sits on a code still moves up by
// one. If a conversion fails, the input comes back unchanged.
float NextCodeUp(const ka_cmc_gain_stage *stage, float gain)
{
    uint16_t code = 0, up = 0;
    float g = gain;
    if (ka_exc_gain_to_code(stage, gain, &code) == ka_err_none && ka_exc_step_code(stage, code, 1, &up) == ka_err_none)
        ka_exc_code_to_gain(stage, up, &g);
    return g;
}

// A lowest or highest total gain spread over the stages in table order: a stage that can hold the rest takes it
// as its limit, every other one passes on what its maximum cannot cover.
void SpreadTotalGain(ka_ulo_ae_gain_limit *limits, uint32_t n, float rest, bool lowest)
{
    for (uint32_t k = 0; k < n; ++k)
    {
        ka_ulo_ae_gain_limit &l = limits[k];
        const float max = l.max;
        // For a lowest total of 10 over maxima 8 and 4, the first stage gets minimum 8 and leaves
        // 10 / 8 = 1.25, which the second takes as its minimum. Stages after that see a rest of 1.
        // Whatever exceeds the product of all maxima is dropped.
        if (max > rest)
        {
            (lowest ? l.min : l.max) = rest;
            rest = 1.0f;
            continue;
        }
        if (lowest)
            l.min = max;
        if (max > 0.0f)
            rest /= max;
    }
}

// Equal limits leave the exposure program no freedom in this stage.
void Pin(ka_ulo_ae_gain_limit *l, float g)
{
    l->min = g;
    l->max = g;
}
} // namespace

// Moves the long time so that long / short lies within the allowed ratios, keeping the short time.
// With short 1000, long 2000 and a lowest ratio of 4, r is 2 and the result is 8000. A ratio bound
// of 0 or less is ignored.
int32_t ka_ulo_ae_ratio_fit_long(int32_t long_time, int32_t short_time, const ka_cmc_exposure_ratios *ratios)
{
    if (short_time < 1 || ratios == nullptr)
        return long_time;
    const double r = static_cast<double>(long_time) / short_time;
    double a = long_time;
    if (ratios->lowest_ratio > 0.0f && ratios->lowest_ratio > r && r > 0.0)
        a = std::trunc(ratios->lowest_ratio * a / r);
    if (ratios->highest_ratio > 0.0f && r > ratios->highest_ratio)
        a = std::trunc(a * ratios->highest_ratio / r);
    // A large ratio can push the product beyond 32 bits, and converting such a double to int32_t
    // is undefined, hence the clamp first.
    return static_cast<int32_t>(std::clamp(a, -2147483648.0, 2147483647.0));
}

// The counterpart that keeps the long time and moves the short one. With long 8000, short 4000 and
// a lowest ratio of 4, b * r restores 8000 and the division gives 2000.
int32_t ka_ulo_ae_ratio_fit_short(int32_t long_time, int32_t short_time, const ka_cmc_exposure_ratios *ratios)
{
    if (short_time == 0 || long_time < 1 || ratios == nullptr)
        return short_time;
    const double r = static_cast<double>(long_time) / short_time;
    double b = short_time;
    if (ratios->lowest_ratio > 0.0f && ratios->lowest_ratio > r)
        b = std::trunc(b * r / ratios->lowest_ratio);
    if (ratios->highest_ratio > 0.0f && r > ratios->highest_ratio)
        b = std::trunc(b * r / ratios->highest_ratio);
    return static_cast<int32_t>(std::clamp(b, -2147483648.0, 2147483647.0));
}

ka_err ka_ulo_ae_ratio_check(const int32_t *manual_exposure_time_us, const ka_cmc_exposure_ratios *ratios, uint32_t n,
                             uint32_t index, int32_t *time)
{
    // Entry 0 is taken as the shortest exposure and entry n - 1 as the longest. With three
    // exposures index 0 leaves here and index 1 matches neither assignment below, so only the last
    // one has its time written. Callers must therefore preset the output.
    if (n < 2 || manual_exposure_time_us == nullptr || ratios == nullptr || time == nullptr || index + 2 < n)
        return ka_err_none;
    const int32_t long_time = manual_exposure_time_us[n - 1];
    const int32_t short_time = manual_exposure_time_us[0];
    const int32_t s = ka_ulo_ae_ratio_fit_short(long_time, short_time, ratios);
    // The long time is fitted against the already corrected short time, so it moves only if the
    // pair still breaks a bound.
    const int32_t l = ka_ulo_ae_ratio_fit_long(long_time, s, ratios);
    if (index == 0)
        *time = s;
    else if (index == n - 1)
        *time = l;
    const bool changed =
        (short_time >= 1 && long_time >= 1 && s != short_time) || (long_time >= 1 && short_time >= 1 && l != long_time);
    // The error reports that manual times had to be adjusted; the fitted value has been written
    // all the same and is usable.
    return changed ? ka_err_argument : ka_err_none;
}

ka_err ka_ulo_ae_prepare_limits(const uint8_t *integration_limits, uint32_t num_sensors,
                                const ka_ulo_ae_sensor_descriptor *sensors, const uint32_t *time_steps,
                                const int32_t *manual_limits, const int32_t *manual_exposure_time_us,
                                const ka_cmc_exposure_ratios *ratios, uint32_t num_exposures,
                                ka_ulo_ae_exposure_set *sets)
{
    if (sets == nullptr)
        return ka_err_none;
    ka_err status = ka_err_none;
    num_exposures = std::min(num_exposures, ka_ulo_ae_max_exposures);
    for (uint32_t i = 0; i < num_exposures; ++i)
    {
        ka_ulo_ae_exposure_set &s = sets[i];
        const ka_ulo_ae_sensor_descriptor *sensor = SensorOf(num_sensors, sensors, i);
        const uint32_t step = StepOf(time_steps, i);
        // A value of 0 or less means that this exposure has no manual time.
        int32_t m = manual_exposure_time_us != nullptr ? manual_exposure_time_us[i] : -1;
        if (num_exposures >= 2)
        {
            int32_t fitted = m;
            const ka_err r = ka_ulo_ae_ratio_check(manual_exposure_time_us, ratios, num_exposures, i, &fitted);
            if (i == num_exposures - 1)
            {
                m = fitted;
                // Only the last exposure's result reaches the caller, and an error does not stop
                // the loop: the sets are still adapted in full.
                status = r;
            }
            else if (i == 0 && num_exposures == 2)
                m = fitted;
        }
        // Entries of 0 or less keep the limit already in the set. The manual time is applied
        // afterwards and so overrides the time limits given here.
        if (manual_limits != nullptr)
        {
            if (manual_limits[0] > 0)
                s.min_time_us = static_cast<uint32_t>(manual_limits[0]);
            if (manual_limits[1] > 0)
                s.max_time_us = static_cast<uint32_t>(manual_limits[1]);
            if (manual_limits[2] > 0)
                s.min_frame_time_us = static_cast<uint32_t>(manual_limits[2]);
            if (manual_limits[3] > 0)
                s.max_frame_time_us = static_cast<uint32_t>(manual_limits[3]);
        }
        if (m > 0)
        {
            // The frame must hold the exposure plus the sensor's margin lines. If those lines take
            // 60 us, a manual time of 10000 needs a frame of at least 10060, and a longer existing
            // minimum is kept.
            s.min_time_us = s.max_time_us = static_cast<uint32_t>(m);
            if (sensor != nullptr)
                s.min_frame_time_us = s.max_frame_time_us =
                    std::max(s.min_frame_time_us,
                             static_cast<uint32_t>(m) + LinesTime(sensor, sensor->coarse_integration_margin, 0));
        }
        if (sensor != nullptr)
        {
            const uint32_t extra = step > 1 ? 1 : 0;
            uint16_t coarse = 0, fine = 0;
            RealiseAtLeast(integration_limits, sensor, s.min_frame_time_us, step, &coarse, &fine);
            // From here on the frame time fields no longer hold frame lengths but the exposure
            // time that fits into the frame once the margin lines are taken off. A frame shorter
            // than the margin gives 0 lines instead of wrapping. Running this function twice on
            // the same set would subtract the margin twice.
            const uint32_t lo_lines =
                coarse > sensor->coarse_integration_margin ? coarse - sensor->coarse_integration_margin : 0;
            s.min_frame_time_us = LinesTime(sensor, lo_lines, fine) + extra;
            Realise(integration_limits, sensor, s.max_frame_time_us, &coarse, &fine);
            const uint32_t hi_lines =
                coarse > sensor->coarse_integration_margin ? coarse - sensor->coarse_integration_margin : 0;
            s.max_frame_time_us = LinesTime(sensor, hi_lines, fine) + extra;
        }
        s.max_frame_time_us = std::max(s.max_frame_time_us, s.min_frame_time_us);
        // This works because the frame maximum is now an exposure time. The minimum time is not
        // lowered along with it; ka_ulo_ae_quantize_limits does that when sensors are given.
        s.max_time_us = std::min(s.max_time_us, s.max_frame_time_us);
        ClampKnees(&s);
    }
    return status;
}

void ka_ulo_ae_manual_gain_limits(uint16_t base_iso, const ka_cmc_gain_stages *stages, int32_t analog_stage,
                                  const int32_t *manual_limits, const int16_t *manual_iso, const float *manual_gain,
                                  uint32_t num_exposures, uint8_t two_exposure_mode,
                                  const ka_ulo_ae_sensor_descriptor *sensors, ka_ulo_ae_exposure_set *sets)
{
    if (stages == nullptr || stages->num_stages == 0 || sets == nullptr)
        return;
    const uint32_t n = std::min(stages->num_stages, ka_ulo_max_gain_stages);
    const float base = base_iso != 0 ? base_iso : 100.0f;
    num_exposures = std::min(num_exposures, ka_ulo_ae_max_exposures);
    for (uint32_t i = 0; i < num_exposures; ++i)
    {
        ka_ulo_ae_exposure_set &s = sets[i];
        float g = manual_gain != nullptr ? manual_gain[i] : -1.0f;
        // A manual sensitivity takes precedence over a manual gain, but only when sensors are
        // given. ISO 400 on a base of 100 becomes a gain of 4.
        if (manual_iso != nullptr && manual_iso[i] > 0 && sensors != nullptr)
            g = manual_iso[i] / base;
        if (g >= 1.0f)
        {
            // Ends the whole call, so this exposure and the ones after it keep their gain limits
            // and knees.
            if (analog_stage < 0 || static_cast<uint32_t>(analog_stage) >= n)
                return;
            const uint32_t k = static_cast<uint32_t>(analog_stage);
            const float max_k = s.gain_limits[k].max;
            uint32_t next = k + 1;
            // A gain of 12 over stage maxima 8 and 4 is pinned as 8 and 1.5. In the other cases
            // the analog stage is pinned to the full gain, even above its maximum, and
            // ka_ulo_ae_quantize_limits later hands on what the stage cannot realise.
            if (g > max_k && two_exposure_mode && sensors == nullptr && k + 1 < n && max_k > 0.0f)
            {
                Pin(&s.gain_limits[k], max_k);
                Pin(&s.gain_limits[k + 1], std::min(g / max_k, s.gain_limits[k + 1].max));
                next = k + 2;
            }
            else
                Pin(&s.gain_limits[k], g);
            for (uint32_t j = next; j < n; ++j)
                Pin(&s.gain_limits[j], 1.0f);
        }
        else if (manual_limits != nullptr)
        {
            if (manual_limits[4] > 0)
                SpreadTotalGain(s.gain_limits, n, manual_limits[4] / base, true);
            if (manual_limits[5] > 0)
                SpreadTotalGain(s.gain_limits, n, manual_limits[5] / base, false);
        }
        GainKnees(&s);
    }
}

void ka_ulo_ae_quantize_limits(const float *manual_gain, const int16_t *manual_iso, const uint8_t *integration_limits,
                               uint32_t num_sensors, const ka_ulo_ae_sensor_descriptor *sensors,
                               const uint32_t *time_steps, const ka_cmc_gain_stages *stages, uint32_t num_exposures,
                               ka_ulo_ae_exposure_set *sets)
{
    if (sensors == nullptr || num_sensors == 0 || sets == nullptr)
        return;
    num_exposures = std::min(num_exposures, ka_ulo_ae_max_exposures);
    for (uint32_t i = 0; i < num_exposures; ++i)
    {
        ka_ulo_ae_exposure_set &s = sets[i];
        const ka_ulo_ae_sensor_descriptor *sensor = SensorOf(num_sensors, sensors, i);
        const uint32_t step = StepOf(time_steps, i);
        const uint32_t extra = step > 1 ? 1 : 0;
        s.max_time_us = Realise(integration_limits, sensor, s.max_time_us, nullptr, nullptr) + extra;
        const uint32_t lo = RealiseAtLeast(integration_limits, sensor, s.min_time_us, step, nullptr, nullptr) + extra;
        // Rounding the minimum up and the maximum down can make them cross, for instance when both
        // come from one manual time; the maximum then wins.
        s.min_time_us = std::min(lo, s.max_time_us);
        ClampKnees(&s);
        if (stages == nullptr || stages->num_stages == 0 || stages->stages == nullptr)
            continue;
        const uint32_t n = std::min(stages->num_stages, ka_ulo_max_gain_stages);
        const bool manual =
            (manual_gain != nullptr && manual_gain[i] > 1.0f) || (manual_iso != nullptr && manual_iso[i] > 0);
        // The wanted product has to be taken before the loop below overwrites the maxima.
        double total = 1.0;
        for (uint32_t k = 0; k < n; ++k)
            total *= s.gain_limits[k].max;
        for (uint32_t k = 0; k < n; ++k)
        {
            ka_ulo_ae_gain_limit &l = s.gain_limits[k];
            const float before = l.max;
            l.max = Quantise(&stages->stages[k], l.max);
            // The minimum is rounded up to stay at or above the request, then capped by the
            // maximum, which was rounded to its nearest code just before.
            l.min = std::min(QuantiseAtLeast(&stages->stages[k], l.min), l.max);
            // The finer stage makes up what the coarser one lost, so a manual total gain survives.
            if (manual && k + 1 < n && l.max > 0.0f)
            {
                ka_ulo_ae_gain_limit &nx = s.gain_limits[k + 1];
                // If 3.3 is realised as 3.2, the next stage is multiplied by 1.03125. Going in
                // stage order matters: the next pass quantises this corrected value and hands on
                // its own remainder.
                Pin(&nx, nx.max * (before / l.max));
            }
        }
        // Tries a second pairing of the two stages when the second one is needed to reach the
        // total; if the first stage alone gets there, nothing is changed.
        if (manual && n == 2 && stages->stages[1].table_kind == ka_cmc_gain_table_pairs &&
            total - s.gain_limits[0].max >= 0.0001)
        {
            const double g0 = s.gain_limits[0].max;
            double g1 = s.gain_limits[1].max;
            const double e = g0 * g1 - total;
            double g0n = g0;
            // Too high by over 0.1 percent: the first stage is lowered. Too low: the second goes
            // up one code and the first is recomputed. For a total of 10 from 8 and 1.2, a next
            // code of 1.3 asks the first stage for about 7.69.
            if (e > 0.001 * total)
                g0n = std::max(1.0, total / g1);
            else if (total - g0 * g1 > 0.001 * total)
            {
                g1 = NextCodeUp(&stages->stages[1], static_cast<float>(g1));
                g0n = std::max(1.0, total / g1);
            }
            g0n = Quantise(&stages->stages[0], static_cast<float>(g0n));
            // The new pair replaces the old one only if its product, after quantising, is strictly
            // closer to the total.
            if (std::fabs(e) > std::fabs(g1 * g0n - total))
            {
                Pin(&s.gain_limits[0], static_cast<float>(g0n));
                Pin(&s.gain_limits[1], static_cast<float>(g1));
            }
        }
        // Repeated because quantising may have raised the first stage's minimum above the knees.
        GainKnees(&s);
    }
}

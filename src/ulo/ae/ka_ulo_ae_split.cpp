// Split of a total exposure along the exposure program's knees, its distribution over the gain stages and the
// anti-flicker exposure time.
#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/ae/ka_ulo_ae_state.h"

#include <algorithm>
#include <cmath>

namespace
{
// Drops the fraction; NaN, zero and negative values give 0, and values too large for 32 bits give
// UINT32_MAX.
uint32_t ToU32(double v)
{
    if (!(v > 0.0))
        return 0;
    return v < 4294967295.0 ? static_cast<uint32_t>(v) : UINT32_MAX;
}

// Total reached at a knee, rounded to the nearest whole number so that it can be compared with
// integer totals.
uint32_t Threshold(uint32_t time, float gain)
{
    return ToU32(static_cast<double>(time) * gain + 0.5);
}

// Bounds the count so that stage 0 is always handled, even when num_stages is 0, and the stage
// array is never overrun.
uint32_t StageCount(const ka_ulo_ae_exposure_params *p)
{
    return std::clamp<uint32_t>(p->num_stages, 1, ka_ulo_max_gain_stages);
}

double TotalGain(const ka_ulo_ae_exposure_params *p)
{
    double g = 1.0;
    for (uint32_t k = 0; k < StageCount(p); ++k)
        g *= p->stages[k].gain;
    return g;
}

// Lamps flicker at twice the mains frequency, so the period in microseconds is 10000 at 50 Hz and
// 8333 at 60 Hz. Any other mode also gives 8333, so callers must check the mode first.
uint32_t Period(uint32_t mode)
{
    return mode == ka_ulo_ae_flicker_50hz ? 10000 : 8333;
}
} // namespace

// History depth at 34 entries per second, from 1 to 65535: 0.5 s gives 17, and anything under one
// entry still gives 1.
uint32_t ka_ulo_ae_smoothing_depth(float seconds)
{
    const double d = std::trunc(static_cast<double>(seconds) * 34.0);
    return d >= 1.0 ? (d < 65535.0 ? static_cast<uint32_t>(d) : 65535) : 1;
}

// Multiplies every limit in the array, whether or not a stage uses it, so an unused entry is
// neutral only if it is 1.
float ka_ulo_ae_set_min_factor(const ka_ulo_ae_exposure_set *set)
{
    float f = 1.0f;
    for (const ka_ulo_ae_gain_limit &l : set->gain_limits)
        f *= l.min;
    return f;
}

float ka_ulo_ae_set_max_factor(const ka_ulo_ae_exposure_set *set)
{
    float f = 1.0f;
    for (const ka_ulo_ae_gain_limit &l : set->gain_limits)
        f *= l.max;
    return f;
}

uint32_t ka_ulo_ae_total_target(const ka_ulo_ae_exposure_params *params)
{
    // Every plan entry carries the lens's own f-number and no filter, so both of their factors are 1.
    return ToU32(static_cast<double>(params->exposure_time) * TotalGain(params) + 0.5);
}

// Climbs in turns: time up to the first knee at the lowest gain, then gain, time, gain, time, and
// finally gain up to its maximum. With knees 10000 at gain 2 and 20000 at gain 4 and a lowest gain
// of 1, a total of 30000 lies between the thresholds 20000 and 40000, giving gain 2 and time
// 15000. All gain lands on stage 0; ka_ulo_ae_distribute_gain spreads it.
void ka_ulo_ae_split_total(const ka_ulo_ae_exposure_set *set, uint32_t total, ka_ulo_ae_exposure_params *params)
{
    const float gmin = ka_ulo_ae_set_min_factor(set);
    const float gmax = ka_ulo_ae_set_max_factor(set);
    const uint32_t k1 = set->time_knee_1_us;
    const uint32_t k2 = set->time_knee_2_us;
    const uint32_t tmax = set->max_time_us;
    const float g1 = set->gain_knee_1;
    const float g2 = set->gain_knee_2;
    const double e = total;
    uint32_t time;
    double gain;
    if (total <= Threshold(k1, gmin))
    {
        time = gmin > 0.0f ? ToU32(e / gmin) : k1;
        gain = gmin;
    }
    else if (total <= Threshold(k1, g1))
    {
        time = k1;
        // k1 cannot be 0 here: both thresholds would then be 0 and a positive total would have
        // passed them. The same reasoning covers the other divisions by g1, k2 and g2.
        gain = e / k1;
    }
    else if (total <= Threshold(k2, g1))
    {
        gain = g1;
        time = ToU32(e / g1 + 0.5);
    }
    else if (total <= Threshold(k2, g2))
    {
        time = k2;
        gain = e / k2;
    }
    else if (total <= Threshold(tmax, g2))
    {
        gain = g2;
        time = ToU32(e / g2 + 0.5);
    }
    else
    {
        time = tmax;
        gain = gmax;
        // The threshold is rounded, so e / tmax can come out slightly above gmax; the minimum
        // removes that excess. A total beyond the threshold gets the longest time and the highest
        // gain and is not reached.
        if (total <= Threshold(tmax, gmax) && tmax > 0)
            gain = std::min<double>(gmax, e / tmax);
    }
    // Keeps the requested total even where time and gain cannot deliver it.
    params->total_target_exposure = total;
    params->exposure_time = time;
    params->stages[0].gain = static_cast<float>(gain);
    for (uint32_t k = 1; k < StageCount(params); ++k)
        params->stages[k].gain = 1.0f;
}

// First trades time against gain until both are within the set's limits, then deals the gain out
// to the stages in order. The stored total is not updated. With hold_time set, correcting the gain
// no longer moves the time, so the product may change.
void ka_ulo_ae_distribute_gain(const ka_ulo_ae_exposure_set *set, ka_ulo_ae_exposure_params *params, uint8_t hold_time)
{
    const double gmin = ka_ulo_ae_set_min_factor(set);
    const double gmax = ka_ulo_ae_set_max_factor(set);
    double g = TotalGain(params);
    double time = params->exposure_time;
    bool time_min = false, time_max = false, gain_min = false, gain_max = false;
    // Each branch raises a flag that keeps it from undoing another, so a few rounds always settle.
    for (int round = 0; round < 8; ++round)
    {
        if (time < set->min_time_us)
        {
            // Keeps the product while the time moves: 50 raised to a minimum of 100 halves the
            // gain. Once the gain has been raised to its minimum, it is no longer lowered here.
            if (!gain_min && set->min_time_us > 0)
                g = g * time / set->min_time_us;
            time = set->min_time_us;
            time_min = true;
        }
        else if (time > set->max_time_us)
        {
            if (!gain_max && set->max_time_us > 0)
                g = g * time / set->max_time_us;
            time = set->max_time_us;
            time_max = true;
        }
        if (g < gmin)
        {
            if (!time_min && !hold_time && gmin > 0.0)
                time = std::trunc(time * g / gmin);
            g = gmin;
            gain_min = true;
            // The time may just have changed, so its limits are checked again.
            continue;
        }
        if (g > gmax)
        {
            if (!time_max && !hold_time && gmax > 0.0)
                time = std::trunc(time * g / gmax);
            g = gmax;
            gain_max = true;
            continue;
        }
        break;
    }
    params->exposure_time = ToU32(time);
    const uint32_t n = StageCount(params);
    // While stage k is handled, m is the product of the minimum gains of the stages behind it.
    // Stage k takes as much gain as it can while leaving them that much. With maxima 8 and 4,
    // minima 1 and a gain of 12, stage 0 gets 8 and stage 1 gets 1.5.
    double m = set->gain_limits[0].min > 0.0f ? gmin / set->gain_limits[0].min : 1.0;
    for (uint32_t k = 0; k < n; ++k)
    {
        const double max_k = set->gain_limits[k].max;
        if (max_k * m > g)
        {
            params->stages[k].gain = static_cast<float>(m > 0.0 ? g / m : g);
            // What remains is exactly the later minima, so the later stages end at their lowest
            // gain.
            g = m;
        }
        else
        {
            params->stages[k].gain = static_cast<float>(max_k);
            if (max_k > 0.0)
                g /= max_k;
        }
        if (k + 1 < ka_ulo_max_gain_stages && set->gain_limits[k + 1].min > 0.0f)
            m /= set->gain_limits[k + 1].min;
    }
}

// Applies the factor to whatever is free: the whole split, the time alone or the gain alone. With
// both fixed the factor has no effect. The limits are applied in every case, so even a fixed time
// is brought into the set's range.
void ka_ulo_ae_scale_exposure(const ka_ulo_ae_exposure_set *set, uint8_t time_fixed, uint8_t gain_fixed, float factor,
                              ka_ulo_ae_exposure_params *params)
{
    if (!time_fixed && !gain_fixed)
        ka_ulo_ae_split_total(set, ToU32(static_cast<double>(params->total_target_exposure) * factor), params);
    else if (!time_fixed)
        params->exposure_time = ToU32(static_cast<double>(params->exposure_time) * factor);
    else if (!gain_fixed)
        params->stages[0].gain *= factor;
    ka_ulo_ae_distribute_gain(set, params, time_fixed);
}

// Moves the time to whole flicker periods and offsets the change with gain. True means params
// changed; on false they are untouched, though the lock and the partner's mode in flicker may have
// changed.
bool ka_ulo_ae_flicker_time_adjust(const ka_ulo_ae_flicker_frame *frame, uint32_t flicker_mode,
                                   ka_ulo_ae_exposure_params *params, const ka_ulo_ae_exposure_set *set,
                                   ka_ulo_ae_flicker_block *flicker, uint32_t num_exposures, uint32_t index)
{
    if (flicker_mode != ka_ulo_ae_flicker_50hz && flicker_mode != ka_ulo_ae_flicker_60hz)
        return false;
    const uint32_t period = Period(flicker_mode);
    const uint32_t t = params->exposure_time;
    const uint32_t total = params->total_target_exposure;
    if (total <= period || index >= ka_ulo_ae_max_exposures)
        return false;
    const double g = TotalGain(params);
    const double gmin = ka_ulo_ae_set_min_factor(set);
    const double gmax = ka_ulo_ae_set_max_factor(set);
    const uint32_t rem = t % period;
    // Rounds down to whole periods, but never below one: at 50 Hz, 25000 becomes 20000 and 7000
    // becomes 10000.
    uint32_t c = t > rem ? t - rem : period;
    const bool two_exposure = frame != nullptr && frame->two_exposure_mark;
    // The last exposure gets itself as partner, which the test further down uses to skip the
    // pairing.
    const uint32_t partner = std::min(num_exposures == 0 ? 0 : num_exposures - 1, index + 1);
    // Keeps a time less than 11 percent of a period short of the next multiple: 19000 at 50 Hz is
    // 1000 short, below 1100, so c stays 19000.
    if (two_exposure && frame->long_exposure_selector != 1 &&
        static_cast<int64_t>(c) - t + period < static_cast<int64_t>(0.11 * period))
        c = t;
    // Two-exposure lock: once the partner input shows the same flicker, both exposures rest one period below the
    // whole periods of the frame's first exposure, and stay there.
    ka_ulo_statistics *stats = frame != nullptr ? frame->stats : nullptr;
    if (stats != nullptr && num_exposures > 1 && partner != index &&
        ka_ulo_stats_get_rgbs_grid(stats, index) != nullptr)
    {
        const uint32_t t0 = stats->num_inputs > 0 && stats->inputs[0].exposure != nullptr
                                ? stats->inputs[0].exposure->exposure_time
                                : 0;
        // First input's time rounded to the nearest whole period: at 50 Hz, 19990 gives 20000 and
        // 14000 gives 10000.
        const uint32_t r = static_cast<uint32_t>(std::trunc(static_cast<double>(t0) / period + 0.5)) * period;
        uint32_t *modes = flicker->flicker_mode;
        if (flicker->flicker_time_locked)
            c = flicker->flicker_last_time_us[index];
        if (modes[partner] == ka_ulo_ae_flicker_unsettled && modes[index] == stats->flicker_mode &&
            r == flicker->flicker_last_time_us[index] && frame->detector != nullptr)
        {
            int32_t input = static_cast<int32_t>(partner);
            modes[partner] = ka_ulo_ae_flicker_analyse(stats, frame->detector, flicker->flicker_row_time_us,
                                                       modes[index], num_exposures, &input, 1, 0);
        }
        if (modes[partner] == modes[index])
        {
            const uint32_t d = r > period ? r - period : 0;
            // One period less is accepted only if it is still a full period, respects the minimum
            // time and can reach the total at the highest gain.
            if (d >= std::max(period, set->min_time_us) && ToU32(std::trunc(d * gmax)) >= total)
            {
                c = d;
                flicker->flicker_time_locked = 1;
                modes[partner] = ka_ulo_ae_flicker_unsettled;
                ka_ulo_ae_flicker_history_reset(frame->detector, partner);
            }
        }
    }
    if (!flicker->flicker_time_locked)
    {
        const uint32_t u = c + period;
        const int64_t top = std::min(set->max_time_us, set->max_frame_time_us);
        if (static_cast<int64_t>(u) - top <= 200)
        {
            const uint32_t last = flicker->flicker_last_time_us[index];
            // Goes up instead of down when the time is nearly at the next multiple and the gain
            // has room to fall, or when rounding down would need more than gmax. At 50 Hz, 19500
            // with enough gain becomes 20000. The 0.0001 avoids a division by zero when t is under
            // one period.
            if ((rem >= 0.9 * period && g >= gmin / 0.9) ||
                (rem >= 0.8 * period && g >= gmin / 0.8 && last > t && last % period == 0) ||
                (t > period && t / ((t - rem) + 0.0001) * g - gmax > 0.0001))
                c = u;
        }
    }
    if (two_exposure && frame->long_exposure_selector == 1 &&
        static_cast<uint32_t>(c - t + period) < static_cast<uint32_t>(0.075 * period) &&
        c + period < set->min_frame_time_us)
        c += period;
    if (c == 0)
        return false;
    // Gain factor that keeps the total: going from 25000 to 20000 needs 1.25 times the gain.
    const double q = static_cast<double>(t) / c;
    const double g2 = g * q;
    if (g2 >= gmin && g2 <= gmax)
    {
        params->stages[0].gain = static_cast<float>(params->stages[0].gain * q);
        params->exposure_time = c;
        return true;
    }
    // With two exposures the whole-period time matters more than the total, so the gain is capped
    // instead of the change being refused.
    if (two_exposure && g2 > gmax)
    {
        params->stages[0].gain = static_cast<float>(gmax);
        params->exposure_time = c;
        return true;
    }
    return false;
}

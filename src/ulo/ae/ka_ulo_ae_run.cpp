// The auto-exposure run: manual, total-exposure and automatic modes on the stored statistics, the pacing of
// the applied totals, the split of every plan entry into time, gains and sensor codes, the result and its
// maker-note records; and the exposures handed out before the first statistics.
#include "imath/ka_ulo_history.h"
#include "ulo/ae/ka_ulo_ae_iris.h"
#include "ulo/ae/ka_ulo_ae_multi.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/sensor/ka_ulo_sensor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Also the row length of the flat working array in the run: entry j of exposure i lies at
// working[i * kPlan + j], so a row start is the total the mode step chose until the pacing
// overwrites it.
constexpr uint32_t kPlan = ka_ulo_ae_plan_entries;
// Feature switch k of the input acts on bit k of the feature flags. The run tests bit 1 for the
// shorter time knees, 4 for the region hold and 8 for the flash hold.
constexpr uint32_t kFeatureBits[6] = {1, 2, 4, 8, 16, 32};

// Saturating conversion: converting a double outside the target range is undefined in C++, so the
// ends are caught first. 3.9 gives 3, -2.0 gives 0 and 5e9 gives UINT32_MAX.
uint32_t ToU32(double v)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up as 0.
    if (!(v > 0.0))
        return 0;
    return v < 4294967295.0 ? static_cast<uint32_t>(v) : UINT32_MAX;
}

// One descriptor may serve several exposures: an index past the list falls back to descriptor 0.
// The result is null when there are no descriptors, which the callers have to allow for.
const ka_ulo_ae_sensor_descriptor *SensorOf(const ka_ulo_ae_input_v1 *in, uint32_t i)
{
    if (in->sensor_descriptors == nullptr || in->num_sensor_descriptors == 0)
        return nullptr;
    return &in->sensor_descriptors[i < in->num_sensor_descriptors ? i : 0];
}

// The grid mean of input 0 as a fraction; negative without a grid.
float GridMean(ka_ulo_statistics *stats)
{
    ka_ulo_stats_grid_conversion *g = ka_ulo_stats_get_rgbs_grid(stats, 0);
    // A zero max_bin would divide by zero below. The -1 cannot be mistaken for a dark frame, whose
    // mean is 0, and ka_ulo_ae_band_exit treats it as no answer.
    if (g == nullptr || g->max_bin == 0)
        return -1.0f;
    return g->luma_mean / static_cast<float>(g->max_bin);
}

// True when the grid mean lies outside the band spanned by a and b, widened by d on each side.
bool ka_ulo_ae_band_exit(ka_ulo_statistics *stats, float a, float b, float d)
{
    // With a = 0.40, b = 0.50 and d = 0.15 the band runs from 0.25 to 0.65, so a mean of 0.70 has
    // left it. The order of a and b does not matter for the band.
    const float m = GridMean(stats);
    // The run passes the mean of the last analysed frame as a; zero or less means there is nothing
    // to compare with, and the answer is then "still inside".
    if (a <= 0.0f || m < 0.0f)
        return false;
    return m > std::max(a, b) + d || m < std::min(a, b) - d;
}

// Status of the first flash the statistics were taken with; 0 when there are no statistics or no
// flash record, so callers can compare it without checks of their own.
uint32_t FlashStatusOf(const ka_ulo_statistics *stats)
{
    return stats != nullptr && stats->flashes != nullptr && stats->num_flashes > 0 ? stats->flashes[0].status : 0;
}

// Whether the exposure stays stuck at a limit: the run counts when the total did not move, or when outside the
// range the product stayed at the limit it reached; every slot of the last runs set means stuck. A run that does
// not count (or a lit flash, which skips the test) clears the slots.
bool ka_ulo_ae_limit_check(uint32_t total, uint32_t last_total, uint32_t product, uint32_t last_product, double highest,
                           double lowest, bool outside, uint8_t *slots, uint32_t *slot, uint32_t count, uint8_t skip)
{
    // The test product > 0 comes before the division and short-circuits it. The nearer limit
    // counts when it is within 0.1 percent: a product of 10000 against a limit of 10005 differs by
    // 0.0005 and is at the limit.
    const bool stuck =
        !skip && (total == last_total ||
                  (outside && product == last_product && product > 0 &&
                   std::min(std::fabs(product - highest), std::fabs(product - lowest)) / product < 0.001));
    if (!stuck)
    {
        // One run that does not count wipes the earlier ones, so the runs must follow one another
        // without a gap. The slot index may stay where it is, because count writes in a row fill
        // the ring from whatever position they start.
        std::fill(slots, slots + count, 0);
        return false;
    }
    // With three slots the first and second stuck run still return false and the third returns
    // true; it stays true until a run clears the slots.
    slots[*slot % count] = 1;
    *slot = (*slot + 1) % count;
    return std::all_of(slots, slots + count, [](uint8_t v) { return v != 0; });
}

// A total scaled by a factor, at least 1.
uint32_t ka_ulo_ae_scale_total(float factor, uint32_t total)
{
    // The product is formed in double, as a float would lose low digits of a large total. 1001
    // scaled by 0.5 gives 500, and a zero or negative factor gives 1, so a later ratio of totals
    // does not meet a zero.
    return std::max<uint32_t>(1, ToU32(std::trunc(total * static_cast<double>(factor))));
}

// Copies the whole stage array, kinds as well as gains, but leaves the time, the number of stages
// and the total alone. A caller has to set the total again afterwards, as the callers here do.
void ka_ulo_ae_copy_stage_gains(const ka_ulo_ae_exposure_params &from, ka_ulo_ae_exposure_params *to)
{
    std::copy(std::begin(from.stages), std::end(from.stages), std::begin(to->stages));
}

// True when a statistics input was taken with this plan entry.
bool ka_ulo_ae_same_gains(const ka_ulo_stats_input_entry &in, const ka_ulo_ae_exposure_params &p,
                          const ka_ulo_ae_sensor_params &sp)
{
    if (in.exposure == nullptr)
        return false;
    // Compares just the stages both sides have, and at most four, so that an input recorded with
    // fewer stages can still match.
    const uint32_t n = std::min<uint32_t>(4, std::min(in.exposure->num_stages, p.num_stages));
    // Recorded sensor codes are preferred because they are integers and compare exactly. Time and
    // gains are the fallback for an input that has no codes.
    if (in.sensor_exposure != nullptr)
    {
        if (in.sensor_exposure->coarse_integration_time != sp.coarse_integration_time ||
            in.sensor_exposure->fine_integration_time != sp.fine_integration_time)
            return false;
        for (uint32_t k = 0; k < n; ++k)
            if (in.sensor_exposure->stage_codes[k] != sp.stage_codes[k])
                return false;
        return true;
    }
    // The fallback wants exact equality, for the float gains too: a gain that was rounded on its
    // way into the statistics does not match.
    if (in.exposure->exposure_time != p.exposure_time)
        return false;
    for (uint32_t k = 0; k < n; ++k)
        if (in.exposure->stages[k].gain != p.stages[k].gain)
            return false;
    return true;
}

float LensFNumber(const ka_cmc *cmc)
{
    if (cmc == nullptr || cmc->optomechanics == nullptr || cmc->record_14 == nullptr)
        return -1.0f;
    // The record stores the F-number in hundredths, so 180 means 1.8. A stored 0 stands for no
    // value and gives the same -1 as a missing record.
    const uint16_t v = ka_ulo_get_u16(cmc->record_14 + 8);
    return v != 0 ? v / 100.0f : -1.0f;
}

// Fixed requests and 0 pass through unchanged. The run calls this for the modes other than the
// unsettled one, which goes through the detector instead.
uint32_t ResultFlicker(const ka_ulo_ae_state *s, uint32_t requested)
{
    if (requested == ka_ulo_ae_flicker_50hz || requested == ka_ulo_ae_flicker_60hz || requested == 0)
        return requested;
    // Automatic detection: the frequency earlier uses settled on, else no decision yet.
    const uint8_t elected = s->flicker_history != nullptr ? s->flicker_history->elected : 0;
    return elected == 1 || elected == 2 ? elected : ka_ulo_ae_flicker_unsettled;
}

// Prepares an entry for the gain split: each slot starts at gain 1, the neutral factor, and slots
// past the module's stages are marked as having no stage. Without a stage table two stages of
// kinds 0 and 1 are assumed. Callers clear the entry first, which would otherwise leave the gains
// at zero.
void StageKinds(const ka_ulo_ae_state *s, ka_ulo_ae_exposure_params *p)
{
    const ka_cmc_gain_stages *stages = s->gain_stages;
    const uint32_t n = stages != nullptr ? stages->num_stages : 2;
    for (uint32_t k = 0; k < ka_ulo_max_gain_stages; ++k)
    {
        p->stages[k].kind = k < n ? (stages != nullptr ? stages->stages[k].stage_kind : k) : ka_ulo_no_stage_kind;
        p->stages[k].gain = 1.0f;
    }
    p->num_stages = n;
}

// The paced plan of one exposure: from ref towards w over the period, then on towards the last total.
void PacedPlan(uint32_t w, uint32_t ref, uint32_t last, uint32_t period, uint32_t phase, uint32_t *plan)
{
    // The step count is cut to the plan length, so that writing the ramp cannot run past the
    // array. The arithmetic is signed and 64 bits wide because a falling total gives a negative
    // difference and the products exceed 32 bits.
    const int64_t P = std::min<uint32_t>(period, kPlan);
    // The run keeps the phase below the period, so this is reached when the period is longer than
    // the plan.
    if (phase > P)
    {
        // Past the plan's end the last entry repeats.
        for (uint32_t j = 0; j < kPlan; ++j)
            plan[j] = w;
        return;
    }
    // With ref 1000, w 1400 and a period of 4 the steps are 1100, 1200, 1300 and 1400. At phase 1
    // the first step has been used up and the plan begins at 1200. The lower bound of 1 keeps a
    // total from reaching zero.
    const int64_t d = static_cast<int64_t>(w) - ref;
    const int64_t k = P - phase;
    for (int64_t j = 0; j < k; ++j)
        plan[j] = static_cast<uint32_t>(std::max<int64_t>(1, ref + d * (phase + 1 + j) / P));
    // The entries after the ramp move evenly from w to the last total and land on it in the final
    // entry. If both are equal, the rest of the plan is flat.
    const int64_t rest = kPlan - k;
    for (int64_t j = 0; j < rest; ++j)
        plan[k + j] = static_cast<uint32_t>(
            std::max<int64_t>(1, static_cast<int64_t>(w) + (static_cast<int64_t>(last) - w) * (j + 1) / rest));
}

// Lowers the two time knees by a level m, which moves the split towards gain earlier. Up to 32 the
// change grows with m; from 33 on, knee 2 takes the old knee 1 and knee 1 is halved.
void KneeReduction(ka_ulo_ae_exposure_set *set, uint32_t m)
{
    uint32_t k1 = set->time_knee_1_us, k2 = set->time_knee_2_us;
    if (m < 33)
    {
        // Knee 2 has to be worked out before knee 1 changes, as it closes in on the old knee 1.
        // With knees of 10000 and 30000 and m = 11, knee 2 drops by 6666 to 23334 and knee 1 by
        // 2200 to 7800. Knee 1 reaches its half at m = 25 and stays there.
        k2 -= (k2 > k1 ? k2 - k1 : 0) * m / 33;
        k1 = std::max(set->min_time_us, k1 - (k1 / 2) * std::min<uint32_t>(m, 25) / 25);
    }
    else
    {
        k2 = k1;
        k1 = std::max(k1 - k1 / 2, set->min_time_us);
    }
    set->time_knee_1_us = k1;
    // The minimum time can lift knee 1 above knee 2; this keeps the knees in order for the split.
    set->time_knee_2_us = std::max(k2, k1);
}

void Converge(ka_ulo_ae_exposure_result &r, float distance, uint8_t converged)
{
    r.distance_from_convergence = distance;
    r.converged = converged;
}
// Steps G and H for exposure i: convergence forced after the capture-run limit (immediate runs) or after three
// runs resting at a limit of the range, and the distance.
ka_ulo_ae_distance ConvergeStep(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint32_t total,
                                const ka_ulo_ae_target &target, uint32_t i, uint32_t step, uint8_t flash_lit)
{
    const ka_ulo_ae_tuned tv = ka_ulo_ae_tuned_values(s->tuning);
    uint8_t force = 0;
    const ka_ulo_ae_exposure_set &set = s->exposure_sets[i];
    // An exposure without an input of its own is judged by the recorded product of input 0.
    const uint32_t input = i < stats->num_inputs ? i : 0;
    const uint32_t e = ka_ulo_stats_get_exposure_product(stats, input);
    if (s->convergence_time_q8 == 0 && FlashStatusOf(stats) == 0)
    {
        // The counter belongs to the run, not to the exposure, so just exposure 0 advances it and
        // the others read the same count. The run sets it back to 0 when it analyses a frame with
        // smoothing on.
        if (i == 0)
            ++s->capture_runs;
        force = s->capture_runs > static_cast<int32_t>(tv.capture_run_limit) ? 1 : 0;
    }
    else
    {
        // The ends of the range are shortest time times lowest gain and longest time times highest
        // gain, as products comparable with a total.
        const double maxT = set.max_time_us * static_cast<double>(ka_ulo_ae_set_max_factor(&set));
        const double minT = set.min_time_us * static_cast<double>(ka_ulo_ae_set_min_factor(&set));
        const bool outside = total < minT || total > maxT;
        // Compares with the total and product of the previous run, so the caller must store the
        // new ones after this call. Stored earlier, the total would equal itself and each exposure
        // would seem stuck.
        force = ka_ulo_ae_limit_check(total, s->last_totals[i], e, s->exposure_product_last[i], maxT, minT, outside,
                                      s->run.stuck[i], &s->run.stuck_slot[i], 3, flash_lit)
                    ? 1
                    : 0;
    }
    return ka_ulo_ae_ev_distance(target, total, step, s->convergence_tolerance[i], force);
}
enum class RegionHold
{
    // No hold applies, or regions are present again, and the exposure follows its own target.
    none,
    released, // a manual or fast-converging run ends the hold: the exposure counts as not converged
    keep,     // the exposure stays where the region left it
};

// The region-of-interest hold of one run: the event ends once the statistics are older than the hold time; while
// the hold is active without regions the exposure stays, unless the run is manual or converges fast.
RegionHold RegionHoldStep(ka_ulo_ae_state *s, ka_ulo_statistics *stats, const ka_ulo_ae_input_v1 *in, bool hold_active,
                          bool has_regions, int64_t hold_time_us, float tolerance)
{
    // Clearing the event time is what ends the hold: the run computes an active hold from a
    // non-zero time. The tolerance goes back to the tuned one for exposure 0.
    const auto release = [&] {
        s->run.region_event_time = 0;
        s->convergence_tolerance[0] = tolerance;
        stats->region_hold = 0;
    };
    // The timestamps are compared before they are subtracted, because the difference is unsigned
    // and statistics older than the event would otherwise look like a very long age.
    if (!hold_active && s->run.region_event_time != 0 && stats->frame_timestamp > s->run.region_event_time &&
        static_cast<int64_t>(stats->frame_timestamp - s->run.region_event_time) > hold_time_us)
        release();
    if (!hold_active)
        return RegionHold::none;
    // With regions in the frame the exposure can follow them directly, so the hold is lifted for
    // this frame while the event itself stays open.
    if (has_regions)
    {
        stats->region_hold = 0;
        return RegionHold::none;
    }
    const bool manual =
        in->manual_analog_gain != nullptr || in->manual_iso != nullptr || in->manual_exposure_time_us != nullptr;
    // Both cases need the exposure to move at once, which holding it would prevent. The event is
    // closed too, so the next run does not take the hold up again.
    if (s->fast_convergence || manual)
    {
        release();
        return RegionHold::released;
    }
    return RegionHold::keep;
}
// The recorded exposure of a statistics input replaces a plan entry that lies within a line or two of its time
// and within the tuned tolerance of its total.
void TakeOver(const ka_ulo_ae_state *s, const ka_ulo_stats_input_entry &in, uint32_t product, uint32_t shortest,
              ka_ulo_ae_exposure_params &p, ka_ulo_ae_sensor_params &sp)
{
    // The recorded exposure is read without a check; the caller has to make sure the input has
    // one.
    const ka_ulo_ae_exposure_params &r = *in.exposure;
    const uint32_t dt =
        p.exposure_time > r.exposure_time ? p.exposure_time - r.exposure_time : r.exposure_time - p.exposure_time;
    // The tolerance is tuned in thousandths of the recorded product: a value of 20 with a product
    // of 100000 allows a difference below 2000.
    const double dtotal = std::fabs(static_cast<double>(p.total_target_exposure) - product);
    const double tolerance = s->tuning->ae_params.convergence_tolerance * static_cast<double>(product) / 1000.0;
    // The time may differ by twice the shortest time but by no more than 150: a shortest time of
    // 30 allows 60. The doubling is done in 64 bits so it cannot wrap. A recorded product of 0
    // makes the tolerance 0 and the entry is kept as planned.
    if (dt > std::min<uint64_t>(2ull * shortest, 150) || !(dtotal < tolerance))
        return;
    p.exposure_time = r.exposure_time;
    p.total_target_exposure = product;
    ka_ulo_ae_copy_stage_gains(r, &p);
    if (in.sensor_exposure != nullptr)
        sp = *in.sensor_exposure;
}
} // namespace

// Finds the smallest change of exposure time the sensor can make, by converting two neighbouring
// settings at the minimum and taking the difference. The result is at least 1, also when there is
// no descriptor or a conversion fails, so it can be used as a step size.
uint32_t ka_ulo_ae_time_step(const ka_ulo_ae_sensor_descriptor *d)
{
    if (d == nullptr || !(d->pixel_clock > 0.0f))
        return 1;
    const uint16_t coarse = d->coarse_integration_min, fine = d->fine_integration_min;
    // One more fine step is used when the line has room for it, otherwise one more whole line.
    // With a line of 1000, a margin of 200 and a fine minimum of 800 there is no room and the
    // coarse value goes up. The first comparison keeps the subtraction from going negative before
    // its cast to unsigned.
    const bool fine_step = d->line_length > d->fine_integration_margin &&
                           static_cast<uint32_t>(d->line_length - d->fine_integration_margin) > fine;
    uint32_t t0 = 0, t1 = 0;
    if (ka_exc_lines_to_time(d, coarse, fine, &t0) != ka_err_none ||
        ka_exc_lines_to_time(d, fine_step ? coarse : static_cast<uint16_t>(coarse + 1),
                             fine_step ? static_cast<uint16_t>(fine + 1) : fine, &t1) != ka_err_none)
        return 1;
    return std::max<uint32_t>(1, t1 > t0 ? t1 - t0 : 0);
}

// Distance in exposure steps as log2(current / target): a current level of 0.25 against 0.5 gives
// -1, so negative means too dark. It is damped where the exposure cannot be set finely enough to
// remove the difference.
ka_ulo_ae_distance ka_ulo_ae_ev_distance(const ka_ulo_ae_target &t, uint32_t total, uint32_t step, float tolerance,
                                         uint8_t force)
{
    ka_ulo_ae_distance r{0.0f, 0, 0};
    // The floor keeps the quotient and the logarithm finite for a black frame or a zero target.
    const float current = std::max(t.current, 1e-6f), target = std::max(t.target, 1e-6f);
    float d = std::log2(current / target);
    const float diff = std::fabs(t.current - t.target);
    const double s = std::max<uint32_t>(step, 1);
    // At one sensor step or less, a difference within one grey level of 255 cannot be corrected
    // and counts as none. Up to ten steps the distance shrinks in proportion: a total of 50 with a
    // step of 10 is weighted 0.5. Above that, a difference of two levels is halved.
    if (total <= s && diff <= 1.0f / 255.0f)
        d = 0.0f;
    else if (total <= 10.0 * s)
        d *= static_cast<float>(total / (10.0 * s));
    else if (diff > 1.0f / 255.0f && diff <= 4.0f / 255.0f)
        d *= diff / (4.0f / 255.0f);
    r.distance = d;
    // A total of 0 does not count as being within the tolerance, but force can still report it as
    // converged. The forced flag is set just when the force made the difference, so callers can
    // tell the two apart.
    const bool within = total != 0 && std::fabs(d) <= tolerance;
    r.converged = within || force ? 1 : 0;
    r.forced = force && !within ? 1 : 0;
    return r;
}

ka_ulo_ae_distance ka_ulo_ae_exposure_converge(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint32_t total,
                                               const ka_ulo_ae_target &target, uint32_t i, uint32_t step)
{
    // The index is checked because ConvergeStep uses it on the per-exposure arrays of the state.
    // Bad arguments give distance 0 and not converged.
    if (s == nullptr || s->tuning == nullptr || stats == nullptr || i >= ka_ulo_ae_max_exposures)
        return {0.0f, 0, 0};
    return ConvergeStep(s, stats, total, target, i, step, stats->flash_lit);
}

// Builds a one-entry plan per exposure at gain 1, with times rising from index 0 around a base
// total. It also fills the totals from which the run with the first statistics will start.
void ka_ulo_ae_seed_defaults(ka_ulo_ae_state *s, uint32_t n, ka_ulo_ae_results *results,
                             const ka_cmc_exposure_ratios *ratios)
{
    if (s == nullptr || results == nullptr || s->tuning == nullptr)
        return;
    n = std::min(n, ka_ulo_ae_max_exposures);
    const ka_ulo_ae_tuned tv = ka_ulo_ae_tuned_values(s->tuning);
    uint32_t D = tv.default_total;
    const uint32_t lowest = tv.default_total_range[0], highest = tv.default_total_range[1];
    const uint32_t R = s->flicker_history != nullptr ? s->flicker_history->last_total : 0;
    if (R != 0)
    {
        // The last total of an earlier use is preferred to the tuned default. For a bracket it is
        // kept a factor of two inside the range, leaving room for darker and brighter exposures:
        // with a range of 1000 to 64000, an old total of 50000 becomes 32000.
        const uint32_t lo = n > 1 ? 2 * lowest : lowest, hi = n > 1 ? highest / 2 : highest;
        D = std::max(lo, std::min(hi, R));
    }
    // Without statistics the iris rests out of the way.
    if (s->iris_controller != nullptr)
        ka_ulo_ae_aperture_apply(static_cast<ka_ulo_ae_iris_controller *>(s->iris_controller), nullptr, 2,
                                 results->aperture);
    if (n == 0)
    {
        results->aperture->f_number = -1.0f;
        return;
    }
    uint32_t times[ka_ulo_ae_max_exposures] = {};
    uint32_t m = n;
    // An odd count puts the base itself in the middle; an even count has no exposure at the base,
    // just pairs around it.
    if (n % 2 == 1)
    {
        times[n / 2] = D;
        --m;
    }
    const uint32_t h = m / 2;
    if (h > 0)
    {
        // The steps are sized in powers of two so that the outermost exposures land on the ends of
        // the range. A base of 4000 with a top of 64000 is 4 stops away: five exposures have two
        // steps of 2 stops, about 16000 and 64000. An end of 0 gives a step of 0 and the times
        // equal the base.
        const double up = highest > 0 && D > 0 ? std::log2(static_cast<double>(highest) / D) / h : 0.0;
        const double down = lowest > 0 && D > 0 ? std::log2(static_cast<double>(D) / lowest) / h : 0.0;
        for (uint32_t i = 0; i < m; ++i)
        {
            // Even i fills the brighter side and odd i the darker one, moving outwards. For n = 5
            // the indices are written in the order 3, 1, 4, 0 around the middle 2; for n = 4 they
            // are 2, 1, 3, 0.
            const uint32_t step = i / 2 + 1;
            if (i % 2 == 0)
                times[(n - 1) / 2 + step] = ToU32(std::trunc(D * std::exp2(step * up)));
            else
                times[n / 2 - step] = ToU32(std::trunc(D / std::exp2(step * down)));
        }
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        ka_ulo_ae_exposure_result &er = results->exposures[i];
        er.exposure_index = i;
        er.num_plan_entries = 1;
        ka_ulo_ae_exposure_params &p = er.exposure[0];
        std::memset(&p, 0, sizeof(p));
        StageKinds(s, &p);
        p.exposure_time = times[i];
        p.aperture = -1.0f;
        p.nd_filter = 0;
        p.total_target_exposure = ka_ulo_ae_total_target(&p);
    }
    // Has to come before the totals are stored below, because it may still change times and
    // totals.
    if (n > 1 && ratios != nullptr)
        ka_ulo_ae_seed_ratio_limits(s->tuning, ratios, n, results->exposures);
    // The three stores get the same value on purpose: the held total is where the next run starts,
    // and the other two are the start and the far end of its paced plan. Equal values mean that
    // the plan does not jump.
    for (uint32_t i = 0; i < n; ++i)
        s->held_totals[i] = s->manual_totals[i] = s->last_totals[i] =
            results->exposures[i].exposure[0].total_target_exposure;
    results->aperture->f_number = -1.0f;
}

// Applies the limits to the time ratio of the last to the first exposure, then to neighbours from
// the front. Only times move, so each changed entry gets its total computed again.
void ka_ulo_ae_seed_ratio_limits(const ka_ulo_ae_tuning *tuning, const ka_cmc_exposure_ratios *ratios, uint32_t n,
                                 ka_ulo_ae_exposure_result *exposures)
{
    if (exposures == nullptr || n < 2 || n > ka_ulo_ae_max_exposures)
        return;
    // The limit a time ratio breaks, 0 when it keeps both.
    const auto violated = [](double r, float lowest, float highest) -> double {
        // A limit of 0 or less is not set. The returned limit is positive, which lets 0 stand for
        // "nothing broken".
        if (highest > 0.0f && r > highest)
            return highest;
        if (lowest > 0.0f && r < lowest)
            return lowest;
        return 0.0;
    };
    const auto entry = [&](uint32_t i) -> ka_ulo_ae_exposure_params & { return exposures[i].exposure[0]; };
    float lo = 0.0f, hi = 0.0f;
    ka_ulo_ae_pair_limits(tuning, ratios, false, &lo, &hi);
    ka_ulo_ae_exposure_params &first = entry(0), &last = entry(n - 1);
    if (first.exposure_time > 0)
    {
        const double r = static_cast<double>(last.exposure_time) / first.exposure_time;
        const double L = violated(r, lo, hi);
        if (L > 0.0)
        {
            // The last exposure keeps its time and the first one moves: 1000 and 40000 have a
            // ratio of 40, and with a limit of 16 the first becomes 2500 and the last is 2500 * 16
            // = 40000 again, apart from truncation.
            first.exposure_time = ToU32(std::trunc(first.exposure_time * r / L));
            last.exposure_time = ToU32(std::trunc(first.exposure_time * L));
            first.total_target_exposure = ka_ulo_ae_total_target(&first);
            last.total_target_exposure = ka_ulo_ae_total_target(&last);
        }
    }
    if (n < 3)
        return;
    ka_ulo_ae_pair_limits(tuning, ratios, true, &lo, &hi);
    // Each middle exposure follows its predecessor, which keeps its time.
    for (uint32_t j = 1; j + 1 < n; ++j)
    {
        // The predecessor may have been moved by the step before, so the order from front to back
        // matters. With 2500 before it and a highest ratio of 4, a time of 20000 becomes 10000.
        const ka_ulo_ae_exposure_params &before = entry(j - 1);
        ka_ulo_ae_exposure_params &p = entry(j);
        // A zero time has no ratio to its successor, and the division below would fail.
        if (before.exposure_time == 0)
            continue;
        const double L = violated(static_cast<double>(p.exposure_time) / before.exposure_time, lo, hi);
        if (L > 0.0)
        {
            p.exposure_time = ToU32(std::trunc(before.exposure_time * L));
            p.total_target_exposure = ka_ulo_ae_total_target(&p);
        }
    }
}

// Turns one plan entry of the exposures into what the sensor can set, writing the sensor codes and
// updating time and gains to match. It works in stages, since the joint steps for several
// exposures start from the values converted one by one.
void ka_ulo_ae_sensor_convert(ka_ulo_ae_state *s, uint32_t num_sensors, const ka_ulo_ae_sensor_descriptor *sensors,
                              const ka_ulo_ae_exposure_set *sets, const uint8_t *gain_fixed, const uint8_t *time_fixed,
                              uint32_t n, uint32_t entry, ka_ulo_ae_results *results)
{
    if (s == nullptr || sensors == nullptr || num_sensors == 0 || sets == nullptr || results == nullptr ||
        entry >= kPlan)
        return;
    const uint8_t *limits = s->cmc != nullptr ? s->cmc->integration_limits : nullptr;
    // Each exposure on its own first.
    for (uint32_t i = 0; i < std::min(n, ka_ulo_ae_max_exposures); ++i)
    {
        const ka_ulo_ae_sensor_descriptor *d = &sensors[i < num_sensors ? i : 0];
        ka_ulo_ae_exposure_params &p = results->exposures[i].exposure[entry];
        ka_ulo_ae_convert_entry(limits, d, s->gain_stages, ka_ulo_ae_time_step(d), sets[i].min_frame_time_us,
                                sets[i].max_frame_time_us, gain_fixed[i], time_fixed[i], &p,
                                &results->exposures[i].sensor_exposure[entry]);
        // The conversion gets the entry by pointer and can change its time and gains, so the total
        // from before no longer holds.
        p.total_target_exposure = ka_ulo_ae_total_target(&p);
    }
    // Several exposures are then kept within their ratio limits together.
    if (n >= 2 && s->long_exposure_selector == 0)
        ka_ulo_ae_multi_convert(s, sensors, num_sensors, sets, time_fixed, gain_fixed, n, entry, results,
                                s->two_exposure_mode);
    // The two exposures of the two-exposure mode: smoothed, and fitted into one frame's lines.
    if (n >= 2 && s->two_exposure_mode)
    {
        // Runs after the conversions because it works on the state's results for this mode.
        // Exposure 1 uses the second descriptor when there is one.
        ka_ulo_ae_two_exposure_smooth(s, &sensors[0], 0, 0);
        ka_ulo_ae_two_exposure_smooth(s, &sensors[num_sensors > 1 ? 1 : 0], 1, 0);
        if (entry == 0)
        {
            // The limits come in as const and belong to the caller, so the line budget gets a copy
            // to work on. It is applied to entry 0 alone, the entry that is handed out first.
            ka_ulo_ae_exposure_set set_1 = sets[1];
            ka_ulo_ae_line_budget(s, &sensors[num_sensors > 1 ? 1 : 0], &set_1, results);
        }
    }
}

void ka_ulo_ae_write_maker_note(ka_ulo_ae_state *s, const ka_ulo_ae_results *r, uint32_t n, uint32_t requested,
                                const uint32_t *working)
{
    ka_mkn *mkn = s != nullptr ? s->maker_note : nullptr;
    if (mkn == nullptr || r == nullptr || n == 0)
        return;
    n = std::min(n, ka_ulo_ae_max_exposures);
    uint32_t totals[ka_ulo_ae_max_exposures], times[ka_ulo_ae_max_exposures], plans[ka_ulo_ae_max_exposures];
    int32_t iso[ka_ulo_ae_max_exposures];
    float analog[ka_ulo_ae_max_exposures], digital[ka_ulo_ae_max_exposures], third[ka_ulo_ae_max_exposures];
    float fnum[ka_ulo_ae_max_exposures], dist[ka_ulo_ae_max_exposures];
    for (uint32_t i = 0; i < n; ++i)
    {
        const ka_ulo_ae_exposure_params &p = r->exposures[i].exposure[0];
        totals[i] = p.total_target_exposure;
        times[i] = p.exposure_time;
        analog[i] = p.analog_gain;
        // A module without this gain stage is recorded as -1, which no real gain takes. The index
        // is tested first because it is negative in that case.
        digital[i] = s->gain_stage_index[1] >= 0 ? p.stages[s->gain_stage_index[1]].gain : -1.0f;
        third[i] = s->gain_stage_index[2] >= 0 ? p.stages[s->gain_stage_index[2]].gain : -1.0f;
        fnum[i] = p.aperture;
        iso[i] = p.sensitivity;
        dist[i] = r->exposures[i].distance_from_convergence;
        // This is the total the split started from, while record 57 holds what came out after
        // rounding to sensor codes and anti-flicker times. Comparing the two shows how much was
        // lost on the way.
        plans[i] = working[i * kPlan];
    }
    ka_mkn_add_record(mkn, ka_mkn_format_u32, 57, totals, n, nullptr);
    ka_mkn_add_record(mkn, ka_mkn_format_u32, 58, times, n, nullptr);
    ka_mkn_add_record(mkn, ka_mkn_format_f32, 59, analog, n, nullptr);
    ka_mkn_add_record(mkn, ka_mkn_format_f32, 27, digital, n, nullptr);
    ka_mkn_add_record(mkn, ka_mkn_format_f32, 223, third, n, nullptr);
    ka_mkn_add_record(mkn, ka_mkn_format_f32, 60, fnum, n, nullptr);
    ka_mkn_add_record(mkn, ka_mkn_format_i32, 61, iso, n, nullptr);
    // The record is written from an address, so the value needs a local variable of the right
    // size.
    const uint32_t hints = r->hints;
    ka_mkn_add_record(mkn, ka_mkn_format_i32, 143, &hints, 1, nullptr);
    // Stores the requested mode first and the mode in the result second, so that an automatic
    // request can be told apart from what it settled on.
    const uint8_t flicker[2] = {static_cast<uint8_t>(requested), static_cast<uint8_t>(r->flicker_mode)};
    ka_mkn_add_record(mkn, ka_mkn_format_bytes, 127, flicker, 2, nullptr);
    ka_mkn_add_record(mkn, ka_mkn_format_f32, 222, dist, n, nullptr);
    // The working total of entry 0 of each exposure.
    ka_mkn_add_record(mkn, ka_mkn_format_u32, 160, plans, n, nullptr);
}

// Chooses totals into working, paces them into plans, splits each entry into time and gains and
// remembers what the next run compares with. Statistics may be null: the defaults are then seeded
// and handed out. A failure to prepare the limits does not stop the run, it is returned at the
// end. When the store asks for pacing, three runs in four return early and leave the plans as they
// are.
ka_err ka_ulo_ae_run_core(ka_ulo_statistics *stats, ka_ulo_ae_state *s, const ka_ulo_ae_input_v1 *in)
{
    if (s == nullptr || s->tuning == nullptr || in == nullptr || in->num_exposures < 1 ||
        in->num_exposures > ka_ulo_ae_max_exposures)
        return ka_err_argument;
    const uint32_t n = in->num_exposures;
    // Used without a check from here on, together with its aperture and its first flash, so the
    // state must have its results attached before the first run.
    ka_ulo_ae_results *res = s->results;
    // 3 (frame state): a pending frame state 5 of the first descriptor is consumed for this run; the caller's
    // descriptors are left as they are.
    ka_ulo_ae_input_v1 consumed_input;
    // Declared outside the block below because the input pointer is redirected to these copies and
    // has to stay valid until the end of the run.
    ka_ulo_ae_sensor_descriptor consumed_sensors[ka_ulo_ae_max_exposures];
    s->frame_state_consumed = 0;
    if (in->sensor_descriptors != nullptr && in->num_sensor_descriptors > 0 &&
        in->sensor_descriptors[0].frame_state == 5)
    {
        const uint32_t k = std::min(in->num_sensor_descriptors, ka_ulo_ae_max_exposures);
        std::copy(in->sensor_descriptors, in->sensor_descriptors + k, consumed_sensors);
        // With the state back at 0 the rest of this run treats the frame as ordinary, so the
        // region logic, which is off for a non-zero state, stays available. The flag set below
        // tells others that the state was taken.
        consumed_sensors[0].frame_state = 0;
        consumed_input = *in;
        consumed_input.sensor_descriptors = consumed_sensors;
        consumed_input.num_sensor_descriptors = k;
        in = &consumed_input;
        s->frame_state_consumed = 1;
    }
    const ka_ulo_ae_tuned tv = ka_ulo_ae_tuned_values(s->tuning);
    ka_err status = ka_err_none;

    // 1: the ordinary frames' set when the run is not immediate.
    const uint8_t flash_lit = stats != nullptr ? stats->flash_lit : 0;
    // An immediate run, with a convergence time of 0, keeps the statistics it was given. The
    // flash-lit flag has been read above from that given set and is not read again after the
    // switch.
    if (in->manual_convergence_time != 0.0f && stats != nullptr)
    {
        ka_ulo_statistics *ordinary = ka_ulo_stats_get_reference_set(stats);
        if (ordinary != nullptr && ordinary->initialised)
            stats = ordinary;
    }
    // Statistics without inputs count as no statistics; the steps below read the first input
    // without checking again.
    if (stats != nullptr && (stats->inputs == nullptr || stats->num_inputs == 0))
        stats = nullptr;
    // 2: bookkeeping.
    if (stats != nullptr && stats->frame_timestamp > s->last_stats_time)
        s->time_budget_us = ToU32(static_cast<double>(s->time_budget_us) +
                                  static_cast<double>(stats->frame_timestamp - s->last_stats_time));
    // Still looks at the feature bits stored by the previous run, as this run merges its own in
    // step 4. The hold is active while the age of the region event is at most the hold time for
    // this frame.
    bool region_hold = false;
    if ((s->feature_flags & 4) != 0 && s->run.region_event_time != 0 && stats != nullptr)
        region_hold = static_cast<int64_t>(stats->frame_timestamp - s->run.region_event_time) <=
                      ka_ulo_stats_face_centred_time(stats, tv.region_hold_time_us);
    if (s->maker_note != nullptr)
    {
        // Dropped at the start so that a run that does not write these two records leaves no
        // values of an earlier run behind.
        ka_mkn_remove_record(s->maker_note, ka_mkn_format_i32, 153);
        ka_mkn_remove_record(s->maker_note, ka_mkn_format_i32, 71);
    }
    // 3: several exposures.
    if (n >= 2)
        s->bracketing_counter = stats != nullptr ? -1 : static_cast<int32_t>(n);
    // The statistics of both exposures learn which of them carries the long total.
    if (n >= 2 && stats != nullptr && s->two_exposure_mode)
    {
        stats->two_exposure = 1;
        stats->long_exposure_selector = s->long_exposure_selector;
    }
    // Kept because step 11 counts the counter down. After a bracket of 3 without statistics the
    // following single-exposure runs start at 3, 2 and 1; the first two are reported as not
    // converged and the last one may converge.
    const int32_t bracketing_at_start = s->bracketing_counter;
    // 4: feature bits.
    uint32_t flags = s->tuning->ae_params.feature_flags;
    // A switch of 2 turns its feature on, 1 turns it off, and other values leave the tuned
    // setting.
    if (in->feature_switches != nullptr)
        for (uint32_t k = 0; k < 6; ++k)
        {
            if (in->feature_switches[k] == 2)
                flags |= kFeatureBits[k];
            else if (in->feature_switches[k] == 1)
                flags &= ~kFeatureBits[k];
        }
    s->feature_flags = flags;
    // 5: flicker.
    res->flicker_mode = in->flicker_mode == ka_ulo_ae_flicker_unsettled
                            ? ka_ulo_ae_flicker_detect(stats, s, SensorOf(in, 0), in->flicker_mode, n)
                            : ResultFlicker(s, in->flicker_mode);
    // 6: pacing by the store.
    if (stats != nullptr && ka_ulo_stats_config_flag_4(stats) && (s->run.store_pacing++ % 4) != 0)
        return ka_err_none;
    // 7, 8: convergence time and changes.
    ka_ulo_ae_set_convergence_time(s, in->manual_convergence_time);
    // A window or coordinate counts as changed when it appears, disappears or has different bytes.
    // The bytes are compared just when both runs had one, as the stored copy is otherwise out of
    // date.
    const bool has_window = in->exposure_window != nullptr, has_coord = in->exposure_coordinate != nullptr;
    bool window_changed = has_window != (s->run.had_window != 0) || has_coord != (s->run.had_coordinate != 0);
    if (!window_changed && has_window)
        window_changed = std::memcmp(in->exposure_window, s->run.window, sizeof(s->run.window)) != 0;
    if (!window_changed && has_coord)
        window_changed = std::memcmp(in->exposure_coordinate, s->run.coordinate, sizeof(s->run.coordinate)) != 0;
    const bool ev_changed = in->ev_shift != s->ev_shift_last;
    // Must follow the call that sets the convergence time. The value is fixed here for the whole
    // run, although the time itself is changed again further down.
    const uint8_t smoothing = s->convergence_time_q8 != 0 ? 1 : 0;
    // Decides whether a plan of several entries is worth making: a lit flash, a new EV shift or a
    // running bracket makes the next frames hard to predict, and then one entry is handed out.
    const bool steady = smoothing && !flash_lit && !ev_changed && s->bracketing_counter <= 0;
    // 9: pacing phase, defaults without statistics, flash-lit runs.
    uint32_t flash_status = s->last_flash_status;
    const uint32_t pacing = s->tuning->ae_params.pacing;
    // The low seven bits give the runs between two analyses, so a pacing of 3 means a period of 4
    // with phases 0 to 3. Bit 128 is separate and switches the plans of several entries off. The
    // added 1 keeps the modulo below from dividing by zero.
    const uint32_t period = (pacing & 127) + 1;
    uint32_t phase = static_cast<uint32_t>(std::max(s->frame_counter, 0)) % period;
    if (stats == nullptr)
        ka_ulo_ae_seed_defaults(s, n, res, s->exposure_ratios);
    if (flash_lit)
    {
        // The first two lit runs restart at phase 0 and are marked as not converged, so that step
        // B lets them through to the analysis. Later runs are declared converged once the limit is
        // passed: a limit of 4 with a pacing of 3 does so from run 13 on.
        ++s->flash_lit_counter;
        if (s->flash_lit_counter <= 2)
        {
            res->exposures[0].converged = 0;
            phase = 0;
            s->convergence_tolerance[0] = tv.tolerance;
        }
        else if (s->flash_lit_counter > static_cast<int32_t>(tv.flash_lit_run_limit * (pacing & 127)))
            res->exposures[0].converged = 1;
    }
    else
        s->flash_lit_counter = 0;
    // 10: per exposure.
    uint32_t steps[ka_ulo_ae_max_exposures];
    uint32_t working[ka_ulo_ae_max_exposures * kPlan] = {};
    uint8_t gain_fixed[ka_ulo_ae_max_exposures] = {}, time_fixed[ka_ulo_ae_max_exposures] = {};
    // The limits as they were before the manual inputs act on them; the manual mode returns to
    // them when an EV shift is applied.
    ka_ulo_ae_exposure_set saved[ka_ulo_ae_max_exposures];
    for (uint32_t i = 0; i < n; ++i)
    {
        steps[i] = ka_ulo_ae_time_step(SensorOf(in, i));
        working[i * kPlan] = s->held_totals[i];
        // A null array or a value of 0 or less leaves the gain automatic for that exposure, so
        // manual and automatic exposures can be mixed in one call.
        gain_fixed[i] = (in->manual_analog_gain != nullptr && in->manual_analog_gain[i] > 0.0f) ||
                        (in->manual_iso != nullptr && in->manual_iso[i] > 0);
        time_fixed[i] = in->manual_exposure_time_us != nullptr && in->manual_exposure_time_us[i] > 0;
        saved[i] = s->exposure_sets[i];
    }
    const uint8_t *integration = s->cmc != nullptr ? s->cmc->integration_limits : nullptr;
    if (ka_ulo_ae_prepare_limits(integration, in->num_sensor_descriptors, in->sensor_descriptors, steps,
                                 in->manual_limits, in->manual_exposure_time_us, s->exposure_ratios, n,
                                 s->exposure_sets) != ka_err_none)
        status = ka_err_argument;
    // The three calls work on the same sets in turn. The rounding to sensor settings comes last so
    // that it sees the limits as the manual times and gains have left them.
    ka_ulo_ae_manual_gain_limits(s->base_iso, s->gain_stages, s->gain_stage_index[0], in->manual_limits, in->manual_iso,
                                 in->manual_analog_gain, n, s->two_exposure_mode, in->sensor_descriptors,
                                 s->exposure_sets);
    ka_ulo_ae_quantize_limits(in->manual_analog_gain, in->manual_iso, integration, in->num_sensor_descriptors,
                              in->sensor_descriptors, steps, s->gain_stages, n, s->exposure_sets);
    // 11: the mode.
    const bool has_iris = s->iris_controller != nullptr;
    // Needs both a time and a gain. With one of them missing, or with an iris controller, the run
    // stays automatic, and the manual value acts through the limits prepared above.
    const bool manual = in->manual_exposure_time_us != nullptr &&
                        (in->manual_analog_gain != nullptr || in->manual_iso != nullptr) && !has_iris;
    // An index past the last entry stands for "no entry matched" and makes the plan counter in
    // step 12 skip all ids of the old plan.
    uint32_t matched = kPlan;
    if (manual || in->manual_total_exposure != nullptr)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            ka_ulo_ae_exposure_set &set = s->exposure_sets[i];
            uint32_t total;
            if (manual)
            {
                float gain = in->manual_analog_gain != nullptr ? in->manual_analog_gain[i] : -1.0f;
                // An ISO value wins over an analog gain. ISO 400 at a base of 100 is a gain of 4,
                // and with a time of 10000 the total becomes 40000.
                if (in->manual_iso != nullptr && in->manual_iso[i] > 0)
                    gain = static_cast<float>(in->manual_iso[i]) / s->base_iso;
                double t = static_cast<double>(in->manual_exposure_time_us[i]) * gain;
                if (std::fabs(in->ev_shift) > 0.0001f)
                {
                    // A shift of 1 with a bias of 0 doubles the total. The set goes back to its
                    // saved limits, since those adapted to the manual values would not leave the
                    // shifted total room to be split.
                    t *= std::exp2(tv.ev_bias) * std::exp2(in->ev_shift);
                    set = saved[i];
                }
                total = ToU32(t);
            }
            else
            {
                // A stage the module lacks has a negative index and counts as a factor of 1, which
                // leaves the product of time and gains unchanged.
                const auto stage = [&](int32_t k, bool high) {
                    return k >= 0 ? (high ? set.gain_limits[k].max : set.gain_limits[k].min) : 1.0f;
                };
                const double lo = static_cast<double>(set.min_time_us) * stage(s->gain_stage_index[0], false) *
                                  stage(s->gain_stage_index[1], false);
                const double hi = static_cast<double>(set.max_time_us) * stage(s->gain_stage_index[0], true) *
                                  stage(s->gain_stage_index[1], true);
                // std::clamp is undefined when the upper bound lies below the lower, hence the
                // maximum in the upper bound.
                total = ToU32(std::clamp<double>(in->manual_total_exposure[i], lo, std::max(lo, hi)));
            }
            working[i * kPlan] = total;
            s->manual_totals[i] = total;
            // A fixed total has no target to approach, so it counts as converged at once.
            Converge(res->exposures[i], 0.0f, 1);
        }
        flash_status = in->flash_mode == 1 ? (smoothing ? 1u : 3u) : 0u;
    }
    else
    {
        // Automatic exposure.
        bool done = false;
        // A: flash hold.
        if (!smoothing)
        {
            // Keeps the held total until 200000 microseconds of frame time have been added up. At
            // 33333 per frame the sum is 199998 after six runs, so a seventh still holds and the
            // eighth goes on. A run with smoothing sets the sum back to 0.
            if (in->flash_mode != 2 && (flags & 8) != 0 && stats != nullptr && s->flash_hold_us < 200000)
            {
                s->flash_hold_us += ToU32(static_cast<double>(stats->frame_timestamp - s->last_stats_time));
                working[0] = s->held_totals[0];
                flash_status = 4;
                done = true;
            }
        }
        else
            s->flash_hold_us = 0;
        // B: flash-lit frames.
        if (!done && stats != nullptr)
        {
            // An unlit frame may go on, and a lit one just while it is not converged and at phase
            // 0. Other lit frames repeat the last total, because their brightness comes from the
            // flash and would pull the exposure down.
            if (!flash_lit || (!res->exposures[0].converged && phase == 0))
            {
                // The first unlit frame after lit ones: its statistics may still carry the flash
                // exposure, so the held total is used again and a cool-down begins. The flag in
                // the run state is that of the previous run.
                if (s->run.flash_lit && !flash_lit)
                {
                    working[0] = s->held_totals[0];
                    phase = 0;
                    s->frame_counter = 0;
                    s->flash_cooldown = 1;
                    s->flash_cooldown_runs = 0;
                    flash_status = 0;
                    done = true;
                }
            }
            else
            {
                working[0] = s->last_totals[0];
                done = true;
            }
        }
        // C: was the frame taken with an entry of the last plan?
        bool match = false;
        if (!done && stats != nullptr)
            for (uint32_t k = 0; k < stats->num_inputs && !match; ++k)
            {
                // An input beyond the exposures the state can store is compared with the last of
                // them, keeping the index in range.
                const ka_ulo_ae_exposure_result &er = res->exposures[std::min(k, ka_ulo_ae_max_exposures - 1)];
                for (uint32_t j = 0; j < std::min(er.num_plan_entries, kPlan); ++j)
                    if (ka_ulo_ae_same_gains(stats->inputs[k], er.exposure[j], er.sensor_exposure[j]))
                    {
                        // The entry number is used later to continue the plan ids. A match also
                        // skips the hold below, since the statistics then show the effect of an
                        // exposure this code asked for.
                        matched = j;
                        match = true;
                        break;
                    }
            }
        // D: hold.
        if (!done && !match)
        {
            // Without statistics there is nothing to analyse and the hold is certain. This sets
            // done as well, which is why the code from the grid lookup on can use the statistics
            // without a null check.
            bool hold = stats == nullptr;
            if (!hold)
            {
                const float last_mean = s->last_hist_mean[0];
                const uint32_t fs = FlashStatusOf(stats);
                // Between two analyses the totals stay as long as nothing has moved: the mean is
                // still between the last mean and the kept target, give or take half a grey level,
                // and the settings are those of the previous run. Flash status 2 or 3 needs a
                // fresh analysis.
                hold = phase != 0 && !ka_ulo_ae_band_exit(stats, last_mean, s->kept_target, 0.5f / 255.0f) &&
                       !s->fast_convergence && smoothing == s->run.smoothing && res->num_exposures == n &&
                       !ev_changed && !window_changed && s->bracketing_counter <= 0 && fs != 2 && fs != 3;
            }
            if (hold)
            {
                for (uint32_t i = 0; i < n; ++i)
                    working[i * kPlan] = smoothing ? s->held_totals[i] : s->last_totals[i];
                if (s->two_exposure_stats && n >= 2 && stats != nullptr)
                {
                    // Overrides the totals chosen just above with those of the last two-exposure
                    // analysis.
                    working[0] = s->kept_working[0];
                    working[kPlan] = s->kept_working[1];
                }
                done = true;
            }
        }
        // If the grid is missing, working keeps the held totals it was filled with in step 10, so
        // the run still hands out a plan.
        ka_ulo_stats_grid_conversion *grid = !done ? ka_ulo_stats_get_rgbs_grid(stats, 0) : nullptr;
        if (!done && grid != nullptr && grid->plain != nullptr)
        {
            if (n >= 2)
            {
                // L: several exposures: the short and the long end of the frame each get their own target, the
                // exposures between are spaced geometrically.
                ka_ulo_ae_multi_exposure_analysis(s, stats, n, s->exposure_sets, res, working, steps, window_changed,
                                                  in->ev_shift, &s->two_records[0], &s->two_records[1]);
                s->selector_swapped = 0;
                // The region hold, as for one exposure.
                const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(stats, 0);
                const ka_ulo_ae_sensor_descriptor *first = SensorOf(in, 0);
                const bool state_code = first != nullptr && first->frame_state != 0;
                // Has to be decided before the region hold step, which lets go of the hold when
                // fast convergence is on.
                if (stats->scene_change || (FlashStatusOf(stats) == 2 && s->preflash_runs == 1))
                    s->fast_convergence = 1;
                if (RegionHoldStep(s, stats, in, region_hold && !state_code && !s->region_target,
                                   regions != nullptr && regions->count > 0 && regions->entries != nullptr,
                                   ka_ulo_stats_face_centred_time(stats, tv.region_hold_time_us),
                                   tv.tolerance) == RegionHold::keep)
                    stats->region_hold = 1;
                if (s->two_exposure_stats)
                {
                    // The long total of the two-exposure mode from the frame's own analysis; a hold restores
                    // these totals.
                    const ka_ulo_ae_target t = ka_ulo_ae_target_analysis(
                        stats, in->sensor_descriptors, in->num_sensor_descriptors, s, in->priority_mode,
                        in->exposure_coordinate, in->exposure_window, smoothing, window_changed, in->ev_shift, n);
                    // The long total is judged against the input that carries it, which is input 1
                    // when the selector says so and that input exists.
                    const uint32_t input = s->long_exposure_selector == 1 && stats->num_inputs > 1 ? 1 : 0;
                    s->long_total = ka_ulo_ae_new_total(s, t, ka_ulo_stats_get_exposure_product(stats, input));
                    ka_ulo_ae_two_exposure_converge(s, stats, working, steps, res);
                    // Kept before the smoothing below, so that a later hold starts from the
                    // unsmoothed totals and does not smooth them a second time.
                    s->kept_working[0] = working[0];
                    s->kept_working[1] = working[kPlan];
                    ka_ulo_ae_smooth(stats, s, res, n, window_changed, flash_lit, ev_changed, s->bracketing_counter > 0,
                                     steady, working);
                }
                s->last_hist_mean[0] = GridMean(stats);
                s->run.converged_0 = res->exposures[0].converged;
            }
            else
            {
                // E: fast convergence after a scene change.
                const float band = 0.15f;
                // Two signs of a new scene: the mean lies more than 0.15 outside the range between
                // the last mean and the kept target, or the brightness has moved away from the
                // value noted at convergence. A negative reference means that no convergence has
                // been noted yet.
                if (ka_ulo_ae_band_exit(stats, s->last_hist_mean[0], s->kept_target, band) ||
                    (s->convergence_reference >= 0.0f &&
                     ka_ulo_stats_brightness_changed(stats, 0, s->convergence_reference, 3.0f, 0)))
                    stats->scene_change = 1;
                // F: target and new total.
                ka_ulo_ae_target target = ka_ulo_ae_target_analysis(
                    stats, in->sensor_descriptors, in->num_sensor_descriptors, s, in->priority_mode,
                    in->exposure_coordinate, in->exposure_window, smoothing, window_changed, in->ev_shift, n);
                const uint32_t e = ka_ulo_stats_get_exposure_product(stats, 0);
                // The exposure scale other algorithms ask for (the tone curve), without an EV shift only.
                float total_scale = 1.0f;
                ka_ulo_stats_exchange *request = in->ev_shift == 0.0f ? ka_ulo_stats_get_exchange(stats) : nullptr;
                if (request != nullptr)
                {
                    const bool flicker =
                        res->flicker_mode == ka_ulo_ae_flicker_50hz || res->flicker_mode == ka_ulo_ae_flicker_60hz;
                    request->flicker_flag = flicker ? 1 : 0;
                    // With a flicker frequency known the request is ignored, as a factor of 1
                    // changes neither the target nor the total.
                    const float factor = flicker ? 1.0f : request->gbce_exposure_scale;
                    const ka_ulo_ae_exposure_params &last = res->exposures[0].exposure[0];
                    if (last.analog_gain <= 16.0f && factor > 0.0f)
                    {
                        // Kind 2 scales the target, so the factor acts through the new total and
                        // the distance. Kind 1 leaves the target alone and scales the finished
                        // total. A last analog gain above 16 blocks both.
                        if (request->gbce_feedback_kind == 2)
                        {
                            target.target *= factor;
                            request->ae_gain_product = last.analog_gain * last.digital_gain;
                        }
                        else if (request->gbce_feedback_kind == 1)
                            total_scale = factor;
                    }
                }
                // Single-exposure runs after a bracket without statistics: the target settles on the bracket's.
                if (s->bracketing_counter >= 1)
                {
                    // A trial distance without force, used just to judge whether this frame lies
                    // nearer its target than the best one so far.
                    const ka_ulo_ae_distance pre = ka_ulo_ae_ev_distance(target, ka_ulo_ae_new_total(s, target, e),
                                                                         steps[0], s->convergence_tolerance[0], 0);
                    float &T = s->bracketing_target;
                    // A negative value means that the bracket has no target yet, so the first
                    // frame supplies it. A frame farther away than the best one does not change
                    // it.
                    if (T < 0.0f)
                        T = target.target;
                    else if (std::fabs(pre.distance) > std::fabs(s->bracketing_distance))
                        target.target = T;
                    else
                    {
                        // The weight of the new target falls as the ratio rises: full up to 0.015
                        // and none from 0.05 on. The cube keeps it high in between: a ratio of
                        // 0.0325 gives t = 0.5 and c = 1 - 0.125 = 0.875.
                        const float x = ka_ulo_hist_last_ratio(grid->plain);
                        const float t = ka_ulo_ae_lerp_clamped(x, 0.015f, 1.0f, 0.05f, 0.0f);
                        const float c = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
                        if (c >= 1.0f)
                            T = target.target;
                        else if (c > 0.0f)
                            T += (target.target - T) * c;
                        target.target = T;
                    }
                }
                uint32_t total = ka_ulo_ae_new_total(s, target, e);
                if (total_scale != 1.0f)
                    total = ka_ulo_ae_scale_total(total_scale, total);
                // A negative manual time asks for the tuned one; 0 or more is used as given.
                float base = in->manual_convergence_time < 0.0f ? tv.convergence_time : in->manual_convergence_time;
                float seconds = base;
                if (s->fast_convergence)
                {
                    // After a scene change, dark and bright frames converge faster than mid-tones:
                    // a mean of 0.2 or 0.8 gives a factor of 0.55, 0.1 or less gives 0.1, and 0.3
                    // to 0.7 leaves the time as it is.
                    const float m = target.current;
                    float f = 0.1f;
                    if (m <= 0.1f)
                        f = 0.1f;
                    else if (m <= 0.3f)
                        f = 0.1f + 0.9f * (m - 0.1f) / 0.2f;
                    else if (m <= 0.7f)
                        f = 1.0f;
                    else if (m <= 0.9f)
                        f = 1.0f - 0.9f * (m - 0.7f) / 0.2f;
                    seconds *= f;
                }
                // The bounds depend on the base so that the lower one cannot exceed it: a base of
                // 0.1 stays 0.1, a base of 0.5 shortened to 0.05 is lifted to 0.2, and a base of 2
                // is cut to 1. A base of 0 stays 0, which keeps an immediate run immediate.
                seconds = std::clamp(seconds, std::min(base, 0.2f), std::min(base, 1.0f));
                ka_ulo_ae_set_convergence_time(s, seconds);
                // G, H: forced convergence, exposures resting at a limit of their range, and the distance; an
                // exposure inside the tolerance stays where it is.
                ka_ulo_ae_distance dist = ConvergeStep(s, stats, total, target, 0, steps[0], flash_lit);
                // Through a bracket the best exposure of the sequence is kept.
                if (s->bracketing_counter >= 1)
                {
                    const float d = dist.distance, D = s->bracketing_distance;
                    const uint32_t B = s->bracketing_total;
                    // The smaller distance wins, and on equal size with opposite sign the newer
                    // frame does. At exactly the same distance a larger total is preferred when
                    // too dark and a smaller one when too bright, as it goes further in the needed
                    // direction.
                    const bool better = (d != D && std::fabs(d) <= std::fabs(D)) ||
                                        (d == D && ((d < 0.0f && total > B) || (d > 0.0f && total < B)));
                    if (better)
                    {
                        s->bracketing_distance = d;
                        s->bracketing_total = total;
                        s->bracketing_converged = dist.converged;
                    }
                    else
                    {
                        // Total, distance and converged state go back together, so that the result
                        // describes one and the same frame.
                        total = B;
                        dist.distance = D;
                        dist.converged = s->bracketing_converged;
                    }
                    --s->bracketing_counter;
                }
                const ka_ulo_ae_distance at_product =
                    ka_ulo_ae_ev_distance(target, e, steps[0], s->convergence_tolerance[0], 0);
                // If the exposure the frame was taken with already meets the target, it is kept
                // instead of the new total. This avoids small movements inside the tolerance, and
                // it also overrides the choice made for a bracket.
                if (at_product.converged && e > 0)
                {
                    dist = at_product;
                    total = e;
                }
                // I: regions of interest converge slower, and so for a while after the last one has gone.
                const ka_ulo_ae_sensor_descriptor *first = SensorOf(in, 0);
                const bool state_code = first != nullptr && first->frame_state != 0;
                const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(stats, 0);
                const bool has_regions = regions != nullptr && regions->count > 0 && regions->entries != nullptr;
                // A manual convergence time or fast convergence takes precedence over the slower
                // pace.
                if (!state_code && !s->fast_convergence && in->manual_convergence_time < 0.0f)
                {
                    const uint64_t event = s->run.region_event_time;
                    if (has_regions)
                        ka_ulo_ae_set_convergence_time(s, tv.convergence_time * 4.0f);
                    else if ((flags & 4) != 0 && event != 0 && stats->frame_timestamp >= event &&
                             stats->frame_timestamp - event <= tv.region_hold_time_us && tv.region_hold_time_us > 0)
                    {
                        // The time falls evenly from four times the tuned one to the tuned one:
                        // halfway through the hold time the factor is 4 - 1.5 = 2.5. The condition
                        // above has made sure that the age is not negative and the hold time not
                        // zero.
                        const float age = static_cast<float>(stats->frame_timestamp - event);
                        ka_ulo_ae_set_convergence_time(
                            s, tv.convergence_time * (4.0f - 3.0f * age / static_cast<float>(tv.region_hold_time_us)));
                    }
                }
                // J: fast convergence, the region hold and the guard of a bright region.
                if (stats->scene_change || (FlashStatusOf(stats) == 2 && s->preflash_runs == 1))
                    s->fast_convergence = 1;
                // The flag set just above is read by the hold step in this run, while the shorter
                // convergence time was already worked out and follows from the next run on.
                const bool hold_active = region_hold && !state_code && !s->region_target;
                const RegionHold held =
                    RegionHoldStep(s, stats, in, hold_active, has_regions, tv.region_hold_time_us, tv.tolerance);
                if (held == RegionHold::released)
                    dist.converged = 0;
                else if (held == RegionHold::keep && e > 0)
                {
                    // The exposure stays where the region left it.
                    total = e;
                    // Marks the hold in the statistics; the end of the run copies it into the
                    // state and the maker note.
                    stats->region_hold = 1;
                }
                if (has_regions && !state_code)
                {
                    const ka_ulo_stats_face_region &r0 = regions->entries[0];
                    const ka_ulo_ae_region_band band = ka_ulo_ae_region_band_tuned(s->tuning);
                    const float w = std::min(1.0f, r0.area_ratio / band.reference_size);
                    const float p =
                        std::max(1.0f, static_cast<float>(ka_ulo_stats_lookup_int(stats, 1, 0.85f, r0.percentiles_6)));
                    // A large bright region prevents a stop while the exposure is still moving. A
                    // level of 220 is 0.86, which passes 0.65 at an area weight of 0.8 (0.69) but
                    // not at 0.7 (0.60). A change ratio of exactly 1 means the last total equalled
                    // the recorded one, so nothing is moving.
                    if (p / 255.0f * w > 0.65f && stats->exposure_change_ratio != 1.0f && dist.converged)
                    {
                        dist.converged = 0;
                        s->convergence_tolerance[0] = tv.tolerance;
                    }
                }
                // K: bookkeeping.
                if (bracketing_at_start >= 2)
                    dist.converged = 0;
                else if (dist.converged && !s->run.converged_0)
                {
                    // Taken just on the change from not converged to converged. Renewing it in
                    // each converged run would let the reference drift along with a slow change,
                    // and the scene test in E would miss it.
                    s->convergence_reference = ka_ulo_stats_get_scene_brightness(stats);
                    s->fast_convergence = 0;
                }
                // These values are what the next run compares with, so they may be written just
                // after the convergence step has read the old ones.
                s->exposure_product_last[0] = e;
                s->last_hist_mean[0] = GridMean(stats);
                s->run.converged_0 = dist.converged;
                s->distance_prev[0] = dist.distance;
                s->last_totals[0] = total;
                working[0] = total;
                Converge(res->exposures[0], dist.distance, dist.converged);
            }
            // M: flash, pacing restart and smoothing.
            if (!flash_lit)
                flash_status =
                    ka_ulo_ae_flash_decide(stats, s, working[0], s->active_thresholds[0], smoothing, in->flash_mode);
            if (smoothing)
                s->capture_runs = 0;
            // New totals start a new plan at its first step. The counter goes up by one at the end
            // of the run, so the next frame sees phase 1 when the period is longer than 1.
            phase = 0;
            s->frame_counter = 0;
            // The iris stays still during a bracket, because its movement would change the
            // brightness the frames are compared by.
            if (s->bracketing_counter <= 0)
                ka_ulo_ae_iris_control(s, stats, in->aperture_mode, working, s->manual_totals, s->exposure_sets,
                                       s->exposure_ratios, res, n);
            // The two-exposure branch above has done its own smoothing; a second pass would pace
            // the same step twice.
            if (!s->two_exposure_stats)
                ka_ulo_ae_smooth(stats, s, res, n, window_changed, flash_lit, ev_changed, s->bracketing_counter > 0,
                                 steady, working);
        }
    }
    // 12: aperture and plan counter.
    const float fnum = LensFNumber(s->cmc);
    res->aperture->f_number = fnum;
    res->aperture->iris_mode = in->aperture_mode;
    if (s->iris_controller != nullptr)
    {
        auto *iris = static_cast<ka_ulo_ae_iris_controller *>(s->iris_controller);
        if (in->aperture_mode != 0)
            ka_ulo_ae_aperture_apply(iris, stats, in->aperture_mode, res->aperture);
        res->aperture->iris_command = iris->command;
    }
    // Ids continue after the entry the frame was taken with: if entry 2 of a plan starting at id
    // 100 matched, the new plan starts at 103. Without a match the counter jumps past the end of
    // the old plan, so its ids are not used again.
    s->run.plan_counter += matched + 1;
    // 13: pacing of the applied totals.
    uint32_t plan_entries = 1;
    if (steady && (pacing & 128) == 0)
    {
        plan_entries = kPlan;
        for (uint32_t i = 0; i < n; ++i)
        {
            uint32_t plan[kPlan];
            PacedPlan(working[i * kPlan], s->manual_totals[i], s->last_totals[i], period, phase, plan);
            // From here on the first element of a row is the first paced step and no longer the
            // chosen total. The pre-flash exposure, the stored last total and the maker note read
            // that paced value.
            std::copy(plan, plan + kPlan, working + i * kPlan);
        }
    }
    // 14: shorter time knees in low light.
    if ((flags & 1) != 0 && stats != nullptr)
        for (uint32_t i = 0; i < n; ++i)
            KneeReduction(&s->exposure_sets[i], ka_ulo_stats_get_flag_byte(stats));
    // 15: flash and the persistent total.
    if (flash_lit && s->flash_lit_counter == 2)
        s->preflash_reference = s->last_totals[0];
    if (flash_status == 2 && s->preflash_runs == 1 && stats != nullptr)
    {
        // The first pre-flash run: a shorter exposure for the flash, by the light level and the scene brightness.
        const ka_ulo_ae_exposure_set &set = s->exposure_sets[0];
        const double highest = set.max_time_us * static_cast<double>(ka_ulo_ae_set_max_factor(&set));
        // Starts from the smallest of the current, last and reference totals and the top of the
        // range, so that the pre-flash exposure does not exceed one of them.
        const double base = std::min<double>({static_cast<double>(working[0]), static_cast<double>(s->last_totals[0]),
                                              static_cast<double>(s->preflash_reference), highest});
        const float v = static_cast<float>(stats->light_level);
        // With a base of 20000, a light level of 50 and a scene brightness of 100 the factors are
        // 0.5 and 0.25, giving 2500 before the tuned range is applied. Both factors rise to 1 at
        // 3000, where the base is used unchanged.
        const float a = v <= 85.0f ? 0.5f : ka_ulo_ae_lerp_clamped(v, 85.0f, 0.5f, 3000.0f, 1.0f);
        const float b = ka_ulo_ae_lerp_clamped(ka_ulo_stats_get_scene_brightness(stats), 100.0f, 0.25f, 3000.0f, 1.0f);
        const uint32_t lo = s->preflash_total_range[0], hi = std::max(lo, s->preflash_total_range[1]);
        working[0] = std::clamp(ToU32(std::trunc(base * a * b)), lo, hi);
    }
    res->flashes[0].status = flash_status;
    // A non-zero status gives full power, the hold status 4 included; two units get their own
    // shares below.
    res->flashes[0].power = flash_status != 0 ? 100 : 0;
    if (res->num_flashes >= 2)
    {
        // Two units share the flash by the mix that brings the frame nearest its target colour; the module's
        // flash record decides whether the second unit is there.
        const ka_cmc_flashes *units = s->cmc != nullptr ? s->cmc->flashes : nullptr;
        // The result's count is corrected to what the module has, so a caller that prepared two
        // entries can see that just one is used.
        res->num_flashes = units != nullptr && units->num_flashes >= 2 ? 2 : 1;
        if (res->num_flashes == 2)
        {
            float percent[ka_ulo_ae_max_flashes];
            ka_ulo_stats_get_histogram_midpoints(stats != nullptr ? ka_ulo_stats_get_reference_set(stats) : nullptr,
                                                 percent);
            for (uint32_t f = 0; f < 2; ++f)
            {
                res->flashes[f].status = flash_status;
                // Clamped before the cast, as a float outside the range of a byte has no defined
                // conversion.
                res->flashes[f].power = static_cast<uint8_t>(std::clamp(percent[f], 0.0f, 100.0f));
            }
        }
    }
    // This total becomes the starting point of the next use in ka_ulo_ae_seed_defaults. A shifted
    // one is left out, or the shift would carry over to a start that did not ask for it.
    if (in->ev_shift == 0.0f && s->flicker_history != nullptr)
        s->flicker_history->last_total = working[0];
    // 16: plans.
    const ka_ulo_ae_flicker_frame frame{stats != nullptr ? stats->two_exposure : uint8_t{0},
                                        stats != nullptr ? stats->long_exposure_selector : uint8_t{0}, stats,
                                        s->flicker_detector};
    for (uint32_t j = 0; j < plan_entries; ++j)
    {
        // The anti-flicker step narrows the limits for one entry; working on copies keeps that
        // from reaching the next entry.
        ka_ulo_ae_exposure_set copies[ka_ulo_ae_max_exposures];
        uint8_t fixed_time[ka_ulo_ae_max_exposures];
        // The two-exposure mode first balances exposures 0 and 1 and shares their frame.
        const bool two = s->two_exposure_mode && n >= 2;
        const ka_ulo_ae_balance balance =
            two ? ka_ulo_ae_two_exposure_balance(s, stats, j, working, res, res->flicker_mode) : ka_ulo_ae_balance{};
        for (uint32_t i = 0; i < n; ++i)
        {
            ka_ulo_ae_exposure_result &er = res->exposures[i];
            if (two && i == 1 && !balance.resplit)
            {
                // The short exposure takes the rest of the frame.
                ka_ulo_ae_exposure_set &s1 = s->exposure_sets[1];
                // Exposure 0 of this entry is already split, because the loop runs upwards. With a
                // frame of 33333 and a first time of 25000, exposure 1 gets 8333, or its own
                // minimum when that is longer. The comparison before the subtraction avoids an
                // unsigned wrap.
                const uint32_t t0 = res->exposures[0].exposure[j].exposure_time;
                s1.time_knee_1_us = s1.time_knee_2_us = s1.max_time_us =
                    std::max(s1.min_time_us, s1.min_frame_time_us > t0 ? s1.min_frame_time_us - t0 : 0);
            }
            er.exposure_index = i;
            er.num_plan_entries = plan_entries;
            copies[i] = s->exposure_sets[i];
            er.plan_ids[j] = s->run.plan_counter + j;
            ka_ulo_ae_exposure_params &p = er.exposure[j];
            std::memset(&p, 0, sizeof(p));
            std::memset(&er.sensor_exposure[j], 0, sizeof(er.sensor_exposure[j]));
            StageKinds(s, &p);
            // The split divides the total into time and gain, the distribution spreads the gain
            // over the stages, and the total is then computed from what was really reached, which
            // the limits can keep away from the one asked for.
            ka_ulo_ae_split_total(&copies[i], working[i * kPlan + j], &p);
            ka_ulo_ae_distribute_gain(&copies[i], &p, time_fixed[i]);
            p.total_target_exposure = ka_ulo_ae_total_target(&p);
            fixed_time[i] = time_fixed[i];
        }
        // b: the exposures of the entry within their ratio limits (the selector at 1 leaves them to the balance).
        const bool ratio_step = n > 1 && (s->long_exposure_selector == 0 || balance.swapped);
        // Runs before the anti-flicker times so that they start from times already within the
        // ratios; since they can move times again, the check is repeated in step d.
        if (ratio_step)
            ka_ulo_ae_exposure_ratio_limits(s->tuning, s->exposure_ratios, copies, gain_fixed, time_fixed, n, j,
                                            res->exposures, s->two_exposure_mode);
        // c: anti-flicker times; with the selector at 1 exposure 1 goes first and exposure 0 takes its gains.
        const bool long_second = two && s->long_exposure_selector == 1 && !balance.swapped;
        // Exposure 0 is skipped here when it is to follow exposure 1, and gets its gains after the
        // loop, once those of exposure 1 are final.
        for (uint32_t i = long_second ? 1 : 0; i < n; ++i)
        {
            ka_ulo_ae_exposure_params &p = res->exposures[i].exposure[j];
            // A manual time or gain is left as the user set it, even if it does not fit the mains
            // frequency.
            if (!time_fixed[i] && !gain_fixed[i])
            {
                const uint32_t before = p.exposure_time;
                // The result marks a time the adjustment has settled, and the gain distribution
                // and ratio steps below then treat it like a manual one. Without that they could
                // move it off the flicker period again.
                fixed_time[i] = ka_ulo_ae_flicker_time_adjust(stats != nullptr ? &frame : nullptr, res->flicker_mode,
                                                              &p, &copies[i], &s->flicker, n, i);
                // Both exposures share one frame, so a changed time of exposure 0 changes the room
                // left for exposure 1, which is split again from its own total.
                if (two && i == 0 && p.exposure_time != before)
                {
                    // The other exposure takes the rest of the frame after the moved one.
                    copies[0].max_time_us = p.exposure_time;
                    if (!balance.resplit)
                    {
                        ka_ulo_ae_exposure_set &c1 = copies[1];
                        c1.time_knee_1_us = c1.time_knee_2_us = c1.max_time_us = std::max(
                            c1.min_time_us,
                            c1.min_frame_time_us > p.exposure_time ? c1.min_frame_time_us - p.exposure_time : 0);
                        ka_ulo_ae_exposure_params &p1 = res->exposures[1].exposure[j];
                        ka_ulo_ae_split_total(&c1, p1.total_target_exposure, &p1);
                        ka_ulo_ae_distribute_gain(&c1, &p1, time_fixed[1]);
                        p1.total_target_exposure = ka_ulo_ae_total_target(&p1);
                    }
                }
                else if (two && i == 1 && p.exposure_time != before)
                {
                    if (balance.swapped)
                    {
                        const ka_ulo_ae_exposure_params &p0 = res->exposures[0].exposure[j];
                        // With the roles swapped, exposure 1 takes over both time and gains of
                        // exposure 0, so the pair stays equal after the adjustment.
                        p.exposure_time = p0.exposure_time;
                        ka_ulo_ae_copy_stage_gains(p0, &p);
                    }
                    copies[1].max_time_us = std::min(copies[1].max_time_us, p.exposure_time);
                }
                // The time has changed but the total should not, so the gain is spread again to
                // make up for the difference.
                ka_ulo_ae_distribute_gain(&copies[i], &p, fixed_time[i]);
                p.total_target_exposure = ka_ulo_ae_total_target(&p);
            }
            // Just the last entry of the plan is remembered, as it is the one the following plan
            // continues from.
            if (j + 1 == plan_entries)
                s->flicker.flicker_last_time_us[i] = p.exposure_time;
        }
        if (long_second)
        {
            ka_ulo_ae_exposure_params &p0 = res->exposures[0].exposure[j];
            const ka_ulo_ae_exposure_params &p1 = res->exposures[1].exposure[j];
            ka_ulo_ae_copy_stage_gains(p1, &p0);
            // The time of exposure 0 stays as it was while its gains change, so the total has to
            // follow.
            p0.total_target_exposure = ka_ulo_ae_total_target(&p0);
            if (j + 1 == plan_entries)
                s->flicker.flicker_last_time_us[0] = p0.exposure_time;
        }
        // d: once more after the anti-flicker times.
        if (n > 1 && s->long_exposure_selector == 0)
            ka_ulo_ae_exposure_ratio_limits(s->tuning, s->exposure_ratios, copies, gain_fixed, fixed_time, n, j,
                                            res->exposures, s->two_exposure_mode);
        // Gets the narrowed copies and the flags set by the anti-flicker step, so the rounding to
        // sensor codes respects the times fixed above.
        ka_ulo_ae_sensor_convert(s, in->num_sensor_descriptors, in->sensor_descriptors, copies, gain_fixed, fixed_time,
                                 n, j, res);
        // f: converged exposures within the takeover tolerance keep the exposure their statistics were taken with.
        if (s->two_exposure_stats && stats != nullptr)
            for (uint32_t i = s->long_exposure_selector == 1 ? 1 : 0; i < std::min<uint32_t>(n, 2); ++i)
                if (res->exposures[i].converged && i < stats->num_inputs && stats->inputs[i].exposure != nullptr)
                    TakeOver(s, stats->inputs[i], ka_ulo_stats_get_exposure_product(stats, i),
                             s->exposure_sets[1].min_time_us, res->exposures[i].exposure[j],
                             res->exposures[i].sensor_exposure[j]);
        for (uint32_t i = 0; i < n; ++i)
        {
            ka_ulo_ae_exposure_params &p = res->exposures[i].exposure[j];
            ka_ulo_ae_sensor_params &sp = res->exposures[i].sensor_exposure[j];
            // The F-number goes with entry 0; later entries carry -1, the value also used for an
            // unknown one.
            p.aperture = j == 0 ? fnum : -1.0f;
            // Done after the takeover, which may have replaced the gains. Adding 0.5 before the
            // truncation rounds to the nearest value: 100 * 3.127 + 0.5 is 313.2 and gives 313.
            p.sensitivity = static_cast<int32_t>(std::trunc(s->base_iso * ka_ulo_exposure_product(&p) + 0.5));
            const int32_t a = s->gain_stage_index[0], d = s->gain_stage_index[1];
            // With a stage table but no such stage the gain is 1. Without a table the first two
            // slots are used, matching the two stages StageKinds assumes.
            p.analog_gain = a >= 0 ? p.stages[a].gain : (s->gain_stages == nullptr ? p.stages[0].gain : 1.0f);
            p.digital_gain = d >= 0 ? p.stages[d].gain : (s->gain_stages == nullptr ? p.stages[1].gain : 1.0f);
            sp.analog_gain_code = a >= 0 ? sp.stage_codes[a] : 0;
            sp.digital_gain_code = d >= 0 ? sp.stage_codes[d] : 0;
        }
    }
    // 17: the result and what the next run compares with.
    res->num_exposures = n;
    ka_ulo_ae_weight_grid *grid = res->weight_grid;
    if (grid != nullptr && grid->weights != nullptr)
    {
        if (in->metering_mode == 0 && (in->priority_mode == 1 || in->priority_mode == 2))
        {
            grid->width = grid->height = 1;
            // Points into the state, so the result must not be used after the state is gone. A
            // single cell of one weight meters the whole frame evenly.
            grid->weights = &s->weight_one;
        }
        else
            for (const ka_ulo_ae_weight_table &w : s->tuning->weight_grids)
                if (w.index == in->metering_mode && !w.weights.empty())
                {
                    grid->width = w.width;
                    grid->height = w.height;
                    // The weights stay in the tuning data and are not copied; the cast just fits
                    // the field's type, and nobody may write through it. If no table has the
                    // wanted index, the grid keeps what it had.
                    grid->weights = const_cast<uint8_t *>(w.weights.data());
                }
    }
    res->scene_level = stats != nullptr ? ka_ulo_stats_get_brightness_aux(stats) : 0.0f;
    ka_ulo_ae_scene_hints(s, stats, res, working, n);
    // A second run on the same frame does not advance the pacing. The test needs the old
    // timestamp, so it comes before that is updated below.
    if (stats == nullptr || stats->frame_timestamp != s->last_stats_time)
        ++s->frame_counter;
    // The flags are stored even when there is no window, since the next run also counts its
    // disappearance as a change.
    s->run.had_window = has_window;
    s->run.had_coordinate = has_coord;
    if (has_window)
        std::memcpy(s->run.window, in->exposure_window, sizeof(s->run.window));
    if (has_coord)
        std::memcpy(s->run.coordinate, in->exposure_coordinate, sizeof(s->run.coordinate));
    s->run.flash_lit = flash_lit;
    s->run.smoothing = smoothing;
    s->run.last_num_exposures = n;
    s->ev_shift_last = in->ev_shift;
    s->last_flash_status = flash_status;
    if (stats != nullptr)
    {
        s->region_hold = stats->region_hold;
        s->last_stats_time = stats->frame_timestamp;
        // The gain factor of the 16-bit grid, smoothed run to run, is what the colour side applies.
        if (stats->grid16 != nullptr)
        {
            // A quarter of the new value per run: from 1.0 a new factor of 2.0 gives 1.25. The
            // smoothed value is written back over the measured one.
            s->aux_factor_smoothed = s->aux_factor_smoothed * 0.75f + stats->grid16->value_b * 0.25f;
            stats->grid16->value_b = s->aux_factor_smoothed;
        }
        const uint32_t recorded = ka_ulo_stats_get_exposure_product(stats, 0);
        // Without a recorded product there is nothing to divide by and the old ratio stays. A
        // total of 2000 after 1000 gives 1.4 and equal totals give 1, the value the bright region
        // guard tests for.
        if (recorded != 0)
            stats->exposure_change_ratio =
                static_cast<float>(res->exposures[0].exposure[0].total_target_exposure) / recorded * 0.4f + 0.6f;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const ka_ulo_ae_exposure_set &set = s->exposure_sets[i];
        ka_ulo_ae_exposure_params &p = res->exposures[i].exposure[0];
        // The range comes from the sets after manual limits and knees have been applied, so it
        // tells what this run could reach. The conversion saturates, as a long time at a high gain
        // can exceed 32 bits.
        p.lowest_total_exposure = ToU32(set.min_time_us * static_cast<double>(ka_ulo_ae_set_min_factor(&set)));
        p.highest_total_exposure = ToU32(set.max_time_us * static_cast<double>(ka_ulo_ae_set_max_factor(&set)));
    }
    // Written at the end because it reads the finished times, gains and sensitivity of entry 0.
    ka_ulo_ae_write_maker_note(s, res, n, in->flicker_mode, working);
    if (s->maker_note != nullptr)
    {
        const uint8_t held = stats != nullptr ? stats->region_hold : 0;
        ka_mkn_add_record(s->maker_note, ka_mkn_format_bytes, 210, &held, 1, nullptr);
    }
    return status;
}

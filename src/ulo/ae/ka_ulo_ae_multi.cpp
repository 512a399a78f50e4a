// The ratio limits between the exposures of one frame: the total ratio of the first and the last exposure and
// of neighbours, and the joint conversion that keeps exposure time and every gain stage within the module's
// component limits, moving the exposure the weight chooses.
#include "ulo/ae/ka_ulo_ae_multi.h"

#include "imath/ka_ulo_history.h"
#include "ulo/sensor/ka_ulo_sensor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Truncates towards zero and saturates instead of wrapping: 3.9 gives 3, -2 gives 0 and 5e9 gives
// UINT32_MAX.
uint32_t ToU32(double v)
{
    // Written as a negated comparison so that NaN also gives 0; casting NaN to an integer would be
    // undefined.
    if (!(v > 0.0))
        return 0;
    return v < 4294967295.0 ? static_cast<uint32_t>(v) : UINT32_MAX;
}

// The module's stage table decides the count where there is one, otherwise the exposure's own. The
// cap keeps loops over the fixed per-stage arrays in range.
uint32_t StageCount(const ka_cmc_gain_stages *stages, const ka_ulo_ae_exposure_params *p)
{
    const uint32_t n = stages != nullptr ? stages->num_stages : p->num_stages;
    return std::min(n, ka_ulo_max_gain_stages);
}

double GainProduct(const ka_ulo_ae_exposure_params *p, uint32_t n)
{
    double g = 1.0;
    for (uint32_t k = 0; k < n; ++k)
        g *= p->stages[k].gain;
    return g;
}

float ValueOf(const ka_ulo_ae_ratio_record *r, const ka_ulo_ae_ratio_constraint &c)
{
    return c.kind == 0 ? static_cast<float>(r->params->exposure_time) : r->params->stages[c.stage].gain;
}

// How many times r lies outside its limits, so both sides compare on one scale: with limits 4 and
// 16, r = 2 and r = 32 both give 2. Within the limits the result is 0.
float Severity(float r, float lowest, float highest)
{
    if (lowest > 0.0f && r < lowest)
        return lowest / r;
    if (highest > 0.0f && r > highest)
        return r / highest;
    return 0.0f;
}

// The violated limit of r, or 0 when r lies within the limits.
float Violated(float r, float lowest, float highest)
{
    if (highest > 0.0f && r > highest)
        return highest;
    if (lowest > 0.0f && r < lowest)
        return lowest;
    return 0.0f;
}

// Quantises the constraint's quantity of one record into sensor codes.
void Quantise(const ka_ulo_ae_ratio_context &cx, const ka_ulo_ae_ratio_constraint &c, ka_ulo_ae_ratio_record *r)
{
    if (r->sensor_params == nullptr)
        return;
    if (c.kind == 0)
    {
        if (r->sensor != nullptr)
            ka_ulo_ae_time_to_sensor(cx.integration_limits, r->sensor, r->time_step, r->set.min_frame_time_us,
                                     r->set.max_frame_time_us, r->time_fixed, &r->params->exposure_time,
                                     r->sensor_params);
    }
    else
        ka_ulo_ae_stage_code_nearest(cx.stages, c.stage, r->params, r->gain_fixed, r->params->total_target_exposure,
                                     r->sensor_params);
}

// Moves one record's quantity onto value, keeps its total (times total_factor) in the next constraint's quantity
// and pins its set at the result.
void Move(const ka_ulo_ae_ratio_context &cx, const ka_ulo_ae_ratio_constraint &c,
          const ka_ulo_ae_ratio_constraint &next, float value, ka_ulo_ae_ratio_record *r, float total_factor = 1.0f)
{
    ka_ulo_ae_exposure_params *p = r->params;
    // Taken before anything changes, because this is the total the next quantity has to restore
    // below.
    const uint32_t old_total = ToU32(static_cast<double>(p->total_target_exposure) * total_factor);
    if (c.kind == 0)
        p->exposure_time = ToU32(std::trunc(value));
    else
        p->stages[c.stage].gain = value;
    // Quantising before the compensation lets the next quantity absorb the rounding of this one as
    // well.
    Quantise(cx, c, r);
    const uint32_t n = StageCount(cx.stages, p);
    const uint32_t now = ToU32(p->exposure_time * GainProduct(p, n));
    // The last constraint of a list is passed as its own next; compensating there would undo the
    // move just made, so its total is allowed to change. Otherwise, time 10000 at gain 2 moved to
    // time 5000 gives back = 2, and the next gain becomes 4.
    if (now > 0 && old_total > 0 && !(next.kind == c.kind && next.stage == c.stage))
    {
        const double back = static_cast<double>(old_total) / now;
        if (next.kind == 0)
            p->exposure_time = ToU32(p->exposure_time * back);
        else if (next.stage < n)
            p->stages[next.stage].gain = static_cast<float>(p->stages[next.stage].gain * back);
    }
    // The set is the record's own, so pinning narrows what later constraints may do to this
    // exposure.
    ka_ulo_ae_exposure_set &set = r->set;
    if (c.kind == 0)
    {
        set.min_time_us = set.time_knee_1_us = set.time_knee_2_us = set.max_time_us = p->exposure_time;
        // Remembered in the record so that a later gain constraint also treats the time as fixed.
        r->time_fixed = 1;
    }
    else
        set.gain_limits[c.stage].min = set.gain_limits[c.stage].max = p->stages[c.stage].gain;
    ka_ulo_ae_distribute_gain(&set, p, c.kind == 0 ? 1 : r->time_fixed);
    // Rounding can leave the total off old_total; the next constraint starts from what was really
    // reached.
    p->total_target_exposure = ka_ulo_ae_total_target(p);
}

// Orders the pair so that a holds the smaller value, then splits the correction by the weight.
// With values 100 and 1600 and a highest ratio of 4, r / target is 4: weight 1 moves a to 400 and
// leaves b at 1600, weight 0 moves only b to 400, and weight 0.5 gives 200 and 800.
void Fit(const ka_ulo_ae_ratio_constraint &c, const ka_ulo_ae_ratio_constraint &next, const ka_ulo_ae_ratio_context &cx,
         float lowest, float highest, float weight, ka_ulo_ae_ratio_record *x, ka_ulo_ae_ratio_record *y)
{
    ka_ulo_ae_ratio_record *a = x, *b = y;
    float lo = c.lowest, hi = c.highest, w = weight;
    if (ValueOf(a, c) > ValueOf(b, c))
    {
        // After the swap the ratio is inverted, so the limits become reciprocals and trade places:
        // 0.25 to 0.5 turns into 2 to 4. The weight is mirrored so that it still refers to the
        // same exposure, and a disabled side stays disabled.
        std::swap(a, b);
        w = 1.0f - w;
        lo = c.highest > 0.0f ? 1.0f / c.highest : -1.0f;
        hi = c.lowest > 0.0f ? 1.0f / c.lowest : -1.0f;
    }
    // The larger gain is put on a real code first, so the ratio is measured against a gain the
    // stage can deliver.
    if (c.kind == 1 && !b->done && b->sensor_params != nullptr)
        ka_ulo_ae_stage_code_nearest(cx.stages, c.stage, b->params, b->gain_fixed, b->params->total_target_exposure,
                                     b->sensor_params);
    const float va = ValueOf(a, c), vb = ValueOf(b, c);
    // Without two positive values there is no ratio; the total ratio step below is skipped too.
    if (!(va > 0.0f) || !(vb > 0.0f))
        return;
    const float r = vb / va;
    const float target = Violated(r, lo, hi);
    float f = target > 0.0f ? std::pow(r / target, w) : 1.0f;
    // A finished b may not be moved by this constraint, so a takes the whole correction whatever
    // the weight says.
    if (target > 0.0f && b->done)
        f = r / target;
    if (!a->done && target > 0.0f)
    {
        // May shorten a's step. What a cannot take falls to b, which is placed relative to the
        // value a really reached.
        ka_ulo_ae_ratio_room(&a->set, a->params, c.kind, c.stage, &f);
        // Two exposures share one frame: a gain step whose compensating time would leave the exposure's time
        // range changes the total as well.
        float total_factor = 1.0f;
        if (c.kind == 1 && cx.two_exposure_mode && f > 0.0f)
        {
            // The time that would keep the total after the gain step: 10000 at f = 2 needs 5000.
            // If the shortest time is 8000, the total is doubled instead, and Move then finds
            // almost nothing to compensate.
            const double keep = a->params->exposure_time / static_cast<double>(f);
            if (keep < a->set.min_time_us || keep > a->set.max_time_us)
                total_factor = f;
        }
        Move(cx, c, next, va * f, a, total_factor);
    }
    // The pair's totals, in the order of the exposures.
    ka_ulo_ae_total_ratio_apply(lowest, highest, &x->set, x->time_fixed, x->gain_fixed, x->params, &y->set,
                                y->time_fixed, y->gain_fixed, y->params, cx.two_exposure_mode);
    // Must come last: a's value is read again after its move, its rounding and the total step, so
    // b lands on the limit relative to the final a.
    if (!b->done && target > 0.0f)
        Move(cx, c, next, ValueOf(a, c) * target, b);
}

// A time-ratio constraint and a gain-ratio constraint between two exposures, each fitted by the rule above.
void ka_ulo_ae_fit_time_ratio(const ka_ulo_ae_ratio_constraint &c, const ka_ulo_ae_ratio_constraint &next,
                              const ka_ulo_ae_ratio_context &cx, float lowest, float highest, float weight,
                              ka_ulo_ae_ratio_record *a, ka_ulo_ae_ratio_record *b)
{
    Fit(c, next, cx, lowest, highest, weight, a, b);
}

void ka_ulo_ae_fit_gain_ratio(const ka_ulo_ae_ratio_constraint &c, const ka_ulo_ae_ratio_constraint &next,
                              const ka_ulo_ae_ratio_context &cx, float lowest, float highest, float weight,
                              ka_ulo_ae_ratio_record *a, ka_ulo_ae_ratio_record *b)
{
    Fit(c, next, cx, lowest, highest, weight, a, b);
}
} // namespace

ka_ulo_ae_program_ratios ka_ulo_ae_program_ratios_of(const ka_ulo_ae_tuning *t)
{
    // Without tuning, a later exposure's total may not fall below the earlier one's (lowest 1),
    // and the upper side is off (-1).
    ka_ulo_ae_program_ratios r{0.01f, 0.8f, {1.0f, -1.0f}, {1.0f, -1.0f}};
    if (t == nullptr)
        return r;
    const float *h = t->exposure_program.head;
    return {h[0], h[1], {h[2], h[3]}, {h[4], h[5]}};
}

// The even entries are the lowest and the odd ones the highest values of the three pairs. Merging
// only narrows: the larger lower limit and the smaller upper limit win.
void ka_ulo_ae_range_merge(const float *p, float *low, float *high)
{
    if (p == nullptr || low == nullptr || high == nullptr)
        return;
    if (p[0] > 0.0f && p[2] > 0.0f && p[4] > 0.0f)
    {
        // Lowest values of 2, 1 and 2 multiply to 4, which replaces a given limit of 3 but not one
        // of 6.
        const float m = p[0] * p[2] * p[4];
        *low = *low > 0.0f ? std::max(*low, m) : m;
    }
    if (p[1] > 0.0f && p[3] > 0.0f && p[5] > 0.0f)
    {
        const float m = p[1] * p[3] * p[5];
        *high = *high > 0.0f ? std::min(*high, m) : m;
    }
}

void ka_ulo_ae_pair_limits(const ka_ulo_ae_tuning *tuning, const ka_cmc_exposure_ratios *ratios, bool neighbours,
                           float *low, float *high)
{
    const ka_ulo_ae_program_ratios pr = ka_ulo_ae_program_ratios_of(tuning);
    const float *program = neighbours ? pr.neighbours : pr.first_last;
    *low = program[0];
    *high = program[1];
    // The program's limits are the starting point; without module ratios they stand alone.
    if (ratios != nullptr)
        ka_ulo_ae_range_merge(neighbours ? ratios->neighbours : ratios->first_last, low, high);
}

// With totals 1000 and 32000 and a highest ratio of 16, r / t is 2: A goes to 2000 and B can stay.
// If A's set lets it reach only 1500, B is brought down to 24000, so B makes up for whatever A
// could not do.
uint32_t ka_ulo_ae_total_ratio_apply(float lowest, float highest, const ka_ulo_ae_exposure_set *set_a,
                                     uint8_t time_fixed_a, uint8_t gain_fixed_a, ka_ulo_ae_exposure_params *a,
                                     ka_ulo_ae_exposure_set *set_b, uint8_t time_fixed_b, uint8_t gain_fixed_b,
                                     ka_ulo_ae_exposure_params *b, uint8_t pin)
{
    if (a == nullptr || b == nullptr || set_a == nullptr || set_b == nullptr)
        return 0;
    const uint32_t ta = a->total_target_exposure, tb = b->total_target_exposure;
    // A zero total has no ratio and would end up as a divisor; both exposures stay as they are.
    if (ta == 0 || tb == 0)
        return ta;
    const float r = static_cast<float>(tb) / ta;
    const float t = Violated(r, lowest, highest);
    if (t <= 0.0f)
        return ta;
    ka_ulo_ae_scale_exposure(set_a, time_fixed_a, gain_fixed_a, r / t, a);
    if (pin)
    {
        // Reads A's time after its scaling, so this must follow the call above. A shortest frame
        // of 33333 with A at 3333 leaves 30000 for B; if A fills the frame, B falls back to its
        // shortest time.
        const uint32_t rest = set_b->min_frame_time_us > a->exposure_time ? set_b->min_frame_time_us - a->exposure_time
                                                                          : set_b->min_time_us;
        // Written into the caller's set, so the narrowed times outlast this call.
        set_b->time_knee_1_us = set_b->time_knee_2_us = set_b->max_time_us = std::max(rest, set_b->min_time_us);
    }
    // A may have stopped at the end of its range, so B is aimed at the total A reached, not at the
    // one asked for.
    a->total_target_exposure = ka_ulo_ae_total_target(a);
    const double want = static_cast<double>(a->total_target_exposure) * t;
    if (b->total_target_exposure > 0)
        ka_ulo_ae_scale_exposure(set_b, time_fixed_b, gain_fixed_b, static_cast<float>(want / b->total_target_exposure),
                                 b);
    b->total_target_exposure = ka_ulo_ae_total_target(b);
    return a->total_target_exposure;
}

// The flag arrays arrive here as gain before time, the reverse of ka_ulo_ae_total_ratio_apply;
// both have the same type, so a mix-up would compile.
void ka_ulo_ae_exposure_ratio_limits(const ka_ulo_ae_tuning *tuning, const ka_cmc_exposure_ratios *ratios,
                                     ka_ulo_ae_exposure_set *sets, const uint8_t *gain_fixed, const uint8_t *time_fixed,
                                     uint32_t n, uint32_t entry, ka_ulo_ae_exposure_result *ex, uint8_t pin)
{
    if (sets == nullptr || ex == nullptr || gain_fixed == nullptr || time_fixed == nullptr || n < 2 ||
        n > ka_ulo_ae_max_exposures || entry >= ka_ulo_ae_plan_entries)
        return;
    float lo = 0.0f, hi = 0.0f;
    ka_ulo_ae_pair_limits(tuning, ratios, false, &lo, &hi);
    const uint32_t z = n - 1;
    // The outer pair is settled first because the middle exposures are then chained on from
    // exposure 0.
    ka_ulo_ae_total_ratio_apply(lo, hi, &sets[0], time_fixed[0], gain_fixed[0], &ex[0].exposure[entry], &sets[z],
                                time_fixed[z], gain_fixed[z], &ex[z].exposure[entry], pin);
    if (n <= 2)
        return;
    // With n = 4 this visits the pairs 0/1 and 1/2, each using the result of the one before.
    ka_ulo_ae_pair_limits(tuning, ratios, true, &lo, &hi);
    // Each middle exposure follows its predecessor, which stays as it is.
    for (uint32_t j = 1; j + 1 < n; ++j)
        ka_ulo_ae_total_ratio_apply(lo, hi, &sets[j - 1], 1, 1, &ex[j - 1].exposure[entry], &sets[j], time_fixed[j],
                                    gain_fixed[j], &ex[j].exposure[entry], pin);
}

// The caller's array needs room for one time entry plus one per gain stage. The order of the list
// matters twice: it sets which ratio is fitted first, and each entry's successor receives the
// compensation.
void ka_ulo_ae_ratio_constraints(const float *pairs, const ka_cmc_gain_stages *stages, const ka_ulo_ae_ratio_record *a,
                                 const ka_ulo_ae_ratio_record *b, ka_ulo_ae_ratio_constraint *out, uint32_t *count)
{
    if (count == nullptr)
        return;
    *count = 0;
    // The count is already 0 at this point, so a caller that walks the list does nothing.
    if (pairs == nullptr || a == nullptr || b == nullptr || out == nullptr)
        return;
    const uint32_t m = StageCount(stages, a->params);
    const auto severity = [&](ka_ulo_ae_ratio_constraint &c) {
        const float va = ValueOf(a, c), vb = ValueOf(b, c);
        c.severity = va > 0.0f && vb > 0.0f ? Severity(vb / va, c.lowest, c.highest) : 0.0f;
    };
    // One exposure with a fixed time is enough to mark the constraint as fixed, since the pair can
    // then no longer share the correction freely.
    ka_ulo_ae_ratio_constraint t{0,        0,        m,   static_cast<uint32_t>(a->time_fixed || b->time_fixed),
                                 pairs[0], pairs[1], 0.0f};
    severity(t);
    out[(*count)++] = t;
    for (uint32_t k = 0; k < m; ++k)
    {
        // Without a stage table the index serves as the kind, so stage 0 reads the second pair of
        // limits and stage 1 the third.
        const uint32_t kind = stages != nullptr ? stages->stages[k].stage_kind : k;
        // Both limits start disabled. A stage of another kind keeps them so, yet stays in the
        // list, where it can still take up compensation from its predecessor.
        ka_ulo_ae_ratio_constraint g{1,     k,     m,   static_cast<uint32_t>(a->gain_fixed || b->gain_fixed),
                                     -1.0f, -1.0f, 0.0f};
        if (kind == 0 || kind == 1)
        {
            g.lowest = pairs[2 + 2 * kind];
            g.highest = pairs[3 + 2 * kind];
        }
        severity(g);
        out[(*count)++] = g;
    }
    // Entries that compare equal, such as two fixed gain stages, keep the order in which they were
    // built.
    std::stable_sort(out, out + *count, ka_ulo_ae_constraint_order);
}

// Free constraints come before fixed ones, then the worst violation comes first, so its
// compensation goes into a quantity that is violated no more than itself.
bool ka_ulo_ae_constraint_order(const ka_ulo_ae_ratio_constraint &x, const ka_ulo_ae_ratio_constraint &y)
{
    if (x.fixed != y.fixed)
        return x.fixed == 0;
    if (x.fixed)
        return x.kind > y.kind; // gain before time
    if (x.severity != y.severity)
        return x.severity > y.severity;
    // Gain stages other than the last by index, then the time, then the last stage.
    const auto rank = [](const ka_ulo_ae_ratio_constraint &c) {
        // With three stages the ranks are 0 and 1 for the first two, 3 for the time and 4 for the
        // last stage.
        if (c.kind == 0)
            return static_cast<int64_t>(c.stage_count);
        return c.stage + 1 == c.stage_count ? static_cast<int64_t>(c.stage_count) + 1 : static_cast<int64_t>(c.stage);
    };
    return rank(x) < rank(y);
}

void ka_ulo_ae_apply_constraints(const ka_ulo_ae_ratio_constraint *list, uint32_t count,
                                 const ka_ulo_ae_ratio_context &cx, float lowest, float highest, float weight,
                                 ka_ulo_ae_ratio_record *a, ka_ulo_ae_ratio_record *b)
{
    if (a == nullptr || b == nullptr)
        return;
    for (uint32_t i = 0; list != nullptr && i < count; ++i)
    {
        // The last entry gets itself as next, which Move takes as the sign not to compensate.
        const ka_ulo_ae_ratio_constraint &next = list[i + 1 < count ? i + 1 : i];
        if (list[i].kind == 1)
            ka_ulo_ae_fit_gain_ratio(list[i], next, cx, lowest, highest, weight, a, b);
        else
            ka_ulo_ae_fit_time_ratio(list[i], next, cx, lowest, highest, weight, a, b);
    }
    // Set even for an empty list. From here on a later pair fits its other member to these
    // exposures instead of sharing the correction.
    a->done = b->done = 1;
}

void ka_ulo_ae_ratio_room(const ka_ulo_ae_exposure_set *set, const ka_ulo_ae_exposure_params *p, uint32_t kind,
                          uint32_t stage, float *factor)
{
    if (set == nullptr || p == nullptr || factor == nullptr || stage >= ka_ulo_max_gain_stages)
        return;
    float f = *factor;
    const float t = static_cast<float>(p->exposure_time);
    // With time 5000 and a range of 1000 to 20000 the factor stays within 0.2 and 4. The inner
    // maximum keeps the bounds ordered even if the range is inverted, as std::clamp requires.
    if (kind == 0 && t > 0.0f)
        f = std::clamp(f, set->min_time_us / t, std::max(set->min_time_us / t, set->max_time_us / t));
    else if (kind == 1 && p->stages[stage].gain > 0.0f)
    {
        const float g = p->stages[stage].gain;
        f = std::clamp(f, set->gain_limits[stage].min / g,
                       std::max(set->gain_limits[stage].min / g, set->gain_limits[stage].max / g));
    }
    const float gmin = ka_ulo_ae_set_min_factor(set);
    if (gmin > 0.0f)
    {
        // How far the gains together can still fall before they reach the set's minimum; a longer
        // time has to be paid for out of this room.
        const float h = static_cast<float>(GainProduct(p, std::min(p->num_stages, ka_ulo_max_gain_stages))) / gmin;
        // Stage 0's own share is divided out, so only the other stages count. With gains 4 and 2,
        // stage minimum 1 and a minimum factor of 1, the room is 8 / 4, and the time may at most
        // double.
        if (kind == 0 && p->stages[0].gain > 0.0f && set->gain_limits[0].min > 0.0f)
            f = std::min(f, h / (p->stages[0].gain / set->gain_limits[0].min));
        else if (kind == 1 && set->min_time_us > 0)
            f = std::min(f, h * (t / set->min_time_us));
    }
    *factor = f;
}

// Converts the gain to a code and back, then stores the gain that the chosen code really gives, so
// that later totals match the sensor. If the first conversion fails, both the gain and the codes
// stay untouched.
void ka_ulo_ae_stage_code_nearest(const ka_cmc_gain_stages *stages, uint32_t k, ka_ulo_ae_exposure_params *p,
                                  uint8_t gain_fixed, uint32_t total, ka_ulo_ae_sensor_params *sp)
{
    if (stages == nullptr || stages->stages == nullptr || p == nullptr || sp == nullptr || k >= stages->num_stages ||
        k >= ka_ulo_max_gain_stages)
        return;
    const ka_cmc_gain_stage *stage = &stages->stages[k];
    const float g = p->stages[k].gain;
    uint16_t c0 = 0, cp = 0, cm = 0;
    float g0 = 0.0f, gp = 0.0f, gm = 0.0f;
    if (ka_exc_gain_to_code(stage, g, &c0) != ka_err_none || ka_exc_code_to_gain(stage, c0, &g0) != ka_err_none)
        return;
    uint16_t code = c0;
    float gain = g0;
    const uint32_t n = StageCount(stages, p);
    // The neighbouring codes are tried only for a free stage that is not the last and whose gain
    // has no exact code; otherwise the converted code stands.
    if (k + 1 != n && g0 != g && !gain_fixed)
    {
        // A step that fails falls back to the code itself, so the comparisons below work on valid
        // candidates.
        if (ka_exc_step_code(stage, c0, 1, &cp) != ka_err_none || ka_exc_code_to_gain(stage, cp, &gp) != ka_err_none)
            cp = c0, gp = g0;
        if (ka_exc_step_code(stage, c0, -1, &cm) != ka_err_none || ka_exc_code_to_gain(stage, cm, &gm) != ka_err_none)
            cm = c0, gm = g0;
        const double others = GainProduct(p, n) / (g > 0.0f ? g : 1.0f);
        const double t = p->exposure_time;
        // At time 1000 with other gains of 1 and a total of 2100, a next gain of 2.0625 gives only
        // 2062, so the higher code is taken. The lower code is taken in the mirrored case; once
        // the neighbours bracket the total, the distance in gain decides.
        if (std::trunc(t * others * gp) < total)
            code = cp, gain = gp;
        else if (std::trunc(t * others * gm) > total)
            code = cm, gain = gm;
        else
        {
            const float e0 = std::fabs(g0 - g), ep = std::fabs(gp - g), em = std::fabs(gm - g);
            // The strict comparison with e0 keeps the converted code on a tie; between the two
            // neighbours a tie goes to the higher one.
            if (ep < e0 && ep <= em)
                code = cp, gain = gp;
            else if (em < e0 && em < ep)
                code = cm, gain = gm;
        }
    }
    p->stages[k].gain = gain;
    sp->stage_codes[k] = code;
    if (stage->stage_kind == ka_cmc_stage_analog)
        sp->analog_gain_code = code;
    else if (stage->stage_kind == ka_cmc_stage_digital)
        sp->digital_gain_code = code;
}

// Works on records that hold copies of the sets, so the pinning done while fitting never reaches
// the caller's sets. The first and last exposure are fitted to each other, then the middle ones in
// ascending order, and only then are the final codes written.
void ka_ulo_ae_multi_convert(const ka_ulo_ae_state *s, const ka_ulo_ae_sensor_descriptor *sensors, uint32_t num_sensors,
                             const ka_ulo_ae_exposure_set *sets, const uint8_t *time_fixed, const uint8_t *gain_fixed,
                             uint32_t n, uint32_t entry, ka_ulo_ae_results *results, uint8_t two_exposure_mode)
{
    if (s == nullptr || sets == nullptr || results == nullptr || time_fixed == nullptr || gain_fixed == nullptr ||
        n < 2 || n > ka_ulo_ae_max_exposures || entry >= ka_ulo_ae_plan_entries || s->exposure_ratios == nullptr)
        return;
    ka_ulo_ae_ratio_record rec[ka_ulo_ae_max_exposures];
    for (uint32_t i = 0; i < n; ++i)
    {
        // An exposure beyond the given descriptors shares the first one. Without any descriptor
        // the record has no sensor, and the final loop skips it.
        const ka_ulo_ae_sensor_descriptor *d =
            sensors != nullptr && num_sensors > 0 ? &sensors[i < num_sensors ? i : 0] : nullptr;
        // The initialisers are positional and must follow the field order of
        // ka_ulo_ae_ratio_record; the last one clears done.
        rec[i] = {&results->exposures[i].exposure[entry],
                  &results->exposures[i].sensor_exposure[entry],
                  sets[i],
                  d,
                  ka_ulo_ae_time_step(d),
                  time_fixed[i],
                  gain_fixed[i],
                  0};
    }
    const ka_ulo_ae_ratio_context cx{s->cmc != nullptr ? s->cmc->integration_limits : nullptr, s->gain_stages,
                                     two_exposure_mode};
    ka_ulo_ae_ratio_constraint list[1 + ka_ulo_max_gain_stages];
    uint32_t count = 0;
    float lo = 0.0f, hi = 0.0f;
    ka_ulo_ae_pair_limits(s->tuning, s->exposure_ratios, false, &lo, &hi);
    ka_ulo_ae_ratio_constraints(s->exposure_ratios->first_last, s->gain_stages, &rec[0], &rec[n - 1], list, &count);
    // Weight 1 corrects through the first exposure, weight 0, used in the two-exposure mode,
    // through the last.
    ka_ulo_ae_apply_constraints(list, count, cx, lo, hi, two_exposure_mode ? 0.0f : 1.0f, &rec[0], &rec[n - 1]);
    ka_ulo_ae_pair_limits(s->tuning, s->exposure_ratios, true, &lo, &hi);
    // The predecessor is already done, so the component moves fall on exposure j, which then
    // serves as the settled partner of j + 1.
    for (uint32_t j = 1; j + 1 < n; ++j)
    {
        ka_ulo_ae_ratio_constraints(s->exposure_ratios->neighbours, s->gain_stages, &rec[j - 1], &rec[j], list, &count);
        ka_ulo_ae_apply_constraints(list, count, cx, lo, hi, 0.0f, &rec[j - 1], &rec[j]);
    }
    // The codes follow what the limits left of each entry: its gains as they stand, its time from its total.
    for (uint32_t i = 0; i < n; ++i)
        if (rec[i].sensor != nullptr)
        {
            ka_ulo_ae_exposure_params *p = rec[i].params;
            p->total_target_exposure = ka_ulo_ae_total_target(p);
            // Uses the caller's time_fixed, not the record's, which a time move may have set to 1
            // along the way.
            ka_ulo_ae_convert_entry(cx.integration_limits, rec[i].sensor, cx.stages, rec[i].time_step,
                                    sets[i].min_frame_time_us, sets[i].max_frame_time_us, 1, time_fixed[i], p,
                                    rec[i].sensor_params);
            p->total_target_exposure = ka_ulo_ae_total_target(p);
        }
}

void ka_ulo_ae_two_exposure_smooth(ka_ulo_ae_state *s, const ka_ulo_ae_sensor_descriptor *sensor, uint32_t e,
                                   uint8_t reset_history)
{
    // Exposures 0 and 1 use the auxiliary histories 1 and 2.
    if (s == nullptr || sensor == nullptr || s->results == nullptr || e > 1 || s->aux_histories[e + 1] == nullptr)
        return;
    ka_ulo_ae_exposure_params *p = &s->results->exposures[e].exposure[0];
    ka_ulo_ae_sensor_params *sp = &s->results->exposures[e].sensor_exposure[0];
    ka_ulo_history *h = s->aux_histories[e + 1];
    // Gains enter the integer history scaled by 4095, so 2.0 becomes 8190; the cap keeps the
    // rounded value within int32_t.
    const auto q = [&](uint32_t k) {
        return static_cast<int32_t>(std::lround(std::min(4095.0f * p->stages[k].gain, 2.0e9f)));
    };
    const int32_t v[4] = {static_cast<int32_t>(std::min<uint32_t>(p->exposure_time, INT32_MAX)), q(0), q(1), q(2)};
    // The convergence time is in 1/256 seconds: 128 gives half a second, a window of 500000
    // microseconds.
    const uint32_t window = ToU32(s->convergence_time_q8 / 256.0 * 1000000.0);
    ka_ulo_history_push_decaying_int(h, v, s->last_stats_time, window, 1);
    int32_t mean[4] = {};
    ka_ulo_history_get_int(h, mean);
    // Without a positive mean time the current values stay; each gain is also replaced only by a
    // positive mean.
    if (mean[0] > 0)
    {
        p->exposure_time = static_cast<uint32_t>(mean[0]);
        for (uint32_t k = 0; k < 3; ++k)
            if (mean[k + 1] > 0)
                p->stages[k].gain = mean[k + 1] / 4095.0f;
    }
    const uint8_t *limits = s->cmc != nullptr ? s->cmc->integration_limits : nullptr;
    uint16_t coarse = 0, fine = 0;
    // Going to lines and back gives the time the sensor can really expose. Time and line counts
    // are stored together only when both conversions succeed, so they stay consistent with each
    // other.
    if (ka_exc_exposure_to_lines(limits, sensor, p->exposure_time, &coarse, &fine) == ka_err_none)
    {
        uint32_t t = 0;
        if (ka_exc_lines_to_time(sensor, coarse, fine, &t) == ka_err_none && t > 0)
        {
            p->exposure_time = t;
            sp->coarse_integration_time = coarse;
            sp->fine_integration_time = fine;
        }
    }
    const uint32_t m = std::min<uint32_t>(StageCount(s->gain_stages, p), 3);
    // Passing 1 as gain_fixed turns the neighbour search off, so each smoothed gain simply takes
    // its converted code.
    for (uint32_t k = 0; s->gain_stages != nullptr && k < m; ++k)
        ka_ulo_ae_stage_code_nearest(s->gain_stages, k, p, 1, p->total_target_exposure, sp);
    // Copied after the quantisation so that the separate gains equal the stage gains; a negative
    // index means there is no such stage.
    const int32_t a = s->gain_stage_index[0], d = s->gain_stage_index[1];
    if (a >= 0)
        p->analog_gain = p->stages[a].gain;
    if (d >= 0)
        p->digital_gain = p->stages[d].gain;
    p->total_target_exposure = ka_ulo_ae_total_target(p);
    if (reset_history)
        ka_ulo_history_reset_int(h, nullptr);
}

void ka_ulo_ae_line_budget(ka_ulo_ae_state *s, const ka_ulo_ae_sensor_descriptor *sensor, ka_ulo_ae_exposure_set *set_1,
                           ka_ulo_ae_results *res)
{
    if (s == nullptr || sensor == nullptr || set_1 == nullptr || res == nullptr)
        return;
    const uint8_t *limits = s->cmc != nullptr ? s->cmc->integration_limits : nullptr;
    ka_ulo_ae_exposure_params *p[2] = {&res->exposures[0].exposure[0], &res->exposures[1].exposure[0]};
    ka_ulo_ae_sensor_params *sp[2] = {&res->exposures[0].sensor_exposure[0], &res->exposures[1].sensor_exposure[0]};
    uint32_t frame = set_1->min_frame_time_us;
    // The sum is formed in 64 bits so it cannot wrap. When both times do not fit the shortest
    // frame, the longest one is used and also becomes the set's new minimum.
    if (static_cast<uint64_t>(p[0]->exposure_time) + p[1]->exposure_time > frame)
    {
        frame = set_1->max_frame_time_us;
        set_1->min_frame_time_us = frame;
    }
    const auto coarse_of = [&](uint32_t t) {
        uint16_t c = 0, f = 0;
        ka_exc_exposure_to_lines(limits, sensor, t, &c, &f);
        return static_cast<int32_t>(c);
    };
    // Each change gives the exposure the time of its new lines.
    const auto set_lines = [&](uint32_t i, int32_t c) {
        // A sensor line count is at least 1 and must fit 16 bits; if the conversion back to a time
        // fails, the exposure keeps its lines and time.
        const uint16_t lines = static_cast<uint16_t>(std::clamp<int32_t>(c, 1, 65535));
        uint32_t t = 0;
        if (ka_exc_lines_to_time(sensor, lines, sp[i]->fine_integration_time, &t) != ka_err_none || t == 0)
            return;
        sp[i]->coarse_integration_time = lines;
        p[i]->exposure_time = t;
        p[i]->total_target_exposure = ka_ulo_ae_total_target(p[i]);
    };
    // Signed values let the differences below go negative without wrapping. last holds exposure
    // 0's lines from the previous call.
    const int32_t cf = coarse_of(frame), last = s->last_coarse_0;
    int32_t c0 = sp[0]->coarse_integration_time, c1 = sp[1]->coarse_integration_time;
    // For a frame of 1000 lines exposure 0 gets at most 491. Had it 400 lines last time, exposure
    // 1 is cut to 590 once it exceeds 591.
    if (c0 > cf / 2 - 9)
        set_lines(0, c0 = cf / 2 - 9);
    if (c1 + last > cf - 9)
        set_lines(1, c1 = cf - 9 - last - 1);
    // Exposure 1 is settled by now, so the last two steps change only exposure 0. With 491 and 590
    // lines in a frame of 1000 the sum is too large, and exposure 0 drops to 410.
    if (c1 <= c0)
        set_lines(0, c0 = c1 - 1);
    if (c0 + c1 > cf)
        set_lines(0, c0 = cf - c1);
    // Kept for the next call, where it limits exposure 1.
    s->last_coarse_0 = static_cast<uint16_t>(std::clamp<int32_t>(c0, 0, 65535));
}

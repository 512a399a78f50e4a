// A plan entry in sensor codes: whole lines and pixels, frame and line length, and per stage the gain code
// that keeps the total exposure closest to the requested one.
#include "ulo/ae/ka_ulo_ae.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/sensor/ka_ulo_sensor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Drops the fraction and bounds the result, because casting a double outside the uint32_t range is
// undefined.
uint32_t ToU32(double v)
{
    // The negated comparison also catches NaN, for which every comparison is false, and turns it
    // into 0.
    if (!(v > 0.0))
        return 0;
    return v < 4294967295.0 ? static_cast<uint32_t>(v) : UINT32_MAX;
}

uint16_t CoarseOf(const uint8_t *limits, const ka_ulo_ae_sensor_descriptor *sensor, uint32_t t)
{
    uint16_t coarse = 0, fine = 0;
    ka_exc_exposure_to_lines(limits, sensor, t, &coarse, &fine);
    return coarse;
}

// Caps the line count at 65535 before narrowing it; 65536 would otherwise wrap to 0 lines.
uint32_t TimeOf(const ka_ulo_ae_sensor_descriptor *sensor, uint32_t coarse, uint16_t fine)
{
    uint32_t t = 0;
    ka_exc_lines_to_time(sensor, static_cast<uint16_t>(std::min<uint32_t>(coarse, 65535)), fine, &t);
    return t;
}

// A sensor code together with the gain read back from it, which can differ from the gain that was
// asked for.
struct Code
{
    uint16_t code = 0;
    float gain = 0.0f;
};

// Converts gain to code and back, so that out holds what the stage can deliver. False if either
// conversion fails; out may then be half written.
bool Nearest(const ka_cmc_gain_stage *stage, float gain, Code *out)
{
    return ka_exc_gain_to_code(stage, gain, &out->code) == ka_err_none &&
           ka_exc_code_to_gain(stage, out->code, &out->gain) == ka_err_none;
}

// Steps to an adjacent code. If the step or its gain lookup fails, the starting code comes back,
// so callers see a gain difference of zero instead of an error.
Code Neighbour(const ka_cmc_gain_stage *stage, const Code &c, int32_t direction)
{
    Code n = c;
    if (ka_exc_step_code(stage, c.code, direction, &n.code) != ka_err_none ||
        ka_exc_code_to_gain(stage, n.code, &n.gain) != ka_err_none)
        return c;
    return n;
}

// Total gain with stage k's gain replaced by a candidate. As stages are coded in ascending order,
// those before k already hold the gains of their codes, while those after k still hold wanted
// gains.
double ProductWith(const ka_ulo_ae_exposure_params *p, uint32_t n, uint32_t k, float gain)
{
    double g = 1.0;
    for (uint32_t j = 0; j < n; ++j)
        g *= j == k ? gain : p->stages[j].gain;
    return g;
}

// Keeps the code per stage and, by kind, in the analog or digital field. If two stages share a
// kind, the one stored last fills that field.
void StoreCode(const ka_cmc_gain_stage *stage, uint32_t k, uint16_t code, ka_ulo_ae_sensor_params *sp)
{
    sp->stage_codes[k] = code;
    if (stage->stage_kind == ka_cmc_stage_analog)
        sp->analog_gain_code = code;
    else if (stage->stage_kind == ka_cmc_stage_digital)
        sp->digital_gain_code = code;
}
} // namespace

// Gain distance from the nearest code to the one above it. It is -1 when there is no code or the
// distance is under 0.0001, which includes a failed step up, so callers must test the result
// before using it as a size.
float ka_ulo_ae_code_step(const ka_cmc_gain_stage *stage, float gain)
{
    Code c;
    if (!Nearest(stage, gain, &c))
        return -1.0f;
    const Code up = Neighbour(stage, c, 1);
    const float d = up.gain - c.gain;
    return d < 0.0001f ? -1.0f : d;
}

// Picks the code for stage k and replaces the wanted gain in params with the gain of that code.
// With a fixed time, stage 0 may also rewrite the gain of stage 1, so stages must be handled in
// ascending order.
void ka_ulo_ae_stage_code_select(const ka_cmc_gain_stages *stages, uint32_t k, ka_ulo_ae_exposure_params *params,
                                 uint8_t gain_fixed, ka_ulo_ae_sensor_params *sp, const uint8_t *integration_limits,
                                 const ka_ulo_ae_sensor_descriptor *sensor, uint8_t time_fixed, uint32_t b_hi)
{
    const uint32_t n = std::min(stages->num_stages, ka_ulo_max_gain_stages);
    if (k >= n || k >= ka_ulo_max_gain_stages)
        return;
    const ka_cmc_gain_stage *stage = &stages->stages[k];
    const float g = params->stages[k].gain;
    Code c0;
    if (!Nearest(stage, g, &c0))
        return;
    Code chosen = c0;
    // A fixed gain keeps its nearest code; only a free gain may move to a neighbour to bring the
    // total closer.
    if (std::fabs(c0.gain - g) > 0.0001f && !gain_fixed)
    {
        const Code up = Neighbour(stage, c0, 1);
        const Code down = Neighbour(stage, c0, -1);
        const float e0 = std::fabs(c0.gain - g), ep = std::fabs(up.gain - g), em = std::fabs(down.gain - g);
        const double total = params->total_target_exposure;
        const uint16_t c_hi = CoarseOf(integration_limits, sensor, b_hi);
        if (time_fixed)
        {
            // With the time fixed, the code nearest in gain wins and ties keep c0. For a wanted
            // 1.56 and codes 1.40, 1.50 and 1.60, c0 = 1.50 has an error of 0.06 and up only 0.04,
            // so up is taken.
            if (e0 > ep && em > ep)
                chosen = up;
            else if (e0 > em && ep > em)
                chosen = down;
            if (k == 0 && n > 1)
            {
                uint16_t coarse = 0, fine = 0;
                ka_exc_exposure_to_lines(integration_limits, sensor, params->exposure_time, &coarse, &fine);
                const double t = TimeOf(sensor, std::min(coarse, c_hi), fine);
                const double e = std::trunc(chosen.gain * params->stages[1].gain * t);
                const double d = std::fabs(e - total);
                // Keeps the division below, and the comparison it feeds, away from products near
                // zero.
                if (std::fabs(t * chosen.gain) > 0.0001 && std::fabs(t * down.gain) > 0.0001)
                {
                    // The gain stage 1 would need if stage 0 went one code down: a total of 30000
                    // with t = 10000 and a lower gain of 1.5 asks for 2.0.
                    const double x = total / (t * down.gain);
                    const float step1 = ka_ulo_ae_code_step(&stages->stages[1], static_cast<float>(x));
                    // The trade is made only if the total is off by more than 0.1 percent and
                    // stage 1 has finer steps at that gain than stage 0. The last test also
                    // rejects the -1 that marks a missing step.
                    if (d > std::trunc(0.001 * total) && ka_ulo_ae_code_step(stage, down.gain) > step1 &&
                        step1 > 0.0001f)
                    {
                        chosen = down;
                        params->stages[1].gain = static_cast<float>(x);
                    }
                }
            }
        }
        else
        {
            // Error of the total if this gain were used and the time made up the rest. The time is
            // tried at the converted line count and one line more, both capped at c_hi, and the
            // smaller error counts. If those give 9990 and 10020 at a gain of 2 for a total of
            // 20000, the errors are 20 and 40, so 20 is returned.
            const auto error = [&](float gain) {
                const double p = ProductWith(params, n, k, gain);
                if (p <= 0.0)
                    return 1.0e18;
                uint16_t coarse = 0, fine = 0;
                ka_exc_exposure_to_lines(integration_limits, sensor, ToU32(total / p), &coarse, &fine);
                const double t1 = TimeOf(sensor, std::min(coarse, c_hi), fine);
                const double t2 = TimeOf(sensor, std::min<uint32_t>(coarse + 1u, c_hi), fine);
                return std::min(std::fabs(std::trunc(t1 * p) - total), std::fabs(std::trunc(t2 * p) - total));
            };
            const double r0 = error(c0.gain), rp = error(up.gain), rm = error(down.gain);
            // When all three candidates land within 0.05 percent of the total (12 for a total of
            // 25000), the code nearest in gain stays. Otherwise a neighbour must beat both others
            // strictly.
            if (std::max({r0, rp, rm}) <= std::trunc(0.0005 * total))
                chosen = c0;
            else if (rm < r0 && rm < rp)
                chosen = down;
            else if (rp < r0 && rp < rm)
                chosen = up;
        }
    }
    params->stages[k].gain = chosen.gain;
    StoreCode(stage, k, chosen.code, sp);
}

// Turns the time into lines and pixels and writes back the time these really give. If the first
// conversion fails, neither the time nor sp is changed.
void ka_ulo_ae_time_to_sensor(const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                              uint32_t time_step, uint32_t b_lo, uint32_t b_hi, uint8_t time_fixed,
                              uint32_t *exposure_time, ka_ulo_ae_sensor_params *sp)
{
    const uint32_t t = *exposure_time;
    uint16_t coarse = 0, fine = 0;
    if (ka_exc_exposure_to_lines(integration_limits, sensor, t, &coarse, &fine) != ka_err_none)
        return;
    const uint16_t c_lo = CoarseOf(integration_limits, sensor, b_lo);
    const uint16_t c_hi = CoarseOf(integration_limits, sensor, b_hi);
    uint32_t c = coarse;
    if (!time_fixed)
    {
        // The fewer lines there are, the more of a line must be missing before one is added, since
        // a single line then changes the exposure strongly. The weight is 0.95 below 2 lines, 0.9
        // at 2, 0.55 at 9 and 0.5 from 10 on. With a step of 30 and 5 lines it is 0.75, so a
        // shortfall above 23 adds a line.
        const double w = c < 2 ? 0.95 : (c <= 9 ? (10.0 - c) * 0.05 + 0.5 : 0.5);
        const double shortfall = static_cast<double>(t) - TimeOf(sensor, c, fine);
        if (shortfall > time_step * w + 0.5)
            ++c;
    }
    c = std::min<uint32_t>(c, c_hi);
    ka_ulo_ae_sensor_descriptor actual = *sensor;
    if (integration_limits != nullptr)
    {
        const uint32_t c_max = ka_ulo_get_u32(integration_limits + ka_cmc_limits_coarse_max_offset);
        const uint32_t l_max = ka_ulo_get_u32(integration_limits + ka_cmc_limits_line_length_max_offset);
        const uint32_t reached = TimeOf(sensor, c, fine);
        if (c_max > 0 && c + sensor->coarse_integration_margin >= c_max &&
            static_cast<uint64_t>(reached) + time_step < t)
        {
            // Too long for the lines the sensor has: longer lines instead of a cut exposure.
            const uint64_t missing = static_cast<uint64_t>((t - reached) * static_cast<double>(sensor->pixel_clock));
            // Spreads the missing pixel clocks over c_max lines, plus 1 to round up: 1000000
            // missing over 4000 lines adds 251 pixels per line. The 65535 keeps the narrowing from
            // wrapping.
            actual.line_length =
                static_cast<uint16_t>(std::min<uint64_t>({sensor->line_length + missing / c_max + 1, l_max, 65535}));
            // The line count must be worked out again, because each line now lasts longer.
            ka_exc_exposure_to_lines(integration_limits, &actual, t, &coarse, &fine);
            c = coarse;
        }
    }
    // The frame is sized for at least c_lo lines even if the exposure is shorter: 100 lines with
    // c_lo = 500 and a margin of 8 give a frame length of 508, while the integration stays at 100.
    const uint32_t framed = std::min<uint32_t>(c, c_hi) <= c_lo ? c_lo : std::min<uint32_t>(c, c_hi);
    sp->coarse_integration_time = static_cast<uint16_t>(c);
    sp->fine_integration_time = fine;
    sp->line_length = actual.line_length;
    sp->frame_length = static_cast<uint16_t>(std::min<uint32_t>(framed + sensor->coarse_integration_margin, 65535));
    // The realised time with the line length the sensor is given, so the total stays true for long exposures.
    *exposure_time = TimeOf(&actual, c, fine);
}

// Codes the stages one after the other and lets a free exposure time absorb what the rounding of
// the gains changed.
void ka_ulo_ae_stage_quantize(const ka_cmc_gain_stages *stages, uint8_t gain_fixed, uint8_t time_fixed,
                              ka_ulo_ae_exposure_params *params, ka_ulo_ae_sensor_params *sp,
                              const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                              uint32_t b_hi)
{
    const uint32_t n = std::min(stages->num_stages, ka_ulo_max_gain_stages);
    for (uint32_t k = 0; k < n; ++k)
    {
        // Must be read before the call, which overwrites this gain with that of the code.
        const float before = params->stages[k].gain;
        ka_ulo_ae_stage_code_select(stages, k, params, gain_fixed, sp, integration_limits, sensor, time_fixed, b_hi);
        const float after = params->stages[k].gain;
        // A manual total gain survives: the next stage takes up what this one's code lost.
        if (gain_fixed && k + 1 < n && after > 0.0f)
            params->stages[k + 1].gain *= before / after;
    }
    // Runs after the loop because it needs the final gains: a total of 30000 with coded gains of
    // 1.5 and 2.0 gives a time of 10000. A product of zero leaves the time as it was.
    if (!time_fixed)
    {
        double p = 1.0;
        for (uint32_t k = 0; k < n; ++k)
            p *= params->stages[k].gain;
        if (p > 0.0)
            params->exposure_time = ToU32(params->total_target_exposure / p);
    }
}

// The gains go first, because their coding may rewrite the exposure time that the second call
// converts. Without gain stages only the time is converted, and the stage gains and codes keep
// their values.
void ka_ulo_ae_convert_entry(const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                             const ka_cmc_gain_stages *stages, uint32_t time_step, uint32_t b_lo, uint32_t b_hi,
                             uint8_t gain_fixed, uint8_t time_fixed, ka_ulo_ae_exposure_params *params,
                             ka_ulo_ae_sensor_params *sp)
{
    if (sensor == nullptr || params == nullptr || sp == nullptr)
        return;
    if (stages != nullptr && stages->num_stages > 0 && stages->stages != nullptr)
        ka_ulo_ae_stage_quantize(stages, gain_fixed, time_fixed, params, sp, integration_limits, sensor, b_hi);
    ka_ulo_ae_time_to_sensor(integration_limits, sensor, time_step, b_lo, b_hi, time_fixed, &params->exposure_time, sp);
}

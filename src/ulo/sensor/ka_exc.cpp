/*
 * Converts between exposure settings and the integers a sensor is programmed with: time to and
 * from coarse and fine counts, gain to and from stage codes, and ISO to and from one code per
 * stage. A gain stage is described by a pair list, linear-fractional segments or a fixed-point
 * format; the stage functions let Usable check the description and then switch on its form.
 * ka_exc_gain_split and ka_exc_gain_combine chain the single-stage conversions over a sensor's
 * stages. No state is kept between calls.
 */
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/sensor/ka_ulo_sensor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Gains and clocks no larger than this in magnitude count as zero wherever they would be divisors.
constexpr float kSmallest = 0.0001f;

// Rounds down onto the step grid that starts at the lowest code and keeps the code in range.
ka_err OntoGrid(int64_t code, int64_t lowest, int64_t highest, int64_t step, uint16_t *out)
{
    // Raising the code first keeps the remainder below from going negative. With lowest 16 and
    // step 4, 27 loses 11 % 4 = 3 and becomes 24.
    code = std::max(code, lowest);
    if (step == 0)
        return ka_err_argument;
    code -= (code - lowest) % step;
    // The upper limit comes last and is returned as it stands, even if it does not lie on the step
    // grid.
    code = std::min(code, highest);
    *out = static_cast<uint16_t>(code);
    return ka_err_none;
}

int64_t Truncated(float v)
{
    // Casting a float outside the int64_t range is undefined, so such values are replaced first.
    // The negated test also catches NaN, which takes the positive limit, and halving the limits
    // leaves OntoGrid room to subtract.
    if (!(std::fabs(v) < 9.0e18f))
        return v < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
    return static_cast<int64_t>(v);
}

// Inverts gain = (m0 * code + c0) / (m1 * code + c1), the model ka_exc_code_to_gain evaluates, for
// segments where either m0 or m1 is zero.
ka_err SegmentCode(const ka_cmc_gain_segment &s, float g, uint16_t *code)
{
    float value;
    if (s.m0 != 0)
    {
        // This branch does not look at m1, so it is the exact inverse only when m1 is 0.
        value = (static_cast<float>(s.c1) * g - static_cast<float>(s.c0)) / static_cast<float>(s.m0);
    }
    else
    {
        if (std::fabs(g) <= kSmallest || s.m1 == 0)
            return ka_err_argument;
        // With c0 = 256, m1 = -1 and c1 = 256, a gain of 2 gives (256 - 512) / -2 = 128, and 256 /
        // (256 - 128) leads back to 2.
        value = (static_cast<float>(s.c0) - static_cast<float>(s.c1) * g) / (static_cast<float>(s.m1) * g);
    }
    return OntoGrid(Truncated(value), s.lowest_code, s.highest_code, s.code_step, code);
}

bool Holds(const ka_cmc_gain_segment &s, uint32_t code)
{
    return s.lowest_code <= code && code <= s.highest_code;
}

uint32_t FracBits(const ka_cmc_gain_fixed_point &f)
{
    return f.frac_bits & 0xFF;
}

// Checks a stage's table kind against the pointer that kind needs.
bool Usable(const ka_cmc_gain_stage *stage)
{
    if (stage == nullptr)
        return false;
    switch (stage->table_kind)
    {
    case ka_cmc_gain_table_segments:
        // Empty lists pass, so callers handle a count of 0 themselves. Unknown kinds do not pass,
        // which is why the default branches of the stage functions can assume the fixed-point
        // form.
        return stage->segments != nullptr || stage->num_segments == 0;
    case ka_cmc_gain_table_pairs:
        return stage->pairs != nullptr || stage->num_pairs == 0;
    case ka_cmc_gain_table_fixed_point:
        return stage->fixed_point != nullptr && FracBits(*stage->fixed_point) < 32;
    default:
        return false;
    }
}

// The upper bound on the stage count keeps the loops of ka_exc_gain_split and ka_exc_gain_combine
// inside the callers' four-element arrays.
bool StageTable(const ka_cmc_gain_stages *stages)
{
    return stages != nullptr && stages->num_stages >= 1 && stages->num_stages <= ka_ulo_max_gain_stages &&
           stages->stages != nullptr;
}
} // namespace

ka_err ka_exc_exposure_to_lines(const uint8_t *integration_limits, const ka_ulo_ae_sensor_descriptor *sensor,
                                uint32_t exposure_time, uint16_t *coarse, uint16_t *fine)
{
    if (sensor == nullptr || coarse == nullptr || fine == nullptr || sensor->line_length == 0)
        return ka_err_argument;
    const int64_t line = sensor->line_length;
    const int64_t fine_min = sensor->fine_integration_min;
    // The product is taken in single precision, as the sensor's line counts have always been derived; it differs
    // from the exact product by a pixel for some times, and the sensor sees that pixel.
    const float pixels = static_cast<float>(exposure_time) * sensor->pixel_clock;
    // Values beyond the int64_t range are capped with room for the arithmetic below; negative and
    // NaN products become 0.
    int64_t p = pixels > 0 ? (pixels < 9.0e18f ? static_cast<int64_t>(pixels) : INT64_MAX / 4) : 0;
    p = std::max(p, fine_min);
    int64_t c = (p - fine_min) / line;
    c = std::max<int64_t>(c, sensor->coarse_integration_min);
    const int64_t fine_max = std::max<int64_t>(line - sensor->fine_integration_margin, fine_min);
    int64_t f = fine_min;
    const int64_t remainder = p - c * line;
    // The remainder can exceed the longest fine setting and is then cut: with fine_max 950, 3980
    // pixels give 3 lines and 950. If the coarse minimum raised c, the remainder may fall below
    // fine_min, and fine_min stands.
    if (fine_max != fine_min && remainder >= fine_min)
        f = std::min(remainder, fine_max);
    // Both outputs are 16 bits wide, so 65535 applies even when no limit table is given.
    int64_t coarse_max = 65535;
    int64_t fine_cap = 65535;
    if (integration_limits != nullptr)
    {
        coarse_max = ka_ulo_get_u32(integration_limits + ka_cmc_limits_coarse_max_offset);
        fine_cap = ka_ulo_get_u32(integration_limits + ka_cmc_limits_line_length_max_offset);
    }
    *coarse = static_cast<uint16_t>(std::min<int64_t>({c, coarse_max, 65535}));
    *fine = static_cast<uint16_t>(std::min<int64_t>({f, fine_cap, 65535}));
    return ka_err_none;
}

ka_err ka_exc_lines_to_time(const ka_ulo_ae_sensor_descriptor *sensor, uint16_t coarse, uint16_t fine,
                            uint32_t *exposure_time)
{
    if (sensor == nullptr || exposure_time == nullptr || std::fabs(sensor->pixel_clock) <= kSmallest)
        return ka_err_argument;
    // The inverse of ka_exc_exposure_to_lines: 3 lines of 1000 plus 500 at a clock of 100 give 35.
    // For a 16-bit line length the sum still fits in 32 bits.
    const float pixels = static_cast<float>(static_cast<uint32_t>(sensor->line_length) * coarse + fine);
    // The result is truncated. Negative times become 0, and times from the largest float below
    // 2^32 upwards are stored as UINT32_MAX, since a larger cast would be undefined.
    const float time = pixels / sensor->pixel_clock;
    *exposure_time = time > 0 ? (time < 4294967040.0f ? static_cast<uint32_t>(time) : UINT32_MAX) : 0;
    return ka_err_none;
}

ka_err ka_exc_gain_to_code(const ka_cmc_gain_stage *stage, float gain, uint16_t *code)
{
    if (!Usable(stage) || code == nullptr)
        return ka_err_argument;
    switch (stage->table_kind)
    {
    case ka_cmc_gain_table_pairs: {
        const uint32_t n = stage->num_pairs;
        if (n == 0)
            return ka_err_argument;
        const ka_cmc_gain_pair *pairs = stage->pairs;
        if (gain < pairs[0].gain)
        {
            *code = static_cast<uint16_t>(pairs[0].code);
            return ka_err_none;
        }
        // Picks the last pair whose gain does not exceed the request, which relies on ascending
        // gains: from 1, 2 and 4, a request of 3 gets the pair for 2. The chosen gain therefore
        // does not overshoot.
        uint32_t floor = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (pairs[i].gain <= gain)
                floor = i;
        *code = static_cast<uint16_t>(gain > pairs[n - 1].gain ? pairs[n - 1].code : pairs[floor].code);
        return ka_err_none;
    }
    case ka_cmc_gain_table_segments: {
        const uint32_t n = stage->num_segments;
        if (n == 0)
            return ka_err_argument;
        const ka_cmc_gain_segment *s = stage->segments;
        if (gain < s[0].lowest_gain)
        {
            *code = static_cast<uint16_t>(s[0].lowest_code);
            return ka_err_none;
        }
        // Segments exclude their highest gain, so the top of the last one has to be caught here.
        if (gain >= s[n - 1].highest_gain)
        {
            *code = static_cast<uint16_t>(s[n - 1].highest_code);
            return ka_err_none;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            // A gain in the gap between two segments takes the top code of the lower one. If the
            // first ends at 2 and the second starts at 2.5, a gain of 2.2 gets the first one's
            // highest code.
            if (i > 0 && gain >= s[i - 1].highest_gain && gain < s[i].lowest_gain)
            {
                *code = static_cast<uint16_t>(s[i - 1].highest_code);
                return ka_err_none;
            }
            if (s[i].lowest_gain <= gain && gain < s[i].highest_gain)
                return SegmentCode(s[i], gain, code);
        }
        *code = static_cast<uint16_t>(s[0].lowest_code);
        return ka_err_none;
    }
    default: {
        const ka_cmc_gain_fixed_point &f = *stage->fixed_point;
        // Multiplies by 2 to the number of fraction bits: 1.5 with 8 bits is 384, which OntoGrid
        // then fits to the allowed codes.
        const float scaled = std::ldexp(gain, static_cast<int>(FracBits(f)));
        return OntoGrid(Truncated(scaled), f.lowest_code, f.highest_code, f.code_step, code);
    }
    }
}

ka_err ka_exc_code_to_gain(const ka_cmc_gain_stage *stage, uint16_t code, float *gain)
{
    if (!Usable(stage) || gain == nullptr)
        return ka_err_argument;
    switch (stage->table_kind)
    {
    case ka_cmc_gain_table_pairs:
        // Only an exact code matches. An unlisted code yields gain 1 with ka_err_none, so the
        // return value does not reveal it; segment tables treat a code outside all segments the
        // same way.
        for (uint32_t i = 0; i < stage->num_pairs; ++i)
            if (stage->pairs[i].code == code)
            {
                *gain = stage->pairs[i].gain;
                return ka_err_none;
            }
        *gain = 1.0f;
        return ka_err_none;
    case ka_cmc_gain_table_segments:
        for (uint32_t i = 0; i < stage->num_segments; ++i)
        {
            const ka_cmc_gain_segment &s = stage->segments[i];
            if (!Holds(s, code))
                continue;
            // The products are formed in 64 bits so the zero test below sees the true denominator.
            const int64_t numerator = static_cast<int64_t>(s.m0) * code + s.c0;
            const int64_t denominator = static_cast<int64_t>(s.m1) * code + s.c1;
            // A table whose model divides by zero at one of its own codes is unusable there.
            if (denominator == 0)
                return ka_err_argument;
            *gain = static_cast<float>(static_cast<int32_t>(numerator)) /
                    static_cast<float>(static_cast<int32_t>(denominator));
            return ka_err_none;
        }
        *gain = 1.0f;
        return ka_err_none;
    default:
        *gain = std::ldexp(static_cast<float>(code), -static_cast<int>(FracBits(*stage->fixed_point)));
        return ka_err_none;
    }
}

ka_err ka_exc_step_code(const ka_cmc_gain_stage *stage, uint16_t code, int32_t steps, uint16_t *out)
{
    if (!Usable(stage) || out == nullptr || steps == 0)
        return ka_err_argument;
    switch (stage->table_kind)
    {
    case ka_cmc_gain_table_pairs:
        for (uint32_t i = 0; i < stage->num_pairs; ++i)
            if (stage->pairs[i].code == code)
            {
                // The move is by list position and not by code value, and it stops at the first or
                // last pair.
                const int64_t j = std::clamp<int64_t>(static_cast<int64_t>(i) + steps, 0, stage->num_pairs - 1);
                *out = static_cast<uint16_t>(stage->pairs[j].code);
                return ka_err_none;
            }
        *out = code;
        return ka_err_none;
    case ka_cmc_gain_table_segments: {
        const uint32_t n = stage->num_segments;
        for (uint32_t i = 0; i < n; ++i)
        {
            const ka_cmc_gain_segment &s = stage->segments[i];
            if (!Holds(s, code))
                continue;
            int64_t next =
                steps > 0 ? static_cast<int64_t>(code) + s.code_step : static_cast<int64_t>(code) - s.code_step;
            // A step below zero is held at 0 before the range tests, as codes are unsigned.
            next = std::max<int64_t>(next, 0);
            if (next >= s.lowest_code && next <= s.highest_code)
            {
                *out = static_cast<uint16_t>(next);
                return ka_err_none;
            }
            // Leaving a segment lands on the nearest end of its neighbour, which assumes segments
            // listed by rising code: from 10, the top of one segment, a step up goes to 16 if the
            // next starts there. With no neighbour on that side, the code comes back unchanged
            // unless a later segment also holds it.
            if (next < s.lowest_code && i > 0)
            {
                *out = static_cast<uint16_t>(stage->segments[i - 1].highest_code);
                return ka_err_none;
            }
            if (next > s.highest_code && i + 1 < n)
            {
                *out = static_cast<uint16_t>(stage->segments[i + 1].lowest_code);
                return ka_err_none;
            }
        }
        *out = code;
        return ka_err_none;
    }
    default: {
        const ka_cmc_gain_fixed_point &f = *stage->fixed_point;
        // The product is 64 bits wide so large step counts cannot overflow. Taking the larger of
        // the two limits as the upper bound keeps them in the order std::clamp requires.
        const int64_t next = static_cast<int64_t>(code) + static_cast<int64_t>(steps) * f.code_step;
        *out = static_cast<uint16_t>(std::clamp<int64_t>(next, f.lowest_code, std::max(f.lowest_code, f.highest_code)));
        return ka_err_none;
    }
    }
}

ka_err ka_exc_gain_range(const ka_cmc_gain_stage *stage, float *lowest, float *highest)
{
    if (!Usable(stage) || lowest == nullptr || highest == nullptr)
        return ka_err_argument;
    *lowest = -1.0f;
    *highest = -1.0f;
    // The -1 set above survives for empty pair and segment lists and marks that there is no range.
    // Filled lists are scanned in full, so their order does not matter here.
    switch (stage->table_kind)
    {
    case ka_cmc_gain_table_pairs:
        for (uint32_t i = 0; i < stage->num_pairs; ++i)
        {
            const float g = stage->pairs[i].gain;
            *lowest = i == 0 ? g : std::min(*lowest, g);
            *highest = i == 0 ? g : std::max(*highest, g);
        }
        return ka_err_none;
    case ka_cmc_gain_table_segments:
        for (uint32_t i = 0; i < stage->num_segments; ++i)
        {
            const ka_cmc_gain_segment &s = stage->segments[i];
            *lowest = i == 0 ? s.lowest_gain : std::min(*lowest, s.lowest_gain);
            *highest = i == 0 ? s.highest_gain : std::max(*highest, s.highest_gain);
        }
        return ka_err_none;
    default: {
        const ka_cmc_gain_fixed_point &f = *stage->fixed_point;
        *lowest = 1.0f;
        *highest = f.lowest_code <= 1 ? 1.0f : static_cast<float>(f.highest_code) / f.lowest_code;
        return ka_err_none;
    }
    }
}

// Shares the gain that an ISO value needs among the stages in table order, each taking what it can
// and passing on the rest. With base 100, ISO 800 needs 8; a first stage that ends at 4 leaves 2
// for the second.
ka_err ka_exc_gain_split(const ka_cmc_gain_stages *stages, const uint8_t *sensitivity, int32_t iso, float gains[4],
                         int32_t codes[4])
{
    if (!StageTable(stages) || sensitivity == nullptr || gains == nullptr || codes == nullptr || iso <= 0)
        return ka_err_argument;
    const uint16_t base = ka_ulo_get_u16(sensitivity + ka_cmc_sensitivity_base_offset);
    if (base == 0)
        return ka_err_argument;
    // A -1 marks a stage that took no part, and ka_exc_gain_combine skips such codes.
    for (uint32_t i = 0; i < ka_ulo_max_gain_stages; ++i)
    {
        gains[i] = -1.0f;
        codes[i] = -1;
    }
    // An ISO below the base cannot be reached by attenuation, so the request starts at 1 or more.
    float remaining = std::max(1.0f, static_cast<float>(iso) / static_cast<float>(base));
    for (uint32_t i = 0; i < stages->num_stages; ++i)
    {
        uint16_t code = 0;
        // A stage that cannot express the gain is passed over, and the following stages still
        // receive the full remainder.
        if (ka_exc_gain_to_code(&stages->stages[i], remaining, &code) != ka_err_none)
            continue;
        float gain = 0;
        const ka_err r = ka_exc_code_to_gain(&stages->stages[i], code, &gain);
        if (r != ka_err_none)
            return r;
        gains[i] = gain;
        codes[i] = code;
        if (std::fabs(gain) <= kSmallest)
            return ka_err_argument;
        // Dividing by the gain the code really gives, and not the one requested, hands the
        // rounding loss to the next stage: if 4 of 8 became 3.9, the next stage is asked for about
        // 2.05.
        remaining /= gain;
    }
    return ka_err_none;
}

// Multiplies the gains behind the codes and scales by the base sensitivity, undoing
// ka_exc_gain_split: gains 4 and 2 at base 100 return 800. If a stage fails, iso keeps the
// 0xFFFFFFFF set at the start.
ka_err ka_exc_gain_combine(const ka_cmc_gain_stages *stages, const uint8_t *sensitivity, const int32_t codes[4],
                           uint32_t *iso)
{
    if (!StageTable(stages) || sensitivity == nullptr || codes == nullptr || iso == nullptr)
        return ka_err_argument;
    *iso = 0xFFFFFFFF;
    float product = 1.0f;
    for (uint32_t i = 0; i < stages->num_stages; ++i)
    {
        if (codes[i] < 0)
            continue;
        float gain = 0;
        const ka_err r = ka_exc_code_to_gain(&stages->stages[i], static_cast<uint16_t>(codes[i]), &gain);
        if (r != ka_err_none)
            return r;
        product *= gain;
    }
    // The fraction is cut off when stored, so rounding in the product can leave the result one
    // below the ISO that was split. Totals too large for 32 bits end at UINT32_MAX.
    const float total = product * ka_ulo_get_u16(sensitivity + ka_cmc_sensitivity_base_offset);
    *iso = total > 0 ? (total < 4294967040.0f ? static_cast<uint32_t>(total) : UINT32_MAX) : 0;
    return ka_err_none;
}

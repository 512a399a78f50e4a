/*
 * Turns measured noise tables and exposure data into the five-knot log-level curves and
 * normalisation factors of the filter. For multi-exposure input, exposure times are first sorted
 * into ratios, and ratios, gains and burnt thresholds become the HDR parameters. The noise model
 * then either samples the table at fixed knots or, given valid HDR parameters and a channel state,
 * builds a stepped curve with one level per exposure range. Both ways end in the same shift and
 * clamping stage. Results go to the caller's buffers, and the HDR path also rewrites the state's
 * curve.
 */
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_xnr5_internals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// At this product the luma factor 4096 / (g * 128) is about 4102, just past the 4095 it is capped
// at.
constexpr float hdr_factor_floor = 0.0078f;

// A relative noise of 0 (or one that is not a number) is as quiet as the unit goes.
float log_level(float relative)
{
    const float level = std::round(-std::log2(relative) * 128.0f);
    return std::isnan(level) ? 1023.0f : std::clamp(level, 0.0f, 1023.0f);
}

// The HDR form: rounded after the floor at 0, capped at 1023.
float hdr_log_level(double z)
{
    // The computed value has to be the first argument: std::max returns it when the comparison
    // fails, so a NaN survives to the test below instead of turning into 0.
    const double level = std::max(-128.0 * std::log2(z), 0.0);
    return std::isnan(level) ? 1023.0f : static_cast<float>(std::min(ka_pal_round(level), 1023.0));
}

// Linear interpolation in a table whose positions must ascend. Between positions 64 and 128 with
// noise 100 and 200, v = 96 gives 150. Below the first position the result is noise[0], above the
// last one noise[31].
float table_at(const int32_t positions[32], const int32_t noise[32], int32_t v)
{
    for (int32_t i = 0; i < ka_pal_xnr5_table_size; ++i)
    {
        if (positions[i] == v)
        {
            return static_cast<float>(noise[i]);
        }
        if (positions[i] > v)
        {
            const int32_t lo = std::max(i - 1, 0);
            const int32_t hi = std::min(i, 31);
            // The small addend keeps the divisor from being 0 when i is 0 and both indices name
            // the same entry; the clamp then yields t = 0.
            const double t = std::clamp((v - positions[lo]) / (positions[hi] - positions[lo] + 1e-8), 0.0, 1.0);
            return static_cast<float>(noise[lo] * (1.0 - t) + noise[hi] * t);
        }
    }
    return static_cast<float>(noise[31]);
}

int32_t clamp_factor(double v, int32_t hi)
{
    return ka_pal_round_to<int32_t>(v, 0, hi);
}

float max_of(const float *values, int32_t n)
{
    float m = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        m = std::max(m, values[i]);
    }
    return m;
}

} // namespace

void ka_pal_xnr5_normalize_by_max(const float *values, float *out, int32_t n)
{
    // Starting above 0 keeps the divisor positive, so a table of zeros stays zeros.
    float m = 1e-8f;
    for (int32_t i = 0; i < n; ++i)
    {
        m = std::max(m, values[i]);
    }
    for (int32_t i = 0; i < n; ++i)
    {
        out[i] = values[i] / m;
    }
}

float ka_pal_xnr5_factor_product(const ka_pal_xnr5_channel_state &state, float power)
{
    // The power applies to the curve's maximum alone; the three white-balance maxima enter
    // linearly.
    return std::pow(max_of(state.curve, 32), power) * max_of(state.factor_d, 16) * max_of(state.factor_e, 16) *
           max_of(state.factor_f, 16);
}

// Reduces the 32 values to their mean and derives one level per exposure range from it. Only the
// knots are written to out; levels and slopes go back to the caller, which converts them to y and
// slope.
void ka_pal_xnr5_compute_hdr_levels(const int32_t values[32], const ka_pal_xnr5_hdr_params &hdr, float power,
                                    ka_pal_xnr5_basefunc *out, float levels[5], double slopes[4])
{
    double sum = 0.0;
    for (int32_t i = 0; i < ka_pal_xnr5_table_size; ++i)
    {
        sum += values[i];
    }
    const double mean = sum / 32.0 / 65535.0;
    const double b0 = hdr.ratio0;
    const double b1 = hdr.ratio1;
    // With a power of 1 the noise is divided by the square root of the ratio: a ratio of 16
    // divides it by 4 and raises the level by 256.
    const double exponent = 0.5 / power;
    const auto threshold = [](float level) {
        return static_cast<int32_t>(std::clamp(std::floor(level * 1023.0f), 0.0f, 1023.0f));
    };
    // A NaN would pass through floor and clamp, and casting it to an integer is undefined, so it
    // is sorted out first.
    const int32_t ts = std::isnan(hdr.short_level) ? 0 : threshold(hdr.short_level);
    const int32_t tm = std::isnan(hdr.medium_level) ? 0 : threshold(hdr.medium_level);
    const float flat = hdr_log_level(mean);
    std::fill(levels, levels + 5, flat);
    levels[0] = hdr_log_level(mean / std::pow(b0, exponent));
    // Two distinct ratios above 1 mean three ranges, split at tm and ts. Otherwise ts alone
    // separates the first range from the flat level, and the spare knots are parked at 1023.
    if (b0 != b1 && b1 > 1.0)
    {
        const int32_t x[5] = {0, tm, ts, 1023, 1023};
        std::memcpy(out->x, x, sizeof(x));
        levels[1] = hdr_log_level(mean / std::pow(b1, exponent));
    }
    else
    {
        const int32_t x[5] = {0, ts, 1023, 1023, 1023};
        std::memcpy(out->x, x, sizeof(x));
    }
    // Each range is constant, so the curve moves in steps at the knots.
    std::fill(slopes, slopes + 4, 0.0);
}

void ka_pal_xnr5_compute_noise_model(const int32_t positions[32], const int32_t noise[32], const int32_t *knots,
                                     const ka_pal_xnr5_hdr_params *hdr, ka_pal_xnr5_channel_state *state,
                                     ka_pal_xnr5_basefunc *out, int32_t *shift, int32_t band, bool shift_mode)
{
    *shift = 0;
    float m = 1e-8f;
    for (int32_t i = 0; i < ka_pal_xnr5_table_size; ++i)
    {
        m = std::max(m, static_cast<float>(noise[i]));
    }
    // For a maximum of 65535 the two factors are 32 and 8.
    out->normfactor_y = clamp_factor(4096.0 / (m * 128.0 / 65535.0), 65535);
    out->normfactor_uv = clamp_factor(4096.0 / (m * 512.0 / 65535.0), 65535);

    float levels[5] = {};
    double slopes[4] = {};
    if (hdr != nullptr && hdr->valid == 1 && state != nullptr)
    {
        for (int32_t i = 0; i < ka_pal_xnr5_table_size; ++i)
        {
            // The curve has to be stored before ka_pal_xnr5_factor_product below, which reads its
            // maximum from the state.
            state->curve[i] = noise[i] / 65535.0f;
        }
        float normalised[32];
        ka_pal_xnr5_normalize_by_max(state->curve, normalised, 32);
        const float power = band == ka_pal_xnr5_band_vhf ? 1.0f : 3.0f;
        float g = ka_pal_xnr5_factor_product(*state, power);
        float f = 1.0f;
        // A product this small would push the factors past their 12 bits: the curve takes up the rest.
        if (g < hdr_factor_floor)
        {
            // The curve enters the product raised to power, so the shortfall is spread by the
            // inverse power. With power 3, a product 8 times below the floor gives f = 0.5, which
            // is 128 steps of level.
            f = std::pow(g / hdr_factor_floor, 1.0f / power);
            g = hdr_factor_floor;
        }
        int32_t weighted[32];
        for (int32_t i = 0; i < ka_pal_xnr5_table_size; ++i)
        {
            weighted[i] =
                ka_pal_clamp_to_field<int32_t>(std::clamp(normalised[i] * f * 65535.0f, 0.0f, 65535.0f), 0, 65535);
        }
        ka_pal_xnr5_compute_hdr_levels(weighted, *hdr, power, out, levels, slopes);
        // These replace the factors computed above from the table alone, and their cap of 4095
        // leaves the shift stage nothing to halve.
        out->normfactor_y = clamp_factor(4096.0 / (g * 128.0), 4095);
        out->normfactor_uv = clamp_factor(4096.0 / (g * 512.0), 4095);
    }
    else
    {
        const int32_t *k = knots != nullptr ? knots : ka_pal_xnr5_default_knots;
        for (int32_t j = 0; j < 5; ++j)
        {
            levels[j] = log_level(table_at(positions, noise, k[j]) / m);
            out->x[j] = k[j];
        }
        for (int32_t j = 0; j < 4; ++j)
        {
            const int32_t run = k[j + 1] - k[j];
            // Slopes are in 1/1024 level per knot unit: a rise of 32 between knots 0 and 64 gives
            // 512. Coinciding knots get 0 instead of a division by 0.
            slopes[j] = run == 0 ? 0.0 : ka_pal_round(static_cast<double>(levels[j + 1] - levels[j]) / run * 1024.0);
        }
    }

    int32_t halvings = 0;
    if (shift_mode)
    {
        // One factor sets the number of halvings and both are shifted by it. A value of 10000 goes
        // to 5000 and 2500, so the shift is 2.
        int32_t v = band == ka_pal_xnr5_band_hf ? out->normfactor_uv : out->normfactor_y;
        while (v > 4095)
        {
            v >>= 1;
            ++halvings;
        }
        out->normfactor_y >>= halvings;
        out->normfactor_uv >>= halvings;
        *shift = halvings;
    }
    // A halving is worth 128 steps in the log unit, so a shift of 2 lifts the levels by 256 in
    // this band.
    const int32_t lift = shift_mode && band == ka_pal_xnr5_band_vhf ? 128 * halvings : 0;
    for (int32_t j = 0; j < 4; ++j)
    {
        // The fifth level has no place in out; it only served the last slope.
        out->y[j] = std::clamp(static_cast<int32_t>(levels[j]) + lift, 0, 1023);
        out->slope[j] = static_cast<int32_t>(std::clamp(slopes[j], -8192.0, 8191.0));
    }
}

// Comparing instead of subtracting avoids overflow for values of opposite sign.
int32_t ka_pal_xnr5_compare_descending(const int32_t *a, const int32_t *b)
{
    return *a > *b ? -1 : (*a < *b ? 1 : 0);
}

void ka_pal_xnr5_compute_exposure_ratios(int32_t *count, float ratios[4], const ka_pal_exposure_input *exposure)
{
    const int32_t n = exposure != nullptr ? exposure->num_of_exposures : 0;
    if (n < 2 || n > 4)
    {
        *count = 0;
        // Only the first entry is written here, so a caller that reads further must have
        // initialised the array.
        ratios[0] = 1.0f;
        return;
    }
    int32_t times[4];
    // The sort works on a copy, leaving the input in its own order. Times of 1000, 16000 and 4000
    // give the ratios 16, 4 and 1 with a count of 2.
    std::copy(exposure->exposure_times, exposure->exposure_times + n, times);
    std::sort(times, times + n, [](int32_t a, int32_t b) { return ka_pal_xnr5_compare_descending(&a, &b) < 0; });
    *count = n - 1;
    const float shortest = static_cast<float>(times[n - 1]);
    for (int32_t i = 0; i < n - 1; ++i)
    {
        ratios[i] = shortest > 0.0f ? static_cast<float>(times[i]) / shortest : 1.0f;
    }
    ratios[n - 1] = 1.0f;
}

void ka_pal_xnr5_compute_lut(float short_threshold, float medium_threshold, const ka_pal_xnr5_stream_record *stream,
                             const ka_pal_exposure_input *exposure, const ka_pal_dol_input *dol,
                             const ka_pal_xnr5_exposure_mode_record *mode, ka_pal_xnr5_hdr_params *out)
{
    if (exposure == nullptr || dol == nullptr)
    {
        *out = {1, 1.0f, 1.0f, 0.0f, 0.0f};
        return;
    }
    // Zeroed because a single exposure fills only r[0]; ratio1 is then 0, which
    // ka_pal_xnr5_compute_hdr_levels treats as no second range.
    float r[4] = {};
    int32_t k = 0;
    ka_pal_xnr5_compute_exposure_ratios(&k, r, exposure);
    // Picks the last ratio before the closing 1.0: r[1] for three exposures, r[0] for two or one.
    const int32_t idx = std::clamp(k - 1, 0, 3);
    const float g0 = exposure->analog_gain[0] * exposure->digital_gain[0];
    const float gk = exposure->analog_gain[k] * exposure->digital_gain[k];
    // Exposures 0 and k are compared in input order, which need not be sorted, so that gl is the
    // gain of the longer of the two.
    const bool first_longer = exposure->exposure_times[0] > exposure->exposure_times[k];
    const double gl = first_longer ? g0 : gk;
    const double gs = first_longer ? gk : g0;
    const uint32_t m = mode != nullptr ? mode->words[33] : 0;
    float factor = 0.0f;
    if (mode != nullptr)
    {
        // The word holds the bit pattern of a float; copying the bytes avoids a converting cast
        // and an aliasing violation.
        std::memcpy(&factor, &mode->words[34], sizeof(factor));
    }
    double e = 0.0;
    if (stream != nullptr)
    {
        const double b = stream->fields[8];
        if (k < 1)
        {
            e = b;
        }
        else if (m == 1)
        {
            // A ratio of 16 at equal gains adds 4 bits: with b = 12 the sum is 16 and the 20-bit
            // range below applies, with b = 10 it is 14 and the range stays at 15 bits.
            e = std::log2(r[0] * gl / gs) + b;
        }
        else if (m == 2 || m == 4)
        {
            e = std::log2(r[0] * factor * gl / gs) + b;
        }
        else
        {
            e = std::log2(r[0] * gl / gs) + 15.0;
        }
    }
    const double bits = e > 15.0 ? 20.0 : 15.0;
    const double full = std::exp2(bits) - 1.0;
    // Thresholds too small for the bit range put the knot at the bottom of the axis.
    const auto level = [full](double radicand) {
        return static_cast<float>(std::sqrt(std::max(radicand, 0.0) / full));
    };
    // With 20 bits, a ratio of 16 and a threshold product of 1048575, the radicand is 65535 and
    // the level about 0.25, which becomes knot 255 on the 10-bit axis.
    out->medium_level =
        level((std::exp2(bits) / r[0]) * (medium_threshold * dol->long_maps_burnt_threshold / 1048575.0) - 1.0);
    const double s = (k == 2 && m == 1) ? static_cast<double>(short_threshold) * dol->med_maps_burnt_threshold
                                        : static_cast<double>(short_threshold) * dol->long_maps_burnt_threshold;
    out->short_level = level((s / 1048575.0) * (std::exp2(bits) / r[idx]) - 1.0);
    out->valid = 1;
    out->ratio0 = r[0];
    out->ratio1 = r[1];
}

void ka_pal_xnr5_init_static_table(int32_t out[13], int32_t shift)
{
    // The order is that of the first 13 words of ka_pal_xnr5_basefunc: five knots, four levels,
    // four slopes. A shift of 2 sets the levels to 256.
    const int32_t table[13] = {0, 64, 128, 256, 1023, shift * 128, shift * 128, shift * 128, shift * 128, 0, 0, 0, 0};
    std::memcpy(out, table, sizeof(table));
}

void ka_pal_xnr5_compute_weights(int32_t cap, const int32_t base[32], const int32_t multipliers[32], float exponent,
                                 int32_t bits, int32_t out[32])
{
    // Taking 2^-bits to the exponent once makes each weight (base / 2^bits)^exponent: a base of
    // 256 with 10 bits and exponent 0.5 gives 0.5.
    const double scale = std::exp2(-bits * static_cast<double>(exponent));
    for (int32_t i = 0; i < ka_pal_xnr5_table_size; ++i)
    {
        // A base below 1 counts as 1, since 0 raised to a negative exponent would be infinite. The
        // cap limits the weight before the multiplier is applied, not the product.
        const double w =
            std::min(std::pow(std::max(base[i], 1), static_cast<double>(exponent)) * scale, static_cast<double>(cap));
        out[i] = ka_pal_round_to<int32_t>(multipliers[i] * w, INT32_MIN, INT32_MAX);
    }
}

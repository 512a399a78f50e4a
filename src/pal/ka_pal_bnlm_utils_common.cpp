// The non-local-means utilities. The special-function tables of the noise model are computed once, on first use,
// and rounded to the ten significant digits the record values were tuned with.
#include "pal/ka_pal_bnlm_utils_common.h"

#include "cipr/ka_log.h"
#include "pal/ka_pal_block_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace ka_pal_bnlm_utils_common
{
namespace
{

// The coarse tables step by 0.01 up to an argument of 100, the fine ones by 0.0001 up to 1, and
// the error function table by 0.01 up to 5; the index scales in calc_sqrt_domain_noise_table must
// match these steps.
constexpr int coarse_entries = 10001;
constexpr int erf_entries = 501;

// e^-x I_v(x). The series of the standard library overflows long before the tables end, so large arguments take
// the asymptotic expansion, which is exact to double precision there.
double scaled_bessel_i(double v, double x)
{
    if (x < 500.0)
    {
        const double a = std::fabs(v);
        double value = std::cyl_bessel_i(a, x);
        if (v < 0.0)
        {
            value += 2.0 / std::numbers::pi * std::sin(a * std::numbers::pi) * std::cyl_bessel_k(a, x);
        }
        return value * std::exp(-x);
    }
    const double mu = 4.0 * v * v;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 12; ++k)
    {
        term *= -(mu - (2.0 * k - 1) * (2.0 * k - 1)) / (k * 8.0 * x);
        sum += term;
    }
    return sum / std::sqrt(2.0 * std::numbers::pi * x);
}

double ten_digits(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9e", value);
    return std::strtod(text, nullptr);
}

struct special_tables
{
    std::vector<double> f1c, f2c, f1f, f2f, erf;

    special_tables()
        : f1c(coarse_entries), f2c(coarse_entries), f1f(coarse_entries), f2f(coarse_entries), erf(erf_entries)
    {
        const auto fill = [](std::vector<double> &f1, std::vector<double> &f2, double step) {
            for (int i = 0; i < coarse_entries; ++i)
            {
                // The order -0.25 is infinite at zero, so entry 0 is taken at a tiny positive
                // argument to keep the table finite and interpolation from it defined.
                const double t = i == 0 ? std::ldexp(1.0, -52) : i * step;
                const double x = t * t;
                f1[i] = ten_digits(scaled_bessel_i(-0.25, x) + scaled_bessel_i(0.75, x) + scaled_bessel_i(1.25, x));
                f2[i] = ten_digits(scaled_bessel_i(0.25, x));
            }
        };
        fill(f1c, f2c, 0.01);
        fill(f1f, f2f, 0.0001);
        for (int i = 0; i < erf_entries; ++i)
        {
            // The last entry is set to exactly one because table_at returns it for all larger
            // arguments.
            erf[i] = i == erf_entries - 1 ? 1.0 : std::erf(i * std::numbers::sqrt2 / 100.0);
        }
    }
};

const special_tables &tables()
{
    static const special_tables instance;
    return instance;
}

double table_at(const std::vector<double> &table, double index)
{
    const int last = static_cast<int>(table.size()) - 1;
    // Written as a negated comparison so that NaN takes the last entry too, instead of being
    // converted to an integer. The index must not be negative.
    if (!(index < last))
    {
        return table[last];
    }
    const int i = static_cast<int>(index);
    return table[i] + (table[i + 1] - table[i]) * (index - i);
}

double round_away(double v)
{
    return v > 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}

// The slope is per unit of x, not per sample, in fixed point with shift fractional bits. From 10
// to 40 over 3 samples at scale 4 with shift 8 it is 2.5 * 256 = 640. i and j must differ.
int32_t fit_slope(const double *samples, int32_t i, int32_t j, uint32_t scale, uint8_t shift)
{
    return static_cast<int32_t>(
        round_away((samples[j] - samples[i]) / ((j - i) * static_cast<double>(scale)) * std::ldexp(1.0, shift)));
}

// The worst distance of samples i .. j - 1 from the line from sample i to sample j, or the first distance past
// tolerance: the fit only asks whether the line keeps within it.
double fit_error(const double *samples, int32_t i, int32_t j, uint32_t scale, uint8_t shift, double tolerance)
{
    if (j <= i)
    {
        return -1.0;
    }
    const int32_t slope = fit_slope(samples, i, j, scale, shift);
    const double start = round_away(samples[i]);
    double worst = -1.0;
    // The line's rise from sample i, (k - i) * scale * slope in 32 bits, grows by one stride a sample.
    const uint32_t stride = scale * static_cast<uint32_t>(slope);
    uint32_t rise = 0;
    for (int32_t k = i; k < j; ++k, rise += stride)
    {
        const double distance = std::fabs(start + (static_cast<int32_t>(rise) >> shift) - samples[k]);
        if (distance > worst)
        {
            worst = distance;
            if (worst > tolerance)
            {
                break;
            }
        }
    }
    return worst;
}

} // namespace

// Sorts the values and divides each larger one by the smallest: 400, 100 and 1600 give count 2 and
// ratios 4 and 16, with 1 in the slot after them, so ratios needs as many entries as the list.
// With null ratios, count is not written.
void calc_ratios_to_min(int32_t *count, float *ratios, const exposure_list *list)
{
    if (ratios == nullptr)
    {
        return;
    }
    const int32_t n = list != nullptr ? list->count : 0;
    if (n < 2 || n > 4)
    {
        *count = 0;
        ratios[0] = 1.0f;
        return;
    }
    int32_t values[4];
    for (int32_t i = 0; i < n; ++i)
    {
        values[i] = static_cast<int32_t>(list->values[i]);
    }
    std::sort(values, values + n);
    *count = n - 1;
    for (int32_t i = 0; i < n - 1; ++i)
    {
        ratios[i] = static_cast<float>(values[i + 1]) / static_cast<float>(values[0]);
    }
    ratios[n - 1] = 1.0f;
}

// xs must be ascending. Outside its range the first or last segment is extended, not held flat.
float interpolate(const float *xs, const float *ys, int32_t num, float x)
{
    if (num < 2)
    {
        ka_log_write(0,
                     "REZIR: ERROR: ka_pal_bnlm_utils_common interpolate() - num=%d too low, must have at least 2 "
                     "elements",
                     num);
        return 0.0f;
    }
    if (x < xs[0])
    {
        return ys[0] + (ys[1] - ys[0]) * (x - xs[0]) / (xs[1] - xs[0]);
    }
    if (x > xs[num - 1])
    {
        return ys[num - 1] + (ys[num - 1] - ys[num - 2]) * (x - xs[num - 1]) / (xs[num - 1] - xs[num - 2]);
    }
    int32_t i = 0;
    while (i < num - 2 && !(xs[i] <= x && x < xs[i + 1]))
    {
        ++i;
    }
    if (xs[i] == xs[i + 1])
    {
        return ys[i];
    }
    return ys[i] + (ys[i + 1] - ys[i]) * (x - xs[i]) / (xs[i + 1] - xs[i]);
}

double lerp_table_at(double x, uint32_t n, const double *table)
{
    const auto i = static_cast<uint32_t>(x);
    if (i >= n)
    {
        return table[n];
    }
    return table[i] + (table[i + 1] - table[i]) * (x - i);
}

// Describes a rise from 0 to 64 that begins at start and takes width steps. A width of zero gives
// a constant, 64 for start zero and 0 otherwise.
void set_ramp_curve(uint32_t start, int32_t width, uint32_t knots[4], uint32_t values[3], uint32_t slopes[3])
{
    const auto set = [&](std::initializer_list<uint32_t> k, std::initializer_list<uint32_t> v,
                         std::initializer_list<uint32_t> s) {
        std::copy(k.begin(), k.end(), knots);
        std::copy(v.begin(), v.end(), values);
        std::copy(s.begin(), s.end(), slopes);
    };
    if (width == 0)
    {
        const uint32_t level = start == 0 ? 64 : 0;
        set({0, 1, 2, 3}, {level, level, level}, {0, 0, 0});
        return;
    }
    // This is 64 * 64 / width rounded to nearest, a slope with six fractional bits: width 16 gives
    // 256, and 16 * 256 / 64 is back at 64.
    const auto rise = static_cast<uint32_t>(((width >> 1) + 4096) / width);
    const auto w = static_cast<uint32_t>(width);
    // With start 10 and width 16 the knots are 9, 10, 26, 27. A start of zero has no room for the
    // knot before it, as start - 1 would wrap, so the ramp leads and the flat end takes two
    // segments.
    if (start != 0)
    {
        set({start - 1, start, start + w, start + w + 1}, {0, 0, 64}, {0, rise, 0});
    }
    else
    {
        set({0, w, w + 1, w + 2}, {0, 64, 64}, {rise, 0, 0});
    }
}

// Skips the flat head and tail, places knots one after another through the part between, then
// writes them out. The result is the number of knots, with one value and slope fewer, or -1 when
// max_knots is too small or the input too short; on -1 the output arrays are untouched.
int32_t fit_pwl_with_tolerance(const double *samples, int32_t n, uint32_t scale, double tolerance, int32_t max_knots,
                               uint32_t *knots_x, uint32_t *knots_y, uint32_t *slopes, uint8_t shift)
{
    if (samples == nullptr || n < 2)
    {
        return -1;
    }
    const uint32_t last_x = static_cast<uint32_t>(n) * scale - 1;
    int32_t L = 1;
    while (L < n && std::fabs(samples[L] - samples[0]) < tolerance)
    {
        ++L;
    }
    const auto flat = [&](double value) {
        if (max_knots < 2)
        {
            return -1;
        }
        knots_x[0] = 0;
        knots_x[1] = last_x;
        knots_y[0] = static_cast<uint32_t>(static_cast<int32_t>(round_away(value)));
        slopes[0] = 0;
        return 2;
    };
    if (L == n)
    {
        return flat(samples[0]);
    }
    int32_t R = n - 2;
    while (R >= 0 && std::fabs(samples[R] - samples[n - 1]) < tolerance)
    {
        --R;
    }
    if (R < 0 || R <= L - 1)
    {
        return flat(samples[n - 1]);
    }
    int32_t K[100];
    K[0] = L - 1;
    int32_t count = 0;
    const int32_t end = std::min(R + 1, n - 2);
    while (K[count] < end && count < 99)
    {
        const int32_t i = K[count];
        int32_t lo = i, hi = R + 1, m = i;
        double err_m = 2.0 * tolerance, err_n = 0.0;
        // Bisects for an m where the line from i to m keeps within tolerance while the line to m +
        // 1 does not. When i is already R the loop does not run and m stays at i.
        while (!((err_m <= tolerance && err_n > tolerance) || hi - lo < 2))
        {
            m = (hi + lo) / 2;
            err_m = fit_error(samples, i, m, scale, shift, tolerance);
            if (err_m > tolerance)
            {
                hi = m;
                err_n = 0.0;
                continue;
            }
            err_n = fit_error(samples, i, m + 1, scale, shift, tolerance);
            if (err_n <= tolerance)
            {
                lo = m;
            }
        }
        const int32_t step = (err_n > tolerance || m == R) ? 1 : 2;
        ++count;
        K[count] = m + step;
        if (count >= max_knots)
        {
            // More knots than the curve may have: the count only grows from here.
            return -1;
        }
    }
    if (count >= max_knots)
    {
        return -1;
    }
    // A knot on the last sample but one is moved to the last, so that the curve reaches its end:
    // for 1024 samples at scale 64 that is 65535, not 65408.
    if (K[count] == n - 2)
    {
        K[count] = n - 1;
    }
    for (int32_t j = 0; j <= count; ++j)
    {
        knots_x[j] = K[j] < n - 1 ? static_cast<uint32_t>(K[j]) * scale : last_x;
        if (j < count)
        {
            const double a = round_away(samples[K[j]]), b = round_away(samples[K[j + 1]]);
            knots_y[j] = static_cast<uint32_t>(static_cast<int32_t>(a));
            slopes[j] = static_cast<uint32_t>(static_cast<int32_t>(
                round_away((b - a) / ((K[j + 1] - K[j]) * static_cast<double>(scale)) * std::ldexp(1.0, shift))));
        }
    }
    return count + 1;
}

namespace
{
// The curves a thread fitted last, with what it made of them: a frame's noise model is most often the one of the
// frame before, and its fit (a search over tolerances, each a search over knots) is the same.
struct pwl_fit
{
    std::vector<double> samples;
    uint32_t scale = 0, shift = 0;
    int32_t max_knots = 0;
    std::vector<uint32_t> knots_x, knots_y, slopes; // max_knots, max_knots - 1 and max_knots - 1 of them
};
constexpr size_t kPwlFitsKept = 8;
struct pwl_fits
{
    pwl_fit kept[kPwlFitsKept];
    size_t next = 0;
};
thread_local pwl_fits t_pwl_fits;

pwl_fit *find_fit(const double *samples, int32_t n, uint32_t scale, int32_t max_knots, uint32_t shift)
{
    for (pwl_fit &fit : t_pwl_fits.kept)
    {
        // Empty slots have max_knots 0 and cannot match, as fit_pwl_curve turns away anything
        // below 2. The size is compared before the bytes so that memcmp never reads past the
        // stored samples.
        if (fit.max_knots == max_knots && fit.scale == scale && fit.shift == shift &&
            fit.samples.size() == static_cast<size_t>(n) &&
            std::memcmp(fit.samples.data(), samples, sizeof(double) * static_cast<size_t>(n)) == 0)
        {
            return &fit;
        }
    }
    return nullptr;
}
} // namespace

void fit_pwl_curve(double *samples, int32_t n, uint32_t scale, int32_t max_knots, uint32_t *knots_x, uint32_t *knots_y,
                   uint32_t *slopes, uint32_t shift, uint32_t bits)
{
    if (max_knots < 2)
    {
        return;
    }
    // The caller's samples are changed in place: with 12 bits, anything above 4095 becomes 4095.
    // This has to come before the lookup, since the cache keeps the cut values.
    const double top = std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
    for (int32_t i = 0; i < n; ++i)
    {
        samples[i] = std::min(samples[i], top);
    }
    const size_t knots = static_cast<size_t>(max_knots);
    if (n > 0)
    {
        if (const pwl_fit *fit = find_fit(samples, n, scale, max_knots, shift))
        {
            std::copy(fit->knots_x.begin(), fit->knots_x.end(), knots_x);
            std::copy(fit->knots_y.begin(), fit->knots_y.end(), knots_y);
            std::copy(fit->slopes.begin(), fit->slopes.end(), slopes);
            return;
        }
    }
    fit_pwl_search(samples, n, scale, max_knots, knots_x, knots_y, slopes, shift);
    if (n > 0)
    {
        pwl_fit &fit = t_pwl_fits.kept[t_pwl_fits.next];
        t_pwl_fits.next = (t_pwl_fits.next + 1) % kPwlFitsKept;
        fit.samples.assign(samples, samples + n);
        fit.scale = scale;
        fit.shift = shift;
        fit.max_knots = max_knots;
        fit.knots_x.assign(knots_x, knots_x + knots);
        fit.knots_y.assign(knots_y, knots_y + knots - 1);
        fit.slopes.assign(slopes, slopes + knots - 1);
    }
}

void fit_pwl_search(const double *samples, int32_t n, uint32_t scale, int32_t max_knots, uint32_t *knots_x,
                    uint32_t *knots_y, uint32_t *slopes, uint32_t shift)
{
    const auto fit = [&](double tolerance) {
        return fit_pwl_with_tolerance(samples, n, scale, tolerance, max_knots, knots_x, knots_y, slopes,
                                      static_cast<uint8_t>(shift));
    };
    // The loosest tolerance is tried first: if even this needs too many knots, the result is a
    // zero curve with knots 0, 1, 2 and so on.
    int32_t r = fit(100.0);
    if (r < 0)
    {
        for (int32_t i = 0; i < max_knots; ++i)
        {
            knots_x[i] = static_cast<uint32_t>(i);
        }
        std::fill(knots_y, knots_y + max_knots - 1, 0u);
        std::fill(slopes, slopes + max_knots - 1, 0u);
        return;
    }
    r = fit(0.5);
    if (r < 1)
    {
        // The search ends: hi is always a tolerance that fitted and, once lo and hi are neighbouring values, their
        // midpoint rounds to hi (whose last bit, like every midpoint taken while the range is wide, is even).
        double lo = 0.5, hi = 100.0;
        do
        {
            // A failing tolerance raises lo and a fitting one lowers hi, from a first try at
            // 50.25. The loop may only end on a fit, because r and the arrays must describe the
            // same curve for the padding below.
            const double tolerance = (lo + hi) / 2.0;
            r = fit(tolerance);
            (r < 1 ? lo : hi) = tolerance;
        } while (!(hi - lo < 0.001 && r > 0));
    }
    const uint32_t last_x = static_cast<uint32_t>(n) * scale - 1;
    for (int32_t i = r; i < max_knots; ++i)
    {
        knots_x[i] = std::min(knots_x[r - 1] + static_cast<uint32_t>(i - r + 1), last_x);
        // The first pass computes the value at the end of the last fitted segment, which the fit
        // does not store; the padded slopes are 0, so later passes repeat it. A fit has at least 2
        // knots, which keeps i - 2 valid.
        const int32_t step = static_cast<int32_t>((knots_x[i - 1] - knots_x[i - 2]) * slopes[i - 2]);
        knots_y[i - 1] = knots_y[i - 2] + static_cast<uint32_t>(step >> shift);
        slopes[i - 1] = 0;
    }
}

void fit_lsc_radial_polynomials(int32_t frame_width, int32_t frame_height, const lsc_tables *tables,
                                double polynomials[4][5])
{
    const uint32_t gw = tables->grid_width, gh = tables->grid_height;
    // The grid size comes from tuning: an empty grid or one past the tables is taken as flat.
    if (gw == 0 || gh == 0 || gw > lsc_max_cells || gh > lsc_max_cells / gw)
    {
        for (int c = 0; c < 4; ++c)
        {
            std::fill(polynomials[c] + 1, polynomials[c] + 5, 0.0);
        }
        return;
    }
    const uint32_t cells = gw * gh;
    const float dx = static_cast<float>(frame_width) / static_cast<float>(gw);
    const float dy = static_cast<float>(frame_height) / static_cast<float>(gh);
    std::vector<double> radii(cells);
    std::vector<float> gains(cells);
    float y = dy * 0.5f - static_cast<float>(frame_height >> 1);
    for (uint32_t j = 0; j < gh; ++j, y += dy)
    {
        // Radii are measured from the frame centre to cell centres: 1920 pixels in 16 cells start
        // at 60 - 960 = -900.
        float x = dx * 0.5f - static_cast<float>(frame_width >> 1);
        for (uint32_t i = 0; i < gw; ++i, x += dx)
        {
            radii[j * gw + i] = std::sqrt(x * x + y * y);
        }
    }
    for (int c = 0; c < 4; ++c)
    {
        for (uint32_t k = 0; k < cells; ++k)
        {
            // A non-finite gain would poison the whole fit: it counts as no gain.
            const float g = tables->gains[c][k];
            // The fit is on the excess over one; eval_lsc_radial_gain adds the one back.
            gains[k] = std::isfinite(g) ? g - 1.0f : 0.0f;
        }
        ka_pal_block_utils::fit_polynomial(polynomials[c], radii.data(), gains.data(), static_cast<int32_t>(cells));
    }
}

// Gives the root of the fitted gain less one, in units of 1/64: a gain of 2.25 gives (1.5 - 1) *
// 64 = 32, and with fourth_root a gain of 16 gives 64. A value that is not finite counts as gain
// one and gives 0.
double eval_lsc_radial_gain(const double polynomial[5], int32_t r_squared, uint8_t fourth_root)
{
    const double r = std::sqrt(static_cast<double>(r_squared));
    const float rf = static_cast<float>(r);
    const double p = polynomial[4] * r * r * r * r + polynomial[3] * r * r * r + polynomial[2] * (rf * rf) +
                     polynomial[1] * r + polynomial[0] + 1.0;
    // A curve below zero gain has no root: it stays at zero gain rather than becoming NaN.
    const double q = std::isfinite(p) ? std::max(p, 0.0) : 1.0;
    if (fourth_root != 0)
    {
        return (std::pow(static_cast<float>(q), 0.25f) - 1.0f) * 64.0;
    }
    return (std::sqrt(q) - 1.0) * 64.0;
}

// Walks the signal levels upward and works out for each the mean m and variance v of the square
// root of a noisy signal clipped at zero. Table entries sit at fixed steps in the root domain, so
// they are interpolated between levels. Returns the largest entry, gain included.
double calc_sqrt_domain_noise_table(const double coefficients[12], const uint32_t *segment_pairs, int32_t scale,
                                    double gain, double table[1024])
{
    const special_tables &t_ = tables();
    const double sqrt_2pi = std::sqrt(2.0 * std::numbers::pi);
    int seg = 0;
    uint32_t q = 0;
    int last = -1;
    double largest = -HUGE_VAL, x_prev = 0.0, v_prev = 0.0;
    bool first = true;
    for (int32_t s_level = 1; s_level < 32768; ++s_level)
    {
        const double s = s_level;
        if (seg < 3 && s > static_cast<int32_t>(segment_pairs[seg * 2 + 1]))
        {
            ++seg;
        }
        const double *c = coefficients + seg * 3;
        const double sigma2 = std::max(c[0] * s * s + c[1] * s + c[2], 1e-8);
        const double sigma = std::sqrt(sigma2);
        const double t = s * 0.5 / sigma;
        // Below 1 the first function climbs steeply towards zero, so the fine table is used: t =
        // 0.5 reads entry 5000 there, where the coarse one has entry 50.
        const double f1 = t < 1.0 ? table_at(t_.f1f, t * 10000.0) : table_at(t_.f1c, t * 100.0);
        const double f2 = t < 1.0 ? table_at(t_.f2f, t * 10000.0) : table_at(t_.f2c, t * 100.0);
        const double e = table_at(t_.erf, t * 100.0);
        const double m = std::numbers::pi / std::max(4.0 * sqrt_2pi * std::sqrt(s) * sigma, 1e-8) *
                         ((2.0 * sigma2 + s * s) * f2 + s * s * f1);
        const double p =
            (s * sqrt_2pi * (1.0 + e) + 2.0 * sigma * std::exp(-s * s / (2.0 * sigma2))) / (2.0 * sqrt_2pi);
        // p is the mean of the clipped signal, which is the mean square of its root, so
        // subtracting m squared leaves the variance; rounding could take it slightly below zero.
        const double v = std::max(p - m * m, 0.0);
        const double x = std::max(scale * m, 0.0);
        const double X = std::min(std::trunc(x), 65535.0);
        // q moves in steps of 64, one table entry each, and several entries or none may fall
        // between two levels. An entry is only reached once q exceeds the previous x, so x -
        // x_prev is positive; the first level has no predecessor and uses v as it is.
        while (q <= X)
        {
            const double value = first ? v * gain : ((q - x_prev) * (v - v_prev) / (x - x_prev) + v_prev) * gain;
            last = static_cast<int>(q >> 6);
            table[last] = value;
            largest = std::max(largest, value);
            q += 64;
        }
        first = false;
        if (last == 1023 || q >= 65535)
        {
            break;
        }
        x_prev = x;
        v_prev = v;
    }
    for (int k = last + 1; k < 1024; ++k)
    {
        table[k] = last >= 0 ? table[last] : 0.0;
    }
    return last >= 0 ? largest : 0.0;
}

} // namespace ka_pal_bnlm_utils_common

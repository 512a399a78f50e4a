// Tables and measures of the second-generation tone curve: cell levels, histogram measures, the curves and gain
// tables of the tone map, the local-contrast table and its filters.
#include "ulo/gbce/ka_ulo_gbce_v2.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
float Clamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int64_t NearestInt(double v)
{
    return static_cast<int64_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// The cell cap limits how many levels the callers write into their output, one per cell.
bool GridUsable(const ka_ulo_rgbs_grid *g)
{
    return g != nullptr && g->cells != nullptr && g->width != 0 && g->height != 0 &&
           static_cast<uint32_t>(g->width) * g->height <= ka_ulo_gbce_v2_max_cells;
}

float Stretch(float v, float d, float range)
{
    return Clamp01((v - d) / range);
}

// Filters entries 0..n-1 of the density in place with taps centred on each entry (mirrored at the ends),
// holding the pending results in the ring until the input they overwrite has been read.
template <typename Tap>
void FilterInPlace(float *data, uint32_t n, uint32_t taps, float *ring, Tap tap)
{
    if (n == 0 || taps == 0)
        return;
    // With an even number of taps the window reaches one entry further back than forward: 10 taps
    // cover i - 5 to i + 4.
    const int64_t half = taps / 2;
    // Reflects with the end entry repeated: -1 reads entry 0, -2 entry 1, and n reads n - 1. The
    // clamp catches positions that still lie outside after one reflection, when the data is
    // shorter than the window.
    auto at = [&](int64_t pos) {
        if (pos < 0)
            pos = -pos - 1;
        if (pos >= static_cast<int64_t>(n))
            pos = 2 * static_cast<int64_t>(n) - pos - 1;
        return data[std::clamp<int64_t>(pos, 0, static_cast<int64_t>(n) - 1)];
    };
    // A result for entry i needs inputs up to i + taps - half - 1; it is written once no later result needs
    // the input it overwrites, that is after entry i + half has been computed.
    const int64_t delay = half;
    // The extra delay rounds compute nothing; they only move the last pending results from the
    // ring to the data.
    for (int64_t i = 0; i < static_cast<int64_t>(n) + delay; ++i)
    {
        if (i < static_cast<int64_t>(n))
        {
            float sum = 0.0f;
            for (int64_t k = 0; k < static_cast<int64_t>(taps); ++k)
                sum += tap(k) * at(i - half + k);
            // The ring needs half + 1 slots. With 10 taps that is 6: round 5 fills slot 5 and
            // releases slot 0 into data[0], so round 6 can reuse slot 0. Storing has to come
            // before releasing, and releasing any earlier would feed filtered values into later
            // sums.
            ring[i % (delay + 1)] = sum;
        }
        const int64_t w = i - delay;
        if (w >= 0)
            data[w] = ring[w % (delay + 1)];
    }
}

// A bell with a standard deviation of 10 entries, centred between taps 59 and 60 so that both
// halves mirror each other. The weights add up to about 0.04, not 1, so this filter also scales
// the density down.
std::array<float, 120> MakeGaussWeights()
{
    std::array<float, 120> w{};
    for (int k = 0; k < 120; ++k)
        w[k] = 1.5895617e-3f * std::exp(-(k - 59.5f) * (k - 59.5f) / 200.0f);
    return w;
}
} // namespace

// Writes one stretched level per cell from its brightest channel. On unusable input it returns
// false and leaves the output untouched.
bool ka_ulo_gbce_v2_cells_single(const ka_ulo_rgbs_grid *grid, float dark, float range, uint32_t bits,
                                 float *cell_levels)
{
    if (!GridUsable(grid) || cell_levels == nullptr)
        return false;
    // The factor 2 matches the doubled channels below, so the two green bytes can be summed
    // without halving. At 8 bits the divisor is 510: bytes 100, 120, 80, 104 give 240 / 510, about
    // 0.47.
    const float scale = 2.0f * static_cast<float>((1u << bits) - 1);
    const uint32_t n = static_cast<uint32_t>(grid->width) * grid->height;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint8_t *c = grid->cells + 5 * i;
        const float v = std::max({2.0f * c[1], 2.0f * c[2], static_cast<float>(c[0] + c[3])}) / scale;
        cell_levels[i] = Stretch(v, dark, range);
    }
    return true;
}

// Joins two grids of equal size into 16-bit values before taking the brightest channel.
bool ka_ulo_gbce_v2_cells_pair(const ka_ulo_rgbs_grid *middle, const ka_ulo_rgbs_grid *input0, float dark,
                               float range, uint32_t, float *cell_levels)
{
    if (!GridUsable(middle) || !GridUsable(input0) || cell_levels == nullptr ||
        middle->width != input0->width || middle->height != input0->height)
        return false;
    const uint32_t n = static_cast<uint32_t>(middle->width) * middle->height;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t h[4];
        // The input0 byte is the high half and the middle byte the low half: 1 and 44 give 300.
        // The largest joined value is 256 * 255 + 255 = 65535, hence the fixed divisor, which does
        // not depend on the bit count.
        for (int k = 0; k < 4; ++k)
            h[k] = 256u * input0->cells[5 * i + k] + middle->cells[5 * i + k];
        const float v = static_cast<float>(std::max(h[1], std::max((h[3] + h[0]) >> 1, h[2]))) / 65535.0f;
        cell_levels[i] = Stretch(v, dark, range);
    }
    return true;
}

// Combines two grids of equal size by taking, per channel, the larger of the middle byte and the
// input0 byte scaled by ratio.
bool ka_ulo_gbce_v2_cells_merged(const ka_ulo_rgbs_grid *middle, const ka_ulo_rgbs_grid *input0, float dark,
                                 float range, uint32_t bits, float *cell_levels, float ratio)
{
    if (!GridUsable(middle) || !GridUsable(input0) || cell_levels == nullptr || !(ratio > 0.0f) ||
        middle->width != input0->width || middle->height != input0->height)
        return false;
    const uint32_t n = static_cast<uint32_t>(middle->width) * middle->height;
    // The full scale grows with ratio because input0 is multiplied by it. With ratio 16 and 8 bits
    // it is 4096, so an input0 byte of 20 counts as 320 and gives about 0.08.
    const float scale = static_cast<float>(1u << bits) * ratio;
    for (uint32_t i = 0; i < n; ++i)
    {
        float h[4];
        for (int k = 0; k < 4; ++k)
            h[k] = std::max(ratio * input0->cells[5 * i + k], static_cast<float>(middle->cells[5 * i + k]));
        const float v = std::max(h[1], std::max(0.5f * (h[3] + h[0]), h[2])) / scale;
        cell_levels[i] = Stretch(v, dark, range);
    }
    return true;
}

// Averages the stretched levels raised to power; no root is taken afterwards, so the result is a
// mean of powers. It returns 0 for an empty grid or a zero range.
float ka_ulo_gbce_v2_cell_power_mean(const ka_ulo_rgbs_grid *grid, float dark, float range, uint32_t bits,
                                     float power)
{
    if (grid == nullptr || grid->cells == nullptr || grid->width == 0 || grid->height == 0 || range == 0.0f)
        return 0.0f;
    const uint32_t n = static_cast<uint32_t>(grid->width) * grid->height;
    const float full = static_cast<float>(1u << bits);
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint8_t *c = grid->cells + 5 * i;
        // Green has weight 1 and byte 1 weight 2, while byte 2 takes no part: greens of 90 and a
        // byte 1 of 120 give (90 + 240) / 3 = 110.
        const float v = ((c[0] + c[3]) * 0.5f + 2.0f * c[1]) / 3.0f / full;
        sum += std::pow(Stretch(v, dark, range), power);
    }
    return static_cast<float>(sum / n);
}

// Adjusts the exponent until the histogram's mean, after raising levels to power * e, comes within
// tolerance of target. The value in exponent is the starting point as well as the result. On
// invalid input no output is written.
void ka_ulo_gbce_v2_histogram_exponent(const uint32_t *counts, uint32_t n, float dark, float range, float target,
                                       uint32_t iterations, float knee_scale, float knee_min, float knee_max,
                                       float power, float tolerance, float log_scale, float *exponent, float *knee,
                                       float *linear_mean, float *power_mean, float level_scale)
{
    if (counts == nullptr || n < 2 || exponent == nullptr || range == 0.0f)
        return;
    // Bins below the dark level are left out: n = 256 and dark = 0.1 start at bin 25. The end is
    // exclusive and held to n, so dark + range = 1 covers the bins up to 255.
    const int64_t lo = NearestInt(n * dark + 0.5) - 1;
    const int64_t hi = NearestInt(n * (dark + range) + 0.5) - 1;
    const int64_t first = std::max<int64_t>(lo, 0), last = std::min<int64_t>(hi, n);
    float e = *exponent;
    const double ls = std::log(static_cast<double>(log_scale));
    float diff = 1.0f;
    for (uint32_t pass = 0; pass < iterations && diff > tolerance; ++pass)
    {
        double s = 0.0, t = 0.0, lin = 0.0, pw = 0.0;
        for (int64_t j = first; j < last; ++j)
        {
            // The lower bound keeps the base of the power above zero for bins at or under the dark
            // level.
            const float x = std::max((std::min(static_cast<float>(j) / (n - 1) * level_scale, 1.0f) - dark) / range,
                                     0.5f / log_scale);
            const double c = counts[j];
            s += c * std::pow(x, power * e);
            t += c;
            // These two means do not depend on e, so one pass is enough.
            if (pass == 0)
            {
                lin += c * x;
                pw += c * std::pow(x, power);
            }
        }
        // With no counts in range the mean is 0, and the checks below then leave the exponent as
        // it was.
        const float mean = static_cast<float>(s / std::max(t, 1.0));
        if (pass == 0)
        {
            if (linear_mean != nullptr)
                *linear_mean = static_cast<float>(lin / std::max(t, 1.0));
            if (power_mean != nullptr)
                *power_mean = static_cast<float>(pw / std::max(t, 1.0));
            // The knee follows the mean under the starting exponent, not the final one.
            if (knee != nullptr)
                *knee = std::min(std::max(mean * knee_scale, knee_min), knee_max);
        }
        diff = std::fabs(target - mean);
        if (diff > tolerance && mean > 0.0f && target > 0.0f)
        {
            // The log_scale terms cancel, so e is multiplied by log(target) / log(mean). A mean of
            // 0.25 with a target of 0.5 halves e, which is exact if all pixels share one level; a
            // spread histogram needs further passes. A mean of 1 makes den zero and keeps e.
            const double den = std::log(log_scale * static_cast<double>(mean)) - ls;
            if (den != 0.0)
                e = static_cast<float>(e * (std::log(log_scale * static_cast<double>(target)) - ls) / den);
        }
    }
    *exponent = e;
}

// Searches for the widest run of bins that together hold less than the given fraction of total,
// and reports where it lies and what is on either side.
void ka_ulo_gbce_histogram_gap(const uint32_t *counts, uint32_t k, uint32_t total, uint32_t min_width, float fraction,
                               ka_ulo_gbce_gap *gap)
{
    if (gap == nullptr)
        return;
    gap->start = gap->end = 0;
    gap->fraction = 0.0f;
    gap->count = 0;
    k = std::min(k, ka_ulo_hist_max_bins);
    if (counts == nullptr || k == 0)
        return;
    // Running sums make the content of bins s to i a single subtraction, cum[i] - cum[s - 1]; 64
    // bits keep them from overflowing.
    std::array<uint64_t, ka_ulo_hist_max_bins> cum{};
    cum[0] = counts[0];
    for (uint32_t i = 1; i < k; ++i)
        cum[i] = cum[i - 1] + counts[i];
    const double limit = static_cast<double>(total) * fraction;
    uint32_t best_width = 0;
    for (uint32_t i = min_width + 2; i < k; ++i)
    {
        // Starts at the narrowest allowed run ending at i and widens it to the left: min_width = 4
        // and i = 6 start at s = 3. The content can only grow on the way, so the first run that
        // reaches the limit ends the search for this i.
        for (int64_t s = static_cast<int64_t>(i) - min_width + 1; s >= 2; --s)
        {
            const uint64_t g = cum[i] - cum[s - 1];
            if (static_cast<double>(g) >= limit)
                break;
            const uint32_t width = i - static_cast<uint32_t>(s) + 1;
            // On equal widths the run found first, at the lower levels, is kept.
            if (width > best_width)
            {
                best_width = width;
                gap->start = static_cast<uint32_t>(s);
                gap->end = i;
                gap->count = static_cast<uint32_t>(g);
            }
        }
    }
    if (gap->count == 0)
        return;
    gap->fraction = static_cast<float>(gap->count / std::max(static_cast<double>(total), 0.0001));
    gap->below = static_cast<uint32_t>(cum[gap->start - 1]);
    // Derived from total rather than summed, so total has to match the sum of the k bins for the
    // three parts to add up.
    gap->above = total - gap->below - gap->count;
}

// Returns a pointer into the statistics, so it is only usable while they are. If no area ratio is
// positive the first entry is returned, and on ties the earlier one wins. Without regions the
// result is null.
const ka_ulo_stats_face_region *ka_ulo_gbce_largest_region(ka_ulo_statistics *stats)
{
    const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(stats, 0);
    if (regions == nullptr || regions->count == 0 || regions->entries == nullptr)
        return nullptr;
    const ka_ulo_stats_face_region *best = &regions->entries[0];
    float largest = 0.0f;
    for (uint32_t i = 0; i < regions->count; ++i)
        if (regions->entries[i].area_ratio > largest)
        {
            largest = regions->entries[i].area_ratio;
            best = &regions->entries[i];
        }
    return best;
}

// Slides a window over the 256 levels, joins consecutive busy positions into clusters and returns
// the mean level of the one with the most pixels, or 0 if there is none.
ka_err ka_ulo_gbce_histogram_cluster(const uint32_t *histogram, uint32_t pixels, uint32_t width, float *mean)
{
    if (histogram == nullptr || mean == nullptr || width == 0)
        return ka_err_argument;
    // Busy means more than 1 % of the pixels spread over 255 bins: 51000 pixels need over 2 per
    // bin. For small regions the floor of 1 / width asks for more than one pixel in a full window.
    const float threshold = std::max(pixels * 0.01f / 255.0f, 1.0f / width);
    double S = 0.0, M = 0.0;
    bool open = false, any = false;
    double total = 0.0, weight = 0.0, best_total = 0.0, best_mean = 0.0;
    // Ends the current cluster and keeps it if it is heavier than the best so far; on a tie the
    // darker one stays.
    auto close = [&]() {
        if (open && total > best_total)
        {
            best_total = total;
            best_mean = weight / total;
        }
        open = false;
    };
    for (uint32_t i = 0; i < 256; ++i)
    {
        S += histogram[i];
        M += static_cast<double>(histogram[i]) * i;
        // S and M then cover just the last width bins: the count and the count times level.
        if (i >= width)
        {
            S -= histogram[i - width];
            M -= static_cast<double>(histogram[i - width]) * (i - width);
        }
        // The first positions have fewer bins behind them, so the average uses that smaller
        // number.
        const bool busy = S / std::min<uint32_t>(width, i + 1) > threshold;
        if (busy)
        {
            if (!open)
            {
                open = true;
                any = true;
                // A cluster opens with the whole window, because the bins before i helped to make
                // it busy; after that only the new bin is added, so none is counted twice within
                // the cluster.
                total = S;
                weight = M;
            }
            else
            {
                total += histogram[i];
                weight += static_cast<double>(histogram[i]) * i;
            }
        }
        else
            close();
    }
    // A cluster that reaches level 255 has no quiet position after it and has to be closed here.
    close();
    *mean = any && best_total > 0.0 ? static_cast<float>(best_mean) : 0.0f;
    return ka_err_none;
}

// Estimates a region's typical level, by clusters for large regions and around the median for
// small ones. The result is in histogram levels, not 0 to 1.
ka_err ka_ulo_gbce_region_mean(const ka_ulo_stats_face_region *region, float *mean, uint32_t *count)
{
    if (region == nullptr || mean == nullptr)
        return ka_err_argument;
    const uint32_t *h = region->histogram.arrays[5];
    if (h == nullptr)
        return ka_err_argument;
    const uint32_t P = region->histogram.totals[5];
    if (P > 99)
    {
        // The large case reports a fixed count of 100, not the real number of pixels.
        if (count != nullptr)
            *count = 100;
        return ka_ulo_gbce_histogram_cluster(h, P, 5, mean);
    }
    uint32_t running = 0, m = 0;
    for (uint32_t i = 0; i < 256; ++i)
    {
        running += h[i];
        // Finds the first non-empty bin where the running count reaches half the total: with 9
        // pixels, the bin holding the fourth.
        if (h[i] != 0 && running >= P / 2)
        {
            m = i;
            break;
        }
    }
    double sum = 0.0, n = 0.0;
    // Keeps bins up to 25 levels from that median (25 / 255 is 0.098, 26 / 255 is 0.102), so
    // outliers do not pull the mean. The added 0.5 takes each bin at its centre.
    for (uint32_t i = 0; i < 256; ++i)
        if (std::fabs(i / 255.0f - m / 255.0f) < 0.1f)
        {
            sum += (i + 0.5) * h[i];
            n += h[i];
        }
    // An empty histogram has no level: the mean is 0 and no pixel counts.
    *mean = n > 0.0 ? static_cast<float>(sum / n) : 0.0f;
    if (count != nullptr)
        *count = static_cast<uint32_t>(n);
    return ka_err_none;
}

// Table entries are gains, output divided by input. Below the dark level the gain is 0, above the
// range it is 1 / u, which brings the output to exactly 1. With e = 0.5, d = 0, range = 1 and u =
// 0.25 the gain is 0.5 / 0.25 = 2.
void ka_ulo_gbce_power_curve(float e, float d, float range, uint32_t n, float *table)
{
    if (table == nullptr || n == 0)
        return;
    for (uint32_t i = 1; i < n; ++i)
    {
        const float u = static_cast<float>(i) / (n - 1);
        if (i < (n - 1) * d)
            table[i] = 0.0f;
        else if (i > (n - 1) * (d + range))
            table[i] = 1.0f / u;
        else
            table[i] = std::pow(Clamp01((u - d) / range), e) / u;
    }
    // Input 0 has no quotient, so entry 0 borrows its neighbour's gain; a one-entry table is left
    // unchanged.
    table[0] = n > 1 ? table[1] : table[0];
}

// Like the power curve, but with a logarithmic toe below the knee that limits how steeply the
// darkest levels rise.
void ka_ulo_gbce_toe_curve(float e, float knee, float log_scale, float d, float range, float gain_scale,
                           float gain_max, uint32_t n, float *table)
{
    if (table == nullptr || n == 0)
        return;
    table[0] = 0.0f;
    const float c = log_scale;
    const float lk = std::log(c * knee + 1.0f);
    for (uint32_t i = 1; i < n; ++i)
    {
        const float u = static_cast<float>(i) / (n - 1);
        if (i < (n - 1) * d)
        {
            table[i] = 0.0f;
            continue;
        }
        if (i > (n - 1) * (d + range))
        {
            table[i] = 1.0f / u;
            continue;
        }
        const float p = Clamp01((u - d) / range);
        float y;
        // The log term fades out towards the knee, where only knee^(e - 1) * p = knee^e remains,
        // so both branches meet without a jump. The test on lk avoids dividing by zero when c *
        // knee is 0.
        if (p < knee && lk != 0.0f)
            y = std::pow(knee, e) * (1.0f - e) * std::log(c * p + 1.0f) / lk * (1.0f - p / knee) +
                std::pow(knee, e - 1.0f) * p;
        else
            y = std::pow(p, e);
        table[i] = y / u;
    }
    // j is the first entry at or above the dark level, where the stretched level is about 0 and
    // the quotient is no useful gain.
    const int64_t j = static_cast<int64_t>(std::ceil((n - 1) * static_cast<double>(d)));
    if (j >= 0 && j + 2 < static_cast<int64_t>(n))
    {
        // The entry is rebuilt from its neighbours: gains of 3 and 2.5 after it extend to 3.5,
        // never below 1. A neighbour below 1 is scaled and capped instead. Two following entries
        // are needed, hence the bounds test.
        if (table[j + 1] >= 1.0f)
            table[j] = std::max(2.0f * table[j + 1] - table[j + 2], 1.0f);
        else
            table[j] = std::min(table[j + 1] * gain_scale, gain_max);
    }
}

namespace
{
// Multiplies a gain table by a second table that is looked up at the output level, not the input
// level. The strength s mixes the result with the old gain: a gain of 2 with a factor of 1.2 and s
// = 0.5 becomes 2.2.
template <typename Lut>
void ApplyGain(float *g, Lut lut, float s, uint32_t n, uint32_t m)
{
    if (g == nullptr || n < 2 || m == 0)
        return;
    g[0] = g[0] * lut(0);
    for (uint32_t i = 1; i + 1 < n; ++i)
    {
        // g[i] * i / (n - 1) is the output level, rescaled to the m entries: n = 257, m = 65, i =
        // 64 and a gain of 2 give position 32. The clamp keeps both interpolation indices in the
        // table.
        const float x = std::min(std::max(g[i] * i * (m - 1) / static_cast<float>(n - 1), 0.0f),
                                 static_cast<float>(m - 1));
        const uint32_t k = static_cast<uint32_t>(x);
        const float f = x - k;
        const float l = (1.0f - f) * lut(k) + f * lut(std::min(k + 1, m - 1));
        g[i] = s * g[i] * l + (1.0f - s) * g[i];
    }
    // The last entry uses the end of the lookup table directly, whatever its own gain.
    g[n - 1] = s * g[n - 1] * lut(m - 1) + (1.0f - s) * g[n - 1];
}
} // namespace

// Only lut is tested here because ApplyGain rejects a null table itself.
void ka_ulo_gbce_apply_lut(float *table, const float *lut, float strength, uint32_t n, uint32_t m)
{
    if (lut == nullptr)
        return;
    ApplyGain(table, [lut](uint32_t k) { return lut[k]; }, strength, n, m);
}

void ka_ulo_gbce_apply_lut_blend(float *table, const float *a, const float *b, float strength, float weight,
                                 uint32_t n, uint32_t m)
{
    if (a == nullptr || b == nullptr)
        return;
    // The two tables are mixed as they are read, so no temporary table is needed; a weight of 1
    // uses a alone.
    ApplyGain(table, [a, b, weight](uint32_t k) { return weight * a[k] + (1.0f - weight) * b[k]; }, strength, n, m);
}

// Square-root shoulder from (x0, y0) to (bright, 1). With a = 0, x0 = y0 = 0.5 and bright = 1, u =
// 0.625 gives 0.5 + 0.5 * 0.5 = 0.75. A larger a makes the start less steep. Results above 1, for
// u beyond bright, are not clipped.
double ka_ulo_gbce_shoulder(double u, double a, double, double x0, double y0, double bright)
{
    const double sa = std::sqrt(std::max(a, 0.0));
    const double num = std::sqrt(std::max(u - x0 + a, 0.0)) - sa;
    const double den = std::max(std::sqrt(std::max(bright - x0 + a, 0.0)) - sa, 0.0001);
    return y0 + (1.0 - y0) * num / den;
}

const float *ka_ulo_gbce_gauss_weights()
{
    // Built once on the first call and kept for the life of the program, so the returned pointer
    // stays valid.
    static const std::array<float, 120> weights = MakeGaussWeights();
    return weights.data();
}

// Works in place on the density in state and uses its ring as scratch space; widths above the ring
// size are refused and leave the density unchanged.
void ka_ulo_gbce_box_filter(ka_ulo_gbce_v2_state *state, uint32_t n, uint32_t width)
{
    if (state == nullptr || width == 0 || width > ka_ulo_gbce_v2_ring)
        return;
    const float w = 1.0f / width;
    FilterInPlace(state->lc_density, n, width, state->filter_ring, [w](int64_t) { return w; });
}

// The weights array must hold at least taps entries.
void ka_ulo_gbce_gauss_filter(ka_ulo_gbce_v2_state *state, uint32_t n, uint32_t taps, const float *weights)
{
    if (state == nullptr || weights == nullptr || taps == 0 || taps > ka_ulo_gbce_v2_ring)
        return;
    FilterInPlace(state->lc_density, n, taps, state->filter_ring, [weights](int64_t k) { return weights[k]; });
}

// Copies the 3x3 cells around index, row by row, with the cell itself in window[4]. At the borders
// the nearest cell is repeated, so a corner cell appears four times. Width and height must not be
// 0.
void ka_ulo_gbce_neighbourhood(const float *cells, uint32_t width, uint32_t height, uint32_t index, float window[9])
{
    const int64_t x = index % width, y = index / width;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int64_t yy = std::clamp<int64_t>(y + dy, 0, height - 1);
            const int64_t xx = std::clamp<int64_t>(x + dx, 0, width - 1);
            window[(dy + 1) * 3 + dx + 1] = cells[yy * width + xx];
        }
}

// Builds a gain table that moves crowded, low-contrast levels away from each other around
// mid-grey. The histograms, cell contrasts, density and ring in state are overwritten as work
// space.
void ka_ulo_gbce_v2_local_contrast_lut(const float *cells, uint32_t width, uint32_t height, float *lut, uint32_t n,
                                       ka_ulo_gbce_v2_state *state)
{
    if (cells == nullptr || lut == nullptr || state == nullptr || n < 2 || n > ka_ulo_gbce_lut_size || width == 0 ||
        height == 0 || static_cast<uint64_t>(width) * height > ka_ulo_gbce_v2_max_cells)
        return;
    const uint32_t M = n - 1;
    const uint32_t N = width * height;
    std::fill(state->level_hist, state->level_hist + M, 0.0f);
    std::fill(state->contrast_hist, state->contrast_hist + M, 0.0f);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const float v = cells[y * width + x];
            float window[9];
            ka_ulo_gbce_neighbourhood(cells, width, height, y * width + x, window);
            float c = 0.0f;
            // The contrast is the sum of the eight absolute differences to the neighbours;
            // repeated border cells add 0.
            for (int k = 0; k < 9; ++k)
                if (k != 4)
                    c += std::fabs(v - window[k]);
            state->cell_contrast[y * width + x] = c;
            // A level of exactly 1 falls in bin M and is left out of both histograms.
            const uint32_t k = static_cast<uint32_t>(std::min(std::max(v, 0.0f), 1.0f) * M);
            if (k < M)
            {
                state->level_hist[k] += 1.0f / N;
                state->contrast_hist[k] += c / N;
            }
        }
    float S = 0.0f;
    for (uint32_t k = 0; k < M; ++k)
    {
        // The density is high where many cells share a level and their surroundings are flat. The
        // floor of 2 avoids a zero divisor: a share of 0.4 with a contrast of 0.5 gives 0.4 / 2 *
        // 0.0625 = 0.0125.
        state->lc_density[k] = std::min(state->level_hist[k], 100.0f) / std::max(state->contrast_hist[k], 2.0f) *
                               0.0625f;
        S += state->lc_density[k];
    }
    ka_ulo_gbce_box_filter(state, n, 10);
    bool any = false;
    for (uint32_t k = 0; k < M; ++k)
    {
        state->lc_density[k] = std::max(state->lc_density[k] - S / N, 0.0f);
        any = any || state->lc_density[k] >= 0.0001f;
    }
    // Without any level that stands out the table is neutral, a gain of 1 throughout.
    if (!any)
    {
        std::fill(lut, lut + n, 1.0f);
        return;
    }
    ka_ulo_gbce_gauss_filter(state, n, 120, ka_ulo_gbce_gauss_weights());
    lut[0] = 1.0f;
    // Multiplied by the level i / M, the added gain is a shift of (0.5 - i / M) * density *
    // strength: up below mid-grey, down above it, none at the middle. At i = M / 4 the gain is 1 +
    // density * strength. Both ends are set to 1, as i = 0 would divide by zero.
    for (uint32_t i = 1; i < M; ++i)
        lut[i] = 1.0f + (0.5f - static_cast<float>(i) / M) * state->lc_density[i - 1] * state->p.lc_strength * M / i;
    lut[M] = 1.0f;
}

// Divides the sum of level^e by the sum of level^p and takes the p-th root. If all counted pixels
// sit at 0.5, p = 1 and e = 2 give 0.5.
float ka_ulo_gbce_power_mean_ratio(const uint32_t *counts, uint32_t n, float p, float e)
{
    if (counts == nullptr || n < 2)
        return 0.0f;
    int64_t t = -1;
    for (uint32_t j = n; j-- > 0;)
        if (counts[j] != 0)
        {
            t = j;
            break;
        }
    // No counts at all, or counts in bin 0 only, leave nothing to measure.
    if (t <= 0)
        return 0.0f;
    double A = 0.0, B = 0.0;
    // Bin 0 and the highest occupied bin t are both left out, so black pixels and the brightest
    // level do not affect the ratio.
    for (int64_t j = 1; j < t; ++j)
    {
        const double x = static_cast<double>(j) / (n - 1);
        A += std::pow(x, e) * counts[j];
        B += std::pow(x, p) * counts[j];
    }
    return static_cast<float>(std::pow(A / std::max(B, 0.0001), 1.0 / std::max(p, 0.0001f)));
}

// Mean level of the first k bins, each taken at its upper edge: all pixels in bin 63 of 256 give
// 64 / 256 = 0.25. Empty bins yield 1, as if nothing were dark.
float ka_ulo_gbce_dark_bins_mean(uint32_t k, const uint32_t *counts, uint32_t n)
{
    if (counts == nullptr || n == 0)
        return 1.0f;
    double T = 0.0, M = 0.0;
    for (uint32_t j = 0; j < std::min(k, n); ++j)
    {
        T += counts[j];
        M += static_cast<double>(j + 1) * counts[j];
    }
    return T > 0.0 ? static_cast<float>(M / (T * n)) : 1.0f;
}

float ka_ulo_gbce_dark_fraction_mean(float f, const uint32_t *counts, uint32_t n)
{
    if (counts == nullptr || n == 0)
        return 0.0f;
    // The fraction is raised to 2.2 before it is turned into a bin count: f = 0.5 with 256 bins
    // gives 0.218 * 256, rounded to 56.
    const uint32_t k = static_cast<uint32_t>(std::clamp<int64_t>(NearestInt(std::pow(f, 2.2) * n), 0, n));
    double T = 0.0;
    for (uint32_t j = 0; j < k; ++j)
        T += counts[j];
    // The count is checked first because an empty range must give 0 here, while
    // ka_ulo_gbce_dark_bins_mean would return 1.
    return T > 0.0 ? ka_ulo_gbce_dark_bins_mean(k, counts, n) : 0.0f;
}

// Pieces of the backlight analysis.
#include "ulo/ae/ka_ulo_ae_backlight.h"

#include "imath/ka_ulo_history.h"
#include "ulo/ae/ka_ulo_ae_state.h"
#include "ulo/stats/ka_ulo_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Estimates how strongly a frame shows a dark subject before a brighter background, and how bright
// that subject is. The analysis at the end smooths the luma histogram, takes the valley between
// the dark and bright populations as threshold, grows dark regions from seeds and keeps one of
// them in a label mask. The row and column counts of that mask are then scored for a head over
// shoulders. The weight is a product of scores between 0 and 1, so one failed criterion brings it
// to 0. Mask, visited plane and seed stack are shared between the steps, and the background mean
// must be known before regions are grown, because their scores use it.
uint32_t ka_ulo_ae_hist_smooth(uint32_t *bins, uint32_t n)
{
    if (bins == nullptr || n == 0)
        return 0;
    // The means are taken from a copy; reading from bins itself would feed already smoothed values
    // into the following windows.
    const std::vector<uint64_t> in(bins, bins + n);
    auto mean = [&](int64_t a, int64_t b) {
        a = std::max<int64_t>(a, 0);
        b = std::min<int64_t>(b, n - 1);
        uint64_t sum = 0;
        for (int64_t k = a; k <= b; ++k)
            sum += in[static_cast<size_t>(k)];
        // Divides by the number of bins left after clipping, so the edges are not darkened: bin 1
        // averages bins 0 to 4 and divides by 5.
        return static_cast<uint32_t>(sum / static_cast<uint64_t>(b - a + 1));
    };
    uint32_t peak = 0;
    for (uint32_t k = 1; k + 1 < n; ++k)
    {
        bins[k] = mean(static_cast<int64_t>(k) - 3, static_cast<int64_t>(k) + 3);
        // The peak covers the inner bins alone. A spike in the first or last bin, such as clipped
        // black or white, does not raise it, and with n below 3 it stays 0.
        peak = std::max(peak, bins[k]);
    }
    bins[0] = mean(0, 3);
    if (n > 1)
        bins[n - 1] = mean(static_cast<int64_t>(n) - 4, static_cast<int64_t>(n) - 1);
    return peak;
}

// Mean of the values within width / 2 on either side of centre, clipped to the array. Widths 4 and
// 5 both reach two entries each way. A window wholly outside gives 0, which lets the valley search
// probe past the last bin: with n = 256, centre 257 and width 3 the window would start at 256, so
// the result is 0.
uint32_t ka_ulo_ae_window_mean(const uint32_t *values, uint32_t n, int32_t centre, uint32_t width)
{
    if (values == nullptr || n == 0)
        return 0;
    const int64_t half = width / 2;
    const int64_t a = std::max<int64_t>(0, static_cast<int64_t>(centre) - half);
    const int64_t b = std::min<int64_t>(n - 1, static_cast<int64_t>(centre) + half);
    if (a > b)
        return 0;
    uint64_t sum = 0;
    for (int64_t k = a; k <= b; ++k)
        sum += values[k];
    return static_cast<uint32_t>(sum / static_cast<uint64_t>(b - a + 1));
}

// Walks from start to the first bin after which the histogram really climbs, with all margins
// taken relative to peak. A small step up makes a bin a candidate, and one of three tests against
// the lowest value so far must confirm it. Without a confirmed rise the answer is end, limited to
// the last bin; an empty range gives start.
uint32_t ka_ulo_ae_find_valley(const uint32_t *h, uint32_t n, uint32_t peak, uint32_t start, uint32_t end)
{
    if (h == nullptr || n == 0 || start >= end)
        return start;
    end = std::min(end, n - 1);
    const double p = peak;
    double m = h[std::min(start, n - 1)];
    for (uint32_t v = start; v < end; ++v)
    {
        // The running minimum keeps a slow climb visible: the tests compare with the deepest point
        // passed, not with the current bin.
        m = std::min<double>(m, h[v]);
        if (!(h[v + 1] > h[v] + 0.005 * p))
            continue;
        // For peak = 1000 and m = 100, the candidate needs a next bin more than 5 higher. It is
        // then confirmed by one of the next two bins above 145, by both three-bin means above 135,
        // or by the five-bin mean above 110.
        const double next2 = v + 2 < n ? h[v + 2] : h[v + 1];
        const bool jump = std::max<double>(h[v + 1], next2) > m + 0.045 * p;
        const bool rise3 = ka_ulo_ae_window_mean(h, n, static_cast<int32_t>(v + 2), 3) > m + 0.035 * p &&
                           ka_ulo_ae_window_mean(h, n, static_cast<int32_t>(v + 3), 3) > m + 0.035 * p;
        const bool rise5 = ka_ulo_ae_window_mean(h, n, static_cast<int32_t>(v + 3), 5) > m + 0.01 * p;
        if (jump || rise3 || rise5)
            return v;
    }
    return end;
}

// Averages the plane over the marked cells inside r, whose right and bottom edges are inclusive.
// The rectangle is clipped to the plane first, so an inverted or outlying one runs no loop and
// gives 0, as does a rectangle without marked cells.
float ka_ulo_ae_region_mean(const uint8_t *plane, const uint8_t *mask, uint16_t width, uint16_t height,
                            const ka_ulo_rect &r)
{
    if (plane == nullptr || mask == nullptr || width == 0 || height == 0)
        return 0.0f;
    const int32_t x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
    const int32_t x1 = std::min<int32_t>(r.x1, width - 1), y1 = std::min<int32_t>(r.y1, height - 1);
    uint64_t sum = 0, count = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            const size_t k = static_cast<size_t>(y) * width + static_cast<size_t>(x);
            if (mask[k] != 0)
            {
                sum += plane[k];
                ++count;
            }
        }
    return count != 0 ? static_cast<float>(static_cast<double>(sum) / static_cast<double>(count)) : 0.0f;
}

// Weight of a position by where it lies in the frame. The switch turns the point into fractions u
// and e according to the orientation. u fades out towards both of its ends, e towards its low end
// alone. Upright, u = 0.05 and e = 0.2 give 0.5 x 0.5 = 0.25.
float ka_ulo_ae_position_weight(float a, float b, uint32_t width, uint32_t height, uint32_t orientation)
{
    const float w1 = width > 1 ? static_cast<float>(width - 1) : 1.0f;
    const float h1 = height > 1 ? static_cast<float>(height - 1) : 1.0f;
    float u = a / w1, e = b / h1;
    switch (orientation)
    {
    case 2:
        u = b / h1;
        e = (w1 - a) / w1;
        break;
    case 3:
        u = (w1 - a) / w1;
        e = (h1 - b) / h1;
        break;
    case 4:
        u = (h1 - b) / h1;
        e = a / w1;
        break;
    default:
        break;
    }
    float f = 0.0f;
    if (u > 0.0f && u < 0.1f)
        f = u / 0.1f;
    else if (u >= 0.1f && u <= 0.9f)
        f = 1.0f;
    else if (u > 0.9f && u < 1.0f)
        f = (1.0f - u) / 0.1f;
    // Nothing counts up to e = 0.15, and from 0.25 on the weight is full.
    const float g = std::clamp((e - 0.15f) / 0.1f, 0.0f, 1.0f);
    return f * g;
}

namespace
{
// The round 7 x 7 neighbourhood of a seed.
constexpr uint8_t kPattern[49] = {
    0, 0, 1, 1, 1, 0, 0, //
    0, 1, 1, 1, 1, 1, 0, //
    1, 1, 1, 1, 1, 1, 1, //
    1, 1, 1, 1, 1, 1, 1, //
    1, 1, 1, 1, 1, 1, 1, //
    0, 1, 1, 1, 1, 1, 0, //
    0, 0, 1, 1, 1, 0, 0, //
};
constexpr uint32_t kStackSeeds = 100; // the 400-byte work list

// 0 up to x0, rising linearly to 1 at x1. The two limits must differ, since their distance is the
// divisor.
float Ramp(float x, float x0, float x1)
{
    return std::clamp((x - x0) / (x1 - x0), 0.0f, 1.0f);
}

// True when a cell of the round neighbourhood already carries a label. There is no bounds check:
// the centre must lie at least 3 cells from every edge, which the seed loops guarantee by running
// from 3 to size - 4.
bool PatternHitsMask(const uint8_t *mask, uint16_t width, uint16_t cx, uint16_t cy)
{
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (kPattern[(dy + 3) * 7 + dx + 3] != 0 && mask[(cy + dy) * width + cx + dx] != 0)
                return true;
    return false;
}

void Unmark(uint8_t *mask, size_t cells, uint8_t label)
{
    for (size_t k = 0; k < cells; ++k)
        if (mask[k] == label)
            mask[k] = 0;
}

// Grows the region of label from the seed (x, y) over the cells whose pattern neighbourhood lies at or below
// threshold, and measures and scores it against the background mean bm. False for an empty region.
bool GrowRegion(const uint8_t *plane, uint16_t width, uint16_t height, uint8_t threshold, uint16_t x, uint16_t y,
                uint8_t label, float bm, uint32_t orientation, ka_ulo_fill_seed *stack, uint8_t *visited,
                uint8_t *mask, ka_ulo_ae_backlight_region *out)
{
    // Wraps the caller's mask without copying, so the labels of the fill land directly in the mask
    // that is scanned below.
    ka_ulo_plane_u8 labels{mask, width, height};
    const ka_ulo_rect whole{0, 0, width, height};
    ka_ulo_region_stats st{};
    ka_ulo_brush_fill_u8(stack, kStackSeeds, visited, plane, &labels, x, y, 0, threshold, label, kPattern, 7, &whole,
                         &st);
    uint32_t count = 0;
    // Starts inverted so that the first labelled cell sets all four edges; the box is inclusive
    // afterwards.
    ka_ulo_rect box{width, height, -1, -1};
    uint64_t sum = 0, sx = 0, sy = 0;
    for (uint16_t yy = 0; yy < height; ++yy)
        for (uint16_t xx = 0; xx < width; ++xx)
            if (mask[static_cast<size_t>(yy) * width + xx] == label)
            {
                ++count;
                sum += plane[static_cast<size_t>(yy) * width + xx];
                sx += xx;
                sy += yy;
                box = {std::min<int32_t>(box.x0, xx), std::min<int32_t>(box.y0, yy), std::max<int32_t>(box.x1, xx),
                       std::max<int32_t>(box.y1, yy)};
            }
    if (count == 0)
        return false;
    const size_t cells = static_cast<size_t>(width) * height;
    const float mean = static_cast<float>(sum) / static_cast<float>(count);
    const auto cx = static_cast<uint16_t>(sx / count), cy = static_cast<uint16_t>(sy / count);
    const float ra = static_cast<float>(count) / static_cast<float>(cells);
    // Share of the frame: no credit below 8 %, full from 13 % to 60 %, none from 75 %. A region of
    // 10.5 % gets 0.5.
    const float coverage = Ramp(ra, 0.08f, 0.13f) * (1.0f - Ramp(ra, 0.6f, 0.75f));
    const float score = ka_ulo_ae_position_weight(cx, cy, width, height, orientation) * coverage;
    // Brightness-ratio limits fall as the background gets brighter.
    const float c = Ramp(bm, 125.0f, 250.0f) * 5.0f;
    // With bm = 200, c is 0.6 x 5 = 3 and the limits become 3.1 and 3.9. A region mean of 50 gives
    // the ratio 4 and full brightness, a mean of 100 gives 2 and therefore 0. The max keeps an
    // all-black region from dividing by zero.
    const float brightness = Ramp(bm / std::max(1.0f, mean), 6.1f - c, 6.9f - c);
    // Contrast: how far the background lies above the region, in bins.
    const float d = bm - mean;
    const float contrast = d <= 5.0f ? 0.0f : std::min(1.0f, d - 5.0f);
    *out = {score, brightness * contrast, mean, count, cx, cy, x, y, box};
    return true;
}
} // namespace

// Tries seeds in raster order and leaves the best region marked in mask, with its measurements in
// kept. Both planes must hold width x height bytes and are cleared here. Finding no region is not
// an error: kept->count is then 0 and the mask is empty.
ka_err ka_ulo_ae_backlight_regions(const uint8_t *plane, uint16_t width, uint16_t height, uint8_t threshold,
                                   uint8_t dark, float bm, uint32_t orientation, uint8_t *visited, uint8_t *mask,
                                   ka_ulo_ae_backlight_region *kept)
{
    if (plane == nullptr || visited == nullptr || mask == nullptr || kept == nullptr || width == 0 || height == 0 ||
        width > ka_ulo_ae_backlight_max_side || height > ka_ulo_ae_backlight_max_side)
        return ka_err_argument;
    const size_t cells = static_cast<size_t>(width) * height;
    std::fill(visited, visited + cells, uint8_t{0});
    std::fill(mask, mask + cells, uint8_t{0});
    *kept = ka_ulo_ae_backlight_region{};
    ka_ulo_fill_seed stack[kStackSeeds];
    const ka_ulo_rect whole{0, 0, width, height};
    uint8_t kept_label = 0, label = 0;
    for (uint16_t y = 3; y + 3 < height; ++y)
        for (uint16_t x = 3; x + 3 < width; ++x)
        {
            // visited is not reset between seeds, so ground covered by a rejected region is not
            // grown again. The pattern test also keeps new seeds from touching the region that is
            // currently kept.
            if (visited[static_cast<size_t>(y) * width + x] != 0 || PatternHitsMask(mask, width, x, y) ||
                !ka_ulo_window_has_dark(plane, width, height, &whole, kPattern, 7, x, y, dark, threshold))
                continue;
            // Labels wrap from 255 to 1 because 0 means unmarked. Skipping the kept label is
            // essential: with a shared label, unmarking a rejected region would wipe the kept one
            // too.
            label = static_cast<uint8_t>(label == 255 ? 1 : label + 1);
            if (label == kept_label)
                label = static_cast<uint8_t>(label == 255 ? 1 : label + 1);
            ka_ulo_ae_backlight_region r{};
            if (!GrowRegion(plane, width, height, threshold, x, y, label, bm, orientation, stack, visited, mask, &r))
                continue;
            // A newcomer must be larger and score at least as high. Against a kept region of score
            // 0.5 and 300 cells, one with 0.8 and 200 cells loses, and so does one with 0.4 and
            // 500. Since kept starts at zero, the first region with a positive score is taken.
            if (r.score > 0.0f && r.score >= kept->score && r.count > kept->count)
            {
                if (kept_label != 0)
                    Unmark(mask, cells, kept_label);
                kept_label = label;
                *kept = r;
            }
            else
                Unmark(mask, cells, label);
        }
    return ka_err_none;
}

// Decides whether the region is worth growing again with a higher threshold: one was found, the
// weight is still unsure, it fills less than a quarter of the frame, its brightness factor is not
// negligible and the second band begins above the first threshold. Of 3072 cells, 767 qualify and
// 768 do not.
bool ka_ulo_ae_backlight_second_look(float weight, uint32_t kept_cells, size_t cells, float factor,
                                     uint32_t threshold, uint32_t second_bin)
{
    return kept_cells != 0 && weight < 0.9f && 4 * static_cast<uint64_t>(kept_cells) < cells && factor > 0.1f &&
           threshold < second_bin;
}

namespace
{
// 1 up to a, falling linearly to 0 at b.
float Fall(float x, float a, float b)
{
    return 1.0f - Ramp(x, a, b);
}
} // namespace

// Looks for a head between two shoulders in a profile of marked cells per line across the subject;
// cross_length is the largest count an entry can reach. Positions stay -1 and the score 0 when the
// shape is not found. Otherwise they are filled in, even if the score turns out to be 0.
ka_ulo_ae_shoulders ka_ulo_ae_profile_analyse(const uint16_t *p, uint32_t n, uint32_t cross_length)
{
    ka_ulo_ae_shoulders out{0.0f, -1, -1, -1, -1};
    if (p == nullptr || n < 3 || cross_length == 0)
        return out;
    const float L = static_cast<float>(cross_length);
    int32_t first = -1, last = -1;
    for (uint32_t k = 0; k < n; ++k)
        if (p[k] != 0)
        {
            if (first < 0)
                first = static_cast<int32_t>(k);
            last = static_cast<int32_t>(k);
        }
    if (first < 0)
        return out;
    double sum = 0;
    for (int32_t k = first; k <= last; ++k)
        sum += p[k];
    // The mean runs from the first to the last non-zero entry, gaps included, so empty margins do
    // not lower the level.
    const float b = static_cast<float>(sum / (last - first + 1));
    const float level = std::trunc(b + 0.03f * L);
    // The head: the longest run above the level, trimmed inwards while the profile does not rise.
    int32_t h0 = -1, h1 = -1;
    for (int32_t k = first; k <= last;)
    {
        if (p[k] <= level)
        {
            ++k;
            continue;
        }
        int32_t e = k;
        while (e + 1 <= last && p[e + 1] > level)
            ++e;
        // The strict comparison keeps the first of two equally long runs.
        if (h0 < 0 || e - k > h1 - h0)
        {
            h0 = k;
            h1 = e;
        }
        k = e + 1;
    }
    if (h0 < 0 || static_cast<float>(h1 - h0 + 1) < 0.08f * static_cast<float>(n - 1))
        return out;
    // Cuts flat or falling edges off the run, so that the head begins where the profile climbs
    // inwards on both sides.
    while (h0 < h1 && p[h0 + 1] <= p[h0])
        ++h0;
    while (h1 > h0 && p[h1 - 1] <= p[h1])
        --h1;
    // A head touching either end of the occupied range has no shoulder there. The test also keeps
    // h0 - 1 and h1 + 1 inside the profile for the walks that follow.
    if (h0 <= first || h1 >= last)
        return out;
    // The shoulders: outwards while the profile stays near its running minimum.
    auto shoulder = [&](int32_t from, int32_t step, int32_t stop) {
        int32_t k = from;
        float low = p[from];
        while (k != stop)
        {
            const int32_t next = k + step;
            low = std::min(low, static_cast<float>(p[next]));
            // With L = 50 the profile may rise up to 4 cells above its lowest point so far before
            // the shoulder ends.
            if (p[next] > low + 0.08f * L)
                break;
            k = next;
        }
        return k;
    };
    const int32_t s0 = shoulder(h0 - 1, -1, first), s1 = shoulder(h1 + 1, 1, last);
    const float H = static_cast<float>(h1 - h0 + 1);
    float top = 0.0f;
    double inner = 0;
    for (int32_t k = h0; k <= h1; ++k)
    {
        top = std::max(top, static_cast<float>(p[k]));
        if (k != h0 && k != h1)
            inner += p[k];
    }
    const float peak = top - b;
    // The two border entries are left out because they lie on the slope; a head of fewer than
    // three entries uses its maximum instead.
    const float head_mean = h1 - h0 >= 2 ? static_cast<float>(inner / (h1 - h0 - 1)) : top;
    auto mean_of = [&](int32_t a, int32_t z) {
        double t = 0;
        for (int32_t k = a; k <= z; ++k)
            t += p[k];
        return static_cast<float>(t / (z - a + 1));
    };
    const float left = static_cast<float>(h0 - s0), right = static_cast<float>(s1 - h1);
    const float nf = static_cast<float>(n);
    if (peak <= 0.0f || left <= 0.0f || right <= 0.0f)
        return out;
    // From here on, factors are multiplied. The head counts fully at 10 % to 35 % of the longer
    // side, and each shoulder at 5 % to 45 % of the profile.
    float score = Fall(H / std::max(L, nf), 0.35f, 0.4f) * Ramp(H / std::max(L, nf), 0.05f, 0.1f);
    for (const float s : {left, right})
        score *= Fall(s / nf, 0.45f, 0.5f) * Ramp(s / nf, 0.02f, 0.05f);
    const float total = (left + right) / H;
    score *= Ramp(total, 0.15f, 0.25f) * Fall(total, 2.85f, 3.35f);
    // Rejects flat bumps: half the head's width may be up to 0.8 of its height above the mean, and
    // at 0.9 the score is gone.
    score *= Fall(H / 2.0f / peak, 0.8f, 0.9f);
    score *= Ramp(head_mean / L, 0.4f, 0.5f);
    score *= Ramp(head_mean / std::max(1.0f, mean_of(s0, h0 - 1)), 1.5f, 1.7f);
    score *= Ramp(head_mean / std::max(1.0f, mean_of(h1 + 1, s1)), 1.5f, 1.7f);
    // How well the head follows a half ellipse over the shoulders' base.
    const float a = H / 2.0f, centre = (h0 + h1) / 2.0f;
    double err = 0;
    for (int32_t k = h0; k <= h1; ++k)
    {
        const float x = (k - centre) / a;
        const float height = peak * std::sqrt(std::max(0.0f, 1.0f - x * x));
        const float shortfall = std::max(0.0f, b + height - p[k]);
        // Bulging beyond the ellipse costs nothing. A shortfall is squared and weighted by the
        // ellipse's height, 2 at the crown and almost 0 at the rim: 2 missing cells at the crown
        // add 2 x 2 x 2 = 8 to err, which is then averaged over the head's width.
        err += shortfall * shortfall * (2.0f * height / peak);
    }
    score *= Fall(static_cast<float>(err / H), 7.5f, 8.0f);
    out = {score, h0, h1, s0, s1};
    return out;
}

// Finds the top of the subject and its neck in a profile along the subject. With reverse it works
// on a mirrored copy, so one search serves both directions, and maps the positions back at the
// end; top is then greater than neck, and callers must order the two themselves.
ka_ulo_ae_extent ka_ulo_ae_profile_extent(const uint16_t *profile, uint32_t n, uint32_t cross_length, bool reverse)
{
    ka_ulo_ae_extent out{0.0f, -1, -1};
    if (profile == nullptr || n < 3 || cross_length == 0)
        return out;
    std::vector<uint16_t> p(profile, profile + n);
    if (reverse)
        std::reverse(p.begin(), p.end());
    const float L = static_cast<float>(cross_length);
    const auto N = static_cast<int32_t>(n);
    int32_t top = 0;
    while (top < N && p[top] <= 0.08f * L)
        ++top;
    if (top >= N)
        return out;
    double sum = 0;
    for (int32_t k = top; k < N; ++k)
        sum += p[k];
    const double m = sum / (N - top);
    // The neck: the last entry below the mean, moved on while the profile stays near it.
    int32_t neck = -1;
    for (int32_t k = top; k < N; ++k)
        if (p[k] < m)
            neck = k;
    if (neck < 0)
        return out;
    // The limit is fixed at the first neck entry and does not move along, so a gentle slope cannot
    // carry the neck on indefinitely. The neck also stops before 80 % of the profile.
    const float reach = p[neck] + 0.04f * L;
    while (neck + 1 < N && static_cast<float>(neck + 1) < 0.8f * static_cast<float>(N) && p[neck + 1] < reach)
        ++neck;
    if (top >= neck)
        return out;
    // The neck entry belongs to neither part: N = 60, top = 3 and neck = 32 give a head of 29 and
    // a body of 27 entries.
    const float head = static_cast<float>(neck - top), body = static_cast<float>(N - 1 - neck);
    double head_sum = 0, body_sum = 0;
    for (int32_t k = top; k < neck; ++k)
        head_sum += p[k];
    for (int32_t k = neck + 1; k < N; ++k)
        body_sum += p[k];
    const float hm = static_cast<float>(head_sum / head);
    const float r = body > 0.0f && hm > 0.0f ? static_cast<float>(body_sum / body) / hm : 0.0f;
    const float bh = body / head;
    // A longer body must be clearly wider than the head. At bh = 0.5, k is 0.18 and the width
    // ratio r has to pass from 1.43 to 1.48; from bh = 0.65 on it is 1.61 to 1.66.
    const float k = 0.36f * Ramp(bh, 0.35f, 0.65f);
    const float score = Ramp(head / static_cast<float>(n), 0.25f, 0.35f) * Fall(bh, 1.15f, 1.3f) *
                        Ramp(bh, 0.05f, 0.15f) * Ramp(static_cast<float>(top) / static_cast<float>(n - 1), 0.0f, 0.05f) *
                        Ramp(r, 1.25f + k, 1.3f + k);
    out = {score, top, neck};
    if (reverse)
        out = {score, N - 1 - top, N - 1 - neck};
    return out;
}

// Projects the mask onto rows and columns and multiplies the across and along scores with a check
// of the head's proportions. head may be null; it receives an empty rectangle unless both profiles
// score, so its edges tell the caller whether a head was found.
float ka_ulo_ae_profile_score(const uint8_t *mask, uint16_t width, uint16_t height, uint32_t orientation,
                              ka_ulo_rect *head)
{
    if (head != nullptr)
        *head = {0, 0, -1, -1};
    if (mask == nullptr || width == 0 || height == 0 || width > ka_ulo_ae_backlight_max_side ||
        height > ka_ulo_ae_backlight_max_side)
        return 0.0f;
    // Fixed arrays on the stack; the size check above is what keeps the counting loops inside
    // them.
    uint16_t rows[ka_ulo_ae_backlight_max_side] = {}, cols[ka_ulo_ae_backlight_max_side] = {};
    for (uint16_t y = 0; y < height; ++y)
        for (uint16_t x = 0; x < width; ++x)
            if (mask[static_cast<size_t>(y) * width + x] != 0)
            {
                ++rows[y];
                ++cols[x];
            }
    // Codes 0, 1 and 3 stand the subject upright in the rows; 2 and 4 lay it along the columns.
    const bool swapped = orientation == 2 || orientation == 4;
    const bool reverse = orientation == 3 || orientation == 4;
    const uint16_t *across = swapped ? rows : cols, *along = swapped ? cols : rows;
    const uint32_t na = swapped ? height : width, nl = swapped ? width : height;
    const ka_ulo_ae_shoulders sh = ka_ulo_ae_profile_analyse(across, na, nl);
    const ka_ulo_ae_extent ex = ka_ulo_ae_profile_extent(along, nl, na, reverse);
    const float H = static_cast<float>(sh.head_last - sh.head_first + 1);
    const float W = static_cast<float>(sh.outer_last - sh.outer_first + 1);
    if (sh.score <= 0.0f || ex.score <= 0.0f || sh.head_first < 0 || H <= 0.0f || W <= 0.0f)
        return 0.0f;
    const float h = static_cast<float>(std::abs(ex.neck - ex.top));
    // The head must be about as tall as it is wide (full from h = H, nothing at 0.9 H) and at
    // least 0.2 to 0.3 of the width across the shoulders.
    const float f = Ramp(h / H, 0.9f, 1.0f) * Ramp(h / W, 0.2f, 0.3f);
    if (head != nullptr)
    {
        const int32_t a0 = sh.head_first, a1 = sh.head_last;
        // A reversed profile delivers top behind neck, so the ends are sorted before they become
        // rectangle edges.
        const int32_t l0 = std::min(ex.top, ex.neck), l1 = std::max(ex.top, ex.neck);
        *head = swapped ? ka_ulo_rect{l0, a0, l1, a1} : ka_ulo_rect{a0, l0, a1, l1};
    }
    return sh.score * ex.score * f;
}

namespace
{
constexpr uint32_t kLuma = 5;        // the luminance array of the grid's histogram
constexpr uint32_t kWindowUs = 1000000;

struct Pass
{
    float weight;
    float level;
    ka_ulo_ae_backlight_region kept;
    bool head; // the level was measured over the head's box
};

// Weight and level of the kept region marked in mask.
Pass Score(const uint8_t *plane, const uint8_t *mask, uint16_t width, uint16_t height, uint32_t orientation,
           const ka_ulo_ae_backlight_region &kept)
{
    ka_ulo_rect head{};
    const float profile = kept.count != 0 ? ka_ulo_ae_profile_score(mask, width, height, orientation, &head) : 0.0f;
    // Without a head the level is the mean of the whole region. With one it is replaced by the
    // mean of the marked cells in the head's box.
    Pass out{kept.factor * kept.score * profile, kept.mean, kept, head.x0 < head.x1 && head.y0 < head.y1};
    if (out.head)
        out.level = ka_ulo_ae_region_mean(plane, mask, width, height, head);
    return out;
}
} // namespace

// Runs the whole analysis for the first input of the frame. The result is cleared before the
// remaining arguments are checked, so an error leaves zeros in it. The state contributes two
// optional parts: the threshold's history and the maker note.
ka_err ka_ulo_ae_backlight_analysis(ka_ulo_ae_state *s, ka_ulo_statistics *stats, uint32_t orientation,
                                    ka_ulo_ae_backlight_result *out)
{
    if (out == nullptr)
        return ka_err_argument;
    *out = {};
    if (s == nullptr || stats == nullptr || stats->inputs == nullptr || stats->num_inputs == 0)
        return ka_err_argument;
    ka_ulo_stats_grid_conversion *grid = ka_ulo_stats_get_rgbs_grid(stats, 0);
    const uint8_t *plane = ka_ulo_stats_get_luma_plane(stats, 0);
    const ka_ulo_rgbs_grid *rgbs = stats->inputs[0].rgbs_grid;
    if (grid == nullptr || plane == nullptr || rgbs == nullptr || grid->plain == nullptr ||
        grid->plain->arrays[kLuma] == nullptr || grid->plain->num_bins < 8)
        return ka_err_argument;
    const uint16_t width = rgbs->width, height = rgbs->height;
    if (width == 0 || height == 0 || width > ka_ulo_ae_backlight_max_side || height > ka_ulo_ae_backlight_max_side)
        return ka_err_argument;
    const size_t cells = static_cast<size_t>(width) * height;
    // 1: percentile bins; the subject's band sits higher when it lies along the columns.
    const uint32_t n = std::min(grid->plain->num_bins, ka_ulo_hist_max_bins);
    const bool sideways = orientation == 2 || orientation == 4;
    const float keys[3] = {sideways ? 0.4f : 0.3f, sideways ? 0.5f : 0.4f, sideways ? 0.6f : 0.5f};
    const auto bin = [&](float key) { return ka_ulo_stats_lookup_int(stats, 0, key, grid->luma_percentiles); };
    const auto p12 = static_cast<uint32_t>(std::clamp<int32_t>(bin(0.12f), 0, 255));
    uint32_t pb[3];
    // The upper limit leaves four bins beyond a band edge for the valley search. At least 8 bins
    // were required above, so the limit cannot fall below 0.
    for (uint32_t k = 0; k < 3; ++k)
        pb[k] = static_cast<uint32_t>(std::clamp<int32_t>(bin(keys[k]), 0, static_cast<int32_t>(n) - 5));
    // 2: the threshold between the dark and the bright population, filtered over time.
    uint32_t smoothed[ka_ulo_hist_max_bins];
    std::copy(grid->plain->arrays[kLuma], grid->plain->arrays[kLuma] + n, smoothed);
    const uint32_t peak = ka_ulo_ae_hist_smooth(smoothed, n);
    // If the band's percentiles share one bin, the search range is empty and that bin itself
    // becomes the threshold.
    int32_t threshold = static_cast<int32_t>(ka_ulo_ae_find_valley(smoothed, n, peak, pb[0], pb[2]));
    if (s->frame_histories[0] != nullptr)
    {
        // The frame's own threshold is pushed first and then replaced by the value read back;
        // without a history it is used unfiltered.
        ka_ulo_history_push_windowed_int(s->frame_histories[0], &threshold, stats->frame_timestamp, kWindowUs, 4);
        ka_ulo_history_get_int(s->frame_histories[0], &threshold);
    }
    const auto thr = static_cast<uint8_t>(std::clamp(threshold, 0, 255));
    // 3: the background's mean.
    uint64_t bright = 0, bright_sum = 0;
    // Strictly above the threshold, matching the regions, which take cells at or below it. With no
    // bright cell the mean is 0, and the contrast factor of any region then becomes 0.
    for (size_t k = 0; k < cells; ++k)
        if (plane[k] > thr)
        {
            ++bright;
            bright_sum += plane[k];
        }
    const float bm = static_cast<float>(bright_sum) / static_cast<float>(std::max<uint64_t>(1, bright));
    // 4, 5: the dark regions and the kept one's weight and level.
    std::vector<uint8_t> visited(cells), mask(cells);
    ka_ulo_ae_backlight_region kept{};
    ka_err err = ka_ulo_ae_backlight_regions(plane, width, height, thr, static_cast<uint8_t>(p12), bm, orientation,
                                             visited.data(), mask.data(), &kept);
    if (err != ka_err_none)
        return err;
    Pass result = Score(plane, mask.data(), width, height, orientation, kept);
    // 7: a second look with the threshold of the brighter band when the first stayed unsure.
    const uint8_t *final_mask = mask.data();
    // Declared outside the block because final_mask may point into it until the records are
    // written.
    std::vector<uint8_t> mask2;
    if (ka_ulo_ae_backlight_second_look(result.weight, kept.count, cells, kept.factor, thr, pb[1]))
    {
        // Searches the same smoothed histogram from the middle percentile on. This threshold
        // serves the current frame only and does not enter the history.
        const auto thr2 =
            static_cast<uint8_t>(std::min<uint32_t>(255, ka_ulo_ae_find_valley(smoothed, n, peak, pb[1], pb[2])));
        mask2.assign(cells, 0);
        // The first pass has left its traces in visited; they must go before the fill starts again
        // from the kept region's seed.
        std::fill(visited.begin(), visited.end(), uint8_t{0});
        ka_ulo_fill_seed stack[kStackSeeds];
        ka_ulo_ae_backlight_region regrown{};
        if (GrowRegion(plane, width, height, thr2, kept.seed_x, kept.seed_y, 1, bm, orientation, stack,
                       visited.data(), mask2.data(), &regrown))
        {
            Pass second = Score(plane, mask2.data(), width, height, orientation, regrown);
            // Without a head box the regrown region's level would be a mean over newly added,
            // brighter cells, so the first level is kept.
            if (!second.head)
                second.level = result.level;
            // The second look wins with a higher weight, but also with a lower one as long as it
            // covers less than 60 % of the frame. It is dropped when it has spread further without
            // gaining weight.
            if (second.weight > result.weight || static_cast<float>(regrown.count) < 0.6f * static_cast<float>(cells))
            {
                result = second;
                final_mask = mask2.data();
            }
        }
    }
    // 8: the result and its records.
    out->weight = result.weight;
    out->level = result.level;
    out->count = result.kept.count;
    // The records take their values from out, so they come after the assignments. The mask
    // recorded is the one that belongs to the chosen pass, one byte per cell.
    if (s->maker_note != nullptr)
    {
        ka_mkn_add_record(s->maker_note, ka_mkn_format_bytes, 148, final_mask, static_cast<uint32_t>(cells), nullptr);
        ka_mkn_add_record(s->maker_note, ka_mkn_format_f32, 149, &out->weight, 1, nullptr);
        ka_mkn_add_record(s->maker_note, ka_mkn_format_u32, 150, &out->count, 1, nullptr);
        ka_mkn_add_record(s->maker_note, ka_mkn_format_f32, 151, &out->level, 1, nullptr);
    }
    return ka_err_none;
}

// Test scenes the second-generation tone curve keeps linear: a grey checkerboard in the middle of the view and
// the 24-patch colour chart in its lower middle, recognised on the statistics grid.
#include "ulo/gbce/ka_ulo_gbce_v2.h"

#include <algorithm>
#include <cmath>

namespace
{
// One statistics cell with its colour means already divided by the white-point ratios, so equal
// members mean grey.
struct Cell
{
    // g is byte 0 as stored; x and y are bytes 1 and 2 divided by a and b.
    float g, x, y;
};

// Cells are 5 bytes each, row by row: with w = 64, row 2, column 3 starts at byte 5 * 131 = 655.
// Nothing is bounds-checked here, so callers clamp their ranges or test Inside first, and a and b
// must be non-zero.
Cell At(const uint8_t *cells, float a, float b, uint32_t w, int64_t row, int64_t col)
{
    const uint8_t *c = cells + 5 * (static_cast<size_t>(row) * w + static_cast<size_t>(col));
    return {static_cast<float>(c[0]), c[1] / a, c[2] / b};
}

// A ratio below 1 can lift a byte past the 8-bit range: 200 / 0.5 = 400, which becomes 255 here.
Cell Capped(Cell c)
{
    return {std::min(c.g, 255.0f), std::min(c.x, 255.0f), std::min(c.y, 255.0f)};
}

// Blue must lead red and exceed green by a quarter: with g = 80, y has to be above 100. Because y
// is capped at 255, a cell with g of 204 or more cannot match.
bool FirstPatchCell(const Cell &c)
{
    const Cell k = Capped(c);
    return k.y > k.x && k.y > 1.25f * k.g;
}

// Red and green both stand well above blue and close to each other: x = 150, g = 140, y = 90
// passes, since 1.45 * 90 = 130.5 and the gap is 10.
bool SecondPatchCell(const Cell &c)
{
    return std::min(c.x, c.g) > 1.45f * c.y && std::fabs(c.x - c.g) < 30.0f;
}

// The middle of the run of matching cells through start along one axis, within [lo, hi].
template <typename Match>
int64_t RunMiddle(int64_t start, int64_t lo, int64_t hi, Match match)
{
    // The start cell belongs to the run without being tested, so the result is start itself when
    // neither neighbour matches. A run from 10 to 13 gives 11.
    int64_t a = start, b = start;
    while (a - 1 >= lo && match(a - 1))
        --a;
    while (b + 1 <= hi && match(b + 1))
        ++b;
    return a + (b - a) / 2;
}

// Returns the middle column of the run in the given row, not its length.
int64_t ka_ulo_gbce_first_patch_extent_x(const uint8_t *cells, float a, float b, uint32_t w, int64_t column, int64_t lo,
                                         int64_t hi, int64_t row)
{
    return RunMiddle(column, lo, hi, [&](int64_t c) { return FirstPatchCell(At(cells, a, b, w, row, c)); });
}

int64_t ka_ulo_gbce_second_patch_extent_x(const uint8_t *cells, float a, float b, uint32_t w, int64_t column,
                                          int64_t lo, int64_t hi, int64_t row)
{
    return RunMiddle(column, lo, hi, [&](int64_t c) { return SecondPatchCell(At(cells, a, b, w, row, c)); });
}

// Same walk along rows, with the column held fixed.
int64_t ka_ulo_gbce_first_patch_extent_y(const uint8_t *cells, float a, float b, uint32_t w, int64_t row, int64_t lo,
                                         int64_t hi, int64_t column)
{
    return RunMiddle(row, lo, hi, [&](int64_t r) { return FirstPatchCell(At(cells, a, b, w, r, column)); });
}

// Signed 64-bit coordinates let positions left of or above the grid stay negative and fail the
// test instead of wrapping.
bool Inside(int64_t row, int64_t col, uint32_t w, uint32_t h)
{
    return row >= 0 && col >= 0 && row < static_cast<int64_t>(h) && col < static_cast<int64_t>(w);
}

// Rounds towards minus infinity, so -0.3 becomes -1 and is seen as outside; a plain cast would
// turn it into column 0.
int64_t Floor(double v)
{
    return static_cast<int64_t>(std::floor(v));
}

// Grey test: no two of the three members may differ by more than limit.
bool Close(const Cell &c, float limit)
{
    return std::fabs(c.g - c.x) <= limit && std::fabs(c.g - c.y) <= limit && std::fabs(c.x - c.y) <= limit;
}
} // namespace

// Returns 0 to 1. The middle of the grid sets a local grey balance, then 2x2 blocks in the central
// third are matched against a checker pattern, and the match count is multiplied by a weight that
// falls as colour appears.
float ka_ulo_gbce_checkerboard_weight(const ka_ulo_rgbs_grid *grid)
{
    if (grid == nullptr || grid->cells == nullptr || grid->width < 3 || grid->height < 3)
        return 0.0f;
    const uint32_t W = grid->width, H = grid->height;
    const uint8_t *cells = grid->cells;
    float k1 = 1.0f, k2 = 1.0f;
    // The 16x16 window needs 8 cells before the centre, otherwise the unsigned subtraction would
    // wrap; smaller grids keep k1 = k2 = 1.
    if (H / 2 >= 8 && W / 2 >= 8)
    {
        double s1 = 0.0, sm = 0.0, s2 = 0.0;
        for (uint32_t r = H / 2 - 8; r <= H / 2 + 7 && r < H; ++r)
            for (uint32_t c = W / 2 - 8; c <= W / 2 + 7 && c < W; ++c)
            {
                const uint8_t *p = cells + 5 * (static_cast<size_t>(r) * W + c);
                const float m = (p[0] + p[3]) / 2.0f;
                // Cells with a channel at 0 or 255 are left out, since clipped values would skew
                // the balance.
                if (p[1] > 0 && p[1] < 255 && m > 0 && m < 255 && p[2] > 0 && p[2] < 255)
                {
                    s1 += p[1];
                    sm += m;
                    s2 += p[2];
                }
            }
        if (s1 > 0 && sm > 0 && s2 > 0)
        {
            // Scales each colour sum to the green sum: sm = 25600 with s1 = 12800 gives k1 = 2.
            k1 = static_cast<float>(sm / s1);
            k2 = static_cast<float>(sm / s2);
        }
    }
    const uint32_t tr = H / 3, tc = W / 3;
    float c_max = 0.0f;
    uint32_t count = 0;
    // Returns the balanced cell's green level on a 0 to 1 scale and stores how far its lowest
    // channel lies below the mean: 0.3, 0.4, 0.5 gives 0.1. A channel at or above 1 sets the
    // chroma to 0, because a clipped cell says nothing reliable about colour.
    auto green = [&](uint32_t r, uint32_t c, float *chroma) {
        const uint8_t *p = cells + 5 * (static_cast<size_t>(r) * W + c);
        const float x1 = p[1] * k1 / 255.0f, g = (p[0] + p[3]) * 0.5f / 255.0f, x2 = p[2] * k2 / 255.0f;
        const float mu = (x1 + g + x2) / 3.0f;
        *chroma = x1 < 1.0f && g < 1.0f && x2 < 1.0f ? std::max({mu - x1, mu - g, mu - x2}) : 0.0f;
        return g;
    };
    for (uint32_t i = 0; i < tr; ++i)
        for (uint32_t j = 0; j < tc; ++j)
        {
            const uint32_t r = tr + i, c = tc + j;
            if (r + 1 >= H || c + 1 >= W)
                continue;
            float ch[4];
            float g[4] = {green(r, c, &ch[0]), green(r, c + 1, &ch[1]), green(r + 1, c, &ch[2]),
                          green(r + 1, c + 1, &ch[3])}; // ul, ur, ll, lr
            for (float v : ch)
                c_max = std::max(c_max, v);
            const float lo = *std::min_element(g, g + 4), hi = *std::max_element(g, g + 4);
            // Only blocks with real contrast are stretched to 0..1, which also keeps the divisor
            // away from zero. A flat block stays as it is and scores 2 on both distances below, so
            // it is not counted.
            if (hi - lo > 0.2f)
                for (float &v : g)
                    v = (v - lo) / (hi - lo);
            // d1 is the distance to a block bright at upper right and lower left, d2 to the
            // opposite one. Stretched values 0, 1, 0.9, 0.1 give d1 = 0.2 and count as a match.
            const float d1 = std::fabs(g[1] - 1) + std::fabs(g[0]) + std::fabs(g[2] - 1) + std::fabs(g[3]);
            const float d2 = std::fabs(g[1]) + std::fabs(g[0] - 1) + std::fabs(g[2]) + std::fabs(g[3] - 1);
            if (std::min(d1, d2) < 0.8f)
                ++count;
        }
    // Ramps from 0 at 5 matching blocks to 1 at 10, so 7 blocks give 0.4.
    const float wc = std::clamp((static_cast<float>(count) - 5.0f) / 5.0f, 0.0f, 1.0f);
    // Full weight up to a chroma of 0.05 and none from 0.1 on; c_max is a maximum, so one coloured
    // cell is enough to bring the result to 0.
    const float wg = std::clamp((0.1f - c_max) / 0.05f, 0.0f, 1.0f);
    return wc * wg;
}

// Finds the bluest cell in the search window, centres it on its patch, then looks along that row
// for the yellow patch. Both results share one row. The output is all zeros when the input is
// unusable.
void ka_ulo_gbce_chart_find_patches(const uint8_t *cells, float a, float b, uint32_t w, uint32_t h,
                                    ka_ulo_gbce_chart_position *out)
{
    if (out == nullptr)
        return;
    *out = {0, 0, 0, 0};
    if (cells == nullptr || w == 0 || h == 0 || !(a > 0.0f) || !(b > 0.0f))
        return;
    // A 64x48 grid is searched over columns 26 to 42 and rows 28 to 37; the upper limits are held
    // inside the grid.
    const int64_t x0 = static_cast<int64_t>(0.42f * w), x1 = std::min<int64_t>(static_cast<int64_t>(0.66999996f * w), w - 1);
    const int64_t y0 = static_cast<int64_t>(0.6f * h), y1 = std::min<int64_t>(static_cast<int64_t>(0.775f * h), h - 1);
    float best = 0.0f;
    bool found = false;
    int64_t br = y0, bc = x0;
    for (int64_t r = y0; r <= y1; ++r)
        for (int64_t c = x0; c <= x1; ++c)
        {
            const Cell k = At(cells, a, b, w, r, c);
            const float sum = (k.g + k.x + k.y) / 3.0f;
            // A black cell has no hue and would divide by zero.
            if (sum <= 0.0f)
                continue;
            // Dividing by the mean level lets dim and bright cells compete equally; the most
            // negative value wins. For g = 60, x = 50, y = 130 it is (55 - 130) / 80, about -0.94.
            const float v = ((k.g + k.x) / 2.0f - k.y) / sum;
            if (!found || v < best)
            {
                best = v;
                br = r;
                bc = c;
                found = true;
            }
        }
    // The column is centred first because the vertical run is then followed through that new
    // column.
    bc = ka_ulo_gbce_first_patch_extent_x(cells, a, b, w, bc, x0, x1, br);
    br = ka_ulo_gbce_first_patch_extent_y(cells, a, b, w, br, y0, y1, bc);
    float best2 = 0.0f;
    bool found2 = false;
    int64_t sc = x0;
    for (int64_t c = x0; c <= x1; ++c)
    {
        const Cell k = At(cells, a, b, w, br, c);
        // This equals min(x, g) - y, so both red and green must be high: g = 140, x = 150, y = 50
        // scores 90.
        const float v = (k.g + k.x) / 2.0f - k.y - std::fabs(k.x - k.g) / 2.0f;
        if (!found2 || v > best2)
        {
            best2 = v;
            sc = c;
            found2 = true;
        }
    }
    sc = ka_ulo_gbce_second_patch_extent_x(cells, a, b, w, sc, x0, x1, br);
    *out = {static_cast<int32_t>(br), static_cast<int32_t>(bc), static_cast<int32_t>(br), static_cast<int32_t>(sc)};
}

// Measures what colour cast remains on the grey patches under the chart row just found. Both
// ratios stay 1 when there is nothing to measure.
void ka_ulo_gbce_chart_grey_ratios(const uint8_t *cells, float a, float b, uint32_t w, uint32_t h, uint32_t image_w,
                                   uint32_t image_h, const ka_ulo_gbce_chart_position &at, float *ratio_a,
                                   float *ratio_b)
{
    *ratio_a = *ratio_b = 1.0f;
    if (cells == nullptr || w == 0 || h == 0 || image_h == 0)
        return;
    // The two located patches lie three patches apart, so p is the patch pitch in columns.
    const double p = (at.second_column - at.first_column) / 3.0;
    // The same pitch in rows, assuming square patches in image pixels. With p = 3, a 64x48 grid
    // and a 1928x1088 image, q is about 3.99.
    const double q = p * (static_cast<double>(image_w) / w) * (static_cast<double>(h) / image_h);
    const int64_t row = Floor(at.first_row + 0.5 + q);
    double sg = 0.0, sx = 0.0, sy = 0.0;
    // Runs one patch row down, from the centre of the third patch to that of the sixth. A negative
    // p makes the range empty.
    for (int64_t c = Floor(at.first_column + 0.5 + 2 * p); c <= Floor(at.first_column + 0.5 + 5 * p); ++c)
    {
        if (!Inside(row, c, w, h))
            continue;
        const Cell k = At(cells, a, b, w, row, c);
        sg += k.g;
        sx += k.x;
        sy += k.y;
    }
    if (sg > 0.0)
    {
        *ratio_a = static_cast<float>(sx / sg);
        *ratio_b = static_cast<float>(sy / sg);
    }
}

// Checks the geometry and colours expected around the located patches, from the cheapest test to
// the area scans; the first mismatch rejects the chart.
bool ka_ulo_gbce_chart_verify(ka_ulo_statistics *stats, const uint8_t *cells, float a, float b, uint32_t w,
                              uint32_t h, uint32_t image_w, uint32_t image_h, const ka_ulo_gbce_chart_position &at,
                              bool neutral)
{
    if (cells == nullptr || w == 0 || h == 0 || image_h == 0)
        return false;
    const double p = (at.second_column - at.first_column) / 3.0;
    const double q = p * (static_cast<double>(image_w) / w) * (static_cast<double>(h) / image_h);
    // Below half a cell per patch, neighbouring patches would be read from the same cells. Patches
    // 2 columns apart give p = 0.67 and pass this limit, 1 column apart gives 0.33 and fails.
    if (p < 0.5 || q < 0.5)
        return false;
    const ka_ulo_stats_face_regions *regions = ka_ulo_stats_get_face_regions(stats, 0);
    if (regions == nullptr || regions->count == 0)
        return false;
    if (at.second_column < at.first_column)
        return false;
    // The half cell moves to the cell's centre, so adding multiples of p steps from patch centre
    // to patch centre.
    const double c0 = at.first_column + 0.5;
    const int64_t r0 = at.first_row, r1 = Floor(at.first_row + 0.5 + q);
    bool outside = false;
    auto cell = [&](int64_t r, int64_t c) {
        if (!Inside(r, c, w, h))
        {
            // The flag stays set once a read has missed the grid; the black cell returned is only
            // a placeholder, so each group of reads tests the flag.
            outside = true;
            return Cell{0, 0, 0};
        }
        return Capped(At(cells, a, b, w, r, c));
    };
    const Cell c1 = cell(r0, Floor(c0 + p)), c2 = cell(r0, Floor(c0 + 2 * p)), c4 = cell(r0, Floor(c0 + 4 * p)),
               c5 = cell(r0, Floor(c0 + 5 * p));
    // In order: green leads, red leads, red exceeds green, red is lowest. The patch at 3 * p is
    // not tested, as it is the second patch already located.
    if (outside || !(c1.x <= c1.g && c1.y <= c1.g) || !(c2.x > c2.g && c2.x > c2.y) || !(c4.x > c4.g) ||
        !(c5.x < c5.g && c5.x < c5.y))
        return false;
    Cell light = cell(r1, Floor(c0 + 2 * p));
    // The brighter of two adjacent cells is taken, so a centre cell partly covering something
    // darker does not lower the light reference.
    const int64_t right = Floor(c0 + 2 * p) + 1;
    if (Inside(r1, right, w, h))
    {
        const Cell n = cell(r1, right);
        if (n.g + n.x + n.y > light.g + light.x + light.y)
            light = n;
    }
    if (outside || !Close(light, 14.0f))
        return false;
    const float S = light.g + light.x + light.y;
    const Cell dark = cell(r1, Floor(c0 + 5 * p));
    // The tight grey limit on the dark patch applies only if the first pass already measured a
    // near-neutral balance.
    if (outside || (neutral && !Close(dark, 7.0f)) || !(dark.g + dark.x + dark.y < S))
        return false;
    // Upper-left area: one colour throughout.
    double sg2 = 0.0, sx = 0.0, sy = 0.0;
    uint32_t n = 0;
    const int64_t ua = Floor(at.first_row + 0.5 - 4.2 * q), ub = Floor(at.first_row + 0.5 - 2.9 * q);
    const int64_t ca = Floor(c0 - 3 * p), cb = Floor(c0 - 1.6 * p);
    for (int64_t r = ua; r <= ub; ++r)
        for (int64_t c = ca; c <= cb; ++c)
        {
            // Any cell off the grid rejects the chart here, which is why the second loop over the
            // same area needs no check.
            if (!Inside(r, c, w, h))
                return false;
            const uint8_t *raw = cells + 5 * (static_cast<size_t>(r) * w + static_cast<size_t>(c));
            const Cell k = Capped(At(cells, a, b, w, r, c));
            // The small offset keeps the green divisor above zero in the ratio tests below.
            sg2 += (std::min<int>(raw[0], 255) + std::min<int>(raw[3], 255)) / 2.0 + 0.001;
            sx += k.x;
            sy += k.y;
            ++n;
        }
    if (n == 0 || sg2 <= 0.0)
        return false;
    const double xm = sx / sg2, ym = sy / sg2;
    for (int64_t r = ua; r <= ub; ++r)
        for (int64_t c = ca; c <= cb; ++c)
        {
            const uint8_t *raw = cells + 5 * (static_cast<size_t>(r) * w + static_cast<size_t>(c));
            const Cell k = Capped(At(cells, a, b, w, r, c));
            const double g2 = (std::min<int>(raw[0], 255) + std::min<int>(raw[3], 255)) / 2.0 + 0.001;
            // Compares colour ratios rather than levels, so uneven brightness across the area is
            // tolerated while a change of colour is not.
            if (std::fabs(k.x / g2 - xm) + std::fabs(k.y / g2 - ym) > 0.55)
                return false;
        }
    const double L = (sg2 + sx + sy) / (3.0 * n);
    // Left area: grey.
    double lg = 0.0, lx = 0.0, ly = 0.0;
    uint32_t ln = 0;
    for (int64_t r = Floor(at.first_row + 0.5 - q); r <= r1; ++r)
        for (int64_t c = Floor(c0 - 3.2 * p); c <= Floor(c0 - p); ++c)
        {
            if (!Inside(r, c, w, h))
                return false;
            const Cell k = Capped(At(cells, a, b, w, r, c));
            lg += k.g;
            lx += k.x;
            ly += k.y;
            ++ln;
        }
    if (ln == 0)
        return false;
    const Cell means{static_cast<float>(lg / ln), static_cast<float>(lx / ln), static_cast<float>(ly / ln)};
    // Greyness is judged on the area's means, not cell by cell, so noise in single cells averages
    // out.
    if (!Close(means, 15.0f))
        return false;
    const double m = (means.g + means.x + means.y) / 3.0;
    // The grey area may not be brighter than the coloured one or the light patch, nor darker than
    // the coloured one by more than 2.5 times: m = 80 needs L from 80 to 200 and S of at least
    // 240.
    return m > 0.0 && m <= L && L / m <= 2.5 && m <= S / 3.0;
}

// Works in two passes: locate with the white-point ratios, measure the remaining cast on the grey
// patches, then locate again and verify with corrected ratios.
bool ka_ulo_gbce_chart_detect(ka_ulo_statistics *stats, const ka_ulo_rgbs_grid *cells_grid, uint32_t w, uint32_t h)
{
    // Cells are indexed with the w and h passed in, so their product may not exceed the grid's own
    // cell count; it is formed in 64 bits to avoid overflow.
    if (stats == nullptr || cells_grid == nullptr || cells_grid->cells == nullptr || w == 0 || h == 0 ||
        static_cast<uint64_t>(w) * h > static_cast<uint64_t>(cells_grid->width) * cells_grid->height)
        return false;
    // The white point's red and blue ratios to green: the colour means divided by them are white-balanced.
    const ka_ulo_pa_output *pa = stats->pa_output;
    // Without three positive gains both ratios fall back to 1, which leaves the colour means
    // unbalanced but avoids a zero divisor.
    const bool gains = pa != nullptr && pa->channel_gains[0] > 0.0f && pa->channel_gains[1] > 0.0f &&
                       pa->channel_gains[2] > 0.0f;
    const float a = gains ? pa->channel_gains[0] / pa->channel_gains[1] : 1.0f;
    const float b = gains ? pa->channel_gains[0] / pa->channel_gains[2] : 1.0f;
    ka_ulo_gbce_chart_position at{};
    ka_ulo_gbce_chart_find_patches(cells_grid->cells, a, b, w, h, &at);
    float ra = 1.0f, rb = 1.0f;
    ka_ulo_gbce_chart_grey_ratios(cells_grid->cells, a, b, w, h, 1928, 1088, at, &ra, &rb);
    // If x still averages 110 against a green of 100, ra is 1.1, and dividing by 1.1 * a brings x
    // to 100.
    const float a2 = a * ra, b2 = b * rb;
    // A channel that is black on the grey patches gives a ratio of 0, which At could not divide
    // by.
    if (!(a2 > 0.0f) || !(b2 > 0.0f))
        return false;
    ka_ulo_gbce_chart_find_patches(cells_grid->cells, a2, b2, w, h, &at);
    const bool neutral = ra >= 0.98f && ra <= 1.01f && rb >= 0.98f && rb <= 1.01f;
    return ka_ulo_gbce_chart_verify(stats, cells_grid->cells, a2, b2, w, h, 1928, 1088, at, neutral);
}

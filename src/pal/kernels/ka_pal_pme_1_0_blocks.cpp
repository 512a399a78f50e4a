// The block-height table of pme_1_0. The homography's share of the frame moved out of view says how much larger
// than the smallest height the blocks must be on average; the vertical drift across each coarse cell of
// 256 x 128 pixels says which cells need it most. Thresholds on the drift share out the three larger heights and
// are balanced over the histogram of drifts.
#include "pal/kernels/ka_pal_pme_1_0.h"

#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

constexpr int32_t max_extent = 128; // the search window keeps every extent well under this

struct point
{
    double x;
    double y;
};

point project(const double m[9], double x, double y)
{
    const double w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// A grid index from a projected edge, its non-finite values at the ends of the range.
int64_t grid_index(double v, bool up)
{
    const float f = static_cast<float>(v);
    return ka_pal_clamp_to_field<int64_t>(up ? std::ceil(f) : std::floor(f), -(int64_t{1} << 40), int64_t{1} << 40);
}

// The blocks outside the frame's image under the inverse homography, counted along the four edges.
int64_t outside_blocks(const double inv[9], int32_t width, int32_t height, int64_t rows, int64_t cols)
{
    const double w = width, h = height;
    const point tl = project(inv, 0, 0), tr = project(inv, w, 0), bl = project(inv, 0, h), br = project(inv, w, h);
    auto y_at = [](point a, point b, double x) {
        const double slope = (a.y - b.y) / (a.x - b.x);
        return slope * x + (a.y - a.x * slope);
    };
    auto x_at = [](point a, point b, double y) {
        const double slope = (a.x - b.x) / (a.y - b.y);
        return slope * y + (a.x - a.y * slope);
    };
    int64_t out = 0;
    int64_t prev_top = 0, prev_bottom = 0;
    for (int64_t i = 0; i <= cols; ++i)
    {
        const double x = 128.0 * static_cast<double>(i);
        const int64_t top = std::max<int64_t>(grid_index(y_at(tl, tr, x) / 32.0, false), 0);
        const int64_t bottom = std::min<int64_t>(grid_index(y_at(bl, br, x) / 32.0, true), rows);
        if (i > 0)
        {
            out += std::min(prev_top, top) + (rows - std::max(prev_bottom, bottom));
        }
        prev_top = top;
        prev_bottom = bottom;
    }
    int64_t prev_left = 0, prev_right = 0;
    for (int64_t i = 0; i <= rows; ++i)
    {
        const double y = 32.0 * static_cast<double>(i);
        const int64_t left = std::max<int64_t>(grid_index(x_at(tl, bl, y) / 128.0, false), 0);
        const int64_t right = std::min<int64_t>(grid_index(x_at(tr, br, y) / 128.0, true), cols);
        if (i > 0)
        {
            out += prev_left + (cols - std::max(prev_right, right));
        }
        prev_left = left;
        prev_right = right;
    }
    return out;
}

// Moves a class boundary from its threshold until the blocks gained above it balance those lost below.
bool balance(double t, double t_low, int32_t upper, int32_t lower, int32_t margin, const int64_t count[], int32_t cls[],
             double *acc)
{
    int32_t top = static_cast<int32_t>(std::floor(static_cast<float>(std::min(t, static_cast<double>(margin)))));
    if (top <= 0)
    {
        return false;
    }
    double b = static_cast<double>(static_cast<int64_t>(static_cast<double>(count[top]) * (t - top)));
    int32_t low = ka_pal_clamp_to_field<int32_t>(std::floor(t_low), -1, max_extent) + 1;
    low = std::max(low, 1);
    while (low <= top)
    {
        if (*acc >= b)
        {
            cls[top] = upper;
            *acc -= b;
            --top;
            if (low > top)
            {
                break;
            }
            b = static_cast<double>(static_cast<int64_t>(t - top) * count[top]);
        }
        else
        {
            cls[low] = lower;
            *acc += static_cast<double>(count[low]) * (low - t_low);
            ++low;
        }
    }
    return true;
}

} // namespace

void ka_pal_pme_1_0_block_heights(const double h[9], ka_pal_pme_1_0_params *p)
{
    const int32_t height = p->image_height, width = p->image_width;
    const int64_t rows = static_cast<int64_t>(std::ceil(static_cast<float>(height * 0.03125)));
    const int64_t cols = static_cast<int64_t>(std::ceil(static_cast<float>(width * 0.0078125)));
    int32_t *d = p->dest_block_size_max_y;
    std::sort(d, d + 4);
    const int32_t win = 2 * p->search_range_y + 32;
    const int32_t margin = 13 + win - d[0];
    int32_t *table = p->block_height_class;
    double inv[9];
    if (margin <= 0 || ka_pal_block_utils::inverse3x3(h, inv) != 0)
    {
        std::fill_n(table, ka_pal_pme_1_0_blocks, 0);
        return;
    }
    if (rows <= 0 || cols <= 0)
    {
        return;
    }
    const double o = static_cast<double>(outside_blocks(inv, width, height, rows, cols));
    const double need = d[1] / (1.0 - o / static_cast<double>(rows * cols)) - d[0];
    if (!(need > 0.0))
    {
        return;
    }

    // Required vertical extent of each coarse cell from the drift of the forward homography across it.
    const int64_t cr = static_cast<int64_t>(std::ceil(static_cast<float>(rows * 0.25)));
    const int64_t cc = static_cast<int64_t>(std::ceil(static_cast<float>(cols * 0.5)));
    static_assert(ka_pal_pme_1_0_blocks <= 128 * 64);
    int32_t extent[128][64];
    int64_t count[max_extent + 1] = {};
    int64_t cells = 0;
    for (int64_t j = 0; j < cr; ++j)
    {
        for (int64_t k = 0; k < cc; ++k)
        {
            const double x = 128.0 + 256.0 * static_cast<double>(k), y = 64.0 + 128.0 * static_cast<double>(j);
            const double w = h[6] * x + h[7] * y + h[8];
            const double v = h[3] * x + h[4] * y + h[5];
            const double s = std::fabs((h[3] * w - h[6] * v) / static_cast<float>(w * w));
            const int32_t drift = ka_pal_round_to<int32_t>(static_cast<float>(std::min(s, 0.1) * 128.0), 0, 13);
            const int32_t e = drift - d[0] + win;
            extent[j][k] = e;
            if (e >= 1 && e <= margin)
            {
                ++count[e];
                ++cells;
            }
        }
    }
    if (cells == 0)
    {
        return;
    }
    int64_t sum = 0;
    for (int32_t v = 1; v <= margin; ++v)
    {
        sum += v * count[v];
    }
    const double ratio = (static_cast<double>(sum) / static_cast<double>(cr * cc)) / need;
    const double t[3] = {(d[1] - d[0]) * ratio, (d[2] - d[0]) * ratio, (d[3] - d[0]) * ratio};
    int32_t cls[max_extent + 1];
    double acc = 0.0;
    for (int32_t v = 1; v <= margin; ++v)
    {
        cls[v] = v > t[2] ? 3 : 1;
        if (v > t[2])
        {
            acc += static_cast<double>(count[v]) * (v - t[2]);
        }
    }
    if (balance(t[2], t[1], 3, 2, margin, count, cls, &acc))
    {
        balance(t[1], t[0], 2, 1, margin, count, cls, &acc);
    }

    // Each coarse cell covers rep rows and two columns of table entries.
    const int64_t rep = p->half_resolution != 0 ? 2 : 4;
    const int64_t row_entries = 2 * cc;
    for (int64_t row = 0; row < cr * rep; ++row)
    {
        for (int64_t column = 0; column < row_entries; ++column)
        {
            const int64_t index = row * row_entries + column;
            if (index >= ka_pal_pme_1_0_blocks)
            {
                break;
            }
            const int32_t e = extent[row / rep][column / 2];
            table[index] = e >= 1 ? cls[e] : 1;
        }
    }
    if (2 * rep * cc * cr < ka_pal_pme_1_0_blocks)
    {
        std::fill(table + 2 * rep * cc * cr, table + ka_pal_pme_1_0_blocks, 1);
    }
}

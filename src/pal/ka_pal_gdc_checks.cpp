// GDC performance-point record and window checks.
#include "pal/ka_pal_gdc_checks.h"
#include "cipr/ka_log.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// Decides whether an output block's input tetragon can be processed within the limited input
// window. gdc_set_block_config derives the limits first, and the checks only read that record.
// gdc_check_row_displacement tests how steeply a row of tetragons stretches or skews, while
// gdc_check_rel_tetragon_coords sizes the window for one tetragon and tests its lines or columns.
// Coordinates are in 1/256 pixel, hence the shifts by 8, and the latter check may alter the
// tetragon it is given.
constexpr uint32_t kDoesNotFit = 9999;

// Returns 0 for powers of 31 and up, which also keeps the shift count within the word.
uint32_t power_of_two(uint32_t power)
{
    return power < 31 ? 1u << power : 0u;
}

int64_t abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

// Lines one output row of the block needs, from the left edge (top y0 to bottom y2) and the right edge (y1 to y3).
int64_t lines_needed(const gdc_tetragon &t, const gdc_block_config &c, int64_t row, int32_t oy)
{
    const int64_t hb = c.block_height;
    const uint32_t s = std::min(c.block_height_power, 40u) + 8;
    const int64_t left = (static_cast<int64_t>(t.y2) - t.y0) * row + (static_cast<int64_t>(t.y0) - oy) * hb;
    const int64_t right = (static_cast<int64_t>(t.y3) - t.y1) * row + (static_cast<int64_t>(t.y1) - oy) * hb;
    const int64_t yl = left >> s, yr = right >> s;
    const int64_t spread = abs64(yl - yr);
    // A right edge on a whole line needs that line only when it does not lie below the left edge.
    if ((right & ((int64_t{1} << s) - 1)) == 0)
    {
        return c.vertical_overhead + spread + (yr <= yl ? 1 : 0);
    }
    return c.vertical_overhead + spread + 1;
}

} // namespace

void gdc_set_block_config(gdc_block_config *config, int32_t filter_size, uint32_t luma_width_power,
                          uint32_t luma_height_power, uint32_t tetragons_across, uint32_t tetragon_rows,
                          int32_t interpolation_type, uint32_t woi_mode, uint32_t check_mode, uint32_t width,
                          uint32_t height)
{
    if (config == nullptr)
    {
        return;
    }
    gdc_block_config &c = *config;
    switch (interpolation_type)
    {
    case 0:
        c.support = 1;
        break;
    case 1:
        c.support = 2;
        break;
    case 2:
        c.support = static_cast<uint32_t>(filter_size + 1);
        break;
    default:
        c.support = 1;
        break;
    }
    // Modes 1 to 3 reserve a fixed 7 lines whatever the filter; otherwise it is the support less
    // the line itself.
    c.vertical_overhead = (check_mode >= 1 && check_mode <= 3) ? 7 : c.support - 1;
    // Short filters leave the window less room for displaced input: 256 per tap below six.
    const uint32_t spare = 6u - c.support;
    // Support 4 gives 512, 5 gives 256 and 6 gives 0. The unit is 1/256 input pixel per output
    // pixel, so 1024 permits four.
    c.displacement_limit = (interpolation_type == 2 && spare <= 4) ? 256 * spare : 1024;
    c.woi_mode = woi_mode;
    c.block_width = power_of_two(luma_width_power);
    c.block_height = power_of_two(luma_height_power);
    c.block_width_power = luma_width_power;
    c.block_height_power = luma_height_power;
    c.tetragons_across = tetragons_across;
    c.tetragon_rows = tetragon_rows;
    c.check_mode = check_mode;
    // Modes 1 and 3 step two columns at a time, modes 2 and 3 two rows; the window checks sample
    // the block at these steps.
    c.column_step = (check_mode == 1 || check_mode == 3) ? 2 : 1;
    c.row_step = (check_mode == 2 || check_mode == 3) ? 2 : 1;
    c.image_width = width;
    c.image_height = height;
}

uint32_t gdc_woi_lines(uint32_t k)
{
    if (k == 0 || k > 64)
    {
        return kDoesNotFit;
    }
    if (k == 1)
    {
        return 64;
    }
    if (k == 2)
    {
        return 32;
    }
    // Halves with every doubling of the column width: 16 for 3..4, 8 for 5..8, ... 1 for 33..64.
    uint32_t lines = 16;
    // For k = 5 one pass gives 8 lines; for k = 33 four passes give 1.
    for (uint32_t top = 4; k > top; top *= 2)
    {
        lines /= 2;
    }
    return lines;
}

// The arrays must hold tetragons + 1 corners, since neighbours share one. Null arrays give -1
// without a message, and no tetragons give 0.
int32_t gdc_check_row_displacement(const int32_t *x_top, const int32_t *y_top, const int32_t *x_bottom,
                                   const int32_t *y_bottom, uint32_t tetragons, const gdc_block_config &config)
{
    if (x_top == nullptr || y_top == nullptr || x_bottom == nullptr || y_bottom == nullptr)
    {
        return -1;
    }
    const int64_t limit = config.displacement_limit;
    const uint32_t hp = std::min(config.block_height_power, 62u), wp = std::min(config.block_width_power, 62u);
    for (uint32_t c = 0; c < tetragons; ++c)
    {
        // m1 and m3 are the x and y change down the side edges per output line, m2 and m4 the
        // change along the top and bottom edges per output pixel; the larger of the two edges
        // counts. Across 64 pixels a change of 65536 gives 1024 and passes a limit of 1024, while
        // 65600 gives 1025 and fails. Widening first keeps the differences from overflowing.
        const int64_t m1 =
            std::max(abs64(int64_t{x_top[c]} - x_bottom[c]), abs64(int64_t{x_top[c + 1]} - x_bottom[c + 1])) >> hp;
        const int64_t m2 =
            std::max(abs64(int64_t{x_top[c]} - x_top[c + 1]), abs64(int64_t{x_bottom[c]} - x_bottom[c + 1])) >> wp;
        const int64_t m3 =
            std::max(abs64(int64_t{y_top[c]} - y_bottom[c]), abs64(int64_t{y_top[c + 1]} - y_bottom[c + 1])) >> hp;
        const int64_t m4 =
            std::max(abs64(int64_t{y_top[c]} - y_top[c + 1]), abs64(int64_t{y_bottom[c]} - y_bottom[c + 1])) >> wp;
        bool rejected = false;
        switch (config.check_mode)
        {
        case 1:
            rejected = m4 > limit || m2 > limit;
            break;
        case 2:
            rejected = m3 > limit || m1 > limit;
            break;
        // Both directions add up here: 600 and 500 pass a limit of 1024 singly, but their sum does
        // not.
        case 3:
            rejected = m4 + m3 > limit || m2 + m1 > limit;
            break;
        default:
            break;
        }
        if (rejected)
        {
            ka_log_write(0, "REZIR: ERROR: Coordinates not allowed with selected performance point! \n");
            return -1;
        }
    }
    return 0;
}

bool gdc_woi_lines_exceeded(const gdc_tetragon &t, const gdc_block_config &c, uint32_t lines, int32_t oy)
{
    // Straight edges are farthest apart at an end of the block, so the corners settle the easy
    // cases. Rounding down can add one line in between, which the strict comparison allows for.
    const int64_t spread = std::max(abs64((t.y0 >> 8) - (t.y1 >> 8)), abs64((t.y2 >> 8) - (t.y3 >> 8)));
    if (c.vertical_overhead + 1 + spread < lines)
    {
        return false;
    }
    const int64_t hb = c.block_height, step = std::max<uint32_t>(c.row_step, 1);
    const int64_t want = lines;
    int64_t stopped = hb;
    // The distance between two straight edges peaks at the ends, so the scan runs inwards from the
    // top until two lines are spare, then from the bottom. For 16 lines, a need of 14 stops it, 15
    // and 16 go on, and 17 fails.
    for (int64_t row = 0; row < hb; row += step)
    {
        const int64_t need = lines_needed(t, c, row, oy);
        if (need < want - 1)
        {
            stopped = row;
            break;
        }
        if (need > want)
        {
            return true;
        }
    }
    // If the first scan never stopped, stopped equals the block height and this loop does not run.
    for (int64_t row = hb - step; row > stopped; row -= step)
    {
        const int64_t need = lines_needed(t, c, row, oy);
        if (need < want - 1)
        {
            return false;
        }
        if (need > want)
        {
            return true;
        }
    }
    return false;
}

int32_t gdc_check_rel_tetragon_coords(gdc_tetragon *tetragon, const gdc_block_config &config)
{
    if (tetragon == nullptr)
    {
        return 1;
    }
    gdc_tetragon &t = *tetragon;
    // Clearing the low byte rounds down to a whole pixel, for negative origins too.
    const int32_t ox = t.origin_x & ~0xFF, oy = t.origin_y & ~0xFF;
    if (config.woi_mode == 0)
    {
        const int64_t right = (static_cast<int64_t>(std::max(t.x1, t.x3)) - ox) >> 8;
        // Rounds the width up to 64-pixel columns: right = 100 with support 4 gives 167 >> 6 = 2,
        // so 32 lines. The range test must come before the unsigned cast.
        const int64_t k = (static_cast<int64_t>(config.support) + 63 + right) >> 6;
        const uint32_t lines = k < 0 || k > 128 ? kDoesNotFit : gdc_woi_lines(static_cast<uint32_t>(k));
        if (lines == kDoesNotFit)
        {
            ka_log_write(0, "REZIR: ERROR: Specified coordinates does not fit in WOI! \n");
            return 1;
        }
        if (!gdc_woi_lines_exceeded(t, config, lines, oy))
        {
            return 0;
        }
        // Each pass moves the lower bottom corner up and the higher top corner down by one pixel,
        // bringing the edges closer: y0 = 0 and y1 = 1280 become 256 and 1280. Only y changes, so
        // lines stays valid. The corners stay moved even when the third pass fails.
        for (int shrink = 0; shrink < 3; ++shrink)
        {
            (t.y3 > t.y2 ? t.y3 : t.y2) -= 256;
            (t.y1 > t.y0 ? t.y0 : t.y1) += 256;
            if (!gdc_woi_lines_exceeded(t, config, lines, oy))
            {
                return 0;
            }
        }
        ka_log_write(0, "REZIR: ERROR: Not enough vectors in WOI to process current tetragon input column! \n");
        return 1;
    }

    // Variable window: as tall as the tetragon's span, rounded up to a power of two, over 4096 pixels.
    const int64_t span =
        std::max((static_cast<int64_t>(t.y2) - oy) >> 8, (static_cast<int64_t>(t.y3) - oy) >> 8) + config.support;
    // A span of 24 lines gives height 32 and width 128; below 2 lines the window is one line of
    // 4096 pixels.
    int64_t height = 1, width = 4096;
    if (span >= 2)
    {
        height = 2;
        while (height < span)
        {
            height *= 2;
        }
        if (height > 64)
        {
            ka_log_write(0, "REZIR: ERROR: Specified coordinates does not fit in WOI! \n");
            return 1;
        }
        width = 4096 / height;
        if (height == 64 && std::max(t.x1 >> 8, t.x3 >> 8) + static_cast<int64_t>(config.support) > 64)
        {
            ka_log_write(0, "REZIR: ERROR: WOI configured to %dX%d, not enough space for sliding to the right! \n",
                         static_cast<int>(width), static_cast<int>(height));
            return 1;
        }
    }
    // The column analogue of the line test at the first and the last two column steps of the block.
    const int64_t wb = config.block_width, step = std::max<uint32_t>(config.column_step, 1);
    const uint32_t s = std::min(config.block_width_power, 40u) + 8;
    // For 64 columns in steps of 1 these are 0, 62 and 63. Narrow blocks can make the middle one
    // negative, and it is skipped.
    const int64_t columns[3] = {0, wb - 2 * step, wb - step};
    for (const int64_t col : columns)
    {
        if (col < 0)
        {
            continue;
        }
        const int64_t top = (static_cast<int64_t>(t.x1) - t.x0) * col + (static_cast<int64_t>(t.x0) - ox) * wb;
        const int64_t bottom = (static_cast<int64_t>(t.x3) - t.x2) * col + (static_cast<int64_t>(t.x2) - ox) * wb;
        const int64_t need = config.vertical_overhead + abs64((top >> s) - (bottom >> s)) + 1;
        // Below 64 lines, 32 pixels of the width are held back: a 128-pixel window accepts a need
        // of up to 96. At 64 lines the full 64 pixels count.
        if ((height < 64 && need > width - 32) || (height == 64 && need > width))
        {
            ka_log_write(0, "REZIR: ERROR: Not enough vectors in WOI to process current tetragon input column! \n");
            return 1;
        }
    }
    return 0;
}

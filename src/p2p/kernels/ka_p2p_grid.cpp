// Fragment-grid calculator. The positions are 16-bit signed values as the firmware holds them; every quotient
// by a zero cell size or alignment is taken as 0 so that a bad grid never divides by zero.
#include "p2p/kernels/ka_p2p_grid.h"

#include <cstring>

namespace
{

// Keeps the low 16 bits and reads them as signed, so an out-of-range value wraps instead of
// saturating: 40000 becomes -25536.
int16_t s16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

// Truncating quotient (toward zero).
int32_t div_trunc(int32_t n, int32_t d)
{
    return d == 0 ? 0 : n / d;
}

// Rounds toward negative infinity: -5 / 4 truncates to -1 with a remainder and differing signs, so
// the result is -2.
int32_t div_floor(int32_t n, int32_t d)
{
    if (d == 0)
        return 0;
    int32_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

// Rounds toward positive infinity: 5 / 4 truncates to 1 and goes up to 2, while -5 / 4 stays at
// -1, which truncation has already rounded up.
int32_t div_ceil(int32_t n, int32_t d)
{
    if (d == 0)
        return 0;
    int32_t q = n / d;
    if ((n % d != 0) && ((n < 0) == (d < 0)))
        ++q;
    return q;
}

// Half-open cell bounds in signed form, since they may be negative or crossed until the calculator
// turns them into counts.
struct grid_part
{
    int16_t first_column;
    int16_t last_column; // exclusive
    int16_t first_row;
    int16_t last_row; // exclusive
};

// Drops the cells an earlier fragment of the frame already owns. Only whole column ranges are cut, at either
// end; rows are never cut.
void remove_overlap(grid_part &part, const ka_p2p_grid_rect &earlier)
{
    const int16_t p_first_column = static_cast<int16_t>(earlier.first_column);
    const int16_t p_first_row = static_cast<int16_t>(earlier.first_row);
    const int16_t p_last_column = s16(p_first_column + static_cast<int16_t>(earlier.width));
    const int16_t p_last_row = s16(p_first_row + static_cast<int16_t>(earlier.height));
    // With exclusive ends, parts that merely share an edge do not overlap and nothing is cut.
    if (!(p_last_column > part.first_column && p_first_column < part.last_column && p_last_row > part.first_row &&
          p_first_row < part.last_row))
        return;
    // For a part of columns 4 to 10, an earlier 7 to 12 leaves 4 to 7, an earlier 2 to 6 leaves 6
    // to 10, and an earlier 2 to 12 leaves it empty at 4 to 4.
    if (p_first_column > part.first_column)
    {
        if (p_last_column >= part.last_column)
            part.last_column = p_first_column;
    }
    else if (p_last_column <= part.last_column)
        part.first_column = p_last_column;
    else
        part.last_column = part.first_column;
}

} // namespace

// Bounds are built in a local part and the outputs, each optional, are filled only after the range
// check. With rects in whole-cell mode, fragments must be calculated in ascending index order,
// because entries below index are read as finished results.
ka_err ka_p2p_grid_calculate(uint32_t mode, const ka_p2p_fragment_desc *fragment, const ka_p2p_grid_config *grid,
                             int16_t alignment, uint32_t limit, ka_p2p_frame_grid_desc *frame_grid,
                             ka_p2p_grid_rect *rects, uint32_t index, ka_p2p_grid_summary *summary)
{
    if (fragment == nullptr || grid == nullptr)
        return ka_err_argument;
    const int32_t bw = grid->cell_width;
    const int32_t bh = grid->cell_height;
    const int32_t a = alignment;
    const int16_t grid_width = static_cast<int16_t>(grid->grid_width);
    const int16_t grid_height = static_cast<int16_t>(grid->grid_height);

    // From here on positions are relative to the grid's origin, so a fragment starting left of or
    // above it has negative ones.
    const int16_t x0 = s16(fragment->x - grid->x_origin);
    const int16_t y0 = s16(fragment->y - grid->y_origin);
    const int16_t x1 = s16(x0 + fragment->width);
    const int16_t y1 = s16(y0 + fragment->height);

    grid_part part{};
    if (mode == KA_P2P_GRID_TOUCHED || mode == KA_P2P_GRID_POINTS)
    {
        // Columns needed to reach the fragment's right edge, rounded up: x1 = 100 with 32-pixel
        // cells gives 131 / 32 = 4.
        const int32_t ceil_x1 = div_trunc(x1 - 1 + bw, bw);
        part.first_column = s16(div_trunc(div_trunc(x0, bw), a) * a);
        part.first_row = s16(div_trunc(y0, bh));
        if (mode == KA_P2P_GRID_TOUCHED)
        {
            part.last_column = s16(div_trunc(ceil_x1 - 1 + a, a) * a);
            part.last_row = s16(div_trunc(y1 - 1 + bh, bh));
        }
        else
        {
            // Goes to the next multiple of the alignment beyond ceil_x1, as n cells have n + 1
            // grid points: 4 becomes 5 at alignment 1 and 8 at alignment 4.
            part.last_column = s16(div_trunc(ceil_x1 + a, a) * a);
            part.last_row = s16(div_trunc(y1 - 1 + bh, bh) + 1);
        }
    }
    else
    {
        // Starts round up and ends round down, so partly covered cells drop out. With 32-pixel
        // cells and alignment 2, x from 70 to 200 gives columns 4 to 6.
        int32_t first_column = a * div_ceil(div_ceil(x0, bw), a);
        int32_t last_column = a * div_floor(div_floor(x1, bw), a);
        int32_t first_row = div_ceil(y0, bh);
        int32_t last_row = div_floor(y1, bh);
        part.first_column = first_column < 0 ? int16_t{0} : s16(first_column);
        part.last_column = s16(last_column) >= grid_width ? grid_width : s16(last_column);
        part.first_row = first_row < 0 ? int16_t{0} : s16(first_row);
        part.last_row = s16(last_row) >= grid_height ? grid_height : s16(last_row);
        if (rects != nullptr)
            for (uint32_t p = 0; p < index; ++p)
                remove_overlap(part, rects[p]);
    }

    // Only the touched and points modes can fail here: the other branch clamps its ends to the
    // grid, and overlap cuts only narrow them.
    if (part.last_column > grid_width || part.last_row > grid_height)
        return ka_err_not_found;

    // A fragment that ends left of or above the grid leaves its bounds crossed: that is an empty part, never a
    // negative count.
    const int32_t width = part.last_column > part.first_column ? part.last_column - part.first_column : 0;
    const int32_t height = part.last_row > part.first_row ? part.last_row - part.first_row : 0;

    // A limit of 1024 and a width of 48 give 21 rows per set, so 50 rows need 3 sets. An empty
    // width skips the division, and zero lines per set gives zero sets.
    uint16_t lines_per_set = grid->lines_per_set;
    if (lines_per_set == 0 && width != 0)
        lines_per_set = static_cast<uint16_t>(limit / static_cast<uint32_t>(width));
    const uint16_t set_count =
        lines_per_set == 0 ? uint16_t{0} : static_cast<uint16_t>((height + lines_per_set - 1) / lines_per_set);
    // Negative when the first cell begins before the fragment: column 2 of 32-pixel cells against
    // x0 = 70 gives -6, stored as 65530.
    const uint16_t x_phase = static_cast<uint16_t>(bw * part.first_column - x0);
    const uint16_t y_phase = static_cast<uint16_t>(bh * part.first_row - y0);

    // Stored after the overlap cut, so later fragments see only the cells this one kept.
    if (rects != nullptr)
        rects[index] = {static_cast<uint16_t>(part.first_column), static_cast<uint16_t>(part.first_row),
                        static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    if (frame_grid != nullptr)
        *frame_grid = {static_cast<uint16_t>(width),
                       lines_per_set,
                       1,
                       set_count,
                       grid->cell_width,
                       grid->cell_height,
                       x_phase,
                       y_phase,
                       fragment->width,
                       fragment->height};
    if (summary != nullptr)
        *summary = {static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height),
                    grid->cell_width,
                    grid->cell_height,
                    lines_per_set,
                    x_phase,
                    y_phase};
    return ka_err_none;
}

// The destination must have room for 8 bytes; memcpy lets it have any alignment.
ka_err ka_p2p_copy_u16_pair(ka_p2p_handle *, ka_p2p_kernel_id, uint32_t, uint32_t, const ka_p2p_fragment_desc *fragment,
                            uint32_t, void *destination)
{
    if (fragment == nullptr || destination == nullptr)
        return ka_err_argument;
    const uint32_t words[2] = {fragment->width, fragment->height};
    std::memcpy(destination, words, sizeof(words));
    return ka_err_none;
}

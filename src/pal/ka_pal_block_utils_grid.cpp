// Statistics grid utilities: grid sizes and placement, the AE and filter-response helpers and the colour-filter
// description helpers.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "imath/ka_ulo_color_order.h"
#include "imath/ka_ulo_grid.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_run_info.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ka_pal_block_utils
{
namespace
{

// Works out how many cells of which power-of-two block size cover a frame axis, places the
// resulting grid in the frame and fills the settings that go with it. Sizing comes first: the
// searches step the block by single pixels but report only its log2, rounded down, and placement
// shifts the cell count by that log2 to get the covered pixels. Other helpers read a colour-filter
// record to choose a sensor mode, which drives the start alignment and the channel map. Nothing is
// kept between calls; results go through pointers that must be valid unless a function tests them.
uint32_t log2_of_block(int32_t block, uint32_t min_log2, uint32_t max_log2)
{
    min_log2 = std::min(min_log2, 30u);
    max_log2 = std::min(max_log2, 30u);
    const int64_t b = std::max<int64_t>(block, int64_t{1} << min_log2);
    if (b >= (int64_t{1} << max_log2))
    {
        return max_log2;
    }
    uint32_t log2 = 0;
    while ((int64_t{2} << log2) <= b)
    {
        ++log2;
    }
    return log2;
}

// Rounds the cell count down to a multiple of 2^align_log2: 13 cells with align_log2 2 become 12.
// The block must not be zero, which the callers ensure by stopping their search at 1.
int32_t aligned_count(int32_t size, int32_t block, uint32_t align_log2)
{
    return static_cast<int32_t>(static_cast<uint32_t>(size / block) >> align_log2 << align_log2);
}

// Each result is a power of two, as the mask in align_up requires.
int32_t alignment_of(int32_t sensor_mode)
{
    return sensor_mode == 1 ? 2 : sensor_mode == 2 ? 4 : 1;
}

// Rounds up by adding alignment - 1 and clearing the low bits: 5 with alignment 4 becomes 8, and 8
// stays 8.
int32_t align_up(int32_t v, int32_t alignment)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v - 1 + alignment) & ~static_cast<uint32_t>(alignment - 1));
}

// Centres the grid on both axes, but never starts before the given minimum, and rounds the start
// up to the sensor alignment. A frame 4000 wide with 60 blocks of 64 pixels leaves 160 uncovered,
// so x runs from 80 to 3919. The outputs of an axis are written before its range test, so they
// hold values even when false is returned; after a failure in x the y outputs stay untouched.
bool place(const char *name, const ka_isp_vyr_run_kernels *run_kernel, int32_t min_x_start, int32_t min_y_start,
           int32_t grid_width, uint32_t log2_block_width, int32_t grid_height, uint32_t log2_block_height,
           uint32_t *x_start, uint32_t *x_end, uint32_t *y_start, uint32_t *y_end, int32_t sensor_mode,
           uint8_t width_halved, int32_t frame_width)
{
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
    {
        return false;
    }
    if (width_halved != 0)
    {
        // Only the width is halved; the height below is taken from the resolution history as it
        // is.
        frame_width /= 2;
    }
    const int32_t frame_height = run_kernel->resolution_history->output_height;
    const int32_t alignment = alignment_of(sensor_mode);
    const int32_t covered_x = static_cast<int32_t>(static_cast<uint32_t>(grid_width) << log2_block_width);
    const int32_t uncovered_x = frame_width - covered_x;
    // A grid wider than the frame makes uncovered_x negative, and the maximum then falls back to
    // min_x_start. Alignment comes last because it can push the start further right, which the
    // test on xe has to see.
    const int32_t xs = align_up(std::max(uncovered_x / 2, min_x_start), alignment);
    const int32_t xe = xs + covered_x - 1;
    *x_start = static_cast<uint32_t>(xs);
    *x_end = static_cast<uint32_t>(xe);
    if (xe > frame_width)
    {
        ka_log_write(0,
                     "REZIR: ERROR: %s: ERROR: a_x_end=%d > input_frame_width=%d (a_x_start=%d, a_grid_width=%d, "
                     "a_block_width=%d)",
                     name, xe, frame_width, xs, grid_width, static_cast<int>(log2_block_width));
        ka_log_write(0,
                     "REZIR: ERROR: %s: ERROR: a_x_start=%d (min_x_start=%d, uncovered_x_pixels=%d, alignment=%d, "
                     "sensor_mode=%d, width_halved=%d)",
                     name, xs, min_x_start, uncovered_x, alignment, sensor_mode, width_halved);
        return false;
    }
    const int32_t covered_y = static_cast<int32_t>(static_cast<uint32_t>(grid_height) << log2_block_height);
    const int32_t uncovered_y = frame_height - covered_y;
    const int32_t ys = align_up(std::max(uncovered_y / 2, min_y_start), alignment);
    const int32_t ye = ys + covered_y - 1;
    *y_start = static_cast<uint32_t>(ys);
    *y_end = static_cast<uint32_t>(ye);
    if (ye > frame_height)
    {
        ka_log_write(0,
                     "REZIR: ERROR: %s: ERROR: a_y_end=%d > input_frame_height=%d (a_y_start=%d, a_grid_height=%d, "
                     "a_block_height=%d)",
                     name, ye, frame_height, ys, grid_height, static_cast<int>(log2_block_height));
        ka_log_write(0,
                     "REZIR: ERROR: %s: ERROR: a_y_start=%d (min_y_start=%d, uncovered_y_pixels=%d, alignment=%d, "
                     "sensor_mode=%d)",
                     name, ys, min_y_start, uncovered_y, alignment, sensor_mode);
        return false;
    }
    return true;
}

// The null test makes a missing record reach the pattern check as null rather than as a pointer to
// a view.
bool pattern_mixed(const ka_cmc_color_filter_record *cfa)
{
    const ka_ulo_cfa_record view = ka_cmc_cfa_view(cfa);
    return ka_ulo_cfa_pattern_is_mixed(cfa == nullptr ? nullptr : &view);
}

} // namespace

// Tries each block size and keeps the one whose clamped cell count covers the most pixels without
// exceeding size. For size 1000 and 16 to 64 cells, log2 4 gives 62 cells covering 992 pixels and
// log2 5 gives 31 cells covering the same, so 4 is returned. If nothing fits, the result is
// min_log2.
uint32_t find_best_block_log2(uint32_t size, uint32_t max_log2, uint32_t min_log2, uint32_t max_cells,
                              uint32_t min_cells)
{
    uint32_t best = min_log2, best_cover = 0;
    for (uint32_t k = min_log2; k <= max_log2 && k < 32; ++k)
    {
        const uint32_t c = std::clamp(size >> k, min_cells, std::max(min_cells, max_cells));
        const uint64_t cover = uint64_t{c} << k;
        // The cover exceeds size only when the count was raised to min_cells. Larger blocks would
        // then overshoot even more, so the search can stop.
        if (cover > size)
        {
            break;
        }
        // The strict comparison lets the smaller block, and so the finer grid, win a tie.
        if (cover > best_cover)
        {
            best = k;
            best_cover = static_cast<uint32_t>(cover);
        }
    }
    return best;
}

// Starts from the block with the best cover and then adjusts it pixel by pixel until the count
// lies within the cell limits. For size 2200, 48 to 64 cells and log2 3 to 8, the start is 32 with
// 68 cells; the block grows to 34, giving 64 cells, and is reported as log2 5.
void calc_grid_and_block_size(int32_t size, int32_t min_cells, int32_t max_cells, uint32_t min_log2, uint32_t max_log2,
                              uint32_t *cells, uint32_t *log2_block)
{
    // Blocks are at most 2^30 pixels, which keeps every shift below in range.
    min_log2 = std::min(min_log2, 30u);
    max_log2 = std::min(max_log2, 30u);
    // At or beyond the largest possible grid both results saturate. The products are formed in 64
    // bits because the shift could overflow an int.
    if (int64_t{size} >= (int64_t{max_cells} << max_log2))
    {
        *cells = static_cast<uint32_t>(max_cells);
        *log2_block = max_log2;
        return;
    }
    // Below the smallest possible grid the minimum is reported although it covers more than size;
    // placement later has to cope with that.
    if (int64_t{size} < (int64_t{min_cells} << min_log2))
    {
        *cells = static_cast<uint32_t>(min_cells);
        *log2_block = min_log2;
        return;
    }
    const uint32_t best = find_best_block_log2(static_cast<uint32_t>(size), max_log2, min_log2,
                                               static_cast<uint32_t>(max_cells), static_cast<uint32_t>(min_cells));
    int32_t block = std::clamp(1 << best, 1 << min_log2, 1 << max_log2);
    int32_t count = size / block;
    // The block > 1 condition ends the search before the decrement could produce a division by
    // zero.
    while (count < min_cells && block > 1)
    {
        count = size / --block;
    }
    while (count > max_cells)
    {
        const int32_t next = size / (block + 1);
        // One pixel more can jump from above max_cells to below min_cells. The block then stays as
        // it is and the count is cut to the maximum.
        if (next < min_cells)
        {
            count = max_cells;
            break;
        }
        ++block;
        count = next;
    }
    *cells = static_cast<uint32_t>(count);
    *log2_block = log2_of_block(block, min_log2, max_log2);
}

// Same pixel-wise search as calc_grid_and_block_size, but it starts from a hinted block size
// instead of the best cover and counts cells in multiples of 2^align_log2. It has no early exits,
// so a very small size can end at block 1 with fewer than min_cells.
void calc_aligned_grid_and_block_size(int32_t size, int32_t min_cells, int32_t max_cells, uint32_t min_log2,
                                      uint32_t max_log2, uint32_t hint_log2, uint32_t *cells, uint32_t *log2_block,
                                      uint32_t align_log2)
{
    const int64_t top = int64_t{1} << std::min(max_log2, 30u);
    // The hint is raised to the minimum block first and capped last, so the maximum wins if the
    // limits cross.
    int32_t block = static_cast<int32_t>(
        std::min(top, std::max(int64_t{1} << std::min(hint_log2, 30u), int64_t{1} << std::min(min_log2, 30u))));
    int32_t count = aligned_count(size, block, align_log2);
    while (count < min_cells && block > 1)
    {
        count = aligned_count(size, --block, align_log2);
    }
    while (count > max_cells)
    {
        const int32_t next = aligned_count(size, block + 1, align_log2);
        if (next < min_cells)
        {
            count = max_cells;
            break;
        }
        ++block;
        count = next;
    }
    *cells = static_cast<uint32_t>(count);
    *log2_block = log2_of_block(block, min_log2, max_log2);
}

// Log2 of a / b, truncated towards zero and limited to the given range. 3000 over 64 is 46.9,
// whose log2 of 5.55 becomes 5. Both arguments are reinterpreted as signed, so a ratio that turns
// out negative yields NaN and takes the lower bound, as does 0 / 0.
int32_t calc_log2_ratio_clamped(uint32_t a, uint32_t b, int32_t upper, int32_t lower)
{
    const float r =
        std::log(static_cast<float>(static_cast<int32_t>(a)) / static_cast<float>(static_cast<int32_t>(b))) *
        1.4426951f;
    // The lower bound applies first, so an upper bound below the lower one wins.
    if (std::isnan(r))
    {
        return std::min(lower, upper);
    }
    const float whole = std::trunc(r);
    // The bounds are compared as floats before the cast, because a zero a or b gives an infinity
    // that no integer can hold.
    if (whole <= static_cast<float>(lower))
    {
        return std::min(lower, upper);
    }
    return whole >= static_cast<float>(upper) ? upper : static_cast<int32_t>(whole);
}

// Takes the frame width from the caller, whereas calculate_statistics_x_y_start_end_params uses
// the output width of the resolution history. Both share the placement rules and differ otherwise
// only in the name logged.
bool ae_statistics_2_calculate_statistics_x_y_start_end_params(
    const ka_isp_vyr_run_kernels *run_kernel, int32_t min_x_start, int32_t min_y_start, int32_t grid_width,
    uint32_t log2_block_width, int32_t grid_height, uint32_t log2_block_height, uint32_t *x_start, uint32_t *x_end,
    uint32_t *y_start, uint32_t *y_end, int32_t sensor_mode, uint8_t width_halved, int32_t input_frame_width)
{
    return place("ka_pal_block_utils::ae_statistics_2_calculate_statistics_x_y_start_end_params", run_kernel,
                 min_x_start, min_y_start, grid_width, log2_block_width, grid_height, log2_block_height, x_start, x_end,
                 y_start, y_end, sensor_mode, width_halved, input_frame_width);
}

bool calculate_statistics_x_y_start_end_params(const ka_isp_vyr_run_kernels *run_kernel, int32_t min_x_start,
                                               int32_t min_y_start, int32_t grid_width, uint32_t log2_block_width,
                                               int32_t grid_height, uint32_t log2_block_height, uint32_t *x_start,
                                               uint32_t *x_end, uint32_t *y_start, uint32_t *y_end, int32_t sensor_mode,
                                               uint8_t width_halved)
{
    // Repeats the test made in place because the history is already dereferenced here to supply
    // the frame width.
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
    {
        return false;
    }
    return place("ka_pal_block_utils::calculate_statistics_x_y_start_end_params", run_kernel, min_x_start, min_y_start,
                 grid_width, log2_block_width, grid_height, log2_block_height, x_start, x_end, y_start, y_end,
                 sensor_mode, width_halved, run_kernel->resolution_history->output_width);
}

// The quad flags are only ever set to 1, never cleared, so the caller must initialise them before
// the call.
void ae_statistics_2_get_sensor_mode(const ka_cmc_color_filter_record *cfa, uint32_t *sensor_mode, uint8_t *quad_a,
                                     uint8_t *quad_b)
{
    if (!pattern_mixed(cfa))
    {
        *sensor_mode = 1;
        return;
    }
    *sensor_mode = 2;
    if (ka_ulo_is_format_128_to_131(cfa->color_order))
    {
        *quad_a = 1;
        *quad_b = 1;
    }
}

// Compares just the first eight pattern entries with the first one. A set quad_a or a missing
// record counts as not mixed.
bool ae_statistics_2_pattern_rows_mixed(const ka_cmc_color_filter_record *cfa, uint8_t quad_a)
{
    if (quad_a != 0 || cfa == nullptr)
    {
        return false;
    }
    const uint8_t *p = cfa->pattern;
    return std::any_of(p + 1, p + 8, [&](uint8_t v) { return v != p[0]; });
}

void ae_statistics_2_calc_frame_size(int32_t width, uint32_t height, uint32_t width_reduction,
                                     uint32_t height_reduction, uint8_t width_halved, uint32_t *frame_width,
                                     uint32_t *frame_height)
{
    *frame_width = static_cast<uint32_t>(width) - width_reduction;
    *frame_height = height - height_reduction;
    // Halving comes before the reduction: width 4000 with a reduction of 16 gives 1984, not 1992.
    // The caller must keep reductions within the size, since the unsigned subtraction would wrap.
    if (width_halved == 1)
    {
        *frame_width = static_cast<uint32_t>(width >> 1) - width_reduction;
    }
}

// Starts with channels 0 to 3 repeated over a 4x4 cell and, in sensor mode 2, moves half of the
// positions to channels 4 to 7. Which half depends on the pattern and the quad flags.
void ae_statistics_2_set_channel_map(const ka_cmc_color_filter_record *cfa, int32_t sensor_mode, uint8_t quad_a,
                                     uint8_t quad_b, uint32_t map[16])
{
    static constexpr uint32_t base[16] = {0, 2, 0, 2, 1, 3, 1, 3, 0, 2, 0, 2, 1, 3, 1, 3};
    std::copy(base, base + 16, map);
    if (sensor_mode != 2)
    {
        return;
    }
    // Replaces two neighbouring entries by their counterparts four channels higher: 0 and 2 become
    // 4 and 6 in even rows, 1 and 3 become 5 and 7 in odd rows.
    const auto set_pair = [&](int row, int column) {
        map[row * 4 + column] = row % 2 == 0 ? 4 : 5;
        map[row * 4 + column + 1] = row % 2 == 0 ? 6 : 7;
    };
    // With mixed leading entries the right half of every row switches, so the first row reads 0,
    // 2, 4, 6.
    if (quad_a == 0 && ae_statistics_2_pattern_rows_mixed(cfa, 0))
    {
        for (int row = 0; row < 4; ++row)
        {
            set_pair(row, 2);
        }
        return;
    }
    set_pair(2, 0);
    set_pair(3, 0);
    // With quad_b the right pairs switch in the upper rows, giving a checkerboard of 2x2 groups:
    // row 0 is 0, 2, 4, 6 and row 2 is 4, 6, 0, 2. Otherwise the two lower rows switch completely.
    const int rows = quad_b != 0 ? 0 : 2;
    set_pair(rows, 2);
    set_pair(rows + 1, 2);
}

void ae_statistics_2_set_channel_values(uint32_t values[8], uint32_t value, uint8_t quad_b)
{
    // All eight entries start at 7; with quad_b the upper four, matching channels 4 to 7, take the
    // given value.
    std::fill(values, values + 8, 7u);
    if (quad_b != 0)
    {
        std::fill(values + 4, values + 8, value);
    }
}

// Resizes the weights if the output shape differs, limits them and deals them out over eight
// arrays. A missing grid, a cell count outside the limits or a failed resize leads to uniform
// weights of 1 instead. Null output arrays are skipped in both cases.
void set_ae_weight_grid(const ka_pal_ae_weight_grid *grid, int32_t min_cells, int32_t max_cells, uint32_t out_width,
                        int32_t out_height, int32_t min_weight, int32_t max_weight, uint32_t *out[8])
{
    // Also the size of the local resize buffer, so the out_cells test protects that buffer as well
    // as the outputs.
    constexpr uint32_t capacity = 768;
    const uint64_t out_cells = uint64_t{out_width} * static_cast<uint64_t>(std::max(out_height, 0));
    const int64_t in_cells = grid == nullptr ? 0 : int64_t{grid->width} * grid->height;
    uint8_t resized[capacity];
    const uint8_t *weights = nullptr;
    // The output is eight arrays of 96, so a grid of more cells than that has nowhere to go.
    if (grid != nullptr && grid->weights != nullptr && in_cells >= min_cells && in_cells <= max_cells &&
        out_cells <= capacity)
    {
        weights = grid->weights;
        if (out_width != grid->width || static_cast<uint32_t>(out_height) != grid->height)
        {
            weights = ka_ulo_resize_grid_u8(grid->weights, grid->width, grid->height, resized,
                                            static_cast<int32_t>(out_width), out_height) == 0
                          ? resized
                          : nullptr;
        }
    }
    if (weights == nullptr)
    {
        for (int a = 0; a < 8; ++a)
        {
            if (out[a] != nullptr)
            {
                // Fills whole arrays of 96, whereas the normal path writes only out_cells entries
                // and leaves the remainder as it was. The value 1 is not passed through the weight
                // limits.
                std::fill(out[a], out[a] + 96, 1u);
            }
        }
        return;
    }
    for (uint32_t i = 0; i < out_cells; ++i)
    {
        if (out[i % 8] != nullptr)
        {
            // Consecutive cells go to consecutive arrays: cell 19 lands in out[3][2].
            out[i % 8][i / 8] = static_cast<uint32_t>(std::clamp<int32_t>(weights[i], min_weight, max_weight));
        }
    }
}

// Adapter for a contiguous block of planes, accepting source grids of 256 to 768 cells and
// limiting the weights to 0 to 15.
void set_ae_weight_planes(const ka_pal_ae_weight_grid *grid, uint32_t out_width, int32_t out_height,
                          uint32_t planes[8][96])
{
    uint32_t *out[8];
    for (int p = 0; p < 8; ++p)
    {
        out[p] = planes[p];
    }
    set_ae_weight_grid(grid, 256, 768, out_width, out_height, 0, 15, out);
}

bool is_grid_size_valid(const ka_pal_ae_weight_grid *grid, uint32_t min_width, uint32_t max_width, uint32_t min_height,
                        uint32_t max_height)
{
    return grid != nullptr && grid->weights != nullptr && grid->width >= min_width && grid->width <= max_width &&
           grid->height >= min_height && grid->height <= max_height;
}

// The class limits are inclusive: 3264 is still class 0 and 4616 still class 1. Missing run
// information counts as width 0 and so gives class 0.
void get_frame_width_class(const ka_isp_vyr_run_kernels *run_kernel, uint32_t *width_class)
{
    const int32_t w = run_kernel != nullptr && run_kernel->resolution_history != nullptr
                          ? run_kernel->resolution_history->output_width
                          : 0;
    *width_class = w <= 3264 ? 0 : w <= 4616 ? 1 : 2;
}

void af_awb_fr_set_shifts(int32_t log2_block_width, int32_t log2_block_height, uint32_t shifts[7])
{
    static constexpr uint32_t large[7] = {8, 8, 5, 5, 8, 8, 8}, small[7] = {7, 7, 4, 4, 7, 7, 7};
    // The larger block side decides, so one side of 256 pixels or more is enough for the large
    // set, in which each shift is one higher.
    const uint32_t *chosen = std::max(log2_block_width, log2_block_height) > 7 ? large : small;
    std::copy(chosen, chosen + 7, shifts);
}

void af_awb_fr_set_defaults(uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d, uint32_t first[4], uint32_t second[4])
{
    *a = *b = 33;
    *c = *d = 1;
    std::fill(first, first + 4, 5u);
    std::fill(second, second + 4, 5u);
}

void af_awb_fr_set_default_values_8(uint32_t a[4], uint32_t b[4], uint32_t c[4], uint32_t d[4])
{
    for (uint32_t *p : {a, b, c, d})
    {
        std::fill(p, p + 4, 8u);
    }
}

void af_awb_fr_set_default_color_masks(uint32_t *a, uint32_t *b, uint32_t *c)
{
    *a = 0x0A0A;
    *b = 0xA0A0;
    *c = 0x5050;
}

void af_awb_fr_set_filter_defaults(uint32_t *coefficients[7], uint32_t *thresholds[7], uint32_t normalisation[7])
{
    static constexpr uint32_t wide[6] = {12, 19, 26, 33, 37, 254}, narrow[6] = {6, 1, 15, 35, 51, 192};
    for (int f = 0; f < 7; ++f)
    {
        const bool is_narrow = f == 1 || f == 3;
        const uint32_t *c = is_narrow ? narrow : wide;
        std::copy(c, c + 6, coefficients[f]);
        *thresholds[f] = is_narrow ? 510 : 1023;
        // The first five coefficients count twice and the sixth once, as in a symmetric 11-tap
        // filter with c[5] at its centre. The sums are 508 for the wide set and 408 for the narrow
        // one.
        const double sum = 2.0 * (c[0] + c[1] + c[2] + c[3] + c[4]) + c[5];
        // Adding 0.5 before the cast rounds log2 to the nearest integer: 8.99 and 8.67 both become
        // 9.
        const int64_t n = static_cast<int64_t>(std::log2(sum) + 0.5);
        normalisation[f] = static_cast<uint32_t>(std::clamp<int64_t>(n, 6, 14));
    }
}

void copy_value_to_four(const uint32_t *value, uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d)
{
    const uint32_t v = value != nullptr ? *value : 0;
    *a = *b = *c = *d = v;
}

// Unlike ae_statistics_2_get_sensor_mode, this returns mode 2 for any colour order from 128
// upwards, even when the pattern is not mixed. A missing record means mode 1.
void get_sensor_mode(const ka_cmc_color_filter_record *cfa, uint32_t *sensor_mode)
{
    *sensor_mode = cfa == nullptr || (cfa->color_order < 128 && !pattern_mixed(cfa)) ? 1 : 2;
}

void get_awb_pattern_flag(const ka_cmc_color_filter_record *cfa, uint32_t *flag)
{
    *flag = cfa != nullptr && (pattern_mixed(cfa) || (cfa->color_order >= 256 && cfa->color_order <= 263)) ? 1 : 0;
}

// Resets the colour order to 0 and clears the ids for quad formats, for unmixed orders 0 to 3 and,
// only when flag is 1, for unmixed orders 4 to 11 and 256 to 263. Other records are left as they
// are. The record must not be null.
void reset_color_order(ka_cmc_color_filter_record *cfa, uint8_t ids[16], uint8_t flag)
{
    const uint16_t code = cfa->color_order;
    const bool quad = ka_ulo_is_format_128_to_131(code);
    // Evaluated before color_order is overwritten, so the later pattern decision still refers to
    // the incoming record.
    const bool mixed = pattern_mixed(cfa);
    const bool four_by_four = (code >= 4 && code <= 11) || (code >= 256 && code <= 263);
    if (!quad && (mixed || (code > 3 && (flag != 1 || !four_by_four))))
    {
        return;
    }
    cfa->color_order = 0;
    std::memset(ids, 0, 16);
    if (quad && mixed)
    {
        std::memset(cfa->pattern, 0, sizeof(cfa->pattern));
    }
}

// Shifts a 4x4 pattern to the phase of a crop origin, wrapping every four pixels. With x_offset 1
// and y_offset 2 the first entry comes from old[9]. The result is always 0.
int32_t remap_cmc_pattern_to_crop(uint32_t table[16], uint16_t x_offset, uint8_t y_offset)
{
    uint32_t old[16];
    // The copy is needed because the table is rewritten in place and later entries read positions
    // already replaced.
    std::copy(table, table + 16, old);
    for (uint32_t r = 0; r < 4; ++r)
    {
        for (uint32_t c = 0; c < 4; ++c)
        {
            table[r * 4 + c] = old[((y_offset + r) & 3) * 4 + ((x_offset + c) & 3)];
        }
    }
    return 0;
}

// Moves each row left by one with wrap-around, the same result as remap_cmc_pattern_to_crop with
// offsets 1 and 0.
void rotate_table4x4_columns(uint32_t table[16])
{
    for (int r = 0; r < 4; ++r)
    {
        std::rotate(table + 4 * r, table + 4 * r + 1, table + 4 * r + 4);
    }
}

// Moves the rows up by one, the first becoming the last; this equals a crop offset of one row.
void rotate_table4x4_rows(uint32_t table[16])
{
    std::rotate(table, table + 4, table + 16);
}

// Sizes one axis with 16 to max_cells cells and blocks of 8 to 256 pixels. For size 3000, ratio 64
// and max_cells 64, the hint is 5; the block grows from 32 to 47, giving 63 cells, and is reported
// as log2 5.
void calc_statistics_axis(int32_t size, int32_t large_size, uint32_t ratio, int32_t max_cells, uint32_t *cells,
                          uint32_t *log2_block)
{
    if (size >= large_size)
    {
        *cells = static_cast<uint32_t>(max_cells);
        *log2_block = 8;
        return;
    }
    // Sixteen blocks of 8 pixels span exactly 128, so anything smaller takes this minimum grid
    // without a search.
    if (size < 128)
    {
        *cells = 16;
        *log2_block = 3;
        return;
    }
    const int32_t hint = calc_log2_ratio_clamped(static_cast<uint32_t>(size), ratio, 8, 3);
    calc_aligned_grid_and_block_size(size, 16, max_cells, 3, 8, static_cast<uint32_t>(hint), cells, log2_block, 0);
}

// Works in 64 bits so that crops larger than the size give 0 instead of wrapping: 100 less 60 on
// both sides is -20 and becomes 0.
uint32_t cropped_size(int32_t size, int32_t before, int32_t after)
{
    const int64_t left = static_cast<int64_t>(size) - after - before;
    return static_cast<uint32_t>(std::clamp<int64_t>(left, 0, std::numeric_limits<uint32_t>::max()));
}

// Output size divided by the input left after cropping, per axis, then the mean of both. An input
// 4000 wide with 100 cropped on each side and an output of 1900 gives 0.5. The run kernel and its
// history must be present, and the crop must leave some input.
void calc_scale_factors(const ka_isp_vyr_run_kernels *run_kernel, float out[3])
{
    const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
    out[0] =
        static_cast<float>(h.output_width) / static_cast<float>(h.input_width - h.input_crop.right - h.input_crop.left);
    out[1] = static_cast<float>(h.output_height) /
             static_cast<float>(h.input_height - h.input_crop.bottom - h.input_crop.top);
    out[2] = (out[0] + out[1]) * 0.5f;
}

} // namespace ka_pal_block_utils

// Keeps the slice height if height times width is at most 32 and otherwise falls back to one row.
// Width 16 with height 2 gives 2, with height 3 it gives 1. A single row wider than 32 is an
// error, though the output has already been set to 1.
bool pal::ka_pal_common_calculate_af_awb_frstatistics_grid_height_per_slice(int32_t grid_height_per_slice,
                                                                            int32_t grid_width, uint32_t *out)
{
    if (int64_t{grid_height_per_slice} * grid_width <= 32)
    {
        *out = static_cast<uint32_t>(grid_height_per_slice);
        return true;
    }
    *out = 1;
    if (grid_width <= 32)
    {
        return true;
    }
    ka_log_write(0, "REZIR: ERROR: %s: ERROR, grid_height_per_slice & grid_width are not valid!",
                 "pal::ka_pal_common_calculate_af_awb_frstatistics_grid_height_per_slice");
    return false;
}

// The awbstatistics_2_0 kernel: an AWB grid aligned to the sensor pattern and centred on the frame, with the
// colour identifiers rotated to the crop. It works on its own copy of the colour-filter description.
#include "pal/kernels/ka_pal_awbstatistics_2_0.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "imath/ka_ulo_color_order.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cstring>

namespace pal
{
namespace
{

// Sets up the AWB statistics record in three dependent stages: the grid, the colour identifiers
// and the channel shifts. The entry point builds a default configuration and a private
// colour-filter copy on its stack, then hands both to the common routine, which runs the stages in
// that order. The shifts read the block sizes and sensor mode left by the grid stage and the
// identifiers stored by the second, so the order cannot change. A failed grid or shift stage
// returns -1 with enable cleared.
constexpr const char *kGrid = "pal::awb_statistics_calc_grid_parameters";

// The result for one axis: cells << log2 pixels are covered, and the rest is what centring can
// share out between the two sides.
struct axis
{
    uint32_t cells, log2;
    // Signed, because the grid can be longer than the axis: 100 pixels get 16 cells of 8, so 100 -
    // 128 = -28.
    int32_t uncovered;
};

// Cells and block size along one axis: the caller's maximum of cells of the largest block for a large frame, 16
// cells of 8 for a small one, else the aligned size from the ratio hint, tried once more a size up when more
// than a block is left over.
axis size_axis(int32_t size, uint32_t max_cells, uint32_t max_log2, uint32_t align_log2)
{
    // Compared in 64 bits so that a large cell limit cannot wrap when shifted. With the default 96
    // cells and log2 of 8 the bound is 96 * 256 = 24576 pixels; a size equal to it also lands
    // here, with nothing left over.
    if (int64_t{size} >= (int64_t{max_cells} << max_log2))
    {
        return {max_cells, max_log2, static_cast<int32_t>(size - (int64_t{max_cells} << max_log2))};
    }
    // 16 cells of 8 cover exactly 128 pixels. The caller's max_cells is not consulted on this
    // path.
    if (size <= 128)
    {
        return {16, 3, size - 128};
    }
    const auto top = static_cast<int32_t>(max_log2);
    const int32_t hint = ka_pal_block_utils::calc_log2_ratio_clamped(static_cast<uint32_t>(size), max_cells, top, 3);
    axis a{};
    ka_pal_block_utils::calc_aligned_grid_and_block_size(size, 16, static_cast<int32_t>(max_cells), 3, max_log2,
                                                         static_cast<uint32_t>(hint), &a.cells, &a.log2, align_log2);
    // The product is signed and 64 bits wide, so a grid longer than the axis gives a negative rest
    // and no retry. If the first try gave 60 cells of 16 for 1000 pixels, 40 would be left, more
    // than one block, and the next size up would be tried. A rest of exactly one block is
    // accepted, and the second result is kept without a further check.
    if (size - static_cast<int64_t>(a.cells) * (int64_t{1} << a.log2) > (int64_t{1} << a.log2))
    {
        ka_pal_block_utils::calc_aligned_grid_and_block_size(size, 16, static_cast<int32_t>(max_cells), 3, max_log2,
                                                             static_cast<uint32_t>(std::min(hint + 1, top)), &a.cells,
                                                             &a.log2, align_log2);
    }
    a.uncovered = static_cast<int32_t>(size - (static_cast<int64_t>(a.cells) << a.log2));
    return a;
}

// Limits a caller's value to low .. high; no value means high. The comparison is signed, so with
// 16 and 96 a value of -5 gives 16 and does not wrap to a huge number that would end at 96.
uint32_t clamp_limit(const int32_t *value, uint32_t low, uint32_t high)
{
    return value == nullptr ? high : static_cast<uint32_t>(std::clamp<int32_t>(*value, low, high));
}

} // namespace

awb_statistics_config awb_statistics_default_config(const int32_t *max_grid_width, const int32_t *max_grid_height)
{
    // The values are positional and follow the field order of awb_statistics_config, so a field
    // added or moved there must be matched here. The three shift terms, 16 - 16 - 1, lower each
    // channel shift by 1 before clamping.
    return {clamp_limit(max_grid_width, 16, 96),
            clamp_limit(max_grid_height, 16, 72),
            15,
            2,
            16,
            16,
            1,
            32000,
            0,
            8,
            8,
            1,
            8,
            2,
            0,
            1};
}

// Sizes both axes, places the grid and then checks it against the frame and the sensor pattern.
// The argument check leaves params and the output words untouched, whereas later failures leave
// them partly written, so they only count when 0 is returned.
int32_t awb_statistics_calc_grid_parameters(const ka_isp_vyr_run_kernels *run_kernel,
                                            const awb_statistics_config *config, const ka_cmc_color_filter_record *cfa,
                                            uint32_t *rows_per_slice, uint32_t *grid_width, uint32_t *grid_height,
                                            ka_pal_awbstatistics_2_0_params *params)
{
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr || config == nullptr ||
        run_kernel->enable == 0)
    {
        ka_log_write(0, "REZIR: ERROR: %s: AWB ERROR: Error in arguments or AWB is disabled", kGrid);
        return -1;
    }
    const int32_t w = run_kernel->resolution_history->output_width;
    const int32_t h = run_kernel->resolution_history->output_height;
    // Read first because the centring mask, the pattern checks and later the channel shifts all
    // depend on it.
    ka_pal_block_utils::get_sensor_mode(cfa, &params->sensor_mode);
    params->always_one = 1;
    params->x_start = params->y_start = 0;
    std::fill(std::begin(params->channel_thresholds), std::end(params->channel_thresholds), config->channel_threshold);
    params->grid_height_per_slice = config->rows_per_slice;
    *rows_per_slice = config->rows_per_slice;

    const axis across = size_axis(w, config->max_grid_width, config->max_log2_block_width, config->align_log2_across);
    const axis down = size_axis(h, config->max_grid_height, config->max_log2_block_height, config->align_log2_down);
    params->grid_width = *grid_width = across.cells;
    params->grid_height = *grid_height = down.cells;
    params->block_width = across.log2;
    params->block_height = down.log2;
    int32_t x_start = 0, y_start = 0;
    if (config->centre != 0)
    {
        // Rounds the start down to a multiple of 4 in mode 1 and of 8 in mode 2, which keeps the
        // grid in phase with the pattern. With 90 pixels uncovered in mode 1, 45 becomes 44. Other
        // modes pass unrounded and are rejected further down.
        const int32_t mask = params->sensor_mode == 1 ? ~3 : params->sensor_mode == 2 ? ~7 : ~0;
        x_start = (across.uncovered / 2) & mask;
        y_start = (down.uncovered / 2) & mask;
    }
    params->x_start = static_cast<uint32_t>(x_start);
    params->y_start = static_cast<uint32_t>(y_start);
    // A slice holds at most twice max_grid_width cells; otherwise it falls back to a single row.
    // With a limit of 96, 80 cells in 4 rows make 320, above 192, so one row is used. Only a
    // single row that is itself too wide is an error.
    if (uint64_t{across.cells} * *rows_per_slice > 2ull * config->max_grid_width)
    {
        *rows_per_slice = 1;
        params->grid_height_per_slice = 1;
        if (across.cells > 2 * config->max_grid_width)
        {
            ka_log_write(0, "REZIR: ERROR: %s: AWB ERROR: grid_height_per_slice & rgbs_grid_w are not valid!", kGrid);
            return -1;
        }
    }
    // The end is the last covered pixel, not one past it: a start of 0 with 60 cells of 32 ends at
    // 1919.
    const int32_t x_end = x_start + static_cast<int32_t>(across.cells << across.log2) - 1;
    const int32_t y_end = y_start + static_cast<int32_t>(down.cells << down.log2) - 1;
    params->x_end = static_cast<uint32_t>(x_end);
    params->y_end = static_cast<uint32_t>(y_end);
    if (x_end > w)
    {
        ka_log_write(0, "REZIR: ERROR: %s: AWB ERROR: x_end > input_frame_width! %d > %d", kGrid, x_end, w);
        return -1;
    }
    if (y_end > h)
    {
        ka_log_write(0, "REZIR: ERROR: %s: AWB ERROR: y_end > input_frame_height! %d > %d", kGrid, y_end, h);
        return -1;
    }
    // Has to come before the period is chosen, since the choice below treats any mode other than 1
    // as the 8-pixel pattern.
    if (params->sensor_mode != 1 && params->sensor_mode != 2)
    {
        ka_log_write(0, "REZIR: ERROR: %s: AWB ERROR: illegal sensor_mode!", kGrid);
        return -1;
    }
    // A grid of whole pattern periods starts on a multiple of the period and ends on a period's
    // last pixel. In mode 1, a start of 44 with 1856 pixels covered ends at 1899, and 1899 % 4 is
    // 3 as required.
    const int32_t period = params->sensor_mode == 1 ? 4 : 8;
    const char *cfa_name = params->sensor_mode == 1 ? "CFA_2x2" : "CFA_4x4";
    const struct
    {
        const char *what;
        int32_t value, remainder;
    } checks[] = {
        {"x_start", x_start, 0}, {"y_start", y_start, 0}, {"x_end", x_end, period - 1}, {"y_end", y_end, period - 1}};
    for (const auto &check : checks)
    {
        if (check.value % period != check.remainder)
        {
            ka_log_write(0, "REZIR: ERROR: %s: AWB ERROR: illegal %s value for %s! %d", kGrid, check.what, cfa_name,
                         check.value);
            return -1;
        }
    }
    return 0;
}

// Derives each shift from the log2 of the number of pixels a channel has in one block. In a 32x32
// block s is 10; a channel filling 4 of the 16 pattern positions has 256 pixels, so its base is 8,
// and the default terms bring it to 7. On a return of 8 params is unchanged, because results are
// stored only at the end.
int32_t awb_statistics_calc_channel_shifts(const awb_statistics_config *config, ka_pal_awbstatistics_2_0_params *params)
{
    // Clamped while still signed, so a negative shift becomes the minimum and does not wrap in the
    // unsigned result.
    const auto clamp_shift = [config](int64_t v) {
        return static_cast<uint32_t>(std::clamp<int64_t>(v, config->min_channel_shift, config->max_channel_shift));
    };
    const int64_t s = int64_t{params->block_width} + params->block_height - (config->shift_reduction != 0 ? 1 : 0);
    const int64_t terms = int64_t{config->shift_term_a} - config->shift_term_b - config->shift_term_c;
    uint32_t shifts[8];
    // In mode 1 each channel is taken as a quarter of the block, and the identifiers are not
    // counted.
    if (params->sensor_mode == 1)
    {
        std::fill(shifts, shifts + 8, clamp_shift(s - 2 + terms));
    }
    else
    {
        uint32_t counts[8] = {};
        for (uint32_t id : params->color_ids)
        {
            // Tested before the identifier indexes the eight counters.
            if (id > 7)
            {
                return 8;
            }
            ++counts[id];
        }
        for (int c = 0; c < 8; ++c)
        {
            int64_t base = 0;
            switch (counts[c])
            {
            // An absent channel is treated like one that occurs once, so its shift is still
            // defined.
            case 0:
            case 1:
                base = s - 4;
                break;
            case 2:
                base = s - 3;
                break;
            case 4:
                base = s - 2;
                break;
            case 8:
                base = s - 1;
                break;
            case 16:
                base = s;
                break;
            default:
                return 8;
            }
            shifts[c] = clamp_shift(base + terms);
        }
    }
    // Blocks of up to 256 pixels need no global shift: 8x8 gives 6 - 8, clamped to 0, while 32x32
    // gives 2.
    params->global_shift = static_cast<uint32_t>(std::clamp<int64_t>(s - 8, 0, config->global_shift_cap));
    std::copy(shifts, shifts + 8, params->channel_shifts);
    return 0;
}

int32_t ka_pal_common_awbstatistic(const ka_isp_vyr_run_kernels *run_kernel, const awb_statistics_config *config,
                                   const ka_cmc_color_filter_record *cfa, const uint32_t crop[2],
                                   uint32_t *rows_per_slice, uint32_t *grid_width, uint32_t *grid_height,
                                   ka_pal_awbstatistics_2_0_params *params)
{
    static const char name[] = "pal::ka_pal_common_awbstatistic";
    if (awb_statistics_calc_grid_parameters(run_kernel, config, cfa, rows_per_slice, grid_width, grid_height, params) !=
        0)
    {
        params->enable = 0;
        return -1;
    }
    params->enable = 1;
    // Without a colour-filter description the identifiers enter the remap as zeros.
    uint32_t ids[16] = {};
    const ka_ulo_cfa_record view = ka_cmc_cfa_view(cfa);
    if (cfa != nullptr && ka_ulo_cfa_from_color_order(&view, ids) != 0)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR in setting ColorIDs !", name);
        return -1;
    }
    if (ka_pal_block_utils::remap_cmc_pattern_to_crop(ids, static_cast<uint16_t>(crop[0]),
                                                      static_cast<uint8_t>(crop[1])) != 0)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR in remapping CMC input to cropped input!", name);
        return -1;
    }
    // Stored only after the remap has succeeded, and before the shift calculation, which counts
    // these stored identifiers.
    std::copy(ids, ids + 16, params->color_ids);
    if (awb_statistics_calc_channel_shifts(config, params) != 0)
    {
        params->enable = 0;
        return -1;
    }
    return 0;
}

// The result is either null or the caller's copy, so copy must outlive every use of the returned
// pointer. crop must be read after the call, since the reset may have cleared it.
const ka_cmc_color_filter_record *awb_statistics_prepare_cfa(const ka_isp_vyr_resolution_info &history,
                                                             const ka_cmc_color_filter_record *cfa,
                                                             ka_cmc_color_filter_record *copy, uint32_t crop[4],
                                                             uint32_t *pattern_flag)
{
    // The crop offsets sit in a colour-ID block of their own, which a colour-order reset clears whole.
    crop[0] = static_cast<uint32_t>(history.input_crop.left);
    crop[1] = static_cast<uint32_t>(history.input_crop.top);
    crop[2] = crop[3] = 0;
    // The description is shared by every kernel of the run: the reset applies to this kernel's copy only.
    const ka_cmc_color_filter_record *working = nullptr;
    if (cfa != nullptr)
    {
        *copy = *cfa;
        ka_pal_block_utils::reset_color_order(copy, reinterpret_cast<uint8_t *>(crop), 0);
        working = copy;
    }
    // Taken after the reset, so the flag describes the copy and not the shared description.
    ka_pal_block_utils::get_awb_pattern_flag(working, pattern_flag);
    return working;
}

} // namespace pal

// cfa_word must point to a ka_cmc_color_filter_record or be null. grid_size is optional too;
// without it the limits are 96 by 72.
int32_t ka_pal_compute_awbstatistics_2_0(const ka_isp_vyr_run_kernels *run_kernel, void *cfa_word,
                                         const ka_pal_awb_grid_input *grid_size, void *output)
{
    static const char name[] = "ka_pal_compute_awbstatistics_2_0";
    auto *params = static_cast<ka_pal_awbstatistics_2_0_params *>(output);
    if (params == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR, output ptr is not valid!", name);
        return -1;
    }
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR, Inputs are not available!", name);
        params->enable = 0;
        return -1;
    }
    const pal::awb_statistics_config config =
        pal::awb_statistics_default_config(grid_size != nullptr ? &grid_size->max_grid_width : nullptr,
                                           grid_size != nullptr ? &grid_size->max_grid_height : nullptr);
    // Both locals stay alive until the common routine returns, which matters because working may
    // point at copy.
    uint32_t crop[4];
    ka_cmc_color_filter_record copy{};
    const ka_cmc_color_filter_record *working = pal::awb_statistics_prepare_cfa(
        *run_kernel->resolution_history, static_cast<const ka_cmc_color_filter_record *>(cfa_word), &copy, crop,
        &params->awb_pattern_flag);
    // The common routine needs these three outputs, but their values are dropped here since the
    // record holds the same numbers.
    uint32_t rows = 0, width = 0, height = 0;
    return pal::ka_pal_common_awbstatistic(run_kernel, &config, working, crop, &rows, &width, &height, params);
}

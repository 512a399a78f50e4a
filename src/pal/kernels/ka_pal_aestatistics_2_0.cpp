// The aestatistics_2_0 kernel, and the grid set-up it shares with aestatistics_2_1.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_run_info.h"
#include "pal/kernels/ka_pal_aestatistics_2.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>

namespace
{

// Computes the AE statistics record: how many cells the grid has, how large they are, where they
// lie in the frame, and which weights and channels they use. The grid function derives the sensor
// mode, then the frame size, then cell counts and sizes, and finally the placement, each stage
// feeding the next. The channel function relies on the mode and quad flags found there, so it has
// to run afterwards. The 2_0 kernel does all this and the weights in one call and returns -1 for
// missing inputs. The function below builds the two constant records, a 16 x 16 grid of 8-pixel
// cells ending at pixel 127, with enable left at 0.
constexpr ka_pal_aestatistics_2_params record_image(uint32_t weight, uint32_t channel_value)
{
    ka_pal_aestatistics_2_params p{};
    for (auto &table : p.weights)
    {
        std::fill(std::begin(table), std::end(table), weight);
    }
    p.grid_width = p.grid_height = 16;
    p.block_width = p.block_height = 3;
    p.x_end = p.y_end = 127;
    p.sensor_mode = 1;
    std::fill(std::begin(p.channel_values), std::end(p.channel_values), channel_value);
    return p;
}

} // namespace

// The extern declarations in the header give these constants external linkage; without them a
// namespace-scope const would be local to this file.
const ka_pal_aestatistics_2_params ka_pal_aestatistics_2_1_default_record = record_image(1, 7);
const ka_pal_aestatistics_2_params ka_pal_aestatistics_2_1_disabled_record = record_image(0, 0);

// Reads run_kernel, its resolution_history and cfa without testing them, so callers have to rule
// out null first.
bool ka_pal_ae_statistics_2_grid(const ka_isp_vyr_run_kernels *run_kernel, const ka_cmc_color_filter_record *cfa,
                                 ka_pal_aestatistics_2_params *params, ka_pal_ae_grid *grid)
{
    using namespace ka_pal_block_utils;
    // Cleared first so that both flags have a defined value whatever the helper below writes.
    grid->quad_a = grid->quad_b = 0;
    ae_statistics_2_get_sensor_mode(cfa, &grid->sensor_mode, &grid->quad_a, &grid->quad_b);
    params->sensor_mode = grid->sensor_mode;
    const ka_isp_vyr_resolution_info &history = *run_kernel->resolution_history;
    // Half the output width, rounded down: 1921 gives 960.
    grid->input_frame_width = history.output_width / 2;
    grid->width_halved = ae_statistics_2_pattern_rows_mixed(cfa, grid->quad_a) ? 0 : 1;
    uint32_t frame_width = 0, frame_height = 0;
    ae_statistics_2_calc_frame_size(grid->input_frame_width, static_cast<uint32_t>(history.output_height), 0, 0,
                                    grid->width_halved, &frame_width, &frame_height);
    // The limits of 32 cells across and 24 down give at most 768 cells, exactly what the eight
    // weight tables of 96 hold.
    calc_grid_and_block_size(static_cast<int32_t>(frame_width), 16, 32, 3, 8, &params->grid_width,
                             &params->block_width);
    calc_grid_and_block_size(static_cast<int32_t>(frame_height), 16, 24, 3, 8, &params->grid_height,
                             &params->block_height);
    // Comes last because it needs the cell counts and sizes just written. Those and the sensor
    // mode are already in the record when this returns false.
    return ae_statistics_2_calculate_statistics_x_y_start_end_params(
        run_kernel, 0, 0, static_cast<int32_t>(params->grid_width), params->block_width,
        static_cast<int32_t>(params->grid_height), params->block_height, &grid->x_start, &grid->x_end, &grid->y_start,
        &grid->y_end, static_cast<int32_t>(grid->sensor_mode), grid->width_halved, grid->input_frame_width);
}

// Call it only with a grid that ka_pal_ae_statistics_2_grid has filled in.
void ka_pal_ae_statistics_2_channels(const ka_cmc_color_filter_record *cfa, const ka_pal_ae_grid &grid,
                                     ka_pal_aestatistics_2_params *params)
{
    ka_pal_block_utils::ae_statistics_2_set_channel_map(cfa, static_cast<int32_t>(grid.sensor_mode), grid.quad_a,
                                                        grid.quad_b, params->channel_map);
    ka_pal_block_utils::ae_statistics_2_set_channel_values(params->channel_values, 0, grid.quad_b);
}

int32_t ka_pal_compute_aestatistics_2_0(const ka_isp_vyr_run_kernels *run_kernel, void *grid_word, void *cfa_word,
                                        void *output)
{
    static const char name[] = "ka_pal_compute_aestatistics_2_0";
    auto *params = static_cast<ka_pal_aestatistics_2_params *>(output);
    const auto *cfa = static_cast<const ka_cmc_color_filter_record *>(cfa_word);
    if (params == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR, output ptr is not valid!", name);
        return -1;
    }
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr || cfa == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR, Inputs are not available!", name);
        // The output exists here, so the record is also marked as off before the error is
        // returned.
        params->enable = 0;
        return -1;
    }
    params->enable = params->enable_copy = static_cast<uint32_t>(run_kernel->enable);
    ka_pal_ae_grid grid{};
    // Seeded from the record, so a bound that the placement does not set goes back with its old
    // value.
    grid.x_start = params->x_start;
    grid.x_end = params->x_end;
    grid.y_start = params->y_start;
    grid.y_end = params->y_end;
    const bool placed = ka_pal_ae_statistics_2_grid(run_kernel, cfa, params, &grid);
    // Copied before the result is tested, so that the messages below and the record show the
    // bounds even when the placement fails.
    params->x_start = grid.x_start;
    params->x_end = grid.x_end;
    params->y_start = grid.y_start;
    params->y_end = grid.y_end;
    if (!placed)
    {
        ka_log_write(0, "REZIR: ERROR: %s: ERROR in x_start=%d, x_end=%d, y_start=%d, y_end=%d parameters", name,
                     static_cast<int>(params->x_start), static_cast<int>(params->x_end),
                     static_cast<int>(params->y_start), static_cast<int>(params->y_end));
        ka_log_write(0,
                     "REZIR: ERROR: %s: ERROR (sensor_mode=%d, input_frame_width=%d, width_halved=%d, grid_width=%d, "
                     "block_width=%d, grid_height=%d, block_height=%d)",
                     name, static_cast<int>(grid.sensor_mode), grid.input_frame_width, grid.width_halved,
                     static_cast<int>(params->grid_width), static_cast<int>(params->block_width),
                     static_cast<int>(params->grid_height), static_cast<int>(params->block_height));
        return -1;
    }
    // Reached only with a placed grid; after a failure the channels and weights keep their earlier
    // contents.
    ka_pal_ae_statistics_2_channels(cfa, grid, params);
    // Has to follow the grid set-up, which decides the width and height the weights are laid out
    // for.
    ka_pal_block_utils::set_ae_weight_planes(static_cast<const ka_pal_ae_weight_grid *>(grid_word), params->grid_width,
                                             static_cast<int32_t>(params->grid_height), params->weights);
    return 0;
}

// The aestatistics_2_1 kernel: the stream constant sizes and places the grid, the weights step spreads the
// caller's weight grid over it. Missing inputs and a disabled kernel give fixed records, not errors.
#include "imath/ka_ulo_grid.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_run_info.h"
#include "pal/kernels/ka_pal_aestatistics_2.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cstring>

namespace pal
{

// Computes the AE statistics record in two steps that share state in the kernel object. The stream
// constant starts from the default record, sizes and places the grid, and remembers the chosen
// size. The weights step fits the caller's weights to that size and spreads them over the eight
// tables, so it does nothing useful until the stream constant has succeeded. The caller's last
// weights are kept as well, and weightsChanged compares new ones with them to tell whether the
// tables need writing again.
class ka_pal_aestatistics_2_1_output : public PalOutput<ka_pal_aestatistics_2_params>
{
};

class PalKernel_aestatistics_2_1 : public PalClassKernel<PalKernel_aestatistics_2_1, ka_pal_aestatistics_2_1_output,
                                                         ka_pal_kernel_of("aestatistics_2_1")>
{
  public:
    // The stream constant has no change test; the weights step is paired with weightsChanged.
    static Table pacs()
    {
        return {{{&PalKernel_aestatistics_2_1::ka_pac_compute_aestatistics_2_1_stream_constant, nullptr},
                 {&PalKernel_aestatistics_2_1::ka_pac_compute_aestatistics_2_1_weights,
                  &PalKernel_aestatistics_2_1::weightsChanged}}};
    }

    int32_t ka_pac_compute_aestatistics_2_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel, void *grid_word,
                                                            void *cfa_word, PalOutputObject *output);
    int32_t ka_pac_compute_aestatistics_2_1_weights(const ka_isp_vyr_run_kernels *run_kernel, void *grid_word,
                                                    void *cfa_word, PalOutputObject *output);

    // Without weights there is nothing to apply, so the answer is no change. A grid of another
    // size than the chosen one counts as changed on every call, even with equal weights: 16 x 16
    // weights for a 32 x 24 grid give true each time.
    bool weightsChanged(const ka_isp_vyr_run_kernels *, void *grid_word, void *)
    {
        const auto *grid = static_cast<const ka_pal_ae_weight_grid *>(grid_word);
        if (grid == nullptr || grid->weights == nullptr)
        {
            return false;
        }
        // Widened before multiplying so the product cannot wrap at 32 bits, then capped at the
        // size of the stored copy.
        const size_t cells = std::min<size_t>(size_t{grid_width} * grid_height, sizeof(last_weights));
        // The sizes are compared first, so memcmp runs only when the caller's grid has the same
        // number of cells.
        return grid->width != grid_width || grid->height != grid_height ||
               std::memcmp(grid->weights, last_weights, cells) != 0;
    }

    // The size chosen by the last successful stream constant, not the caller's; both are 0 before
    // that.
    uint32_t grid_width = 0;
    uint32_t grid_height = 0;
    // The caller's weights as given, before resizing or capping. 768 is 32 x 24, the largest grid.
    uint8_t last_weights[768] = {};

  private:
    // The payload to compute into, or null with the result settled: -1 without an output, 0 with the default
    // record (no descriptor or description) or the disabled record (enable 0 or no resolution history).
    static ka_pal_aestatistics_2_params *usable(const ka_isp_vyr_run_kernels *run_kernel, const void *cfa,
                                                PalOutputObject *output, int32_t *status)
    {
        ka_pal_aestatistics_2_params *params = payloadOf(output);
        *status = params == nullptr ? -1 : 0;
        if (params == nullptr)
        {
            return nullptr;
        }
        // Tested before enable, which is read through run_kernel. Both steps come through here, so
        // either can replace the whole record.
        if (run_kernel == nullptr || cfa == nullptr)
        {
            *params = ka_pal_aestatistics_2_1_default_record;
            return nullptr;
        }
        if (run_kernel->enable == 0 || run_kernel->resolution_history == nullptr)
        {
            *params = ka_pal_aestatistics_2_1_disabled_record;
            return nullptr;
        }
        return params;
    }

    // Replaces the stored copy only with a grid that fits it. Anything else, including an empty
    // grid, leaves the old copy in place.
    void keep_weights(const ka_pal_ae_weight_grid *grid)
    {
        const size_t cells = grid == nullptr ? 0 : size_t{grid->width} * grid->height;
        // The two limits bound the copy to 32 * 24 = 768 bytes, the size of last_weights.
        if (grid != nullptr && grid->weights != nullptr && grid->width <= 32 && grid->height <= 24 && cells != 0)
        {
            std::memcpy(last_weights, grid->weights, cells);
        }
    }
};

int32_t PalKernel_aestatistics_2_1::ka_pac_compute_aestatistics_2_1_stream_constant(
    const ka_isp_vyr_run_kernels *run_kernel, void *grid_word, void *cfa_word, PalOutputObject *output)
{
    int32_t status = 0;
    ka_pal_aestatistics_2_params *params = usable(run_kernel, cfa_word, output, &status);
    if (params == nullptr)
    {
        return status;
    }
    const auto *cfa = static_cast<const ka_cmc_color_filter_record *>(cfa_word);
    *params = ka_pal_aestatistics_2_1_default_record;
    // The default record just copied has enable 0, so both flags have to be set after it.
    params->enable = params->enable_copy = static_cast<uint32_t>(run_kernel->enable);
    ka_pal_ae_grid grid{};
    // If this fails, the record keeps the default bounds and channels, but the sizes and sensor
    // mode are the ones just computed.
    if (!ka_pal_ae_statistics_2_grid(run_kernel, cfa, params, &grid))
    {
        static const char name[] = "pal::PalKernel_aestatistics_2_1::ka_pac_compute_aestatistics_2_1_stream_constant";
        ka_log_write(0, "REZIR: ERROR: %s: ERROR in x_start=%d, x_end=%d, y_start=%d, y_end=%d parameters", name,
                     static_cast<int>(grid.x_start), static_cast<int>(grid.x_end), static_cast<int>(grid.y_start),
                     static_cast<int>(grid.y_end));
        ka_log_write(0, "REZIR: ERROR: %s: ERROR (sensor_mode=%d, input_frame_width=%d, width_halved=%d)", name,
                     static_cast<int>(grid.sensor_mode), grid.input_frame_width, grid.width_halved);
        return -1;
    }
    params->x_start = grid.x_start;
    params->x_end = grid.x_end;
    params->y_start = grid.y_start;
    params->y_end = grid.y_end;
    ka_pal_ae_statistics_2_channels(cfa, grid, params);
    // Stored only after a successful placement; a failed call leaves the previous size for the
    // weights step.
    grid_width = params->grid_width;
    grid_height = params->grid_height;
    // Only the copy used by weightsChanged is taken here; the tables keep the default weight of 1
    // until the weights step writes them.
    keep_weights(static_cast<const ka_pal_ae_weight_grid *>(grid_word));
    return 0;
}

int32_t PalKernel_aestatistics_2_1::ka_pac_compute_aestatistics_2_1_weights(const ka_isp_vyr_run_kernels *run_kernel,
                                                                            void *grid_word, void *cfa_word,
                                                                            PalOutputObject *output)
{
    int32_t status = 0;
    ka_pal_aestatistics_2_params *params = usable(run_kernel, cfa_word, output, &status);
    const auto *grid = static_cast<const ka_pal_ae_weight_grid *>(grid_word);
    // Both cases return the status from usable: -1 without an output, otherwise 0. An unsuitable
    // weight grid is therefore not an error and leaves the tables as they are.
    if (params == nullptr || !ka_pal_block_utils::is_grid_size_valid(grid, 16, 32, 16, 24))
    {
        return status;
    }
    // The chosen grid is at most 32 x 24; a kernel object whose stream constant did not run has none.
    const uint32_t cells = grid_width * grid_height;
    // Also protects the 768-byte buffer below and the table index, which would run past 95 with
    // more cells.
    if (cells == 0 || cells > sizeof(last_weights))
    {
        return 0;
    }
    uint8_t resized[768];
    const uint8_t *weights = grid->weights;
    // Weights that already have the chosen size are used in place without a copy.
    if (grid->width != grid_width || grid->height != grid_height)
    {
        status = ka_ulo_resize_grid_u8(grid->weights, grid->width, grid->height, resized,
                                       static_cast<int32_t>(grid_width), static_cast<int32_t>(grid_height));
        // Returns before any table is touched, so a failed resize leaves the earlier weights
        // whole.
        if (status != 0)
        {
            return status;
        }
        weights = resized;
    }
    for (uint32_t i = 0; i < cells; ++i)
    {
        // Neighbouring cells go to different tables: cell 10 is element 1 of table 2, and cell 767
        // element 95 of table 7. Weights above 15 are stored as 15.
        params->weights[i % 8][i / 8] = std::min<uint32_t>(weights[i], 15);
    }
    // Keeps the caller's grid rather than the resized one, because weightsChanged compares against
    // what the caller passes next.
    keep_weights(grid);
    return status;
}

} // namespace pal

KA_PAL_CLASS_KERNEL(aestatistics_2_1, pal::PalKernel_aestatistics_2_1, pal::ka_pal_aestatistics_2_1_output)

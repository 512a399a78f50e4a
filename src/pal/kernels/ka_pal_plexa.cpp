// The plexa kernel entry: the frame's exposure and white-balance gains, and one lens-shading gain map per channel of
// the 2 x 2 quad on a grid that follows the kernel's input resolution, the maps packed back to back.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_shading_path.h"
#include "ulo/ka_ulo_results.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t map_word = 9;
constexpr uint32_t map_capacity = 16384; // values of all four maps
constexpr uint32_t clear_words = 4096;   // what a map clears from its start before it is resampled

// Q3.13 of a caller's gain: NaN and negative gains give 0, gains of 8 or more the largest value.
uint32_t gain_q13(float gain)
{
    const float g = std::isnan(gain) ? 0.0f : std::min(std::max(gain, 0.0f), 7.9998779296875f);
    return ka_pal_round_to<uint32_t>(static_cast<float>(static_cast<double>(g) * 8192.0), 0u, 65535u);
}

// The tables of map k = 0..3 (quad positions (0,0), (1,0), (0,1), (1,1)); false for a code without a layout.
bool maps_of(const ka_ulo_sa_output &sa, const uint16_t *maps[4])
{
    const int32_t code = static_cast<int32_t>(sa.color_order);
    const uint16_t *const *grids = sa.grids;
    uint64_t in[16], out[16];
    const bool bayer = code >= 0 && code <= 3;
    if (!bayer)
    {
        const bool fifth = (code >= 4 && code <= 11) || (code >= 256 && code <= 263);
        if (!fifth && !(code >= 128 && code <= 131))
        {
            return false;
        }
        for (int k = 0; k < 16; ++k)
        {
            in[k] = reinterpret_cast<uintptr_t>(sa.grids[k]);
        }
        if (ka_pal_block_utils::remap_channels_to_color_order(in, static_cast<uint32_t>(code), out, fifth ? 0 : 128) !=
            0)
        {
            return false;
        }
    }
    static constexpr int kQuad[4] = {0, 1, 4, 5};
    for (int k = 0; k < 4; ++k)
    {
        maps[k] = bayer ? grids[kQuad[k]] : reinterpret_cast<const uint16_t *>(static_cast<uintptr_t>(out[kQuad[k]]));
    }
    return true;
}

} // namespace

int32_t ka_pal_compute_plexa(const ka_isp_vyr_run_kernels *run_kernel, void *shading,
                             const ka_pal_wb_gains_ccm_input *wb, const ka_pal_exposure_input *exposure, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: Plexa: error in arguments!\n");
        return -1;
    }
    if (run_kernel == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: Plexa: run_kernels not available!\n");
        return -1;
    }
    if (wb == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: Plexa: WB Gains are not available!\n");
        return -1;
    }
    if (exposure == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: Plexa: Exposure params are not available!\n");
        return -1;
    }
    uint32_t *words = static_cast<uint32_t *>(output);
    words[0] = static_cast<uint32_t>(exposure->exposure_time_us[0]);
    words[1] = static_cast<uint32_t>(
        ka_pal_trunc_to<int32_t>(exposure->digital_gain[0] * exposure->analog_gain[0] * 256.0f, 0, INT32_MAX));
    words[8] = 4;
    if (shading != nullptr)
    {
        const ka_isp_vyr_resolution_info *history = run_kernel->resolution_history;
        const uint32_t w = history != nullptr ? history->input_width : 0,
                       h = history != nullptr ? history->input_height : 0;
        // Sides past 63 x 256 pixels give more than 64 points an axis, which the maps cannot hold; an empty frame has
        // no grid.
        if (!ka_pal_shading_side_fits(w) || !ka_pal_shading_side_fits(h))
        {
            ka_log_write(0, "REZIR: ERROR: Plexa: input of %u x %u pixels has no lens-shading grid!\n", w, h);
            return -1;
        }
        uint32_t log2 = 0, grid_w = 0, grid_h = 0;
        ka_pal_block_utils::lsc_grid_axis(static_cast<float>(static_cast<int32_t>(w)), 63.0f, &log2, &grid_w);
        ka_pal_block_utils::lsc_grid_axis(static_cast<float>(static_cast<int32_t>(h)), 63.0f, &log2, &grid_h);
        const ka_ulo_sa_output &sa = *static_cast<const ka_ulo_sa_output *>(shading);
        const uint16_t *maps[4];
        if (!maps_of(sa, maps))
        {
            return -1;
        }
        const uint32_t points = grid_w * grid_h;
        const uint8_t shift = static_cast<uint8_t>(sa.fraction_bits & 0xFF & 31);
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (maps[k] == nullptr || sa.width == 0 || sa.height == 0)
            {
                continue;
            }
            uint32_t *map = words + map_word + k * points;
            std::fill(map, map + std::min(clear_words, map_capacity - k * points), 0u);
            ka_pal_block_utils::lsc_resample_table_stride(maps[k], sa.height, sa.width, shift, map, grid_h,
                                                          static_cast<int32_t>(grid_w));
        }
        words[6] = grid_w;
        words[7] = grid_h;
    }
    words[2] = gain_q13(wb->gr);
    words[3] = gain_q13(wb->r);
    words[4] = gain_q13(wb->b);
    words[5] = gain_q13(wb->gb);
    return 0;
}

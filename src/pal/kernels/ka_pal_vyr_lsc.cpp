// The vyr_lsc kernel entry: the four channel tables of the shading results in the 2 x 2 order the block reads,
// resampled onto the frame's grid.
#include "cipr/ka_log.h"
#include "imath/ka_ulo_color_order.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_record_layouts.h"
#include "pal/ka_pal_shading_path.h"
#include "ulo/ka_ulo_results.h"

#include <algorithm>

// The shared shading path's bypass word is the record's.
static_assert(4 * ka_pal_shading_bypass_word == offsetof(ka_pal_vyr_lsc_params, bypass));
static_assert(4 * ka_pal_shading_bypass_word == offsetof(ka_pal_lsc_1_1_params, lsc_bypass));

int32_t ka_pal_compute_vyr_lsc(const ka_isp_vyr_run_kernels *run_kernel, void *shading, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: vyr_lsc: no valid output pointer.");
        return -1;
    }
    uint32_t *words = static_cast<uint32_t *>(output);
    if (shading == nullptr)
    {
        words[ka_pal_shading_bypass_word] = 1;
        return 0;
    }
    const ka_ulo_sa_output &sa = *static_cast<const ka_ulo_sa_output *>(shading);
    ka_ulo_channel_positions m{};
    if (const ka_err status = ka_ulo_color_order_setup(static_cast<int32_t>(sa.color_order), &m); status != 0)
    {
        ka_log_write(0, "REZIR: ERROR: check_color_order failed");
        return status;
    }
    const auto table = [&sa](ka_ulo_xy p) { return sa.grids[(p.x & 3u) + 4u * (p.y & 3u)]; };
    const uint16_t *slots[16] = {};
    slots[0] = table(m.gr);
    slots[1] = table(m.r);
    slots[4] = table(m.b);
    slots[5] = table(m.gb);
    words[0] = 1;
    ka_pal_shading_write_grids(run_kernel, ka_pal_shading_plan{1, 0, false}, slots, sa, words);
    return 0;
}

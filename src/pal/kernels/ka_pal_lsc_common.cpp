// The lens-shading classes' shared steps.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/kernels/ka_pal_lsc.h"
#include "ulo/ka_ulo_results.h"

#include <algorithm>

// Provides the steps both lens-shading classes build on: default geometry, flat tables for a
// bypassed block, the argument check and the grid computation of a frame. They work on the
// caller's word array and share no other state. The grid step reads the resolution history, so the
// argument check has to pass before it.
void ka_pal_lsc_default_set(uint32_t *words)
{
    words[1] = words[2] = 3;
    words[3] = words[4] = 0;
    words[5] = 2;
    words[ka_pal_shading_grid_width_word] = words[ka_pal_shading_grid_width_word + 1] = 8;
}

void ka_pal_lsc_bypass_tables(uint32_t *words, uint32_t curve_words)
{
    std::fill(words + ka_pal_shading_grid_words, words + ka_pal_shading_grid_width_word, 4096u);
    // Clears the bypass word plus curve_words words after it, 46 in all for a count of 45. A
    // caller that wants a bypass sets the word afterwards.
    std::fill(words + ka_pal_shading_bypass_word, words + ka_pal_shading_bypass_word + 1 + curve_words, 0u);
}

bool ka_pal_lsc_arguments(const ka_isp_vyr_run_kernels *run_kernel, const void *shading, bool others)
{
    if (run_kernel != nullptr && run_kernel->resolution_history != nullptr && shading != nullptr && others)
    {
        return true;
    }
    ka_log_write(0, "REZIR: ERROR: LSC: error in arguments! run_kernels: %p, direct_ka_ulo_sa_results_v1: %p",
                 static_cast<const void *>(run_kernel), shading);
    return false;
}

int32_t ka_pal_lsc_compute_grids(const ka_isp_vyr_run_kernels *run_kernel, const ka_ulo_sa_output &shading,
                                 bool single_table, bool merged_pair, const void *color_filter, uint32_t *words)
{
    ka_pal_shading_plan plan{};
    const uint16_t *slots[16];
    // Plan, slots and frame size are tested in turn, and a failure sets the bypass word and
    // returns before any grid is written.
    if (!ka_pal_shading_plan_of(static_cast<int32_t>(shading.color_order), single_table, color_filter, &plan))
    {
        words[ka_pal_shading_bypass_word] = 1;
        return 0;
    }
    // Written before the remaining tests, so a frame bypassed by one of them still carries the new
    // mode.
    words[0] = plan.mode;
    if (!ka_pal_shading_slots(shading, plan, single_table, merged_pair, color_filter, slots))
    {
        words[ka_pal_shading_bypass_word] = 1;
        return 0;
    }
    // More than 64 points on an axis would not fit the grids, and an empty frame has no grid.
    if (!ka_pal_shading_frame_fits(run_kernel->resolution_history))
    {
        words[ka_pal_shading_bypass_word] = 1;
        return 0;
    }
    ka_pal_shading_write_grids(run_kernel, plan, slots, shading, words);
    return 0;
}

// Shading tables by colour order, and their grids.
#include "pal/ka_pal_shading_path.h"

#include "graph/gqmz_rundesc.h"
#include "imath/ka_ulo_color_order.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_dpc_patterns.h"
#include "ulo/cmc/ka_cmc_records.h"
#include "ulo/ka_ulo_results.h"

#include <algorithm>
#include <cstring>

namespace
{

bool is_bayer(int32_t code)
{
    return code >= 0 && code <= 3;
}
bool is_fifth_channel(int32_t code)
{
    return (code >= 4 && code <= 11) || (code >= 256 && code <= 263);
}
bool is_quad(int32_t code)
{
    return code >= 128 && code <= 131;
}

// The colour-filter record as the colour-order routines read it.
ka_ulo_cfa_record cfa_of(const void *color_filter)
{
    ka_ulo_cfa_record cfa{};
    cfa.color_order = ka_pal_cfa_order(color_filter);
    for (uint32_t i = 0; i < 16; ++i)
    {
        cfa.pattern[i] = ka_pal_cfa_cell(color_filter, i);
    }
    return cfa;
}

// Positions in the list order R, Gr, Gb, B, IR, R2, Gr2, Gb2, B2 as slot indices.
bool slots_of(int32_t code, uint32_t out[9])
{
    // Fails for a code without channel positions, and then leaves the output indices unwritten.
    ka_ulo_channel_positions positions{};
    if (ka_ulo_color_order_setup(code, &positions) != 0)
    {
        return false;
    }
    ka_ulo_xy xy[9];
    static_assert(sizeof(xy) == sizeof(positions));
    // Reads the nine positions as an array in list order, so the struct must hold nothing but nine
    // x, y pairs; the assertion catches a change of size but not a reordering.
    std::memcpy(xy, &positions, sizeof(xy));
    for (int p = 0; p < 9; ++p)
    {
        // Wraps each position into the 4 x 4 block: x = 5, y = 2 becomes (1, 2), which is slot 1 +
        // 4 * 2 = 9.
        out[p] = (xy[p].x & 3u) + 4u * (xy[p].y & 3u);
    }
    return true;
}

} // namespace

// Mode 0 stands for one grid, 1 for four and 2 for sixteen. Only the quad orders read the
// colour-filter record, and on false the plan is left unwritten.
bool ka_pal_shading_plan_of(int32_t code, bool single_table, const void *color_filter, ka_pal_shading_plan *plan)
{
    if (is_bayer(code))
    {
        *plan = {1, 0, false};
    }
    else if (is_fifth_channel(code))
    {
        *plan = {single_table ? 0u : 1u, 0, false};
    }
    else if (is_quad(code))
    {
        const ka_ulo_cfa_record cfa = cfa_of(color_filter);
        const bool mixed = ka_ulo_cfa_pattern_is_mixed(&cfa);
        *plan = {mixed ? 1u : 2u, 128, mixed};
    }
    else
    {
        return false;
    }
    return true;
}

// Slots start out null, so after a failed remap none points at a table; a failure in the
// merged-pair step leaves the remapped slots in place. The slots only borrow the tables.
bool ka_pal_shading_slots(const ka_ulo_sa_output &shading, const ka_pal_shading_plan &plan, bool single_table,
                          bool merged_pair, const void *color_filter, const uint16_t *slots[16])
{
    const int32_t code = static_cast<int32_t>(shading.color_order);
    std::fill(slots, slots + 16, nullptr);
    if (is_fifth_channel(code) && single_table)
    {
        uint32_t at[9];
        if (!slots_of(code, at))
        {
            return false;
        }
        // Index 4 in the list order is the IR position, so its table alone fills slot 0 and the
        // rest stay null.
        slots[0] = shading.grids[at[4]];
        return true;
    }
    uint64_t in[16], out[16];
    for (int k = 0; k < 16; ++k)
    {
        // The remap moves 64-bit words, so the table addresses pass through it as integers.
        in[k] = reinterpret_cast<uintptr_t>(shading.grids[k]);
    }
    if (ka_pal_block_utils::remap_channels_to_color_order(in, static_cast<uint32_t>(code), out, plan.target) != 0)
    {
        return false;
    }
    for (int k = 0; k < 16; ++k)
    {
        slots[k] = reinterpret_cast<const uint16_t *>(static_cast<uintptr_t>(out[k]));
    }
    if (!merged_pair || is_fifth_channel(code))
    {
        return true;
    }
    // Two merged exposures: both greens (and both second greens) take the table of the pattern's first exposure.
    uint32_t source[9], target[9];
    if (!slots_of(code, source) || !slots_of(plan.target, target))
    {
        return false;
    }
    // Cells 0, 1, 4 and 5 form the top left 2 x 2 of the block; the low two bits of the code pick
    // one, so codes 3 and 131 both read cell 5.
    static constexpr uint32_t kPatternByte[4] = {0, 1, 4, 5};
    const uint8_t p = ka_pal_cfa_cell(color_filter, kPatternByte[code & 3]);
    if (is_quad(code))
    {
        if (p == 0)
        {
            slots[target[7]] = shading.grids[source[6]];
        }
        else
        {
            slots[target[6]] = shading.grids[source[7]];
        }
    }
    // Sources are looked up in the incoming order, targets in the planned one. With p = 0 the Gb
    // slot takes the Gr table; otherwise the Gr slot takes the Gb table.
    if (p != 0)
    {
        slots[target[1]] = shading.grids[source[2]];
    }
    else
    {
        slots[target[2]] = shading.grids[source[1]];
    }
    return true;
}

bool ka_pal_shading_side_fits(uint32_t side)
{
    return side >= 1 && side <= ka_pal_block_utils::lsc_max_frame_side;
}

bool ka_pal_shading_frame_fits(const ka_isp_vyr_resolution_info *history)
{
    return history != nullptr && ka_pal_shading_side_fits(history->output_width) &&
           ka_pal_shading_side_fits(history->output_height);
}

void ka_pal_shading_write_grids(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_plan &plan,
                                const uint16_t *slots[16], const ka_ulo_sa_output &shading, uint32_t *words)
{
    uint32_t *grids[16];
    for (uint32_t k = 0; k < 16; ++k)
    {
        // Grids lie back to back: grid 15 starts at word 6 + 15 * 4096 = 61446 and ends just
        // before the grid width word, 65542.
        grids[k] = words + ka_pal_shading_grid_words +
                   k * ka_pal_block_utils::lsc_table_side * ka_pal_block_utils::lsc_table_side;
    }
    ka_pal_block_utils::lsc_calculate_grid(
        run_kernel, static_cast<int32_t>(plan.mode), slots, static_cast<uint16_t>(shading.fraction_bits & 0xFFFF),
        shading.width, shading.height, grids, &words[ka_pal_shading_bypass_word], &words[3], &words[4], &words[5],
        &words[ka_pal_shading_grid_width_word], &words[ka_pal_shading_grid_width_word + 1], &words[1], &words[2],
        plan.average ? 1 : 0);
}

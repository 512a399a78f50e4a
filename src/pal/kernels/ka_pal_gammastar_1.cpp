// The local gamma kernel: the configuration's curves and luma mix, and a per-block tone table either from the
// ISP-control layer's block table or a fixed identity-like cell over a grid of the frame's blocks.
#include "pal/kernels/ka_pal_gammastar_1.h"

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The source array sets the count, so the destination must have room for N elements. Each value is
// cast on its own: a negative number stored in an unsigned word wraps around, -1 becoming
// 4294967295.
template <typename To, typename From, size_t N> void copy_words(To *to, const From (&from)[N])
{
    std::transform(from, from + N, to, [](From v) { return static_cast<To>(v); });
}

// Fills the curves, weights and block size, but not the enable word, frame width, grid size or
// cells. The grid computed by the entry depends on the tmblksz set here, and block_table replaces
// some of these values, so this has to run before both.
void configuration(const ka_pal_gammastar_input *in, ka_pal_gammastar_1_params *p)
{
    std::fill(std::begin(p->zero_a), std::end(p->zero_a), 0u);
    std::fill(std::begin(p->zero_b), std::end(p->zero_b), 0u);
    if (in == nullptr)
    {
        p->saturation_enable = 0;
        // The three non-zero weights add up to 256.
        const int32_t luma[5] = {64, 128, 64, 0, 0};
        std::copy(luma, luma + 5, p->rgb2ycoeff);
        p->extrap_blend_alpha = 64;
        std::fill(std::begin(p->spatial_weights_vector), std::end(p->spatial_weights_vector), 0u);
        p->tmblksz = 6;
        p->block_split = 0;
        p->output_shift = 0;
        // Places the points at 0, 192, 384 and so on up to 1920. With every y at 255 and every
        // slope at 0, the curve is flat.
        for (uint32_t i = 0; i < 11; ++i)
        {
            p->cu_similarityweightmapping_x[i] = 192 * i;
        }
        std::fill(std::begin(p->cu_similarityweightmapping_y), std::end(p->cu_similarityweightmapping_y), 255u);
        std::fill(std::begin(p->cu_similarityweightmapping_slope), std::end(p->cu_similarityweightmapping_slope), 0);
        // The y points rise a quarter as fast as the x points, 1820 against 7280 in the first
        // step, and the nine slopes all hold 256.
        const uint32_t cx[10] = {0, 7280, 14560, 21844, 29124, 36404, 43688, 50968, 58248, 65532};
        const uint32_t cy[9] = {0, 1820, 3640, 5461, 7281, 9101, 10922, 12742, 14562};
        std::copy(cx, cx + 10, p->cu_chromacontrol_x);
        std::copy(cy, cy + 9, p->cu_chromacontrol_y);
        std::fill(std::begin(p->cu_chromacontrol_slope), std::end(p->cu_chromacontrol_slope), 256u);
        return;
    }
    p->saturation_enable = static_cast<uint32_t>(in->saturation_enable);
    copy_words(p->rgb2ycoeff, in->rgb2ycoeff);
    p->extrap_blend_alpha = static_cast<uint32_t>(in->extrap_blend_alpha);
    copy_words(p->spatial_weights_vector, in->spatial_weights_vector);
    p->tmblksz = static_cast<uint32_t>(in->tmblksz);
    // The range test keeps the shift defined for negative or huge inputs, which yield 0 and thus
    // no split. A tmblksz of 7 gives 128 and split 1; 8 gives 256 and split 2.
    const int64_t block = in->tmblksz >= 0 && in->tmblksz < 31 ? int64_t{1} << in->tmblksz : 0;
    p->block_split = block == 128 ? 1 : block == 256 ? 2 : 0;
    p->output_shift = in->output_shift;
    copy_words(p->cu_similarityweightmapping_x, in->cu_similarityweightmapping_x);
    copy_words(p->cu_similarityweightmapping_y, in->cu_similarityweightmapping_y);
    copy_words(p->cu_similarityweightmapping_slope, in->cu_similarityweightmapping_slope);
    copy_words(p->cu_chromacontrol_x, in->cu_chromacontrol_x);
    copy_words(p->cu_chromacontrol_y, in->cu_chromacontrol_y);
    copy_words(p->cu_chromacontrol_slope, in->cu_chromacontrol_slope);
}

// Works on cell indices with the end excluded, so equal bounds write nothing. The start must not
// lie past the end.
void fill_default_cells(ka_pal_gammastar_1_params *p, uint32_t from, uint32_t to)
{
    std::fill(p->cell_table + from, p->cell_table + to, ka_pal_gammastar_default_cell);
}

// Takes the grid from the supplied table and replaces the block size, spatial weights and split
// that configuration wrote. The other configuration values stay in force.
void block_table(const ka_pal_gammastar_block_table &t, ka_pal_gammastar_1_params *p)
{
    p->grid_cols = std::min(t.columns, ka_pal_gammastar_max_cols);
    p->grid_rows = std::min(t.rows, ka_pal_gammastar_max_rows);
    const uint32_t s = t.block_size;
    // The logarithm is cut off, not rounded: a block size of 100 has log2 of about 6.6 and is
    // stored as 6.
    p->tmblksz = ka_pal_trunc_to<uint32_t>(std::log2(static_cast<float>(s)), 0u, 31u);
    const uint32_t m = std::min(s, 64u);
    // A falling ramp that ends at 0: block size 32 gives 31 down to 0 and then 32 zeros, while 64
    // or more gives 63 down to 0.
    for (uint32_t i = 0; i < 64; ++i)
    {
        p->spatial_weights_vector[i] = i < m ? m - 1 - i : 0;
    }
    // Counts the 64-wide pieces of a block, rounded up. Size 128 makes 2 and is coded 1, 256 makes
    // 4 and is coded 2; other counts, such as 3 for size 192, are coded 0.
    const uint32_t split = (s + 63) / 64;
    p->block_split = split == 2 ? 1 : split == 4 ? 2 : 0;
    // The grid is limited by the record, not by the 22,000 bytes of cell data the table carries: cells past
    // those bytes have no data of their own and take the default cell rather than what the buffer held.
    const uint32_t cells = p->grid_rows * p->grid_cols;
    // A 30 by 20 grid has 600 cells, or 26400 bytes; the copy stops at 22000, which is 500 cells,
    // and cells 500 to 599 get the default.
    const uint32_t bytes = std::min(cells * 44, ka_pal_gammastar_table_bytes);
    std::memcpy(p->cell_table, t.cells, bytes);
    fill_default_cells(p, bytes / 44, cells);
}

} // namespace

// Fills the record even when the kernel is disabled; in that case the enable word is what differs.
int32_t ka_pal_compute_gammastar_1(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gammastar_input *config,
                                   void *table, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *p = static_cast<ka_pal_gammastar_1_params *>(output);
    p->gammastar_enable =
        run_kernel != nullptr && run_kernel->enable != 0 && config != nullptr && config->gammastar_enable != 0;
    const ka_isp_vyr_resolution_info *h = run_kernel != nullptr ? run_kernel->resolution_history : nullptr;
    // Without a resolution history the grid is laid out for a 1920 by 1080 frame.
    const int32_t w = h != nullptr ? h->output_width : 1920;
    const int32_t ht = h != nullptr ? h->output_height : 1080;
    p->frame_width = static_cast<uint32_t>(w);
    configuration(config, p);
    // A supplied table decides the grid and the cells, so the frame-based layout below is skipped.
    if (table != nullptr)
    {
        block_table(*static_cast<const ka_pal_gammastar_block_table *>(table), p);
        return 0;
    }
    // A negative tmblksz in the configuration has become a very large unsigned value by now, and
    // the clamp turns it into 30, keeping the shifts valid.
    const int64_t b = std::clamp<int64_t>(p->tmblksz, 0, 30);
    const auto blocks = [b](int32_t size, uint32_t limit) {
        // Blocks rounded up, plus one more. With b = 6, a width of 1920 gives 30 + 1 = 31 columns
        // and a height of 1080 gives 17 + 1 = 18 rows. A size of 0 or less still yields 1.
        const int64_t n = ((std::max<int64_t>(size, 0) + (int64_t{1} << b) - 1) >> b) + 1;
        return static_cast<uint32_t>(std::min<int64_t>(n, limit));
    };
    p->grid_rows = blocks(ht, ka_pal_gammastar_max_rows);
    p->grid_cols = blocks(w, ka_pal_gammastar_max_cols);
    // Cells beyond rows times columns are not written.
    fill_default_cells(p, 0, p->grid_rows * p->grid_cols);
    return 0;
}

// Lens-shading grid, table resampling and the reordering of per-channel entries between colour orders.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "imath/ka_ulo_color_order.h"
#include "pal/ka_pal_block_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ka_pal_block_utils
{
namespace
{

// The entry is the gain's excess over one in steps of 1/2048, with v read as fixed point with
// shift fractional bits. For shift 10, v = 1536 is a gain of 1.5 and gives 1024. A gain of one or
// less gives 0, and the top is 32767.
uint32_t to_gain_entry(float v, uint8_t shift)
{
    const float g = (v / static_cast<float>(1u << std::min<uint8_t>(shift, 31)) - 1.0f) * 2048.0f;
    return g <= 0.0f ? 0u : g >= 32767.0f ? 32767u : static_cast<uint32_t>(g);
}

// Bilinear resampling of one plane read through at(k); the last output column samples the last input column.
// Sizes that would read past a 128 x 128 plane or write past a 64 x 64 table are refused.
template <typename At>
void resample(At at, uint32_t in_height, uint32_t in_width, uint8_t shift, uint32_t *out, uint32_t stride,
              int64_t out_height, int64_t out_width)
{
    // The product is taken in 64 bits so that large sizes cannot wrap past the limit. A refused
    // call leaves out untouched, so a caller that needs zeros there must clear it first.
    if (in_width == 0 || in_height == 0 || uint64_t{in_width} * in_height > lsc_max_input_entries || out_height < 1 ||
        out_width < 1 || out_height > lsc_table_side || out_width > lsc_table_side)
    {
        return;
    }
    // The steps align the outer samples of both grids: 17 input columns on 33 output columns give
    // 16 / 32 = 0.5. A single output row or column gets step 0 instead of a division by zero.
    const float sx = out_width > 1 ? static_cast<float>(in_width - 1) / static_cast<float>(out_width - 1) : 0.0f;
    const float sy = out_height > 1 ? static_cast<float>(in_height - 1) / static_cast<float>(out_height - 1) : 0.0f;
    for (int64_t j = 0; j < out_height; ++j)
    {
        const float fy = static_cast<float>(j) * sy;
        const uint32_t yi = std::min(static_cast<uint32_t>(std::floor(fy)), in_height - 1);
        const float ty = fy - static_cast<float>(yi);
        const uint32_t dy = yi < in_height - 1 ? in_width : 0;
        for (int64_t i = 0; i < out_width; ++i)
        {
            float v;
            if (i < out_width - 1)
            {
                const float fx = static_cast<float>(i) * sx;
                const uint32_t xi = std::min(static_cast<uint32_t>(std::floor(fx)), in_width - 1);
                const float tx = fx - static_cast<float>(xi);
                const uint32_t q = xi + yi * in_width;
                const uint32_t right = xi + 1 < in_width ? 1 : 0;
                const float top = at(q) + (at(q + right) - at(q)) * tx;
                const float bottom = at(q + dy) + (at(q + dy + right) - at(q + dy)) * tx;
                v = top + (bottom - top) * ty;
            }
            else
            {
                const uint32_t q = (yi + 1) * in_width - 1;
                v = at(q) + (at(q + dy) - at(q)) * ty;
            }
            out[j * stride + i] = to_gain_entry(v, shift);
        }
    }
}

auto plane(const uint16_t *table)
{
    return [table](uint32_t k) { return static_cast<float>(table[k]); };
}

// Finds the smallest power-of-two block with which divisor blocks cover size, held to exponents 3
// to 8. For 1920 and 63, 30.48 pixels a block round up to 32, exponent 5. A zero size or a NaN
// ends at 3.
uint32_t ceil_log2_block(float size, float divisor)
{
    const float l = std::ceil(std::log(size / divisor) / std::log(2.0f));
    return l <= 3.0f || std::isnan(l) ? 3u : l >= 8.0f ? 8u : static_cast<uint32_t>(l);
}

} // namespace

void lsc_resample_table(const uint16_t *table, uint32_t in_height, uint32_t in_width, uint8_t shift, uint32_t *table64,
                        uint32_t out_height, uint32_t out_width)
{
    resample(plane(table), in_height, in_width, shift, table64, lsc_table_side, out_height, out_width);
}

void lsc_resample_table_pair(const uint16_t *table_a, const uint16_t *table_b, uint32_t in_height, uint32_t in_width,
                             uint8_t shift, uint32_t *table64, int32_t out_height, int32_t out_width)
{
    // The sum is widened first, so two entries of 65535 fit; the half rounds down, 3 and 4 giving
    // 3.
    const auto average = [table_a, table_b](uint32_t k) {
        return static_cast<float>((static_cast<uint32_t>(table_a[k]) + table_b[k]) >> 1);
    };
    resample(average, in_height, in_width, shift, table64, lsc_table_side, out_height, out_width);
}

void lsc_resample_table_stride(const uint16_t *table, uint32_t in_height, uint32_t in_width, uint8_t shift,
                               uint32_t *out, uint32_t out_height, int32_t out_width)
{
    resample(plane(table), in_height, in_width, shift, out, static_cast<uint32_t>(std::max(out_width, 0)), out_height,
             out_width);
}

void lsc_grid_axis(float size, float divisor, uint32_t *log2_block, uint32_t *cells)
{
    *log2_block = ceil_log2_block(size, divisor);
    // The block count gets one more: 1920 in blocks of 32 is 60, so 61 cells. The cap is the
    // largest float below 2^32, which keeps both the conversion and the added one in range.
    const float n = std::ceil(size / static_cast<float>(1u << *log2_block));
    *cells = (n <= 0.0f || std::isnan(n) ? 0u : n >= 4294967040.0f ? 4294967040u : static_cast<uint32_t>(n)) + 1;
}

void lsc_calculate_grid(const ka_isp_vyr_run_kernels *run_kernel, int32_t mode, const uint16_t *tables[16],
                        uint16_t shift, uint32_t in_width, uint32_t in_height, uint32_t *out_tables[16],
                        uint32_t *bypass, uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *grid_width,
                        uint32_t *grid_height, uint32_t *log2_block_width, uint32_t *log2_block_height,
                        uint8_t average_pairs)
{
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
    {
        *bypass = 1;
        ka_log_write(0, "REZIR: ERROR: LSC ERROR: error in arguments!");
        return;
    }
    *bypass = run_kernel->enable == 0 ? 1 : 0;
    // When bypassed, only bypass has been written; the grid outputs and tables keep the caller's
    // values.
    if (*bypass != 0)
    {
        return;
    }
    const float w = static_cast<float>(run_kernel->resolution_history->output_width);
    const float h = static_cast<float>(run_kernel->resolution_history->output_height);
    // These divisors leave at most 64 cells an axis, or 32 in mode 2, as long as the exponent is
    // not cut at 8. An axis of 16200 needs 64 blocks of 256, so 65 cells, which resample refuses,
    // leaving the cleared tables at zero.
    const float d = mode == 2 ? 31.0f : 63.0f;
    uint32_t lw = 0, lh = 0, cells_x = 0, cells_y = 0;
    lsc_grid_axis(w, d, &lw, &cells_x);
    lsc_grid_axis(h, d, &lh, &cells_y);
    const uint8_t table_shift = static_cast<uint8_t>(std::min<uint16_t>(shift, 31));
    if (in_width != 0 && in_height != 0)
    {
        // Clearing the full table leaves zeros, a gain of one, outside the cells filled. With 61
        // columns the reported width is 62, rounded up to even, and column 61 is such a zero.
        const auto clear = [&](int k) {
            if (out_tables[k] != nullptr)
            {
                std::fill(out_tables[k], out_tables[k] + lsc_table_side * lsc_table_side, 0u);
            }
            return out_tables[k] != nullptr;
        };
        if (average_pairs == 0)
        {
            for (int k = 0; k < 16; ++k)
            {
                if (tables[k] != nullptr && clear(k))
                {
                    lsc_resample_table(tables[k], in_height, in_width, table_shift, out_tables[k], cells_y, cells_x);
                }
            }
        }
        else
        {
            // Each row holds two source indices and the output index for their average; outputs
            // other than 0, 1, 4 and 5 are not touched.
            static constexpr int pairs[4][3] = {{0, 1, 0}, {2, 3, 1}, {4, 5, 4}, {6, 7, 5}};
            for (const auto &p : pairs)
            {
                if (tables[p[0]] != nullptr && tables[p[1]] != nullptr && clear(p[2]))
                {
                    lsc_resample_table_pair(tables[p[0]], tables[p[1]], in_height, in_width, table_shift,
                                            out_tables[p[2]], static_cast<int32_t>(cells_y),
                                            static_cast<int32_t>(cells_x));
                }
            }
        }
    }
    *a = 0;
    *b = 0;
    *c = 4;
    *grid_width = cells_x + (cells_x & 1);
    *grid_height = cells_y;
    *log2_block_width = lw;
    *log2_block_height = lh;
}

int32_t remap_channels_to_color_order(const uint64_t in[16], uint32_t source_code, uint64_t out[16],
                                      int32_t target_code)
{
    ka_ulo_channel_positions source{}, target{};
    // Both orders are resolved before out is written, so a failed lookup leaves it as it was.
    if (const ka_err status = ka_ulo_color_order_setup(static_cast<int32_t>(source_code), &source); status != 0)
    {
        return status;
    }
    if (const ka_err status = ka_ulo_color_order_setup(target_code, &target); status != 0)
    {
        return status;
    }
    // The zeros stay in slots that no position maps to. As this comes before in is read, in and
    // out must not overlap.
    std::fill(out, out + 16, uint64_t{0});
    ka_ulo_xy s[9], t[9];
    static_assert(sizeof(s) == sizeof(ka_ulo_channel_positions));
    std::memcpy(s, &source, sizeof(s));
    std::memcpy(t, &target, sizeof(t));
    // Slots are numbered row by row in a 4 x 4 tile: x = 1, y = 2 is slot 9.
    const auto at = [](ka_ulo_xy p) { return (p.x & 3) + 4 * (p.y & 3); };
    const auto copy = [&](int p) { out[at(t[p])] = in[at(s[p])]; };
    if (target_code >= 0 && target_code <= 3)
    {
        for (int p = 0; p < 4; ++p)
        {
            copy(p);
        }
        return 0;
    }
    if (target_code >= 4 && target_code <= 11)
    {
        for (int p : {0, 1, 3, 4})
        {
            copy(p);
        }
        return 0;
    }
    if (target_code >= 128 && target_code <= 131)
    {
        for (int p : {0, 1, 2, 3, 5, 6, 7, 8})
        {
            copy(p);
        }
        // The upper two rows are repeated in the lower two, replacing anything copied there.
        std::copy(out, out + 8, out + 8);
        return 0;
    }
    return ka_err_unsupported;
}

} // namespace ka_pal_block_utils

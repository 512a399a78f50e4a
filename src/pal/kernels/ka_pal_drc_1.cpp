// The local dynamic-range-compression kernel: the four neighbour-weight tables of the block interpolation, the
// local-contrast controls, the two per-block grids of the DRC data record and its global tone curve.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_drc.h"

#include <algorithm>
#include <cmath>

namespace
{

uint32_t weight_word(double w)
{
    return ka_pal_trunc_to<uint32_t>(w * 32768.0, 0u, 32767u);
}

// Table 1 grows with the column, table 2 with the row and table 3 with both. At row 0, column 0
// table 0 gets 32767 and the others 0; at row 8, column 8 each gets 0.25 * 32768 = 8192.
void bilinear_weights(ka_pal_drc_1_params *p)
{
    for (int r = 0; r < 16; ++r)
    {
        for (int c = 0; c < 16; ++c)
        {
            const double tr = r / 16.0, tc = c / 16.0;
            const int i = r * 16 + c;
            p->blus_weight[0][i] = weight_word((1 - tr) * (1 - tc));
            p->blus_weight[1][i] = weight_word((1 - tr) * tc);
            p->blus_weight[2][i] = weight_word((1 - tc) * tr);
            p->blus_weight[3][i] = weight_word(tc * tr);
        }
    }
}

void kernel_weights(const ka_pal_drc_1_input &in, ka_pal_drc_1_params *p)
{
    if (in.blus_sp_sigma == 0)
    {
        // No spread at all has no kernel to evaluate (32767 / 0): every neighbour weighs the same.
        for (auto &table : p->blus_weight)
        {
            std::fill(std::begin(table), std::end(table), 8192u);
        }
        return;
    }
    // This scale puts position 16 at 32767 / sigma, so a sigma of 32767 gives w[0] = 1 and w[16] =
    // exp(-1), about 0.368, under either distribution.
    const double s = 32767.0 / (in.blus_sp_sigma * 16.0);
    double w[17];
    for (int i = 0; i <= 16; ++i)
    {
        const double x = i * s;
        w[i] = in.blus_sp_distribution != 0 ? std::exp(-x) : std::exp(-x * x);
    }
    for (int r = 0; r < 16; ++r)
    {
        for (int c = 0; c < 16; ++c)
        {
            const int i = r * 16 + c;
            // Dividing by this sum makes the four weights add up to one before truncation. With
            // sigma 32767, row 0, column 0 has a sum of about 1.871 and gets 17512, 6442, 6442 and
            // 2370.
            const double sum = w[16 - c] * w[r] + w[c] * w[r] + w[c] * w[16 - r] + w[16 - c] * w[16 - r];
            // A small sigma underflows the exponentials: with sigma 1, w[1] to w[16] are exactly
            // 0, so at row 8, column 8 the division would be 0 / 0.
            if (sum == 0.0)
            {
                for (auto &table : p->blus_weight)
                {
                    table[i] = 0;
                }
                continue;
            }
            p->blus_weight[0][i] = weight_word(w[c] * w[r] / sum);
            p->blus_weight[1][i] = weight_word(w[16 - c] * w[r] / sum);
            p->blus_weight[2][i] = weight_word(w[c] * w[16 - r] / sum);
            p->blus_weight[3][i] = weight_word(w[16 - c] * w[16 - r] / sum);
        }
    }
}

void lce_words(const ka_pal_drc_1_input &in, ka_pal_drc_1_params *p)
{
    p->blus_sim_min = static_cast<uint32_t>(in.blus_sim_min);
    p->lce_bypass = static_cast<uint32_t>(in.lce_bypass);
    p->lce_power = static_cast<uint32_t>(in.lce_power);
    p->lce_deadzone = static_cast<uint32_t>(in.lce_deadzone);
    p->lce_clip = static_cast<uint32_t>(in.lce_clip);
    p->lce_const = 13763;
    const double a = 32767.0 / in.lce_sigma_r_l;
    const double b = 32767.0 / in.lce_sigma_r_h;
    // The inverse carries 8 fraction bits: a sigma of 512 gives 32767 / 512 * 256, stored as
    // 16383. Sigmas below 256 exceed the upper limit.
    p->lce_sigma_inv = ka_pal_trunc_to<int32_t>(a * 256.0, -32768, 32767);
    // A zero sigma has an infinite inverse; the slope between the two would be meaningless, so it stays flat.
    p->lce_sigma_slope =
        in.lce_sigma_r_l == 0 || in.lce_sigma_r_h == 0 ? 0 : ka_pal_trunc_to<int32_t>(-(a - b) * 256.0, -32768, 32767);
}

int32_t set_up(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_drc_1_input &in, ka_pal_drc_1_params *p)
{
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr || p == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: DRC ERROR: Kernels are not available!");
        return -1;
    }
    const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
    p->weight_size = 16;
    // Sizes near the 32-bit end round up in 64 bits; the cell check below refuses what they give.
    p->grid_width = static_cast<int32_t>((int64_t{h.output_width} + 31) >> 4);
    // This is the count of 16-pixel blocks rounded up, plus one: 1080 lines give (1080 + 31) >> 4
    // = 69.
    p->grid_height = static_cast<int32_t>((int64_t{h.output_height} + 31) >> 4);
    const int64_t cells = int64_t{p->grid_width} * p->grid_height;
    if (p->grid_width < 0 || p->grid_height < 0 || cells > ka_drc_grid_cells)
    {
        // The grids hold 133,584 cells; a larger frame would be read and written past both of them.
        ka_log_write(0, "REZIR: ERROR: DRC ERROR: grid of %d x %d cells exceeds %u cells!", p->grid_width,
                     p->grid_height, ka_drc_grid_cells);
        p->bypass = 1;
        return -1;
    }
    // The grid size has to be stored before this early return, since copy_record still needs it
    // for a bypassed kernel.
    if (run_kernel->enable == 0 || in.bypass != 0)
    {
        p->bypass = 1;
        return 0;
    }
    p->bypass = 0;
    if (in.blus_sp_type == 0)
    {
        bilinear_weights(p);
    }
    else
    {
        kernel_weights(in, p);
    }
    lce_words(in, p);
    return 0;
}

void copy_record(const ka_drc_data_record &record, ka_pal_drc_1_params *p)
{
    const auto cells = static_cast<uint32_t>(p->grid_width * p->grid_height);
    std::copy(record.grid_a, record.grid_a + cells, p->grid_a);
    std::copy(record.grid_b, record.grid_b + cells, p->grid_b);
    const ka_drc_tone_curve &t = record.tone;
    p->gtm_mode = t.mode;
    p->gtm_x_max = t.knot_max;
    p->gtm_exponent = t.exponent;
    p->gtm_resolution = t.resolution;
    p->gtm_shift = t.shift;
    for (int j = 0; j < 32; ++j)
    {
        p->gtm_x[j] = t.knots[j];
        // A non-zero mode replaces the curve by a constant: slope 0 and, for a shift of 10, offset
        // 1024. The remainder keeps the shift count below 32, where the shift is defined.
        p->gtm_slope[j] = t.mode != 0 ? 0 : t.slopes[j];
        p->gtm_offset[j] = t.mode != 0 ? 1u << (t.shift % 32) : t.offsets[j];
    }
}

} // namespace

int32_t ka_pal_compute_drc_1(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_drc_1_input *tuning, void *drc,
                             void *output)
{
    if (tuning == nullptr)
    {
        return -1;
    }
    auto *p = static_cast<ka_pal_drc_1_params *>(output);
    if (set_up(run_kernel, *tuning, p) != 0 || drc == nullptr)
    {
        return -1;
    }
    copy_record(*static_cast<const ka_drc_data_record *>(drc), p);
    return 0;
}

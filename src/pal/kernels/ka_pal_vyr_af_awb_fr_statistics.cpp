// The vyr_af_awb_fr_statistics kernel: the combined focus, white-balance and filter-response statistics grid of
// the legacy block, 20 pixels in from each side and centred vertically, with its accumulator shifts, fixed
// filters and each filter's normalisation shift.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace
{

// Builds the record in two stages. The first sizes the grid, places its window and returns -1 if
// the window leaves the frame; the second writes the shifts, fixed words and filters, which do not
// depend on where the window lies. The block sizes found in the first stage also set the
// accumulator shifts of the second, so the order matters. A window failure therefore leaves the
// grid and enable words stored but the second stage unwritten.
struct ka_pal_vyr_af_awb_fr_statistics_params
{
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t block_width_log2;
    uint32_t block_height_log2;
    uint32_t grid_height_per_slice;
    uint32_t enable[3];
    uint32_t x_start;
    uint32_t y_start;
    uint32_t x_end;
    uint32_t y_end;
    uint32_t acc_shift[7];
    uint32_t fixed_a[16];
    uint32_t fixed_b[2];
    uint32_t fixed_c[2];
    uint32_t fixed_d[8];
    uint32_t fixed_e[3];
    uint32_t filters[7][7];
    uint32_t filter_shift[7];
    uint32_t fixed_f;
};
static_assert(offsetof(ka_pal_vyr_af_awb_fr_statistics_params, acc_shift) == 48);
static_assert(offsetof(ka_pal_vyr_af_awb_fr_statistics_params, filters) == 200);
static_assert(offsetof(ka_pal_vyr_af_awb_fr_statistics_params, fixed_f) == 424);
static_assert(sizeof(ka_pal_vyr_af_awb_fr_statistics_params) == 428);

constexpr int32_t kMargin = 20;

// log2 of the filter's gain, rounded, within the block's 6 ... 14; the last word is not part of the gain.
uint32_t filter_shift(const uint32_t c[7])
{
    // The first five words count twice and c[5] once: words that sum to 100 with a c[5] of 56 give
    // 256, whose log2 is 8, so the shift is 8.
    const int32_t doubled = static_cast<int32_t>(2 * (c[0] + c[1] + c[2] + c[3] + c[4]));
    const double s = std::log(static_cast<double>(doubled + static_cast<int32_t>(c[5]))) * (1.0 / std::log(2.0));
    // Written as a negation so that a NaN, from a negative sum, also lands here; a zero sum gives
    // minus infinity and ends at 6 too.
    if (!(s + 0.5 > 6.0))
    {
        return 6;
    }
    // The limit of 14 is applied while the value is still a double, so the cast to an integer
    // stays in range. Adding 0.5 before the cast rounds to nearest.
    return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(std::min(s + 0.5, 14.0)), 6, 14));
}

} // namespace

int32_t ka_pal_compute_vyr_af_awb_fr_statistics(const ka_isp_vyr_run_kernels *run_kernel, void *output)
{
    auto *p = static_cast<ka_pal_vyr_af_awb_fr_statistics_params *>(output);
    if (p == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: AF_AWB_FR ERROR: output ptr is not valid!");
        return -1;
    }
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: AF_AWB_FR ERROR: kernels are not available!");
        return -1;
    }
    const uint32_t on = run_kernel->enable != 0 ? 1 : 0;
    std::fill(std::begin(p->enable), std::end(p->enable), on);
    const int32_t w = run_kernel->resolution_history->output_width;
    const int32_t h = run_kernel->resolution_history->output_height;
    // The margins come off a width the graph gives; a frame narrower than them is a small frame, not a wrap.
    const auto inner = static_cast<int32_t>(std::max<int64_t>(int64_t{w} - 2 * kMargin, INT32_MIN));
    ka_pal_block_utils::calc_statistics_axis(inner, 8192, 20, 32, &p->grid_width, &p->block_width_log2);
    ka_pal_block_utils::calc_statistics_axis(h, 8192, 20, 32, &p->grid_height, &p->block_height_log2);

    // Takes the grid width just stored, so it has to come after the horizontal axis is sized.
    pal::ka_pal_common_calculate_af_awb_frstatistics_grid_height_per_slice(2, static_cast<int32_t>(p->grid_width),
                                                                           &p->grid_height_per_slice);
    p->x_start = kMargin;
    // Inclusive end, worked out in 64 bits so the shift and the margin cannot wrap before the
    // check. A frame 1960 wide with 1920 pixels of blocks ends at 1939, which is exactly the last
    // column allowed.
    const int64_t x_end = (int64_t{p->grid_width} << p->block_width_log2) + kMargin - 1;
    p->x_end = static_cast<uint32_t>(x_end);
    if (x_end > int64_t{w} - kMargin - 1)
    {
        ka_log_write(0, "REZIR: ERROR: ERROR: x_end > input_frame_width!");
        return -1;
    }
    const int64_t covered = int64_t{p->grid_height} << p->block_height_log2;
    // Half of the uncovered rows go above the grid: 1080 rows with 1024 covered start at 28 and
    // end at 1051. A grid taller than the frame starts at 0 instead of a negative row, and the
    // y_end check then rejects it.
    const int64_t y_start = std::max<int64_t>((h - covered) / 2, 0);
    p->y_start = static_cast<uint32_t>(y_start);
    const int64_t y_end = covered - 1 + y_start;
    p->y_end = static_cast<uint32_t>(y_end);
    if (y_end > int64_t{h} - 1)
    {
        ka_log_write(0, "REZIR: ERROR: ERROR: y_end > input_frame_height!");
        return -1;
    }

    p->fixed_f = 1;
    ka_pal_block_utils::af_awb_fr_set_shifts(static_cast<int32_t>(p->block_width_log2),
                                             static_cast<int32_t>(p->block_height_log2), p->acc_shift);
    std::fill(std::begin(p->fixed_a), std::end(p->fixed_a), 8u);
    // The eight words of fixed_d are passed as two halves, the second starting at word 4.
    ka_pal_block_utils::af_awb_fr_set_defaults(&p->fixed_b[0], &p->fixed_b[1], &p->fixed_c[0], &p->fixed_c[1],
                                               p->fixed_d, p->fixed_d + 4);
    p->fixed_e[0] = 0x0A0A;
    p->fixed_e[1] = 0xA0A0;
    p->fixed_e[2] = 0x5050;
    for (int k = 0; k < 7; ++k)
    {
        // Filters 1 and 3 are narrow and the other five wide. The shift is taken from the copied
        // row, so it follows any change to the coefficients.
        const uint32_t *f =
            k == 1 || k == 3 ? ka_pal_block_utils::af_awb_fr_filter_narrow : ka_pal_block_utils::af_awb_fr_filter_wide;
        std::copy(f, f + 7, p->filters[k]);
        p->filter_shift[k] = filter_shift(p->filters[k]);
    }
    return 0;
}

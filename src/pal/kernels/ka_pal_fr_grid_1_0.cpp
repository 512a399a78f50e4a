// The filter-response statistics grid kernel class: the grid of statistics cells over the frame, the fixed filter
// banks and their shifts once per stream, and the luma blending weight whenever it changes.
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>

namespace
{

// The record as 80 consecutive 32-bit words. The entries below fill it in place, and neither of
// them writes the members untouched and unused.
struct ka_pal_fr_grid_1_0_params
{
    uint32_t grid_width;
    uint32_t grid_height;
    uint32_t block_width_log2;
    uint32_t block_height_log2;
    uint32_t enable;
    uint32_t x_start;
    uint32_t y_start;
    uint32_t x_end;
    uint32_t y_end;
    uint32_t normalization_shift[4];
    uint32_t untouched[16];
    uint32_t fr_default_a[2];
    uint32_t fr_default_b;
    uint32_t fr_default_c;
    uint32_t fr_default_array_a[4];
    uint32_t fr_default_array_b[4];
    uint32_t filter_bank[2][14];
    uint32_t filter_gain_log2[4];
    uint32_t statistics_enable;
    uint32_t frame_width_class;
    uint32_t y_blending_weight[4];
    uint32_t unused;
};
// The offsets pin the groups to their places: nine grid words, four shifts and sixteen untouched
// words make 29 words, or 116 bytes. Adding, removing or resizing a member in front of one of
// these breaks the build.
static_assert(offsetof(ka_pal_fr_grid_1_0_params, fr_default_a) == 116);
static_assert(offsetof(ka_pal_fr_grid_1_0_params, filter_bank) == 164);
static_assert(offsetof(ka_pal_fr_grid_1_0_params, y_blending_weight) == 300);
static_assert(sizeof(ka_pal_fr_grid_1_0_params) == 320);

// Rounds the base-2 logarithm to the nearest whole number and limits it to 6..14. The cast to
// unsigned comes before the clamp, so the sum must be large enough that the rounded logarithm is
// not negative; both callers pass sums above 400.
uint32_t gain_log2(float sum)
{
    return std::clamp(static_cast<uint32_t>(std::floor(std::log2(sum) + 0.5f)), 6u, 14u);
}

} // namespace

namespace pal
{

class ka_pal_fr_grid_1_0_output : public PalOutput<ka_pal_fr_grid_1_0_params>
{
};

class PalKernel_fr_grid_1_0
    : public PalClassKernel<PalKernel_fr_grid_1_0, ka_pal_fr_grid_1_0_output, ka_pal_kernel_of("fr_grid_1_0")>
{
  public:
    // Pairs each compute entry with its change test. The stream constants have none; the blending
    // weight is tied to blendingChanged.
    static Table pacs()
    {
        return Table{{
            {&PalKernel_fr_grid_1_0::ka_pac_compute_fr_grid_1_0_stream_constant, nullptr},
            {&PalKernel_fr_grid_1_0::blending, &PalKernel_fr_grid_1_0::blendingChanged},
        }};
    }

    // Compares without storing. The new weight is remembered in blending, so a change stays
    // visible until that entry has really written it. A missing input counts as no change.
    bool blendingChanged(const ka_isp_vyr_run_kernels *, const ka_pal_af_y_blending_input *blending)
    {
        return blending != nullptr && static_cast<uint32_t>(blending->af_y_blending_weight) != last_weight;
    }

    int32_t ka_pac_compute_fr_grid_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                       const ka_pal_af_y_blending_input *blending,
                                                       PalOutputObject *output)
    {
        ka_pal_fr_grid_1_0_params *p = nullptr;
        // A false result from ready has two meanings, told apart by p: still null means there is
        // no payload, which is a failure, while a set p means the record was switched off and the
        // call succeeded.
        if (!ready(run_kernel, blending, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        // The history pointer can be followed here because ready has already refused a null one.
        const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
        p->enable = static_cast<uint32_t>(run_kernel->enable);
        ka_pal_block_utils::get_frame_width_class(run_kernel, &p->frame_width_class);
        // The 192 taken off the width is twice the horizontal margin of 96 passed further down, so
        // a width of 1920 is gridded as 1728. The height is used whole. The two values must change
        // together.
        ka_pal_block_utils::calc_grid_and_block_size(h.output_width - 192, 16, 32, 4, 8, &p->grid_width,
                                                     &p->block_width_log2);
        ka_pal_block_utils::calc_grid_and_block_size(h.output_height, 16, 24, 3, 8, &p->grid_height,
                                                     &p->block_height_log2);
        p->statistics_enable = 1;
        uint32_t x_start = 0, x_end = 0, y_start = 0, y_end = 0;
        const auto gw = static_cast<int32_t>(p->grid_width), gh = static_cast<int32_t>(p->grid_height);
        // The bounds go to locals first, so a failure leaves the four start and end words of the
        // record alone. The enable and grid words have been written by then.
        if (!ka_pal_block_utils::calculate_statistics_x_y_start_end_params(run_kernel, 96, 0, gw, p->block_width_log2,
                                                                           gh, p->block_height_log2, &x_start, &x_end,
                                                                           &y_start, &y_end, 1, 0))
        {
            const char *name = "pal::PalKernel_fr_grid_1_0::ka_pac_compute_fr_grid_1_0_stream_constant";
            ka_log_write(0, "REZIR: ERROR: %s: ERROR in a_x_start=%d, a_x_end=%d, a_y_start=%d, a_y_end=%d parameters",
                         name, static_cast<int>(x_start), static_cast<int>(x_end), static_cast<int>(y_start),
                         static_cast<int>(y_end));
            // The block sizes are logged as base-2 logarithms: a printed 5 means blocks 32 wide.
            ka_log_write(0,
                         "REZIR: ERROR: %s: ERROR (cfa_type=%d, x_margin_divider=%d, horizontal_margin=%d, "
                         "a_grid_width=%d, a_block_width=%d, a_grid_height=%d, a_block_height=%d)",
                         name, 1, 1, 96, gw, static_cast<int>(p->block_width_log2), gh,
                         static_cast<int>(p->block_height_log2));
            return -1;
        }
        p->x_start = x_start;
        p->x_end = x_end;
        p->y_start = y_start;
        p->y_end = y_end;
        // The helper gets room for seven shifts, of which the first four are used, each capped at
        // 15.
        uint32_t shifts[7];
        ka_pal_block_utils::af_awb_fr_set_shifts(static_cast<int32_t>(p->block_width_log2),
                                                 static_cast<int32_t>(p->block_height_log2), shifts);
        for (int i = 0; i < 4; ++i)
        {
            p->normalization_shift[i] = std::min(shifts[i], 15u);
        }
        ka_pal_block_utils::af_awb_fr_set_defaults(&p->fr_default_a[0], &p->fr_default_a[1], &p->fr_default_b,
                                                   &p->fr_default_c, p->fr_default_array_a, p->fr_default_array_b);
        // Must follow the defaults call, which is given the same word to fill.
        p->fr_default_c = 0;
        // Both banks get the same 14 words, seven wide values followed by seven narrow ones.
        for (auto &bank : p->filter_bank)
        {
            std::copy_n(ka_pal_block_utils::af_awb_fr_filter_wide, 7, bank);
            std::copy_n(ka_pal_block_utils::af_awb_fr_filter_narrow, 7, bank + 7);
        }
        // With these sums, log2(508) is about 8.99 and log2(408) about 8.67, so all four words
        // come out as 9.
        p->filter_gain_log2[0] = p->filter_gain_log2[2] = gain_log2(254.0f + 254.0f);
        p->filter_gain_log2[1] = p->filter_gain_log2[3] = gain_log2(216.0f + 192.0f);
        return 0;
    }

    // Writes one weight to all four words and remembers it, which makes blendingChanged answer
    // false until the input differs again. If ready refuses the inputs, last_weight stays as it
    // was and the change remains pending.
    int32_t blending(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_af_y_blending_input *blending,
                     PalOutputObject *output)
    {
        ka_pal_fr_grid_1_0_params *p = nullptr;
        if (!ready(run_kernel, blending, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        last_weight = static_cast<uint32_t>(blending->af_y_blending_weight);
        std::fill(std::begin(p->y_blending_weight), std::end(p->y_blending_weight), last_weight);
        return 0;
    }

    uint32_t last_weight = 0;

  private:
    // Sets *p before testing anything else, as the callers judge failure by it. With a payload but
    // a missing input, no resolution history or a disabled descriptor, it clears the enable word.
    // The blending input is required by both entries, even though the stream constants do not use
    // its value.
    static bool ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_af_y_blending_input *blending,
                      PalOutputObject *output, ka_pal_fr_grid_1_0_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return false;
        }
        if (run_kernel == nullptr || blending == nullptr || run_kernel->resolution_history == nullptr ||
            run_kernel->enable == 0)
        {
            (*p)->enable = 0;
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(fr_grid_1_0, pal::PalKernel_fr_grid_1_0, pal::ka_pal_fr_grid_1_0_output)

// The pafstatistics_1 kernel class and the phase-detection statistics set-up it shares with pafstatistics_1_1:
// the cell grid over the output frame (or over the area the phase-detection layout covers), the line length,
// the start that centres the grid on the line and the sum shift of the cell.
#include "pal/kernels/ka_pal_pafstatistics_1.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_legacy_bodies.h"
#include "pal/ka_pal_paf_pattern.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pal
{
namespace
{

// Cells across 4 .. 1024, cells down 1 .. 1024, line length 64 .. 16384.
constexpr int32_t kLimits[6] = {4, 1024, 1, 1024, 64, 16384};

// Rounds a cell count down to a multiple of four: 125 becomes 124, and anything from 0 to 3
// becomes 0, which the final limits raise again.
int32_t cut_to_four(int32_t cells)
{
    return cells - cells % 4;
}

uint16_t header_u16(const ka_cmc_pdaf_pixel_record &layout, uint32_t offset)
{
    uint16_t v = 0;
    // The header is addressed by byte offset, so the value is copied out rather than read through
    // a cast pointer.
    std::memcpy(&v, layout.header + offset, sizeof(v));
    return v;
}

} // namespace

// The resolution history must be present, as it is read without a test; the class below checks it
// first. The layout and the colour filter may both be null.
void pafstatistics_1_compute(const ka_isp_vyr_run_kernels &run_kernel, const ka_pal_pafstatistics_1_input &input,
                             const void *pdaf_layout, const void *color_filter, ka_pal_pafstatistics_1_params *p)
{
    const ka_isp_vyr_resolution_info &history = *run_kernel.resolution_history;
    const auto *layout = static_cast<const ka_cmc_pdaf_pixel_record *>(pdaf_layout);
    // Without a layout the type is 0, which matches none of the special cases.
    const uint16_t type = layout != nullptr ? header_u16(*layout, 8) : 0;

    p->enable = run_kernel.enable != 0 && input.paf_en != 0 ? 1 : 0;
    p->min_shift = input.min_shift;
    p->shift_steps = static_cast<uint32_t>(input.shift_steps);
    p->shift_step_size = static_cast<uint32_t>(input.shift_step_size);
    p->input_bpp = static_cast<uint32_t>(input.input_bpp);
    p->control_word = 10;

    int32_t frame_w = std::clamp(history.output_width, 64, 16384);
    int32_t frame_h = std::clamp(history.output_height, 1, 16383);
    // A type 2 layout with a line length of its own sizes the grid across from that length instead
    // of the frame width.
    const int32_t grid_w_source = type == 2 && input.pixels_per_line != 0 ? input.pixels_per_line : frame_w;
    int32_t gw = 0, gh = 0, ll = 0;
    // The grid and line length found here are starting values; the layout cases below may replace
    // them.
    ka_pal_paf_grid_compute(grid_w_source, frame_h, input.skip_horizontal_start, input.skip_vertical_start,
                            input.input_mode, kLimits, &gw, &gh);
    ka_pal_paf_grid_clamp(frame_w, input.pixels_per_line, input.input_mode, kLimits, &ll);

    p->accum_horizontal = static_cast<uint32_t>(input.accum_horizontal);
    p->skip_horizontal = static_cast<uint32_t>(input.skip_horizontal);
    p->accum_vertical = static_cast<uint32_t>(input.accum_vertical);
    p->skip_vertical = static_cast<uint32_t>(input.skip_vertical);
    // Kept only when there is no layout; otherwise the shift worked out from the cell count
    // overwrites it.
    p->paf_shifter = static_cast<uint32_t>(input.paf_shifter);
    p->paf_blacklevel = static_cast<uint32_t>(input.paf_blacklevel);
    std::transform(input.shading_coeff_l, input.shading_coeff_l + 192, p->shading_coeff_l,
                   [](int32_t v) { return static_cast<uint32_t>(v); });
    std::transform(input.shading_coeff_r, input.shading_coeff_r + 192, p->shading_coeff_r,
                   [](int32_t v) { return static_cast<uint32_t>(v); });
    p->paf_abs_shifter = static_cast<uint32_t>(input.paf_abs_shifter);
    // Split flag, mode and start positions are held in locals because the layout may change them;
    // they are stored once at the end.
    uint32_t split = static_cast<uint32_t>(input.split_across_multiple_lines);
    uint32_t mode = static_cast<uint32_t>(input.input_mode);
    int32_t xs = input.skip_horizontal_start, ys = input.skip_vertical_start;

    if (layout != nullptr)
    {
        const uint16_t sub_mode = header_u16(*layout, 10);
        if (type == 3 && sub_mode == 1)
        {
            // Every other column carries phase pixels: the line and the grid are halved across.
            ll = history.output_width >> 1;
            // A 4000 x 3000 output gives a line of 2000, 250 cells down and 125 across, cut to
            // 124.
            gh = std::clamp(history.output_height / 12, 1, 1024);
            gw = std::clamp(cut_to_four(history.output_width / 32), 4, 1024);
            mode = 3;
        }
        else if (type == 3 && sub_mode == 0 && color_filter != nullptr)
        {
            // A skip is kept only where the layout's first block starts past one block.
            xs = layout->start_x > layout->block_width ? xs : 0;
            ys = layout->start_y > layout->block_height ? ys : 0;
            uint32_t desc[ka_pal_paf_desc_words] = {};
            // If the pattern cannot be built, the earlier grid, line length and mode stand, but
            // the start positions adjusted just above stay changed.
            if (ka_pal_dpc_fill_paf_pattern(&history, layout, color_filter, desc) == ka_err_none)
            {
                const int32_t ws = static_cast<int32_t>(desc[4]);
                const int32_t hs = static_cast<int32_t>(desc[5]);
                const uint32_t variant = desc[49];
                // The pattern's own size replaces the output frame, so the stored frame words
                // describe the area the layout covers.
                frame_w = std::clamp(ws, 64, 16384);
                frame_h = std::clamp(hs, 1, 16383);
                const int32_t w = std::clamp(frame_w, 64, 16384);
                const int32_t h = std::clamp(frame_h, 12, 12288);
                // The low two bits of the variant choose the cell shape. For a 4608 x 2592 area
                // without skips, values 0 and 1 give a full line and 288 x 108 cells, while 2 and
                // 3 give a line of 2304 and 144 x 216 cells.
                if (variant % 4 < 2)
                {
                    // In this shape the vertical skip is taken off both ends and the horizontal
                    // one once; the other shape does the reverse.
                    ll = ws;
                    gh = (h - 2 * ys) / 24;
                    gw = (w - xs) / 16;
                }
                else
                {
                    ll = ws >> 1;
                    gh = (h - ys) / 12;
                    gw = (w - 2 * xs) / 32;
                }
                // Large skips can leave the count below 4 or even negative; the limits applied on
                // storing bring it back into range.
                gw = cut_to_four(gw);
                mode = variant;
            }
        }
        else if (type == 2)
        {
            // Lines are split when the frame is wider than the tuning's line length, whatever the
            // tuning's own split flag says.
            split = frame_w > input.pixels_per_line ? 1 : 0;
            if (int64_t{gw} * 16 < ll)
            {
                // Half of the unused line goes in front of the grid: a line of 1000 with 60 cells
                // of 16 leaves 40, so the grid starts at 20. A grid that fills the line keeps the
                // tuning's start.
                xs = (ll - gw * 16) / 2;
            }
        }
        const int64_t cells = int64_t{gw} * gh;
        // The whole part of log2 of the cell count. A count of zero or less has no usable
        // logarithm and gives 0.
        const int32_t s = cells > 0 ? static_cast<int32_t>(logf(static_cast<float>(cells)) / logf(2.0f)) : 0;
        // The shift begins at 1 for 128 cells and grows by one with each doubling. A grid of 64 x
        // 48 has 3072 cells, so s is 11 and the shift 5, or 4 for a type 3 layout.
        int32_t shifter = s >= 7 ? s - 6 : 0;
        if (type == 3 && shifter != 0)
        {
            --shifter;
        }
        p->paf_shifter = static_cast<uint32_t>(shifter);
    }

    p->split_across_multiple_lines = split;
    // Limits are applied after the shift was taken from the raw counts, so an empty grid is stored
    // as 4 x 1 with a shift of 0 when a layout is present.
    p->grid_width = static_cast<uint32_t>(std::clamp(gw, kLimits[0], kLimits[1]));
    p->grid_height = static_cast<uint32_t>(std::clamp(gh, kLimits[2], kLimits[3]));
    p->frame_width = static_cast<uint32_t>(frame_w);
    p->frame_height = static_cast<uint32_t>(frame_h);
    p->pixels_per_line = static_cast<uint32_t>(std::clamp(ll, kLimits[4], kLimits[5]));
    p->x_start = xs;
    p->y_start = ys;
    p->input_mode = mode;
}

} // namespace pal

namespace pal
{
class ka_pal_pafstatistics_1_output : public PalOutput<ka_pal_pafstatistics_1_params>
{
};
} // namespace pal

class PalKernel_pafstatistics_1
    : public pal::PalClassKernel<PalKernel_pafstatistics_1, pal::ka_pal_pafstatistics_1_output,
                                 ka_pal_kernel_of("pafstatistics_1")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_pafstatistics_1::ka_pac_compute_pafstatistics_1_stream_constant, nullptr}}};
    }

    int32_t ka_pac_compute_pafstatistics_1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                           const ka_pal_pafstatistics_1_input *input, void *pdaf_layout,
                                                           void *color_filter, pal::PalOutputObject *output)
    {
        // These failures return before anything is written, so the record keeps its earlier
        // content.
        if (output == nullptr || output->payload == nullptr || run_kernel == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: pafstatistics_1: output= %p, run_kernels=%p",
                         output != nullptr ? output->payload : nullptr, static_cast<const void *>(run_kernel));
            return -1;
        }
        auto *p = static_cast<ka_pal_pafstatistics_1_params *>(output->payload);
        if (run_kernel->resolution_history == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: No resolution history structure(run_kernels->resolution_history)!");
            return -1;
        }
        // The horizontal start must be a multiple of four. Otherwise, as with missing input, the
        // default record is written and the call still reports -1, so a failed return does not
        // mean an untouched record.
        if (input == nullptr || input->skip_horizontal_start % 4 != 0)
        {
            ka_pal_set_output_defaults_pafstatistics_1(p);
            return -1;
        }
        pal::pafstatistics_1_compute(*run_kernel, *input, pdaf_layout, color_filter, p);
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(pafstatistics_1, PalKernel_pafstatistics_1, pal::ka_pal_pafstatistics_1_output)

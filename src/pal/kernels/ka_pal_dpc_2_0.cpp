// The dpc_2_0 kernel class: the default record once per stream, then per frame the threshold curves, gains and
// short curves of the tuning, the records of the sensor's colour layout (or of its interleaved exposures) and the
// phase-detection pixels of the characterisation.
#include "pal/fixed/ka_pal_images_dpc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_dpc_family.h"
#include "pal/ka_pal_dpc_patterns.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_paf_pattern.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>

namespace
{

constexpr uint32_t select_words = 258, flag_words = 274, record_words = 290, block_words = 674;
constexpr uint32_t afenable_word = 723, width_word = 725, bypass_word = 807, point_flag_words = 808;
constexpr uint32_t points_word = 824, saturation_word = 829, detail_word = 846, mode_word = 857;
constexpr uint32_t gain_curve_word = 876, setup_curve_word = 886;
constexpr uint32_t paf_pattern_clear = 765;

// What the per-frame entry rewrites of the default record before it computes: the pattern-select words, the
// block's own default record table and the mode words.
constexpr ka_pal_image_item frame_items[] = {{4 * select_words, 16, 5},
                                             {4 * record_words, 1, 0},
                                             ka_pal_table_item(4 * record_words + 4, ka_pal_images::dpc_pattern_rows),
                                             {4 * (record_words + 128), 256, 0},
                                             {4 * 856, 1, 0},
                                             {4 * 859, 1, 1}};
constexpr ka_pal_image frame_image = ka_pal_default_image(3584, frame_items, 0, &ka_pal_images::dpc_2_0);
static_assert(ka_pal_image_holds(frame_image));

} // namespace

namespace pal
{
class ka_pal_dpc_2_0_output : public PalOutput<ka_pal_record_bytes<ka_pal_kernel_of("dpc_2_0")>>
{
};
} // namespace pal

class PalKernel_dpc_2_0
    : public pal::PalClassKernel<PalKernel_dpc_2_0, pal::ka_pal_dpc_2_0_output, ka_pal_kernel_of("dpc_2_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_dpc_2_0::ka_pac_compute_dpc_2_0_stream_constant, nullptr},
                      {&PalKernel_dpc_2_0::ka_pac_compute_dpc_2_0_per_frame, &PalKernel_dpc_2_0::alwaysChanged}}};
    }

    // The default record; true when the kernel is enabled and has all it computes from.
    static bool writeDefaults(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dpc_2_0_input *tuning,
                              const ka_pal_wb_gains_input *wb, const void *color_filter,
                              const ka_pal_exposure_input *exposure, uint32_t *words)
    {
        ka_pal_set_output_defaults_dpc_2_0(words);
        if (run_kernel == nullptr || tuning == nullptr || wb == nullptr || color_filter == nullptr ||
            exposure == nullptr || run_kernel->resolution_history == nullptr)
        {
            return false;
        }
        if (run_kernel->enable == 0)
        {
            words[bypass_word] = 1;
            return false;
        }
        return true;
    }

    int32_t ka_pac_compute_dpc_2_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                   const ka_pal_dpc_2_0_input *tuning, const ka_pal_wb_gains_input *wb,
                                                   void *color_filter, const ka_pal_exposure_input *exposure, void *,
                                                   pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        writeDefaults(run_kernel, tuning, wb, color_filter, exposure, reinterpret_cast<uint32_t *>(payload->bytes));
        return 0;
    }

    int32_t ka_pac_compute_dpc_2_0_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                             const ka_pal_dpc_2_0_input *tuning, const ka_pal_wb_gains_input *wb,
                                             void *color_filter, const ka_pal_exposure_input *exposure, void *record,
                                             pal::PalOutputObject *output)
    {
        auto *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(payload->bytes);
        if (!writeDefaults(run_kernel, tuning, wb, color_filter, exposure, words))
        {
            return 0;
        }
        const ka_pal_dpc_2_0_input &t = *tuning;
        const ka_isp_vyr_resolution_info *history = run_kernel->resolution_history;
        ka_pal_write_image(&frame_image, words);
        words[bypass_word] = static_cast<uint32_t>(t.bypass);
        words[afenable_word] = static_cast<uint32_t>(t.afenable);
        words[width_word] = static_cast<uint32_t>(history->output_width);

        ka_err status = ka_err_none;
        ka_pal_dpc_write_thresholds(ka_pal_dpc_2_0_layout, t.configunitcolddistvsmedian_x, words);
        status |= ka_pal_dpc_write_gains(ka_pal_dpc_2_0_layout, wb, words);
        ka_pal_dpc_write_median_scaling(ka_pal_dpc_2_0_layout, t.softness_thr, words);
        words[saturation_word] = static_cast<uint32_t>(t.saturation_thr);
        ka_pal_dpc_write_detail_curve(t.brightness_thr, t.darkness_thr, words, detail_word);
        ka_pal_dpc_write_gain_curve(t.med_blend_power, words, gain_curve_word);
        status |= colourLayout(t, color_filter, exposure, history, words);

        const auto *pdaf = static_cast<const ka_cmc_pdaf_pixel_record *>(record);
        if (ka_pal_dpc_paf_usable(pdaf))
        {
            status |= ka_pal_dpc_write_paf_positions(ka_pal_dpc_2_0_layout, history, pdaf, words);
            std::fill(words + paf_pattern_clear, words + paf_pattern_clear + 32, 0u);
            uint32_t desc[ka_pal_paf_desc_words] = {};
            const ka_err pattern = ka_pal_dpc_fill_paf_pattern(history, pdaf, color_filter, desc);
            if (pattern == ka_err_none)
            {
                ka_pal_dpc_write_paf_pattern(ka_pal_dpc_2_0_layout, desc, words);
            }
            else if (pattern != ka_err_unsupported)
            {
                status |= pattern;
            }
        }
        if (colourClass(color_filter) == 1)
        {
            words[afenable_word] = 0;
        }
        return status;
    }

    static int32_t colourClass(const void *color_filter)
    {
        int32_t kind = 0;
        ka_pal_dpc_color_order_to_index(ka_pal_cfa_order(color_filter), &kind);
        return kind;
    }

    // The records, parameter block and flags of the sensor's colour layout.
    static ka_err colourLayout(const ka_pal_dpc_2_0_input &t, const void *color_filter,
                               const ka_pal_exposure_input *exposure, const ka_isp_vyr_resolution_info *history,
                               uint32_t *words)
    {
        const ka_pal_dpc_cell_offsets offsets = ka_pal_dpc_cell_offsets_of(history);
        const bool multi = exposure->num_of_exposures >= 2;
        const int32_t kind = colourClass(color_filter);
        ka_err status = ka_err_none;
        uint32_t select = 1, flag = 0, point_flag = 0;
        if (kind == 2)
        {
            words[mode_word] = 0;
            status |=
                ka_pal_dpc_select_pattern_table(offsets, color_filter, words + select_words, words + record_words);
            for (const uint32_t w : {689u, 695u, 719u})
            {
                std::fill(words + w, words + w + 3, 0u);
            }
            static constexpr uint32_t flags[16] = {0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 2, 0, 2};
            std::copy(flags, flags + 16, words + flag_words);
            return status;
        }
        if (kind == 0 && multi)
        {
            words[mode_word] = 3;
            uint32_t knots[4];
            int32_t values[3], slopes[3];
            status |=
                ka_pal_dpc_setup_2_0(exposure, offsets, color_filter, t.directional_details_thr, words + block_words,
                                     words + ka_pal_dpc_2_0_layout.gains, words + record_words, knots, values, slopes);
            ka_pal_dpc_put_short_curve(words, setup_curve_word, knots, values, slopes);
        }
        else if (kind == 1 && multi)
        {
            words[mode_word] = 2;
            select = 0;
        }
        else
        {
            words[mode_word] = 0;
            ka_pal_dpc_fill_records(kind == 0 ? ka_pal_dpc_class0_records : ka_pal_dpc_class1_records,
                                    ka_pal_dpc_shared_records, words + record_words);
            std::copy(ka_pal_dpc_class_block, ka_pal_dpc_class_block + ka_pal_dpc_block_words, words + block_words);
            ka_pal_dpc_write_curve_points(t.directional_details_thr, words, points_word);
            point_flag = 1;
        }
        if (kind == 1)
        {
            flag = 2;
            point_flag = select;
            std::fill(words + detail_word, words + detail_word + 3, 0u);
            std::fill(words + detail_word + 7, words + detail_word + 10, 0u);
        }
        std::fill(words + select_words, words + select_words + 16, select);
        std::fill(words + flag_words, words + flag_words + 16, flag);
        std::fill(words + point_flag_words, words + point_flag_words + 16, point_flag);
        return status;
    }
};

KA_PAL_CLASS_KERNEL(dpc_2_0, PalKernel_dpc_2_0, pal::ka_pal_dpc_2_0_output)

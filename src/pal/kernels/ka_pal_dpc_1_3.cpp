// The dpc_1_3 kernel entry: the 2.0 block's curves, gains, detail curve and direction points in the 1.1 record
// layout, with the phase-detection section of the characterisation.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_images_dpc.h"
#include "pal/ka_pal_dpc_family.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_paf_pattern.h"
#include "ulo/cmc/ka_cmc_records.h"

#include <algorithm>

namespace
{

constexpr uint32_t afenable_word = 2975, width_word = 2979, bypass_word = 3061;
constexpr uint32_t points_word = 3078, saturation_word = 3083, detail_word = 3100;
constexpr uint32_t paf_clear_words = 3019; // byte 12076

// The fixed section of an enabled block: no phase-detection pixel set, the 1.1 tables and the typed drop pattern.
constexpr ka_pal_image_item fixed_items[] = {ka_pal_table_item(128, ka_pal_images::dpc_threshold_r2),
                                             ka_pal_table_item(160, ka_pal_images::dpc_threshold_r2),
                                             ka_pal_table_item(192, ka_pal_images::dpc_threshold_r2),
                                             ka_pal_table_item(224, ka_pal_images::dpc_threshold_r2),
                                             ka_pal_table_item(384, ka_pal_images::dpc_threshold_r4),
                                             ka_pal_table_item(416, ka_pal_images::dpc_threshold_r4),
                                             ka_pal_table_item(448, ka_pal_images::dpc_threshold_r4),
                                             ka_pal_table_item(480, ka_pal_images::dpc_threshold_r4),
                                             {512, 32, 256},
                                             ka_pal_table_item(1208, ka_pal_images::dpc_values_a),
                                             ka_pal_table_item(5304, ka_pal_images::dpc_values_b),
                                             {9400, 32, 2},
                                             {9528, 16, 1},
                                             ka_pal_table_item(11704, ka_pal_images::dpc_pattern_tail),
                                             {11896, 1, 3},
                                             ka_pal_table_item(11908, ka_pal_images::dpc_1_3_11908),
                                             {12068, 2, 1024},
                                             {12204, 1, 1},
                                             {12248, 16, 1}};
constexpr ka_pal_image fixed_image = ka_pal_default_image(12448, fixed_items);
static_assert(ka_pal_image_holds(fixed_image));

} // namespace

int32_t ka_pal_compute_dpc_1_3(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dpc_1_3_input *tuning,
                               const ka_pal_wb_gains_input *wb, void *color_filter, void *record, void *output)
{
    if (run_kernel == nullptr || tuning == nullptr || wb == nullptr || color_filter == nullptr || output == nullptr)
    {
        ka_log_write(0, "DPC_1_3 compute argument error ");
        return 32;
    }
    uint32_t *words = static_cast<uint32_t *>(output);
    if (run_kernel->enable == 0)
    {
        words[bypass_word] = 1;
        return 0;
    }
    const ka_isp_vyr_resolution_info *history = run_kernel->resolution_history;
    ka_pal_write_image(&fixed_image, output);
    words[bypass_word] = static_cast<uint32_t>(tuning->bypass);
    words[afenable_word] = static_cast<uint32_t>(tuning->afenable);
    words[width_word] = history != nullptr ? static_cast<uint32_t>(history->output_width) : 0u;
    std::copy(ka_pal_dpc_typed_records(), ka_pal_dpc_typed_records() + ka_pal_dpc_record_words, words + 2542);

    ka_pal_dpc_write_thresholds(ka_pal_dpc_1_3_layout, tuning->configunitcolddistvsmedian_x, words);
    ka_err status = ka_pal_dpc_write_gains(ka_pal_dpc_1_3_layout, wb, words);
    ka_pal_dpc_write_median_scaling(ka_pal_dpc_1_3_layout, tuning->softness_thr, words);
    words[saturation_word] = static_cast<uint32_t>(tuning->saturation_thr);
    ka_pal_dpc_write_detail_curve(tuning->brightness_thr, tuning->darkness_thr, words, detail_word);
    ka_pal_dpc_write_curve_points(tuning->directional_details_thr, words, points_word);

    // A record whose periods are 0 cannot place a pixel: the section stays as without one.
    const auto *pdaf = static_cast<const ka_cmc_pdaf_pixel_record *>(record);
    if (!ka_pal_dpc_paf_usable(pdaf))
    {
        return status;
    }
    // Too many pixels (or no history to place them in) leaves the whole section as it is.
    if (const ka_err positions = ka_pal_dpc_write_paf_positions(ka_pal_dpc_1_3_layout, history, pdaf, words);
        positions != ka_err_none)
    {
        return status | positions;
    }
    std::fill(words + paf_clear_words, words + paf_clear_words + 32, 0u);
    uint32_t desc[ka_pal_paf_desc_words] = {};
    const ka_err pattern = ka_pal_dpc_fill_paf_pattern(history, pdaf, color_filter, desc);
    if (pattern == ka_err_unsupported)
    {
        return status;
    }
    if (pattern != ka_err_none)
    {
        return status + pattern;
    }
    ka_pal_dpc_write_paf_pattern(ka_pal_dpc_1_3_layout, desc, words);
    return status;
}

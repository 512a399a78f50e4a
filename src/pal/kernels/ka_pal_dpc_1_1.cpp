// The dpc_1_1 kernel entry: the 2.0 block's curves and gains in the 1.1 record, with its fixed tables and, for the
// typed drop pattern, its own record table.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_images_dpc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_dpc_family.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>

namespace
{

constexpr uint32_t drop_enable_words = 2382; // byte 9528
constexpr uint32_t drop_clear_words = 2398;  // byte 9592
constexpr uint32_t pattern_words = 2542;     // byte 10168
constexpr uint32_t block_words = 2926;       // byte 11704
constexpr uint32_t size_words = 2979;        // byte 11916

} // namespace

int32_t ka_pal_compute_dpc_1_1(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dpc_1_1_input *tuning,
                               const ka_pal_wb_gains_input *wb, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: DPC_1_1 ERROR: output ptr is not valid!");
        return -1;
    }
    uint32_t *words = static_cast<uint32_t *>(output);
    ka_pal_set_output_defaults_dpc_1_1(output);
    if (tuning == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: DPC_1_1 ERROR: input parameters missing!");
        return -1;
    }
    if (run_kernel == nullptr || run_kernel->resolution_history == nullptr)
    {
        return -1;
    }
    words[size_words] = static_cast<uint32_t>(run_kernel->resolution_history->output_width);
    words[size_words + 1] = static_cast<uint32_t>(run_kernel->resolution_history->output_height);
    ka_pal_dpc_write_thresholds(ka_pal_dpc_1_1_layout, tuning->configunitcolddistvsmedian_x, words);
    ka_pal_dpc_write_gains(ka_pal_dpc_1_1_layout, wb, words);
    ka_pal_dpc_write_median_scaling(ka_pal_dpc_1_1_layout, tuning->softness_thr, words);
    if (tuning->type_selection != 0)
    {
        return 0;
    }
    std::fill(words + drop_enable_words, words + drop_enable_words + 16, 1u);
    std::fill(words + drop_clear_words, words + drop_clear_words + 16, 0u);
    std::copy(ka_pal_dpc_typed_records(), ka_pal_dpc_typed_records() + ka_pal_dpc_record_words, words + pattern_words);
    std::copy(std::begin(ka_pal_images::dpc_pattern_tail), std::end(ka_pal_images::dpc_pattern_tail),
              words + block_words);
    return 0;
}

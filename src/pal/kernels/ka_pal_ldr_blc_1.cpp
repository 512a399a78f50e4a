// The ldr_blc_1 kernel entry: four per-channel black levels of the low-dynamic-range path.
#include "cipr/ka_log.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_level_gain.h"

#include <algorithm>

// Writes one word per level. A null argument is logged and returns -1 with the output untouched,
// while a disabled control or run kernel returns 0 with four zeros. Otherwise cc1 to cc4 go in
// that order through ka_pal_level_fixed at scale 1, with 0 and 32767 as bounds.
int32_t ka_pal_compute_ldr_blc_1(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_black_level_input *levels,
                                 const ka_pal_ldr_blc_1_input *control, void *output)
{
    if (run_kernel == nullptr || levels == nullptr || control == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: LDR_BLC_1 ERROR: Necessary input not provided!");
        return -1;
    }
    uint32_t *words = static_cast<uint32_t *>(output);
    if (control->enable == 0 || run_kernel->enable == 0)
    {
        std::fill(words, words + 4, 0u);
        return 0;
    }
    const float cc[4] = {levels->cc1, levels->cc2, levels->cc3, levels->cc4};
    for (int i = 0; i < 4; ++i)
    {
        words[i] = static_cast<uint32_t>(ka_pal_level_fixed(cc[i], 1.0f, 0, 32767));
    }
    return 0;
}

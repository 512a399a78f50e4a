// The hdr_blc_1 kernel entry: the four black levels at the bit alignment of the HDR pipe.
#include "cipr/ka_log.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_level_gain.h"
#include "pal/kernels/ka_pal_hdr_front.h"

#include <algorithm>

int32_t ka_pal_compute_hdr_blc_1(const ka_isp_vyr_run_kernels *run_kernel, void *color_filter,
                                 const ka_pal_black_level_input *levels, const ka_pal_hdr_blc_1_input *control,
                                 void *output)
{
    if (run_kernel == nullptr || output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: HDR_BLC_1 ERROR: Necessary input not provided!");
        return -1;
    }
    int32_t *words = static_cast<int32_t *>(output);
    const bool enabled = control != nullptr ? control->enable != 0 : true;
    if (!enabled || run_kernel->enable == 0)
    {
        std::fill(words, words + 4, 0);
        return 0;
    }
    const int32_t in = run_kernel->bpp_info.in > 0    ? run_kernel->bpp_info.in
                       : run_kernel->metadata[0] != 0 ? run_kernel->metadata[0]
                                                      : ka_pal_hdr_sensor_depth(color_filter);
    const int32_t align = control != nullptr ? control->MSBalign : 30;
    const int32_t out = align != 0 ? align : in;
    // An alignment below the input depth would shift by a negative count: such data keeps its scale.
    const float scale = out >= in ? ka_pal_alignment_scale(out - in) : 1.0f;
    const int32_t upper = 1 << std::clamp(out, 0, 30);
    const float cc[4] = {levels != nullptr ? levels->cc1 : 0.0f, levels != nullptr ? levels->cc2 : 0.0f,
                         levels != nullptr ? levels->cc3 : 0.0f, levels != nullptr ? levels->cc4 : 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        words[i] = ka_pal_level_fixed(cc[i], scale, 0, upper);
    }
    return 0;
}

// The input-system pixel formatters and pixel precision adapters. The three formatters are one computation over
// their own inputs: the crop window's parity, even left edge, top and cropped size, then the bypass switch. The
// adapters write their constant words.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{

int32_t pixelformatter(const ka_isp_vyr_run_kernels *run_kernel, const int32_t *bypass, void *output)
{
    if (output == nullptr)
    {
        return 0;
    }
    auto *words = static_cast<uint32_t *>(output);
    const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
    if (res == nullptr)
    {
        words[0] = 1;
        return 0;
    }
    const ka_isp_vyr_crop &crop = res->input_crop;
    const int32_t parity = crop.left % 2; // -1 for a negative odd crop
    words[1] = static_cast<uint32_t>(parity);
    words[2] = static_cast<uint32_t>(crop.left - parity);
    words[3] = static_cast<uint32_t>(crop.top);
    words[4] = ka_pal_block_utils::cropped_size(res->input_width, crop.left, crop.right);
    words[5] = ka_pal_block_utils::cropped_size(res->input_height, crop.top, crop.bottom);
    // The layer core always hands the formatter its input; without one the input's default (0) stands in.
    words[0] = run_kernel->enable != 0 ? static_cast<uint32_t>(bypass != nullptr ? *bypass : 0) : 1;
    return 0;
}

} // namespace

KA_PAL_BYPASS_FAMILY_ENTRY(pixelformatter, pixelformatter)
KA_PAL_BYPASS_FAMILY_ENTRY(pixelformatter_b, pixelformatter)
KA_PAL_BYPASS_FAMILY_ENTRY(pixelformatter_c, pixelformatter)

// The adapters' words are their default records (post_sis differs in word 3); the descriptor is not read.
#define KA_PAL_PIXPRECADAPTER_ENTRY(name)                                                                              \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *, void *output)                                        \
    {                                                                                                                  \
        ka_pal_set_output_defaults_##name(output);                                                                     \
        return 0;                                                                                                      \
    }
KA_PAL_PIXPRECADAPTER_ENTRY(pixprecadapter_post_sis)
KA_PAL_PIXPRECADAPTER_ENTRY(pixprecadapter_s2v_c)
KA_PAL_PIXPRECADAPTER_ENTRY(pixprecadapter_v2s_4)
#undef KA_PAL_PIXPRECADAPTER_ENTRY

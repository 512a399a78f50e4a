// The still and video crops: the crop of the kernel instance from its run kernel and the input's bypass switch;
// a disabled instance bypasses, with its crops still written.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_block_utils.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

namespace
{

int32_t vyr_crop(const ka_isp_vyr_run_kernels *run_kernel, const int32_t *bypass, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    auto *words = static_cast<uint32_t *>(output);
    // The layer core always hands the kernel its input; without one the input's default (0) stands in.
    words[0] =
        run_kernel != nullptr && run_kernel->enable == 0 ? 1u : static_cast<uint32_t>(bypass != nullptr ? *bypass : 0);
    const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
    const ka_isp_vyr_crop crop = res != nullptr ? res->input_crop : ka_isp_vyr_crop{};
    words[1] = static_cast<uint32_t>(crop.left);
    words[2] = static_cast<uint32_t>(crop.top);
    words[3] = static_cast<uint32_t>(crop.right);
    words[4] = static_cast<uint32_t>(crop.bottom);
    return 0;
}

} // namespace

KA_PAL_BYPASS_FAMILY_ENTRY(vyr_cropstills, vyr_crop)
KA_PAL_BYPASS_FAMILY_ENTRY(vyr_cropvideo, vyr_crop)

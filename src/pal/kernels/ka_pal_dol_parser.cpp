// dol_parser: where the active image of a DOL frame lies and which line format code to expect. Without a run
// kernel or its resolution record the payload is left as it is.
#include "cipr/ka_log.h"
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_kernels.h"

#include <algorithm>

namespace
{

constexpr uint32_t fallback_format = 86;

// The parser's range is 0..65536, one more than a 16-bit field.
uint32_t clamp_geometry(int64_t v)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 65536));
}

} // namespace

int32_t ka_pal_compute_dol_parser(const ka_isp_vyr_run_kernels *run_kernel, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: dol_parser: no valid output pointer.");
        return -1;
    }
    const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
    if (res == nullptr)
    {
        return 0;
    }
    auto *words = static_cast<uint32_t *>(output);
    const uint32_t code = static_cast<uint32_t>(run_kernel->metadata[0]);
    const ka_isp_vyr_crop &crop = res->input_crop;
    words[0] = code >= 8 && code <= fallback_format ? code : fallback_format;
    words[1] = clamp_geometry(crop.left);
    words[2] = clamp_geometry(crop.top);
    words[3] = clamp_geometry(static_cast<int64_t>(res->input_width) - crop.right - crop.left);
    words[4] = clamp_geometry(static_cast<int64_t>(res->input_height) - crop.bottom - crop.top);
    return 0;
}

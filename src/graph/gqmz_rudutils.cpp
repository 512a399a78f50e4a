#include "graph/gqmz_rudutils.h"

#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"

namespace GQMZ
{
namespace
{
void dumpResolutionInfos(const ka_isp_vyr_run_kernels *kernel)
{
    if (kernel->resolution_info == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "res info: NULL");
        return;
    }
    if (kernel->resolution_info_count == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "res_info: %s",
                   VyrRudUtils::resInfoToString(kernel->resolution_info).c_str());
        return;
    }
    for (uint32_t index = 0; index < kernel->resolution_info_count; ++index)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "res_info[%d]: %s", static_cast<int32_t>(index),
                   VyrRudUtils::resInfoToString(&kernel->resolution_info[index]).c_str());
}
} // namespace

std::string VyrRudUtils::resInfoToString(const ka_isp_vyr_resolution_info *info)
{
    if (info == nullptr)
        return "NULL";
    char text[256] = {};
    ka_cipr_snprintf(text, sizeof(text), sizeof(text) - 1,
                     "(iw: %d ih: %d (l: %d, t: %d, r: %d, b: %d),ow: %d, oh: %d (l: %d, t: %d, r: %d, b: %d)",
                     info->input_width, info->input_height, info->input_crop.left, info->input_crop.top,
                     info->input_crop.right, info->input_crop.bottom, info->output_width, info->output_height,
                     info->output_crop.left, info->output_crop.top, info->output_crop.right, info->output_crop.bottom);
    return text;
}

const char *VyrRudUtils::kernelStateName(int32_t enable)
{
    switch (enable)
    {
    case KA_ISP_VYR_KERNEL_BYPASS:
        return "BYPASS";
    case KA_ISP_VYR_KERNEL_ENABLED:
        return "ENABLED";
    case KA_ISP_VYR_KERNEL_DISABLED:
        return "DISABLED";
    default:
        return "NOT SUPPORTED";
    }
}

void VyrRudUtils::dumpRunKernel(const ka_isp_vyr_run_kernels *kernel)
{
    if (kernel == nullptr)
        return;
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "kernel_uuid: %d [%s (%d)]", static_cast<int32_t>(kernel->kernel_uuid),
               kernelStateName(kernel->enable), kernel->enable);
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "stream_id %d", kernel->stream_id);
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "metadata: (%d %d %d %d)", kernel->metadata[0], kernel->metadata[1],
               kernel->metadata[2], kernel->metadata[3]);
    dumpResolutionInfos(kernel);
    if (kernel->resolution_history != nullptr)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s:%s", "resolution_history",
                   resInfoToString(kernel->resolution_history).c_str());
    else
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "res history: NULL");
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "bpp_info in:%d out:%d", kernel->bpp_info.in, kernel->bpp_info.out);
}

void VyrRudUtils::dumpRunKernels(const ka_isp_vyr_run_kernels *kernels, uint32_t count)
{
    if (kernels == nullptr)
        return;
    for (uint32_t index = 0; index < count; ++index)
    {
        if (index != 0)
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "-------------------------------------------------------");
        dumpRunKernel(&kernels[index]);
    }
}

} // namespace GQMZ

// Text forms of run-kernel descriptors and resolution records for the logs of the run-kernel builders.
#pragma once

#include <cstdint>
#include <string>

#include "graph/gqmz_rundesc.h"

namespace GQMZ
{

class VyrRudUtils
{
  public:
    // "(iw: .. ih: .. (l: .., t: .., r: .., b: ..),ow: .. oh: .. (l: .., ...))", at most 255 characters.
    static std::string resInfoToString(const ka_isp_vyr_resolution_info *info);
    // Logs every entry at the error-and-dump level, entries separated by a line of dashes.
    static void dumpRunKernels(const ka_isp_vyr_run_kernels *kernels, uint32_t count);
    static void dumpRunKernel(const ka_isp_vyr_run_kernels *kernel);
    // "BYPASS", "ENABLED", "DISABLED" or "NOT SUPPORTED".
    static const char *kernelStateName(int32_t enable);
};

} // namespace GQMZ

// The statistics-image scalers: one shared computation. sis_1 writes its payload directly; the two 1_0 rows
// compute into a record of their own and copy it only when the computation ran.
#include "pal/ka_pal_format_internals.h"
#include "pal/ka_pal_kernels.h"

#include <cstring>

int32_t ka_pal_compute_sis_1(const ka_isp_vyr_run_kernels *run_kernel, void *ltm_result, void *output)
{
    return ka_pal_compute_sis_1_intern(run_kernel, ltm_result, output);
}

namespace
{
int32_t sis_1_0(const ka_isp_vyr_run_kernels *run_kernel, const void *ltm_result, void *output)
{
    uint32_t record[2] = {};
    const int32_t result = ka_pal_compute_sis_1_intern(run_kernel, ltm_result, record);
    if (result != -1 && output != nullptr)
    {
        std::memcpy(output, record, sizeof(record));
    }
    return output == nullptr ? -1 : result;
}
} // namespace

int32_t ka_pal_compute_sis_1_0_a(const ka_isp_vyr_run_kernels *run_kernel, void *ltm_result, void *output)
{
    return sis_1_0(run_kernel, ltm_result, output);
}

int32_t ka_pal_compute_sis_1_0_b(const ka_isp_vyr_run_kernels *run_kernel, void *ltm_result, void *output)
{
    return sis_1_0(run_kernel, ltm_result, output);
}

/*
 * Runs the kernels' compute functions through one table of calls indexed by kernel number.
 * Whole-context runs walk prepared steps and pass no run kernel, whereas a single run kernel is
 * looked up by its uuid and may bring a system API blob. Either way the result goes to the
 * context's output pointer for the record slot, so those pointers must be set beforehand.
 */
#include "pal/ka_pal_dispatch.h"

#include "cipr/ka_log.h"
#include "pal/ka_pal_context.h"
#include "pal/ka_pal_dispatch_call.h"
#include "pal/ka_pal_kernels.h"

#include <array>
#include <cstring>
#include <utility>

namespace
{

constexpr ka_pal_kernel_call kernel_calls[] = {
#define KA_PAL_KERNEL_CALL(name, compute, defaults, disabled, alloc)                                                   \
    &ka_pal_call_kernel<ka_pal_kernel_of(#name), &compute>,
    KA_PAL_KERNEL_NAMES(KA_PAL_KERNEL_CALL)
#undef KA_PAL_KERNEL_CALL
};
// Checks the count only; the order of KA_PAL_KERNEL_NAMES must also match the kernel numbers in
// ka_pal_record_rows.
static_assert(std::size(kernel_calls) == ka_pal_kernel_count);

constexpr std::array<ka_pal_compute_step, ka_pal_record_count> all_steps = [] {
    std::array<ka_pal_compute_step, ka_pal_record_count> steps{};
    for (uint16_t slot = 0; slot < ka_pal_record_count; ++slot)
    {
        const uint16_t kernel = ka_pal_record_rows[slot].kernel;
        steps[slot] = {ka_pal_kernel_rows[kernel].name, kernel_calls[kernel], slot};
    }
    return steps;
}();

} // namespace

// Absent or wrongly sized blobs give null silently, and only a differing uuid is logged. The
// result points into the caller's blob, past its 4-byte header.
void *ka_pal_system_api_payload(const ka_pal_kernel_row &kernel, const ka_isp_vyr_run_kernels &run_kernel)
{
    const ka_isp_vyr_system_api &blob = run_kernel.system_api;
    if (kernel.system_api_size == 0 || blob.size != kernel.system_api_size || blob.data == nullptr)
    {
        return nullptr;
    }
    uint16_t uuid = 0;
    std::memcpy(&uuid, blob.data, sizeof(uuid));
    if (uuid != kernel.system_api_uuid)
    {
        ka_log_write(
            0, "%s (uuid:%ld): run_kernel system_api UUID (%ld) is different than that kernel system_api UUID (%ld)\n",
            kernel.name, static_cast<long>(run_kernel.kernel_uuid), static_cast<long>(uuid),
            static_cast<long>(kernel.system_api_uuid));
        return nullptr;
    }
    return static_cast<uint8_t *>(blob.data) + 4;
}

ka_pal_kernel_call ka_pal_get_kernel_call(uint32_t kernel)
{
    // Callers must test for null before calling the result.
    return kernel < ka_pal_kernel_count ? kernel_calls[kernel] : nullptr;
}

int32_t ka_pal_compute_steps(ka_pal_context *context, const ka_pal_compute_step *steps, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ka_pal_compute_step &step = steps[i];
        // The first failure ends the run: earlier records stay computed, later ones are not
        // touched, and the kernel's own code is reduced to 1.
        if (step.call(nullptr, context, nullptr, context->output_ptr[step.record_slot]) != 0)
        {
            ka_log_write(0, "REZIR: ERROR: ka_pal_compute_%s returned an error: %d", step.kernel, 1);
            return 1;
        }
    }
    return 0;
}

int32_t ka_pal_compute_all(ka_pal_context *context)
{
    return ka_pal_compute_steps(context, all_steps.data(), ka_pal_record_count);
}

int32_t ka_pal_compute_run_kernel(ka_pal_context *context, const ka_isp_vyr_run_kernels *run_kernel)
{
    if (context == nullptr || run_kernel == nullptr)
    {
        return -1;
    }
    const int32_t slot = ka_pal_record_slot(run_kernel->kernel_uuid);
    if (slot < 0)
    {
        return -1;
    }
    const uint16_t kernel = ka_pal_record_rows[slot].kernel;
    void *system_api = ka_pal_system_api_payload(ka_pal_kernel_rows[kernel], *run_kernel);
    // A null system_api is no error here; the kernel still runs, and its status is returned
    // unchanged.
    return kernel_calls[kernel](run_kernel, context, system_api, context->output_ptr[slot]);
}

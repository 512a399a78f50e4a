/*
 * Forwards page requests to the system's allocator, after checking at compile time that both page
 * sizes agree.
 */
#include "sim/memory/sim_device_pages.h"

#include <platform/sysinfo.h>

namespace sim
{

static_assert(kDevicePageSize == ORVEX_SYSTEM_PAGE_SIZE);

uint8_t *DevicePages(size_t bytes)
{
    return static_cast<uint8_t *>(OrvexSystemPages(bytes));
}

void FreeDevicePages(void *pages, size_t bytes)
{
    OrvexFreeSystemPages(pages, bytes);
}

} // namespace sim

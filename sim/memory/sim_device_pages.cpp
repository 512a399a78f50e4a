#include "sim/memory/sim_device_pages.h"

#include <sys/mman.h>

namespace sim
{
namespace
{
size_t WholePages(size_t bytes)
{
    return bytes == 0 ? kDevicePageSize : (bytes + kDevicePageSize - 1) / kDevicePageSize * kDevicePageSize;
}
} // namespace

uint8_t *DevicePages(size_t bytes)
{
    void *pages = mmap(nullptr, WholePages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<uint8_t *>(pages);
}

void FreeDevicePages(void *pages, size_t bytes)
{
    if (pages != nullptr)
        munmap(pages, WholePages(bytes));
}

} // namespace sim

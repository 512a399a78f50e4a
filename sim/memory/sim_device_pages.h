// Memory a simulated device owns: whole pages of the system's, zeroed, as a driver's buffers are, and not the
// process's heap. A device that makes and frees such blocks leaves no free memory behind in the heap, and a block it
// lets go is given back to the system at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim
{

constexpr size_t kDevicePageSize = 4096;

// `bytes` rounded up to whole pages (one page for 0); null when the system has none to give.
uint8_t *DevicePages(size_t bytes);
// Gives back a block DevicePages made for the same byte count.
void FreeDevicePages(void *pages, size_t bytes);

} // namespace sim

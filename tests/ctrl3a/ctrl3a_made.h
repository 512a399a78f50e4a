// The instances the 3A side makes, each known by the serial of its making: a reload's test tells an instance made
// anew from one kept by it, whatever address the allocator handed out.
#pragma once

#include <cstdint>

namespace ctrl3a_made
{
// Records a new instance (null is ignored); an address made again takes the new serial.
void Record(const void *instance);
// The serial the instance at that address was made with; 0 for null or an instance never recorded.
uint64_t SerialOf(const void *instance);
} // namespace ctrl3a_made

/*
 * Lends OS buffers out of one vector whose order is the lending order. Take scans it from the
 * front and creates a buffer when nothing free matches; Give moves the block to the front or the
 * back, which decides how soon it is lent again. One mutex covers the device pointer and the list.
 * SetDevice has to come before the first Take that must create a block.
 */
#include "hal/HalFrameMemoryPool.h"

#include <algorithm>

#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_memory.h"

ka_cipr_buffer *HalCreateOsBuffer(ka_cipr_memory_device *device, uint32_t size, uint32_t deviceFlags)
{
    // The device flags go into the upper half of the word: deviceFlags 0x3 becomes 0x30000 beside
    // the CPU-pointer flag. Without a device they are dropped.
    const uint32_t flags = KA_CIPR_MEMORY_ALLOCATE_CPU_PTR | (device != nullptr ? deviceFlags << 16 : 0);
    ka_cipr_buffer *os = ka_cipr_buffer_create(size, flags, nullptr);
    if (os == nullptr)
        return nullptr;
    // Migration comes first; memory is allocated here only if the buffer still has no CPU pointer
    // afterwards. Either failure destroys the buffer, so a caller gets a complete one or null.
    if ((device != nullptr && ka_cipr_memory_device_migrate_buffer(device, os) != 0) ||
        (os->cpu_ptr == nullptr && ka_cipr_buffer_allocate(os) != 0))
    {
        ka_cipr_buffer_destroy(os);
        return nullptr;
    }
    return os;
}

HalFrameMemoryPool::~HalFrameMemoryPool()
{
    Clear();
}

void HalFrameMemoryPool::SetDevice(ka_cipr_memory_device *device)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_device = device;
}

ka_cipr_buffer *HalFrameMemoryPool::Take(uint32_t size, uint32_t deviceFlags)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (Block &block : m_blocks)
        if (!block.taken && block.size == size && block.flags == deviceFlags)
        {
            block.taken = true;
            return block.os;
        }
    // Reached when no free block matches, so blocks made earlier can still be lent with no device
    // set.
    if (m_device == nullptr || size == 0)
        return nullptr;
    ka_cipr_buffer *os = HalCreateOsBuffer(m_device, size, deviceFlags);
    if (os == nullptr)
        return nullptr;
    m_blocks.push_back({os, size, deviceFlags, true});
    return os;
}

bool HalFrameMemoryPool::Give(ka_cipr_buffer *os, bool clean)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The taken test makes a second Give of the same buffer, or one of a foreign buffer, return
    // false and leave the order alone.
    auto it = std::find_if(m_blocks.begin(), m_blocks.end(), [os](const Block &b) { return b.os == os && b.taken; });
    if (it == m_blocks.end())
        return false;
    // Copied out because erase invalidates the iterator. With free A before taken B, a clean Give
    // of B yields B, A; an unclean one yields A, B.
    Block block = *it;
    block.taken = false;
    m_blocks.erase(it);
    m_blocks.insert(clean ? m_blocks.begin() : m_blocks.end(), block);
    return true;
}

void HalFrameMemoryPool::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Taken blocks are destroyed too, so a holder's pointer would dangle.
    for (Block &block : m_blocks)
        ka_cipr_buffer_destroy(block.os);
    m_blocks.clear();
}

size_t HalFrameMemoryPool::Blocks() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_blocks.size();
}

size_t HalFrameMemoryPool::Taken() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<size_t>(std::count_if(m_blocks.begin(), m_blocks.end(), [](const Block &b) { return b.taken; }));
}

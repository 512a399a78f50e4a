#include "sim/sensormodel/sim_frame_pool.h"

#include <cstdlib>
#include <new>

namespace sim
{
namespace
{
constexpr size_t kAlignment = 64;

BYTE *NewBlock(DWORD size)
{
    const size_t rounded = (static_cast<size_t>(size) + kAlignment - 1) / kAlignment * kAlignment;
    return static_cast<BYTE *>(std::aligned_alloc(kAlignment, rounded == 0 ? kAlignment : rounded));
}
} // namespace

std::shared_ptr<FrameBufferPool> FrameBufferPool::Create()
{
    return std::shared_ptr<FrameBufferPool>(new (std::nothrow) FrameBufferPool());
}

FrameBufferPool::~FrameBufferPool()
{
    for (auto &[size, block] : m_free)
        std::free(block);
}

HRESULT FrameBufferPool::CreateBuffer(DWORD maxLength, IMFMediaBuffer **buffer)
{
    if (buffer == nullptr)
        return E_POINTER;
    *buffer = nullptr;
    BYTE *block = Take(maxLength);
    if (block == nullptr)
        return E_OUTOFMEMORY;
    // The buffer's last release gives the block back; the pool lives as long as a buffer of it does.
    auto *owner = new (std::nothrow) Owner{shared_from_this(), maxLength};
    HRESULT hr = owner != nullptr ? OrvexMFCreateMemoryBufferOver(block, maxLength, &GiveBack, owner, buffer)
                                  : E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete owner;
        Give(block, maxLength);
    }
    return hr;
}

void FrameBufferPool::GiveBack(void *context, BYTE *block)
{
    auto *owner = static_cast<Owner *>(context);
    owner->pool->Give(block, owner->size);
    delete owner;
}

BYTE *FrameBufferPool::Take(DWORD size)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_free.find(size);
        if (it != m_free.end())
        {
            BYTE *block = it->second;
            m_free.erase(it);
            m_freeBytes -= size;
            return block;
        }
    }
    BYTE *block = NewBlock(size);
    if (block != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_made;
    }
    return block;
}

void FrameBufferPool::Give(BYTE *block, DWORD size)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_free.count(size) < kKeptPerSize && m_freeBytes + size <= kKeptBytes)
        {
            m_free.emplace(size, block);
            m_freeBytes += size;
            return;
        }
    }
    std::free(block);
}

size_t FrameBufferPool::FreeBlocks() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_free.size();
}

size_t FrameBufferPool::BlocksMade() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_made;
}

} // namespace sim

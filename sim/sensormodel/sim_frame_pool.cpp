/*
 * Lends out page blocks by exact size and takes them back when their last holder lets go. Take and
 * Give do all the borrowing and returning; CreateBuffer ties a block to one media buffer, while
 * TakeBlock and CreateBufferOver let several holders share one. Whatever is lent holds a reference
 * to the pool, so the pool outlives its blocks. The lock guards the free list and its counters,
 * and pages are allocated and freed outside it.
 */
#include "sim/sensormodel/sim_frame_pool.h"

#include "sim/memory/sim_device_pages.h"

#include <new>

namespace sim
{

// The private constructor rules out make_shared; the pool must be owned by a shared_ptr for
// shared_from_this to work.
std::shared_ptr<FrameBufferPool> FrameBufferPool::Create()
{
    return std::shared_ptr<FrameBufferPool>(new (std::nothrow) FrameBufferPool());
}

FrameBufferPool::~FrameBufferPool()
{
    // No lock is needed: the last reference is gone, and with it every lent block.
    for (auto &[size, block] : m_free)
        FreeDevicePages(block, size);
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
    HRESULT hr =
        owner != nullptr ? OrvexMFCreateMemoryBufferOver(block, maxLength, &GiveBack, owner, buffer) : E_OUTOFMEMORY;
    // On failure block and owner are still ours, which relies on the failed call not having run
    // GiveBack.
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
    // The owner goes last: its reference keeps the pool alive during Give, and deleting it may
    // destroy the pool.
    owner->pool->Give(block, owner->size);
    delete owner;
}

std::shared_ptr<FrameBufferPool::Block> FrameBufferPool::TakeBlock(DWORD size)
{
    BYTE *data = Take(size);
    if (data == nullptr)
        return nullptr;
    auto *block = new (std::nothrow) Block{data, size};
    if (block == nullptr)
    {
        Give(data, size);
        return nullptr;
    }
    std::shared_ptr<FrameBufferPool> pool = shared_from_this();
    return std::shared_ptr<Block>(block, [pool](Block *b) {
        pool->Give(b->data, b->size);
        delete b;
    });
}

HRESULT FrameBufferPool::CreateBufferOver(const std::shared_ptr<Block> &block, IMFMediaBuffer **buffer)
{
    if (buffer == nullptr)
        return E_POINTER;
    *buffer = nullptr;
    if (block == nullptr)
        return E_INVALIDARG;
    // The callback context is a raw pointer, so a heap copy of the shared_ptr carries this
    // buffer's share of the block until LetGo deletes it.
    auto *holder = new (std::nothrow) std::shared_ptr<Block>(block);
    HRESULT hr = holder != nullptr ? OrvexMFCreateMemoryBufferOver(block->data, block->size, &LetGo, holder, buffer)
                                   : E_OUTOFMEMORY;
    if (FAILED(hr))
        delete holder;
    return hr;
}

void FrameBufferPool::LetGo(void *context, BYTE *)
{
    delete static_cast<std::shared_ptr<Block> *>(context);
}

BYTE *FrameBufferPool::Take(DWORD size)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Sizes must match exactly; a larger free block is not used. A reused block still holds
        // its former bytes.
        auto it = m_free.find(size);
        if (it != m_free.end())
        {
            BYTE *block = it->second;
            m_free.erase(it);
            m_freeBytes -= size;
            return block;
        }
    }
    BYTE *block = DevicePages(size);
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
        // With three 50 MiB blocks kept, a fourth would reach 200 MiB, over the 192 MiB limit, and
        // is freed.
        if (m_keep && m_free.count(size) < kKeptPerSize && m_freeBytes + size <= kKeptBytes)
        {
            m_free.emplace(size, block);
            m_freeBytes += size;
            return;
        }
    }
    FreeDevicePages(block, size);
}

void FrameBufferPool::KeepFreeBlocks(bool keep)
{
    std::multimap<DWORD, BYTE *> dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_keep = keep;
        if (!keep)
        {
            // Swapped out under the lock and freed after it, so other threads don't wait for the
            // freeing.
            dropped.swap(m_free);
            m_freeBytes = 0;
        }
    }
    for (auto &[size, block] : dropped)
        FreeDevicePages(block, size);
}

size_t FrameBufferPool::FreeBlocks() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_free.size();
}

// Counts new allocations only, so it stands still while blocks are being reused.
size_t FrameBufferPool::BlocksMade() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_made;
}

} // namespace sim

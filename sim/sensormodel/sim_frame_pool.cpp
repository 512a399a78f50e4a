#include "sim/sensormodel/sim_frame_pool.h"

#include <atomic>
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

// A media buffer in a block of the pool; its last release gives the block back.
class FrameBufferPool::Buffer final : public IMFMediaBuffer
{
  public:
    Buffer(std::shared_ptr<FrameBufferPool> pool, BYTE *data, DWORD maxLength)
        : m_pool(std::move(pool)), m_data(data), m_maxLength(maxLength)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IMFMediaBuffer))
        {
            *ppv = static_cast<IMFMediaBuffer *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_references;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG count = --m_references;
        if (count == 0)
        {
            m_pool->Give(m_data, m_maxLength);
            delete this;
        }
        return count;
    }
    STDMETHODIMP Lock(BYTE **ppbBuffer, DWORD *pcbMaxLength, DWORD *pcbCurrentLength) override
    {
        if (ppbBuffer == nullptr)
            return E_POINTER;
        ++m_locks;
        *ppbBuffer = m_data;
        if (pcbMaxLength != nullptr)
            *pcbMaxLength = m_maxLength;
        if (pcbCurrentLength != nullptr)
            *pcbCurrentLength = m_currentLength;
        return S_OK;
    }
    STDMETHODIMP Unlock() override
    {
        ULONG locks = m_locks.load();
        while (locks != 0 && !m_locks.compare_exchange_weak(locks, locks - 1))
        {
        }
        return locks == 0 ? MF_E_INVALIDREQUEST : S_OK;
    }
    STDMETHODIMP GetCurrentLength(DWORD *pcbCurrentLength) override
    {
        if (pcbCurrentLength == nullptr)
            return E_POINTER;
        *pcbCurrentLength = m_currentLength;
        return S_OK;
    }
    STDMETHODIMP SetCurrentLength(DWORD cbCurrentLength) override
    {
        if (cbCurrentLength > m_maxLength)
            return E_INVALIDARG;
        m_currentLength = cbCurrentLength;
        return S_OK;
    }
    STDMETHODIMP GetMaxLength(DWORD *pcbMaxLength) override
    {
        if (pcbMaxLength == nullptr)
            return E_POINTER;
        *pcbMaxLength = m_maxLength;
        return S_OK;
    }

  private:
    ~Buffer() = default;

    std::shared_ptr<FrameBufferPool> m_pool;
    BYTE *m_data;
    DWORD m_maxLength;
    std::atomic<ULONG> m_references{1};
    std::atomic<ULONG> m_locks{0};
    std::atomic<DWORD> m_currentLength{0};
};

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
    auto *made = new (std::nothrow) Buffer(shared_from_this(), block, maxLength);
    if (made == nullptr)
    {
        Give(block, maxLength);
        return E_OUTOFMEMORY;
    }
    *buffer = made;
    return S_OK;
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

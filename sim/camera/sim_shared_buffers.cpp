/*
 * Hands out zero-filled heap buffers in the process's own address space and frees them by handle.
 * Method allocates and frees under the mutex, and m_buffers owns the memory, so whatever is still
 * held goes when the object is destroyed.
 */
#include "sim/camera/sim_shared_buffers.h"

#include <cstring>
#include <new>

namespace
{
const GUID kSharedBufferSet = {0x213fb900, 0xa83c, 0x4c7b, {0x92, 0xdd, 0x57, 0xaa, 0xe5, 0x1d, 0x56, 0x82}};
constexpr ULONG kDataSize = 56;
} // namespace

bool SimSharedBuffers::Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                              HRESULT *hr)
{
    if (method == nullptr || length < sizeof(KSMETHOD) || method->Set != kSharedBufferSet)
        return false;
    if (returned != nullptr)
        *returned = 0;
    if (data == nullptr || dataLength < kDataSize)
    {
        *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        return true;
    }
    BYTE *block = static_cast<BYTE *>(data);
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (method->Id)
    {
    case 0: {
        UINT32 size = 0;
        std::memcpy(&size, block + 4, 4);
        if (size == 0 || size > kMaxSize)
        {
            *hr = E_INVALIDARG;
            return true;
        }
        // nothrow turns a failed allocation into E_OUTOFMEMORY instead of an exception, and the
        // trailing () zeroes the bytes.
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]());
        if (!buffer)
        {
            *hr = E_OUTOFMEMORY;
            return true;
        }
        const UINT64 handle = m_nextHandle += 0x10;
        // Read before the move empties buffer; the memory itself stays where it is.
        const UINT64 address = reinterpret_cast<uintptr_t>(buffer.get());
        m_buffers[handle] = std::move(buffer);
        std::memcpy(block + 16, &address, 8);
        std::memcpy(block + 32, &handle, 8);
        if (returned != nullptr)
            *returned = kDataSize;
        *hr = S_OK;
        return true;
    }
    case 1: {
        // Erasing the entry frees the memory, so the address given at allocation is dead
        // afterwards; a second free of the handle gets E_HANDLE.
        UINT64 handle = 0;
        std::memcpy(&handle, block + 32, 8);
        *hr = m_buffers.erase(handle) == 1 ? S_OK : E_HANDLE;
        return true;
    }
    default:
        *hr = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return true;
    }
}

// Takes the lock because Method may be changing the map on another thread.
size_t SimSharedBuffers::Count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffers.size();
}

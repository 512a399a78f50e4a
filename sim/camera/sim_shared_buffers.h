// The driver's shared-buffer method set: method 0 allocates a buffer the process can reach (its address at byte 16
// of the method data, the driver's handle at byte 32), method 1 frees the buffer of a handle; unknown handles are
// refused.
#pragma once

#include <platform/ks.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class SimSharedBuffers
{
  public:
    static constexpr UINT32 kMaxSize = 64u << 20;

    // True when the method belongs to the set; *hr is the answer then.
    bool Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned, HRESULT *hr);
    size_t Count();

  private:
    std::mutex m_mutex;
    UINT64 m_nextHandle = 0x5B000;
    std::map<UINT64, std::unique_ptr<BYTE[]>> m_buffers;
};

// A buffer the camera driver allocates and maps into the process on request, through its shared-buffer method
// set: method 0 allocates (the reply carries the buffer's address and the driver's handle), method 1 frees.
#pragma once

#include <platform/ks.h>

DEFINE_GUID(DMFT_SHARED_BUFFER_METHOD_SET, 0x213fb900, 0xa83c, 0x4c7b, 0x92, 0xdd, 0x57, 0xaa, 0xe5, 0x1d, 0x56, 0x82);

namespace util
{

class SharedBuffer
{
  public:
    static constexpr ULONG kMethodDataSize = 56;

    SharedBuffer() = default;
    ~SharedBuffer();
    SharedBuffer(const SharedBuffer &) = delete;
    SharedBuffer &operator=(const SharedBuffer &) = delete;

    HRESULT Allocate(IKsControl *pControl, UINT32 size, BYTE firstOption, BYTE secondOption);
    // Frees the driver's buffer and clears every field, whatever the driver answers.
    HRESULT Free();
    // Frees the driver's buffer and leaves the fields as they are.
    HRESULT Release();

    void *Data() const
    {
        return m_userVa;
    }
    UINT32 Size() const
    {
        return m_size;
    }
    UINT64 KernelHandle() const
    {
        return m_kernelBufferHandle;
    }
    // The check texts of the fields the destructor found still set, joined by "; ".
    static const char *LastLeakReport();

  private:
    HRESULT SendFree();

    IKsControl *m_ksControl = nullptr;
    UINT32 m_size = 0;
    void *m_userVa = nullptr;
    UINT64 m_kernelBufferHandle = 0;
    UINT64 m_userBufferHandle = 0;
};

} // namespace util

/*
 * Asks the camera driver for a shared buffer through its method set, keeps the returned address
 * and handle, and later sends the handle back to free it. The destructor frees nothing: it only
 * traces the fields still set and keeps their texts for LastLeakReport, so Free must be called
 * first.
 */
#include "pins/sharedbuffer.h"

#include "common/Tracing.h"

#include <cstring>
#include <string>

namespace
{
// Per thread: holds the report of the buffer last destroyed on the calling thread.
thread_local std::string g_leakReport;
}

namespace util
{

SharedBuffer::~SharedBuffer()
{
    std::string report;
    auto check = [&report](bool clear, const char *text) {
        if (clear)
            return;
        DmftTrace(DMFT_TRACE_ERROR, "util::SharedBuffer check failed: %s", text);
        report += report.empty() ? text : std::string("; ") + text;
    };
    check(m_ksControl == nullptr, "m_ksControl == nullptr");
    check(m_size == 0, "m_size == 0");
    check(m_userVa == nullptr, "m_userVa == nullptr");
    check(m_kernelBufferHandle == 0, "m_kernelBufferHandle == NULL");
    check(m_userBufferHandle == 0, "m_userBufferHandle == NULL");
    // Stored even when empty, so a cleared buffer replaces an earlier report.
    g_leakReport = report;
}

const char *SharedBuffer::LastLeakReport()
{
    return g_leakReport.c_str();
}

HRESULT SharedBuffer::Allocate(IKsControl *pControl, UINT32 size, BYTE firstOption, BYTE secondOption)
{
    m_ksControl = pControl;
    if (pControl == nullptr)
        return E_FAIL;
    KSMETHOD method{};
    method.Set = DMFT_SHARED_BUFFER_METHOD_SET;
    method.Id = 0;
    method.Flags = KSMETHOD_TYPE_SEND;
    BYTE data[kMethodDataSize] = {};
    data[0] = secondOption;
    data[1] = firstOption;
    std::memcpy(data + 4, &size, sizeof(size));
    ULONG returned = 0;
    // The 24 bytes are the KSMETHOD header. The same data block carries the request out and the
    // reply back.
    const HRESULT hr = pControl->KsMethod(&method, 24, data, sizeof(data), &returned);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "util::SharedBuffer::Allocate 0x%08x", static_cast<unsigned>(hr));
        m_userVa = nullptr;
        m_kernelBufferHandle = 0;
        return hr;
    }
    UINT64 address = 0;
    // In the reply the address is at bytes 16 to 23 and the driver's handle at 32 to 39, where
    // SendFree puts it again.
    std::memcpy(&address, data + 16, 8);
    std::memcpy(&m_kernelBufferHandle, data + 32, 8);
    m_userVa = reinterpret_cast<void *>(static_cast<uintptr_t>(address));
    m_size = size;
    return hr;
}

HRESULT SharedBuffer::SendFree()
{
    if (m_ksControl == nullptr)
        return E_FAIL;
    KSMETHOD method{};
    method.Set = DMFT_SHARED_BUFFER_METHOD_SET;
    method.Id = 1;
    method.Flags = KSMETHOD_TYPE_SEND;
    BYTE data[kMethodDataSize] = {};
    std::memcpy(data + 32, &m_kernelBufferHandle, 8);
    ULONG returned = 0;
    const HRESULT hr = m_ksControl->KsMethod(&method, 24, data, sizeof(data), &returned);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "util::SharedBuffer::Free 0x%08x", static_cast<unsigned>(hr));
    return hr;
}

HRESULT SharedBuffer::Free()
{
    // Sent before the fields are cleared, since the request needs the control and the handle.
    const HRESULT hr = SendFree();
    m_ksControl = nullptr;
    m_size = 0;
    m_userVa = nullptr;
    m_kernelBufferHandle = 0;
    m_userBufferHandle = 0;
    return hr;
}

// The destructor still reports the fields this leaves set.
HRESULT SharedBuffer::Release()
{
    return SendFree();
}

} // namespace util

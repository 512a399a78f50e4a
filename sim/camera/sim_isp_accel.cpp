/*
 * Plays a driver's ISP-acceleration channel from bookkeeping alone: buffer and firmware handles
 * are map entries with no memory behind them. Method and Knob return false for a foreign set and
 * otherwise true with the result in *hr. Method passes ids other than 0 to 2 on to Firmware, which
 * expects the API to be opened first, then firmware, then commands. Knob reads the counters and
 * sets the failure, version words and reply size that Method and AfterProperty use. One mutex
 * guards all this state.
 */
#include "sim/camera/sim_isp_accel.h"

#include <cstring>

namespace
{
const GUID kAccelerationSet = {0x6BF70202, 0x18D6, 0x4D2D, {0x8A, 0x37, 0x1D, 0x91, 0x71, 0x64, 0xB4, 0x41}};
const GUID kPrivateSet = {0xFEB9695C, 0xC7DF, 0x4D40, {0x80, 0x19, 0x00, 0xFA, 0x04, 0x72, 0x88, 0xFF}};
constexpr ULONG kRequestSize = 24;
constexpr ULONG kVersionBlockSize = 640;
} // namespace

bool SimIspAcceleration::Method(PKSMETHOD method, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                                HRESULT *hr)
{
    if (method == nullptr || length < sizeof(KSMETHOD) || method->Set != kAccelerationSet)
        return false;
    if (returned != nullptr)
        *returned = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // S_OK in m_failHr means no failure is set. A forced failure returns before any state changes,
    // so it shows up in neither the release counts nor m_last.
    if (m_failHr != S_OK && method->Id == m_failId)
    {
        *hr = m_failHr;
        return true;
    }
    BYTE *block = static_cast<BYTE *>(data);
    switch (method->Id)
    {
    case 0: {
        if (data == nullptr || dataLength < kRequestSize)
        {
            *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
            return true;
        }
        UINT32 size = 0;
        std::memcpy(&size, block + 12, 4);
        if (size == 0 || size > kSimIspMaxBufferSize)
        {
            *hr = E_INVALIDARG;
            return true;
        }
        // The counters step before use, so the first buffer gets handle 0x7A001000 and index 1,
        // and a released handle is not handed out again.
        const UINT64 handle = m_nextHandle += 0x1000;
        const UINT32 index = ++m_nextIndex;
        m_buffers[handle] = size;
        std::memcpy(block, &handle, 8);
        std::memcpy(block + 8, &index, 4);
        if (returned != nullptr)
            *returned = kRequestSize;
        *hr = S_OK;
        return true;
    }
    case 1: {
        if (data == nullptr || dataLength < kRequestSize)
        {
            *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
            return true;
        }
        UINT64 handle = 0;
        std::memcpy(&handle, block, 8);
        // erase gives 1 just for a handle still held, so releasing 0x7A001000 twice yields S_OK
        // then E_HANDLE and adds one to each count.
        const bool known = m_buffers.erase(handle) == 1;
        ++(known ? m_accepted : m_refused);
        *hr = known ? S_OK : E_HANDLE;
        return true;
    }
    case 2: {
        if (data == nullptr || dataLength < sizeof(UINT64))
        {
            // Unlike ids 0 and 1, a short buffer here still reports the 8 bytes needed.
            if (returned != nullptr)
                *returned = sizeof(UINT64);
            *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
            return true;
        }
        std::memcpy(data, &kSimIspQueryValue, sizeof(kSimIspQueryValue));
        if (returned != nullptr)
            *returned = sizeof(UINT64);
        *hr = S_OK;
        return true;
    }
    default:
        *hr = Firmware(method->Id, block, data != nullptr ? dataLength : 0);
        return true;
    }
}

// Runs with m_mutex already held by Method; the mutex is not recursive, so this must not lock it
// again.
HRESULT SimIspAcceleration::Firmware(ULONG id, BYTE *block, ULONG dataLength)
{
    if (id < 3 || id > 16 || id == 7 || id == 8)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // Counted and recorded ahead of the checks below, so calls they refuse show too, and m_last
    // holds the caller's bytes as they were before a handle overwrites them. length keeps the full
    // size even when data is cut to 48 bytes.
    ++m_methods;
    m_last = {};
    m_last.id = id;
    m_last.length = dataLength;
    if (block != nullptr)
        std::memcpy(m_last.data, block, dataLength < sizeof(m_last.data) ? dataLength : sizeof(m_last.data));
    if (block == nullptr || dataLength < sizeof(UINT64))
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    UINT64 handle = 0;
    std::memcpy(&handle, block, sizeof(handle));
    switch (id)
    {
    case 3:
        if (m_apiHandle != 0)
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        m_apiHandle = 0x4A000001;
        std::memcpy(block, &m_apiHandle, sizeof(m_apiHandle));
        return S_OK;
    case 4:
        // While the API is closed m_apiHandle is 0, so without the zero test a zero handle would
        // match it.
        if (handle == 0 || handle != m_apiHandle)
            return E_HANDLE;
        m_apiHandle = 0;
        // Firmware left open goes with the API; its handles are refused from here on.
        m_openFirmware.clear();
        return S_OK;
    case 5:
    case 16: {
        constexpr ULONG kHeader = 40;
        if (dataLength < kHeader)
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        UINT64 api = 0;
        UINT32 length = 0, kind = 0;
        std::memcpy(&api, block + 8, 8);
        std::memcpy(&length, block + 16, 4);
        std::memcpy(&kind, block + 20, 4);
        // The blob must fill the data exactly: a length of 100 needs a dataLength of 140. Id 5
        // takes kind 1 and id 16 kind 2.
        if (static_cast<UINT64>(length) + kHeader != dataLength || (kind != (id == 5 ? 1u : 2u)))
            return E_INVALIDARG;
        if (m_apiHandle == 0 || api != m_apiHandle)
            return E_HANDLE;
        const UINT64 firmware = m_nextFirmware += 0x10;
        m_openFirmware[firmware] = kind;
        std::memcpy(block, &firmware, sizeof(firmware));
        return S_OK;
    }
    case 6:
        return m_openFirmware.erase(handle) == 1 ? S_OK : E_HANDLE;
    default:
        // Commands 9 to 15 name an open firmware.
        return m_openFirmware.count(handle) == 1 ? S_OK : E_HANDLE;
    }
}

bool SimIspAcceleration::Knob(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                              HRESULT *hr)
{
    if (property == nullptr || length < sizeof(KSPROPERTY) || property->Set != ORVEX_SIMCAMERA_ISPACCEL_PROPSET)
        return false;
    if (returned != nullptr)
        *returned = 0;
    const bool get = (property->Flags & KSPROPERTY_TYPE_GET) != 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto answer = [&](const void *value, ULONG size) {
        if (data == nullptr || dataLength < size)
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        std::memcpy(data, value, size);
        if (returned != nullptr)
            *returned = size;
        return S_OK;
    };
    // Longer data is accepted and its tail ignored; shorter data leaves the stored value as it
    // was.
    auto take = [&](void *value, ULONG size) {
        if (data == nullptr || dataLength < size)
            return E_INVALIDARG;
        std::memcpy(value, data, size);
        return S_OK;
    };
    switch (property->Id)
    {
    case ORVEX_SIMISP_OUTSTANDING: {
        const ULONG count = static_cast<ULONG>(m_buffers.size());
        *hr = get ? answer(&count, sizeof(count)) : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        return true;
    }
    case ORVEX_SIMISP_VERSIONS:
        *hr = get ? answer(m_versions, sizeof(m_versions)) : take(m_versions, sizeof(m_versions));
        return true;
    case ORVEX_SIMISP_REPLY_SIZE:
        *hr = get ? answer(&m_replySize, sizeof(m_replySize)) : take(&m_replySize, sizeof(m_replySize));
        return true;
    case ORVEX_SIMISP_FAIL: {
        ULONG words[2] = {};
        *hr = get ? HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) : take(words, sizeof(words));
        // A SET that is too short keeps the earlier failure. {0, 0x80004005} makes method 0 fail
        // with E_FAIL; a later SET replaces it, since one id is held at a time.
        if (SUCCEEDED(*hr) && !get)
        {
            m_failId = words[0];
            m_failHr = static_cast<HRESULT>(words[1]);
        }
        return true;
    }
    case ORVEX_SIMISP_RELEASES: {
        const UINT32 counts[2] = {m_accepted, m_refused};
        *hr = get ? answer(counts, sizeof(counts)) : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        return true;
    }
    case ORVEX_SIMISP_LAST_METHOD:
        *hr = get ? answer(&m_last, sizeof(m_last)) : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        return true;
    case ORVEX_SIMISP_FIRMWARE: {
        const UINT32 counts[3] = {m_methods, static_cast<UINT32>(m_openFirmware.size()), m_apiHandle != 0 ? 1u : 0u};
        *hr = get ? answer(counts, sizeof(counts)) : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        return true;
    }
    default:
        *hr = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return true;
    }
}

// Acts just on a successful GET of id 12 with room for 640 bytes; other answers pass through
// unchanged.
void SimIspAcceleration::AfterProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength,
                                       ULONG *returned, HRESULT hr)
{
    if (FAILED(hr) || property == nullptr || length < sizeof(KSPROPERTY) || property->Set != kPrivateSet ||
        property->Id != 12 || (property->Flags & KSPROPERTY_TYPE_GET) == 0 || data == nullptr ||
        dataLength < kVersionBlockSize || returned == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::memcpy(data, m_versions, sizeof(m_versions));
    // The reported size can only be lowered: 100 turns a 640-byte answer into 100, while 1000
    // leaves it at 640. The bytes past it stay in the buffer.
    if (m_replySize != 0 && m_replySize < *returned)
        *returned = m_replySize;
}

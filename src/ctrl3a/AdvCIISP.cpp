#include "ctrl3a/AdvCIISP.h"

#include "ctrl3a/AdvCI3A.h"

#include <cstring>
#include <new>

namespace
{
constexpr UINT32 kDefaultPairA[2] = {24, 0};
constexpr UINT32 kDefaultPairB[2] = {2, 1};
} // namespace

CAdvCIISP::CAdvCIISP(IKsControl *control) : m_control(control)
{
}

CAdvCIISP::~CAdvCIISP()
{
    // The driver's buffers are the driver's (and the control may be gone by now); only the records still held
    // are this object's memory.
    for (auto &entry : m_outstanding)
        delete entry.first;
}

HRESULT CAdvCIISP::Send(ULONG id, void *data, ULONG size, ULONG *returned)
{
    if (m_control == nullptr)
        return E_POINTER;
    KSMETHOD method = {};
    method.Set = KSMETHODSETID_OrvexIspAcceleration;
    method.Id = id;
    method.Flags = KSMETHOD_TYPE_SEND;
    *returned = 0;
    return m_control->KsMethod(&method, sizeof(method), data, size, returned);
}

CAdvCIISPRequest *CAdvCIISP::CreatePropertyRequest(UINT32 value1, UINT32 value2)
{
    auto *request = new (std::nothrow) CAdvCIISPRequest{0, 0, value1, value2, 0};
    if (request == nullptr)
        return nullptr;
    ULONG returned = 0;
    const HRESULT hr = Send(kIspAccelerationAllocate, request, sizeof(*request), &returned);
    // A driver that succeeds without a handle gave no buffer: nothing could ever release it.
    if (FAILED(hr) || request->handle == 0)
    {
        delete request;
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        try
        {
            m_outstanding.emplace(request, request->handle);
        }
        catch (const std::bad_alloc &)
        {
            // Untracked it could not be released; give the buffer back now.
            Send(kIspAccelerationRelease, request, sizeof(*request), &returned);
            delete request;
            return nullptr;
        }
    }
    return request;
}

HRESULT CAdvCIISP::SendAndFreeRequest(CAdvCIISPRequest *request)
{
    if (request == nullptr)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    // Only a request handed out here is read: anything else may not even be a request.
    const auto found = m_outstanding.find(request);
    if (found == m_outstanding.end() || found->second != request->handle)
        return E_INVALIDARG;
    ULONG returned = 0;
    const HRESULT hr = Send(kIspAccelerationRelease, request, sizeof(*request), &returned);
    if (SUCCEEDED(hr))
    {
        m_outstanding.erase(found);
        delete request;
    }
    return hr;
}

HRESULT CAdvCIISP::QueryValue(UINT64 *value)
{
    if (value == nullptr)
        return E_POINTER;
    UINT64 answer = 0;
    ULONG returned = 0;
    const HRESULT hr = Send(kIspAccelerationQuery, &answer, sizeof(answer), &returned);
    if (FAILED(hr))
        return hr;
    if (returned < sizeof(answer))
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    *value = answer;
    return hr;
}

HRESULT CAdvCIISP::QueryVersions(UINT32 pairA[2], UINT32 pairB[2])
{
    if (pairA == nullptr || pairB == nullptr)
        return E_POINTER;
    std::memcpy(pairA, kDefaultPairA, sizeof(kDefaultPairA));
    std::memcpy(pairB, kDefaultPairB, sizeof(kDefaultPairB));
    if (m_control == nullptr)
        return E_POINTER;
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexDriverPrivate; // its id 12 holds the version block
    property.Id = kIspVersionPropertyId;
    property.Flags = KSPROPERTY_TYPE_GET;
    BYTE reply[kIspVersionReplySize] = {};
    ULONG returned = 0;
    const HRESULT hr = m_control->KsProperty(&property, sizeof(property), reply, sizeof(reply), &returned);
    if (FAILED(hr))
        return hr;
    // A short block is not the version block: its words are not read.
    if (returned < kIspVersionReplySize)
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    UINT32 words[4];
    std::memcpy(words, reply, sizeof(words));
    pairA[0] = words[0];
    pairA[1] = words[1];
    pairB[0] = words[2];
    pairB[1] = words[3];
    return S_OK;
}

HRESULT CAdvCIISP::SendMethod(ULONG id, void *data, ULONG size)
{
    ULONG returned = 0;
    return Send(id, data, size, &returned);
}

UINT64 CAdvCIISP::GetRequestHandle(const CAdvCIISPRequest *request)
{
    return request != nullptr ? request->handle : 0;
}

UINT32 CAdvCIISP::GetRequestWord(const CAdvCIISPRequest *request)
{
    return request != nullptr ? request->word : 0;
}

size_t CAdvCIISP::OutstandingRequests()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_outstanding.size();
}

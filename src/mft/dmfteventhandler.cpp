// Registration, signalling and closing of the extended camera control events.
#include "mft/dmfteventhandler.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"

#include <new>

namespace
{
constexpr HRESULT kAlreadyRegistered = HRESULT_FROM_WIN32(ERROR_INVALID_STATE); // 0x8007139F
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);              // 0x80070490
constexpr HRESULT kMoreData = HRESULT_FROM_WIN32(ERROR_MORE_DATA);              // 0x800700EA

HRESULT LastErrorResult()
{
    DWORD error = GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}
} // namespace

CDMFTEventHandler::CDMFTEventHandler()
{
    InitializeScopedCriticalSection(&m_lock);
}

CDMFTEventHandler::~CDMFTEventHandler()
{
    CloseAllEvents();
    DeleteScopedCriticalSection(&m_lock);
}

HRESULT CDMFTEventHandler::KsEvent(PKSEVENT pEvent, ULONG ulEventLength, LPVOID pEventData, ULONG ulDataLength,
                                   ULONG *pBytesReturned)
{
    if (pEvent != nullptr)
    {
        if (ulEventLength < sizeof(KSEVENT))
        {
            if (pBytesReturned == nullptr)
                return E_INVALIDARG;
            *pBytesReturned = sizeof(KSEVENT);
            return kMoreData;
        }
        // The handle is read from the caller's event data, which must hold a whole KSEVENTDATA.
        if (pEventData == nullptr || ulDataLength < sizeof(KSEVENTDATA))
            return E_INVALIDARG;
        return Register(pEvent, pEventData);
    }
    if (pEventData == nullptr)
        return E_INVALIDARG;
    return Unregister(pEventData);
}

HRESULT CDMFTEventHandler::Register(PKSEVENT pEvent, LPVOID pEventData)
{
    const ULONG eventId = pEvent->Id;
    const ULONG flags = pEvent->Flags;
    ScopedCriticalSection guard(&m_lock);
    bool enable = false;
    if ((flags & KSEVENT_TYPE_ENABLE) != 0)
    {
        for (const auto &entry : m_enabledEvents)
        {
            if (!entry)
                return E_FAIL;
            if (entry->pEventData == pEventData)
                return kAlreadyRegistered;
        }
        enable = true;
    }
    else if ((flags & KSEVENT_TYPE_ONESHOT) != 0)
    {
        if (m_oneShotEvents.count(eventId) != 0)
            return kAlreadyRegistered;
    }
    else
    {
        return E_NOTIMPL;
    }

    HANDLE duplicate = nullptr;
    HRESULT hr = DuplicateEventHandle(static_cast<KSEVENTDATA *>(pEventData)->EventHandle.Event, &duplicate);
    if (FAILED(hr))
        return hr;
    try
    {
        if (enable)
        {
            std::unique_ptr<EnabledEvent> entry(new (std::nothrow) EnabledEvent{eventId, pEventData, duplicate});
            if (!entry)
            {
                CloseHandle(duplicate);
                return E_OUTOFMEMORY;
            }
            m_enabledEvents.push_back(std::move(entry));
        }
        else
        {
            m_oneShotEvents.emplace(eventId, duplicate);
        }
    }
    catch (const std::bad_alloc &)
    {
        CloseHandle(duplicate);
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        CloseHandle(duplicate);
        return E_FAIL;
    }
    DmftTrace(DMFT_TRACE_INFO, "CDMFTEventHandler::KsEvent registered %s event %u", enable ? "enable" : "one-shot",
              eventId);
    return S_OK;
}

HRESULT CDMFTEventHandler::Unregister(LPVOID pEventData)
{
    HANDLE handle = nullptr;
    {
        ScopedCriticalSection guard(&m_lock);
        if (m_enabledEvents.empty())
            return kNotFound;
        auto it = m_enabledEvents.begin();
        for (; it != m_enabledEvents.end(); ++it)
        {
            if (!*it)
                return E_UNEXPECTED;
            if ((*it)->pEventData == pEventData)
                break;
        }
        if (it == m_enabledEvents.end())
            return kNotFound;
        handle = (*it)->hEvent;
        m_enabledEvents.erase(it);
    }
    CloseHandle(handle);
    return S_OK;
}

HRESULT CDMFTEventHandler::SignalOneShotEvent(ULONG eventId)
{
    ScopedCriticalSection guard(&m_lock);
    auto it = m_oneShotEvents.find(eventId);
    if (it == m_oneShotEvents.end())
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CDMFTEventHandler::SignalOneShotEvent %u: none registered", eventId);
        return S_OK;
    }
    if (!SetEvent(it->second))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CDMFTEventHandler::SignalOneShotEvent %u: SetEvent failed, error %u", eventId,
                  GetLastError());
        return S_OK;
    }
    CloseHandle(it->second);
    m_oneShotEvents.erase(it);
    return S_OK;
}

HRESULT CDMFTEventHandler::SignalEvents(ULONG eventId)
{
    HRESULT hr = kNotFound;
    ScopedCriticalSection guard(&m_lock);
    for (const auto &entry : m_enabledEvents)
    {
        if (!entry || entry->eventId != eventId)
            continue;
        if (hr == kNotFound)
            hr = S_OK;
        if (!SetEvent(entry->hEvent))
        {
            hr = LastErrorResult();
            DmftTrace(DMFT_TRACE_ERROR, "CDMFTEventHandler::SignalEvents %u: SetEvent failed, hr 0x%08X", eventId,
                      static_cast<unsigned>(hr));
        }
    }
    return hr;
}

HRESULT CDMFTEventHandler::CloseAllEvents()
{
    std::map<ULONG, HANDLE> oneShot;
    std::vector<std::unique_ptr<EnabledEvent>> enabled;
    {
        ScopedCriticalSection guard(&m_lock);
        oneShot.swap(m_oneShotEvents);
        enabled.swap(m_enabledEvents);
    }
    HRESULT hr = S_OK;
    for (auto &entry : oneShot)
    {
        if (!CloseHandle(entry.second) && SUCCEEDED(hr))
            hr = LastErrorResult();
    }
    for (auto &entry : enabled)
    {
        if (entry && !CloseHandle(entry->hEvent) && SUCCEEDED(hr))
            hr = LastErrorResult();
    }
    return hr;
}

HRESULT CDMFTEventHandler::DuplicateEventHandle(HANDLE hSource, HANDLE *phDuplicate)
{
    if (hSource == nullptr || phDuplicate == nullptr)
        return E_INVALIDARG;
    if (!DuplicateHandle(GetCurrentProcess(), hSource, GetCurrentProcess(), phDuplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    {
        HRESULT hr = LastErrorResult();
        DmftTrace(DMFT_TRACE_ERROR, "CDMFTEventHandler::DuplicateEventHandle failed, hr 0x%08X",
                  static_cast<unsigned>(hr));
        return hr;
    }
    return S_OK;
}

size_t CDMFTEventHandler::GetOneShotCount()
{
    ScopedCriticalSection guard(&m_lock);
    return m_oneShotEvents.size();
}

size_t CDMFTEventHandler::GetEnabledCount()
{
    ScopedCriticalSection guard(&m_lock);
    return m_enabledEvents.size();
}

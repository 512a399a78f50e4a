// Kernel-streaming events that applications register on the transform for the extended camera controls.
#pragma once

#include <platform/ks.h>
#include <platform/sync.h>

#include <map>
#include <memory>
#include <vector>

class CDMFTEventHandler
{
  public:
    CDMFTEventHandler();
    CDMFTEventHandler(const CDMFTEventHandler &) = delete;
    CDMFTEventHandler &operator=(const CDMFTEventHandler &) = delete;

    // With a descriptor: registers an enable (KSEVENT_TYPE_ENABLE) or one-shot (KSEVENT_TYPE_ONESHOT) event on a
    // duplicate of the event data's handle. Without one: unregisters the enabled event of that event data.
    virtual HRESULT KsEvent(PKSEVENT pEvent, ULONG ulEventLength, LPVOID pEventData, ULONG ulDataLength,
                            ULONG *pBytesReturned);
    // Sets and forgets the one-shot event of the id; S_OK whether or not one was registered.
    virtual HRESULT SignalOneShotEvent(ULONG eventId);
    // Sets every enabled event of the id (they stay registered); HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when none.
    virtual HRESULT SignalEvents(ULONG eventId);
    virtual HRESULT CloseAllEvents();
    // A duplicate within this process with the same access, not inheritable.
    virtual HRESULT DuplicateEventHandle(HANDLE hSource, HANDLE *phDuplicate);
    // Closes what is still registered.
    virtual ~CDMFTEventHandler();

    size_t GetOneShotCount();
    size_t GetEnabledCount();

  private:
    struct EnabledEvent
    {
        ULONG eventId;
        LPVOID pEventData; // the caller's KSEVENTDATA, the key of the registration
        HANDLE hEvent;
    };

    HRESULT Register(PKSEVENT pEvent, LPVOID pEventData);
    HRESULT Unregister(LPVOID pEventData);

    // Applications register on their property threads while the 3A side signals on its callback threads.
    CRITICAL_SECTION m_lock;
    std::map<ULONG, HANDLE> m_oneShotEvents;
    std::vector<std::unique_ptr<EnabledEvent>> m_enabledEvents;
};

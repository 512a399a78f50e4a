// Media events and event queues.
#include "mf_async_impl.h"
#include "mf_attributes_impl.h"

#include <condition_variable>
#include <deque>

using namespace orvex::mf;

namespace
{

// An event whose type, extended type and status are fixed at construction and whose value is set
// once, by MakeMediaEvent, before any caller sees the pointer. Since none of these fields change
// afterwards, the getters below read them without a lock.
class CMediaEvent final : public AttributesImpl<IMFMediaEvent>
{
  public:
    CMediaEvent(MediaEventType type, REFGUID extendedType, HRESULT status)
        : m_type(type), m_extendedType(extendedType), m_status(status)
    {
    }

    // Not part of the COM interface. It belongs to construction and has to run before the event is
    // shared, because it writes m_value unguarded. A null value leaves m_value as it was
    // constructed and counts as success.
    HRESULT SetValue(const PROPVARIANT *value)
    {
        return value != nullptr ? m_value.CopyFrom(*value) : S_OK;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFMediaEvent, IMFAttributes>(this, riid, ppv);
    }
    STDMETHODIMP GetType(MediaEventType *pmet) override
    {
        if (pmet == nullptr)
            return E_POINTER;
        *pmet = m_type;
        return S_OK;
    }
    STDMETHODIMP GetExtendedType(GUID *pguidExtendedType) override
    {
        if (pguidExtendedType == nullptr)
            return E_POINTER;
        *pguidExtendedType = m_extendedType;
        return S_OK;
    }
    STDMETHODIMP GetStatus(HRESULT *phrStatus) override
    {
        if (phrStatus == nullptr)
            return E_POINTER;
        *phrStatus = m_status;
        return S_OK;
    }
    STDMETHODIMP GetValue(PROPVARIANT *pvValue) override
    {
        if (pvValue == nullptr)
            return E_POINTER;
        // The caller receives a copy of its own and has to clear it with PropVariantClear.
        return PropVariantCopy(pvValue, &m_value.get());
    }

  private:
    const MediaEventType m_type;
    const GUID m_extendedType;
    const HRESULT m_status;
    PropVar m_value;
};

// Shared by MFCreateMediaEvent and QueueEventParamVar. *pp is set to null first and filled only
// after the value has been stored, so a caller never receives a half-built event.
HRESULT MakeMediaEvent(MediaEventType met, REFGUID ext, HRESULT status, const PROPVARIANT *value, IMFMediaEvent **pp)
{
    if (pp == nullptr)
        return E_POINTER;
    *pp = nullptr;
    auto *event = new (std::nothrow) CMediaEvent(met, ext, status);
    if (event == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = event->SetValue(value);
    if (FAILED(hr))
    {
        event->Release();
        return hr;
    }
    *pp = event;
    return S_OK;
}

// A first-in, first-out event queue with two ways to read: blocking through GetEvent, or
// asynchronous through BeginGetEvent and EndGetEvent. One asynchronous request can be outstanding
// at a time. m_lock guards the events, the pending callback with its state, and m_shutdown, which
// never goes back to false.
class CEventQueue final : public IMFMediaEventQueue
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return QueryInterfaces<IMFMediaEventQueue>(this, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refCount;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because m_refCount no longer exists after the delete.
        ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }

    // The checks have an order: shutdown wins over a pending asynchronous read, and that wins over
    // the no-wait answer for an empty queue.
    STDMETHODIMP GetEvent(DWORD dwFlags, IMFMediaEvent **ppEvent) override
    {
        if (ppEvent == nullptr)
            return E_POINTER;
        *ppEvent = nullptr;
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_shutdown)
            return MF_E_SHUTDOWN;
        if (m_pendingCallback)
            return MF_E_MULTIPLE_BEGIN;
        if (m_events.empty() && (dwFlags & MF_EVENT_FLAG_NO_WAIT) != 0)
            return MF_E_NO_EVENTS_AVAILABLE;
        // The wait gives up m_lock, so the state has to be tested again on waking. An event may
        // have gone to another reader, and Shutdown wakes the waiters without any event.
        m_changed.wait(guard, [this] { return m_shutdown || !m_events.empty(); });
        if (m_shutdown)
            return MF_E_SHUTDOWN;
        *ppEvent = m_events.front().Detach();
        m_events.pop_front();
        return S_OK;
    }

    // An event that is already queued is delivered during this call. Otherwise the callback stays
    // pending until QueueEvent or Shutdown picks it up.
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback *pCallback, IUnknown *punkState) override
    {
        if (pCallback == nullptr)
            return E_INVALIDARG;
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_shutdown)
            return MF_E_SHUTDOWN;
        if (m_pendingCallback)
            return MF_E_MULTIPLE_BEGIN;
        m_pendingCallback = pCallback;
        m_pendingState = punkState;
        return DispatchLocked(guard);
    }

    // Works from the result alone and touches no queue state, so it takes no lock and still
    // answers after Shutdown.
    STDMETHODIMP EndGetEvent(IMFAsyncResult *pResult, IMFMediaEvent **ppEvent) override
    {
        if (pResult == nullptr || ppEvent == nullptr)
            return E_POINTER;
        *ppEvent = nullptr;
        // The status has to come before the object: the result Shutdown sends carries
        // MF_E_SHUTDOWN and no event.
        HRESULT status = pResult->GetStatus();
        if (FAILED(status))
            return status;
        ComPtr<IUnknown> object;
        HRESULT hr = pResult->GetObject(object.GetAddressOf());
        if (FAILED(hr))
            return E_INVALIDARG;
        return object->QueryInterface(IID_IMFMediaEvent, reinterpret_cast<void **>(ppEvent));
    }

    STDMETHODIMP QueueEvent(IMFMediaEvent *pEvent) override
    {
        if (pEvent == nullptr)
            return E_POINTER;
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_shutdown)
            return MF_E_SHUTDOWN;
        try
        {
            m_events.emplace_back(pEvent);
        }
        catch (const std::bad_alloc &)
        {
            return E_OUTOFMEMORY;
        }
        // The woken thread cannot go on until m_lock is free, so a pending asynchronous reader
        // gets the event first and the GetEvent caller goes back to waiting.
        m_changed.notify_one();
        return DispatchLocked(guard);
    }

    STDMETHODIMP QueueEventParamVar(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                    const PROPVARIANT *pvValue) override
    {
        ComPtr<IMFMediaEvent> event;
        HRESULT hr = MakeMediaEvent(met, guidExtendedType, hrStatus, pvValue, event.GetAddressOf());
        return SUCCEEDED(hr) ? QueueEvent(event.Get()) : hr;
    }

    STDMETHODIMP QueueEventParamUnk(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                    IUnknown *pUnk) override
    {
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_UNKNOWN;
        // Borrowed from the caller without AddRef, which is why value is not cleared on the way
        // out.
        value.punkVal = pUnk;
        return QueueEventParamVar(met, guidExtendedType, hrStatus, &value);
    }

    STDMETHODIMP Shutdown() override
    {
        // Declared outside the locked block so that the dropped events are released after m_lock
        // is free. Their destructors may run foreign code, which must not find the queue locked.
        std::deque<ComPtr<IMFMediaEvent>> dropped;
        ComPtr<IMFAsyncCallback> callback;
        ComPtr<IUnknown> state;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_shutdown)
                return S_OK;
            // Set under the same lock as the swaps, so no event or reader can slip in after the
            // queue has been emptied. A second Shutdown returns early and does not call the
            // callback again.
            m_shutdown = true;
            dropped.swap(m_events);
            callback.Swap(m_pendingCallback);
            state.Swap(m_pendingState);
        }
        m_changed.notify_all();
        // An outstanding asynchronous reader learns of the shutdown through its result.
        if (callback)
        {
            ComPtr<IMFAsyncResult> result;
            if (SUCCEEDED(MFCreateAsyncResult(nullptr, callback.Get(), state.Get(), result.GetAddressOf())))
            {
                result->SetStatus(MF_E_SHUTDOWN);
                // The result was created with both, so the local references are dropped before the
                // callback runs.
                callback = nullptr;
                state = nullptr;
                InvokeCallbackTakingResult(std::move(result));
            }
        }
        return S_OK;
    }

  private:
    ~CEventQueue() = default;

    // Hands the front event to the outstanding asynchronous reader, if there are both.
    HRESULT DispatchLocked(std::unique_lock<std::mutex> &guard)
    {
        if (!m_pendingCallback || m_events.empty())
            return S_OK;
        // The event is copied rather than detached, and popped only once the result exists. If
        // creating the result fails, event and reader are both still in place.
        ComPtr<IMFMediaEvent> event = m_events.front();
        ComPtr<IMFAsyncResult> result;
        HRESULT hr =
            MFCreateAsyncResult(event.Get(), m_pendingCallback.Get(), m_pendingState.Get(), result.GetAddressOf());
        if (FAILED(hr))
            return hr;
        m_events.pop_front();
        // Cleared before the callback runs, so that it can call BeginGetEvent for the next event
        // without getting MF_E_MULTIPLE_BEGIN.
        m_pendingCallback = nullptr;
        m_pendingState = nullptr;
        // m_lock is not recursive, so the callback must not run under it: a call back into this
        // queue on the same thread would deadlock.
        guard.unlock();
        hr = InvokeCallbackTakingResult(std::move(result));
        // Callers pass in a held guard and get it back held.
        guard.lock();
        return hr;
    }

    std::atomic<ULONG> m_refCount{1};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<ComPtr<IMFMediaEvent>> m_events;
    ComPtr<IMFAsyncCallback> m_pendingCallback;
    ComPtr<IUnknown> m_pendingState;
    bool m_shutdown = false;
};

} // namespace

extern "C" HRESULT MFCreateMediaEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                      const PROPVARIANT *pvValue, IMFMediaEvent **ppEvent)
{
    return MakeMediaEvent(met, guidExtendedType, hrStatus, pvValue, ppEvent);
}

extern "C" HRESULT MFCreateEventQueue(IMFMediaEventQueue **ppMediaEventQueue)
{
    if (ppMediaEventQueue == nullptr)
        return E_POINTER;
    *ppMediaEventQueue = new (std::nothrow) CEventQueue();
    return *ppMediaEventQueue != nullptr ? S_OK : E_OUTOFMEMORY;
}

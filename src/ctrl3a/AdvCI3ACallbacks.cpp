#include "ctrl3a/AdvCI3ACallbacks.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3ABase.h"

#include <new>
#include <thread>

namespace
{
// Set while this thread runs a timer handler, so that a handler stopping its own callback does not wait for itself.
thread_local bool t_inTimerHandler = false;
} // namespace

Ctrl3AProcessValues &Ctrl3AGlobals()
{
    static Ctrl3AProcessValues values;
    return values;
}

CPluginAsyncCallback::CPluginAsyncCallback()
{
    InitializeCriticalSection(&m_lock);
}

CPluginAsyncCallback::~CPluginAsyncCallback()
{
    DeleteCriticalSection(&m_lock);
}

STDMETHODIMP CPluginAsyncCallback::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback)
    {
        *ppv = static_cast<IMFAsyncCallback *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CPluginAsyncCallback::AddRef()
{
    return static_cast<ULONG>(++m_refCount);
}

STDMETHODIMP_(ULONG) CPluginAsyncCallback::Release()
{
    const LONG count = --m_refCount;
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

CAdvCI3ABase *CPluginAsyncCallback::GetTarget() const
{
    EnterCriticalSection(&m_lock);
    CAdvCI3ABase *target = m_target;
    LeaveCriticalSection(&m_lock);
    return target;
}

C3AWorkQueueAsyncCallback::C3AWorkQueueAsyncCallback(DWORD queue, DWORD priority) : m_queue(queue), m_priority(priority)
{
}

C3AWorkQueueAsyncCallback::~C3AWorkQueueAsyncCallback()
{
    ReleaseItems();
    if (m_deadlineRequest != nullptr)
        RtwqCancelDeadline(m_deadlineRequest);
}

STDMETHODIMP C3AWorkQueueAsyncCallback::GetParameters(DWORD *pdwFlags, DWORD *pdwQueue)
{
    if (pdwFlags == nullptr || pdwQueue == nullptr)
        return E_POINTER;
    *pdwFlags = 0;
    *pdwQueue = m_queue;
    return S_OK;
}

MFWORKITEM_KEY C3AWorkQueueAsyncCallback::GetKey(UINT32 item) const
{
    EnterCriticalSection(&m_lock);
    const MFWORKITEM_KEY key = item < 3 ? m_keys[item] : 0;
    LeaveCriticalSection(&m_lock);
    return key;
}

bool C3AWorkQueueAsyncCallback::IsLongRunning() const
{
    EnterCriticalSection(&m_lock);
    const bool set = m_longRunning != 0;
    LeaveCriticalSection(&m_lock);
    return set;
}

bool C3AWorkQueueAsyncCallback::IsDeadlineSet() const
{
    EnterCriticalSection(&m_lock);
    const bool set = m_deadlineSet != 0;
    LeaveCriticalSection(&m_lock);
    return set;
}

HRESULT C3AWorkQueueAsyncCallback::Arm(UINT32 item)
{
    return MFPutWaitingWorkItem(m_events[item], static_cast<LONG>(m_priority), m_results[item], &m_keys[item]);
}

void C3AWorkQueueAsyncCallback::ReleaseItems()
{
    for (UINT32 i = 0; i < 3; ++i)
    {
        if (m_keys[i] != 0)
        {
            MFCancelWorkItem(m_keys[i]);
            m_keys[i] = 0;
        }
        if (m_results[i] != nullptr)
        {
            m_results[i]->Release();
            m_results[i] = nullptr;
        }
        m_events[i] = nullptr;
    }
}

HRESULT C3AWorkQueueAsyncCallback::Start(CAdvCI3ABase *target)
{
    if (target == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (m_target == nullptr)
    {
        m_target = target;
        m_events[kIspUpdate] = target->GetEvent(0);
        m_events[kControl] = target->GetEvent(1);
        m_events[kFrame] = target->GetEvent(2);
        for (UINT32 item : {kIspUpdate, kFrame, kControl})
        {
            if (m_events[item] == nullptr)
                continue;
            hr = MFCreateAsyncResult(nullptr, this, nullptr, &m_results[item]);
            if (SUCCEEDED(hr))
                hr = Arm(item);
            if (FAILED(hr))
                break;
        }
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "C3AWorkQueueAsyncCallback::Start: 0x%08x", static_cast<unsigned>(hr));
            ReleaseItems();
            m_target = nullptr;
        }
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT C3AWorkQueueAsyncCallback::Stop()
{
    EnterCriticalSection(&m_lock);
    ReleaseItems();
    m_target = nullptr;
    if (m_deadlineRequest != nullptr)
    {
        RtwqCancelDeadline(m_deadlineRequest);
        m_deadlineRequest = nullptr;
    }
    m_deadlineSet = 0;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

void C3AWorkQueueAsyncCallback::RenewQueueDeadline()
{
    const INT64 deadline = Ctrl3AGlobals().latestInputSampleTime.load() + k3ADeadlineOffset;
    Ctrl3AGlobals().deadline3A = deadline;
    HANDLE request = nullptr;
    if (RtwqSetDeadline(m_queue, deadline, &request) == S_OK)
        DmftTrace(DMFT_TRACE_VERBOSE, "C3AWorkQueueAsyncCallback::Invoke: queue deadline %lld",
                  static_cast<long long>(deadline));
    if (m_deadlineRequest != nullptr)
        RtwqCancelDeadline(m_deadlineRequest);
    m_deadlineRequest = request;
    RtwqSetLongRunning(m_queue, FALSE);
}

STDMETHODIMP C3AWorkQueueAsyncCallback::Invoke(IMFAsyncResult *pResult)
{
    if (pResult == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    CAdvCI3ABase *target = m_target;
    if (target == nullptr)
    {
        // A waiting item that fired while the callback stopped.
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    const bool deadlineDriven = (Ctrl3AGlobals().deadlineDrivenMask.load() & 1) != 0;
    if (deadlineDriven)
        RtwqSetLongRunning(m_queue, TRUE);

    HRESULT hr = S_OK;
    if (pResult == m_results[kFrame])
    {
        if (target->UseDeadline() && m_longRunning == 0)
        {
            const UINT64 deadline = target->GetDeadline();
            if (m_deadlineSet == 0 && deadline != 0)
            {
                if (RtwqSetDeadline(m_queue, static_cast<LONGLONG>(deadline), &m_deadlineRequest) == S_OK)
                    m_deadlineSet = 1;
                else
                    m_deadlineRequest = nullptr;
            }
            if (m_deadlineSet != 0)
            {
                if (SUCCEEDED(RtwqSetLongRunning(m_queue, TRUE)))
                    m_longRunning = 1;
                else
                    DmftTrace(DMFT_TRACE_WARNING, "C3AWorkQueueAsyncCallback::Invoke: long-running mark failed");
            }
        }
        ResetEvent(m_events[kFrame]);
        m_keys[kFrame] = 0;
        const UINT32 count = target->TakePendingFrameCount();
        if (count == 0)
            DmftTrace(DMFT_TRACE_VERBOSE, "C3AWorkQueueAsyncCallback::Invoke: frame event without statistics");
        for (UINT32 i = 0; i < count; ++i)
        {
            target->PrepareFrame();
            target->OnNewFrameReady();
        }
        if (m_longRunning != 0)
        {
            if (SUCCEEDED(RtwqSetLongRunning(m_queue, FALSE)))
                m_longRunning = 0;
            else
                DmftTrace(DMFT_TRACE_WARNING, "C3AWorkQueueAsyncCallback::Invoke: long-running clear failed");
        }
        hr = Arm(kFrame);
    }
    else if (pResult == m_results[kControl])
    {
        ResetEvent(m_events[kControl]);
        m_keys[kControl] = 0;
        target->OnControlEvent();
        hr = Arm(kControl);
    }
    else if (pResult == m_results[kIspUpdate])
    {
        ResetEvent(m_events[kIspUpdate]);
        m_keys[kIspUpdate] = 0;
        target->OnISPUpdate();
        hr = Arm(kIspUpdate);
    }
    else
        hr = E_INVALIDARG;
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "C3AWorkQueueAsyncCallback::Invoke: 0x%08x", static_cast<unsigned>(hr));

    if (deadlineDriven)
        RenewQueueDeadline();
    LeaveCriticalSection(&m_lock);
    return hr;
}

CTimerAsyncCallback::~CTimerAsyncCallback()
{
    for (MFWORKITEM_KEY &key : m_keys)
        if (key != 0)
        {
            MFCancelWorkItem(key);
            key = 0;
        }
    ReleaseResults();
}

void CTimerAsyncCallback::ReleaseResults()
{
    for (IMFAsyncResult *&result : m_results)
        if (result != nullptr)
        {
            result->Release();
            result = nullptr;
        }
}

STDMETHODIMP CTimerAsyncCallback::GetParameters(DWORD *pdwFlags, DWORD *pdwQueue)
{
    if (pdwFlags == nullptr || pdwQueue == nullptr)
        return E_POINTER;
    *pdwFlags = MFASYNC_FAST_IO_PROCESSING_CALLBACK;
    *pdwQueue = MFASYNC_CALLBACK_QUEUE_TIMER;
    return S_OK;
}

HRESULT CTimerAsyncCallback::Start(CAdvCI3ABase *target)
{
    if (target == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (m_target == nullptr)
    {
        m_target = target;
        for (IMFAsyncResult *&result : m_results)
        {
            hr = MFCreateAsyncResult(nullptr, this, nullptr, &result);
            if (FAILED(hr))
                break;
        }
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CTimerAsyncCallback::Start: 0x%08x", static_cast<unsigned>(hr));
            ReleaseResults();
            m_target = nullptr;
        }
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CTimerAsyncCallback::Stop()
{
    CancelTimer(0);
    CancelTimer(1);
    CancelTimer(2);
    EnterCriticalSection(&m_lock);
    ReleaseResults();
    m_target = nullptr;
    LeaveCriticalSection(&m_lock);
    // A handler already past the lock still uses the target: the caller may destroy it once this returns.
    while (!t_inTimerHandler && m_handlersRunning.load() != 0)
        std::this_thread::yield();
    return S_OK;
}

MFWORKITEM_KEY CTimerAsyncCallback::GetKey(UINT32 timer) const
{
    EnterCriticalSection(&m_lock);
    const MFWORKITEM_KEY key = timer < 3 ? m_keys[timer] : 0;
    LeaveCriticalSection(&m_lock);
    return key;
}

HRESULT CTimerAsyncCallback::ArmTimer(UINT32 timer, UINT32 ms)
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = E_UNEXPECTED;
    if (m_results[timer] != nullptr)
    {
        // The earlier arming would otherwise still fire with no key left to cancel it by.
        if (m_keys[timer] != 0)
        {
            MFCancelWorkItem(m_keys[timer]);
            m_keys[timer] = 0;
        }
        hr = MFScheduleWorkItemEx(m_results[timer], -static_cast<INT64>(ms), &m_keys[timer]);
        if (FAILED(hr))
            m_keys[timer] = 0;
    }
    LeaveCriticalSection(&m_lock);
    DmftTrace(DMFT_TRACE_VERBOSE, "CTimerAsyncCallback::ArmTimer%u: %u ms, 0x%08x", timer, ms,
              static_cast<unsigned>(hr));
    return hr;
}

HRESULT CTimerAsyncCallback::CancelTimer(UINT32 timer)
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (m_keys[timer] != 0)
    {
        // A timer that fired meanwhile answers not-found; its key goes all the same.
        hr = MFCancelWorkItem(m_keys[timer]);
        m_keys[timer] = 0;
    }
    LeaveCriticalSection(&m_lock);
    DmftTrace(DMFT_TRACE_VERBOSE, "CTimerAsyncCallback::CancelTimer%u: 0x%08x", timer, static_cast<unsigned>(hr));
    return hr;
}

STDMETHODIMP CTimerAsyncCallback::Invoke(IMFAsyncResult *pResult)
{
    if (pResult == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    INT32 timer = -1;
    for (UINT32 i = 0; i < 3; ++i)
        if (pResult == m_results[i])
            timer = static_cast<INT32>(i);
    CAdvCI3ABase *target = m_target;
    if (timer >= 0)
        m_keys[timer] = 0;
    if (timer >= 0 && target != nullptr)
        ++m_handlersRunning;
    LeaveCriticalSection(&m_lock);
    if (timer < 0)
        return target == nullptr ? S_OK : E_INVALIDARG;
    if (target == nullptr)
        return S_OK;
    // Unlocked, so that a handler may arm or cancel timers.
    t_inTimerHandler = true;
    if (timer == 0)
        target->OnTimer0();
    else if (timer == 1)
        target->OnTimer1();
    else
        target->OnTimer2();
    t_inTimerHandler = false;
    --m_handlersRunning;
    return S_OK;
}

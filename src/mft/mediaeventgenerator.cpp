#include "mft/mediaeventgenerator.h"

#include "common/mfhelpers.h"

CMediaEventGenerator::CMediaEventGenerator()
{
    InitializeCriticalSection(&m_critSec);
    m_hrQueue = MFCreateEventQueue(&m_pQueue);
    if (FAILED(m_hrQueue))
        m_pQueue = nullptr;
}

CMediaEventGenerator::~CMediaEventGenerator()
{
    {
        EventLock lock(&m_critSec);
        // Also frees a queue that was recreated after shutdown.
        if (m_pQueue != nullptr)
        {
            m_pQueue->Shutdown();
            m_pQueue->Release();
            m_pQueue = nullptr;
        }
        m_bShutdown = 1;
    }
    DeleteCriticalSection(&m_critSec);
}

STDMETHODIMP CMediaEventGenerator::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IMFMediaEventGenerator)
    {
        *ppv = static_cast<IMFMediaEventGenerator *>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaEventGenerator::AddRef()
{
    return InterlockedIncrement(&m_nRefCount);
}

STDMETHODIMP_(ULONG) CMediaEventGenerator::Release()
{
    ULONG count = InterlockedDecrement(&m_nRefCount);
    if (count == 0)
        delete this;
    return count;
}

HRESULT CMediaEventGenerator::AcquireQueue(IMFMediaEventQueue **ppQueue)
{
    if (m_bShutdown)
        return MF_E_SHUTDOWN;
    if (m_pQueue == nullptr)
        return FAILED(m_hrQueue) ? m_hrQueue : MF_E_SHUTDOWN;
    *ppQueue = m_pQueue;
    return S_OK;
}

STDMETHODIMP CMediaEventGenerator::GetEvent(DWORD dwFlags, IMFMediaEvent **ppEvent)
{
    EventLock lock(&m_critSec);
    IMFMediaEventQueue *queue = nullptr;
    HRESULT hr = AcquireQueue(&queue);
    if (FAILED(hr))
        return hr;
    queue->AddRef();
    // A blocking read must not keep writers and ShutdownQueue out.
    lock.Unlock();
    hr = queue->GetEvent(dwFlags, ppEvent);
    queue->Release();
    return hr;
}

STDMETHODIMP CMediaEventGenerator::BeginGetEvent(IMFAsyncCallback *pCallback, IUnknown *punkState)
{
    EventLock lock(&m_critSec);
    IMFMediaEventQueue *queue = nullptr;
    HRESULT hr = AcquireQueue(&queue);
    if (FAILED(hr))
        return hr;
    return queue->BeginGetEvent(pCallback, punkState);
}

STDMETHODIMP CMediaEventGenerator::EndGetEvent(IMFAsyncResult *pResult, IMFMediaEvent **ppEvent)
{
    EventLock lock(&m_critSec);
    IMFMediaEventQueue *queue = nullptr;
    HRESULT hr = AcquireQueue(&queue);
    if (FAILED(hr))
        return hr;
    return queue->EndGetEvent(pResult, ppEvent);
}

STDMETHODIMP CMediaEventGenerator::QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                              const PROPVARIANT *pvValue)
{
    EventLock lock(&m_critSec);
    IMFMediaEventQueue *queue = nullptr;
    HRESULT hr = AcquireQueue(&queue);
    if (FAILED(hr))
        return hr;
    return queue->QueueEventParamVar(met, guidExtendedType, hrStatus, pvValue);
}

HRESULT CMediaEventGenerator::QueueMediaEvent(IMFMediaEvent *pEvent)
{
    EventLock lock(&m_critSec);
    if (m_bShutdown)
        return MF_E_SHUTDOWN;
    if (m_pQueue == nullptr)
        return S_OK;
    return m_pQueue->QueueEvent(pEvent);
}

HRESULT CMediaEventGenerator::ShutdownQueue()
{
    EventLock lock(&m_critSec);
    if (m_bShutdown)
        return MF_E_SHUTDOWN;
    HRESULT hr = S_OK;
    if (m_pQueue != nullptr)
    {
        hr = m_pQueue->Shutdown();
        m_pQueue->Release();
        m_pQueue = nullptr;
    }
    m_bShutdown = 1;
    return hr;
}

HRESULT CMediaEventGenerator::RecreateQueue()
{
    IMFMediaEventQueue *queue = nullptr;
    HRESULT hr = MFCreateEventQueue(&queue);
    if (FAILED(hr))
        return hr;
    EventLock lock(&m_critSec);
    if (m_pQueue != nullptr)
    {
        // Readers still waiting on the old queue are released rather than left blocked on a queue nobody feeds.
        m_pQueue->Shutdown();
        m_pQueue->Release();
    }
    m_pQueue = queue;
    m_hrQueue = S_OK;
    return hr;
}

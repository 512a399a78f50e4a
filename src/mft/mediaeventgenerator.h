// Event generator base of the transform: a lock-guarded front over one Media Foundation event queue.
#pragma once

#include <platform/mf.h>
#include <platform/sync.h>

class CMediaEventGenerator : public IMFMediaEventGenerator
{
  public:
    CMediaEventGenerator();
    CMediaEventGenerator(const CMediaEventGenerator &) = delete;
    CMediaEventGenerator &operator=(const CMediaEventGenerator &) = delete;

    // IUnknown (a deriving object replaces these with its own count and QueryInterface)
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMFMediaEventGenerator
    STDMETHODIMP GetEvent(DWORD dwFlags, IMFMediaEvent **ppEvent) override;
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback *pCallback, IUnknown *punkState) override;
    STDMETHODIMP EndGetEvent(IMFAsyncResult *pResult, IMFMediaEvent **ppEvent) override;
    STDMETHODIMP QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                            const PROPVARIANT *pvValue) override;

    // Posts an event that carries attributes; the caller keeps (and releases) its own reference.
    virtual HRESULT QueueMediaEvent(IMFMediaEvent *pEvent);
    virtual ~CMediaEventGenerator();
    // Shuts the queue down for good; a second call answers MF_E_SHUTDOWN.
    virtual HRESULT ShutdownQueue();
    // Replaces the queue with a new one; the shut-down state is left as it is.
    virtual HRESULT RecreateQueue();

  private:
    // Takes a reference on the queue while open; MF_E_SHUTDOWN once shut down, the creation error without a queue.
    HRESULT AcquireQueue(IMFMediaEventQueue **ppQueue);

    ULONG m_nRefCount = 0;
    CRITICAL_SECTION m_critSec;
    IMFMediaEventQueue *m_pQueue = nullptr;
    UINT32 m_bShutdown = 0;
    HRESULT m_hrQueue = S_OK;
};

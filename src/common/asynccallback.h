// The work-queue callback object that binds a work item to a member operation of its owner.
#pragma once

#include <platform/mf.h>
#include <platform/sync.h>

#include <mutex>

namespace MediaFoundationSamples
{
// A work-queue callback embedded in its owner. The owner keeps the first reference for the object's whole life,
// so references taken and dropped by asynchronous results never bring the count to 0.
template <class T> class AsyncCallback : public IMFAsyncCallback
{
  public:
    typedef HRESULT (T::*InvokeFn)(IMFAsyncResult *pAsyncResult);

    AsyncCallback(T *pOwner, InvokeFn fn) : m_pOwner(pOwner), m_pfnInvoke(fn)
    {
    }
    AsyncCallback(const AsyncCallback &) = delete;
    AsyncCallback &operator=(const AsyncCallback &) = delete;
    virtual ~AsyncCallback() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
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
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return InterlockedIncrement(&m_cRef);
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The owner's first reference is never given up, so an embedded object never reaches 0 here.
        return InterlockedDecrement(&m_cRef);
    }
    STDMETHODIMP GetParameters(DWORD *pdwFlags, DWORD *pdwQueue) override
    {
        if (pdwFlags == nullptr || pdwQueue == nullptr)
            return E_POINTER;
        *pdwFlags = 0;
        *pdwQueue = m_dwQueue;
        return S_OK;
    }
    STDMETHODIMP Invoke(IMFAsyncResult *pAsyncResult) override
    {
        return (m_pOwner->*m_pfnInvoke)(pAsyncResult);
    }

    // Read as the interlocked operations write it: a worker may be releasing its reference at the same time.
    ULONG GetRefCount() const
    {
        return __atomic_load_n(&m_cRef, __ATOMIC_ACQUIRE);
    }
    void SetQueue(DWORD dwQueue)
    {
        m_dwQueue = dwQueue;
    }

  protected:
    ULONG m_cRef = 1;

  private:
    T *m_pOwner;
    InvokeFn m_pfnInvoke;
    DWORD m_dwQueue = MFASYNC_CALLBACK_QUEUE_MULTITHREADED;
};

// A work-queue callback on the heap, for work items that may still be queued or running when their owner goes:
// the results keep this object alive, not the owner. Detach waits for a call in progress and turns later calls
// into no-ops, so an owner that detaches first can be destroyed with items still in flight.
template <class T> class DetachableAsyncCallback final : public IMFAsyncCallback
{
  public:
    typedef HRESULT (T::*InvokeFn)(IMFAsyncResult *pAsyncResult);

    DetachableAsyncCallback(T *pOwner, InvokeFn fn) : m_pOwner(pOwner), m_pfnInvoke(fn)
    {
    }
    DetachableAsyncCallback(const DetachableAsyncCallback &) = delete;
    DetachableAsyncCallback &operator=(const DetachableAsyncCallback &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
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
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return InterlockedIncrement(&m_cRef);
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG count = InterlockedDecrement(&m_cRef);
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHODIMP GetParameters(DWORD *pdwFlags, DWORD *pdwQueue) override
    {
        if (pdwFlags == nullptr || pdwQueue == nullptr)
            return E_POINTER;
        *pdwFlags = 0;
        *pdwQueue = __atomic_load_n(&m_dwQueue, __ATOMIC_RELAXED);
        return S_OK;
    }
    STDMETHODIMP Invoke(IMFAsyncResult *pAsyncResult) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        return m_pOwner != nullptr ? (m_pOwner->*m_pfnInvoke)(pAsyncResult) : S_OK;
    }
    // After this returns the owner is never called again.
    void Detach()
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_pOwner = nullptr;
    }
    // The queue the parameter query reports (the multithreaded queue until set).
    void SetQueue(DWORD dwQueue)
    {
        __atomic_store_n(&m_dwQueue, dwQueue, __ATOMIC_RELAXED);
    }

  private:
    ~DetachableAsyncCallback() = default;

    ULONG m_cRef = 1;
    std::recursive_mutex m_lock;
    T *m_pOwner;
    InvokeFn m_pfnInvoke;
    DWORD m_dwQueue = MFASYNC_CALLBACK_QUEUE_MULTITHREADED;
};
} // namespace MediaFoundationSamples

// A work-queue callback for the tests: counts its invocations, records their order and lets a test wait.
#pragma once

#include <platform/mf.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class TestCallback final : public IMFAsyncCallback
{
  public:
    explicit TestCallback(DWORD queue = MFASYNC_CALLBACK_QUEUE_MULTITHREADED) : m_queue(queue)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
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
        return ++m_refs;
    }
    // Lives on the test's stack: it goes only once the queues have dropped the references their jobs hold,
    // which happens after Invoke has returned (and so after WaitFor has).
    ~TestCallback()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return m_refs == 1; });
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ULONG refs = --m_refs;
        if (refs == 1)
            m_changed.notify_all();
        return refs;
    }
    STDMETHODIMP GetParameters(DWORD *pdwFlags, DWORD *pdwQueue) override
    {
        *pdwFlags = 0;
        *pdwQueue = m_queue;
        return S_OK;
    }
    STDMETHODIMP Invoke(IMFAsyncResult *pResult) override
    {
        if (onInvoke)
            onInvoke(pResult);
        std::lock_guard<std::mutex> guard(m_lock);
        m_invocations++;
        m_changed.notify_all();
        return S_OK;
    }

    // Waits until at least n invocations happened; the tests never time anything.
    void WaitFor(unsigned n)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return m_invocations >= n; });
    }
    unsigned Invocations()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_invocations;
    }
    ULONG Refs() const
    {
        return m_refs;
    }

    std::function<void(IMFAsyncResult *)> onInvoke;

  private:
    DWORD m_queue;
    std::atomic<ULONG> m_refs{1};
    std::mutex m_lock;
    std::condition_variable m_changed;
    unsigned m_invocations = 0;
};

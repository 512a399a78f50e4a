// A Windows Runtime event handler bound to a member of its owner, shared by the sensor objects.
#pragma once

#include <platform/com.h>
#include <platform/sync.h>

#include <mutex>

// A runtime event handler bound to a member of its owner; it holds the owner until the owner detaches it, so an
// event in flight never reaches a deleted sensor.
template <class I, class Owner, class Sender, class Args> class CSensorEventHandler final : public I
{
  public:
    using Method = HRESULT (Owner::*)(Sender, Args);
    CSensorEventHandler(Owner *owner, Method method) : m_owner(owner), m_method(method)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown)
        {
            *ppv = static_cast<IUnknown *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return InterlockedIncrement(&m_ref);
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG count = InterlockedDecrement(&m_ref);
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHODIMP Invoke(Sender sender, Args args) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_owner != nullptr ? (m_owner->*m_method)(sender, args) : S_OK;
    }
    // Detaches and drops the owner's reference; the handler is never used by the owner again.
    void DetachAndRelease()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_owner = nullptr;
        }
        Release();
    }

  private:
    ~CSensorEventHandler() = default;
    ULONG m_ref = 1;
    std::mutex m_mutex;
    Owner *m_owner;
    Method m_method;
};

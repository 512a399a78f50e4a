// What the stand-in's runtime sensor classes share: the IInspectable part of their objects and the activation of
// the motion-sensor classes.
#pragma once

#include <platform/sensors.h>
#include <platform/sync.h>

#include <vector>

namespace orvex_sensors
{
template <class I> class Inspectable : public I
{
  public:
    STDMETHODIMP GetIids(ULONG *count, IID **iids) override
    {
        if (count == nullptr || iids == nullptr)
            return E_POINTER;
        *count = 0;
        *iids = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetRuntimeClassName(HSTRING *className) override
    {
        if (className == nullptr)
            return E_POINTER;
        *className = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetTrustLevel(TrustLevel *level) override
    {
        if (level == nullptr)
            return E_POINTER;
        *level = BaseTrust;
        return S_OK;
    }
};

// A reference-counted runtime object answering IUnknown, IInspectable and its own interface.
template <class I> class RuntimeObject : public Inspectable<I>
{
  public:
    explicit RuntimeObject(REFIID iid) : m_iid(iid)
    {
    }
    virtual ~RuntimeObject() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IInspectable || riid == m_iid)
        {
            *ppv = static_cast<I *>(this);
            this->AddRef();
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

  private:
    ULONG m_ref = 1;
    IID m_iid;
};

// A class factory: it lives as long as the process, so its references are not counted.
template <class I> class Statics : public Inspectable<I>
{
  public:
    explicit Statics(REFIID iid) : m_iid(iid)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IInspectable || riid == m_iid)
        {
            *ppv = static_cast<I *>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }

  private:
    IID m_iid;
};

// Subscriptions of one event: tokens and the handlers they hold a reference to.
template <class H> class HandlerList
{
  public:
    INT64 Add(H *handler, INT64 token)
    {
        handler->AddRef();
        m_entries.push_back({token, handler});
        return token;
    }
    // The handler of the token, to be released by the caller outside the lock (null for an unknown token).
    H *Remove(INT64 token)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->first == token)
            {
                H *handler = it->second;
                m_entries.erase(it);
                return handler;
            }
        return nullptr;
    }
    // Referenced copies, for calling outside the lock.
    std::vector<H *> Snapshot() const
    {
        std::vector<H *> out;
        for (const auto &entry : m_entries)
        {
            entry.second->AddRef();
            out.push_back(entry.second);
        }
        return out;
    }
    UINT32 Count() const
    {
        return static_cast<UINT32>(m_entries.size());
    }
    void Clear()
    {
        for (auto &entry : m_entries)
            entry.second->Release();
        m_entries.clear();
    }

  private:
    std::vector<std::pair<INT64, H *>> m_entries;
};

// Calls each referenced handler once and lets it go; answers their number.
template <class Sender, class Args, class H> UINT32 Raise(const std::vector<H *> &handlers, Sender *sender, Args *args)
{
    for (H *handler : handlers)
    {
        handler->Invoke(sender, args);
        handler->Release();
    }
    return static_cast<UINT32>(handlers.size());
}

// The factories of the custom-sensor, device-information and gyrometer classes; `known` tells whether the name is
// one of them.
HRESULT MotionActivationFactory(PCWSTR name, UINT32 length, REFIID iid, void **factory, bool *known);
} // namespace orvex_sensors

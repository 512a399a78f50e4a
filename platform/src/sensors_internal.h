// What the stand-in's runtime sensor classes share: the IInspectable part of their objects and the activation of
// the motion-sensor classes.
#pragma once

#include <platform/sensors.h>
#include <platform/sync.h>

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

// The factories of the custom-sensor, device-information and gyrometer classes; `known` tells whether the name is
// one of them.
HRESULT MotionActivationFactory(PCWSTR name, UINT32 length, REFIID iid, void **factory, bool *known);
} // namespace orvex_sensors

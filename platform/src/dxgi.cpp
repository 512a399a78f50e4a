// DXGI 1.1 stand-in: a factory whose adapters are the display devices of the device tree.
#include "display_adapters.h"
#include "mf_attributes_impl.h"

#include <platform/cfgmgr.h>
#include <platform/crt.h>
#include <platform/dxgi.h>

#include <atomic>
#include <cwchar>
#include <cwctype>
#include <new>
#include <vector>

namespace
{

using orvex::display::AdapterRecord;
using orvex::display::ListDisplayAdapters;

// Holds a counted reference on its factory and its own copy of the record. The factory keeps no
// pointer to its adapters, so the two never keep each other alive in a cycle.
class CAdapter final : public IDXGIAdapter1
{
  public:
    CAdapter(IDXGIFactory1 *parent, const AdapterRecord &record) : m_parent(parent), m_record(record)
    {
        // Paired with the Release of m_parent when the last adapter reference goes. A caller may
        // therefore drop the factory first and still call GetParent on the adapter.
        m_parent->AddRef();
    }
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return orvex::mf::QueryInterfaces<IDXGIAdapter1, IDXGIAdapter, IDXGIObject>(this, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refs;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The result of the decrement is kept in a local because m_refs must not be read again:
        // once the count is 0 the object is deleted, and another thread may have changed it
        // otherwise.
        ULONG left = --m_refs;
        if (left == 0)
        {
            m_parent->Release();
            delete this;
        }
        return left;
    }
    STDMETHODIMP SetPrivateData(REFGUID, UINT, const void *) override
    {
        return DXGI_ERROR_UNSUPPORTED;
    }
    STDMETHODIMP SetPrivateDataInterface(REFGUID, const IUnknown *) override
    {
        return DXGI_ERROR_UNSUPPORTED;
    }
    STDMETHODIMP GetPrivateData(REFGUID, UINT *, void *) override
    {
        return DXGI_ERROR_NOT_FOUND;
    }
    STDMETHODIMP GetParent(REFIID riid, void **ppParent) override
    {
        // Going through QueryInterface gives the caller a reference of its own, to be released
        // separately from the one the adapter holds.
        return m_parent->QueryInterface(riid, ppParent);
    }
    STDMETHODIMP EnumOutputs(UINT, IUnknown **ppOutput) override
    {
        if (ppOutput != nullptr)
            *ppOutput = nullptr;
        // For an enumeration this code means that the index is past the end, so a caller looping
        // from output 0 sees an adapter without outputs.
        return DXGI_ERROR_NOT_FOUND;
    }
    STDMETHODIMP GetDesc(DXGI_ADAPTER_DESC *pDesc) override
    {
        // The older description is cut from the newer one, so both calls report the same ids,
        // memory and LUID. The local is filled by GetDesc1 before any field is read.
        DXGI_ADAPTER_DESC1 d1;
        HRESULT hr = GetDesc1(&d1);
        if (SUCCEEDED(hr))
        {
            *pDesc = {};
            wmemcpy(pDesc->Description, d1.Description, 128);
            pDesc->VendorId = d1.VendorId;
            pDesc->DeviceId = d1.DeviceId;
            pDesc->SharedSystemMemory = d1.SharedSystemMemory;
            pDesc->AdapterLuid = d1.AdapterLuid;
        }
        return hr;
    }
    STDMETHODIMP CheckInterfaceSupport(REFGUID, LARGE_INTEGER *) override
    {
        return DXGI_ERROR_UNSUPPORTED;
    }
    STDMETHODIMP GetDesc1(DXGI_ADAPTER_DESC1 *pDesc) override
    {
        if (pDesc == nullptr)
            return E_INVALIDARG;
        *pDesc = {};
        swprintf(pDesc->Description, 128, L"%ls", m_record.instanceId.c_str());
        pDesc->VendorId = m_record.vendorId;
        pDesc->DeviceId = m_record.deviceId;
        // The same fixed size for every adapter: 1 << 30 is 1073741824 bytes, or 1 GiB. The other
        // memory fields stay at the zero set above.
        pDesc->SharedSystemMemory = SIZE_T(1) << 30;
        pDesc->AdapterLuid = m_record.luid;
        return S_OK;
    }

  private:
    std::atomic<ULONG> m_refs{1};
    IDXGIFactory1 *m_parent;
    AdapterRecord m_record;
};

// Works on a list taken once at construction, so an index names the same adapter for the life of
// the factory, even when the device tree changes. A caller that wants the new list has to create
// another factory.
class CFactory final : public IDXGIFactory1
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        return orvex::mf::QueryInterfaces<IDXGIFactory1, IDXGIFactory, IDXGIObject>(this, riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_refs;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP SetPrivateData(REFGUID, UINT, const void *) override
    {
        return DXGI_ERROR_UNSUPPORTED;
    }
    STDMETHODIMP SetPrivateDataInterface(REFGUID, const IUnknown *) override
    {
        return DXGI_ERROR_UNSUPPORTED;
    }
    STDMETHODIMP GetPrivateData(REFGUID, UINT *, void *) override
    {
        return DXGI_ERROR_NOT_FOUND;
    }
    STDMETHODIMP GetParent(REFIID, void **ppParent) override
    {
        if (ppParent != nullptr)
            *ppParent = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP EnumAdapters(UINT Adapter, IDXGIAdapter **ppAdapter) override
    {
        // Stays null unless EnumAdapters1 succeeds, so a failed call hands out a null pointer with
        // its error code.
        IDXGIAdapter1 *a1 = nullptr;
        HRESULT hr = EnumAdapters1(Adapter, &a1);
        if (ppAdapter != nullptr)
            *ppAdapter = a1;
        return hr;
    }
    STDMETHODIMP MakeWindowAssociation(HANDLE, UINT) override
    {
        return DXGI_ERROR_UNSUPPORTED;
    }
    STDMETHODIMP GetWindowAssociation(HANDLE *pWindowHandle) override
    {
        if (pWindowHandle == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        *pWindowHandle = nullptr;
        return S_OK;
    }
    STDMETHODIMP CreateSwapChain(IUnknown *, void *, IUnknown **ppSwapChain) override
    {
        if (ppSwapChain != nullptr)
            *ppSwapChain = nullptr;
        return DXGI_ERROR_UNSUPPORTED;
    }
    STDMETHODIMP CreateSoftwareAdapter(HMODULE, IDXGIAdapter **ppAdapter) override
    {
        if (ppAdapter != nullptr)
            *ppAdapter = nullptr;
        return DXGI_ERROR_UNSUPPORTED;
    }
    // The adapter list is taken when the factory is made, as a real factory's is; IsCurrent tells whether the
    // device tree still lists the same adapters.
    STDMETHODIMP EnumAdapters1(UINT Adapter, IDXGIAdapter1 **ppAdapter) override
    {
        if (ppAdapter == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        *ppAdapter = nullptr;
        // Indexes start at 0 and the first one past the end ends the enumeration: with two
        // adapters, 0 and 1 succeed and 2 is not found.
        if (Adapter >= m_adapters.size())
            return DXGI_ERROR_NOT_FOUND;
        *ppAdapter = new (std::nothrow) CAdapter(this, m_adapters[Adapter]);
        // Each call makes a new object whose count starts at 1, and that reference belongs to the
        // caller. Asking twice for one index gives two distinct pointers with the same
        // description.
        return *ppAdapter != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP_(BOOL) IsCurrent() override
    {
        // Lists the devices anew and compares instance ids position by position. A changed order
        // counts as a change too, since both the index and the LUID come from the position.
        std::vector<AdapterRecord> now = ListDisplayAdapters();
        if (now.size() != m_adapters.size())
            return FALSE;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i].instanceId != m_adapters[i].instanceId)
                return FALSE;
        return TRUE;
    }

    std::vector<AdapterRecord> m_adapters = ListDisplayAdapters();

  private:
    // Starts at 1 for the creator, which must give that reference back, as CreateDXGIFactory1
    // does.
    std::atomic<ULONG> m_refs{1};
};

} // namespace

extern "C" HRESULT WINAPI CreateDXGIFactory1(REFIID riid, void **ppFactory)
{
    if (ppFactory == nullptr)
        return DXGI_ERROR_INVALID_CALL;
    *ppFactory = nullptr;
    auto *factory = new (std::nothrow) CFactory();
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    // QueryInterface adds the caller's reference before the creation reference is dropped, so a
    // success ends with a count of 1. When riid is refused, the Release takes the count to 0 and
    // frees the factory.
    HRESULT hr = factory->QueryInterface(riid, ppFactory);
    factory->Release();
    return hr;
}

extern "C" HRESULT WINAPI CreateDXGIFactory(REFIID riid, void **ppFactory)
{
    return CreateDXGIFactory1(riid, ppFactory);
}

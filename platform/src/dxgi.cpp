// DXGI 1.1 stand-in: a factory whose adapters are the display devices of the device tree.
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

struct AdapterRecord
{
    std::wstring instanceId;
    UINT vendorId = 0;
    UINT deviceId = 0;
    LUID luid = {};
};

// The hexadecimal id after "tag" (VEN_ or DEV_) in a PCI instance id; 0 when absent or malformed.
UINT PciField(const std::wstring &id, const wchar_t *tag)
{
    std::wstring upper;
    for (wchar_t c : id)
        upper.push_back(static_cast<wchar_t>(std::towupper(c)));
    const size_t at = upper.find(tag);
    if (at == std::wstring::npos)
        return 0;
    UINT value = 0;
    size_t i = at + wcslen(tag);
    size_t digits = 0;
    for (; i < upper.size() && digits < 4 && std::iswxdigit(upper[i]); ++i, ++digits)
        value = value * 16 + static_cast<UINT>(std::iswdigit(upper[i]) ? upper[i] - L'0' : upper[i] - L'A' + 10);
    return digits == 4 ? value : 0;
}

std::vector<AdapterRecord> ListDisplayAdapters()
{
    std::vector<AdapterRecord> out;
    WCHAR filter[40];
    if (StringFromGUID2(ORVEX_GUID_DEVCLASS_DISPLAY, filter, 40) == 0)
        return out;
    const ULONG flags = CM_GETIDLIST_FILTER_CLASS | CM_GETIDLIST_FILTER_PRESENT;
    std::vector<WCHAR> list;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        ULONG length = 0;
        if (CM_Get_Device_ID_List_SizeW(&length, filter, flags) != CR_SUCCESS || length == 0)
            return out;
        list.assign(length, L'\0');
        CONFIGRET cr = CM_Get_Device_ID_ListW(filter, list.data(), length, flags);
        if (cr == CR_SUCCESS)
            break;
        if (cr != CR_BUFFER_SMALL)
            return out;
        list.clear();
    }
    for (size_t i = 0; i < list.size() && list[i] != L'\0';)
    {
        std::wstring id(&list[i]);
        i += id.size() + 1;
        if (_wcsnicmp(id.c_str(), L"PCI\\", 4) != 0)
            continue;
        AdapterRecord r;
        r.instanceId = id;
        r.vendorId = PciField(id, L"VEN_");
        r.deviceId = PciField(id, L"DEV_");
        r.luid.LowPart = 0x1000u + static_cast<DWORD>(out.size());
        out.push_back(r);
    }
    return out;
}

class CAdapter final : public IDXGIAdapter1
{
  public:
    CAdapter(IDXGIFactory1 *parent, const AdapterRecord &record) : m_parent(parent), m_record(record)
    {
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
        return m_parent->QueryInterface(riid, ppParent);
    }
    STDMETHODIMP EnumOutputs(UINT, IUnknown **ppOutput) override
    {
        if (ppOutput != nullptr)
            *ppOutput = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }
    STDMETHODIMP GetDesc(DXGI_ADAPTER_DESC *pDesc) override
    {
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
        pDesc->SharedSystemMemory = SIZE_T(1) << 30;
        pDesc->AdapterLuid = m_record.luid;
        return S_OK;
    }

  private:
    std::atomic<ULONG> m_refs{1};
    IDXGIFactory1 *m_parent;
    AdapterRecord m_record;
};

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
        if (Adapter >= m_adapters.size())
            return DXGI_ERROR_NOT_FOUND;
        *ppAdapter = new (std::nothrow) CAdapter(this, m_adapters[Adapter]);
        return *ppAdapter != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP_(BOOL) IsCurrent() override
    {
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
    HRESULT hr = factory->QueryInterface(riid, ppFactory);
    factory->Release();
    return hr;
}

extern "C" HRESULT WINAPI CreateDXGIFactory(REFIID riid, void **ppFactory)
{
    return CreateDXGIFactory1(riid, ppFactory);
}

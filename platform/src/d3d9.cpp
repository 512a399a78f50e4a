// Direct3D 9 stand-in: the adapter identity of the display devices DXGI also lists.
#include "display_adapters.h"
#include "mf_attributes_impl.h"

#include <platform/cfgmgr.h>
#include <platform/d3d9.h>
#include <platform/registry.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <vector>

namespace
{

using orvex::display::AdapterRecord;

std::atomic<bool> g_hideIds{false};

// "a.b.c.d" into the identifier's 64-bit form (16 bits a part, a in the top word); 0 for any other text.
LONGLONG ParseDriverVersion(const WCHAR *text)
{
    unsigned parts[4] = {};
    int at = 0;
    bool digit = false;
    for (const WCHAR *p = text; *p != 0; ++p)
    {
        if (*p >= L'0' && *p <= L'9')
        {
            parts[at] = parts[at] * 10 + static_cast<unsigned>(*p - L'0');
            if (parts[at] > 0xFFFF)
                return 0;
            digit = true;
        }
        else if (*p == L'.' && digit && at < 3)
        {
            ++at;
            digit = false;
        }
        else
            return 0;
    }
    if (at != 3 || !digit)
        return 0;
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(parts[0]) << 48) | (static_cast<ULONGLONG>(parts[1]) << 32) |
                                 (static_cast<ULONGLONG>(parts[2]) << 16) | parts[3]);
}

// The "DriverVersion" text of the device's driver (software) key.
LONGLONG DriverVersionOf(const std::wstring &instanceId)
{
    DEVINST node = 0;
    if (CM_Locate_DevNodeW(&node, const_cast<WCHAR *>(instanceId.c_str()), 0) != CR_SUCCESS)
        return 0;
    HKEY key = nullptr;
    if (CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_SOFTWARE) != CR_SUCCESS)
        return 0;
    WCHAR text[64] = {};
    DWORD type = 0, bytes = sizeof(text) - sizeof(WCHAR);
    LONGLONG version = 0;
    if (RegQueryValueExW(key, L"DriverVersion", nullptr, &type, reinterpret_cast<BYTE *>(text), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
    {
        text[bytes / sizeof(WCHAR)] = 0;
        version = ParseDriverVersion(text);
    }
    RegCloseKey(key);
    return version;
}

class CDirect3D9 final : public IDirect3D9Ex
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (IsEqualGUID(riid, IID_IDirect3D9Ex) && !m_ex)
        {
            if (ppv != nullptr)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return orvex::mf::QueryInterfaces<IDirect3D9Ex, IDirect3D9>(this, riid, ppv);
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
    STDMETHODIMP_(UINT) GetAdapterCount() override
    {
        return static_cast<UINT>(m_adapters.size());
    }
    STDMETHODIMP GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER9 *pIdentifier) override
    {
        if (pIdentifier == nullptr || Adapter >= m_adapters.size())
            return D3DERR_INVALIDCALL;
        const AdapterRecord &r = m_adapters[Adapter];
        *pIdentifier = {};
        snprintf(pIdentifier->Driver, sizeof(pIdentifier->Driver), "orvexsimdisplay");
        snprintf(pIdentifier->Description, sizeof(pIdentifier->Description), "%ls", r.instanceId.c_str());
        snprintf(pIdentifier->DeviceName, sizeof(pIdentifier->DeviceName), "\\\\.\\DISPLAY%u", Adapter + 1);
        pIdentifier->DriverVersion.QuadPart = DriverVersionOf(r.instanceId);
        if (!g_hideIds.load())
        {
            pIdentifier->VendorId = r.vendorId;
            pIdentifier->DeviceId = r.deviceId;
        }
        return S_OK;
    }
    STDMETHODIMP GetAdapterLUID(UINT Adapter, LUID *pLUID) override
    {
        if (pLUID == nullptr || Adapter >= m_adapters.size())
            return D3DERR_INVALIDCALL;
        *pLUID = m_adapters[Adapter].luid;
        return S_OK;
    }

    explicit CDirect3D9(bool ex) : m_ex(ex)
    {
    }

  private:
    std::atomic<ULONG> m_refs{1};
    bool m_ex;
    // The adapter list is taken when the object is made, as the real object's is.
    std::vector<AdapterRecord> m_adapters = orvex::display::ListDisplayAdapters();
};

} // namespace

extern "C" IDirect3D9 *WINAPI Direct3DCreate9(UINT SDKVersion)
{
    if (SDKVersion != D3D_SDK_VERSION)
        return nullptr;
    return new (std::nothrow) CDirect3D9(false);
}

extern "C" HRESULT WINAPI Direct3DCreate9Ex(UINT SDKVersion, IDirect3D9Ex **ppD3D)
{
    if (ppD3D == nullptr)
        return D3DERR_INVALIDCALL;
    *ppD3D = nullptr;
    if (SDKVersion != D3D_SDK_VERSION)
        return D3DERR_NOTAVAILABLE;
    *ppD3D = new (std::nothrow) CDirect3D9(true);
    return *ppD3D != nullptr ? S_OK : E_OUTOFMEMORY;
}

extern "C" void OrvexD3D9HideAdapterIds(BOOL hide)
{
    g_hideIds.store(hide != FALSE);
}

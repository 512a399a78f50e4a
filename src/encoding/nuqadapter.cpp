#include "encoding/nuqadapter.h"

#include "encoding/nuqlibrary.h"
#include "encoding/nuqvideo.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Nuq
{

DXDevice::~DXDevice()
{
    UnloadDLLModule();
}

void DXDevice::Close()
{
    m_numAdapters = 0;
    m_vendorID = 0;
    m_deviceID = 0;
    m_luid = 0;
}

bool DXDevice::LoadDLLModule(const WCHAR *name)
{
    if (m_hModule == nullptr)
        m_hModule = LoadSystemLibrary(name);
    return m_hModule != nullptr;
}

void DXDevice::UnloadDLLModule()
{
    if (m_hModule != nullptr)
        FreeLibrary(m_hModule);
    m_hModule = nullptr;
}

// --- Direct3D 9 ---

D3D9Device::~D3D9Device()
{
    Close();
}

void D3D9Device::Close()
{
    if (m_pD3D9Ex != nullptr)
        m_pD3D9Ex->Release();
    m_pD3D9Ex = nullptr;
    if (m_pD3D9 != nullptr)
        m_pD3D9->Release();
    m_pD3D9 = nullptr;
    DXDevice::Close();
}

bool D3D9Device::Init(UINT32 adapterNum)
{
    Close();
    if (!LoadDLLModule(L"d3d9.dll"))
        return false;
    auto create = reinterpret_cast<PFN_DIRECT3D_CREATE9>(GetProcChecked(m_hModule, "Direct3DCreate9"));
    if (create == nullptr || (m_pD3D9 = create(D3D_SDK_VERSION)) == nullptr)
        return false;
    m_numAdapters = m_pD3D9->GetAdapterCount();
    if (adapterNum >= m_numAdapters)
        return false;
    D3DADAPTER_IDENTIFIER9 id = {};
    if (FAILED(m_pD3D9->GetAdapterIdentifier(adapterNum, 0, &id)))
        return false;
    m_vendorID = id.VendorId;
    m_deviceID = id.DeviceId;
    m_driverVersion = static_cast<UINT64>(id.DriverVersion.QuadPart);
    // The LUID comes from the extended object, where the library has one; without it the LUID stays 0.
    auto createEx = reinterpret_cast<PFN_DIRECT3D_CREATE9EX>(GetProcChecked(m_hModule, "Direct3DCreate9Ex"));
    if (createEx != nullptr && SUCCEEDED(createEx(D3D_SDK_VERSION, &m_pD3D9Ex)) && m_pD3D9Ex != nullptr)
    {
        LUID luid = {};
        if (SUCCEEDED(m_pD3D9Ex->GetAdapterLUID(adapterNum, &luid)))
            m_luid = (static_cast<UINT64>(static_cast<UINT32>(luid.HighPart)) << 32) | luid.LowPart;
    }
    return true;
}

// --- DXGI 1.1 ---

DXGI1Device::~DXGI1Device()
{
    Close();
}

void DXGI1Device::Close()
{
    if (m_pDXGIAdapter1 != nullptr)
        m_pDXGIAdapter1->Release();
    m_pDXGIAdapter1 = nullptr;
    if (m_pDXGIFactory1 != nullptr)
        m_pDXGIFactory1->Release();
    m_pDXGIFactory1 = nullptr;
    DXDevice::Close();
}

bool DXGI1Device::Init(UINT32 adapterNum)
{
    Close();
    if (!LoadDLLModule(L"dxgi.dll"))
        return false;
    auto create = reinterpret_cast<PFN_CREATE_DXGI_FACTORY1>(GetProcChecked(m_hModule, "CreateDXGIFactory1"));
    if (create == nullptr || FAILED(create(IID_IDXGIFactory1, reinterpret_cast<void **>(&m_pDXGIFactory1))) ||
        m_pDXGIFactory1 == nullptr)
        return false;
    UINT32 count = 0;
    for (;; ++count)
    {
        IDXGIAdapter1 *adapter = nullptr;
        if (FAILED(m_pDXGIFactory1->EnumAdapters1(count, &adapter)) || adapter == nullptr)
            break;
        if (count == adapterNum)
            m_pDXGIAdapter1 = adapter;
        else
            adapter->Release();
    }
    if (adapterNum >= count || m_pDXGIAdapter1 == nullptr)
        return false;
    DXGI_ADAPTER_DESC1 desc = {};
    if (FAILED(m_pDXGIAdapter1->GetDesc1(&desc)))
        return false;
    m_vendorID = desc.VendorId;
    m_deviceID = desc.DeviceId;
    m_luid = (static_cast<UINT64>(static_cast<UINT32>(desc.AdapterLuid.HighPart)) << 32) | desc.AdapterLuid.LowPart;
    return true;
}

// --- AdapterProbe ---

void AdapterProbe::Reset()
{
    m_numAdapters = 0;
    m_vendorID = 0;
    m_deviceID = 0;
    m_driverVersion = 0;
}

bool AdapterProbe::InitD3D9(UINT32 adapterNum)
{
    Reset();
    D3D9Device d3d9;
    if (!d3d9.Init(adapterNum))
        return false;
    m_numAdapters = d3d9.GetAdapterCount();
    if (d3d9.GetVendorID() != 0 && d3d9.GetDeviceID() != 0)
    {
        m_vendorID = d3d9.GetVendorID();
        m_deviceID = d3d9.GetDeviceID();
        m_driverVersion = d3d9.GetDriverVersion();
        return true;
    }
    if (d3d9.GetLUID() == 0)
        return true;
    for (UINT32 i = 0;; ++i)
    {
        DXGI1Device dxgi;
        if (!dxgi.Init(i))
            break;
        if (dxgi.GetLUID() == d3d9.GetLUID())
        {
            m_vendorID = dxgi.GetVendorID();
            m_deviceID = dxgi.GetDeviceID();
            m_driverVersion = dxgi.GetDriverVersion();
            break;
        }
    }
    return true;
}

bool AdapterProbe::InitDXGI1(UINT32 adapterNum)
{
    Reset();
    DXGI1Device dxgi;
    if (!dxgi.Init(adapterNum))
        return false;
    m_numAdapters = dxgi.GetAdapterCount();
    m_vendorID = dxgi.GetVendorID();
    m_deviceID = dxgi.GetDeviceID();
    return true;
}

nuqStatus ProbeAdapter(UINT32 adapterNum, UINT32 *implInterface, UINT32 *vendorID, UINT32 *deviceID)
{
    if (implInterface == nullptr)
        return NUQ_ERR_NULL_PTR;
    AdapterProbe probe;
    switch (*implInterface & ~static_cast<UINT32>(NUQ_IMPL_EXTERNAL_THREADING))
    {
    case NUQ_IMPL_VIA_D3D9:
        if (!probe.InitD3D9(adapterNum))
            return NUQ_ERR_UNSUPPORTED;
        break;
    case NUQ_IMPL_VIA_D3D11:
        if (!probe.InitDXGI1(adapterNum))
            return NUQ_ERR_UNSUPPORTED;
        break;
    case NUQ_IMPL_VIA_ANY:
        if (probe.InitD3D9(adapterNum))
            *implInterface = NUQ_IMPL_VIA_D3D9;
        else if (probe.InitDXGI1(adapterNum))
            *implInterface = NUQ_IMPL_VIA_D3D11;
        else
            return NUQ_ERR_UNSUPPORTED;
        break;
    default:
        return NUQ_ERR_UNSUPPORTED;
    }
    if (vendorID != nullptr && deviceID != nullptr)
    {
        *vendorID = probe.GetVendorID();
        *deviceID = probe.GetDeviceID();
    }
    return NUQ_ERR_NONE;
}

bool IdentifyAdapter(UINT32 adapterNum, AdapterProbe &probe)
{
    return probe.InitD3D9(adapterNum) || probe.InitDXGI1(adapterNum);
}

nuqStatus CountAdapters(UINT32 *count)
{
    if (count == nullptr)
        return NUQ_ERR_NULL_PTR;
    UINT32 n = 0;
    AdapterProbe probe;
    for (UINT32 i = 0; IdentifyAdapter(i, probe); ++i)
        if (probe.GetVendorID() == NUQ_VENDOR_ID)
            ++n;
    *count = n;
    return NUQ_ERR_NONE;
}

namespace
{

// Discrete and other adapters first, then those of unknown type, integrated last.
int TypeRank(const nuqAdapterInfo &info)
{
    switch (info.Platform.MediaAdapterType)
    {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}

// Adapters of older platforms (code below 40) that are not integrated can not encode HEVC well.
int HevcRank(const nuqAdapterInfo &info)
{
    return info.Platform.MediaAdapterType != 1 && info.Platform.CodeName < 40 ? 1 : 0;
}

} // namespace

bool PreferAdapterType(const nuqAdapterInfo &a, const nuqAdapterInfo &b)
{
    return TypeRank(a) < TypeRank(b);
}

bool PreferForHevcEncode(const nuqAdapterInfo &a, const nuqAdapterInfo &b)
{
    if (HevcRank(a) != HevcRank(b))
        return HevcRank(a) < HevcRank(b);
    return PreferAdapterType(a, b);
}

nuqStatus SortAndCopyAdapters(nuqAdapterInfo *found, UINT32 numFound, nuqAdaptersInfo *list, bool sort, bool hevc)
{
    if (list == nullptr)
        return NUQ_ERR_NULL_PTR;
    if (found == nullptr || numFound == 0)
    {
        list->NumActual = 0;
        return NUQ_ERR_NOT_FOUND;
    }
    if (sort)
        std::stable_sort(found, found + numFound, hevc ? PreferForHevcEncode : PreferAdapterType);
    const UINT32 copied = list->Adapters == nullptr ? 0 : std::min(list->NumAlloc, numFound);
    std::copy(found, found + copied, list->Adapters);
    list->NumActual = copied;
    return copied < numFound ? NUQ_WRN_OUT_OF_RANGE : NUQ_ERR_NONE;
}

namespace
{

// Implementation 2, 5, 6 or 7 for adapters 0 to 3 (4, any adapter, beyond), through Direct3D 11.
nuqStatus InitSessionOnAdapter(UINT32 adapterNum, NuqVideoSession &session)
{
    static const UINT32 kImpl[4] = {NUQ_IMPL_HARDWARE, NUQ_IMPL_HARDWARE2, NUQ_IMPL_HARDWARE3, NUQ_IMPL_HARDWARE4};
    const UINT32 impl =
        (adapterNum < 4 ? kImpl[adapterNum] : static_cast<UINT32>(NUQ_IMPL_HARDWARE_ANY)) | NUQ_IMPL_VIA_D3D11;
    nuqVersion version;
    version.Version = 0x00010000;
    return session.Init(static_cast<nuqIMPL>(impl), &version);
}

} // namespace

namespace
{

// What a query makes of one adapter's session.
enum class Offer
{
    Keep,
    PassOver,
};

// Opens a session on every adapter of the maker, asks `offer` whether the adapter qualifies and lists the platform
// record of each that does. A session that does not open, a platform query that fails or a failure `offer` answers
// (its status through *status) ends the walk with that status.
template <class OfferFn> nuqStatus CollectAdapters(NuqVector<nuqAdapterInfo> &found, OfferFn offer)
{
    AdapterProbe probe;
    for (UINT32 i = 0; IdentifyAdapter(i, probe); ++i)
    {
        if (probe.GetVendorID() != NUQ_VENDOR_ID)
            continue;
        NuqVideoSession session;
        nuqStatus st = InitSessionOnAdapter(i, session);
        if (st < 0)
            return st;
        st = NUQ_ERR_NONE;
        if (offer(session.handle(), &st) == Offer::PassOver)
        {
            if (st < 0)
                return st;
            continue;
        }
        nuqAdapterInfo info = {};
        if ((st = session.QueryPlatform(&info.Platform)) != NUQ_ERR_NONE)
            return st;
        info.Number = i;
        try
        {
            AppendAdapter(found, info);
        }
        catch (const std::bad_alloc &)
        {
            return NUQ_ERR_MEMORY_ALLOC;
        }
    }
    return NUQ_ERR_NONE;
}

} // namespace

void AppendAdapter(NuqVector<nuqAdapterInfo> &found, const nuqAdapterInfo &info)
{
    found.push_back(info);
}

nuqStatus ListAdapters(const nuqComponentInfo *query, nuqAdaptersInfo *list)
{
    if (list == nullptr)
        return NUQ_ERR_NULL_PTR;
    NuqVector<nuqAdapterInfo> found;
    const nuqStatus st = CollectAdapters(found, [query](nuqSession session, nuqStatus *) {
        if (query == nullptr)
            return Offer::Keep;
        nuqVideoParam in = query->Requirements, out = {};
        nuqStatus q = NUQ_ERR_UNSUPPORTED;
        if (query->Type == 1)
        {
            out.mfx.CodecId = in.mfx.CodecId;
            q = NuqVideoENCODE_Query(session, &in, &out);
        }
        else if (query->Type == 2)
        {
            out.mfx.CodecId = in.mfx.CodecId;
            q = NuqVideoDECODE_Query(session, &in, &out);
        }
        else if (query->Type == 3)
            q = NuqVideoVPP_Query(session, &in, &out);
        return q < 0 ? Offer::PassOver : Offer::Keep;
    });
    if (st != NUQ_ERR_NONE)
        return st;
    const bool hevc = query != nullptr && query->Type == 1 && query->Requirements.mfx.CodecId == NUQ_CODEC_HEVC;
    return SortAndCopyAdapters(found.data(), found.size(), list, query != nullptr, hevc);
}

nuqStatus ListDecodeAdapters(nuqBitstream *bitstream, UINT32 codecId, nuqAdaptersInfo *list)
{
    if (bitstream == nullptr || list == nullptr)
        return NUQ_ERR_NULL_PTR;
    NuqVector<nuqAdapterInfo> found;
    const nuqStatus st = CollectAdapters(found, [bitstream, codecId](nuqSession session, nuqStatus *failure) {
        nuqVideoParam header = {}, result = {};
        header.mfx.CodecId = codecId;
        result.mfx.CodecId = codecId;
        const nuqStatus h = NuqVideoDECODE_DecodeHeader(session, bitstream, &header);
        if (h < 0)
        {
            // A runtime that does not decode the stream is passed over; any other failure ends the query.
            if (h != NUQ_ERR_UNSUPPORTED)
                *failure = h;
            return Offer::PassOver;
        }
        return NuqVideoDECODE_Query(session, &header, &result) < 0 ? Offer::PassOver : Offer::Keep;
    });
    if (st != NUQ_ERR_NONE)
        return st;
    return SortAndCopyAdapters(found.data(), found.size(), list, true, false);
}

} // namespace Nuq

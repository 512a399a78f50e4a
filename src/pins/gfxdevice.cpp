#include "pins/gfxdevice.h"

#include "common/Tracing.h"

#include <atomic>
#include <cstring>
#include <unordered_set>

namespace
{

// Blocks of the vendor's graphics device ids this build supports: {first id, count}.
struct IdBlock
{
    UINT32 first;
    UINT32 count;
};
constexpr IdBlock kSupportedIdBlocks[] = {{0x0001, 10}, {0x1A40, 24}, {0x2B80, 24}, {0x4C60, 24}, {0x7D40, 24}};

std::unordered_set<UINT32> BuildSupportedIds()
{
    std::unordered_set<UINT32> ids;
    for (const IdBlock &block : kSupportedIdBlocks)
        for (UINT32 i = 0; i < block.count; ++i)
            ids.insert(block.first + i);
    return ids;
}

const std::unordered_set<UINT32> g_supportedIds = BuildSupportedIds();

alignas(4) BYTE g_unboundRecord[92] = {};
std::atomic<BYTE *> g_platformRecord{g_unboundRecord};

std::atomic_ref<UINT32> RecordWord(size_t offset)
{
    return std::atomic_ref<UINT32>(*reinterpret_cast<UINT32 *>(g_platformRecord.load() + offset));
}

} // namespace

bool IsGraphicsDeviceLost(HRESULT hr)
{
    return hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_HUNG || hr == DXGI_ERROR_DEVICE_RESET ||
           hr == DXGI_ERROR_DRIVER_INTERNAL_ERROR;
}

HRESULT RemovedReasonOf(ID3D11Device *first, ID3D11Device *second)
{
    for (ID3D11Device *device : {first, second})
        if (device != nullptr)
            if (const HRESULT reason = device->GetDeviceRemovedReason(); FAILED(reason))
                return reason;
    return S_OK;
}

bool IsSupportedGfxDeviceId(UINT32 deviceId)
{
    return g_supportedIds.find(deviceId) != g_supportedIds.end();
}

void CGfxDevice::BindPlatformRecord(BYTE *record)
{
    g_platformRecord = record != nullptr ? record : g_unboundRecord;
}

UINT32 CGfxDevice::GetPlatformKind()
{
    return RecordWord(4).load();
}

UINT32 CGfxDevice::GetQualificationState()
{
    return RecordWord(88).load();
}

void CGfxDevice::SetQualificationState(UINT32 state)
{
    RecordWord(88).store(state);
}

bool CGfxDevice::ChecksDeviceId()
{
    const UINT32 kind = GetPlatformKind();
    return kind == 15 || kind == 16 || kind == 17;
}

INT32 CGfxDevice::CreateDxgiFactory(IDXGIFactory **ppFactory, IDXGIAdapter **ppAdapter)
{
    if (ppFactory == nullptr || ppAdapter == nullptr)
        return 0;
    *ppAdapter = nullptr;
    if (*ppFactory == nullptr)
    {
        const HRESULT hr = CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void **>(ppFactory));
        if (FAILED(hr) || *ppFactory == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CGfxDevice::CreateDxgiFactory no factory 0x%08x", static_cast<unsigned>(hr));
            *ppFactory = nullptr;
            return 0;
        }
    }
    IDXGIAdapter *adapter = nullptr;
    for (UINT index = 0;; ++index)
    {
        const HRESULT hr = (*ppFactory)->EnumAdapters(index, &adapter);
        if (hr == DXGI_ERROR_NOT_FOUND)
            break;
        if (adapter == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CGfxDevice::CreateDxgiFactory adapter %u 0x%08x", index,
                      static_cast<unsigned>(hr));
            break;
        }
        DXGI_ADAPTER_DESC desc;
        std::memset(&desc, 0, sizeof(desc));
        if (FAILED(adapter->GetDesc(&desc)))
            break;
        DmftTrace(DMFT_TRACE_INFO, "CGfxDevice::CreateDxgiFactory vendor 0x%04x device 0x%04x adapter %u",
                  desc.VendorId, desc.DeviceId, index);
        if (desc.VendorId == kGfxVendorId && (!ChecksDeviceId() || IsSupportedGfxDeviceId(desc.DeviceId)))
        {
            *ppAdapter = adapter;
            return 1;
        }
        adapter->Release();
        adapter = nullptr;
    }
    if (adapter != nullptr)
        adapter->Release();
    (*ppFactory)->Release();
    *ppFactory = nullptr;
    return 0;
}

bool CGfxDevice::IsDeviceSupported(ID3D11Device *pDevice)
{
    if (pDevice == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CGfxDevice::IsDeviceSupported no device");
        return false;
    }
    IDXGIDevice *dxgi = nullptr;
    HRESULT hr = pDevice->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void **>(&dxgi));
    IDXGIAdapter *adapter = nullptr;
    if (SUCCEEDED(hr))
        hr = dxgi->GetAdapter(&adapter);
    DXGI_ADAPTER_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    if (SUCCEEDED(hr) && adapter != nullptr)
        hr = adapter->GetDesc(&desc);
    bool supported = false;
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CGfxDevice::IsDeviceSupported 0x%08x", static_cast<unsigned>(hr));
    else if (adapter != nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "CGfxDevice::IsDeviceSupported vendor 0x%04x device 0x%04x subsystem 0x%08x rev %u",
                  desc.VendorId, desc.DeviceId, desc.SubSysId, desc.Revision);
        if (desc.VendorId != kGfxVendorId)
            SetQualificationState(kStateOtherVendor);
        else if (!ChecksDeviceId() || IsSupportedGfxDeviceId(desc.DeviceId))
        {
            SetQualificationState(kStateSupported);
            supported = true;
        }
        else
            SetQualificationState(kStateUnsupportedDevice);
    }
    if (adapter != nullptr)
        adapter->Release();
    if (dxgi != nullptr)
        dxgi->Release();
    return supported;
}

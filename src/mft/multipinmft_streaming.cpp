// The message side of the transform, the stream state changes, the small Media Foundation interfaces, the
// callbacks of the 3A side and shut-down.
#include "mft/multipinmft.h"

#include "cipr/ka_cipr_device.h"
#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "encoding/mfutils.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIFace.h"
#include "features/AdvCIHDR.h"
#include "features/AdvCIULL.h"
#include "features/AdvCIYoqa.h"
#include "hal/GraphConfigData.h"
#include "hal/GraphConfigManager.h"
#include "mft/dmftglobals.h"
#include "pins/captureoutpin.h"
#include "pins/gfxdevice.h"
#include "pins/inpin.h"
#include "pins/outpin.h"

#include <cstring>

namespace
{
// The driver's effects control block (DVS word at 20, window at 32..44, effects word at 48).
DEFINE_GUID(DMFT_DRIVER_EFFECTS_SET, 0x7d921aff, 0x5b77, 0x42c7, 0x81, 0x2c, 0xd5, 0xfc, 0x64, 0x99, 0x31, 0x01);
// The driver's restriction flag and the control the transform answers it with.
DEFINE_GUID(DMFT_DRIVER_RESTRICTION_SET, 0xbfc4f790, 0x0a6f, 0x4a66, 0xaf, 0x1e, 0x36, 0x11, 0x79, 0xb9, 0x46, 0x44);
DEFINE_GUID(DMFT_DRIVER_RESTRICTION_CONTROL, 0x91fe7b57, 0x8fcc, 0x4b48, 0xb9, 0xd4, 0x55, 0x50, 0x03, 0xfb, 0x7d,
            0x96);
// The driver stream values the output pins write at stream start.
DEFINE_GUID(DMFT_DRIVER_STREAM_SET, 0x8d696b3e, 0xbd2a, 0x4604, 0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a);

constexpr ULONG kEffectsBlockSize = 52;
constexpr UINT32 kPsysBracketAttempts = 21;
constexpr DWORD kPsysBracketRetryMs = 100;
constexpr UINT32 kOsBuildDirectDeviceSwitch = 25860;
constexpr DWORD kShutdownParseWaitMs = 5000;

UINT32 ReadU32(const BYTE *p)
{
    UINT32 value = 0;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

float ReadFloat(const BYTE *p)
{
    float value = 0;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

bool IsQuiet(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_MORE_DATA) || hr == HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

void TraceResult(const char *what, HRESULT hr)
{
    if (FAILED(hr) && !IsQuiet(hr))
        DmftTrace(DMFT_TRACE_ERROR, "%s 0x%08x", what, static_cast<unsigned>(hr));
}

bool TextIs(const char *text, const char *expected)
{
    return std::strncmp(text, expected, std::strlen(expected) + 1) == 0;
}
} // namespace

// --- PSYS requests and the streaming state ---

bool CMultipinMft::SendPsysRequest(UINT32 id, void *pPayload)
{
    return PsysIoctl(pPayload, PsysRequestCode(id));
}

void CMultipinMft::SetStreamingState(UINT32 state)
{
    const UINT32 previous = m_dwState.exchange(state);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::SetStreamingState %u -> %u", previous, state);
    // The driver hears of each start once and of a stop only after a start, so its begin and end requests pair up
    // however often the pipeline repeats a message.
    if ((state == 2) == (previous == 2))
        return;
    // The requests carry no payload; the OS layer still wants an argument to point at.
    UINT32 unused = 0;
    SendPsysRequest(state == 2 ? 16 : 17, &unused);
}

UINT32 CMultipinMft::MapStreamMode(UINT32 mode)
{
    return MapStreamModeOfAction(mode);
}

bool CMultipinMft::Is3AReady()
{
    if (m_pCi3AObj == nullptr)
        return false;
    m_pCi3AObj->SetExposureIndex();
    return m_pCi3AObj->GetReadyWord() != 0;
}

void CMultipinMft::SetEffectsWorkingPin(UINT32 useCase, IMFMediaType *pPreviewType, IMFMediaType *pRecordType)
{
    m_effectsWorkingPin = useCase;
    CAdvCIExtControl *extension = GetExtControl();
    CAdvCIYoqa *effects = extension != nullptr ? extension->GetYoqaControl() : nullptr;
    if (effects == nullptr)
        return;
    if (m_pCi3AObj != nullptr)
        (void)effects->SetYOQAWorkingPin(useCase, pPreviewType, pRecordType);
    SetEffectsControlBits(SyncDriverRestrictionFlag());
}

void CMultipinMft::SetEffectsControlBits(UINT32 restricted)
{
    CAdvCIExtControl *extension = GetExtControl();
    CAdvCIYoqa *effects = extension != nullptr ? extension->GetYoqaControl() : nullptr;
    if (effects == nullptr)
        return;
    const UINT32 registered = m_externalFrameCallbackRegistered != 0 ? 1 : 0;
    const UINT32 unqualified = IsCurrentDeviceQualified() ? 0 : 1;
    const UINT32 value = (registered * 2 + unqualified) * 2 + (restricted != 0 ? 1 : 0);
    effects->SetControlBits(value, kYoqaControlTransformMask);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: effects suspend bits %u", value);
}

void CMultipinMft::SetEffectsOrientation(const UINT32 orientation[2])
{
    if (orientation != nullptr && m_pAdvCiControl != nullptr)
        GetExtControl()->SetFaceOrientation(orientation);
    if (orientation != nullptr && m_externalFrameCallbackRegistered != 0)
    {
        m_effectsOrientation[0] = orientation[0];
        m_effectsOrientation[1] = orientation[1];
    }
}

void CMultipinMft::SetDriverStreamValue(UINT32 value)
{
    m_driverStreamValue = value;
    if (m_ikscontrol == nullptr)
        return;
    KSPROPERTY property{};
    property.Set = DMFT_DRIVER_STREAM_SET;
    property.Id = 5;
    property.Flags = KSPROPERTY_TYPE_SET;
    ULONG returned = 0;
    const HRESULT hr = m_ikscontrol->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned);
    TraceResult("CMultipinMft::SetDriverStreamValue", hr);
}

void CMultipinMft::ReleaseDeviceObjects()
{
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ReleaseDeviceObjects");
    for (COutPin *pin : m_outPins)
        if (pin != nullptr)
            pin->ReleaseSamplePools(COutPin::kAllPools);
    m_spApuResult.Reset();
    CloseStillTnrSession();
    ReleaseGfxEngine();
    DeleteExchangeList();
}

HRESULT CMultipinMft::SetupGpuEnhancer()
{
    ScopedCriticalSection lock(&m_csMain);
    const DmftProcessValues &globals = DmftGlobals();
    if (globals.enableGfxVpp != 0)
        return SetupGfxEngine();
    if (m_settings.enableRotation == 0)
        return S_OK;
    if (m_pExchangeList == nullptr)
    {
        m_pExchangeList = new (std::nothrow) CScaledSampleExchange();
        if (m_pExchangeList == nullptr)
            return E_FAIL;
    }
    else
        m_pExchangeList->Drain();
    return S_OK;
}

// --- ProcessMessage ---

HRESULT CMultipinMft::OnSetD3DManager(ULONG_PTR ulParam)
{
    if (ulParam == 0)
    {
        SafeRelease(m_pDeviceManager);
        m_spDxgiDeviceManager.Reset();
        return S_OK;
    }
    IUnknown *unknown = reinterpret_cast<IUnknown *>(ulParam);
    auto hold = [this](IUnknown *pManager) {
        if (m_pDeviceManager != pManager)
        {
            SafeRelease(m_pDeviceManager);
            m_pDeviceManager = pManager;
            m_pDeviceManager->AddRef();
        }
    };
    // A Direct3D 9 manager is only held: the GPU work of the transform needs a DXGI one.
    ComPtr<IUnknown> d3d9;
    if (SUCCEEDED(
            unknown->QueryInterface(IID_IDirect3DDeviceManager9, reinterpret_cast<void **>(d3d9.GetAddressOf()))) &&
        d3d9 != nullptr)
    {
        hold(d3d9.Get());
        return S_OK;
    }
    ComPtr<IMFDXGIDeviceManager> manager;
    HRESULT hr = unknown->QueryInterface(IID_PPV_ARGS(manager.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    hold(manager.Get());
    m_spDxgiDeviceManager = manager.Get();

    HANDLE handle = nullptr;
    if (FAILED(manager->OpenDeviceHandle(&handle)) || handle == nullptr)
        return S_OK;
    ComPtr<ID3D11Device> device;
    hr = manager->GetVideoService(handle, IID_PPV_ARGS(device.GetAddressOf()));
    // A first device that fails the GPU qualification tells the 3A side there is no GPU for it.
    if (SUCCEEDED(hr) && device != nullptr && m_pD3D11Device == nullptr && m_pCi3AObj != nullptr &&
        !CGfxDevice::IsDeviceSupported(device.Get()))
        m_pCi3AObj->SetGpuAvailable(0);
    if (SUCCEEDED(hr) && device != nullptr && m_pAdvCiControl != nullptr)
    {
        IUnknown *current = m_pD3D11Device;
        bool setUp = current == nullptr || current == device.Get();
        if (!setUp && FAILED(GraphicsDeviceRemovedReason()))
        {
            // The device the GPU work ran on is gone: what was made on it goes with it, and the engine, whatever its
            // features, is made anew on the pipeline's device.
            DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ProcessMessage the removed graphics device is replaced");
            ReleaseDeviceObjects();
            DropGfxEngine();
            setUp = true;
        }
        else if (!setUp && m_deviceOrigin == 1 && GetGfxPeloxOwner() == this)
        {
            // The engine made the device this transform runs on: the engine is rebuilt on the pipeline's device.
            ReleaseDeviceObjects();
            setUp = true;
        }
        else if (!setUp)
        {
            if (m_deviceOrigin == 2 || DmftGlobals().platform.OsBuild() >= kOsBuildDirectDeviceSwitch)
            {
                if (m_deviceOrigin == 2)
                    ReleaseDeviceObjects();
                SetD3D11Devices(device.Get(), nullptr, 0);
                HandDeviceToExtension();
            }
            else
            {
                // An older system switches once a sample arrives on the new device.
                DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ProcessMessage device switch waits for a sample");
                SetD3D11Devices(current, device.Get(), m_deviceOrigin);
            }
        }
        if (setUp)
        {
            for (COutPin *pin : m_outPins)
                if (pin != nullptr)
                    pin->Flush();
            if (m_pD3D11Device != device.Get())
                SetD3D11Devices(device.Get(), nullptr, 0);
            hr = SetupGpuEnhancer();
            // The extension object's cache, TNR session and feature objects work on the current device.
            HandDeviceToExtension();
        }
    }
    else if (FAILED(hr))
        hr = S_OK;
    manager->CloseDeviceHandle(handle);
    return hr;
}

STDMETHODIMP CMultipinMft::ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam)
{
    ScopedCriticalSection lock(&m_csMain);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ProcessMessage 0x%08x", static_cast<unsigned>(eMessage));
    if (m_dwShutdownStatus != 0)
        return MF_E_SHUTDOWN;
    HRESULT hr = S_OK;
    switch (eMessage)
    {
    case MFT_MESSAGE_COMMAND_FLUSH:
        for (COutPin *pin : m_outPins)
        {
            if (pin == nullptr)
                continue;
            const UINT32 old = pin->SetState(3);
            pin->Flush();
            pin->SetState(old);
        }
        break;
    case MFT_MESSAGE_SET_D3D_MANAGER:
        hr = OnSetD3DManager(ulParam);
        break;
    case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
        EtwWriteFlowEvent("CMultipinMft::ProcessMessage MFT_MESSAGE_NOTIFY_BEGIN_STREAMING", 0, 0, 0);
        for (COutPin *pin : m_outPins)
            if (pin != nullptr)
                pin->ChoosePostProcessing();
        SetStreamingState(2);
        break;
    case MFT_MESSAGE_NOTIFY_END_STREAMING:
        // The PSYS device and its completion ring stay for the next session; Shutdown closes them.
        if (m_psysDeviceHandle != 0)
            SetStreamingState(0);
        for (COutPin *pin : m_outPins)
            if (pin != nullptr)
                pin->StopPostProcessing();
        break;
    case MFT_MESSAGE_NOTIFY_END_OF_STREAM:
        if (m_psysDeviceHandle != 0)
        {
            UINT32 value = PSYS_END_OF_STREAM;
            SendPsysRequest(21, &value);
            for (COutPin *pin : m_outPins)
            {
                if (pin == nullptr || pin->GetState() == 0)
                    continue;
                StopPinThroughUseCase(pin);
                pin->StopStreaming();
            }
            for (COutPin *pin : m_outPins)
                if (pin != nullptr)
                    pin->StopPostProcessing();
            SetStreamingState(0);
        }
        break;
    case MFT_MESSAGE_NOTIFY_START_OF_STREAM: {
        UINT32 value = PSYS_START_OF_STREAM;
        SendPsysRequest(21, &value);
        break;
    }
    case MFT_MESSAGE_COMMAND_SET_OUTPUT_STREAM_STATE: {
        if (m_externalFrameCallbackRegistered == 0)
        {
            DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ProcessMessage output state without a frame callback");
            break;
        }
        const UINT32 *request = reinterpret_cast<const UINT32 *>(ulParam);
        if (request == nullptr)
        {
            hr = E_POINTER;
            break;
        }
        // The index names a pin of the list; one past the list reaches none.
        if (request[0] >= m_outPins.size() || m_outPins[request[0]] == nullptr)
        {
            hr = MF_E_INVALIDSTREAMNUMBER;
            break;
        }
        COutPin *pin = m_outPins[request[0]];
        if (pin->GetState() == 0)
            break;
        ComPtr<IMFMediaType> type;
        pin->getMediaType(type.GetAddressOf());
        hr = SetOutputStreamState(request[0], type.Get(), static_cast<DeviceStreamState>(request[1]), 0);
        break;
    }
    default:
        break;
    }
    TraceResult("CMultipinMft::ProcessMessage", hr);
    return hr;
}

void CMultipinMft::StopPinThroughUseCase(COutPin *pPin)
{
    if (m_pUcManager == nullptr || pPin == nullptr)
        return;
    StreamRequest *request = new (std::nothrow) StreamRequest();
    if (request == nullptr)
        return;
    FillStreamRequest(request);
    FrameFormatInfo info = {};
    ComPtr<IMFMediaType> type;
    pPin->getMediaType(type.GetAddressOf());
    GUID subtype = GUID_NULL;
    if (type != nullptr)
        type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (!m_pUcManager->SetStreamState(pPin->GetStreamId(), 0, &info, request, &subtype, type.Get()))
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft: stream %u not stopped by the use-case manager", pPin->GetStreamId());
    delete request;
}

// --- stream state changes ---

STDMETHODIMP CMultipinMft::SetInputStreamState(DWORD dwStreamID, IMFMediaType *pMediaType, DeviceStreamState value,
                                               DWORD dwFlags)
{
    ComPtr<CInPin> pin;
    pin.Attach(AcquireInPin(dwStreamID));
    if (pin == nullptr)
        return m_dwShutdownStatus != 0 ? MF_E_SHUTDOWN : MF_E_INVALIDSTREAMNUMBER;
    return pin->SetInputStreamState(pMediaType, static_cast<UINT32>(value), dwFlags);
}

bool CMultipinMft::DoublesStreamFrameRate(UINT32 internalId) const
{
    if (m_pCi3AObj == nullptr)
        return false;
    if (m_pCi3AObj->IsSpecialCameraKind() && IsHighFrameRateMode())
        return true;
    const UINT32 kind = m_pendingUseCaseKind[0];
    return m_pCi3AObj->IsDravoMode() && (internalId == 4 || kind == 9 || kind == 10 || kind == 11);
}

bool CMultipinMft::IsHighFrameRateMode() const
{
    if (m_pCi3AObj == nullptr)
        return false;
    const UINT32 kind = m_pCi3AObj->GetCameraKind();
    return (kind == 6 || kind == 7 || kind == 9) && m_pCi3AObj->GetHighFrameRate() != 0;
}

UINT32 CMultipinMft::SyncDriverRestrictionFlag()
{
    if (m_ikscontrol == nullptr)
        return 0;
    UINT32 flag = 0;
    const HRESULT hr = ReadDriverRecord(DMFT_DRIVER_RESTRICTION_SET, 0, &flag, sizeof(flag));
    const UINT32 restricted = SUCCEEDED(hr) && flag != 0 ? 1 : 0;
    KSPROPERTY property{};
    property.Set = DMFT_DRIVER_RESTRICTION_CONTROL;
    property.Id = 0;
    property.Flags = KSPROPERTY_TYPE_SET;
    UINT32 answer = restricted != 0 ? 0 : 1;
    ULONG returned = 0;
    TraceResult("CMultipinMft::SyncDriverRestrictionFlag",
                m_ikscontrol->KsProperty(&property, sizeof(property), &answer, sizeof(answer), &returned));
    if (restricted != 0 && m_pCi3AObj != nullptr)
        m_pCi3AObj->SetDvsEnabled(0);
    return restricted;
}

void CMultipinMft::ClearStillFrameQueue()
{
    std::lock_guard<std::mutex> lock(m_pendingFrameIdsMutex);
    m_pendingFrameIds.clear();
}

HRESULT CMultipinMft::ReadEffectsBlock(BYTE block[52])
{
    return ReadDriverRecord(DMFT_DRIVER_EFFECTS_SET, 0, block, kEffectsBlockSize);
}

void CMultipinMft::ApplyDriverDvsControl()
{
    BYTE block[kEffectsBlockSize] = {};
    if (FAILED(ReadEffectsBlock(block)))
        return;
    DWORD poorLight = 0;
    RegistrySettings *settings = RegistrySettings::Instance();
    if (settings == nullptr || !settings->GetValue(95, &poorLight))
        poorLight = 0;
    if (m_pCi3AObj != nullptr)
        m_pCi3AObj->SetDvsEnabled(ReadU32(block + 20) & poorLight);
}

void CMultipinMft::ApplyDriverFraming()
{
    BYTE block[kEffectsBlockSize] = {};
    float window[3] = {0.0f, 0.0f, 1.0f};
    if (SUCCEEDED(ReadEffectsBlock(block)) && ReadU32(block + 32) != 0)
    {
        window[0] = ReadFloat(block + 36);
        window[1] = ReadFloat(block + 40);
        window[2] = ReadFloat(block + 44);
    }
    if (m_pCi3AObj == nullptr)
        return;
    if (m_pCi3AObj->GetWindowRequestState() == 1)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ApplyDriverFraming window request in work, not applied");
        return;
    }
    if (DmftGlobals().platform.UnitKind() == 5)
    {
        std::memcpy(m_digitalWindow, window, sizeof(m_digitalWindow));
        OnDigitalWindowApply(nullptr);
    }
    else
        m_pCi3AObj->SetDigitalWindow(0, window);
}

void CMultipinMft::ApplyDriverEffectsControl()
{
    BYTE block[kEffectsBlockSize] = {};
    if (FAILED(ReadEffectsBlock(block)))
        return;
    m_driverEffectsWord = ReadU32(block + 48);
    // The video-conferencing controls take the block with setting 91; the driver gets its control word back.
    DWORD yoqaEcc = 0;
    RegistrySettings *settings = RegistrySettings::Instance();
    if (settings == nullptr || !settings->GetValue(91, &yoqaEcc))
        yoqaEcc = 0;
    if (m_pAdvCiControl != nullptr)
        (void)static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get())->SetYoqaControls(yoqaEcc, block);
    if (m_pCi3AObj != nullptr)
        m_pCi3AObj->SendKsPropertyE335(m_driverEffectsWord);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ApplyDriverEffectsControl word %u", m_driverEffectsWord);
}

bool CMultipinMft::SendPsysBracket(BYTE value)
{
    for (UINT32 attempt = 0; attempt < kPsysBracketAttempts; ++attempt)
    {
        BYTE payload = value;
        if (attempt > 0)
            Sleep(kPsysBracketRetryMs);
        if (SendPsysRequest(28, &payload))
        {
            ++m_psysBracketsSent[value != 0 ? 1 : 0];
            return true;
        }
    }
    return false;
}

bool CMultipinMft::IsSensorPaired() const
{
    const char *sensor = GetSensorName();
    const char *id = GetModuleHardwareId();
    if (TextIs(sensor, "OV8865"))
        return TextIs(id, "QHWX0221") || TextIs(id, "QHWX0431");
    if (TextIs(sensor, "OV5693"))
        return TextIs(id, "QHWX0220") || TextIs(id, "QHWX0260") || TextIs(id, "QHWX0340") || TextIs(id, "QHWX0430");
    return false;
}

COutPin *CMultipinMft::FindStillPin() const
{
    return GetStillPin();
}

UINT32 CMultipinMft::ApplyFrameRateOverride(UINT32 internalId, FrameFormatInfo *pRequested) const
{
    // Driver frame-rate overrides apply to the infrared stream; at most the table's six entries are searched.
    if (internalId != 4 || m_frameRateTableValid == 0)
        return 0;
    const UINT32 count = GetFrameRateEntryCount();
    for (UINT32 i = 0; i < count; ++i)
    {
        const BYTE *entry = m_frameRateTable + 8 + 36 * i;
        if (ReadU32(entry) == pRequested->width && ReadU32(entry + 4) == pRequested->height)
        {
            const UINT32 before = pRequested->frameRate;
            pRequested->frameRate = ReadU32(entry + 8);
            DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: stream 4 at %u fps by the driver's table", pRequested->frameRate);
            return before;
        }
    }
    return 0;
}

StillPipelineFlags CMultipinMft::DecideStillPipeline()
{
    StillPipelineFlags flags{};
    flags.dualStillCapable = GetSensorModeWord(20) != 0 && DmftGlobals().enableDualStillPipeline != 0 ? 1 : 0;
    // The adapter's qualification decides, not whether a device happens to exist.
    if (m_sensorMatchFlags != 1 && CGfxDevice::GetQualificationState() == CGfxDevice::kStateSupported &&
        GetSensorModeWord(12) != 0)
        flags.gpuStillTnr = 1;

    // Dual still pipeline grant: one transform of the process at a time, and only with memory to spare.
    if (!CStatusManager::Instance().IsOtherInstanceActive(this) && GetSensorModeWord(12) == 0 &&
        GetSensorModeWord(16) != 0 && DmftGlobals().stillTnrTriggerMode != 0)
    {
        const UINT32 memory = m_pCi3AObj != nullptr ? m_pCi3AObj->GetAvailableMemoryMB() : 0;
        if (memory <= 200)
            DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft: %u MB free, no dual still pipeline", memory);
        else
        {
            CStatusManager::Instance().SetActive(this);
            flags.dualStillGrant = 1;
        }
    }
    return flags;
}

STDMETHODIMP CMultipinMft::SetOutputStreamState(DWORD dwStreamID, IMFMediaType *pMediaType, DeviceStreamState value,
                                                DWORD dwFlags)
{
    CTraceScope scope("CMultipinMft::SetOutputStreamState");
    UNREFERENCED_PARAMETER(dwFlags);
    UINT32 width = 0, height = 0;
    if (pMediaType != nullptr)
        (void)MFGetAttributeSize(pMediaType, MF_MT_FRAME_SIZE, &width, &height);
    EtwWriteStreamEvent("CMultipinMft::SetOutputStreamState", "entering", dwStreamID, 0, 0, S_OK,
                        static_cast<UINT32>(value), width, height, 0);
    EtwWriteFlowEvent("CMultipinMft::SetOutputStreamState +", dwStreamID, static_cast<UINT32>(value), 0);
    if (m_dwShutdownStatus != 0)
        return MF_E_SHUTDOWN;
    const UINT32 state = static_cast<UINT32>(value);
    if (state > 2)
        return E_INVALIDARG;

    if (DmftGlobals().disableIcControl == 0)
    {
        ApplyDriverDvsControl();
        ApplyDriverFraming();
        ApplyDriverEffectsControl();
    }
    if (!SendPsysBracket(1))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetOutputStreamState the driver refused the reconfiguration");
        return E_UNEXPECTED;
    }

    ScopedCriticalSection lock(&m_csMain);
    GUID internalSubtype = GUID_NULL;
    HRESULT hr = SetOutputStreamStateLocked(dwStreamID, pMediaType, state, &internalSubtype);
    GUID requestedSubtype = GUID_NULL;
    if (pMediaType != nullptr)
        (void)pMediaType->GetGUID(MF_MT_SUBTYPE, &requestedSubtype);
    DmftTrace(FAILED(hr) && !IsQuiet(hr) ? DMFT_TRACE_ERROR : DMFT_TRACE_INFO,
              "CMultipinMft::SetOutputStreamState stream %lu state %u %s/%s 0x%08x",
              static_cast<unsigned long>(dwStreamID), state, FourccToString(requestedSubtype.Data1).c_str(),
              FourccToString(internalSubtype.Data1).c_str(), static_cast<unsigned>(hr));
    EtwWriteStreamEvent("CMultipinMft::SetOutputStreamState", "exiting", dwStreamID, 0, 0, hr,
                        static_cast<UINT32>(value), width, height, 0);
    EtwWriteFlowEvent("CMultipinMft::SetOutputStreamState -", dwStreamID, static_cast<UINT32>(value),
                      static_cast<UINT64>(static_cast<UINT32>(hr)));
    if (!SendPsysBracket(0))
    {
        hr = E_UNEXPECTED;
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetOutputStreamState stream %lu state %u 0x%08x",
                  static_cast<unsigned long>(dwStreamID), state, static_cast<unsigned>(hr));
    }
    return hr;
}

HRESULT CMultipinMft::SetOutputStreamStateLocked(DWORD dwStreamID, IMFMediaType *pMediaType, UINT32 state,
                                                 GUID *pInternalSubtype)
{
    FrameFormatInfo requested = {};
    FrameFormatInfo matched = {};
    requested.frameRate = matched.frameRate = 30;
    const UINT32 internalId = MapOutputStreamId(dwStreamID);
    COutPin *pin = FindOutPin(internalId);
    if (pin == nullptr)
        return MF_E_INVALIDSTREAMNUMBER;
    GUID category = GUID_NULL;
    HRESULT hr = pin->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category);
    if (FAILED(hr))
        return hr;
    // The stream's frame-source type goes to the extension object with the stream's type.
    UINT32 sourceTypes = 1;
    const bool fixturePreview =
        m_pCi3AObj != nullptr && m_pCi3AObj->IsDravoMode() && category == PIN_CATEGORY_PREVIEW && internalId == 4;
    if (fixturePreview)
    {
        hr = pin->GetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, &sourceTypes);
        if (FAILED(hr))
            return hr;
    }
    else if (m_pCi3AObj != nullptr && m_pCi3AObj->IsSpecialCameraKind())
    {
        hr = pin->GetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, &sourceTypes);
        if (FAILED(hr))
            return hr;
        if (!IsHighFrameRateMode())
            requested.frameRate = matched.frameRate = 60;
    }
    // A pipeline that never hands a work queue over leaves the transform on its own one; the 3A side gets that
    // queue before the first stream runs, else its statistics ring fills and its control events never run.
    if (state == 2 && !m_featureQueueGiven)
    {
        DmftTrace(DMFT_TRACE_INFO,
                  "CMultipinMft::SetOutputStreamState no work queue handed over: the 3A side runs "
                  "on queue %lu",
                  static_cast<unsigned long>(m_dwWorkQueueId));
        (void)GiveFeaturesWorkQueue(m_dwWorkQueueId, m_lWorkQueuePriority);
    }
    const UINT32 restricted = state == 2 ? SyncDriverRestrictionFlag() : 0;
    PrepareStreamDevice(state, restricted);
    hr = SetupGpuEnhancer();
    if (FAILED(hr))
        return hr;
    if (m_pCi3AObj != nullptr)
        m_pCi3AObj->SetCurrentMediaType(pMediaType);
    if (pMediaType == nullptr)
        return S_OK;

    ComPtr<IMFMediaType> internal;
    internal.Attach(pin->GetInternalMediaType(pMediaType));
    if (internal == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetOutputStreamState stream %u has no internal type", internalId);
        return E_POINTER;
    }
    (void)internal->GetGUID(MF_MT_SUBTYPE, pInternalSubtype);
    // A stream runs only on a type its pin offers. Refused here, before the pipeline starts a use case and begins a
    // PSYS session for a stream that then never runs.
    if (state == 2)
    {
        ComPtr<IMFMediaType> offered;
        if (!pin->GetMediaTypeAt(internal.Get(), offered.GetAddressOf(), nullptr) || offered == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetOutputStreamState stream %u: type not offered", internalId);
            return MF_E_INVALIDMEDIATYPE;
        }
    }
    hr = FillFrameFormatInfo(internal.Get(), &matched);
    if (SUCCEEDED(hr))
    {
        requested.frameRate = matched.frameRate;
        hr = FillFrameFormatInfo(pMediaType, &requested);
    }
    if (FAILED(hr))
        return hr;

    const UINT32 rateBeforeOverride = ApplyFrameRateOverride(internalId, &requested);
    if (m_pCi3AObj != nullptr)
    {
        // The controller hears a rate only when the driver's table replaced it; its own stream configuration
        // gives it the rate otherwise.
        m_pCi3AObj->SetStreamFrameRate(rateBeforeOverride);
        if (internalId == 0 || (internalId == 1 && requested.frameRate == 0))
            m_pCi3AObj->SetStreamSize(requested.width, requested.height);
    }

    // The effects object stops while the driver restricts the stream, the device fails the qualification or an
    // application takes the frames through its callback.
    SetEffectsControlBits(state == 2 ? restricted : SyncDriverRestrictionFlag());
    // Every state change hands the stream's type and state to the extension object: its feature objects, the still
    // captures and the driver (a stop ends the object tracking; only a running stream reaches the effects).
    if (CAdvCIExtControl *extension = GetExtControl())
    {
        const HRESULT typeHr = extension->UpdateMediaType(category, internal.Get(), pMediaType, sourceTypes, state);
        if (FAILED(typeHr))
            DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::SetOutputStreamState stream %u media type 0x%08x", internalId,
                      static_cast<unsigned>(typeHr));
        if (CAdvCIFace *face = extension->GetFaceControl())
            face->SetForcedDisable(m_externalFrameCallbackRegistered != 0 ? 1 : 0, m_externalFrameCallback[0]);
    }

    const UINT32 savedFrameRate = m_streamFrameRate;
    ComPtr<IMFMediaType> savedType;
    pin->getMediaType(savedType.GetAddressOf());
    if (state == 2)
    {
        m_streamFrameRate = requested.frameRate;
        if (DoublesStreamFrameRate(internalId))
            m_streamFrameRate *= 2;
        pin->SetFrameFormat(&requested);
        // The test fixture's preview photo runs on the first output pin's stream as its source.
        if (m_testFixtureMode != 0 && internalId == 4)
        {
            FrameFormatInfo source = {};
            ComPtr<IMFMediaType> firstType;
            COutPin *first = FindOutPin(0);
            if (first != nullptr && SUCCEEDED(first->getMediaType(firstType.GetAddressOf())) && firstType &&
                SUCCEEDED(FillFrameFormatInfo(firstType.Get(), &source)) && m_pUcManager != nullptr)
                m_pUcManager->SetOutputStreamConfig(0, &source);
            requested.frameRate = m_streamFrameRate;
        }
    }
    else if (state == 0)
    {
        pin->ClearFrameFormat();
        if (internalId != 2)
        {
            UINT32 off = PSYS_STREAMING_OFF;
            SendPsysRequest(21, &off);
        }
    }
    // At a high frame rate the special camera kind's use cases run at the stream's (doubled) rate.
    if (m_pCi3AObj != nullptr && m_pCi3AObj->IsSpecialCameraKind() && IsHighFrameRateMode() && internalId != 3)
        requested.frameRate = m_streamFrameRate;

    // The pin's frame information is what its internal type matched.
    const FrameFormatInfo savedFrameInfo = pin->GetFrameInfo();
    pin->SetFrameInfo(matched);
    const StillPipelineFlags still = DecideStillPipeline();
    if (m_pCi3AObj != nullptr)
        m_pCi3AObj->SetStillPipelineFlags(still.dualStillGrant, still.dualStillCapable, 0, 0);
    // The pin holds the requested type before the use-case manager acts on it, whatever the new state.
    const bool takesType = savedType.Get() != pMediaType;
    if (takesType)
    {
        pMediaType->AddRef();
        pin->TakeCurrentMediaType(pMediaType, internal.Get());
    }
    StreamRequest *request = new (std::nothrow) StreamRequest();
    if (request == nullptr)
        return E_OUTOFMEMORY;
    FillStreamRequest(request);
    GUID subtype = GUID_NULL;
    pMediaType->GetGUID(MF_MT_SUBTYPE, &subtype);
    FrameFormatInfo copy = requested;
    const bool done = m_pUcManager != nullptr &&
                      m_pUcManager->SetStreamState(internalId, state, &copy, request, &subtype, internal.Get());
    delete request;
    if (!done)
    {
        // Nothing of the change stays: the pin keeps its old state, type and format, and the transform can start
        // the stream again with another configuration.
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetOutputStreamState stream %u state %u: no pipeline for %ux%u",
                  internalId, state, requested.width, requested.height);
        m_streamFrameRate = savedFrameRate;
        pin->SetFrameInfo(savedFrameInfo);
        if (state == 2)
            pin->ClearFrameFormat();
        if (takesType)
            pin->TakeCurrentMediaType(savedType.Detach(), nullptr);
        return E_OUTOFMEMORY;
    }
    if (internalId == 2)
        ClearStillFrameQueue();
    m_streamStateWord = 0;
    if (const auto *manager = dynamic_cast<const zeb6_UCManager *>(m_pUcManager))
        for (UINT32 j = 0; j < zeb6_UCManager::kOutputPins; ++j)
            if (manager->GetStreamState(j) != 0)
                m_streamStateWord |= 1u << j;
    if (m_pCi3AObj != nullptr)
        m_pCi3AObj->SetStillPipelineFlags(still.dualStillGrant, still.dualStillCapable, still.gpuStillTnr,
                                          m_streamStateWord != 0 ? 1 : 0);
    // The use-case manager started or stopped the pin and then updated the GPU path. What it leaves undone the pin
    // does here: a pause (a paused pin takes no frames, so it holds no capture buffer the other streams need) and a
    // stream the manager plans nothing for, which would otherwise never start or stop. Such a change of the preview
    // or record pin comes after the manager's update, which saw the pin as it was: the update runs again on it.
    const UINT32 before = pin->GetState();
    hr = ApplyPinState(pin, pMediaType, state);
    if (SUCCEEDED(hr) && pin->GetState() != before && internalId <= 1 && PipeUpdateEnabled())
        UpdateStreamingPipe(static_cast<INT32>(internalId));
    return hr;
}

HRESULT CMultipinMft::ApplyPinState(COutPin *pPin, IMFMediaType *pMediaType, UINT32 state)
{
    const UINT32 current = pPin->GetState();
    if (current == state)
        return S_OK;
    if (state == 2)
    {
        // The pin takes the application's type; its input follows through the pipeline's input-state change.
        ComPtr<IMFMediaType> internal;
        internal.Attach(pPin->GetInternalMediaType(pMediaType));
        const HRESULT hr = pPin->ChangeMediaTypeEx(internal.Get(), 2);
        if (SUCCEEDED(hr))
            pPin->QuerySurfaceLayout(pPin->GetStreamId());
        return hr;
    }
    ComPtr<IMFMediaType> internal;
    internal.Attach(pPin->GetInternalMediaType(pMediaType));
    const HRESULT hr = pPin->ChangeMediaTypeEx(internal.Get(), state);
    if (SUCCEEDED(hr) && state == 0)
        pPin->ReleaseSamplePools(COutPin::kAllPools);
    return hr;
}

void CMultipinMft::FlushEffectsOnRun(UINT32 state)
{
    if (state != 2 || GetExtControl() == nullptr)
        return;
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::FlushEffectsOnRun");
    GetExtControl()->FlushEffects();
}

HRESULT CMultipinMft::QueueStreamStateEvent(MediaEventType type, REFGUID extendedType, UINT32 streamId)
{
    return m_pinOwnerFace.QueueStreamStateEvent(type, extendedType, streamId);
}

// --- photo confirmation, allocator, service and work queue ---

STDMETHODIMP CMultipinMft::SetPhotoConfirmationCallback(IMFAsyncCallback *pNotificationCallback)
{
    ScopedCriticalSection lock(&m_csMain);
    HRESULT hr = S_OK;
    if (pNotificationCallback == nullptr)
        hr = E_INVALIDARG;
    else if (m_spPhotoConfirmationCallback.Get() != pNotificationCallback)
        m_spPhotoConfirmationCallback = pNotificationCallback;
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::SetPhotoConfirmationCallback %p 0x%08x",
              static_cast<void *>(pNotificationCallback), static_cast<unsigned>(hr));
    return hr;
}

STDMETHODIMP CMultipinMft::SetPixelFormat(GUID subtype)
{
    m_photoConfirmationFormat = subtype;
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::SetPixelFormat %08x", static_cast<unsigned>(subtype.Data1));
    return S_OK;
}

STDMETHODIMP CMultipinMft::GetPixelFormat(GUID *subtype)
{
    if (subtype == nullptr)
        return E_POINTER;
    *subtype = m_photoConfirmationFormat;
    return S_OK;
}

STDMETHODIMP CMultipinMft::GetService(REFGUID guidService, REFIID riid, LPVOID *ppvObject)
{
    UNREFERENCED_PARAMETER(guidService);
    if (riid == IID_IMFCapturePhotoConfirmation)
        return QueryInterface(riid, ppvObject);
    return MF_E_UNSUPPORTED_SERVICE;
}

STDMETHODIMP CMultipinMft::SetDefaultAllocator(DWORD dwOutputStreamID, IUnknown *pAllocator)
{
    CTraceScope scope("CMultipinMft::SetDefaultAllocator");
    ScopedCriticalSection lock(&m_csMain);
    if (pAllocator == nullptr)
        return E_INVALIDARG;
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::SetDefaultAllocator stream %lu allocator %p not used",
              static_cast<unsigned long>(dwOutputStreamID), static_cast<void *>(pAllocator));
    return S_OK;
}

STDMETHODIMP CMultipinMft::GetAllocatorUsage(DWORD dwOutputStreamID, DWORD *pdwInputStreamID,
                                             MFSampleAllocatorUsage *peUsage)
{
    CTraceScope scope("CMultipinMft::GetAllocatorUsage");
    ScopedCriticalSection lock(&m_csMain);
    if (pdwInputStreamID == nullptr || peUsage == nullptr)
        return E_INVALIDARG;
    *peUsage = MFSampleAllocatorUsage_DoesNotAllocate;
    auto it = m_outputToInputStreams.find(static_cast<int>(dwOutputStreamID));
    if (it != m_outputToInputStreams.end())
        *pdwInputStreamID = static_cast<DWORD>(it->second);
    return S_OK;
}

HRESULT CMultipinMft::GiveFeaturesWorkQueue(DWORD queue, LONG priority)
{
    HRESULT hr = S_OK;
    // The 3A side's callbacks and the driver's work-queue word, then the tone-mapping jobs' serial queue. A queue
    // handed over before the extension object exists reaches it at the first stream start.
    if (CAdvCIExtControl *extension = static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get()))
    {
        m_featureQueueGiven = true;
        hr = extension->SetWorkQueue(queue, static_cast<UINT32>(priority));
        if (FAILED(hr))
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::GiveFeaturesWorkQueue the 3A side refused queue %lu 0x%08x",
                      static_cast<unsigned long>(queue), static_cast<unsigned>(hr));
    }
    const HRESULT ltm = m_ltm.StartWorkQueue(queue);
    if (FAILED(ltm))
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::GiveFeaturesWorkQueue no tone-mapping queue on %lu 0x%08x",
                  static_cast<unsigned long>(queue), static_cast<unsigned>(ltm));
    return hr;
}

STDMETHODIMP CMultipinMft::SetWorkQueueEx(DWORD dwMultithreadedWorkQueueId, LONG lWorkItemBasePriority)
{
    ScopedCriticalSection lock(&m_csMain);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::SetWorkQueueEx queue %lu priority %ld",
              static_cast<unsigned long>(dwMultithreadedWorkQueueId), static_cast<long>(lWorkItemBasePriority));
    m_dwWorkQueueId = dwMultithreadedWorkQueueId;
    m_lWorkQueuePriority = lWorkItemBasePriority;
    HRESULT hr = GiveFeaturesWorkQueue(dwMultithreadedWorkQueueId, lWorkItemBasePriority);
    for (COutPin *pin : m_outPins)
    {
        if (pin == nullptr)
            continue;
        hr = pin->Init(dwMultithreadedWorkQueueId);
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::SetWorkQueueEx stream %u refused the queue 0x%08x",
                      pin->GetStreamId(), static_cast<unsigned>(hr));
            break;
        }
    }
    m_outputWorkQueueId = dwMultithreadedWorkQueueId;
    return hr;
}

STDMETHODIMP CMultipinMft::GetShutdownStatus(MFSHUTDOWN_STATUS *pStatus)
{
    if (pStatus == nullptr)
        return E_POINTER;
    if (m_dwShutdownStatus == 0)
        return MF_E_INVALIDREQUEST;
    *pStatus = MFSHUTDOWN_COMPLETED;
    return S_OK;
}

// --- callbacks of the 3A side ---

COutPin *CMultipinMft::ChooseWorkingPin(COutPin **ppPreview, COutPin **ppVideo)
{
    COutPin *preview = FindOutPin(0);
    COutPin *video = FindOutPin(1);
    *ppPreview = preview;
    *ppVideo = video;
    if (preview == nullptr || video == nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: no preview and video pin pair");
        return nullptr;
    }
    if (m_gpuEngineReady == 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: GPU engine not ready");
        return nullptr;
    }
    if (preview->GetState() == 2)
        return preview;
    if (video->GetState() == 2)
        return video;
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: neither preview nor video runs");
    return nullptr;
}

// With preview and video both running, the GPU engine's feature goes to the one whose Pelox TNR runs (preview
// first); with one running, to the working pin.
COutPin *CMultipinMft::ChooseGpuFeaturePin(COutPin *pWorking, COutPin *pPreview, COutPin *pVideo)
{
    if (pPreview->GetState() != 2 || pVideo->GetState() != 2)
        return pWorking;
    if (pPreview->GetPeloxTnr() != 0)
        return pPreview;
    if (pVideo->GetPeloxTnr() != 0)
        return pVideo;
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: both streams run, neither with Pelox TNR");
    return nullptr;
}

HRESULT CMultipinMft::OnStillCaptureRequest(void *pArg)
{
    UNREFERENCED_PARAMETER(pArg);
    InterlockedIncrement(&m_stillFramesRequested);
    if (m_pCi3AObj == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnStillCaptureRequest no 3A controller");
        return S_OK;
    }
    // The first multi-frame capture that applies decides: a running HDR capture answers its three bracketed frames
    // as stills, a still denoise of mode 1 or 2 five, an armed low-light capture three.
    const UINT32 mode = m_pCi3AObj->GetStillDenoiseModeWord();
    const CAdvCIHDR *hdr = m_pCi3AObj->GetHdrCapture();
    const CAdvCIULL *ull = m_pCi3AObj->GetUllCapture();
    if (hdr != nullptr && hdr->IsEnabled() && hdr->IsCapturing())
        InterlockedExchangeAdd(&m_stillFramesRequested, 2u);
    else if (mode == 1 || mode == 2)
    {
        InterlockedExchangeAdd(&m_stillFramesRequested, 4u);
        CStatusManager::Instance().SetActive(this);
    }
    else if (ull != nullptr && ull->CanStart() && ull->GetCaptureWord() != 0)
    {
        InterlockedExchangeAdd(&m_stillFramesRequested, 2u);
        InterlockedExchangeAdd(&m_pendingMultiFrameCount, 2u);
    }
    else if (mode == 3)
    {
        // A still with temporal denoising asks for the whole burst it denoises.
        const UINT32 burst = m_pCi3AObj->GetStillTnrFrameCount();
        if (burst > 1)
            InterlockedExchangeAdd(&m_stillFramesRequested, burst - 1);
        OnTnr7StillSwitchControl(2, true);
    }
    // Any other still-denoise mode hands GPU TNR7 back to the video road.
    if (mode != 3)
        OnTnr7StillSwitchControl(2, false);
    const ULONG frames = ReadULongAcquire(&m_stillFramesRequested);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnStillCaptureRequest frames %lu multi-frame %lu",
              static_cast<unsigned long>(frames),
              static_cast<unsigned long>(ReadULongAcquire(&m_pendingMultiFrameCount)));
    return m_pUcManager != nullptr ? m_pUcManager->SetModeFlagAll(frames) : S_OK;
}

HRESULT CMultipinMft::OnPhotoTrigger(void *pArg)
{
    UNREFERENCED_PARAMETER(pArg);
    const LONG count = static_cast<LONG>(InterlockedIncrement(&m_photoTriggerCount));
    InterlockedExchange(&m_triggerSubCount, 0u);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnPhotoTrigger count %ld", static_cast<long>(count));
    return S_OK;
}

HRESULT CMultipinMft::OnControlCompleted(void *pArg)
{
    if (pArg == nullptr)
        return E_POINTER;
    const UINT32 flags = ReadU32(static_cast<const BYTE *>(pArg) + 24);
    // The ROI control fires alone; a focus unlock (0x400) overrides it, and the mode events follow as usual.
    if ((flags & 0x8) != 0 && (flags & 0x400) == 0)
        m_eventHandler.SignalOneShotEvent(22);
    else
    {
        if ((flags & 0x1) != 0)
            m_eventHandler.SignalOneShotEvent(13);
        if ((flags & 0x2) != 0)
            m_eventHandler.SignalOneShotEvent(12);
        if ((flags & 0x4) != 0)
            m_eventHandler.SignalOneShotEvent(11);
    }
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnControlCompleted focus %u exposure %u white balance %u roi %u",
              flags & 1, (flags >> 1) & 1, (flags >> 2) & 1, (flags >> 3) & 1);
    return S_OK;
}

HRESULT CMultipinMft::OnGpuOwnerQuery(void *pArg)
{
    UNREFERENCED_PARAMETER(pArg);
    const bool other = CStatusManager::Instance().IsOtherInstanceActive(this);
    if (m_pCi3AObj != nullptr)
        m_pCi3AObj->SetMayUseGpu(other ? 0 : 1);
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnGpuOwnerQuery %s", other ? "another camera owns the GPU" : "owner");
    return S_OK;
}

HRESULT CMultipinMft::OnZoomFactorChanged(void *pArg)
{
    UNREFERENCED_PARAMETER(pArg);
    if (DmftGlobals().enableExtZoom != 1)
        return S_OK;
    COutPin *preview = nullptr, *video = nullptr;
    COutPin *pin = ChooseWorkingPin(&preview, &video);
    if (pin == nullptr || m_pCi3AObj == nullptr)
        return S_OK;
    if (pin->GetFormatId() != FRAME_FORMAT_NV12 || m_pCi3AObj->GetCurrentFrameRate() >= 60)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnZoomFactorChanged not on this stream");
        return S_OK;
    }
    // The ratio of the frame the zoom keeps (1.0 = no zoom), as the controller handed it.
    m_zoomFactor = m_pCi3AObj->GetExternalZoomRatio();
    m_zoomLevel = static_cast<UINT32>((1.0f - m_zoomFactor) * 64.0f + 1.0f);
    // The GPU engine crops the chosen pin's frames to the kept fraction.
    pin = ChooseGpuFeaturePin(pin, preview, video);
    if (pin == nullptr)
        return S_OK;
    if (m_zoomLevel == 1)
        pin->ResetGpuZoomFactor();
    else
        pin->SetGpuZoomFactor(m_zoomFactor);
    return S_OK;
}

HRESULT CMultipinMft::OnDigitalWindowValue(void *pArg)
{
    if (pArg == nullptr)
        return E_POINTER;
    std::memcpy(m_digitalWindow, pArg, sizeof(m_digitalWindow));
    return S_OK;
}

HRESULT CMultipinMft::OnDigitalWindowApply(void *pArg)
{
    UNREFERENCED_PARAMETER(pArg);
    COutPin *preview = nullptr, *video = nullptr;
    COutPin *pin = ChooseWorkingPin(&preview, &video);
    if (pin == nullptr || m_pCi3AObj == nullptr)
        return S_OK;
    if (pin->GetFormatId() != FRAME_FORMAT_NV12 || m_pCi3AObj->GetCurrentFrameRate() >= 60)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnDigitalWindowApply not on this stream");
        return S_OK;
    }
    pin = ChooseGpuFeaturePin(pin, preview, video);
    if (pin == nullptr)
        return S_OK;
    // (0, 0, 1.0) is the whole frame.
    if (m_digitalWindow[0] == 0.0f && m_digitalWindow[1] == 0.0f && m_digitalWindow[2] == 1.0f)
        pin->ResetGpuDigitalWindow();
    else
        pin->SetGpuDigitalWindow(m_digitalWindow[0], m_digitalWindow[1], m_digitalWindow[2]);
    ++m_digitalWindowApplied;
    return S_OK;
}

HRESULT CMultipinMft::OnFlipModeChanged(void *pArg)
{
    if (pArg == nullptr)
        return E_POINTER;
    m_flipMode = ReadU32(static_cast<const BYTE *>(pArg));
    m_flipModeValid = 1;
    COutPin *preview = nullptr, *video = nullptr;
    COutPin *pin = ChooseWorkingPin(&preview, &video);
    if (pin != nullptr)
        pin = ChooseGpuFeaturePin(pin, preview, video);
    // Mode 3 is no flip: the engine's flip goes off rather than on with value 3.
    if (pin != nullptr && DmftGlobals().enableExtFlip != 0)
    {
        if (m_flipMode == 3)
            pin->ResetGpuFlip();
        else
            pin->SetGpuFlip(m_flipMode);
    }
    return S_OK;
}

bool CMultipinMft::IsGpuTnr7Allowed(UINT32 streamId, UINT32 a, UINT32 b)
{
    const DmftProcessValues &g = DmftGlobals();
    if (m_pAdvCiControl == nullptr || m_pCi3AObj == nullptr || g.externalTnrSwitch != 1 || a == 0 || b == 0 ||
        m_pCi3AObj->GetDenoisePossible() == 0)
        return false;
    // Without external scaling and the GPU upload together only the record stream qualifies.
    if (!(g.enableExtScaling != 0 && g.enableGfxVpp != 0) && streamId != 1)
        return false;
    const BYTE variant = m_moduleInfo[160];
    if (variant == 6 || variant == 8 || variant == 9)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::IsGpuTnr7Allowed module variant %u has no GPU TNR7", variant);
        return false;
    }
    COutPin *pin = FindOutPin(streamId);
    if (pin == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::IsGpuTnr7Allowed no pin of stream %u", streamId);
        return false;
    }
    if (pin->GetFormatId() != FRAME_FORMAT_NV12)
        return false;
    pin->SetExternalTnrFlag(1);
    return true;
}

bool CMultipinMft::IsPinGpuTnr7Enabled(UINT32 streamId, UINT32 a, UINT32 b)
{
    COutPin *pin = FindOutPin(streamId);
    if (pin == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::IsPinGpuTnr7Enabled no pin of stream %u", streamId);
        return false;
    }
    const DmftProcessValues &g = DmftGlobals();
    if (g.enableExtScaling != 0 && g.enableGfxVpp != 0 && m_gpuPathFlag != 0)
        return pin->GetExternalTnrFlag() != 0;
    if (g.enableExtScaling != 0 || g.enableGfxVpp != 0)
        return false;
    return IsGpuTnr7Allowed(streamId, a, b);
}

void CMultipinMft::OnTnr7StillSwitchControl(UINT32 category, bool on)
{
    if (category != 2)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnTnr7StillSwitchControl category %u is not the still", category);
        return;
    }
    COutPin *still = FindOutPin(2);
    if (m_pCi3AObj == nullptr || still == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnTnr7StillSwitchControl no controller or still pin");
        return;
    }
    if (on)
    {
        // The RGB-IR use case keeps its TNR on the video road. Without the GPU TNR session (no library, no device)
        // the still pin has nothing to run its TNR7 step on: the still goes out undenoised rather than not at all.
        if (m_pCi3AObj->GetStillDenoiseModeWord() == 3 && !m_pCi3AObj->IsRgbIrUseCase() && m_stillDenoiseOpen != 0)
        {
            still->SetChainFlag(2, 1);
            still->RequestTnrReset();
        }
        return;
    }
    if (still->GetChainFlag(2) != 0)
        still->SetChainFlag(2, 0);
    COutPin *preview = FindOutPin(0);
    COutPin *video = FindOutPin(1);
    COutPin *back = nullptr;
    if (video == nullptr)
        back = preview;
    else if (video->GetExternalTnrFlag() != 0 || preview == nullptr)
        back = video;
    else if (preview->GetExternalTnrFlag() != 0)
        back = preview;
    if (back == nullptr)
        return;
    back->SetChainFlag(2, 1);
    back->RequestTnrReset();
}

// --- shut-down ---

void CMultipinMft::DeleteExchangeList()
{
    delete m_pExchangeList;
    m_pExchangeList = nullptr;
}

HRESULT CMultipinMft::CreateWorkItemForDeleteGcm()
{
    HRESULT hr =
        MFCreateAsyncResult(nullptr, &m_deleteGcmCallback, nullptr, m_spDeleteGcmResult.ReleaseAndGetAddressOf());
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::CreateWorkItemForDeleteGcm no result 0x%08x",
                  static_cast<unsigned>(hr));
        m_spDeleteGcmResult.Reset();
        return hr;
    }
    if (m_hDeleteGcmDone == nullptr)
        m_hDeleteGcmDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_dwWorkQueueId == 0xFFFFFFFFu || m_hDeleteGcmDone == nullptr ||
        FAILED(MFPutWorkItemEx(m_dwWorkQueueId, m_spDeleteGcmResult.Get())))
    {
        // Nothing will delete the graph objects on the queue: they go here, and nobody waits for the item.
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::CreateWorkItemForDeleteGcm not posted, deleting in place");
        DeleteGraphObjects();
        m_spDeleteGcmResult.Reset();
        if (m_hDeleteGcmDone != nullptr)
            SetEvent(m_hDeleteGcmDone);
        return hr;
    }
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::CreateWorkItemForDeleteGcm posted");
    return hr;
}

void CMultipinMft::DeleteGraphObjects()
{
    // A parse still running would publish into what is deleted here; it ends first.
    if (m_graphParsePosted != 0 && m_hGraphParseDone != nullptr)
        WaitForSingleObject(m_hGraphParseDone, INFINITE);
    if (m_pGraphData != nullptr)
    {
        DestroyGraphConfigData(m_pGraphData);
        m_pGraphData = nullptr;
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: graph data deleted");
    }
    if (m_pGraphConfigManager != nullptr)
    {
        delete m_pGraphConfigManager;
        m_pGraphConfigManager = nullptr;
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft: graph-configuration manager deleted");
    }
}

HRESULT CMultipinMft::OnDeleteGcmAsyncCb(IMFAsyncResult *pResult)
{
    if (pResult == nullptr || pResult != m_spDeleteGcmResult.Get())
        return S_OK;
    DeleteGraphObjects();
    if (m_hDeleteGcmDone != nullptr)
        SetEvent(m_hDeleteGcmDone);
    else
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnDeleteGcmAsyncCb no done event");
    return S_OK;
}

HRESULT CMultipinMft::DestroyPsysUseCase()
{
    if (m_pCi3AObj != nullptr)
        m_pCi3AObj->SetPsysDevice(0);
    // The completion wait is cancelled before its event goes, so no item runs on a closed handle.
    ReleasePsysEvent();
    if (m_psysDeviceHandle != 0)
    {
        ka_cipr_close(m_psysDeviceHandle);
        m_psysDeviceHandle = 0;
    }
    return S_OK;
}

STDMETHODIMP CMultipinMft::Shutdown()
{
    CTraceScope scope("CMultipinMft::Shutdown");
    {
        ScopedCriticalSection lock(&m_csPins);
        if (m_dwShutdownStatus != 0)
            return ShutdownQueue();
        m_dwShutdownStatus = 1;
    }

    // A graph parse still running finishes before its objects are deleted: the wait is bounded, and a parse
    // that is later still has its work item joined by the destructor.
    if (m_spGraphParseResult)
        GetGraphConfigManager(kShutdownParseWaitMs);
    // The use cases' pipelines run on the PSYS device, ask the graph-configuration manager and hold raw frames of
    // the pins: they go first, giving their frames back, before the graph objects, the pins and the PSYS resources.
    if (m_pUcManager != nullptr)
        m_pUcManager->ReleaseUseCases();
    CreateWorkItemForDeleteGcm();
    m_spApuResult.Reset();
    CloseStillTnrSession();
    {
        ScopedCriticalSection lock(&m_csSof);
        m_deferredOutputWork.clear();
    }
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::Shutdown %zu input pins, %zu output pins", m_inPins.size(),
              m_outPins.size());
    // The pipeline's other threads find no pin from here on; those that hold one keep it until they are done.
    ReleasePins(true);
    WaitForReleasedPins("CMultipinMft::Shutdown");
    {
        // The process's GPU engine goes with the transform that owns it, while a feature that needs it is on; the
        // exchange list is this transform's own either way.
        ScopedCriticalSection lock(&m_csMain);
        ReleaseGfxEngine(true);
        DeleteExchangeList();
    }
    // A transform shut down while streaming ends the driver's streaming before its device goes.
    if (m_dwState.load() == 2 && m_psysDeviceHandle != 0)
        SetStreamingState(0);
    else if (m_psysDeviceHandle != 0)
    {
        // A start phase the pipeline never followed with its begin-streaming message still began a session.
        UINT32 unused = 0;
        SendPsysRequest(17, &unused);
    }
    DestroyPsysUseCase();
    m_pCi3AObj = nullptr;
    if (m_pAdvCiControl != nullptr)
    {
        const ULONG left = m_pAdvCiControl->Release();
        m_pAdvCiControl.Detach();
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::Shutdown extension references left %lu",
                  static_cast<unsigned long>(left));
    }
    LeavePSysHal();
    m_ikscontrol.Reset();
    m_spSourceTransform.Reset();
    m_eventHandler.CloseAllEvents();
    CStatusManager::Instance().Remove(this);
    return ShutdownQueue();
}

// The stream queries the pipeline makes of the transform, the pins' view of it, and the binding of output pins
// to the input pins that feed them.
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "pins/captureoutpin.h"
#include "pins/inpin.h"
#include "pins/outpin.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr UINT32 kTestFixtureMap[5] = {0, 1, 2, 4, 3};
constexpr UINT32 kMaxPreviewFrameSizes = 15;

bool IsQuietFailure(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_MORE_DATA) || hr == HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

// A stream operation that fails names its stream and result.
HRESULT StreamFailure(const char *operation, DWORD streamId, HRESULT hr)
{
    DmftTrace(DMFT_TRACE_ERROR, "%s stream %lu 0x%08x", operation, static_cast<unsigned long>(streamId),
              static_cast<unsigned>(hr));
    return hr;
}

HRESULT PinAttributes(CBasePin *pPin, IMFAttributes **ppAttributes)
{
    HRESULT hr = pPin->QueryInterface(IID_PPV_ARGS(ppAttributes));
    if (FAILED(hr) && !IsQuietFailure(hr))
        DmftTrace(DMFT_TRACE_ERROR, "stream %u attributes 0x%08x", pPin->GetStreamId(), static_cast<unsigned>(hr));
    return IsQuietFailure(hr) ? S_OK : hr;
}
} // namespace

// --- stream-id mapping and pin lookup ---

UINT32 CMultipinMft::MapOutputStreamId(UINT32 pipelineId) const
{
    if (m_testFixtureMode == 0)
        return pipelineId;
    // Ids beyond the table are no stream of the fixture.
    const UINT32 internal = pipelineId < 5 ? kTestFixtureMap[pipelineId] : 0xFFFFFFFFu;
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::MapOutputStreamId %u -> %u", pipelineId, internal);
    return internal;
}

UINT32 CMultipinMft::MapInternalStreamId(UINT32 internalId) const
{
    if (m_testFixtureMode == 0)
        return internalId;
    UINT32 pipeline = 0;
    for (UINT32 i = 0; i < 5; ++i)
        if (kTestFixtureMap[i] == internalId)
            pipeline = i;
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::MapInternalStreamId %u -> %u", internalId, pipeline);
    return pipeline;
}

CInPin *CMultipinMft::FindInPin(UINT32 streamId) const
{
    for (CInPin *pin : m_inPins)
        if (pin != nullptr && pin->GetStreamId() == streamId)
            return pin;
    return nullptr;
}

CInPin *CMultipinMft::AcquireInPin(UINT32 streamId)
{
    ScopedCriticalSection lock(&m_csPins);
    CInPin *pin = m_dwShutdownStatus == 0 ? FindInPin(streamId) : nullptr;
    if (pin != nullptr)
        pin->AddRef();
    return pin;
}

COutPin *CMultipinMft::AcquireOutPin(UINT32 streamId)
{
    ScopedCriticalSection lock(&m_csPins);
    COutPin *pin = m_dwShutdownStatus == 0 ? FindOutPin(streamId) : nullptr;
    if (pin != nullptr)
        pin->AddRef();
    return pin;
}

COutPin *CMultipinMft::FindOutPin(UINT32 streamId) const
{
    for (COutPin *pin : m_outPins)
        if (pin != nullptr && pin->GetStreamId() == streamId)
            return pin;
    return nullptr;
}

bool CMultipinMft::IsOutPinRunning(UINT32 streamId) const
{
    COutPin *pin = FindOutPin(streamId);
    return pin != nullptr && pin->GetState() == 2;
}

// --- stream queries ---

STDMETHODIMP CMultipinMft::GetStreamIDs(DWORD dwInputIDArraySize, DWORD *pdwInputStreamIds, DWORD dwOutputIDArraySize,
                                        DWORD *pdwOutputStreamIds)
{
    CTraceScope scope("CMultipinMft::GetStreamIDs");
    ScopedCriticalSection lock(&m_csMain);
    if (dwInputIDArraySize < m_dwInputStreamCount && dwOutputIDArraySize < m_dwOutputStreamCount)
        return MF_E_BUFFERTOOSMALL;
    if (dwInputIDArraySize != 0 && pdwInputStreamIds == nullptr)
        return E_POINTER;
    if (dwOutputIDArraySize != 0 && pdwOutputStreamIds == nullptr)
        return E_POINTER;
    if (dwInputIDArraySize != 0)
    {
        const size_t n = std::min({size_t{m_dwInputStreamCount}, size_t{dwInputIDArraySize}, m_inPins.size()});
        for (size_t i = 0; i < n; ++i)
            pdwInputStreamIds[i] = m_inPins[i]->GetStreamId();
    }
    if (dwOutputIDArraySize != 0)
    {
        const size_t n = std::min({size_t{m_dwOutputStreamCount}, size_t{dwOutputIDArraySize}, m_outPins.size()});
        for (size_t i = 0; i < n; ++i)
            pdwOutputStreamIds[i] = MapInternalStreamId(m_outPins[i]->GetStreamId());
    }
    return S_OK;
}

STDMETHODIMP CMultipinMft::GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex, IMFMediaType **ppMediaType)
{
    if (ppMediaType == nullptr)
        return E_INVALIDARG;
    *ppMediaType = nullptr;
    CInPin *pin = FindInPin(dwInputStreamID);
    if (pin == nullptr)
        return StreamFailure("CMultipinMft::GetInputAvailableType", dwInputStreamID, MF_E_INVALIDSTREAMNUMBER);
    const HRESULT hr = pin->GetAvailableMediaType(dwTypeIndex, ppMediaType);
    if (hr == MF_E_NO_MORE_TYPES)
        DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::GetInputAvailableType stream %lu index %lu 0x%08x",
                  static_cast<unsigned long>(dwInputStreamID), static_cast<unsigned long>(dwTypeIndex),
                  static_cast<unsigned>(hr));
    else if (FAILED(hr))
        StreamFailure("CMultipinMft::GetInputAvailableType", dwInputStreamID, hr);
    return hr;
}

STDMETHODIMP CMultipinMft::GetInputStreamAttributes(DWORD dwInputStreamID, IMFAttributes **ppAttributes)
{
    if (ppAttributes == nullptr)
        return E_INVALIDARG;
    *ppAttributes = nullptr;
    CInPin *pin = FindInPin(dwInputStreamID);
    if (pin == nullptr)
        return StreamFailure("CMultipinMft::GetInputStreamAttributes", dwInputStreamID, E_INVALIDARG);
    return PinAttributes(pin, ppAttributes);
}

STDMETHODIMP CMultipinMft::GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex, IMFMediaType **ppMediaType)
{
    CTraceScope scope("CMultipinMft::GetOutputAvailableType");
    if (ppMediaType == nullptr)
        return E_INVALIDARG;
    *ppMediaType = nullptr;
    COutPin *pin = FindOutPin(MapOutputStreamId(dwOutputStreamID));
    if (pin == nullptr)
        return StreamFailure("CMultipinMft::GetOutputAvailableType", dwOutputStreamID, MF_E_INVALIDSTREAMNUMBER);
    const HRESULT hr = pin->GetAvailableMediaType(dwTypeIndex, ppMediaType);
    // The end of the list is where every enumeration stops: no error.
    if (FAILED(hr) && hr != MF_E_NO_MORE_TYPES)
        StreamFailure("CMultipinMft::GetOutputAvailableType", dwOutputStreamID, hr);
    return hr;
}

STDMETHODIMP CMultipinMft::GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType **ppMediaType)
{
    CTraceScope scope("CMultipinMft::GetOutputCurrentType");
    if (ppMediaType == nullptr)
        return E_INVALIDARG;
    *ppMediaType = nullptr;
    ScopedCriticalSection lock(&m_csMain);
    COutPin *pin = FindOutPin(MapOutputStreamId(dwOutputStreamID));
    if (pin == nullptr)
        return StreamFailure("CMultipinMft::GetOutputCurrentType", dwOutputStreamID, MF_E_INVALIDSTREAMNUMBER);
    HRESULT hr = pin->getMediaType(ppMediaType);
    if (SUCCEEDED(hr) && *ppMediaType == nullptr)
        hr = MF_E_TRANSFORM_TYPE_NOT_SET;
    if (SUCCEEDED(hr))
        TraceMediaType(*ppMediaType, "Current Output");
    else if (!IsQuietFailure(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::GetOutputCurrentType stream %lu 0x%08x",
                  static_cast<unsigned long>(dwOutputStreamID), static_cast<unsigned>(hr));
    return hr;
}

STDMETHODIMP CMultipinMft::GetOutputStreamAttributes(DWORD dwOutputStreamID, IMFAttributes **ppAttributes)
{
    if (ppAttributes == nullptr)
        return E_INVALIDARG;
    *ppAttributes = nullptr;
    COutPin *pin = FindOutPin(MapOutputStreamId(dwOutputStreamID));
    if (pin == nullptr)
        return StreamFailure("CMultipinMft::GetOutputStreamAttributes", dwOutputStreamID, E_INVALIDARG);
    return PinAttributes(pin, ppAttributes);
}

STDMETHODIMP CMultipinMft::GetInputStreamState(DWORD dwStreamID, DeviceStreamState *value)
{
    CInPin *pin = FindInPin(dwStreamID);
    if (pin == nullptr)
        return StreamFailure("CMultipinMft::GetInputStreamState", dwStreamID, MF_E_INVALIDSTREAMNUMBER);
    if (value == nullptr)
        return E_POINTER;
    *value = static_cast<DeviceStreamState>(pin->GetState());
    return S_OK;
}

STDMETHODIMP CMultipinMft::GetOutputStreamState(DWORD dwStreamID, DeviceStreamState *value)
{
    ScopedCriticalSection lock(&m_csMain);
    COutPin *pin = FindOutPin(MapOutputStreamId(dwStreamID));
    if (pin == nullptr)
        return StreamFailure("CMultipinMft::GetOutputStreamState", dwStreamID, MF_E_INVALIDSTREAMNUMBER);
    if (value == nullptr)
        return E_POINTER;
    *value = static_cast<DeviceStreamState>(pin->GetState());
    return S_OK;
}

STDMETHODIMP CMultipinMft::GetInputStreamPreferredState(DWORD dwStreamID, DeviceStreamState *value,
                                                        IMFMediaType **ppMediaType)
{
    ComPtr<CInPin> pin;
    pin.Attach(AcquireInPin(dwStreamID));
    if (pin == nullptr)
        return StreamFailure("CMultipinMft::GetInputStreamPreferredState", dwStreamID,
                             m_dwShutdownStatus != 0 ? MF_E_SHUTDOWN : MF_E_INVALIDSTREAMNUMBER);
    if (value == nullptr || ppMediaType == nullptr)
        return E_POINTER;
    UINT32 state = 0;
    const HRESULT hr = pin->GetPreferredState(&state, ppMediaType);
    *value = static_cast<DeviceStreamState>(state);
    if (SUCCEEDED(hr) && *ppMediaType != nullptr)
        TraceMediaType(*ppMediaType, "Preferred");
    return hr;
}

STDMETHODIMP CMultipinMft::FlushOutputStream(DWORD dwStreamIndex, DWORD dwFlags)
{
    UNREFERENCED_PARAMETER(dwFlags);
    ScopedCriticalSection lock(&m_csMain);
    COutPin *pin = FindOutPin(MapOutputStreamId(dwStreamIndex));
    if (pin == nullptr)
        return StreamFailure("CMultipinMft::FlushOutputStream", dwStreamIndex, E_INVALIDARG);
    const UINT32 previous = pin->SetState(3);
    HRESULT hr = pin->Flush();
    pin->SetState(previous);
    if (IsQuietFailure(hr))
        hr = S_OK;
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::FlushOutputStream stream %lu 0x%08x",
                  static_cast<unsigned long>(dwStreamIndex), static_cast<unsigned>(hr));
    return hr;
}

// --- pin connection ---

HRESULT CMultipinMft::LinkPins(CInPin *pInPin, COutPin *pOutPin)
{
    try
    {
        const int in = static_cast<int>(pInPin->GetStreamId());
        const int out = static_cast<int>(pOutPin->GetStreamId());
        m_inputToOutputStreams.emplace(in, out);
        m_outputToInputStreams.emplace(out, in);
        return S_OK;
    }
    catch (...)
    {
        return HResultFromCurrentException();
    }
}

void CMultipinMft::CollectFrameSizes(COutPin *pOutPin)
{
    for (UINT32 index = 0;; ++index)
    {
        ComPtr<IMFMediaType> type;
        if (FAILED(pOutPin->GetMediaTypeByIndex(index, type.GetAddressOf())) || type == nullptr)
            break;
        UINT64 size = 0;
        if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)))
            continue;
        const UINT32 width = static_cast<UINT32>(size >> 32), height = static_cast<UINT32>(size);
        bool known = false;
        for (UINT32 i = 0; i < m_previewFrameSizeCount; ++i)
            known = known || (m_previewFrameSizes[i].width == width && m_previewFrameSizes[i].height == height);
        if (known)
            continue;
        if (m_previewFrameSizeCount >= kMaxPreviewFrameSizes)
        {
            DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::CollectFrameSizes %ux%u dropped, table full", width, height);
            continue;
        }
        m_previewFrameSizes[m_previewFrameSizeCount++] = {width, height};
        DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::CollectFrameSizes %ux%u", width, height);
    }
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::CollectFrameSizes %u sizes", m_previewFrameSizeCount);
}

HRESULT CMultipinMft::BridgeInputPinOutputPin(CInPin *pInPin, COutPin *pOutPin)
{
    CTraceScope scope("CMultipinMft::BridgeInputPinOutputPin");
    if (pInPin == nullptr || pOutPin == nullptr)
        return E_INVALIDARG;
    static const DWORD kInputOnly[] = {MAKEFOURCC('I', 'S', 'Y', 'S'), MAKEFOURCC('P', 'D', 'A', 'F'),
                                       MAKEFOURCC('Y', 'Y', 'U', 'V')};
    HRESULT hr = S_OK;
    for (UINT32 index = 0;; ++index)
    {
        ComPtr<IMFMediaType> type;
        if (FAILED(pInPin->GetMediaTypeByIndex(index, type.GetAddressOf())) || type == nullptr)
            break;
        GUID subtype = GUID_NULL;
        hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
        if (FAILED(hr))
            return hr;
        if (!IsSupportedVideoSubtype(subtype))
            continue;
        bool inputOnly = false;
        for (DWORD fourcc : kInputOnly)
            inputOnly = inputOnly || subtype == OrvexSubtypeFromFourcc(fourcc);
        if (inputOnly)
            continue;
        ComPtr<IMFMediaType> derived;
        if (FAILED(pOutPin->CreateOutputMediaType(type.Get(), derived.GetAddressOf())) || derived == nullptr)
        {
            DmftTrace(DMFT_TRACE_WARNING, "CMultipinMft::BridgeInputPinOutputPin type %u not derived", index);
            continue;
        }
        UINT32 added = 0;
        hr = pOutPin->AddMediaType(&added, derived.Get());
        if (FAILED(hr))
            return hr;
    }
    if (pOutPin->GetStreamId() == 0)
        CollectFrameSizes(pOutPin);
    // The still stream offers each of its NV12 sizes as a JPEG photo as well; with the stream-to-encoder mode set,
    // the capture stream offers them as H.264 and HEVC through its own encoder.
    GUID category = GUID_NULL;
    pOutPin->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category);
    CImageOutPin *still = dynamic_cast<CImageOutPin *>(pOutPin);
    CCaptureOutPin *capture = dynamic_cast<CCaptureOutPin *>(pOutPin);
    if (still != nullptr)
    {
        still->AddJpegMediaTypes();
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::BridgeInputPinOutputPin JPEG types");
    }
    else if (capture != nullptr && m_streamToEncoderMode != 15 && category == PINNAME_VIDEO_CAPTURE)
    {
        const HRESULT encoded = capture->AddEncodedTypes();
        DmftTrace(SUCCEEDED(encoded) ? DMFT_TRACE_INFO : DMFT_TRACE_WARNING,
                  "CMultipinMft::BridgeInputPinOutputPin encoded types 0x%08x", static_cast<unsigned>(encoded));
        capture->SetStreamToGenMode(m_streamToEncoderMode);
        // What the pin kept is the preview-encoder mode the type queries read; the setting's copy stays as read.
        m_previewEncoderMode = capture->GetStreamToGenMode();
    }
    hr = pOutPin->AddInputQueue(pInPin->GetStreamId());
    if (FAILED(hr))
        return hr;
    pInPin->ConnectOutputPin(pOutPin);
    return LinkPins(pInPin, pOutPin);
}

HRESULT CMultipinMft::ChangeMediaTypeEx(UINT32 outputStreamId, IMFMediaType *pType, DeviceStreamState state)
{
    CTraceScope scope("CMultipinMft::ChangeMediaTypeEx");
    ComPtr<IMFMediaType> type;
    type.Attach(pType);
    auto range = m_outputToInputStreams.equal_range(static_cast<int>(outputStreamId));
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::ChangeMediaTypeEx stream %u feeds from %zu inputs", outputStreamId,
              static_cast<size_t>(std::distance(range.first, range.second)));
    HRESULT hr = S_OK;
    for (auto it = range.first; it != range.second; ++it)
    {
        CInPin *pin = FindInPin(static_cast<UINT32>(it->second));
        if (pin == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "pconnectedInPin: no input pin %d", it->second);
            continue;
        }
        IMFMediaType *handed = type.Get();
        if (handed != nullptr)
            handed->AddRef();
        hr = pin->ChangeMediaType(&handed, static_cast<INT32>(state), static_cast<UINT32>(it->second), outputStreamId);
        if (FAILED(hr))
            break;
    }
    if (FAILED(hr) && !IsQuietFailure(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::ChangeMediaTypeEx stream %u 0x%08x", outputStreamId,
                  static_cast<unsigned>(hr));
    return hr;
}

HRESULT CMultipinMft::GetSiblingOutputStates(UINT32 inputStreamId, UINT32 skipOutputStreamId, BOOL *anyPaused,
                                             BOOL *anyRunning, BOOL *anyActive)
{
    if (FindInPin(inputStreamId) == nullptr)
        return S_OK;
    if (anyPaused == nullptr || anyRunning == nullptr || anyActive == nullptr)
        return E_POINTER;
    *anyPaused = *anyRunning = *anyActive = FALSE;
    auto range = m_inputToOutputStreams.equal_range(static_cast<int>(inputStreamId));
    for (auto it = range.first; it != range.second; ++it)
    {
        COutPin *pin = FindOutPin(static_cast<UINT32>(it->second));
        if (pin == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "pconnectedOutPin: no output pin %d", it->second);
            continue;
        }
        if (pin->GetStreamId() == skipOutputStreamId)
            continue;
        const UINT32 state = pin->GetState();
        *anyActive |= !IsStoppedOrTransient(static_cast<DeviceStreamState>(state));
        *anyPaused |= state == 1;
        *anyRunning |= state == 2;
    }
    return S_OK;
}

// --- the pins' view of the transform ---

STDMETHODIMP CMultipinMftPinOwnerFace::QueryInterface(REFIID riid, void **ppv)
{
    return m_pOwner->QueryInterface(riid, ppv);
}

BOOL CMultipinMftPinOwnerFace::Is4K60Allowed()
{
    return m_pOwner->m_settings.enable4K60FpsVideo != 0;
}

BOOL CMultipinMftPinOwnerFace::Is1080pHighFpsAllowed()
{
    return m_pOwner->m_settings.enable1080PHighFpsVideoDT != 0;
}

BOOL CMultipinMftPinOwnerFace::IsLegacyCameraProfile()
{
    return m_pOwner->m_nonLegacyProfile == 0;
}

BOOL CMultipinMftPinOwnerFace::IsHevcStreamOffered()
{
    return m_pOwner->m_previewEncoderMode != 15 && CMultipinMft::GetEncoderSelection() != 0;
}

HRESULT CMultipinMftPinOwnerFace::QueueStreamStateEvent(MediaEventType type, REFGUID extendedType, UINT32 streamId)
{
    ComPtr<IMFMediaEvent> event;
    HRESULT hr = MFCreateMediaEvent(type, extendedType, S_OK, nullptr, event.GetAddressOf());
    // An output pin's frames are fetched by its pipeline stream id, which in test-fixture mode is not the internal
    // id of the infrared pin (nor of the raw pin); an input stream's id is the driver's and stays.
    const UINT32 id = type == METransformHaveOutput ? m_pOwner->MapInternalStreamId(streamId) : streamId;
    if (SUCCEEDED(hr))
        hr = event->SetUINT32(MF_EVENT_MFT_INPUT_STREAM_ID, id);
    if (SUCCEEDED(hr))
        hr = m_pOwner->QueueMediaEvent(event.Get());
    return hr;
}

HRESULT CMultipinMftPinOwnerFace::GetSiblingOutputStates(UINT32 inputStreamId, UINT32 skipOutputStreamId,
                                                         BOOL *anyPaused, BOOL *anyRunning, BOOL *anyActive)
{
    return m_pOwner->GetSiblingOutputStates(inputStreamId, skipOutputStreamId, anyPaused, anyRunning, anyActive);
}

BOOL CMultipinMftPinOwnerFace::IsPipelineInputChangeForced()
{
    // Recorded at initialisation from the source's attribute.
    return m_pOwner->m_sourceAttributeFlag != 0 ? TRUE : FALSE;
}

UINT32 CMultipinMftPinOwnerFace::GetPlatformRunMode()
{
    return DmftGlobals().platform.RunMode();
}

CRITICAL_SECTION *CMultipinMftPinOwnerFace::GetSofLock()
{
    return m_pOwner->GetSofLock();
}

BOOL CMultipinMftPinOwnerFace::IsSofAlignEnabled()
{
    return DmftGlobals().enableGpuSofAlign != 0;
}

HRESULT CMultipinMftPinOwnerFace::PushDeferredOutputWork(COutPin *pPin)
{
    return m_pOwner->PushDeferredOutputWork(pPin);
}

HRESULT CMultipinMftPinOwnerFace::ChangeMediaTypeEx(UINT32 outputStreamId, IMFMediaType *pType, DeviceStreamState state)
{
    return m_pOwner->ChangeMediaTypeEx(outputStreamId, pType, state);
}

ID3D11Device *CMultipinMftPinOwnerFace::GetD3D11Device()
{
    if (m_pOwner->m_pD3D11Device == nullptr)
        return nullptr;
    ComPtr<ID3D11Device> device;
    if (FAILED(m_pOwner->m_pD3D11Device->QueryInterface(IID_PPV_ARGS(device.GetAddressOf()))))
        return nullptr;
    // The transform keeps the device alive; the pins take no reference of their own.
    return device.Get();
}

IKsControl *CMultipinMftPinOwnerFace::GetDriverControl()
{
    return m_pOwner->m_ikscontrol.Get();
}

void CMultipinMftPinOwnerFace::SetDriverStreamValue(UINT32 value)
{
    m_pOwner->m_driverStreamValue = value;
}

void CMultipinMftPinOwnerFace::SetDriverVideoFlag(UINT32 value)
{
    m_pOwner->m_driverVideoFlag = value;
}

UINT32 CMultipinMftPinOwnerFace::GetSettingCopy(UINT32 id, UINT32 fallback)
{
    const DmftSettingCopies &s = m_pOwner->m_settings;
    switch (id)
    {
    case 3:
        return s.enableIsysMipiPin;
    case 9:
        return s.enable4K60FpsVideo;
    case 10:
        return s.enable1080PHighFpsVideoDT;
    case 18:
        return s.enablePipelineWorkQueue;
    case 51:
        return m_pOwner->m_streamToEncoderMode;
    case 54:
        return s.enablePreviewFpsThreshold;
    case 58:
        return s.enableLinearCaptureSurface;
    case 124:
        return s.enableRotation;
    case 125:
        // Quarter turns, signed: a roll of -90 reads back as -1 (the pins add 360 before they turn).
        return static_cast<UINT32>(m_pOwner->m_rotation / 90);
    case 128:
        return DmftGlobals().enableDeadlineDriven;
    case 99:
        return DmftGlobals().externalTnrMode != 0 ? DmftGlobals().externalTnrMode : DmftGlobals().externalTnrSwitch;
    case 100:
        return DmftGlobals().enableTnr7Dump;
    case 101:
        return DmftGlobals().enablePeloxTnrDump;
    case 102:
        return DmftGlobals().enableExtZoom;
    case 103:
        return DmftGlobals().enableExtScaling;
    case 104:
        return DmftGlobals().enableExtFlip;
    case 105:
        return DmftGlobals().enableGfxVpp;
    case 113:
        return DmftGlobals().stillTnr7usInvertedOrderCount;
    case 115:
        return DmftGlobals().enablePlexaPerfChecking;
    default:
        return fallback;
    }
}

CGfxPelox *CMultipinMftPinOwnerFace::GetGfxPelox()
{
    return m_pOwner->m_pGfxPelox;
}

BOOL CMultipinMftPinOwnerFace::IsPinGpuTnr7Enabled(UINT32 streamId, UINT32 width, UINT32 height)
{
    return m_pOwner->IsPinGpuTnr7Enabled(streamId, width, height) ? TRUE : FALSE;
}

UINT32 CMultipinMftPinOwnerFace::GetSecurePinMask()
{
    return m_pOwner->m_cameraControls.GetSecurePinMask();
}

void CMultipinMftPinOwnerFace::OnGraphicsDeviceLost(HRESULT status)
{
    m_pOwner->ReportGraphicsDeviceLoss(status);
}

BOOL CMultipinMftPinOwnerFace::IsStillOnTnrPath()
{
    // The still TNR switch hands the still pin its mode-2 step; read as the switch itself reads the pin.
    COutPin *still = m_pOwner->FindOutPin(2);
    return still != nullptr && still->GetChainFlag(2) != 0 ? TRUE : FALSE;
}

bool CMultipinMftPinOwnerFace::GetUseCaseData(DriverStreamSettings *pData)
{
    if (pData == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_pOwner->m_useCaseDataLock);
    if (!m_pOwner->m_useCaseDataValid)
        return false;
    *pData = m_pOwner->m_pendingStreamConfig;
    return true;
}

GraphConfigManager *CMultipinMftPinOwnerFace::GetGraphConfigManagerForPins()
{
    return m_pOwner->m_pGraphConfigManager;
}

IDXGIAdapter *CMultipinMftPinOwnerFace::GetGfxAdapter()
{
    ComPtr<IDXGIAdapter> adapter;
    if (m_pOwner->m_spDxgiAdapter == nullptr ||
        FAILED(m_pOwner->m_spDxgiAdapter->QueryInterface(IID_PPV_ARGS(adapter.GetAddressOf()))))
        return nullptr;
    return adapter.Get();
}

UINT64 CMultipinMftPinOwnerFace::GetLatestInputTime()
{
    return g_latestInputTime.load();
}

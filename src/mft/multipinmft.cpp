#include "mft/multipinmft.h"

#include "cipr/ka_cipr_device.h"
#include "common/RegistrySettings.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "hal/GraphConfigData.h"
#include "hal/GraphConfigManager.h"
#include "mft/dmftglobals.h"
#include "mft/psyseventring.h"
#include "pins/captureoutpin.h"

namespace
{
UINT32 g_encoderSelection = 0;
UINT32 g_graphParseSwitch = 1;

void TraceIid(const char *what, REFIID riid)
{
    WCHAR text[39] = {};
    StringFromGUID2(riid, text, ARRAYSIZE(text));
    DmftTrace(DMFT_TRACE_VERBOSE, "%s %ls", what, text);
}

} // namespace

// --- construction and destruction ---

CMultipinMft::CMultipinMft()
    : m_ltm(this), m_cbStillCaptureRequest(this, &CMultipinMft::OnStillCaptureRequest),
      m_cbPhotoTrigger(this, &CMultipinMft::OnPhotoTrigger),
      m_cbControlCompleted(this, &CMultipinMft::OnControlCompleted),
      m_cbGpuOwnerQuery(this, &CMultipinMft::OnGpuOwnerQuery),
      m_cbZoomFactorChanged(this, &CMultipinMft::OnZoomFactorChanged),
      m_cbDigitalWindowValue(this, &CMultipinMft::OnDigitalWindowValue),
      m_cbDigitalWindowApply(this, &CMultipinMft::OnDigitalWindowApply),
      m_cbFlipModeChanged(this, &CMultipinMft::OnFlipModeChanged),
      m_graphParseCallback(this, &CMultipinMft::OnGraphParseAsyncCb),
      m_apuCallback(this, &CMultipinMft::OnApuParallelAsyncCb),
      m_deleteGcmCallback(this, &CMultipinMft::OnDeleteGcmAsyncCb), m_transformFace(this), m_settingsReportFace(this)
{
    InitializeCriticalSection(&m_csSof);
    InitializeCriticalSection(&m_csMain);
    InitializeCriticalSection(&m_csPins);

    CTraceScope scope("CMultipinMft::CMultipinMft");

    // The transform cannot work without its attribute store; a failed creation leaves the member null and every
    // attribute query refuses.
    if (SUCCEEDED(MFCreateAttributes(&m_spAttributes, 0)))
    {
        m_spAttributes->SetUINT32(MF_TRANSFORM_ASYNC, 1);
        m_spAttributes->SetUINT32(MFT_SUPPORT_DYNAMIC_FORMAT_CHANGE, 1);
        m_spAttributes->SetUINT32(MF_SA_D3D11_AWARE, 1);
        m_spAttributes->SetString(MFT_FRIENDLY_NAME_Attribute, L"SampleMultiPinMft");
    }
    else
    {
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft: attribute store not created");
    }

    m_photoConfirmationFormat = MFVideoFormat_NV12;

    if (g_graphParseSwitch != 0)
    {
        HRESULT hr = MFCreateAsyncResult(nullptr, &m_graphParseCallback, nullptr, &m_spGraphParseResult);
        if (SUCCEEDED(hr))
        {
            m_hGraphParseDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        }
        else
        {
            DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft: graph-parse result not created 0x%08X",
                      static_cast<unsigned>(hr));
            m_spGraphParseResult.Reset();
        }
    }
}

CMultipinMft::~CMultipinMft()
{
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::~CMultipinMft %p", static_cast<void *>(this));

    // A posted graph parse still uses the transform; it finishes first.
    if (m_graphParsePosted != 0 && m_hGraphParseDone != nullptr)
    {
        WaitForSingleObject(m_hGraphParseDone, INFINITE);
        // The work item lets go of the embedded callback only after the callback has returned.
        for (int i = 0; i < 5000 && m_graphParseCallback.GetRefCount() > (m_spGraphParseResult ? 2u : 1u); ++i)
            Sleep(1);
    }
    // The graph objects Shutdown handed to a work item are gone before the rest goes.
    if (m_hDeleteGcmDone != nullptr)
    {
        WaitForSingleObject(m_hDeleteGcmDone, INFINITE);
        for (int i = 0; i < 5000 && m_deleteGcmCallback.GetRefCount() > (m_spDeleteGcmResult ? 2u : 1u); ++i)
            Sleep(1);
    }
    ReleasePins();
    WaitForReleasedPins("CMultipinMft::~CMultipinMft");
    DeleteExchangeList();
    DestroyGfxPelox();
    delete m_pUcManager;
    m_pUcManager = nullptr;
    DestroyGraphConfigData(m_pGraphData);
    m_pGraphData = nullptr;
    delete m_pGraphConfigManager;
    m_pGraphConfigManager = nullptr;
    m_pCi3AObj = nullptr;
    m_pAdvCiControl.Reset();
    ClosePassThroughDevices();
    if (m_psysDeviceHandle != 0)
    {
        // The transform's PSYS instance goes with it.
        ka_cipr_close(m_psysDeviceHandle);
        m_psysDeviceHandle = 0;
    }
    CStatusManager::Instance().Remove(this);

    // The pending device always holds a reference of its own; the current one unless the GPU engine keeps it.
    if (m_pPendingD3D11Device != nullptr && m_pPendingD3D11Device != m_pD3D11Device)
        m_pPendingD3D11Device->Release();
    if (m_deviceOrigin != 1 && m_pD3D11Device != nullptr)
        m_pD3D11Device->Release();
    m_pPendingD3D11Device = nullptr;
    m_pD3D11Device = nullptr;
    SafeRelease(m_pDeviceManager);
    m_spDxgiAdapter.Reset();
    m_spDxgiFactory.Reset();

    if (m_spDeleteGcmResult)
    {
        m_spDeleteGcmResult.Reset();
        if (m_hDeleteGcmDone != nullptr)
        {
            WaitForSingleObject(m_hDeleteGcmDone, INFINITE);
            CloseHandle(m_hDeleteGcmDone);
            m_hDeleteGcmDone = nullptr;
        }
    }
    if (m_hDeleteGcmDone != nullptr)
        CloseHandle(m_hDeleteGcmDone);
    if (m_hGraphParseDone != nullptr)
        CloseHandle(m_hGraphParseDone);
    if (m_hGpuEngineEvent != nullptr)
        CloseHandle(m_hGpuEngineEvent);

    if (m_ispDeadlineKey != 0)
    {
        DWORD deadlineDriven = 0;
        RegistrySettings *settings = RegistrySettings::Instance();
        if (settings != nullptr && settings->GetValue(128, &deadlineDriven) && (deadlineDriven & 0x4) != 0)
            RtwqCancelDeadline(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(m_ispDeadlineKey)));
    }

    RegistrySettings::DestroyInstance();

    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::~CMultipinMft done");
    // Results hold references on the embedded callbacks; they go before the callbacks do.
    ReleasePsysEvent();
    if (m_psysDeadlineKey != 0)
        RtwqCancelDeadline(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(m_psysDeadlineKey)));
    m_psysDeadlineKey = 0;
    m_spGraphParseResult.Reset();
    m_spApuResult.Reset();
    m_spPsysEventResult.Reset();
    m_ltm.Shutdown();
    DeleteCriticalSection(&m_csPins);
    DeleteCriticalSection(&m_csMain);
    DeleteCriticalSection(&m_csSof);
}

// --- IUnknown ---

STDMETHODIMP CMultipinMft::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IMFDeviceTransform || riid == IID_IUnknown || riid == IID_IMFDeviceTransform2)
        *ppv = static_cast<IMFDeviceTransform2 *>(this);
    else if (riid == IID_IMFMediaEventGenerator)
        *ppv = static_cast<IMFMediaEventGenerator *>(static_cast<CMediaEventGenerator *>(this));
    else if (riid == IID_IMFShutdown)
        *ppv = static_cast<IMFShutdown *>(this);
    else if (riid == IID_IMFTransform)
        *ppv = static_cast<IMFTransform *>(&m_transformFace);
    else if (riid == IID_IKsControl)
        *ppv = static_cast<IKsControl *>(this);
    else if (riid == IID_IMFRealTimeClientEx)
        *ppv = static_cast<IMFRealTimeClientEx *>(this);
    else if (riid == IID_IMFGetService)
        *ppv = static_cast<IMFGetService *>(this);
    else if (riid == IID_IMFCapturePhotoConfirmation)
        *ppv = static_cast<IMFCapturePhotoConfirmation *>(this);
    else if (riid == IID_IAdvCIExtension)
        *ppv = static_cast<IAdvCIExtension *>(this);
    else if (riid == IID_IMFSampleAllocatorControl)
        *ppv = static_cast<IMFSampleAllocatorControl *>(this);
    else if (riid == IID_IDMFTSettingsReport)
        *ppv = static_cast<IDMFTSettingsReport *>(&m_settingsReportFace);
    else
        return E_NOINTERFACE;
    AddRef();
    TraceIid("CMultipinMft::QueryInterface", riid);
    return S_OK;
}

void CMultipinMft::WaitForReleasedPins(const char *where)
{
    // Pins that had work items in flight when the lists let go of them are released by their last work item; what
    // those items reach (the owner face, the 3A side, the extension) stays until they are gone.
    for (int i = 0; i < 10000 && m_pinOwnerFace.PinReferences() > 0; ++i)
        Sleep(1);
    if (m_pinOwnerFace.PinReferences() > 0)
        DmftTrace(DMFT_TRACE_ERROR, "%s: %ld pin(s) still alive", where,
                  static_cast<long>(m_pinOwnerFace.PinReferences()));
}

STDMETHODIMP_(ULONG) CMultipinMft::AddRef()
{
    ULONG count = InterlockedIncrement(&m_nRefCount);
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::AddRef %lu", static_cast<unsigned long>(count));
    return count;
}

STDMETHODIMP_(ULONG) CMultipinMft::Release()
{
    ULONG count = InterlockedDecrement(&m_nRefCount);
    DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::Release %lu", static_cast<unsigned long>(count));
    if (count == 0)
        delete this;
    return count;
}

// --- IMFDeviceTransform: operations whose behaviour is set here ---

STDMETHODIMP CMultipinMft::GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType **ppMediaType)
{
    UNREFERENCED_PARAMETER(dwInputStreamID);
    // No current input type is kept; the caller must not be left holding whatever its pointer held before.
    if (ppMediaType != nullptr)
        *ppMediaType = nullptr;
    return S_OK;
}

STDMETHODIMP CMultipinMft::ProcessEvent(DWORD dwInputStreamID, IMFMediaEvent *pEvent)
{
    DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::ProcessEvent stream %lu event %p",
              static_cast<unsigned long>(dwInputStreamID), static_cast<void *>(pEvent));
    return S_OK;
}

STDMETHODIMP CMultipinMft::FlushInputStream(DWORD dwStreamIndex, DWORD dwFlags)
{
    UNREFERENCED_PARAMETER(dwStreamIndex);
    UNREFERENCED_PARAMETER(dwFlags);
    return S_OK;
}

// --- IMFDeviceTransform: operations of the initialisation, stream, frame and message paths (not yet here) ---

STDMETHODIMP CMultipinMft::GetStreamCount(DWORD *pcInputStreams, DWORD *pcOutputStreams)
{
    CTraceScope scope("CMultipinMft::GetStreamCount");
    if (pcInputStreams == nullptr || pcOutputStreams == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_csMain);
    *pcInputStreams = m_dwInputStreamCount;
    *pcOutputStreams = m_dwOutputStreamCount;
    return S_OK;
}

// --- the transform's own hooks ---

STDMETHODIMP CMultipinMft::GetAttributes(IMFAttributes **ppAttributes)
{
    if (ppAttributes == nullptr)
        return E_INVALIDARG;
    *ppAttributes = nullptr;
    if (!m_spAttributes)
        return E_OUTOFMEMORY;
    *ppAttributes = m_spAttributes.Get();
    (*ppAttributes)->AddRef();
    return S_OK;
}

// The live-tuning hooks of the driver-private set's ids 10 and above, the frame drop query and the two stream
// configuration hooks: the live-tuning transform fills them, this one answers at once.
STDMETHODIMP CMultipinMft::HandleLiveTuneProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *pBytesReturned)
{
    if (pBytesReturned != nullptr)
        *pBytesReturned = 0;
    return S_OK;
}

STDMETHODIMP CMultipinMft::GetInputStreamAttributesEx(DWORD dwInputStreamID, IMFAttributes **ppAttributes)
{
    return GetInputStreamAttributes(dwInputStreamID, ppAttributes);
}

STDMETHODIMP CMultipinMft::GetOutputStreamAttributesEx(DWORD dwOutputStreamID, IMFAttributes **ppAttributes)
{
    return GetOutputStreamAttributes(dwOutputStreamID, ppAttributes);
}

STDMETHODIMP CMultipinMft::ShouldDropFrame(UINT32 *pDrop)
{
    if (pDrop == nullptr)
        return E_POINTER;
    *pDrop = 0;
    return S_OK;
}

STDMETHODIMP_(void) CMultipinMft::OnStreamConfigured()
{
}

STDMETHODIMP_(void) CMultipinMft::ApplyTestPatternParams()
{
}

// --- IMFShutdown ---

// --- IMFRealTimeClientEx ---

STDMETHODIMP CMultipinMft::RegisterThreadsEx(DWORD *pdwTaskIndex, LPCWSTR wszClassName, LONG lBasePriority)
{
    UNREFERENCED_PARAMETER(pdwTaskIndex);
    UNREFERENCED_PARAMETER(wszClassName);
    UNREFERENCED_PARAMETER(lBasePriority);
    return S_OK;
}

STDMETHODIMP CMultipinMft::UnregisterThreads()
{
    return S_OK;
}

// --- IKsControl ---

// Property handling lives in multipinmft_properties.cpp.

// --- IMFCapturePhotoConfirmation ---

// --- IMFGetService ---

// --- IAdvCIExtension ---

STDMETHODIMP CMultipinMft::GetExtensionControl(void **ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // Before initialisation and after Shutdown there is no extension object to hand out.
    if (!m_pAdvCiControl)
        return MF_E_NOT_INITIALIZED;
    return m_pAdvCiControl->QueryInterface(IID_IAdvCIExtControl, ppv);
}

// --- IMFSampleAllocatorControl ---

// --- still-request lists ---

void CMultipinMft::AddSequenceStillFrame(UINT32 frameNumber)
{
    ScopedCriticalSection lock(m_sequenceStillFrames.Lock());
    m_sequenceStillFrames.Frames().push_back(frameNumber);
    DmftTrace(DMFT_TRACE_INFO, "AddSequenceStillFrame %u count %zu", frameNumber,
              m_sequenceStillFrames.Frames().size());
}

UINT32 CMultipinMft::TakeSequenceStillFrame(UINT32 frameNumber)
{
    ScopedCriticalSection lock(m_sequenceStillFrames.Lock());
    std::list<UINT32> &frames = m_sequenceStillFrames.Frames();
    if (frames.empty() || frameNumber < frames.front())
        return 0;
    UINT32 front = frames.front();
    frames.pop_front();
    DmftTrace(DMFT_TRACE_INFO, "TakeSequenceStillFrame %u front %u count %zu", frameNumber, front, frames.size());
    return 1;
}

void CMultipinMft::AddConfirmedFrame(UINT32 frameNumber)
{
    ScopedCriticalSection lock(m_confirmedFrames.Lock());
    m_confirmedFrames.Frames().push_back(frameNumber);
    DmftTrace(DMFT_TRACE_INFO, "AddConfirmedFrame %u", frameNumber);
}

UINT32 CMultipinMft::TakeConfirmedFrame()
{
    ScopedCriticalSection lock(m_confirmedFrames.Lock());
    std::list<UINT32> &frames = m_confirmedFrames.Frames();
    if (frames.empty())
        return 0;
    frames.pop_front();
    DmftTrace(DMFT_TRACE_INFO, "TakeConfirmedFrame count %zu", frames.size());
    return 1;
}

HRESULT CMultipinMft::PushDeferredOutputWork(COutPin *pPin)
{
    try
    {
        m_deferredOutputWork.push_back(pPin);
    }
    catch (...)
    {
        return HResultFromCurrentException();
    }
    return S_OK;
}

UINT32 CMultipinMft::GetEncoderSelection()
{
    return __atomic_load_n(&g_encoderSelection, __ATOMIC_SEQ_CST);
}

void CMultipinMft::SetEncoderSelection(UINT32 selection)
{
    __atomic_store_n(&g_encoderSelection, selection, __ATOMIC_SEQ_CST);
}

UINT32 CMultipinMft::GetGraphParseSwitch()
{
    return __atomic_load_n(&g_graphParseSwitch, __ATOMIC_SEQ_CST);
}

void CMultipinMft::SetGraphParseSwitch(UINT32 value)
{
    __atomic_store_n(&g_graphParseSwitch, value, __ATOMIC_SEQ_CST);
}

IClassCallback *CMultipinMft::GetClassCallback(UINT32 index)
{
    IClassCallback *callbacks[] = {&m_cbStillCaptureRequest, &m_cbPhotoTrigger,      &m_cbControlCompleted,
                                   &m_cbGpuOwnerQuery,       &m_cbZoomFactorChanged, &m_cbDigitalWindowValue,
                                   &m_cbDigitalWindowApply,  &m_cbFlipModeChanged};
    return index < ARRAYSIZE(callbacks) ? callbacks[index] : nullptr;
}

// --- callbacks of the 3A side and work items (their operations come with the 3A and PSYS paths) ---

HRESULT CMultipinMft::OnApuParallelAsyncCb(IMFAsyncResult *pResult)
{
    if (pResult == nullptr || pResult != m_spApuResult.Get())
        return S_OK;
    if (m_pAdvCiControl != nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnApuParallelAsyncCb run_tnr7_apu+");
        ++m_apuRuns;
        DmftTrace(DMFT_TRACE_INFO, "CMultipinMft::OnApuParallelAsyncCb run_tnr7_apu-");
    }
    // The reference the posting took.
    Release();
    return S_OK;
}

ka_cipr_event_map *CMultipinMft::GetPsysEventMap()
{
    // The OS layer's map: one per process, made on first use under the language's one-time initialisation.
    return ka_cipr_get_event_map();
}

HRESULT CMultipinMft::OnPsysEventAsyncCb(IMFAsyncResult *pResult)
{
    if (pResult == nullptr || pResult != m_spPsysEventResult.Get() || m_hPsysEvent == nullptr)
        return S_OK;
    std::lock_guard<std::mutex> walk(m_psysEventWalkLock);
    // Deadline-driven mode: the completion walk runs long and leaves the queue a deadline for the next one. An
    // ignored result leaves the queue as it was.
    const bool deadlines = (DmftGlobals().enableDeadlineDriven & 0x8) != 0;
    if (deadlines)
        RtwqSetLongRunning(m_dwWorkQueueId, TRUE);
    ResetEvent(m_hPsysEvent);
    const uint32_t walked = PsysEventRingWalk(reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(m_psysRingAddress)),
                                              m_psysRingCount, &m_psysRingNextIndex, GetPsysEventMap());
    MFWORKITEM_KEY key = 0;
    const HRESULT hr = MFPutWaitingWorkItem(m_hPsysEvent, m_lWorkQueuePriority, m_spPsysEventResult.Get(), &key);
    if (SUCCEEDED(hr))
        m_psysWaitingItemKey = key;
    else
        DmftTrace(DMFT_TRACE_ERROR, "CMultipinMft::OnPsysEventAsyncCb re-arm failed 0x%08x", static_cast<unsigned>(hr));
    if (deadlines)
    {
        const LONGLONG deadline = static_cast<LONGLONG>(g_latestInputTime.load()) + 922000;
        HANDLE request = nullptr;
        if (SUCCEEDED(RtwqSetDeadline(m_dwWorkQueueId, deadline, &request)))
        {
            DmftTrace(DMFT_TRACE_VERBOSE, "CMultipinMft::OnPsysEventAsyncCb deadline %lld",
                      static_cast<long long>(deadline));
            if (m_psysDeadlineKey != 0)
                RtwqCancelDeadline(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(m_psysDeadlineKey)));
            m_psysDeadlineKey = reinterpret_cast<UINT_PTR>(request);
        }
        RtwqSetLongRunning(m_dwWorkQueueId, FALSE);
    }
    // Counted once the walk is done: whoever sees the count sees the wait re-armed, the deadline replaced and the
    // long-running mark ended.
    m_psysEventsTaken += walked;
    return hr;
}

// --- IMFTransform face ---

STDMETHODIMP CMultipinMftTransformFace::QueryInterface(REFIID riid, void **ppv)
{
    return m_pOwner->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CMultipinMftTransformFace::AddRef()
{
    return m_pOwner->AddRef();
}

STDMETHODIMP_(ULONG) CMultipinMftTransformFace::Release()
{
    return m_pOwner->Release();
}

STDMETHODIMP CMultipinMftTransformFace::GetStreamLimits(DWORD *, DWORD *, DWORD *, DWORD *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::GetStreamCount(DWORD *pcInputStreams, DWORD *pcOutputStreams)
{
    return m_pOwner->GetStreamCount(pcInputStreams, pcOutputStreams);
}

STDMETHODIMP CMultipinMftTransformFace::GetStreamIDs(DWORD dwInputIDArraySize, DWORD *pdwInputIDs,
                                                     DWORD dwOutputIDArraySize, DWORD *pdwOutputIDs)
{
    return m_pOwner->GetStreamIDs(dwInputIDArraySize, pdwInputIDs, dwOutputIDArraySize, pdwOutputIDs);
}

STDMETHODIMP CMultipinMftTransformFace::GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::GetAttributes(IMFAttributes **pAttributes)
{
    return m_pOwner->GetAttributes(pAttributes);
}

STDMETHODIMP CMultipinMftTransformFace::GetInputStreamAttributes(DWORD dwInputStreamID, IMFAttributes **pAttributes)
{
    return m_pOwner->GetInputStreamAttributes(dwInputStreamID, pAttributes);
}

STDMETHODIMP CMultipinMftTransformFace::GetOutputStreamAttributes(DWORD dwOutputStreamID, IMFAttributes **pAttributes)
{
    return m_pOwner->GetOutputStreamAttributes(dwOutputStreamID, pAttributes);
}

STDMETHODIMP CMultipinMftTransformFace::DeleteInputStream(DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::AddInputStreams(DWORD, DWORD *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                                              IMFMediaType **ppType)
{
    return m_pOwner->GetInputAvailableType(dwInputStreamID, dwTypeIndex, ppType);
}

STDMETHODIMP CMultipinMftTransformFace::GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                               IMFMediaType **ppType)
{
    return m_pOwner->GetOutputAvailableType(dwOutputStreamID, dwTypeIndex, ppType);
}

STDMETHODIMP CMultipinMftTransformFace::SetInputType(DWORD, IMFMediaType *, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::SetOutputType(DWORD, IMFMediaType *, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::GetInputCurrentType(DWORD, IMFMediaType **)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType **ppType)
{
    return m_pOwner->GetOutputCurrentType(dwOutputStreamID, ppType);
}

STDMETHODIMP CMultipinMftTransformFace::GetInputStatus(DWORD, DWORD *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::GetOutputStatus(DWORD *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::SetOutputBounds(LONGLONG, LONGLONG)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::ProcessEvent(DWORD dwInputStreamID, IMFMediaEvent *pEvent)
{
    return m_pOwner->ProcessEvent(dwInputStreamID, pEvent);
}

STDMETHODIMP CMultipinMftTransformFace::ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::ProcessInput(DWORD, IMFSample *, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMultipinMftTransformFace::ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER *, DWORD *)
{
    return E_NOTIMPL;
}

// --- settings report face ---

STDMETHODIMP CMultipinMftSettingsReportFace::QueryInterface(REFIID riid, void **ppv)
{
    return m_pOwner->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CMultipinMftSettingsReportFace::AddRef()
{
    return m_pOwner->AddRef();
}

STDMETHODIMP_(ULONG) CMultipinMftSettingsReportFace::Release()
{
    return m_pOwner->Release();
}

STDMETHODIMP CMultipinMftSettingsReportFace::LoadSettings()
{
    RegistrySettings *settings = RegistrySettings::Instance();
    if (settings == nullptr)
        return E_OUTOFMEMORY;
    settings->LoadAll();
    return S_OK;
}

STDMETHODIMP CMultipinMftSettingsReportFace::GetSettingCount(DWORD *pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    *pCount = RegistrySettings::TableSize;
    return S_OK;
}

STDMETHODIMP CMultipinMftSettingsReportFace::GetSetting(DWORD position, DMFT_SETTING_REPORT *pReport)
{
    RegistrySettingInfo info{};
    if (pReport == nullptr || !RegistrySettings::GetSettingInfo(position, &info))
        return E_INVALIDARG;
    pReport->position = info.position;
    pReport->id = info.id;
    pReport->name = info.name;
    pReport->value = info.value;
    pReport->defaultValue = info.defaultValue;
    pReport->minimum = info.minimum;
    pReport->maximum = info.maximum;
    pReport->loaded = info.loaded;
    pReport->source = RegistrySettingSourceName(info.source);
    pReport->outOfRange = info.outOfRange;
    pReport->refused = info.refused;
    pReport->refusedValue = info.refusedValue;
    pReport->refusedSource = RegistrySettingSourceName(info.refusedSource);
    return S_OK;
}

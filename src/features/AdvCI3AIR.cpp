#include "features/AdvCI3AIR.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCITuning.h"

#include <platform/mf_attributes.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr size_t kPlatformWordOffset = 28;
constexpr UINT32 kFormatNv12 = 2;
constexpr UINT32 kFormatLinearNv12 = 10;
constexpr UINT32 kFormatYuy2 = 5;
constexpr UINT32 kFormatWordSet = 226;
// The camera configuration's statistics-source word: non-zero when the statistics come with the request.
constexpr UINT32 kConfigStatisticsSource = 6;
} // namespace

CAdvCI3AIR::CAdvCI3AIR(void *owner, CAdvCI3A *main, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock)
    : CAdvCI3ABase(owner, sensorInfo, baseBlock), m_main(main)
{
}

CAdvCI3AIR::~CAdvCI3AIR()
{
    FinalRelease();
}

UINT32 CAdvCI3AIR::ReadTuningTag(IKsControl *control)
{
    KSPROPERTY property = {};
    property.Set = KSPROPSETID_OrvexDriverPrivate; // the platform answer
    property.Id = kIrPlatformAnswerId;
    property.Flags = KSPROPERTY_TYPE_GET;
    BYTE answer[kIrPlatformAnswerSize] = {};
    ULONG returned = 0;
    const HRESULT hr = control->KsProperty(&property, sizeof(property), answer, sizeof(answer), &returned);
    UINT32 platform = 0;
    if (SUCCEEDED(hr) && returned >= kPlatformWordOffset + sizeof(platform))
        memcpy(&platform, answer + kPlatformWordOffset, sizeof(platform));
    else
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3AIR::Initialize: no platform answer 0x%08x (%lu bytes)",
                  static_cast<unsigned>(hr), static_cast<unsigned long>(returned));
    return platform < 4 ? kTuningKeyDefault : kIrTuningKey;
}

HRESULT CAdvCI3AIR::Initialize(IKsControl *control, const void *persistentData, const CAdvCISensorInfo *sensorInfo)
{
    CTraceScope scope("CAdvCI3AIR::Initialize");
    if (control == nullptr || persistentData == nullptr || sensorInfo == nullptr)
        return E_POINTER;
    m_ksControl = control;
    InitializeKernelSets(0);
    HRESULT hr = m_ispSettingsQueue.Init(this, control, kIrSettingsQueueEntries);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::Initialize: frame-settings queue 0x%08x", static_cast<unsigned>(hr));

    m_sensorInfo = *sensorInfo;
    if (m_frameEvent == nullptr)
    {
        m_frameEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_frameEvent == nullptr)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    m_waitDescriptor = {1, m_frameEvent, {0, 0}};

    m_tuningTag = ReadTuningTag(control);
    if (m_tuning == nullptr && SUCCEEDED(LoadTuningFiles(&m_sensorInfo)) && m_tuningFile != nullptr)
    {
        const UINT32 query[4] = {kTuningKeyDefault, m_tuningTag, 0, kTuningKeyDefault};
        m_tuning = new (std::nothrow) CAdvCITuning(query);
        if (m_tuning == nullptr)
            return E_OUTOFMEMORY;
        if (SUCCEEDED(m_tuning->LoadTuningBlob(m_tuningFile)) && m_tuning->IsContainerValid())
        {
            UINT32 flags = 0;
            m_tuning->SelectRecords(m_currentConfig, &flags, 0);
        }
        else
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3AIR::Initialize: tuning blob without records");
    }
    return InitAlgorithms();
}

HRESULT CAdvCI3AIR::InitAlgorithms()
{
    m_faceCount = 0;
    for (BYTE *&grid : m_rgbsGrids)
        if (grid == nullptr && (grid = static_cast<BYTE *>(calloc(kIrRgbsGridBytes, 1))) == nullptr)
            return E_FAIL;
    for (BYTE *&plane : m_afPlanes)
        if (plane == nullptr && (plane = static_cast<BYTE *>(calloc(kIrAfPlaneBytes, 1))) == nullptr)
            return E_FAIL;
    for (auto &set : m_histograms)
        for (UINT32 *&table : set)
            if (table == nullptr && (table = static_cast<UINT32 *>(calloc(kIrHistogramBytes, 1))) == nullptr)
                return E_FAIL;
    m_algorithmsReady = 1;
    return S_OK;
}

void CAdvCI3AIR::ReleaseAlgorithms()
{
    m_faceCount = 0;
    for (BYTE *&grid : m_rgbsGrids)
    {
        free(grid);
        grid = nullptr;
    }
    for (BYTE *&plane : m_afPlanes)
    {
        free(plane);
        plane = nullptr;
    }
    for (auto &set : m_histograms)
        for (UINT32 *&table : set)
        {
            free(table);
            table = nullptr;
        }
    m_algorithmsReady = 0;
}

void CAdvCI3AIR::FinalRelease()
{
    if (m_workQueueCallback != nullptr)
    {
        m_workQueueCallback->Stop();
        m_workQueueCallback->Release();
        m_workQueueCallback = nullptr;
    }
    ReleaseAlgorithms();
    FreeExposureHistory();
    if (m_frameEvent != nullptr)
    {
        CloseHandle(m_frameEvent);
        m_frameEvent = nullptr;
    }
    m_waitDescriptor = {};
    m_ispSettingsQueue.Free();
    m_persistentView = {};
    // The tuning objects point into the tuning files: the base releases them in that order.
    ReleaseTuning();
    m_ksControl = nullptr;
}

HANDLE CAdvCI3AIR::GetEvent(UINT32 index)
{
    return index == 2 ? m_frameEvent : nullptr;
}

void CAdvCI3AIR::OnNewFrameReady()
{
    EnterCriticalSection(&m_mainLock);
    ++m_irFrameIndex;
    ResetResultsReadyEvent();
    // The frame's statistics slot is consumed whatever the frame step does with it.
    EnterCriticalSection(&m_statsLock);
    const UINT32 read = m_statsReadIndex.load();
    if (read != m_statsWriteIndex.load())
        m_statsReadIndex = (read + 1) % kStatisticsSlots;
    LeaveCriticalSection(&m_statsLock);
    if (m_stateWord != kStateRunning)
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AIR::OnNewFrameReady: %s", m_stateWord == kStateError ? "ERROR" : "stopped");
    SetResultsReadyEvent();
    LeaveCriticalSection(&m_mainLock);
}

HRESULT CAdvCI3AIR::InitializeMFAsyncCallback(UINT32 queue, UINT32 priority)
{
    CTraceScope scope("CAdvCI3AIR::InitializeMFAsyncCallback");
    if (m_workQueue == 0xFFFFFFFF)
        m_workQueue = queue;
    if (m_workQueuePriority == 0xFFFFFFFF)
        m_workQueuePriority = priority;
    if (m_workQueueCallback != nullptr)
        return S_OK;
    m_workQueueCallback = new (std::nothrow) C3AWorkQueueAsyncCallback(m_workQueue, m_workQueuePriority);
    if (m_workQueueCallback == nullptr)
        return E_POINTER;
    const HRESULT hr = m_workQueueCallback->Start(this);
    if (FAILED(hr))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::InitializeMFAsyncCallback: 0x%08x", static_cast<unsigned>(hr));
        m_workQueueCallback->Stop();
        m_workQueueCallback->Release();
        m_workQueueCallback = nullptr;
    }
    return hr;
}

HRESULT CAdvCI3AIR::Configure(const BYTE *params, UINT32 size)
{
    if (params == nullptr || size < kIrStreamParamsSize)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3AIR::Configure: no stream parameters (%u bytes)", size);
        return E_INVALIDARG;
    }
    EnterCriticalSection(&m_mainLock);
    memcpy(m_currentConfig, m_pendingConfig, sizeof(m_currentConfig));
    for (CKernelSet *set : m_kernelSetTable)
        if (set != nullptr)
            set->SetMode(m_currentConfig[kConfigStatisticsSource] == 0 ? 1 : 0);
    m_irFrameIndex = 0xFFFFFFFF;
    m_ispSettingsQueue.Reset(0);
    memcpy(m_streamParams, params, sizeof(m_streamParams));
    m_frameRate = m_streamParams[0];
    m_stateWord = kStateRunning;
    ResetResultsReadyEvent();
    SetResultsReadyEvent();
    LeaveCriticalSection(&m_mainLock);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3AIR::Configure: %u fps", m_frameRate);
    return S_OK;
}

void CAdvCI3AIR::Stop()
{
    EnterCriticalSection(&m_mainLock);
    m_stateWord = kStateStopped;
    m_irFrameIndex = 0xFFFFFFFF;
    LeaveCriticalSection(&m_mainLock);
    EnterCriticalSection(&m_statsLock);
    m_statsReadIndex = 0;
    LeaveCriticalSection(&m_statsLock);
    // Outside the companion's lock: the main controller takes its own.
    if (m_main != nullptr)
        m_main->SetManualIsoAndExposure(-1, -1);
}

void CAdvCI3AIR::SetFacePriorityMode(UINT32 mode)
{
    EnterCriticalSection(&m_mainLock);
    m_facePriorityMode = mode;
    if (mode == 1)
    {
        m_faceCount = 0;
        m_facePriority[0] = m_facePriority[1] = 0;
    }
    LeaveCriticalSection(&m_mainLock);
}

void CAdvCI3AIR::SyncAeInput(const ka_ulo_ae_input *source)
{
    if (source == nullptr)
        return;
    EnterCriticalSection(&m_mainLock);
    m_irAeInput.operation_mode = source->operation_mode;
    if (source->manual_iso != nullptr && *source->manual_iso > 0)
    {
        m_manualIso = *source->manual_iso;
        m_irAeInput.manual_iso = &m_manualIso;
    }
    else
        m_irAeInput.manual_iso = nullptr;
    if (source->manual_exposure_time_us != nullptr && *source->manual_exposure_time_us > 0)
    {
        m_manualExposureUs = *source->manual_exposure_time_us;
        m_irAeInput.manual_exposure_time_us = &m_manualExposureUs;
    }
    else
        m_irAeInput.manual_exposure_time_us = nullptr;
    LeaveCriticalSection(&m_mainLock);
}

HRESULT CAdvCI3AIR::SetStreamFormat(REFGUID pinCategory, IMFMediaType *mediaType, UINT32 streamIndex, BYTE second)
{
    if (mediaType == nullptr || !IsEqualGUID(pinCategory, PIN_CATEGORY_PREVIEW))
        return E_FAIL;
    GUID subtype = GUID_NULL;
    if (FAILED(mediaType->GetGUID(MF_MT_SUBTYPE, &subtype)))
        return E_FAIL;
    FormatSlot &slot = m_formatSlots[second != 0 ? 1 : 0];
    // A type without a frame size keeps the slot's size.
    UINT32 width = slot.width, height = slot.height;
    MFGetAttributeSize(mediaType, MF_MT_FRAME_SIZE, &width, &height);
    UINT32 code = slot.code;
    if (IsEqualGUID(subtype, MFVideoFormat_NV12))
        code = m_irStreamKind == 2 && m_linearCapture == 0 ? kFormatLinearNv12 : kFormatNv12;
    else if (IsEqualGUID(subtype, MFVideoFormat_YUY2))
        code = kFormatYuy2;
    slot = {width, height, code, streamIndex};
    m_currentFormats[second != 0 ? 1 : 0] = slot;
    m_formatWord = kFormatWordSet;
    return S_OK;
}

void CAdvCI3AIR::UpdateISP(UINT32 pipeType, REFGUID pinCategory, IMFMediaType *mediaType, UINT32 streamIndex,
                           BYTE second)
{
    EnterCriticalSection(&m_mainLock);
    memcpy(m_currentConfig, m_pendingConfig, sizeof(m_currentConfig));
    PipeSlot &slot = m_pipeSlots[pipeType == 0 ? 1 : 0];
    if (pipeType != 0)
        m_nonVideoUpdate = 1;
    slot = {{1, 1, 1}, 1};
    const HRESULT hr = SetStreamFormat(pinCategory, mediaType, streamIndex, second);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3AIR::UpdateISP: pipe %u format 0x%08x", pipeType,
                  static_cast<unsigned>(hr));
    LeaveCriticalSection(&m_mainLock);
    ApplyISPResult(1);
}

void CAdvCI3AIR::SetStreamKind(UINT32, UINT32 kind)
{
    m_irStreamKind = kind;
}

void CAdvCI3AIR::UpdateFrameFormat()
{
    for (FormatSlot &slot : m_formatSlots)
    {
        if (m_irStreamKind == 1 && slot.code == kFormatLinearNv12)
            slot.code = kFormatNv12;
        else if (m_irStreamKind == 2 && m_linearCapture == 0 && slot.code == kFormatNv12)
            slot.code = kFormatLinearNv12;
    }
}

void CAdvCI3AIR::SetDeviceOrientation(UINT32 degrees)
{
    // The companion's slot does nothing with the angle; it is kept for the trace.
    m_orientation = degrees;
}

void CAdvCI3AIR::SetPsysDumpControls(const UINT32 words[4])
{
    if (words == nullptr)
        return;
    memcpy(m_dumpControls, words, sizeof(m_dumpControls));
    m_dumpFlags = words[0];
    m_dumpInterval = words[1];
    m_dumpStart = words[2];
    m_dumpCount = words[3];
}

CAdvCI3AIR *CreateAdvCI3AIR(void *owner, CAdvCI3A *main, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock)
{
    return new (std::nothrow) CAdvCI3AIR(owner, main, sensorInfo, baseBlock);
}

void DestroyAdvCI3AIR(CAdvCI3AIR *companion)
{
    delete companion;
}

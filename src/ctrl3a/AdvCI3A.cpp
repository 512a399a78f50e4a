#include "ctrl3a/AdvCI3A.h"

#include "ulo/ka_ulo_results.h"

#include <platform/memstatus.h>

#include <cstring>

CAdvCI3A::CAdvCI3A() : CAdvCI3ABase(nullptr, nullptr, nullptr)
{
}

CAdvCI3A::~CAdvCI3A() = default;

HRESULT CAdvCI3A::CallLocked(CAdvCI3A *pController, const GUID *pCategory, IMFMediaType *pType, UINT32 state, BYTE flag)
{
    if (pController == nullptr)
        return E_POINTER;
    EnterCriticalSection(&pController->m_mainLock);
    const HRESULT hr = pController->OnMediaTypeChange(pCategory, pType, state, flag);
    LeaveCriticalSection(&pController->m_mainLock);
    return hr;
}

HRESULT CAdvCI3A::OnMediaTypeChange(const GUID *pCategory, IMFMediaType *pType, UINT32 state, BYTE flag)
{
    MediaTypeChange change;
    if (pCategory != nullptr)
        change.category = *pCategory;
    if (pType != nullptr)
    {
        UINT64 size = 0;
        if (SUCCEEDED(pType->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        {
            change.width = static_cast<UINT32>(size >> 32);
            change.height = static_cast<UINT32>(size);
        }
        pType->GetGUID(MF_MT_SUBTYPE, &change.subtype);
    }
    change.state = state;
    change.flag = flag;
    m_lastChange = change;
    ++m_mediaTypeChanges;
    ++m_calls;
    return S_OK;
}

CAdvCI3A::MediaTypeChange CAdvCI3A::GetLastMediaTypeChange() const
{
    EnterCriticalSection(&m_mainLock);
    const MediaTypeChange change = m_lastChange;
    LeaveCriticalSection(&m_mainLock);
    return change;
}

void CAdvCI3A::SetPsysDumpControls(const UINT32 words[4])
{
    for (int i = 0; i < 4; ++i)
        m_dumpControls[i] = words[i];
    ++m_calls;
}

void CAdvCI3A::SetClassCallbacks(IClassCallback *const *ppCallbacks)
{
    for (UINT32 i = 0; i < 8; ++i)
        m_callbacks[i] = ppCallbacks != nullptr ? ppCallbacks[i] : nullptr;
}

HRESULT CAdvCI3A::FireClassCallback(UINT32 index, void *pArg)
{
    if (index >= 8 || m_callbacks[index] == nullptr)
        return E_INVALIDARG;
    return m_callbacks[index]->Call(pArg);
}

HRESULT CAdvCI3A::InitIspSettingsQueue(void *pControl)
{
    return m_ispSettingsQueue.Init(this, pControl, kIspMaxEntries, &m_streamRecord);
}

HRESULT CAdvCI3A::PublishFixedFrameSettings(UINT32 frameNumber, UINT64 timestamp)
{
    ka_ulo_ae_exposure_params params = {};
    params.exposure_time = 33000;
    params.analog_gain = 2.0f;
    params.digital_gain = 1.0f;
    ka_ulo_ae_exposure_result exposure = {};
    exposure.exposure = &params;
    ka_ulo_ae_results ae = {};
    ae.exposures = &exposure;
    ae.num_exposures = 1;
    KernelStatisticsInput statistics = {};
    statistics.frameNumber = frameNumber;
    statistics.timestamp = timestamp;
    IspHistogramHolder *holders[2] = {};
    HRESULT hr = m_ispSettingsQueue.PrepareEntry(&m_streamRecord, &statistics, &ae, holders, "SIMS4K");
    if (FAILED(hr))
        return hr;
    m_ispSettingsQueue.SetRunStatus(0);
    m_ispSettingsQueue.SetExposureMode(0);
    m_ispSettingsQueue.SetEvCompensation(0, 1, 0.0f);
    m_ispSettingsQueue.SetIsoSpeed(200, kIspManualIsoNone);
    m_ispSettingsQueue.SetLensState(300, 2);
    const float gains[3] = {1.9f, 1.0f, 1.6f};
    m_ispSettingsQueue.SetAwbResult(0, 5000, gains);
    m_ispSettingsQueue.SetFlashState(0);
    m_ispSettingsQueue.SetSceneMode(0);
    m_ispSettingsQueue.SetZoomFactor(m_zoomValue);
    m_ispSettingsQueue.SetFrameRate(m_streamRecord.frameRate, 1);
    m_ispSettingsQueue.Publish();
    return S_OK;
}

void CAdvCI3A::SetDigitalWindow(UINT32 mode, const float window[3])
{
    m_windowMode = mode;
    if (window != nullptr)
        std::memcpy(m_window, window, sizeof(m_window));
    m_windowRequestState = 2;
}

void CAdvCI3A::QueueCaptureSettings(const void *pBody, UINT32 size, UINT32 streamId, UINT32 state)
{
    (void)pBody;
    (void)size;
    EnterCriticalSection(&m_mainLock);
    ++m_captureSettings;
    LeaveCriticalSection(&m_mainLock);
    (void)streamId;
    (void)state;
}

UINT32 CAdvCI3A::GetAvailableMemoryMB() const
{
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return static_cast<UINT32>(status.ullAvailPhys >> 20);
}

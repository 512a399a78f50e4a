#include "features/AdvCIFeatures.h"
#include "features/AdvCILTMAlgo.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "features/AdvCI3AIR.h"
#include "features/AdvCIExtControl.h"

#include <cstring>
#include <new>

HRESULT CHIDSensorService::CreateHIDSensor(UINT32 index)
{
    if (index >= kSensorCount)
        return E_INVALIDARG;
    DmftTrace(DMFT_TRACE_INFO, "CHIDSensorService::CreateHIDSensor: no motion sensor %u on this system", index);
    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

void CHIDSensorService::Stop()
{
    for (UINT32 &presence : m_presence)
        presence = 0;
}

CAdvCIHDR::CAdvCIHDR(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller)
    : m_control(control), m_cp(cp), m_controller(controller)
{
    InitializeCriticalSection(&m_lock);
}

CAdvCIHDR::~CAdvCIHDR()
{
    DeleteCriticalSection(&m_lock);
}

HRESULT CAdvCIHDR::SetConfig(const UINT32 config[4])
{
    if (config == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    memcpy(m_config, config, sizeof(m_config));
    m_mode = config[0];
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

bool CAdvCIHDR::IsEnabled() const
{
    EnterCriticalSection(&m_lock);
    const bool enabled = (m_state & 1) != 0;
    LeaveCriticalSection(&m_lock);
    return enabled;
}

bool CAdvCIHDR::IsCapturing() const
{
    EnterCriticalSection(&m_lock);
    const bool capturing = m_capturing != 0;
    LeaveCriticalSection(&m_lock);
    return capturing;
}

bool CAdvCIHDR::IsCaptureStarted() const
{
    EnterCriticalSection(&m_lock);
    const bool started = m_captureStarted != 0;
    LeaveCriticalSection(&m_lock);
    return started;
}

void CAdvCIHDR::SetHdrApplies(UINT32 word)
{
    EnterCriticalSection(&m_lock);
    m_applies = word;
    LeaveCriticalSection(&m_lock);
}

HRESULT CAdvCIHDR::StartCapture()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if ((m_state & 1) == 0)
        hr = E_FAIL;
    else if (m_cp != nullptr && m_busy == 0)
        m_busy = 1;
    LeaveCriticalSection(&m_lock);
    return hr;
}

void CAdvCIHDR::EndCapture()
{
    EnterCriticalSection(&m_lock);
    m_busy = 0;
    LeaveCriticalSection(&m_lock);
}

UINT32 CAdvCIHDR::GetBusy() const
{
    EnterCriticalSection(&m_lock);
    const UINT32 busy = m_busy;
    LeaveCriticalSection(&m_lock);
    return busy;
}

UINT32 CAdvCIHDR::GetMode() const
{
    EnterCriticalSection(&m_lock);
    const UINT32 mode = m_mode;
    LeaveCriticalSection(&m_lock);
    return mode;
}

CAdvCIULL::CAdvCIULL(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller)
    : m_control(control), m_cp(cp), m_controller(controller)
{
}

void CAdvCIDvs::PushStatistics(const BYTE *record, UINT32 size, UINT32 frameNumber, UINT64 timestamp)
{
    if (record == nullptr || size != kDvsStatisticsSize)
        return;
    m_index = (m_index + 1) % kDvsStatisticsSlots;
    Slot &slot = m_slots[m_index];
    memcpy(slot.record, record, size);
    slot.size = size;
    slot.frameNumber = frameNumber;
    slot.timestamp = timestamp;
}

namespace
{
CHIDSensorService *CreateHid(UINT32 interval)
{
    CHIDSensorService *service = new (std::nothrow) CHIDSensorService();
    if (service != nullptr)
        service->sampleInterval = interval;
    return service;
}
void DestroyHid(CHIDSensorService *service)
{
    service->Stop();
    delete service;
}
CAdvCICP *CreateCP(IKsControl *control)
{
    return new (std::nothrow) CAdvCICP(control);
}
void DestroyCP(CAdvCICP *cp)
{
    delete cp;
}
CAdvCIHDR *CreateHDR(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller)
{
    return new (std::nothrow) CAdvCIHDR(control, cp, controller);
}
void DestroyHDR(CAdvCIHDR *hdr)
{
    delete hdr;
}
UINT32 HdrBusy(CAdvCIHDR *hdr)
{
    return hdr->GetBusy();
}
CAdvCIULL *CreateULL(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller)
{
    return new (std::nothrow) CAdvCIULL(control, cp, controller);
}
void DestroyULL(CAdvCIULL *ull)
{
    delete ull;
}
UINT32 UllCaptureWord(CAdvCIULL *ull)
{
    return ull->GetCaptureWord();
}
bool HdrCaptureStarted(CAdvCIHDR *hdr)
{
    return hdr->IsCaptureStarted();
}
void DvsPush(CAdvCIDvs *dvs, const BYTE *record, UINT32 size, UINT32 frameNumber, UINT64 timestamp)
{
    dvs->PushStatistics(record, size, frameNumber, timestamp);
}

bool HdrEnabled(const CAdvCIHDR *hdr)
{
    return hdr->IsEnabled();
}
bool HdrCaptureStarted(const CAdvCIHDR *hdr)
{
    return hdr->IsCaptureStarted();
}
HRESULT HdrStartCapture(CAdvCIHDR *hdr)
{
    return hdr->StartCapture();
}
void HdrEndCapture(CAdvCIHDR *hdr)
{
    hdr->EndCapture();
}
void UllEndCapture(CAdvCIULL *ull)
{
    ull->EndCapture();
}
bool UllCanStart(const CAdvCIULL *ull)
{
    return ull->CanStart();
}
HRESULT UllArmCapture(CAdvCIULL *ull)
{
    return ull->ArmCapture();
}
HRESULT HdrSetConfig(CAdvCIHDR *hdr, const UINT32 config[4])
{
    return hdr->SetConfig(config);
}
HRESULT UllSetConfig(CAdvCIULL *ull, UINT32 mode, const void *tuning)
{
    return ull->SetModeFlags(mode, tuning);
}
HRESULT CreateHidSensor(CHIDSensorService *service, UINT32 index)
{
    if (service->GetPresence(index) != 0)
        return S_OK;
    return service->CreateHIDSensor(index);
}
const AdvCIControlRequestOps kControlRequestOps = {HdrSetConfig, UllSetConfig, CreateHidSensor};

const AdvCIHdrQueries kHdrQueries = {HdrEnabled,    HdrCaptureStarted, HdrStartCapture, HdrEndCapture,
                                     UllEndCapture, UllCanStart,       UllArmCapture};

// The IR companion's entries.
HRESULT InitializeIR(CAdvCI3AIR *ir, IKsControl *control, const void *persistentData, const CAdvCISensorInfo *info)
{
    return ir->Initialize(control, persistentData, info);
}
HRESULT InitializeIRCallback(CAdvCI3AIR *ir, UINT32 queue, UINT32 priority)
{
    return ir->InitializeMFAsyncCallback(queue, priority);
}
void SetIRWord(CAdvCI3AIR *ir, UINT32 word, UINT32 value)
{
    if (word == IR_WORD_LINEAR_CAPTURE)
        ir->SetLinearCapture(value);
    else if (word == IR_WORD_FACE_PRIORITY_MODE)
        ir->SetFacePriorityMode(value);
    else if (word == IR_WORD_RGBIR_AE_SOLUTION)
        ir->SetRgbIrAeSolution(value);
    else if (word == IR_WORD_FIXED_FRAME_RATE)
        ir->SetFixedFrameRate(value);
}
void SyncIRAeInput(CAdvCI3AIR *ir, const ka_ulo_ae_input *input)
{
    ir->SyncAeInput(input);
}
HRESULT StartIRStream(CAdvCI3AIR *ir, const BYTE *params, UINT32 size)
{
    return ir->Configure(params, size);
}
void StopIRStream(CAdvCI3AIR *ir)
{
    ir->Stop();
}

const AdvCIFeatureTable kFeatures = {CreateHid,       DestroyHid,       CreateCP,          DestroyCP,
                                     CreateHDR,       DestroyHDR,       HdrBusy,           CreateULL,
                                     DestroyULL,      UllCaptureWord,   HdrCaptureStarted, CreateAdvCI3AIR,
                                     DestroyAdvCI3AIR, InitializeIR,    InitializeIRCallback, SetIRWord,
                                     SyncIRAeInput,   StartIRStream,    StopIRStream};
} // namespace

void RegisterAdvCIFeatures()
{
    RegisterAdvCIBaseObjects();
    SetAdvCIFeatureTable(&kFeatures);
    SetDvsPushStatistics(DvsPush);
    SetAdvCIHdrQueries(&kHdrQueries);
    SetAdvCIControlRequestOps(&kControlRequestOps);
    RegisterAdvCIExtControlOps();
}

#include "features/AdvCIFeatures.h"
#include "features/AdvCILTMAlgo.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "features/AdvCI3AIR.h"
#include "features/AdvCIExtControl.h"

#include <platform/sysinfo.h>

#include <cstring>
#include <new>

CHIDSensorService::CHIDSensorService()
{
    InitializeCriticalSection(&m_lock);
}

CHIDSensorService::~CHIDSensorService()
{
    DeleteCriticalSection(&m_lock);
}

HRESULT CHIDSensorService::CreateHIDSensor(UINT32 index)
{
    if (index >= kSensorCount)
        return E_INVALIDARG;
    if (GetPresence(index) != 0)
        return S_OK;
    DmftTrace(DMFT_TRACE_INFO, "CHIDSensorService::CreateHIDSensor: no motion sensor %u on this system", index);
    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

void CHIDSensorService::Stop()
{
    EnterCriticalSection(&m_lock);
    for (UINT32 i = 0; i < kSensorCount; ++i)
        m_presence[i] = m_running[i] = 0;
    LeaveCriticalSection(&m_lock);
}

UINT32 CHIDSensorService::GetSensorCount() const
{
    EnterCriticalSection(&m_lock);
    const UINT32 count = (m_presence[0] != 0) + (m_presence[1] != 0) + (m_presence[2] != 0);
    LeaveCriticalSection(&m_lock);
    return count;
}

HRESULT CHIDSensorService::FeedReadings(UINT32 index, const MotionSensorReading *readings, UINT32 count)
{
    const UINT32 ring = RingSize(index);
    if (ring == 0 || (readings == nullptr && count != 0))
        return E_INVALIDARG;
    EnterCriticalSection(&m_lock);
    MotionSensorReading *slots = index == kGyro ? m_gyro : m_accelerometer;
    for (UINT32 i = 0; i < count; ++i)
    {
        slots[m_next[index]] = readings[i];
        m_next[index] = (m_next[index] + 1) % ring;
    }
    m_presence[index] = 1;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CHIDSensorService::FeedDeviceMotion(BYTE value)
{
    EnterCriticalSection(&m_lock);
    m_deviceMotion = value;
    m_presence[kDeviceMotion] = 1;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

UINT32 CHIDSensorService::GetReadings(UINT32 index, MotionSensorReading *out, UINT32 capacity) const
{
    const UINT32 ring = RingSize(index);
    if (ring == 0 || out == nullptr)
        return 0;
    EnterCriticalSection(&m_lock);
    UINT32 answered = 0;
    if (m_presence[index] != 0)
    {
        const MotionSensorReading *slots = index == kGyro ? m_gyro : m_accelerometer;
        for (UINT32 i = 0; i < ring && i < capacity; ++i)
            out[i] = slots[i];
        answered = ring;
    }
    LeaveCriticalSection(&m_lock);
    return answered;
}

HRESULT CHIDSensorService::GetDeviceMotion(BYTE *value) const
{
    if (value == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    const bool present = m_presence[kDeviceMotion] != 0;
    if (present)
        *value = m_deviceMotion;
    LeaveCriticalSection(&m_lock);
    return present ? S_OK : E_FAIL;
}

HRESULT CHIDSensorService::WaitForSensor(UINT32 index, UINT32 timeoutMs) const
{
    if (index >= kSensorCount)
        return E_INVALIDARG;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;)
    {
        if (GetPresence(index) != 0)
            return S_OK;
        if (GetTickCount64() >= deadline)
            return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        Sleep(5);
    }
}

void CHIDSensorService::SetRunning(UINT32 index, bool run)
{
    if (index >= kSensorCount)
        return;
    EnterCriticalSection(&m_lock);
    m_running[index] = run ? 1 : 0;
    LeaveCriticalSection(&m_lock);
}

bool CHIDSensorService::IsRunning(UINT32 index) const
{
    if (index >= kSensorCount)
        return false;
    EnterCriticalSection(&m_lock);
    const bool running = m_running[index] != 0;
    LeaveCriticalSection(&m_lock);
    return running;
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
    return hdr->IsRunning() ? 1 : 0;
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
    return hdr->IsRunning();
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
    return hdr->IsRunning();
}
HRESULT HdrStartCapture(CAdvCIHDR *hdr)
{
    return hdr->StartCapture();
}
void HdrEndCapture(CAdvCIHDR *hdr)
{
    hdr->StopCapture();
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
void HdrGetFrameRequest(CAdvCIHDR *hdr, UINT32 *take)
{
    hdr->GetFrameRequest(take);
}
HRESULT HdrAddFrame(CAdvCIHDR *hdr, IMFSample *in, IMFSample **out, void *cache, const void *toneCurve)
{
    return hdr->AddFrame(in, out, cache, toneCurve);
}
HRESULT UllAddFrame(CAdvCIULL *ull, IMFSample *in, IMFSample **out, void *cache, const BYTE *exposure)
{
    return ull->AddFrame(in, out, cache, exposure);
}
HRESULT HdrSetMediaType(CAdvCIHDR *hdr, REFGUID category, IMFMediaType *type)
{
    return hdr->SetMediaType(category, type);
}
HRESULT UllSetMediaType(CAdvCIULL *ull, REFGUID category, IMFMediaType *type)
{
    return ull->SetMediaType(category, type);
}
HRESULT HdrSetConfig(CAdvCIHDR *hdr, const UINT32 config[4])
{
    return hdr->SetConfig(config);
}
// The driver's low-light configuration word; the mode flags stay the controller's (0 here).
HRESULT UllSetConfig(CAdvCIULL *ull, UINT32 mode, const void *tuning)
{
    const UINT32 config[4] = {mode, 0, 0, 0};
    return ull->SetConfig(config, tuning);
}
HRESULT CreateHidSensor(CHIDSensorService *service, UINT32 index)
{
    if (service->GetPresence(index) != 0)
        return S_OK;
    return service->CreateHIDSensor(index);
}
UINT32 MotionSensorCount(const CHIDSensorService *service)
{
    return service->GetSensorCount();
}
bool MotionHasSensor(const CHIDSensorService *service, UINT32 index)
{
    return service->GetPresence(index) != 0;
}
void MotionRunSensor(CHIDSensorService *service, UINT32 index, bool run)
{
    service->SetRunning(index, run);
}
UINT32 MotionGetReadings(CHIDSensorService *service, UINT32 index, MotionSensorReading *out, UINT32 capacity)
{
    return service->GetReadings(index, out, capacity);
}
HRESULT MotionGetDeviceMotion(CHIDSensorService *service, BYTE *value)
{
    return service->GetDeviceMotion(value);
}
HRESULT MotionWaitForSensor(CHIDSensorService *service, UINT32 index, UINT32 timeoutMs)
{
    return service->WaitForSensor(index, timeoutMs);
}
const AdvCIMotionSensorOps kMotionSensorOps = {MotionSensorCount, MotionHasSensor,       MotionRunSensor,
                                               MotionGetReadings, MotionGetDeviceMotion, MotionWaitForSensor};

void DvsSetFrameRate(CAdvCIDvs *dvs, UINT32 rate)
{
    dvs->SetFrameRate(rate);
}
void DvsSetMotionMode(CAdvCIDvs *dvs, UINT32 mode)
{
    dvs->SetMotionMode(mode);
}
HRESULT DvsConfigure(CAdvCIDvs *dvs, DvsConfiguration configuration)
{
    return dvs->Configure(configuration);
}
void DvsSetRunValue(CAdvCIDvs *dvs, UINT32 value)
{
    dvs->SetRunValue(value);
}
void DvsRun(CAdvCIDvs *dvs, UINT32 mode, const void *ispContext, const void *, const void *,
            const DvsMotionBlock *motion, UINT64 startTime, UINT64 endTime)
{
    dvs->Run(mode, static_cast<ka_isp_vyr_context *>(const_cast<void *>(ispContext)), motion, startTime, endTime);
}
void DvsSetZoomRatio(CAdvCIDvs *dvs, float ratio)
{
    dvs->SetZoomRatio(ratio);
}
UINT32 DvsSetCropRect(CAdvCIDvs *dvs, const UINT32 rect[4])
{
    return dvs->SetCropRect(rect);
}
const AdvCIDvsOps kDvsOps = {DvsSetFrameRate, DvsSetMotionMode, DvsConfigure,  DvsSetRunValue,
                             DvsRun,          DvsSetZoomRatio,  DvsSetCropRect};

const AdvCIControlRequestOps kControlRequestOps = {HdrSetConfig, UllSetConfig, CreateHidSensor};

const AdvCIHdrQueries kHdrQueries = {HdrEnabled,    HdrCaptureStarted, HdrStartCapture, HdrEndCapture,
                                     UllEndCapture, UllCanStart,       UllArmCapture,   HdrGetFrameRequest,
                                     HdrAddFrame,   UllAddFrame,       HdrSetMediaType, UllSetMediaType};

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
void SetIRRoiAsFace(CAdvCI3AIR *ir, const UINT32 roi[4], UINT8 flag)
{
    ir->SetRoiAsFace(roi, flag);
}

const AdvCIFeatureTable kFeatures = {
    CreateHid,         DestroyHid,      CreateCP,         DestroyCP,    CreateHDR,
    DestroyHDR,        HdrBusy,         CreateULL,        DestroyULL,   UllCaptureWord,
    HdrCaptureStarted, CreateAdvCI3AIR, DestroyAdvCI3AIR, InitializeIR, InitializeIRCallback,
    SetIRWord,         SyncIRAeInput,   StartIRStream,    StopIRStream, SetIRRoiAsFace};
} // namespace

void RegisterAdvCIFeatures()
{
    RegisterAdvCIBaseObjects();
    SetAdvCIFeatureTable(&kFeatures);
    SetDvsPushStatistics(DvsPush);
    SetAdvCIHdrQueries(&kHdrQueries);
    SetAdvCIControlRequestOps(&kControlRequestOps);
    SetAdvCIMotionSensorOps(&kMotionSensorOps);
    SetAdvCIDvsOps(&kDvsOps);
    RegisterAdvCIExtControlOps();
}

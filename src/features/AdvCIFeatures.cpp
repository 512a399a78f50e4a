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

namespace
{
static_assert(sizeof(MotionSensorReading) == sizeof(SensorReadingEntry));
static_assert(kGyroRingReadings == CSensorHistory<100>::kEntries && kAccelerometerRingReadings == 3);

CHIDSensorService *CreateHid(UINT32 interval)
{
    CHIDSensorService *service = new (std::nothrow) CHIDSensorService();
    if (service != nullptr)
        service->SetReportInterval(interval);
    return service;
}
void DestroyHid(CHIDSensorService *service)
{
    service->DestroyAll();
    delete service;
}
// The service's kinds get their serial queues over the queue the controller is given for its own work.
HRESULT SetHidWorkQueue(CHIDSensorService *service, UINT32 queue)
{
    return service->SetWorkQueue(queue);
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
    return hdr->IsCapturing() ? 1 : 0;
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
    return hdr->IsCapturing();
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
    return hdr->IsCapturing();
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
void HdrSetState(CAdvCIHDR *hdr, UINT32 state)
{
    hdr->SetState(state);
}
HRESULT HdrSetCaptureMode(CAdvCIHDR *hdr, UINT32 on, const void *threshold)
{
    return hdr->SetCaptureMode(on, threshold);
}
bool UllIsActive(const CAdvCIULL *ull)
{
    return ull->IsActive();
}
HRESULT UllSetModeFlags(CAdvCIULL *ull, UINT32 flags, const void *tuning)
{
    return ull->SetModeFlags(flags, tuning);
}
HRESULT UllStartCapture(CAdvCIULL *ull, UINT32 on, const void *threshold)
{
    return ull->StartCapture(on, threshold);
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
    if (index >= CHIDSensorService::kSensorKinds)
        return E_INVALIDARG;
    if (!service->IsCreated(index))
        service->CreateHIDSensor(index);
    return S_OK;
}
UINT32 MotionSensorCount(const CHIDSensorService *service)
{
    UINT32 count = 0;
    for (UINT32 kind = 0; kind < CHIDSensorService::kSensorKinds; ++kind)
        count += service->HasSensor(kind) ? 1 : 0;
    return count;
}
bool MotionHasSensor(const CHIDSensorService *service, UINT32 index)
{
    return service->HasSensor(index);
}
void MotionRunSensor(CHIDSensorService *service, UINT32 index, bool run)
{
    CSensor *sensor = service->HasSensor(index) ? service->GetSensor(index) : nullptr;
    if (sensor == nullptr)
        return;
    const HRESULT hr = run ? sensor->StartReporting() : sensor->StopReporting();
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CHIDSensorService: sensor %u %s 0x%08x", index, run ? "start" : "stop",
                  static_cast<unsigned>(hr));
}
// The copy never passes the caller's capacity; the answer is the count of whole readings copied.
UINT32 MotionGetReadings(CHIDSensorService *service, UINT32 index, MotionSensorReading *out, UINT32 capacity)
{
    if (out == nullptr || index > kHidAccelerometerSensor || !service->HasSensor(index))
        return 0;
    const UINT32 ring = index == kHidGyroSensor ? kGyroRingReadings : kAccelerometerRingReadings;
    const UINT32 wanted = capacity < ring ? capacity : ring;
    const UINT32 bytes = service->GetSensor(index)->GetReadings(out, wanted * sizeof(MotionSensorReading));
    return bytes / sizeof(MotionSensorReading);
}
HRESULT MotionGetDeviceMotion(CHIDSensorService *service, BYTE *value)
{
    if (value == nullptr)
        return E_POINTER;
    if (!service->HasSensor(kHidDeviceMotionSensor))
        return E_FAIL;
    return service->GetSensor(kHidDeviceMotionSensor)->GetReadings(value, 1) == 1 ? S_OK : E_FAIL;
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
void DvsSetStabilisationEnabled(CAdvCIDvs *dvs, UINT32 enabled)
{
    dvs->SetStabilisationEnabled(enabled);
}
const AdvCIDvsOps kDvsOps = {DvsSetFrameRate, DvsSetMotionMode, DvsConfigure,   DvsSetRunValue,
                             DvsRun,          DvsSetZoomRatio,  DvsSetCropRect, DvsSetStabilisationEnabled};

const AdvCIControlRequestOps kControlRequestOps = {HdrSetConfig, UllSetConfig, CreateHidSensor};

const AdvCIHdrQueries kHdrQueries = {
    HdrEnabled,    HdrCaptureStarted,  HdrStartCapture, HdrEndCapture,   UllEndCapture,   UllCanStart,
    UllArmCapture, HdrGetFrameRequest, HdrAddFrame,     UllAddFrame,     HdrSetMediaType, UllSetMediaType,
    HdrSetState,   HdrSetCaptureMode,  UllIsActive,     UllSetModeFlags, UllStartCapture};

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
void SetIRStreamKind(CAdvCI3AIR *ir, UINT32 index, UINT32 kind)
{
    ir->SetStreamKind(index, kind);
}
void UpdateIRFrameFormat(CAdvCI3AIR *ir)
{
    ir->UpdateFrameFormat();
}
void SetIRRoiAsFace(CAdvCI3AIR *ir, const UINT32 roi[4], UINT8 flag)
{
    ir->SetRoiAsFace(roi, flag);
}

void ApplyIRCaptureSettings(CAdvCI3AIR *ir, const BYTE *configuration, REFGUID category, IMFMediaType *mediaType,
                            UINT32 streamIndex, BYTE second, BYTE primary)
{
    ir->ApplyCaptureSettings(configuration, category, 0, mediaType, streamIndex, second, primary);
}

const AdvCIFeatureTable kFeatures = {CreateHid,        DestroyHid,          CreateCP,
                                     DestroyCP,        CreateHDR,           DestroyHDR,
                                     HdrBusy,          CreateULL,           DestroyULL,
                                     UllCaptureWord,   HdrCaptureStarted,   CreateAdvCI3AIR,
                                     DestroyAdvCI3AIR, InitializeIR,        InitializeIRCallback,
                                     SetIRWord,        SyncIRAeInput,       StartIRStream,
                                     StopIRStream,     SetHidWorkQueue,     SetIRRoiAsFace,
                                     SetIRStreamKind,  UpdateIRFrameFormat, ApplyIRCaptureSettings};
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

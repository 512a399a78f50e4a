// The controller's time-outs and completion reports (timers 0 and 2, the update notification), the
// focus-before-capture sequencer with its assist light, and the start-up configuration the sensor driver gets
// from the tuning file's camera record.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/CpfStore.h"
#include "ulo/ka_ulo_results.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace
{
constexpr UINT32 kFocusTimeoutMs = 3500;
constexpr UINT32 kLongFocusTimeoutMs = 20000;
constexpr UINT32 kNotificationCallback = 2;
constexpr UINT32 kManualExposureFocusLimit = 4500000; // 0.45 s in 100 ns
constexpr UINT32 kAssistTorchPower = 50;
constexpr UINT32 kAssistRetries = 2;
constexpr UINT32 kRestarts = 5;
constexpr ULONG kSensorDriverConfigId = 11;
constexpr UINT32 kSensorDriverConfigSize = 64;
constexpr DWORD kSettingForce3ADropRate = 63;
// {8283AED5-D685-440D-BB2F-B425C7B2D1CC}: the notification's control record.
DEFINE_GUID(kSetNotification, 0x8283AED5, 0xD685, 0x440D, 0xBB, 0x2F, 0xB4, 0x25, 0xC7, 0xB2, 0xD1, 0xCC);
DEFINE_GUID(kSetExtendedControlRecord, 0x1CB79112, 0xC0D2, 0x4213, 0x9C, 0xA6, 0xCD, 0x4F, 0xDB, 0x92, 0x79, 0x72);
// {8F496EB9-4610-4A28-B5DB-161DA1D2C370}: the face-detection control; its block starts at byte 36.
DEFINE_GUID(kSetFaceDetectionRecord, 0x8F496EB9, 0x4610, 0x4A28, 0xB5, 0xDB, 0x16, 0x1D, 0xA1, 0xD2, 0xC3, 0x70);
constexpr size_t kFaceBlockAt = 36;
constexpr UINT32 kFaceLimit = 31;
// Modules with their own lens range.
DEFINE_GUID(kModuleFocusWide, 0x63458266, 0x2ED6, 0x49DB, 0x81, 0x2F, 0xCE, 0xE7, 0xB2, 0xF7, 0xFC, 0x49);
DEFINE_GUID(kModuleFocus200, 0x7C9BBCEA, 0x909C, 0x47B3, 0x8C, 0xF9, 0x2A, 0xA8, 0x23, 0x7E, 0x1D, 0x4B);
DEFINE_GUID(kModuleFocus450, 0x213A57B6, 0xAACF, 0x4210, 0x98, 0x00, 0xCD, 0x4C, 0x54, 0xDA, 0xE6, 0x76);

void PutU32At(BYTE *p, UINT32 v)
{
    std::memcpy(p, &v, sizeof(v));
}

UINT32 U32From(const BYTE *p)
{
    UINT32 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Timers and the notification.

void CAdvCI3A::OnTimer0()
{
    ScopedCriticalSection lock(&m_mainLock);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnTimer0: focus sequence timed out");
    FinishTriggerSequence();
    // A sequence that timed out gives the AF request back as it was before the sequence began.
    m_afRequest = m_savedAfRequest;
    m_still.focusAssist = 0;
    m_regionFocusDone = 1;
    SendUpdateNotification(1);
}

void CAdvCI3A::OnTimer2()
{
    ScopedCriticalSection lock(&m_mainLock);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnTimer2: region %u", m_cameraControls.regionActive);
    if (m_cameraControls.regionActive == 0)
        return;
    m_cameraControls.regionActive = 0;
    if (m_aeRegionLock != 0 && m_settlePending != 0)
        SetAeLock(1);
    m_settleRequested = 0;
    SendUpdateNotification(8);
}

void CAdvCI3A::SendUpdateNotification(UINT32 flags)
{
    BYTE block[kNotificationBytes] = {};
    PutU32At(block + 16, m_completionCct != 0 ? m_completionCct : m_colourTemperatureNow);
    PutU32At(block + 24, flags);
    SendUpdateNotificationBlock(block);
}

void CAdvCI3A::ReportCompletions()
{
    const UINT32 mask = m_completionMask;
    if (mask == 0)
        return;
    if (m_timerCallback != nullptr && (mask & 2) != 0)
        m_timerCallback->CancelTimer1();
    if (m_timerCallback != nullptr && (mask & 8) != 0)
        m_timerCallback->CancelTimer2();
    SendUpdateNotification(mask);
}

void CAdvCI3A::SendUpdateNotificationBlock(const BYTE *block)
{
    if (block == nullptr)
        return;
    const UINT32 mask = U32From(block + 24);
    ExtendedControlBlock &exposure = ControlBlock(EXT_CONTROL_EXPOSURE);
    ExtendedControlBlock &focus = ControlBlock(EXT_CONTROL_FOCUS);
    ExtendedControlBlock &white = ControlBlock(EXT_CONTROL_WHITE_BALANCE);
    if ((mask & 8) != 0)
    {
        // The last region request's focus-lock and exposure-lock words.
        const UINT32 *last = m_cameraControls.lastRegion;
        const bool aeLock = last[5] != 0;
        exposure.flags = aeLock ? 5 : 1;
        m_lockWords[0] = aeLock ? 1 : 0;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendUpdateNotification: region done, exposure lock %u", m_lockWords[0]);
        // A focus control was received once its block holds flags.
        if (focus.flags != 0)
        {
            if (last[4] != 0)
            {
                focus.flags |= 4;
                m_lockWords[1] = 1;
            }
            else
                m_lockWords[1] = 0;
        }
    }
    else
    {
        if ((mask & 1) != 0 && (focus.flags & 0x204) != 0)
            m_lockWords[1] = 1;
        if ((mask & 2) != 0 && (exposure.flags & 4) != 0)
            m_lockWords[0] = 1;
        if ((mask & 4) != 0 && (white.flags & 4) != 0)
            m_lockWords[2] = 1;
    }
    if ((mask & 16) != 0)
        white.value[0] = U32From(block + 16);
    FireClassCallback(kNotificationCallback, const_cast<BYTE *>(block));
    BYTE record[kControlRecordBytes] = {};
    std::memcpy(record, &kSetNotification, sizeof(GUID));
    PutU32At(record + 16, 0);
    PutU32At(record + 20, 2);
    std::memcpy(record + 24, block, kNotificationBytes);
    const HRESULT hr = SendControlRecord(record);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendUpdateNotification: mask 0x%x 0x%08x", mask, static_cast<unsigned>(hr));
}

// ---------------------------------------------------------------------------------------------------------------
// The focus-before-capture sequencer.

bool CAdvCI3A::IsTriggerSequencerIdle() const
{
    return m_sequencer.active.load() == 0;
}

void CAdvCI3A::FinishTriggerSequence()
{
    FocusSequencer &s = m_sequencer;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::FinishTriggerSequence: active %u", s.active.load());
    if (s.active.load() != 0)
    {
        EndTriggerSequence(&s);
        if (s.captureWaiting != 0)
        {
            s.captureWaiting = 0;
            m_captureCommand = 1;
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::FinishTriggerSequence: waiting capture goes on");
        }
        else if (s.regionFocus != 0)
        {
            s.regionFocus = 0;
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::FinishTriggerSequence: region focus dropped");
        }
    }
    m_afEnable = m_focusAvailableCopy;
}

bool CAdvCI3A::IsFocusNeeded(const FocusSequencer *sequencer) const
{
    if (m_cameraControls.longFocus != 0)
        return true;
    const UINT32 mode = m_captureMode;
    if (mode == 0 || mode == 2 || mode == 3 || m_scheduledExposureMode != 0)
    {
        const UINT32 af = m_afMode;
        if (af == 0 || af == 3 || af == 5 || (af == 1 && m_cameraControls.focusPriority == 1))
            return true;
        return sequencer != nullptr && sequencer->assist != 0;
    }
    return false;
}

UINT32 CAdvCI3A::StartFocusBeforeCapture(FocusSequencer *s)
{
    if (s == nullptr)
        return 0;
    const UINT64 flashFlags = m_cameraControls.flashFlags;
    s->assist = m_still.assistCapability != 0 && (flashFlags & 0x180) != 0 ? 1 : 0;
    const bool focusLocked = m_lockWords[1] != 0 || m_cameraControls.focusLock != 0;
    if (s->enabled == 0 || focusLocked || (m_cameraControls.focusPriority != 1 && s->assist == 0) ||
        (m_still.fixedFocus != 0 && s->assist == 0))
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StartFocusBeforeCapture: no focus sequence");
        return 0;
    }
    if (s->active.load() != 0 && s->regionFocus != 0)
    {
        s->captureWaiting = 1;
        return 1;
    }
    if (IsFocusNeeded(s) && m_manualExposure100ns < kManualExposureFocusLimit)
    {
        if (m_regionValid != 0 || IsHdrCaptureStarted())
            return 0;
        s->longFocusCountdown = kRestarts;
        s->restartCountdown = kRestarts;
        s->captureWaiting = 1;
        return BeginTriggerSequence(s);
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StartFocusBeforeCapture: focus not needed (exposure %u)",
              m_manualExposure100ns);
    return 0;
}

UINT32 CAdvCI3A::StartRegionFocus(FocusSequencer *s)
{
    if (s == nullptr || s->enabled == 0 || m_lockWords[1] != 0 || m_cameraControls.focusLock != 0)
        return 1;
    if (s->active.load() != 0 && s->regionFocus != 0)
        EndTriggerSequence(s);
    BeginTriggerSequence(s);
    s->regionFocus = 1;
    MaybeAssistLight(&m_assistLight);
    return 1;
}

UINT32 CAdvCI3A::StartPendingFocus(FocusSequencer *s)
{
    if (s == nullptr || s->enabled == 0 || m_lockWords[1] != 0 || m_cameraControls.focusLock != 0)
        return 0;
    if (s->active.load() != 0 && s->regionFocus != 0)
    {
        s->regionFocus = 0;
        return 1;
    }
    if (m_capturePending != 0)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StartPendingFocus: capture pending");
        return 0;
    }
    if (IsFocusNeeded(s) && m_regionValid == 0)
    {
        s->restartCountdown = kRestarts;
        return BeginTriggerSequence(s);
    }
    return 0;
}

UINT32 CAdvCI3A::BeginTriggerSequence(FocusSequencer *s)
{
    s->active.exchange(1);
    if (m_cameraControls.regionActive == 0 && m_timerCallback != nullptr)
        m_timerCallback->ArmTimer0(m_cameraControls.longFocus != 0 ? kLongFocusTimeoutMs : kFocusTimeoutMs);
    m_savedAfRequest = m_afRequest;
    m_afRequest = 1;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::BeginTriggerSequence");
    return 1;
}

UINT32 CAdvCI3A::EndTriggerSequence(FocusSequencer *s)
{
    m_afFrameUse = s->savedAfFrameUse;
    SetAssistLight(&m_assistLight, 0);
    m_assistLight.lightOn = 0;
    s->started = 0;
    m_still.runRequest = 1;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::EndTriggerSequence");
    s->active.exchange(0);
    return 1;
}

bool CAdvCI3A::IsExposureStable(StabilityRecord *record)
{
    if (record == nullptr)
        return false;
    if (m_aeLocked != 0 || record->enable == 0)
    {
        m_still.stabilityWait = 0;
        return true;
    }
    if (record->counter < 2)
    {
        ++record->counter;
        m_still.stabilityWait = 1;
        return false;
    }
    const INT32 index = static_cast<INT32>(m_historyIndex);
    const ExposureHistoryEntry *now = GetExposureHistoryEntry(index);
    if (now->result.exposures != nullptr && now->result.num_exposures != 0 && now->result.exposures[0].converged != 0)
    {
        record->counter = 0;
        m_still.stabilityWait = 0;
        return true;
    }
    const INT32 depth = static_cast<INT32>(std::max<UINT32>(GetSensorPipelineDepth(), 1));
    const ExposureHistoryEntry *a = GetExposureHistoryEntry((index + 3) % depth);
    const ExposureHistoryEntry *b = GetExposureHistoryEntry((index + 2) % depth);
    const UINT32 total = now->params[0].total_target_exposure;
    return total == a->params[0].total_target_exposure && total == b->params[0].total_target_exposure;
}

void CAdvCI3A::MaybeAssistLight(AssistLight *light)
{
    if (light == nullptr)
        return;
    const UINT64 flashFlags = m_cameraControls.flashFlags;
    const bool wanted = (flashFlags & 0x80) != 0 || ((flashFlags & 0x100) != 0 && m_still.assistCapability != 0);
    if (!wanted)
        return;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::MaybeAssistLight: wanted");
    if (m_torchState == 2 && SUCCEEDED(SetAssistLight(light, 1)))
        light->lightOn = 1;
}

HRESULT CAdvCI3A::SetAssistLight(AssistLight *light, UINT32 on)
{
    if (light == nullptr || light->owner == nullptr || (m_flashCapabilityWord & 2) == 0)
        return E_FAIL;
    const UINT32 wanted = on != 0 ? 1 : 0;
    if (m_still.assistLightUsed == wanted)
        return S_OK;
    if (wanted != 0)
    {
        m_torchPower[1] = m_torchPower[0];
        SetTorchPower(kAssistTorchPower);
    }
    UINT32 value[2] = {m_flashCapabilityWord, wanted != 0 ? 2u : 0u};
    const HRESULT hr = SetDriverProperty(KSPROPSETID_OrvexFlash, 0, value, sizeof(value), false);
    if (FAILED(hr))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SetAssistLight: 0x%08x", static_cast<unsigned>(hr));
    if (wanted == 0)
        SetTorchPower(m_torchPower[1]);
    m_still.assistLightUsed = wanted;
    return S_OK;
}

void CAdvCI3A::StepTriggerSequencer(FocusSequencer *s)
{
    if (s == nullptr || s->active.load() == 0)
        return;
    if (s->started == 0)
    {
        if (IsExposureStable(&m_stability))
        {
            s->savedAfFrameUse = m_afFrameUse;
            m_afFrameUse = 1;
            s->started = 1;
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepTriggerSequencer: exposure stable, focus starts");
        }
        return;
    }
    const UINT32 state = CurrentAfState();
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::StepTriggerSequencer: AF state %u", state);
    if (state < 3 || state == 5)
    {
        if (s->captureWaiting != 0 || s->regionFocus != 0)
            MaybeAssistLight(&m_assistLight);
        return;
    }
    if (m_timerCallback != nullptr)
        m_timerCallback->CancelTimer0();
    if (m_cameraControls.focusLockOnSettle != 0)
        m_lockWords[1] = 1;
    m_afRequest = 0;
    m_still.runRequest = 1;
    if (m_aeLocked == 0 && m_assistLight.lightOn != 0)
    {
        SetAssistLight(&m_assistLight, 0);
        if (m_assistLight.retryCount < kAssistRetries)
        {
            ++m_assistLight.retryCount;
            m_still.assistRetry = 1;
            return;
        }
        m_assistLight.retryCount = 0;
        m_still.assistRetry = 0;
        m_assistLight.lightOn = 0;
    }
    else
        m_still.assistRetry = 0;
    EndTriggerSequence(s);
    m_afRequest = 1;
    if (m_still.focusAssist != 0 || state == 4)
    {
        m_still.focusAssist = 0;
        m_completionMask |= 1;
    }
    if (m_cameraControls.longFocus != 0)
    {
        if (s->restartCountdown != 0)
        {
            if (state == 4)
            {
                BeginTriggerSequence(s);
                --s->restartCountdown;
                DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepTriggerSequencer: focus again, %u left", s->restartCountdown);
                return;
            }
            s->restartCountdown = 0;
        }
        const UINT32 left = s->longFocusCountdown;
        if (left != 0)
            --s->longFocusCountdown;
        if (left != 1)
        {
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepTriggerSequencer: long focus, %u frames", s->longFocusCountdown);
            return;
        }
    }
    if (s->captureWaiting != 0)
    {
        s->captureWaiting = 0;
        m_captureCommand = 1;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepTriggerSequencer: focus done, capture goes on");
        return;
    }
    if (s->regionFocus != 0)
    {
        s->regionFocus = 0;
        SetAfMode(m_focusModeBeforeRegion);
        m_regionFocusDone = 1;
        m_captureCommand = 7;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepTriggerSequencer: region focus done");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Sensor-driver configuration.

void CAdvCI3A::SetCameraRecord(const UINT32 *words, UINT32 count)
{
    if (words == nullptr || count == 0)
        m_cameraRecord.clear();
    else
        m_cameraRecord.assign(words, words + count);
}

// The tuning file's record set is the camera record: its kinds mask the flags word, then the words each kind names.
static_assert(offsetof(TuningRecordSet, node106) == 1 * 4 && offsetof(TuningRecordSet, node108) == 3 * 4 &&
                  offsetof(TuningRecordSet, node109) == 5 * 4 && offsetof(TuningRecordSet, node110) == 7 * 4 &&
                  offsetof(TuningRecordSet, node112) == 90 * 4 && offsetof(TuningRecordSet, node105) == 91 * 4 &&
                  offsetof(TuningRecordSet, node113Count) == 93 * 4 && offsetof(TuningRecordSet, node113) == 94 * 4,
              "the record set's fields are the camera record's words");

void CAdvCI3A::LoadCameraRecord()
{
    const TuningRecordSet *records = m_tuningFile != nullptr ? GetTuningFileRecords(m_tuningFile) : nullptr;
    if (records == nullptr)
    {
        m_cameraRecord.clear();
        return;
    }
    constexpr size_t kWords = offsetof(TuningRecordSet, modes) / sizeof(UINT32);
    UINT32 words[kWords] = {};
    std::memcpy(words, records, sizeof(words));
    // The node-111 count is a byte; the rest of its word is padding.
    words[offsetof(TuningRecordSet, node111Count) / 4] = records->node111Count;
    SetCameraRecord(words, static_cast<UINT32>(kWords));
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::LoadCameraRecord: flags 0x%x", words[0]);
}

UINT32 CAdvCI3A::IsoMaskForRange(UINT32 minimum, UINT32 maximum)
{
    static const UINT32 kPresets[][2] = {{100, 0x8},  {200, 0x10},  {400, 0x20},
                                         {800, 0x40}, {1600, 0x80}, {3200, 0x100}};
    UINT32 mask = 1;
    for (const auto &p : kPresets)
        if (p[0] >= minimum && p[0] <= maximum)
            mask |= p[1];
    return mask;
}

HRESULT CAdvCI3A::SendSensorDriverConfig()
{
    m_isoRange[0] = 100;
    m_isoRange[1] = 3200;
    if (m_tuningFile == nullptr || m_cameraRecord.empty())
        return S_OK;
    const std::vector<UINT32> &r = m_cameraRecord;
    auto word = [&](size_t i) { return i < r.size() ? r[i] : 0u; };
    BYTE block[kSensorDriverConfigSize] = {};
    UINT32 flags = 0;
    const UINT32 recordFlags = r[0];
    if ((recordFlags & 1) != 0 && r.size() > 2)
    {
        flags |= 1;
        PutU32At(block + 24, word(1));
        PutU32At(block + 28, word(2));
    }
    if ((recordFlags & 0x80) != 0 && r.size() > 92 && word(91) <= word(92))
    {
        flags |= 4;
        m_isoRange[0] = word(91);
        m_isoRange[1] = word(92);
    }
    PutU32At(block + 40, m_isoRange[0]);
    PutU32At(block + 44, m_isoRange[1]);
    const UINT64 mask = IsoMaskForRange(m_isoRange[0], m_isoRange[1]);
    std::memcpy(block + 48, &mask, sizeof(mask));
    const GUID &module = m_sensorInfo.moduleId;
    UINT32 lo = 100, hi = 700;
    if (IsEqualGUID(module, kModuleFocusWide))
        hi = 65000;
    else if (IsEqualGUID(module, kModuleFocus200))
        lo = 200, hi = 600;
    else if (IsEqualGUID(module, kModuleFocus450))
        lo = 450, hi = 700;
    m_focusRange[0] = lo;
    m_focusRange[1] = hi;
    PutU32At(block + 56, hi);
    PutU32At(block + 60, lo);
    flags |= 8;
    PutU32At(block, flags);
    const HRESULT hr = SetDriverProperty(KSPROPSETID_OrvexSensor, kSensorDriverConfigId, block, sizeof(block), false);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SendSensorDriverConfig: flags 0x%x 0x%08x", flags, static_cast<unsigned>(hr));
    return hr;
}

HRESULT CAdvCI3A::ApplyCmcCameraRecord()
{
    ScopedCriticalSection lock(&m_mainLock);
    if (m_tuningFile == nullptr || m_cameraRecord.empty() || m_cameraRecord[0] == 0)
        return S_OK;
    const std::vector<UINT32> &r = m_cameraRecord;
    auto word = [&](size_t i) { return i < r.size() ? r[i] : 0u; };
    const UINT32 flags = r[0];
    HRESULT result = S_OK;
    if ((flags & 4) != 0)
    {
        // The record's face-detection defaults: a control block of face limit 31 and words 3 and 4, applied as the
        // driver's face-detection control would be, its features to the extension object, the block to the driver.
        BYTE record[kControlRecordBytes] = {};
        std::memcpy(record, &kSetFaceDetectionRecord, sizeof(GUID));
        PutU32At(record + 20, 2);
        PutU32At(record + kFaceBlockAt, kFaceLimit);
        PutU32At(record + kFaceBlockAt + 4, word(3));
        PutU32At(record + kFaceBlockAt + 8, word(4));
        ApplyFaceDetectionRecord(record);
        if (const AdvCIExtControlOps *ops = ExtControlOps(); ops != nullptr && ops->addFaceFeatures != nullptr)
            ops->addFaceFeatures(m_ownerUnknown, word(3));
        const HRESULT hr = SendControlRecord(record);
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyCmcCameraRecord: face detection 0x%x 0x%x sent 0x%08x", word(3),
                  word(4), static_cast<unsigned>(hr));
    }
    if ((flags & 8) != 0)
        m_dropRate = word(6) != 0 && word(6) < word(5) ? word(5) / word(6) : 0;
    const DWORD forced = ctrl3a::ReadOr(kSettingForce3ADropRate, 0);
    if (forced != 0)
    {
        m_dropRate = forced;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyCmcCameraRecord: drop rate %u from the device setting", forced);
    }
    if ((flags & 0x10) != 0)
    {
        m_cameraControls.dvsMotionMode = word(7);
        m_cameraControls.motionActive = word(8);
    }
    if ((flags & 0x40) != 0 && m_cmcSendFailed == 0)
    {
        BYTE record[kControlRecordBytes] = {};
        std::memcpy(record, &kSetExtendedControlRecord, sizeof(GUID));
        PutU32At(record + 20, 2);
        PutU32At(record + 32, word(90) != 0 ? 1 : 0);
        const HRESULT hr = SendControlRecord(record);
        if (FAILED(hr))
        {
            m_cmcSendFailed = 1;
            result = hr;
        }
    }
    if ((flags & 0x100) != 0)
    {
        // The row count is the file's: only the rows the record holds are taken.
        const UINT32 rows = std::min<UINT32>(word(93), 5);
        for (UINT32 row = 0; row < rows && 94 + (row + 1) * 5 <= r.size(); ++row)
        {
            for (UINT32 c = 0; c < 5; ++c)
                m_cmcRows[row][c] = r[94 + row * 5 + c];
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyCmcCameraRecord: row %u", row);
        }
    }
    return result;
}

HRESULT CAdvCI3A::SetSensorDrvConfiguration()
{
    CTraceScope scope("CAdvCI3A::SetSensorDrvConfiguration");
    if (m_tuningFile != nullptr)
        SendTuningTableList13();
    return S_OK;
}

HRESULT CAdvCI3A::SendU32Property(REFGUID set, ULONG id, UINT32 value)
{
    return SetDriverProperty(set, id, &value, sizeof(value), true);
}

HRESULT CAdvCI3A::BuildTuningTableList(const TuningDriverTable *table, bool first, std::vector<BYTE> *list)
{
    if (table == nullptr || list == nullptr)
        return E_POINTER;
    const UINT32 count = first ? table->firstCount : table->secondCount;
    const TuningDriverEntry *entries = first ? table->first : table->second;
    list->clear();
    if (count == 0 || entries == nullptr)
        return S_FALSE;
    // The counts come with the table: the two groups and the separator between them never exceed the entries the
    // driver table holds.
    const UINT64 needed = static_cast<UINT64>(table->firstCount) + table->secondCount + (table->secondCount != 0);
    if (needed > table->entries)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SendTuningTableList: %u entries of a table of %u", count,
                  table->entries);
        return E_INVALIDARG;
    }
    try
    {
        list->resize(sizeof(UINT32) + static_cast<size_t>(count) * sizeof(TuningDriverEntry));
    }
    catch (const std::bad_alloc &)
    {
        return E_OUTOFMEMORY;
    }
    std::memcpy(list->data(), &count, sizeof(count));
    std::memcpy(list->data() + sizeof(count), entries, static_cast<size_t>(count) * sizeof(TuningDriverEntry));
    return S_OK;
}

void CAdvCI3A::RunExposureMeasurement()
{
    ka_ulo_ae_results *result = nullptr;
    if (RunAutoExposure(&result) != ka_err_none || result == nullptr || result->exposures == nullptr ||
        result->num_exposures == 0 || result->exposures[0].sensor_exposure == nullptr ||
        result->exposures[0].exposure == nullptr)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::RunExposureMeasurement: no exposure");
        return;
    }
    const ka_ulo_ae_sensor_params &sensor = *result->exposures[0].sensor_exposure;
    BYTE record[20] = {};
    auto put16 = [&](UINT32 at, UINT32 v) {
        const UINT16 w = static_cast<UINT16>(v);
        std::memcpy(record + at, &w, sizeof(w));
    };
    put16(0, sensor.fine_integration_time);
    put16(2, sensor.coarse_integration_time);
    put16(4, sensor.analog_gain_code);
    put16(6, sensor.digital_gain_code);
    put16(8, sensor.line_length);
    put16(10, ExposureFrameLength(sensor));
    PutU32At(record + 16, result->exposures[0].exposure->exposure_time * 10);
    const HRESULT hr = SendSensorExposure(record);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::RunExposureMeasurement: %u us 0x%08x",
              result->exposures[0].exposure->exposure_time, static_cast<unsigned>(hr));
}

float CAdvCI3A::EaseCoordinate(float target, float current, float window, UINT32 enabled)
{
    if (enabled == 0)
        return target;
    const float d = target > current ? target - current : current - target;
    if (window > 0.0f && d <= window)
    {
        const float f = d / window;
        return current + static_cast<float>(static_cast<INT64>(f * f * (target - current)));
    }
    return target;
}

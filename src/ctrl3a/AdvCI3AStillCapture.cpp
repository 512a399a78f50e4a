// Still capture on the 3A side: the trigger, the still-capture command machine the per-frame step runs (focus
// first, pre-flash, a settled exposure, the flash sequence), the still tuning choice, the photo-sequence entry,
// the manual exposure, focus, white-balance and EV controls, and the zoom.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "common/timehelpers.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/CpfStore.h"
#include "ulo/ka_ulo_results.h"

#include <platform/mf_async.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr INT32 kTriggerMode = 8;
constexpr INT32 kPhotoSequenceMode = 256;
// WaitCaptureExposure starts the capture on this frame even if the exposure has not converged.
constexpr UINT32 kExposureWaitFrames = 4;
// These are the slots passed to FireClassCallback; the zoom slot is also tested in m_callbacks
// before use.
constexpr UINT32 kStillStartCallback = 0;
constexpr UINT32 kPreFlashCallback = 1;
constexpr UINT32 kPlexaCallback = 3;
constexpr UINT32 kExternalZoomCallback = 4;
constexpr DWORD kSettingEnableExtZoom = 102;
constexpr DWORD kSettingPlexaPerfChecking = 115;
constexpr DWORD kSettingStillTnrTriggerMode = 111;
constexpr DWORD kSettingStillTnrTriggerCount = 112;
constexpr HRESULT kBadTemperature = static_cast<HRESULT>(0xC000000D);
constexpr ULONG kDriverPrivateZoomLevel = 11;

bool SensorExposureDiffers(const ka_ulo_ae_sensor_params &a, const ka_ulo_ae_sensor_params &b)
{
    // Compares the codes the sensor is programmed with, for exact equality; one differing code is
    // enough.
    return a.coarse_integration_time != b.coarse_integration_time || a.analog_gain_code != b.analog_gain_code ||
           a.digital_gain_code != b.digital_gain_code;
}

// The lock word of an exposure, focus or white-balance control: bit 2 (lock) without bit 0 (auto) keeps it, bit 2
// with bit 0 clears it, no bit 2 clears it.
UINT32 LockWordFor(UINT64 flags, UINT32 old)
{
    // The result is 0 or the old word, so this can keep or clear a lock but not set one. With old
    // 1, flags 4 give 1, flags 5 give 0 and flags 1 give 0.
    if ((flags & 4) == 0)
        return 0;
    return (flags & 1) != 0 ? 0 : old;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The trigger and the command machine.

void CAdvCI3A::TriggerStillCapture(const StillTriggerRequest *request)
{
    if (request == nullptr)
        return;
    EnterCriticalSection(&m_mainLock);
    m_triggerWords[0] = m_triggerWords[1] = 0;
    const INT32 mode = request->mode;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::TriggerStillCapture: mode %d stream %u", mode, request->stream);
    // The lambda lets each decision return early and still reach the LeaveCriticalSection below.
    // An early return after the request is stored leaves the capture pending, for
    // StepCaptureCommand to carry on frame by frame.
    [&] {
        if (mode != kTriggerMode && mode != kPhotoSequenceMode)
            return;
        m_triggerRequest = *request;
        // Must be set before the steps below, since StartStillCapture refuses an unscheduled
        // capture that is not pending.
        m_capturePending = 1;
        if (mode == kTriggerMode)
            StartMultiFrameCapture();
        const bool tuned = m_tuningFile != nullptr;
        // The focus step is started even without a tuning file, but only with one does it put off
        // the capture.
        if (mode == kTriggerMode && StartFocusBeforeCapture(&m_sequencer) != 0 && tuned)
            return;
        // Capture mode 1, or a missing tuning file, goes straight to the capture. Otherwise
        // DecidePreFlash or IsCaptureExposureReady has already set the command that later frames
        // run. An HDR capture that has started does not wait for the exposure.
        if (m_captureMode != 1 && tuned)
        {
            if (DecidePreFlash())
                return;
            if (mode == kTriggerMode && !IsCaptureExposureReady() && !IsHdrCaptureStarted())
                return;
        }
        StartStillCapture();
    }();
    LeaveCriticalSection(&m_mainLock);
}

// Each command is one state of the capture and its step picks the next: 1 decides again, 2 waits
// for the exposure, 3 runs the pre-flash, 4 the flash sequence and 5 the follow-up. Command 6 is
// handled by StepCaptureCommand before it gets here, and unknown numbers are only counted.
void CAdvCI3A::RunStillCommand(UINT32 command)
{
    ++m_stillCommandsRun;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::RunStillCommand: %u", command);
    switch (command)
    {
    case 1:
        TryStartStillCapture();
        break;
    case 2:
        WaitCaptureExposure();
        break;
    case 3:
        StepPreFlash();
        break;
    case 4:
        StepFlashCapture();
        break;
    case 5:
        StepPostCapture();
        break;
    case 7:
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::RunStillCommand: region focus done, capture starts");
        StartStillCapture();
        break;
    default:
        break;
    }
}

void CAdvCI3A::StepCaptureCommand()
{
    // An active focus sequencer goes before the stored command, which stays untouched until the
    // sequencer is done.
    if (m_sequencer.active.load() != 0)
    {
        RunUlo(0);
        StepTriggerSequencer(&m_sequencer);
        return;
    }
    const UINT32 command = m_captureCommand;
    if (command != 6)
    {
        RunStillCommand(command);
        return;
    }
    if (m_scheduledExposureMode == 0)
        return;
    // StepPostCapture loads 6 here. Calls at 6, 5 and 4 only count down, those at 3, 2 and 1 run
    // the 3A with the scheduler's exposure, and the call at 0 ends the command and resumes the
    // scheduler.
    const UINT32 c = m_stillCountdown;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepCaptureCommand: photo sequence countdown %u", c);
    if (c == 0)
    {
        m_captureCommand = 0;
        SchedulerResumeAfterFlash(CurrentStatisticsFrame());
        return;
    }
    if (c <= 3)
    {
        const ka_ulo_ae_results *holder = SchedulerAeResult();
        if (holder != nullptr)
            RecordAeResult(holder);
        // Run switch 1 and focus are off for this one run, and both are set to 1 right after it.
        m_uloRunEnabled[1] = 0;
        m_afEnable = 0;
        RunUlo(0);
        m_uloRunEnabled[1] = 1;
        m_afEnable = 1;
    }
    m_stillCountdown = c - 1;
}

void CAdvCI3A::TryStartStillCapture()
{
    // Both tests also steer the machine: a pre-flash sets command 3 and an unsettled exposure sets
    // command 2, so the next frame goes on there.
    if (DecidePreFlash())
        return;
    if (IsCaptureExposureReady())
        StartStillCapture();
    else
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::TryStartStillCapture: exposure not settled, waiting");
}

void CAdvCI3A::WaitCaptureExposure()
{
    RunUlo(0);
    ++m_exposureWaitCounter;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::WaitCaptureExposure: %u converged %u awb %u", m_exposureWaitCounter,
              IsAeConverged(), IsAwbDone());
    // IsCaptureExposureReady zeroes the counter, so calls one to three only run the 3A and the
    // fourth starts the capture. Convergence is traced but not waited for.
    if (m_exposureWaitCounter >= kExposureWaitFrames)
        StartStillCapture();
}

void CAdvCI3A::StepFlashCapture()
{
    // The sequence is driven by the exposure the statistics belong to. Exposure 0 passes once and
    // then only repeats the last AE result, exposure 2 may pass repeatedly, exposure 3 passes
    // once, and other values end the sequence by starting the capture.
    const UINT32 e = m_statsExposureCount;
    switch (e)
    {
    case 0:
        if (m_flashStepFlags[0] != 0)
        {
            RecordAeResult(&GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->result);
            return;
        }
        m_flashStepFlags[0] = 1;
        break;
    case 2:
        m_flashStepFlags[1] = 1;
        break;
    case 3:
        if (m_flashStepFlags[2] != 0)
        {
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepFlashCapture: third exposure seen again");
            return;
        }
        m_flashStepFlags[2] = 1;
        break;
    default:
        StartStillCapture();
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::StepFlashCapture: statistics of exposure %u", e);
        return;
    }
    // Statistics that do not match the current flash status do not count as a step. The last
    // exposure is recorded again so that it stays in force.
    if (m_flashNow.status != e)
    {
        RecordAeResult(&GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->result);
        return;
    }
    ++m_flashStepCounter;
    if (m_flashStepCounter == 2)
    {
        // The second matching step moves the flash to status 2 and keeps the power it already has.
        const ka_ulo_ae_flash main = {2, m_flashNow.power};
        ApplyFlashResult(&main);
        m_flashRestart = 0;
    }
    // The 3A runs only on steps 4, 8, 12 and so on; the steps between repeat the last AE result.
    if ((m_flashStepCounter & 3) == 0)
    {
        RunUlo(0);
        // Only a run that leaves the flash at status 3 starts the capture. Otherwise command 4
        // stays and the next fourth step tries again.
        if (m_flashNow.status == 3)
        {
            if (m_preFlashNeeded != 0)
                FireClassCallback(kPreFlashCallback, nullptr);
            StartStillCapture();
        }
    }
    else
        RecordAeResult(&GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->result);
}

void CAdvCI3A::StartStillCapture()
{
    // A scheduled capture does not need m_capturePending; the scheduler takes over after the
    // command is set. With the flash at status 3, the countdown of 4 lets four StepPostCapture
    // calls pass, and the fifth turns the flash off.
    if (m_scheduledExposureMode != 0)
    {
        if (m_flashNow.status == 3)
        {
            m_captureCommand = 5;
            m_stillCountdown = 4;
        }
        else
            m_captureCommand = 0;
        SchedulerStartCapture();
        return;
    }
    if (m_capturePending == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::StartStillCapture: no capture pending");
        return;
    }
    // The tuning is chosen first, so that the 3A run and the bracketing below come after the
    // choice.
    SelectStillTuning();
    if (m_captureMode == 4)
    {
        // Capture mode 4 gets a single 3A run with the preview frame use, and the skip word is set
        // right after it.
        m_aeInput.frame_use = ka_ulo_ae_frame_preview;
        RunUlo(0);
        m_skip3AOnce = 1;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StartStillCapture: capture mode 4 ran the 3A once");
    }
    if (m_cameraControls.bracketing[0] != 0)
    {
        // The first bracket goes to the sensor now; the later ones follow frame by frame.
        m_hdrRun = 1;
        PrepareEvBracketing(0);
        SendBracketExposure();
    }
    // With the flash at status 3, the capture stays pending and StepPostCapture ends it. In the
    // other cases nothing more is awaited and the pending state is cleared now.
    if (m_flashNow.status == 3 && (m_captureMode == 3 || m_captureMode == 4))
    {
        m_captureCommand = 5;
        m_afRequest = m_cameraControls.regionActive != 0 || m_still.focusAssist != 0 ? 1 : 0;
    }
    else
        ClearCapturePending();
    // Mode 3 passes on 2 and mode 4 passes on 0. The tests for modes 3 and 4 stand above this call
    // because they depend on the mode the capture began with.
    if (m_captureMode == 3 || m_captureMode == 4)
        SetCaptureModeValue(m_captureMode == 3 ? 2 : 0);
    FireClassCallback(kStillStartCallback, nullptr);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StartStillCapture: started, command %u", m_captureCommand);
}

void CAdvCI3A::SelectStillTuning()
{
    // First the request c is settled, then the condition follows from it: 4 for HDR, 1 or 2 for
    // the multi-frame path, 3 for still noise reduction and 0 for none of them.
    UINT32 c = m_stillConditionRequest;
    const bool plexaReady = m_plexaReady != 0;
    // Only requests 0, 3 and 5 are decided here; a stored 1 or 2 goes on as it was asked.
    if (c == 0 || c == 3 || c == 5)
    {
        // A check word that is already 0 stays 0. With the multi-frame word at 1, less than 1024
        // MB of free memory clears it.
        if (plexaReady && m_memoryCheck != 0)
            m_memoryCheck = (m_multiFrameWord != 1 || GetAvailableMemoryMB() >= 1024) ? 1 : 0;
        const bool multiFrameState = IsPlexaStateReady() || IsUllReady();
        // Request 2 needs all of it together: multi-frame word exactly 1, no photo sequence, AE
        // mode other than 1, and one of the two merges ready.
        c = (m_multiFrameWord == 1 && m_photoSequenceActive == 0 && m_controlState.aeMode != 1 && multiFrameState) ? 2
                                                                                                                   : 0;
    }
    // Takes the address because it may replace the request; the branches below test the value it
    // leaves.
    OverwriteStillCaptureMode(&c);
    // Chosen whole before it is stored: the transform reads it on other threads.
    UINT32 condition = 0;
    if (c == 1)
    {
        // An HDR request without a ready HDR object ends at condition 0 and does not fall back to
        // noise reduction.
        if (IsHdrReady())
            condition = 4;
    }
    else if (c == 2)
    {
        if (plexaReady)
        {
            FireClassCallback(kPlexaCallback, nullptr);
            if (m_plexaTiming != 0 && ctrl3a::ReadOr(kSettingPlexaPerfChecking, 0) != 0)
            {
                m_plexaTimeUs = static_cast<UINT64>(GetTimeSeconds() * 1000000.0);
                DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SelectStillTuning: multi-frame ISP timing at %llu us",
                          static_cast<unsigned long long>(m_plexaTimeUs));
            }
            condition = m_multiFrameWord != 1 ? 1 : 2;
        }
        else
            condition = ShouldTriggerStillTnr() ? 3 : 0;
    }
    else if (ShouldTriggerStillTnr())
        condition = GetAvailableMemoryMB() > 200 ? 3 : 0;
    m_stillCondition.store(condition, std::memory_order_relaxed);
    m_useCaseSubKey = condition;
    if (m_tuning != nullptr)
    {
        UINT32 changes = 0;
        ScopedCriticalSection lock(&m_mainLock);
        // The instance is rebuilt only when the selection worked and changed something. Conditions
        // 1, 2 and 3 then run the 3A at once, while 0 and 4 do not, because the mask removes the
        // 4.
        if (SUCCEEDED(m_tuning->SelectRecords(m_currentConfig, &changes, -1)) && changes != 0)
        {
            RequestInstanceRebuild(changes);
            if ((condition & ~4u) != 0)
                RunUlo(0);
        }
    }
    // The hold follows the request first and the condition second. Condition 0 with a request
    // other than 1 matches no branch and leaves the hold as it was.
    if (c == 1)
        m_stillHold = 0;
    else if (condition == 1 || condition == 2)
        m_stillHold = 1;
    else if (condition == 3 || condition == 4)
        m_stillHold = 0;
    AlignStillCaptureFrames();
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SelectStillTuning: request %u condition %u hold %u", c, condition,
              m_stillHold);
}

// Answers the question without changing any state and without looking at the capture mode;
// DecidePreFlash repeats these tests and then acts on them.
bool CAdvCI3A::IsPreFlashPossible() const
{
    return m_flashCapability != 0 && m_aeLocked == 0 && !IsHdrCaptureStarted() && !IsUllActive() && m_flashMode != 2 &&
           m_torchState == 2;
}

bool CAdvCI3A::DecidePreFlash()
{
    // Without a flash, or with AE locked, the call leaves before it touches m_preFlashNeeded.
    if (m_flashCapability == 0 || m_aeLocked != 0)
        return false;
    m_preFlashNeeded = 0;
    // A configured low-light capture takes the place of the flash.
    if (IsHdrCaptureStarted() || IsUllActive() || m_flashMode == 2 || m_torchState != 2)
        return false;
    // Capture modes 0, 1, 3 and 4 may pre-flash; in any other mode the caller goes on to its
    // exposure check.
    const UINT32 mode = m_captureMode;
    if (mode != 0 && mode != 1 && mode != 3 && mode != 4)
        return false;
    m_triggerWords[0] = m_triggerWords[1] = 0;
    // Returning true means that the capture now belongs to command 3, so the caller must not start
    // it itself.
    m_captureCommand = 3;
    m_preFlashNeeded = 1;
    m_flashStepCounter = 0;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::DecidePreFlash: pre-flash (flash mode %u)", m_flashMode);
    return true;
}

bool CAdvCI3A::IsCaptureExposureReady()
{
    // With AE locked at 1, a nonzero stream state or an ISP notification, the exposure counts as
    // ready without an AE run.
    if (m_aeLocked == 1 || m_streamState != 0 || m_ispNotification != 0)
        return true;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::IsCaptureExposureReady: checking");
    if (m_captureMode != 2)
        m_aeInput.frame_use = 2;
    ExposureHistoryEntry *entry = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex));
    // The AE input goes to the library as every AE run hands it over, with the variant's own words.
    OnBeforeAeRun();
    ka_ulo_ae_results *result = nullptr;
    const ka_err err = RunAutoExposure(&result);
    // The order matters: the pointers and the exposure count are tested before the first exposure
    // is read. An AE error, an empty result or a missing history entry counts as not ready.
    const bool usable = err == ka_err_none && result != nullptr && result->exposures != nullptr &&
                        result->num_exposures != 0 && entry != nullptr && result->exposures[0].converged != 0 &&
                        result->exposures[0].sensor_exposure != nullptr;
    // Convergence alone is not enough. The codes AE asks for must equal those in the current
    // history entry, so a converged result that still wants another gain has to wait. The
    // comparison reads entry and result only when usable is true.
    if (!usable || SensorExposureDiffers(*result->exposures[0].sensor_exposure, entry->sensor[0]))
    {
        // Command 2 with a fresh counter gives the exposure up to four more frames.
        m_captureCommand = 2;
        m_exposureWaitCounter = 0;
        return false;
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::IsCaptureExposureReady: ready");
    return true;
}

void CAdvCI3A::StepPreFlash()
{
    // Set before the 3A run, because the flash status read after it depends on this mode.
    m_aeInput.flash_mode = m_flashMode;
    SetCaptureModeValue(1);
    m_preFlashRun = 1;
    RunUlo(0);
    const UINT32 s = m_flashNow.status;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepPreFlash: flash status %u", s);
    // Status 0 and 3 are final, so the capture starts in this same step; any other status goes on
    // to StepFlashCapture.
    if (s == 0 || s == 3)
    {
        // With flash mode 0 and status 0 the 3A chose no flash, so no pre-flash is announced. With
        // flash mode 1 the callback still fires.
        if (m_flashMode == 0 && s == 0)
            m_preFlashNeeded = 0;
        if (m_preFlashNeeded != 0)
            FireClassCallback(kPreFlashCallback, nullptr);
        StartStillCapture();
        if (s == 0)
            m_aeInput.flash_mode = 2;
    }
    else
    {
        m_captureCommand = 4;
        // During the flash sequence focus runs only for a set region or a focus settle request.
        m_afEnable = m_cameraControls.regionActive != 0 || m_cameraControls.focusSettle != 0 ? 1 : 0;
    }
    m_cameraControls.flashFired = (s == 2 || s == 3) ? 1 : 0;
}

void CAdvCI3A::StepPostCapture()
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepPostCapture: exposures %u", m_statsExposureCount);
    if (m_scheduledExposureMode != 0)
    {
        // Called with the countdown at 4, four calls only count down; the fifth finds 0, switches
        // the flash off and hands over to command 6 with a new countdown of 6.
        if (m_stillCountdown != 0)
        {
            --m_stillCountdown;
            return;
        }
        const ka_ulo_ae_flash off = {0, m_flashNow.power};
        ApplyFlashResult(&off);
        m_captureCommand = 6;
        m_aeInput.flash_mode = 2;
        SetCaptureModeValue(2);
        m_afEnable = m_focusAvailableCopy;
        m_stillCountdown = 6;
        SchedulerFlashCaptureDone(CurrentStatisticsFrame());
        return;
    }
    if (m_plexaReady != 0 && m_stillHoldDone == 0)
    {
        // On this path the countdown runs upwards: from 0, the third call makes it 3 and marks the
        // hold as done.
        ++m_stillCountdown;
        if (m_stillCountdown > 2)
        {
            m_stillHoldDone = 1;
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepPostCapture: still hold done");
        }
    }
    // The flash capture ends only when statistics of exposure 3 arrive; until then command 5 stays
    // and focus is not restored.
    if (m_statsExposureCount == 3)
    {
        m_afEnable = m_focusAvailableCopy;
        ClearCapturePending();
        m_aeInput.flash_mode = 2;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::StepPostCapture: flash capture complete");
    }
}

bool CAdvCI3A::ShouldTriggerStillTnr()
{
    // These early exits leave the stored frame counts as they were. Past them the counts are
    // rewritten, even when the answer is false.
    if (GetGpuStillTnrFlag() == 0 || m_scheduledExposureMode != 0 || m_plexaReady != 0 || m_flashNow.status == 3)
        return false;
    UINT32 count = ctrl3a::ReadOr(kSettingStillTnrTriggerCount, 5);
    float threshold = 0.0f;
    if (FAILED(GetTnr7Threshold(&threshold)))
        threshold = 0.0f;
    const UINT32 mode = ctrl3a::ReadOr(kSettingStillTnrTriggerMode, 2);
    const float gain = m_totalGain;
    bool trigger = false;
    // Mode 1 triggers whatever the gain is and uses the configured count; mode 2 compares the
    // gain; other modes do not trigger.
    if (mode == 1)
        trigger = true;
    else if (mode == 2)
    {
        // A threshold of 0 means that none was given, and 15.0 takes its place.
        if (threshold == 0.0f)
            threshold = 15.0f;
        // Written as a negated comparison so that a NaN threshold is caught along with a negative
        // one.
        if (!(threshold >= 0.0f))
            trigger = false;
        else if (gain > threshold)
        {
            trigger = true;
            // The count derived from the gain replaces the configured one and is kept within 5 to
            // 15: a suggestion of 3 becomes 5, and 20 becomes 15.
            count = std::clamp(GetStillTnr7usTriggerCount(gain), 5u, 15u);
        }
    }
    m_tnrTriggerValue = count;
    m_stillTnrFrameCount = count;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ShouldTriggerStillTnr: gain %f threshold %f count %u -> %u", gain, threshold,
              count, trigger ? 1 : 0);
    return trigger;
}

// ---------------------------------------------------------------------------------------------------------------
// The still path of the HDR and low-light captures.

// The HDR merge reads the head of the tone-curve result: its three tables and their length.
static_assert(sizeof(ka_ulo_gbce_output) >= 112, "the HDR capture reads 112 bytes of the tone-curve result");

void CAdvCI3A::StartMultiFrameCapture()
{
    const AdvCIHdrQueries *q = GetAdvCIHdrQueries();
    if (q == nullptr)
        return;
    // HDR goes first: once it is enabled the call returns in this block, even if its start fails,
    // and the low-light capture is not tried.
    if (m_hdr != nullptr && q->isEnabled != nullptr && q->isEnabled(m_hdr))
    {
        // A capture that runs already keeps its frames; a new one takes its bracket from this 3A step.
        if (IsHdrCaptureStarted())
            return;
        const HRESULT hr = q->startCapture != nullptr ? q->startCapture(m_hdr) : E_NOTIMPL;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::TriggerStillCapture: HDR capture 0x%08x", static_cast<unsigned>(hr));
        // The 3A runs after the HDR start, and the bracket is prepared only if the capture really
        // started.
        RunUlo(0);
        if (IsHdrCaptureStarted())
            PrepareEvBracketing(1);
        return;
    }
    if (m_ull != nullptr && q->ullCanStart != nullptr && q->ullCanStart(m_ull) && GetUllCaptureWord() == 0)
    {
        // Here the 3A runs before the capture is armed. A capture word that is already nonzero
        // skips both, so an armed capture is not armed twice.
        RunUlo(0);
        const HRESULT hr = q->ullArmCapture != nullptr ? q->ullArmCapture(m_ull) : E_NOTIMPL;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::TriggerStillCapture: low-light capture armed 0x%08x",
                  static_cast<unsigned>(hr));
    }
}

bool CAdvCI3A::GetHdrFrameRequest(UINT32 *take)
{
    const AdvCIHdrQueries *q = GetAdvCIHdrQueries();
    if (take == nullptr || q == nullptr || q->hdrGetFrameRequest == nullptr || !IsHdrCaptureStarted())
        return false;
    // On the false path above, take is not written, so the caller must not read it then.
    q->hdrGetFrameRequest(m_hdr, take);
    return true;
}

HRESULT CAdvCI3A::AddFrameToMerge(IMFSample *in, IMFSample **out, void *bufferCache)
{
    if (in == nullptr || out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // The automatic low-light merge, once armed, lets the 3A run again while its frames come in; the still tuning
    // condition stays.
    if (m_autoUll != 0 && m_stillHold != 0 && GetUllCaptureWord() != 0)
    {
        m_stillHold = 0;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::AddFrameToMerge: automatic low-light merge armed, 3A hold cleared");
    }
    const AdvCIHdrQueries *q = GetAdvCIHdrQueries();
    // S_FALSE stands for "no merge took the frame" and leads to the pass-through below.
    HRESULT hr = S_FALSE;
    if (q != nullptr && q->hdrAddFrame != nullptr && IsHdrCaptureStarted())
    {
        // The merge tone-maps with the library's latest curve; without one the capture sends the middle frame.
        hr = q->hdrAddFrame(m_hdr, in, out, bufferCache, GetGbceResult());
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::AddFrameToMerge: HDR capture 0x%08x", static_cast<unsigned>(hr));
    }
    else if (q != nullptr && q->ullAddFrame != nullptr && m_ull != nullptr && GetUllCaptureWord() != 0)
    {
        // The low-light merge weighs the frames by the exposure this frame was taken with.
        BYTE exposure[72] = {};
        // The block starts as zeroes and takes at most 72 bytes. Shorter parameters leave a zero
        // tail, and a missing history entry leaves it all zero.
        const ExposureHistoryEntry *entry = GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex));
        if (entry != nullptr)
            std::memcpy(exposure, &entry->params[0], std::min(sizeof(exposure), sizeof(entry->params[0])));
        hr = q->ullAddFrame(m_ull, in, out, bufferCache, exposure);
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::AddFrameToMerge: low-light capture 0x%08x", static_cast<unsigned>(hr));
    }
    if (hr == S_FALSE || (SUCCEEDED(hr) && *out == nullptr))
    {
        // The frame is passed through when no merge ran or when a merge succeeded without an
        // output yet. The caller then holds a second reference to the same sample and releases
        // both. A merge error is returned instead.
        in->AddRef();
        *out = in;
        return S_OK;
    }
    return hr;
}

void CAdvCI3A::SetCaptureMediaType(REFGUID category, IMFMediaType *type)
{
    const AdvCIHdrQueries *q = GetAdvCIHdrQueries();
    if (q == nullptr || type == nullptr)
        return;
    // Both merges are told the type if they exist, whichever of them takes the next capture.
    if (m_hdr != nullptr && q->hdrSetMediaType != nullptr)
        q->hdrSetMediaType(m_hdr, category, type);
    if (m_ull != nullptr && q->ullSetMediaType != nullptr)
        q->ullSetMediaType(m_ull, category, type);
}

void CAdvCI3A::SetHdrMode(const UINT32 *on)
{
    if (on == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::SetHdrMode: no request");
        return;
    }
    const UINT32 enable = *on;
    m_hdrStillMode = enable != 0 ? 1 : 0;
    const AdvCIHdrQueries *q = GetAdvCIHdrQueries();
    CAdvCIHDR *hdr = q != nullptr ? m_hdr : nullptr;
    CAdvCIULL *ull = q != nullptr ? m_ull : nullptr;
    // A lambda, so that the state is asked anew at each use; hdrSetState may have changed it in
    // between. Whether a capture runs is sampled once, before any change.
    const auto hdrEnabled = [&] { return hdr != nullptr && q->isEnabled != nullptr && q->isEnabled(hdr); };
    const bool hdrCapturing = hdr != nullptr && q->isCaptureStarted != nullptr && q->isCaptureStarted(hdr);
    if (enable != 0)
    {
        if (hdrCapturing)
        {
            // HDR applies when the request asks for it outright, or asks for it as the scene suggests it.
            const UINT32 flags = m_cameraControls.hdrFlags;
            // Bit 0 applies HDR outright; bit 1 applies it only if bit 1 of the multi-frame word
            // is set too. Flags 2 with word 2 give 1, and flags 2 with word 1 give 0.
            const UINT32 applies = (((flags & 2) != 0 && (m_multiFrameWord & 2) != 0) || (flags & 1) != 0) ? 1 : 0;
            if (applies != 0)
                m_stillConditionRequest = 1;
            if (q->hdrSetState != nullptr)
                q->hdrSetState(hdr, applies);
        }
        if (ull != nullptr)
        {
            // An active low-light object with bit 0 of the multi-frame word asks for condition 2,
            // but only if one of the merges is ready and neither capture mode 4 nor bracketing is
            // in use.
            if (q->ullIsActive != nullptr && q->ullIsActive(ull) && (m_multiFrameWord & 1) != 0 && !hdrEnabled())
            {
                if (m_captureMode != 4 && m_cameraControls.bracketing[0] == 0)
                    m_stillConditionRequest = (!IsPlexaStateReady() && !IsUllReady()) ? 0 : 2;
            }
            else if (m_multiFrameWord == 0 && hdr != nullptr && !hdrEnabled())
                m_stillConditionRequest = 0;
            if (q->ullSetModeFlags != nullptr)
                q->ullSetModeFlags(ull, 0, GetTuningBlob());
        }
    }
    const void *threshold = m_tuning != nullptr ? m_tuning->GetThresholdRecord() : nullptr;
    // The first object that can take the request ends the call: HDR first, then the low-light
    // capture, and the scheduler with the flash mode last.
    if (hdr != nullptr && (hdrEnabled() || hdrCapturing))
    {
        m_hdrRun = enable;
        const HRESULT hr = q->hdrSetCaptureMode != nullptr ? q->hdrSetCaptureMode(hdr, enable, threshold) : E_NOTIMPL;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetHdrMode: %u, HDR capture 0x%08x", enable, static_cast<unsigned>(hr));
        if (enable != 0)
        {
            // The bracket is built from a 3A run made after the mode change, and both stay under
            // one hold of the main lock.
            ScopedCriticalSection lock(&m_mainLock);
            RunUlo(0);
            PrepareEvBracketing(1);
        }
        return;
    }
    if (ull != nullptr && q->ullCanStart != nullptr && q->ullCanStart(ull))
    {
        const HRESULT hr = q->ullStartCapture != nullptr ? q->ullStartCapture(ull, enable, threshold) : E_NOTIMPL;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetHdrMode: %u, low-light capture 0x%08x", enable,
                  static_cast<unsigned>(hr));
        return;
    }
    SchedulerSetHdr(enable);
    ScopedCriticalSection lock(&m_mainLock);
    // On and off form a pair: switching on saves the AE flash mode, and switching off puts it back
    // if the torch state is nonzero. It also drops a capture that is still pending.
    if (enable != 0)
        m_savedAeFlashMode = m_aeInput.flash_mode;
    else
    {
        if (m_capturePending != 0)
            ClearCapturePending();
        if (m_torchState != 0)
            m_aeInput.flash_mode = m_savedAeFlashMode;
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetHdrMode: %u", enable);
}

bool CAdvCI3A::IsHdrReady() const
{
    const AdvCIHdrQueries *q = GetAdvCIHdrQueries();
    return m_hdr != nullptr && q != nullptr && q->isEnabled != nullptr && q->isEnabled(m_hdr);
}

bool CAdvCI3A::IsUllReady() const
{
    const AdvCIHdrQueries *q = GetAdvCIHdrQueries();
    return m_ull != nullptr && q != nullptr && q->ullCanStart != nullptr && q->ullCanStart(m_ull);
}

void CAdvCI3A::EnterPhotoSequence()
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::EnterPhotoSequence: scheduled %u", m_scheduledExposureMode);
    m_photoSequenceActive = 1;
    if (m_scheduledExposureMode == 0)
    {
        // StepPostCapture counts the hold up from this 0, so the counter and the done word must be
        // reset together. In scheduled mode the scheduler starts the sequence instead.
        m_stillCountdown = 0;
        m_stillHoldDone = 0;
    }
    else
        SchedulerStartSequence();
}

void CAdvCI3A::LeavePhotoSequence()
{
    // While the word was set, SelectStillTuning did not choose the multi-frame path by itself.
    m_photoSequenceActive = 0;
}

HRESULT CAdvCI3A::SetPhotoConfirmation(const void *pData, ULONG length)
{
    constexpr ULONG kVideoControlBlock = 32;
    if (pData == nullptr || length < kVideoControlBlock)
        return E_INVALIDARG;
    UINT32 mode = 0;
    // The mode is the last four bytes of the 32-byte block, so the length check above just covers
    // it. memcpy avoids any demand on the alignment of pData.
    std::memcpy(&mode, static_cast<const BYTE *>(pData) + 28, sizeof(mode));
    m_singlePhotoMode = mode;
    ++m_singlePhotoTriggers;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetPhotoConfirmation: mode 0x%x", mode);
    return S_OK;
}

HRESULT CAdvCI3A::SetStillCaptureMode(UINT32 mode)
{
    m_controls.stillCaptureMode = mode;
    // A nonzero mode sends StartStillCapture, StepPostCapture and EnterPhotoSequence down their
    // scheduler paths.
    m_scheduledExposureMode = mode;
    ++m_controls.calls;
    return S_OK;
}

void CAdvCI3A::ResetRegions()
{
    if (m_uloRunEnabled[1] == 0)
    {
        SetAeMeteringMode(0);
        // At ratio 1.0 the whole frame is in view, so the zoom window is used only for other
        // ratios.
        if (m_zoomRatio != 1.0f)
        {
            m_aeInput.exposure_window = ZoomWindow();
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ResetRegions: AE meters the zoom region again");
        }
    }
    if (m_cameraControls.exposureLock != 0)
    {
        m_cameraControls.exposureLock = 0;
        SetAeLock(0);
    }
    m_cameraControls.afRegion[0] = 0;
    if (m_focusAvailable != 0)
    {
        FinishTriggerSequence();
        // The earlier focus mode comes back only if a region was set, and modes 7 and 2 are not
        // brought back. m_regionValid is cleared after this test because the test depends on it.
        if (m_regionValid != 0 && m_focusModeBeforeRegion != 7 && m_focusModeBeforeRegion != 2)
        {
            ApplyAfMode(m_focusModeBeforeRegion, 0);
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ResetRegions: AF mode %u again", m_focusModeBeforeRegion);
        }
    }
    m_regionValid = 0;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ResetRegions: done");
}

// ---------------------------------------------------------------------------------------------------------------
// Manual controls.

HRESULT CAdvCI3A::SetExposureTime(UINT64 flags, UINT64 time, UINT32 *pLocked)
{
    ExtendedControlBlock &block = ControlBlock(EXT_CONTROL_EXPOSURE);
    block.flags = flags;
    // Without bit 1 the time argument is ignored, and the value stored earlier is the one applied
    // below.
    if ((flags & 2) != 0)
    {
        const UINT32 minimum = m_exposureMinimum;
        UINT32 maximum = m_exposureMaximum;
        // For these cameras the limit follows the power line setting instead of the sensor range:
        // in units of 100 ns, 160000 is 16 ms and 330000 is 33 ms.
        if (IsSpecialCameraKind() || m_cameraKind == 7)
            maximum = m_powerLineFrequency == 1 ? 160000 : 330000;
        // A refused value leaves the stored time as it was.
        if (maximum != 0 && (time < minimum || time > maximum))
            return E_INVALIDARG;
        m_controls.exposureTime = time;
        block.value[0] = static_cast<UINT32>(time);
        m_manualExposure100ns = static_cast<UINT32>(time);
    }
    m_controlsChanged = 1;
    m_lockWords[0] = LockWordFor(flags, m_lockWords[0]);
    if (pLocked != nullptr)
        *pLocked = m_lockWords[0];
    SyncIrAeInput();
    ++m_controls.calls;
    // While the lock word stands, the request is recorded but not applied.
    if (m_lockWords[0] != 0)
        return S_OK;
    CameraControlBlock control = {};
    control.flags = flags;
    control.value = block.value[0];
    return ApplyExposureControl(&control);
}

HRESULT CAdvCI3A::SetFocusControl(UINT64 flags, UINT32 position, UINT32 *pLocked)
{
    if (!SupportsFocus())
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    ExtendedControlBlock &block = ControlBlock(EXT_CONTROL_FOCUS);
    m_focusPending = 0;
    // Bit 63 cancels. The stored flags stay as they are, so the last real request is still known
    // afterwards.
    if ((flags >> 63) != 0)
        m_focusPending = 1;
    else
    {
        const UINT64 old = block.flags;
        UINT64 stored = flags;
        // A lock request, or bit 0x400, is merged into the stored flags instead of replacing them.
        // Stored 0x201 with request 4 gives 0x105, because 0x200 turns into 0x100. Stored 0x402
        // with request 4 gives 6, because 4 and 0x400 displace each other.
        if ((flags & 0x400) != 0 || (flags & 5) == 4)
        {
            if ((old & 0x200) != 0)
                stored = (old & ~0x200ull) | 0x100 | flags;
            else
                stored = ((flags & 0x400) != 0 ? (old & ~0x4ull) : (old & ~0x400ull)) | flags;
        }
        block.flags = stored;
        // Both ends of the focus range are allowed, and the position is checked only when bit 1
        // asks for one.
        if ((flags & 2) != 0 && (position < m_focusRange[0] || position > m_focusRange[1]))
            return E_INVALIDARG;
        if ((flags & 2) != 0)
        {
            m_controls.focusPosition = position;
            block.value[0] = position;
        }
    }
    m_lockWords[1] = LockWordFor(flags, m_lockWords[1]);
    if (pLocked != nullptr)
        *pLocked = m_lockWords[1];
    ++m_controls.calls;
    if (m_lockWords[1] != 0)
        return S_OK;
    // A cancel goes to the focus handler as it came (its bit 63 cancels the focus settle); any other request as
    // the stored flags make it.
    CameraControlBlock control = {};
    control.flags = (flags >> 63) != 0 ? flags : block.flags;
    control.value = block.value[0];
    return ApplyFocusControl(&control);
}

HRESULT CAdvCI3A::SetWhiteBalanceControl(const CameraControlBlock *block, UINT32 *pLocked)
{
    if (block == nullptr)
        return E_INVALIDARG;
    ExtendedControlBlock &stored = ControlBlock(EXT_CONTROL_WHITE_BALANCE);
    stored.flags = block->flags;
    stored.value[1] = block->mode;
    m_controls.whiteBalance.flags = block->flags;
    m_controls.whiteBalance.mode = block->mode;
    // The two sensor modules named here reach 12500; others stop at 7500.
    const UINT32 maximum = IsOV5693Module() || IsOV8865Module() ? 12500 : 7500;
    if (block->mode == 1)
    {
        const UINT32 t = block->value;
        // The temperature must lie in range and be a multiple of 10: 5000 passes, 5005 is refused,
        // and 8000 passes only with the higher maximum.
        if (t < 2500 || t > maximum || t % 10 != 0)
            return kBadTemperature;
        stored.value[0] = t;
        m_controls.whiteBalance.temperature = t;
    }
    else if (block->mode == 2)
    {
        stored.value[2] = block->preset;
        m_controls.whiteBalance.preset = block->preset;
    }
    m_controlsChanged = 1;
    m_lockWords[2] = LockWordFor(block->flags, m_lockWords[2]);
    if (pLocked != nullptr)
        *pLocked = m_lockWords[2];
    ++m_controls.calls;
    if (m_lockWords[2] != 0)
        return S_OK;
    return ApplyWhiteBalanceControl(block);
}

HRESULT CAdvCI3A::SetEVCompensation(UINT64 flags, INT32 value)
{
    if (value < -12 || value > 12)
        return E_INVALIDARG;
    ExtendedControlBlock &block = ControlBlock(EXT_CONTROL_EV_COMPENSATION);
    block.flags = flags;
    m_controls.evValue = value;
    ++m_controls.calls;
    // The EV block as the handler reads it: step flags at 8, the value in steps at 16.
    BYTE ev[24] = {};
    const UINT32 stepFlags = static_cast<UINT32>(flags);
    std::memcpy(ev + 8, &flags, sizeof(flags));
    std::memcpy(ev + 16, &value, sizeof(value));
    ApplyEvCompensation(ev);
    // Other cameras are done once the handler has the value; only these also get the control
    // record built below.
    if (!(IsSpecialCameraKind() || m_cameraKind == 7))
        return S_OK;
    // The record carries the set GUID at 0, the id at 16, the word 2 at 20, the low 32 bits of the
    // flags at 32 and the value at 40. The bytes between stay zero.
    BYTE record[kControlRecordBytes] = {};
    GUID set = {0x1CB79112, 0xC0D2, 0x4213, {0x9C, 0xA6, 0xCD, 0x4F, 0xDB, 0x92, 0x79, 0x72}};
    std::memcpy(record, &set, sizeof(set));
    const UINT32 id = 16, echo = 2;
    std::memcpy(record + 16, &id, 4);
    std::memcpy(record + 20, &echo, 4);
    std::memcpy(record + 32, &stepFlags, 4);
    std::memcpy(record + 40, &value, 4);
    return SendControlRecord(record);
}

HRESULT CAdvCI3A::SetIsoControl(UINT64 flags, UINT32 value)
{
    ExtendedControlBlock &block = ControlBlock(EXT_CONTROL_ISO);
    block.flags = flags;
    block.value[0] = value;
    m_controls.isoValue = value;
    ++m_controls.calls;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetIsoControl: flags 0x%llx value %u", static_cast<unsigned long long>(flags),
              value);
    // The extended ISO block as the AE control reads it: flags at 8, the value at 16.
    BYTE control[32] = {};
    std::memcpy(control + 8, &flags, sizeof(flags));
    std::memcpy(control + 16, &value, sizeof(value));
    ScopedCriticalSection lock(&m_mainLock);
    const HRESULT hr = SetIsoFromControl(control);
    // Only these cameras in use-case mode 4 measure again at once. The result returned is that of
    // SetIsoFromControl.
    if ((IsSpecialCameraKind() || m_cameraKind == 7) && m_useCaseMode[0] == 4)
        RunExposureMeasurement();
    SyncIrAeInput();
    return hr;
}

HRESULT CAdvCI3A::SetFocusPriority(const BYTE record[32])
{
    if (record == nullptr)
        return E_POINTER;
    ScopedCriticalSection lock(&m_mainLock);
    std::memcpy(m_controls.focusPriority, record, sizeof(m_controls.focusPriority));
    // The transform's request carries the priority as the 64-bit word at 16.
    UINT32 priority = 0;
    // Only the low 32 bits of that word are used; the full record is kept in m_controls.
    std::memcpy(&priority, record + 16, sizeof(priority));
    m_cameraControls.focusPriority = priority;
    ++m_controls.calls;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetFocusPriority: %u", priority);
    return S_OK;
}

HRESULT CAdvCI3A::SetFlashMode(UINT64 flags)
{
    // The flags are recorded even for a camera without a flash, which then returns success.
    ControlBlock(EXT_CONTROL_FLASH).flags = flags;
    ++m_controls.calls;
    // A camera without a flash keeps its flash off whatever is asked.
    if (m_flashCapability == 0)
        return S_OK;
    ScopedCriticalSection lock(&m_mainLock);
    // Bit 0 wins over bit 2: flags 5 give mode 1, flags 4 give mode 0, and neither bit gives mode
    // 2, with which DecidePreFlash asks for no pre-flash.
    if ((flags & 1) != 0)
    {
        m_flashMode = 1;
        m_flashState = 2;
    }
    else if ((flags & 4) != 0)
    {
        m_flashMode = 0;
        m_flashState = 0;
    }
    else
    {
        m_flashMode = 2;
        m_flashState = 1;
    }
    m_cameraControls.singleFlash = (flags & 0x20) != 0 ? 1 : 0;
    m_cameraControls.flashFlags = flags;
    // Focus learns how the flash will light the capture: off counts as auto when the assist light is asked for.
    m_still.afFlashWord = m_flashMode == 2 && (flags & 0x100) != 0 ? 0 : m_flashMode;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetFlashMode: flags 0x%llx mode %u", static_cast<unsigned long long>(flags),
              m_flashMode);
    return S_OK;
}

UINT32 CAdvCI3A::SetRegionRect(const INT32 rect[4])
{
    if (rect == nullptr)
        return 0;
    const INT32 width = static_cast<INT32>(m_runFrameWidth), height = static_cast<INT32>(m_runFrameHeight);
    // The rectangle is left, top, right, bottom, cut to the 3A frame. In a 640 by 480 frame, {-10,
    // 20, 100, 500} becomes {0, 20, 100, 480}, and the AE point is its centre at 50, 250.
    const INT32 out[4] = {std::max(rect[0], 0), std::max(rect[1], 0), std::min(rect[2], width),
                          std::min(rect[3], height)};
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::SetRegionRect: %d %d %d %d -> %d %d %d %d", rect[0], rect[1], rect[2],
              rect[3], out[0], out[1], out[2], out[3]);
    const INT32 w = out[2] - out[0], h = out[3] - out[1];
    // A rectangle that is empty after the cut returns 0 and leaves the AE point and AF region
    // unchanged. It also ensures that the casts below see no negative values.
    if (w <= 0 || h <= 0)
        return 0;
    const UINT32 centre[2] = {static_cast<UINT32>(out[0] + (w >> 1)), static_cast<UINT32>(out[1] + (h >> 1))};
    MapPointToNormalized(centre, m_cameraControls.aePoint);
    if (m_focusAvailable != 0)
    {
        const UINT32 area[4] = {static_cast<UINT32>(out[0]), static_cast<UINT32>(out[1]), static_cast<UINT32>(out[2]),
                                static_cast<UINT32>(out[3])};
        MapRectToNormalized(area, m_cameraControls.afRegion);
    }
    return 1;
}

void CAdvCI3A::AddIntrinsicsCropOffset(CameraIntrinsicsRecord *record, UINT16 dx, UINT16 dy)
{
    if (record == nullptr)
        return;
    ka_intrinsics_mode &g = record->geometry;
    if (g.scale_x_denominator == 0 || g.scale_y_denominator == 0)
        return;
    // Scales the crop offset by the mode's ratio and drops the fraction: dx 101 with a scale of
    // 1/2 adds 50. A zero denominator leaves the record unchanged.
    const UINT32 x = static_cast<UINT32>(dx) * g.scale_x_numerator / g.scale_x_denominator;
    const UINT32 y = static_cast<UINT32>(dy) * g.scale_y_numerator / g.scale_y_denominator;
    g.offset_x = static_cast<UINT16>(g.offset_x + x);
    g.offset_y = static_cast<UINT16>(g.offset_y + y);
}

// ---------------------------------------------------------------------------------------------------------------
// Zoom.

HRESULT CAdvCI3A::SetZoomMode(UINT64 flags, UINT32 factor)
{
    // The transform hands the zoom mode and a whole zoom factor; the factor's level is the one whose view ratio is
    // nearest below 1 / factor.
    m_controls.zoomFlags = flags;
    m_controls.zoomFactor = factor != 0 ? factor : 1;
    SetZoomValue(static_cast<float>(m_controls.zoomFactor));
    // Set before SetZoomLevel, which looks at this word to choose between a jump and a smooth
    // zoom. Mode 2 is the smooth one.
    m_zoomModeWord = static_cast<UINT32>(flags) & 3;
    m_smoothZoom.state = m_zoomModeWord;
    ++m_controls.calls;
    const float ratio = 1.0f / static_cast<float>(m_controls.zoomFactor);
    // Factor 2 gives ratio 0.5 and level 33, which SetZoomLevel turns back into 0.5. Factor 3
    // gives 43.67, cut to level 43, which is a ratio of 22/64 or 0.34375.
    return SetZoomLevel(static_cast<INT32>((1.0f - ratio) * 64.0f + 1.0f));
}

HRESULT CAdvCI3A::SetZoomLevel(INT32 level)
{
    // Level 1 is ratio 64/64 and level 61 is 4/64, a sixteenfold zoom. Multiples of 1/64 are exact
    // in a float, so the plain comparison below works.
    level = std::clamp(level, 1, 61);
    const float ratio = static_cast<float>(65 - level) * 0.015625f;
    EnterCriticalSection(&m_mainLock);
    m_zoomChanged = ratio != m_zoomRatio ? 1 : 0;
    if (m_zoomChanged != 0)
        m_regionUpdateMode = 1;
    m_smoothZoom.previous = m_smoothZoom.current;
    m_smoothZoom.target = ratio;
    m_zoomRatio = ratio;
    if (m_zoomModeWord == 2)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetZoomLevel: smooth to %f", ratio);
        // A smooth zoom takes only its first step here; the target stays stored for later
        // StepSmoothZoom calls. Nothing is applied when no step was made.
        if (StepSmoothZoom(m_captureMode == 2 ? 1 : 0) != 0)
            ApplyZoomRatio(m_smoothZoom.current);
    }
    else
    {
        m_smoothZoom.current = ratio;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SetZoomLevel: %f", ratio);
        ApplyZoomRatio(ratio);
    }
    LeaveCriticalSection(&m_mainLock);
    return S_OK;
}

UINT32 CAdvCI3A::StepSmoothZoom(INT32 slow)
{
    SmoothZoom &z = m_smoothZoom;
    if (z.state != 2)
        return 0;
    z.previous = z.current;
    const float d = std::fabs(z.current - z.target);
    if (d <= 1e-7f)
        return 0;
    // Within 0.005 the zoom lands exactly on the target, so the next call finds no distance left
    // and returns 0.
    if (d <= 0.005f)
    {
        z.current = z.target;
        return 1;
    }
    const float rate = slow != 0 ? 0.02f : 0.07f;
    // Moving up multiplies by 1 + rate and moving down divides by it, so both directions change by
    // the same factor. From 1.0 towards 0.5 at rate 0.07 the step is about 0.065.
    float step = z.target > z.current ? z.current * rate : z.current - z.current / (1.0f + rate);
    const UINT32 platform = GetPlatformCode();
    // Near the target the step is cut to 40 percent of the distance: from 0.52 to 0.5 the full
    // step would be 0.034, so 0.008 is used and 0.512 results. Platform codes 13 and 14 keep the
    // full step.
    if (platform != 13 && platform != 14 && step > d / 2.0f)
        step = d * 0.4f;
    z.current += z.target > z.current ? step : -step;
    return 1;
}

void CAdvCI3A::ApplyZoomRatio(float ratio)
{
    // The inverse of the formula in SetZoomLevel. Ratios in the middle of a smooth zoom are cut to
    // a whole level: 0.9346 gives 5.19 and so level 5.
    const INT32 level = static_cast<INT32>((1.0f - ratio) * 64.0f + 1.0f);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyZoomRatio: %f level %d", ratio, level);
    const AdvCIDvsOps *dvsOps = GetAdvCIDvsOps();
    if (dvsOps != nullptr && dvsOps->setZoomRatio != nullptr)
        for (UINT32 kind = 0; kind < kDvsStreamKinds; ++kind)
            if (CAdvCIDvs *dvs = GetDvs(kind))
                dvsOps->setZoomRatio(dvs, ratio);
    UpdateZoomRegions(level);
    // With the GPU zoom on, the transform crops the frames itself: it reads the ratio through callback 4.
    const bool external = ctrl3a::ReadOr(kSettingEnableExtZoom, 0) == 1;
    if (external && m_callbacks[kExternalZoomCallback] != nullptr)
    {
        // Must be stored before the callback fires, because the callback's receiver reads it.
        m_externalZoomRatio = ratio;
        FireClassCallback(kExternalZoomCallback, nullptr);
    }
    // The driver gets the level only during a smooth zoom that is not done by the transform. A
    // failed send is traced and does not stop the zoom.
    if (m_zoomModeWord == 2 && !external && m_ksControl != nullptr)
    {
        UINT32 value = static_cast<UINT32>(level);
        const HRESULT hr =
            SetDriverProperty(KSPROPSETID_OrvexDriverPrivate, kDriverPrivateZoomLevel, &value, sizeof(value), false);
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ApplyZoomRatio: level sent 0x%08x", static_cast<unsigned>(hr));
    }
}

void CAdvCI3A::UpdateZoomRegions(INT32 level)
{
    // Level 1 shows the full frame, so the zoom region is cleared and the AE window removed. Focus
    // mode 4 keeps its own AF region here and below.
    if (level == 1)
    {
        if (m_uloRunEnabled[1] != 0)
        {
            std::memset(m_zoomRegion, 0, sizeof(m_zoomRegion));
            m_aeInput.exposure_window = nullptr;
        }
        if (m_focusMode != 4)
            std::memset(m_cameraControls.afRegion, 0, sizeof(m_cameraControls.afRegion));
        return;
    }
    if (level < 1)
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::UpdateZoomRegions: level %d", level);
        return;
    }
    // Without a 3A frame size there is nothing to map, so the earlier regions stay.
    if (m_runFrameWidth == 0 || m_runFrameHeight == 0)
        return;
    // The whole 3A frame seen through the zoom, in normalised coordinates.
    const UINT32 frame[4] = {0, 0, m_runFrameWidth, m_runFrameHeight};
    UINT32 region[4] = {};
    MapRectToNormalized(frame, region);
    // While an object is tracked, the zoom does not touch the AE region or window.
    if (m_uloRunEnabled[1] != 0 && m_cameraControls.objectTracking == 0)
    {
        std::memcpy(m_zoomRegion, region, sizeof(region));
        // A metering window in use follows the zoom: AE meters what the zoomed view shows.
        if (m_aeInput.exposure_window != nullptr)
            m_aeInput.exposure_window = ZoomWindow();
    }
    if (m_focusMode != 4)
        std::memcpy(m_cameraControls.afRegion, region, sizeof(region));
}

void CAdvCI3A::SetFrameDuration(INT32 fixed)
{
    if (fixed == 0)
    {
        // -1 stands for no fixed frame duration.
        m_frameDurationUs = -1;
        return;
    }
    UINT32 r = m_streamRecord.frameRate;
    if (r == 0)
        r = 30;
    // Rates 120 and 60 use fixed values slightly below the plain quotients of 8333 and 16667
    // microseconds. Other rates are divided, so 30 gives 33333; the default above rules out a
    // division by zero.
    m_frameDurationUs = r == 120 ? 8130 : r == 60 ? 16129 : static_cast<INT32>(1000000.0f / static_cast<float>(r));
}

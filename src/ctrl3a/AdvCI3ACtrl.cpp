// The controller's per-frame 3A step and the driver's update events: which frames run the 3A library, the
// statistics hand-over, the run, the frame's entry of the frame-settings queue, the step's own timing, and the
// drain of the driver's update queue.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3ACallbacks.h"
#include "ctrl3a/AdvCI3AInternal.h"

#include <platform/sysinfo.h>

#include <atomic>
#include <cstring>

namespace
{
// An event is 240 bytes: a 16-byte GUID naming it, then 224 bytes of payload whose layout depends
// on that GUID.
constexpr UINT32 kUpdateEventSize = 240;
constexpr UINT32 kUpdatePayload = 16;
constexpr UINT32 kTimedFrames = 100;
// Bounds one drain, so a driver that keeps answering with events cannot hold the caller in the
// loop forever.
constexpr UINT32 kUpdateDrainLimit = 64;

// Modules that run without a tuning file: their frames take no 3A step.
DEFINE_GUID(ORVEX_MODULE_UNTUNED_A, 0x53BBBF18, 0x2914, 0x4485, 0x81, 0x52, 0x12, 0x26, 0xC1, 0xE7, 0xD0, 0xBC);
DEFINE_GUID(ORVEX_MODULE_UNTUNED_B, 0xDC65E111, 0x332F, 0x4782, 0xB0, 0x09, 0x08, 0x54, 0x9E, 0x68, 0xF7, 0x4E);

// The driver's update events.
DEFINE_GUID(UPDATE_STREAM_START, 0x0A75C21A, 0x9EA6, 0x4CF8, 0x85, 0x31, 0x25, 0x29, 0x4C, 0x19, 0x56, 0x72);
DEFINE_GUID(UPDATE_STREAM_STOP, 0xBC84FE62, 0x8D3C, 0x4CC8, 0x9C, 0x7D, 0x10, 0xFB, 0xC6, 0x40, 0x6D, 0x6D);
DEFINE_GUID(UPDATE_DRIVER_STATE, 0x5C743816, 0xE249, 0x451D, 0x8B, 0x51, 0x7C, 0x2E, 0x7B, 0xCB, 0x9B, 0x87);
DEFINE_GUID(UPDATE_PROC_AMP, 0x23771DF9, 0xB93E, 0x43EA, 0xAB, 0x8F, 0xBA, 0xAB, 0xB7, 0x7E, 0xF5, 0x33);
DEFINE_GUID(UPDATE_CAMERA_CONTROL, 0xD536BC48, 0x918A, 0x43B6, 0xB0, 0xE1, 0x43, 0x8E, 0x91, 0x13, 0x15, 0x03);
DEFINE_GUID(UPDATE_WARM_START, 0x04119DC4, 0xA37E, 0x463C, 0xA6, 0x9C, 0x3B, 0x07, 0x44, 0x3E, 0x42, 0xE2);
DEFINE_GUID(UPDATE_HDR_MODE, 0x78DD1F73, 0x9316, 0x4536, 0xBF, 0xB2, 0xD7, 0x63, 0x35, 0x4D, 0x96, 0x8E);
DEFINE_GUID(UPDATE_IGNORED, 0x6D0E9971, 0xF8C8, 0x4250, 0xB2, 0x7D, 0xF3, 0x95, 0xE2, 0x5B, 0x65, 0xE5);
DEFINE_GUID(UPDATE_STRETCH, 0xB83D307D, 0x34FC, 0x4751, 0xA1, 0xF9, 0xC3, 0xAD, 0x68, 0xA1, 0x89, 0x4E);
DEFINE_GUID(UPDATE_FORCED_RATE, 0xCABC36A3, 0x70ED, 0x40DE, 0x8C, 0x15, 0xE0, 0x00, 0x23, 0x89, 0x28, 0xB2);
DEFINE_GUID(UPDATE_ORIENTATION, 0x3E443E7A, 0x6696, 0xED58, 0x68, 0x28, 0xF8, 0xA0, 0xFE, 0x21, 0x8A, 0xDB);

// Copies the bytes instead of casting the pointer, because a byte buffer promises neither the
// alignment nor the type of a UINT32.
UINT32 U32At(const BYTE *p)
{
    UINT32 v = 0;
    memcpy(&v, p, sizeof(v));
    return v;
}

INT64 Counter()
{
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}
} // namespace

// Takes over a flash mode left by another path. The compare-exchange turns the flag from 1 to 0,
// so one request is applied once even if two callers race; with the flag at 0 the flash mode stays
// as it was.
void CAdvCI3A::PrepareFrame()
{
    std::atomic_ref<UINT32> flag(m_pendingFlashFlag);
    UINT32 expected = 1;
    if (flag.compare_exchange_strong(expected, 0))
        m_aeInput.flash_mode = m_pendingFlashMode;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::PrepareFrame: torch %u mode %u/%u flash %u ae flash %u", m_torchState,
              m_captureMode, m_captureModeValue, m_flashNow.status, m_aeInput.flash_mode);
}

// Advances the statistics ring by at most one slot per frame. FinishFrame calls this on every
// path, so a frame that returned early also gives up its slot, unless m_statsArray is set. Equal
// read and write indices mean an empty ring, and the read index must not pass the write index.
void CAdvCI3A::ConsumeFrameSlot()
{
    // The frame owns the oldest committed slot; one that did not take it leaves it, so that the next frame's 3A
    // still reads its own statistics.
    if (m_slotTaken || m_statsArray != nullptr)
        return;
    m_slotTaken = true;
    const UINT32 read = m_statsReadIndex.load();
    if (read != m_statsWriteIndex.load())
        m_statsReadIndex = (read + 1) % kStatisticsSlots;
}

// Closes every frame, including dropped and failed ones. The event that OnNewFrameReady reset is
// set again here, so a thread waiting on it is released even when the frame brought no new
// results.
void CAdvCI3A::FinishFrame(bool measured)
{
    ConsumeFrameSlot();
    SetResultsReadyEvent();
    if (!measured)
        return;
    const INT64 elapsed = Counter() - m_stepStart;
    // A running average that gives the newest sample half the weight; zero means no sample yet.
    // Samples of 1000, 2000 and 1000 ticks give 1000, 1500 and 1250.
    m_averageTicks = m_averageTicks == 0 ? elapsed : (m_averageTicks + elapsed) / 2;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::OnNewFrameReady: average %lld ticks",
              static_cast<long long>(m_averageTicks));
    if (m_frameCounter == kTimedFrames && m_counterFrequency != 0)
    {
        // Ticks become whole milliseconds, rounded down, plus one. With 25000 ticks at 10 MHz, 2.5
        // becomes 2 and the result is 3. The added one also keeps the value above zero, which is
        // what stops OnNewFrameReady from timing further frames.
        m_stepDurationMs = m_averageTicks * 1000 / static_cast<INT64>(m_counterFrequency) + 1;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnNewFrameReady: step %lld ms", static_cast<long long>(m_stepDurationMs));
    }
}

// Chooses the one kind of work this frame does: a scheduled exposure, a still command, or the
// normal run. True tells OnNewFrameReady to go on with region settling, completion reports and the
// flash mode; false skips them, though the frame's entry is still published.
bool CAdvCI3A::RunFrameStep()
{
    m_3aRan = 1;
    if (m_scheduledExposureMode != 0)
    {
        OnScheduledFrame(m_currentStatistics != nullptr ? m_currentStatistics->frameNumber : m_currentFrameId);
        return false;
    }
    // A pending still command waits until the trigger sequencer is idle. Until then the frames
    // fall through to the normal run below, which is also what steps the sequencer onward.
    if (m_capturePending != 0 && IsTriggerSequencerIdle())
    {
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnNewFrameReady: still command %u", m_captureCommand);
        // Commands 1 to 5 and 7 are run here. Any other value, 6 included, makes no run in this
        // frame but still returns true.
        if (m_captureCommand >= 1 && m_captureCommand <= 7 && m_captureCommand != 6)
        {
            RunStillCommand(m_captureCommand);
            return false;
        }
        return true;
    }
    RunUlo(0);
    if (m_sequencer.active.load() != 0)
        StepTriggerSequencer(&m_sequencer);
    if (StepSmoothZoom(1) != 0)
    {
        m_zoomChanged = 1;
        ApplyZoomRatio(m_smoothZoom.current);
    }
    return true;
}

// The name a frame-settings entry carries: the module's hardware identifier for the modules known by it, else the
// sensor's name.
const char *CAdvCI3A::FrameSettingsName()
{
    return IsOV5693Module() || IsOV7251Module() || IsOV8865Module() ? m_sensorInfo.moduleString
                                                                    : m_sensorInfo.sensorName;
}

// Runs one frame's 3A step with m_mainLock held from start to end. The order matters: statistics
// are decoded first, the queue entry is prepared from them, the step runs, and only then is the
// entry published.
void CAdvCI3A::OnNewFrameReady()
{
    EnterCriticalSection(&m_mainLock);
    ++m_frameCounter;
    m_slotTaken = false;
    EtwWrite3AProbeEvent("CAdvCI3A::OnNewFrameReady", " + framecnt", m_frameCounter);
    ResetResultsReadyEvent();
    bool measured = false;
    // The step sits in a lambda so that its many early returns leave only the lambda. FinishFrame,
    // the closing probe event and the release of the lock below therefore happen on every path.
    [&] {
        if (m_captureMode == 5)
            return;
        if (m_tuningFile == nullptr && (IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_UNTUNED_A) ||
                                        IsEqualGUID(m_sensorInfo.moduleId, ORVEX_MODULE_UNTUNED_B)))
            return;
        const UINT32 isl = m_lastIslFrame;
        if (IsHdrCaptureStarted())
        {
            // The frame's entry repeats the last published results; its statistics are dropped.
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnNewFrameReady: HDR capture, frame %u repeats", isl);
            m_ispSettingsQueue.Fill3AResults(0xFFFFFFFF);
            return;
        }
        if (m_dropRate != 0)
        {
            // Keeps one frame in m_dropRate: at a rate of 3, frames 3 and 6 go on while 4 and 5
            // stop here. A rate of 1 drops nothing, and camera kinds 6 and 9 are exempt. The outer
            // test for zero also guards the modulo.
            if (isl % m_dropRate != 0 && m_cameraKind != 6 && m_cameraKind != 9)
            {
                DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::OnNewFrameReady: frame %u dropped (rate %u)", isl, m_dropRate);
                if (m_frameCounter > 10)
                    PublishIspInput(0);
                return;
            }
            if (m_frameCounter > 10)
                PublishIspInput(1);
        }
        // Timing starts only after the drop test, so dropped frames do not pull the average down.
        if (m_frameCounter <= kTimedFrames && m_stepDurationMs == 0)
        {
            m_stepStart = Counter();
            measured = true;
        }
        if (m_streamState != 0)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnNewFrameReady: stream state %u%s", m_streamState,
                      m_streamState == 2 ? " " : " ERROR");
            PublishIspInput(0);
            // The driver still learns the capture state of a stream that does not run.
            SendCaptureModeProperty();
            return;
        }
        // In capture mode 1 only the first frame runs the step, unless a scheduled exposure is
        // active. Mode 0xFFFFFFFF never runs it.
        if ((m_captureMode == 1 && m_frameCounter != 1 && m_scheduledExposureMode == 0) || m_captureMode == 0xFFFFFFFF)
            return;
        StepOneShotWhiteBalance();
        const HRESULT decoded = DecodeStatistics();
        if (FAILED(decoded))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnNewFrameReady: statistics of frame %u not decoded 0x%08x",
                      m_currentFrameId, static_cast<unsigned>(decoded));
            return;
        }
        m_completionMask = 0;
        if (m_embeddedDataSwitch != 0 && SUCCEEDED(GetEmbeddedDataInfo()))
            m_embeddedDataValid = 1;
        // On a special camera kind, an IR frame skips the privacy update only while privacy is
        // off; once privacy is on, IR frames update it too. In RGB-IR mode no frame updates it
        // here.
        const bool special = IsSpecialCameraKind();
        if (!IsRgbIrMode() && m_privacyDetection != 0 && !(special && m_privacyOn == 0 && IsIrFrame() != 0))
            UpdatePrivacyState();
        // Sensors whose frames alternate repeat the exposure they run with.
        if ((m_cameraKind == 6 || m_cameraKind == 7 || m_cameraKind == 9) && m_repeatExposure != 0)
            RecordAeResult(&GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->result);
        // The current history entry is recorded again as this frame's exposure, so the IR frame
        // still leaves an AE result although the library does not run on it.
        if ((special || IsRgbIrMode()) && IsIrFrame() != 0)
        {
            DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::OnNewFrameReady: IR frame %u takes no 3A", m_currentFrameId);
            RecordAeResult(&GetExposureHistoryEntry(static_cast<INT32>(m_historyIndex))->result);
            return;
        }
        if (FAILED(SetUloStatistics()))
            return;
        IspHistogramHolder *holders[2] = {&m_histogramView[0], &m_histogramView[1]};
        // The entry pairs the statistics with the exposure they were measured under, so it is
        // prepared before the run below can produce a newer one. A failure does not stop the step;
        // it only keeps the entry from being published.
        const HRESULT prepared = m_ispSettingsQueue.PrepareEntry(
            &m_streamRecord, m_currentStatistics, &m_statisticsExposure->result, holders, FrameSettingsName());
        m_ispSettingsQueue.SetRunStatus(0);
        // A one-time skip: this frame's entry is published without a run, and the next frame runs
        // again.
        if (m_skip3AOnce != 0)
            m_skip3AOnce = 0;
        else if (RunFrameStep())
        {
            StepRegionSettle();
            ReportCompletions();
            // Sets the flash mode the next run will see: 1 when the flash status is 1, otherwise
            // 2. It comes after the run so that the current frame is not affected.
            if (m_torchState == 0 && m_captureMode == 2)
                m_aeInput.flash_mode = m_flashNow.status == 1 ? 1 : 2;
        }
        if (SUCCEEDED(prepared))
            m_ispSettingsQueue.Publish();
    }();
    FinishFrame(measured);
    EtwWrite3AProbeEvent("CAdvCI3A::OnNewFrameReady", " -", 0);
    LeaveCriticalSection(&m_mainLock);
}

// Empties the driver's update queue, one method call per event, and handles the events in the
// order they are read. The lock is not held across the drain; the warm-start branch takes it for
// itself.
void CAdvCI3A::OnISPUpdate()
{
    CTraceScope scope("CAdvCI3A::OnISPUpdate");
    EtwWrite3AProbeEvent("CAdvCI3A::OnISPUpdate", " +", 0);
    for (UINT32 drained = 0; m_ksControl != nullptr && drained < kUpdateDrainLimit; ++drained)
    {
        // Zeroed anew for each event, so no payload bytes of the previous one remain.
        BYTE event[kUpdateEventSize] = {};
        KSMETHOD method = {};
        method.Set = KSMETHODSETID_OrvexQueues;
        method.Id = 0;
        method.Flags = KSMETHOD_TYPE_SEND;
        ULONG returned = 0;
        const HRESULT hr = m_ksControl->KsMethod(&method, sizeof(method), event, sizeof(event), &returned);
        // A failed call or a short answer ends the drain. Only the failure is traced.
        if (FAILED(hr) || returned < kUpdateEventSize)
        {
            if (FAILED(hr))
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnISPUpdate: 0x%08x", static_cast<unsigned>(hr));
            break;
        }
        GUID id;
        memcpy(&id, event, sizeof(id));
        const BYTE *payload = event + kUpdatePayload;
        // The first four payload bytes, which several events use as their whole argument. Events
        // with a larger record read the payload directly.
        const UINT32 word = U32At(payload);
        if (IsEqualGUID(id, UPDATE_STREAM_START))
            OnStreamStart(payload, kUpdateEventSize - kUpdatePayload);
        else if (IsEqualGUID(id, UPDATE_STREAM_STOP))
            OnStreamStop();
        else if (IsEqualGUID(id, UPDATE_DRIVER_STATE))
            SetDriverStateWord(word);
        else if (IsEqualGUID(id, UPDATE_PROC_AMP))
            SetVideoProcAmp(payload);
        else if (IsEqualGUID(id, UPDATE_CAMERA_CONTROL))
        {
            KSPROPERTY_CAMERACONTROL_S control;
            memcpy(&control, payload, sizeof(control));
            ApplyCameraControl(&control);
        }
        else if (IsEqualGUID(id, UPDATE_WARM_START))
        {
            EnterCriticalSection(&m_mainLock);
            if (m_captureMode == 2 && m_torchState == 0)
            {
                // A nonzero word makes one extra run with the flash mode at 0, then sets the mode
                // from the flash status again. The lock keeps a frame from running in between with
                // the temporary 0.
                if (word != 0)
                {
                    m_aeInput.flash_mode = 0;
                    RunUlo(1);
                    m_aeInput.flash_mode = m_flashNow.status == 1 ? 1 : 2;
                }
                else
                    m_aeInput.flash_mode = 2;
            }
            LeaveCriticalSection(&m_mainLock);
        }
        else if (IsEqualGUID(id, UPDATE_HDR_MODE))
            SetHdrMode(&word);
        else if (IsEqualGUID(id, UPDATE_IGNORED))
            continue;
        else if (IsEqualGUID(id, UPDATE_STRETCH))
            m_stretchLevel = payload[0];
        else if (IsEqualGUID(id, UPDATE_FORCED_RATE))
        {
            m_forcedFrameRate = word;
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnISPUpdate: forced frame rate %u", word);
        }
        else if (IsEqualGUID(id, UPDATE_ORIENTATION))
        {
            // A value of 360 or more ends the whole drain, not just this event, and leaves the
            // stored orientation unchanged.
            if (word >= 360)
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnISPUpdate: orientation %u", word);
                break;
            }
            m_orientationValue = word < 180 ? 0 : word == 235 ? 2 : 1;
            FireClassCallback(7, &m_orientationValue);
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::OnISPUpdate: orientation %u -> %d", word, m_orientationValue);
        }
        else
        {
            // An unknown event also ends the drain, whereas UPDATE_IGNORED is passed over and the
            // loop goes on. A new driver event therefore needs its own branch, or it stops those
            // queued behind it from being read in this call.
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::OnISPUpdate: unknown event {%08X-%04X-%04X}",
                      static_cast<unsigned>(id.Data1), id.Data2, id.Data3);
            break;
        }
    }
    EtwWrite3AProbeEvent("CAdvCI3A::OnISPUpdate", " -", 0);
}

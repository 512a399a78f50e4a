#include "ctrl3a/SensorSettingsScheduler.h"

#include "common/Tracing.h"
#include "ctrl3a/IspSettingsEntry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
UINT32 GetU32(const BYTE *p, UINT32 offset)
{
    UINT32 v = 0;
    memcpy(&v, p + offset, sizeof(v));
    return v;
}

UINT64 GetU64(const BYTE *p, UINT32 offset)
{
    UINT64 v = 0;
    memcpy(&v, p + offset, sizeof(v));
    return v;
}

void PutU32(BYTE *p, UINT32 offset, UINT32 value)
{
    memcpy(p + offset, &value, sizeof(value));
}

void PutU64(BYTE *p, UINT32 offset, UINT64 value)
{
    memcpy(p + offset, &value, sizeof(value));
}

// The words from 48 on: prepared, exposure valid, lens valid and the last zero word.
void ClearApplyWords(BYTE *record)
{
    memset(record + SETTINGS_PREPARED, 0, kSensorSettingsRecordSize - SETTINGS_PREPARED);
}

// What one frame of the blob asks for.
struct FrameItems
{
    CaptureRequest request;
    bool exposureItem; // an exposure-time, EV or ISO item
    bool focusItem;
};

void FillSlot(CaptureRequestItem *slot, UINT64 flags, UINT64 value)
{
    slot->flags = flags;
    slot->value = value;
    slot->present = 1;
}

// Reads the frame at `offset` of the blob's `total` bytes; false when the frame or one of its first five items
// does not fit: a frame is at least its header and ends inside the blob, an item at least its header and ends
// inside its frame. `next` takes the offset of the following frame.
bool ReadFrame(const BYTE *blob, UINT32 total, UINT32 offset, FrameItems *items, UINT32 *next)
{
    if (offset > total || total - offset < SEQUENCE_FRAME_HEADER_SIZE)
        return false;
    const UINT32 frameSize = GetU32(blob, offset);
    if (frameSize < SEQUENCE_FRAME_HEADER_SIZE || frameSize > total - offset)
        return false;
    const UINT32 end = offset + frameSize;
    const UINT32 count = std::min<UINT32>(GetU32(blob, offset + 8), SEQUENCE_ITEMS_USED);
    *items = {};
    UINT32 at = offset + SEQUENCE_FRAME_HEADER_SIZE;
    for (UINT32 i = 0; i < count; ++i)
    {
        if (end - at < SEQUENCE_ITEM_HEADER_SIZE)
            return false;
        const UINT32 size = GetU32(blob, at);
        if (size < SEQUENCE_ITEM_HEADER_SIZE || size > end - at)
            return false;
        const UINT32 type = GetU32(blob, at + 4);
        const UINT64 flags = GetU64(blob, at + 8);
        const UINT64 value = size >= SEQUENCE_ITEM_SIZE ? GetU64(blob, at + 16) : 0;
        CaptureRequestItem *slots = items->request.items;
        switch (type)
        {
        case SEQUENCE_ITEM_EXPOSURE_TIME:
            FillSlot(&slots[CAPTURE_ITEM_EXPOSURE_TIME], flags, value);
            items->exposureItem = true;
            break;
        case SEQUENCE_ITEM_EV_COMPENSATION:
            FillSlot(&slots[CAPTURE_ITEM_EV_COMPENSATION], flags, value);
            items->exposureItem = true;
            break;
        case SEQUENCE_ITEM_ISO:
            FillSlot(&slots[CAPTURE_ITEM_ISO], flags, value);
            items->exposureItem = true;
            break;
        case SEQUENCE_ITEM_FLASH:
            FillSlot(&slots[CAPTURE_ITEM_FLASH], flags, value);
            break;
        case SEQUENCE_ITEM_FOCUS:
            FillSlot(&slots[CAPTURE_ITEM_FOCUS], flags, value);
            items->focusItem = true;
            break;
        case SEQUENCE_ITEM_CONFIRMATION:
            FillSlot(&slots[CAPTURE_ITEM_CONFIRMATION], flags, 0);
            break;
        default:
            break;
        }
        at += size;
    }
    *next = end;
    return true;
}

UINT32 SequenceFrameCount(const std::vector<BYTE> &copy)
{
    return copy.size() >= 8 ? GetU32(copy.data(), 4) : 0;
}

class CLock
{
  public:
    explicit CLock(CRITICAL_SECTION *lock) : m_lock(lock)
    {
        EnterCriticalSection(m_lock);
    }
    ~CLock()
    {
        LeaveCriticalSection(m_lock);
    }
    CLock(const CLock &) = delete;
    CLock &operator=(const CLock &) = delete;

  private:
    CRITICAL_SECTION *m_lock;
};

void FreeEntryGrids(ExposureHistoryEntry *entry)
{
    for (ka_ulo_ae_weight_grid &grid : entry->grids)
    {
        free(grid.weights);
        grid = {};
    }
}
} // namespace

CSensorSettingsScheduler::CSensorSettingsScheduler()
{
    InitializeCriticalSection(&m_lock);
    for (UINT32 k = 0; k < kSensorSettingsMaxSteps; ++k)
        m_steps[k].history = &m_stepExposures[k];
}

CSensorSettingsScheduler::~CSensorSettingsScheduler()
{
    Release();
    for (ExposureHistoryEntry &entry : m_stepExposures)
        FreeEntryGrids(&entry);
    DeleteCriticalSection(&m_lock);
}

HRESULT CSensorSettingsScheduler::Init(CAdvCI3A *controller, IKsControl *control)
{
    if (controller == nullptr || control == nullptr)
        return E_POINTER;
    CLock lock(&m_lock);
    m_controller = controller;
    m_control = control;
    if (m_aeHolder == nullptr)
    {
        m_aeHolder = new (std::nothrow) ExposureHistoryEntry();
        if (m_aeHolder == nullptr)
            return E_POINTER;
        CAdvCI3A::PointEntry(m_aeHolder, 1);
        m_aeHolder->result.num_flashes = 1;
    }
    m_aeOutput.history = m_aeHolder;
    DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::Init: done");
    return S_OK;
}

void CSensorSettingsScheduler::FreeAeHolder()
{
    if (m_aeHolder == nullptr)
        return;
    FreeEntryGrids(m_aeHolder);
    delete m_aeHolder;
    m_aeHolder = nullptr;
    m_aeOutput.history = nullptr;
}

void CSensorSettingsScheduler::Release()
{
    CLock lock(&m_lock);
    m_sequence.reset();
    FreeAeHolder();
    m_controller = nullptr;
    m_control = nullptr;
}

HRESULT CSensorSettingsScheduler::SetSequence(const void *blob, UINT32 available)
{
    if (blob == nullptr)
        return E_POINTER;
    const BYTE *bytes = static_cast<const BYTE *>(blob);
    if (available < 8)
        return E_INVALIDARG;
    const UINT32 total = GetU32(bytes, 0);
    const INT32 count = static_cast<INT32>(GetU32(bytes, 4));
    if (count <= 0 || total == 0)
        return E_INVALIDARG;
    // Each frame has one of the step records: a longer sequence is refused, not cut.
    if (static_cast<UINT32>(count) > kSensorSettingsMaxSteps)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CSensorSettingsScheduler::SetSequence: %d frames, at most %u", count,
                  kSensorSettingsMaxSteps);
        return E_INVALIDARG;
    }
    if (total > available || total < SEQUENCE_HEADER_SIZE)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CSensorSettingsScheduler::SetSequence: total size %u of %u bytes", total,
                  available);
        return E_INVALIDARG;
    }
    UINT32 offset = SEQUENCE_HEADER_SIZE;
    for (INT32 k = 0; k < count; ++k)
    {
        FrameItems items;
        if (!ReadFrame(bytes, total, offset, &items, &offset))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CSensorSettingsScheduler::SetSequence: frame %d does not fit %u bytes", k,
                      total);
            return E_INVALIDARG;
        }
        // An EV past the sensor's two stops is taken: the step is applied at the edge of the range.
    }
    std::unique_ptr<SequenceHolder> holder(new (std::nothrow) SequenceHolder());
    if (holder == nullptr)
        return E_POINTER;
    try
    {
        holder->copy.assign(bytes, bytes + total);
    }
    catch (const std::bad_alloc &)
    {
        return E_POINTER;
    }
    holder->firstFrameOffset = SEQUENCE_HEADER_SIZE;
    CLock lock(&m_lock);
    m_sequence = std::move(holder);
    DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::SetSequence: %d frames, %u bytes", count, total);
    return S_OK;
}

UINT32 CSensorSettingsScheduler::GetFrameCount() const
{
    return m_sequence != nullptr ? SequenceFrameCount(m_sequence->copy) : 0;
}

HRESULT CSensorSettingsScheduler::StartSequence(UINT32 enable)
{
    CLock lock(&m_lock);
    DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::StartSequence: enable %u state %u", enable, m_state.load());
    if (enable != 0 && (m_state == SCHEDULER_IDLE || m_state == SCHEDULER_RECOVERY))
        m_state = SCHEDULER_REQUESTED;
    return S_OK;
}

HRESULT CSensorSettingsScheduler::OnHdrMode(UINT32 enable)
{
    DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::OnHdrMode: %u", enable);
    return S_OK;
}

HRESULT CSensorSettingsScheduler::StartCapture()
{
    CLock lock(&m_lock);
    m_armed = 1;
    if (m_state == SCHEDULER_WAITING && m_controller != nullptr && m_controller->m_cameraKind == 0)
    {
        m_controller->RestoreExposureSettings(&m_saved);
        m_state = SCHEDULER_STEPPING;
    }
    DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::StartCapture: state %u", m_state.load());
    return S_OK;
}

HRESULT CSensorSettingsScheduler::PrepareSequence()
{
    m_retryCounter = 0;
    m_pendingConfirmations = 0;
    m_lastStepConfirmed = 0;
    if (m_sequence == nullptr)
    {
        m_state = SCHEDULER_RECOVERY;
        m_recoveryCounter = 0;
        if (m_statisticsCopyArmed != 0 && m_controller != nullptr)
        {
            m_controller->SetStillStatistics();
            m_statisticsCopyArmed = 0;
        }
        DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::PrepareSequence: no sequence");
        return S_OK;
    }
    if (m_controller == nullptr)
        return E_POINTER;
    const std::vector<BYTE> &copy = m_sequence->copy;
    const UINT32 total = static_cast<UINT32>(copy.size());
    const UINT32 count = SequenceFrameCount(copy);
    UINT32 offset = m_sequence->firstFrameOffset;
    bool previousExposure = false;
    for (UINT32 k = 0; k < count && k < kSensorSettingsMaxSteps; ++k)
    {
        FrameItems items;
        if (!ReadFrame(copy.data(), total, offset, &items, &offset))
            return E_INVALIDARG;
        m_request = items.request;
        const UINT32 delay5 = items.exposureItem || previousExposure ? 5 : 0;
        const UINT32 focus2 = items.focusItem ? 2 : 0;
        SensorSettingsStep &step = m_steps[k];
        memset(step.record, 0, sizeof(step.record));
        step.aeHead = {};
        step.delay = std::max({delay5, focus2, 2u});
        const HRESULT hr =
            m_controller->ApplyCaptureExposure(&m_request, &step, &m_aeOutput, m_stepResults[k], k == 0 ? 1 : 0, 1, 1);
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CSensorSettingsScheduler::PrepareSequence: step %u 0x%08X", k,
                      static_cast<unsigned>(hr));
            return hr;
        }
        const CaptureRequestItem &confirmation = m_request.items[CAPTURE_ITEM_CONFIRMATION];
        const UINT64 flags = confirmation.present != 0 ? confirmation.flags : 0;
        PutU64(step.record, SETTINGS_CONFIRMATION, flags);
        if ((flags & 1) != 0)
        {
            ++m_pendingConfirmations;
            if (k + 1 == count)
                m_lastStepConfirmed = 1;
        }
        PutU32(step.record, SETTINGS_STEP, k);
        PutU32(step.record, SETTINGS_PREPARED, 1);
        if (k == 0)
            m_firstRequest = m_request;
        previousExposure = items.exposureItem;
        DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::PrepareSequence: step %u delay %u, %u x 100 ns, lens %u",
                  k, step.delay, GetU32(step.record, SETTINGS_EXPOSURE_TIME), GetU32(step.record, SETTINGS_LENS));
    }
    m_preparedSteps = std::min(count, kSensorSettingsMaxSteps);
    m_state = SCHEDULER_PREPARED;
    // A sequence ends in the AE recovery, which counts its four frames from 0 again.
    m_recoveryCounter = 0;
    m_appliedFrames.clear();
    m_confirmationFrames.clear();
    m_controller->CopyStatisticsForStill();
    m_statisticsCopyArmed = 1;
    return S_OK;
}

HRESULT CSensorSettingsScheduler::OnFrame(UINT32 frameNumber)
{
    CLock lock(&m_lock);
    DmftTrace(DMFT_TRACE_VERBOSE, "CSensorSettingsScheduler::OnFrame: frame %u state %u", frameNumber, m_state.load());
    HRESULT hr = S_OK;
    if (m_state == SCHEDULER_REQUESTED)
    {
        hr = PrepareSequence();
        if (FAILED(hr))
            return hr;
    }
    if (m_state == SCHEDULER_PREPARED)
    {
        m_currentStep = 0;
        m_remainingDelay = m_steps[0].delay;
        if (m_controller == nullptr)
            return E_POINTER;
        if (m_controller->IsSequenceFlashCapturePossible())
        {
            m_state = SCHEDULER_WAITING;
            m_controller->SaveExposureSettings(&m_firstRequest, &m_saved);
            if (!m_controller->BeginSequenceFocusOrPreFlash())
            {
                m_controller->RestoreExposureSettings(&m_saved);
                m_state = SCHEDULER_STEPPING;
            }
        }
        else
            m_state = SCHEDULER_STEPPING;
        hr = S_OK;
    }
    switch (m_state.load())
    {
    case SCHEDULER_IDLE: {
        if (m_controller != nullptr)
            m_controller->RunUlo(0);
        BYTE record[kSensorSettingsRecordSize] = {};
        PutU32(record, SETTINGS_FRAME, frameNumber);
        hr = SendSettings(record);
        break;
    }
    case SCHEDULER_WAITING:
        if (m_controller != nullptr)
            m_controller->StepSequenceCaptureCommand();
        if (m_state == SCHEDULER_WAITING && m_flashFrameSent == 0 && m_currentStep < kSensorSettingsMaxSteps)
        {
            BYTE record[kSensorSettingsRecordSize];
            memcpy(record, m_steps[m_currentStep].record, sizeof(record));
            PutU32(record, SETTINGS_FRAME, frameNumber);
            PutU32(record, SETTINGS_FINAL, 0);
            ClearApplyWords(record);
            hr = SendSettings(record);
        }
        m_flashFrameSent = 0;
        break;
    case SCHEDULER_STEPPING:
        hr = StepFrame(frameNumber);
        break;
    case SCHEDULER_RECOVERY:
        // The frame that ends the recovery sends nothing: the idle records start with the next one.
        if (m_recoveryCounter > 3)
        {
            m_state = SCHEDULER_IDLE;
            hr = S_OK;
            DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::OnFrame: AE recovery done");
            break;
        }
        // Only an AE result computed for a sequence is sent as the live exposure: without one (a request
        // without a sequence) the records apply nothing and the history is left alone.
        if (m_recoveryCounter == 0 && GetU32(m_aeOutput.record, SETTINGS_EXPOSURE_TIME) != 0)
        {
            PutU32(m_aeOutput.record, SETTINGS_EXPOSURE_VALID, 1);
            PutU32(m_aeOutput.record, SETTINGS_LENS_VALID, 1);
            if (m_controller != nullptr)
                m_controller->RecordScheduledAeResult(m_aeHolder != nullptr ? &m_aeHolder->result : nullptr);
        }
        ++m_recoveryCounter;
        PutU32(m_aeOutput.record, SETTINGS_FRAME, frameNumber);
        hr = SendSettings(m_aeOutput.record);
        PutU32(m_aeOutput.record, SETTINGS_EXPOSURE_VALID, 0);
        PutU32(m_aeOutput.record, SETTINGS_LENS_VALID, 0);
        break;
    default:
        DmftTrace(DMFT_TRACE_VERBOSE, "CSensorSettingsScheduler::OnFrame: nothing in state %u", m_state.load());
        break;
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CSensorSettingsScheduler::OnFrame: state %u 0x%08X", m_state.load(),
              static_cast<unsigned>(hr));
    return hr;
}

HRESULT CSensorSettingsScheduler::StepFrame(UINT32 frameNumber)
{
    if (m_controller == nullptr)
        return E_POINTER;
    if (m_armed == 0)
    {
        m_controller->RunUlo(0);
        return S_OK;
    }
    const UINT32 k = m_currentStep;
    if (k >= m_preparedSteps)
        return S_OK;
    SensorSettingsStep &step = m_steps[k];
    HRESULT hr = S_OK;
    if (m_remainingDelay != 0 || GetU32(step.record, SETTINGS_FINAL) == 0)
    {
        const bool last = m_remainingDelay == 0;
        PutU32(step.record, SETTINGS_FRAME, frameNumber);
        PutU32(step.record, SETTINGS_FINAL, last ? 1 : 0);
        hr = SendSettings(step.record);
        if (FAILED(hr) && m_retryCounter < kSensorSettingsMaxRetries)
        {
            // The next frame sends again, the exposure and lens still asked for.
            ++m_retryCounter;
        }
        else
        {
            // Exposure and lens go with the first send that reached the driver only.
            ClearApplyWords(step.record);
            if (!last)
                --m_remainingDelay;
            m_retryCounter = 0;
        }
    }
    m_controller->DisableUloRuns(&step.aeHead);
    m_controller->RunUlo(0);
    m_controller->EnableUloRuns();
    FillFrameEntry(k);
    return hr;
}

void CSensorSettingsScheduler::FillFrameEntry(UINT32 step)
{
    if (m_controller == nullptr || step >= kSensorSettingsMaxSteps)
        return;
    IspSettingsEntry entry = {};
    memcpy(reinterpret_cast<BYTE *>(&entry) + kIsp3AResultsOffset, m_stepResults[step], kIsp3AResultsSize);
    CIspSettingsQueue &queue = m_controller->GetFrameSettingsQueue();
    queue.SetLensState(entry.lensPosition, entry.afState);
    queue.SetPrivateControlMode(entry.privateControlMode);
    queue.SetExposureMode(entry.exposureMode);
    queue.SetAeControlState(entry.aeControlState);
    queue.SetEvCompensation(entry.evCompensation, entry.evStepFlags, entry.evShift);
    queue.SetAeResultValue(entry.aeResultValue);
    queue.SetIsoSpeed(entry.isoSpeed, entry.manualIso);
    queue.SetExposureTime(entry.exposureTime);
}

UINT32 CSensorSettingsScheduler::AdvanceStep()
{
    CLock lock(&m_lock);
    if (m_sequence == nullptr)
        return 0;
    // The steps prepared count, whatever sequence was set since.
    const UINT32 count = m_preparedSteps;
    // Past the last step there is nothing more to advance to.
    if (m_currentStep >= count)
        return m_currentStep;
    ++m_currentStep;
    if (m_currentStep >= count)
    {
        m_state = SCHEDULER_RECOVERY;
        m_recoveryCounter = 0;
        m_armed = 0;
    }
    else
        m_remainingDelay = m_steps[m_currentStep].delay;
    DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::AdvanceStep: step %u state %u", m_currentStep,
              m_state.load());
    return m_currentStep;
}

HRESULT CSensorSettingsScheduler::OnFlashCaptureDone(UINT32 frameNumber)
{
    CLock lock(&m_lock);
    BYTE record[kSensorSettingsRecordSize];
    memcpy(record, m_aeOutput.record, sizeof(record));
    PutU32(record, SETTINGS_EXPOSURE_VALID, 1);
    PutU32(record, SETTINGS_LENS_VALID, 1);
    PutU32(record, SETTINGS_FRAME, frameNumber);
    PutU32(record, SETTINGS_FINAL, 1);
    const HRESULT hr = SendSettings(record);
    m_flashFrameSent = 1;
    if (m_controller != nullptr)
    {
        FillFrameEntry(m_currentStep);
        CIspSettingsQueue &queue = m_controller->GetFrameSettingsQueue();
        queue.SetFlashState(3);
        queue.SetFlashPower(100);
        m_controller->RestoreExposureSettings(&m_saved);
    }
    DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::OnFlashCaptureDone: frame %u 0x%08X", frameNumber,
              static_cast<unsigned>(hr));
    return hr;
}

HRESULT CSensorSettingsScheduler::ResumeAfterFlash(UINT32 frameNumber)
{
    CLock lock(&m_lock);
    const UINT32 k = m_currentStep < kSensorSettingsMaxSteps ? m_currentStep : 0;
    BYTE record[kSensorSettingsRecordSize];
    memcpy(record, m_steps[k].record, sizeof(record));
    PutU32(record, SETTINGS_FRAME, frameNumber);
    PutU32(record, SETTINGS_FINAL, 0);
    ClearApplyWords(record);
    const HRESULT hr = SendSettings(record);
    m_remainingDelay = m_steps[k].delay;
    m_state = SCHEDULER_STEPPING;
    if (m_aeHolder != nullptr)
    {
        for (UINT32 i = 0; i < kExposureHistoryExposures; ++i)
        {
            m_aeHolder->params[i] = {};
            m_aeHolder->sensor[i] = {};
        }
        m_aeHolder->flash = {};
    }
    DmftTrace(DMFT_TRACE_INFO, "CSensorSettingsScheduler::ResumeAfterFlash: frame %u step %u 0x%08X", frameNumber, k,
              static_cast<unsigned>(hr));
    return hr;
}

HRESULT CSensorSettingsScheduler::SendSettings(BYTE *record)
{
    if (record == nullptr)
        return E_POINTER;
    const UINT32 frame = GetU32(record, SETTINGS_FRAME);
    const UINT32 last = GetU32(record, SETTINGS_FINAL);
    DmftTrace(DMFT_TRACE_VERBOSE, "CSensorSettingsScheduler::SendSettings: frame %u final %u step %u confirm 0x%llx",
              frame, last, GetU32(record, SETTINGS_STEP),
              static_cast<unsigned long long>(GetU64(record, SETTINGS_CONFIRMATION)));
    if (GetU32(record, SETTINGS_EXPOSURE_VALID) != 0 && m_controller != nullptr)
    {
        // The exposure control reports the time the sensor now runs with.
        m_controller->SetManualExposureTime(GetU32(record, SETTINGS_EXPOSURE_TIME));
    }
    HRESULT r = E_POINTER;
    if (m_control != nullptr)
    {
        KSPROPERTY property = {};
        property.Set = KSPROPSETID_OrvexSensorSettings;
        property.Id = 0;
        property.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        r = m_control->KsProperty(&property, sizeof(property), record, kSensorSettingsRecordSize, &returned);
    }
    if (last != 0)
    {
        m_appliedFrames.push_back(frame);
        if ((record[0] & 1) != 0)
            m_confirmationFrames.push_back(frame);
    }
    if (FAILED(r))
        DmftTrace(DMFT_TRACE_WARNING, "CSensorSettingsScheduler::SendSettings: frame %u 0x%08X", frame,
                  static_cast<unsigned>(r));
    return r;
}

bool CSensorSettingsScheduler::PopAppliedUpTo(UINT32 frameNumber, UINT32 *popped)
{
    CLock lock(&m_lock);
    bool any = false;
    while (!m_appliedFrames.empty() && m_appliedFrames.front() <= frameNumber)
    {
        if (popped != nullptr)
            *popped = m_appliedFrames.front();
        m_appliedFrames.pop_front();
        any = true;
    }
    return any;
}

UINT32 CSensorSettingsScheduler::PopPendingUpTo(UINT32 frameNumber)
{
    CLock lock(&m_lock);
    if (m_confirmationFrames.empty() || m_confirmationFrames.front() > frameNumber)
        return 0;
    m_confirmationFrames.pop_front();
    if (m_pendingConfirmations != 0)
        --m_pendingConfirmations;
    return 1;
}

UINT32 CSensorSettingsScheduler::IsConfirmationQueueEmpty()
{
    CLock lock(&m_lock);
    return m_pendingConfirmations == 0 ? 1 : 0;
}

UINT32 CSensorSettingsScheduler::IsLastStepConfirmed()
{
    CLock lock(&m_lock);
    return m_lastStepConfirmed;
}

UINT32 CSensorSettingsScheduler::IsActive()
{
    CLock lock(&m_lock);
    return m_state != SCHEDULER_IDLE ? 1 : 0;
}

bool CSensorSettingsScheduler::IsReadyForStatistics() const
{
    return m_state != SCHEDULER_RECOVERY || m_recoveryCounter > 3;
}

const ka_ulo_ae_results *CSensorSettingsScheduler::GetCurrentStepAeResult() const
{
    return m_currentStep < kSensorSettingsMaxSteps ? &m_steps[m_currentStep].aeHead : nullptr;
}

ExposureHistoryEntry *CSensorSettingsScheduler::GetCurrentStepExposure()
{
    if (m_state != SCHEDULER_STEPPING || m_currentStep >= m_preparedSteps)
        return nullptr;
    ExposureHistoryEntry &entry = m_stepExposures[m_currentStep];
    return entry.result.exposures != nullptr && entry.result.num_exposures != 0 ? &entry : nullptr;
}

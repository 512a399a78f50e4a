// The sensor-settings scheduler of a variable photo sequence. The application hands over a per-frame settings
// blob (frames, each with exposure time, flash, EV, ISO, focus and photo-confirmation items); the scheduler
// computes every frame's sensor exposure and lens position once with the 3A library, then feeds them to the
// driver one frame at a time as 64-byte sensor-settings records, and keeps the frame numbers at which each step's
// settings were sent for the last time so that the output pins can match captured frames to steps. Between
// sequences every frame gets an empty record; after a sequence the live AE exposure goes out for four frames.
#pragma once

#include "ctrl3a/AdvCI3A.h"

#include <platform/ks.h>
#include <platform/sync.h>
#include <platform/types.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

// {1985AD93-3E75-4AAB-949B-14ADC92E7579}: the driver's sensor-settings record set (id 0, 64 bytes).
DEFINE_GUID(KSPROPSETID_OrvexSensorSettings, 0x1985AD93, 0x3E75, 0x4AAB, 0x94, 0x9B, 0x14, 0xAD, 0xC9, 0x2E, 0x75,
            0x79);

constexpr UINT32 kSensorSettingsRecordSize = 64;
constexpr UINT32 kSensorSettingsMaxSteps = 18;
// The sends of one step that may fail before its delay counts on anyway.
constexpr UINT32 kSensorSettingsMaxRetries = 4;

// The per-frame settings blob: {u32 total size, u32 frame count, 32 bytes}, then the frames. A frame: {u32 size,
// u32, u32 item count, u32}, then its items. An item: {u32 size, u32 type, u64 flags, u64 value}; an item that
// carries no value may end after its flags.
enum : UINT32
{
    SEQUENCE_HEADER_SIZE = 40,
    SEQUENCE_FRAME_HEADER_SIZE = 16,
    SEQUENCE_ITEM_HEADER_SIZE = 16,
    SEQUENCE_ITEM_SIZE = 24,
    SEQUENCE_ITEMS_USED = 5,
};
enum : UINT32
{
    SEQUENCE_ITEM_EXPOSURE_TIME = 1,
    SEQUENCE_ITEM_FLASH = 2,
    SEQUENCE_ITEM_EV_COMPENSATION = 3,
    SEQUENCE_ITEM_ISO = 4,
    SEQUENCE_ITEM_FOCUS = 5,
    SEQUENCE_ITEM_CONFIRMATION = 6,
};

enum : UINT32
{
    SCHEDULER_IDLE = 0,
    SCHEDULER_PREPARED = 1,
    SCHEDULER_WAITING = 2,
    SCHEDULER_STEPPING = 3,
    SCHEDULER_RECOVERY = 4,
    SCHEDULER_REQUESTED = 10,
};

class CSensorSettingsScheduler
{
  public:
    CSensorSettingsScheduler();
    ~CSensorSettingsScheduler();
    CSensorSettingsScheduler(const CSensorSettingsScheduler &) = delete;
    CSensorSettingsScheduler &operator=(const CSensorSettingsScheduler &) = delete;

    HRESULT Init(CAdvCI3A *controller, IKsControl *control);
    void Release();
    // blob: the application's settings blob, `available` bytes of it readable. The total size, the frame count
    // (1 to 18) and every frame and item size are checked against the bytes there are before anything is kept.
    HRESULT SetSequence(const void *blob, UINT32 available);
    HRESULT StartSequence(UINT32 enable);
    HRESULT OnHdrMode(UINT32 enable);
    HRESULT StartCapture();
    HRESULT OnFrame(UINT32 frameNumber);
    UINT32 AdvanceStep();
    HRESULT OnFlashCaptureDone(UINT32 frameNumber);
    HRESULT ResumeAfterFlash(UINT32 frameNumber);
    HRESULT SendSettings(BYTE *record);
    bool PopAppliedUpTo(UINT32 frameNumber, UINT32 *popped);
    UINT32 PopPendingUpTo(UINT32 frameNumber);
    UINT32 IsConfirmationQueueEmpty();
    UINT32 IsLastStepConfirmed();
    // 1 while the scheduler is not idle (a sequence is requested, prepared, waiting, stepping or recovering), read
    // under the lock.
    UINT32 IsActive();
    bool IsReadyForStatistics() const;
    const ka_ulo_ae_results *GetCurrentStepAeResult() const;
    ExposureHistoryEntry *GetAeResultHolder() const
    {
        return m_aeHolder;
    }
    // While the steps run (state 3): the deep copy of the current step's AE result, the exposure its statistics
    // were taken with; null otherwise.
    ExposureHistoryEntry *GetCurrentStepExposure();

    UINT32 GetState() const
    {
        return m_state;
    }
    UINT32 GetCurrentStep() const
    {
        return m_currentStep;
    }
    UINT32 GetFrameCount() const;
    const SensorSettingsStep &GetStep(UINT32 index) const
    {
        return m_steps[index < kSensorSettingsMaxSteps ? index : 0];
    }
    UINT32 GetRemainingDelay() const
    {
        return m_remainingDelay;
    }
    UINT32 GetPendingConfirmations() const
    {
        return m_pendingConfirmations;
    }

  private:
    struct SequenceHolder
    {
        std::vector<BYTE> copy;
        UINT32 firstFrameOffset;
    };
    HRESULT PrepareSequence();
    HRESULT StepFrame(UINT32 frameNumber);
    void FillFrameEntry(UINT32 step);
    void FreeAeHolder();

    CRITICAL_SECTION m_lock;
    CAdvCI3A *m_controller = nullptr;
    IKsControl *m_control = nullptr;
    std::unique_ptr<SequenceHolder> m_sequence;
    SensorSettingsStep m_steps[kSensorSettingsMaxSteps] = {};
    UINT32 m_currentStep = 0;
    // Steps of the sequence the last preparation computed.
    UINT32 m_preparedSteps = 0;
    SensorSettingsStep m_aeOutput = {};
    ExposureHistoryEntry *m_aeHolder = nullptr;
    BYTE m_stepResults[kSensorSettingsMaxSteps][kCaptureResultsSize] = {};
    CaptureRequest m_request = {};
    CaptureRequest m_firstRequest = {};
    SavedExposureSettings m_saved = {};
    UINT32 m_pendingConfirmations = 0;
    UINT32 m_lastStepConfirmed = 0;
    // Changed under the lock; read without it by the pins' and the callbacks' threads.
    std::atomic<UINT32> m_state{SCHEDULER_IDLE};
    UINT32 m_remainingDelay = 0;
    UINT32 m_recoveryCounter = 0;
    UINT32 m_armed = 0;
    UINT32 m_flashFrameSent = 0;
    UINT32 m_retryCounter = 0;
    UINT32 m_statisticsCopyArmed = 0;
    std::deque<UINT32> m_appliedFrames;
    std::deque<UINT32> m_confirmationFrames;
    // The deep copies of the steps' AE results (each step record's history points at its own).
    ExposureHistoryEntry m_stepExposures[kSensorSettingsMaxSteps] = {};
};

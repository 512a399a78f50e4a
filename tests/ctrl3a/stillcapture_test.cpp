// The still-capture command machine, the pre-flash decision, the manual controls, the zoom and the sensor-driver
// configuration, on a controller without a driver whose AE answer and AF state the test sets.
#include "ctrl3a_test_controller.h"

#include "ctrl3a/AdvCI3ATnr.h"
#include "ctrl3a/CpfStore.h"
#include "ulo/ka_ulo_results.h"

#include <gtest/gtest.h>

#include <platform/mf.h>

#include <cmath>
#include <vector>

namespace
{

class RecordingCallback : public IClassCallback
{
  public:
    HRESULT Call(void *) override
    {
        ++calls;
        return S_OK;
    }
    UINT32 calls = 0;
};

// The transform's eight callbacks, made before the controller that keeps them.
struct CallbackHolder
{
    CallbackHolder()
    {
        for (UINT32 i = 0; i < 8; ++i)
            table[i] = &callbacks[i];
    }
    RecordingCallback callbacks[8];
    IClassCallback *table[8] = {};
};

class StillController : public CallbackHolder, public CAdvCI3A
{
  public:
    StillController() : CallbackHolder(), CAdvCI3A(nullptr, &Info(), nullptr, table)
    {
        GetAssistLight().owner = this;
    }
    ~StillController() override
    {
        // The tuning file is only a marker here: nothing of it is read.
        m_tuningFile = nullptr;
    }
    static const CAdvCISensorInfo &Info()
    {
        static const CAdvCISensorInfo info = SimSensorRecord();
        return info;
    }
    void MarkTuned()
    {
        m_tuningFile = reinterpret_cast<CpfStore *>(&m_marker);
    }
    // No tuning file: the HDR mode switch hands the feature objects no tuning records.
    void Untune()
    {
        m_tuningFile = nullptr;
    }
    // The AE answer: converged or not, and the sensor exposure it proposes.
    void OnBeforeAeRun() override
    {
        ++hookRuns;
    }
    ka_err RunAutoExposure(ka_ulo_ae_results **result) override
    {
        hookBeforeRun.push_back(hookRuns);
        ++aeRuns;
        frameUseAtRun = GetAeInput()->frame_use;
        m_exposure = {};
        m_exposure.sensor_exposure = &proposed;
        m_exposure.converged = converged ? 1 : 0;
        m_result = {};
        m_result.exposures = &m_exposure;
        m_result.num_exposures = 1;
        m_result.hints = hints;
        *result = &m_result;
        return ka_err_none;
    }
    UINT32 CurrentAfState() const override
    {
        return afState;
    }
    void SendUpdateNotification(UINT32 flags) override
    {
        notifications.push_back(flags);
        CAdvCI3A::SendUpdateNotification(flags);
    }
    // The variant hooks of the still tuning: the condition handed over (replaced when asked), and the hold flag as
    // the frames are aligned.
    void OverwriteStillCaptureMode(UINT32 *mode) const override
    {
        overwriteSeen.push_back(*mode);
        if (overwriteTo >= 0)
            *mode = static_cast<UINT32>(overwriteTo);
    }
    void AlignStillCaptureFrames() override
    {
        alignedWithHold.push_back(m_stillHold);
    }
    mutable std::vector<UINT32> overwriteSeen;
    INT32 overwriteTo = -1;
    std::vector<UINT32> alignedWithHold;
    const ExposureHistoryEntry &CurrentEntry()
    {
        return *GetExposureHistoryEntry(static_cast<INT32>(GetExposureHistoryIndex()));
    }
    // The sensor exposure the history's current entry records.
    ka_ulo_ae_sensor_params &Recorded()
    {
        return GetExposureHistoryEntry(static_cast<INT32>(GetExposureHistoryIndex()))->sensor[0];
    }
    ka_ulo_ae_sensor_params proposed = {};
    bool converged = true;
    UINT32 afState = 2;
    UINT32 aeRuns = 0;
    UINT32 hookRuns = 0;
    std::vector<UINT32> hookBeforeRun; // the hook's count at each AE run
    UINT32 hints = 0;
    UINT32 frameUseAtRun = 0;
    std::vector<UINT32> notifications;
    using CAdvCI3A::m_aeLocked;
    using CAdvCI3A::m_afMode;
    using CAdvCI3A::m_cameraKind;
    using CAdvCI3A::m_captureCommand;
    using CAdvCI3A::m_captureMode;
    using CAdvCI3A::m_capturePending;
    using CAdvCI3A::m_completionMask;
    using CAdvCI3A::m_exposureMaximum;
    using CAdvCI3A::m_exposureMinimum;
    using CAdvCI3A::m_flashCapabilityWord;
    using CAdvCI3A::m_flashMode;
    using CAdvCI3A::m_focusModeBeforeRegion;
    using CAdvCI3A::m_hdr;
    using CAdvCI3A::m_hdrRun;
    using CAdvCI3A::m_memoryCheck;
    using CAdvCI3A::m_multiFrameWord;
    using CAdvCI3A::m_plexaReady;
    using CAdvCI3A::m_powerLineFrequency;
    using CAdvCI3A::m_reconfigureLock;
    using CAdvCI3A::m_regionValid;
    using CAdvCI3A::m_settleRequested;
    using CAdvCI3A::m_stillConditionRequest;
    using CAdvCI3A::m_stillHold;
    using CAdvCI3A::m_torchState;
    using CAdvCI3A::m_totalGain;
    using CAdvCI3A::m_ull;
    using CAdvCI3A::m_uloRunEnabled;
    using CAdvCI3A::MutableCameraControls;
    using CAdvCI3A::RecordAeResult;
    void SetAeModeWord(UINT32 mode)
    {
        m_controlState.aeMode = mode;
    }

  private:
    UINT32 m_marker = 0;
    ka_ulo_ae_exposure_result m_exposure = {};
    ka_ulo_ae_results m_result = {};
};

CAdvCI3A::StillTriggerRequest Trigger(INT32 mode)
{
    CAdvCI3A::StillTriggerRequest r = {};
    r.mode = mode;
    return r;
}

class StillCaptureTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        IsolateRegistry();
        c = std::make_unique<StillController>();
        c->MarkTuned();
    }
    void TearDown() override
    {
        c.reset();
        RestoreRegistry();
    }
    std::unique_ptr<StillController> c;
};

// A still trigger on cameras with and without flash and focus: what the first frame of the capture does.
TEST_F(StillCaptureTest, TriggerChoosesFocusPreFlashWaitOrStart)
{
    struct Case
    {
        const char *name;
        UINT64 flash;
        UINT32 flashMode;
        UINT32 torch;
        UINT32 focus;
        bool aeReady;
        INT32 mode;
        UINT32 command; // after the trigger
        UINT32 pending;
        bool sequence; // a focus sequence began
        UINT32 startCallbacks;
    };
    const Case cases[] = {
        {"no flash, no focus, settled", 0, 2, 2, 0, true, 8, 0, 0, false, 1},
        {"no flash, no focus, not settled", 0, 2, 2, 0, false, 8, 2, 1, false, 0},
        {"flash on, no focus", 3, 1, 2, 0, true, 8, 3, 1, false, 0},
        {"flash auto, no focus", 3, 0, 2, 0, true, 8, 3, 1, false, 0},
        {"flash off, no focus", 3, 2, 2, 0, true, 8, 0, 0, false, 1},
        {"flash on, torch on", 3, 1, 1, 0, true, 8, 0, 0, false, 1},
        {"no flash, focus", 0, 2, 2, 1, true, 8, 0, 1, true, 0},
        {"flash on, focus", 3, 1, 2, 1, true, 8, 0, 1, true, 0},
        {"photo sequence skips focus, settled or not", 0, 2, 2, 1, false, 256, 0, 0, false, 1},
        {"other modes end at once", 3, 1, 2, 1, true, 4, 0, 0, false, 0},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        c = std::make_unique<StillController>();
        c->MarkTuned();
        c->SetFlashState(k.flash, k.flashMode, k.torch);
        c->SetFocusAvailability(k.focus);
        c->m_afMode = 0;
        c->MutableCameraControls().focusPriority = 1;
        c->converged = k.aeReady;
        const CAdvCI3A::StillTriggerRequest r = Trigger(k.mode);
        c->TriggerStillCapture(&r);
        EXPECT_EQ(c->GetCaptureCommand(), k.command);
        EXPECT_EQ(c->GetCapturePending(), k.pending);
        EXPECT_EQ(c->Sequencer().active.load() != 0, k.sequence);
        EXPECT_EQ(c->callbacks[0].calls, k.startCallbacks);
    }
}

// The machine's commands frame by frame through the per-frame step's handler.
TEST_F(StillCaptureTest, CommandsStepToTheStart)
{
    struct Case
    {
        const char *name;
        UINT32 command;
        UINT64 flash;
        UINT32 flashMode;
        UINT32 status; // the flash status the 3A run leaves
        UINT32 exposures;
        UINT32 frames;
        UINT32 command2; // after the frames
        UINT32 pending;
        UINT32 preFlashCallbacks;
    };
    const Case cases[] = {
        {"1 settled starts", 1, 0, 2, 0, 0, 1, 0, 0, 0},
        {"1 with the flash on goes to pre-flash", 1, 3, 1, 0, 0, 1, 3, 1, 0},
        {"2 waits three frames", 2, 0, 2, 0, 0, 3, 2, 1, 0},
        {"2 starts on the fourth", 2, 0, 2, 0, 0, 4, 0, 0, 0},
        {"3 auto with no flash needed starts without the callback", 3, 3, 0, 0, 0, 1, 0, 0, 0},
        {"3 pre-flash running goes to the flash capture", 3, 3, 1, 1, 0, 1, 4, 1, 0},
        {"3 main flash starts after the callback", 3, 3, 1, 3, 0, 1, 0, 0, 1},
        {"4 flash capture runs the 3A every fourth step and starts", 4, 3, 1, 3, 3, 4, 0, 0, 1},
        {"4 three steps only count", 4, 3, 1, 3, 3, 1, 4, 1, 0},
        {"5 after three exposures clears", 5, 3, 1, 3, 3, 1, 0, 0, 0},
        {"5 before them waits", 5, 3, 1, 3, 2, 1, 5, 1, 0},
        {"7 starts", 7, 0, 2, 0, 0, 1, 0, 0, 0},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        c = std::make_unique<StillController>();
        c->MarkTuned();
        c->SetFlashState(k.flash, k.flashMode, 2);
        c->SetCurrentFlashStatus(k.status, 80);
        c->SetStatisticsExposureCount(k.exposures);
        c->m_capturePending = 1;
        c->m_captureCommand = k.command;
        if (k.command == 3 || k.command == 4)
        {
            ASSERT_TRUE(c->DecidePreFlash() || k.flash == 0);
        }
        c->m_captureCommand = k.command;
        // The flash capture's status is what the statistics report; the fourth step takes the main flash.
        if (k.command == 4 && k.frames == 4)
        {
            // Exposures and flash status of the statistics: off, pre-flash twice, then the main flash.
            const UINT32 seen[4] = {0, 2, 2, 3};
            for (UINT32 e : seen)
            {
                c->SetStatisticsExposureCount(e);
                c->SetCurrentFlashStatus(e, 80);
                c->RunStillCommand(4);
            }
        }
        else
        {
            for (UINT32 f = 0; f < k.frames; ++f)
                c->RunStillCommand(c->GetCaptureCommand());
        }
        if (k.command == 4 && k.frames == 4)
        {
            EXPECT_EQ(c->GetFlashStepCounter(), 4u);
        }
        EXPECT_EQ(c->GetCaptureCommand(), k.command2);
        EXPECT_EQ(c->GetCapturePending(), k.pending);
        EXPECT_EQ(c->callbacks[1].calls, k.preFlashCallbacks);
    }
}

// The pre-flash decision: flash capability, AE lock, flash mode, torch and capture mode.
TEST_F(StillCaptureTest, PreFlashDecisionTable)
{
    struct Case
    {
        UINT64 flash;
        UINT32 aeLock;
        UINT32 flashMode;
        UINT32 torch;
        UINT32 captureMode;
        bool decided;
        bool possible;
    };
    const Case cases[] = {
        {3, 0, 1, 2, 0, true, true},   {3, 0, 0, 2, 0, true, true},   {3, 0, 2, 2, 0, false, false},
        {0, 0, 1, 2, 0, false, false}, {3, 1, 1, 2, 0, false, false}, {3, 0, 1, 1, 0, false, false},
        {3, 0, 1, 0, 0, false, false}, {3, 0, 1, 2, 1, true, true},   {3, 0, 1, 2, 2, false, true},
        {3, 0, 1, 2, 3, true, true},   {3, 0, 1, 2, 4, true, true},   {3, 0, 1, 2, 5, false, true},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(testing::Message() << "flash " << k.flash << " lock " << k.aeLock << " mode " << k.flashMode
                                        << " torch " << k.torch << " capture " << k.captureMode);
        c = std::make_unique<StillController>();
        c->SetFlashState(k.flash, k.flashMode, k.torch);
        c->m_aeLocked = k.aeLock;
        c->m_captureMode = k.captureMode;
        EXPECT_EQ(c->IsPreFlashPossible(), k.possible);
        EXPECT_EQ(c->DecidePreFlash(), k.decided);
        EXPECT_EQ(c->GetCaptureCommand(), k.decided ? 3u : 0u);
        EXPECT_EQ(c->GetPreFlashNeeded(), k.decided ? 1u : 0u);
    }
}

// The capture-mode value is the AE input's frame use: the pre-flash's value 1 makes its AE run a still one, which
// converges at once and so decides the flash without smoothing; the driver's code table sets it the same way.
TEST_F(StillCaptureTest, CaptureModeValueIsTheAeInputsFrameUse)
{
    for (UINT32 value : {1u, 0u, 2u, 3u})
    {
        c->SetCaptureModeValue(value);
        EXPECT_EQ(c->GetAeInput()->frame_use, value) << value;
    }
    struct Case
    {
        INT32 code, flag;
        UINT32 frameUse;
    } const cases[] = {{3, 0, 1}, {3, 1, 2}, {2, 0, 3}, {5, 0, 3}, {8, 0, 3}, {6, 0, 2},
                       {1, 0, 0}, {4, 0, 0}, {7, 0, 0}, {0, 0, 0}, {9, 0, 0}};
    for (const Case &k : cases)
    {
        c->SetCaptureModeValue(1);
        c->SetCaptureModeRequest(k.code, k.flag, 0);
        EXPECT_EQ(c->GetAeInput()->frame_use, k.frameUse) << k.code << " " << k.flag;
    }
}

// A request whose derived capture-mode value is 2 (code 3 with a flag, code 6) runs auto exposure once there and
// then and keeps the result's multi-frame word; every other request runs none and leaves the word.
TEST_F(StillCaptureTest, ACaptureModeRequestOfValueTwoRunsAutoExposureOnce)
{
    struct Case
    {
        INT32 code, flag;
        UINT32 runs;
    } const cases[] = {{3, 1, 1}, {3, -1, 1}, {6, 0, 1}, {6, 1, 1}, {3, 0, 0}, {1, 0, 0}, {2, 0, 0},
                       {5, 0, 0}, {8, 0, 0},  {4, 0, 0}, {7, 0, 0}, {0, 0, 0}, {9, 0, 0}};
    for (const Case &k : cases)
    {
        c->aeRuns = 0;
        c->m_multiFrameWord = 5;
        c->hints = 2;
        c->SetCaptureModeRequest(k.code, k.flag, 0);
        EXPECT_EQ(c->aeRuns, k.runs) << k.code << " " << k.flag;
        EXPECT_EQ(c->m_multiFrameWord, k.runs != 0 ? 2u : 5u) << k.code << " " << k.flag;
        // The run sees the request's value in the AE input.
        if (k.runs != 0)
        {
            EXPECT_EQ(c->frameUseAtRun, 2u) << k.code << " " << k.flag;
        }
    }
}

// An exposure-history entry keeps the AE result's flash record and says it has one, so the statistics taken with
// it carry the frame's flash status into the library; a result without a flash record leaves none.
TEST_F(StillCaptureTest, HistoryEntryKeepsTheResultsFlashRecord)
{
    ka_ulo_ae_flash flashes[2] = {{2, 100}, {3, 50}};
    ka_ulo_ae_exposure_result exposure = {};
    ka_ulo_ae_results result = {};
    result.exposures = &exposure;
    result.num_exposures = 1;
    result.flashes = flashes;
    result.num_flashes = 2;
    c->RecordAeResult(&result);
    const ExposureHistoryEntry &lit = c->CurrentEntry();
    EXPECT_EQ(lit.result.num_flashes, 1u) << "the entry holds the first unit's record";
    ASSERT_EQ(lit.result.flashes, &lit.flash);
    EXPECT_EQ(lit.flash.status, 2u);
    EXPECT_EQ(lit.flash.power, 100);
    result.num_flashes = 0;
    c->RecordAeResult(&result);
    EXPECT_EQ(c->CurrentEntry().result.num_flashes, 0u);
    result.flashes = nullptr;
    result.num_flashes = 1;
    c->RecordAeResult(&result);
    const ExposureHistoryEntry &unlit = c->CurrentEntry();
    EXPECT_EQ(unlit.result.num_flashes, 0u);
    EXPECT_EQ(unlit.flash.status, 0u);
}

// The capture starts at once when the proposed exposure equals the recorded one; one gain step sends it to wait.
TEST_F(StillCaptureTest, CaptureExposureReadyComparesTheSensorExposure)
{
    c->Recorded() = {0, 1000, 64, 256, 0, 0, {}};
    c->proposed = c->Recorded();
    c->m_captureCommand = 1;
    EXPECT_TRUE(c->IsCaptureExposureReady());
    EXPECT_EQ(c->GetCaptureCommand(), 1u);
    c->proposed.analog_gain_code = 65;
    EXPECT_FALSE(c->IsCaptureExposureReady());
    EXPECT_EQ(c->GetCaptureCommand(), 2u);
    c->proposed = c->Recorded();
    c->converged = false;
    EXPECT_FALSE(c->IsCaptureExposureReady());
    c->m_aeLocked = 1;
    const UINT32 runs = c->aeRuns;
    EXPECT_TRUE(c->IsCaptureExposureReady());
    EXPECT_EQ(c->aeRuns, runs) << "a locked exposure needs no AE run";
}

// Scheduled exposure: the main-flash still holds four frames, then the photo sequence counts down six.
TEST_F(StillCaptureTest, ScheduledFlashCaptureAndPhotoSequenceCountdown)
{
    c->SetStillCaptureMode(1);
    c->SetCurrentFlashStatus(3, 90);
    c->m_capturePending = 1;
    c->StartStillCapture();
    EXPECT_EQ(c->GetCaptureCommand(), 5u);
    EXPECT_EQ(c->GetStillCountdown(), 4u);
    for (UINT32 i = 0; i < 4; ++i)
        c->StepCaptureCommand();
    EXPECT_EQ(c->GetCaptureCommand(), 5u);
    c->StepCaptureCommand();
    EXPECT_EQ(c->GetCaptureCommand(), 6u);
    EXPECT_EQ(c->GetStillCountdown(), 6u);
    for (UINT32 i = 0; i < 6; ++i)
    {
        EXPECT_EQ(c->IsPhotoSequenceStepping(), c->GetStillCountdown() < 4) << i;
        c->StepCaptureCommand();
        EXPECT_EQ(c->GetCaptureCommand(), 6u);
    }
    EXPECT_EQ(c->GetStillCountdown(), 0u);
    c->StepCaptureCommand();
    EXPECT_EQ(c->GetCaptureCommand(), 0u);
}

// A manual control stores its flags (white balance: flags and mode) before its value is checked; a value out of
// range is refused and leaves the stored value as it was. The exposure range's minimum holds for every camera;
// special cameras and camera kind 7 take 160000 (50 Hz) or 330000 as the maximum.
TEST_F(StillCaptureTest, ManualControlsStoreTheirFlagsBeforeTheValueCheck)
{
    const HRESULT kBadValue = static_cast<HRESULT>(0xC000000D);
    const struct
    {
        UINT32 cameraKind, flicker;
        UINT64 flags;
        UINT64 time;
        HRESULT hr;
        UINT32 value; // the stored exposure value afterwards (1000 before)
    } exposures[] = {
        {0, 0, 2, 100, S_OK, 100},
        {0, 0, 2, 99, E_INVALIDARG, 1000},
        {0, 0, 2, 330000, S_OK, 330000},
        {0, 0, 2, 330001, E_INVALIDARG, 1000},
        {0, 0, 6, 400000, E_INVALIDARG, 1000},
        {7, 1, 2, 160000, S_OK, 160000},
        {7, 1, 2, 160001, E_INVALIDARG, 1000},
        {7, 2, 2, 330000, S_OK, 330000},
        {7, 2, 2, 330001, E_INVALIDARG, 1000},
        {7, 1, 2, 100, S_OK, 100},
        {7, 1, 2, 99, E_INVALIDARG, 1000},
        {7, 1, 2, 0, E_INVALIDARG, 1000},
        {6, 0, 2, 99, E_INVALIDARG, 1000},
        {6, 0, 2, 330000, S_OK, 330000},
        // Only a manual request carries a time: a locked or plain automatic request keeps the stored one.
        {0, 0, 5, 5000, S_OK, 1000},
        {0, 0, 1, 5000, S_OK, 1000},
    };
    for (const auto &k : exposures)
    {
        c = std::make_unique<StillController>();
        c->MarkTuned();
        c->m_exposureMinimum = 100;
        c->m_exposureMaximum = 330000;
        c->m_cameraKind = k.cameraKind;
        c->m_powerLineFrequency = k.flicker;
        UINT32 locked = 7;
        ASSERT_EQ(c->SetExposureTime(2, 1000, &locked), S_OK) << k.cameraKind;
        ASSERT_EQ(c->SetExposureTime(1, 0, &locked), S_OK);
        EXPECT_EQ(c->SetExposureTime(k.flags, k.time, &locked), k.hr) << k.cameraKind << " " << k.time;
        EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_EXPOSURE).flags, k.flags) << k.cameraKind << " " << k.time;
        EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_EXPOSURE).value[0], k.value) << k.cameraKind << " " << k.time;
    }

    c = std::make_unique<StillController>();
    c->MarkTuned();
    c->SetFocusAvailability(1);
    const struct
    {
        UINT64 flags;
        UINT32 position;
        HRESULT hr;
        UINT64 stored;
        UINT32 value;
    } focus[] = {
        {2, 1023, S_OK, 2, 1023}, {2, 1024, E_INVALIDARG, 2, 300}, {0x402, 5000, E_INVALIDARG, 0x402, 300},
        {2, 0, S_OK, 2, 0},       {1, 5000, S_OK, 1, 300},
    };
    for (const auto &k : focus)
    {
        UINT32 locked = 7;
        ASSERT_EQ(c->SetFocusControl(1, 0, &locked), S_OK);
        ASSERT_EQ(c->SetFocusControl(2, 300, &locked), S_OK);
        EXPECT_EQ(c->SetFocusControl(k.flags, k.position, &locked), k.hr) << k.position;
        EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_FOCUS).flags, k.stored) << k.position;
        EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_FOCUS).value[0], k.value) << k.position;
    }

    const struct
    {
        UINT64 flags;
        UINT32 mode, temperature;
        HRESULT hr;
        UINT32 stored;
    } balances[] = {
        {2, 1, 2500, S_OK, 2500},       {2, 1, 7500, S_OK, 7500},      {2, 1, 2490, kBadValue, 5000},
        {2, 1, 2505, kBadValue, 5000},  {2, 1, 7510, kBadValue, 5000}, {2, 1, 12500, kBadValue, 5000},
        {4, 1, 12500, kBadValue, 5000}, {2, 2, 12500, S_OK, 5000},
    };
    for (const auto &k : balances)
    {
        CameraControlBlock wb = {};
        wb.flags = 1;
        wb.mode = 1;
        wb.value = 5000;
        UINT32 locked = 7;
        ASSERT_EQ(c->SetWhiteBalanceControl(&wb, &locked), S_OK);
        wb.flags = k.flags;
        wb.mode = k.mode;
        wb.value = k.temperature;
        EXPECT_EQ(c->SetWhiteBalanceControl(&wb, &locked), k.hr) << k.temperature;
        const ExtendedControlBlock &stored = c->GetExtendedControl(EXT_CONTROL_WHITE_BALANCE);
        EXPECT_EQ(stored.flags, k.flags) << k.temperature;
        EXPECT_EQ(stored.value[1], k.mode) << k.temperature;
        EXPECT_EQ(stored.value[0], k.stored) << k.temperature;
    }
    UINT32 locked = 7;
    EXPECT_EQ(c->SetWhiteBalanceControl(nullptr, &locked), E_INVALIDARG);

    EXPECT_EQ(c->SetEVCompensation(1, 13), E_INVALIDARG);
    EXPECT_EQ(c->SetEVCompensation(1, -12), S_OK);
    EXPECT_EQ(c->GetControlState().evValue, -12);
}

// A focus control that cancels (bit 63) reaches the focus handler as a cancel: the focus settle ends and the
// transform is answered E_FAIL; the stored focus flags stay those of the last request.
TEST_F(StillCaptureTest, FocusCancelReachesTheFocusHandler)
{
    c->SetFocusAvailability(1);
    UINT32 locked = 7;
    ASSERT_EQ(c->SetFocusControl(2, 300, &locked), S_OK);
    c->MutableCameraControls().focusSettle = 1;
    EXPECT_EQ(c->SetFocusControl(1ull << 63, 0, &locked), E_FAIL);
    EXPECT_EQ(c->GetCameraControls().focusSettle, 0u);
    EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_FOCUS).flags, 2u);
}

// Lock bit with auto clears the lock word, lock alone keeps it, no lock bit clears it.
TEST_F(StillCaptureTest, LockWordsFollowTheFlags)
{
    UINT32 locked = 9;
    ASSERT_EQ(c->SetExposureTime(4, 0, &locked), S_OK);
    EXPECT_EQ(locked, 0u) << "a lock alone keeps the old word (0)";
    c->SendUpdateNotification(2);
    ASSERT_EQ(c->SetExposureTime(4, 0, &locked), S_OK);
    EXPECT_EQ(locked, 1u) << "the AE lock completion set the word; a lock alone keeps it";
    ASSERT_EQ(c->SetExposureTime(5, 0, &locked), S_OK);
    EXPECT_EQ(locked, 0u);
    ASSERT_EQ(c->SetExposureTime(1, 0, &locked), S_OK);
    EXPECT_EQ(locked, 0u);
}

// Smooth zoom from the whole view to half of it at the fast rate, and the level to ratio mapping.
TEST_F(StillCaptureTest, ZoomLevelsAndSmoothSteps)
{
    const struct
    {
        INT32 level;
        float ratio;
    } levels[] = {{0, 1.0f}, {1, 1.0f}, {33, 0.5f}, {61, 0.0625f}, {100, 0.0625f}};
    for (const auto &l : levels)
    {
        ASSERT_EQ(c->SetZoomLevel(l.level), S_OK);
        EXPECT_FLOAT_EQ(c->GetZoomRatio(), l.ratio) << l.level;
    }
    ASSERT_EQ(c->SetZoomLevel(1), S_OK);
    c->SetZoomMode(2, 1);
    ASSERT_EQ(c->GetSmoothZoom().state, 2u);
    // The level's first step happens at once; the per-frame steps go on from there.
    ASSERT_EQ(c->SetZoomLevel(33), S_OK);
    EXPECT_EQ(c->GetZoomChanged(), 1u);
    const float first = c->GetSmoothZoom().current;
    EXPECT_NEAR(first, 1.0f - (1.0f - 1.0f / 1.07f), 1e-6f);
    float last = first;
    UINT32 steps = 0;
    while (c->StepSmoothZoom(0) != 0 && steps < 100)
    {
        const float now = c->GetSmoothZoom().current;
        EXPECT_LT(now, last);
        EXPECT_GE(now, 0.5f);
        last = now;
        ++steps;
    }
    EXPECT_FLOAT_EQ(c->GetSmoothZoom().current, 0.5f);
    EXPECT_LT(steps, 100u);
    EXPECT_EQ(c->StepSmoothZoom(0), 0u) << "at the target nothing moves";
}

// The zoom regions: the whole frame seen through the zoom becomes the AF region; no zoom clears it.
TEST_F(StillCaptureTest, ZoomRegionsFollowTheRatio)
{
    c->SetRunFrameSize(4096, 3072);
    ASSERT_EQ(c->SetZoomLevel(33), S_OK);
    const UINT32 *af = c->GetCameraControls().afRegion;
    EXPECT_NEAR(af[0], 2048u, 2);
    EXPECT_NEAR(af[1], 2048u, 2);
    EXPECT_NEAR(af[2], 6144u, 2);
    EXPECT_NEAR(af[3], 6144u, 2);
    ASSERT_EQ(c->SetZoomLevel(1), S_OK);
    EXPECT_EQ(af[0] | af[1] | af[2] | af[3], 0u);
}

// The sensor driver's configuration: ISO mask and the module's lens range.
TEST(SensorDriverConfig, IsoMaskAndRange)
{
    EXPECT_EQ(CAdvCI3A::IsoMaskForRange(100, 800), 0x79u);
    EXPECT_EQ(CAdvCI3A::IsoMaskForRange(100, 3200), 0x1F9u);
    EXPECT_EQ(CAdvCI3A::IsoMaskForRange(1000, 1200), 0x1u);
    EXPECT_FLOAT_EQ(CAdvCI3A::EaseCoordinate(100.0f, 0.0f, 200.0f, 1), 25.0f);
    EXPECT_FLOAT_EQ(CAdvCI3A::EaseCoordinate(100.0f, 0.0f, 50.0f, 1), 100.0f);
    EXPECT_FLOAT_EQ(CAdvCI3A::EaseCoordinate(100.0f, 0.0f, 200.0f, 0), 100.0f);
}

// The tuning-table lists take their counts from the table; a count beyond the table's entries is refused.
TEST(TuningTableList, CountBoundByTheTable)
{
    const TuningDriverEntry entries[3] = {{1, 2}, {3, 4}, {5, 6}};
    TuningDriverTable table = {};
    table.first = entries;
    table.firstCount = 2;
    table.second = entries + 2;
    table.secondCount = 1;
    table.entries = 4; // two, the separator, one
    std::vector<BYTE> list;
    ASSERT_EQ(CAdvCI3A::BuildTuningTableList(&table, true, &list), S_OK);
    ASSERT_EQ(list.size(), 4u + 2 * 8);
    UINT32 count = 0;
    std::memcpy(&count, list.data(), 4);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(CAdvCI3A::BuildTuningTableList(&table, false, &list), S_OK);
    EXPECT_EQ(list.size(), 4u + 8);
    table.firstCount = 0x20000000; // a count that would size a 4 GB list
    EXPECT_EQ(CAdvCI3A::BuildTuningTableList(&table, true, &list), E_INVALIDARG);
    EXPECT_TRUE(list.empty());
    table.firstCount = 2;
    table.secondCount = 5;
    EXPECT_EQ(CAdvCI3A::BuildTuningTableList(&table, false, &list), E_INVALIDARG);
    table.secondCount = 2; // two, two and the separator are five entries, not four
    EXPECT_EQ(CAdvCI3A::BuildTuningTableList(&table, true, &list), E_INVALIDARG);
    table.entries = 5;
    EXPECT_EQ(CAdvCI3A::BuildTuningTableList(&table, true, &list), S_OK);
    table.secondCount = 0;
    EXPECT_EQ(CAdvCI3A::BuildTuningTableList(&table, false, &list), S_FALSE);
}

// Triggers that take no focus sequence: focus priority 0 without assist, a long manual exposure, a locked focus.
TEST_F(StillCaptureTest, FocusSequenceOnlyWhenFocusIsWanted)
{
    struct Case
    {
        const char *name;
        UINT32 priority;
        UINT64 flashFlags;
        UINT32 assistCapability;
        UINT64 exposure; // manual, 100 ns; 0 automatic
        bool sequence;
    };
    const Case cases[] = {
        {"priority 1", 1, 0, 0, 0, true},
        {"priority 0, no assist", 0, 0, 0, 0, false},
        {"priority 0, assist asked and possible", 0, 0x100, 1, 0, true},
        {"priority 0, assist asked, not possible", 0, 0x100, 0, 0, false},
        {"exposure just under 0.45 s", 1, 0, 0, 4499999, true},
        {"exposure of 0.45 s", 1, 0, 0, 4500000, false},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        c = std::make_unique<StillController>();
        c->MarkTuned();
        c->m_exposureMinimum = 0;
        c->m_exposureMaximum = 10000000;
        c->SetFocusAvailability(1);
        c->m_afMode = 1;
        c->MutableCameraControls().focusPriority = k.priority;
        c->MutableCameraControls().flashFlags = k.flashFlags;
        c->Still().assistCapability = k.assistCapability;
        if (k.exposure != 0)
        {
            ASSERT_EQ(c->SetExposureTime(2, k.exposure), S_OK);
        }
        const CAdvCI3A::StillTriggerRequest r = Trigger(8);
        c->TriggerStillCapture(&r);
        EXPECT_EQ(c->Sequencer().active.load() != 0, k.sequence);
    }
    // A locked focus takes none either.
    c = std::make_unique<StillController>();
    c->MarkTuned();
    c->SetFocusAvailability(1);
    c->MutableCameraControls().focusPriority = 1;
    c->MutableCameraControls().focusLock = 1;
    const CAdvCI3A::StillTriggerRequest r = Trigger(8);
    c->TriggerStillCapture(&r);
    EXPECT_EQ(c->Sequencer().active.load(), 0u);
}

// The exposure check before a focus finds the exposure converged on its third call and leaves auto exposure running:
// nothing on a stream outside scheduled exposure would switch it on again, and the preview would keep the capture's
// exposure for good.
TEST_F(StillCaptureTest, AConvergedExposureCheckLeavesAutoExposureRunning)
{
    ka_ulo_ae_exposure_params params = {};
    ka_ulo_ae_exposure_result exposure = {};
    exposure.exposure = &params;
    exposure.converged = 1;
    ka_ulo_ae_results result = {};
    result.exposures = &exposure;
    result.num_exposures = 1;
    c->RecordAeResult(&result);
    CAdvCI3A::StabilityRecord record = {c.get(), 1, 0};
    EXPECT_FALSE(c->IsExposureStable(&record));
    EXPECT_FALSE(c->IsExposureStable(&record));
    EXPECT_EQ(c->Still().stabilityWait, 1u);
    EXPECT_TRUE(c->IsExposureStable(&record));
    EXPECT_EQ(record.counter, 0u);
    EXPECT_EQ(c->Still().stabilityWait, 0u);
    EXPECT_EQ(c->m_uloRunEnabled[1], 1u);
}

// The assist light goes on while focus searches and, with the exposure not locked, is tried twice more once the
// search ends before the capture goes on.
TEST_F(StillCaptureTest, AssistLightRetriesTwice)
{
    c->SetFocusAvailability(1);
    c->m_flashCapabilityWord = 3;
    c->MutableCameraControls().focusPriority = 1;
    c->MutableCameraControls().flashFlags = 0x80;
    const CAdvCI3A::StillTriggerRequest r = Trigger(8);
    c->TriggerStillCapture(&r);
    ASSERT_NE(c->Sequencer().active.load(), 0u);
    CAdvCI3A::FocusSequencer &s = c->Sequencer();
    for (int i = 0; i < 3; ++i)
        c->StepTriggerSequencer(&s); // the exposure settles
    ASSERT_EQ(s.started, 1u);
    c->StepTriggerSequencer(&s);
    EXPECT_EQ(c->GetAssistLight().lightOn, 1u);
    EXPECT_EQ(c->Still().assistLightUsed, 1u);
    c->afState = 3;
    c->StepTriggerSequencer(&s);
    EXPECT_EQ(c->GetAssistLight().retryCount, 1u);
    EXPECT_EQ(c->Still().assistLightUsed, 0u);
    c->StepTriggerSequencer(&s);
    EXPECT_EQ(c->GetAssistLight().retryCount, 2u);
    EXPECT_EQ(c->GetCaptureCommand(), 0u);
    c->StepTriggerSequencer(&s);
    EXPECT_EQ(c->GetAssistLight().retryCount, 0u);
    EXPECT_EQ(s.active.load(), 0u);
    EXPECT_EQ(c->GetCaptureCommand(), 1u);
    // A flash that cannot assist refuses the light.
    c->m_flashCapabilityWord = 1;
    EXPECT_EQ(c->SetAssistLight(&c->GetAssistLight(), 1), E_FAIL);
}

// A region focus that ends gives AF back the mode the region request saved and, when the request asked for a
// focus lock after the region settles, locks focus. A continuous mode given back focuses again at once unless
// focus is now locked.
TEST_F(StillCaptureTest, RegionFocusEndsWithTheRequestsModeAndLock)
{
    struct Case
    {
        UINT32 savedMode, lockOnSettle, focusingAgain;
    } const cases[] = {{3, 0, 1}, {0, 1, 0}, {5, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (const Case &k : cases)
    {
        c = std::make_unique<StillController>();
        c->MarkTuned();
        c->SetFocusAvailability(1);
        c->MutableCameraControls().focusLockOnSettle = k.lockOnSettle;
        c->m_focusModeBeforeRegion = k.savedMode;
        ASSERT_EQ(c->ApplyAfMode(4, 1), S_OK);
        CAdvCI3A::FocusSequencer &s = c->Sequencer();
        ASSERT_EQ(c->StartRegionFocus(&s), 1u);
        for (int i = 0; i < 3; ++i)
            c->StepTriggerSequencer(&s); // the exposure settles
        ASSERT_EQ(s.started, 1u) << k.savedMode;
        c->afState = 3;
        c->StepTriggerSequencer(&s);
        EXPECT_EQ(s.active.load(), k.focusingAgain) << k.savedMode;
        EXPECT_EQ(c->GetCaptureCommand(), 7u) << k.savedMode;
        EXPECT_EQ(c->GetAfMode(), k.savedMode) << k.savedMode;
        EXPECT_EQ(c->GetControlLockWord(1), k.lockOnSettle) << k.savedMode;
    }
}

// A region that is done takes the locks its request asked for: the exposure lock makes the exposure control
// automatic and locked (flags 5), the focus lock adds the lock bit to a focus control the application set.
TEST_F(StillCaptureTest, RegionDoneTakesTheLastRequestsLocks)
{
    struct Case
    {
        UINT32 focusLock, exposureLock;
        UINT64 exposureFlags, focusFlags;
        UINT32 exposureWord, focusWord;
    } const cases[] = {
        {0, 0, 1, 1, 0, 0},
        {0, 1, 5, 1, 1, 0},
        {1, 0, 1, 5, 0, 1},
        {1, 1, 5, 5, 1, 1},
    };
    for (const Case &k : cases)
    {
        c = std::make_unique<StillController>();
        c->SetFocusAvailability(1);
        c->ControlBlock(EXT_CONTROL_FOCUS).flags = 1;
        UINT32 *last = c->MutableCameraControls().lastRegion;
        last[4] = k.focusLock;
        last[5] = k.exposureLock;
        c->SendUpdateNotification(8);
        const std::string at = std::to_string(k.focusLock) + "/" + std::to_string(k.exposureLock);
        EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_EXPOSURE).flags, k.exposureFlags) << at;
        EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_FOCUS).flags, k.focusFlags) << at;
        EXPECT_EQ(c->GetControlLockWord(0), k.exposureWord) << at;
        EXPECT_EQ(c->GetControlLockWord(1), k.focusWord) << at;
    }
}

// The region's focus lock is taken only once a focus control left flags in its block: none received, or one of flags
// 0, leaves focus as it is; the exposure lock is taken in every case.
TEST_F(StillCaptureTest, RegionDoneLocksFocusOnlyAfterAFocusControlWithFlags)
{
    struct Case
    {
        const char *name;
        bool send;
        UINT64 flags; // of the focus control sent
        UINT64 focusFlags;
        UINT32 focusWord;
    } const cases[] = {
        {"no focus control", false, 0, 0, 0},
        {"a focus control of flags 0", true, 0, 0, 0},
        {"a focus control of flags 1", true, 1, 5, 1},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.name);
        c = std::make_unique<StillController>();
        c->SetFocusAvailability(1);
        UINT32 locked = 0;
        if (k.send)
        {
            ASSERT_EQ(c->SetFocusControl(k.flags, 0, &locked), S_OK);
        }
        UINT32 *last = c->MutableCameraControls().lastRegion;
        last[4] = 1;
        last[5] = 1;
        c->SendUpdateNotification(8);
        EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_FOCUS).flags, k.focusFlags);
        EXPECT_EQ(c->GetControlLockWord(1), k.focusWord);
        EXPECT_EQ(c->GetControlLockWord(0), 1u);
        EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_EXPOSURE).flags, 5u);
    }
}

// HDR stills take their "not available" path: the request goes to the scheduler, a disable ends a pending
// capture and the AE flash mode comes back.
TEST_F(StillCaptureTest, HdrRequestWithoutTheHdrObject)
{
    c->SetHdrMode(nullptr);
    c->GetAeInput()->flash_mode = 1;
    const UINT32 on = 1, off = 0;
    c->SetHdrMode(&on);
    EXPECT_EQ(c->GetHdrMode(), 1u);
    c->GetAeInput()->flash_mode = 2;
    c->m_capturePending = 1;
    c->m_captureCommand = 2;
    c->SetHdrMode(&off);
    EXPECT_EQ(c->GetCapturePending(), 0u);
    EXPECT_EQ(c->GetCaptureCommand(), 0u);
    EXPECT_EQ(c->GetAeInput()->flash_mode, 1u);
    // The still tuning takes the normal condition for an HDR request.
    c->SelectStillTuning();
    EXPECT_EQ(c->GetStillDenoiseModeWord(), 0u);
}

// The flash control's flags choose the flash mode the pre-flash decision reads; a camera without flash keeps it off.
TEST_F(StillCaptureTest, FlashModeFromTheFlags)
{
    const struct
    {
        UINT64 flags;
        UINT32 mode;
    } cases[] = {{0, 2}, {1, 1}, {4, 0}, {5, 1}, {0x20, 2}, {0x104, 0}};
    for (const auto &k : cases)
    {
        c->SetFlashState(3, 2, 2);
        ASSERT_EQ(c->SetFlashMode(k.flags), S_OK);
        EXPECT_EQ(c->IsPreFlashPossible(), k.mode != 2) << k.flags;
        EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_FLASH).flags, k.flags);
    }
    c->SetFlashState(0, 2, 2);
    ASSERT_EQ(c->SetFlashMode(1), S_OK);
    EXPECT_EQ(c->m_flashMode, 2u) << "no flash: the mode stays off";
    // The focus priority of the transform's request (the word at 16) decides focus before capture.
    BYTE record[32] = {};
    record[16] = 1;
    c->SetFocusAvailability(1);
    c->m_afMode = 1;
    ASSERT_EQ(c->SetFocusPriority(record), S_OK);
    EXPECT_TRUE(c->IsFocusNeeded(&c->Sequencer()));
    record[16] = 0;
    ASSERT_EQ(c->SetFocusPriority(record), S_OK);
    EXPECT_FALSE(c->IsFocusNeeded(&c->Sequencer()));
    EXPECT_EQ(c->SetFocusPriority(nullptr), E_POINTER);
}

// A region rectangle clipped to the 3A frame: the AE point at its centre, the AF region with focus.
TEST_F(StillCaptureTest, RegionRectClippedToTheFrame)
{
    c->SetRunFrameSize(4096, 3072);
    c->SetFocusAvailability(1);
    const INT32 rect[4] = {-100, 1536, 2048, 4000};
    ASSERT_EQ(c->SetRegionRect(rect), 1u);
    const UINT32 *point = c->GetCameraControls().aePoint;
    EXPECT_NEAR(point[0], 2048u, 2); // centre x 1024 of 4096
    EXPECT_NEAR(point[1], 6144u, 2); // centre y 2304 of 3072
    const UINT32 *af = c->GetCameraControls().afRegion;
    EXPECT_EQ(af[0], 0u);
    EXPECT_NEAR(af[1], 4096u, 2);
    EXPECT_NEAR(af[2], 4096u, 2);
    EXPECT_NEAR(af[3], 8192u, 2);
    const INT32 outside[4] = {5000, 0, 6000, 100};
    EXPECT_EQ(c->SetRegionRect(outside), 0u);
    const INT32 empty[4] = {100, 100, 100, 200};
    EXPECT_EQ(c->SetRegionRect(empty), 0u);
    EXPECT_EQ(c->SetRegionRect(nullptr), 0u);
}

TEST(IntrinsicsCropOffset, ScaledAndKeptTo16Bits)
{
    CameraIntrinsicsRecord r;
    r.geometry = {
        10, 20, 0, 0, 2, 1, 4, 3,
    };
    CAdvCI3A::AddIntrinsicsCropOffset(&r, 101, 40);
    EXPECT_EQ(r.geometry.offset_x, 10 + 50);
    EXPECT_EQ(r.geometry.offset_y, 20 + 30);
    r.geometry.offset_x = 65530;
    r.geometry.scale_x_numerator = 2;
    CAdvCI3A::AddIntrinsicsCropOffset(&r, 10, 0);
    EXPECT_EQ(r.geometry.offset_x, (65530 + 10) & 0xFFFF);
    r.geometry.scale_y_denominator = 0;
    CAdvCI3A::AddIntrinsicsCropOffset(&r, 10, 10);
    EXPECT_EQ(r.geometry.offset_x, (65530 + 10) & 0xFFFF);
}

// The ISO control reaches the AE input through the AE control: a manual value becomes the AE's fixed ISO.
TEST_F(StillCaptureTest, IsoControlReachesTheAeInput)
{
    ASSERT_EQ(c->SetIsoControl(1ull << 55, 400), S_OK);
    ASSERT_NE(c->GetAeInput()->manual_iso, nullptr);
    EXPECT_EQ(*c->GetAeInput()->manual_iso, 400);
    EXPECT_EQ(c->GetExtendedControl(EXT_CONTROL_ISO).value[0], 400u);
    ASSERT_EQ(c->SetIsoControl(1, 0), S_OK);
    EXPECT_EQ(c->GetAeInput()->manual_iso, nullptr);
}

// Timers on the platform's fake clock: the controller's three timers fire only when fake time passes them.
class StillTimerTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        IsolateRegistry();
        ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
        OrvexFakeClockEnable(TRUE);
        c = std::make_unique<StillController>();
        c->MarkTuned();
        ASSERT_EQ(c->InitializeMFAsyncCallback(MFASYNC_CALLBACK_QUEUE_MULTITHREADED, 0), S_OK);
    }
    void TearDown() override
    {
        c->FinalRelease();
        c.reset();
        OrvexFakeClockEnable(FALSE);
        MFShutdown();
        RestoreRegistry();
    }
    // One frame of 33 ms: the per-frame step's sequencer step, then the clock moves on.
    void Frame()
    {
        c->StepTriggerSequencer(&c->Sequencer());
        Advance(33);
    }
    void Advance(DWORD ms)
    {
        OrvexFakeClockAdvance(ms);
        ASSERT_EQ(OrvexWorkQueueDrain(MFASYNC_CALLBACK_QUEUE_TIMER), S_OK);
    }
    void TriggerWithFocus()
    {
        c->SetFocusAvailability(1);
        c->m_afMode = 0;
        c->MutableCameraControls().focusPriority = 1;
        const CAdvCI3A::StillTriggerRequest r = Trigger(8);
        c->TriggerStillCapture(&r);
        ASSERT_NE(c->Sequencer().active.load(), 0u);
        ASSERT_EQ(c->GetCaptureCommand(), 0u);
    }
    std::unique_ptr<StillController> c;
};

// Focus that finds its peak within the time-out ends the sequence itself: timer 0 is cancelled and never fires,
// and the capture goes on with command 1.
TEST_F(StillTimerTest, FocusThatPeaksEndsBeforeTimer0)
{
    TriggerWithFocus();
    for (UINT32 f = 0; f < 12; ++f)
        Frame();
    EXPECT_EQ(c->GetCaptureCommand(), 0u) << "still searching";
    c->afState = 3;
    Frame();
    EXPECT_EQ(c->Sequencer().active.load(), 0u);
    EXPECT_EQ(c->GetCaptureCommand(), 1u);
    Advance(5000);
    EXPECT_TRUE(c->notifications.empty()) << "timer 0 fired after the focus ended";
    EXPECT_EQ(c->GetCaptureCommand(), 1u);
}

// Focus on a flat scene never peaks: timer 0 ends the sequence 3.5 s after it began, the capture goes on.
TEST_F(StillTimerTest, FlatFocusTimesOutAfterThreeAndAHalfSeconds)
{
    TriggerWithFocus();
    for (UINT32 f = 0; f < 3499 / 33; ++f)
        Frame();
    Advance(3499 - (3499 / 33) * 33);
    EXPECT_TRUE(c->notifications.empty());
    EXPECT_EQ(c->GetCaptureCommand(), 0u);
    EXPECT_NE(c->Sequencer().active.load(), 0u);
    Advance(1);
    EXPECT_EQ(c->notifications, std::vector<UINT32>{1});
    EXPECT_EQ(c->Sequencer().active.load(), 0u);
    EXPECT_EQ(c->GetCaptureCommand(), 1u);
    EXPECT_EQ(c->GetCapturePending(), 1u);
}

// The focus sequence asks the 3A run for focus while it runs; when timer 0 ends it, the request is what it was before
// the sequence began.
TEST_F(StillTimerTest, TimedOutFocusGivesTheAfRequestBack)
{
    ASSERT_EQ(c->GetAfRequest(), 0u);
    TriggerWithFocus();
    EXPECT_EQ(c->GetAfRequest(), 1u);
    Advance(3500);
    ASSERT_EQ(c->Sequencer().active.load(), 0u);
    EXPECT_EQ(c->GetAfRequest(), 0u);
}

// With the long-focus word timer 0 waits 20 s.
TEST_F(StillTimerTest, LongFocusWaitsTwentySeconds)
{
    c->MutableCameraControls().longFocus = 1;
    TriggerWithFocus();
    Advance(19999);
    EXPECT_TRUE(c->notifications.empty());
    Advance(1);
    EXPECT_EQ(c->notifications, std::vector<UINT32>{1});
}

// The frame's completion mask cancels the region timers it completes: bit 1 timer 1, bit 3 timer 2.
TEST_F(StillTimerTest, CompletionMaskCancelsTimersOneAndTwo)
{
    struct Case
    {
        UINT32 mask;
        bool timer1Fires;
        bool timer2Fires;
    };
    const Case cases[] = {{0, true, true}, {2, false, true}, {8, true, false}, {10, false, false}, {1, true, true}};
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.mask);
        c->notifications.clear();
        c->MutableCameraControls().regionActive = 1;
        ASSERT_EQ(c->GetTimerCallback()->ArmTimer1(1000), S_OK);
        ASSERT_EQ(c->GetTimerCallback()->ArmTimer2(4500), S_OK);
        c->m_completionMask = k.mask;
        c->ReportCompletions();
        c->m_completionMask = 0;
        std::vector<UINT32> expected;
        if (k.mask != 0)
            expected.push_back(k.mask);
        Advance(1000);
        if (k.timer1Fires)
            expected.push_back(2); // no region settle pending: timer 1 reports the region settled
        Advance(3500);
        if (k.timer2Fires)
            expected.push_back(8);
        EXPECT_EQ(c->notifications, expected);
        EXPECT_EQ(c->MutableCameraControls().regionActive, k.timer2Fires ? 0u : 1u);
    }
}

// Timer 2 on an inactive region does nothing; timer 1 with a settle requested marks the settle pending.
TEST_F(StillTimerTest, RegionTimersWithoutTheirRegion)
{
    c->MutableCameraControls().regionActive = 0;
    ASSERT_EQ(c->GetTimerCallback()->ArmTimer2(10), S_OK);
    Advance(10);
    EXPECT_TRUE(c->notifications.empty());
    c->m_regionValid = 1;
    c->m_settleRequested = 1;
    ASSERT_EQ(c->GetTimerCallback()->ArmTimer1(10), S_OK);
    Advance(10);
    EXPECT_TRUE(c->notifications.empty());
    EXPECT_EQ(c->GetSettlePending(), 1u);
}

} // namespace

// A multi-frame still's hold keeps the 3A run on its last results: the run stops before AE and, when the run took
// the re-initialisation lock, leaves it.
TEST_F(StillCaptureTest, StillHoldStopsTheUloRun)
{
    const struct
    {
        UINT32 hold, lockHeld, held;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}, {2, 0, 1}};
    for (const auto &k : cases)
    {
        c->m_stillHold = k.hold;
        if (k.lockHeld != 0)
            EnterCriticalSection(&c->m_reconfigureLock);
        EXPECT_EQ(c->IsUloRunHeld(k.lockHeld), k.held) << k.hold << " " << k.lockHeld;
        // Another thread can take the lock only when nobody keeps it.
        BOOL free = FALSE;
        std::thread([&] {
            free = TryEnterCriticalSection(&c->m_reconfigureLock);
            if (free)
                LeaveCriticalSection(&c->m_reconfigureLock);
        }).join();
        EXPECT_EQ(free != FALSE, k.lockHeld == 0 || k.held != 0) << k.hold << " " << k.lockHeld;
        if (k.lockHeld != 0 && k.held == 0)
            LeaveCriticalSection(&c->m_reconfigureLock);
    }
    // The run itself: held, no AE runs; released, AE runs again.
    c->m_stillHold = 1;
    const UINT32 runs = c->aeRuns;
    c->RunUlo(0);
    EXPECT_EQ(c->aeRuns, runs);
    c->m_stillHold = 0;
    c->RunUlo(0);
    EXPECT_GT(c->aeRuns, runs);
}

// The extended-zoom mode starts at direct zoom and follows the zoom control's mode; no controller answers 0.
TEST_F(StillCaptureTest, ExtendedZoomModeFollowsTheZoomControl)
{
    EXPECT_EQ(GetExtendedZoomMode(nullptr), 0u);
    EXPECT_EQ(GetExtendedZoomMode(c.get()), 1u);
    for (const UINT32 mode : {2u, 0u, 1u, 2u})
    {
        ASSERT_EQ(c->SetZoomMode(mode, 1), S_OK);
        EXPECT_EQ(GetExtendedZoomMode(c.get()), mode);
    }
}

// With the GPU zoom switched on (EnableExtZoom 1) a zoom stores the kept ratio for the transform and calls its zoom
// callback; switched off the ratio stays 1.0 and the callback is not called.
TEST_F(StillCaptureTest, ZoomReachesTheTransformOnlyWithTheGpuZoomOn)
{
    const struct
    {
        DWORD setting;
        UINT32 factor;
        UINT32 calls;
        float ratio;
    } cases[] = {{1, 2, 1, 0.5f}, {1, 4, 1, 0.25f}, {1, 1, 1, 1.0f}, {0, 2, 0, 1.0f}, {2, 2, 0, 1.0f}};
    for (const auto &k : cases)
    {
        WriteTestSetting(L"EnableExtZoom", k.setting, false);
        const UINT32 before = c->callbacks[4].calls;
        ASSERT_EQ(c->SetZoomMode(1, k.factor), S_OK);
        EXPECT_EQ(c->callbacks[4].calls - before, k.calls) << k.setting << " x" << k.factor;
        EXPECT_FLOAT_EQ(c->GetExternalZoomRatio(), k.ratio) << k.setting << " x" << k.factor;
        EXPECT_FLOAT_EQ(c->GetZoomRatio(), 1.0f / static_cast<float>(k.factor));
        // The next case starts unzoomed.
        WriteTestSetting(L"EnableExtZoom", 1, false);
        ASSERT_EQ(c->SetZoomMode(1, 1), S_OK);
    }
}

namespace
{
// The HDR and low-light objects as the controller sees them through the feature table: what they answer and what
// they were told.
struct FakeMultiFrame
{
    bool enabled = false, running = false, ullActive = false;
    UINT32 ullFlags = 0;
    INT32 state = -1, captureMode = -1, ullStart = -1;
    UINT32 modeFlagCalls = 0;
};
FakeMultiFrame g_fake;

const AdvCIHdrQueries kFakeQueries = {
    [](const CAdvCIHDR *) { return g_fake.enabled; },
    [](const CAdvCIHDR *) { return g_fake.running; },
    [](CAdvCIHDR *) { return S_OK; },
    [](CAdvCIHDR *) {},
    [](CAdvCIULL *) {},
    [](const CAdvCIULL *) { return g_fake.ullFlags == 1; },
    [](CAdvCIULL *) { return S_OK; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](CAdvCIHDR *, UINT32 state) {
        g_fake.state = static_cast<INT32>(state);
        g_fake.enabled = (state & 1) != 0;
    },
    [](CAdvCIHDR *, UINT32 on, const void *) {
        g_fake.captureMode = static_cast<INT32>(on);
        g_fake.running = on != 0 && g_fake.enabled;
        return S_OK;
    },
    [](const CAdvCIULL *) { return g_fake.ullActive; },
    [](CAdvCIULL *, UINT32 flags, const void *) {
        g_fake.ullFlags = flags;
        ++g_fake.modeFlagCalls;
        return S_OK;
    },
    [](CAdvCIULL *, UINT32 on, const void *) {
        g_fake.ullStart = static_cast<INT32>(on);
        return S_OK;
    },
};

class MultiFrameStillTest : public StillCaptureTest
{
  protected:
    void SetUp() override
    {
        StillCaptureTest::SetUp();
        c->Untune();
        SetAdvCIHdrQueries(&kFakeQueries);
        c->m_hdr = reinterpret_cast<CAdvCIHDR *>(&m_objects[0]);
        c->m_ull = reinterpret_cast<CAdvCIULL *>(&m_objects[1]);
    }
    void TearDown() override
    {
        c->m_hdr = nullptr;
        c->m_ull = nullptr;
        RegisterAdvCIFeatures();
        StillCaptureTest::TearDown();
    }
    UINT64 m_objects[2] = {};
};

// The capture-exposure check runs the AE as every AE run does: the variant's hook first.
TEST_F(StillCaptureTest, CaptureExposureCheckRunsTheAeHookFirst)
{
    c->m_capturePending = 1;
    EXPECT_TRUE(c->IsCaptureExposureReady());
    EXPECT_EQ(c->hookBeforeRun, std::vector<UINT32>{1u});
}

// A low-light capture that is configured takes the place of the flash: no pre-flash while the low-light object is
// active, whether or not a capture of it is armed.
TEST_F(MultiFrameStillTest, NoPreFlashWhileLowLightIsActive)
{
    c->m_hdr = nullptr;
    for (const bool active : {false, true})
    {
        SCOPED_TRACE(active);
        g_fake = {};
        g_fake.ullActive = active;
        c->SetFlashState(3, 1, 2);
        c->m_captureMode = 0;
        EXPECT_EQ(c->IsPreFlashPossible(), !active);
        EXPECT_EQ(c->DecidePreFlash(), !active);
        EXPECT_EQ(c->GetCaptureCommand(), active ? 0u : 3u);
        c->m_captureCommand = 0;
    }
}

// The HDR mode switch: a running HDR capture takes the condition from the request and the scene; the low-light
// object's activity decides the low-light condition; an enabled or running HDR object takes the switch, then a
// low-light object that may start, and only then the sensor-settings scheduler.
TEST_F(MultiFrameStillTest, HdrModeSwitchGoesToTheHdrOrLowLightObject)
{
    const struct
    {
        const char *name;
        bool enabled, running, ullActive;
        UINT32 ullFlags, hdrFlags, multiFrame, captureMode, bracketing, enable;
        UINT32 request;
        INT32 state, captureSwitch, ullStart;
        UINT32 modeFlagCalls, hdrRun;
        bool aeRan;
    } cases[] = {
        {"enabled HDR, no capture yet", true, false, false, 0, 1, 0, 0, 0, 1, 7, -1, 1, -1, 1, 1, true},
        {"capture, HDR asked outright", true, true, false, 0, 1, 0, 0, 0, 1, 1, 1, 1, -1, 1, 1, true},
        {"capture, HDR as the scene suggests", true, true, false, 0, 2, 2, 0, 0, 1, 1, 1, 1, -1, 1, 1, true},
        {"capture, the scene suggests no HDR", true, true, false, 0, 2, 1, 0, 0, 1, 7, 0, 1, -1, 1, 1, true},
        {"capture, no HDR request", true, true, false, 0, 8, 3, 0, 0, 1, 7, 0, 1, -1, 1, 1, true},
        {"running but not enabled", false, true, false, 0, 1, 0, 0, 0, 1, 1, 1, 1, -1, 1, 1, true},
        {"low light ready", false, false, true, 1, 0, 1, 0, 0, 1, 2, -1, -1, -1, 1, 0, false},
        {"low light not ready", false, false, true, 0, 0, 1, 0, 0, 1, 0, -1, -1, -1, 1, 0, false},
        {"low light in capture mode 4", false, false, true, 1, 0, 1, 4, 0, 1, 7, -1, -1, -1, 1, 0, false},
        {"low light with bracketing", false, false, true, 1, 0, 1, 0, 1, 1, 7, -1, -1, -1, 1, 0, false},
        {"low light not suggested", false, false, true, 1, 0, 2, 0, 0, 1, 7, -1, -1, -1, 1, 0, false},
        {"no multi-frame word, HDR off", false, false, false, 0, 0, 0, 0, 0, 1, 0, -1, -1, -1, 1, 0, false},
        {"HDR only suggested, HDR off", false, false, false, 0, 0, 2, 0, 0, 1, 7, -1, -1, -1, 1, 0, false},
        {"disable, low light may start", false, false, true, 1, 0, 1, 0, 0, 0, 7, -1, -1, 0, 0, 0, false},
        {"disable a running HDR", true, true, false, 0, 1, 0, 0, 0, 0, 7, -1, 0, -1, 0, 0, false},
    };
    for (const auto &k : cases)
    {
        g_fake = {};
        g_fake.enabled = k.enabled;
        g_fake.running = k.running;
        g_fake.ullActive = k.ullActive;
        g_fake.ullFlags = k.ullFlags;
        c->MutableCameraControls().hdrFlags = k.hdrFlags;
        c->MutableCameraControls().bracketing[0] = static_cast<BYTE>(k.bracketing);
        c->m_multiFrameWord = k.multiFrame;
        c->m_captureMode = k.captureMode;
        c->m_stillConditionRequest = 7;
        c->m_hdrRun = 5;
        const UINT32 runs = c->aeRuns;
        c->SetHdrMode(&k.enable);
        EXPECT_EQ(c->m_stillConditionRequest, k.request) << k.name;
        EXPECT_EQ(g_fake.state, k.state) << k.name;
        EXPECT_EQ(g_fake.captureMode, k.captureSwitch) << k.name;
        EXPECT_EQ(g_fake.ullStart, k.ullStart) << k.name;
        EXPECT_EQ(g_fake.modeFlagCalls, k.modeFlagCalls) << k.name;
        EXPECT_EQ(c->m_hdrRun, k.captureSwitch >= 0 ? k.hdrRun : 5u) << k.name;
        EXPECT_EQ(c->aeRuns > runs, k.aeRan) << k.name;
        EXPECT_EQ(c->GetHdrMode(), k.enable) << k.name;
    }
}

// The still tuning: an HDR request takes the HDR tuning only with HDR enabled; the multi-frame condition needs the
// multi-frame ISP or the low-light object ready and reads the AE mode word (not the operation mode); choosing the
// multi-frame ISP asks the transform's GPU-owner callback.
TEST_F(MultiFrameStillTest, StillTuningReadsTheReadyStatesAndTheAeModeWord)
{
    const struct
    {
        const char *name;
        UINT32 request;
        bool hdrEnabled;
        UINT32 ullFlags, plexa, multiFrame, aeMode, operationMode;
        UINT32 condition, hold;
    } cases[] = {
        {"HDR request, HDR enabled", 1, true, 0, 0, 0, 0, 0, 4, 0},
        {"HDR request, HDR off", 1, false, 0, 0, 0, 0, 0, 0, 0},
        {"low light ready, AE mode 0, operation 1", 0, false, 1, 1, 1, 0, 1, 2, 1},
        {"low light ready, AE mode 1, operation 0", 0, false, 1, 1, 1, 1, 0, 0, 9},
        {"low light ready, AE mode 4", 0, false, 1, 1, 1, 4, 1, 2, 1},
        {"low light not ready", 0, false, 0, 1, 1, 0, 0, 0, 9},
        {"the scene suggests HDR", 0, false, 1, 1, 2, 0, 0, 0, 9},
        {"low-light request, ISP in low light", 2, false, 0, 1, 1, 0, 0, 2, 1},
        {"low-light request, ISP", 2, false, 0, 1, 2, 0, 0, 1, 1},
    };
    for (const auto &k : cases)
    {
        g_fake = {};
        g_fake.enabled = k.hdrEnabled;
        g_fake.ullFlags = k.ullFlags;
        c->m_plexaReady = k.plexa;
        c->m_memoryCheck = 0;
        c->m_multiFrameWord = k.multiFrame;
        c->SetAeModeWord(k.aeMode);
        c->GetAeInput()->operation_mode = k.operationMode;
        c->m_stillConditionRequest = k.request;
        c->m_stillHold = 9;
        const UINT32 ownerQueries = c->callbacks[3].calls;
        c->SelectStillTuning();
        EXPECT_EQ(c->GetStillDenoiseModeWord(), k.condition) << k.name;
        EXPECT_EQ(c->m_stillHold, k.hold) << k.name;
        // A multi-frame ISP still asks the transform whether this camera may use the GPU.
        EXPECT_EQ(c->callbacks[3].calls - ownerQueries, k.condition == 1 || k.condition == 2 ? 1u : 0u) << k.name;
    }
    c->m_plexaReady = 0;
}
} // namespace

// A still with no multi-frame request takes the still TNR (condition 3) only with the GPU still-TNR flag of the
// stream state, the one still-TNR enable word the controller has: trigger mode 1 always, mode 2 when the total gain
// lies above the threshold (15 without a tuned one), mode 0 never. The flag alone, or the gain alone, is no still
// TNR.
TEST_F(StillCaptureTest, TheGpuStillTnrFlagAndTheGainChooseTheStillTnr)
{
    const struct
    {
        const char *name;
        BYTE gpuStillTnr;
        DWORD triggerMode; // 0xFFFFFFFF: the setting's default (2)
        float gain;
        UINT32 condition;
    } cases[] = {
        {"default mode, gain above the threshold", 1, 0xFFFFFFFF, 15.01f, 3},
        {"default mode, gain on the threshold", 1, 0xFFFFFFFF, 15.0f, 0},
        {"mode 2, low light", 1, 2, 40.0f, 3},
        {"mode 2, daylight", 1, 2, 1.0f, 0},
        {"mode 1 whatever the gain", 1, 1, 1.0f, 3},
        {"mode 0 whatever the gain", 1, 0, 40.0f, 0},
        {"no GPU still-TNR flag, low light", 0, 2, 40.0f, 0},
        {"no GPU still-TNR flag, mode 1", 0, 1, 1.0f, 0},
    };
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.name);
        RestoreRegistry();
        IsolateRegistry();
        if (k.triggerMode != 0xFFFFFFFF)
            WriteTestSetting(L"StillTnrTriggerMode", k.triggerMode, false);
        c = std::make_unique<StillController>();
        c->SetStillPipelineFlags(0, 0, k.gpuStillTnr, 1);
        ASSERT_EQ(c->GetGpuStillTnrFlag(), k.gpuStillTnr);
        c->m_totalGain = k.gain;
        c->m_stillConditionRequest = 0;
        c->SelectStillTuning();
        EXPECT_EQ(c->GetStillDenoiseModeWord(), k.condition);
        // The still TNR takes the burst of the trigger count (5 without a tuned table).
        if (k.condition == 3)
        {
            EXPECT_EQ(c->GetStillTnrFrameCount(), 5u);
        }
        // The still pin's finished burst returns the tuning to the normal one.
        c->EndStillTnrBurst();
        EXPECT_EQ(c->GetStillDenoiseModeWord(), 0u);
    }
}

// The still tuning hands its requested condition to the variant's overwrite before it chooses (the choice takes the
// overwritten one), and aligns the capture's frames once the hold flag is settled.
TEST_F(StillCaptureTest, StillTuningCallsTheVariantHooksInOrder)
{
    const struct
    {
        const char *name;
        UINT32 request;
        INT32 overwrite;
        UINT32 hold;
    } cases[] = {
        {"an HDR request clears the hold", 1, -1, 0},
        {"overwritten to none, the hold stays", 1, 0, 9},
        {"no request, the hold stays", 0, -1, 9},
        {"overwritten to an HDR request", 0, 1, 0},
    };
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.name);
        c = std::make_unique<StillController>();
        c->m_stillConditionRequest = k.request;
        c->overwriteTo = k.overwrite;
        c->m_stillHold = 9;
        c->SelectStillTuning();
        ASSERT_EQ(c->overwriteSeen.size(), 1u);
        EXPECT_EQ(c->overwriteSeen[0], k.request);
        EXPECT_EQ(c->m_stillHold, k.hold);
        EXPECT_EQ(c->alignedWithHold, std::vector<UINT32>{k.hold}) << "aligned once, after the hold";
    }
}

// The zoom region is the AE metering window while one is in use: a zoom maps the zoomed view into it, zoom 1.0
// drops the window, object tracking keeps the region as it was, and a region reset with AE off meters it again.
TEST_F(StillCaptureTest, ZoomRegionBecomesTheAeWindow)
{
    c->SetRunFrameSize(4096, 3072);
    const int32_t elsewhere[4] = {1, 2, 3, 4};
    ka_ulo_ae_input *ae = c->GetAeInput();
    ae->exposure_window = elsewhere;
    ASSERT_EQ(c->SetZoomLevel(33), S_OK);
    ASSERT_NE(ae->exposure_window, nullptr);
    ASSERT_NE(ae->exposure_window, elsewhere);
    EXPECT_NEAR(ae->exposure_window[0], 2048, 2);
    EXPECT_NEAR(ae->exposure_window[1], 2048, 2);
    EXPECT_NEAR(ae->exposure_window[2], 6144, 2);
    EXPECT_NEAR(ae->exposure_window[3], 6144, 2);
    const int32_t *zoom = ae->exposure_window;
    // Without a window in use the zoom sets none.
    ASSERT_EQ(c->SetZoomLevel(1), S_OK);
    EXPECT_EQ(ae->exposure_window, nullptr);
    ASSERT_EQ(c->SetZoomLevel(17), S_OK);
    EXPECT_EQ(ae->exposure_window, nullptr);
    EXPECT_NEAR(zoom[0], 1024, 2);
    // Tracking an object: the region keeps the last zoom.
    c->MutableCameraControls().objectTracking = 1;
    ASSERT_EQ(c->SetZoomLevel(33), S_OK);
    EXPECT_NEAR(zoom[0], 1024, 2);
    c->MutableCameraControls().objectTracking = 0;
    // A region reset with AE off while zoomed meters the zoom region again.
    c->m_uloRunEnabled[1] = 0;
    c->ResetRegions();
    EXPECT_EQ(ae->exposure_window, zoom);
}

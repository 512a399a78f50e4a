// The per-frame step on the simulated camera: frames that take no 3A (an HDR capture, IR frames), the one-shot
// white balance, the settle of a region request, and what runs instead of the 3A run (still commands, the
// scheduler).
#include "ctrl3a_loop_controller.h"
#include "ctrl3a_test_controller.h"

#include "ulo/ka_ulo_results.h"
#include "ulo/sensor/ka_ulo_sensor.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string kTuningFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
const std::string kNvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";

// Two sorts of override watch the frame step. Those for the AE run, the AWB mode and the capture
// state count or record and then call the real method; those for still commands, scheduled frames
// and notifications record and do nothing more. The remaining ones answer from fields that the
// test sets, so a test steers a frame by setting a field and reads the effect from the counters.
class FrameController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    bool IsHdrCaptureStarted() const override
    {
        return hdrCapture;
    }
    // The count rises before the real run, so a run that fails is counted as well.
    ka_err RunAutoExposure(ka_ulo_ae_results **result) override
    {
        ++aeRuns;
        return CAdvCI3A::RunAutoExposure(result);
    }
    void RunStillCommand(UINT32 command) override
    {
        stillCommands.push_back(command);
    }
    void OnScheduledFrame(UINT32 frameNumber) override
    {
        scheduledFrames.push_back(frameNumber);
    }
    STDMETHODIMP SetAwbMode(UINT32 mode) override
    {
        awbControlModes.push_back(mode);
        return CAdvCI3A::SetAwbMode(mode);
    }
    void SendUpdateNotification(UINT32 flags) override
    {
        notifications.push_back(flags);
    }
    // Null, the default, says that no scheduler step is running; otherwise the frame takes the
    // returned entry as the exposure of its statistics.
    ExposureHistoryEntry *GetScheduledStatisticsExposure() override
    {
        return scheduledStep;
    }
    bool IsSchedulerReadyForStatistics() override
    {
        return schedulerReady;
    }
    // Replaces the real decoding: the test says whether it succeeded and supplies the decoded
    // values through m_embeddedDecoder.
    HRESULT DecodeFrameEmbeddedData() override
    {
        return embeddedDecoded ? S_OK : E_NOTIMPL;
    }
    HRESULT SendCaptureModeProperty() override
    {
        ++captureStateSends;
        return CAdvCI3A::SendCaptureModeProperty();
    }
    UINT32 captureStateSends = 0;
    bool embeddedDecoded = false;
    ExposureHistoryEntry *scheduledStep = nullptr;
    bool schedulerReady = true;
    bool hdrCapture = false;
    UINT32 aeRuns = 0;
    std::vector<UINT32> stillCommands, scheduledFrames, awbControlModes, notifications;

    using CAdvCI3A::m_aeLocked;
    using CAdvCI3A::m_aeRegionLock;
    using CAdvCI3A::m_awbCopy;
    using CAdvCI3A::m_awbCopySwitch;
    using CAdvCI3A::m_awbInput;
    using CAdvCI3A::m_awbMode;
    using CAdvCI3A::m_binning;
    using CAdvCI3A::m_cameraKind;
    using CAdvCI3A::m_captureCommand;
    using CAdvCI3A::m_capturePending;
    using CAdvCI3A::m_completionMask;
    using CAdvCI3A::m_currentStatistics;
    using CAdvCI3A::m_embeddedDataValid;
    using CAdvCI3A::m_embeddedDecoder;
    using CAdvCI3A::m_focusAvailable;
    using CAdvCI3A::m_ifState;
    using CAdvCI3A::m_manualCct;
    using CAdvCI3A::m_regionFocusDone;
    using CAdvCI3A::m_regionValid;
    using CAdvCI3A::m_scheduledExposureMode;
    using CAdvCI3A::m_sensorModeClass;
    using CAdvCI3A::m_settleCounter;
    using CAdvCI3A::m_settlePending;
    using CAdvCI3A::m_settleRequested;
    using CAdvCI3A::m_statisticsExposure;
    using CAdvCI3A::m_streamState;
    using CAdvCI3A::m_uloFrameId;
    using CAdvCI3A::m_wbCountdownPending;
};

class FrameTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    void SetUp() override
    {
        SimLoopTest::SetUp();
        // A failed ASSERT in the base SetUp leaves that function alone and returns here, so
        // without this check the loop would be started on a half-built fixture.
        if (HasFatalFailure())
            return;
        controller = std::make_unique<FrameController>(&loop);
        ASSERT_EQ(loop.Start(controller.get()), S_OK);
        // Three frames pass before each test body, so frame ids and counters do not start at zero
        // there; the tests note the values first and compare differences.
        Steps(3);
    }
    void TearDown() override
    {
        // The controller holds a pointer to the loop and must be gone before the base class takes
        // the loop down.
        controller.reset();
        SimLoopTest::TearDown();
    }
    // Returns what the last of the n frames reported; a test that cares about a single frame steps
    // one at a time. A frame that fails to step is reported without ending the test.
    ctrl3a_loop::LoopFrame Steps(UINT32 n)
    {
        ctrl3a_loop::LoopFrame frame;
        for (UINT32 i = 0; i < n; ++i)
            EXPECT_TRUE(loop.Step(&frame));
        return frame;
    }
    std::unique_ptr<FrameController> controller;
};

// During an HDR capture the frames hand nothing to the library and run no 3A, yet each consumes its own
// statistics: the first frame after the capture runs on its own statistics again.
TEST_F(FrameTest, HdrCaptureRepeatsTheLastResults)
{
    // The frame id rises by one for each set of statistics handed to the library, so an unchanged
    // id means that nothing was handed over.
    const UINT32 handed = controller->m_uloFrameId, runs = controller->aeRuns;
    controller->hdrCapture = true;
    const ctrl3a_loop::LoopFrame during = Steps(3);
    EXPECT_EQ(controller->m_uloFrameId, handed);
    EXPECT_EQ(controller->aeRuns, runs);
    EXPECT_FALSE(during.published);
    controller->hdrCapture = false;
    const ctrl3a_loop::LoopFrame after = Steps(1);
    // One more than before the capture, not four: the three frames that were left out are not made
    // up for afterwards.
    EXPECT_EQ(controller->m_uloFrameId, handed + 1);
    EXPECT_EQ(controller->aeRuns, runs + 1);
    EXPECT_TRUE(after.published);
    // The statistics in use carry the loop's present frame number, so none of those from the
    // capture were left waiting in a queue.
    EXPECT_EQ(controller->m_currentStatistics->frameNumber, loop.Frame());
}

// A frame of a stream that is stopped or failed to start runs no 3A, publishes its ISP input as not valid and still
// tells the driver the capture state.
TEST_F(FrameTest, FramesOfAStreamThatDoesNotRunSendTheCaptureState)
{
    for (const UINT32 state : {1u, 2u})
    {
        SCOPED_TRACE(state);
        controller->m_streamState = state;
        const UINT32 runs = controller->aeRuns, sends = controller->captureStateSends;
        const ctrl3a_loop::LoopFrame frame = Steps(1);
        EXPECT_EQ(controller->aeRuns, runs);
        EXPECT_FALSE(frame.published);
        // One send per frame is expected, counted from the value noted before the step, since
        // earlier frames have sent the state as well.
        EXPECT_EQ(controller->captureStateSends - sends, 1u);
    }
    // State 0 is the running stream; it is put back so that the fixture is taken down from the
    // condition it was started in.
    controller->m_streamState = 0;
}

// A frame whose embedded data was decoded takes its exposure from there; without the decoder's output it does
// not reach the library.
TEST_F(FrameTest, EmbeddedExposureNeedsTheDecoderOutput)
{
    const UINT32 handed = controller->m_uloFrameId;
    controller->m_embeddedDataValid = 1;
    controller->embeddedDecoded = true;
    // The real decoder is kept aside and put back at the end, because the replacement below lives
    // on this test's stack.
    ka_embedded_data_decoder *own = controller->m_embeddedDecoder;
    controller->m_embeddedDecoder = nullptr;
    Steps(1);
    // Decoding reported success and the data was marked valid, yet there is no decoder to read an
    // exposure from, so the statistics are held back instead of being paired with a wrong
    // exposure.
    EXPECT_EQ(controller->m_uloFrameId, handed);

    ka_embedded_data_decoder decoder = {};
    ka_ulo_ae_sensor_params sensor = {0, 800, 64, 256, 4400, 3200, {}};
    ka_ulo_ae_exposure_params params = {};
    params.exposure_time = 12345;
    params.analog_gain = 2.0f;
    params.digital_gain = 1.0f;
    // Equals 12345 x 2.0 x 1.0, the time multiplied by both gains. It must not be zero, as
    // TakeEmbeddedExposure refuses a total of zero.
    params.total_target_exposure = 24690;
    decoder.sensor = &sensor;
    decoder.exposure = &params;
    controller->m_embeddedDecoder = &decoder;
    Steps(1);
    EXPECT_EQ(controller->m_uloFrameId, handed + 1);
    // The odd value 12345 identifies the source: it can be here only if the frame took its
    // exposure from the decoder set above.
    EXPECT_EQ(controller->m_statisticsExposure->params[0].exposure_time, 12345u);
    controller->m_embeddedDecoder = own;
    controller->m_embeddedDataValid = 0;
}

struct CountdownCase
{
    const char *name;
    // The control's mode goes to m_ifState and the library's AWB mode to m_awbMode. The outcome
    // depends on both, so the cases vary them separately.
    UINT32 controlMode, awbMode;
    UINT32 expectedAwbMode;
    bool manualTemperature;
};

// The white-balance point ends on the fifth frame after its start; a manual white balance then keeps what the
// grey-point runs measured as its temperature.
TEST_F(FrameTest, WhiteBalancePointCountdown)
{
    // Only the pair of control mode 5 and AWB mode 9 is converted, to mode 8 with a fixed
    // temperature. With control mode 1 the mode stays 9, and with AWB mode 0 there is no
    // measurement to keep.
    const CountdownCase cases[] = {
        {"manual, grey point: kept as a temperature", 5, 9, 8, true},
        {"automatic: only the point ends", 1, 9, 9, false},
        {"manual, no grey point", 5, 0, 0, false},
    };
    for (const CountdownCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        controller->m_ifState.whiteBalanceMode = c.controlMode;
        controller->m_awbMode = c.awbMode;
        controller->m_awbCopySwitch = 1;
        controller->m_awbInput.manual_cct_range = nullptr;
        // The input keeps a pointer, not a copy, so the array has to outlive the frames, and the
        // checks below can compare addresses.
        static const uint32_t point[2] = {4096, 4096};
        controller->m_awbInput.manual_white_point = point;
        // Drops the modes recorded by earlier cases, so the list holds what this countdown
        // requested.
        controller->awbControlModes.clear();
        controller->StartWhiteBalanceCountdown();
        // Four frames must leave everything in place and the fifth ends the point, which pins the
        // length from both sides.
        Steps(4);
        EXPECT_EQ(controller->m_wbCountdownPending, 1u);
        EXPECT_EQ(controller->m_awbInput.manual_white_point, point);
        Steps(1);
        EXPECT_EQ(controller->m_wbCountdownPending, 0u);
        EXPECT_EQ(controller->m_awbInput.manual_white_point, nullptr);
        EXPECT_EQ(controller->m_awbCopySwitch, 0u);
        EXPECT_EQ(controller->m_awbMode, c.expectedAwbMode);
        if (c.manualTemperature)
        {
            // The range points at the controller's own pair, and both ends hold the measured
            // temperature: a range of no width pins the white balance to that value.
            EXPECT_EQ(controller->m_awbInput.manual_cct_range, controller->m_manualCct);
            EXPECT_EQ(controller->m_manualCct[0], controller->m_awbCopy.cct);
            EXPECT_EQ(controller->m_manualCct[1], controller->m_awbCopy.cct);
            // The end of the countdown goes through SetAwbMode exactly once, with the control's
            // mode 5, not with the library's mode 8.
            EXPECT_EQ(controller->awbControlModes, std::vector<UINT32>{5});
        }
        else
            EXPECT_TRUE(controller->awbControlModes.empty());
    }
    // A second point started while one runs counts from its own start.
    controller->m_awbMode = 0;
    controller->StartWhiteBalanceCountdown();
    Steps(3);
    // The restart comes after three frames. Had the first count gone on, it would have ended two
    // frames later; instead four more frames still leave the point pending and the fifth ends it.
    controller->StartWhiteBalanceCountdown();
    Steps(4);
    EXPECT_EQ(controller->m_wbCountdownPending, 1u);
    Steps(1);
    EXPECT_EQ(controller->m_wbCountdownPending, 0u);
}

struct SettleCase
{
    const char *name;
    UINT32 focusAvailable, focusDone, settle, aeRegionLock;
    UINT32 pendingFrames; // frames stepped with the timer's settle-pending set
    bool done;
};

TEST_F(FrameTest, RegionSettle)
{
    // A region is done when the focus, if there is one, has finished and a requested settle has
    // run out. Without the timer a settle does not advance. The last two cases fix the length:
    // pendingFrames 4 makes five steps in all and is not done, pendingFrames 5 makes six and is.
    const SettleCase cases[] = {
        {"no settle asked: done at once", 0, 0, 0, 0, 0, true},
        {"AE-region lock follows", 0, 0, 0, 1, 0, true},
        {"focus still searching", 1, 0, 0, 0, 0, false},
        {"focus done", 1, 1, 0, 0, 0, true},
        {"settle without the timer", 0, 0, 1, 0, 0, false},
        {"settle, five timed frames", 0, 0, 1, 0, 4, false},
        {"settle expires after the sixth count", 0, 0, 1, 1, 5, true},
    };
    for (const SettleCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A case that ended with the lock on would pass it to the next one, so the AE state is
        // unlocked before the inputs are set.
        controller->m_aeLocked = 0;
        ASSERT_EQ(controller->SetAeLock(0), S_OK);
        controller->m_focusAvailable = c.focusAvailable;
        controller->m_regionFocusDone = c.focusDone;
        controller->m_aeRegionLock = c.aeRegionLock;
        controller->m_settleCounter = 0;
        // The first argument raises the region request and the second asks for a settle.
        // Notifications are cleared after it, so those counted below come from the frames.
        controller->SetSettleRequest(1, c.settle);
        controller->notifications.clear();
        Steps(1);
        for (UINT32 i = 0; i < c.pendingFrames; ++i)
        {
            // Stands in for the timer and is raised before each frame, so that every one of these
            // steps counts whether or not the previous frame took the flag down.
            controller->m_settlePending = 1;
            Steps(1);
        }
        EXPECT_EQ(controller->m_regionValid, c.done ? 0u : 1u);
        // The AE-region lock is the AE control's lock: the exposure freezes at the last applied one.
        const bool locked = c.done && c.aeRegionLock != 0;
        // 2 is neither locked nor unlocked, so a GetAeLock that returned S_OK without writing
        // would fail both expectations.
        UINT32 aeLock = 2;
        ASSERT_EQ(controller->GetAeLock(&aeLock), S_OK);
        EXPECT_EQ(aeLock, locked ? 1u : 0u);
        // The lock shows in the library's input as a manual exposure time; when unlocked the
        // pointer is null and the exposure remains automatic.
        EXPECT_EQ(controller->GetAeInput()->manual_exposure_time_us != nullptr, locked);
        bool reported = false;
        for (UINT32 flags : controller->notifications)
            reported = reported || (flags & 8) != 0;
        EXPECT_EQ(reported, c.done);
        // Withdraws the request, as the unfinished cases leave the region valid and the next case
        // would otherwise start with it.
        controller->SetSettleRequest(0, 0);
    }
}

struct StillCase
{
    UINT32 command;
    bool handler;
};

// A pending still command runs its handler instead of the 3A run; command 6 runs neither. The entry is
// published either way.
TEST_F(FrameTest, StillCommandsReplaceTheRun)
{
    // Command 8 behaves like 6: no handler runs and the 3A run is left out all the same. A pending
    // command therefore suppresses the run even when nothing takes its place.
    const StillCase cases[] = {{1, true}, {2, true}, {4, true}, {5, true}, {6, false}, {7, true}, {8, false}};
    // Set once for the whole table. The overridden handler only records, so neither the flag nor
    // the command is reset until the test does it below.
    controller->m_capturePending = 1;
    for (const StillCase &c : cases)
    {
        SCOPED_TRACE(c.command);
        controller->m_captureCommand = c.command;
        controller->stillCommands.clear();
        const UINT32 runs = controller->aeRuns;
        const ctrl3a_loop::LoopFrame frame = Steps(1);
        EXPECT_EQ(controller->aeRuns, runs);
        EXPECT_EQ(controller->stillCommands, c.handler ? std::vector<UINT32>{c.command} : std::vector<UINT32>{});
        EXPECT_TRUE(frame.published);
    }
    // With flag and command back at 0 the next frame must run the 3A again, which shows that the
    // commands left nothing behind.
    controller->m_capturePending = 0;
    controller->m_captureCommand = 0;
    const UINT32 runs = controller->aeRuns;
    Steps(1);
    EXPECT_EQ(controller->aeRuns, runs + 1);
}

// In scheduled-exposure mode the scheduler takes each frame's number and the 3A library does not run.
TEST_F(FrameTest, ScheduledExposureHandsTheFrameToTheScheduler)
{
    controller->m_scheduledExposureMode = 1;
    const UINT32 runs = controller->aeRuns;
    Steps(2);
    EXPECT_EQ(controller->aeRuns, runs);
    // Two steps give the last two frame numbers in order; the loop is asked after stepping, hence
    // the minus one for the first.
    EXPECT_EQ(controller->scheduledFrames, (std::vector<UINT32>{loop.Frame() - 1, loop.Frame()}));

    // The scheduler's running step says with which exposure the statistics were taken; while it is not ready
    // the statistics stay out of the library.
    ExposureHistoryEntry step = *controller->GetExposureHistoryEntry(INT32{0});
    // The step is a copy with its own address, so the pointer comparison after the frame can tell
    // the scheduler's step from the history entry it was copied from.
    controller->scheduledStep = &step;
    const UINT32 handed = controller->m_uloFrameId;
    Steps(1);
    EXPECT_EQ(controller->m_statisticsExposure, &step);
    EXPECT_EQ(controller->m_uloFrameId, handed + 1);
    // The step is still set, so the unchanged frame id below comes from the scheduler not being
    // ready and not from a lack of an exposure.
    controller->schedulerReady = false;
    Steps(1);
    EXPECT_EQ(controller->m_uloFrameId, handed + 1);
    // The step is a local variable; it is taken away again before the part that works with the
    // recorded history.
    controller->scheduledStep = nullptr;
    controller->schedulerReady = true;

    // A step's AE result recorded by the scheduler becomes the current entry, and the next hand-over does not
    // repeat the last one on top of it.
    ka_ulo_ae_exposure_params params = controller->GetExposureHistoryEntry(INT32{0})->params[0];
    ka_ulo_ae_sensor_params sensor = controller->GetExposureHistoryEntry(INT32{0})->sensor[0];
    // A marker that differs from the copied exposure, so finding it in the current entry proves
    // that the recorded result was stored there.
    params.exposure_time = 7777;
    ka_ulo_ae_exposure_result exposure = {};
    exposure.exposure = &params;
    exposure.sensor_exposure = &sensor;
    ka_ulo_ae_results result = {};
    result.exposures = &exposure;
    result.num_exposures = 1;
    controller->RecordScheduledAeResult(&result);
    const ExposureHistoryEntry *current =
        controller->GetExposureHistoryEntry(static_cast<INT32>(controller->GetExposureHistoryIndex()));
    EXPECT_EQ(current->params[0].exposure_time, 7777u);
    // Recording has already moved the history on. The next frame must leave the index alone, as a
    // second entry would shift the distance by which statistics find their exposure.
    const UINT32 index = controller->GetExposureHistoryIndex();
    Steps(1);
    EXPECT_EQ(controller->GetExposureHistoryIndex(), index);
    controller->m_scheduledExposureMode = 0;
    // The same result is offered again with the mode off, so the mode alone explains why the index
    // does not move.
    controller->RecordScheduledAeResult(&result);
    EXPECT_EQ(controller->GetExposureHistoryIndex(), index) << "outside scheduled-exposure mode nothing is recorded";
}

// A special mono-IR camera marks its colour frames: the unmarked ones are IR frames, which record the current
// exposure again and take no 3A.
TEST_F(FrameTest, IrFramesTakeNoRun)
{
    // The simulated frames carry no colour mark, so switching to camera kind 6 is enough to make
    // both of them count as IR frames.
    controller->m_cameraKind = 6;
    ASSERT_TRUE(controller->IsSpecialCameraKind());
    const UINT32 handed = controller->m_uloFrameId, runs = controller->aeRuns;
    Steps(2);
    EXPECT_EQ(controller->m_uloFrameId, handed);
    EXPECT_EQ(controller->aeRuns, runs);
    EXPECT_EQ(controller->IsIrFrame(), 1u);
}
} // namespace

namespace
{
// The function returns the first bin at which the running sum reaches the asked percentage of the
// total. Here the sums are 50 at bin 10, 95 at bin 100 and 100 at bin 200, so 95 still gives bin
// 100 and 96 gives bin 200. Reaching the share exactly is enough.
TEST(RgbIrGain, PercentileBin)
{
    UINT32 table[256] = {};
    // An empty histogram and a null table both yield bin 0, which ApplyRgbIrAeGain treats as no
    // percentile.
    EXPECT_EQ(CAdvCI3A::HistogramPercentileBin(table, 256, 95), 0u) << "empty";
    EXPECT_EQ(CAdvCI3A::HistogramPercentileBin(nullptr, 256, 95), 0u);
    table[10] = 50;
    table[100] = 45;
    table[200] = 5;
    EXPECT_EQ(CAdvCI3A::HistogramPercentileBin(table, 256, 50), 10u);
    EXPECT_EQ(CAdvCI3A::HistogramPercentileBin(table, 256, 95), 100u);
    EXPECT_EQ(CAdvCI3A::HistogramPercentileBin(table, 256, 96), 200u);
    EXPECT_EQ(CAdvCI3A::HistogramPercentileBin(table, 256, 100), 200u);
}

class RgbIrController : public CAdvCI3A
{
  public:
    RgbIrController() : CAdvCI3A(nullptr, &Record(), nullptr, nullptr)
    {
        m_cameraKind = 9;
    }
    // Static, so that the record whose address the base constructor receives exists before the
    // controller and outlives it.
    static const CAdvCISensorInfo &Record()
    {
        static const CAdvCISensorInfo info = SimSensorRecord();
        return info;
    }
    using CAdvCI3A::m_rgbIrPercentile;
    using CAdvCI3A::m_rgbIrState;
};

struct GainCase
{
    const char *name;
    UINT32 state, percentile;
    float factor;
};

// The channel gains rise by min(clip gain 10, max value 210 / percentile bin), only in an RGB-IR use case and
// never below 1.
TEST(RgbIrGain, ChannelGainsFollowThePercentile)
{
    // The factors worked out: 210 / 105 is 2; 210 / 10 is 21 and is cut to 10; 210 / 250 is 0.84
    // and is raised to 1. Bin 0 must not be divided by and leaves the gains as they are. State 2
    // is the RGB-IR use case; state 1 changes nothing, even with bin 105.
    const GainCase cases[] = {
        {"bin 105: twice", 2, 105, 2.0f},
        {"bin 10: clipped at 10", 2, 10, 10.0f},
        {"bin 250: would lower, kept", 2, 250, 1.0f},
        {"no percentile", 2, 0, 1.0f},
        {"bin 210: exactly 1", 2, 210, 1.0f},
        {"use case 9 is no RGB-IR use case", 1, 105, 1.0f},
    };
    for (const GainCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        RgbIrController controller;
        controller.m_rgbIrState = c.state;
        controller.m_rgbIrPercentile = c.percentile;
        ka_ulo_pa_output pa = {};
        // Four different gains show that all channels take the same factor. The 0.5 stays 0.5 at
        // factor 1, so the lower limit applies to the factor and not to the resulting gain.
        const float gains[4] = {1.0f, 1.5f, 2.0f, 0.5f};
        memcpy(pa.channel_gains, gains, sizeof(gains));
        controller.ApplyRgbIrAeGain(&pa);
        for (UINT32 i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(pa.channel_gains[i], gains[i] * c.factor);
    }
}
} // namespace

namespace
{
class OffsetController : public CAdvCI3A
{
  public:
    explicit OffsetController(const CAdvCISensorInfo &info) : CAdvCI3A(nullptr, &info, nullptr, nullptr)
    {
    }
    // The offset rule looks at the sensor's mode class and at the first binning value, the
    // horizontal one; the other stays as constructed.
    void SetMode(UINT32 modeClass, BYTE horizontalBinning)
    {
        m_sensorModeClass = modeClass;
        m_binning[0] = horizontalBinning;
    }
};

struct OffsetCase
{
    const char *sensor, *module;
    UINT32 platform, modeClass;
    BYTE binning;
    UINT32 offset;
};

// The statistics were taken with the exposure one history entry ahead on the sensors that apply it a frame
// earlier, two ahead elsewhere.
TEST(StatisticsExposure, OffsetBySensorAndPlatform)
{
    // For OV13858, platform 14 gives 1, while platform 16 does so only with mode class 4 and
    // binning 1. IMX586 needs its module as well as platform 15 or 17. The last case is a
    // shortened name: OV1385 must not pass for OV13858, so names are compared in full.
    const OffsetCase cases[] = {
        {"SIMS4K", "QHWX9001", 0, 0, 1, 2},   {"S5K3J1SX04", "ANY", 16, 0, 1, 1},
        {"OV13858", "ANY", 14, 0, 2, 1},      {"OV13858", "ANY", 16, 0, 2, 2},
        {"OV13858", "ANY", 16, 4, 1, 1},      {"OV13858", "ANY", 16, 4, 2, 2},
        {"IMX586", "GX48M9684", 15, 0, 1, 1}, {"IMX586", "GX48M9684", 17, 0, 1, 1},
        {"IMX586", "GX48M9684", 16, 0, 1, 2}, {"IMX586", "OTHER", 15, 0, 1, 2},
        {"OV1385", "ANY", 14, 0, 1, 2},
    };
    for (const OffsetCase &c : cases)
    {
        SCOPED_TRACE(std::string(c.sensor) + " " + c.module + " " + std::to_string(c.platform));
        CAdvCISensorInfo info = SimSensorRecord();
        // Both strings are wiped before copying, because the copies carry no terminator and a
        // shorter name would otherwise end in the rest of the simulated one.
        memset(info.sensorName, 0, sizeof(info.sensorName));
        memcpy(info.sensorName, c.sensor, strlen(c.sensor));
        memset(info.moduleString, 0, sizeof(info.moduleString));
        memcpy(info.moduleString, c.module, strlen(c.module));
        OffsetController controller(info);
        controller.SetMode(c.modeClass, c.binning);
        // Set on the class and not on the object, so the value is shared by all controllers and
        // lasts beyond this one; the reset to 0 after the loop keeps it from reaching other tests.
        CAdvCI3A::SetPlatformCode(c.platform);
        EXPECT_EQ(controller.StatisticsExposureOffset(), c.offset);
    }
    CAdvCI3A::SetPlatformCode(0);
}
} // namespace

namespace
{
class RegionController : public CAdvCI3A
{
  public:
    RegionController() : CAdvCI3A(nullptr, &Record(), nullptr, nullptr)
    {
    }
    static const CAdvCISensorInfo &Record()
    {
        static const CAdvCISensorInfo info = SimSensorRecord();
        return info;
    }
    // Stands in for the real setter: it counts the call and gives the answer chosen by the test,
    // where 0 refuses the rectangle. The count separates a refused rectangle from one that was
    // dropped before it got here.
    UINT32 SetRegionRect(const INT32 *) override
    {
        ++regionsSet;
        return usable;
    }
    void ApplyAeMeteringMode(UINT32 mode) override
    {
        meteringModes.push_back(mode);
    }
    UINT32 usable = 1, regionsSet = 0;
    std::vector<UINT32> meteringModes;
    using CAdvCI3A::m_aeInput;
    using CAdvCI3A::m_focusAvailable;
    using CAdvCI3A::m_focusMode;
    using CAdvCI3A::m_focusModeBeforeRegion;
    using CAdvCI3A::m_uloRunEnabled;
};

struct RegionCase
{
    const char *name;
    INT32 rect[4];
    UINT32 usable, focusAvailable, focusMode;
    // The first two are outcomes at the overrides: 0 for regionsSet means the rectangle did not
    // reach the setter, and 0 for meteringMode means that metering was not changed.
    UINT32 regionsSet, meteringMode, focusModeAfter;
};

// A tracked region meters AE there and switches an automatic focus to the region; an empty rectangle or one the
// region setter refuses changes no metering.
TEST(TrackedRegion, SetAeRegion)
{
    // Focus modes 0 and 1 go to mode 4, while mode 7 and a camera without focus keep theirs.
    // Coordinates run left, top, right, bottom: {10, 10, 10, 20} has no width and {10, 20, 20, 10}
    // ends above its start, so neither reaches the setter.
    const RegionCase cases[] = {
        {"usable, focus 1", {10, 10, 20, 20}, 1, 1, 1, 1, 1, 4},
        {"usable, focus 0", {10, 10, 20, 20}, 1, 1, 0, 1, 1, 4},
        {"fixed lens stays", {10, 10, 20, 20}, 1, 1, 7, 1, 1, 7},
        {"no focus", {10, 10, 20, 20}, 1, 0, 1, 1, 1, 1},
        {"refused by the setter", {10, 10, 20, 20}, 0, 1, 1, 1, 0, 1},
        {"empty width", {10, 10, 10, 20}, 1, 1, 1, 0, 0, 1},
        {"upside down", {10, 20, 20, 10}, 1, 1, 1, 0, 0, 1},
    };
    for (const RegionCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        RegionController controller;
        // A full-frame window is in force beforehand. Metering on the region must replace it with
        // null; in the other cases the very same pointer has to be left in the input.
        static const int32_t window[4] = {0, 0, 8192, 8192};
        controller.m_aeInput.exposure_window = window;
        controller.usable = c.usable;
        controller.m_focusAvailable = c.focusAvailable;
        controller.m_focusMode = c.focusMode;
        controller.m_uloRunEnabled[0] = controller.m_uloRunEnabled[1] = 0;
        controller.SetAeRegion(c.rect);
        EXPECT_EQ(controller.regionsSet, c.regionsSet);
        EXPECT_EQ(controller.meteringModes.empty(), c.meteringMode == 0);
        EXPECT_EQ(controller.m_aeInput.exposure_window, c.meteringMode != 0 ? nullptr : window);
        EXPECT_EQ(controller.m_focusMode, c.focusModeAfter);
        if (c.focusModeAfter == 4)
        {
            // The earlier mode is kept, 0 or 1 as it was, because mode 4 alone no longer tells
            // which of them to return to.
            EXPECT_EQ(controller.m_focusModeBeforeRegion, c.focusMode);
        }
        // Holds for the refused rectangle too: once the setter was called, AE is asked to run, and
        // focus as well if there is one, whatever the setter answered.
        if (c.regionsSet != 0)
        {
            EXPECT_EQ(controller.m_uloRunEnabled[0], c.focusAvailable);
            EXPECT_EQ(controller.m_uloRunEnabled[1], 1u);
        }
    }
}
} // namespace

namespace
{
class EmbeddedController : public CAdvCI3A
{
  public:
    explicit EmbeddedController(const GUID &module) : CAdvCI3A(nullptr, &Record(module), nullptr, nullptr)
    {
        // The decoder is wired up in the constructor body, when the member initialisers have run;
        // the base is built before these members and cannot receive them as arguments.
        decoder.sensor = &sensor;
        decoder.exposure = &params;
        m_embeddedDecoder = &decoder;
    }
    ~EmbeddedController() override
    {
        // The decoder is a member of this class and is destroyed before the base destructor runs,
        // so the base must not find a pointer to it.
        m_embeddedDecoder = nullptr;
    }
    static const CAdvCISensorInfo &Record(const GUID &module)
    {
        // One record shared by all calls and rewritten by each, so a reference obtained earlier
        // shows the module of the latest call. The tests keep to one controller at a time.
        static CAdvCISensorInfo info;
        info = SimSensorRecord();
        info.moduleId = module;
        return info;
    }
    ka_embedded_data_decoder decoder = {};
    ka_ulo_ae_sensor_params sensor = {};
    ka_ulo_ae_exposure_params params = {};
    using CAdvCI3A::m_gainIndices;
    using CAdvCI3A::m_historyIndex;
};

struct EmbeddedCase
{
    const char *name;
    GUID module;
    UINT16 coarse, analogCode, digitalCode;
    UINT32 time;
    float analog, digital;
    UINT16 stageCode; // the gain list's digital entry
    float stageGain;
};

// The embedded exposure becomes the history entry two ahead, corrected per module: the digital gain that was
// sent, a packed analog gain code, a fixed digital gain, quarter lines.
TEST(EmbeddedExposure, CorrectionsPerModule)
{
    const GUID plain = {0x11111111, 0x2222, 0x3333, {0, 1, 2, 3, 4, 5, 6, 7}};
    const GUID sentGain = {0x012395E3, 0x6D6D, 0x43EB, {0xBE, 0xAA, 0x7A, 0xE5, 0xEC, 0x4B, 0xC9, 0xD8}};
    const GUID packed = {0x3495094A, 0x2116, 0x4638, {0xAC, 0x72, 0xEB, 0x32, 0x1B, 0x13, 0x25, 0x9C}};
    const GUID quarter = {0x22BECE84, 0x892A, 0x428D, {0xA5, 0x9E, 0xEC, 0x3B, 0x32, 0xEA, 0x98, 0x39}};
    // Decoded: coarse 800, analog code 0x0240, digital code 300, 20000 us, analog 2.0, digital 1.5.
    const EmbeddedCase cases[] = {
        {"as decoded", plain, 800, 0x0240, 300, 20000, 2.0f, 1.5f, 300, 1.5f},
        {"the digital gain sent, in its gain-list entry too", sentGain, 800, 0x0240, 256, 20000, 2.0f, 1.0f, 256, 1.0f},
        {"packed analog code: 3 x 64 / 128", packed, 800, 192, 300, 20000, 1.5f, 1.5f, 300, 1.5f},
        {"fixed digital gain", ORVEX_MODULE_FOCUS_20000, 800, 0x0240, 128, 20000, 2.0f, 1.0f, 300, 1.5f},
        {"quarter lines", quarter, 200, 0x0240, 300, 5000, 2.0f, 1.5f, 300, 1.5f},
    };
    for (const EmbeddedCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        EmbeddedController controller(c.module);
        ExposureHistoryEntry *ahead =
            controller.GetExposureHistoryEntry(static_cast<INT32>(controller.m_historyIndex) + 2);
        // The entry two ahead already holds the digital gain that was sent, 256 for 1.0. It is
        // made to differ from the decoded 300 and 1.5, so the result shows which of them was kept.
        ahead->sensor[0].digital_gain_code = 256;
        ahead->params[0].digital_gain = 1.0f;
        // The flash state is placed in the current entry and expected in the one two ahead, since
        // embedded data carries no flash and it has to be copied over.
        controller.GetExposureHistoryEntry(static_cast<INT32>(controller.m_historyIndex))->flash = {3, 40};
        controller.sensor = {0, 800, 0x0240, 300, 4400, 3200, {}};
        controller.params = {};
        controller.params.exposure_time = 20000;
        controller.params.analog_gain = 2.0f;
        controller.params.digital_gain = 1.5f;
        // Time multiplied by both gains: 20000 x 2.0 x 1.5.
        controller.params.total_target_exposure = 60000;
        // The characterisation lists the digital gain third.
        controller.m_gainIndices[1] = 2;
        // Index 2 matches the gain index set just above, and num_stages of 3 makes that entry part
        // of the list, so a correction of the digital gain can find its counterpart here.
        controller.sensor.stage_codes[2] = 300;
        controller.params.stages[2] = {1, 1.5f};
        controller.params.num_stages = 3;
        ExposureHistoryEntry *taken = nullptr;
        ASSERT_EQ(controller.TakeEmbeddedExposure(&taken), S_OK);
        // The result is a pointer into the controller's own history and not a copy, so it is valid
        // no longer than the controller.
        ASSERT_EQ(taken, ahead);
        EXPECT_EQ(taken->sensor[0].coarse_integration_time, c.coarse);
        EXPECT_EQ(taken->sensor[0].analog_gain_code, c.analogCode);
        EXPECT_EQ(taken->sensor[0].digital_gain_code, c.digitalCode);
        EXPECT_EQ(taken->params[0].exposure_time, c.time);
        EXPECT_FLOAT_EQ(taken->params[0].analog_gain, c.analog);
        EXPECT_FLOAT_EQ(taken->params[0].digital_gain, c.digital);
        EXPECT_EQ(taken->sensor[0].stage_codes[2], c.stageCode);
        EXPECT_FLOAT_EQ(taken->params[0].stages[2].gain, c.stageGain);
        // A correction rewrites the gain of the stage but must leave its kind alone.
        EXPECT_EQ(taken->params[0].stages[2].kind, 1u);
        EXPECT_EQ(taken->flash.status, 3u);
    }
    // A zero total exposure is no exposure.
    EmbeddedController controller(plain);
    // A time without a total target exposure is not enough. The call fails and the output pointer
    // keeps the null it was given, so callers must check the result before they use it.
    controller.params.exposure_time = 1000;
    ExposureHistoryEntry *taken = nullptr;
    EXPECT_EQ(controller.TakeEmbeddedExposure(&taken), E_INVALIDARG);
    EXPECT_EQ(taken, nullptr);
}
} // namespace

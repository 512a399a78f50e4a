// The controller's IR companion against the simulated camera: made only in RGB-IR mode, initialised with the
// controller, given its work queue, started and stopped with the stream, and fed the controller's AE input.
#include "ctrl3a_loop.h"
#include "ctrl3a_test_controller.h"
#include "features/AdvCI3AIR.h"

#include <platform/mf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const std::string kTuningFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
const std::string kNvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";

// Starts from the simulated module's record and replaces the sensor name and the camera kind. The
// whole name field is cleared first because the copy brings no terminator: the zeros end the new
// name, and nothing of a longer old one stays behind it. The name must therefore be shorter than
// the field.
CAdvCISensorInfo RgbIrRecord(UINT8 kind, const char *sensor = "SIMS4K")
{
    CAdvCISensorInfo info = ctrl3a_loop::SimModuleRecord(kTuningFolder);
    memset(info.sensorName, 0, sizeof(info.sensorName));
    memcpy(info.sensorName, sensor, strlen(sensor));
    info.cameraKind = kind;
    return info;
}

// Each test gets an isolated registry and an open simulated camera, but builds its own controller,
// because the sensor record, the settings and the unit kind have to be in place before Initialize
// runs.
class IrCompanionTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        IsolateRegistry();
        std::string why;
        ASSERT_TRUE(loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(kNvm), &why)) << why;
    }
    // googletest runs this even when an ASSERT in SetUp fails, so the registry is put back also
    // after a camera that did not open.
    void TearDown() override
    {
        loop.Close();
        RestoreRegistry();
    }
    // The two keys are not interchangeable: the tests write RGBIRAESolution with cameraKey true,
    // and the verification switches and EnableAutoUll without it.
    void Set(const WCHAR *name, DWORD value, bool cameraKey = false)
    {
        WriteTestSetting(name, value, cameraKey);
    }
    ctrl3a_loop::SimCameraLoop loop;
};

TEST_F(IrCompanionTest, OnlyRgbIrCamerasGetACompanion)
{
    struct Case
    {
        const char *what;
        UINT8 kind;
        const char *sensor;
        const WCHAR *setting;
        bool companion;
    };
    // Kind 9 is enough by itself. Kind 10 needs its verification switch, and kind 0 needs both the
    // DRAVOIN sensor name and its switch; the last row has the switch with another name and gets
    // no companion.
    const Case cases[] = {
        {"plain camera", 0, "SIMS4K", nullptr, false},
        {"RGB-IR sensor kind", 9, "SIMS4K", nullptr, true},
        {"substitute sensor without its switch", 10, "SIMS4K", nullptr, false},
        {"substitute sensor in verification mode", 10, "SIMS4K", L"VerifyRGBIRWithNonRealSensor", true},
        {"test-fixture sensor in verification mode", 0, "DRAVOIN", L"VerifyRGBIRWithDravo", true},
        {"verification switch on another sensor", 0, "SIMS4K", L"VerifyRGBIRWithDravo", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Isolated again for every row, so that a switch written by one row cannot decide the
        // next: the fourth row's setting must be gone when the fifth runs.
        IsolateRegistry();
        if (c.setting != nullptr)
            Set(c.setting, 1);
        CountingController controller(RgbIrRecord(c.kind, c.sensor));
        ASSERT_EQ(controller.Initialize(loop.Driver()), S_OK);
        // The mode flag and the companion have to agree in every row, so kind 9 reports the mode
        // too, although no verification switch is set.
        EXPECT_EQ(controller.IsDravoMode(), c.companion);
        CAdvCI3AIR *companion = controller.GetIrCompanion();
        ASSERT_EQ(companion != nullptr, c.companion);
        if (companion != nullptr)
        {
            EXPECT_EQ(companion->GetMainController(), &controller);
            EXPECT_TRUE(companion->HasStatisticsBuffers());
            EXPECT_TRUE(companion->GetFrameSettingsQueue().IsInitialized());
            EXPECT_NE(companion->GetEvent(2), nullptr);
            // Initialize gives the companion only event 2 of these three; slots 0 and 1 are still
            // empty at this point.
            EXPECT_EQ(companion->GetEvent(0), nullptr);
            EXPECT_EQ(companion->GetEvent(1), nullptr);
            EXPECT_EQ(companion->GetLinearCapture(), controller.GetLinearCapture());
            EXPECT_EQ(companion->GetFacePriorityMode(), 1u);
        }
        // FinalRelease also lets go of the companion, so the pointer fetched above must not be
        // used after this call.
        controller.FinalRelease();
        EXPECT_EQ(controller.GetIrCompanion(), nullptr);
    }
}

TEST_F(IrCompanionTest, TheCompanionTakesTheInfraredTuningOnNewerImagingUnits)
{
    struct Case
    {
        ULONG unitKind;
        UINT32 tag;
    };
    // Unit kind 1 keeps the default tuning key and kind 4 switches to the infrared one; the sensor
    // record is the same in both rounds, so the unit kind alone makes the difference.
    for (const Case &c : {Case{1, kTuningKeyDefault}, Case{4, kIrTuningKey}})
    {
        ULONG kind = c.unitKind;
        // The kind is written to the simulated driver before the controller is built, because the
        // tag is already settled when Initialize returns.
        KSPROPERTY property = {ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_UNIT_KIND, KSPROPERTY_TYPE_SET};
        ULONG returned = 0;
        ASSERT_EQ(loop.Driver()->KsProperty(&property, sizeof(property), &kind, sizeof(kind), &returned), S_OK);
        CountingController controller(RgbIrRecord(9));
        ASSERT_EQ(controller.Initialize(loop.Driver()), S_OK);
        ASSERT_NE(controller.GetIrCompanion(), nullptr);
        EXPECT_EQ(controller.GetIrCompanion()->GetTuningTag(), c.tag) << c.unitKind;
        EXPECT_NE(controller.GetIrCompanion()->GetTuning(), nullptr) << "the module's tuning file loads";
        controller.FinalRelease();
    }
}

TEST_F(IrCompanionTest, TheCompanionKeepsTheFirstWorkQueueAndRunsItsFrameEvent)
{
    ASSERT_EQ(MFStartup(MF_VERSION), S_OK);
    DWORD queue = 0;
    ASSERT_EQ(MFAllocateWorkQueue(&queue), S_OK);
    {
        // The inner block ends the controller's life before the queue is unlocked and Media
        // Foundation shuts down, so no callback of the controller outlives the queue it runs on.
        CountingController controller(RgbIrRecord(9));
        ASSERT_EQ(controller.Initialize(loop.Driver()), S_OK);
        CAdvCI3AIR *companion = controller.GetIrCompanion();
        ASSERT_NE(companion, nullptr);
        ASSERT_EQ(controller.InitializeMFAsyncCallback(queue, 3), S_OK);
        // The second call succeeds but changes nothing for the companion, which stays with the
        // first queue and priority 3. The number queue + 1 was never allocated here; it only has
        // to differ from the first.
        ASSERT_EQ(controller.InitializeMFAsyncCallback(queue + 1, 9), S_OK);
        EXPECT_TRUE(companion->HasWorkQueueCallback());
        EXPECT_EQ(companion->GetWorkQueue(), queue);
        EXPECT_EQ(companion->GetWorkQueuePriority(), 3u);
        // Statistics for the IR pipe run the companion's frame step on the queue, not the controller's; each
        // frame takes its slot, so the ring never fills.
        std::vector<BYTE> statistics(kSim3AStatisticsSize);
        // The start index is read, not assumed. It is unsigned, so a start of 0xFFFFFFFF moves on
        // to 0 with the first frame and the index + 1 comparison below still holds.
        UINT32 index = companion->GetIrFrameIndex();
        // Two full rounds of the ring: the second round finds room only if the frame step gives
        // back the slots of the first.
        for (UINT32 frame = 1; frame <= 2 * kStatisticsSlots; ++frame)
        {
            ULONG returned = 0;
            ASSERT_EQ(
                loop.Knob(ORVEX_SIM3A_RENDER, statistics.data(), kSim3AStatisticsSize, KSPROPERTY_TYPE_GET, &returned),
                S_OK);
            ASSERT_TRUE(
                companion->ReceiveKernelStatistics(statistics.data(), returned, frame, frame * 333333ull, 1, 0));
            // The frame step runs on a work-queue thread, so the test waits for it before sending
            // the next frame; with one frame under way at a time, the index must grow by exactly
            // one.
            EXPECT_TRUE(WaitFor([&] { return companion->GetIrFrameIndex() == index + 1; })) << frame;
            index = companion->GetIrFrameIndex();
            // Waited for separately, since the index may move before the slot is returned.
            EXPECT_TRUE(WaitFor([&] { return companion->GetPendingStatistics() == 0; }));
        }
        EXPECT_EQ(controller.frames.load(), 0u);
        controller.FinalRelease();
    }
    MFUnlockWorkQueue(queue);
    MFShutdown();
}

TEST_F(IrCompanionTest, TheStreamStartsAndStopsTheCompanionToo)
{
    const CAdvCISensorInfo record = RgbIrRecord(9);
    CAdvCI3A controller(nullptr, &record, nullptr, nullptr);
    Set(L"RGBIRAESolution", 2, true);
    // The loop is handed the address of a local controller, hence the Detach at the end of the
    // test, before the controller goes out of scope.
    loop.Attach(&controller);
    ASSERT_EQ(controller.Initialize(loop.Driver()), S_OK);
    CAdvCI3AIR *companion = controller.GetIrCompanion();
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->GetState(), CAdvCI3AIR::kStateStopped);

    // An RGB-IR use case: the companion streams with the controller.
    std::vector<BYTE> config = orvex::simcamera::Sim3ACameraConfiguration(1);
    const UINT32 useCase = 10;
    // The use case is the first word of the configuration block; the rest stays as the simulator
    // built it.
    memcpy(config.data(), &useCase, sizeof(useCase));
    controller.SetPendingCameraConfig(config.data());
    UINT32 words[2] = {30, 1};
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_START_STREAM, words, sizeof(words)), S_OK);
    // The states are checked only after this call: the knob starts the simulated stream, and the
    // controller's update follows it.
    controller.OnISPUpdate();
    EXPECT_EQ(companion->GetState(), CAdvCI3AIR::kStateRunning);
    EXPECT_EQ(companion->GetStreamParams()[0], 30u) << "the stream configuration's frame rate";
    EXPECT_EQ(companion->GetRgbIrAeSolution(), 2u);
    // All ones stands for no frame yet: adding one wraps to 0, the index of the first frame.
    EXPECT_EQ(companion->GetIrFrameIndex(), 0xFFFFFFFFu);
    controller.SetStreamFrameRate(24);
    EXPECT_EQ(controller.GetFixedFrameRate(), 24u);
    EXPECT_EQ(companion->GetFixedFrameRate(), 24u) << "the replaced rate is the companion's too";

    // The IR exposure drove the controller's manual ISO and exposure; a stop gives them back to AE.
    controller.SetManualIsoAndExposure(400, 10000);
    // Checked before the stop, so that the null pointers afterwards are the work of the stop and
    // not simply the initial state.
    ASSERT_NE(controller.GetAeInput()->manual_iso, nullptr);
    loop.StopStream();
    EXPECT_EQ(companion->GetState(), CAdvCI3AIR::kStateStopped);
    EXPECT_EQ(controller.GetAeInput()->manual_iso, nullptr);
    EXPECT_EQ(controller.GetAeInput()->manual_exposure_time_us, nullptr);
    controller.FinalRelease();
    loop.Detach(&controller);
}

// Opens two protected members so that a test can plant values before the stream start and see
// whether the start replaced them.
class UseCaseController : public CAdvCI3A
{
  public:
    explicit UseCaseController(const CAdvCISensorInfo &record) : CAdvCI3A(nullptr, &record, nullptr, nullptr)
    {
    }
    using CAdvCI3A::m_aeInput;
    using CAdvCI3A::m_repeatExposure;
};

// The stream start takes the companion along only for the RGB-IR use cases 9 to 12: the repeat exposure from the
// sensor record, the sensor exposures held (with an RGB-IR AE solution only for use case 9), the companion's own
// stream; use case 9 without the automatic low-light capture ends the start before the first 3A run. Other use
// cases clear the repeat exposure and leave the companion stopped.
TEST_F(IrCompanionTest, CompanionUseCasesAtTheStreamStart)
{
    // Use cases 8 and 13 lie just outside the range and 9 and 12 are its ends. For use case 9 the
    // automatic low-light switch decides whether the first run happens, while the hold stays 1
    // even with solution 2; with use case 10 the same solution drops the hold to 0.
    const struct
    {
        UINT32 useCase;
        DWORD solution, autoUll;
        bool running;
        UINT32 repeat, hold;
        bool firstRun; // the start went on to its first 3A run and the flash mode after it
    } cases[] = {
        {0, 0, 0, false, 0, 0, true}, {8, 0, 0, false, 0, 0, true}, {9, 0, 0, true, 1, 1, false},
        {9, 0, 1, true, 1, 1, true},  {9, 2, 1, true, 1, 1, true},  {10, 0, 0, true, 1, 1, true},
        {10, 2, 0, true, 1, 0, true}, {12, 2, 0, true, 1, 0, true}, {13, 0, 0, false, 0, 0, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "use case " << c.useCase << " solution " << c.solution << " auto ULL "
                                        << c.autoUll);
        // Both settings are written in every row, zeros included, because the registry is not
        // isolated again between rows and would otherwise keep the previous row's values.
        Set(L"RGBIRAESolution", c.solution, true);
        Set(L"EnableAutoUll", c.autoUll);
        // A module whose frames repeat an exposure: its record's repeat-exposure byte is 0.
        CAdvCISensorInfo record = RgbIrRecord(9);
        record.repeatExposureSource = 0;
        UseCaseController controller(record);
        loop.Attach(&controller);
        ASSERT_EQ(controller.Initialize(loop.Driver()), S_OK);
        CAdvCI3AIR *companion = controller.GetIrCompanion();
        ASSERT_NE(companion, nullptr);
        // Planted as 1, so that the 0 expected for use cases 0, 8 and 13 shows that the start
        // cleared it.
        controller.m_repeatExposure = 1;
        controller.SetFlashState(0, 2, 0); // torch released: the start sets the AE flash mode after its 3A run
        // 7 is a marker: any other value after the start means the flash mode was set. In the row
        // with use case 9 and no automatic low-light capture it must still be 7.
        controller.m_aeInput.flash_mode = 7;
        std::vector<BYTE> config = orvex::simcamera::Sim3ACameraConfiguration(1);
        memcpy(config.data(), &c.useCase, sizeof(c.useCase));
        controller.SetPendingCameraConfig(config.data());
        UINT32 words[2] = {30, 1};
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_START_STREAM, words, sizeof(words)), S_OK);
        controller.OnISPUpdate();
        EXPECT_EQ(companion->GetState() == CAdvCI3AIR::kStateRunning, c.running);
        EXPECT_EQ(controller.GetRepeatExposure(), c.repeat);
        EXPECT_EQ(controller.GetExposureHold(), c.hold);
        EXPECT_EQ(controller.m_aeInput.flash_mode != 7, c.firstRun) << controller.m_aeInput.flash_mode;
        loop.StopStream();
        controller.FinalRelease();
        loop.Detach(&controller);
    }
}

TEST_F(IrCompanionTest, ExposureControlsReachTheInfraredAeInput)
{
    CountingController controller(RgbIrRecord(9));
    ASSERT_EQ(controller.Initialize(loop.Driver()), S_OK);
    CAdvCI3AIR *companion = controller.GetIrCompanion();
    ASSERT_NE(companion, nullptr);
    // A reference into the companion's own input, so later changes show through it; it is valid
    // only until FinalRelease.
    const ka_ulo_ae_input &ir = companion->GetIrAeInput();
    UINT32 pending = 0;
    // A manual exposure control goes through the exposure mode; the IR input follows the colour one.
    ASSERT_EQ(controller.SetExposureTime(0x2, 20000, &pending), S_OK);
    // Compares whether the pointers are null on both sides, not what they hold: whatever the
    // control did to the colour input, the IR input must match it without an explicit sync.
    EXPECT_EQ(ir.manual_exposure_time_us == nullptr, controller.GetAeInput()->manual_exposure_time_us == nullptr);
    EXPECT_EQ(ir.manual_iso == nullptr, controller.GetAeInput()->manual_iso == nullptr);
    controller.SetManualIsoAndExposure(800, 20000);
    // SetManualIsoAndExposure is called directly here, not through an exposure control, so the
    // test carries the values over to the IR input itself.
    controller.SyncIrAeInput();
    ASSERT_NE(ir.manual_iso, nullptr);
    EXPECT_EQ(*ir.manual_iso, 800);
    ASSERT_NE(ir.manual_exposure_time_us, nullptr);
    EXPECT_EQ(*ir.manual_exposure_time_us, 20000);
    controller.SetManualIsoAndExposure(-1, -1);
    // No sync call follows the withdrawn values this time; the exposure control itself has to
    // bring the cleared pointers to the IR input.
    ASSERT_EQ(controller.SetExposureTime(0x1, 0, &pending), S_OK);
    EXPECT_EQ(companion->GetIrAeInput().manual_iso, nullptr);
    EXPECT_EQ(companion->GetIrAeInput().manual_exposure_time_us, nullptr);
    controller.FinalRelease();
}

} // namespace
